// BSP trees: loading and saving "BSPC" files (every count, chunk size, link and corner checked
// before the tree is replaced; a child always has a larger index than its parent, so a loaded tree
// has no cycles), building from the objects in a box with the splitter heuristic, inserting and
// cutting triangles, and tracing segments. Node links only ever point to nodes appended after their
// parent: the insertion appends, so the walks terminate.
#include "environment/bsptree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/resource.h"
#include "base/rgx.h"
#include "base/tempfile.h"
#include "world/rigidcollision.h"
#include "world/world.h"
#include "world/worldquery.h"

// Stores triangles as a binary tree in which a node holds one triangle and its plane, and answers
// where a segment first meets one. Node 0 is an empty placeholder, so link 0 can mean "no child",
// and the first triangle is node 1. BspTree_Generate collects triangles from the world in two
// queries, orders them and hands them to BspTree_AddTriangles, which feeds a stack shared through
// the static bsptree record; Insert pops from it while Classify may push cut pieces back. Corners
// are floats relative to the tree's origin. The task type must be registered before trees are made
// or generated.
#define BSPTREE_ID_BSPC RGX_ID('B', 'S', 'P', 'C')
#define BSPTREE_ID_BSPH RGX_ID('B', 'S', 'P', 'H')
#define BSPTREE_ID_BSPN RGX_ID('B', 'S', 'P', 'N')
#define BSPTREE_ID_BSPV RGX_ID('B', 'S', 'P', 'V')
// Two 32-bit counts (nodes, vertices) followed by three doubles for the origin: 4 + 4 + 24 = 32
// bytes.
#define BSPTREE_HEADER_SIZE 32
#define BSPTREE_SIDE_FRONT 0
#define BSPTREE_SIDE_BACK 1
// Marks a triangle that has not met a plane yet; it goes with nStart 0, for which Insert does not
// look at the side.
#define BSPTREE_SIDE_NONE 255

namespace {

// A triangle waiting to be inserted: where it starts and on which side, and the node it becomes.
struct Polygon {
    uint32 nStart;  // 0 = the root
    uint8 nSide;
    BspNode tNode;
};

// State shared by all trees. The stack serves one BspTree_AddTriangles call at a time, so filling
// two trees at once, or starting a second fill from inside the first, would mix their triangles.
struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    uint16 eSize = QTASK_MAX_EVENTS, eList = QTASK_MAX_EVENTS;
    BspTree* ptCurrent = nullptr;
    std::vector<Polygon> atStack;
} bsptree;

/*
==============================================================================
ARRAYS
==============================================================================
*/

void FreeArrays(BspTree* t) {
    // The origin is left alone here; BspTree_Clear resets it and BspTree_ReadImage overwrites it.
    // The null pointers and zero counts let the arrays be grown again afterwards.
    delete[] t->atNodes;
    delete[] t->avVertices;
    t->atNodes = nullptr;
    t->avVertices = nullptr;
    t->nNodes = t->nNodeCapacity = t->nVertices = t->nVertexCapacity = 0;
}

// Reserves room without changing nNodes. The surplus of 1001 keeps single attachments from copying
// the array each time: a request for 2 nodes gives 1003, unless the index limit is lower. The
// array may move, so references into atNodes must be taken again after a call.
void GrowNodes(BspTree* t, uint32 nNeeded) {
    if (nNeeded <= t->nNodeCapacity) return;
    if (nNeeded > BSPTREE_MAX_INDEX) Error_FatalExit("BSP tree: more than %u nodes", BSPTREE_MAX_INDEX);
    uint32 nCapacity = std::min<uint32>(nNeeded + 1001, BSPTREE_MAX_INDEX + 1);
    BspNode* at = new BspNode[nCapacity]();
    if (t->atNodes) memcpy(at, t->atNodes, sizeof(BspNode) * t->nNodes);
    delete[] t->atNodes;
    t->atNodes = at;
    t->nNodeCapacity = nCapacity;
}

// The same scheme for corners, three floats each. A pointer obtained from Vertex is dead after any
// call that may grow the array, which includes AddVertex and Crossing.
void GrowVertices(BspTree* t, uint32 nNeeded) {
    if (nNeeded <= t->nVertexCapacity) return;
    if (nNeeded > BSPTREE_MAX_INDEX) Error_FatalExit("BSP tree: more than %u vertices", BSPTREE_MAX_INDEX);
    uint32 nCapacity = std::min<uint32>(nNeeded + 1000, BSPTREE_MAX_INDEX + 1);
    float* av = new float[3 * (size_t)nCapacity]();
    if (t->avVertices) memcpy(av, t->avVertices, sizeof(float) * 3 * t->nVertices);
    delete[] t->avVertices;
    t->avVertices = av;
    t->nVertexCapacity = nCapacity;
}

// p must not point into the tree's own vertex array: growing frees the old array before the copy
// is made.
uint32 AddVertex(BspTree* t, const float* p) {
    GrowVertices(t, t->nVertices + 1);
    memcpy(&t->avVertices[3 * (size_t)t->nVertices], p, 3 * sizeof(float));
    return t->nVertices++;
}

const float* Vertex(const BspTree* t, uint32 i) { return &t->avVertices[3 * (size_t)i]; }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/*
==============================================================================
FILE FORM
==============================================================================
*/

