// The origin marker type. The base origin is taken once, on the first update, so that a level's
// octree keeps one origin however the marker is moved afterwards. The rigid object's Delete takes
// it out of the octree.
#include "gameplay/objects/editor/origo.h"

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/world.h"

// Keeps an editor object whose first parameter update fixes the origin of its world, and whose
// later updates only publish how far it has moved since. Creation places the object at zero in the
// current world, and the update handler then works out the origin, publishes it and moves the
// object to its place relative to the base. The published values are shared by the module, so with
// several markers the last one updated is the one that is read.
#define ORIGO_RADIUS 4096.0f

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    Vector3d tPublished{0.0, 0.0, 0.0};
    int32 anShift[3] = {0, 0, 0};
} origo;

uint16 Origo_GetType(void) { return origo.eType; }
const Vector3d* Origo_GetPublishedPosition(void) { return &origo.tPublished; }
const int32* Origo_GetShift(void) { return origo.anShift; }

static Origo* Origo_Of(QTask* ptQTask) { return reinterpret_cast<Origo*>(ptQTask); }
static DynCubeObj* Origo_Cube(Origo* o) { return &o->tRigid.tModelObj.tDynCubeObj; }

// For example, 5.9 becomes 5 and then 4, while -3.7 becomes -3 and then -4.
void Origo_OriginOf(const Vector3d* p, int32* an) {
    const double av[3] = {p->vX, p->vY, p->vZ};
    // Clearing the lowest bit of the two's-complement value takes an odd negative value down.
    for (int32 k = 0; k < 3; k++) an[k] = (int32)((uint32)Q_TruncToInt(av[k]) & ~1u);
}

// No base origin is taken here because the position parameter is still zero. Clearing
// isInitialised leaves that to the first update.
static void Origo_CreateHandler(QTask* ptQTask, void*) {
    Origo* o = Origo_Of(ptQTask);
    o->ptWorld = World_ptCurrentWorld;
    o->tPositionParam = Vector3d{0.0, 0.0, 0.0};
    for (int32 k = 0; k < 3; k++) o->anCurrent[k] = o->anBase[k] = 0;
    o->isInitialised = 0;
    ModelObj_InitInstance(&o->tRigid.tModelObj, o->ptWorld);
    o->tRigid.nCollisionLod = -1;  // a marker: nothing collides with it
    o->tRigid.nRegisterKind = 2;
    // The register kind is passed along here, so it must be set before this call. Without a world
    // the marker stays out of the octree.
    if (o->ptWorld) World_AddObject(o->ptWorld, Origo_Cube(o), &o->tPositionParam, ORIGO_RADIUS, o->tRigid.nRegisterKind);
}

static void Origo_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Origo* o = Origo_Of(ptQTask);
    Origo_OriginOf(&o->tPositionParam, o->anCurrent);
    // Runs once for each marker. Taking the base again on a later move would shift the octree's
    // origin under objects already placed by it.
    if (!o->isInitialised) {
        o->isInitialised = 1;
        for (int32 k = 0; k < 3; k++) o->anBase[k] = o->anCurrent[k];
        if (o->ptWorld)
            for (int32 k = 0; k < 3; k++) o->ptWorld->anOffset[k] = o->anBase[k];
    }
    origo.tPublished = o->tPositionParam;
    // A marker whose base is 100 and whose current origin is 104 publishes -4 on that axis.
    for (int32 k = 0; k < 3; k++) origo.anShift[k] = o->anBase[k] - o->anCurrent[k];
    // The octree works relative to the base origin, so a position of 101.5 with a base of 100 is
    // placed at 1.5. The fraction is kept, as only the origin is made whole.
    Vector3d tPlace{o->tPositionParam.vX - o->anBase[0], o->tPositionParam.vY - o->anBase[1],
                    o->tPositionParam.vZ - o->anBase[2]};
    o->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = tPlace;
    // Only an object that is in the octree can be moved in it, and one created without a world has
    // no octree to move in.
    if (o->ptWorld && DynCubeObj_IsRegistered(Origo_Cube(o))) World_MoveObject(o->ptWorld, Origo_Cube(o), &tPlace, ORIGO_RADIUS);
}

static void Origo_GetCameraTargetHandler(QTask* ptQTask, void* pxContext) {
    CameraTargetRecord* r = static_cast<CameraTargetRecord*>(pxContext);
    if (!r) return;
    Origo* o = Origo_Of(ptQTask);
    // The camera gets the position as entered, not the place relative to the base that the octree
    // uses.
    r->tPosition = o->tPositionParam;
    Matrix3_Identity(&r->tOrientation);
    r->vRadius = RigidDynCubeObj_GetRadius(&o->tRigid);
}

static void Origo_NothingHandler(QTask*, void*) {}
// Answers with 0 through the caller's int32, and leaves it alone when no context is given.
static void Origo_InGameEvalHandler(QTask*, void* pxContext) {
    if (pxContext) *static_cast<int32*>(pxContext) = 0;
}

void Origo_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Origo, tPositionParam, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Origo_CreateHandler},
        {QTASK_EVENT_ENTER, Origo_NothingHandler},
        {QTASK_EVENT_GETCAMERATARGET, Origo_GetCameraTargetHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Origo_UpdateInternalDataHandler},
        {QTASK_EVENT_GETNEXTZ, static_cast<QTaskEventHandler>(nullptr)},
        {QTASK_EVENT_GETMATERIAL, static_cast<QTaskEventHandler>(nullptr)},
        {QTASK_EVENT_TRACELINES, static_cast<QTaskEventHandler>(nullptr)},
        {QTASK_EVENT_LINEOFSIGHT, static_cast<QTaskEventHandler>(nullptr)},
        {QTASK_EVENT_COLLISIONEVAL, static_cast<QTaskEventHandler>(nullptr)},
        {DynCubeObj_GetInGameEvalEvent(), Origo_InGameEvalHandler},
    };
    uint16 eParent = RigidDynCubeObj_GetType();
    // Falls back to the plain task type when the rigid object's type is not registered at this
    // point.
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"Origo", (int32)sizeof(Origo), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &origo.ptList};
    origo.eType = TaskTypeDesc_Register(&tDesc);
    int32 eClosest = QTask_FindEvent("GetClosestVertex", 1);
    if (eClosest >= 0) QTask_LinkQTaskEventHandler(origo.eType, (uint16)eClosest, nullptr, __FILE__, __LINE__);
}

void Origo_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&origo.eType); }
