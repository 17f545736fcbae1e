// The network manager task, the game-message registry and receive path, and the session (see
// netmanager.h). Main thread only. Invariant: a message reaches a handler only after GameMsg_Check
// accepted it, with its sender field overwritten by the id the transport knows the sender by.
#include "net/netmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flow.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "game/game.h"
#include "net/consoled.h"
#include "net/gamespy.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netcommand.h"
#include "net/netflow.h"
#include "net/netlog.h"
#include "net/netmaps.h"
#include "net/netservices.h"
#include "net/spybrowser.h"
#include "net/teammanager.h"

#define NETMANAGER_UNDEFINED_EVENT 512
#define NETMANAGER_BUFFER_DEPTH 10
#define NETMANAGER_OWN_CODES 26  // the first codes of the table are the manager's

struct NetFoundSession {
    SOCKADDR_IN tAddress;
    NetSession tSession;
};

struct NetPasswordTries {
    uint32 nAddress;
    int64 nWindowStart;
    int32 nCount;
};

static struct {
    uint16 eType, eClientType;
    QTask* ptTask;
    int32 nMapId;  // the map a server hosts
    NetworkContext* ptServer;
    NetworkContext* ptClient;
    NetSession tSession;
    uint8 aSessionBytes[GAMEMSG_SESSION_SIZE];
    int32 nLocalId;
    int isSessionRunning;
    int64 nSessionStart;
    int isGameStarted;
    int64 nGameStart;
    int isLeaveRequested;
    int isLoading;
    int64 nLastReceived;
    int64 nLastPeriodic, nLastPass, n10s, n25s, n30s, nLastLostCheck, nLastPing;
    int32 nWarnings;
    int32 nServerSequence;
    std::vector<std::vector<uint8>> tBuffer;  // messages kept while buffering (sender field set)
    int32 anBuffering[NETMANAGER_BUFFER_DEPTH];
    int32 nBufferTop;
    int isInterrupt;
    std::vector<std::pair<uint32, uint16>> tRegistry;
    uint16 anEvents[NETMANAGER_OWN_CODES];
    std::vector<std::pair<int32, int32>> tPairSequences;  // (sender << 8 | destination, next)
    std::vector<NetFoundSession> tFound;
    int32 nSelected;
    std::vector<NetPasswordTries> tTries;
    bool aisIdUsed[NETWORK_MAX_IDS];
    NetPlayerStats tManagerStats;
    int32 nBadMessages;
    int32 nLastStatsTick;
    int32 nAnnounces;  // log lines forwarded in the current 10 s
    NetManagerWaitObserver pfWaitObserver;
    int64 nWaitStart;
    int32 nWaitSaid;  // the last whole second the observer was told
    int32 eOwnRemoval;      // client: the reason the server gave for removing its player, -1 none
    char zOwnRemoved[80];   // and that player as the others saw it go ("[id][name]")
} netmanager;

static NetworkHooks NetManager_Hooks(int isServer);

/*
==============================================================================
CONFIGURATION AND THE SESSION RECORD
==============================================================================
*/
void NetManager_SetMapId(int32 nMapId) { netmanager.nMapId = nMapId; }

static void PutI32(uint8* p, int32 n) { GameMsg_PutU32(p, (uint32)n); }
static int32 GetI32(const uint8* p) { return (int32)GameMsg_GetU32(p); }

void NetSession_Write(const NetSession* t, uint8 a[GAMEMSG_SESSION_SIZE]) {
    memset(a, 0, GAMEMSG_SESSION_SIZE);
    memcpy(a, t->zName, strnlen(t->zName, 63));
    memcpy(a + 64, t->zVersion, strnlen(t->zVersion, 9));
    PutI32(a + 76, t->nMapId);
    a[80] = t->isPassword, a[81] = t->nPlayers, a[82] = t->nMaxPlayers, a[83] = t->nObjectives;
    a[84] = t->anScore[0], a[85] = t->anScore[1], a[86] = t->nLoading;
    for (int i = 0; i < 8; i++) a[87 + i] = t->anObjectiveTeam[i], PutI32(a + 96 + 4 * i, t->anObjectiveTime[i]);
    a[128] = t->nRounds, a[129] = t->nRoundLimit, a[130] = t->nScoreLimit;
    PutI32(a + 132, t->anMission[0]), PutI32(a + 136, t->anMission[1]), PutI32(a + 140, t->nObjTime);
    PutI32(a + 144, t->anMission[2]), PutI32(a + 148, t->nWarmup), PutI32(a + 152, t->nRoundEnd);
    PutI32(a + 156, t->nMapTime), PutI32(a + 160, t->nSpawnArea), PutI32(a + 164, t->nSpawnTimer);
    PutI32(a + 168, t->nSpawnCost);
    a[172] = 1, a[173] = t->nTeamDamage, a[174] = t->nAutoBalance;
    PutI32(a + 176, t->nSpecMode), PutI32(a + 180, t->nServerTime), PutI32(a + 184, t->nAutoKick);
    PutI32(a + 188, t->nBombRepos);
    a[192] = t->nForceFirstSpec;
    PutI32(a + 196, t->nSpawnSafeTime);
    a[200] = t->isSniperRifles;
}

bool NetSession_Read(NetSession* t, const uint8* a, int32 nLength) {
    memset(t, 0, sizeof(*t));
    if (nLength != GAMEMSG_SESSION_SIZE) {
        NetManager_Log("Incompatible initial data size. Setting remote version to 'no version'\n");
        snprintf(t->zVersion, sizeof(t->zVersion), "NO_VER");
        return false;
    }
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

static const char* NetManager_Version(void) { return App_GetVersionString(); }

void NetManager_FillSessionInfo(void) {
    NetSession& t = netmanager.tSession;
    const NetConfig& c = NetConfig_tSettings;
    snprintf(t.zName, sizeof(t.zName), "%.63s", c.zServerName);
    snprintf(t.zVersion, sizeof(t.zVersion), "%s", NetManager_Version());
    t.nMapId = netmanager.nMapId;
    t.isPassword = c.zPassword[0] ? 1 : 0;
    t.nPlayers = (uint8)NetManager_CountClients();
    t.nMaxPlayers = (uint8)c.nMaxPlayers;
    t.nLoading = (uint8)(netmanager.ptServer ? netmanager.ptServer->tLoad.size() : 0);
    if (!netmanager.isGameStarted) t.nObjectives = 255;
    t.nObjTime = c.nObjectiveTime, t.nWarmup = c.nWarmup, t.nSpecMode = c.eSpectateMode, t.nAutoKick = c.nAutoKick;
    t.nSpawnTimer = c.nSpawnTimer, t.nSpawnCost = c.nSpawnCost, t.nSpawnSafeTime = c.nSpawnSafeTimer;
    t.nBombRepos = c.nBombReposTime;
    t.nTeamDamage = (uint8)c.isTeamDamage, t.nAutoBalance = (uint8)c.isAutoBalance;
    t.nForceFirstSpec = (uint8)c.isForceFirstSpec, t.isSniperRifles = (uint8)c.isAllowSniperRifles;
    t.nAlwaysOne = 1;
    if (netmanager.isGameStarted && TeamManager_Find())
        t.anScore[0] = (uint8)TeamManager_GetScore(0), t.anScore[1] = (uint8)TeamManager_GetScore(1);
    if (MapControl_Find()) MapControl_ToSession(&t);
    t.nServerTime = (int32)Timer_GetTime();
    NetSession_Write(&t, netmanager.aSessionBytes);
}

NetSession* NetManager_GetSession(void) { return &netmanager.tSession; }

/*
==============================================================================
PLAYERS
==============================================================================
*/
NetworkClient* NetManager_GetClient(void) {
    if (!netmanager.ptTask) return nullptr;
    return (NetworkClient*)QTask_GetFirstChildOfType(netmanager.ptTask, netmanager.eClientType);
}

NetworkClient* NetManager_GetNextClient(NetworkClient* ptClient) {
    return (NetworkClient*)QTask_GetNextSiblingOfType(&ptClient->tQTask, netmanager.eClientType);
}

NetworkClient* NetManager_FindClientById(int32 nId) {
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->nNetworkId == nId) return p;
    return nullptr;
}

int32 NetManager_CountClients(void) {
    int32 n = 0;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) n++;
    return n;
}

NetPlayerStats* NetManager_GetOwnStats(void) {
    NetworkClient* ptOwn = netmanager.nLocalId >= 0 ? NetManager_FindClientById(netmanager.nLocalId) : nullptr;
    return ptOwn ? &ptOwn->tStats : &netmanager.tManagerStats;
}

static void NetworkClient_Create(QTask* ptQTask, void* pxContext) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    const GMCreatePlayer* ptCreate = (const GMCreatePlayer*)pxContext;
    p->nNetworkId = ptCreate->nNetworkId;
    p->nTeam = ptCreate->nTeam;
    p->nBandwidth = ptCreate->nBandwidth;
    snprintf(p->zName, sizeof(p->zName), "%s", ptCreate->zName);
    snprintf(p->zModel, sizeof(p->zModel), "%s", ptCreate->zModel);
    p->isDead = ptCreate->isDead;
    p->nCreated = p->nLastHeard = p->nLastInput = Timer_GetTime();
    p->nLastStats = -100000;
    p->nLastSequence = -1;
    p->isMonitoring = 0;
    p->isRcon = 0;
    p->nVoteKick = p->nVoteMap = -1;
    p->nMoney = NetConfig_tSettings.nMoneyStart;
    memset(&p->tStats, 0, sizeof(p->tStats));
    p->tStats.nNetworkId = p->nNetworkId;
    p->tStats.nBandwidth = p->nBandwidth;
}

