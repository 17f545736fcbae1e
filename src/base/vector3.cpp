// Three-component vectors: lengths, angles and the geometric operations (fast length, line and
// plane, heading and pitch, point in triangle). Pure functions; the transform-by-current pair
// lives with the current transform in matrix3.cpp.
#include "base/vector3.h"

#include "base/matrix3.h"
#include "base/qmath.h"

/*
==============================================================================
LENGTHS AND ANGLES
==============================================================================
*/

void Vector3_SetLength(Vector3* ptDest, float vLength) {
    QASSERT(ptDest);
    float vLen = Vector3_Length(ptDest);
    QASSERT(vLen != 0.0f);
    Vector3_Scale(ptDest, vLength / vLen);
}

void Vector3_Normalize(Vector3* ptDest) {
    QASSERT(ptDest);
    // The zero vector stays zero without a report: callers normalise unchecked directions.
    if (Vector3_IsZero(ptDest)) return;
    float vLen = Vector3_Length(ptDest);
    QASSERT(vLen != 0.0f);
    Vector3_Scale(ptDest, 1.f / vLen);
}

void Math_Vec3dSetLength(Vector3d* ptDest, double vLength) {
    QASSERT(ptDest);
    double vLen = Math_Vec3dLength(ptDest);
    QASSERT(vLen != 0.);
    Math_Vec3dScale(ptDest, vLength / vLen);
}

void Math_Vec3dNormalize(Vector3d* ptDest) {
    QASSERT(ptDest);
    double vLen = Math_Vec3dLength(ptDest);
    QASSERT(vLen != 0.);
    Math_Vec3dScale(ptDest, 1. / vLen);
}

// acos(c) with c clamped: lengths rounded to their precision can leave c slightly outside [-1, 1].
static double Vector3_AngleOfCosine(double vCos, double vPi) {
    if (vCos >= 1.0) return 0.;
    if (vCos <= -1.0) return vPi;
    return std::acos(vCos);
}

float Vector3_Angle(const Vector3* a, const Vector3* b) {
    if (Vector3_IsZero(a) || Vector3_IsZero(b)) return 0.f;
    double vCos = (double)Vector3_Dot(a, b) / ((double)Vector3_Length(a) * (double)Vector3_Length(b));
    return (float)Vector3_AngleOfCosine(vCos, 3.1415927f);
}

double Math_Vec3dAngleBetween(const Vector3d* a, const Vector3d* b) {
    if (Math_Vec3dIsZero(a) || Math_Vec3dIsZero(b)) return 0.;
    double vCos = Math_Vec3dDot(a, b) / (Math_Vec3dLength(a) * Math_Vec3dLength(b));
    // Three units in the last place above the nearest double to pi: the value callers have seen.
    return Vector3_AngleOfCosine(vCos, 3.1415926535897944);
}

/*
==============================================================================
MATRIX PRODUCTS
==============================================================================
*/

// M*v (or M^T*v) with the single-precision matrix, for either kind of vector: element (i, k) is
// avM[3i + k], or avM[3k + i] transposed.
template <class V>
static void Vector3_MulMatrix(V* ptDest, const V* v, const Matrix3* m, int isTransposed) {
    QASSERT(ptDest);
    const float* a = m->avM;
    int nRow = isTransposed ? 1 : 3, nColumn = isTransposed ? 3 : 1;
    V tResult = {a[0] * v->vX + a[nColumn] * v->vY + a[2 * nColumn] * v->vZ,
                 a[nRow] * v->vX + a[nRow + nColumn] * v->vY + a[nRow + 2 * nColumn] * v->vZ,
                 a[2 * nRow] * v->vX + a[2 * nRow + nColumn] * v->vY + a[2 * nRow + 2 * nColumn] * v->vZ};
    *ptDest = tResult;
}

void Vector3_MulMatrix3(Vector3* ptDest, const Vector3* v, const Matrix3* m) { Vector3_MulMatrix(ptDest, v, m, 0); }
void Vector3_MulMatrix3Transposed(Vector3* ptDest, const Vector3* v, const Matrix3* m) { Vector3_MulMatrix(ptDest, v, m, 1); }
void Math_Vec3dMulMatrix3(Vector3d* ptDest, const Vector3d* v, const Matrix3* m) { Vector3_MulMatrix(ptDest, v, m, 0); }
void Math_Vec3dMulMatrix3Transposed(Vector3d* ptDest, const Vector3d* v, const Matrix3* m) { Vector3_MulMatrix(ptDest, v, m, 1); }

void Vector3_TransformRowMatrix4(Vector3* ptDest, const Vector3* p, const Matrix4Rows* m) {
    QASSERT(ptDest);
    const float* a = m->avM;
    Vector3 tResult = {p->vX * a[0] + p->vY * a[4] + p->vZ * a[8] + a[12],
                       p->vX * a[1] + p->vY * a[5] + p->vZ * a[9] + a[13],
                       p->vX * a[2] + p->vY * a[6] + p->vZ * a[10] + a[14]};
    *ptDest = tResult;
}

/*
==============================================================================
GEOMETRY
==============================================================================
*/

int Math_LinePlaneIntersect(Vector3* ptDest, const Vector3* ptPoint, const Vector3* ptDirection, const Vector3* ptNormal) {
    QASSERT(ptDest);
    float vDot = Vector3_Dot(ptNormal, ptDirection);
    // Both ends belong to the parallel case.
    if (vDot >= -0.00001f && vDot <= 0.00001f) {
        Vector3_Zero(ptDest);
        return 0;
    }
    float vT = Vector3_Dot(ptNormal, ptPoint) / vDot;
    Vector3 tStep = *ptDirection;
    Vector3_Scale(&tStep, vT);
    Vector3_Sub(ptDest, ptPoint, &tStep);
    return 1;
}

void Math_VectorToAngles(const Vector3* v, float* pvBeta, float* pvGamma) {
    QASSERT(pvBeta);
    QASSERT(pvGamma);
    // A direction with x exactly 0 gets heading 0, also one along the Y axis.
    *pvGamma = v->vX != 0.f ? Real32_Atan2(v->vY, v->vX) : 0.f;
    float vLen = Vector3_Length(v);
    *pvBeta = vLen != 0.f ? -Math_ASinClamped(v->vZ / vLen) : 0.f;
}

int Math_PointInTriangle(float* pvU, float* pvV, const Vector3* p, const Vector3* e1, const Vector3* e2) {
    Vector3 tNormal;
    Vector3_Cross(&tNormal, e1, e2);
    float vNX = std::fabs(tNormal.vX);
    float vNY = std::fabs(tNormal.vY);
    float vNZ = std::fabs(tNormal.vZ);
    Vector2 tP, tE1, tE2;
    if (vNX > vNY && vNX > vNZ) {
        tP = {p->vY, p->vZ};
        tE1 = {e1->vY, e1->vZ};
        tE2 = {e2->vY, e2->vZ};
    } else if (vNY > vNZ) {
        tP = {p->vX, p->vZ};
        tE1 = {e1->vX, e1->vZ};
        tE2 = {e2->vX, e2->vZ};
    } else if (vNZ != 0.f) {
        tP = {p->vX, p->vY};
        tE1 = {e1->vX, e1->vY};
        tE2 = {e2->vX, e2->vY};
    } else {
        return 0;  // degenerate triangle
    }
    return Vector2_InTriangle(pvU, pvV, &tP, &tE1, &tE2);
}
