// Spline object paths: wrapping a distance onto the closed spline and finding the segment and the
// sub-segment that hold it, then blending the two samples' positions and frames. Sub-segments of
// zero length are stepped over, never divided by.
#include "world/splineobj.h"

#include <cmath>

#include "base/quaternion.h"

float SplineObj_WrapDistance(float vDistance, float vTotalLength) {
    if (!(vTotalLength > 0.0f) || !std::isfinite(vDistance)) return 0.0f;
    float d = std::fmod(vDistance, vTotalLength);
    if (d < 0.0f) d += vTotalLength;
    if (d >= vTotalLength) d = 0.0f;  // -tiny + L rounds up to L
    return d;
}

static void SplineObj_SlerpFrames(const Matrix3* a, const Matrix3* b, float f, Matrix3* ptOut) {
    Quaternion qa, qb, q;
    Math_QuatFromMatrix(&qa, a);
    Math_QuatFromMatrix(&qb, b);
    Math_QuatSlerp(&q, &qa, &qb, f);
    q.nCount = 0;
    Matrix3_FromQuaternion(ptOut, &q);
    ptOut->nCount = 0;
}

int SplineObj_EvaluateChain(const SplineObjSegmentCurve* const* aptCurves, int32 nCurves, const Vector3d* pvFirst,
                            const Matrix3* ptFirstOrientation, float vDistance, Vector3d* pvOut, Matrix3* ptOrientation) {
    float L = 0.0f;
    for (int32 i = 0; i < nCurves; i++) L += aptCurves[i]->vLength;
    if (nCurves == 0 || !(L > 0.0f)) {
        *pvOut = *pvFirst;
        if (ptOrientation) *ptOrientation = *ptFirstOrientation;
        return 1;
    }
    float d = SplineObj_WrapDistance(vDistance, L);
    float vStart = 0.0f;
    for (int32 i = 0; i < nCurves; i++) {
        const SplineObjSegmentCurve* c = aptCurves[i];
        if (d >= vStart + c->vLength) {
            vStart += c->vLength;
            continue;
        }
        float vSub = vStart;
        for (int32 k = 0; k < c->nAreas; k++) {
            float l = c->aSubLengths[k];
            if (!(l > 0.0f) || (d >= vSub + l && k + 1 < c->nAreas)) {
                vSub += l;
                continue;
            }
            float f = (d - vSub) / l;
            if (f > 1.0f) f = 1.0f;
            const Vector3& s0 = c->aSamples[k];
            const Vector3& s1 = c->aSamples[k + 1];
            pvOut->vX = c->tPosition.vX + s0.vX + (s1.vX - s0.vX) * f;
            pvOut->vY = c->tPosition.vY + s0.vY + (s1.vY - s0.vY) * f;
            pvOut->vZ = c->tPosition.vZ + s0.vZ + (s1.vZ - s0.vZ) * f;
            if (ptOrientation)
                SplineObj_SlerpFrames(&c->aSampleOrientations[k], &c->aSampleOrientations[k + 1], f, ptOrientation);
            return 1;
        }
        vStart += c->vLength;
    }
    return 0;
}
