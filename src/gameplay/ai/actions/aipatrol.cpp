// The patrol action: a guard walks the commands of a patrol path through the cursor kept in the
// top entry of his patrol-path stack, so that a patrol restored from a save game or resumed after
// an interruption goes on at the command where it stopped.
#include <cmath>

#include "app/levelqtaskid.h"
#include "gameplay/ai/actions/aimove.h"
#include "gameplay/ai/actions/aimovequeries.h"
#include "gameplay/ai/actions/aimoveactions.h"
#include "gameplay/ai/brain/actionstack.h"
#include "gameplay/ai/nav/patrolpath.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/humans/weapontypeanim.h"
#include "world/anim/animres.h"
#include "world/anim/humananim.h"

#define AIPATROL_DEGREE 0.017453292f
#define AIPATROL_LOOK_HOLD 60
#define AIPATROL_UPPER_BLEND 0.5f  // seconds
#define AIPATROL_IDLE_FIRST 104    // the body's idle fidgets: animation entries 104 to 114
#define AIPATROL_IDLE_COUNT 11
#define AIPATROL_IDLE_BLEND 0.2f   // seconds

// The entry's words: 0 the command timer (-1 on a command's first tick), 1 the crouch flag.
enum { AIPATROL_TIMER = 0, AIPATROL_CROUCH = 1 };
// Block words: 0 the path id, 1 the start command, 2 the aligned-tick counter.
enum { AIPATROL_COUNTER = 2 };

// The top of the stack is the entry at depth minus one, so a depth of 1 gives entry 0. An empty
// stack gives null, which callers must check.
static HumanAIPatrolEntry* AIPatrol_Entry(HumanAI* ptAI) {
    return ptAI->nPatrolPathStackPos > 0 ? &ptAI->atPatrol[ptAI->nPatrolPathStackPos - 1] : nullptr;
}

// Builds a working cursor from the entry's pointers. Advancing it leaves the entry alone until
// AIPatrol_FromCursor writes it back.
static void AIPatrol_ToCursor(const HumanAIPatrolEntry* e, PatrolPathCursor* c) {
    *c = PatrolPathCursor{};
    c->ptPath = PatrolPath_From(e->ptPatrolPath);
    c->ptCurrentCommand = PatrolPathCommand_From(e->ptCurrentCommand);
    c->ptEndAnchor = PatrolPathCommand_From(e->ptLastEndCommand);
}

// Stores each position twice: as pointers, which AIPatrol_ToCursor reads back, and as ids, with -1
// for a null pointer.
static void AIPatrol_FromCursor(HumanAIPatrolEntry* e, const PatrolPathCursor* c) {
    e->ptPatrolPath = c->ptPath ? &c->ptPath->tDynCubeObj.tQObj.tQTask : nullptr;
    e->ptCurrentCommand = c->ptCurrentCommand ? &c->ptCurrentCommand->tQTask : nullptr;
    e->ptLastEndCommand = c->ptEndAnchor ? &c->ptEndAnchor->tQTask : nullptr;
    // Level task ids, as a save game keeps them.
    e->nPatroPath = c->ptPath ? c->ptPath->nPathID : -1;
    e->nCurrentCommandQTaskID = e->ptCurrentCommand ? LevelQTaskID_Find(e->ptCurrentCommand) : -1;
    e->nLastEndCommandQTaskID = e->ptLastEndCommand ? LevelQTaskID_Find(e->ptLastEndCommand) : -1;
}

static int AIPatrol_IsMove(const PatrolPathCommand* c) {
    return c && (c->eCommand == PATROLPATHCOMMAND_WALKTO || c->eCommand == PATROLPATHCOMMAND_RUNTO);
}

// The gait channel flips the gait rather than setting it, so it is pressed only while the
// soldier's mode differs from the wanted one; pressing it regardless would undo the change.
static void AIPatrol_PressGait(HumanAI* ptAI, int isRun) {
    const HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman);
    if (s && (isRun ? s->isWalkMode != 0 : s->isWalkMode == 0)) HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_GAIT, 1.0f);
}

// Whether the human of the level task id is alive and behind the guard.
static int AIPatrol_IsPersonBehind(HumanAI* ptAI, int32 nId) {
    QTask* t = LevelQTaskID_GetTask(nId);
    HumanAIBody b;
    if (!t || !HumanAI_QueryBody(t, &b) || b.isDead) return 0;
    const float* V = ptAI->atView[0].avM;
    const double dx = b.tPosition.vX - ptAI->tBody.tPosition.vX, dy = b.tPosition.vY - ptAI->tBody.tPosition.vY;
    // The sign of the ground-plane dot product with the view's forward axis decides; height is
    // ignored. With forward (0,1) and an offset of (3,-2) the result is -2, so behind; exactly
    // abeam gives 0, not behind.
    return dx * V[1] + dy * V[4] < 0.0;
}

