// Physics objects over a flat floor: a dropped crate comes to rest and a push wakes it, slow
// objects trace but do not move, contacts hit in one step resolved together, the speed after
// ground following, a hit task that lets hits pass, upright objects, ground following, the
// abstract type and a step without a physics type.
#include "base/mem.h"
#include "physics_fixture.h"

class PhysicsObjTest : public PhysicsTest {
protected:
    // Steps until the rest test says the crate sleeps; the number of steps, or -1 after nMax.
    int32 StepUntilRest(PhysicsObj* p, int32 nMax) {
        for (int32 i = 0; i < nMax; i++) {
            if (PhysicsObj_IsAtRest(p)) return i;
            Step(p);
        }
        return -1;
    }
};

TEST_F(PhysicsObjTest, TypeGivesTheBoxBodyAndItsContactPoints) {
    PhysicsObj* p = NewCrate(1.0, &tType);
    // 100 kg, 4096 units a side: I = m (a^2 + a^2) / 12, each inverse taken 1.01 times.
    float vI = 100.0f * 2.0f * 4096.0f * 4096.0f / 12.0f;
    for (float v : p->tBody.avInvInertia) EXPECT_NEAR(v, 1.01f / vI, 1e-12f);
    EXPECT_FLOAT_EQ(p->tBody.vMass, 100.0f);
    EXPECT_EQ(p->nContactPoints, 8);
    EXPECT_EQ(p->nTraceMask, 0xFFFFFFFFu);
    EXPECT_TRUE(p->atContact[7].isUsed && p->atContact[7].isEnabled);
    EXPECT_FALSE(p->atContact[8].isUsed);
    EXPECT_FLOAT_EQ(p->atContact[0].vRestitution, 0.1f);
    EXPECT_FLOAT_EQ(p->atContact[0].vFriction, 0.6f);
}

TEST_F(PhysicsObjTest, DroppedCrateComesToRestOnTheFloorAndAPushWakesIt) {
    // One contact point in the middle of the bottom face: the step resolves one contact at a time,
    // so a point under the centre lands the crate without turning it.
    PhysicsObj* p = NewCrate(2.0, &tType);
    for (int32 i = 1; i < p->nContactPoints; i++) p->atContact[i].isEnabled = 0;
    p->atContact[0].vModelPoint = {0.0f, 0.0f, -2048.0f};
    int32 nSteps = StepUntilRest(p, 600);
    ASSERT_GE(nSteps, 10) << "it falls for a while first";
    // Resting on its bottom face: the centre half a metre above the floor, within the 1 cm a tick
    // that a slow object does not move by and the contact trace looks ahead.
    EXPECT_GE(Z(p), 2048.0 - 1.0);
    EXPECT_LE(Z(p), 2048.0 + 2.0 * PHYSICSOBJ_MIN_MOVE_SPEED);
    EXPECT_FLOAT_EQ(p->tRigid.tModelObj.tOrientation.avM[8], 1.0f);
    EXPECT_GE(p->nContactsLastStep, 1);
    EXPECT_TRUE(PhysicsObj_IsAtRest(p));
    // Pushed: the next rest test fails, the crate is stepped again and soon sleeps once more.
    p->isDisturbed = 1;
    EXPECT_FALSE(PhysicsObj_IsAtRest(p));
    int32 nAgain = StepUntilRest(p, 10);
    EXPECT_GE(nAgain, 0);
    EXPECT_LE(nAgain, 3);
}

