// The `DiscardTask` type and its discard list. A box acts from its Create on (it is in the list);
// its rectangle relative to the parent's object position is what Discard_PointInBox reads, its
// triangles what the terrain's discard record collects. The list holds 256 boxes: a 257th is the
// task list's fatal error, never a write past its end.
#include "environment/discard.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/matrix3.h"
#include "task/qtasklist.h"
#include "world/qobj.h"

static struct {
    uint16 eType;
    uint16 eDiscardMesh, eUpdateDiscardMesh;
    ParamList* ptParams;
    QTaskList* ptBoxes;
    uint8 hasEvents;
} discard = {QTASK_TYPE_UNDEFINED, 0, 0, nullptr, nullptr, 0};

uint16 DiscardTask_GetType(void) { return discard.eType; }
uint16 Discard_GetDiscardMeshEvent(void) { return discard.eDiscardMesh; }
uint16 Discard_GetUpdateDiscardMeshEvent(void) { return discard.eUpdateDiscardMesh; }

// The point is measured from the parent's object position, like the rectangles, and not from the
// world's origin. The boxes of all parents are searched, and the first match ends the search.
int Discard_PointInBox(float vX, float vY) {
    // There is no list before the registration or after the unregistration, and then no point is
    // in a box.
    if (!discard.ptBoxes) return 0;
    for (int32 i = 0; i < discard.ptBoxes->nCount; i++) {
        const DiscardTask* p = reinterpret_cast<const DiscardTask*>(discard.ptBoxes->aptQTask[i]);
        if (p->vMinX <= vX && vX <= p->vMaxX && p->vMinY <= vY && vY <= p->vMaxY) return 1;
    }
    return 0;
}

// Keeps x and y of each corner and drops z, as the record is a plan view. A triangle beyond the
// 514 that fit is ignored.
static void Discard_AddTriangle(DiscardRecord* ptRecord, const Vector3d& a, const Vector3d& b, const Vector3d& c) {
    if (ptRecord->nTriangles >= DISCARD_MAX_TRIANGLES) return;
    float* pv = ptRecord->avTriangles[ptRecord->nTriangles++];
    const Vector3d* apt[3] = {&a, &b, &c};
    for (int k = 0; k < 3; k++) {
        // Corner k takes floats 2k and 2k + 1 of the row, so the third corner lands in 4 and 5.
        pv[2 * k] = (float)apt[k]->vX;
        pv[2 * k + 1] = (float)apt[k]->vY;
    }
}

void Discard_ResetRecord(DiscardRecord* ptRecord, double vMinX, double vMinY, double vMaxX, double vMaxY) {
    ptRecord->vMinX = vMinX;
    ptRecord->vMinY = vMinY;
    ptRecord->vMaxX = vMaxX;
    ptRecord->vMaxY = vMaxY;
    ptRecord->atCorners[0] = {vMinX, vMinY, 0.0};
    ptRecord->atCorners[1] = {vMaxX, vMinY, 0.0};
    ptRecord->atCorners[2] = {vMinX, vMaxY, 0.0};
    ptRecord->atCorners[3] = {vMaxX, vMaxY, 0.0};
    // The count must be zero before the two calls below, so that the rectangle's own triangles
    // take the first two rows. Older rows are not cleared, just no longer counted.
    ptRecord->nTriangles = 0;
    Discard_AddTriangle(ptRecord, ptRecord->atCorners[0], ptRecord->atCorners[1], ptRecord->atCorners[2]);
    Discard_AddTriangle(ptRecord, ptRecord->atCorners[1], ptRecord->atCorners[2], ptRecord->atCorners[3]);
}

// The eight corners: x +- Width, y +- Height, z +- the larger of the two (each times 2048 units),
// around "Position"; the yaw is never set, so no turn is applied.
static void DiscardTask_ComputeCorners(DiscardTask* p) {
    // These are half extents: a metre is 4096 units, so a width of 5 m reaches 5 * 2048 = 10240
    // units to each side.
    double w = p->vWidth * 2048.0, h = p->vHeight * 2048.0, d = (p->vWidth > p->vHeight ? p->vWidth : p->vHeight) * 2048.0;
    // The bits of i choose the signs of x, y and z: corner 1 is (+, -, -) and corner 6 is (-, +,
    // +). Corners 0 to 3 are thus the lower face, which the DiscardMesh handler relies on.
    for (int i = 0; i < 8; i++)
        p->atCorners[i] = {p->tPosition.vX + ((i & 1) ? w : -w), p->tPosition.vY + ((i & 2) ? h : -h),
                           p->tPosition.vZ + ((i & 4) ? d : -d)};
}

static void DiscardTask_CreateHandler(QTask* ptQTask, void*) {
    DiscardTask* p = reinterpret_cast<DiscardTask*>(ptQTask);
    p->vWidth = p->vHeight = 5.0f;
    // Makes the first update event tell the parent about the new box.
    p->isUpdate = 1;
    DiscardTask_ComputeCorners(p);
    QTaskList_Add(discard.ptBoxes, ptQTask);
}

static void DiscardTask_DeleteHandler(QTask* ptQTask) {
    DiscardTask* p = reinterpret_cast<DiscardTask*>(ptQTask);
    // The box leaves the list and loses its size before the parent hears of it. If the rebuild
    // still sends DiscardMesh to this child, the zero size makes it add nothing.
    QTaskList_RemoveIfPresent(discard.ptBoxes, ptQTask);
    p->vWidth = p->vHeight = 0.0f;
    // Once the events are unregistered the id is 0 and must not be sent.
    if (QTask_GetParent(ptQTask) && discard.hasEvents)
        QTask_TriggerOptionalQTaskEventNoContext(QTask_GetParent(ptQTask), discard.eUpdateDiscardMesh);
}

