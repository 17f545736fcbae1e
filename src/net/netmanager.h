// The network manager: the one task of type NetManager, a child of the Flow, that owns a multiplayer
// session. It holds the transport context (server or client), the session record servers publish,
// the network clock and the statistics; it registers the game-message codes and raises each
// received message as a task event on itself and on its children (one NetworkClient per player
// among them); it decides connect requests on the server, creates and removes players from CRPL and
// DEPL, notices a lost server, kicks idle players and writes the multiplayer log.
//
// Life cycle: the task type is registered at start-up (NetManager_RegisterTaskType); the Flow
// creates the task; hosting (NetManager_StartServerInterface) or joining (NetManager_FindSession ..
// NetManager_ClientConnect) starts a session, NetManager_Quit ends it; the task lives until the Flow goes.
// Every received message has its sender id taken from the transport's connection record, never
// from the bytes, and is checked (size, counts, texts, allowed sender) before any handler sees it.
#pragma once

#include "base/qtypes.h"
#include "game/options/netconfig.h"
#include "net/gamemsg.h"
#include "net/netclient.h"
#include "net/netsession.h"
#include "net/network.h"
#include "task/qtask.h"

#define NETMANAGER_MAX_IDS NETWORK_MAX_IDS
#define NETMANAGER_PASSWORD_TRIES 5      // wrong passwords an address may send per minute
#define NETMANAGER_PASSWORD_WINDOW 60000

// The network settings the session reads (server name and password, ports, player limits, time-outs,
// bandwidth) are the settings module's one record, `NetConfig_tSettings` (game/options/netconfig.h),
// read where they are used; the session keeps no copy. The command line's options win where it has
// them.

// The map a server hosts: the command line's "Level" (0 when none).
void NetManager_SetMapId(int32 nMapId);

// One player on every machine: a child of the network manager (netclient.h).
#define NETMANAGER_ANNOUNCES 30  // log lines forwarded to watching players per 10 s

// Counters of one direction per code, reset each period.
#define NETMANAGER_COUNTERS 30
struct NetCounterTable {
    const char* zName;
    int64 nPeriod;
    int64 nStart;
    struct {
        uint32 nCode;
        int32 nCount;
        int32 nBytes;
    } atCounters[NETMANAGER_COUNTERS];
};

// What every handler of a game-message event receives.
struct NetManagerGameMessage {
    int32 nSenderId;  // from the transport's connection record
    int32 nLocalId;
    int32 nLength;    // the whole message, head included
    const uint8* pMessage;  // the message from its sender field; the body is at +8
};
inline const uint8* NetMessage_Body(const NetManagerGameMessage* p) { return p->pMessage + GAMEMSG_HEAD; }
inline int32 NetMessage_BodyLength(const NetManagerGameMessage* p) { return p->nLength - GAMEMSG_HEAD; }

enum NetManagerReason { NETMANAGER_KICKED = 0, NETMANAGER_LEFT = 1, NETMANAGER_LOST = 2, NETMANAGER_SHUTDOWN = 3, NETMANAGER_IDLING = 4 };

// ---- registration and the task
void NetManager_RegisterTaskType(void);
void NetManager_UnregisterTaskType(void);
QTask* NetManager_Get(void);
uint16 NetManager_GetTaskType(void);
uint16 NetworkClient_GetTaskType(void);

// ---- registry (netmanagerreceive.cpp)
void NetManager_RegisterGameMessage(uint32 nCode, uint16 eEvent);
void NetManager_UnregisterGameMessage(uint32 nCode);
uint16 NetManager_GetGameMessageEvent(uint32 nCode);  // 512 when unknown

// ---- sending and receiving (netmanagerreceive.cpp)
void NetManager_SendMessage(int32 nSenderId, const uint8* pBody, int32 nBodyLength, int32 nDestination,
                            int isNonGuaranteed);
