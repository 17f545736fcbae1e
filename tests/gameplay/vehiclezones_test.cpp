// Hatches (shut and open in 91 ticks, -1 meanwhile), death zones (no test from a train standing
// still, a vehicle at rest or in a multiplayer game; one per human while the carrier moves) and hit
// zones (invisible to bullets, explosions and collision queries).
#include <cmath>

#include "gameplay/aircraft_fixture.h"
#include "world/worldquery.h"

namespace {

constexpr double kMetre = 4096.0;

GearState tPlane{0, 0, 0.0f, nullptr};
int32 nHatchState = 7;
void AnswerPlane(QTask*, void* x) {
    GearState* s = static_cast<GearState*>(x);
    *s = tPlane;
    s->pnHatchState = &nHatchState;
}

class VehicleZonesTest : public AircraftTest {
protected:
    uint16 ePlane = QTASK_TYPE_UNDEFINED;
    void TearDown() override {
        QTask_DeleteChildren(ptRoot);
        if (ePlane != QTASK_TYPE_UNDEFINED) QTaskType_Delete(ePlane);
        AircraftTest::TearDown();
    }
    QTask* NewPart(QTask* ptOwner, uint16 eType, void* pxParameters) {
        MagicObjCreateInfo tInfo{};
        tInfo.pzModel = "";
        tInfo.ptOwner = ptOwner;
        tInfo.ptWorld = World_ptCurrentWorld;
        tInfo.pxParameters = pxParameters;
        Matrix3_Identity(&tInfo.tWorldOrientation);
        Matrix3_Identity(&tInfo.tLocalOrientation);
        return QTask_New(ptOwner, eType, &tInfo, __FILE__, __LINE__);
    }
};

TEST_F(VehicleZonesTest, HatchShutsAndOpensInNinetyOneTicks) {
    ePlane = QTaskType_New("TestPlane", (int32)sizeof(QTask), QTask_GetBaseType(), 0, 0);
    QTask_LinkQTaskEventHandler(ePlane, Gear_GetStateEvent(), AnswerPlane, __FILE__, __LINE__);
    QTask* ptPlane = QTask_New(ptRoot, ePlane, nullptr, __FILE__, __LINE__);
    tPlane = GearState{1, 1, 0.0f, nullptr, 1, nullptr};
    HatchParameters tParameters{90.0f};
    Hatch* h = reinterpret_cast<Hatch*>(NewPart(ptPlane, Hatch_GetTaskType(), &tParameters));
    EXPECT_EQ(h->vAngle, 0.0f) << "open while the gear is down";
    const float vMax = 90.0f * 0.017453292f;
    struct Phase {
        uint8 isGearDown;
        int32 nLegState;
        float vFrom;
        int32 nFinal;
    } at[] = {{0, 0, 0.0f, 0}, {1, 1, vMax, 1}};
    for (const Phase& p : at) {
        tPlane.isGearDown = p.isGearDown;
        tPlane.nLegState = p.nLegState;
        h->vAngle = p.vFrom;
        int32 nTicks = 0;
        while (nTicks < 200) {
            QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(h), QTASK_EVENT_RUN);
            nTicks++;
            if (nTicks == 45) {
                EXPECT_EQ(nHatchState, -1);
            }
            if (nHatchState == p.nFinal && nTicks > 5) break;
        }
        EXPECT_EQ(nTicks, 91) << "gear down " << (int)p.isGearDown;
    }
    // With the gear up but the legs still moving the hatch does not start to close.
    tPlane.isGearDown = 0;
    tPlane.nLegState = -1;
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(h), QTASK_EVENT_RUN);
    EXPECT_EQ(nHatchState, 1);
}

