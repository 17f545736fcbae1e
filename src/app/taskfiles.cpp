// The task-file module: the natives of level object files (Task_DeclareParameters, Task_New), the
// script run around them, and the writer. A run keeps its own load state, so a level script that
// runs another one gets back its own state afterwards; the tasks a run creates at its top level are
// remembered until it ends, so that a run that fails can take them all back.
#include "app/taskfiles.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "base/appcontext.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/tempfile.h"
#include "script/script.h"

// One declared value of a type: the label and the parameter type its values are written in; and,
// once a task of the type was read, the entry of its parameter list that the label found and
// whether the value is parsed into it, kept for that list (as long as it has as many entries), so
// that the next task of the type needs no look-up.
struct TaskFilesDeclared {
    char zLabel[256];
    int32 eType;
    const ParamList* ptSeenList;
    int32 nSeenCount;
    ParamListEntry* ptEntry;
    int isParsed;
};

// The state of one level-script run.
struct TaskFilesLoad {
    const char* zFile;
    int32 nLine;
    void** ppxTaskNewContext;  // where Task_New's context (the parent of the tasks it makes) is kept
    int isAllowed;  // clear while a task's values are read: a Task_New there is out of place
    int32 nDepth;
    int isInsertFirst;
    QTask* ptFirst;
    // The top-level tasks, owed "UpdateInternalDataAfterLoad" (held as the engine's deferred-event
    // queue holds them: a reference each would exhaust the fixed reference pool on a large level).
    std::vector<QTask*> aptTopLevel;
    int isFailed;
};

static struct {
    uint16 ePrintQTaskInfo, eGetUniqueQTaskName, eSaveTask, eAllowSaveTask, eGetLevelQTaskRange;
    uint16 eRegisterLevelScriptSymbols, eRemoveLevelScriptSymbols, eUpdateInternalDataAfterLoad;
    TaskFilesLoad* ptLoad;  // the run in progress, null outside one
    char zLoadError[1024];
    char zSaveError[FILE_MAXPATH * 2 + 128];
    char zUnwritten[FILE_MAXPATH];  // the first file a parameter's writer could not write
    int isLineTooLong;  // a task's line did not fit the writer's buffer: the text is incomplete
} taskfiles;

static std::vector<TaskFilesDeclared> taskfiles_atDeclared[QTASK_MAX_QTASK_TYPES];

uint16 TaskFiles_GetPrintQTaskInfoEvent(void) { return taskfiles.ePrintQTaskInfo; }
uint16 TaskFiles_GetUniqueQTaskNameEvent(void) { return taskfiles.eGetUniqueQTaskName; }
uint16 TaskFiles_GetSaveTaskEvent(void) { return taskfiles.eSaveTask; }
uint16 TaskFiles_GetAllowSaveTaskEvent(void) { return taskfiles.eAllowSaveTask; }
uint16 TaskFiles_GetLevelQTaskRangeEvent(void) { return taskfiles.eGetLevelQTaskRange; }
uint16 TaskFiles_GetRegisterLevelScriptSymbolsEvent(void) { return taskfiles.eRegisterLevelScriptSymbols; }
uint16 TaskFiles_GetRemoveLevelScriptSymbolsEvent(void) { return taskfiles.eRemoveLevelScriptSymbols; }
uint16 TaskFiles_GetUpdateInternalDataAfterLoadEvent(void) { return taskfiles.eUpdateInternalDataAfterLoad; }
const char* Level_GetLastError(void) { return taskfiles.zLoadError; }
const char* ObjectFile_GetLastError(void) { return taskfiles.zSaveError; }

void ObjectFile_ReportUnwrittenFile(const char* zFile) {
    if (!taskfiles.zUnwritten[0]) snprintf(taskfiles.zUnwritten, sizeof(taskfiles.zUnwritten), "%s", zFile);
}

/*
==============================================================================
SAVE PERMISSIONS
==============================================================================
*/

static void TaskFiles_SetPermission(void* pxContext, int32 isFirst, int32 isSaveTask, int32 isSaveChildren) {
    SaveTaskPermission* ptPermission = (SaveTaskPermission*)pxContext;
    ptPermission->isFirst = isFirst;
    ptPermission->isSaveTask = isSaveTask;
    ptPermission->isSaveChildren = isSaveChildren;
}

