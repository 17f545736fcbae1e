// The flow requests. Each one is a fixed list of steps over the menus, the game and the
// multiplayer session; those subsystems hand their steps in through the neighbour slots, and a
// request whose subsystem is not built yet does nothing beyond switching the state. Failures of
// the network are shown on the loading screen for five seconds and lead back to the menu.
#include "app/flowrequest.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/neighbours.h"
#include "base/appcontext.h"

// Calls a slot when it is filled; an empty slot gives a zero result.
template <typename R, typename... A, typename... B>
static R Call(R (*pfSlot)(A...), B... tArgs) {
    return pfSlot ? pfSlot(tArgs...) : R();
}

#define FLOW_LOADING_STEPS 10
#define FLOW_MESSAGE_SIZE 256
#define FLOW_FAILURE_WAIT_MS 5000

static const AppGameServices* Game(void) { return App_GetNeighbours()->ptGame; }
static const AppMenuServices* Menu(void) { return App_GetNeighbours()->ptMenu; }
static const AppNetServices* Net(void) { return App_GetNeighbours()->ptNet; }

static void FlowRequest_Log(const char* zText) { Call(Net()->pfLog, zText); }

// Prints a language text (with up to three texts put in) on the loading screen.
static void FlowRequest_PrintText(const char* zKey, const char* zText1 = nullptr, const char* zText2 = nullptr) {
    char zText[FLOW_MESSAGE_SIZE] = "";
    if (Game()->pfFormatText)
        Game()->pfFormatText(zText, sizeof(zText), zKey, zText1, zText2, nullptr);
    else
        snprintf(zText, sizeof(zText), "%s", zKey);
    Call(Menu()->pfPrintLoading, (const char*)zText);
}

static void FlowRequest_ShowLoadingScreen(Flow* ptFlow) {
    FlowRequest_Log("Created loading screen\n");
    ptFlow->ptLoadingScreen = Call(Menu()->pfShowLoadingScreen, FLOW_LOADING_STEPS, App_GetMissionId(), 1);
    Call(Menu()->pfSetLoadingTextColour, 1.0f, 1.0f, 1.0f);
}

static void FlowRequest_FreeLoadingScreen(Flow* ptFlow) {
    if (!ptFlow->ptLoadingScreen) return;
    Call(Menu()->pfFreeLoadingScreen, ptFlow->ptLoadingScreen);
    ptFlow->ptLoadingScreen = nullptr;
    FlowRequest_Log("Deleted loading screen\n");
}

static void FlowRequest_ClearGameStarted(void) {
    Call(Net()->pfClearGameStarted);
    FlowRequest_Log("GameStarted false\n");
}

void FlowRequest_DeleteGame(void) {
    QTask* ptGame = Call(Game()->pfGetGame);
    if (ptGame) QTask_Delete(ptGame);
}

/*
==============================================================================
INTRO AND MENUS
==============================================================================
*/
// The context an IntroScreen task is created with.
struct FlowIntroContext {
    int32 nPictures;
    const char* const* pzPictures;
    int32 isKeepMode;  // 0: the intro switches to its own display mode
};

void FlowRequest_Intro(Flow* ptFlow, int32 nPictures, const char* const* pzPictures, int32 isKeepMode) {
    uint16 eIntro = QTaskType_Find("IntroScreen");
    if (eIntro == QTASK_TYPE_UNDEFINED || !ptFlow->ptScreen) {
        App_NotBuilt("the intro screen");
        return;
    }
    FlowIntroContext tContext{nPictures, pzPictures, isKeepMode};
    QTask_New(ptFlow->ptScreen, eIntro, &tContext, __FILE__, __LINE__);
}