void DecodeNode(const uint8* p, BspNode* n) {
    // Layout of a stored node: front link at byte 0, back link at 3, the corners at 6, 9 and 12,
    // the material at 15 and the normal's floats at 16, 20 and 24. The links and corners take
    // three bytes each, and EncodeNode must keep the same offsets.
    n->nFront = Bytes_GetBE24(p);
    n->nBack = Bytes_GetBE24(p + 3);
    for (int k = 0; k < 3; k++) n->anCorner[k] = Bytes_GetBE24(p + 6 + 3 * k);
    n->nMaterial = p[15];
    for (int k = 0; k < 3; k++) n->tNormal[k] = Bytes_GetF32(p + 16 + 4 * k);
}

void EncodeNode(const BspNode* n, uint8* p) {
    Bytes_PutBE24(p, n->nFront);
    Bytes_PutBE24(p + 3, n->nBack);
    for (int k = 0; k < 3; k++) Bytes_PutBE24(p + 6 + 3 * k, n->anCorner[k]);
    p[15] = n->nMaterial;
    for (int k = 0; k < 3; k++) Bytes_PutF32(p + 16 + 4 * k, n->tNormal[k]);
}

}  // namespace

// Decodes into a local node list and finishes every check before touching the tree, so a return
// through Fail leaves the old tree and the current-tree pointer as they were. On success the data
// is copied, and the caller keeps ownership of pxData.
int BspTree_ReadImage(BspTree* ptTree, const void* pxData, int32 nSize, char* zError, int32 nErrorSize) {
    auto Fail = [&](const char* z) {
        snprintf(zError, (size_t)nErrorSize, "%s", z);
        return 0;
    };
    if (!pxData || nSize < RGX_CONTAINER_HEADER_SIZE || Bytes_Get32(static_cast<const uint8*>(pxData)) != RGX_ID_RGXF)
        return Fail("not a chunked container");
    if (!RGX_CheckImage(pxData, nSize)) return Fail("damaged container");
    if (RGX_GetContainerType(pxData) != BSPTREE_ID_BSPC) return Fail("not a BSPC container");
    // The chunks are recognised by position, not by their ids: header, nodes, vertices.
    // BspTree_SaveFile must therefore go on adding them in this order.
    const void* ptHead = RGX_GetFirstChunk(pxData);
    const void* ptNodes = ptHead ? RGX_GetNextChunk(ptHead) : nullptr;
    const void* ptVerts = ptNodes ? RGX_GetNextChunk(ptNodes) : nullptr;
    if (!ptVerts) return Fail("fewer than three chunks");
    uint32 nHead, nNodeBytes, nVertBytes, nAlign;
    RGX_GetChunkSize(&nHead, &nAlign, ptHead);
    RGX_GetChunkSize(&nNodeBytes, &nAlign, ptNodes);
    RGX_GetChunkSize(&nVertBytes, &nAlign, ptVerts);
    if (nHead < BSPTREE_HEADER_SIZE) return Fail("header chunk too small");
    const uint8* h = static_cast<const uint8*>(RGX_GetChunkData(ptHead, pxData));
    uint32 nNodes = Bytes_Get32(h), nVertices = Bytes_Get32(h + 4);
    if (nNodes > BSPTREE_MAX_INDEX + 1 || nVertices > BSPTREE_MAX_INDEX + 1) return Fail("counts too large");
    // The product is formed in 64 bits so that a large count cannot wrap around to a small size. A
    // chunk longer than its count needs is accepted.
    if ((uint64)nNodes * BSPTREE_NODE_SIZE > nNodeBytes) return Fail("node chunk smaller than its count");
    if ((uint64)nVertices * 12 > nVertBytes) return Fail("vertex chunk smaller than its count");
    const uint8* pn = static_cast<const uint8*>(RGX_GetChunkData(ptNodes, pxData));
    const uint8* pv = static_cast<const uint8*>(RGX_GetChunkData(ptVerts, pxData));
    std::vector<BspNode> atNodes(nNodes);
    for (uint32 i = 0; i < nNodes; i++) {
        BspNode& n = atNodes[i];
        DecodeNode(pn + (size_t)i * BSPTREE_NODE_SIZE, &n);
        // Children come after their parent (the insertion appends): no link can close a cycle.
        if ((n.nFront && (n.nFront <= i || n.nFront >= nNodes)) || (n.nBack && (n.nBack <= i || n.nBack >= nNodes)))
            return Fail("node link out of order or out of range");
        // Node 0 carries no triangle. Its corners are zero and would fail this test in a tree that
        // has the placeholder but no vertices.
        if (i > 0)
            for (uint32 c : n.anCorner)
                if (c >= nVertices) return Fail("corner index past the vertices");
    }
    // The origin lies at offsets 8, 16 and 24. memcpy is used because the address inside the image
    // need not be aligned for a double, and the raw bytes match what BspTree_SaveFile copies out.
    double avOrigin[3];
    for (int k = 0; k < 3; k++) memcpy(&avOrigin[k], h + 8 + 8 * k, 8);
    // From here on nothing can be refused any more, so the old arrays may go. Capacity is set
    // equal to the count, which means the first insertion into a loaded tree reallocates.
    FreeArrays(ptTree);
    ptTree->nNodes = ptTree->nNodeCapacity = nNodes;
    ptTree->nVertices = ptTree->nVertexCapacity = nVertices;
    ptTree->tOrigin = Vector3d{avOrigin[0], avOrigin[1], avOrigin[2]};
    if (nNodes) {
        ptTree->atNodes = new BspNode[nNodes];
        std::copy(atNodes.begin(), atNodes.end(), ptTree->atNodes);
    }
    if (nVertices) {
        ptTree->avVertices = new float[3 * (size_t)nVertices];
        memcpy(ptTree->avVertices, pv, (size_t)nVertices * 12);
    }
    bsptree.ptCurrent = ptTree;
    return 1;
}

