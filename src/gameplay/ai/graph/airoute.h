// The route search over a navigation graph: a best-first search with straight-line estimates,
// run on a brain's route state. Entries come from one global pool of 10000; two tables indexed by
// node id find a node's open and closed entries at once, so a search allocates nothing.
//
// A route state is empty (ids -1), in progress (a step budget ran out: open entries kept, a later
// call with the same start, goal and graph goes on), found (tRouteList from start to goal) or
// failed (reset, bit 0 of nFlags set). Only one search runs at a time (main thread).
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

struct Graph;

#define AIROUTE_POOL_SIZE 10000
#define AIROUTE_FLAG_FAILED 1

// One entry of a route state's lists.
struct AIRouteEntry {
    Node tNode;              // place in one of the three lists
    int32 nNodeID;           // -1 when taken from the pool
    AIRouteEntry* ptParent;  // reached from; null at the start
    float vCost;             // from the start
    float vEstimate;         // straight-line distance to the goal
    float vTotal;            // vCost + vEstimate
    uint8 isUsed;
    // Our open set is a binary heap ordered by (vTotal, nOrder): the first open entry is the one
    // of the lowest total, and of equal totals the one put in first, as in a list kept sorted
    // with each entry inserted before the first strictly greater one.
    int32 nHeapIndex;
    uint32 nOrder;
};

struct AIRoute {
    List tOpenList;    // entries still to expand (in no particular order: the heap orders them)
    List tClosedList;  // expanded entries, last expanded first
    List tRouteList;   // the found route, start node first
    int32 nFlags;      // AIROUTE_FLAG_FAILED: the last search failed
    int32 nGraphID;    // level task id of the graph searched, -1 none
    int32 nStartNode;
    int32 nGoalNode;
    float vRouteCost;
};

void AIRoute_Init(AIRoute* ptRoute);
// Searches from nStart to nGoal over the graph of the level task id, for at most nMaxSteps
// expansions in this call (0xFFFFFFFF: to the end). True when the route was found (tRouteList)
// or the budget ran out (call again with the same values to go on); false when the graph has no
// nodes or the goal is not a node (state untouched), when no route exists (failure bit set) or
// the entry pool ran out (reset, no failure bit).
int AIGraph_FindRoute(int32 nStart, AIRoute* ptRoute, int32 nGraphID, int32 nGoal, uint32 nMaxSteps);
// The same on a graph at hand, its id given (the level's search looks the id up first).
int AIGraph_FindRouteIn(Graph* ptGraph, int32 nStart, AIRoute* ptRoute, int32 nGraphID, int32 nGoal,
                        uint32 nMaxSteps);
// Returns every entry to the pool and sets the three ids to -1 (flags and cost stay); -1.
int32 AIGraph_ResetRoute(AIRoute* ptRoute);
// The route list when found for exactly these values and not empty, else null.
List* AIRoute_GetResult(AIRoute* ptRoute, int32 nGraphID, int32 nStart, int32 nGoal);
// Takes the first route entry off and returns it to the pool.
void AIRoute_PopFirst(AIRoute* ptRoute);
void AIRoute_FreeEntry(AIRouteEntry* ptEntry);
// A free entry from the pool (cleared), or null when all are taken.
AIRouteEntry* AIRoute_AllocEntry(void);
// Entries handed out now.
int32 AIRoute_GetUsedEntries(void);
// Limits the pool to its first n entries (n <= 10000; for tests of an exhausted pool).
void AIRoute_SetPoolLimit(int32 n);
