// The flow requests over fake menus, game and multiplayer services that record what was asked of them.
#include "app/flowrequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/neighbours.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/error.h"
#include "app_fixture.h"

namespace {

std::vector<std::string> g_tLog;
int64 g_nNow;
int g_isInterfaceRunning, g_isInterfaceStarts, g_isSessionSelected, g_isFound, g_isVersionOk, g_isAnswered,
    g_isConnecting, g_nRefusal;
int g_nLoadingScreens;
int g_nLoadingScreenTag;

void Log(const std::string& z) { g_tLog.push_back(z); }
bool Has(const std::string& z) { return std::find(g_tLog.begin(), g_tLog.end(), z) != g_tLog.end(); }
int Index(const std::string& z) {
    auto it = std::find(g_tLog.begin(), g_tLog.end(), z);
    return it == g_tLog.end() ? -1 : (int)(it - g_tLog.begin());
}

// The program's services with fakes in the slots of the menus, the game and the multiplayer.
void InstallFakes(AppGameServices& tGame, AppMenuServices& tMenu, AppNetServices& tNet) {
    tGame.pfFormatText = [](char* zOut, int32 nSize, const char* zKey, const char* z1, const char* z2, const char*) {
        snprintf(zOut, nSize, "%s%s%s%s%s", zKey, z1 ? " " : "", z1 ? z1 : "", z2 ? " " : "", z2 ? z2 : "");
    };
    tGame.pfNewGame = [](void*, QTask*) { Log("Game_New"); };
    tGame.pfApplyDisplayMode = [] { Log("Config_ApplyDisplayMode"); };
    tMenu.pfLoadStatusMessages = [] { Log("StatusMessages_Load"); };
    tMenu.pfFreeStatusMessages = [] { Log("StatusMessages_Free"); };
    tMenu.pfShowLoadingScreen = [](int32 nSteps, int32, int32 isMapText) -> void* {
        Log("LoadingScreen_Show " + std::to_string(nSteps) + " " + std::to_string(isMapText));
        g_nLoadingScreens++;
        return &g_nLoadingScreenTag;
    };
    tMenu.pfPrintLoading = [](const char* z) { Log(std::string("print ") + z); };
    tMenu.pfFreeLoadingScreen = [](void*) {
        Log("LoadingScreen_Free");
        g_nLoadingScreens--;
    };
    tNet.pfLog = [](const char* z) { Log(std::string("log ") + z); };
    tNet.pfFindSession = [](const char* zAddress, int32 nPort, int32 nTimeout) {
        Log("FindSession " + std::string(zAddress) + " " + std::to_string(nPort) + " " + std::to_string(nTimeout));
        return g_isFound;
    };
    tNet.pfIsInterfaceRunning = [] { return g_isInterfaceRunning; };
    tNet.pfIsSessionSelected = [] { return g_isSessionSelected; };
    tNet.pfIsSessionOpen = [] { return 1; };
    tNet.pfIsVersionCompatible = [] { return g_isVersionOk; };
    tNet.pfHasServerRoom = [] { return 1; };
    tNet.pfGetLocalVersion = [] { return "1.0"; };
    tNet.pfGetSessionVersion = [] { return "0.9"; };
    tNet.pfInitServerSession = [] { Log("InitServerSession"); };
    tNet.pfGetPort = [] { return (int32)26001; };
    tNet.pfStartServerInterface = [](int32 nPort) {
        Log("StartServerInterface " + std::to_string(nPort));
        g_isInterfaceRunning = g_isInterfaceStarts;
    };
    tNet.pfStartClientInterface = [] {
        Log("StartClientInterface");
        g_isInterfaceRunning = g_isInterfaceStarts;
    };
    tNet.pfPushState = [](int32 n) { Log("PushState " + std::to_string(n)); };
    tNet.pfPopState = [] { Log("PopState"); };
    tNet.pfCreateLocalPlayer = [] { Log("CreateLocalPlayer"); };
    tNet.pfCreateGameSpyTask = [] { Log("CreateGameSpyTask"); };
    tNet.pfCreateASETask = [] { Log("CreateASETask"); };
    tNet.pfCreateConsoledTask = [] { Log("CreateConsoledTask"); };
    tNet.pfSetGameStarted = [](int is) { Log("SetGameStarted " + std::to_string(is)); };
    tNet.pfClientConnect = [](int32 nTries, int32 nMs) {
        Log("ClientConnect " + std::to_string(nTries) + " " + std::to_string(nMs));
        return g_isAnswered;
    };
    tNet.pfIsConnecting = [] { return g_isConnecting; };
    tNet.pfGetRefusalReason = [] { return (int32)g_nRefusal; };
    tNet.pfResetSession = [] { Log("ResetSession"); };
    tNet.pfCloseClientSocket = [] { Log("CloseClientSocket"); };
}

int64 VirtualClock() { return g_nNow; }
void VirtualSleep(uint32 nMilliseconds) {
    Log("Sleep " + std::to_string(nMilliseconds));
    g_nNow += nMilliseconds;
}

class FlowRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tLog.clear();
        g_nNow = 1000;
        g_isInterfaceRunning = 0;
        g_isInterfaceStarts = 1;
        g_isSessionSelected = 1;
        g_isFound = 0;
        g_isVersionOk = 1;
        g_isAnswered = 1;
        g_isConnecting = 1;
        g_nRefusal = 0;
        g_nLoadingScreens = 0;
        InstallFakes(tGame, tMenu, tNet);
        App_SetNeighbours(&tNeighbours);
        Timer_SetClock(VirtualClock);
        App_SetSleepFunction(VirtualSleep);
    }
    void TearDown() override {
        if (Flow_Exists()) App_Shutdown();
        App_SetNeighbours(&Startup_tNeighbours);
        App_SetSleepFunction(nullptr);
        Timer_SetClock(nullptr);
        Error_ClearHandlers();
        EXPECT_EQ(g_nLoadingScreens, 0);  // every loading screen shown was freed
    }
    void Start(const char* zCmdLine) { StartProgram(zCmdLine, &tNeighbours); }
    void Frames(int nPasses) {
        for (int i = 0; i < nPasses && App_IsRunning(); i++) {
            App_Frame();
            g_nNow++;
        }
    }
    ScopedWorkFolder tFolder;
    AppGameServices tGame = *Startup_tNeighbours.ptGame;
    AppMenuServices tMenu = *Startup_tNeighbours.ptMenu;
    AppNetServices tNet = *Startup_tNeighbours.ptNet;
    const AppNeighbours tNeighbours = {&tGame, &tMenu, &tNet};
};

