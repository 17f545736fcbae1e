// The HumanAI task type: registration, creation, the brain tick, death, deletion, loading the
// mission script, the level script symbol and save games. The script machine is shared by every
// brain; a brain reaches it only through HumanAI_RunScriptForEvent (humanaievents.cpp), which sets
// the script-run context the natives act on.
#include "gameplay/ai/brain/humanai.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/actions/aimovelook.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/senses/aicover.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayerinput.h"
#include "gameplay/objects/frame/levelobject.h"
#include "script/script.h"
#include "world/qobj.h"

// Extra cost a brain lays on the graph node it stands on. HumanAI_SetCurrentNode adds it on
// arrival and takes the same amount off on leaving, so both sides must use this one value or the
// node's cost drifts.
#define HUMANAI_NODE_COST 20480.0f

// State shared by the whole type rather than held per brain. The event ids rest at
// QTASK_MAX_EVENTS while unregistered, and the code tests for that value before it triggers either
// body event.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eCommunicate = QTASK_MAX_EVENTS;
    uint16 eGetBody = QTASK_MAX_EVENTS;
    uint16 eSetDamageLimit = QTASK_MAX_EVENTS;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    Script* ptDefaultScript = nullptr;
    // Three names for each patrol stack entry, at 3 * i, 3 * i + 1 and 3 * i + 2.
    // HumanAI_RegisterTaskType fills them and then builds the save fields with the same index
    // arithmetic.
    char azSaveNames[3 * HUMANAI_PATROL_STACK][32];
    int32 nEvent = -1;  // the script variable HumanAI_nEvent
    uint32 anRandom[3] = {0x8F1BBCDCu, 0xCA62C1D6u, 0x5A827999u};  // without a game
    uint16 eSquadType = QTASK_TYPE_UNDEFINED;  // "AISquad", registered before the brain when it exists
    // Head of a doubly linked list of live brains. The create handler pushes at the front and the
    // delete handler unlinks, so the newest brain comes first.
    HumanAI* ptFirstBrain = nullptr;
} humanai;

HumanAI* HumanAI_GetFirstBrain(void) { return humanai.ptFirstBrain; }

// Goes through HumanAI_QueryBody, so it works for a body without a brain. On failure it returns 0
// and leaves *ptOut as it was.
int HumanAI_GetBodyPosition(QTask* ptQTask, Vector3d* ptOut) {
    HumanAIBody tBody;
    if (!HumanAI_QueryBody(ptQTask, &tBody)) return 0;
    *ptOut = tBody.tPosition;
    return 1;
}

uint16 HumanAI_GetType(void) { return humanai.eType; }
uint16 HumanAI_GetBodyEvent(void) { return humanai.eGetBody; }
uint16 HumanAI_GetSetDamageLimitEvent(void) { return humanai.eSetDamageLimit; }
Script* HumanAI_GetDefaultScript(void) { return humanai.ptDefaultScript; }

// An unchecked cast that relies on the QTask header being the first member of HumanAI. Use it only
// on a task known to be a brain; HumanAI_From does the checking.
static HumanAI* HumanAI_Of(QTask* ptQTask) { return reinterpret_cast<HumanAI*>(ptQTask); }

// Accepts a brain, a Human or some other parent of a brain. The Human's own link is tried before
// the child search. The result is null for a null task, before the type is registered, or when no
// brain is found.
HumanAI* HumanAI_From(QTask* ptQTask) {
    if (!ptQTask || humanai.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    if (QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), humanai.eType)) return HumanAI_Of(ptQTask);
    if (Human* h = Human_From(ptQTask))
        if (h->ptHumanAI) return HumanAI_Of(h->ptHumanAI);
    QTask* ptChild = QTask_GetFirstChildOfType(ptQTask, humanai.eType);
    return ptChild ? HumanAI_Of(ptChild) : nullptr;
}

// Draws from the game's random state when there is one, so brains then share its sequence;
// otherwise it steps the private seed in humanai.anRandom.
uint32 HumanAI_Random(void) {
    return Game_GetRandomState() ? Game_Random() : Game_RandomStep(humanai.anRandom);
}

/*
==============================================================================
BODY AND SQUAD
==============================================================================
*/
// The fields a Human carries itself; its child type completes them through "HumanAIGetBody".
static void HumanAI_FillFromHuman(QTask* ptHuman, HumanAIBody* b) {
    if (Human* h = Human_From(ptHuman)) {
        b->eTeam = h->eTeam;
        b->isDead = h->isDead;
        b->isActive = 1;
        b->isBodyAtRest = h->isBodyAtRest;
        b->vDamage = h->Damage.vTotal;
        b->vDamageLimit = h->Damage.vLimit;
        b->vVisibilityFactor = h->vVisibilityFactor;
        b->nBodyState = Human_GetStateState(h);
        b->ePose = h->ePose;
        b->tPosition = *Human_GetPosition(h);
        b->tOrientation = *Human_GetOrientation(h);
        // The eye is placed above the body's position by pose: 1228.8 units prone, 4096 crouched
        // and 6922.24 otherwise. View and eye are only defaults here, since the body event runs
        // afterwards and can replace them.
        b->tEyePosition = b->tPosition;
        b->tEyePosition.vZ += h->ePose == HUMAN_POSE_PRONE ? 0.3 * 4096.0 : h->ePose == HUMAN_POSE_CROUCH ? 4096.0 : 1.69 * 4096.0;
        b->tViewOrientation = b->tOrientation;
    }
}

// Refreshes the brain's cached view of its parent. The Human's fields go in first and the event
// second, so the body type has the last word. tBody is not cleared beforehand, so a field nobody
// writes keeps its earlier value.
void HumanAI_ReadBody(HumanAI* ptAI) {
    HumanAIBody* b = &ptAI->tBody;
    QTask* ptHuman = QTask_GetParent(&ptAI->tQTask);
    b->ptHuman = ptHuman;
    HumanAI_FillFromHuman(ptHuman, b);
    if (ptHuman && humanai.eGetBody != QTASK_MAX_EVENTS) QTask_TriggerOptionalQTaskEvent(ptHuman, humanai.eGetBody, b);
}

