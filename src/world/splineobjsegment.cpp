// Spline object segment curves: the Hermite curve between two waypoints with the waypoints' roll
// blended along it, its sample table and sub-lengths, and the bending of model points onto it. A
// model of zero length and two waypoints on one spot bend without dividing by zero.
#include "world/splineobjsegment.h"

#include <cmath>

static const float SPLINE_TWO_PI = 6.2831855f;

// Evaluates by Horner's scheme; c[j] holds the coefficients of t to the power j for the three
// axes.
static void Curve_Cubic(const double c[4][3], double t, double* pv) {
    for (int k = 0; k < 3; k++) pv[k] = ((c[3][k] * t + c[2][k]) * t + c[1][k]) * t + c[0][k];
}

// Builds a turn about the vertical axis alone, so the second column stays level and the third
// points straight up.
static void Curve_YawRotation(Matrix3* m, float vYaw) {
    float c = std::cos(vYaw), s = std::sin(vYaw);
    const float av[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++) m->avM[k] = av[k];
    m->nCount = 0;
}

void SplineObjSegment_BuildCurve(SplineObjSegmentCurve* p, const Vector3d* A, const Vector3d* B, const Matrix3* MA,
                                 const Matrix3* MB, int isStraight, int isFlip, int32 nAreas) {
    // The limits keep the samples, one more than the areas, within their tables and the division
    // by n valid.
    if (nAreas < 1) nAreas = 1;
    if (nAreas > SPLINEOBJSEGMENT_MAX_AREAS) nAreas = SPLINEOBJSEGMENT_MAX_AREAS;
    p->isStraight = (uint8)(isStraight != 0);
    p->isFlip = (uint8)(isFlip != 0);
    p->nAreas = isStraight ? 1 : nAreas;
    // The midpoint is the origin of the samples, which keeps the single-precision offsets small
    // even far from the world's origin.
    p->tPosition = {(A->vX + B->vX) * 0.5, (A->vY + B->vY) * 0.5, (A->vZ + B->vZ) * 0.5};
    // All the entries are cleared, so rebuilding with fewer areas leaves no old lengths behind.
    for (float& v : p->aSubLengths) v = 0.0f;
    double a[3] = {A->vX, A->vY, A->vZ}, b[3] = {B->vX, B->vY, B->vZ}, mid[3] = {p->tPosition.vX, p->tPosition.vY,
                                                                                  p->tPosition.vZ};
    double L = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
    if (isStraight) {
        p->aSamples[0] = {(float)(a[0] - mid[0]), (float)(a[1] - mid[1]), (float)(a[2] - mid[2])};
        p->aSamples[1] = {(float)(b[0] - mid[0]), (float)(b[1] - mid[1]), (float)(b[2] - mid[2])};
        Vector3 d = {(float)(b[0] - a[0]), (float)(b[1] - a[1]), (float)(b[2] - a[2])};
        float vPitch = 0.0f, vYaw = 0.0f;
        // Waypoints on one spot have no direction; the yaw then stays 0.
        if (L > 0.0) Math_VectorToAngles(&d, &vPitch, &vYaw);
        Curve_YawRotation(&p->aSampleOrientations[0], vYaw);
        Curve_YawRotation(&p->aSampleOrientations[1], vYaw);
        p->aSubLengths[0] = p->vLength = (float)L;
        return;
    }
    double c[4][3];
    for (int k = 0; k < 3; k++) {
        // The tangents are the frames' first columns scaled by the waypoint distance, so the curve
        // keeps its shape at any size.
        double ta = L * MA->avM[k * 3], tb = L * MB->avM[k * 3];  // first columns
        c[0][k] = a[k];
        c[1][k] = ta;
        // These coefficients make the cubic start at a with slope ta and end at b with slope tb.
        // For a = 0, b = 10 and both slopes 10, c[2] and c[3] vanish and the curve is simply 10 *
        // t.
        c[2][k] = 3 * b[k] - 3 * a[k] - 2 * ta - tb;
        c[3][k] = 2 * a[k] - 2 * b[k] + ta + tb;
    }
    // Only the roll is kept from each frame. The loops below bring the two rolls within half a
    // turn: 170 and -170 degrees become 170 and 190, so the middle is 180 and not 0.
    float rA, rB, vDummy0, vDummy1;
    Math_MatrixToAngles(MA, &rA, &vDummy0, &vDummy1);
    Math_MatrixToAngles(MB, &rB, &vDummy0, &vDummy1);
    while (rB - rA > 3.1415927f) rA += SPLINE_TWO_PI;
    while (rB - rA < -3.1415927f) rB += SPLINE_TWO_PI;
    int32 n = p->nAreas;
    p->vLength = 0.0f;
    for (int32 i = 0; i <= n; i++) {
        double t = (double)i / n, q[3];
        Curve_Cubic(c, t, q);
        p->aSamples[i] = {(float)(q[0] - mid[0]), (float)(q[1] - mid[1]), (float)(q[2] - mid[2])};
        if (i == 0) {
            // Both ends copy the waypoint frames exactly, so curves that share a waypoint and its
            // frame meet without a twist.
            p->aSampleOrientations[0] = *MA;
        } else if (i == n) {
            p->aSampleOrientations[n] = *MB;
        } else {
            Vector3 d;
            // The derivative of the cubic gives the direction here; pitch and yaw follow it, while
            // the roll is blended linearly in t.
            d.vX = (float)(c[1][0] + 2 * c[2][0] * t + 3 * c[3][0] * t * t);
            d.vY = (float)(c[1][1] + 2 * c[2][1] * t + 3 * c[3][1] * t * t);
            d.vZ = (float)(c[1][2] + 2 * c[2][2] * t + 3 * c[3][2] * t * t);
            float vPitch = 0.0f, vYaw = 0.0f;
            if (d.vX != 0.0f || d.vY != 0.0f || d.vZ != 0.0f) Math_VectorToAngles(&d, &vPitch, &vYaw);
            Math_MatrixRotation(&p->aSampleOrientations[i], rA + (rB - rA) * (float)t, vPitch, vYaw);
        }
        if (i > 0) {
            const Vector3& s0 = p->aSamples[i - 1];
            const Vector3& s1 = p->aSamples[i];
            float dx = s1.vX - s0.vX, dy = s1.vY - s0.vY, dz = s1.vZ - s0.vZ;
            // Lengths are those of the chords between samples, the same straight pieces along
            // which SplineObj_EvaluateChain interpolates, so vLength matches the path walked
            // there.
            p->aSubLengths[i - 1] = std::sqrt(dx * dx + dy * dy + dz * dz);
            p->vLength += p->aSubLengths[i - 1];
        }
    }
}

