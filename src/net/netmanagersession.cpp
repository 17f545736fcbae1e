// The network manager's session: the transport's callbacks that decide a connect request on the
// server and finish a client's join, the hooks the transport asks of the manager, and hosting,
// searching, joining and leaving a session.
#include "net/netmanagerinternal.h"
#include "net/networkserver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flow.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "game/game.h"
#include "net/consoled.h"
#include "net/gamespy.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netcommand.h"
#include "net/netlog.h"
#include "net/netmodes.h"
#include "net/netmaps.h"
#include "net/netservices.h"
#include "net/teammanager.h"

/*
==============================================================================
SESSION CALLBACKS
==============================================================================
*/
static bool NetManager_IsAddressInUse(const SOCKADDR_IN* ptAddress) {
    NetworkContext* ptServer = NetManager_tState.ptServer;
    // Address and port must both match, so several players behind one address may join as long as
    // their ports differ.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) {
        const SOCKADDR_IN* ptUsed = Network_GetAddressOfId(ptServer, p->nNetworkId);
        // Id 0 is the host's own player and is left out of the comparison.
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
    // With no password configured everyone passes and no try is recorded.
    if (!zPassword[0]) return true;
    int64 nNow = Timer_GetTime();
    NetPasswordTries* ptTries = nullptr;
    for (NetPasswordTries& t : NetManager_tState.tTries)
        if (t.nAddress == ptAddress->sin_addr) ptTries = &t;
    // The window is fixed, not sliding: it is renewed by the first attempt that comes after it has
    // run out, and the count then starts again at 0.
    if (ptTries && nNow - ptTries->nWindowStart >= NETMANAGER_PASSWORD_WINDOW) ptTries->nWindowStart = nNow, ptTries->nCount = 0;
    // Tested before the comparison, so once the limit is reached even the right password is
    // refused until the window ends.
    if (ptTries && ptTries->nCount >= NETMANAGER_PASSWORD_TRIES) {
        NetManager_Log("IsPasswordCorrect: Too many attempts: FAILED\n");
        return false;
    }
    // A correct password leaves the count as it is; only the end of the window clears it.
    if (strcmp(zGiven, zPassword) == 0) {
        NetManager_Log("IsPasswordCorrect: Identical: OK\n");
        return true;
    }
    NetManager_Log("IsPasswordCorrect: Incorrect: FAILED\n");
    if (!ptTries) {
        // The record is made at the first wrong try with a count of 0, and the increment below
        // makes it 1. The pointer is taken after the push, since the push may move the vector's
        // elements.
        NetManager_tState.tTries.push_back(NetPasswordTries{ptAddress->sin_addr, nNow, 0});
        ptTries = &NetManager_tState.tTries.back();
    }
    ptTries->nCount++;
    return false;
}

// The connect decision. Bans and the password come first: "already set up" and the rest must not
// tell a stranger anything, nor let a banned host back in under its old id.
static int32 NetManager_DecideConnect(const NetworkEvent* ptEvent) {
    char zAddress[32];
    Network_FormatAddress(&ptEvent->tSender, sizeof(zAddress), zAddress);
    // One byte longer than the 16 copied and zeroed first, so the text is terminated even when the
    // client fills all 16.
    char zPassword[17] = {0};
    memcpy(zPassword, ptEvent->pPayload + 4, 16);
    // The request's payload holds the client's map id in its first four bytes and the password in
    // the sixteen after them.
    int32 nMapId = (int32)GameMsg_GetU32(ptEvent->pPayload);
    const uint8* pAddress = (const uint8*)&ptEvent->tSender.sin_addr;
    // The key is only written to the log; what goes back to the transport is eResult.
    const char* zKey = "mp/access_granted";
    int32 eResult = NETWORKCONNECTIONRESPONSE_SUCCESS;
    if (Network_IsBanned(pAddress)) {
        eResult = NETWORKCONNECTIONRESPONSE_BANNED, zKey = "mp/access_banned";
    } else if (!NetManager_IsPasswordCorrect(&ptEvent->tSender, zPassword)) {
        eResult = NETWORKCONNECTIONRESPONSE_PASSWORD, zKey = "mp/access_password";
    } else if (ptEvent->nSenderId >= 0 && !NetManager_FindClientById(ptEvent->nSenderId)) {
        // The transport already has an id for this address, but there is no player record under it
        // yet. This returns directly, so the common log line at the end is skipped.
        NetManager_Logf("Connection already set up for [%s]\n", zAddress);
        return NETWORKCONNECTIONRESPONSE_ALREADY_UP;
    } else if (NetManager_IsAddressInUse(&ptEvent->tSender)) {
        eResult = NETWORKCONNECTIONRESPONSE_SOCKETBUSY, zKey = "mp/access_IN_USE";
    } else if (NetManager_CountClients() >= NetConfig_tSettings.nMaxPlayers) {
        // Player records are counted: with a maximum of 16, a request is refused when 16 exist and
        // still accepted at 15.
        eResult = NETWORKCONNECTIONRESPONSE_SERVERFULL, zKey = "mp/access_full";
    } else if (nMapId != NetManager_tState.tSession.nMapId) {
        NetManager_Logf("IsClientMapCorrect: Client %d Server %d\n", nMapId, NetManager_tState.tSession.nMapId);
        eResult = NETWORKCONNECTIONRESPONSE_WRONGMAP, zKey = "mp/access_wrongmap";
    }
    NetManager_Logf("%s [%s]\n", zKey, zAddress);
    return eResult;
}

