// 2x2 and 3x3 matrices, transforms, Euler angles and the module's current transform.
// Conventions every caller follows: angles are radians; a Matrix3 is row-major and maps a column
// vector v to M*v; the Euler triple (alpha, beta, gamma) is R = Rz(gamma)*Ry(beta)*Rx(alpha).
// A Matrix3 counts the products that made it so that accumulated rounding can be removed.
#pragma once

#include "base/qtypes.h"
#include "base/vector2.h"
#include "base/vector3.h"

// Four floats; the operations define their meaning by index.
struct Matrix2 {
    float avM[4];
};

// Row-major: the element of row r and column c is avM[3r + c]. nCount is the number of products
// since the matrix was last built exactly or re-orthonormalised.
struct Matrix3 {
    float avM[9];
    int32 nCount;
};

// Maps a point p to M*p + t.
struct Transform {
    Matrix3 tMatrix;
    Vector3 tTranslation;
};

// A product count above this is re-orthonormalised (1001 and above).
#define MATRIX3_MAX_COUNT 1000

/*
==============================================================================
MATRIX2
==============================================================================
*/

void Matrix2_Copy(Matrix2* ptDest, const Matrix2* ptSource);
void Matrix2_Identity(Matrix2* ptDest);
void Matrix2_Zero(Matrix2* ptDest);
// (cos a, sin a, -sin a, cos a).
void Matrix2_Rotation(Matrix2* ptDest, float vAngle);
// (a0*b0 + a2*b1, a1*b0 + a3*b1, a0*b2 + a2*b3, a1*b2 + a3*b3).
void Matrix2_Mul(Matrix2* ptDest, const Matrix2* a, const Matrix2* b);
void Matrix2_Transpose(Matrix2* ptDest, const Matrix2* a);
// Returns 0 and leaves the destination alone when the float determinant is exactly 0, else 1.
int Matrix2_Inverse(Matrix2* ptDest, const Matrix2* a);

/*
==============================================================================
MATRIX3
==============================================================================
*/

void Matrix3_Copy(Matrix3* ptDest, const Matrix3* ptSource);
void Matrix3_Identity(Matrix3* ptDest);
void Matrix3_Zero(Matrix3* ptDest);
void Matrix3_Diagonal(Matrix3* ptDest, float vD0, float vD1, float vD2);
// a*b; count a + count b + 1, re-orthonormalised (count 0) when that exceeds 1000.
void Matrix3_Mul(Matrix3* ptDest, const Matrix3* a, const Matrix3* b);
// a*b^T, with the count of a product.
void Math_MatrixMultiplyTransposed(Matrix3* ptDest, const Matrix3* a, const Matrix3* b);
// Column c scaled by component c of s; count a + 1.
void Matrix3_ScaleColumns(Matrix3* ptDest, const Matrix3* a, const Vector3* s);
// Transpose; the count is kept.
void Matrix3_Transpose(Matrix3* ptDest, const Matrix3* a);
// Makes the rows orthonormal keeping the direction of row 0; count 0.
void Matrix3_Orthonormalize(Matrix3* m);
void Matrix3_GetColumnX(Vector3* ptDest, const Matrix3* m);
void Matrix3_GetColumnY(Vector3* ptDest, const Matrix3* m);
void Matrix3_GetColumnZ(Vector3* ptDest, const Matrix3* m);
void Matrix3_SetColumnX(Matrix3* m, const Vector3* v);
void Matrix3_SetColumnY(Matrix3* m, const Vector3* v);
void Matrix3_SetColumnZ(Matrix3* m, const Vector3* v);

// Rx, Ry, Rz of an angle; count 0.
void Math_MatrixRotationX(Matrix3* ptDest, float vAngle);
void Math_MatrixRotationY(Matrix3* ptDest, float vAngle);
void Math_MatrixRotationZ(Matrix3* ptDest, float vAngle);
// R(alpha, beta, gamma) = Rz(gamma)*Ry(beta)*Rx(alpha); count 0.
void Math_MatrixRotation(Matrix3* ptDest, float vAlpha, float vBeta, float vGamma);
// R(alpha, beta, gamma)*m (rotation in front, about the world axes); count m + 1.
void Math_MatrixRotateByAngles(Matrix3* ptDest, const Matrix3* m, float vAlpha, float vBeta, float vGamma);
// m*Rx, m*Ry, m*Rz (rotation behind, about the matrix's own axes); count m + 1.
void Math_MatrixRotateX(Matrix3* ptDest, const Matrix3* m, float vAngle);
void Math_MatrixRotateY(Matrix3* ptDest, const Matrix3* m, float vAngle);
void Math_MatrixRotateZ(Matrix3* ptDest, const Matrix3* m, float vAngle);
// Euler triple of a rotation matrix, each in [0, 2*pi). A matrix that makes one arc tangent
// undefined (both arguments 0, which no rotation gives) is fatal: "Atan2 undefined in origo".
void Math_MatrixToAngles(const Matrix3* m, float* pvAlpha, float* pvBeta, float* pvGamma);
// Rotation by an angle about a unit axis (not normalised here); count 0.
void Math_MatrixFromAxisAngle(Matrix3* ptDest, const Vector3* ptAxis, float vAngle);
// Orthonormal frame whose third column is the (unit) direction; count 0.
void Math_MatrixFromDirection(Matrix3* ptDest, const Vector3* ptDirection);
// Transpose of the inverse (for a rotation, the rotation itself); a singular matrix is an
// assertion. Count m + 1.
void Math_MatrixInverseTransposed(Matrix3* ptDest, const Matrix3* m);
// The inverse by cofactors over the determinant; a singular matrix is an assertion. Count m + 1.
void Math_MatrixInverse(Matrix3* ptDest, const Matrix3* m);

/*
==============================================================================
TRANSFORMS
==============================================================================
*/

void Transform_Copy(Transform* ptDest, const Transform* ptSource);
// Current matrix = m (with its count), translation 0.
void Math_SetCurrentTransform(const Matrix3* m);
// Current matrix = m^T, translation 0.
void Math_SetCurrentTransformTransposed(const Matrix3* m);
void Math_SetCurrentTransformAt(const Matrix3* m, const Vector3* t);
void Math_SetCurrentTransformTransposedAt(const Matrix3* m, const Vector3* t);
