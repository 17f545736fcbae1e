// The alarm panel, the generator and the radio. Each Run calls its parent's first; the sounds are
// held by weak references, so a sound that ended or was deleted elsewhere reads as none.
#include "gameplay/objects/alarm/alarmcontrol.h"

#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/doors/placedmodel.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/objects/interact/interactuse.h"
#include "sound/soundsys.h"

// The start value of nTriggerLastTick. It lies far below a normal tick count, so an expression
// that takes the current tick minus it already gets 10000 at tick 0 and reads the trigger as long
// past.
#define ALARMCONTROL_NO_TRIGGER (-10000)
// Both the shortest pause and the size of the random range added to it, so a change moves both
// ends: 200 would give pauses of 200 to 399 ticks.
#define RADIO_MIN_PAUSE 150

// State shared by the three types. The type numbers stay undefined until the matching Register
// function has run, and the handlers need them to reach their parent's handler.
static struct {
    uint16 eAlarm = QTASK_TYPE_UNDEFINED;
    uint16 eGenerator = QTASK_TYPE_UNDEFINED;
    uint16 eRadio = QTASK_TYPE_UNDEFINED;
    ParamList* ptAlarmList = nullptr;
    // Built and owned here, apart from ptAlarmList, because the panel saves run-time flags that
    // are not level parameters. Freed in AlarmControl_UnregisterTaskType.
    ParamList* ptAlarmSaveList = nullptr;
    ParamList* ptGeneratorList = nullptr;
    ParamList* ptRadioList = nullptr;
    // Borrowed: the task system owns the panel. CREATE sets it and DELETE clears it, so a caller
    // must be ready for null at each use.
    AlarmControl* ptController = nullptr;
} alarm;

uint16 AlarmControl_GetTaskType(void) { return alarm.eAlarm; }
uint16 Generator_GetTaskType(void) { return alarm.eGenerator; }
uint16 Radio_GetTaskType(void) { return alarm.eRadio; }
AlarmControl* AlarmControl_Get(void) { return alarm.ptController; }
// Passes on the raw flag, which can be a nonzero value other than 1, even a negative one (see
// Alarm_ExpressionByte). Test it for nonzero, not for equality with 1.
int AlarmControl_IsAlarm(void) { return alarm.ptController ? alarm.ptController->isAlarm : 0; }
// The flag as it stood before the controller's latest Run. On now and off here marks the one tick
// in which the alarm came on; the reverse marks the tick in which it went off.
int AlarmControl_IsLastAlarm(void) { return alarm.ptController ? alarm.ptController->isLastAlarm : 0; }

// An unchecked cast, fit for handlers, which are registered for this type. For a task of unknown
// type use AlarmControl_From.
static AlarmControl* Ac(QTask* p) { return reinterpret_cast<AlarmControl*>(p); }

// Accepts types derived from AlarmControl too. The test against the undefined type keeps a call
// made before registration from comparing with a number that names no type.
AlarmControl* AlarmControl_From(QTask* ptQTask) {
    return ptQTask && alarm.eAlarm != QTASK_TYPE_UNDEFINED &&
                   QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), alarm.eAlarm)
               ? Ac(ptQTask)
               : nullptr;
}
static Generator* Gn(QTask* p) { return reinterpret_cast<Generator*>(p); }
static Radio* Rd(QTask* p) { return reinterpret_cast<Radio*>(p); }
// Points into the object itself, so the result follows a moving object and is valid only while the
// object lives.
static const Vector3d* Where(ExplodeObject* e) { return &e->tInterior.tRigid.tModelObj.tDynCubeObj.tQObj.tPosition; }

// A value of an expression as the installations store it: truncated, low byte with its sign.
static int32 Alarm_ExpressionByte(LevelExpression* ptExpression, QTask* ptOwner) {
    // For example 0.9 gives 0 and so counts as off, 200 gives -56, 256 gives 0, and 300.7 becomes
    // 300 and then 44.
    return (int32)(int8)Q_TruncToInt(LevelExpression_Evaluate(ptExpression, ptOwner));
}

