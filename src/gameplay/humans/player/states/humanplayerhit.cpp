// The body states that interrupt whatever the player does: the short hit reaction (Hit), death
// on land and in water (Death, SwimDeath), and in multiplayer the wait for the next spawn
// (WaitForSpawn) and the free-flying spectator (Spectate). Their inits stand in the body table of
// humanplayerstates.cpp; Death never leaves by itself, the player stays in it until deleted.
#include "gameplay/humans/player/states/humanplayerhit.h"
#include "gameplay/humans/player/states/humanplayermove.h"

#include <cmath>
#include <cstdio>

#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/handler/weaponinventory.h"
#include "world/anim/animcontroller.h"
#include "world/anim/humananim.h"
#include "world/world.h"

// Takes control of the body away from normal movement. Each entry function picks an animation,
// resets the precision and stores an update in pfCurrent. Death moves through three updates by
// replacing that pointer: one until the body settles, one that runs a single time, and the wait,
// which WaitForSpawn enters directly. In a multiplayer game the later phases talk to the session
// through PlayerNetSlots, reading and setting a local mode. Hit returns to the state that matches
// the pose; the spectator ignores speed and collision and moves its position itself.
#define HUMANPLAYER_HIT_BRAKE 14.845724f     // units a tick per tick
#define HUMANPLAYER_SPECTATE_SPEED 1638.4f   // units a tick (0.4 m), ten times with the fast signals
// Any one of the three signals is enough, and several together are no faster: 10 x 0.4 m = 4 m a
// tick.
#define HUMANPLAYER_SPECTATE_FAST (HUMANPLAYER_SIGNAL_ACTIVATE | HUMANPLAYER_SIGNAL_CROUCH | HUMANPLAYER_SIGNAL_JUMP)
#define HUMANPLAYER_BLEND 0.2f
#define HUMANPLAYER_UPPER_BLEND 0.4f
#define HUMANPLAYER_KEY_SPECTATE 0x80000u   // input port 0: spectate (dead) or choose a team
#define HUMANPLAYER_KEY_SPAWN 0x100000u
#define HUMANPLAYER_WAIT_TICKS 60
#define HUMANPLAYER_MODE_SELECT_TEAM 0
#define HUMANPLAYER_MODE_TEAM_CHOICE 10
// Death's scratch word: the first phase (until the body settles) is over.
#define HUMANPLAYER_CONTEXT_DEATH_SETTLED 12

static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }
static int HumanPlayer_IsMulti(void) { return Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
// Without a random state the word is 0, so the first choice is taken: the first of the three hit
// entries, or death entry 92 standing and 100 crouched.
static uint32 HumanPlayer_RandomWord(void) { return Game_GetRandomState() ? Game_Random() : 0; }

static void HumanPlayer_PlayEntry(HumanPlayer* p, int32 nEntry) {
    if (p->tHuman.tAnimState.ptFullBody) HumanAnim_PlayFullBodyByIndex(T(p), nEntry, 0, HUMANPLAYER_BLEND);
}

// The precision of standing still with the held weapon, and the upper body cleared.
static void HumanPlayer_ResetPrecision(HumanPlayer* p) {
    WeaponHandler* ptHandler = Handler(p);
    WeaponType* ptType = ptHandler ? Weapon_GetActiveWeaponType(ptHandler) : nullptr;
    p->ePrecisionType = 0;
    // Turning to either side counts alike through fabsf and raises the value above the standing
    // figure. Without a weapon type the result is 0, which also keeps the null pointer from being
    // read.
    p->vIdealModifiedPrecision =
        ptType ? ptType->avPrecision[0] + ptType->vTurnPrecision * fabsf(p->tHuman.vTurnDelta) * 3.0f : 0.0f;
}
static void HumanPlayer_ClearUpperBody(HumanPlayer* p) {
    p->eCurrentUpperBody = p->eRequestedUpperBody = 0;
    if (p->tHuman.tAnimState.ptFullBody) HumanAnim_BlendOutUpperBody(T(p), HUMANPLAYER_UPPER_BLEND);
}

/*
==============================================================================
Hit
==============================================================================
*/
static void HumanPlayer_UpdateStateHit(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    // Each horizontal axis brakes on its own and stops exactly at zero: 20 becomes 5.154276, which
    // is inside the limit and becomes 0 next time. Without the last branch the speed would swing
    // back and forth around zero. The vertical speed is left alone.
    for (float* pv : {&h->tSpeed.vX, &h->tSpeed.vY}) {
        if (*pv > HUMANPLAYER_HIT_BRAKE) *pv -= HUMANPLAYER_HIT_BRAKE;
        else if (*pv < -HUMANPLAYER_HIT_BRAKE) *pv += HUMANPLAYER_HIT_BRAKE;
        else *pv = 0.0f;
    }
    const int32 b = ptMachine->bStateSignal;
    // Death is tested before the end of the animation, so a fatal hit does not wait for the
    // reaction to finish.
    if (b & HUMAN_SIGNAL_DEATH) {
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_DEATH);
        return;
    }
    if (!(b & HUMANPLAYER_SIGNAL_ANIM_END)) return;
    // The entry leaves the pose as it was, so the player comes back in the stance in which the hit
    // found him.
    if (h->ePose == HUMAN_POSE_STAND) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_STAND);
    else if (h->ePose == HUMAN_POSE_CROUCH) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_CROUCH);
    else if (h->ePose == HUMAN_POSE_PRONE) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_PRONE);
}

