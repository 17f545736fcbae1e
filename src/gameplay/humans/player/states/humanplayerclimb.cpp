// The player on a ladder, a fence or a wire: the seven climbing states and the four dispatchers of
// the player tick that put him on (and take him off) the object in use.
//
// A ladder is climbed step by step: a step is started by the forward or backward key and ends on
// the climbing animation's step trigger; each step moves him 0.6 m, whatever the speed. A body
// without the climbing animation keeps the same timing (a step of 20 ticks, 35 walking) so that
// he never hangs on a ladder for want of a trigger. A ladder of fewer than six rungs is not climbed.
#include <cmath>
#include <cstring>

#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/lifts/placedmodel.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/objects/traversal/ladder.h"
#include "gameplay/objects/traversal/wire.h"
#include "world/anim/humananim.h"

// Starts, moves and ends the player's ladder, fence and wire climbs. HumanPlayer_UpdateClimb,
// installed in the player step's slots, finds an isInit flag set; the matching dispatcher then
// places and locks the player, sets the isClimb or isSlide flag and enters a body state, whose
// Init installs the update that moves him. Ladder and fence updates finish by raising an isDeInit
// flag, which the dispatcher answers by undoing the locks. The wire updates raise none: their
// dispatcher tests for the end itself through EndWire. A ladder or wire step lives in nStepChange,
// 1 or -1 while under way and 0 between steps.
static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }
// The task sits inside the innermost nested object, and P casts such a task pointer straight back
// to the player, so this chain has to stay at the very start of HumanPlayer.
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static HumanView* View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->tHuman.ptHumanView); }

#define PI_F 3.14159265f
// A step that is not walked runs 1.75 times as fast, so it counts 35 * 4 / 7 = 20 ticks. The
// multiplication comes first, which keeps the integer division exact.
#define STEP_TICKS_UNANIMATED 35  // the step animation's length a body without one counts with
#define STEP_OFF 2048.0f          // 0.5 m backwards off the ladder
// EnterLadderTop adds this height at its end and LeaveLadderTop takes it off at its start, so the
// two have to change together.
#define LADDER_TOP_STEP 2457.6f   // 0.6 m
#define SIGNAL_STEP HUMANPLAYER_SIGNAL_STOP_ANIMATION
// An offset into tStateContext, reached through StepTicks and SetStepTicks. Whatever else a
// climbing state keeps in that block must stay clear of these four bytes.
#define CONTEXT_STEP_TICKS 56     // ticks of the step under way (i32)
#define AIEVENT_FENCE 12
#define AIEVENT_LADDER 13
#define WIRE_END_DISTANCE 3072.0f  // 0.75 m
// How far below the wire a sliding body is placed. A wire climb passes 0.0 instead, and the same
// value has to go to PlaceOnWire and EndWire, or the distance to the ends comes out wrong.
#define WIRE_HANG 3072.0f

// Both the controller and its animation may be missing; the states then use their own timing or
// finish at once.
static int HasAnim(HumanPlayer* p) { return p->tHuman.tAnimState.ptFullBody && p->tHuman.tAnimState.ptFullBody->ptAnim; }
// A speed of 0 freezes the pose between steps and a negative one runs the animation backwards. The
// fraction is cut off: 160 * 1.75 gives 280.
static void SetPlayback(HumanPlayer* p, float vStep) {
    if (AnimController* c = p->tHuman.tAnimState.ptFullBody) c->nSpeed = (int32)vStep;
}
// The animation ended this tick; a body without one is done at once.
static int IsAnimEnded(HumanPlayer* p, int32 b) { return !HasAnim(p) || (b & HUMANPLAYER_SIGNAL_ANIM_END); }
static int IsWalking(int32 b) { return (b & HUMAN_SIGNAL_WALKING) != 0; }
static int32 StepTicks(HumanPlayer* p) {
    int32 n;
    // Copied byte by byte, so the read does not depend on the alignment or declared type of the
    // context block.
    memcpy(&n, p->tStateContext + CONTEXT_STEP_TICKS, sizeof(n));
    return n;
}
static void SetStepTicks(HumanPlayer* p, int32 n) { memcpy(p->tStateContext + CONTEXT_STEP_TICKS, &n, sizeof(n)); }

// Gives null unless the object in use really is a ladder. The type is tested before the cast, and
// an undefined ladder type never matches, so callers need to test for null alone.
static Ladder* UsedLadder(HumanPlayer* p) {
    QTask* t = Human_GetUseObject(&p->tHuman);
    return t && Ladder_GetTypeId() != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(t), Ladder_GetTypeId())
               ? reinterpret_cast<Ladder*>(t)
               : nullptr;
}

