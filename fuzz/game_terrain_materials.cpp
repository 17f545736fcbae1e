// Fuzzes the reader of the terrain's ".tmm" files (materials of one map).
#include "terrain_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    return FuzzTerrainFile(pnData, nSize, TERRAINFILE_KIND_MATERIALS);
}
