// The hands' states and their helpers (humanplayeraction.h). Every state's init installs its update;
// a transition runs the new state's init at once (StateMachine_SetState).
#include "gameplay/humans/player/states/humanplayeraction.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/aievent.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/pickups/pickuprequest.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/fire/zoom.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "base/qreference.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "world/anim/animcontroller.h"
#include "world/anim/humananim.h"

// Runs the player's hands as a state machine: readying, firing, reloading, changing weapons,
// throwing, free look and the mission computer. Ready is the hub: its update tests the input in a
// fixed order and starts at most one other state, which finds its own way back, mostly when the
// view model's animation has ended. The states act on the weapon handler through requests and read
// its status back on later ticks. A shot is asked for with isFire and a weapon change with
// nChangeWeaponID. Reload, change and throw share a phase byte at the end of the state context,
// which their inits must clear.
SLOTS_DEFINE(PlayerHands, PlayerHandsSlots, PLAYERHANDS_SLOTS)

static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }
static HumanView* View(HumanPlayer* p) { return HumanView_FromHuman(&p->tHuman); }
static WeaponType* ActiveType(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    return ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
}
static int IsHeld(HumanPlayer* p, int32 n) { return p->tHuman.avChannel[n] != 0.0f; }
static int IsEdge(HumanPlayer* p, int32 n) { return p->tHuman.avChannel[n] != 0.0f && p->tHuman.avLastChannel[n] == 0.0f; }
static int IsProne(HumanPlayer* p) { return p->tHuman.ePose == HUMAN_POSE_PRONE; }
static int HasBody(HumanPlayer* p) { return p->tHuman.tAnimState.ptFullBody != nullptr; }
static int SetAction(HumanPlayer* p, int32 n) { return HumanPlayer_SetActionState(p, n); }

#define HANDS_BLEND 0.2f
#define HANDS_LOWER_BLEND 0.4f
#define HANDS_KICK_START 0.175f  // seconds: the fire animation starts at random within them
#define HANDS_DROP_RAISE 1228.8  // units: a dropped weapon starts 0.3 m above the root
#define AIEVENT_HANDLEWEAPON 44
// The hands' two scratch words at the top of the state context (the body states use its start):
// the phase of Reload (0 start, 1 repeat, 2 finish), ChangeWeapon and ThrowGrenade (1 drawing),
// and the throw's "grenade_handle" played.
#define HANDS_PHASE (HUMANPLAYER_STATE_CONTEXT_SIZE - 1)
// These two bytes must stay clear of what the body states keep at the start of the same buffer,
// because both machines are active at once.
#define HANDS_HANDLED (HUMANPLAYER_STATE_CONTEXT_SIZE - 2)

enum {
    WEAPONCATEGORY_THROWN_LASER = 10,
    WEAPONCATEGORY_NO_FIRE_A = 11,
    WEAPONCATEGORY_NO_FIRE_B = 12,
    WEAPONTYPE_THROWN = 4,
    WEAPONTYPE_LAUNCHER = 7,
};

/*
==============================================================================
ANIMATIONS
==============================================================================
*/
// The first-person animation of a kind on the view model; 1 when one plays (or nothing waits).
static int PlayWeaponMode(HumanPlayer* p, int32 eKind, int32 nStart, int isReversed) {
    HumanView* v = View(p);
    if (!v) return 0;
    return HumanView_PlayWeaponAnimation(v, Handler(p), eKind, p->nFireType, nStart, isReversed);
}

// A third-person weapon animation of a kind ("WeaponType_GetAnim" for the body's model) on the
// upper body, or the full body; released at once when none is answered.
static void PlayBodyRequest(HumanPlayer* p, int32 eKind, int isFullBody, int isBackwards) {
    // Without a full-body animation there is nothing for the upper body to lie over, so the
    // request is skipped.
    if (!HasBody(p)) return;
    WeaponType* ptType = ActiveType(p);
    WeaponTypeAnimRequest tRequest{};
    tRequest.pxSkeleton = const_cast<uint8*>(p->tHuman.tBoneDynCubeObj.ptSkeleton);
    tRequest.eKind = eKind;
    tRequest.nFireSlot = p->nFireType;
    // Without an active weapon the request keeps its null animation and takes the path below,
    // which frees the upper body.
    if (ptType) WeaponType_GetAnim(ptType, &tRequest);
    AnimHeader* ptAnim = static_cast<AnimHeader*>(tRequest.pxAnim);
    if (!ptAnim) {
        HumanAnim_BlendOutUpperBody(T(p), 0.0f);
        return;
    }
    if (isFullBody) {
        // The upper-body layer is dropped first, or it would go on covering the arms of the
        // full-body animation.
        HumanAnim_BlendOutUpperBody(T(p), 0.0f);
        HumanAnim_PlayFullBody(T(p), ptAnim, 0, HANDS_BLEND);
    } else {
        HumanAnim_PlayUpperBody(T(p), ptAnim, 0, HANDS_BLEND);
    }
    // The speed is set after the animation has started; a negative speed plays it backwards.
    HumanAnim_SetSpeed(T(p), isBackwards ? -tRequest.vSpeed : tRequest.vSpeed);
}

static void PlayEntry(HumanPlayer* p, int32 nEntry, int isFullBody, int32 nStart) {
    if (!HasBody(p)) return;
    if (isFullBody) {
        HumanAnim_BlendOutUpperBody(T(p), 0.0f);
        HumanAnim_PlayFullBodyByIndex(T(p), nEntry, nStart, HANDS_BLEND);
    } else {
        HumanAnim_PlayUpperBodyByIndex(T(p), nEntry, nStart, HANDS_BLEND);
    }
}

// The kind-6 start: a random point within the first 0.175 s, in 1/4800 s.
static int32 KickStart(void) { return (int32)(Weapon_RandomFloat() * HANDS_KICK_START * 4800.0f); }

