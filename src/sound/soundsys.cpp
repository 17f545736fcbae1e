// The sound system core: the voices (one per device channel) through which everything audible
// plays, the definition scripts and the instances made from their definitions, the sound events,
// and the loaded sound data. Invariant: a voice is on exactly one of the active and the free list;
// an active continuous voice lives one voice update past its last replay.
#include "sound/soundsys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/qstring.h"
#include "base/resource.h"
#include "base/warninglog.h"
#include "script/script.h"
#include "sound/music.h"
#include "sound/sounddefs.h"
#include "sound/sounddevice.h"
#include "task/qtasklist.h"

// The folder-level task under which SoundSys_LoadDefinitions puts its script task. tQTask has to
// stay the first member, because the create handler casts the plain QTask pointer to this struct.
struct SoundSysDefParent {
    QTask tQTask;
    char zDirectory[SOUNDSYS_PATH_SIZE];
};

// The sound events, created on first use by their getters.
enum {
    // These values index both aeEvents and soundsys_azEventNames, so a new event needs its name at
    // the same position in that table. SOUNDEVENT_SETSECTOR, for example, is 5 and finds
    // "SetSoundSector".
    SOUNDEVENT_SAVESOUNDS,
    SOUNDEVENT_UPDATEPARAMETERLIST,
    SOUNDEVENT_FINDSOUNDDEF,
    SOUNDEVENT_REQUESTSOUNDDEF,
    SOUNDEVENT_SETPOSITION,
    SOUNDEVENT_SETSECTOR,
    SOUNDEVENT_SETVOLUME,
    SOUNDEVENT_SETPITCH,
    SOUNDEVENT_SETRELATIVE,
    SOUNDEVENT_GETRADIUS,
    SOUNDEVENT_GETLENGTH,
    SOUNDEVENT_COUNT
};

static const char* const soundsys_azEventNames[SOUNDEVENT_COUNT] = {
    "SaveSounds",     "UpdateSoundParameterList", "FindSoundDef", "RequestSoundDef",
    "SetSoundPosition", "SetSoundSector",         "SetSoundVolume", "SetSoundPitch",
    "SetSoundRelativeToMicrophone", "GetSoundRadius", "GetSoundLength",
};

// The script functions whose symbol context SoundSys_DefCreate sets around a script's run. The
// names must match those registered in SoundSys_Init: a name without a symbol ends the program at
// the first definition script.
static const char* const soundsys_azNatives[4] = {"DefineGroup", "DefineSound", "DefineGraph", "DefineTriggerOnce"};

// The module's single state, set up by SoundSys_Init and torn down by SoundSys_Exit. It is plain
// static data without a lock.
static struct {
    // Set while sounds are switched off or the device is not open. The play and create functions
    // test it before they reach SoundSys_PlayVoice, which does not test it itself.
    uint8 isOff;
    uint8 isMuted;
    SoundSysDefLists tLists;
    // Maps the upper-cased name of a .SYN file to an int32 block that holds the number of values
    // first and then the values. The blocks belong to this table.
    QHashTable* ptData;
    // One allocation for the voices; the nodes of tActive and tFree lie inside it, so it must not
    // be moved or freed while either list is in use.
    SoundVoice* patVoices;
    int32 nVoices;
    List tActive;
    List tFree;
    // The next key to hand out. Zero is kept out at the start because SoundSys_PlayHandle reads a
    // zero key as "none yet".
    uint32 nKeyCounter;
    int32 nTickRate;
    uint16 aeEvents[SOUNDEVENT_COUNT];
    // eDefScript is the type SoundSys_NewDefScript creates: eDef after the start, until
    // SoundSys_SetDefScriptType names another.
    uint16 eController, eDef, eDefParent, eDefScript;
} soundsys;

/*
==============================================================================
VOICE LISTS
==============================================================================
*/
static SoundVoice* SoundSys_First(List* ptList) { return reinterpret_cast<SoundVoice*>(List_First(ptList)); }
// Going from a list node back to its voice is a bare cast, which holds only while tNode is the
// first member of SoundVoice.
static SoundVoice* SoundSys_Next(SoundVoice* ptVoice) { return reinterpret_cast<SoundVoice*>(List_Next(&ptVoice->tNode)); }

// An active voice back to the free list, its channel released.
static void SoundSys_FreeVoice(SoundVoice* ptVoice) {
    // A voice that was started while muted has no channel, so there may be nothing to release.
    if (ptVoice->ptChannel) SoundDevice_ReleaseChannel(ptVoice->ptChannel);
    ptVoice->ptChannel = nullptr;
    List_Remove(&ptVoice->tNode);
    // The old sample and key stay in the freed voice. That does no harm, since SoundSys_FindVoice
    // searches the active list alone and SoundSys_PlayVoice overwrites both on reuse.
    List_AddHead(&soundsys.tFree, &ptVoice->tNode);
}

// A voice is identified by sample and key together, so the same key with another sample is a
// different voice. Returns null when no active voice matches.
static SoundVoice* SoundSys_FindVoice(const SoundSample* ptSample, uint32 nKey) {
    for (SoundVoice* ptVoice = SoundSys_First(&soundsys.tActive); ptVoice; ptVoice = SoundSys_Next(ptVoice))
        if (ptVoice->ptSample == ptSample && ptVoice->nKey == nKey) return ptVoice;
    return nullptr;
}

/*
==============================================================================
TASK TYPES
==============================================================================
*/
static void SoundSys_ControllerCreate(QTask* ptQTask, void* pxContext) {
    (void)ptQTask;
    (void)pxContext;
}
// The controller's run event is what ages the voices. How long a continuous sound outlasts its
// last replay is therefore counted in runs of this task, not in time.
static void SoundSys_ControllerRun(QTask* ptQTask) {
    (void)ptQTask;
    SoundSys_UpdateVoices();
}
static void SoundSys_Nothing(QTask* ptQTask) { (void)ptQTask; }

// Copies with truncation and always terminates the result; a null text becomes an empty string.
// nSize must be at least 1.
static void SoundSys_CopyText(char* zOut, size_t nSize, const char* zText) {
    snprintf(zOut, nSize, "%s", zText ? zText : "");
}

