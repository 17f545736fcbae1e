// The network manager as a client of a bare server transport, in virtual time: it finds the
// session, connects with its clock set from the server's, shows how long it waits, and leaves when
// the server removes its player, goes quiet or tells it twice to go, saying why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/appslots.h"
#include "base/file.h"
#include "net/netflow.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "platform/win32/win32_system.h"
#include "netengine.h"
#include "netsim.h"
#include "script/script.h"
#include "support/scratch_folder.h"
#include "support/slot_fake.h"
#include "task/qtask.h"
#include "zul2/startup.h"
#include "zul2/standins.h"

SLOTS_FAKE(App, AppSlots, APP_SLOTS);

namespace {

std::vector<std::string> g_tLines;
int Count(const std::string& z) {
    int n = 0;
    for (const std::string& s : g_tLines) n += s.find(z) != std::string::npos;
    return n;
}

struct FakeServer {
    NetworkContext* ptContext = nullptr;
    uint8 aSession[GAMEMSG_SESSION_SIZE];
    static int32 Callback(void*, int32 eCode, NetworkEvent*) {
        if (eCode == NETWORKMESSAGE_SERVER_CONNECTREQUEST) return NETWORKCONNECTIONRESPONSE_SUCCESS;
        if (eCode == NETWORKMESSAGE_SERVER_SERVERINFOREQUEST) return 1;
        return 0;
    }
};

// The program's slots, with what the loading screen is asked to show in the log (as
// "print <text>") and the language's texts as their keys with the texts put in after them.
struct ScreenInLog {
    ScreenInLog() {
        tApp.pfFormatText = [](char* zOut, int32 nSize, const char* zKey, const char* z1, const char*, const char*) {
            snprintf(zOut, (size_t)nSize, "%s%s%s", zKey, z1 ? " " : "", z1 ? z1 : "");
        };
        tApp.pfPrintLoading = [](const char* z) { g_tLines.push_back(std::string("print ") + z); };
    }
    AppSlotsFake tApp;
};

class Client : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    NetSim tSim;
    FakeServer tServer;
    ScreenInLog tScreen;

    void SetUp() override {
        g_tLines.clear();
        StandIns_ProvideSlots();
        tScreen.tApp.Install();
        Network_InitSockLib();
        NetEngine::Start([](const char* z) { g_tLines.push_back(z); }, 3);
        NetSession tSession{};
        snprintf(tSession.zVersion, sizeof(tSession.zVersion), "%s", App_GetVersionString());
        tSession.nMapId = 3, tSession.nMaxPlayers = 16, tSession.nServerTime = 500000;
        NetSession_Write(&tSession, tServer.aSession);
        StartServer();
        tSim.pfOnSleep = [](void* p) {
            Network_ServerReceive(((Client*)p)->tServer.ptContext);
            NetManager_RunNetwork();
        };
        tSim.pxOnSleep = this;
    }
    void TearDown() override {
        NetEngine::Stop();
        Network_Stop(tServer.ptContext);
        App_SetFailure(nullptr);
    }
    // The server's transport, started anew: it knows no client.
    void StartServer() {
        Network_Stop(tServer.ptContext);
        NetworkHooks tHooks{};
        tHooks.pfCallback = FakeServer::Callback;
        tServer.ptContext =
            Network_StartServer(nullptr, NETWORK_SERVER_PORT, tServer.aSession, GAMEMSG_SESSION_SIZE, &tHooks);
    }
    void Join() {
        NetManager_ResetForSearch();
        ASSERT_TRUE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT, 5000));
        ASSERT_TRUE(NetManager_IsVersionCompatible());
        ASSERT_TRUE(NetManager_HasServerRoom());
        NetManager_InitClockSync();
        NetManager_StartClientInterface();
        ASSERT_TRUE(NetManager_ClientConnect(50, 4500));
        ASSERT_EQ(NetManager_GetLocalId(), 1);
        NetManager_SetGameStarted(1);
    }
    // Client passes only (the server stays silent), nMs of them.
    void RunClient(int64 nMs) {
        for (int64 t = 0; t < nMs && NetManager_GetLocalId() > 0; t += 20) {
            NetManager_RunPass();
            tSim.nNow += 20;
        }
    }
    // A message from the server (id 0) to the client, guaranteed.
    template <typename T>
    void SendFromServer(const T& t, uint32 nCode, int32 nBodySize) {
        std::vector<uint8> tMessage(GAMEMSG_HEAD + (size_t)nBodySize);
        GameMsg_Encode(t, nCode, tMessage.data() + GAMEMSG_HEAD, nBodySize);
        Network_AddPacketToQueue(tServer.ptContext, (int32)tMessage.size(), 1, 0, tMessage.data());
        Network_HandleSendQueues(tServer.ptContext);
    }
    void SendQuit() {
        uint8 a[44];
        uint8 aZero[20] = {0};
        int32 n = NetworkPacket_Write(a, sizeof(a), NETWORKPACKET_TYPE_QUIT, 0, 0, aZero, 20);
        SOCKADDR_IN tTo = NetSim::Loopback(NETWORK_CLIENT_PORT);
        NetSim::SendTo(tServer.ptContext->hSocket, a, n, &tTo);
    }
};

