// Quaternions: pure functions on plain records. The product keeps a count like Matrix3 so long
// chains of products are renormalised; slerp uses a cubic arc cosine estimate, not the library.
#include "base/quaternion.h"

#include <cmath>

#include "base/qmath.h"

// Builds, combines and converts rotations held as four floats plus a product count. Constructors
// from axes and angles start the count at 0. Math_QuatMul adds up the counts of its factors and
// calls Math_QuatNormalize once the limit is passed, which sets the count back to 0. The Rotate
// functions build a temporary rotation and multiply it in front of their input. The matrix
// conversions carry the count across, so the record of accumulated products survives the change of
// form.
void Math_QuatCopy(Quaternion* ptDest, const Quaternion* ptSource) {
    QASSERT(ptDest);
    *ptDest = *ptSource;
}

void Math_QuatIdentity(Quaternion* ptDest) {
    QASSERT(ptDest);
    *ptDest = {0.f, 0.f, 0.f, 1.f, 0};
}

void Math_QuatZero(Quaternion* ptDest) {
    QASSERT(ptDest);
    *ptDest = {0.f, 0.f, 0.f, 0.f, 0};
}

void Math_QuatNegate(Quaternion* ptDest, const Quaternion* ptSource) {
    QASSERT(ptDest);
    *ptDest = {-ptSource->vX, -ptSource->vY, -ptSource->vZ, -ptSource->vW, ptSource->nCount};
}

// For a unit quaternion the conjugate is the inverse, so the product of the two is (0, 0, 0, 1).
void Math_QuatConjugate(Quaternion* ptDest, const Quaternion* ptSource) {
    QASSERT(ptDest);
    *ptDest = {-ptSource->vX, -ptSource->vY, -ptSource->vZ, ptSource->vW, ptSource->nCount};
}

void Math_QuatNormalize(Quaternion* ptDest, const Quaternion* ptSource) {
    QASSERT(ptSource);
    QASSERT(ptDest);
    const Quaternion& q = *ptSource;
    // The squares are summed in double: 1e30 squared is 1e60, beyond a float's range. The scale is
    // complete before the write, so source and destination may be the same record, as Math_QuatMul
    // needs.
    double vScale = 1. / std::sqrt((double)q.vX * q.vX + (double)q.vY * q.vY + (double)q.vZ * q.vZ + (double)q.vW * q.vW);
    *ptDest = {(float)(q.vX * vScale), (float)(q.vY * vScale), (float)(q.vZ * vScale), (float)(q.vW * vScale), 0};
}

// The sum must not be zero, so b may not be the exact negation of a, even though both stand for
// the same rotation.
void Math_QuatAddNormalized(Quaternion* ptDest, const Quaternion* a, const Quaternion* b) {
    Quaternion tSum = {a->vX + b->vX, a->vY + b->vY, a->vZ + b->vZ, a->vW + b->vW, 0};
    Math_QuatNormalize(ptDest, &tSum);
}

void Math_QuatSubNormalized(Quaternion* ptDest, const Quaternion* a, const Quaternion* b) {
    Quaternion tDiff = {a->vX - b->vX, a->vY - b->vY, a->vZ - b->vZ, a->vW - b->vW, 0};
    Math_QuatNormalize(ptDest, &tDiff);
}

void Math_QuatMul(Quaternion* ptDest, const Quaternion* a, const Quaternion* b) {
    QASSERT(ptDest);
    // Eight multiplications instead of sixteen; every intermediate is a float.
    float t1 = (a->vZ - a->vY) * (b->vY - b->vZ);
    float t2 = (a->vW + a->vX) * (b->vW + b->vX);
    float t3 = (a->vW - a->vX) * (b->vY + b->vZ);
    float t4 = (a->vY + a->vZ) * (b->vW - b->vX);
    float t5 = (a->vZ - a->vX) * (b->vX - b->vY);
    float t6 = (a->vZ + a->vX) * (b->vX + b->vY);
    float t7 = (a->vW + a->vY) * (b->vW - b->vZ);
    float t8 = (a->vW - a->vY) * (b->vW + b->vZ);
    // For a = (1, 0, 0, 0) and b = (0, 1, 0, 0), t3 = -1, t5 = t6 = 1 and the other products are
    // 0, so t9 = t10 = 1. That gives x = 1 - 1 = 0, y = -1 + 1 = 0, z = 1 and w = 1 - 1 = 0.
    float t9 = t6 + t7 + t8;
    float t10 = (t5 + t9) * 0.5f;
    // Added in 64 bits so that no pair of counts can wrap the sum.
    int64 nCount = (int64)a->nCount + (int64)b->nCount + 1;
    *ptDest = {t2 + t10 - t9, t3 + t10 - t8, t4 + t10 - t7, t1 + t10 - t6, 0};
    // Counts 499 and 500 add up to 1000 and are kept; 500 and 500 make 1001, so the product is
    // rescaled and its count stays 0.
    if (nCount > MATRIX3_MAX_COUNT)
        Math_QuatNormalize(ptDest, ptDest);
    else
        ptDest->nCount = (int32)nCount;
}

