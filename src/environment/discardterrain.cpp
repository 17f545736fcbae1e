// `DiscardTerrain` and `DiscardTerrainArea`. A cube snaps to the octree cell of its level that
// holds its position and answers the world's material query with the world's slot 0 (no ground)
// for every point inside it (min faces excluded, max faces included). An area fills its cube
// depth first: a cube whose ground is solid under every 1-metre sample becomes one discard cube,
// any other is split into its eight octants one level down, up to "Max Level". The fill is bounded
// by a budget of probes so that a far "Max Level" cannot run away.
#include "environment/discardterrain.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/matrix3.h"
#include "environment/tilepatch.h"
#include "task/qtask.h"
#include "world/editorrigidobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Scales the editor model's unit cube to a cube's edge.
#define DISCARDTERRAIN_MODEL_SCALE 0.00011625745
// Probes one fill may spend; past it the rest of the area is left unfilled with a warning.
#define DISCARDTERRAIN_FILL_BUDGET (1 << 22)

// Turns a position and a level into an octree cell that overrides ground queries, and generates
// such cells in bulk from vertical ground probes. Control arrives through task events: create sets
// defaults, the update event snaps the stored position to a cell, and the material event tests
// points against the box that the update left behind. The area's update drives the bulk path: it
// deletes its children, then recurses through probing and splitting, and each accepted cell
// becomes a child cube. The static record shared by both types holds their type numbers, undefined
// until registration, so the cube type has to be registered before an area fills.
static struct {
    uint16 eCube, eArea;
    ParamList *ptCubeParams, *ptAreaParams;
} discardterrain = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, nullptr, nullptr};

uint16 DiscardTerrain_GetType(void) { return discardterrain.eCube; }
uint16 DiscardTerrainArea_GetType(void) { return discardterrain.eArea; }

// Levels are freely editable parameters, while a shift by a negative count or by 32 and more is
// undefined in C++. Limiting them to 0..30 keeps the half edge between 2^30 units and 1 unit.
static int32 DiscardTerrain_ClampLevel(int32 nLevel) { return nLevel < 0 ? 0 : (nLevel > 30 ? 30 : nLevel); }

// Half the edge of a cube of the level: 2^30 >> Level units.
static double DiscardTerrain_HalfEdge(int32 nLevel) { return (double)(0x40000000u >> DiscardTerrain_ClampLevel(nLevel)); }

// The radius is half the cube's edge, so the camera's framing follows the level: level 10 gives
// 1048576 units. The context must not be null, but its name buffer may be, and then the name is
// skipped.
static void DiscardTerrain_SetCameraTarget(void* pxContext, const Vector3d* ptPosition, int32 nLevel, const char* zName) {
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    r->tPosition = *ptPosition;
    r->avCleared[0] = r->avCleared[1] = r->avCleared[2] = 0.0f;
    Matrix3_Identity(&r->tOrientation);
    r->vRadius = (float)DiscardTerrain_HalfEdge(nLevel);
    if (r->zName) snprintf(r->zName, CAMERATARGET_NAME_SIZE, "%s", zName);
}

// Both conditions are tested before an event outside the handler table is linked, because the
// handlers linked this way have the signature that takes a context pointer.
static int DiscardTerrain_IsDefined(uint16 eEvent) {
    return QTask_IsQTaskEventDefined(eEvent) && QTask_IsQTaskEventContext(eEvent);
}

/*
==============================================================================
DISCARDTERRAIN
==============================================================================
*/

static void DiscardTerrain_CreateHandler(QTask* ptQTask, void*) {
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(ptQTask);
    // With the minimum equal to the maximum the box is empty, as no value is both above 0 and at
    // most 0. A new cube therefore discards nothing until its first update.
    p->tPosition = p->tCentre = p->tMin = p->tMax = {0.0, 0.0, 0.0};
    p->nLevel = 10;
    p->ptModel = nullptr;
    p->vModelScale = 0.0f;
    p->ptWorld = World_ptCurrentWorld;
    // The links are reset before the object is added, so that the world does not start from
    // whatever the fresh record held.
    DynCubeObj_ResetWorldLinks(&p->tObj);
    if (p->ptWorld) World_AddObject(p->ptWorld, &p->tObj, &p->tPosition, 4096.0f, 2);
}

