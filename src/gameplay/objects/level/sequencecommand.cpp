// The sequence command type: the head's tick, the command's three-step run, and the native that
// moves the head to another command. Only the head of a sequence acts on its own Run; the head
// being run is known to the native only while the head runs its command, so a script outside a
// running sequence changes nothing.
#include "gameplay/objects/level/sequencecommand.h"

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/mem.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "gameplay/objects/frame/levelobject.h"
#include "script/script.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eRunEvent = 0;
    SequenceCommand* ptRunningHead = nullptr;  // set only while a head runs its command
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} sequencecommand;

uint16 SequenceCommand_GetTypeId(void) { return sequencecommand.eType; }
uint16 SequenceCommand_GetRunEvent(void) { return sequencecommand.eRunEvent; }

// The cast relies on tQTask being the first member of SequenceCommand; a field placed before it
// would shift every access made through this pointer.
static SequenceCommand* SequenceCommand_Of(QTask* ptQTask) { return reinterpret_cast<SequenceCommand*>(ptQTask); }

// A set expression's value converted as the engine converts: truncated toward zero.
static int32 SequenceCommand_Value(LevelExpression* ptExpression, QTask* ptOwner) {
    // The conditions are tested after this truncation, so a fraction counts as false: 0.9 and -0.9
    // both give 0, while 1.7 gives 1.
    return Q_TruncToInt(LevelExpression_Evaluate(ptExpression, ptOwner));
}

