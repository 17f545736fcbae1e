// Scripted cameras: the task type, its editor parameters and the two geometric operations. The
// link frame is refreshed on every "UpdateInternalData", so a linked camera keeps the offset and
// turn it had to its link at that moment.
#include "world/editcamera.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/qobj.h"

// Holds the camera type's shared registration state and supplies its task handlers and two
// geometric operations. Creation fills in defaults; "UpdateInternalData" then turns the edited
// fields into usable ones: the filter name becomes a number, the field of view is clamped, a
// self-target or unsuitable link is dropped and the link's placement is stored.
// EditCamera_FollowTarget compares such a stored frame with the link's placement at the time of
// the call, so the update has to come first. Both operations obtain placements through
// EditCamera_GetTarget and leave their outputs untouched when it fails.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamEnum tFilters{};
    // Set once the filter list is initialised, so that unregistering without a registration does
    // not free it.
    int isFiltersMade = 0;
} editcamera;

static const Matrix3 editcamera_tIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};

uint16 EditCamera_GetType(void) { return editcamera.eType; }

/*
==============================================================================
LINK AND TARGET
==============================================================================
*/

// The camera target of a level task, when the id names a task whose type answers GetCameraTarget.
static int EditCamera_GetTarget(int32 nId, CameraTargetRecord* ptRecord, QTask** pptTask) {
    // The "none" id -1 fails here before any lookup. Each failing path returns before the outputs
    // are written, so the record holds nothing usable after a 0.
    if (nId < 0 || nId > EDITCAMERA_MAX_LEVEL_ID) return 0;
    QTask* ptTask = LevelQTaskID_GetTask(nId);
    if (!ptTask) return 0;
    QTaskEventHandler pf = QTask_GetQTaskEventHandler(QTask_GetType(ptTask), QTASK_EVENT_GETCAMERATARGET);
    if (!pf) return 0;
    if (pptTask) *pptTask = ptTask;
    // Cleared first, so that fields the handler leaves alone hold defaults and not stack
    // leftovers.
    if (ptRecord) {
        *ptRecord = CameraTargetRecord{};
        pf(ptTask, ptRecord);
    }
    return 1;
}

// For a pure rotation the transpose is the inverse, which is how the old link turn is undone. The
// output must not be the input matrix, since elements would be overwritten before they are read.
static void Matrix_Transposed(Matrix3* ptOut, const Matrix3* m) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) ptOut->avM[r * 3 + c] = m->avM[c * 3 + r];
    ptOut->nCount = m->nCount;
}

// The new position is the link's present position plus N * transpose(Mo) * (old offset). Example:
// the stored link frame is unturned at the origin and the camera at (2, 0, 0); the link now stands
// at (10, 0, 0), turned so that x points along y. The offset becomes (0, 2, 0) and the camera
// lands at (10, 2, 0).
void EditCamera_FollowTarget(int32 nLinkId, Vector3d* ptPosition, Matrix3* ptOrientation, const Vector3d* ptLinkPosition,
                             const Matrix3* ptLinkOrientation) {
    CameraTargetRecord tLink;
    if (!EditCamera_GetTarget(nLinkId, &tLink, nullptr)) return;
    const Matrix3& N = tLink.tOrientation;
    const Matrix3& Mo = *ptLinkOrientation;
    // The position passed in must belong to the stored link frame, which is not advanced here.
    // With a link gone from x = 0 to 1, a camera at 5 moves to 6; a second call on that result
    // with the same frame gives 7.
    double d[3] = {ptPosition->vX - ptLinkPosition->vX, ptPosition->vY - ptLinkPosition->vY, ptPosition->vZ - ptLinkPosition->vZ};
    double e[3], p[3];
    // Indexing down the columns multiplies by the transpose and gives the offset in the old link's
    // axes; the next loop indexes along the rows to bring it into the new ones.
    for (int r = 0; r < 3; r++) e[r] = Mo.avM[r] * d[0] + Mo.avM[3 + r] * d[1] + Mo.avM[6 + r] * d[2];
    for (int r = 0; r < 3; r++) p[r] = N.avM[r * 3] * e[0] + N.avM[r * 3 + 1] * e[1] + N.avM[r * 3 + 2] * e[2];
    *ptPosition = Vector3d{tLink.tPosition.vX + p[0], tLink.tPosition.vY + p[1], tLink.tPosition.vZ + p[2]};
    Matrix3 tBack, tRelative;
    Matrix_Transposed(&tBack, &Mo);
    // The relative turn goes into its own matrix because the orientation is both input here and
    // output of the next product.
    ModelObj_MulOrientation(&tRelative, &tBack, ptOrientation);
    ModelObj_MulOrientation(ptOrientation, &N, &tRelative);
}

static void Vector_Normalise(float* v) {
    float l = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is, which avoids a division by zero.
    if (l == 0.0f) return;
    for (int k = 0; k < 3; k++) v[k] /= l;
}

