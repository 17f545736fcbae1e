// Heightmap files: the three files that fill one terrain map, ".thm" heights (32-bit floats),
// ".tmm" material IDs (bytes) and ".tlm" light values (0xAARRGGBB). Each starts with the same
// header of little-endian words; the data follows it row-major, row * width + column:
//
//   offset 0   magic 0x3C23D70A (the bits of the float 0.01)
//   offset 4   seven words the game does not read
//   offset 32  kind: 2 heights, 0 materials, 3 light
//   offset 36  width  (materials and light)     .thm: not read
//   offset 40  height (materials and light)     .thm: not read
//   offset 44  data (materials and light)       .thm: width
//   offset 48                                   .thm: height
//   offset 52                                   .thm: data
//
// The reader is pure (bytes in, values out) and checks every size against the bytes there.
#pragma once

#include "base/qtypes.h"

#define TERRAINFILE_MAGIC 0x3C23D70Au
#define TERRAINFILE_KIND_MATERIALS 0
#define TERRAINFILE_KIND_HEIGHTS 2
#define TERRAINFILE_KIND_LIGHT 3
#define TERRAINFILE_HEADER_SIZE 44
#define TERRAINFILE_HEIGHTS_HEADER_SIZE 52

// What a file holds: its kind, its grid size and where its samples start.
struct TerrainFileInfo {
    int32 nKind;
    uint32 nWidth, nHeight;
    int32 nDataOffset;
    int32 nSampleSize;  // bytes per sample: 4, 1 or 4
};

// Reads the header of a file of the expected kind (the file's extension decides it). 1 when the
// magic and kind match and width x height samples fit in the bytes there; else 0 and *ptInfo
// is left cleared.
int TerrainFile_ReadHeader(const uint8* pbData, int32 nSize, int32 nKind, TerrainFileInfo* ptInfo);
// The samples of a header that was accepted, into the caller's arrays of width x height.
void TerrainFile_ReadHeights(const uint8* pbData, const TerrainFileInfo* ptInfo, float* pvOut);
void TerrainFile_ReadMaterials(const uint8* pbData, const TerrainFileInfo* ptInfo, uint8* pbOut);
void TerrainFile_ReadLight(const uint8* pbData, const TerrainFileInfo* ptInfo, uint32* pnOut);
// The extension of a kind (".thm", ".tmm", ".tlm").
const char* TerrainFile_GetExtension(int32 nKind);
