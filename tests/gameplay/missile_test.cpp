// Missiles: the physics type, straight flight that ignores a target, pursuit of a target task that
// keeps its last aim point once the target goes, the top-attack climb and dive, the ballistic aim
// and its wide light explosion, the collision filter (shooter, launcher, other missiles), the burn
// out, the save-game flush, and the two faults: a missile without a physics type stays put and
// warns once, and the out-of-world test runs on the root clock when the level has no flow.
#include <cmath>
#include <cstring>

#include "app/serialize.h"
#include "game/gameslots.h"
#include "gameplay/aircraft_fixture.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "world/particle2d.h"

namespace {

constexpr double kMetre = 4096.0;

TEST_F(AircraftTest, MissileTypeIsReadAfterTheVehiclePart) {
    const MissilePhysicsType* t = DefineMissile("rocket_1", MISSILE_KIND_ANTITANK, 4.0f, 3.0f);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->tVehicle.avParam[7], 20.0f);
    EXPECT_EQ(t->eSmoke, MISSILE_SMOKE_NORMAL);
    EXPECT_EQ(t->eKind, MISSILE_KIND_ANTITANK);
    EXPECT_FLOAT_EQ(t->vFuel, 4.0f);
    EXPECT_FLOAT_EQ(t->vFuelPerTick, 0.1f);
    EXPECT_FLOAT_EQ(t->vPuffStartSize, 409.6f);
    EXPECT_FLOAT_EQ(t->vPuffEndSize, 2048.0f);
    EXPECT_STREQ(t->zSprite, "smoke1.spr");
    EXPECT_EQ(Script_EvaluateInt("MISSILE_TYPE_HIND_HELICOPTER"), 1);
    EXPECT_EQ(Script_EvaluateInt("MISSILE_TYPE_BOMB"), 5);
}

// Kind 0 holds its steering at zero: with or without a target beside its path it flies the same
// straight line along its launch direction.
TEST_F(AircraftTest, DirectMissileFliesStraightAndIgnoresATarget) {
    DefineMissile("rocket_0", MISSILE_KIND_DIRECT);
    Human* h = NewHuman();
    reinterpret_cast<QObj*>(h)->tPosition = Vector3d{80 * kMetre, 60 * kMetre, 200 * kMetre};
    Missile* a = Launch("rocket_0", 0, 0, 300);
    Missile* b = Launch("rocket_0", 10, 0, 300, 50.0f, T(h));
    Tick(40);
    EXPECT_GT(MPos(a).vY, 20 * kMetre);
    EXPECT_NEAR(MPos(a).vX, 0.0, 1.0);
    EXPECT_NEAR(MPos(b).vX, 10 * kMetre, 1.0);
    EXPECT_NEAR(MPos(b).vY, MPos(a).vY, 1e-3);
    EXPECT_NEAR(MPos(b).vZ, MPos(a).vZ, 1e-3);
}

TEST_F(AircraftTest, TargetIsFollowedAndItsDeletionKeepsTheLastAimPoint) {
    DefineMissile("rocket_2", MISSILE_KIND_BALLISTIC);
    Human* h = NewHuman();
    QObj* o = reinterpret_cast<QObj*>(h);
    o->tPosition = Vector3d{-60 * kMetre, 150 * kMetre, 250 * kMetre};
    Missile* m = Launch("rocket_2", 0, 0, 300, 50.0f, T(h));
    Tick(1);
    EXPECT_DOUBLE_EQ(m->tAim.vX, o->tPosition.vX);
    const double x0 = MPos(m).vX;
    Tick(10);
    EXPECT_LT(MPos(m).vX, x0);  // it turned towards the target's side
    o->tPosition = Vector3d{60 * kMetre, 150 * kMetre, 250 * kMetre};
    Tick(1);
    EXPECT_DOUBLE_EQ(m->tAim.vX, 60 * kMetre);
    QTask_Delete(T(h));
    Tick(5);
    EXPECT_DOUBLE_EQ(m->tAim.vX, 60 * kMetre);
    EXPECT_DOUBLE_EQ(m->tAim.vY, 150 * kMetre);
}

