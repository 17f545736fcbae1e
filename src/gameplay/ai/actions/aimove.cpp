// Movement along routes and through doors, stepping and turning, crowd avoidance and claims.
#include "gameplay/ai/actions/aimove.h"

#include <cmath>
#include <cstring>

#include "base/qmath.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/actions/aimovequeries.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/senses/aidetection.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/frame/levelobject.h"
#include "task/qtask.h"

// Angles in this code are radians, so each limit is written as degrees times this factor; 10
// degrees comes out as about 0.175.
#define AIMOVE_DEGREE 0.017453292f
#define AIMOVE_STEP_TURN (10.0f * AIMOVE_DEGREE)
#define AIMOVE_DOOR_STOP_TICKS 300
#define AIMOVE_DOOR_PLAYER_NEAR 12288.0    // 3 m
#define AIMOVE_DOOR_PLAYER_RANGE 614400.0f  // 150 m
#define AIMOVE_STEP_MODE_TICKS 30
#define AIMOVE_DODGE_TICKS 300
#define AIMOVE_BFS_TABLE 2048

// Working memory shared by all brains. The search tables are reused by each breadth-first search,
// so an accept callback must not start another search from inside a running one. A claim record is
// in exactly one of the two lists, ptFree or ptInUse.
static struct {
    HumanAIClaim atClaim[AICLAIM_POOL_SIZE];
    HumanAIClaim* ptFree = nullptr;
    HumanAIClaim* ptInUse = nullptr;
    int isClaimsReady = 0;
    // Breadth-first search: a visited table and a queue, both reused.
    uint32 anVisited[AIMOVE_BFS_TABLE];
    // A table entry counts as visited only when it equals this mark. Raising the mark by one
    // therefore forgets the previous search without clearing 2048 entries.
    uint32 nVisitMark = 0;
    int32 anQueue[AIMOVE_BFS_TABLE];
} aimove;

// Expects a limit of zero or more; the sign of v survives, so a turn is shortened but never
// reversed.
static float AIMove_Clamp(float v, float vLimit) { return v > vLimit ? vLimit : v < -vLimit ? -vLimit : v; }

// Brings an angle back to the range from minus pi to pi after a quarter or half turn was added or
// taken off: -170 degrees less 180 is -350, which becomes 10.
static float AIMove_Wrap(float a) {
    while (a > (float)M_PI) a -= 2.0f * (float)M_PI;
    while (a < -(float)M_PI) a += 2.0f * (float)M_PI;
    return a;
}

// The point's heading in the body's frame: 0 straight ahead, positive towards the right side axis.
static float AIMove_Heading(const HumanAI* ptAI, const Vector3d* ptPoint) {
    // The side axis is read from elements 0 and 3 and the forward axis from 1 and 4; height plays
    // no part. A point exactly to the right gives vForward 0 and so a heading of +90 degrees.
    const float* M = ptAI->tBody.tOrientation.avM;
    const double dx = ptPoint->vX - ptAI->tBody.tPosition.vX, dy = ptPoint->vY - ptAI->tBody.tPosition.vY;
    const double vRight = dx * M[0] + dy * M[3], vForward = dx * M[1] + dy * M[4];
    if (vRight == 0.0 && vForward == 0.0) return 0.0f;
    return (float)std::atan2(vRight, vForward);
}

/*
==============================================================================
WAYPOINTS
==============================================================================
*/
static void AIMove_ReleaseDoor(HumanAI* ptAI) {
    // The reference lives from the first update at a door waypoint until that waypoint is passed
    // or the route is dropped, so the next door is looked up afresh.
    if (ptAI->ptHeldDoorRef) QReference_DeleteAndClear(&ptAI->ptHeldDoorRef, &QTask_tQTaskRefMemPool);
}

// The door is kept as a task reference and not as a plain pointer, so the lookup can answer null
// between two updates and callers have to test for it.
static Door* AIMove_HeldDoor(HumanAI* ptAI) {
    if (!ptAI->ptHeldDoorRef) return nullptr;
    return Door_From(static_cast<QTask*>(QReference_GetObjectOrNull(ptAI->ptHeldDoorRef)));
}

// Takes back the cost that AIMove_AddWaypoint put on the node. The brain must still have the graph
// the route was built on, so waypoints have to be released before ptGraph changes; otherwise the
// cost would come off a node of another graph.
static void AIMove_FreeWaypoint(HumanAI* ptAI, AIWaypoint* w) {
    if (ptAI->ptGraph && Graph_GetNode(w->nNode, ptAI->ptGraph))
        Graph_AddNodeCost(ptAI->ptGraph, w->nNode, -AIWAYPOINT_NODE_COST);
    AIWaypoint_Free(w);
}

void HumanAI_ReleaseWaypoints(HumanAI* ptAI) {
    while (AIWaypoint* w = AIWaypointList_PopFirst(&ptAI->tReservedNodes)) AIMove_FreeWaypoint(ptAI, w);
    AIMove_ReleaseDoor(ptAI);
}

// A reserved waypoint at the node's world position (or at the given point); false when the pool
// ran out.
static bool AIMove_AddWaypoint(HumanAI* ptAI, int32 nNode, int32 eKind, const Vector3d* ptAt) {
    AIWaypoint* w = AIWaypoint_Alloc();
    if (!w) return false;
    w->nNode = nNode;
    w->eKind = eKind;
    if (ptAt) {
        w->tPosition = *ptAt;
    } else if (const GraphNodeData* n = Graph_GetNode(nNode, ptAI->ptGraph)) {
        Graph_GetNodeWorldPosition(n, &w->tPosition);
    }
    // The cost is added once per record, not once per node. A door node with three records carries
    // it three times, and freeing each record takes one share back.
    Graph_AddNodeCost(ptAI->ptGraph, nNode, AIWAYPOINT_NODE_COST);
    AIWaypointList_Append(&ptAI->tReservedNodes, w);
    return true;
}

