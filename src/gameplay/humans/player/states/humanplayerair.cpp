// The player in the air: Jump (from the ground) and Fall (the ground lost), both ending on the first
// tick with ground under the feet, in water deep enough to swim, or in death from the landing; and
// the airborne step they (and Death) run first every tick.
#include <cmath>

#include "game/game.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humaninputrecord.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/humanplayerdamage.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/lifts/elevator.h"
#include "task/qtask.h"

static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }

#define GRAVITY 84.74169f           // units a tick per tick
#define FALL_SAFE_SPEED 16.5f       // metres a second a landing does not hurt
#define FALL_DAMAGE_PER_MS 0.07f    // of the damage limit per metre a second above it
#define STEP_HEIGHT_RISING 0.0f
#define AIEVENT_GROUNDIMPACT 10

/*
==============================================================================
THE AIRBORNE STEP
==============================================================================
*/
void HumanPlayer_UpdateFall(HumanPlayer* p) {
    Human* h = &p->tHuman;
    h->tSpeed.vZ -= GRAVITY;
    // Air control: the move keys push along the body's side and forward axes. The setting is a
    // speed gained in a second of holding a key, so a tick gains its thirtieth (gaining all of it
    // each tick would have a second's jump reach some 25 m/s sideways).
    const float vAir = HumanPlayer_GetConfig()->vInAirSpeed / 30.0f;
    const float* m = Human_GetOrientation(h)->avM;
    float vSide = 0.0f, vForward = 0.0f;
    if (h->avChannel[HUMANINPUT_MOVE_LEFT] != 0.0f) vSide -= vAir;
    if (h->avChannel[HUMANINPUT_MOVE_RIGHT] != 0.0f) vSide += vAir;
    if (h->avChannel[HUMANINPUT_MOVE_FORWARDS] != 0.0f) vForward += vAir;
    if (h->avChannel[HUMANINPUT_MOVE_BACKWARDS] != 0.0f) vForward -= vAir;
    h->tSpeed.vX += vSide * m[0] + vForward * m[1];
    h->tSpeed.vY += vSide * m[3] + vForward * m[4];
    if (!(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND)) {
        p->isFallProtected = h->isProtectedFromFallDamage;
        return;
    }
    // The landing: the impact speed relative to a platform under the feet.
    float o;
    if (p->isFallProtected) {
        o = h->tSpeed.vZ;
    } else {
        Vector3 d = h->tSpeed;
        if (h->isGroundRigidObj && Human_GetGroundTask(h)) Vector3_Sub(&d, &d, &h->tGroundSpeed);
        o = sqrtf(d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ);
    }
    if (HumanView* v = reinterpret_cast<HumanView*>(h->ptHumanView)) {
        float f = o * 30.0f / 4096.0f / 8.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        v->vImpactOffset = -1024.0f * f;
    }
    const float vOver = o * 30.0f / 4096.0f - FALL_SAFE_SPEED;
    if (vOver > 0.0f) {
        h->Damage.eLastZone = BODYZONE_CHEST;
        const float vDamage = vOver * FALL_DAMAGE_PER_MS * h->Damage.vLimit;
        if (!h->isDead) {
            if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER) {
                HumanPlayer_SendFallDamage(p, vDamage);
            } else {
                h->Damage.atZone[BODYZONE_CHEST].vDamage += vDamage;
                h->Damage.vTotal += vDamage;
            }
        }
        const float vLimit = h->Damage.vLimit;
        HumanPlayerMove_PlaySound(p, vDamage < 0.1f * vLimit   ? "player_fall_1"
                                     : vDamage < 0.2f * vLimit ? "player_fall_2"
                                                               : "player_fall_3");
    }
    HumanPlayerMove_Broadcast(p, AIEVENT_GROUNDIMPACT, 0.0f);
}

/*
==============================================================================
JUMP AND FALL
==============================================================================
*/
static int IsAtLimit(const Human* h) { return h->Damage.vTotal >= h->Damage.vLimit; }

// The ends of a flight: deep water (to treading water, with the big splash) or the ground (with
// the landing sound); 1 on the ground.
static int IsLanded(HumanPlayer* p, int32 b) {
    if (b & HUMANPLAYER_SIGNAL_DEEP_WATER) {
        HumanPlayerMove_PlaySound(p, "water_land_02");
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM_TREAD_WATER);
        return 0;
    }
    if (!(b & HUMAN_SIGNAL_ON_GROUND)) return 0;
    HumanPlayerMove_PlayLandSound(p);
    return 1;
}