static void DiscardTerrain_DeleteHandler(QTask* ptQTask) {
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(ptQTask);
    // The world stored in the record is the one to leave, since the register handler may have
    // replaced the one taken at creation.
    if (p->ptWorld) World_RemoveObject(p->ptWorld, &p->tObj);
}

static void DiscardTerrain_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(ptQTask);
    if (p->ptWorld) {
        double a = DiscardTerrain_HalfEdge(p->nLevel);
        // The snapped result goes into separate fields and the edited position stays as entered,
        // so a later change of level snaps from the original point and not from an earlier cell's
        // centre.
        TilePatch_SnapCell(p->ptWorld, &p->tPosition, DiscardTerrain_ClampLevel(p->nLevel), &p->tMin, &p->tMax);
        // The centre is the minimum corner plus the half edge, which holds because the snap and
        // the half edge use the same clamped level.
        p->tCentre = {p->tMin.vX + a, p->tMin.vY + a, p->tMin.vZ + a};
        p->vModelScale = (float)(2.0 * a * DISCARDTERRAIN_MODEL_SCALE);
        World_MoveObjectBox(p->ptWorld, &p->tObj, &p->tCentre, &p->tMin, &p->tMax);
    }
    // A null context or a zero value passes the update on to the children; a non-zero int32 limits
    // it to this cube. This happens even when there is no world to snap in.
    if (!(pxContext && *static_cast<const int32*>(pxContext) != 0))
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

static void DiscardTerrain_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(ptQTask);
    DiscardTerrain_SetCameraTarget(pxContext, &p->tPosition, p->nLevel, "DiscardTerrain");
}

// Linked to both enter events, so entering a cube has no effect of its own.
static void DiscardTerrain_NothingHandler(QTask*, void*) {}

static void DiscardTerrain_InGameEvalHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = 0;
}

// Every point of the query inside the cube (min < p <= max on each axis) has no ground.
static void DiscardTerrain_GetMaterialHandler(QTask* ptQTask, void* pxContext) {
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(ptQTask);
    MaterialQuery* q = static_cast<MaterialQuery*>(pxContext);
    if (!p->ptWorld || !q) return;
    // The count is capped at the world's maximum, so a larger query has its remaining points left
    // unanswered here.
    int32 nPoints = q->nPoints > WORLD_MAX_MATERIAL_POINTS ? WORLD_MAX_MATERIAL_POINTS : q->nPoints;
    for (int32 i = 0; i < nPoints; i++) {
        const Vector3d& v = q->patPoints[i];
        // The half-open test gives a point on a shared face to one cube alone. With neighbours
        // spanning 0 to 8 and 8 to 16 on an axis, the value 8 belongs to the first, and 0 belongs
        // to neither.
        if (p->tMin.vX < v.vX && v.vX <= p->tMax.vX && p->tMin.vY < v.vY && v.vY <= p->tMax.vY && p->tMin.vZ < v.vZ &&
            v.vZ <= p->tMax.vZ) {
            // Both outputs are written together and for inside points alone; what the query
            // already holds for the other points is kept.
            q->papMaterials[i] = p->ptWorld->apQMaterial[0];
            q->abUseTerrain[i] = 0;
        }
    }
}

static void DiscardTerrain_RegisterHandler(QTask* ptQTask, void* pxContext) {
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(ptQTask);
    const DynCubeObjRegisterContext* c = static_cast<const DynCubeObjRegisterContext*>(pxContext);
    // A world given by the context wins over the stored one. It is then remembered, because the
    // material and delete handlers read the world from the record.
    World* ptWorld = c && c->ptWorld ? c->ptWorld : p->ptWorld;
    if (!ptWorld) return;
    p->ptWorld = ptWorld;
    // Registers the box of the last update, so a cube whose level or position changed since needs
    // an update to be found in the right place.
    World_AddObjectBox(ptWorld, &p->tObj, &p->tCentre, &p->tMin, &p->tMax);
}

