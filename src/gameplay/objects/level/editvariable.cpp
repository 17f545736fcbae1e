// The edit variable type: its tick, its expressions and its one level script symbol.
#include "gameplay/objects/level/editvariable.h"

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "gameplay/objects/frame/levelobject.h"
#include "world/editorrigidobj.h"

// Keeps a whole number that a level changes by expression: on each tick the truncated result of
// "Add" is added to nValue and that of "Sub" is taken away. The same field is the editor's
// "Initial value", the level script symbol and the one value written to a save game. Expressions
// are compiled when the parameters are applied, evaluated by the tick and freed on deletion. The
// type number and the two parameter lists kept here are set at registration.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} editvariable;

uint16 EditVariable_GetTypeId(void) { return editvariable.eType; }

static EditVariable* EditVariable_Of(QTask* ptQTask) { return reinterpret_cast<EditVariable*>(ptQTask); }

static const LevelObjectSymbol editvariable_atSymbols[] = {
    LEVELOBJECT_SYMBOL(EditVariable, nValue),
};

static void EditVariable_CreateHandler(QTask* ptQTask, void*) {
    EditVariable* v = EditVariable_Of(ptQTask);
    v->tPosition = Vector3d{0.0, 0.0, 0.0};
    v->tAdd = v->tSub = LevelExpression{};
    v->nValue = 0;
    v->isSymbolsRegistered = 0;
}

// Each result is truncated before it is used, so fractions do not build up: with nValue 5, an
// "Add" of 2.7 and a "Sub" of 1, the tick gives 5 + 2 - 1 = 6, and an "Add" of 0.5 changes nothing
// however often it runs. "Sub" is evaluated after "Add" has been applied. An expression that is
// not set is skipped.
static void EditVariable_RunHandler(QTask* ptQTask) {
    EditVariable* v = EditVariable_Of(ptQTask);
    if (LevelExpression_IsSet(&v->tAdd)) v->nValue += Q_TruncToInt(LevelExpression_Evaluate(&v->tAdd, ptQTask));
    if (LevelExpression_IsSet(&v->tSub)) v->nValue -= Q_TruncToInt(LevelExpression_Evaluate(&v->tSub, ptQTask));
}

// The symbol is withdrawn before the expressions are freed, while the task's fields are still
// intact.
static void EditVariable_DeleteHandler(QTask* ptQTask) {
    EditVariable* v = EditVariable_Of(ptQTask);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&v->tAdd);
    LevelExpression_Free(&v->tSub);
}

// Only compiles; nValue is left as it is until the next tick.
static void EditVariable_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    EditVariable* v = EditVariable_Of(ptQTask);
    LevelExpression_Compile(&v->tAdd, ptQTask);
    LevelExpression_Compile(&v->tSub, ptQTask);
}

static void EditVariable_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &EditVariable_Of(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(editvariable_atSymbols));
}
static void EditVariable_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &EditVariable_Of(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(editvariable_atSymbols));
}

// Lends the caller the save list, which this file keeps and frees at unregistration.
static void EditVariable_GetSaveListHandler(QTask*, void* pxContext) {
    *(ParamList**)pxContext = editvariable.ptSaveList;
}

void EditVariable_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, EditVariable, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial value", Int32, EditVariable, nValue, PARAM_FLAGS_ALL),
        PARAM_FIELD("Add", VarString, EditVariable, tAdd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Sub", VarString, EditVariable, tSub, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, EditVariable_CreateHandler},
        {QTASK_EVENT_RUN, EditVariable_RunHandler},
        {QTASK_EVENT_DELETE, EditVariable_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), EditVariable_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), EditVariable_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), EditVariable_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), EditVariable_GetSaveListHandler},
    };
    // The editor's rigid object is the parent when its type is registered, so it has to be
    // registered earlier to be picked up; otherwise the plain task type serves.
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"EditVariable", (int32)sizeof(EditVariable), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &editvariable.ptList};
    editvariable.eType = TaskTypeDesc_Register(&tDesc);
    // Saves the running value under the name of the initial one, since both are nValue: a variable
    // that started at 0 and has counted to 6 is saved as 6.
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("Initial value", Int32, EditVariable, nValue, PARAM_FLAGS_ALL),
    };
    editvariable.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSaveFields));
}

void EditVariable_UnregisterTaskType(void) {
    ParamList_Free(editvariable.ptSaveList);
    // Cleared so that the save list handler does not give out a freed list.
    editvariable.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&editvariable.eType);
}
