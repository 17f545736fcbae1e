// Helicopters: the physics type and its list limits, the thrust channel and the reset, standing on
// the wheels (never below the lowest spring radius, no reaction to the commands), the banked turn,
// the destruction (one explosion per point, gone 30 ticks later, bullets and explosions harmless),
// a helicopter without a physics type, and the rotor's lift and torque.
#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "gameplay/aircraft_fixture.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "gameplay/weapons/projectiles/rocketpod.h"

namespace {

constexpr double kMetre = 4096.0;

// The lists have room for 3 and 10 entries: longer ones keep the first, with a warning that names
// the model.
TEST_F(AircraftTest, HeliTypeListsStopAtTheirRoomWithAWarning) {
    ErrorCapture::Warnings().clear();
    const HeliPhysicsType* t = DefineHeli("heli_long", "4, 9, 8, 7, 6, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nUnused, 3);
    EXPECT_EQ(t->anUnused[2], 7);
    ASSERT_EQ(t->nExplosionPoints, 10);
    EXPECT_EQ(t->anExplosionPoint[9], 10);
    int32 nNamed = 0;
    for (const std::string& w : ErrorCapture::Warnings()) nNamed += w.find("heli_long") != std::string::npos;
    EXPECT_EQ(nNamed, 2);
}

TEST_F(AircraftTest, ThrustChannelOfMinusOneKeepsTheWantedThrottleAndAResetRestoresIt) {
    DefineHeli("heli_1");
    Heli* h = NewHeli("heli_1", 0, 0, 100, 0.9f);
    EXPECT_FLOAT_EQ(h->vWantedThrottle, 0.9f);
    Fly(h, 1, 0, 0, 0, 0.5f);
    EXPECT_FLOAT_EQ(h->vWantedThrottle, 0.5f);
    Fly(h, 1, 0, 0, 0, -1.0f);
    EXPECT_FLOAT_EQ(h->vWantedThrottle, 0.5f);
    EXPECT_LT(HPos(h).vZ, 100 * kMetre);  // it flew (and fell: it has no rotor)
    float av[HELI_CHANNELS] = {0.3f, 0.2f, 0.1f, 0.5f, 3.0f};
    AnimDataUpdate u{0, av};
    QTask_TriggerQTaskEvent(TH(h), AnimTask_GetUpdateAnimDataEvent(), &u);
    EXPECT_FLOAT_EQ(h->vWantedThrottle, 0.9f);
    EXPECT_FLOAT_EQ(h->vThrottle, 0.9f);
    EXPECT_EQ(av[3], -1.0f);
    EXPECT_EQ(av[4], -2.0f);
    EXPECT_EQ(av[0], 0.0f);
    EXPECT_DOUBLE_EQ(HPos(h).vZ, 100 * kMetre);
}

// Dropped onto the floor on four wheels (spring radius 0.15 m), the helicopter is held so that no
// wheel sinks below its spring radius, and standing there the commands move nothing.
TEST_F(AircraftTest, HeliStandsOnItsWheelsAndIgnoresCommandsThere) {
    DefineHeli("heli_1");
    Heli* h = NewHeli("heli_1", 0, 0, 1.5, 0.0f);
    HeliWheelParameters tWheel{0.3f * 4096.0f, 0.15f * 4096.0f};
    for (int32 i = 0; i < 4; i++)
        AddPart(h, HeliWheel_GetTaskType(), "", (i & 1) ? 1.5f : -1.5f, (i & 2) ? 2.0f : -2.0f, -1.0f, &tWheel);
    double vLowest = 1e9;
    for (int32 i = 0; i < 150; i++) {
        Fly(h, 1, 0, 0, 0, 0.0f);
        if (i > 20) vLowest = std::min(vLowest, HPos(h).vZ - 1.0 * kMetre);
    }
    // Measured after the body's step: the tick's fall below the raised position is allowed.
    EXPECT_GE(vLowest, tWheel.vSpringRadius - 2.5 * PHYSICSOBJ_GRAVITY);
    EXPECT_LE(vLowest, tWheel.vSpringRadius + 0.1 * kMetre);
}

// The commands push only a helicopter in the air or sliding (faster than 2 units a tick): one that
// stands still on its wheels gets no control force.
TEST_F(AircraftTest, ControlForcesActInTheAirAndWhileSlidingOnly) {
    DefineHeli("heli_1");
    Heli* h = NewHeli("heli_1", 0, 0, 100);
    RigidBody* B = &h->tVehicle.tPhysics.tBody;
    struct Case {
        int32 nContacts;
        float vSpeed;
        int32 nForces;
    } at[] = {{1, 0.0f, 0}, {1, 1.9f, 0}, {1, 3.0f, 3}, {0, 0.0f, 3}};
    for (const Case& c : at) {
        h->tVehicle.tPhysics.nContactsLastStep = c.nContacts;
        B->vVelocity = Vector3{0.0f, c.vSpeed, 0.0f};
        RigidBody_UpdateSpinAxis(B);
        B->nForces = 0;
        h->vPitch = h->vRoll = h->vYaw = 1.0f;
        Heli_FlightStep(h, nullptr);
        EXPECT_EQ(B->nForces, c.nForces) << c.nContacts << " " << c.vSpeed;
    }
    B->nForces = 0;
}

// In the air a helicopter banked to one side swings its nose round without any yaw command; a
// level one keeps its heading.
TEST_F(AircraftTest, BankedHeliTurnsWithoutYaw) {
    DefineHeli("heli_1");
    float avHeading[2];
    for (int32 k = 0; k < 2; k++) {
        Heli* h = NewHeli("heli_1", 100.0 * k, 0, 300);
        Math_MatrixRotationY(&h->tStartOrientation, k == 0 ? 0.5f : 0.0f);
        h->avSpeed[1] = 200.0f;
        Fly(h, 0, 0, 0, 0, -1.0f);
        for (int32 i = 0; i < 30; i++) Fly(h, 1, 0, 0, 0, -1.0f);
        Vector3 f;
        Matrix3_GetColumnY(&f, &h->tVehicle.tPhysics.tRigid.tModelObj.tOrientation);
        avHeading[k] = atan2f(f.vX, f.vY);
        EXPECT_EQ(h->vSmoothYaw, 0.0f);
    }
    EXPECT_GT(fabsf(avHeading[0]), 5e-4f);
    EXPECT_NEAR(avHeading[1], 0.0f, 1e-5f);
}

TEST_F(AircraftTest, DestroyedHeliExplodesAtItsPointsAndGoesThirtyTicksLater) {
    DefineHeli("heli_1");
    Heli* h = NewHeli("heli_1", 0, 0, 50);
    const auto tick = [this, h] {
        nNow++;
        QTask_TriggerQTaskEventNoContext(TH(h), QTASK_EVENT_RUN);
    };
    // Bullets and explosions do no harm.
    QTask_TriggerOptionalQTaskEvent(TH(h), ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), nullptr);
    QTask_TriggerOptionalQTaskEvent(TH(h), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), nullptr);
    tick();
    EXPECT_EQ(h->isDestroyed, 0);
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 0);
    Heli_Destroy(h);
    tick();
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 3);
    for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, Explosion_GetTaskType()); p;
         p = QTask_GetNextSiblingOfType(p, Explosion_GetTaskType()))
        EXPECT_LT(reinterpret_cast<Explosion0*>(p)->nDelay, 30);
    const uint16 eHeli = Heli_GetTaskType();
    for (int32 i = 0; i < 29; i++) tick();
    EXPECT_NE(QTask_GetFirstChildOfType(ptRoot, eHeli), nullptr);
    tick();
    EXPECT_EQ(QTask_GetFirstChildOfType(ptRoot, eHeli), nullptr);
}

