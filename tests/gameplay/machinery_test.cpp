// Machinery: rotating objects ramp their speeds, spin down for good on a hit or once their
// expression yields 0, and give their sound a speed factor (0, not a division by zero, for an axis
// of full speed 0); a hit radar dish winds down; belts clamp their speeds and push only on their own
// surface; noise values snap to their steps; two-pose objects wrap their blend values; an
// attachment rotator reaches a target of 0 ticks in one tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "game/data/material.h"
#include "game/gameservices.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/machinery/movers.h"
#include "gameplay/objects/machinery/rotatingobject.h"
#include "gameplay/weapons/fire/firetype.h"
#include "script/script.h"
#include "world/magicobj.h"
#include "world/worldquery.h"

namespace {

int32 g_nGate = 1;
double g_vMorph = 0.0;

class MachineryTest : public LevelObjectsTest {
protected:
    void SetUp() override {
        LevelObjectsTest::SetUp();
        Use(RotatingObject_RegisterTaskType, RotatingObject_UnregisterTaskType);
        Use(RadarDish_RegisterTaskType, RadarDish_UnregisterTaskType);
        Use(ConveyorBelt_RegisterTaskType, ConveyorBelt_UnregisterTaskType);
        g_nGate = 1;
        g_vMorph = 0.0;
        Script_RegisterDynamicIntVariable("MachineGate", &g_nGate);
        Script_RegisterDynamicDoubleVariable("MachineMorph", &g_vMorph);
    }
    void TearDown() override {
        QTask_Delete(ptRoot);
        ptRoot = nullptr;
        Script_UnregisterDynamicVariable("MachineMorph");
        Script_UnregisterDynamicVariable("MachineGate");
        LevelObjectsTest::TearDown();
    }
    template <typename T>
    T* New(uint16 eType) {
        return reinterpret_cast<T*>(QTask_New(ptRoot, eType, nullptr, __FILE__, __LINE__));
    }
    static void Apply(void* p) {
        QTask_TriggerQTaskEvent(static_cast<QTask*>(p), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    static void SetExpression(LevelExpression* e, const char* zText) {
        const size_t n = strlen(zText) + 1;
        e->zSource = static_cast<char*>(MEM_ALLOC((int32)n, 1));
        memcpy(e->zSource, zText, n);
    }
    static void Shoot(void* p) {
        WeaponHitRecord tHit{};
        tHit.vDamageFactor = 0.01f;
        QTask_TriggerQTaskEvent(static_cast<QTask*>(p), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &tHit);
    }
    // A rotating object turning about Z only.
    RotatingObject* Rotor(float vFull, float vAcceleration, const char* zExpression = nullptr) {
        RotatingObject* o = New<RotatingObject>(RotatingObject_GetTaskType());
        o->avFullSpeed[0] = o->avFullSpeed[1] = 0.0f;
        o->avAcceleration[0] = o->avAcceleration[1] = 0.0f;
        o->avFullSpeed[2] = vFull;
        o->avAcceleration[2] = vAcceleration;
        if (zExpression) SetExpression(&o->tOnExpression, zExpression);
        Apply(o);
        return o;
    }
    RadarDish* Dish(float vSpeed, float vAcceleration) {
        RadarDishParameters tParameters{};
        tParameters.vSpeed = vSpeed;
        tParameters.vAcceleration = vAcceleration;
        MagicObjCreateInfo tInfo{};
        tInfo.pzModel = "";
        tInfo.ptWorld = World_ptCurrentWorld;
        Matrix3_Identity(&tInfo.tWorldOrientation);
        Matrix3_Identity(&tInfo.tLocalOrientation);
        tInfo.pxParameters = &tParameters;
        return reinterpret_cast<RadarDish*>(QTask_New(ptRoot, RadarDish_GetTaskType(), &tInfo, __FILE__, __LINE__));
    }
};

// Full speed 90 and acceleration 45: a quarter turn in the first second; shot, it slows by 1.5
// degrees per second a tick and rests after exactly 60 ticks, where it stays.
TEST_F(MachineryTest, RotatingObjectTurnsAQuarterASecondAndRestsSixtyTicksAfterAHit) {
    RotatingObject* o = Rotor(90.0f, 45.0f);
    Tick(30);
    EXPECT_NEAR(o->avAngle[2], 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(o->atSoundChannels[1].vValue, 1.0f);
    EXPECT_EQ(o->atSoundChannels[0].nCount, 1);
    Shoot(o);
    Tick(59);
    EXPECT_GT(o->avSpeed[2], 0.0f);
    Tick();
    EXPECT_EQ(o->avSpeed[2], 0.0f);
    const float vAt = o->avAngle[2];
    Tick(30);
    EXPECT_EQ(o->avAngle[2], vAt);
    EXPECT_EQ(o->atSoundChannels[1].vValue, 0.0f);
    // The orientation is the base turned by the angle about Z.
    const float c = cosf(vAt * 0.017453292f), s = sinf(vAt * 0.017453292f);
    const float* m = o->tRigid.tModelObj.tOrientation.avM;
    EXPECT_NEAR(m[0], c, 1e-4f);
    EXPECT_NEAR(fabsf(m[1]), fabsf(s), 1e-4f);
}

TEST_F(MachineryTest, AnAxisOfAccelerationZeroNeverSlowsAndAShieldedObjectKeepsTurning) {
    RotatingObject* o = Rotor(90.0f, 0.0f);
    Shoot(o);
    Tick(100);
    EXPECT_EQ(o->avSpeed[2], 90.0f);
    RotatingObject* k = Rotor(90.0f, 45.0f);
    k->isDestructable = 0;
    Shoot(k);
    Tick(100);
    EXPECT_EQ(k->avSpeed[2], 90.0f);
}

// The expression at 0 spins it down; back at 1 it stays down.
TEST_F(MachineryTest, OnExpressionZeroSpinsDownForGood) {
    RotatingObject* o = Rotor(90.0f, 45.0f, "MachineGate");
    Tick(5);
    EXPECT_EQ(o->avSpeed[2], 90.0f);
    g_nGate = 0;
    Tick();
    EXPECT_FLOAT_EQ(o->avSpeed[2], 88.5f);
    g_nGate = 1;
    Tick(70);
    EXPECT_EQ(o->avSpeed[2], 0.0f);
}

// A full speed of 0 on every axis gives the sound a factor of 0, not a division by zero.
TEST_F(MachineryTest, SpeedFactorOfFullSpeedZeroIsZero) {
    RotatingObject* o = Rotor(0.0f, 45.0f);
    Tick(3);
    EXPECT_EQ(o->atSoundChannels[1].vValue, 0.0f);
    EXPECT_EQ(RotatingObject_SpeedFactor(o), 0.0f);
    RotatingObject* b = Rotor(60.0f, 30.0f);
    b->avFullSpeed[0] = 120.0f;  // at rest on X: half of one axis
    b->avSpeed[0] = 60.0f;
    EXPECT_EQ(RotatingObject_SpeedFactor(b), 1.0f);  // 0.5 + 1 held to 1
}

TEST_F(MachineryTest, AHitRadarDishWindsDownAndItsSoundFactorFallsToZero) {
    RadarDish* d = Dish(90.0f, 90.0f);
    Tick(10);
    EXPECT_NEAR(d->vAngle, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(d->atSoundChannels[1].vValue, 1.0f);
    Shoot(d);
    Tick(15);
    EXPECT_FLOAT_EQ(d->atSoundChannels[1].vValue, 0.5f);
    Tick(15);
    EXPECT_EQ(d->vSpeed, 0.0f);
    EXPECT_EQ(d->atSoundChannels[1].vValue, 0.0f);
    RadarDish* z = Dish(0.0f, 10.0f);
    Tick(2);
    EXPECT_EQ(z->atSoundChannels[1].vValue, 0.0f);
}

TEST_F(MachineryTest, ConveyorBeltSpeedsAreHeldWithinTwentyAndPushOnlyOnTheirSurface) {
    ConveyorBelt* b = New<ConveyorBelt>(ConveyorBelt_GetTaskType());
    Apply(b);
    LevelQTaskID_Set(5, reinterpret_cast<QTask*>(b));
    Script_EvaluateInt("ConveyorBelt_SetSpeed(5, 30, -30)");
    EXPECT_EQ(b->vXSpeed, 20.0f);
    EXPECT_EQ(b->vYSpeed, -20.0f);
    Script_EvaluateInt("ConveyorBelt_SetSpeed(5, 1)");  // too few arguments: nothing
    EXPECT_EQ(b->vXSpeed, 20.0f);
    Script_EvaluateInt("ConveyorBelt_SetSpeed(5, 1, 0)");
    // Turned a quarter about Z, the belt's X is the world's Y.
    Math_MatrixRotationZ(&b->tEdit.tInterior.tRigid.tModelObj.tOrientation, 1.5707964f);
    GameMaterial tBelt{}, tStone{};
    strncpy(tBelt.zName, "ConveyorBelt", sizeof(tBelt.zName) - 1);
    strncpy(tStone.zName, "Stone", sizeof(tStone.zName) - 1);
    TraceResult tOnBelt{}, tOnStone{};
    tOnBelt.ptFrontMaterial = &tBelt;
    tOnStone.ptFrontMaterial = &tStone;
    ConveyorBeltPush p = {{9, 9, 9}, &tOnStone};
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(b), ConveyorBelt_GetPushEvent(), &p);
    EXPECT_EQ(p.avPush[0], 0.0f);
    EXPECT_EQ(p.avPush[1], 0.0f);
    p.ptGround = &tOnBelt;
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(b), ConveyorBelt_GetPushEvent(), &p);
    EXPECT_NEAR(p.avPush[0], 0.0f, 1e-3f);
    EXPECT_NEAR(p.avPush[1], 136.53334f, 1e-3f);
    EXPECT_EQ(p.avPush[2], 0.0f);
}

// With the default step and range the value shows 0 or 1 only, whatever the ideal value does.
TEST_F(MachineryTest, NoiseValueWithDefaultsShowsZeroOrOne) {
    NoiseQTask* n = New<NoiseQTask>(NoiseQTask_GetTaskType());
    SetExpression(&n->tExpression, "MachineMorph");
    n->vIncrement = 0.07;
    n->vDecrement = 0.11;
    n->vMinRandom = -0.5;
    n->vMaxRandom = 0.5;
    n->nMinSwitchTicks = 2;
    n->nMaxSwitchTicks = 9;
    Apply(n);
    std::set<double> seen;
    for (int32 i = 0; i < 200; i++) {
        g_vMorph = (i / 40) % 2 ? 1.7 : -0.4;
        Tick();
        seen.insert(n->vValue);
        ASSERT_GE(n->nSwitchCountdown, 0);
        ASSERT_LE(n->nSwitchCountdown, 9);
    }
    EXPECT_EQ(seen, (std::set<double>{0.0, 1.0}));
}

// -0.5 and 1.5 show the middle of the poses, 1 exactly pose 1.
TEST_F(MachineryTest, TwoPoseObjectWrapsItsBlendValue) {
    MoveRigidObj* o = New<MoveRigidObj>(MoveRigidObj_GetTaskType());
    o->atPose[0].tPosition = {0, 0, 0};
    o->atPose[1].tPosition = {4096, 8192, 0};
    o->atPose[1].vGamma = 1.0f;
    SetExpression(&o->tMorph, "MachineMorph");
    Apply(o);
    EXPECT_EQ(o->vValue, 0.0);  // pose 0 was edited last
    struct Case {
        double vMorph, vShown, vX;
    } at[] = {{-0.5, 0.5, 2048}, {1.5, 0.5, 2048}, {1.0, 1.0, 4096}, {0.25, 0.25, 1024}};
    for (const Case& c : at) {
        g_vMorph = c.vMorph;
        Tick();
        EXPECT_DOUBLE_EQ(o->vValue, c.vShown) << c.vMorph;
        EXPECT_DOUBLE_EQ(o->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, c.vX) << c.vMorph;
    }
    g_vMorph = 1.0;
    Tick();
    const float* m = o->tRigid.tModelObj.tOrientation.avM;
    EXPECT_NEAR(m[0], cosf(1.0f), 1e-5f);
    EXPECT_DOUBLE_EQ(o->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vY, 8192.0);
}

// A script its child runs sets the target; with 0 ticks the speed is there in one tick, and the
// magic object it turns stays a rotation.
TEST_F(MachineryTest, RotateAttachmentReachesATargetOfZeroTicksInOneTick) {
    RadarDish* ptHolder = Dish(0.0f, 0.0f);  // any rigid model object holds the magic objects
    QTask* ptContainer = MagicObjContainer_New(reinterpret_cast<QTask*>(ptHolder), reinterpret_cast<QTask*>(ptHolder));
    ptHolder->tMagic.tRigid.tModelObj.ptMagicObjContainer = ptContainer;
    static LODVirModel tVane{};
    strncpy(tVane.zName, "vane", sizeof(tVane.zName) - 1);
    QTask* apVane[2];
    for (QTask*& q : apVane) {
        q = QTask_New(ptContainer, MagicObj_GetType(), nullptr, __FILE__, __LINE__);
        reinterpret_cast<ModelObj*>(q)->ptModel = &tVane;
        Matrix3_Identity(&reinterpret_cast<ModelObj*>(q)->tRelativeOrientation);
    }
    RotateAttachment* r = reinterpret_cast<RotateAttachment*>(
        QTask_New(reinterpret_cast<QTask*>(ptHolder), RotateAttachment_GetTaskType(), nullptr, __FILE__, __LINE__));
    strncpy(r->zModel, "vane", sizeof(r->zModel) - 1);
    r->nInstance = 1;
    r->avTarget[0] = 0.01f;
    Apply(r);
    EXPECT_EQ(RotateAttachment_GetMagicObj(r), apVane[1]);
    EXPECT_EQ(r->avSpeed[0], 0.01f);
    // The child that asks for the new target.
    static const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_RUN, static_cast<QTaskEventHandlerNoContext>(
                              [](QTask*) { Script_EvaluateInt("RotateAttachment_SetTargetSpeed(2, 0, 0.5)"); })},
    };
    const TaskTypeDesc tDesc = {"TargetAsker", (int32)sizeof(QTask), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    uint16 eAsker = TaskTypeDesc_Register(&tDesc);
    QTask_New(reinterpret_cast<QTask*>(r), eAsker, nullptr, __FILE__, __LINE__);
    Script_EvaluateInt("RotateAttachment_SetTargetSpeed(2, 0, 0.9)");  // outside a run: nothing
    EXPECT_EQ(r->avTarget[2], 0.0f);
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(r), QTASK_EVENT_RUN);
    EXPECT_EQ(r->avTarget[2], 0.5f);
    EXPECT_FLOAT_EQ(r->avSpeed[2], 0.5f);
    const float* m = reinterpret_cast<ModelObj*>(apVane[1])->tRelativeOrientation.avM;
    EXPECT_NEAR(m[0] * m[0] + m[3] * m[3] + m[6] * m[6], 1.0f, 1e-5f);
    EXPECT_NEAR(m[0] * m[1] + m[3] * m[4] + m[6] * m[7], 0.0f, 1e-5f);
    EXPECT_EQ(reinterpret_cast<ModelObj*>(apVane[0])->tRelativeOrientation.avM[1], 0.0f);
    for (QTask* q : apVane) reinterpret_cast<ModelObj*>(q)->ptModel = nullptr;
    QTask_Delete(reinterpret_cast<QTask*>(ptHolder));
    TaskTypeDesc_Unregister(&eAsker);
}

}  // namespace
