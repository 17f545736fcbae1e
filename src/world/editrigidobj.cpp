// Editor rigid objects: creation, the parameters applied on "UpdateInternalData", following the
// parent with the parameters rewritten, the shadow mask of protected objects and walls, and the
// room membership (unless the object is excluded from the portal test).
#include "world/editrigidobj.h"

#include <cstddef>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "script/script.h"
#include "world/interiorpos.h"
#include "world/world.h"

// Implements a placed rigid model whose edited parameters and live state are kept in step in both
// directions. Creation enters an object without a model into the current world at the origin;
// EditRigidObj_UpdateInternalDataHandler then applies model, orientation and position, rebuilds
// the shadow mask and renews the room listing. When the parent moves the object, the attachment
// handler copies the resulting placement back into the parameters. EditRigidObj_New runs the same
// update directly, so objects made in code and edited ones take one path. Deletion releases the
// model, mask and listings again.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSerializeList = nullptr;
} editrigid;

uint16 EditRigidObj_GetType(void) { return editrigid.eType; }
ParamList* EditRigidObj_GetSerializeParameterList(void) { return editrigid.ptSerializeList; }

// Both helpers reach into the nested base objects, which share the task's address; the handlers'
// casts from QTask rely on that layout.
static ModelObj* M(EditRigidObj* o) { return &o->tInterior.tRigid.tModelObj; }
static DynCubeObj* D(EditRigidObj* o) { return &o->tInterior.tRigid.tModelObj.tDynCubeObj; }

static void EditRigidObj_FreeMask(EditRigidObj* o) {
    ShadowMask_Free(&o->tShadowMask);
    // Emptied after freeing, so that a later rebuild or the deletion does not free the same data
    // twice.
    o->tShadowMask = ShadowMask{};
}

// Listed by the room at the position, unless excluded from the portal test.
static void EditRigidObj_Relist(EditRigidObj* o, const Vector3d* ptPosition) {
    // Taken out first in either case, so repeated calls cannot list the object twice and switching
    // the exclusion on removes an existing listing.
    Sector_RemoveObject(D(o));
    if (o->tInterior.tRigid.isSimpleCulling) {
        D(o)->isInSector = 0;
        D(o)->ptSector = nullptr;
    } else {
        Sector_AddObject(nullptr, D(o), M(o)->ptWorld, ptPosition);
    }
}

static void EditRigidObj_Reattach(EditRigidObj* o) { ModelObj_Reattach(M(o)); }

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void EditRigidObj_CreateHandler(QTask* ptQTask, void*) {
    EditRigidObj* o = reinterpret_cast<EditRigidObj*>(ptQTask);
    RigidDynCubeObj* r = &o->tInterior.tRigid;
    ModelObj_InitInstance(M(o), World_ptCurrentWorld);
    r->nCollisionLod = 0;
    r->nRegisterKind = 2;
    for (void*& p : r->aptLightmap) p = nullptr;
    o->isProtectFromShadows = 0;
    o->tShadowMask = ShadowMask{};
    Vector3d tZero{0, 0, 0};
    // There may be no current world. The object is entered at the origin with the same kind, 2, as
    // stored above; the real position arrives with the first update.
    if (M(o)->ptWorld) World_AddObject(M(o)->ptWorld, D(o), &tZero, RigidDynCubeObj_GetRadius(r), 2);
    EditRigidObj_Relist(o, &D(o)->tQObj.tPosition);
    o->tOrientationParam = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    o->vPositionParam = tZero;
    memset(o->zModel, 0, sizeof(o->zModel));
    EditRigidObj_Reattach(o);
}

