// The session's parts of the slot records of the folders below it: what the shell calls (one slot
// per flow request the session carries out), the game's busy state and log, the world's network
// pass and log, the menus' session, the weapon handler's messages; and the steps of the session's connect-and-load sequence.
// All bound to the network manager, installed at its start-up row.
#include "net/netservices.h"

#include <cstdio>

#include "app/app.h"
#include "app/appslots.h"
#include "base/appcontext.h"
#include "game/gameslots.h"
#include "gameplay/ai/guns/aigunnet.h"
#include "gameplay/weapons/handler/weaponnet.h"
#include "gameplay/weapons/projectiles/grenade.h"
#include "menus/menus.h"
#include "net/netflow.h"
#include "net/netlog.h"
#include "net/consoled.h"
#include "net/gamespy.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netgameslots.h"
#include "net/netmanager.h"
#include "net/netmaps.h"
#include "net/networkserver.h"
#include "net/netmodes.h"
#include "net/radiocom.h"
#include "net/netstatusstate.h"
#include "net/teammanager.h"
#include "world/worldslots.h"

static void NetServices_SetLocalPlayer(const char* zName, const char* zPassword) {
    NetConfig* c = &NetConfig_tSettings;
    if (zName && zName[0]) snprintf(c->zPlayerName, sizeof(c->zPlayerName), "%s", zName);
    if (zPassword) snprintf(c->zPlayerPassword, sizeof(c->zPlayerPassword), "%s", zPassword);
}

static const char* NetServices_GetLocalPassword(void) { return NetConfig_tSettings.zPlayerPassword; }
static const char* NetServices_GetSessionVersion(void) { return NetManager_GetSession()->zVersion; }
static const char* NetServices_GetLocalVersion(void) { return App_GetVersionString(); }
static void NetServices_PushState(int32 nState) { NetManager_PushBuffering(nState); }

// The port of the session: the command line's when given, else the setting.
int32 NetManager_GetPort(void) {
    return AppContext_GetPort() > 0 ? AppContext_GetPort() : NetConfig_tSettings.nServerPort;
}

static void NetServices_ClearGameStarted(void) { NetManager_SetGameStarted(0); }
// The flow waits for state 2, "the server has loaded the map": its loading flag is down again.
static int NetServices_WaitUntilState(int32 nState, float vSleepSeconds, int32 nTimeoutSeconds) {
    return NetManager_WaitUntilState(nState == 2 ? 0 : nState, 2.0f, vSleepSeconds, nTimeoutSeconds);
}
static void NetServices_CreateConsoledTask(void) { NetManager_CreateConsoledTask(); }
static void NetServices_CreateGameSpyTask(void) { NetManager_CreateGameSpyTask(); }
static void NetServices_CreateASETask(void) { NetManager_CreateASETask(); }
static void NetServices_Quit(void) { NetManager_Quit(); }
// The menus' quit of a multiplayer game: the game is left, then the network manager quits.
static void NetServices_LeaveAndQuit(void) {
    NetManager_LeaveGame();
    NetManager_Quit();
}

static const AppSlots netservices_tAppSlots = [] {
    AppSlots t{};
    t.pfGetNetworkMode = NetManager_GetNetworkMode;
    t.pfNetLog = NetManager_Log;
    t.pfPushNetState = NetServices_PushState;
    t.pfClearGameStarted = NetServices_ClearGameStarted;
    t.pfSetGameStarted = NetManager_SetGameStarted;
    t.pfLeaveGame = NetManager_LeaveGame;
    t.pfRunNetworkInterrupt = NetManager_RunNetworkInterrupt;
    t.pfWaitForDatagram = NetManager_WaitForDatagram;
    t.pfNetJoin = NetFlow_Join;
    t.pfNetGame = NetFlow_Game;
    t.pfTelnetLog = NetManager_Log;  // logins and refusals in the server's log
    return t;
}();

static const GameSlots netservices_tGameSlots = [] {
    GameSlots t{};
    t.pfPushNetState = NetManager_PushBuffering;
    t.pfPopNetState = NetManager_PopBuffering;
    t.pfNetLog = NetManager_Log;
    return t;
}();

static const WorldSlots netservices_tWorldSlots = [] {
    WorldSlots t{};
    t.pfRunNetworkInterrupt = NetManager_RunNetworkInterrupt;
    t.pfNetLog = NetManager_Log;
    return t;
}();