int32 HumanPlayer_GetHitEntry(HumanPlayer* p, uint32 r) {
    Human* h = &p->tHuman;
    switch (h->ePose) {
        case HUMAN_POSE_STAND: {
            // The standing reaction depends on the zone hit last. The word selects one of three
            // entries, for example 5 gives 1 + 5 % 3 = 3. A zone without a configuration gives -1,
            // and HumanPlayer_InitStateHit then plays nothing.
            const HumanZoneConfig* z = HumanDamage_GetZoneConfig(&h->Damage, h->Damage.eLastZone);
            return z ? z->anOwner[1 + r % 3] : -1;  // words 2, 3 and 4 of the zone's row
        }
        case HUMAN_POSE_CROUCH: return 34;  // "kneel"
        case HUMAN_POSE_PRONE: return 81;   // "lieflat_hit"
        default: return -1;
    }
}

void HumanPlayer_InitStateHit(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    const int32 nEntry = HumanPlayer_GetHitEntry(p, HumanPlayer_RandomWord());
    if (nEntry >= 0) {
        HumanPlayer_PlayEntry(p, nEntry);
        // Whatever its length, the reaction lasts 7.5 ticks.
        AnimController* c = p->tHuman.tAnimState.ptFullBody;
        // The factors make the speed last frame x 640 / 4800. A last frame of 4800 gives 640 a
        // tick, and 4800 / 640 = 7.5 ticks. The cast cuts off the fraction, so other lengths can
        // run very slightly longer.
        if (c && c->ptAnim) c->nSpeed = (int32)((float)c->ptAnim->nLastFrame / 4800.0f * 160.0f * 4.0f);
    }
    HumanPlayer_ClearUpperBody(p);
    HumanPlayer_ResetPrecision(p);
    ptMachine->pfCurrent = HumanPlayer_UpdateStateHit;
}

/*
==============================================================================
Death, SwimDeath
==============================================================================
*/
static int HumanPlayer_IsSwimState(int32 nState) {
    return nState == HUMANPLAYER_STATE_SWIM || nState == HUMANPLAYER_STATE_SWIM_TREAD_WATER;
}

static int HumanPlayer_IsMenuFree(void) { return 1; }  // the menus of a multiplayer game are the session's

// The wait for the next spawn: the spectate and team keys and the spawn setting move the mode.
static void HumanPlayer_UpdateWaiting(StateMachine*, QTask*) {
    // In a single-player game nothing happens from here on, and the body stays as it lies.
    if (!HumanPlayer_IsMulti()) return;
    const PlayerNetSlots* ptNet = PlayerNet_GetSlots();
    // Mode and keys are read once, and the branches below need different modes, so one call makes
    // at most one change of mode.
    const int32 eMode = Slots_Call(ptNet->pfGetLocalMode);
    const uint32 nKeys = Slots_Call(ptNet->pfGetPressedKeys);
    if (nKeys & HUMANPLAYER_KEY_SPECTATE) {
        // The counter must be above 60, so the key first works at 61; before that a press is
        // ignored.
        if (eMode == HUMANPLAYER_MODE_DEAD && Slots_Call(ptNet->pfGetWaitCounter) > HUMANPLAYER_WAIT_TICKS &&
            HumanPlayer_IsMenuFree())
            Slots_Call(ptNet->pfSetLocalMode, (int32)HUMANPLAYER_MODE_SPECTATE);
        else if (eMode == HUMANPLAYER_MODE_TEAM_CHOICE && HumanPlayer_IsMenuFree())
            Slots_Call(ptNet->pfSetLocalMode, (int32)HUMANPLAYER_MODE_SELECT_TEAM);
    }
    // The key moves a waiting player on to spectating; a spawn setting of 0 or less does so
    // without any key.
    if (eMode == HUMANPLAYER_MODE_SPAWN &&
        ((nKeys & HUMANPLAYER_KEY_SPAWN) || Slots_Call(ptNet->pfGetSpawnSetting) <= 0))
        Slots_Call(ptNet->pfSetLocalMode, (int32)HUMANPLAYER_MODE_SPECTATE);
}

