// Two-component vectors in single (Vector2_*) and double precision (Math_Vec2d*): plain records and
// free functions. The destination comes first and may be one of the sources.
#pragma once

#include <cmath>

#include "base/error.h"
#include "base/qtypes.h"

struct Vector2 {
    float vX, vY;
};

struct Vector2d {
    double vX, vY;
};

struct Matrix2;

// One body per component operation for both kinds; the named functions below are the interface.
namespace vector2_ops {
template <class V, class S>
inline void Set(V* ptDest, S vX, S vY) {
    QASSERT(ptDest);
    ptDest->vX = vX;
    ptDest->vY = vY;
}
template <class V>
inline void FromInt(V* ptDest, const int32* ptSource) {
    QASSERT(ptDest);
    QASSERT(ptSource);
    typedef decltype(ptDest->vX) S;
    *ptDest = {(S)ptSource[0], (S)ptSource[1]};
}
template <class V>
inline void Add(V* ptDest, const V* a, const V* b) {
    QASSERT(ptDest);
    *ptDest = {a->vX + b->vX, a->vY + b->vY};
}
template <class V>
inline void Sub(V* ptDest, const V* a, const V* b) {
    QASSERT(ptDest);
    *ptDest = {a->vX - b->vX, a->vY - b->vY};
}
template <class V, class S>
inline void Scale(V* ptDest, S vScale) {
    QASSERT(ptDest);
    ptDest->vX *= vScale;
    ptDest->vY *= vScale;
}
template <class V>
inline auto Dot(const V* a, const V* b) -> decltype(a->vX) {
    return a->vX * b->vX + a->vY * b->vY;
}
template <class V>
inline auto Cross(const V* a, const V* b) -> decltype(a->vX) {
    return a->vX * b->vY - a->vY * b->vX;
}
}  // namespace vector2_ops

/*
==============================================================================
SINGLE PRECISION
==============================================================================
*/

inline void Vector2_Copy(Vector2* ptDest, const Vector2* ptSource) { vector2_ops::Set(ptDest, ptSource->vX, ptSource->vY); }
inline void Vector2_Set(Vector2* ptDest, float vX, float vY) { vector2_ops::Set(ptDest, vX, vY); }
inline void Vector2_Zero(Vector2* ptDest) { vector2_ops::Set(ptDest, 0.f, 0.f); }
// Converts two integers, given as an array.
inline void Vector2_FromInt(Vector2* ptDest, const int32* ptSource) { vector2_ops::FromInt(ptDest, ptSource); }
inline void Vector2_Add(Vector2* ptDest, const Vector2* a, const Vector2* b) { vector2_ops::Add(ptDest, a, b); }
inline void Vector2_Sub(Vector2* ptDest, const Vector2* a, const Vector2* b) { vector2_ops::Sub(ptDest, a, b); }
inline void Vector2_Scale(Vector2* ptDest, float vScale) { vector2_ops::Scale(ptDest, vScale); }
inline float Vector2_Dot(const Vector2* a, const Vector2* b) { return vector2_ops::Dot(a, b); }
// The scalar a.x * b.y - a.y * b.x.
inline float Vector2_Cross(const Vector2* a, const Vector2* b) { return vector2_ops::Cross(a, b); }
inline float Vector2_LengthSquared(const Vector2* v) { return vector2_ops::Dot(v, v); }
inline float Vector2_Length(const Vector2* v) { return std::sqrt(vector2_ops::Dot(v, v)); }

// a + (b - a) * t; t is not clamped.
inline void Vector2_Lerp(Vector2* ptDest, const Vector2* a, const Vector2* b, float vT) {
    QASSERT(ptDest);
    *ptDest = {a->vX + (b->vX - a->vX) * vT, a->vY + (b->vY - a->vY) * vT};
}

inline float Vector2_Distance(const Vector2* a, const Vector2* b) {
    Vector2 tDiff = {a->vX - b->vX, a->vY - b->vY};
    return Vector2_Length(&tDiff);
}

// Rescales to the given length; a zero vector is an assertion.
void Vector2_SetLength(Vector2* ptDest, float vLength);
// Divides by the length; a zero vector is an assertion (no zero shortcut here).
void Vector2_Normalize(Vector2* ptDest);
// (m0*x + m1*y, m2*x + m3*y).
void Vector2_MulMatrix2(Vector2* ptDest, const Vector2* v, const Matrix2* m);
// (m0*x + m2*y, m1*x + m3*y).
void Vector2_MulMatrix2Transposed(Vector2* ptDest, const Vector2* v, const Matrix2* m);
// Point-in-triangle by edge coordinates: p, e1 and e2 are relative to the first corner. Stores
// (u, v) with p = u*e1 + v*e2 through the pointers that are not null (also when outside) unless
// the edges are collinear. Returns 1 only strictly inside: points on an edge are outside.
int Vector2_InTriangle(float* pvU, float* pvV, const Vector2* p, const Vector2* e1, const Vector2* e2);

/*
==============================================================================
DOUBLE PRECISION
==============================================================================
*/

inline void Math_Vec2dCopy(Vector2d* ptDest, const Vector2d* ptSource) { vector2_ops::Set(ptDest, ptSource->vX, ptSource->vY); }
inline void Math_Vec2dSet(Vector2d* ptDest, double vX, double vY) { vector2_ops::Set(ptDest, vX, vY); }
inline void Math_Vec2dZero(Vector2d* ptDest) { vector2_ops::Set(ptDest, 0., 0.); }
inline void Math_Vec2dFromInt(Vector2d* ptDest, const int32* ptSource) { vector2_ops::FromInt(ptDest, ptSource); }
inline void Math_Vec2dAdd(Vector2d* ptDest, const Vector2d* a, const Vector2d* b) { vector2_ops::Add(ptDest, a, b); }
inline void Math_Vec2dSub(Vector2d* ptDest, const Vector2d* a, const Vector2d* b) { vector2_ops::Sub(ptDest, a, b); }
inline void Math_Vec2dScale(Vector2d* ptDest, double vScale) { vector2_ops::Scale(ptDest, vScale); }
inline double Math_Vec2dDot(const Vector2d* a, const Vector2d* b) { return vector2_ops::Dot(a, b); }
inline double Math_Vec2dCross(const Vector2d* a, const Vector2d* b) { return vector2_ops::Cross(a, b); }
inline double Math_Vec2dLengthSquared(const Vector2d* v) { return vector2_ops::Dot(v, v); }
inline double Math_Vec2dLength(const Vector2d* v) { return std::sqrt(vector2_ops::Dot(v, v)); }

// Rescales to the given length; a zero vector is an assertion.
void Math_Vec2dSetLength(Vector2d* ptDest, double vLength);
// Divides by the length; a zero vector is an assertion.
void Math_Vec2dNormalize(Vector2d* ptDest);
// The single-precision matrix applied to a double vector, as Vector2_MulMatrix2.
void Math_Vec2dMulMatrix2(Vector2d* ptDest, const Vector2d* v, const Matrix2* m);
void Math_Vec2dMulMatrix2Transposed(Vector2d* ptDest, const Vector2d* v, const Matrix2* m);
