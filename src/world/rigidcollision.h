// Collision against the collision meshes of models: the trace (nearest hit per segment, with the
// 1 cm facing rule between close hits), the line of sight through see-through materials, and the
// BSP lists. The sets are read in place from the mesh file's chunks, little-endian field by field;
// the sphere tree prunes the polygons away from the segment. The bone models share the polygon
// test and the choice between hits.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/mtp.h"
#include "task/qtask.h"

#define RIGIDCOLLISION_TIE_DISTANCE 40.96f
#define RIGIDCOLLISION_NO_MATERIAL 0xffff
// The walk's path stack: the sphere-tree depth the mesh loader admits.
#define RIGIDCOLLISION_PATH_SIZE 99

// One collision set as stored: polygons (12 bytes), vertices (20), materials (16), spheres (24).
struct CollisionSetView {
    const uint8* pnPolygons;
    const uint8* pnVertices;
    const uint8* pnMaterials;
    const uint8* pnSpheres;
    uint32 nPolygons, nVertices, nMaterials, nSpheres;
};

// The set k (0 or 1) of a mesh; 0 when the mesh has no usable collision sets.
int RigidCollision_GetSet(const MeshHeader* ptHeader, int32 k, CollisionSetView* ptSet);
void RigidCollision_GetVertex(const CollisionSetView* ptSet, uint32 i, Vector3* ptOut);
void RigidCollision_GetPolygon(const CollisionSetView* ptSet, uint32 i, uint16* anCorner, uint16* pnMaterial);
// The corners of polygon i and its material index.
void RigidCollision_GetTriangle(const CollisionSetView* ptSet, uint32 i, Vector3* A, Vector3* B, Vector3* C, uint16* pnMaterial);
int16 RigidCollision_GetSurfaceClass(const CollisionSetView* ptSet, uint16 nMaterial);
uint16 RigidCollision_GetWorldMaterial(const CollisionSetView* ptSet, uint16 nMaterial);

// An axis-aligned search box.
struct CollisionBox {
    Vector3 tMin, tMax;
};
void CollisionBox_Span(CollisionBox* ptBox, const Vector3* a, const Vector3* b, float vWiden);

// The segment s + t d against triangle A, B, C: 1 on a hit with t, the weights of B and C, the
// facing (front when (C - A) x (B - A) opposes d) and the unnormalised normal.
struct PolygonHit {
    float t, vWeightB, vWeightC;
    int isFront;
    Vector3 n;
};
int RigidCollision_TestPolygon(const Vector3* A, const Vector3* B, const Vector3* C, const Vector3* s, const Vector3* d,
                               const CollisionBox* ptBox, PolygonHit* ptHit);

// The choice between a new hit at distance vNew and the one to beat (vOld, isOldFront): 1 accept
// (near tie set in *pisTie when within 1 cm), 0 reject.
int RigidCollision_Choose(int hasOld, float vOld, int isOldFront, float vNew, int isNewFront, int32* pisTie);

// Calls pfPolygon for every polygon under the sphere-tree nodes the segment s + t d passes near
// and whose boxes overlap *ptBox (which the callback may shrink); nothing without spheres.
typedef void (*CollisionPolygonFunc)(void* pxUser, uint32 nPolygon);
void RigidCollision_WalkSpheres(const CollisionSetView* ptSet, const Vector3* s, const Vector3* d, const CollisionBox* ptBox,
                                CollisionPolygonFunc pfPolygon, void* pxUser);

// The world material slot of a collision material id (0xffff: slot 1; out of range: null).
void* RigidCollision_WorldMaterial(void* const* apSlots, uint16 nId);

// BSP generation records.
struct BspGenerationSize {
    int32 nVertices, nIndices;
};
struct BspGenerationList {
    Vector3d* pvVertices;
    int32* pnIndices;
    uint8* pbFlags;
    Vector3* ptNormals;
    int32 anUnused[2];
    int32 nVertices, nIndices;
};

// Appends a set's polygons (normal, flag byte, three indices past the vertices already listed) and
// its vertices placed at ptOrigin + atPlaced[i] (the set's vertices turned or bent; a corner past
// nPlaced counts as the origin).
void RigidCollision_AppendBspList(const CollisionSetView* ptSet, const Vector3* atPlaced, uint32 nPlaced,
                                  const Vector3d* ptOrigin, BspGenerationList* ptList);

// Handlers of RigidDynCubeObj.
void RigidDynCubeObj_TraceLinesHandler(QTask* ptQTask, void* pxContext);
void RigidDynCubeObj_LineOfSightHandler(QTask* ptQTask, void* pxContext);
void RigidDynCubeObj_GetMaterialHandler(QTask* ptQTask, void* pxContext);
void RigidDynCubeObj_CollisionEvalHandler(QTask* ptQTask, void* pxContext);
void RigidDynCubeObj_BspGenerationSizeHandler(QTask* ptQTask, void* pxContext);
void RigidDynCubeObj_BspGenerationListHandler(QTask* ptQTask, void* pxContext);
