// The D3DX8 helpers: inverse and row-vector transform.
#include <gtest/gtest.h>

#include "platform/d3d8/d3dx8.h"

TEST(D3DX8, InverseUndoesATransformAndRefusesASingularMatrix) {
    // A rotation about z by 90 degrees, a scale of 2 and a translation, in the row-vector convention.
    D3DXMATRIX tMatrix{{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {10, 20, 30, 1}}};
    D3DXMATRIX tInverse{};
    float vDeterminant = 0;
    ASSERT_EQ(D3DXMatrixInverse(&tInverse, &vDeterminant, &tMatrix), &tInverse);
    EXPECT_FLOAT_EQ(vDeterminant, 8.0f);
    D3DXVECTOR4 tPoint{1, 2, 3, 1}, tMoved, tBack;
    D3DXVec4Transform(&tMoved, &tPoint, &tMatrix);
    EXPECT_FLOAT_EQ(tMoved.x, 10 - 4);
    EXPECT_FLOAT_EQ(tMoved.y, 20 + 2);
    EXPECT_FLOAT_EQ(tMoved.z, 36);
    D3DXVec4Transform(&tBack, &tMoved, &tInverse);
    EXPECT_NEAR(tBack.x, 1, 1e-5);
    EXPECT_NEAR(tBack.y, 2, 1e-5);
    EXPECT_NEAR(tBack.z, 3, 1e-5);
    EXPECT_NEAR(tBack.w, 1, 1e-6);
    D3DXMATRIX tSingular{};
    tSingular.m[0][0] = 1;
    EXPECT_EQ(D3DXMatrixInverse(&tInverse, nullptr, &tSingular), nullptr);
}
