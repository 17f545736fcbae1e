// The player's activation states: the common entry (pose kept, placed at the object and facing it,
// locks on, timer, camera, progress bar, sound), the common update (the speed brought to a stop,
// the grace, the break-off tests, the timer), each member's completion and break-off, and the
// common exit back to the pose of entry (or to Hit).
#include "gameplay/humans/player/states/humanplayeractivate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "base/matrix3.h"
#include "base/qreference.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/objects/frame/actionmenuslots.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/soldier/humansoldier.h"
#include "gameplay/humans/soldier/humansoldierstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/interact/cabinet.h"
#include "gameplay/objects/interact/generictba.h"
#include "gameplay/objects/interact/placeexplosivetba.h"
#include "gameplay/objects/interact/terminal.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "sound/soundsys.h"
#include "world/anim/animres.h"
#include "world/anim/humananim.h"
#include "world/editrigidobj.h"
#include "world/modelobj.h"
#include "world/worldquery.h"

// The per-tick brake that the timed actions and the manned gun hand to
// HumanPlayer_SteerCarryVelocity with a wanted speed of 0, so the player slows over several ticks.
#define ACTIVATE_BRAKE 118.76579f      // units a tick per tick on each horizontal axis
// Fifteen times ACTIVATE_BRAKE (15 * 118.76579). It is applied in a single call at the kill's
// entry, as that state's update does no braking of its own.
#define ACTIVATE_STOP 1781.4868f       // the silent kill's immediate stop
#define ACTIVATE_BLEND_OUT 0.4f        // seconds: the upper body's blend-out
#define ACTIVATE_BLEND_IN 0.2f
#define ACTIVATE_STANDOFF 3481.6f      // 0.85 m
// 0.675 m at 4096 units to the metre; the terminal is worked from closer up than the other
// objects.
#define ACTIVATE_TERMINAL_STANDOFF 2764.8f
#define ACTIVATE_C4_PLACE_TICKS 142
#define ACTIVATE_C4_DEFUSE_TICKS 600
// Either of these signals breaks a timed action off at once, even inside the grace. The manned gun
// does not use this mask: it tests death alone.
#define ACTIVATE_SIGNAL_BREAK (HUMAN_SIGNAL_DEATH | HUMANPLAYER_SIGNAL_HIT)

// The activation kinds of the activation message.
enum { ACTI_NONE = 0, ACTI_DOOR = 2, ACTI_TERMINAL = 4, ACTI_GENERIC = 10, ACTI_C4 = 11 };

// Declared ahead because the default sender below needs it before its definition.
static QTask* Target(HumanPlayer* p);

// What tells the object's other machines in a multiplayer game: the activation message to the
// server; a test may put its own sender in its place.
static void HumanPlayer_SendActivateToServer(HumanPlayer* p, int32 eKind, int32 nValue) {
    // The message is addressed by the object in use, so a sender must run while ptUseObjectRef is
    // still held; after the exit Target gives null.
    HumanPlayer_SendActivate(Target(p), eKind, nValue);
}
// One sender for the whole program, not one per player. It starts as the default and the setter
// turns null into the default, so the call through it needs no null test.
static HumanPlayerActivateSender humanplayeractivate_pfSender = HumanPlayer_SendActivateToServer;
void HumanPlayer_SetActivateSender(HumanPlayerActivateSender pfSender) {
    humanplayeractivate_pfSender = pfSender ? pfSender : HumanPlayer_SendActivateToServer;
}
static void HumanPlayer_SendActivateMessage(HumanPlayer* p, int32 eKind, int32 nValue) {
    humanplayeractivate_pfSender(p, eKind, nValue);
}
// A soldier killed silently goes to its silent-kill death at once.
static void HumanPlayer_EnterSilentlyKilled(Human* ptVictim) {
    // For a human that is not a soldier HumanSoldier_From gives null and his state stays as it is.
    if (HumanSoldier* s = HumanSoldier_From(&ptVictim->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask)) HumanSoldier_SetState(s, HUMANSOLDIER_STATE_SILENTLY_KILLED);
}

