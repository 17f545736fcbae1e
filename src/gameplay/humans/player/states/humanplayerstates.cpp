// The player's state tables: one row per state {id, name, init, exit}, the body's anim table and
// its two double-tap sequences, the signal words the pre-updates compute, the stub every state not
// yet written points at, and the states written so far (the standing family; the hands' states are
// humanplayeraction.cpp's).
// The tables are filled once at registration and never change while the game runs.
#include "gameplay/humans/player/states/humanplayerstates.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/data/weapontype.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/humans/humancollide.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeractivate.h"
#include "gameplay/humans/player/states/humanplayerhit.h"
#include "gameplay/humans/player/states/humanplayerlook.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "world/anim/humananim.h"

// Holds the tables that drive the player's two state machines, body and hands, and computes the
// signal word each of them reads. The tables have to be filled once before a getter hands them
// out. A pre-update turns the input channels into signal bits, keeping those that other code sets,
// and the state updates then test these bits to choose the next state. An init plays the entry
// animation and installs its own update as the machine's current function. Small facts that must
// outlast a tick, such as how a crouch began, sit in the player's scratch context.
static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
// The result can be null, so the callers here test it before use.
static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }

/*
==============================================================================
THE STUB OF STATES NOT WRITTEN YET
==============================================================================
*/
static uint8 humanplayerstates_abReported[2][HUMANPLAYER_BODY_STATES];

// Leaves the state untouched, so a machine parked here moves on only when other code sets its
// state.
static void HumanPlayer_StayInState(StateMachine*, QTask*) {}

// The init of every state whose behaviour belongs to a later piece of work: it says so once per
// state id and stays in the state, so that a missing state is seen, never played by a stand-in.
static void HumanPlayer_InitStateNotBuilt(StateMachine* ptMachine, QTask* ptOwner) {
    // The same stub serves both machines; the address of the hands' machine tells them apart and
    // picks the row of the report table.
    const int isAction = ptMachine == &P(ptOwner)->Action;
    const int32 nState = ptMachine->nStateState;
    // The unsigned cast also turns negative ids away, since -1 becomes a huge number and fails the
    // range test.
    if ((uint32)nState < HUMANPLAYER_BODY_STATES && !humanplayerstates_abReported[isAction][nState]) {
        humanplayerstates_abReported[isAction][nState] = 1;
        fprintf(stderr, "HumanPlayer: state %s not built\n",
                isAction ? HumanPlayer_GetActionStateName(nState) : HumanPlayer_GetBodyStateName(nState));
    }
    ptMachine->pfCurrent = HumanPlayer_StayInState;
}

// After this each unbuilt state reports itself once more.
void HumanPlayer_ResetStubReports(void) { memset(humanplayerstates_abReported, 0, sizeof(humanplayerstates_abReported)); }

/*
==============================================================================
TRANSITIONS
==============================================================================
*/
int HumanPlayer_SetBodyState(HumanPlayer* p, int32 nState) {
    // The body's machine lies in the Human part and the hands' machine in the player itself; each
    // is passed with the state count of its own tables.
    return StateMachine_SetState(&p->tHuman.State, T(p), nState, HUMANPLAYER_BODY_STATES);
}
int HumanPlayer_SetActionState(HumanPlayer* p, int32 nState) {
    return StateMachine_SetState(&p->Action, T(p), nState, HUMANPLAYER_ACTION_STATES);
}

/*
==============================================================================
THE STANDING FAMILY (Stand, StandTurn)
==============================================================================
*/
#define HUMANPLAYER_STAND_BRAKE 118.76579f  // units a tick per tick: the standing states brake to a stop
#define HUMANPLAYER_ENTRY_BLEND 0.2f        // seconds

// A set bit means that the stance or move is permitted at the present place.
static int HumanPlayer_IsAllowed(HumanPlayer* p, uint8 nSide) { return (p->tHuman.nCollisionSides & nSide) != 0; }

// The prone-fit test: the object pass from the player's position to itself with the lying pose;
// a blocked move (signal 0x4) means there is no room to lie down.
static int HumanPlayer_FitsProne(HumanPlayer* p) {
    // The collision pass reads the pose from the human, so the pose is swapped for the call and
    // put back right after it. Start and target are local copies of one position, and the
    // correction is dropped, so the test serves only to obtain the signal.
    Human* h = &p->tHuman;
    const int32 ePose = h->ePose;
    Vector3d tStart = *Human_GetPosition(h), tTarget = tStart;
    Vector3 tCorrection{};
    int32 bSignal = 0;
    h->ePose = HUMAN_POSE_PRONE;
    Human_CollideObjects(h, &tStart, &tTarget, &tCorrection, &bSignal);
    // Must run before any return, or the player would be left lying in a standing state.
    h->ePose = ePose;
    return (bSignal & HUMAN_SIGNAL_WALL) == 0;
}

