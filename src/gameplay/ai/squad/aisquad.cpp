// The AISquad task type: registration, the squad list, members, the event intake and pass, the
// shared targets, suspicion, the script natives of the record and the tick. The states and orders
// are in aisquadstates.cpp, the voices in aisquadvoices.cpp. Invariant: every task the squad holds
// is held by a weak reference, released exactly once when its slot is dropped.
#include "gameplay/ai/squad/aisquad.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "base/qreference.h"
#include "gameplay/ai/actions/aicombat.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/objects/frame/levelobject.h"
#include "script/script.h"
#include "task/qtasklist.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/qobj.h"

// State shared by every squad. eType stays undefined until registration, and AISquad_From answers
// null until then. ptCurrent tells the script natives whose squad and event they work on;
// nScriptDepth tells AISquad_ReceiveEvent which event list to use. Both are set by the event pass
// around each script run.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptSaveList = nullptr;
    QTaskList* ptSquads = nullptr;
    Script* ptDefaultScript = nullptr;
    AISquad* ptCurrent = nullptr;  // the squad whose script runs
    int32 nScriptDepth = 0;        // squad scripts running (a native may raise another squad's event)
    int32 nNextCycle = 0;          // hands out the cycle counters' starting values
    int32 nSquadState = 0;         // the script variables AISquad_nSquadState and AISquad_nEvent
    int32 nEvent = -1;
    uint16 eDrawComputer = 0;
    ParamEnum tTypes;              // "SquadType": the AIType_ constants
} aisquad;

uint16 AISquad_GetType(void) { return aisquad.eType; }

// A plain cast without a type check, for handlers registered on this type and for entries of the
// squad list. For a task of unknown type use AISquad_From, which checks it.
static AISquad* AISquad_Of(QTask* ptQTask) { return reinterpret_cast<AISquad*>(ptQTask); }

AISquad* AISquad_From(QTask* ptQTask) {
    if (!ptQTask || aisquad.eType == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), aisquad.eType))
        return nullptr;
    return AISquad_Of(ptQTask);
}

// Goes two parents up: the brain's parent is the body, the body's parent the squad. A body that
// stands outside a squad gives null, so every caller has to cope with a brain that has no squad.
AISquad* AISquad_OfBrain(HumanAI* ptAI) {
    if (!ptAI) return nullptr;
    QTask* ptHuman = QTask_GetParent(&ptAI->tQTask);
    return ptHuman ? AISquad_From(QTask_GetParent(ptHuman)) : nullptr;
}

AISquad* AISquad_GetCurrentSquad(void) { return aisquad.ptCurrent; }
int32 AISquad_GetSquadCount(void) { return aisquad.ptSquads ? aisquad.ptSquads->nCount : 0; }
AISquad* AISquad_GetSquad(int32 i) {
    return aisquad.ptSquads && i >= 0 && i < aisquad.ptSquads->nCount ? AISquad_Of(aisquad.ptSquads->aptQTask[i])
                                                                       : nullptr;
}

/*
==============================================================================
REFERENCES
==============================================================================
*/
QTaskRef* AISquad_Ref(QTask* ptQTask) { return ptQTask ? QTaskRef_New(ptQTask, __FILE__, __LINE__) : nullptr; }
// A null slot is left alone, so callers can pass slots that were not filled, such as the sender of
// an event that has none.
void AISquad_Release(QTaskRef** pptRef) {
    if (*pptRef) QReference_DeleteAndClear(pptRef, &QTask_tQTaskRefMemPool);
}
// Null both for an empty slot and for a task that has been deleted since the reference was taken.
// The result has to be tested each time, even when the slot itself is filled.
QTask* AISquad_RefTask(const QTaskRef* ptRef) {
    return ptRef ? static_cast<QTask*>(QReference_GetObjectOrNull(ptRef)) : nullptr;
}

/*
==============================================================================
MEMBERS
==============================================================================
*/
HumanAI* AISquad_MemberAt(AISquad* ptSquad, int32 nGroup, int32 i) {
    // The index is checked against the upper end alone, so it must not be negative;
    // AISquad_GetMember filters that out before it calls.
    const AISquadGroup* g = &ptSquad->atGroup[nGroup];
    return i < g->nMembers ? HumanAI_From(AISquad_RefTask(g->aptMember[i])) : nullptr;
}

int32 AISquad_MemberCount(AISquad* ptSquad) { return ptSquad->atGroup[0].nMembers + ptSquad->atGroup[1].nMembers; }

// Numbers the members through both groups. With three members in group 0, index 4 is slot 1 of
// group 1. An index below the member count can still give null when that brain was deleted after
// the last refresh.
HumanAI* AISquad_GetMember(AISquad* ptSquad, int32 i) {
    if (i < 0) return nullptr;
    if (i < ptSquad->atGroup[0].nMembers) return AISquad_MemberAt(ptSquad, 0, i);
    return AISquad_MemberAt(ptSquad, 1, i - ptSquad->atGroup[0].nMembers);
}

static void AISquad_ReleaseMembers(AISquad* ptSquad) {
    for (AISquadGroup& g : ptSquad->atGroup) {
        for (int32 i = 0; i < g.nMembers; i++) AISquad_Release(&g.aptMember[i]);
        g.nMembers = 0;
    }
}

// Members: the children with a brain (a soldier's HumanAI child), in order, at most 8, in group 0.
// A child body of any type counts, so bodies that stand in for soldiers join as soldiers do.
static void AISquad_CollectMembers(AISquad* ptSquad) {
    // Both groups are emptied first, so this can run again after a load without leaking
    // references. It also ends any split: all members start over in group 0.
    AISquad_ReleaseMembers(ptSquad);
    AISquadGroup* g = &ptSquad->atGroup[0];
    for (QTask* c = QTask_GetFirstChild(&ptSquad->tQTask); c && g->nMembers < AISQUAD_GROUP_MEMBERS;
         c = QTask_GetNextSibling(c)) {
        HumanAI* ptAI = HumanAI_From(c);
        // HumanAI_From given a body answers with the brain below it. If it answers with the child
        // itself, that child is a bare brain placed directly under the squad and does not count as
        // a member.
        if (ptAI && ptAI != reinterpret_cast<HumanAI*>(c)) g->aptMember[g->nMembers++] = AISquad_Ref(&ptAI->tQTask);
    }
    ptSquad->nGroups = g->nMembers > 0 ? 1 : 0;
}

// Empties the list silently. Unlike the timeout pass it raises no lost-sight event and leaves the
// members' actions alone.
void AISquad_ReleaseTargets(AISquad* ptSquad) {
    for (int32 i = 0; i < ptSquad->nTargets; i++) AISquad_Release(&ptSquad->atTarget[i].ptTarget);
    ptSquad->nTargets = 0;
}

