// The editor's rigid model attached to a bone: creation at the origin of the current world, the
// model taken by name on "UpdateInternalData" (an unknown name marked so that it is looked up once),
// and the parameter list. Invariant: the object is registered in its world from creation to
// deletion.
#include "world/editrigidobjattachedtobone.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskparams.h"
#include "render/mtp.h"
#include "world/world.h"

#define EDITRIGIDATTACHED_FLAGS 7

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
        snprintf(o->zModelName, sizeof(o->zModelName), "*%s", zName);
        return;
    }
    RigidDynCubeObj_SelectModel(&o->tRigid, ptModel);
    // The octree's radius follows the model.
    ModelObj* m = &o->tRigid.tModelObj;
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &m->tDynCubeObj.tQObj.tPosition, RigidDynCubeObj_GetRadius(&o->tRigid));
}

static void EditRigidAttached_GetParameterListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = editrigidattached.ptList;
}

void EditRigidObjAttachedToBone_RegisterTaskType(void) {
    editrigidattached.eType = QTaskType_New("EditRigidObjAttachedToBone", (int32)sizeof(EditRigidObjAttachedToBone),
                                            RigidDynCubeObj_GetType(), 0, 0);
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EditRigidAttached_CreateHandler},
        {QTASK_EVENT_DELETE, EditRigidAttached_DeleteHandler},
        {QTASK_EVENT_RUN, EditRigidAttached_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditRigidAttached_UpdateInternalDataHandler},
        {TaskParams_GetParameterListEvent(), EditRigidAttached_GetParameterListHandler},
    };
    QTASK_LINK_HANDLERS(editrigidattached.eType, atRows);
    // "Model Name" is a fixed text of the String32 kind: the bare fixed-text root type reads nothing.
    ParamList* l = ParamList_New(4);
    const uint8 b = EDITRIGIDATTACHED_FLAGS;
    ParamList_Add(l, ParamType_Real32x3(), "Relative Position", (int32)offsetof(EditRigidObjAttachedToBone, vRelativePosition),
                  b, nullptr);
    ParamList_Add(l, ParamType_Real32x9(), "Relative Orientation",
                  (int32)offsetof(EditRigidObjAttachedToBone, tRelativeOrientation), b, nullptr);
    ParamList_Add(l, ParamType_Int32(), "Magic Vertex", (int32)offsetof(EditRigidObjAttachedToBone, nMagicVertex), b, nullptr);
    ParamList_Add(l, ParamType_String32(), "Model Name", (int32)offsetof(EditRigidObjAttachedToBone, zModelName), b, nullptr);
    editrigidattached.ptList = l;
}

void EditRigidObjAttachedToBone_UnregisterTaskType(void) {
    ParamList_Free(editrigidattached.ptList);
    editrigidattached.ptList = nullptr;
    QTaskType_Delete(editrigidattached.eType);
    editrigidattached.eType = QTASK_TYPE_UNDEFINED;
}