// The common entry of the seven states: no weapon set, the precision reset, the state's animation.
static void EnterClimbing(StateMachine* m, HumanPlayer* p) {
    HumanPlayerMove_ClearUpperBody(p);
    HumanPlayer_SetPrecisionType(p, 0);
    // The state's number doubles as the number of its animation, so renumbering the climbing
    // states would change what is played.
    HumanPlayerMove_Play(p, m->nStateState, 0, 0.2f);
}

static void MoveUp(HumanPlayer* p, float vUnits) {
    const Vector3 tUp = {0.0f, 0.0f, 1.0f};
    Human_MoveLocal(&p->tHuman, &tUp, vUnits, 0);
}
// The offset is in the body's own axes with y forward, so a negative y moves him backwards
// whatever his yaw. The yaw must therefore be right before the call.
static void PlaceLocal(HumanPlayer* p, float x, float y, float z) {
    const Vector3 v = {x, y, z};
    Human_MoveLocal(&p->tHuman, &v, 1.0f, 1);
}
static void ZeroHorizontalSpeed(Human* h) { h->tSpeed.vX = h->tSpeed.vY = 0.0f; }

/*
==============================================================================
LADDER STATES
==============================================================================
*/
// Off the ladder at its foot: half a metre back, the climb handed to the dispatcher to undo.
static void StepOffLadder(HumanPlayer* p) {
    PlaceLocal(p, 0.0f, -STEP_OFF, 0.0f);
    // Raising the flag does not unlock anything yet. HumanPlayer_UpdateLadder does that when it
    // next runs, provided isClimbLadder is still set.
    p->isDeInitClimbLadder = 1;
    Human_ForgetPlatform(&p->tHuman);
}

// Works in a fixed order: finish the step under way, start another if a key is held, then move. A
// held key thus starts the next step in the tick that ended the last one, without a pause between
// them.
static void UpdateClimbLadder(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    HumanPlayer_SteerCarryVelocity(p, 0.0f, 118.76579f, 0.0f, 118.76579f);
    int32 b = m->bStateSignal;
    const int isWalk = IsWalking(b);
    // A body without the animation ends its step after the animation's length at the step's rate.
    if (p->nStepChange != 0 && !HasAnim(p) && StepTicks(p) >= (isWalk ? STEP_TICKS_UNANIMATED : STEP_TICKS_UNANIMATED * 4 / 7))
        b |= SIGNAL_STEP;
    const int F = (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) != 0, B = (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) != 0;
    if (b & SIGNAL_STEP) {
        // Cleared in the state machine so that one trigger ends one step; the local b keeps its
        // copy for the rest of this tick.
        m->bStateSignal &= ~SIGNAL_STEP;
        SetPlayback(p, 0.0f);
        // The count changes when a step is complete, not when it starts, so during a step
        // nCurrentStep still names the rung position he left.
        p->nCurrentStep += p->nStepChange;
        p->nStepChange = 0;
        Human_PlayLadderStep(h);
    } else if ((F || B) && !isWalk) {
        // Climbing with the walking signal set sends no ladder event, which makes it the quiet way
        // up or down.
        HumanPlayerMove_Broadcast(p, AIEVENT_LADDER, 81920.0f);
    }
    if (p->nStepChange == 0) {
        // Forward is tested first, so holding both keys climbs up. On a wire the opposite holds:
        // backward wins there.
        if (F) {
            // The last six rungs are left to the top animation. On a ladder of 10 rungs the steps
            // run from 0 to 4, and pressing forward at 4 leaves over the top.
            if (p->nCurrentStep == p->nSteps - 6) {
                HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_LEAVE_LADDER_TOP);
                return;
            }
            p->nStepChange = 1;
            SetStepTicks(p, 0);
        } else if (B) {
            // Backward at step 0 has no rung to go down to, so he steps off. The count therefore
            // never goes below 0 here.
            if (p->nCurrentStep == 0) {
                StepOffLadder(p);
                HumanPlayer_SetBodyState(p, HumanPlayerMove_PoseState(p));
                return;
            }
            p->nStepChange = -1;
            SetStepTicks(p, 0);
        }
    }
    if (p->nStepChange != 0) {
        const float vSign = (float)p->nStepChange;
        SetPlayback(p, 160.0f * vSign * (isWalk ? 1.0f : 1.75f));
        // At the walking playback of 160 a tick, a last frame of 5600 gives 5600 * 30 / 4800 = 35
        // ticks.
        int32 nTicks = HasAnim(p) ? (int32)(HumanAnim_GetFullBodyLastFrame(T(p)) * 30 / 4800) : STEP_TICKS_UNANIMATED;
        // A very short animation would round to 0 ticks and make the division below fail.
        if (nTicks <= 0) nTicks = 1;
        // Over 35 ticks a walked step moves 2457.6 / 35 = 70.2 units a tick. Otherwise it is
        // 4300.8 / 35 = 122.9 units for 20 ticks, which again comes to 2457.6. Changing the
        // playback factor 1.75 without the 3.5 here would break that match.
        MoveUp(p, vSign * (0.3f * (isWalk ? 2.0f : 3.5f) * 4096.0f) / (float)nTicks);
        SetStepTicks(p, StepTicks(p) + 1);
    }
    if (HumanPlayerMove_IsActivatePressed(p)) {
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SLIDE_LADDER);
        return;
    }
    // Death raises the flag and leaves the state alone: the dispatcher first unlocks and detaches
    // him, then enters the death state.
    if (b & HUMAN_SIGNAL_DEATH) p->isDeInitClimbLadder = 1;
    if (b & HUMANPLAYER_SIGNAL_DEEP_WATER) {
        StepOffLadder(p);
        HumanPlayerMove_PlaySound(p, "water_land_02");
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM_TREAD_WATER);
    }
}

