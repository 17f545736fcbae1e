// One player tick: the 25 steps of HumanPlayer_Update in their fixed order (a table, so that the
// order is written once and a test can watch it), the weapon category keys and the weapon
// selection, and the helpers the states call (speed approach, precision, zoom, reset). Called only
// from the "HumanUpdate" handler: this is the one place where a tick changes the player's state.
#include <cmath>
#include <cstring>

#include "environment/water.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "gameplay/humans/humancollide.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/humanpickups.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "gameplay/weapons/pickups/gunpickup.h"
#include "world/anim/humananim.h"

// Turns one tick's input channels into weapon choice, body and hand states, movement and firing.
// HumanPlayer_Update walks the step table; the steps share the player record, and early steps edit
// the input channels and allowed-pose bits that the two state machines then read. Weapon choice
// passes through nChangeWeaponID: category keys write a weapon id into the select channel, the
// selection turns it into a change request, and the hands' machine carries that out. Movement
// gathers in tDeltaTranslation and tCarryVelocity until the movement step applies them. The hands
// ask for a shot by setting isFire, which the fire step consumes later in the same tick.
SLOTS_DEFINE(PlayerStep, PlayerStepSlots, PLAYERSTEP_SLOTS)

static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }
// A press counts on the tick where the channel is non-zero and was zero the tick before, so a held
// key gives one edge.
static int IsEdge(const Human* h, int32 n) { return h->avChannel[n] != 0.0f && h->avLastChannel[n] == 0.0f; }

#define HUMANPLAYER_JUMP_WAIT_TICKS 15
// The distances below use 4096 units to the metre, so 0.2 m is 819.2.
#define HUMANPLAYER_WATER_NO_PRONE 819.2f    // 0.2 m
#define HUMANPLAYER_WATER_NO_CROUCH 3276.8f  // 0.8 m
#define HUMANPLAYER_WATER_DEEP 5734.4f       // 1.4 m: the swimmer's depth
#define HUMANPLAYER_STEEP_GROUND 0.64279f    // the vertical part of a 50 degree slope's normal
#define HUMANPLAYER_ATTACHED_STEP 819.2f

/*
==============================================================================
WEAPON CATEGORY KEYS AND WEAPON SELECTION
==============================================================================
*/
// The grenade family's ring: grenades, flash bangs, smoke grenades.
static const int32 humanplayer_anGrenadeRing[3] = {4, 6, 7};

// -1 means that nothing is shown; it matches no category, since a choice is tested for being
// non-negative first.
static int32 HumanPlayer_ShownCategory(WeaponHandler* ptHandler) {
    WeaponType* ptShown = Weapon_GetShownWeaponType(ptHandler);
    return ptShown ? ptShown->eCategory : -1;
}

// Does not change the weapon itself: it writes an id into the weapon select channel, which the
// weapon selection step reads next in the same tick. If nothing carried fits the pressed category,
// the channel keeps its value.
void HumanPlayer_UpdateWeaponCategoryKeys(HumanPlayer* p) {
    Human* h = &p->tHuman;
    WeaponHandler* ptHandler = Handler(p);
    if (!ptHandler) return;
    static const struct { int32 nChannel, eCategory; } atKeys[] = {
        {26, 1}, {27, 2}, {28, 3}, {29, 4}, {30, 9}, {31, 5}, {32, 10}, {34, 8},
    };
    int32 eChoice = -1;
    for (const auto& k : atKeys)
        if (IsEdge(h, k.nChannel)) eChoice = k.eCategory;  // the last edge in this order wins
    if (eChoice < 0) return;
    WeaponType* ptShown = Weapon_GetShownWeaponType(ptHandler);
    // The ring only matters while a weapon is shown. With category 6 shown, nAt is 1 and the tries
    // go 7, 4, 6; the third try is the shown category itself, so two grenades of the same category
    // can still alternate. With a rifle shown, nAt stays -1 and the first try is 4. If no try
    // finds a weapon, the choice stays 4.
    if (eChoice == 4 && ptShown) {
        // Repeated presses step through the family, starting after the shown weapon's place (a
        // category outside the family stands before its first).
        int32 nAt = -1;
        for (int32 i = 0; i < 3; i++)
            if (humanplayer_anGrenadeRing[i] == ptShown->eCategory) nAt = i;
        for (int32 nTry = 1; nTry <= 3; nTry++) {
            const int32 eCategory = humanplayer_anGrenadeRing[(nAt + nTry) % 3];
            if (Weapon_FindFirstInCategory(ptHandler, eCategory)) {
                eChoice = eCategory;
                break;
            }
        }
    }
    WeaponType* ptNext = nullptr;
    // Pressing the key of the category already in hand moves to the weapon after the shown one.
    // When there is none after it, the null result falls through to the first of the category,
    // which closes the circle.
    if (ptShown && HumanPlayer_ShownCategory(ptHandler) == eChoice)
        ptNext = Weapon_FindNextInCategory(ptHandler, ptShown, eChoice);
    if (!ptNext) {
        WeaponItem* ptFirst = Weapon_FindFirstInCategory(ptHandler, eChoice);
        ptNext = ptFirst ? ptFirst->ptWeaponType : nullptr;
    }
    if (ptNext) h->avChannel[HUMANINPUT_WEAPON_SELECT] = (float)ptNext->tId.nIndex;
}

