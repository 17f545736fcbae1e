// The record of one player in a multiplayer session: a NetworkClient task, a child of the network
// manager on every machine, the local player's own record included (isLocal). It holds the
// player's name, team, bandwidth, score, money, timers and the dead-reckoning records it keeps
// for the others, handles the game messages that concern this player, and computes the spawn
// cost and the update rates. The body in the world is the gameplay layer's (netgameslots.h).
#pragma once

#include "base/qtypes.h"
#include "net/gamemsg.h"
#include "task/qtask.h"

#define NETCLIENT_MAX_IDS 35
#define NETCLIENT_DR_SIZE 120
#define NETCLIENT_CHAT_SIZE 192
#define NETCLIENT_NEAR_RANGE (20.0f * 4096.0f)
#define NETCLIENT_FAR_RANGE (100.0f * 4096.0f)
#define NETCLIENT_LOCAL 1  // nSocketFlags: this machine's own player

typedef GMPlayerStats NetPlayerStats;

struct NetworkClient {
    QTask tQTask;
    int32 nNetworkId;
    int32 nSpectateTarget;  // -1 none
    int32 nTeam;
    int32 nBandwidth;
    char zName[64];
    char zModel[16];
    int32 nModel, nFace;
    uint8 isDead;
    int32 nSocketFlags;
    int64 nCreated;     // the join time (local ms)
    int64 nLastHeard;   // anything from the player
    int64 nLastInput;   // last input from the player (idle kick)
    int64 nLastStats;   // last STAT sent to this player
    int32 nLastSequence;  // last non-guaranteed sequence received from it, -1
    uint8 isMonitoring;   // the player watches the server's log (server administration sets it)
    uint8 isRcon;         // the player gave the remote-console password ("rcon")
    int32 nVoteKick;      // the player this one votes to kick, -1 none
    int32 nVoteMap;       // the map this one votes for, -1 none
    int32 nMoney;         // the player's account
    NetPlayerStats tStats;  // its nKills and nDeaths are the score
    int32 nTeamKillPenalty;
    int32 isTeamKiller;
    int32 nDeathTime;      // net ms, -1 alive or never dead
    int32 nBadConnectCount;
    int64 nLastGameItemSend;  // -1
    int32 isSpawnRequested;
    int32 nSpawnProtection;  // ticks
    int64 nLastNearUpdate, nLastFarUpdate;  // -1
    float vNearRange, vFarRange;
    int32 nLastEntryTime;  // net time of the last update entry applied, -1
    int32 nArrivalIndex;
    int32 anArrivalTimes[5];
    int32 nLastPingTime, nLastPongTime;
    int32 nLastSpawnCost;
    uint8 isTypingAll, isTypingTeam;
    int32 nChatCursor;
    char zChatLine[NETCLIENT_CHAT_SIZE];
    uint8* apDR[NETCLIENT_MAX_IDS];  // dead-reckoning records held for the others, on demand
    QTaskRef* ptHumanRef;            // the player's body, which the gameplay layer makes; null none
    int64 nLastOwnUpdate;            // local ms: the local player's last own position update, -1
    float avLastSentDisplacement[3];
    int32 isForceOwnUpdate;          // the next own update goes at once
    int32 nOwnTimeSends, nOwnDiffSends;
    int32 nChatTicks;  // ticks since the chat line opened
};

void Client_RegisterTaskType(void);
void Client_UnregisterTaskType(void);

// The status screen's kinds of a chat line: said to all (and announcements), said to the team.
enum { NETCLIENT_PRINT_ALL = 5, NETCLIENT_PRINT_TEAM = 7 };
inline int NetworkClient_IsLocal(const NetworkClient* p) { return (p->nSocketFlags & NETCLIENT_LOCAL) != 0; }

// Update rates by bandwidth (ms) and the local sender's move threshold (world units).
int32 NetworkClient_GetUpdateInterval(const NetworkClient* ptClient);
int32 NetworkClient_GetFarUpdateInterval(const NetworkClient* ptClient);
int32 NetworkClient_GetMoveThreshold(const NetworkClient* ptClient);
// The bandwidth of a creation record within 0 to 1000, the clamp logged.
int32 NetworkClient_ClampBandwidth(int32 nBandwidth);