// The way back from T: the cast holds only as long as the task is the first thing in HumanPlayer,
// at offset 0. State callbacks get a QTask and start with this.
static HumanPlayer* P(QTask* p) { return reinterpret_cast<HumanPlayer*>(p); }
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static HumanView* View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->tHuman.ptHumanView); }
static int IsMultiplayer(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
// Null both when no object is referenced and when the referenced object is gone. The updates ask
// again on each tick instead of keeping the pointer, since the object may be deleted while the
// action runs.
static QTask* Target(HumanPlayer* p) {
    return p->tHuman.ptUseObjectRef ? static_cast<QTask*>(p->tHuman.ptUseObjectRef->pxObject) : nullptr;
}
// Doors, cabinets and the explodable objects all start with their model object.
static const Matrix3& Orientation(QTask* ptObject) { return reinterpret_cast<ModelObj*>(ptObject)->tOrientation; }
// The yaw of a rotation about the vertical axis from its second column.
static float YawOf(const Matrix3& m) { return std::atan2(-m.avM[1], m.avM[4]); }

// The pose lies in the first four bytes of tStateContext, copied bytewise so that alignment does
// not matter. Byte 4 belongs to the C4 action, so the two can be held together.
int32 HumanPlayer_GetPoseBeforeAction(const HumanPlayer* p) {
    int32 n;
    memcpy(&n, p->tStateContext, sizeof(n));
    return n;
}
// The pose must be saved before it is overwritten, and once per action: a second call would save
// the stand pose and lose the real one. A player who enters crouched has crouch kept and ePose at
// stand, and HumanPlayer_PoseState later picks the crouch state.
static void HumanPlayer_KeepPose(HumanPlayer* p) {
    memcpy(p->tStateContext, &p->tHuman.ePose, sizeof(int32));
    p->tHuman.ePose = HUMAN_POSE_STAND;
}
// Any value other than crouch or prone leads to the stand state.
static int32 HumanPlayer_PoseState(HumanPlayer* p) {
    switch (HumanPlayer_GetPoseBeforeAction(p)) {
        case HUMAN_POSE_CROUCH: return HUMANPLAYER_STATE_CROUCH;
        case HUMAN_POSE_PRONE: return HUMANPLAYER_STATE_PRONE;
        default: return HUMANPLAYER_STATE_STAND;
    }
}
// A pending hit outranks the kept pose. The signal is only read here, not cleared.
static int32 HumanPlayer_NextState(HumanPlayer* p) {
    return (p->tHuman.State.bStateSignal & HUMANPLAYER_SIGNAL_HIT) ? HUMANPLAYER_STATE_HIT : HumanPlayer_PoseState(p);
}

// The current and the requested upper body are zeroed together so that no earlier request is left
// pending when the full-body animation starts.
static void HumanPlayer_ClearUpperBody(HumanPlayer* p) {
    p->eCurrentUpperBody = p->eRequestedUpperBody = 0;
    if (p->tHuman.tAnimState.ptUpperBody) HumanAnim_BlendOutUpperBody(T(p), ACTIVATE_BLEND_OUT);
    HumanPlayer_SetPrecisionType(p, 0);
}
// A negative entry means no animation by index; the generic activation passes -1 because it plays
// one by name afterwards.
static void HumanPlayer_PlayEntry(HumanPlayer* p, int32 nAnimEntry) {
    if (nAnimEntry >= 0 && p->tHuman.tAnimState.ptFullBody)
        HumanAnim_PlayFullBodyByIndex(T(p), nAnimEntry, 0, ACTIVATE_BLEND_IN);
}
// An animation of the player's model by name, played on the full body; null when there is none.
static AnimHeader* HumanPlayer_PlayNamed(HumanPlayer* p, const char* zName) {
    // An empty name, a player without a full-body slot, or no skeleton lookup ends here with null.
    // The activations ignore the result; the silent kill takes its length from it and uses 0 for
    // null.
    if (!zName || !zName[0] || !p->tHuman.tAnimState.ptFullBody || !HumanAnim_GetSlots()->pfGetSkeleton) return nullptr;
    const uint8* ptSkeleton = HumanAnim_GetSlots()->pfGetSkeleton(T(p));
    AnimHeader* ptAnim = ptSkeleton ? AnimRes_FindAnimation(ptSkeleton, zName) : nullptr;
    if (ptAnim) HumanAnim_PlayFullBody(T(p), ptAnim, 0, ACTIVATE_BLEND_IN);
    return ptAnim;
}

// The ground reference and the rigid-object flag describe one state and are cleared together.
static void HumanPlayer_DetachFromPlatform(HumanPlayer* p) {
    if (p->tHuman.ptGroundQTaskRef) QReference_DeleteAndClear(&p->tHuman.ptGroundQTaskRef, &QTask_tQTaskRefMemPool);
    p->tHuman.isGroundRigidObj = 0;
}

// Put at P + d along the frame's second axis (horizontal speed zeroed, snapped to the ground),
// facing vYaw.
static void HumanPlayer_PlaceAt(HumanPlayer* p, const Vector3d& tAt, float vYaw, int isDetach) {
    // The order matters: the drop to the ground works from the position just set, and the
    // detaching comes last so that it clears whatever ground reference is held after the drop.
    Human_SetPosition(&p->tHuman, &tAt);
    p->tCarryVelocity = Vector3{0, 0, 0};
    Human_DropToGround(&p->tHuman);
    if (isDetach) HumanPlayer_DetachFromPlatform(p);
    Human_SetYaw(&p->tHuman, vYaw);
}
// Finds the place in front of an object's point and turns the player to look back at the object,
// hence the half turn added to the yaw at the end. With an unturned object the second axis is (0,
// 1, 0): a stand-off of 3481.6 puts him at P.vY + 3481.6 with yaw pi.
static void HumanPlayer_PlaceAtObject(HumanPlayer* p, QTask* ptObject, uint32 nPoint, float vStandOff, int isSideTest,
                                      int isDetach) {
    const Matrix3& m = Orientation(ptObject);
    const Vector3d P = Game_GetObjectPointPosition(ptObject, nPoint);
    double y[3] = {m.avM[1], m.avM[4], m.avM[7]};
    float vYaw = YawOf(m);
    if (isSideTest) {
        const Vector3d* ptAt = Human_GetPosition(&p->tHuman);
        // The sign of the dot product tells which side of the object he is on. Below zero he is
        // behind it, and the place moves to that side: with the unturned object he ends at P.vY -
        // 3481.6 with yaw 2 pi, which looks along +Y. Exactly zero counts as the front.
        if ((ptAt->vX - P.vX) * y[0] + (ptAt->vY - P.vY) * y[1] + (ptAt->vZ - P.vZ) * y[2] < 0.0) {
            y[0] = -y[0], y[1] = -y[1];  // the frame turned half a turn about the vertical axis
            vYaw += (float)M_PI;
        }
    }
    const Vector3d tAt{P.vX + y[0] * vStandOff, P.vY + y[1] * vStandOff, P.vZ + y[2] * vStandOff};
    HumanPlayer_PlaceAt(p, tAt, vYaw + (float)M_PI, isDetach);
}

// Starts the timer from zero and sets the locks that the exits undo. With isCamera the camera goes
// to mode 3; placing a C4 passes 0 and keeps its camera, which is why the C4 exit restores it
// conditionally. isLockAction is not set here: callers that want it set it themselves.
static void HumanPlayer_LockForAction(HumanPlayer* p, int32 nTicks, int isCamera) {
    p->nHumanPlayerActivateTime = nTicks;
    p->nHumanPlayerActivateTimer = 0;
    if (isCamera) p->tHuman.eHumanCameraMode = 3;
    p->isProgressBar = 1;
    p->tHuman.isDisableDeltaTranslationScale = 1;
    if (HumanView* v = View(p)) {
        // The view angles are cleared before the orientation is locked, so the view is held at the
        // cleared angles.
        HumanView_ClearAngles(v);
        HumanView_LockOrientation(v);
    }
    p->tHuman.isLockOrientation = 1;
}

static void HumanPlayer_StartActionSound(HumanPlayer* p, const char* zSound) {
    // The old sound goes before the name is looked at, so an action without a sound still silences
    // the one before it.
    if (p->ptActionSoundRef) QTaskRef_DeleteTask(&p->ptActionSoundRef);
    if (!zSound || !zSound[0]) return;
    QTask* ptSound = SoundSys_CreateSound(zSound, p->tHuman.ptHumanView ? p->tHuman.ptHumanView : T(p));
    // The reference is what lets the exit cut the sound off when the action ends early.
    if (ptSound) p->ptActionSoundRef = QTaskRef_New(ptSound, __FILE__, __LINE__);
}
// Plays a sound without keeping a reference, so the common exit does not delete it. The completion
// sounds need this, as they start just before the body leaves the state.
static void HumanPlayer_PlaySound(HumanPlayer* p, const char* zSound) {
    SoundSys_CreateSound(zSound, p->tHuman.ptHumanView ? p->tHuman.ptHumanView : T(p));
}

/*
==============================================================================
THE COMMON UPDATE
==============================================================================
*/
// One tick of a timed action: 0 while it goes on, 1 when it completed, -1 when it was broken off.
// isGrace: a released button is forgiven for nTBATimeout ticks; isFireToo: fire holds it as well.
static int HumanPlayer_StepAction(HumanPlayer* p, int isGrace, int isFireToo) {
    // A break-off wins over a completion on the same tick. The timer also counts through the
    // grace, so an action of 60 ticks completes on its 60th call, and one of 0 ticks completes on
    // its first call unless it is broken off.
    Human* h = &p->tHuman;
    HumanPlayer_SteerCarryVelocity(p, 0.0f, ACTIVATE_BRAKE, 0.0f, ACTIVATE_BRAKE);
    // The action menu stays hidden while the action runs and for 10 ticks after.
    Slots_Call(ActionMenu_GetSlots()->pfSetHidden, 10);
    int isBroken = 0;
    const int isHeld = h->avChannel[HUMANINPUT_ACTIVATE] != 0.0f ||
                       (isFireToo && h->avChannel[HUMANINPUT_FIRE] != 0.0f);
    // While the grace lasts the button is not looked at. With nTBATimeout at 20, calls 1 to 20
    // count it down to 0 and call 21 is the first that needs the button held.
    if (isGrace && p->nTBATimeout != 0)
        p->nTBATimeout--;
    else if (!isHeld)
        isBroken = 1;
    // Tested outside the grace, so a hit or death ends the action from its first tick.
    if (h->State.bStateSignal & ACTIVATE_SIGNAL_BREAK) isBroken = 1;
    // A target deleted under the action ends it as a break-off that touches nothing.
    if (!Target(p)) isBroken = 1;
    // The count stops at the action's length, so the timer does not run past it.
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) p->nHumanPlayerActivateTimer++;
    if (isBroken) return -1;
    return p->nHumanPlayerActivateTimer >= p->nHumanPlayerActivateTime ? 1 : 0;
}

