// Detection lists: the cone edges, the visibility factor against both ranges, friends and enemies
// leaving reach, deleted targets, the every-update flag, the quarter refresh, sight through a
// thin wall, and the two fatal limits (entries per list, detector-type slots).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "senses_fixture.h"

namespace {

class AIDetectionTest : public SensesTest {
protected:
    AIDetectionList tList;
    void SetUp() override {
        SensesTest::SetUp();
        AIDetection_InitDetector(&tList, HUMAN_TEAM_BAD, AIDETECTION_FILTER_FRIENDS_ALIVE | AIDETECTION_FILTER_ENEMIES_ALIVE,
                                 AIDetection_GetHumanBit(), 4, 8);
    }
    void TearDown() override {
        AIDetection_ClearList(&tList);
        SensesTest::TearDown();
    }
    // Updates until the list's phase has come round once (four ticks).
    void Refresh(const AIDetectionView& v, int32 nRounds = 1) {
        for (int32 i = 0; i < 4 * nRounds; i++) {
            AIDetection_Update(&tList, &v, nullptr, HUMAN_TEAM_BAD);
            Clock()++;
        }
    }
};

struct ConeCase {
    const char* zName;
    Vector3d tPoint;  // metres, eye at the origin looking along +Y
    int isSecondCone;
    int isInView;
};

TEST_F(AIDetectionTest, ConeEdgesTable) {
    // First cone: 90 degrees each way (the side axis is its exact edge), 10 m; second: 20 degrees, 30 m.
    const ConeCase atCases[] = {
        {"exactly at the range", {0, 10, 0}, 0, 1},
        {"just past the range", {0, 10.001, 0}, 0, 0},
        {"exactly at the half-angle", {5, 0, 0}, 0, 0},
        {"just inside the half-angle", {5, 0.001, 0}, 0, 1},
        {"the eye itself", {0, 0, 0}, 0, 1},
        {"straight up, at the vertical edge", {0, 0, 5}, 0, 0},
        {"far ahead, second cone off", {0, 25, 0}, 0, 0},
        {"far ahead, second cone on", {0, 25, 0}, 1, 1},
        {"far and wide, second cone on", {12, 25, 0}, 1, 0},
    };
    for (const ConeCase& c : atCases) {
        AIDetectionView v = View(0, 0, 0, 90, 10, 20, 30, c.isSecondCone);
        const Vector3d p = {c.tPoint.vX * kMetre, c.tPoint.vY * kMetre, c.tPoint.vZ * kMetre};
        EXPECT_EQ(AIDetection_IsPointInView(&p, &v), c.isInView) << c.zName;
    }
}

TEST_F(AIDetectionTest, CrouchingHumanPassesOnTheSecondRangeWithTheSecondConeOff) {
    // First cone 10 m, second 30 m (off). Seen at 4 m, the crouching human (visibility 0.5) steps
    // back to 12 m: beyond 0.5 x 10 m but within 0.5 x 30 m, so he keeps his entry, out of view.
    Human* h = Target(0, 4);
    h->ePose = HUMAN_POSE_CROUCH;
    h->vVisibilityFactor = 0.5f;
    const AIDetectionView v = View(0, 0, 0, 45, 10, 45, 30, 0);
    Refresh(v);
    AIDetectionEntry* e = AIDetection_FindEntry(&tList, T(h));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->aisInView[0]);
    Human_GetPosition(h)->vY = 12 * kMetre;
    Refresh(v, 2);
    ASSERT_EQ(AIDetection_FindEntry(&tList, T(h)), e);
    EXPECT_EQ(e->aisInView[0] + e->aisInView[1] + e->aisInView[2], 0);

    // Darker (0.3 x 30 m = 9 m): only an ignored visibility factor keeps him.
    h->vVisibilityFactor = 0.3f;
    tList.eRunFlags |= AIDETECTION_RUN_IGNORE_VISIBILITY;
    Refresh(v);
    EXPECT_EQ(AIDetection_FindEntry(&tList, T(h)), e);
    tList.eRunFlags = 0;
    Refresh(v);
    EXPECT_EQ(AIDetection_FindEntry(&tList, T(h)), nullptr);
}

