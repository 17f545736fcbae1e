// Vehicles: registration (the type, its criterion and its two events), the set-up and controls,
// the keyframe snapshot, the vehicle block of a physics type and the vehicle criterion of the
// area activation. Concrete vehicles of the level objects call these; main thread only.
#include "world/physics/vehicle.h"

#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "app/datascript.h"
#include "app/tasktypedesc.h"
#include "world/physics/physicsobjtype.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/areaactivate.h"
#include "world/world.h"

// Common behaviour for driven objects on top of PhysicsObj, tied together by one static record of
// ids and a borrowed list pointer. Registration obtains the type, event and criterion ids, and the
// getters only hand them out, so they mean something only after Vehicle_RegisterTaskType has run.
// After that, control arrives through task events: the handlers reach the snapshot, type block and
// camera code, while the area activation calls the counting function directly. Create, Delete and
// Run end in a fatal error here, so a concrete type has to supply its own and call Vehicle_Setup
// from its Create.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eHitZoneDestroyed = 0, eTraceHitZone = 0;
    uint32 nCriteriaBit = 0;
    QTaskList* ptList = nullptr;
} vehicle;

// Render list of a vehicle whose controls were reset.
static const int32 vehicle_nRenderList = 7;

uint16 Vehicle_GetTaskType(void) { return vehicle.eType; }
uint16 Vehicle_GetHitZoneDestroyedEvent(void) { return vehicle.eHitZoneDestroyed; }
uint16 Vehicle_GetTraceHitZoneEvent(void) { return vehicle.eTraceHitZone; }
uint32 Vehicle_GetCriteriaBit(void) { return vehicle.nCriteriaBit; }
// Keeps the caller's pointer without copying the list, so the list has to outlive its use here or
// be replaced by null before it goes.
void Vehicle_SetList(QTaskList* ptList) { vehicle.ptList = ptList; }

// The model object is embedded by value, so the returned pointer points into the vehicle itself
// and is valid exactly as long as the vehicle is.
static inline ModelObj* Vehicle_Model(Vehicle* ptVehicle) { return &ptVehicle->tPhysics.tRigid.tModelObj; }

/*
==============================================================================
SET-UP, CONTROLS AND SNAPSHOTS
==============================================================================
*/

void Vehicle_ResetControls(Vehicle* ptVehicle) {
    for (int32& n : ptVehicle->anControl) n = 0;
    ptVehicle->isControlFlag = 0;
    // Vehicle_Setup does not touch the render list; only this reset does. A concrete type that
    // uses another list has to set it again after calling here.
    Vehicle_Model(ptVehicle)->tDynCubeObj.nRenderList = vehicle_nRenderList;
}

// The parts of the vehicle (the magic objects of its model) are made by the model object when it
// receives its model and kept in its container; the set-up does not make a second container.
void Vehicle_Setup(Vehicle* ptVehicle) {
    PhysicsObj_InitBody(&ptVehicle->tPhysics);
    for (int32& n : ptVehicle->anControl) n = 0;
    ptVehicle->isControlFlag = 0;
}

// The byte layout is shared with Vehicle_LoadState, so an offset changed here must change there
// too. The last control ends at 80 + 8 x 4 = 112, which is VEHICLE_SNAPSHOT_SIZE; no length is
// passed, so the buffer must hold that many bytes.
void Vehicle_StoreState(Vehicle* ptVehicle, VehicleKeyframeContext* ptContext) {
    uint8* p = ptContext->pbBuffer;
    const RigidBody* B = &ptVehicle->tPhysics.tBody;
    const ModelObj* M = Vehicle_Model(ptVehicle);
    Bytes_PutF32(p + 0, B->vVelocity.vX);
    Bytes_PutF32(p + 4, B->vVelocity.vY);
    Bytes_PutF32(p + 8, B->vVelocity.vZ);
    const Vector3d& t = M->tDynCubeObj.tQObj.tPosition;
    // The velocity ends at byte 12 and the doubles start at 16; bytes 12 to 15 are not written and
    // keep what the buffer held.
    Bytes_PutF64(p + 16, t.vX);
    Bytes_PutF64(p + 24, t.vY);
    Bytes_PutF64(p + 32, t.vZ);
    for (int32 k = 0; k < 9; k++) Bytes_PutF32(p + 40 + 4 * k, M->tOrientation.avM[k]);
    Bytes_Put32(p + 76, (uint32)M->tOrientation.nCount);
    for (int32 k = 0; k < VEHICLE_CONTROLS; k++) Bytes_Put32(p + 80 + 4 * k, (uint32)ptVehicle->anControl[k]);
    ptContext->tPosition = t;
}

