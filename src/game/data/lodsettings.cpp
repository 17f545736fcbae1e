// Level-of-detail settings: the LODSettings, ModelLODSettings, ModelLODSettingsContainer and
// LocalModelLODSettingsContainer task types. A model's settings go into the renderer's model
// registry (a service; without it only the tasks keep them); within one container the first
// setting of a model is the one applied.
#include "game/data/lodsettings.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "base/qstring.h"
#include "game/data/gamedata.h"
#include "render/meshmethods.h"
#include "render/mtp.h"
#include "world/modelobj.h"

// Level-of-detail numbers are read from tasks, scaled to the renderer's units and written into
// records that the renderer shares. A LODSettings task fills lod.tGlobals and the mesh settings; a
// ModelLODSettings task looks up its model's record by name and fills that. Two container tasks,
// remembered in lod.ptGame and lod.ptMission, run the scripts that make the model tasks. Deleting
// a model task searches both containers for another setting of the name and calls its update. A
// record keeps what was written last, so the mission's settings have to be applied after the
// game-wide ones.
#define LOD_UNITS_PER_METRE 4096.0f

// Holds the numbers as the parameters give them. The scaled values go to lod.tGlobals, so the two
// must not be mixed up.
struct LODSettings {
    QTask tQTask;
    float avFirstSwitch[3];  // spline, rigid, bone
    float avCutoff[3];
    float vRadiusInfluence;  // default 1
    float vIdealRadius;      // metres, default 4
};

// After an update that is not stopped as a duplicate, the four distances do not fall from one to
// the next and vCutoff is not below the last of them.
struct ModelLODSettings {
    QTask tQTask;
    char zModel[16];
    float avDistance[4];  // to detail levels 2 to 5, metres
    float vCutoff;        // metres; not reset by Create
};

// Both container types share this layout, which lets the local type inherit the fields of the
// other. tTime is the script's file time taken at the last load.
struct LODContainer {
    QTask tQTask;
    uint8 isSave;
    FileTime tTime;
    char zPath[256];
};

// ptGame and ptMission do not own their tasks: the create handlers set them and the delete
// handlers clear them. Both are null while there is no such container.
static struct {
    uint16 eSettings, eModel, eContainer, eLocalContainer;
    ParamList *ptSettingsList, *ptModelList, *ptContainerList;
    QTask* ptGame;
    QTask* ptMission;
    LODGlobals tGlobals;
} lod;

// The low end is 0 for each field; the high end depends on the kind of value, 1500 for a first
// switch, 10000 for a cut-off and 1 for the radius influence.
#define LOD_RANGE(zLabel, field, vHigh) PARAM_FIELD_RANGE(zLabel, Real32, LODSettings, field, PARAM_FLAGS_ALL, 0, vHigh)
static const ParamField lod_atSettings[] = {
    LOD_RANGE("Distance to first switch, relative to object radius (Spline Objects)", avFirstSwitch[0], 1500),
    LOD_RANGE("Distance to first switch, relative to object radius (Rigid Objects)", avFirstSwitch[1], 1500),
    LOD_RANGE("Distance to first switch, relative to object radius (Bone Objects)", avFirstSwitch[2], 1500),
    LOD_RANGE("Cutoff distance, relative to object radius (Spline Objects)", avCutoff[0], 10000),
    LOD_RANGE("Cutoff distance, relative to object radius (Rigid Objects)", avCutoff[1], 10000),
    LOD_RANGE("Cutoff distance, relative to object radius (Bone Objects)", avCutoff[2], 10000),
    LOD_RANGE("Degree to which radius affects LOD", vRadiusInfluence, 1),
    PARAM_FIELD("Ideal radius", Real32, LODSettings, vIdealRadius, PARAM_FLAGS_ALL),
};
#undef LOD_RANGE

// The cut-off's upper limit is far above the 1000 of the switch distances, so raising it to the
// last switch distance in the update stays within its range.
static const ParamField lod_atModel[] = {
    PARAM_FIELD("Model", String16, ModelLODSettings, zModel, PARAM_FLAGS_ALL),
    PARAM_FIELD_RANGE("Distance to LOD 2", Real32, ModelLODSettings, avDistance[0], PARAM_FLAGS_ALL, 0, 1000),
    PARAM_FIELD_RANGE("Distance to LOD 3", Real32, ModelLODSettings, avDistance[1], PARAM_FLAGS_ALL, 0, 1000),
    PARAM_FIELD_RANGE("Distance to LOD 4", Real32, ModelLODSettings, avDistance[2], PARAM_FLAGS_ALL, 0, 1000),
    PARAM_FIELD_RANGE("Distance to LOD 5", Real32, ModelLODSettings, avDistance[3], PARAM_FLAGS_ALL, 0, 1000),
    PARAM_FIELD_RANGE("Distance to cutoff", Real32, ModelLODSettings, vCutoff, PARAM_FLAGS_ALL, 0, 100000),
};

