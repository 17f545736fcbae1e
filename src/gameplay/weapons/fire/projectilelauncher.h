// Two fire types that send a projectile on its way. `PullPin` pulls a hand grenade's pin: it only
// starts the weapon handler's grenade timer (the handler counts it down and throws the grenade
// itself when it runs out). `ProjectileLauncher` is the fire type of thrown grenades and
// launchers: when the trigger is pulled (or, with "Create On Release", when it is let go) it sends
// "Weapon_CreateProjectile" to its projectile task type (normally `Grenade`) with the weapon's
// projectile request; a cooked grenade keeps the time left on the handler's timer as its fuse.
// The launcher's projectile parameter task (the `GrenadeParameters` of its weapon type) is made
// from its "Projectile QTaskType" after loading.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define PROJECTILELAUNCHER_NAME 32

struct AmmoType;
struct QReference;

struct PullPin {
    QTask tQTask;
    char zFireAnim1st[PROJECTILELAUNCHER_NAME];
    char zFireAnim3rd[PROJECTILELAUNCHER_NAME];
    float vExplodeTime;  // seconds, 4.0
};

struct ProjectileLauncher {
    QTask tQTask;
    uint8 isCreateOnRelease;
    int32 nAmmoTypeID;  // -1: none
    AmmoType* ptAmmoType;
    int32 nRoundsPerMinute;
    float vExplodeTime;     // seconds
    float vSpeed;           // metres per second
    float vEffectiveRange;  // metres
    float vMaxHoldTime;     // seconds, for the users of the weapon
    char zFireAnim1st[PROJECTILELAUNCHER_NAME];
    char zFireLastAnim1st[PROJECTILELAUNCHER_NAME];
    char zFireAnim3rd[PROJECTILELAUNCHER_NAME];
    char zFireLastAnim3rd[PROJECTILELAUNCHER_NAME];
    char zFireSound[PROJECTILELAUNCHER_NAME];
    char zFireHoldSound[PROJECTILELAUNCHER_NAME];
    char zFireReleaseSound[PROJECTILELAUNCHER_NAME];
    int32 eProjectileType;       // 512: none
    int32 eProjectileTypeInUse;  // the type of the parameter task
    QReference* ptProjectileParameters;
};

void PullPin_RegisterTaskType(void);
void PullPin_UnregisterTaskType(void);
uint16 PullPin_GetTaskType(void);
void ProjectileLauncher_RegisterTaskType(void);
void ProjectileLauncher_UnregisterTaskType(void);
uint16 ProjectileLauncher_GetTaskType(void);

// The projectile parameter task of a launcher, or null.
QTask* ProjectileLauncher_GetProjectileParameters(const ProjectileLauncher* ptLauncher);
// The ticks from one round to the next: 60 / rate seconds at 30 ticks a second, truncated.
int32 ProjectileLauncher_GetRoundDelay(const ProjectileLauncher* ptLauncher);
