// Task types and tasks: the registry of types (ids, names, sizes, single inheritance, instance
// pools) and the life of task instances in the one tree of tasks: creation, moves, deletion of
// whole subtrees, lookups, counters and the leak report. Type ids index fixed tables, so every
// per-type fact is one array access away; no name is compared after registration.
#include "task/qtask.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/mem.h"
#include "base/warninglog.h"
#include "script/script.h"
#include "task/qtaskprivate.h"

// Instances hold pointers and their types' fields may be doubles; the heap and the pools hand
// them out at this alignment.
#define QTASK_ALIGNMENT 64

QTaskType QTask_atQTaskType[QTASK_MAX_QTASK_TYPES];
uint16 QTask_eQTaskNotDeallocated;

static uint16 QTask_eBaseQTaskType;
static int32 QTask_nQTask;
static int32 QTask_nMaxQTask;
static int32 QTask_nQTaskType;
static int32 QTask_nMaxQTaskType;

#if Q_CHECKING
// The live-task table: every task alive, with the source line that created it. A free entry has
// a null task; QTask_nLiveFreeHint is never above the lowest free entry, so the search for the
// first free entry starts there instead of at 0.
struct QTaskLiveEntry {
    QTask* ptQTask;
    const char* zFile;
    int32 nLine;
};
static QTaskLiveEntry QTask_atLiveQTask[QTASK_MAX_QTASKS];
static int32 QTask_nLiveFreeHint;
#endif

static QTaskType* QTaskType_Get(uint16 eQTaskType) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "Task type out of range (value = %d)", (int)eQTaskType);
    QASSERT_TEXT(QTask_atQTaskType[eQTaskType].isUsed, "Task type not defined (value = %d)", (int)eQTaskType);
    return &QTask_atQTaskType[eQTaskType];
}

/*
=====================================================================
TYPE REGISTRY
=====================================================================
*/

uint16 QTaskType_New(const char* zName, int32 nSize, uint16 eBaseQTaskType, int32 nPoolBlocks, int isInheritMemPool) {
    QASSERT(zName);
    QASSERT(!isInheritMemPool);
    (void)isInheritMemPool;
    // A record smaller than the task record, or than its base's record, would let the base's
    // handlers and the zeroing write past the instance.
    QCHECK(nSize >= (int32)sizeof(QTask), "QTask type \"%s\": size %d below the task record", zName, (int)nSize);
    if (eBaseQTaskType != QTASK_TYPE_UNDEFINED) {
        const QTaskType* ptBase = QTaskType_Get(eBaseQTaskType);
        QCHECK(nSize >= ptBase->nSize, "QTask type \"%s\": size %d below its base \"%s\"", zName, (int)nSize,
               ptBase->zName);
    }
#if Q_CHECKING
    for (const QTaskType& tType : QTask_atQTaskType)
        if (tType.isUsed && strcmp(tType.zName, zName) == 0) Error_FatalExit("QTask type name \"%s\" not unique", zName);
#endif
    QTask_nQTaskType++;
    QTask_nMaxQTaskType = std::max(QTask_nMaxQTaskType, QTask_nQTaskType);
    uint16 eQTaskType = 0;
    while (eQTaskType < QTASK_MAX_QTASK_TYPES && QTask_atQTaskType[eQTaskType].isUsed) eQTaskType++;
    if (eQTaskType == QTASK_MAX_QTASK_TYPES) Error_FatalExit("Unable to allocate task type");

    QTaskType* ptType = &QTask_atQTaskType[eQTaskType];
    memset(ptType, 0, sizeof(*ptType));
    ptType->isUsed = 1;
    ptType->zName = zName;
    ptType->nSize = nSize;
    ptType->eBaseQTaskType = eBaseQTaskType;
    ptType->bQTaskGroup = eBaseQTaskType != QTASK_TYPE_UNDEFINED ? QTask_atQTaskType[eBaseQTaskType].bQTaskGroup
                                                                  : QTASK_GROUP_ALWAYS;
#if Q_CHECKING
    ptType->nPoolBlocks = nPoolBlocks;
#endif
    if (nPoolBlocks > 0) {
        // No growth: once the pool is used up, further instances come from the heap.
        MemPool_Init(&ptType->tMemPool, nSize, nPoolBlocks, 0, QTASK_ALIGNMENT);
        ptType->hasMemPool = 1;
    }
    QTaskEvent_InheritColumn(eQTaskType, eBaseQTaskType);
    QTask_UpdateProperties();
    return eQTaskType;
}