static const ParamField lod_atContainer[] = {
    PARAM_FIELD("Save", PushButton, LODContainer, isSave, PARAM_FLAGS_EDITOR),
    PARAM_FIELD("Path", String256, LODContainer, zPath, PARAM_FLAG_FILE | PARAM_FLAG_SHOWN),
};

// Works because tQTask is the first member of ModelLODSettings.
static ModelLODSettings* AsModel(QTask* ptQTask) { return reinterpret_cast<ModelLODSettings*>(ptQTask); }

/*
==============================================================================
LODSETTINGS
==============================================================================
*/
static void LODSettings_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    LODSettings* ptSettings = reinterpret_cast<LODSettings*>(ptQTask);
    for (int32 i = 0; i < 3; i++) ptSettings->avFirstSwitch[i] = ptSettings->avCutoff[i] = 0.0f;
    ptSettings->vRadiusInfluence = 1.0f;
    ptSettings->vIdealRadius = 4.0f;
}

// Overwrites all the global factors at once, so with several LODSettings tasks the last one
// updated decides. Index 0 is spline, 1 rigid and 2 bone objects throughout.
static void LODSettings_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    LODSettings* ptSettings = reinterpret_cast<LODSettings*>(ptQTask);
    for (int32 i = 0; i < 3; i++) {
        // The parameter is scaled down by 50: a first switch of 100 becomes 2.0. The task keeps
        // 100, so a second update gives the same result instead of scaling again.
        lod.tGlobals.avFirstSwitch[i] = ptSettings->avFirstSwitch[i] * 0.02f;
        lod.tGlobals.avCutoff[i] = ptSettings->avCutoff[i] * 0.02f;
    }
    // The rigid objects' cut-off is the model objects' own.
    ModelObj_SetCutoffFactor(lod.tGlobals.avCutoff[1]);
    lod.tGlobals.vRadiusInfluence = ptSettings->vRadiusInfluence;
    // Metres become world units: the default of 4 gives 16384.
    lod.tGlobals.vIdealRadius = ptSettings->vIdealRadius * LOD_UNITS_PER_METRE;
    // The bone and spline objects' automatic detail choice reads the same values: the ideal
    // radius is its near distance and the radius influence its near blend.
    MeshLodSettings* ptRender = MeshDraw_GetLodSettings();
    ptRender->vNearDistance = lod.tGlobals.vIdealRadius;
    ptRender->vNearBlend = lod.tGlobals.vRadiusInfluence;
    // The mesh settings have no place for index 1: the rigid cut-off went to
    // ModelObj_SetCutoffFactor above, and the rigid first switch stays in lod.tGlobals, where
    // LOD_GetGlobals gives it out.
    ptRender->vSplineDetail = lod.tGlobals.avFirstSwitch[0];
    ptRender->vBoneDetail = lod.tGlobals.avFirstSwitch[2];
    ptRender->vSplineCutOff = lod.tGlobals.avCutoff[0];
    ptRender->vBoneCutOff = lod.tGlobals.avCutoff[2];
}

/*
==============================================================================
MODELLODSETTINGS
==============================================================================
*/
static void ModelLODSettings_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ModelLODSettings* ptModel = AsModel(ptQTask);
    ptModel->zModel[0] = 0;
    for (float& v : ptModel->avDistance) v = 0.0f;
}

