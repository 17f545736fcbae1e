// Save-game statements: the writer (children first, each task named by an anchor with a level
// task id and a typed path), the native DefineTaskState that finds or creates the task of a
// statement, and the load that checks every statement against the tree before it runs them.
#include "app/serialize.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/debugconsole.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "script/script.h"

static struct {
    uint16 eGetSerializeParameterList, eSerialize, eDeSerialize, eDeSerializeDone, eSerializeInfo;
    int32 eValidate;
    int isValidating;  // the checking pass of a load: statements are read, nothing is changed
    int isFailed;
    char zError[FILE_MAXPATH + 320];
    QTask* ptCarryOwner;  // carry-over mode: the anchor of every statement written or read
} serialize;

uint16 Serialize_GetSerializeParameterListEvent(void) { return serialize.eGetSerializeParameterList; }
uint16 Serialize_GetSerializeEvent(void) { return serialize.eSerialize; }
uint16 Serialize_GetDeSerializeEvent(void) { return serialize.eDeSerialize; }
uint16 Serialize_GetDeSerializeDoneEvent(void) { return serialize.eDeSerializeDone; }
uint16 Serialize_GetSerializeInfoEvent(void) { return serialize.eSerializeInfo; }
int32 Serialize_GetValidateEvent(void) { return serialize.eValidate; }
const char* Serialize_GetLastError(void) { return serialize.zError; }
void Serialize_SetCarryOver(QTask* ptOwner) { serialize.ptCarryOwner = ptOwner; }
QTask* Serialize_GetCarryOver(void) { return serialize.ptCarryOwner; }