static const MenuSlots netservices_tMenuSlots = [] {
    MenuSlots t{};
    t.pfIsSessionRunning = NetManager_IsSessionRunning;
    t.pfLeaveGame = NetServices_LeaveAndQuit;
    t.pfNetLog = NetManager_Log;
    t.pfGetStatusNet = NetManager_GetStatusNet;
    return t;
}();

static const NetFlowSlots netservices_tNetFlowSlots = [] {
    NetFlowSlots t{};
    t.pfRemoveAllClients = NetManager_RemoveAllClients;
    t.pfListClients = NetManager_LogPlayers;
    t.pfSetLocalSessionMode = NetManager_SetLocalMode;
    t.pfLog = NetManager_Log;
    t.pfSetLocalPlayer = NetServices_SetLocalPlayer;
    t.pfGetLocalPassword = NetServices_GetLocalPassword;
    t.pfFindSession = NetManager_FindSession;
    t.pfIsInterfaceRunning = NetManager_IsSessionRunning;
    t.pfGetLocalNetworkId = NetManager_GetLocalId;
    t.pfIsSessionSelected = NetManager_IsSessionSelected;
    t.pfIsSessionOpen = NetManager_IsSessionOpen;
    t.pfIsVersionCompatible = NetManager_IsVersionCompatible;
    t.pfHasServerRoom = NetManager_HasServerRoom;
    t.pfGetLocalVersion = NetServices_GetLocalVersion;
    t.pfGetSessionVersion = NetServices_GetSessionVersion;
    t.pfInitServerSession = NetManager_InitServerSession;
    t.pfGetSessionMapId = NetManager_GetSessionMapId;
    t.pfIsMultiplayerMap = NetManager_IsMultiplayerMap;
    t.pfInitClockSync = NetManager_InitClockSync;
    t.pfPushState = NetServices_PushState;
    t.pfPopState = NetManager_PopBuffering;
    t.pfGetPort = NetManager_GetPort;
    t.pfStartServerInterface = NetManager_StartServerInterface;
    t.pfStartClientInterface = NetManager_StartClientInterface;
    t.pfResetForSearch = NetManager_ResetForSearch;
    t.pfFillSessionInfo = NetManager_FillSessionInfo;
    t.pfCreateLocalPlayer = NetManager_CreateLocalPlayer;
    t.pfMapControlSetLoading = NetManager_SetLoading;  // the flow writes the log line itself
    t.pfMapControlResetState = MapControl_ResetState;
    t.pfMapControlStartRound = MapControl_StartRound;
    t.pfTeamManagerReset = TeamManager_Reset;
    t.pfSendTeamScores = NetManager_SendTeamScores;
    t.pfResetVotes = NetManager_ResetVotes;
    t.pfCreateConsoledTask = NetServices_CreateConsoledTask;
    t.pfCreateGameSpyTask = NetServices_CreateGameSpyTask;
    t.pfCreateASETask = NetServices_CreateASETask;
    t.pfClearGameStarted = NetServices_ClearGameStarted;
    t.pfSetGameStarted = NetManager_SetGameStarted;
    t.pfTouchAllClients = NetManager_TouchAllClients;
    t.pfWaitUntilState = NetServices_WaitUntilState;
    t.pfClientConnect = NetManager_ClientConnect;
    t.pfIsConnected = NetManager_IsConnected;
    t.pfGetRefusalReason = Network_GetLastConnectResult;
    t.pfCloseClientSocket = NetManager_CloseClientSocket;
    t.pfResetSession = NetManager_ResetSession;
    t.pfLeaveGame = NetManager_LeaveGame;
    t.pfQuit = NetServices_Quit;
    t.pfSetWaitObserver = NetManager_SetWaitObserver;
    return t;
}();

// The weapon handler's view of the session: its messages go to the server, players are named by
// their network ids, and the manager's event data is read here, where its record is known.
static QTask* NetServices_GetClientHuman(int32 nClientId) {
    NetworkClient* ptClient = NetManager_FindClientById(nClientId);
    if (!ptClient || !Game_GetSlots()->pfGetClientHuman) return nullptr;
    return Game_GetSlots()->pfGetClientHuman(&ptClient->tQTask);
}

static int32 NetServices_GetHumanClientId(QTask* ptHuman) {
    if (!ptHuman || !Game_GetSlots()->pfGetClientHuman) return -1;
    for (NetworkClient* ptClient = NetManager_GetClient(); ptClient; ptClient = NetManager_GetNextClient(ptClient))
        if (Game_GetSlots()->pfGetClientHuman(&ptClient->tQTask) == ptHuman) return ptClient->nNetworkId;
    return -1;
}

