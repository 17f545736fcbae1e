// The network manager as a server, in virtual time over the simulated network, with headless
// clients made of a bare transport context that send game messages: connect decisions, players
// created and removed, ids taken from the connection, messages a client may not send, dispatch
// that survives deletion, buffering, the sequence rule and the idle kick.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/appcontext.h"
#include "base/file.h"
#include "game/game.h"
#include "game/options/netconfig.h"
#include "gameplay/ai/guns/aigunnet.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netservices.h"
#include "netengine.h"
#include "netserver.h"
#include "netsim.h"
#include "script/script.h"
#include "support/netgame_fake.h"
#include "support/scratch_folder.h"
#include "support/session_settings.h"
#include "task/qtask.h"

namespace {

#define CODE(s) NETCODE(s)

std::vector<std::string>& Lines() { return ServerLines(); }
bool Logged(const std::string& z) { return ServerLogged(z); }
using FakeClient = TestPlayer;

class Session : public ::testing::Test {
protected:
    ScratchFolder tFolder;
    NetSim tSim;
    QTask* ptManager = nullptr;
    std::vector<FakeClient> tClients = std::vector<FakeClient>(4);

    void SetUp() override {
        Lines().clear();
        Network_FreeBanList();
        ptManager = NetEngine::Start([](const char* z) { Lines().push_back(z); }, 3);
        NetManager_InitServerSession();
        NetManager_StartServerInterface(NETWORK_SERVER_PORT);
        ASSERT_EQ(NetManager_GetLocalId(), 0);
        NetManager_SetGameStarted(1);
        tSim.pfOnSleep = [](void*) { NetManager_RunNetwork(); };
    }
    void TearDown() override {
        for (FakeClient& c : tClients) Network_Stop(c.ptContext);
        NetEngine::Stop();
    }
    // Connects a fake client with a password and map id; its connect result.
    int32 Connect(FakeClient& c, const char* zPassword = "", int32 nMapId = 3) {
        NetworkHooks tHooks{};
        tHooks.pfCallback = FakeClient::Callback;
        tHooks.pxUser = &c;
        NetworkContext* ptSearch = Network_FindServer(nullptr, &tHooks, htonl_ws(INADDR_LOOPBACK_WS),
                                                      NETWORK_SERVER_PORT, NETWORK_CLIENT_PORT);
        c.ptContext = Network_StartClient(ptSearch, &tHooks);
        Network_PostLoadServerContact(c.ptContext, nMapId, zPassword);
        return Network_GetLastConnectResult();
    }
    void Run(int64 nMs) {
        for (int64 t = 0; t < nMs; t += 5) {
            NetManager_RunNetwork();
            for (FakeClient& c : tClients)
                if (c.ptContext && c.ptContext->eState == NETWORKSTATE_CONNECTED) Network_RunClient(c.ptContext);
            tSim.nNow += 5;
        }
    }
    void JoinTwo() {
        ASSERT_EQ(Connect(tClients[0]), NETWORKCONNECTIONRESPONSE_SUCCESS);
        tClients[0].Join("Anna");
        Run(100);
        ASSERT_EQ(Connect(tClients[1]), NETWORKCONNECTIONRESPONSE_SUCCESS);
        tClients[1].Join("Bert");
        Run(100);
    }
};

TEST_F(Session, PlayersJoinAndSeeEachOther) {
    JoinTwo();
    ASSERT_TRUE(NetManager_FindClientById(1));
    ASSERT_TRUE(NetManager_FindClientById(2));
    EXPECT_STREQ(NetManager_FindClientById(2)->zName, "Bert");
    // Each joiner gets the session and its settings; the first hears of the second, the second of the first.
    EXPECT_EQ(tClients[0].Count("INIT"), 1);
    EXPECT_EQ(tClients[0].Count("SETT"), 1);
    EXPECT_EQ(tClients[0].Count("CRPL"), 1);  // Bert's; its own team it learns from SETT
    EXPECT_EQ(tClients[1].Count("CRPL"), 1);  // Anna's
    EXPECT_TRUE(Logged("Client[2][Bert] created locally"));
    // A joiner's own CRPL makes its record: nothing about it is unknown.
    EXPECT_FALSE(Logged("from unknown source"));
    // The fair choice puts the second player on the other team.
    EXPECT_NE(NetManager_FindClientById(1)->nTeam, NetManager_FindClientById(2)->nTeam);
}

TEST_F(Session, LeavingPlayerIsRemovedEverywhereWithItsIdEntry) {
    JoinTwo();
    uint8 a[16];
    GMDestroyPlayer t{};
    t.nNetworkId = 1, t.eReason = NETMANAGER_LEFT;
    GameMsg_Encode(t, CODE("DEPL"), a, sizeof(a));
    tClients[0].Send(a, sizeof(a), 1);
    Run(100);
    EXPECT_FALSE(NetManager_FindClientById(1));
    EXPECT_EQ(tClients[1].Count("DEPL"), 1);
    EXPECT_TRUE(Logged("mp/left [1][Anna]"));
    // The id entry went with the player: the address is a stranger again and its id is free, at
    // the end of the pool (a freed id is handed out last).
    EXPECT_EQ(Network_GetAddressOfId(NetManager_GetContext(), 1), nullptr);
    FakeClient& c = tClients[2];
    EXPECT_EQ(Connect(c), NETWORKCONNECTIONRESPONSE_SUCCESS);
    EXPECT_EQ(c.nId, 3);
}

// The sender is who the connection says; a client may not speak for another nor send what only
// the server decides. Bad messages are dropped and counted.
TEST_F(Session, ForgedAndServerOnlyMessagesFromAClientAreDropped) {
    JoinTwo();
    int32 nBadBefore = Network_GetStatistics()->nBadMessages;
    uint8 aDepl[16];
    GMDestroyPlayer tDepl{};
    tDepl.nNetworkId = 1;
    GameMsg_Encode(tDepl, CODE("DEPL"), aDepl, sizeof(aDepl));
    tClients[1].Send(aDepl, sizeof(aDepl), 1);  // Bert claims to be Anna, leaving
    uint8 aTscr[48];
    GameMsg_Encode(GMTeamScore{}, CODE("TSCR"), aTscr, sizeof(aTscr));
    tClients[1].Send(aTscr, sizeof(aTscr), 2);
    uint8 aChat[272];
    GameMsg_Encode(GMChat{}, CODE("CHAT"), aChat, sizeof(aChat));
    memset(aChat + 8, 'x', 256);  // no terminator
    tClients[1].Send(aChat, sizeof(aChat), 2);
    tClients[1].Send(aChat, 40, 2);  // cut short
    Run(100);
    EXPECT_TRUE(NetManager_FindClientById(1));
    EXPECT_EQ(Network_GetStatistics()->nBadMessages - nBadBefore, 4);
}

TEST_F(Session, ConnectDecisions) {
    NetConfig* c = &NetConfig_tSettings;
    snprintf(c->zPassword, sizeof(c->zPassword), "secret-password");
    // The whole text counts: the first eight characters are not enough.
    EXPECT_EQ(Connect(tClients[0], "secret-p"), NETWORKCONNECTIONRESPONSE_PASSWORD);
    Network_Stop(tClients[0].ptContext), tClients[0] = FakeClient();
    EXPECT_EQ(Connect(tClients[0], "secret-passwordX"), NETWORKCONNECTIONRESPONSE_PASSWORD);
    Network_Stop(tClients[0].ptContext), tClients[0] = FakeClient();
    EXPECT_EQ(Connect(tClients[0], "secret-password", 4), NETWORKCONNECTIONRESPONSE_WRONGMAP);
    Network_Stop(tClients[0].ptContext), tClients[0] = FakeClient();
    EXPECT_EQ(Connect(tClients[0], "secret-password"), NETWORKCONNECTIONRESPONSE_SUCCESS);
    // A full server.
    c->nMaxPlayers = 1;
    tClients[0].Join("Anna");
    Run(100);
    EXPECT_EQ(Connect(tClients[1], "secret-password"), NETWORKCONNECTIONRESPONSE_SERVERFULL);
    c->nMaxPlayers = 16;
    // Bans come before "already set up": a banned host does not get its old id back.
    const uint8 aLoopback[4] = {127, 0, 0, 1};
    Network_AddToBannedList(aLoopback);
    tClients[0].ptContext->eState = NETWORKSTATE_CONNECTING;
    Network_PostLoadServerContact(tClients[0].ptContext, 3, "secret-password");
    EXPECT_EQ(Network_GetLastConnectResult(), NETWORKCONNECTIONRESPONSE_BANNED);
}

TEST_F(Session, PasswordTriesAreLimitedPerAddress) {
    snprintf(NetConfig_tSettings.zPassword, sizeof(NetConfig_tSettings.zPassword), "right");
    for (int i = 0; i < NETMANAGER_PASSWORD_TRIES; i++) {
        EXPECT_EQ(Connect(tClients[0], "wrong"), NETWORKCONNECTIONRESPONSE_PASSWORD);
        Network_Stop(tClients[0].ptContext), tClients[0] = FakeClient();
    }
    EXPECT_EQ(Connect(tClients[0], "right"), NETWORKCONNECTIONRESPONSE_PASSWORD);
    Network_Stop(tClients[0].ptContext), tClients[0] = FakeClient();
    tSim.nNow += NETMANAGER_PASSWORD_WINDOW;
    EXPECT_EQ(Connect(tClients[0], "right"), NETWORKCONNECTIONRESPONSE_SUCCESS);
}

TEST_F(Session, AlreadySetUpAddressGetsItsIdAgain) {
    ASSERT_EQ(Connect(tClients[0]), NETWORKCONNECTIONRESPONSE_SUCCESS);
    tClients[0].ptContext->eState = NETWORKSTATE_CONNECTING;
    tClients[0].nId = -1;
    Network_PostLoadServerContact(tClients[0].ptContext, 3, "");
    EXPECT_EQ(Network_GetLastConnectResult(), NETWORKCONNECTIONRESPONSE_SUCCESS);
    EXPECT_EQ(tClients[0].nId, 1);
}

// Idle players go after max(autokick, 30) seconds without input, one per 10-second check; only
// a player whose body is alive in the world idles.
TEST_F(Session, IdlePlayersAreKickedAfterTheMinimumOfThirtySeconds) {
    NetConfig_tSettings.nAutoKick = 10;
    NetGameSlotsFake tGame;
    tGame.pfIsAlive = [](NetworkClient*) { return 1; };
    tGame.pfIsInWorld = [](NetworkClient*) { return 1; };
    tGame.Install();
    JoinTwo();
    auto RunFor = [&](int64 nMs) {
        for (int64 t = 0; t < nMs; t += 20) {
            NetManager_RunPass();
            for (FakeClient& c : tClients)
                if (c.ptContext) Network_RunClient(c.ptContext);
            tSim.nNow += 20;
        }
    };
    RunFor(25000);  // the check at 20 s finds them idle for 20 s: more than 10, less than 30
    EXPECT_EQ(NetManager_CountClients(), 2);
    RunFor(10000);
    EXPECT_EQ(NetManager_CountClients(), 1);
    EXPECT_TRUE(Logged("NetManager: Idle Client[1]"));
    EXPECT_TRUE(Logged("mp/idling [1][Anna]"));
    RunFor(10000);
    EXPECT_EQ(NetManager_CountClients(), 0);
}

// The settings file is the session's own: what networkconfig.cfg says is what the server
// publishes, whom it admits, how fast it may send and whom it drops.
TEST_F(Session, SettingsFileSteersTheSession) {
    ServerConfig_RegisterNatives();
    ScratchFolder::Put("networkconfig.cfg",
                       "lo svname(\"Harbour\");\nlo svpassword(\"sesame\");\nlo maxplayers 1\nlo specmode 2\n"
                       "lo objtime 44\nlo warmup 12\nlo spawntimer 9\nlo spawncost 700\nlo spawnsafetimer 4\n"
                       "lo bombrepostime 6\nlo autokick 40\nlo teamdamage 1\nlo autobalance 1\nlo forcefirstspec 1\n"
                       "lo allowsniperrifles 0\nlo fillpercent 50\nlo choke 30\n");
    NetConfig_Load("networkconfig.cfg");
    NetManager_FillSessionInfo();
    NetSession t;
    uint8 aBytes[GAMEMSG_SESSION_SIZE];
    NetSession_Write(NetManager_GetSession(), aBytes);
    ASSERT_TRUE(NetSession_Read(&t, aBytes, sizeof(aBytes)));
    EXPECT_STREQ(t.zName, "Harbour");
    EXPECT_EQ(SessionSettings(t), (std::map<std::string, int>{{"svpassword", 1}, {"maxplayers", 1}, {"specmode", 2},
                                                              {"objtime", 44}, {"warmup", 12}, {"spawntimer", 9},
                                                              {"spawncost", 700}, {"spawnsafetimer", 4},
                                                              {"bombrepostime", 6}, {"autokick", 40},
                                                              {"teamdamage", 1}, {"autobalance", 1},
                                                              {"forcefirstspec", 1}, {"allowsniperrifles", 0}}));
    EXPECT_FLOAT_EQ(NetManager_GetAllowedRate(), 15.0f);  // fillpercent / 100 of choke

    EXPECT_EQ(Connect(tClients[0], "wrong"), NETWORKCONNECTIONRESPONSE_PASSWORD);
    Network_Stop(tClients[0].ptContext), tClients[0] = FakeClient();
    ASSERT_EQ(Connect(tClients[0], "sesame"), NETWORKCONNECTIONRESPONSE_SUCCESS);
    tClients[0].Join("Anna");
    Run(100);
    EXPECT_EQ(Connect(tClients[1], "sesame"), NETWORKCONNECTIONRESPONSE_SERVERFULL);

    // Changed while the session runs, the value counts at once: every packet is lost now.
    Script_EvaluateInt("ploss(1000)");
    EXPECT_EQ(Connect(tClients[2], "sesame"), NETWORKCONNECTIONRESPONSE_NONE);
    ServerConfig_UnregisterNatives();
}

// Listeners under the network manager: each logs the messages it is raised with; the one tagged
// "self-deleting" deletes itself from inside its handler.
struct Listener {
    QTask tQTask;
    const char* zTag;
};
static std::vector<std::string> g_tHeard;
static void Listener_Handle(QTask* ptQTask, void* pxContext) {
    const NetManagerGameMessage* ptMessage = (const NetManagerGameMessage*)pxContext;
    char zCode[5];
    GameMsg_CodeText(GameMsg_GetCode(ptMessage->pMessage + GAMEMSG_HEAD), zCode);
    Listener* p = (Listener*)ptQTask;
    g_tHeard.push_back(std::string(p->zTag) + ":" + zCode + ":" + std::to_string(ptMessage->nSenderId));
    if (std::string(p->zTag) == "self-deleting") QTask_Delete(ptQTask);
}

class Dispatch : public Session {
protected:
    uint16 eListener = 0;
    void SetUp() override {
        Session::SetUp();
        g_tHeard.clear();
        eListener = QTaskType_New("Listener", (int32)sizeof(Listener), QTask_GetBaseType(), 0, 0);
        for (const char* z : {"CHAT", "PING", "HNUP"})
            QTask_LinkQTaskEventHandler(eListener, NetManager_GetGameMessageEvent(CODE(z)), Listener_Handle, __FILE__,
                                        __LINE__);
        for (const char* zTag : {"self-deleting", "second", "third"})
            ((Listener*)QTask_New(ptManager, eListener, nullptr, __FILE__, __LINE__))->zTag = zTag;
    }
    void TearDown() override {
        QTask_Delete(ptManager);
        QTaskType_Delete(eListener);
        Session::TearDown();
    }
    // A message from sender 1 through the receive path, as the transport hands it on.
    void Arrive(const char* zCode, int isGuaranteed, int32 nSequence = 0) {
        std::vector<uint8> tBody(GAMEMSG_MAX_BODY);
        int32 n = 0;
        if (std::string(zCode) == "CHAT") n = GameMsg_Encode(GMChat{}, CODE("CHAT"), tBody.data(), GAMEMSG_MAX_BODY);
        if (std::string(zCode) == "PING") n = GameMsg_Encode(GMPing{}, CODE("PING"), tBody.data(), GAMEMSG_MAX_BODY);
        if (std::string(zCode) == "HNUP") {
            GMUpdate t{};
            t.nCount = 1;
            t.atEntries[0].nNetworkId = 1;
            n = GameMsg_Encode(t, CODE("HNUP"), tBody.data(), GAMEMSG_MAX_BODY);
        }
        std::vector<uint8> tMessage((size_t)n + GAMEMSG_HEAD);
        GameMsg_PutU32(tMessage.data(), 77);  // whatever the bytes claim, the sender is the connection's
        GameMsg_PutU32(tMessage.data() + 4, (uint32)nSequence);
        memcpy(tMessage.data() + GAMEMSG_HEAD, tBody.data(), (size_t)n);
        NetworkEvent tEvent{1, NetSim::Loopback(26015), NetManager_GetContext(), tMessage.data(), (int32)tMessage.size()};
        NetManager_DispatchMessage(&tEvent, isGuaranteed);
    }
};

TEST_F(Dispatch, AHandlerThatDeletesItsTaskDoesNotStopTheOthers) {
    JoinTwo();
    Arrive("CHAT", 1);
    Arrive("CHAT", 1);
    std::vector<std::string> tExpected = {"self-deleting:CHAT:1", "second:CHAT:1", "third:CHAT:1", "second:CHAT:1",
                                          "third:CHAT:1"};
    EXPECT_EQ(g_tHeard, tExpected);
}

TEST_F(Dispatch, UnknownCodeIsOneLineAndNoEvent) {
    std::vector<uint8> t(16, 0);
    memcpy(t.data() + 8, "XXXX", 4);
    NetManager_RaiseGameMessage(t.data(), 16, 0);
    EXPECT_TRUE(Logged("Unknown message type received"));
    EXPECT_TRUE(g_tHeard.empty());
}

// While a load buffers the network, a PING of the interrupt pass is handled at once, a CHAT
// waits for the end of buffering, and a position update without the interrupt is dropped.
TEST_F(Dispatch, BufferingKeepsGuaranteedMessagesAndLetsTheUnbufferedThrough) {
    JoinTwo();
    NetManager_PushBuffering(1);
    NetManager_SetInterrupt(1);
    Arrive("CHAT", 1);
    Arrive("PING", 0, 0);
    NetManager_SetInterrupt(0);
    Arrive("HNUP", 0, 1);
    EXPECT_EQ(g_tHeard, std::vector<std::string>({"self-deleting:PING:1", "second:PING:1", "third:PING:1"}));
    NetManager_PopBuffering();
    NetManager_DrainReceiveBuffer();
    EXPECT_EQ(g_tHeard.size(), 5u);
    EXPECT_EQ(g_tHeard.back(), "third:CHAT:1");
}

// Sequences 0, 1, 3 count one lost; a following 2 is late and gives the lost one back; a second 3
// is a duplicate and dropped.
TEST_F(Dispatch, NonGuaranteedSequencesCountLostLateAndDuplicates) {
    JoinTwo();
    NetPlayerStats* ptOwn = NetManager_GetOwnStats();
    for (int32 n : {0, 1, 3}) Arrive("HNUP", 0, n);
    EXPECT_EQ(ptOwn->nLost, 1);
    Arrive("HNUP", 0, 2);
    EXPECT_EQ(ptOwn->nLate, 1);
    EXPECT_EQ(ptOwn->nLost, 0);
    size_t nHeard = g_tHeard.size();
    Arrive("HNUP", 0, 3);
    EXPECT_EQ(ptOwn->nDuplicates, 1);
    EXPECT_EQ(g_tHeard.size(), nHeard);
}

TEST_F(Dispatch, DuplicateRegistrationIsFatal) {
    EXPECT_DEATH(NetManager_RegisterGameMessage(CODE("CRPL"), 40), "");
}

// Bandwidth reductions (server): 0.9 between 100 and 500 turns 800 into 500 and 120 into 108 and
// leaves 100; each player is asked to set its new value.
TEST_F(Session, ReduceBandwidthsScalesAndClamps) {
    JoinTwo();
    ASSERT_EQ(Connect(tClients[2]), NETWORKCONNECTIONRESPONSE_SUCCESS);
    tClients[2].Join("Cleo");
    Run(100);
    NetManager_FindClientById(1)->nBandwidth = 800;
    NetManager_FindClientById(2)->nBandwidth = 120;
    NetManager_FindClientById(3)->nBandwidth = 100;
    static std::vector<std::string> s_tAsked;
    s_tAsked.clear();
    NetManager_SetRemoteEval([](int32 nId, const char* z) { s_tAsked.push_back(std::to_string(nId) + " " + z); });
    NetManager_ReduceBandwidths(0.9f, 100, 500);
    NetManager_SetRemoteEval(nullptr);
    EXPECT_EQ(NetManager_FindClientById(1)->nBandwidth, 500);
    EXPECT_EQ(NetManager_FindClientById(2)->nBandwidth, 108);
    EXPECT_EQ(NetManager_FindClientById(3)->nBandwidth, 100);
    EXPECT_EQ(s_tAsked, std::vector<std::string>({"1 NetManager_SetBandwidthFromRemote(500)",
                                                  "2 NetManager_SetBandwidthFromRemote(108)"}));
}

// Traffic control (server): more than 20 of 100 update passes choked lowers every remote player's
// bandwidth by 0.9 between 100 and 500; send errors of 1% or more lower it between 200 and 500.
TEST_F(Session, TrafficControlReducesOnChokeAndOnSendErrors) {
    JoinTwo();
    Network_ClearStatistics();
    NetManager_TrafficControl();  // the update passes of the joins are not this test's
    NetManager_FindClientById(1)->nBandwidth = 800;
    NetManager_FindClientById(2)->nBandwidth = 120;
    for (int i = 0; i < 100; i++) NetManager_AddUpdatePass(i < 21);
    Network_ClearStatistics();
    NetManager_TrafficControl();
    EXPECT_TRUE(Logged("TrafficControl: > 20/100 choke. Reducing traffic"));
    EXPECT_EQ(NetManager_FindClientById(1)->nBandwidth, 500);
    EXPECT_EQ(NetManager_FindClientById(2)->nBandwidth, 108);
    EXPECT_FALSE(Logged("TrafficControl: Changed net usage."));
    // The pass counts start again; now the sends fail 2 times in 100.
    NetworkStatistics* ptStats = Network_GetStatistics();
    ptStats->nSendOk = 98, ptStats->nSendFailed = 2;
    NetManager_TrafficControl();
    EXPECT_TRUE(Logged("Network: Error send percent: 2.0"));
    EXPECT_TRUE(Logged("TrafficControl: Changed net usage."));
    EXPECT_EQ(NetManager_FindClientById(1)->nBandwidth, 450);
    EXPECT_EQ(NetManager_FindClientById(2)->nBandwidth, 108);  // at or below the minimum of 200: left
}

// The server's log lines reach the players who watch them: 30 in 10 s, then one note, then none
// until the next 10 s.
TEST_F(Session, LogLinesAreForwardedToWatchersThirtyPerTenSeconds) {
    JoinTwo();
    Run(100);
    NetManager_FindClientById(1)->isMonitoring = 1;
    tClients[0].tMessages.clear();
    tClients[1].tMessages.clear();
    for (int i = 0; i < 40; i++) NetManager_Logf("line %d\n", i);
    Run(200);
    EXPECT_EQ(tClients[0].Count("CHAT"), 31);
    EXPECT_EQ(tClients[1].Count("CHAT"), 0);
    GMChat tFirst, tLast;
    std::vector<std::vector<uint8>> tChats;
    for (auto& t : tClients[0].tMessages)
        if (GameMsg_GetCode(t.data()) == CODE("CHAT")) tChats.push_back(t);
    ASSERT_TRUE(GameMsg_Decode(&tFirst, tChats.front().data(), (int32)tChats.front().size()));
    ASSERT_TRUE(GameMsg_Decode(&tLast, tChats.back().data(), (int32)tChats.back().size()));
    EXPECT_STREQ(tFirst.zText, "Server: line 0\n");
    EXPECT_EQ(tFirst.isAnnounce, 1);
    EXPECT_STREQ(tLast.zText, "Server: Suppressing announces - too much traffic\n");
    tSim.nNow += 10001;
    NetManager_RunPass();
    tClients[0].tMessages.clear();
    NetManager_Log("after the window\n");
    Run(100);
    EXPECT_GE(tClients[0].Count("CHAT"), 1);
}

// The network mode follows the game mode, not a port left behind: a player who joined a server
// from the menus (its port stays set) and then starts a single-player game plays it alone.
TEST(NetworkMode, FollowsTheGameModeNotAPortLeftBehind) {
    const int32 eBefore = Game_GetGameMode();
    AppContext_SetPort(26001);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    EXPECT_EQ(NetManager_GetNetworkMode(), 0);
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(NetManager_GetNetworkMode(), 1);
    AppContext_SetPort(-1);
    Game_SetGameMode(eBefore);
}

}  // namespace

namespace {

// The AI guns ask the session whether to hold their fire: only in a multiplayer game while the
// manager's flag is set.
TEST(NetHoldFire, TheGunsHoldFireOnlyInAMultiplayerGameWhileTheFlagIsSet) {
    NetServices_ProvideSlots();
    const AIGunNetSlots* s = AIGunNet_GetSlots();
    ASSERT_NE(s->pfIsHoldFire, nullptr);
    const struct {
        int32 eMode;
        int isFlag, isHeld;
    } atCases[] = {{GAME_GAMEMODE_MULTIPLAYER, 1, 1}, {GAME_GAMEMODE_MULTIPLAYER, 0, 0},
                   {GAME_GAMEMODE_SINGLEPLAYER, 1, 0}, {GAME_GAMEMODE_SINGLEPLAYER, 0, 0}};
    for (const auto& c : atCases) {
        Game_SetGameMode(c.eMode);
        NetManager_SetHoldFire(c.isFlag);
        EXPECT_EQ(s->pfIsHoldFire(), c.isHeld) << c.eMode << " " << c.isFlag;
    }
    NetManager_SetHoldFire(0);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    NetServices_WithdrawSlots();
}

}  // namespace
