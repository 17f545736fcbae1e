// Portal projection and clipping for the sectors' visibility walk: a portal of a room's mesh is
// turned into camera space, clipped by the near plane and the four viewport edges, and its screen
// rectangle returned. Pure: it reads the mesh, the placement and the view, and keeps no state.
#include "world/portalclip.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "render/modelportal.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "world/modelobj.h"
#include "world/sector.h"

// A vertex of the clipping: camera space, screen, 1 / depth and outcode.
struct PortalClipVertex {
    float tCam[3];
    float vSx, vSy, vInvZ;
    uint32 nOutcode;
};

struct PortalClipView {
    const TransContext* ptContext;
    float vLeft, vTop, vRight, vBottom;  // the full viewport
};

static uint32 PortalClip_Outcode(const PortalClipView& v, const PortalClipVertex& p) {
    if (p.tCam[2] < SECTOR_NEAR_DEPTH) return 16;
    return (p.vSx < v.vLeft ? 1u : 0u) | (p.vSy < v.vTop ? 2u : 0u) | (p.vSx > v.vRight ? 4u : 0u) |
           (p.vSy > v.vBottom ? 8u : 0u);
}

static void PortalClip_ProjectVertex(const PortalClipView& v, PortalClipVertex* p) {
    float z = p->tCam[2];
    p->vInvZ = z != 0.0f ? 1.0f / z : 0.0f;
    p->vSx = p->tCam[0] * p->vInvZ * v.ptContext->vScaleX + v.ptContext->vCentreX;
    p->vSy = p->tCam[1] * p->vInvZ * v.ptContext->vScaleY + v.ptContext->vCentreY;
}

// The point on segment a-b where it crosses plane nBit (16 near, 1 left, 2 top, 4 right, 8 bottom).
static PortalClipVertex PortalClip_Cross(const PortalClipView& v, const PortalClipVertex& a, const PortalClipVertex& b, uint32 nBit) {
    PortalClipVertex p{};
    if (nBit == 16) {
        float f = (SECTOR_NEAR_DEPTH - a.tCam[2]) / (b.tCam[2] - a.tCam[2]);
        for (int k = 0; k < 3; k++) p.tCam[k] = a.tCam[k] + f * (b.tCam[k] - a.tCam[k]);
        p.tCam[2] = SECTOR_NEAR_DEPTH;
        PortalClip_ProjectVertex(v, &p);
    } else {
        int isX = nBit == 1 || nBit == 4;
        float e = nBit == 1 ? v.vLeft : nBit == 2 ? v.vTop : nBit == 4 ? v.vRight : v.vBottom;
        float da = isX ? a.vSx : a.vSy, db = isX ? b.vSx : b.vSy;
        float f = db != da ? (e - da) / (db - da) : 0.0f;
        p.vSx = isX ? e : a.vSx + f * (b.vSx - a.vSx);
        p.vSy = isX ? a.vSy + f * (b.vSy - a.vSy) : e;
        p.vInvZ = a.vInvZ + f * (b.vInvZ - a.vInvZ);
        float z = p.vInvZ != 0.0f ? 1.0f / p.vInvZ : SECTOR_NEAR_DEPTH;
        p.tCam[2] = z < SECTOR_NEAR_DEPTH ? SECTOR_NEAR_DEPTH : z;
    }
    p.nOutcode = PortalClip_Outcode(v, p);
    // A point moved onto an edge lies on it: the edge's own bit is not set by rounding.
    if (nBit != 16) p.nOutcode &= ~nBit;
    return p;
}

// The triangle clipped by the near plane and the four viewport edges in that order; what is left
// enlarges the rectangle. A polygon of the triangle's pieces is carried through the planes, which
// yields the same points as cutting it into triangles.
static void PortalClip_Triangle(const PortalClipView& v, const PortalClipVertex* atIn, float* avRect) {
    if (atIn[0].nOutcode & atIn[1].nOutcode & atIn[2].nOutcode) return;
    PortalClipVertex atA[12], atB[12];
    int32 n = 3;
    for (int k = 0; k < 3; k++) atA[k] = atIn[k];
    static const uint32 anPlane[5] = {16, 1, 2, 4, 8};
    for (uint32 nBit : anPlane) {
        uint32 nAnd = ~0u, nOr = 0;
        for (int32 k = 0; k < n; k++) {
            nAnd &= atA[k].nOutcode;
            nOr |= atA[k].nOutcode;
        }
        if (nAnd & nBit) return;
        if (!(nOr & nBit)) continue;
        int32 m = 0;
        for (int32 k = 0; k < n && m < 10; k++) {
            const PortalClipVertex& a = atA[k];
            const PortalClipVertex& b = atA[(k + 1) % n];
            int isAIn = !(a.nOutcode & nBit), isBIn = !(b.nOutcode & nBit);
            if (isAIn) atB[m++] = a;
            if (isAIn != isBIn) atB[m++] = PortalClip_Cross(v, a, b, nBit);
        }
        n = m;
        if (n < 3) return;
        for (int32 k = 0; k < n; k++) atA[k] = atB[k];
        nAnd = ~0u;
        for (int32 k = 0; k < n; k++) nAnd &= atA[k].nOutcode;
        if (nAnd) return;
    }
    for (int32 k = 0; k < n; k++) {
        avRect[0] = std::min(avRect[0], atA[k].vSx);
        avRect[1] = std::min(avRect[1], atA[k].vSy);
        avRect[2] = std::max(avRect[2], atA[k].vSx);
        avRect[3] = std::max(avRect[3], atA[k].vSy);
    }
}

