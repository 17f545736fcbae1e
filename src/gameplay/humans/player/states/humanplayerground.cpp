// The player on the ground: the eight run and eight walk directions, crouching, the eight crouched
// directions, lying and crawling. Each state is a row of a table (its speeds, precision, upper-body
// set and the states whose animation phase it carries on); one update per family makes the
// transitions in their fixed order. The shared helpers of the movement files live here too.
#include <cmath>
#include <cstring>

#include "base/qreference.h"
#include "game/data/material.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/humancollide.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "environment/water.h"
#include "sound/soundsys.h"
#include "world/anim/humananim.h"

// Body states of the upright, crouched and lying player. Each HumanPlayer_InitState function sets
// pose, animation, upper-body set and precision once on entry, then stores its update in the
// machine's pfCurrent. An update steers the carry velocity, reads the machine's signal bits and
// the permissions in nCollisionSides, and passes at most one next state to
// HumanPlayer_SetBodyState. In that choice -1 means stay, so the order of the tests is their
// priority. Facts that must outlive one update, such as how a crouch began, lie in the byte array
// tStateContext, and the crawl sound is held through ptMoveSoundRef.
static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }

#define BLEND 0.2f
#define MOVE_KEYS \
    (HUMANPLAYER_SIGNAL_MOVE_LEFT | HUMANPLAYER_SIGNAL_MOVE_RIGHT | HUMANPLAYER_SIGNAL_MOVE_FORWARDS | HUMANPLAYER_SIGNAL_MOVE_BACKWARDS)
// At 4096 units a metre this is 2048 / 4096 = 0.5 m, the same scale that makes 819.2 below 0.2 m.
#define STEP_HEIGHT_LYING 2048.0f
// Both depth limits are tested with >=, so a depth exactly at the limit already stands the player
// up.
#define WATER_NO_CRAWL 819.2f    // 0.2 m
#define WATER_NO_CROUCH 3276.8f  // 0.8 m

/*
==============================================================================
SHARED HELPERS
==============================================================================
*/
static HumanPlayerSoundObserver humanplayermove_pfSoundObserver = nullptr;

void HumanPlayer_SetMoveSoundObserver(HumanPlayerSoundObserver pfObserver) { humanplayermove_pfSoundObserver = pfObserver; }

void HumanPlayerMove_Play(HumanPlayer* p, int32 nEntry, int32 nStartTime, float vBlendSeconds) {
    // A body without a full-body controller skips the animation silently; the state change that
    // asked for it still goes ahead.
    if (p->tHuman.tAnimState.ptFullBody) HumanAnim_PlayFullBodyByIndex(T(p), nEntry, nStartTime, vBlendSeconds);
}

QTask* HumanPlayerMove_PlaySound(HumanPlayer* p, const char* zName) {
    // The observer gets the name before the sound is created, so it hears of a request even when
    // no sound task comes back.
    if (humanplayermove_pfSoundObserver) humanplayermove_pfSoundObserver(zName);
    return SoundSys_CreateSound(zName, p->tHuman.ptHumanView ? p->tHuman.ptHumanView : T(p));
}

void HumanPlayerMove_PlayLandSound(HumanPlayer* p) {
    Human* h = &p->tHuman;
    float vDepth = 0.0f;
    int32 nIndex = -1;
    // Water wins over the material underfoot. Out of water, a missing sound set or an empty name
    // in it means a silent landing.
    if (Water_FindAtPosition(Human_GetPosition(h), &vDepth, &nIndex)) HumanPlayerMove_PlaySound(p, "water_land_01");
    else if (h->tCollision.ptSoundSet && h->tCollision.ptSoundSet->zLandSound[0])
        HumanPlayerMove_PlaySound(p, h->tCollision.ptSoundSet->zLandSound);
}

void HumanPlayerMove_Broadcast(HumanPlayer* p, int32 eEvent, float vRange) {
    // The zeroed struct leaves every field not set below at 0, so a new field of AIEvent starts
    // from a known value.
    AIEvent e = {};
    e.eType = eEvent;
    e.eSenderTeam = Human_GetTeam(&p->tHuman);
    e.nPriority = 1090;
    e.vRange = vRange;
    e.tPosition = *Human_GetPosition(&p->tHuman);
    e.ptSender = T(p);
    HumanAI_BroadcastEvent(&e);
}

void HumanPlayerMove_ClearUpperBody(HumanPlayer* p) {
    // Both numbers are cleared even without a controller; only the blend out depends on one.
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    if (p->tHuman.tAnimState.ptFullBody) HumanAnim_BlendOutUpperBody(T(p), 0.4f);
}

