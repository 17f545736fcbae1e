// Wind: the level's wind field that bends vegetation. A constant strength plus a main oscillation
// and clamped gusts, each the sum of two sine waves, travel along the wind direction. One `Wind`
// task is in force at a time (the first created); its Run handler advances the wind clock.
//
// Readers (the forest renderer) ask once per tree with `Wind_Prepare` and then for each vertex with
// `Wind_Displacement`; `Wind_GetInForce` says whether there is a wind at all.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

struct Wind {
    QTask tQTask;
    uint8 isPreview;
    float vConstantStrength;
    float vMainAmplitude, vMainFrequency;
    float vGustAmplitude, vGustFrequency;
    float vGustLowerClamp, vGustUpperClamp;
    float vPhaseShift;  // radians, between the two morph channels
    float vWavelength;
    float vDirection;  // radians
    float vSecondMainFrequency, vSecondGustFrequency;
    float avGradient[2];
    float vCos, vSin;
};

void Wind_RegisterTaskType(void);
void Wind_UnregisterTaskType(void);
uint16 Wind_GetType(void);
// The wind in force, or null.
Wind* Wind_GetInForce(void);
// The wind clock in seconds (advanced by the Run handler of the wind in force).
float Wind_GetClock(void);
void Wind_SetClock(float vSeconds);

// The wind of both morph channels at phase time t; zeros without a wind in force.
void Wind_Sample(float* avOut, float t);
// Prepares the samples for a tree at (x, y) whose extent along the wind is twice vHalfLength.
void Wind_Prepare(const Vector3d* ptPosition, float vHalfLength);
// The displacement of a vertex for channel 0 or 1 of the prepared tree; (0, 0, 0) without a wind.
void Wind_Displacement(Vector3* ptOut, const Vector3* ptVertex, int32 nChannel);