// A player that goes takes its place in the transport with it: its id entry, its queued messages
// and its id in the pool, so that a later joiner is never taken for it.
static void NetworkClient_Delete(QTask* ptQTask) {
    NetworkClient* p = (NetworkClient*)ptQTask;
    NetworkContext* ptServer = netmanager.ptServer;
    if (!ptServer || p->nNetworkId <= 0 || p->nNetworkId >= NETWORK_MAX_IDS) return;
    Network_FreeQueuesTo(ptServer, p->nNetworkId);
    Network_RemoveId(ptServer, p->nNetworkId);
    netmanager.aisIdUsed[p->nNetworkId] = false;
}

NetworkClient* NetManager_CreateClient(const GMCreatePlayer* ptCreate) {
    if (!netmanager.ptTask) return nullptr;
    GMCreatePlayer tCreate = *ptCreate;
    return (NetworkClient*)QTask_New(netmanager.ptTask, netmanager.eClientType, &tCreate, __FILE__, __LINE__);
}

uint16 NetworkClient_GetTaskType(void) { return netmanager.eClientType; }

/*
==============================================================================
REGISTRY, SENDING AND THE RECEIVE PATH
==============================================================================
*/
void NetManager_RegisterGameMessage(uint32 nCode, uint16 eEvent) {
    for (auto& t : netmanager.tRegistry)
        if (t.first == nCode) Error_FatalExit("Duplicate NetManagerGameMessage");
    netmanager.tRegistry.emplace_back(nCode, eEvent);
}

void NetManager_UnregisterGameMessage(uint32 nCode) {
    auto& r = netmanager.tRegistry;
    for (size_t i = 0; i < r.size(); i++)
        if (r[i].first == nCode) {
            r.erase(r.begin() + (ptrdiff_t)i);
            return;
        }
}

uint16 NetManager_GetGameMessageEvent(uint32 nCode) {
    for (auto& t : netmanager.tRegistry)
        if (t.first == nCode) return t.second;
    return NETMANAGER_UNDEFINED_EVENT;
}

int32 NetManager_NextSequence(int32 nSenderId, int32 nDestination) {
    int32 nKey = (int32)(((uint32)nSenderId << 8) | (uint32)(nDestination & 0xFF));
    for (auto& t : netmanager.tPairSequences)
        if (t.first == nKey) return t.second++;
    netmanager.tPairSequences.emplace_back(nKey, 1);
    return 0;
}

static NetworkContext* NetManager_Context(void) {
    return netmanager.ptServer ? netmanager.ptServer : netmanager.ptClient;
}
NetworkContext* NetManager_GetContext(void) { return NetManager_Context(); }
int NetManager_WaitForDatagram(int32 nTimeoutMs) { return Network_WaitForDatagram(NetManager_Context(), nTimeoutMs); }

void NetManager_SendMessage(int32 nSenderId, const uint8* pBody, int32 nBodyLength, int32 nDestination,
                            int isNonGuaranteed) {
    NetworkContext* ptContext = NetManager_Context();
    if (!ptContext || nBodyLength < 8 || nBodyLength > GAMEMSG_MAX_BODY) return;
    int32 nSequence = isNonGuaranteed ? NetManager_NextSequence(nSenderId, nDestination) : 0;
    NetPlayerStats* ptOwn = NetManager_GetOwnStats();
    ptOwn->nSent++;
    ptOwn->nBytesSent += nBodyLength + 60;
    NetManager_CountMessage(NetManager_GetCounters(1), GameMsg_GetCode(pBody), nBodyLength + 60);
    std::vector<uint8> tMessage((size_t)nBodyLength + GAMEMSG_HEAD);
    GameMsg_PutU32(tMessage.data(), (uint32)nSenderId);
    GameMsg_PutU32(tMessage.data() + 4, (uint32)nSequence);
    memcpy(tMessage.data() + GAMEMSG_HEAD, pBody, (size_t)nBodyLength);
    Network_AddPacketToQueue(ptContext, (int32)tMessage.size(), nDestination, isNonGuaranteed, tMessage.data());
    Network_HandleSendQueues(NetManager_Context());
}

int NetManager_CheckSequence(NetworkClient* ptClient, int32 nReceived, int32 nLast) {
    NetPlayerStats* ptOwn = NetManager_GetOwnStats();
    NetPlayerStats* aptCounts[2] = {ptOwn, ptOwn == &netmanager.tManagerStats ? nullptr : &netmanager.tManagerStats};
    (void)ptClient;
    // Sequences come from the network: compared in 64 bits, so no value can overflow the sums.
    int64 nNext = (int64)nLast + 1;
    if (nLast == -1 || nReceived == nNext) return 1;
    if (nReceived > nNext) {
        int64 nMissed = (int64)nReceived - nNext;
        for (NetPlayerStats* p : aptCounts)
            if (p) p->nLost = (int32)std::min<int64>((int64)p->nLost + nMissed, INT32_MAX);
        return 1;
    }
    if (nReceived == nLast) {
        for (NetPlayerStats* p : aptCounts)
            if (p) p->nDuplicates++;
        return 0;
    }
    for (NetPlayerStats* p : aptCounts)
        if (p) p->nLate++;
    if (ptOwn->nLost > 0) ptOwn->nLost--;
    return 1;
}

int NetManager_IsUnbufferedMessage(int isGuaranteed, uint32 nCode) {
    if (!netmanager.isInterrupt || isGuaranteed) return 0;
    static const uint32 anCodes[] = {GAMEMSG_CODE('H', 'N', 'U', 'P'), GAMEMSG_CODE('Z', 'N', 'U', 'P'),
                                     GAMEMSG_CODE('P', 'I', 'N', 'G'), GAMEMSG_CODE('P', 'O', 'N', 'G'),
                                     GAMEMSG_CODE('S', 'T', 'A', 'T'), GAMEMSG_CODE('U', 'P', 'G', 'R')};
    for (uint32 n : anCodes)
        if (n == nCode) return 1;
    return 0;
}

static int NetManager_IsBuffering(void) {
    return netmanager.nBufferTop >= 0 && netmanager.anBuffering[netmanager.nBufferTop] != 0;
}

void NetManager_PushBuffering(int32 nValue) {
    if (netmanager.nBufferTop + 1 >= NETMANAGER_BUFFER_DEPTH) return;
    netmanager.anBuffering[++netmanager.nBufferTop] = nValue;
}

void NetManager_PopBuffering(void) {
    if (netmanager.nBufferTop >= 0) netmanager.nBufferTop--;
}

int NetManager_IsBufferingEmpty(void) { return netmanager.nBufferTop < 0; }
void NetManager_SetInterrupt(int isInterrupt) { netmanager.isInterrupt = isInterrupt; }

void NetManager_ClearBuffer(void) {
    if (!netmanager.tBuffer.empty())
        NetManager_Logf("ClearBuffer: Deleted %d packet(s) in receive buffer\n", (int32)netmanager.tBuffer.size());
    netmanager.tBuffer.clear();
}

void NetManager_RaiseGameMessage(const uint8* pMessage, int32 nLength, int32 nSenderId) {
    uint16 eEvent = NetManager_GetGameMessageEvent(GameMsg_GetCode(pMessage + GAMEMSG_HEAD));
    if (eEvent == NETMANAGER_UNDEFINED_EVENT || !netmanager.ptTask) {
        NetManager_Log("Unknown message type received\n");
        return;
    }
    NetManagerGameMessage tRecord{nSenderId, netmanager.nLocalId, nLength, pMessage};
    QTaskEventHandler pfHandler = QTask_GetQTaskEventHandler(netmanager.eType, eEvent);
    QTask* ptTask = netmanager.ptTask;
    if (pfHandler) pfHandler(ptTask, &tRecord);
    // The protected walk: a handler may delete the child it is called on (or others).
    if (netmanager.ptTask == ptTask) QTask_TriggerOptionalEventOnEachChild(ptTask, eEvent, &tRecord);
}

void NetManager_DrainReceiveBuffer(void) {
    while (!NetManager_IsBuffering() && !netmanager.tBuffer.empty()) {
        std::vector<uint8> tMessage = std::move(netmanager.tBuffer.front());
        netmanager.tBuffer.erase(netmanager.tBuffer.begin());
        int32 nSender = (int32)GameMsg_GetU32(tMessage.data());
        NetManager_RaiseGameMessage(tMessage.data(), (int32)tMessage.size(), nSender);
        NetManager_TouchSender(nSender);
    }
}