int32 HumanPlayerMove_GetPoseBefore(HumanPlayer* p) {
    int32 e;
    // The context is a plain byte array, so the value is copied with memcpy here and in the
    // setter; a cast to int32* would break aliasing rules and could be misaligned.
    memcpy(&e, p->tStateContext + HUMANPLAYER_CONTEXT_POSE_BEFORE, sizeof(e));
    return e;
}
void HumanPlayerMove_SetPoseBefore(HumanPlayer* p, int32 ePose) {
    memcpy(p->tStateContext + HUMANPLAYER_CONTEXT_POSE_BEFORE, &ePose, sizeof(ePose));
}
int32 HumanPlayerMove_PoseState(HumanPlayer* p) {
    const int32 e = HumanPlayerMove_GetPoseBefore(p);
    // Any stored value other than the crouched or prone pose gives Stand, so the result is a
    // usable state whatever the slot holds.
    return e == HUMAN_POSE_CROUCH ? HUMANPLAYER_STATE_CROUCH : e == HUMAN_POSE_PRONE ? HUMANPLAYER_STATE_PRONE : HUMANPLAYER_STATE_STAND;
}

// A null reference and a reference with no object both come back as null, which UpdateCrawl takes
// as no loop playing.
QTask* HumanPlayerMove_RefTask(QTaskRef* ptRef) { return ptRef ? static_cast<QTask*>(ptRef->pxObject) : nullptr; }

int HumanPlayerMove_IsActivatePressed(HumanPlayer* p) {
    // Comparing with the previous tick's channel makes this true on the tick the key goes down;
    // holding the key does not repeat it.
    return p->tHuman.avChannel[HUMANINPUT_ACTIVATE] != 0.0f && p->tHuman.avLastChannel[HUMANINPUT_ACTIVATE] == 0.0f;
}

static int IsAllowed(HumanPlayer* p, uint8 nSide) { return (p->tHuman.nCollisionSides & nSide) != 0; }
// The same edge test as for Activate, so a jump key kept down through a landing does not start
// another jump.
static int IsJumpPressed(HumanPlayer* p) {
    return p->tHuman.avChannel[HUMANINPUT_JUMP] != 0.0f && p->tHuman.avLastChannel[HUMANINPUT_JUMP] == 0.0f;
}

// The prone-fit test: the object pass from the position to itself with the lying pose.
static int FitsProne(HumanPlayer* p) {
    Human* h = &p->tHuman;
    const int32 ePose = h->ePose;
    // Start and target are equal, so the pass moves nothing and merely reports what the pose would
    // touch. The correction and signal go to locals, which keeps the result out of the machine's
    // own signals.
    Vector3d tStart = *Human_GetPosition(h), tTarget = tStart;
    Vector3 tCorrection{};
    int32 bSignal = 0;
    const uint8 nSides = h->nCollisionSides;
    // The pass receives the human rather than a pose, so the lying pose is put in for the call.
    // The old one must come back before returning, or a failed test would leave an upright player
    // with the prone pose.
    h->ePose = HUMAN_POSE_PRONE;
    Human_CollideObjects(h, &tStart, &tTarget, &tCorrection, &bSignal);
    h->ePose = ePose;
    h->nCollisionSides = nSides;  // the test asks, it does not rebuild the tick's permissions
    return (bSignal & HUMAN_SIGNAL_WALL) == 0;
}

// The step noise: the AI hears a step 5 m away.
static void SendMoveNoise(HumanPlayer* p) { HumanPlayerMove_Broadcast(p, 9, 20480.0f); }

// This byte decides how a crouch ends. With 1, UpdateCrouchFamily stands the player up as soon as
// the Crouch key is up and there is room; with 0, the crouch lasts until another signal ends it.
// Code here that asks for Crouch from another stance therefore sets it first.
static void SetCrouchKey(HumanPlayer* p, int isHeld) { p->tStateContext[HUMANPLAYER_CONTEXT_CROUCH_KEY] = (uint8)isHeld; }

// The checks every moving state makes first: deep water, no ground, death, a hit.
static int32 CommonExit(int32 b) {
    // The first match wins: a player who dies in the air gets Fall, not Death, because the ground
    // test stands before the death test. The callers carry on with their own tests when the result
    // is -1.
    if (b & HUMANPLAYER_SIGNAL_DEEP_WATER) return HUMANPLAYER_STATE_SWIM_TREAD_WATER;
    if (!(b & HUMAN_SIGNAL_ON_GROUND)) return HUMANPLAYER_STATE_FALL;
    if (b & HUMAN_SIGNAL_DEATH) return HUMANPLAYER_STATE_DEATH;
    if (b & HUMANPLAYER_SIGNAL_HIT) return HUMANPLAYER_STATE_HIT;
    return -1;
}

