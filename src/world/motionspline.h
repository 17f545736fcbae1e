// The motion spline: a cubic curve in three coordinates between a start and an end point with given
// tangents over a number of ticks, read with linear extrapolation before its start and after its end.
// Remote players glide along it between network updates; the tick unit is the caller's.
#pragma once

#include "base/qtypes.h"

struct MotionSpline {
    double atCubic[3][4];  // per coordinate c0 + c1 u + c2 u^2 + c3 u^3, u = ticks since the start
    int32 nDuration;       // -1: never set; valid when > 0
    int32 nStartTick;
};

enum {
    SPLINE_READ_AUTOMATIC = 0,
    SPLINE_READ_EXTRAPOLATE_AFTER = 1,
    SPLINE_READ_EXTRAPOLATE_BEFORE = 2,
};

// The "Emergency fix" lines of Spline_Initialize go to the world's slot pfNetLog (the multiplayer
// log in the game), to standard error without one.

// Hermite curve from vStart to vEnd (tangents in units per tick); a duration of 0 or less becomes 1
// and a start tick below 0 becomes 1, each with a log line. Returns the start tick.
int32 Spline_Initialize(MotionSpline* ptSpline, const double* vStart, const double* vStartTangent, const double* vEnd,
                        const double* vEndTangent, int32 nDuration, int32 nStartTick);
// Reads at nTick by the read type and rebuilds from there to the new end, starting at nTick.
void Spline_Restart(int32 eReadType, MotionSpline* ptSpline, int32 nTick, const double* vEnd, const double* vEndTangent,
                    int32 nDuration);
void Spline_GetPosition(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity);
void Spline_Read(const MotionSpline* ptSpline, int32 nTick, int32 eReadType, double* pvPosition, double* pvVelocity);
// Spline_Read at the engine clock in milliseconds (Timer_GetTime), the network users' tick unit.
void Spline_ReadNow(const MotionSpline* ptSpline, int32 eReadType, double* pvPosition, double* pvVelocity);
void Spline_EvaluateCubic(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity);
void Spline_ExtrapolateBefore(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity);
// Extrapolates at most five durations past the start (four past the end).
void Spline_ExtrapolateAfter(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity);
// A velocity shorter than 1.0 unit per tick is returned as zero.
void Spline_GetVelocity(const MotionSpline* ptSpline, double vU, double* pvVelocity);
void Spline_Reset(MotionSpline* ptSpline);
int Spline_IsValid(const MotionSpline* ptSpline);
int32 Spline_GetStartTick(const MotionSpline* ptSpline);
