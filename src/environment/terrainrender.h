// The heightmap terrain renderer: every frame it builds a view-dependent mesh of the current
// terrain on the CPU, splitting patches of the finest grid where an edge looks long from the
// camera (less where the ground is flat), morphing new vertices in, closing the gaps between a
// split side and a straight one with thin filler triangles, and sorting the triangles into
// batches by pass (material layers first, then the light maps) for the device side
// (terrainshaders.h). All tables are fixed pools: a frame allocates nothing.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "environment/terrain.h"

#define TERRAINRENDER_MAX_VERTICES 30000
#define TERRAINRENDER_MAX_EDGES 70000
#define TERRAINRENDER_MAX_PATCHES 5000
#define TERRAINRENDER_MAX_BATCHES 50
#define TERRAINRENDER_BATCH_INDICES 10000
#define TERRAINRENDER_PASSES 6

// One vertex of the frame's mesh.
struct TerrainVertex {
    float vX, vY, vZ;  // relative to the terrain, z morphed
    float vTrueZ;      // the unmorphed height
    int32 nGridX, nGridY;  // on the finest grid
    uint8 bMaterial;
    uint8 isDiscarded;
    uint16 nWeightBits;  // bit j: material ID j has weight > 0
    float vFog;
};

struct TerrainEdge {
    int32 nEnd[2];
    int32 nMid;       // -1 until the edge is split
    int32 nChild[2];  // the halves, -1 until split
    int32 nOpposite;  // the leaf's vertex across the edge, once a leaf has seen it
    uint16 nMorph;
    uint8 bFlags;  // TERRAINEDGE_*
};
#define TERRAINEDGE_SPLIT 1
#define TERRAINEDGE_NOT_SPLIT 2
#define TERRAINEDGE_SEEN_BY_LEAF 4
#define TERRAINEDGE_SPLIT_BY_PATCH 8
#define TERRAINEDGE_ORIENTATION 16

struct TerrainBatch {
    int32 nFirstIndex;  // start of its region
    int32 nIndices;
    int32 nPass;
    uint8 bKey;   // material ID (passes 0-2, 4-5) or map index (pass 3)
    uint8 bKey2;  // the map index
    uint16 nLowest, nHighest;
    uint8 isOpen;
};

// What the Enter handler hands the "DrawTerrain" method: the camera relative to the terrain.
struct TerrainDrawRecord {
    Terrain* ptTerrain;
    Vector3 tCamera;                   // camera position relative to the terrain
    Vector3 tRight, tUp, tForward;     // camera axes
    float vTanHalfX, vTanHalfY;        // the view's half angles (zoom applied)
    float vQuality;                    // q
    float vAdaption;
    float vFogDensity;                 // per world unit
    uint8 isFog;                       // the fog switch
    uint32 nFogColour;                 // 0xAARRGGBB
    float aavClip[4][4];               // terrain-relative positions to clip space (row vectors)
    uint8 isLightmapOutdated;
    int32 nMaterials;
    uint8 abMaterialOrder[TERRAIN_MAX_MATERIALS];  // IDs in child order
    TerrainMaterial* aptMaterial[TERRAIN_MAX_MATERIALS];  // by ID
};

// The frame's counters.
struct TerrainRenderStats {
    int32 nVertices, nEdges, nPatches, nLeaves, nTriangles, nFillers, nDroppedPatches;
    int32 nBatchesDrawn, nEarlyBatches;
    int32 anPassTriangles[TERRAINRENDER_PASSES];
};

// The mesh of the last frame, for tests and the device side.
struct TerrainMesh {
    TerrainVertex* ptVertices;  // writable, for the vertex writer's tests
    int32 nVertices;
    const uint16* pnTriangles;  // every emitted triangle once (3 indices each), fillers included
    int32 nTriangles;
    float* apvWeights[TERRAIN_MAX_MATERIALS];  // per material ID, one per vertex
    const TerrainEdge* ptEdges;
    int32 nEdges;
};

// Draws one batch (the device side); null while no device draws.
typedef void (*TerrainBatchDrawer)(const TerrainBatch* ptBatch, const uint16* pnIndices, const TerrainDrawRecord* ptRecord);

// Fills the record's terrain-to-clip transform from its camera and angles (depth 0 at vNear, 1 at
// vFar, world units).
void TerrainRender_MakeClip(TerrainDrawRecord* ptRecord, float vNear, float vFar);
// The quality factor of a terrain's "Detail" d at the player's setting g and the view's zoom.
float TerrainRender_Quality(float vDetail, float vPlayerDetail, float vZoom);
// Builds the frame's mesh and batches for the current terrain and hands each batch to the
// drawer. Returns the number of batches drawn.
int32 TerrainRender_BuildFrame(const TerrainDrawRecord* ptRecord, TerrainBatchDrawer pfDrawer);
const TerrainRenderStats* TerrainRender_GetStats(void);
const TerrainMesh* TerrainRender_GetMesh(void);
// The vertex writer: morphs vertex v between its parents a and b by the morph value m in 0 ... 1,
// fogs it and blends the material weights. a and b may be -1 (a root corner, m = 1).
void TerrainRender_MorphVertex(const TerrainDrawRecord* ptRecord, int32 v, int32 a, int32 b, float m);

// The `Terrain` task's Enter handler: builds the draw record and calls "DrawTerrain".
void Terrain_EnterHandler(QTask* ptQTask, void* pxContext);
// The camera the Enter handler uses (the renderer's current camera is set by the view).
void TerrainRender_SetCamera(const Vector3d* ptPosition, const Vector3* ptRight, const Vector3* ptUp,
                             const Vector3* ptForward, float vZoom);
// The method slot and the batch tables; TerrainRender_Shutdown undoes it.
void TerrainRender_Init(void);
void TerrainRender_Shutdown(void);
int32 TerrainRender_GetDrawMethod(void);
// The "DrawTerrain" method: the record is a TerrainDrawRecord. Returns 0.
int32 TerrainRender_Draw(void* pxRecord);