// Starts the matching pair of animations for the hands: third person on the body, first person on
// the view model. It records the kind as current but leaves eRequestedUpperBody alone, except for
// kind 0. When the hands are in Ready again, UpdateReady compares the two and goes back to the
// requested kind.
void HumanPlayer_SetUpperBody(int32 eKind, HumanPlayer* p) {
    p->eCurrentUpperBody = eKind;
    if (eKind == 0) {
        p->eRequestedUpperBody = 0;
        if (HasBody(p)) HumanAnim_BlendOutUpperBody(T(p), HANDS_LOWER_BLEND);
        return;
    }
    p->isForceNetUpdate = 1;
    const int isProne = IsProne(p);
    // Lying, many kinds play on the full body, so what is left on the upper body is removed at
    // once.
    if (isProne && HasBody(p)) HumanAnim_BlendOutUpperBody(T(p), 0.0f);
    switch (eKind) {
        case 1: case 4: case 5: case 2: case 3:
            // Kinds 1 to 5 share one body entry per pose and differ only on the view model: 2 and
            // 3 play mode 1 there, the others mode 0.
            isProne ? PlayEntry(p, HUMANPLAYER_STATE_PRONE, 1, 0) : PlayEntry(p, HUMANPLAYER_STATE_STAND, 0, 0);
            PlayWeaponMode(p, eKind == 2 || eKind == 3 ? 1 : 0, 0, 0);
            break;
        case 6: case 7: {
            // Kind 6 begins at a random point and kind 7 at 0. The same start goes to the body
            // entry and the view model, so the two stay together.
            const int32 nStart = eKind == 6 ? KickStart() : 0;
            // Lying is tested before the alternate fire, so a prone player gets entry 76 for both
            // fire types.
            if (isProne) PlayEntry(p, 76, 1, nStart);
            else if (p->nFireType == 1) PlayBodyRequest(p, 17, 0, 0);
            else PlayEntry(p, 83, 0, nStart);
            PlayWeaponMode(p, 4, nStart, 0);
            break;
        }
        // Kinds 8, 9 and 10 are the start, repeat and finish of a reload. Each has its own body
        // animation standing and lying, the lying one on the full body.
        case 8: PlayBodyRequest(p, isProne ? 23 : 20, isProne, 0); PlayWeaponMode(p, 7, 0, 0); break;
        case 9: PlayBodyRequest(p, isProne ? 24 : 21, isProne, 0); PlayWeaponMode(p, 8, 0, 0); break;
        case 10: PlayBodyRequest(p, isProne ? 25 : 22, isProne, 0); PlayWeaponMode(p, 9, 0, 0); break;
        case 11: PlayBodyRequest(p, isProne ? 27 : 16, 0, 0); PlayWeaponMode(p, 2, 0, 0); break;
        // Drawing is putting away played in reverse: the view model uses mode 2 for both kinds,
        // and kind 12 turns it round. The body has an animation of its own here, also run
        // backwards.
        case 12: PlayBodyRequest(p, isProne ? 26 : 15, 0, 1); PlayWeaponMode(p, 2, 0, 1); break;
        default: break;
    }
}

// The hands' animation has ended: the view's controller (none: nothing waits).
static int IsAnimEnded(HumanPlayer* p) {
    // A slot set from outside decides alone; the signal and the controller are then not looked at.
    if (PlayerHands_GetSlots()->pfIsWeaponAnimEnded) return PlayerHands_GetSlots()->pfIsWeaponAnimEnded(p);
    if (p->Action.bStateSignal & HUMANPLAYER_SIGNAL_ANIM_END) return 1;
    HumanView* v = View(p);
    AnimController* c = v ? HumanView_GetAnimController(v) : nullptr;
    // A missing view, controller or animation counts as ended. Otherwise a state that waits for an
    // animation that could not be played would never finish.
    return !c || !c->ptAnim || (c->tAnimator.nFlags & ANIMCONTROLLER_ENDED) != 0;
}

// Time in 1/4800 s; 0 also stands for no view or no animation, so a test for a time being passed
// fails safely towards waiting.
static int32 WeaponAnimTime(HumanPlayer* p) {
    HumanView* v = View(p);
    AnimController* c = v ? HumanView_GetAnimController(v) : nullptr;
    return c && c->ptAnim ? c->nTime : 0;
}

// Asks for an animation without playing it. The skeleton is the view model's, not the body's,
// because the answer decides which first-person reload is possible.
int HumanPlayer_HasWeaponAnimation(HumanPlayer* p, int32 eKind) {
    if (PlayerHands_GetSlots()->pfHasWeaponAnimation) return PlayerHands_GetSlots()->pfHasWeaponAnimation(p, eKind);
    HumanView* v = View(p);
    WeaponType* ptType = ActiveType(p);
    if (!v || !ptType) return 0;
    WeaponTypeAnimRequest tRequest{};
    tRequest.pxSkeleton = const_cast<uint8*>(v->tBoneDynCubeObj.ptSkeleton);
    tRequest.eKind = eKind;
    tRequest.nFireSlot = p->nFireType;
    WeaponType_GetAnim(ptType, &tRequest);
    return tRequest.pxAnim != nullptr;
}

/*
==============================================================================
SHARED STEPS
==============================================================================
*/
static void ResetZoom(HumanPlayer* p) {
    if (HumanView* v = View(p)) HumanView_ResetFov(v);
    if (WeaponHandler* ptHandler = Handler(p)) Weapon_SetZoomMode(0, ptHandler);
}

// Tells the AI that the player is handling a weapon. The range of 20480 units is 5 m, at 4096
// units to the metre.
static void BroadcastHandleWeapon(HumanPlayer* p) {
    AIEvent tEvent{};
    tEvent.eType = AIEVENT_HANDLEWEAPON;
    tEvent.eSenderTeam = Human_GetTeam(&p->tHuman);
    tEvent.nPriority = 1090;
    tEvent.vRange = 20480.0f;
    tEvent.tPosition = *Human_GetPosition(&p->tHuman);
    tEvent.ptSender = T(p);
    HumanAI_BroadcastEvent(&tEvent);
}

void HumanPlayer_ApplyKick(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    if (!ptHandler) return;
    const float vDeg = 3.14159265f / 180.0f;
    // The precision loss uses the kick in degrees, before the conversion: kicks of 2 and 1 add
    // 1.2. The view offsets below need radians.
    p->vActualWeaponPrecision += 0.4f * (ptHandler->vKickAlpha + ptHandler->vKickGamma);
    if (HumanView* v = View(p)) {
        v->vOffsetViewAlpha += ptHandler->vKickAlpha * vDeg;
        v->vOffsetViewGamma += ptHandler->vKickGamma * vDeg;
        v->vKickRecovery = ptHandler->vKickC;
    }
    // Set even without a view, since the cross hair belongs to the player record.
    p->vCrossHairDamping = ptHandler->vKickFactor;
}

// After a shot: the kick, the fire animation from a random start.
static void KickStep(HumanPlayer* p) {
    HumanPlayer_ApplyKick(p);
    // The pending flag is cleared so that one shot gives one kick; UpdateFire tests it before it
    // calls this.
    if (WeaponHandler* ptHandler = Handler(p)) Weapon_ClearKickPending(ptHandler);
    HumanPlayer_SetUpperBody(6, p);
}

