// The spline segment object: building it from its two waypoints (curve, model, bounds, bent sphere
// trees), drawing it through the render method "DrawSplineMesh", and its collision answers (traces,
// lines of sight, BSP lists) against the bent collision sets of its model's first level. Main
// thread only; the bend buffer is the module's and holds the last call's vertices.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "app/tasktypedesc.h"
#include "render/d3d/d3dmeshdraw.h"
#include "render/lightsource.h"
#include "render/meshmethods.h"
#include "render/rendermode.h"
#include "world/anim/animcontroller.h"
#include "world/rigidcollision.h"
#include "world/splineobjsegment.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldslots.h"

// A sphere tree node as the code below reads it: centre x, y, z as floats at bytes 0, 4 and 8,
// radius as a float at 12, then four 16-bit values: first polygon at 16, polygon count at 18,
// first child at 20, next sibling at 22. A link of 0 ends a list.
#define SEGMENT_NODE_SIZE 24
// Each trace of a line of sight starts this far beyond the previous hit.
#define SEGMENT_SIGHT_STEP RIGIDCOLLISION_TIE_DISTANCE

// Module state shared by all segments: the task type set at registration, and the bend buffer that
// every bending call overwrites.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eEnumerateEnvmap = QTASK_MAX_EVENTS;
    // Grows on demand and keeps its size between calls. Growing can move the storage, so a pointer
    // from an earlier SplineObjSegment_BendMesh call must not be kept across another one.
    std::vector<float> avBend;  // the bend buffer, 3 floats a vertex
} segment;

uint16 SplineObjSegment_GetType(void) { return segment.eType; }

static const MeshHeader* Segment_FirstHeader(const SplineObjSegment* s) {
    return ModelObj_GetFirstHeader(s->tRigid.tModelObj.ptModel);
}

/*
==============================================================================
BENDING
==============================================================================
*/

void SplineObjSegment_GetLocalPoint(const Vector3* pvIn, const SplineObjSegment* s, Vector3* pvOut) {
    SplineObjSegment_BendPoint(&s->tCurve, pvIn, pvOut);
}

// Runs every vertex of the set through the curve into the shared buffer. Callers needing both sets
// must finish with the first before asking for the second, as Segment_BentRadius does inside its
// loop.
const float* SplineObjSegment_BendMesh(const SplineObjSegment* s, int32 nLevel, int32 nSet, int32* pnCount) {
    // Cleared before the lookup, so the early return leaves a count of 0.
    if (pnCount) *pnCount = 0;
    CollisionSetView tSet;
    if (!RigidCollision_GetSet(ModelObj_GetLodHeader(s->tRigid.tModelObj.ptModel, nLevel), nSet, &tSet)) return nullptr;
    // The buffer starts at the size the segment models need and grows for a larger set: a set is
    // never cut short and never written past the end.
    size_t nNeeded = 3 * (size_t)tSet.nVertices;
    // With the first size of 20000 vertices the buffer has 60000 floats. A set of 500 vertices
    // fills the first 1500 and leaves older values behind them, so readers must stop at the count.
    // The empty() test gives a set without vertices a real buffer too, which keeps null for "no
    // such set".
    if (segment.avBend.size() < nNeeded || segment.avBend.empty())
        segment.avBend.resize(nNeeded > 3 * (size_t)SPLINEOBJSEGMENT_BEND_VERTICES ? nNeeded
                                                                                  : 3 * (size_t)SPLINEOBJSEGMENT_BEND_VERTICES);
    float* av = segment.avBend.data();
    for (uint32 i = 0; i < tSet.nVertices; i++) {
        Vector3 v, o;
        RigidCollision_GetVertex(&tSet, i, &v);
        SplineObjSegment_BendPoint(&s->tCurve, &v, &o);
        av[3 * (size_t)i] = o.vX, av[3 * (size_t)i + 1] = o.vY, av[3 * (size_t)i + 2] = o.vZ;
    }
    if (pnCount) *pnCount = (int32)tSet.nVertices;
    return av;
}

// Rewrites the first 12 bytes of each entry; the radius, polygon range and links stay as stored.
// The bend is not repeatable in place: a second call would bend centres that are already bent, so
// the entries must be a fresh copy of the stored nodes.
void SplineObjSegment_BendVertices(const SplineObjSegment* s, uint8* pnEntries, uint32 nEntries) {
    for (uint32 i = 0; i < nEntries; i++) {
        uint8* pn = pnEntries + SEGMENT_NODE_SIZE * (size_t)i;
        Vector3 v{Bytes_GetF32(pn), Bytes_GetF32(pn + 4), Bytes_GetF32(pn + 8)}, o;
        SplineObjSegment_BendPoint(&s->tCurve, &v, &o);
        Bytes_PutF32(pn, o.vX);
        Bytes_PutF32(pn + 4, o.vY);
        Bytes_PutF32(pn + 8, o.vZ);
    }
}