// A definition script: the natives create their definitions under this task while it runs.
static void SoundSys_DefCreate(QTask* ptQTask, void* pxContext) {
    SoundSysDef* ptDef = reinterpret_cast<SoundSysDef*>(ptQTask);
    SoundSys_CopyText(ptDef->zPath, sizeof ptDef->zPath, (const char*)pxContext);
    // Listed before the script runs, so a SoundSys_FindDef made during the run already asks this
    // task too.
    QTaskList_Add(soundsys.tLists.ptScripts, ptQTask);
    for (const char* zNative : soundsys_azNatives) {
        // The natives are registered in SoundSys_Init, which therefore has to come before the
        // first script task.
        if (!Symbol_Find(zNative, nullptr)) Error_FatalExit("Script_SetSymbolContext(): Symbol not found: %s", zNative);
        Script_SetSymbolContext(zNative, ptQTask);
    }
    // A script that does not load leaves the task in place without definitions. After a run the
    // script itself can go, because what it defined lives on as tasks.
    Script* ptScript = Script_Load(ptDef->zPath);
    if (ptScript) {
        Script_Run(ptScript);
        Script_Free(ptScript);
    }
    // Outside a definition script's run the natives have nowhere to put definitions: a later
    // call must not reach a task that may be gone by then.
    for (const char* zNative : soundsys_azNatives) Script_SetSymbolContext(zNative, nullptr);
}

// Without this, SoundSys_FindDef would go on sending its event to a deleted task.
static void SoundSys_DefDelete(QTask* ptQTask) { QTaskList_Remove(soundsys.tLists.ptScripts, ptQTask); }

// Passes the caller's SoundFindData on unchanged to the children, so a result that a definition
// writes there arrives directly in SoundSys_FindDef.
static void SoundSys_DefFind(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, SoundSys_GetFindSoundDefEvent(), pxContext);
}

static void SoundSys_DefParentCreate(QTask* ptQTask, void* pxContext) {
    SoundSysDefParent* ptParent = reinterpret_cast<SoundSysDefParent*>(ptQTask);
    SoundSys_CopyText(ptParent->zDirectory, sizeof ptParent->zDirectory, (const char*)pxContext);
}

/*
==============================================================================
START AND END
==============================================================================
*/
void SoundSys_Init(void) {
    // Must come before the handler tables below: building atDef calls
    // SoundSys_GetFindSoundDefEvent, which creates the event only if it finds this mark in the
    // slot.
    for (uint16& e : soundsys.aeEvents) e = SOUNDSYS_NO_EVENT;
    uint16 eBase = QTask_GetBaseType();
    soundsys.eController = QTaskType_New("SoundSysController", (int32)sizeof(QTask), eBase, 0, 0);
    const QTaskHandlerRow atController[] = {
        {QTASK_EVENT_CREATE, SoundSys_ControllerCreate},
        {QTASK_EVENT_RUN, SoundSys_ControllerRun},
        {QTASK_EVENT_DELETE, SoundSys_Nothing},
    };
    QTASK_LINK_HANDLERS(soundsys.eController, atController);
    soundsys.eDef = QTaskType_New("SoundSysDef", (int32)sizeof(SoundSysDef), eBase, 0, 0);
    const QTaskHandlerRow atDef[] = {
        {QTASK_EVENT_CREATE, SoundSys_DefCreate},
        {QTASK_EVENT_DELETE, SoundSys_DefDelete},
        {SoundSys_GetFindSoundDefEvent(), SoundSys_DefFind},
    };
    QTASK_LINK_HANDLERS(soundsys.eDef, atDef);
    soundsys.eDefParent = QTaskType_New("SoundSysDefParent", (int32)sizeof(SoundSysDefParent), eBase, 0, 0);
    QTask_LinkQTaskEventHandler(soundsys.eDefParent, QTASK_EVENT_CREATE, SoundSys_DefParentCreate, __FILE__, __LINE__);
    soundsys.eDefScript = soundsys.eDef;
    Script_RegisterIntFunction("DefineGroup", SoundDef_DefineGroup, nullptr, -1);
    Script_RegisterIntFunction("DefineSound", SoundDef_DefineSound, nullptr, 13);
    Script_RegisterIntFunction("DefineGraph", SoundDef_DefineGraph, nullptr, 34);
    Script_RegisterIntFunction("DefineTriggerOnce", SoundDef_DefineTriggerOnce, nullptr, 15);
    soundsys.tLists.ptActive = QTaskList_New(SOUNDSYS_MAX_INSTANCES);
    soundsys.tLists.ptScripts = QTaskList_New(SOUNDSYS_MAX_SCRIPTS);
    // With one voice per device channel, a free voice stands for a channel that may still be had.
    soundsys.nVoices = SoundDevice_GetChannelCount();
    soundsys.patVoices = nullptr;
    List_Init(&soundsys.tActive);
    List_Init(&soundsys.tFree);
    // Without channels the array stays null and the free list empty, and SoundSys_PlayVoice then
    // drops its requests for want of a free voice.
    if (soundsys.nVoices > 0) {
        soundsys.patVoices = (SoundVoice*)MEM_ALLOC((int32)sizeof(SoundVoice) * soundsys.nVoices, 8);
        memset(soundsys.patVoices, 0, sizeof(SoundVoice) * (size_t)soundsys.nVoices);
        // Runs backwards because each voice is put at the head. With three voices, 2, 1 and 0 are
        // added in turn, and the list reads 0, 1, 2.
        for (int32 i = soundsys.nVoices - 1; i >= 0; i--) List_AddHead(&soundsys.tFree, &soundsys.patVoices[i].tNode);
    }
    soundsys.ptData = QHashTable_New(32, QHashTable_HashString, QHashTable_CompareString, QHashTable_CopyString, 1);
    soundsys.nKeyCounter = 1;
    soundsys.nTickRate = 0;
    soundsys.isMuted = 0;
    Music_SetCDAudio(0);
    // A device that did not open leaves the system off, and SoundSys_SwitchOn has no effect until
    // it is open.
    soundsys.isOff = SoundDevice_IsOpen() ? 0 : 1;
}

