// The mission score: records rated against a level's thresholds (a table of cases with the flags
// of the rank above), the panel's cells (red where the next rank is missed, no targets at the best
// rank, "Not Available" without shots), the best record per mission, and the game's score slots.
#include "hud_fixture.h"

#include "game/game.h"
#include "game/gameslots.h"
#include "game/options/config.h"

namespace {

// Time (s), times spotted, loads, health (%), accuracy (%); each for ranks 0, 1, 2.
const float g_avLimits[MISSIONSCORE_THRESHOLDS] = {600, 300, 120, 5, 2, 0, 9, 5, 1, 10, 50, 90, 10, 40, 70};

MissionScore Record(int32 nSeconds, int32 nSpotted, int32 nShots, int32 nHits, int32 nHealth, int32 eDifficulty = 1) {
    return MissionScore{eDifficulty, 7, nSeconds * 30, nSpotted, nShots, nHits, nHealth};
}

class MissionScoreTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();  // the Flow's creation set the options' defaults
        if (!Config_GetActiveProfile()->ptMissionStats) Config_NewProfileMissionStats(Config_GetActiveProfileIndex());
    }
    static MissionScoreScreen* Panel(const MissionScore& r, const float* av) {
        return reinterpret_cast<MissionScoreScreen*>(
            MissionScoreScreen_New(0, nullptr, &r, av, 0, 0, 0, 0, "LOCAL:common/fonts/font3.fnt",
                                   "LOCAL:common/fonts/font4.fnt"));
    }
};

TEST_F(MissionScoreTest, RanksAndTheFlagsOfTheRankAbove) {
    const struct {
        MissionScore tRecord;
        int32 nRank;
        uint8 aisMet[5];
    } atCases[] = {
        {Record(100, 0, 10, 8, 95), 2, {1, 1, 1, 1, 1}},
        {Record(200, 1, 10, 5, 60), 1, {0, 0, 1, 0, 0}},   // rank 2's misses
        {Record(500, 4, 10, 2, 20), 0, {0, 0, 1, 0, 0}},   // rank 1's: all but the loads missed
        {Record(100, 0, 0, 0, 95), 2, {1, 1, 1, 1, 1}},    // no shot: accuracy met
        {Record(1000, 0, 10, 8, 95), -1, {0, 1, 1, 1, 1}},  // rank 0's
        {Record(0, 0, 10, 8, 95), -1, {0, 0, 0, 0, 0}},    // no time: nothing
    };
    for (const auto& c : atCases) {
        uint8 aisMet[5];
        EXPECT_EQ(MissionScore_GetRank(&c.tRecord, g_avLimits, aisMet), c.nRank) << c.tRecord.nTicks;
        for (int i = 0; i < 5; i++) EXPECT_EQ(aisMet[i], c.aisMet[i]) << c.tRecord.nTicks << " category " << i;
    }
}

TEST_F(MissionScoreTest, RankZeroSwitchedOffPassesEveryRankAtOnce) {
    float av[MISSIONSCORE_THRESHOLDS];
    for (int i = 0; i < MISSIONSCORE_THRESHOLDS; i++) av[i] = i % 3 == 0 ? -1.0f : 0.0f;
    MissionScore r = Record(5000, 99, 10, 0, 1);
    EXPECT_EQ(MissionScore_GetRank(&r, av, nullptr), 2);
    char z[16];
    MissionScore_GetRankName(1, 2, z, (int32)sizeof(z));
    EXPECT_STREQ(z, "Rank6");
    MissionScore_GetRankName(1, -1, z, (int32)sizeof(z));
    EXPECT_STREQ(z, "Unranked");
}

TEST_F(MissionScoreTest, TheBestRankShowsNoTargetsAndNoShotsAreNotAvailable) {
    MissionScoreScreen* s = Panel(Record(100, 0, 0, 0, 95), g_avLimits);
    EXPECT_EQ(s->nRank, 2);
    for (int nRow = 0; nRow < MISSIONSCORESCREEN_ROWS; nRow++) EXPECT_STREQ(s->atCells[nRow][2].zText, "") << nRow;
    EXPECT_STREQ(s->atCells[1][1].zText, "0:01:40");
    EXPECT_STREQ(s->atCells[4][1].zText, "Not Available");
    EXPECT_STREQ(s->atCells[5][1].zText, "Rank6");
    EXPECT_STREQ(s->zTitle, "MISSION STATS");
}