TEST_F(Client, JoinsWithTheServersClockAndItsOwnPlayer) {
    int64 nBefore = tSim.nNow;
    Join();
    // The clock starts from the server's time of the connect response plus 150 ms.
    int64 nServerTime = nBefore;  // the fake server's clock is the simulation's
    EXPECT_GE(NetManager_GetNetTime(), nServerTime + 150);
    EXPECT_LE(NetManager_GetNetTime(), tSim.nNow + 150);
    EXPECT_TRUE(NetManager_FindClientById(1));
    EXPECT_EQ(Count("Local client [1] has been created"), 1);
}

// With idlemax 10 s, a game running for a minute: silence gives one warning, then a second
// consecutive silent check leaves the game.
// A stop (SIGTERM, Ctrl+C) asked for while joining ends the waits of the connect sequence at
// once: the server-info retries for an address that does not answer, and the wait for the server's
// loading state; nothing sleeps while the request waits for the main cycle.
TEST_F(Client, AStopRequestEndsTheWaitsOfJoining) {
    Win32_RequestClose();
    int64 nBefore = tSim.nNow;
    EXPECT_FALSE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT + 7, 25000));
    EXPECT_FALSE(NetManager_WaitUntilState(2, 2.0f, 0.15f, 50));
    App_Sleep(5000);
    EXPECT_EQ(tSim.nNow, nBefore);
    EXPECT_TRUE(Win32_TakeCloseSignal());
    // Without the request the same search takes its time and gives up.
    EXPECT_FALSE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT + 7, 4000));
    EXPECT_GE(tSim.nNow - nBefore, 4000);
}

TEST_F(Client, SilentServerWarnsThenLeavesOnTheSecondCheck) {
    Join();
    NetConfig_tSettings.nIdleMax = 10000;
    for (int64 t = 0; t < 60000; t += 1000) {
        Network_ServerReceive(tServer.ptContext);
        NetManager_TouchSender(0);
        RunClient(1000);
    }
    EXPECT_EQ(Count("No server response"), 0);
    RunClient(11500);
    EXPECT_EQ(Count("No server response"), 1);
    EXPECT_GT(NetManager_GetLocalId(), 0);
    RunClient(2500);
    EXPECT_EQ(Count("No server response"), 2);
    EXPECT_EQ(NetManager_GetLocalId(), -1);
    EXPECT_FALSE(NetManager_GetContext());
}

TEST_F(Client, SecondQuitFromTheServerEndsTheSession) {
    Join();
    SendQuit();
    RunClient(3000);
    EXPECT_GE(Count("mp/QUIT_SIGNAL"), 1);
    EXPECT_GT(NetManager_GetLocalId(), 0);
    SendQuit();
    RunClient(3000);
    EXPECT_EQ(Count("Received >= 2 QUIT signals from server"), 1);
    EXPECT_EQ(NetManager_GetLocalId(), -1);
}

// A client knows only the server's address: the player list shows its own player's bound address
// and the others as reached through the server.
TEST_F(Client, PlayerListShowsTheOwnAddressAndOthersThroughTheServer) {
    Join();
    GMCreatePlayer t{};
    t.nNetworkId = 2, t.nTeam = 0, t.nBandwidth = 500;
    snprintf(t.zName, sizeof(t.zName), "Alice");
    SendFromServer(t, GAMEMSG_CODE('C', 'R', 'P', 'L'), 224);
    RunClient(200);
    ASSERT_TRUE(NetManager_FindClientById(2));
    g_tLines.clear();
    NetManager_LogPlayers();
    EXPECT_EQ(Count("[2] Alice[via server]\n"), 1);
    EXPECT_EQ(Count("[NO ITEM]"), 0);
    std::string zOwn = "[1] " + std::string(NetManager_FindClientById(1)->zName) + "[0.0.0.0:";
    EXPECT_EQ(Count(zOwn), 1) << ::testing::PrintToString(g_tLines);
}