static void HumanPlayer_EnterStanding(HumanPlayer* p, int32 nAnimEntry) {
    Human* h = &p->tHuman;
    h->ePose = HUMAN_POSE_STAND;
    // A human without a full-body animation still gets the pose and the requests below.
    if (h->tAnimState.ptFullBody) HumanAnim_PlayFullBodyByIndex(T(p), nAnimEntry, 0, HUMANPLAYER_ENTRY_BLEND);
    p->eRequestedUpperBody = 1;
    HumanPlayer_SetPrecisionType(p, 0);
}

// The rules the standing family shares, in their order; 1 when one of them left the state.
static int HumanPlayer_UpdateStanding(HumanPlayer* p) {
    // Braking comes before the rules, so the tick that leaves the state has been slowed as well.
    HumanPlayer_SteerCarryVelocity(p, 0.0f, HUMANPLAYER_STAND_BRAKE, 0.0f, HUMANPLAYER_STAND_BRAKE);
    const int32 b = p->tHuman.State.bStateSignal;
    int32 nNext = -1;
    // The first rule that matches wins. Death comes before everything, and deep water before the
    // ground test, so that a player afloat swims instead of falling. A hit is looked at only on
    // the ground, and the stance keys go before movement and jumping.
    if (b & HUMAN_SIGNAL_DEATH) nNext = HUMANPLAYER_STATE_DEATH;
    else if (b & HUMANPLAYER_SIGNAL_DEEP_WATER) nNext = HUMANPLAYER_STATE_SWIM_TREAD_WATER;
    else if (!(b & HUMAN_SIGNAL_ON_GROUND)) nNext = HUMANPLAYER_STATE_FALL;
    else if (b & HUMANPLAYER_SIGNAL_HIT) nNext = HUMANPLAYER_STATE_HIT;
    else if (b & HUMANPLAYER_SIGNAL_LOWER_STANCE) {
        // Zero marks a crouch begun with the stance key.
        p->tStateContext[4] = 0;  // isCrouchKeyHeld
        nNext = HUMANPLAYER_STATE_CROUCH;
    } else if (((b & HUMANPLAYER_SIGNAL_CROUCH) || !HumanPlayer_IsAllowed(p, HUMAN_SIDE_STAND)) &&
               HumanPlayer_IsAllowed(p, HUMAN_SIDE_CROUCH)) {
        // One marks a crouch begun by holding Crouch, and also one forced because there is no room
        // to stand. It must be written before the state changes, as the next state's init may
        // already read it.
        p->tStateContext[4] = 1;
        nNext = HUMANPLAYER_STATE_CROUCH;
    } else if ((b & HUMANPLAYER_SIGNAL_LIE_DOWN) && HumanPlayer_IsAllowed(p, HUMAN_SIDE_PRONE) && HumanPlayer_FitsProne(p))
        nNext = HUMANPLAYER_STATE_PRONE;
    else if (b & (HUMANPLAYER_SIGNAL_MOVE_FORWARDS | HUMANPLAYER_SIGNAL_MOVE_BACKWARDS | HUMANPLAYER_SIGNAL_MOVE_RIGHT |
                  HUMANPLAYER_SIGNAL_MOVE_LEFT)) {
        // Forwards is tested first, then backwards, right and left. Forwards and right held
        // together therefore start as RunForward, and two opposite keys resolve to the earlier
        // one.
        const int isWalk = (b & HUMAN_SIGNAL_WALKING) != 0;
        const int32 nRun = (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS)    ? HUMANPLAYER_STATE_RUN_FORWARD
                           : (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) ? HUMANPLAYER_STATE_RUN_BACKWARD
                           : (b & HUMANPLAYER_SIGNAL_MOVE_RIGHT)     ? HUMANPLAYER_STATE_RUN_RIGHT
                                                                     : HUMANPLAYER_STATE_RUN_LEFT;
        // Walks lie in the table in the same order as the runs, 11 - 3 = 8 ids further on:
        // RunBackward 6 gives WalkBackward 14, and RunLeft 10 gives WalkLeft 18. Reordering either
        // group breaks this sum.
        nNext = isWalk ? nRun + (HUMANPLAYER_STATE_WALK_FORWARD - HUMANPLAYER_STATE_RUN_FORWARD) : nRun;
    } else if ((b & HUMANPLAYER_SIGNAL_JUMP) && HumanPlayer_IsAllowed(p, HUMAN_SIDE_JUMP))
        nNext = HUMANPLAYER_STATE_JUMP;
    // -1 means that no rule matched; it cannot be 0, because 0 is Stand's own id.
    if (nNext < 0) return 0;
    HumanPlayer_SetBodyState(p, nNext);
    return 1;
}

