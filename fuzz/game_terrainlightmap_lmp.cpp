// Fuzzes the check of a lightmap patch's own ".lmp" file: the first four bytes (little-endian) are
// the patch's "Size", the rest the file; an accepted file has every texel read as the texture
// maker reads it.
#include <vector>

#include "environment/terrainlightmap.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 4) return 0;
    int32 nPatchSize = (int32)((uint32)pnData[0] | (uint32)pnData[1] << 8 | (uint32)pnData[2] << 16 | (uint32)pnData[3] << 24);
    std::vector<uint8> tFile(pnData + 4, pnData + nSize);
    if (!TerrainLightMap_CheckFile((int32)tFile.size(), nPatchSize)) return 0;
    volatile uint32 nSum = 0;
    for (int32 i = 0; i < nPatchSize * nPatchSize; i++) nSum = nSum + tFile[(size_t)i];
    return 0;
}