// A resource that does not load leaves the tree unchanged without a message from here, while
// rejected contents give a warning with the reason. The resource can be unloaded in both cases
// because BspTree_ReadImage keeps no pointer into it.
void BspTree_LoadFile(BspTree* ptTree, const char* zName) {
    int32 nSize = 0;
    void* pxData = Resource_Load(zName, &nSize);
    if (!pxData) return;
    char zError[128];
    if (!BspTree_ReadImage(ptTree, pxData, nSize, zError, (int32)sizeof(zError)))
        Error_Warning("BSP tree %s not loaded: %s", zName, zError);
    Resource_UnloadByPointer(pxData);
}

int BspTree_SaveFile(const BspTree* ptTree, const char* zPath) {
    // These buffers must stay alive and unchanged until the container has been written, since the
    // chunks point into them.
    std::vector<uint8> anHead(BSPTREE_HEADER_SIZE, 0), anNodes((size_t)ptTree->nNodes * BSPTREE_NODE_SIZE),
        anVerts((size_t)ptTree->nVertices * 12);
    Bytes_Put32(anHead.data(), ptTree->nNodes);
    Bytes_Put32(anHead.data() + 4, ptTree->nVertices);
    const double av[3] = {ptTree->tOrigin.vX, ptTree->tOrigin.vY, ptTree->tOrigin.vZ};
    memcpy(anHead.data() + 8, av, 24);
    for (uint32 i = 0; i < ptTree->nNodes; i++) EncodeNode(&ptTree->atNodes[i], &anNodes[(size_t)i * BSPTREE_NODE_SIZE]);
    // A tree without vertices has a null array, which must not be passed to memcpy.
    if (ptTree->nVertices) memcpy(anVerts.data(), ptTree->avVertices, anVerts.size());
    RGXContainer* c = RGX_CreateContainer(RGX_ID_RGXF, BSPTREE_ID_BSPC);
    const std::vector<uint8>* apData[3] = {&anHead, &anNodes, &anVerts};
    const uint32 anId[3] = {BSPTREE_ID_BSPH, BSPTREE_ID_BSPN, BSPTREE_ID_BSPV};
    for (int k = 0; k < 3; k++) {
        RGXChunk* ptChunk = RGX_CreateChunk(anId[k]);
        RGX_SetChunkData(ptChunk, apData[k]->data(), (uint32)apData[k]->size(), 4);
        RGX_AddChunk(c, ptChunk);
    }
    // Through a temporary file: a failed save keeps the tree that was there.
    char zTemp[TEMPFILE_NAME_SIZE];
    File* ptFile = TempFile_Open(zTemp, (int32)sizeof(zTemp), zPath, ".tmp");
    int isSaved = 0;
    // The container is written while the arguments are evaluated, so TempFile_Commit receives the
    // finished result and can decide whether the target is replaced. If no temporary file could be
    // opened, isSaved stays 0 and the container is still deleted below.
    if (ptFile) isSaved = TempFile_Commit(ptFile, zTemp, zPath, RGX_WriteContainerToFile(c, ptFile));
    RGX_DeleteContainer(c);
    if (!isSaved) Error_Warning("BSP tree %s could not be written", zPath);
    return isSaved;
}

/*
==============================================================================
INSERTION
==============================================================================
*/

