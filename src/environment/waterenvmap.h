// The water bodies' environment maps and their files. A body keeps six map slots; when its level
// loads, the slots are filled (at the high water quality) from the face files of the map numbers
// in its "Resource list": "cubemap_<id>_<nnn>_<f>.bmp" in the mission's envmaps folder, in the
// body's own pack "water_<id>.res" there, or in the location's folder. The editor keeps one
// working map per body and can save it as face files, and writes the script from which the
// converter builds the pack ("LOCAL:WaterMergeScript.tmp").
#pragma once

#include "base/qtypes.h"

struct Water;

#define WATER_MERGE_SCRIPT "LOCAL:WaterMergeScript.tmp"
#define WATER_ENVMAP_FOLDER "MISSION:envmaps"
#define WATER_ENTRY_SIZE 256

// "water_%d.res" with the body's level task id (-1 when it has none).
void Water_GetResourceName(char* zOut, int32 nOutSize, Water* ptWater);
// Parses the body's pack when it exists and is not loaded yet (fatal "Failed to load resource:
// '%s'" when it cannot be read).
void Water_LoadPack(Water* ptWater);
// Fills the slots from the resource list (high quality and above only); a slot is valid when all
// six faces were found and made.
void Water_LoadEnvmaps(Water* ptWater);
// "Rebuild env. map", "Save env. map" and "Make resource file", in this order, when pressed.
void Water_EditorButtons(Water* ptWater);
// Releases the slots, the editor map and the body's pack.
void Water_FreeEnvmaps(Water* ptWater);
// Writes the merge script for the pack zResource with nEntries entries (each a text at
// pcEntries + i * nStride) through a temporary file; 1 when written.
int Water_WriteMergeScript(const char* zResource, int32 nEntries, const char* pcEntries, int32 nStride);
// The largest power of two not above nResolution (1 for 1 and less).
int32 Water_RoundResolution(int32 nResolution);
