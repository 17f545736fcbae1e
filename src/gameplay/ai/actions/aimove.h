// How a guard gets about: from its current graph node to a destination node along a searched
// route, reserving the nodes ahead, opening the doors on the way, stepping forward, sideways or
// backward so that an alerted guard keeps his weapon on the aim point, and turning his view at a
// limited rate. Everything here writes the brain's input record (tInput) the way a player's
// controls would; nothing moves the body directly.
//
// The move, patrol, combat and squad actions call HumanAI_WalkToNode, HumanAI_RunToNode or
// HumanAI_MoveToNode once a tick until it reports arrival.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/airoute.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/nav/waypoints.h"

// Step modes (eStepMode).
enum { HUMANAI_STEP_NONE = 0, HUMANAI_STEP_FORWARD = 1, HUMANAI_STEP_LEFT = 2, HUMANAI_STEP_RIGHT = 3,
       HUMANAI_STEP_BACKWARD = 4 };

// Arrival margins: 0.3 m each horizontal axis, 2 m vertically.
#define HUMANAI_ARRIVAL_XY 1228.8
#define HUMANAI_ARRIVAL_Z 8192.0

// Turn limits 12 deg (walk) or 18 deg (run) per tick both ways, then HumanAI_MoveToNode.
int HumanAI_WalkToNode(HumanAI* ptAI, int32 nNode);
int HumanAI_RunToNode(HumanAI* ptAI, int32 nNode);
// 1 arrived (or nothing to do), 0 still on the way. A destination without a route kills the
// guard; a route the reservation pool cannot hold leaves the guard on its node with the route's
// failure bit set (AIROUTE_FLAG_FAILED in tRoute.nFlags), which callers read as a failed route.
int HumanAI_MoveToNode(HumanAI* ptAI, int32 nNode);
// Waypoints from a found route (old ones released first). 0 when the pool ran out: nothing is
// reserved then.
int HumanAI_BuildRoute(HumanAI* ptAI, AIRoute* ptRoute);
// 2 no waypoint (or no body), 1 moving, 0 a waypoint was reached this tick.
int HumanAI_FollowRoute(HumanAI* ptAI);
// Chooses the stepping mode and writes the step and turn words.
void HumanAI_StepTowards(HumanAI* ptAI, const Vector3d* ptPoint);
// Within 0.3 m in x and y and 2 m in z.
int HumanAI_IsAt(HumanAI* ptAI, const Vector3d* ptPoint);
// Turns the view towards the point (level: at eye height) within the turn limits; 1 when the yaw
// error is within the tolerance (radians), else action channel 9 is pressed and 0 returned.
int HumanAI_TurnTowards(const Vector3d* ptPoint, HumanAI* ptAI, float vTolerance, int isLevel);
// The same with the alert state's turn limits (24/12 deg alerted, 12/6 deg otherwise).
int HumanAI_LookAt(HumanAI* ptAI, const Vector3d* ptPoint, float vTolerance, int isLevel);
void HumanAI_SetLegalNodes(HumanAI* ptAI);
// Route reset, destination = current node, waypoints and the held door released.
void HumanAI_StopRoute(HumanAI* ptAI);
// Every waypoint back to the pool (each lowering its node's occupancy) and the held door let go.
void HumanAI_ReleaseWaypoints(HumanAI* ptAI);

typedef int (*HumanAINodePredicate)(HumanAI* ptAI, const GraphNodeData* ptNode, void* pxData);
// Breadth-first over the links from the start node until nLimit nodes are queued; true at the
// first node the predicate accepts (node ids above 2047 end the search with false).
int HumanAI_FindNodeBreadthFirst(HumanAI* ptAI, int32 nStart, int32 nLimit, HumanAINodePredicate pfAccept,
                                 void* pxData);
// At the destination with another guard standing at his own within 1 m: a new destination near
// by; 1 when one was chosen.
int HumanAI_AvoidCrowding(HumanAI* ptAI);

// Claims (16 for all guards): isClaim true takes a record for the task (null when none is free),
// false returns the task's record (null when unclaimed).
HumanAIClaim* HumanAI_ClaimObject(int isClaim, QTask* ptTask);
int HumanAI_IsObjectClaimed(QTask* ptTask);
void HumanAI_ReleaseClaim(HumanAIClaim* ptClaim);
// Both of a brain's claims released (death, deletion, the end of an activate action).
void HumanAI_ReleaseClaims(HumanAI* ptAI);
// Other guards going to use the same object end their activate actions; the first guard whose
// top action activates it, or null.
void HumanAI_CancelOtherActivations(HumanAI* ptAI, int32 nLevelTaskID);
HumanAI* HumanAI_FindActivatingBrain(int32 nLevelTaskID);

// Puts the guard's body to death (damage above its limit), as an unreachable destination does.
void HumanAI_KillBody(HumanAI* ptAI);
