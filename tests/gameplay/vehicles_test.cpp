// Ground vehicles: the car's physics type (and its limits), the wheel contact, differential and
// suspension rules, the thrust and brake, a jeep settling on its springs and driving straight on a
// floor, the car's tick (once a tick, explosions and wreck, the gun's detection list, rocket hits
// only), wheels, doors and gear legs, trains on a rail and the loose physics objects.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/tagitem.h"
#include "base/mem.h"
#include "game/data/magicobjconfig.h"
#include "game/data/weapontype.h"
#include "gameplay/vehicles_fixture.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "support/height_field.h"
#include "world/editrigidobj.h"
#include "world/splineobj.h"

namespace {

// World units in a metre. DefineJeep, NewCar and the height field take metres, while positions,
// speeds and rail distances in the checks below are in these units.
constexpr double kMetre = 4096.0;

TEST_F(VehiclesTest, JeepTypeIsReadIntoTheCarBlock) {
    // The closing arguments are read in order: height offset in metres, separate wheels,
    // differential, engine sound, the number of explosion points, the points themselves and the
    // wreck's model. The count comes before its list, so a wrong count would shift each value
    // behind it.
    const CarPhysicsType* t = DefineJeep("jeep_1", JeepWheels(4), "0.1, 1, 1, \"engine_jeep\", 3, 5, 6, 7, \"jeep_wreck\"");
    ASSERT_NE(t, nullptr);
    // DefineJeep writes six zeros and the steering blend 0.5 before the engine force, which puts
    // the 1000 at index 7.
    EXPECT_FLOAT_EQ(t->tVehicle.avParam[7], 1000.0f);
    ASSERT_EQ(t->nWheels, 4);
    // JeepWheels steers wheels 0 and 1 and drives the others, so one wheel of each kind is enough
    // to show that the two flags are not swapped.
    EXPECT_EQ(t->atWheel[0].isSteered, 1);
    EXPECT_EQ(t->atWheel[3].isDriven, 1);
    EXPECT_EQ(t->atWheel[2].nSlot, 2);
    EXPECT_FLOAT_EQ(t->atWheel[1].vSuspension, 0.3f * 4096.0f);
    EXPECT_FLOAT_EQ(t->vHeightOffset, 409.6f);
    EXPECT_EQ(t->isSeparateWheels, 1);
    EXPECT_EQ(t->isDifferential, 1);
    EXPECT_STREQ(t->zEngineSound, "engine_jeep");
    ASSERT_EQ(t->nExplosionPoints, 3);
    EXPECT_EQ(t->anExplosionPoint[2], 7);
    EXPECT_STREQ(t->zDestroyedModel, "jeep_wreck");
}

// The block holds 16 wheels and 10 explosion points: a longer list keeps the first ones, names the
// model in a warning and still finds the values after it.
TEST_F(VehiclesTest, LongListsStopAtTheBlockLimitsWithAWarning) {
    struct Case {
        int32 nWheels, nPoints, nKeptWheels, nKeptPoints;
    } at[] = {{17, 2, 16, 2}, {4, 11, 4, 10}};
    int32 n = 0;
    for (const Case& c : at) {
        // Emptied for each case, so that a warning left by the case before cannot satisfy the
        // search for the model's name.
        ErrorCapture::Warnings().clear();
        // DefineJeep looks the type up again by its model name, so each case needs a name of its
        // own: long_0, then long_1.
        std::string zModel = "long_" + std::to_string(n++);
        std::string zRest = "0, 0, 0, \"engine\", " + std::to_string(c.nPoints);
        for (int32 i = 0; i < c.nPoints; i++) zRest += ", " + std::to_string(i + 1);
        zRest += ", \"after\"";
        // JeepWheels numbers the contact slots modulo 4, so even wheel 16 of the 17 names a slot
        // that the type defines. The excess lies in the length of the list alone.
        const CarPhysicsType* t = DefineJeep(zModel.c_str(), JeepWheels(c.nWheels), zRest.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->nWheels, c.nKeptWheels);
        EXPECT_EQ(t->nExplosionPoints, c.nKeptPoints);
        // The points are numbered from 1, so the last one kept equals the count kept: with 11
        // given, index 9 holds 10. That shows the tail was dropped, not the head.
        EXPECT_EQ(t->anExplosionPoint[c.nKeptPoints - 1], c.nKeptPoints);
        // This name stands behind both lists in the text. Finding it means the surplus entries
        // were read past and not taken for the values that follow.
        EXPECT_STREQ(t->zDestroyedModel, "after");
        EXPECT_STREQ(t->zEngineSound, "engine");
        bool isNamed = false;
        for (const std::string& w : ErrorCapture::Warnings()) isNamed |= w.find(zModel) != std::string::npos;
        EXPECT_TRUE(isNamed) << zModel;
    }
}

TEST(CarWheelRules, ContactFromTheTraceDistance) {
    const float L = 1228.8f;  // 0.3 m of travel
    struct Case {
        // The trace starts 4096 units above the top of the travel, so the compression is L - (d -
        // 4096) strictly between the two ends. For d = 4696 that is 1228.8 - 600 = 628.8. Both
        // ends count as no contact, and a smaller d gives the full travel L with the bottomed flag
        // set.
        int isHit;
        float d;
        int isContact, isBottomed;
        float vCompression;
    } at[] = {
        {0, 0.0f, 0, 0, 0.0f},             // no hit
        {1, 4096.0f, 0, 0, 0.0f},          // exactly at the top of the travel: no contact
        {1, 4096.5f, 1, 0, L - 0.5f},      // just below the top
        {1, 4096.0f + 600.0f, 1, 0, L - 600.0f},
        {1, 3000.0f, 1, 1, L},             // ground above the travel: bottomed out
        {1, L + 4096.0f, 0, 0, 0.0f},      // at the end of the travel
        {1, L + 5000.0f, 0, 0, 0.0f},
    };
    for (const Case& c : at) {
        // Both outputs start at -1, a value no case expects, so the checks also prove that they
        // are written when there is no contact.
        float v = -1.0f;
        int isBottomed = -1;
        EXPECT_EQ(Car_WheelCompression(c.isHit, c.d, L, &v, &isBottomed), c.isContact) << c.d;
        EXPECT_EQ(isBottomed, c.isBottomed) << c.d;
        EXPECT_FLOAT_EQ(v, c.vCompression) << c.d;
    }
}

TEST(CarWheelRules, DifferentialFactorsOfBothSides) {
    // The side that the sign of x points to, 1 for positive and 0 for negative, gets 1 - 2|x|, and
    // the other side keeps 1. So 0.25 gives 0.5, 0.5 stops the wheel's share and 1 reverses it. At
    // 0.01 the formula would give 0.98, but the expected 1 shows that a very small x is ignored.
    struct Case {
        float x;
        int32 nSide;
        float f;
    } at[] = {{1.0f, 1, -1.0f}, {1.0f, 0, 1.0f},  {-1.0f, 0, -1.0f}, {-1.0f, 1, 1.0f},
              {0.5f, 1, 0.0f},  {-0.5f, 0, 0.0f}, {0.25f, 1, 0.5f},  {0.01f, 1, 1.0f}};
    for (const Case& c : at) EXPECT_FLOAT_EQ(Car_DifferentialFactor(c.x, c.nSide), c.f) << c.x << " " << c.nSide;
}

TEST(CarWheelRules, CompressionRisesAtOnceAndSinksSmoothly) {
    // The first argument is the compression held so far, the second the new one. A rise is taken
    // whole. A fall keeps 5 percent of the old value: 0.05 * 800 + 0.95 * 400 = 420. A rise of
    // only 0.0005 leaves the old value in place.
    EXPECT_FLOAT_EQ(Car_SmoothCompression(0.0f, 800.0f), 800.0f);
    EXPECT_FLOAT_EQ(Car_SmoothCompression(800.0f, 0.0f), 40.0f);
    EXPECT_FLOAT_EQ(Car_SmoothCompression(800.0f, 400.0f), 420.0f);
    EXPECT_FLOAT_EQ(Car_SmoothCompression(800.0f, 800.0005f), 800.0f);
}

// Thrust blend 0.5: from 0.02 towards 0 it lands within 0.01 and snaps; from 0.05 it does not.
TEST_F(VehiclesTest, ThrustSnapsToZeroWithinAHundredth) {
    DefineJeep();
    Car* c = NewCar(0, 0, 10);
    struct Case {
        float vReal, vAfter;
    } at[] = {{0.02f, 0.0f}, {0.05f, 0.025f}, {-0.018f, 0.0f}};
    for (const Case& k : at) {
        c->vRealThrust = k.vReal;
        c->vIdealThrust = 0.0f;
        Car_PhysicsStep(c, nullptr);
        EXPECT_FLOAT_EQ(c->vRealThrust, k.vAfter) << k.vReal;
    }
}

TEST_F(VehiclesTest, BrakeTakesFivePercentPerWheelOnTheGround) {
    DefineJeep();
    Car* c = NewCar(0, 0, 0.3);
    // The brake acts once for each wheel in contact, so the car first has to settle until all four
    // touch. With fewer the expected power of 0.95 would be wrong, hence the assertions on the
    // next line.
    for (int32 i = 0; i < 40; i++) Drive(c, 1, 0.0f, 0.0f);
    for (int32 i = 0; i < 4; i++) ASSERT_TRUE(c->atWheel[i].isContact) << i;
    c->vRealThrust = 0.8f;
    c->vIdealThrust = 0.4f;
    c->isBrake = 1;
    Car_PhysicsStep(c, World_ptCurrentWorld);
    // The blend of 0.5 first brings 0.8 halfway to 0.4, giving 0.6, and then each of the four
    // wheels takes its 5 percent: 0.6 * 0.8145 is about 0.489. The ideal thrust is the goal of the
    // blend and must stay untouched by the brake.
    EXPECT_NEAR(c->vRealThrust, 0.6f * std::pow(0.95f, 4.0f), 1e-5);
    EXPECT_FLOAT_EQ(c->vIdealThrust, 0.4f);
}

// Dropped from 1 m onto the floor the jeep comes to rest on its four springs; under a constant
// thrust it then drives along its forward axis and keeps to the line.
TEST_F(VehiclesTest, JeepSettlesOnItsSpringsAndDrivesAStraightLine) {
    DefineJeep();
    Car* c = NewCar(0, 0, 1.0);
    // These steps let the fall die out unmeasured. The 60 that follow watch the lowest and highest
    // point of the body, so a car that still bounces or loses a wheel for a single step fails.
    for (int32 i = 0; i < 200; i++) Drive(c, 1, 0.0f, 0.0f);
    double zLow = 1e9, zHigh = -1e9;
    for (int32 i = 0; i < 60; i++) {
        Drive(c, 1, 0.0f, 0.0f);
        zLow = std::min(zLow, Pos(c).vZ);
        zHigh = std::max(zHigh, Pos(c).vZ);
        for (int32 k = 0; k < 4; k++) ASSERT_TRUE(c->atWheel[k].isContact) << "tick " << i << " wheel " << k;
    }
    EXPECT_GT(zLow, 0.0) << "above the ground";
    // Half of the 0.3 m wheel travel, about 614 units, is the most the body may move up and down
    // once settled.
    EXPECT_LT(zHigh - zLow, 0.5 * 1228.8) << "it stays on its springs";
    // The limit is one world unit, a 4096th of a metre, for both axes together: a drop without
    // steering or thrust must not push the car sideways.
    EXPECT_LT(std::fabs(Pos(c).vX) + std::fabs(Pos(c).vY), 1.0) << "and where it fell";
    const Vector3d tStart = Pos(c);
    for (int32 i = 0; i < 600; i++) Drive(c, 1, 0.0f, 0.5f);
    const double vForward = Pos(c).vY - tStart.vY;
    EXPECT_GT(vForward, 10.0 * kMetre) << "it drives forward";
    EXPECT_LT(std::fabs(Pos(c).vX - tStart.vX), 0.02 * vForward) << "along a straight line";
    float vSpeed1 = c->tVehicle.tPhysics.tBody.vSpeed;
    for (int32 i = 0; i < 30; i++) Drive(c, 1, 0.0f, 0.5f);
    // Thirty more steps at the same thrust may change the speed by at most 5 percent, so the car
    // has stopped accelerating and is not merely passing through this speed.
    EXPECT_NEAR(c->tVehicle.tPhysics.tBody.vSpeed, vSpeed1, 0.05f * vSpeed1) << "at the thrust's steady speed";
}

// Dropped on generated rolling ground (heights 1 to 2 m, slopes up to about 1 in 25), the jeep
// settles on its four springs; at half thrust it keeps its line and runs at the speed it runs on the
// flat floor.
TEST_F(VehiclesTest, JeepOnGeneratedTerrainSettlesAndDrivesStraightAtTheThrustsSpeed) {
    DefineJeep();
    Car* ptFlat = NewCar(0, 0, 1.0);
    // The reference runs the same schedule as the car on the terrain, 200 steps to settle and 600
    // at half thrust, so the two speeds are compared after equal time.
    for (int32 i = 0; i < 800; i++) Drive(ptFlat, 1, 0.0f, i < 200 ? 0.0f : 0.5f);
    const float vFlatSpeed = ptFlat->tVehicle.tPhysics.tBody.vSpeed;
    QTask_Delete(TC(ptFlat));

    HeightField tField;
    tField.Generate(512, [](int x, int y) {
        // The waves add up to at most 0.5 m around 1.5 m, so the terrain stays at least 1 m above
        // the fixture's flat floor and the wheels meet the terrain first.
        return 1.5 + 0.3 * std::sin(x * 0.05) * std::cos(y * 0.037) + 0.2 * std::sin((x + y) * 0.11);
    });
    const uint16 eField = HeightField_NewType("VehicleField");
    HeightFieldObj* ptField = HeightField_Add(ptRoot, eField, &tField);

    Car* c = NewCar(-60.0, -100.0, tField.Height(-60.0, -100.0) + 1.0);
    for (int32 i = 0; i < 200; i++) Drive(c, 1, 0.0f, 0.0f);
    for (int32 k = 0; k < 4; k++) EXPECT_TRUE(c->atWheel[k].isContact) << "wheel " << k << " on the ground";
    // Height works in metres, so the car's position is divided down before the ground below it is
    // looked up. A fixed height would not do here, as the ground differs from place to place.
    const double vClearance = Pos(c).vZ / kMetre - tField.Height(Pos(c).vX / kMetre, Pos(c).vY / kMetre);
    EXPECT_GT(vClearance, 0.0) << "above the ground";
    EXPECT_LT(vClearance, 1.0) << "on its springs";
    const Vector3d tStart = Pos(c);
    for (int32 i = 0; i < 600; i++) Drive(c, 1, 0.0f, 0.5f);
    const double vForward = Pos(c).vY - tStart.vY;
    EXPECT_GT(vForward, 10.0 * kMetre) << "it drives forward";
    EXPECT_LT(std::fabs(Pos(c).vX - tStart.vX), 0.05 * vForward) << "along a straight line";
    EXPECT_NEAR(c->tVehicle.tPhysics.tBody.vSpeed, vFlatSpeed, 0.1f * vFlatSpeed) << "at the thrust's speed";
    QTask_Delete(TC(c));
    // The field object was given the address of tField, a local, and belongs to eField. It
    // therefore goes before the function returns and before its type is deleted.
    QTask_Delete(&ptField->tObj.tQObj.tQTask);
    QTaskType_Delete(eField);
}

// With separate wheels a wheel is traced only while a Wheel task stands for it: the ground within
// every wheel's reach is found by none but that one, and by none again once it is deleted.
TEST_F(VehiclesTest, SeparateWheelsAreTracedOnlyWhileTheirWheelTaskLives) {
    DefineJeep("jeep_1", JeepWheels(4), "0.1, 1, 0, \"engine_jeep\", 0, \"jeep_wreck\"");
    Car* c = NewCar(0, 0, 0.3);
    // The car's nWheels counts the Wheel tasks that are alive, whereas the nWheels of its physics
    // type is the number of wheels defined, four here.
    EXPECT_EQ(c->nWheels, 0);
    Drive(c, 1, 0.0f, 0.0f);
    for (int32 i = 0; i < 4; i++) EXPECT_FALSE(c->atWheel[i].isContact) << i;
    MagicObjCreateInfo tInfo{};
    tInfo.pzModel = "";
    tInfo.ptOwner = TC(c);
    Matrix3_Identity(&tInfo.tWorldOrientation);
    Matrix3_Identity(&tInfo.tLocalOrientation);
    // Creating the task as a child of the car, with the car as its owner, is what enters it: the
    // count goes up at once and the first task takes wheel 0.
    QTask* w = QTask_New(TC(c), Wheel_GetTaskType(), &tInfo, __FILE__, __LINE__);
    EXPECT_EQ(c->nWheels, 1);
    Drive(c, 1, 0.0f, 0.0f);
    EXPECT_TRUE(c->atWheel[0].isContact);
    for (int32 i = 1; i < 4; i++) EXPECT_FALSE(c->atWheel[i].isContact) << i;
    QTask_Delete(w);
    EXPECT_EQ(c->nWheels, 0);
    // The delete itself switches the wheel off without waiting for a step. Its contact flag is
    // only checked after the next Drive, which works it out again.
    EXPECT_FALSE(c->atWheel[0].isEnabled) << "stops at once";
    Drive(c, 1, 0.0f, 0.0f);
    EXPECT_FALSE(c->atWheel[0].isContact);
}

// Two Runs in one tick count as one; without explosion points one explosion goes off at the
// centre and the wreck comes 10 ticks later, replacing the car in the world.
TEST_F(VehiclesTest, DestroyedCarExplodesOnceAndLeavesItsWreck) {
    DefineJeep();
    Car* c = NewCar(0, 0, 0.5);
    c->isDestroyed = 1;
    TickCar(c);
    // Sent without moving nNow, unlike TickCar. If this Run counted, the timer below would already
    // stand at 9 or a second explosion would have appeared.
    QTask_TriggerQTaskEventNoContext(TC(c), QTASK_EVENT_RUN);
    EXPECT_EQ(CountDynamic(Explosion_GetTaskType()), 1);
    EXPECT_EQ(c->nExplosionTimer, 10);
    // Nine ticks take the timer from 10 to 1, so the car must still be whole; the tenth, further
    // down, brings the wreck. Both sides of the limit are checked to catch an error of one tick.
    TickCar(c, 9);
    EXPECT_FALSE(c->isExploded);
    TickCar(c);
    EXPECT_TRUE(c->isExploded);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj));
    EXPECT_NE(QReference_GetObjectOrNull(c->ptWreckRef), nullptr);
    // The car stays marked as destroyed, so a sequence that started again from that mark would
    // show here as a running timer.
    TickCar(c, 40);
    EXPECT_EQ(c->nExplosionTimer, 0) << "the sequence runs once";
}