// Runs the same way after a completion and a break-off. Once the object reference is freed Target
// gives null, so whatever the object has to be told must be done in the update, before the state
// change. ePose is not put back here; the return to the kept pose goes through the body state that
// HumanPlayer_NextState picks.
void HumanPlayer_ExitStateActivate(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    p->isLockAction = 0;
    if (HumanView* v = View(p)) HumanView_UnlockOrientation(v);
    h->isLockOrientation = 0;
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    if (h->ptUseObjectRef) QReference_DeleteAndClear(&h->ptUseObjectRef, &QTask_tQTaskRefMemPool);
    h->eHumanCameraMode = 1;
    p->isProgressBar = 0;
    h->isDisableDeltaTranslationScale = 0;
    if (p->ptActionSoundRef) QTaskRef_DeleteTask(&p->ptActionSoundRef);
    if (p->ptMoveSoundRef) QTaskRef_DeleteTask(&p->ptMoveSoundRef);
}

// The common entry from step 7 on.
static void HumanPlayer_BeginTimed(HumanPlayer* p, int32 nTicks, const char* zSound, int32 eKind, int isMessage) {
    // Set before the rest of the entry and cleared by HumanPlayer_ExitStateActivate. A state that
    // begins here therefore needs that exit: the C4 exit leaves this lock alone.
    p->isLockAction = 1;
    HumanPlayer_LockForAction(p, nTicks, 1);
    HumanPlayer_StartActionSound(p, zSound);
    // The value 0 announces the start of the action; the updates send the same kind with 1 when it
    // completes.
    if (isMessage && eKind != ACTI_NONE && IsMultiplayer()) HumanPlayer_SendActivateMessage(p, eKind, 0);
    // Refilled for each action, since the step counts it down to 0.
    p->nTBATimeout = HUMANPLAYER_TBA_GRACE;
}

