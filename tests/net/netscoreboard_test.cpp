// The scoreboard of a server's session: its order, its rows' texts, a full session of 35 players,
// and the radar's range steps.
#include <gtest/gtest.h>

#include "net/netscoreboard.h"
#include "netserver.h"

namespace {
// Fills a server's session with made-up players and checks the scoreboard rows built from them,
// then the radar's zoom steps and the frame rate text. Player puts a client straight into the
// network manager, with no connection behind it. Refresh takes the clients into the scoreboard,
// Sort orders them and TeamRows writes one team's rows as texts, so a test calls them in that
// order after its players exist. The scoreboard is shared by the tests, which is why SetUp clears
// it.
class Scoreboard : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        NetScoreboard_Clear();
    }
    static NetworkClient* Player(int32 nId, int32 nTeam, int32 nObjectives, int32 nKills, int isDead = 0) {
        GMCreatePlayer t{};
        t.nNetworkId = nId, t.nTeam = nTeam, t.isDead = (uint8)isDead;
        snprintf(t.zName, sizeof(t.zName), "P%d", nId);
        NetworkClient* p = NetManager_CreateClient(&t);
        p->tStats.nObjectives = nObjectives, p->tStats.nKills = nKills;
        return p;
    }
};

TEST_F(Scoreboard, MoreObjectivesComeFirstThenMoreKills) {
    Player(1, 0, 2, 5);
    Player(2, 0, 2, 3);
    Player(3, 0, 3, 0);
    NetScoreboard_Refresh();
    NetScoreboard_Sort();
    NetScoreboardRow atRows[NETSCOREBOARD_MAX_PLAYERS];
    ASSERT_EQ(NetScoreboard_TeamRows(0, -1, 0, atRows), 3);
    // Player 3 leads on objectives without a kill; players 1 and 2 tie at 2 objectives, so 5 kills
    // go before 3.
    const char* azExpected[][2] = {{"3", "0/0"}, {"2", "5/0"}, {"2", "3/0"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(atRows[i].zObjectives, azExpected[i][0]) << i;
        EXPECT_STREQ(atRows[i].zScore, azExpected[i][1]) << i;
    }
    EXPECT_STREQ(atRows[0].zName, "P3");
}

TEST_F(Scoreboard, ADeadCarrierIsMarkedDeadAndTheLivingCarrierB) {
    Player(1, 1, 0, 0, 1);
    Player(2, 1, 0, 0, 0);
    Player(3, 1, 0, 0, 0)->tStats.nPing = 42;
    NetScoreboard_Refresh();
    NetScoreboardRow atRows[NETSCOREBOARD_MAX_PLAYERS];
    // The second argument is the carrier's id, -1 for none. Without a Sort the rows stay in the
    // order the players were created, which the row numbers below rely on.
    ASSERT_EQ(NetScoreboard_TeamRows(1, 1, 0, atRows), 3);
    EXPECT_STREQ(atRows[0].zId, "S [1]");
    EXPECT_EQ(atRows[0].eColour, NETSCOREBOARD_COLOUR_DEAD);
    ASSERT_EQ(NetScoreboard_TeamRows(1, 2, 0, atRows), 3);
    EXPECT_STREQ(atRows[1].zId, "B [2]");
    EXPECT_STREQ(atRows[2].zId, "  [3]");
    EXPECT_STREQ(atRows[2].zObjectives, "");
    EXPECT_STREQ(atRows[2].zPing, "42/0.0%");
    EXPECT_EQ(atRows[2].eColour, NETSCOREBOARD_COLOUR_ALIVE);
}

// Ids 0 to 34: every player has his row, all on one team as well, and one who leaves goes.
TEST_F(Scoreboard, AFullSessionOfThirtyFivePlayersIsListed) {
    // The kills equal the id, so sorting turns the order round: 34 comes first and 0 last.
    for (int32 i = 0; i < NETSCOREBOARD_MAX_PLAYERS; i++) Player(i, 0, 0, i);
    ASSERT_EQ(NetManager_CountClients(), 35);
    NetScoreboard_Refresh();
    NetScoreboard_Sort();
    NetScoreboardRow atRows[NETSCOREBOARD_MAX_PLAYERS];
    ASSERT_EQ(NetScoreboard_TeamRows(0, -1, 0, atRows), 35);
    EXPECT_STREQ(atRows[0].zId, "  [34]");
    EXPECT_STREQ(atRows[34].zId, "  [0]");
    // Deleting the task embedded in the client takes the player out of the session. Only Refresh
    // follows, so the order of the earlier Sort has to survive it for 33 to move up to the first
    // row.
    QTask_Delete(&NetManager_FindClientById(34)->tQTask);
    NetScoreboard_Refresh();
    ASSERT_EQ(NetScoreboard_TeamRows(0, -1, 0, atRows), 34);
    EXPECT_STREQ(atRows[0].zId, "  [33]");
}

TEST(ScoreboardRadar, ZoomStepsFromFiftyToFiveHundredMetres) {
    float v = NETSCOREBOARD_RADAR_MIN;
    // A step is a quarter of the range, (500 - 50) / 4 = 112.5 metres; the repeated 500 checks
    // that zooming out stops at the upper end.
    const float avMetres[] = {162.5f, 275.0f, 387.5f, 500.0f, 500.0f};
    EXPECT_FLOAT_EQ(v / NETSCOREBOARD_UNITS_PER_METRE, 50.0f);
    for (float vMetres : avMetres) {
        v = NetScoreboard_StepRadar(v, 1);
        EXPECT_FLOAT_EQ(v / NETSCOREBOARD_UNITS_PER_METRE, vMetres);
    }
    // Four steps led up to 500, so six steps down also check that the range stops at 50.
    for (int i = 0; i < 6; i++) v = NetScoreboard_StepRadar(v, 0);
    EXPECT_FLOAT_EQ(v / NETSCOREBOARD_UNITS_PER_METRE, 50.0f);
}
}  // namespace

#include "net/netfps.h"

namespace {
TEST(NetFps, EveryThirtiethFrameWritesTheRateOfTheLastThirty) {
    // The frame count outlives a call, so it starts afresh here to make the 30th call below the
    // reporting one.
    NetManager_ResetFps();
    char z[32] = "unchanged";
    int64 nNow = 1000;
    for (int i = 0; i < 29; i++) EXPECT_EQ(NetManager_MeasureFpsAt(nNow += 20, z, (int32)sizeof(z)), 0);
    EXPECT_STREQ(z, "unchanged");
    // The first frame only starts the clock, yet it is counted: 30 frames / 0.58 s = 51.72.
    EXPECT_EQ(NetManager_MeasureFpsAt(nNow += 20, z, (int32)sizeof(z)), 1);  // 29 gaps of 20 ms since the first
    EXPECT_STREQ(z, "FPS:  51.72\n");
    for (int i = 0; i < 29; i++) NetManager_MeasureFpsAt(nNow += 40, z, (int32)sizeof(z));
    // This window begins at the last report, so it has 30 full gaps of 40 ms: 30 / 1.2 = 25.
    EXPECT_EQ(NetManager_MeasureFpsAt(nNow += 40, z, (int32)sizeof(z)), 1);  // 30 frames over 1.2 s
    EXPECT_STREQ(z, "FPS:  25.00\n");
}
}  // namespace
