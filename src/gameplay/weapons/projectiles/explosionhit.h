// The record an explosion sends with "ExplosionHit" to every task of the explosion list. It lives
// on the stack of the exploding task and is valid only during the call.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"

struct QTask;

struct ExplosionHitRecord {
    QTask* ptSource;           // the task that caused it, null when none or gone
    uint16 eSourceType;        // its task type, 512 when none
    const Vector3d* ptPosition;  // the centre
    float vDamage;
    float vRadius;
    float vFalloff;
    int32 nShockTicks;         // 90: the span of the receivers' shock effects
    const void* ptWeaponType;  // the weapon type record, or null
    int32 eSourceTeam;         // the source human's team, else -1
    int32 eFalloffType;        // 1 = squared
};
