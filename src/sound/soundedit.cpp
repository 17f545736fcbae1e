// The sound editor types and the SoundManager. Each variant keeps its base type's record and
// behaviour and adds the editor's handlers; registering a variant makes its native (or
// SoundSys_LoadDefinitions) create the variant from then on.
#include "sound/soundedit.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "platform/hostfs/hostfs.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"

struct SoundSysEditTask {
    SoundSysDef tDef;
    int32 isSavePressed;
};

struct SoundManagerTask {
    QTask tQTask;
    char zSoundDef[SOUNDSYS_NAME_SIZE];
    QTaskRef* ptInstance;
};

// A task-file event found by name or, without the task-file module, made here (and deleted again).
struct SoundEditEvent {
    const char* zName;
    uint16 eEvent;
    bool isOwned;
};

static struct {
    uint16 eSysEdit = QTASK_TYPE_UNDEFINED, eGroupEdit = QTASK_TYPE_UNDEFINED, eSoundEdit = QTASK_TYPE_UNDEFINED;
    uint16 eTriggerEdit = QTASK_TYPE_UNDEFINED, eGraphEdit = QTASK_TYPE_UNDEFINED, eManager = QTASK_TYPE_UNDEFINED;
    uint16 ePlaySound = QTASK_MAX_EVENTS;
    SoundEditEvent atEvents[3] = {{"GetParameterList", QTASK_MAX_EVENTS, false},
                                  {"UpdateInternalData", QTASK_MAX_EVENTS, false},
                                  {"AllowSaveTask", QTASK_MAX_EVENTS, false}};
    int32 nUsers;  // registrations that use the events
} soundedit;

#define SOUNDEDIT_PLACEMENT_EVENT QTASK_EVENT_GETCAMERATARGET

/*
==============================================================================
PARAMETER LISTS
==============================================================================
*/
#define SOUND_PARAM(label, type, record, field) {label, type, (int32)offsetof(record, field), 7, 0.0, 0.0}
#define SOUND_PARAM_RANGE(label, record, field, lo, hi) {label, "Real32", (int32)offsetof(record, field), 7, lo, hi}
// The six parameters every definition variant begins with.
#define SOUND_PARAMS_HEAD(record, position)                                          \
    SOUND_PARAM("SoundDef", "String32", record, zName),                              \
        SOUND_PARAM("Sound", "String32", record, zSample),                           \
        SOUND_PARAM("Position", "ObjectPos", record, position),                      \
        SOUND_PARAM("Volume", "Real32", record, tLevels.vVolume),                    \
        SOUND_PARAM_RANGE("Falloff Begin", record, tLevels.vFalloffBegin, 0.01, 1000.0), \
        SOUND_PARAM_RANGE("Falloff End", record, tLevels.vFalloffEnd, 1.0, 10000.0)

static const SoundParam soundedit_atSysEdit[] = {
    SOUND_PARAM("Save SoundDef", "PushButton", SoundSysEditTask, isSavePressed),
};
static const SoundParam soundedit_atGroupEdit[] = {
    SOUND_PARAM("SoundDef", "String32", SoundDefGroup, zName),
};
static const SoundParam soundedit_atSoundEdit[] = {
    SOUND_PARAMS_HEAD(SoundDefSound, avDefPosition),
    SOUND_PARAM("VolumeChannel", "Int32", SoundDefSound, nVolumeChannel),
    SOUND_PARAM("PitchChannel", "Int32", SoundDefSound, nPitchChannel),
    SOUND_PARAM("SoundChannel", "Int32", SoundDefSound, nSoundChannel),
    SOUND_PARAM("MinPlayLength", "Real32", SoundDefSound, vMinPlayLength),
    SOUND_PARAM("Looped", "bool8", SoundDefSound, isLooped),
};
static const SoundParam soundedit_atTriggerEdit[] = {
    SOUND_PARAMS_HEAD(SoundDefTriggerOnce, avLocal),
    SOUND_PARAM("MinPlayLength", "Real32", SoundDefTriggerOnce, vMinPlayLength),
    SOUND_PARAM("TriggerChannel", "Int32", SoundDefTriggerOnce, nTriggerChannel),
    SOUND_PARAM("VolumeChannel", "Int32", SoundDefTriggerOnce, nVolumeChannel),
    SOUND_PARAM("PitchChannel", "Int32", SoundDefTriggerOnce, nPitchChannel),
    SOUND_PARAM("SoundChannel", "Int32", SoundDefTriggerOnce, nSoundChannel),
    SOUND_PARAM("Looped", "bool8", SoundDefTriggerOnce, isLooped),
    SOUND_PARAM("Reversed", "bool8", SoundDefTriggerOnce, isReversed),
};
static const SoundParam soundedit_atGraphEdit[] = {
    SOUND_PARAMS_HEAD(SoundDefGraph, avLocal),
    SOUND_PARAM("VolumeChannel", "Int32", SoundDefGraph, nVolumeChannel),
    SOUND_PARAM("PitchChannel", "Int32", SoundDefGraph, nPitchChannel),
    SOUND_PARAM("SoundChannel", "Int32", SoundDefGraph, nSoundChannel),
    SOUND_PARAM("PitchOffsetChannel", "Int32", SoundDefGraph, nPitchOffsetChannel),
    SOUND_PARAM("Volume Envelope", "GraphEnvelope", SoundDefGraph, avVolumeEnvelope),
    SOUND_PARAM("Pitch Envelope", "PitchGraph", SoundDefGraph, avPitchEnvelope),
};
static const SoundParam soundedit_atManager[] = {
    SOUND_PARAM("SoundDef", "String32", SoundManagerTask, zSoundDef),
};