// Drops members whose brain is gone or whose body is dead; an emptied group 0 takes group 1.
static void AISquad_RefreshMembers(AISquad* ptSquad) {
    for (AISquadGroup& g : ptSquad->atGroup) {
        // Compacts the group in place and keeps its order. With A, a dead B, and C, B is released,
        // C moves to slot 1 and slot 2 is nulled. Slot 0 is the leader, so when the leader dies
        // the next living member takes over without further work.
        int32 n = 0;
        for (int32 i = 0; i < g.nMembers; i++) {
            HumanAI* ptAI = HumanAI_From(AISquad_RefTask(g.aptMember[i]));
            if (!ptAI || ptAI->tBody.isDead) {
                AISquad_Release(&g.aptMember[i]);
                continue;
            }
            g.aptMember[n++] = g.aptMember[i];
        }
        // The tail pointers have moved to lower slots or were released above. They are nulled
        // without a release, since releasing here would drop a reference that a lower slot still
        // holds.
        for (int32 i = n; i < g.nMembers; i++) g.aptMember[i] = nullptr;
        g.nMembers = n;
    }
    // A split ends as soon as either group has run empty, not just group 0.
    if (ptSquad->nGroups == 2 && (ptSquad->atGroup[0].nMembers == 0 || ptSquad->atGroup[1].nMembers == 0))
        AISquad_MergeGroups(ptSquad);
    // Worked out anew on every refresh, so a squad that collected no members counts as dead from
    // its first tick. Its targets go without an event, as there is nobody left to react.
    ptSquad->Dead = AISquad_MemberCount(ptSquad) == 0;
    if (ptSquad->Dead) AISquad_ReleaseTargets(ptSquad);
}

// Each group has its own leader, the member in slot 0, so a split squad has two. After a merge or
// a death the answer can change from one tick to the next.
int AISquad_IsGroupLeader(AISquad* ptSquad, HumanAI* ptAI) {
    if (!ptSquad || !ptAI) return 0;
    for (int32 g = 0; g < 2; g++)
        if (ptSquad->atGroup[g].nMembers > 0 && AISquad_MemberAt(ptSquad, g, 0) == ptAI) return 1;
    return 0;
}

// Adds bits and leaves the others as they are; it can't clear a flag. Members whose brain is gone
// are skipped.
void AISquad_SetMemberFlags(AISquad* ptSquad, int32 eBits) {
    for (int32 i = 0; i < AISquad_MemberCount(ptSquad); i++)
        if (HumanAI* m = AISquad_GetMember(ptSquad, i)) m->Flags |= eBits;
}

/*
==============================================================================
TARGETS AND SUSPICION
==============================================================================
*/
static int32 AISquad_FindTarget(AISquad* ptSquad, QTask* ptTask) {
    for (int32 i = 0; i < ptSquad->nTargets; i++)
        if (AISquad_RefTask(ptSquad->atTarget[i].ptTarget) == ptTask) return i;
    return -1;
}

// Skips ptSquad itself and looks just at squads now in the list; one taken out by the remove event
// is not seen.
int AISquad_IsTargetOfOtherSquad(AISquad* ptSquad, QTask* ptTask) {
    for (int32 i = 0; i < AISquad_GetSquadCount(); i++) {
        AISquad* s = AISquad_GetSquad(i);
        if (s != ptSquad && AISquad_FindTarget(s, ptTask) >= 0) return 1;
    }
    return 0;
}

// Hands out the squad's own array, not a copy. The timeout pass moves entries about and releases
// them, so the pointer should not be kept past the current use.
int32 AISquad_GetTargets(AISquad* ptSquad, const AISquadTarget** pptTargets) {
    *pptTargets = ptSquad->atTarget;
    return ptSquad->nTargets;
}

// Used at both ends of a fight, when the first target arrives and when the last one goes, so that
// members drop what they were doing. Members of a vehicle squad keep their actions.
static void AISquad_EndMembersUnkept(AISquad* ptSquad) {
    if (ptSquad->eSquadType == AIType_OnVehicle) return;
    AISquad_EndMemberActions(ptSquad);
}

// The player's spotted count, unless the level's expression holds it.
static void AISquad_RaiseSpotted(QTask* ptPlayer) {
    HumanPlayer* p = HumanPlayer_From(ptPlayer);
    Human* h = Human_From(ptPlayer);
    if (!p || !h) return;
    if (LevelExpression_IsSet(&p->DisableSpottedIncrease) && LevelExpression_Evaluate(&p->DisableSpottedIncrease, ptPlayer) != 0.0f)
        return;
    h->nSpotted++;
}

// Adds a target or renews a known one. Renewing sets the age to zero and moves the last known
// position, which is what keeps a target alive against the timeout.
void AISquad_ReportTarget(AISquad* ptSquad, QTask* ptTarget, const Vector3d* ptPosition) {
    if (!ptTarget) return;
    const int32 i = AISquad_FindTarget(ptSquad, ptTarget);
    if (i >= 0) {
        ptSquad->atTarget[i].nTicks = 0;
        ptSquad->atTarget[i].tPosition = *ptPosition;
        return;
    }
    // A full list drops the newcomer without notice. Known targets were handled above, so they are
    // still renewed when the list is full.
    if (ptSquad->nTargets >= AISQUAD_TARGETS) return;
    if (ptSquad->nTargets == 0) {
        AISquad_EndMembersUnkept(ptSquad);
        // The player's count rises at most once per squad while the flag stays set, and the flag
        // is saved with the game. If another squad already has the player as a target, the flag is
        // left unset too, so this squad can still count him the next time its list goes from empty
        // to one.
        if (HumanPlayer_From(ptTarget) && !AISquad_IsTargetOfOtherSquad(ptSquad, ptTarget) &&
            !(ptSquad->Flags & AISQUAD_FLAG_SPOTTED)) {
            ptSquad->Flags |= AISQUAD_FLAG_SPOTTED;
            AISquad_RaiseSpotted(ptTarget);
        }
    }
    AISquadTarget* t = &ptSquad->atTarget[ptSquad->nTargets++];
    t->ptTarget = AISquad_Ref(ptTarget);
    t->tPosition = *ptPosition;
    t->nTicks = 0;
}

// The timeout pass. A target whose task was deleted is dropped at once, as one that timed out.
static void AISquad_TimeOutTargets(AISquad* ptSquad) {
    // Seconds to ticks at 30 a second: the default of 5 gives 150.
    const int32 nLimit = ptSquad->nTargetTimeout * 30;
    for (int32 i = 0; i < ptSquad->nTargets;) {
        AISquadTarget* t = &ptSquad->atTarget[i];
        const int isGone = AISquad_RefTask(t->ptTarget) == nullptr;
        // The age is compared before it is raised. With a limit of 150, a target reported once
        // passes with ages 0 to 149 and is dropped on the 151st pass. A report in between starts
        // it at 0 again.
        const int isTimedOut = t->nTicks++ >= nLimit;
        if (!isGone && !isTimedOut) {
            i++;
            continue;
        }
        // Copied out now because the slot is overwritten below, while the lost-sight event still
        // needs the position.
        const Vector3d tLast = t->tPosition;
        // The last entry then fills the gap, so the order of targets isn't kept. The index stays
        // where it is, so the moved entry is checked in this same pass and doesn't miss a tick of
        // ageing.
        AISquad_Release(&t->ptTarget);
        *t = ptSquad->atTarget[--ptSquad->nTargets];
        // The vacated slot still carries a copy of the moved reference pointer. Clearing it
        // without a release leaves that reference with one holder.
        ptSquad->atTarget[ptSquad->nTargets] = AISquadTarget{};
        if (ptSquad->nTargets == 0) {
            AISquad_EndMembersUnkept(ptSquad);
            AISquadEvent e{};
            e.eType = AIEVENT_LOSTSIGHTOFENEMY;
            e.tPosition = tLast;
            // When no squad script is running, the event goes into the current list, and
            // AISquad_Think reaches its event step later in the same tick.
            AISquad_ReceiveEvent(ptSquad, &e);
        }
    }
}