// The draw after a change, a throw or the binocular switch.
static void DrawStep(HumanPlayer* p) { HumanPlayer_SetUpperBody(12, p); }

// Drawn: the weapon is ready and the hands are back in Ready.
static void WaitForDraw(HumanPlayer* p) {
    // Shared by the weapon change and the throw: both set the phase byte to 1 after starting the
    // draw, and then just come here each tick.
    if (!IsAnimEnded(p)) return;
    p->tHuman.isWeaponReady = 1;
    SetAction(p, HUMANPLAYER_ACTION_READY);
}

// Marks the trigger of this fire type as released and sets the status to idle, so that the next
// press does not start from a fired or no-ammo status of the last one.
static void ReleaseTrigger(HumanPlayer* p, int32 nFireType) {
    if (WeaponHandler* ptHandler = Handler(p)) {
        Weapon_SetReleaseDue(ptHandler, nFireType);
        Weapon_SetStatus(ptHandler, WEAPONSTATUS_IDLE);
    }
}

// A shot is tied to the button that started it, so letting go of the other button does not end it.
static int IsFireButton(HumanPlayer* p, int32 nFireType) {
    return IsHeld(p, nFireType == 1 ? HUMANINPUT_ALTERNATE_FIRE : HUMANINPUT_FIRE);
}

// The selected activatable object is activated while the activate button is held.
static void ActivateSelected(HumanPlayer* p) {
    QTask* ptObject = Human_GetActivateObject(&p->tHuman);
    const PlayerHandsSlots* s = PlayerHands_GetSlots();
    // A missing slot means that no object counts as selected, and nothing happens.
    if (!ptObject || !s->pfIsMenuSelected || !s->pfIsMenuSelected(ptObject) || !IsHeld(p, HUMANINPUT_ACTIVATE)) return;
    int32 nKind = 0;
    // The object answers with its kind of activation; without an answer the kind stays 0. The zoom
    // is taken off before the activation starts.
    QTask_TriggerOptionalQTaskEvent(ptObject, ObjectEvents_GetEvent(OBJECTEVENT_GET_ACTIVATE), &nKind);
    ResetZoom(p);
    Slots_Call(s->pfActivateObject, p, nKind);
}

static int IsWeapon(WeaponType* ptType, const char* zId) { return ptType && strcmp(ptType->tId.zId, zId) == 0; }

// Puts the weapon into the world but leaves the inventory alone; the caller removes it there, and
// should do so only when the result is not null.
QTask* HumanPlayer_DropWeapon(HumanPlayer* p, WeaponType* ptType, int isWithSpareAmmo) {
    WeaponHandler* ptHandler = Handler(p);
    if (!ptHandler || !ptType) return nullptr;
    Vector3d tAt = *Human_GetPosition(&p->tHuman);
    Matrix3 tOrientation;
    Matrix3_Identity(&tOrientation);
    if (HasBody(p)) {
        Vector3d tHand;
        // Only the orientation of the hand is used. The position comes from the player's root,
        // raised below, and without a body the weapon gets the identity orientation.
        HumanAnim_GetWeaponPoint(T(p), &tHand, &tOrientation);
    }
    tAt.vZ += HANDS_DROP_RAISE;
    // The direction is the player's heading plus or minus up to 45 degrees: a random 0 gives -45,
    // 0.5 gives straight ahead.
    const float vYaw = p->tHuman.vGamma - 0.7853982f + Weapon_RandomFloat() * 1.5707964f;
    return GunPickup_DropWeapon(ptType, ptHandler, &tAt, &tOrientation, vYaw, isWithSpareAmmo);
}

/*
==============================================================================
Lowered, Disabled
==============================================================================
*/
static void UpdateLowered(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    if (!p->isLockAction) {
        SetAction(p, HUMANPLAYER_ACTION_READY);
        return;
    }
    // While the actions are locked nothing else is read, but a swimmer can still use objects.
    if (p->isSwimming) ActivateSelected(p);
}

void HumanPlayer_InitActionLowered(StateMachine* m, QTask* ptOwner) {
    HumanPlayer_SetUpperBody(0, P(ptOwner));
    m->pfCurrent = UpdateLowered;
}

static void UpdateNothing(StateMachine*, QTask*) {}
// This state has no way out of its own; other code has to set the next action.
void HumanPlayer_InitActionDisabled(StateMachine* m, QTask*) { m->pfCurrent = UpdateNothing; }

/*
==============================================================================
Ready
==============================================================================
*/
// Fire or alternate fire held: reload, dry fire, throw or fire.
static int ReadyFire(HumanPlayer* p, WeaponHandler* ptHandler, WeaponType* ptType) {
    // Returns 1 when the hands have left Ready, which tells UpdateReady to stop for this tick.
    if (!IsHeld(p, HUMANINPUT_FIRE) && !IsHeld(p, HUMANINPUT_ALTERNATE_FIRE)) return 0;
    // The alternate button wins when both are held. The type is stored before the tests, as the
    // states started below read it.
    p->nFireType = IsHeld(p, HUMANINPUT_ALTERNATE_FIRE) ? 1 : 0;
    WeaponTypeAmmoInfo tAmmo;
    WeaponType_GetAmmoInfo(&tAmmo, ptType);
    WeaponFireTypeInfo tInfo;
    Weapon_GetActiveFireTypeInfo(ptHandler, p->nFireType, &tInfo);
    // An empty slot that uses ammunition leads to a reload, or to the dry click when nothing is in
    // reserve. While the handler is still waiting on the last shot the count may be in between, so
    // this is left for later.
    if (tAmmo.atSlot[p->nFireType].ptParameters && tInfo.nLoaded == 0 && ptHandler->eStatus != WEAPONSTATUS_WAITING) {
        SetAction(p, tInfo.nSpare == 0 && !p->isUnlimitedAmmo ? HUMANPLAYER_ACTION_DRY_FIRE : HUMANPLAYER_ACTION_RELOAD);
        return 1;
    }
    if (ptType->atSlot[p->nFireType].eFireType == TASKTYPE_NONE) return 0;
    if (ptType->eWeaponType == WEAPONTYPE_THROWN) {
        // The main button may start a throw at once; the alternate one only while no grenade timer
        // is running.
        if (ptHandler->nFireDelay == 0 && (IsHeld(p, HUMANINPUT_FIRE) || !ptHandler->isGrenadeTimerOn))
            return SetAction(p, HUMANPLAYER_ACTION_THROW_GRENADE), 1;
        return 0;
    }
    if (ptType->eCategory == WEAPONCATEGORY_NO_FIRE_A || ptType->eCategory == WEAPONCATEGORY_NO_FIRE_B) return 0;
    SetAction(p, HUMANPLAYER_ACTION_FIRE);
    return 1;
}

