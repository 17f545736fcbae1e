// Fire types: the task types a weapon type's two fire slots name (gun, knife, fire-mode switch and
// the others). A slot's parameter task holds what the weapon script gave for this weapon type; the
// weapon handler calls the slot's fire type through the weapon events with a null task and one of
// the request records below, and the fire type answers in the same record.
//
// Records: WeaponFireRecord (Weapon_Fire), WeaponReleaseRecord (Weapon_Release),
// WeaponZoomRecord, WeaponDeActivateRecord, WeaponProjectileRequest (what a gun asks of its
// projectile type per bullet), WeaponParentParameters (the owner's answer of where it aims from).
//
// Life cycle: `FireType` registers after "WeaponTypeParameters" and before every fire type; a
// weapon type's load creates each slot's parameter task through "WeaponType-CreateParameters" (or
// finds the one its script nested, through "WeaponType-FindChildren") and deletes it with itself.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct WeaponType;
struct AmmoType;
struct WeaponHandler;

// "Weapon_GetParentParameters", answered by the owner.
struct WeaponParentParameters {
    double avPosition[3];  // world units
    Matrix3 tOrientation;  // the aim direction is the second column
    int32 isApplyPrecision;  // set by the asker: the owner adds its aiming imprecision
};

// "Weapon_GetPrecision": the owner's answer for the crosshair. The asker fills the defaults (no
// imprecision, zoom 1); a human answers its current aiming imprecision in degrees and its view's
// field-of-view tangent, the crosshair's zoom.
struct WeaponPrecisionRequest {
    float vPrecision;
    float vZoom;
};

// "Weapon_Fire": the handler's request and the fire type's answer.
struct WeaponFireRecord {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    QTask* ptWeaponObject;  // or null
    double avOrigin[3];     // world units
    Matrix3 tOrientation;
    float avMotion[3];      // the weapon object's movement of its last step
    int32 nTicksHeld;
    int32 nItemId;
    QTask* ptParameters;  // the slot's parameter task
    WeaponType* ptWeaponType;
    int32 nRoundsInPull;
    // answers
    int32 nRoundsFired;
    int32 nFireDelay;
    float vKickC;
    float vKickFactor;  // 1.0 unless the fire type says otherwise
    float vKickAlpha;
    float vKickGamma;
};

// "Weapon_Release".
struct WeaponReleaseRecord {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    QTask* ptWeaponObject;
    double avPosition[3];
    Matrix3 tOrientation;
    float avMotion[3];
    int32 nTicksHeld;
    QTask* ptParameters;
    WeaponType* ptWeaponType;
    int32 nRoundsInPull;
    // answers
    int32 nRoundsFired;
    int32 nFireDelay;
};

// "Weapon_Zoom".
struct WeaponZoomRecord {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    QTask* ptParameters;
    int32 nZoom;
};

// "Weapon_Reload": sent to both fire types of the active weapon after the handler reloaded it.
struct WeaponReloadRecord {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    QTask* ptParameters;
};

// "Weapon_DeActivate".
struct WeaponDeActivateRecord {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    WeaponType* ptNewType;
    WeaponType* ptOldType;
};

// "Weapon_CreateProjectile": one per bullet, sent to the projectile task type with a null task.
struct WeaponProjectileRequest {
    QTask* ptTarget;        // the weapon object's AI target, or null
    QTask* ptWeaponObject;  // or null
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    const double* pvOrigin;    // 3 doubles, world units
    const float* pvMotion;     // 3 floats, not filled by a gun
    const Matrix3* ptAim;      // the bullet's direction is the second column
    const Matrix3* ptAim2;     // the same pointer
    float vSpeed;              // metres per second
    float vRange;              // metres
    int32 nTicksHeld;
    int32 nFuse;               // not filled by a gun
    int32 nItemId;             // not filled by a gun
    WeaponType* ptWeaponType;
    AmmoType* ptAmmoType;      // or null
    QTask* ptParameters;       // the projectile type's parameter task, or null
};

// "WeaponHit": what a weapon's trace met, sent to the task it struck.
struct TraceResult;
struct WeaponHitRecord {
    const TraceResult* ptTrace;
    float vDamageFactor;   // a gun shot's: the damage after range and penetration losses
    float avDirection[3];  // a knife's unit direction; a gun shot's vector from where this part
                           // of the trace began to the end of the whole trace
    QTask* ptOwner;        // who struck: the weapon object, else the human
    WeaponType* ptWeaponType;
    int32 nFlags;
    AmmoType* ptAmmoType;  // the bullet's, or null
};

// ---- registration (start-up rows) -----------------------------------------------------------
// `FireType` (parent "WeaponTypeParameters") with its answers of the weapon-type events.
void FireType_RegisterTaskType(void);
void FireType_UnregisterTaskType(void);
// `FireMode`: a slot that switches the weapon's fire mode, once per pull.
void FireMode_RegisterTaskType(void);
void FireMode_UnregisterTaskType(void);

uint16 FireType_GetTaskType(void);
uint16 FireMode_GetTaskType(void);

// The weapon events through the slot's fire type (null task); 0 when the slot is empty or its
// type has no handler for the event (skipped without error), else 1.
int FireType_Send(int32 eFireType, uint16 eEvent, void* pxRecord);
// Creates a task of type eType under the container as a "WeaponType-CreateParameters" answer.
void FireType_AnswerCreate(uint16 eType, void* pxContext);

// ---- charges laid on surfaces (mines, bombs) ---------------------------------------------------
// Whether a charge may stick to what a trace hit: not a human nor anything a human carries, not
// glass, a door or a vehicle.
int FireType_IsChargeSurface(QTask* ptHit);
// A segment traced from the request's origin along the aim's second column, vReach units long,
// through the weapons' collision filter with the owner left out; 1 when it met a surface a charge
// may stick to (*ptHit holds the hit either way). 0 without a world.
int FireType_TraceChargeSurface(const WeaponFireRecord* ptRecord, const Matrix3* ptAim, double vReach,
                                TraceResult* ptHit);
// "WeaponType_GetAnim" of a charge: kind 4 the named first-person animation, kind 17 the named
// third-person one, both looked up in the request's animation set; other kinds unanswered.
struct WeaponTypeAnimRequest;
void FireType_AnswerChargeAnim(WeaponTypeAnimRequest* ptRequest, const char* zFirst, const char* zThird, int32 nSize);
// "WeaponType_GetAmmoInfo" of a charge: one round a shot, one bullet, a clip of one.
struct WeaponTypeAmmoSlot;
void FireType_AnswerChargeAmmo(WeaponTypeAmmoSlot* ptSlot, int32 nAmmoType);
// The orientation whose second column is the direction, normalised first (unless it is zero).
void FireType_OrientationFromNormal(const Vector3* ptNormal, Matrix3* ptOut);
