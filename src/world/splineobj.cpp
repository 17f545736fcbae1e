// Spline object paths: wrapping a distance onto the closed spline and finding the segment and the
// sub-segment that hold it, then blending the two samples' positions and frames. Sub-segments of
// zero length are stepped over, never divided by.
#include "world/splineobj.h"

#include <cmath>

#include "base/quaternion.h"

float SplineObj_WrapDistance(float vDistance, float vTotalLength) {
    // The negated comparison also catches a NaN length, and a distance that is not finite is
    // turned away because fmod would give NaN.
    if (!(vTotalLength > 0.0f) || !std::isfinite(vDistance)) return 0.0f;
    float d = std::fmod(vDistance, vTotalLength);
    // fmod keeps the sign of the distance: on a length of 100, 250 gives 50 directly, while -30
    // stays -30 and becomes 70 here.
    if (d < 0.0f) d += vTotalLength;
    if (d >= vTotalLength) d = 0.0f;  // -tiny + L rounds up to L
    return d;
}

// Blends through quaternions so that the result is still a rotation, which blending the matrix
// elements would not ensure. Both inputs are converted before ptOut is written, so it may be one
// of them.
static void SplineObj_SlerpFrames(const Matrix3* a, const Matrix3* b, float f, Matrix3* ptOut) {
    Quaternion qa, qb, q;
    Math_QuatFromMatrix(&qa, a);
    Math_QuatFromMatrix(&qb, b);
    Math_QuatSlerp(&q, &qa, &qb, f);
    q.nCount = 0;
    Matrix3_FromQuaternion(ptOut, &q);
    ptOut->nCount = 0;
}

// Walks the curves by length, then the sub-segments of the one that holds the distance. With
// curves of 100 and 50, a distance of 170 wraps to 20 and falls in the first; 120 falls 20 into
// the second.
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
        // A distance exactly on a boundary belongs to the next curve, which also steps over curves
        // of zero length.
        if (d >= vStart + c->vLength) {
            vStart += c->vLength;
            continue;
        }
        float vSub = vStart;
        for (int32 k = 0; k < c->nAreas; k++) {
            float l = c->aSubLengths[k];
            // The last sub-segment takes whatever is left, since rounding in the running sum can
            // put the distance slightly past its end; f is then limited to 1.
            if (!(l > 0.0f) || (d >= vSub + l && k + 1 < c->nAreas)) {
                vSub += l;
                continue;
            }
            float f = (d - vSub) / l;
            if (f > 1.0f) f = 1.0f;
            const Vector3& s0 = c->aSamples[k];
            const Vector3& s1 = c->aSamples[k + 1];
            // Samples are single-precision offsets from the curve's double-precision position, so
            // both are added to get world coordinates.
            pvOut->vX = c->tPosition.vX + s0.vX + (s1.vX - s0.vX) * f;
            pvOut->vY = c->tPosition.vY + s0.vY + (s1.vY - s0.vY) * f;
            pvOut->vZ = c->tPosition.vZ + s0.vZ + (s1.vZ - s0.vZ) * f;
            if (ptOrientation)
                SplineObj_SlerpFrames(&c->aSampleOrientations[k], &c->aSampleOrientations[k + 1], f, ptOrientation);
            return 1;
        }
        vStart += c->vLength;
    }
    // Neither output has been written when this is reached.
    return 0;
}

void SplineObj_TurnWaypoints(Vector3d* atPositions, Matrix3* atOrientations, int32 nWaypoints, float vDelta) {
    if (nWaypoints <= 0) return;
    float c = std::cos(vDelta), s = std::sin(vDelta);
    // The pivot is copied because the loop writes to the first waypoint too.
    const Vector3d tFirst = atPositions[0];
    Matrix3 tRz = {{c, -s, 0, s, c, 0, 0, 0, 1}, 0};
    for (int32 i = 0; i < nWaypoints; i++) {
        // Offsets from the pivot are turned in the horizontal plane and heights stay as they are:
        // a quarter turn takes an offset of (10, 0) to (0, 10).
        float dx = (float)(atPositions[i].vX - tFirst.vX), dy = (float)(atPositions[i].vY - tFirst.vY);
        atPositions[i].vX = tFirst.vX + (c * dx - s * dy);
        atPositions[i].vY = tFirst.vY + (s * dx + c * dy);
        // The product is written in place, so it has to read from a copy.
        Matrix3 m = atOrientations[i];
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                atOrientations[i].avM[r * 3 + k] =
                    m.avM[r * 3] * tRz.avM[k] + m.avM[r * 3 + 1] * tRz.avM[3 + k] + m.avM[r * 3 + 2] * tRz.avM[6 + k];
        atOrientations[i].nCount = m.nCount + 1;
        if (atOrientations[i].nCount > 1000) Matrix3_Orthonormalize(&atOrientations[i]);
    }
}