#define SOUND_PARAM_LIST(table) {(int32)Q_ARRAYSIZE(table), table}
static const SoundParamList soundedit_tSysEdit = SOUND_PARAM_LIST(soundedit_atSysEdit);
static const SoundParamList soundedit_tGroupEdit = SOUND_PARAM_LIST(soundedit_atGroupEdit);
static const SoundParamList soundedit_tSoundEdit = SOUND_PARAM_LIST(soundedit_atSoundEdit);
static const SoundParamList soundedit_tTriggerEdit = SOUND_PARAM_LIST(soundedit_atTriggerEdit);
static const SoundParamList soundedit_tGraphEdit = SOUND_PARAM_LIST(soundedit_atGraphEdit);
static const SoundParamList soundedit_tManager = SOUND_PARAM_LIST(soundedit_atManager);

/*
==============================================================================
TASK-FILE EVENTS
==============================================================================
*/
static uint16 SoundEdit_Event(int32 i) {
    SoundEditEvent& t = soundedit.atEvents[i];
    if (t.eEvent == QTASK_MAX_EVENTS) {
        t.eEvent = SoundSys_FindEvent(t.zName, 1);
        if (t.eEvent == QTASK_MAX_EVENTS) {
            t.eEvent = QTask_NewQTaskEvent(0, t.zName);
            t.isOwned = true;
        }
    }
    return t.eEvent;
}

uint16 SoundEdit_GetParameterListEvent(void) { return SoundEdit_Event(0); }
uint16 SoundEdit_GetUpdateInternalDataEvent(void) { return SoundEdit_Event(1); }
uint16 SoundEdit_GetAllowSaveTaskEvent(void) { return SoundEdit_Event(2); }

static void SoundEdit_Use(void) { soundedit.nUsers++; }

// The last registration to go deletes the events it made.
static void SoundEdit_Unuse(void) {
    if (--soundedit.nUsers > 0) return;
    for (SoundEditEvent& t : soundedit.atEvents) {
        if (t.isOwned) QTask_DeleteEvent(t.eEvent);
        t.eEvent = QTASK_MAX_EVENTS;
        t.isOwned = false;
    }
}

const SoundParamList* SoundEdit_GetParameterList(QTask* ptQTask) {
    const SoundParamList* ptList = nullptr;
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundEdit_GetParameterListEvent(), &ptList);
    return ptList;
}

#define SOUNDEDIT_ANSWER_LIST(name, list)                                     \
    static void name(QTask* ptQTask, void* pxContext) {                       \
        (void)ptQTask;                                                        \
        *static_cast<const SoundParamList**>(pxContext) = &(list);            \
    }
