// Vehicles: the vehicle block read from a physics type definition (lengths, half angles, surfaces,
// too many surfaces), the keyframe snapshot round trip, the camera target, the vehicle criterion
// of the area activation and the abstract type.
#include "world/physics/vehicle.h"

#include <cstdio>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "physics_fixture.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/areaactivate.h"

namespace {

// A concrete vehicle of the test: its handlers do what a level object's car does.
void Car_Create(QTask* ptQTask, void* pxContext) {
    // The cast works only while the task record lies at the very start of Vehicle. QTask_New hands
    // the CrateCreate record through as pxContext.
    Vehicle* V = reinterpret_cast<Vehicle*>(ptQTask);
    const CrateCreate* c = static_cast<const CrateCreate*>(pxContext);
    RigidDynCubeObj_InitInstance(&V->tPhysics.tRigid, c->ptWorld);
    V->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = c->tPosition;
    Vehicle_Setup(V);
    PhysicsObj_SetPhysicsType(c->ptType, &V->tPhysics);
}
void Car_Delete(QTask* ptQTask) {
    PhysicsObj_Release(&reinterpret_cast<Vehicle*>(ptQTask)->tPhysics);
    QTask_CallBaseHandlerNoContext(ptQTask, PhysicsObj_GetTaskType(), QTASK_EVENT_DELETE);
}

// Each test starts the engine afresh and derives its own concrete type from the vehicle type,
// since the abstract one refuses creation. Cars hang below ptRoot, so a test never deletes them
// itself.
class VehicleTest : public PhysicsTest {
protected:
    uint16 eCar = QTASK_TYPE_UNDEFINED;
    uint16 eSave = 0;  // the keyframe event, which the animation tasks make before the vehicles
    // On to the vehicles' type, past the parameter, task-file and serialize modules, the animation
    // tasks and the activation areas.
    VehicleTest() { zLastRow = "Vehicle_RegisterTaskType"; }
    void SetUp() override {
        // The base set-up comes first: it runs the start-up that registers the vehicle type and
        // the keyframe event looked up here.
        PhysicsTest::SetUp();
        eSave = (uint16)QTask_FindEvent("SaveKeyframe", 1);
        eCar = QTaskType_New("TestCar", (int32)sizeof(Vehicle), Vehicle_GetTaskType(), 0, 0);
        const QTaskHandlerRow atRows[] = {
            {QTASK_EVENT_CREATE, Car_Create},
            {QTASK_EVENT_DELETE, Car_Delete},
            {QTASK_EVENT_RUN, Crate_Run},
        };
        QTASK_LINK_HANDLERS(eCar, atRows);
    }
    void TearDown() override {
        // The order matters: the cars go while their task type and the physics types still exist,
        // and eCar goes before the base class stops the engine.
        QTask_DeleteChildren(ptRoot);
        PhysicsObjType_DeleteAll();
        LevelQTaskID_Exit();
        QTaskType_Delete(eCar);
        PhysicsTest::TearDown();
    }
    Vehicle* NewCar(Vector3d tAt) {
        // The record lives on this stack frame, so the create handler must copy what it needs. The
        // null is the physics type: these cars have none.
        CrateCreate c{ptWorld, nullptr, tAt};
        return reinterpret_cast<Vehicle*>(QTask_New(ptRoot, eCar, &c, __FILE__, __LINE__));
    }
    // DefinePhysicsObjType for the test car with no contact points and the vehicle arguments.
    const VehiclePhysicsType* Define(const char* zModel, const char* zVehicle) {
        // snprintf cuts a longer call short, which would lose the closing bracket. The longest one
        // here, with nine surfaces, stays under 300 characters.
        char zCall[1024];
        snprintf(zCall, sizeof(zCall), "DefinePhysicsObjType(%d, 0, 1200.0, 2.0, 4.0, 1.5, \"car\", \"\", \"%s\", 0, 0.5, 0.001, %s)",
                 eCar, zModel, zVehicle);
        // An EXPECT, because ASSERT macros cannot be used in a function that returns a value.
        // Callers therefore check the returned block for null.
        EXPECT_EQ(Script_EvaluateInt(zCall), 1);
        PhysicsObjType* t = PhysicsObjType_Find(zModel);
        return t ? static_cast<const VehiclePhysicsType*>(t->pxTypeBlock) : nullptr;
    }
};

}  // namespace