// Null has two causes: no reference is held, or the reference is held but its sound is gone. In
// the second case the caller still has to release the reference before it stores a new one.
static QTask* Alarm_Sound(QTaskRef* ptRef) { return ptRef ? static_cast<QTask*>(ptRef->pxObject) : nullptr; }

static void Alarm_DeleteSound(QTaskRef** pptRef) {
    // The test lets the Run handlers call this on each tick they are off, whether or not a sound
    // was started.
    if (*pptRef) QTaskRef_DeleteTask(pptRef);
}

// A sound left to play at a place: it does not follow the object and outlives it.
static void Alarm_PlayOnce(const char* zName, ExplodeObject* e) {
    // The level is passed as the owner here, where the running sounds pass the object. That is why
    // this sound goes on after its object is deleted.
    PlacedModel_StartSound(zName, ALARM_NAME_SIZE, Level_GetCurrentDynamic(), Where(e));
}

/*
==============================================================================
ALARM CONTROL
==============================================================================
*/
static const LevelObjectSymbol alarmcontrol_atSymbols[] = {
    LEVELOBJECT_SYMBOL(AlarmControl, isTrigger),
    LEVELOBJECT_SYMBOL(AlarmControl, isAlarm),
    LEVELOBJECT_SYMBOL(AlarmControl, nTriggerLastTick),
};

// Sent only on a switch of the alarm, not on each tick it lasts. The empty initialiser zeroes the
// fields not set here.
static void AlarmControl_Broadcast(int32 eType) {
    AIEvent tEvent{};
    tEvent.eType = eType;
    tEvent.nTeam = -1;
    HumanAI_BroadcastEvent(&tEvent);
}

// The parent's CREATE runs first, then the panel's own fields get their start values. Both
// expressions begin unset, and Run leaves a flag alone while its expression is unset.
static void AlarmControl_CreateHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, alarm.eAlarm, QTASK_EVENT_CREATE, pxContext);
    AlarmControl* a = Ac(ptQTask);
    a->isTrigger = a->isAlarm = a->isLastAlarm = 0;
    a->nTriggerLastTick = ALARMCONTROL_NO_TRIGGER;
    a->isSymbolsRegistered = 0;
    a->tTriggerExpression = LevelExpression{};
    a->tAlarmExpression = LevelExpression{};
    // A later panel replaces an earlier one here. The earlier one still runs its expressions and
    // broadcasts, but the global queries no longer see it.
    alarm.ptController = a;
}

// Works in a fixed order: remember the old alarm state, drop out if the panel is dead, evaluate
// the trigger, evaluate the alarm, then report a switch.
static void AlarmControl_RunHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eAlarm, QTASK_EVENT_RUN);
    AlarmControl* a = Ac(ptQTask);
    // Must come before the early return below, so that a panel that is blown up while its alarm is
    // on still shows isLastAlarm set for one tick before both read 0.
    a->isLastAlarm = a->isAlarm;
    // The return skips the broadcast, so the alarm ends silently here. nTriggerLastTick is kept. A
    // panel that becomes active again while its alarm expression still holds counts as a new
    // switch: it broadcasts and adds to the player's count once more.
    if (a->tTerminal.tExplode.isExploded || !a->tTerminal.isActive) {
        a->isTrigger = a->isAlarm = 0;
        return;
    }
    // Evaluated before the alarm expression, so an alarm expression that reads this panel's
    // isTrigger symbol gets the value of the same tick.
    if (LevelExpression_IsSet(&a->tTriggerExpression)) {
        a->isTrigger = Alarm_ExpressionByte(&a->tTriggerExpression, ptQTask);
        // Refreshed on each tick the trigger holds, not just on the first, so it marks when the
        // trigger last held rather than when it began.
        if (a->isTrigger) a->nTriggerLastTick = InteractUse_GetTick();
    }
    const int32 isWasOn = a->isAlarm;
    if (LevelExpression_IsSet(&a->tAlarmExpression)) a->isAlarm = Alarm_ExpressionByte(&a->tAlarmExpression, ptQTask);
    // Both sides are tested as on or off, so an expression that moves from 1 to 2 is not a switch
    // and sends nothing.
    if (!isWasOn && a->isAlarm) {
        AlarmControl_Broadcast(AIEVENT_ALARMON);
        // Task id 0 is looked up as the player. Human_From gives null when there is no human
        // there, and the alarm then goes uncounted.
        if (Human* ptPlayer = Human_From(LevelQTaskID_GetTask(0))) ptPlayer->nTimesAlarmTriggered++;
    } else if (isWasOn && !a->isAlarm) {
        AlarmControl_Broadcast(AIEVENT_ALARMOFF);
    }
}

