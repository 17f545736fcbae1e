// The sound editor types and the SoundManager. Each variant keeps its base type's record and
// behaviour and adds the editor's handlers; registering a variant makes its native (or
// SoundSys_LoadDefinitions) create the variant from then on.
#include "sound/soundedit.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"

// tDef has to stay the first member: the same task pointer is read as the base record by the base
// type's handlers and as SoundSysEditTask by the handlers here.
struct SoundSysEditTask {
    SoundSysDef tDef;
    uint8 isSavePressed;
};

// tQTask comes first so that a QTask pointer can be cast to this record. zSoundDef is the wanted
// definition and ptInstance refers to the sound made from it. A non-null ptInstance does not prove
// that the sound still exists, so read it through SoundManager_GetInstance.
struct SoundManagerTask {
    QTask tQTask;
    char zSoundDef[SOUNDSYS_NAME_SIZE];
    QTaskRef* ptInstance;
};

// State shared by the registration, handler and getter functions. The undefined values mean "not
// registered", and the getters return them as they are until registration has run. The ParamList
// pointers are handed by address to TaskTypeDesc_Register.
static struct {
    uint16 eSysEdit = QTASK_TYPE_UNDEFINED, eGroupEdit = QTASK_TYPE_UNDEFINED, eSoundEdit = QTASK_TYPE_UNDEFINED;
    uint16 eTriggerEdit = QTASK_TYPE_UNDEFINED, eGraphEdit = QTASK_TYPE_UNDEFINED, eManager = QTASK_TYPE_UNDEFINED;
    uint16 ePlaySound = QTASK_MAX_EVENTS;
    int32 eMeter = PARAMTYPE_NONE;
    ParamList* ptSysEditList = nullptr;
    ParamList* ptGroupEditList = nullptr;
    ParamList* ptSoundEditList = nullptr;
    ParamList* ptTriggerEditList = nullptr;
    ParamList* ptGraphEditList = nullptr;
    ParamList* ptManagerList = nullptr;
} soundedit;

// The handlers for this event treat its context as a SoundPlacement to fill in, so a sender has to
// pass one.
#define SOUNDEDIT_PLACEMENT_EVENT QTASK_EVENT_GETCAMERATARGET

/*
==============================================================================
PARAMETER LISTS
==============================================================================
*/
// The editor's fields are written to level object files, shown and edited.
#define SOUNDEDIT_FIELD(label, type, record, field) PARAM_FIELD(label, type, record, field, PARAM_FLAGS_ALL)
// The six fields every definition variant but the group begins with.
#define SOUNDEDIT_DEFINITION_HEAD(record, position)                                                           \
    SOUNDEDIT_FIELD("SoundDef", String32, record, zName), SOUNDEDIT_FIELD("Sound", String32, record, zSample), \
        SOUNDEDIT_FIELD("Position", ObjectPos, record, position),                                              \
        SOUNDEDIT_FIELD("Volume", Real32, record, tLevels.vVolume),                                            \
        PARAM_FIELD_RANGE("Falloff Begin", Real32, record, tLevels.vFalloffBegin, PARAM_FLAGS_ALL, 0.01, 1000.0), \
        PARAM_FIELD_RANGE("Falloff End", Real32, record, tLevels.vFalloffEnd, PARAM_FLAGS_ALL, 1.0, 10000.0)

// The owner's channels that drive volume, pitch and the sample choice.
#define SOUNDEDIT_CHANNELS(record)                                     \
    SOUNDEDIT_FIELD("VolumeChannel", Int32, record, nVolumeChannel),   \
        SOUNDEDIT_FIELD("PitchChannel", Int32, record, nPitchChannel), \
        SOUNDEDIT_FIELD("SoundChannel", Int32, record, nSoundChannel)

