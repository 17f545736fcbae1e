// Damage by body zone: the damage record's operations, the hit zone of a shot, the booking of
// damage and the death test, and the two kinds of damage the Human type books itself (explosions
// and death zones). The hit handlers of the child types and the network's damage messages call
// Human_GetHitZone, Human_AddDamage and Human_CheckDeath. Every zone index that comes from a
// table or a caller is checked against 0..16 before it touches the record.
#include <cmath>
#include <cstdio>

#include "base/error.h"
#include "base/qreference.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/humans/humanprivate.h"
#include "gameplay/weapons/projectiles/explosionhit.h"
#include "world/anim/humananim.h"
#include "world/worldquery.h"

#define HUMANDAMAGE_GROIN_DISTANCE 614.4  // 0.15 m around the model's point 1
#define HUMANDAMAGE_GROIN_POINT 1

/*
==============================================================================
THE RECORD
==============================================================================
*/
void HumanDamage_Init(HumanDamage* ptDamage, const HumanZoneConfig* ptZoneConfig, float vLimit) {
    ptDamage->vLimit = vLimit;
    ptDamage->ptZoneConfig = ptZoneConfig;
    HumanDamage_Reset(ptDamage);
    ptDamage->eLastZone = -1;
    ptDamage->ptBloodSprayRef = nullptr;
    ptDamage->ptBloodMistRef = nullptr;
}

void HumanDamage_Reset(HumanDamage* ptDamage) {
    ptDamage->vTotal = 0.0f;
    for (int32 z = 0; z < BODYZONE_COUNT; z++) {
        ptDamage->atZone[z].vDamage = 0.0f;
        // A record without a table books damage unscaled.
        ptDamage->atZone[z].vMultiplier = ptDamage->ptZoneConfig ? ptDamage->ptZoneConfig[z].vMultiplier : 1.0f;
    }
}

void HumanDamage_Release(HumanDamage* ptDamage) {
    QReference_DeleteAndClear(&ptDamage->ptBloodSprayRef, &QTask_tQTaskRefMemPool);
    QReference_DeleteAndClear(&ptDamage->ptBloodMistRef, &QTask_tQTaskRefMemPool);
}

const HumanZoneConfig* HumanDamage_GetZoneConfig(const HumanDamage* ptDamage, int32 eZone) {
    if (!BodyZone_IsValid(eZone) || !ptDamage->ptZoneConfig) return nullptr;
    return &ptDamage->ptZoneConfig[eZone];
}

/*
==============================================================================
HIT ZONE, BOOKING AND DEATH
==============================================================================
*/
int32 Human_GetHitZone(Human* ptHuman, const TraceResult* ptHit, const Vector3* ptShotDirection) {
    const Matrix3* R = Human_GetOrientation(ptHuman);
    // Towards the shooter, in the human's frame (the columns are right and forward).
    const float dx = -ptShotDirection->vX, dy = -ptShotDirection->vY, dz = -ptShotDirection->vZ;
    const float X = dx * R->avM[0] + dy * R->avM[3] + dz * R->avM[6];
    const float Y = dx * R->avM[1] + dy * R->avM[4] + dz * R->avM[7];

    const uint8* ptSkeleton = ptHuman->tBoneDynCubeObj.ptSkeleton;
    int32 eZone = ptSkeleton ? HumanAnim_GetBodyZone(ptSkeleton, ptHit->nBone) : BODYZONE_UPPER_BODY;
    // The table comes with the model's data: a zone it does not have counts as the upper body.
    if (!BodyZone_IsValid(eZone)) eZone = BODYZONE_UPPER_BODY;

    if (eZone == BODYZONE_UPPER_BODY && fabsf(Y) > fabsf(X)) eZone = Y > 0 ? BODYZONE_CHEST : BODYZONE_BACK;
    if (Y >= 0 && ptHuman->tBoneDynCubeObj.tModelObj.ptModel) {
        Vector3d tPoint;
        ModelObj_GetBonePointPosition(HUMANDAMAGE_GROIN_POINT, &ptHuman->tBoneDynCubeObj, &tPoint);
        const double ex = ptHit->tHitPoint.vX - tPoint.vX, ey = ptHit->tHitPoint.vY - tPoint.vY,
                     ez = ptHit->tHitPoint.vZ - tPoint.vZ;
        if (ex * ex + ey * ey + ez * ez <= HUMANDAMAGE_GROIN_DISTANCE * HUMANDAMAGE_GROIN_DISTANCE)
            eZone = BODYZONE_GROIN;
    }
    return eZone;
}

