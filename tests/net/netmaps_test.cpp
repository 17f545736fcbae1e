// Map rotation and map changes, the team manager and map control, on a server with players over
// the simulated network: the rotation's order, who may change maps, what the players are told (in
// which order) when the map changes, money, map votes, team choice and rebalancing, limits and texts.
#include <gtest/gtest.h>

#include <string>

#include "app/appslots.h"
#include "game/game.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netmaps.h"
#include "net/teammanager.h"
#include "netserver.h"
#include "support/mission_list.h"
#include "support/slot_fake.h"

SLOTS_FAKE(App, AppSlots, APP_SLOTS);
SLOTS_FAKE(NetMaps, NetMapSlots, NETMAP_SLOTS);

namespace {

int g_nMissionStarts;  // the network mission started over with a map

class Maps : public ServerTest {
protected:
    void SetUp() override {
        tNoShell.InstallAlone();  // no language loaded: the texts show their keys
        ServerTest::SetUp();
        NetManager_ClearRotation();  // a server started for a map would have it first
        MissionList_Define({{3, "Harbour", "MULT"}, {4, "Jungle", "SNGL"}, {5, "Docks", "MULT"},
                            {7, "Yard", "MULT"}, {9, "Camp", "MULT"}});
        Game_SetMission(0);  // the map the game was last asked to load
        g_nMissionStarts = 0;
        tMaps.pfResetNetMission = [] { g_nMissionStarts++; };
        tMaps.Install();
    }
    void TearDown() override {
        Mission_FreeAll();
        ServerTest::TearDown();
    }
    AppSlotsFake tNoShell;
    NetMapSlotsFake tMaps;
    static std::string Line(const char* z) {
        NetworkCommand_ParseConfigLine(z);
        return NetworkCommand_GetResultText();
    }
    // The position of the first message of a player for which the test holds, -1 when none.
    template <typename F>
    static int32 Find(const TestPlayer& p, F pfTest) {
        for (size_t i = 0; i < p.tMessages.size(); i++)
            if (pfTest(p.tMessages[i])) return (int32)i;
        return -1;
    }
};

TEST_F(Maps, RotationOrderAndItsEntries) {
    EXPECT_EQ(NetManager_NextMap(), -1);  // empty: no next map
    for (const char* z : {"lo activatemap 3", "lo activatemap 5", "lo activatemap 7"}) EXPECT_EQ(Line(z), "Map added to list");
    EXPECT_EQ(Line("lo activatemap 4"), "Map already active or does not exist");  // not a multiplayer map
    EXPECT_EQ(Line("lo activatemap 5"), "Map already active or does not exist");
    NetManager_SetCurrentMap(7);
    EXPECT_EQ(NetManager_NextMap(), 3);
    NetManager_SetCurrentMap(9);
    EXPECT_EQ(NetManager_NextMap(), 3);
    NetManager_SetCurrentMap(3);
    EXPECT_EQ(NetManager_NextMap(), 5);

    NetManager_MoveRotationEntry(3, 1);  // the first up, the last down: nothing changes
    NetManager_MoveRotationEntry(7, 0);
    NetManager_MoveRotationEntry(5, 1);
    EXPECT_EQ(NetManager_GetRotationEntry(0), 5);
    EXPECT_EQ(NetManager_GetRotationEntry(1), 3);
    EXPECT_EQ(NetManager_GetRotationEntry(2), 7);
    std::string zText;
    NetConfig_WriteMapList("activatemap", [](void* p, const char* z) { *(std::string*)p += z; }, &zText);
    EXPECT_EQ(zText, "lo activatemap 5\r\nlo activatemap 3\r\nlo activatemap 7\r\n");

    EXPECT_EQ(Line("sv activatemap 9"), "Available to local only");
    EXPECT_EQ(Line("lo deactivatemap 3"), "Map removed from list");
    EXPECT_EQ(Line("lo deactivatemap 3"), "Map already inactive");
}

// The rotation goes into the settings file as its "lo activatemap <id>" lines and comes back from
// the file at the next start, in its order, beside the file's settings.
TEST_F(Maps, RotationInTheSettingsFileIsReadBack) {
    ServerConfig_RegisterNatives();
    for (const char* z : {"lo activatemap 7", "lo activatemap 3", "lo maxplayers 6"}) Line(z);
    ASSERT_EQ(NetConfig_Save("networkconfig.cfg"), 1);
    NetManager_ClearRotation();
    NetConfig_tSettings.nMaxPlayers = 2;
    NetConfig_Load("networkconfig.cfg");
    EXPECT_EQ(NetManager_GetRotationEntry(0), 7);
    EXPECT_EQ(NetManager_GetRotationEntry(1), 3);
    EXPECT_EQ(NetConfig_tSettings.nMaxPlayers, 6);
    std::string zText;
    NetConfig_WriteMapList("activatemap", [](void* p, const char* z) { *(std::string*)p += z; }, &zText);
    EXPECT_EQ(zText, "lo activatemap 7\r\nlo activatemap 3\r\n");
    ServerConfig_UnregisterNatives();
}

// A change: money set for everyone, the loading flag raised and sent before the request to change,
// the game told to load the map, the session's map id and the per-map random value moved on.
TEST_F(Maps, MapChangeTellsThePlayersInOrderAndResetsMoney) {
    NetConfig_tSettings.nMoneyStart = 800, NetConfig_tSettings.nMoneyCap = 16000;
    JoinPlayers(2);
    NetManager_FindClientById(1)->nMoney = 5000;
    int32 nBefore = NetManager_GetRandomValue();
    EXPECT_EQ(nBefore, NETMAPS_RANDOM_START);
    ServerLine("sv gotomap 5");
    Run(200);
    EXPECT_EQ(Game_GetMission(), 5);
    EXPECT_EQ(NetManager_GetCurrentMap(), 5);
    EXPECT_TRUE(MapControl_GetLoading());  // until the game has loaded the level
    EXPECT_NE(NetManager_GetRandomValue(), nBefore);
    EXPECT_EQ(NetManager_FindClientById(1)->nMoney, 800);
    for (int i = 0; i < 2; i++) {
        const TestPlayer& p = tPlayers[(size_t)i];
        std::vector<GMList> tAccount = p.Lists(NETWORKCOMMAND_ACCOUNT);
        ASSERT_EQ(tAccount.size(), 1u);
        EXPECT_EQ(tAccount[0].nAnswerer, 800);
        EXPECT_STREQ(tAccount[0].atLines[0].zText, i == 0 ? "SET: ACCOUNT CHANGED" : "SET: ACCOUNT UNCHANGED");
        int32 nLoading = Find(p, [](const std::vector<uint8>& a) {
            GMTeamScore t;
            return GameMsg_GetCode(a.data()) == NETCODE("TSCR") && GameMsg_Decode(&t, a.data(), (int32)a.size()) && t.isLoading;
        });
        int32 nRequest = Find(p, [](const std::vector<uint8>& a) {
            GMList* pt = new GMList;
            bool is = GameMsg_GetCode(a.data()) == NETCODE("LIST") && GameMsg_Decode(pt, a.data(), (int32)a.size()) &&
                      pt->eKind == NETWORKCOMMAND_EVAL_REQUEST && std::string(pt->atLines[0].zText) == "NetManager_GotoMap(5)";
            delete pt;
            return is;
        });
        EXPECT_GE(nLoading, 0);
        EXPECT_GT(nRequest, nLoading);
    }
    // A client joining now must name the new map.
    EXPECT_EQ(NetManager_GetSession()->nMapId, 5);
}

TEST_F(Maps, OnlyTheServerOrAnRconPlayerChangesMaps) {
    JoinPlayers(1);
    tPlayers[0].Eval("gotomap(5)");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Not authorized to change map");
    tPlayers[0].Eval("restartmap");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Not remote or not authorized");
    EXPECT_EQ(Game_GetMission(), 0);
    EXPECT_EQ(Line("lo gotomap 5"), "Must be called using 'sv'");
    ServerLine("sv gotomap 4");
    EXPECT_TRUE(ServerLogged("NetManager_GotoMap: Invalid map number"));
    EXPECT_EQ(Game_GetMission(), 0);
    snprintf(NetConfig_tSettings.zRConPassword, sizeof(NetConfig_tSettings.zRConPassword), "pw");
    tPlayers[0].Eval("rcon(pw)");
    tPlayers[0].Eval("gotomap(7)");
    Run(100);
    EXPECT_EQ(Game_GetMission(), 7);
}

// Each map command answers whoever typed it with what it did or why it did nothing; the server's
// consoles have no vote of their own.
TEST_F(Maps, EveryMapCommandAnswersWhatItDid) {
    JoinPlayers(1);
    const struct {
        const char* zLine;
        const char* zAnswer;
    } atCases[] = {
        {"sv listmaps", "4 multiplayer map(s)"},
        {"lo activatemap 3", "Map added to list"},
        {"lo activatemap 5", "Map added to list"},
        {"lo gotonext", "Must be called using 'sv'"},
        {"sv gotomap", "gotomap: Invalid parameters"},
        {"sv gotomap 4", "gotomap: No such map, id=4"},
        {"sv restartmap", "Map [3] restarted"},
        {"sv gotonext", "Changing to map [5]"},
        {"sv gotomap 7", "Changing to map [7]"},
        {"sv votemap 5", "Vote: Only players vote"},
        {"lo deactivatemap 3", "Map removed from list"},
        {"lo deactivatemap 5", "Map removed from list"},
        {"sv gotonext", "No next map: the rotation is empty"},
        {"sv votenext", "No next map: the rotation is empty"},
    };
    for (const auto& t : atCases) {
        EXPECT_EQ(Line(t.zLine), t.zAnswer) << t.zLine;
        Run(100);
    }
    EXPECT_EQ(Game_GetMission(), 7);   // the game was asked for 5, then 7
    EXPECT_EQ(g_nMissionStarts, 3);  // the restart and the two changes
    tPlayers[0].Eval("votemap(9)");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Vote placed for map [9]");
    tPlayers[0].Eval("votemap(4)");
    Run(100);
    EXPECT_EQ(tPlayers[0].LastAnswer(), "Vote: No such map:[4]");
}

TEST_F(Maps, RestartRaisesAndLowersTheLoadingFlagAroundTheLevelsRestart) {
    JoinPlayers(1);
    ServerLine("sv restartmap");
    Run(100);
    EXPECT_EQ(g_nMissionStarts, 1);  // the map started over once
    EXPECT_TRUE(ServerLogged("Loading carry over..."));  // the players' weapons went back after it
    EXPECT_FALSE(MapControl_GetLoading());
    std::vector<std::string> t = tPlayers[0].Texts(NETWORKCOMMAND_EVAL_REQUEST);
    EXPECT_EQ(t, std::vector<std::string>{"NetManager_RestartMap()"});
    std::vector<int> tFlags;
    for (auto& a : tPlayers[0].tMessages) {
        GMTeamScore s;
        if (GameMsg_GetCode(a.data()) == NETCODE("TSCR") && GameMsg_Decode(&s, a.data(), (int32)a.size())) tFlags.push_back(s.isLoading);
    }
    EXPECT_EQ(tFlags, (std::vector<int>{1, 0}));
}

TEST_F(Maps, MapVotesNeedTwoAndNeverTheCurrentMap) {
    JoinPlayers(3);
    ASSERT_EQ(NetManager_GetCurrentMap(), 3);
    tPlayers[0].Eval("votemap(5)");
    Run(100);
    NetManager_CountMapVotes();
    EXPECT_EQ(Game_GetMission(), 0);  // one vote never suffices
    tPlayers[0].Eval("votemap(3)");
    tPlayers[1].Eval("votemap(3)");
    tPlayers[2].Eval("votemap(4)");  // not a multiplayer map: no vote
    Run(100);
    NetManager_CountMapVotes();
    EXPECT_EQ(Game_GetMission(), 0);  // the map being played
    tPlayers[2].Eval("votemap(5)");
    tPlayers[1].Eval("votemap(5)");
    Run(100);
    NetManager_CountMapVotes();
    EXPECT_EQ(Game_GetMission(), 5);
    EXPECT_TRUE(ServerLogged("SERVER CHANGING MAP TO [5] AFTER COUNTING VOTES"));
}

TEST_F(Maps, RandomValueIsOneMoreThanTheValueModN) {
    const int32 nStart = NETMAPS_RANDOM_START;
    EXPECT_EQ(NetManager_GetRandom(1), 1);
    EXPECT_EQ(NetManager_GetRandom(0), -1);
    EXPECT_EQ(NetManager_GetRandom(10), 1 + nStart % 10);
    // One step of the seeded generator, as every machine takes it at a change.
    uint32 a = 0xAC387CB3u, b = 0xDA6E799Du, c = 0x1C1C8ECBu;
    c ^= a >> 7, b ^= c, a += b;
    int32 nStep = (int32)a < 0 ? -(int32)a : (int32)a;
    NetManager_StepRandom();
    EXPECT_EQ(NetManager_GetRandomValue(), nStep);
}

TEST_F(Maps, FairTeamChoiceAndRebalancing) {
    NetConfig_tSettings.isAutoBalance = 1;
    JoinPlayers(4);
    const int32 anTeams[] = {0, 0, 1, 0};
    for (int32 i = 0; i < 4; i++) NetManager_FindClientById(i + 1)->nTeam = anTeams[i];
    EXPECT_EQ(TeamManager_ChooseTeam(0), 1);
    TeamManager_Rebalance();
    Run(100);
    EXPECT_EQ(tPlayers[0].Texts(NETWORKCOMMAND_EVAL_REQUEST), std::vector<std::string>{"NetManager_RequestTeamChange(1)"});
    EXPECT_TRUE(tPlayers[1].Texts(NETWORKCOMMAND_EVAL_REQUEST).empty());
    NetManager_FindClientById(4)->nTeam = 1;
    NetManager_FindClientById(2)->nTeam = -1;
    ServerLines().clear();
    TeamManager_Rebalance();  // two against one
    EXPECT_TRUE(ServerLogged("TeamManager_Rebalance: Teams are balanced"));
    EXPECT_TRUE(ServerLogged("GetFairTeam: Player on TEAM_NONE, player name=P2"));
}

TEST_F(Maps, ScoresNeverGoBelowZeroAndAChangeIsSent) {
    JoinPlayers(1);
    TeamManager_SetScore(0, 3);
    int32 nBefore = tPlayers[0].Count("TSCR");
    TeamManager_AddScore(-5, 0);
    Run(60);
    EXPECT_EQ(TeamManager_GetScore(0), 0);
    EXPECT_EQ(tPlayers[0].Count("TSCR"), nBefore + 1);
    TeamManager_AddScore(0, 1);
    Run(60);
    EXPECT_EQ(tPlayers[0].Count("TSCR"), nBefore + 1);
    TeamManager_AddScore(4, 1);
    EXPECT_EQ(TeamManager_GetMaxScore(), 4);
}

TEST_F(Maps, MapControlLimitsAndTexts) {
    struct Case {
        int32 nMapTime, nTimeLimit;
    } atTimes[] = {{0, -1}, {20, 1200000}, {-5, -5}};
    for (const Case& c : atTimes) {
        NetConfig_tSettings.nMapTime = c.nMapTime;
        MapControl_SetLimitsFromConfig();
        EXPECT_EQ(MapControl_GetTimeLimit(), c.nTimeLimit) << c.nMapTime;
    }
    NetConfig_tSettings.nMapRounds = 3, NetConfig_tSettings.nMapTime = 0, NetConfig_tSettings.nMapTeamScore = 0;
    MapControl_SetLimitsFromConfig();
    MapControl_StartRound();
    MapControl_NextRound(), MapControl_NextRound();
    EXPECT_FALSE(MapControl_IsMapOver());  // 3 of 3 played
    MapControl_NextRound();
    EXPECT_TRUE(MapControl_IsMapOver());
    char z[128];
    MapControl_RulesText(sizeof(z), z);
    EXPECT_STREQ(z, "roundlimit_4/3    ");

    NetConfig_tSettings.nMapRounds = 0, NetConfig_tSettings.nMapTime = 1;
    MapControl_SetLimitsFromConfig();
    MapControl_StartRound();
    tSim.nNow += 100;  // 59.9 s left
    MapControl_RulesText(sizeof(z), z);
    EXPECT_STREQ(z, "    timeleft_00:59");
    tSim.nNow += 59400;  // 0.5 s left
    MapControl_RulesText(sizeof(z), z);
    EXPECT_STREQ(z, "    timeleft_00:00");
    EXPECT_FALSE(MapControl_IsMapOver());
    MapControl_StateText(sizeof(z), z);
    EXPECT_STREQ(z, "mp/MapState [mp/Round mp/OFF mp/Score mp/OFF mp/Time 00:00]");
    MapControl_ResetState();
    MapControl_StateText(sizeof(z), z);
    EXPECT_STREQ(z, "mp/MapState [mp/WaitingforData...]");
}

}  // namespace
