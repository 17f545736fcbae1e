// The body states FreeLook and MissionComputer: the body stands (or crouches, or lies) still in
// the pose it had while the hands' machine is in its state of the same name. FreeLook turns the
// view, not the body; MissionComputer keeps the hand-held computer up until an action puts it
// away, the computer keys switching its pages meanwhile. Both return to the pose's state.
#include "gameplay/humans/player/states/humanplayerlook.h"

#include "game/data/weapontype.h"
#include "game/game.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/fire/stationarygun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "world/anim/humananim.h"

#define LOOK_BRAKE 118.76579f  // units a tick per tick: the still states brake to a stop
#define LOOK_BLEND 0.2f        // seconds
#define LOOK_PI 3.14159265f

static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static HumanView* View(HumanPlayer* p) { return HumanView_FromHuman(&p->tHuman); }
static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }
static int IsEdge(HumanPlayer* p, int32 n) { return p->tHuman.avChannel[n] != 0.0f && p->tHuman.avLastChannel[n] == 0.0f; }
static float Clamp(float v, float vLow, float vHigh) { return v < vLow ? vLow : v > vHigh ? vHigh : v; }

static int32 PoseState(HumanPlayer* p) {
    return p->tHuman.ePose == HUMAN_POSE_CROUCH  ? HUMANPLAYER_STATE_CROUCH
           : p->tHuman.ePose == HUMAN_POSE_PRONE ? HUMANPLAYER_STATE_PRONE
                                                 : HUMANPLAYER_STATE_STAND;
}

// The pose's still animation: crouched entry 23, prone 75, else the state's own entry.
static void PlayPose(HumanPlayer* p, int32 nOwnEntry) {
    if (!p->tHuman.tAnimState.ptFullBody) return;
    const int32 nEntry = p->tHuman.ePose == HUMAN_POSE_CROUCH ? 23 : p->tHuman.ePose == HUMAN_POSE_PRONE ? 75 : nOwnEntry;
    HumanAnim_PlayFullBodyByIndex(T(p), nEntry, 0, LOOK_BLEND);
}

static void Brake(HumanPlayer* p) { HumanPlayer_SteerCarryVelocity(p, 0.0f, LOOK_BRAKE, 0.0f, LOOK_BRAKE); }

/*
==============================================================================
FreeLook
==============================================================================
*/
// The turn input turns the view's free-look yaw at the view's own look rate, at most a quarter
// turn to either side; crouched or lying the look input tilts it up, at most as far as the view
// may look. Both inputs are used up here, so that neither the body nor the view's own look sees
// them. The look channel comes signed by the profile's invert setting already.
static void HumanPlayer_UpdateStateFreeLook(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    Brake(p);
    HumanPlayer_SwitchBinoculars(p, 1);
    if (HumanView* v = View(p)) {
        const float vRate = LOOK_PI * v->vFOV;
        const float vTurn = h->avChannel[HUMANINPUT_TURN];
        if (vTurn != 0.0f)
            v->vIdealViewGamma = Clamp(v->vIdealViewGamma - vTurn * vRate, -HUMANVIEW_MAX_GAMMA, HUMANVIEW_MAX_GAMMA);
        const float vLook = h->avChannel[HUMANINPUT_LOOK];
        if (vLook != 0.0f && h->ePose != HUMAN_POSE_STAND)
            v->vOffsetViewAlpha = Clamp(v->vOffsetViewAlpha + vLook * vRate, 0.0f, HUMANVIEW_MAX_ALPHA);
    }
    h->avChannel[HUMANINPUT_TURN] = 0.0f;
    h->avChannel[HUMANINPUT_LOOK] = 0.0f;
}

void HumanPlayer_InitStateFreeLook(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    PlayPose(p, HUMANPLAYER_STATE_FREE_LOOK);
    HumanPlayer_SetPrecisionType(p, 0);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateFreeLook;
}

/*
==============================================================================
MissionComputer
==============================================================================
*/
// The page a computer key pressed this tick asks for, 0 for none.
static int32 HumanPlayer_KeyPage(HumanPlayer* p) {
    if (IsEdge(p, HUMANINPUT_COMPUTER_MAP)) return 1;
    if (IsEdge(p, HUMANINPUT_COMPUTER_LOG)) return 3;
    if (Game_GetGameMode() != GAME_GAMEMODE_MULTIPLAYER && IsEdge(p, HUMANINPUT_COMPUTER_ZULHQ)) return 4;
    if (IsEdge(p, HUMANINPUT_COMPUTER_OBJECTIVES)) return 2;
    return 0;
}

