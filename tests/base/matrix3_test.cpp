/*
 * Checks the 3x3 and 2x2 float matrix operations by comparing them with hand-worked values, with
 * each other, and with round trips that rebuild a matrix from its own angles. Besides the
 * elements, many tests follow nCount, which grows by one with each product and falls back to 0
 * when a matrix is re-orthonormalised or built afresh as a rotation. ExpectMatrixNear looks at the
 * nine elements alone, so counts need their own checks. A tolerance of 0 demands equal floats, and
 * is used where both sides must come from the same arithmetic or from whole numbers.
 */
#include "base/matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/qmath.h"
#include "math_test_support.h"

static float Determinant(const Matrix3& m) {
    const float* a = m.avM;
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

// Multiplies the matrix by its own transpose, which gives the identity when the rows have unit
// length and are at right angles. A reflection would pass that test too, so the determinant must
// also be +1.
static void ExpectOrthonormal(const Matrix3& m, float vTolerance) {
    Matrix3 tProduct;
    Math_MatrixMultiplyTransposed(&tProduct, &m, &m);
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    ExpectMatrixNear(tProduct, tIdentity, vTolerance);
    EXPECT_NEAR(Determinant(m), 1.f, vTolerance);
}

TEST(Matrix3, ProductCountReorthonormalisesPastOneThousand) {
    // A matrix with rounding drift (rows slightly too long) shows whether it was re-orthonormalised.
    Matrix3 tDrifted = {{1.001f, 0, 0, 0, 1.001f, 0, 0, 0, 1.001f}, 500};
    Matrix3 tIdentity;
    Matrix3_Identity(&tIdentity);
    // The result's count is the sum of both factors' counts plus one, and only a value above 1000
    // triggers the clean-up. So 499 + 500 + 1 = 1000 is kept, while 500 + 500 + 1 = 1001 becomes
    // 0.
    struct { int32 nCountA, nCountB, nCount; bool isReorthonormalised; } atCases[] = {
        {500, 500, 0, true}, {499, 500, 1000, false}, {0, 0, 1, false}, {1000, 0, 0, true},
    };
    for (auto& t : atCases) {
        Matrix3 a = tDrifted, b = tIdentity, tOut;
        a.nCount = t.nCountA;
        b.nCount = t.nCountB;
        Matrix3_Mul(&tOut, &a, &b);
        EXPECT_EQ(tOut.nCount, t.nCount) << t.nCountA << "+" << t.nCountB;
        EXPECT_EQ(tOut.avM[0], t.isReorthonormalised ? 1.f : 1.001f);
    }
    // A product may be written over either factor.
    Matrix3 a = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0}, b = {{0, 1, 0, 1, 0, 0, 0, 0, 1}, 0};
    // The second matrix swaps columns 0 and 1, so row {1, 2, 3} becomes {2, 1, 3}. Writing to the
    // output before all of the factor had been read would spoil the later elements.
    Matrix3_Mul(&a, &a, &b);
    Matrix3 tExpected = {{2, 1, 3, 5, 4, 6, 8, 7, 9}, 1};
    ExpectMatrixNear(a, tExpected, 0.f);
    // Here the output is both factors at once. Swapping twice restores the order, hence the
    // identity.
    Matrix3_Mul(&b, &b, &b);
    ExpectMatrixNear(b, tIdentity, 0.f);
}

