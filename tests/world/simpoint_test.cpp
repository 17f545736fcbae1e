// Simulated point objects: life counted in ticks, straight flight under damping and gravity, the
// group's decaying spin, the always-drawn list, containers that stay or go when empty, and a group
// asked for where the level has no object root.
#include "world/simpoint.h"

#include "app/taskfiles.h"
#include "world/modelobj.h"
#include "world/statesequence.h"
#include "world/worldquery.h"
#include "world_fixture.h"

namespace {

class SimpointTest : public WorldTaskTest {
protected:
    QTask* ptRoot = nullptr;
    // On to the sim points' types, past the model and rigid object types.
    SimpointTest() { zLastRow = "Simpoint_RegisterTaskTypes"; }
    void SetUp() override {
        WorldTaskTest::SetUp();
        World_ptCurrentWorld = ptWorld;
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        // Simpoint_New hangs its groups under this task, so it must be set before a test asks for
        // a group.
        ObjectFile_SetRootTask(ptRoot);
    }
    void TearDown() override {
        // The root is withdrawn before it is deleted, so the object file module is not left
        // holding a dead task.
        ObjectFile_SetRootTask(nullptr);
        QTask_Delete(ptRoot);
        World_ptCurrentWorld = nullptr;
        WorldTaskTest::TearDown();
    }
    SimpointObjContainer* NewGroup(int32 nLifetime, float vDamping, float vGravityA, float vGravityB, Vector3 tSpin,
                                   uint8 isDeleteWhenEmpty = 1) {
        return Simpoint_New("debris", nLifetime, nullptr, vDamping, 0, vGravityA, vGravityB, &tSpin, isDeleteWhenEmpty);
    }
    SimpointObj* NewPiece(SimpointObjContainer* C, Vector3 tVelocity) {
        Vector3d p{0, 0, 0};
        Matrix3 R;
        Matrix3_Identity(&R);
        return Simpoint_CreateObject(Simpoint_GetObjectType(), C, &p, &R, &tVelocity);
    }
    // One RUN event to the group is one tick. The pieces get no event from the test, so whatever
    // moves, turns or ends them comes through their group.
    static void Tick(SimpointObjContainer* C) { QTask_TriggerQTaskEventNoContext(&C->tQTask, QTASK_EVENT_RUN); }
    static int32 Children(SimpointObjContainer* C) {
        int32 n = 0;
        for (QTask* p = QTask_GetFirstChild(&C->tQTask); p; p = QTask_GetNextSibling(p)) n++;
        return n;
    }
};

}  // namespace

TEST_F(SimpointTest, ObjectsLiveTheirLifetimePlusOneTick) {
    // The last argument keeps the group alive once it is empty. With the default of 1 the later
    // calls on C and Z would touch deleted tasks.
    SimpointObjContainer* C = NewGroup(3, 1.0f, 0.0f, 0.0f, {0, 0, 0}, 0);
    NewPiece(C, {0, 0, 0});
    SimpointObjContainer* Z = NewGroup(0, 1.0f, 0.0f, 0.0f, {0, 0, 0}, 0);
    NewPiece(Z, {0, 0, 0});
    Tick(Z);
    EXPECT_EQ(Children(Z), 0) << "lifetime 0 goes on its first tick";
    // A lifetime of 3 survives three ticks and ends on the fourth, just as a lifetime of 0 ends on
    // the first.
    for (int32 t = 0; t < 3; t++) Tick(C);
    EXPECT_EQ(Children(C), 1);
    Tick(C);
    EXPECT_EQ(Children(C), 0);
    // Without delete-when-empty the group stays.
    Tick(C);
    EXPECT_EQ(QTask_GetFirstChild(ptRoot), &C->tQTask);
}

TEST_F(SimpointTest, UndampedObjectsFlyStraightAndGravityPullsDampedOnes) {
    SimpointObjContainer* C = NewGroup(100, 1.0f, 0.0f, 0.0f, {0, 0, 0});
    SimpointObj* O = NewPiece(C, {3, -2, 1});
    for (int32 t = 0; t < 10; t++) Tick(C);
    const Vector3d& p = O->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    // Exact comparison works because ten steps of small whole numbers have no rounding: 3 * 10 =
    // 30.
    EXPECT_EQ(p.vX, 30.0);
    EXPECT_EQ(p.vY, -20.0);
    EXPECT_EQ(p.vZ, 10.0);
    SimpointObjContainer* G = NewGroup(100, 0.5f, 2.0f, 3.0f, {0, 0, 0});
    SimpointObj* Q = NewPiece(G, {8, 0, 8});
    Tick(G);
    EXPECT_FLOAT_EQ(Q->vVelocity.vX, 4.0f);
    // The product of the two gravity values is damped along with the velocity: 8 * 0.5 - 2 * 3 *
    // 0.5 = 1. Only z is pulled, so x is simply halved to 4.
    EXPECT_FLOAT_EQ(Q->vVelocity.vZ, 8.0f * 0.5f - 2.0f * 3.0f * 0.5f);
}