static void UpdateJump(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    HumanPlayer_UpdateFall(p);
    if (h->tSpeed.vZ <= 0.0f) h->vStepHeight = HUMAN_STEP_HEIGHT;
    const int32 b = m->bStateSignal;
    HumanPlayer_SetPrecisionType(p, (b & HUMANPLAYER_SIGNAL_CROUCH) ? 8 : 7);
    if (!IsLanded(p, b)) return;
    const int F = (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) != 0, B = (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) != 0;
    const int R = (b & HUMANPLAYER_SIGNAL_MOVE_RIGHT) != 0, L = (b & HUMANPLAYER_SIGNAL_MOVE_LEFT) != 0;
    // Offsets of forward, backward, right and left within a family of eight.
    const int32 o = F ? 0 : B ? 3 : R ? 6 : L ? 7 : -1;
    int32 nNext;
    if (IsAtLimit(h)) {
        Human_CheckDeath(h);
        nNext = HUMANPLAYER_STATE_DEATH;
    } else if (h->ePose == HUMAN_POSE_CROUCH) {
        nNext = o < 0 ? HUMANPLAYER_STATE_CROUCH : HUMANPLAYER_STATE_CROUCH_FORWARD + o;
    } else if (o < 0) {
        nNext = HUMANPLAYER_STATE_STAND;
    } else {
        nNext = ((b & HUMAN_SIGNAL_WALKING) ? HUMANPLAYER_STATE_WALK_FORWARD : HUMANPLAYER_STATE_RUN_FORWARD) + o;
    }
    HumanPlayer_SetBodyState(p, nNext);
}

void HumanPlayer_InitStateJump(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    p->nSpeedHack = 0;
    // On an elevator there is no jump: through Jump to Stand in the same tick.
    const uint16 eElevator = Elevator_GetTypeId();
    QTask* ptGround = Human_GetGroundTask(h);
    if (ptGround && eElevator != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptGround), eElevator)) {
        HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_STAND);
        return;
    }
    const int isCrouched = h->ePose == HUMAN_POSE_CROUCH;
    HumanPlayerMove_Play(p, isCrouched ? 68 : HUMANPLAYER_STATE_JUMP, 0, 0.2f);
    HumanPlayer_SetPrecisionType(p, isCrouched ? 8 : 7);
    HumanPlayerMove_PlaySound(p, "jump_1");
    h->tSpeed = h->tMoveTotal;
    h->tSpeed.vZ += HumanPlayer_GetConfig()->vUpwardJumpSpeed;
    Human_LeaveGround(h);
    m->bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND;
    h->vStepHeight = STEP_HEIGHT_RISING;
    m->pfCurrent = UpdateJump;
}

void HumanPlayer_ExitStateJump(StateMachine*, QTask* ptOwner) {
    Human* h = &P(ptOwner)->tHuman;
    h->tSpeed = Vector3{0, 0, 0};
    h->tImpactSpeed = Vector3{0, 0, 0};
    h->vStepHeight = HUMAN_STEP_HEIGHT;
}

static void UpdateFallState(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    HumanPlayer_UpdateFall(p);
    const int32 b = m->bStateSignal;
    if (!IsLanded(p, b)) return;
    h->tSpeed = Vector3{0, 0, 0};
    h->tImpactSpeed = Vector3{0, 0, 0};
    int32 nNext = h->ePose == HUMAN_POSE_CROUCH ? HUMANPLAYER_STATE_CROUCH
                  : h->ePose == HUMAN_POSE_PRONE ? HUMANPLAYER_STATE_PRONE
                                                 : HUMANPLAYER_STATE_STAND;
    if (IsAtLimit(h)) {
        Human_CheckDeath(h);
        nNext = HUMANPLAYER_STATE_DEATH;
    }
    HumanPlayer_SetBodyState(p, nNext);
}

void HumanPlayer_InitStateFall(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    HumanPlayerMove_Play(p, h->ePose == HUMAN_POSE_CROUCH ? 23 : h->ePose == HUMAN_POSE_PRONE ? 75 : 0, 0, 0.0f);
    h->tSpeed = h->tMoveTotal;
    HumanPlayer_SetPrecisionType(p, 1);
    m->pfCurrent = UpdateFallState;
}