// The one-off counterpart of HumanAI_ReadBody for any task, filling the caller's struct from a
// clean start. A null task or a brain is refused with 0, and *ptBody is then left untouched.
int HumanAI_QueryBody(QTask* ptQTask, HumanAIBody* ptBody) {
    if (!ptQTask || (humanai.eType != QTASK_TYPE_UNDEFINED &&
                     QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), humanai.eType)))
        return 0;
    *ptBody = HumanAIBody{};
    ptBody->ptHuman = ptQTask;
    // A negative tick means that no update is known; HumanAI_CheckDeath reads the same value that
    // way.
    ptBody->nLastUpdateTick = -1;
    // A body that answers overwrites the position: NaN marks one that did not.
    ptBody->tPosition.vX = NAN;
    // For a Human this already replaces the NaN, so the query succeeds even if no handler answers
    // the event. Other tasks depend on the event to set the position.
    HumanAI_FillFromHuman(ptQTask, ptBody);
    if (humanai.eGetBody != QTASK_MAX_EVENTS) QTask_TriggerOptionalQTaskEvent(ptQTask, humanai.eGetBody, ptBody);
    // Only vX carries the marker, so a handler that answers must write a real number there.
    return !std::isnan(ptBody->tPosition.vX);
}

int HumanAI_GetGraphGround(QTask* ptBrain, const Vector3d* ptAt, HumanAIGround* ptOut) {
    // Estimates ground height and light under a point by blending between two graph nodes. It
    // returns 0 without writing *ptOut when the brain, its graph or its current node is absent.
    HumanAI* a = HumanAI_From(ptBrain);
    Graph* g = a ? a->ptGraph : nullptr;
    GraphNodeData* c = g ? Graph_GetNode(a->CurrentNode, g) : nullptr;
    if (!c) return 0;
    // The first reserved node is the one the route heads for. The previous node counts only when
    // it differs from the current one, otherwise the segment would have no length.
    GraphNodeData* n = a->tReservedNodes.ptFirst ? Graph_GetNode(a->tReservedNodes.ptFirst->nNode, g) : nullptr;
    GraphNodeData* p = a->nPreviousNode != a->CurrentNode ? Graph_GetNode(a->nPreviousNode, g) : nullptr;
    Vector3d tC, tN, tP;
    Graph_GetNodeWorldPosition(c, &tC);
    auto Flat = [ptAt](const Vector3d& q) { return std::hypot(q.vX - ptAt->vX, q.vY - ptAt->vY); };
    // Both ends start as the current node. If neither branch below moves an end, the length is 0,
    // f is 0 and the result is the current node's own height and light.
    const GraphNodeData *ptFrom = c, *ptTo = c;
    Vector3d tFrom = tC, tTo = tC;
    // With a next node, the segment runs from the current node to it. Without one, it runs from
    // the previous node to the current one, but only while the point is still nearer to the
    // previous node.
    if (n && n != c) {
        Graph_GetNodeWorldPosition(n, &tN);
        ptTo = n, tTo = tN;
    } else if (p) {
        Graph_GetNodeWorldPosition(p, &tP);
        if (Flat(tP) < Flat(tC)) ptFrom = p, tFrom = tP;
    }
    const double vLength = std::hypot(tTo.vX - tFrom.vX, tTo.vY - tFrom.vY);
    // f is the flat distance from the segment's start as a share of its length, held within 0 to
    // 1. With ends at (0, 0, 100) and (4, 0, 300) and the point at x 1, y 0, f is 0.25 and the
    // height is 150. The test on vLength avoids a division by zero.
    double f = vLength > 0.0 ? Flat(tFrom) / vLength : 0.0;
    f = f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f;
    ptOut->vHeight = tFrom.vZ + f * (tTo.vZ - tFrom.vZ);
    ptOut->vLight = ptFrom->vNodeLightValue + (float)f * (ptTo->vNodeLightValue - ptFrom->vNodeLightValue);
    // The material cannot be blended, so it comes from the current node whichever segment was
    // chosen.
    ptOut->ptMaterial = c->ptMaterial;
    ptOut->ptGraphTask = &g->tQTask;
    return 1;
}

// The squad is the parent of the brain's human. A program without the squad type (a test of the
// brain alone) counts every brain as in a squad that is idle.
int HumanAI_HasSquad(HumanAI* ptAI) {
    return humanai.eSquadType == QTASK_TYPE_UNDEFINED || AISquad_OfBrain(ptAI) != nullptr;
}

// A brain without a squad counts as idle, so the tick sends it AIEVENT_IDLE rather than
// AIEVENT_SQUADCOMBATIDLE.
int HumanAI_IsSquadIdle(HumanAI* ptAI) {
    AISquad* s = AISquad_OfBrain(ptAI);
    return !s || AISquad_GetCurrentState(s) == AISquadState_Idle;
}

// The squad's tense timer runs: its members use the combat view.
static int HumanAI_IsSquadTense(HumanAI* ptAI) { return AISquad_IsTense(AISquad_OfBrain(ptAI)); }

/*
==============================================================================
NODES AND VIEW
==============================================================================
*/
void HumanAI_SetCurrentNode(HumanAI* ptAI, int32 nNode) {
    // Without a graph only the number is stored, with no cost and no previous node. With a graph,
    // setting the same node again does nothing, which keeps the cost from being added twice.
    if (!ptAI->ptGraph || nNode == ptAI->CurrentNode) {
        if (!ptAI->ptGraph) ptAI->CurrentNode = nNode;
        return;
    }
    // A negative node means none and carries no cost. Going from 5 to 9 lowers 5, remembers 5 as
    // the previous node and raises 9; going from 5 to -1 only lowers 5.
    if (ptAI->CurrentNode >= 0) Graph_AddNodeCost(ptAI->ptGraph, ptAI->CurrentNode, -HUMANAI_NODE_COST);
    ptAI->nPreviousNode = ptAI->CurrentNode;
    ptAI->CurrentNode = nNode;
    if (nNode >= 0) Graph_AddNodeCost(ptAI->ptGraph, nNode, HUMANAI_NODE_COST);
}

// Indoors is judged by the current graph node having a sector, not by the body's position. Without
// a graph or a node the answer is outdoors.
int HumanAI_IsIndoors(HumanAI* ptAI) {
    const GraphNodeData* n = ptAI->ptGraph ? Graph_GetNode(ptAI->CurrentNode, ptAI->ptGraph) : nullptr;
    return n && n->ptSector;
}