void TaskFiles_AllowSaveAll(QTask*, void* pxContext) { TaskFiles_SetPermission(pxContext, 1, 1, 1); }
void TaskFiles_AllowSaveNoChildren(QTask*, void* pxContext) { TaskFiles_SetPermission(pxContext, 1, 1, 0); }
void TaskFiles_AllowSaveNone(QTask*, void* pxContext) { TaskFiles_SetPermission(pxContext, 0, 0, 0); }
void TaskFiles_AllowSaveFirstFlag(QTask*, void* pxContext) { TaskFiles_SetPermission(pxContext, 1, 0, 0); }

void TaskFiles_LinkAllowSave(uint16 eQTaskType, int32 eSaveMode) {
    static const QTaskEventHandler apfAnswer[] = {nullptr, TaskFiles_AllowSaveAll, TaskFiles_AllowSaveNoChildren,
                                                  TaskFiles_AllowSaveNone, TaskFiles_AllowSaveFirstFlag};
    QCHECK((uint32)eSaveMode < Q_ARRAYSIZE(apfAnswer), "TaskFiles_LinkAllowSave: save mode %d", eSaveMode);
    if (apfAnswer[eSaveMode])
        QTask_LinkQTaskEventHandler(eQTaskType, taskfiles.eAllowSaveTask, apfAnswer[eSaveMode], __FILE__, __LINE__);
}
void TaskFiles_LinkAllowSaveAll(uint16 eQTaskType) { TaskFiles_LinkAllowSave(eQTaskType, TASKFILES_SAVE_ALL); }
void TaskFiles_LinkAllowSaveNoChildren(uint16 eQTaskType) {
    TaskFiles_LinkAllowSave(eQTaskType, TASKFILES_SAVE_NO_CHILDREN);
}
void TaskFiles_LinkAllowSaveNone(uint16 eQTaskType) { TaskFiles_LinkAllowSave(eQTaskType, TASKFILES_SAVE_NONE); }
void TaskFiles_LinkAllowSaveFirstFlag(uint16 eQTaskType) {
    TaskFiles_LinkAllowSave(eQTaskType, TASKFILES_SAVE_FIRST_FLAG);
}

/*
==============================================================================
THE NATIVES
==============================================================================
*/

static void TaskFiles_ClearDeclarations(void) {
    for (std::vector<TaskFilesDeclared>& atDeclared : taskfiles_atDeclared) atDeclared.clear();
}

