// The squad's commands turned into a member's actions, and the actions that only squad orders push:
// formation, go check, squad move, hold, grenade throw and take cover.
#include "gameplay/ai/actions/aisquadactions.h"

#include <cmath>
#include <cstring>

#include "base/qmath.h"
#include "base/qreference.h"
#include "gameplay/ai/actions/aicombat.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/humans/soldier/humansoldier.h"

// Turns a squad command into a record on the member's action stack: HumanAI_ExecuteSquadCommand
// fills a zeroed parameter block, and HumanAI_PushAction then runs the action's start at once. The
// start checks its input and installs the update, which the stack calls once the record's delay
// has run out. What an action remembers between ticks sits in the numbered words of its block, so
// the command code and the start, update and end callbacks must agree on the word layout. Ending
// an action frees that block, so a callback must leave its data alone after AISquadAct_End.
#define AISQUADACT_DEGREE 0.017453292f
#define AISQUADACT_RUN_TURN (18.0f * AISQUADACT_DEGREE)
#define AISQUADACT_WALK_TURN (12.0f * AISQUADACT_DEGREE)
// Distances are in world units, 4096 to the metre: 5 * 4096 = 20480.
#define AISQUADACT_CHECK_NEAR 20480.0       // 5 m: go check stops and looks
#define AISQUADACT_FORMATION_FAR 8192.0     // 2 m: a member this far behind hurries
#define AISQUADACT_FORMATION_STEPS 20
// The counter is set to 30 on a pick and must fall to 0 first, so picks made on updates 1 and 32
// are 31 updates apart.
#define AISQUADACT_FORMATION_TICKS 30
#define AISQUADACT_THROW_MIN 28672.0        // 7 m
#define AISQUADACT_THROW_MAX 163840.0       // 40 m
#define AISQUADACT_THROW_FRIEND 28672.0     // 7 m each axis
#define AISQUADACT_COVER_REACH 40960.0      // 10 m
#define AISQUADACT_COVER_LOW_BIT 0x4        // the 1.2-metre ray
#define AISQUADACT_BODY_THROWING 12

/*
==============================================================================
HELPERS
==============================================================================
*/
static void AISquadAct_End(HumanAI* ptAI, AIAction* a) { HumanAI_EndAction(a, ptAI); }

// Keeps the low 16 bits, so the result runs from 0 up to 65535/65536 and does not reach 1.
static float AISquadAct_Random(void) { return (float)(HumanAI_Random() & 0xFFFFu) / 65536.0f; }

// Runs the action's step; a finished step is cleared.
static void AISquadAct_RunStep(HumanAI* ptAI, AIAction* a) {
    // A step returns non-zero when it is finished; clearing the pointer keeps it from being run
    // again on the next update.
    if (a->pfStep && a->pfStep(ptAI, a)) a->pfStep = nullptr;
}

// A soldier's gait flag flips with channel 0: a running order presses it while the soldier walks.
static void AISquadAct_PressGait(HumanAI* ptAI, int isRun) {
    // The channel toggles, so it is pressed only when the present gait differs from the wanted
    // one; pressing it regardless would flip a correct gait back. With isRun 1, isWalkMode 1
    // presses and isWalkMode 0 does not. A body that is not a soldier is left alone.
    const HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman);
    if (s && (isRun ? s->isWalkMode != 0 : s->isWalkMode == 0)) HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_GAIT, 1.0f);
}

static void AISquadAct_SetLimits(HumanAI* ptAI, float vLimit) { ptAI->vPitchTurnLimit = ptAI->vYawTurnLimit = vLimit; }

static void AISquadAct_AlertLimits(HumanAI* ptAI) {
    // An alerted guard may turn twice as fast, 24 and 12 degrees instead of 12 and 6; the pitch
    // limit is double the yaw limit in both cases.
    const bool isAlert = (ptAI->Flags & HUMANAI_FLAG_ALERTED) != 0;
    ptAI->vPitchTurnLimit = (isAlert ? 24.0f : 12.0f) * AISQUADACT_DEGREE;
    ptAI->vYawTurnLimit = (isAlert ? 12.0f : 6.0f) * AISQUADACT_DEGREE;
}

