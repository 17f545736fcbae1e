// The files of the world's tiled terrain, all named after one base name and all little-endian:
//
//   ".bit" / ".hmp"  tile table: 256 entries of 12 bytes (u32 data word, non-zero when present and
//                    otherwise meaningless; u8 edit flag; 3 spare bytes; u32 side n, 0 = none),
//                    then the data of every present entry in entry order, no gaps: ".bit" n*n/8
//                    bytes (one bit per texel), ".hmp" (n+1)*(n+1) bytes of heights.
//   ".ctr"           collision tree: 32-byte nodes (8 x u16 child index, 8 x u8 orientation code,
//                    u8 child mask, 3 bytes, u32 offset of the node's patch in the ".cmd" data);
//                    node 1 is the root.
//   ".cmd"           patch records: s16 triangles T, s16 vertex offset (from byte 8), s16 vertex
//                    counts A and B; T u32 triangles (bytes 0..2 vertex indices); A+B u32 vertices
//                    (bits 31-26 x, 25-20 y, 19-14 z).
//   ".lmp"           lightmaps: records up to the end of the file, u32 n then n*n bytes.
//
// The readers are pure (bytes in, side tables out) and check every size, count, offset and index
// against the bytes there; nothing is written into the loaded data. The writers make the same
// layouts from tables, for the editing tools and the tests' generators.
#pragma once

#include <vector>

#include "base/qtypes.h"

#define TILEDTERRAIN_TILES 256
#define TILEDTERRAIN_TILE_ENTRY_SIZE 12
#define TILEDTERRAIN_TILE_HEADER_SIZE (TILEDTERRAIN_TILES * TILEDTERRAIN_TILE_ENTRY_SIZE)
#define TILEDTERRAIN_NODE_SIZE 32
#define TILEDTERRAIN_LIGHTMAPS 2048
// The largest tile side a file may give: the editing tools make 8 ... 256.
#define TILEDTERRAIN_MAX_TILE_SIDE 4096

enum TiledTerrainTileKind { TILEDTERRAIN_BITMAPS = 0, TILEDTERRAIN_HEIGHTS = 1 };

// One entry of a tile table: its side, edit flag, spare bytes, and where its data lies.
struct TiledTerrainTile {
    uint32 nSize;
    uint8 bEdit;
    uint8 abSpare[3];
    uint8* pbData;  // null for an absent tile
};

// Bytes of one tile's data: n*n/8 for bitmaps, (n+1)^2 for heights; 0 for n = 0.
uint32 TiledTerrainFile_TileBytes(int32 eKind, uint32 nSize);
// Reads a tile table. 1 with every entry's data pointing into pbData (flags cleared as loading
// does); 0 when the file is shorter than its table, a side is beyond the largest one, or the data
// of the present entries runs past the end (the table is then all empty).
int TiledTerrainFile_ReadTiles(uint8* pbData, int32 nSize, int32 eKind, TiledTerrainTile* patTiles);
// The file of a tile table: entries without data are written with side 0.
void TiledTerrainFile_WriteTiles(const TiledTerrainTile* patTiles, int32 eKind, std::vector<uint8>* ptOut);

// A collision-tree node as read: children that do not name a node of the file, or whose code is
// not 0..7, are left out of the mask; the patch is an index into the patch table or -1.
struct TiledTerrainNode {
    uint16 anChild[8];
    uint8 abOrientation[8];
    uint8 bChildMask;
    int32 nPatch;
};

// A patch record as read: where its triangle and vertex words lie in the ".cmd" data.
struct TiledTerrainPatch {
    int32 nTriangles;
    int32 nTriangleOffset;  // byte offset of the first triangle word
    int32 nVertices;
    int32 nVertexOffset;  // byte offset of the first vertex word
};

// The patch record at nOffset of the ".cmd" data: 1 when its header, triangles and vertices all
// lie inside the data and its counts are not negative.
int TiledTerrainFile_ReadPatch(const uint8* pbCmd, int32 nCmdSize, uint32 nOffset, TiledTerrainPatch* ptPatch);
// The nodes of a ".ctr" file (size / 32 of them) with the patch of each node resolved against the
// ".cmd" data; nodes whose patch record is damaged get no patch. The patches are shared: nodes
// naming one offset share one entry.
void TiledTerrainFile_ReadTree(const uint8* pbCtr, int32 nCtrSize, const uint8* pbCmd, int32 nCmdSize,
                               std::vector<TiledTerrainNode>* ptNodes, std::vector<TiledTerrainPatch>* ptPatches);
// Vertex i of a patch: its three 6-bit fields (0..63).
void TiledTerrainFile_GetVertex(const uint8* pbCmd, const TiledTerrainPatch* ptPatch, int32 i, int32* pnXYZ);
// Triangle i of a patch: its three vertex indices.
void TiledTerrainFile_GetTriangle(const uint8* pbCmd, const TiledTerrainPatch* ptPatch, int32 i, int32* pnABC);

// The writers' records: one node and one patch of the generators.
struct TiledTerrainNodeSpec {
    uint16 anChild[8];
    uint8 abOrientation[8];
    uint8 bChildMask;
    uint32 nPatchOffset;
};
struct TiledTerrainPatchSpec {
    std::vector<uint8> abTriangles;  // three vertex indices per triangle
    std::vector<uint8> abVertices;   // three 6-bit fields per vertex
};
void TiledTerrainFile_WriteTree(const std::vector<TiledTerrainNodeSpec>& atNodes, std::vector<uint8>* ptOut);
// Appends one patch record; returns its offset.
uint32 TiledTerrainFile_AppendPatch(const TiledTerrainPatchSpec& tPatch, std::vector<uint8>* ptOut);

// One lightmap record as read.
struct TiledTerrainLightmap {
    uint32 nSize;
    const uint8* pbTexels;  // nSize * nSize bytes, null for an empty slot
};
// Reads the records of a ".lmp" file into at most nSlots slots (the rest cleared). Returns the
// number of records read; *pisDamaged is set when a record runs past the end of the file or more
// records follow than there are slots (both stop the read; what came before stays).
int32 TiledTerrainFile_ReadLightmaps(const uint8* pbData, int32 nSize, TiledTerrainLightmap* patSlots, int32 nSlots,
                                     int* pisDamaged);
void TiledTerrainFile_WriteLightmaps(const TiledTerrainLightmap* patSlots, int32 nSlots, std::vector<uint8>* ptOut);