static const char* HumanPlayer_IdName(WeaponType* ptType) { return ptType->tId.zRegistered; }

// Accepts a null type and answers 0, so callers can pass the result of a lookup unchecked.
static int HumanPlayer_HasAmmoFor(WeaponHandler* ptHandler, WeaponType* ptType) {
    return ptType && Weapon_HasAmmo(HumanPlayer_IdName(ptType), ptHandler);
}

// The channel's value as a weapon id: truncated toward zero; a value that is not finite or lies
// outside the ids counts as no weapon (a played-back file may hold anything).
static int32 HumanPlayer_ChannelWeaponId(float v) {
    // The range test must come before the cast, because converting a NaN or a float too large for
    // int32 is undefined in C++. For example 7.9 gives 7, -1.0 gives -1, and 2.0e6 gives -1.
    if (!std::isfinite(v) || v < -1.0f || v > 1.0e6f) return -1;
    return (int32)v;
}

static WeaponType* HumanPlayer_Knife(void) { return WeaponType_GetByName("WEAPON_ID_KNIFE"); }

// The granted weapon goes to the body as a pickup's would, and the weapon of its category that
// was carried before leaves the inventory when it is another one.
static void HumanPlayer_TakeEquipAnswer(HumanPlayer* p, WeaponHandler* ptHandler) {
    // Cleared before the lookup, so an answer that names an unknown weapon is dropped instead of
    // being tried again each tick.
    p->isEquipAnswer = 0;
    WeaponType* ptNew = WeaponType_Get(p->atEquipAnswer[0]);
    if (!ptNew) return;
    // The old weapon must be looked up before the new one is taken; afterwards the search could
    // find the granted weapon itself.
    WeaponType* ptOld = Weapon_FindNextInCategory(ptHandler, nullptr, ptNew->eCategory);
    QTask* ptTask = &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask;
    GunPickupRecord r = {p->atEquipAnswer[1], {0, 0}, ptNew->tId.nIndex, 0, 0};
    Human_TakeWeapon(ptTask, r.nWeaponID, r.nAmmoInClip, r.anSpare, r.isAllowDead);
    // The event is sent only when its number is within the event table; the weapon has already
    // been taken by then, so the event just tells others.
    if (GunPickup_GetEvent() < QTASK_MAX_EVENTS) QTask_TriggerOptionalQTaskEvent(ptTask, GunPickup_GetEvent(), &r);
    // When the granted weapon is the one already carried, nothing is removed, or the grant would
    // take away what it just gave.
    if (ptOld && ptOld != ptNew) Weapon_Remove(ptOld->tId.zId, ptHandler, 0);
}

// Stores a granted weapon and its amount, and asks for a change to the knife first. The selection
// step hands the weapon over once the knife is shown and no change is open. Without a carried
// knife the grant is taken at once, since that wait could not end. A second answer before then
// overwrites the first.
void HumanPlayer_SetEquipAnswer(HumanPlayer* p, int32 nWeapon, int32 nAmount) {
    WeaponHandler* ptHandler = Handler(p);
    if (!ptHandler) return;
    p->atEquipAnswer[0] = nWeapon, p->atEquipAnswer[1] = nAmount;
    p->isEquipAnswer = 1;
    WeaponType* ptKnife = HumanPlayer_Knife();
    if (!ptKnife || !Weapon_IsCarried(ptKnife->tId.zId, ptHandler)) {
        HumanPlayer_TakeEquipAnswer(p, ptHandler);  // nothing to change to first
        return;
    }
    p->nChangeWeaponID = ptKnife->tId.nIndex;
    p->ptPendingWeaponType = nullptr;
    Weapon_SetZoomMode(0, ptHandler);
}