// Every node's radius: the largest distance from its bent centre to a bent vertex of the faces it
// or any node below it holds. The walk is bounded by the node count (a malformed tree ends early).
static void Segment_UpdateNodeRadii(SplineObjBentHierarchy* h, const CollisionSetView* ptSet, const float* avBent,
                                    uint32 nBent) {
    // For each node the whole subtree is walked again from that node, since its radius must cover
    // the faces of all its descendants as seen from its own centre. The stack is kept outside the
    // loop to reuse its memory.
    std::vector<uint32> anStack;
    for (uint32 n = 0; n < h->nNodes; n++) {
        uint8* pnNode = h->pnNodes + SEGMENT_NODE_SIZE * (size_t)n;
        float c[3] = {Bytes_GetF32(pnNode), Bytes_GetF32(pnNode + 4), Bytes_GetF32(pnNode + 8)};
        // Distances are compared squared, with one square root at the end. A node with no faces in
        // its subtree gets radius 0.
        float r2 = 0.0f;
        // Restarts the stack with this node alone, dropping anything left when the previous walk
        // stopped at its bound.
        anStack.assign(1, n);
        uint32 nVisited = 0;
        // In a proper tree each node is reached at most once from n, so nNodes visits are enough;
        // the bound only cuts a walk whose links form a loop.
        while (!anStack.empty() && nVisited++ < h->nNodes) {
            uint32 i = anStack.back();
            anStack.pop_back();
            const uint8* pn = h->pnNodes + SEGMENT_NODE_SIZE * (size_t)i;
            uint32 nFirst = Bytes_Get16(pn + 16), nCount = Bytes_Get16(pn + 18);
            // The range is clamped to the set's polygons. Both values come from 16 bits, so their
            // sum is at most 131070 and cannot wrap in 32 bits.
            for (uint32 p = nFirst; p < nFirst + nCount && p < ptSet->nPolygons; p++) {
                uint16 anCorner[3], nMaterial;
                RigidCollision_GetPolygon(ptSet, p, anCorner, &nMaterial);
                for (uint16 k : anCorner) {
                    // A corner index without a bent vertex is passed over, as reading it would run
                    // beyond the valid part of the buffer.
                    if (k >= nBent) continue;
                    const float* v = &avBent[3 * (size_t)k];
                    float d2 = (v[0] - c[0]) * (v[0] - c[0]) + (v[1] - c[1]) * (v[1] - c[1]) + (v[2] - c[2]) * (v[2] - c[2]);
                    if (d2 > r2) r2 = d2;
                }
            }
            uint16 nChild = Bytes_Get16(pn + 20);
            // The children: the first child and its siblings.
            for (uint32 c2 = nChild, nGuard = 0; c2 && c2 < h->nNodes && nGuard < h->nNodes; nGuard++) {
                anStack.push_back(c2);
                c2 = Bytes_Get16(h->pnNodes + SEGMENT_NODE_SIZE * (size_t)c2 + 22);
            }
        }
        // Written in place while the loop still runs. That is harmless because the walks read
        // centres, polygon ranges and links, but not radii, so the order of the nodes does not
        // matter.
        Bytes_PutF32(pnNode + 12, std::sqrt(r2));
    }
}

// Resets both trees to null with a count of 0, so it can be called repeatedly and the trace
// handler sees an unbuilt tree as having no spheres.
static void Segment_FreeBent(SplineObjSegment* s) {
    for (SplineObjBentHierarchy& h : s->atBent) {
        delete[] h.pnNodes;
        h = SplineObjBentHierarchy{nullptr, 0};
    }
}

/*
==============================================================================
BUILDING
==============================================================================
*/

static void Segment_SetDrawn(SplineObjSegment* s) {
    // Allocated on the first update and refilled after that, so the pointer handed to the draw
    // object stays the same until Segment_Delete. It copies the model extent, so
    // SplineObjSegment_SetModelExtent has to run before this.
    if (!s->ptDrawn) s->ptDrawn = new MeshSplineSegment{};
    MeshSplineSegment* d = s->ptDrawn;
    const SplineObjSegmentCurve& c = s->tCurve;
    d->vMinX = c.vModelMinX;
    d->vMaxX = c.vModelMaxX;
    d->nSections = c.nAreas;
    d->isStraight = c.isStraight;
    d->isReversed = c.isFlip;
    // A curve of n sections has n + 1 boundaries: 20 sections need 21 origins (63 floats) and 21
    // frames (189 floats).
    d->avOrigin.assign(3 * ((size_t)c.nAreas + 1), 0.0f);
    d->avFrame.assign(9 * ((size_t)c.nAreas + 1), 0.0f);
    // A straight segment has one section, so samples 0 and 1 are copied and the inverse matrix in
    // the last slot stays out of the drawn data.
    for (int32 i = 0; i <= c.nAreas; i++) {
        d->avOrigin[3 * (size_t)i] = c.aSamples[i].vX;
        d->avOrigin[3 * (size_t)i + 1] = c.aSamples[i].vY;
        d->avOrigin[3 * (size_t)i + 2] = c.aSamples[i].vZ;
        memcpy(&d->avFrame[9 * (size_t)i], c.aSampleOrientations[i].avM, 9 * sizeof(float));
    }
}

// The smallest and largest x of the vertices of the rigid and lightmapped levels.
static void Segment_MeasureModel(const LODVirModel* ptModel, float* pvMin, float* pvMax) {
    float vMin = 0.0f, vMax = 0.0f;
    int isAny = 0;
    for (int32 l = 0; l < ptModel->nLod && l < MTP_MAX_LOD; l++) {
        const MeshHeader* H = ModelObj_GetLodHeader(ptModel, l);
        if (!H || (H->tFile.eType != MODELFILE_MESH_RIGID && H->tFile.eType != MODELFILE_MESH_LIGHTMAP)) continue;
        // Floats per vertex differ by file type, 8 for rigid and 7 for lightmapped, with x first
        // in both. The wrong stride would read other vertex values as x.
        size_t nStride = H->tFile.eType == MODELFILE_MESH_RIGID ? 8 : 7;
        for (size_t i = 0; i + nStride <= H->tFile.avVertex.size(); i += nStride) {
            float x = H->tFile.avVertex[i];
            // The first vertex sets both ends, so a model spanning x 2 to 5 measures 2..5 and not
            // 0..5. Without any vertices the result is 0..0.
            if (!isAny || x < vMin) vMin = x;
            if (!isAny || x > vMax) vMax = x;
            isAny = 1;
        }
    }
    *pvMin = vMin;
    *pvMax = vMax;
}

