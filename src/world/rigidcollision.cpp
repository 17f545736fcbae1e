// Collision of rigid model objects against their collision meshes: traces, lines of sight and the
// BSP lists, with the sphere-tree walk and the polygon test the bone models share. Works in single
// precision in the model frame; only the object's position and the results are doubles.
// Main thread only; no state between calls.
#include "world/rigidcollision.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "world/rigidmodelobj.h"
#include "world/worldquery.h"
#include "world/worldslots.h"

/*
==============================================================================
THE STORED SETS
==============================================================================
*/

int RigidCollision_GetSet(const MeshHeader* ptHeader, int32 k, CollisionSetView* ptSet) {
    // Fails without touching *ptSet, so a caller must test the result before using the view. Both
    // sets sit in the same mesh file, so k selects one of two array entries.
    if (!ptHeader || !ptHeader->tFile.isCollision || ptHeader->tFile.nReserved || k < 0 || k > 1) return 0;
    // The four factors are the record strides used by the readers below. The products are formed
    // in 64 bits because a 32-bit count times 24 could wrap and pass for a small size.
    const ModelFileCollision* ptFile = &ptHeader->tFile.atCollision[k];
    // The loader checked the counts against the chunks; a set that does not fit is not used.
    if ((uint64)ptFile->nFaces * 12 > ptFile->tFaces.anData.size() ||
        (uint64)ptFile->nVertices * 20 > ptFile->tVertices.anData.size() ||
        (uint64)ptFile->nMaterials * 16 > ptFile->tMaterials.anData.size() ||
        (uint64)ptFile->nSpheres * 24 > ptFile->tSpheres.anData.size())
        return 0;
    // The view borrows the chunk bytes and copies nothing, so it holds only while the mesh header
    // keeps its chunk data in place.
    ptSet->pnPolygons = ptFile->tFaces.anData.data();
    ptSet->pnVertices = ptFile->tVertices.anData.data();
    ptSet->pnMaterials = ptFile->tMaterials.anData.data();
    ptSet->pnSpheres = ptFile->tSpheres.anData.data();
    ptSet->nPolygons = ptFile->nFaces;
    ptSet->nVertices = ptFile->nVertices;
    ptSet->nMaterials = ptFile->nMaterials;
    ptSet->nSpheres = ptFile->nSpheres;
    return 1;
}

void RigidCollision_GetVertex(const CollisionSetView* ptSet, uint32 i, Vector3* ptOut) {
    // Only the first 12 of the 20 bytes are the position; the lightmap coordinates follow at
    // offset 12 and are read by RigidCollision_Brightness. The index is widened first so the byte
    // offset cannot wrap in 32 bits.
    const uint8* pn = ptSet->pnVertices + 20 * (size_t)i;
    *ptOut = Vector3{Bytes_GetF32(pn), Bytes_GetF32(pn + 4), Bytes_GetF32(pn + 8)};
}

void RigidCollision_GetPolygon(const CollisionSetView* ptSet, uint32 i, uint16* anCorner, uint16* pnMaterial) {
    // Corner indices fill bytes 0 to 5, the material index bytes 6 and 7, and the lightmap page
    // bytes 8 and 9. The index i is not checked here and must be below nPolygons.
    const uint8* pn = ptSet->pnPolygons + 12 * (size_t)i;
    for (int c = 0; c < 3; c++) anCorner[c] = Bytes_Get16(pn + 2 * c);
    *pnMaterial = Bytes_Get16(pn + 6);
}

void RigidCollision_GetTriangle(const CollisionSetView* ptSet, uint32 i, Vector3* A, Vector3* B, Vector3* C, uint16* pnMaterial) {
    uint16 anCorner[3];
    RigidCollision_GetPolygon(ptSet, i, anCorner, pnMaterial);
    RigidCollision_GetVertex(ptSet, anCorner[0], A);
    RigidCollision_GetVertex(ptSet, anCorner[1], B);
    RigidCollision_GetVertex(ptSet, anCorner[2], C);
}

int16 RigidCollision_GetSurfaceClass(const CollisionSetView* ptSet, uint16 nMaterial) {
    // An index past the table gives -1, the value the trace and the line of sight take for an
    // ordinary surface, so such a polygon still counts as solid.
    if (nMaterial >= ptSet->nMaterials) return -1;
    return (int16)Bytes_Get16(ptSet->pnMaterials + 16 * (size_t)nMaterial + 4);
}

uint16 RigidCollision_GetWorldMaterial(const CollisionSetView* ptSet, uint16 nMaterial) {
    // The fallback is the same id a polygon without a material carries: slot 1 for a trace, opaque
    // for a line of sight.
    if (nMaterial >= ptSet->nMaterials) return RIGIDCOLLISION_NO_MATERIAL;
    return Bytes_Get16(ptSet->pnMaterials + 16 * (size_t)nMaterial + 12);
}

