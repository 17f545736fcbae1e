// Key-frame animation tasks: the program of channel assignments and waits, its parameter type
// "AnimData", the task type with its keyframe snapshots and script variables, and the Hermite
// helpers. Invariant: a program that loaded passed AnimData_Check, so one step executes at most
// nKeyframes entries; a step still stops at an entry it cannot execute (restored snapshots).
#include "world/anim/animtask.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/bytes.h"
#include "base/error.h"
#include "script/script.h"
#include "task/qtasklist.h"

#define ANIMTASK_MAX_TARGET_ID 4095

static struct {
    uint16 eType;
    uint16 eUpdateAnimData, eRedrawAnimData, eGetChannelDescription, eGetKeyframeSize, eSaveKeyframe, eRestoreKeyframe,
        eReadChannels;
    uint16 eRigidType;  // the type given an empty "RedrawAnimData", when it exists
    int32 eAnimData;
    ParamList* ptList;
    ParamList* ptSaveList;  // what a save game keeps: the tick and the channels
    QTaskList* ptTasks;
} animtask = {QTASK_TYPE_UNDEFINED, 0, 0, 0, 0, 0, 0, 0, QTASK_TYPE_UNDEFINED, PARAMTYPE_NONE, nullptr, nullptr, nullptr};

uint16 AnimTask_GetType(void) { return animtask.eType; }
uint16 AnimTask_GetUpdateAnimDataEvent(void) { return animtask.eUpdateAnimData; }
uint16 AnimTask_GetKeyframeSizeEvent(void) { return animtask.eGetKeyframeSize; }
uint16 AnimTask_GetSaveKeyframeEvent(void) { return animtask.eSaveKeyframe; }
uint16 AnimTask_GetRestoreKeyframeEvent(void) { return animtask.eRestoreKeyframe; }
int32 AnimData_GetParamType(void) { return animtask.eAnimData; }

/*
==============================================================================
THE PROGRAM
==============================================================================
*/

int AnimData_Check(int32 nKeyframes, const AnimKeyframe* atKeyframe, char* zError, int32 nErrorSize) {
    if (nKeyframes < 0 || nKeyframes > ANIMTASK_MAX_KEYFRAMES) {
        snprintf(zError, (size_t)nErrorSize, "AnimData of %d entries (at most %d)", nKeyframes, ANIMTASK_MAX_KEYFRAMES);
        return 0;
    }
    for (int32 i = 0; i < nKeyframes; i++) {
        const AnimKeyframe& t = atKeyframe[i];
        if (t.nChannel >= ANIMTASK_CHANNELS) {
            snprintf(zError, (size_t)nErrorSize, "AnimData entry %d sets channel %d (0 to 33)", i, t.nChannel);
            return 0;
        }
        if (t.nChannel == ANIMTASK_NEXT_CHANNEL && !(t.vValue >= 0.0f && t.vValue < (float)ANIMTASK_MAX_KEYFRAMES)) {
            snprintf(zError, (size_t)nErrorSize, "AnimData entry %d jumps to %g", i, (double)t.vValue);
            return 0;
        }
    }
    // Within one step, execution follows entry after entry (or a jump) until an entry sets a wait;
    // each entry has at most one successor, so a loop without a wait is a cycle of that graph.
    std::vector<uint8> aState((size_t)nKeyframes, 0);  // 0 unvisited, 1 on the current path, 2 done
    for (int32 nStart = 0; nStart < nKeyframes; nStart++) {
        std::vector<int32> aPath;
        int32 i = nStart;
        while (i >= 0 && i < nKeyframes && aState[(size_t)i] == 0) {
            aState[(size_t)i] = 1;
            aPath.push_back(i);
            const AnimKeyframe& t = atKeyframe[i];
            if (t.nChannel == ANIMTASK_WAIT_CHANNEL && Q_TruncToInt(t.vValue) != 0) break;
            i = t.nChannel == ANIMTASK_NEXT_CHANNEL ? Q_TruncToInt(t.vValue) + 1 : i + 1;
        }
        if (i >= 0 && i < nKeyframes && aState[(size_t)i] == 1 &&
            !(atKeyframe[i].nChannel == ANIMTASK_WAIT_CHANNEL && Q_TruncToInt(atKeyframe[i].vValue) != 0)) {
            snprintf(zError, (size_t)nErrorSize, "AnimData loops back to entry %d without a wait", i);
            return 0;
        }
        for (int32 j : aPath) aState[(size_t)j] = 2;
    }
    return 1;
}

