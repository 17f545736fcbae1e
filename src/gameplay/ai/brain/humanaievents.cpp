// The brain's events: the receive filter, the 32 queued records with their 47 queues, the per-tick
// dispatch that runs the script for the most important queued type, the script-run context the
// natives read, and the natives that read or answer the current event. Invariant: every record is
// either on the free list or in exactly one queue, and nQueuedEvents counts the queued ones.
#include <cmath>
#include <cstring>

#include "base/error.h"
#include "base/qreference.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/ai/squad/aisquad.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/objects/level/ambientarea.h"
#include "script/script.h"
#include "world/world.h"
#include "world/worldquery.h"

// The natives get no brain argument, so the brain, queue, order position and collected actions of
// the running script are shared here. A null ptQueue means that no event is being handled; ptAI
// may stay set after a run.
static HumanAIScriptRun humanai_tRun;

HumanAIScriptRun* HumanAI_GetScriptRun(void) { return &humanai_tRun; }

// The current event is the head, and so the oldest record, of the queue being run. It is null
// outside a run and also when the running script has cleared its own queue, so callers must test
// it.
HumanAIEventRecord* HumanAI_GetCurrentEvent(void) {
    return humanai_tRun.ptQueue ? humanai_tRun.ptQueue->ptFirst : nullptr;
}

static QTask* HumanAI_RefTask(QTaskRef* ptRef) {
    return ptRef ? static_cast<QTask*>(QReference_GetObjectOrNull(ptRef)) : nullptr;
}

/*
==============================================================================
QUEUES
==============================================================================
*/
static void HumanAI_ReleaseRecord(HumanAI* ptAI, HumanAIEventRecord* r) {
    // The references go back before the record does: HumanAI_QueueEvent overwrites both pointers
    // without looking at them, so one left here would leak.
    if (r->ptObjectRef) QReference_DeleteAndClear(&r->ptObjectRef, &QTask_tQTaskRefMemPool);
    if (r->ptSubjectRef) QReference_DeleteAndClear(&r->ptSubjectRef, &QTask_tQTaskRefMemPool);
    // This overwrites ptNext, so the caller must have taken the record out of its queue first.
    r->ptNext = ptAI->ptFreeEvents;
    ptAI->ptFreeEvents = r;
    ptAI->nQueuedEvents--;
}

// Releases every record of one queue; their number.
static int32 HumanAI_EmptyQueue(HumanAI* ptAI, HumanAIEventQueue* q) {
    int32 n = 0;
    while (HumanAIEventRecord* r = q->ptFirst) {
        // The head moves on before the release, because the release turns r->ptNext into the free
        // list's link.
        q->ptFirst = r->ptNext;
        HumanAI_ReleaseRecord(ptAI, r);
        n++;
    }
    // HumanAI_QueueEvent tests ptLast to choose between append and new head. A stale tail would
    // hang the next record behind a freed one and leave ptFirst null.
    q->ptLast = nullptr;
    q->nCount = 0;
    return n;
}

void HumanAI_ClearEventsOfType(HumanAI* ptAI, int32 eType) {
    // The unsigned cast makes a negative type a huge number, so one comparison refuses both ends
    // of the range.
    if ((uint32)eType < AIEVENT_TYPES) HumanAI_EmptyQueue(ptAI, &ptAI->atEventQueue[eType]);
}

void HumanAI_ClearEvents(HumanAI* ptAI) {
    for (HumanAIEventQueue& q : ptAI->atEventQueue) HumanAI_EmptyQueue(ptAI, &q);
}

