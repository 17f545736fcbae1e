// Test support for the missiles and the vehicle zones: the ground-vehicle fixture (floor at height
// 0, its own tick counter, the explosions) with the missile, hatch, death-zone, hit-zone,
// helicopter, rotor, helicopter-wheel, door, plane, rudder, cockpit-shield and afterburner types, and missile and helicopter physics types defined as
// the game's physics-object scripts define them.
#pragma once

#include <string>

#include "gameplay/objects/vehicles/aircraftparts.h"
#include "gameplay/objects/vehicles/heli.h"
#include "gameplay/objects/vehicles/missile.h"
#include "gameplay/objects/vehicles/plane.h"
#include "gameplay/objects/vehicles/planeparts.h"
#include "gameplay/objects/vehicles/vehiclezones.h"
#include "gameplay/vehicles_fixture.h"
#include "world/particle2d.h"

class AircraftTest : public VehiclesTest {
protected:
    void SetUp() override {
        VehiclesTest::SetUp();
        Missile_RegisterTaskType();
        Hatch_RegisterTaskType();
        DeathZone_RegisterTaskType();
        HitZone_RegisterTaskType();
        Heli_RegisterTaskType();
        Rotor_RegisterTaskType();
        HeliWheel_RegisterTaskType();
        HeliDoor_RegisterTaskType();
        Plane_RegisterTaskType();
        Rudder_RegisterTaskType();
        CockpitShield_RegisterTaskType();
        Afterburner_RegisterTaskType();
    }
    // The death zone's event exists before the humans register, as in the game, so that they answer
    // it; the death zone finds it there.
    uint16 eDeathZoneHit = QTASK_MAX_EVENTS;
    void RegisterBeforeHumans() override {
        eDeathZoneHit = QTask_NewQTaskEvent(QTask_GetBaseType(), "DeathZoneHitTestEvent");
    }
    void UnregisterAfterHumans() override { QTask_DeleteEvent(eDeathZoneHit); }
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        if (ptDynamic) QTask_DeleteChildren(ptDynamic);
        Afterburner_UnregisterTaskType();
        CockpitShield_UnregisterTaskType();
        Rudder_UnregisterTaskType();
        Plane_UnregisterTaskType();
        HeliDoor_UnregisterTaskType();
        HeliWheel_UnregisterTaskType();
        Rotor_UnregisterTaskType();
        Heli_UnregisterTaskType();
        HitZone_UnregisterTaskType();
        DeathZone_UnregisterTaskType();
        Hatch_UnregisterTaskType();
        Missile_UnregisterTaskType();
        VehiclesTest::TearDown();
    }

    // A rocket of 20 kg with one contact point at its centre: pitch and yaw 6 degrees a tick at a
    // full command with smoothing 0.5, thrust 20 g, throttle steps 0.1; no fins unless given (each
    // fin seven values), then the missile part: smoke, kind, fuel and its use per second.
    const MissilePhysicsType* DefineMissile(const char* zModel, int32 eKind, float vFuel = 10.0f,
                                            float vFuelPerSecond = 1.0f, const std::string& zFins = "0",
                                            int32 eSmoke = MISSILE_SMOKE_NORMAL) {
        std::string z = "DefinePhysicsObjType(TASKTYPE_MISSILE, 0, 20.0, 0.2, 1.0, 0.2, \"rocket\", \"\", \"" +
                        std::string(zModel) + "\", 1, 0, 0, 0, 0.1, 0.05, 1.0, 1.0, 0.0001, " +
                        "0, 6.0, 0.5, 0, 0.5, 6.0, 0.5, 20.0, 0.1, 0.1, " + zFins + ", 1.0, 10, 10, " +
                        std::to_string(eSmoke) + ", " + std::to_string(eKind) + ", " + std::to_string(vFuel) + ", " +
                        std::to_string(vFuelPerSecond) + ", 0, 0.1, 0.5, 1, 1.0, \"smoke1.spr\", \"\")";
        EXPECT_EQ(Script_EvaluateInt(z.c_str()), 1) << z;
        PhysicsObjType* t = PhysicsObjType_Find(zModel);
        return t ? static_cast<const MissilePhysicsType*>(t->pxTypeBlock) : nullptr;
    }
    // A missile of that type from (x, y, z) metres flying along +y (level) at the speed (m/s).
    Missile* Launch(const char* zModel, double x, double y, double z, float vSpeed = 50.0f, QTask* ptTarget = nullptr,
                    const Vector3d* ptAim = nullptr, QTask* ptShooter = nullptr, QTask* ptLauncher = nullptr) {
        Matrix3 R;
        Matrix3_Identity(&R);
        const Vector3d tAt{x * 4096.0, y * 4096.0, z * 4096.0};
        return Missile_CreateWithModel(nullptr, zModel, ptDynamic, ptShooter, ptLauncher, &tAt, &R, vSpeed, ptAim,
                                       ptTarget, 7);
    }
    // A helicopter of 2000 kg: pitch and roll force 0.5, yaw force 1.0, smoothing 0.5, throttle
    // steps 0.05 below 0.8 and 0.01 above; the lists as given ("count, values...").
    const HeliPhysicsType* DefineHeli(const char* zModel, const std::string& zLists = "0, 3, 1, 2, 3") {
        std::string z = "DefinePhysicsObjType(TASKTYPE_HELI, 0, 2000.0, 3.0, 10.0, 3.0, \"heli\", \"\", \"" +
                        std::string(zModel) + "\", 1, 0, 0, 0, 0.1, 0.05, 1.0, 1.0, 0.0001, " +
                        "0, 0.5, 0.5, 0.5, 0.5, 1.0, 0.5, 0, 0.01, 0.05, 0, 10, 10, 10, " + zLists + ")";
        EXPECT_EQ(Script_EvaluateInt(z.c_str()), 1) << z;
        PhysicsObjType* t = PhysicsObjType_Find(zModel);
        return t ? static_cast<const HeliPhysicsType*>(t->pxTypeBlock) : nullptr;
    }
    // A helicopter of that type at (x, y, z) metres.
    Heli* NewHeli(const char* zModel, double x, double y, double z, float vOriginalThrust = 1.0f) {
        Heli* h = reinterpret_cast<Heli*>(QTask_New(ptRoot, Heli_GetTaskType(), nullptr, __FILE__, __LINE__));
        strncpy(h->zModel, zModel, sizeof(h->zModel) - 1);
        h->tStartPosition = Vector3d{x * 4096.0, y * 4096.0, z * 4096.0};
        h->vOriginalThrust = vOriginalThrust;
        QTask_TriggerQTaskEvent(TH(h), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return h;
    }
    // A part of the helicopter at a point of its frame (metres), in its magic-object container.
    QTask* AddPart(Heli* h, uint16 eType, const char* zModel, float x, float y, float z, void* pxParameters = nullptr) {
        ModelObj* m = &h->tVehicle.tPhysics.tRigid.tModelObj;
        if (!m->ptMagicObjContainer) m->ptMagicObjContainer = MagicObjContainer_New(nullptr, TH(h));
        MagicObjCreateInfo tInfo{};
        tInfo.pzModel = zModel;
        tInfo.ptOwner = TH(h);
        tInfo.ptWorld = World_ptCurrentWorld;
        tInfo.pxParameters = pxParameters;
        tInfo.vLocalPosition = Vector3{x * 4096.0f, y * 4096.0f, z * 4096.0f};
        Matrix3_Identity(&tInfo.tWorldOrientation);
        Matrix3_Identity(&tInfo.tLocalOrientation);
        return QTask_New(m->ptMagicObjContainer, eType, &tInfo, __FILE__, __LINE__);
    }
    // One played tick of the helicopter's channels (thrust -1: unchanged).
    static void Fly(Heli* h, int32 nPlay, float vPitch, float vRoll, float vYaw, float vThrust) {
        float av[HELI_CHANNELS] = {vPitch, vRoll, vYaw, vThrust, 0.0f};
        AnimDataUpdate u{nPlay, av};
        QTask_TriggerQTaskEvent(TH(h), AnimTask_GetUpdateAnimDataEvent(), &u);
    }
    static QTask* TH(Heli* h) { return reinterpret_cast<QTask*>(h); }
    static Vector3d& HPos(Heli* h) { return h->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
    static QTask* TM(Missile* m) { return reinterpret_cast<QTask*>(m); }
    static Vector3d& MPos(Missile* m) { return m->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
    // One game tick of the missiles and their trails under the Dynamic container (the explosions
    // they leave are looked at, not set off: their fireballs need models).
    void Tick(int32 nTicks = 1) {
        for (int32 i = 0; i < nTicks; i++) {
            nNow++;
            for (uint16 eType : {Missile_GetTaskType(), Particle2D_GetTaskType()}) {
                for (QTask* p = QTask_GetFirstChildOfType(ptDynamic, eType); p;) {
                    QTask_PushProtectedQTask(QTask_GetNextSiblingOfType(p, eType));
                    QTask_TriggerQTaskEventNoContext(p, QTASK_EVENT_RUN);
                    p = QTask_PopProtectedQTask();
                }
            }
        }
    }
};