QTask* AnimTask_GetTarget(AnimTask* ptAnimTask) {
    if (ptAnimTask->nTargetID < 0 || ptAnimTask->nTargetID > ANIMTASK_MAX_TARGET_ID) return nullptr;
    return LevelQTaskID_GetTask(ptAnimTask->nTargetID);
}

int AnimTask_TargetHasKeyframes(AnimTask* ptAnimTask) {
    QTask* ptTarget = AnimTask_GetTarget(ptAnimTask);
    return ptTarget && QTask_GetQTaskEventHandler(QTask_GetType(ptTarget), animtask.eGetKeyframeSize) != nullptr;
}

void AnimTask_Step(AnimTask* ptAnimTask) {
    AnimData* ptData = &ptAnimTask->tData;
    float* avChannel = ptData->avChannel;
    int32 nKeyframes = ptData->nKeyframes;
    int32 nNext = Q_TruncToInt(avChannel[ANIMTASK_NEXT_CHANNEL]);
    if (nNext >= 0 && nNext < nKeyframes) {
        if (avChannel[ANIMTASK_WAIT_CHANNEL] != 0.0f) {
            avChannel[ANIMTASK_WAIT_CHANNEL] -= 1.0f;
            if (avChannel[ANIMTASK_WAIT_CHANNEL] == 0.0f) avChannel[ANIMTASK_NEXT_CHANNEL] = (float)++nNext;
        }
        // A checked program runs each entry at most once per step; the budget holds the same for
        // entries a snapshot restored.
        int32 nBudget = nKeyframes;
        while (avChannel[ANIMTASK_WAIT_CHANNEL] == 0.0f && nNext >= 0 && nNext < nKeyframes && nBudget-- > 0) {
            const AnimKeyframe& t = ptData->atKeyframe[nNext];
            if (t.nChannel >= ANIMTASK_CHANNELS) break;
            avChannel[t.nChannel] = t.nChannel == ANIMTASK_WAIT_CHANNEL ? (float)Q_TruncToInt(t.vValue) : t.vValue;
            nNext = Q_TruncToInt(avChannel[ANIMTASK_NEXT_CHANNEL]);
            if (avChannel[ANIMTASK_WAIT_CHANNEL] == 0.0f) avChannel[ANIMTASK_NEXT_CHANNEL] = (float)++nNext;
        }
    }
    QTask* ptTarget = AnimTask_GetTarget(ptAnimTask);
    if (ptTarget) {
        AnimDataUpdate tUpdate{ptAnimTask->nTick, avChannel};
        QTask_TriggerOptionalQTaskEvent(ptTarget, animtask.eUpdateAnimData, &tUpdate);
    }
}

void AnimTask_SetTick(AnimTask* ptAnimTask, int32 nTick) {
    if (nTick > ptAnimTask->nTick) {
        while (ptAnimTask->nTick < nTick) {
            ptAnimTask->nTick++;
            AnimTask_Step(ptAnimTask);
        }
        return;
    }
    if (nTick == ptAnimTask->nTick && nTick != 0) return;
    // The state at tick n is n + 1 steps from the cleared state.
    memset(ptAnimTask->tData.avChannel, 0, sizeof(ptAnimTask->tData.avChannel));
    ptAnimTask->nTick = nTick;
    for (int32 i = 0; i <= nTick; i++) AnimTask_Step(ptAnimTask);
}