// A helicopter whose model and type are unknown stays where it was placed and says so once.
TEST_F(AircraftTest, HeliWithoutAPhysicsTypeStaysStillAndWarnsOnce) {
    Heli* h = NewHeli("no_heli", 0, 0, 80);
    EXPECT_STREQ(h->zModel, "** no_heli **");
    ErrorCapture::Warnings().clear();
    for (int32 i = 0; i < 20; i++) Fly(h, 1, 1.0f, 0, 0, 1.0f);
    EXPECT_DOUBLE_EQ(HPos(h).vZ, 80 * kMetre);
    EXPECT_EQ(ErrorCapture::Warnings().size(), 1u);
}

// The main rotor lifts the weight at throttle 1 (all of it along the up axis and, with the nose
// straight up, as much again along the forward axis); torque only in the air; nothing at throttle 0.
TEST_F(AircraftTest, RotorLiftsWithTheThrottleAndTurnsOnlyInTheAir) {
    DefineHeli("heli_1");
    ASSERT_EQ(Script_EvaluateInt("DefinePhysicsObjType(TASKTYPE_ROTOR, 0, 1.0, 1, 1, 1, \"rotor\", \"\", "
                                 "\"rotor_main\", 0, 1.0, 0.0001, 1, 0, 4, 8, 0.3, \"main\")"),
              1);
    Heli* h = NewHeli("heli_1", 0, 0, 100);
    Rotor* r = reinterpret_cast<Rotor*>(AddPart(h, Rotor_GetTaskType(), "rotor_main", 0, 0, 2));
    ASSERT_NE(Rotor_GetPhysicsType(r), nullptr);
    RigidBody* B = &h->tVehicle.tPhysics.tBody;
    const float vWeight = 2000.0f * PHYSICSOBJ_GRAVITY;
    struct Case {
        float vThrottle;
        int32 nContacts;
        float vPitch;  // the nose's angle up
        int32 nForces;
        float vLiftY, vLiftZ;
    } at[] = {{1.0f, 0, 0.0f, 2, 0.0f, vWeight},
              {1.0f, 1, 0.0f, 1, 0.0f, vWeight},
              {0.0f, 0, 0.0f, 0, 0.0f, 0.0f},
              {1.0f, 0, 1.5707964f, 2, vWeight, vWeight}};
    for (const Case& c : at) {
        h->vThrottle = c.vThrottle;
        h->tVehicle.tPhysics.nContactsLastStep = c.nContacts;
        Math_MatrixRotationX(&h->tVehicle.tPhysics.tRigid.tModelObj.tOrientation, c.vPitch);
        B->nForces = 0;
        const float vSpin = r->vSpinAngle;
        QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(r), QTASK_EVENT_RUN);
        ASSERT_EQ(B->nForces, c.nForces) << c.vThrottle << " " << c.nContacts;
        if (c.nForces > 0) {
            EXPECT_NEAR(B->ptForces[0].vForce.vY, c.vLiftY, 1.0f);
            EXPECT_NEAR(B->ptForces[0].vForce.vZ, c.vLiftZ, 1.0f);
        }
        if (c.nForces > 1) {
            EXPECT_FLOAT_EQ(B->ptForces[1].vForce.vX, 2000.0f * 2.5f);
        }
        EXPECT_FLOAT_EQ(r->vSpinAngle - vSpin, 4 * 0.3f * c.vThrottle);
    }
    B->nForces = 0;
}