static void HumanPlayer_UpdateStateStand(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // A shared rule has already changed the state, so going on could replace its choice with
    // StandTurn.
    if (HumanPlayer_UpdateStanding(p)) return;
    // Turning is the weakest reason to leave: it counts only when none of the shared rules
    // applied.
    if (ptMachine->bStateSignal & HUMANPLAYER_SIGNAL_TURN) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_STAND_TURN);
}

// The entry of Stand plays anim entry 2, the lower-body variant of "tense": the upper body is the
// hands' (the weapon states').
static void HumanPlayer_InitStateStand(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer_EnterStanding(P(ptOwner), 2);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateStand;
}

// StandTurn's scratch word: the turn animation has played once (isTurnDone).
#define HUMANPLAYER_CONTEXT_TURN_DONE 8

static void HumanPlayer_UpdateStateStandTurn(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    if (HumanPlayer_UpdateStanding(p)) return;
    // The end-of-animation bit is worked out afresh by each pre-update, so its first appearance is
    // remembered in the scratch byte.
    if (ptMachine->bStateSignal & HUMANPLAYER_SIGNAL_ANIM_END) p->tStateContext[HUMANPLAYER_CONTEXT_TURN_DONE] = 1;
    // Both conditions are needed. If the key is let go on tick 5 and the animation ends on tick
    // 12, Stand follows on tick 12; if the key is still held then, Stand follows on the first tick
    // without it.
    if (p->tStateContext[HUMANPLAYER_CONTEXT_TURN_DONE] && !(ptMachine->bStateSignal & HUMANPLAYER_SIGNAL_TURN))
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_STAND);
}

static void HumanPlayer_InitStateStandTurn(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // The context outlives the state, so a 1 left from an earlier turn would end this one as soon
    // as the key is released.
    p->tStateContext[HUMANPLAYER_CONTEXT_TURN_DONE] = 0;
    // The state id doubles as the index into the animation table.
    HumanPlayer_EnterStanding(p, HUMANPLAYER_STATE_STAND_TURN);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateStandTurn;
}

/*
==============================================================================
THE TABLES
==============================================================================
*/
struct HumanPlayerStateRow {
    // The body ids have gaps (2, 25 and 34 among them), so a row's place in the array says nothing
    // about its id.
    int32 nState;
    const char* zName;
    StateMachineFunction pfInit;  // null: the stub
    // Null when leaving the state needs no cleanup.
    StateMachineFunction pfExit;
};