void AnimTask_SetTickOfOthers(int32 nTick, AnimTask* ptExcept) {
    if (!animtask.ptTasks) return;
    for (int32 i = 0; i < animtask.ptTasks->nCount; i++) {
        AnimTask* ptAnimTask = (AnimTask*)animtask.ptTasks->aptQTask[i];
        if (ptAnimTask != ptExcept) AnimTask_SetTick(ptAnimTask, nTick);
    }
}

float AnimData_GetDuration(int32 nKeyframes, const AnimKeyframe* atKeyframe) {
    float vSum = 0.0f;
    for (int32 i = 0; i < nKeyframes; i++)
        if (atKeyframe[i].nChannel == ANIMTASK_WAIT_CHANNEL) vSum += atKeyframe[i].vValue;
    return vSum;
}

int32 AnimData_FindEntryAtTick(AnimTask* ptAnimTask, int32 nTick) {
    if (nTick < 0) return 0;
    const AnimData* ptData = &ptAnimTask->tData;
    float vWaited = 0.0f;
    int32 nFound = 0;
    for (int32 i = 0; i < ptData->nKeyframes; i++) {
        if (vWaited <= (float)nTick) nFound = i;
        if (ptData->atKeyframe[i].nChannel == ANIMTASK_WAIT_CHANNEL) vWaited += ptData->atKeyframe[i].vValue;
    }
    return nFound;
}

/*
==============================================================================
HERMITE SEGMENTS
==============================================================================
*/

void Hermite_Init(float* avOut, float p0, float p1, float m0, float m1) {
    avOut[0] = m0;
    avOut[1] = p0;
    avOut[2] = 2.0f * p0 - 2.0f * p1 + m0 + m1;
    avOut[3] = 3.0f * p1 - 3.0f * p0 - 2.0f * m0 - m1;
}
void Hermite_InitDouble(double* avOut, double p0, double p1, double m0, double m1) {
    avOut[0] = m0;
    avOut[1] = p0;
    avOut[2] = 2.0 * p0 - 2.0 * p1 + m0 + m1;
    avOut[3] = 3.0 * p1 - 3.0 * p0 - 2.0 * m0 - m1;
}
float Hermite_Evaluate(const float* c, float t) { return c[2] * t * t * t + c[3] * t * t + c[0] * t + c[1]; }
float Hermite_Derivative(const float* c, float t) { return 3.0f * c[2] * t * t + 2.0f * c[3] * t + c[0]; }
double Hermite_EvaluateDouble(const double* c, double t) { return c[2] * t * t * t + c[3] * t * t + c[0] * t + c[1]; }
double Hermite_DerivativeDouble(const double* c, double t) { return 3.0 * c[2] * t * t + 2.0 * c[3] * t + c[0]; }

/*
==============================================================================
THE "AnimData" PARAMETER TYPE
==============================================================================
*/

// An entry as stored in images and snapshots: the channel byte, three zero bytes, the value.
static void AnimData_PutEntry(uint8* p, const AnimKeyframe& t) {
    Bytes_Put32(p, t.nChannel);
    Bytes_PutF32(p + 4, t.vValue);
}
static AnimKeyframe AnimData_GetEntry(const uint8* p) { return AnimKeyframe{p[0], Bytes_GetF32(p + 4)}; }

static void AnimData_WriteHandler(void* pxValue, void* pxContext) {
    const AnimData* ptData = (const AnimData*)pxValue;
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    if (ptWrite->nCapacity <= 0) return;
    int32 nAt = snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%d", ptData->nKeyframes);
    for (int32 i = 0; i < ptData->nKeyframes && nAt < ptWrite->nCapacity; i++)
        nAt += snprintf(ptWrite->pcOutput + nAt, (size_t)(ptWrite->nCapacity - nAt), ", %d, %.4f",
                        ptData->atKeyframe[i].nChannel, (double)ptData->atKeyframe[i].vValue);
}

