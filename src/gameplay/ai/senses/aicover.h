// The geometry a guard's combat needs: a cover spot near him that hides him from his target, the
// arc of a grenade throw to the aim point checked against the world, which grenade he throws, and
// small checks of his current weapon. The cover and combat actions call these each tick; the
// soldier's throwing state asks for the throw through the brain slots.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"

struct HumanAI;
struct QTask;

// Cover search states.
#define HUMANAI_COVER_IDLE 0
#define HUMANAI_COVER_SEARCHING 1
#define HUMANAI_COVER_FOUND 2

#define HUMANAI_THROW_MAX_METRES 50.0
#define HUMANAI_THROW_TOLERANCE 6144.0

// Finds the first weapon whose items hold a usable "WEAPON_ID_GRENADE": hasGrenade, nGrenadeWeaponID.
void HumanAI_CheckGrenade(HumanAI* ptAI);
// A throw from the origin to tAimPoint at 60, 45 then 30 degrees: 1 with the velocity (units per
// tick) and the step count; the orientation is the identity.
int HumanAI_FindGrenadeThrow(Vector3d* ptVelocity, HumanAI* ptAI, const Vector3d* ptOrigin, Matrix3* ptOrientation,
                             int32* pnSteps);
// Steps the arc under gravity: 1 when it reaches the target (within the tolerance on each axis, or
// past it) before the world stops it.
int HumanAI_CheckThrowArc(const Vector3d* ptOrigin, const Vector3d* ptVelocity, const Vector3d* ptTarget,
                          double vTolerance, int32* pnSteps);
// One step of the cover search (two records a call): 1 once a spot is found and taken, 0 while
// searching or after the records are exhausted. Without a position the spot must hide the guard
// from his visible target; with one, from that position.
int HumanAI_FindCover(HumanAI* ptAI, const Vector3d* ptPosition);
// Resets the cover search (the next call starts it again).
void HumanAI_ResetCoverSearch(HumanAI* ptAI);
// The loaded rounds of fire type 0 of the current weapon are fewer than trunc(magazine x percent %).
int HumanAI_IsMagazineBelow(HumanAI* ptAI, float vPercent);
// trunc(distance to the point / 10 m x reaction factor x 30).
int32 HumanAI_GetReactionTicks(const Vector3d* ptPoint, HumanAI* ptAI);
// The current weapon's fire type is a gun that fires missiles (a launcher).
int HumanAI_IsMissileWeapon(HumanAI* ptAI);
// The current weapon uses its fire type 2.
int HumanAI_IsFireType2(HumanAI* ptAI);
// The current weapon's "Weapon Category", -1 without a current weapon.
int32 HumanAI_GetWeaponCategory(HumanAI* ptAI);
// The current weapon is of the "Weapon Type" and its item fires in the fire mode.
int HumanAI_IsWeaponTypeAndMode(HumanAI* ptAI, int32 eWeaponType, int32 nFireMode);
// Whether the current weapon shoots through what partly blocked a sight line (a material): a gun
// firing bullets whose penetration is at least the material's; without a weapon the line stays.
int HumanAI_CanShootThrough(HumanAI* ptAI, const void* pxBlocker);
// The quiet-moment reload request on the human's weapon handler (routed by the game mode).
void HumanAI_RequestReload(HumanAI* ptAI);
// A player whose stance makes a glimpse of him unremarkable.
int HumanAI_IsUnremarkableStance(QTask* ptTarget);