void HumanPlayer_InitStateClimbLadder(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    EnterClimbing(m, p);
    if (HumanView* v = View(p)) v->vOffsetViewAlpha = 0.0f;
    p->isSwimming = 0;
    // The pose has to be stored before the next line overwrites it with standing.
    HumanPlayerMove_SetPoseBefore(p, h->ePose);
    h->ePose = HUMAN_POSE_STAND;
    p->nStepChange = 0;
    SetStepTicks(p, 0);
    // EnterClimbing has just started the animation; it is frozen at once so that he hangs still
    // until a key starts a step.
    SetPlayback(p, 0.0f);
    m->pfCurrent = UpdateClimbLadder;
}

static void PlayStepOnTrigger(StateMachine* m, HumanPlayer* p) {
    if (!(m->bStateSignal & SIGNAL_STEP)) return;
    m->bStateSignal &= ~SIGNAL_STEP;
    Human_PlayLadderStep(&p->tHuman);
}

static void UpdateEnterLadderTop(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int32 b = m->bStateSignal;
    // Getting on at the top is played backwards from the last frame, hence the negative speeds,
    // with the walking signal halving the pace.
    SetPlayback(p, 160.0f * (IsWalking(b) ? -1.0f : -2.0f));
    PlayStepOnTrigger(m, p);
    // Without an animation this holds on the first update, so such a body is raised and starts
    // climbing at once.
    if (IsAnimEnded(p, b)) {
        MoveUp(p, LADDER_TOP_STEP);
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_CLIMB_LADDER);
    } else if (b & HUMAN_SIGNAL_DEATH) {
        p->isDeInitClimbLadder = 1;
    }
}

void HumanPlayer_InitStateEnterLadderTop(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    HumanPlayerMove_ClearUpperBody(p);
    HumanPlayer_SetPrecisionType(p, 0);
    // Needs the full body controller. The plain Play call of EnterClimbing would start at the
    // front, where a backwards run has nothing left to play.
    if (p->tHuman.tAnimState.ptFullBody) HumanAnim_PlayFullBodyFromEnd(T(p), HUMANPLAYER_STATE_ENTER_LADDER_TOP, 0.2f);
    SetPlayback(p, -160.0f);
    m->pfCurrent = UpdateEnterLadderTop;
}

static void UpdateLeaveLadderTop(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int32 b = m->bStateSignal;
    SetPlayback(p, 160.0f * (IsWalking(b) ? 1.0f : 2.0f));
    PlayStepOnTrigger(m, p);
    if (!IsAnimEnded(p, b)) {
        if (b & HUMAN_SIGNAL_DEATH) p->isDeInitClimbLadder = 1;
        return;
    }
    p->isDeInitClimbLadder = 1;
    // 1.5 m forward and 2 m up in body axes, which carries him from the ladder onto the ground
    // above it. The flag raised just before lets the dispatcher release him.
    PlaceLocal(p, 0.0f, 6144.0f, 8192.0f);
    ZeroHorizontalSpeed(&p->tHuman);
    HumanPlayer_SetBodyState(p, HumanPlayerMove_PoseState(p));
}

