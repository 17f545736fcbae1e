// Time-of-day keyframes shared by the flat sky, the global light and the directional lights: a
// value at time t is the keyframe's at exactly t, else the blend of the latest keyframe before t
// and the earliest after it, else the single nearest one; nothing is extrapolated.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct TimeKeys {
    QTask* ptBefore;  // the exact keyframe, or the latest before t; null when none
    QTask* ptAfter;   // the earliest after t; null for an exact match or when none
    float vBlend;     // share of ptAfter when both exist
};

// Brackets t among the children of eType of ptParent, whose time is the float at nTimeOffset.
// Of keyframes with equal times the first in child order counts.
TimeKeys TimeKeys_Find(QTask* ptParent, uint16 eType, int32 nTimeOffset, float t);
// The children's earliest and latest times; false when there is no child of the type.
int TimeKeys_Range(QTask* ptParent, uint16 eType, int32 nTimeOffset, float* pvEarliest, float* pvLatest);
// a + (b - a) * f for n floats.
void TimeKeys_Lerp(float* avOut, const float* avA, const float* avB, float f, int32 n);
