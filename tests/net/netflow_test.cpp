// The multiplayer session's flow requests (joining, hosting, the connect-and-load sequence) over
// fakes of the menus, the game and the session steps. The fakes keep what a player, an admin or
// the server would see: the texts on the loading screen and how long they stay, the multiplayer
// log, the session's state (hosting, joined, reporting, started) and the game that runs.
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
#include "net/netlobbynatives.h"

SLOTS_FAKE(NetFlow, NetFlowSlots, NETFLOW_SLOTS);
SLOTS_FAKE(LobbyGame, LobbyGameSlots, LOBBYGAME_SLOTS);

namespace {

using namespace flowfakes;

// What the session's fakes let a test see.
struct Seen {
    std::vector<std::string> tScreen;  // texts on the loading screen, in the order shown
    std::vector<int64> tScreenTimes;   // and when each was shown
    std::vector<std::string> tLog;     // the multiplayer log
    int nScreensShown = 0;
    int64 nScreenFreedAt = -1;
    std::string zSearched;  // "address port timeout" of the search for the server
    std::string zConnect;   // "tries milliseconds" of the connect requests
    int32 nHostPort = -1;   // the port this machine hosts on, -1 none
    bool isClientInterface = false;
    bool isServerSession = false;  // a hosted session was set up
    bool hasLocalPlayer = false;
    std::vector<int32> tHeld;  // the session's stack of states; a non-zero top holds messages back
    int nGames = 0;            // games created
    int isHeldAtGame = -1;     // whether the session held messages back when the game was created
    bool isGameStarted = false;
    std::vector<std::string> tReporting;  // server-list reporting and the remote console, as they start
    std::string zScreenAtGameSpy;          // the last text on the screen when the list reporting starts
    bool isReset = false, isSocketClosed = false, isLeft = false, isQuit = false;
    int64 nQuitAt = -1;
};
Seen g_tSeen;

bool Shown(const std::string& z) {
    return std::find(g_tSeen.tScreen.begin(), g_tSeen.tScreen.end(), z) != g_tSeen.tScreen.end();
}
int ShownAt(const std::string& z) {
    auto it = std::find(g_tSeen.tScreen.begin(), g_tSeen.tScreen.end(), z);
    return it == g_tSeen.tScreen.end() ? -1 : (int)(it - g_tSeen.tScreen.begin());
}
// How long a text stayed on the screen before the screen went.
int64 ShownFor(const std::string& z) {
    int n = ShownAt(z);
    return n < 0 || g_tSeen.nScreenFreedAt < 0 ? -1 : g_tSeen.nScreenFreedAt - g_tSeen.tScreenTimes[(size_t)n];
}
bool Held() { return !g_tSeen.tHeld.empty() && g_tSeen.tHeld.back() != 0; }
bool Logged(const std::string& z) { return std::find(g_tSeen.tLog.begin(), g_tSeen.tLog.end(), z) != g_tSeen.tLog.end(); }

int g_isInterfaceRunning, g_isInterfaceStarts, g_isSessionSelected, g_isFound, g_isVersionOk, g_isAnswered,
    g_isConnected, g_nRefusal;
NetManagerWaitObserver g_pfWaitObserver;
// A wait of the session that has waited for nSeconds tells the observer set, if any.
void Waited(int32 nSeconds) {
    if (g_pfWaitObserver) g_pfWaitObserver(nSeconds);
}

class NetFlowTest : public FlowRequestFixture {
protected:
    void SetUp() override {
        FlowRequestFixture::SetUp();
        g_tSeen = Seen();
        g_isInterfaceRunning = 0;
        g_isInterfaceStarts = 1;
        g_isSessionSelected = 1;
        g_isFound = 0;
        g_isVersionOk = 1;
        g_isAnswered = 1;
        g_isConnected = 1;
        g_nRefusal = 0;
        g_pfWaitObserver = nullptr;
        // The menus' and the game's side, as the player sees it.
        tApp.pfShowLoadingScreen = [](int32, int32, int32) -> void* {
            g_tSeen.nScreensShown++;
            g_nLoadingScreens++;
            return &g_nLoadingScreenTag;
        };
        tApp.pfPrintLoading = [](const char* z) {
            g_tSeen.tScreen.push_back(z);
            g_tSeen.tScreenTimes.push_back(g_nNow);
        };
        tApp.pfFreeLoadingScreen = [](void*) {
            g_tSeen.nScreenFreedAt = g_nNow;
            g_nLoadingScreens--;
        };
        tApp.pfNetLog = [](const char* z) { g_tSeen.tLog.push_back(z); };
        tApp.pfPushNetState = [](int32 n) { g_tSeen.tHeld.push_back(n); };
        tApp.pfNewGame = [](void*, QTask*) {
            g_tSeen.nGames++;
            g_tSeen.isHeldAtGame = Held();
        };
        tApp.pfSetGameStarted = [](int is) { g_tSeen.isGameStarted = is != 0; };
        // The session's side.
        tNet.pfLog = tApp.pfNetLog.tCall;
        tNet.pfPushState = tApp.pfPushNetState.tCall;
        tNet.pfSetGameStarted = tApp.pfSetGameStarted.tCall;
        tNet.pfPopState = [] {
            if (!g_tSeen.tHeld.empty()) g_tSeen.tHeld.pop_back();
        };
        tNet.pfFindSession = [](const char* zAddress, int32 nPort, int32 nTimeout) {
            g_tSeen.zSearched = std::string(zAddress) + " " + std::to_string(nPort) + " " + std::to_string(nTimeout);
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
        tNet.pfInitServerSession = [] { g_tSeen.isServerSession = true; };
        tNet.pfGetPort = [] { return (int32)26001; };
        tNet.pfStartServerInterface = [](int32 nPort) {
            g_isInterfaceRunning = g_isInterfaceStarts;
            if (g_isInterfaceRunning) g_tSeen.nHostPort = nPort;
        };
        tNet.pfStartClientInterface = [] {
            g_isInterfaceRunning = g_isInterfaceStarts;
            g_tSeen.isClientInterface = g_isInterfaceRunning != 0;
        };
        tNet.pfCreateLocalPlayer = [] { g_tSeen.hasLocalPlayer = true; };
        tNet.pfCreateGameSpyTask = [] {
            g_tSeen.tReporting.push_back("server list");
            g_tSeen.zScreenAtGameSpy = g_tSeen.tScreen.empty() ? "" : g_tSeen.tScreen.back();
        };
        tNet.pfCreateASETask = [] { g_tSeen.tReporting.push_back("second server list"); };
        tNet.pfCreateConsoledTask = [] { g_tSeen.tReporting.push_back("remote console"); };
        tNet.pfClientConnect = [](int32 nTries, int32 nMs) {
            g_tSeen.zConnect = std::to_string(nTries) + " " + std::to_string(nMs);
            Waited(7);
            return g_isAnswered;
        };
        tNet.pfSetWaitObserver = [](NetManagerWaitObserver pf) { g_pfWaitObserver = pf; };
        tNet.pfLeaveGame = [] {
            g_tSeen.isLeft = true;
            g_nNow += 1500;  // the server's answer takes its time
        };
        tNet.pfQuit = [] {
            g_tSeen.isQuit = true;
            g_tSeen.nQuitAt = g_nNow;
            Flow_SetRequest(FLOW_EVENT_QUIT);  // the command line's game: the program ends
        };
        tNet.pfIsConnected = [] { return g_isConnected; };
        tNet.pfGetRefusalReason = [] { return (int32)g_nRefusal; };
        tNet.pfResetSession = [] { g_tSeen.isReset = true; };
        tNet.pfCloseClientSocket = [] {
            g_tSeen.isSocketClosed = true;
            g_isInterfaceRunning = 0;
        };
        tNet.Install();
        tLobby.pfCheckMap = [](char*, int32) { return 1; };  // the map has its mission and areas
        tLobby.Install();
    }
    NetFlowSlotsFake tNet;
    LobbyGameSlotsFake tLobby;
};

TEST_F(NetFlowTest, JoinOfAServerThatDoesNotAnswerGoesBackToTheMenu) {
    Start("port26001 ip127.0.0.1 PlayerAnna");
    Frames(1);
    EXPECT_EQ(g_tSeen.zSearched, "127.0.0.1 26001 25000");
    EXPECT_LT(ShownAt("mp/load_response_wait [127.0.0.1:26001]"), ShownAt("mp/load_game_not_found"));
    // The player has five seconds to read why, then the screen goes.
    EXPECT_EQ(ShownFor("mp/load_game_not_found"), 5000);
    EXPECT_EQ(g_nLoadingScreens, 0);
    EXPECT_EQ(g_tSeen.nGames, 0);
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
    // Started into the game from the command line: the menu ends the program.
    Frames(3);
    EXPECT_FALSE(App_IsRunning());
}

TEST_F(NetFlowTest, JoinedClientConnects) {
    g_isFound = 1;
    Start("port26001 ip127.0.0.1");
    Frames(1);
    EXPECT_TRUE(Shown("mp/load_game_found"));
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_GAME);
    Frames(1);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_GAME);
    EXPECT_TRUE(Shown("mp/load_access_ok"));
    EXPECT_TRUE(g_tSeen.isClientInterface);
    EXPECT_EQ(g_tSeen.zConnect, "50 4500");
    EXPECT_TRUE(Logged("Flow: Client connection success\n"));
    // One game, made while the session held messages back; they flow again once it runs.
    EXPECT_EQ(g_tSeen.nGames, 1);
    EXPECT_EQ(g_tSeen.isHeldAtGame, 1);
    EXPECT_FALSE(Held());
    EXPECT_TRUE(g_tSeen.isGameStarted);
    // A client's player is the server's to create.
    EXPECT_FALSE(g_tSeen.hasLocalPlayer);
    EXPECT_EQ(g_tSeen.nHostPort, -1);
}