// Turns the found node list into the waypoint records that HumanAI_FollowRoute consumes from the
// front. Gives 1 when built, also for an empty list, and 0 without a graph or when the pool has
// too few free records.
int HumanAI_BuildRoute(HumanAI* ptAI, AIRoute* ptRoute) {
    // The old records go back first, so that they count as free in the pool check below and their
    // node costs are gone.
    HumanAI_ReleaseWaypoints(ptAI);
    if (!ptAI->ptGraph) return 0;
    const int32 nDoor = AIGraph_GetDoorCriteria();
    Node* p = List_First(&ptRoute->tRouteList);
    if (!p) return 1;
    // Every node of the route needs a record; a route the pool cannot hold is not started at all.
    int32 nNeeded = List_Count(&ptRoute->tRouteList);
    const bool isTough = HumanAI_IsToughSoldier(ptAI) && HumanAI_IsSquadSearching(ptAI) && HumanAI_IsGroupLeader(ptAI);
    // An upper bound: a door can add two records to its node's own, so a route of 10 nodes asks
    // for 30 free records even if it passes no door.
    if (isTough) nNeeded *= 3;
    if (AIWaypoint_GetFreeCount() < nNeeded) return 0;
    AIRouteEntry* c = reinterpret_cast<AIRouteEntry*>(p);
    AIMove_AddWaypoint(ptAI, c->nNodeID, AIWAYPOINT_NODE, nullptr);
    for (Node* q = List_Next(p); q; q = List_Next(q)) {
        AIRouteEntry* l = reinterpret_cast<AIRouteEntry*>(q);
        const GraphNodeData* nc = Graph_GetNode(c->nNodeID, ptAI->ptGraph);
        const GraphNodeData* nl = Graph_GetNode(l->nNodeID, ptAI->ptGraph);
        // A door lies between two neighbouring nodes that both carry the door criteria; the nearer
        // one becomes the place where the guard stops and opens. A criteria value of 0 turns this
        // off.
        if (nDoor && nc && nl && GraphNodeData_HasCriteria(nc, nDoor) && GraphNodeData_HasCriteria(nl, nDoor)) {
            // The last record is the one for c, because every pass ends by appending the record of
            // the node that becomes the next c.
            AIWaypoint* wc = ptAI->tReservedNodes.ptLast;
            wc->eKind = AIWAYPOINT_DOOR;
            // The order becomes door, throw, door, then the far node. The two extra records keep
            // the near node's number, so the guard's current node changes only when the far node's
            // own record is passed.
            if (isTough && nl->ptSector) {
                Vector3d tl;
                Graph_GetNodeWorldPosition(nl, &tl);
                const double dx = tl.vX - wc->tPosition.vX, dy = tl.vY - wc->tPosition.vY, dz = tl.vZ - wc->tPosition.vZ;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                // Lengthens the line from the near to the far node by 6144 units (1.5 m) and lifts
                // it by 2048. With the nodes at x 0 and 4096, k is 1.5 and the throw point lies at
                // x 10240. Coinciding nodes give k 0 instead of a division by zero.
                const double k = d > 0.0 ? 6144.0 / d : 0.0;
                const Vector3d tThrow = {tl.vX + dx * k, tl.vY + dy * k, tl.vZ + dz * k + 2048.0};
                AIMove_AddWaypoint(ptAI, c->nNodeID, AIWAYPOINT_THROW, &tThrow);
                AIMove_AddWaypoint(ptAI, c->nNodeID, AIWAYPOINT_DOOR, &tl);
            }
        }
        AIMove_AddWaypoint(ptAI, l->nNodeID, AIWAYPOINT_NODE, nullptr);
        c = l;
    }
    return 1;
}

/*
==============================================================================
ROUTES
==============================================================================
*/
int HumanAI_IsAt(HumanAI* ptAI, const Vector3d* ptPoint) {
    // Each axis is tested by itself, so the arrival zone is a box around the point, with its own
    // limit for height.
    const Vector3d& h = ptAI->tBody.tPosition;
    return std::fabs(h.vX - ptPoint->vX) <= HUMANAI_ARRIVAL_XY && std::fabs(h.vY - ptPoint->vY) <= HUMANAI_ARRIVAL_XY &&
           std::fabs(h.vZ - ptPoint->vZ) <= HUMANAI_ARRIVAL_Z;
}

// The destination falls back to the current node because crowd avoidance reads it: a guard who has
// stopped must count as staying there and not as heading for the old goal.
void HumanAI_StopRoute(HumanAI* ptAI) {
    AIGraph_ResetRoute(&ptAI->tRoute);
    ptAI->nDestinationNode = ptAI->CurrentNode;
    HumanAI_ReleaseWaypoints(ptAI);
}

// Notes the link the guard is walking on, from the current node to the next reserved one, so that
// a new order given midway can start from either end. The pair stays fixed until
// HumanAI_FollowRoute clears uselegalnodes. A next record on the same node, as at a door with a
// throw, sets no pair.
void HumanAI_SetLegalNodes(HumanAI* ptAI) {
    if (ptAI->uselegalnodes) return;
    ptAI->legalnode1 = ptAI->CurrentNode;
    const AIWaypoint* w = ptAI->tReservedNodes.ptFirst;
    if (w && w->nNode != ptAI->CurrentNode) {
        ptAI->legalnode2 = w->nNode;
        ptAI->uselegalnodes = 1;
    }
}

// Kills through the damage rules. A human's total is put one above his limit before the death
// check; any other body is sent a damage limit one below the damage it has, so 30 damage gets a
// limit of 29.
void HumanAI_KillBody(HumanAI* ptAI) {
    QTask* ptBody = QTask_GetParent(&ptAI->tQTask);
    if (Human* h = Human_From(ptBody)) {
        h->Damage.vTotal = h->Damage.vLimit + 1.0f;
        Human_CheckDeath(h);
    } else if (ptBody && HumanAI_GetSetDamageLimitEvent() != QTASK_MAX_EVENTS) {
        float vLimit = ptAI->tBody.vDamage - 1.0f;
        QTask_TriggerOptionalQTaskEvent(ptBody, HumanAI_GetSetDamageLimitEvent(), &vLimit);
    }
}

