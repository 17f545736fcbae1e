// Level task ids (table of weak references and in-use bytes, reserved ranges), the task-name
// table and the five level containers with the record of the current level. Ids of deleted tasks
// keep stale references until reused: setting and searching treat them as free.
#include "app/levelqtaskid.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/error.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "task/delayedrun.h"

// Module state, zeroed by LevelQTaskID_Init. The reference and the in-use byte of an id change
// separately: clearing the byte leaves the reference, and a task's death leaves the byte. An id
// can therefore be in use with a dead task, or not in use with a live one, and the functions below
// differ in which of the two they ask.
static struct {
    QTaskRef* aptRef[LEVELQTASKID_MAX];
    uint8 aisInUse[LEVELQTASKID_MAX];
    List tRanges;
    List atNames[TASKNAME_BUCKETS];
    uint16 eGetLevelQTaskRange;
    uint16 eGetUniqueQTaskName;
    // The current level and containers.
    LevelQTask* ptLevel;
    QTask* ptStatic;
    QTask* ptDynamic;
    QTask* ptIdle;
    QTask* ptCameraBase;
    uint16 eLevel, eStatic, eDynamic, eIdle, eCameraBase;
    uint16 eDynCubeObjRegister, eDynCubeObjRemove;
} levelqtaskid;

// Which id a reference of the table serves, so a task's id is found from its own (short) list of
// references instead of a scan of the table.
static std::unordered_map<const QTaskRef*, int32> levelqtaskid_tIdOfRef;

// Ids never given have a null entry in the table, and LevelQTaskID_FindFree passes those through
// here too, so a null reference has to come out as no task.
static QTask* LevelQTaskID_RefTask(QTaskRef* ptRef) { return (QTask*)QReference_GetObjectOrNull(ptRef); }

// The map entry goes first, while the pointer is still the key. Left behind, it would tie a later
// reference at the same address to this id. The in-use byte is not touched.
static void LevelQTaskID_Release(int32 nId) {
    if (levelqtaskid.aptRef[nId]) levelqtaskid_tIdOfRef.erase(levelqtaskid.aptRef[nId]);
    QReference_DeleteAndClear(&levelqtaskid.aptRef[nId], &QTask_tQTaskRefMemPool);
}

/*
==============================================================================
IDS
==============================================================================
*/

QTask* LevelQTaskID_GetTask(int32 nId) {
    // Numbers read from text reach this check: LevelExpression_HoldTask lets four digits through,
    // so 4096 to 9999 arrive here and give null instead of a read past the table.
    if (nId < 0 || nId >= LEVELQTASKID_MAX) return nullptr;
    return LevelQTaskID_RefTask(levelqtaskid.aptRef[nId]);
}

// The task's list also holds references made elsewhere, such as those of level expressions and
// name entries; the map picks out the ones that belong to the id table. The cast needs the list
// node at the start of the reference. LevelQTaskID_Set drops the old id before it gives a new one,
// so a task has at most one match.
int32 LevelQTaskID_Find(QTask* ptQTask) {
    if (!ptQTask) return -1;
    int32 nLowest = -1;
    for (Node* ptNode = List_First(&ptQTask->tQTaskRefList); ptNode; ptNode = List_Next(ptNode)) {
        auto it = levelqtaskid_tIdOfRef.find((const QTaskRef*)ptNode);
        if (it != levelqtaskid_tIdOfRef.end() && (nLowest < 0 || it->second < nLowest)) nLowest = it->second;
    }
    return nLowest;
}

int32 LevelQTaskID_FindInUse(QTask* ptQTask) {
    int32 nId = LevelQTaskID_Find(ptQTask);
    // After LevelQTaskID_ClearInUse the reference still leads to the id, but the byte makes the
    // answer -1.
    return nId >= 0 && levelqtaskid.aisInUse[nId] ? nId : -1;
}

int LevelQTaskID_IsInUse(int32 nId) { return nId >= 0 && nId < LEVELQTASKID_MAX && levelqtaskid.aisInUse[nId]; }

