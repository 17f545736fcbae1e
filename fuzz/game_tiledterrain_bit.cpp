// Fuzzes the reader of the tiled terrain's ".bit" files (tile bitmaps).
#include "tiledterrain_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    return FuzzTiledTerrainTiles(pnData, nSize, TILEDTERRAIN_BITMAPS);
}
