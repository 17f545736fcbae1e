// The sound generator type: its sound, its two natives and its save-game state. The natives reach
// a generator only through their symbol context, which holds the generator whose children are
// running (null otherwise), so a call from a script anywhere else changes nothing.
#include "gameplay/objects/level/soundgenerator.h"

#include <cstdio>

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qreference.h"
#include "gameplay/objects/frame/levelobject.h"
#include "script/script.h"
#include "world/modelobj.h"
#include "world/qobj.h"

#define SOUNDGENERATOR_PLAY_NATIVE "SoundGenerator_PlaySound"
#define SOUNDGENERATOR_STOP_NATIVE "SoundGenerator_StopSound"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    SoundGenerator* ptRunning = nullptr;  // the generator whose children run now, or null
} soundgenerator;

uint16 SoundGenerator_GetTypeId(void) { return soundgenerator.eType; }

static SoundGenerator* SoundGenerator_Of(QTask* ptQTask) { return reinterpret_cast<SoundGenerator*>(ptQTask); }

static const LevelObjectSymbol soundgenerator_atSymbols[] = {
    LEVELOBJECT_SYMBOL(SoundGenerator, isPlaying),
};

static int SoundGenerator_HasSound(const SoundGenerator* g) { return QReference_GetObjectOrNull(g->ptSoundRef) != nullptr; }

// Both natives' context: the generator they act on (null for none).
static void SoundGenerator_SetContext(SoundGenerator* ptGenerator) {
    soundgenerator.ptRunning = ptGenerator;
    Script_SetSymbolContext(SOUNDGENERATOR_PLAY_NATIVE, ptGenerator);
    Script_SetSymbolContext(SOUNDGENERATOR_STOP_NATIVE, ptGenerator);
}

void SoundGenerator_Stop(SoundGenerator* g) {
    if (g->ptSoundRef) QTaskRef_DeleteTask(&g->ptSoundRef);
    g->isPlaying = 0;
}

void SoundGenerator_Play(SoundGenerator* g) {
    SoundGenerator_Stop(g);
    if (!g->zSound[0]) return;
    QTask* ptSound = SoundSys_CreateSound(g->zSound, &g->tQTask);
    if (!ptSound) return;  // an unknown definition creates nothing: the generator stays silent
    g->ptSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
    g->isPlaying = 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void SoundGenerator_CreateHandler(QTask* ptQTask, void*) {
    SoundGenerator* g = SoundGenerator_Of(ptQTask);
    g->zSound[0] = 0;
    g->isPlaying = 0;
    g->ptSoundRef = nullptr;
    g->isSymbolsRegistered = 0;
}

static void SoundGenerator_UpdateInternalDataHandler(QTask* ptQTask, void*) { SoundGenerator_Stop(SoundGenerator_Of(ptQTask)); }

static void SoundGenerator_DynCubeObjRegisterHandler(QTask* ptQTask, void*) {
    SoundGenerator* g = SoundGenerator_Of(ptQTask);
    if (g->isPlaying && g->zSound[0]) SoundGenerator_Play(g);
}

// Out of the world the sound goes, but isPlaying stays: the sound starts again on the way back.
static void SoundGenerator_DynCubeObjRemoveHandler(QTask* ptQTask, void*) {
    SoundGenerator* g = SoundGenerator_Of(ptQTask);
    if (g->ptSoundRef) QTaskRef_DeleteTask(&g->ptSoundRef);
}

static void SoundGenerator_UpdateAttachmentHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}

static void SoundGenerator_DeleteHandler(QTask* ptQTask) {
    SoundGenerator* g = SoundGenerator_Of(ptQTask);
    if (soundgenerator.ptRunning == g) SoundGenerator_SetContext(nullptr);
    QReference_DeleteAndClear(&g->ptSoundRef, &QTask_tQTaskRefMemPool);
    LevelObject_SendRemoveSymbols(ptQTask);
}

// The natives act on this generator while its children run, and on none afterwards.
static void SoundGenerator_RunHandler(QTask* ptQTask) {
    SoundGenerator_SetContext(SoundGenerator_Of(ptQTask));
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    SoundGenerator_SetContext(nullptr);
}

