// Shared by the tiled terrain's file targets: the tile tables are read and every tile's bytes
// touched; a collision tree and its patches are read and walked by a material query at points
// spread over the root's cells, each classified against the patch it reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "environment/tiledterrain.h"
#include "environment/tiledterrainfile.h"
#include "fuzz_support.h"
#include "world/world.h"

inline int FuzzTiledTerrainTiles(const uint8_t* pnData, size_t nSize, int32 eKind) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> tFile(pnData, pnData + nSize);
    static TiledTerrainTile atTiles[TILEDTERRAIN_TILES];
    if (!TiledTerrainFile_ReadTiles(tFile.data(), (int32)nSize, eKind, atTiles)) return 0;
    volatile uint32 nSum = 0;
    for (const TiledTerrainTile& t : atTiles)
        if (t.pbData)
            for (uint32 i = 0, n = TiledTerrainFile_TileBytes(eKind, t.nSize); i < n; i++) nSum = nSum + t.pbData[i];
    return 0;
}

// Walks a tree of ctr bytes over cmd bytes (a world and a terrain record of its own, no files).
inline void FuzzTiledTerrainWalk(const std::vector<uint8>& abCtr, std::vector<uint8>& abCmd) {
    World* ptWorld = World_Create(16);
    static int anMaterial[2];
    ptWorld->apQMaterial[0] = &anMaterial[0];
    ptWorld->apQMaterial[1] = &anMaterial[1];
    TiledTerrain* ptTerrain = new TiledTerrain();
    ptTerrain->pbCmd = abCmd.data();
    ptTerrain->nCmdSize = (int32)abCmd.size();
    TiledTerrainFile_ReadTree(abCtr.data(), (int32)abCtr.size(), abCmd.data(), (int32)abCmd.size(),
                              &ptTerrain->atNodes, &ptTerrain->atPatches);
    ptWorld->pxTiledTerrain = ptTerrain;
    if (TiledTerrain_HasTerrain(ptWorld)) {
        const double h = 536870912.0;
        for (int i = 0; i < 27; i++) {
            Vector3d tPoint = {(i % 3 - 1) * h + 777.0, (i / 3 % 3 - 1) * h - 333.0, (i / 9 - 1) * h + 55.0};
            TiledTerrainWalk tState;
            int32 nWalked = TiledTerrain_WalkSharedPath(ptWorld, &tPoint, &tState, i % 17);
            TiledTerrain_GetMaterialAtPoint(&tState, &tPoint, nWalked);
        }
    }
    ptWorld->pxTiledTerrain = nullptr;
    delete ptTerrain;
    World_Delete(ptWorld);
}
