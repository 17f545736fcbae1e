// Explosions: what a blast makes at once (the scorch, the AI alert) and when it goes off (the
// hits on the explosion list with their falloff and cover, the smoke, the water splash instead of
// fireballs), with humans and walls of known penetration as receivers.
#include <gtest/gtest.h>

#include <vector>

#include "app/serialize.h"
#include "environment/water.h"
#include "game/data/material.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/effects_fixture.h"
#include "gameplay/objects/level/container.h"
#include "gameplay/weapons/effects/gunshoteffect.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "world/particle2d.h"
#include "gameplay/weapons/projectiles/explosionhit.h"

namespace {

constexpr double kMetre = 4096.0;

class ExplosionTest : public EffectsTest {
protected:
    std::vector<AIEvent> atAlerts;
    std::vector<ExplosionHitRecord> atHits;
    std::vector<float> avFactors;
    static ExplosionTest* ptSelf;

    void SetUp() override {
        EffectsTest::SetUp();
        ptSelf = this;
        Explosion_RegisterTaskTypes();
        // Fakes of the receivers: the AI's alert and the humans' share of a blast.
        QTask_LinkQTaskEventHandler(Human_GetTaskType(), HumanAI_GetSendEvent(), OnAlert, __FILE__, __LINE__);
        QTask_LinkQTaskEventHandler(Human_GetTaskType(), ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), OnHit,
                                    __FILE__, __LINE__);
    }
    void TearDown() override {
        DeleteDynamic();
        Explosion_UnregisterTaskTypes();
        EffectsTest::TearDown();
    }
    static void OnAlert(QTask*, void* pxContext) { ptSelf->atAlerts.push_back(*static_cast<AIEvent*>(pxContext)); }
    static void OnHit(QTask* ptQTask, void* pxContext) {
        const ExplosionHitRecord* r = static_cast<ExplosionHitRecord*>(pxContext);
        ptSelf->atHits.push_back(*r);
        const GameEffect tEffect = {r->ptSource, r->ptPosition, r->vDamage, r->vRadius, r->vFalloff, r->eFalloffType};
        ptSelf->avFactors.push_back(Game_ObjectDistanceFactor(
            &tEffect, Human_GetPosition(reinterpret_cast<Human*>(ptQTask)), ptQTask, 0.0f));
    }
    // A blast at (x, y, z) metres of the given damage, radius and falloff (metres), going off at once.
    static ExplosionParams Blast(double x, double y, double z, float vDamage, float vRadius, float vFalloff) {
        static Vector3d tAt;
        tAt = {x * kMetre, y * kMetre, z * kMetre};
        ExplosionParams p{};
        p.ptPosition = &tAt;
        p.nExplosions = 1;
        p.vDamage = vDamage;
        p.vRadius = vRadius * (float)kMetre;
        p.vFalloff = vFalloff * (float)kMetre;
        p.vScorchSize = 6144.0f;
        p.zFragmentModel = "1009_01_1";
        p.zSound = "explo_03_l";
        p.eAIEvent = AIEVENT_EXPLOSION;
        p.nAIPriority = 1026;
        p.vAIRange = 307200.0f;
        return p;
    }
    Human* HumanAt(double x, double y, double z) {
        Human* h = NewHuman();
        h->isInWorld = 1;
        *Human_GetPosition(h) = {x * kMetre, y * kMetre, z * kMetre};
        return h;
    }
};
ExplosionTest* ExplosionTest::ptSelf = nullptr;

TEST_F(ExplosionTest, RadiusAndFalloffZeroStillScorchAndAlert) {
    HumanAt(3, 0, 0);
    TraceResult tHit{};
    tHit.ptHitTask = T(NewWall(0.0, 0.0f));
    ExplosionParams p = Blast(0, 0, 0, 100.0f, 0.0f, 0.0f);
    p.ptHit = &tHit;
    p.nFireballs = 3;
    p.nFragments = 4;
    ASSERT_NE(Explosion_Create(&p), nullptr);
    ASSERT_EQ(atDecals.size(), 1u);
    EXPECT_EQ(atDecals[0].vSize, 6144.0f);
    EXPECT_STREQ(atDecals[0].zTexture.c_str(), "burn1.tex");
    ASSERT_EQ(atAlerts.size(), 1u);
    EXPECT_EQ(atAlerts[0].eType, AIEVENT_EXPLOSION);
    EXPECT_EQ(atAlerts[0].nPriority, 1026);
    EXPECT_EQ(atAlerts[0].vRange, 307200.0f);
    EXPECT_EQ(atAlerts[0].eSenderTeam, 1);
    EXPECT_EQ(atAlerts[0].ptSender, nullptr);
    RunDynamic(2);
    // It went off and is gone, having made nothing and hurt no one.
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 0);
    EXPECT_EQ(CountDynamic(FireBall_GetTaskType()), 0);
    EXPECT_EQ(CountDynamic(ExplosionSmoke_GetTaskType()), 0);
    EXPECT_TRUE(atHits.empty());
}

