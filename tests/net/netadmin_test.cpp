// Server administration as players and the operator see it: evaluation requests sent by players
// over the simulated network, the answers and text lists they get back, kicks, votes and bans; and
// who may run what (the caller the transport knows, the allow-list, answers only to the asker).
#include <gtest/gtest.h>

#include <string>

#include "app/console.h"
#include "app/flow.h"
#include "app/debugconsole.h"
#include "net/netadmin.h"
#include "net/netcommand.h"
#include "netserver.h"

namespace {

// The game's clock of the votes: the test moves it.
int32 g_nGameTicks = 0;
class Admin : public ServerTest {
protected:
    void SetUp() override {
        g_nGameTicks = 0;
        Flow_SetTickSource([] { return g_nGameTicks; });
        ServerTest::SetUp();
    }
    void TearDown() override {
        ServerTest::TearDown();
        Flow_SetTickSource(nullptr);
    }
};

TEST(NetworkCommandCall, ParsesCallTextsAndRefusesAnythingElse) {
    struct Case {
        const char* zText;
        bool isOk;
        const char* zName;
        int32 nArgs;
        const char* zLast;
    } atCases[] = {
        {"finger", true, "finger", 0, ""},
        {"finger()", true, "finger", 0, ""},
        {"kick(3)", true, "kick", 1, "3"},
        {" rcon ( \"two words\" ) ;", true, "rcon", 1, "two words"},
        {"svname(Harbour,-1.5,a:b)", true, "svname", 3, "a:b"},
        {"kick(NetManager_KickPlayer(1))", false, "", 0, ""},
        {"kick(1)+2", false, "", 0, ""},
        {"kick(\"a\\\"b\")", false, "", 0, ""},
        {"kick(1,)", false, "", 0, ""},
        {"3kick", false, "", 0, ""},
        {"kick(1,2,3,4,5,6,7,8,9)", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case& c : atCases) {
        NetworkCommandCall t;
        EXPECT_EQ(NetworkCommand_ParseCall(c.zText, &t), c.isOk) << c.zText;
        if (!c.isOk) continue;
        EXPECT_STREQ(t.zName, c.zName) << c.zText;
        EXPECT_EQ(t.nArgs, c.nArgs) << c.zText;
        if (c.nArgs) {
            EXPECT_STREQ(t.azArgs[c.nArgs - 1], c.zLast) << c.zText;
        }
    }
}

TEST_F(Admin, ResultTextsOfFortyOrMoreAreCutToThirtySixAndDots) {
    std::string z39(39, 'a'), z40(40, 'b');
    NetworkCommand_SetResultText(z39.c_str());
    EXPECT_EQ(std::string(NetworkCommand_GetResultText()), z39);
    NetworkCommand_SetResultText(z40.c_str());
    EXPECT_EQ(std::string(NetworkCommand_GetResultText()), std::string(36, 'b') + "...");
}

TEST_F(Admin, KickVotesNeededGrowWithThePlayers) {
    const int32 anNeeded[] = {2, 2, 2, 2, 2, 2, 3, 3, 4};  // 1 to 9 players
    for (int32 n = 1; n <= 9; n++) {
        ASSERT_EQ(Connect(tPlayers[(size_t)n - 1]), NETWORKCONNECTIONRESPONSE_SUCCESS);
        tPlayers[(size_t)n - 1].Join("P");
        Run(60);
        ASSERT_EQ(NetManager_CountClients(), n);
        EXPECT_EQ(NetManager_VotesNeeded(), anNeeded[n - 1]) << n << " players";
    }
}

TEST_F(Admin, TwoKickVotesOfThreePlayersKickAtTheNextCount) {
    JoinPlayers(3);
    tPlayers[0].Eval("votekick(3)");
    Run(60);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "1 vote(s) on [3]: 1 more needed");
    tPlayers[1].Eval("votekick(3)");
    Run(60);
    EXPECT_EQ(tPlayers[1].LastAnswer(), "[3] about to be kicked");
    // The count goes by the game's ticks: 7 s of the machine's clock while the game stands still
    // count nothing, nor do 179 ticks; the 180th (6 s of play) counts.
    RunPasses(7000);
    EXPECT_TRUE(NetManager_FindClientById(3));
    g_nGameTicks = NETADMIN_VOTE_TICKS - 1;
    RunPasses(200);
    EXPECT_TRUE(NetManager_FindClientById(3));
    g_nGameTicks = NETADMIN_VOTE_TICKS;
    RunPasses(1000);
    EXPECT_FALSE(NetManager_FindClientById(3));
    EXPECT_TRUE(ServerLogged("SERVER KICKING PLAYER [3] AFTER COUNTING VOTES"));
    EXPECT_TRUE(ServerLogged("mp/kicked [3][P3]"));
    tPlayers[0].Eval("votekick");
    tPlayers[0].Eval("votekick(9)");
    Run(60);
    EXPECT_EQ(tPlayers[0].Answers().end()[-2], "To vote: 'sv votekick [ID]'");
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Vote: No such player:[9]");
}

// Two targets with two votes each: the one whose first voter comes first among the players goes.
TEST_F(Admin, EqualKickVotesKickTheTargetCountedFirst) {
    JoinPlayers(4);
    const char* azVotes[] = {"votekick(4)", "votekick(3)", "votekick(3)", "votekick(4)"};
    for (int i = 0; i < 4; i++) tPlayers[(size_t)i].Eval(azVotes[i]);
    Run(100);
    NetManager_CountKickVotes();
    Run(100);
    EXPECT_FALSE(NetManager_FindClientById(4));
    EXPECT_TRUE(NetManager_FindClientById(3));
}

TEST_F(Admin, KickAndBanTextsAndAKickedBannedPlayerCannotComeBack) {
    JoinPlayers(3);
    ServerLine("sv kick 7");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "kick: No such player, id=7\n");
    tPlayers[0].Eval("kick(2)");
    Run(60);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "kick: Not allowed to kick. id=2\n");
    tPlayers[0].Eval("ban(2)");
    Run(60);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Ban: Not allowed to ban");

    ServerLine("sv ban 2");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Ban: [0][SERVER] bans [2][P2]");
    ServerLine("sv ban 2");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Ban: Already banned or non-existing");
    Run(200);
    EXPECT_TRUE(NetManager_FindClientById(2));  // a ban alone removes nobody
    ServerLine("sv listban");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "1 address(es) banned");

    ServerLine("sv kick 2");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "[0][SERVER] KICKS [2][P2]\n");
    Run(200);
    EXPECT_FALSE(NetManager_FindClientById(2));
    EXPECT_GE(tPlayers[1].Count("DEPL"), 1);
    Network_Stop(tPlayers[1].ptContext), tPlayers[1] = TestPlayer();
    EXPECT_EQ(Connect(tPlayers[1]), NETWORKCONNECTIONRESPONSE_BANNED);

    ServerLine("sv unban -1");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "unban: Bad index given");
    ServerLine("sv unban 0");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "unban: Address unbanned");
    ServerLine("sv unban 0");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "unban: No such address");
}