static void SoundSys_FreeDataCallback(QHashTable* ptTable, const void* pxKey, void* pxValue, void* pxContext) {
    (void)ptTable;
    (void)pxKey;
    (void)pxContext;
    Mem_Free(pxValue);
}

void SoundSys_Exit(void) {
    if (soundsys.ptData) {
        // The table does not know how its blocks were allocated, so they are freed here while it
        // can still be walked; deleting it first would lose their addresses.
        QHashTable_Map(soundsys.ptData, SoundSys_FreeDataCallback, nullptr);
        QHashTable_Delete(soundsys.ptData);
        soundsys.ptData = nullptr;
    }
    QTaskList_Free(soundsys.tLists.ptActive);
    QTaskList_Free(soundsys.tLists.ptScripts);
    soundsys.tLists.ptActive = soundsys.tLists.ptScripts = nullptr;
    // The list nodes go with this block. Both lists are therefore reset right after it, so that
    // nothing can follow a node into freed memory.
    Mem_Free(soundsys.patVoices);
    soundsys.patVoices = nullptr;
    List_Init(&soundsys.tActive);
    List_Init(&soundsys.tFree);
    soundsys.nVoices = 0;
    // Events that no getter ever asked for were not created, so they must be skipped. Resetting
    // the slot keeps a deleted number from being handed out again.
    for (uint16& e : soundsys.aeEvents) {
        if (e != SOUNDSYS_NO_EVENT) QTask_DeleteEvent(e);
        e = SOUNDSYS_NO_EVENT;
    }
    // The types go in the reverse order of their creation.
    QTaskType_Delete(soundsys.eDefParent);
    QTaskType_Delete(soundsys.eDef);
    QTaskType_Delete(soundsys.eController);
    for (const char* zNative : soundsys_azNatives) Script_UnregisterSymbol(zNative);
}

/*
==============================================================================
EVENTS AND ACCESSORS
==============================================================================
*/
static uint16 SoundSys_Event(int32 i) {
    // The number is kept after the first call, so handlers linked early and triggers sent later
    // use the same event until SoundSys_Exit deletes it.
    if (soundsys.aeEvents[i] == SOUNDSYS_NO_EVENT) soundsys.aeEvents[i] = QTask_NewQTaskEvent(0, soundsys_azEventNames[i]);
    return soundsys.aeEvents[i];
}

uint16 SoundSys_GetSaveSoundsEvent(void) { return SoundSys_Event(SOUNDEVENT_SAVESOUNDS); }
uint16 SoundSys_GetUpdateParameterListEvent(void) { return SoundSys_Event(SOUNDEVENT_UPDATEPARAMETERLIST); }
uint16 SoundSys_GetFindSoundDefEvent(void) { return SoundSys_Event(SOUNDEVENT_FINDSOUNDDEF); }
uint16 SoundSys_GetRequestSoundDefEvent(void) { return SoundSys_Event(SOUNDEVENT_REQUESTSOUNDDEF); }
uint16 SoundSys_GetSetSoundPositionEvent(void) { return SoundSys_Event(SOUNDEVENT_SETPOSITION); }
uint16 SoundSys_GetSetSoundSectorEvent(void) { return SoundSys_Event(SOUNDEVENT_SETSECTOR); }
uint16 SoundSys_GetSetSoundVolumeEvent(void) { return SoundSys_Event(SOUNDEVENT_SETVOLUME); }
uint16 SoundSys_GetSetSoundPitchEvent(void) { return SoundSys_Event(SOUNDEVENT_SETPITCH); }
uint16 SoundSys_GetSetSoundRelativeToMicrophoneEvent(void) { return SoundSys_Event(SOUNDEVENT_SETRELATIVE); }
uint16 SoundSys_GetGetSoundRadiusEvent(void) { return SoundSys_Event(SOUNDEVENT_GETRADIUS); }
uint16 SoundSys_GetGetSoundLengthEvent(void) { return SoundSys_Event(SOUNDEVENT_GETLENGTH); }

// Carries the wanted name into the enumeration and the result out of it; QTASK_MAX_EVENTS in
// eFound means nothing has been found yet.
struct SoundSysEventSearch {
    const char* zName;
    uint16 eFound;
};

static void SoundSys_EventSearch(const QTaskEventInfo* ptInfo, void* pxUser) {
    SoundSysEventSearch* ptSearch = static_cast<SoundSysEventSearch*>(pxUser);
    // The callback has no way to end the enumeration, so the first match is protected by testing
    // eFound before the name.
    if (ptSearch->eFound == QTASK_MAX_EVENTS && strcmp(ptInfo->zName, ptSearch->zName) == 0)
        ptSearch->eFound = ptInfo->eQTaskEvent;
}

// Looks up an event by its name and kind. Returns QTASK_MAX_EVENTS both for an unknown name and
// for a name whose event is of the other kind.
uint16 SoundSys_FindEvent(const char* zName, int isContext) {
    SoundSysEventSearch tSearch{zName, QTASK_MAX_EVENTS};
    QTask_EnumerateQTaskEvents(SoundSys_EventSearch, &tSearch);
    // Both sides are reduced to true or false before they are compared, so an isContext of 2 still
    // agrees with a result of 1.
    if (tSearch.eFound != QTASK_MAX_EVENTS && (QTask_IsQTaskEventContext(tSearch.eFound) != 0) != (isContext != 0))
        return QTASK_MAX_EVENTS;
    return tSearch.eFound;
}