TEST_F(PhysicsObjTest, SlowObjectDoesNotMoveButItsContactIsResolved) {
    PhysicsObj* p = NewCrate(0.0, &tType);
    // One contact 20 units above the floor, coming down at 40 units a tick (below 1 cm).
    for (int32 i = 1; i < p->nContactPoints; i++) p->atContact[i].isEnabled = 0;
    p->atContact[0].vModelPoint = {0.0f, 0.0f, 0.0f};
    Vector3d tAt{0, 0, 20.0};
    World_MoveObject(ptWorld, &p->tRigid.tModelObj.tDynCubeObj, &tAt, 1.0f);
    p->tBody.vVelocity = {0.0f, 0.0f, -40.0f};
    Step(p, 0.0f, 1.0f);
    EXPECT_EQ(Z(p), 20.0);
    EXPECT_EQ(p->nContactsLastStep, 1);
    EXPECT_TRUE(p->atContact[0].isHit);
    EXPECT_GE(p->tBody.vVelocity.vZ, 0.0f) << "the impulse stopped the fall";
    // Faster than 1 cm a tick it moves by its velocity.
    PhysicsObj* q = NewCrate(10.0, nullptr);
    q->tBody.vVelocity = {41.0f, 0.0f, 0.0f};
    Step(q, 0.0f, 1.0f);
    EXPECT_EQ(q->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, 41.0);
}

TEST_F(PhysicsObjTest, TwoContactsHitInOneStepAreBothResolvedWithoutATurn) {
    // Two points either side of the centre land together: both are resolved in the one step and
    // share the impulse, so the crate bounces straight up by its restitution and does not turn.
    PhysicsObj* p = NewCrate(0.0, &tType);
    for (int32 i = 2; i < p->nContactPoints; i++) p->atContact[i].isEnabled = 0;
    p->atContact[0].vModelPoint = {-1000.0f, 0.0f, 0.0f};
    p->atContact[1].vModelPoint = {1000.0f, 0.0f, 0.0f};
    Vector3d tAt{0, 0, 30.0};
    World_MoveObject(ptWorld, &p->tRigid.tModelObj.tDynCubeObj, &tAt, 1.0f);
    p->tBody.vVelocity = {0.0f, 0.0f, -100.0f};
    Step(p, 0.0f, 1.0f);
    EXPECT_EQ(p->nContactsLastStep, 2);
    EXPECT_TRUE(p->atContact[0].isHit);
    EXPECT_TRUE(p->atContact[1].isHit);
    EXPECT_FALSE(p->atContact[2].isHit);
    EXPECT_FLOAT_EQ(p->atContact[0].vHitNormal.vZ, 1.0f);
    EXPECT_NEAR(p->atContact[0].vHitDistance, 30.0f, 1e-3f);
    EXPECT_NEAR(p->atContact[1].vHitDistance, 30.0f, 1e-3f);
    EXPECT_NEAR(p->tBody.vVelocity.vZ, 10.0f, 0.05f);
    const Vector3& w = p->tBody.vAngularVelocity;
    EXPECT_LT(Vector3_Dot(&w, &w), 1e-10f);
}

TEST_F(PhysicsObjTest, GroundFollowingLeavesTheSpeedOfTheVelocityItKeeps) {
    // A point sinking into the floor sideways: the ground takes the downward part away, and the
    // speed the rest test reads is that of what is left.
    PhysicsObj* p = NewCrate(0.0, &tType);
    for (int32 i = 1; i < p->nContactPoints; i++) p->atContact[i].isEnabled = 0;
    p->atContact[0].vModelPoint = {0.0f, 0.0f, 0.0f};
    p->isContactsEnabled = 0;
    p->tBody.vVelocity = {60.0f, 0.0f, -80.0f};
    Step(p, 0.0f, 1.0f);
    EXPECT_NEAR(p->tBody.vVelocity.vZ, 0.0f, 1e-4f);
    EXPECT_NEAR(p->tBody.vSpeed, 60.0f, 1.0f);
    EXPECT_NEAR(p->tBody.vDirection.vX, 1.0f, 1e-4f);
}

