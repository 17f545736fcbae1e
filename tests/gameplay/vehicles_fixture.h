// Test support for the ground vehicles: the effects fixture (game record, Dynamic container, the
// human types) with the detection module, the explosions and the vehicle types of the game's hub,
// a flat floor at height 0, a tick counter of the test's own, and the test jeep's physics type.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/effects_fixture.h"
#include "gameplay/objects/lifts/liftclock.h"
#include "gameplay/objects/vehicles/car.h"
#include "gameplay/objects/vehicles/carparts.h"
#include "gameplay/objects/vehicles/physicsobjects.h"
#include "gameplay/objects/vehicles/train.h"
#include "gameplay/weapons/projectiles/explosion.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/flat_floor.h"
#include "world/anim/animtask.h"
#include "world/physics/physicsobjtype.h"

class VehiclesTest : public EffectsTest {
protected:
    static int32 nNow;
    uint16 eFloor = QTASK_TYPE_UNDEFINED;
    FlatFloor* ptFloor = nullptr;
    ErrorCapture tCapture;

    void SetUp() override {
        EffectsTest::SetUp();
        tCapture.Install();
        AIDetection_Register();
        AIDetection_RegisterHuman(Human_GetTaskType());
        Explosion_RegisterTaskTypes();
        Gear_RegisterTaskType();
        Wheel_RegisterTaskType();
        Wheel_ParsePhysicsObjType();
        Car_RegisterTaskType();
        Car_ParsePhysicsObjType();
        Train_RegisterTaskType();
        CarDoor_RegisterTaskType();
        GenericPhysicsObj_RegisterTaskType();
        GenericPhysicsMagicObj_RegisterTaskType();
        nNow = 0;
        LiftClock_SetSource([] { return nNow; });
        eFloor = FlatFloor_NewType("VehicleFloor");
        QTaskType_SetGroup(eFloor, RIGIDOBJ_GROUP_BIT);  // the ground the vehicles trace against
        ptFloor = reinterpret_cast<FlatFloor*>(QTask_New(ptRoot, eFloor, nullptr, __FILE__, __LINE__));
        DynCubeObj_ResetWorldLinks(&ptFloor->tObj);
        const Vector3d tOrigin{0, 0, 0};
        World_AddObject(World_ptCurrentWorld, &ptFloor->tObj, &tOrigin, 1.0e7f, 1);
    }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        DeleteDynamic();
        PhysicsObjType_DeleteAll();
        LiftClock_SetSource(nullptr);
        QTaskType_Delete(eFloor);
        GenericPhysicsMagicObj_UnregisterTaskType();
        GenericPhysicsObj_UnregisterTaskType();
        CarDoor_UnregisterTaskType();
        Train_UnregisterTaskType();
        Car_UnregisterTaskType();
        Wheel_UnregisterTaskType();
        Gear_UnregisterTaskType();
        Explosion_UnregisterTaskTypes();
        AIDetection_Unregister();
        EffectsTest::TearDown();
    }

    // The jeep: 1500 kg, four contact slots (the wheels; side value 0 on the left, 1 on the right),
    // steering blend 0.5, engine force 1000, thrust blend 0.5; wheels of 0.3 m travel and spring 1.0,
    // the front two steered 30 degrees, the rear two driven; then the rest of the car part.
    static std::string JeepWheels(int32 nWheels) {
        std::string z = std::to_string(nWheels);
        for (int32 i = 0; i < nWheels; i++)
            z += std::string(", ") + (i < 2 ? "1, 0, 30, " : "0, 1, 0, ") + std::to_string(i % 4) + ", 0.3, 1.0";
        return z;
    }
    const CarPhysicsType* DefineJeep(const char* zModel = "jeep_1", const std::string& zWheels = JeepWheels(4),
                                     const char* zRest = "0.1, 0, 0, \"engine_jeep\", 0, \"jeep_wreck\"") {
        std::string z = "DefinePhysicsObjType(TASKTYPE_CAR, 0, 1500.0, 2.0, 4.0, 1.5, \"jeep\", \"\", \"" +
                        std::string(zModel) + "\", 4";
        for (int32 i = 0; i < 4; i++) z += std::string(", 0, ") + std::to_string(i & 1) + ", 0, 0.1, 0.05, 1.0";
        z += ", 8.0, 0.0001, 0,0,0,0,0,0, 0.5, 1000, 0.5, 0, 0, 4.0, 30, 30, " + zWheels + ", " + zRest + ")";
        EXPECT_EQ(Script_EvaluateInt(z.c_str()), 1) << z;
        PhysicsObjType* t = PhysicsObjType_Find(zModel);
        return t ? static_cast<const CarPhysicsType*>(t->pxTypeBlock) : nullptr;
    }
    // A car of that type at (x, y, z) metres, its four wheel slots at the corners of 1.6 x 2.6 m.
    Car* NewCar(double x, double y, double z, const char* zModel = "jeep_1") {
        Car* c = reinterpret_cast<Car*>(QTask_New(ptRoot, Car_GetTaskType(), nullptr, __FILE__, __LINE__));
        strncpy(c->zModel, zModel, sizeof(c->zModel) - 1);
        c->tStartPosition = Vector3d{x * 4096.0, y * 4096.0, z * 4096.0};
        QTask_TriggerQTaskEvent(TC(c), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        for (int32 i = 0; i < c->tVehicle.tPhysics.nContactPoints && i < 4; i++)
            c->tVehicle.tPhysics.atContact[i].vModelPoint = {(i & 1) ? 3276.8f : -3276.8f, (i & 2) ? -5324.8f : 5324.8f,
                                                             -2048.0f};
        return c;
    }
    static QTask* TC(Car* c) { return reinterpret_cast<QTask*>(c); }
    static Vector3d& Pos(Car* c) { return c->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
    // One animation step of the car: play flag, steering, thrust, brake (-1 off).
    static void Drive(Car* c, int32 nPlay, float vSteer, float vThrust, float vBrake = -1.0f) {
        float av[CAR_CHANNELS] = {vSteer, vThrust, 0.0f, vBrake, -1.0f};
        AnimDataUpdate u{nPlay, av};
        QTask_TriggerQTaskEvent(TC(c), AnimTask_GetUpdateAnimDataEvent(), &u);
    }
    // One game tick of the car: the clock moves on, then Run.
    void TickCar(Car* c, int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            nNow++;
            QTask_TriggerQTaskEventNoContext(TC(c), QTASK_EVENT_RUN);
        }
    }
};
inline int32 VehiclesTest::nNow = 0;