int32 NetManager_NextSequence(int32 nSenderId, int32 nDestination);
// The receive path of a transport data event (the sender id is the event's).
void NetManager_DispatchMessage(const NetworkEvent* ptEvent, int isGuaranteed);
int NetManager_CheckSequence(NetworkClient* ptClient, int32 nReceived, int32 nLast);
void NetManager_RaiseGameMessage(const uint8* pMessage, int32 nLength, int32 nSenderId);
int NetManager_IsUnbufferedMessage(int isGuaranteed, uint32 nCode);
void NetManager_PushBuffering(int32 nValue);
void NetManager_PopBuffering(void);
int NetManager_IsBufferingEmpty(void);
void NetManager_DrainReceiveBuffer(void);
void NetManager_ClearBuffer(void);
void NetManager_SetInterrupt(int isInterrupt);

// ---- session: hosting, joining, leaving (netmanagersession.cpp)
int32 NetManager_GetLocalId(void);
int NetManager_IsServer(void);
NetworkContext* NetManager_GetContext(void);
NetSession* NetManager_GetSession(void);
int NetManager_IsConnected(void);
int NetManager_IsSessionRunning(void);
// The address of the server a client plays on ("a.b.c.d:port"), "?" without a client session.
void NetManager_FormatServerAddress(char* zOut, int32 nSize);
// 1 in a multiplayer game, else 0 (the shell reads it through its slots).
int32 NetManager_GetNetworkMode(void);
void NetManager_StartServerInterface(int32 nPort);
void NetManager_InitServerSession(void);
void NetManager_FillSessionInfo(void);
void NetManager_ResetForSearch(void);
int NetManager_FindSession(const char* zAddress, int32 nPort, int32 nTimeoutMs);
int NetManager_IsSessionSelected(void);
int NetManager_IsVersionCompatible(void);
int NetManager_HasServerRoom(void);
int NetManager_IsSessionOpen(void);
int32 NetManager_GetSessionMapId(void);
void NetManager_StartClientInterface(void);
int NetManager_ClientConnect(int32 nTimeoutSeconds, int32 nPauseMs);
int NetManager_WaitUntilState(int32 nWanted, float vBlockSeconds, float vSleepSeconds, int32 nTimeoutSeconds);
void NetManager_BlockRunNetwork(float vSeconds, float vSleepSeconds);
// The waits of joining (the search for the server, the connect requests, the wait for the
// server's map) tell the observer, once for each whole second, how long they have waited since it
// was set, so that the screen shows that they still wait; null: none.
typedef void (*NetManagerWaitObserver)(int32 nSeconds);
void NetManager_SetWaitObserver(NetManagerWaitObserver pfObserver);
void NetManager_RunNetwork(void);
void NetManager_RunNetworkInterrupt(void);
// Waits up to nTimeoutMs for a datagram of the session (see Network_WaitForDatagram).
int NetManager_WaitForDatagram(int32 nTimeoutMs);
// The work of the Run handler in a multiplayer game: a network pass, the periodic step when due.
void NetManager_RunPass(void);
void NetManager_CreateLocalPlayer(void);
void NetManager_LeaveGame(void);
int32 NetManager_Quit(void);
void NetManager_ResetSession(void);
void NetManager_CloseClientSocket(void);
void NetManager_RequestLeave(void);
void NetManager_SetGameStarted(int isStarted);
int NetManager_IsGameStarted(void);
int64 NetManager_GetGameStartTime(void);  // local ms, -1 before the game
// The local player's session mode (6 play during the warm-up, 7 play, ...), -1 before any.
void NetManager_SetLocalMode(int32 eMode);
int32 NetManager_GetLocalMode(void);
void NetManager_SetLoading(int isLoading);  // the map control's loading flag
int NetManager_IsLoading(void);
// The game's hold-fire flag: while it is set on the side that holds the guns' fire (network mode
// 1), the AI gun positions do not fire. Clear until set; the end of a session clears it.
void NetManager_SetHoldFire(int isHoldFire);
int NetManager_IsHoldFire(void);
void NetManager_TouchSender(int32 nId);
void NetManager_TouchAllClients(void);
int64 NetManager_GetLastHeard(int32 nId);
void NetManager_KickPlayer(int32 nId, int32 eReason);