// The result matters to the two request codes; for data it is 0 whatever became of the message.
// The last argument of the dispatch tells guaranteed messages from the others.
static int32 NetManager_ServerCallback(void*, int32 eCode, NetworkEvent* ptEvent) {
    switch (eCode) {
        case NETWORKMESSAGE_SERVER_CONNECTREQUEST: return NetManager_DecideConnect(ptEvent);
        case NETWORKMESSAGE_SERVER_SERVERINFOREQUEST:
            // The session information is refilled at each request, before the transport gets the
            // result: 1 once the game has started, -1 until then.
            NetManager_FillSessionInfo();
            return NetManager_tState.isGameStarted ? 1 : -1;
        case NETWORKMESSAGE_DATA: NetManager_DispatchMessage(ptEvent, 0); return 0;
        case NETWORKMESSAGE_GUARANTEEDDATA: NetManager_DispatchMessage(ptEvent, 1); return 0;
        default: return 0;
    }
}

// Describes an existing player to one destination as a guaranteed CRPL message. The sender is the
// local id, while the player described is the one in nNetworkId.
void NetManager_SendCreate(const NetworkClient* ptClient, int32 nDestination, uint8 isJoining) {
    GMCreatePlayer t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = ptClient->nNetworkId, t.nTeam = ptClient->nTeam, t.nWeaponInHand = -1;
    // The struct starts out zeroed, so the slots are set to -1 explicitly; otherwise they would
    // all name weapon 0.
    for (int i = 0; i < 13; i++) t.anWeapons[i] = -1;
    t.vFovTangent = 1.0f, t.isDead = ptClient->isDead, t.isJoining = isJoining, t.nBandwidth = ptClient->nBandwidth;
    snprintf(t.zName, sizeof(t.zName), "%s", ptClient->zName);
    snprintf(t.zModel, sizeof(t.zModel), "%s", ptClient->zModel);
    uint8 a[224];
    GameMsg_Encode(t, GAMEMSG_CODE('C', 'R', 'P', 'L'), a, sizeof(a));
    NetManager_SendMessage(NetManager_tState.nLocalId, a, sizeof(a), nDestination, 0);
}

static void NetManager_ClientConnected(const NetworkEvent* ptEvent) {
    // A local id of -1 means not connected. A second success must not restart the clock or create
    // the local player again.
    if (NetManager_tState.nLocalId != -1) {
        NetManager_Logf("NetManager: Received client connect success, but is already connected[%d]\n", NetManager_tState.nLocalId);
        return;
    }
    // The id is set first, because the player record below is made under it and the data cases of
    // NetManager_ClientCallback drop messages while it is negative.
    NetManager_tState.nLocalId = ptEvent->nSenderId;
    // The clock starts from the time in bytes 4 to 7 of the server's answer, plus 150. The cast
    // through int32 keeps the sign when the value is widened.
    NetManager_StartClock((int64)(int32)GameMsg_GetU32(ptEvent->pPayload + 4) + 150);
    GMCreatePlayer t{};
    // The player joins without a team (-1) and marked as dead.
    t.nNetworkId = NetManager_tState.nLocalId, t.nTeam = -1, t.nWeaponInHand = -1;
    for (int i = 0; i < 13; i++) t.anWeapons[i] = -1;
    t.vFovTangent = 1.0f, t.isDead = 1, t.nBandwidth = NetConfig_tSettings.nBandwidth;
    snprintf(t.zName, sizeof(t.zName), "%s", NetConfig_tSettings.zPlayerName);
    NetworkClient_ModelName(0, 0, 1, t.zModel, (int32)sizeof(t.zModel));
    NetworkClient* ptOwn = NetManager_CreateClient(&t);
    if (!ptOwn) {
        NetManager_Log("Could not create local client\n");
        return;
    }
    NetManager_Logf("Local client [%d] has been created\n", NetManager_tState.nLocalId);
    // Sent to id 0, the server, and built from the record just made, so the server gets the same
    // name and model as are kept here.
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
            // An answer too short for its two-byte length is ignored, and so is any answer once 64
            // sessions are listed.
            if (ptEvent->nLength < 2 || NetManager_tState.tFound.size() >= 64) break;
            // The length is little-endian: the bytes 0x34 0x01 give 0x0134 = 308.
            int32 nRecord = ptEvent->pPayload[0] | (ptEvent->pPayload[1] << 8);
            // The stated length must fit into what arrived: a record of 308 bytes in an event of
            // 200 is dropped before anything is read from it.
            if (nRecord > ptEvent->nLength - 2) break;
            NetFoundSession tFound;
            tFound.tAddress = ptEvent->tSender;
            NetSession_Read(&tFound.tSession, ptEvent->pPayload + 2, nRecord);
            NetManager_tState.tFound.push_back(tFound);
            break;
        }
        case NETWORKMESSAGE_LOSTCONNECTION: NetManager_Log("NetManager_ClientHandler():NETWORKMESSAGE_LOSTCONNECTION\n"); break;
        case NETWORKMESSAGE_DATA:
            // Messages that arrive before the connect success are dropped, since there is no local
            // player yet that they could concern.
            if (NetManager_tState.nLocalId >= 0) NetManager_DispatchMessage(ptEvent, 0);
            break;
        case NETWORKMESSAGE_GUARANTEEDDATA:
            if (NetManager_tState.nLocalId >= 0) NetManager_DispatchMessage(ptEvent, 1);
            break;
        default: NetManager_Log("NetManager_ClientHandler(): Unknown type\n"); break;
    }
    return 0;
}

