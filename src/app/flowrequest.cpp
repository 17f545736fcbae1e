// The flow requests. Each one is a fixed list of steps over the menus and the game, which hand
// their steps in through the neighbour slots; the multiplayer session carries out its own requests
// (joining, the connect-and-load sequence) behind one slot each. A request whose subsystem is not
// built yet does nothing beyond switching the state.
#include "app/flowrequest.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/appslots.h"
#include "base/appcontext.h"

#define FLOW_LOADING_STEPS 10
#define FLOW_MESSAGE_SIZE 256
#define FLOW_FAILURE_WAIT_MS 5000

static const AppSlots* Game(void) { return App_GetSlots(); }
static const AppSlots* Menu(void) { return App_GetSlots(); }
static const AppSlots* Net(void) { return App_GetSlots(); }

static void FlowRequest_Log(const char* zText) { Slots_Call(Net()->pfNetLog, zText); }

void FlowRequest_FormatText(char* zOut, int32 nSize, const char* zKey, const char* zText1, const char* zText2) {
    if (nSize <= 0) return;
    zOut[0] = 0;
    if (Game()->pfFormatText)
        Game()->pfFormatText(zOut, nSize, zKey, zText1, zText2, nullptr);
    else
        snprintf(zOut, (size_t)nSize, "%s", zKey);
}

void FlowRequest_PrintText(const char* zKey, const char* zText1, const char* zText2) {
    char zText[FLOW_MESSAGE_SIZE];
    FlowRequest_FormatText(zText, sizeof(zText), zKey, zText1, zText2);
    Slots_Call(Menu()->pfPrintLoading, (const char*)zText);
}

void FlowRequest_ShowLoadingScreen(Flow* ptFlow) {
    FlowRequest_Log("Created loading screen\n");
    ptFlow->ptLoadingScreen = Slots_Call(Menu()->pfShowLoadingScreen, FLOW_LOADING_STEPS, App_GetMissionId(), 1);
    Slots_Call(Menu()->pfSetLoadingTextColour, 1.0f, 1.0f, 1.0f);
}

void FlowRequest_FreeLoadingScreen(Flow* ptFlow) {
    if (!ptFlow->ptLoadingScreen) return;
    Slots_Call(Menu()->pfFreeLoadingScreen, ptFlow->ptLoadingScreen);
    ptFlow->ptLoadingScreen = nullptr;
    FlowRequest_Log("Deleted loading screen\n");
}

void FlowRequest_ClearGameStarted(void) {
    Slots_Call(Net()->pfClearGameStarted);
    FlowRequest_Log("GameStarted false\n");
}

void FlowRequest_DeleteGame(void) {
    QTask* ptGame = Slots_Call(Game()->pfGetGame);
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
        // When a failure brought it here, the program ends because of it.
        App_EndWithFailure();
        ptFlow->eRequest = FLOW_EVENT_QUIT;
        return;
    }
    // Back at the menu, which shows what went wrong: the program goes on.
    App_SetFailure(nullptr);
    const AppSlots* ptMenu = Menu();
    if (!ptMenu->pfLoadMenuManager) {
        App_NotBuilt("the main menu");
        return;
    }
    Slots_Call(Game()->pfLoadFonts);
    if (!Slots_Call(ptMenu->pfHasMenuManager)) ptMenu->pfLoadMenuManager(&ptFlow->tQTask, "LOCAL:menusystem\\mainmenu.qsc");
    Slots_Call(Game()->pfUnloadFonts);
    if (App_GetNetworkMode() != 1) return;
    const int32 anMultiplayer[] = {900, 917, 924};
    const int32 anGame[] = {900, 917, 919};
    const int32* pnScreens = eRequest == FLOW_EVENT_MULTIPLAYER_MENU ? anMultiplayer
                             : eRequest == FLOW_EVENT_GAME_MENU      ? anGame
                                                                     : nullptr;
    for (int32 i = 0; pnScreens && i < 3; i++) Slots_Call(ptMenu->pfGotoScreen, pnScreens[i], 2);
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
    Slots_Call(Net()->pfSetGameStarted, 1);
    Flow_SetTickRate(GAME_FREQUENCY);
    ptFlow->eState = FLOW_EVENT_GAME;
}

void FlowRequest_FailToMenu(Flow* ptFlow) {
    App_Sleep(FLOW_FAILURE_WAIT_MS);
    FlowRequest_FreeLoadingScreen(ptFlow);
    ptFlow->eRequest = FLOW_EVENT_MULTIPLAYER_MENU;
}

void FlowRequest_Join(Flow* ptFlow) {
    if (!Net()->pfNetJoin) {
        App_NotBuilt("joining a multiplayer game");
        return;
    }
    Net()->pfNetJoin(ptFlow);
}

static void FlowRequest_Multiplayer(Flow* ptFlow) {
    if (!Net()->pfNetGame) {
        App_NotBuilt("the multiplayer game");
        return;
    }
    Net()->pfNetGame(ptFlow);
}

void FlowRequest_Game(Flow* ptFlow) {
    Slots_Call(Game()->pfApplyDisplayMode);
    Slots_Call(Menu()->pfLoadStatusMessages);
    switch (App_GetNetworkMode()) {
        case 0: FlowRequest_SinglePlayer(ptFlow); break;
        case 1: FlowRequest_Multiplayer(ptFlow); break;
        default: break;
    }
}
