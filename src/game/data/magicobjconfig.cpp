// Magic object limits: the MagicObjConfigContainer task type and the runs of the two
// configuration scripts. The type table itself belongs to the scene objects (a service); without
// it the container counts no types.
#include "game/data/magicobjconfig.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/mem.h"
#include "game/data/gamedata.h"
#include "world/magicobj.h"

static struct {
    uint16 eType;
    ParamList* ptList;
    char zScript[256];  // the script being run, empty otherwise
} magicobjconfig;

static const GameDataField magicobjconfig_atFields[] = {
    {"Save", ParamType_PushButton, (int32)offsetof(MagicObjConfigContainer, isSave), 6, 0.0, 0.0, nullptr},
    {"Current used magic object types.", ParamType_Int32, (int32)offsetof(MagicObjConfigContainer, nInUse), 2, 0.0,
     0.0, nullptr},
    {"Current max magic object types.", ParamType_Int32, (int32)offsetof(MagicObjConfigContainer, nTableSize), 2,
     0.0, 0.0, nullptr},
    {"Max allowed magic object types.", ParamType_Int32, (int32)offsetof(MagicObjConfigContainer, nMaxAllowed), 2,
     0.0, 0.0, nullptr},
};

static MagicObjConfigContainer* AsContainer(QTask* ptQTask) {
    return reinterpret_cast<MagicObjConfigContainer*>(ptQTask);
}

static void MagicObjConfigContainer_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MagicObjConfigContainer* ptContainer = AsContainer(ptQTask);
    ptContainer->isSave = 0;
    ptContainer->nMaxAllowed = MAGICOBJCONFIG_MAX_TYPES;
    ptContainer->nInUse = 0;
    ptContainer->nTableSize = 0;
    snprintf(ptContainer->zFile, sizeof(ptContainer->zFile), "%s", magicobjconfig.zScript);
}

static void MagicObjConfigContainer_Delete(QTask* ptQTask) { (void)ptQTask; }

static void MagicObjConfigContainer_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MagicObjConfigContainer* ptContainer = AsContainer(ptQTask);
    const GameDataSlots* ptSlots = GameData_GetSlots();
    // The scene objects' own table unless a service stands in for it.
    int32 (*pfCount)(void) = ptSlots->pfGetMagicObjTypeCount ? ptSlots->pfGetMagicObjTypeCount : MagicObj_GetDefinitionCount;
    const char* (*pfName)(int32) = ptSlots->pfGetMagicObjTypeName ? ptSlots->pfGetMagicObjTypeName : MagicObj_GetDefinitionName;
    int32 nCount = pfCount();
    int32 nInUse = 0;
    for (int32 i = 0; i < nCount; i++) {
        const char* zName = pfName(i);
        if (zName && zName[0]) nInUse++;
    }
    ptContainer->nInUse = nInUse;
    ptContainer->nTableSize = nCount;
    // A push button acts once.
    if (ptContainer->isSave && ptContainer->zFile[0]) MagicObjConfig_Save(ptContainer->zFile, ptQTask);
    ptContainer->isSave = 0;
}

static void MagicObjConfigContainer_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(magicobjconfig.ptList, pxContext);
}

void MagicObjConfigContainer_RegisterTaskType(void) {
    magicobjconfig.eType = QTaskType_New("MagicObjConfigContainer", (int32)sizeof(MagicObjConfigContainer),
                                         QTask_GetBaseType(), 0, 0);
    const GameDataHandler atRows[] = {
        {QTASK_EVENT_CREATE, MagicObjConfigContainer_Create, nullptr},
        {QTASK_EVENT_DELETE, nullptr, MagicObjConfigContainer_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), MagicObjConfigContainer_UpdateInternalData, nullptr},
        {TaskParams_GetParameterListEvent(), MagicObjConfigContainer_GetParameterList, nullptr},
    };
    GAMEDATA_LINK(magicobjconfig.eType, atRows);
    TaskFiles_LinkAllowSaveAll(magicobjconfig.eType);
    magicobjconfig.ptList = GAMEDATA_LIST(magicobjconfig_atFields, 0);
    magicobjconfig.zScript[0] = 0;
}

void MagicObjConfigContainer_UnregisterTaskType(void) {
    ParamList_Free(magicobjconfig.ptList);
    magicobjconfig.ptList = nullptr;
    QTaskType_Delete(magicobjconfig.eType);
    magicobjconfig.eType = QTASK_TYPE_UNDEFINED;  // a later type may take the id
}

QTask* MagicObjConfig_RunScript(QTask* ptParent, const char* zScript) {
    snprintf(magicobjconfig.zScript, sizeof(magicobjconfig.zScript), "%s", zScript);
    QTask* ptResult = Level_RunScript(zScript, ptParent, 0);
    if (!ptResult) {
        magicobjconfig.zScript[0] = 0;
        ptResult = QTask_New(ptParent, magicobjconfig.eType, nullptr, __FILE__, __LINE__);
    }
    LevelQTaskID_ClearTask(ptResult);
    magicobjconfig.zScript[0] = 0;
    return ptResult;
}

int MagicObjConfig_Save(const char* zFile, QTask* ptContainer) { return ObjectFile_Save(zFile, ptContainer, 0, 0); }

uint16 MagicObjConfigContainer_GetType(void) { return magicobjconfig.eType; }

/*
==============================================================================
MAGICOBJCONFIG
==============================================================================
*/

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eUpdateTagItems = QTASK_MAX_EVENTS;
    ParamList* ptList;
} magicobjconfig_type;