void QTaskType_Delete(uint16 eQTaskType) {
    QCHECK(QTaskType_IsInRange(eQTaskType), "Task type out of range (value = %d)", (int)eQTaskType);
    QTaskType* ptType = &QTask_atQTaskType[eQTaskType];
    QASSERT_TEXT(ptType->isUsed, "QTaskType_Delete: Failed to deallocate task type");
    if (!ptType->isUsed) return;
    if (ptType->hasMemPool) MemPool_Exit(&ptType->tMemPool);
    ptType->hasMemPool = 0;
    ptType->isUsed = 0;
    QTask_nQTaskType--;
}

// The types found last: an object file names the same few types thousands of times over (an
// object and the tag items under it in turn), so the search of every slot is made once per new
// name. Names are unique among used types, so a used slot that still carries the name is the
// answer the search would give.
static uint16 qtask_aeLastFound[4] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
                                      QTASK_TYPE_UNDEFINED};

uint16 QTaskType_Find(const char* zName) {
    for (uint16 eLast : qtask_aeLastFound) {
        if (QTaskType_IsInRange(eLast) && QTask_atQTaskType[eLast].isUsed &&
            strcmp(QTask_atQTaskType[eLast].zName, zName) == 0)
            return eLast;
    }
    for (uint16 e = 0; e < QTASK_MAX_QTASK_TYPES; e++) {
        if (QTask_atQTaskType[e].isUsed && strcmp(QTask_atQTaskType[e].zName, zName) == 0) {
            // The oldest of the remembered types makes room.
            for (size_t i = Q_ARRAYSIZE(qtask_aeLastFound) - 1; i > 0; i--) qtask_aeLastFound[i] = qtask_aeLastFound[i - 1];
            return qtask_aeLastFound[0] = e;
        }
    }
    return QTASK_TYPE_UNDEFINED;
}

uint16 QTaskType_FindOrFail(const char* zName) {
    uint16 eQTaskType = QTaskType_Find(zName);
    if (eQTaskType == QTASK_TYPE_UNDEFINED) Error_FatalExit("QTask type \"%s\" not defined", zName);
#if Q_CHECKING
    for (uint16 e = eQTaskType + 1; e < QTASK_MAX_QTASK_TYPES; e++)
        if (QTask_atQTaskType[e].isUsed && strcmp(QTask_atQTaskType[e].zName, zName) == 0)
            Error_FatalExit("QTask type \"%s\" not unique", zName);
#endif
    return eQTaskType;
}

const char* QTaskType_GetName(uint16 eQTaskType) { return QTaskType_Get(eQTaskType)->zName; }

int QTaskType_IsUsed(uint16 eQTaskType) {
    return QTaskType_IsInRange(eQTaskType) && QTask_atQTaskType[eQTaskType].isUsed;
}

uint16 QTaskType_GetBase(uint16 eQTaskType) { return QTaskType_Get(eQTaskType)->eBaseQTaskType; }
int32 QTaskType_GetSize(uint16 eQTaskType) { return QTaskType_Get(eQTaskType)->nSize; }

int32 QTaskType_Enumerate(QTaskTypeEnumCallback pfCallback, void* pxUser) {
    int32 nUsed = 0;
    for (uint16 e = 0; e < QTASK_MAX_QTASK_TYPES; e++) {
        const QTaskType* ptType = &QTask_atQTaskType[e];
        if (!ptType->isUsed) continue;
        nUsed++;
        if (pfCallback) {
            QTaskTypeInfo tInfo = {ptType->zName, ptType->nSize, ptType->eBaseQTaskType, e};
            pfCallback(&tInfo, pxUser);
        }
    }
    return nUsed;
}