// The result is a squared distance, good only for comparing. A missing node gives 1e30 and so
// loses against an existing one.
static double AIMove_NodeDistance(HumanAI* ptAI, int32 a, int32 b) {
    const GraphNodeData* na = Graph_GetNode(a, ptAI->ptGraph);
    const GraphNodeData* nb = Graph_GetNode(b, ptAI->ptGraph);
    if (!na || !nb) return 1e30;
    Vector3d pa, pb;
    Graph_GetNodeWorldPosition(na, &pa);
    Graph_GetNodeWorldPosition(nb, &pb);
    const double dx = pa.vX - pb.vX, dy = pa.vY - pb.vY, dz = pa.vZ - pb.vZ;
    return dx * dx + dy * dy + dz * dz;
}

// Called again on every update until it gives 1. The first call finds the route, reserves its
// waypoints and takes the first step; later calls with the same goal only follow it. 0 means under
// way or no route; 1 means arrived, or that the node does not exist and there is nothing to walk
// to.
int HumanAI_MoveToNode(HumanAI* ptAI, int32 nNode) {
    Graph* g = ptAI->ptGraph;
    if (!g || !Graph_GetNode(nNode, g)) return 1;
    const int32 nGraphID = Graph_GetLevelTaskID(g);
    if (nNode == ptAI->CurrentNode) {
        Vector3d t;
        Graph_GetNodeWorldPosition(Graph_GetNode(nNode, g), &t);
        if (HumanAI_IsAt(ptAI, &t)) {
            HumanAI_StopRoute(ptAI);
            return 1;
        }
        if (HumanAI_IsOnVehicleSquad(ptAI)) return 1;
    }
    // The route is looked up by the node it started from, since CurrentNode moves on with each
    // waypoint passed. A different goal gives no result here and leads to a new search.
    if (AIRoute_GetResult(&ptAI->tRoute, nGraphID, ptAI->nCurrentStartNode, nNode)) {
        if (HumanAI_FollowRoute(ptAI) == 2) {
            HumanAI_StopRoute(ptAI);
            return 1;
        }
        return 0;
    }
    int32 nStart = ptAI->CurrentNode;
    if (ptAI->uselegalnodes) {
        const double d1 = AIMove_NodeDistance(ptAI, ptAI->legalnode1, nNode);
        const double d2 = AIMove_NodeDistance(ptAI, ptAI->legalnode2, nNode);
        nStart = d1 < d2 ? ptAI->legalnode1 : ptAI->legalnode2;
        // Starting at the goal itself would leave no link to walk although the guard is still
        // between the nodes. With the pair 5 and 6 and goal 6, node 6 is nearest at distance 0, so
        // the start becomes 5 and the route 5, 6.
        if (nStart == nNode) nStart = nStart == ptAI->legalnode1 ? ptAI->legalnode2 : ptAI->legalnode1;
    } else if (ptAI->CurrentNode == nNode) {
        HumanAI_StopRoute(ptAI);
        return 1;
    }
    AIGraph_ResetRoute(&ptAI->tRoute);
    const int isFound = AIGraph_FindRouteIn(g, nStart, &ptAI->tRoute, nGraphID, nNode, 0xFFFFFFFFu) &&
                        AIRoute_GetResult(&ptAI->tRoute, nGraphID, nStart, nNode);
    if (!isFound) {
        // A search that ends with the failed flag kills the guard; any other miss gives 0 and the
        // next call searches again. The empty pool below sets the same flag only after this test,
        // so it does not kill in this call.
        if (ptAI->tRoute.nFlags & AIROUTE_FLAG_FAILED) HumanAI_KillBody(ptAI);
        return 0;
    }
    if (!HumanAI_BuildRoute(ptAI, &ptAI->tRoute)) {
        // The reservation pool is exhausted: the guard stays on its node and the route counts as
        // failed, so the action can give the command up or try again later.
        AIGraph_ResetRoute(&ptAI->tRoute);
        ptAI->tRoute.nFlags |= AIROUTE_FLAG_FAILED;
        ptAI->nDestinationNode = ptAI->CurrentNode;
        return 0;
    }
    ptAI->tRoute.nFlags &= ~AIROUTE_FLAG_FAILED;
    // Only a graph of the AI graph type may be cast and asked to give up the cover at the node
    // being left.
    if (QTask_IsQTaskTypeDerived(QTask_GetType(&g->tQTask), AIGraph_GetTaskType()))
        AIGraph_ReleaseCover(reinterpret_cast<AIGraph*>(g), ptAI->CurrentNode);
    ptAI->nCurrentStartNode = nStart;
    ptAI->nDestinationNode = nNode;
    if (ptAI->uselegalnodes) {
        AIWaypoint* w = ptAI->tReservedNodes.ptFirst;
        // The guard already stands on the link between the two nodes, so walking to the route's
        // first node could send him backwards. That record is dropped, unless it is the only one,
        // which he needs in order to arrive.
        if (w && (w->nNode == ptAI->legalnode1 || w->nNode == ptAI->legalnode2) && w->ptNext) {
            AIMove_FreeWaypoint(ptAI, AIWaypointList_PopFirst(&ptAI->tReservedNodes));
        }
    }
    if (ptAI->tReservedNodes.ptFirst) HumanAI_StepTowards(ptAI, &ptAI->tReservedNodes.ptFirst->tPosition);
    return 0;
}

// The limits stay in the brain after the call, and HumanAI_LookAt overwrites them. They are
// therefore set anew before each move, 12 degrees here against 18 when running.
int HumanAI_WalkToNode(HumanAI* ptAI, int32 nNode) {
    ptAI->vPitchTurnLimit = ptAI->vYawTurnLimit = 12.0f * AIMOVE_DEGREE;
    return HumanAI_MoveToNode(ptAI, nNode);
}

