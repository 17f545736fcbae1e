// The level flow task type: its parameters and saved state, the tick (the two expressions, the
// level-end state of the game, the tick counters, the digit keys), the player's view it sets up
// and frees, its level script symbols and its natives.
#include "gameplay/objects/level/levelflow.h"

#include <cstddef>
#include <cstdio>

#include "app/flow.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/appcontext.h"
#include "base/qmath.h"
#include "game/options/config.h"
#include "game/game.h"
#include "render/mtp.h"
#include "script/script.h"

// Runs a level's end conditions and clocks, and answers questions about them from scripts and
// other modules. Creating the task publishes it in the module record, where the accessors and
// natives look it up; without one they fall back to 0 or do nothing. Each tick outside the editor
// runs the children, evaluates the two expressions, advances the counters and copies the digit
// keys. Scripts read the task's fields through registered addresses, so those symbols have to be
// removed before the task is gone.
#define LEVELFLOW_DIK_ESCAPE 1
#define LEVELFLOW_DIK_1 2  // the digit keys 1 to 9 and 0 of the main keyboard: scan codes 2 to 11

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    LevelFlow* ptLevelFlow = nullptr;
    // Shared by all level flows and registered with scripts by address, which is why it sits here
    // and not in the task.
    int8 anKeys[LEVELFLOW_KEYS] = {};  // "Key0.isPressed" .. "Key9.isPressed"
    char azKeySymbol[LEVELFLOW_KEYS][16] = {};
    int32 nKeyUsers = 0;  // level flows whose symbols are registered: the key globals exist once
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
} levelflow;

uint16 LevelFlow_GetTypeId(void) { return levelflow.eType; }
LevelFlow* LevelFlow_Get(void) { return levelflow.ptLevelFlow; }

// Valid only while tQTask is the first field of LevelFlow.
static LevelFlow* LevelFlow_Of(QTask* ptQTask) { return reinterpret_cast<LevelFlow*>(ptQTask); }

// An expression's value as a byte, truncated as the engine converts floats.
static int8 LevelFlow_Byte(LevelExpression* ptExpression, QTask* ptOwner) {
    // Truncation means an expression has to reach 1 or -1 to count as true: 0.9 gives 0.
    return (int8)Q_TruncToInt(LevelExpression_Evaluate(ptExpression, ptOwner));
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void LevelFlow_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    LevelFlow* f = LevelFlow_Of(ptQTask);
    // The newest level flow takes the place of an earlier one.
    levelflow.ptLevelFlow = f;
    Game_InitPlayerView();
    Matrix3_Identity(&f->tOrientation);
    const ConfigProfile* ptProfile = Config_GetActiveProfile();
    // Copied once, so a later change in the profile does not reach this level; 0 stands in when no
    // profile is active.
    f->eDifficulty = ptProfile ? ptProfile->eDifficulty : 0;
}

// Children run before the expressions, so a value that a child changes on this tick can already
// decide the level's end. An expression that is not set leaves its field as it was. In the editor
// nothing runs, not even the children, and the counters stand still.
static void LevelFlow_RunHandler(QTask* ptQTask) {
    if (AppContext_IsEditor()) return;
    LevelFlow* f = LevelFlow_Of(ptQTask);
    // Has to be taken before the "Failed" expression is evaluated below, or the previous tick's
    // value would be lost.
    f->wasFailed = f->isFailed;
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    if (LevelExpression_IsSet(&f->tComplete)) {
        f->isComplete = LevelFlow_Byte(&f->tComplete, ptQTask);
        if (f->isComplete) {
            if (Game_ptGame) Game_ptGame->isLevelComplete = 1;
            Game_ShowMissionScoreScreen();
        }
    }
    if (LevelExpression_IsSet(&f->tFailed)) {
        f->isFailed = LevelFlow_Byte(&f->tFailed, ptQTask);
        // Evaluated after "Complete", so when both hold on one tick the game's state ends as 2,
        // not 1.
        if (f->isFailed && Game_ptGame) Game_ptGame->isLevelComplete = 2;
    }
    if (f->isFailed) f->isComplete = 0;  // failing wins over completing on the same tick
    f->nTick++;
    f->nTimeOfDayTick++;
    const uint8* pnKeys = Keyboard_GetState();
    for (int32 i = 0; i < LEVELFLOW_KEYS; i++) {
        // Key0 is the 0 key, scan code 11; Key1 to Key9 are scan codes 2 to 10.
        int32 nScan = i == 0 ? LEVELFLOW_DIK_1 + 9 : LEVELFLOW_DIK_1 + i - 1;
        // A pressed key reads as -128, because 0x80 is stored in a signed byte. Scripts should
        // test for non-zero, not for 1. Without a keyboard state every key reads 0.
        levelflow.anKeys[i] = (int8)(pnKeys ? pnKeys[nScan] & 0x80 : 0);
    }
}