char* Text(const char* z) {
    char* p = static_cast<char*>(MEM_ALLOC((int32)strlen(z) + 1, 1));
    memcpy(p, z, strlen(z) + 1);
    return p;
}

// While "Can fire" holds, the eye sits at the helicopter and looks straight down with half-angles
// of 90 degrees and a range of 60 m: what is under and around it is in view, what is above is not.
TEST_F(AircraftTest, HeliEyeLooksDownWhileItCanFire) {
    DefineHeli("heli_1");
    Heli* h = NewHeli("heli_1", 0, 0, 100);
    const auto tick = [this, h] {
        nNow++;
        QTask_TriggerQTaskEventNoContext(TH(h), QTASK_EVENT_RUN);
    };
    tick();
    EXPECT_EQ(h->isCanFire, 0) << "no expression: it never looks";
    h->tCanFireExpression.zSource = Text("1");
    LevelExpression_Compile(&h->tCanFireExpression, TH(h));
    tick();
    ASSERT_EQ(h->isCanFire, 1);
    EXPECT_DOUBLE_EQ(h->tEye.tEye.vZ, 100 * kMetre);
    struct Case {
        double x, y, z;
        int isSeen;
    } at[] = {{0, 0, 80, 1}, {15, 0, 85, 1}, {0, -20, 70, 1}, {0, 0, 120, 0}, {10, 10, 110, 0}, {0, 0, 30, 0}};
    for (const Case& c : at) {
        const Vector3d p{c.x * kMetre, c.y * kMetre, c.z * kMetre};
        EXPECT_EQ(AIDetection_IsPointInView(&p, &h->tEye), c.isSeen) << c.x << " " << c.y << " " << c.z;
    }
}

// A rocket pod on the helicopter takes the enemies of the helicopter's detection list as targets.
TEST_F(AircraftTest, PodTargetsAreTheEnemiesOfTheCarriersDetectionList) {
    DefineHeli("heli_1");
    Heli* h = NewHeli("heli_1", 0, 0, 100);
    Human* ptEnemy = NewHuman();
    AIDetectionEntry* e = AIDetection_GetEntry(&h->tDetection, T(ptEnemy), AIDETECTION_ENEMY_LIST);
    ASSERT_NE(e, nullptr);
    e->aisInSight[1] = 1;
    RocketPodTarget at[4];
    ASSERT_EQ(Missile_GetCarrierTargets(TH(h), at, 4), 1);
    EXPECT_EQ(at[0].ptTask, T(ptEnemy));
    EXPECT_EQ(at[0].aisFlag[1], 1);
    EXPECT_EQ(at[0].aisFlag[0], 0);
    EXPECT_EQ(Missile_GetCarrierTargets(ptRoot, at, 4), 0) << "a task without a detection list";
}

