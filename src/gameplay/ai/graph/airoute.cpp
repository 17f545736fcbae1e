// The route search: the entry pool with its cursor, the open set (a binary heap standing for the
// sorted open list), the per-node open and closed indexes and the search itself. Called by the AI
// movement, the cover search and the connectivity report. Invariant: an entry is in exactly one
// of a route's three lists or free in the pool, and during a call the open indexes name exactly
// the entries of the heap.
#include "gameplay/ai/graph/airoute.h"

#include <cmath>
#include <cstring>

#include "base/error.h"
#include "gameplay/ai/graph/graph.h"

static struct {
    AIRouteEntry atPool[AIROUTE_POOL_SIZE];
    int32 nCursor;
    int32 nLimit = AIROUTE_POOL_SIZE;
    int32 nUsed;
    // The indexes by node id; an index slot counts only when its stamp is the current call's, so
    // clearing both tables at every call is one increment.
    AIRouteEntry* aptOpen[GRAPH_MAX_NODES];
    AIRouteEntry* aptClosed[GRAPH_MAX_NODES];
    uint32 anOpenStamp[GRAPH_MAX_NODES];
    uint32 anClosedStamp[GRAPH_MAX_NODES];
    uint32 nStamp;
    AIRouteEntry* aptHeap[AIROUTE_POOL_SIZE];
    int32 nHeap;
    uint32 nOrder;
} airoute;

/*
==============================================================================
ENTRY POOL
==============================================================================
*/

void AIRoute_SetPoolLimit(int32 n) {
    airoute.nLimit = n > 0 && n <= AIROUTE_POOL_SIZE ? n : AIROUTE_POOL_SIZE;
    if (airoute.nCursor >= airoute.nLimit) airoute.nCursor = 0;
}

int32 AIRoute_GetUsedEntries(void) { return airoute.nUsed; }

AIRouteEntry* AIRoute_AllocEntry(void) {
    // The cursor stays on a free entry it finds; it moves on only past taken ones.
    for (int32 n = 0; n < airoute.nLimit; n++) {
        AIRouteEntry* p = &airoute.atPool[airoute.nCursor];
        if (!p->isUsed) {
            memset((void*)p, 0, sizeof(*p));
            p->isUsed = 1;
            p->nNodeID = -1;
            p->nHeapIndex = -1;
            airoute.nUsed++;
            return p;
        }
        airoute.nCursor = airoute.nCursor + 1 < airoute.nLimit ? airoute.nCursor + 1 : 0;
    }
    return nullptr;
}

void AIRoute_FreeEntry(AIRouteEntry* ptEntry) {
    if (!ptEntry->isUsed) return;
    ptEntry->isUsed = 0;
    airoute.nUsed--;
}

static void AIRoute_FreeList(List* ptList) {
    while (Node* p = List_RemoveHead(ptList)) AIRoute_FreeEntry((AIRouteEntry*)p);
}

void AIRoute_Init(AIRoute* ptRoute) {
    List_Init(&ptRoute->tOpenList);
    List_Init(&ptRoute->tClosedList);
    List_Init(&ptRoute->tRouteList);
    ptRoute->nFlags = 0;
    ptRoute->nGraphID = ptRoute->nStartNode = ptRoute->nGoalNode = -1;
    ptRoute->vRouteCost = 0.0f;
}

int32 AIGraph_ResetRoute(AIRoute* ptRoute) {
    AIRoute_FreeList(&ptRoute->tOpenList);
    AIRoute_FreeList(&ptRoute->tClosedList);
    AIRoute_FreeList(&ptRoute->tRouteList);
    ptRoute->nGraphID = ptRoute->nStartNode = ptRoute->nGoalNode = -1;
    return -1;
}

List* AIRoute_GetResult(AIRoute* ptRoute, int32 nGraphID, int32 nStart, int32 nGoal) {
    if (ptRoute->nGraphID != nGraphID || ptRoute->nStartNode != nStart || ptRoute->nGoalNode != nGoal) return nullptr;
    return List_IsEmpty(&ptRoute->tRouteList) ? nullptr : &ptRoute->tRouteList;
}

void AIRoute_PopFirst(AIRoute* ptRoute) {
    if (Node* p = List_RemoveHead(&ptRoute->tRouteList)) AIRoute_FreeEntry((AIRouteEntry*)p);
}

/*
==============================================================================
OPEN SET
==============================================================================
*/

// a comes out before b.
static inline bool AIRoute_Before(const AIRouteEntry* a, const AIRouteEntry* b) {
    return a->vTotal < b->vTotal || (a->vTotal == b->vTotal && a->nOrder < b->nOrder);
}

static inline void AIRoute_HeapPlace(int32 i, AIRouteEntry* p) {
    airoute.aptHeap[i] = p;
    p->nHeapIndex = i;
}

