// Bone model objects with the converted two-bone arm (a 20 cm root box at the origin, a 1 m limb
// box whose bone sits 1 m along x): the pose of the chain, a model of the same skeleton keeping the
// bones, objects attached to a bone, one transform update per change, the bounds pre-test, traces
// against the skinned collision mesh, the animators' services and the pose reaching the draw.
#include "modelobj_fixture.h"
#include "world/anim/animcontroller.h"

namespace {

// Turn about an axis, which must have unit length for the result to be a unit quaternion. Degrees
// times pi / 360 is half the angle in radians: 90 degrees gives h = 0.785, and sine and cosine are
// both 0.7071.
Quaternion AboutAxis(float x, float y, float z, float vDegrees) {
    float h = vDegrees * 3.14159265f / 360.0f;
    return Quaternion{x * sinf(h), y * sinf(h), z * sinf(h), cosf(h), 0};
}

}  // namespace

class BoneObjTest : public ModelObjTest {
protected:
    // Makes an arm at a place given in metres. Position and bone model are set before the register
    // event is sent, so the object enters the world with its final place and skeleton.
    BoneDynCubeObj* Arm(double x, double y, double z) {
        BoneDynCubeObj* p = reinterpret_cast<BoneDynCubeObj*>(QTask_New(ptRoot, BoneDynCubeObj_GetType(), nullptr, __FILE__, __LINE__));
        BoneDynCubeObj_InitInstance(p, ptWorld);
        p->tModelObj.tDynCubeObj.tQObj.tPosition = At(x, y, z);
        BoneDynCubeObj_SetBoneModel(p, MTP_GetVirModel("arm"));
        DynCubeObjRegisterContext tRegister{0, ptWorld, 2};
        QTask_TriggerQTaskEvent(T(p), DynCubeObj_GetRegisterEvent(), &tRegister);
        return p;
    }
};

TEST_F(BoneObjTest, TwoBoneChainTurnsTheChildWithItsRoot) {
    BoneDynCubeObj* ptArm = Arm(0, 0, 0);
    ASSERT_EQ(ptArm->nBones, 2);
    // The offsets are three floats per bone, so index 3 is the x of bone 1: 1 m, or 4096 units.
    EXPECT_NEAR(ptArm->pvBoneOffsets[3], 4096.0f, 0.01f);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&ptArm->tModelObj.tDynCubeObj));
    EXPECT_FLOAT_EQ(ptArm->tModelObj.tDynCubeObj.tQObj.vRadius, BoneDynCubeObj_GetBoundingRadius(ptArm));
    // The root offset moves the whole chain. The root's quarter turn about z takes the limb's
    // offset (4096, 0, 0) to (0, 4096, 0), and adding the root offset puts bone 1 at (10, 4116,
    // 30).
    ptArm->vRootOffset = Vector3{10, 20, 30};
    ptArm->ptBones[0].tRotation = AboutAxis(0, 0, 1, 90);
    ptArm->ptBones[1].tRotation = AboutAxis(1, 0, 0, 90);
    // The bones were written directly, so the flag has to be raised by hand. The update clears it
    // again, as checked below.
    ptArm->isPoseChanged = 1;
    BoneDynCubeObj_UpdateBoneTransforms(ptArm);
    const Bone* B = ptArm->ptBones;
    EXPECT_NEAR(B[1].vPosition.vX, 10.0f, 0.01f);
    EXPECT_NEAR(B[1].vPosition.vY, 20.0f + 4096.0f, 0.01f);
    EXPECT_NEAR(B[1].vPosition.vZ, 30.0f, 0.01f);
    // The child's rotation is the root's times its own: x goes to y and y to z... in the model frame.
    Quaternion q = B[1].tRotation;
    // A quarter turn about z, (0, 0, 0.7071, 0.7071), times one about x, (0.7071, 0, 0, 0.7071),
    // gives 0.5 in all four parts. In the opposite order y would be -0.5, so this pins down that
    // the root's turn stands on the left. The update has also replaced the child's own rotation
    // with the combined one.
    Quaternion e{0.5f, 0.5f, 0.5f, 0.5f, 0};
    EXPECT_NEAR(q.vX, e.vX, 1e-5f);
    EXPECT_NEAR(q.vY, e.vY, 1e-5f);
    EXPECT_NEAR(q.vZ, e.vZ, 1e-5f);
    EXPECT_NEAR(q.vW, e.vW, 1e-5f);
    // Its matrix: model x to y, y to z, z to x.
    const float* m = B[1].tOrientation.avM;
    // Read in rows of three: the new x is the old z, the new y is the old x, the new z is the old
    // y.
    const float aExpected[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; i++) EXPECT_NEAR(m[i], aExpected[i], 1e-5f);
    EXPECT_EQ(ptArm->isPoseChanged, 0);
    Vector3d tWorld;
    // The arm stands at the world origin, so the world position equals the one in the model frame.
    BoneDynCubeObj_GetBonePosition(1, ptArm, &tWorld);
    EXPECT_NEAR(tWorld.vY, 20.0 + 4096.0, 0.01);
}