// Fills a free record and appends it to its type's queue without any filtering;
// HumanAI_ReceiveEvent does that beforehand. Returns null when the event could not be stored.
HumanAIEventRecord* HumanAI_QueueEvent(HumanAI* ptAI, const AIEvent* ptEvent) {
    HumanAIEventRecord* r = ptAI->ptFreeEvents;
    // Both refusals come before the free list is touched, so a failure changes nothing. With no
    // free record the new event is dropped and the queued ones stay.
    if (!r || (uint32)ptEvent->eType >= AIEVENT_TYPES) return nullptr;
    ptAI->ptFreeEvents = r->ptNext;
    r->ptNext = nullptr;
    r->eType = ptEvent->eType;
    r->nTeam = ptEvent->nTeam;
    r->hasPosition = !ptEvent->hasNoPosition;
    // Records are reused, so a missing position is written as zero rather than left over from the
    // previous event.
    r->tPosition = r->hasPosition ? ptEvent->tPosition : Vector3d{0.0, 0.0, 0.0};
    const Vector3 tZero = {0.0f, 0.0f, 0.0f};
    const Vector3 tSent = ptEvent->ptDirection ? *ptEvent->ptDirection : tZero;
    switch (ptEvent->eType) {
        case AIEVENT_TAKINGDAMAGE:
        case AIEVENT_FRIENDLY_GUNSHOT:
        case AIEVENT_DEATH_CRY:
        case AIEVENT_WOUNDED_CRY:
        case AIEVENT_FRIENDLY_DYING:
        case AIEVENT_BULLETIMPACT: r->avVector = tSent; break;
        // A shot's direction points away from the shooter: the brain keeps where it came from.
        case AIEVENT_GUNSHOT:
        case AIEVENT_GUNSHOTMISS: r->avVector = {-tSent.vX, -tSent.vY, -tSent.vZ}; break;
        default:
            // Other types keep the offset from the body to the event: body at (10, 0, 0) and event
            // at (13, 4, 0) give (3, 4, 0). The subtraction is done in doubles and only the small
            // result narrowed, which keeps precision far from the origin.
            if (r->hasPosition)
                r->avVector = {(float)(r->tPosition.vX - ptAI->tBody.tPosition.vX),
                               (float)(r->tPosition.vY - ptAI->tBody.tPosition.vY),
                               (float)(r->tPosition.vZ - ptAI->tBody.tPosition.vZ)};
            else
                r->avVector = tZero;
    }
    // The record owns these two references until HumanAI_ReleaseRecord gives them back.
    r->ptObjectRef = ptEvent->ptObject ? QTaskRef_New(ptEvent->ptObject, __FILE__, __LINE__) : nullptr;
    r->ptSubjectRef = ptEvent->ptSubject ? QTaskRef_New(ptEvent->ptSubject, __FILE__, __LINE__) : nullptr;
    memcpy(r->abPayload, ptEvent->abPayload, sizeof(r->abPayload));
    HumanAIEventQueue* q = &ptAI->atEventQueue[r->eType];
    // Appending at the tail keeps arrival order, which makes the head the oldest event of its
    // type.
    if (q->ptLast) q->ptLast->ptNext = r;
    else q->ptFirst = r;
    q->ptLast = r;
    q->nCount++;
    ptAI->nQueuedEvents++;
    return r;
}

// A lower position is more important. With the order {5, 2, 9}, type 2 gives 1 and type 7, which
// is not listed, gives -1.
int32 HumanAI_GetEventPriorityPosition(const HumanAI* ptAI, int32 eType) {
    for (int32 i = 0; i < ptAI->nEventOrderCount; i++)
        if (ptAI->anEventOrder[i] == eType) return i;
    return -1;
}