// The server's log lines go to the players who watch them as announcements, at most 30 in 10 s;
// the 31st is replaced by a note and the rest of the window is not sent.
void NetManager_ForwardLog(const char* zText) {
    // The test is "greater than" so that the note gets through: at 30 the line passes, the
    // increment below makes 31 and the note is sent; at 31 everything stops here.
    if (!NetManager_tState.ptServer || NetManager_tState.nAnnounces > NETMANAGER_ANNOUNCES) return;
    bool isWatched = false;
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) isWatched = isWatched || p->isMonitoring;
    // Returns before the count is raised, so lines that nobody watches use up none of the
    // allowance.
    if (!isWatched) return;
    GMChat t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nTeam = -1, t.isAnnounce = 1;
    if (++NetManager_tState.nAnnounces > NETMANAGER_ANNOUNCES)
        snprintf(t.zText, sizeof(t.zText), "Server: Suppressing announces - too much traffic\n");
    else
        snprintf(t.zText, sizeof(t.zText), "Server: %s", zText);
    uint8 a[272];
    GameMsg_Encode(t, GAMEMSG_CODE('C', 'H', 'A', 'T'), a, sizeof(a));
    // The host's own player, id 0, is skipped: the message goes only to watchers on other
    // machines.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
        if (p->isMonitoring && p->nNetworkId != 0) NetManager_SendMessage(0, a, sizeof(a), p->nNetworkId, 0);
}

void NetManager_TouchSender(int32 nId) {
    // Set even when the id has no player record. NetManager_WaitUntilState measures its timeout
    // from this time, and on a client it is the answer to the last-heard hook.
    NetManager_tState.nLastReceived = Timer_GetTime();
    NetworkClient* p = NetManager_FindClientById(nId);
    if (p) p->nLastHeard = NetManager_tState.nLastReceived;
}

void NetManager_TouchAllClients(void) {
    int64 nNow = Timer_GetTime();
    // Both times of every player get the same value, so their silence and their idle time are
    // measured anew from this moment.
    for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p)) p->nLastHeard = p->nLastInput = nNow;
}

int64 NetManager_GetLastHeard(int32 nId) {
    NetworkClient* p = NetManager_FindClientById(nId);
    // -1 tells the caller that there is no such player; it is not a time.
    return p ? p->nLastHeard : -1;
}

static void NetManager_HookTouch(void*, int32 nId) { NetManager_TouchSender(nId); }
static int64 NetManager_HookLastHeard(void*, int32 nId) {
    // A server keeps a time per player. A client has only the server to listen to, so the id is
    // ignored there.
    return NetManager_tState.ptServer ? NetManager_GetLastHeard(nId) : NetManager_tState.nLastReceived;
}
// A negative id stands for the local player.
static int32 NetManager_HookPing(void*, int32 nId) { return NetManager_GetPing(nId < 0 ? NetManager_tState.nLocalId : nId); }
// Ids come from the network server's pool.
static int32 NetManager_HookPopId(void*) { return Server_PopFreeNID(); }
static void NetManager_HookResyncIds(void*) { Server_ResynchPool(); }

