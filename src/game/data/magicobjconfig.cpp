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
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "game/data/gamedata.h"
#include "world/magicobj.h"

// Runs a configuration script below a parent task and returns the resulting container, or a new
// empty one if the script gives none. While the script runs, its path stands in
// magicobjconfig.zScript, from where the container's create handler copies it as the file that
// Save writes later. A MagicObjConfig task looks after one definition in the magic object table:
// update replaces it, delete removes it, and after a load the chosen type's handler makes the
// parameter block again. Both types have to be registered before such a script runs.
static struct {
    uint16 eType;
    ParamList* ptList;
    char zScript[256];  // the script being run, empty otherwise
} magicobjconfig;

// What the container counts is shown, not written or changed.
static const ParamField magicobjconfig_atFields[] = {
    PARAM_FIELD("Save", PushButton, MagicObjConfigContainer, isSave, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Current used magic object types.", Int32, MagicObjConfigContainer, nInUse, PARAM_FLAG_SHOWN),
    PARAM_FIELD("Current max magic object types.", Int32, MagicObjConfigContainer, nTableSize, PARAM_FLAG_SHOWN),
    PARAM_FIELD("Max allowed magic object types.", Int32, MagicObjConfigContainer, nMaxAllowed, PARAM_FLAG_SHOWN),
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
    // Copies the path of the script being run. A container made outside a run gets an empty path,
    // and Save then has no file to write.
    snprintf(ptContainer->zFile, sizeof(ptContainer->zFile), "%s", magicobjconfig.zScript);
}

static void MagicObjConfigContainer_Delete(QTask* ptQTask) { (void)ptQTask; }

// Counts afresh at each update, so the shown numbers are as old as the last update and do not
// follow the table by themselves.
static void MagicObjConfigContainer_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MagicObjConfigContainer* ptContainer = AsContainer(ptQTask);
    const GameDataSlots* ptSlots = GameData_GetSlots();
    int32 nCount = Slots_Call(ptSlots->pfGetMagicObjTypeCount);
    int32 nInUse = 0;
    // Without the name service the loop ends at once: nInUse is 0 while nTableSize still shows the
    // full count.
    for (int32 i = 0; i < nCount && ptSlots->pfGetMagicObjTypeName; i++) {
        const char* zName = ptSlots->pfGetMagicObjTypeName(i);
        // An entry without a name is free. Four entries named "a", "", null and "b" give 2 in use
        // and a table size of 4.
        if (zName && zName[0]) nInUse++;
    }
    ptContainer->nInUse = nInUse;
    ptContainer->nTableSize = nCount;
    // A push button acts once.
    if (ptContainer->isSave && ptContainer->zFile[0]) MagicObjConfig_Save(ptContainer->zFile, ptQTask);
    // Cleared even when there was no file to write, so that an old press cannot act at a later
    // update.
    ptContainer->isSave = 0;
}

void MagicObjConfigContainer_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MagicObjConfigContainer_Create},
        {QTASK_EVENT_DELETE, MagicObjConfigContainer_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), MagicObjConfigContainer_UpdateInternalData},
    };
    const TaskTypeDesc tDesc = {"MagicObjConfigContainer", (int32)sizeof(MagicObjConfigContainer),
                                QTask_GetBaseType(), TASKTYPEDESC_TABLE(magicobjconfig_atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &magicobjconfig.ptList};
    magicobjconfig.eType = TaskTypeDesc_Register(&tDesc);
    magicobjconfig.zScript[0] = 0;
}

// A later type may take the id given back here: it becomes undefined.
void MagicObjConfigContainer_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&magicobjconfig.eType); }

// The path is kept in one shared buffer, so runs must not be nested: the inner one would clear the
// path of the outer.
QTask* MagicObjConfig_RunScript(QTask* ptParent, const char* zScript) {
    // Set before the run because containers are created during it and read the path then.
    snprintf(magicobjconfig.zScript, sizeof(magicobjconfig.zScript), "%s", zScript);
    QTask* ptResult = Level_RunScript(zScript, ptParent, 0);
    // No task came from the script, so the caller is given an empty container in its place.
    if (!ptResult) {
        // Cleared before the new task is made: this container did not come from the file, and Save
        // must not write over that file with it.
        magicobjconfig.zScript[0] = 0;
        ptResult = QTask_New(ptParent, magicobjconfig.eType, nullptr, __FILE__, __LINE__);
    }
    LevelQTaskID_ClearTask(ptResult);
    // The run is over; a container created later by other means must not take this path.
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
    // Until registration the id is the undefined type and the event is QTASK_MAX_EVENTS, so the
    // getters give recognisable values even before it.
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
    // Neither exists yet: the first update makes the definition, and the type's handler may make
    // the block after a load.
    ptConfig->ptDefinition = nullptr;
    ptConfig->pxParameters = nullptr;
    // The choice before the parameters say otherwise is the plain magic object type.
    ptConfig->eTaskType = MagicObj_GetType();
}