// Reads the count and the pairs; a program that could not run is refused as a whole.
static void AnimData_ParseHandler(void* pxValue, void* pxContext) {
    AnimData* ptData = (AnimData*)pxValue;
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    if (!TaskParams_HasArgs(ptParse, 1)) return;
    int32 nCount = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++);
    if (nCount < 0 || nCount > ANIMTASK_MAX_KEYFRAMES) {
        TaskParams_Fail(ptParse, "AnimData of %d entries (at most %d)", nCount, ANIMTASK_MAX_KEYFRAMES);
        return;
    }
    if (!TaskParams_HasArgs(ptParse, 2 * nCount)) return;
    std::vector<AnimKeyframe> atEntry((size_t)nCount);
    for (int32 i = 0; i < nCount; i++) {
        int32 nChannel = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++);
        float vValue = (float)Script_GetFloatArg(ptParse->ptArgList, ptParse->nIndex++);
        if (nChannel < 0 || nChannel >= ANIMTASK_CHANNELS) {
            TaskParams_Fail(ptParse, "AnimData entry %d sets channel %d (0 to 33)", i, nChannel);
            return;
        }
        if (nChannel == ANIMTASK_WAIT_CHANNEL) vValue = (float)Q_TruncToInt(vValue);
        atEntry[(size_t)i] = AnimKeyframe{(uint8)nChannel, vValue};
    }
    char zError[96];
    if (!AnimData_Check(nCount, atEntry.data(), zError, (int32)sizeof(zError))) {
        TaskParams_Fail(ptParse, "%s", zError);
        return;
    }
    ptData->nKeyframes = nCount;
    if (nCount) memcpy(ptData->atKeyframe, atEntry.data(), sizeof(AnimKeyframe) * (size_t)nCount);
}

static void AnimData_GetCountHandler(void*, void* pxContext) {
    ParamCountContext* ptCount = (ParamCountContext*)pxContext;
    int32 nEntries = 0;
    if (ptCount->tParse.ptArgList && Script_GetNumberOfArguments(ptCount->tParse.ptArgList) > ptCount->tParse.nIndex)
        nEntries = Script_GetIntArg(ptCount->tParse.ptArgList, ptCount->tParse.nIndex);
    if (nEntries < 0 || nEntries > ANIMTASK_MAX_KEYFRAMES) nEntries = 0;
    ptCount->nCount = 2 * nEntries + 1;
}

static void AnimData_GetSizeHandler(void*, void* pxContext) { *(int32*)pxContext = ANIMDATA_IMAGE_SIZE; }

// The binary image: the count, the channels, then every one of the 16384 entries.
static void AnimData_GetHandler(void* pxValue, void* pxContext) {
    const AnimData* ptData = (const AnimData*)pxValue;
    uint8* p = *(uint8**)pxContext;
    Bytes_Put32(p, (uint32)ptData->nKeyframes);
    for (int32 i = 0; i < ANIMTASK_CHANNELS; i++) Bytes_PutF32(p + 4 + 4 * i, ptData->avChannel[i]);
    for (int32 i = 0; i < ANIMTASK_MAX_KEYFRAMES; i++) AnimData_PutEntry(p + 4 + 4 * ANIMTASK_CHANNELS + 8 * i, ptData->atKeyframe[i]);
}

static void AnimData_SetHandler(void* pxValue, void* pxContext) {
    AnimData* ptData = (AnimData*)pxValue;
    const uint8* p = *(const uint8* const*)pxContext;
    const uint8* pxEntries = p + 4 + 4 * ANIMTASK_CHANNELS;
    std::vector<AnimKeyframe> atEntry(ANIMTASK_MAX_KEYFRAMES);
    for (int32 i = 0; i < ANIMTASK_MAX_KEYFRAMES; i++) atEntry[(size_t)i] = AnimData_GetEntry(pxEntries + 8 * i);
    int32 nCount = (int32)Bytes_Get32(p);
    char zError[96];
    if (!AnimData_Check(nCount, atEntry.data(), zError, (int32)sizeof(zError))) {
        Error_Warning("AnimData not taken: %s", zError);
        return;
    }
    ptData->nKeyframes = nCount;
    for (int32 i = 0; i < ANIMTASK_CHANNELS; i++) ptData->avChannel[i] = Bytes_GetF32(p + 4 + 4 * i);
    memcpy(ptData->atKeyframe, atEntry.data(), sizeof(ptData->atKeyframe));
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void AnimTask_CreateHandler(QTask* ptQTask, void*) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    ptAnimTask->tPosition = Vector3d{0.0, 0.0, 0.0};
    Matrix3_Identity(&ptAnimTask->tOrientation);
    ptAnimTask->tData.nKeyframes = 1;
    ptAnimTask->tData.atKeyframe[0] = AnimKeyframe{ANIMTASK_WAIT_CHANNEL, 0.0f};
    ptAnimTask->isRun = 1;
    ptAnimTask->nTargetID = -1;
    ptAnimTask->nTick = -1;
    QTaskList_Add(animtask.ptTasks, ptQTask);
}

