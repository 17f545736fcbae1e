// Matrices: 2x2 helpers, 3x3 products with their product count, rotations and Euler angles, and
// the module's current transform (one record, owned by the main thread, read by the two
// transform-by-current operations). Sines and cosines here are the exact ones, never the tables.
#include "base/matrix3.h"

#include <cmath>
#include <cstring>

#include "base/qmath.h"
#include "base/quaternion.h"

// Read by Vector3_TransformByCurrent and Math_Vec3dTransformByCurrent; all zero until set.
static Transform math_tCurrent;

/*
==============================================================================
MATRIX2
==============================================================================
*/

void Matrix2_Copy(Matrix2* ptDest, const Matrix2* ptSource) {
    QASSERT(ptDest);
    *ptDest = *ptSource;
}

void Matrix2_Identity(Matrix2* ptDest) {
    QASSERT(ptDest);
    *ptDest = {{1.f, 0.f, 0.f, 1.f}};
}

void Matrix2_Zero(Matrix2* ptDest) {
    QASSERT(ptDest);
    *ptDest = {{0.f, 0.f, 0.f, 0.f}};
}

void Matrix2_Rotation(Matrix2* ptDest, float vAngle) {
    QASSERT(ptDest);
    float vSin = Real32_Sin(vAngle);
    float vCos = Real32_Cos(vAngle);
    *ptDest = {{vCos, vSin, -vSin, vCos}};
}

void Matrix2_Mul(Matrix2* ptDest, const Matrix2* a, const Matrix2* b) {
    QASSERT(ptDest);
    const float* x = a->avM;
    const float* y = b->avM;
    *ptDest = {{x[0] * y[0] + x[2] * y[1], x[1] * y[0] + x[3] * y[1], x[0] * y[2] + x[2] * y[3], x[1] * y[2] + x[3] * y[3]}};
}

void Matrix2_Transpose(Matrix2* ptDest, const Matrix2* a) {
    QASSERT(ptDest);
    *ptDest = {{a->avM[0], a->avM[2], a->avM[1], a->avM[3]}};
}

int Matrix2_Inverse(Matrix2* ptDest, const Matrix2* a) {
    QASSERT(ptDest);
    const float* x = a->avM;
    float vDet = x[0] * x[3] - x[1] * x[2];
    if (vDet == 0.f) return 0;
    float vInv = 1.f / vDet;
    *ptDest = {{x[3] * vInv, -x[1] * vInv, -x[2] * vInv, x[0] * vInv}};
    return 1;
}

/*
==============================================================================
MATRIX3 BASICS AND PRODUCTS
==============================================================================
*/

void Matrix3_Copy(Matrix3* ptDest, const Matrix3* ptSource) {
    QASSERT(ptDest);
    *ptDest = *ptSource;
}

void Matrix3_Identity(Matrix3* ptDest) {
    Matrix3_Diagonal(ptDest, 1.f, 1.f, 1.f);
}

void Matrix3_Zero(Matrix3* ptDest) {
    Matrix3_Diagonal(ptDest, 0.f, 0.f, 0.f);
}

void Matrix3_Diagonal(Matrix3* ptDest, float vD0, float vD1, float vD2) {
    QASSERT(ptDest);
    *ptDest = {{vD0, 0.f, 0.f, 0.f, vD1, 0.f, 0.f, 0.f, vD2}, 0};
}

// The count of a product of matrices with the given counts. Added in 64 bits: in the game
// flavour the rotate operations never reset a count, and a sum must not wrap.
static int64 Matrix3_ProductCount(int32 nCountA, int32 nCountB) {
    return (int64)nCountA + (int64)nCountB + 1;
}

// One more product, for operations that never re-orthonormalise: stops at the largest count.
static int32 Matrix3_CountPlusOne(int32 nCount) {
    return nCount < INT32_MAX ? nCount + 1 : INT32_MAX;
}