// Returns -1 without a graph or a node near the point; go check stores that value and reads it as
// having nowhere to walk.
static int32 AISquadAct_NearestNode(HumanAI* ptAI, const Vector3d* ptAt) {
    GraphNodeData* n = nullptr;
    if (!ptAI->ptGraph || AIGraph_FindNearestNode(ptAI->ptGraph, &n, ptAt, 0) == 0 || !n) return -1;
    return n->nNodeID;
}

// On 0 the output is left unwritten, so callers must test the result before they read the
// position.
static int AISquadAct_NodePosition(HumanAI* ptAI, int32 nNode, Vector3d* ptOut) {
    const GraphNodeData* n = ptAI->ptGraph ? Graph_GetNode(nNode, ptAI->ptGraph) : nullptr;
    if (!n) return 0;
    Graph_GetNodeWorldPosition(n, ptOut);
    return 1;
}

static AIGraph* AISquadAct_CoverGraph(HumanAI* ptAI) {
    Graph* g = ptAI->ptGraph;
    // The task type is checked before the cast, because a plain Graph has no cover list to walk.
    // The cast reuses the same pointer, so the Graph must sit at the very start of AIGraph.
    if (!g || AIGraph_GetTaskType() == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(QTask_GetType(&g->tQTask), AIGraph_GetTaskType()))
        return nullptr;
    return reinterpret_cast<AIGraph*>(g);
}

static AIGraphCover* AISquadAct_CoverOfNode(AIGraph* ptGraph, int32 nNode) {
    // A linear search over the cover list that gives the first record for the node, or null.
    for (Node* n = List_First(&ptGraph->tCoverList); n; n = List_Next(n)) {
        AIGraphCover* c = reinterpret_cast<AIGraphCover*>(n);
        if (c->nNodeID == nNode) return c;
    }
    return nullptr;
}

// A task reference kept in two words of the block (a pointer does not fit one).
static void AISquadAct_PutRef(AIAction* a, int32 nWord, QTaskRef* ptRef) {
    // Copies the pointer itself, not what it points to; memcpy avoids any demand on the alignment
    // of the words. Storing null marks the block as holding no reference.
    memcpy(&a->ptData->anWord[nWord], &ptRef, sizeof(ptRef));
}
static QTaskRef* AISquadAct_GetRef(const AIAction* a, int32 nWord) {
    QTaskRef* ptRef = nullptr;
    memcpy(&ptRef, &a->ptData->anWord[nWord], sizeof(ptRef));
    return ptRef;
}

/*
==============================================================================
SQUAD MOVE (4)
==============================================================================
*/
// Words: 0 the node, 1 the run flag.
static void AIAction_UpdateSquadMove(HumanAI* ptAI, AIAction* a) {
    AISquadAct_RunStep(ptAI, a);
    const int32* w = a->ptData->anWord;
    AISquadAct_PressGait(ptAI, w[1] != 0);
    if (w[1]) {
        // A zero result means the member is still on his way, so the action stays and tries again
        // on the next update.
        if (!HumanAI_RunToNode(ptAI, w[0])) return;
        HumanAI_LookAtAimPoint(ptAI);
    } else if (!HumanAI_WalkToNode(ptAI, w[0])) {
        return;
    }
    AISquadAct_End(ptAI, a);
}
void AIAction_StartSquadMove(HumanAI* ptAI, AIAction* a) {
    // The end is called from inside the start here; that works because the stack links a record
    // before it calls the start, and HumanAI_PushAction checks that the record is still on top
    // before ending it itself.
    if (!a->ptData || !ptAI->ptGraph || !Graph_GetNode(a->ptData->anWord[0], ptAI->ptGraph))
        return AISquadAct_End(ptAI, a);
    a->pfUpdate = AIAction_UpdateSquadMove;
}

