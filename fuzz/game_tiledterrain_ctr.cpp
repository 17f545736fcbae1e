// Fuzzes the reader of the tiled terrain's ".ctr" files (the collision tree): any nodes over one
// flat patch, walked by material queries (children out of range, loops and bad codes included).
#include "tiledterrain_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> abCtr(pnData, pnData + nSize), abCmd;
    TiledTerrainPatchSpec tPatch;
    tPatch.abVertices = {0, 0, 24, 48, 0, 24, 0, 48, 24};
    tPatch.abTriangles = {0, 1, 2};
    TiledTerrainFile_AppendPatch(tPatch, &abCmd);
    try {
        FuzzTiledTerrainWalk(abCtr, abCmd);
    } catch (const FuzzErrorExit&) {
    }
    return 0;
}
