// Heightmap file reader: header fields one by one, little-endian, and the sample count checked
// against the bytes there before a single sample is read. Called by the map loader (terrain.cpp)
// and by the fuzz target; it keeps no state.
#include "environment/terrainfile.h"

#include <cstring>

#include "base/bytes.h"

const char* TerrainFile_GetExtension(int32 nKind) {
    switch (nKind) {
        case TERRAINFILE_KIND_HEIGHTS: return ".thm";
        case TERRAINFILE_KIND_MATERIALS: return ".tmm";
        case TERRAINFILE_KIND_LIGHT: return ".tlm";
        default: return "";
    }
}

int TerrainFile_ReadHeader(const uint8* pbData, int32 nSize, int32 nKind, TerrainFileInfo* ptInfo) {
    memset(ptInfo, 0, sizeof(*ptInfo));
    int isHeights = nKind == TERRAINFILE_KIND_HEIGHTS;
    if (!isHeights && nKind != TERRAINFILE_KIND_MATERIALS && nKind != TERRAINFILE_KIND_LIGHT) return 0;
    int32 nHeader = isHeights ? TERRAINFILE_HEIGHTS_HEADER_SIZE : TERRAINFILE_HEADER_SIZE;
    if (!pbData || nSize < nHeader) return 0;
    if (Bytes_Get32(pbData) != TERRAINFILE_MAGIC) return 0;
    if (Bytes_Get32(pbData + 32) != (uint32)nKind) return 0;
    uint32 nWidth = Bytes_Get32(pbData + (isHeights ? 44 : 36));
    uint32 nHeight = Bytes_Get32(pbData + (isHeights ? 48 : 40));
    int32 nSample = nKind == TERRAINFILE_KIND_MATERIALS ? 1 : 4;
    // Widths and heights of 0 or above any map's size are refused before they are multiplied.
    if (nWidth == 0 || nHeight == 0 || nWidth > 65536 || nHeight > 65536) return 0;
    uint64 nBytes = (uint64)nWidth * nHeight * (uint64)nSample;
    if (nBytes > (uint64)(nSize - nHeader)) return 0;
    ptInfo->nKind = nKind;
    ptInfo->nWidth = nWidth;
    ptInfo->nHeight = nHeight;
    ptInfo->nDataOffset = nHeader;
    ptInfo->nSampleSize = nSample;
    return 1;
}

void TerrainFile_ReadHeights(const uint8* pbData, const TerrainFileInfo* ptInfo, float* pvOut) {
    const uint8* pb = pbData + ptInfo->nDataOffset;
    size_t n = (size_t)ptInfo->nWidth * ptInfo->nHeight;
    for (size_t i = 0; i < n; i++) {
        uint32 nBits = Bytes_Get32(pb + 4 * i);
        memcpy(&pvOut[i], &nBits, sizeof(float));
    }
}

void TerrainFile_ReadMaterials(const uint8* pbData, const TerrainFileInfo* ptInfo, uint8* pbOut) {
    memcpy(pbOut, pbData + ptInfo->nDataOffset, (size_t)ptInfo->nWidth * ptInfo->nHeight);
}

void TerrainFile_ReadLight(const uint8* pbData, const TerrainFileInfo* ptInfo, uint32* pnOut) {
    const uint8* pb = pbData + ptInfo->nDataOffset;
    size_t n = (size_t)ptInfo->nWidth * ptInfo->nHeight;
    for (size_t i = 0; i < n; i++) pnOut[i] = Bytes_Get32(pb + 4 * i);
}