// Raises the level by 300 at most once in 90 ticks; calls in between are ignored, not queued. From
// zero, three raises 90 ticks apart give 300, 600 and 900, and the third passes 630 and raises the
// event. Two raises from zero are not enough.
void AISquad_IncreaseSuspicion(AISquad* ptSquad, const Vector3d* ptPosition) {
    if (!ptSquad || ptSquad->DisallowIncreaseSuspicionTimer > 0) return;
    ptSquad->DisallowIncreaseSuspicionTimer = 90;
    ptSquad->SuspicionLevel += 300;
    if (ptSquad->SuspicionLevel <= 630) return;
    // The cap limits how long the squad stays on edge. After the 90 tick pause, 930 falls by one a
    // tick and needs 600 ticks to reach 330; until then a single further raise is enough to pass
    // 630 again.
    if (ptSquad->SuspicionLevel > 930) ptSquad->SuspicionLevel = 930;
    AISquadEvent e{};
    e.eType = AIEVENT_REACTTOSUSPICION;
    if (ptPosition) e.tPosition = *ptPosition;
    AISquad_ReceiveEvent(ptSquad, &e);
}

int AISquad_IsTense(AISquad* ptSquad) { return ptSquad && ptSquad->TenseTimer > 0; }

/*
==============================================================================
EVENTS
==============================================================================
*/
static void AISquad_ReleaseEvent(AISquadEvent* e) {
    for (int32 i = 0; i < e->nReceivers; i++) AISquad_Release(&e->aptReceiver[i]);
    AISquad_Release(&e->ptSender);
    *e = AISquadEvent{};
}

static void AISquad_DropEvents(AISquad* ptSquad) {
    for (int32 i = 0; i < ptSquad->nCurrentEvents; i++) AISquad_ReleaseEvent(&ptSquad->atCurrentEvent[i]);
    for (int32 i = 0; i < ptSquad->nIncomingEvents; i++) AISquad_ReleaseEvent(&ptSquad->atIncomingEvent[i]);
    ptSquad->nCurrentEvents = ptSquad->nIncomingEvents = 0;
}

// Copies the event into one of the squad's two lists and takes references of its own, so the
// caller keeps and releases what it passed in. Depending on type and state the event may also
// start the tense time, report a target, join an event already listed, or be dropped.
void AISquad_ReceiveEvent(AISquad* ptSquad, const AISquadEvent* ptEvent) {
    if (!ptSquad || !ptEvent) return;
    // The depth counts scripts of all squads, not just this one. While one runs, new events wait
    // in the incoming list, because an insertion into the current list could move its last entry,
    // which the natives read as the event in hand.
    const int isIncoming = aisquad.nScriptDepth > 0;
    AISquadEvent* at = isIncoming ? ptSquad->atIncomingEvent : ptSquad->atCurrentEvent;
    int32* pnCount = isIncoming ? &ptSquad->nIncomingEvents : &ptSquad->nCurrentEvents;
    // This comes before everything else, so an event that finds its list full neither starts the
    // tense time nor reports its target.
    if (*pnCount >= AISQUAD_EVENTS) return;
    const int32 eType = ptEvent->eType;
    // These three restart the tense time in full: the default of 60 seconds gives 1800 ticks,
    // counted down in AISquad_Think.
    if (eType == AIEVENT_ENEMYDETECTION || eType == AIEVENT_TAKINGDAMAGE || eType == AIEVENT_FRIENDLYDETECTION)
        ptSquad->TenseTimer = ptSquad->nTenseTimeout * 30;
    // While rushing, the squad ignores noises of these four types. Detections and damage still
    // come through.
    if (ptSquad->RushTimer > 0 && (eType == AIEVENT_WALK || eType == AIEVENT_GROUNDIMPACT || eType == AIEVENT_DOOR ||
                                   eType == AIEVENT_GUNSHOT))
        return;
    QTask* ptSender = AISquad_RefTask(ptEvent->ptSender);
    // Done before the merge below, so each detection renews its target even when the event itself
    // ends up as one more receiver of an older one.
    if (eType == AIEVENT_ENEMYDETECTION && ptSender) AISquad_ReportTarget(ptSquad, ptSender, &ptEvent->tPosition);
    // Just the first receiver of the passed record is used. The list entry gathers more receivers
    // as other members send the same type.
    QTask* ptReceiver = ptEvent->nReceivers > 0 ? AISquad_RefTask(ptEvent->aptReceiver[0]) : nullptr;
    if (ptReceiver) {
        // Events of one type are merged: two members who each hear a gunshot make one event with
        // two receivers. The first one's sender, position and priority stand. When the receiver
        // list is full, the new receiver is dropped along with its event.
        for (int32 i = 0; i < *pnCount; i++) {
            AISquadEvent* e = &at[i];
            if (e->eType != eType) continue;
            if (e->nReceivers < AISQUAD_RECEIVERS) e->aptReceiver[e->nReceivers++] = AISquad_Ref(ptReceiver);
            return;
        }
    }
    AISquadEvent* e = &at[(*pnCount)++];
    *e = AISquadEvent{};
    e->eType = eType;
    e->nPriority = ptEvent->nPriority;
    e->ptSender = AISquad_Ref(ptSender);
    if (ptReceiver) e->aptReceiver[e->nReceivers++] = AISquad_Ref(ptReceiver);
    e->tPosition = ptEvent->tPosition;
    memcpy(e->anWord, ptEvent->anWord, sizeof(e->anWord));
    memcpy(e->anSpecific, ptEvent->anSpecific, sizeof(e->anSpecific));
    // Ordered by non-increasing priority: the pass takes the last first, the most important last.
    for (int32 i = *pnCount - 1; i > 0 && at[i - 1].nPriority < at[i].nPriority; i--) {
        // Moves the newcomer forward past lower priorities: 5, 3 and a new 4 become 5, 4, 3,
        // handled as 3, 4, 5. Among equals the newcomer stays behind and is handled first. The
        // swap copies whole records, so each reference still ends up in one slot and none is taken
        // or released.
        const AISquadEvent t = at[i - 1];
        at[i - 1] = at[i];
        at[i] = t;
    }
}