void SplineObj_PlaceAfter(const Vector3d* pvPrevious, const Matrix3* ptPrevious, float vStep, Vector3d* pvOut) {
    // Elements 0, 3 and 6 form the first column of the row-major matrix. It is normalised so that
    // vStep is a true distance; a zero column leaves the new point on the previous one.
    float t[3] = {ptPrevious->avM[0], ptPrevious->avM[3], ptPrevious->avM[6]};
    float l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    if (l > 0.0f) t[0] /= l, t[1] /= l, t[2] /= l;
    pvOut->vX = pvPrevious->vX + t[0] * vStep;
    pvOut->vY = pvPrevious->vY + t[1] * vStep;
    pvOut->vZ = pvPrevious->vZ + t[2] * vStep;
}

// One sub-segment of the chain in world space.
struct SplineObjSub {
    // k is the sub-segment's index within ptCurve; a and b are its samples k and k + 1.
    const SplineObjSegmentCurve* ptCurve;
    int32 k;
    Vector3d a, b;
};

// Converts both ends to world coordinates, so that distances can be measured between points on
// different curves. k must be below nAreas, because sample k + 1 is read.
static SplineObjSub SplineObj_Sub(const SplineObjSegmentCurve* c, int32 k) {
    SplineObjSub s{c, k, {}, {}};
    s.a = {c->tPosition.vX + c->aSamples[k].vX, c->tPosition.vY + c->aSamples[k].vY, c->tPosition.vZ + c->aSamples[k].vZ};
    s.b = {c->tPosition.vX + c->aSamples[k + 1].vX, c->tPosition.vY + c->aSamples[k + 1].vY,
           c->tPosition.vZ + c->aSamples[k + 1].vZ};
    return s;
}

static double SplineObj_Distance(const Vector3d& p, const Vector3d& q) {
    return std::sqrt((p.vX - q.vX) * (p.vX - q.vX) + (p.vY - q.vY) * (p.vY - q.vY) + (p.vZ - q.vZ) * (p.vZ - q.vZ));
}

