/*
 * Runs the float and double vector routines on small inputs with results worked out by hand, and
 * compares them exactly where the values fit in binary and with a tolerance where rounding enters.
 * Two tests add random sweeps, whose fixed seeds make a failure repeatable. The tests build their
 * vectors locally and don't depend on each other's order. The last one also uses the current
 * transform, state held outside the vectors, which a Math_SetCurrentTransform call must set before
 * a TransformByCurrent call reads it.
 */
#include "base/vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/matrix3.h"
#include "base/qmath.h"
#include "math_test_support.h"

TEST(Vector3, NormalizeLeavesTheZeroVectorAlone) {
    Vector3 v = {0.f, 0.f, 0.f};
    // An empty stop text means that no assertion fired, so a zero length passes through without a
    // stop.
    std::string zStop = StopTextOf([&] { Vector3_Normalize(&v); });
    EXPECT_EQ(zStop, "");
    EXPECT_TRUE(Vector3_IsZero(&v));
    Vector3 w = {3.f, 0.f, 4.f};
    Vector3_Normalize(&w);
    // The length is 5, giving 3/5 and 4/5; neither is exact in float, hence the tolerance.
    ExpectVectorNear(w, {0.6f, 0.f, 0.8f}, 1e-7f);
    Vector3_SetLength(&w, 10.f);
    ExpectVectorNear(w, {6.f, 0.f, 8.f}, 1e-6f);
}

#if Q_CHECKING
TEST(Vector3, EveryOtherNormaliseOfZeroFailsTheLengthAssertion) {
    // Each row pairs a call with the expression its assertion must report. The last three rows
    // pass a null pointer instead of a zero vector. std::function is needed because each lambda
    // has its own type.
    struct { std::function<void()> fCall; const char* zExpression; } atCases[] = {
        {[] { Vector3 v = {0, 0, 0}; Vector3_SetLength(&v, 1.f); }, "vLen != 0.0f"},
        {[] { Vector2 v = {0, 0}; Vector2_Normalize(&v); }, "vLen != 0.0f"},
        {[] { Vector2 v = {0, 0}; Vector2_SetLength(&v, 2.f); }, "vLen != 0.0f"},
        {[] { Vector3d v = {0, 0, 0}; Math_Vec3dNormalize(&v); }, "vLen != 0."},
        {[] { Vector3d v = {0, 0, 0}; Math_Vec3dSetLength(&v, 1.); }, "vLen != 0."},
        {[] { Vector2d v = {0, 0}; Math_Vec2dNormalize(&v); }, "vLen != 0."},
        {[] { Vector2d v = {0, 0}; Math_Vec2dSetLength(&v, 1.); }, "vLen != 0."},
        {[] { Vector3_Zero(nullptr); }, "ptDest"},
        {[] { Vector3 v; Vector3_FromInt(&v, nullptr); }, "ptSource"},
        {[] { Vector3 v = {1, 0, 0}; float g; Math_VectorToAngles(&v, nullptr, &g); }, "pvBeta"},
    };
    // A search is enough because the stop text may hold more than the assertion's own text.
    for (auto& t : atCases) EXPECT_NE(StopTextOf(t.fCall).find(AssertionText(t.zExpression)), std::string::npos) << t.zExpression;
}
#endif

TEST(Vector3, AngleBetweenVectors) {
    Vector3 tX = {1, 0, 0}, tNegX = {-1, 0, 0}, tY = {0, 2, 0}, tZero = {0, 0, 0};
    // A zero vector has no direction, so the angle is defined as 0 instead of the NaN that
    // dividing by its length would give.
    EXPECT_EQ(Vector3_Angle(&tX, &tZero), 0.f);
    EXPECT_EQ(Vector3_Angle(&tZero, &tY), 0.f);
    EXPECT_EQ(Vector3_Angle(&tX, &tX), 0.f);
    EXPECT_EQ(Vector3_Angle(&tX, &tNegX), 3.1415927f);
    EXPECT_FLOAT_EQ(Vector3_Angle(&tX, &tY), 1.5707964f);
    // Lengths rounded to float can leave the cosine just inside +-1: the arc cosine stays finite.
    Vector3 tA = {0.1f, 0.2f, 0.3f}, tB = {0.2f, 0.4f, 0.6f};
    // The tolerance is wide because the arc cosine is steep near 1: a cosine one float step below
    // 1, about 6e-8 less, already gives an angle near 3.5e-4.
    EXPECT_NEAR(Vector3_Angle(&tA, &tB), 0.f, 1e-3f);

    Vector3d tDX = {1, 0, 0}, tDNegX = {-3, 0, 0}, tDZero = {0, 0, 0};
    double vPi = Math_Vec3dAngleBetween(&tDX, &tDNegX);
    // Opposite vectors give a double three steps above M_PI, as the next check spells out, so a
    // caller can't assume the result is at most M_PI.
    EXPECT_EQ(vPi, 3.1415926535897944);
    EXPECT_EQ(vPi, std::nextafter(std::nextafter(std::nextafter(M_PI, 4.), 4.), 4.));
    EXPECT_EQ(Math_Vec3dAngleBetween(&tDX, &tDZero), 0.);
}