// The first ModelLODSettings below ptRoot (depth first, in order) named zModel, other than ptSkip;
// isNoCase folds letters.
static ModelLODSettings* ModelLODSettings_FindBelow(QTask* ptRoot, const char* zModel, QTask* ptSkip, int isNoCase,
                                                    int isDeep) {
    // A child is tested before its own children, and those before its next sibling, so the result
    // is the first in tree order. With isDeep 0 just the direct children are looked at.
    for (QTask* ptChild = QTask_GetFirstChild(ptRoot); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        // The type has to be tested before the cast, as other kinds of task may stand among the
        // children.
        if (ptChild != ptSkip && QTask_GetType(ptChild) == lod.eModel) {
            const char* zName = AsModel(ptChild)->zModel;
            if (isNoCase ? String_CompareNoCase(zName, zModel) == 0 : strcmp(zName, zModel) == 0)
                return AsModel(ptChild);
        }
        // Outside the type test, so that a skipped task or one of another type is still searched
        // below.
        if (isDeep) {
            ModelLODSettings* ptFound = ModelLODSettings_FindBelow(ptChild, zModel, ptSkip, isNoCase, isDeep);
            if (ptFound) return ptFound;
        }
    }
    return nullptr;
}

static void ModelLODSettings_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    ModelLODSettings* ptModel = AsModel(ptQTask);
    // Blanks at the end are cut in the task itself before the name is compared or looked up:
    // "tree01  " becomes "tree01", and a name of blanks alone becomes empty.
    size_t nLength = strlen(ptModel->zModel);
    while (nLength > 0 && isspace((unsigned char)ptModel->zModel[nLength - 1])) ptModel->zModel[--nLength] = 0;
    // A model set twice under one container: the first setting is the one applied.
    QTask* ptParent = QTask_GetParent(ptQTask);
    // An empty name is no duplicate of another empty one, and a task without a parent has no
    // container to compare with.
    if (ptModel->zModel[0] && ptParent) {
        // Nothing is skipped, so this task can find itself, which shows that it is the first.
        // Letters are folded, so "Tree01" and "tree01" count as one model.
        ModelLODSettings* ptFirst = ModelLODSettings_FindBelow(ptParent, ptModel->zModel, nullptr, 1, 1);
        // A later duplicate leaves here with its distances as they were and the record untouched.
        if (ptFirst && ptFirst != ptModel) return;
    }
    // Each distance is raised to at least the one before it. Distances of 10, 5, 20 and 15 become
    // 10, 10, 20 and 20; the loop must run upwards, since a raised value is the floor of the next.
    for (int32 i = 1; i < 4; i++)
        if (ptModel->avDistance[i] < ptModel->avDistance[i - 1]) ptModel->avDistance[i] = ptModel->avDistance[i - 1];
    // With a last distance of 20, a cut-off of 12 becomes 20, so the model does not vanish before
    // its last switch.
    if (ptModel->vCutoff < ptModel->avDistance[3]) ptModel->vCutoff = ptModel->avDistance[3];
    const GameDataSlots* ptSlots = GameData_GetSlots();
    // Looked up after the corrections, so the task's own values are put in order even when there
    // is no registry or no such model.
    LODVirModel* ptRecord = ptSlots->pfFindModelLOD ? ptSlots->pfFindModelLOD(ptModel->zModel) : nullptr;
    if (!ptRecord) return;
    // Marks the distances in the record as set by a task; ModelLODSettings_Delete takes the mark
    // away again.
    ptRecord->isExplicitLod = 1;
    // Metres to world units: 10 becomes 40960. The four switch distances fill places 0 to 3 and
    // the cut-off takes place 4.
    for (int32 i = 0; i < 4; i++) ptRecord->avLodDistance[i] = ptModel->avDistance[i] * LOD_UNITS_PER_METRE;
    ptRecord->avLodDistance[4] = ptModel->vCutoff * LOD_UNITS_PER_METRE;
}

// The model gets the other setting of its name back: the game-wide one, then the mission's over
// it; without either it has no settings of its own.
static void ModelLODSettings_Delete(QTask* ptQTask) {
    // Without a record there is nothing to restore, so the searches below are not made.
    ModelLODSettings* ptModel = AsModel(ptQTask);
    const GameDataSlots* ptSlots = GameData_GetSlots();
    LODVirModel* ptRecord = ptSlots->pfFindModelLOD ? ptSlots->pfFindModelLOD(ptModel->zModel) : nullptr;
    if (!ptRecord) return;
    // The task being deleted is passed as the one to skip, or it could be found as its own
    // replacement. This search differs from the update's: letters must match exactly and just the
    // container's direct children count.
    ModelLODSettings* ptGame =
        lod.ptGame ? ModelLODSettings_FindBelow(lod.ptGame, ptModel->zModel, ptQTask, 0, 0) : nullptr;
    ModelLODSettings* ptMission =
        lod.ptMission ? ModelLODSettings_FindBelow(lod.ptMission, ptModel->zModel, ptQTask, 0, 0) : nullptr;
    // The mission's update is called second so that its values stand where both containers have
    // the model.
    if (ptGame) ModelLODSettings_UpdateInternalData(&ptGame->tQTask, nullptr);
    if (ptMission) ModelLODSettings_UpdateInternalData(&ptMission->tQTask, nullptr);
    // Clears the mark alone: the old distances remain in the record.
    if (!ptGame && !ptMission) ptRecord->isExplicitLod = 0;
}