void LevelQTaskID_Set(int32 nId, QTask* ptQTask) {
    // An id outside the table would be written past it.
    QCHECK(nId >= 0 && nId < LEVELQTASKID_MAX && ptQTask, "LevelQTaskID_Set: id %d outside 0-%d", nId,
           LEVELQTASKID_MAX - 1);
    int32 nOld = LevelQTaskID_Find(ptQTask);
    if (nOld >= 0) {
        // The task keeps its present id and nId is ignored without a message, so a caller that
        // needs to know the id must ask LevelQTaskID_Find afterwards.
        if (levelqtaskid.aisInUse[nOld]) return;
        // The old id is no longer in use, as after LevelQTaskID_ClearAll. Its reference goes so
        // that the task does not end up with two ids.
        LevelQTaskID_Release(nOld);
    }
    // Both conditions are needed. A set byte with a dead task is taken over, and so is an id whose
    // live task had its byte cleared; that task then has no id.
    if (levelqtaskid.aisInUse[nId] && LevelQTaskID_GetTask(nId)) Error_FatalExit("LevelQTaskID %d already defined", nId);
    // A stale reference may still sit in the slot. Overwriting the pointer without this would leak
    // it and leave its key in the map.
    LevelQTaskID_Release(nId);
    levelqtaskid.aptRef[nId] = QTaskRef_New(ptQTask, __FILE__, __LINE__);
    levelqtaskid_tIdOfRef[levelqtaskid.aptRef[nId]] = nId;
    levelqtaskid.aisInUse[nId] = 1;
}

// Clears bytes and leaves the references, so LevelQTaskID_GetTask still finds these tasks until
// their ids are given away. The recursion covers the whole subtree, including children of tasks
// that have no id themselves.
void LevelQTaskID_ClearTask(QTask* ptQTask) {
    int32 nId = LevelQTaskID_Find(ptQTask);
    if (nId >= 0) levelqtaskid.aisInUse[nId] = 0;
    for (QTask* ptChild = QTask_GetFirstChild(ptQTask); ptChild; ptChild = QTask_GetNextSibling(ptChild))
        LevelQTaskID_ClearTask(ptChild);
}

void LevelQTaskID_ClearInUse(int32 nId) {
    if (nId >= 0 && nId < LEVELQTASKID_MAX) levelqtaskid.aisInUse[nId] = 0;
}

// References stay in place; LevelQTaskID_Set replaces them one by one as ids are given again.
void LevelQTaskID_ClearAll(void) { memset(levelqtaskid.aisInUse, 0, sizeof(levelqtaskid.aisInUse)); }

// Goes by the reference and not by the in-use byte, unlike LevelQTaskID_Assign. An id with its
// byte set but its task dead counts as free here, while one with its byte cleared and its task
// alive does not.
int32 LevelQTaskID_FindFree(void) {
    for (int32 i = 0; i < LEVELQTASKID_MAX; i++) {
        if (!LevelQTaskID_GetTask(i)) return i;
    }
    return -1;
}

static int LevelQTaskID_IsInAnyRange(int32 nId) {
    for (Node* ptNode = List_First(&levelqtaskid.tRanges); ptNode; ptNode = List_Next(ptNode)) {
        const LevelQTaskRange* ptRange = (const LevelQTaskRange*)ptNode;
        if (nId >= ptRange->nFirst && nId < ptRange->nEnd) return 1;
    }
    return 0;
}