// The run fails: the first reason is kept, the script is asked to stop, and every further
// Task_New of the run does nothing.
static void TaskFiles_FailLoad(TaskFilesLoad* ptLoad, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
static void TaskFiles_FailLoad(TaskFilesLoad* ptLoad, const char* zFormat, ...) {
    if (ptLoad->isFailed) return;
    ptLoad->isFailed = 1;
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(taskfiles.zLoadError, sizeof(taskfiles.zLoadError), zFormat, tArgs);
    va_end(tArgs);
    Script_SetErrorFlag();
}

static ScriptValue* TaskFiles_NativeDeclareParameters(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    int32 nArgs = Script_GetNumberOfArguments(ptArgList);
    char zText[256];
    uint16 eQTaskType = QTaskType_Find(Script_GetStringArg(ptArgList, 0, zText, sizeof(zText)));
    if (!QTaskType_IsUsed(eQTaskType)) return ptResult;
    std::vector<TaskFilesDeclared>& atDeclared = taskfiles_atDeclared[eQTaskType];
    atDeclared.clear();
    int isFailed = (nArgs - 1) % 2 != 0;
    for (int32 i = 1; i + 1 < nArgs; i += 2) {
        TaskFilesDeclared tDeclared = {};
        Script_GetStringArg(ptArgList, i, tDeclared.zLabel, sizeof(tDeclared.zLabel));
        tDeclared.eType = ParamType_Find(Script_GetStringArg(ptArgList, i + 1, zText, sizeof(zText)));
        if (tDeclared.eType == PARAMTYPE_NONE) isFailed = 1;
        else atDeclared.push_back(tDeclared);
    }
    // A declaration that cannot be read whole is no declaration.
    if (isFailed) atDeclared.clear();
    return ptResult;
}

// Reads the declared values of a new task into its fields; false when the arguments do not hold them.
static int TaskFiles_ParseDeclared(TaskFilesLoad* ptLoad, QTask* ptQTask, ParamList* ptList, ScriptArgList* ptArgList,
                                   int32* pnIndex) {
    std::vector<TaskFilesDeclared>& atDeclared = taskfiles_atDeclared[QTask_GetType(ptQTask)];
    ParamParseContext tParse;
    memset(&tParse, 0, sizeof(tParse));
    tParse.nIndex = *pnIndex;
    tParse.ptArgList = ptArgList;
    tParse.zFile = ptLoad->zFile;
    tParse.nLine = ptLoad->nLine;
    // All values must be there before any is read: a short statement changes nothing.
    int64 nNeeded = 0;
    for (const TaskFilesDeclared& tDeclared : atDeclared) nNeeded += ParamType_GetCount(tDeclared.eType, &tParse);
    if (!TaskParams_HasArgs(&tParse, (int32)(nNeeded < 0x7FFFFFFF ? nNeeded : 0x7FFFFFFF))) {
        TaskFiles_FailLoad(ptLoad, "%s", tParse.zError);
        return 0;
    }
    for (TaskFilesDeclared& tDeclared : atDeclared) {
        if (tDeclared.ptSeenList != ptList || tDeclared.nSeenCount != ptList->nCount) {
            tDeclared.ptSeenList = ptList;
            tDeclared.nSeenCount = ptList->nCount;
            tDeclared.ptEntry = ParamList_Find(ptList, tDeclared.zLabel);
            tDeclared.isParsed = tDeclared.ptEntry && ParamType_IsCompatible(tDeclared.ptEntry->eType, tDeclared.eType) &&
                                 ParamType_HasEvent(tDeclared.eType, PARAM_EVENT_PARSE);
        }
        ParamListEntry* ptEntry = tDeclared.ptEntry;
        tParse.ptEntry = ptEntry;
        if (tDeclared.isParsed) {
            ParamType_CallEvent(tDeclared.eType, (char*)ptQTask + ptEntry->nOffset, PARAM_EVENT_PARSE, &tParse);
        } else {
            tParse.nIndex += ParamType_GetCount(tDeclared.eType, &tParse);
        }
        if (tParse.isFailed) {
            TaskFiles_FailLoad(ptLoad, "%s", tParse.zError);
            return 0;
        }
    }
    *pnIndex = tParse.nIndex;
    return 1;
}

static ScriptValue* TaskFiles_NativeTaskNew(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgList) {
    int32 nArgs = Script_GetNumberOfArguments(ptArgList);
    ScriptValue_SetInt(ptResult, nArgs);
    TaskFilesLoad* ptLoad = taskfiles.ptLoad;
    if (!ptLoad || ptLoad->isFailed) return ptResult;
    if (!ptLoad->isAllowed || nArgs < 3) {
        TaskFiles_FailLoad(ptLoad, "Too few parameters in line %d of file '%s'", ptLoad->nLine, ptLoad->zFile);
        return ptResult;
    }
    ptLoad->nLine = Script_GetArgumentLine(ptArgList, 0);
    int32 nId = Script_GetIntArg(ptArgList, 0);
    char zType[100], zName[64];
    Script_GetStringArg(ptArgList, 1, zType, sizeof(zType));
    Script_GetStringArg(ptArgList, 2, zName, sizeof(zName));
    uint16 eQTaskType = QTaskType_Find(zType);
    if (!QTaskType_IsUsed(eQTaskType)) {
        TaskFiles_FailLoad(ptLoad, "Unknown task type '%s' in line %d of file '%s'", zType, ptLoad->nLine,
                           ptLoad->zFile);
        return ptResult;
    }
    if (ptLoad->nDepth >= TASKFILES_MAX_DEPTH) {
        TaskFiles_FailLoad(ptLoad, "Task_New nested deeper than %d in line %d of file '%s'", TASKFILES_MAX_DEPTH,
                           ptLoad->nLine, ptLoad->zFile);
        return ptResult;
    }
#if Q_CHECKING
    // The checking flavour tracks a fixed number of live tasks; a file must not reach it.
    if (QTask_GetNumberOfQTasks() >= QTASK_MAX_QTASKS - 1) {
        TaskFiles_FailLoad(ptLoad, "Too many tasks in line %d of file '%s'", ptLoad->nLine, ptLoad->zFile);
        return ptResult;
    }
#endif
    if (nId >= LEVELQTASKID_MAX) {
        TaskFiles_FailLoad(ptLoad, "LevelQTaskID %d out of range in line %d of file '%s'", nId, ptLoad->nLine,
                           ptLoad->zFile);
        return ptResult;
    }
    ptLoad->nDepth++;
    QTask* ptParent = (QTask*)pxData;
    QTask* ptQTask = ptLoad->isInsertFirst ? QTask_NewFirst(ptParent, eQTaskType, nullptr, ptLoad->zFile, ptLoad->nLine)
                                           : QTask_New(ptParent, eQTaskType, nullptr, ptLoad->zFile, ptLoad->nLine);
    ptLoad->isInsertFirst = 0;
    if (!ptLoad->ptFirst) ptLoad->ptFirst = ptQTask;
    // A top-level task is owed its after-load event, and is what a failed run takes back.
    if (ptLoad->nDepth == 1) ptLoad->aptTopLevel.push_back(ptQTask);
    if (zName[0]) TaskName_Set(ptQTask, zName);
    if (nId >= 0) {
        // A later task of the file with the same id takes the id over.
        LevelQTaskID_ClearInUse(nId);
        LevelQTaskID_Set(nId, ptQTask);
    }
    int32 nIndex = 3;
    ParamList* ptList = nullptr;
    QTask_TriggerOptionalQTaskEvent(ptQTask, TaskParams_GetParameterListEvent(), &ptList);
    if (ptList) {
        ptLoad->isAllowed = 0;
        int isParsed = TaskFiles_ParseDeclared(ptLoad, ptQTask, ptList, ptArgList, &nIndex);
        ptLoad->isAllowed = 1;
        if (!isParsed) {
            ptLoad->nDepth--;
            return ptResult;
        }
    }
    if (nId >= 0) QTask_TriggerOptionalQTaskEventNoContext(ptQTask, taskfiles.eRegisterLevelScriptSymbols);
    int32 isLoading = 1;
    QTask_TriggerOptionalQTaskEvent(ptQTask, TaskParams_GetUpdateInternalDataEvent(), &isLoading);
    // Arguments are evaluated when read: reading the rest runs the nested Task_New statements,
    // each of which creates a child of this task.
    *ptLoad->ppxTaskNewContext = ptQTask;
    for (int32 i = nIndex; i < nArgs && !ptLoad->isFailed; i++) (void)Script_GetIntArg(ptArgList, i);
    *ptLoad->ppxTaskNewContext = pxData;
    ptLoad->nDepth--;
    return ptResult;
}

/*
==============================================================================
RUNNING LEVEL SCRIPTS
==============================================================================
*/

// Deletes what a failed run created at its top level. Below a parent only tasks that are still
// its children are deleted, so one that a handler deleted during the run is not deleted twice.
static void TaskFiles_TakeBack(TaskFilesLoad* ptLoad, QTask* ptParent) {
    std::unordered_set<QTask*> tAlive;
    if (ptParent) {
        for (QTask* ptChild = QTask_GetFirstChild(ptParent); ptChild; ptChild = QTask_GetNextSibling(ptChild))
            tAlive.insert(ptChild);
    }
    for (QTask* ptQTask : ptLoad->aptTopLevel) {
        if (ptParent && !tAlive.erase(ptQTask)) continue;
        LevelQTaskID_ClearTask(ptQTask);
        QTask_Delete(ptQTask);
    }
}

// The run of a file that an object of another file includes (a sub-level) has declarations of its
// own: the including file's are kept aside and are back for the rest of that file.
struct TaskFilesOuterDeclarations {
    std::vector<std::vector<TaskFilesDeclared>> aatSaved;
    explicit TaskFilesOuterDeclarations(int isNested) {
        if (!isNested) return;
        aatSaved.resize(QTASK_MAX_QTASK_TYPES);
        for (int32 i = 0; i < QTASK_MAX_QTASK_TYPES; i++) aatSaved[i].swap(taskfiles_atDeclared[i]);
    }
    ~TaskFilesOuterDeclarations() {
        if (aatSaved.empty()) return;
        for (int32 i = 0; i < QTASK_MAX_QTASK_TYPES; i++) taskfiles_atDeclared[i].swap(aatSaved[i]);
    }
};

QTask* Level_RunScript(const char* zFile, QTask* ptParent, int isInsertFirst) {
    const TaskFilesOuterDeclarations tOuter(taskfiles.ptLoad != nullptr);
    TaskFiles_ClearDeclarations();
    Script_SetSymbolContext("Task_New", ptParent);
    taskfiles.zLoadError[0] = 0;
    Script* ptScript = Script_Load(zFile);
    if (!ptScript) {
        // A file that is there but cannot run (its compiled form refused) fails the load; a file
        // that is not there leaves no reason.
        const char* zWhy = Script_GetLoadFailure();
        if (zWhy[0]) snprintf(taskfiles.zLoadError, sizeof(taskfiles.zLoadError), "%s", zWhy + 1);
        return nullptr;
    }
    TaskFilesLoad tLoad;
    tLoad.zFile = zFile;
    tLoad.nLine = 0;
    tLoad.ppxTaskNewContext = Script_GetSymbolContextSlot("Task_New");
    tLoad.isAllowed = 1;
    tLoad.nDepth = 0;
    tLoad.isInsertFirst = isInsertFirst;
    tLoad.ptFirst = nullptr;
    tLoad.isFailed = 0;
    TaskFilesLoad* ptOuter = taskfiles.ptLoad;
    taskfiles.ptLoad = &tLoad;
    Script_Run(ptScript);
    Script_Free(ptScript);
    taskfiles.ptLoad = ptOuter;
    if (tLoad.isFailed) {
        TaskFiles_TakeBack(&tLoad, ptParent);
        return nullptr;
    }
    for (QTask* ptQTask : tLoad.aptTopLevel)
        QTask_TriggerEventRecursiveNoContext(ptQTask, taskfiles.eUpdateInternalDataAfterLoad);
    return tLoad.ptFirst;
}

void Level_Load(const char* zFile, int32 nTickRate) {
    // A script that is missing or that failed (an empty one creates nothing and is no failure).
    if (!Level_RunScript(zFile, Level_GetCurrentDynamic(), 0) && (taskfiles.zLoadError[0] || !Script_Exists(zFile)))
        Error_FatalExit("Level_Load(): Couldn't load script: %s%s%s", zFile, taskfiles.zLoadError[0] ? "\n" : "",
                        taskfiles.zLoadError);
    Level_ResetClock(nTickRate);
}

void Level_LoadObjects(const char* zDirectory, int32 nTickRate) {
    char zFile[FILE_MAXPATH];
    LevelQTaskID_ClearAll();
    snprintf(zFile, sizeof(zFile), "%s/objects.qsc", zDirectory);
    Level_RunScript(zFile, Level_GetCurrentLevel(), 0);
    Level_ResetClock(nTickRate);
}

/*
==============================================================================
WRITING
==============================================================================
*/

int32 ObjectFile_Reflow(char* pcOut, int32 nOutSize, const char* zLine, int32 nIndent) {
    if (nOutSize <= 0) return 0;
    int32 n = 0;
    auto put = [&](char c) {
        if (n < nOutSize - 1) pcOut[n++] = c;
    };
    auto breakLine = [&]() {
        put('\r');
        put('\n');
        for (int32 i = 0; i < nIndent; i++) put(' ');
    };
    int32 nColumn = 0;
    const char* pc = zLine;
    while (*pc == ' ') pc++;
    while (*pc) {
        // One word: up to a blank outside double quotes. An escaped quote does not end a quoted
        // text, so that a text with quotes and blanks in it keeps its blanks.
        int isInside = 0;
        while (*pc && (isInside || *pc != ' ')) {
            if (isInside && *pc == '\\' && pc[1]) {
                put(*pc++);
                nColumn++;
            } else if (*pc == '"') {
                isInside = !isInside;
            }
            put(*pc++);
            nColumn++;
        }
        while (*pc == ' ') pc++;
        if (nColumn >= TASKFILES_REFLOW_WIDTH) {
            breakLine();
            nColumn = 0;
        } else if (*pc) {
            put(' ');
            nColumn++;
        }
    }
    pcOut[n] = 0;
    return n;
}

// Appends the re-flowed line to the text.
static void ObjectFile_AppendReflowed(std::string* pzOut, const char* zLine, char* pcWork, int32 nIndent) {
    int32 nLength = ObjectFile_Reflow(pcWork, TASKFILES_WORK_SIZE, zLine, nIndent);
    pzOut->append(pcWork, (size_t)nLength);
}

// Appends ", " and the text of every entry flagged for files, reading from the task.
static int32 ObjectFile_AppendValues(char* pcLine, int32 nUsed, ParamList* ptList, QTask* ptQTask) {
    for (int32 i = 0; ptList && i < ptList->nCount; i++) {
        ParamListEntry* ptEntry = &ptList->ptEntries[i];
        if (!(ptEntry->bFlags & PARAM_FLAG_FILE)) continue;
        if (nUsed + 3 >= TASKFILES_LINE_SIZE) {
            taskfiles.isLineTooLong = 1;
            break;
        }
        pcLine[nUsed++] = ',';
        pcLine[nUsed++] = ' ';
        nUsed += ParamType_Write(ptEntry->eType, (char*)ptQTask + ptEntry->nOffset, ptEntry, 1, pcLine + nUsed,
                                 TASKFILES_LINE_SIZE - nUsed);
    }
    if (nUsed >= TASKFILES_LINE_SIZE - 1) taskfiles.isLineTooLong = 1;
    return nUsed;
}

// The recursive writer: one task's statement with its written children; false when the task
// may not be written.
static int ObjectFile_WriteTask(std::string* pzOut, QTask* ptQTask, const char* zPrefix, int32 nDepth, int isAssignIds,
                                char* pcLine, char* pcWork) {
    SaveTaskPermission tPermission = {0, 0, 0};
    if (!QTask_GetQTaskEventHandler(QTask_GetType(ptQTask), taskfiles.eAllowSaveTask)) return 0;
    QTask_TriggerQTaskEvent(ptQTask, taskfiles.eAllowSaveTask, &tPermission);
    if (!tPermission.isSaveTask) return 0;
    ParamList* ptList = nullptr;
    QTask_TriggerOptionalQTaskEvent(ptQTask, TaskParams_GetParameterListEvent(), &ptList);
    QTask_TriggerOptionalQTaskEvent(ptQTask, taskfiles.eSaveTask, nullptr);
    pzOut->append(zPrefix);
    pzOut->append((size_t)nDepth, ' ');
    if (isAssignIds && LevelQTaskID_FindInUse(ptQTask) < 0) LevelQTaskID_Assign(ptQTask);
    int32 nUsed = snprintf(pcLine, TASKFILES_LINE_SIZE, "Task_New(%d, \"%s\", \"\"", LevelQTaskID_FindInUse(ptQTask),
                           QTaskType_GetName(QTask_GetType(ptQTask)));
    ObjectFile_AppendValues(pcLine, nUsed, ptList, ptQTask);
    ObjectFile_AppendReflowed(pzOut, pcLine, pcWork, nDepth + 2);
    if (tPermission.isSaveChildren) {
        for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild))
            ObjectFile_WriteTask(pzOut, ptChild, ",\r\n", nDepth + 2, isAssignIds, pcLine, pcWork);
    }
    pzOut->append(nDepth == 0 ? ");\r\n" : ")");
    return 1;
}