TEST_F(NetFlowTest, RefusedClientShowsTheReasonAndGoesBackToTheMenu) {
    g_isFound = 1;
    g_isConnected = 0;
    g_nRefusal = 8;
    Start("port26001 ip127.0.0.1");
    Frames(2);
    EXPECT_TRUE(Shown("[7] mp/load_access_noresponse"));
    EXPECT_TRUE(g_tSeen.isReset);
    EXPECT_EQ(g_nLoadingScreens, 0);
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
    EXPECT_TRUE(Logged("Aborting game lanch, selected game is not joinable\n"));
    EXPECT_TRUE(Shown("mp/load_game_not_joinable_version 1.0 0.9"));
    EXPECT_TRUE(g_tSeen.isSocketClosed);
    EXPECT_EQ(g_tSeen.zConnect, "");
    EXPECT_EQ(g_tSeen.nGames, 0);
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
}

TEST_F(NetFlowTest, HostStartsItsSessionAndReporting) {
    g_isSessionSelected = 0;
    Start("Server");
    Frames(1);
    EXPECT_EQ(Flow_GetState(), FLOW_EVENT_GAME);
    EXPECT_TRUE(g_tSeen.isServerSession);
    EXPECT_EQ(g_tSeen.nHostPort, 26001);
    EXPECT_TRUE(g_tSeen.hasLocalPlayer);
    EXPECT_EQ(g_tSeen.nGames, 1);
    EXPECT_TRUE(Logged("MapControl_SetLoading(): set to FALSE\n"));
    // The screen says what starts while the server-list reporting starts.
    EXPECT_EQ(g_tSeen.zScreenAtGameSpy, "mp/load_gamespy");
    EXPECT_EQ(g_tSeen.tReporting, (std::vector<std::string>{"server list", "second server list", "remote console"}));
    EXPECT_TRUE(g_tSeen.isGameStarted);
    EXPECT_EQ(g_tSeen.isHeldAtGame, 1);
    EXPECT_FALSE(Held());
    EXPECT_EQ(g_nLoadingScreens, 0);
    EXPECT_EQ(g_tSeen.zConnect, "");  // a host connects to nobody
}