TEST_F(FlowRequestTest, JoinOfAServerThatDoesNotAnswerGoesBackToTheMenu) {
    Start("port26001 ip127.0.0.1 PlayerAnna");
    Frames(1);
    EXPECT_TRUE(Has("FindSession 127.0.0.1 26001 25000"));
    EXPECT_TRUE(Has("print mp/load_response_wait [127.0.0.1:26001]"));
    EXPECT_TRUE(Has("print mp/load_game_not_found"));
    EXPECT_LT(Index("print mp/load_game_not_found"), Index("Sleep 5000"));
    EXPECT_LT(Index("Sleep 5000"), Index("LoadingScreen_Free"));
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
    // Started into the game from the command line: the menu ends the program.
    Frames(3);
    EXPECT_FALSE(App_IsRunning());
}

TEST_F(FlowRequestTest, JoinedClientConnects) {
    g_isFound = 1;
    Start("port26001 ip127.0.0.1");
    Frames(1);
    EXPECT_TRUE(Has("print mp/load_game_found"));
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_GAME);
    g_tLog.clear();
    Frames(1);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_GAME);
    EXPECT_TRUE(Has("print mp/load_access_ok"));
    EXPECT_TRUE(Has("StartClientInterface"));
    EXPECT_LT(Index("PushState 1"), Index("Game_New"));
    EXPECT_LT(Index("Game_New"), Index("PopState"));
    EXPECT_TRUE(Has("ClientConnect 50 4500"));
    EXPECT_TRUE(Has("log Flow: Client connection success\n"));
    EXPECT_FALSE(Has("CreateLocalPlayer"));
}

