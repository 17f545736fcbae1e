// Impact grenades: a launched projectile that flies a simple ballistic path (air drag 0.995 a tick,
// 0.8 g), trails smoke and explodes at the first thing its path touches. A projectile launcher
// whose projectile task type is `ImpactGrenade` launches one with "Weapon_CreateProjectile"; the
// weapon type's `ImpactGrenadeParameters` give its model, damage and radius ("Explosion Radius" is
// the explosion's whole extent in metres: radius and falloff each half of it).
//
// An impact grenade is a live explosive (the explosives list, 128, emptied by a cut scene); a
// launch beyond that is refused with a log line. It goes when it explodes, when the level ends,
// or when a save game is loaded.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/rigidmodelobj.h"

#define IMPACTGRENADE_MODEL_SIZE 16

struct ImpactGrenadeParameters {
    QTask tQTask;
    char zModel[IMPACTGRENADE_MODEL_SIZE];  // "Model Name"
    float vDamage;                          // "Explosion Damage", 1.0
    float vRadius;                          // "Explosion Radius", 1.0 (metres)
};

struct ImpactGrenade {
    RigidDynCubeObj tRigid;
    Vector3d tPosition;
    Vector3 tVelocity;  // world units a tick
    QTaskRef* ptHandlerRef;
    QTaskRef* ptBodyRef;
    QTaskRef* ptOwnerRef;
    QTaskRef* ptTrailRef;
    float vRadius;
    float vDamage;
};

void ImpactGrenade_RegisterTaskTypes(void);
void ImpactGrenade_UnregisterTaskTypes(void);
uint16 ImpactGrenade_GetTaskType(void);
uint16 ImpactGrenadeParameters_GetTaskType(void);
// The launch: under the level's Dynamic container from the origin along the aim's second column
// at vSpeed metres a second. Null when the explosives list is full or without a container.
ImpactGrenade* ImpactGrenade_Launch(QTask* ptHandler, QTask* ptBody, QTask* ptOwner, const double* pvOrigin,
                                    const Matrix3* ptAim, float vSpeed, const ImpactGrenadeParameters* ptParameters);
int32 ImpactGrenade_GetCount(void);
// Deletes every live impact grenade.
void ImpactGrenade_FlushAll(void);
