// Shared by the heightmap file targets: any bytes are either refused by the header check or read
// whole into a grid of the size the header gives (the size check promises every sample is there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "environment/terrainfile.h"
#include "fuzz_support.h"

inline int FuzzTerrainFile(const uint8_t* pnData, size_t nSize, int32 nKind) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> tFile(pnData, pnData + nSize);
    TerrainFileInfo tInfo;
    if (!TerrainFile_ReadHeader(tFile.data(), (int32)nSize, nKind, &tInfo)) return 0;
    size_t n = (size_t)tInfo.nWidth * tInfo.nHeight;
    if (nKind == TERRAINFILE_KIND_HEIGHTS) {
        std::vector<float> av(n);
        TerrainFile_ReadHeights(tFile.data(), &tInfo, av.data());
    } else if (nKind == TERRAINFILE_KIND_MATERIALS) {
        std::vector<uint8> ab(n);
        TerrainFile_ReadMaterials(tFile.data(), &tInfo, ab.data());
    } else {
        std::vector<uint32> an(n);
        TerrainFile_ReadLight(tFile.data(), &tInfo, an.data());
    }
    return 0;
}
