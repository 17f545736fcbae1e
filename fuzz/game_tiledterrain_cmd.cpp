// Fuzzes the reader of the tiled terrain's ".cmd" files (patch records): a tree of every node
// naming one of a few offsets, over any patch bytes, walked and classified.
#include "tiledterrain_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> abCmd(pnData, pnData + nSize), abCtr;
    std::vector<TiledTerrainNodeSpec> atNodes(10, TiledTerrainNodeSpec{});
    for (int i = 1; i < 10; i++) {
        for (int k = 0; k < 8; k++) {
            atNodes[(size_t)i].anChild[k] = (uint16)(1 + (i + k) % 9);
            atNodes[(size_t)i].abOrientation[k] = (uint8)((i * 3 + k) & 7);
        }
        atNodes[(size_t)i].bChildMask = (uint8)(0xFF >> (i % 4));
        atNodes[(size_t)i].nPatchOffset = (uint32)(i * 4 - 4);
    }
    TiledTerrainFile_WriteTree(atNodes, &abCtr);
    try {
        FuzzTiledTerrainWalk(abCtr, abCmd);
    } catch (const FuzzErrorExit&) {
    }
    return 0;
}