void* RigidCollision_WorldMaterial(void* const* apSlots, uint16 nId) {
    if (!apSlots) return nullptr;
    // Has to come before the range check, since this id names slot 1 and is not itself an index
    // into the slots.
    if (nId == RIGIDCOLLISION_NO_MATERIAL) return apSlots[1];
    return nId < WORLD_MAX_MATERIALS ? apSlots[nId] : nullptr;
}

/*
==============================================================================
GEOMETRY
==============================================================================
*/

void CollisionBox_Span(CollisionBox* ptBox, const Vector3* a, const Vector3* b, float vWiden) {
    // The ends may come in either order. With x at 10 and -5 and a widening of 40.96, the box runs
    // from -45.96 to 50.96 on that axis.
    ptBox->tMin = Vector3{std::fmin(a->vX, b->vX) - vWiden, std::fmin(a->vY, b->vY) - vWiden, std::fmin(a->vZ, b->vZ) - vWiden};
    ptBox->tMax = Vector3{std::fmax(a->vX, b->vX) + vWiden, std::fmax(a->vY, b->vY) + vWiden, std::fmax(a->vZ, b->vZ) + vWiden};
}

static inline float RigidCollision_Axis(const Vector3* v, int i) { return i == 0 ? v->vX : (i == 1 ? v->vY : v->vZ); }

int RigidCollision_TestPolygon(const Vector3* A, const Vector3* B, const Vector3* C, const Vector3* s, const Vector3* d,
                               const CollisionBox* ptBox, PolygonHit* ptHit) {
    // Cheap rejection: the triangle is dropped only when all three corners lie beyond the same
    // face of the box. One that merely touches a face goes on to the exact test.
    if ((A->vX < ptBox->tMin.vX && B->vX < ptBox->tMin.vX && C->vX < ptBox->tMin.vX) ||
        (A->vY < ptBox->tMin.vY && B->vY < ptBox->tMin.vY && C->vY < ptBox->tMin.vY) ||
        (A->vZ < ptBox->tMin.vZ && B->vZ < ptBox->tMin.vZ && C->vZ < ptBox->tMin.vZ) ||
        (A->vX > ptBox->tMax.vX && B->vX > ptBox->tMax.vX && C->vX > ptBox->tMax.vX) ||
        (A->vY > ptBox->tMax.vY && B->vY > ptBox->tMax.vY && C->vY > ptBox->tMax.vY) ||
        (A->vZ > ptBox->tMax.vZ && B->vZ > ptBox->tMax.vZ && C->vZ > ptBox->tMax.vZ))
        return 0;
    // The normal stays unnormalised. Its length cancels in the division for t, and the callers
    // normalise it only for a hit they keep.
    Vector3 e1{B->vX - A->vX, B->vY - A->vY, B->vZ - A->vZ}, e2{C->vX - A->vX, C->vY - A->vY, C->vZ - A->vZ}, n;
    Vector3_Cross(&n, &e2, &e1);
    float k = Vector3_Dot(&n, d);
    // Zero means the segment runs parallel to the plane or the triangle has no area; the division
    // below needs this ruled out.
    if (k == 0.0f) return 0;
    Vector3 as{A->vX - s->vX, A->vY - s->vY, A->vZ - s->vZ};
    float t = Vector3_Dot(&n, &as) / k;
    // Written as a negated range so that a NaN is rejected too. Both ends of the segment count as
    // hits.
    if (!(t >= 0.0f && t <= 1.0f)) return 0;
    // The hit point relative to A, so that it can be solved as vBeta * e1 + vGamma * e2.
    Vector3 p{s->vX + t * d->vX - A->vX, s->vY + t * d->vY - A->vY, s->vZ + t * d->vZ - A->vZ};
    // Project along the axis where the normal is largest, which keeps the triangle's projected
    // area as large as possible. On a tie one of the largest axes is still dropped: equal x and y
    // above z drops y.
    float ax = std::fabs(n.vX), ay = std::fabs(n.vY), az = std::fabs(n.vZ);
    int u, v, iDrop;
    if (ax > ay && ax > az)
        u = 1, v = 2, iDrop = 0;
    else if (ay <= az)
        u = 0, v = 1, iDrop = 2;
    else
        u = 0, v = 2, iDrop = 1;
    if (RigidCollision_Axis(&n, iDrop) == 0.0f) return 0;
    float e1u = RigidCollision_Axis(&e1, u), e1v = RigidCollision_Axis(&e1, v);
    float e2u = RigidCollision_Axis(&e2, u), e2v = RigidCollision_Axis(&e2, v);
    float pu = RigidCollision_Axis(&p, u), pv = RigidCollision_Axis(&p, v);
    float vDet = e1u * e2v - e1v * e2u;
    if (vDet == 0.0f) return 0;
    // Cramer's rule for the weight of B. With A (0,0,0), B (4,0,0), C (0,4,0), s (1,2,-5) and d
    // (0,0,10), t is 0.5 and p is (1,2,0). Then vDet is 16, vBeta is 4/16 = 0.25 and vGamma is 2/4
    // = 0.5; their sum 0.75 is within 1, so it is a hit.
    float vBeta = (pu * e2v - pv * e2u) / vDet, vGamma;
    // Solve for the weight of C from the axis where e2 is longer, to avoid dividing by a tiny
    // component.
    if (std::fabs(e2u) > std::fabs(e2v)) {
        vGamma = (pu - vBeta * e1u) / e2u;
    } else {
        if (e2v == 0.0f) return 0;
        vGamma = (pv - vBeta * e1v) / e2v;
    }
    // The edges are inclusive, so a segment through an edge shared by two triangles can hit both.
    // RigidCollision_Choose then settles which one is kept.
    if (!(vBeta >= 0.0f && vBeta <= 1.0f && vGamma >= 0.0f && vBeta + vGamma <= 1.0f)) return 0;
    ptHit->t = t;
    ptHit->vWeightB = vBeta;
    ptHit->vWeightC = vGamma;
    ptHit->isFront = k < 0.0f;
    ptHit->n = n;
    return 1;
}