// Scales the largest radius among the model's levels by the longest row of the object matrix, plus
// a tenth. A longest row of 3 and a model radius of 2 give 6.6.
static float Segment_StraightRadius(const SplineObjSegment* s, const LODVirModel* ptModel) {
    const float* m = s->tCurve.tObjectMatrix.avM;
    float vRow = 0.0f;
    for (int r = 0; r < 3; r++)
        vRow = std::fmax(vRow, std::sqrt(m[3 * r] * m[3 * r] + m[3 * r + 1] * m[3 * r + 1] + m[3 * r + 2] * m[3 * r + 2]));
    float vModel = 0.0f;
    for (int32 l = 0; l < ptModel->nLod && l < MTP_MAX_LOD; l++)
        if (const MeshHeader* H = ModelObj_GetLodHeader(ptModel, l)) vModel = std::fmax(vModel, H->tFile.vModelRadius);
    return vRow * vModel * 1.1f;
}

// Takes the farthest bent collision vertex of either set, measured from the curve's first sample.
// The result is at least 1, which is also what a model without collision sets gets. Overwrites the
// bend buffer.
static float Segment_BentRadius(const SplineObjSegment* s) {
    const Vector3& a = s->tCurve.aSamples[0];
    float r2 = 1.0f;
    for (int32 k = 0; k < 2; k++) {
        int32 n = 0;
        const float* av = SplineObjSegment_BendMesh(s, 0, k, &n);
        for (int32 i = 0; i < n; i++) {
            const float* v = &av[3 * (size_t)i];
            float d2 = (v[0] - a.vX) * (v[0] - a.vX) + (v[1] - a.vY) * (v[1] - a.vY) + (v[2] - a.vZ) * (v[2] - a.vZ);
            if (d2 > r2) r2 = d2;
        }
    }
    return std::sqrt(r2);
}

// A registered object is moved through the world, which is given the new position and radius
// together; otherwise the position is written directly. The radius is kept on the segment as well
// because Segment_OutsideCube rejects traces with it.
static void Segment_Move(SplineObjSegment* s, float vRadius) {
    DynCubeObj* ptDyn = &s->tRigid.tModelObj.tDynCubeObj;
    if (s->ptWorld && DynCubeObj_IsRegistered(ptDyn))
        World_MoveObject(s->ptWorld, ptDyn, &s->tCurve.tPosition, vRadius);
    else
        ptDyn->tQObj.tPosition = s->tCurve.tPosition;
    s->vRadius = vRadius;
}

// The order of steps matters: the curve comes first, then the model and its extent, as the extent
// yields the straight object matrix and belongs to the mapping of points along the curve. Only
// then can the drawn data, the radius and the bent trees be derived. Calling it again with new
// waypoints or another model reuses the allocations where they still fit.
void SplineObjSegment_Update(SplineObjSegment* s, const Vector3d* A, const Vector3d* B, const Matrix3* MA, const Matrix3* MB,
                             int isStraight, int isFlip, int32 nAreas, int32 nCollisionLod, const char* zModel) {
    (void)nCollisionLod;  // the segments collide against their model's first level
    s->tRigid.nCollisionLod = 0;
    SplineObjSegment_BuildCurve(&s->tCurve, A, B, MA, MB, isStraight, isFlip, nAreas);
    ModelObj* m = &s->tRigid.tModelObj;
    // A null or empty name means no model and takes the branch below.
    LODVirModel* ptModel = zModel && zModel[0] ? MTP_GetVirModel(zModel) : nullptr;
    const MeshHeader* H = ModelObj_GetFirstHeader(ptModel);
    if (!H || (H->tFile.eType != MODELFILE_MESH_RIGID && H->tFile.eType != MODELFILE_MESH_LIGHTMAP)) {
        // No model: nothing drawn or hit; the curve still serves the path queries, and the object
        // stays at the midpoint of its waypoints.
        RigidDynCubeObj_SelectModel(&s->tRigid, nullptr);
        Segment_FreeBent(s);
        s->ptBentModel = nullptr;
        SplineObjSegment_SetModelExtent(&s->tCurve, 0.0f, 0.0f);
        Matrix3_Identity(&m->tOrientation);
        Segment_SetDrawn(s);
        // With no vertices to measure, the curve's length serves as the radius, held to at least
        // 1: a length of 0.4 gives 1, a length of 30 gives 30.
        Segment_Move(s, std::fmax(1.0f, s->tCurve.vLength));
        return;
    }
    RigidDynCubeObj_SelectModel(&s->tRigid, ptModel);
    float vMin, vMax;
    Segment_MeasureModel(ptModel, &vMin, &vMax);
    SplineObjSegment_SetModelExtent(&s->tCurve, vMin, vMax);
    // A straight model is placed by its matrix. Bent points already come out along the world axes
    // relative to the segment position, so a bent segment's orientation must stay identity or it
    // would be turned twice.
    if (s->tCurve.isStraight)
        m->tOrientation = s->tCurve.tObjectMatrix;
    else
        Matrix3_Identity(&m->tOrientation);
    Segment_SetDrawn(s);
    Segment_Move(s, s->tCurve.isStraight ? Segment_StraightRadius(s, ptModel) : Segment_BentRadius(s));
    // Trees of another model have the wrong nodes and links, and straight segments test against
    // the stored spheres, so both cases drop the bent copies. With the same model the buffers are
    // kept and refilled below.
    if (ptModel != s->ptBentModel || s->tCurve.isStraight) Segment_FreeBent(s);
    if (s->tCurve.isStraight) {
        s->ptBentModel = nullptr;
        return;
    }
    for (int32 k = 0; k < 2; k++) {
        CollisionSetView tSet;
        // A set without spheres keeps a null tree: any tree from a different model was freed
        // above.
        if (!RigidCollision_GetSet(H, k, &tSet) || !tSet.nSpheres) continue;
        SplineObjBentHierarchy& h = s->atBent[k];
        if (!h.pnNodes || h.nNodes != tSet.nSpheres) {
            delete[] h.pnNodes;
            h.pnNodes = new uint8[SEGMENT_NODE_SIZE * (size_t)tSet.nSpheres];
            h.nNodes = tSet.nSpheres;
        }
        // Copied from the model on every update, because the nodes left by the previous update are
        // already bent to the old curve.
        memcpy(h.pnNodes, tSet.pnSpheres, SEGMENT_NODE_SIZE * (size_t)tSet.nSpheres);
        SplineObjSegment_BendVertices(s, h.pnNodes, h.nNodes);
        int32 nBent = 0;
        // The centres must be bent before this step: the radii are measured from the bent centres
        // to the bent vertices, both relative to the segment position.
        const float* avBent = SplineObjSegment_BendMesh(s, 0, k, &nBent);
        Segment_UpdateNodeRadii(&h, &tSet, avBent, (uint32)nBent);
    }
    // Remembered last, as the model the trees now belong to; the next update compares against it.
    s->ptBentModel = ptModel;
}