// The common entry up to the placement: the pose kept, the upper body cleared, the state's
// animation started and the player put at the object (when there is one) facing it.
static void HumanPlayer_EnterAtObject(HumanPlayer* p, QTask* ptTarget, int32 nAnimEntry, uint32 nPoint, float vStandOff,
                                      int isSideTest, int isDetach) {
    // The pose is kept first, while ePose still holds what he came in with. Without a target he
    // stays where he stands and the other steps still run.
    HumanPlayer_KeepPose(p);
    HumanPlayer_ClearUpperBody(p);
    HumanPlayer_PlayEntry(p, nAnimEntry);
    if (ptTarget) HumanPlayer_PlaceAtObject(p, ptTarget, nPoint, vStandOff, isSideTest, isDetach);
}

/*
==============================================================================
LOCK PICKING (ActivateDoor)
==============================================================================
*/
// A door that is neither open nor closed is picked silently.
static int HumanPlayer_IsDoorAtRest(const Door* d) {
    const int32 e = Door_GetState(d);
    return e == DOOR_STATE_OPEN || e == DOOR_STATE_CLOSED;
}

// Alone, the door is marked as picked and toggled here. In a multiplayer game the door is not
// touched: the completion goes out as a message, and only for a door at rest. The event for the AI
// and the end sound follow in both cases.
static void HumanPlayer_UpdateStateActivateDoor(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int nStep = HumanPlayer_StepAction(p, 1, 0);
    if (nStep == 0) return;
    Door* d = Door_From(Target(p));
    if (nStep > 0 && d) {
        if (IsMultiplayer()) {
            // A door in motion is not reported, although the action itself still ends as
            // completed.
            if (HumanPlayer_IsDoorAtRest(d)) HumanPlayer_SendActivateMessage(p, ACTI_DOOR, 1);
        } else {
            d->isPicked = 1;
            // The player's position goes along with the request to toggle the door.
            Door_ToggleOpen(d, Human_GetPosition(&p->tHuman));
        }
        AIEvent tEvent{};
        tEvent.eType = 11;  // AIEVENT_DOOR
        tEvent.eSenderTeam = p->tHuman.eTeam;
        tEvent.nPriority = 1090;
        // 5 m at 4096 units to the metre.
        tEvent.vRange = 20480.0f;
        tEvent.tPosition = *Human_GetPosition(&p->tHuman);
        tEvent.ptSender = &d->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask;
        tEvent.ptPayload = T(p);
        HumanAI_BroadcastEvent(&tEvent);
        HumanPlayer_PlaySound(p, "pickloop_end");
    } else if (nStep < 0 && IsMultiplayer()) {
        // A break-off is reported as kind none with value 0. Alone there is nothing to undo, as
        // the door has not been changed yet.
        HumanPlayer_SendActivateMessage(p, ACTI_NONE, 0);
    }
    HumanPlayer_SetBodyState(p, HumanPlayer_NextState(p));
}

void HumanPlayer_InitStateActivateDoor(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    QTask* ptTarget = Target(p);
    Door* d = Door_From(ptTarget);
    // The side test is on because a door can be picked from either face; he stays on the side he
    // came from.
    HumanPlayer_EnterAtObject(p, d ? ptTarget : nullptr, 69, 0, ACTIVATE_STANDOFF, 1, 0);  // pick_lock
    // Decides two things at once: whether the picking sound plays and whether the start message is
    // sent. A door that is not closed still counts as audible once its slider is above 0.6.
    const int isAudible = d && (d->vSlider > 0.6f || Door_GetState(d) == DOOR_STATE_CLOSED);
    // The pick time is turned into ticks at 30 to one, with the fraction cut off: 2.5 gives 75
    // ticks. A target that is no door gives 0 ticks, so the state ends on its first update without
    // acting on anything.
    HumanPlayer_BeginTimed(p, d ? (int32)(d->vPickTime * 30.0f) : 0, isAudible ? d->zActivateSound : nullptr, ACTI_DOOR,
                           isAudible);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateActivateDoor;
}