int RigidCollision_Choose(int hasOld, float vOld, int isOldFront, float vNew, int isNewFront, int32* pisTie) {
    // With an old hit at 1000, a new one at 950 is clearly nearer (990.96 < 1000) and wins
    // whatever its facing, while 970 falls into the tie range handled below.
    if (!hasOld || vNew + RIGIDCOLLISION_TIE_DISTANCE < vOld) {
        *pisTie = 0;
        return 1;
    }
    // Clearly farther: *pisTie is left as it was, so the caller must load it with the current flag
    // before the call.
    if (vNew - RIGIDCOLLISION_TIE_DISTANCE >= vOld) return 0;
    // Within 1 cm: a front face wins over a back face (a crack or a thin wall), else the nearer.
    *pisTie = 1;
    // A front face can win even when it is farther: against a back face at 1000, a front face at
    // 1030 is accepted.
    if (isNewFront != isOldFront) return isNewFront;
    return vNew < vOld;
}

static int RigidCollision_SpherePasses(const uint8* pnNode, const Vector3* s, const Vector3* d, float vD2,
                                       const CollisionBox* ptBox) {
    Vector3 c{Bytes_GetF32(pnNode), Bytes_GetF32(pnNode + 4), Bytes_GetF32(pnNode + 8)};
    float r = Bytes_GetF32(pnNode + 12);
    if (c.vX + r < ptBox->tMin.vX || c.vX - r > ptBox->tMax.vX || c.vY + r < ptBox->tMin.vY || c.vY - r > ptBox->tMax.vY ||
        c.vZ + r < ptBox->tMin.vZ || c.vZ - r > ptBox->tMax.vZ)
        return 0;
    // Squared distance from the centre to the endless line through the segment; the box test above
    // takes care of the ends. For a centre at (3,4,0) from s and d (10,0,0) it is 25 - 900/100 =
    // 16, so a radius of 5 passes and one of 3 does not.
    Vector3 cs{c.vX - s->vX, c.vY - s->vY, c.vZ - s->vZ};
    float vDot = Vector3_Dot(&cs, d);
    return Vector3_Dot(&cs, &cs) - vDot * vDot / vD2 <= r * r;
}