namespace {

// Two corners closer than 1 cm on all three axes make a sliver that is dropped.
bool IsSliver(const BspTree* t, const BspNode& n) {
    // Compares the pairs 0-1, 0-2 and 1-2. A pair counts as close only when all three axis
    // differences are below the limit, so a long thin triangle whose corners lie apart is kept.
    for (int a = 0; a < 3; a++)
        for (int b = a + 1; b < 3; b++) {
            const float *p = Vertex(t, n.anCorner[a]), *q = Vertex(t, n.anCorner[b]);
            if (fabsf(p[0] - q[0]) < BSPTREE_EPSILON && fabsf(p[1] - q[1]) < BSPTREE_EPSILON &&
                fabsf(p[2] - q[2]) < BSPTREE_EPSILON)
                return true;
        }
    return false;
}

// Pushes a polygon: its normal becomes the unit cross product (C - A) x (B - A), turned to agree
// with the normal it carried.
void Push(BspTree* t, Polygon p) {
    const float *A = Vertex(t, p.tNode.anCorner[0]), *B = Vertex(t, p.tNode.anCorner[1]), *C = Vertex(t, p.tNode.anCorner[2]);
    float e1[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]}, e2[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float l = sqrtf(Dot(n, n));
    if (l > 0.0f) {
        for (float& v : n) v /= l;
        // Example: A (0,0,0), B (1,0,0), C (0,1,0) give the cross product (0,0,-1); a carried
        // normal of (0,0,1) turns it to (0,0,1). A zero carried normal gives a dot product of 0,
        // so the winding alone decides. When the corners lie on one line the cross product has no
        // length and the carried normal stays.
        if (Dot(n, p.tNode.tNormal) < 0.0f)
            for (float& v : n) v = -v;
        memcpy(p.tNode.tNormal, n, sizeof(n));
    }
    bsptree.atStack.push_back(p);
}

// Returns the index of the new node but links it to nothing; the caller must store it in a
// parent's link. The links are cleared because a new node starts as a leaf. n must not refer into
// atNodes, which may be moved by the growth.
uint32 Attach(BspTree* t, const BspNode& n) {
    GrowNodes(t, t->nNodes + 1);
    BspNode& d = t->atNodes[t->nNodes];
    d = n;
    d.nFront = d.nBack = 0;
    return t->nNodes++;
}

// A crossing point of the edge p -> q with the plane, as a new vertex.
uint32 Crossing(BspTree* t, uint32 p, uint32 q, float dp, float dq) {
    // The fraction of the way from p to q. The caller passes ends on opposite sides, exactly one
    // of them below zero, so the divisor cannot be zero. With dp = 2 and dq = -1 the result is
    // 2/3.
    float s = dp / (dp - dq);
    const float *P = Vertex(t, p), *Q = Vertex(t, q);
    // The point is computed into a local array before AddVertex runs, because P and Q may be
    // invalid after it.
    float v[3] = {P[0] + s * (Q[0] - P[0]), P[1] + s * (Q[1] - P[1]), P[2] + s * (Q[2] - P[2])};
    return AddVertex(t, v);
}

// Classifies the polygon against node k's plane; cuts it when it straddles. Returns the side the
// polygon (or its kept piece) goes to; pushes the other pieces.
int Classify(BspTree* t, Polygon* P, uint32 k) {
    const BspNode& N = t->atNodes[k];
    const float* A = Vertex(t, N.anCorner[0]);
    float d[3];
    for (int i = 0; i < 3; i++) {
        const float* v = Vertex(t, P->tNode.anCorner[i]);
        float r[3] = {v[0] - A[0], v[1] - A[1], v[2] - A[2]};
        // With a unit normal this is the signed distance of the corner from the plane, positive in
        // front.
        d[i] = Dot(r, N.tNormal);
    }
    // A corner exactly on the plane counts as front, the same convention the trace uses for the
    // ends of a segment.
    int nBehind = (d[0] < 0.0f) + (d[1] < 0.0f) + (d[2] < 0.0f);
    if (nBehind == 0) return BSPTREE_SIDE_FRONT;
    if (nBehind == 3) return BSPTREE_SIDE_BACK;
    int nNear = 0, iFar = 0;
    for (int i = 0; i < 3; i++) {
        if (fabsf(d[i]) < BSPTREE_EPSILON) nNear++;
        if (fabsf(d[i]) > fabsf(d[iFar])) iFar = i;
    }
    // With two or three corners practically on the plane, cutting would only produce slivers. The
    // corner farthest from the plane picks the side, so two near corners and a third at -3 go to
    // the back.
    if (nNear >= 2) return d[iFar] < 0.0f ? BSPTREE_SIDE_BACK : BSPTREE_SIDE_FRONT;
    // One corner touches the plane. Distances of about 0, -2 and -3 go to the back without a cut
    // even if the near one is slightly positive; with -2 and 3 the other two disagree and the
    // triangle is cut below.
    if (nNear == 1) {
        // The other two agree: their side.
        int s = -1;
        bool isAgreed = true;
        for (int i = 0; i < 3; i++) {
            if (fabsf(d[i]) < BSPTREE_EPSILON) continue;
            int si = d[i] < 0.0f ? BSPTREE_SIDE_BACK : BSPTREE_SIDE_FRONT;
            if (s < 0) s = si;
            else if (s != si) isAgreed = false;
        }
        if (isAgreed && s >= 0) return s;
    }
    // Cut: the lone corner (alone on its side) gives a triangle, the other two a quadrilateral.
    int iLone = 0;
    // One or two corners are behind at this point, so exactly one corner matches no other. With
    // distances 1, -2, -3 the counts (each corner includes itself) are 1, 2, 2 and the lone corner
    // is number 0.
    for (int i = 0; i < 3; i++) {
        int nSame = 0;
        for (int j = 0; j < 3; j++) nSame += (d[j] < 0.0f) == (d[i] < 0.0f);
        if (nSame == 1) iLone = i;
    }
    int i1 = (iLone + 1) % 3, i2 = (iLone + 2) % 3;
    const uint32* c = P->tNode.anCorner;
    // The corner indices are copied out because P's own corners are overwritten at the end. With
    // distances 2, -1, -2 from the lone corner onwards, X1 lies 2/3 of the way to V1 and X2
    // halfway to V2.
    uint32 L = c[iLone], V1 = c[i1], V2 = c[i2];
    uint32 X1 = Crossing(t, L, V1, d[iLone], d[i1]), X2 = Crossing(t, L, V2, d[iLone], d[i2]);
    int nLoneSide = d[iLone] < 0.0f ? BSPTREE_SIDE_BACK : BSPTREE_SIDE_FRONT;
    int nOtherSide = nLoneSide == BSPTREE_SIDE_BACK ? BSPTREE_SIDE_FRONT : BSPTREE_SIDE_BACK;
    // The winding of (A, B, C) is kept by every piece.
    uint32 anPiece[3][3];
    auto Make = [&](uint32* o, uint32 a, uint32 b, uint32 cc) { o[0] = a, o[1] = b, o[2] = cc; };
    Make(anPiece[0], L, X1, X2);
    Make(anPiece[1], X1, V1, V2);
    Make(anPiece[2], X1, V2, X2);
    const int anSide[3] = {nLoneSide, nOtherSide, nOtherSide};
    // The lone piece stays with the polygon; the two others wait on the stack.
    for (int q = 1; q < 3; q++) {
        // The copy keeps the normal and the material of the whole triangle. Recording node k and
        // the side lets Insert resume below k without classifying the piece against that plane
        // again.
        Polygon R = *P;
        memcpy(R.tNode.anCorner, anPiece[q], sizeof(anPiece[q]));
        R.nStart = k;
        R.nSide = (uint8)anSide[q];
        if (!IsSliver(t, R.tNode)) Push(t, R);
    }
    // The kept piece is not tested for being a sliver here; Insert does that as soon as Classify
    // returns.
    memcpy(P->tNode.anCorner, anPiece[0], sizeof(anPiece[0]));
    return nLoneSide;
}

void Insert(BspTree* t, Polygon P) {
    if (t->nNodes == 0) {
        // Room for the placeholder and the first triangle. If that triangle is a sliver, only node
        // 0 remains and the next polygon takes the branch for one node.
        GrowNodes(t, 2);
        t->atNodes[0] = BspNode{};
        t->nNodes = 1;
        if (!IsSliver(t, P.tNode)) Attach(t, P.tNode);
        return;
    }
    if (t->nNodes == 1) {
        if (!IsSliver(t, P.tNode)) Attach(t, P.tNode);
        return;
    }
    uint32 k = 1;
    // Only a piece cut off earlier has a start node. It is popped after its sibling was handled,
    // so the link on its side may be empty or filled by now: an empty one takes the piece at once,
    // a filled one is where the descent begins.
    if (P.nStart != 0 && P.nStart < t->nNodes) {
        bool isBack = P.nSide == BSPTREE_SIDE_BACK;
        uint32 nLink = isBack ? t->atNodes[P.nStart].nBack : t->atNodes[P.nStart].nFront;
        if (!nLink) {
            if (IsSliver(t, P.tNode)) return;
            // Attaching may move the node array: the start node is looked up again after it.
            uint32 n = Attach(t, P.tNode);
            (isBack ? t->atNodes[P.nStart].nBack : t->atNodes[P.nStart].nFront) = n;
            return;
        }
        k = nLink;
    }
    for (;;) {
        int nSide = Classify(t, &P, k);
        // A cut may have shrunk the polygon to a sliver. Only this piece is dropped; the other
        // pieces of the triangle already wait on the stack and are inserted on their own.
        if (IsSliver(t, P.tNode)) return;
        uint32 nNext = nSide == BSPTREE_SIDE_BACK ? t->atNodes[k].nBack : t->atNodes[k].nFront;
        if (!nNext) {
            uint32 n = Attach(t, P.tNode);
            if (nSide == BSPTREE_SIDE_BACK)
                t->atNodes[k].nBack = n;
            else
                t->atNodes[k].nFront = n;
            return;
        }
        k = nNext;
    }
}

}  // namespace