TEST_F(SimpointTest, GroupSpinDecaysAndTurnsEveryObject) {
    // The long lifetime keeps the piece alive through all 1001 ticks, since R below refers to
    // memory inside it.
    SimpointObjContainer* C = NewGroup(5000, 1.0f, 0.0f, 0.0f, {0, 0, 0.1f});
    SimpointObj* O = NewPiece(C, {0, 0, 0});
    Tick(C);
    EXPECT_FLOAT_EQ(C->vAngularVelocity.vZ, 0.099f);
    const Matrix3& R = O->tRigid.tModelObj.tOrientation;
    // The spin loses one per cent before it is applied, so the first turn is by 0.099 and not 0.1.
    // The tolerance is tight enough to tell the two orders apart.
    EXPECT_NEAR(R.avM[3], std::sin(0.099f), 1e-6f);
    EXPECT_EQ(R.nCount, 1);
    // After more than 1000 products the orientation is made orthonormal again.
    for (int32 t = 0; t < 1000; t++) Tick(C);
    // By now 1001 turns have been made. A count of at most 1000 shows that it was started again,
    // and the row length checks that the matrix is still a rotation.
    EXPECT_LE(R.nCount, 1000);
    float vRow = R.avM[0] * R.avM[0] + R.avM[1] * R.avM[1] + R.avM[2] * R.avM[2];
    EXPECT_NEAR(vRow, 1.0f, 1e-5f);
}

TEST_F(SimpointTest, ObjectsAreAlwaysDrawnAndNeverCollide) {
    SimpointObjContainer* C = NewGroup(5, 1.0f, 0.0f, 0.0f, {0, 0, 0});
    SimpointObj* O = NewPiece(C, {0, 0, 0});
    DynCubeObj* D = &O->tRigid.tModelObj.tDynCubeObj;
    EXPECT_EQ(ptWorld->ptAlwaysDrawnObjects, D);
    EXPECT_FALSE(DynCubeObj_IsRegistered(D));
    // This is the context the collision event is given. The result starts at 1, so a 0 afterwards
    // can only have been written by a handler refusing the collision.
    struct {
        uint8 bResult;
        QTask* ptOther;
    } tEval{1, nullptr};
    QTask_TriggerQTaskEvent(&D->tQObj.tQTask, QTASK_EVENT_COLLISIONEVAL, &tEval);
    EXPECT_EQ(tEval.bResult, 0);
    // Deleting the piece directly, without its lifetime running out, must also unlink it from the
    // world's list, or the list head would point at freed memory.
    QTask_Delete(&D->tQObj.tQTask);
    EXPECT_EQ(ptWorld->ptAlwaysDrawnObjects, nullptr);
}

TEST_F(SimpointTest, GroupNeedsTheLevelObjectRootAndLongNamesAreCut) {
    Vector3 w{0, 0, 0};
    SimpointObjContainer* C = Simpoint_New("a_much_too_long_model_name", 5, "second", 1.0f, 7, 0, 0, &w, 1);
    ASSERT_NE(C, nullptr);
    // The name is cut to 15 characters, and the string comparison also proves that the shortened
    // copy is terminated.
    EXPECT_STREQ(C->zModel, "a_much_too_long");
    EXPECT_STREQ(C->zSecondName, "second");
    EXPECT_EQ(C->nExtra, 7);
    // With no root to hang the group under, the call must return null and leave a warning. The
    // fixture still holds ptRoot, so TearDown can delete it.
    ObjectFile_SetRootTask(nullptr);
    EXPECT_EQ(Simpoint_New("debris", 5, nullptr, 1.0f, 0, 0, 0, &w, 1), nullptr);
    EXPECT_FALSE(ErrorCapture::Warnings().empty());
}