TEST(Vector3, FastLengthEstimate) {
    // The estimate is the largest absolute component plus 0.41421357 times the middle one plus
    // 0.31783724 times the smallest. For (-1, 2, -3) that is 3 + 0.828 + 0.318 = 4.146, against a
    // true length of 3.742.
    struct { Vector3 v; float vLength; } atCases[] = {
        {{3, 0, 0}, 3.f},
        {{-3, 0, 0}, 3.f},
        {{0, 0, -2}, 2.f},
        {{1, 1, 0}, 1.f + 0.41421357f},
        {{1, 1, 1}, 1.f + 0.41421357f + 0.31783724f},
        {{-1, 2, -3}, 3.f + 2.f * 0.41421357f + 0.31783724f},
    };
    for (auto& t : atCases) EXPECT_EQ(Math_Vec3fFastLength(&t.v), t.vLength);
    std::mt19937 tRandom(7);
    std::uniform_real_distribution<float> tDist(-100.f, 100.f);
    for (int i = 0; i < 20000; i++) {
        Vector3 v = {tDist(tRandom), tDist(tRandom), tDist(tRandom)};
        // The casts make the products double, so the reference length has no float rounding of its
        // own.
        double vExact = std::sqrt((double)v.vX * v.vX + (double)v.vY * v.vY + (double)v.vZ * v.vZ);
        double vRatio = Math_Vec3fFastLength(&v) / vExact;
        EXPECT_GE(vRatio, 1. - 1e-6);
        // The worst ratio is the length of the weight vector itself, sqrt(1 + 0.1716 + 0.1010),
        // about 1.128. The estimate is not below the true length except by rounding.
        EXPECT_LE(vRatio, 1.132);
    }
}

TEST(Vector3, LinePlaneIntersectionAndItsParallelBound) {
    // The routine takes a normal but no offset, so the plane passes through the origin; here it is
    // z = 0.
    Vector3 tNormal = {0, 0, 1}, tPoint = {1, 2, 3}, tDest = {9, 9, 9};
    struct { float vDirZ; int nResult; } atCases[] = {
        {0.00001f, 0}, {-0.00001f, 0}, {0.f, 0}, {0.0001f, 1}, {-0.0001f, 1},
    };
    for (auto& t : atCases) {
        Vector3 tDir = {0.f, 0.f, t.vDirZ};
        // Refilled for each row, so that the zero check below proves the parallel case writes the
        // destination.
        tDest = {9, 9, 9};
        EXPECT_EQ(Math_LinePlaneIntersect(&tDest, &tPoint, &tDir, &tNormal), t.nResult) << t.vDirZ;
        if (!t.nResult) {
            EXPECT_TRUE(Vector3_IsZero(&tDest));
        }
    }
    Vector3 tDir = {1, 1, 1};
    EXPECT_EQ(Math_LinePlaneIntersect(&tDest, &tPoint, &tDir, &tNormal), 1);
    // The line starts at z = 3 and rises by 1 per step, so it meets the plane at step -3: (1-3,
    // 2-3, 3-3). A hit behind the starting point counts too.
    ExpectVectorNear(tDest, {-2, -1, 0}, 0.f);
}