// "sv" on the server runs as the server (caller 0); "lo" runs as this machine (caller -1), for
// which the commands that need a remote caller refuse.
TEST_F(Admin, ServerConsoleSvRunsAsTheServerAndLoAsNobodyRemote) {
    JoinPlayers(2);
    ServerLine("lo kick 2");
    EXPECT_TRUE(ServerLogged("NetManager_KickPlayer: Not on server or not using remote eval"));
    Run(100);
    EXPECT_TRUE(NetManager_FindClientById(2));
    ServerLine("sv NetManager_KickPlayer(2)");
    Run(100);
    EXPECT_FALSE(NetManager_FindClientById(2));
    ServerLine("lo announce hello");
    Run(100);
    EXPECT_EQ(tPlayers[0].Count("CHAT"), 1);
    ServerLine("sv announce hello");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Available from server only");
}

// An announcement answers how many players it reached, or why it went to none; a message of
// several words is one argument in double quotes, typed plainly or after "lo".
TEST_F(Admin, AnnouncementAnswersWhomItReached) {
    JoinPlayers(2);
    const std::string z41 = "lo announce " + std::string(41, 'x');
    const struct {
        const char* zLine;
        const char* zAnswer;
    } atCases[] = {
        {"lo announce hello", "Announced to 2 player(s)"},
        {"lo announce \"hello all\"", "Announced to 2 player(s)"},
        {"lo announce hello all", "announce: put the message in quotes"},
        {z41.c_str(), "announce: at most 40 characters"},
        {"lo announce", "announce <msg>"},
        {"sv announce hello", "Available from server only"},
    };
    for (const auto& t : atCases) {
        ServerLine(t.zLine);
        EXPECT_STREQ(NetworkCommand_GetResultText(), t.zAnswer) << t.zLine;
    }
    Run(100);
    EXPECT_EQ(tPlayers[0].Count("CHAT"), 2);
}

