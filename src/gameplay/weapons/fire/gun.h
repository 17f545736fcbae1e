// The gun: the fire type of every firearm. On each shot it asks its projectile task type for one
// projectile per bullet (the gun-shot trace, a missile), spreads the pellets of a shotgun, answers
// the rounds used, the fire delay and the kick, and plays the fire sounds; it also answers the
// weapon type's ammunition question. Its parameter task holds the weapon script's values.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"
#include "task/qtask.h"

struct QReference;
struct GameTexture;

#define GUN_ANIMS 12
#define GUN_NAME 32

struct Gun {
    QTask tQTask;
    int32 nAmmoTypeID;       // -1 none
    int32 eAmmoDisplayType;  // 1
    int32 nBulletsPerRound;  // 1
    int32 nRoundsPerClip;    // 1
    int32 nRoundsPerMinute;  // 1; 0 or less is refused at load
    float vMuzzleFlashSize;  // 0.25
    float vKickbackDamping;  // 0.2
    float vCrosshairDamping;  // 0.2
    float vEffectiveRange;   // 100 m
    float vReloadTime;       // 1 s
    float vMuzzleVelocity;   // 1 m/s
    float vMinAlphaKick, vMaxAlphaKick, vMinGammaKick, vMaxGammaKick;  // degrees
    float vKickFactorFloor;         // 1.0
    float vKickFactorAttack;        // 5 rounds
    float vKickFactorAcceleration;  // 2.0
    float vSpread;                  // degrees
    int32 eProjectileType;          // TASKTYPE_NONE
    int32 eProjectileTypeInUse;     // the type whose parameter task exists
    QReference* ptProjectileParameters;
    char zFlashFrontSprite[GUN_NAME], zFlashSideSprite[GUN_NAME];
    uint8 isCountBulletsAsRounds;
    GameTexture* ptFlashFrontTexture;  // requested by the sprite names, or null
    GameTexture* ptFlashSideTexture;
    char azAnim[GUN_ANIMS][GUN_NAME];
    char zCasingModel[GUN_NAME];
    char azFireSound1[3][GUN_NAME];
    char zFireSound2[GUN_NAME];
    float vAIDetectionRange;  // 409600 (100 m)
    uint8 aisFireSoundLooped[3];
};

void Gun_RegisterTaskType(void);
void Gun_UnregisterTaskType(void);
uint16 Gun_GetTaskType(void);

// The fire delay in ticks of a rate in rounds per minute (a rate below 1 counts as 1).
int32 Gun_FireDelay(int32 nRoundsPerMinute);

#define GUN_CASING_SPEED 273.07f  // 2 m/s in world units a tick
// The velocity (world units a tick) of a case leaving a weapon model of that orientation: vAngle
// degrees up from the model's first axis, and along its second axis for a gun (weapon type 0).
void Gun_CasingVelocity(const Matrix3* ptWeapon, float vAngle, int32 eWeaponType, float* avOut);