// Reads four settings in a row from nFirst: angle and length of the first cone, then of the
// second. The indices in the settings table must therefore stay adjacent and in that order.
void HumanAI_SetViewCones(HumanAI* ptAI, int32 nFirst, int isCapped) {
    const float* av = ptAI->tSettings.avValue;
    const int isCap = isCapped && HumanAI_IsIndoors(ptAI);
    for (int32 i = 0; i < 2; i++) {
        HumanAIViewCone* c = &ptAI->atCone[i];
        // One angle serves both directions of the cone.
        c->vAlpha = c->vGamma = av[nFirst + 2 * i];
        c->vLength = av[nFirst + 2 * i + 1];
        // The indoor limit can only shorten a view; a length already below HUMANAI_INDOOR_VIEW
        // stays as it is.
        if (isCap && c->vLength > HUMANAI_INDOOR_VIEW) c->vLength = HUMANAI_INDOOR_VIEW;
    }
}

void HumanAI_UseCombatView(HumanAI* ptAI) { HumanAI_SetViewCones(ptAI, AISETTINGS_COMBAT_VIEW1_ALPHA, 1); }
// HUMANAI_FLAG_UNCAPPED_IDLE_VIEW lifts the indoor limit for the idle view alone; the combat view
// asks for the limit regardless of the flag.
void HumanAI_UseIdleView(HumanAI* ptAI) {
    HumanAI_SetViewCones(ptAI, AISETTINGS_IDLE_VIEW1_ALPHA, !(ptAI->Flags & HUMANAI_FLAG_UNCAPPED_IDLE_VIEW));
}

// Derives two factors from the raw settings, so it has to run again whenever those values change.
// The second span starts where the first ends: with a medium range of 30 and a maximum of 80, it
// covers 50.
void HumanAI_UpdateAccuracyFactors(HumanAI* ptAI) {
    float* av = ptAI->tSettings.avValue;
    ptAI->tSettings.vAccuracyBaseMed = AISettings_AccuracyBase(av[AISETTINGS_MIN_RANGE_ACCURACY],
                                                               av[AISETTINGS_MED_RANGE_ACCURACY],
                                                               av[AISETTINGS_ACCURACY_MED_RANGE]);
    ptAI->tSettings.vAccuracyBaseMax = AISettings_AccuracyBase(
        av[AISETTINGS_MED_RANGE_ACCURACY], av[AISETTINGS_MAX_RANGE_ACCURACY],
        av[AISETTINGS_ACCURACY_MAX_RANGE] - av[AISETTINGS_ACCURACY_MED_RANGE]);
}

// Needs eAIType, which HumanAI_UpdateInternalDataHandler evaluates. A type that yields no values
// leaves the brain's settings and the body's damage limit unchanged.
void AISettings_ApplyToHuman(HumanAI* ptAI) {
    AISettingsValues tValues;
    if (!AISettings_ComputeValues(ptAI->eAIType, &tValues)) return;
    ptAI->tSettings = tValues;
    // The assignment above replaced the whole settings struct, including the derived accuracy
    // factors, so they are computed afresh.
    HumanAI_UpdateAccuracyFactors(ptAI);
    float vLimit = ptAI->tSettings.avValue[AISETTINGS_HIT_POINTS];
    if (QTask* ptHuman = QTask_GetParent(&ptAI->tQTask)) {
        // The limit is written into the Human directly and also announced by event for body types
        // that keep their own. The event carries the address of a local, so a handler must copy
        // the number and not keep the pointer.
        if (Human* h = Human_From(ptHuman)) h->Damage.vLimit = vLimit;
        if (humanai.eSetDamageLimit != QTASK_MAX_EVENTS)
            QTask_TriggerOptionalQTaskEvent(ptHuman, humanai.eSetDamageLimit, &vLimit);
    }
}

/*
==============================================================================
TICK
==============================================================================
*/
static void HumanAI_SendInput(HumanAI* ptAI) {
    // Hands the current input to the parent through the human update event. It does not clear
    // tInput; HumanAI_RunHandler does that after its last send.
    QTask* ptHuman = QTask_GetParent(&ptAI->tQTask);
    HumanUpdateContext tContext = {ptAI->tInput};
    if (ptHuman && Human_GetUpdateEvent() != QTASK_MAX_EVENTS)
        QTask_TriggerOptionalQTaskEvent(ptHuman, Human_GetUpdateEvent(), &tContext);
}

// Runs the script once for a temporary event of a type that is not queued from outside.
static void HumanAI_RunTemporaryEvent(HumanAI* ptAI, int32 eType, int32 nPosition) {
    HumanAIEventRecord tEvent{};
    tEvent.eType = eType;
    tEvent.nTeam = -1;
    HumanAIEventQueue* q = &ptAI->atEventQueue[eType];
    // The queue of this type is set aside and replaced by a list holding just the local record, so
    // the script sees exactly that event. It must be put back before returning, because tEvent
    // lives on this stack frame and the queue would otherwise point at dead memory.
    const HumanAIEventQueue tSaved = *q;
    q->ptFirst = q->ptLast = &tEvent;
    q->nCount = 1;
    HumanAI_RunScriptForEvent(ptAI, eType, nPosition);
    *q = tSaved;
}

static void HumanAI_CheckDeath(HumanAI* ptAI) {
    const HumanAIBody* b = &ptAI->tBody;
    if (!b->isDead) return;
    if (!ptAI->isDeathHandled) {
        // Actions, route and claims go before the script runs, so the death event starts from an
        // empty stack and anything it pushes is kept.
        HumanAI_ClearActions(ptAI);
        HumanAI_ResetRoute(ptAI);
        HumanAI_ReleaseClaims(ptAI);
        HumanAI_RunTemporaryEvent(ptAI, AIEVENT_DEAD, HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_DEAD));
        // Set once the script has run. It keeps this block from running again and stops
        // HumanAI_RunHandler from sending idle events to a dead brain.
        ptAI->isDeathHandled = 1;
        HumanAI_ClearDetection(ptAI);
        // The cast to AIGraph below is valid only for a graph of that type or one derived from it,
        // so the type is tested first.
        if (AIGraph_GetTaskType() != QTASK_TYPE_UNDEFINED && ptAI->ptGraph &&
            QTask_IsQTaskTypeDerived(QTask_GetType(&ptAI->ptGraph->tQTask), AIGraph_GetTaskType()))
            AIGraph_ReleaseCover(reinterpret_cast<AIGraph*>(ptAI->ptGraph), ptAI->CurrentNode);
        // HumanAI_DispatchEvents follows in the same tick; emptying the queues here keeps events
        // from before the death from reaching the script.
        HumanAI_ClearEvents(ptAI);
    }
    // The body stays in the world for 10 s after the death, then leaves it once it is at rest
    // and not being updated this very tick.
    if (ptAI->nBodyTimer >= 0) ptAI->nBodyTimer--;
    // isBodyRemoved makes the request go out once. For the last test, a body updated at tick 99 is
    // held back at tick 100, since 100 < 100 fails, and let go at 101; a negative update tick
    // passes at once.
    if (b->isActive && b->isBodyAtRest && !ptAI->isBodyRemoved && ptAI->nBodyTimer < 0 &&
        (b->nLastUpdateTick < 0 || b->nLastUpdateTick + 1 < ptAI->nTick)) {
        ptAI->isBodyRemoved = 1;
        QTask* ptHuman = QTask_GetParent(&ptAI->tQTask);
        if (ptHuman) QTask_TriggerOptionalQTaskEvent(ptHuman, DynCubeObj_GetRemoveEvent(), World_ptCurrentWorld);
    }
}