// Mind the parameter order: the end waypoint comes first and the start fourth, the reverse of
// SplineObjSegment_Update. The task is created under the end's ptWaypoint with the registered
// type, so SplineObjSegment_RegisterTaskType must have run.
SplineObjSegment* SplineObjSegment_New(const Vector3d* B, QTask* ptWaypoint, World* ptWorld, const Vector3d* A,
                                       const Matrix3* MA, const Matrix3* MB, int isStraight, int isFlip, int32 nAreas,
                                       int32 nCollisionLod, const char* zModel) {
    SplineObjSegment* s =
        reinterpret_cast<SplineObjSegment*>(QTask_New(ptWaypoint, segment.eType, nullptr, __FILE__, __LINE__));
    if (zModel && zModel[0]) MTP_GetVirModel(zModel);
    RigidDynCubeObj_InitInstance(&s->tRigid, ptWorld);
    s->ptWorld = ptWorld;
    s->ptBentModel = nullptr;
    // A provisional placement for entering the world before the model is known: the midpoint, with
    // the full waypoint distance as radius. Waypoints at x 0 and x 10 give position 5 and radius
    // 10. The update below then sets the final radius.
    Vector3d tMid{(A->vX + B->vX) * 0.5, (A->vY + B->vY) * 0.5, (A->vZ + B->vZ) * 0.5};
    double L = std::sqrt((B->vX - A->vX) * (B->vX - A->vX) + (B->vY - A->vY) * (B->vY - A->vY) +
                         (B->vZ - A->vZ) * (B->vZ - A->vZ));
    if (ptWorld)
        World_AddObject(ptWorld, &s->tRigid.tModelObj.tDynCubeObj, &tMid, (float)L, s->tRigid.nRegisterKind);
    else
        s->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition = tMid;
    SplineObjSegment_Update(s, A, B, MA, MB, isStraight, isFlip, nAreas, nCollisionLod, zModel);
    return s;
}

float SplineObjSegment_GetModelLength(const SplineObjSegment* s) {
    return s->tRigid.tModelObj.ptModel ? s->tCurve.vModelMaxX - s->tCurve.vModelMinX : 0.0f;
}

/*
==============================================================================
TRACES
==============================================================================
*/

namespace {

// The state of one trace, passed through the sphere walk to Segment_TracePolygon. The start,
// direction, box and distances all share one frame: the model frame for a straight segment, world
// axes about the segment position for a bent one.
struct SegmentTrace {
    const CollisionSetView* ptSet;
    const float* avBent;  // null: straight, test the stored vertices
    uint32 nBent;
    int isFlip;  // the model is mirrored: its faces' winding is reversed
    // The direction is the full start-to-end vector, not a unit one, so a hit's t is a fraction of
    // the trace.
    Vector3 s, d;
    float vLength;
    CollisionBox tBox;
    // hasHit is also set by a hit that some earlier object left in the result; hasOwn is set only
    // when a face of this segment wins. Without the distinction, the handler would claim another
    // object's hit.
    int hasHit, isBestFront, hasOwn;
    float vBest;
    uint32 nPolygon;
    PolygonHit tHit;
    Vector3 A, B, C;  // the hit triangle in the frame tested
};

// Gets a face's corners in the frame being tested: straight from the set, or from the bent
// vertices by corner index. Returns 0 when an index has no bent vertex, and the face is then
// skipped.
int Segment_Corners(const SegmentTrace* w, uint32 nPolygon, Vector3* A, Vector3* B, Vector3* C, uint16* pnMaterial) {
    if (!w->avBent) {
        RigidCollision_GetTriangle(w->ptSet, nPolygon, A, B, C, pnMaterial);
        return 1;
    }
    uint16 anCorner[3];
    RigidCollision_GetPolygon(w->ptSet, nPolygon, anCorner, pnMaterial);
    Vector3* ap[3] = {A, B, C};
    for (int k = 0; k < 3; k++) {
        if (anCorner[k] >= w->nBent) return 0;
        const float* v = &w->avBent[3 * (size_t)anCorner[k]];
        *ap[k] = Vector3{v[0], v[1], v[2]};
    }
    return 1;
}

// Called by the sphere walk for a candidate polygon; keeps it if it beats the best hit so far.
void Segment_TracePolygon(void* pxUser, uint32 nPolygon) {
    SegmentTrace* w = static_cast<SegmentTrace*>(pxUser);
    uint16 nMaterial;
    Vector3 A, B, C;
    if (!Segment_Corners(w, nPolygon, &A, &B, &C, &nMaterial)) return;
    PolygonHit tHit;
    if (!RigidCollision_TestPolygon(&A, &B, &C, &w->s, &w->d, &w->tBox, &tHit)) return;
    // Mirroring reverses the winding, so the side that the test reports has to be swapped.
    if (w->isFlip) tHit.isFront = !tHit.isFront;
    // Turns the fraction into a distance: t 0.25 on a trace of length 8 is 2. This makes it
    // comparable with vBest, which may come from an earlier object's hit.
    float vDelta = tHit.t * w->vLength;
    int32 isTie = 0;
    if (!RigidCollision_Choose(w->hasHit, w->vBest, w->isBestFront, vDelta, tHit.isFront, &isTie)) return;
    w->hasHit = w->hasOwn = 1;
    w->vBest = vDelta;
    w->isBestFront = tHit.isFront;
    w->nPolygon = nPolygon;
    w->tHit = tHit;
    w->A = A, w->B = B, w->C = C;
    Vector3 P{w->s.vX + tHit.t * w->d.vX, w->s.vY + tHit.t * w->d.vY, w->s.vZ + tHit.t * w->d.vZ};
    // Shrinks the box to end at the new hit, plus the tie distance, so the rest of the walk can
    // leave out faces farther away while near ties are still tested.
    CollisionBox_Span(&w->tBox, &w->s, &P, RIGIDCOLLISION_TIE_DISTANCE);
}

}  // namespace