/*
==============================================================================
FORMATION (6)
==============================================================================
*/
// Words: 0-2 the offset, 3-5 the facing (floats), 7 the target node, 8 the counter, 10-11 the
// reference to the leader's brain.
static HumanAI* AISquadAct_Leader(const AIAction* a) {
    // The reference is resolved afresh on each call, so a leader who has gone shows up as null
    // instead of as a stale pointer.
    QTaskRef* ptRef = AISquadAct_GetRef(a, 10);
    return ptRef ? HumanAI_From(static_cast<QTask*>(QReference_GetObjectOrNull(ptRef))) : nullptr;
}

static void AIAction_UpdateFormation(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    HumanAI* ptLeader = AISquadAct_Leader(a);
    // Without a living leader on a graph there is no place to keep, so the order ends instead of
    // waiting for him.
    if (!ptLeader || ptLeader->tBody.isDead || !ptLeader->ptGraph) return AISquadAct_End(ptAI, a);
    const float* M = ptLeader->tBody.tOrientation.avM;
    const float x = AIActionData_GetFloat(a->ptData, 0), y = AIActionData_GetFloat(a->ptData, 1),
                z = AIActionData_GetFloat(a->ptData, 2);
    const Vector3d& p = ptLeader->tBody.tPosition;
    // Rotates the offset by the leader's orientation, whose rows are M[0-2], M[3-5] and M[6-8],
    // and adds his position. With an identity matrix, an offset of (8192, 0, 0) gives the point 2
    // m from him along world x.
    const Vector3d tPoint = {p.vX + M[0] * x + M[1] * y + M[2] * z, p.vY + M[3] * x + M[4] * y + M[5] * z,
                             p.vZ + M[6] * x + M[7] * y + M[8] * z};
    // The graph walk is done only when the counter has run out; in between, the member keeps
    // heading for the stored node even though the leader moves. The start sets the counter to 0,
    // so the first update picks at once.
    if (w[8] <= 0) {
        GraphNodeData* ptStart = Graph_GetNode(ptLeader->CurrentNode, ptLeader->ptGraph);
        GraphNodeData* ptNode =
            ptStart ? Graph_WalkTowards(AISQUADACT_FORMATION_STEPS, &tPoint, ptStart, ptLeader->ptGraph) : nullptr;
        // The id comes from the leader's graph but is looked up in the member's own below, so both
        // must be on the same graph for it to name the same place.
        w[7] = ptNode ? ptNode->nNodeID : -1;
        w[8] = AISQUADACT_FORMATION_TICKS;
    } else {
        w[8]--;
    }
    // The leader's own place (or where he is going) is his: the member stays where he is.
    if (w[7] < 0 || w[7] == ptLeader->CurrentNode || w[7] == ptLeader->nDestinationNode) {
        // Making the current node the destination leaves no travel pending. The action then ends,
        // so it takes a new order to get the member into formation again.
        ptAI->nDestinationNode = ptAI->CurrentNode;
        return AISquadAct_End(ptAI, a);
    }
    const HumanSoldier* ptLeaderBody = HumanSoldier_From(ptLeader->tBody.ptHuman);
    // The member copies the leader's gait: he runs when the leader is not in walk mode, and walks
    // when the leader's body is not a soldier.
    AISquadAct_PressGait(ptAI, ptLeaderBody ? ptLeaderBody->isWalkMode == 0 : 0);
    Vector3d tNode;
    if (AISquadAct_NodePosition(ptAI, w[7], &tNode) &&
        Math_Vec3dDistance(&tNode, &ptAI->tBody.tPosition) > AISQUADACT_FORMATION_FAR)
        if (HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman)) s->vSpeedFactor = 1.3f;
    // Arrival ends the action and frees its block, which is why this returns before the step below
    // can run.
    if (HumanAI_RunToNode(ptAI, w[7])) return AISquadAct_End(ptAI, a);
    if (ptAI->tRoute.nFlags & AIROUTE_FLAG_FAILED) HumanAI_LookAtAimPoint(ptAI);
    AISquadAct_RunStep(ptAI, a);
}
static void AIAction_EndFormation(HumanAI*, AIAction* a) {
    if (!a->ptData) return;
    // The block owns this reference. HumanAI_EndAction calls the end callback before it frees the
    // block, so the words can still be read here.
    QTaskRef* ptRef = AISquadAct_GetRef(a, 10);
    if (ptRef) QReference_DeleteAndClear(&ptRef, &QTask_tQTaskRefMemPool);
    // The delete cleared only the local copy of the pointer; the words must be emptied too, or a
    // second call would delete the same reference again.
    AISquadAct_PutRef(a, 10, nullptr);
}
void AIAction_StartFormation(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AISquadAct_End(ptAI, a);
    a->pfEnd = AIAction_EndFormation;
    // Node -1 and counter 0 make the first update choose a node before anything uses word 7.
    a->ptData->anWord[7] = -1;
    a->ptData->anWord[8] = 0;
    AISquadAct_PressGait(ptAI, 0);
    a->pfUpdate = AIAction_UpdateFormation;
}