static void HumanAI_RunHandler(QTask* ptQTask) {
    HumanAI* ptAI = HumanAI_Of(ptQTask);
    // The body is read first because detection, the view and the death check below all work from
    // this tick's copy.
    HumanAI_ReadBody(ptAI);
    for (int32* pn : {&ptAI->nDamageTimer, &ptAI->nDodgeTimer, &ptAI->nVoiceTimer, &ptAI->nStepModeTimer})
        if (*pn > 0) (*pn)--;
    // Refreshed before the early return, so the level script's isDetection symbol stays current
    // even for a brain without a script or graph.
    ptAI->isDetection = HumanAI_GetTarget(ptAI, 1) != nullptr;
    ptAI->nTick++;
    // Cleared by hand because the full clear at the end of the tick is skipped when the body is
    // inactive or the tick returns early.
    ptAI->tInput[22] = 0.0f;
    // The flag is worked out anew from the squad's tense timer, so setting it elsewhere lasts no
    // longer than the next tick.
    ptAI->Flags &= ~HUMANAI_FLAG_ALERTED;
    if (HumanAI_IsSquadTense(ptAI)) ptAI->Flags |= HUMANAI_FLAG_ALERTED;
    if (ptAI->Flags & HUMANAI_FLAG_ALERTED) {
        HumanAI_UseCombatView(ptAI);
        ptAI->tInput[29] = 1.0f;
    } else {
        HumanAI_UseIdleView(ptAI);
    }
    // Both eye copies restart from the body before the head sweep runs, so an offset applied to
    // them in one tick does not carry into the next.
    ptAI->atEye[0] = ptAI->atEye[1] = ptAI->tBody.tEyePosition;
    ptAI->atView[0] = ptAI->atView[1] = ptAI->tBody.tViewOrientation;
    HumanAI_UpdateHeadSweep(ptAI);
    // Without a script or a graph the brain still perceives and counts ticks, but handles no
    // events or death, runs no actions and sends no input.
    if (!ptAI->ptScript || !ptAI->ptGraph) return;

    // The first full tick runs the create event in place of the death check and idle event.
    // Loading a save clears FirstUpdate, so a restored brain passes through here again.
    if (!ptAI->FirstUpdate) {
        HumanAI_SendInput(ptAI);
        HumanAI_CheckGrenade(ptAI);
        ptAI->FirstUpdate = 1;
        HumanAI_RunTemporaryEvent(ptAI, AIEVENT_CREATE, HUMANAI_PRIORITY_CREATE);
    } else {
        HumanAI_CheckDeath(ptAI);
        // An empty action stack means nothing to do, so a living brain gets an idle event. It is
        // sent ahead of HumanAI_DispatchEvents so that it can be handled in this same tick.
        if (!ptAI->ptActionTop && !ptAI->isDeathHandled) {
            AIEvent tIdle{};
            tIdle.eType = HumanAI_IsSquadIdle(ptAI) ? AIEVENT_IDLE : AIEVENT_SQUADCOMBATIDLE;
            tIdle.nTeam = -1;
            tIdle.hasNoPosition = 1;
            HumanAI_SendEvent(ptQTask, &tIdle);
        }
    }
    // The order matters: events can push actions, and actions and combat then run on that result,
    // so the input sent at the end reflects this tick's decisions.
    HumanAI_DispatchEvents(ptAI);
    HumanAI_PlayQueuedVoice(ptAI);
    HumanAI_UpdateActions(ptAI);
    HumanAI_UpdateCombat(ptAI);
    ptAI->isCombatByte = 0;
    // Input is wiped only after it has been sent. While the body is inactive, the values stay in
    // tInput and later ticks write on top of them.
    if (ptAI->tBody.isActive) {
        HumanAI_SendInput(ptAI);
        memset(ptAI->tInput, 0, sizeof(ptAI->tInput));
    }
}

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/
static void HumanAI_InitLists(HumanAI* ptAI) {
    // Builds both pools from nothing and is meant for creation only: it forgets queued events and
    // running actions without releasing them.
    ptAI->ptFreeEvents = nullptr;
    // Each record is pushed at the head, so counting down leaves record 0 in front and the pool is
    // handed out in array order.
    for (int32 i = HUMANAI_EVENT_RECORDS - 1; i >= 0; i--) {
        ptAI->atEventRecord[i] = HumanAIEventRecord{};
        ptAI->atEventRecord[i].ptNext = ptAI->ptFreeEvents;
        ptAI->ptFreeEvents = &ptAI->atEventRecord[i];
    }
    for (HumanAIEventQueue& q : ptAI->atEventQueue) q = HumanAIEventQueue{};
    ptAI->nQueuedEvents = 0;
    // The list head must be null before the loop, since HumanAI_FreeActionData returns each block
    // to this list.
    ptAI->ptFreeActionData = nullptr;
    for (int32 i = HUMANAI_ACTIONS - 1; i >= 0; i--) {
        ptAI->atAction[i] = AIAction{};
        HumanAI_FreeActionData(&ptAI->atActionData[i], ptAI);
    }
    ptAI->ptActionTop = nullptr;
}