int HumanAI_RunToNode(HumanAI* ptAI, int32 nNode) {
    ptAI->vPitchTurnLimit = ptAI->vYawTurnLimit = 18.0f * AIMOVE_DEGREE;
    return HumanAI_MoveToNode(ptAI, nNode);
}

// Asks the activatable objects by event, each getting the same query to fill in. The negative
// squared distance marks that nothing has been found yet, and the result stays null when no object
// answers.
static QTask* AIMove_FindNearestObject(const Vector3d* ptAt) {
    LevelObjectNearestQuery q{};
    q.tPosition = *ptAt;
    q.vBestSquared = -1.0;
    const QTaskList* ptList = ObjectEvents_GetList(OBJECTLIST_ACTIVATABLE);
    const uint16 e = LevelObject_GetFindActivateEvent();
    if (!ptList || e == QTASK_MAX_EVENTS) return nullptr;
    for (int32 i = 0; i < ptList->nCount; i++) QTask_TriggerOptionalQTaskEvent(ptList->aptQTask[i], e, &q);
    return q.ptBest;
}

// A held door someone holds shut: the player close by (3 m) gives himself away as a shot seen at
// the far side would; anyone else, the guard forgets a target he only heard of.
static void AIMove_DoorHeldByHuman(HumanAI* ptAI, const Vector3d* ptBeyond) {
    QTask* ptPlayer = Game_GetGameTask() ? Game_GetPlayer(0) : nullptr;
    Human* p = ptPlayer ? Human_From(ptPlayer) : nullptr;
    if (p) {
        const Vector3d* a = Human_GetPosition(p);
        const Vector3d& b = ptAI->tBody.tPosition;
        const double dx = a->vX - b.vX, dy = a->vY - b.vY, dz = a->vZ - b.vZ;
        if (dx * dx + dy * dy + dz * dz <= AIMOVE_DOOR_PLAYER_NEAR * AIMOVE_DOOR_PLAYER_NEAR) {
            AIEvent e{};
            e.eType = AIEVENT_VISUAL_GUNSHOT;
            e.nTeam = p->eTeam;
            e.vRange = AIMOVE_DOOR_PLAYER_RANGE;
            e.tPosition = *ptBeyond;
            e.ptSubject = ptPlayer;
            HumanAI_SendEvent(&ptAI->tQTask, &e);
            return;
        }
    }
    // Without a ready detection block there are no entries to read. Otherwise the first enemy
    // entry alone decides whether the list is cleared.
    if (!ptAI->isDetectionReady) return;
    const AIDetectionEntry* e = AIDetection_FirstEntry(&ptAI->tDetection, AIDETECTION_ENEMY_LIST);
    if (e && e->isReported) AIDetection_ClearList(&ptAI->tDetection);
}

// A door waypoint reached: the door is held, opened and waited for. 1 while waiting.
static int AIMove_HandleDoor(HumanAI* ptAI, AIWaypoint* w) {
    // Looked up once and then held over the updates of waiting. If the nearest object is not a
    // door nothing is held, the result is 0 and the waypoint is passed like an ordinary node.
    if (!ptAI->ptHeldDoorRef) {
        QTask* ptObject = AIMove_FindNearestObject(&w->tPosition);
        if (Door_From(ptObject)) ptAI->ptHeldDoorRef = QTaskRef_New(ptObject, __FILE__, __LINE__);
    }
    Door* d = AIMove_HeldDoor(ptAI);
    if (!d) return 0;
    // The guard faces the next waypoint while he waits; when the door is the last record, he faces
    // the door waypoint itself.
    const Vector3d* ptBeyond = w->ptNext ? &w->ptNext->tPosition : &w->tPosition;
    if (Door_GetStateOf(d)) AIMove_DoorHeldByHuman(ptAI, ptBeyond);
    switch (Door_GetState(d)) {
        case DOOR_STATE_OPEN:
            d->nStopCounter = AIMOVE_DOOR_STOP_TICKS;  // it stays open while he passes
            return 0;
        case DOOR_STATE_CLOSED:
        case DOOR_STATE_CLOSING:  // the open request toggled (back): no swing side is chosen
            d->isOpenDoor = !d->isOpenDoor;
            d->isOpenDoorChanged = 1;
            HumanAI_LookAt(ptAI, ptBeyond, 2.0f * AIMOVE_DEGREE, 1);
            return 1;
        default:  // opening
            HumanAI_LookAt(ptAI, ptBeyond, 2.0f * AIMOVE_DEGREE, 1);
            return 1;
    }
}