static void DiscardTask_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    DiscardTask* p = reinterpret_cast<DiscardTask*>(ptQTask);
    // The corners come before the event because the parent's rebuild reads them through
    // DiscardMesh.
    DiscardTask_ComputeCorners(p);
    QTask* ptParent = QTask_GetParent(ptQTask);
    // The context is optional: a non-zero int32 forces the parent's rebuild, while null or zero
    // leaves the choice to isUpdate.
    int isFlag = pxContext && *static_cast<const int32*>(pxContext) != 0;
    if ((isFlag || p->isUpdate) && ptParent) {
        QTask_TriggerOptionalQTaskEventNoContext(ptParent, discard.eUpdateDiscardMesh);
        // One request gives one rebuild; later updates stay quiet until the button or the context
        // asks again.
        p->isUpdate = 0;
    }
    // Only a parent derived from DynCubeObj has a position to measure from. Under another parent
    // the offset and the rectangle keep their old values.
    if (ptParent && QTask_IsQTaskTypeDerived(ptParent->eQTaskType, DynCubeObj_GetType())) {
        const Vector3d& o = reinterpret_cast<QObj*>(ptParent)->tPosition;
        // The subtraction is done in doubles and only the small difference becomes a float, so
        // boxes far from the world's origin stay precise.
        p->tOffset = {(float)(p->tPosition.vX - o.vX), (float)(p->tPosition.vY - o.vY), (float)(p->tPosition.vZ - o.vZ)};
        // With an offset of 1000 and a width of 5 the box runs from 1000 - 10240 = -9240 to 11240
        // in x.
        p->vMinX = p->tOffset.vX - p->vWidth * 2048.0f;
        p->vMaxX = p->tOffset.vX + p->vWidth * 2048.0f;
        p->vMinY = p->tOffset.vY - p->vHeight * 2048.0f;
        p->vMaxY = p->tOffset.vY + p->vHeight * 2048.0f;
    }
}

static void DiscardTask_EnterHandler(QTask*, void*) {}

static void DiscardTask_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    DiscardTask* p = reinterpret_cast<DiscardTask*>(ptQTask);
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    r->tPosition = p->tPosition;
    r->avCleared[0] = r->avCleared[1] = r->avCleared[2] = 0.0f;
    Matrix3_Identity(&r->tOrientation);
    // This is the whole larger side, not half of it: 5 m gives 20480 units.
    r->vRadius = (p->vWidth > p->vHeight ? p->vWidth : p->vHeight) * 4096.0f;
    if (r->zName) snprintf(r->zName, CAMERATARGET_NAME_SIZE, "%s", "DiscardTask");
}

// DiscardMesh (context: the terrain's discard record): the box's two triangles.
static void DiscardTask_DiscardMeshHandler(QTask* ptQTask, void* pxContext) {
    DiscardTask* p = reinterpret_cast<DiscardTask*>(ptQTask);
    // Written as a negation so that a NaN size is turned away along with zero and negative ones.
    if (!(p->vWidth > 0.0f && p->vHeight > 0.0f)) return;
    DiscardRecord* ptRecord = static_cast<DiscardRecord*>(pxContext);
    // The lower face is enough, since the record drops z; the two triangles share the diagonal
    // from corner 1 to corner 2.
    Discard_AddTriangle(ptRecord, p->atCorners[0], p->atCorners[1], p->atCorners[2]);
    Discard_AddTriangle(ptRecord, p->atCorners[1], p->atCorners[2], p->atCorners[3]);
}

void DiscardTask_RegisterTaskType(void) {
    // Each row names the variable that receives the event's id. UpdateDiscardMesh has no handler
    // here because the boxes send it up to their parent.
    static const TaskTypeEvent atEvents[] = {
        {&discard.eDiscardMesh, "DiscardMesh", 1, DiscardTask_DiscardMeshHandler},
        {&discard.eUpdateDiscardMesh, "UpdateDiscardMesh", 0},
    };
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, DiscardTask, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Width", Real32, DiscardTask, vWidth, PARAM_FLAGS_ALL, 0.0, 10000.0),
        PARAM_FIELD_RANGE("Height", Real32, DiscardTask, vHeight, PARAM_FLAGS_ALL, 0.0, 10000.0),
        PARAM_FIELD("Update", PushButton, DiscardTask, isUpdate, PARAM_FLAGS_EDITOR),
    };
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, DiscardTask_CreateHandler},
        {QTASK_EVENT_DELETE, DiscardTask_DeleteHandler},
        {QTASK_EVENT_ENTER, DiscardTask_EnterHandler},
        {TaskParams_GetUpdateInternalDataEvent(), DiscardTask_UpdateInternalDataHandler},
        {QTASK_EVENT_GETCAMERATARGET, DiscardTask_GetCameraTargetHandler},
    };
    const TaskTypeDesc tDesc = {"DiscardTask", (int32)sizeof(DiscardTask), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_ALL,
                                &discard.ptParams, TASKTYPEDESC_TABLE(atEvents)};
    discard.eType = TaskTypeDesc_Register(&tDesc);
    // Set only after the registration above has filled in the two event ids.
    discard.hasEvents = 1;
    // The create handler adds to this list, so no box may be created before this point.
    discard.ptBoxes = QTaskList_New(DISCARD_MAX_BOXES);
}

void DiscardTask_UnregisterTaskType(void) {
    QTaskList_Free(discard.ptBoxes);
    // Cleared so that Discard_PointInBox answers 0 instead of reading the freed list.
    discard.ptBoxes = nullptr;
    TaskTypeDesc_Unregister(&discard.eType);
    discard.eDiscardMesh = discard.eUpdateDiscardMesh = 0;
    discard.hasEvents = 0;
}

int Discard_HasEvents(void) { return discard.hasEvents; }