void BspTree_Clear(BspTree* ptTree) {
    FreeArrays(ptTree);
    ptTree->tOrigin = Vector3d{0.0, 0.0, 0.0};
}

void BspTree_AddTriangles(BspTree* t, const Vector3d* atVertices, int32 nVertices, const int32* anIndices,
                          int32 nTriangles, const Vector3* atNormals, const uint8* anMaterials) {
    // Adds to whatever the tree already holds. The order of the triangles matters: earlier ones
    // become the planes that cut later ones, which is why BspTree_Generate sorts them first.
    if (nVertices <= 0 || nTriangles <= 0) return;
    uint32 nBase = t->nVertices;
    // The first vertex of an empty tree becomes its origin, and later calls keep it. Positions are
    // subtracted as doubles and only then narrowed, so x = 1000002.5 with an origin at 1000000 is
    // stored as 2.5 and keeps its precision.
    if (t->nVertices == 0) t->tOrigin = atVertices[0];
    // Reserving the whole batch at once keeps AddVertex from reallocating inside the loop.
    GrowVertices(t, t->nVertices + (uint32)nVertices);
    for (int32 i = 0; i < nVertices; i++) {
        float v[3] = {(float)(atVertices[i].vX - t->tOrigin.vX), (float)(atVertices[i].vY - t->tOrigin.vY),
                      (float)(atVertices[i].vZ - t->tOrigin.vZ)};
        AddVertex(t, v);
    }
    bsptree.atStack.clear();
    // Last triangle first on the stack, so that the first is taken first.
    for (int32 j = nTriangles - 1; j >= 0; j--) {
        Polygon P{};
        P.nStart = 0;
        P.nSide = BSPTREE_SIDE_NONE;
        bool isInside = true;
        for (int k = 0; k < 3; k++) {
            // The caller's indices count from 0 within its own list, so nBase shifts them past the
            // vertices already stored. After one bad index isInside stays false and the whole
            // triangle is skipped, so the substituted corner is never used.
            int32 n = anIndices[3 * j + k];
            isInside = isInside && n >= 0 && n < nVertices;
            P.tNode.anCorner[k] = nBase + (uint32)(isInside ? n : 0);
        }
        if (!isInside) continue;  // an index past the list is not a triangle of it
        // Without normals a zero vector is carried, and Push then derives the normal from the
        // winding alone.
        Vector3 n = atNormals ? atNormals[j] : Vector3{0.0f, 0.0f, 0.0f};
        if (!Vector3_IsZero(&n)) Vector3_Normalize(&n);
        P.tNode.tNormal[0] = n.vX, P.tNode.tNormal[1] = n.vY, P.tNode.tNormal[2] = n.vZ;
        P.tNode.nMaterial = anMaterials ? anMaterials[j] : 0;
        Push(t, P);
    }
    while (!bsptree.atStack.empty()) {
        // The polygon is copied and popped before the insertion, because Classify may push onto
        // the same stack and move its storage. Pieces pushed there lie on top, so a triangle is
        // finished completely before the next one starts.
        Polygon P = bsptree.atStack.back();
        bsptree.atStack.pop_back();
        Insert(t, P);
    }
}