void FlowRequest_MainMenu(Flow* ptFlow, int32 eRequest) {
    if (eRequest == FLOW_EVENT_MULTIPLAYER_MENU || eRequest == FLOW_EVENT_GAME_MENU) {
        if (App_GetNetworkMode() == 1) FlowRequest_ClearGameStarted();
        FlowRequest_DeleteGame();
        ptFlow->eState = FLOW_EVENT_MAINMENU;
    }
    // A program started straight into a network game from its command line has no menu to go
    // back to: leaving the game ends it.
    if (App_GetNetworkMode() != 0 && !AppContext_IsIntro()) {
        ptFlow->eRequest = FLOW_EVENT_QUIT;
        return;
    }
    const AppMenuServices* ptMenu = Menu();
    if (!ptMenu->pfLoadMenuManager) {
        App_NotBuilt("the main menu");
        return;
    }
    Call(Game()->pfLoadFonts);
    if (!Call(ptMenu->pfHasMenuManager)) ptMenu->pfLoadMenuManager(&ptFlow->tQTask, "LOCAL:menusystem\\mainmenu.qsc");
    Call(Game()->pfUnloadFonts);
    if (App_GetNetworkMode() != 1) return;
    const int32 anMultiplayer[] = {900, 917, 924};
    const int32 anGame[] = {900, 917, 919};
    const int32* pnScreens = eRequest == FLOW_EVENT_MULTIPLAYER_MENU ? anMultiplayer
                             : eRequest == FLOW_EVENT_GAME_MENU      ? anGame
                                                                     : nullptr;
    for (int32 i = 0; pnScreens && i < 3; i++) Call(ptMenu->pfGotoScreen, pnScreens[i], 2);
}

/*
==============================================================================
SINGLE PLAYER, RESTART, JOIN
==============================================================================
*/
static void FlowRequest_SinglePlayer(Flow* ptFlow) {
    if (!Game()->pfNewGame) {
        App_NotBuilt("the single-player game");
        return;
    }
    if (!ptFlow->ptLoadingScreen) FlowRequest_ShowLoadingScreen(ptFlow);
    Game()->pfNewGame(ptFlow->ptLoadingScreen, &ptFlow->tQTask);
    FlowRequest_FreeLoadingScreen(ptFlow);
    Flow_SetTickRate(GAME_FREQUENCY);
}

void FlowRequest_Restart(Flow* ptFlow) {
    if (!Game()->pfRestartLevel) {
        App_NotBuilt("the level restart");
        return;
    }
    if (App_GetNetworkMode() == 1) FlowRequest_ClearGameStarted();
    Game()->pfRestartLevel();
    Call(Net()->pfSetGameStarted, 1);
    Flow_SetTickRate(GAME_FREQUENCY);
    ptFlow->eState = FLOW_EVENT_GAME;
}

// Leaves the sequence after a failure shown on the loading screen: five seconds to read it,
// then back to the multiplayer menu.
static void FlowRequest_FailToMenu(Flow* ptFlow) {
    App_Sleep(FLOW_FAILURE_WAIT_MS);
    FlowRequest_FreeLoadingScreen(ptFlow);
    ptFlow->eRequest = FLOW_EVENT_MULTIPLAYER_MENU;
}

void FlowRequest_Join(Flow* ptFlow) {
    const AppNetServices* ptNet = Net();
    if (!ptNet->pfFindSession) {
        App_NotBuilt("joining a multiplayer game");
        return;
    }
    const char* zPassword = Call(ptNet->pfGetLocalPassword);
    Call(ptNet->pfSetLocalPlayer, AppContext_GetPlayerName(),
         (!zPassword || !zPassword[0]) ? AppContext_GetPassword() : (const char*)nullptr);
    Call(Game()->pfApplyDisplayMode);
    Call(Menu()->pfLoadStatusMessages);
    if (!ptFlow->ptLoadingScreen) FlowRequest_ShowLoadingScreen(ptFlow);
    char zAddress[64];
    snprintf(zAddress, sizeof(zAddress), "[%s:%d]", AppContext_GetIP(), AppContext_GetPort());
    FlowRequest_PrintText("mp/load_response_wait", zAddress);
    FlowRequest_Log("Flow: Waiting for server response....(max 25 seconds)\n");
    if (ptNet->pfFindSession(AppContext_GetIP(), AppContext_GetPort(), 25000)) {
        FlowRequest_Log("Flow: Found game at ip:port, starting client...\n");
        FlowRequest_PrintText("mp/load_game_found");
        ptFlow->eRequest = FLOW_EVENT_GAME;
        return;
    }
    FlowRequest_Log("Flow: Could not find game at given socket, exiting to menu..");
    FlowRequest_PrintText("mp/load_game_not_found");
    FlowRequest_FailToMenu(ptFlow);
}