// Nothing asks the computer to go: no computer key, no weapon key (next, previous, the
// categories), neither binoculars nor thermal sight, no close request, no death and no hit.
static int HumanPlayer_IsComputerUndisturbed(HumanPlayer* p) {
    const Human* h = &p->tHuman;
    if (HumanPlayer_IsComputerKeyPressed(p) || p->isQuitComputer) return 0;
    if (h->State.bStateSignal & (HUMAN_SIGNAL_DEATH | HUMANPLAYER_SIGNAL_HIT)) return 0;
    for (int32 n = HUMANINPUT_NEXT_WEAPON; n <= HUMANINPUT_WEAPON_CATEGORY_1 + 8; n++)
        if (h->avChannel[n] != 0.0f) return 0;
    return h->avChannel[HUMANINPUT_BINOCULARS] == 0.0f && h->avChannel[HUMANINPUT_THERMAL] == 0.0f;
}

// A key's page: 1 when it is the page shown (the key puts the computer away), else the page
// changes - or, for a page that cannot be shown, stays - and the computer stays up.
static int HumanPlayer_IsShownPage(int32 nPage) {
    const auto pfRequest = PlayerHands_GetSlots()->pfRequestComputerPage;
    return pfRequest ? pfRequest(nPage) : 1;
}

// The computer put away: locks off, the view free again, a shown sight put down.
static void HumanPlayer_PutComputerAway(HumanPlayer* p) {
    Human* h = &p->tHuman;
    p->isQuitComputer = 0;
    if (HumanView* v = View(p)) HumanView_UnlockOrientation(v);
    h->isLockOrientation = 0;
    Slots_Call(PlayerHands_GetSlots()->pfCloseComputer);
    h->tImpactSpeed = Vector3{};
    if (p->ptPendingWeaponType) {
        if (WeaponHandler* ptHandler = Handler(p)) {
            Weapon_SetZoomMode(0, ptHandler);
            Weapon_RequestRelease(ptHandler);
        }
    }
}

static void HumanPlayer_UpdateStateMissionComputer(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    Brake(p);
    if (HumanPlayer_IsComputerUndisturbed(p)) return;
    h->avChannel[HUMANINPUT_NEXT_WEAPON] = h->avChannel[HUMANINPUT_PREV_WEAPON] = 0.0f;
    const int32 nPage = HumanPlayer_KeyPage(p);
    if (nPage && !p->isQuitComputer && !(ptMachine->bStateSignal & (HUMAN_SIGNAL_DEATH | HUMANPLAYER_SIGNAL_HIT)) &&
        !HumanPlayer_IsShownPage(nPage))
        return;
    HumanPlayer_PutComputerAway(p);
    WeaponHandler* ptHandler = Handler(p);
    WeaponType* ptShown = ptHandler ? Weapon_GetShownWeaponType(ptHandler) : nullptr;
    const char* zDevice = h->avChannel[HUMANINPUT_BINOCULARS] != 0.0f ? "WEAPON_ID_BINOCULARS"
                          : h->avChannel[HUMANINPUT_THERMAL] != 0.0f  ? "WEAPON_ID_THERMICAL"
                                                                      : nullptr;
    if (zDevice && ptShown != WeaponType_GetByName(zDevice)) HumanPlayer_SwitchBinoculars(p, 0);
    if (ptMachine->bStateSignal & HUMAN_SIGNAL_DEATH) {
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_DEATH);
    } else if (ptMachine->nStatePreviousState == HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN && h->ptUseObjectRef &&
               StationaryGun_From(static_cast<QTask*>(h->ptUseObjectRef->pxObject))) {
        StationaryGun_SetUser(StationaryGun_From(static_cast<QTask*>(h->ptUseObjectRef->pxObject)), T(p));
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN);
    } else {
        HumanPlayer_SetBodyState(p, PoseState(p));
    }
}

void HumanPlayer_InitStateMissionComputer(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    if (h->ptUseObjectRef)
        if (StationaryGun* g = StationaryGun_From(static_cast<QTask*>(h->ptUseObjectRef->pxObject))) StationaryGun_ClearUser(g);
    PlayPose(p, HUMANPLAYER_STATE_MISSION_COMPUTER);
    if (h->ePose != HUMAN_POSE_PRONE) p->eRequestedUpperBody = 4;
    HumanPlayer_SetPrecisionType(p, 0);
    if (HumanView* v = View(p)) HumanView_LockOrientation(v);
    h->isLockOrientation = 1;
    Slots_Call(PlayerHands_GetSlots()->pfNewComputer, T(p));
    Slots_Call(PlayerHands_GetSlots()->pfFollowWithMap, ptOwner);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateMissionComputer;
}

void HumanPlayer_ExitStateMissionComputer(StateMachine*, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Slots_Call(PlayerHands_GetSlots()->pfCloseComputer);
    Slots_Call(PlayerHands_GetSlots()->pfFollowWithMap, static_cast<QTask*>(nullptr));
    if (HumanView* v = View(p)) HumanView_UnlockOrientation(v);
    p->tHuman.isLockOrientation = 0;
}
