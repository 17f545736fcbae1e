// Ammunition types: the AmmoType and AmmoTypeContainer task types, the AMMO_ID_ constants and the
// look-up by id. A type's index is its creation order and the value of its constant; the cache
// holds one answer per valid id and forgets an id whose type is deleted.
#include "game/data/ammotype.h"

#include <cstdio>
#include <cstring>

#include "app/enumtype.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "script/script.h"

// Registers the ammunition record and its container as task types, and finds records by sending
// events to a container's children. Each new record takes the next number from a shared counter,
// and a parameter update publishes its id text as a script constant with that number, so a name in
// a script leads back to the record through AmmoType_Get. Look-ups and enumeration use the
// container that AmmoType_Load remembers; until then they answer null or do nothing. Registration
// has to come first, since it supplies the event numbers and resets the counter, the container and
// the cache.
static struct {
    uint16 eType, eContainer;
    uint16 eGetFromId, eCheckForDuplicate, eEnumerate;
    ParamList* ptList;
    ParamList* ptContainerList;
    ParamEnum tIdChoices;
    int32 nNextIndex;
    QTask* ptContainer;  // the one the Flow made
} ammotype;

GAMEDATA_CACHE(ammotype_tCache, AMMOTYPE_CACHE_SIZE);

// Packs the callback and its data together, because an event handler receives a single context
// pointer.
struct AmmoTypeEnumRequest {
    AmmoTypeCallback pfCallback;
    void* pxData;
};

// The cast holds because tQTask is the first member of AmmoType; it has to stay first.
static AmmoType* AsAmmo(QTask* ptQTask) { return reinterpret_cast<AmmoType*>(ptQTask); }

// The "Ammo ID" row sets the text alone; the script constant follows when
// AmmoType_UpdateInternalData runs.
static const ParamField ammotype_atFields[] = {
    PARAM_FIELD("Ammo ID", String32, AmmoType, tId.zId, PARAM_FLAGS_ALL),
    PARAM_FIELD("Casing Model", String32, AmmoType, zCasingModel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Model (Used for ammopickup)", String32, AmmoType, zPickupModel, PARAM_FLAGS_ALL),
    PARAM_FIELD("Enable Tracer", Bool8, AmmoType, isTracer, PARAM_FLAGS_ALL),
    PARAM_FIELD("Used for Accuracy-Score", Bool8, AmmoType, isAccuracyScore, PARAM_FLAGS_ALL),
    PARAM_FIELD("Tracer Start R", Int32, AmmoType, anTracerStart[0], PARAM_FLAGS_ALL),
    PARAM_FIELD("Tracer Start G", Int32, AmmoType, anTracerStart[1], PARAM_FLAGS_ALL),
    PARAM_FIELD("Tracer Start B", Int32, AmmoType, anTracerStart[2], PARAM_FLAGS_ALL),
    PARAM_FIELD("Tracer End R", Int32, AmmoType, anTracerEnd[0], PARAM_FLAGS_ALL),
    PARAM_FIELD("Tracer End G", Int32, AmmoType, anTracerEnd[1], PARAM_FLAGS_ALL),
    PARAM_FIELD("Tracer End B", Int32, AmmoType, anTracerEnd[2], PARAM_FLAGS_ALL),
    PARAM_FIELD("Shop price", Int32, AmmoType, nShopPrice, PARAM_FLAGS_ALL),
    PARAM_FIELD("Shop amount", Int32, AmmoType, nShopAmount, PARAM_FLAGS_ALL),
    PARAM_FIELD("Shop Name Resource", String32, AmmoType, zShopName, PARAM_FLAGS_ALL),
};

/*
==============================================================================
AMMOTYPE HANDLERS
==============================================================================
*/
static void AmmoType_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    AmmoType* ptType = AsAmmo(ptQTask);
    // This is the same text that AmmoType_UpdateInternalData passes as the undefined id, so a type
    // whose id is never set registers no constant.
    snprintf(ptType->tId.zId, sizeof(ptType->tId.zId), "AMMO_ID_UNDEFINED");
    ptType->tId.zRegistered[0] = 0;
    // With the flag at 0, the first GameData_RemoveId returns at once instead of unregistering an
    // empty name.
    ptType->tId.isRegistered = 0;
    // Indices are not reused after a deletion: with types 0, 1 and 2 made and 1 deleted, the next
    // one gets 3.
    ptType->tId.nIndex = ammotype.nNextIndex++;
    // A look-up of this index made before the type existed must not keep answering null.
    GameData_ForgetId(&ammotype_tCache, ptType->tId.nIndex);
    ptType->zCasingModel[0] = 0;
    ptType->zPickupModel[0] = 0;
    ptType->isTracer = 0;
    ptType->isAccuracyScore = 1;
    ptType->nShopPrice = 40;
    ptType->nShopAmount = 10;
    const int32 anStart[3] = {255, 128, 0}, anEnd[3] = {255, 255, 0};
    memcpy(ptType->anTracerStart, anStart, sizeof(anStart));
    memcpy(ptType->anTracerEnd, anEnd, sizeof(anEnd));
    ptType->zShopName[0] = 0;
}