// Replaces the head's reference to its current command. A null command leaves no reference, which
// the head's next tick reads as "start again at the head".
static void SequenceCommand_SetCurrent(SequenceCommand* ptHead, QTask* ptCommand) {
    // Releases the reference, not the command it points to, and has to come first, since the next
    // line overwrites the pointer.
    QReference_DeleteAndClear(&ptHead->ptQTaskRef, &QTask_tQTaskRefMemPool);
    if (ptCommand) ptHead->ptQTaskRef = QTaskRef_New(ptCommand, __FILE__, __LINE__);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void SequenceCommand_FreeExpressions(SequenceCommand* s) {
    LevelExpression_Free(&s->tIsRun);
    LevelExpression_Free(&s->tRun);
    LevelExpression_Free(&s->tIsNext);
    LevelExpression_Free(&s->tNext);
}

static void SequenceCommand_CreateHandler(QTask* ptQTask, void*) {
    SequenceCommand* s = SequenceCommand_Of(ptQTask);
    // The delete handler frees the four expressions and the reference whether or not they were
    // ever set, so they need defined values from the start.
    s->tIsRun = s->tRun = s->tIsNext = s->tNext = LevelExpression{};
    s->ptQTaskRef = nullptr;
    s->isExploded = 0;
}

static void SequenceCommand_DeleteHandler(QTask* ptQTask) {
    SequenceCommand* s = SequenceCommand_Of(ptQTask);
    // A command can delete its own head while it runs. Without this the native, called later in
    // the same script, would write to a head that is gone.
    if (sequencecommand.ptRunningHead == s) sequencecommand.ptRunningHead = nullptr;
    QReference_DeleteAndClear(&s->ptQTaskRef, &QTask_tQTaskRefMemPool);
    SequenceCommand_FreeExpressions(s);
}

// Runs one command a tick. The command is looked up before the event is sent, so a change made by
// the native shows on the next tick: with siblings A, B and C, A runs and asks for the next
// command, the reference moves to B, and B runs one tick later.
static void SequenceCommand_RunHandler(QTask* ptQTask) {
    SequenceCommand* s = SequenceCommand_Of(ptQTask);
    QTask* ptParent = QTask_GetParent(ptQTask);
    // Only the head acts: the first child of its parent of exactly this type.
    if (!ptParent || QTask_GetFirstChildOfType(ptParent, sequencecommand.eType) != ptQTask || s->isExploded) return;
    // Gives null for a command deleted since the last tick, so the head does not have to be told
    // of deletions.
    QTask* ptCurrent = static_cast<QTask*>(QReference_GetObjectOrNull(s->ptQTaskRef));
    if (!ptCurrent) {
        // No command yet, or the current one was deleted: the sequence starts again at the head.
        SequenceCommand_SetCurrent(s, ptQTask);
        ptCurrent = ptQTask;
    }
    // Kept and put back rather than cleared: if the command's script causes another head to run,
    // the native acts on that head meanwhile and on this one again afterwards.
    SequenceCommand* ptOuter = sequencecommand.ptRunningHead;
    sequencecommand.ptRunningHead = s;
    // The command may delete the head or change its reference, so s and ptCurrent are not used
    // after this call.
    QTask_TriggerOptionalQTaskEventNoContext(ptCurrent, sequencecommand.eRunEvent);
    sequencecommand.ptRunningHead = ptOuter;
}

// One visit to the current command. While "IsRun Expression" is unset or gives 0 nothing else is
// evaluated, and the command stays current, so the sequence waits here.
static void SequenceCommand_RunCommandHandler(QTask* ptQTask) {
    SequenceCommand* s = SequenceCommand_Of(ptQTask);
    if (!LevelExpression_IsSet(&s->tIsRun) || SequenceCommand_Value(&s->tIsRun, ptQTask) == 0) return;
    // Evaluated on each tick that gets this far, not once per command: if "IsNext Expression"
    // first holds on the third such tick, this has run three times. The value is dropped; the
    // expression matters for what it does.
    if (LevelExpression_IsSet(&s->tRun)) (void)LevelExpression_Evaluate(&s->tRun, ptQTask);
    // Tested after the run expression, so it sees what that has just changed. The value of "Next
    // Expression" is dropped too: the sequence moves only if the expression calls the native.
    if (LevelExpression_IsSet(&s->tIsNext) && SequenceCommand_Value(&s->tIsNext, ptQTask) != 0 &&
        LevelExpression_IsSet(&s->tNext))
        (void)LevelExpression_Evaluate(&s->tNext, ptQTask);
}

// A parameter change sends the sequence back to its head by dropping the current command.
// isExploded is left alone, so a stopped sequence stays stopped.
static void SequenceCommand_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    SequenceCommand* s = SequenceCommand_Of(ptQTask);
    QReference_DeleteAndClear(&s->ptQTaskRef, &QTask_tQTaskRefMemPool);
    LevelExpression_Compile(&s->tIsRun, ptQTask);
    LevelExpression_Compile(&s->tRun, ptQTask);
    LevelExpression_Compile(&s->tIsNext, ptQTask);
    LevelExpression_Compile(&s->tNext, ptQTask);
}

// Hands out the shared list without giving it away; SequenceCommand_UnregisterTaskType frees it.
static void SequenceCommand_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = sequencecommand.ptSaveList;
}

