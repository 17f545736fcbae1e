// Three-component vectors in single (Vector3_*) and double precision (Math_Vec3d*; world positions
// are doubles of 4096 units per metre), mixed-precision sums, and the geometric operations built
// on them. The destination comes first and may be one of the sources.
#pragma once

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/qtypes.h"

struct Vector3 {
    float vX, vY, vZ;
};

struct Vector3d {
    double vX, vY, vZ;
};

// A 4x4 matrix for row vectors, the renderer's layout: p maps to
// (x*m0 + y*m4 + z*m8 + m12, x*m1 + y*m5 + z*m9 + m13, x*m2 + y*m6 + z*m10 + m14).
struct Matrix4Rows {
    float avM[16];
};

struct Matrix3;

// One body per component operation for every kind of three-component vector; the named functions
// below are the interface. Sums and differences are taken in the widest precision of the operands
// and the destination, then rounded into the destination.
namespace vector3_ops {
template <class D, class A, class B>
inline void Add(D* ptDest, const A* a, const B* b) {
    QASSERT(ptDest);
    typedef decltype(ptDest->vX) S;
    typedef decltype(a->vX + b->vX + ptDest->vX) W;
    ptDest->vX = (S)((W)a->vX + b->vX);
    ptDest->vY = (S)((W)a->vY + b->vY);
    ptDest->vZ = (S)((W)a->vZ + b->vZ);
}
template <class D, class A, class B>
inline void Sub(D* ptDest, const A* a, const B* b) {
    QASSERT(ptDest);
    typedef decltype(ptDest->vX) S;
    typedef decltype(a->vX + b->vX + ptDest->vX) W;
    ptDest->vX = (S)((W)a->vX - b->vX);
    ptDest->vY = (S)((W)a->vY - b->vY);
    ptDest->vZ = (S)((W)a->vZ - b->vZ);
}
// Conversions between kinds, from three integers, and to three truncated integers.
template <class D, class A>
inline void Convert(D* ptDest, const A* ptSource) {
    QASSERT(ptDest);
    QASSERT(ptSource);
    typedef decltype(ptDest->vX) S;
    ptDest->vX = (S)ptSource->vX;
    ptDest->vY = (S)ptSource->vY;
    ptDest->vZ = (S)ptSource->vZ;
}
template <class D>
inline void FromInt(D* ptDest, const int32* ptSource) {
    QASSERT(ptDest);
    QASSERT(ptSource);
    typedef decltype(ptDest->vX) S;
    *ptDest = {(S)ptSource[0], (S)ptSource[1], (S)ptSource[2]};
}
template <class A>
inline void ToInt(int32* ptDest, const A* ptSource) {
    QASSERT(ptDest);
    QASSERT(ptSource);
    ptDest[0] = Q_TruncToInt(ptSource->vX);
    ptDest[1] = Q_TruncToInt(ptSource->vY);
    ptDest[2] = Q_TruncToInt(ptSource->vZ);
}
template <class V, class S>
inline void Set(V* ptDest, S vX, S vY, S vZ) {
    QASSERT(ptDest);
    ptDest->vX = vX;
    ptDest->vY = vY;
    ptDest->vZ = vZ;
}
template <class V, class S>
inline void Scale(V* ptDest, S vScale) {
    QASSERT(ptDest);
    ptDest->vX *= vScale;
    ptDest->vY *= vScale;
    ptDest->vZ *= vScale;
}
template <class V, class S>
inline void Lerp(V* ptDest, const V* a, const V* b, S vT) {
    QASSERT(ptDest);
    ptDest->vX = a->vX + (b->vX - a->vX) * vT;
    ptDest->vY = a->vY + (b->vY - a->vY) * vT;
    ptDest->vZ = a->vZ + (b->vZ - a->vZ) * vT;
}
template <class V>
inline auto Dot(const V* a, const V* b) -> decltype(a->vX) {
    return a->vX * b->vX + a->vY * b->vY + a->vZ * b->vZ;
}
// Built in a temporary so that the destination may be a source.
template <class V>
inline void Cross(V* ptDest, const V* a, const V* b) {
    QASSERT(ptDest);
    V tResult = {a->vY * b->vZ - a->vZ * b->vY, a->vZ * b->vX - a->vX * b->vZ, a->vX * b->vY - a->vY * b->vX};
    *ptDest = tResult;
}
template <class V>
inline auto DistanceSquared(const V* a, const V* b) -> decltype(a->vX) {
    V tDiff = {a->vX - b->vX, a->vY - b->vY, a->vZ - b->vZ};
    return Dot(&tDiff, &tDiff);
}
template <class V>
inline int IsZero(const V* v) {
    return v->vX == 0 && v->vY == 0 && v->vZ == 0;
}
template <class V>
inline int IsEqual(const V* a, const V* b) {
    return a->vX == b->vX && a->vY == b->vY && a->vZ == b->vZ;
}
}  // namespace vector3_ops

