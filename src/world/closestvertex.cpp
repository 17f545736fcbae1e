// The nearest visible depth of a rigid model inside the current view rectangle: the vertices in
// view, then the triangles that cross the near plane or the rectangle's edges, clipped. Main thread
// only, inside the render visit; the per-vertex scratch grows with the largest mesh asked about.
#include <cmath>
#include <vector>

#include "render/meshmethods.h"
#include "render/renderqueue.h"
#include "render/transcontext.h"
#include "world/cameracube.h"
#include "world/rigidmodelobj.h"

// Lowers the nearest depth in a caller's record to that of the closest visible point of one model.
// RigidDynCubeObj_GetClosestVertex moves every mesh vertex into view space, projects it into the
// shared scratch and marks the boundaries it lies beyond. Vertices with no mark compete directly;
// triangles that straddle a boundary go to ClosestVertex_ClipTriangle, which cuts them to the
// visible polygon and lets its corners compete. The same record then passes to the objects in the
// model's container, so each starts from the depth reached so far.
static std::vector<ClosestVertex> closestvertex_atScratch;

namespace {

struct ClipRect {
    float vLeft, vTop, vRight, vBottom;
};

// With no current view the rectangle is infinite, so no point is marked outside its sides and only
// the near plane cuts.
ClipRect ClosestVertex_Rect(void) {
    const RenderView* ptView = RenderQueue_GetCurrentView();
    if (!ptView) return ClipRect{-INFINITY, -INFINITY, INFINITY, INFINITY};
    const RenderViewClip& c = ptView->tClipNode;
    return ClipRect{c.vLeft, c.vTop, c.vRight, c.vBottom};
}

// Bits 1, 2, 4 and 8 stand for left, top, right and bottom. The comparisons are strict, so a point
// exactly on an edge counts as inside, as cut points placed on the edge need.
uint32 ClosestVertex_ScreenCode(const ClosestVertex& v, const ClipRect& r) {
    return (v.vSx < r.vLeft ? 1u : 0u) | (v.vSy < r.vTop ? 2u : 0u) | (v.vSx > r.vRight ? 4u : 0u) | (v.vSy > r.vBottom ? 8u : 0u);
}

void ClosestVertex_Project(ClosestVertex* v, const TransContext* t, const ClipRect& r, float vNear) {
    // A point in front of the near plane gets code 16 alone and no screen position or inverse
    // depth. Those fields may still hold values from an earlier query, so nothing may read them
    // while bit 16 is set.
    if (v->tView[2] < vNear) {
        v->nOutcode = 16;
        return;
    }
    v->vSx = v->tView[0] / v->tView[2] * t->vScaleX + t->vCentreX;
    v->vSy = v->tView[1] / v->tView[2] * t->vScaleY + t->vCentreY;
    v->vInvZ = 1.0f / v->tView[2];
    v->nOutcode = ClosestVertex_ScreenCode(*v, r);
}

// The point where the edge a-b meets boundary nBit.
ClosestVertex ClosestVertex_Cut(const ClosestVertex& a, const ClosestVertex& b, uint32 nBit, const ClipRect& r, float vNear,
                                const TransContext* t) {
    ClosestVertex p{};
    if (nBit == 16) {
        // Example: near plane at 1, depths 0.5 and 2.5 give f = 0.5 / 2 = 0.25. The depth is then
        // set to the plane exactly, because a rounding error below it would make the projection
        // stop early.
        float f = (vNear - a.tView[2]) / (b.tView[2] - a.tView[2]);
        for (int k = 0; k < 3; k++) p.tView[k] = a.tView[k] + f * (b.tView[k] - a.tView[k]);
        p.tView[2] = vNear;
        ClosestVertex_Project(&p, t, r, vNear);
        p.nOutcode &= ~16u;
        return p;
    }
    // The divisors below cannot be zero: a cut is asked for only when one end is inside the
    // boundary and the other beyond it, so the two coordinates differ.
    float f;
    if (nBit == 1)
        f = (r.vLeft - a.vSx) / (b.vSx - a.vSx);
    else if (nBit == 4)
        f = (r.vRight - a.vSx) / (b.vSx - a.vSx);
    else if (nBit == 2)
        f = (r.vTop - a.vSy) / (b.vSy - a.vSy);
    else
        f = (r.vBottom - a.vSy) / (b.vSy - a.vSy);
    p.vSx = a.vSx + f * (b.vSx - a.vSx);
    p.vSy = a.vSy + f * (b.vSy - a.vSy);
    // Inverse depth, not depth, runs linearly across the screen. Halfway between depths 2 and 4 it
    // is 0.375, a depth of about 2.67 and not 3. The view-space position stays zero here, which is
    // why the near plane must be cut first.
    p.vInvZ = a.vInvZ + f * (b.vInvZ - a.vInvZ);
    if (nBit == 1) p.vSx = r.vLeft;
    if (nBit == 4) p.vSx = r.vRight;
    if (nBit == 2) p.vSy = r.vTop;
    if (nBit == 8) p.vSy = r.vBottom;
    p.nOutcode = ClosestVertex_ScreenCode(p, r) & ~nBit;
    return p;
}

}  // namespace