TEST_F(VehiclesTest, ExplosionPointsEachExplodeWithinThirtyTicks) {
    DefineJeep("jeep_1", JeepWheels(4), "0.1, 0, 0, \"engine_jeep\", 3, 0, 1, 2, \"jeep_wreck\"");
    Car* c = NewCar(0, 0, 0.5);
    c->isDestroyed = 1;
    TickCar(c);
    int32 n = 0;
    for (QTask* e = QTask_GetFirstChildOfType(ptDynamic, Explosion_GetTaskType()); e;
         e = QTask_GetNextSiblingOfType(e, Explosion_GetTaskType()))
        n++;
    EXPECT_EQ(n, 3);
    // With explosion points the wreck waits 30 ticks in place of the 10 of a car without any. The
    // three Explosion tasks, one for each point, already exist after the first tick.
    EXPECT_EQ(c->nExplosionTimer, 30);
    TickCar(c, 29);
    EXPECT_FALSE(c->isExploded);
    TickCar(c);
    EXPECT_TRUE(c->isExploded);
}

// Only a rocket launcher's explosion destroys a car.
TEST_F(VehiclesTest, OnlyRocketExplosionsDestroyTheCar) {
    DefineJeep();
    struct Case {
        const char* zWeapon;
        int isDestroyed;
    } at[] = {{"WEAPON_ID_M67", 0}, {"WEAPON_ID_RPG7", 1}, {"WEAPON_ID_RPG18", 1}, {nullptr, 0}};
    for (const Case& k : at) {
        // Each case gets a new car, because a destroyed one stays destroyed. Distance, damage and
        // radius are the same throughout, so the weapon's name alone decides, and an explosion
        // without a weapon type does nothing.
        Car* c = NewCar(0, 0, 0.5);
        WeaponType* w = static_cast<WeaponType*>(calloc(1, sizeof(WeaponType)));
        if (k.zWeapon) strncpy(w->zName, k.zWeapon, sizeof(w->zName) - 1);
        Vector3d tAt = Pos(c);
        tAt.vX += kMetre;
        ExplosionHitRecord h{};
        h.ptPosition = &tAt;
        h.vDamage = 3.0f;
        h.vRadius = 6.0f * kMetre;
        h.vFalloff = 2.0f * kMetre;
        h.ptWeaponType = k.zWeapon ? w : nullptr;
        QTask_TriggerQTaskEvent(TC(c), ObjectEvents_GetEvent(OBJECTEVENT_EXPLOSION_HIT), &h);
        EXPECT_EQ(c->isDestroyed, k.isDestroyed) << (k.zWeapon ? k.zWeapon : "none");
        free(w);
        QTask_Delete(TC(c));
    }
}

