// Game messages: the four-character codes, their bodies as little-endian codecs, and the table that
// says for each code its delivery, its size and who may send it. Pure (no sockets, no tasks), so
// the fuzzer decodes arbitrary bodies with it.
//
// Wire form, the whole payload of one transport packet: u32 sender id, u32 sequence, then the body:
// u32 code (first character the most significant byte, stored little-endian, so "CRPL" stands as
// "LPRC"), u32 network time, then the code's fields. Offsets in the records below are from the code
// (body offset 0 = wire offset 8). A decoder checks the size, every count against the bytes there
// and every text for its terminator within its width; a body that fails is refused (false), never
// read past its end.
#pragma once

#include "base/bytes.h"
#include "base/qtypes.h"

#define GAMEMSG_CODE(a, b, c, d) (((uint32)(uint8)(a) << 24) | ((uint32)(uint8)(b) << 16) | ((uint32)(uint8)(c) << 8) | (uint32)(uint8)(d))
#define GAMEMSG_HEAD 8        // sender id and sequence before the body
#define GAMEMSG_MAX_BODY 8184  // a receive-buffer item holds 8,192 bytes of message
#define GAMEMSG_SESSION_SIZE 204

// Who may send a code: a client's message of a server-only code is refused on the server.
enum GameMessageDirection {
    GAMEMSG_FROM_SERVER = 1,
    GAMEMSG_FROM_CLIENT = 2,
    GAMEMSG_FROM_BOTH = 3,
};

struct GameMessageInfo {
    uint32 nCode;
    const char* zEvent;  // the task event it raises
    int isGuaranteed;
    int32 nSize;     // body bytes from the code; for counted codes the size without entries
    int32 nEntry;    // bytes per counted entry, 0 for a fixed size, -1 for a body checked by its owner
    int32 eFrom;     // GameMessageDirection
    int32 nOwnerAt;  // offset of the id that must be the sending client's own, -1 for none
};

// The table of every code; null for a code not in it.
const GameMessageInfo* GameMsg_Find(uint32 nCode);
int32 GameMsg_Count(void);
const GameMessageInfo* GameMsg_Get(int32 nIndex);
// "%c%c%c%c", first character first.
void GameMsg_CodeText(uint32 nCode, char zOut[5]);

// Checks a received body (from its code on) against the table: known code, the sender allowed to
// send it (isFromServer), size and counts, the owner id of a client's message. 0 when it may go on.
enum {
    GAMEMSG_OK = 0,
    GAMEMSG_UNKNOWN = 1,
    GAMEMSG_BAD_SIZE = 2,
    GAMEMSG_NOT_ALLOWED = 3,
    GAMEMSG_NOT_OWNER = 4,
    GAMEMSG_BAD_TEXT = 5,
};
int32 GameMsg_Check(const uint8* pBody, int32 nLength, int isFromServer, int32 nSenderId);

// Little-endian access to a body: the one byte reader and writer (base/bytes.h) under the names
// the network manager uses.
inline uint32 GameMsg_GetU32(const uint8* p) { return Bytes_Get32(p); }
inline void GameMsg_PutU32(uint8* p, uint32 n) { Bytes_Put32(p, n); }
uint32 GameMsg_GetCode(const uint8* pBody);
int32 GameMsg_GetTime(const uint8* pBody);

/*
==============================================================================
BODIES
==============================================================================
*/
struct GMCreatePlayer {  // CRPL, 224
    int32 nTime, nNetworkId, nTeam, nWeaponInHand;
    int32 anWeapons[13], anAmmo[13];
    float vFovTangent;
    uint8 isDead, isJoining;
    int32 nBandwidth;
    char zName[64], zModel[16];
};
struct GMDestroyPlayer {  // DEPL, 16
    int32 nTime, nNetworkId;
    uint8 eReason;
};
struct GMInitGameSettings {  // INIT, 216
    int32 nTime;
    uint8 aSession[GAMEMSG_SESSION_SIZE];
};
struct GMDamage {  // DAMG, 72
    int32 nTime;
    float vDamage;
    int32 nHitZone, eKind, nVictim, nAttacker;
    double avPosition[3];
    float avDirection[3];
};
struct GMKill {  // KILL, 32
    int32 nTime, nKiller, nVictim, nHitZone, eDeathKind, nWeapon;
    uint8 isSpawnKill;
};
struct GMPair {  // SPWN, SPEC, RQSW: 16
    int32 nTime, nNetworkId, nValue;
};
struct GMPickup {  // PICK, RQPU: 20
    int32 nTime, nItem, nValue, nNetworkId;
};
struct GMDrop {  // DROP, RQDR: 72
    int32 nTime;
    double avPosition[3];
    float avAngles[3];
    float vYaw;
    int32 nWeapon, nItem, nRounds;
    int32 anAmmo[2];
    int32 nNetworkId;
};
struct GMActivate {  // ACTI, 24
    int32 nTime, eKind, nTask;
    int32 anValues[2];
};
struct GMObjective {  // OBJT, 20
    int32 nTime, nTask;
    uint8 isCompleted;
    int32 nWhoDidIt;
};
struct GMEquip {  // EQUI, 24
    int32 nTime;
    uint8 eClass;
    int32 nItem, nAmount, nNetworkId;
};
struct GMTeamScore {  // TSCR, 48
    int32 nTime;
    int32 anScore[2];
    int32 nRounds, nRoundEnd;
    int32 anMission[2];
    int32 nWarmup, nObjectiveTime;
    uint8 isLoading;
};
struct GMChat {  // CHAT, 272
    int32 nTime;
    char zText[256];
    int32 nTeam;
    uint8 isAnnounce;
};
struct GMSettings {  // SETT, 88
    int32 nTime, nNetworkId, nTeam, nModel, nFace;
    char zName[64];
};
struct GMPing {  // PING, 8
    int32 nTime;
};
struct GMPong {  // PONG, 12
    int32 nEcho, nTime;
};
struct GMBomb {  // BOMB, 136
    int32 nTime, nNetworkId, nArea, isDefused;
    char zArea[36];
    double avPosition[3];
    float avMatrix[9];
    int32 nMatrixCounter;
    int32 nBomb1;
    double vBombTime;
    int32 nBomb2;
};
struct GMGrenadeUpdate {  // UPGR, 56
    int32 nTime;
    double avPosition[3];
    float avVelocity[3];
    uint8 nState0;
    uint16 nState1;
    uint8 nState2;
};