// The button is bound straight to isSavePressed, the byte SoundSysEdit_UpdateInternalData tests
// before it writes the script.
static const ParamField soundedit_atSysEdit[] = {
    SOUNDEDIT_FIELD("Save SoundDef", PushButton, SoundSysEditTask, isSavePressed),
};
static const ParamField soundedit_atGroupEdit[] = {
    SOUNDEDIT_FIELD("SoundDef", String32, SoundDefGroup, zName),
};
// Position is bound to avDefPosition, while SoundDefSoundEdit_Placement answers with avPosition.
// Keep the two apart when changing either.
static const ParamField soundedit_atSoundEdit[] = {
    SOUNDEDIT_DEFINITION_HEAD(SoundDefSound, avDefPosition),
    SOUNDEDIT_CHANNELS(SoundDefSound),
    SOUNDEDIT_FIELD("MinPlayLength", Real32, SoundDefSound, vMinPlayLength),
    SOUNDEDIT_FIELD("Looped", Bool8, SoundDefSound, isLooped),
};
// Here Position edits avLocal, while the placement handler reports avWorld. The same holds for the
// graph variant below.
static const ParamField soundedit_atTriggerEdit[] = {
    SOUNDEDIT_DEFINITION_HEAD(SoundDefTriggerOnce, avLocal),
    SOUNDEDIT_FIELD("MinPlayLength", Real32, SoundDefTriggerOnce, vMinPlayLength),
    SOUNDEDIT_FIELD("TriggerChannel", Int32, SoundDefTriggerOnce, nTriggerChannel),
    SOUNDEDIT_CHANNELS(SoundDefTriggerOnce),
    SOUNDEDIT_FIELD("Looped", Bool8, SoundDefTriggerOnce, isLooped),
    SOUNDEDIT_FIELD("Reversed", Bool8, SoundDefTriggerOnce, isReversed),
};
static const ParamField soundedit_atGraphEdit[] = {
    SOUNDEDIT_DEFINITION_HEAD(SoundDefGraph, avLocal),
    SOUNDEDIT_CHANNELS(SoundDefGraph),
    SOUNDEDIT_FIELD("PitchOffsetChannel", Int32, SoundDefGraph, nPitchOffsetChannel),
    SOUNDEDIT_FIELD("Volume Envelope", GraphEnvelope, SoundDefGraph, avVolumeEnvelope),
    SOUNDEDIT_FIELD("Pitch Envelope", PitchGraph, SoundDefGraph, avPitchEnvelope),
};
static const ParamField soundedit_atManager[] = {
    SOUNDEDIT_FIELD("SoundDef", String32, SoundManagerTask, zSoundDef),
};

// The preview fields are shown and pressed, never written.
ParamList* SoundSysEdit_AddPreviewParameters(ParamList* ptList, int32 nOffset) {
    // eMeter is PARAMTYPE_NONE until SoundSysEdit_RegisterTaskType has run, so that call must come
    // before a list takes these fields. nOffset is where the SoundEditPreview block lies in the
    // caller's record: with the block at 200, a member 4 bytes into it is listed at 204.
    ParamList_Add(ptList, soundedit.eMeter, "Distance to microphone",
                  nOffset + (int32)offsetof(SoundEditPreview, vDistance), PARAM_FLAGS_EDITOR, nullptr);
    ParamList_Add(ptList, ParamType_PushButton(), "Play", nOffset + (int32)offsetof(SoundEditPreview, isPlay),
                  PARAM_FLAGS_EDITOR, nullptr);
    return ParamList_Add(ptList, ParamType_PushButton(), "Stop", nOffset + (int32)offsetof(SoundEditPreview, isStop),
                         PARAM_FLAGS_EDITOR, nullptr);
}

int32 SoundSysEdit_GetMeterType(void) { return soundedit.eMeter; }

// Stands in where a handler is required but there is nothing to do. SoundEdit_RegisterVariant
// accepts null only for the trigger; the update handler goes into its table and the placement
// handler is linked without a null test.
static void SoundEdit_Nothing(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}

// Common answer of the three sounding variants. pvPosition must point to at least as many doubles
// as avPosition holds, because the copy takes its size from the destination.
static void SoundEdit_Placement(QTask* ptQTask, void* pxContext, const double* pvPosition, float vRadius) {
    (void)ptQTask;
    SoundPlacement* ptAnswer = static_cast<SoundPlacement*>(pxContext);
    memcpy(ptAnswer->avPosition, pvPosition, sizeof ptAnswer->avPosition);
    // A sound has a place and a radius but no direction to report, so the vector is zero and the
    // orientation the identity matrix. Every field written here would otherwise keep whatever the
    // sender left in it.
    for (float& v : ptAnswer->avVector) v = 0.0f;
    static const float avIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(ptAnswer->avOrientation, avIdentity, sizeof avIdentity);
    ptAnswer->vUnused = 0.0f;
    ptAnswer->vRadius = vRadius;
}