static void AlarmControl_DeleteHandler(QTask* ptQTask) {
    AlarmControl* a = Ac(ptQTask);
    // The parent's DELETE comes first here, yet the panel's fields are used below, so that handler
    // must leave the task's memory in place.
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eAlarm, QTASK_EVENT_DELETE);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&a->tTriggerExpression);
    LevelExpression_Free(&a->tAlarmExpression);
    alarm.ptController = nullptr;
}

static void AlarmControl_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, alarm.eAlarm, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    // Compiled here and not in CREATE, where both expressions have just been reset and hold no
    // text.
    LevelExpression_Compile(&Ac(ptQTask)->tTriggerExpression, ptQTask);
    LevelExpression_Compile(&Ac(ptQTask)->tAlarmExpression, ptQTask);
}

static void AlarmControl_RegisterSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eAlarm, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    // The flag and the table must be the same ones the remove handler passes, so that the two
    // calls stay a matching pair.
    LevelObject_RegisterSymbols(ptQTask, &Ac(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(alarmcontrol_atSymbols));
}
static void AlarmControl_RemoveSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eAlarm, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    LevelObject_RemoveSymbols(ptQTask, &Ac(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(alarmcontrol_atSymbols));
}

// The terminal type has to be registered before this, since its number is read here as the parent
// and its handler is asked for a save list.
void AlarmControl_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Trigger Expression", VarString, AlarmControl, tTriggerExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Alarm Expression", VarString, AlarmControl, tAlarmExpression, PARAM_FLAGS_ALL),
    };
    // Filled on each call instead of being static like the fields, because several event numbers
    // come from getters at run time. The serialize row reads ptAlarmSaveList when the event
    // arrives, so that list may be built after the type is registered.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AlarmControl_CreateHandler},
        {QTASK_EVENT_RUN, AlarmControl_RunHandler},
        {QTASK_EVENT_DELETE, AlarmControl_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AlarmControl_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), AlarmControl_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), AlarmControl_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             *(ParamList**)px = alarm.ptAlarmSaveList;
         })},
    };
    TaskTypeDesc tDesc = {"AlarmControl", (int32)sizeof(AlarmControl), Terminal_GetTaskType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &alarm.ptAlarmList};
    tDesc.isParentList = 1;
    alarm.eAlarm = TaskTypeDesc_Register(&tDesc);
    // The terminal's save list, asked of its handler (it reads no task).
    ParamList* ptTerminalSave = nullptr;
    // Without such a handler ptTerminalSave stays null, and the panel's list is then built with no
    // parent list.
    if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(Terminal_GetTaskType(), Serialize_GetSerializeParameterListEvent()))
        pf(nullptr, &ptTerminalSave);
    // The run-time state a saved game has to bring back. isSymbolsRegistered is left out because
    // it describes the running session.
    static const ParamField atSave[] = {
        PARAM_FIELD("isTrigger", Int32, AlarmControl, isTrigger, PARAM_FLAGS_ALL),
        PARAM_FIELD("isAlarm", Int32, AlarmControl, isAlarm, PARAM_FLAGS_ALL),
        PARAM_FIELD("isLastAlarm", Int32, AlarmControl, isLastAlarm, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTriggerLastTick", Int32, AlarmControl, nTriggerLastTick, PARAM_FLAGS_ALL),
    };
    alarm.ptAlarmSaveList = LevelObject_NewSaveList(ptTerminalSave, TASKTYPEDESC_TABLE(atSave));
}

