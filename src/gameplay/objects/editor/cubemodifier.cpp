// The cube-modifier type and its slot table. The cube is computed when the parameters change; the
// octree origin is the world's (set by the level's `Origo`).
#include "gameplay/objects/editor/cubemodifier.h"

#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "world/editorrigidobj.h"
#include "world/qobj.h"
#include "world/world.h"

// Keeps a fixed table of cube modifiers and works out, for each one holding a slot, the octree
// cell that contains its position at its level. Creation claims a slot and deletion gives it back,
// with nCount following the number of filled entries. A task's nSlot is its index in the table, or
// -1 when none was free, and the parameter update computes a cube only for a task with a slot. The
// camera target handler needs no slot, as it works from position and level alone.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    CubeModifier* aptSlot[CUBEMODIFIER_SLOTS] = {};
    int32 nCount = 0;
} cubemodifier;

uint16 CubeModifier_GetTypeId(void) { return cubemodifier.eType; }
int32 CubeModifier_GetCount(void) { return cubemodifier.nCount; }

static CubeModifier* CubeModifier_Of(QTask* ptQTask) { return reinterpret_cast<CubeModifier*>(ptQTask); }

// Half the side of a level's cube: 2^30 shifted by the low five bits of the level.
static int64 CubeModifier_Half(int32 nLevel) { return (int64)(0x40000000u >> (nLevel & 31)); }

// Works in octree coordinates: add the origin, snap down to a multiple of the side, subtract the
// origin again. At level 10 the side is 2097152; with origin 100, x = 50 becomes 150, snaps to 0
// and gives a cube from -100 to 2097052. With origin 0, x = -5 snaps to -2097152 and the cube ends
// at 0.
void CubeModifier_ComputeCube(const Vector3d* ptPosition, int32 nLevel, const int32* anOrigin, Vector3d* ptMin,
                              Vector3d* ptMax) {
    // The side has to be a power of two, since the mask below clears exactly the bits under it.
    const int64 nSide = 2 * CubeModifier_Half(nLevel);
    const double av[3] = {ptPosition->vX, ptPosition->vY, ptPosition->vZ};
    double avMin[3];
    for (int32 k = 0; k < 3; k++) {
        // Clearing the low bits of the two's-complement value takes a negative point down to its
        // cube's corner, as the octree's cells lie.
        int64 c = (int64)Q_TruncToInt(av[k] + (double)anOrigin[k]) & ~(nSide - 1);
        avMin[k] = (double)(c - anOrigin[k]);
    }
    *ptMin = Vector3d{avMin[0], avMin[1], avMin[2]};
    *ptMax = Vector3d{avMin[0] + (double)nSide, avMin[1] + (double)nSide, avMin[2] + (double)nSide};
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void CubeModifier_CreateHandler(QTask* ptQTask, void*) {
    CubeModifier* m = CubeModifier_Of(ptQTask);
    // The world is fixed at creation; a later change of the current world does not move this task
    // to another origin.
    m->ptWorld = World_ptCurrentWorld;
    m->tPosition = m->tMin = m->tMax = Vector3d{0.0, 0.0, 0.0};
    m->nLevel = 10;
    m->zExpression[0] = 0;
    m->nSlot = -1;
    // The lowest free slot is taken, so one given back by a deleted task is used again.
    for (int32 i = 0; i < CUBEMODIFIER_SLOTS; i++)
        if (!cubemodifier.aptSlot[i]) {
            cubemodifier.aptSlot[i] = m;
            m->nSlot = i;
            cubemodifier.nCount++;
            return;
        }
    Error_Warning("CubeModifier: all %d slots are used; this one stays inactive", CUBEMODIFIER_SLOTS);
}

static void CubeModifier_DeleteHandler(QTask* ptQTask) {
    CubeModifier* m = CubeModifier_Of(ptQTask);
    // The table is cleared on registration, so a stored index alone does not prove ownership;
    // without the comparison a task from before could empty another's slot and throw the count
    // off.
    if (m->nSlot < 0 || cubemodifier.aptSlot[m->nSlot] != m) return;
    cubemodifier.aptSlot[m->nSlot] = nullptr;
    cubemodifier.nCount--;
}

static void CubeModifier_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    CubeModifier* m = CubeModifier_Of(ptQTask);
    if (m->nSlot < 0) return;
    static const int32 anNone[3] = {0, 0, 0};
    // The offset is read at each update, so a cube computed before the world's origin changes
    // keeps its old bounds until the next update. Without a world the origin counts as zero.
    const int32* anOrigin = m->ptWorld ? m->ptWorld->anOffset : anNone;
    CubeModifier_ComputeCube(&m->tPosition, m->nLevel, anOrigin, &m->tMin, &m->tMax);
}

static void CubeModifier_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    if (!r) return;
    CubeModifier* m = CubeModifier_Of(ptQTask);
    // The view centres on the modifier's own position, not on the middle of its cube.
    r->tPosition = m->tPosition;
    r->avCleared[0] = r->avCleared[1] = r->avCleared[2] = 0.0f;
    Matrix3_Identity(&r->tOrientation);
    // Four halves make two full sides, so the radius grows with the cube: 4194304 at level 10,
    // half that at level 11.
    r->vRadius = (float)(4 * CubeModifier_Half(m->nLevel));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void CubeModifier_RegisterTaskType(void) {
    memset(cubemodifier.aptSlot, 0, sizeof(cubemodifier.aptSlot));
    cubemodifier.nCount = 0;
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, CubeModifier, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Level", Int32, CubeModifier, nLevel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Expression", String256, CubeModifier, zExpression, PARAM_FLAGS_ALL),
    };
    // The update event's number comes from a call, so this table is built afresh at each
    // registration.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, CubeModifier_CreateHandler},
        {QTASK_EVENT_GETCAMERATARGET, CubeModifier_GetCameraTargetHandler},
        {QTASK_EVENT_DELETE, CubeModifier_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), CubeModifier_UpdateInternalDataHandler},
    };
    // EditorRigidObj has to be registered before this type to become its parent; otherwise the
    // modifier falls back to the plain task base.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"CubeModifier", (int32)sizeof(CubeModifier), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &cubemodifier.ptList};
    cubemodifier.eType = TaskTypeDesc_Register(&tDesc);
}

void CubeModifier_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&cubemodifier.eType); }
