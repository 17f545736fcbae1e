// The world event queue's pool and operations. One pool serves every queue: a handler run from one
// flush may fill and flush another queue (an octree search inside a render handler), so entries are
// freed one by one as they run, never the whole queue at the end.
#include "world/worldevent.h"

#include "base/error.h"

// Events wait in singly linked queues until a flush runs them or a discard drops them. Take moves
// an entry from the shared free list into a queue, and Give puts it back before its handler is
// called. An entry is therefore either on the free list, in one queue, or in a list that a flush
// has detached. Queues store bare task and context pointers, so both must stay valid until the
// flush.
static WorldQueryEvent worldevent_atPool[WORLDEVENTQUEUE_POOL_SIZE];
static WorldQueryEvent* worldevent_ptFree;
static int32 worldevent_nFree;
// Zero until the first InitPool, which lets Take tell an unthreaded pool from an exhausted one;
// both have a null free list.
static int worldevent_isThreaded;

// Relinks every entry whoever holds it, so no queue may have entries pending when this runs.
void WorldEventQueue_InitPool(void) {
    worldevent_ptFree = nullptr;
    // Counts down so that entry 0 ends up at the head and is taken first.
    for (int32 i = WORLDEVENTQUEUE_POOL_SIZE - 1; i >= 0; i--) {
        worldevent_atPool[i].ptNext = worldevent_ptFree;
        worldevent_ptFree = &worldevent_atPool[i];
    }
    worldevent_nFree = WORLDEVENTQUEUE_POOL_SIZE;
    worldevent_isThreaded = 1;
}

void World_InitObjectLinks(void) { WorldEventQueue_InitPool(); }

int32 WorldEventQueue_GetFreeCount(void) { return worldevent_nFree; }

void WorldEventQueue_Init(WorldEventQueue* ptQueue) {
    ptQueue->ptHead = nullptr;
    // An empty queue's tail points into the queue itself, so a bytewise copy of it would append to
    // the original's head.
    ptQueue->pptTail = &ptQueue->ptHead;
}

static WorldQueryEvent* WorldEventQueue_Take(QTask* ptTask, uint16 eEvent, void* pxContext, int32 isNoContext) {
    // A program whose start-up has no row for the pool still gets a threaded one.
    if (!worldevent_isThreaded) WorldEventQueue_InitPool();
    if (!worldevent_ptFree)
        Error_FatalExit("World event queue: all %d entries are in use (a search or visit found too many objects).",
                        WORLDEVENTQUEUE_POOL_SIZE);
    WorldQueryEvent* ptEntry = worldevent_ptFree;
    worldevent_ptFree = ptEntry->ptNext;
    worldevent_nFree--;
    // AddTail relies on this null to end the list.
    ptEntry->ptNext = nullptr;
    ptEntry->ptTask = ptTask;
    ptEntry->eEvent = eEvent;
    ptEntry->isNoContext = isNoContext;
    ptEntry->pxContext = pxContext;
    return ptEntry;
}

static void WorldEventQueue_Give(WorldQueryEvent* ptEntry) {
    ptEntry->ptNext = worldevent_ptFree;
    worldevent_ptFree = ptEntry;
    worldevent_nFree++;
}

static WorldQueryEvent* WorldEventQueue_AddTail(WorldEventQueue* ptQueue, WorldQueryEvent* ptEntry) {
    *ptQueue->pptTail = ptEntry;
    // The tail is the address of the last link, so appending needs no walk and no special case for
    // an empty queue.
    ptQueue->pptTail = &ptEntry->ptNext;
    return ptEntry;
}

static WorldQueryEvent* WorldEventQueue_AddHead(WorldEventQueue* ptQueue, WorldQueryEvent* ptEntry) {
    ptEntry->ptNext = ptQueue->ptHead;
    // Only the first entry moves the tail. Append A, append B, prepend C runs C, A, B, and the
    // tail stays at B's link.
    if (!ptQueue->ptHead) ptQueue->pptTail = &ptEntry->ptNext;
    ptQueue->ptHead = ptEntry;
    return ptEntry;
}

