// The gun shot: stores a trace per bullet a gun fires and follows them all in its Run, which the
// weapon handler passes on to its children right after its own. Traces never outlive the tick they
// were fired in; the slots are free again at the end of every Run.
#include "gameplay/weapons/projectiles/gunshot.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "app/datascript.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "base/error.h"
#include "base/matrix3.h"
#include "base/qreference.h"
#include "environment/terrain.h"
#include "game/data/material.h"
#include "game/data/weapontype.h"
#include "game/game.h"
#include "game/gameservices.h"
#include "gameplay/humans/human.h"
#include "gameplay/weapons/fire/firetype.h"
#include "gameplay/weapons/handler/weaponhandler.h"
#include "gameplay/weapons/effects/muzzleflash.h"
#include "gameplay/weapons/projectiles/tracerbullet.h"
#include "world/modelobj.h"
#include "script/script.h"
#include "sound/soundsys.h"
#include "task/qtasklist.h"

// State shared by all shots. Both type ids start as QTASK_TYPE_UNDEFINED, which the functions
// below take to mean "not registered"; the other two members start at zero because the struct has
// static storage. The drop counter is only ever raised here, so it counts across weapons and
// levels.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eParameters = QTASK_TYPE_UNDEFINED;
    ParamList* ptList;
    int32 nDroppedTraces;
} gunshot;

static GunShot* AsGunShot(QTask* ptQTask) { return reinterpret_cast<GunShot*>(ptQTask); }
// Null both for a missing reference and for one whose object pointer is null, so callers need a
// single test.
static QTask* GunShot_RefTask(const QTaskRef* ptRef) { return ptRef ? static_cast<QTask*>(ptRef->pxObject) : nullptr; }
// The result can be null while the shot still exists, so both GunShot_Run and GunShot_FollowTrace
// test it before use.
static WeaponHandler* GunShot_Handler(const GunShot* ptGunShot) {
    return reinterpret_cast<WeaponHandler*>(GunShot_RefTask(ptGunShot->ptOwnerRef));
}

/*
==============================================================================
PARAMETERS
==============================================================================
*/
static void GunShotParameters_Create(QTask* ptQTask, void*) {
    // 1.0 in both fields matches the fallback in GunShot_OnCreateProjectile, so a fresh parameter
    // task and a missing one give the same bullet.
    GunShotParameters* pt = reinterpret_cast<GunShotParameters*>(ptQTask);
    pt->vDamageFactor = 1.0f;
    pt->vPenetrationPower = 1.0f;
}

static void GunShot_CreateParameters(QTask*, void* pxContext) { FireType_AnswerCreate(gunshot.eParameters, pxContext); }