void HumanPlayer_InitStateLeaveLadderTop(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    EnterClimbing(m, p);
    // Undoes in advance the 0.6 m by which the top animation's start lies lower than the climbing
    // position.
    MoveUp(p, -LADDER_TOP_STEP);
    m->pfCurrent = UpdateLeaveLadderTop;
}

static void UpdateSlideLadder(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    Ladder* l = UsedLadder(p);
    // If the ladder is gone his own position stands in, the height difference becomes 0, and he
    // can land wherever the ground is near.
    const Vector3d tFoot = l ? PlacedModel_GetPointPosition(&l->tMagic.tRigid, 0) : *Human_GetPosition(h);
    h->tSpeed.vX *= 0.99f;
    h->tSpeed.vY *= 0.99f;
    // Pull first, then one percent of drag. From rest the first tick gives -44.2 units, and the
    // speed levels off near -4415 units a tick, about 32 m/s, where drag cancels the pull.
    h->tSpeed.vZ = (h->tSpeed.vZ - 44.600887f) * 0.99f;
    const int32 b = m->bStateSignal;
    // Near means that this tick's fall would reach the ground: at a vZ of -441, anything closer
    // than 441 units. Ground 1 m or more above the feet is not counted.
    const int isNearGround = h->vDistanceToGround > -4096.0 && h->vDistanceToGround < -h->tSpeed.vZ;
    const int isInWater = (b & HUMANPLAYER_SIGNAL_DEEP_WATER) != 0;
    int isLanding = isInWater;
    // Collision stays off along the ladder and comes back in the last metre above the foot point.
    // Nearby ground counts as a landing from there on; deep water ends the slide at any height.
    if (Human_GetPosition(h)->vZ - tFoot.vZ < 4096.0) {
        h->isDisableCollision = 0;
        if (isNearGround) isLanding = 1;
    }
    if (!isLanding) return;
    PlaceLocal(p, 0.0f, -STEP_OFF, 0.0f);
    Human_ForgetPlatform(h);
    h->tSpeed = h->tImpactSpeed = Vector3{0, 0, 0};
    // The slide's sound is held in ptMoveSoundRef and has to be ended here, since the exit through
    // the ladder dispatcher does not touch it.
    QTaskRef_DeleteTask(&p->ptActionSoundRef);
    QTaskRef_DeleteTask(&p->ptMoveSoundRef);
    h->isDisableCollision = 0;
    p->isDeInitClimbLadder = 1;
    if (isInWater) {
        HumanPlayerMove_PlaySound(p, "water_land_02");
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM_TREAD_WATER);
    } else {
        HumanPlayer_SetBodyState(p, HumanPlayerMove_PoseState(p));
    }
}

void HumanPlayer_InitStateSlideLadder(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    EnterClimbing(m, p);
    p->tHuman.ePose = HUMAN_POSE_STAND;
    p->tHuman.isDisableCollision = 1;
    // The old sound has to go before the reference is overwritten, or nothing here could end it
    // later.
    QTaskRef_DeleteTask(&p->ptMoveSoundRef);
    if (QTask* ptSound = HumanPlayerMove_PlaySound(p, "wire_slide_1")) p->ptMoveSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
    m->pfCurrent = UpdateSlideLadder;
}

/*
==============================================================================
FENCE AND WIRE STATES
==============================================================================
*/
static void UpdateClimbFence(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    HumanPlayer_SteerCarryVelocity(p, 0.0f, 118.76579f, 0.0f, 118.76579f);
    // Counts ticks up to the 180 set by the state's Init, 6 seconds at 30 ticks a second, and then
    // holds.
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) p->nHumanPlayerActivateTimer++;
    const int32 b = m->bStateSignal;
    if (!IsAnimEnded(p, b)) {
        if (b & HUMAN_SIGNAL_DEATH) p->isDeInitClimbFence = 1;
        return;
    }
    p->isDeInitClimbFence = 1;
    PlaceLocal(p, 0.0f, 6144.0f, 8192.0f);
    ZeroHorizontalSpeed(h);
    // Gives back the pose stored on entry, so that the fall, which picks its landing state from
    // ePose, ends crouched or prone if he began that way.
    h->ePose = HumanPlayerMove_GetPoseBefore(p);
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_FALL);
}

void HumanPlayer_InitStateClimbFence(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    EnterClimbing(m, p);
    // Stored before the pose is forced to standing; the end of the climb reads it back.
    HumanPlayerMove_SetPoseBefore(p, p->tHuman.ePose);
    p->tHuman.ePose = HUMAN_POSE_STAND;
    p->nHumanPlayerActivateTime = 180;
    p->nHumanPlayerActivateTimer = 0;
    HumanPlayerMove_PlaySound(p, "tba_fenceclimb");
    m->pfCurrent = UpdateClimbFence;
}

