// The player in deep water: treading water, swimming forwards and backwards. The body is held with
// the surface 1.4 m above the feet, the weapon is put away, and the player leaves the water by
// standing on ground where it is shallower.
#include <cmath>

#include "environment/water.h"
#include "game/data/weapontype.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayermove.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/objects/frame/levelobject.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "world/anim/humananim.h"

static HumanPlayer* P(QTask* ptOwner) { return reinterpret_cast<HumanPlayer*>(ptOwner); }
static QTask* T(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }
static WeaponHandler* Handler(HumanPlayer* p) { return reinterpret_cast<WeaponHandler*>(p->tHuman.ptWeaponHandler); }
static HumanView* View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->tHuman.ptHumanView); }

#define SWIM_DEPTH 5734.4f        // 1.4 m: the surface above the feet
#define SWIM_TOLERANCE 4.096f     // 0.001 m
#define SWIM_FORWARD 163.84f      // 1.2 m/s
#define SWIM_BACKWARD 81.92f      // 0.6 m/s
#define SWIM_VIEW_RAISE 2048.0f   // 0.5 m
#define SIGNAL_STROKE HUMANPLAYER_SIGNAL_STOP_ANIMATION  // the swimming animation's stroke trigger

static int IsSwimState(int32 s) { return s >= HUMANPLAYER_STATE_SWIM && s <= HUMANPLAYER_STATE_SWIM_TREAD_WATER; }

// The activate scan of a swimmer: every direction counts.
static void ScanActivateSwimming(HumanPlayer* p) {
    Human* h = &p->tHuman;
    GameActivateSearch q;
    const Vector3d* ptEye = Human_GetPosition(h);
    LevelObject_InitActivateQuery(&q, ptEye, Human_GetOrientation(h)->avM);
    q.vBestAngle = 3.14159265f;
    QTask* ptBest = LevelObject_FindActivation(&q);
    Human_SetActivateObject(h, ptBest);
}

static void HoldDepth(HumanPlayer* p) {
    Human* h = &p->tHuman;
    const float d = h->vWaterDepth - SWIM_DEPTH;
    if (fabsf(d) <= SWIM_TOLERANCE) return;
    Vector3d tPosition = *Human_GetPosition(h);
    tPosition.vZ += d;
    Human_SetPosition(h, &tPosition);
    p->tCarryVelocity = Vector3{0, 0, 0};
}

// Out of the water onto ground: the view comes down, a weapon put by for the binoculars comes back,
// and the hands are handed back to the weapon states. 1 when the player left.
static int LeaveWater(HumanPlayer* p) {
    Human* h = &p->tHuman;
    if (h->vWaterDepth >= SWIM_DEPTH || !(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND)) return 0;
    if (HumanView* v = View(p)) {
        v->tPeekOffset.vZ = 0.0f;
        v->tPeekSpeed.vZ = 0.0f;
    }
    if (p->ptPendingWeaponType && Handler(p)) {
        Weapon_RequestActivate(p->ptPendingWeaponType->tId.zRegistered, Handler(p), 0);
        p->ptPendingWeaponType = nullptr;
    }
    p->eCurrentUpperBody = 12;
    p->isForceNetUpdate = 1;
    // The weapon type's raise animation is the upper-body set's; without one the upper body is
    // simply blended out.
    if (h->tAnimState.ptFullBody) HumanAnim_BlendOutUpperBody(T(p), 0.0f);
    p->isSwimming = 0;
    p->isLockAction = 0;
    HumanPlayer_SetActionState(p, HUMANPLAYER_ACTION_READY);
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_STAND);
    return 1;
}

static int DieSwimming(HumanPlayer* p) {
    if (!(p->tHuman.State.bStateSignal & HUMAN_SIGNAL_DEATH)) return 0;
    p->isLockAction = 0;
    HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_DEATH);
    return 1;
}

static void UpdateTreadWater(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    ScanActivateSwimming(p);
    HoldDepth(p);
    if (LeaveWater(p) || DieSwimming(p)) return;
    const int32 b = m->bStateSignal;
    const int F = (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) != 0, B = (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) != 0;
    if (F && !B) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM);
    else if (B && !F) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM_BACKWARD);
}

static void UpdateSwim(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    ScanActivateSwimming(p);
    if (m->bStateSignal & SIGNAL_STROKE) {
        m->bStateSignal &= ~SIGNAL_STROKE;
        Human_PlaySwimStroke(h);
    }
    HoldDepth(p);
    const int32 b = m->bStateSignal;
    const int F = (b & HUMANPLAYER_SIGNAL_MOVE_FORWARDS) != 0, B = (b & HUMANPLAYER_SIGNAL_MOVE_BACKWARDS) != 0;
    if (F || B) {
        const Vector3 tLocal = {0.0f, F ? SWIM_FORWARD : -SWIM_BACKWARD, 0.0f};
        Human_MoveLocal(h, &tLocal, 1.0f, 0);
    }
    if (LeaveWater(p) || DieSwimming(p)) return;
    if (m->nStateState == HUMANPLAYER_STATE_SWIM && B && !F) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM_BACKWARD);
    else if (m->nStateState == HUMANPLAYER_STATE_SWIM_BACKWARD && F && !B) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM);
    else if (!F && !B) HumanPlayer_SetBodyState(p, HUMANPLAYER_STATE_SWIM_TREAD_WATER);
}

void HumanPlayer_InitStateSwim(StateMachine* m, QTask* ptOwner) {
    HumanPlayer* p = P(ptOwner);
    Human* h = &p->tHuman;
    if (HumanView* v = View(p)) {
        v->tPeekOffset.vZ = SWIM_VIEW_RAISE;
        v->tPeekSpeed.vZ = 0.0f;
    }
    if (WeaponHandler* ptHandler = Handler(p)) {
        if (ptHandler->eStatus != 0) {
            ptHandler->atTrigger[0].isReleaseDue = 1;
            ptHandler->atTrigger[1].isReleaseDue = 1;
            ptHandler->eStatus = 0;
        }
        Weapon_ReleaseObjects(ptHandler);
        if (HumanView* v = View(p)) v->isZoomMode = 0;
        Weapon_SetZoomMode(0, ptHandler);
    }
    HumanPlayerMove_Play(p, m->nStateState, 0, 0.2f);
    // The hands hold the weapon down while swimming.
    if (!IsSwimState(m->nStatePreviousState)) HumanPlayer_SetActionState(p, HUMANPLAYER_ACTION_LOWERED);
    Human_LeaveGround(h);
    m->bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND;
    h->tSpeed = Vector3{0, 0, 0};
    p->isLockAction = 1;
    p->isSwimming = 1;
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    if (h->tAnimState.ptUpperBody) HumanAnim_BlendOutUpperBody(T(p), 0.4f);
    if (m->nStateState == HUMANPLAYER_STATE_SWIM_TREAD_WATER) {
        m->pfCurrent = UpdateTreadWater;
        Water_AddSplash(Human_GetPosition(h), h->nWaterIndex, h->isRunning);
    } else {
        m->bStateSignal |= SIGNAL_STROKE;
        m->pfCurrent = UpdateSwim;
    }
}