/*
==============================================================================
RUNNING AND WALKING (states 3-18)
==============================================================================
*/
// Directions by the offset of a state within its family of eight.
enum { DIR_F, DIR_FR, DIR_FL, DIR_B, DIR_BR, DIR_BL, DIR_R, DIR_L };

// One direction of a moving family, indexed by the DIR_ offset. Forward and right are positive,
// backwards and left negative. The steps are positive in all rows, and Steer passes them on
// without the speed scale.
struct MoveRow {
    float vForward, vForwardStep, vRight, vRightStep;  // targets times the speed scale
    int32 anCarriedFrom[4];  // states whose phase is carried on; 0 ends the list
};

// The sideways target is 7.5 times this step, 477.184 / 63.62453, the same ratio as forwards with
// 890.7434 / 118.76579.
#define SIDE_STEP 63.62453f
// Row i belongs to state 3 + i, so the order must follow the DIR_ enum. The first row is state 3:
// it carries on the phase of the run diagonals 4 and 5, of walking forwards (11) and of crouching
// forwards (26).
static const MoveRow humanplayerground_atRun[8] = {
    {890.7434f, 118.76579f, 0.0f, SIDE_STEP, {4, 5, 11, 26}},
    {890.7434f, 118.76579f, 477.184f, SIDE_STEP, {3, 12, 27, 0}},
    {890.7434f, 118.76579f, -477.184f, SIDE_STEP, {3, 13, 28, 0}},
    {-681.984f, 90.9312f, 0.0f, SIDE_STEP, {7, 8, 14, 29}},
    {-681.984f, 90.9312f, 477.184f, SIDE_STEP, {6, 15, 30, 0}},
    {-681.984f, 90.9312f, -477.184f, SIDE_STEP, {6, 16, 31, 0}},
    {0.0f, 118.76579f, 477.184f, SIDE_STEP, {17, 32, 0, 0}},
    {0.0f, 118.76579f, -477.184f, SIDE_STEP, {18, 33, 0, 0}},
};
// Row i belongs to state 11 + i. The sideways targets are the same as for running; the gaits
// differ in the forward and backward targets and in the forward steps.
static const MoveRow humanplayerground_atWalk[8] = {
    {442.368f, 58.9824f, 0.0f, SIDE_STEP, {3, 12, 13, 26}},
    {442.368f, 58.9824f, 477.184f, SIDE_STEP, {4, 11, 27, 0}},
    {442.368f, 58.9824f, -477.184f, SIDE_STEP, {5, 11, 28, 0}},
    {-442.368f, 58.9824f, 0.0f, SIDE_STEP, {6, 15, 16, 29}},
    {-442.368f, 58.9824f, 477.184f, SIDE_STEP, {7, 14, 30, 0}},
    {-442.368f, 58.9824f, -477.184f, SIDE_STEP, {8, 14, 31, 0}},
    {0.0f, 58.9824f, 477.184f, SIDE_STEP, {32, 0, 0, 0}},
    {0.0f, 58.9824f, -477.184f, SIDE_STEP, {33, 0, 0, 0}},
};
// Here the target is 5 times the step, 221.86667 / 44.373333, against 7.5 for the upright gaits.
#define CROUCH_SPEED 221.86667f
#define CROUCH_STEP 44.373333f
// Row i belongs to state 26 + i. Diagonals ask for the full speed on both axes, so the two targets
// together come to about 221.87 x 1.414 = 313.8 before the speed scale.
static const MoveRow humanplayerground_atCrouch[8] = {
    {CROUCH_SPEED, CROUCH_STEP, 0.0f, CROUCH_STEP, {3, 0, 0, 0}},
    {CROUCH_SPEED, CROUCH_STEP, CROUCH_SPEED, CROUCH_STEP, {4, 26, 32, 0}},
    {CROUCH_SPEED, CROUCH_STEP, -CROUCH_SPEED, CROUCH_STEP, {5, 26, 33, 0}},
    {-CROUCH_SPEED, CROUCH_STEP, 0.0f, CROUCH_STEP, {14, 0, 0, 0}},
    {-CROUCH_SPEED, CROUCH_STEP, CROUCH_SPEED, CROUCH_STEP, {7, 15, 29, 0}},
    {-CROUCH_SPEED, CROUCH_STEP, -CROUCH_SPEED, CROUCH_STEP, {8, 16, 29, 0}},
    {0.0f, CROUCH_STEP, CROUCH_SPEED, CROUCH_STEP, {9, 0, 0, 0}},
    {0.0f, CROUCH_STEP, -CROUCH_SPEED, CROUCH_STEP, {10, 0, 0, 0}},
};

