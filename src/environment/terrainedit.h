// The terrain's editing tools, behind the push buttons of `Terrain` and `TerrainMap`: random
// relief from brush strokes ("Generate"), resampling a map onto the base grid ("Apply",
// "Sample"), blending a map's border into the maps below it ("Soften heightmap edges"), copying
// finer relief into coarser maps ("Syncronize maps") and importing a USGS Digital Elevation Model.
// Everything stays in memory: the tools change the grids of terrainmap.h that the renderer and
// the queries read. Positions are world units (4096 a metre), absolute unless said otherwise.
#pragma once

#include "base/qtypes.h"
#include "environment/terrain.h"

#define TERRAIN_BRUSH_RAISE 1

// One brush stroke on every map of the current list: mode 1 raises each sample within vRadius of
// (x, y) by vAmount * vRadius * ((cos(d * pi) + 1) / 2)^vExponent, d its distance / vRadius.
// Other modes and painting are not part of the system and do nothing.
void Terrain_ApplyBrush(Terrain* ptTerrain, int32 nMode, int isPaint, double vRadius, double vAmount, double vExponent,
                        double vX, double vY, double vZ);
// "Generate": every map flat, then "Number of brushes" random raise strokes seeded from
// nMilliseconds; the light maps are marked outdated.
void Terrain_Generate(Terrain* ptTerrain, uint32 nMilliseconds);
// "Apply" / "Sample": the map's grid made anew from the terrain's relief on the base map's grid
// (the map is left out of the sampling for "Sample", isExcluded).
void TerrainMap_Resample(Terrain* ptTerrain, TerrainMap* ptBase, TerrainMap* ptMap, int isExcluded);
// Blends the border (vEdgeSize of the map's size) into the maps before it; the first map is left.
void TerrainMap_SoftenEdges(TerrainMap* ptMap, Terrain* ptTerrain, float vEdgeSize);
// One map's part of "Syncronize maps": every sample takes the terrain's bilinear height there.
void TerrainMap_SynchronizeHeights(TerrainMap* ptMap, Terrain* ptTerrain);
// "Syncronize maps": every map in child order.
void Terrain_SynchronizeMaps(Terrain* ptTerrain);

// ---- light maps ------------------------------------------------------------------------------
// The light gathering a full (not preview) calculation uses; it belongs to the lightmap module.
// Empty slots: full calculations are refused with a warning, previews still run.
struct TerrainLightGatherSlots {
    // Begins a gathering under the level's root with the global light's radiosity settings,
    // filling the 64 x 64 work buffer.
    void (*pfBegin)(QTask* ptRoot, float vIntensity, float vGamma, float vFadeout, float vSoftness, void* pxBuffer);
    // Gathers the light (0xAARRGGBB) at a world point of a surface facing ptNormal into *pnResult;
    // it may arrive as late as the next call or pfEnd, so the texel stays where it is until then.
    void (*pfGatherAt)(const Vector3d* ptPoint, const Vector3* ptNormal, uint32* pnResult);
    void (*pfEnd)(int32 nFlags);
};
void Terrain_SetLightGatherSlots(const TerrainLightGatherSlots* ptSlots);  // null: empty

// "Calculate lightmaps" (isPreview 0) and "Calculate preview lightmaps" (1): starts a calculation
// unless one runs; every map's light map is cleared to 0. A step lights at most 16768 texels
// (preview) or 20 (full) and moves on to the next map when one is done, softening its edges into
// the maps before it; the last map ends the calculation.
void Terrain_StartLightmapCalculation(Terrain* ptTerrain, int isPreview);
void Terrain_LightmapStep(Terrain* ptTerrain, int isPreview);
// The light map's border (vEdgeSize of the map's size) blended into the light of the maps before it.
void TerrainMap_SoftenLightmapEdges(TerrainMap* ptMap, Terrain* ptTerrain, float vEdgeSize);
// The height (relative to the terrain) and unit normal of sample (j, i) of a map, its
// neighbours clamped to the grid.
void Terrain_SampleHeightAndNormal(const TerrainMap* ptMap, const Terrain* ptTerrain, int32 j, int32 i,
                                   float* pvHeight, Vector3* ptNormal);

// "Import DEM": 1 when the file was loaded and read, 0 when it cannot be loaded or is not a DEM
// (shorter than its header record, or with a column spacing that is not a positive number);
// the map is then unchanged.
int Terrain_ImportDEM(TerrainMap* ptMap, const char* zFile);
// The same from bytes already loaded. Every profile and every elevation is checked against the
// bytes there; a profile that runs past the end stops the import, the samples before it stay.
int Terrain_ImportDEMData(TerrainMap* ptMap, const uint8* pbData, int32 nSize);