TEST_F(AIDetectionTest, FriendOutOfReachKeepsItsEntryAnEnemyIsDropped) {
    Human* ptFriend = Target(-1, 5, 0, HUMAN_TEAM_BAD);
    Human* ptEnemy = Target(1, 5, 0, HUMAN_TEAM_GOOD);
    Human* ptKept = Target(2, 5, 0, HUMAN_TEAM_GOOD);
    const AIDetectionView v = View(0, 0, 0, 60, 20);
    Refresh(v, 3);
    ASSERT_EQ(AIDetection_FirstEntry(&tList, AIDETECTION_FRIEND_LIST), AIDetection_FindEntry(&tList, T(ptFriend)));
    ASSERT_NE(AIDetection_FindEntry(&tList, T(ptEnemy)), nullptr);
    const AIDetectionEntry tBefore = *AIDetection_FindEntry(&tList, T(ptFriend));
    EXPECT_TRUE(tBefore.aisInView[0]);
    AIDetection_FindEntry(&tList, T(ptKept))->isKeep = 1;

    for (Human* h : {ptFriend, ptEnemy, ptKept}) Human_GetPosition(h)->vY = 100 * kMetre;
    Refresh(v);
    AIDetectionEntry* f = AIDetection_FindEntry(&tList, T(ptFriend));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->aisInView[0], tBefore.aisInView[0]);  // its last flags stand
    EXPECT_EQ(AIDetection_FindEntry(&tList, T(ptEnemy)), nullptr);
    AIDetectionEntry* k = AIDetection_FindEntry(&tList, T(ptKept));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->aisInView[0] + k->aisInSight[0], 0);
}

TEST_F(AIDetectionTest, DeletedTargetLeavesNoEntryEvenOffPhase) {
    Human* h = Target(0, 5);
    const AIDetectionView v = View(0, 0, 0, 60, 20);
    Refresh(v);
    ASSERT_NE(AIDetection_FirstEntry(&tList, AIDETECTION_ENEMY_LIST), nullptr);
    QTask_Delete(T(h));
    EXPECT_EQ(AIDetection_GetDetectableCount(), 0);
    // The very next call, on whatever phase it falls, purges the entry.
    Clock() = tList.nPhase + 1;
    AIDetection_Update(&tList, &v, nullptr, HUMAN_TEAM_BAD);
    EXPECT_EQ(AIDetection_FirstEntry(&tList, AIDETECTION_ENEMY_LIST), nullptr);
    int32 nInUse = 0;
    for (const AIDetectionEntry& e : tList.atEntry) nInUse += e.isInUse;
    EXPECT_EQ(nInUse, 0);
}

TEST_F(AIDetectionTest, EveryUpdateFlagTestsEachRefreshWhileCountdownsCount) {
    Human* h = Target(0, 5);
    const AIDetectionView v = View(0, 0, 0, 60, 20);
    AIDetectionView vBehind = v;  // the same ranges, looking along -Y
    vBehind.tOrientation = Matrix3{{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0};
    Refresh(v);
    AIDetectionEntry* e = AIDetection_FindEntry(&tList, T(h));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->aisInView[0]);
    EXPECT_EQ(e->nViewCountdown, 1);
    Refresh(vBehind);  // the countdown runs: no view test
    EXPECT_TRUE(e->aisInView[0]);
    EXPECT_EQ(e->nViewCountdown, 0);
    Refresh(v);
    ASSERT_EQ(e->nViewCountdown, 1);
    tList.eRunFlags |= AIDETECTION_RUN_EVERY_UPDATE;
    Refresh(vBehind);  // tested at once, and the countdown still counted
    EXPECT_FALSE(e->aisInView[0]);
    EXPECT_FALSE(e->aisInSight[0]);
    EXPECT_EQ(e->nViewCountdown, 0);
}

TEST_F(AIDetectionTest, AQuarterOfTheListsRefreshPerTick) {
    Target(0, 5);
    AIDetectionList atLists[8];
    for (AIDetectionList& l : atLists) AIDetection_InitDetector(&l, HUMAN_TEAM_BAD, 4, AIDetection_GetHumanBit(), 4, 8);
    const AIDetectionView v = View(0, 0, 0, 60, 20);
    int32 anRefreshedAt[8];
    for (int32 t = 0; t < 4; t++) {
        int32 nRefreshed = 0;
        for (int32 i = 0; i < 8; i++) {
            const int hadEntry = AIDetection_FirstEntry(&atLists[i], AIDETECTION_ENEMY_LIST) != nullptr;
            AIDetection_Update(&atLists[i], &v, nullptr, HUMAN_TEAM_BAD);
            if (!hadEntry && AIDetection_FirstEntry(&atLists[i], AIDETECTION_ENEMY_LIST)) {
                nRefreshed++;
                anRefreshedAt[i] = t;
            }
        }
        EXPECT_EQ(nRefreshed, 2) << "tick " << t;
        Clock()++;
    }
    for (int32 i = 0; i < 4; i++) EXPECT_NE(anRefreshedAt[i], anRefreshedAt[(i + 1) % 4]);
    for (AIDetectionList& l : atLists) AIDetection_ClearList(&l);
}