TEST_F(FlowRequestTest, RefusedClientShowsTheReasonAndGoesBackToTheMenu) {
    g_isFound = 1;
    g_isConnecting = 0;
    g_nRefusal = 8;
    Start("port26001 ip127.0.0.1");
    Frames(2);
    EXPECT_TRUE(Has("print [7] mp/load_access_noresponse"));
    EXPECT_TRUE(Has("ResetSession"));
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
}

TEST_F(FlowRequestTest, RefusalReasonsAndTheirNumbers) {
    const struct {
        int32 nReason;
        const char* zText;
    } atCases[] = {
        {0, "[0] mp/load_access_unknown"},   {1, "[1] mp/load_access_password"},
        {2, "[2] mp/load_access_banned"},    {3, "[3] mp/load_access_full"},
        {4, "[4] mp/load_access_wrongmap"},  {5, "[5] mp/load_access_noID"},
        {6, "[6] mp/load_access_IN_USE"},    {7, "[8] mp/load_access_unknown"},
        {8, "[7] mp/load_access_noresponse"}, {9, "[8] mp/load_access_unknown"},
        {-1, "[8] mp/load_access_unknown"},
    };
    for (const auto& t : atCases) {
        char zText[256];
        FlowRequest_FormatRefusal(t.nReason, zText, sizeof(zText));
        EXPECT_STREQ(zText, t.zText) << t.nReason;
    }
}

TEST_F(FlowRequestTest, ClientOfAnotherVersionIsNotLetIn) {
    g_isFound = 1;
    g_isVersionOk = 0;
    Start("port26001 ip127.0.0.1");
    Frames(2);
    EXPECT_TRUE(Has("log Aborting game lanch, selected game is not joinable\n"));
    EXPECT_TRUE(Has("print mp/load_game_not_joinable_version 1.0 0.9"));
    EXPECT_TRUE(Has("CloseClientSocket"));
    EXPECT_FALSE(Has("Game_New"));
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
}

TEST_F(FlowRequestTest, HostStartsItsSessionAndReporting) {
    g_isSessionSelected = 0;
    Start("Server");
    Frames(1);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_GAME);
    EXPECT_TRUE(Has("InitServerSession"));
    EXPECT_TRUE(Has("StartServerInterface 26001"));
    EXPECT_TRUE(Has("CreateLocalPlayer"));
    EXPECT_TRUE(Has("log MapControl_SetLoading(): set to FALSE\n"));
    EXPECT_LT(Index("print mp/load_gamespy"), Index("CreateGameSpyTask"));
    EXPECT_LT(Index("CreateASETask"), Index("CreateConsoledTask"));
    EXPECT_TRUE(Has("SetGameStarted 1"));
    EXPECT_FALSE(Has("ClientConnect 50 4500"));
}

TEST_F(FlowRequestTest, HostWhoseInterfaceDoesNotStartGivesUp) {
    g_isSessionSelected = 0;
    g_isInterfaceStarts = 0;
    Start("Server");
    Frames(1);
    EXPECT_TRUE(Has("log Could not connect, aborting...\n"));
    EXPECT_TRUE(Has("print mp/load_connect_failed"));
    EXPECT_LT(Index("log Closing socket\n"), Index("PopState"));
    EXPECT_FALSE(Has("Game_New"));
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
}

TEST_F(FlowRequestTest, SinglePlayerLoadsTheLevelBehindALoadingScreen) {
    Start("Level3");
    Frames(1);
    // The first step after the Flow's creation (where the network manager's buffering state starts).
    EXPECT_EQ(g_tLog.at((size_t)Index("PushState 0") + 1), "Config_ApplyDisplayMode");
    EXPECT_LT(Index("LoadingScreen_Show 10 1"), Index("Game_New"));
    EXPECT_LT(Index("Game_New"), Index("LoadingScreen_Free"));
    EXPECT_EQ(Flow_GetTickRate(), 30);
}

}  // namespace