/*
==============================================================================
MULTIPLAYER CONNECT-AND-LOAD SEQUENCE
==============================================================================
*/
void FlowRequest_FormatRefusal(int32 nReason, char* zOut, int32 nSize) {
    static const char* const azKeys[] = {"mp/load_access_unknown", "mp/load_access_password",
                                         "mp/load_access_banned",  "mp/load_access_full",
                                         "mp/load_access_wrongmap", "mp/load_access_noID",
                                         "mp/load_access_IN_USE",  "mp/load_access_noresponse",
                                         "mp/load_access_unknown"};
    // Reason 8 (no response) is shown as 7, and reason 7 as the unknown reason 8.
    int32 nShown = (nReason >= 0 && nReason <= 6) ? nReason : nReason == 8 ? 7 : 8;
    char zReason[FLOW_MESSAGE_SIZE] = "";
    if (Game()->pfFormatText)
        Game()->pfFormatText(zReason, sizeof(zReason), azKeys[nShown], nullptr, nullptr, nullptr);
    else
        snprintf(zReason, sizeof(zReason), "%s", azKeys[nShown]);
    snprintf(zOut, (size_t)(nSize < FLOW_MESSAGE_SIZE ? nSize : FLOW_MESSAGE_SIZE), "[%d] %s", nShown, zReason);
}