SOUNDEDIT_ANSWER_LIST(SoundSysEdit_GetParams, soundedit_tSysEdit)
SOUNDEDIT_ANSWER_LIST(SoundDefGroupEdit_GetParams, soundedit_tGroupEdit)
SOUNDEDIT_ANSWER_LIST(SoundDefSoundEdit_GetParams, soundedit_tSoundEdit)
SOUNDEDIT_ANSWER_LIST(SoundDefTriggerOnceEdit_GetParams, soundedit_tTriggerEdit)
SOUNDEDIT_ANSWER_LIST(SoundDefGraphEdit_GetParams, soundedit_tGraphEdit)
SOUNDEDIT_ANSWER_LIST(SoundManager_GetParams, soundedit_tManager)

// Neither the task nor its children go to the object file.
static void SoundEdit_AllowSaveFirstFlag(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    SoundAllowSave* ptAnswer = static_cast<SoundAllowSave*>(pxContext);
    ptAnswer->nFirstFlag = 1;
    ptAnswer->isTaskWritten = 0;
    ptAnswer->isChildrenWritten = 0;
}

// Nothing at all: a definition script belongs to its sounds.qsc, not to the object file.
static void SoundEdit_AllowSaveNone(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    SoundAllowSave* ptAnswer = static_cast<SoundAllowSave*>(pxContext);
    ptAnswer->isTaskWritten = 0;
    ptAnswer->isChildrenWritten = 0;
}

// The task, not its children.
static void SoundEdit_AllowSaveNoChildren(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    SoundAllowSave* ptAnswer = static_cast<SoundAllowSave*>(pxContext);
    ptAnswer->isTaskWritten = 1;
    ptAnswer->isChildrenWritten = 0;
}

static void SoundEdit_Nothing(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}

static void SoundEdit_Placement(QTask* ptQTask, void* pxContext, const double* pvPosition, float vRadius) {
    (void)ptQTask;
    SoundPlacement* ptAnswer = static_cast<SoundPlacement*>(pxContext);
    memcpy(ptAnswer->avPosition, pvPosition, sizeof ptAnswer->avPosition);
    for (float& v : ptAnswer->avVector) v = 0.0f;
    static const float avIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(ptAnswer->avOrientation, avIdentity, sizeof avIdentity);
    ptAnswer->vUnused = 0.0f;
    ptAnswer->vRadius = vRadius;
}

static void SoundDefSoundEdit_Placement(QTask* t, void* px) {
    SoundEdit_Placement(t, px, reinterpret_cast<SoundDefSound*>(t)->avPosition, reinterpret_cast<SoundDefSound*>(t)->tLevels.vRadius);
}
static void SoundDefTriggerOnceEdit_Placement(QTask* t, void* px) {
    SoundEdit_Placement(t, px, reinterpret_cast<SoundDefTriggerOnce*>(t)->avWorld,
                        reinterpret_cast<SoundDefTriggerOnce*>(t)->tLevels.vRadius);
}
static void SoundDefGraphEdit_Placement(QTask* t, void* px) {
    SoundEdit_Placement(t, px, reinterpret_cast<SoundDefGraph*>(t)->avWorld, reinterpret_cast<SoundDefGraph*>(t)->tLevels.vRadius);
}

// The handlers every editor variant of a definition type has.
static void SoundEdit_LinkVariant(uint16 e, QTaskEventHandler pfTrigger, QTaskEventHandler pfUpdate,
                                  QTaskEventHandler pfParams, QTaskEventHandler pfPlacement) {
    SoundEdit_Use();
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetAllowSaveTaskEvent(), SoundEdit_AllowSaveFirstFlag, __FILE__, __LINE__);
    if (pfTrigger) QTask_LinkQTaskEventHandler(e, SoundSysMicrophone_GetTriggerEvent(), pfTrigger, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetUpdateInternalDataEvent(), pfUpdate, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetParameterListEvent(), pfParams, __FILE__, __LINE__);
    if (QTask_IsQTaskEventDefined(SOUNDEDIT_PLACEMENT_EVENT))
        QTask_LinkQTaskEventHandler(e, SOUNDEDIT_PLACEMENT_EVENT, pfPlacement, __FILE__, __LINE__);
}

