// Lightmap patches of the tiled terrain: a `TerrainLightMap` lays one square lightmap texture over
// one cell of the world's octree. It takes a slot of the lightmap slot table (at most 2047 used),
// gets its texture from the terrain's shared lightmaps (by "TextureIndex") or from its own
// "<folder>lightmap/<name><TextureIndex>.lmp" next to the terrain's files, publishes the slot's
// record for the tiled-terrain renderer, and while the octree walk is inside its box it lists its
// slot as visible for the frame. Like the height patches it clones itself into a vertical column
// of copies where the ground in the cell spans more than one cell; copies share slot, texture and
// record.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "render/texture.h"
#include "world/qobj.h"

struct World;

#define TERRAINLIGHTMAP_SLOTS 2048
#define TERRAINLIGHTMAP_VISIBLE 64

// What the renderer reads for a slot.
struct TerrainLightmapRecord {
    int32 nShift;        // 23 - Level
    int32 anUnused[2];
    float vScale;        // 1 / 2^(23 - Level)
    float vTexelScale;   // (256 / Size) * 0.5
    double vOriginX, vOriginY;  // the cell's corner
    Texture* ptTexture;         // null: the patch has no texture
};

struct TerrainLightMap {
    DynCubeObj tObj;
    Vector3d tPosition;
    int32 nLevel;
    int32 nSize;
    // Stored and shown only: nothing in the system acts on them.
    uint8 isRecalculate, isShadow, isShading, isShowBox, isGenerateAll, isSaveAll, isRenderAll;
    int32 nTextureIndex;  // -1: none
    uint8 isGeneratedWhenCreated, isFixupEdges, isTopTrace, isTraceAdvanced;
    // Not parameters.
    World* ptWorld;
    Vector3d tBoxMin, tBoxMax;
    int32 nShift;
    int32 nSlot;  // -1: none
    uint8 isVisible, isRegistered, isFirstUpdate, isCopy;
    Texture tOwnTexture;
    Texture* ptTexture;  // the own record, an entry of the shared table, or null
    QTask* ptCopyHolder;
};

// The visible slots of the frame: entries past the 64 are counted, not stored.
struct TerrainLightmapVisible {
    int32 anSlot[TERRAINLIGHTMAP_VISIBLE];
    int32 nCount;
};
extern TerrainLightmapVisible TerrainLightMap_tVisible;

void TerrainLightMap_RegisterTaskType(void);
void TerrainLightMap_UnregisterTaskType(void);
uint16 TerrainLightMap_GetType(void);

// The slot's record (null for a slot not in use) and the number of slots in use.
const TerrainLightmapRecord* TerrainLightMap_GetRecord(int32 nSlot);
int32 TerrainLightMap_GetCount(void);
// Empties the visible list (the world's render walk, before each frame).
void TerrainLightMap_ResetVisible(void);
// The name of a patch's own lightmap file: "%s%slightmap/%s%d.lmp" of the drive, folder and file
// name of the terrain's base path. 0 (and an empty name) when the base path is empty.
int TerrainLightMap_FileName(char* zOut, size_t nOut, const char* zBasePath, int32 nTextureIndex);
// Checks a patch's lightmap file of nBytes for a side of nSize: 1 when it holds Size x Size texels.
int TerrainLightMap_CheckFile(int32 nBytes, int32 nSize);
