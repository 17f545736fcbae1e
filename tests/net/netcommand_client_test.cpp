// Remote evaluation on a client, as a server asks for it: only the commands the server may ask a
// client for run (a changed bandwidth, a map change, a team change), anything else is refused;
// a map change ordered by the server is followed once the server's loading flag is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appslots.h"
#include "game/game.h"
#include "menus/hud/statusscreennet.h"
#include "net/mapcontrol.h"
#include "net/netcommand.h"
#include "net/netmaps.h"
#include "net/netstatusstate.h"
#include "net/teammanager.h"
#include "platform/win32/win32_system.h"
#include "netengine.h"
#include "netserver.h"
#include "netsim.h"
#include "support/bare_server.h"
#include "support/mission_list.h"
#include "zul2/startup.h"
#include "zul2/standins.h"

namespace {


// The bare server, asking the client to evaluate expressions and reading its answers.
struct EvalServer : BareServer {
    void Eval(const char* zExpression) {
        GMList* pt = new GMList{};
        pt->eKind = NETWORKCOMMAND_EVAL_REQUEST, pt->nCount = 1;
        snprintf(pt->atLines[0].zText, sizeof(pt->atLines[0].zText), "%s", zExpression);
        uint8 a[96];
        GameMsg_Encode(*pt, NETCODE("LIST"), a, sizeof(a));
        delete pt;
        Send(a, sizeof(a));
    }
    std::string LastAnswer() const {
        std::string z;
        for (auto& a : tReceived) {
            GMList* pt = new GMList;
            if (GameMsg_GetCode(a.data()) == NETCODE("LIST") && GameMsg_Decode(pt, a.data(), (int32)a.size()) &&
                pt->eKind == NETWORKCOMMAND_EVAL_ANSWER)
                z = pt->atLines[0].zText;
            delete pt;
        }
        return z;
    }
};

class ClientEval : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    NetSim tSim;
    EvalServer tServer;

    void SetUp() override {
        ServerLines().clear();
        StandIns_ProvideSlots();
        Network_InitSockLib();
        NetEngine::Start([](const char* z) { ServerLines().push_back(z); }, 3);
        MissionList_Define({{5, "Docks", "MULT"}});  // the game's one multiplayer map
        Game_SetMission(0);
        NetSession tSession{};
        snprintf(tSession.zVersion, sizeof(tSession.zVersion), "%s", App_GetVersionString());
        tSession.nMapId = 3, tSession.nMaxPlayers = 16;
        NetSession_Write(&tSession, tServer.aSession);
        NetworkHooks tHooks{};
        tHooks.pfCallback = BareServer::Callback;
        tHooks.pxUser = static_cast<BareServer*>(&tServer);
        tServer.ptContext = Network_StartServer(nullptr, NETWORK_SERVER_PORT, tServer.aSession, GAMEMSG_SESSION_SIZE, &tHooks);
        tSim.pfOnSleep = [](void* p) {
            Network_ServerReceive(((ClientEval*)p)->tServer.ptContext);
            NetManager_RunNetwork();
        };
        tSim.pxOnSleep = this;
        NetManager_ResetForSearch();
        ASSERT_TRUE(NetManager_FindSession("127.0.0.1", NETWORK_SERVER_PORT, 5000));
        NetManager_InitClockSync();
        NetManager_StartClientInterface();
        ASSERT_TRUE(NetManager_ClientConnect(50, 4500));
        ASSERT_EQ(NetManager_GetLocalId(), 1);
    }
    void TearDown() override {
        Mission_FreeAll();
        NetEngine::Stop();
        Network_Stop(tServer.ptContext);
    }
    void Run(int64 nMs) {
        for (int64 t = 0; t < nMs; t += 5) {
            Network_ServerReceive(tServer.ptContext);
            NetManager_RunNetwork();
            tSim.nNow += 5;
        }
    }
};

TEST_F(ClientEval, ServerReachesOnlyWhatItMayAskOfAClient) {
    snprintf(NetConfig_tSettings.zServerName, sizeof(NetConfig_tSettings.zServerName), "Mine");
    const char* azRefused[] = {"svname(Evil)", "finger", "kick(1)", "activatemap(5)", "breduce(5)"};
    for (const char* z : azRefused) {
        tServer.Eval(z);
        Run(60);
        EXPECT_EQ(tServer.LastAnswer(), "Not allowed remotely") << z;
    }
    EXPECT_STREQ(NetConfig_tSettings.zServerName, "Mine");
    tServer.Eval("NetManager_SetBandwidthFromRemote(300)");
    Run(60);
    EXPECT_EQ(NetManager_GetLocalBandwidth(), 300);
    tServer.Eval("NetManager_RequestTeamChange(1)");
    Run(60);
    EXPECT_EQ(TeamManager_GetForcedTeam(), 1);
}