// Every body state of the player; Jump and Crawl have exits of their own.
static const HumanPlayerStateRow humanplayerstates_atBody[] = {
    {0, "Stand", HumanPlayer_InitStateStand, nullptr},
    {1, "StandTurn", HumanPlayer_InitStateStandTurn, nullptr},
    {3, "RunForward", HumanPlayer_InitStateMove, nullptr},
    {4, "RunForwardRight", HumanPlayer_InitStateMove, nullptr},
    {5, "RunForwardLeft", HumanPlayer_InitStateMove, nullptr},
    {6, "RunBackward", HumanPlayer_InitStateMove, nullptr},
    {7, "RunBackwardRight", HumanPlayer_InitStateMove, nullptr},
    {8, "RunBackwardLeft", HumanPlayer_InitStateMove, nullptr},
    {9, "RunRight", HumanPlayer_InitStateMove, nullptr},
    {10, "RunLeft", HumanPlayer_InitStateMove, nullptr},
    {11, "WalkForward", HumanPlayer_InitStateMove, nullptr},
    {12, "WalkForwardRight", HumanPlayer_InitStateMove, nullptr},
    {13, "WalkForwardLeft", HumanPlayer_InitStateMove, nullptr},
    {14, "WalkBackward", HumanPlayer_InitStateMove, nullptr},
    {15, "WalkBackwardRight", HumanPlayer_InitStateMove, nullptr},
    {16, "WalkBackwardLeft", HumanPlayer_InitStateMove, nullptr},
    {17, "WalkRight", HumanPlayer_InitStateMove, nullptr},
    {18, "WalkLeft", HumanPlayer_InitStateMove, nullptr},
    {19, "Swim", HumanPlayer_InitStateSwim, nullptr},
    {20, "SwimBackward", HumanPlayer_InitStateSwim, nullptr},
    {21, "SwimTreadWater", HumanPlayer_InitStateSwim, nullptr},
    {22, "SwimDeath", HumanPlayer_InitStateDeath, nullptr},
    {23, "Crouch", HumanPlayer_InitStateCrouchFamily, nullptr},
    {24, "CrouchTurn", HumanPlayer_InitStateCrouchFamily, nullptr},
    {26, "CrouchForward", HumanPlayer_InitStateCrouchFamily, nullptr},
    {27, "CrouchForwardRight", HumanPlayer_InitStateCrouchFamily, nullptr},
    {28, "CrouchForwardLeft", HumanPlayer_InitStateCrouchFamily, nullptr},
    {29, "CrouchBackward", HumanPlayer_InitStateCrouchFamily, nullptr},
    {30, "CrouchBackwardRight", HumanPlayer_InitStateCrouchFamily, nullptr},
    {31, "CrouchBackwardLeft", HumanPlayer_InitStateCrouchFamily, nullptr},
    {32, "CrouchRight", HumanPlayer_InitStateCrouchFamily, nullptr},
    {33, "CrouchLeft", HumanPlayer_InitStateCrouchFamily, nullptr},
    {36, "Jump", HumanPlayer_InitStateJump, HumanPlayer_ExitStateJump},
    {37, "Fall", HumanPlayer_InitStateFall, nullptr},
    {38, "ActivateDoor", HumanPlayer_InitStateActivateDoor, HumanPlayer_ExitStateActivate},
    {39, "ActivateCabinet", HumanPlayer_InitStateActivateCabinet, HumanPlayer_ExitStateActivate},
    {40, "ActivateTerminal", HumanPlayer_InitStateActivateTerminal, HumanPlayer_ExitStateActivate},
    {41, "ActivateStationaryGun", HumanPlayer_InitStateActivateStationaryGun, nullptr},
    {42, "ActivateGenericTBA", HumanPlayer_InitStateActivateGenericTBA, HumanPlayer_ExitStateActivate},
    {43, "ActivateC4BombTBA", HumanPlayer_InitStateActivateC4BombTBA, HumanPlayer_ExitStateActivateC4BombTBA},
    {44, "ActivatePlaceExplosiveTBA", HumanPlayer_InitStateActivatePlaceExplosiveTBA, HumanPlayer_ExitStateActivate},
    {45, "ClimbLadder", HumanPlayer_InitStateClimbLadder, nullptr},
    {46, "EnterLadderTop", HumanPlayer_InitStateEnterLadderTop, nullptr},
    {47, "LeaveLadderTop", HumanPlayer_InitStateLeaveLadderTop, nullptr},
    {48, "SlideLadder", HumanPlayer_InitStateSlideLadder, nullptr},
    {49, "ClimbFence", HumanPlayer_InitStateClimbFence, nullptr},
    {50, "ClimbWire", HumanPlayer_InitStateClimbWire, nullptr},
    {51, "SlideWire", HumanPlayer_InitStateSlideWire, nullptr},
    {52, "FreeLook", HumanPlayer_InitStateFreeLook, nullptr},
    {53, "MissionComputer", HumanPlayer_InitStateMissionComputer, HumanPlayer_ExitStateMissionComputer},
    {54, "Hit", HumanPlayer_InitStateHit, nullptr},
    {55, "Death", HumanPlayer_InitStateDeath, nullptr},
    {56, "WaitForSpawn", HumanPlayer_InitStateWaitForSpawn, nullptr},
    {57, "Spectate", HumanPlayer_InitStateSpectate, nullptr},
    {75, "Prone", HumanPlayer_InitStateProne, nullptr},
    {80, "Crawl", HumanPlayer_InitStateCrawl, HumanPlayer_ExitStateCrawl},
    {108, "SilentKill", HumanPlayer_InitStateSilentKill, HumanPlayer_ExitStateActivate},
};
// Counts rows only. Two rows with the same id would pass, and the later one would overwrite the
// earlier when the tables are filled.
static_assert(Q_ARRAYSIZE(humanplayerstates_atBody) == 57, "the player has 57 body states");

// The ids run from 0 to 10 without a gap, so the rows fill each slot of the hands' tables.
static const HumanPlayerStateRow humanplayerstates_atAction[] = {
    {0, "Lowered", HumanPlayer_InitActionLowered, nullptr},
    {1, "Ready", HumanPlayer_InitActionReady, nullptr},
    {2, "Fire", HumanPlayer_InitActionFire, nullptr},
    {3, "Disabled", HumanPlayer_InitActionDisabled, nullptr},
    {4, "FireRecover", HumanPlayer_InitActionFireRecover, nullptr},
    {5, "Reload", HumanPlayer_InitActionReload, nullptr},
    {6, "ChangeWeapon", HumanPlayer_InitActionChangeWeapon, nullptr},
    {7, "FreeLook", HumanPlayer_InitActionFreeLook, nullptr},
    {8, "MissionComputer", HumanPlayer_InitActionMissionComputer, nullptr},
    {9, "DryFire", HumanPlayer_InitActionDryFire, nullptr},
    {10, "ThrowGrenade", HumanPlayer_InitActionThrowGrenade, nullptr},
};
// A new action state needs both a higher count and a row here, or the build stops.
static_assert(Q_ARRAYSIZE(humanplayerstates_atAction) == HUMANPLAYER_ACTION_STATES, "one row per action state");

