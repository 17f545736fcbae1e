// Two-component vectors: the operations too long to inline, and the point-in-triangle test by
// edge coordinates that the 3-D test projects onto.
#include "base/vector2.h"

#include "base/matrix3.h"

// Both kinds multiply by 1/length and then by the new length; no zero shortcut. The assertion
// texts differ by kind ("vLen != 0.0f" and "vLen != 0.").
template <class V, class S>
static void Vector2_Rescale(V* ptDest, S vLen, S vLength) {
    vector2_ops::Scale(ptDest, (S)1 / vLen);
    vector2_ops::Scale(ptDest, vLength);
}

void Vector2_SetLength(Vector2* ptDest, float vLength) {
    QASSERT(ptDest);
    float vLen = Vector2_Length(ptDest);
    QASSERT(vLen != 0.0f);
    Vector2_Rescale(ptDest, vLen, vLength);
}

void Vector2_Normalize(Vector2* ptDest) {
    QASSERT(ptDest);
    float vLen = Vector2_Length(ptDest);
    QASSERT(vLen != 0.0f);
    vector2_ops::Scale(ptDest, 1.f / vLen);
}

void Math_Vec2dSetLength(Vector2d* ptDest, double vLength) {
    QASSERT(ptDest);
    double vLen = Math_Vec2dLength(ptDest);
    QASSERT(vLen != 0.);
    Vector2_Rescale(ptDest, vLen, vLength);
}

void Math_Vec2dNormalize(Vector2d* ptDest) {
    QASSERT(ptDest);
    double vLen = Math_Vec2dLength(ptDest);
    QASSERT(vLen != 0.);
    vector2_ops::Scale(ptDest, 1. / vLen);
}

// M*v (or M^T*v) with the single-precision matrix, for either kind of vector.
template <class V>
static void Vector2_MulMatrix(V* ptDest, const V* v, const Matrix2* m, int isTransposed) {
    QASSERT(ptDest);
    const float* a = m->avM;
    int nOff = isTransposed ? 2 : 1;  // index of the second factor of the first row
    V tResult = {a[0] * v->vX + a[nOff] * v->vY, a[3 - nOff] * v->vX + a[3] * v->vY};
    *ptDest = tResult;
}

void Vector2_MulMatrix2(Vector2* ptDest, const Vector2* v, const Matrix2* m) { Vector2_MulMatrix(ptDest, v, m, 0); }
void Vector2_MulMatrix2Transposed(Vector2* ptDest, const Vector2* v, const Matrix2* m) { Vector2_MulMatrix(ptDest, v, m, 1); }
void Math_Vec2dMulMatrix2(Vector2d* ptDest, const Vector2d* v, const Matrix2* m) { Vector2_MulMatrix(ptDest, v, m, 0); }
void Math_Vec2dMulMatrix2Transposed(Vector2d* ptDest, const Vector2d* v, const Matrix2* m) { Vector2_MulMatrix(ptDest, v, m, 1); }

int Vector2_InTriangle(float* pvU, float* pvV, const Vector2* p, const Vector2* e1, const Vector2* e2) {
    Matrix2 tEdges = {{e1->vX, e1->vY, e2->vX, e2->vY}};
    Matrix2 tInverse;
    // Collinear edges: no coordinates to give, and nothing is inside.
    if (!Matrix2_Inverse(&tInverse, &tEdges)) return 0;
    Vector2 tUV;
    Vector2_MulMatrix2Transposed(&tUV, p, &tInverse);
    if (pvU) *pvU = tUV.vX;
    if (pvV) *pvV = tUV.vY;
    // Strict on all three edges: a point on an edge is outside.
    return tUV.vX > 0.f && tUV.vY > 0.f && tUV.vX + tUV.vY < 1.f;
}
