// Keyframe bracketing by time of day, one walk over the children of the owning task.
#include "environment/timekeys.h"

#include <cstring>

// The offset counts bytes from the start of the task; memcpy reads the float there without
// aliasing or alignment assumptions.
static float TimeKeys_Time(QTask* p, int32 nOffset) {
    float v;
    memcpy(&v, reinterpret_cast<const char*>(p) + nOffset, sizeof(v));
    return v;
}

TimeKeys TimeKeys_Find(QTask* ptParent, uint16 eType, int32 nTimeOffset, float t) {
    TimeKeys k = {nullptr, nullptr, 0.0f};
    float vBefore = 0.0f, vAfter = 0.0f;
    for (QTask* p = QTask_GetFirstChildOfType(ptParent, eType); p; p = QTask_GetNextSiblingOfType(p, eType)) {
        float v = TimeKeys_Time(p, nTimeOffset);
        // Equal times leave the walk here, so both brackets stay strictly apart from t and the
        // division below never has a zero divisor.
        if (v == t) return {p, nullptr, 0.0f};
        if (v < t && (!k.ptBefore || v > vBefore)) k.ptBefore = p, vBefore = v;
        if (v > t && (!k.ptAfter || v < vAfter)) k.ptAfter = p, vAfter = v;
    }
    // Keyframes at 6 and 18 with t = 9 give 3 / 12 = 0.25. A lone later keyframe moves to
    // ptBefore.
    if (k.ptBefore && k.ptAfter) k.vBlend = (t - vBefore) / (vAfter - vBefore);
    else if (!k.ptBefore) k.ptBefore = k.ptAfter, k.ptAfter = nullptr;
    return k;
}

int TimeKeys_Range(QTask* ptParent, uint16 eType, int32 nTimeOffset, float* pvEarliest, float* pvLatest) {
    int isAny = 0;
    for (QTask* p = QTask_GetFirstChildOfType(ptParent, eType); p; p = QTask_GetNextSiblingOfType(p, eType)) {
        float v = TimeKeys_Time(p, nTimeOffset);
        if (!isAny || v < *pvEarliest) *pvEarliest = v;
        if (!isAny || v > *pvLatest) *pvLatest = v;
        isAny = 1;
    }
    return isAny;
}

// f is not clamped. avOut may be avA or avB itself.
void TimeKeys_Lerp(float* avOut, const float* avA, const float* avB, float f, int32 n) {
    for (int32 i = 0; i < n; i++) avOut[i] = avA[i] + (avB[i] - avA[i]) * f;
}