static void SoundDefSoundEdit_Placement(QTask* t, void* px) {
    SoundEdit_Placement(t, px, reinterpret_cast<SoundDefSound*>(t)->avPosition, reinterpret_cast<SoundDefSound*>(t)->tLevels.vRadius);
}
// avWorld is reported rather than the edited avLocal, so the answer does not depend on the caller
// knowing the owner's frame.
static void SoundDefTriggerOnceEdit_Placement(QTask* t, void* px) {
    SoundEdit_Placement(t, px, reinterpret_cast<SoundDefTriggerOnce*>(t)->avWorld,
                        reinterpret_cast<SoundDefTriggerOnce*>(t)->tLevels.vRadius);
}
static void SoundDefGraphEdit_Placement(QTask* t, void* px) {
    SoundEdit_Placement(t, px, reinterpret_cast<SoundDefGraph*>(t)->avWorld, reinterpret_cast<SoundDefGraph*>(t)->tLevels.vRadius);
}

// An editor variant of a definition type: its list and the handlers every variant has.
// Definitions belong to their sounds.qsc, instances to their owners: neither is written to a level
// object file, nor anything below them.
static uint16 SoundEdit_RegisterVariant(const char* zName, int32 nSize, uint16 eParent, const ParamField* atFields,
                                        int32 nFields, ParamList** pptList, QTaskEventHandler pfTrigger,
                                        QTaskEventHandler pfUpdate, QTaskEventHandler pfPlacement) {
    // The event number is read at this moment, so the TaskParams events must be set up before a
    // variant is registered.
    const QTaskHandlerRow atRows[] = {{TaskParams_GetUpdateInternalDataEvent(), pfUpdate}};
    // The callers pass the base record's own size as nSize: these variants add handlers and a
    // parameter list but no data. A variant that gains a field needs its own struct and size.
    TaskTypeDesc tDesc = {zName, nSize, eParent, atFields, nFields, TASKTYPEDESC_TABLE(atRows),
                          TASKFILES_SAVE_FIRST_FLAG, pptList};
    tDesc.nPoolBlocks = 512;
    // Registration comes before the links below because they attach to the type number it returns.
    uint16 e = TaskTypeDesc_Register(&tDesc);
    // The group passes null and gets no trigger handler of its own.
    if (pfTrigger) QTask_LinkQTaskEventHandler(e, SoundSysMicrophone_GetTriggerEvent(), pfTrigger, __FILE__, __LINE__);
    // The test is made once, at registration. If the event is defined only later, the variant
    // stays without a placement handler.
    if (QTask_IsQTaskEventDefined(SOUNDEDIT_PLACEMENT_EVENT))
        QTask_LinkQTaskEventHandler(e, SOUNDEDIT_PLACEMENT_EVENT, pfPlacement, __FILE__, __LINE__);
    return e;
}

/*
==============================================================================
SOUNDSYSEDIT: WRITING A SCRIPT BACK
==============================================================================
*/
// Written as the object files are: through a temporary file beside it, flushed and checked, that
// replaces the old script only when complete, so a failed write never leaves half a script.
static void SoundSysEdit_WriteFile(const char* zPath, const char* zText) {
    if (!zPath[0]) return;  // a definition loaded from no script has nowhere to go
    TaskFiles_WriteWhole(zPath, zText, (int32)strlen(zText));
}

static void SoundSysEdit_Create(QTask* ptQTask, void* pxContext) {
    // The base handler sets up the SoundSysDef part first. The flag lies behind that part, so it
    // is cleared here; a stray value would make the first update write the script.
    QTask_CallBaseHandler(ptQTask, soundedit.eSysEdit, QTASK_EVENT_CREATE, pxContext);
    reinterpret_cast<SoundSysEditTask*>(ptQTask)->isSavePressed = 0;
}

// Runs on each update event but acts only while the save button's flag is set: it gathers the text
// from the children and then writes it to the path kept in tDef.
static void SoundSysEdit_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundSysEditTask* ptEdit = reinterpret_cast<SoundSysEditTask*>(ptQTask);
    if (!ptEdit->isSavePressed) return;
    // The text grows with what is written (SoundSys_Append): no fixed-size buffer to run past.
    int32 nCapacity = 1;
    // One byte is enough to hold the terminator, so the buffer is a valid empty string even when
    // no child adds anything, and strlen can be used on it afterwards.
    char* zBuffer = (char*)MEM_ALLOC(nCapacity, 1);
    zBuffer[0] = '\0';
    // The children get the addresses of the pointer and of the capacity, so that growing the
    // buffer can replace both. After the event, use zBuffer itself and not a copy taken earlier:
    // the block may have moved.
    SoundSaveData tData{&zBuffer, &nCapacity, 0};
    // The event is optional, so children without a save handler are passed over.
    QTask_TriggerOptionalEventOnEachChild(ptQTask, SoundSys_GetSaveSoundsEvent(), &tData);
    SoundSysEdit_WriteFile(ptEdit->tDef.zPath, zBuffer);
    // Frees the block zBuffer points to now, which need not be the one allocated above.
    Mem_Free(zBuffer);
}