// This relies on the state numbers standing in the order run, walk, crouch, with eight consecutive
// states to each family; inserting a state between them breaks the offsets.
static int IsRun(int32 s) { return s >= HUMANPLAYER_STATE_RUN_FORWARD && s < HUMANPLAYER_STATE_WALK_FORWARD; }
static int32 FamilyBase(int32 s) {
    return IsRun(s) ? HUMANPLAYER_STATE_RUN_FORWARD
                    : s >= HUMANPLAYER_STATE_CROUCH_FORWARD ? HUMANPLAYER_STATE_CROUCH_FORWARD : HUMANPLAYER_STATE_WALK_FORWARD;
}
// The state must be one of the 24 moving ones. Anything else gives an offset outside the table:
// 23, a still crouch state, would count as walking with 23 - 11 = 12. That is why
// UpdateCrouchFamily picks a separate row for its still states before calling this.
static const MoveRow* RowOf(int32 s) {
    const int32 nBase = FamilyBase(s);
    const MoveRow* a = nBase == HUMANPLAYER_STATE_RUN_FORWARD    ? humanplayerground_atRun
                       : nBase == HUMANPLAYER_STATE_WALK_FORWARD ? humanplayerground_atWalk
                                                                 : humanplayerground_atCrouch;
    return &a[s - nBase];
}

static void Steer(HumanPlayer* p, const MoveRow* r) {
    // The scale changes the targets alone; with a scale of 0.5 the target halves and the step
    // stays, so it is reached in about half as many steps.
    const float s = p->vMovementSpeedScale;
    HumanPlayer_SteerCarryVelocity(p, r->vForward * s, r->vForwardStep, r->vRight * s, r->vRightStep);
}

// The entry of a moving state: its animation at the carried phase (or from frame 0), the landing
// of a jump starting the four straight runs at frame 0 without a blend.
static void EnterMoving(StateMachine* m, HumanPlayer* p, int32 ePose, int32 eUpper, int32 ePrecision) {
    const int32 s = m->nStateState, nFrom = m->nStatePreviousState;
    Human* h = &p->tHuman;
    // This must look at the old pose, so it stands before the assignment below; after it, the
    // prone case could not be seen any more.
    if (ePose == HUMAN_POSE_CROUCH && h->ePose == HUMAN_POSE_PRONE) HumanPlayer_CancelZoom(p);
    h->ePose = ePose;
    const MoveRow* r = RowOf(s);
    int32 nStart = 0;
    float vBlend = BLEND;
    // The running animation's time is taken over when the previous state is in the row's list, so
    // the legs go on mid-stride instead of starting again. A negative time becomes 0. Zero entries
    // match nothing.
    for (int32 nCarried : r->anCarriedFrom)
        if (nCarried && nCarried == nFrom && h->tAnimState.ptFullBody && h->tAnimState.ptFullBody->ptAnim)
            nStart = h->tAnimState.ptFullBody->nTime > 0 ? h->tAnimState.ptFullBody->nTime : 0;
    const int32 o = s - FamilyBase(s);
    if (nFrom == HUMANPLAYER_STATE_JUMP && IsRun(s) && (o == DIR_F || o == DIR_B || o == DIR_R || o == DIR_L)) {
        nStart = 0;
        vBlend = 0.0f;
    }
    // The state number doubles as the index of the animation entry, so renumbering a moving state
    // also changes what it plays.
    HumanPlayerMove_Play(p, s, nStart, vBlend);
    p->eRequestedUpperBody = eUpper;
    HumanPlayer_SetPrecisionType(p, ePrecision);
}

// The stance rules the running, walking and standing states share: LowerStance, the Crouch key (or
// no room to stand), ToggleStandLie.
static int32 StanceChange(HumanPlayer* p, int32 b) {
    // The byte is cleared because no key is being held for this crouch; with 1 the next crouched
    // update would stand the player straight up again.
    if (b & HUMANPLAYER_SIGNAL_LOWER_STANCE) {
        SetCrouchKey(p, 0);
        return HUMANPLAYER_STATE_CROUCH;
    }
    // A ceiling too low to stand under counts like the held key. Since the byte becomes 1, the
    // player rises by himself once standing is allowed again and the key is not down.
    if (((b & HUMANPLAYER_SIGNAL_CROUCH) || !IsAllowed(p, HUMAN_SIDE_STAND)) && IsAllowed(p, HUMAN_SIDE_CROUCH)) {
        SetCrouchKey(p, 1);
        return HUMANPLAYER_STATE_CROUCH;
    }
    // FitsProne comes last, so its collision pass runs only when lying is both asked for and
    // permitted.
    if ((b & HUMANPLAYER_SIGNAL_LIE_DOWN) && IsAllowed(p, HUMAN_SIDE_PRONE) && FitsProne(p)) return HUMANPLAYER_STATE_PRONE;
    return -1;
}

