// Placed editor objects: scripted cameras (their parameters, the field-of-view clamp, link and
// target, looking at and following a task) and editor rigid objects (render group, the wall rule
// of the shadow mask, room listing, following the parent with the parameters rewritten).
#include <cmath>

#include "app/enumtype.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "script/script.h"
#include "sector_fixture.h"
#include "world/editcamera.h"
#include "world/editrigidobj.h"

namespace {

// Checks placed editor objects through the same path an edit takes: a test creates a task, writes
// its parameter fields directly, calls Update to raise the update event, and then reads the state
// derived from those fields. Camera tests name links and targets by level task ids, so a task must
// be registered under its id before the camera is updated or a look or follow function is called.
// Tests of parents and links move the other task with a set-position event. Tear-down deletes the
// tasks under the root before it closes the id table and runs the base fixture's tear-down.
class EditObjectsTest : public SectorTest {
protected:
    // The game's start-up on to the editing camera's type, past the parameter, task-file,
    // serialize and enumeration modules and the editing rigid object's type.
    EditObjectsTest() { zLastRow = "EditCamera_RegisterTaskType"; }
    void SetUp() override {
        SectorTest::SetUp();
        // On a skipped run isEdit stays false, so TearDown passes over the root and the id table
        // and goes straight to the base fixture.
        if (IsSkipped()) return;
        isEdit = true;
    }
    void TearDown() override {
        if (isEdit) {
            for (QTask* q = QTask_GetFirstChild(ptRoot); q;) {
                // The sibling is read before the delete, because q's own links cannot be used
                // afterwards.
                QTask* ptNext = QTask_GetNextSibling(q);
                QTask_Delete(q);
                q = ptNext;
            }
            LevelQTaskID_Exit();
        }
        SectorTest::TearDown();
    }
    EditCamera* Camera() {
        return reinterpret_cast<EditCamera*>(QTask_New(ptRoot, EditCamera_GetType(), nullptr, __FILE__, __LINE__));
    }
    // Takes a void pointer so that cameras and rigid objects can both be passed. The event's
    // argument is the address of a loading flag, 0 here.
    static void Update(void* p) {
        int32 isLoading = 0;
        QTask_TriggerQTaskEvent(T(p), TaskParams_GetUpdateInternalDataEvent(), &isLoading);
    }
    bool isEdit = false;
};

TEST_F(EditObjectsTest, CameraStartsWithItsDefaultsAndListsItsParameters) {
    EditCamera* c = Camera();
    EXPECT_FLOAT_EQ(c->vFov, 1.0f);
    EXPECT_EQ(c->nLinkId, -1);
    EXPECT_EQ(c->nTargetId, -1);
    // One sum covers three flags: with values of 0 or 1, only all three set gives 3.
    EXPECT_EQ(c->isSmoothToNext + c->isUpdateLink + c->isUpdateTarget, 3);
    EXPECT_FLOAT_EQ(c->vTimeOfDay, -1.0f);
    EXPECT_STREQ(c->zFilter, "CAMERAFILTER_TYPE_NONE");
    EXPECT_FLOAT_EQ(c->vNoise, 0.5f);
    ParamList* ptList = nullptr;
    QTask_TriggerQTaskEvent(T(c), TaskParams_GetParameterListEvent(), &ptList);
    ASSERT_NE(ptList, nullptr);
    const char* azLabels[] = {"Position", "Alpha", "Beta", "Gamma", "FOV", "Duration", "Link task ID",
                              "Update link continously", "Target task ID", "Update target continously", "Smooth to next",
                              "Time of day (-1 means use default)", "FILTER", "Noise", "Filter color", "Camera shake"};
    ASSERT_EQ(ptList->nCount, 16);
    for (int i = 0; i < 16; i++) EXPECT_STREQ(ptList->ptEntries[i].zLabel, azLabels[i]);
    EXPECT_EQ(Script_EvaluateInt("TASKTYPE_EDITCAMERA"), EditCamera_GetType());
    // A camera answers no collision or line test and is never drawn.
    EXPECT_EQ(QTask_GetQTaskEventHandler(EditCamera_GetType(), QTASK_EVENT_TRACELINES), nullptr);
    EXPECT_EQ(QTask_GetQTaskEventHandler(EditCamera_GetType(), QTASK_EVENT_ENTER), nullptr);
}

TEST_F(EditObjectsTest, FieldOfViewIsKeptInRange) {
    // Each pair is the value written and the value expected after Update. 5.0 comes down to 3.0, 0
    // and -1 come up to 0.001, and 1.5 is within the range and stays. NaN compares false with
    // every bound, so a plain pair of comparisons could let it through; it has to end at the lower
    // bound.
    const float aavCases[][2] = {{5.0f, 3.0f}, {0.0f, 0.001f}, {-1.0f, 0.001f}, {1.5f, 1.5f}, {NAN, 0.001f}};
    EditCamera* c = Camera();
    for (const auto& t : aavCases) {
        SCOPED_TRACE(t[0]);
        c->vFov = t[0];
        Update(c);
        EXPECT_FLOAT_EQ(c->vFov, t[1]);
    }
}

TEST_F(EditObjectsTest, LinkAndTargetAreCheckedOnUpdate) {
    EditCamera* c = Camera();
    LevelQTaskID_Set(7, T(c));
    RigidDynCubeObj* ptWall = Rigid("wall", 1, 2, 3, 90);
    LevelQTaskID_Set(8, T(ptWall));
    QTask* ptPlain = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_Set(9, ptPlain);
    // Itself as the target: none.
    c->nTargetId = 7;
    c->nLinkId = 8;
    Update(c);
    // The camera's own id is replaced by -1, while the link to the wall is accepted and its
    // placement at this moment is stored. EditCamera_FollowTarget later takes that stored
    // placement as its reference.
    EXPECT_EQ(c->nTargetId, -1);
    EXPECT_EQ(c->tLinkPosition.vX, 1 * M_UNITS);
    EXPECT_EQ(c->tLinkPosition.vZ, 3 * M_UNITS);
    EXPECT_FLOAT_EQ(c->tLinkOrientation.avM[2], TurnY(90).avM[2]);
    // A link without a camera target is dropped; one that names nothing yet is kept.
    c->nLinkId = 9;
    Update(c);
    EXPECT_EQ(c->nLinkId, -1);
    c->nLinkId = 100;
    Update(c);
    EXPECT_EQ(c->nLinkId, 100);
    // With no task behind the id, the stored placement reads as the origin and an unturned matrix,
    // not as the wall's from the first update.
    EXPECT_EQ(c->tLinkPosition.vX, 0.0);
    EXPECT_FLOAT_EQ(c->tLinkOrientation.avM[0], 1.0f);
}

TEST_F(EditObjectsTest, LookingAtATarget) {
    RigidDynCubeObj* ptWall = Rigid("wall", 0, 0, 0);
    LevelQTaskID_Set(3, T(ptWall));
    struct Case {
        const char* zName;
        Vector3d tFrom;  // metres
        float tForward[3], tRight[3];
    } atCases[] = {
        {"target at the camera: along +x", {0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
        {"target ahead along +y", {0, -5, 0}, {0, 1, 0}, {1, 0, 0}},
        {"target along -x", {5, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& t : atCases) {
        SCOPED_TRACE(t.zName);
        Vector3d p = At(t.tFrom.vX, t.tFrom.vY, t.tFrom.vZ);
        // The 17 is a marker: looking at a target must replace the nine elements and leave the
        // matrix's count as it was.
        Matrix3 R{{}, 17};
        EditCamera_LookAtTarget(3, &p, &R);
        for (int k = 0; k < 3; k++) {
            // The columns of the matrix are right, down and forward, so element k of forward is at
            // k * 3 + 2. From (0, -5, 0) the target at the origin lies along (0, 5, 0), which
            // gives forward (0, 1, 0).
            EXPECT_NEAR(R.avM[k * 3 + 2], t.tForward[k], 1e-6);
            EXPECT_NEAR(R.avM[k * 3], t.tRight[k], 1e-6);
        }
        EXPECT_NEAR(R.avM[8 - 1], -1.0f, 1e-6);  // down: -z
        EXPECT_EQ(R.nCount, 17);
    }
    // A target that names nothing leaves the orientation alone.
    Matrix3 R{{2, 2, 2, 2, 2, 2, 2, 2, 2}, 0};
    Vector3d p{0, 0, 0};
    EditCamera_LookAtTarget(4095, &p, &R);
    EditCamera_LookAtTarget(-1, &p, &R);
    EXPECT_EQ(R.avM[0], 2.0f);
}

TEST_F(EditObjectsTest, FollowingTheLinkKeepsTheOffset) {
    RigidDynCubeObj* ptWall = Rigid("wall", 1, 0, 0);
    LevelQTaskID_Set(3, T(ptWall));
    EditCamera* c = Camera();
    c->tPosition = At(1, 0, 2);  // 2 m beside the link
    c->nLinkId = 3;
    // The update stores the link's placement at (1, 0, 0) m. It has to come before the link moves,
    // since following measures the movement from there.
    Update(c);
    Matrix3 R = TurnY(0);
    Vector3d p = c->tPosition;
    EditCamera_FollowTarget(3, &p, &R, &c->tLinkPosition, &c->tLinkOrientation);
    EXPECT_EQ(p.vX, c->tPosition.vX);
    EXPECT_EQ(p.vZ, c->tPosition.vZ);
    EXPECT_FLOAT_EQ(R.avM[0], 1.0f);
    EXPECT_EQ(R.nCount, 2);  // (0 + 0 + 1) + 0 + 1
    // The link moves 3 m along x and turns 90 degrees about y: the camera goes with it.
    ModelPlacement tMove{At(4, 0, 0), TurnY(90)};
    QTask_TriggerQTaskEvent(T(ptWall), QTASK_EVENT_SETPOSITION, &tMove);
    // Following changes p and R in place, so both are set back to the camera's own placement. No
    // Update is run after the move, as that would store the new link placement and lose the
    // movement.
    p = c->tPosition;
    R = TurnY(0);
    EditCamera_FollowTarget(3, &p, &R, &c->tLinkPosition, &c->tLinkOrientation);
    // The offset from the link was (0, 0, 2) m. Turned 90 degrees about y it becomes (2, 0, 0),
    // and added to the link's new place (4, 0, 0) it gives x = 6 m and z = 0.
    EXPECT_NEAR(p.vX, (4 + 2) * M_UNITS, 1.0);
    EXPECT_NEAR(p.vZ, 0.0, 1.0);
    EXPECT_NEAR(R.avM[2], TurnY(90).avM[2], 1e-6);
    // A link that names nothing moves nothing.
    Vector3d q = c->tPosition;
    EditCamera_FollowTarget(99, &q, &R, &c->tLinkPosition, &c->tLinkOrientation);
    EXPECT_EQ(q.vX, c->tPosition.vX);
}

TEST_F(EditObjectsTest, CameraTakesItsOwnedTasksAlong) {
    EditCamera* c = Camera();
    QTask* ptOwned = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    // The owned task is a child of the root, not of the camera, so it goes only if the camera
    // deletes it through this reference. The count then drops by two.
    c->aptOwned[1] = QTaskRef_New(ptOwned, __FILE__, __LINE__);
    int32 nBefore = QTask_GetNumberOfQTasks();
    QTask_Delete(T(c));
    EXPECT_EQ(QTask_GetNumberOfQTasks(), nBefore - 2);
}

TEST_F(EditObjectsTest, RenderGroupIsRaisedToTheDefault) {
    // Lists below 5 are raised to 5; 5 itself and higher ones such as 12 are kept.
    const int32 aanCases[][2] = {{3, 5}, {12, 12}, {5, 5}};
    Matrix3 R = TurnY(0);
    Vector3d p = At(0, 0, 20);
    EditRigidObj* o = EditRigidObj_New(ptRoot, "pane", &p, &R);
    for (const auto& t : aanCases) {
        o->tInterior.tRigid.tModelObj.tDynCubeObj.nRenderList = t[0];
        Update(o);
        EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.nRenderList, t[1]);
    }
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.ptModel, MTP_GetVirModel("pane"));
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vZ, 20 * M_UNITS);
    // A model no package provides: none, and the octree radius of one unit.
    strcpy(o->zModel, "nosuch");
    Update(o);
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.ptModel, nullptr);
    EXPECT_FLOAT_EQ(RigidDynCubeObj_GetRadius(&o->tInterior.tRigid), 1.0f);
}

TEST_F(EditObjectsTest, WallsAreProtectedFromShadowsByName) {
    const struct {
        const char* zName;
        int isProtected;
    } atCases[] = {{"OuterWall_3", 1}, {"wall", 1}, {"WALL", 0}, {"Table", 0}};
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.zName);
        EditRigidObj* o = reinterpret_cast<EditRigidObj*>(QTask_New(ptRoot, EditRigidObj_GetType(), nullptr, __FILE__, __LINE__));
        // The rule looks at the task's name, not its model, which is "pane" in all four cases. The
        // name is set before Update, where the flag is worked out.
        TaskName_Set(T(o), t.zName);
        strcpy(o->zModel, "pane");
        Update(o);
        EXPECT_EQ(o->isProtectFromShadows, t.isProtected);
    }
}