void RigidCollision_WalkSpheres(const CollisionSetView* ptSet, const Vector3* s, const Vector3* d, const CollisionBox* ptBox,
                                CollisionPolygonFunc pfPolygon, void* pxUser) {
    if (!ptSet->nSpheres) return;
    float vD2 = Vector3_Dot(d, d);
    // A segment of no length meets no polygon; the sphere test divides by this value.
    if (vD2 == 0.0f) return;
    // Pending nodes: the next sibling waits below the subtree of its elder. The loader refuses a
    // tree that is deeper than the path stack or that reaches a node twice, so one sibling per
    // level is pending at most; the bound is kept anyway.
    uint16 anStack[2 * RIGIDCOLLISION_PATH_SIZE + 2];
    int32 nTop = 0;
    int32 nVisited = 0;
    anStack[nTop++] = 0;
    int isRoot = 1;
    while (nTop > 0) {
        uint16 i = anStack[--nTop];
        // A tree cannot give more visits than it has nodes, so this count ends the walk even if
        // links formed a loop.
        if (i >= ptSet->nSpheres || ++nVisited > (int32)ptSet->nSpheres) return;
        const uint8* pnNode = ptSet->pnSpheres + 24 * (size_t)i;
        // Zero means no link, which works because node 0 is the root and is not linked to as a
        // child or sibling.
        uint16 nSibling = Bytes_Get16(pnNode + 22), nChild = Bytes_Get16(pnNode + 20);
        // The sibling is pushed before this node is tested, because a miss prunes only the node's
        // own subtree. Pushing it below the child also makes the walk finish that subtree first.
        if (!isRoot && nSibling) {
            if (nTop >= (int32)Q_ARRAYSIZE(anStack)) return;
            anStack[nTop++] = nSibling;
        }
        // The root is entered untested. For the others *ptBox is read anew each time, so a box
        // shrunk by the callback prunes the nodes still pending.
        int isPass = isRoot || RigidCollision_SpherePasses(pnNode, s, d, vD2, ptBox);
        isRoot = 0;
        if (!isPass) continue;
        // Only nodes without a child hand out polygons; the range stored in an inner node is not
        // used.
        if (nChild) {
            if (nTop >= (int32)Q_ARRAYSIZE(anStack)) return;
            anStack[nTop++] = nChild;
            continue;
        }
        uint32 nFirst = Bytes_Get16(pnNode + 16), nCount = Bytes_Get16(pnNode + 18);
        // The first index and the count are 16-bit values held in 32 bits, so their sum cannot
        // wrap; the second condition cuts the range at the end of the set.
        for (uint32 p = nFirst; p < nFirst + nCount && p < ptSet->nPolygons; p++) pfPolygon(pxUser, p);
    }
}

/*
==============================================================================
TRACE
==============================================================================
*/

namespace {

// The work of one segment of a trace against one object.
struct TraceWork {
    const CollisionSetView* ptSet;
    const TraceQuery* ptQuery;
    // Start and full extent of the segment in the model frame; d is not normalised, so t runs from
    // 0 to 1.
    Vector3 s, d;
    float vLength;
    CollisionBox tBox;
    // Also set when the result already holds a hit from an earlier object, whose distance and
    // facing are then the ones to beat. hasOwn tells the two cases apart.
    int hasHit;
    float vBest;
    int isBestFront;
    int hasOwn;  // a hit of this object was kept
    int32 isTie;
    uint32 nPolygon;
    PolygonHit tHit;
    Vector3 P;
};

void Trace_Polygon(void* pxUser, uint32 nPolygon) {
    TraceWork* w = static_cast<TraceWork*>(pxUser);
    uint16 nMaterial;
    Vector3 A, B, C;
    RigidCollision_GetTriangle(w->ptSet, nPolygon, &A, &B, &C, &nMaterial);
    int16 nClass = RigidCollision_GetSurfaceClass(w->ptSet, nMaterial);
    // Polygons with a surface class take part only when the query asks for them, and then only
    // from their front side.
    if (nClass != -1 && !w->ptQuery->isSpecialSurfaces) return;
    PolygonHit tHit;
    if (!RigidCollision_TestPolygon(&A, &B, &C, &w->s, &w->d, &w->tBox, &tHit)) return;
    if (nClass != -1 && !tHit.isFront) return;
    float vDelta = tHit.t * w->vLength;
    int32 isTie = w->isTie;
    if (!RigidCollision_Choose(w->hasHit, w->vBest, w->isBestFront, vDelta, tHit.isFront, &isTie)) {
        // The flag is kept even though the polygon lost: a close rival marks the standing hit as a
        // near tie.
        w->isTie = isTie;
        return;
    }
    w->isTie = isTie;
    // An excluded polygon neither becomes the best hit nor shrinks the box, so surfaces behind it
    // stay within reach. The id is compared as int32, so a query value such as -1 matches no
    // material.
    if ((int32)RigidCollision_GetWorldMaterial(w->ptSet, nMaterial) == w->ptQuery->nExcludedMaterial) return;
    w->hasHit = w->hasOwn = 1;
    w->vBest = vDelta;
    w->isBestFront = tHit.isFront;
    w->nPolygon = nPolygon;
    w->tHit = tHit;
    w->P = Vector3{w->s.vX + tHit.t * w->d.vX, w->s.vY + tHit.t * w->d.vY, w->s.vZ + tHit.t * w->d.vZ};
    // Shrink the search to the new hit, but leave the tie distance beyond it: a front face up to
    // 40.96 units farther must still be found, since it may replace a back face.
    CollisionBox_Span(&w->tBox, &w->s, &w->P, RIGIDCOLLISION_TIE_DISTANCE);
}

}  // namespace

// The object's collision set for a query, or 0 when it has none to answer with.
static int RigidCollision_ObjectSet(const RigidDynCubeObj* ptObject, int32 k, CollisionSetView* ptSet) {
    if (!ptObject->tModelObj.ptModel || ptObject->nCollisionLod < 0) return 0;
    const MeshHeader* H = ModelObj_GetLodHeader(ptObject->tModelObj.ptModel, ptObject->nCollisionLod);
    return RigidCollision_GetSet(H, k, ptSet);
}