/*
==============================================================================
SEARCHING (ActivateCabinet)
==============================================================================
*/
static void HumanPlayer_UpdateStateActivateCabinet(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Cabinet* c = Cabinet_From(Target(p));
    // A reference, not a copy: the drawer signals cleared below must be cleared in the machine
    // itself, or the drawer would be worked again on the next tick.
    int32& b = ptMachine->bStateSignal;
    // Opening is handled before closing, so when both signals arrive in one tick the drawer is
    // opened and then closed.
    if (c && (b & HUMANPLAYER_SIGNAL_OPEN_DRAWER)) {
        b &= ~HUMANPLAYER_SIGNAL_OPEN_DRAWER;
        Cabinet_OpenDrawer(c);
    }
    if (c && (b & HUMANPLAYER_SIGNAL_CLOSE_DRAWER)) {
        b &= ~HUMANPLAYER_SIGNAL_CLOSE_DRAWER;
        Cabinet_CloseDrawer(c);
    }
    // Entry 70 from the entry has run out and entry 71 takes over. Moving nCabinetAnim to 1 keeps
    // entry 71 from being restarted when the end signal is seen again.
    if (p->nCabinetAnim == 0 && (b & HUMANPLAYER_SIGNAL_ANIM_END)) {
        HumanPlayer_PlayEntry(p, 71);
        p->nCabinetAnim = 1;
    } else if (p->nCabinetAnim == 1) {
        // The closing animation starts so that it ends with the search.
        const int32 nCloseTicks = 0;  // the length of entry 72 in ticks, 0 without animations
        if (p->nHumanPlayerActivateTimer > p->nHumanPlayerActivateTime - nCloseTicks) {
            if (p->tHuman.tAnimState.ptFullBody) HumanAnim_PlayFullBodyByIndex(T(p), 72, 0, 0.2f);
            p->nCabinetAnim = 2;
        }
    }
    const int nStep = HumanPlayer_StepAction(p, 1, 0);
    if (nStep == 0) return;
    // Only a full search marks the cabinet as searched. A broken one closes it at once and leaves
    // the mark unset, so the search has to be done again from the start.
    if (c && nStep > 0) Cabinet_SetSearched(c);
    if (c && nStep < 0) Cabinet_CloseNow(c);
    if (nStep < 0 && p->ptActionSoundRef) QTaskRef_DeleteTask(&p->ptActionSoundRef);
    HumanPlayer_SetBodyState(p, HumanPlayer_NextState(p));
}

void HumanPlayer_InitStateActivateCabinet(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    QTask* ptTarget = Target(p);
    Cabinet* c = Cabinet_From(ptTarget);
    // No side test: a cabinet is searched from its front, and a player who came from elsewhere is
    // moved there.
    HumanPlayer_EnterAtObject(p, c ? ptTarget : nullptr, 70, 0, ACTIVATE_STANDOFF, 0, 0);  // tba_filing_search
    // Kind none with the message flag at 0: the start of a search is not announced, even in a
    // multiplayer game.
    HumanPlayer_BeginTimed(p, c ? Cabinet_GetSearchTicks(c) : 0, "tba_searchcab", ACTI_NONE, 0);
    p->nCabinetAnim = 0;
    ptMachine->pfCurrent = HumanPlayer_UpdateStateActivateCabinet;
}

/*
==============================================================================
HACKING (ActivateTerminal)
==============================================================================
*/
static void HumanPlayer_UpdateStateActivateTerminal(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int nStep = HumanPlayer_StepAction(p, 1, 0);
    if (nStep == 0) return;
    Terminal* t = Terminal_From(Target(p));
    // In a multiplayer game the outcome is only reported: the terminal kind with 1 when completed,
    // none with 0 when broken off. The hack request and the end sound belong to the game played
    // alone.
    if (IsMultiplayer()) {
        HumanPlayer_SendActivateMessage(p, nStep > 0 ? ACTI_TERMINAL : ACTI_NONE, nStep > 0 ? 1 : 0);
    } else if (nStep > 0 && t) {
        Terminal_SetHackRequest(t, 0);
        HumanPlayer_PlaySound(p, "typecomp_end");
    }
    HumanPlayer_SetBodyState(p, HumanPlayer_NextState(p));
}

void HumanPlayer_InitStateActivateTerminal(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    QTask* ptTarget = Target(p);
    Terminal* t = Terminal_From(ptTarget);
    // Uses the object's point 1 rather than 0, the shorter stand-off, and lets go of any platform
    // he stands on.
    HumanPlayer_EnterAtObject(p, t ? ptTarget : nullptr, 73, 1, ACTIVATE_TERMINAL_STANDOFF, 0, 1);  // hack_computer
    HumanPlayer_BeginTimed(p, t ? Terminal_GetHackTicks(t) : 0, t ? t->zActivateSound : nullptr, ACTI_TERMINAL, 1);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateActivateTerminal;
}

/*
==============================================================================
TIMED ACTIVATIONS AND CHARGES (ActivateGenericTBA, ActivatePlaceExplosiveTBA)
==============================================================================
*/
static void HumanPlayer_UpdateStateActivateGenericTBA(StateMachine*, QTask* ptOwner) {
    // Also the update of the explosive spot, whose entry sets it as the current function; a change
    // here affects both actions.
    HumanPlayer* p = P(ptOwner);
    const int nStep = HumanPlayer_StepAction(p, 1, 0);
    if (nStep == 0) return;
    GenericTBA* g = GenericTBA_From(Target(p));
    if (IsMultiplayer())
        HumanPlayer_SendActivateMessage(p, nStep > 0 ? ACTI_GENERIC : ACTI_NONE, nStep > 0 ? 1 : 0);
    else if (nStep > 0 && g)
        GenericTBA_SetFinishRequest(g, 0);
    HumanPlayer_SetBodyState(p, HumanPlayer_NextState(p));
}

// Shared by the generic activation and the explosive spot. Without an object the length is 0, so
// the state ends on its first step.
static void HumanPlayer_BeginGenericTBA(HumanPlayer* p, GenericTBA* g) {
    HumanPlayer_BeginTimed(p, g ? GenericTBA_GetActivateTicks(g) : 0, g ? g->zActivateSound : nullptr, ACTI_GENERIC, 1);
}

