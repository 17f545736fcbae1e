// Ammunition pickups, generic pickups and the AddAmmo object (ammopickup.h).
#include "gameplay/weapons/pickups/ammopickup.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "game/data/ammotype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanpickups.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"
#include "world/interiorpos.h"
#include "world/modelobj.h"

// World units are 4096 to the metre, so 7372.8 is 1.8 m. The two generic bounds are 1.5 m below
// and 1 m above, and each is widened by the pickup's own reach in GenericPickup_PickupHandler.
#define AMMOPICKUP_REACH_ABOVE 7372.8  // 1.8 m above the reach
#define GENERICPICKUP_REACH_BELOW 6144.0
#define GENERICPICKUP_REACH_ABOVE 4096.0

// The registered type numbers, the event and the parameter lists, shared by the handlers below.
// The types start undefined, and until the register functions fill them in, AmmoPickup_From and
// GenericPickup_From answer null for every task.
static struct {
    uint16 eAmmoType = QTASK_TYPE_UNDEFINED;
    uint16 eGenericType = QTASK_TYPE_UNDEFINED;
    uint16 eAddAmmoType = QTASK_TYPE_UNDEFINED;
    uint16 eEvent = QTASK_MAX_EVENTS;
    ParamList* ptAmmoList = nullptr;
    ParamList* ptGenericList = nullptr;
    ParamList* ptGenericSaveList = nullptr;
    ParamList* ptAddAmmoList = nullptr;
} ammopickup;

uint16 AmmoPickup_GetTaskType(void) { return ammopickup.eAmmoType; }
uint16 AmmoPickup_GetEvent(void) { return ammopickup.eEvent; }
uint16 GenericPickup_GetTaskType(void) { return ammopickup.eGenericType; }
uint16 AddAmmo_GetTaskType(void) { return ammopickup.eAddAmmoType; }

// The undefined check comes before the derivation test, so an unregistered type never reaches it.
// The casts in the two From functions rely on the task being the very first member down the chain
// of nested structs.
static int IsOfType(QTask* p, uint16 eType) {
    return p && eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(p), eType);
}
AmmoPickup* AmmoPickup_From(QTask* p) { return IsOfType(p, ammopickup.eAmmoType) ? reinterpret_cast<AmmoPickup*>(p) : nullptr; }
GenericPickup* GenericPickup_From(QTask* p) {
    return IsOfType(p, ammopickup.eGenericType) ? reinterpret_cast<GenericPickup*>(p) : nullptr;
}

static RigidDynCubeObj* R(SectorInteriorObject* s) { return &s->tRigid; }
static const Vector3d& ObjectPosition(SectorInteriorObject* s) { return s->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }
// The floor of 4096 makes small models as easy to reach as a 1 m one: a radius of 1500 gives 4096,
// a radius of 6000 stays 6000. Without a model the 1.0 is only a filler that the floor replaces,
// so a pickup whose model was not found can still be reached.
static float Reach(SectorInteriorObject* s) {
    const float r = s->tRigid.tModelObj.ptModel ? RigidDynCubeObj_GetRadius(R(s)) : 1.0f;
    return std::fmax(r, 4096.0f);
}
// The children are told after the object has moved, so that attached parts are updated from the
// new place and not the old one.
static void Place(SectorInteriorObject* s, const Vector3d* ptAt) {
    PlacedModel_Place(R(s), ptAt, 1);
    QTask_TriggerOptionalEventOnEachChildNoContext(&s->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask,
                                                   ModelObj_GetUpdateAttachmentEvent());
}
// Callers pass the size of the name's whole field, not the length of the text. The model is
// selected only when it differs from the present one; a lookup that gives null therefore clears a
// model that was set.
static void SetModel(SectorInteriorObject* s, const char* zName, int32 nSize) {
    LODVirModel* ptModel = PlacedModel_Find(zName, nSize);
    if (ptModel != s->tRigid.tModelObj.ptModel) RigidDynCubeObj_SelectModel(R(s), ptModel);
}
// Joining twice does nothing, so a pickup has one entry at most. When the list is full the pickup
// still stands in the world but gets no entry; unlike a gun pickup it does not push out an older
// dropped gun to make room.
static void JoinList(QTask* ptQTask) {
    QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS);
    if (!ptList || QTaskList_Find(ptList, ptQTask, nullptr)) return;
    if (ptList->nCount < ptList->nCapacity) QTaskList_Add(ptList, ptQTask);
    else fprintf(stderr, "Pickups: the pickup list is full; a placed pickup is not offered\n");
}
// Removal tolerates a missing entry, which happens when the list was full at the time of joining.
static void LeaveList(QTask* ptQTask) {
    if (QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_PICKUPS)) QTaskList_RemoveIfPresent(ptList, ptQTask);
}
// Answers the collision and next-z questions for both pickup types with a zero byte. The asker
// owns the byte, and a null context is ignored.
static void AnswerZero(QTask*, void* pxContext) {
    if (pxContext) *static_cast<uint8*>(pxContext) = 0;
}
// Takes the set-position event and does nothing with it, so the event changes neither the stored
// Position nor the placed model.
static void NoPosition(QTask*, void*) {}