// Row r of a times column c of b (row c when b is transposed).
static inline float Matrix3_Cell(const float* a, const float* b, int r, int c, int isTransposeB) {
    if (isTransposeB) return a[3 * r] * b[3 * c] + a[3 * r + 1] * b[3 * c + 1] + a[3 * r + 2] * b[3 * c + 2];
    return a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

// a*b (transposing b when asked), every cell worked out before any is stored, so the destination
// may be a or b. The cells are stored one by one: a temporary copied whole stalled on its wide load.
static void Matrix3_Product(float* avDest, const float* a, const float* b, int isTransposeB) {
    const float t0 = Matrix3_Cell(a, b, 0, 0, isTransposeB), t1 = Matrix3_Cell(a, b, 0, 1, isTransposeB),
                t2 = Matrix3_Cell(a, b, 0, 2, isTransposeB), t3 = Matrix3_Cell(a, b, 1, 0, isTransposeB),
                t4 = Matrix3_Cell(a, b, 1, 1, isTransposeB), t5 = Matrix3_Cell(a, b, 1, 2, isTransposeB),
                t6 = Matrix3_Cell(a, b, 2, 0, isTransposeB), t7 = Matrix3_Cell(a, b, 2, 1, isTransposeB),
                t8 = Matrix3_Cell(a, b, 2, 2, isTransposeB);
    avDest[0] = t0, avDest[1] = t1, avDest[2] = t2, avDest[3] = t3, avDest[4] = t4;
    avDest[5] = t5, avDest[6] = t6, avDest[7] = t7, avDest[8] = t8;
}

// Stores a product's count; past the limit the accumulated rounding is removed.
static void Matrix3_SetProductCount(Matrix3* ptDest, int64 nCount) {
    if (nCount > MATRIX3_MAX_COUNT) {
        Matrix3_Orthonormalize(ptDest);
        return;
    }
    ptDest->nCount = (int32)nCount;
}

void Matrix3_Mul(Matrix3* ptDest, const Matrix3* a, const Matrix3* b) {
    QASSERT(ptDest);
    int64 nCount = Matrix3_ProductCount(a->nCount, b->nCount);
    Matrix3_Product(ptDest->avM, a->avM, b->avM, 0);
    Matrix3_SetProductCount(ptDest, nCount);
}

void Math_MatrixMultiplyTransposed(Matrix3* ptDest, const Matrix3* a, const Matrix3* b) {
    QASSERT(ptDest);
    int64 nCount = Matrix3_ProductCount(a->nCount, b->nCount);
    Matrix3_Product(ptDest->avM, a->avM, b->avM, 1);
    Matrix3_SetProductCount(ptDest, nCount);
}

void Matrix3_ScaleColumns(Matrix3* ptDest, const Matrix3* a, const Vector3* s) {
    QASSERT(ptDest);
    const float avScale[3] = {s->vX, s->vY, s->vZ};
    for (int i = 0; i < 9; i++) ptDest->avM[i] = a->avM[i] * avScale[i % 3];
    ptDest->nCount = Matrix3_CountPlusOne(a->nCount);
}

void Matrix3_Transpose(Matrix3* ptDest, const Matrix3* a) {
    QASSERT(ptDest);
    const float* x = a->avM;
    Matrix3 tResult = {{x[0], x[3], x[6], x[1], x[4], x[7], x[2], x[5], x[8]}, a->nCount};
    *ptDest = tResult;
}

void Matrix3_Orthonormalize(Matrix3* m) {
    QASSERT(m);
    Vector3 tRow0 = {m->avM[0], m->avM[1], m->avM[2]};
    Vector3 tRow2 = {m->avM[6], m->avM[7], m->avM[8]};
    Vector3 tN0 = tRow0, tN1, tN2;
    Vector3_Normalize(&tN0);
    // N1 from the rows as they came in, N2 from N1 before it is normalised: a proper rotation
    // stays proper and the direction of row 0 is kept exactly.
    Vector3_Cross(&tN1, &tRow2, &tRow0);
    Vector3_Cross(&tN2, &tN0, &tN1);
    Vector3_Normalize(&tN1);
    Vector3_Normalize(&tN2);
    *m = {{tN0.vX, tN0.vY, tN0.vZ, tN1.vX, tN1.vY, tN1.vZ, tN2.vX, tN2.vY, tN2.vZ}, 0};
}

void Matrix3_GetColumnX(Vector3* ptDest, const Matrix3* m) {
    QASSERT(ptDest);
    *ptDest = {m->avM[0], m->avM[3], m->avM[6]};
}

void Matrix3_GetColumnY(Vector3* ptDest, const Matrix3* m) {
    QASSERT(ptDest);
    *ptDest = {m->avM[1], m->avM[4], m->avM[7]};
}

void Matrix3_GetColumnZ(Vector3* ptDest, const Matrix3* m) {
    QASSERT(ptDest);
    *ptDest = {m->avM[2], m->avM[5], m->avM[8]};
}

static void Matrix3_SetColumn(Matrix3* m, int nColumn, const Vector3* v) {
    QASSERT(m);
    m->avM[nColumn] = v->vX;
    m->avM[3 + nColumn] = v->vY;
    m->avM[6 + nColumn] = v->vZ;
}

void Matrix3_SetColumnX(Matrix3* m, const Vector3* v) { Matrix3_SetColumn(m, 0, v); }
void Matrix3_SetColumnY(Matrix3* m, const Vector3* v) { Matrix3_SetColumn(m, 1, v); }
void Matrix3_SetColumnZ(Matrix3* m, const Vector3* v) { Matrix3_SetColumn(m, 2, v); }

/*
==============================================================================
ROTATIONS AND EULER ANGLES
==============================================================================
*/

void Math_MatrixRotationX(Matrix3* ptDest, float vAngle) {
    QASSERT(ptDest);
    float s = Real32_Sin(vAngle), c = Real32_Cos(vAngle);
    *ptDest = {{1.f, 0.f, 0.f, 0.f, c, -s, 0.f, s, c}, 0};
}

void Math_MatrixRotationY(Matrix3* ptDest, float vAngle) {
    QASSERT(ptDest);
    float s = Real32_Sin(vAngle), c = Real32_Cos(vAngle);
    *ptDest = {{c, 0.f, s, 0.f, 1.f, 0.f, -s, 0.f, c}, 0};
}

void Math_MatrixRotationZ(Matrix3* ptDest, float vAngle) {
    QASSERT(ptDest);
    float s = Real32_Sin(vAngle), c = Real32_Cos(vAngle);
    *ptDest = {{c, -s, 0.f, s, c, 0.f, 0.f, 0.f, 1.f}, 0};
}

void Math_MatrixRotation(Matrix3* ptDest, float vAlpha, float vBeta, float vGamma) {
    QASSERT(ptDest);
    Matrix3 tResult, tRotation;
    Math_MatrixRotationZ(&tResult, vGamma);
    Math_MatrixRotationY(&tRotation, vBeta);
    Matrix3_Mul(&tResult, &tResult, &tRotation);
    Math_MatrixRotationX(&tRotation, vAlpha);
    Matrix3_Mul(&tResult, &tResult, &tRotation);
    tResult.nCount = 0;
    *ptDest = tResult;
}

// a*b for the rotate operations. The converter's flavour goes through Matrix3_Mul and so
// re-orthonormalises past the count limit; the game's adds one to the count and never does.
static void Matrix3_RotateProduct(Matrix3* ptDest, const Matrix3* a, const Matrix3* b, int32 nCount) {
#if Q_CHECKING
    (void)nCount;
    Matrix3_Mul(ptDest, a, b);
#else
    Matrix3_Product(ptDest->avM, a->avM, b->avM, 0);
    ptDest->nCount = Matrix3_CountPlusOne(nCount);
#endif
}

void Math_MatrixRotateByAngles(Matrix3* ptDest, const Matrix3* m, float vAlpha, float vBeta, float vGamma) {
    QASSERT(ptDest);
    Matrix3 tRotation;
    Math_MatrixRotation(&tRotation, vAlpha, vBeta, vGamma);
    Matrix3_RotateProduct(ptDest, &tRotation, m, m->nCount);
}

void Math_MatrixRotateX(Matrix3* ptDest, const Matrix3* m, float vAngle) {
    QASSERT(ptDest);
    Matrix3 tRotation;
    Math_MatrixRotationX(&tRotation, vAngle);
    Matrix3_RotateProduct(ptDest, m, &tRotation, m->nCount);
}

void Math_MatrixRotateY(Matrix3* ptDest, const Matrix3* m, float vAngle) {
    QASSERT(ptDest);
    Matrix3 tRotation;
    Math_MatrixRotationY(&tRotation, vAngle);
    Matrix3_RotateProduct(ptDest, m, &tRotation, m->nCount);
}

void Math_MatrixRotateZ(Matrix3* ptDest, const Matrix3* m, float vAngle) {
    QASSERT(ptDest);
    Matrix3 tRotation;
    Math_MatrixRotationZ(&tRotation, vAngle);
    Matrix3_RotateProduct(ptDest, m, &tRotation, m->nCount);
}

// pi/2 and 2*pi as the angle conversion has always used them (pi/2 three units in the last
// place above the nearest double).
#define MATH_ANGLES_HALF_PI 1.5707963267948972
#define MATH_ANGLES_TWO_PI 6.283185307179589

// atan2 with a zero cosine side decided by the sign of the sine side. Both zero has no angle:
// no rotation matrix gets here, so the matrix is garbage and the program stops.
static double Math_AnglesAtan2(double vY, double vX) {
    if (vX == 0.) {
        if (vY > 0.) return MATH_ANGLES_HALF_PI;
        if (vY < 0.) return -MATH_ANGLES_HALF_PI;
        Error_FatalExit("Atan2 undefined in origo");
    }
    return std::atan2(vY, vX);
}

static float Math_AnglesWrap(double vAngle) {
    return (float)(vAngle < 0. ? vAngle + MATH_ANGLES_TWO_PI : vAngle);
}

void Math_MatrixToAngles(const Matrix3* m, float* pvAlpha, float* pvBeta, float* pvGamma) {
    QASSERT(pvAlpha);
    QASSERT(pvBeta);
    QASSERT(pvGamma);
    const float* a = m->avM;
    double vR = std::sqrt((double)a[0] * a[0] + (double)a[3] * a[3]);
    double vAlpha, vBeta, vGamma;
    if (vR > 0.0001) {
        vAlpha = Math_AnglesAtan2(a[7], a[8]);
        vBeta = Math_AnglesAtan2(-(double)a[6], vR);
        vGamma = Math_AnglesAtan2(a[3], a[0]);
    } else {
        // beta near +-pi/2 (gimbal lock): alpha and gamma turn about the same axis, so all of
        // it goes to alpha.
        vAlpha = Math_AnglesAtan2(-(double)a[5], a[4]);
        vBeta = Math_AnglesAtan2(-(double)a[6], vR);
        vGamma = 0.;
    }
    *pvAlpha = Math_AnglesWrap(vAlpha);
    *pvBeta = Math_AnglesWrap(vBeta);
    *pvGamma = Math_AnglesWrap(vGamma);
}

void Math_MatrixFromAxisAngle(Matrix3* ptDest, const Vector3* ptAxis, float vAngle) {
    QASSERT(ptDest);
    Quaternion tQuat;
    Math_QuatFromAxisAngle(&tQuat, ptAxis, vAngle);
    Matrix3_FromQuaternion(ptDest, &tQuat);
}

void Math_MatrixFromDirection(Matrix3* ptDest, const Vector3* ptDirection) {
    QASSERT(ptDest);
    Vector3 tSide, tUp;
    if (ptDirection->vX != 0.f || ptDirection->vY != 0.f) {
        tSide = {ptDirection->vY, -ptDirection->vX, 0.f};
        Vector3_Normalize(&tSide);
    } else {
        tSide = {0.f, 1.f, 0.f};  // along the Z axis
    }
    Vector3_Cross(&tUp, &tSide, ptDirection);
    Matrix3 tResult;
    Matrix3_SetColumnX(&tResult, &tUp);
    Matrix3_SetColumnY(&tResult, &tSide);
    Matrix3_SetColumnZ(&tResult, ptDirection);
    Matrix3_Orthonormalize(&tResult);
    *ptDest = tResult;
}

// Cofactor (r, c) of each element over the determinant, in double precision; stored as is (the
// transposed inverse) or transposed (the inverse).
static void Matrix3_CofactorsOverDeterminant(Matrix3* ptDest, const Matrix3* m, int isTranspose) {
    QASSERT(ptDest);
    const float* a = m->avM;
    double m0 = a[0], m1 = a[1], m2 = a[2], m3 = a[3], m4 = a[4], m5 = a[5], m6 = a[6], m7 = a[7], m8 = a[8];
    double vDet = m0 * m4 * m8 + m1 * m5 * m6 + m2 * m3 * m7 - m0 * m5 * m7 - m1 * m3 * m8 - m2 * m4 * m6;
    QASSERT(vDet != 0.0f);
    double d = 1. / vDet;
    const double avCofactor[9] = {(m4 * m8 - m5 * m7) * d, -(m3 * m8 - m5 * m6) * d, (m3 * m7 - m4 * m6) * d,
                                  -(m1 * m8 - m2 * m7) * d, (m0 * m8 - m2 * m6) * d, -(m0 * m7 - m1 * m6) * d,
                                  (m1 * m5 - m2 * m4) * d, -(m0 * m5 - m2 * m3) * d, (m0 * m4 - m1 * m3) * d};
    int32 nCount = Matrix3_CountPlusOne(m->nCount);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) ptDest->avM[3 * r + c] = (float)avCofactor[isTranspose ? 3 * c + r : 3 * r + c];
    ptDest->nCount = nCount;
}

