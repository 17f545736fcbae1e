// Smoke: the generation budget (particles per second at 30 ticks, the remainder carried), the
// 31-tick rhythm of its damage records and none while it does not generate, the fireball sprite
// that turns damage on, the emission axis, the particle system kept when only the Intensity
// changes and rebuilt otherwise, the fade mode held to 0..2, an empty system after a load, and a
// smoke grenade's cloud.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/serialize.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/effects/smoke.h"
#include "task/qtasklist.h"
#include "world/particle2d.h"

namespace {

std::vector<std::pair<int32, HumanPlayerSmokeDamage>> g_atRecords;
int32 g_nTick = 0;

class SmokeTest : public LevelObjectsTest {
protected:
    uint16 eListener = QTASK_TYPE_UNDEFINED;
    QTask* ptListener = nullptr;
    void SetUp() override {
        LevelObjectsTest::SetUp();
        Use(Human_RegisterTaskTypes, Human_UnregisterTaskTypes);
        Use(Smoke_RegisterTaskType, Smoke_UnregisterTaskType);
        g_atRecords.clear();
        g_nTick = 0;
        const QTaskHandlerRow atRows[] = {
            {Smoke_GetDamageEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
                 g_atRecords.push_back({g_nTick, *static_cast<const HumanPlayerSmokeDamage*>(px)});
             })},
        };
        const TaskTypeDesc tDesc = {"SmokeListener", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                    TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
        eListener = TaskTypeDesc_Register(&tDesc);
        ptListener = QTask_New(nullptr, eListener, nullptr, __FILE__, __LINE__);
        QTaskList_Add(Human_GetHumanList(), ptListener);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        QTaskList_RemoveIfPresent(Human_GetHumanList(), ptListener);
        QTask_Delete(ptListener);
        TaskTypeDesc_Unregister(&eListener);
        LevelObjectsTest::TearDown();
    }
    void Tick(int32 n = 1) {
        for (int32 i = 0; i < n; i++) {
            g_nTick++;
            LevelObjectsTest::Tick();
        }
    }
    Smoke* Make(double vFactor, bool isDamage = false) {
        Smoke* s = reinterpret_cast<Smoke*>(QTask_New(ptRoot, Smoke_GetTaskType(), nullptr, __FILE__, __LINE__));
        s->tPosition = {4096, 8192, 0};
        s->vGenerateFactor = vFactor;
        s->nSprite = 3;
        s->vLifeTime = 4.0f;
        s->isDoDamage = isDamage ? 1 : 0;
        s->vDamagePerSec = 0.25f;
        s->vDamageRadius = 2.0f;
        Apply(s);
        return s;
    }
    static void Apply(Smoke* s) { QTask_TriggerQTaskEvent(&s->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr); }
    static int32 Count(Smoke* s) {
        Particle2DDynCubeObjTask* p = Smoke_GetSystem(s);
        return p ? p->nCount : -1;
    }
};

TEST_F(SmokeTest, TheBudgetEmitsParticlesPerSecondAndCarriesTheRemainder) {
    Smoke* s = Make(30.0);
    ASSERT_NE(Smoke_GetSystem(s), nullptr);
    Tick();
    EXPECT_EQ(Count(s), 0);  // the budget equals 30: not more
    Tick();
    EXPECT_EQ(Count(s), 1);
    Smoke* t = Make(45.0);
    Tick();
    EXPECT_EQ(Count(t), 1);
    EXPECT_FLOAT_EQ(t->vAccumulator, 15.0f);
    Tick();  // 60: one more, and 30 is kept (not more than 30)
    EXPECT_EQ(Count(t), 2);
    EXPECT_FLOAT_EQ(t->vAccumulator, 30.0f);
    Tick();  // 75: two more
    EXPECT_EQ(Count(t), 4);
    EXPECT_FLOAT_EQ(t->vAccumulator, 15.0f);
}

// The first record on the first generating tick, then every 31st; none at factor 0.
TEST_F(SmokeTest, DamageRecordsComeEveryThirtyFirstTickWhileGenerating) {
    Smoke* s = Make(0.0, true);
    Tick(40);
    EXPECT_TRUE(g_atRecords.empty());
    s->vGenerateFactor = 15.0;
    const int32 nFirst = g_nTick + 1;
    Tick(70);
    ASSERT_EQ(g_atRecords.size(), 3u);
    EXPECT_EQ(g_atRecords[0].first, nFirst);
    EXPECT_EQ(g_atRecords[1].first, nFirst + 31);
    EXPECT_EQ(g_atRecords[2].first, nFirst + 62);
    const HumanPlayerSmokeDamage& r = g_atRecords[0].second;
    EXPECT_EQ(r.tCentre.vX, 4096.0);
    EXPECT_EQ(r.tCentre.vY, 8192.0);
    EXPECT_FLOAT_EQ(r.vAmount, 0.25f);
    EXPECT_DOUBLE_EQ(r.vRadius, 8192.0);
}

// The fireball sprite turns damage on at 0.5 within 1 m; values set with damage on stay.
TEST_F(SmokeTest, TheFireballSpriteDamagesHalfWithinAMetre) {
    Smoke* s = reinterpret_cast<Smoke*>(QTask_New(ptRoot, Smoke_GetTaskType(), nullptr, __FILE__, __LINE__));
    s->nSprite = 0;
    Apply(s);
    EXPECT_EQ(s->isDoDamage, 1);
    EXPECT_FLOAT_EQ(s->vDamagePerSec, 0.5f);
    EXPECT_FLOAT_EQ(s->vDamageRadius, 1.0f);
    Tick();
    ASSERT_EQ(g_atRecords.size(), 1u);
    EXPECT_DOUBLE_EQ(g_atRecords[0].second.vRadius, 4096.0);
    Smoke* t = reinterpret_cast<Smoke*>(QTask_New(ptRoot, Smoke_GetTaskType(), nullptr, __FILE__, __LINE__));
    t->nSprite = 0;
    t->isDoDamage = 1;
    t->vDamagePerSec = 2.0f;
    t->vDamageRadius = 3.0f;
    Apply(t);
    EXPECT_FLOAT_EQ(t->vDamagePerSec, 2.0f);
    EXPECT_FLOAT_EQ(t->vDamageRadius, 3.0f);
}

