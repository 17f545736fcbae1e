// The current terrain's map list and the tables derived from each map's grid: loading the three
// heightmap files of a map, the min/max pyramid the renderer culls with and the coverage levels
// that hand a coarse cell over to a finer map. Main thread only; nothing here allocates per frame.
#pragma once

#include "environment/terrain.h"

// ---- the module's map list ------------------------------------------------------------------
struct TerrainMapList {
    TerrainMap* aptMap[TERRAIN_MAX_MAPS];
    int32 nCount;
    Terrain* ptTerrain;  // the current terrain: the one that last rendered, traced or loaded
    uint8 isPyramidOutdated;
    float vLastLight;  // light of the last point query (2.0 for white)
};
extern TerrainMapList Terrain_tMaps;

// Refills the map list (at most 10) from the terrain's `TerrainMap` children.
void Terrain_CollectMaps(Terrain* ptTerrain);
// Loads or creates the three grids of one map (its parent terrain's folder files).
void Terrain_LoadMapFiles(TerrainMap* ptMap);
// Frees the allocated grids and the light-map texture.
void TerrainMap_FreeBuffers(TerrainMap* ptMap);
// The min/max pyramid of one map and of every map of the list (last first).
void TerrainMap_AllocPyramid(TerrainMap* ptMap);
void TerrainMap_FreePyramid(TerrainMap* ptMap);
void TerrainMap_BuildPyramid(TerrainMap* ptMap, int32 nMapIndex);
void Terrain_BuildPyramids(Terrain* ptTerrain);
// The coverage levels and the finest-grid placement of every map of the list.
void Terrain_BuildCoverage(Terrain* ptTerrain);
void TerrainMap_FreeCoverage(TerrainMap* ptMap);


// The level's pack of heightmap files, "MISSION:heightmaps/heightmaps.res": loaded (when present)
// by the level-load sequence before the level's objects, so that a map finds its files in it by
// their bare names; unloaded with the level. Loading returns 1 when the pack was there.
int Terrain_LoadHeightmapPack(void);
void Terrain_UnloadHeightmapPack(void);