int32 nHeliHits = 0;

// The door slides to its distance while "Open door" holds (a distance shorter than one step is
// reached at once) and back when it does not; bullets striking it strike the helicopter.
TEST_F(AircraftTest, HeliDoorSlidesOpenAndPassesBulletsToItsHelicopter) {
    DefineHeli("heli_1");
    Heli* h = NewHeli("heli_1", 0, 0, 100);
    HeliDoorParameters tShort{1, 100.0f, 60.0f};
    HeliDoor* d = reinterpret_cast<HeliDoor*>(AddPart(h, HeliDoor_GetTaskType(), "", 1.0f, 0.0f, 0.0f, &tShort));
    h->tOpenDoorExpression.zSource = Text("1");
    LevelExpression_Compile(&h->tOpenDoorExpression, TH(h));
    const auto tick = [this, h] {
        nNow++;
        QTask_TriggerQTaskEventNoContext(TH(h), QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(h->tVehicle.tPhysics.tRigid.tModelObj.ptMagicObjContainer, QTASK_EVENT_RUN);
    };
    tick();
    EXPECT_EQ(d->isOpen, 1);
    EXPECT_FLOAT_EQ(d->vOffset, 60.0f);
    tick();
    EXPECT_FLOAT_EQ(d->vOffset, 60.0f);
    Fly(h, 1, 0, 0, 0, -1.0f);
    const Vector3d& p = d->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    EXPECT_NEAR(p.vY - HPos(h).vY, 60.0, 1.0) << "slid along its y axis";
    struct Case {
        float vOffset;
        int isOpen;
        float vAfter;
    } at[] = {{0.0f, 0, 0.0f}, {30.0f, 0, 0.0f}, {0.0f, 1, 60.0f}};
    for (const Case& c : at) EXPECT_FLOAT_EQ(HeliDoor_Step(c.vOffset, c.isOpen, &tShort), c.vAfter);
    HeliDoorParameters tLong{1, 100.0f, 250.0f};
    EXPECT_FLOAT_EQ(HeliDoor_Step(0.0f, 1, &tLong), 100.0f);
    EXPECT_FLOAT_EQ(HeliDoor_Step(200.0f, 1, &tLong), 250.0f);
    EXPECT_FLOAT_EQ(HeliDoor_Step(250.0f, 0, &tLong), 150.0f);
    // Bullets go on to the helicopter (here a stand-in that counts them), explosions nowhere.
    const uint16 eOwner = QTaskType_New("TestHeliOwner", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(eOwner, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT),
                                static_cast<QTaskEventHandler>([](QTask*, void*) { nHeliHits++; }), __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eOwner, ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT),
                                static_cast<QTaskEventHandler>([](QTask*, void*) { nHeliHits += 100; }), __FILE__,
                                __LINE__);
    QTask* ptOwner = QTask_New(ptRoot, eOwner, nullptr, __FILE__, __LINE__);
    QTask* ptSaved = d->tMagic.ptOwner;
    d->tMagic.ptOwner = ptOwner;
    nHeliHits = 0;
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(d), ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), nullptr);
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(d), ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), nullptr);
    EXPECT_EQ(nHeliHits, 1);
    d->tMagic.ptOwner = ptSaved;
    QTask_Delete(ptOwner);
    QTaskType_Delete(eOwner);
}

// The blades droop by the largest flap angle at rest, stand level at full throttle, bend with the
// helicopter's climb (against real 0 of its type) and never pass the largest angle.
TEST(RotorFlap, FollowsTheThrottleAndTheClimbWithinTheLargestAngle) {
    const float b = 8.0f * 0.017453293f;
    struct Case {
        float vThrottle, vClimb, vReal0, vFlap;
    } at[] = {{0.0f, 0.0f, 1.0f, -b},
              {1.0f, 0.0f, 1.0f, 0.0f},
              {1.5f, 0.0f, 1.0f, 0.1f * b},
              {1.0f, -10.0f, 1.0f, b * 10.0f * 0.0263671875f / 0.4f},
              {1.0f, -1000.0f, 1.0f, b},
              {1.0f, 1000.0f, 1.0f, -b},
              {0.5f, 1000.0f, 0.0f, -0.5f * b}};
    for (const Case& c : at)
        EXPECT_NEAR(Rotor_FlapAngle(c.vThrottle, c.vClimb, b, c.vReal0), c.vFlap, 1e-5f) << c.vThrottle << " " << c.vClimb;
}

}  // namespace