uint16 SoundSys_GetDefScriptType(void) { return soundsys.eDefScript; }
// Affects the script tasks created from now on; those that exist keep their type.
void SoundSys_SetDefScriptType(uint16 eType) { soundsys.eDefScript = eType; }
uint16 SoundSys_GetControllerType(void) { return soundsys.eController; }
uint16 SoundSys_GetDefType(void) { return soundsys.eDef; }
uint16 SoundSys_GetDefParentType(void) { return soundsys.eDefParent; }
// The device gets the rate as well, so both sides stay in step; set it here and not at the device
// alone.
void SoundSys_SetTickRate(int32 nRate) {
    soundsys.nTickRate = nRate;
    SoundDevice_SetVelocityRate(nRate);
}
int32 SoundSys_GetTickRate(void) { return soundsys.nTickRate; }
// Running voices are not stopped at once. Continuous ones are no longer replayed through
// SoundSys_PlayHandle and run out in SoundSys_UpdateVoices, while one-shots play to their end. Use
// SoundSys_StopAll for immediate silence.
void SoundSys_SwitchOff(void) { soundsys.isOff = 1; }
void SoundSys_SwitchOn(void) {
    if (SoundDevice_IsOpen()) soundsys.isOff = 0;
}
int32 SoundSys_IsOff(void) { return soundsys.isOff; }
int32 SoundSys_IsMuted(void) { return soundsys.isMuted; }
QTask* SoundSys_NewController(QTask* ptParent) {
    return QTask_New(ptParent, soundsys.eController, nullptr, __FILE__, __LINE__);
}
// The path travels as the create context, which is not const; SoundSys_DefCreate just copies it
// into the task, so a caller's local buffer will do.
QTask* SoundSys_NewDefScript(QTask* ptParent, const char* zPath) {
    return QTask_New(ptParent, soundsys.eDefScript, const_cast<char*>(zPath), __FILE__, __LINE__);
}
SoundSysDefLists* SoundSys_GetDefLists(void) { return &soundsys.tLists; }
void SoundSys_AddActiveDef(QTask* ptQTask) { QTaskList_Add(soundsys.tLists.ptActive, ptQTask); }
void SoundSys_RemoveActiveDef(QTask* ptQTask) { QTaskList_Remove(soundsys.tLists.ptActive, ptQTask); }

/*
==============================================================================
DEFINITIONS AND INSTANCES
==============================================================================
*/
QTask* SoundSys_LoadDefinitions(QTask* ptParent, const char* zDirectory) {
    char zDir[SOUNDSYS_PATH_SIZE];
    SoundSys_CopyText(zDir, sizeof zDir, zDirectory);
    QTask* ptDefParent = QTask_New(ptParent, soundsys.eDefParent, zDir, __FILE__, __LINE__);
    char zPath[SOUNDSYS_PATH_SIZE + 16];  // cut to the task's 259 characters when copied
    size_t n = strlen(zDir);
    // Adds a separator only where the folder lacks one: "data/" and "data" both give
    // "data/sounds.qsc". Testing n first keeps zDir[n - 1] inside the buffer.
    if (n > 0 && (zDir[n - 1] == '/' || zDir[n - 1] == '\\')) snprintf(zPath, sizeof zPath, "%ssounds.qsc", zDir);
    else snprintf(zPath, sizeof zPath, "%s/sounds.qsc", zDir);
    SoundSys_NewDefScript(ptDefParent, zPath);
    return ptDefParent;
}

static void SoundSys_NoteMissing(const char* zKind, const char* zName) {
    char zText[160];
    snprintf(zText, sizeof(zText), "Missing content: %s \"%s\"", zKind, zName);
    WarningLog_Add(zText, 0);
}

// Asks the loaded scripts for a definition by name. An empty name, or a search before any script
// is loaded, gives null without a warning, since neither says anything about the content.
QTask* SoundSys_FindDef(const char* zName) {
    QTaskList* ptScripts = soundsys.tLists.ptScripts;
    if (!ptScripts || ptScripts->nCount == 0 || !zName || !zName[0]) return nullptr;
    SoundFindData tFind{zName, nullptr};
    // The loop does not stop at a hit: later scripts receive the same record with ptResult already
    // filled in.
    for (int32 i = 0; i < ptScripts->nCount; i++)
        QTask_TriggerOptionalQTaskEvent(ptScripts->aptQTask[i], SoundSys_GetFindSoundDefEvent(), &tFind);
    // A name that no definition of the loaded sound scripts has is a hole in the content: the
    // warning log names it (not shown).
    if (!tFind.ptResult) SoundSys_NoteMissing("sound", zName);
    return tFind.ptResult;
}

// Makes a playable instance of a named definition. The instance has the definition's own type and
// learns from SoundDefCreate which definition it stands for. Returns null when sound is off or the
// name is unknown, so callers must expect that.
QTask* SoundSys_CreateSound(const char* zName, QTask* ptParent) {
    if (soundsys.isOff) return nullptr;
    QTask* ptDef = SoundSys_FindDef(zName);
    if (!ptDef) return nullptr;
    SoundDefCreate tCreate{ptDef, 0};
    QTask* ptInstance = QTask_New(ptParent, QTask_GetType(ptDef), &tCreate, __FILE__, __LINE__);
    // The definition's direct children get instances too, placed under the new one. This goes one
    // level deep; grandchildren are not visited here.
    for (QTask* ptChild = QTask_GetFirstChild(ptDef); ptChild; ptChild = QTask_GetNextSibling(ptChild)) {
        SoundDefCreate tChild{ptChild, 0};
        QTask_New(ptInstance, QTask_GetType(ptChild), &tChild, __FILE__, __LINE__);
    }
    return ptInstance;
}

void Sound_SetPosition(QTask* ptQTask, const double* pvPosition) {
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundSys_GetSetSoundPositionEvent(), const_cast<double*>(pvPosition));
}
void Sound_SetSector(QTask* ptQTask, void* ptSector) {
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundSys_GetSetSoundSectorEvent(), ptSector);
}
// The two values travel as an array that lives only for this call, so a handler has to copy them
// and not keep the pointer.
void Sound_SetVolume(QTask* ptQTask, float vVolume, float vSecond) {
    float av[2] = {vVolume, vSecond};
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundSys_GetSetSoundVolumeEvent(), av);
}
void Sound_SetPitch(QTask* ptQTask, float vPitch) {
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundSys_GetSetSoundPitchEvent(), &vPitch);
}
void Sound_SetRelativeToMicrophone(QTask* ptQTask, uint8 isRelative) {
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundSys_GetSetSoundRelativeToMicrophoneEvent(), &isRelative);
}
// The event's answer is scaled by 4096, so an answer of 2 returns 8192. A task that does not
// answer leaves the preset -1, and the caller sees -4096; a negative radius thus means "none
// given".
float Sound_GetRadius(QTask* ptQTask) {
    float vRadius = -1.0f;
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundSys_GetGetSoundRadiusEvent(), &vRadius);
    return vRadius * 4096.0f;
}
// Stays 0 when the task does not answer the event.
int32 Sound_GetLength(QTask* ptQTask) {
    int32 nTicks = 0;
    QTask_TriggerOptionalQTaskEvent(ptQTask, SoundSys_GetGetSoundLengthEvent(), &nTicks);
    return nTicks;
}