// The information text goes back through the data pointer; nothing without the model.
static void ModelLODSettings_PrintQTaskInfo(QTask* ptQTask, void* pxContext) {
    // Static because the caller reads the text after this function has returned. The next call
    // overwrites it, so it has to be used or copied before then.
    static char zText[64];
    const GameDataSlots* ptSlots = GameData_GetSlots();
    LODVirModel* ptRecord = ptSlots->pfFindModelLOD ? ptSlots->pfFindModelLOD(AsModel(ptQTask)->zModel) : nullptr;
    if (!ptRecord) return;
    snprintf(zText, sizeof(zText), "Number of LODs: %d", (int)ptRecord->nLod);
    *static_cast<const char**>(pxContext) = zText;
}

/*
==============================================================================
CONTAINERS
==============================================================================
*/
// Runs the container's script into it; a missing script is no error.
static void LODContainer_Load(LODContainer* ptContainer) {
    // The path must be set before this call. The container is the parent passed to the script,
    // which puts the model settings below it, where the searches look.
    Level_RunScript(ptContainer->zPath, &ptContainer->tQTask, 0);
    File_GetFileTime(&ptContainer->tTime, ptContainer->zPath);
}

static void LODContainer_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    LODContainer* ptContainer = reinterpret_cast<LODContainer*>(ptQTask);
    ptContainer->isSave = 0;
    snprintf(ptContainer->zPath, sizeof(ptContainer->zPath), "lod.qsc");
    // Remembered before the script runs, so that code reached from the script already finds the
    // container.
    lod.ptGame = ptQTask;
    LODContainer_Load(ptContainer);
}

static void LODContainer_Delete(QTask* ptQTask) {
    // The test keeps a newer container's pointer when an older container is deleted after it.
    if (lod.ptGame == ptQTask) lod.ptGame = nullptr;
}

// Sets the path but does not run the script. That waits for the after-load event, and
// LODContainer_Load then uses whatever zPath holds.
static void LocalLODContainer_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    LODContainer* ptContainer = reinterpret_cast<LODContainer*>(ptQTask);
    ptContainer->isSave = 0;
    snprintf(ptContainer->zPath, sizeof(ptContainer->zPath), "MISSION:lod.qsc");
    lod.ptMission = ptQTask;
}

static void LocalLODContainer_Delete(QTask* ptQTask) {
    if (lod.ptMission == ptQTask) lod.ptMission = nullptr;
}

static void LocalLODContainer_AfterLoad(QTask* ptQTask) { LODContainer_Load(reinterpret_cast<LODContainer*>(ptQTask)); }

