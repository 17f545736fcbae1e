// How a soldier takes damage: the soldier hit table (per AI type and body zone the damage
// multiplier, from the AI settings, and the hit reaction animations, the same for every type),
// the handlers of shots, explosions, close combat and flash bangs, the drop of the weapons at
// death and the turn toward the killing hit. The handlers only book damage, set the hit (0x10000)
// and death (0x20000) signals and the death fields, and tell the brains through AI events; the
// body machine plays the reaction or the death.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/humans/humandamage.h"

struct HumanSoldier;
struct QTask;

#define HUMANSOLDIER_AI_TYPES 6
// Words of a hit-table row (HumanZoneConfig.anOwner holds words 1..14).
#define HUMANSOLDIER_HIT_HEAVY 1        // the heavy reaction's animation number
#define HUMANSOLDIER_HIT_LIGHT 2        // words 2..4: the three light reactions
#define HUMANSOLDIER_HIT_HEAVY_KNEEL 11  // the heavy reaction while kneeling; -1 none

// Fills every AI type's 17 rows: the animation words always, the multipliers from the AI
// settings' base item of each type (a type without one keeps the multipliers it had). Called by
// the game's level load. Only zones 0..16 and animation numbers of the 153-slot table are written.
void HumanSoldier_BuildHitTables(void);
// One type's multipliers (the AI settings' item of that type changed); a type outside 0..5 is
// refused.
void HumanSoldier_SetDamageTable(int32 eAIType, const float* avMultipliers);
// The 17 rows of an AI type; a type outside 0..5 reads as type 0.
const HumanZoneConfig* HumanSoldier_GetHitTable(int32 eAIType);
// The soldier's damage record from its brain's type: limit 1, the rows, zones cleared.
void HumanSoldier_SetUpDamage(HumanSoldier* ptSoldier);

// The handlers the registration links.
void HumanSoldier_WeaponHitHandler(QTask* ptQTask, void* pxContext);
void HumanSoldier_ExplosionHitHandler(QTask* ptQTask, void* pxContext);
void HumanSoldier_CloseCombatDamageHandler(QTask* ptQTask, void* pxContext);
void HumanSoldier_FlashBangHandler(QTask* ptQTask, void* pxContext);

// The context of "FlashBang": the flash's position, its range and the thrower's team.
struct HumanSoldierFlashBang {
    const Vector3d* ptPosition;
    float vRange;
    int32 eTeam;
};
// The context of "HumanCloseCombatDamage".
struct HumanSoldierCloseCombat {
    float vDamage;
    QTask* ptAttacker;
};

// The dead soldier's active weapon (an IR SAM as its RPG-7) and, on an even draw, the brain's
// grenade (never a flash-bang) are dropped as pickups.
void HumanSoldier_DropWeapons(HumanSoldier* ptSoldier);
// Turns the soldier toward the killing hit (channel 0); 1 when the hit came from the front.
int HumanSoldier_TurnToHit(HumanSoldier* ptSoldier);

// A dead soldier's weapon becomes a gun pickup (its rounds scaled by the difficulty, at the weapon
// point of the hand, turned with the body) and a throw makes a grenade (null when the grenades'
// limit refuses it). Both tell the observer (tests) what they were asked.
struct WeaponType;
void HumanSoldier_DropWeaponPickup(HumanSoldier* ptSoldier, WeaponType* ptWeaponType);
// The grenade also answers its detonation kind (0 an ordinary grenade, shouted about).
QTask* HumanSoldier_CreateGrenade(HumanSoldier* ptSoldier, const Vector3d* ptHand, const Matrix3* ptOrientation,
                                  const Vector3* ptVelocity, WeaponType* ptWeaponType, int32 nFuseTicks,
                                  int32* peDetonation);
// What was asked: 0 a drop, 1 a grenade; the weapon type. Null: nobody listens.
typedef void (*HumanSoldierStandInObserver)(int32 eKind, HumanSoldier* ptSoldier, WeaponType* ptWeaponType);
void HumanSoldier_SetStandInObserver(HumanSoldierStandInObserver pfObserver);