float Math_QuatDot(const Quaternion* a, const Quaternion* b) {
    return a->vX * b->vX + a->vY * b->vY + a->vZ * b->vZ + a->vW * b->vW;
}

int Math_QuatIsEqual(const Quaternion* a, const Quaternion* b) {
    return a->vX == b->vX && a->vY == b->vY && a->vZ == b->vZ && a->vW == b->vW;
}

void Math_QuatRotationX(Quaternion* ptDest, float vAngle) {
    QASSERT(ptDest);
    // Because of the half angle, a half turn gives (1, 0, 0, 0) and a full turn (0, 0, 0, -1), the
    // negated identity.
    float vHalf = vAngle * 0.5f;
    *ptDest = {Real32_Sin(vHalf), 0.f, 0.f, Real32_Cos(vHalf), 0};
}

void Math_QuatRotationY(Quaternion* ptDest, float vAngle) {
    QASSERT(ptDest);
    float vHalf = vAngle * 0.5f;
    *ptDest = {0.f, Real32_Sin(vHalf), 0.f, Real32_Cos(vHalf), 0};
}

void Math_QuatRotationZ(Quaternion* ptDest, float vAngle) {
    QASSERT(ptDest);
    float vHalf = vAngle * 0.5f;
    *ptDest = {0.f, 0.f, Real32_Sin(vHalf), Real32_Cos(vHalf), 0};
}

// The axis is used as given: one of length 2 doubles the vector part, and the result is then no
// unit quaternion.
void Math_QuatFromAxisAngle(Quaternion* ptDest, const Vector3* ptAxis, float vAngle) {
    QASSERT(ptDest);
    float vHalf = vAngle * 0.5f;
    float vSin = Real32_Sin(vHalf);
    *ptDest = {ptAxis->vX * vSin, ptAxis->vY * vSin, ptAxis->vZ * vSin, Real32_Cos(vHalf), 0};
}

void Math_QuatFromAngles(Quaternion* ptDest, float vAlpha, float vBeta, float vGamma) {
    QASSERT(ptDest);
    float sa = Real32_Sin(vAlpha * 0.5f), ca = Real32_Cos(vAlpha * 0.5f);
    float sb = Real32_Sin(vBeta * 0.5f), cb = Real32_Cos(vBeta * 0.5f);
    float sg = Real32_Sin(vGamma * 0.5f), cg = Real32_Cos(vGamma * 0.5f);
    // Qz(gamma)*Qy(beta)*Qx(alpha) multiplied out.
    *ptDest = {sa * cb * cg - ca * sb * sg, sa * cb * sg + ca * sb * cg, ca * cb * sg - sa * sb * cg,
               ca * cb * cg + sa * sb * sg, 0};
}

// ptDest may be q itself, because Math_QuatMul reads both factors into temporaries before it
// writes.
void Math_QuatRotateByAngles(Quaternion* ptDest, const Quaternion* q, float vAlpha, float vBeta, float vGamma) {
    Quaternion tRotation;
    Math_QuatFromAngles(&tRotation, vAlpha, vBeta, vGamma);
    Math_QuatMul(ptDest, &tRotation, q);
}

void Math_QuatRotateX(Quaternion* ptDest, const Quaternion* q, float vAngle) {
    Quaternion tRotation;
    Math_QuatRotationX(&tRotation, vAngle);
    Math_QuatMul(ptDest, &tRotation, q);
}

void Math_QuatRotateY(Quaternion* ptDest, const Quaternion* q, float vAngle) {
    Quaternion tRotation;
    Math_QuatRotationY(&tRotation, vAngle);
    Math_QuatMul(ptDest, &tRotation, q);
}

void Math_QuatRotateZ(Quaternion* ptDest, const Quaternion* q, float vAngle) {
    Quaternion tRotation;
    Math_QuatRotationZ(&tRotation, vAngle);
    Math_QuatMul(ptDest, &tRotation, q);
}