// Skips bytes 16 to 39, where the position lies, so the caller has to place the vehicle itself for
// the restored state to match the saved one.
void Vehicle_LoadState(const uint8* p, Vehicle* ptVehicle) {
    RigidBody* B = &ptVehicle->tPhysics.tBody;
    ModelObj* M = Vehicle_Model(ptVehicle);
    B->vVelocity = Vector3{Bytes_GetF32(p + 0), Bytes_GetF32(p + 4), Bytes_GetF32(p + 8)};
    for (int32 k = 0; k < 9; k++) M->tOrientation.avM[k] = Bytes_GetF32(p + 40 + 4 * k);
    // The product count belongs to the nine floats: restoring both lets the matrix go on from the
    // same count it had when saved.
    M->tOrientation.nCount = (int32)Bytes_Get32(p + 76);
    for (int32 k = 0; k < VEHICLE_CONTROLS; k++) ptVehicle->anControl[k] = (int32)Bytes_Get32(p + 80 + 4 * k);
}

/*
==============================================================================
THE VEHICLE BLOCK OF A PHYSICS TYPE
==============================================================================
*/

int PhysicsObjType_ParseParameters(ScriptArgList* ptArgs, VehiclePhysicsType* ptBlock, int32* pnIndex) {
    // Reading advances a local index. If the first check fails, *pnIndex is untouched; if the
    // second fails, it stands just after the surface count, with avParam already overwritten but
    // nSurfaces and the surfaces not.
    int32 i = *pnIndex;
    // Ten floats, the surface count, seven per surface, the length and two angles.
    if (!Script_IsArgumentValid(ptArgs, i + VEHICLE_PARAMS)) {
        Script_Warning("DefinePhysicsObjType: the vehicle values are missing");
        return 0;
    }
    for (float& v : ptBlock->avParam) v = (float)Script_GetFloatArg(ptArgs, i++);
    int32 nSurfaces = Script_GetIntArg(ptArgs, i++);
    // A negative count would move the check below backwards, so it is taken as no surfaces.
    if (nSurfaces < 0) nSurfaces = 0;
    // Tests the index of the last value needed, the second angle. With a start index of 0 and 2
    // surfaces, the count is at 10, i is now 11, and the last value is at 11 + 14 + 2 = 27.
    if (!Script_IsArgumentValid(ptArgs, i + 7 * nSurfaces + 2)) {
        Script_Warning("DefinePhysicsObjType: %d vehicle surfaces announced, too few values follow", nSurfaces);
        *pnIndex = i;
        return 0;
    }
    if (nSurfaces > VEHICLE_MAX_SURFACES)
        Script_Warning("DefinePhysicsObjType: %d vehicle surfaces, the block keeps %d", nSurfaces, VEHICLE_MAX_SURFACES);
    ptBlock->nSurfaces = nSurfaces < VEHICLE_MAX_SURFACES ? nSurfaces : VEHICLE_MAX_SURFACES;
    // Runs over the announced count, not the kept one. With 10 surfaces, the last two still
    // consume 14 arguments, so the length and angles are read from their right places.
    for (int32 s = 0; s < nSurfaces; s++) {
        float v[7];
        for (float& x : v) x = (float)Script_GetFloatArg(ptArgs, i++);
        if (s >= VEHICLE_MAX_SURFACES) continue;
        // Order of the seven values: factor, point, direction. Only the point is scaled from
        // metres to world units, so 1.5 becomes 6144; the direction is normalised by
        // PhysicsSurface_Set.
        Vector3 tPoint{v[1] * 4096.0f, v[2] * 4096.0f, v[3] * 4096.0f}, tDirection{v[4], v[5], v[6]};
        PhysicsSurface_Set(&ptBlock->atSurface[s], v[0], &tPoint, &tDirection);
    }
    ptBlock->vLength = (float)Script_GetFloatArg(ptArgs, i++) * 4096.0f;
    // Halves the full angle and converts it to radians: 60 degrees is stored as about 0.5236.
    ptBlock->vHalfAngle1 = (float)Script_GetFloatArg(ptArgs, i++) * 0.5f * 0.017453292f;
    ptBlock->vHalfAngle2 = (float)Script_GetFloatArg(ptArgs, i++) * 0.5f * 0.017453292f;
    *pnIndex = i;
    return 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void Vehicle_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
    // Reached only if a concrete type leaves this event without a handler of its own, or a plain
    // Vehicle is created.
    Error_FatalExit("Vehicle create handler must be overloaded");
}
static void Vehicle_DeleteHandler(QTask* ptQTask) {
    (void)ptQTask;
    Error_FatalExit("Vehicle delete handler must be overloaded");
}
static void Vehicle_RunHandler(QTask* ptQTask) {
    (void)ptQTask;
    Error_FatalExit("Vehicle run handler must be overloaded");
}