TEST_F(BoneObjTest, SameSkeletonKeepsTheBonesNoModelFreesThem) {
    BoneDynCubeObj* ptArm = Arm(0, 0, 0);
    Bone* ptBones = ptArm->ptBones;
    ptBones[1].tRotation = AboutAxis(0, 1, 0, 45);
    // A copy at another address with the same contents, so the arm is given a different model
    // object with the same skeleton.
    LODVirModel tSame = *MTP_GetVirModel("arm");
    BoneDynCubeObj_SetBoneModel(ptArm, &tSame);
    EXPECT_EQ(ptArm->ptBones, ptBones);
    // Half of 45 degrees is pi / 8, so the rotation written before the change of model is still
    // there.
    EXPECT_FLOAT_EQ(ptArm->ptBones[1].tRotation.vY, sinf(3.14159265f / 8.0f));
    EXPECT_EQ(ptArm->isPoseChanged, 1);
    BoneDynCubeObj_ClearBoneModel(ptArm);
    EXPECT_EQ(ptArm->ptBones, nullptr);
    EXPECT_EQ(ptArm->nBones, 0);
    // Without a model the radius is 1 and not 0.
    EXPECT_FLOAT_EQ(ptArm->vModelRadius, 1.0f);
    // Back to the arm: fresh bones at rest.
    BoneDynCubeObj_SetBoneModel(ptArm, MTP_GetVirModel("arm"));
    ASSERT_NE(ptArm->ptBones, nullptr);
    // A w of 1 is no rotation, so the 45 degree turn given to the earlier bones has not come back.
    EXPECT_FLOAT_EQ(ptArm->ptBones[1].tRotation.vW, 1.0f);
}

TEST_F(BoneObjTest, AttachedObjectsFollowTheirBone) {
    BoneDynCubeObj* ptArm = Arm(0, 0, 10);
    struct Case {
        const char* zName;
        int32 nBone;
        // With the root turned a quarter about z, bone 1 lies 1 m up the y axis from the arm,
        // which itself stands at z = 10 m. Bone -1 ignores the turn and gives the arm's own place.
        Vector3d tExpected;  // world units
    } atCases[] = {
        {"bone 1", 1, {0, 4096, 10 * M_UNITS}},
        {"bone -1: the arm itself", -1, {0, 0, 10 * M_UNITS}},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        RigidCreateInfo tInfo{};
        tInfo.pzModel = "pane";
        tInfo.ptWorld = ptWorld;
        // Deliberately far from both expected places, so a child that did not follow its bone
        // would fail the checks.
        tInfo.vWorldPosition = At(5, 5, 5);
        tInfo.tWorldOrientation = TurnY(0);
        tInfo.tLocalOrientation = TurnY(0);
        tInfo.nParentBone = -1;
        tInfo.nBone = c.nBone;
        QTask* ptChild = QTask_New(T(ptArm), RigidDynCubeObj_GetType(), &tInfo, __FILE__, __LINE__);
        ptArm->ptBones[0].tRotation = AboutAxis(0, 0, 1, 90);
        ptArm->isPoseChanged = 1;
        // Nothing is sent to the child between this call and the checks, so the arm has to place
        // its attached objects itself.
        BoneDynCubeObj_UpdateBoneTransforms(ptArm);
        const Vector3d& p = reinterpret_cast<ModelObj*>(ptChild)->tDynCubeObj.tQObj.tPosition;
        EXPECT_NEAR(p.vX, c.tExpected.vX, 0.01);
        EXPECT_NEAR(p.vY, c.tExpected.vY, 0.01);
        EXPECT_NEAR(p.vZ, c.tExpected.vZ, 0.01);
        QTask_Delete(ptChild);
    }
}