// The definition is cleared (its entry free for the next definition) and the block freed once.
static void MagicObjConfig_Delete(QTask* ptQTask) {
    // The definition refers to the parameter block, so it is cleared first; the other way round it
    // would point at freed memory for a while.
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
    // One byte longer than the fields and filled with zeros, so a name that uses its whole field
    // still ends properly when it is passed on as a string.
    char zName[sizeof(ptConfig->zName) + 1] = {0}, zModel[sizeof(ptConfig->zModel) + 1] = {0};
    memcpy(zName, ptConfig->zName, sizeof(ptConfig->zName));
    memcpy(zModel, ptConfig->zModel, sizeof(ptConfig->zModel));
    // Tested before the cast, because a narrowed value could look like a real type: -1 would turn
    // into 65535. Anything below 0 or from QTASK_MAX_QTASK_TYPES up becomes the undefined type.
    uint16 eType = ptConfig->eTaskType >= 0 && ptConfig->eTaskType < QTASK_MAX_QTASK_TYPES ? (uint16)ptConfig->eTaskType
                                                                                           : QTASK_TYPE_UNDEFINED;
    // The result is kept so that the next update or the delete can clear just this definition. The
    // block is passed by pointer and stays this task's to free.
    ptConfig->ptDefinition = MagicObj_SetDefinition(zName, zModel, eType, ptConfig->pxParameters);
}

// After a load the chosen type makes the block again from the configuration's tag items; the
// definition then refers to the new block.
static void MagicObjConfig_UpdateAfterLoad(QTask* ptQTask) {
    MagicObjConfig* ptConfig = AsConfig(ptQTask);
    // The handler belongs to the chosen type, not to this one. A type without a handler for the
    // event leaves the block as it is.
    QTaskEventHandler pf = DataScript_TypeHandler(ptConfig->eTaskType, magicobjconfig_type.eUpdateTagItems);
    if (!pf) return;
    MagicObjTagInfo tInfo{ptQTask, ptQTask};
    // Called directly, since an event sent to this task would look for handlers of MagicObjConfig
    // and not of the chosen type.
    pf(ptQTask, &tInfo);
    // The update may have run before the block was made, leaving the old pointer in the
    // definition. A definition without a name is not in use and is left alone.
    if (ptConfig->ptDefinition && ptConfig->ptDefinition->zName[0]) ptConfig->ptDefinition->pxParameters = ptConfig->pxParameters;
}

void MagicObjConfig_RegisterTaskType(void) {
    // The choices start with these four; every magic object type registered later adds its own.
    MagicObj_ResetConfigChoices();
    // These come after the reset, which would drop them.
    for (const char* zConstant : {"TASKTYPE_MAGICOBJ", "TASKTYPE_BONEMAGICOBJ", "TASKTYPE_SHADOWVOLUME", "TASKTYPE_HUMANSHADOW"})
        MagicObj_AddConfigChoice(zConstant);
    // A local table, because the list of choices is fetched at run time.
    const ParamField atFields[] = {
        PARAM_FIELD("Name", String16, MagicObjConfig, zName, PARAM_FLAGS_ALL),
        PARAM_FIELD("Model", String16, MagicObjConfig, zModel, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("TaskType", EnumInt32, MagicObjConfig, eTaskType, PARAM_FLAGS_ALL,
                          MagicObj_GetConfigChoices()),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, MagicObjConfig_Create},
        {QTASK_EVENT_DELETE, MagicObjConfig_Delete},
        {TaskParams_GetUpdateInternalDataEvent(), MagicObjConfig_UpdateInternalData},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), MagicObjConfig_UpdateAfterLoad},
    };
    const TaskTypeDesc tDesc = {"MagicObjConfig", (int32)sizeof(MagicObjConfig), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &magicobjconfig_type.ptList};
    magicobjconfig_type.eType = TaskTypeDesc_Register(&tDesc);
    // Made on the base type, so that other task types can have a handler for it. They need the id
    // when they build their own rows and must therefore be registered after this call.
    magicobjconfig_type.eUpdateTagItems = QTask_NewQTaskEvent(QTask_GetBaseType(), "MagicObjUpdateTagItems");
}

void MagicObjConfig_UnregisterTaskType(void) {
    MagicObj_FreeConfigChoices();
    TaskTypeDesc_Unregister(&magicobjconfig_type.eType);
    QTask_DeleteEvent(magicobjconfig_type.eUpdateTagItems);
    // Back to the value for no event, so that the getter does not give out an id that has been
    // deleted.
    magicobjconfig_type.eUpdateTagItems = QTASK_MAX_EVENTS;
}