TEST_F(NetFlowTest, HostWhoseInterfaceDoesNotStartGivesUp) {
    g_isSessionSelected = 0;
    g_isInterfaceStarts = 0;
    Start("Server");
    Frames(1);
    EXPECT_TRUE(Logged("Could not connect, aborting...\n"));
    EXPECT_TRUE(Logged("Closing socket\n"));
    EXPECT_EQ(ShownFor("mp/load_connect_failed"), 5000);
    EXPECT_EQ(g_tSeen.nHostPort, -1);
    EXPECT_FALSE(Held());  // the session does not keep holding messages back
    EXPECT_EQ(g_tSeen.nGames, 0);
    EXPECT_TRUE(g_tSeen.tReporting.empty());
    EXPECT_EQ(Flow_GetRequest(), FLOW_EVENT_MULTIPLAYER_MENU);
}

// The waits of joining show how long they have waited, each on its own line, and stop telling
// once they are over.
TEST_F(NetFlowTest, WaitsOfJoiningShowTheSecondsWaited) {
    g_isFound = 1;
    Start("port26001 ip127.0.0.1");
    Frames(2);
    int nFirst = ShownAt("mp/load_response_wait [127.0.0.1:26001]");
    EXPECT_GE(nFirst, 0);
    EXPECT_LT(nFirst, ShownAt("mp/load_response_wait [127.0.0.1:26001] (1 s)"));
    EXPECT_LT(ShownAt("mp/load_response_wait [127.0.0.1:26001] (1 s)"),
              ShownAt("mp/load_response_wait [127.0.0.1:26001] (2 s)"));
    EXPECT_TRUE(Shown("mp/load_accept_wait (7 s)"));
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
    g_tSeen.tLog.clear();
    int nScreens = g_tSeen.nScreensShown;
    NetFlow_EndSession("mp/kicked", "[1][Anna]", "the server at 127.0.0.1:26001 kicked the player");
    EXPECT_EQ(g_tSeen.nScreensShown, nScreens + 1);
    EXPECT_EQ(g_tSeen.tScreen.back(), "mp/kicked [1][Anna]");
    EXPECT_EQ(ShownFor("mp/kicked [1][Anna]"), 5000);
    EXPECT_EQ(g_nLoadingScreens, 0);
    EXPECT_TRUE(g_tSeen.isLeft);
    EXPECT_EQ(g_tSeen.tLog, (std::vector<std::string>{"Created loading screen\n", "Deleted loading screen\n"}));
    // The session quits once the reason has been read.
    EXPECT_TRUE(g_tSeen.isQuit);
    EXPECT_GE(g_tSeen.nQuitAt, g_tSeen.nScreenFreedAt);
    ::testing::internal::CaptureStderr();
    Frames(2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zul2: the server at 127.0.0.1:26001 kicked the player\n");
    EXPECT_FALSE(App_IsRunning());
}

// A map that lacks what team play needs says so once it has loaded, on a server as on a client:
// on the loading screen and in the log. A client's session goes on; the server refuses the map.
class NetFlowMapTest : public NetFlowTest {
protected:
    void ExpectMapLackSaid(bool isHost, const char* zKind);
};

bool g_isMultiplayerMap = false;

void NetFlowMapTest::ExpectMapLackSaid(bool isHost, const char* zKind) {
    tLobby.pfCheckMap = [](char* zOut, int32 nSize) {
        snprintf(zOut, (size_t)nSize, "the map has no Network_Mission");
        return 0;
    };
    tLobby.Install();
    // The map served is one of the multiplayer maps (kind "MULT") or another mission.
    g_isMultiplayerMap = std::string(zKind) == "MULT";
    tNet.pfGetSessionMapId = [] { return (int32)2; };
    tNet.pfIsMultiplayerMap = [](int32 nMapId) { return (int)(nMapId == 2 && g_isMultiplayerMap); };
    tNet.Install();
    g_isSessionSelected = isHost ? 0 : 1;
    g_isFound = 1;
    Start(isHost ? "Server" : "port26001 ip127.0.0.1");
    ::testing::internal::CaptureStderr();
    Frames(4);
    const std::string zError = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_tSeen.nGames, 1);
    EXPECT_TRUE(Shown("the map has no Network_Mission"));
    EXPECT_TRUE(Logged("Flow: the map cannot be played in teams: the map has no Network_Mission\n"));
    const bool isRefused = isHost && std::string(zKind) == "MULT";
    EXPECT_EQ(Logged("Flow: the server refuses the map\n"), isRefused);
    // The server's session ends before its game starts, the reason on the screen for five seconds
    // and, for the shell that started it, on stderr.
    EXPECT_EQ(g_tSeen.isGameStarted, !isRefused);
    EXPECT_EQ(g_tSeen.isQuit, isRefused);
    if (isRefused) {
        EXPECT_GE(ShownFor("the map has no Network_Mission"), 5000);
        EXPECT_EQ(zError, "zul2: the server refuses the map: the map has no Network_Mission\n");
        EXPECT_FALSE(App_IsRunning());
    }
}

TEST_F(NetFlowMapTest, AMultiplayerMapWithoutItsMissionIsRefusedByTheServer) { ExpectMapLackSaid(true, "MULT"); }
TEST_F(NetFlowMapTest, AnotherMissionWithoutOneIsServedAndSaysSo) { ExpectMapLackSaid(true, "SDEM"); }
TEST_F(NetFlowMapTest, AMapWithoutItsMissionSaysSoOnTheClient) { ExpectMapLackSaid(false, "MULT"); }

}  // namespace