WorldQueryEvent* WorldEventQueue_Append(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent, void* pxContext) {
    return WorldEventQueue_AddTail(ptQueue, WorldEventQueue_Take(ptTask, eEvent, pxContext, 0));
}

WorldQueryEvent* WorldEventQueue_AppendNoContext(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent) {
    return WorldEventQueue_AddTail(ptQueue, WorldEventQueue_Take(ptTask, eEvent, nullptr, 1));
}

WorldQueryEvent* WorldEventQueue_Prepend(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent, void* pxContext) {
    return WorldEventQueue_AddHead(ptQueue, WorldEventQueue_Take(ptTask, eEvent, pxContext, 0));
}

WorldQueryEvent* WorldEventQueue_PrependNoContext(WorldEventQueue* ptQueue, QTask* ptTask, uint16 eEvent) {
    return WorldEventQueue_AddHead(ptQueue, WorldEventQueue_Take(ptTask, eEvent, nullptr, 1));
}

void WorldEventQueue_Discard(WorldEventQueue* ptQueue) {
    WorldQueryEvent* ptEntry = ptQueue->ptHead;
    while (ptEntry) {
        // Read before Give, which overwrites ptNext with the free-list link.
        WorldQueryEvent* ptNext = ptEntry->ptNext;
        WorldEventQueue_Give(ptEntry);
        ptEntry = ptNext;
    }
    WorldEventQueue_Init(ptQueue);
}

// The queue is detached before anything runs, so a handler that queues into this same queue
// starts a fresh list instead of extending the one being walked.
static void World_Flush(WorldEventQueue* ptQueue, int isRecursive) {
    WorldQueryEvent* ptEntry = ptQueue->ptHead;
    WorldEventQueue_Init(ptQueue);
    while (ptEntry) {
        // Copied because Give relinks the entry and the handler may take it again at once. The
        // copied ptNext stays good, since later entries are not yet back in the pool.
        WorldQueryEvent tEntry = *ptEntry;
        WorldEventQueue_Give(ptEntry);
        uint16 eType = QTask_GetType(tEntry.ptTask);
        if (tEntry.isNoContext) {
            if (isRecursive) QTask_TriggerEventRecursiveNoContext(tEntry.ptTask, (uint16)tEntry.eEvent);
            else if (QTaskEventHandlerNoContext pf = QTask_GetQTaskEventHandlerNoContext(eType, (uint16)tEntry.eEvent))
                pf(tEntry.ptTask);
        } else {
            if (isRecursive) QTask_TriggerEventRecursive(tEntry.ptTask, (uint16)tEntry.eEvent, tEntry.pxContext);
            else if (QTaskEventHandler pf = QTask_GetQTaskEventHandler(eType, (uint16)tEntry.eEvent))
                pf(tEntry.ptTask, tEntry.pxContext);
        }
        ptEntry = tEntry.ptNext;
    }
}

void World_FlushEventQueue(WorldEventQueue* ptQueue) { World_Flush(ptQueue, 0); }

void World_FlushEventQueueThrough(WorldEventQueue* ptQueue, WorldEventSend pfSend, void* pxUser) {
    WorldQueryEvent* ptEntry = ptQueue->ptHead;
    WorldEventQueue_Init(ptQueue);
    while (ptEntry) {
        WorldQueryEvent tEntry = *ptEntry;
        WorldEventQueue_Give(ptEntry);
        // The callback isn't told about isNoContext; such entries arrive with a null context.
        pfSend(tEntry.ptTask, (uint16)tEntry.eEvent, tEntry.pxContext, pxUser);
        ptEntry = tEntry.ptNext;
    }
}
void World_FlushEventQueueRecursive(WorldEventQueue* ptQueue) { World_Flush(ptQueue, 1); }
