// The conditional sound type: its tick (condition, playing state, start on a rising edge), its two
// ways of playing and its level script symbols. A definition sound is a task under this one, held
// by a weak reference; a simple sound is a voice of the sound system that this task replays every
// tick while it plays (a voice that is not replayed is stopped by the sound system).
#include "gameplay/objects/level/conditionalsound.h"

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "gameplay/objects/frame/levelobject.h"
#include "world/qobj.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} conditionalsound;

uint16 ConditionalSound_GetTypeId(void) { return conditionalsound.eType; }

static ConditionalSound* ConditionalSound_Of(QTask* ptQTask) { return reinterpret_cast<ConditionalSound*>(ptQTask); }

static const LevelObjectSymbol conditionalsound_atSymbols[] = {
    LEVELOBJECT_SYMBOL(ConditionalSound, isRun),
    LEVELOBJECT_SYMBOL(ConditionalSound, isLastRun),
    LEVELOBJECT_SYMBOL(ConditionalSound, isPlaying),
    LEVELOBJECT_SYMBOL(ConditionalSound, nPlayTick),
};

static void ConditionalSound_DeleteSound(ConditionalSound* c) {
    if (c->ptSoundRef) QTaskRef_DeleteTask(&c->ptSoundRef);
}

void ConditionalSound_UpdatePlaying(ConditionalSound* c) {
    if (c->isSimple) {
        c->isPlaying = SoundSys_IsHandlePlaying(&c->tHandle);
        if (c->isPlaying) SoundSys_PlayHandle(&c->tHandle);
    } else if (c->ptSoundRef) {
        c->isPlaying = QReference_GetObjectOrNull(c->ptSoundRef) != nullptr;
    }
}

// A start counts as played in simple mode whatever becomes of it (an unknown sample, sound
// switched off: isPlaying turns 0 at the next update); in definition mode only when a sound was
// created, so that the next rising edge tries again.
static void ConditionalSound_Start(ConditionalSound* c) {
    ConditionalSound_DeleteSound(c);
    if (c->isSimple) {
        SoundSys_InitHandle(c->zSoundDef, &c->tHandle, 0);
        if (!SoundSys_IsOff()) {
            if (!c->tHandle.nKey) c->tHandle.nKey = SoundSys_NewKey();
            SoundSys_PlayVoice(c->tHandle.nKey, c->tHandle.ptSample, c->tHandle.bFlags, &c->tHandle.tParams);
        }
    } else {
        QTask* ptSound = SoundSys_CreateSound(c->zSoundDef, &c->tQTask);
        if (!ptSound) return;
        c->ptSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
        if (c->isRelativeToMicrophone) {
            Sound_SetRelativeToMicrophone(ptSound, 1);
        } else {
            const double avPosition[3] = {c->tPosition.vX, c->tPosition.vY, c->tPosition.vZ};
            Sound_SetPosition(ptSound, avPosition);
        }
    }
    c->hasPlayed = 1;
    c->isPlaying = 1;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void ConditionalSound_CreateHandler(QTask* ptQTask, void*) {
    ConditionalSound* c = ConditionalSound_Of(ptQTask);
    c->tCondition = LevelExpression{};
    c->zSoundDef[0] = 0;
    c->tPosition = Vector3d{0.0, 0.0, 0.0};
    c->isSimple = c->isOneShot = 0;
    c->nPlayTick = -1;
    c->isRun = c->isLastRun = c->isPlaying = 0;
    c->isRelativeToMicrophone = 0;
    c->isSymbolsRegistered = 0;
    c->tHandle = SoundHandle{};
    c->ptSoundRef = nullptr;
    c->hasPlayed = 0;
}

static void ConditionalSound_RunHandler(QTask* ptQTask) {
    ConditionalSound* c = ConditionalSound_Of(ptQTask);
    if (LevelExpression_IsSet(&c->tCondition)) {
        c->isLastRun = c->isRun;
        c->isRun = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&c->tCondition, ptQTask));
    }
    ConditionalSound_UpdatePlaying(c);
    // A one-shot that has played is done for the level, its children with it.
    if (c->isOneShot && c->hasPlayed) return;
    if (c->isRun) {
        if (!c->isLastRun) ConditionalSound_Start(c);
    } else if (!c->isSimple) {
        ConditionalSound_DeleteSound(c);
        c->isPlaying = 0;
    }
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
}

static void ConditionalSound_DeleteHandler(QTask* ptQTask) {
    ConditionalSound* c = ConditionalSound_Of(ptQTask);
    ConditionalSound_DeleteSound(c);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&c->tCondition);
}

static void ConditionalSound_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    LevelExpression_Compile(&ConditionalSound_Of(ptQTask)->tCondition, ptQTask);
}

static void ConditionalSound_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &ConditionalSound_Of(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(conditionalsound_atSymbols));
}
static void ConditionalSound_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &ConditionalSound_Of(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(conditionalsound_atSymbols));
}

// Out of the world the definition sound goes and the edge is forgotten: the sound starts again
// when the condition next holds.
static void ConditionalSound_DynCubeObjRemoveHandler(QTask* ptQTask, void*) {
    ConditionalSound* c = ConditionalSound_Of(ptQTask);
    ConditionalSound_DeleteSound(c);
    c->isRun = c->isLastRun = 0;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void ConditionalSound_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Condition", VarString, ConditionalSound, tCondition, PARAM_FLAGS_ALL),
        PARAM_FIELD("SoundDef", String32, ConditionalSound, zSoundDef, PARAM_FLAGS_ALL),
        PARAM_FIELD("Position", ObjectPos, ConditionalSound, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Simple", Bool8, ConditionalSound, isSimple, PARAM_FLAGS_ALL),
        PARAM_FIELD("OneShot", Bool8, ConditionalSound, isOneShot, PARAM_FLAGS_ALL),
        PARAM_FIELD("Relative to microphone", Bool8, ConditionalSound, isRelativeToMicrophone, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ConditionalSound_CreateHandler},
        {QTASK_EVENT_RUN, ConditionalSound_RunHandler},
        {QTASK_EVENT_DELETE, ConditionalSound_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), ConditionalSound_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), ConditionalSound_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), ConditionalSound_RemoveSymbolsHandler},
        {DynCubeObj_GetRemoveEvent(), ConditionalSound_DynCubeObjRemoveHandler},
    };
    const TaskTypeDesc tDesc = {"ConditionalSound", (int32)sizeof(ConditionalSound), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &conditionalsound.ptList};
    conditionalsound.eType = TaskTypeDesc_Register(&tDesc);
}

void ConditionalSound_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&conditionalsound.eType); }