// Wraps one member's event into a record for AISquad_ReceiveEvent. Receiver, sender, position and
// direction may each be null.
void AISquad_ReceiveMemberEvent(AISquad* ptSquad, HumanAI* ptReceiver, int32 eType, int32 nPriority, QTask* ptSender,
                                const Vector3d* ptPosition, const float* avDirection) {
    if (!ptSquad) return;
    AISquadEvent e{};
    e.eType = eType;
    e.nPriority = nPriority;
    if (ptReceiver) {
        e.aptReceiver[0] = AISquad_Ref(&ptReceiver->tQTask);
        e.nReceivers = 1;
    }
    e.ptSender = AISquad_Ref(ptSender);
    if (ptPosition) e.tPosition = *ptPosition;
    // Copies as many bytes as anWord holds, so avDirection must point to at least that many.
    if (avDirection) memcpy(e.anWord, avDirection, sizeof(e.anWord));
    AISquad_ReceiveEvent(ptSquad, &e);
    // The receiving squad took its own references, or dropped the event, so the temporary ones go
    // here in either case.
    AISquad_Release(&e.aptReceiver[0]);
    AISquad_Release(&e.ptSender);
}

// The last current event: the one the script is handling.
static AISquadEvent* AISquad_CurrentEvent(AISquad* ptSquad) {
    // The pass leaves an event in the list while the script handles it, which is why the last
    // entry is the one in hand. Natives called with no squad set get null here.
    return ptSquad && ptSquad->nCurrentEvents > 0 ? &ptSquad->atCurrentEvent[ptSquad->nCurrentEvents - 1] : nullptr;
}

// The event step of every squad state. Without a script program there is nothing to hand the
// events to: they are dropped (their references released) so the lists never fill, and the
// states go on running.
static void AISquad_EventPass(AISquad* ptSquad) {
    // Put back after the loop, so that if this pass runs inside another squad's script, the
    // natives of that script go on answering for their own squad.
    AISquad* ptOuter = aisquad.ptCurrent;
    while (ptSquad->nCurrentEvents > 0) {
        if (ptSquad->ptScript) {
            aisquad.ptCurrent = ptSquad;
            aisquad.nScriptDepth++;
            Script_Run(ptSquad->ptScript);
            aisquad.nScriptDepth--;
        }
        // The script may have deleted events through the squad's own deletion: guard the count.
        if (ptSquad->nCurrentEvents > 0) AISquad_ReleaseEvent(&ptSquad->atCurrentEvent[--ptSquad->nCurrentEvents]);
    }
    aisquad.ptCurrent = ptOuter;
    // Incoming events move over after the loop has ended, so what a script raises waits for a
    // later pass. If they joined at once, a script that raises an event from its handler could
    // keep the loop going forever. They were sorted on arrival and need no new order.
    for (int32 i = 0; i < ptSquad->nIncomingEvents; i++) {
        ptSquad->atCurrentEvent[i] = ptSquad->atIncomingEvent[i];
        // The references now belong to the current list. The old slot is blanked without a release
        // so they aren't held twice.
        ptSquad->atIncomingEvent[i] = AISquadEvent{};
    }
    ptSquad->nCurrentEvents = ptSquad->nIncomingEvents;
    ptSquad->nIncomingEvents = 0;
}

// AISquad_Think calls a state's own pfEvent in place of the pass; this gives code outside this
// file a way to run the same pass.
void AISquad_RunEventPass(AISquad* ptSquad) { AISquad_EventPass(ptSquad); }

/*
==============================================================================
TICK
==============================================================================
*/
static void AISquad_ShareTargets(AISquad* ptSquad) {
    if (ptSquad->nTargets == 0) return;
    const int32 i = ptSquad->nRoundRobin;
    HumanAI* m = AISquad_GetMember(ptSquad, i);
    if (!m) return;
    // The round-robin index runs through both groups, so the group is found from the size of group
    // 0. Each group can have its sharing switched off; both start with it on.
    const int32 nGroup = i < ptSquad->atGroup[0].nMembers ? 0 : 1;
    if (!ptSquad->atGroup[nGroup].isShareTargets) return;
    AISquadCommand c{};
    c.eType = AISQUADCMD_SHARETARGET;
    // The command points at the squad's own array. The timeout pass runs right afterwards and may
    // reorder it, so the list holds good just for this call.
    c.pxTargets = ptSquad->atTarget;
    c.nTargets = ptSquad->nTargets;
    AISquad_SendCommand(ptSquad, m, &c);
}

static void AISquad_KeepMembersInCombat(AISquad* ptSquad) {
    if (ptSquad->nTargets == 0) return;
    for (int32 i = 0; i < AISquad_MemberCount(ptSquad); i++) {
        HumanAI* m = AISquad_GetMember(ptSquad, i);
        // A member whose top action is already combat idle, known by its start function, is left
        // alone. Otherwise it would be sent the event again on every tick of the fight.
        if (!m || (m->ptActionTop && m->ptActionTop->pfStart == AIAction_StartCombatIdle)) continue;
        AIEvent e{};
        e.eType = AIEVENT_SQUADCOMBATIDLE;
        e.nTeam = -1;
        e.hasNoPosition = 1;
        HumanAI_SendEvent(&m->tQTask, &e);
    }
}

// The squad thinks before its children run, so orders, shared targets and events reach the bodies
// ahead of their own tick.
void AISquad_Update(AISquad* ptSquad) {
    AISquad_Think(ptSquad);
    QTask_TriggerOptionalEventOnEachChildNoContext(&ptSquad->tQTask, QTASK_EVENT_RUN);
}

void AISquad_Think(AISquad* ptSquad) {
    // Has to come first: it drops dead members and settles the Dead flag, on which the member
    // count, the round robin and the return below depend.
    AISquad_RefreshMembers(ptSquad);
    AISquad_UpdateVoices(ptSquad);
    // A dead squad still gets its voices updated, but its timers, events and actions stand still.
    if (ptSquad->Dead) return;
    if (ptSquad->NumActions == 0) AISquad_PushIdle(ptSquad);
    const int32 nMembers = AISquad_MemberCount(ptSquad);
    // Advanced before the sharing step. The comparison with the fresh count also brings the index
    // back in range after members have died.
    if (++ptSquad->nRoundRobin >= nMembers) ptSquad->nRoundRobin = 0;
    if (ptSquad->TenseTimer > 0) ptSquad->TenseTimer--;
    // Runs from 60 down to 0 and starts over, so a value comes round every 61 ticks.
    ptSquad->nCycle = ptSquad->nCycle == 0 ? 60 : ptSquad->nCycle - 1;
    // The level starts to fall once the pause after the last raise has run out, so raises that
    // follow each other closely add up in full.
    if (ptSquad->DisallowIncreaseSuspicionTimer > 0) ptSquad->DisallowIncreaseSuspicionTimer--;
    else if (ptSquad->SuspicionLevel > 0) ptSquad->SuspicionLevel--;
    if (ptSquad->RushTimer > 0) ptSquad->RushTimer--;
    AISquad_ShareTargets(ptSquad);
    // Stands between the other two on purpose: if the last target goes here, members aren't pushed
    // back into combat on this tick, and the lost-sight event is ready for the step below.
    AISquad_TimeOutTargets(ptSquad);
    AISquad_KeepMembersInCombat(ptSquad);
    // The state on top of the stack decides how events are handled: its own pfEvent if it has one,
    // else the common pass.
    if (ptSquad->nCurrentEvents > 0 && ptSquad->NumActions > 0) {
        AISquadAction* a = &ptSquad->atAction[ptSquad->NumActions - 1];
        if (a->pfEvent) a->pfEvent(ptSquad);
        else AISquad_EventPass(ptSquad);
    }
    // Handling an event may have emptied the stack, so the idle state is pushed again before the
    // top action is ticked.
    if (ptSquad->NumActions == 0) AISquad_PushIdle(ptSquad);
    AISquad_TickTopAction(ptSquad);
}