// Animation numbers by body state id; the ids without a player state serve the remote bodies.
static const int32 humanplayerstates_anAnim[HUMANPLAYER_BODY_STATES] = {
    60,  1,   61,  5,   9,   8,   10,  12,  11,  7,   6,   13,  17,  16,  18,  20,  19,  15,  14,  229, 230, 231,
    232, 100, 119, 101, 102, 106, 105, 107, 109, 108, 104, 103, 100, 193, 52,  0,   0,   0,   0,   21,  0,   0,
    0,   136, 137, 138, 139, 140, 141, 142, 0,   100, 143, 215, 0,   0,   170, 215, 215, 176, 173, 167, 164, 215,
    215, 215, 117, 54,  55,  57,  56,  58,  21,  120, 121, 122, 123, 124, 128, 126, 187, 78,  79,  80,  81,  233,
    234, 60,  235, 236, 215, 216, 217, 218, 219, 220, 209, 210, 199, 200, 201, 202, 203, 204, 228, 237, 0,
};

// The rows above spread out by state id, so that a machine can index them directly. Static storage
// keeps the pointers given out by the getters valid.
static struct {
    // Null at ids without a row; the stub stands only where a row exists without an init.
    StateMachineFunction apfBodyInit[HUMANPLAYER_BODY_STATES];
    StateMachineFunction apfBodyExit[HUMANPLAYER_BODY_STATES];
    StateMachineFunction apfActionInit[HUMANPLAYER_ACTION_STATES];
    // Null throughout, as no action row names an exit.
    StateMachineFunction apfActionExit[HUMANPLAYER_ACTION_STATES];
    const char* azBodyName[HUMANPLAYER_BODY_STATES];
    const char* azActionName[HUMANPLAYER_ACTION_STATES];
} humanplayerstates;

// The double taps: present, absent within 6 ticks, present within 6, absent within 6.
static const StateSequenceStep humanplayerstates_atFireTap[] = {
    {1, 0, HUMANPLAYER_SIGNAL_FIRE}, {0, 6, HUMANPLAYER_SIGNAL_FIRE}, {1, 6, HUMANPLAYER_SIGNAL_FIRE}, {0, 6, HUMANPLAYER_SIGNAL_FIRE}};
// Each step gives present or absent, the ticks allowed and the signal. With 6 ticks for each of
// the last three steps, the whole double tap may take up to 18 ticks after the first press.
static const StateSequenceStep humanplayerstates_atNextTap[] = {{1, 0, HUMANPLAYER_SIGNAL_NEXT_WEAPON},
                                                                {0, 6, HUMANPLAYER_SIGNAL_NEXT_WEAPON},
                                                                {1, 6, HUMANPLAYER_SIGNAL_NEXT_WEAPON},
                                                                {0, 6, HUMANPLAYER_SIGNAL_NEXT_WEAPON}};
// The leading 4 is the number of steps and must follow the length of the step array it stands
// beside.
static const StateSequence humanplayerstates_atSequences[] = {{4, humanplayerstates_atFireTap},
                                                             {4, humanplayerstates_atNextTap}};

void HumanPlayer_InitStateTables(void) {
    // Clears what an earlier call left, so filling the tables again gives the same result.
    memset(&humanplayerstates, 0, sizeof(humanplayerstates));
    // Ids without a row get an empty name in place of null, so they can be printed.
    for (const char*& z : humanplayerstates.azBodyName) z = "";
    for (const HumanPlayerStateRow& r : humanplayerstates_atBody) {
        // The stub goes in only for listed states. A gap such as id 2 keeps its null init, which
        // is how it is told apart from a state that is known but not built.
        humanplayerstates.apfBodyInit[r.nState] = r.pfInit ? r.pfInit : HumanPlayer_InitStateNotBuilt;
        humanplayerstates.apfBodyExit[r.nState] = r.pfExit;
        humanplayerstates.azBodyName[r.nState] = r.zName;
    }
    for (const HumanPlayerStateRow& r : humanplayerstates_atAction) {
        humanplayerstates.apfActionInit[r.nState] = r.pfInit ? r.pfInit : HumanPlayer_InitStateNotBuilt;
        humanplayerstates.azActionName[r.nState] = r.zName;
    }
}