/*
==============================================================================
ADDING TRACES
==============================================================================
*/
// One trace per bullet; a 16th in one tick is dropped and counted, so a shotgun of more pellets
// than the bound loses the rest visibly in the debug counter rather than silently.
static void GunShot_OnCreateProjectile(QTask*, void* pxContext) {
    const WeaponProjectileRequest* ptRequest = static_cast<const WeaponProjectileRequest*>(pxContext);
    // A request without a handler, origin or aim is ignored and does not count as a dropped trace.
    if (!ptRequest->ptHandler || !ptRequest->pvOrigin || !ptRequest->ptAim) return;
    GunShot* ptGunShot = AsGunShot(Weapon_GetGunShot(ptRequest->ptHandler));
    if (!ptGunShot) return;
    if (ptGunShot->nTraces >= GUNSHOT_MAX_TRACES) {
        gunshot.nDroppedTraces++;
        return;
    }
    GunShotTrace* ptTrace = nullptr;
    // isUsed and nTraces change together: each stored trace marks one slot, and GunShot_Run frees
    // every slot when it sets the count to 0. With nTraces below 15 the search therefore has to
    // find a slot.
    for (GunShotTrace& t : ptGunShot->atTraceSlots)
        if (!t.isUsed) {
            ptTrace = &t;
            break;
        }
    assert(ptTrace);  // fewer than 15 pending leaves a free slot
    const GunShotParameters* ptParams = reinterpret_cast<const GunShotParameters*>(ptRequest->ptParameters);
    Vector3 tDir;
    // The aim's Y column is the firing direction. It has to be of unit length, because the code
    // below multiplies it by distances in world units to get points along the path.
    Matrix3_GetColumnY(&tDir, ptRequest->ptAim);
    ptTrace->isUsed = 1;
    ptTrace->ptWeaponType = ptRequest->ptWeaponType;
    ptTrace->ptAmmoType = ptRequest->ptAmmoType;
    for (int i = 0; i < 3; i++) ptTrace->avStart[i] = ptRequest->pvOrigin[i];
    ptTrace->avDirection[0] = tDir.vX;
    ptTrace->avDirection[1] = tDir.vY;
    ptTrace->avDirection[2] = tDir.vZ;
    // Converts metres to world units, 4096 to the metre: a range of 100 becomes 409600.
    ptTrace->vRange = ptRequest->vRange * 4096.0f;
    ptTrace->vDamageFactor = ptParams ? ptParams->vDamageFactor : 1.0f;
    ptTrace->vPower = ptParams ? ptParams->vPenetrationPower : 1.0f;
    // The pointer array keeps the firing order, which decides which bullet is followed first and
    // so which one may make the hit sound and carry the tracer.
    ptGunShot->aptTraces[ptGunShot->nTraces++] = ptTrace;
}

int32 GunShot_GetDroppedTraces(void) { return gunshot.nDroppedTraces; }

/*
==============================================================================
NEAR MISSES
==============================================================================
*/
static double GunShot_Distance2(const double* a, const double* b) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Each trace yields at most one point, tested in the order start, end, closest point between them.
// The start wins even if the bullet later passes closer. With a start of (0, 0, 0), direction (1,
// 0, 0), range 40960 and a listener at (20000, 5000, 0), both ends are too far off, u is 20000 and
// the point (20000, 0, 0) lies 5000 away, under 8192, so it is written. pavOut needs room for 3 *
// nCapacity doubles.
int32 GunShot_Evaluate(double* pavOut, int32 nCapacity, const GunShot* ptGunShot, const double* pvListener) {
    const double vNear2 = GUNSHOT_NEAR_MISS * GUNSHOT_NEAR_MISS;
    int32 n = 0;
    for (int32 i = 0; i < ptGunShot->nTraces && n < nCapacity; i++) {
        const GunShotTrace* t = ptGunShot->aptTraces[i];
        const double* s = t->avStart;
        // Both arrays live outside the branches because ptPoint may refer to either of them until
        // the copy at the end of the loop body.
        double e[3], p[3];
        for (int k = 0; k < 3; k++) e[k] = s[k] + (double)t->avDirection[k] * t->vRange;
        const double* ptPoint = nullptr;
        if (GunShot_Distance2(s, pvListener) < vNear2) {
            ptPoint = s;
        } else if (GunShot_Distance2(e, pvListener) < vNear2) {
            ptPoint = e;
        } else {
            // The closest point of the segment, when it lies on it (start to end inclusive).
            double u = 0.0;
            // The projection of the listener onto the path. As the direction is a unit vector, u
            // is a distance from the start in world units and can be compared with vRange
            // directly.
            for (int k = 0; k < 3; k++) u += (pvListener[k] - s[k]) * (double)t->avDirection[k];
            if (u >= 0.0 && u <= t->vRange) {
                for (int k = 0; k < 3; k++) p[k] = s[k] + (double)t->avDirection[k] * u;
                if (GunShot_Distance2(p, pvListener) < vNear2) ptPoint = p;
            }
        }
        if (!ptPoint) continue;
        for (int k = 0; k < 3; k++) pavOut[n * 3 + k] = ptPoint[k];
        n++;
    }
    return n;
}

/*
==============================================================================
FOLLOWING A TRACE
==============================================================================
*/

