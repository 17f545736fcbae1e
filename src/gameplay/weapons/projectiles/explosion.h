// Explosions: every blast of the game (grenades, mines, bombs, burning cars, cameras, scripted
// objects) is made by Explosion_Create. The call places the scorch decal, prepares the fragments'
// container and alerts the AI at once; when the delay has run out the explosion goes off: fireballs,
// a smoke puff, fragments, a sound, and "ExplosionHit" with an ExplosionHitRecord to every task of
// the explosion list. Each receiver works out its own share with Game_ObjectDistanceFactor (the
// falloff by distance, weakened by the materials in between).
//
// Records: Explosion0 (the blast, possibly going off several times), FireBall (one animated
// fireball model), Fragment (a flying piece) and ExplosionSmoke (the smoke's two particle systems).
// Life cycle: all four live under the level's Dynamic container and delete themselves when done,
// and on "DeSerializeDone": no blast survives the loading of a save game.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"
#include "world/rigidmodelobj.h"
#include "world/simpoint.h"

struct Particle2DDynCubeObjTask;
struct SimpointObjContainer;
struct TraceResult;

#define EXPLOSION_SOUND_SIZE 16
#define EXPLOSION_SHOCK_TICKS 90

struct Explosion0 {
    QTask tQTask;
    Vector3d tPosition;
    int32 nExplosions;     // how many times it still goes off
    int32 nMaxDelay;       // bound of the random pause between two
    int32 nDelay;          // ticks to the next
    Vector3 tDirection;    // unit vector (or zero): the fragments' main direction
    float vDamage;
    float vRadius;         // full damage within, world units
    float vFalloff;        // beyond the radius, over which damage falls to nothing
    float vFragmentSpread; // half-angle of the fragments' cone
    float vFragmentMinSpeed, vFragmentMaxSpeed;  // world units a tick
    int32 nFragments;
    int32 nFireballs;
    char zSound[EXPLOSION_SOUND_SIZE];
    SimpointObjContainer* ptFragmentContainer;
    const void* ptWeaponType;  // the weapon type record of the cause, or null
    QTaskRef* ptSourceRef;
    uint16 eSourceType;        // QTASK_TYPE_UNDEFINED when none
    int32 eFalloffType;        // 1 squared, else linear
};

struct FireBall {
    RigidDynCubeObj tRigid;
    int32 nFrame;       // -1: none
    int32 nLifeLeft;
    int32 nLife;
    int32 nStartDelay;  // ticks before it is shown
    int32 nAnimTicks;   // ticks of one run of its animation
    float vSize;        // model scale: size / 2048
};

struct Fragment {
    SimpointObj tSimpoint;
};

struct ExplosionSmoke {
    QTask tQTask;
    int32 nTicksLeft;
    int32 nTicks;
    Vector3d tPosition;
    float vSize;
    QTaskRef* ptSmokeRef;  // the main smoke, which deletes itself once faded; null until made
};

// What makes an explosion: the arguments of Explosion_CreateInternal in one record.
struct ExplosionParams {
    const Vector3d* ptPosition;
    int32 nExplosions;         // every caller passes 1
    int32 nDelay;              // before the first; also the bound of the pause between further ones
    float vDamage;
    float vRadius;
    float vFalloff;
    float vScorchSize;         // half the side of the scorch decal (most callers 6144)
    int32 nFragments;
    int32 nFireballs;
    const TraceResult* ptHit;  // the surface hit, or null
    const char* zFragmentModel;
    const char* zSound;
    int32 eAIEvent;            // AIEVENT_EXPLOSION, or -1 for no AI event
    int32 nAIPriority;
    float vAIRange;
    const void* ptWeaponType;
    QTask* ptSource;
    int32 eFalloffType;
};

void Explosion_RegisterTaskTypes(void);
void Explosion_UnregisterTaskTypes(void);
uint16 Explosion_GetTaskType(void);
uint16 FireBall_GetTaskType(void);
uint16 Fragment_GetTaskType(void);
uint16 ExplosionSmoke_GetTaskType(void);

// An explosion with a random main direction, the half-angle pi/2 and the fragment speeds 272 and
// 1360 (three draws of the game's generator, then Explosion_CreateInternal).
Explosion0* Explosion_Create(const ExplosionParams* ptParams);
// The same with the fragments' direction (normalised here unless zero), half-angle and speeds.
// Null when no explosion can be made (no Dynamic container).
Explosion0* Explosion_CreateInternal(const ExplosionParams* ptParams, const Vector3* ptDirection, float vSpread,
                                     float vMinSpeed, float vMaxSpeed);

// The smoke's length in ticks for a number of fireballs (at least one).
int32 ExplosionSmoke_GetTicks(int32 nFireballs);
