// The level script type and its "RunScript" event. The script holds its current step by a task
// reference, so a step deleted between two ticks is no current step (the next tick starts a new
// pass); a step that deletes itself or a sibling while it runs is stepped past through the task
// system's protected slots, and a step that deletes the script itself ends the script's tick.
#include "gameplay/objects/level/levelscript.h"

#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/qreference.h"
#include "gameplay/objects/frame/levelobject.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eRunScript = LEVELOBJECT_NO_EVENT;
    ParamList* ptList = nullptr;
} levelscript;

uint16 LevelScript_GetTypeId(void) { return levelscript.eType; }
uint16 LevelScript_GetRunScriptEvent(void) { return levelscript.eRunScript; }

static LevelScript* LevelScript_Of(QTask* ptQTask) { return reinterpret_cast<LevelScript*>(ptQTask); }

static void LevelScript_SetStep(LevelScript* s, QTask* ptStep) {
    QReference_DeleteAndClear(&s->ptStepRef, &QTask_tQTaskRefMemPool);
    if (ptStep) s->ptStepRef = QTaskRef_New(ptStep, __FILE__, __LINE__);
}

static QTask* LevelScript_GetStep(const LevelScript* s) {
    return static_cast<QTask*>(QReference_GetObjectOrNull(s->ptStepRef));
}

// A step of a type without a "RunScript" answer would hold the script at it for ever.
static void LevelScript_WarnSkipped(LevelScript* s, QTask* ptStep) {
    if (s->isWarned) return;
    s->isWarned = 1;
    char zName[TASKNAME_SIZE + 1];
    Error_Warning("LevelScript %d: step '%s' of type '%s' answers no \"RunScript\" and is passed over", s->nID,
                  Task_GetName(ptStep, zName), QTaskType_GetName(QTask_GetType(ptStep)));
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void LevelScript_CreateHandler(QTask* ptQTask, void*) {
    LevelScript* s = LevelScript_Of(ptQTask);
    s->nID = 0;
    s->ptStepRef = nullptr;
    s->isWarned = 0;
}

static void LevelScript_DeleteHandler(QTask* ptQTask) {
    QReference_DeleteAndClear(&LevelScript_Of(ptQTask)->ptStepRef, &QTask_tQTaskRefMemPool);
}

static void LevelScript_RunHandler(QTask* ptQTask) {
    LevelScript* s = LevelScript_Of(ptQTask);
    QTask* ptStep = LevelScript_GetStep(s);
    if (!ptStep) {
        // A new pass: the first child, after every child has been told to start afresh.
        ptStep = QTask_GetFirstChild(ptQTask);
        if (!ptStep) return;
        LevelScript_SetStep(s, ptStep);
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
        ptStep = LevelScript_GetStep(s);
    }
    while (ptStep) {
        QTask* ptNext;
        if (!QTask_GetQTaskEventHandler(QTask_GetType(ptStep), levelscript.eRunScript)) {
            LevelScript_WarnSkipped(s, ptStep);
            ptNext = QTask_GetNextSibling(ptStep);
        } else {
            LevelScriptRunScript tRecord = {s->nID, 0};
            // The script itself and the next step, kept current across deletions by the step.
            QTask_PushProtectedQTask(ptQTask);
            QTask_PushProtectedQTask(QTask_GetNextSibling(ptStep));
            QTask_TriggerQTaskEvent(ptStep, levelscript.eRunScript, &tRecord);
            ptNext = QTask_PopProtectedQTask();
            if (QTask_PopProtectedQTask() != ptQTask) return;  // the step deleted the script
            // A step that is gone is over, done or not.
            if (!tRecord.isDone && LevelScript_GetStep(s)) return;
        }
        // None after the last step: the next tick starts a new pass.
        LevelScript_SetStep(s, ptNext);
        ptStep = ptNext;
    }
}

static void LevelScript_UpdateInternalDataHandler(QTask*, void*) {}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void LevelScript_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("ID", Int32, LevelScript, nID, PARAM_FLAGS_ALL),
    };
    levelscript.eRunScript = QTask_NewQTaskEvent(QTask_GetBaseType(), "RunScript");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, LevelScript_CreateHandler},
        {QTASK_EVENT_RUN, LevelScript_RunHandler},
        {TaskParams_GetUpdateInternalDataEvent(), LevelScript_UpdateInternalDataHandler},
        {QTASK_EVENT_DELETE, LevelScript_DeleteHandler},
    };
    // Written with its steps by the editor's object-file writer: without an answer of its own the
    // script and its steps would be left out of the saved level.
    const TaskTypeDesc tDesc = {"LevelScript", (int32)sizeof(LevelScript), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &levelscript.ptList};
    levelscript.eType = TaskTypeDesc_Register(&tDesc);
}

void LevelScript_UnregisterTaskType(void) {
    QTask_DeleteEvent(levelscript.eRunScript);
    levelscript.eRunScript = LEVELOBJECT_NO_EVENT;
    TaskTypeDesc_Unregister(&levelscript.eType);
}
