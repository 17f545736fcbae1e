// The level timer type: its tick (children first, then the two expressions, then the count), its
// expressions compiled when its parameters change, its two level script symbols and its save list
// of its own two entries.
#include "gameplay/objects/level/leveltimer.h"

#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "gameplay/objects/frame/levelobject.h"
#include "script/script.h"
#include "world/editorrigidobj.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} leveltimer;

uint16 LevelTimer_GetTypeId(void) { return leveltimer.eType; }

static LevelTimer* LevelTimer_Of(QTask* ptQTask) { return reinterpret_cast<LevelTimer*>(ptQTask); }

static const LevelObjectSymbol leveltimer_atSymbols[] = {
    LEVELOBJECT_SYMBOL(LevelTimer, isRun),
    LEVELOBJECT_SYMBOL(LevelTimer, nTick),
};

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void LevelTimer_CreateHandler(QTask* ptQTask, void*) {
    LevelTimer* t = LevelTimer_Of(ptQTask);
    t->tPosition = Vector3d{0.0, 0.0, 0.0};
    Matrix3_Identity(&t->tOrientation);
    t->isRun = 1;
    t->nTick = 0;
    t->isSymbolsRegistered = 0;
    t->tOn = t->tReset = LevelExpression{};
}

static void LevelTimer_RunHandler(QTask* ptQTask) {
    LevelTimer* t = LevelTimer_Of(ptQTask);
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    // Only the low byte of the truncated value is kept: 256 stops the timer as 0 does.
    if (LevelExpression_IsSet(&t->tOn)) t->isRun = (uint8)Q_TruncToInt(LevelExpression_Evaluate(&t->tOn, ptQTask));
    // The value itself is tested, not its truncation: 0.5 resets.
    if (LevelExpression_IsSet(&t->tReset) && LevelExpression_Evaluate(&t->tReset, ptQTask) != 0.0f) t->nTick = 0;
    if (t->isRun) t->nTick++;
}

static void LevelTimer_DeleteHandler(QTask* ptQTask) {
    LevelTimer* t = LevelTimer_Of(ptQTask);
    LevelObject_SendRemoveSymbols(ptQTask);
    LevelExpression_Free(&t->tOn);
    LevelExpression_Free(&t->tReset);
}

// With no data, or a record whose first word is 0 (an editor change), the children are told too;
// while a file loads they get their own from their Task_New.
static void LevelTimer_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    LevelTimer* t = LevelTimer_Of(ptQTask);
    if (!pxContext || *static_cast<const int32*>(pxContext) == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    LevelExpression_Compile(&t->tOn, ptQTask);
    LevelExpression_Compile(&t->tReset, ptQTask);
}

static void LevelTimer_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &LevelTimer_Of(ptQTask)->isSymbolsRegistered,
                                TASKTYPEDESC_TABLE(leveltimer_atSymbols));
}
static void LevelTimer_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &LevelTimer_Of(ptQTask)->isSymbolsRegistered,
                              TASKTYPEDESC_TABLE(leveltimer_atSymbols));
}

static void LevelTimer_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = leveltimer.ptSaveList; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void LevelTimer_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, LevelTimer, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, LevelTimer, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("On", VarString, LevelTimer, tOn, PARAM_FLAGS_ALL),
        PARAM_FIELD("Reset", VarString, LevelTimer, tReset, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial run", Bool8, LevelTimer, isRun, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, LevelTimer_CreateHandler},
        {QTASK_EVENT_RUN, LevelTimer_RunHandler},
        {QTASK_EVENT_DELETE, LevelTimer_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), LevelTimer_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), LevelTimer_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), LevelTimer_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), LevelTimer_GetSaveListHandler},
    };
    uint16 eParent = EditorRigidObj_GetType();
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    const TaskTypeDesc tDesc = {"LevelTimer", (int32)sizeof(LevelTimer), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &leveltimer.ptList};
    leveltimer.eType = TaskTypeDesc_Register(&tDesc);
    // A list of its own two entries: the object base types' entries are not in it.
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("isRun", Bool8, LevelTimer, isRun, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTick", Int32, LevelTimer, nTick, PARAM_FLAGS_ALL),
    };
    leveltimer.ptSaveList = LevelObject_NewSaveList(nullptr, TASKTYPEDESC_TABLE(atSaveFields));
    Script_RegisterIntConstant("TASKTYPE_LEVELTIMER", leveltimer.eType);
}

void LevelTimer_UnregisterTaskType(void) {
    Script_UnregisterSymbol("TASKTYPE_LEVELTIMER");
    ParamList_Free(leveltimer.ptSaveList);
    leveltimer.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&leveltimer.eType);
}