static int ReadyReload(HumanPlayer* p, WeaponHandler* ptHandler) {
    if (!(p->Action.bStateSignal & HUMANPLAYER_SIGNAL_RELOAD)) return 0;
    WeaponFireTypeInfo tInfo;
    Weapon_GetActiveFireTypeInfo(ptHandler, 0, &tInfo);
    // The signal is ignored for a full clip and for an empty reserve, unless ammunition is
    // unlimited. Only fire slot 0 is looked at, the one that Reload works on.
    if (tInfo.nLoaded == tInfo.nRoundsPerClip || (tInfo.nSpare == 0 && !p->isUnlimitedAmmo)) return 0;
    SetAction(p, HUMANPLAYER_ACTION_RELOAD);
    return 1;
}

// Only notes the drop and picks a successor. The weapon leaves the hands in ServeDrop, after it
// has been put away. UpdateReady has passed its change test by now, so the change starts on a
// later tick.
static void ReadyDrop(HumanPlayer* p, WeaponHandler* ptHandler, WeaponType* ptType) {
    if (!IsEdge(p, HUMANINPUT_DROP_WEAPON) || !ptType || !ptType->isDroppable ||
        !Weapon_IsCarried(ptType->tId.zId, ptHandler))
        return;
    p->ptDropWeaponItem = ptType;
    p->isDropRequest = 1;
    WeaponType* ptNext = Weapon_FindNextInCategory(ptHandler, ptType, ptType->eCategory);
    // Prefers another weapon of the same category, going round to its first. If the dropped one is
    // alone there, the ordinary selection is forced.
    if (!ptNext || ptNext == ptType) {
        WeaponType* ptFirst = Weapon_FindNextInCategory(ptHandler, nullptr, ptType->eCategory);
        ptNext = ptFirst != ptType ? ptFirst : nullptr;
    }
    if (ptNext) p->nChangeWeaponID = ptNext->tId.nIndex;
    else HumanPlayer_UpdateWeaponSelection(p, 1);
}

static void UpdateReady(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    if (p->eCurrentUpperBody != p->eRequestedUpperBody) {
        // Kinds 4 and 5 use the same animations, so only the name is changed; playing them again
        // would make the hands jump back to the start.
        if ((p->eCurrentUpperBody == 4 || p->eCurrentUpperBody == 5) && (p->eRequestedUpperBody == 4 || p->eRequestedUpperBody == 5))
            p->eCurrentUpperBody = p->eRequestedUpperBody;
        else
            HumanPlayer_SetUpperBody(p->eRequestedUpperBody, p);
    }
    // Repeated each tick, because the ideal precision also depends on how fast the player is
    // turning.
    HumanPlayer_SetPrecisionType(p, p->ePrecisionType);
    if (p->isLockAction) {
        ResetZoom(p);
        SetAction(p, HUMANPLAYER_ACTION_LOWERED);
        return;
    }
    WeaponHandler* ptHandler = Handler(p);
    WeaponType* ptType = ActiveType(p);
    if (ptHandler && ptType && (ptType->eWeaponType == WEAPONTYPE_LAUNCHER || IsWeapon(ptType, "WEAPON_ID_RPG18"))) {
        WeaponFireTypeInfo tInfo;
        Weapon_GetActiveFireTypeInfo(ptHandler, 0, &tInfo);
        const int isLoadedRpg = IsWeapon(ptType, "WEAPON_ID_RPG18") && tInfo.nLoaded > 0;
        // A launcher without reserve makes way for another weapon. The RPG18 is kept while a round
        // is still loaded, although its reserve is 0.
        if ((tInfo.nSpare == 0 && !isLoadedRpg) || ptHandler->eStatus == WEAPONSTATUS_GRENADE_TIMER)
            HumanPlayer_UpdateWeaponSelection(p, 1);
    }
    HumanPlayer_SwitchBinoculars(p, 0);
    // The calls above may have changed the state; going on would run Ready's tests in a state that
    // is no longer Ready.
    if (m->nStateState != HUMANPLAYER_ACTION_READY) return;
    const int32 bBody = p->tHuman.State.bStateSignal;
    if (IsHeld(p, HUMANINPUT_PEEK) && (bBody & HUMAN_SIGNAL_ON_GROUND)) {
        // With a pending weapon the player looks through the binoculars or the thermal device, and
        // that zoom is kept during free look.
        if (!p->ptPendingWeaponType) ResetZoom(p);
        SetAction(p, HUMANPLAYER_ACTION_FREE_LOOK);
        return;
    }
    if (HumanPlayer_IsComputerKeyPressed(p) && (bBody & HUMAN_SIGNAL_ON_GROUND)) {
        HumanPlayer_OpenComputer(p);
        return;
    }
    // With such a device up, the hands do not fire, reload, change or drop. Putting it away clears
    // the pending weapon and sets nChangeWeaponID, so the change below can start in the same tick.
    if (p->ptPendingWeaponType) return;
    if (ptHandler && ptType) {
        // Holding the activate button places the bomb as if fire were held. The channel is
        // written, not just a local flag, because UpdateFire tests the same button again.
        if (IsWeapon(ptType, "WEAPON_ID_C4BOMB") && p->isC4BombRequest && IsHeld(p, HUMANINPUT_ACTIVATE))
            p->tHuman.avChannel[HUMANINPUT_FIRE] = 1.0f;
        // Firing and reloading go before an open weapon change; the change stays stored and is
        // taken up later.
        if (ReadyFire(p, ptHandler, ptType) || ReadyReload(p, ptHandler)) return;
    }
    if (p->nChangeWeaponID != -1) {
        ResetZoom(p);
        SetAction(p, HUMANPLAYER_ACTION_CHANGE_WEAPON);
        return;
    }
    ActivateSelected(p);
    // The activation slot may have put the hands into another state, and a drop must not be noted
    // on top of it.
    if (m->nStateState != HUMANPLAYER_ACTION_READY) return;
    if (ptHandler) ReadyDrop(p, ptHandler, ptType);
    // The request holds for one tick and has to be set again while it applies.
    p->isC4BombRequest = 0;
}

void HumanPlayer_InitActionReady(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // Starts with kind 1 and leaves the requested kind alone; if they differ, the first update
    // switches over.
    p->eCurrentUpperBody = 1;
    p->isForceNetUpdate = 1;
    IsProne(p) ? PlayEntry(p, HUMANPLAYER_STATE_PRONE, 1, 0) : PlayEntry(p, HUMANPLAYER_STATE_STAND, 0, 0);
    PlayWeaponMode(p, 0, 0, 0);
    m->pfCurrent = UpdateReady;
}

