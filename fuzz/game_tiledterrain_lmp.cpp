// Fuzzes the reader of the tiled terrain's ".lmp" files (lightmap records into 2,048 slots).
#include <vector>

#include "tiledterrain_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> tFile(pnData, pnData + nSize);
    static TiledTerrainLightmap atSlots[TILEDTERRAIN_LIGHTMAPS];
    int isDamaged = 0;
    int32 n = TiledTerrainFile_ReadLightmaps(tFile.data(), (int32)nSize, atSlots, TILEDTERRAIN_LIGHTMAPS, &isDamaged);
    volatile uint32 nSum = 0;
    for (int32 i = 0; i < n; i++)
        if (atSlots[i].pbTexels) nSum = nSum + atSlots[i].pbTexels[(size_t)atSlots[i].nSize * atSlots[i].nSize - 1];
    return 0;
}