// The direction rules of a family of eight: the next offset, or -1 for Stand (or Crouch), or the
// own offset to stay.
static int32 NextDirection(int32 o, int32 b, int isCrouched) {
    // The result moves one rule at a time and may need several updates to catch up with the keys.
    // With both Right and Left held, Right wins wherever both are asked for at once.
    const int F = (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) != 0, B = (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) != 0;
    const int R = (b & HUMANPLAYER_SIGNAL_MOVE_RIGHT) != 0, L = (b & HUMANPLAYER_SIGNAL_MOVE_LEFT) != 0;
    if (!isCrouched) {
        switch (o) {
        // A side key is tested before the forward key. Going from Forward to Right alone thus
        // passes through FR, and the next update finds Forward up and moves on to R.
        case DIR_F: return R ? DIR_FR : L ? DIR_FL : F ? o : -1;
        case DIR_B: return R ? DIR_BR : L ? DIR_BL : B ? o : -1;
        // Releasing both keys of an upright diagonal together gives R first, as Forward is tested
        // first; R then finds its key up and gives Stand.
        case DIR_FR: return !F ? DIR_R : !R ? DIR_F : o;
        case DIR_FL: return !F ? DIR_L : !L ? DIR_F : o;
        case DIR_BR: return !B ? DIR_R : !R ? DIR_B : o;
        case DIR_BL: return !B ? DIR_L : !L ? DIR_B : o;
        case DIR_R: return !R ? -1 : F ? DIR_FR : B ? DIR_BR : o;
        default: return !L ? -1 : F ? DIR_FL : B ? DIR_BL : o;
        }
    }
    switch (o) {
    case DIR_F: return R ? DIR_FR : L ? DIR_FL : F ? o : -1;
    case DIR_B: return R ? DIR_BR : L ? DIR_BL : B ? o : -1;
    // The crouched forward diagonals test the side key first, so releasing both keys goes through
    // F to Crouch, where the upright rules would go through R.
    case DIR_FR: return !R ? DIR_F : F ? o : DIR_R;
    case DIR_FL: return !L ? DIR_F : F ? o : DIR_L;
    case DIR_BR: return !B ? DIR_R : R ? o : DIR_B;
    case DIR_BL: return !B ? DIR_L : L ? o : DIR_B;
    case DIR_R: return !R ? -1 : F ? DIR_FR : B ? DIR_BR : o;
    default: return !L ? -1 : F ? DIR_FL : B ? DIR_BL : o;
    }
}

static void UpdateMove(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int32 s = m->nStateState, nBase = FamilyBase(s), o = s - nBase;
    const int isRun = IsRun(s);
    // Offsets from DIR_R on are the two pure sideways runs; they get 1.2, the other runs 1.0, and
    // walking leaves the value alone.
    if (isRun) Human_SetAnimSlopeSpeed(&p->tHuman, o >= DIR_R ? 1.2f : 1.0f);
    // Steering uses the row of the current state even when a new state is chosen further down.
    Steer(p, RowOf(s));
    const int32 b = m->bStateSignal;
    int32 nNext = CommonExit(b);
    const int isWalkGait = (b & HUMAN_SIGNAL_WALKING) != 0;
    // The test is true for a run with the walk signal (1 == 1) and for a walk without it (0 == 0).
    // Run state 4, offset 1, thus becomes walk state 11 + 1 = 12, and its row carries on the phase
    // of 4.
    if (nNext < 0 && isRun == isWalkGait)  // the gait changed: the same direction in the other gait
        nNext = isRun ? HUMANPLAYER_STATE_WALK_FORWARD + o : HUMANPLAYER_STATE_RUN_FORWARD + o;
    if (nNext < 0 && IsJumpPressed(p) && IsAllowed(p, HUMAN_SIDE_JUMP)) nNext = HUMANPLAYER_STATE_JUMP;
    if (nNext < 0) {
        const int32 nDir = NextDirection(o, b, 0);
        if (nDir < 0) nNext = HUMANPLAYER_STATE_STAND;
        else if (nDir != o) nNext = nBase + nDir;
    }
    // Stance comes after gait, jump and direction, so it is looked at once those have settled on
    // staying.
    if (nNext < 0) nNext = StanceChange(p, b);
    if (nNext >= 0) {
        HumanPlayer_SetBodyState(p, nNext);
        return;
    }
    // Reached only when the state stays the same, so an update that changes state makes no step
    // noise.
    SendMoveNoise(p);
}

void HumanPlayer_InitStateMove(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // The machine must already hold the new state number: gait, table row and animation are all
    // derived from it.
    const int isRun = IsRun(m->nStateState);
    EnterMoving(m, p, HUMAN_POSE_STAND, isRun ? 3 : 2, isRun ? 1 : 2);
    m->pfCurrent = UpdateMove;
}