void ClosestVertex_ClipTriangle(const ClosestVertex* ptA, const ClosestVertex* ptB, const ClosestVertex* ptC, float* pvNearest,
                                float vNear) {
    if (ptA->nOutcode & ptB->nOutcode & ptC->nOutcode) return;
    if (!TransContext_IsActive()) return;
    const TransContext* t = TransContext_GetActive();
    ClipRect r = ClosestVertex_Rect();
    // The polygon left of the triangle after each boundary: at most 3 + 5 corners.
    ClosestVertex atPoly[2][16];
    int32 n = 3, nCur = 0;
    atPoly[0][0] = *ptA, atPoly[0][1] = *ptB, atPoly[0][2] = *ptC;
    // The near plane comes first because the four side cuts read screen positions that points in
    // front of it lack.
    for (uint32 nBit : {16u, 1u, 2u, 4u, 8u}) {
        const ClosestVertex* atIn = atPoly[nCur];
        ClosestVertex* atOut = atPoly[nCur ^ 1];
        int32 m = 0, isAny = 0;
        for (int32 i = 0; i < n; i++) isAny |= (atIn[i].nOutcode & nBit) != 0;
        // No corner lies beyond this boundary, so the polygon stays in its current buffer and the
        // buffers are not swapped.
        if (!isAny) continue;
        // One pass can add two corners per step, so stopping at 14 keeps writes inside the 16
        // entries.
        for (int32 i = 0; i < n && m < 14; i++) {
            const ClosestVertex& a = atIn[i];
            const ClosestVertex& b = atIn[(i + 1) % n];
            int isInA = !(a.nOutcode & nBit), isInB = !(b.nOutcode & nBit);
            if (isInA) atOut[m++] = a;
            if (isInA != isInB) atOut[m++] = ClosestVertex_Cut(a, b, nBit, r, vNear, t);
        }
        n = m;
        nCur ^= 1;
        if (n < 3) return;
    }
    // On a flat polygon the smallest depth lies at a corner, so checking the corners is enough.
    for (int32 i = 0; i < n; i++) {
        const ClosestVertex& v = atPoly[nCur][i];
        if (v.vInvZ > 0.0f && 1.0f / v.vInvZ < *pvNearest) *pvNearest = 1.0f / v.vInvZ;
    }
}