TEST(Vector3, VectorToAnglesGivesPitchAndHeading) {
    struct { Vector3 v; float vBeta, vGamma; } atCases[] = {
        {{0, 1, 0}, 0.f, 0.f},  // x exactly 0: heading 0 even along Y
        {{1, 0, 0}, 0.f, 0.f},
        {{0, 0, 1}, -1.5707964f, 0.f},
        {{1, 0, -1}, 0.78539819f, 0.f},
        {{-1, 0, 0}, 0.f, 3.1415927f},
        {{1, 1, 0}, 0.f, 0.78539819f},
        {{0, 0, 0}, 0.f, 0.f},
    };
    for (auto& t : atCases) {
        // 9 lies outside the expected angles, so an output left unwritten shows up.
        float vBeta = 9.f, vGamma = 9.f;
        Math_VectorToAngles(&t.v, &vBeta, &vGamma);
        EXPECT_FLOAT_EQ(vBeta, t.vBeta) << t.v.vX << "," << t.v.vY << "," << t.v.vZ;
        EXPECT_FLOAT_EQ(vGamma, t.vGamma) << t.v.vX << "," << t.v.vY << "," << t.v.vZ;
    }
    // The pair is the (beta, gamma) of the Euler convention: the first column of the rotation.
    std::mt19937 tRandom(3);
    // The ranges stop short of a quarter turn for beta and a half turn for gamma, so each
    // direction has one pair of angles and no wrapping is needed in the comparison.
    std::uniform_real_distribution<float> tBeta(-1.5f, 1.5f), tGamma(-3.1f, 3.1f);
    for (int i = 0; i < 200; i++) {
        float vBeta = tBeta(tRandom), vGamma = tGamma(tRandom), vOutBeta, vOutGamma;
        Matrix3 m;
        Math_MatrixRotation(&m, 0.4f, vBeta, vGamma);
        Vector3 tDir;
        Matrix3_GetColumnX(&tDir, &m);
        Math_VectorToAngles(&tDir, &vOutBeta, &vOutGamma);
        EXPECT_NEAR(vOutBeta, vBeta, 1e-3f);
        EXPECT_NEAR(vOutGamma, vGamma, 1e-5f);
    }
}

TEST(Vector3, ConversionsToIntegersTruncateTowardZero) {
    Vector3 v = {-1.7f, 2.9f, 0.5f};
    int32 anOut[3];
    Vector3_ToInt(anOut, &v);
    // Rounding down would give -2 here.
    EXPECT_EQ(anOut[0], -1);
    EXPECT_EQ(anOut[1], 2);
    EXPECT_EQ(anOut[2], 0);
    Vector3d d = {-0.999, 3e10, std::numeric_limits<double>::quiet_NaN()};
    Math_Vec3dToInt(anOut, &d);
    EXPECT_EQ(anOut[0], 0);
    EXPECT_EQ(anOut[1], INT32_MIN);  // out of range and NaN give the defined invalid value
    EXPECT_EQ(anOut[2], INT32_MIN);
    // 16777217 is 2^24 + 1, the first positive integer a float can't hold, so it is checked in the
    // double vector.
    const int32 anIn[3] = {-4, 5, 16777217};
    Vector3_FromInt(&v, anIn);
    EXPECT_EQ(v.vX, -4.f);
    Math_Vec3dFromInt(&d, anIn);
    EXPECT_EQ(d.vZ, 16777217.);
}

TEST(Vector3, MixedPrecisionKeepsWorldPositionsBeforeRounding) {
    // World positions far from the origin: the difference is taken in double, then rounded.
    Vector3d tA = {1e9 + 0.25, -4e8, 7.}, tB = {1e9, -4e8 - 0.5, 6.};
    Vector3 tOut;
    // Near 1e9 neighbouring floats are 64 apart, so rounding the positions first would lose the
    // 0.25.
    Vector3_FromVec3dDifference(&tOut, &tA, &tB);
    ExpectVectorNear(tOut, {0.25f, 0.5f, 1.f}, 0.f);
    Vector3 tOffset = {0.5f, 0.f, -1.f};
    Vector3d tMoved;
    Math_Vec3dAddVector3(&tMoved, &tA, &tOffset);
    EXPECT_EQ(tMoved.vX, 1e9 + 0.75);
    Math_Vec3dSubVector3(&tMoved, &tMoved, &tOffset);
    EXPECT_TRUE(Math_Vec3dIsEqual(&tMoved, &tA));
    Vector3_SubVec3d(&tOut, &tOffset, &tB);
    EXPECT_EQ(tOut.vZ, -7.f);
    Vector3_AddVec3d(&tOut, &tOffset, &tB);
    EXPECT_EQ(tOut.vZ, 5.f);
    Vector3_FromVec3dSum(&tOut, &tA, &tB);
    EXPECT_EQ(tOut.vZ, 13.f);
    Math_Vec3dFromVector3Sum(&tMoved, &tOffset, &tOffset);
    EXPECT_EQ(tMoved.vX, 1.);
    // tOut still holds the sum from above, with z = 13, so z becomes -1 - 13 = -14.
    Math_Vec3dFromVector3Difference(&tMoved, &tOffset, &tOut);
    EXPECT_EQ(tMoved.vZ, -14.);
    Vector3_FromVec3d(&tOut, &tA);
    Math_Vec3dFromVector3(&tMoved, &tOut);
    // Going through float drops the 0.25, while 1e9 itself is exact in float.
    EXPECT_EQ(tMoved.vX, 1e9);
}