static void AnimTask_RunHandler(QTask* ptQTask) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    if (LevelExpression_IsSet(&ptAnimTask->tRunExpression))
        ptAnimTask->isRun = (int8)Q_TruncToInt(LevelExpression_Evaluate(&ptAnimTask->tRunExpression, ptQTask));
    if (ptAnimTask->isRun) AnimTask_SetTick(ptAnimTask, ptAnimTask->nTick + 1);
}

static void AnimTask_DeleteHandler(QTask* ptQTask) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    if (LevelQTaskID_Find(ptQTask) >= 0)
        QTask_TriggerOptionalQTaskEventNoContext(ptQTask, TaskFiles_GetRemoveLevelScriptSymbolsEvent());
    LevelExpression_Free(&ptAnimTask->tRunExpression);
    QTaskList_Remove(animtask.ptTasks, ptQTask);
    if (ptAnimTask->ptHelperRef) QTaskRef_DeleteTask(&ptAnimTask->ptHelperRef);
}

static void AnimTask_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = animtask.ptSaveList; }

static void AnimTask_UpdateInternalDataHandler(QTask* ptQTask, void* pxContext) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    if (!pxContext || *(int32*)pxContext == 0)
        QTask_TriggerOptionalEventOnEachChild(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    memset(ptAnimTask->tData.avChannel, 0, sizeof(ptAnimTask->tData.avChannel));
    ptAnimTask->nTick = 0;
    AnimTask_Step(ptAnimTask);
    LevelExpression_Compile(&ptAnimTask->tRunExpression, ptQTask);
}

static void AnimTask_GetKeyframeSizeHandler(QTask* ptQTask, void* pxContext) {
    int32 nTargetSize = 0;
    QTask* ptTarget = AnimTask_GetTarget((AnimTask*)ptQTask);
    if (ptTarget) QTask_TriggerOptionalQTaskEvent(ptTarget, animtask.eGetKeyframeSize, &nTargetSize);
    *(int32*)pxContext = nTargetSize + ANIMTASK_SNAPSHOT_SIZE;
}

static void AnimTask_SaveKeyframeHandler(QTask* ptQTask, void* pxContext) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    uint8* p = (uint8*)pxContext;
    for (int32 i = 0; i < ANIMTASK_CHANNELS; i++) Bytes_PutF32(p + 4 * i, ptAnimTask->tData.avChannel[i]);
    for (int32 i = 0; i < 12; i++) AnimData_PutEntry(p + 4 * ANIMTASK_CHANNELS + 8 * i, ptAnimTask->tData.atKeyframe[i]);
    QTask* ptTarget = AnimTask_GetTarget(ptAnimTask);
    if (ptTarget) QTask_TriggerOptionalQTaskEvent(ptTarget, animtask.eSaveKeyframe, p + ANIMTASK_SNAPSHOT_SIZE);
}