// A null squad or an empty stack reads as idle.
int32 AISquad_GetCurrentState(AISquad* ptSquad) {
    return ptSquad && ptSquad->NumActions > 0 ? ptSquad->atAction[ptSquad->NumActions - 1].eState : AISquadState_Idle;
}

/*
==============================================================================
WHAT THE BRAIN ASKS
==============================================================================
*/
int HumanAI_IsGroupLeader(HumanAI* ptAI) { return AISquad_IsGroupLeader(AISquad_OfBrain(ptAI), ptAI); }

// Like the queries below, this answers 0 for a brain without a squad.
int HumanAI_IsSquadSearching(HumanAI* ptAI) {
    AISquad* s = AISquad_OfBrain(ptAI);
    return s && AISquad_GetCurrentState(s) == AISquadState_SearchArea;
}

int HumanAI_IsSquadPatrolling(HumanAI* ptAI) {
    AISquad* s = AISquad_OfBrain(ptAI);
    return s && AISquad_GetCurrentState(s) == AISquadState_Patrol;
}

int HumanAI_IsOnVehicleSquad(HumanAI* ptAI) {
    AISquad* s = AISquad_OfBrain(ptAI);
    return s && s->eSquadType == AIType_OnVehicle;
}

// For nTicks the squad ignores the noise events listed in AISquad_ReceiveEvent. A new call
// replaces the time left instead of adding to it.
void HumanAI_SetSquadRushTimer(HumanAI* ptAI, int32 nTicks) {
    if (AISquad* s = AISquad_OfBrain(ptAI)) s->RushTimer = nTicks;
}

// The brain itself is the receiver and there is no sender, so a detection passed this way doesn't
// report a target to the squad.
void HumanAI_PassEventToSquad(HumanAI* ptAI, int32 eType, const Vector3d* ptPosition, const float* avVector) {
    AISquad* s = AISquad_OfBrain(ptAI);
    if (!s) return;
    AISquad_ReceiveMemberEvent(s, ptAI, eType, HumanAI_GetEventPriorityPosition(ptAI, eType), nullptr, ptPosition,
                               avVector);
}

/*
==============================================================================
NATIVES
==============================================================================
*/
static AISquad* AISquad_Native(void) { return aisquad.ptCurrent; }

// Null when that member was deleted after the event arrived, so the natives below test each
// receiver.
static HumanAI* AISquad_Receiver(const AISquadEvent* e, int32 i) { return HumanAI_From(AISquad_RefTask(e->aptReceiver[i])); }

static ScriptValue* AISquad_GetStateNative(ScriptValue* r, void*, ScriptArgList*) {
    return ScriptValue_SetInt(r, AISquad_Native() ? AISquad_GetCurrentState(AISquad_Native()) : AISquadState_Idle);
}

static ScriptValue* AISquad_GetEventNative(ScriptValue* r, void*, ScriptArgList*) {
    AISquadEvent* e = AISquad_CurrentEvent(AISquad_Native());
    return ScriptValue_SetInt(r, e ? e->eType : -1);
}

static ScriptValue* AISquad_GetSquadTypeNative(ScriptValue* r, void*, ScriptArgList*) {
    return ScriptValue_SetInt(r, AISquad_Native() ? AISquad_Native()->eSquadType : 0);
}

static ScriptValue* AISquad_HasTargetNative(ScriptValue* r, void*, ScriptArgList*) {
    return ScriptValue_SetInt(r, AISquad_Native() && AISquad_Native()->nTargets > 0);
}

static ScriptValue* AISquad_GetEventSpecificInt32Native(ScriptValue* r, void*, ScriptArgList*) {
    AISquadEvent* e = AISquad_CurrentEvent(AISquad_Native());
    return ScriptValue_SetInt(r, e ? e->anSpecific[0] : -1);
}

// Distance in metres (4096 units each) from the event to the nearest receiver that still exists,
// or -1 without an event or such a receiver.
static ScriptValue* AISquad_GetDistanceToEventNative(ScriptValue* r, void*, ScriptArgList*) {
    AISquadEvent* e = AISquad_CurrentEvent(AISquad_Native());
    double vBest = -1.0;
    for (int32 i = 0; e && i < e->nReceivers; i++) {
        HumanAI* m = AISquad_Receiver(e, i);
        if (!m) continue;
        const Vector3d& p = m->tBody.tPosition;
        const double dx = p.vX - e->tPosition.vX, dy = p.vY - e->tPosition.vY, dz = p.vZ - e->tPosition.vZ;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz) / 4096.0;
        if (vBest < 0.0 || d < vBest) vBest = d;
    }
    ScriptValue_SetFloat(r, vBest);
    // Sets the integer side of the result as well, rounded: 10240 units give 2.5 as the float and
    // 3 as the integer. The -1 is kept as it is.
    r->nValue = vBest < 0.0 ? -1 : (int32)std::lround(vBest);
    return r;
}

static ScriptValue* AISquad_DefaultHandlerNative(ScriptValue* r, void*, ScriptArgList*) {
    // The default script runs inside the squad's own script, with the same current squad and
    // event, so its natives see exactly what the caller's do.
    if (aisquad.ptDefaultScript && AISquad_Native()) Script_Run(aisquad.ptDefaultScript);
    return ScriptValue_SetInt(r, 1);
}

// Answers 1 if each receiver has a target or has reacted to an enemy. One receiver that fails, or
// whose brain is gone, makes it 0, as does an event without receivers.
static ScriptValue* AISquad_ReceiverHasTargetNative(ScriptValue* r, void*, ScriptArgList*) {
    AISquad* s = AISquad_Native();
    AISquadEvent* e = AISquad_CurrentEvent(s);
    if (!e || e->nReceivers == 0) return ScriptValue_SetInt(r, 0);
    for (int32 i = 0; i < e->nReceivers; i++) {
        HumanAI* m = AISquad_Receiver(e, i);
        if (!m) return ScriptValue_SetInt(r, 0);
        // Members of a vehicle squad may count a target that is out of sight; the others need one
        // with a point in view.
        if (HumanAI_GetTarget(m, s->eSquadType != AIType_OnVehicle)) continue;
        int isReacted = 0;
        // Falls back on the detection list: one enemy entry marked as reacted is enough for this
        // receiver, even with no target to be had.
        for (AIDetectionEntry* d = AIDetection_FirstEntry(&m->tDetection, AIDETECTION_ENEMY_LIST); d && !isReacted;
             d = AIDetection_NextEntry(d))
            isReacted = d->isReacted;
        if (!isReacted) return ScriptValue_SetInt(r, 0);
    }
    return ScriptValue_SetInt(r, 1);
}

