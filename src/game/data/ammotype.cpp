// Ammunition types: the AmmoType and AmmoTypeContainer task types, the AMMO_ID_ constants and the
// look-up by id. A type's index is its creation order and the value of its constant; the cache
// holds one answer per valid id and forgets an id whose type is deleted.
#include "game/data/ammotype.h"

#include <cstdio>
#include <cstring>

#include "app/enumtype.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "script/script.h"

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

struct AmmoTypeEnumRequest {
    AmmoTypeCallback pfCallback;
    void* pxData;
};

static AmmoType* AsAmmo(QTask* ptQTask) { return reinterpret_cast<AmmoType*>(ptQTask); }

static const GameDataField ammotype_atFields[] = {
    GAMEDATA_FIELD("Ammo ID", String32, AmmoType, tId.zId),
    GAMEDATA_FIELD("Casing Model", String32, AmmoType, zCasingModel),
    GAMEDATA_FIELD("Model (Used for ammopickup)", String32, AmmoType, zPickupModel),
    GAMEDATA_FIELD("Enable Tracer", Bool8, AmmoType, isTracer),
    GAMEDATA_FIELD("Used for Accuracy-Score", Bool8, AmmoType, isAccuracyScore),
    GAMEDATA_FIELD("Tracer Start R", Int32, AmmoType, anTracerStart[0]),
    GAMEDATA_FIELD("Tracer Start G", Int32, AmmoType, anTracerStart[1]),
    GAMEDATA_FIELD("Tracer Start B", Int32, AmmoType, anTracerStart[2]),
    GAMEDATA_FIELD("Tracer End R", Int32, AmmoType, anTracerEnd[0]),
    GAMEDATA_FIELD("Tracer End G", Int32, AmmoType, anTracerEnd[1]),
    GAMEDATA_FIELD("Tracer End B", Int32, AmmoType, anTracerEnd[2]),
    GAMEDATA_FIELD("Shop price", Int32, AmmoType, nShopPrice),
    GAMEDATA_FIELD("Shop amount", Int32, AmmoType, nShopAmount),
    GAMEDATA_FIELD("Shop Name Resource", String32, AmmoType, zShopName),
};

/*
==============================================================================
AMMOTYPE HANDLERS
==============================================================================
*/
static void AmmoType_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    AmmoType* ptType = AsAmmo(ptQTask);
    snprintf(ptType->tId.zId, sizeof(ptType->tId.zId), "AMMO_ID_UNDEFINED");
    ptType->tId.zRegistered[0] = 0;
    ptType->tId.isRegistered = 0;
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
    GameData_ForgetId(&ammotype_tCache, ptType->tId.nIndex);
    GameData_RemoveId(&ptType->tId);
}

static void AmmoType_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    GameData_UpdateId(&AsAmmo(ptQTask)->tId, "AMMO_ID_UNDEFINED");
}

static void AmmoType_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(ammotype.ptList, pxContext);
}

static void AmmoType_OnGetFromId(QTask* ptQTask, void* pxContext) {
    GameData_AnswerId(static_cast<GameDataIdRequest*>(pxContext), ptQTask, AsAmmo(ptQTask)->tId.nIndex);
}

static void AmmoType_OnCheckForDuplicate(QTask* ptQTask, void* pxContext) {
    AmmoTypeDuplicateRequest* ptRequest = static_cast<AmmoTypeDuplicateRequest*>(pxContext);
    AmmoType* ptType = AsAmmo(ptQTask);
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
    GameData_ClearCache(&ammotype_tCache);
    if (ammotype.ptContainer == ptQTask) ammotype.ptContainer = nullptr;
}

static void AmmoTypeContainer_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(ammotype.ptContainerList, pxContext);
}

