// What the rest of the game asks of the heightmap terrain: the ground height at a point, the point
// query (height, normal, material, light), the sampling operations of the editing tools, and the
// world's two collision events, the vertical probe (GetNextZ) and the segment trace (TraceLines).
// All of them read the current terrain's map list (terrainmap.h), search at most ten maps, and
// allocate nothing: they run inside the movement and collision code every tick.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "environment/terrainmap.h"

// The absolute ground height under absolute world x, y; 0 when there is no current terrain.
void Terrain_GetHeightAt(double* pvHeight, double vX, double vY);
// px, py relative to the terrain's position. Nothing is written when the list is empty; else
// *pnMap gets the list index of the map used and, when that map has heights, the height relative
// to the terrain, the unit normal, the material ID, and the module's light of the last query.
void Terrain_QueryPoint(float* pvHeight, Vector3* ptNormal, uint8* pbMaterial, int32* pnMap, double px, double py);
// The list index of the map that answers for the point: the last map from the end down to map 1
// that holds it strictly inside its sample centres, else map 0 (-1 for an empty list).
int32 Terrain_FindMapAt(double px, double py);

// Sampling for the editing tools: the maps before ptBefore (all when null) from the last one
// down, skipping excluded maps; 0 when none holds the point.
float Terrain_SampleHeightBilinear(double px, double py, const TerrainMap* ptBefore);
float Terrain_SampleHeightBicubic(double px, double py, const TerrainMap* ptBefore);
uint8 Terrain_SampleMaterial(double px, double py, const TerrainMap* ptBefore);
void Terrain_SampleLight(float* pvRGB, double px, double py, const TerrainMap* ptBefore);

// The collision handlers of the `Terrain` task (context: the world's TraceQuery).
void Terrain_GetNextZHandler(QTask* ptQTask, void* pxContext);
void Terrain_TraceLinesHandler(QTask* ptQTask, void* pxContext);
