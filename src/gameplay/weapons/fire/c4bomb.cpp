// The C4 and remote-bomb fire types (see c4bomb.h): their parameters, the placement of a charge
// in the bomb area the local player stands in, and the start of the placing state.
#include "gameplay/weapons/fire/c4bomb.h"

#include <cmath>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/data/ammotype.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "game/options/netconfig.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanmove.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/humans/player/states/humanplayeraction.h"
#include "gameplay/humans/player/states/humanplayerstates.h"
#include "gameplay/humans/view/humanview.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/bomb.h"
#include "script/script.h"
#include "world/worldquery.h"

// The body state that places and defuses a bomb.
#define C4BOMB_PLACING_STATE 43
// Without a surface the charge lies 0.15 m above the player's feet.
#define C4BOMB_FEET_RAISE 614.4

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eRemote = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
    ParamList* ptRemoteList = nullptr;
    C4Bomb* ptCurrent = nullptr;
} c4bomb;

uint16 C4Bomb_GetTaskType(void) { return c4bomb.eType; }
uint16 RemoteBomb_GetTaskType(void) { return c4bomb.eRemote; }
C4Bomb* C4Bomb_GetCurrentParameters(void) { return c4bomb.ptCurrent; }

static C4Bomb* AsC4(QTask* p) { return reinterpret_cast<C4Bomb*>(p); }
static QTask* PlayerTask(HumanPlayer* p) { return &p->tHuman.tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.tQTask; }

static void C4Bomb_Create(QTask* ptQTask, void*) {
    C4Bomb* c = AsC4(ptQTask);
    memset(reinterpret_cast<uint8*>(c) + sizeof(QTask), 0, sizeof(C4Bomb) - sizeof(QTask));
    c->nAmmoType = -1;
    c->nRoundsPerMinute = 1;
    c->vEffectiveRange = 1.0f;
    c->vTimeBeforeArm = 0.0f;
    c->vExplosionRadius = 3.0f;
    c->tOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    c4bomb.ptCurrent = c;
}

static void C4Bomb_Delete(QTask* ptQTask) {
    if (c4bomb.ptCurrent == AsC4(ptQTask)) c4bomb.ptCurrent = nullptr;
}

static void C4Bomb_GetAnim(QTask* ptQTask, void* pxContext) {
    WeaponTypeAnimRequest* r = static_cast<WeaponTypeAnimRequest*>(pxContext);
    C4Bomb* c = AsC4(ptQTask ? ptQTask : r->ptParameters);
    if (c) FireType_AnswerChargeAnim(r, c->zFireAnim1st, c->zFireAnim3rd, C4BOMB_NAME);
}

static void C4Bomb_GetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponTypeAmmoSlot* ptSlot = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    C4Bomb* c = AsC4(ptQTask ? ptQTask : ptSlot->ptParameters);
    if (c) FireType_AnswerChargeAmmo(ptSlot, c->nAmmoType);
}

static int32 C4Bomb_FireDelay(const C4Bomb* c) {
    const int32 nRate = c->nRoundsPerMinute < 1 ? 1 : c->nRoundsPerMinute;
    return Q_TruncToInt(60.0f / (float)nRate * 30.0f);
}

// The server's bomb time: whole seconds, kept as a float in the bomb's words.
static float C4Bomb_BombTime(void) { return (float)NetConfig_tSettings.nBombTime; }

static void C4Bomb_FixedModel(const WeaponFireRecord* r, char* zOut, size_t nSize) {
    memset(zOut, 0, nSize);
    if (r->ptWeaponType) {
        const size_t n = sizeof(r->ptWeaponType->zFixedModel) < nSize - 1 ? sizeof(r->ptWeaponType->zFixedModel) : nSize - 1;
        memcpy(zOut, r->ptWeaponType->zFixedModel, n);
    }
}

