// The proximity mine fire type (see proximitymine.h): its parameters, its animations, its
// ammunition answer and the laying of a mine where the holder aims.
#include "gameplay/weapons/fire/proximitymine.h"

#include <cmath>
#include <cstring>

#include "app/enumtype.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/qmath.h"
#include "game/data/ammotype.h"
#include "game/data/gamedata.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/objects/doors/door.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/mine.h"
#include "script/script.h"
#include "world/physics/vehicle.h"
#include "world/worldquery.h"

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    ParamList* ptList = nullptr;
} proximitymine;

uint16 ProximityMine_GetTaskType(void) { return proximitymine.eType; }

static ProximityMine* AsMine(QTask* ptQTask) { return reinterpret_cast<ProximityMine*>(ptQTask); }

static void ProximityMine_Create(QTask* ptQTask, void*) {
    ProximityMine* m = AsMine(ptQTask);
    memset(reinterpret_cast<uint8*>(m) + sizeof(QTask), 0, sizeof(ProximityMine) - sizeof(QTask));
    m->nAmmoType = -1;
    m->nRoundsPerMinute = 1;
    m->vEffectiveRange = 1.0f;
    m->vTimeBeforeArm = 2.0f;
    m->vCountdown = 0.5f;
    m->vActivateRadius = 1.5f;
    m->vExplosionRadius = 3.0f;
}

static void ProximityMine_CreateParameters(QTask*, void* pxContext) {
    FireType_AnswerCreate(proximitymine.eType, pxContext);
}

// Slot 4 is the first-person placing, 17 the third-person one.
static void ProximityMine_GetAnim(QTask* ptQTask, void* pxContext) {
    WeaponTypeAnimRequest* r = static_cast<WeaponTypeAnimRequest*>(pxContext);
    ProximityMine* m = AsMine(ptQTask ? ptQTask : r->ptParameters);
    if (!m) return;
    const char* zName = r->eKind == 4 ? m->zFireAnim1st : r->eKind == 17 ? m->zFireAnim3rd : nullptr;
    if (!zName) return;
    char z[PROXIMITYMINE_NAME + 1] = {};
    memcpy(z, zName, PROXIMITYMINE_NAME);
    const GameDataSlots* s = GameData_GetSlots();
    if (z[0] && s->pfFindAnimation) s->pfFindAnimation(r->pxSkeleton, z, &r->pxAnim);
}

static void ProximityMine_GetAmmoInfo(QTask* ptQTask, void* pxContext) {
    WeaponTypeAmmoSlot* ptSlot = static_cast<WeaponTypeAmmoSlot*>(pxContext);
    ProximityMine* m = AsMine(ptQTask ? ptQTask : ptSlot->ptParameters);
    if (!m) return;
    ptSlot->pxAmmoType = AmmoType_Get(m->nAmmoType);
    ptSlot->anWord[0] = 1;
    ptSlot->anWord[1] = 1;
    ptSlot->nAmount = 1;
}

static bool IsDerived(const QTask* ptQTask, uint16 eType) {
    return eType != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eType);
}

// A mine never sticks to a human (or anything a human carries), glass, a door or a vehicle.
static bool IsMineSurface(QTask* ptHit) {
    if (Human_IsHuman(ptHit)) return false;
    if (Human_GetTaskType() != QTASK_TYPE_UNDEFINED && QTask_GetParentDerivedFrom(ptHit, Human_GetTaskType()))
        return false;
    return !IsDerived(ptHit, Glass_GetTypeId()) && !IsDerived(ptHit, Door_GetTaskType()) &&
           !IsDerived(ptHit, Vehicle_GetTaskType());
}

Mine* ProximityMine_LayAt(const ProximityMine* p, const WeaponFireRecord* ptRecord, const TraceResult* ptHit) {
    if (!p || !ptHit || !ptHit->isHit || !ptHit->ptHitTask || !IsMineSurface(ptHit->ptHitTask)) return nullptr;
    Vector3 tNormal = ptHit->tNormal;
    const float vLength = sqrtf(tNormal.vX * tNormal.vX + tNormal.vY * tNormal.vY + tNormal.vZ * tNormal.vZ);
    if (vLength != 0.0f) {
        tNormal.vX /= vLength;
        tNormal.vY /= vLength;
        tNormal.vZ /= vLength;
    }
    Matrix3 tOrientation;
    memset(&tOrientation, 0, sizeof(tOrientation));
    Math_OrientationFromDirection(&tNormal, tOrientation.avM);
    char zModel[sizeof(ptRecord->ptWeaponType->zFixedModel) + 1] = {};
    if (ptRecord && ptRecord->ptWeaponType)
        memcpy(zModel, ptRecord->ptWeaponType->zFixedModel, sizeof(ptRecord->ptWeaponType->zFixedModel));
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptDynamic) return nullptr;
    return Mine_New(ptDynamic, &ptHit->tHitPoint, &tOrientation, zModel, Q_TruncToInt(p->vTimeBeforeArm * 30.0f),
                    p->vCountdown, p->vActivateRadius, p->vExplosionRadius, 0);
}