static void ObjectFile_MarkTypes(QTask* ptQTask, uint8* aisUsed) {
    aisUsed[QTask_GetType(ptQTask)] = 1;
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild))
        ObjectFile_MarkTypes(ptChild, aisUsed);
}

char* ObjectFile_Format(QTask* ptRoot, int isSingle, int isAssignIds, int32* pnSize) {
    char* pcLine = (char*)MEM_ALLOC(TASKFILES_LINE_SIZE, 1);
    char* pcWork = (char*)MEM_ALLOC(TASKFILES_WORK_SIZE, 1);
    std::string zOut;
    taskfiles.isLineTooLong = 0;
    // Declarations of every type in the tree, written or not, in type order.
    static uint8 aisUsed[QTASK_MAX_QTASK_TYPES];
    memset(aisUsed, 0, sizeof(aisUsed));
    ObjectFile_MarkTypes(ptRoot, aisUsed);
    for (int32 eType = 0; eType < QTASK_MAX_QTASK_TYPES; eType++) {
        if (!aisUsed[eType]) continue;
        ParamList* ptList = TaskParams_GetList((uint16)eType);
        if (!ptList) continue;
        int32 nUsed = snprintf(pcLine, TASKFILES_LINE_SIZE, "Task_DeclareParameters(\"%s\"",
                               QTaskType_GetName((uint16)eType));
        for (int32 i = 0; i < ptList->nCount && nUsed < TASKFILES_LINE_SIZE; i++) {
            const ParamListEntry* ptEntry = &ptList->ptEntries[i];
            if (!(ptEntry->bFlags & PARAM_FLAG_FILE)) continue;
            nUsed += snprintf(pcLine + nUsed, (size_t)(TASKFILES_LINE_SIZE - nUsed), ", \"%s\", \"%s\"", ptEntry->zLabel,
                              ParamType_GetName(ptEntry->eType));
        }
        if (nUsed < TASKFILES_LINE_SIZE) snprintf(pcLine + nUsed, (size_t)(TASKFILES_LINE_SIZE - nUsed), ");\n");
        ObjectFile_AppendReflowed(&zOut, pcLine, pcWork, 2);
    }
    if (isSingle) {
        ObjectFile_WriteTask(&zOut, ptRoot, "", 0, isAssignIds, pcLine, pcWork);
    } else {
        for (QTask* ptChild = QTask_GetFirstChild(ptRoot); ptChild; ptChild = QTask_GetNextSibling(ptChild))
            ObjectFile_WriteTask(&zOut, ptChild, "", 0, isAssignIds, pcLine, pcWork);
    }
    Mem_Free(pcWork);
    Mem_Free(pcLine);
    char* pcText = (char*)MEM_ALLOC((int32)zOut.size() + 1, 1);
    memcpy(pcText, zOut.c_str(), zOut.size() + 1);
    *pnSize = (int32)zOut.size();
    return pcText;
}

