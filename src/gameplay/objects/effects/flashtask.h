// Light flashes: a point light whose colour and range run through a list of keys, each blended
// into the next over its duration in ticks. The flash deletes itself, with its light, once its
// last key is reached; a last key of duration -1 starts it again from the first key.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct PointlightDynCubeObj;
struct World;

struct FlashKey {
    float vRed, vGreen, vBlue;
    int32 nDuration;  // ticks; -1 on the last key repeats the flash
    float vRange;     // world units
};

struct FlashTask {
    QTask tQTask;
    PointlightDynCubeObj* ptLight;
    World* ptWorld;
    Vector3d tPosition;
    const FlashKey* atKey;  // the caller's table, kept for the flash's life
    int32 nKeys;
    int32 nNextKey;
    int32 nTick;       // within the current step
    uint8 isRestart;
    float avColour[3];
    float avColourStep[3];
    float avWorking[3];
    float vRangeStep;
    float vRange;
};

void FlashTask_RegisterTaskType(void);
void FlashTask_UnregisterTaskType(void);
uint16 FlashTask_GetTaskType(void);
// A flash under ptParent at the position; the keys must outlive it. Null without keys.
FlashTask* FlashTask_Create(QTask* ptParent, World* ptWorld, const Vector3d* ptPosition, const FlashKey* atKey,
                            int32 nKeys);
void FlashTask_SetPosition(FlashTask* ptFlash, const Vector3d* ptPosition);
