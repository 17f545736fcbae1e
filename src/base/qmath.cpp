// Scalar math: checked wrappers of the standard functions and the fast sine / arc sine tables.
// The tables are written once by Math_InitTables at start-up and only read afterwards, so every
// function here may be called from any thread after that.
#include "base/qmath.h"

#include <cmath>

MathSineEntry math_atSine[MATH_SINE_ENTRIES];
float math_avASin[MATH_ASIN_ENTRIES];

/*
==============================================================================
FAST TABLES
==============================================================================
*/

void Math_InitTables(void) {
    for (int32 i = 0; i < MATH_SINE_ENTRIES; i++) {
        // The step is rounded to float first, and so is the product: the table holds the sine of
        // exactly the angle a float computation of i * step gives.
        float vAngle = (float)i * MATH_SINE_STEP;
        math_atSine[i].vValue = (float)std::sin((double)vAngle);
    }
    for (int32 i = 0; i < MATH_SINE_ENTRIES; i++) {
        // The last entry interpolates towards entry 0: one table covers one whole turn.
        math_atSine[i].vDelta = math_atSine[(i + 1) & (MATH_SINE_ENTRIES - 1)].vValue - math_atSine[i].vValue;
    }
    for (int32 k = 0; k < MATH_ASIN_ENTRIES; k++) {
        math_avASin[k] = Math_ASinClamped((float)(k + k) / 8192.f - 1.f);
    }
}

void Math_ExitTables(void) {}

float Math_FastSinOfWholeSteps(float vSteps) {
    // sin of an infinite angle has no value; NaN stays NaN.
    if (!std::isfinite(vSteps)) return vSteps - vSteps;
    // A float this large is a whole number of steps, so there is no fraction. Its low twelve bits
    // name the entry; past the 64-bit range it is a multiple of 4096 steps, and the invalid value
    // the truncation gives there has low bits 0 as well: entry 0.
    int64 nSteps = Q_TruncToInt64(vSteps);
    return math_atSine[nSteps & (MATH_SINE_ENTRIES - 1)].vValue;
}

float Real32_FastASin(float vSin) {
    QASSERT((vSin >= -(1.0001f)) && (vSin <= (1.0001f)));
    // NaN would index far outside the table; it gives NaN instead.
    if (vSin != vSin) return vSin;
    if (vSin < -1.f) vSin = -1.f;
    if (vSin > 1.f) vSin = 1.f;
    // The index and the interpolation are carried in double: a float sum vSin + 1 would lose
    // most of the fraction near the ends.
    double vX = ((double)vSin + 1.) * 0.5 * 8192.;
    int32 nIndex = Q_TruncToInt(vX);
    double vFraction = vX - (double)nIndex;
    // Exactly 1 lands on the last entry; there is no next entry to interpolate towards.
    if (nIndex == MATH_ASIN_ENTRIES - 1) return math_avASin[nIndex];
    return (float)(math_avASin[nIndex] + ((double)math_avASin[nIndex + 1] - math_avASin[nIndex]) * vFraction);
}

float Real32_FastACos(float vCos) {
    return 1.5707964f - Real32_FastASin(vCos);
}

// P/Q approximates asin(u)/u for u*u = t. The constants are 32-bit floats; the arithmetic is
// carried in double so that only the final rounding to float is left of the cancellation in
// 1 - x*x near the ends.
static inline double Math_ASinRatio(double vT) {
    double vP = (double)-65.9619f + (double)75.477394f * vT - (double)17.736614f * vT * vT;
    double vQ = (double)-65.9619f + (double)86.47111f * vT - (double)27.202414f * vT * vT + vT * vT * vT;
    return vP / vQ;
}

float Math_ACos(float vValue) {
    double vX = vValue;
    if (vX > (double)0.70710677f) {
        if (vX > 1.) vX = 1.;
        double vT = 1. - vX * vX;
        return (float)(std::sqrt(vT) * Math_ASinRatio(vT));
    }
    if (vX >= (double)-0.70710677f) {
        return (float)((double)1.5707964f - vX * Math_ASinRatio(vX * vX));
    }
    if (vX < -1.) vX = -1.;
    double vT = 1. - vX * vX;
    return (float)((double)3.1415927f - std::sqrt(vT) * Math_ASinRatio(vT));
}

/*
==============================================================================
EXACT FUNCTIONS
==============================================================================
*/

float Real32_Sin(float vAngle) { return (float)std::sin((double)vAngle); }
float Real32_Cos(float vAngle) { return (float)std::cos((double)vAngle); }
float Real32_Tan(float vAngle) { return (float)std::tan((double)vAngle); }
float Real32_Atan(float vValue) { return (float)std::atan((double)vValue); }

float Real32_Atan2(float vY, float vX) {
    QASSERT((vY!=0.0f) || (vX!=0.0f));
    return (float)std::atan2((double)vY, (double)vX);
}

float Real32_Sqrt(float vValue) { return (float)std::sqrt((double)vValue); }
float Real32_Pow(float vBase, float vExponent) { return (float)std::pow((double)vBase, (double)vExponent); }
float Real32_Log(float vValue) { return (float)std::log((double)vValue); }

float Math_ASinClamped(float vValue) {
    if (vValue < -1.f) vValue = -1.f;
    if (vValue > 1.f) vValue = 1.f;
    return (float)std::asin((double)vValue);
}

double Real64_Sin(double vAngle) { return std::sin(vAngle); }
double Real64_Cos(double vAngle) { return std::cos(vAngle); }
double Real64_Tan(double vAngle) { return std::tan(vAngle); }
double Real64_Atan(double vValue) { return std::atan(vValue); }

double Real64_Atan2(double vX, double vY) {
    QASSERT(vY != 0.0f);
    return std::atan2(vX, vY);
}

double Real64_Sqrt(double vValue) { return std::sqrt(vValue); }
double Real64_Pow(double vBase, double vExponent) { return std::pow(vBase, vExponent); }
double Real64_Log(double vValue) { return std::log(vValue); }

double Math_ASinClampedDouble(double vValue) {
    if (vValue < -1.) vValue = -1.;
    if (vValue > 1.) vValue = 1.;
    return std::asin(vValue);
}

double Math_ACosClampedDouble(double vValue) {
    if (vValue < -1.) vValue = -1.;
    if (vValue > 1.) vValue = 1.;
    return std::acos(vValue);
}

/*
==============================================================================
SIGNS AND ANGLES
==============================================================================
*/

void Real32_Abs(float* pvValue) {
    if (*pvValue < 0.f) *pvValue = -*pvValue;
}

void Real32_AbsOf(float* pvValue, float vValue) {
    *pvValue = vValue < 0.f ? -vValue : vValue;
}

void Real32_NegateIf(float* pvValue, int isNegate) {
    if (isNegate) *pvValue = -*pvValue;
}

void Real64_Abs(double* pvValue) {
    if (*pvValue < 0.) *pvValue = -*pvValue;
}

void Real64_AbsOf(double* pvValue, double vValue) {
    *pvValue = vValue < 0. ? -vValue : vValue;
}

void Real64_NegateIf(double* pvValue, int isNegate) {
    if (isNegate) *pvValue = -*pvValue;
}

float Real32_WrapAngle(float vAngle) {
    QASSERT((vAngle > - (3.1415926535897932384626433832795f * 2.f)) && (vAngle < 2.0f * (3.1415926535897932384626433832795f * 2.f)));
    if (vAngle < 0.f) return vAngle + 6.2831855f;
    if (vAngle >= 6.2831855f) return vAngle - 6.2831855f;
    return vAngle;
}