/*
==============================================================================
FILTER
==============================================================================
*/
static double HumanAI_Distance(const Vector3d& a, const Vector3d& b) {
    const double dx = a.vX - b.vX, dy = a.vY - b.vY, dz = a.vZ - b.vZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Tests the point against the brain's cones, and one match is enough. It uses eye and view 1,
// while range, hearing and line of sight start from eye 0. With isAnglesOnly the cone's length is
// ignored.
int HumanAI_IsInViewCone(const Vector3d* ptPoint, const HumanAI* ptAI, int isAnglesOnly) {
    const Vector3d& e = ptAI->atEye[1];
    const float* M = ptAI->atView[1].avM;
    const double d[3] = {ptPoint->vX - e.vX, ptPoint->vY - e.vY, ptPoint->vZ - e.vZ};
    // Columns of the view: right, forward, up.
    const double vSide = M[0] * d[0] + M[3] * d[1] + M[6] * d[2];
    const double vForward = M[1] * d[0] + M[4] * d[1] + M[7] * d[2];
    const double vUp = M[2] * d[0] + M[5] * d[1] + M[8] * d[2];
    // Points behind the eye go out first, so the angles below stay within 0 to 90 degrees.
    if (vForward < 0.0) return 0;
    // The angles are in radians and lose their sign, so vAlpha and vGamma are half-angles to
    // either side of forward. A point 10 ahead and 10 to the side has h = 0.785 and v = 0, so it
    // needs a cone with vGamma above 0.785.
    const double v = std::fabs(std::atan2(vUp, vForward));
    const double h = std::fabs(std::atan2(vSide, vForward));
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (const HumanAIViewCone& c : ptAI->atCone)
        if ((isAnglesOnly || r <= c.vLength) && v < c.vAlpha && h < c.vGamma) return 1;
    return 0;
}

// The world's sight test from the brain's eye to the point; free without a world.
static int HumanAI_IsLineOfSightFree(const HumanAI* ptAI, const Vector3d* ptPoint) {
    World* ptWorld = World_ptCurrentWorld;
    if (!ptWorld) return 1;
    TraceResult tHit{};
    WorldFilterRecord tFilter{0, ptAI->tBody.ptHuman};
    World_TraceLines(ptWorld, &ptAI->atEye[0], ptPoint, &tHit, 1, QTASK_EVENT_COLLISIONEVAL, &tFilter,
                     0xFFFFFFFFu);
    return !tHit.isHit;
}

// The subject is a person: a Human, or a body that answers the brain's question.
static int HumanAI_IsPerson(QTask* ptQTask) {
    HumanAIBody tBody;
    return HumanAI_QueryBody(ptQTask, &tBody);
}

// A subject that does not answer the body query counts as not dead: it passes
// AIEVENT_FLAG_SUBJECT_ALIVE and fails AIEVENT_FLAG_SUBJECT_DEAD.
static int HumanAI_IsSubjectDead(QTask* ptSubject) {
    HumanAIBody tBody;
    return HumanAI_QueryBody(ptSubject, &tBody) && tBody.isDead;
}

// The filter bits in their order; 1 when the event passes.
static int HumanAI_PassesFilter(HumanAI* ptAI, const AIEvent* e) {
    // Each set bit adds a condition and a clear bit adds none, so an event without flags passes.
    const uint32 b = e->eFlags;
    // A null ptAt makes the tests that need a place refuse the event instead of judging it by a
    // zero position.
    const Vector3d* ptAt = e->hasNoPosition ? nullptr : &e->tPosition;
    if ((b & AIEVENT_FLAG_NOT_SELF) && e->ptSubject && e->ptSubject == ptAI->tBody.ptHuman) return 0;
    if (b & AIEVENT_FLAG_RANGE) {
        if (!ptAt) return 0;
        const double vDistance = HumanAI_Distance(ptAI->atEye[0], *ptAt);
        if (vDistance > e->vRange) return 0;
        if (b & AIEVENT_FLAG_HEARING) {
            // The louder of the two places counts, the event's or the listener's, so noise at
            // either end masks the sound.
            float vNoise = AmbientArea_GetNoiseLevel(ptAt);
            const float vHere = AmbientArea_GetNoiseLevel(&ptAI->tBody.tPosition);
            if (vHere > vNoise) vNoise = vHere;
            // Without this cap, noise above 1 would make the hearing range below negative.
            if (vNoise > 1.0f) vNoise = 1.0f;
            // With vRange 40, hearing factor 1 and noise 0.25 the event is heard up to 30. A
            // factor above 1 offsets noise but cannot reach past vRange, which was tested first.
            if (vDistance > (1.0 - vNoise) * ptAI->vHearingFactor * e->vRange) return 0;
        }
    }
    if ((b & AIEVENT_FLAG_VIEW) && (!ptAt || !HumanAI_IsInViewCone(ptAt, ptAI, 0))) return 0;
    if ((b & AIEVENT_FLAG_VIEW_ANGLES) && (!ptAt || !HumanAI_IsInViewCone(ptAt, ptAI, 1))) return 0;
    if ((b & AIEVENT_FLAG_SUBJECT_HUMAN) && (!e->ptSubject || !HumanAI_IsPerson(e->ptSubject))) return 0;
    if ((b & AIEVENT_FLAG_SUBJECT_ALIVE) && (!e->ptSubject || HumanAI_IsSubjectDead(e->ptSubject))) return 0;
    if ((b & AIEVENT_FLAG_SUBJECT_DEAD) && (!e->ptSubject || !HumanAI_IsSubjectDead(e->ptSubject))) return 0;
    if ((b & AIEVENT_FLAG_SAME_TEAM) && e->nTeam != ptAI->tBody.eTeam) return 0;
    if ((b & AIEVENT_FLAG_OTHER_TEAM) && e->nTeam == ptAI->tBody.eTeam) return 0;
    // The world trace comes last, so it runs only for events that passed the other conditions.
    if ((b & AIEVENT_FLAG_LINE_OF_SIGHT) && (!ptAt || !HumanAI_IsLineOfSightFree(ptAI, ptAt))) return 0;
    return 1;
}

int HumanAI_ReceiveEvent(HumanAI* ptAI, const AIEvent* ptEvent) {
    // The body as the brain read it at the start of this tick (or at its creation): an event
    // raised during the tick is judged by the state the tick began with.
    if ((uint32)ptEvent->eType >= AIEVENT_TYPES) return 0;
    // An event is refused here when the brain could not act on it; this comes before any side
    // effect.
    if (ptAI->isDeathHandled || !ptAI->tBody.isActive || !ptAI->ptScript || !HumanAI_HasSquad(ptAI)) return 0;
    // While FirstUpdate is 0, AIEVENT_CREATE is the one type let in, whether enabled or not.
    // Afterwards the flag set by AIFunction_SetEventPriority decides for each type.
    if (!ptAI->FirstUpdate ? ptEvent->eType != AIEVENT_CREATE : !ptAI->aisEventEnabled[ptEvent->eType]) return 0;
    AISquad* ptSquad = AISquad_OfBrain(ptAI);
    HumanSoldier* ptSubjectSoldier = ptEvent->ptSubject ? HumanSoldier_From(ptEvent->ptSubject) : nullptr;
    // Once the squad has marked a soldier as seen dead, further events about him stop here for its
    // members. The mark is set further down, after queueing, so the event that sets it still gets
    // through.
    if (ptSquad && ptSubjectSoldier && HumanSoldier_IsSeenDeadBySquad(ptSubjectSoldier, ptSquad->nSquadIndex)) return 0;
    switch (ptEvent->eType) {
        case AIEVENT_TAKINGDAMAGE:
        // The timer starts before the filter runs, so a hit or near miss that the filter refuses
        // still restarts it.
        case AIEVENT_GUNSHOTMISS: ptAI->nDamageTimer = HUMANAI_DAMAGE_TIMER; break;
        case AIEVENT_DEATH_CRY:
        case AIEVENT_FRIENDLY_DYING:
            // A brain does not react to its own death, even if the sender left out
            // AIEVENT_FLAG_NOT_SELF.
            if (ptEvent->ptSubject && ptEvent->ptSubject == ptAI->tBody.ptHuman) return 0;
            break;
        default: break;
    }
    if (!HumanAI_PassesFilter(ptAI, ptEvent)) return 0;
    HumanAIEventRecord* r = HumanAI_QueueEvent(ptAI, ptEvent);
    // With no free record the squad mark, the target report and the suspicion below are skipped
    // too.
    if (!r) return 0;
    if (ptSquad && ptSubjectSoldier &&
        (ptEvent->eType == AIEVENT_FRIENDLYDETECTION || ptEvent->eType == AIEVENT_FRIENDLY_DYING))
        HumanSoldier_SetSeenDeadBySquad(ptSubjectSoldier, ptSquad->nSquadIndex);
    // A gunshot seen: the shooter is known (at his eye) without being seen, and the visibility
    // factor is left out of the detection for 5 s.
    if (ptEvent->eType == AIEVENT_VISUAL_GUNSHOT) {
        QTask* ptShooter = ptEvent->ptSubject;
        AIDetectionInfo tInfo;
        if (ptShooter && AIDetection_IsDetectable(ptShooter) && AIDetection_GetInfo(ptShooter, &tInfo)) {
            HumanAI_ReportTarget(ptAI, ptShooter, &tInfo.atPoint[0]);
            // Only the position is replaced by the shooter's point; avVector keeps the value
            // worked out from the position that was sent.
            r->tPosition = tInfo.atPoint[0];
            r->hasPosition = 1;
        }
        // 150 ticks for 5 s, at 30 ticks a second. It is set even when the shooter is missing or
        // not detectable.
        ptAI->nIgnoreVisibilityFactorTimer = 150;
    }
    // A sound or glimpse of something the squad should wonder about.
    switch (ptEvent->eType) {
        case AIEVENT_WALK: case AIEVENT_GROUNDIMPACT: case AIEVENT_DOOR: case AIEVENT_FENCE: case AIEVENT_LADDER:
        case AIEVENT_GUNSHOTMISS: case AIEVENT_FRIENDLY_GUNSHOT: case AIEVENT_SEENSOMETHING: case AIEVENT_WOUNDED_CRY:
        case AIEVENT_DISTRESSCALL: case AIEVENT_BULLETIMPACT: case AIEVENT_HANDLEWEAPON:
            if (ptSquad) AISquad_IncreaseSuspicion(ptSquad, &r->tPosition);
            break;
        default: break;
    }
    return 1;
}

/*
==============================================================================
DISPATCH
==============================================================================
*/
static void HumanAI_RunScriptInContext(Script* ptScript) {
    if (ptScript) Script_Run(ptScript);
}

// Runs the brain's script once with the type's queue as context, then starts the actions it
// collected. Returns 1 if there was at least one, which tells HumanAI_DispatchEvents to run no
// further type.
int HumanAI_RunScriptForEvent(HumanAI* ptAI, int32 eType, int32 nPosition) {
    // A run inside another (a script event raised by a native) collects behind the outer run's
    // actions and gives the outer one its context back; the brain that ran last stays the
    // natives' brain.
    HumanAI* ptOuterAI = humanai_tRun.ptAI;
    HumanAIEventQueue* ptOuterQueue = humanai_tRun.ptQueue;
    const int32 nOuterPosition = humanai_tRun.nPosition;
    // If the outer run has collected 2 actions and this one adds 3, they take slots 2 to 4. Those
    // three are started from slot 2 and the count returns to 2 for the outer run.
    const int32 nBase = ptOuterQueue ? humanai_tRun.nCollected : 0;
    humanai_tRun.ptAI = ptAI;
    humanai_tRun.ptQueue = &ptAI->atEventQueue[eType];
    humanai_tRun.nPosition = nPosition;
    humanai_tRun.nCollected = nBase;
    HumanAI_RunScriptInContext(ptAI->ptScript);
    const int32 nCollected = humanai_tRun.nCollected - nBase;
    humanai_tRun.nCollected = nBase;
    if (nCollected > 1)
        HumanAI_StartActions(ptAI, humanai_tRun.aptCollected + nBase, nCollected);
    else if (nCollected == 1)
        HumanAI_StartAction(ptAI, humanai_tRun.aptCollected[nBase]);
    // For an outermost run this puts back null, which tells the natives that no event is current.
    humanai_tRun.ptQueue = ptOuterQueue;
    humanai_tRun.nPosition = nOuterPosition;
    if (ptOuterQueue) humanai_tRun.ptAI = ptOuterAI;
    return nCollected > 0;
}

void HumanAI_DispatchEvents(HumanAI* ptAI) {
    if (!ptAI->ptScript) return;
    // Only positions before the top action's priority may interrupt it: with priority 3, positions
    // 0, 1 and 2 can run and an equal one cannot. Without an action the limit lies above any
    // position, as a type is listed at most once.
    const int32 nLimit = ptAI->ptActionTop ? ptAI->ptActionTop->nPriority : AIEVENT_TYPES;
    int isPushed = 0;
    // The count is read again on each turn, so a type that the script adds to the order during
    // this pass still gets its turn in it.
    for (int32 i = 0; i < ptAI->nEventOrderCount; i++) {
        const int32 eType = ptAI->anEventOrder[i];
        HumanAIEventQueue* q = &ptAI->atEventQueue[eType];
        // The script runs once per type, not once per record. If it collects no action, the next
        // type in the order gets its chance.
        if (i < nLimit && q->ptFirst && !isPushed) isPushed = HumanAI_RunScriptForEvent(ptAI, eType, i);
        // Listed queues are emptied whether their script ran or not, so events do not pile up
        // behind a more important action. The number released is kept in anEventCount.
        ptAI->anEventCount[eType] = HumanAI_EmptyQueue(ptAI, q);
    }
}

/*
==============================================================================
EVENT NATIVES
==============================================================================
*/
static HumanAIEventRecord* HumanAI_RequireEvent(const char* zFatal) {
    // For natives that have no meaningful answer without an event; the others call
    // HumanAI_GetCurrentEvent and return 0.
    HumanAIEventRecord* r = HumanAI_GetCurrentEvent();
    if (!r) Error_FatalExit("%s", zFatal);
    return r;
}

static ScriptValue* AIFunction_SetEventPriority(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    HumanAI* ptAI = humanai_tRun.ptAI;
    const int32 eType = Script_GetIntArg(ptArgs, 0);
    // The order of the calls is the order of importance: a script that sets 7 and then 3 gets 7 at
    // position 0 and 3 at position 1. Refusing a type already listed keeps its first position and
    // holds nEventOrderCount within AIEVENT_TYPES.
    if (ptAI && Script_GetNumberOfArguments(ptArgs) == 1 && (uint32)eType < AIEVENT_TYPES &&
        HumanAI_GetEventPriorityPosition(ptAI, eType) < 0) {
        ptAI->aisEventEnabled[eType] = 1;
        ptAI->anEventOrder[ptAI->nEventOrderCount++] = eType;
    }
    // The result is 1 even when the type was refused, so the script cannot tell the difference.
    return ScriptValue_SetInt(ptResult, 1);
}

static ScriptValue* AIFunction_GetCurrentEventType(ScriptValue* ptResult, void*, ScriptArgList*) {
    return ScriptValue_SetInt(ptResult, HumanAI_RequireEvent("EventStack empty")->eType);
}

static ScriptValue* AIFunction_GetEventDistance(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAIEventRecord* r = HumanAI_RequireEvent("No EVENT to distance");
    // HumanAI_RequireEvent has proved that a queue is set, and the run sets ptAI together with it,
    // so ptAI needs no test.
    return ScriptValue_SetFloat(ptResult, HumanAI_Distance(humanai_tRun.ptAI->atEye[0], r->tPosition));
}

static ScriptValue* AIFunction_IsEventBehind(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAI* ptAI = humanai_tRun.ptAI;
    int isBehind = 0;
    // Looks through the whole queue and stops at the first record behind the eye. Without a
    // current event the answer is 0, not a fatal exit.
    for (HumanAIEventRecord* r = humanai_tRun.ptQueue ? humanai_tRun.ptQueue->ptFirst : nullptr; r && !isBehind;
         r = r->ptNext) {
        const float* M = ptAI->atView[0].avM;
        const Vector3d& e = ptAI->atEye[0];
        // The offset along the view's forward column: looking along +Y from y = 10, an event at y
        // = 4 gives -6 and is behind. An event exactly to the side gives 0 and is not.
        isBehind = M[1] * (r->tPosition.vX - e.vX) + M[4] * (r->tPosition.vY - e.vY) +
                       M[7] * (r->tPosition.vZ - e.vZ) < 0.0;
    }
    return ScriptValue_SetInt(ptResult, isBehind);
}

static ScriptValue* AIFunction_SendResponse(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAIEventRecord* r = HumanAI_RequireEvent("No EVENT to respond");
    HumanAI* ptAI = humanai_tRun.ptAI;
    // The answer goes to the event's object, not its subject; if that task is gone, nothing is
    // sent.
    if (QTask* ptTo = HumanAI_RefTask(r->ptObjectRef)) {
        AIEvent tEvent{};
        tEvent.eType = AIEVENT_ALERT_RESPONSE;
        tEvent.nTeam = ptAI->tBody.eTeam;
        // Together with nTeam above, this makes a receiving brain of another team drop the
        // response in HumanAI_PassesFilter.
        tEvent.eFlags = AIEVENT_FLAG_SAME_TEAM;
        tEvent.hasNoPosition = 1;
        HumanAI_SendEvent(ptTo, &tEvent);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

// The current event goes to the squad with this brain as its receiver; the subject (or a human
// object) is its sender.
static ScriptValue* AIFunction_PassEventOnToSquad(ScriptValue* ptResult, void*, ScriptArgList*) {
    HumanAI* ptAI = humanai_tRun.ptAI;
    HumanAIEventRecord* r = HumanAI_GetCurrentEvent();
    AISquad* ptSquad = ptAI ? AISquad_OfBrain(ptAI) : nullptr;
    // A missing event, a missing squad or a dead body ends the call quietly. ptSquad is null when
    // ptAI is, so ptAI can be read here.
    if (!r || !ptSquad || ptAI->tBody.isDead) return ScriptValue_SetInt(ptResult, 0);
    QTask* ptSender = HumanAI_RefTask(r->ptSubjectRef);
    if (!ptSender) {
        QTask* ptObject = HumanAI_RefTask(r->ptObjectRef);
        if (ptObject && Human_From(ptObject)) ptSender = ptObject;
    }
    AISquadEvent e{};
    e.eType = r->eType;
    // The squad gets the position in this brain's own event order as the priority.
    e.nPriority = humanai_tRun.nPosition;
    e.nReceivers = 1;
    e.aptReceiver[0] = AISquad_Ref(&ptAI->tQTask);
    e.ptSender = AISquad_Ref(ptSender);
    e.tPosition = r->tPosition;
    // Raw bytes are copied, so anWord holds the bit patterns of the floats, not converted
    // integers. The destination's size sets how much is read, so the layouts of both structures
    // must be kept in step.
    memcpy(e.anWord, &r->avVector, sizeof(e.anWord));
    memcpy(e.anSpecific, r->abPayload, sizeof(e.anSpecific));
    AISquad_ReceiveEvent(ptSquad, &e);
    // The references taken above belong to this local event and are given back once the squad call
    // returns.
    AISquad_Release(&e.aptReceiver[0]);
    AISquad_Release(&e.ptSender);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* AIFunction_DefaultHandler(ScriptValue* ptResult, void*, ScriptArgList*) {
    // The default script runs in the same context, so it sees the same event, and actions it
    // collects are started together with those of the calling script.
    HumanAI_RunScriptInContext(HumanAI_GetDefaultScript());
    return ScriptValue_SetInt(ptResult, 0);
}

// Registering and unregistering both walk this table, so a native added here is covered by both.
static const struct {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
} humanai_atEventNatives[] = {
    {"AIFunction_DefaultHandler", AIFunction_DefaultHandler, 0},
    {"AIFunction_SetEventPriority", AIFunction_SetEventPriority, 1},
    {"AIFunction_GetCurrentEventType", AIFunction_GetCurrentEventType, 0},
    {"AIFunction_IsEventBehind", AIFunction_IsEventBehind, 0},
    {"AIFunction_GetEventDistance", AIFunction_GetEventDistance, 0},
    {"AIFunction_SendResponse", AIFunction_SendResponse, 0},
    {"AIFunction_PassEventOnToSquad", AIFunction_PassEventOnToSquad, 0},
};

void HumanAI_RegisterEventNatives(void) {
    for (const auto& n : humanai_atEventNatives) {
        // The distance is a real: the script may compare it in metres' fractions.
        if (n.pfHandler == AIFunction_GetEventDistance)
            Script_RegisterFloatFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
        else
            Script_RegisterIntFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
    }
}

void HumanAI_UnregisterEventNatives(void) {
    for (const auto& n : humanai_atEventNatives) Script_UnregisterSymbol(n.zName);
    // ptAI outlives an outermost run, so the context is reset here to keep no pointer to a brain.
    humanai_tRun = HumanAIScriptRun{};
}