// The controller is cleared too, so AlarmControl_Get and the two flag queries answer null and 0
// afterwards.
void AlarmControl_UnregisterTaskType(void) {
    ParamList_Free(alarm.ptAlarmSaveList);
    alarm.ptAlarmSaveList = nullptr;
    alarm.ptController = nullptr;
    TaskTypeDesc_Unregister(&alarm.eAlarm);
}

/*
==============================================================================
GENERATOR
==============================================================================
*/
static const LevelObjectSymbol generator_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Generator, isOn),
    LEVELOBJECT_SYMBOL(Generator, nBackupTimer),
};

// The defaults give a backup after 10 seconds. nBackupTimer has three kinds of value: -1 is not
// started, above 0 is counting, and 0 is run out.
static void Generator_CreateHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, alarm.eGenerator, QTASK_EVENT_CREATE, pxContext);
    Generator* g = Gn(ptQTask);
    g->ptRunSound = nullptr;
    g->isOn = g->isSymbolsRegistered = 0;
    g->tOnExpression = LevelExpression{};
    memset(g->zRunSound, 0, sizeof(g->zRunSound));
    memset(g->zShutdownSound, 0, sizeof(g->zShutdownSound));
    g->vBackupSeconds = 10.0f;
    g->isUseBackupTimer = 1;
    g->nBackupTimer = -1;
}

static void Generator_RunHandler(QTask* ptQTask) {
    Generator* g = Gn(ptQTask);
    // The state the last tick left behind. It is compared at the end, after the expression and the
    // backup timer have both had their say.
    const uint8 isWasOn = g->isOn;
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eGenerator, QTASK_EVENT_RUN);
    // Destruction wins over the expression. With neither, isOn keeps its last value. The result is
    // cut to a uint8, so 256 reads as off while -1 becomes 255 and reads as on.
    if (g->tExplode.isExploded)
        g->isOn = 0;
    else if (LevelExpression_IsSet(&g->tOnExpression))
        g->isOn = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&g->tOnExpression, ptQTask));
    // Once started the count goes on even if the expression brings the power back meanwhile. When
    // it has run out, isOn is forced to 1 on each tick, over the expression and over the
    // destruction above. Nothing here sets the timer back to -1.
    if (g->isUseBackupTimer) {
        // 30 ticks make a second. With 10 seconds the first tick without power sets 300 and at
        // once counts down to 299; the 300th reaches 0, and the 301st turns the power on. With 0
        // seconds the power returns in the same tick, so no shutdown sound is heard.
        if (!g->isOn && g->nBackupTimer == -1) g->nBackupTimer = Q_TruncToInt(g->vBackupSeconds * 30.0f);
        if (g->nBackupTimer != -1 && g->nBackupTimer <= 0)
            g->isOn = 1;
        else if (g->nBackupTimer > 0)
            g->nBackupTimer--;
    }
    // Comes after the timer so that the sounds follow the final state. The shutdown sound plays on
    // the change alone, while the deletion is repeated harmlessly on each tick without power.
    if (!g->isOn) {
        Alarm_DeleteSound(&g->ptRunSound);
        if (isWasOn) Alarm_PlayOnce(g->zShutdownSound, &g->tExplode);
    } else {
        // The run sound has ended by itself. Its dead reference goes back to the pool first, which
        // lets the next step start the sound again in the same tick. If no sound can be started,
        // the next tick tries again.
        if (g->ptRunSound && !Alarm_Sound(g->ptRunSound)) QReference_DeleteAndClear(&g->ptRunSound, &QTask_tQTaskRefMemPool);
        if (!g->ptRunSound)
            if (QTask* s = PlacedModel_StartSound(g->zRunSound, ALARM_NAME_SIZE, ptQTask, Where(&g->tExplode)))
                g->ptRunSound = QTaskRef_New(s, __FILE__, __LINE__);
    }
}