// Picks the weapon wanted this tick and leaves it in nChangeWeaponID; the hands' machine does the
// actual change. An id in the select channel goes first, then the cycle keys. isForce acts like a
// press of the next key, for callers that need to get away from the current weapon, such as an
// empty launcher or a drop.
void HumanPlayer_UpdateWeaponSelection(HumanPlayer* p, int isForce) {
    Human* h = &p->tHuman;
    WeaponHandler* ptHandler = Handler(p);
    if (!ptHandler) return;
    WeaponType* ptShown = Weapon_GetShownWeaponType(ptHandler);
    // A weapon the server granted waits until the change to the knife is done.
    if (p->isEquipAnswer && ptShown && ptShown == HumanPlayer_Knife() && p->nChangeWeaponID == -1) {
        HumanPlayer_TakeEquipAnswer(p, ptHandler);
        ptShown = Weapon_GetShownWeaponType(ptHandler);
    }
    const int32 nCurrent = ptShown ? ptShown->tId.nIndex : -1;
    int32 nWanted = HumanPlayer_ChannelWeaponId(h->avChannel[HUMANINPUT_WEAPON_SELECT]);
    const int32 nCycle = HumanPlayer_GetWeaponCycleCount();
    int isDone = 0;
    if (WeaponType* ptWanted = nWanted >= 0 ? WeaponType_Get(nWanted) : nullptr) {
        if (HumanPlayer_HasAmmoFor(ptHandler, ptWanted)) {
            // Keeps the cycle position in step with a direct choice, so the next cycle key
            // continues from the chosen weapon.
            for (int32 i = 0; i < nCycle; i++)
                if (HumanPlayer_GetWeaponCycleEntry(i) == nWanted) p->nWeaponCycle = i;  // the last match
            isDone = 1;
        } else {
            // A known weapon without ammunition is treated as no request, which lets the cycle
            // keys still act in this tick.
            nWanted = -1;
        }
    } else if (nWanted != -1) {
        isDone = 1;  // names no weapon type: changes nothing
    }
    if (!isDone) {
        int32 nStep = 0;
        // A cycle position of -1 means that none was chosen yet, and counts as a step forward.
        // Next and previous pressed together cancel to 0 and change nothing.
        if (p->nWeaponCycle == -1 || isForce || IsEdge(h, HUMANINPUT_NEXT_WEAPON)) nStep = 1;
        if (IsEdge(h, HUMANINPUT_PREV_WEAPON)) nStep -= 1;
        if (nStep != 0) {
            // A pending weapon is the one that the binoculars or the thermal device replaced. The
            // first cycle step goes back to it instead of moving on through the list.
            if (p->ptPendingWeaponType) {
                nWanted = p->ptPendingWeaponType->tId.nIndex;
                p->ptPendingWeaponType = nullptr;
            } else {
                if (ptShown)
                    for (int32 i = 0; i < nCycle; i++)
                        if (HumanPlayer_GetWeaponCycleEntry(i) == nCurrent) p->nWeaponCycle = i;
                // At most one full round, so the loop ends even when nothing has ammunition. With
                // 5 entries, a step of 1 from 4 goes to 5 and wraps to 0; a step of -1 from 0
                // wraps to 4. Entries without a weapon type or ammunition are passed over. The
                // last place tried can be the starting one, and then the test below sees no
                // change.
                for (int32 n = 0; n < nCycle; n++) {
                    p->nWeaponCycle += nStep;
                    if (p->nWeaponCycle >= nCycle) p->nWeaponCycle = 0;
                    if (p->nWeaponCycle < 0) p->nWeaponCycle = nCycle - 1;
                    WeaponType* ptEntry = WeaponType_Get(HumanPlayer_GetWeaponCycleEntry(p->nWeaponCycle));
                    if (HumanPlayer_HasAmmoFor(ptHandler, ptEntry)) {
                        nWanted = ptEntry->tId.nIndex;
                        break;
                    }
                }
            }
        }
    }
    // The second lookup stops an id that names no weapon type, which got this far with isDone set.
    // Zoom goes off with the request, so the old weapon's sight does not stay up during the
    // change.
    if (nWanted != nCurrent && nWanted >= 0 && WeaponType_Get(nWanted)) {
        p->nChangeWeaponID = nWanted;
        p->ptPendingWeaponType = nullptr;
        Weapon_SetZoomMode(0, ptHandler);
    }
}

