// The cabinet and drawer types. The cabinet runs its model's magic objects (the drawer) only while
// the drawer moves; the drawer clears that flag once it reached either end, so a cabinet at rest
// costs its drawer nothing.
#include "gameplay/objects/interact/cabinet.h"

#include <cmath>
#include <cstring>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "game/gameservices.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/interact/interactuse.h"
#include "render/mtp.h"
#include "script/script.h"
#include "world/interiorpos.h"
#include "world/modelobj.h"
#include "world/world.h"

// A step far larger than the travel: the drawer reaches its end in one tick.
#define DRAWER_STEP 671088.625f

// Shared by both types. The ids stay undefined until Drawer_RegisterTaskType has run, and the
// handlers pass them to the base-handler calls, so no cabinet or drawer may be created before
// that.
static struct {
    uint16 eCabinet = QTASK_TYPE_UNDEFINED;
    uint16 eDrawer = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} cabinet;

uint16 Cabinet_GetTaskType(void) { return cabinet.eCabinet; }
uint16 Drawer_GetTaskType(void) { return cabinet.eDrawer; }

// These casts check nothing and rely on the task being at the very start of the record. They suit
// handlers, which run only for their own type; for a task of unknown type use Cabinet_From.
static Cabinet* C(QTask* p) { return reinterpret_cast<Cabinet*>(p); }
static Drawer* Dr(QTask* p) { return reinterpret_cast<Drawer*>(p); }
static RigidDynCubeObj* R(Cabinet* c) { return &c->tInterior.tRigid; }
static ModelObj* M(Cabinet* c) { return &c->tInterior.tRigid.tModelObj; }

// Accepts the cabinet type and types derived from it, and gives null for everything else. The
// undefined id is ruled out before it can reach the type query.
Cabinet* Cabinet_From(QTask* ptQTask) {
    return ptQTask && cabinet.eCabinet != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), cabinet.eCabinet)
               ? C(ptQTask)
               : nullptr;
}

// The two rows of the trio name their field explicitly because the plain macro would turn the
// whole path into the name, giving scripts "tInUse.isInUse" instead of "isInUse".
static const LevelObjectSymbol cabinet_atSymbols[] = {
    LEVELOBJECT_SYMBOL_AS("isInUse", Cabinet, tInUse.isInUse),
    LEVELOBJECT_SYMBOL_AS("isLastInUse", Cabinet, tInUse.isLastInUse),
    LEVELOBJECT_SYMBOL(Cabinet, isSearched),
};

int32 Cabinet_GetSearchTicks(const Cabinet* c) { return InteractUse_Ticks(c->vSearchTime); }
void Cabinet_SetSearched(Cabinet* c) { c->isSearched = 1; }
// isDrawerMoving must be set along with the request: Cabinet_RunHandler runs the drawer only while
// it is set, so without it the request would wait unseen.
void Cabinet_CloseNow(Cabinet* c) { c->isCloseNow = c->isDrawerMoving = 1; }
// Opening and closing clear each other's flag, so at most one direction is asked for. The chosen
// flag stays set after the drawer arrives, and it is what a saved game keeps to know where the
// drawer stands.
void Cabinet_OpenDrawer(Cabinet* c) {
    c->isOpenDrawer = 1;
    c->isCloseDrawer = 0;
    c->isDrawerMoving = 1;
}
void Cabinet_CloseDrawer(Cabinet* c) {
    c->isCloseDrawer = 1;
    c->isOpenDrawer = 0;
    c->isDrawerMoving = 1;
}