/*
==============================================================================
SOUNDSYSEDIT: WRITING A SCRIPT BACK
==============================================================================
*/
// The file is written to "<path>.tmp" and renamed over the old one only when complete, so a
// failed write never leaves a half script. Paths of other devices than the file system are
// written in place.
static void SoundSysEdit_WriteFile(const char* zPath, const char* zText) {
    char zTemp[SOUNDSYS_PATH_SIZE + 8];
    snprintf(zTemp, sizeof zTemp, "%s.tmp", zPath);
    const char* zColon = strchr(zPath, ':');
    bool isHostFile = !zColon || strncmp(zPath, "LOCAL:", 6) == 0;
    File* ptFile = File_New(isHostFile ? zTemp : zPath, "w");
    if (!ptFile) return;
    int32 nLength = (int32)strlen(zText);
    // The device answers 1 for a complete write (0 for nothing to write).
    bool isComplete = nLength == 0 || File_Write(ptFile, zText, nLength) == 1;
    File_Delete(ptFile);
    if (!isHostFile) return;
    char zHostTemp[4096], zHostPath[4096];
    HostFs_FindPath(zHostTemp, sizeof zHostTemp, File_SkipDevice(zTemp));
    HostFs_FindPath(zHostPath, sizeof zHostPath, File_SkipDevice(zPath));
    if (!isComplete || !zHostTemp[0] || !zHostPath[0] || rename(zHostTemp, zHostPath) != 0)
        HostFs_Remove(zHostTemp);
}

static void SoundSysEdit_Create(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, soundedit.eSysEdit, QTASK_EVENT_CREATE, pxContext);
    reinterpret_cast<SoundSysEditTask*>(ptQTask)->isSavePressed = 0;
}

static void SoundSysEdit_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundSysEditTask* ptEdit = reinterpret_cast<SoundSysEditTask*>(ptQTask);
    if (!ptEdit->isSavePressed) return;
    // The text grows with what is written (SoundSys_Append): no fixed-size buffer to run past.
    int32 nCapacity = 1;
    char* zBuffer = (char*)MEM_ALLOC(nCapacity, 1);
    zBuffer[0] = '\0';
    SoundSaveData tData{&zBuffer, &nCapacity, 0};
    QTask_TriggerOptionalEventOnEachChild(ptQTask, SoundSys_GetSaveSoundsEvent(), &tData);
    SoundSysEdit_WriteFile(ptEdit->tDef.zPath, zBuffer);
    Mem_Free(zBuffer);
}

void SoundSysEdit_SetSaveButton(QTask* ptQTask, int32 isPressed) {
    reinterpret_cast<SoundSysEditTask*>(ptQTask)->isSavePressed = isPressed;
}

void SoundSysEdit_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundSysEdit", (int32)sizeof(SoundSysEditTask), SoundSys_GetDefType(), 0, 0);
    soundedit.eSysEdit = e;
    SoundEdit_Use();
    soundedit.ePlaySound = QTask_NewQTaskEventNoContext(0, "SoundSysEdit-PlaySound");
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetAllowSaveTaskEvent(), SoundEdit_AllowSaveNone, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, QTASK_EVENT_CREATE, SoundSysEdit_Create, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetUpdateInternalDataEvent(), SoundSysEdit_UpdateInternalData, __FILE__,
                                __LINE__);
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetParameterListEvent(), SoundSysEdit_GetParams, __FILE__, __LINE__);
    SoundSys_SetDefScriptType(e);
}

void SoundSysEdit_UnregisterTaskType(void) {
    SoundSys_SetDefScriptType(SoundSys_GetDefType());
    QTask_DeleteEventNoContext(soundedit.ePlaySound);
    soundedit.ePlaySound = QTASK_MAX_EVENTS;
    QTaskType_Delete(soundedit.eSysEdit);
    SoundEdit_Unuse();
}

uint16 SoundSysEdit_GetType(void) { return soundedit.eSysEdit; }
uint16 SoundSysEdit_GetPlaySoundEvent(void) { return soundedit.ePlaySound; }

/*
==============================================================================
DEFINITION VARIANTS
==============================================================================
*/
// Definitions shown in the editor never sound; their instances do.
template <typename T>
static void SoundEdit_MicrophoneTrigger(QTask* ptQTask, void* pxContext, uint16 eVariant) {
    static_cast<MicrophoneTriggerData*>(pxContext)->nFlag = 1;
    if (reinterpret_cast<T*>(ptQTask)->isDefinition) return;
    QTask_CallBaseHandler(ptQTask, eVariant, SoundSysMicrophone_GetTriggerEvent(), pxContext);
}