static void SoundGenerator_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &SoundGenerator_Of(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(soundgenerator_atSymbols));
}
static void SoundGenerator_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &SoundGenerator_Of(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(soundgenerator_atSymbols));
}

static void SoundGenerator_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = soundgenerator.ptSaveList;
}

// A sound that has ended by itself (a one-shot definition) is saved as not playing, so that a
// load does not start it again.
static void SoundGenerator_SerializeHandler(QTask* ptQTask, void* pxContext) {
    SoundGenerator* g = SoundGenerator_Of(ptQTask);
    const uint8 isPlaying = g->isPlaying;
    if (!SoundGenerator_HasSound(g)) g->isPlaying = 0;
    Serialize_WriteTask(ptQTask, pxContext);
    g->isPlaying = isPlaying;
}

static void SoundGenerator_DeSerializeHandler(QTask* ptQTask, void* pxContext) {
    SoundGenerator* g = SoundGenerator_Of(ptQTask);
    if (g->ptSoundRef) QTaskRef_DeleteTask(&g->ptSoundRef);
    Serialize_ReadTask(ptQTask, pxContext);
    if (g->isPlaying) SoundGenerator_Play(g);
}

/*
==============================================================================
NATIVES
==============================================================================
*/
static SoundGenerator* SoundGenerator_FromContext(void* pxContext) {
    QTask* ptQTask = static_cast<QTask*>(pxContext);
    if (!ptQTask || !QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), soundgenerator.eType)) return nullptr;
    return SoundGenerator_Of(ptQTask);
}

// SoundGenerator_PlaySound(name): plays the definition on the generator whose children run.
static ScriptValue* SoundGenerator_NativePlaySound(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs) {
    SoundGenerator* g = SoundGenerator_FromContext(pxContext);
    if (g && Script_GetNumberOfArguments(ptArgs) >= 1) {
        Script_GetStringArg(ptArgs, 0, g->zSound, (int32)sizeof(g->zSound));
        SoundGenerator_Play(g);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

// SoundGenerator_StopSound(): stops the sound of the generator whose children run.
static ScriptValue* SoundGenerator_NativeStopSound(ScriptValue* ptResult, void* pxContext, ScriptArgList*) {
    SoundGenerator* g = SoundGenerator_FromContext(pxContext);
    if (g) SoundGenerator_Stop(g);
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void SoundGenerator_RegisterTaskType(void) {
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SoundGenerator_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SoundGenerator_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), SoundGenerator_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), SoundGenerator_DynCubeObjRemoveHandler},
        {ModelObj_GetUpdateAttachmentEvent(), SoundGenerator_UpdateAttachmentHandler},
        {QTASK_EVENT_DELETE, SoundGenerator_DeleteHandler},
        {QTASK_EVENT_RUN, SoundGenerator_RunHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), SoundGenerator_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), SoundGenerator_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), SoundGenerator_GetSaveListHandler},
        {Serialize_GetSerializeEvent(), SoundGenerator_SerializeHandler},
        {Serialize_GetDeSerializeEvent(), SoundGenerator_DeSerializeHandler},
    };
    // No parameters: the list is empty, but it is a list (the editor shows an empty page).
    const TaskTypeDesc tDesc = {"SoundGenerator", (int32)sizeof(SoundGenerator), QTask_GetBaseType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &soundgenerator.ptList};
    soundgenerator.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntFunction(SOUNDGENERATOR_PLAY_NATIVE, SoundGenerator_NativePlaySound, nullptr, -1);
    Script_RegisterIntFunction(SOUNDGENERATOR_STOP_NATIVE, SoundGenerator_NativeStopSound, nullptr, 0);
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("zSound", String32, SoundGenerator, zSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("isPlaying", Bool8, SoundGenerator, isPlaying, PARAM_FLAGS_ALL),
    };
    soundgenerator.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSaveFields));
}

void SoundGenerator_UnregisterTaskType(void) {
    Script_UnregisterSymbol(SOUNDGENERATOR_STOP_NATIVE);
    Script_UnregisterSymbol(SOUNDGENERATOR_PLAY_NATIVE);
    ParamList_Free(soundgenerator.ptSaveList);
    soundgenerator.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&soundgenerator.eType);
    soundgenerator.ptRunning = nullptr;
}