/*
==============================================================================
VOICES
==============================================================================
*/
uint32 SoundSys_NewKey(void) { return soundsys.nKeyCounter++; }

// Starts a voice for this sample and key, or refreshes the one already active. A continuous sound
// is kept alive by calling this again with the same pair between voice updates; another key starts
// a second voice of the same sample. The caller's parameters are copied, so they need not outlive
// the call.
void SoundSys_PlayVoice(uint32 nKey, SoundSample* ptSample, uint32 bFlags, SoundParams* ptParams) {
    // Handles whose sample was not found end here, so callers can play them without a test.
    if (!ptSample) return;
    SoundParams tDefaults;
    const SoundParams* ptUse = ptParams;
    if (!ptUse) {
        SoundParams_Init(&tDefaults);
        ptUse = &tDefaults;
    }
    SoundVoice* ptVoice = SoundSys_FindVoice(ptSample, nKey);
    if (ptVoice) {
        // Marks the voice as replayed, which saves it from the next SoundSys_UpdateVoices.
        ptVoice->nStale = 0;
        ptVoice->tParams = *ptUse;
        if (ptVoice->ptChannel) {
            // An active voice without a channel was started during mute. The first replay after
            // the mute ends opens its channel here.
            SoundDevice_UpdateChannel(ptVoice->ptChannel, &ptVoice->tParams);
        } else if (!soundsys.isMuted) {
            SoundChannel* ptChannel = SoundDevice_StartChannel(&ptVoice->tParams, ptSample, bFlags);
            if (!ptChannel) {
                SoundSys_FreeVoice(ptVoice);
                return;
            }
            // The channel must be stored before the volume test, because SoundSys_FreeVoice
            // releases just the channel it finds in the voice.
            ptVoice->ptChannel = ptChannel;
            if (ptVoice->tParams.vVolume == 0.0f) {
                SoundSys_FreeVoice(ptVoice);
                // Returning here keeps the zero-volume test further down from freeing the same
                // voice twice.
                return;
            }
        }
        // The copy above replaced the voice's position with the caller's. Handing the value back
        // after the device call means the next replay brings the current position along instead of
        // an old one.
        if (ptParams) ptParams->vPlayPosition = ptVoice->tParams.vPlayPosition;
        // Tested after the device call, which receives the parameters by pointer and may change
        // them. A silent voice gives its channel up for other sounds; a later replay with the same
        // key simply starts anew.
        if (ptVoice->tParams.vVolume == 0.0f) SoundSys_FreeVoice(ptVoice);
        return;
    }
    // No stealing and no priority: with every voice busy the request is dropped.
    ptVoice = SoundSys_First(&soundsys.tFree);
    if (!ptVoice) return;
    // The voice is still on the free list while its parameters are filled in, so the early returns
    // below need not undo anything.
    ptVoice->tParams = *ptUse;
    SoundChannel* ptChannel = nullptr;
    // While muted the voice becomes active without a channel, which lets a continuous sound come
    // in as soon as it is replayed unmuted.
    if (!soundsys.isMuted) {
        ptChannel = SoundDevice_StartChannel(&ptVoice->tParams, ptSample, bFlags);
        if (!ptChannel) return;
        if (ptVoice->tParams.vVolume == 0.0f) {
            // Released directly and not through SoundSys_FreeVoice, because the voice has not been
            // given the channel and is not yet active.
            SoundDevice_ReleaseChannel(ptChannel);
            return;
        }
    }
    ptVoice->ptSample = ptSample;
    ptVoice->ptChannel = ptChannel;
    // Set at the start only. A replay does not change them, so a voice stays one-shot or
    // continuous for its whole life.
    ptVoice->bFlags = bFlags;
    ptVoice->nKey = nKey;
    ptVoice->nStale = 0;
    List_Remove(&ptVoice->tNode);
    List_AddHead(&soundsys.tActive, &ptVoice->tNode);
}

// Plays a sample once with nothing for the caller to hold. The new key per call lets two quick
// calls overlap as two voices, and the one-shot flag lets the voice live without replays until its
// channel ends.
void SoundSys_PlaySample(const char* zName, uint32 bFlags, const SoundParams* ptParams) {
    if (soundsys.isOff) return;
    SoundSample* ptSample = SoundDevice_FindSample(zName);
    if (!ptSample) return;
    SoundParams tParams;
    SoundParams_Init(&tParams);
    // These six values are taken over; the others, vPlayPosition among them, keep what
    // SoundParams_Init gave them, so a new sound does not inherit a position from the caller's
    // record.
    if (ptParams) {
        tParams.vVolume = ptParams->vVolume;
        tParams.vPitch = ptParams->vPitch;
        tParams.vPan = ptParams->vPan;
        tParams.vMinDistance = ptParams->vMinDistance;
        tParams.vMaxDistance = ptParams->vMaxDistance;
        tParams.vOcclusion = ptParams->vOcclusion;
    }
    SoundSys_PlayVoice(SoundSys_NewKey(), ptSample, bFlags | SOUND_FLAG_ONESHOT, &tParams);
}

// Plays the sample of a named definition directly, without creating an instance. Of the definition
// itself just zSample is used; volume, pitch and the rest come from ptParams.
void SoundSys_PlayDef(const char* zName, const SoundParams* ptParams, uint32 bFlags) {
    if (soundsys.isOff) return;
    QTask* ptDef = SoundSys_FindDef(zName);
    // The type test must precede the cast below: other definition types, such as groups, need not
    // have a zSample at that place.
    if (!ptDef || !QTask_IsQTaskTypeDerived(QTask_GetType(ptDef), SoundDefSound_GetType())) return;
    SoundSys_PlaySample(reinterpret_cast<SoundDefSound*>(ptDef)->zSample, bFlags, ptParams);
}