void Math_MatrixInverseTransposed(Matrix3* ptDest, const Matrix3* m) {
    Matrix3_CofactorsOverDeterminant(ptDest, m, 0);
}

void Math_MatrixInverse(Matrix3* ptDest, const Matrix3* m) {
    Matrix3_CofactorsOverDeterminant(ptDest, m, 1);
}

/*
==============================================================================
TRANSFORMS
==============================================================================
*/

void Transform_Copy(Transform* ptDest, const Transform* ptSource) {
    QASSERT(ptDest);
    *ptDest = *ptSource;
}

void Math_SetCurrentTransform(const Matrix3* m) {
    math_tCurrent.tMatrix = *m;
    math_tCurrent.tTranslation = {0.f, 0.f, 0.f};
}

void Math_SetCurrentTransformTransposed(const Matrix3* m) {
    Matrix3_Transpose(&math_tCurrent.tMatrix, m);
    math_tCurrent.tTranslation = {0.f, 0.f, 0.f};
}

void Math_SetCurrentTransformAt(const Matrix3* m, const Vector3* t) {
    math_tCurrent.tMatrix = *m;
    math_tCurrent.tTranslation = *t;
}

void Math_SetCurrentTransformTransposedAt(const Matrix3* m, const Vector3* t) {
    Matrix3_Transpose(&math_tCurrent.tMatrix, m);
    math_tCurrent.tTranslation = *t;
}

void Vector3_TransformByCurrent(Vector3* ptDest, const Vector3* p) {
    QASSERT(ptDest);
    Vector3_MulMatrix3(ptDest, p, &math_tCurrent.tMatrix);
    Vector3_Add(ptDest, ptDest, &math_tCurrent.tTranslation);
}

void Math_Vec3dTransformByCurrent(Vector3d* ptDest, const Vector3d* p) {
    QASSERT(ptDest);
    Math_Vec3dMulMatrix3(ptDest, p, &math_tCurrent.tMatrix);
    Math_Vec3dAddVector3(ptDest, ptDest, &math_tCurrent.tTranslation);
}