void NetManager_DispatchMessage(const NetworkEvent* ptEvent, int isGuaranteed) {
    int32 nSender = ptEvent->nSenderId;
    int32 nLength = ptEvent->nLength;
    if (nLength < GAMEMSG_HEAD + 8) {
        netmanager.nBadMessages++;
        Network_GetStatistics()->nBadMessages++;
        return;
    }
    const uint8* pBody = ptEvent->pPayload + GAMEMSG_HEAD;
    int32 nCheck = GameMsg_Check(pBody, nLength - GAMEMSG_HEAD, nSender == 0, nSender);
    uint32 nCode = GameMsg_GetCode(pBody);
    char zCode[5];
    GameMsg_CodeText(nCode, zCode);
    if (nCheck != GAMEMSG_OK) {
        // Dropped and counted: a bad message is the sender's problem, never this machine's.
        netmanager.nBadMessages++;
        Network_GetStatistics()->nBadMessages++;
        NetManager_Logf("Dropped message [%s] from [%d]: check %d\n", zCode, nSender, nCheck);
        return;
    }
    std::vector<uint8> tMessage(ptEvent->pPayload, ptEvent->pPayload + nLength);
    GameMsg_PutU32(tMessage.data(), (uint32)nSender);  // the sender is who the transport says it is
    NetManager_CountMessage(NetManager_GetCounters(0), nCode, nLength + 52);
    NetworkClient* ptClient = NetManager_FindClientById(nSender);
    // A joining player's own CRPL is what makes its record: that one is expected, not unknown.
    if (!ptClient && nSender != 0 && nCode != GAMEMSG_CODE('C', 'R', 'P', 'L'))
        NetManager_Logf("Received [%s] from unknown source[%d]\n", zCode, nSender);
    if (!isGuaranteed) {
        int32 nSequence = (int32)GameMsg_GetU32(tMessage.data() + 4);
        int32* pnLast = ptClient ? &ptClient->nLastSequence : nSender == 0 ? &netmanager.nServerSequence : nullptr;
        if (!pnLast) {
            NetManager_Logf("Received non-guaranteed message[%s] from unknown client: %d\n", zCode, nSender);
        } else {
            if (!NetManager_CheckSequence(ptClient, nSequence, *pnLast)) return;
            if (nSequence > *pnLast) *pnLast = nSequence;
        }
    }
    NetPlayerStats* ptOwn = NetManager_GetOwnStats();
    ptOwn->nReceived++;
    ptOwn->nBytesReceived += nLength + 52;
    if ((!NetManager_IsBuffering() && netmanager.tBuffer.empty()) || NetManager_IsUnbufferedMessage(isGuaranteed, nCode)) {
        NetManager_RaiseGameMessage(tMessage.data(), nLength, nSender);
    } else if (isGuaranteed || netmanager.isInterrupt) {
        netmanager.tBuffer.push_back(std::move(tMessage));
    }
    NetManager_DrainReceiveBuffer();
}

/*
==============================================================================
SESSION CALLBACKS
==============================================================================
*/
static bool NetManager_IsAddressInUse(const SOCKADDR_IN* ptAddress) {
    NetworkContext* ptServer = netmanager.ptServer;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        const SOCKADDR_IN* ptUsed = Network_GetAddressOfId(ptServer, p->nNetworkId);
        if (p->nNetworkId != 0 && ptUsed && ptUsed->sin_addr == ptAddress->sin_addr && ptUsed->sin_port == ptAddress->sin_port) {
            NetManager_Logf("NetManager_IsSocketInUse: Client[%d] already using the input socket\n", p->nNetworkId);
            return true;
        }
    }
    return false;
}

// Whole-text comparison, and at most NETMANAGER_PASSWORD_TRIES wrong ones per address and minute.
static bool NetManager_IsPasswordCorrect(const SOCKADDR_IN* ptAddress, const char* zGiven) {
    const char* zPassword = NetConfig_tSettings.zPassword;
    if (!zPassword[0]) return true;
    int64 nNow = Timer_GetTime();
    NetPasswordTries* ptTries = nullptr;
    for (NetPasswordTries& t : netmanager.tTries)
        if (t.nAddress == ptAddress->sin_addr) ptTries = &t;
    if (ptTries && nNow - ptTries->nWindowStart >= NETMANAGER_PASSWORD_WINDOW) ptTries->nWindowStart = nNow, ptTries->nCount = 0;
    if (ptTries && ptTries->nCount >= NETMANAGER_PASSWORD_TRIES) {
        NetManager_Log("IsPasswordCorrect: Too many attempts: FAILED\n");
        return false;
    }
    if (strcmp(zGiven, zPassword) == 0) {
        NetManager_Log("IsPasswordCorrect: Identical: OK\n");
        return true;
    }
    NetManager_Log("IsPasswordCorrect: Incorrect: FAILED\n");
    if (!ptTries) {
        netmanager.tTries.push_back(NetPasswordTries{ptAddress->sin_addr, nNow, 0});
        ptTries = &netmanager.tTries.back();
    }
    ptTries->nCount++;
    return false;
}

// The connect decision. Bans and the password come first: "already set up" and the rest must not
// tell a stranger anything, nor let a banned host back in under its old id.
static int32 NetManager_DecideConnect(const NetworkEvent* ptEvent) {
    char zAddress[32];
    Network_FormatAddress(&ptEvent->tSender, sizeof(zAddress), zAddress);
    char zPassword[17] = {0};
    memcpy(zPassword, ptEvent->pPayload + 4, 16);
    int32 nMapId = GetI32(ptEvent->pPayload);
    const uint8* pAddress = (const uint8*)&ptEvent->tSender.sin_addr;
    const char* zKey = "mp/access_granted";
    int32 eResult = NETWORKCONNECTIONRESPONSE_SUCCESS;
    if (Network_IsBanned(pAddress)) {
        eResult = NETWORKCONNECTIONRESPONSE_BANNED, zKey = "mp/access_banned";
    } else if (!NetManager_IsPasswordCorrect(&ptEvent->tSender, zPassword)) {
        eResult = NETWORKCONNECTIONRESPONSE_PASSWORD, zKey = "mp/access_password";
    } else if (ptEvent->nSenderId >= 0 && !NetManager_FindClientById(ptEvent->nSenderId)) {
        NetManager_Logf("Connection already set up for [%s]\n", zAddress);
        return NETWORKCONNECTIONRESPONSE_ALREADY_UP;
    } else if (NetManager_IsAddressInUse(&ptEvent->tSender)) {
        eResult = NETWORKCONNECTIONRESPONSE_SOCKETBUSY, zKey = "mp/access_IN_USE";
    } else if (NetManager_CountClients() >= NetConfig_tSettings.nMaxPlayers) {
        eResult = NETWORKCONNECTIONRESPONSE_SERVERFULL, zKey = "mp/access_full";
    } else if (nMapId != netmanager.tSession.nMapId) {
        NetManager_Logf("IsClientMapCorrect: Client %d Server %d\n", nMapId, netmanager.tSession.nMapId);
        eResult = NETWORKCONNECTIONRESPONSE_WRONGMAP, zKey = "mp/access_wrongmap";
    }
    NetManager_Logf("%s [%s]\n", zKey, zAddress);
    return eResult;
}

static int32 NetManager_ServerCallback(void*, int32 eCode, NetworkEvent* ptEvent) {
    switch (eCode) {
        case NETWORKMESSAGE_SERVER_CONNECTREQUEST: return NetManager_DecideConnect(ptEvent);
        case NETWORKMESSAGE_SERVER_SERVERINFOREQUEST:
            NetManager_FillSessionInfo();
            return netmanager.isGameStarted ? 1 : -1;
        case NETWORKMESSAGE_DATA: NetManager_DispatchMessage(ptEvent, 0); return 0;
        case NETWORKMESSAGE_GUARANTEEDDATA: NetManager_DispatchMessage(ptEvent, 1); return 0;
        default: return 0;
    }
}

static void NetManager_SendCreate(const NetworkClient* ptClient, int32 nDestination, uint8 isJoining) {
    GMCreatePlayer t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = ptClient->nNetworkId, t.nTeam = ptClient->nTeam, t.nWeaponInHand = -1;
    for (int i = 0; i < 13; i++) t.anWeapons[i] = -1;
    t.vFovTangent = 1.0f, t.isDead = ptClient->isDead, t.isJoining = isJoining, t.nBandwidth = ptClient->nBandwidth;
    snprintf(t.zName, sizeof(t.zName), "%s", ptClient->zName);
    snprintf(t.zModel, sizeof(t.zModel), "%s", ptClient->zModel);
    uint8 a[224];
    GameMsg_Encode(t, GAMEMSG_CODE('C', 'R', 'P', 'L'), a, sizeof(a));
    NetManager_SendMessage(netmanager.nLocalId, a, sizeof(a), nDestination, 0);
}

static void NetManager_ClientConnected(const NetworkEvent* ptEvent) {
    if (netmanager.nLocalId != -1) {
        NetManager_Logf("NetManager: Received client connect success, but is already connected[%d]\n", netmanager.nLocalId);
        return;
    }
    netmanager.nLocalId = ptEvent->nSenderId;
    NetManager_StartClock((int64)GetI32(ptEvent->pPayload + 4) + 150);
    GMCreatePlayer t{};
    t.nNetworkId = netmanager.nLocalId, t.nTeam = -1, t.nWeaponInHand = -1;
    for (int i = 0; i < 13; i++) t.anWeapons[i] = -1;
    t.vFovTangent = 1.0f, t.isDead = 1, t.nBandwidth = NetConfig_tSettings.nBandwidth;
    snprintf(t.zName, sizeof(t.zName), "%s", NetConfig_tSettings.zPlayerName);
    snprintf(t.zModel, sizeof(t.zModel), "urban%d_1", 0);
    NetworkClient* ptOwn = NetManager_CreateClient(&t);
    if (!ptOwn) {
        NetManager_Log("Could not create local client\n");
        return;
    }
    NetManager_Logf("Local client [%d] has been created\n", netmanager.nLocalId);
    NetManager_SendCreate(ptOwn, 0, 1);
}