int QTask_IsQTaskTypeDerived(uint16 eQTaskType, uint16 eBaseQTaskType) {
    QASSERT(eQTaskType != QTASK_TYPE_UNDEFINED && eBaseQTaskType != QTASK_TYPE_UNDEFINED);
    // Every base was in use when its derived type was made, so the chain ends at a root type.
    while (QTaskType_IsInRange(eQTaskType)) {
        if (eQTaskType == eBaseQTaskType) return 1;
        eQTaskType = QTask_atQTaskType[eQTaskType].eBaseQTaskType;
    }
    return 0;
}

uint16 QTask_GetBaseType(void) { return QTask_eBaseQTaskType; }

int32 QTaskType_GetTasksNow(uint16 eQTaskType) {
#if Q_CHECKING
    return QTaskType_Get(eQTaskType)->nTasksNow;
#else
    (void)eQTaskType;
    return 0;
#endif
}

int32 QTaskType_GetTasksMax(uint16 eQTaskType) {
#if Q_CHECKING
    return QTaskType_Get(eQTaskType)->nTasksMax;
#else
    (void)eQTaskType;
    return 0;
#endif
}

/*
=====================================================================
TASKS
=====================================================================
*/

static QTask* QTask_Create(QTask* ptParent, uint16 eQTaskType, void* pxContext, const char* zFile, int32 nLine,
                           int isFirst) {
    QTaskType* ptType = QTaskType_Get(eQTaskType);
#if Q_CHECKING
    QASSERT_TEXT(QTask_nQTask < QTASK_MAX_QTASKS, "Too many tasks");
#else
    (void)zFile;
    (void)nLine;
#endif
    QTask_nQTask++;
    if (QTask_nQTask > QTask_nMaxQTask) QTask_nMaxQTask = QTask_nQTask;
#if Q_CHECKING
    ptType->nTasksNow++;
    ptType->nTasksMax = std::max(ptType->nTasksMax, ptType->nTasksNow);
#endif

    QTask* ptQTask;
    uint8 isFromMemPool = 0;
    if (ptType->hasMemPool && ptType->tMemPool.nAllocatedBlocks < ptType->tMemPool.nBlocks) {
        ptQTask = (QTask*)MemPool_Alloc(&ptType->tMemPool);
        isFromMemPool = 1;
    } else {
        Mem_PushAllocationEnabled(1);
        ptQTask = (QTask*)MEM_ALLOC(ptType->nSize, QTASK_ALIGNMENT);
        Mem_PopAllocationEnabled();
    }

    // The whole record starts zeroed: a reused pool block must not show its last owner's fields.
    memset((void*)ptQTask, 0, (size_t)ptType->nSize);
    List_Init(&ptQTask->tQTaskChildren);
    List_Init(&ptQTask->tQTaskRefList);
    ptQTask->ptParent = ptParent;
    ptQTask->eQTaskType = eQTaskType;
    ptQTask->isFromMemPool = isFromMemPool;

#if Q_CHECKING
    int32 i = QTask_nLiveFreeHint;
    while (QTask_atLiveQTask[i].ptQTask) i++;  // a free entry exists: fewer than the maximum live
    QTask_atLiveQTask[i] = {ptQTask, zFile, nLine};
    QTask_nLiveFreeHint = i + 1;
    ptQTask->nLiveIndex = i;
#endif

    if (ptParent) {
        if (isFirst)
            List_AddHead(&ptParent->tQTaskChildren, &ptQTask->tNode);
        else
            List_AddTail(&ptParent->tQTaskChildren, &ptQTask->tNode);
    }
    // The task is in the tree already, so its Create handler may look at its parent and siblings.
    QTask_TriggerOptionalQTaskEvent(ptQTask, QTASK_EVENT_CREATE, pxContext);
    return ptQTask;
}

