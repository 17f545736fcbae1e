// The value-smoothing type: its tick, its expression compiled when its parameters change (which
// also restarts the real value), its two level script symbols. Its save list is its parent's: the
// real value starts again from "Initial real value" after a load.
#include "gameplay/objects/level/smoothqtask.h"

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "gameplay/objects/frame/levelobject.h"
#include "script/script.h"
#include "world/editorrigidobj.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} smoothqtask;

uint16 SmoothQTask_GetTypeId(void) { return smoothqtask.eType; }

// Valid because tQTask is the first member of SmoothQTask.
static SmoothQTask* SmoothQTask_Of(QTask* ptQTask) { return reinterpret_cast<SmoothQTask*>(ptQTask); }

// Registering and removing both use this table, so a symbol added here is handled on both sides.
static const LevelObjectSymbol smoothqtask_atSymbols[] = {
    LEVELOBJECT_SYMBOL(SmoothQTask, vRealValue),
    LEVELOBJECT_SYMBOL(SmoothQTask, vIdealValue),
};

// The limits apply to the real value alone: with a maximum of 1.0 and an ideal of 5.0, vRealValue
// stops at 1.0 while scripts still read 5.0 from vIdealValue.
void SmoothQTask_Step(SmoothQTask* s, QTask* ptQTask) {
    s->vIdealValue = LevelExpression_IsSet(&s->tValue) ? (double)LevelExpression_Evaluate(&s->tValue, ptQTask)
                                                       : s->vInitialIdeal;
    if (s->vRealValue < s->vIdealValue) {
        s->vRealValue += s->vIncrement;
        // Stops at the ideal instead of swinging around it: from 0.8 toward 1.0 with an increment
        // of 0.5 the sum is 1.3, cut back to 1.0.
        if (s->vRealValue > s->vIdealValue) s->vRealValue = s->vIdealValue;
    } else if (s->vRealValue > s->vIdealValue) {
        // The decrement is a positive amount. The snap below acts on the result: with step 1.0 and
        // limits wide enough, 3.0 less 0.3 is 2.7 and becomes 2.0.
        s->vRealValue -= s->vDecrement;
        if (s->vRealValue < s->vIdealValue) s->vRealValue = s->vIdealValue;
    }
    // Snapped toward zero: with the default step 1.0 a rise of 0.3 a tick never leaves 0.
    if (s->vStep != 0.0) s->vRealValue = s->vStep * (double)Q_TruncToInt(s->vRealValue / s->vStep);
    // Comes after the snap, so the limits win over the step: with a minimum of 0.25 and step 1.0,
    // a value snapped to 0 ends at 0.25, which is no multiple of the step.
    if (s->vRealValue < s->vMinimum)
        s->vRealValue = s->vMinimum;
    else if (s->vRealValue > s->vMaximum)
        s->vRealValue = s->vMaximum;
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void SmoothQTask_CreateHandler(QTask* ptQTask, void*) {
    SmoothQTask* s = SmoothQTask_Of(ptQTask);
    s->tPosition = Vector3d{0.0, 0.0, 0.0};
    Matrix3_Identity(&s->tOrientation);
    s->vIdealValue = s->vRealValue = s->vInitialIdeal = s->vInitialReal = 0.0;
    // With both rates at 0 the real value does not move toward the ideal until the parameters give
    // it a rate.
    s->vIncrement = s->vDecrement = s->vMinimum = 0.0;
    s->vMaximum = 1.0;
    // Together with the default limits 0.0 and 1.0 this leaves just two results, 0 and 1; smooth
    // values need a smaller step, or 0 for none.
    s->vStep = 1.0;
    // An unset expression makes SmoothQTask_Step use vInitialIdeal.
    s->tValue = LevelExpression{};
    s->isSymbolsRegistered = 0;
}

// The children run first, so the "Value" expression sees what they changed in this same tick.
static void SmoothQTask_RunHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    SmoothQTask_Step(SmoothQTask_Of(ptQTask), ptQTask);
}

// The symbols stand for fields inside this task, so they are withdrawn before its contents are
// freed.
static void SmoothQTask_DeleteHandler(QTask* ptQTask) {
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&SmoothQTask_Of(ptQTask)->tValue);
}

static void SmoothQTask_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    SmoothQTask* s = SmoothQTask_Of(ptQTask);
    // A null context or a first word of 0 passes the update on to the children; otherwise this
    // task updates only itself. A context that is sent must therefore begin with an int32.
    if (!pxContext || *static_cast<const int32*>(pxContext) == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    LevelExpression_Compile(&s->tValue, ptQTask);
    // Any parameter change loses the smoothing progress: a value that had reached 0.8 returns to
    // an initial 0.2. Step and limits are not applied until the next tick, and vIdealValue keeps
    // its old value until then.
    s->vRealValue = s->vInitialReal;
}

// The flag is passed by address here and in the remove handler, so both work on the same record of
// whether the symbols are in place.
static void SmoothQTask_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &SmoothQTask_Of(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(smoothqtask_atSymbols));
}
static void SmoothQTask_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &SmoothQTask_Of(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(smoothqtask_atSymbols));
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void SmoothQTask_RegisterTaskType(void) {
    // vIdealValue and vRealValue are missing on purpose of their role: they are results of the
    // tick, while these fields are its inputs.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, SmoothQTask, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, SmoothQTask, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("Value", VarString, SmoothQTask, tValue, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial ideal value", Real64, SmoothQTask, vInitialIdeal, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial real value", Real64, SmoothQTask, vInitialReal, PARAM_FLAGS_ALL),
        PARAM_FIELD("Increment value", Real64, SmoothQTask, vIncrement, PARAM_FLAGS_ALL),
        PARAM_FIELD("Decrement value", Real64, SmoothQTask, vDecrement, PARAM_FLAGS_ALL),
        PARAM_FIELD("Minimum final value", Real64, SmoothQTask, vMinimum, PARAM_FLAGS_ALL),
        PARAM_FIELD("Maximum final value", Real64, SmoothQTask, vMaximum, PARAM_FLAGS_ALL),
        PARAM_FIELD("Step value", Real64, SmoothQTask, vStep, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SmoothQTask_CreateHandler},
        {QTASK_EVENT_RUN, SmoothQTask_RunHandler},
        {QTASK_EVENT_DELETE, SmoothQTask_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SmoothQTask_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), SmoothQTask_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), SmoothQTask_RemoveSymbolsHandler},
    };
    // EditorRigidObj has to be registered earlier to become the parent; otherwise the base type is
    // used. The struct fits both, since it holds its own position and orientation right after the
    // QTask.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"SmoothQTask", (int32)sizeof(SmoothQTask), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &smoothqtask.ptList};
    smoothqtask.eType = TaskTypeDesc_Register(&tDesc);
    // Must follow the registration, which supplies the type id that scripts see under this name.
    Script_RegisterIntConstant("TASKTYPE_SMOOTHQTASK", smoothqtask.eType);
}

void SmoothQTask_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_SMOOTHQTASK");
    TaskTypeDesc_Unregister(&smoothqtask.eType);
}