/*
==============================================================================
HELPERS OF THE STATES
==============================================================================
*/
static float Clamp(float v, float vLow, float vHigh) { return v < vLow ? vLow : v > vHigh ? vHigh : v; }

// Moves the carry velocity towards a target speed along the body's forward and right axes, by at
// most the given step on each. With a forward speed of 100, a target of 300 and a step of 50 the
// result is 150; from 280 it lands exactly on 300. The steps must not be negative, as they form
// the clamp's bounds.
void HumanPlayer_SteerCarryVelocity(HumanPlayer* p, float vForwardTarget, float vForwardStep, float vRightTarget,
                                    float vRightStep) {
    const Matrix3* m = Human_GetOrientation(&p->tHuman);
    // Columns: right (0), forward (1), up (2); the matrix is stored by rows.
    const Vector3 tRight = {m->avM[0], m->avM[3], m->avM[6]};
    const Vector3 tForward = {m->avM[1], m->avM[4], m->avM[7]};
    const Vector3& v = p->tCarryVelocity;
    float f = v.vX * tForward.vX + v.vY * tForward.vY + v.vZ * tForward.vZ;
    float r = v.vX * tRight.vX + v.vY * tRight.vY + v.vZ * tRight.vZ;
    f += Clamp(vForwardTarget - f, -vForwardStep, vForwardStep);
    r += Clamp(vRightTarget - r, -vRightStep, vRightStep);
    // Rebuilt from the two body axes alone, so whatever part of the old velocity lay along the
    // body's up axis is dropped.
    p->tCarryVelocity = Vector3{r * tRight.vX + f * tForward.vX, r * tRight.vY + f * tForward.vY,
                                r * tRight.vZ + f * tForward.vZ};
}

// Sets the precision the aim should tend to for a stance. UpdateReady calls it again each tick
// with the stored type, so that turning and a changed weapon show in the value. Without an active
// weapon the stored type falls back to 0, so a body state has to set it again later.
void HumanPlayer_SetPrecisionType(HumanPlayer* p, int32 eType) {
    WeaponHandler* ptHandler = Handler(p);
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    if (!ptType) {
        p->ePrecisionType = 0;
        p->vIdealModifiedPrecision = 0.0f;
        return;
    }
    p->ePrecisionType = eType;
    // avPrecision: standing, running, walking, crouching, crouch walking, lying, crawling.
    const float* a = ptType->avPrecision;
    float v;
    switch (eType) {
    case 1: v = a[1]; break;
    case 2: v = a[2]; break;
    case 3: v = a[3]; break;
    case 4: v = a[4]; break;
    case 5: v = a[5]; break;
    case 6: v = a[6]; break;
    case 7: v = a[1] + ptType->vJumpPrecision; break;
    case 8: v = a[1] + ptType->vJumpPrecision + a[4]; break;
    default: v = a[0]; break;
    }
    // Turning adds to the stance value in proportion to its speed in either direction: a turn
    // delta of 0.1 and a turn precision of 2 add 0.6.
    p->vIdealModifiedPrecision = v + ptType->vTurnPrecision * fabsf(p->tHuman.vTurnDelta) * 3.0f;
}

// Quiet needs both machines to agree. Crawling counts while no move key is held, because the crawl
// state can last while the body lies still. The numeric ranges depend on the numbering of the body
// states, so renumbering them breaks this test.
int HumanPlayer_IsQuiet(const HumanPlayer* p) {
    const int32 s = p->tHuman.State.nStateState;
    const int isMoveKey = p->tHuman.avChannel[HUMANINPUT_MOVE_LEFT] != 0.0f || p->tHuman.avChannel[HUMANINPUT_MOVE_RIGHT] != 0.0f ||
                          p->tHuman.avChannel[HUMANINPUT_MOVE_FORWARDS] != 0.0f ||
                          p->tHuman.avChannel[HUMANINPUT_MOVE_BACKWARDS] != 0.0f;
    const int isBodyQuiet = s == HUMANPLAYER_STATE_STAND || s == HUMANPLAYER_STATE_STAND_TURN || (s >= 11 && s <= 18) ||
                            s == HUMANPLAYER_STATE_CROUCH || s == HUMANPLAYER_STATE_CROUCH_TURN || (s >= 26 && s <= 33) ||
                            s == HUMANPLAYER_STATE_PRONE || (s == HUMANPLAYER_STATE_CRAWL && !isMoveKey);
    const int32 a = p->Action.nStateState;
    const int isHandsQuiet = a == HUMANPLAYER_ACTION_READY || a == HUMANPLAYER_ACTION_FIRE ||
                             a == HUMANPLAYER_ACTION_DISABLED || a == HUMANPLAYER_ACTION_FIRE_RECOVER ||
                             a == HUMANPLAYER_ACTION_DRY_FIRE;
    return isBodyQuiet && isHandsQuiet;
}