/*
==============================================================================
Fire, FireRecover, DryFire
==============================================================================
*/
static void UpdateFire(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    WeaponHandler* ptHandler = Handler(p);
    // Firing spoils the wait for a perfect shot, so its timer is held at 0 throughout the state.
    p->nPerfectShotTimer = 0;
    if (p->isLockAction || !ptHandler) {
        SetAction(p, HUMANPLAYER_ACTION_LOWERED);
        return;
    }
    // Letting go ends the state, but not on its first tick, so that even the shortest tap fires,
    // and not while the handler is still waiting. A kick still pending is played first, or the
    // last shot would have none.
    if (!IsFireButton(p, p->nFireType) && !p->isFirstFire && ptHandler->eStatus != WEAPONSTATUS_WAITING) {
        p->isFire = 0;
        if (ptHandler->isKickPending) KickStep(p);
        SetAction(p, HUMANPLAYER_ACTION_FIRE_RECOVER);
        return;
    }
    if (ptHandler->eStatus == WEAPONSTATUS_FIRED) {
        if (ptHandler->isKickPending) KickStep(p);
    } else if (ptHandler->eStatus == WEAPONSTATUS_NO_AMMO) {
        p->isFirstFire = 0;
        if (!p->isUnlimitedAmmo) {
            ReleaseTrigger(p, p->nFireType);
            if (IsAnimEnded(p)) {
                SetAction(p, HUMANPLAYER_ACTION_DRY_FIRE);
                return;
            }
        } else {
            // With unlimited ammunition the refill goes straight to the handler, without the
            // Reload state, and the hands stay in Fire.
            Weapon_RequestReload(ptHandler);
            BroadcastHandleWeapon(p);
        }
    }
    WeaponType* ptType = ActiveType(p);
    if (ptType && ptType->atSlot[p->nFireType].eFireType != TASKTYPE_NONE &&
        (p->isFirstFire || ptType->eCategory == WEAPONCATEGORY_THROWN_LASER))
        p->isFire = 1;
    p->isFirstFire = 0;
}

void HumanPlayer_InitActionFire(StateMachine* m, QTask* ptOwner) {
    P(ptOwner)->isFirstFire = 1;
    // The update is installed before it is called, because that call may already change to another
    // state, and its update must not be overwritten afterwards. Calling it at once lets the shot
    // go out in the same tick.
    m->pfCurrent = UpdateFire;
    UpdateFire(m, ptOwner);
}

static void UpdateFireRecover(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // The hands settle until the animation ends, but a new press breaks this off and fires again
    // without passing through Ready.
    if (IsAnimEnded(p)) {
        SetAction(p, HUMANPLAYER_ACTION_READY);
    } else if (IsHeld(p, HUMANINPUT_FIRE) || IsHeld(p, HUMANINPUT_ALTERNATE_FIRE)) {
        p->nFireType = IsHeld(p, HUMANINPUT_ALTERNATE_FIRE) ? 1 : 0;
        SetAction(p, HUMANPLAYER_ACTION_FIRE);
    }
}

void HumanPlayer_InitActionFireRecover(StateMachine* m, QTask* ptOwner) {
    // The trigger is let go on entry, before a new press can start the next shot.
    ReleaseTrigger(P(ptOwner), P(ptOwner)->nFireType);
    m->pfCurrent = UpdateFireRecover;
}

static void UpdateDryFire(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // Stays until the button is let go. Going to Ready earlier would find the clip empty and the
    // button held, and click again each tick.
    if (p->isLockAction) SetAction(p, HUMANPLAYER_ACTION_LOWERED);
    else if (!IsFireButton(p, p->nFireType)) SetAction(p, HUMANPLAYER_ACTION_READY);
}

void HumanPlayer_InitActionDryFire(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    p->eCurrentUpperBody = 1;
    p->isForceNetUpdate = 1;
    IsProne(p) ? PlayEntry(p, HUMANPLAYER_STATE_PRONE, 1, 0) : PlayEntry(p, HUMANPLAYER_STATE_STAND, 0, 0);
    PlayWeaponMode(p, 0, 0, 0);
    Human_PlaySound("guns_dry_1", &p->tHuman, nullptr);
    m->pfCurrent = UpdateDryFire;
}

/*
==============================================================================
Reload
==============================================================================
*/

static void ReloadRequest(HumanPlayer* p) {
    // The AI hears of each request, so a reload round by round is announced more than once.
    if (WeaponHandler* ptHandler = Handler(p)) Weapon_RequestReload(ptHandler);
    BroadcastHandleWeapon(p);
}

static void ReloadFinish(HumanPlayer* p) {
    HumanPlayer_SetUpperBody(10, p);
    p->tStateContext[HANDS_PHASE] = 2;
}
static void ReloadRepeat(HumanPlayer* p) {
    HumanPlayer_SetUpperBody(9, p);
    p->tStateContext[HANDS_PHASE] = 1;
}

// True when at most one round is missing: for a clip of 8, with 7 or 8 loaded. It reads the
// handler unchecked, so UpdateReload must first have found an active weapon.
static int IsOneShort(HumanPlayer* p) {
    WeaponFireTypeInfo tInfo;
    Weapon_GetActiveFireTypeInfo(Handler(p), 0, &tInfo);
    return tInfo.nRoundsPerClip - tInfo.nLoaded <= 1;
}