static void HumanPlayer_UpdateDeathLast(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    if (ptMachine->bStateSignal & HUMANPLAYER_SIGNAL_ANIM_END) p->tHuman.isDeathAnimationDone = 1;
    if (HumanPlayer_IsMulti() && HumanPlayer_IsMenuFree()) {
        const PlayerNetSlots* ptNet = PlayerNet_GetSlots();
        // A player who is already leaving keeps that mode; overwriting it with the dead mode would
        // lose it.
        if (Slots_Call(ptNet->pfGetLocalMode) != HUMANPLAYER_MODE_LEAVING)
            Slots_Call(ptNet->pfSetLocalMode, (int32)HUMANPLAYER_MODE_DEAD);
    }
    // Replacing the pointer makes this function run once, so the dead mode is not set again over a
    // mode chosen during the wait.
    ptMachine->pfCurrent = HumanPlayer_UpdateWaiting;
}

static void HumanPlayer_UpdateStateDeath(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    const int32 b = ptMachine->bStateSignal;
    if (b & HUMANPLAYER_SIGNAL_ANIM_END) h->isDeathAnimationDone = 1;
    int isSettled;
    // After swimming there is no fall to wait for, so the end of the animation settles the body.
    // Elsewhere the body goes on falling until it reaches the ground or is at rest.
    if (HumanPlayer_IsSwimState(ptMachine->nStatePreviousState)) {
        isSettled = (b & HUMANPLAYER_SIGNAL_ANIM_END) != 0;
    } else {
        HumanPlayer_UpdateFall(p);
        isSettled = (b & HUMAN_SIGNAL_ON_GROUND) || h->isBodyAtRest;
        // Both speeds are cleared, so the motion taken over at death does not push the settled
        // body any further.
        if (isSettled) h->tSpeed = h->tImpactSpeed = Vector3{};
    }
    if (!isSettled) return;
    // The weapons go when the body settles, and only outside multiplayer; there the inventory is
    // left as it is.
    if (!HumanPlayer_IsMulti())
        if (WeaponHandler* ptHandler = Handler(p)) Weapon_ClearInventory(ptHandler);
    ptMachine->pfCurrent = HumanPlayer_UpdateDeathLast;
}

int32 HumanPlayer_GetDeathEntry(HumanPlayer* p, int32 nPreviousState) {
    // The previous state is asked before the pose, so a death in water or in the air gets its own
    // animation whatever the stance.
    if (HumanPlayer_IsSwimState(nPreviousState)) return 22;  // "swim_death"
    if (nPreviousState == HUMANPLAYER_STATE_JUMP || nPreviousState == HUMANPLAYER_STATE_FALL) return 106;  // "death_falling"
    switch (p->tHuman.ePose) {
        // The remainder picks one of eight standing entries, 92 to 99, or one of six crouched
        // ones, 100 to 105. A word of 13 gives 92 + 5 = 97 standing and 100 + 1 = 101 crouched.
        case HUMAN_POSE_STAND: return 92 + (int32)(HumanPlayer_RandomWord() % 8);
        case HUMAN_POSE_CROUCH: return 100 + (int32)(HumanPlayer_RandomWord() % 6);
        case HUMAN_POSE_PRONE: return 82;  // "lieflat_die_headshot"
        default: return -1;
    }
}