// Walks from the task up through its parents, and the first free id in a range that one of them
// reports wins. LevelQTaskID_Set has the last word: a task that already holds an id in use keeps
// that one.
void LevelQTaskID_Assign(QTask* ptQTask) {
    int isRanged = 0;
    // Without the range event its id is 0, the same as Create, and sending it would run Create
    // handlers. The walk is skipped then, and the search outside the ranges follows.
    for (QTask* ptAt = ptQTask; ptAt && levelqtaskid.eGetLevelQTaskRange != QTASK_EVENT_CREATE; ptAt = QTask_GetParent(ptAt)) {
        LevelQTaskRangeArray tRanges;
        // The event is optional: where no handler answers, the count stays at this zero and the
        // walk moves on to the parent.
        memset(&tRanges, 0, sizeof(tRanges));
        QTask_TriggerOptionalQTaskEvent(ptAt, levelqtaskid.eGetLevelQTaskRange, &tRanges);
        if (tRanges.nCount <= 0) continue;
        isRanged = 1;
        // The second bound keeps the loop inside the array even if a handler reports a count above
        // 16.
        for (int32 r = 0; r < tRanges.nCount && r < LEVELQTASKID_MAX_RANGES; r++) {
            const LevelQTaskRange* ptRange = tRanges.aptRange[r];
            // The end is exclusive and clipped to the table: a range of 4000 to 5000 is tried from
            // 4095 down to 4000.
            int32 nEnd = ptRange->nEnd < LEVELQTASKID_MAX ? ptRange->nEnd : LEVELQTASKID_MAX;
            for (int32 nId = nEnd - 1; nId >= ptRange->nFirst && nId >= 0; nId--) {
                if (!levelqtaskid.aisInUse[nId]) {
                    LevelQTaskID_Set(nId, ptQTask);
                    return;
                }
            }
        }
    }
    // Once a range was reported, a full one does not spill over into the general ids; the task
    // gets no new id here.
    if (isRanged) return;
    for (int32 nId = LEVELQTASKID_MAX - 1; nId >= 0; nId--) {
        if (!levelqtaskid.aisInUse[nId] && !LevelQTaskID_IsInAnyRange(nId)) {
            LevelQTaskID_Set(nId, ptQTask);
            return;
        }
    }
}

void LevelQTaskID_DefaultRangeHandler(QTask* ptQTask, void* pxContext) {
    LevelQTaskRangeArray* ptRanges = (LevelQTaskRangeArray*)pxContext;
    for (Node* ptNode = List_First(&levelqtaskid.tRanges); ptNode; ptNode = List_Next(ptNode)) {
        LevelQTaskRange* ptRange = (LevelQTaskRange*)ptNode;
        // The range's type is the base in this test, so a range reserved for a type also serves
        // the types derived from it.
        if (!QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), ptRange->eQTaskType)) continue;
        // The array holds 16: a type with more ranges is served its first 16.
        if (ptRanges->nCount >= LEVELQTASKID_MAX_RANGES) break;
        // Hands out pointers into the module's own list, not copies. They hold until
        // LevelQTaskID_Exit frees the ranges.
        ptRanges->aptRange[ptRanges->nCount++] = ptRange;
    }
}

void LevelQTaskID_AddRange(uint16 eQTaskType, int32 nFirst, int32 nEnd) {
    LevelQTaskRange* ptRange = (LevelQTaskRange*)MEM_ALLOC((int32)sizeof(LevelQTaskRange), alignof(LevelQTaskRange));
    memset(ptRange, 0, sizeof(*ptRange));
    ptRange->eQTaskType = eQTaskType;
    ptRange->nFirst = nFirst;
    ptRange->nEnd = nEnd;
    // The bounds are stored as given; LevelQTaskID_Assign clips them when it searches.
    List_AddTail(&levelqtaskid.tRanges, &ptRange->tNode);
    // A second range for the same type needs no new link, because the default handler reads the
    // list at each call. A type with another handler keeps it, and its range still bars general
    // ids through LevelQTaskID_IsInAnyRange.
    if (!QTask_GetQTaskEventHandler(eQTaskType, levelqtaskid.eGetLevelQTaskRange))
        QTask_LinkQTaskEventHandler(eQTaskType, levelqtaskid.eGetLevelQTaskRange, LevelQTaskID_DefaultRangeHandler,
                                    __FILE__, __LINE__);
}

/*
==============================================================================
NAMES
==============================================================================
*/

char* Task_GetName(QTask* ptQTask, char* pcBuffer) {
    uint16 eType = QTask_GetType(ptQTask);
    // Before the task files made the event its id is 0, the id of Create: never sent then.
    if (levelqtaskid.eGetUniqueQTaskName != QTASK_EVENT_CREATE &&
        QTask_GetQTaskEventHandler(eType, levelqtaskid.eGetUniqueQTaskName)) {
        char zName[TASKNAME_SIZE];
        // A handler that writes nothing gives an empty name, and the terminator set after the call
        // covers one that fills all 64 bytes.
        memset(zName, 0, sizeof(zName));
        QTask_TriggerQTaskEvent(ptQTask, levelqtaskid.eGetUniqueQTaskName, zName);
        zName[TASKNAME_SIZE - 1] = 0;
        snprintf(pcBuffer, TASKNAME_SIZE, "%s", zName);
    } else {
        // At most 50 characters of type name, the underscore, up to four digits or "-1", and the
        // terminator: 56 bytes, well within the buffer.
        snprintf(pcBuffer, TASKNAME_SIZE + 1, "%.50s_%d", QTaskType_GetName(eType), LevelQTaskID_Find(ptQTask));
    }
    return pcBuffer;
}