/*
==============================================================================
REGISTRATION AND OPERATIONS
==============================================================================
*/
void LODSettings_RegisterTaskTypes(void) {
    // Event ids are known at run time, so the handler tables are locals built here and not static
    // tables.
    const uint16 eBase = QTask_GetBaseType(), eUpdate = TaskParams_GetUpdateInternalDataEvent();
    // There is no delete row: the factors stay in force after the LODSettings task has gone.
    const QTaskHandlerRow atSettings[] = {
        {QTASK_EVENT_CREATE, LODSettings_Create},
        {eUpdate, LODSettings_UpdateInternalData},
    };
    const TaskTypeDesc tSettings = {"LODSettings", (int32)sizeof(LODSettings), eBase,
                                    TASKTYPEDESC_TABLE(lod_atSettings), TASKTYPEDESC_TABLE(atSettings),
                                    TASKFILES_SAVE_INHERITED, &lod.ptSettingsList};
    lod.eSettings = TaskTypeDesc_Register(&tSettings);
    const QTaskHandlerRow atModel[] = {
        {QTASK_EVENT_CREATE, ModelLODSettings_Create},
        {QTASK_EVENT_DELETE, ModelLODSettings_Delete},
        {eUpdate, ModelLODSettings_UpdateInternalData},
        {TaskFiles_GetPrintQTaskInfoEvent(), ModelLODSettings_PrintQTaskInfo},
    };
    const TaskTypeDesc tModel = {"ModelLODSettings", (int32)sizeof(ModelLODSettings), eBase,
                                 TASKTYPEDESC_TABLE(lod_atModel), TASKTYPEDESC_TABLE(atModel), TASKFILES_SAVE_ALL,
                                 &lod.ptModelList};
    lod.eModel = TaskTypeDesc_Register(&tModel);
    // The update event does nothing for the container itself; when it is sent down the tree, the
    // work is done by the model settings below.
    const QTaskHandlerRow atContainer[] = {
        {QTASK_EVENT_CREATE, LODContainer_Create},
        {QTASK_EVENT_DELETE, LODContainer_Delete},
        {eUpdate, GameData_Ignore},
    };
    const TaskTypeDesc tContainer = {"ModelLODSettingsContainer", (int32)sizeof(LODContainer), eBase,
                                     TASKTYPEDESC_TABLE(lod_atContainer), TASKTYPEDESC_TABLE(atContainer),
                                     TASKFILES_SAVE_INHERITED, &lod.ptContainerList};
    // Must come before the local type, which names lod.eContainer as its base.
    lod.eContainer = TaskTypeDesc_Register(&tContainer);
    // The mission's container inherits the list and the update; its own Create, Delete and load.
    const QTaskHandlerRow atLocal[] = {
        {QTASK_EVENT_CREATE, LocalLODContainer_Create},
        {QTASK_EVENT_DELETE, LocalLODContainer_Delete},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), LocalLODContainer_AfterLoad},
    };
    const TaskTypeDesc tLocal = {"LocalModelLODSettingsContainer", (int32)sizeof(LODContainer), lod.eContainer,
                                 TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atLocal), TASKFILES_SAVE_NO_CHILDREN};
    lod.eLocalContainer = TaskTypeDesc_Register(&tLocal);
    // Drops pointers left from an earlier registration, whose tasks must not be used again.
    lod.ptGame = lod.ptMission = nullptr;
}

// A later type may take an id given back here: each id becomes undefined.
void LODSettings_UnregisterTaskTypes(void) {
    // The derived local type goes before its base, in the reverse of the order of registration.
    TaskTypeDesc_Unregister(&lod.eLocalContainer);
    TaskTypeDesc_Unregister(&lod.eContainer);
    TaskTypeDesc_Unregister(&lod.eModel);
    TaskTypeDesc_Unregister(&lod.eSettings);
}

// Needs the types registered. LODContainer_Create stores the new task in lod.ptGame, so callers
// need not keep the result.
QTask* LOD_NewGameContainer(QTask* ptParent) { return QTask_New(ptParent, lod.eContainer, nullptr, __FILE__, __LINE__); }

void LOD_ApplyAll(void) {
    // Passed as the event's data, saying that this is no load; the update handlers here do not
    // read it.
    int32 isLoading = 0;
    // The order of this list decides who wins: the mission's container is second and writes over
    // the game's values. A container that does not exist is passed over.
    for (QTask* ptContainer : {lod.ptGame, lod.ptMission})
        if (ptContainer)
            QTask_TriggerEventRecursive(ptContainer, TaskParams_GetUpdateInternalDataEvent(), &isLoading);
}

void LOD_DeleteMissionContainer(void) {
    // lod.ptMission is not cleared here, as LocalLODContainer_Delete does that during the call; a
    // second call then finds null and does nothing.
    if (lod.ptMission) QTask_Delete(lod.ptMission);
}

// Points at the live values, which change with the next LODSettings update and are zero before the
// first.
const LODGlobals* LOD_GetGlobals(void) { return &lod.tGlobals; }
QTask* LOD_GetGameContainer(void) { return lod.ptGame; }
QTask* LOD_GetMissionContainer(void) { return lod.ptMission; }
uint16 LODSettings_GetType(void) { return lod.eSettings; }
uint16 ModelLODSettings_GetType(void) { return lod.eModel; }
uint16 ModelLODSettingsContainer_GetType(void) { return lod.eContainer; }
uint16 LocalModelLODSettingsContainer_GetType(void) { return lod.eLocalContainer; }