static void LevelFlow_DeleteHandler(QTask* ptQTask) {
    LevelFlow* f = LevelFlow_Of(ptQTask);
    // Cleared only if it still points here; a level flow created later has replaced it and stays
    // published.
    if (levelflow.ptLevelFlow == f) levelflow.ptLevelFlow = nullptr;
    Game_FreePlayerView();
    // The symbols hold addresses inside this task, so they are removed while the task still
    // exists.
    if (LevelQTaskID_Find(ptQTask) >= 0)
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    LevelExpression_Free(&f->tComplete);
    LevelExpression_Free(&f->tFailed);
}

// The context is the address of a list pointer, which receives the list built at registration.
// That list has just the two tick counters.
static void LevelFlow_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = levelflow.ptSaveList; }

// Compiles both expressions again, so the next tick evaluates the text the parameters hold now.
static void LevelFlow_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    LevelFlow* f = LevelFlow_Of(ptQTask);
    LevelExpression_Compile(&f->tComplete, ptQTask);
    LevelExpression_Compile(&f->tFailed, ptQTask);
}

// Publishes the fields by address, so a script reads the live value without any copying. A task
// named "Flow" gives "Flow.isComplete", "Flow.nTick" and so on.
static void LevelFlow_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelFlow* f = LevelFlow_Of(ptQTask);
    // A second registration would raise nKeyUsers twice for one task, and the key symbols would
    // then outlive their last user.
    if (f->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 1];
    Task_GetName(ptQTask, zName);
    static const char* const azField[5] = {"isComplete", "isFailed", "nTick", "nTimeOfDayTick", "eDifficulty"};
    // The names are kept in the task so that removal uses the same strings, even if the task has
    // been renamed since. The order of azField must match the indices used below.
    for (int32 i = 0; i < 5; i++) snprintf(f->azSymbol[i], LEVELFLOW_SYMBOL_SIZE, "%s.%s", zName, azField[i]);
    Script_RegisterDynamicCharVariable(f->azSymbol[0], &f->isComplete);
    Script_RegisterDynamicCharVariable(f->azSymbol[1], &f->isFailed);
    Script_RegisterDynamicIntVariable(f->azSymbol[2], &f->nTick);
    Script_RegisterDynamicIntVariable(f->azSymbol[3], &f->nTimeOfDayTick);
    Script_RegisterDynamicIntVariable(f->azSymbol[4], &f->eDifficulty);
    // Only the step from 0 to 1 registers the keys; further level flows just add to the count.
    if (levelflow.nKeyUsers++ == 0) {
        for (int32 i = 0; i < LEVELFLOW_KEYS; i++) {
            snprintf(levelflow.azKeySymbol[i], sizeof(levelflow.azKeySymbol[i]), "Key%d.isPressed", i);
            Script_RegisterDynamicCharVariable(levelflow.azKeySymbol[i], &levelflow.anKeys[i]);
        }
    }
    f->isSymbolsRegistered = 1;
}

static void LevelFlow_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelFlow* f = LevelFlow_Of(ptQTask);
    if (!f->isSymbolsRegistered) return;
    for (const char* zSymbol : f->azSymbol) Script_UnregisterDynamicVariable(zSymbol);
    // The mirror of registration: the key symbols go with the last level flow that used them.
    if (--levelflow.nKeyUsers == 0)
        for (const char* zSymbol : levelflow.azKeySymbol) Script_UnregisterDynamicVariable(zSymbol);
    f->isSymbolsRegistered = 0;
}

/*
==============================================================================
NATIVES AND ACCESSORS
==============================================================================
*/
int32 LevelFlow_GetState(void) { return levelflow.ptLevelFlow ? levelflow.ptLevelFlow->isFailed : 0; }
// Tests for non-zero, so a negative state also counts as ended. It looks at failure alone;
// completion is answered by LevelFlow_IsComplete.
int LevelFlow_IsLevelEnded(void) { return LevelFlow_GetState() != 0; }
int32 LevelFlow_IsComplete(void) { return levelflow.ptLevelFlow ? levelflow.ptLevelFlow->isComplete : 0; }

int32 LevelFlow_GetRemainingTicks(void) {
    const LevelFlow* f = levelflow.ptLevelFlow;
    if (!f) return 0;
    // Uses a fixed 30 ticks a second: a limit of 10 seconds is 300 ticks, so after 120 ticks 180
    // remain. Past the limit, or with a limit of 0, the answer is 0.
    int32 nLeft = Q_TruncToInt(f->vMaxPlayTime * 30.0f) - f->nTick;
    return nLeft > 0 ? nLeft : 0;
}

float LevelFlow_GetTimeOfDay(void) {
    const LevelFlow* f = levelflow.ptLevelFlow;
    if (!f) return 0.0f;
    int32 nRate = Flow_GetTickRate();
    // At 30 ticks a second an hour is 108000 ticks, so a start of 6.0 and 54000 ticks give 6.5.
    // The sum is not wrapped at 24. A tick rate of 0 would divide by zero, so the start time alone
    // is returned then.
    return (nRate > 0 ? (float)f->nTimeOfDayTick / ((float)nRate * 3600.0f) : 0.0f) + f->vStartTime;
}