static void AnimTask_RestoreKeyframeHandler(QTask* ptQTask, void* pxContext) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    AnimKeyframeRestore* ptRestore = (AnimKeyframeRestore*)pxContext;
    const uint8* p = ptRestore->pxBuffer;
    for (int32 i = 0; i < ANIMTASK_CHANNELS; i++) ptAnimTask->tData.avChannel[i] = Bytes_GetF32(p + 4 * i);
    for (int32 i = 0; i < 12; i++) ptAnimTask->tData.atKeyframe[i] = AnimData_GetEntry(p + 4 * ANIMTASK_CHANNELS + 8 * i);
    ptAnimTask->nTick = ptRestore->nTick;
    QTask* ptTarget = AnimTask_GetTarget(ptAnimTask);
    if (ptTarget) {
        AnimKeyframeRestore tNext{ptRestore->pxBuffer + ANIMTASK_SNAPSHOT_SIZE, ptRestore->nTick};
        QTask_TriggerOptionalQTaskEvent(ptTarget, animtask.eRestoreKeyframe, &tNext);
    }
}

static void AnimTask_SymbolName(QTask* ptQTask, const char* zField, char* zOut, size_t nSize) {
    char zName[TASKNAME_SIZE + 1];
    snprintf(zOut, nSize, "%s.%s", Task_GetName(ptQTask, zName), zField);
}

static void AnimTask_RegisterSymbolsHandler(QTask* ptQTask) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    if (ptAnimTask->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 16];
    AnimTask_SymbolName(ptQTask, "isRun", zName, sizeof(zName));
    Script_RegisterDynamicCharVariable(zName, &ptAnimTask->isRun);
    AnimTask_SymbolName(ptQTask, "nTick", zName, sizeof(zName));
    Script_RegisterDynamicIntVariable(zName, &ptAnimTask->nTick);
    ptAnimTask->isSymbolsRegistered = 1;
}

static void AnimTask_RemoveSymbolsHandler(QTask* ptQTask) {
    AnimTask* ptAnimTask = (AnimTask*)ptQTask;
    if (!ptAnimTask->isSymbolsRegistered) return;
    char zName[TASKNAME_SIZE + 16];
    AnimTask_SymbolName(ptQTask, "isRun", zName, sizeof(zName));
    Script_UnregisterDynamicVariable(zName);
    AnimTask_SymbolName(ptQTask, "nTick", zName, sizeof(zName));
    Script_UnregisterDynamicVariable(zName);
    ptAnimTask->isSymbolsRegistered = 0;
}

static void AnimTask_NothingContext(QTask*, void*) {}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// The accessor of the animation data's parameter type, for the list's row.
static int32 ParamType_AnimData(void) { return animtask.eAnimData; }