static ScriptValue* AISquad_TriggerEventNative(ScriptValue* r, void*, ScriptArgList* ptArgs) {
    // The script passes the event type and a range in metres. A wrong number of arguments gives 1;
    // every other path gives 0, whether or not anything was broadcast.
    if (Script_GetNumberOfArguments(ptArgs) != 2) return ScriptValue_SetInt(r, 1);
    AISquadEvent* e = AISquad_CurrentEvent(AISquad_Native());
    HumanAI* m = e && e->nReceivers > 0 ? AISquad_Receiver(e, 0) : nullptr;
    if (Script_GetIntArg(ptArgs, 0) == AIEVENT_DISTRESSCALL && m) {
        AIEvent t{};
        t.eType = AIEVENT_DISTRESSCALL;
        t.nTeam = m->tBody.eTeam;
        t.eFlags = 1314;
        // Metres to units: 50 becomes 204800. The call goes out from the first receiver's position
        // and in its team's name.
        t.vRange = (float)(Script_GetFloatArg(ptArgs, 1) * 4096.0);
        t.tPosition = m->tBody.tPosition;
        t.ptSubject = m->tBody.ptHuman;
        HumanAI_BroadcastEvent(&t);
    }
    return ScriptValue_SetInt(r, 0);
}

// Registration and removal both walk this table, so a new native needs just a row, unless it
// returns a float: those are picked out by handler when registering. The -1 belongs to a native
// that checks its own argument count.
static const struct {
    const char* zName;
    ScriptFunction pfHandler;
    int32 nArguments;
} aisquad_atNatives[] = {
    {"AISquad_GetState", AISquad_GetStateNative, 0},
    {"AISquad_GetEvent", AISquad_GetEventNative, 0},
    {"AISquad_GetSquadType", AISquad_GetSquadTypeNative, 0},
    {"AISquad_HasTarget", AISquad_HasTargetNative, 0},
    {"AISquad_GetEventSpecificInt32", AISquad_GetEventSpecificInt32Native, 0},
    {"AISquad_GetDistanceToEvent", AISquad_GetDistanceToEventNative, 0},
    {"AISquad_DefaultHandler", AISquad_DefaultHandlerNative, 0},
    {"AISquad_ReceiverHasTarget", AISquad_ReceiverHasTargetNative, 0},
    {"AISquad_TriggerEvent", AISquad_TriggerEventNative, -1},
};

// The names matter beyond the scripts: the SquadType field offers its choices by the pattern
// AIType_.*, so another constant with that prefix would fall under the same pattern.
static const struct {
    const char* zName;
    int32 nValue;
} aisquad_atConstants[] = {
    {"AIType_Offensive", AIType_Offensive},
    {"AIType_Defensive", AIType_Defensive},
    {"AIType_OnVehicle", AIType_OnVehicle},
    {"AISquadState_Idle", AISquadState_Idle},
    {"AISquadState_HoldArea", AISquadState_HoldArea},
    {"AISquadState_Inquire", AISquadState_Inquire},
    {"AISquadState_SearchArea", AISquadState_SearchArea},
    {"AISquadState_Move", AISquadState_Move},
    {"AISquadState_Leapfrog", AISquadState_Leapfrog},
    {"AISquadState_Patrol", AISquadState_Patrol},
    {"AISquadState_MoveSearchInDirection", AISquadState_MoveSearchInDirection},
    {"AISquadState_LookSearchInDirection", AISquadState_LookSearchInDirection},
    {"AISquadState_Danger", AISquadState_Danger},
    {"AIVoice_HurryUp", AIVoice_HurryUp},
    {"AIVoice_Acknowledge", AIVoice_Acknowledge},
    {"AIVoice_HoldArea", AIVoice_HoldArea},
    {"AIVoice_SearchArea", AIVoice_SearchArea},
    {"AIVoice_RaiseAlarm", AIVoice_RaiseAlarm},
    {"AIVoice_ManStationaryGun", AIVoice_ManStationaryGun},
    {"AIVoice_EnemySpotted", AIVoice_EnemySpotted},
    {"AIVoice_EnemyFound", AIVoice_EnemyFound},
    {"AIVoice_EnemyDetected", AIVoice_EnemyDetected},
    {"AIVoice_GunShotHeard", AIVoice_GunShotHeard},
    {"AIVoice_WhatsThat", AIVoice_WhatsThat},
    {"AIVoice_Engaging", AIVoice_Engaging},
    {"AIVoice_Grenade", AIVoice_Grenade},
    {"AIVoice_LostTarget", AIVoice_LostTarget},
    {"AIVoice_TakeCover", AIVoice_TakeCover},
    {"AIVoice_Stop", AIVoice_Stop},
    {"AIVoice_BackToIdle", AIVoice_BackToIdle},
    {"AIVoice_FalseAlarm", AIVoice_FalseAlarm},
    {"AIVoice_ManDown", AIVoice_ManDown},
};

// The event the script is handling (for the states' exit callback and the order natives).
AISquadEvent* AISquad_GetCurrentEvent(AISquad* ptSquad) { return AISquad_CurrentEvent(ptSquad); }

/*
==============================================================================
LIFE CYCLE
==============================================================================
*/
static void AISquad_CreateHandler(QTask* ptQTask, void*) {
    AISquad* s = AISquad_Of(ptQTask);
    // Clears everything behind the QTask base, which is already in use by the task system and must
    // stay untouched. References, counts and timers thus start at null or zero, and the lines
    // below set what needs another start.
    memset(reinterpret_cast<uint8*>(s) + sizeof(QTask), 0, sizeof(AISquad) - sizeof(QTask));
    // The list's fatal message stops a 101st squad.
    QTaskList_Add(aisquad.ptSquads, ptQTask);
    // Remembers that the squad is listed, so the register event doesn't add it a second time and
    // leaving the list does its work once.
    s->isInSquadList = 1;
    s->atGroup[0].isShareTargets = s->atGroup[1].isShareTargets = 1;
    s->vFormationDistance = 2.0f;
    s->eSquadType = AIType_Offensive;
    s->nAlarmTriggerID = s->nAlarmControlID = s->nStationaryGunID = -1;
    s->vMaxRunDistance = 30.0f;
    s->nTargetTimeout = 5;
    s->nTenseTimeout = 60;
    s->nCycle = aisquad.nNextCycle;
    // Spreads the squads over the cycle: 0, 37, 14, 51, 28 and so on. As 37 and 60 share no
    // factor, all 60 values come up before one repeats.
    aisquad.nNextCycle = (aisquad.nNextCycle + 37) % 60;
    s->vInquireTime = 5.0f;
    s->vDangerTime = 10.0f;
    s->nSquadIndex = -1;
}

static void AISquad_FreeScript(AISquad* s) {
    if (s->ptScript) Script_Free(s->ptScript);
    s->ptScript = nullptr;
}