/*
==============================================================================
GO CHECK (7), HOLD (8)
==============================================================================
*/
// Words: 0-5 the position, 6 the node nearest to it.
static void AIAction_UpdateGoCheck(HumanAI* ptAI, AIAction* a) {
    const Vector3d t = AIActionData_GetVector(a->ptData, 0);
    // Beyond 5 m he runs to the stored node; at 5 m or less, or when no node was found, he turns
    // to the position from where he stands. A target 30000 units away makes him run, one at 20000
    // makes him look. This update does not end the action, so the check lasts until something else
    // removes it.
    if (Math_Vec3dDistance(&t, &ptAI->tBody.tPosition) > AISQUADACT_CHECK_NEAR && a->ptData->anWord[6] >= 0) {
        AISquadAct_PressGait(ptAI, 1);
        AISquadAct_SetLimits(ptAI, AISQUADACT_RUN_TURN);
        HumanAI_MoveToNode(ptAI, a->ptData->anWord[6]);
        return;
    }
    AISquadAct_AlertLimits(ptAI);
    HumanAI_TurnTowards(&t, ptAI, 5.0f * AISQUADACT_DEGREE, 1);
}
void AIAction_StartGoCheck(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AISquadAct_End(ptAI, a);
    const Vector3d t = AIActionData_GetVector(a->ptData, 0);
    // The node is looked up once, since the position to check does not change during the action.
    a->ptData->anWord[6] = AISquadAct_NearestNode(ptAI, &t);
    a->pfUpdate = AIAction_UpdateGoCheck;
}

// Words: 0-5 the position, 6 -1 while no step runs.
static void AIAction_UpdateHold(HumanAI* ptAI, AIAction* a) {
    // A running step has the update to itself; the member goes back to watching his aim point on
    // the update after the step has finished.
    if (a->pfStep) return AISquadAct_RunStep(ptAI, a);
    a->ptData->anWord[6] = -1;
    HumanAI_LookAtAimPoint(ptAI);
}
void AIAction_StartHold(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AISquadAct_End(ptAI, a);
    a->ptData->anWord[6] = -1;
    // Drops any travel still pending, so that he holds where he is now.
    ptAI->nDestinationNode = ptAI->CurrentNode;
    a->pfUpdate = AIAction_UpdateHold;
}