void EditRigidObj_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    EditRigidObj* o = reinterpret_cast<EditRigidObj*>(ptQTask);
    RigidDynCubeObj* r = &o->tInterior.tRigid;
    ModelObj* m = M(o);
    // Raises too low a render list to the default; higher values stay.
    if (D(o)->nRenderList < DYNCUBEOBJ_DEFAULT_RENDER_LIST) D(o)->nRenderList = DYNCUBEOBJ_DEFAULT_RENDER_LIST;
    // The match is on part of the name and its case: "OuterWall2" and "wall_a" count, "WALL" does
    // not. The flag is only ever set here, so switching it off on such an object lasts until the
    // next update.
    if (const TaskNameEntry* ptName = TaskName_Find(ptQTask))
        if (strstr(ptName->zName, "Wall") || strstr(ptName->zName, "wall")) o->isProtectFromShadows = 1;
    m->tOrientation = o->tOrientationParam;
    // The extra byte terminates a name that fills the whole field.
    char zModel[EDITRIGIDOBJ_MODEL_SIZE + 1] = {};
    memcpy(zModel, o->zModel, EDITRIGIDOBJ_MODEL_SIZE);
    LODVirModel* ptModel = zModel[0] ? MTP_GetVirModel(zModel) : nullptr;
    // An unchanged model is not set again, which also keeps its lightmap pointers. After a change
    // they belong to the previous model and are cleared.
    if (ptModel != m->ptModel) {
        ModelObj_SetModel(ptModel, m, 0);
        for (void*& p : r->aptLightmap) p = nullptr;
    }
    // The mask depends on model and orientation, so it is rebuilt on each update, after both have
    // been set.
    EditRigidObj_FreeMask(o);
    if (o->isProtectFromShadows && m->ptModel) ShadowMask_Build(&o->tShadowMask, &m->tOrientation, m->ptModel);
    // A registered object must be moved through the world, which is also given the radius of the
    // possibly new model. Otherwise there is no registration to maintain and the position is
    // written directly.
    if (m->ptWorld && DynCubeObj_IsRegistered(D(o)))
        World_MoveObject(m->ptWorld, D(o), &o->vPositionParam, RigidDynCubeObj_GetRadius(r));
    else
        D(o)->tQObj.tPosition = o->vPositionParam;
    // Follows the move, because the room depends on the new position.
    EditRigidObj_Relist(o, &o->vPositionParam);
    RigidDynCubeObj_VisitAttachments(r);
    // Comes last, so the attachment to the parent is renewed with the final placement.
    EditRigidObj_Reattach(o);
}

static void EditRigidObj_UpdateAttachmentHandler(QTask* ptQTask) {
    EditRigidObj* o = reinterpret_cast<EditRigidObj*>(ptQTask);
    ModelObj* m = M(o);
    if (!m->ptWorld) return;
    // Without a parent position the attachment has not been made yet, so it is made before the
    // update that uses it.
    if (!m->tAttachment.pvParentPosition) EditRigidObj_Reattach(o);
    ModelObj_Update(m);
    uint16 e = ModelObj_GetUpdateAttachmentEvent();
    // The object's own placement is already updated here, so its dependants follow the new one in
    // the same pass: first those in the container, then the direct children.
    if (m->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(m->ptMagicObjContainer, e);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, e);
    // Without this the next "UpdateInternalData" would put the object back. If it was placed at x
    // = 10 and its parent carried it to 15, the parameter now says 15.
    o->tOrientationParam = m->tOrientation;
    o->vPositionParam = D(o)->tQObj.tPosition;
}

static void EditRigidObj_DeleteHandler(QTask* ptQTask) {
    EditRigidObj* o = reinterpret_cast<EditRigidObj*>(ptQTask);
    ModelObj* m = M(o);
    if (m->ptModel) {
        ModelObj_SetModel(nullptr, m, 0);
        for (void*& p : o->tInterior.tRigid.aptLightmap) p = nullptr;
    }
    EditRigidObj_FreeMask(o);
    Sector_RemoveObject(D(o));
    // An object that was never entered in a world, or has already left it, must not be removed
    // from it.
    if (m->ptWorld && DynCubeObj_IsRegistered(D(o))) World_RemoveObject(m->ptWorld, D(o));
    ModelObj_FreeDrawn(m);
}

static void EditRigidObj_RunHandler(QTask* ptQTask) {
    // Valid because the model object lies at the very start of the structure.
    ModelObj* m = reinterpret_cast<ModelObj*>(ptQTask);
    if (m->ptMagicObjContainer) QTask_TriggerOptionalEventOnEachChildNoContext(m->ptMagicObjContainer, QTASK_EVENT_RUN);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}


static void EditRigidObj_GetSerializeParameterListHandler(QTask*, void* pxContext) {
    *static_cast<ParamList**>(pxContext) = editrigid.ptSerializeList;
}

// Deliberately does nothing: the event does not move the object, whose placement comes from its
// parameters or its parent.
static void EditRigidObj_SetPositionHandler(QTask*, void*) {}

static void EditRigidObj_AfterLoadHandler(QTask* ptQTask) {
    EditRigidObj* o = reinterpret_cast<EditRigidObj*>(ptQTask);
    // Repeats the room lookup once the level is loaded, since the rooms need not have been there
    // at the earlier update.
    EditRigidObj_Relist(o, &D(o)->tQObj.tPosition);
}

static void EditRigidObj_RenderStartHandler(QTask* ptQTask, void* pxContext) {
    EditRigidObj* o = reinterpret_cast<EditRigidObj*>(ptQTask);
    if (!o->isProtectFromShadows) return;
    // Without a context the level of detail is 0.
    int32 nLod = pxContext ? *static_cast<const int32*>(pxContext) : 0;
    ModelObj* m = M(o);
    ShadowMask_Queue(m->ptModel, &o->tShadowMask, &D(o)->tQObj.tPosition, &m->tOrientation, nLod);
}