QTask* QTask_New(QTask* ptParent, uint16 eQTaskType, void* pxContext, const char* zFile, int32 nLine) {
    return QTask_Create(ptParent, eQTaskType, pxContext, zFile, nLine, 0);
}

QTask* QTask_NewFirst(QTask* ptParent, uint16 eQTaskType, void* pxContext, const char* zFile, int32 nLine) {
    return QTask_Create(ptParent, eQTaskType, pxContext, zFile, nLine, 1);
}

static int QTask_IsLinked(const QTask* ptQTask) { return ptQTask->tNode.ptNext != nullptr; }

void QTask_Delete(QTask* ptQTask) {
    if (!ptQTask) return;
    QTask_Check(ptQTask);
    QASSERT_TEXT(QTask_nQTask > 0, "QTask_Delete: no live task");
    QTask_nQTask--;
    // An iteration in progress that would visit this task next goes on with its next sibling.
    QTask_AdvanceProtectedQTask(ptQTask);
    QTask_TriggerOptionalQTaskEventNoContext(ptQTask, QTASK_EVENT_PREPAREDELETE);
    // The last child is looked up afresh every time: a child's handlers may delete or add siblings.
    while (QTask* ptChild = QTask_GetLastChild(ptQTask)) QTask_Delete(ptChild);
    QTask_TriggerOptionalQTaskEventNoContext(ptQTask, QTASK_EVENT_DELETE);

#if Q_CHECKING
    int32 i = ptQTask->nLiveIndex;
    QASSERT(QTask_atLiveQTask[i].ptQTask == ptQTask);
    QTask_atLiveQTask[i].ptQTask = nullptr;
    QTask_nLiveFreeHint = std::min(QTask_nLiveFreeHint, i);
#endif
    if (!List_IsEmpty(&ptQTask->tQTaskRefList)) QTaskRef_InvalidateAll(ptQTask);
    if (ptQTask->ptParent && QTask_IsLinked(ptQTask)) List_Remove(&ptQTask->tNode);

    QTaskType* ptType = &QTask_atQTaskType[ptQTask->eQTaskType];
#if Q_CHECKING
    ptType->nTasksNow--;
#endif
    if (ptQTask->isFromMemPool)
        MemPool_Free(&ptType->tMemPool, ptQTask);
    else
        Mem_Free(ptQTask);
}

void QTask_DeleteChildren(QTask* ptQTask) {
    QASSERT(ptQTask);
    QTask_Check(ptQTask);
    while (QTask* ptChild = QTask_GetLastChild(ptQTask)) QTask_Delete(ptChild);
}

static void QTask_SendParentChanged(QTask* ptQTask, QTask* ptOldParent) {
    QTask_TriggerOptionalQTaskEvent(ptQTask, QTASK_EVENT_PARENTCHANGED, &ptOldParent);
}

#if Q_CHECKING
// A task moved below itself or one of its descendants would leave the tree as an orphaned cycle.
static int QTask_IsInSubtree(const QTask* ptQTask, const QTask* ptRoot) {
    for (; ptQTask; ptQTask = ptQTask->ptParent)
        if (ptQTask == ptRoot) return 1;
    return 0;
}
#endif

void QTask_ChangeParent(QTask* ptQTask, QTask* ptNewParent) {
    QASSERT_TEXT(ptQTask, "QTask_ChangeParent: QTask pointer is NULL");
    QTask_Check(ptQTask);
    QTask* ptOldParent = ptQTask->ptParent;
    if (ptNewParent == ptOldParent) return;
    QASSERT(!QTask_IsInSubtree(ptNewParent, ptQTask));
    if (QTask_IsLinked(ptQTask)) List_Remove(&ptQTask->tNode);
    ptQTask->ptParent = ptNewParent;
    if (ptNewParent) List_AddTail(&ptNewParent->tQTaskChildren, &ptQTask->tNode);
    QTask_SendParentChanged(ptQTask, ptOldParent);
}