static int32 NetManager_ClientCallback(void*, int32 eCode, NetworkEvent* ptEvent) {
    switch (eCode) {
        case NETWORKMESSAGE_CLIENT_CONNECTED: NetManager_ClientConnected(ptEvent); break;
        case NETWORKMESSAGE_CLIENT_CONNECTIONFAILED:
            NetManager_Log("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_CONNECTIONFAILED\n");
            break;
        case NETWORKMESSAGE_CLIENT_SERVERINFO: {
            NetManager_Log("NetManager_ClientHandler():NETWORKMESSAGE_CLIENT_SERVERINFO\n");
            if (ptEvent->nLength < 2 || netmanager.tFound.size() >= 64) break;
            int32 nRecord = ptEvent->pPayload[0] | (ptEvent->pPayload[1] << 8);
            if (nRecord > ptEvent->nLength - 2) break;
            NetFoundSession tFound;
            tFound.tAddress = ptEvent->tSender;
            NetSession_Read(&tFound.tSession, ptEvent->pPayload + 2, nRecord);
            netmanager.tFound.push_back(tFound);
            break;
        }
        case NETWORKMESSAGE_LOSTCONNECTION: NetManager_Log("NetManager_ClientHandler():NETWORKMESSAGE_LOSTCONNECTION\n"); break;
        case NETWORKMESSAGE_DATA:
            if (netmanager.nLocalId >= 0) NetManager_DispatchMessage(ptEvent, 0);
            break;
        case NETWORKMESSAGE_GUARANTEEDDATA:
            if (netmanager.nLocalId >= 0) NetManager_DispatchMessage(ptEvent, 1);
            break;
        default: NetManager_Log("NetManager_ClientHandler(): Unknown type\n"); break;
    }
    return 0;
}

// The server's log lines go to the players who watch them as announcements, at most 30 in 10 s;
// the 31st is replaced by a note and the rest of the window is not sent.
static void NetManager_ForwardLog(const char* zText) {
    if (!netmanager.ptServer || netmanager.nAnnounces > NETMANAGER_ANNOUNCES) return;
    bool isWatched = false;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) isWatched = isWatched || p->isMonitoring;
    if (!isWatched) return;
    GMChat t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nTeam = -1, t.isAnnounce = 1;
    if (++netmanager.nAnnounces > NETMANAGER_ANNOUNCES)
        snprintf(t.zText, sizeof(t.zText), "Server: Suppressing announces - too much traffic\n");
    else
        snprintf(t.zText, sizeof(t.zText), "Server: %s", zText);
    uint8 a[272];
    GameMsg_Encode(t, GAMEMSG_CODE('C', 'H', 'A', 'T'), a, sizeof(a));
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->isMonitoring && p->nNetworkId != 0) NetManager_SendMessage(0, a, sizeof(a), p->nNetworkId, 0);
}

void NetManager_TouchSender(int32 nId) {
    netmanager.nLastReceived = Timer_GetTime();
    NetworkClient* p = NetManager_FindClientById(nId);
    if (p) p->nLastHeard = netmanager.nLastReceived;
}

void NetManager_TouchAllClients(void) {
    int64 nNow = Timer_GetTime();
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) p->nLastHeard = p->nLastInput = nNow;
}

int64 NetManager_GetLastHeard(int32 nId) {
    NetworkClient* p = NetManager_FindClientById(nId);
    return p ? p->nLastHeard : -1;
}

static void NetManager_HookTouch(void*, int32 nId) { NetManager_TouchSender(nId); }
static int64 NetManager_HookLastHeard(void*, int32 nId) {
    return netmanager.ptServer ? NetManager_GetLastHeard(nId) : netmanager.nLastReceived;
}
static int32 NetManager_HookPing(void*, int32 nId) { return NetManager_GetPing(nId < 0 ? netmanager.nLocalId : nId); }
static int32 NetManager_HookPopId(void*) {
    for (int32 i = 1; i < NETWORK_MAX_IDS; i++)
        if (!netmanager.aisIdUsed[i] && !NetManager_FindClientById(i)) {
            netmanager.aisIdUsed[i] = true;
            return i;
        }
    return -1;
}
// The pool from the truth: an id is in use while a player or an id entry holds it.
static void NetManager_HookResyncIds(void*) {
    for (int32 i = 1; i < NETWORK_MAX_IDS; i++)
        netmanager.aisIdUsed[i] = NetManager_FindClientById(i) || Network_GetAddressOfId(netmanager.ptServer, i);
}

static NetworkHooks NetManager_Hooks(int isServer) {
    NetworkHooks t{};
    t.pfCallback = isServer ? NetManager_ServerCallback : NetManager_ClientCallback;
    t.pfTouchSender = NetManager_HookTouch;
    t.pfGetLastHeard = NetManager_HookLastHeard;
    t.pfGetPing = NetManager_HookPing;
    t.pfPopFreeId = NetManager_HookPopId;
    t.pfResyncIds = NetManager_HookResyncIds;
    return t;
}

/*
==============================================================================
MESSAGE HANDLERS OF THE MANAGER
==============================================================================
*/
static const uint8* Body(const NetManagerGameMessage* ptMessage) { return ptMessage->pMessage + GAMEMSG_HEAD; }
static int32 BodyLength(const NetManagerGameMessage* ptMessage) { return ptMessage->nLength - GAMEMSG_HEAD; }

static void NetManager_SendBody(const uint8* pBody, int32 nLength, int32 nDestination, int isNonGuaranteed) {
    NetManager_SendMessage(netmanager.nLocalId, pBody, nLength, nDestination, isNonGuaranteed);
}

static int32 NetManager_ChooseTeam(int32 nWanted) { return TeamManager_ChooseTeam(nWanted); }

static void NetManager_CreatePlayerHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMCreatePlayer t;
    if (!GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    if (NetManager_FindClientById(t.nNetworkId)) {
        if (t.nNetworkId == netmanager.nLocalId)
            NetManager_Logf("Host received create message on self[%d]\n", t.nNetworkId);
        else
            NetManager_Logf("Createplayer: Client already exists[%d]\n", t.nNetworkId);
        return;
    }
    if (netmanager.ptServer) {
        // What the others hear of the new player is what the server decided: its id, its team.
        t.nTime = (int32)NetManager_GetNetTime();
        t.nTeam = NetManager_ChooseTeam(t.nTeam);
        snprintf(t.zModel, sizeof(t.zModel), "urban%d_1", t.nTeam);
        uint8 a[224];
        GameMsg_Encode(t, GAMEMSG_CODE('C', 'R', 'P', 'L'), a, sizeof(a));
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
            if (p->nNetworkId != 0) NetManager_SendBody(a, sizeof(a), p->nNetworkId, 0);
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) NetManager_SendCreate(p, t.nNetworkId, 0);
        NetManager_FillSessionInfo();
        GMInitGameSettings tInit{};
        tInit.nTime = (int32)NetManager_GetNetTime();
        memcpy(tInit.aSession, netmanager.aSessionBytes, GAMEMSG_SESSION_SIZE);
        uint8 aInit[216];
        GameMsg_Encode(tInit, GAMEMSG_CODE('I', 'N', 'I', 'T'), aInit, sizeof(aInit));
        NetManager_SendBody(aInit, sizeof(aInit), t.nNetworkId, 0);
    }
    NetworkClient* ptClient = NetManager_CreateClient(&t);
    if (!ptClient) return;
    NetManager_Logf("Client[%d][%s] created locally\n", t.nNetworkId, t.zName);
    if (netmanager.ptServer) {
        GMSettings tSett{};
        tSett.nTime = (int32)NetManager_GetNetTime();
        tSett.nNetworkId = t.nNetworkId, tSett.nTeam = t.nTeam, tSett.nModel = 0, tSett.nFace = 1;
        snprintf(tSett.zName, sizeof(tSett.zName), "%s", t.zName);
        uint8 a[88];
        GameMsg_Encode(tSett, GAMEMSG_CODE('S', 'E', 'T', 'T'), a, sizeof(a));
        NetManager_SendBody(a, sizeof(a), t.nNetworkId, 0);
    }
}

static void NetManager_SendDestroy(int32 nId, uint8 eReason, int32 nDestination) {
    GMDestroyPlayer t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = nId, t.eReason = eReason;
    uint8 a[16];
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'E', 'P', 'L'), a, sizeof(a));
    NetManager_SendBody(a, sizeof(a), nDestination, 0);
}

// How a player's removal (the reason in DEPL) is told: the language key that the players see it by
// ("[id][name]" put in), and what the shell hears when it is the own player's ("the server at
// <address> " before it).
struct NetManagerRemoval {
    const char* zKey;
    const char* zShell;
};
static const NetManagerRemoval netmanager_atRemovals[] = {
    {"mp/kicked", "kicked the player"},
    {"mp/left", "removed the player"},
    {"mp/lost", "lost the connection to the player"},
    {"mp/shutdown", "shut down"},
    {"mp/idling", "removed the player for idling"},
};
static const NetManagerRemoval netmanager_tUnknownRemoval = {"mp/goneunknown", "removed the player"};

static const NetManagerRemoval* NetManager_Removal(int32 eReason) {
    if ((uint32)eReason >= Q_ARRAYSIZE(netmanager_atRemovals)) return &netmanager_tUnknownRemoval;
    return &netmanager_atRemovals[eReason];
}

static void NetManager_DestroyPlayerHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMDestroyPlayer t;
    if (!GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    if (netmanager.ptServer) {
        NetManager_ClearVotesFor(t.nNetworkId);
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
            if (p->nNetworkId != 0) NetManager_SendDestroy(t.nNetworkId, t.eReason, p->nNetworkId);
        NetManager_RunNetwork();
        NetManager_RunNetwork();
    }
    NetworkClient* ptClient = NetManager_FindClientById(t.nNetworkId);
    if (!ptClient) {
        NetManager_Logf("NetManager:DestroyPlayerHandler: No client found for [%d]\n", t.nNetworkId);
        return;
    }
    char zGone[sizeof(netmanager.zOwnRemoved)];
    snprintf(zGone, sizeof(zGone), "[%d][%s]", t.nNetworkId, ptClient->zName);
    NetManager_Logf("%s %s\n", NetManager_Removal(t.eReason)->zKey, zGone);
    // The server removed this machine's player: the session is over, and the reason is what the
    // player is told when it ends (the lost-server check).
    if (!netmanager.ptServer && t.nNetworkId == netmanager.nLocalId) {
        netmanager.eOwnRemoval = t.eReason;
        snprintf(netmanager.zOwnRemoved, sizeof(netmanager.zOwnRemoved), "%s", zGone);
    }
    QTask_Delete(&ptClient->tQTask);
}