static NetworkHooks NetManager_Hooks(int isServer) {
    // Both roles get the same hooks apart from the callback. The hooks that depend on the role
    // test ptServer when they are called.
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
HOSTING, JOINING, LEAVING
==============================================================================
*/
int32 NetManager_GetLocalId(void) { return NetManager_tState.nLocalId; }
// The role follows from the context alone: it is true from a successful
// NetManager_StartServerInterface until NetManager_ResetSession clears the pointer.
int NetManager_IsServer(void) { return NetManager_tState.ptServer != nullptr; }
int NetManager_IsConnected(void) { return NetManager_tState.ptClient && NetManager_tState.ptClient->eState == NETWORKSTATE_CONNECTED; }
int NetManager_IsSessionRunning(void) { return NetManager_tState.isSessionRunning; }

void NetManager_FormatServerAddress(char* zOut, int32 nSize) {
    if (NetManager_tState.ptClient)
        Network_FormatAddress(&NetManager_tState.ptClient->tServer, nSize, zOut);
    else
        snprintf(zOut, (size_t)nSize, "?");
}

// A client, a server and a dedicated server play in network mode 1: the game mode, which the
// command line sets at start (a port, "Server" or "ServerDedicated") and the menus later (a
// server joined from the browser, a new single-player game). Not the port alone: the browser
// leaves the joined server's port behind, and the single-player game chosen after that session
// must not become a multiplayer host.
int32 NetManager_GetNetworkMode(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER ? 1 : 0; }
void NetManager_SetLoading(int isLoading) { NetManager_tState.isLoading = isLoading; }
int NetManager_IsLoading(void) { return NetManager_tState.isLoading; }
void NetManager_SetHoldFire(int isHoldFire) { NetManager_tState.isHoldFire = isHoldFire ? 1 : 0; }
int NetManager_IsHoldFire(void) { return NetManager_tState.isHoldFire; }
void NetManager_RequestLeave(void) { NetManager_tState.isLeaveRequested = 1; }
int NetManager_IsGameStarted(void) { return NetManager_tState.isGameStarted; }
int64 NetManager_GetGameStartTime(void) { return NetManager_tState.nGameStart; }
// Every change of the local session mode is logged: the player's way through the lobby to play.
void NetManager_SetLocalMode(int32 eMode) {
    const int32 eWas = NetManager_tState.eLocalMode;
    // NetManager_EnterMode has the last word: the mode it returns is stored, and it need not be
    // the one asked for.
    NetManager_tState.eLocalMode = NetManager_EnterMode(eMode);
    if (NetManager_tState.eLocalMode != eWas) NetManager_Logf("Session mode %d\n", NetManager_tState.eLocalMode);
}
int32 NetManager_GetLocalMode(void) { return NetManager_tState.eLocalMode; }
QTask* NetManager_Get(void) { return NetManager_tState.ptTask; }
uint16 NetManager_GetTaskType(void) { return NetManager_tState.eType; }

// The start time serves the client too: its lost-server check changes after 20 s of game.
void NetManager_SetGameStarted(int isStarted) {
    NetManager_tState.isGameStarted = isStarted;
    if (isStarted) NetManager_tState.nGameStart = Timer_GetTime();
    if (isStarted && NetManager_tState.ptServer) {
        // NetManager_CreateLocalPlayer sets the host's bandwidth to 0; the configured value comes
        // into force here, when the game starts.
        NetManager_SetLocalBandwidth(NetConfig_tSettings.nBandwidth);
        NetManager_Log("GameStarted true\n");
    } else if (!isStarted) {
        // -1 marks that no game is running, so a start time left from the last game is not taken
        // for the current one.
        NetManager_tState.nGameStart = -1;
        NetManager_Log("GameStarted false\n");
    }
}

void NetManager_InitServerSession(void) {
    memset(&NetManager_tState.tSession, 0, sizeof(NetManager_tState.tSession));
    // The first entry of the rotation becomes the hosted map; with an empty rotation nMapId keeps
    // the value it had.
    if (NetManager_GetRotationCount() > 0) NetManager_tState.nMapId = NetManager_GetRotationEntry(0);
    NetManager_FillSessionInfo();
}

void NetManager_StartServerInterface(int32 nPort) {
    int32 nInterfaces = Network_GetInterfaceCount();
    int32 nChosen = 0;
    if (nInterfaces >= 2) {
        // The configured interface is asked for only when there is a choice; with a single one,
        // index 0 is used whatever the setting says.
        nChosen = NetConfig_tSettings.nServerInterface;
        NetManager_Logf("Server: Reading interface from config: [%d]\n", nChosen);
        if (nChosen < 0 || nChosen >= nInterfaces) {
            NetManager_Log("Server: Config'd interface not found. Using last interface in list\n");
            // With three interfaces and a setting of 5, adapter 2 is used.
            nChosen = nInterfaces - 1;
        }
    }
    for (int32 i = 0; i < nInterfaces; i++)
        NetManager_Logf(i == nChosen ? "Server: Using adapter [%d] : %s\n" : "Server: Not using adapter [%d] : %s\n", i,
                        Network_GetInterface(i)->zText);
    // The session bytes must be filled before the start, because the transport is given them
    // there.
    NetManager_FillSessionInfo();
    NetworkHooks tHooks = NetManager_Hooks(1);
    NetManager_tState.ptServer = Network_StartServer(Network_GetInterface(nChosen), nPort, NetManager_tState.aSessionBytes,
                                              GAMEMSG_SESSION_SIZE, &tHooks);
    // A failed start returns nothing to the caller. It shows in NetManager_IsServer and
    // NetManager_IsSessionRunning, which both stay 0.
    if (!NetManager_tState.ptServer) {
        NetManager_tState.isSessionRunning = 0;
        return;
    }
    // The server is id 0 on every machine; clients address it by that id and recognise its
    // messages by it.
    NetManager_tState.nLocalId = 0;
    MapControl_SetLimitsFromConfig();
    // The server's own task, then its pool (the transport asks it for ids from now on).
    if (Server_GetTaskType()) {
        NetworkServer* ptServer = Server_New(NetManager_tState.ptTask);
        if (ptServer) Server_InitPool(ptServer);
    }
    NetManager_tState.isSessionRunning = 1;
    NetManager_tState.nSessionStart = Timer_GetTime();
}

void NetManager_SetWaitObserver(NetManagerWaitObserver pfObserver) {
    NetManager_tState.pfWaitObserver = pfObserver;
    // Setting an observer starts the count anew, so its seconds run from this call. A null
    // observer ends the reports and turns NetManager_WaitSleep back into one plain sleep.
    NetManager_tState.nWaitStart = Timer_GetTime();
    NetManager_tState.nWaitSaid = 0;
}

// Tells the wait observer the whole seconds waited, once each second has passed.
static void NetManager_NoteWait(void) {
    if (!NetManager_tState.pfWaitObserver) return;
    int32 nSeconds = (int32)((Timer_GetTime() - NetManager_tState.nWaitStart) / 1000);
    // Only the latest second is told: if 2 was the last and 4.6 s have passed, the observer hears
    // 4 and never 3.
    if (nSeconds <= NetManager_tState.nWaitSaid) return;
    // Stored before the call, so an observer that itself comes back here is not told the same
    // second again.
    NetManager_tState.nWaitSaid = nSeconds;
    NetManager_tState.pfWaitObserver(nSeconds);
}

// A sleep of a wait of joining: in quarter seconds while an observer is set, so that it hears
// each second as it passes (a stop request ends it, as it ends App_Sleep).
static void NetManager_WaitSleep(uint32 nMilliseconds) {
    if (!NetManager_tState.pfWaitObserver) {
        App_Sleep(nMilliseconds);
        return;
    }
    for (uint32 nLeft = nMilliseconds; nLeft > 0 && !App_IsStopRequested();) {
        // A sleep of 600 ms becomes slices of 250, 250 and 100.
        uint32 nSlice = nLeft < 250 ? nLeft : 250;
        App_Sleep(nSlice);
        nLeft -= nSlice;
        NetManager_NoteWait();
    }
}

void NetManager_ResetForSearch(void) {
    NetManager_tState.tFound.clear();
    NetManager_tState.nSelected = -1;
    NetManager_ResetRoundTrips();
}

int NetManager_IsSessionSelected(void) { return NetManager_tState.nSelected >= 0; }

static const NetSession* NetManager_Selected(void) {
    // The index is checked against the list as well as for -1, so the callers have to deal only
    // with a null result.
    return NetManager_tState.nSelected >= 0 && (size_t)NetManager_tState.nSelected < NetManager_tState.tFound.size()
               ? &NetManager_tState.tFound[(size_t)NetManager_tState.nSelected].tSession
               : nullptr;
}

int32 NetManager_GetSessionMapId(void) {
    const NetSession* pt = NetManager_Selected();
    // Without a selection the map comes from the manager's own session record, which
    // NetManager_FindSession fills from the server it finds.
    return pt ? pt->nMapId : NetManager_tState.tSession.nMapId;
}

int NetManager_FindSession(const char* zAddress, int32 nPort, int32 nTimeoutMs) {
    uint32 nAddress = inet_addr_ws(zAddress);
    NetManager_Logf("Requesting %s:%d for server info...\n", zAddress, nPort);
    // The old results go before the address is checked, so a failed search never leaves an earlier
    // server selected.
    NetManager_tState.tFound.clear();
    NetManager_tState.nSelected = -1;
    // 0xFFFFFFFF is what the address conversion returns for text that is no address.
    if (nAddress == 0xFFFFFFFFu) return 0;
    // The flow's time stands still for the whole search. Any new way out from here on must pass
    // Flow_ResumeTime, as the loop's break does.
    Flow_PauseTime();
    for (int32 i = 0; i < Network_GetInterfaceCount() && NetManager_tState.nSelected < 0; i++) {
        NetworkHooks tHooks = NetManager_Hooks(0);
        NetworkContext* ptSearch =
            Network_FindServer(Network_GetInterface(i), &tHooks, nAddress, nPort, NetConfig_tSettings.nClientPort);
        if (!ptSearch) continue;
        NetManager_Logf("Trying local network interface [%d]: %s...\n", i, Network_GetInterface(i)->zText);
        int64 nStart = Timer_GetTime();
        // The timeout holds for each interface and is tested only between rounds. A round without
        // an answer sleeps 100 + 30 * 20 + 3000 = 3700 ms, so a timeout of 5000 ends after two
        // rounds, at about 7400 ms.
        while (Timer_GetTime() - nStart < nTimeoutMs && NetManager_tState.tFound.empty() && !App_IsStopRequested()) {
            Network_SendServerInfoRequest(ptSearch);
            NetManager_WaitSleep(100);
            for (int32 k = 0; k < 30 && NetManager_tState.tFound.empty(); k++) {
                // Answers come in through NetManager_ClientCallback, which adds them to tFound;
                // that is why the list is tested after each step.
                Network_RunEnumeration(ptSearch);
                if (NetManager_tState.tFound.empty()) NetManager_WaitSleep(20);
            }
            if (NetManager_tState.tFound.empty()) NetManager_WaitSleep(3000);
        }
        if (!NetManager_tState.tFound.empty()) {
            NetManager_Log("Client got response from server\n");
            // The first answer wins, and further interfaces are not tried.
            NetManager_tState.nSelected = 0;
            NetManager_tState.tSession = NetManager_tState.tFound[0].tSession;  // adopted: the clock starts from it
            // The search's socket becomes the client's.
            NetworkHooks tClientHooks = NetManager_Hooks(0);
            NetManager_tState.ptClient = Network_StartClient(ptSearch, &tClientHooks);
            // The client stays idle until NetManager_StartClientInterface, which leaves room for
            // the checks of version, places and password before any connect request.
            NetManager_tState.ptClient->eState = NETWORKSTATE_IDLE;
            break;
        }
        NetManager_Log("Giving up on interface, closing socket\n");
        // Only a search without an answer is stopped here; a successful one lives on as the
        // client.
        Network_Stop(ptSearch);
    }
    Flow_ResumeTime();
    if (NetManager_tState.nSelected < 0) NetManager_Log("Client got no response from server\n");
    return NetManager_tState.nSelected >= 0;
}

int NetManager_IsVersionCompatible(void) {
    const NetSession* pt = NetManager_Selected();
    if (!pt) return 0;
    // Only the first 10 characters count, so versions that differ after them pass as compatible.
    if (strncmp(pt->zVersion, App_GetVersionString(), 10) != 0) {
        NetManager_Logf("Incompatible versions. Local '%s'. Server '%s'\n", App_GetVersionString(), pt->zVersion);
        return 0;
    }
    NetManager_Logf("Compatible versions: '%s'\n", pt->zVersion);
    return 1;
}

int NetManager_HasServerRoom(void) {
    const NetSession* pt = NetManager_Selected();
    if (!pt) return 0;
    // Players still loading take up places too: 12 playing and 3 loading leave room under a
    // maximum of 16, while 13 and 3 do not. This uses the server's last answer; the server decides
    // for itself at the connect request.
    if (pt->nPlayers + pt->nLoading < pt->nMaxPlayers) return 1;
    NetManager_Logf("Server full:(%d+%d/%d)\n", pt->nLoading, pt->nPlayers, pt->nMaxPlayers);
    return 0;
}

int NetManager_IsSessionOpen(void) {
    const NetSession* pt = NetManager_Selected();
    return pt && !pt->isPassword;
}

void NetManager_StartClientInterface(void) {
    if (!NetManager_tState.ptClient) return;
    // Must come before NetManager_ClientConnect, whose loop runs only in this state: from idle it
    // would send no request and still report an answer.
    NetManager_tState.ptClient->eState = NETWORKSTATE_CONNECTING;
    NetManager_tState.isSessionRunning = 1;
    NetManager_tState.nSessionStart = Timer_GetTime();
}

int NetManager_ClientConnect(int32 nTimeoutSeconds, int32 nPauseMs) {
    NetworkContext* ptClient = NetManager_tState.ptClient;
    if (!ptClient) return 0;
    int64 nStart = Timer_GetTime();
    // The time is tested before each request only, so the last pause may run past the timeout.
    for (int32 n = 1; ptClient->eState == NETWORKSTATE_CONNECTING && Timer_GetTime() - nStart < nTimeoutSeconds * 1000 &&
                      !App_IsStopRequested();
         n++) {
        NetManager_Logf("ClientConnect: Sending connect request # %d...\n", n);
        Network_PostLoadServerContact(ptClient, NetManager_GetSessionMapId(), NetConfig_tSettings.zPlayerPassword);
        // The answer can arrive during the call above, so the state is read again before pausing.
        if (ptClient->eState != NETWORKSTATE_CONNECTING) {
            NetManager_Log("ClientConnect: Got connect response\n");
            break;
        }
        NetManager_Log("ClientConnect: Got no response, pausing and trying again...\n");
        NetManager_WaitSleep((uint32)nPauseMs);
    }
    // Starts the silence timeout of NetManager_WaitUntilState afresh, so that the time spent
    // connecting does not count against it.
    NetManager_tState.nLastReceived = Timer_GetTime();
    // Tells only that the state has left CONNECTING; whether it became CONNECTED is for
    // NetManager_IsConnected to say.
    return ptClient->eState != NETWORKSTATE_CONNECTING;
}

void NetManager_BlockRunNetwork(float vSeconds, float vSleepSeconds) {
    int64 nEnd = Timer_GetTime() + (int64)(vSeconds * 1000.0f);
    // A wait asked for by a message's handler (a client's restart ordered by the server) must hear
    // its peers: its passes read even inside the receive pass that raised the message.
    int isWas = Network_SetReadWhileHandling(1);
    // Each pass is followed by a sleep, so 2.0 s with sleeps of 0.2 s make about ten passes, fewer
    // when the passes themselves take long.
    while (Timer_GetTime() < nEnd && !App_IsStopRequested()) {
        NetManager_RunNetwork();
        App_Sleep((uint32)(vSleepSeconds * 1000.0f));
        NetManager_NoteWait();
    }
    // The earlier value is put back rather than 0, so a wait nested in another one does not switch
    // off the outer one's reading.
    Network_SetReadWhileHandling(isWas);
}

int NetManager_WaitUntilState(int32 nWanted, float vBlockSeconds, float vSleepSeconds, int32 nTimeoutSeconds) {
    // The timeout is one of silence, not of the whole wait: every message moves nLastReceived on,
    // so a server that keeps sending can hold a client here for longer than nTimeoutSeconds.
    while (NetManager_tState.isLoading != nWanted && Timer_GetTime() - NetManager_tState.nLastReceived < nTimeoutSeconds * 1000 &&
           !App_IsStopRequested()) {
        // If the time is unchanged after the block, nothing was heard during it and the length of
        // the silence is logged.
        int64 nBefore = NetManager_tState.nLastReceived;
        NetManager_BlockRunNetwork(vBlockSeconds, vSleepSeconds);
        if (NetManager_tState.nLastReceived == nBefore)
            NetManager_Logf("WaitUntilState: Since received is %.1f seconds...\n",
                            (double)(Timer_GetTime() - NetManager_tState.nLastReceived) / 1000.0);
    }
    // The state is tested once more, so a timeout or a stop request gives 0 unless the wanted
    // state was reached after all.
    return NetManager_tState.isLoading == nWanted;
}

void NetManager_CreateLocalPlayer(void) {
    // A dedicated server has no player of its own, and a client's is made in
    // NetManager_ClientConnected.
    if (AppContext_IsDedicatedServer() || !NetManager_tState.ptServer) return;
    GMCreatePlayer t{};
    // The team is chosen here because the model name below depends on it.
    t.nNetworkId = 0, t.nTeam = TeamManager_ChooseTeam(-1), t.nWeaponInHand = -1;
    for (int i = 0; i < 13; i++) t.anWeapons[i] = -1;
    t.vFovTangent = 1.0f;
    snprintf(t.zName, sizeof(t.zName), "%s", NetConfig_tSettings.zPlayerName);
    NetworkClient_ModelName(t.nTeam, 0, 1, t.zModel, (int32)sizeof(t.zModel));
    NetManager_CreateClient(&t);
    NetManager_SetLocalBandwidth(0);
}

void NetManager_KickPlayer(int32 nId, int32 eReason) {
    // Only a server may kick, and the test also keeps it from removing its own player, id 0.
    if (!NetManager_tState.ptServer || nId <= 0) return;
    GMDestroyPlayer t{};
    t.nTime = (int32)NetManager_GetNetTime();
    t.nNetworkId = nId, t.eReason = (uint8)eReason;
    uint8 a[16];
    GameMsg_Encode(t, GAMEMSG_CODE('D', 'E', 'P', 'L'), a, sizeof(a));
    // Sent from the server to itself: its handler passes it on and removes the player everywhere.
    NetManager_SendBody(a, sizeof(a), 0, 0);
    // A pass is run at once, so the kick does not have to wait for the next regular one.
    NetManager_RunNetwork();
}

void NetManager_LeaveGame(void) {
    if (!NetManager_GetContext()) {
        NetManager_Log("LeaveGame: No net running, no player to destroy\n");
        return;
    }
    // The players and counters are logged first, while they still exist: the removal below and
    // NetManager_ResetSession clear them.
    NetManager_LogPlayers();
    NetManager_PrintCounters(NetManager_GetCounters(0), "RECEIVE", NetManager_Log);
    NetManager_PrintCounters(NetManager_GetCounters(1), "SEND", NetManager_Log);
    Network_PrintStatistics(NetManager_Log);
    if (NetManager_tState.ptServer) {
        NetManager_Log("Server removing all players...\n");
        for (NetworkClient* p = NetManager_GetClient(); p; p = NetManager_GetNextClient(p))
            if (p->nNetworkId != 0) NetManager_SendDestroy(p->nNetworkId, NETMANAGER_SHUTDOWN, p->nNetworkId);
        // Two seconds of passes give the messages time to go out before the caller closes the
        // socket.
        NetManager_BlockRunNetwork(2.0f, 0.2f);
    } else if (NetManager_tState.nLocalId > 0) {
        NetManager_Logf("LeaveGame: Signaling that self[%d] is leaving game\n", NetManager_tState.nLocalId);
        NetManager_SendDestroy(NetManager_tState.nLocalId, NETMANAGER_LEFT, 0);
        // The server's answer is recognised by its effect: the local player's record is gone.
        bool isGone = !NetManager_FindClientById(NetManager_tState.nLocalId);
        // Waits for at most five blocks of one second. The client pointer is tested each time,
        // because a handler run by the passes may have closed the connection.
        for (int32 i = 0; i < 5 && !isGone && NetManager_tState.ptClient; i++) {
            NetManager_BlockRunNetwork(1.0f, 0.2f);
            isGone = !NetManager_FindClientById(NetManager_tState.nLocalId);
        }
        NetManager_Log(isGone ? "LeaveGame: Server responded to client destroy message\n"
                              : "LeaveGame: Server did not respond to client destroy message, quitting anyway\n");
    }
    // Messages still held belong to the session being left and must not be raised in the next one.
    NetManager_ClearBuffer();
}

// A join given up before its session started: the search's socket, which became the client's, is
// closed; nothing else of the session exists yet.
void NetManager_CloseClientSocket(void) {
    if (NetManager_tState.ptClient) Network_Stop(NetManager_tState.ptClient);
    NetManager_tState.ptClient = nullptr;
    // Stays 1 if this machine also hosts a server, whose session goes on without the client's
    // socket.
    NetManager_tState.isSessionRunning = NetManager_tState.ptServer != nullptr;
}

void NetManager_ResetSession(void) {
    if (QTask* ptConsoled = Consoled_Find()) QTask_Delete(ptConsoled);
    // The listing tasks say goodbye on the game socket: before it closes.
    if (QTask* ptGameSpy = GameSpy_Find()) QTask_Delete(ptGameSpy);
    if (QTask* ptASE = ASE_Find()) QTask_Delete(ptASE);
    // The players and then the server's task go while the contexts still exist; the sockets are
    // stopped only after them.
    NetManager_DeleteAllClients();
    if (NetworkServer* ptNetServer = Server_Get()) QTask_Delete(&ptNetServer->tQTask);
    if (NetManager_tState.ptClient) Network_Stop(NetManager_tState.ptClient);
    if (NetManager_tState.ptServer) Network_Stop(NetManager_tState.ptServer);
    NetManager_tState.ptClient = NetManager_tState.ptServer = nullptr;
    // Back to "not connected"; without this, NetManager_ClientConnected would refuse the next
    // session's connect success.
    NetManager_tState.nLocalId = -1;
    NetManager_tState.isSessionRunning = 0;
    NetManager_tState.isLeaveRequested = 0;
    // -1 makes NetManager_CheckSequence accept whatever number the next server starts with.
    NetManager_tState.nServerSequence = -1;
    NetManager_tState.nWarnings = 0;
    NetManager_tState.eOwnRemoval = -1;
    NetManager_tState.zOwnRemoved[0] = 0;
    // Sending starts again at 0 for every pair in the next session.
    NetManager_tState.tPairSequences.clear();
    NetManager_tState.isLoading = 0;
    NetManager_tState.isHoldFire = 0;
    NetManager_ClearBuffer();
    NetManager_ResetCounters(NetManager_GetCounters(0));
    NetManager_ResetCounters(NetManager_GetCounters(1));
    NetManager_ResetClock();
}

void NetManager_ResetPassTiming(void) {
    // Both times go to -1 together, so neither the periodic work nor the pass is measured from a
    // moment in an earlier session.
    NetManager_tState.nLastPeriodic = NetManager_tState.nLastPass = -1;
}

void NetManager_ResetPlayerCounters(void) { NetManager_tState.nBadMessages = 0; }

int32 NetManager_Quit(void) {
    // Read before NetManager_ResetSession clears ptServer, because the choice of the next menu
    // below needs it.
    bool isServer = NetManager_tState.ptServer != nullptr;
    NetManager_tState.nLastReceived = Timer_GetTime();
    // The search results belong to a client only; a server leaves them alone.
    if (!isServer) {
        NetManager_tState.tFound.clear();
        NetManager_tState.nSelected = -1;
    }
    // Only logged: the reset below empties the message buffer but leaves the buffering stack as it
    // is.
    if (!NetManager_IsBufferingEmpty()) NetManager_Log("NetManager_Quit: Buffer state not empty\n");
    NetManager_ResetSession();
    // In multiplayer mode and outside the intro the request is to quit. Otherwise a former server
    // goes to the game menu and anyone else to the multiplayer menu.
    int32 eRequest = (NetManager_GetNetworkMode() == 1 && !AppContext_IsIntro()) ? FLOW_EVENT_QUIT
                     : isServer                                           ? FLOW_EVENT_GAME_MENU
                                                                          : FLOW_EVENT_MULTIPLAYER_MENU;
    Flow_SetRequest(eRequest);
    return eRequest;
}