int SplineObj_EvaluateChainExtra(const SplineObjSegmentCurve* const* aptCurves, int32 nCurves, const Vector3d* pvFirst,
                                 const Matrix3* ptFirstOrientation, float vDistance, int32 nExtra,
                                 const float* avSpacings, Vector3d* atPositions, Matrix3* atOrientations) {
    // The main point fills entry 0, from which the extra points are chained. A failure returns
    // before anything is allocated.
    if (!SplineObj_EvaluateChain(aptCurves, nCurves, pvFirst, ptFirstOrientation, vDistance, &atPositions[0],
                                 atOrientations))
        return 0;
    // The sub-segments of non-zero length in path order, and the one holding the main point.
    int32 nSubs = 0;
    // This test must match the one in the filling loop below, or the array would have the wrong
    // size.
    for (int32 i = 0; i < nCurves; i++)
        for (int32 k = 0; k < aptCurves[i]->nAreas; k++) nSubs += aptCurves[i]->aSubLengths[k] > 0.0f;
    if (nSubs == 0) {
        for (int32 j = 1; j <= nExtra; j++) {
            atPositions[j] = atPositions[0];
            if (atOrientations) atOrientations[j] = atOrientations[0];
        }
        return 1;
    }
    SplineObjSub* atSubs = new SplineObjSub[nSubs];
    int32 n = 0, iCurrent = 0;
    float vTotal = 0.0f;
    for (int32 i = 0; i < nCurves; i++) vTotal += aptCurves[i]->vLength;
    float d = SplineObj_WrapDistance(vDistance, vTotal), vStart = 0.0f;
    for (int32 i = 0; i < nCurves; i++)
        for (int32 k = 0; k < aptCurves[i]->nAreas; k++) {
            float l = aptCurves[i]->aSubLengths[k];
            if (!(l > 0.0f)) continue;
            // The last start not beyond d wins: with three sub-segments of 10 and d = 15, the
            // starts are 0, 10 and 20, and iCurrent ends at 1.
            if (d >= vStart) iCurrent = n;
            vStart += l;
            atSubs[n++] = SplineObj_Sub(aptCurves[i], k);
        }
    for (int32 j = 1; j <= nExtra; j++) {
        const Vector3d p = atPositions[j - 1];
        double s = std::fabs((double)avSpacings[j - 1]);
        int isForward = avSpacings[j - 1] >= 0.0f;
        int isFound = 0;
        // The search begins in the sub-segment of the previous point, which may hold the next one
        // too. Unlike the main distance, it does not wrap around the ends.
        for (int32 i = iCurrent; i >= 0 && i < nSubs; i += isForward ? 1 : -1) {
            // Walking forwards the far end is b, backwards a; the point is where the sphere of
            // radius s about p leaves the sub-segment towards that end.
            const Vector3d& tNear = isForward ? atSubs[i].a : atSubs[i].b;
            const Vector3d& tFar = isForward ? atSubs[i].b : atSubs[i].a;
            // The far end is still closer than s, so the crossing lies further along.
            if (SplineObj_Distance(p, tFar) < s) continue;
            double e[3] = {tFar.vX - tNear.vX, tFar.vY - tNear.vY, tFar.vZ - tNear.vZ};
            double w[3] = {tNear.vX - p.vX, tNear.vY - p.vY, tNear.vZ - p.vZ};
            // Solves |w + t * e| = s for t. With p at the near end of a sub-segment 10 long and s
            // = 4, qa = 100, qb = 0 and qc = -16, so t = 80 / 200 = 0.4.
            double qa = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
            double qb = 2 * (e[0] * w[0] + e[1] * w[1] + e[2] * w[2]);
            double qc = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - s * s;
            double vDisc = qb * qb - 4 * qa * qc;
            // A negative discriminant counts as 0, which gives the point of the line closest to p
            // instead of a NaN.
            double t = (-qb + std::sqrt(vDisc > 0.0 ? vDisc : 0.0)) / (2 * qa);  // the far root
            if (t < 0.0) t = 0.0;
            if (t > 1.0) t = 1.0;
            // Samples and frames are stored from a to b, so a backward t of 0.4 becomes u = 0.6.
            double u = isForward ? t : 1.0 - t;  // from a towards b
            const SplineObjSub& tSub = atSubs[i];
            atPositions[j] = {tSub.a.vX + (tSub.b.vX - tSub.a.vX) * u, tSub.a.vY + (tSub.b.vY - tSub.a.vY) * u,
                              tSub.a.vZ + (tSub.b.vZ - tSub.a.vZ) * u};
            if (atOrientations)
                SplineObj_SlerpFrames(&tSub.ptCurve->aSampleOrientations[tSub.k],
                                      &tSub.ptCurve->aSampleOrientations[tSub.k + 1], (float)u, &atOrientations[j]);
            // The next extra point continues from here, in whichever direction its own spacing
            // asks.
            iCurrent = i;
            isFound = 1;
            break;
        }
        if (!isFound) {
            // Past the end (or the start): that end's sample and frame.
            const SplineObjSub& tEnd = atSubs[isForward ? nSubs - 1 : 0];
            int32 k = isForward ? tEnd.k + 1 : tEnd.k;
            atPositions[j] = isForward ? tEnd.b : tEnd.a;
            if (atOrientations) atOrientations[j] = tEnd.ptCurve->aSampleOrientations[k];
            // A following spacing of the opposite sign then walks back from this end.
            iCurrent = isForward ? nSubs - 1 : 0;
        }
    }
    delete[] atSubs;
    return 1;
}