/*
==============================================================================
GRENADE THROW (11)
==============================================================================
*/
// Whether another living, active guard of the same team stands within 7 m of the point on each axis.
static int AISquadAct_IsFriendNear(HumanAI* ptAI, const Vector3d* ptPoint) {
    for (HumanAI* o = HumanAI_GetFirstBrain(); o; o = o->ptNextBrain) {
        if (o == ptAI || !o->tBody.ptHuman || o->tBody.isDead || !o->tBody.isActive) continue;
        if (o->tBody.eTeam != ptAI->tBody.eTeam) continue;
        const Vector3d& p = o->tBody.tPosition;
        // The test is a box, not a sphere: a friend 20000 units off on all three axes counts as
        // near, though he is about 34600 units (8.5 m) away in a straight line.
        if (std::fabs(p.vX - ptPoint->vX) < AISQUADACT_THROW_FRIEND && std::fabs(p.vY - ptPoint->vY) < AISQUADACT_THROW_FRIEND &&
            std::fabs(p.vZ - ptPoint->vZ) < AISQUADACT_THROW_FRIEND)
            return 1;
    }
    return 0;
}

// Words: 0 the stage (0 aiming and pulling, 1 waiting for the throw to finish).
static void AIAction_UpdateSquadGrenade(HumanAI* ptAI, AIAction* a) {
    int32* w = a->ptData->anWord;
    if (w[0] == 1) {
        // From this stage on the throw channel is no longer pressed and the checks below are
        // skipped, so a grenade that has left the hand or a friend who steps in does not cut the
        // throw short.
        const int32 s = ptAI->tBody.nBodyState;
        if (s == 0 || s == 15) AISquadAct_End(ptAI, a);
        return;
    }
    if (!ptAI->hasGrenade || !HumanAI_HasAimPoint(ptAI)) return AISquadAct_End(ptAI, a);
    const double d = Math_Vec3dDistance(&ptAI->tAimPoint, &ptAI->tBody.tPosition);
    // These checks are repeated on every update of stage 0, because the aim point and the friends
    // can move while he gets ready. Exactly 7 m or 40 m is still accepted.
    if (d < AISQUADACT_THROW_MIN || d > AISQUADACT_THROW_MAX || AISquadAct_IsFriendNear(ptAI, &ptAI->tAimPoint))
        return AISquadAct_End(ptAI, a);
    HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_THROW, 1.0f);
    // The body state is tested first, so he turns to the aim point only once the throw is under
    // way. Both conditions must hold on the same update before the stage advances.
    if (ptAI->tBody.nBodyState == AISQUADACT_BODY_THROWING &&
        HumanAI_LookAt(ptAI, &ptAI->tAimPoint, 10.0f * AISQUADACT_DEGREE, 1))
        w[0] = 1;
}
void AIAction_StartSquadGrenade(HumanAI* ptAI, AIAction* a) {
    if (!a->ptData) return AISquadAct_End(ptAI, a);
    a->ptData->anWord[0] = 0;
    a->pfUpdate = AIAction_UpdateSquadGrenade;
}