void HumanPlayer_CancelZoom(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    if (!ptHandler) return;
    WeaponType* ptType = Weapon_GetActiveWeaponType(ptHandler);
    const uint16 eZoom = QTaskType_Find("Zoom");
    // The fire type is tested for being non-negative before the cast; a negative value cast to
    // uint16 would turn into a large, valid-looking type number.
    const int isZoomType = ptType && eZoom != QTASK_TYPE_UNDEFINED && ptType->atSlot[1].eFireType >= 0 &&
                           QTask_IsQTaskTypeDerived((uint16)ptType->atSlot[1].eFireType, eZoom);
    const int isBinocularsOnline = ptType && Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER &&
                                   strcmp(ptType->tId.zRegistered, "WEAPON_ID_BINOCULARS") == 0;
    // A weapon whose second fire slot is a zoom is brought out of it by firing that slot, the way
    // the player's own key does it. In other cases the zoom mode is set to 0 directly.
    if (Weapon_GetZoomMode(ptHandler) != 0 && isZoomType && !isBinocularsOnline) Weapon_RequestFire(1, ptHandler);
    else Weapon_SetZoomMode(0, ptHandler);
}

void HumanPlayer_ResetActions(HumanPlayer* p) {
    Human* h = &p->tHuman;
    // The locks are cleared before the states are set, because a state's init runs at once and the
    // first update of Ready would go to Lowered if isLockAction were still set.
    p->isLockAction = 0;
    h->isLockOrientation = 0;
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetUseObject(h, nullptr);
    h->eHumanCameraMode = 1;
    p->isProgressBar = 0;
    h->isDisableDeltaTranslationScale = 0;
    QTaskRef_DeleteTask(&p->ptMoveSoundRef);
    QTaskRef_DeleteTask(&p->ptActionSoundRef);
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_STAND);
    HumanPlayer_SetActionState(p, HUMANPLAYER_ACTION_READY);
}

/*
==============================================================================
THE STEPS OF ONE TICK
==============================================================================
*/
static void Step_JumpWait(HumanPlayer* p) {
    Human* h = &p->tHuman;
    const int32 b = h->State.bStateSignal;
    // In the air or after a hit the timer is refilled to 15. On the first tick on the ground it
    // drops to 14 and jumping is still barred; on the fifteenth it reaches 0 and the jump bit is
    // left alone.
    if (!(b & HUMAN_SIGNAL_ON_GROUND) || (b & HUMANPLAYER_SIGNAL_HIT)) p->nJumpWaitTimer = HUMANPLAYER_JUMP_WAIT_TICKS;
    else if (p->nJumpWaitTimer > 0) p->nJumpWaitTimer--;
    if (p->nJumpWaitTimer > 0) h->nCollisionSides &= (uint8)~HUMAN_SIDE_JUMP;
}

static void Step_DeathTest(HumanPlayer* p) { Human_CheckDeath(&p->tHuman); }

static void Step_ActivationScan(HumanPlayer* p) { Slots_Call(PlayerStep_GetSlots()->pfScanActivation, &p->tHuman); }

static void Step_WeaponCategoryKeys(HumanPlayer* p) { HumanPlayer_UpdateWeaponCategoryKeys(p); }

static void Step_WeaponSelection(HumanPlayer* p) {
    Human* h = &p->tHuman;
    WeaponHandler* ptHandler = Handler(p);
    // With a sight overlay up, the cycle keys step its zoom instead (the overlay's part).
    const int isCycleHeld = h->avChannel[HUMANINPUT_NEXT_WEAPON] != 0.0f || h->avChannel[HUMANINPUT_PREV_WEAPON] != 0.0f;
    // Returning here also skips an id written by the category keys in this tick.
    if (ptHandler && Weapon_GetOverlay(ptHandler) && isCycleHeld) return;
    HumanPlayer_UpdateWeaponSelection(p, 0);
}