static void AIRoute_HeapUp(int32 i) {
    AIRouteEntry* p = airoute.aptHeap[i];
    while (i > 0) {
        int32 nParent = (i - 1) >> 1;
        if (!AIRoute_Before(p, airoute.aptHeap[nParent])) break;
        AIRoute_HeapPlace(i, airoute.aptHeap[nParent]);
        i = nParent;
    }
    AIRoute_HeapPlace(i, p);
}

static void AIRoute_HeapDown(int32 i) {
    AIRouteEntry* p = airoute.aptHeap[i];
    for (;;) {
        int32 c = 2 * i + 1;
        if (c >= airoute.nHeap) break;
        if (c + 1 < airoute.nHeap && AIRoute_Before(airoute.aptHeap[c + 1], airoute.aptHeap[c])) c++;
        if (!AIRoute_Before(airoute.aptHeap[c], p)) break;
        AIRoute_HeapPlace(i, airoute.aptHeap[c]);
        i = c;
    }
    AIRoute_HeapPlace(i, p);
}

static void AIRoute_HeapPush(AIRouteEntry* p) {
    AIRoute_HeapPlace(airoute.nHeap++, p);
    AIRoute_HeapUp(p->nHeapIndex);
}

static void AIRoute_HeapRemove(AIRouteEntry* p) {
    int32 i = p->nHeapIndex;
    p->nHeapIndex = -1;
    AIRouteEntry* ptLast = airoute.aptHeap[--airoute.nHeap];
    if (ptLast == p) return;
    AIRoute_HeapPlace(i, ptLast);
    AIRoute_HeapUp(i);
    AIRoute_HeapDown(ptLast->nHeapIndex);
}

// Into the open list, behind every open entry of an equal total.
static void AIRoute_InsertOpen(AIRoute* ptRoute, AIRouteEntry* p) {
    p->nOrder = airoute.nOrder++;
    List_AddTail(&ptRoute->tOpenList, &p->tNode);
    AIRoute_HeapPush(p);
    airoute.aptOpen[p->nNodeID] = p;
    airoute.anOpenStamp[p->nNodeID] = airoute.nStamp;
}

static inline AIRouteEntry* AIRoute_OpenOf(int32 nId) {
    return airoute.anOpenStamp[nId] == airoute.nStamp ? airoute.aptOpen[nId] : nullptr;
}
static inline AIRouteEntry* AIRoute_ClosedOf(int32 nId) {
    return airoute.anClosedStamp[nId] == airoute.nStamp ? airoute.aptClosed[nId] : nullptr;
}

/*
==============================================================================
SEARCH
==============================================================================
*/