// Handles the first waypoint for one update: 1 while busy with it, 0 when it was just passed, 2
// when none is left or the body is not a human. Passing the last one still gives 0, so
// HumanAI_MoveToNode learns of the arrival one call later.
int HumanAI_FollowRoute(HumanAI* ptAI) {
    AIWaypoint* w = ptAI->tReservedNodes.ptFirst;
    if (!w || !ptAI->tBody.ptHuman) return 2;
    if (ptAI->tBody.isBlending) return 1;
    if (w->eKind == AIWAYPOINT_DOOR) {
        // The door is not touched until the guard stands at its waypoint; before that the record
        // is walked to like any other.
        if (!HumanAI_IsAt(ptAI, &w->tPosition)) {
            HumanAI_StepTowards(ptAI, &w->tPosition);
            return 1;
        }
        if (AIMove_HandleDoor(ptAI, w)) return 1;
    } else if (w->eKind == AIWAYPOINT_THROW) {
        if (HumanAI_HasFlashbang(ptAI)) {
            if (HumanAI_TurnTowards(&w->tPosition, ptAI, 5.0f * AIMOVE_DEGREE, 1)) {
                ptAI->tInput[32] = 1.0f;
                ptAI->nGrenadeWeaponID = HumanAI_GetFlashbangID();
                ptAI->tAimPoint = w->tPosition;
                // The throw is requested on each update until the body is seen in state 12. Only
                // then does the record become THROWN, so a request that has not taken effect yet
                // is repeated.
                if (ptAI->tBody.nBodyState == 12) w->eKind = AIWAYPOINT_THROWN;
            }
            return 1;
        }
        w->tPosition = ptAI->tBody.tPosition;  // nothing to throw: passed at once
    } else if (w->eKind == AIWAYPOINT_THROWN) {
        ptAI->tAimPoint = w->tPosition;
        if (ptAI->tBody.nBodyState == 12) {
            if (Door* d = Door_From(AIMove_FindNearestObject(&w->tPosition))) d->nStopCounter = AIMOVE_DOOR_STOP_TICKS;
            HumanAI_SetSquadRushTimer(ptAI, 150);
            return 1;
        }
        // Once the body has left state 12 the waypoint is moved to the guard's own position, so
        // the arrival test below passes at once, and the grenade replaces the flashbang as the
        // weapon to throw.
        w->tPosition = ptAI->tBody.tPosition;
        ptAI->nGrenadeWeaponID = HumanAI_GetGrenadeID();
    } else if (w->eKind == AIWAYPOINT_TRAVERSAL || w->eKind == AIWAYPOINT_TRAVERSAL_END) {
        // isDone records that state 84 has been seen. Input 26 is held until the body enters that
        // state and for as long as it stays there; when it leaves, the record takes the next
        // waypoint's position as the place to reach.
        if (!w->isDone || ptAI->tBody.nBodyState == 84) {
            ptAI->tInput[26] = 1.0f;
            if (ptAI->tBody.nBodyState == 84) w->isDone = 1;
            return 1;
        }
        if (w->ptNext) w->tPosition = w->ptNext->tPosition;
    }
    HumanAI_StepTowards(ptAI, &w->tPosition);
    if (!HumanAI_IsAt(ptAI, &w->tPosition)) return 1;
    if (w->nNode != ptAI->CurrentNode) {
        // The previous node has to be saved before HumanAI_SetCurrentNode replaces it. The extra
        // door and throw records share their node's number and skip this.
        ptAI->nPreviousNode = ptAI->CurrentNode;
        HumanAI_SetCurrentNode(ptAI, w->nNode);
    }
    AIMove_FreeWaypoint(ptAI, AIWaypointList_PopFirst(&ptAI->tReservedNodes));
    // HumanAI_SetLegalNodes returns early while the flag is set, so it must be cleared first. The
    // passed record must also be gone by now, because the new first record is taken as the far end
    // of the link.
    ptAI->uselegalnodes = 0;
    HumanAI_SetLegalNodes(ptAI);
    AIMove_ReleaseDoor(ptAI);
    return 0;
}

/*
==============================================================================
STEPPING AND TURNING
==============================================================================
*/
static int AIMove_Pair(int32 eMode) { return eMode == HUMANAI_STEP_LEFT || eMode == HUMANAI_STEP_RIGHT ? 2 : 1; }

// Writes the turn as a fraction of a half circle, cut to the brain's limits. A heading of 30
// degrees with a yaw limit of 12 gives 12 / 180, about 0.067. The pitch word follows the view
// pitch and not the point.
static void AIMove_TurnWords(HumanAI* ptAI, float a) {
    ptAI->tInput[0] = AIMove_Clamp(a, ptAI->vYawTurnLimit) / (float)M_PI;
    ptAI->tInput[1] = AIMove_Clamp(HumanAI_GetViewPitch(ptAI), ptAI->vPitchTurnLimit) / (float)M_PI;
}

