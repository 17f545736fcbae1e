// The network debug console of a hosting server on 127.0.0.1 (real sockets): a player joins over a
// bare client transport; the console holds the "Sending:" line of a message the server sends him
// and, after a periodic step, the "L:" line of the host's own player and the "R:" line of the
// joined one with the letter of how the host sees him. The multiplayer log holds none of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/debugconsole.h"
#include "app/flow.h"
#include "app/timer.h"
#include "net/netclient.h"
#include "net/netdebug.h"
#include "netengine.h"
#include "netserver.h"
#include "support/free_port.h"
#include "support/netgame_fake.h"

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> t;
    return t;
}

// The lines of the network debug console now.
std::vector<std::string> ConsoleLines() {
    std::vector<std::string> t;
    const int32 nId = NetDebug_GetConsoleId();
    DebugConsole* pt = DebugConsole_Find(nId);
    if (!pt) return t;
    for (int32 i = 0; i < pt->nLineCount; i++) {
        DebugConsoleLine* ptLine = DebugConsole_GetLine(nId, i, 0);
        if (ptLine && ptLine->tText.nLength) t.emplace_back(ptLine->tText.pzData, (size_t)ptLine->tText.nLength);
    }
    return t;
}

bool Holds(const std::vector<std::string>& t, const std::string& z) {
    for (const std::string& s : t)
        if (s.find(z) != std::string::npos) return true;
    return false;
}

class NetDebugConsole : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    NetGameSlotsFake tGame;
    TestPlayer tPlayer;
    bool isSeen = true;

    void SetUp() override {
        Log().clear();
        DebugConsole_Init();
        NetEngine::Start([](const char* z) { Log().push_back(z); }, 3);
        const uint16_t nPort = FreePort_Take();
        ASSERT_NE(nPort, 0);
        NetManager_InitServerSession();
        NetManager_StartServerInterface(nPort);
        ASSERT_EQ(NetManager_GetLocalId(), 0);
        NetManager_SetGameStarted(1);
        // While the bare client waits for its answer, the server in this process takes its turn.
        App_SetSleepFunction([](uint32 n) {
            usleep(n * 1000);
            NetManager_RunNetwork();
        });
        NetworkHooks tHooks{};
        tHooks.pfCallback = TestPlayer::Callback;
        tHooks.pxUser = &tPlayer;
        const uint16_t nClientPort = FreePort_Take();
        // The player's socket on the loopback address only.
        NetworkInterface tLoopback{};
        tLoopback.nFamily = AF_INET_WS, tLoopback.nLength = 4, tLoopback.nAddress = htonl_ws(INADDR_LOOPBACK_WS);
        NetworkContext* ptSearch = Network_FindServer(&tLoopback, &tHooks, htonl_ws(INADDR_LOOPBACK_WS), nPort, nClientPort);
        ASSERT_NE(ptSearch, nullptr);
        tPlayer.ptContext = Network_StartClient(ptSearch, &tHooks);
        Network_PostLoadServerContact(tPlayer.ptContext, NetManager_GetSession()->nMapId, "");
        ASSERT_EQ(Network_GetLastConnectResult(), NETWORKCONNECTIONRESPONSE_SUCCESS);
        tPlayer.Join("Gus");
        ASSERT_TRUE(PassUntil([] { return NetManager_FindClientById(1) != nullptr; }));
        NetManager_CreateLocalPlayer();
        ASSERT_NE(NetManager_FindClientById(0), nullptr);
        tGame.pfIsVisible = [this](NetworkClient*, NetworkClient*, float, float) { return (int)isSeen; };
        tGame.Install();
    }
    void TearDown() override {
        tGame.Remove();
        Network_Stop(tPlayer.ptContext);
        App_SetSleepFunction(nullptr);
        NetEngine::Stop();
        DebugConsole_Exit();
    }
    // Passes the server (its periodic steps too) and the client for up to 3 s until the test holds.
    template <class F>
    bool PassUntil(F isDone) {
        for (int64 nEnd = Timer_GetTime() + 3000; Timer_GetTime() < nEnd;) {
            NetManager_RunPass();
            if (tPlayer.ptContext->eState == NETWORKSTATE_CONNECTED) Network_RunClient(tPlayer.ptContext);
            if (isDone()) return true;
            usleep(2000);
        }
        return false;
    }
    bool Logged(const char* z) const {
        for (const std::string& s : Log())
            if (s.find(z) != std::string::npos) return true;
        return false;
    }
};

TEST_F(NetDebugConsole, ASendWritesItsLineThereAndNotInTheLog) {
    ASSERT_NE(NetDebug_GetConsoleId(), -1);
    EXPECT_STREQ(DebugConsole_Find(NetDebug_GetConsoleId())->zName, "ZUL2 Console");
    uint8 aPing[8];
    GMPing t{};
    GameMsg_Encode(t, NETCODE("PING"), aPing, sizeof(aPing));
    NetManager_SendMessage(0, aPing, sizeof(aPing), 1, 0);
    const std::string zLine = "Sending: " + std::to_string(Flow_GetFrames()) + ", PING, to 1, 68 bytes, Guaranteed";
    EXPECT_TRUE(Holds(ConsoleLines(), zLine)) << zLine;
    EXPECT_TRUE(PassUntil([this] { return tPlayer.Count("PING") > 0; }));
    EXPECT_FALSE(Logged("Sending: "));
}

TEST_F(NetDebugConsole, APeriodicStepShowsEveryPlayerWithHowTheHostSeesHim) {
    struct Case {
        bool isSeen;
        const char* zRemote;
    };
    for (const Case& c : {Case{true, "R:H[1]Gus:"}, Case{false, "R:L[1]Gus:"}}) {
        isSeen = c.isSeen;
        ASSERT_TRUE(PassUntil([&] { return Holds(ConsoleLines(), c.zRemote); })) << c.zRemote;
        const std::vector<std::string> t = ConsoleLines();
        EXPECT_TRUE(Holds(t, std::string(c.isSeen ? "L:H[0]" : "L:L[0]") + NetManager_FindClientById(0)->zName + ":[posdt="));
        EXPECT_TRUE(Holds(t, "-----SEND-----"));
        EXPECT_TRUE(Holds(t, "Global priority: "));
    }
    // Without a player of the host's own, nobody is seen from the server.
    QTask_Delete(&NetManager_FindClientById(0)->tQTask);
    ASSERT_TRUE(PassUntil([] { return Holds(ConsoleLines(), "R:N[1]Gus:"); }));
    EXPECT_FALSE(Holds(ConsoleLines(), "L:"));
    EXPECT_FALSE(Logged("R:") || Logged("L:H") || Logged("L:L") || Logged("Global priority"));
}

}  // namespace
