// 3-D and screen-space lines as two-vertex line strips handed to the current render mode. The
// world variants cut the segment where it passes the near depth, so that the projection never
// divides by a depth at or behind the camera.
#include "render/draw3d.h"

#include "render/qvertex.h"
#include "render/transcontext.h"

// Draws single line segments, untextured, each as its own strip. World segments pass through a
// near cut and the projection of the active transformation context; screen segments skip both and
// go straight to the strip. The two paths meet in choosing the strip flags from the alphas and in
// the submit, where list 0 queues the line and list -1 draws it at once.
static void Draw3D_Submit(const QVertex* atEnd, uint32 nFlags, int32 nList) {
    QVertex at[2] = {atEnd[0], atEnd[1]};
    QVertex_SetStripTexture(nullptr);
    QVertex_SetStripPalette(nullptr);
    QVertexStrip tStrip = {1, nFlags, nList, 2, at};
    QVertex_RegisterStrip(&tStrip);
}

// One end below exactly 1.0 is enough to make the whole line blended, because flags belong to the
// strip and not to a vertex.
static uint32 Draw3D_Flags(float vAlphaA, float vAlphaB) {
    return vAlphaA == 1.0f && vAlphaB == 1.0f ? DRAW3D_OPAQUE_FLAGS : DRAW3D_BLENDED_FLAGS;
}

// Dot product of the offset from the camera with the third axis of the context: the distance along
// the view direction, negative behind the camera.
static double Draw3D_Depth(const Vector3d& p, const TransContext& c) {
    return (p.vX - c.tPosition.vX) * c.afAxes[6] + (p.vY - c.tPosition.vY) * c.afAxes[7] +
           (p.vZ - c.tPosition.vZ) * c.afAxes[8];
}

static void Draw3D_World(const Vector3d* ptA, const Vector3d* ptB, const Vector3* ptColourA, float vAlphaA,
                         const Vector3* ptColourB, float vAlphaB, int32 nList) {
    // A line with one clear end is still drawn, as it fades along its length; only two clear ends
    // leave nothing to see.
    if (vAlphaA == 0.0f && vAlphaB == 0.0f) return;
    // A context must be active, since it is read without a test.
    const TransContext* ptContext = TransContext_GetActive();
    Vector3d a = *ptA, b = *ptB;
    double dA = Draw3D_Depth(a, *ptContext), dB = Draw3D_Depth(b, *ptContext);
    // Past this test at most one end needs cutting, and the depths then differ, so the divisions
    // below cannot be by zero.
    if (dA <= DRAW3D_NEAR_DEPTH && dB <= DRAW3D_NEAR_DEPTH) return;
    // One end at or behind the near depth moves along the segment onto it.
    if (dA <= DRAW3D_NEAR_DEPTH) {
        // The share of the way from a to b at which the near depth is reached: depths of 209.6 and
        // 809.6 give 200 / 600, a third.
        double t = (DRAW3D_NEAR_DEPTH - dA) / (dB - dA);
        a = {a.vX + t * (b.vX - a.vX), a.vY + t * (b.vY - a.vY), a.vZ + t * (b.vZ - a.vZ)};
    } else if (dB <= DRAW3D_NEAR_DEPTH) {
        double t = (DRAW3D_NEAR_DEPTH - dB) / (dA - dB);
        b = {b.vX + t * (a.vX - b.vX), b.vY + t * (a.vY - b.vY), b.vZ + t * (a.vZ - b.vZ)};
    }
    QVertex at[2] = {};
    TransContext_ProjectPoint(&a, &at[0].x, &at[0].y, ptContext, &at[0].z);
    TransContext_ProjectPoint(&b, &at[1].x, &at[1].y, ptContext, &at[1].z);
    at[0].r = ptColourA->vX, at[0].g = ptColourA->vY, at[0].b = ptColourA->vZ, at[0].w = vAlphaA;
    at[1].r = ptColourB->vX, at[1].g = ptColourB->vY, at[1].b = ptColourB->vZ, at[1].w = vAlphaB;
    Draw3D_Submit(at, Draw3D_Flags(vAlphaA, vAlphaB), nList);
}

void Draw3D_Line(const Vector3d* ptA, const Vector3d* ptB, const Vector3* ptColourA, float vAlphaA,
                 const Vector3* ptColourB, float vAlphaB) {
    Draw3D_World(ptA, ptB, ptColourA, vAlphaA, ptColourB, vAlphaB, 0);
}

void Draw3D_LineImmediate(const Vector3d* ptA, const Vector3d* ptB, const Vector3* ptColourA, float vAlphaA,
                          const Vector3* ptColourB, float vAlphaB) {
    Draw3D_World(ptA, ptB, ptColourA, vAlphaA, ptColourB, vAlphaB, -1);
}

// The points are neither cut nor projected, so the caller must supply ends that are already in
// front of the camera.
static void Draw3D_Screen(const Vector3* ptColour, const float* avA, const float* avB, float vAlpha, int32 nList) {
    QVertex at[2] = {{avA[0], avA[1], avA[2], 0, 0, vAlpha, ptColour->vX, ptColour->vY, ptColour->vZ},
                     {avB[0], avB[1], avB[2], 0, 0, vAlpha, ptColour->vX, ptColour->vY, ptColour->vZ}};
    Draw3D_Submit(at, Draw3D_Flags(vAlpha, vAlpha), nList);
}

void Draw3D_ScreenLine(const Vector3* ptColour, const float* avA, const float* avB, float vAlpha) {
    Draw3D_Screen(ptColour, avA, avB, vAlpha, 0);
}

void Draw3D_ScreenLineImmediate(const Vector3* ptColour, const float* avA, const float* avB, float vAlpha) {
    Draw3D_Screen(ptColour, avA, avB, vAlpha, -1);
}
