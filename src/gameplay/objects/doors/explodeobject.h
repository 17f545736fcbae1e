// Explodable objects: a placed model that takes damage from shots and blasts and, once the damage
// reaches its limit or its explosion expression holds, explodes with its own explosion and shows
// its destroyed model. It is the parent of the terminals and the timed-activation objects, which
// reuse its fields, its lists and its explosion.
//
// Life cycle: intact (nDelay -1) -> pending (nDelay counting down after enough damage) ->
// exploded (isExploded, destroyed model). "UpdateInternalData" returns the object to intact; a
// save game restores isExploded, isExplode, vDamage and nDelay and the matching model.
#pragma once

#include "app/levelexpression.h"
#include "app/taskparams.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/mtp.h"
#include "world/sector.h"

#define EXPLODEOBJECT_NAME_SIZE 16

struct ExplodeObject {
    SectorInteriorObject tInterior;
    Vector3d tPositionParam;
    Matrix3 tOrientationParam;
    char zModel[EXPLODEOBJECT_NAME_SIZE];
    char zDestroyedModel[EXPLODEOBJECT_NAME_SIZE];
    void* aptIntactLightmap[MTP_MAX_LOD];
    void* aptDestroyedLightmap[MTP_MAX_LOD];
    uint8 isExploded;
    uint8 isSymbolsRegistered;
    LevelExpression tExplosionExpression;
    uint8 isExplode;
    float vDamage;
    float vDamageLimit;  // negative: immune to hits
    float vDamageScale;
    int32 nDelay;        // ticks to the explosion, -1 while none is pending
    float vExplosionRadius;
    float vExplosionFalloff;
    float vExplosionDamage;
    float vExplosionDamageScale;
    float vExplosionDelay;
    int32 nFragments;
    int32 nFireballs;  // 0: no explosion is started
    char zExplosionSound[EXPLODEOBJECT_NAME_SIZE];
};

void ExplodeObject_RegisterTaskType(void);
void ExplodeObject_UnregisterTaskType(void);
uint16 ExplodeObject_GetTaskType(void);
// The editor list and the save list that derived types copy before their own entries.
ParamList* ExplodeObject_GetParameterList(void);
ParamList* ExplodeObject_GetSerializeParameterList(void);
// Stores a derived type's defaults (the damage scale into both the configured and the running
// field; the sound name copied).
void ExplodeObject_SetExplosionParameters(ExplodeObject* ptObject, float vDamageScale, float vRadius, float vFalloff,
                                          float vExplosionDamageScale, float vDelay, int32 nFragments,
                                          int32 nFireballs, const char* zSound);
// The destroyed-model swap followed by isExploded = 1 (also without a destroyed model).
void ExplodeObject_SetDestroyed(ExplodeObject* ptObject);
// The handlers a derived type calls from its own.
void ExplodeObject_Run(ExplodeObject* ptObject);
void ExplodeObject_RegisterSymbols(ExplodeObject* ptObject);
void ExplodeObject_RemoveSymbols(ExplodeObject* ptObject);