TEST(Matrix3, RotateCountsAndReorthonormalisesOnlyInTheCheckingFlavour) {
    Matrix3 m;
    Math_MatrixRotation(&m, 0.1f, 0.2f, 0.3f);
    // The rotation starts with count 0, so a thousand products land exactly on the limit, which
    // does not yet trigger anything.
    for (int i = 0; i < 1000; i++) Math_MatrixRotateZ(&m, &m, 0.01f);
    EXPECT_EQ(m.nCount, 1000);
    Math_MatrixRotateZ(&m, &m, 0.01f);
#if Q_CHECKING
    EXPECT_EQ(m.nCount, 0);  // the 1001st product went through Matrix3_Mul
#else
    EXPECT_EQ(m.nCount, 1001);  // the game never re-orthonormalises here
#endif
    ExpectOrthonormal(m, 1e-4f);
    // The other rotate operations count the same way.
    Matrix3 n;
    Matrix3_Identity(&n);
    Math_MatrixRotateX(&n, &n, 0.5f);
    Math_MatrixRotateY(&n, &n, 0.5f);
    // Three angles still count as one product, which gives 1 + 1 + 1 = 3.
    Math_MatrixRotateByAngles(&n, &n, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(n.nCount, 3);
}

TEST(Matrix3, RotationConventionAndRotateOrder) {
    Matrix3 m, tX, tY, tZ, tExpected;
    Math_MatrixRotationX(&tX, 0.3f);
    Math_MatrixRotationY(&tY, -0.2f);
    Math_MatrixRotationZ(&tZ, 1.1f);
    // Builds Rz * Ry * Rx step by step; Math_MatrixRotation must give the same floats directly,
    // yet with a count of 0, as it is a fresh rotation and not a product.
    Matrix3_Mul(&tExpected, &tZ, &tY);
    Matrix3_Mul(&tExpected, &tExpected, &tX);
    Math_MatrixRotation(&m, 0.3f, -0.2f, 1.1f);
    ExpectMatrixNear(m, tExpected, 0.f);
    EXPECT_EQ(m.nCount, 0);
    // Rz(a) turns +X towards +Y.
    Vector3 v = {1, 0, 0}, tOut;
    Math_MatrixRotationZ(&tZ, 1.5707964f);
    Vector3_MulMatrix3(&tOut, &v, &tZ);
    // The float nearest pi/2 is not exact, so its cosine is about -4e-8 instead of 0. The
    // tolerance has to leave room for that.
    ExpectVectorNear(tOut, {0, 1, 0}, 1e-7f);
    // Rotate-by-angles is in front, rotate-about-an-axis behind.
    Matrix3 tBase, tFront, tBehind;
    Math_MatrixRotation(&tBase, 0.7f, 0.1f, -0.4f);
    Math_MatrixRotateByAngles(&tFront, &tBase, 0.3f, -0.2f, 1.1f);
    // m still holds the rotation by the same three angles from above, so the expected result is
    // that rotation times the base. The single-axis case below multiplies in the opposite order.
    Matrix3_Mul(&tExpected, &m, &tBase);
    ExpectMatrixNear(tFront, tExpected, 1e-6f);
    Math_MatrixRotateX(&tBehind, &tBase, 0.3f);
    Matrix3_Mul(&tExpected, &tBase, &tX);
    ExpectMatrixNear(tBehind, tExpected, 0.f);
}

TEST(Matrix3, EulerAnglesFromMatrices) {
    float vAlpha, vBeta, vGamma;
    Matrix3 m;
    Matrix3_Identity(&m);
    Math_MatrixToAngles(&m, &vAlpha, &vBeta, &vGamma);
    EXPECT_EQ(vAlpha, 0.f);
    EXPECT_EQ(vBeta, 0.f);
    EXPECT_EQ(vGamma, 0.f);

    Math_MatrixRotation(&m, -0.5f, 0.25f, 1.f);
    Math_MatrixToAngles(&m, &vAlpha, &vBeta, &vGamma);
    // Angles come back in the range from 0 to 2 pi, so -0.5 returns as about 5.783.
    EXPECT_NEAR(vAlpha, 6.2831855f - 0.5f, 1e-6f);
    EXPECT_NEAR(vBeta, 0.25f, 1e-6f);
    EXPECT_NEAR(vGamma, 1.f, 1e-6f);

    // Ry(pi/2): beta at the pole takes the gimbal branch, which gives everything to alpha.
    Math_MatrixRotationY(&m, 1.5707964f);
    Math_MatrixToAngles(&m, &vAlpha, &vBeta, &vGamma);
    EXPECT_EQ(vAlpha, 0.f);
    EXPECT_NEAR(vBeta, 1.5707964f, 1e-6f);
    EXPECT_EQ(vGamma, 0.f);

    // Through the gimbal branch with alpha and gamma both set: the angles differ, the matrix not.
    Math_MatrixRotation(&m, 0.3f, -1.5707964f, 0.2f);
    Math_MatrixToAngles(&m, &vAlpha, &vBeta, &vGamma);
    // With beta at -pi/2 only the sum of alpha and gamma shapes the matrix. The inputs 0.3 and 0.2
    // therefore come back as about 0.5 and 0, and only the rebuilt matrix can be compared.
    EXPECT_EQ(vGamma, 0.f);
    Matrix3 tBack;
    Math_MatrixRotation(&tBack, vAlpha, vBeta, vGamma);
    ExpectMatrixNear(tBack, m, 1e-6f);

    // Exactly at the pole (r = 0): beta is +-pi/2 by the sign of -m(2,0).
    Matrix3 tPole = {{0, 0, 1, 0, 1, 0, -1, 0, 0}, 0};
    Math_MatrixToAngles(&tPole, &vAlpha, &vBeta, &vGamma);
    EXPECT_EQ(vBeta, 1.5707964f);
    tPole.avM[6] = 1.f;
    Math_MatrixToAngles(&tPole, &vAlpha, &vBeta, &vGamma);
    // -pi/2 is reported as 3 pi/2, about 4.712. The sum is formed in double and rounded once,
    // because the comparison is exact.
    EXPECT_EQ(vBeta, (float)(6.283185307179589 - 1.5707963267948972));

    // Random round trips with beta inside (-pi/2, pi/2).
    std::mt19937 tRandom(11);
    // The fixed seed makes a failure repeatable. Beta stops at 1.5, just short of pi/2 (about
    // 1.5708), so the gimbal branch stays out of this loop.
    std::uniform_real_distribution<float> tAngle(0.f, 6.28f), tBeta(-1.5f, 1.5f);
    for (int i = 0; i < 200; i++) {
        float a = tAngle(tRandom), b = tBeta(tRandom), g = tAngle(tRandom);
        Math_MatrixRotation(&m, a, b, g);
        Math_MatrixToAngles(&m, &vAlpha, &vBeta, &vGamma);
        Math_MatrixRotation(&tBack, vAlpha, vBeta, vGamma);
        ExpectMatrixNear(tBack, m, 2e-5f);
    }
}

TEST(Matrix3, AnglesOfTheZeroMatrixStopTheProgram) {
    Matrix3 m;
    Matrix3_Zero(&m);
    float vAlpha, vBeta, vGamma;
    // StopTextOf returns an empty string when nothing stops the program, and then the search fails
    // too. The one check thus covers both the stop and its reason.
    EXPECT_NE(StopTextOf([&] { Math_MatrixToAngles(&m, &vAlpha, &vBeta, &vGamma); }).find("Atan2 undefined in origo"),
              std::string::npos);
}

TEST(Matrix3, InversesAndFrames) {
    Matrix3 tRz, tOut;
    Math_MatrixRotationZ(&tRz, 0.3f);
    tRz.nCount = 7;
    // The inverse transpose of a rotation is the rotation itself, so the elements must stay while
    // the count goes from 7 to 8.
    Math_MatrixInverseTransposed(&tOut, &tRz);
    ExpectMatrixNear(tOut, tRz, 1e-7f);
    EXPECT_EQ(tOut.nCount, 8);

    // The determinant is 2 * 12 + 1 * 1 = 25, so this matrix can be inverted without being a
    // rotation.
    Matrix3 m = {{2, 0, 1, 1, 3, 0, 0, 1, 4}, 0}, tInverse, tProduct, tIdentity, tTransposed;
    Matrix3_Identity(&tIdentity);
    Math_MatrixInverse(&tInverse, &m);
    Matrix3_Mul(&tProduct, &m, &tInverse);
    ExpectMatrixNear(tProduct, tIdentity, 1e-6f);
    Math_MatrixInverseTransposed(&tOut, &m);
    Matrix3_Transpose(&tTransposed, &tOut);
    ExpectMatrixNear(tTransposed, tInverse, 0.f);
#if Q_CHECKING
    // Row 1 is twice row 0, which makes the determinant exactly 0 in floats: 4 - 4 + 0.
    Matrix3 tSingular = {{1, 2, 3, 2, 4, 6, 0, 0, 1}, 0};
    EXPECT_NE(StopTextOf([&] { Math_MatrixInverseTransposed(&tOut, &tSingular); }).find(AssertionText("vDet != 0.0f")),
              std::string::npos);
#endif

    Vector3 tUp = {0, 0, 1};
    Math_MatrixFromDirection(&tOut, &tUp);
    ExpectMatrixNear(tOut, tIdentity, 0.f);
    // The squares 0.2304 + 0.36 + 0.4096 add up to 1, so the direction already has unit length and
    // must reappear unchanged as the Z column.
    Vector3 tDir = {0.48f, -0.6f, 0.64f}, tColumn;
    Math_MatrixFromDirection(&tOut, &tDir);
    Matrix3_GetColumnZ(&tColumn, &tOut);
    ExpectVectorNear(tColumn, tDir, 1e-6f);
    ExpectOrthonormal(tOut, 1e-6f);
    EXPECT_EQ(tOut.nCount, 0);

    Vector3 tAxis = {0, 0, 1};
    Math_MatrixFromAxisAngle(&tOut, &tAxis, 0.3f);
    ExpectMatrixNear(tOut, tRz, 1e-6f);
}

TEST(Matrix3, OrthonormaliseKeepsRowZeroAndProperness) {
    Matrix3 m;
    Math_MatrixRotation(&m, 0.4f, 0.5f, 0.6f);
    Matrix3 tDrift = m;
    // Scales the elements by factors from 0.996 to 1.004, which spoils both the lengths and the
    // right angles.
    for (int i = 0; i < 9; i++) tDrift.avM[i] *= 1.f + 0.001f * (float)(i - 4);
    tDrift.nCount = 77;
    Vector3 tRow0 = {tDrift.avM[0], tDrift.avM[1], tDrift.avM[2]};
    Matrix3_Orthonormalize(&tDrift);
    EXPECT_EQ(tDrift.nCount, 0);
    ExpectOrthonormal(tDrift, 1e-6f);
    Vector3 tNewRow0 = {tDrift.avM[0], tDrift.avM[1], tDrift.avM[2]};
    // Row 0 is the anchor of the clean-up: it keeps its drifted direction and only its length is
    // corrected, so the normalised old row must match the new one.
    Vector3_Normalize(&tRow0);
    ExpectVectorNear(tNewRow0, tRow0, 1e-7f);
    ExpectMatrixNear(tDrift, m, 5e-3f);
}

TEST(Matrix3, ColumnsScalesAndTransposeCounts) {
    Matrix3 m = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 4}, tOut;
    Vector3 s = {1, 10, 100}, v;
    Matrix3_ScaleColumns(&tOut, &m, &s);
    // Each column takes its own factor, so 2, 5 and 8 become 20, 50 and 80. Scaling counts as a
    // product (4 becomes 5), while transposing and setting a column leave the count alone.
    Matrix3 tExpected = {{1, 20, 300, 4, 50, 600, 7, 80, 900}, 5};
    ExpectMatrixNear(tOut, tExpected, 0.f);
    EXPECT_EQ(tOut.nCount, 5);
    Matrix3_Transpose(&tOut, &m);
    EXPECT_EQ(tOut.nCount, 4);
    EXPECT_EQ(tOut.avM[1], 4.f);
    Matrix3_GetColumnY(&v, &m);
    ExpectVectorNear(v, {2, 5, 8}, 0.f);
    Matrix3_SetColumnX(&m, &s);
    Matrix3_GetColumnX(&v, &m);
    ExpectVectorNear(v, s, 0.f);
    EXPECT_EQ(m.nCount, 4);
    Matrix3 tDiagonal;
    Matrix3_Diagonal(&tDiagonal, 1, 2, 3);
    Matrix3_Mul(&tOut, &m, &tDiagonal);
    Math_MatrixMultiplyTransposed(&tExpected, &m, &tDiagonal);  // a diagonal is its own transpose
    ExpectMatrixNear(tOut, tExpected, 0.f);
    EXPECT_EQ(tExpected.nCount, 5);
    Transform tA = {m, {1, 2, 3}}, tB;
    Transform_Copy(&tB, &tA);
    EXPECT_EQ(tB.tTranslation.vZ, 3.f);
    EXPECT_EQ(tB.tMatrix.nCount, 4);
}