static void UpdateReload(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // Phase 0 is the start, 1 a repeat and 2 the finish; a phase is left when its animation has
    // ended.
    uint8& ePhase = p->tStateContext[HANDS_PHASE];
    p->nPerfectShotTimer = 0;
    if (!ActiveType(p)) {
        SetAction(p, HUMANPLAYER_ACTION_READY);
        return;
    }
    // A weapon change breaks off the reload. Rounds requested so far are not taken back.
    if (p->nChangeWeaponID != -1) {
        ResetZoom(p);
        SetAction(p, HUMANPLAYER_ACTION_CHANGE_WEAPON);
        return;
    }
    // Dying during the repeats goes to the finish at once, without waiting for the animation and
    // without asking for another round.
    if (ePhase == 1 && (p->tHuman.State.bStateSignal & HUMAN_SIGNAL_DEATH)) {
        ReloadFinish(p);
        return;
    }
    if (!IsAnimEnded(p)) return;
    if (ePhase == 2) {
        SetAction(p, HUMANPLAYER_ACTION_READY);
        return;
    }
    if (ePhase == 0) {
        // Kind 8 is the view animation that a repeat plays. A weapon without it reloads in one go:
        // one request, then Ready.
        if (!HumanPlayer_HasWeaponAnimation(p, 8)) {
            ReloadRequest(p);
            SetAction(p, HUMANPLAYER_ACTION_READY);
            return;
        }
        // Holding fire cuts the reload short. The finish is chosen when one round is missing,
        // because the request below still supplies that one.
        if (IsHeld(p, HUMANINPUT_FIRE) || IsOneShort(p)) ReloadFinish(p);
        else ReloadRepeat(p);
        ReloadRequest(p);
        return;
    }
    // A repeat has ended: one more round, or the finish.
    if (IsHeld(p, HUMANINPUT_FIRE)) ReloadFinish(p);
    else if (Weapon_GetSpareAmmo(Handler(p), 0) > 1 && !IsOneShort(p)) ReloadRepeat(p);
    else ReloadFinish(p);
    // Asked for in both cases. If a request adds one round, a clip of 8 with 5 loaded goes: start
    // ends, request to 6; repeat ends, request to 7; repeat ends, one short, finish and request to
    // 8.
    ReloadRequest(p);
}

void HumanPlayer_InitActionReload(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // Reloading works on the main slot, also after an alternate shot.
    p->nFireType = 0;
    p->tStateContext[HANDS_PHASE] = 0;
    HumanPlayer_SetUpperBody(8, p);
    m->pfCurrent = UpdateReload;
}

/*
==============================================================================
ChangeWeapon
==============================================================================
*/
// The held weapon is away: a drop asked for is served (in a multiplayer game the server drops it),
// and then a pickup that waited for the change is asked for.
static void ServeDrop(HumanPlayer* p) {
    const int isMultiplayer = Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER;
    if (p->isDropRequest) {
        WeaponType* ptType = p->ptDropWeaponItem;
        if (isMultiplayer && ptType) {
            PickupRequest_SendDrop(ptType->tId.nIndex);
        } else if (ptType) {
            // The weapon leaves the inventory only if it really appeared in the world, so a failed
            // drop does not lose it.
            if (HumanPlayer_DropWeapon(p, ptType, 1)) Weapon_Remove(ptType->tId.zId, Handler(p), 1);
        }
        // The request is cleared whether or not the drop worked, so it is not repeated at the next
        // change.
        p->ptDropWeaponItem = nullptr;
        p->isDropRequest = 0;
    }
    // Comes after the drop, so that the server gets the two requests in that order.
    if (isMultiplayer) PickupRequest_ServeWaiting(p);
}

static void UpdateChangeWeapon(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    WeaponHandler* ptHandler = Handler(p);
    uint8& isDrawing = p->tStateContext[HANDS_PHASE];
    if (isDrawing) {
        WaitForDraw(p);
        return;
    }
    const int isCarried = ptHandler && ptHandler->ptActiveItem && ptHandler->ptActiveItem->isActive;
    // Waits until the old weapon has been put away. With empty hands the init started no such
    // animation, so there is nothing to wait for.
    if (isCarried && !IsAnimEnded(p)) return;
    WeaponType* ptTarget = WeaponType_Get(p->nChangeWeaponID);
    // The status runs 0, 1, 2, 3 and back to 0. It lets the drop be served once, even if the
    // activation below takes several ticks.
    if (p->eWeaponStatus == 0 && ptTarget) {
        p->eWeaponStatus = 1;
        ServeDrop(p);
        p->eWeaponStatus = 2;
    }
    if (p->eWeaponStatus == 2 && ptHandler && ptTarget) {
        // Asked for on each tick until the handler reports the target as active; only then does
        // the draw begin.
        Weapon_RequestActivate(ptTarget->tId.zId, ptHandler, 0);
        if (Weapon_GetActiveWeaponType(ptHandler) == ptTarget) p->eWeaponStatus = 3;
    }
    if (p->eWeaponStatus == 3 || p->eWeaponStatus == 4) {
        p->eWeaponStatus = 0;
        // Cleared only now. Selection and the equip answer read a value other than -1 as a change
        // that is still going on.
        p->nChangeWeaponID = -1;
        DrawStep(p);
        // Taken anew because the stance values belong to the weapon, which is now another one.
        HumanPlayer_SetPrecisionType(p, p->ePrecisionType);
        isDrawing = 1;
    }
}

void HumanPlayer_InitActionChangeWeapon(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    WeaponHandler* ptHandler = Handler(p);
    static const char* const azSounds[4] = {"changeweapon_01", "changeweapon_02", "changeweapon_03", "changeweapon_04"};
    const uint32 nDraw = Game_GetRandomState() ? Game_Random() : 0;  // no game record: the first sound
    // The lower two bits of the random number pick one of the four sounds.
    if (ptHandler && ptHandler->ptActiveItem && ptHandler->ptActiveItem->isActive) {
        Human_PlaySound(azSounds[nDraw & 3], &p->tHuman, nullptr);
        HumanPlayer_SetUpperBody(11, p);
    }
    // The weapon is not ready until WaitForDraw has seen the draw end.
    p->tHuman.isWeaponReady = 0;
    p->eWeaponStatus = 0;
    p->tStateContext[HANDS_PHASE] = 0;
    BroadcastHandleWeapon(p);
    m->pfCurrent = UpdateChangeWeapon;
}

/*
==============================================================================
ThrowGrenade
==============================================================================
*/
#define THROW_HOLD_TIME 6400  // 1/4800 s: past it an empty pouch ends the throw

// Ends a throw that cannot go on and brings up the active weapon again. The hands stay in this
// state with the phase byte at 1, so the next updates only wait for the draw.
static void EndThrow(HumanPlayer* p) {
    // The stop signal must go, or it would still hold the animation of a later throw.
    p->Action.bStateSignal &= ~HUMANPLAYER_SIGNAL_STOP_ANIMATION;
    HumanPlayer_UpdateWeaponSelection(p, 1);
    p->nChangeWeaponID = -1;
    if (WeaponHandler* ptHandler = Handler(p))
        if (WeaponType* ptType = ActiveType(p)) Weapon_RequestActivate(ptType->tId.zId, ptHandler, 0);
    DrawStep(p);
    HumanPlayer_SetPrecisionType(p, p->ePrecisionType);
    p->tStateContext[HANDS_PHASE] = 1;
}