static void HumanAI_CreateHandler(QTask* ptQTask, void*) {
    HumanAI* ptAI = HumanAI_Of(ptQTask);
    // Everything after the task header starts at zero; the fields below have other creation values.
    memset(reinterpret_cast<uint8*>(ptAI) + sizeof(QTask), 0, sizeof(HumanAI) - sizeof(QTask));
    snprintf(ptAI->zStandAnimation, sizeof(ptAI->zStandAnimation), "stand");
    const double vDegree = M_PI / 180.0;
    // Degrees become radians here, 45 giving about 0.785. The tick overwrites both cones through
    // HumanAI_SetViewCones, so these values serve only until then.
    ptAI->atCone[0] = {45.0 * vDegree, 50.0 * vDegree, 4096.0};
    ptAI->atCone[1] = {45.0 * vDegree, 80.0 * vDegree, 4096.0};
    // Node numbers start from 0, so zeroed memory would name a real node; -1 stands for none. A
    // new node field needs the same treatment.
    ptAI->legalnode1 = ptAI->legalnode2 = -1;
    ptAI->nPreviousNode = ptAI->CurrentNode = ptAI->nDestinationNode = ptAI->nCurrentStartNode = -1;
    ptAI->nHomeNode = ptAI->nCoverNode = -1;
    ptAI->nGunnerID = -1;
    ptAI->nDeathAnimation = -1;
    ptAI->eAnimType = 2;
    ptAI->nBodyTimer = HUMANAI_BODY_TIMER;
    ptAI->nGraphID = -1;
    // The flag is stored negated: 1 here makes HumanAI_IsInstantDeath answer 0 by default.
    ptAI->hasNoInstantDeath = 1;
    ptAI->vHearingFactor = 1.0f;
    ptAI->vPitchTurnLimit = ptAI->vYawTurnLimit = 0.0814487f;
    ptAI->nGrenadeWeaponID = -1;
    // Default names, kept as text; HumanAI_UpdateInternalDataHandler evaluates them into eAIType
    // and eAnimType later.
    snprintf(ptAI->zAIType, sizeof(ptAI->zAIType), "HUMANAI_TYPE_C1_NORMAL_SOLDIER");
    snprintf(ptAI->zAnimType, sizeof(ptAI->zAnimType), "HUMANAI_ANIMTYPE_SOLDIER_RIFLE");
    for (Matrix3& m : ptAI->atView) m = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    HumanAI_InitLists(ptAI);
    AIRoute_Init(&ptAI->tRoute);
    ptAI->tBody.nLastUpdateTick = -1;
    // Gives the Human a direct link to its brain, which HumanAI_From tries before searching the
    // children.
    if (Human* h = Human_From(QTask_GetParent(ptQTask))) Human_SetHumanAI(h, ptQTask);
    // Pushes the brain at the front of the list. Its own ptPrevBrain is already null from the
    // memset.
    ptAI->ptNextBrain = humanai.ptFirstBrain;
    if (humanai.ptFirstBrain) humanai.ptFirstBrain->ptPrevBrain = ptAI;
    humanai.ptFirstBrain = ptAI;
    HumanAI_ReadBody(ptAI);
}

// Clearing the pointer lets the function be called again, as happens when parameters are updated
// and the task is later deleted.
static void HumanAI_FreeScript(HumanAI* ptAI) {
    if (ptAI->ptScript) Script_Free(ptAI->ptScript);
    ptAI->ptScript = nullptr;
}

static void HumanAI_DeleteHandler(QTask* ptQTask) {
    HumanAI* ptAI = HumanAI_Of(ptQTask);
    // The route's reservations go back to the pool; their costs only while the graph is still
    // there (a level is deleted graph first or brain first).
    if (ptAI->ptGraph && Graph_FindByLevelTaskID(ptAI->nGraphID) != ptAI->ptGraph) ptAI->ptGraph = nullptr;
    // Route and claims are released while ptGraph is still set, because giving back their costs
    // needs the graph; only then is the pointer dropped.
    HumanAI_ResetRoute(ptAI);
    HumanAI_ReleaseClaims(ptAI);
    ptAI->ptGraph = nullptr;
    HumanAI_FreeScript(ptAI);
    HumanAI_ClearEvents(ptAI);
    if (LevelQTaskID_Find(ptQTask) >= 0) LevelObject_SendRemoveSymbols(ptQTask);
    HumanAI_ClearActions(ptAI);
    // The script context is shared by all brains and may still name this one, so it is cleared to
    // keep natives from acting on a deleted task.
    if (HumanAI_GetScriptRun()->ptAI == ptAI) HumanAI_GetScriptRun()->ptAI = nullptr;
    // The link is cut only if it still points here; a Human that has since been given another
    // brain keeps it.
    if (Human* h = Human_From(QTask_GetParent(ptQTask)))
        if (h->ptHumanAI == ptQTask) Human_SetHumanAI(h, nullptr);
    // A brain with no predecessor should be the head, and the head then moves on to its successor.
    // The comparison guards against moving it for a brain that is not in the list.
    if (ptAI->ptPrevBrain) ptAI->ptPrevBrain->ptNextBrain = ptAI->ptNextBrain;
    else if (humanai.ptFirstBrain == ptAI) humanai.ptFirstBrain = ptAI->ptNextBrain;
    if (ptAI->ptNextBrain) ptAI->ptNextBrain->ptPrevBrain = ptAI->ptPrevBrain;
    ptAI->ptNextBrain = ptAI->ptPrevBrain = nullptr;
    HumanAI_ClearDetection(ptAI);
}

static void HumanAI_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    HumanAI* ptAI = HumanAI_Of(ptQTask);
    ptAI->eAIType = Script_EvaluateInt(ptAI->zAIType);
    ptAI->eAnimType = Script_EvaluateInt(ptAI->zAnimType);
    // The handler can run more than once, so the old script is freed before another is loaded.
    HumanAI_FreeScript(ptAI);
    const int32 nId = LevelQTaskID_Find(ptQTask);
    // The script's file name is built from the level task ID and replaces whatever zScriptFile
    // held. A task without an ID gets no script, and its tick then stops early.
    if (nId >= 0) {
        snprintf(ptAI->zScriptFile, sizeof(ptAI->zScriptFile), HUMANAI_MISSION_SCRIPT, (int)nId);
        ptAI->ptScript = Script_Load(ptAI->zScriptFile);
        // Event order and enabled events belong to the script just replaced, so the new one starts
        // with none.
        ptAI->nEventOrderCount = 0;
        memset(ptAI->aisEventEnabled, 0, sizeof(ptAI->aisEventEnabled));
    }
    HumanAI_ReadBody(ptAI);
    HumanAI_InitDetection(ptAI);
}