// Besides searching, this removes the entries of dead tasks that it passes, up to the match. Since
// a dead owner reads as null, a new task at the address of a deleted one cannot inherit its name.
const TaskNameEntry* TaskName_Find(QTask* ptQTask) {
    List* ptBucket = &levelqtaskid.atNames[(uintptr_t)ptQTask % TASKNAME_BUCKETS];
    Node* ptNode = List_First(ptBucket);
    while (ptNode) {
        // Taken before the entry may be freed below, since the node lies inside the entry.
        Node* ptNext = List_Next(ptNode);
        TaskNameEntry* ptEntry = (TaskNameEntry*)ptNode;
        QTask* ptOwner = LevelQTaskID_RefTask(ptEntry->ptQTaskRef);
        if (!ptOwner) {
            // The owner died: the entry goes on the way.
            List_Remove(ptNode);
            QReference_Delete(ptEntry->ptQTaskRef, &QTask_tQTaskRefMemPool);
            Mem_Free(ptEntry);
        } else if (ptOwner == ptQTask) {
            return ptEntry;
        }
        ptNode = ptNext;
    }
    return nullptr;
}

void TaskName_Set(QTask* ptQTask, const char* zName) {
    TaskNameEntry* ptEntry = const_cast<TaskNameEntry*>(TaskName_Find(ptQTask));
    if (!ptEntry) {
        ptEntry = static_cast<TaskNameEntry*>(MEM_ALLOC((int32)sizeof(TaskNameEntry), 8));
        memset(ptEntry, 0, sizeof(*ptEntry));
        ptEntry->ptQTaskRef = QTaskRef_New(ptQTask, __FILE__, __LINE__);
        List_AddTail(&levelqtaskid.atNames[(uintptr_t)ptQTask % TASKNAME_BUCKETS], &ptEntry->tNode);
    }
    // An existing entry is rewritten in place, so a pointer from an earlier TaskName_Find shows
    // the new name.
    snprintf(ptEntry->zName, sizeof(ptEntry->zName), "%s", zName);
}

/*
==============================================================================
CONTAINERS AND THE CURRENT LEVEL
==============================================================================
*/

uint16 Level_GetLevelType(void) { return levelqtaskid.eLevel; }
uint16 Level_GetStaticType(void) { return levelqtaskid.eStatic; }
uint16 Level_GetDynamicType(void) { return levelqtaskid.eDynamic; }
uint16 Level_GetIdleType(void) { return levelqtaskid.eIdle; }
uint16 Level_GetCameraBaseType(void) { return levelqtaskid.eCameraBase; }
// The task record is the first member of the level record, so this is the same address that
// Level_LevelCreate stored.
QTask* Level_GetCurrentLevel(void) { return levelqtaskid.ptLevel ? &levelqtaskid.ptLevel->tQTask : nullptr; }
QTask* Level_GetCurrentStatic(void) { return levelqtaskid.ptStatic; }
QTask* Level_GetCurrentDynamic(void) { return levelqtaskid.ptDynamic; }
QTask* Level_GetCurrentIdle(void) { return levelqtaskid.ptIdle; }
QTask* Level_GetCurrentCameraBase(void) { return levelqtaskid.ptCameraBase; }
int32 Level_GetTime(void) { return levelqtaskid.ptLevel ? levelqtaskid.ptLevel->nTime : 0; }
int32 Level_GetTicks(void) { return levelqtaskid.ptLevel ? levelqtaskid.ptLevel->nTicks : 0; }
int32 Level_GetMsPerTick(void) { return levelqtaskid.ptLevel ? levelqtaskid.ptLevel->nMsPerTick : 0; }

void Level_ResetClock(int32 nTickRate) {
    LevelQTask* ptLevel = levelqtaskid.ptLevel;
    // Rejecting zero and negative rates also keeps the division below from dividing by zero.
    if (!ptLevel || nTickRate <= 0) return;
    ptLevel->nTime = 0;
    ptLevel->nTicks = 0;
    ptLevel->nTickRate = nTickRate;
    // Whole milliseconds: a rate of 30 gives 33, so 30 ticks advance the level time by 990 ms.
    ptLevel->nMsPerTick = 1000 / nTickRate;
}