void AnimTask_RegisterTaskType(void) {
    uint16 eBase = QTask_GetBaseType();
    animtask.eUpdateAnimData = QTask_NewQTaskEvent(eBase, "UpdateAnimData");
    animtask.eRedrawAnimData = QTask_NewQTaskEvent(eBase, "RedrawAnimData");
    animtask.eGetChannelDescription = QTask_NewQTaskEvent(eBase, "GetChannelDescription");
    animtask.eGetKeyframeSize = QTask_NewQTaskEvent(eBase, "GetKeyframeSize");
    animtask.eSaveKeyframe = QTask_NewQTaskEvent(eBase, "SaveKeyframe");
    animtask.eRestoreKeyframe = QTask_NewQTaskEvent(eBase, "RestoreKeyframe");
    animtask.eReadChannels = QTask_NewQTaskEvent(eBase, "ReadChannels");
    animtask.eAnimData = ParamType_New(PARAMTYPE_NONE, "AnimData");
    ParamType_SetEvent(animtask.eAnimData, PARAM_EVENT_WRITE, AnimData_WriteHandler);
    ParamType_SetEvent(animtask.eAnimData, PARAM_EVENT_PARSE, AnimData_ParseHandler);
    ParamType_SetEvent(animtask.eAnimData, PARAM_EVENT_GET, AnimData_GetHandler);
    ParamType_SetEvent(animtask.eAnimData, PARAM_EVENT_SET, AnimData_SetHandler);
    ParamType_SetEvent(animtask.eAnimData, PARAM_EVENT_GETSIZE, AnimData_GetSizeHandler);
    ParamType_SetEvent(animtask.eAnimData, PARAM_EVENT_GETCOUNT, AnimData_GetCountHandler);
    // The two push buttons are written to files as the other fields are.
    static const ParamField atFields[] = {
        PARAM_FIELD("Position", ObjectPos, AnimTask, tPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Orientation", Real32x9, AnimTask, tOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetID", Int32, AnimTask, nTargetID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Run", VarString, AnimTask, tRunExpression, PARAM_FLAGS_ALL),
        PARAM_FIELD("Initial run", Bool8, AnimTask, isRun, PARAM_FLAGS_ALL),
        PARAM_FIELD("Copy current target position", PushButton, AnimTask, isCopyPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Copy current target orientation", PushButton, AnimTask, isCopyOrientation, PARAM_FLAGS_ALL),
        PARAM_FIELD("AnimData", AnimData, AnimTask, tData, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AnimTask_CreateHandler},
        {QTASK_EVENT_RUN, AnimTask_RunHandler},
        {QTASK_EVENT_DELETE, AnimTask_DeleteHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AnimTask_UpdateInternalDataHandler},
        {animtask.eGetKeyframeSize, AnimTask_GetKeyframeSizeHandler},
        {animtask.eSaveKeyframe, AnimTask_SaveKeyframeHandler},
        {animtask.eRestoreKeyframe, AnimTask_RestoreKeyframeHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), AnimTask_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), AnimTask_RemoveSymbolsHandler},
        {Serialize_GetSerializeParameterListEvent(), AnimTask_GetSaveListHandler},
    };
    // The bare editor placeholder is the parent where it exists; it answers no object events, so
    // the base task type stands in for it otherwise.
    uint16 eParent = QTaskType_Find("EditorRigidObj");
    if (eParent == QTASK_TYPE_UNDEFINED) eParent = eBase;
    const TaskTypeDesc tDesc = {"AnimTask", (int32)sizeof(AnimTask), eParent, TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, &animtask.ptList};
    animtask.eType = TaskTypeDesc_Register(&tDesc);
}

// What the type asks of others: rigid objects accept the redraw event without doing anything; a
// save game reads the tick and the channels back through the base type's DeSerialize.
void AnimTask_RegisterHandlers(void) {
    animtask.eRigidType = QTaskType_Find("RigidDynCubeObj");
    if (animtask.eRigidType != QTASK_TYPE_UNDEFINED)
        QTask_LinkQTaskEventHandler(animtask.eRigidType, animtask.eRedrawAnimData, AnimTask_NothingContext, __FILE__, __LINE__);
    static const ParamField atSaveFields[] = {
        PARAM_FIELD("nTick", Int32, AnimTask, nTick, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("avChannel", SerializeArray, AnimTask, tData.avChannel, PARAM_FLAGS_ALL,
                          (intptr_t)sizeof(float[ANIMTASK_CHANNELS])),
    };
    animtask.ptSaveList = PARAMLIST_ADD_FIELDS(ParamList_New(2), atSaveFields);
    animtask.ptTasks = QTaskList_New(ANIMTASK_MAX_TASKS);
}

void AnimTask_UnregisterTaskType(void) {
    QTaskList_Free(animtask.ptTasks);
    animtask.ptTasks = nullptr;
    TaskTypeDesc_Unregister(&animtask.eType);
    ParamList_Free(animtask.ptSaveList);
    animtask.ptSaveList = nullptr;
    ParamType_Delete(animtask.eAnimData);
    animtask.eAnimData = PARAMTYPE_NONE;
    QTask_DeleteEvent(animtask.eReadChannels);
    QTask_DeleteEvent(animtask.eRestoreKeyframe);
    QTask_DeleteEvent(animtask.eSaveKeyframe);
    QTask_DeleteEvent(animtask.eGetKeyframeSize);
    QTask_DeleteEvent(animtask.eGetChannelDescription);
    QTask_DeleteEvent(animtask.eRedrawAnimData);
    QTask_DeleteEvent(animtask.eUpdateAnimData);
}
