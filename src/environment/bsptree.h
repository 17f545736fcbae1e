// BSP trees: a binary space partition of triangles, one node per triangle splitting space by its
// plane, over one shared vertex array. A `BspTree` object is built from the collision triangles of
// the objects in a box (they answer "BspGenerationSize" and "BspGenerationList"), saved to and
// loaded from "BSPC" files of the engine's chunked format, and traced by segments. Distances below
// 1 cm (40.96 world units) count as zero: a triangle within them of a plane is not cut by it.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"

struct World;
struct TraceResult;

#define BSPTREE_NODE_SIZE 28
#define BSPTREE_MAX_INDEX 0xFFFFFFu
#define BSPTREE_EPSILON 40.96f

// A node as held in memory; its file form is 28 bytes (24-bit links and corners, most significant
// byte first, the material byte and the plane normal).
struct BspNode {
    uint32 nFront, nBack;  // node indices, 0 = none
    uint32 anCorner[3];    // vertex indices of A, B, C
    uint8 nMaterial;
    float tNormal[3];      // unit; the plane passes through A
};

struct BspTree {
    DynCubeObj tObj;
    uint32 nNodes;  // in use, the empty node 0 included
    uint32 nNodeCapacity;
    uint32 nVertexCapacity;
    uint32 nVertices;
    Vector3d tOrigin;  // world position of the vertex array's origin
    BspNode* atNodes;
    float* avVertices;  // 3 a vertex, world units relative to the origin
};

void BspTree_RegisterTaskType(void);
void BspTree_UnregisterTaskType(void);
uint16 BspTree_GetType(void);
uint16 BspTree_GetSizeEvent(void);
uint16 BspTree_GetListEvent(void);
BspTree* BspTree_GetCurrent(void);
BspTree* BspTree_New(QTask* ptParent);

// Reads a "BSPC" image into the tree; 0 (the tree unchanged, the reason in zError) when it is not
// one or its counts, sizes or indices do not fit.
int BspTree_ReadImage(BspTree* ptTree, const void* pxData, int32 nSize, char* zError, int32 nErrorSize);
// Loads the named resource into the tree (a file that cannot be loaded is fatal there); a damaged
// one leaves the tree as it was, with a warning.
void BspTree_LoadFile(BspTree* ptTree, const char* zName);
// The tree written to a path as a "BSPC" image through a temporary file (1 when written).
int BspTree_SaveFile(const BspTree* ptTree, const char* zPath);

// Builds the tree from the collision triangles of the objects in the box.
void BspTree_Generate(BspTree* ptTree, World* ptWorld, const Vector3d* ptMin, const Vector3d* ptMax);
// Adds triangles: world vertices, 3 indices a triangle, a normal and a material byte a triangle.
void BspTree_AddTriangles(BspTree* ptTree, const Vector3d* atVertices, int32 nVertices, const int32* anIndices,
                          int32 nTriangles, const Vector3* atNormals, const uint8* anMaterials);
// The insertion priority of each triangle (n for the first splitter chosen, down to 1).
void BspTree_ComputeInsertionOrder(const Vector3d* atVertices, const int32* anIndices, const Vector3* atNormals,
                                   int32 nTriangles, float* avPriority);
// The nearest hit of a segment (world units); 1 when it hits.
int BspTree_TraceSegment(const BspTree* ptTree, const Vector3d* ptStart, const Vector3d* ptEnd, TraceResult* ptResult);
void BspTree_Clear(BspTree* ptTree);
