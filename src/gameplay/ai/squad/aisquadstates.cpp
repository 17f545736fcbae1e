// The squad's states and orders: the 4-deep action stack, the parameters one state hands the
// next, the ten states, the formation tables, the reaction delay and the order natives. A state
// orders members only through AISquad_SendCommand; it learns of nothing but through squad events,
// and it ends by popping itself, never by changing the state (the script does that).
#include <cmath>
#include <cstring>

#include "app/levelqtaskid.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "game/options/config.h"
#include "gameplay/ai/actions/aicombat.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/senses/aicover.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/alarm/alarmcontrol.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "script/script.h"
#include "world/qobj.h"

#define AISQUAD_CYCLE_TICKS 60
// Positions count 4096 units to the metre, so 61440 / 4096 = 15 m and 122880 / 4096 = 30 m. The
// metre parameters of the squad are multiplied by the same 4096 before they meet a position.
#define AISQUAD_SEARCH_CORNER 61440.0  // 15 m
#define AISQUAD_LOOK_DISTANCE 122880.0 // 30 m

// What a state keeps in its 256 bytes.
struct AISquadStateData {
    // A tick count whose meaning depends on the state: ticks without targets in HoldArea, time
    // spent in Inquire, the first look in LookSearchInDirection, and the length of the current
    // phase in Danger.
    int32 nCounter;
    // The step within a state that has several: 0 and 1 in the two direction searches, 0 to 3 in
    // Danger. The other states leave it at zero.
    int32 nPhase;
    // SearchArea keeps one goal per group here. The states with one leader use [0], and the move
    // search keeps its start node in [1]. A value of -1 means there is no node to go to.
    int32 anNodeGoal[2];
    int32 nRounds;
    int32 nStep;
    // Each group's index into aisquad_avSearchDirection. Group 0 counts up from 0 and group 1
    // counts down from 4, so they take the points in opposite order.
    int32 anDirection[2];
    // Counts from zero: the search offsets are scaled by nRadius + 1, so 0 gives corners 15 m out
    // along each axis and 1 gives 30 m.
    int32 nRadius;
    // The index of Leapfrog's moving group; the covering group is always worked out as 1 minus
    // this, so the value must stay 0 or 1.
    int32 nMovingGroup;
    int32 nWait;
    int32 nFlankPause;
    int32 nPatrolPathID;
    // Set while Danger still owes its members the look-around orders of phase 2.
    int32 isFirstTick;
    Vector3d tPosition;
    Vector3d tSpacing;
    Vector3 tDirection;
    // An owned weak reference. AISquad_PopAction releases it through this struct whatever the
    // state was, so an action's data bytes must be zero or a valid AISquadStateData.
    QTaskRef* ptTask;  // the move state's leader, the leapfrog target, the inquire reporter
};
// The struct is laid over the action's raw bytes, and the save code copies it whole into a word
// area of the same size. A struct that outgrew the limit would overwrite the callbacks behind the
// bytes and the next saved action.
static_assert(sizeof(AISquadStateData) <= AISQUAD_ACTION_DATA, "state data fits the action");

static AISquadAction* AISquad_Top(AISquad* s) { return s->NumActions > 0 ? &s->atAction[s->NumActions - 1] : nullptr; }
static AISquadStateData* AISquad_Data(AISquadAction* a) { return reinterpret_cast<AISquadStateData*>(a->abData); }
// Needs a non-empty stack, which holds inside a state's init and tick because their action is on
// top. After the state ends itself the pointer refers to a cleared slot, so callers return at
// once.
static AISquadStateData* AISquad_TopData(AISquad* s) { return AISquad_Data(AISquad_Top(s)); }
static HumanAI* AISquad_Leader(AISquad* s, int32 g = 0) { return AISquad_MemberAt(s, g, 0); }

