// Readers and writers of the tiled terrain's files. Read by the terrain loader (tiledterrain.cpp)
// and the fuzz targets, written by the tile savers and the tests' generators. Every count and
// offset is checked in 64 bits against the bytes there before it is used; the loaded data is never
// written: where the files hold addresses to be, the readers fill side tables instead.
#include "environment/tiledterrainfile.h"

#include <cstring>
#include <map>

#include "base/bytes.h"

/*
==============================================================================
TILE TABLES (.bit, .hmp)
==============================================================================
*/

uint32 TiledTerrainFile_TileBytes(int32 eKind, uint32 nSize) {
    // The cap keeps the 32-bit products small: side 4096 gives 4097 * 4097 = 16785409 height bytes
    // or 2097152 bitmap bytes. Side 0 needs the early return as well, since the height formula
    // would give it 1 byte.
    if (nSize == 0 || nSize > TILEDTERRAIN_MAX_TILE_SIDE) return 0;
    return eKind == TILEDTERRAIN_HEIGHTS ? (nSize + 1) * (nSize + 1) : nSize * nSize / 8;
}

// Walks the table once while nAt runs through the data behind it, as the file stores no offsets:
// two height tiles of side 8 in entries 0 and 3 lie at 3072 and 3153. The side alone decides
// whether a tile is present; the entry's first word is not read. The tiles point into pbData, so
// that buffer must outlive the table.
int TiledTerrainFile_ReadTiles(uint8* pbData, int32 nSize, int32 eKind, TiledTerrainTile* patTiles) {
    memset(patTiles, 0, sizeof(TiledTerrainTile) * TILEDTERRAIN_TILES);
    if (!pbData || nSize < TILEDTERRAIN_TILE_HEADER_SIZE) return 0;
    uint64 nAt = TILEDTERRAIN_TILE_HEADER_SIZE;
    for (int32 i = 0; i < TILEDTERRAIN_TILES; i++) {
        const uint8* pb = pbData + i * TILEDTERRAIN_TILE_ENTRY_SIZE;
        TiledTerrainTile* pt = &patTiles[i];
        pt->nSize = Bytes_Get32(pb + 8);
        memcpy(pt->abSpare, pb + 5, 3);
        // The edit flag is cleared at load: editing is chosen again in the editor.
        pt->bEdit = 0;
        if (pt->nSize == 0) continue;
        // An oversized side yields 0 bytes here and would pass the end-of-file test, which is why
        // the side has a test of its own below.
        uint64 nBytes = TiledTerrainFile_TileBytes(eKind, pt->nSize);
        // A table that promises more than the file holds is refused whole: half a table would
        // pair later entries with the wrong bytes.
        if (pt->nSize > TILEDTERRAIN_MAX_TILE_SIDE || nAt + nBytes > (uint64)nSize) {
            memset(patTiles, 0, sizeof(TiledTerrainTile) * TILEDTERRAIN_TILES);
            return 0;
        }
        pt->pbData = pbData + nAt;
        nAt += nBytes;
    }
    return 1;
}

// The first pass writes the whole table, the second the data in the same entry order, which is how
// ReadTiles finds it again. Both passes must agree on what is absent: a tile whose size comes to 0
// bytes gets side 0 in the table and adds nothing to the data.
void TiledTerrainFile_WriteTiles(const TiledTerrainTile* patTiles, int32 eKind, std::vector<uint8>* ptOut) {
    ptOut->clear();
    for (int32 i = 0; i < TILEDTERRAIN_TILES; i++) {
        const TiledTerrainTile* pt = &patTiles[i];
        int isPresent = pt->pbData && TiledTerrainFile_TileBytes(eKind, pt->nSize) != 0;
        Bytes_Append32(ptOut, isPresent ? 1u : 0u);
        ptOut->push_back(pt->bEdit);
        ptOut->insert(ptOut->end(), pt->abSpare, pt->abSpare + 3);
        Bytes_Append32(ptOut, isPresent ? pt->nSize : 0u);
    }
    for (int32 i = 0; i < TILEDTERRAIN_TILES; i++) {
        const TiledTerrainTile* pt = &patTiles[i];
        uint32 nBytes = pt->pbData ? TiledTerrainFile_TileBytes(eKind, pt->nSize) : 0;
        ptOut->insert(ptOut->end(), pt->pbData, pt->pbData + nBytes);
    }
}

/*
==============================================================================
COLLISION TREE (.ctr) AND PATCHES (.cmd)
==============================================================================
*/