static void NetManager_InitHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMInitGameSettings t;
    if (netmanager.ptServer || !GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    NetSession_Read(&netmanager.tSession, t.aSession, GAMEMSG_SESSION_SIZE);
    MapControl_FromSession(&netmanager.tSession);
    NetManager_Log("Received initial game settings\n");
}

static void NetManager_SettingsHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMSettings t;
    if (!GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    NetworkClient* p = NetManager_FindClientById(t.nNetworkId);
    if (!p) return;
    // A team from the network that is no team changes nothing.
    if (!TeamManager_IsValidTeam(t.nTeam)) {
        NetManager_Logf("Unknown team, teamID=%d, player name=%s\n", t.nTeam, p->zName);
        return;
    }
    p->nTeam = t.nTeam, p->nModel = t.nModel, p->nFace = t.nFace;
    snprintf(p->zName, sizeof(p->zName), "%s", t.zName);
}

static void NetManager_TeamScoreHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMTeamScore t;
    if (netmanager.ptServer || !GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    netmanager.tSession.anScore[0] = (uint8)t.anScore[0];
    netmanager.tSession.anScore[1] = (uint8)t.anScore[1];
    netmanager.tSession.nRounds = (uint8)t.nRounds;
    netmanager.tSession.nRoundEnd = t.nRoundEnd;
    MapControl_FromTeamScores(&t);
    TeamManager_SetScore(0, t.anScore[0]);
    TeamManager_SetScore(1, t.anScore[1]);
    netmanager.tSession.nWarmup = t.nWarmup;
    netmanager.tSession.nObjTime = t.nObjectiveTime;
}

// A player's position update shows that it is playing (the idle check's input time).
static void NetManager_UpdateHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    NetworkClient* p = NetManager_FindClientById(ptMessage->nSenderId);
    if (p && ptMessage->nSenderId != 0) p->nLastInput = Timer_GetTime();
}

// PING and PONG: the server answers, the client sets its clock (the network server's and the
// client's handlers, kept here until those tasks exist).
static void NetManager_PingHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    if (!netmanager.ptServer || ptMessage->nSenderId == 0) return;
    GMPong t{};
    t.nEcho = GameMsg_GetTime(Body(ptMessage));
    t.nTime = (int32)NetManager_GetNetTime();
    uint8 a[12];
    GameMsg_Encode(t, GAMEMSG_CODE('P', 'O', 'N', 'G'), a, sizeof(a));
    NetManager_SendBody(a, sizeof(a), ptMessage->nSenderId, 1);
}

static void NetManager_PongHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMPong t;
    if (netmanager.ptServer || !GameMsg_Decode(&t, Body(ptMessage), BodyLength(ptMessage))) return;
    int64 nRtt = (int64)(int32)Timer_GetTime() - t.nEcho;
    if (nRtt < 0 || nRtt > 2999) return;
    NetManager_SyncClock(&t, NetManager_GetOwnStats());
}

static void NetManager_StatsHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMStats* pt = new GMStats;
    if (GameMsg_Decode(pt, Body(ptMessage), BodyLength(ptMessage))) NetManager_HandleStats(pt, ptMessage->nSenderId);
    delete pt;
}

// LIST: remote evaluation, text lists and account updates, from the sender the transport knows.
static void NetManager_ListHandler(QTask*, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    GMList* pt = new GMList;
    if (GameMsg_Decode(pt, Body(ptMessage), BodyLength(ptMessage))) NetworkCommand_Dispatch(pt, ptMessage->nSenderId, 0);
    delete pt;
}

/*
==============================================================================
HOSTING, JOINING, LEAVING
==============================================================================
*/
int32 NetManager_GetLocalId(void) { return netmanager.nLocalId; }
int NetManager_IsServer(void) { return netmanager.ptServer != nullptr; }
int NetManager_IsConnected(void) { return netmanager.ptClient && netmanager.ptClient->eState == NETWORKSTATE_CONNECTED; }
int NetManager_IsSessionRunning(void) { return netmanager.isSessionRunning; }

void NetManager_FormatServerAddress(char* zOut, int32 nSize) {
    if (netmanager.ptClient)
        Network_FormatAddress(&netmanager.ptClient->tServer, nSize, zOut);
    else
        snprintf(zOut, (size_t)nSize, "?");
}

// A client, a server and a dedicated server play in network mode 1: the game mode, which the
// command line sets at start (a port, "Server" or "ServerDedicated") and the menus later (a
// server joined from the browser, a new single-player game). Not the port alone: the browser
// leaves the joined server's port behind, and the single-player game chosen after that session
// must not become a multiplayer host.
int32 NetManager_GetNetworkMode(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER ? 1 : 0; }
void NetManager_SetLoading(int isLoading) { netmanager.isLoading = isLoading; }
int NetManager_IsLoading(void) { return netmanager.isLoading; }
void NetManager_RequestLeave(void) { netmanager.isLeaveRequested = 1; }
int NetManager_IsGameStarted(void) { return netmanager.isGameStarted; }
QTask* NetManager_Get(void) { return netmanager.ptTask; }
uint16 NetManager_GetTaskType(void) { return netmanager.eType; }

// The start time serves the client too: its lost-server check changes after 20 s of game.
void NetManager_SetGameStarted(int isStarted) {
    netmanager.isGameStarted = isStarted;
    if (isStarted) netmanager.nGameStart = Timer_GetTime();
    if (isStarted && netmanager.ptServer) {
        NetManager_SetLocalBandwidth(NetConfig_tSettings.nBandwidth);
        NetManager_Log("GameStarted true\n");
    } else if (!isStarted) {
        netmanager.nGameStart = -1;
        NetManager_Log("GameStarted false\n");
    }
}

void NetManager_InitServerSession(void) {
    memset(&netmanager.tSession, 0, sizeof(netmanager.tSession));
    if (NetManager_GetRotationCount() > 0) netmanager.nMapId = NetManager_GetRotationEntry(0);
    NetManager_FillSessionInfo();
}

void NetManager_StartServerInterface(int32 nPort) {
    int32 nInterfaces = Network_GetInterfaceCount();
    int32 nChosen = 0;
    if (nInterfaces >= 2) {
        nChosen = NetConfig_tSettings.nServerInterface;
        NetManager_Logf("Server: Reading interface from config: [%d]\n", nChosen);
        if (nChosen < 0 || nChosen >= nInterfaces) {
            NetManager_Log("Server: Config'd interface not found. Using last interface in list\n");
            nChosen = nInterfaces - 1;
        }
    }
    for (int32 i = 0; i < nInterfaces; i++)
        NetManager_Logf(i == nChosen ? "Server: Using adapter [%d] : %s\n" : "Server: Not using adapter [%d] : %s\n", i,
                        Network_GetInterface(i)->zText);
    NetManager_FillSessionInfo();
    NetworkHooks tHooks = NetManager_Hooks(1);
    netmanager.ptServer = Network_StartServer(Network_GetInterface(nChosen), nPort, netmanager.aSessionBytes,
                                              GAMEMSG_SESSION_SIZE, &tHooks);
    if (!netmanager.ptServer) {
        netmanager.isSessionRunning = 0;
        return;
    }
    netmanager.nLocalId = 0;
    MapControl_SetLimitsFromConfig();
    memset(netmanager.aisIdUsed, 0, sizeof(netmanager.aisIdUsed));
    netmanager.isSessionRunning = 1;
    netmanager.nSessionStart = Timer_GetTime();
}

void NetManager_SetWaitObserver(NetManagerWaitObserver pfObserver) {
    netmanager.pfWaitObserver = pfObserver;
    netmanager.nWaitStart = Timer_GetTime();
    netmanager.nWaitSaid = 0;
}

// Tells the wait observer the whole seconds waited, once each second has passed.
static void NetManager_NoteWait(void) {
    if (!netmanager.pfWaitObserver) return;
    int32 nSeconds = (int32)((Timer_GetTime() - netmanager.nWaitStart) / 1000);
    if (nSeconds <= netmanager.nWaitSaid) return;
    netmanager.nWaitSaid = nSeconds;
    netmanager.pfWaitObserver(nSeconds);
}

// A sleep of a wait of joining: in quarter seconds while an observer is set, so that it hears
// each second as it passes (a stop request ends it, as it ends App_Sleep).
static void NetManager_WaitSleep(uint32 nMilliseconds) {
    if (!netmanager.pfWaitObserver) {
        App_Sleep(nMilliseconds);
        return;
    }
    for (uint32 nLeft = nMilliseconds; nLeft > 0 && !App_IsStopRequested();) {
        uint32 nSlice = nLeft < 250 ? nLeft : 250;
        App_Sleep(nSlice);
        nLeft -= nSlice;
        NetManager_NoteWait();
    }
}

void NetManager_ResetForSearch(void) {
    netmanager.tFound.clear();
    netmanager.nSelected = -1;
    NetManager_ResetRoundTrips();
}

int NetManager_IsSessionSelected(void) { return netmanager.nSelected >= 0; }

static const NetSession* NetManager_Selected(void) {
    return netmanager.nSelected >= 0 && (size_t)netmanager.nSelected < netmanager.tFound.size()
               ? &netmanager.tFound[(size_t)netmanager.nSelected].tSession
               : nullptr;
}