// A zone on a train asks every human while the train moves, none while it stands, and none at all
// in a multiplayer game; a zone on a vehicle asks none while the vehicle sleeps.
TEST_F(VehicleZonesTest, DeathZoneAsksTheHumansOnlyWhileItsCarrierMoves) {
    NewHuman();
    NewHuman();
    Train* t = reinterpret_cast<Train*>(QTask_New(ptRoot, Train_GetTaskType(), nullptr, __FILE__, __LINE__));
    DeathZone* z = reinterpret_cast<DeathZone*>(NewPart(reinterpret_cast<QTask*>(t), DeathZone_GetTaskType(), nullptr));
    const auto run = [z] {
        QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(z), QTASK_EVENT_RUN);
        return DeathZone_GetLastTestCount(z);
    };
    t->vSpeed = 0.0f;
    EXPECT_EQ(run(), 0);
    t->vSpeed = 300.0f;
    EXPECT_EQ(run(), 2);
    Game_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    EXPECT_EQ(run(), 0);
    Game_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);

    DefineJeep();
    Car* c = NewCar(0, 0, 0.5);
    DeathZone* w = reinterpret_cast<DeathZone*>(NewPart(TC(c), DeathZone_GetTaskType(), nullptr));
    // Asleep on the ground: no motion, no force, a contact.
    PhysicsObj* P = &c->tVehicle.tPhysics;
    P->tBody.vVelocity = P->tBody.vAngularVelocity = Vector3{0.0f, 0.0f, 0.0f};
    RigidBody_UpdateSpinAxis(&P->tBody);
    P->tBody.nForces = 0;
    P->nContactsLastStep = 1;
    P->isDisturbed = 0;
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(w), QTASK_EVENT_RUN);
    EXPECT_EQ(DeathZone_GetLastTestCount(w), 0);
    P->tBody.vVelocity = Vector3{0.0f, 400.0f, 0.0f};
    RigidBody_UpdateSpinAxis(&P->tBody);
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(w), QTASK_EVENT_RUN);
    EXPECT_EQ(DeathZone_GetLastTestCount(w), 2);
}

// A human standing in a zone on a moving train dies; one out of its reach does not.
TEST_F(VehicleZonesTest, HumanInsideAMovingDeathZoneDies) {
    Train* t = reinterpret_cast<Train*>(QTask_New(ptRoot, Train_GetTaskType(), nullptr, __FILE__, __LINE__));
    DeathZone* z = reinterpret_cast<DeathZone*>(NewPart(reinterpret_cast<QTask*>(t), DeathZone_GetTaskType(), nullptr));
    z->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = Vector3d{0, 0, 0};
    Human* ptNear = NewHuman();
    Human* ptFar = NewHuman();
    ptNear->isInWorld = ptFar->isInWorld = 1;
    reinterpret_cast<QObj*>(ptNear)->tPosition = Vector3d{0, 0, 0};
    reinterpret_cast<QObj*>(ptFar)->tPosition = Vector3d{50 * kMetre, 0, 0};
    t->vSpeed = 300.0f;
    QTask_TriggerQTaskEventNoContext(reinterpret_cast<QTask*>(z), QTASK_EVENT_RUN);
    EXPECT_GT(ptNear->Damage.vTotal, 0.0f);
    EXPECT_EQ(ptFar->Damage.vTotal, 0.0f);
}

TEST_F(VehicleZonesTest, HitZoneIsInvisibleToShotsExplosionsAndCollisions) {
    DefineJeep();
    Car* c = NewCar(0, 0, 2);
    HitZoneParameters tParameters{7.0f, 3.0f};
    QTask* z = NewPart(TC(c), HitZone_GetTaskType(), &tParameters);
    HitZone* h = reinterpret_cast<HitZone*>(z);
    EXPECT_FLOAT_EQ(h->ptParameters->vMaxDamage, 7.0f);
    EXPECT_FLOAT_EQ(h->ptParameters->vSmokeDamageLevel, 3.0f);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&h->tMagic.tRigid.tModelObj.tDynCubeObj)) << "never in the octree";
    struct Case {
        uint16 eEvent;
    } at[] = {{ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE)}, {QTASK_EVENT_COLLISIONEVAL}};
    for (const Case& k : at) {
        WorldFilterRecord f{1, nullptr};
        EXPECT_EQ(World_PassesFilter(z, k.eEvent, &f), 0) << k.eEvent;
    }
    // Its trace answers nothing, and the vehicle's hit-zone query comes back cleared.
    const Vector3d a{0, 0, 10 * kMetre}, b{0, 0, -10 * kMetre};
    TraceResult r{};
    TraceQuery q = {&a, &b, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, 0, WORLD_TRACE_MAGIC, &r};
    QTask_TriggerQTaskEvent(z, QTASK_EVENT_TRACELINES, &q);
    EXPECT_EQ(r.isHit, 0);
    int32 an[4] = {5, 6, 7, 8};
    QTask_TriggerQTaskEvent(z, Vehicle_GetTraceHitZoneEvent(), an);
    EXPECT_EQ(an[0] | an[1] | an[2], 0);
    EXPECT_EQ(an[3], 8);
}

}  // namespace