int TiledTerrainFile_ReadPatch(const uint8* pbCmd, int32 nCmdSize, uint32 nOffset, TiledTerrainPatch* ptPatch) {
    memset(ptPatch, 0, sizeof(*ptPatch));
    // Sizes under 8, negative ones included, are refused before the cast, which would turn a
    // negative size into a huge one.
    if (!pbCmd || nCmdSize < 8 || (uint64)nOffset + 8 > (uint64)nCmdSize) return 0;
    const uint8* pb = pbCmd + nOffset;
    // The header fields are signed, so a stored value of 0x8000 or above reads as negative and the
    // record is refused.
    int32 nTriangles = (int16)Bytes_Get16(pb);
    int32 nVertexOffset = (int16)Bytes_Get16(pb + 2);
    int32 nA = (int16)Bytes_Get16(pb + 4), nB = (int16)Bytes_Get16(pb + 6);
    if (nTriangles < 0 || nVertexOffset < 0 || nA < 0 || nB < 0) return 0;
    uint64 nBase = (uint64)nOffset + 8;
    // With nOffset 100, 2 triangles, vertex offset 8 and counts 4 and 0, the base is 108, the
    // triangles end at 116 and the vertices at 116 + 16 = 132, so the data must hold at least 132
    // bytes. The patch is filled in only after both tests, so a refused one stays all zero.
    if (nBase + 4 * (uint64)nTriangles > (uint64)nCmdSize) return 0;
    if (nBase + (uint64)nVertexOffset + 4 * (uint64)(nA + nB) > (uint64)nCmdSize) return 0;
    ptPatch->nTriangles = nTriangles;
    ptPatch->nTriangleOffset = (int32)nBase;
    ptPatch->nVertices = nA + nB;
    ptPatch->nVertexOffset = (int32)(nBase + (uint64)nVertexOffset);
    return 1;
}

void TiledTerrainFile_ReadTree(const uint8* pbCtr, int32 nCtrSize, const uint8* pbCmd, int32 nCmdSize,
                               std::vector<TiledTerrainNode>* ptNodes, std::vector<TiledTerrainPatch>* ptPatches) {
    ptNodes->clear();
    ptPatches->clear();
    if (!pbCtr || nCtrSize < TILEDTERRAIN_NODE_SIZE) return;
    // Bytes after the last whole node are ignored: 100 bytes give 3 nodes.
    int32 nNodes = nCtrSize / TILEDTERRAIN_NODE_SIZE;
    ptNodes->resize((size_t)nNodes);
    // Remembers the outcome for each offset already tried, refusals included as -1, so a shared
    // patch is entered once and a damaged one is not checked again.
    std::map<uint32, int32> tPatchAt;
    for (int32 i = 0; i < nNodes; i++) {
        const uint8* pb = pbCtr + (size_t)i * TILEDTERRAIN_NODE_SIZE;
        TiledTerrainNode* pt = &(*ptNodes)[(size_t)i];
        pt->bChildMask = 0;
        for (int32 k = 0; k < 8; k++) {
            pt->anChild[k] = Bytes_Get16(pb + 2 * k);
            pt->abOrientation[k] = pb[16 + k];
            // A child must name a node of the file (node 0 is not one) with a code of the square.
            int isChild = (pb[24] >> k) & 1;
            if (isChild && pt->anChild[k] != 0 && pt->anChild[k] < nNodes && pt->abOrientation[k] < 8)
                pt->bChildMask |= (uint8)(1u << k);
        }
        pt->nPatch = -1;
        uint32 nOffset = Bytes_Get32(pb + 28);
        auto it = tPatchAt.find(nOffset);
        if (it != tPatchAt.end()) {
            pt->nPatch = it->second;
            continue;
        }
        TiledTerrainPatch tPatch;
        int32 nIndex = -1;
        if (TiledTerrainFile_ReadPatch(pbCmd, nCmdSize, nOffset, &tPatch)) {
            nIndex = (int32)ptPatches->size();
            ptPatches->push_back(tPatch);
        }
        tPatchAt[nOffset] = nIndex;
        pt->nPatch = nIndex;
    }
}

// The word 0x0420C000 unpacks to 1, 2, 3. The index is not checked here: i must be below nVertices
// of a patch that ReadPatch accepted for the same data.
void TiledTerrainFile_GetVertex(const uint8* pbCmd, const TiledTerrainPatch* ptPatch, int32 i, int32* pnXYZ) {
    uint32 n = Bytes_Get32(pbCmd + ptPatch->nVertexOffset + 4 * i);
    pnXYZ[0] = (int32)((n >> 26) & 63);
    pnXYZ[1] = (int32)((n >> 20) & 63);
    pnXYZ[2] = (int32)((n >> 14) & 63);
}