/*
==============================================================================
TAKE COVER (12)
==============================================================================
*/
// Words: 0-5 the danger position, 6-8 its direction (floats), 9 the cover node (-1: none), 10 the
// direction index from the cover node to the reference point.
static void AIAction_UpdateTakeCover(HumanAI* ptAI, AIAction* a) {
    const int32* w = a->ptData->anWord;
    const Vector3d tDanger = AIActionData_GetVector(a->ptData, 0);
    // Without a cover node he stays put and faces the danger; like the branch with cover, this
    // goes on until something else ends the action.
    if (w[9] < 0) {
        HumanAI_ReleaseWaypoints(ptAI);
        AISquadAct_AlertLimits(ptAI);
        HumanAI_TurnTowards(&tDanger, ptAI, 10.0f * AISQUADACT_DEGREE, 1);
        return;
    }
    AISquadAct_PressGait(ptAI, 1);
    AISquadAct_SetLimits(ptAI, AISQUADACT_RUN_TURN);
    if (!HumanAI_MoveToNode(ptAI, w[9])) return;
    // Reached only once the move reports arrival; the route is given up before he turns to the
    // danger.
    HumanAI_ReleaseWaypoints(ptAI);
    if (!HumanAI_LookAt(ptAI, &tDanger, 10.0f * AISQUADACT_DEGREE, 1)) return;
    AIGraph* g = AISquadAct_CoverGraph(ptAI);
    const AIGraphCover* c = g ? AISquadAct_CoverOfNode(g, w[9]) : nullptr;
    // He crouches when the bit for this direction is clear: mask 0x3 gives 0x3 & 0x4 = 0 and he
    // crouches, while mask 0x4 leaves him standing. The range test on word 10 keeps -1 from
    // indexing the mask array.
    if (c && w[10] >= 0 && w[10] < AIGRAPH_COVER_DIRECTIONS && !(c->anDirectionMask[w[10]] & AISQUADACT_COVER_LOW_BIT))
        HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_CROUCH, 1.0f);
}
static void AIAction_EndTakeCover(HumanAI*, AIAction*) {}
void AIAction_StartTakeCover(HumanAI* ptAI, AIAction* a) {
    a->pfEnd = AIAction_EndTakeCover;
    if (!a->ptData) return AISquadAct_End(ptAI, a);
    int32* w = a->ptData->anWord;
    const Vector3d tDanger = AIActionData_GetVector(a->ptData, 0);
    // A danger position of all zeros counts as not given, and the member's own position then
    // serves as the reference point. Otherwise the reference is the danger plus its direction, so
    // (40960, 0, 0) with (0, 1, 0) gives (40960, 1, 0).
    Vector3d tRef = ptAI->tBody.tPosition;
    if (tDanger.vX != 0.0 || tDanger.vY != 0.0 || tDanger.vZ != 0.0)
        tRef = {tDanger.vX + AIActionData_GetFloat(a->ptData, 6), tDanger.vY + AIActionData_GetFloat(a->ptData, 7),
                tDanger.vZ + AIActionData_GetFloat(a->ptData, 8)};
    // The block arrives zeroed, and 0 would pass for a real node and direction, so both are set to
    // -1 before the search.
    w[9] = w[10] = -1;
    AIGraph* g = AISquadAct_CoverGraph(ptAI);
    AIGraphCover* ptBest = nullptr;
    double vBest = 0.0;
    Vector3d tBest = {0.0, 0.0, 0.0};
    for (Node* n = g ? List_First(&g->tCoverList) : nullptr; n; n = List_Next(n)) {
        AIGraphCover* c = reinterpret_cast<AIGraphCover*>(n);
        const GraphNodeData* ptNode = Graph_GetNode(c->nNodeID, &g->tGraph);
        if (!ptNode || (c->nCoverFlags & 1)) continue;
        Vector3d tSpot;
        Graph_GetNodeWorldPosition(ptNode, &tSpot);
        const double d = Math_Vec3dDistance(&tSpot, &ptAI->tBody.tPosition);
        // Keeps the nearest spot under 10 m; on a tie the earlier record wins. With covering spots
        // at 9 m and 8 m and one at 6 m that gives no cover, the 8 m spot is chosen. The distance
        // is tested first, which spares the cover test for spots that could not win.
        if (d >= AISQUADACT_COVER_REACH || (ptBest && d >= vBest)) continue;
        if (!AIGraph_IsCoverFrom(c, &g->tGraph, &tRef)) continue;
        ptBest = c;
        vBest = d;
        tBest = tSpot;
    }
    if (ptBest) {
        w[9] = ptBest->nNodeID;
        w[10] = AIGraph_DirectionIndex(&tRef, &tBest);
        // Marked only after the search, so candidates that were beaten by a nearer one stay free.
        AIGraphCover_SetTaken(ptBest);
    }
    a->pfUpdate = AIAction_UpdateTakeCover;
}

/*
==============================================================================
COMMANDS
==============================================================================
*/
static int AISquadAct_IsLookAction(const AIAction* a) {
    return a && (a->pfStart == AIAction_StartLookAtNode || a->pfStart == AIAction_StartLookAtEvent ||
                 a->pfStart == AIAction_StartLookInApproximateEventDirection);
}