int32 NetManager_GetSessionMapId(void) {
    const NetSession* pt = NetManager_Selected();
    return pt ? pt->nMapId : netmanager.tSession.nMapId;
}

int NetManager_FindSession(const char* zAddress, int32 nPort, int32 nTimeoutMs) {
    uint32 nAddress = inet_addr_ws(zAddress);
    NetManager_Logf("Requesting %s:%d for server info...\n", zAddress, nPort);
    netmanager.tFound.clear();
    netmanager.nSelected = -1;
    if (nAddress == 0xFFFFFFFFu) return 0;
    Flow_PauseTime();
    for (int32 i = 0; i < Network_GetInterfaceCount() && netmanager.nSelected < 0; i++) {
        NetworkHooks tHooks = NetManager_Hooks(0);
        NetworkContext* ptSearch =
            Network_FindServer(Network_GetInterface(i), &tHooks, nAddress, nPort, NetConfig_tSettings.nClientPort);
        if (!ptSearch) continue;
        NetManager_Logf("Trying local network interface [%d]: %s...\n", i, Network_GetInterface(i)->zText);
        int64 nStart = Timer_GetTime();
        while (Timer_GetTime() - nStart < nTimeoutMs && netmanager.tFound.empty() && !App_IsStopRequested()) {
            Network_SendServerInfoRequest(ptSearch);
            NetManager_WaitSleep(100);
            for (int32 k = 0; k < 30 && netmanager.tFound.empty(); k++) {
                Network_RunEnumeration(ptSearch);
                if (netmanager.tFound.empty()) NetManager_WaitSleep(20);
            }
            if (netmanager.tFound.empty()) NetManager_WaitSleep(3000);
        }
        if (!netmanager.tFound.empty()) {
            NetManager_Log("Client got response from server\n");
            netmanager.nSelected = 0;
            netmanager.tSession = netmanager.tFound[0].tSession;  // adopted: the clock starts from it
            // The search's socket becomes the client's.
            NetworkHooks tClientHooks = NetManager_Hooks(0);
            netmanager.ptClient = Network_StartClient(ptSearch, &tClientHooks);
            netmanager.ptClient->eState = NETWORKSTATE_IDLE;
            break;
        }
        NetManager_Log("Giving up on interface, closing socket\n");
        Network_Stop(ptSearch);
    }
    Flow_ResumeTime();
    if (netmanager.nSelected < 0) NetManager_Log("Client got no response from server\n");
    return netmanager.nSelected >= 0;
}

int NetManager_IsVersionCompatible(void) {
    const NetSession* pt = NetManager_Selected();
    if (!pt) return 0;
    if (strncmp(pt->zVersion, NetManager_Version(), 10) != 0) {
        NetManager_Logf("Incompatible versions. Local '%s'. Server '%s'\n", NetManager_Version(), pt->zVersion);
        return 0;
    }
    NetManager_Logf("Compatible versions: '%s'\n", pt->zVersion);
    return 1;
}

int NetManager_HasServerRoom(void) {
    const NetSession* pt = NetManager_Selected();
    if (!pt) return 0;
    if (pt->nPlayers + pt->nLoading < pt->nMaxPlayers) return 1;
    NetManager_Logf("Server full:(%d+%d/%d)\n", pt->nLoading, pt->nPlayers, pt->nMaxPlayers);
    return 0;
}

int NetManager_IsSessionOpen(void) {
    const NetSession* pt = NetManager_Selected();
    return pt && !pt->isPassword;
}

void NetManager_StartClientInterface(void) {
    if (!netmanager.ptClient) return;
    netmanager.ptClient->eState = NETWORKSTATE_CONNECTING;
    netmanager.isSessionRunning = 1;
    netmanager.nSessionStart = Timer_GetTime();
}

int NetManager_ClientConnect(int32 nTimeoutSeconds, int32 nPauseMs) {
    NetworkContext* ptClient = netmanager.ptClient;
    if (!ptClient) return 0;
    int64 nStart = Timer_GetTime();
    for (int32 n = 1; ptClient->eState == NETWORKSTATE_CONNECTING && Timer_GetTime() - nStart < nTimeoutSeconds * 1000 &&
                      !App_IsStopRequested();
         n++) {
        NetManager_Logf("ClientConnect: Sending connect request # %d...\n", n);
        Network_PostLoadServerContact(ptClient, NetManager_GetSessionMapId(), NetConfig_tSettings.zPlayerPassword);
        if (ptClient->eState != NETWORKSTATE_CONNECTING) {
            NetManager_Log("ClientConnect: Got connect response\n");
            break;
        }
        NetManager_Log("ClientConnect: Got no response, pausing and trying again...\n");
        NetManager_WaitSleep((uint32)nPauseMs);
    }
    netmanager.nLastReceived = Timer_GetTime();
    return ptClient->eState != NETWORKSTATE_CONNECTING;
}

void NetManager_BlockRunNetwork(float vSeconds, float vSleepSeconds) {
    int64 nEnd = Timer_GetTime() + (int64)(vSeconds * 1000.0f);
    while (Timer_GetTime() < nEnd && !App_IsStopRequested()) {
        NetManager_RunNetwork();
        App_Sleep((uint32)(vSleepSeconds * 1000.0f));
        NetManager_NoteWait();
    }
}

int NetManager_WaitUntilState(int32 nWanted, float vBlockSeconds, float vSleepSeconds, int32 nTimeoutSeconds) {
    while (netmanager.isLoading != nWanted && Timer_GetTime() - netmanager.nLastReceived < nTimeoutSeconds * 1000 &&
           !App_IsStopRequested()) {
        int64 nBefore = netmanager.nLastReceived;
        NetManager_BlockRunNetwork(vBlockSeconds, vSleepSeconds);
        if (netmanager.nLastReceived == nBefore)
            NetManager_Logf("WaitUntilState: Since received is %.1f seconds...\n",
                            (double)(Timer_GetTime() - netmanager.nLastReceived) / 1000.0);
    }
    return netmanager.isLoading == nWanted;
}

void NetManager_CreateLocalPlayer(void) {
    if (AppContext_IsDedicatedServer() || !netmanager.ptServer) return;
    GMCreatePlayer t{};
    t.nNetworkId = 0, t.nTeam = NetManager_ChooseTeam(-1), t.nWeaponInHand = -1;
    for (int i = 0; i < 13; i++) t.anWeapons[i] = -1;
    t.vFovTangent = 1.0f;
    snprintf(t.zName, sizeof(t.zName), "%s", NetConfig_tSettings.zPlayerName);
    snprintf(t.zModel, sizeof(t.zModel), "urban%d_1", t.nTeam);
    NetManager_CreateClient(&t);
    NetManager_SetLocalBandwidth(0);
}

void NetManager_KickPlayer(int32 nId, int32 eReason) {
    if (!netmanager.ptServer || nId <= 0) return;
    GMDestroyPlayer t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = nId, t.eReason = (uint8)eReason;
    uint8 a[16];
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'E', 'P', 'L'), a, sizeof(a));
    // Sent from the server to itself: its handler passes it on and removes the player everywhere.
    NetManager_SendBody(a, sizeof(a), 0, 0);
    NetManager_RunNetwork();
}

void NetManager_LeaveGame(void) {
    if (!NetManager_Context()) {
        NetManager_Log("LeaveGame: No net running, no player to destroy\n");
        return;
    }
    NetManager_LogPlayers();
    NetManager_PrintCounters(NetManager_GetCounters(0), "RECEIVE", NetManager_Log);
    NetManager_PrintCounters(NetManager_GetCounters(1), "SEND", NetManager_Log);
    Network_PrintStatistics(NetManager_Log);
    if (netmanager.ptServer) {
        NetManager_Log("Server removing all players...\n");
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
            if (p->nNetworkId != 0) NetManager_SendDestroy(p->nNetworkId, NETMANAGER_SHUTDOWN, p->nNetworkId);
        NetManager_BlockRunNetwork(2.0f, 0.2f);
    } else if (netmanager.nLocalId > 0) {
        NetManager_Logf("LeaveGame: Signaling that self[%d] is leaving game\n", netmanager.nLocalId);
        NetManager_SendDestroy(netmanager.nLocalId, NETMANAGER_LEFT, 0);
        bool isGone = !NetManager_FindClientById(netmanager.nLocalId);
        for (int32 i = 0; i < 5 && !isGone && netmanager.ptClient; i++) {
            NetManager_BlockRunNetwork(1.0f, 0.2f);
            isGone = !NetManager_FindClientById(netmanager.nLocalId);
        }
        NetManager_Log(isGone ? "LeaveGame: Server responded to client destroy message\n"
                              : "LeaveGame: Server did not respond to client destroy message, quitting anyway\n");
    }
    NetManager_ClearBuffer();
}

static void NetManager_DeleteClients(void) {
    while (NetworkClient* p = NetManager_GetClient()) QTask_Delete(&p->tQTask);
}

// A join given up before its session started: the search's socket, which became the client's, is
// closed; nothing else of the session exists yet.
void NetManager_CloseClientSocket(void) {
    if (netmanager.ptClient) Network_Stop(netmanager.ptClient);
    netmanager.ptClient = nullptr;
    netmanager.isSessionRunning = netmanager.ptServer != nullptr;
}