TEST_F(ExplosionTest, DamageZeroSendsNoHit) {
    HumanAt(1, 0, 0);
    ExplosionParams p = Blast(0, 0, 0, 0.0f, 2.0f, 4.0f);
    p.eAIEvent = AIEVENT_NO_EVENT;
    ASSERT_NE(Explosion_Create(&p), nullptr);
    RunDynamic(1);
    EXPECT_TRUE(atHits.empty());
    EXPECT_TRUE(atAlerts.empty());
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 0);
}

TEST_F(ExplosionTest, EveryReceiverOnTheListGetsTheRecord) {
    Human* ptSource = HumanAt(0, -5, 0);
    ptSource->eTeam = HUMAN_TEAM_BAD;
    HumanAt(1, 0, 0);
    HumanAt(40, 0, 0);
    ExplosionParams p = Blast(0, 0, 0, 80.0f, 2.0f, 4.0f);
    p.ptSource = T(ptSource);
    p.nDelay = 3;
    ASSERT_NE(Explosion_Create(&p), nullptr);
    RunDynamic(2);
    EXPECT_TRUE(atHits.empty());  // not before its delay has run out
    RunDynamic(1);
    ASSERT_EQ(atHits.size(), 3u);
    for (const ExplosionHitRecord& r : atHits) {
        EXPECT_EQ(r.ptSource, T(ptSource));
        EXPECT_EQ(r.eSourceType, Human_GetTaskType());
        EXPECT_EQ(r.eSourceTeam, HUMAN_TEAM_BAD);
        EXPECT_EQ(r.nShockTicks, 90);
        EXPECT_EQ(r.vDamage, 80.0f);
    }
}

TEST_F(ExplosionTest, FalloffAndCoverBehindWallsOfKnownPenetration) {
    // Radius 2 m (a budget of 2), falloff 4 m; receivers 4 m away (half the falloff: linear 0.5)
    // behind walls at x = 1 m and 2 m of the penetration powers given.
    const struct {
        float vFirst, vSecond;  // 0: no wall
        float vFactor;          // of the damage
    } atCases[] = {
        {0.0f, 0.0f, 0.5f},    // open air
        {0.5f, 0.0f, 0.375f},  // one wall takes a quarter of the budget
        {0.5f, 0.5f, 0.25f},   // two take half
        {1.5f, 0.5f, 0.0f},    // the budget is spent
    };
    for (const auto& c : atCases) {
        ClearWalls();
        avFactors.clear();
        if (c.vFirst > 0.0f) NewWall(1.0 * kMetre, c.vFirst);
        if (c.vSecond > 0.0f) NewWall(2.0 * kMetre, c.vSecond);
        Human* h = HumanAt(4, 0, 0);
        ExplosionParams p = Blast(0, 0, 0, 100.0f, 2.0f, 4.0f);
        p.eAIEvent = AIEVENT_NO_EVENT;
        ASSERT_NE(Explosion_Create(&p), nullptr);
        RunDynamic(1);
        ASSERT_EQ(avFactors.size(), 1u);
        EXPECT_NEAR(avFactors[0], 100.0f * c.vFactor, 0.05f) << c.vFirst << " " << c.vSecond;
        QTask_Delete(T(h));
    }
    // Squared falloff at half the distance gives a quarter, before cover.
    ClearWalls();
    avFactors.clear();
    HumanAt(4, 0, 0);
    ExplosionParams p = Blast(0, 0, 0, 100.0f, 2.0f, 4.0f);
    p.eFalloffType = 1;
    ASSERT_NE(Explosion_Create(&p), nullptr);
    RunDynamic(1);
    ASSERT_EQ(avFactors.size(), 1u);
    EXPECT_NEAR(avFactors[0], 25.0f, 0.05f);
}