static int GunShot_IsTerrain(QTask* ptQTask) {
    // Types derived from the terrain type count as terrain too. While no terrain type is
    // registered, nothing does.
    uint16 eTerrain = Terrain_GetType();
    return eTerrain != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(QTask_GetType(ptQTask), eTerrain);
}

// The first impact of a Run sounds at the hit point; false when no sound could be made, so that
// the next impact tries again.
static int GunShot_HitSound(const GameMaterial* ptMaterial, const TraceResult* ptHit) {
    QTask* ptDynamic = Level_GetCurrentDynamic();
    if (!ptDynamic) return 0;
    // Picks one of the six sound names at random: 0.5 gives index 3. The unsigned comparison sends
    // 6 as well as a negative value to index 5, which keeps the index inside the table.
    int32 k = (int32)(Weapon_RandomFloat() * 6.0f);
    if ((uint32)k >= 6) k = 5;
    // An empty name counts as no sound, so the caller's flag stays clear.
    if (!ptMaterial->azBulletHitSound[k][0]) return 0;
    QTask* ptSound = SoundSys_CreateSound(ptMaterial->azBulletHitSound[k], ptDynamic);
    if (!ptSound) return 0;
    Sound_SetPosition(ptSound, &ptHit->tHitPoint.vX);
    return 1;
}

static void GunShot_Record(GunShotPath* ptPath, const MaterialEffect* ptEffect, const TraceResult* ptHit,
                           const float* avDir, float vPower, int32 isPassed) {
    // There is no bounds check here; the caller must have made sure that nSurfaces is below
    // GUNSHOT_MAX_HITS.
    GunShotSurface* s = &ptPath->atSurfaces[ptPath->nSurfaces++];
    s->eEffectType = ptEffect->eType;
    s->pxEffectParameters = ptEffect->pxParameters;
    // The trace result is copied by value because the caller's tHit lasts for only one turn of its
    // loop, while the effects are sent after the whole flight.
    s->tTrace = *ptHit;
    for (int k = 0; k < 3; k++) s->avEffectDirection[k] = avDir[k];
    s->vPowerLeft = vPower;
    s->isPassed = isPassed;
}