/*
==============================================================================
SINGLE PRECISION
==============================================================================
*/

inline void Vector3_Copy(Vector3* ptDest, const Vector3* ptSource) { vector3_ops::Convert(ptDest, ptSource); }
inline void Vector3_Set(Vector3* ptDest, float vX, float vY, float vZ) { vector3_ops::Set(ptDest, vX, vY, vZ); }
inline void Vector3_Zero(Vector3* ptDest) { vector3_ops::Set(ptDest, 0.f, 0.f, 0.f); }
// Converts three integers, given as an array.
inline void Vector3_FromInt(Vector3* ptDest, const int32* ptSource) { vector3_ops::FromInt(ptDest, ptSource); }
// Three integers, each truncated toward zero.
inline void Vector3_ToInt(int32* ptDest, const Vector3* ptSource) { vector3_ops::ToInt(ptDest, ptSource); }
inline void Vector3_Add(Vector3* ptDest, const Vector3* a, const Vector3* b) { vector3_ops::Add(ptDest, a, b); }
inline void Vector3_Sub(Vector3* ptDest, const Vector3* a, const Vector3* b) { vector3_ops::Sub(ptDest, a, b); }
inline void Vector3_Scale(Vector3* ptDest, float vScale) { vector3_ops::Scale(ptDest, vScale); }
inline void Vector3_Negate(Vector3* ptDest) { vector3_ops::Scale(ptDest, -1.f); }
// a + (b - a) * t; t is not clamped.
inline void Vector3_Lerp(Vector3* ptDest, const Vector3* a, const Vector3* b, float vT) { vector3_ops::Lerp(ptDest, a, b, vT); }
inline float Vector3_Dot(const Vector3* a, const Vector3* b) { return vector3_ops::Dot(a, b); }
// a x b.
inline void Vector3_Cross(Vector3* ptDest, const Vector3* a, const Vector3* b) { vector3_ops::Cross(ptDest, a, b); }
inline float Vector3_LengthSquared(const Vector3* v) { return vector3_ops::Dot(v, v); }
inline float Vector3_Length(const Vector3* v) { return std::sqrt(vector3_ops::Dot(v, v)); }
inline float Vector3_DistanceSquared(const Vector3* a, const Vector3* b) { return vector3_ops::DistanceSquared(a, b); }
inline float Vector3_Distance(const Vector3* a, const Vector3* b) { return std::sqrt(vector3_ops::DistanceSquared(a, b)); }
// True when every component is exactly 0.
inline int Vector3_IsZero(const Vector3* v) { return vector3_ops::IsZero(v); }
// True when every component compares equal (no tolerance).
inline int Vector3_IsEqual(const Vector3* a, const Vector3* b) { return vector3_ops::IsEqual(a, b); }
// Rescales to the given length; a zero vector is an assertion.
void Vector3_SetLength(Vector3* ptDest, float vLength);
// Divides by the length. The zero vector is left as it is: the one normalise that accepts it.
void Vector3_Normalize(Vector3* ptDest);
// Angle between two directions in [0, pi]; 0 when either is the zero vector.
float Vector3_Angle(const Vector3* a, const Vector3* b);
// M*v for the row-major Matrix3.
void Vector3_MulMatrix3(Vector3* ptDest, const Vector3* v, const Matrix3* m);
// M^T*v, which is the row vector v times M.
void Vector3_MulMatrix3Transposed(Vector3* ptDest, const Vector3* v, const Matrix3* m);
// M*p + t of the module's current transform (see Math_SetCurrentTransform).
void Vector3_TransformByCurrent(Vector3* ptDest, const Vector3* p);
// A point times a row-vector 4x4 matrix.
void Vector3_TransformRowMatrix4(Vector3* ptDest, const Vector3* p, const Matrix4Rows* m);