// The checks on a found session: another version, no room (players and loading hosts at the
// maximum), a join password.
TEST_F(Client, FoundSessionOfAnotherVersionFullOrClosedIsRefused) {
    NetSession tSession{};
    snprintf(tSession.zVersion, sizeof(tSession.zVersion), "0.9");
    tSession.nMapId = 3, tSession.nMaxPlayers = 4, tSession.nPlayers = 3, tSession.nLoading = 1;
    tSession.isPassword = 1;
    NetSession_Write(&tSession, tServer.aSession);
    NetManager_ResetForSearch();
    ASSERT_TRUE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT, 5000));
    EXPECT_FALSE(NetManager_IsVersionCompatible());
    EXPECT_FALSE(NetManager_HasServerRoom());
    EXPECT_FALSE(NetManager_IsSessionOpen());
    EXPECT_EQ(Count("Incompatible versions."), 1);
    EXPECT_EQ(Count("Server full:(1+3/4)"), 1);
    EXPECT_EQ(NetManager_GetSessionMapId(), 3);
}

// A join given up before its session started (the flow's step "close the client socket"): the
// search's socket, which became the client's, is closed and its port free for the next search.
TEST_F(Client, GivenUpJoinClosesTheClientSocket) {
    NetManager_ResetForSearch();
    ASSERT_TRUE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT, 5000));
    ASSERT_TRUE(NetManager_GetContext());
    EXPECT_EQ(NetManager_GetContext()->tBound.sin_port, htons_ws(NETWORK_CLIENT_PORT));
    NetFlow_GetSlots()->pfCloseClientSocket();
    EXPECT_FALSE(NetManager_GetContext());
    EXPECT_FALSE(NetManager_IsSessionRunning());
    ASSERT_TRUE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT, 5000));
    EXPECT_EQ(NetManager_GetContext()->tBound.sin_port, htons_ws(NETWORK_CLIENT_PORT));
}

// The shell's line of a failure that ends the program (what App_EndWithFailure says).
std::string ShellLine(void) {
    ::testing::internal::CaptureStderr();
    App_EndWithFailure();
    return ::testing::internal::GetCapturedStderr();
}

// The server removes the client's player: the screen shows why (the text the players see the
// removal by), the shell is told, and the session ends.
TEST_F(Client, RemovedPlayerIsToldWhyAndTheSessionEnds) {
    const struct {
        uint8 eReason;
        const char *zShown, *zShell;
    } atCases[] = {
        {0, "mp/kicked [1][", "kicked the player"},
        {3, "mp/shutdown [1][", "shut down"},
        {4, "mp/idling [1][", "removed the player for idling"},
        {9, "mp/goneunknown [1][", "removed the player"},
    };
    for (const auto& c : atCases) {
        SCOPED_TRACE(c.eReason);
        StartServer();
        Join();
        g_tLines.clear();
        GMDestroyPlayer t{};
        t.nNetworkId = 1, t.eReason = c.eReason;
        SendFromServer(t, GAMEMSG_CODE('D', 'E', 'P', 'L'), 16);
        RunClient(5000);
        EXPECT_EQ(NetManager_GetLocalId(), -1);
        EXPECT_FALSE(NetManager_GetContext());
        EXPECT_EQ(Count("print " + std::string(c.zShown)), 1) << ::testing::PrintToString(g_tLines);
        EXPECT_EQ(ShellLine(), "zul2: the server at 127.0.0.1:" + std::to_string(NETWORK_SERVER_PORT) + " " +
                                   c.zShell + "\n");
    }
}

// A server gone silent, and one that no longer knows the client: the same, with their reasons.
TEST_F(Client, LostServerIsNamedOnScreenAndToTheShell) {
    Join();
    RunClient(40000);
    EXPECT_EQ(NetManager_GetLocalId(), -1);
    EXPECT_EQ(Count("print mp/NO_INCOMING_DATA"), 1);
    const std::string zServer = "127.0.0.1:" + std::to_string(NETWORK_SERVER_PORT);
    EXPECT_EQ(ShellLine().rfind("zul2: no data came from the server at " + zServer + " for ", 0), 0u);
    StartServer();
    Join();
    SendQuit();
    RunClient(3000);
    SendQuit();
    RunClient(8000);
    EXPECT_EQ(NetManager_GetLocalId(), -1);
    EXPECT_EQ(ShellLine(), "zul2: the server at " + zServer + " no longer knows the player\n");
}

// While a search waits for a server that does not answer, it tells its observer each second.
TEST_F(Client, SearchThatWaitsTellsEachSecond) {
    static std::vector<int32> s_tSeconds;
    s_tSeconds.clear();
    NetManager_SetWaitObserver([](int32 n) { s_tSeconds.push_back(n); });
    EXPECT_FALSE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT + 7, 4000));
    NetManager_SetWaitObserver(nullptr);
    ASSERT_GE(s_tSeconds.size(), 4u);
    for (size_t i = 0; i < s_tSeconds.size(); i++) EXPECT_EQ(s_tSeconds[i], (int32)i + 1);
}

}  // namespace