// Traces from the current point to the fixed end of the range, handles the nearest surface, then
// starts again just behind it until power, range or record space runs out. C is the current start,
// D the distance covered between surfaces and P the power left. The path is reset on entry, so the
// caller can reuse one GunShotPath for many traces. WeaponHit events are sent from inside the
// loop, before the caller sees the path.
void GunShot_FollowTrace(World* ptWorld, GunShot* ptGunShot, const GunShotTrace* ptTrace, GunShotPath* ptPath,
                         int* pisHitSounded) {
    const float* d = ptTrace->avDirection;
    const double R = ptTrace->vRange;
    const Vector3d tEnd = {ptTrace->avStart[0] + d[0] * R, ptTrace->avStart[1] + d[1] * R, ptTrace->avStart[2] + d[2] * R};
    ptPath->nSurfaces = 0;
    // Set before the early return, so that a bullet that cannot hit anything still gives the
    // tracer a valid end point.
    ptPath->tLastPoint = tEnd;
    const float P0 = ptTrace->vPower;
    // The test for zero also protects the division by P0 in the damage factor below.
    if (P0 == 0.0f || !ptWorld) return;  // a bullet without power hits nothing
    WeaponHandler* ptHandler = GunShot_Handler(ptGunShot);
    QTask* ptHuman = ptHandler ? QTask_GetParent(&ptHandler->tQTask) : nullptr;
    QTask* ptWeaponObject = ptHandler ? GunShot_RefTask(ptHandler->ptWeaponObjectRef) : nullptr;
    // Hits are credited to the weapon object if there is one, otherwise to the handler's parent;
    // without a handler the owner is null.
    QTask* ptShooter = ptWeaponObject ? ptWeaponObject : ptHuman;
    const uint16 eFilter = ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_COLLISION_EVALUATE);
    const uint16 eWeaponHit = ObjectEvents_GetEvent(OBJECTEVENT_WEAPON_HIT);
    Vector3d C = {ptTrace->avStart[0], ptTrace->avStart[1], ptTrace->avStart[2]};
    double D = 0.0;
    float P = P0;
    // One trace per surface: at most nMaxHits records, and the bullet stops at the one after.
    for (;;) {
        TraceResult tHit;
        memset(&tHit, 0, sizeof(tHit));
        // Built anew for each trace, so that no answer written into it during one trace carries
        // over to the next. The parent and the weapon object are passed along for the filter event
        // to compare with.
        WorldFilterRecord tFilter = {1, ptHuman, ptWeaponObject};
        World_TraceLines(ptWorld, &C, &tEnd, &tHit, 1, eFilter, &tFilter, GUNSHOT_TRACE_MASK);
        // A hit without a task has nothing to send events to and is treated as a miss: the bullet
        // flies to the end of its range.
        if (!tHit.isHit || !tHit.ptHitTask) {
            ptPath->tLastPoint = tEnd;
            return;
        }
        const double dx = tHit.tHitPoint.vX - C.vX, dy = tHit.tHitPoint.vY - C.vY, dz = tHit.tHitPoint.vZ - C.vZ;
        D += sqrt(dx * dx + dy * dy + dz * dz);
        ptPath->tLastPoint = tHit.tHitPoint;
        // Stays 0 when the hit has neither a front nor a back material, so such a surface stops
        // the bullet without a record.
        int isGoingOn = 0;
        if (tHit.ptFrontMaterial) {
            const GameMaterial* ptMaterial = static_cast<const GameMaterial*>(tHit.ptFrontMaterial);
            WeaponHitRecord tRecord;
            memset(&tRecord, 0, sizeof(tRecord));
            tRecord.ptTrace = &tHit;
            // Damage falls by up to 30 percent over the range and in proportion to the power
            // already lost. At half the range with half the power left, a factor of 1.0 becomes
            // 0.85 * 0.5 = 0.425.
            tRecord.vDamageFactor = (float)(1.0 - 0.3 * D / R) * ptTrace->vDamageFactor * P / P0;
            // Not a unit vector: its length is the range still ahead of this trace's start.
            tRecord.avDirection[0] = (float)(tEnd.vX - C.vX);
            tRecord.avDirection[1] = (float)(tEnd.vY - C.vY);
            tRecord.avDirection[2] = (float)(tEnd.vZ - C.vZ);
            tRecord.ptOwner = ptShooter;
            tRecord.ptWeaponType = ptTrace->ptWeaponType;
            tRecord.ptAmmoType = ptTrace->ptAmmoType;
            // Sent before this material takes its share of the power, so the damage reflects the
            // power the bullet arrived with. The record and the trace result it refers to are
            // locals, valid only during the event.
            QTask_TriggerOptionalQTaskEvent(tHit.ptHitTask, eWeaponHit, &tRecord);
            // Asked after the hit event, but before the record limit can end the flight.
            const int isTerrain = GunShot_IsTerrain(tHit.ptHitTask);
            if (!*pisHitSounded) *pisHitSounded = GunShot_HitSound(ptMaterial, &tHit);
            // With power 1.0 and a material of 0.4, 0.6 is left; the next front surface then gets
            // 0.6 of the damage factor. P may drop to zero or below here, which marks this surface
            // as the last.
            P -= ptMaterial->vPenetrationPower;
            // By now the event and the sound are done. The surface that finds the records full is
            // therefore still hit, but leaves no effect. The second test guards the fixed array if
            // nMaxHits is ever set above GUNSHOT_MAX_HITS.
            if (ptPath->nSurfaces >= ptGunShot->nMaxHits || ptPath->nSurfaces >= GUNSHOT_MAX_HITS) return;
            // The effect leaves along the shot reflected about the surface: 2 (v . n) n - v, v = -d.
            Vector3 n = tHit.tNormal;
            float vLen = sqrtf(n.vX * n.vX + n.vY * n.vY + n.vZ * n.vZ);
            // A zero normal is left as it is, which avoids dividing by zero; the reflection below
            // then equals the shot direction.
            if (vLen > 0.0f) n = {n.vX / vLen, n.vY / vLen, n.vZ / vLen};
            const float vDot = -(d[0] * n.vX + d[1] * n.vY + d[2] * n.vZ);
            // For a shot straight down, d = (0, 0, -1), on a floor with n = (0, 0, 1), vDot is 1
            // and the result is (0, 0, 1), straight back up.
            const float avReflect[3] = {2.0f * vDot * n.vX + d[0], 2.0f * vDot * n.vY + d[1], 2.0f * vDot * n.vZ + d[2]};
            // Terrain ends the flight however much power is left.
            isGoingOn = P > 0.0f && !isTerrain;
            // The surface is recorded even if the bullet stops in it, with isPassed 0 when no
            // power is left. Effect 0 is the one for entering a material, effect 1 for leaving it.
            GunShot_Record(ptPath, &ptMaterial->atEffect[0], &tHit, avReflect, P, P > 0.0f);
        } else if (tHit.ptBackMaterial) {
            // Leaving a surface: no hit and no sound; too little power to get out stops the bullet.
            const GameMaterial* ptMaterial = static_cast<const GameMaterial*>(tHit.ptBackMaterial);
            if (ptPath->nSurfaces >= ptGunShot->nMaxHits || ptPath->nSurfaces >= GUNSHOT_MAX_HITS) return;
            // Leaving needs more power than the material takes. 0.6 against 0.4 gets out with 0.2
            // left, while exactly 0.4 stays inside; a bullet stopped this way leaves no exit
            // record.
            if (!(P > ptMaterial->vPenetrationPower)) return;
            P -= ptMaterial->vPenetrationPower;
            // The exit effect goes along the flight direction, not along a reflection.
            GunShot_Record(ptPath, &ptMaterial->atEffect[1], &tHit, d, P, 1);
            isGoingOn = !GunShot_IsTerrain(tHit.ptHitTask);
        }
        // A surface within a step of the range's end ends the flight: the next start would lie past
        // the end, and the trace back to it would meet the same surface again from behind.
        if (!isGoingOn || D + GUNSHOT_STEP >= R) return;
        // Starting exactly on the surface could make the next trace find the same surface again;
        // the step moves the start clear of it.
        C = {tHit.tHitPoint.vX + d[0] * GUNSHOT_STEP, tHit.tHitPoint.vY + d[1] * GUNSHOT_STEP,
             tHit.tHitPoint.vZ + d[2] * GUNSHOT_STEP};
    }
}