TEST_F(BoneObjTest, OneTransformUpdatePerChange) {
    BoneDynCubeObj* ptArm = Arm(0, 0, 0);
    // The counter is not tied to one object and may already have run, so the test compares
    // differences.
    int32 n = BoneDynCubeObj_GetUpdateCount();
    Vector3d t;
    Matrix3 m;
    // Arm() leaves the pose waiting for an update. The first query does it and clears the flag,
    // and the matrix and draw object queries then reuse the result, which makes n + 1.
    BoneDynCubeObj_GetBonePosition(1, ptArm, &t);
    BoneDynCubeObj_GetBoneMatrix(1, ptArm, &m);
    BoneDynCubeObj_GetDrawObject(ptArm);
    EXPECT_EQ(BoneDynCubeObj_GetUpdateCount(), n + 1);
    ptArm->isPoseChanged = 1;
    // One raised flag costs one more update however many bones are asked for, which makes n + 2.
    BoneDynCubeObj_GetBonePosition(0, ptArm, &t);
    BoneDynCubeObj_GetBonePosition(1, ptArm, &t);
    EXPECT_EQ(BoneDynCubeObj_GetUpdateCount(), n + 2);
}

TEST_F(BoneObjTest, TracesMeetTheSkinnedMeshWithinTheBounds) {
    BoneDynCubeObj* ptArm = Arm(0, 0, 10);
    // The root sphere has the model radius: a segment 10 m away does not reach it.
    Vector3d S = At(0.05, 0.03, 9), E = At(0.05, 0.03, 11), F = At(10, 0, 9), G = At(10, 0, 11);
    // This pre-test looks at the bounds alone. A touch does not yet mean a hit on the mesh, which
    // the traces below decide.
    EXPECT_TRUE(BoneDynCubeObj_SegmentTouchesBounds(ptArm, &S, &E));
    EXPECT_FALSE(BoneDynCubeObj_SegmentTouchesBounds(ptArm, &F, &G));
    // Places are in metres and the root's turn about z is in degrees. The segments start 1 m in
    // front of the arm and the faces lie 10 cm nearer than its centre, so a hit is expected at
    // 4096 - 409.6 = 3686.4 units. On a miss neither bone nor distance is compared.
    struct Case {
        const char* zName;
        float vRootTurn;
        Vector3d tFrom, tTo;
        int isHit;
        int32 nBone;
        double vDistance;
    } atCases[] = {
        {"the root box", 0, {0.05, 0.03, 9}, {0.05, 0.03, 11}, 1, 0, M_UNITS - 409.6},
        {"the limb at rest", 0, {1.2, 0.03, 9}, {1.2, 0.03, 11}, 1, 1, M_UNITS - 409.6},
        {"the limb turned up", 90, {0.03, 1.2, 9}, {0.03, 1.2, 11}, 1, 1, M_UNITS - 409.6},
        {"where the limb was", 90, {1.2, 0.03, 9}, {1.2, 0.03, 11}, 0, 0, 0},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        ptArm->ptBones[0].tRotation = AboutAxis(0, 0, 1, c.vRootTurn);
        // An update leaves the combined rotation in the child bone, so it has to be set back to
        // rest for each case, or the turn of the case before would be added again.
        ptArm->ptBones[1].tRotation = AboutAxis(0, 0, 1, 0);
        ptArm->isPoseChanged = 1;
        Vector3d tS = At(c.tFrom.vX, c.tFrom.vY, c.tFrom.vZ), tE = At(c.tTo.vX, c.tTo.vY, c.tTo.vZ);
        TraceResult r{};
        TraceQuery q{&tS, &tE, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, -1, WORLD_TRACE_MAGIC, &r};
        // The event goes straight to the arm, so the result comes from its own handler and not
        // from a search through the world. The handler fills r through the pointer in the query.
        QTask_TriggerQTaskEvent(T(ptArm), QTASK_EVENT_TRACELINES, &q);
        EXPECT_EQ(r.isHit, c.isHit);
        if (!c.isHit || !r.isHit) continue;
        EXPECT_EQ(r.nBone, c.nBone);
        EXPECT_NEAR(r.vDistance, c.vDistance, 0.05);
        // The segments run towards +z, so the face they meet looks back along -z.
        EXPECT_NEAR(r.tNormal.vZ, -1.0f, 1e-5f);
        EXPECT_EQ(r.ptFrontMaterial, avWall);
    }
}