// Segment outside the object's cube on some axis (both ends below or both above).
static int RigidCollision_OutsideCube(const RigidDynCubeObj* ptObject, const Vector3d* S, const Vector3d* E) {
    // Done in world space and doubles, before the costlier change of frame. The cube uses the
    // largest scale, so it encloses the model however it is turned.
    const ModelObj* m = &ptObject->tModelObj;
    const MeshHeader* H = ModelObj_GetFirstHeader(m->ptModel);
    double R = (double)(H ? H->tFile.vModelRadius : 1.0f) * ModelObj_GetLargestScale(m);
    const Vector3d* p = &m->tDynCubeObj.tQObj.tPosition;
    return (S->vX < p->vX - R && E->vX < p->vX - R) || (S->vX > p->vX + R && E->vX > p->vX + R) ||
           (S->vY < p->vY - R && E->vY < p->vY - R) || (S->vY > p->vY + R && E->vY > p->vY + R) ||
           (S->vZ < p->vZ - R && E->vZ < p->vZ - R) || (S->vZ > p->vZ + R && E->vZ > p->vZ + R);
}

static void RigidCollision_ToModel(const ModelObj* m, const Vector3d* p, Vector3* ptOut) {
    const Vector3d* o = &m->tDynCubeObj.tQObj.tPosition;
    // Subtract in doubles and narrow afterwards. A float holds whole units only up to 16777216,
    // which is 4096 m, so narrowing the positions first would lose detail far from the origin.
    Vector3 d{(float)(p->vX - o->vX), (float)(p->vY - o->vY), (float)(p->vZ - o->vZ)};
    // The transpose undoes a pure rotation. The scale is divided out afterwards because placing a
    // point scales first and then turns; every scale component must be nonzero.
    ModelObj_MulVectorTransposed(ptOut, &m->tOrientation, &d);
    ptOut->vX /= m->vScale.vX;
    ptOut->vY /= m->vScale.vY;
    ptOut->vZ /= m->vScale.vZ;
}

static void* const* RigidCollision_Slots(const ModelObj* m) {
    // An object without a world of its own falls back to the current one; without either there are
    // no slots and the material comes out null.
    World* ptWorld = m->ptWorld ? m->ptWorld : World_ptCurrentWorld;
    return ptWorld ? ptWorld->apQMaterial : nullptr;
}

// The light at a hit: a lightmapped collision mesh's own lightmap texel at the hit (mid grey 127.5
// gives 1), else the global light on the hit's normal.
static float RigidCollision_Brightness(const RigidDynCubeObj* ptObject, const CollisionSetView* ptSet, uint32 nPolygon,
                                       const TraceResult* r) {
    const WorldSlots* ptSlots = World_GetSlots();
    const MeshHeader* H = ModelObj_GetLodHeader(ptObject->tModelObj.ptModel, ptObject->nCollisionLod);
    if (H && H->tFile.eType == 3 && ptObject->aptLightmap[0] && ptSlots->pfSampleLightmap) {
        // 0xFFFF marks a polygon without a lightmap page, which then takes the global light below,
        // as it does when the sampler returns 0.
        uint16 nPage = Bytes_Get16(ptSet->pnPolygons + 12 * (size_t)nPolygon + 8);
        uint16 anCorner[3], nMaterial;
        RigidCollision_GetPolygon(ptSet, nPolygon, anCorner, &nMaterial);
        if (nPage != 0xFFFF && anCorner[0] < ptSet->nVertices && anCorner[1] < ptSet->nVertices &&
            anCorner[2] < ptSet->nVertices) {
            float au[3], av[3];
            for (int32 k = 0; k < 3; k++) {
                const uint8* q = ptSet->pnVertices + 20 * (size_t)anCorner[k] + 12;
                au[k] = Bytes_GetF32(q);
                av[k] = Bytes_GetF32(q + 4);
            }
            // The weight of A is implied as 1 - B - C. With corner values 0, 1, 0 and weights 0.25
            // and 0.5, u comes out as 0.25.
            float u = au[0] + r->vWeightB * (au[1] - au[0]) + r->vWeightC * (au[2] - au[0]);
            float v = av[0] + r->vWeightB * (av[1] - av[0]) + r->vWeightC * (av[2] - av[0]);
            uint8 anRGB[3];
            if (ptSlots->pfSampleLightmap(ptObject->aptLightmap[0], nPage, u, v, anRGB))
                return (float)(anRGB[0] + anRGB[1] + anRGB[2]) * 0.0026143792f;
        }
    }
    // White stands in when no ambient source is installed. The directional light adds only where
    // the normal and its direction have a positive dot product, so a surface turned away keeps the
    // ambient part alone.
    float av[3] = {1.0f, 1.0f, 1.0f};
    if (ptSlots->pfGetAmbientColour) ptSlots->pfGetAmbientColour(av);
    float avDirectional[3];
    Vector3 tDirection;
    if (ptSlots->pfGetDirectionalLight && ptSlots->pfGetDirectionalLight(avDirectional, &tDirection)) {
        float k = r->tNormal.vX * tDirection.vX + r->tNormal.vY * tDirection.vY + r->tNormal.vZ * tDirection.vZ;
        if (k > 0.0f)
            for (int32 c = 0; c < 3; c++) av[c] += avDirectional[c] * k;
    }
    return (av[0] + av[1] + av[2]) / 3.0f;
}

