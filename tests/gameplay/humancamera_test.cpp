// The human camera and the humans' answers: the orbit's free-direction search, its limits and
// push-out, the fixed orbit's height, the follow orbit's swing, the camera list's 128 entries, the
// entry actions; lag compensation, the AI's hit chance on the player, the shadow of a prone human.
#include <gtest/gtest.h>

#include "app/input.h"
#include "gameplay/view_fixture.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "world/shadowvolume.h"

namespace {

const float kPi = 3.14159265358979f;

int64 g_nNow = 100000;
int64 FakeClock() { return g_nNow; }

class HumanCameraTest : public ViewTest {
protected:
    HumanCamera* c = nullptr;
    void SetUp() override {
        ViewTest::SetUp();
        HumanCamera_SetClock(FakeClock);
        c = HumanCamera_New(ptRoot, &tGame.tCamera);
        ASSERT_TRUE(HumanCamera_AttachToHuman(c, T(h)));
        InputPort_Get(0)->tRecord.vX = InputPort_Get(0)->tRecord.vY = 0.0f;
    }
    void TearDown() override {
        InputPort_Get(0)->tRecord.vX = InputPort_Get(0)->tRecord.vY = 0.0f;
        HumanCamera_SetClock(nullptr);
        ViewTest::TearDown();
    }
    void Run(int32 eMode, int n = 1) {
        h->eHumanCameraMode = eMode;
        for (int i = 0; i < n; i++) ViewTick(), HumanCamera_Run(c);
    }
};

TEST_F(HumanCameraTest, TheOrbitStartsInTheFirstFreeDirectionOfItsSearchTwoAndAHalfMetresAway) {
    Run(HUMANCAMERA_MODE_STEERED_ORBIT);
    EXPECT_FLOAT_EQ(c->tOrbit.vMaxOrbitDistance, 10240.0f);
    // First tried: 33.375 degrees up, straight behind.
    EXPECT_NEAR(c->tOrbit.vElevation, 0.5825037f, 1e-5f);
    EXPECT_NEAR(c->tOrbit.vAzimuth, -kPi / 2, 1e-5f);
    // The orbit turns about the root bone (here, without a model, the feet). A ceiling a metre
    // over it closes the steep lines.
    Box(-5, -5, 1, 5, 5, 2);
    Run(HUMANCAMERA_MODE_EYES);
    Run(HUMANCAMERA_MODE_STEERED_ORBIT);
    // 11.125 degrees up rises 0.58 m over its 3 m: under the ceiling, the second of the table.
    EXPECT_NEAR(c->tOrbit.vElevation, 0.1941679f, 1e-5f);
    EXPECT_NEAR(c->tOrbit.vAzimuth, -kPi / 2, 1e-5f);
}

TEST_F(HumanCameraTest, WithEveryDirectionBlockedTheOrbitTakesTheFarthestHitLessHalfAMetre) {
    const Vector3d e = *Human_GetPosition(h);  // the root bone, without a model
    const double r = 1.0;  // a closed cube of 2 m around it
    const double ex = e.vX / 4096, ey = e.vY / 4096, ez = e.vZ / 4096;
    Box(ex - 3, ey - 3, ez + r, ex + 3, ey + 3, ez + 3);
    Box(ex - 3, ey - 3, ez - 3, ex + 3, ey + 3, ez - r);
    Box(ex + r, ey - 3, ez - 3, ex + 3, ey + 3, ez + 3);
    Box(ex - 3, ey - 3, ez - 3, ex - r, ey + 3, ez + 3);
    Box(ex - 3, ey + r, ez - 3, ex + 3, ey + 3, ez + 3);
    Box(ex - 3, ey - 3, ez - 3, ex + 3, ey - r, ez + 3);
    h->eHumanCameraMode = HUMANCAMERA_MODE_STEERED_ORBIT;
    HumanCamera_Run(c);
    // The farthest line of the table ends in a corner region; the orbit is 0.5 m short of it.
    const float avE[8] = {0.5825037f, 0.1941679f, 0.0f, 0.9708394f, 1.3591752f, -0.3883358f, -0.7766715f, -1.1650074f};
    double vFar = 0;
    for (float el : avE)
        for (int k = 0; k < 8; k++) {
            const float a = -kPi / 2 + k * kPi / 4;
            const double d[3] = {cos(el) * cos(a), cos(el) * sin(a), sin(el)};
            const double m = std::max({fabs(d[0]), fabs(d[1]), fabs(d[2])});
            vFar = std::max(vFar, r * 4096.0 / m);
        }
    // The orbit step after the start may push the camera; the start's distance is what it began with.
    EXPECT_LE(c->tOrbit.vOrbitDistance, (float)vFar - 2048.0f + 136.6f);
    EXPECT_GT(c->tOrbit.vOrbitDistance, 0.0f);
}

TEST_F(HumanCameraTest, LookInputTurnsTheOrbitAtMostSixDegreesARunAndElevationStopsAtItsLimits) {
    Run(HUMANCAMERA_MODE_STEERED_ORBIT);
    const float a0 = c->tOrbit.vAzimuth;
    InputPort_Get(0)->tRecord.vX = 5.0f;
    Run(HUMANCAMERA_MODE_STEERED_ORBIT);
    EXPECT_NEAR(c->tOrbit.vAzimuth - a0, 0.10471976f, 1e-4f);
    InputPort_Get(0)->tRecord.vX = 0.0f;
    InputPort_Get(0)->tRecord.vY = 5.0f;  // down as far as it goes
    Run(HUMANCAMERA_MODE_STEERED_ORBIT, 40);
    EXPECT_NEAR(c->tOrbit.vElevation, -1.2426745f, 1e-4f);
    InputPort_Get(0)->tRecord.vY = -5.0f;
    Run(HUMANCAMERA_MODE_STEERED_ORBIT, 60);
    EXPECT_NEAR(c->tOrbit.vElevation, 1.553343f, 1e-3f);
}

TEST_F(HumanCameraTest, TheFixedOrbitFollowsAStepUpByFivePercentARun) {
    Run(HUMANCAMERA_MODE_EYES);  // the eyes' picture puts the point looked at on the eye
    Run(HUMANCAMERA_MODE_FIXED_ORBIT);
    const double z0 = c->tOrbit.tSmoothPos.vZ;
    Place(h, 0, 0, 1000.0);  // up a step
    Run(HUMANCAMERA_MODE_FIXED_ORBIT);
    EXPECT_NEAR(c->tOrbit.tSmoothPos.vZ - z0, 50.0, 1e-6);
    Run(HUMANCAMERA_MODE_FIXED_ORBIT);
    EXPECT_NEAR(c->tOrbit.tSmoothPos.vZ - z0, 50.0 + 0.05 * 950.0, 1e-6);
}

TEST_F(HumanCameraTest, TheFollowOrbitSwingsBehindTheBodyByAQuarterOfTheRemainingAngle) {
    Run(HUMANCAMERA_MODE_FOLLOW_ORBIT);
    c->tOrbit.vAzimuth = -kPi / 2 + 0.2f;
    g_nNow += 33;
    Run(HUMANCAMERA_MODE_FOLLOW_ORBIT);
    EXPECT_NEAR(c->tOrbit.vAzimuth, -kPi / 2 + 0.15f, 1e-4f);
    c->tOrbit.vAzimuth = -kPi / 2 + 2.0f;  // far off: 6 degrees at most
    g_nNow += 33;
    Run(HUMANCAMERA_MODE_FOLLOW_ORBIT);
    EXPECT_NEAR(c->tOrbit.vAzimuth, -kPi / 2 + 2.0f - 0.10471976f, 1e-4f);
}

TEST_F(HumanCameraTest, AnEntryActionRunsOncePerChangeOfMode) {
    Run(HUMANCAMERA_MODE_STEERED_ORBIT);
    c->tOrbit.vElevation = 0.3f;
    Run(HUMANCAMERA_MODE_STEERED_ORBIT);
    EXPECT_NEAR(c->tOrbit.vElevation, 0.3f, 1e-4f);  // no second search
    Run(HUMANCAMERA_MODE_EYES);
    EXPECT_EQ(c->tOrbit.vOrbitDistance, 0.0f);
    Run(HUMANCAMERA_MODE_STEERED_ORBIT);
    EXPECT_NEAR(c->tOrbit.vElevation, 0.5825037f, 1e-4f);  // 3 -> 1 -> 3 searches again
}

TEST_F(HumanCameraTest, AHumanCreatedWhile128AreListedIsNeverFollowed) {
    std::vector<Human*> aptHumans;
    while (Human_GetFollowCameraCount() < HUMANCAMERA_LIST_SIZE || Human_GetFollowCameraHuman(127) == nullptr)
        aptHumans.push_back(NewHuman());
    Human* ptLate = NewHuman();
    EXPECT_FALSE(HumanCamera_AttachToHuman(c, T(ptLate)));
    EXPECT_EQ(HumanCamera_GetTarget(&c->tQTask), T(h));
    for (int i = 0; i < 2 * HUMANCAMERA_LIST_SIZE; i++) {
        HumanCamera_SelectNextHuman(c);
        ASSERT_NE(HumanCamera_GetTarget(&c->tQTask), T(ptLate));
    }
    // A freed entry takes the next human, which can be followed.
    QTask_Delete(T(aptHumans[10]));
    Human* ptNext = NewHuman();
    EXPECT_TRUE(HumanCamera_AttachToHuman(c, T(ptNext)));
}

TEST_F(HumanCameraTest, TheCameraOffersTheEyePictureWithPriorityThreeHundred) {
    Run(HUMANCAMERA_MODE_EYES);
    EXPECT_FLOAT_EQ(tGame.tCamera.vScore, 300.0f);
    EXPECT_EQ(tGame.tCamera.ptSubject, &c->tQTask);
    EXPECT_NEAR(tGame.tCamera.tPosition.vZ, Eye().vZ, 1e-6);
    // The renderer's frame: its third column (forward) is the view's second.
    for (int r = 0; r < 3; r++) EXPECT_NEAR(tGame.tCamera.tOrientation.avM[3 * r + 2], v->tOrientation.avM[3 * r + 1], 1e-5f);
}

TEST_F(HumanCameraTest, ThePlayersCameraFollowsThePlayerAndWithoutOneTheLevelKeepsItsCameras) {
    EXPECT_EQ(HumanCamera_NewPlayerCamera(ptRoot, nullptr), nullptr);
    QTask* ptCamera = HumanCamera_NewPlayerCamera(ptRoot, T(h));
    ASSERT_NE(ptCamera, nullptr);
    EXPECT_EQ(HumanCamera_GetTarget(ptCamera), T(h));
    EXPECT_EQ(HumanCamera_GetGameCamera(), ptCamera);
}

/*
==============================================================================
ANSWERS
==============================================================================
*/
TEST(HumanAnswersTest, AShotTracedLaterRewindsToTheHistoryEntryOfItsAge) {
    EXPECT_EQ(Human_GetTraceHistoryIndex(45, 300 / 30), 5);  // 300 ms: ten entries back
    EXPECT_EQ(Human_GetTraceHistoryIndex(45, 15 + 30), 0);   // (ticks mod 30) + 30: still entry 0
    EXPECT_EQ(Human_GetTraceHistoryIndex(45, 15 + 31), -1);  // older: the current position
    EXPECT_EQ(Human_GetTraceHistoryIndex(7, 0), 7);
}

TEST_F(HumanCameraTest, TheAIHitsThePlayerWithItsHitProbability) {
    MakePlayer(h);
    Human* ptSoldier = NewHuman();
    ptSoldier->vWeaponHitProbability = 0.3f;
    ptSoldier->eTeam = HUMAN_TEAM_BAD;
    h->eTeam = HUMAN_TEAM_GOOD;
    const uint32 anSeed[3] = {0x12345678u, 0x9abcdef0u, 0x0fedcba9u};
    memcpy(tGame.anRandom, anSeed, sizeof(anSeed));
    const uint16 eEval = ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE);
    int nHits = 0;
    for (int i = 0; i < 10000; i++) {
        WorldFilterRecord r{1, T(ptSoldier)};
        QTask_TriggerOptionalQTaskEvent(T(h), eEval, &r);
        nHits += r.bResult;
    }
    EXPECT_NEAR(nHits / 10000.0, 0.3, 0.02);
    // A soldier is never hit by a shot of its own team, nor anyone by its own shot.
    Human* ptMate = NewHuman();
    ptMate->eTeam = HUMAN_TEAM_BAD;
    WorldFilterRecord r{1, T(ptSoldier)};
    QTask_TriggerOptionalQTaskEvent(T(ptMate), eEval, &r);
    EXPECT_EQ(r.bResult, 0);
    r = WorldFilterRecord{1, T(ptSoldier)};
    QTask_TriggerOptionalQTaskEvent(T(ptSoldier), eEval, &r);
    EXPECT_EQ(r.bResult, 0);
}

TEST_F(HumanCameraTest, AProneHumanCastsNoShadowAndADeadOneOutsideShowsOnlyTheBloodPool) {
    const int32 eShadow = QTask_FindEvent("GetShadowInfoEvent", 1);
    ASSERT_GE(eShadow, 0);
    ShadowInfo I{};
    h->ePose = HUMAN_POSE_PRONE;
    h->isFlatShadowOn = 1;
    QTask_TriggerOptionalQTaskEvent(T(h), (uint16)eShadow, &I);
    EXPECT_EQ(I.isCasting, 0);
    EXPECT_EQ(h->isFlatShadowOn, 0);
    h->ePose = HUMAN_POSE_STAND;
    h->isBloodPoolDone = 1;
    QTask_TriggerOptionalQTaskEvent(T(h), (uint16)eShadow, &I);
    EXPECT_EQ(I.isCasting, 1);
    EXPECT_EQ(h->isFlatShadowOn, 1);  // the pool
    h->isBloodPoolSuppressed = 1;
    QTask_TriggerOptionalQTaskEvent(T(h), (uint16)eShadow, &I);
    EXPECT_EQ(h->isFlatShadowOn, 0);
}

}  // namespace