TEST_F(BoneObjTest, AnimatorsReachThePoseAndThePoseReachesTheDraw) {
    BoneDynCubeObj* ptArm = Arm(0, 0, 3);
    const AnimModelSlots* ptSlots = AnimController_GetSlots();  // as the bone models installed them
    AnimPose tPose{};
    // The pose holds pointers into the arm itself and no copies, as the next checks show. Whatever
    // an animator writes through it changes the object at once.
    ptSlots->pfGetPose(T(ptArm), &tPose);
    EXPECT_EQ(tPose.ptBones, ptArm->ptBones);
    EXPECT_EQ(tPose.nBones, 2);
    EXPECT_EQ(tPose.pvRootOffset, &ptArm->vRootOffset);
    EXPECT_EQ(tPose.pisPoseChanged, &ptArm->isPoseChanged);
    // An animator writes a rotation and flags the change; the draw takes the new pose.
    tPose.ptBones[0].tRotation = AboutAxis(0, 0, 1, 90);
    *tPose.pisPoseChanged = 1;
    // No update is asked for here. Drawing has to notice the raised flag and bring the bones up to
    // date itself.
    QTask_TriggerQTaskEvent(T(ptArm), QTASK_EVENT_ENTER, nullptr);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    const MeshDrawObject* ptDrawn = ptArm->tModelObj.ptDrawn;
    ASSERT_NE(ptDrawn, nullptr);
    ASSERT_EQ(ptDrawn->nBones, 2);
    // The y of bone 1 is 1 m only after the quarter turn. At rest the metre would be in x.
    EXPECT_NEAR(ptDrawn->atBone[1].tTranslation[1], 4096.0f, 0.01f);
    EXPECT_NEAR(ptDrawn->atBone[0].tRotation[3], 1.0f, 1e-5f);
    EXPECT_EQ(ptDrawn->anVertexColour.size() > 0, true);
    Matrix3 m;
    ptSlots->pfGetBoneMatrix(1, T(ptArm), &m);
    // Element 3 is the share of x that goes into y, which is 1 for a quarter turn about z and 0 at
    // rest.
    EXPECT_NEAR(m.avM[3], 1.0f, 1e-5f);
}

TEST_F(BoneObjTest, LineOfSightAndCameraTarget) {
    BoneDynCubeObj* ptArm = Arm(0, 0, 10);
    struct Case {
        const char* zName;
        Vector3d tFrom, tTo;
        int isBlocked;
        // Share of the sight that gets through: 0 behind the solid box, 1 when nothing is in the
        // way. The second line passes at y = 0.6 m, while the 20 cm root box ends at 0.1 m.
        float vTransmission;
    } atCases[] = {
        {"through the root box", {0.05, 0.03, 9}, {0.05, 0.03, 11}, 1, 0.0f},
        {"beside it", {0.05, 0.6, 9}, {0.05, 0.6, 11}, 0, 1.0f},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        Vector3d S = At(c.tFrom.vX, c.tFrom.vY, c.tFrom.vZ), E = At(c.tTo.vX, c.tTo.vY, c.tTo.vZ);
        LineOfSightQuery q{&S, &E, WORLD_NO_FILTER_EVENT, nullptr, ptWorld, 0, nullptr, 1.0f, 1.0f};
        QTask_TriggerQTaskEvent(T(ptArm), QTASK_EVENT_LINEOFSIGHT, &q);
        EXPECT_EQ(q.isBlocked, c.isBlocked);
        EXPECT_FLOAT_EQ(q.vTransmission, c.vTransmission);
    }
    char zName[CAMERATARGET_NAME_SIZE] = {};
    CameraTargetRecord tTarget{};
    // The record only points to the name, so the caller provides a buffer of
    // CAMERATARGET_NAME_SIZE characters for the handler to fill.
    tTarget.zName = zName;
    QTask_TriggerQTaskEvent(T(ptArm), QTASK_EVENT_GETCAMERATARGET, &tTarget);
    EXPECT_STREQ(zName, "Bone Object");
    EXPECT_FLOAT_EQ(tTarget.vRadius, ptArm->vModelRadius);
    EXPECT_EQ(tTarget.tPosition.vZ, 10 * M_UNITS);
}