/*
==============================================================================
RUN
==============================================================================
*/
static void GunShot_SendEffects(const GunShotPath* ptPath, const GunShotTrace* ptTrace) {
    const uint16 eCreate = Material_GetCreateEffectEvent();
    // Converted from metres to world units; without a weapon type the size is 0.
    const float vSmoke = ptTrace->ptWeaponType ? ptTrace->ptWeaponType->vSmokeSize * 4096.0f : 0.0f;
    for (int32 i = 0; i < ptPath->nSurfaces; i++) {
        const GunShotSurface* s = &ptPath->atSurfaces[i];
        // Type 0 stands for a material without an effect.
        if (s->eEffectType == 0) continue;
        QTaskEventHandler pf = DataScript_TypeHandler(s->eEffectType, eCreate);
        if (!pf) continue;  // a missing effect handler is skipped
        // The record points into the path, which the next trace overwrites, so it holds good only
        // for the length of the call.
        GunShotEffectRecord tRecord = {&s->tTrace, s->pxEffectParameters,
                                       {s->avEffectDirection[0], s->avEffectDirection[1], s->avEffectDirection[2]},
                                       vSmoke, s->vPowerLeft, s->isPassed};
        pf(nullptr, &tRecord);
    }
}

// The muzzle: point 2 of the weapon model the human holds (asked up the task tree), else the
// shot's origin.
static void GunShot_Tracer(GunShot* ptGunShot, const GunShotTrace* ptTrace, const Vector3d* ptLastPoint) {
    // Checked before the countdown, so bullets of a weapon without a tracer texture do not use it
    // up.
    if (!ptTrace->ptWeaponType || !ptTrace->ptWeaponType->zTracerTexture[0]) return;
    // From 5, the first five bullets count down to 0 and the sixth passes and sets 5 again. The
    // count lives in the shot and runs on across ticks and bursts.
    if (ptGunShot->nTracerCountdown != 0) {
        ptGunShot->nTracerCountdown--;
        return;
    }
    ptGunShot->nTracerCountdown = GUNSHOT_TRACER_INTERVAL;
    QTask* ptDynamic = Level_GetCurrentDynamic();
    Vector3d tStart = {ptTrace->avStart[0], ptTrace->avStart[1], ptTrace->avStart[2]};
    // QTASK_MAX_EVENTS as an event id means that the event is not available; the tracer then
    // starts at the shot's origin.
    if (Weapon_GetWeaponObjectEvent() != QTASK_MAX_EVENTS) {
        WeaponObjectRequest tRequest = {nullptr, 0, 0};
        QTask_TriggerParentEvent(&ptGunShot->tQTask, Weapon_GetWeaponObjectEvent(), &tRequest);
        if (tRequest.ptObject) ModelObj_GetPointPosition(tRequest.ptObject, 2, &tStart);
    }
    if (ptDynamic)
        Tracerbullet_Create(ptLastPoint, ptDynamic, &tStart, ptTrace->ptWeaponType->pxTracerEntry,
                            ptTrace->ptWeaponType->vTracerVelocity);
}