// Sets the flag from code as the button does. The update handler does not clear it, so a caller
// that sets it should also pass 0 when saving is to end.
void SoundSysEdit_SetSaveButton(QTask* ptQTask, int32 isPressed) {
    // The comparison matters because the field is one byte: storing 256 directly would leave 0,
    // while this stores 1.
    reinterpret_cast<SoundSysEditTask*>(ptQTask)->isSavePressed = isPressed != 0;
}

// Has to run after the base definition type exists, since SoundSys_GetDefType supplies the parent,
// and before preview fields are added, since it creates the meter type they use.
void SoundSysEdit_RegisterTaskType(void) {
    soundedit.eMeter = ParamType_New(ParamType_Real32(), "Meter");
    soundedit.ePlaySound = QTask_NewQTaskEventNoContext(0, "SoundSysEdit-PlaySound");
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, SoundSysEdit_Create},
        {TaskParams_GetUpdateInternalDataEvent(), SoundSysEdit_UpdateInternalData},
    };
    // A script's definitions are saved with its own button, never to a level object file.
    const TaskTypeDesc tDesc = {"SoundSysEdit", (int32)sizeof(SoundSysEditTask), SoundSys_GetDefType(),
                                TASKTYPEDESC_TABLE(soundedit_atSysEdit), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_NONE, &soundedit.ptSysEditList};
    soundedit.eSysEdit = TaskTypeDesc_Register(&tDesc);
    // Only now is there a valid type number to hand over; from here on SoundSys creates script
    // definitions as this variant.
    SoundSys_SetDefScriptType(soundedit.eSysEdit);
}