// Devices tell a write's success differently ("LOCAL:" counts records, not bytes): nothing
// written means failure.
static int TaskFiles_Write(File* ptFile, const void* pxData, int32 nSize) {
    return nSize == 0 || File_Write(ptFile, pxData, nSize) > 0;
}

// What a task file's temporary name ends in, after the target's name, process id and count.
#define TASKFILES_TEMP_SUFFIX ".tmp"

File* TaskFiles_OpenTemp(const char* zFile, char* zTemp) {
    return TempFile_Open(zTemp, TEMPFILE_NAME_SIZE, zFile, TASKFILES_TEMP_SUFFIX);
}

int TaskFiles_CommitTemp(File* ptFile, const char* zTemp, const char* zFile, int isComplete) {
    return TempFile_Commit(ptFile, zTemp, zFile, isComplete);
}

int TaskFiles_WriteWhole(const char* zFile, const void* pxData, int32 nSize) {
    char zTemp[TEMPFILE_NAME_SIZE];
    File* ptFile = TaskFiles_OpenTemp(zFile, zTemp);
    if (!ptFile) return 0;
    return TaskFiles_CommitTemp(ptFile, zTemp, zFile, TaskFiles_Write(ptFile, pxData, nSize));
}

int ObjectFile_Save(const char* zFile, QTask* ptRoot, int isSingle, int isAssignIds) {
    taskfiles.zSaveError[0] = 0;
    taskfiles.zUnwritten[0] = 0;
    int32 nSize = 0;
    char* pcText = ObjectFile_Format(ptRoot, isSingle, isAssignIds, &nSize);
    if (taskfiles.isLineTooLong) {
        Mem_Free(pcText);
        snprintf(taskfiles.zSaveError, sizeof(taskfiles.zSaveError),
                 "A task's line is longer than %d bytes\nObject file '%s' not saved.", TASKFILES_LINE_SIZE, zFile);
        return 0;
    }
    // A complete file that cannot take the target's place (a folder there, say) is kept beside it
    // under its temporary name: the new objects are not lost, and the message says where they are.
    char zTemp[TEMPFILE_NAME_SIZE];
    File* ptFile = TaskFiles_OpenTemp(zFile, zTemp);
    int eWritten = ptFile ? TempFile_CommitOrKeep(ptFile, zTemp, zFile, TaskFiles_Write(ptFile, pcText, nSize))
                          : TEMPFILE_FAILED;
    Mem_Free(pcText);
    if (eWritten == TEMPFILE_KEPT) {
        snprintf(taskfiles.zSaveError, sizeof(taskfiles.zSaveError), "Failed to write to file '%s'\nSaved to backup file: '%s'",
                 zFile, zTemp);
        return 0;
    }
    if (eWritten != TEMPFILE_REPLACED) {
        // The message names the temporary file tried: its name less the suffix the text adds.
        size_t nLength = strlen(zTemp), nSuffix = strlen(TASKFILES_TEMP_SUFFIX);
        std::string zTempBase = nLength >= nSuffix ? std::string(zTemp, nLength - nSuffix) : std::string(zFile);
        snprintf(taskfiles.zSaveError, sizeof(taskfiles.zSaveError),
                 "Failed to write to temporary file: '%s.tmp'. \nObject file '%s' not saved.", zTempBase.c_str(),
                 zFile);
        return 0;
    }
    if (AppContext_UseCompiledScripts()) Script_Compile(zFile);
    if (taskfiles.zUnwritten[0]) {
        snprintf(taskfiles.zSaveError, sizeof(taskfiles.zSaveError),
                 "Object file '%s' saved, but '%s' could not be written", zFile, taskfiles.zUnwritten);
        return 0;
    }
    return 1;
}