/*
==============================================================================
AmmoPickup
==============================================================================
*/
int AmmoPickup_IsInReach(AmmoPickup* a, const Vector3d* q) {
    const double s = Reach(&a->tInterior);
    const Vector3d& p = ObjectPosition(&a->tInterior);
    // The differences are pickup minus human, so a positive dz means the box is higher. With the
    // smallest reach, 4096, dz must lie between -4096 and 4096 + 7372.8 = 11468.8, both ends
    // excluded.
    const double dx = p.vX - q->vX, dy = p.vY - q->vY, dz = p.vZ - q->vZ;
    return std::sqrt(dx * dx + dy * dy) < s && -s < dz && dz < s + AMMOPICKUP_REACH_ABOVE;
}

static void AmmoPickup_CreateHandler(QTask* ptQTask, void* pxContext) {
    AmmoPickup* a = reinterpret_cast<AmmoPickup*>(ptQTask);
    QTask_CallBaseHandler(ptQTask, ammopickup.eAmmoType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(R(&a->tInterior), pxContext);
    a->Position = Vector3d{0, 0, 0};
    a->nAmmoTypeID = 0;
    a->zAmmoID[0] = 0;
    // Kept as script text because it is an editable parameter;
    // AmmoPickup_UpdateInternalDataHandler evaluates it into nRespawnTime.
    snprintf(a->zRespawnTime, sizeof(a->zRespawnTime), "%s", "10 * GAME_FREQUENCY");
    a->nRespawnTime = a->nTicksToRespawn = 0;
    a->nAmmo = 0;
    // Outside multiplayer the box starts listed and available. In multiplayer both flags start at
    // 0, so it is not listed, and the update handler picks its model without placing it.
    // isInPickupList remembers this choice for the delete handler.
    a->isInPickupList = a->isAvailable = Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER;
    if (a->isInPickupList) JoinList(ptQTask);
}

static void AmmoPickup_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    AmmoPickup* a = reinterpret_cast<AmmoPickup*>(ptQTask);
    // An empty id becomes -1 instead of being handed to the script evaluator. The respawn time is
    // evaluated before the type is looked up, so it is set even when the id names no type and the
    // handler returns early.
    a->nAmmoTypeID = a->zAmmoID[0] ? Script_EvaluateInt(a->zAmmoID) : -1;
    a->nRespawnTime = Script_EvaluateInt(a->zRespawnTime);
    AmmoType* ptType = AmmoType_Get(a->nAmmoTypeID);
    if (!ptType) return;
    SetModel(&a->tInterior, ptType->zPickupModel, (int32)sizeof(ptType->zPickupModel));
    // Without this test, a new set-up of a box already taken would put it back in the world.
    if (a->isAvailable) Place(&a->tInterior, &a->Position);
}

static void AmmoPickup_PickupHandler(QTask* ptQTask, void* pxContext) {
    AmmoPickup* a = reinterpret_cast<AmmoPickup*>(ptQTask);
    PickupRecord* e = static_cast<PickupRecord*>(pxContext);
    // A taken box keeps its list entry until it is deleted, so it can still receive this event;
    // isAvailable is what refuses a second taking. Unlike the gun pickup's handler this one does
    // not look at isTake: being in reach is enough.
    if (!e || !a->isAvailable || Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER || !AmmoPickup_IsInReach(a, &e->tPosition))
        return;
    // The record sent with the AmmoPickup event: type, rounds, 0. A box of 30 rounds of type 3
    // sends {3, 30, 0}. It lives on the stack, so a receiver must copy what it wants to keep.
    int32 anRecord[3] = {a->nAmmoTypeID, a->nAmmo, 0};
    // The hand-over comes before the box is marked as taken: if the human takes nothing, no event
    // is sent and the box stays for a later try.
    if (!Human_TakeAmmo(e->ptHuman, a->nAmmoTypeID, a->nAmmo, 0)) return;
    if (e->ptHuman) QTask_TriggerOptionalQTaskEvent(e->ptHuman, ammopickup.eEvent, anRecord);
    a->isAvailable = 0;  // no longer drawn or offered
    PlacedModel_Remove(R(&a->tInterior), 1);
}

