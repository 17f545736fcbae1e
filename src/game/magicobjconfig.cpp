// Magic object limits: the MagicObjConfigContainer task type and the runs of the two
// configuration scripts. The type table itself belongs to the scene objects (a service); without
// it the container counts no types.
#include "game/magicobjconfig.h"

#include <cstddef>
#include <cstdio>

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "game/gamedata.h"

// Gives the magic object limits a task type whose parameters show how many type slots are in use,
// and runs configuration scripts that end in such a task. One static record links the parts: the
// registered type id, the parameter list and the name of the script being run.
// MagicObjConfig_RunScript sets that name before the run, the create handler copies it into each
// new container, and the update handler saves to it once Save is pressed. Registration has to come
// first, since the fallback container is made from the stored type id.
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

// The cast holds only while the QTask part lies at the very start of the container.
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
    // A copy is needed because the shared name is emptied when the run ends. A container created
    // outside a run gets an empty name, and its Save then writes nothing.
    snprintf(ptContainer->zFile, sizeof(ptContainer->zFile), "%s", magicobjconfig.zScript);
}

static void MagicObjConfigContainer_Delete(QTask* ptQTask) { (void)ptQTask; }

// Recounts at each call, so nothing has to report a change: a table of 8 entries with 3 named ones
// gives nInUse 3 and nTableSize 8. Without the name service the size is still shown, with 0 in
// use.
static void MagicObjConfigContainer_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    MagicObjConfigContainer* ptContainer = AsContainer(ptQTask);
    const GameDataServices* ptServices = GameData_GetServices();
    int32 nCount = ptServices->pfGetMagicObjTypeCount ? ptServices->pfGetMagicObjTypeCount() : 0;
    int32 nInUse = 0;
    for (int32 i = 0; i < nCount && ptServices->pfGetMagicObjTypeName; i++) {
        const char* zName = ptServices->pfGetMagicObjTypeName(i);
        if (zName && zName[0]) nInUse++;
    }
    ptContainer->nInUse = nInUse;
    ptContainer->nTableSize = nCount;
    // A push button acts once.
    if (ptContainer->isSave && ptContainer->zFile[0]) MagicObjConfig_Save(ptContainer->zFile, ptQTask);
    // Cleared even when there was no file to save to, so a press never stays pending.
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
        // Emptied before the fallback container is created, so that its Save cannot write over a
        // script that gave no task.
        magicobjconfig.zScript[0] = 0;
        ptResult = QTask_New(ptParent, magicobjconfig.eType, nullptr, __FILE__, __LINE__);
    }
    LevelQTaskID_ClearTask(ptResult);
    magicobjconfig.zScript[0] = 0;
    return ptResult;
}

int MagicObjConfig_Save(const char* zFile, QTask* ptContainer) { return ObjectFile_Save(zFile, ptContainer, 0, 0); }

uint16 MagicObjConfigContainer_GetType(void) { return magicobjconfig.eType; }
