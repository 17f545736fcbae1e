/*
 * Checks the quaternion operations against results reached another way: the written-out product,
 * the rotation matrices, or values known in advance. The components x, y, z and w are followed by
 * a count of the products that led to the value; a product adds the counts up, and normalising
 * sets the count back to 0. As q and -q are the same rotation, a comparison of components has to
 * settle the sign first where either may come back. The random inputs come from fixed seeds, so a
 * failure can be repeated.
 */
#include "base/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/qmath.h"
#include "math_test_support.h"

// Compares the four components only: the count is left out, and q against -q fails although both
// are the same rotation.
static void ExpectQuatNear(const Quaternion& a, const Quaternion& b, float vTolerance) {
    EXPECT_NEAR(a.vX, b.vX, vTolerance);
    EXPECT_NEAR(a.vY, b.vY, vTolerance);
    EXPECT_NEAR(a.vZ, b.vZ, vTolerance);
    EXPECT_NEAR(a.vW, b.vW, vTolerance);
}

static Quaternion RandomUnit(std::mt19937& tRandom) {
    std::uniform_real_distribution<float> tDist(-1.f, 1.f);
    Quaternion q = {tDist(tRandom), tDist(tRandom), tDist(tRandom), tDist(tRandom), 0};
    Math_QuatNormalize(&q, &q);
    return q;
}

TEST(Quaternion, ProductIsTheHamiltonProductWithACount) {
    Quaternion tIdentity, q = {0.5f, -0.5f, 0.5f, 0.5f, 3}, tOut;
    Math_QuatIdentity(&tIdentity);
    Math_QuatMul(&tOut, &tIdentity, &q);
    EXPECT_TRUE(Math_QuatIsEqual(&tOut, &q));
    // The counts of both factors are added, plus one for this product: 0 + 3 + 1.
    EXPECT_EQ(tOut.nCount, 4);

    std::mt19937 tRandom(5);
    for (int i = 0; i < 100; i++) {
        Quaternion a = RandomUnit(tRandom), b = RandomUnit(tRandom);
        Math_QuatMul(&tOut, &a, &b);
        // Written out in the order x, y, z, w as an independent reference; its count of 0 is not
        // compared.
        Quaternion tHamilton = {a.vW * b.vX + a.vX * b.vW + a.vY * b.vZ - a.vZ * b.vY,
                                a.vW * b.vY - a.vX * b.vZ + a.vY * b.vW + a.vZ * b.vX,
                                a.vW * b.vZ + a.vX * b.vY - a.vY * b.vX + a.vZ * b.vW,
                                a.vW * b.vW - a.vX * b.vX - a.vY * b.vY - a.vZ * b.vZ, 0};
        ExpectQuatNear(tOut, tHamilton, 1e-6f);
        // The matrix of a*b is the matrix of a times the matrix of b.
        Matrix3 tA, tB, tAB, tOfProduct;
        Matrix3_FromQuaternion(&tA, &a);
        Matrix3_FromQuaternion(&tB, &b);
        Matrix3_Mul(&tAB, &tA, &tB);
        Matrix3_FromQuaternion(&tOfProduct, &tOut);
        ExpectMatrixNear(tOfProduct, tAB, 2e-6f);
    }

    // Past 1000 products the result is normalised and the count starts again.
    Quaternion a = {0, 0, 0, 1.01f, 600}, b = {0, 0, 0, 1.f, 400};
    // 600 + 400 + 1 is 1001, past the limit, so 1.01 is scaled back to 1 and the count drops to 0.
    // With 599 the sum is exactly 1000, which is still within it, and 1.01 stays.
    Math_QuatMul(&tOut, &a, &b);
    EXPECT_EQ(tOut.nCount, 0);
    EXPECT_EQ(tOut.vW, 1.f);
    a.nCount = 599;
    Math_QuatMul(&tOut, &a, &b);
    EXPECT_EQ(tOut.nCount, 1000);
    EXPECT_EQ(tOut.vW, 1.01f);
}