// Pulls him along in steps and never leaves the state itself. Reaching an end, Activate and death
// are all watched by HumanPlayer_UpdateWireClimb.
static void UpdateClimbWire(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int32 b = m->bStateSignal;
    if (b & SIGNAL_STEP) {
        m->bStateSignal &= ~SIGNAL_STEP;
        SetPlayback(p, 0.0f);
        p->nStepChange = 0;
    }
    if (p->nStepChange == 0) {
        const int F = (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) != 0, B = (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) != 0;
        if (F || B) {
            // With both keys held backward wins, and the playback below uses the same test, so
            // movement and animation agree.
            p->nStepChange = B ? -1 : 1;
            SetPlayback(p, B ? -160.0f : 160.0f);
            HumanPlayerMove_PlaySound(p, p->nClimbWireSoundSequence == 0 ? "wire_drag_1" : "wire_drag_2");
            p->nClimbWireSoundSequence = !p->nClimbWireSoundSequence;
        }
    }
    if (p->nStepChange != 0) {
        // A pull of 221.87 units a tick is about 1.6 m/s. He moves along his own forward axis, so
        // the yaw set by PlaceOnWire is what keeps him on the wire.
        PlaceLocal(p, 0.0f, (float)p->nStepChange * 221.86667f, 0.0f);
        if (!HasAnim(p)) p->nStepChange = 0;  // without the animation each step is one tick's pull
    }
}

void HumanPlayer_InitStateClimbWire(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    EnterClimbing(m, p);
    p->tHuman.ePose = HUMAN_POSE_STAND;
    p->nWireTimeFrame = -1;
    p->nStepChange = 0;
    m->pfCurrent = UpdateClimbWire;
}

static void UpdateSlideWire(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    const Vector3& d = p->tSlideWireDirection;
    // The direction points downhill, so its vZ is 0 or less and the first term speeds him up. With
    // a vZ of -0.5 each tick adds 44.15, and one percent of drag levels the speed off near 4415
    // units a tick. On a level wire he stays at rest.
    p->vSlideWireSpeed = d.vZ * -88.30976f + p->vSlideWireSpeed * 0.99f;
    h->tSpeed = Vector3{d.vX * p->vSlideWireSpeed, d.vY * p->vSlideWireSpeed, d.vZ * p->vSlideWireSpeed};
    // HumanPlayer_UpdateFall copies this while he is off the ground. A protected landing then
    // counts the vertical speed alone, which is negative on the way down and so causes no damage.
    h->isProtectedFromFallDamage = 1;
}

void HumanPlayer_InitStateSlideWire(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    EnterClimbing(m, p);
    p->tHuman.ePose = HUMAN_POSE_STAND;
    p->tHuman.tSpeed = Vector3{0, 0, 0};
    p->tHuman.tSlidingSpeed = Vector3{0, 0, 0};
    m->pfCurrent = UpdateSlideWire;
}

/*
==============================================================================
THE DISPATCHERS
==============================================================================
*/
// The yaw whose orientation has the matrix's forward (second) column.
static float YawOf(const Matrix3* m) { return atan2f(-m->avM[1], m->avM[4]); }

// Used when a climb is refused before anything was locked. It drops the object in use and allows
// Activate again, so the player can try elsewhere.
static void ReleaseActivation(Human* h) {
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetUseObject(h, nullptr);
}

// The locks and flags of every climb (a ladder, a fence, a wire).
static void LockForClimb(HumanPlayer* p) {
    Human* h = &p->tHuman;
    // Speed left from running or falling would otherwise carry on into the climb, as the slide
    // down a ladder builds on the tSpeed it finds.
    h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = h->tSlidingSpeedTarget = Vector3{0, 0, 0};
    p->tCarryVelocity = Vector3{0, 0, 0};
    h->isLockActivate = 1;
    h->isLockOrientation = 1;
    if (HumanView* v = View(p)) {
        v->isLockOrientation = 1;
        v->vViewAlpha = v->vIdealViewAlpha = v->vOffsetViewAlpha = 0.0f;
        v->vViewGamma = v->vIdealViewGamma = v->vOffsetViewGamma = 0.0f;
    }
    h->isDisableCollision = 1;
    h->isShadow = 1;
    h->isFlatShadowOn = 0;
    // He must not count as standing on the ground he came from while the climb holds him.
    Human_LeaveGround(h);
    h->isDisableDeltaTranslationScale = 1;
    h->eHumanCameraMode = 3;
    p->isLockAction = 1;
}

