// The multiplayer session's flow requests: joining the server of the command line (request 10)
// and the connect-and-load sequence of a multiplayer game (request 4), as the Flow hands them over.
// The steps are the network manager's, through one slot record (NetFlowSlots) that tests put fakes
// over; the menus and the game are reached through the shell's slots. Failures of the network are
// shown on the loading screen for five seconds and lead back to the menu, and so does a session that
// ends without the player (NetFlow_EndSession). The long waits of joining show how long they have
// waited.
#include "net/netflow.h"

#include <cstdarg>
#include <cstdio>

#include "app/app.h"
#include "app/appslots.h"
#include "app/flowrequest.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "net/netlobbynatives.h"
#include "net/netlog.h"

#define NETFLOW_MESSAGE_SIZE 256
#define NETFLOW_FAILURE_WAIT_MS 5000

static void NetFlow_SetFailure(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));

SLOTS_DEFINE(NetFlow, NetFlowSlots, NETFLOW_SLOTS)

static const AppSlots* Game(void) { return App_GetSlots(); }
static const AppSlots* Menu(void) { return App_GetSlots(); }
static void NetFlow_Log(const char* zText) { Slots_Call(NetFlow_GetSlots()->pfLog, zText); }

/*
==============================================================================
WAITS
==============================================================================
*/
// The line that a wait of joining shows on the loading screen; the seconds waited follow it.
static char netflow_zWaiting[NETFLOW_MESSAGE_SIZE];

static void NetFlow_ShowWaiting(int32 nSeconds) {
    char zText[NETFLOW_MESSAGE_SIZE + 16];
    snprintf(zText, sizeof(zText), "%s (%d s)", netflow_zWaiting, (int)nSeconds);
    Slots_Call(Menu()->pfPrintLoading, (const char*)zText);
}

// A wait of joining begins: its text on the loading screen, then each second it has waited, so
// that a wait for a server that does not answer is not mistaken for a program that hangs.
static void NetFlow_BeginWait(const char* zKey, const char* zText = nullptr) {
    FlowRequest_FormatText(netflow_zWaiting, sizeof(netflow_zWaiting), zKey, zText);
    Slots_Call(Menu()->pfPrintLoading, (const char*)netflow_zWaiting);
    Slots_Call(NetFlow_GetSlots()->pfSetWaitObserver, NetFlow_ShowWaiting);
}

static void NetFlow_EndWait(void) {
    Slots_Call(NetFlow_GetSlots()->pfSetWaitObserver, (NetManagerWaitObserver) nullptr);
}

void NetFlow_Join(Flow* ptFlow) {
    const NetFlowSlots* ptNet = NetFlow_GetSlots();
    const char* zPassword = Slots_Call(ptNet->pfGetLocalPassword);
    Slots_Call(ptNet->pfSetLocalPlayer, AppContext_GetPlayerName(),
         (!zPassword || !zPassword[0]) ? AppContext_GetPassword() : (const char*)nullptr);
    Slots_Call(Game()->pfApplyDisplayMode);
    Slots_Call(Menu()->pfLoadStatusMessages);
    if (!ptFlow->ptLoadingScreen) FlowRequest_ShowLoadingScreen(ptFlow);
    char zAddress[64];
    snprintf(zAddress, sizeof(zAddress), "[%s:%d]", AppContext_GetIP(), AppContext_GetPort());
    NetFlow_BeginWait("mp/load_response_wait", zAddress);
    NetFlow_Log("Flow: Waiting for server response....(max 25 seconds)\n");
    int isFound = ptNet->pfFindSession(AppContext_GetIP(), AppContext_GetPort(), 25000);
    NetFlow_EndWait();
    if (isFound) {
        NetFlow_Log("Flow: Found game at ip:port, starting client...\n");
        FlowRequest_PrintText("mp/load_game_found");
        ptFlow->eRequest = FLOW_EVENT_GAME;
        return;
    }
    NetFlow_Log("Flow: Could not find game at given socket, exiting to menu..");
    FlowRequest_PrintText("mp/load_game_not_found");
    NetFlow_SetFailure("no game answered at %s:%d", AppContext_GetIP(), AppContext_GetPort());
    FlowRequest_FailToMenu(ptFlow);
}


// The reason a failed join or host ends the program with when it has no menu to go back to (the
// screen's texts are the language's; this line is for the shell that started the program).
static void NetFlow_SetFailure(const char* zFormat, ...) {
    char zReason[NETFLOW_MESSAGE_SIZE];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zReason, sizeof(zReason), zFormat, tArgs);
    va_end(tArgs);
    App_SetFailure(zReason);
}