/*
==============================================================================
CROUCHING (states 23, 24, 26-33)
==============================================================================
*/
static const MoveRow humanplayerground_tCrouchStill = {0.0f, 118.76579f, 0.0f, 118.76579f, {0, 0, 0, 0}};

static void UpdateCrouchFamily(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    const int32 s = m->nStateState, b = m->bStateSignal;
    // The two still states have no row in the crouch table and share one with zero targets, which
    // brakes the player.
    const int isStill = s == HUMANPLAYER_STATE_CROUCH || s == HUMANPLAYER_STATE_CROUCH_TURN;
    Steer(p, isStill ? &humanplayerground_tCrouchStill : RowOf(s));
    int32 nNext = CommonExit(b);
    const int isStandAllowed = IsAllowed(p, HUMAN_SIDE_STAND);
    // The end of a crouch held by the key: the byte is 1, the key is up and there is room. Under a
    // low ceiling the last test fails and the crouch simply goes on.
    if (nNext < 0 && p->tStateContext[HUMANPLAYER_CONTEXT_CROUCH_KEY] && !(b & HUMANPLAYER_SIGNAL_CROUCH) && isStandAllowed)
        nNext = HUMANPLAYER_STATE_STAND;
    // These signals end a crouch however it began, so the byte is not asked.
    if (nNext < 0 && (b & (HUMANPLAYER_SIGNAL_STAND_UP | HUMANPLAYER_SIGNAL_RAISE_STANCE)) && isStandAllowed)
        nNext = HUMANPLAYER_STATE_STAND;
    if (nNext < 0 && (b & (HUMANPLAYER_SIGNAL_LIE_DOWN | HUMANPLAYER_SIGNAL_LOWER_STANCE)) && IsAllowed(p, HUMAN_SIDE_PRONE) &&
        FitsProne(p))
        nNext = HUMANPLAYER_STATE_PRONE;
    if (nNext < 0 && IsJumpPressed(p) && IsAllowed(p, HUMAN_SIDE_JUMP)) nNext = HUMANPLAYER_STATE_JUMP;
    if (nNext < 0 && isStill) {
        const int32 nMove = (b & HUMANPLAYER_SIGNAL_MOVE_RIGHT)       ? DIR_R
                            : (b & HUMANPLAYER_SIGNAL_MOVE_LEFT)      ? DIR_L
                            : (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS)  ? DIR_F
                            : (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) ? DIR_B
                                                                      : -1;
        // A still crouch starts in one straight direction, Right first. With Right and Forward
        // held it enters 26 + 6 = 32, and the next update turns that into 26 + 1 = 27.
        if (nMove >= 0) nNext = HUMANPLAYER_STATE_CROUCH_FORWARD + nMove;
        else if (s == HUMANPLAYER_STATE_CROUCH) {
            if (b & HUMANPLAYER_SIGNAL_TURN) nNext = HUMANPLAYER_STATE_CROUCH_TURN;
        } else {
            uint8* pisDone = &p->tStateContext[HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE];
            // The turn is kept while the signal lasts or until its animation has ended once. The
            // end just sets the byte, so the return to Crouch comes in a later update at the
            // earliest; a short tap still plays the whole turn.
            if ((b & HUMANPLAYER_SIGNAL_TURN) || !*pisDone) {
                if (b & HUMANPLAYER_SIGNAL_ANIM_END) *pisDone = 1;
            } else {
                nNext = HUMANPLAYER_STATE_CROUCH;
            }
        }
    } else if (nNext < 0) {
        const int32 o = s - HUMANPLAYER_STATE_CROUCH_FORWARD, nDir = NextDirection(o, b, 1);
        if (nDir < 0) nNext = HUMANPLAYER_STATE_CROUCH;
        else if (nDir != o) nNext = HUMANPLAYER_STATE_CROUCH_FORWARD + nDir;
    }
    // Staying: water too deep to crouch in stands the player up.
    if (nNext < 0 && h->vWaterDepth >= WATER_NO_CROUCH) nNext = HUMANPLAYER_STATE_STAND;
    if (nNext >= 0) HumanPlayer_SetBodyState(p, nNext);
}