// The steering points: top attack 25 m above the aim beyond 30 m (horizontally), the ballistic
// rule within; the ballistic rule an eighth of the 3-D distance above the aim.
TEST_F(AircraftTest, SteeringPointsOfTheGuidedKinds) {
    DefineMissile("rocket_3", MISSILE_KIND_ANTITANK);
    Missile* m = Launch("rocket_3", 0, 0, 10);
    struct Case {
        int32 eKind;
        Vector3d tAim;
        double vRise;
    } at[] = {
        {MISSILE_KIND_ANTITANK, {0, 100 * kMetre, 10 * kMetre}, 25 * kMetre},
        {MISSILE_KIND_ANTITANK, {0, 30.5 * kMetre, 10 * kMetre}, 25 * kMetre},
        {MISSILE_KIND_ANTITANK, {0, 24 * kMetre, 3 * kMetre}, 25 * kMetre / 8.0},
        {MISSILE_KIND_BALLISTIC, {0, 80 * kMetre, 10 * kMetre}, 10 * kMetre},
        {MISSILE_KIND_BALLISTIC, {30 * kMetre, 0, 50 * kMetre}, 50 * kMetre / 8.0},
    };
    for (const Case& c : at) {
        const Vector3d p = Missile_SteeringPoint(m, c.eKind, &c.tAim);
        EXPECT_DOUBLE_EQ(p.vX, c.tAim.vX) << c.eKind;
        EXPECT_DOUBLE_EQ(p.vY, c.tAim.vY) << c.eKind;
        EXPECT_NEAR(p.vZ, c.tAim.vZ + c.vRise, 1e-6) << c.eKind << " " << c.tAim.vY;
    }
}

// A kind 3 missile launched level at a point 200 m ahead on the ground first climbs (towards 25 m
// above it), then, within 30 m of it, pitches down to dive, and explodes on the ground.
TEST_F(AircraftTest, TopAttackMissileClimbsThenDivesOnItsTarget) {
    DefineMissile("rocket_3", MISSILE_KIND_ANTITANK, 100.0f);
    const Vector3d tAim{0, 200 * kMetre, 0};
    Missile* m = Launch("rocket_3", 0, 0, 10, 40.0f, nullptr, &tAim);
    double zHigh = MPos(m).vZ;
    float vFarPitch = -1.0f, vNearPitch = 1.0f;
    for (int32 i = 0; i < 300 && CountDynamic(Missile_GetTaskType()) > 0; i++) {
        const Vector3d p = MPos(m);
        zHigh = std::max(zHigh, p.vZ);
        Tick(1);
        if (CountDynamic(Missile_GetTaskType()) == 0) break;
        const bool isFar = std::hypot(p.vX - tAim.vX, p.vY - tAim.vY) > 30 * kMetre;
        if (isFar) vFarPitch = std::max(vFarPitch, m->vPitch);
        if (!isFar) vNearPitch = std::min(vNearPitch, m->vPitch);
    }
    EXPECT_EQ(CountDynamic(Missile_GetTaskType()), 0);
    EXPECT_GT(zHigh, 14 * kMetre);
    EXPECT_GT(vFarPitch, 0.0f);
    EXPECT_LT(vNearPitch, -0.5f);
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 1);
}

