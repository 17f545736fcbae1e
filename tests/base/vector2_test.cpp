/*
 * Checks the plane vector routines in float and double: triangle tests in two and three
 * dimensions, products with a rotation matrix, and lengths. A triangle is given by two edges from
 * a corner at the origin, so points are relative to that corner. The tests share no state, but
 * within the length test each step works on the vector the step before changed in place.
 */
#include "base/vector2.h"

#include <gtest/gtest.h>

#include "base/matrix3.h"
#include "math_test_support.h"

// The coordinates solve p = u * e1 + v * e2: (1, 0.5) is a quarter of each edge. Inside means u >
// 0, v > 0 and u + v < 1, so the borders are out.
TEST(Vector2, InTriangleByEdgeCoordinates) {
    Vector2 e1 = {4, 0}, e2 = {0, 2};
    struct { Vector2 p; int nInside; float vU, vV; } atCases[] = {
        {{1, 0.5f}, 1, 0.25f, 0.25f},
        {{2, 1}, 0, 0.5f, 0.5f},   // on the far edge: outside
        {{2, 0}, 0, 0.5f, 0.f},    // on the first edge
        {{0, 0}, 0, 0.f, 0.f},     // the corner
        {{-1, 1}, 0, -0.25f, 0.5f},
        {{8, 8}, 0, 2.f, 4.f},     // coordinates are stored outside too
    };
    for (auto& t : atCases) {
        float vU = 9.f, vV = 9.f;
        EXPECT_EQ(Vector2_InTriangle(&vU, &vV, &t.p, &e1, &e2), t.nInside) << t.p.vX << "," << t.p.vY;
        EXPECT_FLOAT_EQ(vU, t.vU);
        EXPECT_FLOAT_EQ(vV, t.vV);
        EXPECT_EQ(Vector2_InTriangle(nullptr, nullptr, &t.p, &e1, &e2), t.nInside);
    }
    // Collinear edges: nothing is inside and the coordinates are not written.
    Vector2 c1 = {1, 1}, c2 = {2, 2}, p = {0.1f, 0.1f};
    float vU = 9.f, vV = 9.f;
    // The cross product of the edges, 1 * 2 - 1 * 2, is 0, so no coordinates exist.
    EXPECT_EQ(Vector2_InTriangle(&vU, &vV, &p, &c1, &c2), 0);
    EXPECT_EQ(vU, 9.f);
    EXPECT_EQ(vV, 9.f);
}

TEST(Vector2, PointInTriangleProjectsAlongTheDominantNormalAxis) {
    struct { Vector3 p, e1, e2; int nInside; } atCases[] = {
        {{0.2f, 0.2f, 5.f}, {1, 0, 0}, {0, 1, 0}, 1},    // normal along z: drop z
        {{0.2f, 7.f, 0.2f}, {1, 0, 0}, {0, 0, 1}, 1},    // along y
        {{3.f, 0.2f, 0.2f}, {0, 1, 0}, {0, 0, 1}, 1},    // along x
        {{0.6f, 0.6f, 0.f}, {1, 0, 0}, {0, 1, 0}, 0},
        {{0.1f, 0.1f, 0.1f}, {1, 1, 1}, {2, 2, 2}, 0},   // degenerate
    };
    // The first point lies 5 above its triangle's plane and still counts as inside, since the
    // dropped axis is not compared.
    for (auto& t : atCases) EXPECT_EQ(Math_PointInTriangle(nullptr, nullptr, &t.p, &t.e1, &t.e2), t.nInside);
    float vU, vV;
    Vector3 p = {0.5f, 0.25f, 0.f}, e1 = {1, 0, 0}, e2 = {0, 1, 0};
    EXPECT_EQ(Math_PointInTriangle(&vU, &vV, &p, &e1, &e2), 1);
    EXPECT_EQ(vU, 0.5f);
    EXPECT_EQ(vV, 0.25f);
}

TEST(Vector2, RotationMatrixTimesAndTransposed) {
    Matrix2 m;
    // The angle is a rounded quarter turn, so its cosine is not quite 0 and the x results need a
    // tolerance.
    Matrix2_Rotation(&m, 1.5707964f);
    Vector2 v = {1, 0}, tOut;
    Vector2_MulMatrix2Transposed(&tOut, &v, &m);
    EXPECT_NEAR(tOut.vX, 0.f, 1e-7f);
    EXPECT_EQ(tOut.vY, 1.f);
    Vector2_MulMatrix2(&tOut, &v, &m);
    EXPECT_NEAR(tOut.vX, 0.f, 1e-7f);
    EXPECT_EQ(tOut.vY, -1.f);
    Vector2d d = {1, 0}, tOutD;
    Math_Vec2dMulMatrix2(&tOutD, &d, &m);
    EXPECT_EQ(tOutD.vY, -1.);
    Math_Vec2dMulMatrix2Transposed(&tOutD, &d, &m);
    EXPECT_EQ(tOutD.vY, 1.);
}

TEST(Vector2, LengthsAndComponents) {
    Vector2 a = {3, 4}, b = {0, 0};
    EXPECT_EQ(Vector2_Length(&a), 5.f);
    EXPECT_EQ(Vector2_Distance(&a, &b), 5.f);
    EXPECT_EQ(Vector2_Cross(&a, &a), 0.f);
    // (3, 4) of length 5 doubles to (6, 8); normalizing that gives (0.6, 0.8).
    Vector2_SetLength(&a, 10.f);
    EXPECT_FLOAT_EQ(a.vX, 6.f);
    Vector2_Normalize(&a);
    EXPECT_FLOAT_EQ(a.vY, 0.8f);
    Vector2d d = {3, 4};
    Math_Vec2dSetLength(&d, 10.);
    EXPECT_DOUBLE_EQ(d.vY, 8.);
    Math_Vec2dNormalize(&d);
    EXPECT_DOUBLE_EQ(Math_Vec2dLength(&d), 1.);
}
