// The editor's rigid model attached to a bone: creation at the origin of the current world, the
// model taken by name on "UpdateInternalData" (an unknown name marked so that it is looked up once),
// and the parameter list. Invariant: the object is registered in its world from creation to
// deletion.
#include "world/editrigidobjattachedtobone.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/tasktypedesc.h"
#include "render/mtp.h"
#include "world/world.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} editrigidattached;

uint16 EditRigidObjAttachedToBone_GetType(void) { return editrigidattached.eType; }
ParamList* EditRigidObjAttachedToBone_GetParameterList(void) { return editrigidattached.ptList; }

static EditRigidObjAttachedToBone* EditRigidAttached_Of(QTask* ptQTask) {
    return reinterpret_cast<EditRigidObjAttachedToBone*>(ptQTask);
}

static void EditRigidAttached_CreateHandler(QTask* ptQTask, void*) {
    EditRigidObjAttachedToBone* o = EditRigidAttached_Of(ptQTask);
    Matrix3_Identity(&o->tRelativeOrientation);
    o->vRelativePosition = Vector3{0.0f, 0.0f, 0.0f};
    o->nMagicVertex = 0;
    snprintf(o->zModelName, sizeof(o->zModelName), "*");
    RigidDynCubeObj_InitInstance(&o->tRigid, World_ptCurrentWorld);
    ModelObj* m = &o->tRigid.tModelObj;
    const Vector3d tOrigin{0.0, 0.0, 0.0};
    if (m->ptWorld) World_AddObject(m->ptWorld, &m->tDynCubeObj, &tOrigin, RigidDynCubeObj_GetRadius(&o->tRigid), 2);
}

static void EditRigidAttached_DeleteHandler(QTask* ptQTask) {
    EditRigidObjAttachedToBone* o = EditRigidAttached_Of(ptQTask);
    ModelObj* m = &o->tRigid.tModelObj;
    if (m->ptModel) RigidDynCubeObj_SelectModel(&o->tRigid, nullptr);
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(m->ptWorld, &m->tDynCubeObj);
    ModelObj_FreeDrawn(m);
}

static void EditRigidAttached_RunHandler(QTask*) {}

// An empty name, or one marked with '*', is left alone; a name no package provides is marked.
static void EditRigidAttached_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    EditRigidObjAttachedToBone* o = EditRigidAttached_Of(ptQTask);
    char zName[EDITRIGIDATTACHED_MODEL_SIZE + 1] = {};
    memcpy(zName, o->zModelName, sizeof(o->zModelName));
    if (!zName[0] || zName[0] == '*') return;
    LODVirModel* ptModel = MTP_GetVirModel(zName);
    if (!ptModel) {
        // Cut to the field, as every name of it is.
        snprintf(o->zModelName, sizeof(o->zModelName), "*%.*s", (int)sizeof(o->zModelName) - 2, zName);
        return;
    }
    RigidDynCubeObj_SelectModel(&o->tRigid, ptModel);
    // The octree's radius follows the model.
    ModelObj* m = &o->tRigid.tModelObj;
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &m->tDynCubeObj.tQObj.tPosition, RigidDynCubeObj_GetRadius(&o->tRigid));
}

void EditRigidObjAttachedToBone_RegisterTaskType(void) {
    // "Model Name" is a fixed text of the String32 kind: the bare fixed-text root type reads nothing.
    static const ParamField atFields[] = {
        PARAM_FIELD("Relative Position", Real32x3, EditRigidObjAttachedToBone, vRelativePosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Relative Orientation", Real32x9, EditRigidObjAttachedToBone, tRelativeOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Magic Vertex", Int32, EditRigidObjAttachedToBone, nMagicVertex, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model Name", String32, EditRigidObjAttachedToBone, zModelName, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EditRigidAttached_CreateHandler},
        {QTASK_EVENT_DELETE, EditRigidAttached_DeleteHandler},
        {QTASK_EVENT_RUN, EditRigidAttached_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditRigidAttached_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"EditRigidObjAttachedToBone", (int32)sizeof(EditRigidObjAttachedToBone),
                                RigidDynCubeObj_GetType(), TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows),
                                TASKFILES_SAVE_INHERITED, &editrigidattached.ptList};
    editrigidattached.eType = TaskTypeDesc_Register(&tDesc);
}

void EditRigidObjAttachedToBone_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&editrigidattached.eType); }