TEST_F(SmokeTest, AlphaAHalfTurnEmitsAlongMinusY) {
    struct Case {
        float vAlpha, vGamma, x, y, z;
    } at[] = {{0.0f, 0.0f, 0, 0, 1}, {1.5707964f, 0.0f, 0, -1, 0}, {1.5707964f, 1.5707964f, 1, 0, 0}};
    for (const Case& c : at) {
        Smoke* s = reinterpret_cast<Smoke*>(QTask_New(ptRoot, Smoke_GetTaskType(), nullptr, __FILE__, __LINE__));
        s->vAlpha = c.vAlpha, s->vGamma = c.vGamma;
        s->vRandomAngle = 0.0f;
        s->vMinVelocity = s->vMaxVelocity = 1.0f;
        Apply(s);
        EXPECT_NEAR(s->vAxis.vX, c.x, 1e-6f);
        EXPECT_NEAR(s->vAxis.vY, c.y, 1e-6f);
        EXPECT_NEAR(s->vAxis.vZ, c.z, 1e-6f);
        Tick(2);
        Particle2DDynCubeObjTask* p = Smoke_GetSystem(s);
        ASSERT_GE(p->nCount, 1);
        const Vector3& v = p->aptLive[0]->vVelocity;
        const float l = std::sqrt(v.vX * v.vX + v.vY * v.vY + v.vZ * v.vZ);
        EXPECT_NEAR(v.vX / l, c.x, 1e-3f);
        EXPECT_NEAR(v.vY / l, c.y, 1e-3f);
        EXPECT_NEAR(v.vZ / l, c.z, 1e-3f);
    }
}

// Only the Intensity changed: the system and its particles stay; any other change rebuilds it.
TEST_F(SmokeTest, IntensityAloneKeepsTheParticlesAndOtherChangesRebuild) {
    Smoke* s = Make(90.0);
    Tick(3);  // 90, 120 and 120 in the budget: 2, 3 and 3 particles
    Particle2DDynCubeObjTask* p = Smoke_GetSystem(s);
    ASSERT_EQ(p->nCount, 8);
    s->vIntensity = 0.5f;
    Apply(s);
    EXPECT_EQ(Smoke_GetSystem(s), p);
    EXPECT_EQ(Count(s), 8);
    s->vParticleSize = 2.0f;
    Apply(s);
    EXPECT_EQ(Count(s), 0);
    EXPECT_FLOAT_EQ(Smoke_GetSystem(s)->vSpriteWidth, 8192.0f);
}

// Modes outside 0..2 are held to the nearest; each mode has its draw flags.
TEST_F(SmokeTest, FadeModeIsHeldWithinZeroToTwo) {
    struct Case {
        int32 eAsked, eKept;
        uint32 bFlags;
    } at[] = {{-4, 0, 0x1080000u}, {0, 0, 0x1080000u}, {1, 1, 0x1000008u}, {2, 2, 0x1000010u}, {7, 2, 0x1000010u}};
    for (const Case& c : at) {
        Smoke* s = reinterpret_cast<Smoke*>(QTask_New(ptRoot, Smoke_GetTaskType(), nullptr, __FILE__, __LINE__));
        s->eFadeMode = c.eAsked;
        Apply(s);
        EXPECT_EQ(s->eFadeMode, c.eKept) << c.eAsked;
        EXPECT_EQ(Smoke_GetSystem(s)->nStripFlags & ~PARTICLE2D_STRIP_ALWAYS, c.bFlags) << c.eAsked;
    }
}

TEST_F(SmokeTest, AfterALoadTheSystemStartsEmpty) {
    Smoke* s = Make(90.0);
    Tick(2);
    ASSERT_GT(Count(s), 0);
    QTask_TriggerQTaskEvent(&s->tQTask, Serialize_GetDeSerializeDoneEvent(), nullptr);
    EXPECT_EQ(Count(s), 0);
}

// A cloud made by code stands at its place with the given settings and generates at once.
TEST_F(SmokeTest, CreatedByCodeItGeneratesAtOnce) {
    SmokeSettings c{0.5f, 0.0f, 30, 1.0f, 3.1415927f, 0.1f, 0.5f, {0.5f, 0.5f, 0.5f}, 4.0f, 2.0f, 0, 3, 1.0f, 0.6f,
                    0.0f, 0.0f, 1.0f, 6.0};
    const Vector3d tAt = {100, 200, 300};
    QTask* q = Smoke_Create(ptRoot, &tAt, &c);
    ASSERT_NE(q, nullptr);
    Smoke* s = reinterpret_cast<Smoke*>(q);
    EXPECT_EQ(s->tWorkPosition.vZ, 300.0);
    ASSERT_NE(Smoke_GetSystem(s), nullptr);
    EXPECT_EQ(Smoke_GetSystem(s)->nCapacity, 30);
    Tick(5);
    EXPECT_EQ(Count(s), 0);  // 6 a tick: the budget passes 30 on the sixth
    Tick();
    EXPECT_EQ(Count(s), 1);
    Smoke_SetGenerateFactor(q, 0.0);
    Tick(30);
    EXPECT_EQ(Count(s), 1);  // nothing new; the one there lives on
}

}  // namespace