static void AmmoPickup_RunHandler(QTask* ptQTask) {
    AmmoPickup* a = reinterpret_cast<AmmoPickup*>(ptQTask);
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && !a->isAvailable && a->nTicksToRespawn > 0) a->nTicksToRespawn--;
}

static void AmmoPickup_DeleteHandler(QTask* ptQTask) {
    AmmoPickup* a = reinterpret_cast<AmmoPickup*>(ptQTask);
    RigidDynCubeObj_SelectModel(R(&a->tInterior), nullptr);
    // The list holds plain task pointers, so the entry has to go before the base handler finishes
    // the deletion, which is why that call comes last.
    if (a->isInPickupList) LeaveList(ptQTask);
    PlacedModel_Remove(R(&a->tInterior), 1);
    QTask_CallBaseHandlerNoContext(ptQTask, ammopickup.eAmmoType, QTASK_EVENT_DELETE);
}

static void AmmoPickup_UpdateAttachmentHandler(QTask* ptQTask) {
    AmmoPickup* a = reinterpret_cast<AmmoPickup*>(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, ammopickup.eAmmoType, ModelObj_GetUpdateAttachmentEvent());
    // Reads back where the base handler left the object. Otherwise the next set-up would place the
    // box at its old Position again.
    a->Position = ObjectPosition(&a->tInterior);
}

/*
==============================================================================
GenericPickup
==============================================================================
*/
static const LevelObjectSymbol genericpickup_atSymbols[] = {
    LEVELOBJECT_SYMBOL(GenericPickup, isPickedUp),
};

// isInWorld pairs this with GenericPickup_Leave: being listed and being placed change together,
// and a repeated call of either does nothing.
static void GenericPickup_Enter(GenericPickup* g) {
    if (g->isInWorld) return;
    g->isInWorld = 1;
    JoinList(&g->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    Place(&g->tInterior, &g->Position);
}
static void GenericPickup_Leave(GenericPickup* g) {
    if (!g->isInWorld) return;
    g->isInWorld = 0;
    PlacedModel_Remove(R(&g->tInterior), 1);
    LeaveList(&g->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
}

static void GenericPickup_CreateHandler(QTask* ptQTask, void* pxContext) {
    GenericPickup* g = reinterpret_cast<GenericPickup*>(ptQTask);
    QTask_CallBaseHandler(ptQTask, ammopickup.eGenericType, QTASK_EVENT_CREATE, pxContext);
    PlacedModel_Init(R(&g->tInterior), pxContext);
    g->Position = Vector3d{0, 0, 0};
    // isInWorld must be 0 before GenericPickup_Enter below, which returns at once when it is set.
    // The pickup enters at the origin without a model name; the update handler then gives it both
    // model and place.
    g->isSymbolsCreated = g->isPickedUp = g->isInWorld = 0;
    g->zModel[0] = 0;
    GenericPickup_Enter(g);
}

static void GenericPickup_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    GenericPickup* g = reinterpret_cast<GenericPickup*>(ptQTask);
    SetModel(&g->tInterior, g->zModel, (int32)sizeof(g->zModel));
    // A pickup that has already left the world may change its model here but is not placed again.
    if (g->isInWorld) Place(&g->tInterior, &g->Position);
}

static void GenericPickup_PickupHandler(QTask* ptQTask, void* pxContext) {
    GenericPickup* g = reinterpret_cast<GenericPickup*>(ptQTask);
    const PickupRecord* e = static_cast<const PickupRecord*>(pxContext);
    if (!e || !g->isInWorld) return;
    const double s = Reach(&g->tInterior);
    const Vector3d& p = ObjectPosition(&g->tInterior);
    const double dx = p.vX - e->tPosition.vX, dy = p.vY - e->tPosition.vY, dz = p.vZ - e->tPosition.vZ;
    // Only the flag is set here; sound and removal wait for the Run handler, so further events
    // before then change nothing. With a reach of 4096, dz must lie between -10240 and 8192: from
    // 2.5 m below the human to 2 m above.
    if (std::sqrt(dx * dx + dy * dy) < s && -(GENERICPICKUP_REACH_BELOW + s) < dz && dz < s + GENERICPICKUP_REACH_ABOVE)
        g->isPickedUp = 1;
}

// The tick after it was taken it sounds and leaves the world; the task and its variable stay.
static void GenericPickup_RunHandler(QTask* ptQTask) {
    GenericPickup* g = reinterpret_cast<GenericPickup*>(ptQTask);
    // Both flags are needed: isPickedUp stays set for the level script, while isInWorld drops to 0
    // in GenericPickup_Leave, so the sound is made once.
    if (!g->isPickedUp || !g->isInWorld) return;
    SoundSys_CreateSound("pickup", Level_GetCurrentDynamic() ? Level_GetCurrentDynamic() : ptQTask);
    GenericPickup_Leave(g);
}

static void GenericPickup_DeleteHandler(QTask* ptQTask) {
    GenericPickup* g = reinterpret_cast<GenericPickup*>(ptQTask);
    // Leaving does nothing if the pickup was taken earlier. The script symbols are withdrawn while
    // the task still exists, since they refer to its isPickedUp field.
    GenericPickup_Leave(g);
    LevelObject_SendRemoveSymbols(ptQTask);
    RigidDynCubeObj_SelectModel(R(&g->tInterior), nullptr);
    QTask_CallBaseHandlerNoContext(ptQTask, ammopickup.eGenericType, QTASK_EVENT_DELETE);
}

static void GenericPickup_UpdateAttachmentHandler(QTask* ptQTask) {
    GenericPickup* g = reinterpret_cast<GenericPickup*>(ptQTask);
    QTask_CallBaseHandlerNoContext(ptQTask, ammopickup.eGenericType, ModelObj_GetUpdateAttachmentEvent());
    g->Position = ObjectPosition(&g->tInterior);
}

static void GenericPickup_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = ammopickup.ptGenericSaveList;
}