// The surface ahead: a trace along the aim; on an allowed surface the aim is turned to face it
// (the orientation of its normal, half a turn about the third axis) and traced again, so that the
// charge lies where the aim meets the surface square on. 1 with the hit and its orientation.
static int C4Bomb_FindSurface(WeaponFireRecord* r, Vector3d* ptAt, Matrix3* ptOrientation) {
    TraceResult tHit;
    if (!FireType_TraceChargeSurface(r, &r->tOrientation, C4BOMB_REACH, &tHit)) return 0;
    Matrix3 tFacing, tAim;
    FireType_OrientationFromNormal(&tHit.tNormal, &tFacing);
    Math_MatrixRotateZ(&tAim, &tFacing, (float)M_PI);
    r->tOrientation = tAim;
    if (!FireType_TraceChargeSurface(r, &r->tOrientation, C4BOMB_REACH, &tHit)) return 0;
    FireType_OrientationFromNormal(&tHit.tNormal, ptOrientation);
    *ptAt = tHit.tHitPoint;
    return 1;
}

void C4Bomb_PrepareArea(C4Bomb* c, WeaponFireRecord* r, C4BombArea* a, HumanPlayer* p) {
    Human* h = &p->tHuman;
    a->isOnSurface = 0;
    Vector3d tAt;
    Matrix3 tOrientation;
    if (C4Bomb_FindSurface(r, &tAt, &tOrientation)) {
        c->tPosition = a->tBombRecord.tPosition = tAt;
        c->tOrientation = a->tBombRecord.tOrientation = tOrientation;
        a->isOnSurface = 1;
    } else {
        const Vector3d tFeet = *Human_GetPosition(h);
        c->tPosition = tFeet;
        c->tOrientation = *Human_GetOrientation(h);
        a->tBombRecord.tPosition = Vector3d{tFeet.vX, tFeet.vY, tFeet.vZ + C4BOMB_FEET_RAISE};
        a->tBombRecord.tOrientation = *Human_GetOrientation(h);
    }
    C4Bomb_FixedModel(r, a->tBombRecord.zName, sizeof(a->tBombRecord.zName));
    a->tBombRecord.vArmSeconds = c->vTimeBeforeArm;
    a->tBombRecord.vExplodeSeconds = C4Bomb_BombTime();
    a->tBombRecord.vRange = c->vEffectiveRange;
    a->tBombRecord.vFalloff = c->vExplosionRadius;
}

// Fired by the local player standing (not prone) on the ground in an active area that nobody
// uses: the charge's place is prepared and the player starts placing it.
static void C4Bomb_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    C4Bomb* c = AsC4(r->ptParameters);
    HumanPlayer* p = HumanPlayer_GetCurrent();
    if (!c || !p || !r->ptWeaponObject || r->ptWeaponObject != PlayerTask(p)) return;
    Human* h = &p->tHuman;
    if (!(h->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND) || h->ePose == HUMAN_POSE_PRONE) return;
    C4BombArea* a = C4BombArea_FindInside();
    if (!a || a->isInUse) return;
    C4Bomb_PrepareArea(c, r, a, p);
    if (h->ptHumanView) HumanView_ResetFov(reinterpret_cast<HumanView*>(h->ptHumanView));
    QTask* ptArea = &a->tQTask;
    Human_SetActivateObject(h, ptArea);
    Human_SetUseObject(h, ptArea);
    HumanPlayer_SetBodyState(p, C4BOMB_PLACING_STATE);
    // The placing hands: the kick-start phase, the fire type's body animation, the view's kind 4.
    HumanPlayer_SetUpperBody(6, p);
    if (C4BombArea_GetLiveBomb(a)) {
        r->nRoundsFired = 1;
        r->nFireDelay = C4Bomb_FireDelay(c);
        if (r->ptHandler) Weapon_PlaySound(c->zFireSound, 0, r->ptHandler);
    }
}