// The server raises its loading flag (TSCR) before it asks: the client follows at once, and its
// per-map random value takes the same step as the server's.
TEST_F(ClientEval, ClientFollowsTheServersMapChange) {
    GMTeamScore t{};
    t.isLoading = 1;
    uint8 a[48];
    GameMsg_Encode(t, NETCODE("TSCR"), a, sizeof(a));
    tServer.Send(a, sizeof(a));
    tServer.Eval("NetManager_GotoMap(5)");
    Run(200);
    EXPECT_EQ(Game_GetMission(), 5);  // the game changes to the map
    EXPECT_EQ(NetManager_GetCurrentMap(), 5);
    EXPECT_TRUE(MapControl_GetLoading());
    EXPECT_EQ(tServer.LastAnswer(), "Restartmap received");
    uint32 ra = 0xAC387CB3u, rb = 0xDA6E799Du, rc = 0x1C1C8ECBu;
    rc ^= ra >> 7, rb ^= rc, ra += rb;
    EXPECT_EQ(NetManager_GetRandomValue(), (int32)ra < 0 ? -(int32)ra : (int32)ra);
}

// Told to stop while it waits for the server's loading flag of a restart, the client ends as
// asked: it does not end the session as if the server had failed to load its map.
TEST_F(ClientEval, AStopDuringARestartsWaitIsNoFaultOfTheServer) {
    Win32_RequestClose();
    tServer.Eval("NetManager_RestartMap()");
    Run(200);
    while (Win32_TakeCloseSignal()) {
    }
    std::string zLog;
    for (const std::string& z : ServerLines()) zLog += z;
    EXPECT_NE(zLog.find("NetMaps: the program stops while the map loads"), std::string::npos) << zLog;
    EXPECT_EQ(zLog.find("Server did not send map finished"), std::string::npos) << zLog;
}

// The server's account text after a purchase: the client keeps the balance it names, in the local
// player's record too, so the HUD's money line shows what is left.
TEST_F(ClientEval, TheServersAccountTextIsTheBalanceTheHudShows) {
    NetworkClient* ptLocal = NetManager_FindClientById(1);
    ASSERT_NE(ptLocal, nullptr);
    ptLocal->nMoney = 1000;
    GMList* pt = new GMList{};
    pt->eKind = NETWORKCOMMAND_ACCOUNT, pt->nAnswerer = 100, pt->nCount = 1;
    snprintf(pt->atLines[0].zText, sizeof(pt->atLines[0].zText), "BOUGHT");
    uint8 a[96];
    GameMsg_Encode(*pt, NETCODE("LIST"), a, sizeof(a));
    delete pt;
    tServer.Send(a, sizeof(a));
    Run(60);
    EXPECT_EQ(NetworkCommand_GetLocalMoney(), 100);
    EXPECT_EQ(ptLocal->nMoney, 100);
    static StatusScreenNet n;
    memset(&n, 0, sizeof(n));
    ASSERT_TRUE(NetManager_GetStatusNet(&n));
    EXPECT_EQ(n.nMoney, 100);
}

// The server's restart as it runs on the wire: its loading flag up, the request to restart, and,
// once it has restarted itself, the flag down. The client restarts inside the handler of that
// request and then waits for the flag to drop: it must still read its socket while it waits, so
// it acknowledges the flag's end at once and plays on instead of timing the server out.
TEST_F(ClientEval, ARestartingClientStillHearsItsServerWhileItWaits) {
    struct Restart {
        EvalServer* ptServer;
        NetSim* ptSim;
        int64 nFlagDownAt = -1, nHeardAt = -1;
        void SendFlag(int isLoading) {
            GMTeamScore t{};
            t.isLoading = (uint8)isLoading;
            uint8 a[48];
            GameMsg_Encode(t, NETCODE("TSCR"), a, sizeof(a));
            ptServer->Send(a, sizeof(a));
        }
    };
    static Restart s_tRestart;
    s_tRestart = Restart{&tServer, &tSim};
    s_tRestart.SendFlag(1);
    tServer.Eval("NetManager_RestartMap()");
    tSim.pfOnSleep = [](void*) {
        Restart& r = s_tRestart;
        Network_ServerReceive(r.ptServer->ptContext);
        NetManager_RunNetwork();
        bool isWaiting = false;
        for (const std::string& z : ServerLines())
            isWaiting = isWaiting || z.find("Waiting for server to finish loading") != std::string::npos;
        if (isWaiting && r.nFlagDownAt < 0) {
            r.SendFlag(0);
            r.nFlagDownAt = r.ptSim->nNow;
        }
        if (r.nFlagDownAt >= 0 && r.nHeardAt < 0 && Network_CountQueuedTo(r.ptServer->ptContext, 1) == 0)
            r.nHeardAt = r.ptSim->nNow;
    };
    Run(200);
    std::string zLog;
    for (const std::string& z : ServerLines()) zLog += z;
    ASSERT_GE(s_tRestart.nFlagDownAt, 0) << zLog;
    EXPECT_GE(s_tRestart.nHeardAt, 0) << zLog;
    EXPECT_LT(s_tRestart.nHeardAt - s_tRestart.nFlagDownAt, 1000) << zLog;
    EXPECT_FALSE(MapControl_GetLoading());
    EXPECT_EQ(zLog.find("Server did not send map finished"), std::string::npos) << zLog;
    EXPECT_EQ(tServer.LastAnswer(), "Restartmap received");
}

}  // namespace
