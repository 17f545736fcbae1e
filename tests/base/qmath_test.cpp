#include "base/qmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math_test_support.h"

class QMathTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Math_InitTables(); }
};

TEST_F(QMathTest, FastSinHitsTheTableAndWrapsWholeTurns) {
    EXPECT_EQ(Real32_FastSin(0.f), 0.f);
    EXPECT_EQ(Real32_FastSin(MATH_SINE_STEP), (float)std::sin((double)MATH_SINE_STEP));
    EXPECT_EQ(Real32_FastSin(MATH_SINE_STEP), math_atSine[1].vValue);
    // 2*pi lands on index 4096, which is entry 0 again, up to the rounding of the index.
    EXPECT_NEAR(Real32_FastSin(6.2831855f), 0.f, 1e-6f);
    // The last entry interpolates towards entry 0.
    EXPECT_EQ(math_atSine[4095].vDelta, math_atSine[0].vValue - math_atSine[4095].vValue);
}

TEST_F(QMathTest, FastSinErrorWithinFirstTurnAndAfterManyTurns) {
    double vMaxError = 0.;
    for (int i = 0; i <= 200000; i++) {
        float vAngle = (float)(i * (6.283185307179586 / 200000.));
        vMaxError = std::fmax(vMaxError, std::fabs(Real32_FastSin(vAngle) - std::sin((double)vAngle)));
    }
    EXPECT_LT(vMaxError, 6e-7);
    // After 100 turns the float angle itself has lost precision: the error grows to about 5e-5.
    float vFar = (float)(100. * 6.283185307179586 + 0.5);
    double vFarError = std::fabs(Real32_FastSin(vFar) - std::sin(0.5));
    EXPECT_LT(vFarError, 1e-4);
    EXPECT_GT(vFarError, 6e-7);
}

TEST_F(QMathTest, FastSinStaysOnTheTableBeyondTheIntegerRangeOfSteps) {
    // From about 3.3e6 rad on, the angle in table steps no longer fits 32 bits. Such a float is a
    // whole number of steps, so the sine is the entry its low twelve bits name, never a value
    // outside [-1, 1].
    for (float vAngle : {3.3e6f, 4e6f, 1e7f, 1e9f, 1e20f, 1e35f}) {
        float vX = vAngle * MATH_SINE_STEPS_PER_RADIAN;
        ASSERT_EQ(vX, std::trunc(vX));
        float vExpected = math_atSine[Q_TruncToInt64(vX) & (MATH_SINE_ENTRIES - 1)].vValue;
        EXPECT_EQ(Real32_FastSin(vAngle), vExpected) << vAngle;
        EXPECT_LE(std::fabs(Real32_FastSin(vAngle)), 1.f) << vAngle;
    }
    // Whole steps far beyond 2^63 are multiples of 4096: entry 0.
    EXPECT_EQ(Real32_FastSin(1e35f), 0.f);
    EXPECT_TRUE(std::isnan(Real32_FastSin(std::numeric_limits<float>::infinity())));
}

TEST_F(QMathTest, FastASinEndsAndError) {
    EXPECT_EQ(Real32_FastASin(1.f), math_avASin[8192]);
    EXPECT_EQ(Real32_FastASin(1.f), 1.5707964f);
    EXPECT_EQ(Real32_FastASin(1.00005f), 1.5707964f);  // clamped
    EXPECT_EQ(Real32_FastASin(-1.f), -1.5707964f);
    EXPECT_EQ(Real32_FastASin(0.f), 0.f);
    EXPECT_EQ(Real32_FastACos(1.f), 0.f);
    double vInner = 0., vOuter = 0.;
    for (int i = -100000; i <= 100000; i++) {
        float v = (float)(i / 100000.);
        double vError = std::fabs(Real32_FastASin(v) - std::asin((double)v));
        if (std::fabs(v) <= 0.99f) vInner = std::fmax(vInner, vError);
        else vOuter = std::fmax(vOuter, vError);
    }
    EXPECT_LT(vInner, 3e-6);
    EXPECT_LT(vOuter, 0.006);
}