// Length estimate without a square root: largest + 0.41421357 * middle + 0.31783724 * smallest of
// the absolute components; exact along the axes, never below the length and at most about 13 per
// cent above it. For distance sorting and culling, so inline.
inline float Math_Vec3fFastLength(const Vector3* v) {
    float vX = std::fabs(v->vX);
    float vY = std::fabs(v->vY);
    float vZ = std::fabs(v->vZ);
    // Sorted with min/max instead of comparisons and branches: on random directions the branches
    // mispredict and cost more than the square root this estimate exists to avoid. Equal
    // components are interchangeable, so the result is the same whichever counts as the middle.
    float vMax = std::max(vX, std::max(vY, vZ));
    float vMin = std::min(vX, std::min(vY, vZ));
    float vMid = std::max(std::min(vX, vY), std::min(std::max(vX, vY), vZ));
    return vMax + vMid * 0.41421357f + vMin * 0.31783724f;
}
// Where the line through point along direction meets the plane through the origin with the given
// normal. Returns 0 and a zero point when the line is (within 1e-5) parallel to the plane.
int Math_LinePlaneIntersect(Vector3* ptDest, const Vector3* ptPoint, const Vector3* ptDirection, const Vector3* ptNormal);
// Pitch (beta) and heading (gamma) of a direction, so that Rz(gamma)*Ry(beta) turns +X into it.
void Math_VectorToAngles(const Vector3* v, float* pvBeta, float* pvGamma);
// Vector2_InTriangle on the projection that drops the dominant axis of the triangle's normal.
int Math_PointInTriangle(float* pvU, float* pvV, const Vector3* p, const Vector3* e1, const Vector3* e2);

/*
==============================================================================
DOUBLE PRECISION
==============================================================================
*/