static void QTask_MoveNextTo(QTask* ptQTaskToInsert, QTask* ptQTask, int isBehind) {
    QASSERT(ptQTaskToInsert && ptQTask && ptQTaskToInsert != ptQTask);
    QASSERT(ptQTask->ptParent && QTask_IsLinked(ptQTask));
    QASSERT(!QTask_IsInSubtree(ptQTask, ptQTaskToInsert));
    QTask* ptOldParent = ptQTaskToInsert->ptParent;
    if (QTask_IsLinked(ptQTaskToInsert)) List_Remove(&ptQTaskToInsert->tNode);
    if (isBehind)
        List_InsertAfter(&ptQTask->tNode, &ptQTaskToInsert->tNode);
    else
        List_InsertBefore(&ptQTask->tNode, &ptQTaskToInsert->tNode);
    ptQTaskToInsert->ptParent = ptQTask->ptParent;
    if (ptOldParent != ptQTask->ptParent) QTask_SendParentChanged(ptQTaskToInsert, ptOldParent);
}

void QTask_InsertBefore(QTask* ptQTaskToInsert, QTask* ptQTask) { QTask_MoveNextTo(ptQTaskToInsert, ptQTask, 0); }
void QTask_InsertAfter(QTask* ptQTaskToInsert, QTask* ptQTask) { QTask_MoveNextTo(ptQTaskToInsert, ptQTask, 1); }

void QTask_Detach(QTask* ptQTask) {
    QASSERT(ptQTask);
    QTask_Check(ptQTask);
    if (QTask_IsLinked(ptQTask)) List_Remove(&ptQTask->tNode);
    ptQTask->ptParent = nullptr;
}

void QTask_Unlink(QTask* ptQTask) {
    QASSERT(ptQTask);
    QTask_Check(ptQTask);
    if (ptQTask->ptParent && QTask_IsLinked(ptQTask)) List_Remove(&ptQTask->tNode);
}

/*
=====================================================================
LOOKUPS AND COUNTERS
=====================================================================
*/

// The first task of exactly the type from ptStart on, stepping with pfStep; null when none.
static QTask* QTask_FindOfType(QTask* ptStart, QTask* (*pfStep)(QTask*), uint16 eQTaskType) {
    QASSERT(QTaskType_IsInRange(eQTaskType));
    for (QTask* ptQTask = ptStart; ptQTask; ptQTask = pfStep(ptQTask))
        if (ptQTask->eQTaskType == eQTaskType) return ptQTask;
    return nullptr;
}

QTask* QTask_GetFirstChildOfType(QTask* ptQTask, uint16 eQTaskType) {
    return QTask_FindOfType(QTask_GetFirstChild(ptQTask), QTask_GetNextSibling, eQTaskType);
}

QTask* QTask_GetLastChildOfType(QTask* ptQTask, uint16 eQTaskType) {
    return QTask_FindOfType(QTask_GetLastChild(ptQTask), QTask_GetPrevSibling, eQTaskType);
}

QTask* QTask_GetNextSiblingOfType(QTask* ptQTask, uint16 eQTaskType) {
    return QTask_FindOfType(QTask_GetNextSibling(ptQTask), QTask_GetNextSibling, eQTaskType);
}

QTask* QTask_GetPrevSiblingOfType(QTask* ptQTask, uint16 eQTaskType) {
    return QTask_FindOfType(QTask_GetPrevSibling(ptQTask), QTask_GetPrevSibling, eQTaskType);
}

static QTask* QTask_GetParentOf(QTask* ptQTask) { return ptQTask->ptParent; }

QTask* QTask_GetParentOfType(QTask* ptQTask, uint16 eQTaskType) {
    return QTask_FindOfType(ptQTask->ptParent, QTask_GetParentOf, eQTaskType);
}