void NetFlow_FormatRefusal(int32 nReason, char* zOut, int32 nSize) {
    static const char* const azKeys[] = {"mp/load_access_unknown", "mp/load_access_password",
                                         "mp/load_access_banned",  "mp/load_access_full",
                                         "mp/load_access_wrongmap", "mp/load_access_noID",
                                         "mp/load_access_IN_USE",  "mp/load_access_noresponse",
                                         "mp/load_access_unknown"};
    // Reason 8 (no response) is shown as 7, and reason 7 as the unknown reason 8.
    int32 nShown = (nReason >= 0 && nReason <= 6) ? nReason : nReason == 8 ? 7 : 8;
    char zReason[NETFLOW_MESSAGE_SIZE];
    FlowRequest_FormatText(zReason, sizeof(zReason), azKeys[nShown]);
    snprintf(zOut, (size_t)(nSize < NETFLOW_MESSAGE_SIZE ? nSize : NETFLOW_MESSAGE_SIZE), "[%d] %s", nShown, zReason);
}

// A map without its mission or without a spawn area of each team cannot be played in teams: the
// player (or the server's admin) is told what it lacks on the loading screen and in the log (on a
// dedicated server its standard output). 0 for such a map, what it lacks in zLack. A client's
// session goes on (he watches the map from the world's origin); the server refuses such a map of
// its map list (kind "MULT"); another mission given on its command line is served as it is.
static int NetFlow_SayWhatTheMapLacks(char* zLack, int32 nSize) {
    zLack[0] = 0;
    const LobbyGameSlots* ptLobby = LobbyGame_GetSlots();
    if (!ptLobby->pfCheckMap || ptLobby->pfCheckMap(zLack, nSize)) return 1;
    char zLine[NETFLOW_MESSAGE_SIZE + 48];
    snprintf(zLine, sizeof(zLine), "Flow: the map cannot be played in teams: %s\n", zLack);
    NetFlow_Log(zLine);
    Slots_Call(Menu()->pfPrintLoading, (const char*)zLack);
    return 0;
}