const StateMachineFunction* HumanPlayer_GetBodyInitTable(void) { return humanplayerstates.apfBodyInit; }
const StateMachineFunction* HumanPlayer_GetBodyExitTable(void) { return humanplayerstates.apfBodyExit; }
const StateMachineFunction* HumanPlayer_GetActionInitTable(void) { return humanplayerstates.apfActionInit; }
const StateMachineFunction* HumanPlayer_GetActionExitTable(void) { return humanplayerstates.apfActionExit; }
// Indexed by animation entry, which for most states is the state id: Crouch, 23, gives animation
// 100 and Prone, 75, gives 120. Stand is an exception, for it plays entry 2, animation 61.
const int32* HumanPlayer_GetBodyAnimTable(void) { return humanplayerstates_anAnim; }
const StateSequence* HumanPlayer_GetBodySequences(int32* pnCount) {
    *pnCount = (int32)Q_ARRAYSIZE(humanplayerstates_atSequences);
    // The array is static, so the caller must not free it; its length goes out through the
    // pointer, which has to be valid.
    return humanplayerstates_atSequences;
}

const char* HumanPlayer_GetBodyStateName(int32 nState) {
    // The null test covers a call before the tables are filled; after that each body id has at
    // least an empty name.
    if ((uint32)nState >= HUMANPLAYER_BODY_STATES || !humanplayerstates.azBodyName[nState]) return "";
    return humanplayerstates.azBodyName[nState];
}
const char* HumanPlayer_GetActionStateName(int32 nState) {
    if ((uint32)nState >= HUMANPLAYER_ACTION_STATES || !humanplayerstates.azActionName[nState]) return "";
    return humanplayerstates.azActionName[nState];
}
int HumanPlayer_IsBodyStateBuilt(int32 nState) {
    // Null has to be ruled out first: the body ids have gaps, and a null init differs from the
    // stub without being a built state.
    return (uint32)nState < HUMANPLAYER_BODY_STATES && humanplayerstates.apfBodyInit[nState] &&
           humanplayerstates.apfBodyInit[nState] != HumanPlayer_InitStateNotBuilt;
}
int HumanPlayer_IsActionStateBuilt(int32 nState) {
    // Once the tables are filled no null test is needed here, since the action ids have no gaps.
    return (uint32)nState < HUMANPLAYER_ACTION_STATES &&
           humanplayerstates.apfActionInit[nState] != HumanPlayer_InitStateNotBuilt;
}

/*
==============================================================================
THE SIGNAL WORDS
==============================================================================
*/
// The bits others set (collision, hits, death, animation triggers, deep water) carry over.
#define HUMANPLAYER_SIGNAL_KEPT                                                                                        \
    (0x2 | 0x4 | 0x8 | 0x10 | 0x10000 | 0x20000 | 0x40000 | 0x100000 | 0x200000 | 0x400000 | 0x800000 | 0x40000000 | \
     (int32)0x80000000)

// True on the one tick a channel leaves zero, so a key kept down counts once.
static int HumanPlayer_IsEdge(const Human* h, int32 nChannel) {
    return h->avChannel[nChannel] != 0.0f && h->avLastChannel[nChannel] == 0.0f;
}
// Any value but zero counts, negative ones included, so a turn to either side is held.
static int HumanPlayer_IsHeld(const Human* h, int32 nChannel) { return h->avChannel[nChannel] != 0.0f; }

#define WEAPONCATEGORY_LASER_DESIGNATOR 10

static int32 HumanPlayer_ActiveCategory(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    // -1 stands for no handler or no active weapon and matches no real category, so callers can
    // compare without a further check.
    return ptType ? ptType->eCategory : -1;
}

// The active weapon's alternate fire type is a zoom (a task type derived from "Zoom").
static int HumanPlayer_IsZoomFireType(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    const uint16 eZoom = QTaskType_Find("Zoom");
    // The sign is tested before the cast below, because a fire type of -1 would become 65535 as a
    // uint16 and be looked up as a task type.
    if (!ptType || eZoom == QTASK_TYPE_UNDEFINED || ptType->atSlot[1].eFireType < 0) return 0;
    return QTask_IsQTaskTypeDerived((uint16)ptType->atSlot[1].eFireType, eZoom);
}

static int HumanPlayer_IsZoomed(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    // A zoom mode left on does not count when the active weapon's alternate fire is something
    // other than a zoom.
    return ptHandler && Weapon_GetZoomMode(ptHandler) != 0 && HumanPlayer_IsZoomFireType(p);
}