static void Serialize_Fail(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
static void Serialize_Fail(const char* zFormat, ...) {
    if (serialize.isFailed) return;
    serialize.isFailed = 1;
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(serialize.zError, sizeof(serialize.zError), zFormat, tArgs);
    va_end(tArgs);
}

ParamList* Serialize_GetList(QTask* ptQTask) {
    ParamList* ptList = nullptr;
    QTask_TriggerOptionalQTaskEvent(ptQTask, serialize.eGetSerializeParameterList, &ptList);
    return ptList;
}

static SerializeTypeInfo Serialize_GetTypeInfo(uint16 eQTaskType) {
    SerializeTypeInfo tInfo = {0, 0};
    QTaskType_TriggerOptionalEvent(eQTaskType, serialize.eSerializeInfo, &tInfo);
    return tInfo;
}

/*
==============================================================================
WRITING
==============================================================================
*/

// The used part of the writer's buffer.
static int32 Serialize_Used(const SerializeWriter* ptWriter) {
    return (int32)strnlen(ptWriter->pcBuffer, (size_t)ptWriter->nCapacity);
}

static void Serialize_Append(SerializeWriter* ptWriter, const char* zText) {
    int32 nUsed = Serialize_Used(ptWriter);
    snprintf(ptWriter->pcBuffer + nUsed, (size_t)(ptWriter->nCapacity - nUsed), "%s", zText);
}

// Index of the task among those children of its parent that have exactly its type.
static int32 Serialize_TypeIndex(QTask* ptQTask) {
    int32 n = 0;
    uint16 eType = QTask_GetType(ptQTask);
    for (QTask* ptPrev = QTask_GetPrevSiblingOfType(ptQTask, eType); ptPrev; ptPrev = QTask_GetPrevSiblingOfType(ptPrev, eType))
        n++;
    return n;
}

void Serialize_FormatTaskRef(QTask* ptAnchor, char* pcText, int32 nCapacity, QTask* ptQTask) {
    std::vector<QTask*> aptPath;  // from T up to A's child
    for (QTask* ptAt = ptQTask; ptAt && ptAt != ptAnchor; ptAt = QTask_GetParent(ptAt)) aptPath.push_back(ptAt);
    int32 nUsed = snprintf(pcText, (size_t)nCapacity, "%d, \"%s\", %d", LevelQTaskID_Find(ptAnchor),
                           QTaskType_GetName(QTask_GetType(ptAnchor)), (int32)aptPath.size());
    for (auto it = aptPath.rbegin(); it != aptPath.rend() && nUsed < nCapacity; ++it) {
        nUsed += snprintf(pcText + nUsed, (size_t)(nCapacity - nUsed), ", \"%s\", %d",
                          QTaskType_GetName(QTask_GetType(*it)), Serialize_TypeIndex(*it));
    }
    if (nUsed < nCapacity) snprintf(pcText + nUsed, (size_t)(nCapacity - nUsed), ", %d", LevelQTaskID_Find(ptQTask));
}

void Serialize_WriteParameterList(ParamList* ptList, void* pxRecord, SerializeWriter* ptWriter) {
    for (int32 i = 0; i < ptList->nCount; i++) {
        ParamListEntry* ptEntry = &ptList->ptEntries[i];
        int32 nUsed = Serialize_Used(ptWriter);
        if (nUsed + 3 >= ptWriter->nCapacity) return;
        memcpy(ptWriter->pcBuffer + nUsed, ", ", 3);
        nUsed += 2;
        ParamType_Write(ptEntry->eType, (char*)pxRecord + ptEntry->nOffset, ptEntry, 1, ptWriter->pcBuffer + nUsed,
                        ptWriter->nCapacity - nUsed);
    }
}

// Writes the buffer's text to the file and empties the buffer.
static void Serialize_Flush(SerializeWriter* ptWriter) {
    int32 nUsed = Serialize_Used(ptWriter);
    // "LOCAL:" counts records written, not bytes: nothing written is the failure.
    if (nUsed > 0 && File_Write(ptWriter->ptFile, ptWriter->pcBuffer, nUsed) <= 0) ptWriter->isFailed = 1;
    ptWriter->pcBuffer[0] = 0;
}

// Formats the statement into the writer's buffer; false when it did not fit.
static int Serialize_FormatStatement(SerializeWriter* ptWriter, ParamList* ptList, QTask* ptQTask, QTask* ptAnchor) {
    snprintf(ptWriter->pcBuffer, (size_t)ptWriter->nCapacity, "DefineTaskState(");
    int32 nUsed = Serialize_Used(ptWriter);
    Serialize_FormatTaskRef(ptAnchor, ptWriter->pcBuffer + nUsed, ptWriter->nCapacity - nUsed, ptQTask);
    Serialize_WriteParameterList(ptList, ptQTask, ptWriter);
    Serialize_Append(ptWriter, ");\n");
    // A writer that ran out of room stops with fewer than four bytes left: ");\n" no longer fits.
    return Serialize_Used(ptWriter) < ptWriter->nCapacity - 1;
}

void Serialize_WriteTaskRef(SerializeWriter* ptWriter, QTask* ptQTask, QTask* ptAnchor) {
    ParamList* ptList = Serialize_GetList(ptQTask);
    if (!ptList) return;
    if (Serialize_FormatStatement(ptWriter, ptList, ptQTask, ptAnchor)) {
        Serialize_Flush(ptWriter);
        return;
    }
    // A statement longer than the buffer (a long list of records) is made again in a larger one:
    // a cut statement would be a damaged save.
    ptWriter->pcBuffer[0] = 0;
    for (int32 nCapacity = ptWriter->nCapacity * 4; nCapacity <= SERIALIZE_MAX_STATEMENT; nCapacity *= 4) {
        SerializeWriter tLarge = {(char*)MEM_ALLOC(nCapacity, 1), nCapacity, ptWriter->ptFile, 0};
        int isFitting = Serialize_FormatStatement(&tLarge, ptList, ptQTask, ptAnchor);
        if (isFitting) Serialize_Flush(&tLarge);
        Mem_Free(tLarge.pcBuffer);
        if (isFitting) {
            if (tLarge.isFailed) ptWriter->isFailed = 1;
            return;
        }
    }
    ptWriter->isFailed = 1;
}

void Serialize_WriteTask(QTask* ptQTask, void* pxWriter) {
    SerializeWriter* ptWriter = (SerializeWriter*)pxWriter;
    QTask_TriggerOptionalEventOnEachChild(ptQTask, serialize.eSerialize, ptWriter);
    if (!Serialize_GetList(ptQTask)) return;
    if (serialize.ptCarryOwner) {
        // Only what lies below the owner has a path from it.
        for (QTask* ptUp = ptQTask; ptUp; ptUp = QTask_GetParent(ptUp)) {
            if (ptUp == serialize.ptCarryOwner) {
                Serialize_WriteTaskRef(ptWriter, ptQTask, ptUp);
                return;
            }
        }
        return;
    }
    SerializeTypeInfo tInfo = Serialize_GetTypeInfo(QTask_GetType(ptQTask));
    if (!tInfo.isRelative) {
        if (LevelQTaskID_Find(ptQTask) >= 0) Serialize_WriteTaskRef(ptWriter, ptQTask, ptQTask);
        return;
    }
    for (QTask* ptAnchor = QTask_GetParent(ptQTask); ptAnchor; ptAnchor = QTask_GetParent(ptAnchor)) {
        if (LevelQTaskID_Find(ptAnchor) >= 0) {
            Serialize_WriteTaskRef(ptWriter, ptQTask, ptAnchor);
            return;
        }
    }
}

// The statements of the subtree; false when a write failed.
static int Serialize_WriteStatements(QTask* ptQTask, File* ptFile) {
    char* pcBuffer = (char*)MEM_ALLOC(SERIALIZE_BUFFER_SIZE, 1);
    pcBuffer[0] = 0;
    SerializeWriter tWriter = {pcBuffer, SERIALIZE_BUFFER_SIZE, ptFile, 0};
    QTask_TriggerOptionalQTaskEvent(ptQTask, serialize.eSerialize, &tWriter);
    Serialize_Flush(&tWriter);
    Mem_Free(pcBuffer);
    return !tWriter.isFailed;
}

int Serialize_WriteFile(QTask* ptQTask, File* ptFile) { return Serialize_WriteStatements(ptQTask, ptFile); }

void Serialize_Serialize(const char* zFile, QTask* ptQTask) {
    char zTemp[TEMPFILE_NAME_SIZE];
    File* ptFile = TaskFiles_OpenTemp(zFile, zTemp);
    if (!ptFile) Error_FatalExit("Serialize_Serialize() : Couldn't save file: '%s'", zFile);
    if (!TaskFiles_CommitTemp(ptFile, zTemp, zFile, Serialize_WriteStatements(ptQTask, ptFile)))
        Error_FatalExit("Serialize_Serialize() : Couldn't save file: '%s'", zFile);
}

/*
==============================================================================
CHECKING A STATEMENT'S VALUES
==============================================================================
*/

void Serialize_ValidateValue(int32 eType, ParamListEntry* ptEntry, ParamParseContext* ptParse) {
    ParamListEntry* ptOuter = ptParse->ptEntry;
    ptParse->ptEntry = ptEntry;
    if (ParamType_HasEvent(eType, serialize.eValidate)) {
        ParamType_CallEvent(eType, nullptr, serialize.eValidate, ptParse);
    } else {
        int32 nCount = ParamType_GetCount(eType, ptParse);
        if (TaskParams_HasArgs(ptParse, nCount)) ptParse->nIndex += nCount;
    }
    ptParse->ptEntry = ptOuter;
}

void Serialize_ValidateList(ParamList* ptList, ParamParseContext* ptParse) {
    for (int32 i = 0; i < ptList->nCount && !ptParse->isFailed; i++)
        Serialize_ValidateValue(ptList->ptEntries[i].eType, &ptList->ptEntries[i], ptParse);
}

static void Serialize_StartParse(ParamParseContext* ptParse, ScriptArgList* ptArgList, int32 nIndex) {
    memset(ptParse, 0, sizeof(*ptParse));
    ptParse->nIndex = nIndex;
    ptParse->ptArgList = ptArgList;
    ptParse->zFile = "[N/A]";
}

// True when the values of the task's (or, for a task still to be created, its type's) list fit the
// statement's arguments from nIndex on.
static int Serialize_ValidateValues(QTask* ptQTask, uint16 eQTaskType, ScriptArgList* ptArgList, int32 nIndex) {
    ParamList* ptList = nullptr;
    if (ptQTask) ptList = Serialize_GetList(ptQTask);
    else QTaskType_TriggerOptionalEvent(eQTaskType, serialize.eGetSerializeParameterList, &ptList);
    if (!ptList) return 1;
    ParamParseContext tParse;
    Serialize_StartParse(&tParse, ptArgList, nIndex);
    Serialize_ValidateList(ptList, &tParse);
    if (tParse.isFailed) Serialize_Fail("%s (%s)", tParse.zError, QTaskType_GetName(eQTaskType));
    return !tParse.isFailed;
}

/*
==============================================================================
READING
==============================================================================
*/

// The n-th child of exactly the type, or null.
static QTask* Serialize_NthChildOfType(QTask* ptParent, uint16 eQTaskType, int32 n) {
    if (n < 0) return nullptr;
    QTask* ptChild = QTask_GetFirstChildOfType(ptParent, eQTaskType);
    while (ptChild && n-- > 0) ptChild = QTask_GetNextSiblingOfType(ptChild, eQTaskType);
    return ptChild;
}

QTask* Serialize_FindTask(ScriptArgList* ptArgList, int32* pnIndex) {
    char zType[32];
    int32 nId = Script_GetIntArg(ptArgList, *pnIndex);
    Script_GetStringArg(ptArgList, *pnIndex + 1, zType, sizeof(zType));
    *pnIndex += 2;
    QTask* ptAnchor = serialize.ptCarryOwner ? serialize.ptCarryOwner : LevelQTaskID_GetTask(nId);
    if (ptAnchor && strcmp(QTaskType_GetName(QTask_GetType(ptAnchor)), zType) == 0) return ptAnchor;
    // On the active console, where an operator at the console or over telnet sees it.
    if (!serialize.isValidating)
        DebugConsole_Printf(
            "Failed to de-serialize task (or child of task) id %d (%s), task does not exist or has changed.\n", nId,
            zType);
    return nullptr;
}

QTask* Serialize_FindChild(ScriptArgList* ptArgList, QTask* ptAnchor, int32 nDepth, int32* pnIndex) {
    QTask* ptAt = ptAnchor;
    for (; nDepth > 0; nDepth--) {
        char zType[32];
        Script_GetStringArg(ptArgList, (*pnIndex)++, zType, sizeof(zType));
        uint16 eQTaskType = QTaskType_Find(zType);
        int32 n = Script_GetIntArg(ptArgList, (*pnIndex)++);
        if (!QTaskType_IsUsed(eQTaskType)) {
            Serialize_Fail("Unknown task type '%s' in a save statement", zType);
            return nullptr;
        }
        QTask* ptChild = Serialize_NthChildOfType(ptAt, eQTaskType, n);
        if (!ptChild) {
            if (nDepth != 1 || !Serialize_GetTypeInfo(eQTaskType).isCreate || serialize.isValidating) return nullptr;
            // The task system walks trees with a stack of 64: a save does not grow them deeper.
            int32 nLevels = 0;
            for (QTask* ptUp = ptAt; ptUp; ptUp = QTask_GetParent(ptUp)) nLevels++;
            if (nLevels >= SERIALIZE_MAX_CREATE_DEPTH) return nullptr;
            ptChild = QTask_New(ptAt, eQTaskType, nullptr, __FILE__, __LINE__);
            int32 nOwnId = Script_GetIntArg(ptArgList, (*pnIndex)++);
            if (nOwnId >= 0 && nOwnId < LEVELQTASKID_MAX && !LevelQTaskID_GetTask(nOwnId)) LevelQTaskID_Set(nOwnId, ptChild);
            QTask_TriggerOptionalQTaskEvent(ptChild, TaskParams_GetUpdateInternalDataEvent(), nullptr);
            QTask_TriggerOptionalQTaskEventNoContext(ptChild, TaskFiles_GetUpdateInternalDataAfterLoadEvent());
            QTask_TriggerOptionalQTaskEventNoContext(ptChild, TaskFiles_GetRegisterLevelScriptSymbolsEvent());
            return ptChild;
        }
        ptAt = ptChild;
    }
    (*pnIndex)++;  // the own id: the path has found the task
    return ptAt;
}

// The checking pass: the reference must be readable and the values must fit; a statement whose
// task is missing is skipped in both passes and needs no check.
static void Serialize_ValidateStatement(ScriptArgList* ptArgList) {
    ParamParseContext tParse;
    Serialize_StartParse(&tParse, ptArgList, 0);
    if (!TaskParams_HasArgs(&tParse, 4)) {
        Serialize_Fail("A save statement has %d arguments", Script_GetNumberOfArguments(ptArgList));
        return;
    }
    char zType[32];
    if (!QTaskType_IsUsed(QTaskType_Find(Script_GetStringArg(ptArgList, 1, zType, sizeof(zType))))) {
        Serialize_Fail("Unknown task type '%s' in a save statement", zType);
        return;
    }
    int32 nIndex = 0;
    QTask* ptAnchor = Serialize_FindTask(ptArgList, &nIndex);
    int32 nDepth = Script_GetIntArg(ptArgList, nIndex++);
    // Two arguments a step and then the own id: the depth comes from the file, so it is held to the
    // arguments there before anything is computed from it.
    int32 nLeft = Script_GetNumberOfArguments(ptArgList) - nIndex;
    if (nLeft < 1 || (nDepth > 0 && nDepth > (nLeft - 1) / 2)) {
        Serialize_Fail("A save statement's path of %d steps is longer than the statement", nDepth);
        return;
    }
    if (!ptAnchor) return;
    // The last step of a path may name a task that the real pass creates: its type's list counts.
    QTask* ptAt = ptAnchor;
    uint16 eQTaskType = QTask_GetType(ptAnchor);
    for (; nDepth > 0; nDepth--) {
        Script_GetStringArg(ptArgList, nIndex++, zType, sizeof(zType));
        eQTaskType = QTaskType_Find(zType);
        int32 n = Script_GetIntArg(ptArgList, nIndex++);
        if (!QTaskType_IsUsed(eQTaskType)) {
            Serialize_Fail("Unknown task type '%s' in a save statement", zType);
            return;
        }
        ptAt = Serialize_NthChildOfType(ptAt, eQTaskType, n);
        if (!ptAt && (nDepth != 1 || !Serialize_GetTypeInfo(eQTaskType).isCreate)) return;
        if (!ptAt) break;
    }
    nIndex++;  // the own id
    Serialize_ValidateValues(ptAt, eQTaskType, ptArgList, nIndex);
}

static ScriptValue* Serialize_NativeDefineTaskState(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    if (serialize.isFailed) return ptResult;
    if (serialize.isValidating) {
        Serialize_ValidateStatement(ptArgList);
        return ptResult;
    }
    int32 nIndex = 0;
    if (Script_GetNumberOfArguments(ptArgList) < 4) return ptResult;
    QTask* ptAnchor = Serialize_FindTask(ptArgList, &nIndex);
    if (!ptAnchor) return ptResult;
    int32 nDepth = Script_GetIntArg(ptArgList, nIndex++);
    QTask* ptQTask = Serialize_FindChild(ptArgList, ptAnchor, nDepth, &nIndex);
    // A statement run without the checking pass (a save run as a plain script) is checked here.
    if (!ptQTask || !Serialize_ValidateValues(ptQTask, QTask_GetType(ptQTask), ptArgList, nIndex)) return ptResult;
    SerializeReader tReader = {ptArgList, nIndex};
    QTask_TriggerOptionalQTaskEvent(ptQTask, serialize.eDeSerialize, &tReader);
    return ptResult;
}

void Serialize_ReadParameterList(ParamList* ptList, void* pxRecord, SerializeReader* ptReader) {
    ParamParseContext tParse;
    Serialize_StartParse(&tParse, ptReader->ptArgList, ptReader->nIndex);
    for (int32 i = 0; i < ptList->nCount; i++) {
        ParamListEntry* ptEntry = &ptList->ptEntries[i];
        tParse.ptEntry = ptEntry;
        if (ParamType_HasEvent(ptEntry->eType, PARAM_EVENT_PARSE)) {
            ParamType_CallEvent(ptEntry->eType, (char*)pxRecord + ptEntry->nOffset, PARAM_EVENT_PARSE, &tParse);
        } else {
            tParse.nIndex += ParamType_GetCount(ptEntry->eType, &tParse);
        }
        if (tParse.isFailed) {
            Serialize_Fail("%s", tParse.zError);
            break;
        }
    }
    ptReader->nIndex = tParse.nIndex;
}

void Serialize_ReadTask(QTask* ptQTask, void* pxReader) {
    ParamList* ptList = Serialize_GetList(ptQTask);
    if (ptList) Serialize_ReadParameterList(ptList, ptQTask, (SerializeReader*)pxReader);
}

void Serialize_SendEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext) {
    QTask* ptChild = QTask_GetFirstChild(ptQTask);
    while (ptChild) {
        // The next child is protected: a handler may delete the one it was sent to.
        QTask_PushProtectedQTask(QTask_GetNextSibling(ptChild));
        Serialize_SendEvent(ptChild, eQTaskEvent, pxContext);
        ptChild = QTask_PopProtectedQTask();
    }
    QTask_TriggerOptionalQTaskEvent(ptQTask, eQTaskEvent, pxContext);
}