static void UpdateThrowGrenade(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    WeaponHandler* ptHandler = Handler(p);
    uint8& isDrawing = p->tStateContext[HANDS_PHASE];
    if (isDrawing) {
        WaitForDraw(p);
        return;
    }
    // The counter is compared before it is raised, so this happens once, on the eighth update. The
    // second fire slot is triggered and released at once.
    if (p->nGrenadeTickTime++ == 7 && ptHandler) {
        Weapon_RequestFire(1, ptHandler);
        ReleaseTrigger(p, 1);
        p->nFireType = 0;
    }
    int isEndNow = 0;
    // The signal marks the point where the throw waits for the button: while fire is held the
    // animation stands still, and letting go clears the signal and lets it run on.
    if (m->bStateSignal & HUMANPLAYER_SIGNAL_STOP_ANIMATION) {
        // Two tests keep the handle sound to one per throw: no held tick counted so far, and the
        // byte still clear.
        if (p->nGrenadeHeldTime == 0 && p->tStateContext[HANDS_HANDLED] == 0) {
            Human_PlaySound("grenade_handle", &p->tHuman, nullptr);
            p->tStateContext[HANDS_HANDLED] = 1;
        }
        HumanView* v = View(p);
        if (!IsHeld(p, HUMANINPUT_FIRE)) {
            Human_PlaySound("grenade_throw", &p->tHuman, nullptr);
            if (v) HumanView_SetPlaybackStep(v, 160);
            if (HasBody(p)) HumanAnim_SetSpeed(T(p), 1.0f);
            m->bStateSignal &= ~HUMANPLAYER_SIGNAL_STOP_ANIMATION;
        } else {
            // View model and body are both stopped, so the first and third person stay at the same
            // point.
            if (v) HumanView_SetPlaybackStep(v, 0);
            if (HasBody(p)) HumanAnim_SetSpeed(T(p), 0.0f);
            p->nGrenadeHeldTime++;
            // The grenade's timer has run while it was held, so there is nothing left to throw.
            if (ptHandler && ptHandler->eStatus == WEAPONSTATUS_GRENADE_TIMER) isEndNow = 1;
        }
    }
    // 6400 is 1.33 s into the animation. Past that an empty reserve means the last grenade has
    // gone, and another weapon is drawn.
    if (isEndNow || (WeaponAnimTime(p) > THROW_HOLD_TIME && ptHandler && Weapon_GetSpareAmmo(ptHandler, 0) == 0)) {
        EndThrow(p);
        return;
    }
    if (!(m->bStateSignal & HUMANPLAYER_SIGNAL_STOP_ANIMATION) && IsAnimEnded(p)) {
        ReleaseTrigger(p, 0);
        // With grenades left, the animation runs to its end and the hands go straight back to
        // Ready.
        SetAction(p, HUMANPLAYER_ACTION_READY);
    }
}

void HumanPlayer_InitActionThrowGrenade(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    if (IsProne(p)) {
        // Lying players cannot throw. The nested call has already installed Ready's update, so
        // this init must return without setting its own.
        SetAction(p, HUMANPLAYER_ACTION_READY);
        return;
    }
    p->nGrenadeHeldTime = 0;
    p->nGrenadeTickTime = 0;
    p->nFireType = 0;
    p->tStateContext[HANDS_PHASE] = 0;
    p->tStateContext[HANDS_HANDLED] = 0;
    HumanPlayer_SetUpperBody(7, p);
    m->pfCurrent = UpdateThrowGrenade;
}

/*
==============================================================================
FreeLook, MissionComputer
==============================================================================
*/
#define FREELOOK_ALPHA (-0.61087f)
#define FREELOOK_GAMMA (-0.34906f)
#define FREELOOK_STEP_ALPHA 0.05817764f
// Both steps are about 1/10.5 of their angles (35 and 20 degrees), so the two turns take the same
// number of steps and end together.
#define FREELOOK_STEP_GAMMA 0.03324437f

static int32 PoseState(HumanPlayer* p) {
    return p->tHuman.ePose == HUMAN_POSE_CROUCH  ? HUMANPLAYER_STATE_CROUCH
           : p->tHuman.ePose == HUMAN_POSE_PRONE ? HUMANPLAYER_STATE_PRONE
                                                 : HUMANPLAYER_STATE_STAND;
}

static void UpdateFreeLook(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // Held until the peek key is let go or the player dies; in both cases the locks set on entry
    // are undone.
    if (IsHeld(p, HUMANINPUT_PEEK) && !p->tHuman.isDead) return;
    p->tHuman.isCheckActivateButton = 1;
    p->tHuman.isLockOrientation = 0;
    p->tHuman.isLockActivate = 0;
    if (HumanView* v = View(p)) {
        // The free look offsets are dropped, and the view model is sent back to its resting angles
        // with the same steps it left by.
        v->vOffsetViewAlpha = v->vOffsetViewGamma = v->vIdealViewGamma = 0.0f;
        HumanView_SetObjectTarget(v, 0.0f, 0.0f, FREELOOK_STEP_ALPHA, FREELOOK_STEP_GAMMA);
    }
    // The body gets the state of its pose back only if it is still in free look. If something else
    // has moved it on, such as a death, that state stands.
    if (p->tHuman.State.nStateState == HUMANPLAYER_STATE_FREE_LOOK) HumanPlayer_SetBodyState(p, PoseState(p));
    SetAction(p, HUMANPLAYER_ACTION_READY);
}

void HumanPlayer_InitActionFreeLook(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    p->tHuman.isLockActivate = 1;
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_FREE_LOOK);
    if (HumanView* v = View(p)) HumanView_SetObjectTarget(v, FREELOOK_ALPHA, FREELOOK_GAMMA, FREELOOK_STEP_ALPHA, FREELOOK_STEP_GAMMA);
    p->tHuman.isLockOrientation = 1;
    m->pfCurrent = UpdateFreeLook;
}

static void UpdateMissionComputer(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    // The body's state decides when the computer is closed; the hands just follow it.
    if (p->tHuman.State.nStateState == HUMANPLAYER_STATE_MISSION_COMPUTER) return;
    p->tHuman.isWeaponReady = 1;
    SetAction(p, HUMANPLAYER_ACTION_READY);
}

void HumanPlayer_InitActionMissionComputer(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_MISSION_COMPUTER);
    // Cleared until UpdateMissionComputer sets it again on the way back to Ready.
    p->tHuman.isWeaponReady = 0;
    m->pfCurrent = UpdateMissionComputer;
}