static void AISquad_UpdateInternalDataHandler(QTask* ptQTask, void*) {
    AISquad* s = AISquad_Of(ptQTask);
    // The handler can run more than once for a task, so the script of the earlier run is freed
    // before another is loaded.
    AISquad_FreeScript(s);
    const int32 nId = LevelQTaskID_Find(ptQTask);
    if (nId >= 0) {
        // The file name is built from the squad's level id and replaces whatever the field held. A
        // squad without an id gets no script, and its events are then dropped by the pass.
        snprintf(s->zScriptFile, sizeof(s->zScriptFile), AISQUAD_MISSION_SCRIPT, (int)nId);
        s->ptScript = Script_Exists(s->zScriptFile) ? Script_Load(s->zScriptFile) : nullptr;
        // Just a message: the squad lives on with a null script.
        if (!s->ptScript) fprintf(stderr, "AISquad %d: no squad script \"%s\"\n", (int)nId, s->zScriptFile);
    }
    s->vFormationDistance = s->vFormationDistance < 0.0f ? 0.0f : s->vFormationDistance > 10.0f ? 10.0f : s->vFormationDistance;
}

static void AISquad_StoreIndex(AISquad* s) {
    // The place in the squad list at this moment, or -1 if the squad isn't in it.
    int32 i = -1;
    s->nSquadIndex = QTaskList_Find(aisquad.ptSquads, &s->tQTask, &i) ? i : -1;
}

static void AISquad_AfterLoadHandler(QTask* ptQTask) {
    AISquad* s = AISquad_Of(ptQTask);
    // Done after the load, when the child bodies and their brains are in place to be found.
    AISquad_CollectMembers(s);
    AISquad_StoreIndex(s);
}

// The flag makes a second call harmless, which happens when a squad was taken out by the remove
// event and is deleted later.
static void AISquad_LeaveList(AISquad* s) {
    if (s->isInSquadList) QTaskList_RemoveIfPresent(aisquad.ptSquads, &s->tQTask);
    s->isInSquadList = 0;
}

static const LevelObjectSymbol aisquad_atSymbols[] = {
    LEVELOBJECT_SYMBOL_AS("isDead", AISquad, Dead),
};

static void AISquad_RegisterSymbolsHandler(QTask* ptQTask) {
    LevelObject_RegisterSymbols(ptQTask, &AISquad_Of(ptQTask)->isSymbolRegistered, TASKTYPEDESC_TABLE(aisquad_atSymbols));
}

static void AISquad_RemoveSymbolsHandler(QTask* ptQTask) {
    LevelObject_RemoveSymbols(ptQTask, &AISquad_Of(ptQTask)->isSymbolRegistered, TASKTYPEDESC_TABLE(aisquad_atSymbols));
}

// Order matters: the actions are flushed while the member list still stands, because ending them
// concerns the members. Targets and events follow, so every reference the squad holds is released
// before its memory goes.
static void AISquad_DeleteHandler(QTask* ptQTask) {
    AISquad* s = AISquad_Of(ptQTask);
    AISquad_ReleaseVoices(s);
    AISquad_LeaveList(s);
    AISquad_FlushActions(s, 1, 1);
    AISquad_ReleaseMembers(s);
    AISquad_FreeScript(s);
    AISquad_ReleaseTargets(s);
    AISquad_DropEvents(s);
    if (LevelQTaskID_Find(ptQTask) >= 0) LevelObject_SendRemoveSymbols(ptQTask);
    AISquad_ResetVoiceTimers();
    // Keeps the natives from reaching a deleted squad through the current pointer if its own
    // script led to the deletion.
    if (aisquad.ptCurrent == s) aisquad.ptCurrent = nullptr;
}

static void AISquad_RunHandler(QTask* ptQTask) { AISquad_Update(AISquad_Of(ptQTask)); }

// Puts a squad back in the list if the remove event had taken it out, then hands the event on,
// since the bodies to be registered are its children.
static void AISquad_DynCubeObjRegisterHandler(QTask* ptQTask, void* pxContext) {
    AISquad* s = AISquad_Of(ptQTask);
    if (!s->isInSquadList) {
        QTaskList_Add(aisquad.ptSquads, ptQTask);
        s->isInSquadList = 1;
    }
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRegisterEvent(), pxContext);
}

static void AISquad_DynCubeObjRemoveHandler(QTask* ptQTask, void* pxContext) {
    AISquad_LeaveList(AISquad_Of(ptQTask));
    QTask_TriggerOptionalEventOnEachChild(ptQTask, DynCubeObj_GetRemoveEvent(), pxContext);
}

// This and the three handlers below do nothing for the squad itself; they pass the event down so
// that the soldiers under it get it.
static void AISquad_MagicObjEnterHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, MagicObj_GetEnterEvent(), pxContext);
}

static void AISquad_DrawComputerHandler(QTask* ptQTask, void* pxContext) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, aisquad.eDrawComputer, pxContext);
}

static void AISquad_ParentChangedHandler(QTask* ptQTask, void*) {
    QTask_TriggerOptionalEventOnEachChild(ptQTask, QTASK_EVENT_PARENTCHANGED, nullptr);
}

static void AISquad_UpdateAttachmentHandler(QTask* ptQTask) {
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, ModelObj_GetUpdateAttachmentEvent());
}

/*
==============================================================================
SAVE GAMES
==============================================================================
*/
static void AISquad_GetSaveListHandler(QTask*, void* pxContext) { *(ParamList**)pxContext = aisquad.ptSaveList; }

// The save list holds anActionStack, not the live atAction entries, so the stack has to be
// prepared for saving before the write and tidied up after it.
static void AISquad_SerializeHandler(QTask* ptQTask, void* pxContext) {
    AISquad* s = AISquad_Of(ptQTask);
    AISquad_PrepareSave(s);
    Serialize_WriteTask(ptQTask, pxContext);
    AISquad_FinishSave(s);
}

