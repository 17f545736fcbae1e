// The world event queue: octree searches and the render visit queue (task, event, context) entries
// while they walk and run them afterwards, so handlers may move, add or delete objects without
// disturbing the walk. Every queue takes its entries from one fixed pool threaded at start-up.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define WORLDEVENTQUEUE_POOL_SIZE 8000

struct WorldQueryEvent {
    WorldQueryEvent* ptNext;
    QTask* ptTask;
    uint32 eEvent;
    int32 isNoContext;
    void* pxContext;
};

struct WorldEventQueue {
    WorldQueryEvent* ptHead;    // null when empty
    WorldQueryEvent** pptTail;  // the last entry's next field, or &ptHead when empty
};

// Threads the pool's entries into the free list (engine start-up).
void WorldEventQueue_InitPool(void);
// The engine hub's name for it: the free chain of the world's object links.
void World_InitObjectLinks(void);
// Entries now in the free list.
int32 WorldEventQueue_GetFreeCount(void);
void WorldEventQueue_Init(WorldEventQueue* ptQueue);
// Appending to a pool that is used up is a fatal error (never a write past the pool).
WorldQueryEvent* WorldEventQueue_Append(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent, void* pxContext);
WorldQueryEvent* WorldEventQueue_AppendNoContext(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent);
WorldQueryEvent* WorldEventQueue_Prepend(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent, void* pxContext);
WorldQueryEvent* WorldEventQueue_PrependNoContext(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent);
void WorldEventQueue_Discard(WorldEventQueue* ptQueue);
// Runs each entry in order through its task type's handler (none: skipped) and frees it.
void World_FlushEventQueue(WorldEventQueue* ptQueue);
// The same, each event sent to the task and then its whole subtree.
void World_FlushEventQueueRecursive(WorldEventQueue* ptQueue);
// Hands each entry in order to pfSend (its task, event and context, and pxUser), which sends it
// as it sees fit, and frees it; detached first, as the plain flush is.
typedef void (*WorldEventSend)(QTask* ptTask, uint16 eEvent, void* pxContext, void* pxUser);
void World_FlushEventQueueThrough(WorldEventQueue* ptQueue, WorldEventSend pfSend, void* pxUser);