void HumanPlayer_InitStateActivateGenericTBA(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    QTask* ptTarget = Target(p);
    GenericTBA* g = GenericTBA_From(ptTarget);
    // The entry is -1 because the object names its own animation, played on the next line.
    HumanPlayer_EnterAtObject(p, g ? ptTarget : nullptr, -1, 1, ACTIVATE_STANDOFF, 0, 1);
    if (g) HumanPlayer_PlayNamed(p, g->zActivateAnim);
    HumanPlayer_BeginGenericTBA(p, g);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateActivateGenericTBA;
}

// Scales to length 1 in place: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero vector is
// left as it is, which avoids dividing by zero.
static void HumanPlayer_Normalise(double* d) {
    const double vLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (vLength > 0.0)
        for (int i = 0; i < 3; i++) d[i] /= vLength;
}

// The charge the spot names ("Task ID to place", a placed prop) laid flat against the surface at P.
static void HumanPlayer_PlaceCharge(PlaceExplosiveTBA* x, const Vector3d& P, float vYaw) {
    const uint16 eProp = EditRigidObj_GetType();
    QTask* ptCharge = x && x->nTaskToPlace >= 0 ? LevelQTaskID_GetTask(x->nTaskToPlace) : nullptr;
    // The type test must come before the cast below: the id may name a task of any type, and only
    // one derived from the prop type has the fields written here.
    if (!ptCharge || eProp == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptCharge), eProp)) return;
    EditRigidObj* e = reinterpret_cast<EditRigidObj*>(ptCharge);
    e->vPositionParam = P;
    Math_MatrixRotation(&e->tOrientationParam, (float)(M_PI / 2), 0.0f, vYaw);
    // The orientation is written both to the parameter and to the model object inside the prop, so
    // the two agree. The event on the next line comes last, when the position and both
    // orientations are in place.
    e->tInterior.tRigid.tModelObj.tOrientation = e->tOrientationParam;
    QTask_TriggerQTaskEvent(ptCharge, TaskParams_GetUpdateInternalDataEvent(), nullptr);
}

void HumanPlayer_InitStateActivatePlaceExplosiveTBA(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    QTask* ptTarget = Target(p);
    GenericTBA* g = GenericTBA_From(ptTarget);
    // Does the common entry's steps by hand, because the place depends on the eye and on the
    // surface found rather than on a fixed stand-off from the object.
    HumanPlayer_KeepPose(p);
    HumanPlayer_ClearUpperBody(p);
    if (g) HumanPlayer_PlayNamed(p, g->zActivateAnim);
    if (g) {
        // The charge goes on the surface between the spot's point and the eye, flat against it;
        // the player half a metre back from it towards the eye, facing along the surface.
        Vector3d P = Game_GetObjectPointPosition(ptTarget, 1);
        // Used as a position in the same space as P, whatever the name says: it is subtracted from
        // P and serves as the far end of the trace.
        const Vector3d E = HumanView_GetEyeOffset(&p->tHuman);
        // The direction from the eye to the spot stands in for the surface normal when there is no
        // world or the trace hits nothing.
        double d[3] = {P.vX - E.vX, P.vY - E.vY, P.vZ - E.vZ};
        if (World* ptWorld = Game_GetWorld()) {
            TraceResult tHit;
            // Zeroed so that isHit reads as no hit unless the trace sets it.
            memset(&tHit, 0, sizeof(tHit));
            // Traced from the spot towards the eye, so a hit is a surface lying between the two;
            // the charge then moves there and takes that surface's normal.
            World_TraceLines(ptWorld, &P, &E, &tHit, 1, WORLD_NO_FILTER_EVENT, nullptr, 0xFFFFFFFFu);
            if (tHit.isHit) {
                P = tHit.tHitPoint;
                d[0] = tHit.tNormal.vX, d[1] = tHit.tNormal.vY, d[2] = tHit.tNormal.vZ;
            }
        }
        HumanPlayer_Normalise(d);
        // A quarter turn from the normal's heading, which makes the yaw run along the surface. A
        // normal of (0, -1, 0) has heading -pi/2 and gives yaw 0. The charge and the player share
        // this yaw.
        const float vYaw = (float)std::atan2(d[1], d[0]) + (float)(M_PI / 2);
        // The charge is laid on entry, before the timer begins.
        HumanPlayer_PlaceCharge(PlaceExplosiveTBA_From(ptTarget), P, vYaw);
        // Worked out anew because P may have moved to the hit point.
        double b[3] = {P.vX - E.vX, P.vY - E.vY, P.vZ - E.vZ};
        HumanPlayer_Normalise(b);
        // With the eye at the origin and P at (4096, 0, 0), b is (1, 0, 0) and he stands at (2048,
        // 0, 0). The height along b does not matter much, as HumanPlayer_PlaceAt drops him to the
        // ground.
        const Vector3d tAt{P.vX - 2048.0 * b[0], P.vY - 2048.0 * b[1], P.vZ - 2048.0 * b[2]};
        HumanPlayer_PlaceAt(p, tAt, vYaw, 1);
    }
    HumanPlayer_BeginGenericTBA(p, g);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateActivateGenericTBA;
}

/*
==============================================================================
C4 (ActivateC4BombTBA)
==============================================================================
*/
static int HumanPlayer_IsDefusing(HumanPlayer* p) {
    // A live bomb in the area makes the action a defuse; an area without one, or no area at all,
    // makes it a placing.
    C4BombArea* a = C4BombArea_From(Target(p));
    return a && C4BombArea_GetLiveBomb(a) != nullptr;
}

