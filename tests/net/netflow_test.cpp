// The multiplayer session's flow requests (joining, the connect-and-load sequence) over fake menus,
// game and session steps that record what was asked of them.
#include "net/netflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/appslots.h"
#include "support/slot_fake.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/error.h"
#include "app/flowrequest_fixture.h"

SLOTS_FAKE(NetFlow, NetFlowSlots, NETFLOW_SLOTS);

namespace {

using namespace flowfakes;

int g_isInterfaceRunning, g_isInterfaceStarts, g_isSessionSelected, g_isFound, g_isVersionOk, g_isAnswered,
    g_isConnected, g_nRefusal;
NetManagerWaitObserver g_pfWaitObserver;
// A wait of the session that has waited for nSeconds tells the observer set, if any.
void Waited(int32 nSeconds) {
    if (g_pfWaitObserver) g_pfWaitObserver(nSeconds);
}

// The session's steps with fakes that record what the sequence asked of them.
class NetFlowTest : public FlowRequestFixture {
protected:
    void SetUp() override {
        FlowRequestFixture::SetUp();
        g_isInterfaceRunning = 0;
        g_isInterfaceStarts = 1;
        g_isSessionSelected = 1;
        g_isFound = 0;
        g_isVersionOk = 1;
        g_isAnswered = 1;
        g_isConnected = 1;
        g_nRefusal = 0;
        g_pfWaitObserver = nullptr;
        tNet.pfLog = tApp.pfNetLog.tCall;
        tNet.pfPushState = tApp.pfPushNetState.tCall;
        tNet.pfSetGameStarted = tApp.pfSetGameStarted.tCall;
        tNet.pfFindSession = [](const char* zAddress, int32 nPort, int32 nTimeout) {
            Log("FindSession " + std::string(zAddress) + " " + std::to_string(nPort) + " " + std::to_string(nTimeout));
            Waited(1);
            Waited(2);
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
        tNet.pfPopState = [] { Log("PopState"); };
        tNet.pfCreateLocalPlayer = [] { Log("CreateLocalPlayer"); };
        tNet.pfCreateGameSpyTask = [] { Log("CreateGameSpyTask"); };
        tNet.pfCreateASETask = [] { Log("CreateASETask"); };
        tNet.pfCreateConsoledTask = [] { Log("CreateConsoledTask"); };
        tNet.pfClientConnect = [](int32 nTries, int32 nMs) {
            Log("ClientConnect " + std::to_string(nTries) + " " + std::to_string(nMs));
            Waited(7);
            return g_isAnswered;
        };
        tNet.pfSetWaitObserver = [](NetManagerWaitObserver pf) {
            Log(pf ? "SetWaitObserver" : "SetWaitObserver none");
            g_pfWaitObserver = pf;
        };
        tNet.pfLeaveGame = [] {
            Log("LeaveGame");
            g_nNow += 1500;  // the server's answer takes its time
        };
        tNet.pfQuit = [] {
            Log("Quit");
            Flow_SetRequest(FLOW_EVENT_QUIT);  // the command line's game: the program ends
        };
        tNet.pfIsConnected = [] { return g_isConnected; };
        tNet.pfGetRefusalReason = [] { return (int32)g_nRefusal; };
        tNet.pfResetSession = [] { Log("ResetSession"); };
        tNet.pfCloseClientSocket = [] { Log("CloseClientSocket"); };
        tNet.Install();
    }
    NetFlowSlotsFake tNet;
};

TEST_F(NetFlowTest, JoinOfAServerThatDoesNotAnswerGoesBackToTheMenu) {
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

TEST_F(NetFlowTest, JoinedClientConnects) {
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

TEST_F(NetFlowTest, RefusedClientShowsTheReasonAndGoesBackToTheMenu) {
    g_isFound = 1;
    g_isConnected = 0;
    g_nRefusal = 8;
    Start("port26001 ip127.0.0.1");
    Frames(2);
    EXPECT_TRUE(Has("print [7] mp/load_access_noresponse"));
    EXPECT_TRUE(Has("ResetSession"));
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
}

TEST_F(NetFlowTest, RefusalReasonsAndTheirNumbers) {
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
        NetFlow_FormatRefusal(t.nReason, zText, sizeof(zText));
        EXPECT_STREQ(zText, t.zText) << t.nReason;
    }
}

TEST_F(NetFlowTest, ClientOfAnotherVersionIsNotLetIn) {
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

TEST_F(NetFlowTest, HostStartsItsSessionAndReporting) {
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

TEST_F(NetFlowTest, HostWhoseInterfaceDoesNotStartGivesUp) {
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

// The waits of joining show how long they have waited, each on its own line, and stop telling
// once they are over.
TEST_F(NetFlowTest, WaitsOfJoiningShowTheSecondsWaited) {
    g_isFound = 1;
    Start("port26001 ip127.0.0.1");
    Frames(2);
    EXPECT_LT(Index("print mp/load_response_wait [127.0.0.1:26001]"),
              Index("print mp/load_response_wait [127.0.0.1:26001] (1 s)"));
    EXPECT_TRUE(Has("print mp/load_response_wait [127.0.0.1:26001] (2 s)"));
    EXPECT_TRUE(Has("print mp/load_accept_wait (7 s)"));
    EXPECT_EQ(g_pfWaitObserver, nullptr);
}

// A session that ends without the player (here the server shut down): the reason stays on the
// loading screen while the program leaves, five seconds in all; then the session ends, and a
// program started into the game from its command line ends with the reason on stderr.
TEST_F(NetFlowTest, SessionThatEndsWithoutThePlayerShowsWhyThenEndsTheProgram) {
    g_isFound = 1;
    Start("port26001 ip127.0.0.1");
    Frames(2);
    ASSERT_EQ(Flow_GetState(), FLOW_EVENT_GAME);
    g_tLog.clear();
    NetFlow_EndSession("mp/kicked", "[1][Anna]", "the server at 127.0.0.1:26001 kicked the player");
    EXPECT_EQ(g_tLog, (std::vector<std::string>{"log Created loading screen\n", "LoadingScreen_Show 10 1",
                                                 "print mp/kicked [1][Anna]", "LeaveGame", "Sleep 3500",
                                                 "LoadingScreen_Free", "log Deleted loading screen\n", "Quit"}));
    ::testing::internal::CaptureStderr();
    Frames(2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zul2: the server at 127.0.0.1:26001 kicked the player\n");
    EXPECT_FALSE(App_IsRunning());
}

}  // namespace