// Row-major 3x3 matrix times a column vector.
static void Segment_MulMatrix(const Matrix3* m, const Vector3* v, Vector3* o) {
    const float* a = m->avM;
    *o = Vector3{a[0] * v->vX + a[1] * v->vY + a[2] * v->vZ, a[3] * v->vX + a[4] * v->vY + a[5] * v->vZ,
                 a[6] * v->vX + a[7] * v->vY + a[8] * v->vZ};
}

// Straight segments are tested in the model frame: p relative to the segment, turned back by the
// stored inverse, the model's x centre added.
static void Segment_ToModel(const SplineObjSegment* s, const Vector3d* p, Vector3* o) {
    const Vector3d& c = s->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    // Subtracted in double before the cast to float, so a position far from the world origin keeps
    // its precision.
    Vector3 d{(float)(p->vX - c.vX), (float)(p->vY - c.vY), (float)(p->vZ - c.vZ)};
    Segment_MulMatrix(&s->tCurve.aSampleOrientations[SPLINEOBJSEGMENT_MAX_SAMPLES - 1], &d, o);
    // The segment position corresponds to the middle of the model's x extent: for a model from x 2
    // to 6, the midpoint of the waypoints maps to model x 4.
    o->vX += (s->tCurve.vModelMinX + s->tCurve.vModelMaxX) * 0.5f;
}

// Rejects a trace only when both ends lie beyond the same face of the cube around the segment.
// With the centre at 0 and radius 10, a trace from x 12 to 15 is rejected, while one from -12 to
// 12 goes on to the full test.
static int Segment_OutsideCube(const SplineObjSegment* s, const Vector3d* S, const Vector3d* E) {
    const Vector3d& p = s->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    double R = s->vRadius;
    return (S->vX < p.vX - R && E->vX < p.vX - R) || (S->vX > p.vX + R && E->vX > p.vX + R) ||
           (S->vY < p.vY - R && E->vY < p.vY - R) || (S->vY > p.vY + R && E->vY > p.vY + R) ||
           (S->vZ < p.vZ - R && E->vZ < p.vZ - R) || (S->vZ > p.vZ + R && E->vZ > p.vZ + R);
}

// The mean of the three ambient colour channels, or 1 when the world has no ambient colour slot.
static float Segment_Brightness(void) {
    float av[3] = {1.0f, 1.0f, 1.0f};
    if (void (*pf)(float*) = World_GetSlots()->pfGetAmbientColour) pf(av);
    return (av[0] + av[1] + av[2]) * 0.33333334f;
}