int Serialize_CheckScript(Script* ptScript) {
    serialize.isFailed = 0;
    serialize.zError[0] = 0;
    serialize.isValidating = 1;
    Script_Run(ptScript);
    serialize.isValidating = 0;
    int isFailed = serialize.isFailed;
    serialize.isFailed = 0;
    if (isFailed) {
        char zReason[256];
        snprintf(zReason, sizeof(zReason), "%.255s", serialize.zError);
        snprintf(serialize.zError, sizeof(serialize.zError), "Damaged save '%s': %s", ptScript->zName, zReason);
    }
    return !isFailed;
}

void Serialize_RunScript(Script* ptScript, QTask* ptQTask) {
    Script_Run(ptScript);
    Serialize_SendEvent(ptQTask, serialize.eDeSerializeDone, nullptr);
}

int Serialize_DeSerialize(const char* zFile, QTask* ptQTask) {
    Script* ptScript = Script_Load(zFile);
    if (!ptScript) Error_FatalExit("Serialize_DeSerialize() : File not found: '%s'", zFile);
    int isFit = Serialize_CheckScript(ptScript);
    if (isFit) Serialize_RunScript(ptScript, ptQTask);
    Script_Free(ptScript);
    return isFit;
}

/*
==============================================================================
START AND END
==============================================================================
*/