// Money the player pays to spawn now; whether he can.
int32 NetworkClient_GetSpawnCost(const NetworkClient* ptClient);
int NetworkClient_CanAffordSpawn(const NetworkClient* ptClient);
void NetworkClient_SpawnInfo(const NetworkClient* ptClient, const char* zText);

// The teams' skins (three each) and the faces a skin has.
#define NETCLIENT_SKINS 3
#define NETCLIENT_FACES 3
// A SETT a machine takes: a team the team manager knows (-1 none), a skin 0..2, a face 1..3 and a
// terminated name.
int NetworkClient_IsSettingsValid(const GMSettings* ptSettings);
// The model name of a team's skin and face ("%s%d_1"); "" for a team or skin outside the tables.
void NetworkClient_ModelName(int32 nTeam, int32 nSkin, int32 nFace, char* zOut, int32 nSize);

// One received update entry for this player (HNUP, ZNUP): an entry older than the last one taken
// is dropped; else it goes to the body with the expected interval, the average spacing of the
// last five entries (90 ms until five have come).
void NetworkClient_ReceiveHumanEntry(NetworkClient* ptClient, int32 nTime, const GMHumanEntry* ptEntry);
int32 NetworkClient_GetExpectedInterval(const NetworkClient* ptClient);

// The dead-reckoning record this player holds for another id (made on demand) and its release.
uint8* NetworkClient_GetDR(NetworkClient* ptClient, int32 nId);
void Client_FreeDR(int32 nId, NetworkClient* ptClient);

// The score changes of a kill, shared by the server and the clients (money is the server's):
// nKiller/nVictim records (killer may be null), the body's spawn-kill flag.
void NetworkClient_ScoreKill(NetworkClient* ptKiller, NetworkClient* ptVictim, int isSpawnKill);
// The localized key of the kill line and its kind on the status screen.
const char* NetworkClient_KillMessageKey(const GMKill* ptKill, int32 nWeaponKnife);

// The chat input line of the local player: a key code from the key queue (-8 cancel, -5 delete,
// -7 send, else a printable character). Start with the prompt of "mp/SAY_ALL" or "mp/SAY_TEAM".
void NetworkClient_StartChat(NetworkClient* ptClient, int isTeam);
void NetworkClient_ChatKey(NetworkClient* ptClient, int32 nKey);
void NetworkClient_CancelChat(NetworkClient* ptClient);
// One tick of the local player's chat line: the say keys open it, the keys of the key queue edit
// it, and it is shown with a cursor that blinks every 15 ticks.
void NetworkClient_ChatInput(NetworkClient* ptClient);
inline int NetworkClient_IsTyping(const NetworkClient* p) { return p->isTypingAll || p->isTypingTeam; }

// A line for the HUD's scroller and the log: a language text with "/1" and "/2" filled in.
void NetworkClient_Say(const char* zKey, const char* zFirst, const char* zSecond);
// A language text with "/1" and "/2" filled in.
void NetworkClient_FormatText(const char* zKey, char* zOut, int32 nSize, const char* zFirst, const char* zSecond);

// A LIST of type 10 to the player: his money and a text (at most 40 characters).
void NetworkClient_SendAccountText(NetworkClient* ptClient, const char* zText);

// The local player's own position update (HNUP) on a client: due on its first send and whenever
// the near interval has run out; before that only when the body's displacement changed by the move
// threshold or a send is forced; never twice in one millisecond, and no sooner than the far
// interval while nobody sees the player. nElapsed -1: nothing sent yet.
int NetworkClient_IsOwnUpdateDue(const NetworkClient* ptClient, int64 nElapsed, int isSeen, float vChange);
// Sends the update when it is due (the local record of a client only).
void NetworkClient_SendOwnUpdate(NetworkClient* ptClient);

// The handlers of the messages the server tells every machine: equipment, activations and the
// bomb (netclientevents.cpp).
void NetworkClient_LinkEventHandlers(uint16 eType);