// The caller is the sender the transport resolved: a player who writes 0 as requester and as sender
// id is still itself, and may not kick.
TEST_F(Admin, ForgedRequesterIsStillTheSendingPlayer) {
    JoinPlayers(2);
    GMList* pt = new GMList{};
    pt->nSender = 0, pt->eKind = NETWORKCOMMAND_EVAL_REQUEST, pt->nRequester = 0, pt->nCount = 1;
    snprintf(pt->atLines[0].zText, sizeof(pt->atLines[0].zText), "kick(1)");
    uint8 a[96];
    GameMsg_Encode(*pt, NETCODE("LIST"), a, sizeof(a));
    delete pt;
    tPlayers[1].Send(a, sizeof(a), 0);
    Run(200);
    EXPECT_TRUE(NetManager_FindClientById(1));
    EXPECT_EQ(tPlayers[1].LastAnswer(), "kick: Not allowed to kick. id=1\n");
    EXPECT_TRUE(tPlayers[0].Answers().empty());
}

// A player's request reaches only the commands players may ask the server for.
TEST_F(Admin, PlayersReachOnlyTheAllowList) {
    JoinPlayers(1);
    const char* azRefused[] = {"NetManager_SetBandwidthFromRemote(5)", "breduce(5)", "rbandwidth(1,5)",
                               "NetManager_RequestTeamChange(1)", "ServerConfig_SetPort(1)", "kick(finger())"};
    for (const char* z : azRefused) {
        tPlayers[0].Eval(z);
        Run(60);
        EXPECT_NE(tPlayers[0].LastAnswer().find(strchr(z, '(')[1] == 'f' ? "Bad expression" : "Not allowed remotely"),
                  std::string::npos)
            << z << ": " << tPlayers[0].LastAnswer();
    }
    tPlayers[0].Eval("finger");
    Run(60);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Player status");
}