inline void Math_Vec3dCopy(Vector3d* ptDest, const Vector3d* ptSource) { vector3_ops::Convert(ptDest, ptSource); }
inline void Math_Vec3dSet(Vector3d* ptDest, double vX, double vY, double vZ) { vector3_ops::Set(ptDest, vX, vY, vZ); }
inline void Math_Vec3dZero(Vector3d* ptDest) { vector3_ops::Set(ptDest, 0., 0., 0.); }
inline void Math_Vec3dFromInt(Vector3d* ptDest, const int32* ptSource) { vector3_ops::FromInt(ptDest, ptSource); }
inline void Math_Vec3dToInt(int32* ptDest, const Vector3d* ptSource) { vector3_ops::ToInt(ptDest, ptSource); }
inline void Math_Vec3dAdd(Vector3d* ptDest, const Vector3d* a, const Vector3d* b) { vector3_ops::Add(ptDest, a, b); }
inline void Math_Vec3dSub(Vector3d* ptDest, const Vector3d* a, const Vector3d* b) { vector3_ops::Sub(ptDest, a, b); }
inline void Math_Vec3dScale(Vector3d* ptDest, double vScale) { vector3_ops::Scale(ptDest, vScale); }
inline void Math_Vec3dNegate(Vector3d* ptDest) { vector3_ops::Scale(ptDest, -1.); }
inline void Math_Vec3dLerp(Vector3d* ptDest, const Vector3d* a, const Vector3d* b, double vT) { vector3_ops::Lerp(ptDest, a, b, vT); }
inline double Math_Vec3dDot(const Vector3d* a, const Vector3d* b) { return vector3_ops::Dot(a, b); }
inline void Math_Vec3dCross(Vector3d* ptDest, const Vector3d* a, const Vector3d* b) { vector3_ops::Cross(ptDest, a, b); }
inline double Math_Vec3dLengthSquared(const Vector3d* v) { return vector3_ops::Dot(v, v); }
inline double Math_Vec3dLength(const Vector3d* v) { return std::sqrt(vector3_ops::Dot(v, v)); }
inline double Math_Vec3dDistanceSquared(const Vector3d* a, const Vector3d* b) { return vector3_ops::DistanceSquared(a, b); }
inline double Math_Vec3dDistance(const Vector3d* a, const Vector3d* b) { return std::sqrt(vector3_ops::DistanceSquared(a, b)); }
inline int Math_Vec3dIsZero(const Vector3d* v) { return vector3_ops::IsZero(v); }
inline int Math_Vec3dIsEqual(const Vector3d* a, const Vector3d* b) { return vector3_ops::IsEqual(a, b); }
// Rescales to the given length; a zero vector is an assertion.
void Math_Vec3dSetLength(Vector3d* ptDest, double vLength);
// Divides by the length; a zero vector is an assertion (no zero shortcut, unlike Vector3_Normalize).
void Math_Vec3dNormalize(Vector3d* ptDest);
// Angle between two directions in [0, pi]; 0 when either is the zero vector.
double Math_Vec3dAngleBetween(const Vector3d* a, const Vector3d* b);
// The single-precision matrix applied to a double vector.
void Math_Vec3dMulMatrix3(Vector3d* ptDest, const Vector3d* v, const Matrix3* m);
void Math_Vec3dMulMatrix3Transposed(Vector3d* ptDest, const Vector3d* v, const Matrix3* m);
void Math_Vec3dTransformByCurrent(Vector3d* ptDest, const Vector3d* p);

/*
==============================================================================
MIXED PRECISION
==============================================================================
*/

inline void Vector3_AddVec3d(Vector3* ptDest, const Vector3* a, const Vector3d* b) { vector3_ops::Add(ptDest, a, b); }
inline void Vector3_FromVec3dSum(Vector3* ptDest, const Vector3d* a, const Vector3d* b) { vector3_ops::Add(ptDest, a, b); }
inline void Vector3_SubVec3d(Vector3* ptDest, const Vector3* a, const Vector3d* b) { vector3_ops::Sub(ptDest, a, b); }
inline void Vector3_FromVec3dDifference(Vector3* ptDest, const Vector3d* a, const Vector3d* b) { vector3_ops::Sub(ptDest, a, b); }
inline void Math_Vec3dAddVector3(Vector3d* ptDest, const Vector3d* a, const Vector3* b) { vector3_ops::Add(ptDest, a, b); }
inline void Math_Vec3dFromVector3Sum(Vector3d* ptDest, const Vector3* a, const Vector3* b) { vector3_ops::Add(ptDest, a, b); }
inline void Math_Vec3dSubVector3(Vector3d* ptDest, const Vector3d* a, const Vector3* b) { vector3_ops::Sub(ptDest, a, b); }
inline void Math_Vec3dFromVector3Difference(Vector3d* ptDest, const Vector3* a, const Vector3* b) { vector3_ops::Sub(ptDest, a, b); }
inline void Vector3_FromVec3d(Vector3* ptDest, const Vector3d* ptSource) { vector3_ops::Convert(ptDest, ptSource); }
inline void Math_Vec3dFromVector3(Vector3d* ptDest, const Vector3* ptSource) { vector3_ops::Convert(ptDest, ptSource); }
