// The session record: what a server tells about its game (name, version, map, players, scores,
// objectives and the rules in force) to clients that search for it and to those that join. The
// network manager fills it (NetManager_FillSessionInfo); the wire form is fixed at 204 bytes.
#pragma once

#include "base/qtypes.h"
#include "net/gamemsg.h"

// The session record (NetSession), 204 bytes on the wire.
struct NetSession {
    char zName[64];
    char zVersion[10];
    int32 nMapId;
    uint8 isPassword, nPlayers, nMaxPlayers, nObjectives, anScore[2], nLoading;
    uint8 anObjectiveTeam[8];
    int32 anObjectiveTime[8];
    uint8 nRounds, nRoundLimit, nScoreLimit;
    int32 anMission[3];  // words 1, 2 (current objective), 3 (its start)
    int32 nObjTime, nWarmup, nRoundEnd, nMapTime, nSpawnArea, nSpawnTimer, nSpawnCost;
    uint8 nAlwaysOne, nTeamDamage, nAutoBalance;
    int32 nSpecMode, nServerTime, nAutoKick, nBombRepos;
    uint8 nForceFirstSpec;
    int32 nSpawnSafeTime;
    uint8 isSniperRifles;
};
void NetSession_Write(const NetSession* ptSession, uint8 aOut[GAMEMSG_SESSION_SIZE]);
// False when the version or the name has no terminator in its width.
bool NetSession_Read(NetSession* ptSession, const uint8* pData, int32 nLength);