static void GenericPickup_DeSerializeHandler(QTask* ptQTask, void* pxReader) {
    GenericPickup* g = reinterpret_cast<GenericPickup*>(ptQTask);
    QTask_CallBaseHandler(ptQTask, ammopickup.eGenericType, Serialize_GetDeSerializeEvent(), pxReader);
    // The base handler has just read the saved fields, so the model is chosen again from the
    // restored name. The create handler put the pickup in the world, so one saved as taken has to
    // leave here; otherwise its next Run would sound the pickup again.
    SetModel(&g->tInterior, g->zModel, (int32)sizeof(g->zModel));
    if (g->isPickedUp) GenericPickup_Leave(g);
}

/*
==============================================================================
AddAmmo
==============================================================================
*/
static void AddAmmo_CreateHandler(QTask* ptQTask, void*) {
    AddAmmo* a = reinterpret_cast<AddAmmo*>(ptQTask);
    a->nAmmoTypeID = 0;
    a->zAmmoID[0] = 0;
    a->nAmmo = 0;
}
static void AddAmmo_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    AddAmmo* a = reinterpret_cast<AddAmmo*>(ptQTask);
    // Has to happen before the first Run, which looks the type up by this number; the create
    // handler leaves it at 0.
    a->nAmmoTypeID = a->zAmmoID[0] ? Script_EvaluateInt(a->zAmmoID) : -1;
}
// Placed under a human, it gives its rounds to that human's pool; then it goes.
static void AddAmmo_RunHandler(QTask* ptQTask) {
    AddAmmo* a = reinterpret_cast<AddAmmo*>(ptQTask);
    QTask* ptParent = QTask_GetParent(ptQTask);
    AmmoType* ptType = AmmoType_Get(a->nAmmoTypeID);
    // An unknown type, a parent that is not a human or a human without a weapon handler means no
    // rounds are given. The object is deleted in each of these cases too, so it acts at most once.
    if (ptType && Human_From(ptParent))
        if (WeaponHandler* ptHandler = Weapon_FindHandlerOf(ptParent)) Weapon_AddAmmo(ptType->tId.zId, ptHandler, a->nAmmo);
    QTask_Delete(ptQTask);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void AmmoPickup_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, AmmoPickup, Position, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, AmmoPickup, tInterior.tRigid.tModelObj.tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("ID", String32, AmmoPickup, zAmmoID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Ammo", Int16, AmmoPickup, nAmmo, PARAM_FLAGS_ALL),
        PARAM_FIELD("Respawn Time", String32, AmmoPickup, zRespawnTime, PARAM_FLAGS_ALL),
    };
    // Built on each call, not static, because several event numbers come from other modules at run
    // time; those events must exist before this type is registered. A row takes a handler with or
    // without a context argument.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AmmoPickup_CreateHandler},
        {QTASK_EVENT_RUN, AmmoPickup_RunHandler},
        {QTASK_EVENT_DELETE, AmmoPickup_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AmmoPickup_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_PICKUP), AmmoPickup_PickupHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), AnswerZero},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), AnswerZero},
        {QTASK_EVENT_SETPOSITION, NoPosition},
        {ModelObj_GetUpdateAttachmentEvent(), AmmoPickup_UpdateAttachmentHandler},
    };
    // Registration stores the number of the AmmoPickup event through this pointer; the pickup
    // handler sends it and AmmoPickup_GetEvent hands it out.
    static const TaskTypeEvent atEvents[] = {{&ammopickup.eEvent, "AmmoPickup", 1}};
    const TaskTypeDesc tDesc = {"AmmoPickup", (int32)sizeof(AmmoPickup), SectorInteriorObject_GetTypeId(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &ammopickup.ptAmmoList, TASKTYPEDESC_TABLE(atEvents)};
    ammopickup.eAmmoType = TaskTypeDesc_Register(&tDesc);
}
void AmmoPickup_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&ammopickup.eAmmoType); }