void NetManager_ResetSession(void) {
    if (QTask* ptConsoled = Consoled_Find()) QTask_Delete(ptConsoled);
    // The listing tasks say goodbye on the game socket: before it closes.
    if (QTask* ptGameSpy = GameSpy_Find()) QTask_Delete(ptGameSpy);
    if (QTask* ptASE = ASE_Find()) QTask_Delete(ptASE);
    NetManager_DeleteClients();
    if (netmanager.ptClient) Network_Stop(netmanager.ptClient);
    if (netmanager.ptServer) Network_Stop(netmanager.ptServer);
    netmanager.ptClient = netmanager.ptServer = nullptr;
    netmanager.nLocalId = -1;
    netmanager.isSessionRunning = 0;
    netmanager.isLeaveRequested = 0;
    netmanager.nServerSequence = -1;
    netmanager.nWarnings = 0;
    netmanager.eOwnRemoval = -1;
    netmanager.zOwnRemoved[0] = 0;
    netmanager.tPairSequences.clear();
    netmanager.isLoading = 0;
    NetManager_ClearBuffer();
    NetManager_ResetCounters(NetManager_GetCounters(0));
    NetManager_ResetCounters(NetManager_GetCounters(1));
    NetManager_ResetClock();
}

int32 NetManager_Quit(void) {
    bool isServer = netmanager.ptServer != nullptr;
    netmanager.nLastReceived = Timer_GetTime();
    if (!isServer) {
        netmanager.tFound.clear();
        netmanager.nSelected = -1;
    }
    if (!NetManager_IsBufferingEmpty()) NetManager_Log("NetManager_Quit: Buffer state not empty\n");
    NetManager_ResetSession();
    int32 eRequest = (NetManager_GetNetworkMode() == 1 && !AppContext_IsIntro()) ? FLOW_EVENT_QUIT
                     : isServer                                           ? FLOW_EVENT_GAME_MENU
                                                                          : FLOW_EVENT_MULTIPLAYER_MENU;
    Flow_SetRequest(eRequest);
    return eRequest;
}

/*
==============================================================================
PASSES
==============================================================================
*/
void NetManager_RunNetwork(void) {
    int64 nNow = Timer_GetTime();
    if (netmanager.nLastPass >= 0 && nNow - netmanager.nLastPass < 1) return;
    int64 nLimit = NetManager_IsBuffering() ? 1000 : 200;
    if (netmanager.nLastPass >= 0 && nNow - netmanager.nLastPass > nLimit)
        NetManager_Logf(NetManager_IsBuffering() ? "Late network (> %dms): %dms\n" : "Late network(> %dms): %dms\n",
                        (int32)nLimit, (int32)(nNow - netmanager.nLastPass));
    netmanager.nLastPass = nNow;
    if (netmanager.ptServer) {
        int32 nRead = Network_ServerReceive(netmanager.ptServer);
        if (nRead > 60) NetManager_Logf("High input: %d packets\n", nRead);
    } else if (netmanager.ptClient) {
        Network_RunClient(netmanager.ptClient);
    }
    if (NetManager_Context()) {
        NetManager_DrainReceiveBuffer();
        Network_HandleSendQueues(NetManager_Context());
    }
}

void NetManager_RunNetworkInterrupt(void) {
    if (NetManager_GetNetworkMode() != 1 || !NetManager_Context() || NetManager_IsBuffering()) return;
    NetManager_PushBuffering(1);
    netmanager.isInterrupt = 1;
    NetManager_RunNetwork();
    netmanager.isInterrupt = 0;
    NetManager_PopBuffering();
}

static void NetManager_Show(const char* zKey, int32 nValue) { NetManager_Logf("%s [%d]\n", zKey, nValue); }

// Lost-server detection (client).
static void NetManager_CheckServer(void) {
    int64 nNow = Timer_GetTime();
    const NetConfig& c = NetConfig_tSettings;
    NetworkContext* ptClient = netmanager.ptClient;
    if (ptClient->nQuitsReceived == 1) NetManager_Show("mp/QUIT_SIGNAL", 1);
    bool isLost = false;
    int64 nSilence = nNow - netmanager.nLastReceived;
    if (netmanager.isGameStarted && netmanager.nGameStart >= 0 && nNow - netmanager.nGameStart > 20000) {
        bool isSilent = nSilence > c.nIdleMax && nNow - netmanager.nLastPass < 2 * (int64)c.nIdleMax;
        if (isSilent) {
            NetManager_Logf("NetManager: No server response.idlemax=%d, idlenow=%d, warn=%d\n", c.nIdleMax,
                            (int32)nSilence, netmanager.nWarnings);
            netmanager.nWarnings++;
            NetManager_Show("mp/NO_SERVER_DATA", c.nIdleMax / 1000);
            isLost = netmanager.nWarnings >= 2;
        } else {
            netmanager.nWarnings = 0;
        }
    } else {
        isLost = nSilence > (int64)c.nTimeOut * 1000 && nNow - netmanager.nLastPass < (int64)c.nTimeOut * 500;
    }
    // The session ends without the player: what he is shown (a key, a text put in) and what the
    // shell is told.
    char zServer[32], zText[sizeof(netmanager.zOwnRemoved)] = "", zReason[160];
    NetManager_FormatServerAddress(zServer, sizeof(zServer));
    const char* zKey = nullptr;
    int32 nSilent = (int32)(nSilence / 1000);
    if (isLost) {
        NetManager_Show("mp/NO_INCOMING_DATA", nSilent);
        zKey = "mp/NO_INCOMING_DATA";
        snprintf(zReason, sizeof(zReason), "no data came from the server at %s for %d s", zServer, nSilent);
    } else if (netmanager.nLocalId > 0 && !NetManager_FindClientById(netmanager.nLocalId)) {
        NetManager_Show("mp/lost", netmanager.nLocalId);
        if (netmanager.eOwnRemoval >= 0) {
            // The server said why it removed the player: that is what the player reads.
            zKey = NetManager_Removal(netmanager.eOwnRemoval)->zKey;
            snprintf(zText, sizeof(zText), "%s", netmanager.zOwnRemoved);
            snprintf(zReason, sizeof(zReason), "the server at %s %s", zServer,
                     NetManager_Removal(netmanager.eOwnRemoval)->zShell);
        } else {
            zKey = "mp/lost";
            snprintf(zText, sizeof(zText), "[%d]", netmanager.nLocalId);
            snprintf(zReason, sizeof(zReason), "the connection to the server at %s was lost", zServer);
        }
    } else if (ptClient->nQuitsReceived >= 2) {
        NetManager_Log("Received >= 2 QUIT signals from server\n");
        NetManager_Show("mp/NO_INCOMING_DATA", nSilent);
        zKey = "mp/NO_INCOMING_DATA";
        snprintf(zReason, sizeof(zReason), "the server at %s no longer knows the player", zServer);
    }
    if (!zKey) return;
    NetFlow_EndSession(zKey, zText[0] ? zText : nullptr, zReason);
}

// Idle kick (server, every 10 s): the first player without input for longer than the limit.
static void NetManager_KickIdle(void) {
    int32 nLimit = NetConfig_tSettings.nAutoKick;
    if (nLimit < 1) return;
    if (nLimit < 30) nLimit = 30;
    int64 nNow = Timer_GetTime();
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        if (p->nNetworkId == 0 || nNow - p->nLastInput <= (int64)nLimit * 1000) continue;
        NetManager_Logf("NetManager: Idle Client[%d]\n", p->nNetworkId);
        NetManager_KickPlayer(p->nNetworkId, NETMANAGER_IDLING);
        return;
    }
}

// Ids held by the transport for three minutes without a player are given back.
static void NetManager_RecoverStaleIds(void) {
    int64 nBefore = Timer_GetTime() - 180000;
    for (int32 i = 1; i < NETWORK_MAX_IDS; i++) {
        if (NetManager_FindClientById(i) || !Network_GetAddressOfId(netmanager.ptServer, i)) continue;
        for (const NetworkIdEntry& t : netmanager.ptServer->tIds) {
            if (t.nId != i || t.nTimeAdded >= nBefore) continue;
            Network_RemoveId(netmanager.ptServer, i);
            netmanager.aisIdUsed[i] = false;
            break;
        }
    }
}

static void NetManager_PeriodicStep(void) {
    // A leave is a session's: one asked for with no session running leaves nothing.
    if (netmanager.isLeaveRequested && !NetManager_Context()) netmanager.isLeaveRequested = 0;
    if (netmanager.isLeaveRequested) {
        netmanager.isLeaveRequested = 0;
        NetManager_LeaveGame();
        NetManager_Quit();
        return;
    }
    int64 nNow = Timer_GetTime();
    Network_GetSendRate(500);
    Network_GetReceiveRate(500);
    if (nNow - netmanager.n10s > 10000) {
        netmanager.n10s = nNow;
        netmanager.nAnnounces = 0;
        if (netmanager.ptServer) {
            NetManager_KickIdle();
            NetManager_CapBandwidths(NetConfig_tSettings.nBandwidth);
            NetManager_RecoverStaleIds();
        }
    }
    if (nNow - netmanager.n30s > 30000) {
        netmanager.n30s = nNow;
        NetManager_LogPlayers();
    }
    if (nNow - netmanager.n25s > 25000) {
        netmanager.n25s = nNow;
        Network_PrintStatistics(NetManager_Log);
        if (netmanager.nGameStart >= 0 && nNow - netmanager.nGameStart > 20000) NetManager_TrafficControl();
        Network_ClearStatistics();
    }
    if (netmanager.ptServer) {
        NetManager_RunVoteCount();
        MapControl_SendScoresIfDue();
    }
    QTask* ptTask = netmanager.ptTask;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptTask, QTASK_EVENT_RUN);
    if (netmanager.ptTask != ptTask) return;
    NetManager_ClosePeriod(NetManager_GetCounters(0), NetManager_Log);
    NetManager_ClosePeriod(NetManager_GetCounters(1), NetManager_Log);
    if (netmanager.ptClient && netmanager.nLocalId > 0 && nNow - netmanager.nLastLostCheck > 2000) {
        netmanager.nLastLostCheck = nNow;
        NetManager_CheckServer();
        if (!netmanager.ptClient) return;
    }
    if (netmanager.ptServer) {
        NetManager_SendStats();
    } else if (netmanager.ptClient && netmanager.nLocalId > 0) {
        if (nNow - netmanager.nLastPing > 3000) {
            netmanager.nLastPing = nNow;
            GMPing t{};
            t.nTime = (int32)nNow;
            uint8 a[8];
            GameMsg_Encode(t, GAMEMSG_CODE('P', 'I', 'N', 'G'), a, sizeof(a));
            NetManager_SendBody(a, sizeof(a), 0, 1);
        }
        // Once per 60th tick, however many periodic steps fall in that tick.
        int32 nTicks = Flow_GetTicks();
        if (nTicks % 60 == 0 && nTicks != netmanager.nLastStatsTick) {
            netmanager.nLastStatsTick = nTicks;
            NetManager_SendOwnStats();
        }
    }
}