/*
==============================================================================
CABINET
==============================================================================
*/
static void Cabinet_CreateHandler(QTask* ptQTask, void* pxContext) {
    Cabinet* c = C(ptQTask);
    // The base handler goes first, so the defaults below are laid on an object whose inherited
    // part has had its own creation.
    QTask_CallBaseHandler(ptQTask, cabinet.eCabinet, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(R(c), pxContext);
    LevelObject_JoinLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    c->tPositionParam = Vector3d{0, 0, 0};
    c->vOrientation = 0.0f;
    memset(c->zModel, 0, sizeof(c->zModel));
    memset(c->zActivateSound, 0, sizeof(c->zActivateSound));
    // The array was zeroed just before and the copy stops one short of its size, so the name is
    // terminated whatever its length.
    strncpy(c->zActivateSound, "tba_searchcab", sizeof(c->zActivateSound) - 1);
    c->isSymbolsRegistered = 0;
    c->vSearchTime = 3.0f;
    c->isOpenNow = c->isCloseNow = c->isDrawerMoving = c->isOpenDrawer = c->isCloseDrawer = 0;
    c->tInUse = LevelObjectInUse{};
    c->isSearched = 0;
    // Places the object at the origin for now; Cabinet_UpdateInternalDataHandler places it again
    // once the parameters have been read.
    PlacedModel_Place(R(c), &c->tPositionParam, 1);
}

static void Cabinet_RunHandler(QTask* ptQTask) {
    Cabinet* c = C(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // The drawer lives in the model's magic-object container, not among the cabinet's own
    // children, so the call above does not reach it. The drawer clears isDrawerMoving during this
    // very run, which makes it the last one until a new request.
    if (c->isDrawerMoving && M(c)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChildNoContext(M(c)->ptMagicObjContainer, QTASK_EVENT_RUN);
    // Comes after the children and the drawer have run, so during their run they still see the
    // in-use values as they stood before this tick's update.
    InteractUse_Tick(&c->tInUse);
}

// The base handler comes last because the steps before it still need the task's name, its fields
// and its model.
static void Cabinet_DeleteHandler(QTask* ptQTask) {
    Cabinet* c = C(ptQTask);
    LevelObject_LeaveLists(ptQTask, LEVELOBJECT_LIST(OBJECTLIST_ACTIVATABLE));
    LevelObject_SendRemoveSymbols(ptQTask);
    RigidDynCubeObj_SelectModel(R(c), nullptr);
    PlacedModel_Remove(R(c), 1);
    QTask_CallBaseHandlerNoContext(ptQTask, cabinet.eCabinet, QTASK_EVENT_DELETE);
}

// Brings the object in line with its parameters, in a fixed order: model, position, orientation,
// and only then the attached objects, which take their place from the parent and would otherwise
// follow the old one.
static void Cabinet_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    Cabinet* c = C(ptQTask);
    RigidDynCubeObj_SelectModel(R(c), PlacedModel_Find(c->zModel, CABINET_NAME_SIZE));
    PlacedModel_Place(R(c), &c->tPositionParam, 1);
    const float co = std::cos(c->vOrientation), si = std::sin(c->vOrientation);
    // A turn about the vertical axis by vOrientation radians: at 0 the matrix is the identity, at
    // a quarter turn its second column becomes (-1, 0, 0). The new count is worked out from the
    // old one before the assignment, so it rises by one with each new orientation.
    M(c)->tOrientation = Matrix3{{co, -si, 0, si, co, 0, 0, 0, 1}, M(c)->tOrientation.nCount + 1};
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
    // The magic objects hang in their own container and need a separate call; the drawer answers
    // it by renewing its base position.
    if (M(c)->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChildNoContext(M(c)->ptMagicObjContainer, ModelObj_GetUpdateAttachmentEvent());
    ModelObj_Reattach(M(c));
}

// The nearness test comes first, so a cabinet out of reach ends here without its point being
// worked out. Being chosen happens inside the offer, through the query that
// LevelObject_FindActivation passes from object to object.
static void Cabinet_EvaluateActivateHandler(QTask* ptQTask, void* pxContext) {
    GameActivateSearch* q = static_cast<GameActivateSearch*>(pxContext);
    if (!PlacedModel_IsNear(R(C(ptQTask)), q)) return;
    const Vector3d P = PlacedModel_Point0(R(C(ptQTask)));
    PlacedModel_OfferFront(R(C(ptQTask)), &P, q);
}

static void Cabinet_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = cabinet.ptSaveList; }

// A loaded game puts the drawer at once where it was saved.
static void Cabinet_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    Cabinet* c = C(ptQTask);
    // The base handler must run first: it reads the saved fields, and the two tests below depend
    // on the restored flags.
    QTask_CallBaseHandler(ptQTask, cabinet.eCabinet, Serialize_GetDeSerializeEvent(), pxReader);
    // The save list holds the direction flags but no drawer offset, so the place is rebuilt from
    // them. isOpenDrawer 1 sets isOpenNow, and the next run puts the offset at DRAWER_TRAVEL. With
    // neither flag set the drawer stays at the 0 it was created with.
    if (c->isOpenDrawer) c->isOpenNow = c->isDrawerMoving = 1;
    if (c->isCloseDrawer) c->isCloseNow = c->isDrawerMoving = 1;
}

/*
==============================================================================
DRAWER
==============================================================================
*/
static Cabinet* Drawer_Cabinet(Drawer* d) { return Cabinet_From(d->tMagic.ptOwner); }

static void Drawer_CreateHandler(QTask* ptQTask, void* pxContext) {
    Drawer* d = Dr(ptQTask);
    const MagicObjCreateInfo* I = static_cast<const MagicObjCreateInfo*>(pxContext);
    // Checked before the base handler so that a missing model stops the game with its name in the
    // message. The inner test keeps a null name from reaching the %s.
    if (I && !MTP_GetVirModel(I->pzModel))
        Error_FatalExit("VirModel \"%s\" not available", I->pzModel ? I->pzModel : "");
    QTask_CallBaseHandler(ptQTask, cabinet.eDrawer, QTASK_EVENT_CREATE, pxContext);
    // The closed position, to which each run adds the offset; Drawer_UpdateAttachmentHandler
    // replaces it when the parent changes.
    d->tBasePosition = I ? I->vWorldPosition : Vector3d{0, 0, 0};
    d->tOffset = Vector3{0, 0, 0};
}

// Works out the offset along the drawer's own y axis, kept between 0 and DRAWER_TRAVEL, then turns
// it into a world position. Reaching either end clears the cabinet's isDrawerMoving, which stops
// further runs.
static void Drawer_RunHandler(QTask* ptQTask) {
    Drawer* d = Dr(ptQTask);
    Cabinet* c = Drawer_Cabinet(d);
    if (!c) return;
    float& y = d->tOffset.vY;
    if (c->isOpenDrawer) {
        // From 0 the step gives 671088.625, past the travel, so the offset is cut to DRAWER_TRAVEL
        // and the movement is over in the same tick. A smaller step would spread it over several
        // ticks with no other change, as isDrawerMoving is cleared only at the end.
        y += DRAWER_STEP;
        if (y > DRAWER_TRAVEL) {
            y = DRAWER_TRAVEL;
            c->isDrawerMoving = 0;
        }
    }
    if (c->isCloseDrawer) {
        y -= DRAWER_STEP;
        if (y < 0.0f) {
            y = 0.0f;
            c->isDrawerMoving = 0;
        }
    }
    // Comes after the stepwise part so that an immediate request has the last word on the offset.
    // Closing wins if both are set.
    if (c->isCloseNow) {
        y = 0.0f;
        c->isCloseNow = c->isDrawerMoving = 0;
    } else if (c->isOpenNow) {
        y = DRAWER_TRAVEL;
        c->isOpenNow = c->isDrawerMoving = 0;
    }
    ModelObj* m = &d->tMagic.tRigid.tModelObj;
    Vector3 w;
    // The offset is in the drawer's own axes and must be turned by its orientation before it can
    // be added to a world position.
    ModelObj_MulVector(&w, &m->tOrientation, &d->tOffset);
    // Computed from the base each time rather than from the current position, so repeated runs
    // cannot add up the offset or rounding errors.
    const Vector3d tAt{d->tBasePosition.vX + w.vX, d->tBasePosition.vY + w.vY, d->tBasePosition.vZ + w.vZ};
    // A registered object is moved through the world, which is also given its radius; the position
    // is written directly only when no world holds the object.
    if (m->ptWorld && DynCubeObj_IsRegistered(&m->tDynCubeObj))
        World_MoveObject(m->ptWorld, &m->tDynCubeObj, &tAt, RigidDynCubeObj_GetRadius(&d->tMagic.tRigid));
    else
        m->tDynCubeObj.tQObj.tPosition = tAt;
}

static void Drawer_UpdateAttachmentHandler(QTask* ptQTask) {
    Drawer* d = Dr(ptQTask);
    ModelObj* m = &d->tMagic.tRigid.tModelObj;
    // Without a parent position there is nothing to follow, and the base from creation stays in
    // force.
    if (!m->tAttachment.pvParentPosition) return;
    ModelObj_Update(m);
    // Read after ModelObj_Update so that the base is the position that call leaves; taken earlier
    // it would still be the one from before the parent changed.
    d->tBasePosition = m->tDynCubeObj.tQObj.tPosition;
    // Passed on only after this object has been updated, since whatever hangs on it takes its
    // place from here.
    if (m->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChildNoContext(m->ptMagicObjContainer, ModelObj_GetUpdateAttachmentEvent());
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void Drawer_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, Cabinet, tPositionParam, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Angle, Cabinet, vOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, Cabinet, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD("Search Time (s)", Real32, Cabinet, vSearchTime, PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate Sound", String32, Cabinet, zActivateSound, PARAM_FLAGS_ALL),
    };
    // Not static, unlike the parameter rows, because most of the event ids are only known at run
    // time and must be asked for at each registration.
    const QTaskHandlerRow atCabinet[] = {
        {QTASK_EVENT_CREATE, Cabinet_CreateHandler},
        {QTASK_EVENT_RUN, Cabinet_RunHandler},
        {QTASK_EVENT_DELETE, Cabinet_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Cabinet_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_EVALUATE_ACTIVATE), Cabinet_EvaluateActivateHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             *static_cast<int32*>(px) = LEVELOBJECT_ACTIVATE_CABINET;
         })},
        {ObjectEvents_GetEvent(OBJECTEVENT_ACTIVATE),
         static_cast<QTaskEventHandler>([](QTask* p, void*) { LevelObject_BeginUse(&C(p)->tInUse); })},
        {ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT), static_cast<QTaskEventHandler>([](QTask*, void*) {})},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RegisterSymbols(p, &C(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(cabinet_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             LevelObject_RemoveSymbols(p, &C(p)->isSymbolsRegistered, TASKTYPEDESC_TABLE(cabinet_atSymbols));
         })},
        {Serialize_GetSerializeParameterListEvent(), Cabinet_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), Cabinet_DeSerializeHandler},
    };
    const TaskTypeDesc tCabinet = {"Cabinet", (int32)sizeof(Cabinet), SectorInteriorObject_GetTypeId(),
                                   TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atCabinet), TASKFILES_SAVE_ALL,
                                   &cabinet.ptList};
    cabinet.eCabinet = TaskTypeDesc_Register(&tCabinet);
    const QTaskHandlerRow atDrawer[] = {
        {QTASK_EVENT_CREATE, Drawer_CreateHandler},
        {QTASK_EVENT_RUN, Drawer_RunHandler},
        {ModelObj_GetUpdateAttachmentEvent(), Drawer_UpdateAttachmentHandler},
    };
    const TaskTypeDesc tDrawer = {"Drawer", (int32)sizeof(Drawer), MagicObj_GetType(), TASKTYPEDESC_NONE,
                                  TASKTYPEDESC_TABLE(atDrawer)};
    cabinet.eDrawer = TaskTypeDesc_Register(&tDrawer);
    // The type id is given out at run time, so scripts refer to it by this constant; it can be
    // defined only after the drawer is registered. The same name is then offered as a magic-object
    // choice.
    Script_RegisterIntConstant("TASKTYPE_DRAWER", cabinet.eDrawer);
    MagicObj_AddConfigChoice("TASKTYPE_DRAWER");
    // The moving flag and the two immediate requests are not saved; Cabinet_DeSerializeHandler
    // sets them again from the direction flags. A new field that must survive loading needs a row
    // here.
    static const ParamField atSave[] = {
        PARAM_FIELD("isOpenDrawer", Bool8, Cabinet, isOpenDrawer, PARAM_FLAGS_ALL),
        PARAM_FIELD("isCloseDrawer", Bool8, Cabinet, isCloseDrawer, PARAM_FLAGS_ALL),
        LEVELOBJECT_INUSE_SAVE_FIELDS(Cabinet, tInUse),
        PARAM_FIELD("isSearched", Bool8, Cabinet, isSearched, PARAM_FLAGS_ALL),
    };
    cabinet.ptSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atSave));
}

// Undoes the registration from the end backwards, the drawer before the cabinet. The save list was
// made by this module and is freed here; the pointer is cleared so that nothing can hand out the
// freed list.
void Drawer_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_DRAWER");
    ParamList_Free(cabinet.ptSaveList);
    cabinet.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&cabinet.eDrawer);
    TaskTypeDesc_Unregister(&cabinet.eCabinet);
}
