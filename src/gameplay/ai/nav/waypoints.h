// Route reservations and object claims: the two global pools that guards share. A brain walking a
// route holds one waypoint per route node still ahead of it; each waypoint raises its node's
// occupancy cost by 20480 while it exists, so the route searches of other guards pay for nodes
// someone is about to walk through and spread over parallel paths. Claims mark a level object
// one guard is on its way to use. Both pools are created once (AIWaypoint_InitPools, at the
// brain type's registration): nothing is allocated while a level runs.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define AIWAYPOINT_POOL_SIZE 1280
#define AIWAYPOINT_NODE_COST 20480.0f
#define AICLAIM_POOL_SIZE 16

// Waypoint kinds.
enum {
    AIWAYPOINT_NODE = 0,
    AIWAYPOINT_DOOR = 1,
    AIWAYPOINT_TRAVERSAL = 2,
    AIWAYPOINT_TRAVERSAL_END = 3,
    AIWAYPOINT_THROW = 4,   // throw a flashbang through the door ahead
    AIWAYPOINT_THROWN = 5,
};

struct AIWaypoint {
    AIWaypoint* ptNext;
    Vector3d tPosition;  // world units
    int32 eKind;         // AIWAYPOINT_*
    int32 nNode;         // the graph node whose occupancy it holds
    uint8 isDone;
};

// A brain's reservations, first = the next to walk to.
struct AIWaypointList {
    AIWaypoint* ptFirst;
    AIWaypoint* ptLast;
    int32 nCount;
};

struct HumanAIClaim {
    HumanAIClaim* ptNext;
    QTask* ptTask;
};

// Both pools full and free again (at registration; every reservation and claim is forgotten).
void AIWaypoint_InitPools(void);
// Limits the reservation pool to its first n records (n <= 1280), for tests of an exhausted pool;
// the pools are re-created.
void AIWaypoint_SetPoolLimit(int32 n);
int32 AIWaypoint_GetFreeCount(void);
// A cleared record, or null when the pool is exhausted.
AIWaypoint* AIWaypoint_Alloc(void);
void AIWaypoint_Free(AIWaypoint* ptWaypoint);

void AIWaypointList_Init(AIWaypointList* ptList);
void AIWaypointList_Append(AIWaypointList* ptList, AIWaypoint* ptWaypoint);
// Takes the first off (null when empty).
AIWaypoint* AIWaypointList_PopFirst(AIWaypointList* ptList);