static void FlowRequest_Multiplayer(Flow* ptFlow) {
    const AppNetServices* ptNet = Net();
    if (!ptNet->pfIsInterfaceRunning) {
        App_NotBuilt("the multiplayer game");
        return;
    }
    bool isConnected = ptNet->pfIsInterfaceRunning() != 0;
    FlowRequest_ClearGameStarted();
    bool isHost = isConnected ? Call(ptNet->pfGetLocalNetworkId) == 0 : !Call(ptNet->pfIsSessionSelected);
    FlowRequest_FreeLoadingScreen(ptFlow);
    if (!isConnected) {
        if (isHost) Call(ptNet->pfInitServerSession);
        Call(Game()->pfSetMapId, Call(ptNet->pfGetSessionMapId));
    }
    FlowRequest_ShowLoadingScreen(ptFlow);

    if (!isHost && !isConnected) {
        const char* zPassword = Call(ptNet->pfGetLocalPassword);
        bool isClosed = !Call(ptNet->pfIsSessionOpen) && (!zPassword || !zPassword[0]);
        bool isOtherVersion = !Call(ptNet->pfIsVersionCompatible);
        bool isFull = !Call(ptNet->pfHasServerRoom);
        if (isClosed || isOtherVersion || isFull) {
            FlowRequest_Log("Aborting game lanch, selected game is not joinable\n");
            if (isOtherVersion)
                FlowRequest_PrintText("mp/load_game_not_joinable_version", Call(ptNet->pfGetLocalVersion),
                                      Call(ptNet->pfGetSessionVersion));
            else if (isClosed)
                FlowRequest_PrintText("mp/load_access_password");
            else if (isFull)
                FlowRequest_PrintText("mp/load_game_not_joinable_full");
            else
                Call(Menu()->pfPrintLoading, "Unforseen error path, exiting");
            Call(ptNet->pfCloseClientSocket);
            FlowRequest_Log("Game socket closed\n");
            App_Sleep(FLOW_FAILURE_WAIT_MS);
            FlowRequest_FreeLoadingScreen(ptFlow);
            Call(Menu()->pfFreeStatusMessages);
            ptFlow->eRequest = FLOW_EVENT_MULTIPLAYER_MENU;
            return;
        }
        FlowRequest_PrintText("mp/load_access_ok");
        Call(ptNet->pfInitClockSync);
    }

    Call(ptNet->pfPushState, 1);
    if (!isConnected) {
        Call(ptNet->pfResetVoteState);
        if (isHost)
            Call(ptNet->pfStartServerInterface, Call(ptNet->pfGetPort));
        else
            Call(ptNet->pfStartClientInterface);
        if (!ptNet->pfIsInterfaceRunning()) {
            FlowRequest_Log("Could not connect, aborting...\n");
            FlowRequest_PrintText("mp/load_connect_failed");
            App_Sleep(FLOW_FAILURE_WAIT_MS);
            FlowRequest_FreeLoadingScreen(ptFlow);
            Call(Menu()->pfFreeStatusMessages);
            FlowRequest_Log("Closing socket\n");
            Call(ptNet->pfCloseClientSocket);
            ptFlow->eRequest = FLOW_EVENT_MULTIPLAYER_MENU;
            Call(ptNet->pfPopState);
            return;
        }
        Call(ptNet->pfResetForSearch);
    }
    if (!isHost) Call(ptNet->pfMapControlResetState);
    Call(ptNet->pfResetVotes);

    App_Sleep(500);
    Call(Menu()->pfPrintLoading, "");
    App_Sleep(500);
    Call(Game()->pfNewGame, ptFlow->ptLoadingScreen, &ptFlow->tQTask);
    Flow_SetTickRate(GAME_FREQUENCY);

    auto StoreLocalSession = [&] {
        Call(ptNet->pfStoreLocalTeam);
        Call(ptNet->pfSetLocalSessionMode, 10);
        Call(Menu()->pfSetMenuManagerGameFlag);
    };
    if (isHost)
        Call(ptNet->pfFillSessionInfo);
    else
        Call(ptNet->pfMapControlResetState);
    StoreLocalSession();
    if (isConnected) {
        Call(ptNet->pfRemoveAllClients);
        Call(ptNet->pfListClients);
        StoreLocalSession();
    }
    if (isHost) {
        if (!isConnected) Call(ptNet->pfCreateLocalPlayer);
        Call(ptNet->pfMapControlStartRound);
        Call(ptNet->pfTeamManagerReset);
    }
    Call(ptNet->pfPopState);
    if (isHost) {
        Call(ptNet->pfMapControlSetLoading, 0);
        FlowRequest_Log("MapControl_SetLoading(): set to FALSE\n");
        Call(ptNet->pfSendTeamScores);
    }
    Call(ptNet->pfSetGameStarted, 1);
    if (!isConnected) {
        Call(ptNet->pfTouchAllClients);
        FlowRequest_Log("First time loading: Reset the input timer\n");
    }

    if (isHost) {
        if (!isConnected) {
            FlowRequest_PrintText("mp/load_gamespy");
            Call(ptNet->pfCreateGameSpyTask);
            FlowRequest_PrintText("mp/load_ASE");
            Call(ptNet->pfCreateASETask);
            Call(ptNet->pfCreateConsoledTask);
        }
        FlowRequest_FreeLoadingScreen(ptFlow);
        return;
    }
    if (isConnected) {
        // A new map of the running game: wait until the server has loaded it too.
        FlowRequest_Log("Waiting for server to finish loading map...\n");
        FlowRequest_PrintText("mp/load_server_map_wait");
        if (!Call(ptNet->pfWaitUntilState, 2, 0.15f, 50)) {
            FlowRequest_PrintText("mp/load_server_map_failed");
            App_Sleep(FLOW_FAILURE_WAIT_MS);
            FlowRequest_FreeLoadingScreen(ptFlow);
            Call(ptNet->pfLeaveGame);
            Call(ptNet->pfQuit);
            return;
        }
        FlowRequest_Log("Server finished loading map\n");
        FlowRequest_PrintText("mp/load_server_map_OK");
        FlowRequest_FreeLoadingScreen(ptFlow);
        return;
    }
    FlowRequest_Log("Flow: Waiting for server to respond to connect request...\n");
    FlowRequest_PrintText("mp/load_accept_wait");
    if (!Call(ptNet->pfClientConnect, 50, 4500)) {
        FlowRequest_PrintText("mp/load_lostcontact");
        FlowRequest_Log("Flow: Client did not receive any connect response from server");
    } else if (Call(ptNet->pfIsConnecting)) {
        FlowRequest_PrintText("mp/load_initcontact");
        FlowRequest_Log("Flow: Client connection success\n");
        FlowRequest_FreeLoadingScreen(ptFlow);
        return;
    } else {
        char zRefusal[FLOW_MESSAGE_SIZE];
        FlowRequest_FormatRefusal(Call(ptNet->pfGetRefusalReason), zRefusal, sizeof(zRefusal));
        FlowRequest_Log(zRefusal);
        Call(Menu()->pfPrintLoading, (const char*)zRefusal);
        FlowRequest_FailToMenu(ptFlow);
        Call(ptNet->pfResetSession);
    }
    FlowRequest_FreeLoadingScreen(ptFlow);
}

void FlowRequest_Game(Flow* ptFlow) {
    Call(Game()->pfApplyDisplayMode);
    Call(Menu()->pfLoadStatusMessages);
    switch (App_GetNetworkMode()) {
        case 0: FlowRequest_SinglePlayer(ptFlow); break;
        case 1: FlowRequest_Multiplayer(ptFlow); break;
        default: break;
    }
}