static void Step_ActivateLock(HumanPlayer* p) {
    // Zeroing the channel hides the button from the state machines, which run later in the tick.
    if (p->isPlayerActivateLocked) p->tHuman.avChannel[HUMANINPUT_ACTIVATE] = 0.0f;
}

static void Step_Water(HumanPlayer* p) {
    Human* h = &p->tHuman;
    float vDepth = 0.0f;
    int32 nIndex = -1;
    const Vector3d* ptPosition = Human_GetPosition(h);
    if (Water_FindAtPosition(ptPosition, &vDepth, &nIndex)) {
        const int32 s = h->State.nStateState;
        // Treading water and turning on the spot make the splash of slow movement, standing still
        // makes none, and the other states splash according to isRunning.
        if (s == HUMANPLAYER_STATE_SWIM_TREAD_WATER || s == HUMANPLAYER_STATE_STAND_TURN)
            Water_AddSplash(ptPosition, nIndex, 0);
        else if (s != HUMANPLAYER_STATE_STAND)
            Water_AddSplash(ptPosition, nIndex, h->isRunning);
    } else {
        vDepth = 0.0f;
    }
    h->vWaterDepth = vDepth;
    h->nWaterIndex = nIndex;
    // The limits add up: at a depth of 4096 units, 1 m, both lying and crouching are barred, but
    // the deep water signal stays off. The signal is set or cleared each tick, so the body
    // machine, run later, sees the present depth.
    if (vDepth >= HUMANPLAYER_WATER_NO_PRONE) h->nCollisionSides &= (uint8)~HUMAN_SIDE_PRONE;
    if (vDepth >= HUMANPLAYER_WATER_NO_CROUCH) h->nCollisionSides &= (uint8)~HUMAN_SIDE_CROUCH;
    if (vDepth >= HUMANPLAYER_WATER_DEEP) h->State.bStateSignal |= HUMANPLAYER_SIGNAL_DEEP_WATER;
    else h->State.bStateSignal &= ~HUMANPLAYER_SIGNAL_DEEP_WATER;
}

static void Step_HandsFree(HumanPlayer* p) { p->tHuman.isHandsFree = !p->tHuman.ptAttachObject && !p->isSwimming; }

static void Step_SteepGround(HumanPlayer* p) {
    Human* h = &p->tHuman;
    // Flat ground has a vertical part of 1 and a 60 degree slope 0.5, which is below the limit.
    // Only forwards and backwards are cut; the sideways keys keep working.
    if (Human_GetGroundTask(h) && h->tCollision.tGroundNormal.vZ < HUMANPLAYER_STEEP_GROUND)
        h->avChannel[HUMANINPUT_MOVE_FORWARDS] = h->avChannel[HUMANINPUT_MOVE_BACKWARDS] = 0.0f;
}

// A held computer key suppresses the main fire button, so opening the computer does not also fire.
// The alternate fire channel is left as it is.
static void Step_ComputerKeys(HumanPlayer* p) {
    const float* a = p->tHuman.avChannel;
    if (a[HUMANINPUT_COMPUTER_MAP] != 0.0f || a[HUMANINPUT_COMPUTER_LOG] != 0.0f ||
        a[HUMANINPUT_COMPUTER_OBJECTIVES] != 0.0f || a[HUMANINPUT_COMPUTER_ZULHQ] != 0.0f)
        p->tHuman.avChannel[HUMANINPUT_FIRE] = 0.0f;
}

static void Step_Machines(HumanPlayer* p) {
    // The body runs first, so the hands see the body state of this tick; the mission computer
    // action, for one, waits for the body to leave its state.
    StateMachine_Run(&p->tHuman.State, T(p));
    StateMachine_Run(&p->Action, T(p));
}

static void Step_WalkRun(HumanPlayer* p) {
    Human* h = &p->tHuman;
    if (IsEdge(h, HUMANINPUT_TOGGLE_WALK_RUN)) p->isWalk = !p->isWalk;
    // Runs after the machines, so it overrides a running flag left over from a state when the pose
    // is not standing.
    if (h->ePose != HUMAN_POSE_STAND) h->isRunning = 0;
}