// Prepares a handle for repeated SoundSys_PlayHandle calls. The sample is looked up once and its
// pointer kept, so a handle has to be prepared again when its sample has been unloaded and
// reloaded.
void SoundSys_InitHandle(const char* zName, SoundHandle* ptHandle, uint32 bFlags) {
    ptHandle->ptSample = zName && zName[0] ? SoundDevice_FindSample(zName) : nullptr;
    // With the device closed a failed lookup says nothing about the content, so no warning is
    // given then.
    if (zName && zName[0] && !ptHandle->ptSample && SoundDevice_IsOpen()) SoundSys_NoteMissing("sample", zName);
    ptHandle->nKey = SoundSys_NewKey();
    ptHandle->bFlags = bFlags;
    SoundParams_Init(&ptHandle->tParams);
}

// For a continuous sound, call this again before each voice update for as long as it should be
// heard; stopping the calls is enough to end it.
void SoundSys_PlayHandle(SoundHandle* ptHandle) {
    if (soundsys.isOff) return;
    // Serves handles that were zeroed and not prepared by SoundSys_InitHandle. The key is stored,
    // so the next call finds the same voice.
    if (!ptHandle->nKey) ptHandle->nKey = SoundSys_NewKey();
    SoundSys_PlayVoice(ptHandle->nKey, ptHandle->ptSample, ptHandle->bFlags, &ptHandle->tParams);
}

uint8 SoundSys_IsHandlePlaying(const SoundHandle* ptHandle) {
    SoundVoice* ptVoice = SoundSys_FindVoice(ptHandle->ptSample, ptHandle->nKey);
    if (!ptVoice || !ptHandle->ptSample || !SoundDevice_IsOpen()) return 0;
    // A voice started during mute has no channel to ask and counts as playing for as long as it is
    // active.
    if (!ptVoice->ptChannel) return 1;
    return SoundDevice_IsChannelPlaying(ptVoice->ptChannel) ? 1 : 0;
}

// Ends the sound now instead of letting it run out; a handle without an active voice is left as it
// is.
void SoundSys_StopHandle(SoundHandle* ptHandle) {
    SoundVoice* ptVoice = SoundSys_FindVoice(ptHandle->ptSample, ptHandle->nKey);
    if (ptVoice) SoundSys_FreeVoice(ptVoice);
}

// Freeing a voice takes it off the active list, so taking the head again and again empties the
// list.
void SoundSys_StopAll(void) {
    while (SoundVoice* ptVoice = SoundSys_First(&soundsys.tActive)) SoundSys_FreeVoice(ptVoice);
}

// Ends voices that are done. A continuous voice has nStale 0 after a play; the first update makes
// it 1, and a second one without a replay between them frees it. One-shots ignore nStale and
// follow their channel.
void SoundSys_UpdateVoices(void) {
    SoundVoice* ptNext = nullptr;
    for (SoundVoice* ptVoice = SoundSys_First(&soundsys.tActive); ptVoice; ptVoice = ptNext) {
        // Read before the voice may be freed: SoundSys_FreeVoice moves the node to the free list,
        // and following it afterwards would walk that list instead.
        ptNext = SoundSys_Next(ptVoice);
        if (ptVoice->bFlags & SOUND_FLAG_ONESHOT) {
            if (ptVoice->ptChannel) {
                if (SoundDevice_IsOpen() && SoundDevice_IsChannelPlaying(ptVoice->ptChannel)) {
                    // One-shots are not replayed by their caller, so the device is refreshed from
                    // the voice's own copy of the parameters here.
                    SoundDevice_UpdateChannel(ptVoice->ptChannel, &ptVoice->tParams);
                    if (ptVoice->tParams.vVolume == 0.0f) SoundSys_FreeVoice(ptVoice);
                } else {
                    SoundSys_FreeVoice(ptVoice);
                }
            } else if (ptVoice->tParams.vVolume == 0.0f) {
                SoundSys_FreeVoice(ptVoice);
            }
        } else if (ptVoice->nStale == 0) {
            ptVoice->nStale = 1;
        } else {
            SoundSys_FreeVoice(ptVoice);
        }
    }
}

// Blocks the start of new channels and nothing else; voices that already have a channel keep it
// and are still updated.
void SoundSys_SetMute(int32 isMuted) { soundsys.isMuted = isMuted ? 1 : 0; }

int32 SoundSys_GetActiveVoiceCount(void) {
    // The test of patVoices keeps List_Count away from a list that SoundSys_Init has not set up
    // yet.
    return soundsys.patVoices ? List_Count(&soundsys.tActive) : 0;
}

/*
==============================================================================
SOUND DATA AND BANKS
==============================================================================
*/
// The extension from the last '.', upper-cased; empty without one.
static void SoundSys_Extension(const char* zPath, char* zOut, size_t nSize) {
    // The search covers the whole path. For "a.b/c" the result is ".B/C", which matches none of
    // the known extensions, so such an entry is ignored.
    const char* pcDot = strrchr(zPath, '.');
    SoundSys_CopyText(zOut, nSize, pcDot ? pcDot : "");
    for (char* pc = zOut; *pc; pc++)
        if (*pc >= 'a' && *pc <= 'z') *pc = (char)(*pc - 'a' + 'A');
}

int32 SoundSys_LoadSoundDirectory(const char* zDirectory) {
    return File_DirList(zDirectory, SoundSys_LoadFileCallback, nullptr);
}
int32 SoundSys_FreeSoundDirectory(const char* zDirectory) {
    return File_DirList(zDirectory, SoundSys_FreeFileCallback, nullptr);
}

// What a listed entry is to the sound system, by its extension.
enum SoundEntryKind { SOUNDENTRY_OTHER, SOUNDENTRY_BANK, SOUNDENTRY_SAMPLE, SOUNDENTRY_SYN };

// Sorts an entry by its extension in either case. Folders are sorted out first, so one named
// "x.wav" is not taken for a sample.
static SoundEntryKind SoundSys_EntryKind(const FileDirEntry* ptEntry) {
    if (ptEntry->isDirectory) return SOUNDENTRY_OTHER;
    char zExt[16];
    SoundSys_Extension(ptEntry->zFilename, zExt, sizeof zExt);
    if (strcmp(zExt, ".RES") == 0) return SOUNDENTRY_BANK;
    if (strcmp(zExt, ".WAV") == 0 || strcmp(zExt, ".MP3") == 0) return SOUNDENTRY_SAMPLE;
    if (strcmp(zExt, ".SYN") == 0) return SOUNDENTRY_SYN;
    return SOUNDENTRY_OTHER;
}