// Chooses how to walk and writes the input words for one update. An alerted guard with an aim
// point keeps facing it and steps sideways or backwards if needed; in all other cases he turns to
// the point and walks forward.
void HumanAI_StepTowards(HumanAI* ptAI, const Vector3d* ptPoint) {
    int32 eMode = HUMANAI_STEP_FORWARD;
    const Vector3d& h = ptAI->tBody.tPosition;
    double wx = ptPoint->vX - h.vX, wy = ptPoint->vY - h.vY;
    // Kept apart because wx and wy are scaled to length one below, while the dodge test at the end
    // needs the real horizontal distance.
    const double lw = std::sqrt(wx * wx + wy * wy);
    if ((ptAI->Flags & HUMANAI_FLAG_ALERTED) && !(ptAI->Flags & HUMANAI_FLAG_STEP_FORWARD_ONLY) &&
        HumanAI_HasAimPoint(ptAI) && lw > 0.0) {
        double ux = ptAI->tAimPoint.vX - h.vX, uy = ptAI->tAimPoint.vY - h.vY;
        const double lu = std::sqrt(ux * ux + uy * uy);
        if (lu > 0.0) {
            ux /= lu, uy /= lu, wx /= lw, wy /= lw;
            // The cosine of the angle between aiming and walking. Above 0.7, about 45 degrees, he
            // walks forward; below -0.7 he backs away, but only from a target in sight, and
            // otherwise turns round.
            const double c = ux * wx + uy * wy;
            if (c > 0.7) eMode = HUMANAI_STEP_FORWARD;
            else if (c < -0.7) eMode = HumanAI_HasVisibleTarget(ptAI) ? HUMANAI_STEP_BACKWARD : HUMANAI_STEP_FORWARD;
            else eMode = wx * uy - wy * ux > 0.0 ? HUMANAI_STEP_RIGHT : HUMANAI_STEP_LEFT;
            // While the timer runs, a change between sideways and straight is refused, which stops
            // the guard from flickering between the two near the 0.7 border. Left to right, or
            // forward to backward, may still change at once.
            if (ptAI->nStepModeTimer > 0 && ptAI->eStepMode != HUMANAI_STEP_NONE &&
                AIMove_Pair(eMode) != AIMove_Pair(ptAI->eStepMode))
                eMode = ptAI->eStepMode;
            if (ptAI->nStepModeTimer == 0) ptAI->nStepModeTimer = AIMOVE_STEP_MODE_TICKS;
        }
    }
    const float vHeading = AIMove_Heading(ptAI, ptPoint);
    ptAI->eStepMode = eMode;
    if (eMode == HUMANAI_STEP_FORWARD) {
        // In body states 4 to 7 the forward word is set before the arrival and turn tests, so
        // neither can hold it back.
        if (ptAI->tBody.nBodyState >= 4 && ptAI->tBody.nBodyState <= 7) ptAI->tInput[4] = 1.0f;
        if (HumanAI_IsAt(ptAI, ptPoint)) return;
        // More than 10 degrees off, the guard turns first: the forward word is not set here and a
        // soldier's speed factor drops to 0.2, so that he does not walk a wide arc past the point.
        if (std::fabs(vHeading) > AIMOVE_STEP_TURN) {
            if (HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman)) s->vSpeedFactor = 0.2f;
        } else {
            ptAI->tInput[4] = 1.0f;
        }
        AIMove_TurnWords(ptAI, vHeading);
        return;
    }
    if (eMode == HUMANAI_STEP_BACKWARD) {
        // The error is measured from the guard's back. A point at 175 degrees gives -5, within the
        // 10 degrees, so he steps back while correcting.
        const float a = AIMove_Wrap(vHeading - (float)M_PI);
        ptAI->tInput[5] = std::fabs(a) > AIMOVE_STEP_TURN ? 0.0f : 1.0f;
        AIMove_TurnWords(ptAI, a);
        return;
    }
    // Sideways: mode 2 towards the negative side axis, mode 3 towards the positive one.
    const int32 nWord = eMode == HUMANAI_STEP_LEFT ? 2 : 3;
    // The error is measured from the side he steps to. Going left, a point at -85 degrees gives 5;
    // going right, one at 95 gives 5 as well, and both are close enough to step.
    const float a = AIMove_Wrap(eMode == HUMANAI_STEP_LEFT ? vHeading + (float)M_PI / 2.0f : vHeading - (float)M_PI / 2.0f);
    ptAI->tInput[nWord] = std::fabs(a) > AIMOVE_STEP_TURN ? 0.0f : 1.0f;
    // The dodge needs a nearly exact side line, 2.5 to 3 m left to go, a target in sight and a
    // timer at zero; setting the timer here keeps the dodge from repeating on the next update.
    if (std::fabs(a) < 2.0f * AIMOVE_DEGREE && lw >= 10240.0 && lw <= 12288.0 && ptAI->nDodgeTimer == 0 &&
        HumanAI_HasVisibleTarget(ptAI)) {
        ptAI->nDodgeTimer = AIMOVE_DODGE_TICKS;
        ptAI->tInput[eMode == HUMANAI_STEP_LEFT ? 36 : 37] = 1.0f;
    }
    AIMove_TurnWords(ptAI, a);
}

// Turns the view, not the body frame, towards a point and writes the yaw and pitch words on each
// call. The result depends on yaw alone: 1 within the tolerance, even if the pitch is still off.
// With isLevel the point is taken at eye height.
int HumanAI_TurnTowards(const Vector3d* ptPoint, HumanAI* ptAI, float vTolerance, int isLevel) {
    const Vector3d tEye = ptAI->atEye[0];
    const float* M = ptAI->atView[0].avM;
    const double dx = ptPoint->vX - tEye.vX, dy = ptPoint->vY - tEye.vY;
    const double dz = isLevel ? 0.0 : ptPoint->vZ - tEye.vZ;
    const double x = dx * M[0] + dy * M[3] + dz * M[6];
    const double y = dx * M[1] + dy * M[4] + dz * M[7];
    const double z = dx * M[2] + dy * M[5] + dz * M[8];
    const float vYaw = x == 0.0 && y == 0.0 ? 0.0f : (float)std::atan2(x, y);
    float vPitch;
    // A point behind gives no useful pitch, so the view is brought level during the turn: a
    // forward axis rising by 0.5 asks for -30 degrees. The clamp keeps rounding from handing asin
    // a value outside its range.
    if (std::fabs(vYaw) > (float)M_PI / 2.0f) {
        const float f = M[7] > 1.0f ? 1.0f : M[7] < -1.0f ? -1.0f : M[7];
        vPitch = -std::asin(f);
    } else {
        vPitch = (float)std::atan2(z, std::sqrt(x * x + y * y));
    }
    ptAI->tInput[0] = AIMove_Clamp(vYaw, ptAI->vYawTurnLimit) / (float)M_PI;
    ptAI->tInput[1] = AIMove_Clamp(vPitch, ptAI->vPitchTurnLimit) / (float)M_PI;
    if (std::fabs(vYaw) > vTolerance) {
        // Tells the rest of the brain through the turning channel that the guard is still coming
        // round.
        HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_TURNING, 1.0f);
        return 0;
    }
    return 1;
}

// Replaces the turn limits before turning, doubled when alerted: yaw 12 degrees instead of 6,
// pitch 24 instead of 12. They remain in force for later turns until something sets them again.
int HumanAI_LookAt(HumanAI* ptAI, const Vector3d* ptPoint, float vTolerance, int isLevel) {
    const bool isAlert = (ptAI->Flags & HUMANAI_FLAG_ALERTED) != 0;
    ptAI->vPitchTurnLimit = (isAlert ? 24.0f : 12.0f) * AIMOVE_DEGREE;
    ptAI->vYawTurnLimit = (isAlert ? 12.0f : 6.0f) * AIMOVE_DEGREE;
    return HumanAI_TurnTowards(ptPoint, ptAI, vTolerance, isLevel);
}