static void Vehicle_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    Vehicle* V = reinterpret_cast<Vehicle*>(ptQTask);
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    const ModelObj* M = Vehicle_Model(V);
    r->tPosition = M->tDynCubeObj.tQObj.tPosition;
    const Vector3& v = V->tPhysics.tBody.vVelocity;
    // The three floats of avCleared carry the velocity for a vehicle, in world axes and per tick.
    r->avCleared[0] = v.vX;
    r->avCleared[1] = v.vY;
    r->avCleared[2] = v.vZ;
    r->tOrientation = M->tOrientation;
    r->vRadius = RigidDynCubeObj_GetRadius(&V->tPhysics.tRigid);
    r->zName = nullptr;
}

static void Vehicle_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    Vehicle_StoreState(reinterpret_cast<Vehicle*>(ptQTask), static_cast<VehicleKeyframeContext*>(pxContext));
}

static void Vehicle_ParseTypeHandler(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    DataScriptParseRequest* R = static_cast<DataScriptParseRequest*>(pxContext);
    int32 nIndex = R->nIndex;
    // The result is not passed on; the request only learns how many arguments were read. After a
    // failure that is 0 or 11, depending on which check stopped the parse.
    PhysicsObjType_ParseParameters(R->ptArgs, static_cast<VehiclePhysicsType*>(R->pxBlock), &nIndex);
    R->nConsumed = nIndex - R->nIndex;
}

static void Vehicle_TypeSizeHandler(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    *static_cast<int32*>(pxContext) = (int32)sizeof(VehiclePhysicsType);
}

// Vehicles do not follow a parent: their physics places them.
static void Vehicle_IgnoreAttachment(QTask* ptQTask) { (void)ptQTask; }

// "CRITERIA_VEHICLE": the vehicles of the level's list whose position lies inside the area.
static void Vehicle_CountInArea(AreaActivateCount* ptCount) {
    // Cleared before the list is tested, so a missing list gives a count of 0 and not a leftover
    // value.
    ptCount->nCount = 0;
    if (!vehicle.ptList) return;
    for (int32 i = 0; i < vehicle.ptList->nCount; i++) {
        // Reads the position straight through the task pointer, so every entry of the list must be
        // a task that begins with a QObj, as a Vehicle does.
        const QObj* o = reinterpret_cast<const QObj*>(vehicle.ptList->aptQTask[i]);
        if (AreaActivate_IsPointInside(&o->tPosition, ptCount->ptArea)) ptCount->nCount++;
    }
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void Vehicle_RegisterTaskType(void) {
    // The parent type and the physics type's events are looked up while the tables below are
    // built, so their modules have to be registered before this one.
    vehicle.nCriteriaBit = AreaActivate_RegisterCriteria("CRITERIA_VEHICLE", Vehicle_CountInArea);
    static const TaskTypeEvent atEvents[] = {
        {&vehicle.eHitZoneDestroyed, "HitZoneDestroyed", 1},
        {&vehicle.eTraceHitZone, "TraceHitZone", 1},
    };
    // Registration with the world is inherited: the model object's handlers already take the
    // container's entries (wheels, seats) into and out of the world with the vehicle.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Vehicle_CreateHandler},
        {QTASK_EVENT_DELETE, Vehicle_DeleteHandler},
        {QTASK_EVENT_RUN, Vehicle_RunHandler},
        {QTASK_EVENT_GETCAMERATARGET, Vehicle_GetCameraTargetHandler},
        {PhysicsObjType_GetParseEvent(), Vehicle_ParseTypeHandler},
        {PhysicsObjType_GetSizeEvent(), Vehicle_TypeSizeHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Vehicle_IgnoreAttachment},
    };
    const TaskTypeDesc tDesc = {"Vehicle", (int32)sizeof(Vehicle), PhysicsObj_GetTaskType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, nullptr,
                                TASKTYPEDESC_TABLE(atEvents)};
    vehicle.eType = TaskTypeDesc_Register(&tDesc);
    // Kept as a signed 32-bit value so that a negative result, meaning no such event, can be told
    // apart before the cast to uint16. Without the event, the type is still registered but saves
    // no keyframes.
    int32 eSaveKeyframe = QTask_FindEvent("SaveKeyframe", 1);
    if (eSaveKeyframe >= 0)
        QTask_LinkQTaskEventHandler(vehicle.eType, (uint16)eSaveKeyframe, Vehicle_SaveKeyframeHandler, __FILE__, __LINE__);
}

// Undoes registration in reverse order, the type first and then the criterion. The bit is cleared
// last because the call before it still needs it.
void Vehicle_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&vehicle.eType);
    AreaActivate_UnregisterCriteria(vehicle.nCriteriaBit);
    vehicle.nCriteriaBit = 0;
}