static inline float AIRoute_Distance(const Vector3d& a, const Vector3d& b) {
    double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
    return (float)std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Copies the route from the goal entry back to the start into fresh entries, start first, then
// returns the open and closed entries. A pool too small for the copy leaves an empty route.
static void AIRoute_Build(AIRoute* ptRoute, AIRouteEntry* ptGoal) {
    ptRoute->vRouteCost = ptGoal->vCost;
    for (AIRouteEntry* p = ptGoal; p; p = p->ptParent) {
        AIRouteEntry* ptCopy = AIRoute_AllocEntry();
        if (!ptCopy) {
            AIGraph_ResetRoute(ptRoute);
            return;
        }
        ptCopy->nNodeID = p->nNodeID;
        ptCopy->vCost = p->vCost;
        ptCopy->vEstimate = p->vEstimate;
        ptCopy->vTotal = p->vTotal;
        List_AddHead(&ptRoute->tRouteList, &ptCopy->tNode);
    }
    AIRoute_FreeList(&ptRoute->tOpenList);
    AIRoute_FreeList(&ptRoute->tClosedList);
}

static int AIRoute_Fail(AIRoute* ptRoute) {
    ptRoute->nFlags |= AIROUTE_FLAG_FAILED;
    AIGraph_ResetRoute(ptRoute);
    return 0;
}

int AIGraph_FindRoute(int32 nStart, AIRoute* ptRoute, int32 nGraphID, int32 nGoal, uint32 nMaxSteps) {
    return AIGraph_FindRouteIn(Graph_FindByLevelTaskID(nGraphID), nStart, ptRoute, nGraphID, nGoal, nMaxSteps);
}

int AIGraph_FindRouteIn(Graph* ptGraph, int32 nStart, AIRoute* ptRoute, int32 nGraphID, int32 nGoal,
                        uint32 nMaxSteps) {
    if (++airoute.nStamp == 0) {
        // After 2^32 calls: stamps of long ago could match again.
        memset(airoute.anOpenStamp, 0, sizeof(airoute.anOpenStamp));
        memset(airoute.anClosedStamp, 0, sizeof(airoute.anClosedStamp));
        airoute.nStamp = 1;
    }
    airoute.nHeap = 0;
    if (!ptGraph || !ptGraph->ptNodeTable) return 0;
    const GraphNodeData* ptGoal = Graph_GetNode(nGoal, ptGraph);
    if (!ptGoal) return 0;
    const Vector3d tGoal = ptGoal->tNodePosition;
    const int32 nVehicle = AIGraph_GetVehicleCriteria();

    if (nStart == ptRoute->nStartNode && nGoal == ptRoute->nGoalNode && nGraphID == ptRoute->nGraphID) {
        // Going on with an earlier search: its open and closed entries become the indexes again.
        for (Node* n = List_First(&ptRoute->tOpenList); n; n = List_Next(n)) {
            AIRouteEntry* p = (AIRouteEntry*)n;
            AIRoute_HeapPush(p);
            airoute.aptOpen[p->nNodeID] = p;
            airoute.anOpenStamp[p->nNodeID] = airoute.nStamp;
        }
        for (Node* n = List_First(&ptRoute->tClosedList); n; n = List_Next(n)) {
            AIRouteEntry* p = (AIRouteEntry*)n;
            airoute.aptClosed[p->nNodeID] = p;
            airoute.anClosedStamp[p->nNodeID] = airoute.nStamp;
        }
    } else {
        AIGraph_ResetRoute(ptRoute);
        AIRouteEntry* p = AIRoute_AllocEntry();
        if (!p) {
            AIGraph_ResetRoute(ptRoute);
            return 0;
        }
        const GraphNodeData* ptStart = Graph_GetNode(nStart, ptGraph);
        if (!ptStart) {
            // No such node: nothing to expand, so the search fails at its first step.
            AIRoute_FreeEntry(p);
            ptRoute->nFlags = 0;
            return AIRoute_Fail(ptRoute);
        }
        p->nNodeID = nStart;
        p->vEstimate = p->vTotal = AIRoute_Distance(ptStart->tNodePosition, tGoal);
        ptRoute->nFlags = 0;
        ptRoute->nGraphID = nGraphID;
        ptRoute->nGoalNode = nGoal;
        ptRoute->nStartNode = nStart;
        AIRoute_InsertOpen(ptRoute, p);
    }

    for (uint32 nSteps = 0;; nSteps++) {
        if (airoute.nHeap == 0) return AIRoute_Fail(ptRoute);
        AIRouteEntry* ptCurrent = airoute.aptHeap[0];
        if (nSteps >= nMaxSteps) return 1;
        if (ptCurrent->nNodeID == nGoal) {
            AIRoute_Build(ptRoute, ptCurrent);
            return 1;
        }
        const GraphNodeData* ptNode = &ptGraph->ptNodeTable[ptCurrent->nNodeID];
        const int isVehicle = (ptNode->nCriteriaBits & nVehicle) != 0;
        // Every filled slot: a slot emptied by a removed link hides nothing behind it.
        for (int32 i = 0; i < ptNode->nLinkEnd; i++) {
            const GraphLinkData* ptLink = ptNode->aptLink[i];
            if (!ptLink) continue;
            int32 nNext = GraphLinkData_Other(ptLink, ptCurrent->nNodeID);
            // A link of a node to itself leads nowhere (and would make the entry its own parent).
            if (nNext == ptCurrent->nNodeID) continue;
            const GraphNodeData* ptNext = Graph_GetNode(nNext, ptGraph);
            if (!ptNext) continue;
            float vCost = ptLink->vLength + ptCurrent->vCost;
            if (isVehicle != ((ptNext->nCriteriaBits & nVehicle) != 0)) vCost += GRAPH_VEHICLE_CROSSING_COST;
            vCost += ptNext->vExtraCost;
            float vEstimate = AIRoute_Distance(ptNext->tNodePosition, tGoal);
            float vTotal = vCost + vEstimate;
            AIRouteEntry* p = AIRoute_OpenOf(nNext);
            if (p) {
                if (vTotal > p->vTotal) continue;
                List_Remove(&p->tNode);
                AIRoute_HeapRemove(p);
            } else if ((p = AIRoute_ClosedOf(nNext)) != nullptr) {
                // Only a strictly cheaper way opens a closed node again: at an equal total two
                // nodes joined by a link of length 0 would each become the other's parent.
                if (!(vTotal < p->vTotal)) continue;
                List_Remove(&p->tNode);
                airoute.anClosedStamp[nNext] = 0;
            } else if ((p = AIRoute_AllocEntry()) == nullptr) {
                AIGraph_ResetRoute(ptRoute);
                return 0;
            }
            p->nNodeID = nNext;
            p->ptParent = ptCurrent;
            p->vCost = vCost;
            p->vEstimate = vEstimate;
            p->vTotal = vTotal;
            AIRoute_InsertOpen(ptRoute, p);
        }
        List_Remove(&ptCurrent->tNode);
        AIRoute_HeapRemove(ptCurrent);
        airoute.anOpenStamp[ptCurrent->nNodeID] = 0;
        List_AddHead(&ptRoute->tClosedList, &ptCurrent->tNode);
        airoute.aptClosed[ptCurrent->nNodeID] = ptCurrent;
        airoute.anClosedStamp[ptCurrent->nNodeID] = airoute.nStamp;
    }
}