static double AISquad_Distance(const Vector3d& a, const Vector3d& b) {
    const double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The graph node nearest to the position on the member's graph, -1 without one.
static int32 AISquad_NearestNode(HumanAI* m, const Vector3d* p) {
    GraphNodeData* n = nullptr;
    // No member, no graph and a failed search all give -1. Callers either fall back to the
    // leader's current node or pass the -1 on to AISquad_MoveTo, which ignores it.
    if (!m || !m->ptGraph || !AIGraph_FindNearestNode(m->ptGraph, &n, p, 0) || !n) return -1;
    return n->nNodeID;
}

// The same, other than nExcept: two leaders cannot both stand on one node (each reserves it), so
// the second group's goal is never the first group's.
static int32 AISquad_NearestNodeExcept(HumanAI* m, const Vector3d* p, int32 nExcept) {
    const int32 nNearest = AISquad_NearestNode(m, p);
    // The scan below runs only when the quick search hits the excluded node. The test for a
    // negative result matters when nExcept is -1 as well: the member or his graph may then be
    // null, and the scan would read through it.
    if (nNearest != nExcept || nNearest < 0) return nNearest;
    int32 nBest = -1;
    double vBest = 0.0;
    for (int32 i = 0; i < m->ptGraph->nMaxNodes; i++) {
        GraphNodeData* n = Graph_GetNode(i, m->ptGraph);
        if (!n || n->nNodeID == nExcept) continue;
        Vector3d q;
        Graph_GetNodeWorldPosition(n, &q);
        // Squared distances order the nodes just as real distances would, so the root is spared
        // for each node of the graph.
        const double dx = q.vX - p->vX, dy = q.vY - p->vY, dz = q.vZ - p->vZ, v = dx * dx + dy * dy + dz * dz;
        if (nBest < 0 || v < vBest) nBest = n->nNodeID, vBest = v;
    }
    // Still -1 when the graph has no node besides the excluded one.
    return nBest;
}

static int AISquad_NodePosition(HumanAI* m, int32 nNode, Vector3d* ptOut) {
    GraphNodeData* n = m && m->ptGraph ? Graph_GetNode(nNode, m->ptGraph) : nullptr;
    if (!n) return 0;
    Graph_GetNodeWorldPosition(n, ptOut);
    return 1;
}

// States use this to repeat formation orders only while the squad's cycle counter stands at zero,
// not on each tick. AISquad_OrderFormation then skips the members who still have theirs.
static int AISquad_IsOnCycle(AISquad* s) { return s->nCycle == 0; }

// Whether the member runs an action of this squad command (its first word).
static int AISquad_IsRunningCommand(HumanAI* m, int32 eType) {
    // Walks the member's whole stack, so a command covered by a newer action still counts. A
    // leader who broke off his move to do something on top of it is therefore not given a second
    // move.
    for (AIAction* a = m ? m->ptActionTop : nullptr; a; a = a->ptBelow)
        if (a->nWord == eType) return 1;
    return 0;
}

static int AISquad_IsRouteInProgress(HumanAI* m) {
    // A negative destination means no route, and a destination equal to the current node means he
    // has arrived; neither is under way. The member must not be null here, so callers test that
    // first.
    return m->nDestinationNode >= 0 && m->nDestinationNode != m->CurrentNode;
}

static int AISquad_IsGoingToObject(HumanAI* m) { return HumanAI_IsTopActionActivate(m); }

static int32 AISquad_Difficulty(void) {
    // Clamped to 0..2 because the area search derives its number of rounds from it (1 to 3), and
    // the searches make leaders run at 1 and above.
    const int32 d = Config_GetDifficulty();
    return d < 0 ? 0 : d > 2 ? 2 : d;
}

/*
==============================================================================
COMMANDS AND GROUPS
==============================================================================
*/
void AISquad_SendCommand(AISquad*, HumanAI* ptMember, const AISquadCommand* ptCommand) {
    // Null and dead members are dropped here, which lets callers pass the result of
    // AISquad_MemberAt or AISquad_GetMember without testing it.
    if (!ptMember || ptMember->tBody.isDead) return;
    ptMember->isFireDirection = 1;
    HumanAI_ExecuteSquadCommand(ptCommand, ptMember);
}

int32 AISquad_ReactionDelay(AISquad* s) {
    // The delay in ticks is 15 to 30 for an idle squad and 6 to 18 otherwise, drawn anew on each
    // call. With u = 0.5 an idle member waits 15 + lround(7.5) = 23 ticks, an alerted one 6 + 6 =
    // 12. Since u stays below 1 and the result is rounded, both ends of the range can occur.
    const int isIdle = AISquad_GetCurrentState(s) == AISquadState_Idle;
    const int32 nLow = isIdle ? 15 : 6, nHigh = isIdle ? 30 : 18;
    const double u = (double)(HumanAI_Random() & 0xFFFF) / 65536.0;
    return nLow + (int32)std::lround(u * (nHigh - nLow));
}

static void AISquad_Command(AISquad* s, HumanAI* m, int32 eType, int isDelayed, AISquadCommand c = AISquadCommand{}) {
    // The command comes in by value, so the type and delay are filled in on a copy while the
    // caller's other fields pass through. Each call draws its own delay, so members given the same
    // order do not react in step.
    c.eType = eType;
    c.nDelay = isDelayed ? AISquad_ReactionDelay(s) : 0;
    AISquad_SendCommand(s, m, &c);
}

static void AISquad_LookAt(AISquad* s, HumanAI* m, const Vector3d& p) {
    AISquadCommand c{};
    c.tPosition = p;
    AISquad_Command(s, m, AISQUADCMD_LOOKATNODE, 1, c);
}

static void AISquad_MoveTo(AISquad* s, HumanAI* m, int32 nNode, int isRun, int isDelayed) {
    // A negative node is ignored, so the result of a node search can be handed over unchecked. The
    // member then simply gets no order.
    if (!m || nNode < 0) return;
    AISquadCommand c{};
    c.nNode = nNode;
    c.isRun = isRun;
    AISquad_Command(s, m, AISQUADCMD_MOVE, isDelayed, c);
}

void AISquad_OrderAll(const AISquadCommand* ptCommand, AISquad* s) {
    // The command goes out as it is, with one delay for all, unlike AISquad_Command, which draws a
    // delay per member.
    for (int32 i = 0; i < AISquad_MemberCount(s); i++) AISquad_SendCommand(s, AISquad_GetMember(s, i), ptCommand);
}

void AISquad_GetFormationSlot(int32 nFormation, int32 i, Vector3* o, Vector3* f) {
    *o = Vector3{0.0f, 0.0f, 0.0f};
    *f = Vector3{0.0f, 0.0f, 0.0f};
    // Slot 0 is the leader, around whom the others are placed. He and any slot above 7 get a zero
    // offset and facing, as does every slot of formation 0.
    if (i <= 0 || i > 7) return;
    // Integer division pairs the slots: 1 and 2 give k = 1, 3 and 4 give 2, and 7 gives 4. Odd
    // slots go to the negative x side, even ones to the positive side.
    const float k = (float)((i + 1) / 2), sgn = (i & 1) ? -1.0f : 1.0f;
    const float a = (float)(i * M_PI / 4.0);
    switch (nFormation) {
        // A wedge trailing behind the leader: slot 3 has k = 2 on the negative side, so its offset
        // is (-2, -2), and everyone faces along +y.
        case 1: *o = {sgn * k, -k, 0.0f}; *f = {0.0f, 1.0f, 0.0f}; break;
        // A circle of radius 1 centred one unit behind the leader, who stands at its front. Slot 4
        // has a = pi, giving the offset (0, -2) and the facing (0, -1): each member looks outward.
        case 2: *o = {-std::sin(a), std::cos(a) - 1.0f, 0.0f}; *f = {-std::sin(a), std::cos(a), 0.0f}; break;
        // Two files behind the leader, staggered by one unit: slot 1 is at (-1, -1) and slot 2 at
        // (1, -2). The facing points diagonally outward and is not of unit length.
        case 3: *o = {sgn, (float)-i, 0.0f}; *f = {sgn, 1.0f, 0.0f}; break;
        // A wedge opening ahead of the leader: slot 1 is at (-1, 1), slot 2 at (1, 1.5) and slot 3
        // at (-2, 2).
        case 4: *o = {sgn * k, (float)(i + 1) * 0.5f, 0.0f}; *f = {0.0f, 1.0f, 0.0f}; break;
        default: break;
    }
}

void AISquad_OrderFormation(int32 nGroup, AISquad* s, int32 nFormation) {
    HumanAI* ptLeader = AISquad_Leader(s, nGroup);
    if (!ptLeader) return;
    // Turns metres into world units: with a distance of 2 m the scale is 8192, so slot 3 of
    // formation 1 ends up at (-16384, -16384) from the leader.
    const float vDistance = (s->vFormationOverride > 0.0f ? s->vFormationOverride : s->vFormationDistance) * 4096.0f;
    for (int32 i = 1; i < s->atGroup[nGroup].nMembers; i++) {
        HumanAI* m = AISquad_MemberAt(s, nGroup, i);
        // Only the command is compared, not the shape. A member who still has a formation action
        // keeps the slot and formation he was given, and another nFormation reaches him once that
        // action is gone. This is what makes it cheap to repeat the order each cycle.
        if (!m || AISquad_IsRunningCommand(m, AISQUADCMD_FORMATION)) continue;
        AISquadCommand c{};
        c.ptLeader = &ptLeader->tQTask;
        AISquad_GetFormationSlot(nFormation, i, &c.tOffset, &c.tFacing);
        c.tOffset = {c.tOffset.vX * vDistance, c.tOffset.vY * vDistance, c.tOffset.vZ * vDistance};
        AISquad_Command(s, m, AISQUADCMD_FORMATION, 1, c);
    }
}

void AISquad_MergeGroups(AISquad* s) {
    AISquadGroup* g0 = &s->atGroup[0];
    AISquadGroup* g1 = &s->atGroup[1];
    for (int32 i = 0; i < g1->nMembers; i++) {
        // References move from one group to the other without being copied or released, and the
        // old slot is nulled below, so each has one owner. A reference that no longer fits in
        // group 0 is released instead of being lost.
        if (g0->nMembers < AISQUAD_GROUP_MEMBERS) g0->aptMember[g0->nMembers++] = g1->aptMember[i];
        else AISquad_Release(&g1->aptMember[i]);
        g1->aptMember[i] = nullptr;
    }
    g1->nMembers = 0;
    // Group 1 is empty now, so the count is 1, or 0 when the squad has no members left.
    s->nGroups = g0->nMembers > 0 ? 1 : 0;
}

void AISquad_SplitGroups(AISquad* s) {
    // Starting from the merged state leaves group 1 empty, so the loop can append from slot 0, and
    // splitting a squad that is already split just divides it afresh.
    AISquad_MergeGroups(s);
    AISquadGroup* g0 = &s->atGroup[0];
    AISquadGroup* g1 = &s->atGroup[1];
    // Group 0 keeps the larger half: five members become three and two, with the former fourth
    // member leading group 1. A single member stays in group 0 and leaves group 1 empty, though
    // the group count still becomes 2.
    const int32 nMoved = g0->nMembers / 2;
    for (int32 i = g0->nMembers - nMoved; i < g0->nMembers; i++) {
        g1->aptMember[g1->nMembers++] = g0->aptMember[i];
        g0->aptMember[i] = nullptr;
    }
    g0->nMembers -= nMoved;
    s->nGroups = 2;
}

void AISquad_EndMemberActions(AISquad* s) {
    for (int32 i = 0; i < AISquad_MemberCount(s); i++)
        if (HumanAI* m = AISquad_GetMember(s, i)) HumanAI_EndUnkeptActions(m);
}

void AISquad_ClearMemberActions(AISquad* s) {
    for (int32 i = 0; i < AISquad_MemberCount(s); i++)
        if (HumanAI* m = AISquad_GetMember(s, i)) HumanAI_ClearActions(m);
}

void AISquad_ResetMemberRoutes(AISquad* s) {
    for (int32 i = 0; i < AISquad_MemberCount(s); i++)
        if (HumanAI* m = AISquad_GetMember(s, i)) HumanAI_ResetRoute(m);
}

static void AISquad_ClearMemberDetection(AISquad* s) {
    for (int32 i = 0; i < AISquad_MemberCount(s); i++)
        if (HumanAI* m = AISquad_GetMember(s, i)) HumanAI_ClearDetection(m);
}

// Moves member i of the group to the front (the others keep their order).
static void AISquad_MoveToFront(AISquad* s, int32 nGroup, int32 i) {
    AISquadGroup* g = &s->atGroup[nGroup];
    // Index 0 is the leader already and anything past the count is no member, so both leave the
    // order alone.
    if (i <= 0 || i >= g->nMembers) return;
    QTaskRef* r = g->aptMember[i];
    // The first i entries shift up by one, which overlaps and therefore needs memmove. With i = 2
    // the order A B C D becomes C A B D, and C is the new leader.
    memmove(&g->aptMember[1], &g->aptMember[0], (size_t)i * sizeof(g->aptMember[0]));
    g->aptMember[0] = r;
}

static int32 AISquad_IndexInGroup(AISquad* s, int32 nGroup, HumanAI* m) {
    for (int32 i = 0; i < s->atGroup[nGroup].nMembers; i++)
        if (AISquad_MemberAt(s, nGroup, i) == m) return i;
    return -1;
}

/*
==============================================================================
THE STACK
==============================================================================
*/
static void AISquad_End(AISquad* s) {
    // Ends the top state from within its own init or tick. Nothing is pushed in its place;
    // choosing the next state is left to others. The slot is cleared by the pop, so the caller
    // must return without touching its state data again.
    AISquadStateParams p{};
    p.eNextState = AISquadState_Idle;
    p.isEndMemberActions = 1;
    AISquad_PopAction(s, &p);
}

void AISquad_PushAction(AISquad* s, const AISquadAction* ptAction, AISquadStateParams* ptParams) {
    // On a full stack the action is dropped and its init never runs, so a caller that needs to
    // know must compare the count before and after.
    if (s->NumActions >= AISQUAD_ACTIONS) return;
    // The action is counted before its init runs, because the init finds its data through the top
    // of the stack and the reaction delay looks at the top state. An init may also pop its own
    // action, as Inquire does without a usable reporter.
    s->atAction[s->NumActions++] = *ptAction;
    if (ptAction->pfInit) ptAction->pfInit(s, ptParams);
}

void AISquad_PopAction(AISquad* s, AISquadStateParams* ptParams) {
    AISquadAction* a = AISquad_Top(s);
    if (!a) return;
    // The exit has to run first: AISquad_Exit reads the old state from the top action, and it
    // fills ptParams for the state that follows.
    if (a->pfExit) a->pfExit(s, ptParams);
    // The exit may have ended the squad's members, never the stack: the top is still this action.
    AISquad_Release(&a->ptRef);
    // Must come before the slot is cleared, or the weak reference held in the state data would be
    // lost without a release.
    AISquad_Release(&AISquad_Data(a)->ptTask);
    *a = AISquadAction{};
    s->NumActions--;
}

void AISquad_FlushActions(AISquad* s, int32 isEndMemberActions, int32 isSilent) {
    // Each action gets fresh parameters and its own exit, top first. The loop ends because a pop
    // on a non-empty stack always lowers the count by one.
    while (s->NumActions > 0) {
        AISquadStateParams p{};
        p.eNextState = AISquadState_Idle;
        p.isEndMemberActions = isEndMemberActions;
        p.isSilent = isSilent;
        AISquad_PopAction(s, &p);
    }
}

void AISquad_PushIdle(AISquad* s) {
    AISquadStateParams p{};
    p.eNextState = AISquadState_Idle;
    p.isEndMemberActions = 1;
    AISquad_PushState(s, AISquadState_Idle, &p);
}

void AISquad_TickTopAction(AISquad* s) {
    AISquadAction* a = AISquad_Top(s);
    if (!a) return;
    // While the voice line's sound task lives, the state does not tick. Once the weak reference
    // reads null it is released, and the state ticks in this same call. Actions lower on the stack
    // do not tick at all.
    if (a->ptRef) {
        if (AISquad_RefTask(a->ptRef)) return;
        AISquad_Release(&a->ptRef);
    }
    if (a->pfTick) a->pfTick(s);
}

// The exit of every state: fills the next state's parameters from the current event.
static void AISquad_Exit(AISquad* s, AISquadStateParams* p) {
    AISquadAction* a = AISquad_Top(s);
    // Relies on the pop calling this while the old action is still on the stack.
    const int32 eOld = a->eState;
    p->ePreviousState = eOld;
    // The four states that look for an enemy announce the loss when they end, unless the pop was
    // asked to be silent. The leader is the speaker, so this must happen while the old grouping
    // still stands.
    if (!p->isSilent && (eOld == AISquadState_HoldArea || eOld == AISquadState_SearchArea ||
                         eOld == AISquadState_MoveSearchInDirection || eOld == AISquadState_LookSearchInDirection))
        AISquad_PlayVoice(AIVoice_LostTarget, s, AISquad_Leader(s));
    // Without a current event (outside an event pass) the positions stay zero.
    if (const AISquadEvent* e = AISquad_GetCurrentEvent(s)) {
        // The event keeps its direction as the bit patterns of three floats inside integers.
        // Copying the bytes restores them; an ordinary conversion would turn the patterns into
        // huge numbers.
        Vector3 tWords;
        memcpy(&tWords, e->anWord, sizeof(tWords));
        switch (p->eNextState) {
            case AISquadState_Inquire:
                p->tInquirePosition = e->tPosition;
                // This reference is borrowed from the event, not a new one, so it must not be
                // released or kept. Inquire's init resolves it to a brain at once.
                p->ptInquireReporter = e->nReceivers > 0 ? e->aptReceiver[0] : nullptr;
                break;
            case AISquadState_SearchArea: p->tSearchPosition = e->tPosition; break;
            case AISquadState_Move: p->tMovePosition = e->tPosition; break;
            case AISquadState_Leapfrog:
                p->tLeapfrogPosition = e->tPosition;
                // A plain task pointer, null when the sender is gone. Leapfrog's init takes its
                // own weak reference before it keeps the target.
                p->ptLeapfrogTarget = AISquad_RefTask(e->ptSender);
                break;
            case AISquadState_MoveSearchInDirection:
            case AISquadState_LookSearchInDirection:
                p->tSearchStart = e->tPosition;
                p->tSearchDirection = tWords;
                break;
            case AISquadState_Danger:
                p->tDangerPosition = e->tPosition;
                p->tDangerDirection = tWords;
                break;
            default: break;
        }
    }
    // Leaving Patrol or Idle does not end the members' actions here. When the next state is Idle
    // they are cleared below in any case, provided the caller asked for it.
    if (eOld != AISquadState_Patrol && eOld != AISquadState_Idle && p->isEndMemberActions) AISquad_EndMemberActions(s);
    // The way back to idle also drops the members' combat-idle events, even when their actions are
    // to be kept, so that none of them lingers into the idle state.
    if (p->eNextState == AISquadState_Idle) {
        if (p->isEndMemberActions) AISquad_ClearMemberActions(s);
        for (int32 i = 0; i < AISquad_MemberCount(s); i++)
            if (HumanAI* m = AISquad_GetMember(s, i)) HumanAI_ClearEventsOfType(m, AIEVENT_SQUADCOMBATIDLE);
    }
}

/*
==============================================================================
STATES
==============================================================================
*/
// 0 Idle.
static void AISquad_InitIdle(AISquad* s, AISquadStateParams*) {
    // A full reset: one group that shares targets, no targets, no detections and no actions. Idle
    // has no tick, so the squad stays like this until something switches the state.
    AISquad_MergeGroups(s);
    AISquad_ReleaseTargets(s);
    AISquad_ClearMemberDetection(s);
    s->atGroup[0].isShareTargets = 1;
    // Clearing the danger flag makes the next Danger state run its full course again, from taking
    // cover onward.
    s->Flags &= ~(AISQUAD_FLAG_DANGER | AISQUAD_FLAG_SPOTTED);
    AISquad_ClearMemberActions(s);
}

// 1 HoldArea.
static void AISquad_InitHoldArea(AISquad* s, AISquadStateParams*) {
    s->atGroup[0].isShareTargets = 1;
    AISquad_MergeGroups(s);
    AISquad_TopData(s)->nCounter = 0;
}

static int AISquad_HasLivingEnemyInSight(HumanAI* m) {
    for (AIDetectionEntry* e = AIDetection_FirstEntry(&m->tDetection, AIDETECTION_ENEMY_LIST); e;
         e = AIDetection_NextEntry(e)) {
        HumanAIBody b;
        QTask* t = static_cast<QTask*>(QReference_GetObjectOrNull(e->ptTarget));
        // An entry counts only if its target still exists, answers as a body and is alive. The
        // first such entry settles the question.
        if (t && HumanAI_QueryBody(t, &b) && !b.isDead) return 1;
    }
    return 0;
}

static void AISquad_TickHoldArea(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    if (s->nTargets == 0) {
        // The state ends on the 151st tick without targets, a little over five seconds at 30 ticks
        // per second. The count is kept, not restarted, when targets appear in between.
        if (++d->nCounter > 150) AISquad_End(s);
        return;
    }
    for (int32 i = 0; i < s->atGroup[0].nMembers; i++) {
        HumanAI* m = AISquad_MemberAt(s, 0, i);
        // Only members whose top action is combat idle are turned; anyone busy with something else
        // is left to it. Those who have a target or see a living enemy are skipped below as well.
        if (!m || !m->ptActionTop || m->ptActionTop->pfStart != AIAction_StartCombatIdle) continue;
        if (HumanAI_GetTarget(m, 1) || AISquad_HasLivingEnemyInSight(m)) continue;
        const AISquadTarget* ptBest = nullptr;
        double vBest = 0.0;
        // The early return above guarantees at least one target, so ptBest is never null after
        // this loop. Each member picks the target nearest to himself by its last known position.
        for (int32 t = 0; t < s->nTargets; t++) {
            const double v = AISquad_Distance(s->atTarget[t].tPosition, m->tBody.tPosition);
            if (!ptBest || v < vBest) ptBest = &s->atTarget[t], vBest = v;
        }
        AISquad_LookAt(s, m, ptBest->tPosition);
    }
}

// 2 Inquire.
static void AISquad_InitInquire(AISquad* s, AISquadStateParams* p) {
    AISquad_MergeGroups(s);
    s->atGroup[0].isShareTargets = 0;
    AISquadStateData* d = AISquad_TopData(s);
    d->nCounter = 0;
    // The reporter must still exist and belong to group 0, which holds everyone after the merge.
    // Otherwise there is nobody to send and the state ends within its own init.
    HumanAI* ptReporter = HumanAI_From(AISquad_RefTask(p->ptInquireReporter));
    const int32 i = ptReporter ? AISquad_IndexInGroup(s, 0, ptReporter) : -1;
    if (i < 0) {
        AISquad_End(s);
        return;
    }
    // Makes the reporter the leader, so the leader's voice lines and the fallback position in the
    // timeout event are his.
    AISquad_MoveToFront(s, 0, i);
    d->tPosition = p->tInquirePosition;
    // Everybody, the reporter included, is told to look first; his order to go and check follows,
    // so it is the later of his two orders.
    for (int32 k = 0; k < s->atGroup[0].nMembers; k++) AISquad_LookAt(s, AISquad_MemberAt(s, 0, k), d->tPosition);
    AISquadCommand c{};
    c.tPosition = d->tPosition;
    AISquad_Command(s, ptReporter, AISQUADCMD_GOCHECK, 1, c);
}

static void AISquad_TickInquire(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    // The time is in seconds and the squad ticks 30 times a second: 10 s gives 300 ticks of
    // waiting, and the event goes out on the 301st. The count then stays at the limit, so the
    // event is raised again on each further tick until the state is left.
    if (d->nCounter < (int32)(s->vInquireTime * 30.0f)) {
        d->nCounter++;
        return;
    }
    AISquadEvent e{};
    e.eType = AIEVENT_INQUIRETIMEOUT;
    // The first shared target gives the position, then the leader, and with neither it stays zero.
    if (s->nTargets > 0) e.tPosition = s->atTarget[0].tPosition;
    else if (HumanAI* l = AISquad_Leader(s)) e.tPosition = l->tBody.tPosition;
    AISquad_ReceiveEvent(s, &e);
}

// 3 SearchArea.
static void AISquad_InitSearchArea(AISquad* s, AISquadStateParams* p) {
    AISquad_SplitGroups(s);
    AISquad_ReleaseTargets(s);
    AISquad_ClearMemberDetection(s);
    AISquad_ResetMemberRoutes(s);
    AISquad_ClearMemberActions(s);
    AISquadStateData* d = AISquad_TopData(s);
    d->tPosition = p->tSearchPosition;
    for (int32 g = 0; g < 2; g++) {
        HumanAI* l = AISquad_Leader(s, g);
        // Group 0 has to go first: group 1's search excludes the node just stored for group 0.
        const int32 n = g == 0 ? AISquad_NearestNode(l, &d->tPosition)
                               : AISquad_NearestNodeExcept(l, &d->tPosition, d->anNodeGoal[0]);
        // Without a usable node the leader's own node becomes the goal, so he counts as arrived
        // and the search does not stall on him.
        d->anNodeGoal[g] = n >= 0 ? n : l ? l->CurrentNode : -1;
        s->atGroup[g].isShareTargets = 0;
    }
    // One round on difficulty 0, two on 1 and three on 2.
    d->nRounds = AISquad_Difficulty() + 1;
    d->nStep = 0;
    d->anDirection[0] = 0;
    d->anDirection[1] = 4;
    d->nRadius = 0;
    AISquad_OrderFormation(0, s, 3);
    AISquad_OrderFormation(1, s, 3);
}

// The centre followed by the four corners in order around a square. The tick multiplies them by
// the current radius step, so the corners lie 15 m out on each axis in the first round and 30 m in
// the second.
static const double aisquad_avSearchDirection[5][2] = {
    {0.0, 0.0}, {-AISQUAD_SEARCH_CORNER, -AISQUAD_SEARCH_CORNER}, {AISQUAD_SEARCH_CORNER, -AISQUAD_SEARCH_CORNER},
    {AISQUAD_SEARCH_CORNER, AISQUAD_SEARCH_CORNER}, {-AISQUAD_SEARCH_CORNER, AISQUAD_SEARCH_CORNER}};

static void AISquad_TickSearchArea(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    if (AISquad_IsOnCycle(s)) {
        AISquad_OrderFormation(0, s, 3);
        AISquad_OrderFormation(1, s, 3);
    }
    const int isRun = AISquad_Difficulty() > 0;
    int isMoving = 0;
    for (int32 g = 0; g < 2; g++) {
        HumanAI* l = AISquad_Leader(s, g);
        // Both leaders must stand on their goals before the next step begins, so the group that
        // arrives first waits for the other. A group without a leader does not hold up the search.
        isMoving = isMoving || (l && l->CurrentNode != d->anNodeGoal[g]);
    }
    if (isMoving) {
        for (int32 g = 0; g < 2; g++) {
            HumanAI* l = AISquad_Leader(s, g);
            // Orders the move again only if it has vanished from the leader's stack; a move that
            // is merely covered by another action is left alone.
            if (l && !AISquad_IsRunningCommand(l, AISQUADCMD_MOVE)) AISquad_MoveTo(s, l, d->anNodeGoal[g], isRun, 0);
        }
        return;
    }
    if (d->nStep > 4) {
        // The last round ends the state. On difficulty 1, nRounds starts at 2: the first round
        // lowers it to 1 and widens the radius, and the second round stops here.
        if (d->nRounds <= 1) {
            AISquad_End(s);
            return;
        }
        AISquad_PlayVoice(AIVoice_SearchArea, s, AISquad_Leader(s));
        d->nRounds--;
        d->nRadius++;
        d->nStep = 0;
        d->anDirection[0] = 0;
        d->anDirection[1] = 4;
        return;
    }
    const double vScale = (double)(d->nRadius + 1);
    for (int32 g = 0; g < 2; g++) {
        HumanAI* l = AISquad_Leader(s, g);
        if (!l) continue;
        const double* av = aisquad_avSearchDirection[d->anDirection[g]];
        const Vector3d p = {d->tPosition.vX + av[0] * vScale, d->tPosition.vY + av[1] * vScale, d->tPosition.vZ};
        // Both groups can be sent to the same point: in step 2 each has index 2. Excluding group
        // 0's node, which was stored just before, gives group 1 a different one.
        const int32 n = g == 0 ? AISquad_NearestNode(l, &p) : AISquad_NearestNodeExcept(l, &p, d->anNodeGoal[0]);
        d->anNodeGoal[g] = n >= 0 ? n : l->CurrentNode;
        // A move left on top from the last step is ended first, so the new order does not pile up
        // on an old goal.
        if (l->ptActionTop && l->ptActionTop->nWord == AISQUADCMD_MOVE) HumanAI_EndAction(l->ptActionTop, l);
        AISquad_MoveTo(s, l, d->anNodeGoal[g], isRun, 0);
    }
    // Over steps 0 to 4 group 0 visits 0, 1, 2, 3, 4 and group 1 visits 4, 3, 2, 1, 0. The limits
    // keep both indices inside the table after the last step.
    d->anDirection[0] = d->anDirection[0] + 1 > 4 ? 4 : d->anDirection[0] + 1;
    d->anDirection[1] = d->anDirection[1] - 1 < 0 ? 4 : d->anDirection[1] - 1;
    d->nStep++;
}

// 4 Move.
static void AISquad_InitMove(AISquad* s, AISquadStateParams* p) {
    AISquad_MergeGroups(s);
    AISquadStateData* d = AISquad_TopData(s);
    HumanAI* l = AISquad_Leader(s);
    d->tPosition = p->tMovePosition;
    const int32 n = AISquad_NearestNode(l, &d->tPosition);
    d->anNodeGoal[0] = n >= 0 ? n : l ? l->CurrentNode : -1;
    // No orders when there is no leader or he is already there. The state is not ended here; the
    // first tick finds the same condition and does it.
    if (!l || l->CurrentNode == d->anNodeGoal[0]) return;
    // Remembers who was given the move, so the tick can tell when another member has become
    // leader.
    d->ptTask = AISquad_Ref(&l->tQTask);
    AISquad_MoveTo(s, l, d->anNodeGoal[0], 1, 1);
    AISquad_OrderFormation(0, s, 3);
}

static void AISquad_TickMove(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    HumanAI* l = AISquad_Leader(s);
    if (!l || l->CurrentNode == d->anNodeGoal[0]) {
        AISquad_End(s);
        return;
    }
    if (AISquad_IsOnCycle(s)) AISquad_OrderFormation(0, s, 3);
    // The leader has changed since the order was given, for instance because the old one is gone.
    // The reference passes to the new one, and he gets the move without a reaction delay.
    if (AISquad_RefTask(d->ptTask) != &l->tQTask) {
        AISquad_Release(&d->ptTask);
        d->ptTask = AISquad_Ref(&l->tQTask);
        AISquad_MoveTo(s, l, d->anNodeGoal[0], 1, 0);
        return;
    }
    const int32 nPriority = l->ptActionTop ? l->ptActionTop->nPriority : -1;
    // A leader whose top action has the priority of a seen-something event is looking into what he
    // saw and is not interrupted. Otherwise a move missing from his stack is ordered again.
    if (!AISquad_IsRunningCommand(l, AISQUADCMD_MOVE) &&
        nPriority != HumanAI_GetEventPriorityPosition(l, AIEVENT_SEENSOMETHING))
        AISquad_MoveTo(s, l, d->anNodeGoal[0], 1, 0);
}

// 5 Leapfrog: the moving group m advances on the target while the covering group c holds.
static QTask* AISquad_LeapfrogTarget(AISquad* s) { return AISquad_RefTask(AISquad_TopData(s)->ptTask); }

#define AISQUAD_LEAPFROG_NEAR 122880.0  // 30 m
#define AISQUAD_FLANK_TICKS 150
#define AISQUAD_FLANK_STEPS 50

static int AISquad_HasVisibleTarget(HumanAI* m) { return m && HumanAI_GetTarget(m, 1) != nullptr; }

// A member who holds with the covering group: one who sees a target near enough for his sidearm,
// one with the weapon kind that must stay, one lying down, or one who flanked not long ago.
static int AISquad_IsCovering(HumanAI* a, double vD) {
    // vD is the distance from the squad's leader to the target, not from this member; -1 means the
    // target has no position, hence the test for zero and above.
    return (AISquad_HasVisibleTarget(a) && HumanAI_GetWeaponCategory(a) == 2 && vD >= 0.0 && vD < AISQUAD_LEAPFROG_NEAR) ||
           HumanAI_IsWeaponTypeAndMode(a, 3, 8) || a->tBody.ePose == HUMAN_POSE_PRONE ||
           a->nSquadFlankCounter < AISQUAD_FLANK_TICKS;
}

static void AISquad_Regroup(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    const int32 nMoving = d->nMovingGroup, nCover = 1 - nMoving;
    // Gathers every member in group 0, so that one list covers the whole squad before it is dealt
    // out again.
    AISquad_MergeGroups(s);
    HumanAI* ptCoverLeader = AISquad_Leader(s);
    QTask* t = s->nTargets > 0 ? AISquad_RefTask(s->atTarget[0].ptTarget) : nullptr;
    Vector3d tTarget{};
    const int hasTarget = t && HumanAI_GetBodyPosition(t, &tTarget);
    const double vD = hasTarget && ptCoverLeader ? AISquad_Distance(ptCoverLeader->tBody.tPosition, tTarget) : -1.0;
    // Group 0 is both the source and one of the two destinations, so the loop reads from a copy.
    // Only the pointers are copied; ownership goes back to whichever group receives each of them.
    AISquadGroup tAll = s->atGroup[0];
    s->atGroup[0].nMembers = 0;
    AISquadGroup* m = &s->atGroup[nMoving];
    AISquadGroup* c = &s->atGroup[nCover];
    m->nMembers = c->nMembers = 0;
    for (int32 i = 0; i < tAll.nMembers; i++) {
        HumanAI* a = HumanAI_From(AISquad_RefTask(tAll.aptMember[i]));
        // Besides the covering cases, a member counts as covering once he has finished an ordered
        // move: his destination is the node he stands on and the move is still on his stack.
        const int isCover = a && (AISquad_IsCovering(a, vD) ||
                                  (AISquad_IsRouteInProgress(a) == 0 && a->nDestinationNode == a->CurrentNode &&
                                   a->nDestinationNode >= 0 && AISquad_IsRunningCommand(a, AISQUADCMD_MOVE)));
        AISquadGroup* g = isCover ? c : m;
        g->aptMember[g->nMembers++] = tAll.aptMember[i];
    }
    // Nulls the slots past each new count. Group 0 still holds pointers there that may now belong
    // to group 1, and leaving them would give one reference two owners.
    for (int32 i = m->nMembers; i < AISQUAD_GROUP_MEMBERS; i++) m->aptMember[i] = nullptr;
    for (int32 i = c->nMembers; i < AISQUAD_GROUP_MEMBERS; i++) c->aptMember[i] = nullptr;
    HumanAI* ptMovingLeader = AISquad_Leader(s, nMoving);
    d->anNodeGoal[0] = ptMovingLeader ? ptMovingLeader->CurrentNode : -1;
    s->nGroups = 2;
}

// The largest distance of a member from the squad's leader.
static double AISquad_Spread(AISquad* s, HumanAI* l) {
    // Stays 0 for a squad whose leader is its only member.
    double v = 0.0;
    for (int32 i = 0; i < AISquad_MemberCount(s); i++)
        if (HumanAI* m = AISquad_GetMember(s, i)) v = std::fmax(v, AISquad_Distance(m->tBody.tPosition, l->tBody.tPosition));
    return v;
}

// The leader's position pushed away from every other living squad whose spread overlaps this
// one's: the average of the ways from their leaders to this one, each scaled to the two spreads.
static void AISquad_UpdateSpacing(AISquad* s, AISquadStateData* d) {
    HumanAI* l = AISquad_Leader(s);
    if (!l) return;
    const double vSpread = AISquad_Spread(s, l);
    double avSum[3] = {0.0, 0.0, 0.0};
    int32 nPushes = 0;
    for (int32 i = 0; i < AISquad_GetSquadCount(); i++) {
        AISquad* o = AISquad_GetSquad(i);
        HumanAI* k = o && o != s && !o->Dead ? AISquad_Leader(o) : nullptr;
        if (!k) continue;
        // Two squads overlap when their leaders are closer than the sum of their spreads. With
        // spreads of 10 m each the reach is 20 m; leaders 5 m apart then give a push of 20 m
        // directly away from the other squad.
        const double vReach = vSpread + AISquad_Spread(o, k);
        const double vD = AISquad_Distance(l->tBody.tPosition, k->tBody.tPosition);
        // Leaders within one metre are skipped, which also keeps the division below away from
        // zero. At the full reach or beyond there is no overlap to resolve.
        if (vD <= 4096.0 || vD >= vReach) continue;
        avSum[0] += (l->tBody.tPosition.vX - k->tBody.tPosition.vX) / vD * vReach;
        avSum[1] += (l->tBody.tPosition.vY - k->tBody.tPosition.vY) / vD * vReach;
        avSum[2] += (l->tBody.tPosition.vZ - k->tBody.tPosition.vZ) / vD * vReach;
        nPushes++;
    }
    d->tSpacing = l->tBody.tPosition;
    if (nPushes == 0) return;
    // The pushes are averaged, not summed, so two squads on opposite sides largely cancel out
    // instead of throwing the point far away.
    d->tSpacing.vX += avSum[0] / nPushes;
    d->tSpacing.vY += avSum[1] / nPushes;
    d->tSpacing.vZ += avSum[2] / nPushes;
}

// The covering member whose turn it is goes round to the side: to the graph node towards a point
// beside the spacing point, across the way to the target, unless one of his group stands there.
static void AISquad_Flank(AISquad* s, AISquadStateData* d, int32 nCover, const Vector3d& tTarget) {
    const AISquadGroup* c = &s->atGroup[nCover];
    const int32 nIndex = s->nRoundRobin;
    // The turn counter can exceed the size of the covering group; then nobody flanks on this pass.
    HumanAI* m = nIndex < c->nMembers ? AISquad_MemberAt(s, nCover, nIndex) : nullptr;
    // Two limits apply: the squad's pause after any flank, and this member's own 150 ticks since
    // he last flanked or advanced.
    if (!m || d->nFlankPause > 0 || m->nSquadFlankCounter < AISQUAD_FLANK_TICKS) return;
    if ((double)(HumanAI_Random() & 0xFFFF) / 65536.0 < 0.5) return;
    if (AISquad_IsRouteInProgress(m) || AISquad_IsGoingToObject(m) || AISquad_IsRunningCommand(m, AISQUADCMD_MOVE))
        return;
    if (HumanAI_GetWeaponCategory(m) == 2 || HumanAI_IsMagazineBelow(m, 30.0f)) return;
    int32 nSeeing = 0;
    for (int32 i = 0; i < c->nMembers; i++) nSeeing += AISquad_HasVisibleTarget(AISquad_MemberAt(s, nCover, i));
    // At least two covering members must see a target, so one still does after the flanker has
    // left.
    if (nSeeing < 2 || !m->ptGraph) return;
    const double dx = tTarget.vX - d->tSpacing.vX, dy = tTarget.vY - d->tSpacing.vY, vLength = std::sqrt(dx * dx + dy * dy);
    // Guards the division below when the spacing point and the target coincide in the horizontal
    // plane.
    if (vLength <= 0.0) return;
    // Scales the perpendicular of the way to the target to one formation distance. For a target
    // straight along +y and a distance of 2 m, an even index gives a point 8192 units towards +x
    // and an odd one the same towards -x.
    const double vSide = (nIndex % 2 == 0 ? -1.0 : 1.0) * s->vFormationDistance * 4096.0 / vLength;
    const Vector3d tPoint = {d->tSpacing.vX - dy * vSide, d->tSpacing.vY + dx * vSide, d->tSpacing.vZ};
    GraphNodeData* ptStart = Graph_GetNode(m->CurrentNode, m->ptGraph);
    GraphNodeData* n = ptStart ? Graph_WalkTowards(AISQUAD_FLANK_STEPS, &tPoint, ptStart, m->ptGraph) : nullptr;
    if (!n) return;
    // The flanker himself is among those checked, so a walk that ends on his own node is refused
    // as well.
    for (int32 i = 0; i < c->nMembers; i++)
        if (HumanAI* o = AISquad_MemberAt(s, nCover, i))
            if (o->CurrentNode == n->nNodeID) return;
    // Sets the route directly instead of sending a command. The zeroed counter puts him in the
    // covering group for the next 150 ticks, and the pause keeps the others from flanking during
    // the same time.
    m->nDestinationNode = n->nNodeID;
    m->nSquadFlankCounter = 0;
    d->nFlankPause = AISQUAD_FLANK_TICKS;
}

static void AISquad_InitLeapfrog(AISquad* s, AISquadStateParams* p) {
    AISquad_MergeGroups(s);
    for (int32 i = 0; i < AISquad_MemberCount(s); i++)
        if (HumanAI* m = AISquad_GetMember(s, i)) m->nDestinationNode = m->CurrentNode;
    AISquadStateData* d = AISquad_TopData(s);
    d->anNodeGoal[0] = -1;
    d->nMovingGroup = 1;
    // The event's sender comes first, then the first shared target. With neither, the reference is
    // null and the first tick ends the state.
    QTask* t = p->ptLeapfrogTarget ? p->ptLeapfrogTarget : s->nTargets > 0 ? AISquad_RefTask(s->atTarget[0].ptTarget) : nullptr;
    d->ptTask = AISquad_Ref(t);
    d->nWait = 0;
    d->nFlankPause = 0;
    if (HumanAI* l = AISquad_Leader(s)) d->tSpacing = l->tBody.tPosition;
    s->atGroup[0].isShareTargets = s->atGroup[1].isShareTargets = 1;
    // Comes last because it reads nMovingGroup to decide which group is which.
    AISquad_Regroup(s);
}

static void AISquad_TickLeapfrog(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    QTask* t = AISquad_LeapfrogTarget(s);
    Vector3d tTarget;
    // A target that has been deleted, or that has no body position, ends the state.
    if (!t || !HumanAI_GetBodyPosition(t, &tTarget)) {
        AISquad_End(s);
        return;
    }
    // The counters must rise on every tick, ahead of the interval test below, because the 150-tick
    // limits are measured with them.
    for (int32 i = 0; i < AISquad_MemberCount(s); i++)
        if (HumanAI* m = AISquad_GetMember(s, i)) m->nSquadFlankCounter++;
    const int32 nMoving = d->nMovingGroup, nCover = 1 - nMoving;
    if (AISquad_IsOnCycle(s)) AISquad_OrderFormation(nMoving, s, 1);
    if (d->nFlankPause > 0) d->nFlankPause--;
    // Everything below runs once in 31 ticks, about once a second; formation orders and the pause
    // countdown are handled above on each tick.
    if (++d->nWait < 31) return;
    d->nWait = 0;
    HumanAI* ptCoverLeader = AISquad_Leader(s, nCover);
    // Flanking needs a second covering member and a target more than 30 m from the covering
    // leader.
    if (ptCoverLeader && s->atGroup[nCover].nMembers > 1 &&
        AISquad_Distance(ptCoverLeader->tBody.tPosition, tTarget) > AISQUAD_LEAPFROG_NEAR) {
        AISquad_UpdateSpacing(s, d);
        AISquad_Flank(s, d, nCover, tTarget);
    }
    // Follows the flank so that a member just sent round, whose counter is now zero, is sorted
    // into the covering group.
    AISquad_Regroup(s);
    int isSeen = 0;
    for (int32 g = 0; g < 2; g++)
        for (int32 i = 0; i < s->atGroup[g].nMembers; i++) {
            HumanAI* m = AISquad_MemberAt(s, g, i);
            isSeen = isSeen || AISquad_HasVisibleTarget(m);
            // Covering members are to hold, so their current actions are ended unless they are in
            // combat idle or on their way to use an object.
            if (g == nCover && m && !(m->ptActionTop && m->ptActionTop->pfStart == AIAction_StartCombatIdle) &&
                !AISquad_IsGoingToObject(m))
                HumanAI_EndUnkeptActions(m);
        }
    HumanAI* ptMovingLeader = AISquad_Leader(s, nMoving);
    // The group advances only when somebody in the squad sees a target and its leader has finished
    // his previous route.
    if (!isSeen || !ptMovingLeader || AISquad_IsRouteInProgress(ptMovingLeader)) return;
    const int32 nGoal = AISquad_NearestNode(ptMovingLeader, &tTarget);
    d->anNodeGoal[0] = nGoal;
    if (nGoal < 0 || ptMovingLeader->CurrentNode == nGoal) return;
    // The first member without a target in sight is put at the head to lead the advance. If all of
    // them see one, the present leader stays.
    for (int32 i = 0; i < s->atGroup[nMoving].nMembers; i++) {
        HumanAI* m = AISquad_MemberAt(s, nMoving, i);
        if (m && !AISquad_HasVisibleTarget(m)) {
            AISquad_MoveToFront(s, nMoving, i);
            break;
        }
    }
    ptMovingLeader = AISquad_Leader(s, nMoving);
    AISquad_PlayVoice(AIVoice_Engaging, s, ptMovingLeader);
    AISquad_MoveTo(s, ptMovingLeader, nGoal, 1, 1);
    AISquad_OrderFormation(nMoving, s, 1);
    // Restarting the counters makes those who advanced count as covering at the next four passes,
    // after 31, 62, 93 and 124 ticks. At 155 ticks the limit of 150 is passed and they may advance
    // again.
    for (int32 i = 0; i < s->atGroup[nMoving].nMembers; i++)
        if (HumanAI* m = AISquad_MemberAt(s, nMoving, i)) m->nSquadFlankCounter = 0;
}

// 6 Patrol.
static void AISquad_InitPatrol(AISquad* s, AISquadStateParams* p) {
    AISquad_MergeGroups(s);
    AISquadStateData* d = AISquad_TopData(s);
    // Kept in the state data so that the patrol id native can report it and a saved game carries
    // it along.
    d->nPatrolPathID = p->nPatrolPathID;
    HumanAI* l = AISquad_Leader(s);
    if (!l) {
        AISquad_End(s);
        return;
    }
    AISquadCommand c{};
    c.nLevelTaskID = p->nPatrolPathID;
    // Only the leader is given the path; the others follow him in formation.
    AISquad_Command(s, l, AISQUADCMD_PATROL, 1, c);
    AISquad_OrderFormation(0, s, 3);
}

static void AISquad_TickPatrol(AISquad* s) {
    HumanAI* l = AISquad_Leader(s);
    if (!l) {
        AISquad_End(s);
        return;
    }
    const int32 nSeen = HumanAI_GetEventPriorityPosition(l, AIEVENT_SEENSOMETHING);
    const AIAction* a = l->ptActionTop;
    // Patrol continues while the leader's top action is the patrol itself or has the priority of a
    // seen-something event, so a glance at something does not break it. Any other action ends the
    // state, as does an empty stack when that event has a priority for him.
    if ((!a && nSeen >= 0) || (a && a->nWord != AISQUADCMD_PATROL && a->nPriority != nSeen)) {
        AISquad_End(s);
        return;
    }
    if (AISquad_IsOnCycle(s) && a && a->nWord == AISQUADCMD_PATROL) AISquad_OrderFormation(0, s, 3);
}

// 7 MoveSearchInDirection and 8 LookSearchInDirection.
static int AISquad_IsZero(const Vector3& v) { return v.vX == 0.0f && v.vY == 0.0f && v.vZ == 0.0f; }

static Vector3d AISquad_Ahead(const Vector3d& p, const Vector3& v, double vDistance) {
    const double n = std::sqrt((double)v.vX * v.vX + (double)v.vY * v.vY + (double)v.vZ * v.vZ);
    // A zero direction cannot be scaled to length, so the start point comes back unchanged.
    // Otherwise only the direction counts, not its length: (0, 2, 0) and 122880 move the point
    // 122880 units along +y.
    if (n <= 0.0) return p;
    return {p.vX + v.vX / n * vDistance, p.vY + v.vY / n * vDistance, p.vZ + v.vZ / n * vDistance};
}

// The start both searches in a direction share: the leader, or null when the state has ended
// (no leader, or no direction).
static HumanAI* AISquad_BeginDirectionSearch(AISquad* s, AISquadStateParams* p) {
    AISquad_MergeGroups(s);
    HumanAI* l = AISquad_Leader(s);
    // When this fails the action has already been popped, so a caller that gets null must return
    // without asking for the state data.
    if (!l || AISquad_IsZero(p->tSearchDirection)) {
        AISquad_End(s);
        return nullptr;
    }
    AISquadStateData* d = AISquad_TopData(s);
    d->tPosition = p->tSearchStart;
    d->tDirection = p->tSearchDirection;
    d->nPhase = 0;
    d->nCounter = 0;
    return l;
}

static void AISquad_InitMoveSearch(AISquad* s, AISquadStateParams* p) {
    HumanAI* l = AISquad_BeginDirectionSearch(s, p);
    if (!l) return;
    AISquadStateData* d = AISquad_TopData(s);
    d->anNodeGoal[0] = AISquad_NearestNode(l, &d->tPosition);
    d->anNodeGoal[1] = d->anNodeGoal[0];  // the start node, for the search-over event
    // Old routes and actions are wiped before the new orders go out; done afterwards, this would
    // wipe the new ones too.
    AISquad_ResetMemberRoutes(s);
    AISquad_ClearMemberActions(s);
    AISquad_MoveTo(s, l, d->anNodeGoal[0], AISquad_Difficulty() > 0, 1);
    AISquad_OrderFormation(0, s, 3);
}

static void AISquad_TickMoveSearch(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    HumanAI* l = AISquad_Leader(s);
    if (!l) return;
    if (AISquad_IsOnCycle(s)) AISquad_OrderFormation(0, s, 1);
    const int isRun = AISquad_Difficulty() > 0;
    // The move is repeated only if he is neither at the goal nor routed there and has no move on
    // his stack.
    if (l->nDestinationNode != d->anNodeGoal[0] && l->CurrentNode != d->anNodeGoal[0] &&
        !AISquad_IsRunningCommand(l, AISQUADCMD_MOVE))
        AISquad_MoveTo(s, l, d->anNodeGoal[0], isRun, 0);
    Vector3d tGoal;
    // In phase 0 the leader goes to the start node. Once within 8192 units (2 m) of it, his goal
    // becomes the node nearest to a point 30 m further along the search direction, and phase 1
    // begins.
    if (d->nPhase == 0) {
        if (AISquad_NodePosition(l, d->anNodeGoal[0], &tGoal) &&
            AISquad_Distance(l->tBody.tPosition, tGoal) <= 8192.0) {
            const Vector3d p = AISquad_Ahead(tGoal, d->tDirection, AISQUAD_LOOK_DISTANCE);
            d->anNodeGoal[0] = AISquad_NearestNode(l, &p);
            AISquad_MoveTo(s, l, d->anNodeGoal[0], isRun, 0);
            d->nPhase = 1;
        }
        return;
    }
    if (l->CurrentNode != d->anNodeGoal[0]) return;
    // At the far node the state reports instead of ending itself. The event carries the start
    // node's position and the direction, and it is raised on each tick for as long as the leader
    // stands there and the state lasts.
    AISquadEvent e{};
    e.eType = AIEVENT_SEARCHOVER;
    AISquad_NodePosition(l, d->anNodeGoal[1], &e.tPosition);
    // Stores the float bits in the integer words, the form in which AISquad_Exit reads them back.
    memcpy(e.anWord, &d->tDirection, sizeof(d->tDirection));
    AISquad_ReceiveEvent(s, &e);
}

static void AISquad_InitLookSearch(AISquad* s, AISquadStateParams* p) {
    HumanAI* l = AISquad_BeginDirectionSearch(s, p);
    if (!l) return;
    AISquadStateData* d = AISquad_TopData(s);
    AISquad_ResetMemberRoutes(s);
    AISquad_LookAt(s, l, d->tPosition);
    AISquad_OrderFormation(0, s, 1);
}

static void AISquad_TickLookSearch(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    HumanAI* l = AISquad_Leader(s);
    if (!l) return;
    if (AISquad_IsOnCycle(s)) AISquad_OrderFormation(0, s, 1);
    if (d->nPhase == 0) {
        // The leader looks towards the start position for 90 ticks, three seconds, before he sets
        // off.
        if (++d->nCounter < 90) return;
        // Measured from where the leader stands, not from the search start as in the move search.
        // He walks there whatever the difficulty.
        const Vector3d p = AISquad_Ahead(l->tBody.tPosition, d->tDirection, AISQUAD_LOOK_DISTANCE);
        d->anNodeGoal[0] = AISquad_NearestNode(l, &p);
        AISquad_MoveTo(s, l, d->anNodeGoal[0], 0, 1);
        d->nPhase = 1;
        return;
    }
    // Unlike the move search, arrival ends the state directly, without an event.
    if (l->CurrentNode == d->anNodeGoal[0]) {
        AISquad_End(s);
        return;
    }
    if (l->nDestinationNode != d->anNodeGoal[0] && !AISquad_IsRunningCommand(l, AISQUADCMD_MOVE))
        AISquad_MoveTo(s, l, d->anNodeGoal[0], 0, 0);
}

// 9 Danger.
static void AISquad_InitDanger(AISquad* s, AISquadStateParams* p) {
    AISquadStateData* d = AISquad_TopData(s);
    d->tPosition = p->tDangerPosition;
    d->tDirection = p->tDangerDirection;
    // Danger again since the squad was last idle: the cover and waiting phases are skipped. The
    // counter starts one short of the limit, so with 20 s it is 599 and the first tick reaches 600
    // and raises the timeout. Otherwise the zeroed data starts the state at phase 0.
    if (s->Flags & AISQUAD_FLAG_DANGER) {
        d->nPhase = 2;
        d->nCounter = (int32)(s->vDangerTime * 30.0f) - 1;
        d->isFirstTick = 0;
    } else {
        AISquad_MergeGroups(s);
        AISquad_ResetMemberRoutes(s);
        AISquad_EndMemberActions(s);
    }
    s->Flags |= AISQUAD_FLAG_DANGER;
}

static void AISquad_TickDanger(AISquad* s) {
    AISquadStateData* d = AISquad_TopData(s);
    switch (d->nPhase) {
        case 0:
            // Half a second passes before anyone runs for cover. Routes and actions are then ended
            // once more, for whatever the members have begun in the meantime.
            if (++d->nCounter < 15) return;
            AISquad_ResetMemberRoutes(s);
            AISquad_EndMemberActions(s);
            for (int32 i = 0; i < AISquad_MemberCount(s); i++) {
                AISquadCommand c{};
                c.tPosition = d->tPosition;
                c.tDirection = d->tDirection;
                AISquad_Command(s, AISquad_GetMember(s, i), AISQUADCMD_TAKECOVER, 1, c);
            }
            d->nPhase = 1;
            d->nCounter = 0;
            return;
        case 1: {
            int isBusy = 0;
            for (int32 i = 0; i < AISquad_MemberCount(s) && !isBusy; i++) {
                HumanAI* m = AISquad_GetMember(s, i);
                isBusy = m && (AISquad_IsRouteInProgress(m) || AISquad_IsGoingToObject(m));
            }
            // Phase 2 begins after 31 ticks in which nobody was on a route or heading for an
            // object. Busy ticks stop the count but do not reset it, so the 31 need not be
            // consecutive.
            if (!isBusy && ++d->nCounter > 30) {
                d->nPhase = 2;
                d->nCounter = 0;
                d->isFirstTick = 1;
            }
            return;
        }
        case 2: {
            // The look-around orders go out once, each with its own random choice and delay.
            if (d->isFirstTick) {
                d->isFirstTick = 0;
                for (int32 i = 0; i < s->atGroup[0].nMembers; i++) {
                    AISquadCommand c{};
                    c.tDirection = d->tDirection;
                    c.isRandom = (HumanAI_Random() & 1u) != 0;
                    AISquad_Command(s, AISquad_MemberAt(s, 0, i), AISQUADCMD_LOOKAROUND, 1, c);
                }
            }
            if (++d->nCounter < (int32)(s->vDangerTime * 30.0f)) return;
            AISquad_EndMemberActions(s);
            AISquadEvent e{};
            e.eType = AIEVENT_DANGERSTATETIMEOUT;
            e.tPosition = d->tPosition;
            memcpy(e.anWord, &d->tDirection, sizeof(d->tDirection));
            AISquad_ReceiveEvent(s, &e);
            // Leaves time for the timeout event to be handled. If this state is still on top at
            // its next tick, the default case ends it.
            d->nPhase = 3;
            return;
        }
        default: AISquad_End(s); return;
    }
}

// Indexed by the AISquadState_ numbers, so the rows must stay in that order, 0 to 9. Idle has no
// tick.
static const struct {
    AISquadStateFn pfInit;
    AISquadTickFn pfTick;
} aisquad_atStates[AISQUAD_STATES] = {
    {AISquad_InitIdle, nullptr},
    {AISquad_InitHoldArea, AISquad_TickHoldArea},
    {AISquad_InitInquire, AISquad_TickInquire},
    {AISquad_InitSearchArea, AISquad_TickSearchArea},
    {AISquad_InitMove, AISquad_TickMove},
    {AISquad_InitLeapfrog, AISquad_TickLeapfrog},
    {AISquad_InitPatrol, AISquad_TickPatrol},
    {AISquad_InitMoveSearch, AISquad_TickMoveSearch},
    {AISquad_InitLookSearch, AISquad_TickLookSearch},
    {AISquad_InitDanger, AISquad_TickDanger},
};

// The index is not checked here; both callers do that first. The rest of the action is zeroed, and
// the inits count on it, since several set only the fields that differ from zero.
static AISquadAction AISquad_ActionOf(int32 eState) {
    AISquadAction a{};
    a.pfInit = aisquad_atStates[eState].pfInit;
    a.pfTick = aisquad_atStates[eState].pfTick;
    a.pfExit = AISquad_Exit;
    a.pfEvent = AISquad_RunEventPass;
    a.eState = eState;
    return a;
}

void AISquad_PushState(AISquad* s, int32 eState, AISquadStateParams* ptParams) {
    // The unsigned cast turns a negative number into a very large one, so a single comparison
    // rejects both ends.
    if ((uint32)eState >= AISQUAD_STATES) return;
    const AISquadAction a = AISquad_ActionOf(eState);
    AISquad_PushAction(s, &a, ptParams);
}

void AISquad_SwitchState(AISquad* s, int32 eState, int32 eVoice) {
    QTask* ptVoice = nullptr;
    if (eVoice >= 0) {
        // Resetting the repeat timer keeps a recent use of the same line from counting against it
        // when an inquiry starts.
        if (eState == AISquadState_Inquire) AISquad_ResetVoiceTimer(eVoice);
        // Spoken before the pop, so the line comes from the leader of the old grouping and ahead
        // of anything the old state's exit says.
        ptVoice = AISquad_PlayVoice(eVoice, s, AISquad_Leader(s));
    }
    AISquadStateParams p{};
    p.eNextState = eState;
    p.isEndMemberActions = 1;
    // This pop fills p with the next state's position, direction or task from the current event.
    // It has to precede the flush, whose pops use parameters of their own. On an empty stack p
    // keeps its zeros.
    AISquad_PopAction(s, &p);
    AISquad_FlushActions(s, 1, 0);
    // Patrol needs a path id that this call does not have; AISquad_PatrolNative pushes it with
    // one. The old states are gone by now, so the stack is left empty in that case.
    if (eState == AISquadState_Patrol || (uint32)eState >= AISQUAD_STATES) return;
    const int32 nBefore = s->NumActions;
    AISquad_PushState(s, eState, &p);
    // The new state waits for the line (unless its init ended it at once).
    if (ptVoice && s->NumActions > nBefore) s->atAction[s->NumActions - 1].ptRef = AISquad_Ref(ptVoice);
}

/*
==============================================================================
SAVE GAMES
==============================================================================
*/
void AISquad_PrepareSave(AISquad* s) {
    memset(s->anActionStack, 0, sizeof(s->anActionStack));
    for (int32 i = 0; i < s->NumActions; i++) {
        // An action takes 2 + 256 / 4 = 66 words, so the second one starts at word 66. Word 0 is
        // the state, word 1 the level task id, and the state data follows.
        int32* w = &s->anActionStack[i * AISQUAD_SAVE_WORDS];
        AISquadStateData* d = AISquad_Data(&s->atAction[i]);
        w[0] = s->atAction[i].eState;
        QTask* t = AISquad_RefTask(d->ptTask);
        w[1] = t ? LevelQTaskID_Find(t) : -1;
        // The pointer is nulled in a copy, so the running state keeps its reference while the
        // saved words hold only the task id. The voice line a state waits for is not saved, so a
        // restored state ticks without waiting.
        AISquadStateData tCopy = *d;
        tCopy.ptTask = nullptr;
        memcpy(&w[2], &tCopy, sizeof(tCopy));
    }
}

void AISquad_FinishSave(AISquad*) {}

void AISquad_RestoreActions(AISquad* s) {
    // The count comes from the loaded squad, so it is forced into 0..4 before it is used as an
    // index.
    int32 n = s->NumActions < 0 ? 0 : s->NumActions > AISQUAD_ACTIONS ? AISQUAD_ACTIONS : s->NumActions;
    s->NumActions = 0;
    for (int32 i = 0; i < n; i++) {
        const int32* w = &s->anActionStack[i * AISQUAD_SAVE_WORDS];
        // An unknown state number stops the restore, keeping the actions below it. The count is
        // rebuilt one by one, so it matches what was really restored.
        if ((uint32)w[0] >= AISQUAD_STATES) break;
        AISquadAction a = AISquad_ActionOf(w[0]);
        AISquadStateData d;
        memcpy(&d, &w[2], sizeof(d));
        d.ptTask = w[1] >= 0 ? AISquad_Ref(LevelQTaskID_GetTask(w[1])) : nullptr;
        memcpy(a.abData, &d, sizeof(d));
        // Placed on the stack directly, not through AISquad_PushAction, because the init would run
        // again and overwrite the restored data.
        s->atAction[s->NumActions++] = a;
    }
}

/*
==============================================================================
ORDER NATIVES
==============================================================================
*/
static ScriptValue* AISquad_SwitchStateNative(ScriptValue* r, void*, ScriptArgList* ptArgs) {
    AISquad* s = AISquad_GetCurrentSquad();
    const int32 n = Script_GetNumberOfArguments(ptArgs);
    // The second argument is the voice line; without it -1 is passed and nobody speaks. Any other
    // number of arguments changes nothing, and the native still returns 1.
    if (s && (n == 1 || n == 2)) AISquad_SwitchState(s, Script_GetIntArg(ptArgs, 0), n == 2 ? Script_GetIntArg(ptArgs, 1) : -1);
    return ScriptValue_SetInt(r, 1);
}

static ScriptValue* AISquad_ReceiverLookNative(ScriptValue* r, void* pxContext, ScriptArgList*) {
    AISquad* s = AISquad_GetCurrentSquad();
    const AISquadEvent* e = AISquad_GetCurrentEvent(s);
    // One handler serves two script names: a non-null context, set in the table below, selects the
    // approximate look.
    const int isApprox = pxContext != nullptr;
    for (int32 i = 0; e && i < e->nReceivers; i++) {
        HumanAI* m = HumanAI_From(AISquad_RefTask(e->aptReceiver[i]));
        if (!m) continue;
        AISquadCommand c{};
        c.tPosition = e->tPosition;
        // The look takes the priority this event type has for the member himself, so it can differ
        // between receivers.
        c.nPriority = HumanAI_GetEventPriorityPosition(m, e->eType);
        if (isApprox) {
            c.nDuration = 450;
            c.nSectors = 6;
        }
        AISquad_Command(s, m, isApprox ? AISQUADCMD_APPROXLOOK : AISQUADCMD_LOOKATEVENT, 1, c);
    }
    return ScriptValue_SetInt(r, 1);
}

static QTask* AISquad_LevelTask(int32 nId) { return nId >= 0 ? LevelQTaskID_GetTask(nId) : nullptr; }

static ScriptValue* AISquad_TriggerAlarmNative(ScriptValue* r, void*, ScriptArgList*) {
    AISquad* s = AISquad_GetCurrentSquad();
    QTask* ptControl = s ? AISquad_LevelTask(s->nAlarmControlID) : nullptr;
    QTask* ptTrigger = s ? AISquad_LevelTask(s->nAlarmTriggerID) : nullptr;
    if (!ptControl || !ptTrigger || AISquad_IsAlarmOn(ptControl)) return ScriptValue_SetInt(r, 1);
    Vector3d tAt;
    if (!AISquad_TaskPosition(ptTrigger, &tAt)) return ScriptValue_SetInt(r, 1);
    int32 iBest = -1;
    double vBest = 0.0;
    for (int32 i = 0; i < s->atGroup[0].nMembers; i++) {
        HumanAI* m = AISquad_MemberAt(s, 0, i);
        if (!m) continue;
        const double v = AISquad_Distance(m->tBody.tPosition, tAt);
        if (iBest < 0 || v < vBest) iBest = i, vBest = v;
    }
    if (iBest < 0) return ScriptValue_SetInt(r, 1);
    // The runner is looked up before the swap below, since his index may name somebody else
    // afterwards.
    HumanAI* ptRunner = AISquad_MemberAt(s, 0, iBest);
    // A leader chosen as runner changes places with the second member, so the squad is led by
    // someone who stays. This happens before the distance test, and so holds even if he is then
    // not sent.
    if (iBest == 0 && s->atGroup[0].nMembers > 1) {
        QTaskRef* t = s->atGroup[0].aptMember[0];
        s->atGroup[0].aptMember[0] = s->atGroup[0].aptMember[1];
        s->atGroup[0].aptMember[1] = t;
    }
    if (vBest <= s->vMaxRunDistance * 4096.0 && !AISquad_IsGoingToObject(ptRunner)) {
        AISquadCommand c{};
        c.nLevelTaskID = s->nAlarmTriggerID;
        AISquad_Command(s, ptRunner, AISQUADCMD_ACTIVATE, 0, c);
        // The line is spoken only when there is someone else in the squad to hear it.
        if (AISquad_MemberCount(s) > 1)
            if (QTask* v = HumanAI_PlayVoiceSound("gv_22_03", ptRunner, 0)) AISquad_AddVoice(s, v, ptRunner);
    }
    return ScriptValue_SetInt(r, 1);
}

static ScriptValue* AISquad_ManStationaryGunNative(ScriptValue* r, void*, ScriptArgList*) {
    AISquad* s = AISquad_GetCurrentSquad();
    QTask* ptGun = s ? AISquad_LevelTask(s->nStationaryGunID) : nullptr;
    Vector3d tGun;
    Vector3 tForward;
    if (!ptGun || AISquad_IsGunInUse(ptGun) || !AISquad_GunFrame(ptGun, &tGun, &tForward)) return ScriptValue_SetInt(r, 1);
    HumanAI* ptBest = nullptr;
    double vBest = 0.0;
    for (int32 i = 0; i < s->atGroup[0].nMembers; i++) {
        HumanAI* m = AISquad_MemberAt(s, 0, i);
        if (!m || m->nGunnerID >= 0 || !HumanAI_GetTarget(m, 1)) continue;
        const Vector3d t = HumanAI_GetTargetPosition(m);
        // The dot product with the gun's forward axis is negative when the member's target lies
        // behind the gun, and he is then passed over. For a gun facing +y, a target 5 m towards -y
        // is refused and one anywhere on the +y side is accepted.
        if ((t.vX - tGun.vX) * tForward.vX + (t.vY - tGun.vY) * tForward.vY + (t.vZ - tGun.vZ) * tForward.vZ < 0.0) continue;
        const double v = AISquad_Distance(m->tBody.tPosition, tGun);
        if (!ptBest || v < vBest) ptBest = m, vBest = v;
    }
    if (ptBest && vBest <= s->vMaxRunDistance * 4096.0 && !AISquad_IsGoingToObject(ptBest)) {
        AISquadCommand c{};
        c.nLevelTaskID = s->nStationaryGunID;
        AISquad_Command(s, ptBest, AISQUADCMD_ACTIVATE, 0, c);
    }
    return ScriptValue_SetInt(r, 1);
}

static ScriptValue* AISquad_MoveToNodeNative(ScriptValue* r, void*, ScriptArgList* ptArgs) {
    AISquad* s = AISquad_GetCurrentSquad();
    HumanAI* l = s ? AISquad_Leader(s) : nullptr;
    if (!l || Script_GetNumberOfArguments(ptArgs) != 1) return ScriptValue_SetInt(r, 0);
    const int32 nNode = Script_GetIntArg(ptArgs, 0);
    Vector3d tAt;
    if (!AISquad_NodePosition(l, nNode, &tAt)) return ScriptValue_SetInt(r, 0);
    // When the leader already stands on the node the stack is left alone, and the script still
    // gets 1.
    if (l->CurrentNode != nNode) {
        AISquad_FlushActions(s, 1, 0);
        AISquadStateParams p{};
        p.eNextState = AISquadState_Move;
        // The position is set by hand: the flush pops with its own parameters, so nothing else
        // fills p.
        p.tMovePosition = tAt;
        AISquad_PushState(s, AISquadState_Move, &p);
    }
    return ScriptValue_SetInt(r, 1);
}

static ScriptValue* AISquad_PatrolNative(ScriptValue* r, void*, ScriptArgList* ptArgs) {
    AISquad* s = AISquad_GetCurrentSquad();
    if (!s || !AISquad_Leader(s) || Script_GetNumberOfArguments(ptArgs) != 1) return ScriptValue_SetInt(r, 0);
    // The old states are flushed before the patrol goes on, so it starts on an empty stack and its
    // init always finds room.
    AISquad_FlushActions(s, 1, 0);
    AISquadStateParams p{};
    p.eNextState = AISquadState_Patrol;
    p.nPatrolPathID = Script_GetIntArg(ptArgs, 0);
    AISquad_PushState(s, AISquadState_Patrol, &p);
    return ScriptValue_SetInt(r, 1);
}

static ScriptValue* AISquad_ThrowGrenadeNative(ScriptValue* r, void*, ScriptArgList*) {
    AISquad* s = AISquad_GetCurrentSquad();
    if (!s || !AISquad_Leader(s)) return ScriptValue_SetInt(r, 0);
    int32 nThrown = 0;
    for (int32 g = 0; g < 2 && nThrown < 2; g++)
        for (int32 i = 0; i < s->atGroup[g].nMembers && nThrown < 2; i++) {
            HumanAI* m = AISquad_MemberAt(s, g, i);
            if (!m || !m->hasGrenade || !HumanAI_HasAimPoint(m)) continue;
            // 204800 / 4096 = 50 m is the longest throw ordered. At most two members throw per
            // call, group 0 being asked first.
            if (AISquad_Distance(m->tAimPoint, m->tBody.tPosition) > 204800.0) continue;
            AISquad_Command(s, m, AISQUADCMD_GRENADE, 0);
            nThrown++;
        }
    return ScriptValue_SetInt(r, 1);
}

static ScriptValue* AISquad_GetCurrentPatrolIDNative(ScriptValue* r, void*, ScriptArgList*) {
    AISquad* s = AISquad_GetCurrentSquad();
    if (!s || AISquad_GetCurrentState(s) != AISquadState_Patrol) return ScriptValue_SetInt(r, -1);
    // The state test above guarantees a top action, which AISquad_TopData needs.
    return ScriptValue_SetInt(r, AISquad_TopData(s)->nPatrolPathID);
}

static ScriptValue* AISquad_PlaySoundAtReceiversPosNative(ScriptValue* r, void*, ScriptArgList* ptArgs) {
    if (Script_GetNumberOfArguments(ptArgs) != 1) return ScriptValue_SetInt(r, 1);
    AISquad* s = AISquad_GetCurrentSquad();
    const AISquadEvent* e = AISquad_GetCurrentEvent(s);
    int32 eVoice = Script_GetIntArg(ptArgs, 0);
    // An out-of-range voice is moved to the nearest valid one instead of being refused: -3 becomes
    // 0 and 25 becomes 18.
    eVoice = eVoice < 0 ? 0 : eVoice >= AISQUAD_VOICES ? AISQUAD_VOICES - 1 : eVoice;
    HumanAI* ptBest = nullptr;
    double vBest = 0.0;
    // The receiver closest to the event's position speaks. Without an event or a living reference
    // among its receivers nobody does.
    for (int32 i = 0; e && i < e->nReceivers; i++) {
        HumanAI* m = HumanAI_From(AISquad_RefTask(e->aptReceiver[i]));
        if (!m) continue;
        const double v = AISquad_Distance(m->tBody.tPosition, e->tPosition);
        if (!ptBest || v < vBest) ptBest = m, vBest = v;
    }
    if (ptBest) AISquad_PlayVoice(eVoice, s, ptBest);
    return ScriptValue_SetInt(r, 0);
}

// Natives listed with -1 arguments test the count in their handlers; the others are declared with
// none.
static const struct {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
    void* pxContext;
} aisquad_atStateNatives[] = {
    {"AISquad_SwitchState", AISquad_SwitchStateNative, -1, nullptr},
    {"AISquad_ReceiverLookAtEvent", AISquad_ReceiverLookNative, 0, nullptr},
    {"AISquad_ReceiverLookInApproxEventDirection", AISquad_ReceiverLookNative, 0, (void*)1},
    {"AISquad_TriggerAlarm", AISquad_TriggerAlarmNative, 0, nullptr},
    {"AISquad_ManStationaryGun", AISquad_ManStationaryGunNative, 0, nullptr},
    {"AISquad_MoveToNode", AISquad_MoveToNodeNative, -1, nullptr},
    {"AISquad_Patrol", AISquad_PatrolNative, -1, nullptr},
    {"AISquad_ThrowGrenade", AISquad_ThrowGrenadeNative, 0, nullptr},
    {"AISquad_GetCurrentPatrolID", AISquad_GetCurrentPatrolIDNative, 0, nullptr},
    {"AISquad_PlaySoundAtReceiversPos", AISquad_PlaySoundAtReceiversPosNative, -1, nullptr},
};

void AISquad_RegisterStateNatives(void) {
    for (const auto& n : aisquad_atStateNatives) Script_RegisterIntFunction(n.zName, n.pfHandler, n.pxContext, n.nArguments);
}

void AISquad_UnregisterStateNatives(void) {
    for (const auto& n : aisquad_atStateNatives) Script_UnregisterSymbol(n.zName);
}

/*
==============================================================================
LEVEL OBJECTS THE ORDERS NAME
==============================================================================
*/
int AISquad_TaskPosition(QTask* ptQTask, Vector3d* ptOut) {
    if (!ptQTask) return 0;
    // Bodies are asked first. For other tasks the type test must pass before the cast, since only
    // a task derived from QObj has the position that is then read.
    if (HumanAI_GetBodyPosition(ptQTask, ptOut)) return 1;
    if (!QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), QObj_GetType())) return 0;
    *ptOut = reinterpret_cast<QObj*>(ptQTask)->tPosition;
    return 1;
}