static void DiscardTerrain_RemoveHandler(QTask* ptQTask, void* pxContext) {
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(ptQTask);
    const DynCubeObjRemoveContext* c = static_cast<const DynCubeObjRemoveContext*>(pxContext);
    World* ptWorld = c && c->ptWorld ? c->ptWorld : p->ptWorld;
    if (ptWorld) World_RemoveObject(ptWorld, &p->tObj);
}

DiscardTerrain* DiscardTerrain_Create(QTask* ptParent, const Vector3d* ptCentre, int32 nLevel) {
    QTask* q = QTask_New(ptParent, discardterrain.eCube, nullptr, __FILE__, __LINE__);
    DiscardTerrain* p = reinterpret_cast<DiscardTerrain*>(q);
    // Level and position are set after the task is made, since the create handler writes its
    // defaults into them, and before the update event, which snaps from them. The centre is
    // dereferenced unchecked and must not be null.
    p->nLevel = nLevel;
    p->tPosition = *ptCentre;
    QTask_TriggerQTaskEvent(q, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return p;
}

void DiscardTerrain_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, DiscardTerrain, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Level", Int32, DiscardTerrain, nLevel, PARAM_FLAGS_ALL),
    };
    // Built anew at each call, unlike the static field table, because several event numbers come
    // from functions at run time.
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, DiscardTerrain_CreateHandler},
        {QTASK_EVENT_DELETE, DiscardTerrain_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), DiscardTerrain_UpdateInternalDataHandler},
        {DynCubeObj_GetInGameEvalEvent(), DiscardTerrain_InGameEvalHandler},
        {DynCubeObj_GetRegisterEvent(), DiscardTerrain_RegisterHandler},
        {DynCubeObj_GetRemoveEvent(), DiscardTerrain_RemoveHandler},
    };
    const TaskTypeDesc tDesc = {"DiscardTerrain", (int32)sizeof(DiscardTerrain), EditorRigidObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_ALL,
                                &discardterrain.ptCubeParams};
    // The type number has to be stored first: the links below attach their handlers to it.
    discardterrain.eCube = TaskTypeDesc_Register(&tDesc);
    uint16 e = discardterrain.eCube;
    if (DiscardTerrain_IsDefined(QTASK_EVENT_ENTER)) QTask_LinkQTaskEventHandler(e, QTASK_EVENT_ENTER, DiscardTerrain_NothingHandler, __FILE__, __LINE__);
    if (DiscardTerrain_IsDefined(QTASK_EVENT_ENTERIMMEDIATELY))
        QTask_LinkQTaskEventHandler(e, QTASK_EVENT_ENTERIMMEDIATELY, DiscardTerrain_NothingHandler, __FILE__, __LINE__);
    if (DiscardTerrain_IsDefined(QTASK_EVENT_GETCAMERATARGET))
        QTask_LinkQTaskEventHandler(e, QTASK_EVENT_GETCAMERATARGET, DiscardTerrain_GetCameraTargetHandler, __FILE__, __LINE__);
    if (DiscardTerrain_IsDefined(QTASK_EVENT_GETMATERIAL))
        QTask_LinkQTaskEventHandler(e, QTASK_EVENT_GETMATERIAL, DiscardTerrain_GetMaterialHandler, __FILE__, __LINE__);
}

void DiscardTerrain_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&discardterrain.eCube); }

/*
==============================================================================
DISCARDTERRAINAREA
==============================================================================
*/

static QTask* DiscardTerrainArea_Task(DiscardTerrainArea* p) {
    // The inverse of the casts in the handlers, which rely on the task being at the very start of
    // the record.
    return &p->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
}