// Answers and lists go to the machine that asked, whatever console address its message names.
TEST_F(Admin, AnswersGoOnlyToTheAsker) {
    JoinPlayers(2);
    TestConsole tConsole(NETWORK_CLIENT_PORT + 20);
    GMList* pt = new GMList{};
    pt->nSender = 1, pt->eKind = NETWORKCOMMAND_EVAL_REQUEST, pt->nRequester = 2, pt->nCount = 1, pt->isRedirect = 1;
    SOCKADDR_IN tAddress = NetSim::Loopback(NETWORK_CLIENT_PORT + 20);
    pt->aConsole[0] = AF_INET_WS;
    memcpy(pt->aConsole + 2, &tAddress.sin_port, 2);
    memcpy(pt->aConsole + 4, &tAddress.sin_addr, 4);
    snprintf(pt->atLines[0].zText, sizeof(pt->atLines[0].zText), "finger");
    uint8 a[96];
    GameMsg_Encode(*pt, NETCODE("LIST"), a, sizeof(a));
    delete pt;
    tPlayers[0].Send(a, sizeof(a));
    Run(200);
    std::vector<std::string> tLines = tPlayers[0].Texts(NETWORKCOMMAND_TEXTLIST);
    ASSERT_EQ(tLines.size(), 4u);
    EXPECT_EQ(tLines[0].rfind(" P1-drec", 0), 0u) << tLines[0];
    EXPECT_EQ(tLines[1].rfind("  127.0.0.1:", 0), 0u) << tLines[1];
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Player status");
    EXPECT_TRUE(tPlayers[1].Lists(NETWORKCOMMAND_TEXTLIST).empty());
    EXPECT_TRUE(tPlayers[1].Answers().empty());
    EXPECT_TRUE(tConsole.Read().empty());
}

TEST_F(Admin, RconComparesTheWholePasswordAndLimitsTries) {
    JoinPlayers(1);
    TestPlayer& p = tPlayers[0];
    auto Rcon = [&](const char* zLine) {
        p.Eval(zLine);
        Run(60);
        return p.LastAnswer();
    };
    EXPECT_EQ(Rcon("rcon(anything)"), "Wrong password");  // no password set: nobody
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "sesame-long");
    EXPECT_EQ(Rcon("rcon"), "No password supplied");
    EXPECT_EQ(Rcon("monitor"), "Not authorized.\n");
    EXPECT_EQ(Rcon("rcon(sesame-l)"), "Wrong password");
    EXPECT_EQ(Rcon("rcon(sesame-longer)"), "Wrong password");
    for (int i = 2; i < NETADMIN_RCON_TRIES; i++) Rcon("rcon(x)");
    EXPECT_EQ(Rcon("rcon(sesame-long)"), "Wrong password");  // out of tries for a minute
    tSim.nNow += 60000;
    EXPECT_EQ(Rcon("rcon(sesame-long)"), "rcon OK");
    EXPECT_EQ(Rcon("rcon(sesame-long)"), "Already rcon authenticated");
    EXPECT_EQ(Rcon("monitor"), "Monitoring ON\n");
    EXPECT_EQ(Rcon("kick(1)"), "[1][P1] KICKS [1][P1]\n");
}

TEST_F(Admin, ShowVotesListsEveryPlayersVotes) {
    JoinPlayers(2);
    tPlayers[1].Eval("votekick(1)");
    tPlayers[0].Eval("showvotes");
    Run(100);
    std::vector<std::string> tLines = tPlayers[0].Texts(NETWORKCOMMAND_TEXTLIST);
    ASSERT_EQ(tLines.size(), 2u);
    EXPECT_EQ(tLines[0], "[P1][-1][-1]");
    EXPECT_EQ(tLines[1], "[P2][-1][1]");
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Showing votes");
}

TEST_F(Admin, ExpressionsOfFortyCharactersAreNotSent) {
    JoinPlayers(1);
    std::string z39 = "x(" + std::string(36, '1') + ")", z40 = "x(" + std::string(37, '1') + ")";
    NetworkCommand_RemoteEval(z39.c_str(), NETWORKCOMMAND_TO_ID, 1);
    NetworkCommand_RemoteEval(z40.c_str(), NETWORKCOMMAND_TO_ID, 1);
    Run(100);
    std::vector<std::string> t = tPlayers[0].Texts(NETWORKCOMMAND_EVAL_REQUEST);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], z39);
}