TEST_F(VehicleTest, BlockStoresLengthsInUnitsAndHalfAnglesInRadians) {
    // After ten parameters come the surface count, the length and two full angles. 2.5 times 4096
    // units gives 10240; 90 and 45 degrees are halved to 45 and 22.5, which is pi/4 and pi/8.
    const VehiclePhysicsType* B = Define("jeep", "1,2,3,4,5,6,7,8,9,10, 0, 2.5, 90, 45");
    ASSERT_NE(B, nullptr);
    EXPECT_FLOAT_EQ(B->avParam[9], 10.0f);
    EXPECT_EQ(B->nSurfaces, 0);
    EXPECT_FLOAT_EQ(B->vLength, 10240.0f);
    EXPECT_NEAR(B->vHalfAngle1, M_PI / 4, 1e-6);
    EXPECT_NEAR(B->vHalfAngle2, M_PI / 8, 1e-6);
}

TEST_F(VehicleTest, SurfacesKeepAZeroDirectionAndNormaliseTheOthers) {
    const VehiclePhysicsType* B =
        Define("boat", "0,0,0,0,0,0,0,0,0,0, 2, 3.0, 1, 0, -0.5, 0, 0, 0, 2.0, 0, 0, 0, 0, 0, 4, 1, 0, 0");
    ASSERT_NE(B, nullptr);
    ASSERT_EQ(B->nSurfaces, 2);
    EXPECT_FLOAT_EQ(B->atSurface[0].vFactor, 3.0f);
    EXPECT_FLOAT_EQ(B->atSurface[0].vPoint.vX, 4096.0f);
    EXPECT_FLOAT_EQ(B->atSurface[0].vPoint.vZ, -2048.0f);
    // A zero direction has no length to divide by, so it has to stay zero instead of turning into
    // NaN.
    EXPECT_TRUE(Vector3_IsZero(&B->atSurface[0].vNormal));
    EXPECT_FLOAT_EQ(B->atSurface[1].vNormal.vZ, 1.0f);
    EXPECT_FLOAT_EQ(B->vLength, 4096.0f);
}

TEST_F(VehicleTest, NineSurfacesKeepEightAndReadTheRestPast) {
    std::string z = "0,0,0,0,0,0,0,0,0,0, 9";
    // Factors run from 1 to 9, so each surface can be told apart and index 7 must hold 8.
    for (int32 i = 0; i < 9; i++) z += ", " + std::to_string(i + 1) + ", 0,0,0, 0,0,1";
    z += ", 1.0, 30, 60";
    const VehiclePhysicsType* B = Define("train", z.c_str());
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->nSurfaces, 8);
    EXPECT_FLOAT_EQ(B->atSurface[7].vFactor, 8.0f);
    // Were the ninth surface left unread, its factor 9 would be taken as the length and give
    // 36864.
    EXPECT_FLOAT_EQ(B->vLength, 4096.0f) << "the values after the ninth surface are still found";
    EXPECT_FALSE(ErrorCapture::Warnings().empty());
}