static void SoundDefSoundEdit_Trigger(QTask* t, void* px) {
    SoundEdit_MicrophoneTrigger<SoundDefSound>(t, px, soundedit.eSoundEdit);
}
static void SoundDefTriggerOnceEdit_Trigger(QTask* t, void* px) {
    SoundEdit_MicrophoneTrigger<SoundDefTriggerOnce>(t, px, soundedit.eTriggerEdit);
}
static void SoundDefGraphEdit_Trigger(QTask* t, void* px) {
    SoundEdit_MicrophoneTrigger<SoundDefGraph>(t, px, soundedit.eGraphEdit);
}

static void SoundDefSoundEdit_Update(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    if (ptSound->tLevels.vFalloffBegin == 0.0f) ptSound->tLevels.vFalloffBegin = ptSound->tLevels.vFalloffEnd * 0.02f;
    SoundDefSound_UpdateParameters(ptSound);
    ptSound->tHandle.ptSample = SoundDevice_FindSample(ptSound->zSample);
}

static void SoundDefTriggerOnceEdit_Update(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundDefTriggerOnce* ptSound = reinterpret_cast<SoundDefTriggerOnce*>(ptQTask);
    SoundDefTriggerOnce_Update(ptSound);
    ptSound->tHandle.ptSample = SoundDevice_FindSample(ptSound->zSample);
}

static void SoundDefGraphEdit_Update(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundDefGraph* ptSound = reinterpret_cast<SoundDefGraph*>(ptQTask);
    SoundDefGraph_Update(ptSound);
    ptSound->tHandle.ptSample = SoundDevice_FindSample(ptSound->zSample);
}

void SoundDefGroupEdit_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundDefGroupEdit", (int32)sizeof(SoundDefGroup), SoundDefGroup_GetType(), 512, 0);
    soundedit.eGroupEdit = e;
    SoundEdit_LinkVariant(e, nullptr, SoundEdit_Nothing, SoundDefGroupEdit_GetParams, SoundEdit_Nothing);
    SoundDefGroup_SetNativeType(e);
}

void SoundDefSoundEdit_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundDefSoundEdit", (int32)sizeof(SoundDefSound), SoundDefSound_GetType(), 512, 0);
    soundedit.eSoundEdit = e;
    SoundEdit_LinkVariant(e, SoundDefSoundEdit_Trigger, SoundDefSoundEdit_Update, SoundDefSoundEdit_GetParams,
                          SoundDefSoundEdit_Placement);
    SoundDefSound_SetNativeType(e);
}

void SoundDefTriggerOnceEdit_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundDefTriggerOnceEdit", (int32)sizeof(SoundDefTriggerOnce), SoundDefTriggerOnce_GetType(),
                             512, 0);
    soundedit.eTriggerEdit = e;
    SoundEdit_LinkVariant(e, SoundDefTriggerOnceEdit_Trigger, SoundDefTriggerOnceEdit_Update,
                          SoundDefTriggerOnceEdit_GetParams, SoundDefTriggerOnceEdit_Placement);
    SoundDefTriggerOnce_SetNativeType(e);
}

void SoundDefGraphEdit_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundDefGraphEdit", (int32)sizeof(SoundDefGraph), SoundDefGraph_GetType(), 512, 0);
    soundedit.eGraphEdit = e;
    SoundEdit_LinkVariant(e, SoundDefGraphEdit_Trigger, SoundDefGraphEdit_Update, SoundDefGraphEdit_GetParams,
                          SoundDefGraphEdit_Placement);
    SoundDefGraph_SetNativeType(e);
}

void SoundDefGroupEdit_UnregisterTaskType(void) {
    SoundDefGroup_SetNativeType(SoundDefGroup_GetType());
    QTaskType_Delete(soundedit.eGroupEdit);
    SoundEdit_Unuse();
}
void SoundDefSoundEdit_UnregisterTaskType(void) {
    SoundDefSound_SetNativeType(SoundDefSound_GetType());
    QTaskType_Delete(soundedit.eSoundEdit);
    SoundEdit_Unuse();
}
void SoundDefTriggerOnceEdit_UnregisterTaskType(void) {
    SoundDefTriggerOnce_SetNativeType(SoundDefTriggerOnce_GetType());
    QTaskType_Delete(soundedit.eTriggerEdit);
    SoundEdit_Unuse();
}
void SoundDefGraphEdit_UnregisterTaskType(void) {
    SoundDefGraph_SetNativeType(SoundDefGraph_GetType());
    QTaskType_Delete(soundedit.eGraphEdit);
    SoundEdit_Unuse();
}