// Team values from the network outside -1..1 are reported and change nothing.
TEST_F(Admin, TeamValuesOutsideTheTeamsDoNotStopTheServer) {
    ASSERT_EQ(Connect(tPlayers[0]), NETWORKCONNECTIONRESPONSE_SUCCESS);
    tPlayers[0].Join("Odd", 7);
    Run(100);
    ASSERT_TRUE(NetManager_FindClientById(1));
    int32 nTeam = NetManager_FindClientById(1)->nTeam;
    EXPECT_TRUE(nTeam == 0 || nTeam == 1);
    GMSettings t{};
    t.nNetworkId = 1, t.nTeam = 9;
    snprintf(t.zName, sizeof(t.zName), "Odd");
    uint8 a[88];
    GameMsg_Encode(t, NETCODE("SETT"), a, sizeof(a));
    tPlayers[0].Send(a, sizeof(a));
    Run(100);
    EXPECT_EQ(NetManager_FindClientById(1)->nTeam, nTeam);
    EXPECT_TRUE(ServerLogged("Unknown team, teamID=9, player name=Odd"));
}

// A console channel (telnet's is one) lists the commands with "?" and runs "sv" lines as the
// server, the output coming back into the channel.
TEST_F(Admin, ConsoleChannelListsAndRunsTheCommands) {
    JoinPlayers(1);
    DebugConsole_Init();
    int32 nChannel = DebugConsole_Alloc("telnetd", 0);
    DebugConsole_Push(nChannel);
    std::string zOut;
    DebugConsole_SetHook([](const char* z, void* p) { *(std::string*)p += z; }, &zOut);
    Console_Execute("?");
    for (const char* z : {"\nsv\n", "\nlo\n", "\nkick\n", "\nvotekick\n", "\nban\n", "\ngotomap\n", "\nfinger\n"})
        EXPECT_NE(zOut.find(z), std::string::npos) << z << zOut;
    zOut.clear();
    Console_Execute("? kick");
    EXPECT_NE(zOut.find("kick [network id]"), std::string::npos) << zOut;
    // Each command's help says how it is typed: after "sv" when it needs a remote caller (the
    // server's consoles run "sv" lines as the server), without it when it runs locally only.
    const struct {
        const char* zName;
        const char* zTyped;
    } atPrefixes[] = {
        {"rcon", "'sv rcon"},        {"kick", "'sv kick"},          {"votekick", "'sv votekick"},
        {"votemap", "'sv votemap"},  {"votenext", "'sv votenext"},  {"showvotes", "'sv showvotes"},
        {"ban", "'sv ban"},          {"unban", "'sv unban"},        {"listban", "'sv listban"},
        {"monitor", "'sv monitor"},  {"finger", "'sv finger"},      {"suicide", "'sv suicide"},
        {"listmaps", "'sv listmaps"}, {"restartmap", "'sv restartmap"}, {"gotomap", "'sv gotomap"},
        {"gotonext", "'sv gotonext"}, {"announce", "without 'sv'"}, {"activatemap", "without 'sv'"},
        {"deactivatemap", "without 'sv'"}, {"rbandwidth", "without 'sv'"}, {"breduce", "without 'sv'"},
    };
    for (const auto& t : atPrefixes) {
        zOut.clear();
        Console_Execute((std::string("? ") + t.zName).c_str());
        EXPECT_NE(zOut.find(t.zTyped), std::string::npos) << zOut;
    }
    zOut.clear();
    zOut.clear();
    Console_Execute("sv finger");
    EXPECT_NE(zOut.find("[1]   P1-drec"), std::string::npos) << zOut;
    EXPECT_NE(zOut.find("Player status\n"), std::string::npos) << zOut;
    // A line the server runs answers what it did, and no line of the code's own reaches the console
    // (which, as telnet's, does not echo).
    Console_SetEcho(0);
    zOut.clear();
    Console_Execute("sv listmaps");
    Console_Execute("sv votekick 1");
    Console_Execute("announce hi");
    EXPECT_EQ(zOut, "Textlist: No entries found\n0 multiplayer map(s)\nVote: Only players vote\nAnnounced to 1 player(s)\n");
    DebugConsole_ClearHook();
    DebugConsole_Pop();
    DebugConsole_DeAlloc(nChannel);
    DebugConsole_Exit();
}

}  // namespace