int Human_AddDamage(Human* ptHuman, int32 eZone, float vAmount) {
    if (!BodyZone_IsValid(eZone)) {
        Error_Warning("Human damage refused: no body zone %d", eZone);
        return 0;
    }
    HumanDamage* d = &ptHuman->Damage;
    d->eLastZone = eZone;
    const float vBooked = vAmount * d->atZone[eZone].vMultiplier;
    d->atZone[eZone].vDamage += vBooked;
    d->vTotal += vBooked;
    return 1;
}

void Human_CheckDeath(Human* ptHuman) {
    if (ptHuman->Damage.vTotal < ptHuman->Damage.vLimit || ptHuman->isDead) return;
    // A weapon handler drops its weapons and stops its sound when it learns of the death from the
    // signal below; the human itself has nothing else to release.
    ptHuman->isDead = 1;
    ptHuman->State.bStateSignal |= HUMAN_SIGNAL_DEATH;
}

/*
==============================================================================
EXPLOSIONS AND DEATH ZONES
==============================================================================
*/
void Human_ExplosionHitHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    const ExplosionHitRecord* ptHit = static_cast<const ExplosionHitRecord*>(pxContext);
    if (!h->isInWorld || !ptHit || !ptHit->ptPosition) return;
    h->Damage.eLastZone = BODYZONE_CHEST;
    const GameEffect tEffect = {ptHit->ptSource, ptHit->ptPosition, ptHit->vDamage, ptHit->vRadius, ptHit->vFalloff,
                                ptHit->eFalloffType};
    const float vRadius = BoneDynCubeObj_GetBoundingRadius(&h->tBoneDynCubeObj) / 3.0f;
    const float vEffect = Game_ObjectDistanceFactor(&tEffect, Human_GetPosition(h), ptQTask, vRadius);
    if (vEffect == 0.0f) return;
    HumanDamageZone* z = &h->Damage.atZone[BODYZONE_CHEST];
    z->vDamage += vEffect * z->vMultiplier;
    h->Damage.vTotal += vEffect * z->vMultiplier;
    // An explosion kills without the death signal: the child types' explosion states take over.
    const int32 bSignal = h->State.bStateSignal;
    Human_CheckDeath(h);
    h->State.bStateSignal = bSignal;
}

void Human_TakeDeathZoneDamage(Human* ptHuman, float vVectorLength) {
    const float vAmount = vVectorLength < HUMANDAMAGE_DEATHZONE_MIN_VECTOR ? 0.0f : HUMANDAMAGE_DEATHZONE_AMOUNT;
    ptHuman->Damage.eLastZone = BODYZONE_CHEST;
    if (ptHuman->ptHumanAI && Human_IsAIInvulnerable(ptHuman)) return;
    ptHuman->Damage.atZone[BODYZONE_CHEST].vDamage += vAmount;
    ptHuman->Damage.vTotal += vAmount;
    Human_CheckDeath(ptHuman);
}

void Human_DeathZoneHitHandler(QTask* ptQTask, void* pxContext) {
    Human* h = reinterpret_cast<Human*>(ptQTask);
    const HumanDeathZoneHit* ptHit = static_cast<const HumanDeathZoneHit*>(pxContext);
    if (!h->isInWorld || !ptHit) return;
    Vector3d tRoot;
    BoneDynCubeObj_GetRootBonePosition(&h->tBoneDynCubeObj, &tRoot);
    const double dx = tRoot.vX - ptHit->tPosition.vX, dy = tRoot.vY - ptHit->tPosition.vY,
                 dz = tRoot.vZ - ptHit->tPosition.vZ;
    if (dx * dx + dy * dy + dz * dz > (double)ptHit->vReach * ptHit->vReach) return;
    if (ptHit->ptZone) {
        TraceResult tResult = {};
        tResult.tHitPoint = ptHit->tPosition;
        TraceQuery tQuery = {&tRoot, &ptHit->tPosition, 1, WORLD_NO_FILTER_EVENT, nullptr, 0, 0, 0, WORLD_TRACE_MAGIC,
                             &tResult};
        QTask_TriggerOptionalQTaskEvent(ptHit->ptZone, QTASK_EVENT_TRACELINES, &tQuery);
        if (tResult.isHit) return;
    }
    const Vector3& v = ptHit->tVector;
    Human_TakeDeathZoneDamage(h, sqrtf(v.vX * v.vX + v.vY * v.vY + v.vZ * v.vZ));
}
