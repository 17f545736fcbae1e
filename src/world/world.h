// The world octree: one loose octree per level that holds every registered DynCubeObj by the
// smallest cell containing its integer box. Objects link themselves into a node's list through their
// own fields, so add, move and remove never allocate while the node pool has nodes; the pool grows
// when an insertion finds it empty. Cells are cubes of half-size 2^13..2^30 on integer coordinates
// (world units truncated toward zero plus the world offset, clamped to the root cell).
#pragma once

#include "base/mempool.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtasklist.h"
#include "world/qobj.h"

#define WORLD_METER 4096.0
#define WORLD_ROOT_HALFSIZE 0x40000000u
#define WORLD_MIN_HALFSIZE 8192u
#define WORLD_ROOT_LEVEL 30
#define WORLD_MIN_LEVEL 13
// Levels a walk from the root can descend through: 2^30 down to 2^13.
#define WORLD_NODE_LEVELS (WORLD_ROOT_LEVEL - WORLD_MIN_LEVEL + 1)
// A depth-first walk pops one node and pushes at most eight children per level below the root.
#define WORLD_WALK_STACK_SIZE (1 + (WORLD_NODE_LEVELS - 1) * 8)
#define WORLD_MAX_MATERIALS 64

struct WorldNode {
    uint32 nHalfSize;
    int32 nChildIndex;
    WorldNode* ptParent;
    WorldNode* aptChild[8];
    DynCubeObj* ptObjects;  // newest first
    uint8 bChildMask;
    int32 nTreeIndex;
};

struct World {
    WorldNode* ptRoot;
    WorldNode* ptQueryStartNode;
    Vector3d tQueryStartCentre;
    int32 nQueryStartLevel;
    int32 isQueryStartValid;
    MemPool tNodePool;
    DynCubeObj* ptAlwaysDrawnObjects;
    void* apQMaterial[WORLD_MAX_MATERIALS];
    int32 anOffset[3];
    QTaskList* ptOutOfTreeObjects;  // not in the tree but asked by traces (terrain)
    double* pvFlatWaterHeight;      // the level's flat-water height, null without flat water
    int32 hasFloorHeight;           // the render visit skips cells wholly below the floor
    double vFloorHeight;
    // The tiled terrain (its files, tile tables and lightmaps), owned by the module that loads
    // it; World_Delete hands what is left to the world's slot pfFreeTiledTerrain.
    void* pxTiledTerrain;
    World* ptNextLiveWorld;  // the module's list of live worlds, for removals that name no world
};

// The world of the current level: set by the game flow when it creates the level's world, read by
// the save-game restore of registrations.
extern World* World_ptCurrentWorld;

// The world's task list of 256 tasks, made at start-up (World_InitTaskList) and freed at shutdown.
void World_InitTaskList(void);
void World_FreeTaskList(void);
QTaskList* World_GetTaskList(void);

World* World_Create(int32 nNodes);
void World_Delete(World* ptWorld);
void World_AddObject(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptPosition, float vRadius, int32 nRegisterKind);
void World_AddObjectBox(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptPosition, const Vector3d* ptBoxMin,
                        const Vector3d* ptBoxMax);
void World_MoveObject(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptNewPosition, float vNewRadius);
void World_MoveObjectBox(World* ptWorld, DynCubeObj* ptObject, const Vector3d* ptNewPosition, const Vector3d* ptBoxMin,
                         const Vector3d* ptBoxMax);
void World_RemoveObject(World* ptWorld, DynCubeObj* ptObject);
// Takes a registered object out of the live world whose tree holds it; nothing when unregistered.
// For the deletion of an object that did not leave the world first (its node would dangle).
void World_RemoveObjectFromItsWorld(DynCubeObj* ptObject);
WorldNode* World_GetRootNode(World* ptWorld, int32 nTreeIndex);
// Writes the tree to a text file; returns quietly when the file cannot be opened.
void World_DumpTree(const char* zFilename, World* ptWorld);
// Half-size of the smallest cell that holds both integer points.
uint32 World_CellHalfSize(int32 x1, int32 y1, int32 z1, int32 x2, int32 y2, int32 z2);
void World_AddAlwaysDrawn(World* ptWorld, DynCubeObj* ptObject);
void World_RemoveAlwaysDrawn(DynCubeObj* ptObject, World* ptWorld);

// One axis of a world position as an octree coordinate: truncated toward zero, offset, and clamped
// to the root cell [-2^30, 2^30); NaN counts as 0.
int32 World_ToCellCoord(const World* ptWorld, int32 nAxis, double v);
// A bounding radius as an integer: truncated, negative and NaN as 0, above 2^31 as 2^31 - 1.
int32 World_ToCellRadius(double vRadius);

// Inner operations shared with the queries and the render visit.
void World_InsertObject(WorldNode* ptStartNode, World* ptWorld, DynCubeObj* ptObject, uint32 nHalfSize, int32 nX,
                        int32 nY, int32 nZ);
void World_AscendAndPrune(World* ptWorld, uint32 nTargetHalfSize, uint32 nCurrentHalfSize, WorldNode** pptNode);
void World_PruneNodes(WorldNode* ptNode, World* ptWorld);
void World_FreeNodeTree(World* ptWorld, WorldNode* ptNode);
void World_UpdateQueryStart(World* ptWorld, int32 nTreeIndex);
void WorldNode_Init(WorldNode* ptNode, uint32 nHalfSize, int32 nChildIndex, int32 nTreeIndex);
void WorldNode_LinkObject(WorldNode* ptNode, DynCubeObj* ptObject);
void WorldNode_UnlinkObject(WorldNode* ptNode, DynCubeObj* ptObject);
// Centre of child i of a node of the given half-size and centre (world units).
void WorldNode_ChildCentre(const WorldNode* ptNode, const Vector3d* ptCentre, int32 nChild, Vector3d* ptOut);

// Quantisation beside the octree.
void Vec3_PackHundredths(int32* pnOut, const Vector3d* ptPosition);
void Vec3_UnpackHundredths(Vector3d* ptOut, const int32* pnIn);
uint8 Quantize_Float8(float v, float vRange);
float Dequantize_Float8(uint8 b, float vRange);
uint16 Quantize_Float16(float v, float vRange);
float Dequantize_Float16(uint16 w, float vRange);
float Quantize_Float8Error(float v, float vRange);
float Quantize_Float16Error(float v, float vRange);
