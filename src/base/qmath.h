// Scalar layer of the float-math module: single- and double-precision wrappers of the standard
// functions with the engine's argument checks, sign helpers, the angle wrap, and the fast table
// sine and arc sine plus a rational arc cosine for per-frame code.
#pragma once

#include "base/error.h"
#include "base/qtypes.h"

#define MATH_SINE_ENTRIES 4096
#define MATH_ASIN_ENTRIES 8193

// 2*pi/4096 and its inverse as the tables use them (32-bit floats).
#define MATH_SINE_STEP 0.0015339808f
#define MATH_SINE_STEPS_PER_RADIAN 651.8986f

// One sine table entry: the value and the difference to the next entry, so the lookup needs one
// load pair and no subtraction.
struct MathSineEntry {
    float vValue;
    float vDelta;
};

// The tables are zero until Math_InitTables has run and read-only afterwards. They are visible
// here only so that Real32_FastSin can be inlined into per-individual loops.
extern MathSineEntry math_atSine[MATH_SINE_ENTRIES];
extern float math_avASin[MATH_ASIN_ENTRIES];

// Fills both tables; called once at engine start-up, before any task runs.
void Math_InitTables(void);
// Nothing to free: the tables are static.
void Math_ExitTables(void);

// Real32_FastSin of an angle whose count of table steps lies outside the 32-bit range (or is not
// finite); kept out of line, since per-frame angles never get there.
float Math_FastSinOfWholeSteps(float vSteps);

// Table sine of an angle of 0 or more (any number of turns); within 6e-7 of sin in the first turn.
inline float Real32_FastSin(float vAngle) {
    QASSERT_TEXT(vAngle >= 0.f, "Real32_FastSin() requires a positive angle");
    float vX = vAngle * MATH_SINE_STEPS_PER_RADIAN;
    int32 nIndex = Q_TruncToInt(vX);
    // More steps than 32 bits hold truncate to the invalid value, and the fraction would be
    // billions; such angles (or NaN) take the whole-step lookup.
    if (nIndex == INT32_MIN) return Math_FastSinOfWholeSteps(vX);
    float vFraction = vX - (float)nIndex;
    // The low twelve bits wrap any number of turns into the table.
    const MathSineEntry& tEntry = math_atSine[nIndex & (MATH_SINE_ENTRIES - 1)];
    return tEntry.vValue + vFraction * tEntry.vDelta;
}

// Table arc sine of a value in [-1.0001, 1.0001] (clamped to [-1, 1]); an angle in [-pi/2, pi/2].
float Real32_FastASin(float vSin);
// pi/2 - Real32_FastASin(value).
float Real32_FastACos(float vCos);
// Arc cosine in [0, pi] from a rational approximation (within 2e-7; needs no table).
float Math_ACos(float vValue);

// Exact single-precision functions: the standard double function, rounded to float.
float Real32_Sin(float vAngle);
float Real32_Cos(float vAngle);
float Real32_Tan(float vAngle);
float Real32_Atan(float vValue);
// atan2 with vY the sine side and vX the cosine side, in (-pi, pi]; both 0 is an assertion.
float Real32_Atan2(float vY, float vX);
float Real32_Sqrt(float vValue);
float Real32_Pow(float vBase, float vExponent);
float Real32_Log(float vValue);
// Arc sine of the value clamped to [-1, 1].
float Math_ASinClamped(float vValue);

// Exact double-precision functions.
double Real64_Sin(double vAngle);
double Real64_Cos(double vAngle);
double Real64_Tan(double vAngle);
double Real64_Atan(double vValue);
// atan2 with vX the sine side and vY the cosine side; a zero cosine side is an assertion, since
// callers handle that case themselves.
double Real64_Atan2(double vX, double vY);
double Real64_Sqrt(double vValue);
double Real64_Pow(double vBase, double vExponent);
double Real64_Log(double vValue);
double Math_ASinClampedDouble(double vValue);
double Math_ACosClampedDouble(double vValue);

// Sign helpers: absolute value in place, absolute value of another value, negate on a flag.
void Real32_Abs(float* pvValue);
void Real32_AbsOf(float* pvValue, float vValue);
void Real32_NegateIf(float* pvValue, int isNegate);
void Real64_Abs(double* pvValue);
void Real64_AbsOf(double* pvValue, double vValue);
void Real64_NegateIf(double* pvValue, int isNegate);

// Wraps an angle in (-2*pi, 4*pi) into [0, 2*pi) by one turn at most.
float Real32_WrapAngle(float vAngle);
