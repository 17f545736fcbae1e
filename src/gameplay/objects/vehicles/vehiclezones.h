// Three parts that sit at magic points of a carrier's model:
// - Hatch: a landing-gear hatch of a plane. It swings shut (to its maximum angle) once the gear is
//   up and the legs are folded, and open (to 0) otherwise, losing 3 % of the remaining angle a tick;
//   it tells the plane whether the hatches are open (1), shut (0) or moving (-1). It asks its
//   carrier "GetGearState" as the legs do; without an answer the gear stands down.
// - DeathZone: a volume on a moving carrier (a train, a vehicle, a moving model) that kills the
//   humans it sweeps over: while the carrier moves it asks every human to test itself against the
//   zone ("DeathZoneHitTestEvent"). Never in a multiplayer game.
// - HitZone: a passive marker carrying two damage values for its vehicle. Bullets, explosions and
//   collision queries pass through it.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/magicobj.h"

struct HatchParameters {
    float vMaxAngle;  // degrees
};

struct Hatch {
    MagicObj tMagic;
    QTask* ptCarrier;
    const HatchParameters* ptParameters;
    HatchParameters tOwn;
    float vAngle;  // radians
};

struct DeathZone {
    MagicObj tMagic;
    Vector3 vMovement;  // world units since the last tick
};

struct HitZoneParameters {
    float vMaxDamage;
    float vSmokeDamageLevel;
};

struct HitZone {
    MagicObj tMagic;
    const HitZoneParameters* ptParameters;
    HitZoneParameters tOwn;
};

void Hatch_RegisterTaskType(void);
void Hatch_UnregisterTaskType(void);
uint16 Hatch_GetTaskType(void);
void DeathZone_RegisterTaskType(void);
void DeathZone_UnregisterTaskType(void);
uint16 DeathZone_GetTaskType(void);
uint16 DeathZone_GetHitTestEvent(void);
void HitZone_RegisterTaskType(void);
void HitZone_UnregisterTaskType(void);
uint16 HitZone_GetTaskType(void);

// The hatch's angle one tick on (closing towards the maximum, else opening towards 0), and the hatch
// state of an angle.
float Hatch_Step(float vAngle, float vMaxAngle, int isClosing);
int32 Hatch_State(float vAngle, float vMaxAngle);
// The number of humans a death zone asked this tick.
int32 DeathZone_GetLastTestCount(const DeathZone* ptZone);