int AISquad_IsGunInUse(QTask* ptGun) {
    StationaryGun* g = StationaryGun_From(ptGun);
    // A task that is no stationary gun reports itself as in use, so nobody is sent to man it.
    return !g || g->isInUse;
}

int AISquad_GunFrame(QTask* ptGun, Vector3d* ptPosition, Vector3* ptForward) {
    StationaryGun* g = StationaryGun_From(ptGun);
    if (!g) return 0;
    *ptPosition = g->tPosition;
    // With nine elements stored three to a row, 1, 4 and 7 are the middle column, the gun's y
    // axis, which serves as its forward direction.
    const float* M = g->tOrientation.avM;
    *ptForward = {M[1], M[4], M[7]};
    return 1;
}

int AISquad_GetAlarmControlState(QTask* ptControl, int32* pnState) {
    const AlarmControl* a = AlarmControl_From(ptControl);
    // On failure pnState is left untouched, so callers must look at the result or set a value
    // beforehand.
    if (!a) return 0;
    *pnState = a->isAlarm;
    return 1;
}

int AISquad_IsAlarmOn(QTask* ptControl) {
    int32 nState = 0;
    // Without an answer the alarm counts as on: nobody runs to a trigger that may not be needed.
    return !AISquad_GetAlarmControlState(ptControl, &nState) || nState != 0;
}