/*
==============================================================================
START AND END
==============================================================================
*/

void TaskFiles_Init(void) {
    TaskFiles_ClearDeclarations();
    memset(&taskfiles, 0, sizeof(taskfiles));
    uint16 eBase = QTask_GetBaseType();
    taskfiles.ePrintQTaskInfo = QTask_NewQTaskEvent(eBase, "PrintQTaskInfo");
    taskfiles.eGetUniqueQTaskName = QTask_NewQTaskEvent(eBase, "GetUniqueQTaskName");
    taskfiles.eSaveTask = QTask_NewQTaskEvent(eBase, "SaveTask");
    taskfiles.eAllowSaveTask = QTask_NewQTaskEvent(eBase, "AllowSaveTask");
    taskfiles.eGetLevelQTaskRange = QTask_NewQTaskEvent(eBase, "GetLevelQTaskRange");
    taskfiles.eRegisterLevelScriptSymbols = QTask_NewQTaskEventNoContext(eBase, "RegisterLevelScriptSymbols");
    taskfiles.eRemoveLevelScriptSymbols = QTask_NewQTaskEventNoContext(eBase, "RemoveLevelScriptSymbols");
    taskfiles.eUpdateInternalDataAfterLoad = QTask_NewQTaskEventNoContext(eBase, "UpdateInternalDataAfterLoad");
    LevelQTaskID_Init(taskfiles.eGetLevelQTaskRange, taskfiles.eGetUniqueQTaskName);
    Level_RegisterContainerTypes();
    TaskParams_RegisterBuiltInTypes();
    Script_RegisterFunction("Task_New", TaskFiles_NativeTaskNew, nullptr, -1);
    Script_RegisterFunction("Task_DeclareParameters", TaskFiles_NativeDeclareParameters, nullptr, -1);
}