void HumanPlayer_InitStateDeath(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    WeaponHandler* ptHandler = Handler(p);
    if (ptHandler) Weapon_SetZoomMode(0, ptHandler);
    // The entry depends on the pose at the moment of death, so it must be chosen before the pose
    // is set to standing below; otherwise crouched and lying deaths would play standing ones.
    const int32 nEntry = HumanPlayer_GetDeathEntry(p, ptMachine->nStatePreviousState);
    if (nEntry >= 0) HumanPlayer_PlayEntry(p, nEntry);
    h->ePose = HUMAN_POSE_STAND;
    HumanPlayer_ClearUpperBody(p);
    HumanPlayer_ResetPrecision(p);
    h->isRotateUpperBody = 0;
    p->isLockAction = 1;
    h->eHumanCameraMode = 5;  // the follow camera's death orbit
    if (HumanView* v = HumanView_FromHuman(h)) HumanView_LockOrientation(v);
    h->isLockOrientation = 1;
    if (ptHandler) {  // held triggers are released
        // The release is marked on every trigger, whichever weapon was firing, and the status is
        // cleared along with it.
        for (WeaponTrigger& t : ptHandler->atTrigger) t.isReleaseDue = 1;
        ptHandler->eStatus = 0;
    }
    Human_PlayRandomNumberedSound(h, "player_death_", 3);
    // The total speed becomes the body's own, so a player killed in motion carries it into the
    // fall; HumanPlayer_UpdateStateDeath clears it once he settles.
    h->tSpeed = h->tTotalSpeed;
    ptMachine->pfCurrent = HumanPlayer_UpdateStateDeath;
}

/*
==============================================================================
WaitForSpawn, Spectate
==============================================================================
*/
void HumanPlayer_InitStateWaitForSpawn(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    p->tHuman.ePose = HUMAN_POSE_STAND;
    // The state number serves as the animation entry, as it does for Spectate.
    HumanPlayer_PlayEntry(p, HUMANPLAYER_STATE_WAIT_FOR_SPAWN);
    HumanPlayer_ClearUpperBody(p);
    HumanPlayer_ResetPrecision(p);
    ptMachine->pfCurrent = HumanPlayer_UpdateWaiting;
}

// The spectator flies through walls: the body is moved in the world's tree without collision.
static void HumanPlayer_UpdateStateSpectate(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    const HumanView* v = HumanView_FromHuman(h);
    // Flight follows the view where there is one, so looking up and moving forwards climbs; the
    // body's orientation is the fallback.
    const float* M = v ? v->tOrientation.avM : Human_GetOrientation(h)->avM;
    const int32 b = ptMachine->bStateSignal;
    float d[3] = {0.0f, 0.0f, 0.0f};
    for (int32 k = 0; k < 3; k++) {
        // The matrix is stored by rows, so for world axis k the right axis is at 3k and the
        // forward axis at 3k + 1.
        const float x = M[3 * k], y = M[3 * k + 1];  // the view's right and forward axes
        if (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) d[k] += y;
        if (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) d[k] -= y;
        if (b & HUMANPLAYER_SIGNAL_MOVE_RIGHT) d[k] += x;
        if (b & HUMANPLAYER_SIGNAL_MOVE_LEFT) d[k] -= x;
    }
    const float vLength = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // No key, or opposed keys that cancel out, give length 0; leaving here avoids the division by
    // it below.
    if (vLength == 0.0f) return;
    // Dividing by the length keeps diagonals at the same speed: Forward with Right has length
    // 1.414, so each axis contributes about 1158.5 units and the whole step is still 1638.4.
    const float vStep = HUMANPLAYER_SPECTATE_SPEED * ((b & HUMANPLAYER_SPECTATE_FAST) ? 10.0f : 1.0f) / vLength;
    DynCubeObj* ptObj = &h->tBoneDynCubeObj.tModelObj.tDynCubeObj;
    const Vector3d* o = Human_GetPosition(h);
    const Vector3d tTarget = {o->vX + d[0] * vStep, o->vY + d[1] * vStep, o->vZ + d[2] * vStep};
    // With a world, the move goes through it and passes the bounding radius, so the world's tree
    // can follow the object; without one there is no tree to update and the position is written
    // directly.
    if (World_ptCurrentWorld)
        World_MoveObject(World_ptCurrentWorld, ptObj, &tTarget, BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj));
    else
        ptObj->tQObj.tPosition = tTarget;
}

void HumanPlayer_InitStateSpectate(StateMachine* ptMachine, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    h->ePose = HUMAN_POSE_STAND;
    HumanPlayer_PlayEntry(p, HUMANPLAYER_STATE_SPECTATE);
    HumanPlayer_ResetPrecision(p);
    // All three speeds are cleared so that no motion from the life before is left when the flight
    // begins.
    h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = Vector3{};
    // The ground signal, the attached object and the last object hit belong to the place the
    // player has left; they are dropped so that the spectator is not treated as still standing on
    // or touching something there.
    ptMachine->bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND;
    h->ptAttachObject = nullptr;
    h->tCollision.tTrace.ptHitTask = nullptr;
    ptMachine->pfCurrent = HumanPlayer_UpdateStateSpectate;
}
