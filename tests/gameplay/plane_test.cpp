// Planes: the cruise start, the gear up (no traced contacts, the legs folded and the hatches shut
// through the plane's state values), the ground throttle, the air brake, and the control surfaces
// that stay put while the plane rolls slowly on the ground.
#include <cmath>
#include <cstring>

#include "gameplay/aircraft_fixture.h"

namespace {

class PlaneTest : public AircraftTest {
protected:
    // A plane of 10 tonnes cruising at 300 km/h, full authority at 200 km/h; surfaces 1 the body, 2
    // the air brake's drag point, 3 the wing (the control surfaces are made from it).
    void DefinePlane() {
        const char* z =
            "DefinePhysicsObjType(TASKTYPE_PLANE, 0, 10000.0, 5.0, 15.0, 3.0, \"plane\", \"\", \"plane_1\", 2, "
            "0, 0, 0, 0.1, 0.05, 1.0, 0, 0, 0, 0.1, 0.05, 1.0, 1.0, 0.0001, "
            "300, 0.3, 0.5, 0.3, 0.5, 1.0, 0.5, 200, 0.01, 0.05, 3, "
            "0.1, 0, 0, 0, 0, 0, 1, 0.2, 0, 0, 0, 0, 1, 0, 1.0, 0, 0.5, 0, 0, 0, 1, 15, 10, 10)";
        ASSERT_EQ(Script_EvaluateInt(z), 1);
    }
    Plane* NewPlane(double zMetres, float vThrust, uint8 isGear = 1) {
        Plane* p = reinterpret_cast<Plane*>(QTask_New(ptRoot, Plane_GetTaskType(), nullptr, __FILE__, __LINE__));
        strncpy(p->zModel, "plane_1", sizeof(p->zModel) - 1);
        p->tStartPosition = Vector3d{0, 0, zMetres * 4096.0};
        p->vOriginalThrust = vThrust;
        p->isGear = isGear;
        QTask_TriggerQTaskEvent(TP(p), TaskParams_GetUpdateInternalDataEvent(), nullptr);
        return p;
    }
    static QTask* TP(Plane* p) { return reinterpret_cast<QTask*>(p); }
    static void FlyPlane(Plane* p, int32 nPlay, float vPitch, float vThrust, float vGear = -1.0f, float vBrake = -1.0f) {
        float av[PLANE_CHANNELS] = {vPitch, 0.0f, 0.0f, vThrust, 0.0f, -1.0f, vGear, vBrake, -1.0f, -1.0f};
        AnimDataUpdate u{nPlay, av};
        QTask_TriggerQTaskEvent(TP(p), AnimTask_GetUpdateAnimDataEvent(), &u);
    }
};

TEST_F(PlaneTest, PlaneStartsAtItsCruiseSpeedTimesTheThrottle) {
    DefinePlane();
    Plane* p = NewPlane(300, 0.5f);
    const Vector3& v = p->tVehicle.tPhysics.tBody.vVelocity;
    EXPECT_NEAR(v.vY, 0.8 * 300 * 37.925926 * 0.5, 0.5);
    EXPECT_NEAR(v.vX, 0.0, 1e-3);
    ASSERT_EQ(p->nPoints, 5) << "the two control surfaces are made from the wing";
    EXPECT_FLOAT_EQ(p->atPoint[3].vPoint.vX, 16384.0f);
    EXPECT_FLOAT_EQ(p->atPoint[4].vPoint.vX, -16384.0f);
    EXPECT_FLOAT_EQ(p->atPoint[3].vFactor, 0.5f);
}

// Gear up: the contact slots are no longer traced, and a leg and a hatch on the plane fold and shut
// through the plane's two state values.
TEST_F(PlaneTest, GearUpStopsTheContactsFoldsTheLegsAndShutsTheHatches) {
    DefinePlane();
    Plane* p = NewPlane(3000, 1.0f);
    ModelObj* m = &p->tVehicle.tPhysics.tRigid.tModelObj;
    if (!m->ptMagicObjContainer) m->ptMagicObjContainer = MagicObjContainer_New(nullptr, TP(p));
    MagicObjCreateInfo tInfo{};
    tInfo.pzModel = "";
    tInfo.ptOwner = TP(p);
    tInfo.ptWorld = World_ptCurrentWorld;
    Matrix3_Identity(&tInfo.tWorldOrientation);
    Matrix3_Identity(&tInfo.tLocalOrientation);
    QTask_New(m->ptMagicObjContainer, Gear_GetTaskType(), &tInfo, __FILE__, __LINE__);
    QTask_New(m->ptMagicObjContainer, Hatch_GetTaskType(), &tInfo, __FILE__, __LINE__);
    FlyPlane(p, 1, 0, -1.0f);
    for (int32 i = 0; i < p->tVehicle.tPhysics.nContactPoints; i++) EXPECT_EQ(p->tVehicle.tPhysics.atContact[i].isEnabled, 1);
    FlyPlane(p, 1, 0, -1.0f, 1.0f);  // the gear channel toggles the gear up
    EXPECT_EQ(p->isGearDown, 0);
    for (int32 i = 0; i < p->tVehicle.tPhysics.nContactPoints; i++) EXPECT_EQ(p->tVehicle.tPhysics.atContact[i].isEnabled, 0);
    for (int32 i = 0; i < 400; i++) FlyPlane(p, 1, 0, -1.0f);
    EXPECT_EQ(p->nGearLegState, 0) << "legs folded";
    EXPECT_EQ(p->nGearHatchState, 0) << "hatches shut";
}

TEST_F(PlaneTest, GroundThrottleSettlesSixTenthsLower) {
    DefinePlane();
    Plane* p = NewPlane(300, 0.9f);
    for (int32 i = 0; i < 100; i++) {
        p->tVehicle.tPhysics.nContactsLastStep = 1;
        Plane_FlightStep(p, nullptr);
    }
    EXPECT_NEAR(p->vThrottle, 0.3f, 1e-4f);
    p->vWantedThrottle = 1.0f;
    for (int32 i = 0; i < 100; i++) {
        p->tVehicle.tPhysics.nContactsLastStep = 1;
        Plane_FlightStep(p, nullptr);
    }
    EXPECT_NEAR(p->vThrottle, 1.0f, 1e-4f) << "full throttle is not held back";
}

TEST_F(PlaneTest, AirBrakeTriplesTheDragPointAndTakesAQuarterOffTheWing) {
    DefinePlane();
    Plane* p = NewPlane(300, 1.0f);
    FlyPlane(p, 1, 0, -1.0f, -1.0f, 1.0f);
    EXPECT_FLOAT_EQ(p->atPoint[1].vFactor, 0.6f);
    EXPECT_FLOAT_EQ(p->atPoint[2].vFactor, 0.75f);
    EXPECT_FLOAT_EQ(p->atPoint[3].vFactor, 0.375f);
    FlyPlane(p, 1, 0, -1.0f);
    EXPECT_FLOAT_EQ(p->atPoint[1].vFactor, 0.2f);
    EXPECT_FLOAT_EQ(p->atPoint[2].vFactor, 1.0f);
    EXPECT_FLOAT_EQ(p->atPoint[4].vFactor, 0.5f);
}

// On the ground below 10 units a tick the control surfaces stay put; faster, or in the air, they
// deflect with the pitch command.
TEST_F(PlaneTest, ControlSurfacesStayPutWhileRollingSlowlyOnTheGround) {
    DefinePlane();
    Plane* p = NewPlane(300, 0.0f);
    RigidBody* B = &p->tVehicle.tPhysics.tBody;
    struct Case {
        int32 nContacts;
        float vSpeed;
        int isMoved;
    } at[] = {{1, 5.0f, 0}, {1, 20.0f, 1}, {0, 5.0f, 1}};
    for (const Case& c : at) {
        p->atPoint[3].vNormal = Vector3{0.0f, 0.0f, 1.0f};
        p->vPitch = 1.0f;
        p->tVehicle.tPhysics.nContactsLastStep = c.nContacts;
        B->vVelocity = Vector3{0.0f, c.vSpeed, 0.0f};
        RigidBody_UpdateSpinAxis(B);
        Plane_FlightStep(p, nullptr);
        EXPECT_EQ(p->atPoint[3].vNormal.vY != 0.0f, c.isMoved != 0) << c.nContacts << " " << c.vSpeed;
    }
    B->nForces = 0;
}

}  // namespace