TEST(Quaternion, ConstructionsAgreeWithTheMatrices) {
    Quaternion q;
    Matrix3 tFromQuat, tExpected;
    Math_QuatFromAngles(&q, 0.3f, -0.2f, 1.1f);
    Matrix3_FromQuaternion(&tFromQuat, &q);
    Math_MatrixRotation(&tExpected, 0.3f, -0.2f, 1.1f);
    ExpectMatrixNear(tFromQuat, tExpected, 1e-6f);
    float vAlpha, vBeta, vGamma;
    Math_QuatToAngles(&q, &vAlpha, &vBeta, &vGamma);
    EXPECT_NEAR(vAlpha, 0.3f, 1e-5f);
    // The negative angle comes back one turn higher: -0.2 returns as about 6.083.
    EXPECT_NEAR(vBeta, 6.2831855f - 0.2f, 1e-5f);
    EXPECT_NEAR(vGamma, 1.1f, 1e-5f);

    // For each axis three routes must agree: the direct quaternion, the one from axis and angle,
    // and the matrix.
    struct { void (*pfQuat)(Quaternion*, float); void (*pfMatrix)(Matrix3*, float); Vector3 tAxis; } atAxes[] = {
        {Math_QuatRotationX, Math_MatrixRotationX, {1, 0, 0}},
        {Math_QuatRotationY, Math_MatrixRotationY, {0, 1, 0}},
        {Math_QuatRotationZ, Math_MatrixRotationZ, {0, 0, 1}},
    };
    for (auto& t : atAxes) {
        Quaternion tAxisQuat;
        t.pfQuat(&q, 0.8f);
        Math_QuatFromAxisAngle(&tAxisQuat, &t.tAxis, 0.8f);
        EXPECT_TRUE(Math_QuatIsEqual(&q, &tAxisQuat));
        Matrix3_FromQuaternion(&tFromQuat, &q);
        t.pfMatrix(&tExpected, 0.8f);
        ExpectMatrixNear(tFromQuat, tExpected, 1e-6f);
    }
}

TEST(Quaternion, RotateOperationsMultiplyInFront) {
    Quaternion q, tOut, tAxis;
    Math_QuatFromAngles(&q, 0.7f, 0.1f, -0.4f);
    q.nCount = 9;
    struct { void (*pfRotate)(Quaternion*, const Quaternion*, float); void (*pfAxis)(Quaternion*, float); } atCases[] = {
        {Math_QuatRotateX, Math_QuatRotationX}, {Math_QuatRotateY, Math_QuatRotationY}, {Math_QuatRotateZ, Math_QuatRotationZ},
    };
    for (auto& t : atCases) {
        t.pfRotate(&tOut, &q, 0.5f);
        EXPECT_EQ(tOut.nCount, 10);
        t.pfAxis(&tAxis, 0.5f);
        Quaternion tExpected;
        // The new turn is the left factor. Quaternion products do not commute, so swapping the two
        // would in general give another rotation.
        Math_QuatMul(&tExpected, &tAxis, &q);
        EXPECT_TRUE(Math_QuatIsEqual(&tOut, &tExpected));
    }
    Math_QuatRotateByAngles(&tOut, &q, 0.3f, -0.2f, 1.1f);
    // Three angles cost a single product: 9 + 1, not 9 + 3.
    EXPECT_EQ(tOut.nCount, 10);
    Matrix3 tOutMatrix, tRotation, tQ, tExpected;
    Matrix3_FromQuaternion(&tOutMatrix, &tOut);
    Math_MatrixRotation(&tRotation, 0.3f, -0.2f, 1.1f);
    Matrix3_FromQuaternion(&tQ, &q);
    Matrix3_Mul(&tExpected, &tRotation, &tQ);
    ExpectMatrixNear(tOutMatrix, tExpected, 2e-6f);
}