void HumanPlayer_ExitStateActivateC4BombTBA(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    if (HumanView* v = View(p)) HumanView_UnlockOrientation(v);
    h->isLockOrientation = 0;
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    // Byte 4 is the defuse flag stored on entry. It must last until this exit, since it tells
    // whether the camera was switched at all.
    if (p->tStateContext[4]) h->eHumanCameraMode = 1;
    if (h->ptUseObjectRef) QReference_DeleteAndClear(&h->ptUseObjectRef, &QTask_tQTaskRefMemPool);
    p->isProgressBar = 0;
    h->isDisableDeltaTranslationScale = 0;
    if (p->ptActionSoundRef) QTaskRef_DeleteTask(&p->ptActionSoundRef);
    if (p->ptMoveSoundRef) QTaskRef_DeleteTask(&p->ptMoveSoundRef);
}

// A multiplayer bomb action done: the C4 leaves the inventory with its ammunition and the next
// carried weapon of category 3, else 2, else 1, is taken in hand.
static void HumanPlayer_PutAwayC4(HumanPlayer* p) {
    WeaponHandler* w = Weapon_FindHandlerOf(T(p));
    if (!w) return;
    // Removed before the search below, so the next weapon is chosen from what he has left.
    Weapon_Remove("WEAPON_ID_C4BOMB", w, 1);
    // The first category with a weapon wins and the loop ends there. When none of the three has
    // one, no weapon is requested.
    for (int32 eCategory : {3, 2, 1}) {
        WeaponType* ptNext = Weapon_FindNextInCategory(w, nullptr, eCategory);
        if (!ptNext) continue;
        Weapon_RequestActivate(ptNext->tId.zId, w, 1);
        Weapon_RequestActivate(ptNext->tId.zId, w, 0);
        return;
    }
}

static void HumanPlayer_UpdateStateActivateC4BombTBA(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int isDefusing = p->tStateContext[4] != 0;
    // The two actions are held differently. Defusing has the grace and needs the activate button;
    // placing has no grace, so the button must be down from the first tick, but fire holds it as
    // well.
    const int nStep = HumanPlayer_StepAction(p, isDefusing, !isDefusing);
    if (nStep == 0) return;
    C4BombArea* a = C4BombArea_From(Target(p));
    // Sent on both endings and ahead of the messages below, so the more specific one is the last
    // to go out.
    if (IsMultiplayer()) HumanPlayer_SendActivateMessage(p, ACTI_NONE, 0);
    if (nStep < 0) {
        // The area is freed for use again only if no bomb is referenced in it; with a bomb there
        // the mark stays.
        if (a && !a->ptBombRef) a->isInUse = 0;
        if (a && isDefusing && IsMultiplayer()) HumanPlayer_SendActivateMessage(p, ACTI_C4, 1);
        p->eRequestedUpperBody = 1;
    } else if (IsMultiplayer()) {
        HumanPlayer_SendBomb(a, isDefusing);
        HumanPlayer_SendActivateMessage(p, isDefusing ? ACTI_NONE : ACTI_C4, isDefusing ? 0 : 1);
        HumanPlayer_PutAwayC4(p);
    }
    // After a hit the action state is left alone, as the body goes to the hit state instead.
    if (!(p->tHuman.State.bStateSignal & HUMANPLAYER_SIGNAL_HIT)) HumanPlayer_SetActionState(p, HUMANPLAYER_ACTION_READY);
    HumanPlayer_SetBodyState(p, HumanPlayer_NextState(p));
}

void HumanPlayer_InitStateActivateC4BombTBA(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    C4BombArea* a = C4BombArea_From(Target(p));
    // Decided once on entry and stored in byte 4. The update and the exit read the stored flag,
    // because the live bomb may come or go during the action and the answer would change midway.
    const int isDefusing = HumanPlayer_IsDefusing(p);
    p->tStateContext[4] = (uint8)isDefusing;
    HumanPlayer_SetPrecisionType(p, 0);
    HumanPlayer_KeepPose(p);
    // Only a defuse takes over the whole body. Placing leaves the upper body as it is and starts
    // no full-body animation here.
    if (isDefusing) {
        HumanPlayer_ClearUpperBody(p);
        HumanPlayer_PlayEntry(p, 107);  // defusing_bomb
    }
    if (a) a->isInUse = 1;
    // The defuse flag doubles as the camera flag, which must match the test in the C4 exit.
    // HumanPlayer_BeginTimed is not used, so isLockAction stays untouched on both ends.
    HumanPlayer_LockForAction(p, isDefusing ? ACTIVATE_C4_DEFUSE_TICKS : ACTIVATE_C4_PLACE_TICKS, isDefusing);
    HumanPlayer_StartActionSound(p, isDefusing ? "tba_c4defuse" : "tba_placec4");
    if (IsMultiplayer()) HumanPlayer_SendActivateMessage(p, ACTI_C4, 0);
    p->nTBATimeout = HUMANPLAYER_TBA_GRACE;
    ptMachine->pfCurrent = HumanPlayer_UpdateStateActivateC4BombTBA;
}