void GenericPickup_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, GenericPickup, Position, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, GenericPickup, tInterior.tRigid.tModelObj.tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, GenericPickup, zModel, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GenericPickup_CreateHandler},
        {QTASK_EVENT_RUN, GenericPickup_RunHandler},
        {QTASK_EVENT_DELETE, GenericPickup_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), GenericPickup_UpdateInternalDataHandler},
        {ObjectEvents_GetEvent(OBJECTEVENT_PICKUP), GenericPickup_PickupHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             // Registering and removing the symbols share isSymbolsCreated by address, so each can
             // tell whether the other has run.
             GenericPickup* g = reinterpret_cast<GenericPickup*>(p);
             LevelObject_RegisterSymbols(p, &g->isSymbolsCreated, TASKTYPEDESC_TABLE(genericpickup_atSymbols));
         })},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), static_cast<QTaskEventHandlerNoContext>([](QTask* p) {
             GenericPickup* g = reinterpret_cast<GenericPickup*>(p);
             LevelObject_RemoveSymbols(p, &g->isSymbolsCreated, TASKTYPEDESC_TABLE(genericpickup_atSymbols));
         })},
        {ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), AnswerZero},
        {ObjectEvents_GetEvent(OBJECTEVENT_GET_NEXT_Z_EVALUATE), AnswerZero},
        {QTASK_EVENT_SETPOSITION, NoPosition},
        {ModelObj_GetUpdateAttachmentEvent(), GenericPickup_UpdateAttachmentHandler},
        {Serialize_GetSerializeParameterListEvent(), GenericPickup_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), GenericPickup_DeSerializeHandler},
    };
    const TaskTypeDesc tDesc = {"GenericPickup", (int32)sizeof(GenericPickup), SectorInteriorObject_GetTypeId(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                                &ammopickup.ptGenericList};
    ammopickup.eGenericType = TaskTypeDesc_Register(&tDesc);
    // What a saved game keeps beside the interior position: whether it was taken, and the model
    // name, which GenericPickup_DeSerializeHandler needs to select the model again.
    static const ParamField atSave[] = {
        PARAM_FIELD("isPickedUp", Bool8, GenericPickup, isPickedUp, PARAM_FLAGS_ALL),
        PARAM_FIELD("zModel", String16, GenericPickup, zModel, PARAM_FLAGS_ALL),
    };
    ammopickup.ptGenericSaveList = LevelObject_NewSaveList(InteriorPos_GetParameterList(), TASKTYPEDESC_TABLE(atSave));
}
void GenericPickup_UnregisterTaskType(void) {
    // The save list is made separately from the type's description, so it is freed here by hand,
    // and cleared so that GenericPickup_GetSaveListHandler cannot hand out a freed list.
    ParamList_Free(ammopickup.ptGenericSaveList);
    ammopickup.ptGenericSaveList = nullptr;
    TaskTypeDesc_Unregister(&ammopickup.eGenericType);
}

void AddAmmo_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("ID", String32, AddAmmo, zAmmoID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Ammo", Int16, AddAmmo, nAmmo, PARAM_FLAGS_ALL),
    };
    // No pickup, collision or delete rows: this object derives from the plain task type, has no
    // model and never joins the pickup list.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AddAmmo_CreateHandler},
        {QTASK_EVENT_RUN, AddAmmo_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AddAmmo_UpdateInternalDataHandler},
    };
    const TaskTypeDesc tDesc = {"AddAmmo", (int32)sizeof(AddAmmo), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &ammopickup.ptAddAmmoList};
    ammopickup.eAddAmmoType = TaskTypeDesc_Register(&tDesc);
}
void AddAmmo_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&ammopickup.eAddAmmoType); }