TEST(Quaternion, FromMatrixBranches) {
    Matrix3 m;
    Quaternion q;
    Matrix3_Identity(&m);
    m.nCount = 12;
    Math_QuatFromMatrix(&q, &m);
    ExpectQuatNear(q, {0, 0, 0, 1, 0}, 0.f);
    EXPECT_EQ(q.nCount, 12);
    // Half turns have trace -1: the branch on the largest diagonal element.
    struct { Matrix3 m; Quaternion q; } atHalfTurns[] = {
        {{{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0}, {1, 0, 0, 0, 0}},
        {{{-1, 0, 0, 0, 1, 0, 0, 0, -1}, 0}, {0, 1, 0, 0, 0}},
        {{{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 0}, {0, 0, 1, 0, 0}},
    };
    for (auto& t : atHalfTurns) {
        // For a half turn 1 + trace is 0, and so is w, which is half its root; x, y and z
        // therefore cannot be found by dividing by w. The one positive diagonal element tells the
        // axis.
        Math_QuatFromMatrix(&q, &t.m);
        ExpectQuatNear(q, t.q, 0.f);
    }
    // The float lies about 9e-8 above pi, so this is only nearly a half turn and needs a
    // tolerance, unlike the exact matrices above.
    Math_MatrixRotationX(&m, 3.1415927f);
    Math_QuatFromMatrix(&q, &m);
    ExpectQuatNear(q, {1, 0, 0, 0, 0}, 1e-7f);
    // Round trips give the rotation back (q or -q).
    std::mt19937 tRandom(9);
    for (int i = 0; i < 200; i++) {
        Quaternion tIn = RandomUnit(tRandom);
        Matrix3_FromQuaternion(&m, &tIn);
        Math_QuatFromMatrix(&q, &m);
        // tIn is negated once in any case and a second time when the dot product is not negative,
        // so in the end it is flipped just when q came back on the opposite side.
        float vSign = Math_QuatDot(&q, &tIn) < 0.f ? -1.f : 1.f;
        Math_QuatNegate(&tIn, &tIn);
        if (vSign > 0.f) Math_QuatNegate(&tIn, &tIn);
        ExpectQuatNear(q, tIn, 2e-6f);
    }
}

TEST(Quaternion, SlerpBranches) {
    Quaternion q0, q1, tNeg, tOut;
    Math_QuatFromAngles(&q0, 0.2f, 0.4f, -0.3f);
    Math_QuatNegate(&tNeg, &q0);
    tOut.nCount = 55;
    // Equal inputs: the first linear branch returns q0.
    Math_QuatSlerp(&tOut, &q0, &q0, 0.37f);
    ExpectQuatNear(tOut, q0, 1e-7f);
    EXPECT_EQ(tOut.nCount, 55);  // the count is not written
    // Opposite inputs: the second linear branch gives (1 - t)*q0 + t*q0.
    for (float t : {0.f, 0.25f, 1.f}) {
        Math_QuatSlerp(&tOut, &q0, &tNeg, t);
        ExpectQuatNear(tOut, q0, 1e-7f);
    }
    // The general branch at t = 0 gives q0, or -q0 when the inputs lie on opposite sides.
    Math_QuatFromAngles(&q1, 1.2f, -0.4f, 0.9f);
    // The sign of the dot product decides between q0 and -q0, so the angles chosen must give a
    // positive one for the next check to hold.
    ASSERT_GT(Math_QuatDot(&q0, &q1), 0.f);
    Math_QuatSlerp(&tOut, &q0, &q1, 0.f);
    ExpectQuatNear(tOut, q0, 1e-4f);
    Quaternion tNeg1;
    Math_QuatNegate(&tNeg1, &q1);
    Math_QuatSlerp(&tOut, &q0, &tNeg1, 0.f);
    ExpectQuatNear(tOut, tNeg, 1e-4f);
    // Half way about one axis is the half angle.
    Math_QuatRotationZ(&q0, 0.f);
    Math_QuatRotationZ(&q1, 1.f);
    Quaternion tHalf;
    Math_QuatRotationZ(&tHalf, 0.5f);
    Math_QuatSlerp(&tOut, &q0, &q1, 0.5f);
    ExpectQuatNear(tOut, tHalf, 1e-4f);
    Math_QuatSlerp(&q0, &q0, &q1, 1.f);  // the destination may be a source
    ExpectQuatNear(q0, q1, 1e-4f);
}

TEST(Quaternion, SlerpOfUnitInputsStaysUnitLength) {
    // The checking flavour asserts the unit length of the general branch's result; random unit
    // pairs and times must never trip it.
    std::mt19937 tRandom(21);
    std::uniform_real_distribution<float> tTime(0.f, 1.f);
    for (int i = 0; i < 5000; i++) {
        Quaternion a = RandomUnit(tRandom), b = RandomUnit(tRandom), tOut;
        float t = tTime(tRandom);
        // An empty stop text means that no assertion fired.
        EXPECT_EQ(StopTextOf([&] { Math_QuatSlerp(&tOut, &a, &b, t); }), "");
        float vLengthSquared = Math_QuatDot(&tOut, &tOut);
        EXPECT_GT(vLengthSquared, 0.9999f);
        EXPECT_LT(vLengthSquared, 1.0001f);
    }
    // Close to the linear branches (c just inside +-0.99999), where the arc cosine estimate is
    // least accurate relative to the angle.
    for (int i = 1; i <= 400; i++) {
        Quaternion a = RandomUnit(tRandom), tTurn, b, tOut;
        // c is the cosine of half the turn, so 0.99999 is reached at a turn of about 0.0089, near
        // i = 45. Smaller steps take a linear branch, later ones the general branch, down to c =
        // 0.9992 at i = 400. Odd steps negate b and so test the same range near -0.99999.
        Math_QuatRotationX(&tTurn, 0.0002f * (float)i);
        Math_QuatMul(&b, &tTurn, &a);
        if (i % 2) Math_QuatNegate(&b, &b);
        float t = tTime(tRandom);
        EXPECT_EQ(StopTextOf([&] { Math_QuatSlerp(&tOut, &a, &b, t); }), "") << i;
        EXPECT_NEAR(Math_QuatDot(&tOut, &tOut), 1.f, 1e-4f) << i;
    }
#if Q_CHECKING
    // Equal sources are valid input, so it is the time, or in the last call the null source, that
    // stops the slerp.
    Quaternion a = {0, 0, 0, 1, 0}, tOut;
    EXPECT_NE(StopTextOf([&] { Math_QuatSlerp(&tOut, &a, &a, 1.5f); }).find(AssertionText("vTime<=1.f")), std::string::npos);
    EXPECT_NE(StopTextOf([&] { Math_QuatSlerp(&tOut, &a, &a, -0.5f); }).find(AssertionText("vTime>=0.f")), std::string::npos);
    EXPECT_NE(StopTextOf([&] { Math_QuatSlerp(&tOut, nullptr, &a, 0.5f); }).find(AssertionText("ptSource0")), std::string::npos);
#endif
}

TEST(Quaternion, SignOperationsKeepTheCountAndNormalisingResetsIt) {
    Quaternion q = {1, 2, 3, 4, 17}, tOut;
    Math_QuatConjugate(&tOut, &q);
    ExpectQuatNear(tOut, {-1, -2, -3, 4, 0}, 0.f);
    EXPECT_EQ(tOut.nCount, 17);
    Math_QuatNegate(&tOut, &q);
    ExpectQuatNear(tOut, {-1, -2, -3, -4, 0}, 0.f);
    EXPECT_EQ(tOut.nCount, 17);
    Quaternion b = {1, 2, 3, 4, 5};
    // The sum starts a fresh count instead of carrying on 17 and 5.
    Math_QuatAddNormalized(&tOut, &q, &b);
    EXPECT_EQ(tOut.nCount, 0);
    EXPECT_NEAR(Math_QuatDot(&tOut, &tOut), 1.f, 1e-6f);
    Quaternion c = {1, 2, 3, 2, 5};
    // The difference is (0, 0, 0, 2), which normalises to exactly (0, 0, 0, 1), so no tolerance is
    // needed. c must differ from q, since equal inputs would leave length 0 and no direction.
    Math_QuatSubNormalized(&tOut, &q, &c);
    ExpectQuatNear(tOut, {0, 0, 0, 1, 0}, 0.f);
    Math_QuatCopy(&tOut, &q);
    EXPECT_EQ(tOut.nCount, 17);
    Math_QuatZero(&tOut);
    EXPECT_EQ(Math_QuatDot(&tOut, &tOut), 0.f);
    EXPECT_FALSE(Math_QuatIsEqual(&tOut, &q));
}