// The stance, crouch, jump and weapon-key bits both machines compute alike.
static int32 HumanPlayer_CommonSignals(HumanPlayer* p, int32 b) {
    Human* h = &p->tHuman;
    // Here and below, input that disturbs the aim sets nPerfectShotTimer back to zero.
    if (HumanPlayer_IsEdge(h, HUMANINPUT_RAISE_STANCE)) { b |= HUMANPLAYER_SIGNAL_RAISE_STANCE; p->nPerfectShotTimer = 0; }
    if (HumanPlayer_IsEdge(h, HUMANINPUT_LOWER_STANCE)) { b |= HUMANPLAYER_SIGNAL_LOWER_STANCE; p->nPerfectShotTimer = 0; }
    if (HumanPlayer_IsEdge(h, HUMANINPUT_TOGGLE_STAND_LIE)) {
        // One key serves both ways: lying down it asks to stand up, in any other pose to lie down.
        b |= h->ePose == HUMAN_POSE_PRONE ? HUMANPLAYER_SIGNAL_STAND_UP : HUMANPLAYER_SIGNAL_LIE_DOWN;
        p->nPerfectShotTimer = 0;
    }
    // Changing between walk and run leaves the timer alone; the movement keys reset it themselves.
    if (HumanPlayer_IsHeld(h, HUMANINPUT_MODIFY_WALK_RUN)) b |= HUMANPLAYER_SIGNAL_MODIFY_WALK_RUN;
    if (HumanPlayer_IsHeld(h, HUMANINPUT_CROUCH)) b |= HUMANPLAYER_SIGNAL_CROUCH;
    // The timer is reset only when the crouch input changes. Holding Crouch steadily keeps the
    // signal set and still lets the timer run.
    if (h->avChannel[HUMANINPUT_CROUCH] != h->avLastChannel[HUMANINPUT_CROUCH]) p->nPerfectShotTimer = 0;
    // Jump is read as held, so the signal stays set and the timer stays at zero for as long as the
    // key is down.
    if (HumanPlayer_IsHeld(h, HUMANINPUT_JUMP)) { b |= HUMANPLAYER_SIGNAL_JUMP; p->nPerfectShotTimer = 0; }
    if (HumanPlayer_IsHeld(h, HUMANINPUT_NEXT_WEAPON)) { b |= HUMANPLAYER_SIGNAL_NEXT_WEAPON; p->nPerfectShotTimer = 0; }
    return b;
}

static int32 HumanPlayer_MoveSignals(HumanPlayer* p, int32 b) {
    static const struct { int32 nChannel, nBit; } atMove[] = {
        {HUMANINPUT_MOVE_LEFT, HUMANPLAYER_SIGNAL_MOVE_LEFT},
        {HUMANINPUT_MOVE_RIGHT, HUMANPLAYER_SIGNAL_MOVE_RIGHT},
        {HUMANINPUT_MOVE_FORWARDS, HUMANPLAYER_SIGNAL_MOVE_FORWARDS},
        {HUMANINPUT_MOVE_BACKWARDS, HUMANPLAYER_SIGNAL_MOVE_BACKWARDS},
    };
    // Opposite keys may both set their bits; the states decide which one counts.
    for (const auto& t : atMove)
        if (HumanPlayer_IsHeld(&p->tHuman, t.nChannel)) { b |= t.nBit; p->nPerfectShotTimer = 0; }
    return b;
}