uint16 SoundDefGroupEdit_GetType(void) { return soundedit.eGroupEdit; }
uint16 SoundDefSoundEdit_GetType(void) { return soundedit.eSoundEdit; }
uint16 SoundDefTriggerOnceEdit_GetType(void) { return soundedit.eTriggerEdit; }
uint16 SoundDefGraphEdit_GetType(void) { return soundedit.eGraphEdit; }

/*
==============================================================================
SOUNDMANAGER
==============================================================================
*/
static void SoundManager_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundManagerTask* ptManager = reinterpret_cast<SoundManagerTask*>(ptQTask);
    ptManager->zSoundDef[0] = '\0';
    ptManager->ptInstance = nullptr;
}

static void SoundManager_Run(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

static void SoundManager_Delete(QTask* ptQTask) {
    SoundManagerTask* ptManager = reinterpret_cast<SoundManagerTask*>(ptQTask);
    if (ptManager->ptInstance) QReference_DeleteAndClear(&ptManager->ptInstance, &QTask_tQTaskRefMemPool);
}

static void SoundManager_ParameterList(QTask* ptQTask, void* pxContext) {
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (ptParent) QTask_TriggerOptionalQTaskEvent(ptParent, SoundSys_GetUpdateParameterListEvent(), pxContext);
}

static void SoundManager_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    SoundManagerTask* ptManager = reinterpret_cast<SoundManagerTask*>(ptQTask);
    if (!ptManager->zSoundDef[0]) {
        if (ptManager->ptInstance) QTaskRef_DeleteTask(&ptManager->ptInstance);
        return;
    }
    if (!pxContext || *static_cast<const int32*>(pxContext) == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, SoundEdit_GetUpdateInternalDataEvent(), nullptr);
    QTask* ptInstance = SoundManager_GetInstance(ptQTask);
    if (ptInstance) {
        SoundRequestData tRequest{nullptr};
        QTask_TriggerOptionalQTaskEvent(ptInstance, SoundSys_GetRequestSoundDefEvent(), &tRequest);
        if (tRequest.zName && strcmp(tRequest.zName, ptManager->zSoundDef) == 0) return;
    }
    if (ptManager->ptInstance) QTaskRef_DeleteTask(&ptManager->ptInstance);
    QTask* ptNew = SoundSys_CreateSound(ptManager->zSoundDef, ptQTask);
    if (ptNew) ptManager->ptInstance = QTaskRef_New(ptNew, __FILE__, __LINE__);
}

void SoundManager_RegisterTaskType(void) {
    uint16 e = QTaskType_New("SoundManager", (int32)sizeof(SoundManagerTask), QTask_GetBaseType(), 0, 0);
    soundedit.eManager = e;
    SoundEdit_Use();
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetAllowSaveTaskEvent(), SoundEdit_AllowSaveNoChildren, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, QTASK_EVENT_CREATE, SoundManager_Create, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(e, QTASK_EVENT_RUN, SoundManager_Run, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(e, QTASK_EVENT_DELETE, SoundManager_Delete, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, SoundSys_GetUpdateParameterListEvent(), SoundManager_ParameterList, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetUpdateInternalDataEvent(), SoundManager_UpdateInternalData, __FILE__,
                                __LINE__);
    QTask_LinkQTaskEventHandler(e, SoundEdit_GetParameterListEvent(), SoundManager_GetParams, __FILE__, __LINE__);
}

void SoundManager_UnregisterTaskType(void) {
    QTaskType_Delete(soundedit.eManager);
    SoundEdit_Unuse();
}

uint16 SoundManager_GetType(void) { return soundedit.eManager; }
char* SoundManager_GetSoundDef(QTask* ptQTask) { return reinterpret_cast<SoundManagerTask*>(ptQTask)->zSoundDef; }
QTask* SoundManager_GetInstance(QTask* ptQTask) {
    SoundManagerTask* ptManager = reinterpret_cast<SoundManagerTask*>(ptQTask);
    return ptManager->ptInstance ? (QTask*)QReference_GetObjectOrNull(ptManager->ptInstance) : nullptr;
}