/*
==============================================================================
BUILDING FROM THE WORLD
==============================================================================
*/

void BspTree_ComputeInsertionOrder(const Vector3d* atVertices, const int32* anIndices, const Vector3* atNormals,
                                   int32 n, float* avPriority) {
    // Fills avPriority with n for the triangle to insert first, n - 1 for the second, and so on
    // down to 1. anPerm holds the triangle numbers; a queue entry is a range of it that still
    // needs a splitter.
    if (n <= 0) return;
    std::vector<int32> anPerm((size_t)n), anCount((size_t)n, 0);
    for (int32 i = 0; i < n; i++) anPerm[(size_t)i] = i;
    // The side of a triangle's corner against triangle s's plane: non-negative counts as front.
    auto Side = [&](int32 s, int32 j, int k) {
        // Works on the original double positions. Only the sign of the result is used, so the
        // normal need not have unit length.
        const Vector3d& A = atVertices[anIndices[3 * s]];
        const Vector3d& P = atVertices[anIndices[3 * j + k]];
        const Vector3& N = atNormals[s];
        return (P.vX - A.vX) * N.vX + (P.vY - A.vY) * N.vY + (P.vZ - A.vZ) * N.vZ >= 0.0;
    };
    // 3 means wholly in front, 0 wholly behind, and 1 or 2 means that the plane of s cuts triangle
    // j.
    auto Fronts = [&](int32 s, int32 j) { return (int)Side(s, j, 0) + (int)Side(s, j, 1) + (int)Side(s, j, 2); };
    std::vector<std::pair<int32, int32>> aQueue;
    aQueue.reserve((size_t)n);
    aQueue.push_back({0, n});
    size_t nHead = 0;
    int32 nChosen = 0;
    while (nHead < aQueue.size() && nChosen < n) {
        // Ranges are handled breadth first by moving nHead along. The pair is copied out, and
        // since each range gives up exactly one splitter, no more than n ranges are ever queued.
        auto [nFirst, nEnd] = aQueue[nHead++];
        // The splitter: each candidate in range order clears its own count, then adds one to every
        // other triangle of the range that its plane cuts; the first with the largest count wins.
        // A triangle's count thus ends as the number of later candidates that cut it: the reset is
        // deliberate, and so is counting the cut triangle rather than the cutting one.
        for (int32 a = nFirst; a < nEnd; a++) {
            int32 i = anPerm[(size_t)a];
            anCount[(size_t)i] = 0;
            for (int32 b = nFirst; b < nEnd; b++) {
                if (b == a) continue;
                int32 j = anPerm[(size_t)b];
                int f = Fronts(i, j);
                if (f == 1 || f == 2) anCount[(size_t)j]++;
            }
        }
        // Example with range order 0, 1, 2, where only the plane of 1 cuts the other two: triangle
        // 0 is counted once, triangle 2 is counted and then cleared at its own turn, so the counts
        // are 1, 0, 0 and triangle 0 is chosen. Starting at -1 lets a range without cuts choose
        // its first triangle.
        int32 iBest = nFirst, nBest = -1;
        for (int32 a = nFirst; a < nEnd; a++)
            if (anCount[(size_t)anPerm[(size_t)a]] > nBest) nBest = anCount[(size_t)anPerm[(size_t)a]], iBest = a;
        int32 s = anPerm[(size_t)iBest];
        // Partition: wholly in front from the start, wholly behind from the end, cut triangles to
        // the smaller side, the splitter between.
        std::vector<int32> anFront, anBack;
        // Nothing is split here; a cut triangle goes whole into one list, and the real cut happens
        // in Insert. Equal sizes favour the back: with one triangle in front and none behind, two
        // cut triangles in a row go to the back and a third goes to the front.
        for (int32 b = nFirst; b < nEnd; b++) {
            if (b == iBest) continue;
            int32 j = anPerm[(size_t)b];
            int f = Fronts(s, j);
            if (f == 3)
                anFront.push_back(j);
            else if (f == 0)
                anBack.push_back(j);
            else if (anFront.size() >= anBack.size())
                anBack.push_back(j);
            else
                anFront.push_back(j);
        }
        // The range is rewritten in place, which works because both lists were collected first.
        // Five entries with two in front and two behind become front at 0 and 1, splitter at 2,
        // back at 3 and 4, the back list in reverse.
        int32 w = nFirst;
        for (int32 j : anFront) anPerm[(size_t)w++] = j;
        anPerm[(size_t)w++] = s;
        for (auto it = anBack.rbegin(); it != anBack.rend(); ++it) anPerm[(size_t)w++] = *it;
        avPriority[s] = (float)(n - nChosen);
        nChosen++;
        // The splitter belongs to neither new range, so every step shortens the work by one
        // triangle and the loop ends.
        if (!anFront.empty()) aQueue.push_back({nFirst, nFirst + (int32)anFront.size()});
        if (!anBack.empty()) aQueue.push_back({nEnd - (int32)anBack.size(), nEnd});
    }
}