/*
==============================================================================
REGISTRATION AND OPERATIONS
==============================================================================
*/
void AmmoType_RegisterTaskTypes(void) {
    ammotype.eType = QTaskType_New("AmmoType", (int32)sizeof(AmmoType), QTask_GetBaseType(), 0, 0);
    // One flags word that nothing reads but the Create clears (the task allocation zeroes it).
    ammotype.eContainer = QTaskType_New("AmmoTypeContainer", (int32)(sizeof(QTask) + sizeof(int32)),
                                        QTask_GetBaseType(), 0, 0);
    ammotype.eGetFromId = QTask_NewQTaskEvent(ammotype.eType, "GetAmmoTypeFromID");
    ammotype.eCheckForDuplicate = QTask_NewQTaskEvent(ammotype.eType, "CheckForDuplicate");
    ammotype.eEnumerate = QTask_NewQTaskEvent(ammotype.eType, "EnumerateAmmoTypes");
    const GameDataHandler atType[] = {
        {QTASK_EVENT_CREATE, AmmoType_Create, nullptr},
        {QTASK_EVENT_RUN, nullptr, GameData_IgnoreNoContext},
        {QTASK_EVENT_DELETE, nullptr, AmmoType_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), AmmoType_UpdateInternalData, nullptr},
        {TaskParams_GetParameterListEvent(), AmmoType_GetParameterList, nullptr},
        {ammotype.eGetFromId, AmmoType_OnGetFromId, nullptr},
        {ammotype.eCheckForDuplicate, AmmoType_OnCheckForDuplicate, nullptr},
        {ammotype.eEnumerate, AmmoType_OnEnumerate, nullptr},
    };
    GAMEDATA_LINK(ammotype.eType, atType);
    TaskFiles_LinkAllowSaveNoChildren(ammotype.eType);
    const GameDataHandler atContainer[] = {
        {QTASK_EVENT_CREATE, GameData_Ignore, nullptr},
        {QTASK_EVENT_RUN, nullptr, GameData_IgnoreNoContext},
        {QTASK_EVENT_DELETE, nullptr, AmmoTypeContainer_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), GameData_Ignore, nullptr},
        {TaskParams_GetParameterListEvent(), AmmoTypeContainer_GetParameterList, nullptr},
    };
    GAMEDATA_LINK(ammotype.eContainer, atContainer);
    ammotype.ptList = GAMEDATA_LIST(ammotype_atFields, 0);
    ammotype.ptContainerList = ParamList_New(1);
    ParamList_Add(ammotype.ptContainerList, ParamType_PushButton(), "Save", (int32)sizeof(QTask), 6, nullptr);
    EnumType_Init(&ammotype.tIdChoices);
    EnumType_AddPattern(&ammotype.tIdChoices, "AMMO_ID_.*");
    Script_RegisterIntConstant("AMMO_ID_UNDEFINED", AMMO_ID_UNDEFINED);
    ammotype.nNextIndex = 0;
    ammotype.ptContainer = nullptr;
    GameData_ClearCache(&ammotype_tCache);
}

void AmmoType_UnregisterTaskTypes(void) {
    Script_UnregisterSymbol("AMMO_ID_UNDEFINED");
    EnumType_FreeList(&ammotype.tIdChoices);
    ParamList_Free(ammotype.ptContainerList);
    ParamList_Free(ammotype.ptList);
    ammotype.ptContainerList = ammotype.ptList = nullptr;
    QTask_DeleteEvent(ammotype.eEnumerate);
    QTask_DeleteEvent(ammotype.eCheckForDuplicate);
    QTask_DeleteEvent(ammotype.eGetFromId);
    QTaskType_Delete(ammotype.eContainer);
    ammotype.eContainer = QTASK_TYPE_UNDEFINED;  // a later type may take the id
    QTaskType_Delete(ammotype.eType);
    ammotype.eType = QTASK_TYPE_UNDEFINED;  // a later type may take the id
}

QTask* AmmoType_Load(QTask* ptParent, const char* zFile) {
    ammotype.ptContainer = GameData_NewContainer(ptParent, ammotype.eContainer, zFile);
    return ammotype.ptContainer;
}

AmmoType* AmmoType_Get(int32 nId) {
    return AsAmmo(GameData_FindById(&ammotype_tCache, nId, ammotype.ptContainer, ammotype.eGetFromId));
}

AmmoType* AmmoType_GetByName(const char* zText) { return AmmoType_Get(Script_EvaluateInt(zText)); }

void AmmoType_EnumerateTypes(AmmoTypeCallback pfCallback, void* pxData) {
    if (!ammotype.ptContainer) return;
    AmmoTypeEnumRequest tRequest = {pfCallback, pxData};
    QTask_TriggerOptionalEventOnEachChild(ammotype.ptContainer, ammotype.eEnumerate, &tRequest);
}

int AmmoType_IsDuplicate(AmmoType* ptType) {
    AmmoTypeDuplicateRequest tRequest = {ptType, 0};
    QTask* ptParent = QTask_GetParent(&ptType->tQTask);
    if (ptParent) QTask_TriggerOptionalEventOnEachChild(ptParent, ammotype.eCheckForDuplicate, &tRequest);
    return tRequest.isFound;
}

uint16 AmmoType_GetType(void) { return ammotype.eType; }
uint16 AmmoType_GetContainerType(void) { return ammotype.eContainer; }
ParamEnum* AmmoType_GetIdChoices(void) { return &ammotype.tIdChoices; }