static void Step_Climb(HumanPlayer* p) {
    if (p->isInitClimbLadder || p->isClimbLadder || p->isInitClimbFence || p->isClimbFence || p->isInitClimbWire ||
        p->isClimbWire || p->isInitSlideWire || p->isSlideWire)
        Slots_Call(PlayerStep_GetSlots()->pfUpdateClimb, p);
}

// The hit signal lasts until here, so that both the jump wait and the state machines have seen it
// once.
static void Step_ClearHit(HumanPlayer* p) { p->tHuman.State.bStateSignal &= ~HUMANPLAYER_SIGNAL_HIT; }

static void Step_TurnAndView(HumanPlayer* p) {
    Human_UpdateOrientation(&p->tHuman);
    const PlayerStepSlots* s = PlayerStep_GetSlots();
    Slots_Call(s->pfUpdateView, &p->tHuman);
    // The prone limit comes last, because it has to correct the view that the slot before it has
    // just computed.
    if (p->tHuman.ePose == HUMAN_POSE_PRONE) Slots_Call(s->pfLimitProneView, p);
}

static void Step_SpeedScale(HumanPlayer* p) {
    Human* h = &p->tHuman;
    // Scales the movement gathered so far. The carry velocity is added later, in the movement
    // step, and so is not scaled.
    if (!h->isDisableDeltaTranslationScale) Vector3_Scale(&h->tDeltaTranslation, HumanPlayer_GetConfig()->vMovementSpeedScale);
}

static void Step_DeadSwimmer(HumanPlayer* p) {
    Human* h = &p->tHuman;
    // Brings a dead swimmer to the swimming depth in one move. At a depth of 6144 units, 1.5 m,
    // the offset is 409.6 and the body rises by 0.1 m. Offsets up to 4.096 units, 1 mm, are left
    // alone so that the body comes to rest. The speeds are zeroed, or the movement step would
    // carry it off again.
    const float vOff = h->vWaterDepth - HUMANPLAYER_WATER_DEEP;
    if (!h->isDead || !p->isSwimming || fabsf(vOff) <= 4.096f) return;
    h->tSpeed = h->tTotalSpeed = Vector3{0, 0, 0};
    Vector3d tPosition = *Human_GetPosition(h);
    tPosition.vZ += vOff;  // deeper than 1.4 m rises, shallower sinks
    Human_SetPosition(h, &tPosition);
    p->tCarryVelocity = Vector3{0, 0, 0};
}

static void Step_Move(HumanPlayer* p) {
    Human* h = &p->tHuman;
    const int32 s = h->State.nStateState;
    if (s == HUMANPLAYER_STATE_WAIT_FOR_SPAWN || s == HUMANPLAYER_STATE_SPECTATE) return;
    if (h->ptAttachObject) {
        Vector3d tStart = *Human_GetPosition(h), tTarget = tStart;
        // Start and target are the same point: the call is there to refresh the ground contact and
        // its signals, while Human_MoveAttached does the moving.
        Human_CollideGround(h, &tStart, &tTarget, &h->tCollision, &h->State.bStateSignal, HUMANPLAYER_ATTACHED_STEP);
        Human_MoveAttached(h);
        return;
    }
    // The carry velocity counts while a living player stands on the ground. In the air or dead it
    // is zeroed, so old momentum does not return on landing.
    if ((h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND) && !h->isDead) Vector3_Add(&h->tDeltaTranslation, &h->tDeltaTranslation, &p->tCarryVelocity);
    else p->tCarryVelocity = Vector3{0, 0, 0};
    Human_Move(h);
}

static void Step_ProneGround(HumanPlayer* p) {
    Human* h = &p->tHuman;
    if (h->ePose != HUMAN_POSE_PRONE) return;
    QTask* ptGround = Human_GetGroundTask(h);
    const uint16 eTrain = QTaskType_Find("Train");
    // Lying on a train keeps the ground normal as it is; on other ground it is taken anew after
    // the move.
    if (ptGround && eTrain != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptGround), eTrain)) return;
    Human_UpdateGroundNormal(h);
}

static void Step_AnimAndCamera(HumanPlayer* p) {
    if (p->tHuman.tAnimState.ptFullBody) HumanAnim_AdvanceFullBody(T(p));
    Slots_Call(PlayerStep_GetSlots()->pfComputeCamera, &p->tHuman);
}

static void Step_Fire(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    if (!ptHandler) return;
    // isFire is a request for one shot and is cleared here, so the hands must set it again to fire
    // again. The release is requested on ticks without a shot too.
    if (p->isFire) {
        Weapon_RequestFire(p->nFireType, ptHandler);
        p->isFire = 0;
        p->nPerfectShotTimer = 0;
    }
    Weapon_RequestRelease(ptHandler);
}