TEST(Vector3, ComponentOperationsAllowTheDestinationAsASource) {
    Vector3 a = {1, 2, 3}, b = {4, 5, 6};
    // The cross product must read its sources before it stores: with x already overwritten by -3,
    // y would come out as 3*4 + 3*6 = 30 instead of 6.
    Vector3_Cross(&a, &a, &b);
    ExpectVectorNear(a, {-3, 6, -3}, 0.f);
    a = {1, 2, 3};
    Vector3_Lerp(&a, &a, &b, 0.5f);
    ExpectVectorNear(a, {2.5f, 3.5f, 4.5f}, 0.f);
    // a holds the previous result, so x is 2.5 + 2 * (4 - 2.5) = 5.5, beyond b.
    Vector3_Lerp(&a, &a, &b, 2.f);  // t is not clamped
    ExpectVectorNear(a, {5.5f, 6.5f, 7.5f}, 0.f);
    EXPECT_EQ(Vector3_DistanceSquared(&a, &b), 6.75f);
    Vector3_Negate(&b);
    EXPECT_EQ(Vector3_Dot(&b, &b), 77.f);
    Vector3d d = {1, 2, 3}, e = {4, 5, 6};
    Math_Vec3dCross(&d, &d, &e);
    EXPECT_EQ(d.vX, -3.);
    EXPECT_EQ(Math_Vec3dDistance(&d, &d), 0.);
}

TEST(Vector3, MatrixProductsAndTransforms) {
    Matrix3 m = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0};
    Vector3 v = {1, 0, -1}, tOut;
    // The plain product takes the stored values three in a row: 1-3, 4-6 and 7-9 are each -2. The
    // transposed one takes every third value: 1-7, 2-8 and 3-9 are each -6.
    Vector3_MulMatrix3(&tOut, &v, &m);
    ExpectVectorNear(tOut, {-2, -2, -2}, 0.f);
    Vector3_MulMatrix3Transposed(&tOut, &v, &m);
    ExpectVectorNear(tOut, {-6, -6, -6}, 0.f);
    Vector3d d = {1, 0, -1}, tOutD;
    Math_Vec3dMulMatrix3(&tOutD, &d, &m);
    EXPECT_EQ(tOutD.vY, -2.);
    Math_Vec3dMulMatrix3Transposed(&tOutD, &d, &m);
    EXPECT_EQ(tOutD.vY, -6.);

    // The translation sits in the last four values, so x is 1*1 + 10 = 11.
    Matrix4Rows tRows = {{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1}};
    Vector3 p = {1, 1, 1};
    Vector3_TransformRowMatrix4(&tOut, &p, &tRows);
    ExpectVectorNear(tOut, {11, 22, 33}, 0.f);

    Vector3 t = {100, 200, 300};
    Math_SetCurrentTransformAt(&m, &t);
    Vector3_TransformByCurrent(&tOut, &v);
    ExpectVectorNear(tOut, {98, 198, 298}, 0.f);
    // A setter without a position also clears the earlier translation: the result is -6, not 94.
    Math_SetCurrentTransformTransposed(&m);
    Vector3_TransformByCurrent(&tOut, &v);
    ExpectVectorNear(tOut, {-6, -6, -6}, 0.f);
    Math_SetCurrentTransformTransposedAt(&m, &t);
    Math_Vec3dTransformByCurrent(&tOutD, &d);
    EXPECT_EQ(tOutD.vZ, 294.);
    Math_SetCurrentTransform(&m);
    Math_Vec3dTransformByCurrent(&tOutD, &d);
    EXPECT_EQ(tOutD.vZ, -2.);
}