void RigidDynCubeObj_TraceLinesHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    TraceQuery* ptQuery = static_cast<TraceQuery*>(pxContext);
    CollisionSetView tSet;
    // Each early return leaves the results as earlier objects filled them; the query gathers the
    // best hit over all objects asked.
    if (!RigidCollision_ObjectSet(ptObject, ptQuery->nCollisionSet, &tSet) || !tSet.nPolygons) return;
    if (!World_PassesFilter(ptQTask, ptQuery->eFilterEvent, ptQuery->pxFilterContext)) return;
    const ModelObj* m = &ptObject->tModelObj;
    int isScaled = m->vScale.vX != 1.0f || m->vScale.vY != 1.0f || m->vScale.vZ != 1.0f;
    for (int32 i = 0; i < ptQuery->nSegments; i++) {
        TraceResult* r = &ptQuery->patResults[i];
        if (RigidCollision_OutsideCube(ptObject, &ptQuery->patStarts[i], &ptQuery->patEnds[i])) continue;
        TraceWork w{};
        w.ptSet = &tSet;
        w.ptQuery = ptQuery;
        Vector3 e;
        RigidCollision_ToModel(m, &ptQuery->patStarts[i], &w.s);
        RigidCollision_ToModel(m, &ptQuery->patEnds[i], &e);
        w.d = Vector3{e.vX - w.s.vX, e.vY - w.s.vY, e.vZ - w.s.vZ};
        w.vLength = Vector3_Length(&w.d);
        // Bring the earlier hit into this model's frame so that its distance compares with the new
        // ones, and search no farther than that hit plus the tie distance.
        if (r->isHit) {
            Vector3 h;
            RigidCollision_ToModel(m, &r->tHitPoint, &h);
            w.hasHit = 1;
            w.vBest = Vector3_Distance(&h, &w.s);
            // The facing is not stored as such: a back-face hit puts its material in
            // ptBackMaterial, so a null there reads as front.
            w.isBestFront = r->ptBackMaterial == nullptr;
            w.isTie = r->isNearTie;
            CollisionBox_Span(&w.tBox, &w.s, &h, RIGIDCOLLISION_TIE_DISTANCE);
        } else {
            CollisionBox_Span(&w.tBox, &w.s, &e, RIGIDCOLLISION_TIE_DISTANCE);
        }
        RigidCollision_WalkSpheres(&tSet, &w.s, &w.d, &w.tBox, Trace_Polygon, &w);
        if (!w.hasOwn) continue;
        double vDistance = w.vBest;
        // Distances in the walk are in model units. Under a scale the offset is stretched per axis
        // first: 100 units along an x axis scaled by 2 become 200 in the world.
        if (isScaled) {
            Vector3 q{(w.s.vX - w.P.vX) * m->vScale.vX, (w.s.vY - w.P.vY) * m->vScale.vY, (w.s.vZ - w.P.vZ) * m->vScale.vZ};
            vDistance = Vector3_Length(&q);
        }
        // Compared in world units: a hit from an earlier object stands unless the new one is
        // strictly nearer.
        if (r->isHit && !(vDistance < r->vDistance)) continue;
        // The inverse of RigidCollision_ToModel: scale, turn, then add the position in doubles.
        Vector3 ps{w.P.vX * m->vScale.vX, w.P.vY * m->vScale.vY, w.P.vZ * m->vScale.vZ}, pw;
        ModelObj_MulVector(&pw, &m->tOrientation, &ps);
        const Vector3d* o = &m->tDynCubeObj.tQObj.tPosition;
        r->ptHitTask = ptQTask;
        r->tHitPoint = Vector3d{o->vX + pw.vX, o->vY + pw.vY, o->vZ + pw.vZ};
        r->tLocalHitPoint = w.P;
        Vector3 n = w.tHit.n;
        if (!Vector3_IsZero(&n)) Vector3_Normalize(&n);
        r->tLocalNormal = n;
        ModelObj_MulVector(&r->tNormal, &m->tOrientation, &n);
        r->isHit = 1;
        uint16 anCorner[3], nMaterial;
        RigidCollision_GetPolygon(&tSet, w.nPolygon, anCorner, &nMaterial);
        void* ptMaterial = RigidCollision_WorldMaterial(RigidCollision_Slots(m), RigidCollision_GetWorldMaterial(&tSet, nMaterial));
        // At most one of the two is set. The next object handling this query reads the facing back
        // from them.
        r->ptFrontMaterial = w.isBestFront ? ptMaterial : nullptr;
        r->ptBackMaterial = w.isBestFront ? nullptr : ptMaterial;
        r->isNearTie = w.isTie;
        r->vDistance = vDistance;
        r->nPolygon = (int32)w.nPolygon;
        // The ordinary class -1 is stored as 65535 in this unsigned form.
        r->nSurfaceClass = (uint16)RigidCollision_GetSurfaceClass(&tSet, nMaterial);
        r->vWeightC = w.tHit.vWeightC;
        r->vWeightB = w.tHit.vWeightB;
        // Must come last: it reads the weights and the world normal just written to r.
        r->vBrightness = RigidCollision_Brightness(ptObject, &tSet, w.nPolygon, r);
    }
}