static void Generator_DeleteHandler(QTask* ptQTask) {
    Generator* g = Gn(ptQTask);
    // Done while the reference is still held and before the parent's handler takes the object
    // apart.
    Alarm_DeleteSound(&g->ptRunSound);
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eGenerator, QTASK_EVENT_DELETE);
    LevelExpression_Free(&g->tOnExpression);
}

// Unlike the radio's handler, this leaves isOn and the timer as they are, so a backup count under
// way continues.
static void Generator_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, alarm.eGenerator, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    LevelExpression_Compile(&Gn(ptQTask)->tOnExpression, ptQTask);
}

static void Generator_RegisterSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eGenerator, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    LevelObject_RegisterSymbols(ptQTask, &Gn(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(generator_atSymbols));
}
static void Generator_RemoveSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eGenerator, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    LevelObject_RemoveSymbols(ptQTask, &Gn(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(generator_atSymbols));
}

// ExplodeObject must be registered first, as its type number is read here. nBackupTimer is open to
// expressions as a symbol but is not a level parameter.
void Generator_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Run sound", String16, Generator, zRunSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("Shutdown sound", String16, Generator, zShutdownSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("On expression", VarString, Generator, tOnExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Use backup timer", Bool8, Generator, isUseBackupTimer, PARAM_FLAGS_ALL),
        PARAM_FIELD("Seconds until power backup", Real32, Generator, vBackupSeconds, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Generator_CreateHandler},
        {QTASK_EVENT_RUN, Generator_RunHandler},
        {QTASK_EVENT_DELETE, Generator_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Generator_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), Generator_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), Generator_RemoveSymbolsHandler},
    };
    TaskTypeDesc tDesc = {"Generator", (int32)sizeof(Generator), ExplodeObject_GetTaskType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &alarm.ptGeneratorList};
    tDesc.isParentList = 1;
    alarm.eGenerator = TaskTypeDesc_Register(&tDesc);
}

void Generator_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&alarm.eGenerator); }

/*
==============================================================================
RADIO
==============================================================================
*/
static const LevelObjectSymbol radio_atSymbols[] = {
    LEVELOBJECT_SYMBOL(Radio, isOn),
};

static void Radio_CreateHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, alarm.eRadio, QTASK_EVENT_CREATE, pxContext);
    Radio* r = Rd(ptQTask);
    r->ptSound = nullptr;
    // With no pause pending, the first sound starts in the first tick the radio is on.
    r->nPause = 0;
    r->isOn = r->isSymbolsRegistered = 0;
    r->tOnExpression = LevelExpression{};
    memset(r->azSound, 0, sizeof(r->azSound));
    memset(r->zShutdownSound, 0, sizeof(r->zShutdownSound));
}

