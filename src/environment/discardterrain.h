// Discard cubes of the world's tiled terrain. A `DiscardTerrain` is a cube snapped to a cell of
// the world's octree (edge 2 * (2^30 >> "Level") units) inside which the world's material query
// finds no ground: tunnels and bunkers cut into the tiled terrain. A `DiscardTerrainArea` fills
// its own cube with such cubes, halving them (down to "Max Level") where the ground is not solid
// under the whole cube, when "Create cubes" is pressed.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "world/qobj.h"
#include "world/rigidmodelobj.h"

struct World;

struct DiscardTerrain {
    DynCubeObj tObj;  // its octree part: the type itself derives from the bare editor object
    void* ptModel;    // the editor model: none is declared for the cubes, so none is drawn
    float vModelScale;
    World* ptWorld;
    Vector3d tPosition;
    Vector3d tCentre, tMin, tMax;  // the snapped cube
    int32 nLevel;
};

struct DiscardTerrainArea {
    RigidDynCubeObj tRigid;
    Vector3d tPosition;
    Vector3d tMin, tMax;  // the snapped cube, also the object's bounding box
    int32 nLevel;
    int32 nMaxLevel;
    uint8 isCreateCubes;
};

void DiscardTerrain_RegisterTaskType(void);
void DiscardTerrain_UnregisterTaskType(void);
uint16 DiscardTerrain_GetType(void);
void DiscardTerrainArea_RegisterTaskType(void);
void DiscardTerrainArea_UnregisterTaskType(void);
uint16 DiscardTerrainArea_GetType(void);

// A new `DiscardTerrain` under the parent at that centre and level, updated once.
DiscardTerrain* DiscardTerrain_Create(QTask* ptParent, const Vector3d* ptCentre, int32 nLevel);