TEST_F(MissionScoreTest, MissedCategoriesAreRedBesideTheNextRanksTargets) {
    MissionScoreScreen* s = Panel(Record(200, 1, 10, 5, 60), g_avLimits);
    ASSERT_EQ(s->nRank, 1);
    const struct {
        int nRow;
        const char* zValue;
        const char* zTarget;
        bool isRed;
    } atRows[] = {{1, "0:03:20", "0:02:00", true}, {2, "1", "0", true}, {3, "60%", "90%", true}, {4, "50%", "70%", true}};
    for (const auto& r : atRows) {
        EXPECT_STREQ(s->atCells[r.nRow][1].zText, r.zValue);
        EXPECT_STREQ(s->atCells[r.nRow][2].zText, r.zTarget);
        EXPECT_EQ(s->atCells[r.nRow][1].isRed, r.isRed) << r.nRow;
        EXPECT_EQ(s->atCells[r.nRow][1].ptText->vRed, 128.0f);
        EXPECT_EQ(s->atCells[r.nRow][1].ptText->vGreen, r.isRed ? 0.0f : 128.0f);
    }
    Draw(&s->tQTask);  // draws without a fault
    QTask_Delete(&s->tQTask);
}

TEST_F(MissionScoreTest, ALowerDifficultyNeverReplacesTheStoredBest) {
    MissionScore tHard = Record(500, 4, 10, 2, 20, 2);  // rank 0 at difficulty 2
    MissionScore_GetBestRecord(&tHard);
    ConfigMissionStats* ptStored = Config_GetMissionStats(7);
    ASSERT_NE(ptStored, nullptr);
    EXPECT_EQ(ptStored->anResult[0], 2);
    MissionScore tEasy = Record(100, 0, 10, 8, 95, 1);  // rank 2, but easier
    MissionScore_GetBestRecord(&tEasy);
    EXPECT_EQ(Config_GetMissionStats(7)->anResult[0], 2);
    EXPECT_EQ(Config_GetMissionStats(7)->anResult[2], 500 * 30);
    MissionScore tBetter = Record(100, 0, 10, 8, 95, 2);
    MissionScore_GetBestRecord(&tBetter);
    EXPECT_EQ(Config_GetMissionStats(7)->anResult[2], 100 * 30);
    EXPECT_NE(Config_GetMissionStatsData(7), nullptr);
    EXPECT_EQ(Config_GetMissionStatsData(8), nullptr);
}

TEST_F(MissionScoreTest, SpaceGoingDownEndsThePanel) {
    if (!UseWindowKeys()) GTEST_SKIP() << "no keyboard device";
    QTaskRef* ptRef = QTaskRef_New(&Panel(Record(100, 0, 10, 8, 95), g_avLimits)->tQTask, __FILE__, __LINE__);
    QTask* ptPanel = static_cast<QTask*>(QReference_GetObjectOrNull(ptRef));
    Tick(ptPanel);
    EXPECT_NE(QReference_GetObjectOrNull(ptRef), nullptr);
    App_WindowProc(nullptr, WM_KEYDOWN, VK_SPACE, (LPARAM)(0x39 << 16));
    Keyboard_Poll();
    Tick(ptPanel);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    App_WindowProc(nullptr, WM_KEYUP, VK_SPACE, (LPARAM)(0x39 << 16));
    Keyboard_Poll();
    AppContext_SetWinInput(0);
    QReference_DeleteAndClear(&ptRef, &QTask_tQTaskRefMemPool);
}

// A task that is no human has no score record: the game takes nothing into the profile and shows
// no panel for it (the player's own record is the demo mission's test).
TEST_F(MissionScoreTest, ATaskThatIsNoHumanHasNoRecordToTakeOrShow) {
    QTask* ptPlayer = NewRoot();
    const ConfigMissionStats* ptBefore = Config_GetMissionStats(Game_nMission);
    MissionScore tRecord = Record(100, 0, 10, 8, 95, 1);
    EXPECT_EQ(MissionScore_GetPlayerRecord(ptPlayer, &tRecord), 0);
    EXPECT_EQ(tRecord.nTicks, 100 * 30);  // untouched
    Slots_Call(Game_GetSlots()->pfTakeBestScore, ptPlayer);
    EXPECT_EQ(Config_GetMissionStats(Game_nMission), ptBefore);
    EXPECT_EQ(Slots_Call(Game_GetSlots()->pfNewScoreScreen, ptPlayer, "LOCAL:common/fonts/font3.fnt"), nullptr);
}

}  // namespace