void RigidDynCubeObj_GetClosestVertex(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    RigidClosestVertexRecord* ptRecord = static_cast<RigidClosestVertexRecord*>(pxContext);
    ModelObj* m = &ptObject->tModelObj;
    const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel);
    // These returns, and the one after the sphere test, also leave the container's children
    // unasked.
    if (m->isVertexQuery != 1 || !H || !TransContext_IsActive()) return;
    const TransContext* t = TransContext_GetActive();
    const Vector3d& p = m->tDynCubeObj.tQObj.tPosition;
    // Subtracted in double and only then narrowed: near 10000000 a float steps by whole units, so
    // a quarter unit would be lost.
    Vector3 rel{(float)(p.vX - t->tPosition.vX), (float)(p.vY - t->tPosition.vY), (float)(p.vZ - t->tPosition.vZ)};
    Matrix3 C{};
    for (int i = 0; i < 9; i++) C.avM[i] = t->afAxes[i];
    Vector3 c0{H->tFile.tSphereCentre[0], H->tFile.tSphereCentre[1], H->tFile.tSphereCentre[2]}, cw, cv, tv;
    ModelObj_MulVector(&cw, &m->tOrientation, &c0);
    Vector3 cRel{cw.vX + rel.vX, cw.vY + rel.vY, cw.vZ + rel.vZ};
    ModelObj_MulVector(&cv, &C, &cRel);
    float vRadius = ModelObj_GetLargestScale(m) * H->tFile.vRadius;
    float tCentre[3] = {cv.vX, cv.vY, cv.vZ};
    int32 isInside = 0;
    // The second test stops when even the front of the bounding sphere lies behind the depth
    // already found.
    if (MeshDraw_RefreshViewCache(tCentre, vRadius, &isInside) || cv.vZ - vRadius > ptRecord->vNearest) return;
    // Floats per vertex, with the position in the first three. Other vertex types give 0, which
    // skips this mesh but still asks the children.
    int32 nStride = H->tFile.eType == 0 ? 8 : (H->tFile.eType == 3 ? 7 : 0);
    if (nStride) {
        Matrix3 M;
        // Rotation and scale are folded into one matrix, and the camera-relative position is
        // turned once into tv, so each vertex costs one multiplication and one addition.
        ModelObj_MulOrientation(&M, &C, &m->tOrientation);
        Matrix3_ScaleColumns(&M, &M, &m->vScale);
        ModelObj_MulVector(&tv, &C, &rel);
        float vNear = TransContext_GetWorldNear(t->nLayer);
        ClipRect r = ClosestVertex_Rect();
        float vBefore = ptRecord->vNearest, vNearest = vBefore;
        size_t nVertices = H->tFile.avVertex.size() / (size_t)nStride;
        // Sized by the mesh: a fixed scratch would be overrun by a larger model.
        std::vector<ClosestVertex>& atV = closestvertex_atScratch;
        if (atV.size() < nVertices) atV.resize(nVertices);
        for (size_t i = 0; i < nVertices; i++) {
            const float* q = &H->tFile.avVertex[i * (size_t)nStride];
            Vector3 pm{q[0], q[1], q[2]}, v;
            ModelObj_MulVector(&v, &M, &pm);
            ClosestVertex& x = atV[i];
            x.tView[0] = v.vX + tv.vX, x.tView[1] = v.vY + tv.vY, x.tView[2] = v.vZ + tv.vZ;
            ClosestVertex_Project(&x, t, r, vNear);
            if (!x.nOutcode && x.tView[2] < vNearest) vNearest = x.tView[2];
        }
        if (cv.vZ - vRadius < vBefore) {
            const std::vector<uint16>& anIndex = H->tFile.anIndex;
            for (const ModelFileRecord& g : H->tFile.atRecord) {
                for (uint32 k = 0; k < g.nPrimitives; k++) {
                    size_t iFirst = (size_t)g.nFirstIndex + 3 * (size_t)k;
                    if (iFirst + 3 > anIndex.size()) break;
                    size_t ai[3];
                    int isBad = 0;
                    for (int j = 0; j < 3; j++) {
                        ai[j] = anIndex[iFirst + (size_t)j];  // mesh vertex numbers, as the draw code reads them
                        // Checked against this mesh's vertex count and not the scratch size, since
                        // entries past it belong to a larger mesh asked about earlier.
                        isBad |= ai[j] >= nVertices;
                    }
                    if (isBad) continue;
                    const ClosestVertex &a = atV[ai[0]], &b = atV[ai[1]], &c = atV[ai[2]];
                    // A triangle wholly in view has had its corners counted above, and one wholly
                    // beyond a single boundary shows nothing.
                    if (!(a.nOutcode | b.nOutcode | c.nOutcode) || (a.nOutcode & b.nOutcode & c.nOutcode)) continue;
                    // No point of a triangle is nearer than its nearest corner, so this one could
                    // not lower the result.
                    if (a.tView[2] >= vNearest && b.tView[2] >= vNearest && c.tView[2] >= vNearest) continue;
                    ClosestVertex_ClipTriangle(&a, &b, &c, &vNearest, vNear);
                }
            }
        }
        ptRecord->vNearest = vNearest;
    }
    if (m->ptMagicObjContainer)
        QTask_TriggerOptionalEventOnEachChild(m->ptMagicObjContainer, CameraCube_GetClosestVertexEvent(), pxContext);
}
