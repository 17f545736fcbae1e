// The world's tiled terrain: the files named after one base name (tiledterrainfile.h) loaded into
// one record the world carries. Its collision tree is a shared octree of quantised triangle
// patches: a node may be the child of many parents, each giving it one of the eight symmetries of
// the square (bits 0-1 a quarter-turn count, bit 2 a mirroring of x before the turn; z is never
// turned). The world's material query walks it through the world's slots; the tile tables
// (bitmaps and heights) are what the editors' patches own and the renderer reads.
//
// Life cycle: World_LoadTerrain, then World_LoadTerrainTextures (and World_LoadTerrainLightmaps)
// fill the record; World_FreeTerrain frees it, World_Delete frees what is left through the
// world's slot (TiledTerrain_ProvideSlots installs them).
#pragma once

#include <vector>

#include "base/qtypes.h"
#include "base/vector3.h"
#include "environment/tiledterrainfile.h"
#include "render/texture.h"
#include "world/worldslots.h"

struct TextureSet;
struct World;

#define TILEDTERRAIN_NAME_SIZE 256
#define TILEDTERRAIN_MATERIALS 64
#define TILEDTERRAIN_MATERIAL_LAYERS 32
#define TILEDTERRAIN_TILE_MAPS 256
#define TILEDTERRAIN_TILE_MAP_CODES 64
#define TILEDTERRAIN_GRID_SIDE 256
// Levels a material query walks in all: half-size 2^30 down to 2^14.
#define TILEDTERRAIN_WALK_LEVELS 16

// One layer of a terrain material as the terrain script gives it (two values stored halved).
struct TiledTerrainLayer {
    int32 nTexture;
    float vA, vB, vHalfC;
    int32 nD;
    float vHalfE;
    int32 nF;
};
struct TiledTerrainMaterial {
    int32 nMaterialID;
    TiledTerrainLayer atLayers[TILEDTERRAIN_MATERIAL_LAYERS];
};

// One lightmap slot: side and texels (owned by the slot: the ".lmp" data is unloaded after it)
// and the texture made from them with the lightmap palette. A slot is valid when it has texels.
struct TiledTerrainLightmapSlot {
    uint32 nSize;
    uint8* pbTexels;
    Texture tTexture;
};

struct TiledTerrain {
    char zName[TILEDTERRAIN_NAME_SIZE];  // the base name
    uint8 *pbBit, *pbHmp, *pbCtr, *pbCmd;  // the loaded resources (null when not loaded)
    int32 nBitSize, nHmpSize, nCtrSize, nCmdSize;
    TiledTerrainTile atBitmaps[TILEDTERRAIN_TILES];
    TiledTerrainTile atHeights[TILEDTERRAIN_TILES];
    int32 hasHeights;  // 0: no ".hmp" (the height table is null)
    uint8 abBitmapFromFile[TILEDTERRAIN_TILES];
    uint8 abHeightFromFile[TILEDTERRAIN_TILES];
    std::vector<TiledTerrainNode> atNodes;
    std::vector<TiledTerrainPatch> atPatches;
    uint32 aanTileFlags[TILEDTERRAIN_TILES][4];
    uint8 abTileGrid[TILEDTERRAIN_GRID_SIDE * TILEDTERRAIN_GRID_SIDE];
    int32 isTerrainActive;
    int32 isHeightPatchesChanged;  // set by the height patches when they write their records
    char zTextureName[TILEDTERRAIN_NAME_SIZE];  // the base name the textures were loaded for
    TextureSet* ptTextureSet;  // the ground textures (".tex"), or null
    char zLightmapName[TILEDTERRAIN_NAME_SIZE];
    int32 hasSharedLightmaps;  // the ".lmp" file was found: its slots are the shared lightmaps
    TiledTerrainLightmapSlot atLightmaps[TILEDTERRAIN_LIGHTMAPS];
    // The lightmap palette: entry i is i in the red byte (B, G, R, unused).
    uint8 abLightmapPalette[PALETTE_ENTRIES * 4];
    Palette tLightmapPalette;
    int32 hasLightmapPalette;
    TiledTerrainMaterial atMaterials[TILEDTERRAIN_MATERIALS];
    uint8 aabTileMaps[TILEDTERRAIN_TILE_MAPS][TILEDTERRAIN_TILE_MAP_CODES];
};

