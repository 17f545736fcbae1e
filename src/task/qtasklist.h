// Task lists: a counted array of task pointers of a capacity fixed at creation, for sets of tasks
// that a module sends events to directly. The list does not own its tasks and does not follow
// their deletion: the owner of a task removes it (as a rule in the task's Delete handler).
#pragma once

#include "base/qtypes.h"

struct QTask;

// One heap block: this record, then the capacity's entries. Users read nCount and entries
// 0 to nCount-1 directly; the entries are in no guaranteed order.
struct QTaskList {
    int32 nCount;
    int32 nCapacity;
    QTask** aptQTask;  // points just behind the record, into the same block
};

// An empty list of nCapacity entries.
QTaskList* QTaskList_New(int32 nCapacity);
// Frees the list; null is ignored.
void QTaskList_Free(QTaskList* ptList);
// Appends; a full list is fatal "QTaskList is full".
void QTaskList_Add(QTaskList* ptList, QTask* ptQTask);
// True, with the index of the first equal entry in *piIndex (when not null), if the task is there.
int QTaskList_Find(const QTaskList* ptList, const QTask* ptQTask, int32* piIndex);
// Adds the task unless it is already there.
void QTaskList_AddUnique(QTaskList* ptList, QTask* ptQTask);
// Removes the first equal entry by moving the last entry into its place; nothing if absent.
void QTaskList_Remove(QTaskList* ptList, QTask* ptQTask);
// The same; returns whether the task was there.
int QTaskList_RemoveIfPresent(QTaskList* ptList, QTask* ptQTask);