uint16 MagicObjConfig_GetType(void) { return magicobjconfig_type.eType; }
uint16 MagicObjConfig_GetUpdateTagItemsEvent(void) { return magicobjconfig_type.eUpdateTagItems; }

static MagicObjConfig* AsConfig(QTask* ptQTask) { return reinterpret_cast<MagicObjConfig*>(ptQTask); }

static void MagicObjConfig_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MagicObjConfig* ptConfig = AsConfig(ptQTask);
    memset(ptConfig->zName, 0, sizeof(ptConfig->zName));
    memset(ptConfig->zModel, 0, sizeof(ptConfig->zModel));
    ptConfig->ptDefinition = nullptr;
    ptConfig->pxParameters = nullptr;
    ptConfig->eTaskType = MagicObj_GetType();
}

// The definition is cleared (its entry free for the next definition) and the block freed once.
static void MagicObjConfig_Delete(QTask* ptQTask) {
    MagicObjConfig* ptConfig = AsConfig(ptQTask);
    MagicObj_ClearDefinition(ptConfig->ptDefinition);
    ptConfig->ptDefinition = nullptr;
    Mem_Free(ptConfig->pxParameters);
    ptConfig->pxParameters = nullptr;
}

static void MagicObjConfig_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MagicObjConfig* ptConfig = AsConfig(ptQTask);
    // Its own earlier definition goes first, even when the name has changed since.
    MagicObj_ClearDefinition(ptConfig->ptDefinition);
    char zName[sizeof(ptConfig->zName) + 1] = {0}, zModel[sizeof(ptConfig->zModel) + 1] = {0};
    memcpy(zName, ptConfig->zName, sizeof(ptConfig->zName));
    memcpy(zModel, ptConfig->zModel, sizeof(ptConfig->zModel));
    uint16 eType = ptConfig->eTaskType >= 0 && ptConfig->eTaskType < QTASK_MAX_QTASK_TYPES ? (uint16)ptConfig->eTaskType
                                                                                           : QTASK_TYPE_UNDEFINED;
    ptConfig->ptDefinition = MagicObj_SetDefinition(zName, zModel, eType, ptConfig->pxParameters);
}

static void MagicObjConfig_GetParameterList(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    GameData_AnswerList(magicobjconfig_type.ptList, pxContext);
}

// After a load the chosen type makes the block again from the configuration's tag items; the
// definition then refers to the new block.
static void MagicObjConfig_UpdateAfterLoad(QTask* ptQTask) {
    MagicObjConfig* ptConfig = AsConfig(ptQTask);
    QTaskEventHandler pf = DataScript_TypeHandler(ptConfig->eTaskType, magicobjconfig_type.eUpdateTagItems);
    if (!pf) return;
    MagicObjTagInfo tInfo{ptQTask, ptQTask};
    pf(ptQTask, &tInfo);
    if (ptConfig->ptDefinition && ptConfig->ptDefinition->zName[0]) ptConfig->ptDefinition->pxParameters = ptConfig->pxParameters;
}

void MagicObjConfig_RegisterTaskType(void) {
    magicobjconfig_type.eType = QTaskType_New("MagicObjConfig", (int32)sizeof(MagicObjConfig), QTask_GetBaseType(), 0, 0);
    magicobjconfig_type.eUpdateTagItems = QTask_NewQTaskEvent(QTask_GetBaseType(), "MagicObjUpdateTagItems");
    const GameDataHandler atRows[] = {
        {QTASK_EVENT_CREATE, MagicObjConfig_Create, nullptr},
        {QTASK_EVENT_DELETE, nullptr, MagicObjConfig_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), MagicObjConfig_UpdateInternalData, nullptr},
        {TaskParams_GetParameterListEvent(), MagicObjConfig_GetParameterList, nullptr},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), nullptr, MagicObjConfig_UpdateAfterLoad},
    };
    GAMEDATA_LINK(magicobjconfig_type.eType, atRows);
    TaskFiles_LinkAllowSaveAll(magicobjconfig_type.eType);
    // The choices start with these four; every magic object type registered later adds its own.
    MagicObj_ResetConfigChoices();
    for (const char* zConstant : {"TASKTYPE_MAGICOBJ", "TASKTYPE_BONEMAGICOBJ", "TASKTYPE_SHADOWVOLUME", "TASKTYPE_HUMANSHADOW"})
        MagicObj_AddConfigChoice(zConstant);
    const GameDataField atFields[] = {
        {"Name", ParamType_String16, (int32)offsetof(MagicObjConfig, zName), 7, 0.0, 0.0, nullptr},
        {"Model", ParamType_String16, (int32)offsetof(MagicObjConfig, zModel), 7, 0.0, 0.0, nullptr},
        {"TaskType", ParamType_EnumInt32, (int32)offsetof(MagicObjConfig, eTaskType), 7, 0.0, 0.0,
         MagicObj_GetConfigChoices()},
    };
    magicobjconfig_type.ptList = GAMEDATA_LIST(atFields, 0);
}

void MagicObjConfig_UnregisterTaskType(void) {
    ParamList_Free(magicobjconfig_type.ptList);
    magicobjconfig_type.ptList = nullptr;
    MagicObj_FreeConfigChoices();
    QTaskType_Delete(magicobjconfig_type.eType);
    QTask_DeleteEvent(magicobjconfig_type.eUpdateTagItems);
    magicobjconfig_type.eType = QTASK_TYPE_UNDEFINED;
    magicobjconfig_type.eUpdateTagItems = QTASK_MAX_EVENTS;
}
