// The medipack: a fire type of a weapon type, the medical kit a human carries like a weapon. Each
// round the human uses heals a share of the human's largest damage, at most one round per
// 60 / "Rounds Per minute" seconds; a human without damage uses no round. It has its own first-
// and third-person animations (use, hold, release) and sounds.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define MEDIPACK_NAME 32

struct Medipack {
    QTask tQTask;
    float vHealFactor;  // of the human's largest damage, per round
    int32 nRoundsPerMinute;
    int32 nAmmoType;  // -1 for none
    char zFireAnim1st[MEDIPACK_NAME];
    char zFireHoldAnim1st[MEDIPACK_NAME];
    char zFireReleaseAnim1st[MEDIPACK_NAME];
    char zFireAnim3rd[MEDIPACK_NAME];
    char zFireHoldAnim3rd[MEDIPACK_NAME];
    char zFireReleaseAnim3rd[MEDIPACK_NAME];
    char zFireSound[MEDIPACK_NAME];
    char zHoldSound[MEDIPACK_NAME];
    char zReleaseSound[MEDIPACK_NAME];
};

void Medipack_RegisterTaskType(void);
void Medipack_UnregisterTaskType(void);
uint16 Medipack_GetTaskType(void);

// The ticks from one round to the next: 60 / rate seconds at 30 ticks a second, truncated (a rate
// below 1 counts as 1 round a minute).
int32 Medipack_GetRoundDelay(const Medipack* ptMedipack);