// Edges are used, so a key kept down does not reopen the computer after it closes. The last key
// does not count in a multiplayer game.
int HumanPlayer_IsComputerKeyPressed(HumanPlayer* p) {
    return IsEdge(p, HUMANINPUT_COMPUTER_MAP) || IsEdge(p, HUMANINPUT_COMPUTER_LOG) ||
           IsEdge(p, HUMANINPUT_COMPUTER_OBJECTIVES) ||
           (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER && IsEdge(p, HUMANINPUT_COMPUTER_ZULHQ));
}

void HumanPlayer_OpenComputer(HumanPlayer* p) {
    const int isSingle = Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER;
    // With several keys down the first match in this order wins: objectives and log together give
    // page 2. The map needs no test, since page 1 is what remains.
    const int32 nPage = isSingle && IsHeld(p, HUMANINPUT_COMPUTER_ZULHQ) ? 4
                        : IsHeld(p, HUMANINPUT_COMPUTER_OBJECTIVES)      ? 2
                        : IsHeld(p, HUMANINPUT_COMPUTER_LOG)             ? 3
                                                                         : 1;
    Slots_Call(PlayerHands_GetSlots()->pfSetComputerPage, nPage);
    if (HumanView* v = View(p)) HumanView_ResetFov(v);
    SetAction(p, HUMANPLAYER_ACTION_MISSION_COMPUTER);
}

/*
==============================================================================
THE BINOCULAR SWITCH
==============================================================================
*/
void HumanPlayer_SwitchBinoculars(HumanPlayer* p, int32 eMode) {
    WeaponHandler* ptHandler = Handler(p);
    // Having the binoculars is the condition for the thermal key as well.
    if (!ptHandler || !Weapon_HasAmmo("WEAPON_ID_BINOCULARS", ptHandler)) return;
    const int isBinoculars = IsEdge(p, HUMANINPUT_BINOCULARS), isThermal = IsEdge(p, HUMANINPUT_THERMAL);
    if (!isBinoculars && !isThermal) return;
    WeaponType* ptBinoculars = WeaponType_GetByName("WEAPON_ID_BINOCULARS");
    WeaponType* ptThermal = WeaponType_GetByName("WEAPON_ID_THERMICAL");
    if (!ptBinoculars || !ptThermal) return;
    // If both keys are pressed in the same tick, the binoculars win.
    WeaponType* ptDevice = isBinoculars ? ptBinoculars : ptThermal;
    WeaponType* ptShown = Weapon_GetShownWeaponType(ptHandler);
    // The key of the device already shown puts it away. Mode 1 activates the old weapon at once;
    // the other mode leaves it to ChangeWeapon, with its animations.
    if (ptShown == ptDevice) {
        if (WeaponType* ptBack = p->ptPendingWeaponType) {
            if (eMode == 1) Weapon_RequestActivate(ptBack->tId.zId, ptHandler, 0);
            else p->nChangeWeaponID = ptBack->tId.nIndex;
        }
        p->ptPendingWeaponType = nullptr;
        Weapon_SetZoomMode(0, ptHandler);
    } else {
        Weapon_RequestActivate(ptDevice->tId.zId, ptHandler, 0);
        // Only a real weapon is remembered. Going from the binoculars to the thermal device keeps
        // the earlier one, so that putting the second away still returns to it.
        if (ptShown && ptShown != ptBinoculars && ptShown != ptThermal) p->ptPendingWeaponType = ptShown;
        // The first fire slot is triggered and released at once, as if tapped.
        Weapon_RequestFire(0, ptHandler);
        ReleaseTrigger(p, 0);
    }
    HumanPlayer_SetPrecisionType(p, p->ePrecisionType);
}

/*
==============================================================================
SCOPE SWAY
==============================================================================
*/
// The sight parameters of the active weapon: its first fire slot that is a zoom (or derived).
static const Zoom* HumanPlayer_ActiveZoom(WeaponHandler* ptHandler) {
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    const uint16 eZoom = Zoom_GetTaskType();
    if (!ptType || eZoom == QTASK_TYPE_UNDEFINED) return nullptr;
    for (const WeaponTypeFireSlot& t : ptType->atSlot) {
        QTask* ptParameters = t.ptParameters ? static_cast<QTask*>(QReference_GetObjectOrNull(t.ptParameters)) : nullptr;
        // Slots without parameters, or whose reference leads to no object, are passed over.
        if (!ptParameters) continue;
        const uint16 eType = QTask_GetType(ptParameters);
        // The exact type is tested beside the derived ones; the cast is valid for both.
        if (eType == eZoom || QTask_IsQTaskTypeDerived(eType, eZoom)) return reinterpret_cast<const Zoom*>(ptParameters);
    }
    return nullptr;
}

// Lets the view sway in a cosine while the player looks through a sight. The sway starts after a
// pause, grows with the time in zoom, and its size depends on the pose.
void HumanPlayer_UpdateScopeSway(HumanPlayer* p) {
    WeaponHandler* ptHandler = Weapon_FindHandlerOf(&p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask);
    HumanView* v = HumanView_FromHuman(&p->tHuman);
    const Zoom* z = ptHandler && Weapon_GetZoomMode(ptHandler) ? HumanPlayer_ActiveZoom(ptHandler) : nullptr;
    if (!z) {
        p->nSwayPhase = 0;
        // Out of zoom the time runs back twice as fast as it grew: 300 ticks are gone after 150.
        // Zooming in again soon therefore brings the sway back earlier.
        p->nZoomTicks = p->nZoomTicks > 2 ? p->nZoomTicks - 2 : 0;
        return;
    }
    p->nZoomTicks++;
    float vFactor = 0.0f;
    if (p->nZoomTicks > 60) {
        if (p->nZoomTicks > 300) p->nZoomTicks = 300;
        p->nSwayPhase++;
        // No sway for the first 60 ticks, then it grows evenly: 180 ticks give 0.5 and 300 give
        // the full 1.0, where the count is held.
        vFactor = (float)(p->nZoomTicks - 60) / 240.0f;
    }
    const int32 ePose = p->tHuman.ePose;
    const float vDegrees = ePose == HUMAN_POSE_PRONE ? z->vBreathFlat : ePose == HUMAN_POSE_CROUCH ? z->vBreathCrouch : z->vBreathStand;
    // One swing takes 120 ticks: phase 0 gives a cosine of 1, phase 30 gives 0 and phase 60 gives
    // -1.
    const float vPhase = 6.2831853f * (float)(p->nSwayPhase % 120) / 120.0f;
    // The breath value is in degrees and is turned into radians here. With 0.5 degrees and a
    // factor of 0.5 the view moves by at most 0.25 degrees to either side.
    if (v) v->vBreathAlpha = std::cos(vPhase) * vDegrees * 0.017453292f * vFactor;
}