// Folder entries: banks and sample files (a .SYN file in a folder is not loaded).
void SoundSys_LoadFileCallback(const FileDirEntry* ptEntry, void* pxContext) {
    (void)pxContext;
    // The last argument of SoundDevice_LoadSample is the difference from SoundSys_LoadSoundFile: 0
    // here for a file in a folder, 1 there for a sample inside a bank.
    SoundEntryKind eKind = SoundSys_EntryKind(ptEntry);
    if (eKind == SOUNDENTRY_BANK) SoundSys_LoadResBank(ptEntry->zFilename);
    else if (eKind == SOUNDENTRY_SAMPLE) SoundDevice_LoadSample(ptEntry->zFilename, (int32)ptEntry->nSize, 0);
}

void SoundSys_FreeFileCallback(const FileDirEntry* ptEntry, void* pxContext) {
    (void)pxContext;
    SoundEntryKind eKind = SoundSys_EntryKind(ptEntry);
    if (eKind == SOUNDENTRY_BANK) SoundSys_FreeResBank(ptEntry->zFilename);
    else if (eKind == SOUNDENTRY_SAMPLE) SoundDevice_FreeSample(ptEntry->zFilename);
}

// Bank entries: samples from their resource data, and .SYN arrays.
void SoundSys_LoadSoundFile(const FileDirEntry* ptEntry, void* pxContext) {
    (void)pxContext;
    SoundEntryKind eKind = SoundSys_EntryKind(ptEntry);
    if (eKind == SOUNDENTRY_SAMPLE) SoundDevice_LoadSample(ptEntry->zFilename, (int32)ptEntry->nSize, 1);
    else if (eKind == SOUNDENTRY_SYN) SoundSys_LoadSynBank(ptEntry->zFilename, (int32)ptEntry->nSize);
}

// A sample goes only after every voice that plays it.
void SoundSys_UnloadSoundFile(const FileDirEntry* ptEntry, void* pxContext) {
    (void)pxContext;
    SoundEntryKind eKind = SoundSys_EntryKind(ptEntry);
    if (eKind == SOUNDENTRY_SAMPLE) {
        char zKey[SOUNDSYS_PATH_SIZE];
        // Samples are found by base name and not by path, so the entry's name has to be reduced
        // before the lookup.
        Path_GetBaseName(ptEntry->zFilename, zKey, (int32)sizeof zKey);
        SoundSample* ptSample = SoundDevice_FindSample(zKey);
        SoundVoice* ptNext = nullptr;
        // An unknown sample skips the walk. The next voice is fetched first, because the current
        // one may leave the list.
        for (SoundVoice* ptVoice = SoundSys_First(&soundsys.tActive); ptSample && ptVoice; ptVoice = ptNext) {
            ptNext = SoundSys_Next(ptVoice);
            if (ptVoice->ptSample == ptSample) SoundSys_FreeVoice(ptVoice);
        }
        SoundDevice_FreeSample(ptEntry->zFilename);
    } else if (eKind == SOUNDENTRY_SYN) {
        SoundSys_FreeSynBank(ptEntry->zFilename);
    }
}

// The bank's folder: the path cut after its last separator (at most 128 characters are read).
static void SoundSys_BankDirectory(const char* zPath, char* zDir, size_t nSize) {
    char zCopy[129];
    SoundSys_CopyText(zCopy, sizeof zCopy, zPath);
    char* pcCut = nullptr;
    for (char* pc = zCopy; *pc; pc++)
        if (*pc == '/' || *pc == '\\') pcCut = pc;
    // The separator stays in the result: "a/b/c.res" gives "a/b/", and a bare "c.res" gives an
    // empty folder.
    if (pcCut) pcCut[1] = '\0';
    else zCopy[0] = '\0';
    SoundSys_CopyText(zDir, nSize, zCopy);
}

// Makes a bank's resources available and loads the sounds listed for its folder. Returns 0 when
// the bank is neither loaded nor on disk, otherwise 1; a bank that is already loaded is not read
// again.
int32 SoundSys_LoadResBank(const char* zPath) {
    char zDir[SOUNDSYS_PATH_SIZE];
    SoundSys_BankDirectory(zPath, zDir, sizeof zDir);
    Resource* ptResource = nullptr;
    int isKnown = Resource_Find(zPath, &ptResource);
    if (!isKnown && !File_Exists(zPath)) return 0;
    if (isKnown) {
        ptResource->isRequested = 1;
    } else {
        int32 nSize = 0;
        void* pxData = File_Load(zPath, &nSize);
        // The file was seen to exist just above, so a failed load is treated as a fatal error and
        // not as a missing bank.
        if (!pxData) Error_FatalExit("Failed to load resource: '%s'", zPath);
        Resource_ParseFile(zPath, pxData, nSize);
    }
    // The listing is asked for a folder and is not told the bank, so the callback must sort what
    // it gets by extension.
    Resource_DirList(zDir, SoundSys_LoadSoundFile, nullptr);
    return 1;
}

int32 SoundSys_FreeResBank(const char* zPath) {
    char zDir[SOUNDSYS_PATH_SIZE];
    SoundSys_BankDirectory(zPath, zDir, sizeof zDir);
    Resource* ptResource = nullptr;
    int isKnown = Resource_Find(zPath, &ptResource);
    if (!isKnown && !File_Exists(zPath)) return 0;
    // The sounds go before the bank's resource, because the listing that finds them needs its
    // entries.
    Resource_DirList(zDir, SoundSys_UnloadSoundFile, nullptr);
    // Looked up again, since the unload callbacks have run in between. Resources of the types
    // RESOURCE_ENTRY and RESOURCE_ROM are left alone.
    if (Resource_Find(zPath, &ptResource) && ptResource->nType != RESOURCE_ENTRY && ptResource->nType != RESOURCE_ROM)
        Resource_Free(ptResource);
    return 1;
}