/*
==============================================================================
NATIVE
==============================================================================
*/
// SequenceCommand_SetCommand([command]): the next command (none or SEQUENCECOMMAND_NEXT), stop
// (any other negative value), or the command of a level task id.
static ScriptValue* SequenceCommand_NativeSetCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    SequenceCommand* ptHead = sequencecommand.ptRunningHead;
    if (!ptHead) return ScriptValue_SetInt(ptResult, 0);
    // A call without arguments means the same as SEQUENCECOMMAND_NEXT.
    int32 nCommand = Script_GetNumberOfArguments(ptArgs) >= 1 ? Script_GetIntArg(ptArgs, 0) : SEQUENCECOMMAND_NEXT;
    if (nCommand == SEQUENCECOMMAND_NEXT) {
        // Read anew on each call, so two calls in one tick move two places: from A the first sets
        // B, the second sets C, and B does not run. The reference is empty if the command was
        // deleted while running; the search then starts from the head.
        QTask* ptCurrent = static_cast<QTask*>(QReference_GetObjectOrNull(ptHead->ptQTaskRef));
        if (!ptCurrent) ptCurrent = &ptHead->tQTask;
        // None after the last: the head is current again on the next tick.
        SequenceCommand_SetCurrent(ptHead, QTask_GetNextSiblingOfType(ptCurrent, sequencecommand.eType));
    } else if (nCommand < 0) {
        // Only sets the flag: the expressions of the command being run still finish, and the head
        // returns early from its next tick on.
        ptHead->isExploded = 1;
    } else {
        // Negative values were dealt with above, so this check completes the range 0 to
        // LEVELQTASKID_MAX - 1 before the lookup.
        QTask* ptTarget = nCommand < LEVELQTASKID_MAX ? LevelQTaskID_GetTask(nCommand) : nullptr;
        // A missing task or one of another type stops the sequence. The target need not share the
        // head's parent; a later "next" then follows the target's own siblings, still driven by
        // this head.
        if (ptTarget && QTask_IsQTaskTypeDerived(QTask_GetType(ptTarget), sequencecommand.eType))
            SequenceCommand_SetCurrent(ptHead, ptTarget);
        else
            ptHead->isExploded = 1;
    }
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void SequenceCommand_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("IsRun Expression", VarString, SequenceCommand, tIsRun, PARAM_FLAGS_ALL),
        PARAM_FIELD("Run Expression", VarString, SequenceCommand, tRun, PARAM_FLAGS_ALL),
        PARAM_FIELD("IsNext Expression", VarString, SequenceCommand, tIsNext, PARAM_FLAGS_ALL),
        PARAM_FIELD("Next Expression", VarString, SequenceCommand, tNext, PARAM_FLAGS_ALL),
    };
    // The handler is given together with the new event, not in atRows, because those rows are
    // filled in before the type is registered.
    const TaskTypeEvent atEvents[] = {
        {&sequencecommand.eRunEvent, "RunSequenceCommand", 0, nullptr, SequenceCommand_RunCommandHandler},
    };
    // Not static: the ids come from calls, and a static table would keep those of the first
    // registration.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SequenceCommand_CreateHandler},
        {QTASK_EVENT_DELETE, SequenceCommand_DeleteHandler},
        {QTASK_EVENT_RUN, SequenceCommand_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SequenceCommand_UpdateInternalDataHandler},
        {Serialize_GetSerializeParameterListEvent(), SequenceCommand_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), Serialize_ReadTask},
    };
    TaskTypeDesc tDesc = {"SequenceCommand", (int32)sizeof(SequenceCommand), QTask_GetBaseType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                          &sequencecommand.ptList};
    // The events must be in the description before TaskTypeDesc_Register reads it.
    tDesc.atEvents = atEvents;
    tDesc.nEvents = (int32)Q_ARRAYSIZE(atEvents);
    sequencecommand.eType = TaskTypeDesc_Register(&tDesc);
    Script_RegisterIntConstant("SEQUENCECOMMAND_NEXT", SEQUENCECOMMAND_NEXT);
    Script_RegisterIntConstant("SEQUENCECOMMAND_STOP", SEQUENCECOMMAND_STOP);
    Script_RegisterIntFunction("SequenceCommand_SetCommand", SequenceCommand_NativeSetCommand, nullptr, -1);
    // The progress of the sequence: whether it has stopped and which command is current. The
    // expressions are parameters and are not repeated here.
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("isExploded", Bool8, SequenceCommand, isExploded, PARAM_FLAGS_ALL),
        PARAM_FIELD("ptQTaskRef", SerializeQTaskRef, SequenceCommand, ptQTaskRef, PARAM_FLAGS_ALL),
    };
    sequencecommand.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSaveFields));
}

// Takes the script symbols away before the type, in the reverse of the order they were registered.
void SequenceCommand_UnregisterTaskType(void) {
    Script_UnregisterSymbol("SequenceCommand_SetCommand");
    Script_UnregisterSymbol("SEQUENCECOMMAND_STOP");
    Script_UnregisterSymbol("SEQUENCECOMMAND_NEXT");
    ParamList_Free(sequencecommand.ptSaveList);
    sequencecommand.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&sequencecommand.eType);
    sequencecommand.ptRunningHead = nullptr;
}
