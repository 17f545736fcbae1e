// Perception: the reaction time by distance, shadow and difficulty; detection events of a guard
// in a room (at once within 10 m, after the reaction time farther off, at 2 m outside every cone,
// a dead friend); the last known position forgotten after ten seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/options/config.h"
#include "senses_fixture.h"

namespace {

class AIPerceptionTest : public SensesTest {
protected:
    // A guard at (x, y) metres facing +Y, whose script logs the detection events; cones of 45
    // degrees and 60 m (first) and 80 degrees and 10 m (second); reaction factor 0.5.
    HumanAI* Watcher(double x = 0.0, double y = 0.0) {
        HumanAI* ptAI = Guard(9,
                              Script({"AIEVENT_ENEMYDETECTION", "AIEVENT_ENEMYDETECTION_NO_LOF", "AIEVENT_SEENSOMETHING",
                                      "AIEVENT_FRIENDLYDETECTION", "AIEVENT_VISUAL_GUNSHOT"}),
                              x, y);
        WatcherCones(ptAI);
        return ptAI;
    }
};

struct ReactionCase {
    double vMetres;
    int32 eDifficulty;
    int isAlerted, isReported;
    int32 nTicks;
};

TEST_F(AIPerceptionTest, ReactionTimeByDistanceShadowAndDifficulty) {
    HumanAI* ptAI = Watcher();
    Human* h = Target(0, 20);
    h->vVisibilityFactor = 0.5f;
    const ReactionCase atCases[] = {
        {5, 2, 0, 0, 0},     // within 10 m: at once
        {20, 2, 0, 0, 45},   // 30 for the distance, 15 for the shadow
        {20, 0, 0, 0, 58},   // x 1.3
        {20, 1, 0, 0, 51},   // x 1.15
        {50, 0, 0, 0, 60},   // the cap
        {20, 2, 1, 0, 0},    // an alerted guard reacts at once...
        {20, 2, 1, 1, 45},   // ...unless he only heard of the target
    };
    const int32 eSaved = Config_GetActiveProfile()->eDifficulty;
    AIDetectionEntry* e = AIDetection_GetEntry(&ptAI->tDetection, T(h), AIDETECTION_ENEMY_LIST);
    for (const ReactionCase& c : atCases) {
        Config_GetActiveProfile()->eDifficulty = c.eDifficulty;
        ptAI->Flags = c.isAlerted ? HUMANAI_FLAG_ALERTED : 0;
        e->isReported = (uint8)c.isReported;
        e->tLastSeen = {0, c.vMetres * kMetre, 0};
        EXPECT_EQ(HumanAI_GetEntryReactionTime(ptAI, e), c.nTicks) << c.vMetres << " m, difficulty " << c.eDifficulty;
    }
    Config_GetActiveProfile()->eDifficulty = eSaved;
    ptAI->Flags = 0;
}

TEST_F(AIPerceptionTest, EnemyWithinTenMetresIsReportedAtOnce) {
    Watcher();
    Target(0, 5);
    const int32 nTick = TicksUntil(AIEVENT_ENEMYDETECTION, 10);
    ASSERT_GT(nTick, 0);
    EXPECT_LE(nTick, 6);  // the first refresh of the list's phase, handled on the next tick
    EXPECT_EQ(std::count(BrainLog().begin(), BrainLog().end(), AIEVENT_SEENSOMETHING), 0);
}

TEST_F(AIPerceptionTest, FartherEnemyIsGlimpsedFirstThenDetectedAfterTheReactionTime) {
    const int32 eSaved = Config_GetActiveProfile()->eDifficulty;
    Config_GetActiveProfile()->eDifficulty = 2;
    HumanAI* ptAI = Watcher();
    Human* h = Target(0, 20);
    h->vVisibilityFactor = 0.5f;  // 45 ticks
    const int32 nGlimpse = TicksUntil(AIEVENT_SEENSOMETHING, 10);
    ASSERT_GT(nGlimpse, 0);
    const int32 nDetected = TicksUntil(AIEVENT_ENEMYDETECTION, 120);
    Config_GetActiveProfile()->eDifficulty = eSaved;
    ASSERT_GT(nDetected, 0);
    // The next sight test after the reaction time (one point every 12 ticks).
    EXPECT_GE(nDetected, 45 - 1);
    EXPECT_LE(nDetected, 45 + 12 + 4);
    EXPECT_NEAR(ptAI->tFireTarget.vY, 20 * kMetre, 1.0);
    EXPECT_TRUE(ptAI->isDetection);
}

TEST_F(AIPerceptionTest, EnemyTwoMetresBehindIsSeenOutsideEveryCone) {
    Watcher(10, 10);
    Target(10, 8);
    EXPECT_GT(TicksUntil(AIEVENT_ENEMYDETECTION, 10), 0);
}

TEST_F(AIPerceptionTest, EnemyBehindAWallIsNotSeen) {
    Watcher();
    Target(0, 5);
    Box({-5, 3, -1}, {5, 3.2, 4});
    EXPECT_EQ(TicksUntil(AIEVENT_ENEMYDETECTION, 40), -1);
    EXPECT_TRUE(BrainLog().empty());
}

TEST_F(AIPerceptionTest, EnemyThroughAThinWallIsDetectedByAnUnarmedGuard) {
    // The wall lets 60 % of the sight through: the points stay in sight, their blocker named;
    // without a weapon there is no shot to check, so it is a full detection.
    GameMaterial tThin{};
    tThin.avEngine[0] = 0.6f;
    HumanAI* ptAI = Watcher();
    Human* h = Target(0, 5);
    Box({-5, 3, -1}, {5, 3.1, 4}, &tThin);
    ASSERT_GT(TicksUntil(AIEVENT_ENEMYDETECTION, 10), 0);
    const AIDetectionEntry* e = HumanAI_GetDetectionEntry(ptAI, T(h));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->apSightBlocker[0], &tThin);
    EXPECT_EQ(ptAI->nIgnoreVisibilityFactorTimer, HUMANAI_IGNORE_VISIBILITY_TICKS);
}