/*
==============================================================================
MANNING A GUN (ActivateStationaryGun)
==============================================================================
*/
static void HumanPlayer_UpdateStateActivateStationaryGun(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    // Manning a gun has no timer and no grace; the state lasts until one of the leave conditions
    // below holds.
    HumanPlayer_SteerCarryVelocity(p, 0.0f, ACTIVATE_BRAKE, 0.0f, ACTIVATE_BRAKE);
    const int32 b = ptMachine->bStateSignal;
    StationaryGun* g = StationaryGun_From(Target(p));
    // Leaving needs a fresh press: the signal now and the channel at zero on the tick before. The
    // press that put him on the gun, still held, does not take him off; he must let go and press
    // again. Death or a vanished gun ends it too.
    const int isLeave = ((b & HUMANPLAYER_SIGNAL_ACTIVATE) && h->avLastChannel[HUMANINPUT_ACTIVATE] == 0.0f) ||
                        (b & HUMAN_SIGNAL_DEATH) || !g;
    const Vector3 tBack{0.0f, -4096.0f, 0.0f};  // a metre back along his facing
    if (!isLeave) {
        // A computer key: a step back from the gun as this tick's movement, and the computer
        // opens; its state brings him back here when it closes.
        if (!HumanPlayer_IsComputerKeyPressed(p)) return;
        Human_MoveLocal(h, &tBack, 1.0f, 0);
        HumanPlayer_DetachFromPlatform(p);
        // Returns without releasing the gun, the locks or the object reference, unlike the leave
        // path below.
        HumanPlayer_OpenComputer(p);
        return;
    }
    // From here on the update undoes what the entry set: the weapon, the action lock, the view and
    // the object reference.
    Human_MoveLocal(h, &tBack, 1.0f, 1);
    HumanPlayer_DetachFromPlatform(p);
    h->isWeaponReady = 1;
    p->isLockAction = 0;
    if (HumanView* v = View(p)) HumanView_UnlockOrientation(v);
    h->isLockOrientation = 0;
    StationaryGun_Release(g);
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    if (h->ptUseObjectRef) QReference_DeleteAndClear(&h->ptUseObjectRef, &QTask_tQTaskRefMemPool);
    h->isDisableDeltaTranslationScale = 0;
    // Goes straight to the kept pose; a hit signal is not considered here, unlike in the timed
    // actions.
    HumanPlayer_SetBodyState(p, HumanPlayer_PoseState(p));
}

void HumanPlayer_InitStateActivateStationaryGun(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    QTask* ptTarget = Target(p);
    HumanPlayer_KeepPose(p);
    if (StationaryGun* g = StationaryGun_From(ptTarget)) {
        // 0.05 m behind the grip and 1.55 m below it, facing the gun's own way.
        const Matrix3& m = g->tOrientation;
        const Vector3d P = Game_GetObjectPointPosition(ptTarget, 0);
        // An offset in the gun's own frame, turned through its second and third columns. For an
        // unturned gun with the grip at (0, 0, 8192) the place is (0, -204.8, 1843.2), before the
        // drop to the ground.
        const double y = -204.8, z = -6348.8;
        const Vector3d tAt{P.vX + m.avM[1] * y + m.avM[2] * z, P.vY + m.avM[4] * y + m.avM[5] * z,
                           P.vZ + m.avM[7] * y + m.avM[8] * z};
        // No half turn is added, unlike at the other objects: he stands behind the gun and looks
        // the way it points.
        HumanPlayer_PlaceAt(p, tAt, YawOf(m), 0);
    }
    HumanPlayer_ClearUpperBody(p);
    p->isLockAction = 1;
    HumanPlayer_PlayEntry(p, 74);  // stand_fire_stationarygun
    if (HumanView* v = View(p)) {
        HumanView_ClearAngles(v);
        HumanView_LockOrientation(v);
    }
    h->isLockOrientation = 1;
    h->isDisableDeltaTranslationScale = 1;
    // His own weapon is out of use while he mans the gun; the leave path sets this back to 1.
    h->isWeaponReady = 0;
    ptMachine->pfCurrent = HumanPlayer_UpdateStateActivateStationaryGun;
}

/*
==============================================================================
SILENT KILL
==============================================================================
*/
static void HumanPlayer_UpdateStateSilentKill(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // The timer only counts here; it does not end the state. The end comes from the animation's
    // end signal, and neither the button nor a hit breaks the kill off early.
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) p->nHumanPlayerActivateTimer++;
    if (!(ptMachine->bStateSignal & HUMANPLAYER_SIGNAL_ANIM_END)) return;
    HumanPlayer_SetBodyState(p, HumanPlayer_NextState(p));
}

void HumanPlayer_InitStateSilentKill(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    QTask* ptVictim = Target(p);
    HumanPlayer_KeepPose(p);
    HumanPlayer_ClearUpperBody(p);
    AnimHeader* ptAnim = HumanPlayer_PlayNamed(p, "tba_silent_kill_holst");
    if (Human* v = Human_IsHuman(ptVictim) ? Human_From(ptVictim) : nullptr) {
        HumanPlayer_EnterSilentlyKilled(v);
        // The victim takes the killer's yaw and exact position, so both animations play from one
        // common origin.
        Human_SetYaw(v, p->tHuman.vGamma);
        Human_SetPosition(v, Human_GetPosition(&p->tHuman));
        QTask_TriggerOptionalQTaskEvent(T(p), Human_GetKilledByYouEvent(), ptVictim);
    }
    p->isLockAction = 1;
    // The animation's last frame is turned into ticks by a whole division by 160: 4800 gives 30,
    // 4799 gives 29.
    HumanPlayer_LockForAction(p, ptAnim ? ptAnim->nLastFrame / 160 : 0, 1);
    p->nHumanPlayerActivateTimer = 0;
    HumanPlayer_SteerCarryVelocity(p, 0.0f, ACTIVATE_STOP, 0.0f, ACTIVATE_STOP);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateSilentKill;
}
