// Planes and their fittings: the cruise start, the gear up (no traced contacts, the legs folded and the hatches shut
// through the plane's state values), the ground throttle, the air brake, and the control surfaces
// that stay put while the plane rolls slowly on the ground; the taileron's limit, the cockpit
// shield's swing and the afterburner's decay.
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
    QTask* AddPlanePart(Plane* p, uint16 eType, void* pxParameters = nullptr) {
        ModelObj* m = &p->tVehicle.tPhysics.tRigid.tModelObj;
        if (!m->ptMagicObjContainer) m->ptMagicObjContainer = MagicObjContainer_New(nullptr, TP(p));
        MagicObjCreateInfo tInfo{};
        tInfo.pzModel = "";
        tInfo.ptOwner = TP(p);
        tInfo.ptWorld = World_ptCurrentWorld;
        tInfo.pxParameters = pxParameters;
        Matrix3_Identity(&tInfo.tWorldOrientation);
        Matrix3_Identity(&tInfo.tLocalOrientation);
        return QTask_New(m->ptMagicObjContainer, eType, &tInfo, __FILE__, __LINE__);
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
    AddPlanePart(p, Gear_GetTaskType());
    AddPlanePart(p, Hatch_GetTaskType());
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

// A plane whose model and type are unknown stays where it was placed and says so once.
TEST_F(PlaneTest, PlaneWithoutAPhysicsTypeStaysStillAndWarnsOnce) {
    Plane* p = reinterpret_cast<Plane*>(QTask_New(ptRoot, Plane_GetTaskType(), nullptr, __FILE__, __LINE__));
    strncpy(p->zModel, "no_plane", sizeof(p->zModel) - 1);
    p->tStartPosition = Vector3d{0, 0, 500 * 4096.0};
    QTask_TriggerQTaskEvent(TP(p), TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_STREQ(p->zModel, "** no_plane **");
    ErrorCapture::Warnings().clear();
    for (int32 i = 0; i < 20; i++) FlyPlane(p, 1, 1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(p->tVehicle.tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ, 500 * 4096.0);
    EXPECT_EQ(ErrorCapture::Warnings().size(), 1u);
}

// A taileron stops at real 1 of its aircraft's type (0.3 here) and has no lower limit.
TEST(RudderRules, DeflectionByKindWithTheTaileronLimit) {
    const float B = 0.5f;
    struct Case {
        int32 eKind;
        float vPitch, vRoll, vYaw, vAngle;
    } at[] = {{RUDDER_AILERON, 0.4f, 0, 0, -0.2f},          {RUDDER_TAILERON_LEFT, -1.0f, 1.0f, 0, 0.3f},
              {RUDDER_TAILERON_LEFT, 1.0f, -1.0f, 0, -1.0f}, {RUDDER_TAILERON_RIGHT, 0.2f, 0.2f, 0, 0.2f},
              {RUDDER_TAILERON_RIGHT, 1.0f, 1.0f, 0, 0.3f},   {RUDDER_GAMMA, 0, 0, -0.5f, 0.25f},
              {7, 1.0f, 1.0f, 1.0f, 0.0f}};
    for (const Case& c : at)
        EXPECT_FLOAT_EQ(Rudder_Deflection(c.eKind, B, c.vPitch, c.vRoll, c.vYaw, 0.3f), c.vAngle) << c.eKind;
}

// A shield made while the canopy is open starts fully open; opened later it closes in on the open
// angle by 2 % of what is left each tick.
TEST_F(PlaneTest, CockpitShieldStartsOpenOrSwingsOpenTwoPercentATick) {
    DefinePlane();
    Plane* p = NewPlane(300, 1.0f);
    float vMax = 60.0f;
    const float vOpen = 60.0f * 0.017453292f;
    p->isCanopyOpen = 1;
    CockpitShield* a = reinterpret_cast<CockpitShield*>(AddPlanePart(p, CockpitShield_GetTaskType(), &vMax));
    EXPECT_FLOAT_EQ(a->vAngle, vOpen);
    p->isCanopyOpen = 0;
    CockpitShield* b = reinterpret_cast<CockpitShield*>(AddPlanePart(p, CockpitShield_GetTaskType(), &vMax));
    EXPECT_EQ(b->vAngle, 0.0f);
    p->isCanopyOpen = 1;
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(b), QTASK_EVENT_RUN);
    EXPECT_NEAR(b->vAngle, vOpen * 0.01999998f, 1e-6f);
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(b), QTASK_EVENT_RUN);
    EXPECT_NEAR(vOpen - b->vAngle, (vOpen - vOpen * 0.01999998f) * 0.98f, 1e-5f);
}

// At throttle 0.81 or below the flame's intensity falls by 2 % a tick and its length stays at least
// its base length; at 1.25 it rises towards 1.
TEST_F(PlaneTest, AfterburnerFollowsTheThrottleAboveEightyOneHundredths) {
    DefinePlane();
    Plane* p = NewPlane(300, 1.25f);
    Afterburner* a = reinterpret_cast<Afterburner*>(AddPlanePart(p, Afterburner_GetTaskType()));
    for (int32 i = 0; i < 300; i++) QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(a), QTASK_EVENT_RUN);
    EXPECT_GT(a->vIntensity, 0.99f);
    EXPECT_GE(a->vLength, 1.38f);
    p->vThrottle = 0.81f;
    const float vWas = a->vIntensity;
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(a), QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(a->vIntensity, vWas * 0.98f);
    for (int32 i = 0; i < 400; i++) {
        QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(a), QTASK_EVENT_RUN);
        ASSERT_GE(a->vLength, 1.0f);
    }
    EXPECT_LT(a->vIntensity, 0.01f);
}

}  // namespace