// The explosion at the first contact: damage 5 over 8192 units, a ballistic missile 0.6 over 40960.
TEST_F(AircraftTest, ContactExplodesWithTheKindsDamageAndRadius) {
    struct Case {
        const char* zModel;
        int32 eKind;
        float vDamage, vRadius, vFalloff;
    } at[] = {{"rocket_0", MISSILE_KIND_DIRECT, 5.0f, 8192.0f, 12288.0f},
              {"rocket_2", MISSILE_KIND_BALLISTIC, 0.6f, 40960.0f, 40960.0f}};
    for (const Case& c : at) {
        DefineMissile(c.zModel, c.eKind);
        Matrix3 R;
        Math_MatrixRotationX(&R, -1.2f);  // nose down
        const Vector3d tAt{0, 0, 20 * kMetre};
        Missile* m = Missile_CreateWithModel(nullptr, c.zModel, ptDynamic, nullptr, nullptr, &tAt, &R, 60.0f, nullptr,
                                             nullptr, 0);
        ASSERT_NE(m, nullptr);
        Tick(60);
        EXPECT_EQ(CountDynamic(Missile_GetTaskType()), 0) << c.zModel;
        Explosion0* e = reinterpret_cast<Explosion0*>(QTask_GetFirstChildOfType(ptDynamic, Explosion_GetTaskType()));
        ASSERT_NE(e, nullptr) << c.zModel;
        EXPECT_FLOAT_EQ(e->vDamage, c.vDamage);
        EXPECT_FLOAT_EQ(e->vRadius, c.vRadius);
        EXPECT_FLOAT_EQ(e->vFalloff, c.vFalloff);
        EXPECT_NEAR(e->tPosition.vZ, 0.0, 2 * kMetre);
        QTask_DeleteChildren(ptDynamic);
    }
}

// The filter the missile's step hands the world: its shooter, its launcher and every missile are
// left out; anything else is met.
TEST_F(AircraftTest, MissileNeverMeetsItsShooterItsLauncherOrAnotherMissile) {
    DefineMissile("rocket_0", MISSILE_KIND_DIRECT);
    DefineJeep();
    Car* ptShooter = NewCar(0, 5, 0);
    Car* ptLauncher = NewCar(0, 10, 0);
    Car* ptOther = NewCar(0, 15, 0);
    Missile* m = Launch("rocket_0", 0, 0, 1, 50.0f, nullptr, nullptr, TC(ptShooter), TC(ptLauncher));
    Missile* n = Launch("rocket_0", 5, 0, 1);
    const uint16 e = ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE);
    struct Case {
        QTask* ptCandidate;
        int isMet;
    } at[] = {{TC(ptShooter), 0}, {TC(ptLauncher), 0}, {TM(n), 0}, {TM(m), 0}, {TC(ptOther), 1}};
    for (const Case& c : at) {
        MissileCollisionFilter f{1, TC(ptShooter), TC(ptLauncher), TM(m), 1.0f};
        EXPECT_EQ(World_PassesFilter(c.ptCandidate, e, &f), c.isMet);
    }
}

// Fuel 0.5 burnt at 3 a second: five ticks of thrust and smoke, then the trail stops growing, the
// speed only falls and the missile tumbles without any steering.
TEST_F(AircraftTest, BurntOutMissileStopsThrustAndSmokeAndTumbles) {
    DefineMissile("rocket_0", MISSILE_KIND_DIRECT, 0.5f, 3.0f);
    Missile* m = Launch("rocket_0", 0, 0, 500, 20.0f);
    Tick(3);
    ASSERT_GT(m->vFuel, 0.0f);
    Tick(3);
    ASSERT_EQ(m->vFuel, 0.0f);
    Particle2DDynCubeObjTask* p = reinterpret_cast<Particle2DDynCubeObjTask*>(QReference_GetObjectOrNull(m->ptSmokeRef));
    ASSERT_NE(p, nullptr);
    const int32 nPuffs = p->nCount;
    EXPECT_GT(nPuffs, 0);
    const float vForward = m->tVehicle.tPhysics.tBody.vVelocity.vY;
    const Matrix3 tBefore = m->tVehicle.tPhysics.tRigid.tModelObj.tOrientation;
    Tick(5);
    EXPECT_EQ(p->nCount, nPuffs);
    EXPECT_LT(m->tVehicle.tPhysics.tBody.vVelocity.vY, vForward);
    EXPECT_EQ(m->vPitch, 0.0f);
    EXPECT_EQ(m->vYaw, 0.0f);
    const Matrix3& tAfter = m->tVehicle.tPhysics.tRigid.tModelObj.tOrientation;
    float vChange = 0.0f;
    for (int32 i = 0; i < 9; i++) vChange += fabsf(tAfter.avM[i] - tBefore.avM[i]);
    EXPECT_GT(vChange, 0.01f);
}