// Saved with the level's dynamic objects only.
static void EditRigidObj_SerializeHandler(QTask* ptQTask, void* pxContext) {
    // Looked up by name at each save, so the "Dynamic" type may be registered later than this one
    // or not at all; in the latter case nothing is saved.
    uint16 eDynamic = QTaskType_Find("Dynamic");
    if (eDynamic == QTASK_TYPE_UNDEFINED || !QTask_GetParentDerivedFrom(ptQTask, eDynamic)) return;
    // Names the base type explicitly, so a type derived from this one still reaches the base
    // handler and not this handler again.
    QTask_CallBaseHandler(ptQTask, SectorInteriorObject_GetTypeId(), Serialize_GetSerializeEvent(), pxContext);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

EditRigidObj* EditRigidObj_New(QTask* ptParent, const char* zModel, const Vector3d* pvPosition, const Matrix3* ptOrientation) {
    EditRigidObj* o = reinterpret_cast<EditRigidObj*>(QTask_New(ptParent, editrigid.eType, nullptr, __FILE__, __LINE__));
    memset(o->zModel, 0, sizeof(o->zModel));
    // Longer names are cut; the cleared last byte stays as the terminator. A null name gives an
    // object without a model, while position and orientation must not be null.
    if (zModel) strncpy(o->zModel, zModel, sizeof(o->zModel) - 1);
    o->vPositionParam = *pvPosition;
    o->tOrientationParam = *ptOrientation;
    EditRigidObj_UpdateInternalDataHandler(&o->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, nullptr);
    return o;
}

void EditRigidObj_RegisterTaskType(void) {
    // Two rows take their offsets from base structures, which works because those lie at the start
    // of the object.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, EditRigidObj, vPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, EditRigidObj, tOrientationParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, EditRigidObj, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("RenderGroup", Int32, DynCubeObj, nRenderList, PARAM_FLAGS_ALL),
        PARAM_FIELD("Protect from shadows", Bool8, EditRigidObj, isProtectFromShadows, PARAM_FLAGS_ALL),
        PARAM_FIELD("Excluded from clipping against portals", Bool8, RigidDynCubeObj, isSimpleCulling, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EditRigidObj_CreateHandler},
        {QTASK_EVENT_RUN, EditRigidObj_RunHandler},
        {QTASK_EVENT_DELETE, EditRigidObj_DeleteHandler},
        {ModelObj_GetUpdateAttachmentEvent(), EditRigidObj_UpdateAttachmentHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditRigidObj_UpdateInternalDataHandler},
        {QTASK_EVENT_SETPOSITION, EditRigidObj_SetPositionHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), EditRigidObj_AfterLoadHandler},
        {RigidDynCubeObj_GetRenderStartEvent(), EditRigidObj_RenderStartHandler},
    };
    const TaskTypeDesc tDesc = {"EditRigidObj", (int32)sizeof(EditRigidObj), SectorInteriorObject_GetTypeId(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &editrigid.ptList};
    editrigid.eType = TaskTypeDesc_Register(&tDesc);
    // The save-game events, where the save games are there.
    if (Serialize_GetSerializeEvent() > QTASK_EVENT_CREATE) {
        const QTaskHandlerRow atSave[] = {
            {Serialize_GetSerializeParameterListEvent(), EditRigidObj_GetSerializeParameterListHandler},
            {Serialize_GetSerializeEvent(), EditRigidObj_SerializeHandler},
        };
        // Linked separately because these event numbers are usable only when the check above
        // passes.
        QTASK_LINK_HANDLERS(editrigid.eType, atSave);
    }
    ParamList* ptBase = InteriorPos_GetParameterList();
    // The object type owns this copy, so unregistering can free it without touching the interior
    // position's list. Without such a list it stays null.
    editrigid.ptSerializeList = ptBase ? ParamList_Copy(0, ptBase) : nullptr;
    Script_RegisterIntConstant("TASKTYPE_EDITRIGIDOBJ", editrigid.eType);
}

void EditRigidObj_UnregisterTaskType(void) {
    if (editrigid.ptSerializeList) ParamList_Free(editrigid.ptSerializeList);
    // Cleared so that a repeated call does not free the list again.
    editrigid.ptSerializeList = nullptr;
    Script_UnregisterSymbol("TASKTYPE_EDITRIGIDOBJ");
    TaskTypeDesc_Unregister(&editrigid.eType);
}
