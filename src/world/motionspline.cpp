// Motion splines: building the cubic Hermite curve, reading it inside its span and extrapolating it
// linearly outside, with the velocity snapped to zero below one unit per tick so that a player at
// rest does not drift.
#include "world/motionspline.h"

#include <cmath>
#include <cstdio>

#include "app/timer.h"
#include "base/error.h"
#include "world/worldslots.h"

// Turns two end points and two tangents into polynomial coefficients per axis, then answers
// position and velocity queries for a given tick. Spline_Initialize fills the MotionSpline;
// Spline_Read picks the cubic or one of the two straight continuations, which share Spline_CubicAt
// and Spline_GetVelocity. Spline_Restart joins both halves: it samples the running curve and
// begins the next one at that sample, so a new target causes no jump in position. A spline has to
// be initialised before it is read.
static void Spline_Log(const char* zText) {
    if (void (*pfLog)(const char*) = World_GetSlots()->pfNetLog)
        pfLog(zText);
    else
        std::fputs(zText, stderr);
}

int32 Spline_Initialize(MotionSpline* ptSpline, const double* vStart, const double* vStartTangent, const double* vEnd,
                        const double* vEndTangent, int32 nDuration, int32 nStartTick) {
    char zLine[96];
    if (nDuration <= 0) {
        std::snprintf(zLine, sizeof zLine, "Spline_Initialize: Emergency fix. a was %d. Set to 1.\n", nDuration);
        Spline_Log(zLine);
        // The duration is a divisor below, so zero must not get through.
        nDuration = 1;
    }
    if (nStartTick < 0) {
        std::snprintf(zLine, sizeof zLine, "Spline_Initialize: Emergency fix. t0 was %d. Set to 1\n", nStartTick);
        Spline_Log(zLine);
        nStartTick = 1;
    }
    double a = nDuration;
    for (int i = 0; i < 3; i++) {
        double p0 = vStart[i], p1 = vEnd[i], m0 = vStartTangent[i], m1 = vEndTangent[i];
        ptSpline->atCubic[i][0] = p0;
        ptSpline->atCubic[i][1] = m0;
        // These two coefficients make the curve arrive at p1 with slope m1 when u = a. With p0 =
        // 0, p1 = 100, both tangents 0 and a = 10 they are 3 and -0.2: u = 10 gives 300 - 200 =
        // 100, with slope 60 - 60 = 0.
        ptSpline->atCubic[i][2] = 3.0 * (p1 - p0) / (a * a) - (2.0 * m0 + m1) / a;
        ptSpline->atCubic[i][3] = 2.0 * (p0 - p1) / (a * a * a) + (m0 + m1) / (a * a);
    }
    ptSpline->nDuration = nDuration;
    ptSpline->nStartTick = nStartTick;
    return nStartTick;
}

static void Spline_CubicAt(const MotionSpline* ptSpline, double u, double* pvPosition) {
    for (int i = 0; i < 3; i++) {
        const double* c = ptSpline->atCubic[i];
        pvPosition[i] = c[0] + u * (c[1] + u * (c[2] + u * c[3]));
    }
}

void Spline_GetVelocity(const MotionSpline* ptSpline, double vU, double* pvVelocity) {
    for (int i = 0; i < 3; i++) {
        const double* c = ptSpline->atCubic[i];
        pvVelocity[i] = c[1] + 2.0 * c[2] * vU + 3.0 * c[3] * vU * vU;
    }
    double vLength2 = pvVelocity[0] * pvVelocity[0] + pvVelocity[1] * pvVelocity[1] + pvVelocity[2] * pvVelocity[2];
    // The squared length serves because the limit is 1: (0.6, 0.6, 0) gives 0.72 and becomes zero,
    // (0.8, 0.8, 0) gives 1.28 and stays. Both extrapolations use this result, so a slow end holds
    // its position.
    if (vLength2 < 1.0) pvVelocity[0] = pvVelocity[1] = pvVelocity[2] = 0.0;
}