TEST_F(AIPerceptionTest, DeadFriendInSightIsReportedEveryTick) {
    Watcher();
    Human* h = Target(0, 5, 0, HUMAN_TEAM_BAD);
    h->isDead = 1;
    ASSERT_GT(TicksUntil(AIEVENT_FRIENDLYDETECTION, 10), 0);
    const auto n = std::count(BrainLog().begin(), BrainLog().end(), AIEVENT_FRIENDLYDETECTION);
    Tick(3);
    EXPECT_EQ(std::count(BrainLog().begin(), BrainLog().end(), AIEVENT_FRIENDLYDETECTION), n + 3);
}

TEST_F(AIPerceptionTest, VisibleGunshotPlantsTheShooterAtHisEye) {
    HumanAI* ptAI = Watcher();
    Human* h = Target(0, -70);  // behind the guard, beyond every cone: no entry of its own
    Tick(4);
    ASSERT_EQ(HumanAI_GetDetectionEntry(ptAI, T(h)), nullptr);
    AIEvent e{};
    e.eType = AIEVENT_VISUAL_GUNSHOT;
    e.nTeam = HUMAN_TEAM_GOOD;
    e.tPosition = {0, -70 * kMetre, 0};
    e.ptSubject = T(h);
    HumanAI_SendEvent(&ptAI->tQTask, &e);
    const AIDetectionEntry* p = HumanAI_GetDetectionEntry(ptAI, T(h));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isReported && p->isSighted && p->aisInSight[2]);
    EXPECT_EQ(p->nViewCountdown, 52);
    EXPECT_NEAR(p->tLastSeen.vZ, 1.69 * kMetre, 1.0);
    EXPECT_EQ(ptAI->nIgnoreVisibilityFactorTimer, HUMANAI_IGNORE_VISIBILITY_TICKS);
    // A reported shooter counts as seen clearly: the detection follows after the reaction time.
    EXPECT_GT(TicksUntil(AIEVENT_ENEMYDETECTION, 80), 0);
}

TEST_F(AIPerceptionTest, LastKnownPositionIsClearedAfterTenSeconds) {
    HumanAI* ptAI = Watcher();
    Tick(2);
    ptAI->tFireTarget = ptAI->tAimPoint = {1.0, 2.0, 3.0};
    ptAI->nNoTargetTicks = 0;
    Tick(300);
    EXPECT_EQ(ptAI->tFireTarget.vY, 2.0);
    Tick(1);
    EXPECT_EQ(ptAI->tFireTarget.vY, 0.0);
    EXPECT_EQ(ptAI->tAimPoint.vZ, 0.0);
}

TEST_F(AIPerceptionTest, AnAimingGuardsEyeLooksAtTheAimPointAndSeesWhatIsThere) {
    // An enemy 9 m to the guard's right, outside both cones of his forward view: while his body
    // aims at the point the eye turns to it and he detects the enemy; not aiming, he never does.
    for (const float vAim : {0.0f, 1.0f}) {
        SCOPED_TRACE(vAim);
        BrainLog().clear();
        HumanAI* ptAI = Watcher();
        Body(ptAI)->vAim = vAim;
        Human* h = Target(9, 0);
        Tick();
        ptAI->tAimPoint = *Human_GetPosition(h);  // where he last knew of the enemy
        ptAI->tAimPoint.vZ = kEye;
        ptAI->tFireTarget = ptAI->tAimPoint;
        Tick();
        const float* M = ptAI->tDetectorView.tOrientation.avM;
        if (vAim != 0.0f) {
            EXPECT_NEAR(M[1], 1.0f, 1e-4f);  // the forward axis along +X
            EXPECT_NEAR(M[4], 0.0f, 1e-4f);
            EXPECT_NEAR(M[7], 0.0f, 1e-4f);
            EXPECT_NEAR(M[8], 1.0f, 1e-4f);  // level: the up axis stays up
        } else {
            EXPECT_NEAR(M[4], 1.0f, 0.05f);  // straight ahead but for the head's sweep
        }
        EXPECT_EQ(TicksUntil(AIEVENT_ENEMYDETECTION, 40) > 0, vAim != 0.0f);
        QTask_Delete(QTask_GetParent(&ptAI->tQTask));
        QTask_Delete(T(h));
    }
}

}  // namespace