static ScriptValue* LevelFlow_NativeGetBreakCutSceneKey(ScriptValue* ptResult, void*, ScriptArgList*) {
    const uint8* pnKeys = Keyboard_GetState();
    // Gives 128 while Escape is held and 0 otherwise, so callers should test for non-zero.
    return ScriptValue_SetInt(ptResult, pnKeys ? pnKeys[LEVELFLOW_DIK_ESCAPE] & 0x80 : 0);
}
static ScriptValue* LevelFlow_NativeLevelFailed(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, LevelFlow_GetState());
}
static ScriptValue* LevelFlow_NativeIsCountryUSA(ScriptValue* ptResult, void*, ScriptArgList*) {
    // A fixed answer: every script gets 0.
    return ScriptValue_SetInt(ptResult, 0);
}
static ScriptValue* LevelFlow_NativeSetTimeOfDay(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    if (levelflow.ptLevelFlow && Script_GetNumberOfArguments(ptArgs) >= 1) {
        // The argument is in hours and is counted from the start time: with a start of 6.0,
        // passing 2 makes the time of day 8.0. nTick is left alone, so the remaining play time
        // does not change.
        double vTicks = Script_GetFloatArg(ptArgs, 0) * 3600.0 * (double)Flow_GetTickRate();
        levelflow.ptLevelFlow->nTimeOfDayTick = Q_TruncToInt(vTicks);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

// Both registration and removal walk this table, so a native added here is handled by both.
static const struct {
    const char* zName;
    ScriptFunction pfNative;
    int32 nArguments;
} levelflow_atNatives[] = {
    {"LevelFlow_GetBreakCutSceneKey", LevelFlow_NativeGetBreakCutSceneKey, 0},
    {"LevelFlow_LevelFailed", LevelFlow_NativeLevelFailed, 0},
    {"LevelFlow_IsCountryUSA", LevelFlow_NativeIsCountryUSA, 0},
    {"LevelFlow_SetTimeOfDay", LevelFlow_NativeSetTimeOfDay, -1},
};

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void LevelFlow_RegisterTaskType(void) {
    MTP_DeclareVirModel("306_01_1");
    // The parent is looked up by name, so its type must already be registered to be found;
    // otherwise the base type serves.
    uint16 eParent = QTaskType_Find("EditorRigidObj");
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = QTask_GetBaseType();
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, LevelFlow, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, LevelFlow, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Start time", Real32, LevelFlow, vStartTime, PARAM_FLAGS_ALL, 0.0, 100.0),
        PARAM_FIELD("Complete", VarString, LevelFlow, tComplete, PARAM_FLAGS_ALL),
        PARAM_FIELD("Failed", VarString, LevelFlow, tFailed, PARAM_FLAGS_ALL),
        PARAM_FIELD("Interface timer enabled", Bool8, LevelFlow, isInterfaceTimer, PARAM_FLAGS_ALL),
        PARAM_FIELD("Max level play time", Real32, LevelFlow, vMaxPlayTime, PARAM_FLAGS_ALL),
    };
    // It is nobody's camera target, whatever its parent answers.
    const QTaskEventHandler pfNone = nullptr;
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, LevelFlow_CreateHandler},
        {QTASK_EVENT_RUN, LevelFlow_RunHandler},
        {QTASK_EVENT_DELETE, LevelFlow_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), LevelFlow_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), LevelFlow_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), LevelFlow_RemoveSymbolsHandler},
        {QTASK_EVENT_GETCAMERATARGET, pfNone},
        {Serialize_GetSerializeParameterListEvent(), LevelFlow_GetSaveListHandler},
    };
    const TaskTypeDesc tDesc = {"LevelFlow", (int32)sizeof(LevelFlow), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL, &levelflow.ptList};
    levelflow.eType = TaskTypeDesc_Register(&tDesc);
    // Must follow the type's registration, which supplies the number.
    Script_RegisterIntConstant("TASKTYPE_LEVELFLOW", levelflow.eType);
    for (const auto& t : levelflow_atNatives) Script_RegisterIntFunction(t.zName, t.pfNative, nullptr, t.nArguments);
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("Tick", Int32, LevelFlow, nTick, PARAM_FLAGS_ALL),
        PARAM_FIELD("nTimeOfDayTick", Int32, LevelFlow, nTimeOfDayTick, PARAM_FLAGS_ALL),
    };
    // The 2 matches the number of save fields above; keep them in step.
    levelflow.ptSaveList = PARAMLIST_ADD_FIELDS(ParamList_New(2), atSaveFields);
}

void LevelFlow_UnregisterTaskType(void) {
    for (const auto& t : levelflow_atNatives) Script_UnregisterSymbol(t.zName);
    Script_UnregisterSymbol("TASKTYPE_LEVELFLOW");
    ParamList_Free(levelflow.ptSaveList);
    // Cleared after the free so that the save-list handler cannot hand out a freed list.
    levelflow.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&levelflow.eType);
    levelflow.ptLevelFlow = nullptr;
}
