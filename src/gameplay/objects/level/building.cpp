// The building task type: creation in the octree, the model and placement applied on
// "UpdateInternalData", following a parent with the parameters rewritten, registration in a world
// with its rooms and children, and its editor list.
#include "gameplay/objects/level/building.h"

#include <cstddef>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "game/gameservices.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/rigidmodelobj.h"
#include "world/shadowvolume.h"
#include "world/world.h"
#include "world/worldquery.h"

#define BUILDING_REGISTER_KIND 2

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} building;

uint16 Building_GetType(void) { return building.eType; }

static Building* B(QTask* ptQTask) { return reinterpret_cast<Building*>(ptQTask); }
static ModelObj* M(Building* b) { return &b->tSectorObject.tSector.tRigid.tModelObj; }
static DynCubeObj* D(Building* b) { return &M(b)->tDynCubeObj; }

// The radius it stands in the octree with: its model's, or 1 without a model.
static float Building_Radius(Building* b) {
    return M(b)->ptModel ? RigidDynCubeObj_GetRadius(&b->tSectorObject.tSector.tRigid) : 1.0f;
}

// The interior query: the parent chain is asked where the building hangs (nowhere for a building
// placed in the level itself).
static void Building_Reattach(Building* b) { ModelObj_Reattach(M(b)); }

// In the world at the editor position: moved when already there.
static void Building_Place(Building* b, World* ptWorld) {
    if (!ptWorld) {
        D(b)->tQObj.tPosition = b->vPositionParam;
        return;
    }
    if (DynCubeObj_IsRegistered(D(b)))
        World_MoveObject(ptWorld, D(b), &b->vPositionParam, Building_Radius(b));
    else
        World_AddObject(ptWorld, D(b), &b->vPositionParam, Building_Radius(b), BUILDING_REGISTER_KIND);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void Building_CreateHandler(QTask* ptQTask, void* pxContext) {
    Building* b = B(ptQTask);
    QTask_CallBaseHandler(ptQTask, building.eType, QTASK_EVENT_CREATE, pxContext);
    const Vector3d tZero{0, 0, 0};
    if (M(b)->ptWorld) World_AddObject(M(b)->ptWorld, D(b), &tZero, 1.0f, BUILDING_REGISTER_KIND);
    Building_Reattach(b);
    b->tOrientationParam = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    memset(b->zModel, 0, sizeof(b->zModel));
    b->vPositionParam = tZero;
}

static void Building_DeleteHandler(QTask* ptQTask) {
    Building* b = B(ptQTask);
    if (M(b)->ptWorld && DynCubeObj_IsRegistered(D(b))) World_RemoveObject(M(b)->ptWorld, D(b));
    QTask_CallBaseHandlerNoContext(ptQTask, building.eType, QTASK_EVENT_DELETE);
}

// The inside ambient is carried by object files, not shown in the editor.
static const ParamField building_atFields[] = {
    PARAM_FIELD("Position", ObjectPos, Building, vPositionParam, PARAM_FLAGS_ALL),
    PARAM_FIELD("Orientation", Real32x9, Building, tOrientationParam, PARAM_FLAGS_ALL),
    PARAM_FIELD("Model", String16, Building, zModel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Inside ambient", RGB, SectorObject, avColour, PARAM_FLAG_FILE),
};

static void Building_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Building* b = B(ptQTask);
    ModelObj* m = M(b);
    // The orientation first: the rooms and the shadow mask are made in it.
    SectorObject_SetOrientation(&b->tSectorObject, &b->tOrientationParam);
    char zModel[BUILDING_MODEL_SIZE + 1] = {};
    memcpy(zModel, b->zModel, BUILDING_MODEL_SIZE);
    SectorObject_SetModel(zModel[0] ? MTP_GetVirModel(zModel) : nullptr, &b->tSectorObject);
    Building_Place(b, m->ptWorld);
    Building_Reattach(b);
    SectorObject_UpdateAttachments(&b->tSectorObject);
}

static void Building_UpdateAttachmentHandler(QTask* ptQTask) {
    Building* b = B(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, building.eType, ModelObj_GetUpdateAttachmentEvent());
    b->tOrientationParam = M(b)->tOrientation;
    b->vPositionParam = D(b)->tQObj.tPosition;
}

static void Building_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    Building* b = B(ptQTask);
    const DynCubeObjRegisterContext* c = static_cast<const DynCubeObjRegisterContext*>(pxContext);
    if (c && c->ptWorld) {
        M(b)->ptWorld = c->ptWorld;
        Building_Place(b, c->ptWorld);
    }
    QTask_CallBaseHandler(ptQTask, building.eType, DynCubeObj_GetRegisterEvent(), pxContext);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void Building_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    Building* b = B(ptQTask);
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
    QTask_CallBaseHandler(ptQTask, building.eType, DynCubeObj_GetRemoveEvent(), pxContext);
    if (M(b)->ptWorld && DynCubeObj_IsRegistered(D(b))) World_RemoveObject(M(b)->ptWorld, D(b));
}

// Once its level is loaded (an object file or a save game), the model's shadow volumes stand with it.
static void Building_UpdateInternalDataAfterLoadHandler(QTask* ptQTask) {
    Building* b = B(ptQTask);
    ShadowVolume_AttachToModel(M(b)->ptModel, ptQTask, &D(b)->tQObj.tPosition, &M(b)->tOrientation);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Building_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Building_CreateHandler},
        {QTASK_EVENT_DELETE, Building_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Building_UpdateInternalDataHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), Building_UpdateInternalDataAfterLoadHandler},
        {DynCubeObj_GetRemoveEvent(), Building_DynCubeObjRemoveHandler},
        {DynCubeObj_GetRegisterEvent(), Building_DynCubeObjRegisterHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Building_UpdateAttachmentHandler},
    };
    const TaskTypeDesc tDesc = {"Building", (int32)sizeof(Building), SectorObject_GetType(),
                                TASKTYPEDESC_TABLE(building_atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &building.ptList};
    building.eType = TaskTypeDesc_Register(&tDesc);
    // Ground probes of other objects meet the building; one that excludes it passes through.
    int32 eGetNextZ = QTask_FindEvent("GetNextZEvaluate", 1);
    if (eGetNextZ >= 0)
        QTask_LinkQTaskEventHandler(building.eType, (uint16)eGetNextZ, Game_IsOtherTaskCallback, __FILE__, __LINE__);
    Script_RegisterIntConstant("TASKTYPE_BUILDING", building.eType);
}

void Building_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_BUILDING");
    TaskTypeDesc_Unregister(&building.eType);
}