TEST(Matrix2, InverseRotationAndProducts) {
    // The determinant is 1 * 4 - 2 * 2 = 0. The call reports this by returning 0 and must leave
    // the destination as it was, hence the recognisable nines.
    Matrix2 tSingular = {{1, 2, 2, 4}}, tDest = {{9, 9, 9, 9}};
    EXPECT_EQ(Matrix2_Inverse(&tDest, &tSingular), 0);
    EXPECT_EQ(tDest.avM[0], 9.f);
    // With determinant 2 - 1 = 1 the inverse is {1, -1, -1, 2}, all whole numbers, so the product
    // can be compared exactly.
    Matrix2 a = {{2, 1, 1, 1}}, tInverse, tProduct;
    EXPECT_EQ(Matrix2_Inverse(&tInverse, &a), 1);
    Matrix2_Mul(&tProduct, &a, &tInverse);
    Matrix2 tIdentity;
    Matrix2_Identity(&tIdentity);
    for (int i = 0; i < 4; i++) EXPECT_EQ(tProduct.avM[i], tIdentity.avM[i]);
    Matrix2 tRotation;
    Matrix2_Rotation(&tRotation, 1.5707964f);
    EXPECT_EQ(tRotation.avM[1], 1.f);
    EXPECT_EQ(tRotation.avM[2], -1.f);
    Matrix2_Transpose(&tProduct, &tRotation);
    EXPECT_EQ(tProduct.avM[1], -1.f);
    Matrix2_Zero(&tProduct);
    Matrix2_Copy(&tDest, &tProduct);
    EXPECT_EQ(tDest.avM[3], 0.f);
}