// A remote bomb's placement stays off in play (isPlacementEnabled); on, it lays a remote Bomb on
// the surface 1.5 m ahead.
static void RemoteBomb_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    C4Bomb* c = AsC4(r->ptParameters);
    r->vKickAlpha = r->vKickGamma = 0.0f;
    if (!c || !c->isPlacementEnabled) return;
    TraceResult tHit;
    if (!FireType_TraceChargeSurface(r, &r->tOrientation, C4BOMB_REACH, &tHit)) return;
    Matrix3 tOrientation;
    FireType_OrientationFromNormal(&tHit.tNormal, &tOrientation);
    char zModel[C4BOMB_NAME + 1];
    C4Bomb_FixedModel(r, zModel, sizeof(zModel));
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptDynamic) return;
    c->tPosition = tHit.tHitPoint;
    c->tOrientation = tOrientation;
    Bomb_New(ptDynamic, &tHit.tHitPoint, &tOrientation, zModel, c->vTimeBeforeArm, C4Bomb_BombTime(),
             c->vEffectiveRange, c->vExplosionRadius, -1.0f, 1);
    r->nRoundsFired = 1;
    r->nFireDelay = C4Bomb_FireDelay(c);
}

static void C4Bomb_Release(QTask*, void*) {}

void C4Bomb_RegisterFireTypes(void) {
    // Not static: the ammunition choices exist only once the ammunition types do.
    const ParamField atFields[] = {
        PARAM_FIELD_EXTRA("AmmoType", EnumInt32, C4Bomb, nAmmoType, PARAM_FLAGS_ALL, AmmoType_GetIdChoices()),
        PARAM_FIELD("Rounds Per Minute", Int32, C4Bomb, nRoundsPerMinute, PARAM_FLAGS_ALL),
        PARAM_FIELD("Effective Range (meters)", Real32, C4Bomb, vEffectiveRange, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time before arming (seconds)", Real32, C4Bomb, vTimeBeforeArm, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion radius (meters)", Real32, C4Bomb, vExplosionRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("1st Fire Anim", String32, C4Bomb, zFireAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Anim", String32, C4Bomb, zFireAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Sound", String32, C4Bomb, zFireSound, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, C4Bomb_Create},
        {QTASK_EVENT_DELETE, C4Bomb_Delete},
        {WeaponType_GetCreateParametersEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             FireType_AnswerCreate(c4bomb.eType, px);
         })},
        {WeaponType_GetAnimEvent(), C4Bomb_GetAnim},
        {WeaponType_GetAmmoInfoEvent(), C4Bomb_GetAmmoInfo},
        {Weapon_GetFireEvent(), C4Bomb_Fire},
        {Weapon_GetReleaseEvent(), C4Bomb_Release},
    };
    const TaskTypeDesc tType = {"C4Bomb", (int32)sizeof(C4Bomb), FireType_GetTaskType(), TASKTYPEDESC_TABLE(atFields),
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL, &c4bomb.ptList};
    c4bomb.eType = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_C4BOMB", c4bomb.eType);
    const QTaskHandlerRow atRemoteRows[] = {
        {WeaponType_GetCreateParametersEvent(), static_cast<QTaskEventHandler>([](QTask*, void* px) {
             FireType_AnswerCreate(c4bomb.eRemote, px);
         })},
        {Weapon_GetFireEvent(), RemoteBomb_Fire},
    };
    TaskTypeDesc tRemote = {"RemoteBomb", (int32)sizeof(C4Bomb), c4bomb.eType, nullptr, 0,
                            TASKTYPEDESC_TABLE(atRemoteRows), TASKFILES_SAVE_ALL, &c4bomb.ptRemoteList};
    tRemote.isParentList = 1;
    c4bomb.eRemote = TaskTypeDesc_Register(&tRemote);
    Script_RegisterIntConstant("TASKTYPE_REMOTEBOME", c4bomb.eRemote);  // spelled so in the scripts
}

void C4Bomb_UnregisterFireTypes(void) {
    Script_UnregisterSymbol("TASKTYPE_REMOTEBOME");
    TaskTypeDesc_Unregister(&c4bomb.eRemote);
    Script_UnregisterSymbol("TASKTYPE_C4BOMB");
    TaskTypeDesc_Unregister(&c4bomb.eType);
    c4bomb.ptCurrent = nullptr;
}