static void HumanAI_AfterLoadHandler(QTask* ptQTask) {
    HumanAI* ptAI = HumanAI_Of(ptQTask);
    HumanAI_ReadBody(ptAI);
    if (ptAI->nGraphID != -1) {
        // ptGraph has to be set before HumanAI_SetCurrentNode, which lays a cost on the node only
        // when there is a graph. The node nearest the body becomes both the current and the home
        // node.
        ptAI->ptGraph = Graph_FindByLevelTaskID(ptAI->nGraphID);
        GraphNodeData* ptNode = nullptr;
        if (ptAI->ptGraph && AIGraph_FindNearestNode(ptAI->ptGraph, &ptNode, &ptAI->tBody.tPosition, 1) >= 0 &&
            ptNode) {
            HumanAI_SetCurrentNode(ptAI, ptNode->nNodeID);
            ptAI->nHomeNode = ptNode->nNodeID;
        }
    }
    // Takes the orientation's second column as the facing. For the identity matrix, elements 1, 4
    // and 7 are 0, 1, 0, so an unturned body faces along +Y.
    const float* M = ptAI->tBody.tOrientation.avM;
    ptAI->tHomeFacing = {M[1], M[4], M[7]};
    AISettings_ApplyToHuman(ptAI);
    // Guards made in one tick must not sweep their heads in step.
    ptAI->nHeadPause = (int32)(HumanAI_Random() % 150u);
}

static const LevelObjectSymbol humanai_atSymbols[] = {
    LEVELOBJECT_SYMBOL(HumanAI, isDetection),
};

// The table and the isSymbolDefined flag must be the same ones the remove handler uses, so that
// what is registered here is also taken away.
static void HumanAI_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &HumanAI_Of(ptQTask)->isSymbolDefined, TASKTYPEDESC_TABLE(humanai_atSymbols));
}

static void HumanAI_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &HumanAI_Of(ptQTask)->isSymbolDefined, TASKTYPEDESC_TABLE(humanai_atSymbols));
}

// An event without a context has nothing to deliver and is ignored.
static void HumanAI_SendEventHandler(QTask* ptQTask, void* pxContext) {
    if (pxContext) HumanAI_ReceiveEvent(HumanAI_Of(ptQTask), static_cast<const AIEvent*>(pxContext));
}

static void HumanAI_CommunicateHandler(QTask*, void*) {}

/*
==============================================================================
SAVE GAMES
==============================================================================
*/
static void HumanAI_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = humanai.ptSaveList; }

// Task pointers mean nothing in a later session, so each patrol entry's pointers are turned into
// level task IDs just before writing. A null pointer is saved as -1.
static void HumanAI_SerializeHandler(QTask* ptQTask, void* pxContext) {
    HumanAI* ptAI = HumanAI_Of(ptQTask);
    for (HumanAIPatrolEntry& e : ptAI->atPatrol) {
        e.nPatroPath = e.ptPatrolPath ? LevelQTaskID_Find(e.ptPatrolPath) : -1;
        e.nCurrentCommandQTaskID = e.ptCurrentCommand ? LevelQTaskID_Find(e.ptCurrentCommand) : -1;
        e.nLastEndCommandQTaskID = e.ptLastEndCommand ? LevelQTaskID_Find(e.ptLastEndCommand) : -1;
    }
    Serialize_WriteTask(ptQTask, pxContext);
}

static void HumanAI_DeSerializeHandler(QTask* ptQTask, void* pxContext) {
    HumanAI* ptAI = HumanAI_Of(ptQTask);
    HumanAI_ClearDetection(ptAI);
    HumanAI_ClearEvents(ptAI);
    HumanAI_ClearActions(ptAI);
    // Takes this brain's cost off its present node. It must precede the read, which overwrites
    // CurrentNode and would leave the old node dearer for good.
    HumanAI_SetCurrentNode(ptAI, -1);
    Serialize_ReadTask(ptQTask, pxContext);
    // FirstUpdate is itself a saved field, so it is cleared after the read; the script's create
    // event then runs again on the next full tick.
    ptAI->FirstUpdate = 0;
    // The position comes from the save and is used as an index below, so it is held to 0 through
    // HUMANAI_PATROL_STACK. A value of -3 becomes 0, which means no patrol.
    ptAI->nPatrolPathStackPos = ptAI->nPatrolPathStackPos < 0 ? 0
                                : ptAI->nPatrolPathStackPos > HUMANAI_PATROL_STACK ? HUMANAI_PATROL_STACK
                                                                                   : ptAI->nPatrolPathStackPos;
    // The read wrote CurrentNode directly, so its cost is added by hand; HumanAI_SetCurrentNode
    // would see the same number and return without adding it.
    if (ptAI->ptGraph && ptAI->CurrentNode >= 0) Graph_AddNodeCost(ptAI->ptGraph, ptAI->CurrentNode, HUMANAI_NODE_COST);
    // Kept aside across the route reset and the push below, then put back once the restored action
    // is on the stack.
    const int32 nSavedDestination = ptAI->nDestinationNode;
    HumanAI_UseIdleView(ptAI);
    HumanAI_ResetRoute(ptAI);
    ptAI->uselegalnodes = 0;
    for (HumanAIPatrolEntry& e : ptAI->atPatrol) {
        // The reverse of the save handler: IDs become task pointers again, which can only happen
        // after the read has filled them in.
        e.ptPatrolPath = LevelQTaskID_GetTask(e.nPatroPath);
        e.ptCurrentCommand = LevelQTaskID_GetTask(e.nCurrentCommandQTaskID);
        e.ptLastEndCommand = LevelQTaskID_GetTask(e.nLastEndCommandQTaskID);
    }
    // A patrol is resumed only if one was on the stack and both its current and destination nodes
    // are known. Otherwise the stack stays empty and the idle event takes over.
    if (ptAI->nPatrolPathStackPos != 0 && ptAI->CurrentNode != -1 && nSavedDestination != -1) {
        AIActionData* ptData = HumanAI_AllocActionData(ptAI);
        AIAction* a = HumanAI_AllocAction(ptAI);
        // The restored patrol takes the priority of a squad command, so events are weighed against
        // it as against a patrol under orders.
        a->nPriority = HumanAI_GetEventPriorityPosition(ptAI, AIEVENT_SQUADCOMMAND);
        a->ptData = ptData;
        a->pfStart = HumanAI_StartRestoredPatrol;
        // The stack position counts entries, so the top one is at position - 1: with 2 entries,
        // index 1.
        if (ptData) ptData->anWord[0] = ptAI->atPatrol[ptAI->nPatrolPathStackPos - 1].nPatroPath;
        HumanAI_PushAction(a, ptAI);
        ptAI->nDestinationNode = nSavedDestination;
        ptAI->nCurrentStartNode = ptAI->CurrentNode;
    }
}

