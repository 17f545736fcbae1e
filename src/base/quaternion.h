// Rotations as unit quaternions: construction from Euler angles, axes and matrices, the product
// with the same product count as Matrix3, conversion back, and spherical interpolation for
// blending orientations. The quaternion of R(alpha, beta, gamma) has the matrix Math_MatrixRotation
// builds; a quaternion and its negation stand for the same rotation.
#pragma once

#include "base/matrix3.h"
#include "base/qtypes.h"

// vW is the scalar part. nCount: products since the quaternion was last built or normalised.
struct Quaternion {
    float vX, vY, vZ, vW;
    int32 nCount;
};

void Math_QuatCopy(Quaternion* ptDest, const Quaternion* ptSource);
// (0, 0, 0, 1), count 0.
void Math_QuatIdentity(Quaternion* ptDest);
void Math_QuatZero(Quaternion* ptDest);
// (-x, -y, -z, -w); count copied.
void Math_QuatNegate(Quaternion* ptDest, const Quaternion* ptSource);
// (-x, -y, -z, w); count copied.
void Math_QuatConjugate(Quaternion* ptDest, const Quaternion* ptSource);
// q divided by its length (q must not be zero); count 0.
void Math_QuatNormalize(Quaternion* ptDest, const Quaternion* ptSource);
// a + b and a - b, normalised; count 0.
void Math_QuatAddNormalized(Quaternion* ptDest, const Quaternion* a, const Quaternion* b);
void Math_QuatSubNormalized(Quaternion* ptDest, const Quaternion* a, const Quaternion* b);
// Hamilton product a*b (the matrix of a*b is matrix(a)*matrix(b)); count a + b + 1, normalised
// when that exceeds 1000.
void Math_QuatMul(Quaternion* ptDest, const Quaternion* a, const Quaternion* b);
float Math_QuatDot(const Quaternion* a, const Quaternion* b);
// True when the four components compare equal; counts are ignored.
int Math_QuatIsEqual(const Quaternion* a, const Quaternion* b);
// Rotations about one axis; count 0.
void Math_QuatRotationX(Quaternion* ptDest, float vAngle);
void Math_QuatRotationY(Quaternion* ptDest, float vAngle);
void Math_QuatRotationZ(Quaternion* ptDest, float vAngle);
// (axis*sin(a/2), cos(a/2)) for a unit axis; count 0.
void Math_QuatFromAxisAngle(Quaternion* ptDest, const Vector3* ptAxis, float vAngle);
// The quaternion of R(alpha, beta, gamma); count 0.
void Math_QuatFromAngles(Quaternion* ptDest, float vAlpha, float vBeta, float vGamma);
// Q(alpha, beta, gamma)*q (rotation in front); count q + 1.
void Math_QuatRotateByAngles(Quaternion* ptDest, const Quaternion* q, float vAlpha, float vBeta, float vGamma);
// The axis rotation times q (in front, about the world axes, unlike Math_MatrixRotateX);
// count q + 1.
void Math_QuatRotateX(Quaternion* ptDest, const Quaternion* q, float vAngle);
void Math_QuatRotateY(Quaternion* ptDest, const Quaternion* q, float vAngle);
void Math_QuatRotateZ(Quaternion* ptDest, const Quaternion* q, float vAngle);
// The quaternion of a rotation matrix; the count is the matrix's.
void Math_QuatFromMatrix(Quaternion* ptDest, const Matrix3* m);
// The matrix of q (not normalised first); the count is q's.
void Matrix3_FromQuaternion(Matrix3* ptDest, const Quaternion* q);
// Matrix3_FromQuaternion followed by Math_MatrixToAngles.
void Math_QuatToAngles(const Quaternion* q, float* pvAlpha, float* pvBeta, float* pvGamma);
// Spherical interpolation of unit quaternions for t in [0, 1]; the destination's count is not
// written. Nearly equal or opposite inputs are blended linearly (not normalised).
void Math_QuatSlerp(Quaternion* ptDest, const Quaternion* ptSource0, const Quaternion* ptSource1, float vTime);