// Each tick ends in one of four ways: off, a sound still playing, a pause counting down, or a new
// sound started.
static void Radio_RunHandler(QTask* ptQTask) {
    Radio* r = Rd(ptQTask);
    const uint8 isWasOn = r->isOn;
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eRadio, QTASK_EVENT_RUN);
    if (r->tExplode.isExploded)
        r->isOn = 0;
    else if (LevelExpression_IsSet(&r->tOnExpression))
        r->isOn = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&r->tOnExpression, ptQTask));
    // The return leaves nPause untouched, so a radio switched off in the middle of a pause waits
    // out the rest when it comes on again.
    if (!r->isOn) {
        Alarm_DeleteSound(&r->ptSound);
        if (isWasOn) Alarm_PlayOnce(r->zShutdownSound, &r->tExplode);
        return;
    }
    // The pause does not count while a sound plays, so it measures the silence after the sound and
    // not the time between two starts.
    if (Alarm_Sound(r->ptSound)) return;
    if (r->ptSound) QReference_DeleteAndClear(&r->ptSound, &QTask_tQTaskRefMemPool);
    // A pause of 150 gives 150 silent ticks; the next sound starts on the one after.
    if (r->nPause) {
        r->nPause--;
        return;
    }
    // Unsigned, so the remainder below cannot be negative and stays a valid index.
    const uint32 v = Game_Random();
    QTask* s = PlacedModel_StartSound(r->azSound[v % RADIO_SOUNDS], ALARM_NAME_SIZE, ptQTask, Where(&r->tExplode));
    // Set even when no sound started, which is what makes an empty name a silent turn with a pause
    // of its own. A random 400 gives 400 % 150 = 100, so 250 ticks.
    r->nPause = (int32)(Game_Random() % RADIO_MIN_PAUSE) + RADIO_MIN_PAUSE;
    if (s) r->ptSound = QTaskRef_New(s, __FILE__, __LINE__);
}

// The expression is freed before the parent's DELETE, so no field of the radio is needed after it.
static void Radio_DeleteHandler(QTask* ptQTask) {
    Radio* r = Rd(ptQTask);
    Alarm_DeleteSound(&r->ptSound);
    LevelExpression_Free(&r->tOnExpression);
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eRadio, QTASK_EVENT_DELETE);
}

static void Radio_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, alarm.eRadio, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    Radio* r = Rd(ptQTask);
    // With isOn at 0 the next Run sees no change from on to off, so a radio whose new expression
    // is false stays quiet instead of playing its shutdown sound. The cleared pause lets one that
    // is on play at once.
    r->isOn = 0;
    r->nPause = 0;
    LevelExpression_Compile(&r->tOnExpression, ptQTask);
}

static void Radio_RegisterSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eRadio, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    LevelObject_RegisterSymbols(ptQTask, &Rd(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(radio_atSymbols));
}
static void Radio_RemoveSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, alarm.eRadio, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    LevelObject_RemoveSymbols(ptQTask, &Rd(ptQTask)->isSymbolsRegistered, TASKTYPEDESC_TABLE(radio_atSymbols));
}

void Radio_RegisterTaskType(void) {
    // One row for each slot of azSound. If RADIO_SOUNDS grows, rows must be added here, or the new
    // slots stay empty and turn into silent turns.
    static const ParamField atFields[] = {
        PARAM_FIELD("Radio sound 0", String16, Radio, azSound[0], PARAM_FLAGS_ALL),
        PARAM_FIELD("Radio sound 1", String16, Radio, azSound[1], PARAM_FLAGS_ALL),
        PARAM_FIELD("Radio sound 2", String16, Radio, azSound[2], PARAM_FLAGS_ALL),
        PARAM_FIELD("Radio sound 3", String16, Radio, azSound[3], PARAM_FLAGS_ALL),
        PARAM_FIELD("Shutdown sound", String16, Radio, zShutdownSound, PARAM_FLAGS_ALL),
        PARAM_FIELD("On expression", VarString, Radio, tOnExpression, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Radio_CreateHandler},
        {QTASK_EVENT_RUN, Radio_RunHandler},
        {QTASK_EVENT_DELETE, Radio_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), Radio_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), Radio_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), Radio_RemoveSymbolsHandler},
    };
    TaskTypeDesc tDesc = {"Radio", (int32)sizeof(Radio), ExplodeObject_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &alarm.ptRadioList};
    tDesc.isParentList = 1;
    alarm.eRadio = TaskTypeDesc_Register(&tDesc);
}

void Radio_UnregisterTaskType(void) { TaskTypeDesc_Unregister(&alarm.eRadio); }