QTask* QTask_GetParentDerivedFrom(QTask* ptQTask, uint16 eQTaskType) {
    QASSERT(ptQTask && QTaskType_IsInRange(eQTaskType));
    for (QTask* ptParent = ptQTask->ptParent; ptParent; ptParent = ptParent->ptParent)
        if (QTask_IsQTaskTypeDerived(ptParent->eQTaskType, eQTaskType)) return ptParent;
    return nullptr;
}

int32 QTask_GetNumberOfQTasks(void) { return QTask_nQTask; }
int32 QTask_GetMaxNumberOfQTasks(void) { return QTask_nMaxQTask; }

/*
=====================================================================
DEBUG LISTINGS
=====================================================================
*/

void QTask_PrintMemoryUsage(void) {
#if Q_CHECKING
    struct Row {
        const QTaskType* ptType;
        int32 nMemory;
    };
    std::vector<Row> atRow;
    int32 nTotal = 0;
    for (const QTaskType& tType : QTask_atQTaskType) {
        if (!tType.isUsed) continue;
        int32 nMemory = tType.nSize * std::max(tType.nTasksMax, tType.nPoolBlocks);
        if (nMemory > 0) atRow.push_back({&tType, nMemory});
        nTotal += nMemory;
    }
    std::stable_sort(atRow.begin(), atRow.end(), [](const Row& a, const Row& b) { return a.nMemory > b.nMemory; });
    char zLine[81];
    memset(zLine, '-', 80);
    zLine[80] = 0;
    Error_Debug("\n\nMax memory usage for each tasktype\n");
    // The handler ends each text with its own line end: only the texts that carry more have them.
    Error_Debug("%-32s  %-9s  %-9s  %-8s  %-8s", "Name", "Tasks now", "Tasks max", "Memory", "Task size");
    Error_Debug("%s", zLine);
    for (const Row& tRow : atRow)
        Error_Debug("%-32s  %9d  %9d  %7d  %7d", tRow.ptType->zName, (int)tRow.ptType->nTasksNow,
                    (int)tRow.ptType->nTasksMax, (int)tRow.nMemory, (int)tRow.ptType->nSize);
    Error_Debug("%s\n", zLine);
    Error_Debug("Total memusage: %d\n", (int)nTotal);
#endif
}

static void QTask_PrintIndented(const char* zStep, int32 nLevel, const char* zName) {
    char zLine[256];
    size_t nStep = strlen(zStep), nUsed = 0;
    for (int32 i = 0; i < nLevel && nUsed + nStep < sizeof(zLine) - 1; i++, nUsed += nStep) memcpy(zLine + nUsed, zStep, nStep);
    zLine[nUsed] = 0;
    Error_Debug("%s%s", zLine, zName);
}

void QTask_PrintQTaskTree(QTask* ptQTask, int32 nLevel) {
    if (!ptQTask) {
#if Q_CHECKING
        for (const QTaskLiveEntry& tEntry : QTask_atLiveQTask)
            if (tEntry.ptQTask && !tEntry.ptQTask->ptParent) QTask_PrintQTaskTree(tEntry.ptQTask, nLevel);
#endif
        return;
    }
    QTask_PrintIndented("| ", nLevel, QTask_atQTaskType[ptQTask->eQTaskType].zName);
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild))
        QTask_PrintQTaskTree(ptChild, nLevel + 1);
}

void QTask_PrintQTaskTypeTree(uint16 eBaseQTaskType, int32 nLevel) {
    std::vector<uint16> aeDerived;
    for (uint16 e = 0; e < QTASK_MAX_QTASK_TYPES; e++)
        if (QTask_atQTaskType[e].isUsed && QTask_atQTaskType[e].eBaseQTaskType == eBaseQTaskType) aeDerived.push_back(e);
    std::stable_sort(aeDerived.begin(), aeDerived.end(), [](uint16 a, uint16 b) {
        return strcmp(QTask_atQTaskType[a].zName, QTask_atQTaskType[b].zName) < 0;
    });
    for (uint16 e : aeDerived) {
        QTask_PrintIndented("|  ", nLevel, QTask_atQTaskType[e].zName);
        QTask_PrintQTaskTypeTree(e, nLevel + 1);
    }
}