// A loaded save brings no missile back: each goes at "DeSerializeDone" with its trail, and the
// flush before the load deletes the trails of missiles already gone.
TEST_F(AircraftTest, NoMissileOrTrailRemainsAfterASaveLoads) {
    DefineMissile("rocket_0", MISSILE_KIND_DIRECT);
    Missile* a = Launch("rocket_0", 0, 0, 300);
    Launch("rocket_0", 10, 0, 300);
    Tick(3);
    QTask_Delete(TM(a));  // its trail lives on, fading
    ASSERT_EQ(Missile_GetTrailCount(), 2);
    ASSERT_EQ(CountDynamic(Particle2D_GetTaskType()), 2);
    Slots_Call(Game_GetSlots()->pfFlushDeletedMissiles);
    EXPECT_EQ(Missile_GetTrailCount(), 0);
    EXPECT_EQ(CountDynamic(Particle2D_GetTaskType()), 0);
    Launch("rocket_0", 20, 0, 300);
    Tick(2);
    for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, Missile_GetTaskType()); p;) {
        QTask* ptNext = QTask_GetNextSiblingOfType(p, Missile_GetTaskType());
        QTask_TriggerQTaskEvent(p, Serialize_GetDeSerializeDoneEvent(), nullptr);
        p = ptNext;
    }
    EXPECT_EQ(CountDynamic(Missile_GetTaskType()), 0);
    EXPECT_EQ(CountDynamic(Particle2D_GetTaskType()), 0);
}

// A placed missile whose model is unknown gets no physics type: its name is wrapped in stars, it
// stays where it was placed and says so once.
TEST_F(AircraftTest, PlacedMissileWithAnUnknownModelStaysStillAndWarnsOnce) {
    Missile* m = reinterpret_cast<Missile*>(QTask_New(ptDynamic, Missile_GetTaskType(), nullptr, __FILE__, __LINE__));
    strncpy(m->zModel, "no_such", sizeof(m->zModel) - 1);
    m->tEditorPosition = Vector3d{3 * kMetre, 4 * kMetre, 50 * kMetre};
    QTask_TriggerQTaskEvent(TM(m), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_STREQ(m->zModel, "** no_such **");
    ErrorCapture::Warnings().clear();
    Tick(40);
    EXPECT_EQ(CountDynamic(Missile_GetTaskType()), 1);
    EXPECT_DOUBLE_EQ(MPos(m).vZ, 50 * kMetre);
    EXPECT_DOUBLE_EQ(MPos(m).vX, 3 * kMetre);
    EXPECT_EQ(ErrorCapture::Warnings().size(), 1u);
}

// Without a level flow the out-of-world test runs on the root clock: a missile with no ground below
// it lives until the clock reaches a multiple of 32, then goes.
TEST_F(AircraftTest, OutOfWorldTestRunsOnTheRootClockWithoutALevelFlow) {
    DefineMissile("rocket_0", MISSILE_KIND_DIRECT);
    Launch("rocket_0", 0, 0, -100);
    nNow = 1;
    Tick(30);  // clock 2 .. 31
    EXPECT_EQ(CountDynamic(Missile_GetTaskType()), 1);
    Tick(1);  // clock 32
    EXPECT_EQ(CountDynamic(Missile_GetTaskType()), 0);
}

}  // namespace