// Answer of the script function CarFire below. The tests change it between ticks to switch an
// expression, the gun's in one test and the door's in another.
int32 nCarFire = 1;
// A level expression's text as the parameter reader leaves it (the engine's heap).
char* Source(const char* z) {
    char* p = static_cast<char*>(MEM_ALLOC((int32)strlen(z) + 1, 1));
    memcpy(p, z, strlen(z) + 1);
    return p;
}
ScriptValue* CarFire(ScriptValue* ptResult, void*, ScriptArgList*) { return ScriptValue_SetInt(ptResult, nCarFire); }

TEST_F(VehiclesTest, CanFireGoingToZeroEmptiesTheDetectionList) {
    Script_RegisterIntFunction("CarFire", CarFire, nullptr, 0);
    DefineJeep();
    Car* c = NewCar(0, 0, 0.5);
    c->tCanFireExpression.zSource = Source("CarFire");
    // NewCar has already sent this event, but before there was a source text. It is sent again so
    // that the car takes up the expression.
    QTask_TriggerQTaskEvent(TC(c), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    nCarFire = 1;
    TickCar(c);
    EXPECT_TRUE(c->isCanFire);
    Human* h = NewHuman();
    AIDetection_GetEntry(&c->tDetection, T(h), AIDETECTION_ENEMY_LIST);
    ASSERT_NE(AIDetection_FirstEntry(&c->tDetection, AIDETECTION_ENEMY_LIST), nullptr);
    // The list is emptied on the change from 1 to 0, so the car must first have run a tick with 1
    // and hold an entry, as asserted above.
    nCarFire = 0;
    TickCar(c);
    EXPECT_FALSE(c->isCanFire);
    EXPECT_EQ(AIDetection_FirstEntry(&c->tDetection, AIDETECTION_ENEMY_LIST), nullptr);
    QTask_Delete(TC(c));
    Script_UnregisterSymbol("CarFire");
}

TEST_F(VehiclesTest, ResetStepPutsTheCarBackAtItsStart) {
    DefineJeep();
    Car* c = NewCar(2, 3, 0.5);
    c->vOriginalThrust = 0.25f;
    for (int32 i = 0; i < 20; i++) Drive(c, 1, 0.5f, 1.0f);
    EXPECT_NE(Pos(c).vY, 3.0 * kMetre);
    float av[CAR_CHANNELS] = {0.3f, 0.7f, 0.0f, -1.0f, -1.0f};
    // A play flag of 0 makes this a reset. The steering of 0.3 and thrust of 0.7 passed in are
    // ignored: the thrust comes from vOriginalThrust and the steering returns to 0.
    AnimDataUpdate u{0, av};
    QTask_TriggerQTaskEvent(TC(c), AnimTask_GetUpdateAnimDataEvent(), &u);
    EXPECT_EQ(Pos(c).vX, 2.0 * kMetre);
    EXPECT_EQ(Pos(c).vY, 3.0 * kMetre);
    EXPECT_FLOAT_EQ(c->vRealThrust, 0.25f);
    EXPECT_FLOAT_EQ(c->vSteering, 0.0f);
    // The car also writes into the caller's channel array during a reset, so whoever passes the
    // array must expect changed values afterwards.
    EXPECT_FLOAT_EQ(av[1], -1.0f);
    EXPECT_FLOAT_EQ(av[2], -2.0f);
    EXPECT_TRUE(Vector3_IsZero(&c->tVehicle.tPhysics.tBody.vVelocity));
}

/*
==============================================================================
DOORS AND GEARS
==============================================================================
*/

TEST(CarDoorRules, SwingsToItsMaximumAndStopsExactly) {
    const float vMax = -118.0f * 3.14159265f / 180.0f;
    // The speed works out at 7 degrees a tick, which does not divide 118: 16 steps make 112 and 17
    // would make 119. The last step must therefore be cut to land on the maximum, which is
    // compared exactly. The maximum is negative, so the door also has to turn the right way.
    const CarDoorParameters p{2, 30.0f * 3.14159265f / 180.0f / 30.0f * 7.0f, vMax};
    float a = 0.0f;
    for (int32 i = 0; i < 1000 && a != vMax; i++) a = CarDoor_Step(a, 1, &p);
    EXPECT_EQ(a, vMax);
    EXPECT_EQ(CarDoor_Step(a, 1, &p), vMax);
    for (int32 i = 0; i < 1000 && a != 0.0f; i++) a = CarDoor_Step(a, 0, &p);
    EXPECT_EQ(a, 0.0f);
}

// The editor's items are degrees and degrees a second; the record holds radians and radians a tick.
TEST_F(VehiclesTest, DoorTagItemsAreConvertedToRadians) {
    QTask* ptOwner = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    TagItem_CreateReal32Ex("CARDOOR - Max angle", ptOwner, 90.0f, -360.0f, 360.0f);
    TagItem_CreateReal32Ex("CARDOOR - Rotation speed (deg/sec)", ptOwner, 60.0f, 0.0f, 1000.0f);
    QTask* ptConfig = QTask_New(ptRoot, MagicObjConfig_GetType(), nullptr, __FILE__, __LINE__);
    MagicObjTagInfo tInfo{ptOwner, ptConfig};
    QTaskType_TriggerEvent(nullptr, CarDoor_GetTaskType(), MagicObjConfig_GetUpdateTagItemsEvent(), &tInfo);
    const CarDoorParameters* p =
        static_cast<const CarDoorParameters*>(reinterpret_cast<MagicObjConfig*>(ptConfig)->pxParameters);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->vMaxAngle, 3.14159265f / 2.0f, 1e-6);
    // 60 degrees a second become 2 degrees a tick, at 30 ticks a second.
    EXPECT_NEAR(p->vSpeed, 2.0f * 3.14159265f / 180.0f, 1e-7);
    EXPECT_EQ(p->eAxis, 0);
}

