// The shared game services: the random generator, the game textures and sprites by name, the
// activation-candidate test, the explosion falloff, headings and directions.
#include "game/gameservices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/game.h"
#include "support/error_capture.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "task/qtasklist.h"

namespace {

class GameServices : public ::testing::Test {
protected:
    // The game's start-up of the systems, scripts and tasks; the object events by hand (the game
    // makes them after every engine type, none of which these tests need).
    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));
        tCapture.Install();  // the start-up installs the program's own handlers
        ObjectEvents_Register();
    }
    void TearDown() override {
        ObjectEvents_Unregister();
        StartupPrefix::Stop();
    }
    ErrorCapture tCapture;
};

TEST_F(GameServices, RandomGeneratorStepsItsThreeWords) {
    uint32 anState[3] = {0xD1EA0316u, 0xC672F756u, 0x5DBF1ACDu};
    // s2 ^= s0 >> 7; s1 ^= s2; s0 += s1: the first step by hand.
    uint32 s2 = 0x5DBF1ACDu ^ (0xD1EA0316u >> 7), s1 = 0xC672F756u ^ s2, s0 = 0xD1EA0316u + s1;
    EXPECT_EQ(Game_RandomStep(anState), s0);
    EXPECT_EQ(anState[1], s1);
    EXPECT_EQ(anState[2], s2);
    // The same seed replays the same sequence.
    uint32 anA[3] = {1, 2, 3}, anB[3] = {1, 2, 3};
    for (int i = 0; i < 100; i++) EXPECT_EQ(Game_RandomStep(anA), Game_RandomStep(anB));
}

TEST_F(GameServices, EventsAndListsExistOncePerName) {
    EXPECT_STREQ(QTask_GetEventName(ObjectEvents_GetEvent(OBJECTEVENT_NOTIFY)), "Notify");
    EXPECT_STREQ(QTask_GetEventName(ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE)), "GetNextZEvaluate");
    EXPECT_EQ(ObjectEvents_GetList(OBJECTLIST_ACTIVATABLE)->nCapacity, 512);
    EXPECT_EQ(ObjectEvents_GetList(OBJECTLIST_VEHICLES)->nCapacity, 16);
    EXPECT_EQ(ObjectEvents_GetExplosivesList()->nCapacity, 128);
    // The same name twice is the same entry, and an entry keeps its address as others are added.
    GameTexture* ptFirst = GameTexture_Request("blood.tga");
    for (int i = 0; i < 40; i++) GameTexture_Request(("t" + std::to_string(i) + ".tga").c_str());
    EXPECT_EQ(GameTexture_Request("blood.tga"), ptFirst);
    EXPECT_NE(GameTexture_Request("Blood.tga"), ptFirst);  // names compare exactly
    EXPECT_EQ(GameSprite_Request("hud.spr"), GameSprite_Request("hud.spr"));
}

TEST_F(GameServices, TheExplosionListGrowsPastItsFirstCapacity) {
    // The list only holds the pointers, so distinct addresses stand in for receivers.
    std::vector<char> axTasks(1025);
    auto Task = [&](int32 i) { return reinterpret_cast<QTask*>(&axTasks[(size_t)i]); };
    for (int32 i = 0; i < 1025; i++) ObjectEvents_AddToList(OBJECTLIST_EXPLOSION, Task(i));
    const QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_EXPLOSION);
    ASSERT_EQ(ptList->nCount, 1025);
    EXPECT_GE(ptList->nCapacity, 1025);
    for (int32 i : {0, 511, 512, 1024}) EXPECT_TRUE(QTaskList_Find(ptList, Task(i), nullptr)) << i;
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