TEST_F(QMathTest, RationalACosBranchesAndError) {
    struct { float vIn; float vOut; } atCases[] = {
        {1.5f, 0.f}, {1.f, 0.f}, {-1.f, 3.1415927f}, {-2.f, 3.1415927f}, {0.f, 1.5707964f},
    };
    for (auto& t : atCases) EXPECT_EQ(Math_ACos(t.vIn), t.vOut) << t.vIn;
    // The branch edge takes the middle branch: pi/2 - x*P/Q.
    EXPECT_NEAR(Math_ACos(0.70710677f), 0.78539819f, 2e-7f);
    double vMaxError = 0.;
    for (int i = -100000; i <= 100000; i++) {
        float v = (float)(i / 100000.);
        vMaxError = std::fmax(vMaxError, std::fabs(Math_ACos(v) - std::acos((double)v)));
    }
    EXPECT_LT(vMaxError, 2.5e-7);  // 2e-7 plus the rounding of the result to float
}

TEST_F(QMathTest, ExactWrappersAndClamps) {
    EXPECT_EQ(Real32_Atan2(1.f, 0.f), 1.5707964f);
    EXPECT_EQ(Real32_Atan2(0.f, -1.f), 3.1415927f);
    EXPECT_EQ(Math_ASinClamped(2.f), 1.5707964f);
    EXPECT_EQ(Math_ASinClamped(-2.f), -1.5707964f);
    EXPECT_EQ(Math_ACosClampedDouble(-3.), std::acos(-1.));
    EXPECT_EQ(Math_ASinClampedDouble(3.), std::asin(1.));
    EXPECT_EQ(Real64_Atan2(1., 1.), std::atan2(1., 1.));
    EXPECT_EQ(Real32_Sqrt(2.f), (float)std::sqrt(2.));
    EXPECT_EQ(Real32_Pow(2.f, 10.f), 1024.f);
}

TEST_F(QMathTest, SignHelpers) {
    float v = -2.f;
    Real32_Abs(&v);
    EXPECT_EQ(v, 2.f);
    Real32_NegateIf(&v, 0);
    EXPECT_EQ(v, 2.f);
    Real32_NegateIf(&v, 7);
    EXPECT_EQ(v, -2.f);
    Real32_AbsOf(&v, -5.f);
    EXPECT_EQ(v, 5.f);
    double d = -1.5;
    Real64_Abs(&d);
    EXPECT_EQ(d, 1.5);
    Real64_NegateIf(&d, 1);
    EXPECT_EQ(d, -1.5);
    Real64_AbsOf(&d, -4.);
    EXPECT_EQ(d, 4.);
}

TEST_F(QMathTest, WrapAngleMovesByOneTurn) {
    struct { float vIn; float vOut; } atCases[] = {
        {-0.5f, 6.2831855f - 0.5f}, {6.2831855f, 0.f}, {7.f, 7.f - 6.2831855f}, {1.f, 1.f}, {0.f, 0.f},
    };
    for (auto& t : atCases) EXPECT_EQ(Real32_WrapAngle(t.vIn), t.vOut) << t.vIn;
}

#if Q_CHECKING
TEST_F(QMathTest, CheckingFlavourAssertsOnArgumentsOutOfRange) {
    struct { std::function<void()> fCall; const char* zExpression; } atCases[] = {
        {[] { Real32_FastSin(-0.1f); }, "vAngle >= 0.f"},
        {[] { Real32_FastASin(1.001f); }, "(vSin >= -(1.0001f)) && (vSin <= (1.0001f))"},
        {[] { Real32_Atan2(0.f, 0.f); }, "(vY!=0.0f) || (vX!=0.0f)"},
        {[] { Real64_Atan2(1., 0.); }, "vY != 0.0f"},
        {[] { Real32_WrapAngle(13.f); },
         "(vAngle > - (3.1415926535897932384626433832795f * 2.f)) && (vAngle < 2.0f * (3.1415926535897932384626433832795f * 2.f))"},
    };
    for (auto& t : atCases) EXPECT_NE(StopTextOf(t.fCall).find(AssertionText(t.zExpression)), std::string::npos) << t.zExpression;
    EXPECT_NE(StopTextOf([] { Real32_FastSin(-1.f); }).find("Real32_FastSin() requires a positive angle"), std::string::npos);
}
#else
TEST_F(QMathTest, GameFlavourStaysInsideTheTablesOnBadArguments) {
    // No assertions here: a negative angle still wraps into the table, NaN reads no entry.
    EXPECT_NEAR(Real32_FastSin(-MATH_SINE_STEP * 4096.f + MATH_SINE_STEP), math_atSine[1].vValue, 1e-6f);
    EXPECT_TRUE(std::isnan(Real32_FastASin(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(Real32_FastASin(5.f), 1.5707964f);
    (void)Real32_FastSin(std::numeric_limits<float>::quiet_NaN());
}
#endif