static void AISquad_DeSerializeHandler(QTask* ptQTask, void* pxContext) {
    AISquad* s = AISquad_Of(ptQTask);
    // The stack goes without ending members' actions: their brains are restored on their own.
    for (int32 i = 0; i < s->NumActions; i++) AISquad_Release(&s->atAction[i].ptRef);
    // Reset before the read, which brings in the saved number; AISquad_RestoreActions then
    // rebuilds the stack from the words that were read.
    s->NumActions = 0;
    AISquad_ResetVoiceTimers();
    // Targets, voices and events are not in the save list. Their references are released here, so
    // the loaded squad starts without them instead of keeping those of the game it replaces.
    AISquad_ReleaseTargets(s);
    AISquad_ReleaseVoices(s);
    AISquad_DropEvents(s);
    Serialize_ReadTask(ptQTask, pxContext);
    AISquad_RestoreActions(s);
    // Members aren't saved either and are gathered from the children again, all in group 0.
    AISquad_CollectMembers(s);
    AISquad_StoreIndex(s);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void AISquad_RegisterTaskType(void) {
    aisquad.ptSquads = QTaskList_New(AISQUAD_MAX_SQUADS);
    // The map computer's drawing event, when the map computer is there.
    const int32 eDrawComputer = QTask_FindEvent("DrawComputerObject", 1);
    EnumType_Init(&aisquad.tTypes);
    EnumType_AddPattern(&aisquad.tTypes, "AIType_.*");
    // Script File is marked as shown and nothing more, because its value is derived from the level
    // id whenever the task's data is updated.
    static const ParamField atFields[] = {
        PARAM_FIELD("Formation Distance", Real32, AISquad, vFormationDistance, PARAM_FLAGS_ALL),
        PARAM_FIELD_EXTRA("SquadType", EnumInt32, AISquad, eSquadType, PARAM_FLAGS_ALL, &aisquad.tTypes),
        PARAM_FIELD("AlarmTriggerID", Int32, AISquad, nAlarmTriggerID, PARAM_FLAGS_ALL),
        PARAM_FIELD("AlarmControlID", Int32, AISquad, nAlarmControlID, PARAM_FLAGS_ALL),
        PARAM_FIELD("StationaryGunID", Int32, AISquad, nStationaryGunID, PARAM_FLAGS_ALL),
        PARAM_FIELD("Script File", ScriptFile, AISquad, zScriptFile, PARAM_FLAG_SHOWN),
        PARAM_FIELD("Max Run Distance Alarm/Gun (m)", Real32, AISquad, vMaxRunDistance, PARAM_FLAGS_ALL),
        PARAM_FIELD("TargetTimeout (sec)", Int32, AISquad, nTargetTimeout, PARAM_FLAGS_ALL),
        PARAM_FIELD("TenseTimeout (sec)", Int32, AISquad, nTenseTimeout, PARAM_FLAGS_ALL),
    };
    // Most event numbers come from other modules' getters at run time, so this table is built on
    // each call, unlike the static field lists.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, AISquad_CreateHandler},
        {TaskParams_GetUpdateInternalDataEvent(), AISquad_UpdateInternalDataHandler},
        {DynCubeObj_GetRegisterEvent(), AISquad_DynCubeObjRegisterHandler},
        {DynCubeObj_GetRemoveEvent(), AISquad_DynCubeObjRemoveHandler},
        {MagicObj_GetEnterEvent(), AISquad_MagicObjEnterHandler},
        {QTASK_EVENT_PARENTCHANGED, AISquad_ParentChangedHandler},
        {QTASK_EVENT_DELETE, AISquad_DeleteHandler},
        {QTASK_EVENT_RUN, AISquad_RunHandler},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), AISquad_RegisterSymbolsHandler},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), AISquad_RemoveSymbolsHandler},
        {TaskFiles_GetUpdateInternalDataAfterLoadEvent(), AISquad_AfterLoadHandler},
        {ModelObj_GetUpdateAttachmentEvent(), AISquad_UpdateAttachmentHandler},
        {Serialize_GetSerializeParameterListEvent(), AISquad_GetSaveListHandler},
        {Serialize_GetDeSerializeEvent(), AISquad_DeSerializeHandler},
        {Serialize_GetSerializeEvent(), AISquad_SerializeHandler},
    };
    const TaskTypeDesc tDesc = {"AISquad", (int32)sizeof(AISquad), QTask_GetBaseType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &aisquad.ptList};
    aisquad.eType = TaskTypeDesc_Register(&tDesc);
    // Linked separately because the event may not exist; a negative number from the lookup leaves
    // the handler out.
    if (eDrawComputer >= 0) {
        aisquad.eDrawComputer = (uint16)eDrawComputer;
        QTask_LinkQTaskEventHandler(aisquad.eType, aisquad.eDrawComputer, AISquad_DrawComputerHandler, __FILE__, __LINE__);
    }
    static const ParamField atSave[] = {
        PARAM_FIELD("Dead", Bool8, AISquad, Dead, PARAM_FLAGS_ALL),
        PARAM_FIELD("Flags", Int32, AISquad, Flags, PARAM_FLAGS_ALL),
        PARAM_FIELD("TenseTimer", Int32, AISquad, TenseTimer, PARAM_FLAGS_ALL),
        PARAM_FIELD("RushTimer", Int32, AISquad, RushTimer, PARAM_FLAGS_ALL),
        PARAM_FIELD("DisallowIncreaseSuspicionTimer", Int32, AISquad, DisallowIncreaseSuspicionTimer, PARAM_FLAGS_ALL),
        PARAM_FIELD("SuspicionLevel", Int32, AISquad, SuspicionLevel, PARAM_FLAGS_ALL),
        PARAM_FIELD("NumActions", Int32, AISquad, NumActions, PARAM_FLAGS_ALL),
        PARAM_FIELD_ARRAY(AISQUAD_ACTIONS * AISQUAD_SAVE_WORDS, "ActionStack", Int32, AISquad, anActionStack,
                          PARAM_FLAGS_ALL),
    };
    aisquad.ptSaveList = LevelObject_NewSaveList(nullptr, atSave, (int32)Q_ARRAYSIZE(atSave));
    for (const auto& c : aisquad_atConstants) Script_RegisterIntConstant(c.zName, c.nValue);
    for (const auto& n : aisquad_atNatives) {
        // The distance native is the one that returns a float, and it has to be registered as such
        // for scripts to see the fraction.
        if (n.pfHandler == AISquad_GetDistanceToEventNative)
            Script_RegisterFloatFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
        else
            Script_RegisterIntFunction(n.zName, n.pfHandler, nullptr, n.nArguments);
    }
    AISquad_RegisterStateNatives();
    AISquad_ResetVoiceTimers();
    // Optional: without the file the pointer stays null, and AISquad_DefaultHandler just returns
    // 1.
    aisquad.ptDefaultScript = Script_Exists(AISQUAD_DEFAULT_SCRIPT) ? Script_Load(AISQUAD_DEFAULT_SCRIPT) : nullptr;
    aisquad.nSquadState = 0;
    aisquad.nEvent = -1;
    // Scripts get the address of these two variables, so the names must be unregistered again
    // before the type is torn down.
    Script_RegisterIntVariable("AISquad_nSquadState", &aisquad.nSquadState);
    Script_RegisterIntVariable("AISquad_nEvent", &aisquad.nEvent);
}

// Takes down what registration set up. The default script is freed before the natives it may call
// are unregistered, and the squad list goes after the task type.
void AISquad_UnregisterTaskType(void) {
    Script_UnregisterSymbol("AISquad_nEvent");
    Script_UnregisterSymbol("AISquad_nSquadState");
    if (aisquad.ptDefaultScript) Script_Free(aisquad.ptDefaultScript);
    aisquad.ptDefaultScript = nullptr;
    AISquad_UnregisterStateNatives();
    for (const auto& n : aisquad_atNatives) Script_UnregisterSymbol(n.zName);
    ParamList_Free(aisquad.ptSaveList);
    aisquad.ptSaveList = nullptr;
    TaskTypeDesc_Unregister(&aisquad.eType);
    QTaskList_Free(aisquad.ptSquads);
    aisquad.ptSquads = nullptr;
    EnumType_FreeList(&aisquad.tTypes);
    // Back to the starting values, so that a later registration begins with no current squad,
    // script depth zero and the cycle values from the start.
    aisquad.ptCurrent = nullptr;
    aisquad.nScriptDepth = 0;
    aisquad.nNextCycle = 0;
}
