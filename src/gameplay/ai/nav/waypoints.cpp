// The reservation and claim pools shared by every guard.
#include "gameplay/ai/nav/waypoints.h"

#include <cstring>

// Hands out waypoint records from a fixed array through a last-in, first-out free list and chains
// them into first-in, first-out lists. One ptNext serves both, so a record is in the free list or
// in one waypoint list, not both. Until AIWaypoint_InitPools has run, the free list is empty and
// AIWaypoint_Alloc returns null.
static struct {
    AIWaypoint atWaypoint[AIWAYPOINT_POOL_SIZE];
    AIWaypoint* ptFree = nullptr;
    int32 nFree = 0;
    int32 nLimit = AIWAYPOINT_POOL_SIZE;
} waypoints;

void AIWaypoint_InitPools(void) {
    waypoints.ptFree = nullptr;
    // Counting down leaves record 0 at the head, so a fresh pool hands out records in array order.
    for (int32 i = waypoints.nLimit - 1; i >= 0; i--) {
        waypoints.atWaypoint[i] = AIWaypoint{};
        waypoints.atWaypoint[i].ptNext = waypoints.ptFree;
        waypoints.ptFree = &waypoints.atWaypoint[i];
    }
    waypoints.nFree = waypoints.nLimit;
}

void AIWaypoint_SetPoolLimit(int32 n) {
    waypoints.nLimit = n < 0 ? 0 : n > AIWAYPOINT_POOL_SIZE ? AIWAYPOINT_POOL_SIZE : n;
    AIWaypoint_InitPools();
}

int32 AIWaypoint_GetFreeCount(void) { return waypoints.nFree; }

AIWaypoint* AIWaypoint_Alloc(void) {
    AIWaypoint* w = waypoints.ptFree;
    if (!w) return nullptr;
    waypoints.ptFree = w->ptNext;
    waypoints.nFree--;
    *w = AIWaypoint{};
    return w;
}

void AIWaypoint_Free(AIWaypoint* ptWaypoint) {
    if (!ptWaypoint) return;
    ptWaypoint->ptNext = waypoints.ptFree;
    waypoints.ptFree = ptWaypoint;
    waypoints.nFree++;
}

void AIWaypointList_Init(AIWaypointList* ptList) { *ptList = AIWaypointList{}; }

void AIWaypointList_Append(AIWaypointList* ptList, AIWaypoint* ptWaypoint) {
    ptWaypoint->ptNext = nullptr;
    if (ptList->ptLast) ptList->ptLast->ptNext = ptWaypoint;
    else ptList->ptFirst = ptWaypoint;
    ptList->ptLast = ptWaypoint;
    ptList->nCount++;
}

AIWaypoint* AIWaypointList_PopFirst(AIWaypointList* ptList) {
    AIWaypoint* w = ptList->ptFirst;
    if (!w) return nullptr;
    ptList->ptFirst = w->ptNext;
    // Without this the next append would link behind the record just taken off.
    if (!ptList->ptFirst) ptList->ptLast = nullptr;
    ptList->nCount--;
    w->ptNext = nullptr;
    return w;
}