static void NetManager_RunHandler(QTask*) {
    SpyBrowser_Poll();  // the join menu searches outside a multiplayer game
    if (NetManager_GetNetworkMode() != 1) return;
    NetManager_RunPass();
}

void NetManager_RunPass(void) {
    netmanager.isInterrupt = 0;
    NetManager_RunNetwork();
    if (NetManager_IsBuffering()) return;
    int64 nNow = Timer_GetTime();
    if (netmanager.nLastPeriodic < 0 || nNow - netmanager.nLastPeriodic >= 16) {
        netmanager.nLastPeriodic = nNow;
        NetManager_PeriodicStep();
        netmanager.isInterrupt = 0;
        NetManager_RunNetwork();
    }
}

static void NetManager_CreateHandler(QTask* ptQTask, void*) {
    netmanager.ptTask = ptQTask;
    netmanager.isInterrupt = 0;
    NetManager_Logf("ZUL2 v.%s GMT %d\n", NetManager_Version(), (int32)Timer_GetTime());
    Network_StartSockLib();
    netmanager.nBufferTop = -1;
    netmanager.isLeaveRequested = 0;
    netmanager.nLocalId = -1;
    netmanager.nServerSequence = -1;
    netmanager.nLastReceived = Timer_GetTime();
    netmanager.nLastPeriodic = netmanager.nLastPass = -1;
    netmanager.n10s = netmanager.n25s = netmanager.n30s = netmanager.nLastLostCheck = Timer_GetTime();
    netmanager.nLastPing = 0;
    netmanager.nGameStart = -1;
    netmanager.nSelected = -1;
    netmanager.eOwnRemoval = -1;
    netmanager.zOwnRemoved[0] = 0;
    netmanager.tSession.nMapId = netmanager.nMapId;
    Network_ClearStatistics();
    NetManager_ResetCounters(NetManager_GetCounters(0));
    NetManager_ResetCounters(NetManager_GetCounters(1));
    NetManager_ResetClock();
    NetManager_ResetSpeedHackRing();
    MapControl_New(ptQTask);
    // A server started for a map plays it first.
    if ((AppContext_IsServer() || AppContext_IsDedicatedServer()) && netmanager.nMapId > 0 &&
        NetManager_GetRotationEntry(0) != netmanager.nMapId) {
        NetManager_RemoveFromRotation(netmanager.nMapId);
        NetManager_PutFirstInRotation(netmanager.nMapId);
    }
    TeamManager_New(ptQTask);
    SpyBrowser_Open();
}

static void NetManager_DeleteHandler(QTask*) {
    SpyBrowser_Close();
    NetManager_ResetSession();
    Network_CloseSockLib();
    NetManager_ClearBuffer();
    netmanager.ptTask = nullptr;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
struct NetManagerHandler {
    uint32 nCode;
    QTaskEventHandler pfHandler;
};

static const NetManagerHandler netmanager_atHandlers[] = {
    {GAMEMSG_CODE('C', 'R', 'P', 'L'), NetManager_CreatePlayerHandler},
    {GAMEMSG_CODE('D', 'E', 'P', 'L'), NetManager_DestroyPlayerHandler},
    {GAMEMSG_CODE('I', 'N', 'I', 'T'), NetManager_InitHandler},
    {GAMEMSG_CODE('S', 'E', 'T', 'T'), NetManager_SettingsHandler},
    {GAMEMSG_CODE('T', 'S', 'C', 'R'), NetManager_TeamScoreHandler},
    {GAMEMSG_CODE('H', 'N', 'U', 'P'), NetManager_UpdateHandler},
    {GAMEMSG_CODE('Z', 'N', 'U', 'P'), NetManager_UpdateHandler},
    {GAMEMSG_CODE('P', 'I', 'N', 'G'), NetManager_PingHandler},
    {GAMEMSG_CODE('P', 'O', 'N', 'G'), NetManager_PongHandler},
    {GAMEMSG_CODE('S', 'T', 'A', 'T'), NetManager_StatsHandler},
    {GAMEMSG_CODE('L', 'I', 'S', 'T'), NetManager_ListHandler},
};

static int NetManager_IsClientMachine(void) { return netmanager.ptClient != nullptr; }
static int NetManager_IsRconPlayer(int32 nId) {
    NetworkClient* p = NetManager_FindClientById(nId);
    return p && p->isRcon;
}
// What the settings need of the session: who asks, whether it may, and where results go.
// A line of "networkconfig.cfg": the map rotation as the file's writer puts it ("lo activatemap 5")
// runs as the console runs it (the word names no script function, so the settings module alone
// would drop it and a server would lose its rotation at its next start); every other line is read
// by the settings module.
static void NetManager_ParseConfigLine(const char* zLine) {
    if (NetworkCommand_IsCommandLine(zLine)) NetworkCommand_ParseConfigLine(zLine);
    else NetConfig_ParseSettingLine(zLine);
}

static const NetConfigSlots netmanager_tNetConfigSlots = [] {
    NetConfigSlots t{};
    t.pfParseConfigLine = NetManager_ParseConfigLine;
    t.pfGetCaller = NetworkCommand_GetCaller;
    t.pfIsClient = NetManager_IsClientMachine;
    t.pfIsAuthenticated = NetManager_IsRconPlayer;
    t.pfSetResultText = NetworkCommand_SetResultText;
    t.pfSetLocalBandwidth = NetManager_SetLocalBandwidth;
    t.pfWriteMapList = NetConfig_WriteMapList;
    return t;
}();

void NetManager_RegisterTaskType(void) {
    netmanager.nMapId = 0;
    netmanager.eType = QTaskType_New("NetManager", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    static const QTaskHandlerRow atManager[] = {
        {QTASK_EVENT_CREATE, NetManager_CreateHandler},
        {QTASK_EVENT_RUN, NetManager_RunHandler},
        {QTASK_EVENT_DELETE, NetManager_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(netmanager.eType, atManager);
    netmanager.eClientType = QTaskType_New("NetworkClient", (int32)sizeof(NetworkClient), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(netmanager.eClientType, QTASK_EVENT_CREATE, NetworkClient_Create, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(netmanager.eClientType, QTASK_EVENT_DELETE, NetworkClient_Delete, __FILE__,
                                         __LINE__);
    for (int32 i = 0; i < NETMANAGER_OWN_CODES; i++) {
        const GameMessageInfo* ptInfo = GameMsg_Get(i);
        netmanager.anEvents[i] = QTask_NewQTaskEvent(netmanager.eType, ptInfo->zEvent);
        NetManager_RegisterGameMessage(ptInfo->nCode, netmanager.anEvents[i]);
        for (const NetManagerHandler& t : netmanager_atHandlers)
            if (t.nCode == ptInfo->nCode)
                QTask_LinkQTaskEventHandler(netmanager.eType, netmanager.anEvents[i], t.pfHandler, __FILE__, __LINE__);
    }
    MapControl_RegisterTaskType();
    TeamManager_RegisterTaskType();
    Consoled_RegisterTaskType();
    GameSpy_RegisterTaskType();
    ASE_RegisterTaskType();
    NetworkCommand_Register();
    NetAdmin_Register();
    NetMaps_Register();
    TeamManager_RegisterCommands();
    NetManager_RegisterBandwidthCommands();
    NetConfig_InstallSlots(&netmanager_tNetConfigSlots);
    NetServices_ProvideSlots();
    NetLog_Open();
    NetLog_SetForwarder(NetManager_ForwardLog);
}

void NetManager_UnregisterTaskType(void) {
    NetLog_SetForwarder(nullptr);
    NetLog_Close();
    NetServices_WithdrawSlots();
    NetConfig_RemoveSlots(&netmanager_tNetConfigSlots);
    NetManager_UnregisterBandwidthCommands();
    TeamManager_UnregisterCommands();
    NetMaps_Unregister();
    NetAdmin_Unregister();
    NetworkCommand_Unregister();
    ASE_UnregisterTaskType();
    GameSpy_UnregisterTaskType();
    Consoled_UnregisterTaskType();
    TeamManager_UnregisterTaskType();
    MapControl_UnregisterTaskType();
    for (int32 i = 0; i < NETMANAGER_OWN_CODES; i++) {
        NetManager_UnregisterGameMessage(GameMsg_Get(i)->nCode);
        QTask_DeleteEvent(netmanager.anEvents[i]);
    }
    QTaskType_Delete(netmanager.eClientType);
    QTaskType_Delete(netmanager.eType);
}