static void AmmoType_Delete(QTask* ptQTask) {
    AmmoType* ptType = AsAmmo(ptQTask);
    // The cache holds plain task pointers, so the answer must go before the task does.
    GameData_ForgetId(&ammotype_tCache, ptType->tId.nIndex);
    // Unregisters the name kept in zRegistered, which is still the right one if zId was edited
    // after the last update.
    GameData_RemoveId(&ptType->tId);
}

static void AmmoType_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    // Removes the old constant before registering the new one. A type with index 3 renamed from
    // AMMO_ID_A to AMMO_ID_B loses the first name and gets the second, again with value 3, so
    // cached answers stay correct.
    GameData_UpdateId(&AsAmmo(ptQTask)->tId, "AMMO_ID_UNDEFINED");
}

static void AmmoType_OnGetFromId(QTask* ptQTask, void* pxContext) {
    GameData_AnswerId(static_cast<GameDataIdRequest*>(pxContext), ptQTask, AsAmmo(ptQTask)->tId.nIndex);
}

static void AmmoType_OnCheckForDuplicate(QTask* ptQTask, void* pxContext) {
    AmmoTypeDuplicateRequest* ptRequest = static_cast<AmmoTypeDuplicateRequest*>(pxContext);
    AmmoType* ptType = AsAmmo(ptQTask);
    // The asking type is itself among the children, hence the pointer test. Two types that both
    // still have the undefined id count as duplicates.
    if (ptType != ptRequest->ptAsking && strcmp(ptType->tId.zId, ptRequest->ptAsking->tId.zId) == 0)
        ptRequest->isFound = 1;
}

static void AmmoType_OnEnumerate(QTask* ptQTask, void* pxContext) {
    AmmoTypeEnumRequest* ptRequest = static_cast<AmmoTypeEnumRequest*>(pxContext);
    ptRequest->pfCallback(AsAmmo(ptQTask), ptRequest->pxData);
}


/*
==============================================================================
CONTAINER HANDLERS
==============================================================================
*/
static void AmmoTypeContainer_Delete(QTask* ptQTask) {
    // The cached answers point at children of a container, so they are all dropped with it.
    GameData_ClearCache(&ammotype_tCache);
    // Deleting some other container of this type leaves the remembered one in use.
    if (ammotype.ptContainer == ptQTask) ammotype.ptContainer = nullptr;
}