TEST_F(GameServices, ActivationCandidateIsTheNearestToTheLineOfView) {
    GameActivateSearch tSearch{};
    const float avIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // forward is +y
    memcpy(tSearch.avOrientation, avIdentity, sizeof(avIdentity));
    tSearch.vMaxDistance = 4096.0;
    tSearch.vBestAngle = 3.2f;
    tSearch.nState = 7;
    QTask* const ptA = reinterpret_cast<QTask*>(0x10);
    QTask* const ptB = reinterpret_cast<QTask*>(0x20);
    const struct {
        Vector3d tPoint;
        QTask* ptCandidate;
        int isTaken;
        QTask* ptBest;
    } atCases[] = {
        {{0, 4096, 0}, ptA, 0, nullptr},      // exactly at the maximum distance
        {{1000, 0, 0}, ptA, 0, nullptr},      // exactly beside (y' = 0)
        {{0, -100, 0}, ptA, 0, nullptr},      // behind
        {{1000, 1000, 0}, ptA, 1, ptA},       // 45 degrees
        {{1000, 100, 0}, ptB, 0, ptA},        // wider
        {{-1000, 1000, 0}, ptB, 1, ptB},      // an equal angle replaces the earlier one
        {{0, 2000, 0}, ptA, 1, ptA},          // straight ahead
    };
    for (const auto& t : atCases) {
        EXPECT_EQ(Math_VectorOp(&t.tPoint, &tSearch, t.ptCandidate), t.isTaken) << t.tPoint.vX;
        EXPECT_EQ(tSearch.ptBest, t.ptBest) << t.tPoint.vX;
    }
    EXPECT_EQ(tSearch.nState, 0);
    EXPECT_NEAR(tSearch.vBestAngle, 0.0f, 1e-3f);
}

TEST_F(GameServices, ExplosionFalloffByDistance) {
    const Vector3d tOrigin = {0, 0, 0};
    GameEffect tEffect{nullptr, &tOrigin, 100.0f, 1000.0f, 2000.0f, 0};
    const struct {
        double vX;
        float vTargetRadius;
        int32 eFalloff;
        float vFactor;
    } atCases[] = {
        {500, 0, 0, 100.0f},   // inside the inner radius: the full value
        {1500, 500, 0, 100.0f},  // its radius reaches inside
        {2000, 0, 0, 50.0f},   // half-way through the falloff range
        {2000, 0, 1, 25.0f},   // squared: a quarter
        {3000, 0, 0, 0.0f},    // at the end of the range
        {9000, 0, 0, 0.0f},
    };
    for (const auto& t : atCases) {
        tEffect.eFalloff = t.eFalloff;
        const Vector3d tTarget = {t.vX, 0, 0};
        // Without a running level there is no world to trace through: no obstacle weakens it.
        EXPECT_FLOAT_EQ(Game_ObjectDistanceFactor(&tEffect, &tTarget, nullptr, t.vTargetRadius), t.vFactor) << t.vX;
    }
}

TEST_F(GameServices, HeadingsAndDirections) {
    EXPECT_FLOAT_EQ(Math_AngleFromVectorXY(0, 0), 0.0f);
    EXPECT_NEAR(Math_AngleFromVectorXY(0, 1), M_PI / 2, 1e-3);
    EXPECT_NEAR(Math_AngleFromVectorXY(0, -1), -M_PI / 2, 1e-3);
    EXPECT_FLOAT_EQ(Math_AngleFromVectorYX(0, 0), 0.0f);
    EXPECT_NEAR(Math_AngleFromVectorYX(-1, 0), M_PI / 2, 1e-3);  // positive towards -x
    EXPECT_NEAR(Math_AngleFromVectorYX(1, 0), -M_PI / 2, 1e-3);
    const Vector3 tForward = {0, 0, 1};  // straight up: the other pair of axes
    float m[9];
    Math_OrientationFromDirection(&tForward, m);
    EXPECT_FLOAT_EQ(m[1], 0.0f);  // the direction is the second column
    EXPECT_FLOAT_EQ(m[7], 1.0f);
    const Vector3 tAlong = {0, 1, 0};
    Math_OrientationFromDirection(&tAlong, m);
    EXPECT_FLOAT_EQ(m[0], 1.0f);  // C0 = D x up = (1, 0, 0)
    EXPECT_FLOAT_EQ(m[8], 1.0f);  // C2 = C0 x D = (0, 0, 1)
}

}  // namespace
