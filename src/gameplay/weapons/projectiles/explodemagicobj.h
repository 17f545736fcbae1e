// Exploding magic objects: a decoration a model carries at a magic point (a fuel drum, a crate)
// that collects the damage of shots and blasts and, once the total reaches its limit, shows its
// damaged model and explodes once, on its next Run (never inside the hit). Its blast reaches the
// neighbouring exploding objects through the explosion list; each of them goes off on its own
// next Run once its own total is reached.
#pragma once

#include "base/qtypes.h"
#include "world/magicobj.h"

#define EXPLODEMAGICOBJ_NAME_SIZE 16

// The parameter block of a definition (60 bytes, in this order).
struct ExplodeMagicObjParameters {
    char zDamagedModel[EXPLODEMAGICOBJ_NAME_SIZE];  // "603_03_1"
    float vMaxDamage;          // 3.0
    float vExplosionRadius;    // metres, 5.0
    float vExplosionFalloff;   // metres, 5.0
    float vExplosionDamage;    // 3.0
    float vDelay;              // kept; the explosion does not wait
    int32 nFragments;          // 5
    int32 nFireballs;          // 6
    char zSound[EXPLODEMAGICOBJ_NAME_SIZE];  // "explosion0"
};
static_assert(sizeof(ExplodeMagicObjParameters) == 60, "the parameter block is 60 bytes");

struct ExplodeMagicObj {
    MagicObj tMagic;
    const ExplodeMagicObjParameters* ptParameters;
    float vDamageTaken;
    float vMaxDamage;
    float vExplosionDamage;
    uint8 isExploded;
};

void ExplodeMagicObj_RegisterTaskType(void);
void ExplodeMagicObj_UnregisterTaskType(void);
uint16 ExplodeMagicObj_GetTaskType(void);
// The defaults of a parameter block.
void ExplodeMagicObj_SetDefaults(ExplodeMagicObjParameters* ptParameters);