void EditCamera_LookAtTarget(int32 nTargetId, const Vector3d* ptPosition, Matrix3* ptOrientation) {
    CameraTargetRecord tTarget;
    if (!EditCamera_GetTarget(nTargetId, &tTarget, nullptr)) return;
    // The differences are formed in double precision before narrowing, so a short distance between
    // two points far from the origin is not lost.
    double vX = tTarget.tPosition.vX - ptPosition->vX;
    float f[3] = {(float)vX, (float)(tTarget.tPosition.vY - ptPosition->vY), (float)(tTarget.tPosition.vZ - ptPosition->vZ)};
    // A camera exactly on its target has no viewing direction, so it looks along x.
    if (f[0] == 0.0f && f[1] == 0.0f && f[2] == 0.0f)
        f[0] = 1.0f;
    else
        Vector_Normalise(f);
    // Right is forward crossed with the z axis, which keeps it horizontal and the camera free of
    // roll. Forward (1, 0, 0) gives right (0, -1, 0), and right crossed with forward then gives up
    // (0, 0, 1).
    float r[3] = {f[1], -f[0], 0.0f};
    Vector_Normalise(r);
    float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    Vector_Normalise(u);
    for (int k = 0; k < 3; k++) {
        ptOrientation->avM[k * 3] = r[k];
        ptOrientation->avM[k * 3 + 1] = -u[k];
        ptOrientation->avM[k * 3 + 2] = f[k];
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void EditCamera_CreateHandler(QTask* ptQTask, void*) {
    EditCamera* c = reinterpret_cast<EditCamera*>(ptQTask);
    c->tPosition = Vector3d{0, 0, 0};
    c->vDuration = c->vAlpha = c->vBeta = c->vGamma = 0.0f;
    c->tLinkPosition = Vector3d{0, 0, 0};
    c->tLinkOrientation = editcamera_tIdentity;
    c->vFov = 1.0f;
    c->nLinkId = c->nTargetId = -1;
    c->isSmoothToNext = c->isUpdateLink = c->isUpdateTarget = 1;
    c->vTimeOfDay = -1.0f;
    for (QTaskRef*& p : c->aptOwned) p = nullptr;
    c->bReserved = 0;
    memset(c->zFilter, 0, sizeof(c->zFilter));
    // The number below is only a start value; the next update evaluates this name and overwrites
    // it.
    strcpy(c->zFilter, "CAMERAFILTER_TYPE_NONE");
    c->nFilterType = 0;
    c->vNoise = 0.5f;
    for (float& v : c->avFilterColour) v = 0.0f;
    c->vCameraShake = 0.0f;
}

static void EditCamera_DeleteHandler(QTask* ptQTask) {
    EditCamera* c = reinterpret_cast<EditCamera*>(ptQTask);
    if (LevelQTaskID_Find(ptQTask) >= 0) {
        uint16 eRemove = TaskFiles_GetRemoveLevelScriptSymbolsEvent();
        if (QTaskEventHandlerNoContext pf = QTask_GetQTaskEventHandlerNoContext(QTask_GetType(ptQTask), eRemove)) pf(ptQTask);
    }
    // Runs over the fixed slots, which creation sets to null, so unused ones are skipped.
    for (QTaskRef*& p : c->aptOwned)
        if (p) QTaskRef_DeleteTask(&p);
}

static void EditCamera_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    EditCamera* c = reinterpret_cast<EditCamera*>(ptQTask);
    // One byte longer than the field, so the copy is terminated even when the name fills all 32
    // characters.
    char zName[EDITCAMERA_FILTER_SIZE + 1] = {};
    memcpy(zName, c->zFilter, EDITCAMERA_FILTER_SIZE);
    c->nFilterType = Script_EvaluateInt(zName);
    // The negated test also catches a NaN, which fails every comparison and so becomes the
    // minimum.
    if (!(c->vFov >= EDITCAMERA_MIN_FOV)) c->vFov = EDITCAMERA_MIN_FOV;
    if (c->vFov > EDITCAMERA_MAX_FOV) c->vFov = EDITCAMERA_MAX_FOV;
    QTask* ptTarget = nullptr;
    if (c->nTargetId >= 0 && c->nTargetId <= EDITCAMERA_MAX_LEVEL_ID) ptTarget = LevelQTaskID_GetTask(c->nTargetId);
    // A camera cannot look at itself, so its own id is reset to none.
    if (ptTarget == ptQTask) c->nTargetId = -1;
    // Reset first, so a camera without a usable link does not keep the frame of an earlier one.
    c->tLinkPosition = Vector3d{0, 0, 0};
    c->tLinkOrientation = editcamera_tIdentity;
    QTask* ptLink = nullptr;
    if (c->nLinkId >= 0 && c->nLinkId <= EDITCAMERA_MAX_LEVEL_ID) ptLink = LevelQTaskID_GetTask(c->nLinkId);
    if (ptLink) {
        if (QTask_GetQTaskEventHandler(QTask_GetType(ptLink), QTASK_EVENT_GETCAMERATARGET)) {
            // The link is updated before it is asked for its placement; otherwise the stored frame
            // could predate its own edited parameters.
            QTask_TriggerOptionalQTaskEvent(ptLink, TaskParams_GetUpdateInternalDataEvent(), pxContext);
            CameraTargetRecord tLink;
            EditCamera_GetTarget(c->nLinkId, &tLink, nullptr);
            c->tLinkPosition = tLink.tPosition;
            c->tLinkOrientation = tLink.tOrientation;
        } else {
            // Only a link that exists but answers no camera target is cleared. An id that finds no
            // task is kept and looked up again at the next update.
            c->nLinkId = -1;
        }
    }
    // A context pointing to a nonzero number keeps the update from going down to the children.
    if (!pxContext || *static_cast<const int32*>(pxContext) == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

static void EditCamera_RunHandler(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void EditCamera_RegisterTaskType(void) {
    // The list must be set up before the type is registered, because the "FILTER" row points to
    // it.
    EnumType_Init(&editcamera.tFilters);
    EnumType_AddPattern(&editcamera.tFilters, "CAMERAFILTER_TYPE_.*");
    editcamera.isFiltersMade = 1;
    MTP_DeclareVirModel("1717_01_1");
    // The bare editor placeholder is the parent where it exists; it answers no object events, and
    // the rows below say "none" for those the camera must not inherit from the base task type.
    uint16 eParent = QTaskType_Find("EditorRigidObj");
    // The lookup is by name, so the placeholder type is found only if it was registered earlier.
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, EditCamera, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Alpha", Angle, EditCamera, vAlpha, PARAM_FLAGS_ALL),
        PARAM_FIELD("Beta", Angle, EditCamera, vBeta, PARAM_FLAGS_ALL),
        PARAM_FIELD("Gamma", Angle, EditCamera, vGamma, PARAM_FLAGS_ALL),
        PARAM_FIELD("FOV", Real32, EditCamera, vFov, PARAM_FLAGS_ALL),
        PARAM_FIELD("Duration", Real32, EditCamera, vDuration, PARAM_FLAGS_ALL),
        PARAM_FIELD("Link task ID", Int32, EditCamera, nLinkId, PARAM_FLAGS_ALL),
        PARAM_FIELD("Update link continously", Bool8, EditCamera, isUpdateLink, PARAM_FLAGS_ALL),
        PARAM_FIELD("Target task ID", Int32, EditCamera, nTargetId, PARAM_FLAGS_ALL),
        PARAM_FIELD("Update target continously", Bool8, EditCamera, isUpdateTarget, PARAM_FLAGS_ALL),
        PARAM_FIELD("Smooth to next", Bool8, EditCamera, isSmoothToNext, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time of day (-1 means use default)", Real32, EditCamera, vTimeOfDay, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("FILTER", EnumString32, EditCamera, zFilter, PARAM_FLAGS_ALL, &editcamera.tFilters),
        PARAM_FIELD_RANGE("Noise", Real32, EditCamera, vNoise, PARAM_FLAGS_ALL, 0.0, 1.0),
        PARAM_FIELD("Filter color", RGB, EditCamera, avFilterColour, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Camera shake", Real32, EditCamera, vCameraShake, PARAM_FLAGS_ALL, 0.0, 1.0),
    };
    // A typed null selects the handler form that takes a context.
    const QTaskEventHandler pfNone = nullptr;
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EditCamera_CreateHandler},
        {QTASK_EVENT_DELETE, EditCamera_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditCamera_UpdateInternalDataHandler},
        {QTASK_EVENT_TRACELINES, pfNone},
        {QTASK_EVENT_LINEOFSIGHT, pfNone},
        {QTASK_EVENT_RUN, EditCamera_RunHandler},
        {DynCubeObj_GetRegisterEvent(), pfNone},
        {DynCubeObj_GetRemoveEvent(), pfNone},
        {QTASK_EVENT_ENTER, pfNone},
    };
    const TaskTypeDesc tDesc = {"EditCamera", (int32)sizeof(EditCamera), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &editcamera.ptList,
                                TASKTYPEDESC_NONE, EDITCAMERA_GROUP_BIT};
    editcamera.eType = TaskTypeDesc_Register(&tDesc);
    // Needs the type number assigned by the registration just above.
    Script_RegisterIntConstant("TASKTYPE_EDITCAMERA", editcamera.eType);
}

void EditCamera_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_EDITCAMERA");
    TaskTypeDesc_Unregister(&editcamera.eType);
    // Freed after the type, whose "FILTER" parameter refers to this list.
    if (editcamera.isFiltersMade) EnumType_FreeList(&editcamera.tFilters);
    editcamera.isFiltersMade = 0;
}