// First tells the humans of the pending traces, then resolves them in firing order. The order
// matters: listeners read aptTraces through GunShot_Evaluate, and the array is emptied at the end.
// Without a handler the traces are discarded unresolved.
static void GunShot_Run(QTask* ptQTask) {
    GunShot* ptGunShot = AsGunShot(ptQTask);
    WeaponHandler* ptHandler = GunShot_Handler(ptGunShot);
    if (ptHandler && ptGunShot->nTraces > 0) {
        GunShotEvaluateRecord tEvaluate = {ptGunShot, ptGunShot->ptOwnerRef, ptHandler->ptWeaponObjectRef};
        QTaskList* ptHumans = Human_GetHumanList();
        uint16 eEvaluate = Human_GetEvaluateGunShotEvent();
        if (ptHumans && eEvaluate != QTASK_MAX_EVENTS)
            for (int32 i = 0; i < ptHumans->nCount; i++)
                QTask_TriggerOptionalQTaskEvent(ptHumans->aptQTask[i], eEvaluate, &tEvaluate);
        World* ptWorld = Game_GetWorld();
        // Shared by all bullets of this Run, so a shotgun blast makes one hit sound instead of one
        // per pellet.
        int isHitSounded = 0;
        GunShotPath tPath;
        for (int32 i = 0; i < ptGunShot->nTraces; i++) {
            const GunShotTrace* ptTrace = ptGunShot->aptTraces[i];
            GunShot_FollowTrace(ptWorld, ptGunShot, ptTrace, &tPath, &isHitSounded);
            // Both the tracer and the effects read the path that GunShot_FollowTrace has just
            // filled, so they have to run before the next trace reuses it.
            GunShot_Tracer(ptGunShot, ptTrace, &tPath.tLastPoint);
            GunShot_SendEffects(&tPath, ptTrace);
        }
    }
    // Traces never outlive their tick, also when the owner went away.
    for (GunShotTrace& t : ptGunShot->atTraceSlots) t.isUsed = 0;
    // Pointers left in aptTraces are harmless to keep, since readers stop at nTraces.
    ptGunShot->nTraces = 0;
}

