// A guard's cover search over his graph's cover records, the grenade throw solved at three
// elevations and checked step by step against the world, and the checks of his current weapon.
// A found cover record is flagged taken at once, so two guards never hold the same one.
#include "gameplay/ai/senses/aicover.h"

#include <cmath>
#include <cstring>

#include "base/list.h"
#include "base/qreference.h"
#include "game/data/material.h"
#include "game/data/weapontype.h"
#include "game/gameservices.h"
#include "gameplay/ai/brain/humanai.h"
#include "gameplay/ai/graph/graph.h"
#include "gameplay/ai/graph/graphtask.h"
#include "gameplay/ai/senses/aiperception.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/fire/gun.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/projectiles/gunshot.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

// Answers a guard's combat questions: what his current weapon can do, whether a grenade can be
// lobbed to his aim point, and which cover record hides him. The weapon checks start from the
// handler of the body's human. The throw solver computes a launch velocity for each elevation and
// hands it to the arc stepper, which flies it tick by tick against the world. The cover search is
// spread over calls: its state, cursor and result live in the HumanAI, and a call in the idle
// state just starts it.
#define HUMANAI_GRAVITY_PER_TICK 44.600887  // 9.8 m/s^2 at 30 ticks a second, in units per tick^2
#define HUMANAI_THROW_SPEED_FACTOR 136.0     // metres per second to units per tick, as the throw has it
#define HUMANAI_THROW_MAX_STEPS 300          // 10 s of flight: an arc that never comes down fails
#define HUMANAI_ARC_TRACE_BITS 0x18000000u
#define HUMANAI_WEAPON_MASK 0xFFFFFFFFu  // the world's weapon collision mask: every group
#define HUMANAI_COVER_REACH 81920.0          // 20 m
#define HUMANAI_COVER_NEAR_REACH 20480.0     // 5 m
#define HUMANAI_COVER_HEIGHT 8192.0          // 2 m above or below
#define HUMANAI_COVER_TARGET_MIN 20480.0     // 5 m

/*
==============================================================================
WEAPON
==============================================================================
*/
static WeaponHandler* HumanAI_Handler(HumanAI* ptAI) {
    QTask* ptHuman = ptAI->tBody.ptHuman;
    return ptHuman ? Weapon_FindHandlerOf(ptHuman) : nullptr;
}