TEST_F(PhysicsObjTest, HitTaskThatAnswersLetsTheHitPass) {
    ptFloor->nAnswer = 1;
    PhysicsObj* p = NewCrate(0.0, &tType);
    Vector3d tAt{0, 0, 2048.0 + 30.0};
    World_MoveObject(ptWorld, &p->tRigid.tModelObj.tDynCubeObj, &tAt, 1.0f);
    p->tBody.vVelocity = {0.0f, 0.0f, -100.0f};
    Step(p, 0.0f, 1.0f);
    EXPECT_EQ(p->nContactsLastStep, 0);
    for (int32 i = 0; i < p->nContactPoints; i++) EXPECT_FALSE(p->atContact[i].isHit);
    // No impulse: the crate went on down and only the ground following stopped it at the floor.
    EXPECT_NEAR(Z(p), 2048.0, 1e-6);
}

TEST_F(PhysicsObjTest, UprightObjectKeepsItsVerticalAndOnlyGroundMovesItUp) {
    PhysicsObj* p = NewCrate(3.0, &tType);
    p->isUpright = 1;
    Matrix3 tStart = p->tRigid.tModelObj.tOrientation;
    p->tBody.vAngularMomentum = {1.0e7f, 0.0f, 2.0e7f};  // a tumble and a turn about the vertical
    p->tBody.vVelocity = {100.0f, 0.0f, -500.0f};
    for (int32 i = 0; i < 5; i++) Step(p, PHYSICSOBJ_GRAVITY, 1.0f);
    const float* m = p->tRigid.tModelObj.tOrientation.avM;
    for (int32 k = 6; k < 9; k++) EXPECT_FLOAT_EQ(m[k], tStart.avM[k]);
    EXPECT_GT(std::fabs(m[1]), 1e-3f) << "it turned about the vertical";
    EXPECT_EQ(Z(p), 3.0 * 4096.0);
    EXPECT_GT(p->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, 400.0);
}

TEST_F(PhysicsObjTest, PointTenCentimetresBelowTheGroundIsRaisedInOneStep) {
    PhysicsObj* p = NewCrate((2048.0 - 409.6) / 4096.0, &tType);
    for (int32 i = 1; i < p->nContactPoints; i++) p->atContact[i].isEnabled = 0;
    p->atContact[0].vModelPoint = {0.0f, 0.0f, -2048.0f};
    Step(p, 0.0f, 1.0f);
    EXPECT_NEAR(Z(p), 2048.0, 1e-6);
    EXPECT_NEAR(p->vMotionDelta.vZ, 409.6, 1e-6);
}

TEST_F(PhysicsObjTest, StepWithoutATypeFallsWithTheBodyMass) {
    PhysicsObj* p = NewCrate(10.0, &tType);
    PhysicsObj_SetPhysicsType(nullptr, p);
    EXPECT_EQ(p->nContactPoints, 0);
    EXPECT_FLOAT_EQ(p->tBody.vMass, 1000.0f);
    Step(p, PHYSICSOBJ_GRAVITY, 1.0f);
    EXPECT_NEAR(p->tBody.vVelocity.vZ, -PHYSICSOBJ_GRAVITY, 1e-3f);
    EXPECT_FALSE(PhysicsObj_IsAtRest(p));
}

TEST_F(PhysicsObjTest, AbstractTypeCannotBeCreated) {
    std::string zText;
    try {
        QTaskType_TriggerEvent(nullptr, PhysicsObj_GetTaskType(), QTASK_EVENT_CREATE, nullptr);
    } catch (const ErrorExit& e) {
        zText = e.zLast;
    }
    EXPECT_EQ(zText, "Fatal error:\n\nPhysicsObj create handler must be overloaded");
}

TEST_F(PhysicsObjTest, TypeDeletionFreesTheTypeBlock) {
    tType.eType = eCrate;
    tType.pxTypeBlock = MEM_ALLOC(16, 4);
    QTaskType_TriggerEvent(nullptr, eCrate, PhysicsObjType_GetDeleteEvent(), &tType);
    EXPECT_EQ(tType.pxTypeBlock, nullptr);
}