// Must follow SplineObjSegment_BuildCurve, whose samples and flags it reads. A curved segment only
// needs the extent stored; a straight one also gets its object matrix.
void SplineObjSegment_SetModelExtent(SplineObjSegmentCurve* p, float vMinX, float vMaxX) {
    p->vModelMinX = vMinX;
    p->vModelMaxX = vMaxX;
    if (!p->isStraight) return;
    // First column: the waypoint-to-waypoint vector per model unit of length (the direction itself
    // for a model of zero length, +x for waypoints on one spot); second: the yaw frame's; third: up.
    Vector3 d = {p->aSamples[1].vX - p->aSamples[0].vX, p->aSamples[1].vY - p->aSamples[0].vY,
                 p->aSamples[1].vZ - p->aSamples[0].vZ};
    if (d.vX == 0.0f && d.vY == 0.0f && d.vZ == 0.0f) d = {1.0f, 0.0f, 0.0f};
    float vModelLength = vMaxX - vMinX;
    // With a model 4 long and waypoints 10 apart the column is 2.5 long, so a point 2 from the
    // model's centre lands 5 from the midpoint, on a waypoint.
    float s = vModelLength > 0.0f ? 1.0f / vModelLength : 1.0f;
    // Negating the column puts the model's high x end at the first waypoint.
    if (p->isFlip) s = -s;
    Matrix3& m = p->tObjectMatrix;
    const Matrix3& yaw = p->aSampleOrientations[0];
    m.avM[0] = d.vX * s, m.avM[3] = d.vY * s, m.avM[6] = d.vZ * s;
    m.avM[1] = yaw.avM[1], m.avM[4] = yaw.avM[4], m.avM[7] = yaw.avM[7];
    m.avM[2] = 0.0f, m.avM[5] = 0.0f, m.avM[8] = 1.0f;
    m.nCount = 0;
    float vDet = m.avM[0] * (m.avM[4] * m.avM[8] - m.avM[5] * m.avM[7]) -
                 m.avM[1] * (m.avM[3] * m.avM[8] - m.avM[5] * m.avM[6]) +
                 m.avM[2] * (m.avM[3] * m.avM[7] - m.avM[4] * m.avM[6]);
    // A vertical run leaves the matrix singular; its inverse slot keeps the identity then.
    if (vDet != 0.0f)
        Math_MatrixInverse(&p->aSampleOrientations[SPLINEOBJSEGMENT_MAX_SAMPLES - 1], &m);
    else
        Matrix3_Identity(&p->aSampleOrientations[SPLINEOBJSEGMENT_MAX_SAMPLES - 1]);
}