static QTask* objectfile_ptRoot = nullptr;

void ObjectFile_SetRootTask(QTask* ptRoot) { objectfile_ptRoot = ptRoot; }
QTask* ObjectFile_GetRootTask(void) { return objectfile_ptRoot; }

void TaskFiles_Exit(void) {
    objectfile_ptRoot = nullptr;
    LevelQTaskID_Exit();
    TaskFiles_ClearDeclarations();
    Script_UnregisterSymbol("Task_DeclareParameters");
    Script_UnregisterSymbol("Task_New");
    TaskParams_UnregisterBuiltInTypes();
    QTask_DeleteEventNoContext(taskfiles.eUpdateInternalDataAfterLoad);
    QTask_DeleteEventNoContext(taskfiles.eRemoveLevelScriptSymbols);
    QTask_DeleteEventNoContext(taskfiles.eRegisterLevelScriptSymbols);
    QTask_DeleteEvent(taskfiles.eGetLevelQTaskRange);
    QTask_DeleteEvent(taskfiles.eAllowSaveTask);
    QTask_DeleteEvent(taskfiles.eSaveTask);
    QTask_DeleteEvent(taskfiles.eGetUniqueQTaskName);
    QTask_DeleteEvent(taskfiles.ePrintQTaskInfo);
    Level_UnregisterContainerTypes();
}