/*
==============================================================================
REGISTRATION AND OPERATIONS
==============================================================================
*/
void AmmoType_RegisterTaskTypes(void) {
    static const TaskTypeEvent atEvents[] = {
        {&ammotype.eGetFromId, "GetAmmoTypeFromID", 1, AmmoType_OnGetFromId},
        {&ammotype.eCheckForDuplicate, "CheckForDuplicate", 1, AmmoType_OnCheckForDuplicate},
        {&ammotype.eEnumerate, "EnumerateAmmoTypes", 1, AmmoType_OnEnumerate},
    };
    // Built anew on each call, because the update event's number is asked for at run time; a
    // static table would keep the number from the first registration.
    const QTaskHandlerRow atType[] = {
        {QTASK_EVENT_CREATE, AmmoType_Create},
        {QTASK_EVENT_RUN, GameData_IgnoreNoContext},
        {QTASK_EVENT_DELETE, AmmoType_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), AmmoType_UpdateInternalData},
    };
    const TaskTypeDesc tType = {"AmmoType", (int32)sizeof(AmmoType), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(ammotype_atFields), TASKTYPEDESC_TABLE(atType),
                                TASKFILES_SAVE_NO_CHILDREN, &ammotype.ptList, TASKTYPEDESC_TABLE(atEvents)};
    ammotype.eType = TaskTypeDesc_Register(&tType);
    // The button's offset is the word just behind the QTask part, which the extra int32 in the
    // container's size provides.
    static const ParamField atContainerFields[] = {
        PARAM_FIELD_AT("Save", PushButton, sizeof(QTask), PARAM_FLAGS_EDITOR),
    };
    const QTaskHandlerRow atContainer[] = {
        {QTASK_EVENT_CREATE, GameData_Ignore},
        {QTASK_EVENT_RUN, GameData_IgnoreNoContext},
        {QTASK_EVENT_DELETE, AmmoTypeContainer_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), GameData_Ignore},
    };
    // One flags word that nothing reads but the Create clears (the task allocation zeroes it).
    const TaskTypeDesc tContainer = {"AmmoTypeContainer", (int32)(sizeof(QTask) + sizeof(int32)), QTask_GetBaseType(),
                                     TASKTYPEDESC_TABLE(atContainerFields), TASKTYPEDESC_TABLE(atContainer),
                                     TASKFILES_SAVE_INHERITED, &ammotype.ptContainerList};
    ammotype.eContainer = TaskTypeDesc_Register(&tContainer);
    EnumType_Init(&ammotype.tIdChoices);
    EnumType_AddPattern(&ammotype.tIdChoices, "AMMO_ID_.*");
    Script_RegisterIntConstant("AMMO_ID_UNDEFINED", AMMO_ID_UNDEFINED);
    // Numbering restarts at 0, so the same indices come round again; the cache is cleared below so
    // that no answer from an earlier registration stands for a new type.
    ammotype.nNextIndex = 0;
    ammotype.ptContainer = nullptr;
    GameData_ClearCache(&ammotype_tCache);
}

// Undoes the registration in reverse order. The constants of single types are not touched here:
// each goes in its own AmmoType_Delete.
void AmmoType_UnregisterTaskTypes(void) {
    Script_UnregisterSymbol("AMMO_ID_UNDEFINED");
    EnumType_FreeList(&ammotype.tIdChoices);
    TaskTypeDesc_Unregister(&ammotype.eContainer);
    TaskTypeDesc_Unregister(&ammotype.eType);
}

QTask* AmmoType_Load(QTask* ptParent, const char* zFile) {
    // The pointer is set after the script has run, so during the first load a look-up finds no
    // container and returns null without caching it.
    ammotype.ptContainer = GameData_NewRequiredContainer(ptParent, ammotype.eContainer, zFile, "AmmoType_Load");
    return ammotype.ptContainer;
}

// GameData_FindById compares the id as unsigned: AMMO_ID_UNDEFINED, -1, becomes 4294967295, fails
// the test against 255 and gives null without asking any type.
AmmoType* AmmoType_Get(int32 nId) {
    return AsAmmo(GameData_FindById(&ammotype_tCache, nId, ammotype.ptContainer, ammotype.eGetFromId));
}

AmmoType* AmmoType_GetByName(const char* zText) { return AmmoType_Get(Script_EvaluateInt(zText)); }

void AmmoType_EnumerateTypes(AmmoTypeCallback pfCallback, void* pxData) {
    if (!ammotype.ptContainer) return;
    AmmoTypeEnumRequest tRequest = {pfCallback, pxData};
    // The callback returns nothing and so cannot end the enumeration early.
    QTask_TriggerOptionalEventOnEachChild(ammotype.ptContainer, ammotype.eEnumerate, &tRequest);
}

int AmmoType_IsDuplicate(AmmoType* ptType) {
    AmmoTypeDuplicateRequest tRequest = {ptType, 0};
    // Asks the children of the type's own parent, not of the remembered container; a type without
    // a parent has no duplicates.
    QTask* ptParent = QTask_GetParent(&ptType->tQTask);
    if (ptParent) QTask_TriggerOptionalEventOnEachChild(ptParent, ammotype.eCheckForDuplicate, &tRequest);
    return tRequest.isFound;
}

uint16 AmmoType_GetType(void) { return ammotype.eType; }
uint16 AmmoType_GetContainerType(void) { return ammotype.eContainer; }
// Hands out the shared list itself, whose contents AmmoType_UnregisterTaskTypes frees.
ParamEnum* AmmoType_GetIdChoices(void) { return &ammotype.tIdChoices; }