static void Level_RunChildren(QTask* ptQTask) { QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN); }

// Children run before the clock moves, so in the first tick after a reset they read time 0 and
// tick 0. The level pointer is tested after they have run because a handler may have deleted the
// level meanwhile.
static void Level_LevelRun(QTask* ptQTask) {
    Level_RunChildren(ptQTask);
    if (levelqtaskid.ptLevel) {
        levelqtaskid.ptLevel->nTime += levelqtaskid.ptLevel->nMsPerTick;
        levelqtaskid.ptLevel->nTicks++;
    }
}
// The cast relies on the type having been registered with the size of LevelQTask. The clock fields
// are not set here; Level_ResetClock does that.
static void Level_LevelCreate(QTask* ptQTask, void*) { levelqtaskid.ptLevel = (LevelQTask*)ptQTask; }
static void Level_LevelDelete(QTask*) { levelqtaskid.ptLevel = nullptr; }

// The first Static stays current while it exists; the other containers let the latest one created
// take over.
static void Level_StaticCreate(QTask* ptQTask, void*) {
    if (!levelqtaskid.ptStatic) levelqtaskid.ptStatic = ptQTask;
}
// Whichever Static is deleted, there is no current one afterwards.
static void Level_StaticDelete(QTask*) { levelqtaskid.ptStatic = nullptr; }
static void Level_StaticRegister(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, levelqtaskid.eDynCubeObjRegister, pxContext);
}
static void Level_StaticRemove(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, levelqtaskid.eDynCubeObjRemove, pxContext);
}

static void Level_DynamicRun(QTask* ptQTask) {
    Level_RunChildren(ptQTask);
    // Comes after the children's Run, so the flush also sees what they queued during this tick.
    DelayedRun_Flush();
}
static void Level_DynamicCreate(QTask* ptQTask, void*) { levelqtaskid.ptDynamic = ptQTask; }
static void Level_DynamicDelete(QTask*) { levelqtaskid.ptDynamic = nullptr; }
static void Level_IdleCreate(QTask* ptQTask, void*) { levelqtaskid.ptIdle = ptQTask; }
static void Level_IdleDelete(QTask*) { levelqtaskid.ptIdle = nullptr; }
static void Level_CameraBaseCreate(QTask* ptQTask, void*) { levelqtaskid.ptCameraBase = ptQTask; }
static void Level_CameraBaseDelete(QTask*) { levelqtaskid.ptCameraBase = nullptr; }
// Run handler of Static and Idle: unlike Level_RunChildren, it does not pass Run on to the tasks
// below them.
static void Level_Nothing(QTask*) {}

// The id of a defined event of that name, or QTASK_MAX_EVENTS.
static uint16 Level_FindEvent(const char* zName) {
    struct Search {
        const char* zName;
        // Starts at a value that is no event id, which callers test as "not found". The
        // enumeration is not stopped at a match, so a later event of the same name would win.
        uint16 eFound;
    } tSearch = {zName, QTASK_MAX_EVENTS};
    QTask_EnumerateQTaskEvents(
        [](const QTaskEventInfo* ptInfo, void* pxUser) {
            Search* ptSearch = (Search*)pxUser;
            if (strcmp(ptInfo->zName, ptSearch->zName) == 0) ptSearch->eFound = ptInfo->eQTaskEvent;
        },
        &tSearch);
    return tSearch.eFound;
}

// nSize must cover the record that the handlers cast the task to, as Level does with LevelQTask.
static uint16 Level_NewContainer(const char* zName, int32 nSize, QTaskEventHandler pfCreate,
                                 QTaskEventHandlerNoContext pfRun, QTaskEventHandlerNoContext pfDelete) {
    uint16 eType = QTaskType_New(zName, nSize, QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, pfCreate},
        {QTASK_EVENT_RUN, pfRun},
        {QTASK_EVENT_DELETE, pfDelete},
    };
    QTASK_LINK_HANDLERS(eType, atHandlers);
    return eType;
}