void Serialize_Init(void) {
    memset(&serialize, 0, sizeof(serialize));
    uint16 eBase = QTask_GetBaseType();
    serialize.eGetSerializeParameterList = QTask_NewQTaskEvent(eBase, "GetSerializeParameterList");
    serialize.eSerialize = QTask_NewQTaskEvent(eBase, "Serialize");
    serialize.eDeSerialize = QTask_NewQTaskEvent(eBase, "DeSerialize");
    serialize.eDeSerializeDone = QTask_NewQTaskEvent(eBase, "DeSerializeDone");
    serialize.eSerializeInfo = QTask_NewQTaskEvent(eBase, "SerializeInfo");
    serialize.eValidate = ParamEvent_New();
    QTask_LinkQTaskEventHandler(eBase, serialize.eSerialize, Serialize_WriteTask, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandler(eBase, serialize.eDeSerialize, Serialize_ReadTask, __FILE__, __LINE__);
    Script_RegisterFunction("DefineTaskState", Serialize_NativeDefineTaskState, nullptr, -1);
}

void Serialize_Exit(void) {
    Script_UnregisterSymbol("DefineTaskState");
    ParamEvent_Delete(serialize.eValidate);
    QTask_DeleteEvent(serialize.eSerializeInfo);
    QTask_DeleteEvent(serialize.eDeSerializeDone);
    QTask_DeleteEvent(serialize.eDeSerialize);
    QTask_DeleteEvent(serialize.eSerialize);
    QTask_DeleteEvent(serialize.eGetSerializeParameterList);
}
