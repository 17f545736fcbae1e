// The gun shot: bullets are not simulated objects but straight traces resolved in the tick they
// were fired. Every weapon handler owns one `GunShot` child; a gun's "Weapon_CreateProjectile"
// stores one trace per bullet, and the shot's Run (right after the handler's own) tells the humans
// of the pending traces, then follows each through the world: every surface met gets "WeaponHit",
// the bullet loses penetration power in each material it passes and stops when it has too little,
// the first hit sounds, and every surface passed or struck gets its material's hit effect.
//
// Records: GunShotParameters (a weapon type's projectile values), GunShotTrace (one pending
// bullet), GunShotSurface (a surface a bullet passed or stopped in), GunShotEffectRecord (the
// context of "CreateEffect" sent to a material's effect type), GunShotEvaluateRecord (the context
// of "HumanEvaluateGunShot").
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"
#include "world/worldquery.h"

struct WeaponType;
struct AmmoType;

#define GUNSHOT_MAX_TRACES 15
#define GUNSHOT_MAX_HITS 10
#define GUNSHOT_TRACER_INTERVAL 5  // tracers on the sixth bullet and every sixth after it
#define GUNSHOT_NEAR_MISS 8192.0   // 2 m: a trace this close to a listener counts as a near miss
#define GUNSHOT_STEP 40.96         // 1 cm: how far past a passed surface the next trace starts
#define GUNSHOT_TRACE_MASK 0xD8000001u

// The projectile parameters of one weapon type (parent "WeaponTypeParameters").
struct GunShotParameters {
    QTask tQTask;
    float vDamageFactor;      // 1.0, 0 to 1.0
    float vPenetrationPower;  // 1.0
};

// One pending bullet.
struct GunShotTrace {
    int32 isUsed;
    WeaponType* ptWeaponType;
    AmmoType* ptAmmoType;
    double avStart[3];     // world units
    float avDirection[3];  // unit vector
    float vRange;          // world units
    float vDamageFactor;
    float vPower;  // penetration power left
};

struct GunShot {
    QTask tQTask;
    int32 isDeleteRequested;
    QTaskRef* ptOwnerRef;  // the weapon handler
    int32 nMaxHits;        // 10
    int32 nTraces;         // pending, 0..15
    int32 nTracerCountdown;
    GunShotTrace* aptTraces[GUNSHOT_MAX_TRACES];  // in the order added
    GunShotTrace atTraceSlots[GUNSHOT_MAX_TRACES];
};

// A surface a bullet passed (isPassed 1) or stopped in (0).
struct GunShotSurface {
    uint16 eEffectType;
    void* pxEffectParameters;
    TraceResult tTrace;
    float avEffectDirection[3];
    float vPowerLeft;
    int32 isPassed;
};

// "CreateEffect" sent to a material's effect type with a null task.
struct GunShotEffectRecord {
    const TraceResult* ptTrace;
    void* pxEffectParameters;
    float avEffectDirection[3];
    float vSmokeSize;  // the weapon type's "Smoke Particle Size" in world units
    float vPowerLeft;
    int32 isPassed;
};

// "HumanEvaluateGunShot" sent to every human while traces are pending.
struct GunShotEvaluateRecord {
    GunShot* ptGunShot;
    QTaskRef* ptOwnerRef;
    QTaskRef* ptWeaponObjectRef;
};

// What one followed trace did, for the shot's own bookkeeping and its callers' checks.
struct GunShotPath {
    GunShotSurface atSurfaces[GUNSHOT_MAX_HITS];
    int32 nSurfaces;
    Vector3d tLastPoint;  // where the bullet stopped, or the end of its range
};

// ---- registration (start-up rows) ---------------------------------------------------------------
// `GunShotParameters` and `GunShot` with its handlers; script constant TASKTYPE_GUNSHOT.
void GunShot_RegisterTaskTypes(void);
void GunShot_UnregisterTaskTypes(void);
uint16 GunShot_GetTaskType(void);
uint16 GunShot_GetParametersType(void);

// A new shot under the weapon handler, referring back to it.
GunShot* GunShot_New(QTask* ptHandler);

// Fills the listener's near-miss points of the pending traces (3 doubles each) into pavOut, at most
// nCapacity of them; returns the number written.
int32 GunShot_Evaluate(double* pavOut, int32 nCapacity, const GunShot* ptGunShot, const double* pvListener);

// Follows one trace through the world for the handler's owner: hits, damage, penetration and the
// surface records; the caller sends the effects. ptShotHit is set once the first impact sounded.
void GunShot_FollowTrace(World* ptWorld, GunShot* ptGunShot, const GunShotTrace* ptTrace, GunShotPath* ptPath,
                         int* pisHitSounded);

// Bullets dropped because more than GUNSHOT_MAX_TRACES were fired in one tick (since start-up).
int32 GunShot_GetDroppedTraces(void);