/*
=====================================================================
START AND END
=====================================================================
*/

static uint32 qtask_nLife = 0;
uint32 QTask_GetLife(void) { return qtask_nLife; }

void QTask_Init(void) {
    qtask_nLife++;
    QTaskEvent_Reset();
    memset(QTask_atQTaskType, 0, sizeof(QTask_atQTaskType));
    QTask_nQTaskType = QTask_nMaxQTaskType = 0;
    QTask_nQTask = QTask_nMaxQTask = 0;
    QTaskBits_Reset();
    QTask_eBaseQTaskType = QTaskType_New("QTask", (int32)sizeof(QTask), QTASK_TYPE_UNDEFINED, 0, 0);
    QTask_DefineEvent(QTask_eBaseQTaskType, QTASK_EVENT_CREATE, "Create");
    QTask_DefineEvent(QTask_eBaseQTaskType, QTASK_EVENT_PARENTCHANGED, "ParentChanged");
    QTask_DefineEventNoContext(QTask_eBaseQTaskType, QTASK_EVENT_RUN, "Run");
    QTask_DefineEventNoContext(QTask_eBaseQTaskType, QTASK_EVENT_DELETE, "Delete");
    QTask_DefineEventNoContext(QTask_eBaseQTaskType, QTASK_EVENT_PREPAREDELETE, "PrepareDelete");
#if Q_CHECKING
    memset(QTask_atLiveQTask, 0, sizeof(QTask_atLiveQTask));
    QTask_nLiveFreeHint = 0;
#endif
    QTaskRef_Init();
    Script_RegisterIntConstant("QTASK_TYPE_UNDEFINED", QTASK_TYPE_UNDEFINED);
    QTask_eQTaskNotDeallocated = QTask_NewQTaskEventNoContext(QTask_eBaseQTaskType, "QTaskNotDeallocated");
}

static void QTask_DeleteOwnEvents(void) {
    QTask_DeleteEvent(QTASK_EVENT_CREATE);
    QTask_DeleteEventNoContext(QTASK_EVENT_RUN);
    QTask_DeleteEventNoContext(QTASK_EVENT_DELETE);
    QTask_DeleteEventNoContext(QTASK_EVENT_PREPAREDELETE);
    QTask_DeleteEvent(QTASK_EVENT_PARENTCHANGED);
}

#if Q_CHECKING
// Every task still alive is reported with the line that created it and told so; none is freed.
static void QTask_ReportLiveTasks(void) {
    for (const QTaskLiveEntry& tEntry : QTask_atLiveQTask) {
        if (!tEntry.ptQTask) continue;
        Error_Debug("Task of type \"%s\" not deallocated (created in %s/%d)",
                    QTask_atQTaskType[tEntry.ptQTask->eQTaskType].zName, tEntry.zFile ? tEntry.zFile : "",
                    (int)tEntry.nLine);
        QTask_TriggerOptionalQTaskEventNoContext(tEntry.ptQTask, QTask_eQTaskNotDeallocated);
    }
}
#endif

void QTask_Exit(void) {
#if Q_CHECKING
    QTaskBits_CheckExit();
#endif
    QTaskRef_Exit();
    QTask_DeleteOwnEvents();
#if Q_CHECKING
    QTask_ReportLiveTasks();
#endif
    QTask_DeleteEventNoContext(QTask_eQTaskNotDeallocated);
    QTaskType_Delete(QTask_eBaseQTaskType);
    // The symbol table ends after the task system; taking the constant back lets a later start
    // register it again.
    Script_UnregisterSymbol("QTASK_TYPE_UNDEFINED");
#if Q_CHECKING
    for (const QTaskType& tType : QTask_atQTaskType)
        if (tType.isUsed) WarningLog_Printf("QTasktype \"%s\" not deallocated", tType.zName);
    QTaskEvent_ReportDefined();
    QTaskGroups_CheckExit();
#endif
}