static void UnlockAfterClimb(HumanPlayer* p) {
    Human* h = &p->tHuman;
    // Reverses the locks of LockForClimb, so a flag added there needs its counterpart here. The
    // view angles stay as the climb left them.
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    h->isLockOrientation = 0;
    if (HumanView* v = View(p)) v->isLockOrientation = 0;
    h->isDisableCollision = 0;
    h->isShadow = 0;
    h->isFlatShadowOn = 1;
    h->isDisableDeltaTranslationScale = 0;
    h->eHumanCameraMode = 1;
    p->isLockAction = 0;
    // Starts a neutral animation; callers that then set a body state do so after this call, so
    // that state's own animation comes last.
    HumanPlayerMove_Play(p, 2, 0, 0.2f);
}

// A start, the climb and its end are told apart by the three flags. A start returns at once, and
// later ticks do nothing until a ladder state raises isDeInitClimbLadder.
void HumanPlayer_UpdateLadder(HumanPlayer* p) {
    Human* h = &p->tHuman;
    if (p->isInitClimbLadder) {
        p->isInitClimbLadder = 0;
        Ladder* l = UsedLadder(p);
        // A ladder without the six rungs a climb starts above is no ladder to climb.
        if (!l || !l->isClimbable || l->nRungs < LADDER_MIN_RUNGS) {
            ReleaseActivation(h);
            return;
        }
        const Vector3d tFoot = PlacedModel_GetPointPosition(&l->tMagic.tRigid, 2);
        const Vector3d tTop = PlacedModel_GetPointPosition(&l->tMagic.tRigid, 3);
        // Half a turn from the ladder's own forward direction, so that he faces into it.
        const float vYaw = YawOf(&l->tMagic.tRigid.tModelObj.tOrientation) + PI_F;
        if (p->isLadderActivateTop) {
            Vector3d d = {tFoot.vX - tTop.vX, tFoot.vY - tTop.vY, tFoot.vZ - tTop.vZ};
            const double vLength = sqrt(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
            // Puts him 2.4 m down from the top towards the foot. A ladder whose two points
            // coincide gives 0 and leaves him at the top point, without dividing by zero.
            const double s = vLength > 0.0 ? 9830.4 / vLength : 0.0;
            const Vector3d tAt = {tTop.vX + d.vX * s, tTop.vY + d.vY * s, tTop.vZ + d.vZ * s};
            Human_SetPosition(h, &tAt);
            p->nCurrentStep = l->nRungs - 6;
        } else {
            double z = Human_GetPosition(h)->vZ;
            const double vLow = fmin(tFoot.vZ, tTop.vZ), vHigh = fmax(tFoot.vZ, tTop.vZ);
            z = z < vLow ? vLow : (z > vHigh ? vHigh : z);
            // Whole rungs above the foot, rounded down, with one more when he comes from swimming.
            // On 10 rungs, 3.5 rung heights give step 3, or 4 from the water; the limit below is
            // 10 - 6 = 4, and step 4 puts him 0.4 of the way up.
            int32 n = (int32)((z - tFoot.vZ) / LADDER_RUNG_HEIGHT) + (p->isSwimming ? 1 : 0);
            n = n < 0 ? 0 : (n > l->nRungs - 6 ? l->nRungs - 6 : n);
            p->nCurrentStep = n;
            const double f = (double)n / (double)l->nRungs;
            const Vector3d tAt = {tFoot.vX + f * (tTop.vX - tFoot.vX), tFoot.vY + f * (tTop.vY - tFoot.vY),
                                  tFoot.vZ + f * (tTop.vZ - tFoot.vZ)};
            Human_SetPosition(h, &tAt);
        }
        Human_SetYaw(h, vYaw);
        LockForClimb(p);
        p->isClimbLadder = 1;
        p->nSteps = l->nRungs;
        // Attaching takes the position and orientation as they are now, so both have to be set
        // before it.
        Human_Attach(h, &l->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask, Human_GetPosition(h), Human_GetOrientation(h));
        HumanPlayer_SetBodyState(p, p->isLadderActivateTop ? HUMANPLAYER_STATE_ENTER_LADDER_TOP : HUMANPLAYER_STATE_CLIMB_LADDER);
        return;
    }
    if (!p->isDeInitClimbLadder) return;
    p->isDeInitClimbLadder = 0;
    p->isClimbLadder = 0;
    UnlockAfterClimb(p);
    Human_Detach(h);
    // Comes last so that the unlocking animation and the detaching do not disturb the death state.
    if (h->State.bStateSignal & HUMAN_SIGNAL_DEATH) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_DEATH);
}