void HumanAI_SetUpperBodyAnimation(HumanAI* ptAI, const char* zName) {
    HumanSoldier* s = HumanSoldier_From(ptAI->tBody.ptHuman);
    if (!s) return;
    QTask* ptBody = HumanSoldier_Task(s);
    if (!zName || !zName[0]) {
        HumanAnim_BlendOutUpperBody(ptBody, AIPATROL_UPPER_BLEND);
        // Only bit 0 changes, here and below; the other bits of the lock word are kept.
        s->isUpperBodyLocked |= 1;
        return;
    }
    s->isUpperBodyLocked &= ~1;
    HumanAnim_PlayUpperBodyByName(ptBody, zName, 0, AIPATROL_UPPER_BLEND);
}

int32 HumanAI_PlayIdleAnimation(HumanAI* ptAI) {
    // Only a soldier's animation-number table reaches entry 114.
    Human* h = HumanSoldier_From(ptAI->tBody.ptHuman) ? Human_From(ptAI->tBody.ptHuman) : nullptr;
    int isIdle = 0;
    const WeaponTypeAnim* ptTable = h ? Human_GetActiveWeaponAnim(h, &isIdle) : nullptr;
    if (!ptTable || !isIdle || !h->pStateAnimTable) return -1;
    // The remainder is 0 to 10, so the entry stays within 104 to 114: a random value of 25 leaves
    // 3 and picks 107.
    int32 nEntry = AIPATROL_IDLE_FIRST + (int32)(HumanAI_Random() % (uint32)AIPATROL_IDLE_COUNT);
    const AnimHeader* ptAnim = WeaponTypeAnim_GetSlot(ptTable, h->pStateAnimTable[nEntry]);
    if (!ptAnim || ptAnim->zName == "stand_lowerbody") nEntry = 0;
    HumanAnim_PlayUpperBodyByIndex(ptAI->tBody.ptHuman, nEntry, 0, AIPATROL_IDLE_BLEND);
    return nEntry;
}

// 1 when the command is done this tick; -1 when the action ended.
static int AIPatrol_Run(HumanAI* ptAI, AIAction* a, HumanAIPatrolEntry* e, PatrolPathCursor* c) {
    PatrolPathCommand* k = c->ptCurrentCommand;
    const int32 p = k->nCommandParameter;
    // A reference into the patrol entry, so that the timer lasts from tick to tick.
    int32& nTimer = e->anWord[AIPATROL_TIMER];
    switch (k->eCommand) {
        case PATROLPATHCOMMAND_ANIMATION:
            // The first tick only presses the channel and reports unfinished. The guard is still
            // in his resting state then, and testing it at once would end the command before the
            // animation began.
            if (nTimer == -1) {
                nTimer = 0;
                HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_SPECIAL, (float)p);
                return 0;
            }
            // Done once the body is back at rest, in the crouched or the standing row according to
            // the crouch flag.
            return HumanAI_IsInBodyState(ptAI, e->anWord[AIPATROL_CROUCH] ? HUMANAI_BODYROW_CROUCH : HUMANAI_BODYROW_STAND);
        case PATROLPATHCOMMAND_DELAY:
            // The end tick is fixed on the first tick and must be passed, not just reached: begun
            // at tick 100 with a parameter of 30, the delay ends at tick 131.
            if (nTimer == -1) nTimer = ptAI->nTick + p;
            return ptAI->nTick > nTimer;
        case PATROLPATHCOMMAND_WALKTO:
        case PATROLPATHCOMMAND_RUNTO: {
            const int isRun = k->eCommand == PATROLPATHCOMMAND_RUNTO;
            // A move ends the crouch, but UpdatePatrol has already pressed the channel for this
            // tick, so the change shows from the next one.
            e->anWord[AIPATROL_CROUCH] = 0;
            if (isRun ? HumanAI_RunToNode(ptAI, p) : HumanAI_WalkToNode(ptAI, p)) return 1;
            // A failed route counts as done, so the patrol goes on to its next command instead of
            // staying on an unreachable node.
            if (ptAI->tRoute.nFlags & AIROUTE_FLAG_FAILED) {
                ptAI->tInput[4] = 0.0f;
                return 1;
            }
            AIPatrol_PressGait(ptAI, isRun);
            return 0;
        }
        case PATROLPATHCOMMAND_CROUCH:
            // Finishes at once; the flag makes UpdatePatrol press the crouch channel on later
            // ticks until a move clears it.
            e->anWord[AIPATROL_CROUCH] = 1;
            return 1;
        case PATROLPATHCOMMAND_LOOKATNODE: {
            const GraphNodeData* n = ptAI->ptGraph ? Graph_GetNode(p, ptAI->ptGraph) : nullptr;
            if (!n) return 1;
            Vector3d t;
            Graph_GetNodeWorldPosition(n, &t);
            int32& nAligned = a->ptData->anWord[AIPATROL_COUNTER];
            // Counts consecutive aligned ticks; a single tick off target starts the count again
            // from 0.
            nAligned = HumanAI_LookAt(ptAI, &t, 3.0f * AIPATROL_DEGREE, 1) ? nAligned + 1 : 0;
            const PatrolPathCommand* x = PatrolPath_PeekNextCommand(c);
            // As the last command, or before a delay, the look takes one tick whether or not the
            // view is aligned yet.
            if (!x || x->eCommand == PATROLPATHCOMMAND_DELAY) return 1;
            // Otherwise the view must hold for 61 aligned ticks in a row, since the count has to
            // exceed 60.
            return nAligned > AIPATROL_LOOK_HOLD;
        }
        case PATROLPATHCOMMAND_QUIT:
            HumanAI_EndAction(a, ptAI);
            // Tells UpdatePatrol to return without advancing the cursor or using the action again.
            return -1;
        case PATROLPATHCOMMAND_WAIT_FOR_PERSON:
            // A missing or dead person does not count as behind, so the wait then ends at once.
            return !AIPatrol_IsPersonBehind(ptAI, p);
        case PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION:
            return PatrolPathCommand_EvaluateExpression(k) != 0;
        case PATROLPATHCOMMAND_SET_UPPERBODY_ANIM:
            HumanAI_SetUpperBodyAnimation(ptAI, k->zCommandText);
            return 1;
        default:
            return 0;
    }
}