// The 32-byte human-state entry of HNUP (and ZNUP once unpacked).
struct GMHumanEntry {
    uint8 nNetworkId;
    int32 anPosition[3];
    uint8 anBytes[3];
    int16 anShorts[2];
    uint8 anFlags[5];
};
#define GMUPDATE_MAX 34
struct GMUpdate {  // HNUP, 16 + 32 n; ZNUP, 28 + 14 n + the packed positions
    int32 nTime;
    int32 nCount;
    GMHumanEntry atEntries[GMUPDATE_MAX];
};

// The 72-byte player statistics record.
struct GMPlayerStats {
    int32 nNetworkId, nPing, anPercentile[3];
    float vLoss;
    int32 nSent, nReceived, nLost, nDuplicates, nLate, nReserved, nBytesSent, nBytesReceived, nBandwidth;
    int32 nKills, nDeaths, nObjectives;
};
#define GMSTATS_MAX 35
struct GMStats {  // STAT, 12 + 72 n
    int32 nTime, nCount;
    GMPlayerStats atPlayers[GMSTATS_MAX];
};

#define GMLIST_MAX 100
struct GMList {  // LIST, 48 + 48 n
    int32 nTime, nSender, eKind;
    int32 nRequester;  // evaluation request and answer: the requesting machine; buy request: the item
    int32 nAnswerer;   // evaluation answer: the answering machine; account update: the new money
    uint8 isRedirect;  // the answer goes on to a remote console
    uint8 aConsole[16];  // that console's socket address as it stands on the wire
    int32 nCount;
    struct Line {
        int32 nIndex;
        char zText[40];
    } atLines[GMLIST_MAX];
};

// Each codec: Encode writes the whole body (code and time included) and returns its size, 0 when
// it does not fit; Decode fills the record from a body of nLength bytes and refuses (false) a body
// of the wrong size, a count the bytes do not hold, or a text without its terminator.
#define GAMEMSG_CODEC(Type)                                                     \
    int32 GameMsg_Encode(const Type& t, uint32 nCode, uint8* pOut, int32 nSize); \
    bool GameMsg_Decode(Type* pt, const uint8* pBody, int32 nLength)
GAMEMSG_CODEC(GMCreatePlayer);
GAMEMSG_CODEC(GMDestroyPlayer);
GAMEMSG_CODEC(GMInitGameSettings);
GAMEMSG_CODEC(GMDamage);
GAMEMSG_CODEC(GMKill);
GAMEMSG_CODEC(GMPair);
GAMEMSG_CODEC(GMPickup);
GAMEMSG_CODEC(GMDrop);
GAMEMSG_CODEC(GMActivate);
GAMEMSG_CODEC(GMObjective);
GAMEMSG_CODEC(GMEquip);
GAMEMSG_CODEC(GMTeamScore);
GAMEMSG_CODEC(GMChat);
GAMEMSG_CODEC(GMSettings);
GAMEMSG_CODEC(GMPing);
GAMEMSG_CODEC(GMPong);
GAMEMSG_CODEC(GMBomb);
GAMEMSG_CODEC(GMGrenadeUpdate);
GAMEMSG_CODEC(GMStats);
GAMEMSG_CODEC(GMList);
// HNUP (nCode HNUP) or, for two or more entries, ZNUP: the positions packed relative to their
// bounding box with the smallest widths that hold them.
GAMEMSG_CODEC(GMUpdate);
#undef GAMEMSG_CODEC

// The widths of ZNUP for a span max - min: the smallest w >= 1 with 2^w - 1 >= span.
int32 GameMsg_WidthFor(uint32 nSpan);

// Decodes a body of any code into the record its code uses (for the fuzzer and the tests): true
// when the body is well formed.
bool GameMsg_DecodeAny(const uint8* pBody, int32 nLength);
