// The security camera control terminal (see scameracontrol.h). Every handler runs the terminal's
// handler of the same event first.
#include "gameplay/objects/interact/scameracontrol.h"

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"

// Adds one flag, driven by an expression, to a terminal. Creation starts the flag at 0, the update
// of internal data compiles the level's text, and each Run evaluates it once the terminal has had
// its own Run. The flag is offered to level expressions as a symbol and is saved after the
// terminal's fields. The request for the save list is answered here alone, with a list that
// already contains the terminal's.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} scameracontrol;

uint16 SCameraControl_GetTaskType(void) { return scameracontrol.eType; }

// Unchecked: the handlers below rely on being called for this type only.
static SCameraControl* Sc(QTask* p) { return reinterpret_cast<SCameraControl*>(p); }

static const LevelObjectSymbol scameracontrol_atSymbols[] = {
    LEVELOBJECT_SYMBOL(SCameraControl, isDetection),
};

static void SCameraControl_CreateHandler(QTask* ptQTask, void* pxContext) {
    // The terminal's creation goes first, so that the fields set below are the last word on this
    // type's part.
    QTask_CallBaseHandler(ptQTask, scameracontrol.eType, QTASK_EVENT_CREATE, pxContext);
    SCameraControl* c = Sc(ptQTask);
    c->isDetection = 0;
    c->tDetection = LevelExpression{};
    c->isSymbolRegistered = 0;
}

static void SCameraControl_RunHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, scameracontrol.eType, QTASK_EVENT_RUN);
    SCameraControl* c = Sc(ptQTask);
    // Looked at after the terminal's Run, so a desk that explodes there loses its flag in the same
    // tick, whatever the expression says. Otherwise the value is truncated and then compared with
    // 0: 0.5 gives 0, while 2 and -1 both give 1.
    if (c->tTerminal.tExplode.isExploded)
        c->isDetection = 0;
    else if (LevelExpression_IsSet(&c->tDetection))
        c->isDetection = Q_TruncToInt(LevelExpression_Evaluate(&c->tDetection, ptQTask)) != 0;
}

static void SCameraControl_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    QTask_CallBaseHandler(ptQTask, scameracontrol.eType, TaskParams_GetUpdateInternalDataEvent(), pxContext);
    // Run evaluates the compiled form, so a changed text takes effect only through this step.
    LevelExpression_Compile(&Sc(ptQTask)->tDetection, ptQTask);
}

static void SCameraControl_RegisterSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, scameracontrol.eType, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
    // This type keeps a flag of its own for its one symbol, apart from the terminal's symbols,
    // which the base handler has just dealt with.
    LevelObject_RegisterSymbols(ptQTask, &Sc(ptQTask)->isSymbolRegistered, TASKTYPEDESC_TABLE(scameracontrol_atSymbols));
}

static void SCameraControl_RemoveSymbolsHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, scameracontrol.eType, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    LevelObject_RemoveSymbols(ptQTask, &Sc(ptQTask)->isSymbolRegistered, TASKTYPEDESC_TABLE(scameracontrol_atSymbols));
}

static void SCameraControl_DeleteHandler(QTask* ptQTask) {
    QTask_CallBaseHandlerNoContext(ptQTask, scameracontrol.eType, QTASK_EVENT_DELETE);
    LevelObject_SendRemoveSymbols(ptQTask);
    // The expression belongs to this type, so the terminal's deletion does not cover it.
    LevelExpression_Free(&Sc(ptQTask)->tDetection);
}

// The list stays owned by the static above; the caller gets only the pointer.
static void SCameraControl_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = scameracontrol.ptSaveList;
}

void SCameraControl_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Detection Expression", VarString, SCameraControl, tDetection, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, SCameraControl_CreateHandler},
        {QTASK_EVENT_RUN, SCameraControl_RunHandler},
        {QTASK_EVENT_DELETE, SCameraControl_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), SCameraControl_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), SCameraControl_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), SCameraControl_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), SCameraControl_GetSaveListHandler},
    };
    // Reads the terminal's type id, so the terminal has to be registered before this type.
    TaskTypeDesc tDesc = {"SCameraControl", (int32)sizeof(SCameraControl), Terminal_GetTaskType(),
                          TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN,
                          &scameracontrol.ptList};
    tDesc.isParentList = 1;
    scameracontrol.eType = TaskTypeDesc_Register(&tDesc);
    static const ParamField atSave[] = {
        PARAM_FIELD("isDetection", Bool8, SCameraControl, isDetection, PARAM_FLAGS_ALL),
    };
    // Extends the terminal's list, so a save holds its state too. The flag must be saved because,
    // with an empty expression, Run never computes it again.
    scameracontrol.ptSaveList = LevelObject_NewSaveList(Terminal_GetSerializeParameterList(), TASKTYPEDESC_TABLE(atSave));
}

void SCameraControl_UnregisterTaskType(void) {
    ParamList_Free(scameracontrol.ptSaveList);
    // Cleared so that the save list handler cannot hand out a freed list.
    scameracontrol.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&scameracontrol.eType);
}