// The result is relative to the curve's tPosition. The extent has to be set beforehand, as x is
// measured against it.
void SplineObjSegment_BendPoint(const SplineObjSegmentCurve* p, const Vector3* v, Vector3* o) {
    if (p->isStraight) {
        // The model is centred along x because the matrix works about the midpoint between the
        // waypoints.
        float x = v->vX - (p->vModelMinX + p->vModelMaxX) * 0.5f;
        const float* m = p->tObjectMatrix.avM;
        o->vX = m[0] * x + m[1] * v->vY + m[2] * v->vZ;
        o->vY = m[3] * x + m[4] * v->vY + m[5] * v->vZ;
        o->vZ = m[6] * x + m[7] * v->vY + m[8] * v->vZ;
        return;
    }
    int32 n = p->nAreas;
    float vModelLength = p->vModelMaxX - p->vModelMinX;
    // k is areas per model unit. A model of zero length gets 0, which puts all its points at the
    // first sample.
    float k = vModelLength > 0.0f ? n / vModelLength : 0.0f;
    float vOrigin = p->vModelMinX;
    // A flipped model is measured down from its high end: for x from 0 to 4 and 8 areas, x = 1
    // gives g = 6 instead of 2.
    if (p->isFlip) k = -k, vOrigin = p->vModelMaxX;
    float g = k * (v->vX - vOrigin);
    int32 h = Q_TruncToInt(g);
    // h stops at n - 1 so that sample h + 1 exists. At the model's end g = n, giving h = n - 1 and
    // f = 1, which is exactly the last sample. Points beyond the extent are held at the end
    // cross-sections.
    if (h >= n) h = n - 1;
    if (h < 0) h = 0;
    float f = g - h;
    if (f < 0.0f) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    const Matrix3& q0 = p->aSampleOrientations[h];
    const Matrix3& q1 = p->aSampleOrientations[h + 1];
    const Vector3& s0 = p->aSamples[h];
    const Vector3& s1 = p->aSamples[h + 1];
    const float a0[3] = {s0.vX, s0.vY, s0.vZ}, a1[3] = {s1.vX, s1.vY, s1.vZ};
    float u0[3], u1[3];
    // The point's y and z are laid out along the second and third columns of both neighbouring
    // frames; x acts only through h and f.
    for (int r = 0; r < 3; r++) {
        u0[r] = a0[r] + v->vY * q0.avM[r * 3 + 1] + v->vZ * q0.avM[r * 3 + 2];
        u1[r] = a1[r] + v->vY * q1.avM[r * 3 + 1] + v->vZ * q1.avM[r * 3 + 2];
    }
    // Blending the two placed points makes the areas join: f = 1 here gives the same point as f =
    // 0 in the next area.
    o->vX = u0[0] + (u1[0] - u0[0]) * f;
    o->vY = u0[1] + (u1[1] - u0[1]) * f;
    o->vZ = u0[2] + (u1[2] - u0[2]) * f;
}