void BspTree_Generate(BspTree* ptTree, World* ptWorld, const Vector3d* ptMin, const Vector3d* ptMax) {
    if (!ptWorld || bsptree.eSize == QTASK_MAX_EVENTS) return;
    BspGenerationSize tSize{0, 0};
    // The first query only counts, so that the arrays can be sized before the second one fills
    // them through raw pointers. A box with less than one triangle returns before the old tree is
    // cleared.
    World_QueryBox(ptWorld, bsptree.eSize, &tSize, ptMin, ptMax, 0xFFFFFFFFu);
    if (tSize.nIndices < 3 || tSize.nVertices < 3) return;
    std::vector<Vector3d> atVertices((size_t)tSize.nVertices);
    std::vector<int32> anIndices((size_t)tSize.nIndices);
    std::vector<uint8> anFlags((size_t)tSize.nIndices / 3 + 1);
    std::vector<Vector3> atNormals((size_t)tSize.nIndices / 3 + 1);
    BspGenerationList tList{};
    tList.pvVertices = atVertices.data();
    tList.pnIndices = anIndices.data();
    tList.pbFlags = anFlags.data();
    tList.ptNormals = atNormals.data();
    World_QueryBox(ptWorld, bsptree.eList, &tList, ptMin, ptMax, 0xFFFFFFFFu);
    // The objects list what they counted; an object that lists more than it counted would have
    // written past the arrays, so the counts are trusted only within them.
    int32 nTriangles = std::min(tList.nIndices, tSize.nIndices) / 3;
    int32 nVertices = std::min(tList.nVertices, tSize.nVertices);
    // The old tree is given up here, even if the second query then lists no complete triangle and
    // the new tree stays empty.
    BspTree_Clear(ptTree);
    bsptree.ptCurrent = ptTree;
    std::vector<float> avPriority((size_t)nTriangles, 0.0f);
    BspTree_ComputeInsertionOrder(atVertices.data(), anIndices.data(), atNormals.data(), nTriangles, avPriority.data());
    std::vector<int32> anOrder((size_t)nTriangles);
    for (int32 i = 0; i < nTriangles; i++) anOrder[(size_t)i] = i;
    // Highest priority first, so the first splitter chosen becomes the first triangle inserted.
    // Equal priorities would keep the order in which the objects listed them.
    std::stable_sort(anOrder.begin(), anOrder.end(),
                     [&](int32 a, int32 b) { return avPriority[(size_t)a] > avPriority[(size_t)b]; });
    std::vector<int32> anSorted((size_t)nTriangles * 3);
    std::vector<Vector3> atSortedNormals((size_t)nTriangles);
    std::vector<uint8> anSortedFlags((size_t)nTriangles);
    // Indices, normals and flags are reordered together so that entry i describes one triangle in
    // all three lists. The vertices stay where they are, and the flags become the nodes'
    // materials.
    for (int32 i = 0; i < nTriangles; i++) {
        int32 j = anOrder[(size_t)i];
        for (int k = 0; k < 3; k++) anSorted[3 * (size_t)i + (size_t)k] = anIndices[3 * (size_t)j + (size_t)k];
        atSortedNormals[(size_t)i] = atNormals[(size_t)j];
        anSortedFlags[(size_t)i] = anFlags[(size_t)j];
    }
    BspTree_AddTriangles(ptTree, atVertices.data(), nVertices, anSorted.data(), nTriangles, atSortedNormals.data(),
                         anSortedFlags.data());
}

/*
==============================================================================
TRACING
==============================================================================
*/