TEST_F(VehicleTest, SnapshotRestoresMotionAndControlsButNotThePosition) {
    Vehicle* V = NewCar({1.0, 2.0, 3.0});
    V->tPhysics.tBody.vVelocity = {5.0f, -6.0f, 7.0f};
    Math_MatrixRotationZ(&V->tPhysics.tRigid.tModelObj.tOrientation, 0.3f);
    V->tPhysics.tRigid.tModelObj.tOrientation.nCount = 4;
    for (int32 k = 0; k < VEHICLE_CONTROLS; k++) V->anControl[k] = 100 + k;
    uint8 abBuffer[VEHICLE_SNAPSHOT_SIZE] = {};
    // The handler fills the buffer and also hands the position back in the context, which starts
    // at zero.
    VehicleKeyframeContext c{abBuffer, {}};
    QTask_TriggerQTaskEvent(&V->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, eSave, &c);
    EXPECT_EQ(c.tPosition.vZ, 3.0);
    // Little-endian fields at their offsets: the controls from 80, x of the position at 16.
    EXPECT_EQ(abBuffer[80], 100);
    double vX;
    // Copied out bytewise, because a byte array need not be aligned for a double.
    memcpy(&vX, abBuffer + 16, sizeof(vX));
    EXPECT_EQ(vX, 1.0);
    // Kept aside before the live matrix is overwritten, so the loop below compares with the values
    // that were saved.
    Matrix3 tSaved = V->tPhysics.tRigid.tModelObj.tOrientation;
    V->tPhysics.tBody.vVelocity = {0, 0, 0};
    Matrix3_Identity(&V->tPhysics.tRigid.tModelObj.tOrientation);
    Vehicle_ResetControls(V);
    EXPECT_EQ(V->tPhysics.tRigid.tModelObj.tDynCubeObj.nRenderList, 7);
    // Differs from the saved 1.0, so a load that wrote the position back would show up in the last
    // check.
    V->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = {9.0, 9.0, 9.0};
    Vehicle_LoadState(abBuffer, V);
    EXPECT_FLOAT_EQ(V->tPhysics.tBody.vVelocity.vY, -6.0f);
    for (int32 k = 0; k < 9; k++) EXPECT_EQ(V->tPhysics.tRigid.tModelObj.tOrientation.avM[k], tSaved.avM[k]);
    EXPECT_EQ(V->tPhysics.tRigid.tModelObj.tOrientation.nCount, 4);
    EXPECT_EQ(V->anControl[7], 107);
    EXPECT_EQ(V->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, 9.0);
}

TEST_F(VehicleTest, CameraTargetCarriesTheVelocityAndNoText) {
    Vehicle* V = NewCar({0, 0, 0});
    V->tPhysics.tBody.vVelocity = {1.0f, 2.0f, 3.0f};
    char zName[CAMERATARGET_NAME_SIZE];
    CameraTargetRecord r{};
    // Points at a real buffer first, so the null expected afterwards can only come from the
    // handler.
    r.zName = zName;
    QTask_TriggerQTaskEvent(&V->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, QTASK_EVENT_GETCAMERATARGET, &r);
    EXPECT_FLOAT_EQ(r.avCleared[2], 3.0f);
    EXPECT_EQ(r.zName, nullptr);
}

TEST_F(VehicleTest, VehicleCriterionCountsTheLevelListOnly) {
    EXPECT_EQ(Script_EvaluateInt("CRITERIA_VEHICLE"), (int32)Vehicle_GetCriteriaBit());
    AreaActivate* A = (AreaActivate*)QTask_New(ptRoot, AreaActivate_GetTaskType(), nullptr, __FILE__, __LINE__);
    A->nCriteriaMask = Vehicle_GetCriteriaBit();
    QTask_TriggerQTaskEvent(&A->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    // Set again after the event, so the counts below do not depend on what the event leaves in the
    // mask.
    A->nCriteriaMask = Vehicle_GetCriteriaBit();
    Vehicle* V = NewCar({100.0, 0, 0});
    NewCar({100000.0, 0, 0});
    QTask_TriggerQTaskEventNoContext(&A->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(A->nActive, 0) << "no list before the level makes it";
    QTaskList* ptList = QTaskList_New(4);
    QTaskList_Add(ptList, &V->tPhysics.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    // The far car's pointer was not kept; it is found as the root's last child, so no other task
    // may be created under ptRoot in between.
    QTaskList_Add(ptList, QTask_GetLastChild(ptRoot));
    Vehicle_SetList(ptList);
    QTask_TriggerQTaskEventNoContext(&A->tQTask, QTASK_EVENT_RUN);
    // Both cars are listed, yet one counts: they differ only in place, 100 against 100000 units
    // along x.
    EXPECT_EQ(A->nActive, 1);
    // Unset before the free, so the vehicle code is not left holding a freed list.
    Vehicle_SetList(nullptr);
    QTaskList_Free(ptList);
}

TEST_F(VehicleTest, AbstractTypeCannotBeCreated) {
    std::string zText;
    try {
        // Fired at the type itself, with no task. The captured fatal error arrives as an
        // ErrorExit; if none is thrown, zText stays empty and the comparison fails.
        QTaskType_TriggerEvent(nullptr, Vehicle_GetTaskType(), QTASK_EVENT_CREATE, nullptr);
    } catch (const ErrorExit& e) {
        zText = e.zLast;
    }
    EXPECT_EQ(zText, "Fatal error:\n\nVehicle create handler must be overloaded");
}