// The world's tiled terrain, or null.
TiledTerrain* World_GetTiledTerrain(World* ptWorld);
// Loads the tiled terrain of base name zName (".bit", ".hmp", ".cmd", ".ctr", ".qsc"); a world that
// carries one already has it freed first. A missing ".cmd" or ".ctr" is fatal ("Failed to load
// resource: '%s'"); a ".bit" or ".hmp" shorter than its table, or whose tiles run past its end,
// gives empty tables; a missing ".hmp" no height table.
void World_LoadTerrain(World* ptWorld, const char* zName);
// Loads the ground textures of base name zName (".tex", on the first texture unit) as the terrain's
// texture set, builds the lightmap palette and, while the terrain lightmaps are switched on
// (AppContext_IsTerrainLightmapCalcOn), loads the lightmaps (World_LoadTerrainLightmaps). A world
// without a tiled terrain is left alone; a missing or damaged ".tex" is fatal.
void World_LoadTerrainTextures(const char* zName, World* ptWorld);
// Loads zName with ".lmp" into the lightmap slots (records past the 2048 slots are refused with a
// warning); a missing file leaves no lightmaps.
void World_LoadTerrainLightmaps(World* ptWorld, const char* zName);
// Builds the terrain's lightmap palette once (entry i is i in its red byte) and hands it to the
// render mode; the lightmap loaders call it.
Palette* TiledTerrain_GetLightmapPalette(TiledTerrain* ptTerrain);
// A lightmap texture of side n from n x n palette indices, made with the lightmap palette.
void TiledTerrain_AllocLightmapTexture(TiledTerrain* ptTerrain, Texture* ptTexture, int32 n, const uint8* pbTexels);
// Frees the tiles the editors replaced, the loaded files and the lightmaps.
void World_FreeTerrain(World* ptWorld);
void World_ActivateTerrain(World* ptWorld);
void World_DeactivateTerrain(World* ptWorld);

// The world's slots of its material query and its deletion.
int TiledTerrain_HasTerrain(World* ptWorld);
int32 TiledTerrain_WalkSharedPath(World* ptWorld, const Vector3d* ptPoint, TiledTerrainWalk* ptState, int32 nLevels);
void* TiledTerrain_GetMaterialAtPoint(TiledTerrainWalk* ptState, const Vector3d* ptPoint, int32 nLevelsWalked);
// 1 (and *pnInside) when the point was classified against the patch of a cell of the given depth
// (half-size 2^30 >> nLevel) and orientation code whose centre is ptCellCentre (world units).
int TiledTerrain_IsPointInside(const TiledTerrain* ptTerrain, const TiledTerrainPatch* ptPatch,
                               const Vector3d* ptCellCentre, const Vector3d* ptPoint, int32 nLevel, int32* pnInside,
                               int32 nOrientation);
// The orientation of a child with code nCode under a parent of orientation nParent.
int32 TiledTerrain_ComposeOrientation(int32 nParent, int32 nCode);
// The child slot (0..7) of a point's bits under a node of orientation nOrientation.
int32 TiledTerrain_ChildSlot(int32 nOrientation, int32 nXBit, int32 nYBit, int32 nZBit);
// Those slots into the world's record, at the tiled terrain's start-up row, and out again.
void TiledTerrain_ProvideSlots(void);
void TiledTerrain_WithdrawSlots(void);

// The tile savers of the level tools: the world's bitmap table to "<base>.bit" and its height
// table to "<base>.hmp", through a temporary file that takes the target's place only when
// complete. 1 when written; when the file cannot be written, "File '%s' could not be opened for
// writing." (the path less its device) is warned and the old file stays.
int TextureModifier_SaveTiles(World* ptWorld);
int HeightMap_SaveTiles(World* ptWorld);