int BspTree_TraceSegment(const BspTree* t, const Vector3d* ptStart, const Vector3d* ptEnd, TraceResult* r) {
    *r = TraceResult{};
    // No nodes, or the placeholder alone: there is nothing to hit, and the result has already been
    // reset.
    if (t->nNodes < 2) return 0;
    const float s[3] = {(float)(ptStart->vX - t->tOrigin.vX), (float)(ptStart->vY - t->tOrigin.vY),
                        (float)(ptStart->vZ - t->tOrigin.vZ)};
    const float e[3] = {(float)(ptEnd->vX - t->tOrigin.vX), (float)(ptEnd->vY - t->tOrigin.vY),
                        (float)(ptEnd->vZ - t->tOrigin.vZ)};
    const float d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    // Fractions along the segment lie between 0 and 1, so 2 means that nothing has been found and
    // the far-side test below cannot exclude anything yet.
    float vBest = 2.0f, vU = 0.0f, vV = 0.0f;
    uint32 nBest = 0;
    // Pending far sides; it grows as the tree needs, never past its end.
    std::vector<uint32> anPending;
    uint32 k = 1;
    for (;;) {
        if (k) {
            const BspNode& N = t->atNodes[k];
            const float* A = Vertex(t, N.anCorner[0]);
            float rs[3] = {s[0] - A[0], s[1] - A[1], s[2] - A[2]}, re[3] = {e[0] - A[0], e[1] - A[1], e[2] - A[2]};
            float ds = Dot(rs, N.tNormal), de = Dot(re, N.tNormal);
            bool isStartFront = ds >= 0.0f, isEndFront = de >= 0.0f;
            uint32 nStartSide = isStartFront ? N.nFront : N.nBack;
            // Both ends are on one side of the plane, so only that child is followed. A link of 0
            // ends the branch and the next pending side is taken.
            if (isStartFront == isEndFront) {
                k = nStartSide;
                continue;
            }
            float nd = Dot(N.tNormal, d);
            // The fraction at which the segment meets the plane. With ds = 3 and de = -1 the
            // product nd is -4 and vT is 0.75. Should rounding make nd zero, the value 2 is
            // rejected by the range test below.
            float vT = nd != 0.0f ? -ds / nd : 2.0f;
            if (vT < 0.0f || vT > 1.0f) {
                k = nStartSide;
                continue;
            }
            Vector3 P{s[0] + vT * d[0], s[1] + vT * d[1], s[2] + vT * d[2]};
            const float *B = Vertex(t, N.anCorner[1]), *C = Vertex(t, N.anCorner[2]);
            Vector3 p{P.vX - A[0], P.vY - A[1], P.vZ - A[2]}, e1{B[0] - A[0], B[1] - A[1], B[2] - A[2]},
                e2{C[0] - A[0], C[1] - A[1], C[2] - A[2]};
            float u, v;
            bool isHit = Math_PointInTriangle(&u, &v, &p, &e1, &e2) != 0;
            if (isHit && (nBest == 0 || vT < vBest)) {
                vBest = vT, nBest = k, vU = u, vV = v;
            } else if (!isHit && !(vT > vBest)) {
                uint32 nEndSide = isEndFront ? N.nFront : N.nBack;
                if (nEndSide) anPending.push_back(nEndSide);
            }
            k = nStartSide;
            continue;
        }
        if (anPending.empty()) break;
        // The pending side queued last is taken first. It may have been queued before a nearer hit
        // was found, so a hit still has to beat vBest when it comes up.
        k = anPending.back();
        anPending.pop_back();
    }
    if (!nBest) return 0;
    const BspNode& N = t->atNodes[nBest];
    r->isHit = 1;
    // The origin is added back in double precision, which returns the point to world coordinates.
    r->tHitPoint = Vector3d{t->tOrigin.vX + s[0] + vBest * d[0], t->tOrigin.vY + s[1] + vBest * d[1],
                            t->tOrigin.vZ + s[2] + vBest * d[2]};
    // The stored normal is reported as it is, without turning it towards the start, so a hit from
    // behind gives a normal pointing away from the start.
    r->tNormal = Vector3{N.tNormal[0], N.tNormal[1], N.tNormal[2]};
    r->vWeightB = vU;
    r->vWeightC = vV;
    // The fraction times the segment's length: 0.75 of a segment 4 long gives 3.
    r->vDistance = (double)vBest * sqrt((double)d[0] * d[0] + (double)d[1] * d[1] + (double)d[2] * d[2]);
    return 1;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static void BspTree_CreateHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    // The task's memory is the tree itself, as the type was registered with the size of BspTree.
    // The pointers must be null before BspTree_Clear, which would otherwise delete whatever values
    // they held.
    BspTree* t = reinterpret_cast<BspTree*>(ptQTask);
    t->atNodes = nullptr;
    t->avVertices = nullptr;
    BspTree_Clear(t);
    bsptree.ptCurrent = t;
}

static void BspTree_DeleteHandler(QTask* ptQTask) {
    BspTree* t = reinterpret_cast<BspTree*>(ptQTask);
    FreeArrays(t);
    // Deleting another tree leaves the current one in place; deleting the current one leaves none,
    // with no return to an earlier tree.
    if (bsptree.ptCurrent == t) bsptree.ptCurrent = nullptr;
}

uint16 BspTree_GetType(void) { return bsptree.eType; }
uint16 BspTree_GetSizeEvent(void) { return bsptree.eSize; }
uint16 BspTree_GetListEvent(void) { return bsptree.eList; }
// The tree most recently created, loaded or generated, or null when that one has been deleted.
BspTree* BspTree_GetCurrent(void) { return bsptree.ptCurrent; }

BspTree* BspTree_New(QTask* ptParent) {
    return reinterpret_cast<BspTree*>(QTask_New(ptParent, bsptree.eType, nullptr, __FILE__, __LINE__));
}

// The type has to exist before the handlers can be linked to it. The two events are what
// BspTree_Generate sends to the objects in its box, first for the counts and then for the lists.
void BspTree_RegisterTaskType(void) {
    bsptree.eType = QTaskType_New("BspTree", (int32)sizeof(BspTree), DynCubeObj_GetType(), 0, 0);
    bsptree.eSize = QTask_NewQTaskEvent(QTask_GetBaseType(), "BspGenerationSize");
    bsptree.eList = QTask_NewQTaskEvent(QTask_GetBaseType(), "BspGenerationList");
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, BspTree_CreateHandler},
        {QTASK_EVENT_DELETE, BspTree_DeleteHandler},
    };
    QTASK_LINK_HANDLERS(bsptree.eType, atRows);
}

void BspTree_UnregisterTaskType(void) {
    QTask_DeleteEvent(bsptree.eList);
    QTask_DeleteEvent(bsptree.eSize);
    QTaskType_Delete(bsptree.eType);
    bsptree.eType = QTASK_TYPE_UNDEFINED;
    // With the events back at this value BspTree_Generate returns at once instead of sending an
    // event that no longer exists.
    bsptree.eSize = bsptree.eList = QTASK_MAX_EVENTS;
    bsptree.ptCurrent = nullptr;
    // Swapping with an empty vector releases the stack's memory, which clear() would keep
    // reserved.
    std::vector<Polygon>().swap(bsptree.atStack);
}