TEST_F(AIDetectionTest, ThinWallLetsSightThroughAndNamesItself) {
    GameMaterial tThin{}, tThick{};
    tThin.avEngine[0] = 0.6f;   // 60 % of the sight passes
    tThick.avEngine[0] = 0.4f;
    Box({-5, 3, -1}, {5, 3.1, 4}, &tThin);
    Box({-5, -3.1, -1}, {5, -3, 4}, &tThick);
    const AIDetectionView v = View(0, 0, 1.5, 180, 20);
    void* pBlocker = reinterpret_cast<void*>(1);
    const Vector3d tAhead = {0, 5 * kMetre, 1.5 * kMetre}, tBehind = {0, -5 * kMetre, 1.5 * kMetre},
                   tNear = {0, 2 * kMetre, 1.5 * kMetre};
    EXPECT_TRUE(AIDetection_LineOfSightToPoint(nullptr, &v, &tNear, nullptr, &pBlocker));
    EXPECT_EQ(pBlocker, nullptr);
    EXPECT_TRUE(AIDetection_LineOfSightToPoint(nullptr, &v, &tAhead, nullptr, &pBlocker));
    EXPECT_EQ(pBlocker, &tThin);
    EXPECT_FALSE(AIDetection_LineOfSightToPoint(nullptr, &v, &tBehind, nullptr, &pBlocker));
}

TEST_F(AIDetectionTest, SightTestsTakeOnePointPerTurn) {
    Human* h = Target(0, 5);
    const AIDetectionView v = View(0, 0, 1.5, 60, 20);
    Refresh(v);
    AIDetectionEntry* e = AIDetection_FindEntry(&tList, T(h));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->aisInSight[0]);
    EXPECT_FALSE(e->aisInSight[1]);
    EXPECT_TRUE(e->isSighted);
    EXPECT_EQ(e->nNextPoint, 1);
    Refresh(v, 6);  // one point every third refresh
    EXPECT_TRUE(e->aisInSight[0] && e->aisInSight[1] && e->aisInSight[2]);
    EXPECT_NEAR(e->vDistance, std::sqrt(25.0 + 0.19 * 0.19) * kMetre, 1.0);  // to the eye, 1.69 m up
}

using AIDetectionDeathTest = AIDetectionTest;

// Inside a death test: the fatal report goes to stderr and the program ends.
void LetFatalErrorsEnd() {
    Error_SetFatalHandler([](const char* z) { return fprintf(stderr, "%s\n", z) * 0; });
    Error_SetExitHandler(nullptr);
}

TEST_F(AIDetectionDeathTest, OneEntryTooManyEndsTheProgram) {
    QTask* aptTask[AIDETECTION_ENTRIES + 1];
    for (QTask*& p : aptTask) p = QTask_New(ptTargets, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    // 192 entries over both lists fit.
    for (int32 i = 0; i < AIDETECTION_ENTRIES; i++)
        ASSERT_NE(AIDetection_GetEntry(&tList, aptTask[i], i % 2), nullptr);
    EXPECT_DEATH((LetFatalErrorsEnd(), AIDetection_GetEntry(&tList, aptTask[AIDETECTION_ENTRIES], AIDETECTION_ENEMY_LIST)),
                 "Ran out of listitems in AIDetection");
}

TEST_F(AIDetectionDeathTest, FullDetectorTypeTableFailsAtRegistration) {
    // The human holds one slot; 31 more fill the table.
    for (uint16 i = 0; i < AIDETECTION_TYPE_SLOTS - 1; i++) EXPECT_EQ(AIDetection_RegisterTaskType(1000 + i), 2u << i);
    EXPECT_EQ(AIDetection_RegisterTaskType(1000), 2u);  // a type registered again keeps its bit
    EXPECT_DEATH((LetFatalErrorsEnd(), AIDetection_RegisterTaskType(2000)), "all 32 detector-type slots are taken; task type 2000");
}

}  // namespace