void HumanPlayer_InitStateCrouchFamily(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    const int32 s = m->nStateState;
    if (s == HUMANPLAYER_STATE_CROUCH || s == HUMANPLAYER_STATE_CROUCH_TURN) {
        // The zoom is dropped only when coming up from lying, so the old pose has to be read
        // before it is overwritten.
        if (h->ePose == HUMAN_POSE_PRONE) HumanPlayer_CancelZoom(p);
        h->ePose = HUMAN_POSE_CROUCH;
        // Crouch plays anim entry 25, the lower-body variant of "kneel"; CrouchTurn its own.
        HumanPlayerMove_Play(p, s == HUMANPLAYER_STATE_CROUCH ? 25 : s, 0, BLEND);
        p->eRequestedUpperBody = 4;
        HumanPlayer_SetPrecisionType(p, 3);
        // Without this reset, the 1 left by an earlier turn would let a new one end before its
        // animation has played through.
        if (s == HUMANPLAYER_STATE_CROUCH_TURN) p->tStateContext[HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE] = 0;
    } else {
        EnterMoving(m, p, HUMAN_POSE_CROUCH, 5, 4);
    }
    m->pfCurrent = UpdateCrouchFamily;
}

/*
==============================================================================
LYING AND CRAWLING (states 75, 80)
==============================================================================
*/
static void LeaveLying(HumanPlayer* p, int32 nNext) {
    // The normal step height is set before the new state is entered, so an entry that wants
    // another one has the last word: on the way to Crawl, HumanPlayer_InitStateCrawl puts the
    // lying height back.
    p->tHuman.vStepHeight = HUMAN_STEP_HEIGHT;
    HumanPlayer_SetBodyState(p, nNext);
}

// No room to lie: crouch where crouching is allowed, else stand.
static int32 OutOfLying(HumanPlayer* p) {
    if (IsAllowed(p, HUMAN_SIDE_CROUCH)) {
        // No key began this crouch, so the byte must be 0; a stale 1 would stand the player up as
        // soon as there is room.
        SetCrouchKey(p, 0);
        return HUMANPLAYER_STATE_CROUCH;
    }
    return HUMANPLAYER_STATE_STAND;
}

static void UpdateProne(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // Zero targets with a step as large as the full running target, 890.7434, ask for a stop in
    // one go rather than a gradual one.
    HumanPlayer_SteerCarryVelocity(p, 0.0f, 890.7434f, 0.0f, 890.7434f);
    const int32 b = m->bStateSignal;
    // The chain below takes the first match. Crawling is its last choice and needs the action
    // machine in Ready; in return, UpdateCrawl drops back to lying still on a fire or reload
    // signal.
    int32 nNext = -1;
    if (!(b & HUMAN_SIGNAL_ON_GROUND)) nNext = HUMANPLAYER_STATE_FALL;
    else if (!IsAllowed(p, HUMAN_SIDE_PRONE)) nNext = OutOfLying(p);
    else if ((b & HUMANPLAYER_SIGNAL_STAND_UP) && IsAllowed(p, HUMAN_SIDE_STAND)) nNext = HUMANPLAYER_STATE_STAND;
    else if ((b & HUMANPLAYER_SIGNAL_RAISE_STANCE) && IsAllowed(p, HUMAN_SIDE_CROUCH)) {
        SetCrouchKey(p, 0);
        nNext = HUMANPLAYER_STATE_CROUCH;
    } else if (b & HUMAN_SIGNAL_DEATH) nNext = HUMANPLAYER_STATE_DEATH;
    else if ((b & HUMANPLAYER_SIGNAL_MOVE_OR_TURN) && p->Action.nStateState == HUMANPLAYER_ACTION_READY)
        nNext = HUMANPLAYER_STATE_CRAWL;
    if (nNext >= 0) LeaveLying(p, nNext);
}

void HumanPlayer_InitStateProne(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    // Going from Crawl back to Prone keeps the zoom, since the pose is already prone; any other
    // pose loses it.
    if (h->ePose != HUMAN_POSE_PRONE) HumanPlayer_CancelZoom(p);
    h->ePose = HUMAN_POSE_PRONE;
    HumanPlayerMove_Play(p, HUMANPLAYER_STATE_PRONE, 0, BLEND);
    HumanPlayerMove_ClearUpperBody(p);
    HumanPlayer_SetPrecisionType(p, 5);
    // The nine floats of the body's 3x3 orientation are copied, so the context keeps the facing of
    // this moment when the body turns later.
    memcpy(p->tStateContext + HUMANPLAYER_CONTEXT_PRONE_ORIENTATION, Human_GetOrientation(h)->avM, sizeof(float) * 9);
    if (h->tAnimState.ptFullBody) HumanAnim_BlendOutUpperBody(T(p), 0.0f);
    h->vStepHeight = STEP_HEIGHT_LYING;
    m->pfCurrent = UpdateProne;
}

// The crawl targets by side + 4 x fb (side: left 1, right 2; fb: backwards 1, forwards 2), as
// (right, forward) in metres a second.
static const float humanplayerground_avCrawl[16][2] = {
    {0, 0}, {-1, 0}, {1, 0}, {0, 0}, {0, -1}, {-1, -1}, {1, -1}, {0, 0},
    {0, 1}, {-1, 1}, {1, 1}, {0, 0}, {0, 0},  {0, 0},   {0, 0},  {0, 0},
};