/*
==============================================================================
LINE OF SIGHT
==============================================================================
*/

namespace {

struct SightWork {
    const CollisionSetView* ptSet;
    LineOfSightQuery* ptQuery;
    void* const* apSlots;
    Vector3 s, d;
    CollisionBox tBox;
    int isDone;
};

void Sight_Polygon(void* pxUser, uint32 nPolygon) {
    SightWork* w = static_cast<SightWork*>(pxUser);
    // The walk has no way to stop early, so once the line is closed the remaining calls return
    // here.
    if (w->isDone) return;
    uint16 nMaterial;
    Vector3 A, B, C;
    RigidCollision_GetTriangle(w->ptSet, nPolygon, &A, &B, &C, &nMaterial);
    // Polygons with a surface class do not hinder sight.
    if (RigidCollision_GetSurfaceClass(w->ptSet, nMaterial) != -1) return;
    PolygonHit tHit;
    if (!RigidCollision_TestPolygon(&A, &B, &C, &w->s, &w->d, &w->tBox, &tHit)) return;
    LineOfSightQuery* q = w->ptQuery;
    // Set for see-through hits as well; vTransmission tells how much of the line remains.
    q->isBlocked = 1;
    uint16 nId = RigidCollision_GetWorldMaterial(w->ptSet, nMaterial);
    // Tested before the slot lookup, which would turn this id into slot 1 and use that material's
    // factor instead of treating the polygon as opaque.
    if (nId == RIGIDCOLLISION_NO_MATERIAL) {
        q->vTransmission = 0.0f;
        w->isDone = 1;
        return;
    }
    void* ptMaterial = RigidCollision_WorldMaterial(w->apSlots, nId);
    // A material's first value is how much of a line of sight passes it; a missing one is opaque.
    float vFactor = ptMaterial ? *static_cast<const float*>(ptMaterial) : 0.0f;
    // Only front faces dim the line, so a pane modelled with two sides counts once: a factor of
    // 0.5 leaves 0.5, not 0.25.
    if (tHit.isFront) q->vTransmission *= vFactor;
    // t is a fraction of the whole segment, and the change of frame preserves it, so it compares
    // directly between objects.
    if (!q->ptNearestMaterial || tHit.t < q->vNearestFraction) {
        q->ptNearestMaterial = ptMaterial;
        q->vNearestFraction = tHit.t;
    }
    // Needed for back faces too, since the product above skips them; an opaque surface blocks from
    // either side.
    if (vFactor == 0.0f) {
        q->vTransmission = 0.0f;
        w->isDone = 1;
    }
}

}  // namespace

void RigidDynCubeObj_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    LineOfSightQuery* ptQuery = static_cast<LineOfSightQuery*>(pxContext);
    // An earlier object has already closed the line, so nothing found here could change the
    // outcome.
    if (ptQuery->isBlocked && ptQuery->vTransmission == 0.0f) return;
    CollisionSetView tSet;
    if (!RigidCollision_ObjectSet(ptObject, 0, &tSet) || !tSet.nPolygons) return;
    if (!World_PassesFilter(ptQTask, ptQuery->eFilterEvent, ptQuery->pxFilterContext)) return;
    if (RigidCollision_OutsideCube(ptObject, ptQuery->ptFrom, ptQuery->ptTo)) return;
    const ModelObj* m = &ptObject->tModelObj;
    SightWork w{};
    w.ptSet = &tSet;
    w.ptQuery = ptQuery;
    w.apSlots = ptQuery->ptWorld ? ptQuery->ptWorld->apQMaterial : RigidCollision_Slots(m);
    Vector3 e;
    RigidCollision_ToModel(m, ptQuery->ptFrom, &w.s);
    RigidCollision_ToModel(m, ptQuery->ptTo, &e);
    w.d = Vector3{e.vX - w.s.vX, e.vY - w.s.vY, e.vZ - w.s.vZ};
    // No widening here: there is no tie rule between hits to serve.
    CollisionBox_Span(&w.tBox, &w.s, &e, 0.0f);
    RigidCollision_WalkSpheres(&tSet, &w.s, &w.d, &w.tBox, Sight_Polygon, &w);
}