void TiledTerrainFile_GetTriangle(const uint8* pbCmd, const TiledTerrainPatch* ptPatch, int32 i, int32* pnABC) {
    const uint8* pb = pbCmd + ptPatch->nTriangleOffset + 4 * i;
    pnABC[0] = pb[0];
    pnABC[1] = pb[1];
    pnABC[2] = pb[2];
}

// A node's index is its place in atNodes, so entry 0 has to be written although ReadTree accepts
// no child with that index. Each node comes to 16 + 8 + 1 + 3 + 4 = 32 bytes.
void TiledTerrainFile_WriteTree(const std::vector<TiledTerrainNodeSpec>& atNodes, std::vector<uint8>* ptOut) {
    ptOut->clear();
    for (const TiledTerrainNodeSpec& t : atNodes) {
        for (int k = 0; k < 8; k++) Bytes_Append16(ptOut, t.anChild[k]);
        ptOut->insert(ptOut->end(), t.abOrientation, t.abOrientation + 8);
        ptOut->push_back(t.bChildMask);
        ptOut->insert(ptOut->end(), 3, 0);
        Bytes_Append32(ptOut, t.nPatchOffset);
    }
}

uint32 TiledTerrainFile_AppendPatch(const TiledTerrainPatchSpec& tPatch, std::vector<uint8>* ptOut) {
    uint32 nOffset = (uint32)ptOut->size();
    uint16 nTriangles = (uint16)(tPatch.abTriangles.size() / 3);
    uint16 nVertices = (uint16)(tPatch.abVertices.size() / 3);
    Bytes_Append16(ptOut, nTriangles);
    // The vertex offset counts from the end of the 8-byte header, so 4 bytes per triangle put the
    // vertices straight after the triangles: 2 triangles give 8.
    Bytes_Append16(ptOut, (uint16)(4 * nTriangles));
    Bytes_Append16(ptOut, nVertices);
    // The second vertex count stays 0, as the reader only uses the sum of the two.
    Bytes_Append16(ptOut, 0);
    for (uint16 i = 0; i < nTriangles; i++) {
        ptOut->insert(ptOut->end(), &tPatch.abTriangles[3 * (size_t)i], &tPatch.abTriangles[3 * (size_t)i] + 3);
        ptOut->push_back(0);
    }
    for (uint16 i = 0; i < nVertices; i++) {
        const uint8* pb = &tPatch.abVertices[3 * (size_t)i];
        Bytes_Append32(ptOut, ((uint32)(pb[0] & 63) << 26) | ((uint32)(pb[1] & 63) << 20) |
                                           ((uint32)(pb[2] & 63) << 14));
    }
    return nOffset;
}

/*
==============================================================================
LIGHTMAPS (.lmp)
==============================================================================
*/

int32 TiledTerrainFile_ReadLightmaps(const uint8* pbData, int32 nSize, TiledTerrainLightmap* patSlots, int32 nSlots,
                                     int* pisDamaged) {
    memset(patSlots, 0, sizeof(TiledTerrainLightmap) * (size_t)nSlots);
    *pisDamaged = 0;
    if (!pbData || nSize <= 0) return 0;
    uint64 nAt = 0;
    int32 nRecords = 0;
    while (nAt < (uint64)nSize) {
        // A tail of 1 to 3 bytes cannot hold a side and counts as damage, as does any byte left
        // once the slots are full.
        if (nRecords == nSlots || nAt + 4 > (uint64)nSize) {
            *pisDamaged = 1;
            break;
        }
        uint32 nSide = Bytes_Get32(pbData + nAt);
        // Even the largest side cannot wrap the sum below: its square is 2^64 - 2^33 + 1, and nAt
        // + 4 stays far under 2^33.
        uint64 nBytes = (uint64)nSide * nSide;
        if (nAt + 4 + nBytes > (uint64)nSize) {
            *pisDamaged = 1;
            break;
        }
        patSlots[nRecords].nSize = nSide;
        patSlots[nRecords].pbTexels = nSide ? pbData + nAt + 4 : nullptr;
        nAt += 4 + nBytes;
        nRecords++;
    }
    return nRecords;
}

// Records carry no slot number, so an empty slot still writes its 4-byte zero side to keep the
// later ones in place.
void TiledTerrainFile_WriteLightmaps(const TiledTerrainLightmap* patSlots, int32 nSlots, std::vector<uint8>* ptOut) {
    ptOut->clear();
    for (int32 i = 0; i < nSlots; i++) {
        uint32 nSide = patSlots[i].pbTexels ? patSlots[i].nSize : 0;
        Bytes_Append32(ptOut, nSide);
        if (nSide) ptOut->insert(ptOut->end(), patSlots[i].pbTexels, patSlots[i].pbTexels + (size_t)nSide * nSide);
    }
}