void HumanPlayer_UpdateFence(HumanPlayer* p) {
    Human* h = &p->tHuman;
    if (p->isInitClimbFence) {
        p->isInitClimbFence = 0;
        QTask* t = Human_GetUseObject(h);
        if (!t || Fence_GetTypeId() == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(t), Fence_GetTypeId())) {
            ReleaseActivation(h);
            return;
        }
        Fence* f = reinterpret_cast<Fence*>(t);
        const float* m = f->tRigid.tModelObj.tOrientation.avM;
        const Vector3d& o = f->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
        Vector3d at = *Human_GetPosition(h);
        const double dx = at.vX - o.vX, dy = at.vY - o.vY;
        // a is his distance along the fence and side his distance across it. Keeping a alone moves
        // him onto the fence line with his height unchanged: from (3000, 500) at a fence along x
        // through the origin he goes to (3000, 0).
        const double a = dx * m[0] + dy * m[3], side = dx * m[1] + dy * m[4];
        at.vX = o.vX + a * m[0];
        at.vY = o.vY + a * m[3];
        Human_SetPosition(h, &at);
        // A positive side means he stands in front of the fence, so he is turned round to face it.
        // The 1.5 m forward at the end of the climb then lands him on the other side.
        Human_SetYaw(h, YawOf(&f->tRigid.tModelObj.tOrientation) + (side > 0.0 ? PI_F : 0.0f));
        LockForClimb(p);
        p->isClimbFence = 1;
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_CLIMB_FENCE);
        return;
    }
    if (!p->isDeInitClimbFence) {
        HumanPlayerMove_Broadcast(p, AIEVENT_FENCE, 20480.0f);
        return;
    }
    p->isDeInitClimbFence = 0;
    p->isClimbFence = 0;
    UnlockAfterClimb(p);
    Human_SetUseObject(h, nullptr);
    if (h->State.bStateSignal & HUMAN_SIGNAL_DEATH) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_DEATH);
}

static Wire* UsedWire(HumanPlayer* p) {
    QTask* t = Human_GetUseObject(&p->tHuman);
    return t && Wire_GetTypeId() != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(t), Wire_GetTypeId())
               ? reinterpret_cast<Wire*>(t)
               : nullptr;
}

// Puts the player on the wire (vBelow under it) at his projection, 0.75 m from either end at least,
// facing along it (turned round beyond its middle); the unit direction from start to stop.
static int PlaceOnWire(HumanPlayer* p, Wire* w, double vBelow, Vector3* ptDirection) {
    Human* h = &p->tHuman;
    const Vector3d a = w->tStart, b = w->tStop;
    const double dx = b.vX - a.vX, dy = b.vY - a.vY, dz = b.vZ - a.vZ;
    const double vLength = sqrt(dx * dx + dy * dy + dz * dz);
    // Under 1.5 m the two end margins would overlap and no valid place would remain. This also
    // keeps a zero length out of the divisions below.
    if (vLength < 2.0 * WIRE_END_DISTANCE) return 0;
    const Vector3d* q = Human_GetPosition(h);
    double t = ((q->vX - a.vX) * dx + (q->vY - a.vY) * dy + (q->vZ - a.vZ) * dz) / vLength;
    // On an 8 m wire (32768 units) a projection of 1000 becomes 3072. A start closer to an end
    // would meet the end test of EndWire straight away.
    t = t < WIRE_END_DISTANCE ? WIRE_END_DISTANCE : (t > vLength - WIRE_END_DISTANCE ? vLength - WIRE_END_DISTANCE : t);
    const double f = t / vLength;
    const Vector3d tAt = {a.vX + f * dx, a.vY + f * dy, a.vZ + f * dz - vBelow};
    Human_SetPosition(h, &tAt);
    *ptDirection = Vector3{(float)(dx / vLength), (float)(dy / vLength), (float)(dz / vLength)};
    const float vYaw = atan2f(-(float)dx, (float)dy);
    // Beyond the middle he is turned to face the start, so the longer part of the wire lies ahead.
    // A slide replaces this yaw with the downhill one.
    Human_SetYaw(h, vYaw + (f > 0.5 ? PI_F : 0.0f));
    return 1;
}

static double WireEndDistance(HumanPlayer* p, Wire* w, double vBelow) {
    const Vector3d* q = Human_GetPosition(&p->tHuman);
    double vBest = 1e300;
    for (const Vector3d* e : {&w->tStart, &w->tStop}) {
        // vBelow is added back to compare the point on the wire, not the hanging body, with its
        // ends.
        const double dx = q->vX - e->vX, dy = q->vY - e->vY, dz = q->vZ + vBelow - e->vZ;
        vBest = fmin(vBest, sqrt(dx * dx + dy * dy + dz * dz));
    }
    return vBest;
}