void SoundSysEdit_UnregisterTaskType(void) {
    // The base type is put back first, so that no script definition can be created with a type
    // that is about to go.
    SoundSys_SetDefScriptType(SoundSys_GetDefType());
    QTask_DeleteEventNoContext(soundedit.ePlaySound);
    soundedit.ePlaySound = QTASK_MAX_EVENTS;
    TaskTypeDesc_Unregister(&soundedit.eSysEdit);
    ParamType_Delete(soundedit.eMeter);
    // Resetting the numbers makes the getters answer "none" again instead of naming a deleted type
    // or event.
    soundedit.eMeter = PARAMTYPE_NONE;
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
    // Set before the definition test, so the sender sees the flag for definitions too, although
    // they go no further.
    static_cast<MicrophoneTriggerData*>(pxContext)->nFlag = 1;
    if (reinterpret_cast<T*>(ptQTask)->isDefinition) return;
    // eVariant names the editor type whose base is wanted. Each wrapper below must pass the id
    // matching its T, or the handler of another record type would be called on this task.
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

// Brings a sound in line with its edited fields. The order matters: the fall-off default is filled
// in first, so that SoundDefSound_UpdateParameters already works with it.
static void SoundDefSoundEdit_Update(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    SoundDefSound* ptSound = reinterpret_cast<SoundDefSound*>(ptQTask);
    // A begin distance of exactly 0 counts as unset and becomes 2% of the end distance: an end of
    // 500 gives a begin of 10. The edited field itself has a lower limit of 0.01, so values
    // entered within its range are kept.
    if (ptSound->tLevels.vFalloffBegin == 0.0f) ptSound->tLevels.vFalloffBegin = ptSound->tLevels.vFalloffEnd * 0.02f;
    SoundDefSound_UpdateParameters(ptSound);
    // The name may have been edited, so the sample is looked up again. This searches the samples
    // already loaded and loads nothing.
    ptSound->tHandle.ptSample = SoundDevice_FindSample(ptSound->zSample);
}

// The base type's own update runs first on the edited fields, then the sample is looked up again
// by name. The graph variant follows the same two steps.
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

// A group has a name but no position or sample in its list, so its update and placement handlers
// do nothing. As with the other variants, the base type must be registered first because its
// number becomes the parent.
void SoundDefGroupEdit_RegisterTaskType(void) {
    soundedit.eGroupEdit = SoundEdit_RegisterVariant(
        "SoundDefGroupEdit", (int32)sizeof(SoundDefGroup), SoundDefGroup_GetType(),
        TASKTYPEDESC_TABLE(soundedit_atGroupEdit), &soundedit.ptGroupEditList, nullptr, SoundEdit_Nothing,
        SoundEdit_Nothing);
    // Done after registration, because it hands the new type number to the base module; the other
    // three variants follow the same order.
    SoundDefGroup_SetNativeType(soundedit.eGroupEdit);
}

void SoundDefSoundEdit_RegisterTaskType(void) {
    soundedit.eSoundEdit = SoundEdit_RegisterVariant(
        "SoundDefSoundEdit", (int32)sizeof(SoundDefSound), SoundDefSound_GetType(),
        TASKTYPEDESC_TABLE(soundedit_atSoundEdit), &soundedit.ptSoundEditList, SoundDefSoundEdit_Trigger,
        SoundDefSoundEdit_Update, SoundDefSoundEdit_Placement);
    SoundDefSound_SetNativeType(soundedit.eSoundEdit);
}

void SoundDefTriggerOnceEdit_RegisterTaskType(void) {
    soundedit.eTriggerEdit = SoundEdit_RegisterVariant(
        "SoundDefTriggerOnceEdit", (int32)sizeof(SoundDefTriggerOnce), SoundDefTriggerOnce_GetType(),
        TASKTYPEDESC_TABLE(soundedit_atTriggerEdit), &soundedit.ptTriggerEditList, SoundDefTriggerOnceEdit_Trigger,
        SoundDefTriggerOnceEdit_Update, SoundDefTriggerOnceEdit_Placement);
    SoundDefTriggerOnce_SetNativeType(soundedit.eTriggerEdit);
}

void SoundDefGraphEdit_RegisterTaskType(void) {
    soundedit.eGraphEdit = SoundEdit_RegisterVariant(
        "SoundDefGraphEdit", (int32)sizeof(SoundDefGraph), SoundDefGraph_GetType(),
        TASKTYPEDESC_TABLE(soundedit_atGraphEdit), &soundedit.ptGraphEditList, SoundDefGraphEdit_Trigger,
        SoundDefGraphEdit_Update, SoundDefGraphEdit_Placement);
    SoundDefGraph_SetNativeType(soundedit.eGraphEdit);
}

// This and the three functions below undo registration in reverse: creation goes back to the base
// type before the variant is removed, so no new task can be given the removed type.
void SoundDefGroupEdit_UnregisterTaskType(void) {
    SoundDefGroup_SetNativeType(SoundDefGroup_GetType());
    TaskTypeDesc_Unregister(&soundedit.eGroupEdit);
}
void SoundDefSoundEdit_UnregisterTaskType(void) {
    SoundDefSound_SetNativeType(SoundDefSound_GetType());
    TaskTypeDesc_Unregister(&soundedit.eSoundEdit);
}
void SoundDefTriggerOnceEdit_UnregisterTaskType(void) {
    SoundDefTriggerOnce_SetNativeType(SoundDefTriggerOnce_GetType());
    TaskTypeDesc_Unregister(&soundedit.eTriggerEdit);
}
void SoundDefGraphEdit_UnregisterTaskType(void) {
    SoundDefGraph_SetNativeType(SoundDefGraph_GetType());
    TaskTypeDesc_Unregister(&soundedit.eGraphEdit);
}

// These getters return QTASK_TYPE_UNDEFINED until the matching register function has run, so a
// caller can compare against that to see whether the editor variant is present.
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
    // An empty name means that no sound is wanted. Together with the null reference below it lets
    // an update or a delete run right after creation without touching an instance.
    ptManager->zSoundDef[0] = '\0';
    ptManager->ptInstance = nullptr;
}