// Each tick copies the top entry into a local cursor and runs its current command. Only a finished
// command advances the cursor, stores it and sends the event.
static void AIAction_UpdatePatrol(HumanAI* ptAI, AIAction* a) {
    if (a->pfStep) a->pfStep(ptAI, a);
    HumanAIPatrolEntry* e = AIPatrol_Entry(ptAI);
    if (!e) return HumanAI_EndAction(a, ptAI);
    PatrolPathCursor c;
    AIPatrol_ToCursor(e, &c);
    if (!c.ptPath || !c.ptCurrentCommand) return HumanAI_EndAction(a, ptAI);
    if (e->anWord[AIPATROL_CROUCH]) HumanAI_SetChannel(ptAI, HUMANAI_CHANNEL_CROUCH, 1.0f);
    const int r = AIPatrol_Run(ptAI, a, e, &c);
    if (r <= 0) return;
    // Must look ahead before the cursor advances; afterwards the peek would be one command too
    // far.
    if (AIPatrol_IsMove(PatrolPath_PeekNextCommand(&c))) ptAI->tInput[4] = 1.0f;  // no stop between nodes
    PatrolPathCommand* n = PatrolPath_NextCommand(&c);
    AIPatrol_FromCursor(e, &c);
    // Gives the next command its first tick; a leftover value would make an animation or delay
    // skip its setup.
    e->anWord[AIPATROL_TIMER] = -1;
    a->ptData->anWord[AIPATROL_COUNTER] = 0;
    AIEvent tDone{};
    tDone.eType = AIEVENT_PATROLCOMMANDPROCESSED;
    tDone.nTeam = -1;
    tDone.hasNoPosition = 1;
    // Sent after the entry is stored, so it already holds the new position; the last command of a
    // round is reported too.
    HumanAI_SendEvent(&ptAI->tQTask, &tDone);
    if (!n) HumanAI_EndAction(a, ptAI);  // the round is over
}

static void AIAction_EndPatrol(HumanAI* ptAI, AIAction*) { HumanAI_PopPatrolPath(ptAI); }

void AIAction_StartPatrol(HumanAI* ptAI, AIAction* a) {
    a->pfKind = AIAction_StartPatrol;
    HumanAI_UseIdleView(ptAI);
    if (!a->ptData) return HumanAI_EndAction(a, ptAI);
    a->ptData->anWord[AIPATROL_COUNTER] = 0;
    a->pfUpdate = AIAction_UpdatePatrol;
    a->pfEnd = AIAction_EndPatrol;
    if (HumanAIPatrolEntry* e = AIPatrol_Entry(ptAI)) {
        // An entry whose path still holds its command is resumed, and the path id and start
        // command in the block are not read. Otherwise the entry is stale and is popped before a
        // new one is made.
        if (PatrolPath_HasCommand(PatrolPath_From(e->ptPatrolPath), e->ptCurrentCommand)) {
            // A delay therefore runs its full length again, while the crouch flag keeps its value.
            e->anWord[AIPATROL_TIMER] = -1;  // the command it stopped at starts again
            return;
        }
        HumanAI_PopPatrolPath(ptAI);
    }
    if (ptAI->nPatrolPathStackPos >= HUMANAI_PATROL_STACK) return HumanAI_EndAction(a, ptAI);
    PatrolPathCursor c;
    PatrolPath_InitCursor(&c, a->ptData->anWord[0], a->ptData->anWord[1]);
    if (!c.ptPath) {
        // Nothing was pushed for this action, so the end callback must not pop an entry.
        a->pfEnd = nullptr;
        return HumanAI_EndAction(a, ptAI);
    }
    // The entry pushed here becomes the one AIPatrol_Entry returns, and AIAction_EndPatrol pops
    // it.
    HumanAIPatrolEntry* e = &ptAI->atPatrol[ptAI->nPatrolPathStackPos++];
    *e = HumanAIPatrolEntry{};
    AIPatrol_FromCursor(e, &c);
    e->anWord[AIPATROL_TIMER] = -1;
    e->anWord[AIPATROL_CROUCH] = 0;
}
