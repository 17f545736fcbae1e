// Fuzzes the terrain's DEM import: any bytes read into a small map's grid.
#include <cstring>
#include <vector>

#include "environment/terrainedit.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> tFile(pnData, pnData + nSize);
    static TerrainMap tMap;
    static float avHeights[16 * 8];
    memset(&tMap, 0, sizeof(tMap));
    tMap.nWidth = 16;
    tMap.nHeight = 8;
    tMap.vCurWorldWidth = 100.0f;
    tMap.vCurWorldHeight = 50.0f;
    tMap.pvHeights = avHeights;
    try {
        Terrain_ImportDEMData(&tMap, tFile.data(), (int32)nSize);
    } catch (const FuzzErrorExit&) {
    }
    return 0;
}