// Tests each segment of the query and replaces its result only with a nearer hit, so results can
// be carried from object to object. The work is done in the local frame, and the winning hit is
// turned back into world axes before it is stored.
void SplineObjSegment_TraceHandler(QTask* ptQTask, void* pxContext) {
    SplineObjSegment* s = reinterpret_cast<SplineObjSegment*>(ptQTask);
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    CollisionSetView tSet;
    if (!RigidCollision_GetSet(Segment_FirstHeader(s), q->nCollisionSet, &tSet) || !tSet.nPolygons) return;
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    const int isStraight = s->tCurve.isStraight;
    const Vector3d& o = s->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition;
    int32 nBent = 0;
    const float* avBent = nullptr;
    // The walk gets a second view with the bent spheres put in, while tSet keeps the stored data
    // for the polygon and material lookups.
    CollisionSetView tWalk = tSet;
    if (!isStraight) {
        const SplineObjBentHierarchy& h = s->atBent[q->nCollisionSet];
        tWalk.pnSpheres = h.pnNodes;
        tWalk.nSpheres = h.pnNodes ? h.nNodes : 0;
    }
    int isBent = 0;
    for (int32 i = 0; i < q->nSegments; i++) {
        TraceResult* r = &q->patResults[i];
        const Vector3d* S = &q->patStarts[i];
        const Vector3d* E = &q->patEnds[i];
        if (Segment_OutsideCube(s, S, E)) continue;
        // The vertices are bent at most once per query, and only if some trace passes the cube
        // test. Nothing in the loop may call SplineObjSegment_BendMesh again, as avBent points
        // into the shared buffer.
        if (!isStraight && !isBent) {
            avBent = SplineObjSegment_BendMesh(s, 0, q->nCollisionSet, &nBent);
            isBent = 1;
        }
        SegmentTrace w{};
        w.ptSet = &tSet;
        w.avBent = avBent;
        w.nBent = (uint32)nBent;
        w.isFlip = s->tCurve.isFlip;
        Vector3 e;
        if (isStraight) {
            Segment_ToModel(s, S, &w.s);
            Segment_ToModel(s, E, &e);
        } else {
            w.s = Vector3{(float)(S->vX - o.vX), (float)(S->vY - o.vY), (float)(S->vZ - o.vZ)};
            e = Vector3{(float)(E->vX - o.vX), (float)(E->vY - o.vY), (float)(E->vZ - o.vZ)};
        }
        w.d = Vector3{e.vX - w.s.vX, e.vY - w.s.vY, e.vZ - w.s.vZ};
        w.vLength = Vector3_Length(&w.d);
        // An earlier hit seeds the search: its distance becomes the one to beat and the box ends
        // there. The distance is measured in the tested frame and not taken from r->vDistance,
        // because the stretch of a straight segment changes lengths.
        if (r->isHit) {
            Vector3 h;
            if (isStraight)
                Segment_ToModel(s, &r->tHitPoint, &h);
            else
                h = Vector3{(float)(r->tHitPoint.vX - o.vX), (float)(r->tHitPoint.vY - o.vY), (float)(r->tHitPoint.vZ - o.vZ)};
            w.hasHit = 1;
            w.vBest = Vector3_Distance(&h, &w.s);
            // A stored hit counts as a front hit when it has no back material, matching how the
            // result is written below.
            w.isBestFront = r->ptBackMaterial == nullptr;
            CollisionBox_Span(&w.tBox, &w.s, &h, RIGIDCOLLISION_TIE_DISTANCE);
        } else {
            CollisionBox_Span(&w.tBox, &w.s, &e, RIGIDCOLLISION_TIE_DISTANCE);
        }
        RigidCollision_WalkSpheres(&tWalk, &w.s, &w.d, &w.tBox, Segment_TracePolygon, &w);
        if (!w.hasOwn) continue;
        Vector3 P{w.s.vX + w.tHit.t * w.d.vX, w.s.vY + w.tHit.t * w.d.vY, w.s.vZ + w.tHit.t * w.d.vZ};
        Vector3 tLocal, A = w.A, B = w.B, C = w.C;
        double vDistance;
        if (isStraight) {
            // Into world axes about the segment position, the model's x centre taken off.
            const Matrix3* M = &s->tCurve.tObjectMatrix;
            float cx = (s->tCurve.vModelMinX + s->tCurve.vModelMaxX) * 0.5f;
            Vector3* ap[4] = {&P, &A, &B, &C};
            Vector3 av[4];
            for (int k = 0; k < 4; k++) {
                Vector3 m{ap[k]->vX - cx, ap[k]->vY, ap[k]->vZ};
                Segment_MulMatrix(M, &m, &av[k]);
            }
            tLocal = av[0], A = av[1], B = av[2], C = av[3];
            double dx = o.vX + tLocal.vX - S->vX, dy = o.vY + tLocal.vY - S->vY, dz = o.vZ + tLocal.vZ - S->vZ;
            // Measured again in world space: a model stretched to twice its length turns a
            // model-frame distance of 3 along x into 6.
            vDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
        } else {
            tLocal = P;
            vDistance = w.vBest;
        }
        // The final check uses world distances; at an equal distance the earlier object's hit
        // stays.
        if (r->isHit && !(vDistance < r->vDistance)) continue;
        Vector3 e1{B.vX - A.vX, B.vY - A.vY, B.vZ - A.vZ}, e2{C.vX - A.vX, C.vY - A.vY, C.vZ - A.vZ}, n;
        // The edges are crossed as e2 by e1; swapping them would reverse the normal. It is
        // computed from the corners after their conversion to world axes, so the shear of a
        // straight segment is already in it.
        Vector3_Cross(&n, &e2, &e1);
        // A triangle with no area keeps a zero normal, as it has no length to divide by.
        if (!Vector3_IsZero(&n)) Vector3_Normalize(&n);
        if (s->tCurve.isFlip) Vector3_Negate(&n);
        uint16 anCorner[3], nMaterial;
        RigidCollision_GetPolygon(&tSet, w.nPolygon, anCorner, &nMaterial);
        // A segment made without a world takes its materials from the current one.
        World* ptWorld = s->ptWorld ? s->ptWorld : World_ptCurrentWorld;
        void* ptMaterial = RigidCollision_WorldMaterial(ptWorld ? ptWorld->apQMaterial : nullptr,
                                                        RigidCollision_GetWorldMaterial(&tSet, nMaterial));
        r->ptHitTask = ptQTask;
        r->tHitPoint = Vector3d{o.vX + tLocal.vX, o.vY + tLocal.vY, o.vZ + tLocal.vZ};
        r->tLocalHitPoint = tLocal;
        // The local and world normals are equal, as local values here use the world axes and
        // differ from world ones only by the segment position.
        r->tLocalNormal = n;
        r->tNormal = n;
        r->nPolygon = (int32)w.nPolygon;
        r->ptFrontMaterial = w.isBestFront ? ptMaterial : nullptr;
        r->ptBackMaterial = w.isBestFront ? nullptr : ptMaterial;
        r->isNearTie = 1;
        r->isHit = 1;
        r->vDistance = vDistance;
        r->vBrightness = Segment_Brightness();
    }
}

/*
==============================================================================
LINE OF SIGHT
==============================================================================
*/