void Math_QuatFromMatrix(Quaternion* ptDest, const Matrix3* m) {
    QASSERT(ptDest);
    const float* a = m->avM;
    float avQ[4];
    float vTrace = a[0] + a[4] + a[8];
    // For a unit quaternion the trace is 4*w*w - 1, so s is first 2w and then 1/(4w). Entry 7
    // minus entry 5 is 4xw, which leaves x. The identity has trace 3, hence s = 2 and w = 1.
    if (vTrace > 0.f) {
        float s = std::sqrt(vTrace + 1.f);
        avQ[3] = s * 0.5f;
        s = 0.5f / s;
        avQ[0] = (a[7] - a[5]) * s;
        avQ[1] = (a[2] - a[6]) * s;
        avQ[2] = (a[3] - a[1]) * s;
    } else {
        // Build from the largest diagonal element, where the square root is best conditioned.
        static const int anNext[3] = {1, 2, 0};
        int i = 0;
        if (a[4] > a[0]) i = 1;
        if (a[8] > a[3 * i + i]) i = 2;
        // j and k follow i in cyclic order, which fixes the sign of the difference that yields w
        // below.
        int j = anNext[i];
        int k = anNext[j];
        // s is twice the size of component i. A half turn about X has the diagonal (1, -1, -1), so
        // i = 0, s = sqrt(4) = 2 and avQ[0] = 1.
        float s = std::sqrt(a[3 * i + i] - a[3 * j + j] - a[3 * k + k] + 1.f);
        avQ[i] = s * 0.5f;
        // A root of 0 is left as it is, so the other three components become 0 instead of coming
        // from a division by zero.
        if (s != 0.f) s = 0.5f / s;
        avQ[j] = (a[3 * i + j] + a[3 * j + i]) * s;
        avQ[k] = (a[3 * i + k] + a[3 * k + i]) * s;
        avQ[3] = (a[3 * k + j] - a[3 * j + k]) * s;
    }
    *ptDest = {avQ[0], avQ[1], avQ[2], avQ[3], m->nCount};
}

void Matrix3_FromQuaternion(Matrix3* ptDest, const Quaternion* q) {
    QASSERT(ptDest);
    float x = q->vX, y = q->vY, z = q->vZ, w = q->vW;
    *ptDest = {{1.f - 2.f * y * y - 2.f * z * z, 2.f * x * y - 2.f * z * w, 2.f * x * z + 2.f * y * w,
                2.f * x * y + 2.f * z * w, 1.f - 2.f * x * x - 2.f * z * z, 2.f * y * z - 2.f * x * w,
                2.f * x * z - 2.f * y * w, 2.f * y * z + 2.f * x * w, 1.f - 2.f * x * x - 2.f * y * y},
               q->nCount};
}

void Math_QuatToAngles(const Quaternion* q, float* pvAlpha, float* pvBeta, float* pvGamma) {
    Matrix3 tMatrix;
    Matrix3_FromQuaternion(&tMatrix, q);
    Math_MatrixToAngles(&tMatrix, pvAlpha, pvBeta, pvGamma);
}

void Math_QuatSlerp(Quaternion* ptDest, const Quaternion* ptSource0, const Quaternion* ptSource1, float vTime) {
    QASSERT(ptSource0);
    QASSERT(ptSource1);
    QASSERT(vTime>=0.f);
    QASSERT(vTime<=1.f);
    const Quaternion& q0 = *ptSource0;
    const Quaternion& q1 = *ptSource1;
    float c = Math_QuatDot(&q0, &q1);
    float s0, s1, k = 1.f;
    if (c > 0.99999f) {
        // Nearly equal: sin(omega) would vanish, so blend linearly.
        s0 = 1.f - vTime;
        s1 = vTime;
    } else if (c < -0.99999f) {
        // Nearly opposite, the same rotation: blend towards -q1.
        s0 = 1.f - vTime;
        s1 = -vTime;
    } else {
        float vCos = std::fabs(c);
        // Arc cosine estimate for vCos from 0 to 1. At 0.5 the polynomial gives 1.48090 and the
        // root 0.70711, so omega is 1.04715 where the exact value is 1.04720.
        float vOmega = (((-0.0187293f * vCos + 0.074261f) * vCos - 0.2121144f) * vCos + 1.5707288f) * std::sqrt(1.f - vCos);
        s1 = Real32_Sin(vTime * vOmega);
        s0 = Real32_Sin((1.f - vTime) * vOmega);
        // The shorter path to -q1, with the sign of the whole result flipped: the same rotation.
        if (c < 0.f) s0 = -s0;
        k = 1.f / Real32_Sin(vOmega);
    }
    // Component by component, so the destination may be one of the sources.
    ptDest->vX = (s0 * q0.vX + s1 * q1.vX) * k;
    ptDest->vY = (s0 * q0.vY + s1 * q1.vY) * k;
    ptDest->vZ = (s0 * q0.vZ + s1 * q1.vZ) * k;
    ptDest->vW = (s0 * q0.vW + s1 * q1.vW) * k;
    // The condition repeats the range of the spherical branch, because the linear blends are not
    // held to unit length. Inputs that are not unit quaternions can fail here.
    if (c <= 0.99999f && c >= -0.99999f) {
        QASSERT(ptDest->vX*ptDest->vX + ptDest->vY*ptDest->vY + ptDest->vZ*ptDest->vZ + ptDest->vW*ptDest->vW > 0.9999);
        QASSERT(ptDest->vX*ptDest->vX + ptDest->vY*ptDest->vY + ptDest->vZ*ptDest->vZ + ptDest->vW*ptDest->vW < 1.0001);
    }
}