/*
==============================================================================
WHAT THE BODY ASKS
==============================================================================
*/
int32 HumanAI_GetAIType(QTask* ptBrain) {
    // Like the other queries here, it goes through HumanAI_From, so a body can pass itself or its
    // brain. Without a brain the answer is 0.
    HumanAI* ptAI = HumanAI_From(ptBrain);
    return ptAI ? ptAI->eAIType : 0;
}

int HumanAI_IsInvulnerable(QTask* ptBrain) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    return ptAI && ptAI->isInvulnerable;
}

int HumanAI_IsInstantDeath(QTask* ptBrain) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    return ptAI && !ptAI->hasNoInstantDeath;
}

int HumanAI_HasSentFirstUpdate(QTask* ptBrain) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    return ptAI && ptAI->FirstUpdate;
}

// The target is the fire target while the brain detects one.
int HumanAI_GetTargetDistance(QTask* ptBrain, Vector3d* ptPoint, float* pvDistance) {
    // Both outputs are optional, and neither is written when 0 is returned. The distance is
    // measured in three dimensions from the body's position, not the eye: offsets of 3, 4 and 12
    // give 13.
    HumanAI* ptAI = HumanAI_From(ptBrain);
    if (!ptAI || !ptAI->isDetection) return 0;
    if (ptPoint) *ptPoint = ptAI->tFireTarget;
    if (pvDistance) {
        const Vector3d& a = ptAI->tFireTarget;
        const Vector3d& b = ptAI->tBody.tPosition;
        const double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
        *pvDistance = (float)std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return 1;
}

float HumanAI_GetHeadTurn(QTask* ptBrain) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    return ptAI ? ptAI->vHeadYaw : 0.0f;
}

// Null covers several cases: no brain, no graph, no current node, or a node without a sector.
QTask* HumanAI_GetSector(QTask* ptBrain) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    if (!ptAI || !ptAI->ptGraph || ptAI->CurrentNode < 0) return nullptr;
    GraphNodeData* ptNode = Graph_GetNode(ptAI->CurrentNode, ptAI->ptGraph);
    return ptNode ? static_cast<QTask*>(ptNode->ptSector) : nullptr;
}

// Returns the first eye and view copy, set from the body each tick before the head sweep, rather
// than asking the body again.
int HumanAI_GetEyeCopy(QTask* ptBrain, Vector3d* ptEye, Matrix3* ptOrientation) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    if (!ptAI) return 0;
    if (ptEye) *ptEye = ptAI->atEye[0];
    if (ptOrientation) *ptOrientation = ptAI->atView[0];
    return 1;
}

// tAimPoint, zero while unset.
int HumanAI_GetAimPoint(QTask* ptBrain, Vector3d* ptPoint) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    if (!ptAI) return 0;
    const Vector3d& a = ptAI->tAimPoint;
    if (a.vX == 0.0 && a.vY == 0.0 && a.vZ == 0.0) return 0;
    *ptPoint = a;
    return 1;
}

// -1 means either no brain or no grenade; the weapon ID is given only while hasGrenade is set.
int32 HumanAI_GetGrenade(QTask* ptBrain) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    return ptAI && ptAI->hasGrenade ? ptAI->nGrenadeWeaponID : -1;
}

// The throw toward the aim point; the body's projectile takes a float velocity.
int HumanAI_FindFireDirection(QTask* ptBrain, const Vector3d* ptStart, Matrix3* ptOrientation, Vector3* ptVelocity,
                              int32* pnTicks) {
    // The velocity is solved in double precision and narrowed to float only on success, so
    // *ptVelocity is unchanged when no throw is found.
    HumanAI* ptAI = HumanAI_From(ptBrain);
    Vector3d v{};
    if (!ptAI || !HumanAI_FindGrenadeThrow(&v, ptAI, ptStart, ptOrientation, pnTicks)) return 0;
    *ptVelocity = {(float)v.vX, (float)v.vY, (float)v.vZ};
    return 1;
}

void HumanAI_PlayBodyVoice(QTask* ptBrain, const char* zName, int isQueue) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    if (ptAI && zName) HumanAI_PlayVoiceSound(zName, ptAI, isQueue);
}

void HumanAI_PlayRandomBodyVoice(QTask* ptBrain, const char* const* azNames, int32 nNames) {
    HumanAI* ptAI = HumanAI_From(ptBrain);
    if (ptAI && azNames) HumanAI_PlayRandomVoiceSound(ptAI, nNames, azNames);
}