TEST_F(VehiclesTest, CarOpensItsDoorByExpression) {
    Script_RegisterIntFunction("CarFire", CarFire, nullptr, 0);
    DefineJeep();
    Car* c = NewCar(0, 0, 0.5);
    // The container is put in by hand below, so the car must not already have one that the
    // assignment would lose.
    ASSERT_EQ(c->tVehicle.tPhysics.tRigid.tModelObj.ptMagicObjContainer, nullptr);
    c->tVehicle.tPhysics.tRigid.tModelObj.ptMagicObjContainer = MagicObjContainer_New(nullptr, TC(c));
    MagicObjCreateInfo tInfo{};
    tInfo.pzModel = "";
    tInfo.ptOwner = TC(c);
    Matrix3_Identity(&tInfo.tWorldOrientation);
    Matrix3_Identity(&tInfo.tLocalOrientation);
    CarDoor* d = reinterpret_cast<CarDoor*>(
        QTask_New(c->tVehicle.tPhysics.tRigid.tModelObj.ptMagicObjContainer, CarDoor_GetTaskType(), &tInfo, __FILE__, __LINE__));
    c->tOpenDoorExpression.zSource = Source("CarFire");
    QTask_TriggerQTaskEvent(TC(c), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    nCarFire = 1;
    // The ticks go to the car alone and the door hangs in the car's container, so its movement has
    // to come through the car.
    TickCar(c, 200);
    EXPECT_TRUE(d->isOpen);
    EXPECT_FLOAT_EQ(d->vAngle, -118.0f * 3.14159265f / 180.0f);
    nCarFire = 0;
    TickCar(c, 200);
    EXPECT_FLOAT_EQ(d->vAngle, 0.0f);
    QTask_Delete(TC(c));
    Script_UnregisterSymbol("CarFire");
}

TEST(GearRules, SnapsWithinAHundredthAndReportsItsState) {
    const float vMax = 1.5707964f;
    struct Case {
        // A step leaves 98 percent of the distance to the goal, and what is then within 0.01
        // snaps: 0.2 becomes 0.196, but 0.005 lands on 0. Without the snap the leg would only
        // creep towards its goal.
        float a, vGoal, vAfter;
    } at[] = {{0.005f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.98f * 0.2f}, {vMax - 0.005f, vMax, vMax}, {0.0f, 0.0f, 0.0f}};
    for (const Case& k : at) EXPECT_FLOAT_EQ(Gear_Step(k.a, k.vGoal), k.vAfter) << k.a;
    // The state is 1 with the leg fully down at angle 0, 0 when folded to within a small tolerance
    // of the maximum, and -1 on the way between them.
    EXPECT_EQ(Gear_LegState(0.0f, vMax), 1);
    EXPECT_EQ(Gear_LegState(vMax - 0.05f, vMax), 0);
    EXPECT_EQ(Gear_LegState(0.8f, vMax), -1);
}

GearState tAircraft{0, 0, 0.0f, nullptr};
// Starts at 7, which is none of the leg states, so that a value the gear reports can be told from
// one never written.
int32 nLegState = 7;
void AnswerGear(QTask*, void* x) {
    GearState* s = static_cast<GearState*>(x);
    *s = tAircraft;
    // Set after the copy, which would otherwise overwrite it with the null pointer held in
    // tAircraft. Through this pointer the gear hands its leg state back to the aircraft.
    s->pnLegState = &nLegState;
}

// The gear goes down, but the legs stay folded until the hatch has opened.
TEST_F(VehiclesTest, GearLegsWaitForTheHatch) {
    const uint16 eAircraft = QTaskType_New("TestAircraft", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(eAircraft, Gear_GetStateEvent(), AnswerGear, __FILE__, __LINE__);
    QTask* ptPlane = QTask_New(ptRoot, eAircraft, nullptr, __FILE__, __LINE__);
    tAircraft = GearState{0, 0, 0.0f, nullptr};
    MagicObjCreateInfo tInfo{};
    tInfo.pzModel = "";
    tInfo.ptOwner = ptPlane;
    Matrix3_Identity(&tInfo.tWorldOrientation);
    Matrix3_Identity(&tInfo.tLocalOrientation);
    Gear* g = reinterpret_cast<Gear*>(QTask_New(ptPlane, Gear_GetTaskType(), &tInfo, __FILE__, __LINE__));
    const float vMax = 90.0f * 3.14159265f / 180.0f;
    EXPECT_FLOAT_EQ(g->vAngle, vMax) << "folded while the gear is up";
    tAircraft.isGearDown = 1;
    tAircraft.nHatchState = -1;
    for (int32 i = 0; i < 100; i++) QTask_TriggerQTaskEventNoContext(&g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(g->vAngle, vMax);
    EXPECT_EQ(nLegState, 0);
    tAircraft.nHatchState = 1;
    // From 90 degrees, 1.571 radians, at 2 percent a run, it takes about 251 runs to come within
    // 0.01 and snap to 0. The 400 leave a margin; 200 would not be enough.
    for (int32 i = 0; i < 400; i++) QTask_TriggerQTaskEventNoContext(&g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(g->vAngle, 0.0f);
    EXPECT_EQ(nLegState, 1);
    QTask_Delete(ptPlane);
    QTaskType_Delete(eAircraft);
}

/*
==============================================================================
PHYSICS OBJECTS
==============================================================================
*/

GenericPhysicsObj* NewBarrel(QTask* ptParent, const char* zModel, double z) {
    GenericPhysicsObj* g =
        reinterpret_cast<GenericPhysicsObj*>(QTask_New(ptParent, GenericPhysicsObj_GetTaskType(), nullptr, __FILE__, __LINE__));
    strncpy(g->zModel, zModel, sizeof(g->zModel) - 1);
    g->tStartPosition = Vector3d{0.0, 0.0, z * kMetre};
    // Sent after the model name and start position are set, since the event works from both: the
    // name selects the physics type and the position is where the body starts.
    QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(g), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return g;
}

TEST_F(VehiclesTest, PhysicsObjectWithoutTypeFallsWithTheDefaultBody) {
    GenericPhysicsObj* g = NewBarrel(ptRoot, "no_type", 3.0);
    EXPECT_EQ(g->tPhysics.ptPhysicsType, nullptr);
    EXPECT_FLOAT_EQ(g->tPhysics.tBody.vMass, 1000.0f);
    for (int32 i = 0; i < 10; i++) QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(g), QTASK_EVENT_RUN);
    EXPECT_LT(g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ, 3.0 * kMetre);
}

// A barrel resting on the floor is not stepped (a push on its velocity stays unread), until a
// hit disturbs it.
TEST_F(VehiclesTest, BodyAtRestIsNotStepped) {
    EXPECT_EQ(Script_EvaluateInt("DefinePhysicsObjType(TASKTYPE_GENERICPHYSICSOBJ, 0, 200.0, 0.6, 0.6, 0.9, \"barrel\", "
                                 "\"\", \"barrel_1\", 1, 0, 0, 0, 0.1, 0.5, 0.6, 8.0, 0.0001)"),
              1);
    GenericPhysicsObj* g = NewBarrel(ptRoot, "barrel_1", 0.5);
    QTask* p = reinterpret_cast<QTask*>(g);
    for (int32 i = 0; i < 60; i++) QTask_TriggerQTaskEventNoContext(p, QTASK_EVENT_RUN);
    ASSERT_TRUE(PhysicsObj_IsAtRest(&g->tPhysics));
    const Vector3d tAt = g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    // A stepped body would move along y with this velocity, so an unchanged y, compared exactly,
    // proves that the step was skipped.
    g->tPhysics.tBody.vVelocity = Vector3{0.0f, 3.0f, 0.0f};
    QTask_TriggerQTaskEventNoContext(p, QTASK_EVENT_RUN);
    EXPECT_EQ(g->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vY, tAt.vY) << "not stepped";
    WeaponHitRecord h{};
    h.avDirection[0] = 4096.0f;
    QTask_TriggerQTaskEvent(p, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), &h);
    // The hit only queues a force. The next Run uses it up and returns the count to 0, which is
    // how the test sees that the body was stepped again.
    EXPECT_EQ(g->tPhysics.tBody.nForces, 1);
    QTask_TriggerQTaskEventNoContext(p, QTASK_EVENT_RUN);
    EXPECT_EQ(g->tPhysics.tBody.nForces, 0) << "stepped once it was hit";
}

TEST_F(VehiclesTest, ShotForceIgnoresMassAndExplosionForceFollowsIt) {
    struct Case {
        float vMass;
    } at[] = {{100.0f}, {1000.0f}};
    const Vector3 d{10.0f, 0.0f, 0.0f};
    const Vector3d tBlast{-kMetre, 0.0, 0.0};
    for (const Case& k : at) {
        PhysicsObj o{};
        // The object starts zeroed, and an orientation of zeros is no rotation at all, so it is
        // set to identity before the forces are worked out.
        Matrix3_Identity(&o.tRigid.tModelObj.tOrientation);
        o.tBody.vMass = k.vMass;
        const Vector3 s = GenericPhysicsObj_ShotForce(&o, &d);
        EXPECT_FLOAT_EQ(s.vX, 2.0f) << k.vMass;
        const Vector3 e = GenericPhysicsObj_ExplosionForce(&o, &tBlast, 200.0f);
        // The force grows with the mass, 20000 for 100 kg and 200000 for 1000 kg, so a blast
        // accelerates both alike. It points along +x, away from the blast 1 m on the other side.
        EXPECT_FLOAT_EQ(e.vX, 200.0f * k.vMass) << k.vMass;
    }
}

/*
==============================================================================
TRAINS
==============================================================================
*/

class TrainTest : public VehiclesTest {
protected:
    SplineObj* ptRail = nullptr;
    void SetUp() override {
        VehiclesTest::SetUp();
        ptRail = reinterpret_cast<SplineObj*>(QTask_New(ptRoot, SplineObj_GetType(), nullptr, __FILE__, __LINE__));
        LevelQTaskID_Set(300, &ptRail->tQTask);
        for (int32 i = 0; i < 2; i++) {
            QTask* p = QTask_New(&ptRail->tQTask, SplineObjWaypoint_GetType(), nullptr, __FILE__, __LINE__);
            SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(p);
            w->vPosition = Vector3d{i * 1000.0 * kMetre, 0.0, 0.0};
            Matrix3_Identity(&w->tOrientation);
            memset(w->zSegmentModel, 0, sizeof w->zSegmentModel);
            w->isStraight = 1;
            QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        }
        // The rail is updated last, once both waypoints are its children and have their positions,
        // because its length is built from them: one straight piece of 1000 m along x.
        QTask_TriggerQTaskEvent(&ptRail->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
    Train* NewTrain(QTask* ptParent, float vPosition, float vLength) {
        Train* t = reinterpret_cast<Train*>(QTask_New(ptParent, Train_GetTaskType(), nullptr, __FILE__, __LINE__));
        t->nRailID = 300;
        t->vPosition = vPosition;
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(t), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        // Written after the event, so that the length asked for is the one in force when wagons
        // are lined up.
        t->vLength = vLength;
        return t;
    }
    static const Vector3d& At(Train* t) { return t->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
    static void Play(Train* t, int32 nPlay, float vThrust) {
        float av[2] = {vThrust, 0.0f};
        AnimDataUpdate u{nPlay, av};
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(t), AnimTask_GetUpdateAnimDataEvent(), &u);
    }
};

TEST_F(TrainTest, ThrustOneAt108KmhIsAMetreATick) {
    ASSERT_GT(SplineObj_GetTotalLength(300), 0.0f);
    Train* t = NewTrain(ptRoot, 100.0f * kMetre, 10.0f * kMetre);
    t->vMaxSpeed = 108.0f;
    t->vAcceleration = 1.0f;
    Play(t, 1, 1.0f);
    EXPECT_FLOAT_EQ(t->vRealThrust, 1.0f) << "acceleration 1 takes the thrust in one step";
    // 108 km/h is 30 m/s, which at 30 ticks a second is one metre or 4096 units a tick. One step
    // therefore takes the train from 100 m to 101 m.
    EXPECT_NEAR(t->vSpeed, 4096.0f, 0.01f);
    EXPECT_NEAR(t->vPos, 100.0f * kMetre + 4096.0f, 0.5f);
}

TEST_F(TrainTest, WagonsLineUpBehindAndFlipRunsBackwards) {
    struct Case {
        uint8 isFlip;
        double vSide;  // where the wagon lies along the rail from the locomotive
        double vMove;
    } at[] = {{0, -1.0, +1.0}, {1, +1.0, -1.0}};
    for (const Case& k : at) {
        Train* L = NewTrain(ptRoot, 200.0f * kMetre, 10.0f * kMetre);
        // A wagon is a train created as the child of its locomotive. Its own position of 0 has no
        // effect, as the locomotive places it along the rail.
        Train* w = NewTrain(reinterpret_cast<QTask*>(L), 0.0f, 8.0f * kMetre);
        EXPECT_EQ(L->nWagons, 1);
        L->isFlip = k.isFlip;
        L->vAcceleration = 1.0f;
        Play(L, 1, 0.5f);
        const double x0 = At(L).vX;
        // The gap is the locomotive's length of 10 m, not the wagon's 8 m. Multiplying by vSide
        // turns the flipped case, where the wagon lies further along the rail, into the same
        // positive distance.
        EXPECT_NEAR((At(w).vX - x0) * k.vSide, 10.0 * kMetre, 1.0) << (int)k.isFlip;
        Play(L, 1, 0.5f);
        EXPECT_GT((At(L).vX - x0) * k.vMove, 0.0) << (int)k.isFlip;
        QTask_Delete(reinterpret_cast<QTask*>(L));
    }
}

TEST_F(TrainTest, ResetReturnsToPositionAtTheOriginalThrustsSpeed) {
    Train* t = NewTrain(ptRoot, 50.0f * kMetre, 10.0f * kMetre);
    t->vOriginalThrust = 0.5f;
    t->vMaxSpeed = 108.0f;
    for (int32 i = 0; i < 20; i++) Play(t, 1, 1.0f);
    EXPECT_GT(t->vPos, 50.0f * kMetre);
    // A play flag of 0 resets the train, and the thrust of -1 passed with it is ignored. The
    // original thrust of 0.5 gives half of 4096 units a tick, so the speed is 2048 at once,
    // without acceleration.
    Play(t, 0, -1.0f);
    EXPECT_FLOAT_EQ(t->vPos, 50.0f * kMetre);
    EXPECT_NEAR(t->vSpeed, 2048.0f, 0.1f);
    EXPECT_FLOAT_EQ(t->vRealThrust, 0.5f);
    EXPECT_NEAR(At(t).vX, 50.0 * kMetre, 1.0);
}

}  // namespace