TEST_F(ExplosionTest, ABlastNearWaterSplashesAndHasNoFireball) {
    Water* w = reinterpret_cast<Water*>(QTask_New(ptRoot, Water_GetType(), nullptr, __FILE__, __LINE__));
    w->tObj.tQObj.tPosition = {0.0, 0.0, 0.0};
    w->vSize = 20.0f;
    QTask_TriggerOptionalQTaskEvent(&w->tObj.tQObj.tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    HumanAt(1, 0, 0);
    ExplosionParams p = Blast(0, 0, 0.25, 50.0f, 2.0f, 4.0f);  // a quarter of a metre above the surface
    p.nFireballs = 4;
    Explosion0* e = Explosion_Create(&p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nFireballs, 0);
    EXPECT_STREQ(e->zSound, "explo_water");
    EXPECT_GT(w->nRipples, 0);
    RunDynamic(1);
    EXPECT_EQ(CountDynamic(FireBall_GetTaskType()), 0);
    EXPECT_EQ(CountDynamic(ExplosionSmoke_GetTaskType()), 0);
    EXPECT_EQ(atHits.size(), 1u);  // damage still happens
}

TEST_F(ExplosionTest, DelayZeroAndOneGoOffOnTheFirstTick) {
    HumanAt(1, 0, 0);
    for (int32 nDelay : {0, 1}) {
        atHits.clear();
        ExplosionParams p = Blast(0, 0, 0, 10.0f, 2.0f, 4.0f);
        p.eAIEvent = AIEVENT_NO_EVENT;
        p.nDelay = nDelay;
        ASSERT_NE(Explosion_Create(&p), nullptr);
        RunDynamic(1);
        EXPECT_EQ(atHits.size(), 1u) << nDelay;
    }
}

TEST_F(ExplosionTest, NoBlastSurvivesTheLoadingOfASaveGame) {
    ExplosionParams p = Blast(0, 0, 0, 10.0f, 2.0f, 4.0f);
    p.nDelay = 100;
    ASSERT_NE(Explosion_Create(&p), nullptr);
    ASSERT_EQ(CountDynamic(Explosion_GetTaskType()), 1);
    Serialize_SendEvent(ptDynamic, Serialize_GetDeSerializeDoneEvent(), nullptr);
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 0);
}

TEST_F(ExplosionTest, SmokeLastsByTheNumberOfFireballs) {
    const int32 anCases[][2] = {{1, 60}, {4, 104}, {8, 111}};
    for (const auto& c : anCases) EXPECT_EQ(ExplosionSmoke_GetTicks(c[0]), c[1]) << c[0];
}

// A bullet's impact: its debris is a blast of one or two fragments that hurts nothing and alerts
// no one, sprayed within 30 degrees of the effect direction; its dust, on about every other hit,
// two particles in the effect container; a human takes neither.
TEST_F(ExplosionTest, ImpactsThrowHarmlessDebrisAndDustButNotOffHumans) {
    const bool isContainer = Container_GetTypeId() == QTASK_TYPE_UNDEFINED;
    if (isContainer) Container_RegisterTaskType();
    Material_RegisterNatives();
    GunShotEffect_RegisterTaskType();
    TestWall* w = NewWall(4096.0, 0.5f);
    Human* h = HumanAt(20, 0, 0);
    GunShotEffectParameters tFx{};
    tFx.isDust = 1;
    tFx.isDebris = 1;
    for (QTask* ptHit : {T(h), T(w)}) {
        TraceResult tHit{};
        tHit.ptHitTask = ptHit;
        tHit.tHitPoint = {4096.0, 0.0, 4096.0};
        tHit.tNormal = {-1.0f, 0.0f, 0.0f};
        GunShotEffectRecord r = {&tHit, &tFx, {-1.0f, 0.0f, 0.0f}, 409.6f, 0.5f, 1};
        for (int i = 0; i < 8; i++)
            QTaskType_TriggerOptionalEvent(GunShotEffect_GetTaskType(), Material_GetCreateEffectEvent(), &r);
        if (ptHit == T(h)) {
            EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 0) << "no debris off a human";
            QTask* c = EffectContainer_Get();
            EXPECT_TRUE(!c || !QTask_GetFirstChildOfType(c, Particle2D_GetTaskType())) << "no dust off a human";
        }
    }
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 8) << "one spray of debris a hit";
    for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, Explosion_GetTaskType()); p;
         p = QTask_GetNextSiblingOfType(p, Explosion_GetTaskType())) {
        const Explosion0* e = reinterpret_cast<const Explosion0*>(p);
        EXPECT_TRUE(e->nFragments == 1 || e->nFragments == 2);
        EXPECT_EQ(e->vDamage, 0.0f);
        EXPECT_EQ(e->nFireballs, 0);
        EXPECT_FLOAT_EQ(e->vFragmentSpread, 0.5235988f);
        EXPECT_FLOAT_EQ(e->vFragmentMinSpeed, 340.0f);
        EXPECT_FLOAT_EQ(e->tDirection.vX, -1.0f);
    }
    EXPECT_TRUE(atAlerts.empty()) << "debris alerts no one";
    QTask* c = EffectContainer_Get();
    ASSERT_NE(c, nullptr);
    int32 nDust = 0;
    for (QTask* p = QTask_GetFirstChildOfType(c, Particle2D_GetTaskType()); p;
         p = QTask_GetNextSiblingOfType(p, Particle2D_GetTaskType()))
        nDust++;
    EXPECT_GT(nDust, 0);
    EXPECT_LT(nDust, 8) << "on the odd draws only";
    GunShotEffect_UnregisterTaskType();
    Material_UnregisterNatives();
    if (isContainer) Container_UnregisterTaskType();
}

}  // namespace
