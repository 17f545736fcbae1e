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

TEST(D3DX8, LookAtPutsTheTargetOnThePositiveZAxis) {
    // From (1, 2, 3) towards +x with +z up: x axis = up x forward = (0, 1, 0).
    D3DXVECTOR3 tEye{1, 2, 3}, tAt{5, 2, 3}, tUp{0, 0, 1};
    D3DXMATRIX tView{};
    ASSERT_EQ(D3DXMatrixLookAtLH(&tView, &tEye, &tAt, &tUp), &tView);
    D3DXVECTOR4 tPoint{5, 2, 3, 1}, tSeen;
    D3DXVec4Transform(&tSeen, &tPoint, &tView);
    EXPECT_NEAR(tSeen.x, 0, 1e-6);
    EXPECT_NEAR(tSeen.y, 0, 1e-6);
    EXPECT_NEAR(tSeen.z, 4, 1e-6);
    D3DXVECTOR4 tAbove{1, 2, 4, 1}, tRight{1, 3, 3, 1};
    D3DXVec4Transform(&tSeen, &tAbove, &tView);
    EXPECT_NEAR(tSeen.y, 1, 1e-6) << "up stays up";
    D3DXVec4Transform(&tSeen, &tRight, &tView);
    EXPECT_NEAR(tSeen.x, 1, 1e-6) << "+y lies to the right";
    // An up vector along the view gives zeros, not NaN.
    D3DXVECTOR3 tAlong{1, 0, 0};
    D3DXMatrixLookAtLH(&tView, &tEye, &tAt, &tAlong);
    EXPECT_EQ(tView.m[0][0], 0.0f);
    EXPECT_EQ(tView.m[3][0], 0.0f);
}