// ---- players
NetworkClient* NetManager_FindClientById(int32 nId);
NetworkClient* NetManager_GetClient(void);  // the first
NetworkClient* NetManager_GetNextClient(NetworkClient* ptClient);
NetworkClient* NetManager_GetPrevClient(NetworkClient* ptClient);
NetworkClient* NetManager_FindClientByTeam(int32 nTeam);  // the first of the team, null none
// The player whose body the human is; none (null, -1) is logged "Matching client not found".
NetworkClient* NetManager_FindClientByHuman(QTask* ptHuman);
int32 NetManager_GetIdOfHuman(QTask* ptHuman);
// The local player counts as dead for the session; its zoom overlay comes off.
void NetManager_ClearLocalPlayerState(void);
// Every player's body let go (a map is about to load; the records stay), and every record deleted.
void NetManager_RemoveAllClients(void);
void NetManager_DeleteAllClients(void);
// The periodic-step and pass times back to "never"; the followed player and the counters cleared.
void NetManager_ResetPassTiming(void);
void NetManager_ResetPlayerCounters(void);
int32 NetManager_CountClients(void);
NetworkClient* NetManager_CreateClient(const GMCreatePlayer* ptCreate);

// ---- clock, statistics and traffic control (netclock.cpp)
int64 NetManager_GetNetTime(void);
void NetManager_InitClockSync(void);
void NetManager_StartClock(int64 nServerTime);
void NetManager_ResetClock(void);
void NetManager_SyncClock(const GMPong* ptPong, NetPlayerStats* ptOwn);
void NetManager_CheckSpeedHack(int32 nDiff);
void NetManager_ResetSpeedHackRing(void);
void NetManager_ResetRoundTrips(void);
typedef void (*NetManagerSyncCallback)(int32 n6th, int32 n16th, int32 n25th, int32 nRtt);
void NetManager_SetSyncCallback(NetManagerSyncCallback pfCallback);
void NetManager_SetLocalHumanAlive(int isAlive);  // the clock check runs only while it is
int32 NetManager_GetPing(int32 nId);
const char* NetManager_RateText(double vBitsPerSecond);
typedef void (*NetPrintFunc)(const char* zText);
void NetManager_CountMessage(NetCounterTable* ptTable, uint32 nCode, int32 nBytes);
void NetManager_PrintCounters(NetCounterTable* ptTable, const char* zTitle, NetPrintFunc pfPrint);
void NetManager_ClosePeriod(NetCounterTable* ptTable, NetPrintFunc pfPrint);
void NetManager_ResetCounters(NetCounterTable* ptTable);
NetCounterTable* NetManager_GetCounters(int isSend);
void NetManager_SendStats(void);
void NetManager_SendOwnStats(void);
void NetManager_HandleStats(const GMStats* ptStats, int32 nSenderId);
void NetManager_LogPlayers(void);
void NetManager_SetLocalBandwidth(int32 nValue);
int32 NetManager_GetLocalBandwidth(void);
void NetManager_ChangeLocalBandwidth(int32 nPercent);
void NetManager_ReduceBandwidths(float vFactor, int32 nMin, int32 nMax);
void NetManager_ReduceBandwidth(NetworkClient* ptClient, float vFactor, int32 nMin, int32 nMax);
void NetManager_CapBandwidths(int32 nMax);
void NetManager_TrafficControl(void);
float NetManager_GetAllowedRate(void);
int NetManager_IsChoking(void);
void NetManager_AddUpdatePass(int isChoked);  // the network server's count of update passes
// The remote evaluation behind the bandwidth requests (the remote console's; here a recorder).
typedef void (*NetRemoteEvalFunc)(int32 nId, const char* zText);
void NetManager_SetRemoteEval(NetRemoteEvalFunc pfEval);
// The bandwidth natives and commands ("rbandwidth", "breduce"); at the manager's registration.
void NetManager_RegisterBandwidthCommands(void);
void NetManager_UnregisterBandwidthCommands(void);
// The statistics record of this machine's own player, or of the manager when it has none.
NetPlayerStats* NetManager_GetOwnStats(void);