// The end of a wire climb or slide: on Activate, near an end, or at death.
static int EndWire(HumanPlayer* p, Wire* w, double vBelow) {
    Human* h = &p->tHuman;
    const int isDead = (h->State.bStateSignal & HUMAN_SIGNAL_DEATH) != 0;
    // A wire that is no longer there also ends the climb, which is why the pointer is tested again
    // before isInUse is cleared. The caller resets its own isClimbWire or isSlideWire flag on a
    // result of 1.
    if (w && !isDead && !HumanPlayerMove_IsActivatePressed(p) && WireEndDistance(p, w, vBelow) >= WIRE_END_DISTANCE) return 0;
    UnlockAfterClimb(p);
    if (w) w->isInUse = 0;
    Human_SetUseObject(h, nullptr);
    HumanPlayer_SetBodyState(p, isDead ? HUMANPLAYER_STATE_DEATH : HUMANPLAYER_STATE_FALL);
    return 1;
}

void HumanPlayer_UpdateWireClimb(HumanPlayer* p) {
    Wire* w = UsedWire(p);
    if (p->isInitClimbWire) {
        p->isInitClimbWire = 0;
        Vector3 d;
        if (!w || !PlaceOnWire(p, w, 0.0, &d)) {
            ReleaseActivation(&p->tHuman);
            return;
        }
        LockForClimb(p);
        p->isClimbWire = 1;
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_CLIMB_WIRE);
        // Returning here leaves the end test to the next tick, so an Activate press still held
        // from the start cannot end the climb in the same tick.
        return;
    }
    if (EndWire(p, w, 0.0)) p->isClimbWire = 0;
}

void HumanPlayer_UpdateWireSlide(HumanPlayer* p) {
    Wire* w = UsedWire(p);
    if (p->isInitSlideWire) {
        p->isInitSlideWire = 0;
        Vector3 d;
        if (!w || !PlaceOnWire(p, w, WIRE_HANG, &d)) {
            ReleaseActivation(&p->tHuman);
            return;
        }
        // PlaceOnWire gives the direction from start to stop; flipping a rising one ensures the
        // slide's speed grows along it. The yaw is then set again to match.
        if (d.vZ > 0.0f) d = Vector3{-d.vX, -d.vY, -d.vZ};  // downhill
        Human_SetYaw(&p->tHuman, atan2f(-d.vX, d.vY));
        p->tSlideWireDirection = d;
        p->vSlideWireSpeed = 0.0f;
        LockForClimb(p);
        p->isSlideWire = 1;
        QTaskRef_DeleteTask(&p->ptMoveSoundRef);
        if (QTask* ptSound = HumanPlayerMove_PlaySound(p, "wire_slide_1")) p->ptMoveSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SLIDE_WIRE);
        return;
    }
    if (EndWire(p, w, WIRE_HANG)) {
        p->isSlideWire = 0;
        QTaskRef_DeleteTask(&p->ptMoveSoundRef);
        QTaskRef_DeleteTask(&p->ptActionSoundRef);
    }
}

// Each dispatcher runs while its start flag or its active flag is set. An isDeInit flag alone does
// not call it, so the active flag must stay set until the dispatcher has handled the end.
void HumanPlayer_UpdateClimb(HumanPlayer* p) {
    if (p->isInitClimbLadder || p->isClimbLadder) HumanPlayer_UpdateLadder(p);
    if (p->isInitClimbFence || p->isClimbFence) HumanPlayer_UpdateFence(p);
    if (p->isInitClimbWire || p->isClimbWire) HumanPlayer_UpdateWireClimb(p);
    if (p->isInitSlideWire || p->isSlideWire) HumanPlayer_UpdateWireSlide(p);
}

// Static, so the table's address stays valid while installed. The slots not filled here keep their
// default values.
static const PlayerStepSlots humanplayermove_tSlots = [] {
    PlayerStepSlots t{};
    t.pfUpdateClimb = HumanPlayer_UpdateClimb;
    return t;
}();

void HumanPlayerMove_InstallSlots(void) { PlayerStep_InstallSlots(&humanplayermove_tSlots); }
// Passes the same table address as the install call, so the two belong together as a pair.
void HumanPlayerMove_RemoveSlots(void) { PlayerStep_RemoveSlots(&humanplayermove_tSlots); }