void NetFlow_Game(Flow* ptFlow) {
    const NetFlowSlots* ptNet = NetFlow_GetSlots();
    bool isConnected = ptNet->pfIsInterfaceRunning() != 0;
    FlowRequest_ClearGameStarted();
    bool isHost = isConnected ? Slots_Call(ptNet->pfGetLocalNetworkId) == 0 : !Slots_Call(ptNet->pfIsSessionSelected);
    FlowRequest_FreeLoadingScreen(ptFlow);
    if (!isConnected) {
        if (isHost) Slots_Call(ptNet->pfInitServerSession);
        Slots_Call(Game()->pfSetMapId, Slots_Call(ptNet->pfGetSessionMapId));
    }
    FlowRequest_ShowLoadingScreen(ptFlow);

    if (!isHost && !isConnected) {
        const char* zPassword = Slots_Call(ptNet->pfGetLocalPassword);
        bool isClosed = !Slots_Call(ptNet->pfIsSessionOpen) && (!zPassword || !zPassword[0]);
        bool isOtherVersion = !Slots_Call(ptNet->pfIsVersionCompatible);
        bool isFull = !Slots_Call(ptNet->pfHasServerRoom);
        if (isClosed || isOtherVersion || isFull) {
            NetFlow_Log("Aborting game lanch, selected game is not joinable\n");
            if (isOtherVersion)
                FlowRequest_PrintText("mp/load_game_not_joinable_version", Slots_Call(ptNet->pfGetLocalVersion),
                                      Slots_Call(ptNet->pfGetSessionVersion));
            else if (isClosed)
                FlowRequest_PrintText("mp/load_access_password");
            else if (isFull)
                FlowRequest_PrintText("mp/load_game_not_joinable_full");
            else
                Slots_Call(Menu()->pfPrintLoading, "Unforseen error path, exiting");
            NetFlow_SetFailure("the game at %s:%d cannot be joined (%s)", AppContext_GetIP(), AppContext_GetPort(),
                               isOtherVersion ? "another version" : isClosed ? "a password is needed" : "full");
            Slots_Call(ptNet->pfCloseClientSocket);
            NetFlow_Log("Game socket closed\n");
            App_Sleep(NETFLOW_FAILURE_WAIT_MS);
            FlowRequest_FreeLoadingScreen(ptFlow);
            Slots_Call(Menu()->pfFreeStatusMessages);
            ptFlow->eRequest = FLOW_EVENT_MULTIPLAYER_MENU;
            return;
        }
        FlowRequest_PrintText("mp/load_access_ok");
        Slots_Call(ptNet->pfInitClockSync);
    }

    Slots_Call(ptNet->pfPushState, 1);
    if (!isConnected) {
        Slots_Call(ptNet->pfResetVoteState);
        if (isHost)
            Slots_Call(ptNet->pfStartServerInterface, Slots_Call(ptNet->pfGetPort));
        else
            Slots_Call(ptNet->pfStartClientInterface);
        if (!ptNet->pfIsInterfaceRunning()) {
            NetFlow_Log("Could not connect, aborting...\n");
            FlowRequest_PrintText("mp/load_connect_failed");
            // The reason is in the multiplayer log; a program that found its folder's log written by
            // another one has its lines on standard output only, so the text names where to look.
            if (isHost)
                NetFlow_SetFailure("the server could not open port %d (%s says why)",
                                   (int)Slots_Call(ptNet->pfGetPort), NetLog_GetPlace());
            else
                NetFlow_SetFailure("the client could not open its network socket (%s says why)", NetLog_GetPlace());
            App_Sleep(NETFLOW_FAILURE_WAIT_MS);
            FlowRequest_FreeLoadingScreen(ptFlow);
            Slots_Call(Menu()->pfFreeStatusMessages);
            NetFlow_Log("Closing socket\n");
            Slots_Call(ptNet->pfCloseClientSocket);
            ptFlow->eRequest = FLOW_EVENT_MULTIPLAYER_MENU;
            Slots_Call(ptNet->pfPopState);
            return;
        }
        Slots_Call(ptNet->pfResetForSearch);
    }
    if (!isHost) Slots_Call(ptNet->pfMapControlResetState);
    Slots_Call(ptNet->pfResetVotes);

    App_Sleep(500);
    Slots_Call(Menu()->pfPrintLoading, "");
    App_Sleep(500);
    Slots_Call(Game()->pfNewGame, ptFlow->ptLoadingScreen, &ptFlow->tQTask);
    Flow_SetTickRate(GAME_FREQUENCY);
    char zLack[NETFLOW_MESSAGE_SIZE];
    if (!NetFlow_SayWhatTheMapLacks(zLack, (int32)sizeof(zLack)) && isHost &&
        Slots_Call(ptNet->pfIsMultiplayerMap, Slots_Call(ptNet->pfGetSessionMapId))) {
        // A multiplayer map nobody could spawn on: the server ends its session with the reason.
        NetFlow_Log("Flow: the server refuses the map\n");
        NetFlow_SetFailure("the server refuses the map: %s", zLack);
        App_Sleep(NETFLOW_FAILURE_WAIT_MS);
        FlowRequest_FreeLoadingScreen(ptFlow);
        Slots_Call(ptNet->pfPopState);
        Slots_Call(ptNet->pfQuit);
        return;
    }

    auto StoreLocalSession = [&] {
        Slots_Call(ptNet->pfStoreLocalTeam);
        Slots_Call(ptNet->pfSetLocalSessionMode, 10);
        Slots_Call(Menu()->pfSetMenuManagerGameFlag);
    };
    if (isHost)
        Slots_Call(ptNet->pfFillSessionInfo);
    else
        Slots_Call(ptNet->pfMapControlResetState);
    StoreLocalSession();
    if (isConnected) {
        Slots_Call(ptNet->pfRemoveAllClients);
        Slots_Call(ptNet->pfListClients);
        StoreLocalSession();
    }
    if (isHost) {
        if (!isConnected) Slots_Call(ptNet->pfCreateLocalPlayer);
        Slots_Call(ptNet->pfMapControlStartRound);
        Slots_Call(ptNet->pfTeamManagerReset);
    }
    Slots_Call(ptNet->pfPopState);
    if (isHost) {
        Slots_Call(ptNet->pfMapControlSetLoading, 0);
        NetFlow_Log("MapControl_SetLoading(): set to FALSE\n");
        Slots_Call(ptNet->pfSendTeamScores);
    }
    Slots_Call(ptNet->pfSetGameStarted, 1);
    if (!isConnected) {
        Slots_Call(ptNet->pfTouchAllClients);
        NetFlow_Log("First time loading: Reset the input timer\n");
    }

    if (isHost) {
        if (!isConnected) {
            FlowRequest_PrintText("mp/load_gamespy");
            Slots_Call(ptNet->pfCreateGameSpyTask);
            FlowRequest_PrintText("mp/load_ASE");
            Slots_Call(ptNet->pfCreateASETask);
            Slots_Call(ptNet->pfCreateConsoledTask);
        }
        FlowRequest_FreeLoadingScreen(ptFlow);
        return;
    }
    if (isConnected) {
        // A new map of the running game: wait until the server has loaded it too.
        NetFlow_Log("Waiting for server to finish loading map...\n");
        NetFlow_BeginWait("mp/load_server_map_wait");
        int isLoaded = Slots_Call(ptNet->pfWaitUntilState, 2, 0.15f, 50);
        NetFlow_EndWait();
        if (!isLoaded) {
            FlowRequest_PrintText("mp/load_server_map_failed");
            NetFlow_SetFailure("the server did not finish loading the next map");
            App_Sleep(NETFLOW_FAILURE_WAIT_MS);
            FlowRequest_FreeLoadingScreen(ptFlow);
            Slots_Call(ptNet->pfLeaveGame);
            Slots_Call(ptNet->pfQuit);
            return;
        }
        NetFlow_Log("Server finished loading map\n");
        FlowRequest_PrintText("mp/load_server_map_OK");
        FlowRequest_FreeLoadingScreen(ptFlow);
        return;
    }
    NetFlow_Log("Flow: Waiting for server to respond to connect request...\n");
    NetFlow_BeginWait("mp/load_accept_wait");
    int isAnswered = Slots_Call(ptNet->pfClientConnect, 50, 4500);
    NetFlow_EndWait();
    if (!isAnswered) {
        FlowRequest_PrintText("mp/load_lostcontact");
        NetFlow_Log("Flow: Client did not receive any connect response from server");
        NetFlow_SetFailure("the server at %s:%d did not answer the connect request", AppContext_GetIP(),
                           AppContext_GetPort());
    } else if (Slots_Call(ptNet->pfIsConnected)) {
        FlowRequest_PrintText("mp/load_initcontact");
        NetFlow_Log("Flow: Client connection success\n");
        FlowRequest_FreeLoadingScreen(ptFlow);
        return;
    } else {
        char zRefusal[NETFLOW_MESSAGE_SIZE];
        NetFlow_FormatRefusal(Slots_Call(ptNet->pfGetRefusalReason), zRefusal, sizeof(zRefusal));
        NetFlow_Log(zRefusal);
        Slots_Call(Menu()->pfPrintLoading, (const char*)zRefusal);
        static const char* const azReasons[] = {"for no reason given", "wrong password", "banned", "server full",
                                                "another map", "no player id left", "address already in use"};
        int32 nReason = Slots_Call(ptNet->pfGetRefusalReason);
        NetFlow_SetFailure("the server at %s:%d refused to let the player join: %s", AppContext_GetIP(),
                           AppContext_GetPort(), (nReason >= 1 && nReason <= 6) ? azReasons[nReason] : azReasons[0]);
        FlowRequest_FailToMenu(ptFlow);
        Slots_Call(ptNet->pfResetSession);
    }
    FlowRequest_FreeLoadingScreen(ptFlow);
}

/*
==============================================================================
A SESSION THAT ENDS WITHOUT THE PLAYER
==============================================================================
*/
void NetFlow_EndSession(const char* zKey, const char* zText, const char* zReason) {
    const NetFlowSlots* ptNet = NetFlow_GetSlots();
    // The reason stays in view while the program leaves (the server is asked to let the player go,
    // which waits for its answer): five seconds in all, as a failed join shows its own.
    Flow* ptFlow = Flow_GetFlowRecord();
    bool isOwnScreen = ptFlow && !ptFlow->ptLoadingScreen;
    if (isOwnScreen) FlowRequest_ShowLoadingScreen(ptFlow);
    FlowRequest_PrintText(zKey, zText);
    NetFlow_SetFailure("%s", zReason);
    int64 nShown = Timer_GetTime();
    Slots_Call(ptNet->pfLeaveGame);
    int64 nLeft = NETFLOW_FAILURE_WAIT_MS - (Timer_GetTime() - nShown);
    if (nLeft > 0) App_Sleep((uint32)nLeft);
    if (isOwnScreen) FlowRequest_FreeLoadingScreen(ptFlow);
    Slots_Call(ptNet->pfQuit);
}