TEST_F(EditObjectsTest, PropsAreListedByTheirRoomUnlessExcluded) {
    SectorObject* b = Building("house");
    Matrix3 R = TurnY(0);
    Vector3d p = At(-2, 0, 1);
    // The building already stands at this point, so the new object is listed by its room without a
    // separate Update.
    EditRigidObj* o = EditRigidObj_New(ptRoot, "pane", &p, &R);
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vX, p.vX);
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.isInSector, 1);
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.ptSector, Room(b, 0));
    o->tInterior.tRigid.isSimpleCulling = 1;
    Update(o);
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.isInSector, 0);
    // The after-load event also looks for a room, so it has to respect the exclusion as Update
    // does. Once the flag is cleared, this event alone lists the object again.
    QTask_TriggerQTaskEventNoContext(T(o), TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.isInSector, 0);
    o->tInterior.tRigid.isSimpleCulling = 0;
    QTask_TriggerQTaskEventNoContext(T(o), TaskFiles_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.ptSector, Room(b, 0));
}

TEST_F(EditObjectsTest, MovingTheParentRewritesThePlacementParameters) {
    RigidDynCubeObj* ptParent = Rigid("wall", 0, 0, 10);
    Matrix3 R = TurnY(0);
    Vector3d p = At(1, 0, 10);
    EditRigidObj* o = EditRigidObj_New(T(ptParent), "pane", &p, &R);
    // The attachment points at the parent's live position instead of holding a copy.
    ASSERT_EQ(o->tInterior.tRigid.tModelObj.tAttachment.pvParentPosition, &ptParent->tModelObj.tDynCubeObj.tQObj.tPosition);
    ModelPlacement tMove{At(0, 5, 10), TurnY(90)};
    QTask_TriggerQTaskEvent(T(ptParent), QTASK_EVENT_SETPOSITION, &tMove);
    // One metre along the parent's turned x axis.
    EXPECT_NEAR(o->vPositionParam.vX, TurnY(90).avM[0] * M_UNITS, 1.0);
    EXPECT_NEAR(o->vPositionParam.vY, 5 * M_UNITS, 1.0);
    // The child starts 1 m along x from the parent. The parent's turned x axis is the first column
    // of its matrix, elements 0, 3 and 6, so the child ends at about (0, 5, 9) m.
    EXPECT_NEAR(o->vPositionParam.vZ, 10 * M_UNITS + TurnY(90).avM[6] * M_UNITS, 1.0);
    EXPECT_NEAR(o->tOrientationParam.avM[2], TurnY(90).avM[2], 1e-6);
    // The comparison is exact: the parameter and the object's live position must hold the same
    // value after the move.
    EXPECT_EQ(o->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition.vY, o->vPositionParam.vY);
}

}  // namespace