void HumanPlayer_PreUpdateBody(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    WeaponHandler* ptHandler = Handler(p);
    // All other bits start from zero and are rebuilt below, so a released key loses its signal
    // without being cleared by hand.
    int32 b = ptMachine->bStateSignal & HUMANPLAYER_SIGNAL_KEPT;
    if (HumanPlayer_IsHeld(h, HUMANINPUT_TURN)) b |= HUMANPLAYER_SIGNAL_TURN;
    // The animation is asked only when a full body exists.
    if (h->tAnimState.ptFullBody && HumanAnim_IsFullBodyEnded(ptOwner)) b |= HUMANPLAYER_SIGNAL_ANIM_END;
    // The held key inverts the player's setting. With isWalk 0 and the key up, or isWalk 1 and the
    // key down, the two agree and he runs; if they differ he walks. The comparison relies on
    // isWalk being 0 or 1.
    if ((int)p->isWalk == (int)HumanPlayer_IsHeld(h, HUMANINPUT_MODIFY_WALK_RUN)) {
        h->isRunning = 1;
        b &= ~HUMAN_SIGNAL_WALKING;
    } else {
        h->isRunning = 0;
        b |= HUMAN_SIGNAL_WALKING;
    }
    b = HumanPlayer_MoveSignals(p, b);
    const int isDesignator = HumanPlayer_ActiveCategory(p) == WEAPONCATEGORY_LASER_DESIGNATOR;
    if (HumanPlayer_IsHeld(h, HUMANINPUT_FIRE)) {
        b |= HUMANPLAYER_SIGNAL_FIRE;
        // The designator's fire switches its sight on; letting go switches it off again.
        if (isDesignator && ptHandler && !HumanPlayer_IsZoomed(p)) {
            // The sight goes on through the alternate fire slot, the same request that switches it
            // off below.
            Weapon_RequestFire(1, ptHandler);
            // Only switching on clears the fire delay; switching off leaves it as it is.
            ptHandler->nFireDelay = 0;
        }
    } else if (isDesignator && ptHandler && HumanPlayer_IsZoomed(p)) {
        Weapon_RequestFire(1, ptHandler);
    }
    // A designator, or a zooming weapon while the player is not quiet, has the input zeroed
    // instead of signalled, so code that reads the channel later in the tick sees no press.
    if (HumanPlayer_IsHeld(h, HUMANINPUT_ALTERNATE_FIRE)) {
        if (isDesignator || (HumanPlayer_IsZoomFireType(p) && !HumanPlayer_IsQuiet(p)))
            h->avChannel[HUMANINPUT_ALTERNATE_FIRE] = 0.0f;
        else
            b |= HUMANPLAYER_SIGNAL_ALTERNATE_FIRE;
    }
    if (HumanPlayer_IsHeld(h, HUMANINPUT_RELOAD)) { b |= HUMANPLAYER_SIGNAL_RELOAD; p->nPerfectShotTimer = 0; }
    if (HumanPlayer_IsHeld(h, HUMANINPUT_ACTIVATE)) { b |= HUMANPLAYER_SIGNAL_ACTIVATE; p->nPerfectShotTimer = 0; }
    b = HumanPlayer_CommonSignals(p, b);
    // The zoom keys rotate the action menu and step the weapon's zoom.
    if (HumanPlayer_IsEdge(h, HUMANINPUT_ZOOM_IN)) Slots_Call(ActionMenu_GetSlots()->pfSetRotation, 1);
    if (HumanPlayer_IsEdge(h, HUMANINPUT_ZOOM_OUT)) Slots_Call(ActionMenu_GetSlots()->pfSetRotation, -1);
    // The same press also turned the action menu above. One press is one zoom step, as only the
    // edge counts.
    if (ptHandler && HumanPlayer_IsEdge(h, HUMANINPUT_ZOOM_IN)) { Weapon_RequestZoom(1, ptHandler); p->nPerfectShotTimer = 0; }
    if (ptHandler && HumanPlayer_IsEdge(h, HUMANINPUT_ZOOM_OUT)) { Weapon_RequestZoom(-1, ptHandler); p->nPerfectShotTimer = 0; }
    // The word was built in a local copy, so any bit the calls above might set directly in the
    // machine's word is replaced here.
    ptMachine->bStateSignal = b;
}

void HumanPlayer_PreUpdateAction(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    // The turn bit carries over here too; the view weapon's animation end (0x1) is the first-person
    // model's, which the view sets when it has one.
    int32 b = ptMachine->bStateSignal & (HUMANPLAYER_SIGNAL_KEPT | HUMANPLAYER_SIGNAL_TURN);
    b = HumanPlayer_MoveSignals(p, b);
    // Fire only sets its bit here. The designator's sight is switched by the body's pre-update
    // alone, so one press does not toggle it twice.
    if (HumanPlayer_IsHeld(h, HUMANINPUT_FIRE)) b |= HUMANPLAYER_SIGNAL_FIRE;
    if (HumanPlayer_IsHeld(h, HUMANINPUT_ALTERNATE_FIRE)) {
        // The hands get no alternate-fire signal for a designator, whose sight follows the fire
        // key.
        if (HumanPlayer_ActiveCategory(p) == WEAPONCATEGORY_LASER_DESIGNATOR) h->avChannel[HUMANINPUT_ALTERNATE_FIRE] = 0.0f;
        else { b |= HUMANPLAYER_SIGNAL_ALTERNATE_FIRE; p->nPerfectShotTimer = 0; }
    }
    if (HumanPlayer_IsHeld(h, HUMANINPUT_RELOAD)) b |= HUMANPLAYER_SIGNAL_RELOAD;
    if (HumanPlayer_IsHeld(h, HUMANINPUT_ACTIVATE)) b |= HUMANPLAYER_SIGNAL_ACTIVATE;
    // Peek is signalled to the hands only; the body's pre-update does not read it.
    if (HumanPlayer_IsHeld(h, HUMANINPUT_PEEK)) b |= HUMANPLAYER_SIGNAL_PEEK;
    // The shared keys are read from the channels without being used up, so one press reaches both
    // machines.
    b = HumanPlayer_CommonSignals(p, b);
    ptMachine->bStateSignal = b;
}