/*
==============================================================================
NODE SEARCH AND CROWDING
==============================================================================
*/
int HumanAI_FindNodeBreadthFirst(HumanAI* ptAI, int32 nStart, int32 nLimit, HumanAINodePredicate pfAccept,
                                 void* pxData) {
    Graph* g = ptAI->ptGraph;
    // Node numbers index the visited table directly, so a start beyond it cannot be searched from.
    if (!g || !Graph_GetNode(nStart, g) || nStart >= AIMOVE_BFS_TABLE) return 0;
    // When the mark wraps to 0, old entries could match new marks, so the table is cleared once
    // and counting restarts at 1.
    if (++aimove.nVisitMark == 0) {
        memset(aimove.anVisited, 0, sizeof(aimove.anVisited));
        aimove.nVisitMark = 1;
    }
    const uint32 m = aimove.nVisitMark;
    int32 nHead = 0, nTail = 0;
    aimove.anQueue[nTail++] = nStart;
    aimove.anVisited[nStart] = m;
    while (nHead < nTail) {
        const GraphNodeData* n = Graph_GetNode(aimove.anQueue[nHead++], g);
        if (!n) continue;
        // Nodes are tested as they leave the queue, so the start node is offered first and the
        // accepted one has the fewest links from it. A predicate that does not want the start must
        // refuse it.
        if (pfAccept(ptAI, n, pxData)) return 1;
        for (int32 i = 0; i < n->nLinkEnd; i++) {
            if (!n->aptLink[i]) continue;
            const int32 o = GraphLinkData_Other(n->aptLink[i], n->nNodeID);
            // A neighbour outside the table ends the whole search without a result, not just this
            // branch.
            if (o < 0 || o >= AIMOVE_BFS_TABLE) return 0;
            if (aimove.anVisited[o] == m || nTail >= nLimit || nTail >= AIMOVE_BFS_TABLE) continue;
            // Marked when queued and not when visited, so a node reachable over several links
            // enters the queue once. nLimit counts queued nodes, including the start.
            aimove.anVisited[o] = m;
            aimove.anQueue[nTail++] = o;
        }
    }
    return 0;
}

static bool AIMove_IsAtDestination(HumanAI* a) {
    // Both the node number and the position have to agree. A destination of -1 means none and
    // never counts as reached.
    if (!a->ptGraph || a->nDestinationNode < 0 || a->nDestinationNode != a->CurrentNode) return false;
    const GraphNodeData* n = Graph_GetNode(a->nDestinationNode, a->ptGraph);
    if (!n) return false;
    Vector3d t;
    Graph_GetNodeWorldPosition(n, &t);
    return HumanAI_IsAt(a, &t) != 0;
}

// What a candidate node is judged by; vCurrentDistance is squared and is only filled in when a
// target is known.
struct AIMoveCrowdQuery {
    int isTarget;
    Vector3d tTarget;
    double vCurrentDistance;
};

static double AIMove_Distance2(const Vector3d& a, const Vector3d& b) {
    const double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
    return dx * dx + dy * dy + dz * dz;
}

static int AIMove_AcceptFreeNode(HumanAI* ptAI, const GraphNodeData* n, void* pxData) {
    const AIMoveCrowdQuery* q = static_cast<const AIMoveCrowdQuery*>(pxData);
    if (n->nNodeID == ptAI->CurrentNode) return 0;
    // About half the nodes are refused by chance, so that crowded guards spread instead of all
    // taking the nearest one. A search can therefore fail although free nodes exist.
    if (HumanAI_Random() % 100u < 50u) return 0;
    if (q->isTarget) {
        Vector3d t;
        Graph_GetNodeWorldPosition(n, &t);
        const double d = AIMove_Distance2(t, q->tTarget);
        // With a known target, the node must be at least 1 m from it and no farther from it than
        // the guard is now, so making room never means falling back.
        if (d < 4096.0 * 4096.0 || d > q->vCurrentDistance) return 0;
    }
    for (HumanAI* o = HumanAI_GetFirstBrain(); o; o = o->ptNextBrain)
        if (o != ptAI && !o->tBody.isDead && (o->CurrentNode == n->nNodeID || o->nDestinationNode == n->nNodeID))
            return 0;
    return 1;
}

// Picks another node when a second living guard stands within 1 m and both have arrived. It only
// sets nDestinationNode and gives 1; the walking is left to the caller. A group leader never gives
// way, so the others move around him.
int HumanAI_AvoidCrowding(HumanAI* ptAI) {
    if (!AIMove_IsAtDestination(ptAI) || HumanAI_IsGroupLeader(ptAI)) return 0;
    bool isCrowded = false;
    for (HumanAI* o = HumanAI_GetFirstBrain(); o && !isCrowded; o = o->ptNextBrain)
        isCrowded = o != ptAI && !o->tBody.isDead && o->ptGraph == ptAI->ptGraph && AIMove_IsAtDestination(o) &&
                    AIMove_Distance2(o->tBody.tPosition, ptAI->tBody.tPosition) <= 4096.0 * 4096.0;
    if (!isCrowded) return 0;
    AIMoveCrowdQuery q{};
    q.isTarget = HumanAI_GetKnownTargetPosition(ptAI, &q.tTarget);
    if (q.isTarget) q.vCurrentDistance = AIMove_Distance2(ptAI->tBody.tPosition, q.tTarget);
    ptAI->nDestinationNode = -1;
    struct Found { int32 nNode; };
    Found tFound{-1};
    // The search reports only success, so this wrapper also stores the accepted node's number. It
    // captures nothing, as a plain function pointer is needed, and gets the result slot and the
    // query through the two pointers in apx.
    auto pfAccept = [](HumanAI* a, const GraphNodeData* n, void* x) -> int {
        Found* f = *static_cast<Found**>(x);
        if (!AIMove_AcceptFreeNode(a, n, static_cast<Found**>(x)[1])) return 0;
        f->nNode = n->nNodeID;
        return 1;
    };
    void* apx[2] = {&tFound, &q};
    if (HumanAI_FindNodeBreadthFirst(ptAI, ptAI->CurrentNode, 100, pfAccept, apx)) {
        ptAI->nDestinationNode = tFound.nNode;
        return 1;
    }
    // Nothing suitable among the first 100 queued nodes: the guard stays, and his destination must
    // name his node again.
    ptAI->nDestinationNode = ptAI->CurrentNode;
    return 0;
}