// A record with the defaults of a squad order (no flags, the command's delay, the squad command's
// priority, a fresh block) and the command type in its first word; null when no block is free.
static AIAction* AISquadAct_New(HumanAI* ptAI, const AISquadCommand* c, AIActionCallback pfStart) {
    // The block is taken first because running out of blocks can be reported to the caller; were
    // the record taken first, it would stay marked used with nobody to end it.
    AIActionData* ptData = HumanAI_AllocActionData(ptAI);
    if (!ptData) return nullptr;
    AIAction* a = HumanAI_AllocAction(ptAI);
    a->nWord = c->eType;
    a->nDelay = c->nDelay;
    a->nPriority = HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_SQUADCOMMAND);
    a->eFlags = AIACTIONFLAG_NONE;
    a->pfStart = pfStart;
    a->ptData = ptData;
    return a;
}

// Looks ordered by the squad replace whatever the member does; a look that follows a look keeps
// the delay that is left of it, so a stream of looks does not put the reaction off.
static void AISquadAct_PushLook(HumanAI* ptAI, AIAction* a) {
    // The delay must be read before the stack is cleared, since clearing releases the old top. If
    // 8 ticks of its delay remain, the new look waits 8, whatever the command asked for.
    if (AISquadAct_IsLookAction(ptAI->ptActionTop)) a->nDelay = ptAI->ptActionTop->nDelay;
    HumanAI_ClearActions(ptAI);
    HumanAI_PushAction(a, ptAI);
}