static void UpdateCrawl(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    const int32 b = m->bStateSignal;
    QTask* ptSound = HumanPlayerMove_RefTask(p->ptMoveSoundRef);
    // The crawl loop outlives a single update, so its position has to follow the body here.
    if (ptSound) Sound_SetPosition(ptSound, &Human_GetPosition(h)->vX);
    const int isMoveKey = (b & MOVE_KEYS) != 0;
    // Turning on the spot counts as lying still for the precision; only a move key gives type 6.
    HumanPlayer_SetPrecisionType(p, isMoveKey ? 6 : 5);
    int32 nNext = -1;
    if (b & HUMAN_SIGNAL_DEATH) nNext = HUMANPLAYER_STATE_DEATH;
    else if (!(b & HUMAN_SIGNAL_ON_GROUND)) nNext = HUMANPLAYER_STATE_FALL;
    else if (!IsAllowed(p, HUMAN_SIDE_PRONE)) nNext = OutOfLying(p);
    else if ((b & HUMANPLAYER_SIGNAL_RAISE_STANCE) && IsAllowed(p, HUMAN_SIDE_CROUCH)) {
        SetCrouchKey(p, 0);
        nNext = HUMANPLAYER_STATE_CROUCH;
    } else if ((b & HUMANPLAYER_SIGNAL_STAND_UP) && IsAllowed(p, HUMAN_SIDE_STAND)) nNext = HUMANPLAYER_STATE_STAND;
    else if (b & (HUMANPLAYER_SIGNAL_FIRE | HUMANPLAYER_SIGNAL_RELOAD)) nNext = HUMANPLAYER_STATE_PRONE;
    else if (!isMoveKey && !(b & HUMANPLAYER_SIGNAL_TURN)) nNext = HUMANPLAYER_STATE_PRONE;
    else {
        if (isMoveKey && !ptSound) {
            // The reference can still exist when its sound has gone, so it is cleared before a new
            // one is stored. If no sound is created it stays empty and the next update tries
            // again.
            QTaskRef_DeleteTask(&p->ptMoveSoundRef);
            if (QTask* ptNew = HumanPlayerMove_PlaySound(p, "crawl_loop")) p->ptMoveSoundRef = QTaskRef_New(ptNew, __FILE__, __LINE__);
        } else if (!isMoveKey) {
            // Turning without a move key is silent.
            QTaskRef_DeleteTask(&p->ptMoveSoundRef);
        }
        // Left with Forward gives 1 + 4 x 2 = 9, the entry (-1, 1). Opposed keys add up to 3,
        // which is a zero entry: Left, Right and Forward give 3 + 8 = 11 and no movement at all.
        // The largest index is 15, so the table of 16 covers every mix.
        const int32 nSide = ((b & HUMANPLAYER_SIGNAL_MOVE_LEFT) ? 1 : 0) + ((b & HUMANPLAYER_SIGNAL_MOVE_RIGHT) ? 2 : 0);
        const int32 nFb = ((b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) ? 1 : 0) + ((b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) ? 2 : 0);
        const float* v = humanplayerground_avCrawl[nSide + 4 * nFb];
        const float c = HUMAN_METRE_PER_SECOND * p->vMovementSpeedScale;
        // The table stores right before forward while the call takes forward first, hence v[1]
        // ahead of v[0].
        HumanPlayer_SteerCarryVelocity(p, v[1] * c, 27.306667f, v[0] * c, 27.306667f);
    }
    if (h->vWaterDepth >= WATER_NO_CRAWL) nNext = HUMANPLAYER_STATE_STAND;
    if (nNext >= 0) HumanPlayer_SetBodyState(p, nNext);
}

void HumanPlayer_InitStateCrawl(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    p->tHuman.ePose = HUMAN_POSE_PRONE;
    HumanPlayerMove_Play(p, HUMANPLAYER_STATE_CRAWL, 0, BLEND);
    HumanPlayer_SetPrecisionType(p, 5);
    // A loop left from before is dropped here; the first update with a move key then starts a new
    // one.
    QTaskRef_DeleteTask(&p->ptMoveSoundRef);
    p->tHuman.vStepHeight = STEP_HEIGHT_LYING;
    m->pfCurrent = UpdateCrawl;
}

void HumanPlayer_ExitStateCrawl(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // UpdateCrawl changes state without LeaveLying, so the step height is put back here, and the
    // loop is ended whichever way the state is left.
    p->tHuman.vStepHeight = HUMAN_STEP_HEIGHT;
    QTaskRef_DeleteTask(&p->ptMoveSoundRef);
}
