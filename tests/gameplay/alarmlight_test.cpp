// Alarm lights: the models swap as the light turns on and off, the reflectors spin six degrees a
// tick while it is on and stop where they are when it goes off; a light without its expression
// stays off; one shot destroys it, later hits and blasts do nothing, and a destroyed light spins
// no reflector even while its expression holds; the glare is seen from the reflector's front only.
#include <gtest/gtest.h>

#include "gameplay/alarm_fixture.h"
#include "gameplay/objects/effects/flashtask.h"
#include "gameplay/weapons/fire/firetype.h"
#include "script/script.h"
#include "world/magicobj.h"
#include "world/pointlight.h"

namespace {

int32 g_nLight = 0;

class AlarmLightTest : public AlarmTest {
protected:
    void SetUp() override {
        AlarmTest::SetUp();
        if (IsSkipped()) return;
        g_nLight = 0;
        Script_RegisterDynamicIntVariable("LightGate", &g_nLight);
        MagicObj_SetDefinition("pane", "pane", AlarmLightReflector_GetTaskType(), nullptr);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            if (MagicObjDefinition* p = MagicObj_FindDefinition("pane")) MagicObj_ClearDefinition(p);
            Script_UnregisterDynamicVariable("LightGate");
        }
        AlarmTest::TearDown();
    }
    AlarmLight* Make(const char* zOnModel, const char* zOffModel, const char* zExpression = "LightGate") {
        AlarmLight* a = New<AlarmLight>(AlarmLight_GetTaskType());
        a->tPosition = At(10, 0, 3);
        Name(a->zOnModel, zOnModel, sizeof(a->zOnModel));
        Name(a->zOffModel, zOffModel, sizeof(a->zOffModel));
        Name(a->zDestroyedModel, "thin", sizeof(a->zDestroyedModel));
        if (zExpression) SetExpression(&a->tOnExpression, zExpression);
        Apply(a);
        return a;
    }
    static LODVirModel* Model(AlarmLight* a) { return a->tInterior.tRigid.tModelObj.ptModel; }
    static AlarmLightReflector* ReflectorOf(AlarmLight* a) {
        QTask* q = a->tInterior.tRigid.tModelObj.ptMagicObjContainer;
        for (q = q ? QTask_GetFirstChild(q) : nullptr; q; q = QTask_GetNextSibling(q))
            if (QTask_GetType(q) == AlarmLightReflector_GetTaskType()) return reinterpret_cast<AlarmLightReflector*>(q);
        return nullptr;
    }
    static void Shoot(AlarmLight* a) {
        WeaponHitRecord tHit{};
        tHit.vDamageFactor = 0.01f;
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(a), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    }
};

TEST_F(AlarmLightTest, OnShowsTheOffModelAndOffShowsTheOnModel) {
    if (IsSkipped()) return;
    AlarmLight* a = Make("thin", "holder");
    EXPECT_EQ(Model(a), MTP_GetVirModel("holder"));
    g_nLight = 1;
    Tick();
    EXPECT_EQ(a->isOn, 1);
    EXPECT_EQ(Model(a), MTP_GetVirModel("holder"));
    g_nLight = 0;
    Tick();
    EXPECT_EQ(Model(a), MTP_GetVirModel("thin"));
    AlarmLight* b = Make("thin", "holder", nullptr);
    g_nLight = 1;
    Tick(5);
    EXPECT_EQ(b->isOn, 0);
}