static int NetServices_ReadEvent(const void* pxData, int32* pnSender, const uint8** ppMessage, int32* pnLength) {
    const NetManagerGameMessage* pt = static_cast<const NetManagerGameMessage*>(pxData);
    if (!pt || !pt->pMessage) return 0;
    *pnSender = pt->nSenderId, *ppMessage = pt->pMessage, *pnLength = pt->nLength;
    return 1;
}

// A player's weapon request on the server runs on the server's copy of his human only when the
// server would pass it on: one rule for both (the server's weapon handler logs the refusal).
static int NetServices_IsWeaponRequestRefused(int32 nSender, const uint8* pMessage, int32 nLength) {
    if (!NetManager_IsServer() || nSender == 0) return 0;
    if (!pMessage || nLength < GAMEMSG_HEAD) return 1;
    NetWeaponRequest r;
    return Server_RefusesWeaponRequest(NetManager_FindClientById(nSender), nSender, pMessage + GAMEMSG_HEAD,
                                       nLength - GAMEMSG_HEAD, &r) != nullptr;
}

static const WeaponNetSlots netservices_tWeaponSlots = [] {
    WeaponNetSlots t{};
    t.pfRegisterMessage = NetManager_RegisterGameMessage;
    t.pfUnregisterMessage = NetManager_UnregisterGameMessage;
    t.pfSendToServer = [](const uint8* pBody, int32 nSize) { NetManager_SendMessage(NetManager_GetLocalId(), pBody, nSize, 0, 0); };
    t.pfGetLocalId = NetManager_GetLocalId;
    t.pfGetNetTime = [] { return (uint32)NetManager_GetNetTime(); };
    t.pfLog = NetManager_Log;
    t.pfGetClientHuman = NetServices_GetClientHuman;
    t.pfGetHumanClientId = NetServices_GetHumanClientId;
    t.pfReadEvent = NetServices_ReadEvent;
    t.pfIsRefused = NetServices_IsWeaponRequestRefused;
    t.pfGrenadeThrown = RadioCom_GrenadeThrown;
    return t;
}();

// The grenades' updates go to every player but the server's own.
static void NetServices_SendToClients(const uint8* pBody, int32 nSize) {
    const int32 nLocal = NetManager_GetLocalId();
    for (NetworkClient* ptClient = NetManager_GetClient(); ptClient; ptClient = NetManager_GetNextClient(ptClient))
        if (ptClient->nNetworkId != nLocal) NetManager_SendMessage(nLocal, pBody, nSize, ptClient->nNetworkId, 1);
}

static const GrenadeNetSlots netservices_tGrenadeSlots = [] {
    GrenadeNetSlots t{};
    t.pfIsClient = [] { return NetManager_IsServer() ? 0 : 1; };
    t.pfSendToClients = NetServices_SendToClients;
    return t;
}();

static const AIGunNetSlots netservices_tAIGunSlots = [] {
    AIGunNetSlots t{};
    t.pfIsHoldFire = [] { return NetManager_GetNetworkMode() == 1 && NetManager_IsHoldFire() ? 1 : 0; };
    return t;
}();

void NetServices_ProvideSlots(void) {
    App_InstallSlots(&netservices_tAppSlots);
    Game_InstallSlots(&netservices_tGameSlots);
    World_InstallSlots(&netservices_tWorldSlots);
    Menus_InstallSlots(&netservices_tMenuSlots);
    NetFlow_InstallSlots(&netservices_tNetFlowSlots);
    WeaponNet_InstallSlots(&netservices_tWeaponSlots);
    GrenadeNet_InstallSlots(&netservices_tGrenadeSlots);
    AIGunNet_InstallSlots(&netservices_tAIGunSlots);
    NetModes_ProvideSlots();
}

void NetServices_WithdrawSlots(void) {
    NetModes_WithdrawSlots();
    AIGunNet_RemoveSlots(&netservices_tAIGunSlots);
    GrenadeNet_RemoveSlots(&netservices_tGrenadeSlots);
    WeaponNet_RemoveSlots(&netservices_tWeaponSlots);
    NetFlow_RemoveSlots(&netservices_tNetFlowSlots);
    Menus_RemoveSlots(&netservices_tMenuSlots);
    World_RemoveSlots(&netservices_tWorldSlots);
    Game_RemoveSlots(&netservices_tGameSlots);
    App_RemoveSlots(&netservices_tAppSlots);
}