// The manager has no work of its own per run; it hands the event to its children, and those
// without a run handler are skipped.
static void SoundManager_Run(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

static void SoundManager_Delete(QTask* ptQTask) {
    SoundManagerTask* ptManager = reinterpret_cast<SoundManagerTask*>(ptQTask);
    // Gives up only the reference, not the task it refers to. SoundManager_UpdateInternalData
    // differs: it uses QTaskRef_DeleteTask to remove the instance itself.
    if (ptManager->ptInstance) QReference_DeleteAndClear(&ptManager->ptInstance, &QTask_tQTaskRefMemPool);
}

// Hands the request up with its context unchanged, so the parent can answer with its own data.
// Without a parent, or with one that has no handler, nothing happens.
static void SoundManager_ParameterList(QTask* ptQTask, void* pxContext) {
    QTask* ptParent = QTask_GetParent(ptQTask);
    if (ptParent) QTask_TriggerOptionalQTaskEvent(ptParent, SoundSys_GetUpdateParameterListEvent(), pxContext);
}

// Makes the instance match zSoundDef. An empty name removes it, an instance already made from that
// name stays, and in the other cases the old one is deleted and a new one created.
static void SoundManager_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    SoundManagerTask* ptManager = reinterpret_cast<SoundManagerTask*>(ptQTask);
    if (!ptManager->zSoundDef[0]) {
        if (ptManager->ptInstance) QTaskRef_DeleteTask(&ptManager->ptInstance);
        return;
    }
    // A null context or a value of 0 sends the update on to the children; a non-zero value keeps
    // it at the manager. This comes before the name check, so an instance about to be replaced
    // still gets the event, while one created below does not get it in this pass.
    if (!pxContext || *static_cast<const int32*>(pxContext) == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    QTask* ptInstance = SoundManager_GetInstance(ptQTask);
    if (ptInstance) {
        // The name starts as null and stays so if the instance does not answer; it then counts as
        // a mismatch and the sound is made again.
        SoundRequestData tRequest{nullptr};
        QTask_TriggerOptionalQTaskEvent(ptInstance, SoundSys_GetRequestSoundDefEvent(), &tRequest);
        // The comparison respects case: an instance made from "wind" is replaced when the field
        // says "Wind". Returning early keeps a matching sound from being restarted by every
        // update.
        if (tRequest.zName && strcmp(tRequest.zName, ptManager->zSoundDef) == 0) return;
    }
    // Tests the reference rather than ptInstance, so a reference whose task has already gone is
    // dealt with as well before a new one is stored.
    if (ptManager->ptInstance) QTaskRef_DeleteTask(&ptManager->ptInstance);
    QTask* ptNew = SoundSys_CreateSound(ptManager->zSoundDef, ptQTask);
    // If no sound could be created, no reference is made. The name stays in the field, so the next
    // update event tries again.
    if (ptNew) ptManager->ptInstance = QTaskRef_New(ptNew, __FILE__, __LINE__);
}

void SoundManager_RegisterTaskType(void) {
    // Two of these event numbers come from SoundSys and TaskParams and are read here, so both must
    // have their events before the manager is registered.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, SoundManager_Create},
        {QTASK_EVENT_RUN, SoundManager_Run},
        {QTASK_EVENT_DELETE, SoundManager_Delete},
        {SoundSys_GetUpdateParameterListEvent(), SoundManager_ParameterList},
        {TaskParams_GetUpdateInternalDataEvent(), SoundManager_UpdateInternalData},
    };
    // The instance is made again from the name when the file is loaded.
    const TaskTypeDesc tDesc = {"SoundManager", (int32)sizeof(SoundManagerTask), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(soundedit_atManager), TASKTYPEDESC_TABLE(atHandlers),
                                TASKFILES_SAVE_NO_CHILDREN, &soundedit.ptManagerList};
    soundedit.eManager = TaskTypeDesc_Register(&tDesc);
}

void SoundManager_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&soundedit.eManager); }

uint16 SoundManager_GetType(void) { return soundedit.eManager; }
// Returns the task's own buffer, not a copy. A caller may write to it, up to SOUNDSYS_NAME_SIZE
// bytes with the terminator, but the instance changes only at the next update event.
char* SoundManager_GetSoundDef(QTask* ptQTask) { return reinterpret_cast<SoundManagerTask*>(ptQTask)->zSoundDef; }
// Null has two causes: no reference was ever stored, or the task behind it has been deleted in the
// meantime. Callers need not tell them apart.
QTask* SoundManager_GetInstance(QTask* ptQTask) {
    SoundManagerTask* ptManager = reinterpret_cast<SoundManagerTask*>(ptQTask);
    return ptManager->ptInstance ? (QTask*)QReference_GetObjectOrNull(ptManager->ptInstance) : nullptr;
}