/*
==============================================================================
LIFE CYCLE AND REGISTRATION
==============================================================================
*/
static void GunShot_Create(QTask* ptQTask, void*) {
    GunShot* ptGunShot = AsGunShot(ptQTask);
    // Clears everything behind the QTask part, which belongs to the task system. This also leaves
    // the owner reference null and all trace slots free.
    memset(reinterpret_cast<uint8*>(ptGunShot) + sizeof(QTask), 0, sizeof(GunShot) - sizeof(QTask));
    ptGunShot->nMaxHits = GUNSHOT_MAX_HITS;
    // Starting at the full interval puts the first tracer on the sixth bullet, not on the first.
    ptGunShot->nTracerCountdown = GUNSHOT_TRACER_INTERVAL;
}

static void GunShot_Delete(QTask* ptQTask) {
    GunShot* ptGunShot = AsGunShot(ptQTask);
    // The shot owns its reference to the handler, not the handler itself, so only the reference
    // goes back to its pool.
    QReference_DeleteAndClear(&ptGunShot->ptOwnerRef, &QTask_tQTaskRefMemPool);
}

GunShot* GunShot_New(QTask* ptHandler) {
    // Null before registration; callers must also expect null if the task could not be made.
    if (gunshot.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    GunShot* ptGunShot = AsGunShot(QTask_New(ptHandler, gunshot.eType, nullptr, __FILE__, __LINE__));
    // Set after the task is made, because GunShot_Create clears the field.
    if (ptGunShot) ptGunShot->ptOwnerRef = QTaskRef_New(ptHandler, __FILE__, __LINE__);
    return ptGunShot;
}

void GunShot_RegisterTaskTypes(void) {
    // The parent type has to be registered earlier in the start-up order; without it the program
    // stops here.
    uint16 eParent = QTaskType_Find("WeaponTypeParameters");
    if (eParent == QTASK_TYPE_UNDEFINED) Error_Fatal("GunShot: \"WeaponTypeParameters\" is not registered");
    static const ParamField atFields[] = {
        PARAM_FIELD_RANGE("Damage Factor", Real32, GunShotParameters, vDamageFactor, PARAM_FLAGS_ALL, 0, 1.0),
        PARAM_FIELD("Penetration Power", Real32, GunShotParameters, vPenetrationPower, PARAM_FLAGS_ALL),
    };
    const QTaskHandlerRow atParamRows[] = {{QTASK_EVENT_CREATE, GunShotParameters_Create}};
    const TaskTypeDesc tParams = {"GunShotParameters", (int32)sizeof(GunShotParameters), eParent,
                                  TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atParamRows),
                                  TASKFILES_SAVE_ALL, &gunshot.ptList};
    gunshot.eParameters = TaskTypeDesc_Register(&tParams);
    // The last two event ids are fetched by calls at this moment, so the weapon type and handler
    // events must exist before this runs.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, GunShot_Create},
        {QTASK_EVENT_RUN, GunShot_Run},
        {QTASK_EVENT_DELETE, GunShot_Delete},
        {WeaponType_GetCreateParametersEvent(), GunShot_CreateParameters},
        {Weapon_GetCreateProjectileEvent(), GunShot_OnCreateProjectile},
    };
    // Traces live one tick: a shot is never written to level object files.
    const TaskTypeDesc tType = {"GunShot", (int32)sizeof(GunShot), QTask_GetBaseType(), TASKTYPEDESC_NONE,
                                TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_NONE};
    gunshot.eType = TaskTypeDesc_Register(&tType);
    Script_RegisterIntConstant("TASKTYPE_GUNSHOT", gunshot.eType);
}

void GunShot_UnregisterTaskTypes(void) {
    // Makes the call harmless if registration never took place.
    if (gunshot.eType == QTASK_TYPE_UNDEFINED) return;
    Script_UnregisterSymbol("TASKTYPE_GUNSHOT");
    TaskTypeDesc_Unregister(&gunshot.eType);
    TaskTypeDesc_Unregister(&gunshot.eParameters);
}

uint16 GunShot_GetTaskType(void) { return gunshot.eType; }
uint16 GunShot_GetParametersType(void) { return gunshot.eParameters; }