void SplineObjSegment_LineOfSightHandler(QTask* ptQTask, void* pxContext) {
    // Follows the line through this segment by repeated single traces, each starting just past the
    // last hit, so several partly transparent faces can each reduce the transmission.
    LineOfSightQuery* q = static_cast<LineOfSightQuery*>(pxContext);
    const Vector3d& F = *q->ptFrom;
    const Vector3d& T = *q->ptTo;
    double dx = T.vX - F.vX, dy = T.vY - F.vY, dz = T.vZ - F.vZ;
    double L = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Also returns for a length that is not a number, since the comparison is then false.
    if (!(L > 0.0)) return;
    if (!World_PassesFilter(ptQTask, q->eFilterEvent, q->pxFilterContext)) return;
    double u[3] = {dx / L, dy / L, dz / L};
    double vFrom = 0.0, vBeat = 0.0;
    // When something already blocks the line, the walk starts just past it. A fraction of 0.25 on
    // a line of length 40 puts that point at 10.
    if (q->isBlocked) {
        vBeat = (double)q->vNearestFraction * L;
        vFrom = vBeat + SEGMENT_SIGHT_STEP;
    }
    // Every step moves at least SEGMENT_SIGHT_STEP along the line, so the walk ends.
    while (vFrom < L) {
        Vector3d S{F.vX + u[0] * vFrom, F.vY + u[1] * vFrom, F.vZ + u[2] * vFrom};
        TraceResult r{};
        TraceQuery t{&S, &T, 1, q->eFilterEvent, q->pxFilterContext, 0, 0, -1, WORLD_TRACE_MAGIC, &r};
        SplineObjSegment_TraceHandler(ptQTask, &t);
        if (!r.isHit) return;
        // The trace measures from its own start S, so vFrom is added to get the distance from the
        // line's origin.
        double h = vFrom + r.vDistance;
        // Once blocked, a hit that is no nearer matters only while some transmission is left to
        // reduce.
        if (q->isBlocked && !(h < vBeat) && !(q->vTransmission > 0.0f)) return;
        void* m = r.ptFrontMaterial ? r.ptFrontMaterial : r.ptBackMaterial;
        double vFacing = u[0] * r.tNormal.vX + u[1] * r.tNormal.vY + u[2] * r.tNormal.vZ;
        // Only a face whose normal points against the line counts. For a line along +x, a normal
        // of (-1, 0, 0) gives -1 and blocks; the far side of the same piece gives +1 and is
        // stepped over, so one wall is not counted twice.
        if (m && vFacing < 0.0) {
            q->isBlocked = 1;
            q->vNearestFraction = (float)(h / L);
            q->ptNearestMaterial = m;
            // The material's first float is the factor: a transmission of 0.8 through a factor of
            // 0.5 leaves 0.4.
            q->vTransmission *= *static_cast<const float*>(m);
            // Further factors cannot change a product of 0, so the walk can stop.
            if (q->vTransmission == 0.0f) return;
        }
        vBeat = h;
        vFrom = h + SEGMENT_SIGHT_STEP;
    }
}

/*
==============================================================================
BSP LISTS
==============================================================================
*/

static int Segment_BspSet(const SplineObjSegment* s, CollisionSetView* ptSet) {
    // Both BSP handlers go through this one test on set 0, which keeps the counted sizes in step
    // with what is appended later.
    return RigidCollision_GetSet(Segment_FirstHeader(s), 0, ptSet) && ptSet->nPolygons;
}

void SplineObjSegment_BspSizeHandler(QTask* ptQTask, void* pxContext) {
    SplineObjSegment* s = reinterpret_cast<SplineObjSegment*>(ptQTask);
    BspGenerationSize* ptSize = static_cast<BspGenerationSize*>(pxContext);
    CollisionSetView tSet;
    if (!Segment_BspSet(s, &tSet)) return;
    // Added to running totals that other objects share. Each polygon takes three indices, so 4
    // polygons add 12.
    ptSize->nVertices += (int32)tSet.nVertices;
    ptSize->nIndices += 3 * (int32)tSet.nPolygons;
}

void SplineObjSegment_BspListHandler(QTask* ptQTask, void* pxContext) {
    SplineObjSegment* s = reinterpret_cast<SplineObjSegment*>(ptQTask);
    BspGenerationList* ptList = static_cast<BspGenerationList*>(pxContext);
    CollisionSetView tSet;
    if (!Segment_BspSet(s, &tSet)) return;
    int32 nBent = 0;
    const float* av = SplineObjSegment_BendMesh(s, 0, 0, &nBent);
    // Copied out of the module buffer into the vector form the append call takes; the points stay
    // relative to the segment position, which is passed separately.
    std::vector<Vector3> atPlaced((size_t)nBent);
    for (int32 v = 0; v < nBent; v++) atPlaced[(size_t)v] = Vector3{av[3 * (size_t)v], av[3 * (size_t)v + 1], av[3 * (size_t)v + 2]};
    RigidCollision_AppendBspList(&tSet, atPlaced.data(), (uint32)nBent, &s->tRigid.tModelObj.tDynCubeObj.tQObj.tPosition, ptList);
}

/*
==============================================================================
HANDLERS
==============================================================================
*/

static void Segment_Create(QTask* ptQTask, void*) {
    SplineObjSegment* s = reinterpret_cast<SplineObjSegment*>(ptQTask);
    s->tRigid.isSimpleCulling = 0;
}