static void DiscardTerrainArea_CreateHandler(QTask* ptQTask, void*) {
    DiscardTerrainArea* p = reinterpret_cast<DiscardTerrainArea*>(ptQTask);
    p->tPosition = {0.0, 0.0, 0.0};
    p->nLevel = 12;
    // With these defaults a fill starts at an edge of 524288 units (128 metres) at level 12 and
    // may go down to 32768 units (8 metres) at level 16.
    p->nMaxLevel = 16;
    p->isCreateCubes = 0;
}

// The area keeps no model; but the object registration it inherits may have put it in the octree,
// which must not keep it once it is gone.
static void DiscardTerrainArea_DeleteHandler(QTask* ptQTask) {
    DiscardTerrainArea* p = reinterpret_cast<DiscardTerrainArea*>(ptQTask);
    ModelObj* m = &p->tRigid.tModelObj;
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
}

// 1 when the ground is solid under every sample of the cube: each vertical probe from the top
// down over the edge hits within it, and 40.96 units above the hit there is ground material.
static int DiscardTerrainArea_IsSolid(World* ptWorld, const Vector3d* ptCentre, double s, int32* pnBudget) {
    // One sample per 4096 units along each side, starting at the minimum corner. An edge of 32768
    // gives n = 8, so offsets run from 0 to 28672 and a solid cube costs 64 probes.
    int32 n = Q_TruncToInt(s / 4096.0);
    double vMinX = ptCentre->vX - s / 2, vMinY = ptCentre->vY - s / 2, vTop = ptCentre->vZ + s / 2;
    for (int32 i = 0; i < n; i++) {
        for (int32 j = 0; j < n; j++) {
            // The budget is charged before the probe, and going below zero reports the cube as not
            // solid. The caller tells this from real open ground by the negative budget.
            if (--*pnBudget < 0) return 0;
            Vector3d tStart = {vMinX + 4096.0 * i, vMinY + 4096.0 * j, vTop};
            // Negative for a downward probe. It is set again for each sample because the probe
            // takes it by pointer.
            double vLength = -s;
            TraceResult tResult = {};
            World_ProbeNextZ(ptWorld, &tStart, &vLength, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
            if (!tResult.isHit || tResult.vDistance > s) return 0;
            Vector3d tAbove = tResult.tHitPoint;
            tAbove.vZ += 40.96;
            void* pxMaterial = nullptr;
            World_GetMaterialAtPoints(ptWorld, &pxMaterial, &tAbove, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
            if (!pxMaterial || !World_IsMaterialFound(pxMaterial)) return 0;
        }
    }
    return 1;
}

static void DiscardTerrainArea_Fill(DiscardTerrainArea* p, World* ptWorld, const Vector3d* ptCentre, double s,
                                    int32 nLevel, int32* pnBudget) {
    // "Max Level" itself is still tried. A cube there that is not solid ends with nothing created,
    // because its eight octants are turned back here.
    if (nLevel > p->nMaxLevel || nLevel > 30 || *pnBudget < 0) return;
    if (DiscardTerrainArea_IsSolid(ptWorld, ptCentre, s, pnBudget)) {
        // The centre lies strictly inside its cell, so the snap in the new cube's update finds
        // that same cell again.
        DiscardTerrain_Create(DiscardTerrainArea_Task(p), ptCentre, nLevel);
        return;
    }
    // Bits 0, 1 and 2 of k choose the upper half in x, y and z: k = 5 is +x, -y, +z. For an edge
    // of 524288 the octant centres are 131072 away on each axis and their edge is 262144. Testing
    // the budget here also stops the outer levels once it is overspent.
    for (int k = 0; k < 8 && *pnBudget >= 0; k++) {
        Vector3d c = {ptCentre->vX + ((k & 1) ? s / 4 : -s / 4), ptCentre->vY + ((k & 2) ? s / 4 : -s / 4),
                      ptCentre->vZ + ((k & 4) ? s / 4 : -s / 4)};
        DiscardTerrainArea_Fill(p, ptWorld, &c, s / 2, nLevel + 1, pnBudget);
    }
}

static void DiscardTerrainArea_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    DiscardTerrainArea* p = reinterpret_cast<DiscardTerrainArea*>(ptQTask);
    World* ptWorld = p->tRigid.tModelObj.ptWorld ? p->tRigid.tModelObj.ptWorld : World_ptCurrentWorld;
    // Leaving here keeps a pending "Create cubes" request set, so it is carried out by a later
    // update that has a world.
    if (!ptWorld) return;
    int32 nLevel = DiscardTerrain_ClampLevel(p->nLevel);
    double a = DiscardTerrain_HalfEdge(nLevel);
    TilePatch_SnapCell(ptWorld, &p->tPosition, nLevel, &p->tMin, &p->tMax);
    QObj* ptQObj = &p->tRigid.tModelObj.tDynCubeObj.tQObj;
    ptQObj->tPosition = {p->tMin.vX + a, p->tMin.vY + a, p->tMin.vZ + a};
    // Half the cube's diagonal, the smallest sphere around the centre that reaches the corners:
    // about 454047 units at level 12.
    ptQObj->vRadius = (float)(a * std::sqrt(3.0));
    // Snapping is done at each update, but the costly fill and the loss of the present children
    // happen on request alone.
    if (!p->isCreateCubes) return;
    // The children go before the probing starts, because a cube from an earlier fill would still
    // answer the material queries inside it, and the new cubes would be added to the old. Children
    // of other types are deleted as well.
    QTask_DeleteChildren(ptQTask);
    int32 nBudget = DISCARDTERRAIN_FILL_BUDGET;
    DiscardTerrainArea_Fill(p, ptWorld, &ptQObj->tPosition, 2.0 * a, nLevel, &nBudget);
    // Negative means a probe was refused. A budget of exactly 0 gives no warning: a solid cube of
    // level 8, 2048 by 2048 samples, spends all 4194304 probes and is still complete.
    if (nBudget < 0)
        Error_Warning("DiscardTerrainArea: more than %d ground probes; the rest of the area is left unfilled",
                      DISCARDTERRAIN_FILL_BUDGET);
    // Cleared even after an incomplete fill, so the next update does not delete the cubes and
    // repeat the work.
    p->isCreateCubes = 0;
}

static void DiscardTerrainArea_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    DiscardTerrainArea* p = reinterpret_cast<DiscardTerrainArea*>(ptQTask);
    DiscardTerrain_SetCameraTarget(pxContext, &p->tPosition, p->nLevel, "DiscardArea");
}