static void PortalClip_ToWorld(const ModelObj* m, const Vector3& v, double* ad) {
    Vector3 s{v.vX * m->vScale.vX, v.vY * m->vScale.vY, v.vZ * m->vScale.vZ}, w;
    ModelObj_MulVector(&w, &m->tOrientation, &s);
    const Vector3d& p = m->tDynCubeObj.tQObj.tPosition;
    ad[0] = p.vX + w.vX;
    ad[1] = p.vY + w.vY;
    ad[2] = p.vZ + w.vZ;
}

int PortalClip_Project(const ModelFileMesh* ptMesh, const ModelPortal* ptPortal, const ModelObj* m,
                       const TransContext* C, const RenderViewClip* ptClip, float* avOut) {
    uint32 anCorner[3];
    Vector3 V[3];
    if (!ModelPortal_GetTriangle(ptMesh, ptPortal->iFirstTriangle, anCorner)) return 0;
    for (int k = 0; k < 3; k++)
        if (!ModelPortal_GetVertex(ptMesh, anCorner[k], &V[k])) return 0;
    // The normal of the first triangle, turned into the world.
    Vector3 e1{V[1].vX - V[0].vX, V[1].vY - V[0].vY, V[1].vZ - V[0].vZ};
    Vector3 e2{V[2].vX - V[0].vX, V[2].vY - V[0].vY, V[2].vZ - V[0].vZ};
    Vector3 nm{e1.vY * e2.vZ - e1.vZ * e2.vY, e1.vZ * e2.vX - e1.vX * e2.vZ, e1.vX * e2.vY - e1.vY * e2.vX}, n;
    float vLen = sqrtf(nm.vX * nm.vX + nm.vY * nm.vY + nm.vZ * nm.vZ);
    if (vLen > 0.0f) nm = Vector3{nm.vX / vLen, nm.vY / vLen, nm.vZ / vLen};
    ModelObj_MulVector(&n, &m->tOrientation, &nm);
    Vector3 tFirst;
    if (!ModelPortal_GetVertex(ptMesh, ptPortal->iFirstVertex, &tFirst)) return 0;
    double ad[3];
    PortalClip_ToWorld(m, tFirst, ad);
    Vector3 Dv{(float)(ad[0] - C->tPosition.vX), (float)(ad[1] - C->tPosition.vY), (float)(ad[2] - C->tPosition.vZ)};
    float vDot = n.vX * Dv.vX + n.vY * Dv.vY + n.vZ * Dv.vZ;
    if (vDot < 0.0f) {
        // Seen from its back: followed only while the camera is near the portal's plane.
        Vector3 tMinus{-n.vX, -n.vY, -n.vZ}, P;
        Math_LinePlaneIntersect(&P, &Dv, &tMinus, &n);
        Vector3 d{Dv.vX - P.vX, Dv.vY - P.vY, Dv.vZ - P.vZ};
        if (d.vX * d.vX + d.vY * d.vY + d.vZ * d.vZ > SECTOR_BACKFACE_DISTANCE2) return 0;
    }
    PortalClipView tView{C, ptClip->vX, ptClip->vY, ptClip->vX + ptClip->vWidth, ptClip->vY + ptClip->vHeight};
    auto Camera = [&](uint32 k, PortalClipVertex* p) {
        Vector3 v;
        if (!ModelPortal_GetVertex(ptMesh, k, &v)) return 0;
        double w[3];
        PortalClip_ToWorld(m, v, w);
        double r[3] = {w[0] - C->tPosition.vX, w[1] - C->tPosition.vY, w[2] - C->tPosition.vZ};
        for (int a = 0; a < 3; a++)
            p->tCam[a] = (float)(C->afAxes[3 * a] * r[0] + C->afAxes[3 * a + 1] * r[1] + C->afAxes[3 * a + 2] * r[2]);
        if (p->tCam[2] >= SECTOR_NEAR_DEPTH) PortalClip_ProjectVertex(tView, p);
        p->nOutcode = PortalClip_Outcode(tView, *p);
        return 1;
    };
    int isAnyInFront = 0;
    for (uint32 k = 0; k < ptPortal->nVertices; k++) {
        PortalClipVertex p{};
        if (!Camera(ptPortal->iFirstVertex + k, &p)) return 0;
        if (p.nOutcode != 16) isAnyInFront = 1;
    }
    if (!isAnyInFront) return 0;
    float avRect[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (uint32 t = 0; t < ptPortal->nTriangles; t++) {
        PortalClipVertex at[3];
        if (!ModelPortal_GetTriangle(ptMesh, ptPortal->iFirstTriangle + t, anCorner)) return 0;
        for (int k = 0; k < 3; k++)
            if (!Camera(anCorner[k], &at[k])) return 0;
        PortalClip_Triangle(tView, at, avRect);
    }
    for (int k = 0; k < 4; k++) avOut[k] = avRect[k];
    return 1;
}