void Spline_EvaluateCubic(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity) {
    double u = (double)nTick - (double)ptSpline->nStartTick;
    Spline_CubicAt(ptSpline, u, pvPosition);
    Spline_GetVelocity(ptSpline, u, pvVelocity);
}

void Spline_ExtrapolateBefore(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity) {
    double u = (double)nTick - (double)ptSpline->nStartTick;
    Spline_CubicAt(ptSpline, 0.0, pvPosition);
    Spline_GetVelocity(ptSpline, 0.0, pvVelocity);
    // Before the start u is negative, so this steps back along the start tangent: 10 ticks early
    // at 5 units per tick is 50 units behind the start point.
    for (int i = 0; i < 3; i++) pvPosition[i] += pvVelocity[i] * u;
}

void Spline_ExtrapolateAfter(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity) {
    double a = ptSpline->nDuration;
    double u = (double)nTick - (double)ptSpline->nStartTick;
    // With a duration of 200, a read 2000 ticks after the start is held at 1000, which leaves 800
    // ticks of travel beyond the end point.
    if (u > 5.0 * a) u = 5.0 * a;
    Spline_CubicAt(ptSpline, a, pvPosition);
    Spline_GetVelocity(ptSpline, a, pvVelocity);
    for (int i = 0; i < 3; i++) pvPosition[i] += pvVelocity[i] * (u - a);
}

void Spline_GetPosition(const MotionSpline* ptSpline, int32 nTick, double* pvPosition, double* pvVelocity) {
    if (nTick < ptSpline->nStartTick)
        Spline_ExtrapolateBefore(ptSpline, nTick, pvPosition, pvVelocity);
    else if ((int64)nTick > (int64)ptSpline->nStartTick + ptSpline->nDuration)
        Spline_ExtrapolateAfter(ptSpline, nTick, pvPosition, pvVelocity);
    else
        Spline_EvaluateCubic(ptSpline, nTick, pvPosition, pvVelocity);
}

void Spline_Read(const MotionSpline* ptSpline, int32 nTick, int32 eReadType, double* pvPosition, double* pvVelocity) {
    switch (eReadType) {
        case SPLINE_READ_AUTOMATIC: Spline_GetPosition(ptSpline, nTick, pvPosition, pvVelocity); return;
        case SPLINE_READ_EXTRAPOLATE_AFTER: Spline_ExtrapolateAfter(ptSpline, nTick, pvPosition, pvVelocity); return;
        case SPLINE_READ_EXTRAPOLATE_BEFORE: Spline_ExtrapolateBefore(ptSpline, nTick, pvPosition, pvVelocity); return;
        default: Error_FatalExit("Unknow spline read type used");
    }
}

void Spline_ReadNow(const MotionSpline* ptSpline, int32 eReadType, double* pvPosition, double* pvVelocity) {
    Spline_Read(ptSpline, (int32)Timer_GetTime(), eReadType, pvPosition, pvVelocity);
}

void Spline_Restart(int32 eReadType, MotionSpline* ptSpline, int32 nTick, const double* vEnd, const double* vEndTangent,
                    int32 nDuration) {
    double vPosition[3], vVelocity[3];
    // The sample goes into locals first, since Spline_Initialize overwrites the coefficients it
    // was read from.
    Spline_Read(ptSpline, nTick, eReadType, vPosition, vVelocity);
    Spline_Initialize(ptSpline, vPosition, vVelocity, vEnd, vEndTangent, nDuration, nTick);
}

void Spline_Reset(MotionSpline* ptSpline) { ptSpline->nDuration = -1; }

int Spline_IsValid(const MotionSpline* ptSpline) { return ptSpline->nDuration > 0; }

int32 Spline_GetStartTick(const MotionSpline* ptSpline) { return ptSpline->nStartTick; }