static void ProximityMine_Fire(QTask*, void* pxContext) {
    WeaponFireRecord* r = static_cast<WeaponFireRecord*>(pxContext);
    ProximityMine* p = AsMine(r->ptParameters);
    if (!p) return;
    World* ptWorld = Game_GetWorld();
    if (ptWorld) {
        const Matrix3* m = &r->tOrientation;
        const double vReach = (double)p->vEffectiveRange * 4096.0;
        Vector3d tStart = {r->avOrigin[0], r->avOrigin[1], r->avOrigin[2]};
        Vector3d tEnd = {tStart.vX + m->avM[1] * vReach, tStart.vY + m->avM[4] * vReach, tStart.vZ + m->avM[7] * vReach};
        TraceResult tHit;
        memset(&tHit, 0, sizeof(tHit));
        WorldFilterRecord tFilter = {1, r->ptOwner};
        World_TraceLines(ptWorld, &tStart, &tEnd, &tHit, 1, ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE),
                         &tFilter, 0xFFFFFFFFu);
        ProximityMine_LayAt(p, r, &tHit);
    }
    const int32 nRate = p->nRoundsPerMinute < 1 ? 1 : p->nRoundsPerMinute;
    r->nRoundsFired = 1;
    r->nFireDelay = Q_TruncToInt(60.0f / (float)nRate * 30.0f);
    r->vKickC = 0.1f;
    r->vKickAlpha = r->vKickGamma = 0.01f;
    if (r->ptHandler) Weapon_PlaySound(p->zFireSound, 0, r->ptHandler);
}

static void ProximityMine_Release(QTask*, void*) {}

void ProximityMine_RegisterTaskTypes(void) {
    // Not static: the ammunition choices exist only once the ammunition types do.
    const ParamField atFields[] = {
        PARAM_FIELD_EXTRA("AmmoType", EnumInt32, ProximityMine, nAmmoType, PARAM_FLAGS_ALL, AmmoType_GetIdChoices()),
        PARAM_FIELD("Rounds Per Minute", Int32, ProximityMine, nRoundsPerMinute, PARAM_FLAGS_ALL),
        PARAM_FIELD("Effective Range (meters)", Real32, ProximityMine, vEffectiveRange, PARAM_FLAGS_ALL),
        PARAM_FIELD("Time before arming (seconds)", Real32, ProximityMine, vTimeBeforeArm, PARAM_FLAGS_ALL),
        PARAM_FIELD("Countdown time (seconds)", Real32, ProximityMine, vCountdown, PARAM_FLAGS_ALL),
        PARAM_FIELD("Activate radius (meters)", Real32, ProximityMine, vActivateRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("Explosion radius (meters)", Real32, ProximityMine, vExplosionRadius, PARAM_FLAGS_ALL),
        PARAM_FIELD("1st Fire Anim", String32, ProximityMine, zFireAnim1st, PARAM_FLAGS_ALL),
        PARAM_FIELD("3rd Fire Anim", String32, ProximityMine, zFireAnim3rd, PARAM_FLAGS_ALL),
        PARAM_FIELD("Fire Sound", String32, ProximityMine, zFireSound, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, ProximityMine_Create},
        {WeaponType_GetCreateParametersEvent(), ProximityMine_CreateParameters},
        {WeaponType_GetAnimEvent(), ProximityMine_GetAnim},
        {WeaponType_GetAmmoInfoEvent(), ProximityMine_GetAmmoInfo},
        {Weapon_GetFireEvent(), ProximityMine_Fire},
        {Weapon_GetReleaseEvent(), ProximityMine_Release},
    };
    const TaskTypeDesc tType = {"ProximityMine", (int32)sizeof(ProximityMine), FireType_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &proximitymine.ptList};
    proximitymine.eType = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_PROXIMITYMINE", proximitymine.eType);
}

void ProximityMine_UnregisterTaskTypes(void) {
    Script_UnregisterSymbol("TASKTYPE_PROXIMITYMINE");
    TaskTypeDesc_Unregister(&proximitymine.eType);
}
