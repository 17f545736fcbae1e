// The heightmap terrain: one `Terrain` object of the world whose children are up to ten
// `TerrainMap` grids (heights, a material byte and a light value per sample) and up to ten
// `TerrainMaterial` ground materials. The first map covers the whole terrain coarsely; later maps
// are finer patches over parts of it and win wherever they cover a point.
//
// Records. Each map owns its grids and the tables derived from them: the min/max pyramid (one
// level per halving, the finest a cell per sample) that the renderer culls with, and the coverage
// levels (per cell, the list index of a later map that covers it) that hand a coarse patch over to
// the finer map. The module keeps one list of the current terrain's maps (at most 10, child order)
// and the current terrain, which the queries (terrainquery.h) and the renderer read.
//
// Life cycle. Terrain_RegisterTaskTypes at start-up (the terrain list of 10 entries with it);
// level files create the tasks and send UpdateInternalData, which loads each map's three
// heightmap files (terrainfile.h) on its first update; the pyramids and coverage are rebuilt
// after each change; the maps free their grids in their Delete handler.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "environment/discard.h"
#include "render/texture.h"
#include "task/qtask.h"
#include "task/qtasklist.h"
#include "world/qobj.h"

struct World;

#define TERRAIN_MAX_MAPS 10
#define TERRAIN_MAX_MATERIALS 10
#define TERRAIN_MAX_COVERAGE_LEVELS 20
// "Map width" and "Map height" are powers of two from 1 to this.
#define TERRAIN_MAX_MAP_SIZE 1024
// Pyramid levels of a 1024-sample side: floor(log2(1024)) + 1.
#define TERRAIN_MAX_PYRAMID_LEVELS 11
#define TERRAIN_NAME_SIZE 256
// World units per metre.
#define TERRAIN_METRE 4096.0
// Slots of the world's QMaterial table that "Game material" may name.
#define TERRAIN_GAME_MATERIALS 64

struct TerrainMinMax {
    float vMin, vMax;
};

// One level of a map's min/max pyramid.
struct TerrainPyramidLevel {
    int32 nWidth, nHeight;
    TerrainMinMax* ptCells;  // nWidth * nHeight
};

struct TerrainMap {
    QTask tQTask;
    uint8 isReloadPending;
    uint8 isApply;  // push buttons
    uint8 isImportDEM;
    uint8 isSoftenEdges;
    uint8 isSample;
    uint8 isHeightsFromFile;  // the grid was read from a file (else it was made flat)
    uint8 isMaterialsFromFile;
    uint8 isLightFromFile;
    uint8 isIdRegistered;
    uint8 isExcluded;  // left out of sampling while it is itself resampled
    int32 nMapWidth, nWidth;  // requested ("Map width") and current
    int32 nMapHeight, nHeight;
    Vector3d tPosition;  // requested centre
    Vector3d tCentre;    // current centre
    float vSoftenEdgeSize;
    float vWorldWidth, vWorldHeight;        // requested, metres
    float vCurWorldWidth, vCurWorldHeight;  // current, metres
    int32 nID;
    // Coverage levels: level 0 has nWidth x nHeight cells, each further level halves both sizes.
    uint8* apbCoverage[TERRAIN_MAX_COVERAGE_LEVELS];
    int32 anCoverageWidth[TERRAIN_MAX_COVERAGE_LEVELS];
    int32 anCoverageHeight[TERRAIN_MAX_COVERAGE_LEVELS];
    int32 nCoverageLevels;
    // Placement on the terrain's finest grid.
    int32 nGridOffsetX, nGridOffsetY, nGridShift;
    float* pvHeights;  // nWidth * nHeight, row-major, relative to the terrain's z
    TerrainPyramidLevel atPyramid[TERRAIN_MAX_PYRAMID_LEVELS];
    float avLevelRange[TERRAIN_MAX_PYRAMID_LEVELS];  // largest (max - min) of each level
    int32 nPyramidLevels;
    uint8* pbMaterials;  // material IDs
    uint32* pnLight;     // 0xAARRGGBB
    Texture tLightTexture;
    uint8 isLightTexture;
    char zDEMFile[TERRAIN_NAME_SIZE];
};

struct TerrainMaterial {
    QTask tQTask;
    int32 nGameMaterial;
    int32 nID;
    uint8 isTextureLoaded;
    Texture tTexture;
    char zLoadedTexture[TERRAIN_NAME_SIZE];
    char zTexture[TERRAIN_NAME_SIZE];
    float vTextureScale;  // metres per texture repeat
    uint8 isDetailLoaded;
    Texture tDetail;
    char zLoadedDetail[TERRAIN_NAME_SIZE];
    char zDetailTexture[TERRAIN_NAME_SIZE];
    float vDetailScale;
    uint8 isIdRegistered;
    int32 nMappingStyle;  // 0 top, 1 and 2 side projections
};

// The state of a light-map calculation (one map at a time, a budget of texels a step).
struct TerrainLightCalc {
    uint8 isBusy, isPreview;
    int32 nMap;             // list index of the current map
    int32 nTotal, nDone;    // texels of all maps, texels done
    uint32 nStartMs;
    int32 nColumn, nRow;    // where the current map continues
};

struct Terrain {
    DynCubeObj tObj;
    World* ptWorld;
    Vector3d tPosition;
    float vShadowSpread, vAdaption, vBrushSize, vBrushPower, vDetail;
    float vWorldWidth, vWorldHeight;  // metres
    uint8 isLightmapOutdated;
    uint8 isSyncronizeMaps;  // push buttons
    uint8 isUpdateSubmaps;
    uint8 isClear;
    uint8 isGenerate;
    uint8 isCalculateLightmaps;
    uint8 isCalculatePreview;
    float vMinBrushSize, vMaxBrushSize, vMinBrushPower, vMaxBrushPower;
    int32 nShadowSamples;
    int32 nBrushes;
    DiscardRecord tDiscard;  // the terrain's rectangle and its boxes' triangles
    TerrainLightCalc tLightCalc;
};

// ---- task types -----------------------------------------------------------------------------
void Terrain_RegisterTaskTypes(void);
void Terrain_UnregisterTaskTypes(void);
uint16 Terrain_GetType(void);
uint16 TerrainMap_GetType(void);
uint16 TerrainMaterial_GetType(void);
// The list of terrains (10 entries) that the world's traces ask.
QTaskList* Terrain_GetTerrainList(void);
// The material child of that ID, or null.
TerrainMaterial* Terrain_FindMaterial(Terrain* ptTerrain, int32 nID);
// True when the point (world x, y) lies in one of the discard boxes (Discard_PointInBox, whose
// rectangles are relative to the terrain's object position).
int Terrain_IsDiscarded(const Terrain* ptTerrain, double vX, double vY);
// The player's terrain detail setting (0 ... 1), which the options set when they apply the
// graphics options; 0.5 until then.
void Terrain_SetPlayerDetail(float vDetail);
float Terrain_GetPlayerDetail(void);