void Level_RegisterContainerTypes(void) {
    const int32 nPlain = (int32)sizeof(QTask);
    levelqtaskid.eLevel =
        Level_NewContainer("Level", (int32)sizeof(LevelQTask), Level_LevelCreate, Level_LevelRun, Level_LevelDelete);
    levelqtaskid.eStatic = Level_NewContainer("Static", nPlain, Level_StaticCreate, Level_Nothing, Level_StaticDelete);
    levelqtaskid.eDynamic =
        Level_NewContainer("Dynamic", nPlain, Level_DynamicCreate, Level_DynamicRun, Level_DynamicDelete);
    levelqtaskid.eIdle = Level_NewContainer("Idle", nPlain, Level_IdleCreate, Level_Nothing, Level_IdleDelete);
    levelqtaskid.eCameraBase =
        Level_NewContainer("CameraBase", nPlain, Level_CameraBaseCreate, Level_RunChildren, Level_CameraBaseDelete);
    // The object module makes these two; without it the Static container has nothing to pass on.
    levelqtaskid.eDynCubeObjRegister = Level_FindEvent("DynCubeObjRegister");
    // Looked up once, at registration: an event made later is not linked until the types are
    // registered again.
    levelqtaskid.eDynCubeObjRemove = Level_FindEvent("DynCubeObjRemove");
    if (levelqtaskid.eDynCubeObjRegister < QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(levelqtaskid.eStatic, levelqtaskid.eDynCubeObjRegister, Level_StaticRegister,
                                    __FILE__, __LINE__);
    if (levelqtaskid.eDynCubeObjRemove < QTASK_MAX_EVENTS)
        QTask_LinkQTaskEventHandler(levelqtaskid.eStatic, levelqtaskid.eDynCubeObjRemove, Level_StaticRemove, __FILE__,
                                    __LINE__);
}

// Deletes in the reverse order of registration. The stored type ids keep their old numbers, so the
// type getters mean nothing until the next registration.
void Level_UnregisterContainerTypes(void) {
    QTaskType_Delete(levelqtaskid.eCameraBase);
    QTaskType_Delete(levelqtaskid.eIdle);
    QTaskType_Delete(levelqtaskid.eDynamic);
    QTaskType_Delete(levelqtaskid.eStatic);
    QTaskType_Delete(levelqtaskid.eLevel);
}

/*
==============================================================================
START AND END
==============================================================================
*/

void LevelQTaskID_Init(uint16 eGetLevelQTaskRange, uint16 eGetUniqueQTaskName) {
    // Must come before the assignments and List_Init calls below, as it wipes the list heads too.
    // It frees nothing, so a previous run has to be ended by LevelQTaskID_Exit first. The map lies
    // outside the struct and is cleared by itself.
    memset(&levelqtaskid, 0, sizeof(levelqtaskid));
    levelqtaskid_tIdOfRef.clear();
    levelqtaskid.eGetLevelQTaskRange = eGetLevelQTaskRange;
    levelqtaskid.eGetUniqueQTaskName = eGetUniqueQTaskName;
    List_Init(&levelqtaskid.tRanges);
    for (List& tBucket : levelqtaskid.atNames) List_Init(&tBucket);
}

void LevelQTaskID_Exit(void) {
    // Goes through LevelQTaskID_Release so that the map empties along with the table.
    for (int32 i = 0; i < LEVELQTASKID_MAX; i++) LevelQTaskID_Release(i);
    memset(levelqtaskid.aisInUse, 0, sizeof(levelqtaskid.aisInUse));
    while (Node* ptNode = List_RemoveHead(&levelqtaskid.tRanges)) Mem_Free(ptNode);
    for (List& tBucket : levelqtaskid.atNames) {
        while (Node* ptNode = List_RemoveHead(&tBucket)) {
            TaskNameEntry* ptEntry = (TaskNameEntry*)ptNode;
            // The reference is deleted before the entry that holds the pointer to it.
            QReference_Delete(ptEntry->ptQTaskRef, &QTask_tQTaskRefMemPool);
            Mem_Free(ptEntry);
        }
    }
    // The events go with the task files: a later set of events may reuse their ids.
    levelqtaskid.eGetLevelQTaskRange = levelqtaskid.eGetUniqueQTaskName = 0;
}