// Cases that break out of the switch share the push at the bottom; the looks, the firing step and
// dropped commands return early. Lower priority numbers are more important throughout.
void HumanAI_ExecuteSquadCommand(const AISquadCommand* c, HumanAI* ptAI) {
    if (!c || !ptAI) return;
    ptAI->isFireDirection = 1;
    const AIAction* ptTop = ptAI->ptActionTop;
    AIAction* a = nullptr;
    switch (c->eType) {
    case AISQUADCMD_LOOKATNODE:
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartLookAtNode))) return;
        AIActionData_SetVector(a->ptData, 0, &c->tPosition);
        a->nPriority = HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_REACTTOSUSPICION);
        return AISquadAct_PushLook(ptAI, a);
    case AISQUADCMD_LOOKATEVENT:
        // A top action with a smaller number keeps its place: top 3 against command 5 drops the
        // look, while equal numbers let it through.
        if (ptTop && ptTop->nPriority < c->nPriority) return;
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartLookAtEvent))) return;
        AIActionData_SetVector(a->ptData, 0, &c->tPosition);
        // The factor lies between 0.8 and 1, so the value runs from 12 to just under 15; a random
        // 0.5 gives 13.5. It is a double and fills words 6 and 7.
        AIActionData_SetReal(a->ptData, 6, 15.0 * (0.8 + 0.2 * AISquadAct_Random()));
        a->nPriority = c->nPriority;
        return AISquadAct_PushLook(ptAI, a);
    case AISQUADCMD_APPROXLOOK: {
        // A second approximate look is dropped while one is on top, so repeated commands do not
        // restart it.
        if (ptTop && (ptTop->pfStart == AIAction_StartLookInApproximateEventDirection || ptTop->nPriority < c->nPriority))
            return;
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartLookInApproximateEventDirection))) return;
        AIActionData_SetVector(a->ptData, 0, &c->tPosition);
        const float u = 0.8f + 0.2f * AISquadAct_Random();
        // Scales the duration by 0.8 to 1 so that members given the same command differ: 100 ticks
        // with a factor of 0.9 become 90.
        a->ptData->anWord[6] = a->ptData->anWord[7] = Q_TruncToInt(u * (float)c->nDuration);
        a->ptData->anWord[8] = c->nSectors;
        a->nPriority = c->nPriority;
        // Unlike the other two looks, this one keeps the command's own delay even when it replaces
        // a look.
        HumanAI_ClearActions(ptAI);
        return HumanAI_PushAction(a, ptAI);
    }
    case AISQUADCMD_MOVE:
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartSquadMove))) return;
        a->ptData->anWord[0] = c->nNode;
        a->ptData->anWord[1] = c->isRun ? 1 : 0;
        break;
    case AISQUADCMD_SHARETARGET:
        HumanAI_StartFiringStep(ptAI);
        return;
    case AISQUADCMD_FORMATION: {
        HumanAI* ptLeader = c->ptLeader ? HumanAI_From(c->ptLeader) : nullptr;
        // A member cannot follow himself, so the leader gets no formation action from such a
        // command.
        if (!ptLeader || ptLeader == ptAI) return;
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartFormation))) return;
        for (int32 i = 0; i < 3; i++) {
            // Reads the vector's components as an array, which relies on the three floats lying
            // next to each other.
            AIActionData_SetFloat(a->ptData, i, (&c->tOffset.vX)[i]);
            AIActionData_SetFloat(a->ptData, 3 + i, (&c->tFacing.vX)[i]);
        }
        AISquadAct_PutRef(a, 10, QTaskRef_New(&ptLeader->tQTask, __FILE__, __LINE__));
        // Set before the push as well as in the start, so the reference is released even if the
        // record is ended before its start has run.
        a->pfEnd = AIAction_EndFormation;
        break;
    }
    case AISQUADCMD_GOCHECK:
    case AISQUADCMD_HOLD:
        if (!(a = AISquadAct_New(ptAI, c, c->eType == AISQUADCMD_GOCHECK ? AIAction_StartGoCheck : AIAction_StartHold)))
            return;
        AIActionData_SetVector(a->ptData, 0, &c->tPosition);
        break;
    case AISQUADCMD_ACTIVATE:
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartActivate))) return;
        a->ptData->anWord[0] = c->nLevelTaskID;
        a->ptData->anWord[1] = a->ptData->anWord[2] = -1;
        // Sets only the second byte of word 3; the other three stay zero from the allocation.
        reinterpret_cast<uint8*>(&a->ptData->anWord[3])[1] = 1;
        // A pushable action stays on the stack when unkept actions are ended, so work pushed over
        // it can finish and uncover it again.
        a->eFlags = AIACTIONFLAG_PUSHABLE;
        a->nDelay = 0;
        a->nPriority = HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_ENEMYDETECTION);
        break;
    case AISQUADCMD_PATROL:
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartPatrol))) return;
        a->ptData->anWord[0] = c->nLevelTaskID;
        a->ptData->anWord[1] = 0;
        break;
    case AISQUADCMD_GRENADE:
        // The grenade is checked before anything is allocated, so a refused order leaves no record
        // or block behind.
        if (!ptAI->hasGrenade || !(a = AISquadAct_New(ptAI, c, AIAction_StartSquadGrenade))) return;
        a->eFlags = AIACTIONFLAG_PUSHABLE;
        a->nDelay = 0;
        a->nPriority = HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_ENEMYDETECTION);
        break;
    case AISQUADCMD_TAKECOVER:
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartTakeCover))) return;
        AIActionData_SetVector(a->ptData, 0, &c->tPosition);
        for (int32 i = 0; i < 3; i++) AIActionData_SetFloat(a->ptData, 6 + i, (&c->tDirection.vX)[i]);
        break;
    case AISQUADCMD_LOOKAROUND:
        if (!(a = AISquadAct_New(ptAI, c, AIAction_StartLookAround))) return;
        a->nWord = 0;
        a->ptData->anWord[4] = c->isRandom ? 1 : 0;
        break;
    default:
        return;
    }
    // The start runs inside this call, so the words, flags and priority must be complete by now.
    // If the top action is more important, the new one gets its start and is ended at once.
    HumanAI_PushAction(a, ptAI);
}

int32 HumanAI_GetTopSquadCommand(HumanAI* ptAI) {
    // Only the top record is looked at; a squad order lying under another action is not reported.
    return ptAI && ptAI->ptActionTop ? ptAI->ptActionTop->nWord : 0;
}