static void Step_Proximity(HumanPlayer* p) {
    Human_NotifyProximityObjects(&p->tHuman);
    Slots_Call(PlayerStep_GetSlots()->pfUpdatePickups, p);
}

// Stops at 0 instead of passing it; a negative value also becomes 0.
static void Decay(float* pv, float vStep) { *pv = *pv > vStep ? *pv - vStep : 0.0f; }

static void Step_Decays(HumanPlayer* p) {
    // A damage flash of 1.0 fades in about 45 ticks. A flash bang of 2.0 needs about 60 ticks to
    // come down to 1.0, and about 120 more at the slower rate to vanish.
    for (float* pv : {&p->avDamageFlash0, &p->avDamageFlash1, &p->avDamageFlash2, &p->avDamageFlash3})
        if (*pv != 0.0f) Decay(pv, 1.0f / 45.0f);
    Decay(&p->vFlashBangFlash, p->vFlashBangFlash > 1.0f ? 1.0f / 60.0f : 1.0f / 120.0f);
    if (p->nElectricDamageTimeOut > 0) p->nElectricDamageTimeOut--;
}

static void Step_Recoil(HumanPlayer* p) { Slots_Call(PlayerStep_GetSlots()->pfRecoverRecoil, &p->tHuman); }

static void Step_TimeStamp(HumanPlayer* p) { Human_SetTimeStamp(&p->tHuman); }

struct HumanPlayerStep {
    const char* zName;
    void (*pfStep)(HumanPlayer* ptPlayer);
};

// The order of one tick. It matters: the keys are read before the machines run, the machines before
// the body moves, and the camera after the move.
static const HumanPlayerStep humanplayer_atSteps[] = {
    {"jump wait", Step_JumpWait},
    {"death test", Step_DeathTest},
    {"activation scan", Step_ActivationScan},
    {"weapon category keys", Step_WeaponCategoryKeys},
    {"weapon selection", Step_WeaponSelection},
    {"activate lock", Step_ActivateLock},
    {"water", Step_Water},
    {"hands free", Step_HandsFree},
    {"steep ground", Step_SteepGround},
    {"computer keys", Step_ComputerKeys},
    {"state machines", Step_Machines},
    {"walk and run", Step_WalkRun},
    {"climb dispatchers", Step_Climb},
    {"hit signal cleared", Step_ClearHit},
    {"turn and view", Step_TurnAndView},
    {"movement speed scale", Step_SpeedScale},
    {"dead swimmer", Step_DeadSwimmer},
    {"movement", Step_Move},
    {"prone ground", Step_ProneGround},
    {"animation and camera", Step_AnimAndCamera},
    {"fire and release", Step_Fire},
    {"proximity and pickups", Step_Proximity},
    {"decays", Step_Decays},
    {"recoil recovery", Step_Recoil},
    {"time stamp", Step_TimeStamp},
};
// A step added or removed without changing this number stops the build.
static_assert(Q_ARRAYSIZE(humanplayer_atSteps) == 25, "one player tick has 25 steps");

static const char* humanplayer_azStepNames[Q_ARRAYSIZE(humanplayer_atSteps)] = {};
static HumanPlayerStepObserver humanplayer_pfObserver = nullptr;

// The names are copied from the table on each call into a static array, so the returned pointer
// stays valid and must not be freed.
const char* const* HumanPlayer_GetUpdateStepNames(int32* pnCount) {
    for (size_t i = 0; i < Q_ARRAYSIZE(humanplayer_atSteps); i++) humanplayer_azStepNames[i] = humanplayer_atSteps[i].zName;
    *pnCount = (int32)Q_ARRAYSIZE(humanplayer_atSteps);
    return humanplayer_azStepNames;
}

// There is one observer for all players; a null pointer turns it off.
void HumanPlayer_SetStepObserver(HumanPlayerStepObserver pfObserver) { humanplayer_pfObserver = pfObserver; }

void HumanPlayer_Update(HumanPlayer* p) {
    for (const HumanPlayerStep& s : humanplayer_atSteps) {
        // Called before the step runs, so an observer sees the state that the previous step left
        // behind.
        if (humanplayer_pfObserver) humanplayer_pfObserver(s.zName);
        s.pfStep(p);
    }
}