// The gun record of the current weapon's first fire type, or null when that is not a gun.
static Gun* HumanAI_CurrentGun(HumanAI* ptAI, int* pisArmed) {
    WeaponHandler* h = HumanAI_Handler(ptAI);
    WeaponType* w = h ? Weapon_GetActiveWeaponType(h) : nullptr;
    // Set before the gun tests, so a caller can tell an unarmed guard from one whose weapon is no
    // gun; HumanAI_CanShootThrough answers the two differently.
    if (pisArmed) *pisArmed = w != nullptr;
    if (!w || Gun_GetTaskType() == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* p = w->atSlot[0].ptParameters ? static_cast<QTask*>(QReference_GetObject(w->atSlot[0].ptParameters)) : nullptr;
    return p && QTask_IsQTaskTypeDerived(QTask_GetType(p), Gun_GetTaskType()) ? reinterpret_cast<Gun*>(p) : nullptr;
}

// A name without a registered type matches no gun, not even one whose own projectile type is
// undefined.
static int HumanAI_IsProjectile(const Gun* g, const char* zType) {
    const uint16 e = QTaskType_Find(zType);
    return e != QTASK_TYPE_UNDEFINED && g->eProjectileType == (int32)e;
}

// Missing data fall back to defaults: a shot without GunShot parameters has power 1, a null
// blocker has resistance 0. Equality passes, so power 1 gets through a material of 1 but not one
// of 1.5.
int HumanAI_CanShootThrough(HumanAI* ptAI, const void* pxBlocker) {
    int isArmed = 0;
    const Gun* g = HumanAI_CurrentGun(ptAI, &isArmed);
    if (!isArmed) return 1;
    if (!g || !HumanAI_IsProjectile(g, "GunShot")) return 0;  // a launcher never shoots through
    const QTask* p = g->ptProjectileParameters ? static_cast<QTask*>(QReference_GetObject(g->ptProjectileParameters)) : nullptr;
    const int isShotParameters = p && GunShot_GetParametersType() != QTASK_TYPE_UNDEFINED &&
                                 QTask_IsQTaskTypeDerived(QTask_GetType(p), GunShot_GetParametersType());
    const float vPower = isShotParameters ? reinterpret_cast<const GunShotParameters*>(p)->vPenetrationPower : 1.0f;
    const float vResistance = pxBlocker ? static_cast<const GameMaterial*>(pxBlocker)->vPenetrationPower : 0.0f;
    return vPower >= vResistance;
}

int HumanAI_IsMissileWeapon(HumanAI* ptAI) {
    const Gun* g = HumanAI_CurrentGun(ptAI, nullptr);
    return g && HumanAI_IsProjectile(g, "Missile");
}

int HumanAI_IsFireType2(HumanAI* ptAI) {
    WeaponHandler* h = HumanAI_Handler(ptAI);
    return h && Weapon_GetActiveItem(h) && Weapon_GetActiveFireMode(h) == 2;
}

int32 HumanAI_GetWeaponCategory(HumanAI* ptAI) {
    WeaponHandler* h = HumanAI_Handler(ptAI);
    const WeaponType* w = h ? Weapon_GetActiveWeaponType(h) : nullptr;
    return w ? w->eCategory : -1;
}

int HumanAI_IsWeaponTypeAndMode(HumanAI* ptAI, int32 eWeaponType, int32 nFireMode) {
    WeaponHandler* h = HumanAI_Handler(ptAI);
    const WeaponType* w = h ? Weapon_GetActiveWeaponType(h) : nullptr;
    return w && w->eWeaponType == eWeaponType && Weapon_GetActiveFireMode(h) == nFireMode;
}

// The limit is cut to a whole number before the compare: 30 rounds at 25 percent give 7.5, cut to
// 7, so 6 loaded rounds are below it and 7 are not.
int HumanAI_IsMagazineBelow(HumanAI* ptAI, float vPercent) {
    WeaponHandler* h = HumanAI_Handler(ptAI);
    if (!h) return 0;
    WeaponFireTypeInfo tInfo;
    Weapon_GetActiveFireTypeInfo(h, 0, &tInfo);
    // A magazine of size 0 gives a limit of 0: never below it.
    return tInfo.nLoaded < (int32)(tInfo.nRoundsPerClip * vPercent * 0.01f);
}

void HumanAI_RequestReload(HumanAI* ptAI) {
    if (WeaponHandler* h = HumanAI_Handler(ptAI)) Weapon_RequestReload(h);
}

// Weapon type and human state have to match as a pair: state 23 counts with weapon type 1 but not
// with type 2. A player without an active weapon gives 0.
int HumanAI_IsUnremarkableStance(QTask* ptTarget) {
    const uint16 ePlayer = QTaskType_Find("HumanPlayer");
    if (!ptTarget || ePlayer == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(QTask_GetType(ptTarget), ePlayer))
        return 0;
    Human* h = Human_From(ptTarget);
    WeaponHandler* w = h ? Weapon_FindHandlerOf(ptTarget) : nullptr;
    const WeaponType* t = w ? Weapon_GetActiveWeaponType(w) : nullptr;
    if (!t) return 0;
    const int32 nState = Human_GetStateState(h);
    return (t->eWeaponType == 1 && nState == 23) || (t->eWeaponType == 2 && (nState == 75 || nState == 80));
}

// At 81920 units (20 m) and a setting of 0.5 this is 2 x 0.5 x 30 = 30 ticks.
int32 HumanAI_GetReactionTicks(const Vector3d* ptPoint, HumanAI* ptAI) {
    const double d = Math_Vec3dDistance(ptPoint, &ptAI->tBody.tPosition);
    return (int32)(d / 40960.0 * ptAI->tSettings.avValue[AISETTINGS_DETECTION_TIME_DISTANCE] * 30.0);
}

/*
==============================================================================
GRENADES
==============================================================================
*/
void HumanAI_CheckGrenade(HumanAI* ptAI) {
    WeaponHandler* h = HumanAI_Handler(ptAI);
    if (!h) return;
    for (Node* n = List_First(&h->tWeaponTypeList); n; n = List_Next(n)) {
        WeaponItem* ptItem = reinterpret_cast<WeaponItem*>(n);
        if (!ptItem->isActive || !ptItem->ptWeaponType) continue;
        if (strcmp(ptItem->ptWeaponType->tId.zId, "WEAPON_ID_GRENADE") != 0) continue;
        ptAI->hasGrenade = 1;
        ptAI->nGrenadeWeaponID = ptItem->nWeaponTypeID;
        return;
    }
}

int HumanAI_CheckThrowArc(const Vector3d* ptOrigin, const Vector3d* ptVelocity, const Vector3d* ptTarget,
                          double vTolerance, int32* pnSteps) {
    int32 nSteps = 0;
    Vector3d p = *ptOrigin, v = *ptVelocity;
    const double ox = ptTarget->vX - ptOrigin->vX, oy = ptTarget->vY - ptOrigin->vY, oz = ptTarget->vZ - ptOrigin->vZ;
    int isReached = 0;
    while (nSteps < HUMANAI_THROW_MAX_STEPS) {
        // Gravity changes the speed before the position moves, so the first two ticks drop the arc
        // by 44.6 + 89.2 = 133.8 units below its straight line.
        v.vZ -= HUMANAI_GRAVITY_PER_TICK;
        const Vector3d q = {p.vX + v.vX, p.vY + v.vY, p.vZ + v.vZ};
        const double tx = ptTarget->vX - q.vX, ty = ptTarget->vY - q.vY, tz = ptTarget->vZ - q.vZ;
        // The dot product turns negative once the arc crosses the plane through the target at
        // right angles to the line from the origin, so a fast step that jumps over the tolerance
        // box still arrives. The test comes before the trace: the arriving segment is not checked
        // against the world, and a surface at the target does not stop the throw.
        if ((std::fabs(tx) <= vTolerance && std::fabs(ty) <= vTolerance && std::fabs(tz) <= vTolerance) ||
            tx * ox + ty * oy + tz * oz < 0.0) {
            isReached = 1;
            break;
        }
        if (World_ptCurrentWorld) {
            TraceResult tHit;
            memset(&tHit, 0, sizeof(tHit));
            WorldFilterRecord tFilter = {1, nullptr};
            World_TraceLines(World_ptCurrentWorld, &p, &q, &tHit, 1,
                             ObjectEvents_GetEvent(OBJECTEVENT_OBJECT_COLLISION_EVALUATE), &tFilter,
                             HUMANAI_WEAPON_MASK | HUMANAI_ARC_TRACE_BITS);
            if (tHit.isHit) break;
        }
        // Counts finished segments without the arriving one: a target reached by the first move
        // gives 0.
        nSteps++;
        p = q;
    }
    if (pnSteps) *pnSteps = nSteps;
    return isReached;
}

// ptVelocity and pnSteps are written on success alone, but ptOrientation becomes the identity even
// when no throw is found.
int HumanAI_FindGrenadeThrow(Vector3d* ptVelocity, HumanAI* ptAI, const Vector3d* ptOrigin, Matrix3* ptOrientation,
                             int32* pnSteps) {
    if (ptOrientation) *ptOrientation = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    const Vector3d& a = ptAI->tAimPoint;
    const double hx = a.vX - ptOrigin->vX, hy = a.vY - ptOrigin->vY;
    const double h = std::sqrt(hx * hx + hy * hy) / 4096.0;
    const double dz = (a.vZ - ptOrigin->vZ) / 4096.0;
    // A target straight above or below has no horizontal direction, and vLength would be 0 as a
    // divisor further down. The negated form also turns away a NaN.
    if (!(h > 0.0 && h < HUMANAI_THROW_MAX_METRES)) return 0;
    for (const double vDegrees : {60.0, 45.0, 30.0}) {
        const double vTan = std::tan(vDegrees * M_PI / 180.0);
        // This is dz = h tan - 9.8 h^2 / (2 s^2) solved for the horizontal speed s. With h = 10
        // and dz = 0 at 45 degrees it gives 980 / 20 = 49, so s is 7 m/s, or 952 units per tick
        // after the factor.
        const double s2 = h * h * -9.8 / (2.0 * (dz - h * vTan));
        // A target on or above the launch line makes the square infinite or negative: no speed
        // reaches it at this elevation, and the flatter ones that follow fail too.
        if (!(s2 >= 0.0) || std::isinf(s2)) continue;
        const double s = std::sqrt(s2) * HUMANAI_THROW_SPEED_FACTOR;
        const double vLength = h * 4096.0;
        const Vector3d v = {s * hx / vLength, s * hy / vLength, s * vTan};
        int32 nSteps = 0;
        if (HumanAI_CheckThrowArc(ptOrigin, &v, &a, HUMANAI_THROW_TOLERANCE, &nSteps)) {
            *ptVelocity = v;
            if (pnSteps) *pnSteps = nSteps;
            return 1;
        }
    }
    return 0;
}

/*
==============================================================================
COVER
==============================================================================
*/
static AIGraph* HumanAI_CoverGraph(HumanAI* ptAI) {
    Graph* g = ptAI->ptGraph;
    if (!g || AIGraph_GetTaskType() == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(QTask_GetType(&g->tQTask), AIGraph_GetTaskType()))
        return nullptr;
    return reinterpret_cast<AIGraph*>(g);
}

static double HumanAI_Length(const Vector3d& a, const Vector3d& b) { return Math_Vec3dDistance(&a, &b); }

// Whether the record's spot hides the guard from his visible target, or from the given position.
static int HumanAI_IsCoverSpot(HumanAI* ptAI, Graph* g, const AIGraphCover* c, const Vector3d& tSpot,
                               const Vector3d* ptPosition) {
    const Vector3d& tGuard = ptAI->tBody.tPosition;
    const double vSpot = HumanAI_Length(tSpot, tGuard);
    if (std::fabs(tSpot.vZ - tGuard.vZ) >= HUMANAI_COVER_HEIGHT) return 0;
    // With a given position the guard's target plays no part, and the spot has to lie within the
    // shorter reach.
    if (ptPosition) return vSpot < HUMANAI_COVER_NEAR_REACH && AIGraph_IsCoverFrom(c, g, ptPosition);
    QTask* t = HumanAI_GetTarget(ptAI, 1);
    if (!t || vSpot >= HUMANAI_COVER_REACH) return 0;
    Vector3d tTarget;
    if (QTask_IsQTaskTypeDerived(QTask_GetType(t), QObj_GetType())) tTarget = reinterpret_cast<QObj*>(t)->tPosition;
    else if (!HumanAI_GetBodyPosition(t, &tTarget)) return 0;
    const double vTarget = HumanAI_Length(tTarget, tGuard);
    if (vTarget <= HUMANAI_COVER_TARGET_MIN || std::fabs(tTarget.vZ - tSpot.vZ) >= HUMANAI_COVER_HEIGHT) return 0;
    // The spot must be nearer to the guard than the target is, and nearer to the target than the
    // guard is. With the guard at 0 and the target at 40960 on one axis, a spot at 8192 passes
    // (32768 from the target) and one at -8192 fails (49152).
    if (vTarget <= vSpot || vTarget <= HumanAI_Length(tTarget, tSpot)) return 0;
    AIDetectionInfo tInfo;
    // Point 0 of the target's detection info is the eye for a human; a target that does not answer
    // is judged from his position.
    const Vector3d tEye = AIDetection_GetInfo(t, &tInfo) ? tInfo.atPoint[0] : tTarget;
    return AIGraph_IsCoverFrom(c, g, &tEye);
}

// Changes the state alone: a record already flagged taken stays taken.
void HumanAI_ResetCoverSearch(HumanAI* ptAI) { ptAI->eCoverState = HUMANAI_COVER_IDLE; }

// The first call starts the search and returns 0. With five free records that all fail, the next
// calls examine two, two and one, and the last of them returns the state to idle, so a further
// call starts over. Once a spot is found, later calls return 1 without searching until the state
// is reset.
int HumanAI_FindCover(HumanAI* ptAI, const Vector3d* ptPosition) {
    if (ptAI->eCoverState == HUMANAI_COVER_IDLE) {
        ptAI->nCoverCursor = 0;
        ptAI->nCoverNode = -1;
        ptAI->vCoverDistance = 0.0;
        ptAI->eCoverState = HUMANAI_COVER_SEARCHING;
        return 0;
    }
    if (ptAI->eCoverState != HUMANAI_COVER_SEARCHING) return 1;
    AIGraph* ptAIGraph = HumanAI_CoverGraph(ptAI);
    if (!ptAIGraph) {
        ptAI->eCoverState = HUMANAI_COVER_IDLE;
        return 0;
    }
    Graph* g = &ptAIGraph->tGraph;
    const int32 nRecords = List_Count(&ptAIGraph->tCoverList);
    for (int32 nExamined = 0; nExamined < 2; nExamined++) {
        Node* n = List_First(&ptAIGraph->tCoverList);
        // The cursor is an index, walked from the head on each pass, so no node pointer is kept
        // between calls.
        for (int32 i = 0; n && i < ptAI->nCoverCursor; i++) n = List_Next(n);
        // Reached with an empty list, or after a last record that was taken, since that case
        // returns before the end test below.
        if (!n) {
            ptAI->eCoverState = HUMANAI_COVER_IDLE;
            return 0;
        }
        ptAI->nCoverCursor++;
        AIGraphCover* c = reinterpret_cast<AIGraphCover*>(n);
        if (c->nCoverFlags & 1) return 0;  // taken: the search goes on with the next record next time
        GraphNodeData* ptNode = Graph_GetNode(c->nNodeID, g);
        if (!ptNode) {
            ptAI->eCoverState = HUMANAI_COVER_IDLE;
            return 0;
        }
        Vector3d tSpot;
        Graph_GetNodeWorldPosition(ptNode, &tSpot);
        if (HumanAI_IsCoverSpot(ptAI, g, c, tSpot, ptPosition)) {
            memcpy(ptAI->anCoverWords, c->anDirectionMask, sizeof(ptAI->anCoverWords));
            ptAI->vCoverDistance = HumanAI_Length(tSpot, ptAI->tBody.tPosition);
            ptAI->nCoverNode = c->nNodeID;
            ptAI->eCoverState = HUMANAI_COVER_FOUND;
            AIGraphCover_SetTaken(c);
            return 1;
        }
        if (ptAI->nCoverCursor >= nRecords) {
            ptAI->eCoverState = HUMANAI_COVER_IDLE;
            return 0;
        }
    }
    return 0;
}
