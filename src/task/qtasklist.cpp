// Task lists: linear scans without allocation; removal moves the last entry into the gap, so it
// is constant time once the entry is found.
#include "task/qtasklist.h"

#include "base/error.h"
#include "base/mem.h"

// One Mem_Free releases record and entries together, since the entries start at ptList + 1. They
// are left unset, so only those below nCount mean anything. A capacity of 0 passes the check.
QTaskList* QTaskList_New(int32 nCapacity) {
    QCHECK(nCapacity >= 0, "QTaskList_New: capacity %d", (int)nCapacity);
    size_t nBytes = sizeof(QTaskList) + (size_t)nCapacity * sizeof(QTask*);
    QTaskList* ptList = (QTaskList*)MEM_ALLOC((int32)nBytes, (int32)alignof(QTaskList));
    ptList->nCount = 0;
    ptList->nCapacity = nCapacity;
    ptList->aptQTask = (QTask**)(ptList + 1);
    return ptList;
}

void QTaskList_Free(QTaskList* ptList) { Mem_Free(ptList); }

void QTaskList_Add(QTaskList* ptList, QTask* ptQTask) {
    QASSERT(ptList);
    // Testing before the write keeps nCount at or below nCapacity. Duplicates are accepted here,
    // and a removal takes out just one of them.
    if (ptList->nCount >= ptList->nCapacity) Error_FatalExit("QTaskList is full");
    ptList->aptQTask[ptList->nCount++] = ptQTask;
}

int QTaskList_Find(const QTaskList* ptList, const QTask* ptQTask, int32* piIndex) {
    QASSERT(ptList);
    for (int32 i = 0; i < ptList->nCount; i++) {
        if (ptList->aptQTask[i] != ptQTask) continue;
        if (piIndex) *piIndex = i;
        return 1;
    }
    return 0;
}

void QTaskList_AddUnique(QTaskList* ptList, QTask* ptQTask) {
    // The search comes first, so a task already in a full list is not fatal.
    if (!QTaskList_Find(ptList, ptQTask, nullptr)) QTaskList_Add(ptList, ptQTask);
}

int QTaskList_RemoveIfPresent(QTaskList* ptList, QTask* ptQTask) {
    int32 i;
    if (!QTaskList_Find(ptList, ptQTask, &i)) return 0;
    // The count drops before the read: removing A from A, B, C sets nCount to 2 and puts C at
    // index 0. A loop that removes entry i must look at i again.
    ptList->aptQTask[i] = ptList->aptQTask[--ptList->nCount];
    return 1;
}

void QTaskList_Remove(QTaskList* ptList, QTask* ptQTask) { QTaskList_RemoveIfPresent(ptList, ptQTask); }
