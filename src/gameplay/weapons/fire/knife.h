// The knife: the melee fire type. A stab tries a fan of short traces in front of the owner and
// hits the first thing one of them touches, with a damage factor, a hit sound and a fixed delay
// before the next stab.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

#define KNIFE_ANIMS 3
#define KNIFE_NAME 32
#define KNIFE_REACH 12288.0  // 3 m in world units
#define KNIFE_MAX_TRACES 64

struct Knife {
    QTask tQTask;
    int32 nTraces;        // 3
    float vTraceFOV;      // 30 degrees
    float vDamageFactor;  // 0.3
    float vDelay;         // 0.5 s
    int32 nFireAnims;     // non-empty first-person names, at most 3
    char azFireAnim1st[KNIFE_ANIMS][KNIFE_NAME];
    char zFireAnim3rd[KNIFE_NAME];
    char zFireSound[KNIFE_NAME];
};

void Knife_RegisterTaskType(void);
void Knife_UnregisterTaskType(void);
uint16 Knife_GetTaskType(void);

// The angles (radians) the fan tries, in order: from -FOV/2 in steps of FOV/traces; at most nMax
// are written, the count is returned (0 for no traces).
int32 Knife_GetTraceAngles(const Knife* ptKnife, float* avAngles, int32 nMax);