void RigidDynCubeObj_GetMaterialHandler(QTask* ptQTask, void* pxContext) {
    // Rigid objects report no ground material.
    (void)ptQTask;
    (void)pxContext;
}

void RigidDynCubeObj_CollisionEvalHandler(QTask* ptQTask, void* pxContext) {
    struct Record {
        uint8 bResult;
        QTask* ptOther;
    };
    Record* ptRecord = static_cast<Record*>(pxContext);
    // True for every task but the object itself, so it does not count as its own obstacle.
    ptRecord->bResult = ptRecord->ptOther != ptQTask;
}

/*
==============================================================================
BSP LISTS
==============================================================================
*/

void RigidDynCubeObj_BspGenerationSizeHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    BspGenerationSize* ptSize = static_cast<BspGenerationSize*>(pxContext);
    CollisionSetView tSet;
    if (!RigidCollision_ObjectSet(ptObject, 0, &tSet)) return;
    // Added to the totals, so one record can be passed to many objects. A set of 8 vertices and 12
    // polygons adds 8 and 36. The list handler uses the same set, so its output fits these counts.
    ptSize->nVertices += (int32)tSet.nVertices;
    ptSize->nIndices += 3 * (int32)tSet.nPolygons;
}

void RigidCollision_AppendBspList(const CollisionSetView* ptSet, const Vector3* atPlaced, uint32 nPlaced,
                                  const Vector3d* ptOrigin, BspGenerationList* ptList) {
    auto Corner = [&](uint16 k) { return k < nPlaced ? atPlaced[k] : Vector3{0, 0, 0}; };
    for (uint32 p = 0; p < ptSet->nPolygons; p++) {
        uint16 anCorner[3], nMaterial;
        RigidCollision_GetPolygon(ptSet, p, anCorner, &nMaterial);
        Vector3 a = Corner(anCorner[0]), b = Corner(anCorner[1]), c = Corner(anCorner[2]);
        Vector3 e1{b.vX - a.vX, b.vY - a.vY, b.vZ - a.vZ}, e2{c.vX - a.vX, c.vY - a.vY, c.vZ - a.vZ}, n;
        Vector3_Cross(&n, &e2, &e1);
        if (!Vector3_IsZero(&n)) Vector3_Normalize(&n);
        // The polygon number follows from the index count, so nIndices must be a multiple of 3 on
        // entry. Normals and flags have one entry per polygon.
        int32 j = ptList->nIndices / 3;
        ptList->ptNormals[j] = n;
        uint16 nId = RigidCollision_GetWorldMaterial(ptSet, nMaterial);
        // A polygon without a material gets 1, in line with slot 1 of the world materials.
        // Otherwise only the low byte of the id is kept.
        ptList->pbFlags[j] = nId == RIGIDCOLLISION_NO_MATERIAL ? 1 : (uint8)(nId & 0xff);
        // The offset is the vertex count before this set is added: with 100 vertices listed,
        // corner 7 becomes 107. That is why the vertices are appended only after this loop.
        for (int k = 0; k < 3; k++) ptList->pnIndices[ptList->nIndices + k] = anCorner[k] + ptList->nVertices;
        ptList->nIndices += 3;
    }
    for (uint32 v = 0; v < nPlaced; v++)
        ptList->pvVertices[ptList->nVertices++] =
            Vector3d{ptOrigin->vX + atPlaced[v].vX, ptOrigin->vY + atPlaced[v].vY, ptOrigin->vZ + atPlaced[v].vZ};
}

void RigidDynCubeObj_BspGenerationListHandler(QTask* ptQTask, void* pxContext) {
    RigidDynCubeObj* ptObject = reinterpret_cast<RigidDynCubeObj*>(ptQTask);
    BspGenerationList* ptList = static_cast<BspGenerationList*>(pxContext);
    CollisionSetView tSet;
    if (!RigidCollision_ObjectSet(ptObject, 0, &tSet)) return;
    const ModelObj* m = &ptObject->tModelObj;
    // The turned vertices stay relative to the object in single precision; the position is added
    // in doubles when they are appended.
    std::vector<Vector3> atPlaced(tSet.nVertices);
    for (uint32 v = 0; v < tSet.nVertices; v++) {
        Vector3 V;
        RigidCollision_GetVertex(&tSet, v, &V);
        ModelObj_MulVector(&atPlaced[v], &m->tOrientation, &V);
    }
    RigidCollision_AppendBspList(&tSet, atPlaced.data(), tSet.nVertices, &m->tDynCubeObj.tQObj.tPosition, ptList);
}
