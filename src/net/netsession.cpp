// The session record's wire form: the 204 bytes a server publishes to searching clients and to
// joining ones, written and read field by field, little-endian.
#include "net/netsession.h"

#include <cstdio>
#include <cstring>

#include "net/gamemsg.h"
#include "net/netlog.h"

// The session record is packed into and out of a fixed 204-byte block at set offsets, so neither
// struct padding nor byte order reaches the wire. NetSession_Write and NetSession_Read mirror each
// other: a field moved in one has to move in the other. Words start at multiples of four, which
// leaves unused bytes after some byte groups, such as 95 after the eight objective teams at 87 to
// 94.
static void PutI32(uint8* p, int32 n) { GameMsg_PutU32(p, (uint32)n); }
static int32 GetI32(const uint8* p) { return (int32)GameMsg_GetU32(p); }

// Clearing the block first makes the unused bytes zero and ends both texts: at most 63 name bytes
// and 9 version bytes are copied, so bytes 63 and 73 stay zero.
void NetSession_Write(const NetSession* t, uint8 a[GAMEMSG_SESSION_SIZE]) {
    memset(a, 0, GAMEMSG_SESSION_SIZE);
    memcpy(a, t->zName, strnlen(t->zName, 63));
    memcpy(a + 64, t->zVersion, strnlen(t->zVersion, 9));
    PutI32(a + 76, t->nMapId);
    a[80] = t->isPassword, a[81] = t->nPlayers, a[82] = t->nMaxPlayers, a[83] = t->nObjectives;
    a[84] = t->anScore[0], a[85] = t->anScore[1], a[86] = t->nLoading;
    // Teams are bytes from 87, times are words from 96: objective 7 has its team at 94 and its
    // time at 124 to 127.
    for (int i = 0; i < 8; i++) a[87 + i] = t->anObjectiveTeam[i], PutI32(a + 96 + 4 * i, t->anObjectiveTime[i]);
    a[128] = t->nRounds, a[129] = t->nRoundLimit, a[130] = t->nScoreLimit;
    PutI32(a + 132, t->anMission[0]), PutI32(a + 136, t->anMission[1]), PutI32(a + 140, t->nObjTime);
    PutI32(a + 144, t->anMission[2]), PutI32(a + 148, t->nWarmup), PutI32(a + 152, t->nRoundEnd);
    PutI32(a + 156, t->nMapTime), PutI32(a + 160, t->nSpawnArea), PutI32(a + 164, t->nSpawnTimer);
    PutI32(a + 168, t->nSpawnCost);
    // Byte 172 is written as 1 whatever nAlwaysOne holds; the reader stores the byte it receives.
    a[172] = 1, a[173] = t->nTeamDamage, a[174] = t->nAutoBalance;
    PutI32(a + 176, t->nSpecMode), PutI32(a + 180, t->nServerTime), PutI32(a + 184, t->nAutoKick);
    PutI32(a + 188, t->nBombRepos);
    a[192] = t->nForceFirstSpec;
    PutI32(a + 196, t->nSpawnSafeTime);
    a[200] = t->isSniperRifles;
}

// Returns false only for a length other than 204. The record is then zero except for the version
// "NO_VER", and the data is not touched.
bool NetSession_Read(NetSession* t, const uint8* a, int32 nLength) {
    memset(t, 0, sizeof(*t));
    if (nLength != GAMEMSG_SESSION_SIZE) {
        NetManager_Log("Incompatible initial data size. Setting remote version to 'no version'\n");
        snprintf(t->zVersion, sizeof(t->zVersion), "NO_VER");
        return false;
    }
    // One byte less than each array's width is copied, so the zeroes from the memset end the texts
    // even if the sender filled the whole field.
    memcpy(t->zName, a, 63);
    memcpy(t->zVersion, a + 64, 9);
    t->nMapId = GetI32(a + 76);
    t->isPassword = a[80], t->nPlayers = a[81], t->nMaxPlayers = a[82], t->nObjectives = a[83];
    t->anScore[0] = a[84], t->anScore[1] = a[85], t->nLoading = a[86];
    for (int i = 0; i < 8; i++) t->anObjectiveTeam[i] = a[87 + i], t->anObjectiveTime[i] = GetI32(a + 96 + 4 * i);
    t->nRounds = a[128], t->nRoundLimit = a[129], t->nScoreLimit = a[130];
    t->anMission[0] = GetI32(a + 132), t->anMission[1] = GetI32(a + 136), t->nObjTime = GetI32(a + 140);
    t->anMission[2] = GetI32(a + 144), t->nWarmup = GetI32(a + 148), t->nRoundEnd = GetI32(a + 152);
    t->nMapTime = GetI32(a + 156), t->nSpawnArea = GetI32(a + 160), t->nSpawnTimer = GetI32(a + 164);
    t->nSpawnCost = GetI32(a + 168);
    t->nAlwaysOne = a[172], t->nTeamDamage = a[173], t->nAutoBalance = a[174];
    t->nSpecMode = GetI32(a + 176), t->nServerTime = GetI32(a + 180), t->nAutoKick = GetI32(a + 184);
    t->nBombRepos = GetI32(a + 188), t->nForceFirstSpec = a[192], t->nSpawnSafeTime = GetI32(a + 196);
    t->isSniperRifles = a[200];
    return true;
}