/*
==============================================================================
CLAIMS
==============================================================================
*/
static void AIMove_InitClaims(void) {
    aimove.ptFree = aimove.ptInUse = nullptr;
    // Runs from the end so that the free list starts at the first record; each record's next
    // pointer takes the list built so far.
    for (int32 i = AICLAIM_POOL_SIZE - 1; i >= 0; i--) {
        aimove.atClaim[i] = HumanAIClaim{aimove.ptFree, nullptr};
        aimove.ptFree = &aimove.atClaim[i];
    }
    aimove.isClaimsReady = 1;
}

// Two uses in one: with isClaim 0 it looks up the claim on a task, otherwise it takes a new
// record. Taking one does not check for an existing claim, so callers ask first. Null means not
// claimed in the first use and no record left in the second.
HumanAIClaim* HumanAI_ClaimObject(int isClaim, QTask* ptTask) {
    if (!aimove.isClaimsReady) AIMove_InitClaims();
    if (!isClaim) {
        for (HumanAIClaim* c = aimove.ptInUse; c; c = c->ptNext)
            if (c->ptTask == ptTask) return c;
        return nullptr;
    }
    HumanAIClaim* c = aimove.ptFree;
    if (!c) return nullptr;
    aimove.ptFree = c->ptNext;
    c->ptTask = ptTask;
    c->ptNext = aimove.ptInUse;
    aimove.ptInUse = c;
    return c;
}

int HumanAI_IsObjectClaimed(QTask* ptTask) { return HumanAI_ClaimObject(0, ptTask) != nullptr; }

// Walks the links themselves, so the first record needs no special case. A claim that is not in
// use is left alone, and a second release cannot put it on the free list twice.
void HumanAI_ReleaseClaim(HumanAIClaim* ptClaim) {
    if (!ptClaim) return;
    for (HumanAIClaim** pp = &aimove.ptInUse; *pp; pp = &(*pp)->ptNext) {
        if (*pp != ptClaim) continue;
        *pp = ptClaim->ptNext;
        ptClaim->ptTask = nullptr;
        ptClaim->ptNext = aimove.ptFree;
        aimove.ptFree = ptClaim;
        return;
    }
}

void HumanAI_ReleaseClaims(HumanAI* ptAI) {
    // Taken by reference so that the brain's own slots are cleared; a slot left pointing at a
    // freed record could later release someone else's claim.
    for (HumanAIClaim*& c : ptAI->aptClaim) {
        HumanAI_ReleaseClaim(c);
        c = nullptr;
    }
}

HumanAI* HumanAI_FindActivatingBrain(int32 nLevelTaskID) {
    // The first block word of an activation holds the level task id of the object it uses. Only
    // the top action is looked at, so an activation buried under another action is not found.
    for (HumanAI* o = HumanAI_GetFirstBrain(); o; o = o->ptNextBrain)
        if (HumanAI_IsTopActionActivate(o) && o->ptActionTop->ptData && o->ptActionTop->ptData->anWord[0] == nLevelTaskID)
            return o;
    return nullptr;
}

// Ends the activation of the same object in every other brain where it is the top action; the
// caller's own stays.
void HumanAI_CancelOtherActivations(HumanAI* ptAI, int32 nLevelTaskID) {
    for (HumanAI* o = HumanAI_GetFirstBrain(); o; o = o->ptNextBrain)
        if (o != ptAI && HumanAI_IsTopActionActivate(o) && o->ptActionTop->ptData &&
            o->ptActionTop->ptData->anWord[0] == nLevelTaskID)
            HumanAI_EndAction(o->ptActionTop, o);
}

/*
==============================================================================
SMALL QUERIES
==============================================================================
*/
QTask* HumanAI_GetActionTarget(HumanAI* ptAI) {
    QTask* t = HumanAI_GetTarget(ptAI, 1);
    const AIDetectionEntry* e = t ? HumanAI_GetDetectionEntry(ptAI, t) : nullptr;
    // A visible target marked as ignored counts as none, while one without a detection entry is
    // still returned. The visible target queries below go through here and share this rule.
    return e && e->isIgnore ? nullptr : t;
}

int HumanAI_HasVisibleTarget(HumanAI* ptAI) { return HumanAI_GetActionTarget(ptAI) != nullptr; }

int HumanAI_GetVisibleTargetPosition(HumanAI* ptAI, Vector3d* ptOut) {
    QTask* t = HumanAI_GetActionTarget(ptAI);
    return t && HumanAI_GetBodyPosition(t, ptOut);
}

int HumanAI_GetKnownTargetPosition(HumanAI* ptAI, Vector3d* ptOut) {
    // Also accepts a target that is out of sight and, unlike the visible query, does not look at
    // the ignore mark.
    QTask* t = HumanAI_GetTarget(ptAI, 0);
    return t && HumanAI_GetBodyPosition(t, ptOut);
}

int HumanAI_IsToughSoldier(HumanAI* ptAI) {
    for (const char* z : {"HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_TOUGH_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"})
        if (strcmp(ptAI->zAIType, z) == 0) return 1;
    return 0;
}

static int32 AIMove_WeaponID(const char* zName) {
    const WeaponType* t = WeaponType_GetByName(zName);
    // -1 stands for a weapon type that is not defined, which the flashbang test relies on.
    return t ? t->tId.nIndex : -1;
}

// Answers from the weapon type table, so the result is the same for every guard.
int HumanAI_HasFlashbang(HumanAI*) { return AIMove_WeaponID("WEAPON_ID_FLASHBANG") >= 0; }
int32 HumanAI_GetFlashbangID(void) { return AIMove_WeaponID("WEAPON_ID_FLASHBANG"); }
int32 HumanAI_GetGrenadeID(void) { return AIMove_WeaponID("WEAPON_ID_GRENADE"); }