// The key of a .SYN array: the file name without its folder, cut before its last '.', at most
// 255 characters, upper-cased.
static void SoundSys_SynKey(const char* zPath, char* zKey, size_t nSize) {
    char zName[256];
    File_GetFilename(zName, (int32)sizeof zName, zPath);
    // Only the last dot counts: "sounds/hit.v2.syn" becomes "HIT.V2".
    char* pcDot = strrchr(zName, '.');
    if (pcDot) *pcDot = '\0';
    SoundSys_CopyText(zKey, nSize, zName);
    for (char* pc = zKey; *pc; pc++)
        if (*pc >= 'a' && *pc <= 'z') *pc = (char)(*pc - 'a' + 'A');
}

// Turns a .SYN resource into a counted array of 32-bit values that SoundSys_FindData can hand out.
// A resource that cannot be loaded leaves an array already stored under that name as it was.
void SoundSys_LoadSynBank(const char* zPath, int32 nSize) {
    int32 nLoaded = 0;
    void* pxData = Resource_Load(zPath, &nLoaded);
    if (!pxData) return;
    // The listing's size is not trusted beyond the bytes really loaded.
    if (nSize > nLoaded || nSize < 0) nSize = nLoaded;
    // Bytes beyond the last full value are dropped: 10 bytes give 2 values in a 12-byte block,
    // whose first slot holds the count.
    int32 nCount = nSize / 4;
    int32* pnBlock = (int32*)MEM_ALLOC((nCount + 1) * 4, 4);
    pnBlock[0] = nCount;
    memcpy(pnBlock + 1, pxData, (size_t)nCount * 4);
    Resource* ptResource = nullptr;
    // The values have been copied by now, so the raw resource is no longer needed; freeing it
    // before the memcpy would pull the source away.
    if (Resource_Find(zPath, &ptResource) && ptResource->nType != RESOURCE_ENTRY && ptResource->nType != RESOURCE_ROM)
        Resource_Free(ptResource);
    char zKey[256];
    SoundSys_SynKey(zPath, zKey, sizeof zKey);
    void* pxOld = QHashTable_GetElement(soundsys.ptData, zKey);
    // Loading a name again replaces its array. Pointers that SoundSys_FindData gave out for the
    // old one are invalid from here on.
    if (pxOld) {
        QHashTable_RemoveElement(soundsys.ptData, zKey);
        Mem_Free(pxOld);
    }
    QHashTable_AddElement(soundsys.ptData, zKey, pnBlock);
}

void SoundSys_FreeSynBank(const char* zPath) {
    char zKey[256];
    SoundSys_SynKey(zPath, zKey, sizeof zKey);
    void* pxBlock = QHashTable_GetElement(soundsys.ptData, zKey);
    if (!pxBlock) return;
    QHashTable_RemoveElement(soundsys.ptData, zKey);
    Mem_Free(pxBlock);
}

// Returns the number of values stored under a name, in any case of letters and without extension.
// The array stays owned by the table: do not free it, and do not keep it beyond an unload or
// reload of that bank. An unknown name and an empty array both return 0, but only the unknown name
// leaves the pointer null.
int32 SoundSys_FindData(const char* zName, int32** ppnValues) {
    if (ppnValues) *ppnValues = nullptr;
    if (!zName || !soundsys.ptData) return 0;
    char zKey[256];
    SoundSys_CopyText(zKey, sizeof zKey, zName);
    for (char* pc = zKey; *pc; pc++)
        if (*pc >= 'a' && *pc <= 'z') *pc = (char)(*pc - 'a' + 'A');
    int32* pnBlock = (int32*)QHashTable_GetElement(soundsys.ptData, zKey);
    if (!pnBlock) return 0;
    // Steps over the count, so index 0 is the first value for the caller.
    if (ppnValues) *ppnValues = pnBlock + 1;
    return pnBlock[0];
}

// Allocates one element more than asked for: element 0 carries the count and the entries follow
// from 1, all zeroed. A count of 3 gives 4 elements, and a negative count is treated as 0. Free
// the result with SoundSys_FreeChannelArray.
SoundChannelValue* SoundSys_NewChannelArray(int32 nCount) {
    if (nCount < 0) nCount = 0;
    SoundChannelValue* ptArray = (SoundChannelValue*)MEM_ALLOC((int32)sizeof(SoundChannelValue) * (nCount + 1), 8);
    memset(ptArray, 0, sizeof(SoundChannelValue) * (size_t)(nCount + 1));
    ptArray[0].nCount = nCount;
    return ptArray;
}

void SoundSys_FreeChannelArray(SoundChannelValue* ptArray) { Mem_Free(ptArray); }

/*
==============================================================================
WRITERS' TEXT
==============================================================================
*/
// The save text grows as the definitions are written: no fixed buffer to run past.
void SoundSys_Append(SoundSaveData* ptData, const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    char zLine[2048];
    int nLength = vsnprintf(zLine, sizeof zLine, zFormat, tArgs);
    va_end(tArgs);
    if (nLength <= 0) return;
    // vsnprintf returns the length the full text would have had, so after a cut it must be brought
    // back to what zLine really holds.
    if ((size_t)nLength >= sizeof zLine) nLength = (int)sizeof zLine - 1;
    // The used length is not stored but measured, so the buffer must stay terminated between
    // calls.
    int32 nUsed = *ptData->pzBuffer ? (int32)strlen(*ptData->pzBuffer) : 0;
    if (nUsed + nLength + 1 > *ptData->pnCapacity) {
        // Starts at 4096 and doubles until the text and its terminator fit: 4000 used plus 200 new
        // need 4201 bytes, so the capacity becomes 8192.
        int32 nCapacity = *ptData->pnCapacity ? *ptData->pnCapacity : 4096;
        while (nUsed + nLength + 1 > nCapacity) nCapacity *= 2;
        char* zNew = (char*)MEM_ALLOC(nCapacity, 1);
        // For a first call there is no old text, and the empty string supplies the single
        // terminator byte that is copied.
        memcpy(zNew, *ptData->pzBuffer ? *ptData->pzBuffer : "", (size_t)nUsed + 1);
        Mem_Free(*ptData->pzBuffer);
        *ptData->pzBuffer = zNew;
        *ptData->pnCapacity = nCapacity;
    }
    memcpy(*ptData->pzBuffer + nUsed, zLine, (size_t)nLength + 1);
}