// A light that comes on flashes: a red point light at the light that swells to 8 m and is gone a
// second later; it flashes again only when it comes on again, and a wrecked light takes its flash.
TEST_F(AlarmLightTest, ALightThatComesOnFlashesForASecond) {
    if (IsSkipped()) return;
    if (FlashTask_GetTaskType() == QTASK_TYPE_UNDEFINED) GTEST_SKIP() << "no flash type";
    AlarmLight* a = Make("holder", "holder");
    QTask* q = reinterpret_cast<QTask*>(a);
    const int32 nLights = PointlightDynCubeObj_GetCount();
    g_nLight = 1;
    Tick();
    FlashTask* f = reinterpret_cast<FlashTask*>(QTask_GetFirstChildOfType(q, FlashTask_GetTaskType()));
    ASSERT_NE(f, nullptr) << "no flash when the light came on";
    ASSERT_EQ(PointlightDynCubeObj_GetCount(), nLights + 1);
    PointlightDynCubeObj* ptLight = PointlightDynCubeObj_Get(nLights);
    EXPECT_NEAR(ptLight->tColour.vX, 1.0f, 1e-5f);
    EXPECT_LT(ptLight->tColour.vY, 0.5f);
    Tick(8);  // swelling: 0.8 m a tick for ten ticks
    EXPECT_NEAR(ptLight->vRange, 6.4f * 4096.0f, 64.0f);
    EXPECT_NEAR(ptLight->tObj.tQObj.tPosition.vX, a->tPosition.vX, 1e-6);
    Tick(25);  // then fading for twenty ticks, gone on the 33rd
    EXPECT_EQ(QTask_GetFirstChildOfType(q, FlashTask_GetTaskType()), nullptr) << "the flash outlived its second";
    EXPECT_EQ(PointlightDynCubeObj_GetCount(), nLights);
    Tick(5);  // still on: no second flash
    EXPECT_EQ(QTask_GetFirstChildOfType(q, FlashTask_GetTaskType()), nullptr);
    g_nLight = 0;
    Tick();
    g_nLight = 1;
    Tick();
    EXPECT_NE(QTask_GetFirstChildOfType(q, FlashTask_GetTaskType()), nullptr) << "no flash the second time";
    Shoot(a);
    EXPECT_EQ(QTask_GetFirstChildOfType(q, FlashTask_GetTaskType()), nullptr) << "a wrecked light kept its flash";
    EXPECT_EQ(PointlightDynCubeObj_GetCount(), nLights);
}

TEST_F(AlarmLightTest, ReflectorsTurnSixDegreesATickWhileOnAndStopWhereTheyAre) {
    if (IsSkipped()) return;
    AlarmLight* a = Make("holder", "holder");
    AlarmLightReflector* r = ReflectorOf(a);
    ASSERT_NE(r, nullptr);
    g_nLight = 1;
    Tick();  // the light turns on; its reflectors turn from this tick
    Tick(9);
    EXPECT_NEAR(r->vAngle, 10 * ALARMLIGHT_SPIN, 1e-5f);
    g_nLight = 0;
    Tick();
    const float vStopped = r->vAngle;
    Tick(20);
    EXPECT_EQ(r->vAngle, vStopped);
    EXPECT_EQ(ReflectorOf(a), r);
}

TEST_F(AlarmLightTest, OneShotDestroysItForGoodAndADestroyedLightSpinsNothing) {
    if (IsSkipped()) return;
    AlarmLight* a = Make("holder", "holder");
    g_nLight = 1;
    Tick(3);
    Shoot(a);
    EXPECT_EQ(a->isDestroyed, 1);
    EXPECT_EQ(Explosions(), 1);
    EXPECT_EQ(Model(a), MTP_GetVirModel("thin"));
    Shoot(a);
    Tick(3);
    EXPECT_EQ(Explosions(), 1);
    EXPECT_EQ(a->ptSound, nullptr);
    EXPECT_EQ(ReflectorOf(a), nullptr);  // the destroyed model carries none
}

TEST_F(AlarmLightTest, TheGlareIsSeenFromTheFrontOnlyAndBrightestTwiceATurn) {
    if (IsSkipped()) return;
    AlarmLight* a = Make("holder", "holder");
    AlarmLightReflector* r = ReflectorOf(a);
    ASSERT_NE(r, nullptr);
    const Matrix3& o = r->tMagic.tRigid.tModelObj.tOrientation;
    const Vector3d& P = r->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    const Vector3d tFront{P.vX + o.avM[2] * 4096.0, P.vY + o.avM[5] * 4096.0, P.vZ + o.avM[8] * 4096.0};
    const Vector3d tBehind{P.vX - o.avM[2] * 4096.0, P.vY - o.avM[5] * 4096.0, P.vZ - o.avM[8] * 4096.0};
    EXPECT_TRUE(AlarmLightReflector_IsFacing(r, &tFront));
    EXPECT_FALSE(AlarmLightReflector_IsFacing(r, &tBehind));
    EXPECT_NEAR(AlarmLightReflector_Glare(0.0f), 128.0f, 1e-3f);
    EXPECT_NEAR(AlarmLightReflector_Glare(3.14159265f / 2.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(AlarmLightReflector_Glare(3.14159265f * 0.999f), 128.0f, 0.5f);
}

}  // namespace