void DiscardTerrainArea_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, DiscardTerrainArea, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Level", Int32, DiscardTerrainArea, nLevel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max Level", Int32, DiscardTerrainArea, nMaxLevel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Create cubes", Bool8, DiscardTerrainArea, isCreateCubes, PARAM_FLAGS_ALL),
    };
    // There is no material handler among these or linked below: the area's own box discards
    // nothing, and the effect comes from its child cubes.
    const QTaskHandlerRow at[] = {
        {QTASK_EVENT_CREATE, DiscardTerrainArea_CreateHandler},
        {QTASK_EVENT_DELETE, DiscardTerrainArea_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), DiscardTerrainArea_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"DiscardTerrainArea", (int32)sizeof(DiscardTerrainArea), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(at), TASKFILES_SAVE_ALL,
                                &discardterrain.ptAreaParams};
    discardterrain.eArea = TaskTypeDesc_Register(&tDesc);
    if (DiscardTerrain_IsDefined(QTASK_EVENT_GETCAMERATARGET))
        QTask_LinkQTaskEventHandler(discardterrain.eArea, QTASK_EVENT_GETCAMERATARGET,
                                    DiscardTerrainArea_GetCameraTargetHandler, __FILE__, __LINE__);
}

void DiscardTerrainArea_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&discardterrain.eArea); }