// Releases the model, then leaves the world, then frees what the segment owns. When the segment
// has no world of its own, the object is removed from the one its model object holds.
static void Segment_Delete(QTask* ptQTask) {
    SplineObjSegment* s = reinterpret_cast<SplineObjSegment*>(ptQTask);
    ModelObj* m = &s->tRigid.tModelObj;
    if (m->ptModel) RigidDynCubeObj_SelectModel(&s->tRigid, nullptr);
    if (DynCubeObj_IsRegistered(&m->tDynCubeObj)) World_RemoveObject(s->ptWorld ? s->ptWorld : m->ptWorld, &m->tDynCubeObj);
    Segment_FreeBent(s);
    delete s->ptDrawn;
    s->ptDrawn = nullptr;
    ModelObj_FreeDrawn(m);
}

// Issues one "DrawSplineMesh" request to the current render mode; does nothing without a mode, a
// model or drawn data. Pass 0 asks for sorting, and pass 2, used for the environment map, marks
// the visibility as known.
static void Segment_CallDraw(SplineObjSegment* s, int32 nPass) {
    int32 nMode = RenderMode_GetCurrent();
    if (nMode < 0 || !s->tRigid.tModelObj.ptModel || !s->ptDrawn) return;
    MeshDrawRequest tRequest{};
    tRequest.ptObject = RigidDynCubeObj_GetDrawObject(&s->tRigid);
    // The draw object borrows the bend data; the segment keeps ownership and frees it in
    // Segment_Delete.
    tRequest.ptObject->ptSpline = s->ptDrawn;
    tRequest.pnLights = Lightsource_Snapshot(&tRequest.nLights);
    tRequest.nPass = nPass;
    tRequest.isSorted = nPass == 0;
    tRequest.isVisibilityKnown = nPass == 2;
    RenderMode_CallMethod(nMode, MeshMethods_GetIds()->nDrawSplineMesh, &tRequest);
}

static void Segment_Enter(QTask* ptQTask, void*) { Segment_CallDraw(reinterpret_cast<SplineObjSegment*>(ptQTask), 0); }
static void Segment_DrawEnvmap(QTask* ptQTask, void*) { Segment_CallDraw(reinterpret_cast<SplineObjSegment*>(ptQTask), 2); }

// Adds this segment to the record's list if flag 0x10 is set and there is a list. The entry's kind
// depends on what the rigid object's render method call returns.
static void Segment_EnumerateEnvmap(QTask* ptQTask, void* pxContext) {
    SplineObjSegment* s = reinterpret_cast<SplineObjSegment*>(ptQTask);
    RigidEnvmapEnumeration* ptRecord = static_cast<RigidEnvmapEnumeration*>(pxContext);
    if (!(ptRecord->nFlags & 0x10) || !ptRecord->ptEntries) return;
    RigidEnvmapEntry* ptEntry = static_cast<RigidEnvmapEntry*>(QObjectVector_Add(ptRecord->ptEntries));
    ptEntry->ptObject = ptQTask;
    ptEntry->nKind = RigidDynCubeObj_CallRenderMethod(&s->tRigid) ? 3 : 2;
}

static void Segment_GetMaterial(QTask*, void*) {}

static void Segment_CollisionEval(QTask*, void* pxContext) {
    // Everything collides with a segment.
    *static_cast<uint8*>(pxContext) = 1;
}

// The group bit is allocated before the description that carries it is registered. The parent type
// is read from RigidDynCubeObj_GetType at this moment, so that type has to be registered first.
void SplineObjSegment_RegisterTaskType(void) {
    // Line traces and the next-z query share one handler, since both pass a TraceQuery.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, Segment_Create},
        {QTASK_EVENT_DELETE, Segment_Delete},
        {QTASK_EVENT_ENTER, Segment_Enter},
        {QTASK_EVENT_TRACELINES, SplineObjSegment_TraceHandler},
        {QTASK_EVENT_GETNEXTZ, SplineObjSegment_TraceHandler},
        {QTASK_EVENT_LINEOFSIGHT, SplineObjSegment_LineOfSightHandler},
        {QTASK_EVENT_GETMATERIAL, Segment_GetMaterial},
        {QTASK_EVENT_COLLISIONEVAL, Segment_CollisionEval},
    };
    QTask_AllocGroupBits(SPLINEOBJSEGMENT_GROUP_BIT);
    const TaskTypeDesc tDesc = {"SplineObjSegment", (int32)sizeof(SplineObjSegment), RigidDynCubeObj_GetType(),
                                TASKTYPEDESC_NONE, TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_INHERITED, nullptr,
                                TASKTYPEDESC_NONE, SPLINEOBJSEGMENT_GROUP_BIT};
    // Stored before the loop below, which links further handlers to this type.
    segment.eType = TaskTypeDesc_Register(&tDesc);
    // The events of the environment-map capture and the BSP generation, when they exist.
    const struct {
        const char* zName;
        QTaskEventHandler pf;
    } atOptional[] = {
        {"DrawEnvmap", Segment_DrawEnvmap},
        {"EnumerateEnvmap", Segment_EnumerateEnvmap},
        {"BspGenerationSize", SplineObjSegment_BspSizeHandler},
        {"BspGenerationList", SplineObjSegment_BspListHandler},
    };
    for (const auto& o : atOptional) {
        uint16 e = AnimController_FindEvent(o.zName, 1);
        // QTASK_MAX_EVENTS stands for an event that was not found; its handler is then left
        // unlinked.
        if (e != QTASK_MAX_EVENTS) QTask_LinkQTaskEventHandler(segment.eType, e, o.pf, __FILE__, __LINE__);
    }
}

void SplineObjSegment_UnregisterTaskType(void) {
    QTask_FreeGroupBits(SPLINEOBJSEGMENT_GROUP_BIT);
    TaskTypeDesc_Unregister(&segment.eType);
    // Swapping with an empty vector gives the memory back, which clear() would not do. Any pointer
    // still held from SplineObjSegment_BendMesh ends here.
    std::vector<float>().swap(segment.avBend);
}