// The test before adding keeps a body from being entered twice when it is made detectable
// repeatedly.
void HumanAI_SetDetectable(QTask* ptBody, int isDetectable) {
    if (!isDetectable) AIDetection_RemoveDetectable(ptBody);
    else if (!AIDetection_IsDetectable(ptBody)) AIDetection_AddDetectable(ptBody);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void HumanAI_RegisterTaskType(void) {
    humanai.eSquadType = QTaskType_Find("AISquad");
    // For entry 1 the names land in slots 3, 4 and 5, ending with "nPatroPath1". They are built
    // first because the save fields below point at them.
    for (int32 i = 0; i < HUMANAI_PATROL_STACK; i++) {
        snprintf(humanai.azSaveNames[3 * i], sizeof(humanai.azSaveNames[0]), "nCurrentCommandQTaskID%i", (int)i);
        snprintf(humanai.azSaveNames[3 * i + 1], sizeof(humanai.azSaveNames[0]), "nLastEndCommandQTaskID%i", (int)i);
        snprintf(humanai.azSaveNames[3 * i + 2], sizeof(humanai.azSaveNames[0]), "nPatroPath%i", (int)i);
    }
    static const ParamField atFields[] = {
        PARAM_FIELD("AI Type", String32, HumanAI, zAIType, PARAM_FLAGS_ALL),
        PARAM_FIELD("Anim Type", String32, HumanAI, zAnimType, PARAM_FLAGS_ALL),
        PARAM_FIELD("Graph ID", Int32, HumanAI, nGraphID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Script File", ScriptFile, HumanAI, zScriptFile, PARAM_FLAG_SHOWN),
    };
    // A body type registered before the brain (the soldier, in the game's start-up order) has made
    // the two body events already and answers those: the brain asks through the same events.
    TaskTypeEvent atEvents[3] = {{&humanai.eCommunicate, "HumanAICommunicateEvent", 1, HumanAI_CommunicateHandler}};
    // Slot 0 already holds the communicate event, so the body events are appended from 1.
    int32 nEvents = 1;
    const struct {
        uint16* peEvent;
        const char* zName;
    } atBodyEvents[] = {{&humanai.eGetBody, "HumanAIGetBody"}, {&humanai.eSetDamageLimit, "HumanAISetDamageLimit"}};
    for (const auto& t : atBodyEvents) {
        // An event that already exists is reused by storing its ID; one that does not is declared
        // with this type. Between one and three entries are therefore registered.
        const int32 e = QTask_FindEvent(t.zName, 1);
        if (e >= 0) *t.peEvent = (uint16)e;
        else atEvents[nEvents++] = {t.peEvent, t.zName, 1};
    }
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, HumanAI_CreateHandler},
        {QTASK_EVENT_RUN, HumanAI_RunHandler},
        {QTASK_EVENT_DELETE, HumanAI_DeleteHandler},
        {HumanAI_GetSendEvent(), HumanAI_SendEventHandler},
        {TaskParams_GetUpdateInternalDataEvent(), HumanAI_UpdateInternalDataHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), HumanAI_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), HumanAI_RemoveSymbolsHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), HumanAI_AfterLoadHandler},
        {Serialize_GetSerializeParameterListEvent(), HumanAI_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), HumanAI_DeSerializeHandler},
        {Serialize_GetSerializeEvent(), HumanAI_SerializeHandler},
    };
    TaskTypeDesc tDesc = {"HumanAI", (int32)sizeof(HumanAI), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                          TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NO_CHILDREN, &humanai.ptList};
    tDesc.atEvents = atEvents;
    tDesc.nEvents = nEvents;
    humanai.eType = TaskTypeDesc_Register(&tDesc);
    HumanAI_HoldSendEvent(1);

    // Ten fixed fields plus three for each patrol entry. Adding a fixed field means raising the
    // 10, or the writes run past the array.
    static ParamField atSave[10 + 3 * HUMANAI_PATROL_STACK];
    int32 n = 0;
    atSave[n++] = PARAM_FIELD("Flags", Int32, HumanAI, Flags, PARAM_FLAGS_ALL);
    atSave[n++] = PARAM_FIELD("FirstUpdate", Bool8, HumanAI, FirstUpdate, PARAM_FLAGS_ALL);
    atSave[n++] = PARAM_FIELD("nIgnoreVisibilityFactorTimer", Int32, HumanAI, nIgnoreVisibilityFactorTimer, PARAM_FLAGS_ALL);
    atSave[n++] = PARAM_FIELD("CurrentNode", Int32, HumanAI, CurrentNode, PARAM_FLAG_SHOWN);
    atSave[n++] = PARAM_FIELD("nCurrentStartNode", Int32, HumanAI, nCurrentStartNode, PARAM_FLAG_SHOWN);
    atSave[n++] = PARAM_FIELD("nDestinationNode", Int32, HumanAI, nDestinationNode, PARAM_FLAG_SHOWN);
    atSave[n++] = PARAM_FIELD("legalnode1", Int32, HumanAI, legalnode1, PARAM_FLAG_SHOWN);
    atSave[n++] = PARAM_FIELD("legalnode2", Int32, HumanAI, legalnode2, PARAM_FLAG_SHOWN);
    atSave[n++] = PARAM_FIELD("uselegalnodes", Int32, HumanAI, uselegalnodes, PARAM_FLAG_SHOWN);
    atSave[n++] = PARAM_FIELD("nPatrolPathStackPos", Int32, HumanAI, nPatrolPathStackPos, PARAM_FLAG_SHOWN);
    for (int32 i = 0; i < HUMANAI_PATROL_STACK; i++) {
        // Byte offset of entry i within the brain, to which each field's own offset is added, so
        // the three values are saved straight from the embedded array.
        const size_t nEntry = offsetof(HumanAI, atPatrol) + (size_t)i * sizeof(HumanAIPatrolEntry);
        atSave[n++] = PARAM_FIELD_AT(humanai.azSaveNames[3 * i], Int32,
                                     nEntry + offsetof(HumanAIPatrolEntry, nCurrentCommandQTaskID), PARAM_FLAGS_ALL);
        atSave[n++] = PARAM_FIELD_AT(humanai.azSaveNames[3 * i + 1], Int32,
                                     nEntry + offsetof(HumanAIPatrolEntry, nLastEndCommandQTaskID), PARAM_FLAGS_ALL);
        atSave[n++] = PARAM_FIELD_AT(humanai.azSaveNames[3 * i + 2], Int32,
                                     nEntry + offsetof(HumanAIPatrolEntry, nPatroPath), PARAM_FLAGS_ALL);
    }
    humanai.ptSaveList = LevelObject_NewSaveList(nullptr, atSave, n);

    AIWaypoint_InitPools();
    HumanAI_InitLookAroundPatterns();
    HumanAI_RegisterFunctions();
    HumanAI_RegisterEventNatives();
    // The default script is optional; when its file does not exist, HumanAI_GetDefaultScript
    // returns null.
    humanai.ptDefaultScript = Script_Exists(HUMANAI_DEFAULT_SCRIPT) ? Script_Load(HUMANAI_DEFAULT_SCRIPT) : nullptr;
    humanai.nEvent = -1;
    // Registered by address, so scripts see the current value of humanai.nEvent; the symbol is
    // removed first on unregistering.
    Script_RegisterIntVariable("HumanAI_nEvent", &humanai.nEvent);
}

// Undoes the registration. The default script is freed before the natives it may refer to are
// taken away.
void HumanAI_UnregisterTaskType(void) {
    Script_UnregisterSymbol("HumanAI_nEvent");
    if (humanai.ptDefaultScript) Script_Free(humanai.ptDefaultScript);
    humanai.ptDefaultScript = nullptr;
    HumanAI_UnregisterEventNatives();
    HumanAI_UnregisterFunctions();
    ParamList_Free(humanai.ptSaveList);
    humanai.ptSaveList = nullptr;
    HumanAI_HoldSendEvent(0);
    TaskTypeDesc_Unregister(&humanai.eType);
    // Back to the unregistered value, so HumanAI_ReadBody and HumanAI_QueryBody trigger nothing
    // through stale IDs.
    humanai.eCommunicate = humanai.eGetBody = humanai.eSetDamageLimit = QTASK_MAX_EVENTS;
}
