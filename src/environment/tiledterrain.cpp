// The world's tiled terrain: loading and freeing its files, the walk of its shared collision tree
// and the inside/outside test of a point against a cell's patch, and the tile savers. The world
// reaches it only through the world's slots. Invariant: every node index, patch range and
// triangle index used here was checked against the file when it was read (or is checked here).
#include "environment/tiledterrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/taskfiles.h"
#include "base/appcontext.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "script/script.h"
#include "render/texture.h"
#include "world/textureset.h"
#include "world/world.h"
#include "world/worldquery.h"

// A null world and a world without terrain both give null, so callers need a single test of the
// result.
TiledTerrain* World_GetTiledTerrain(World* ptWorld) {
    return ptWorld ? static_cast<TiledTerrain*>(ptWorld->pxTiledTerrain) : nullptr;
}

// zExtension brings its own dot. A path longer than nSize - 1 characters is cut short but stays
// terminated.
static void TiledTerrain_FileName(char* zOut, size_t nSize, const char* zBase, const char* zExtension) {
    snprintf(zOut, nSize, "%s%s", zBase, zExtension);
}

/*
==============================================================================
THE TERRAIN SCRIPT'S NATIVES
==============================================================================
*/

static TiledTerrain* tiledterrain_ptScriptTarget;

// CreateTerrainMaterial(n, id, 32 layers of 7 values): an index beyond the table is refused.
static ScriptValue* TiledTerrain_NativeCreateMaterial(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    // The result is set before the arguments are checked, so a refused call also hands the script
    // a defined 0.
    ScriptValue_SetInt(ptResult, 0);
    int32 n = Script_GetIntArg(ptArgs, 0);
    // The cast to unsigned lets one comparison cover both ends: -1 becomes 4294967295 and fails
    // like 64 does. A call made while no terrain script is running finds no target and is refused
    // too.
    if (!tiledterrain_ptScriptTarget || (uint32)n >= TILEDTERRAIN_MATERIALS) {
        Script_Warning("CreateTerrainMaterial: material %d is outside 0 ... %d", (int)n, TILEDTERRAIN_MATERIALS - 1);
        return ptResult;
    }
    TiledTerrainMaterial* pt = &tiledterrain_ptScriptTarget->atMaterials[n];
    pt->nMaterialID = Script_GetIntArg(ptArgs, 1);
    for (int32 k = 0; k < TILEDTERRAIN_MATERIAL_LAYERS; k++) {
        // Arguments 0 and 1 are the index and the id, so layer k starts at 2 + 7k: layer 0 takes
        // arguments 2 to 8, layer 31 takes 219 to 225. That makes the 226 arguments given at
        // registration; a change to the layer's values must change both places.
        int32 a = 2 + 7 * k;
        TiledTerrainLayer* ptLayer = &pt->atLayers[k];
        ptLayer->nTexture = Script_GetIntArg(ptArgs, a);
        ptLayer->vA = (float)Script_GetFloatArg(ptArgs, a + 1);
        ptLayer->vB = (float)Script_GetFloatArg(ptArgs, a + 2);
        // This value and vHalfE are stored halved, so a script value of 10 is kept as 5. Code
        // reading the record must not halve them again.
        ptLayer->vHalfC = (float)(Script_GetFloatArg(ptArgs, a + 3) * 0.5);
        ptLayer->nD = Script_GetIntArg(ptArgs, a + 4);
        ptLayer->vHalfE = (float)(Script_GetFloatArg(ptArgs, a + 5) * 0.5);
        ptLayer->nF = Script_GetIntArg(ptArgs, a + 6);
    }
    return ptResult;
}

// CreateTerrainTileMap(n, 64 tile codes).
static ScriptValue* TiledTerrain_NativeCreateTileMap(ScriptValue* ptResult, void*, ScriptArgList* ptArgs) {
    ScriptValue_SetInt(ptResult, 0);
    int32 n = Script_GetIntArg(ptArgs, 0);
    if (!tiledterrain_ptScriptTarget || (uint32)n >= TILEDTERRAIN_TILE_MAPS) {
        Script_Warning("CreateTerrainTileMap: tile map %d is outside 0 ... %d", (int)n, TILEDTERRAIN_TILE_MAPS - 1);
        return ptResult;
    }
    // Codes start at argument 1, after the index. The cast keeps the low eight bits, so 256 would
    // be stored as 0.
    for (int32 k = 0; k < TILEDTERRAIN_TILE_MAP_CODES; k++)
        tiledterrain_ptScriptTarget->aabTileMaps[n][k] = (uint8)Script_GetIntArg(ptArgs, 1 + k);
    return ptResult;
}

// Runs the optional terrain script with the two natives registered for just that time. The natives
// ignore their second parameter and find the terrain through the file's static target, so two
// terrain scripts must not run at once.
static void TiledTerrain_RunScript(TiledTerrain* ptTerrain, const char* zName) {
    char zScript[FILE_MAXPATH];
    TiledTerrain_FileName(zScript, sizeof(zScript), zName, ".qsc");
    // Without a script the materials and tile maps keep the zeros that World_LoadTerrain created
    // the record with.
    if (!Script_Exists(zScript)) return;
    Script_RegisterIntFunction("CreateTerrainMaterial", TiledTerrain_NativeCreateMaterial, nullptr,
                               2 + 7 * TILEDTERRAIN_MATERIAL_LAYERS);
    Script_RegisterIntFunction("CreateTerrainTileMap", TiledTerrain_NativeCreateTileMap, nullptr,
                               1 + TILEDTERRAIN_TILE_MAP_CODES);
    // The target must be set before Script_Run, or each of the natives' calls would be refused
    // with a warning.
    tiledterrain_ptScriptTarget = ptTerrain;
    Script* ptScript = Script_Load(zScript);
    if (ptScript) {
        Script_Run(ptScript);
        Script_Free(ptScript);
    }
    // Cleared even when the script failed to load, so that no later call can write into a terrain
    // that has since been freed.
    tiledterrain_ptScriptTarget = nullptr;
    Script_UnregisterSymbol("CreateTerrainTileMap");
    Script_UnregisterSymbol("CreateTerrainMaterial");
}

/*
==============================================================================
LOADING AND FREEING
==============================================================================
*/

// Reads one tile file into its table and from-file flags. Optional files (the heights) that are
// neither loaded nor on disk give 0 and no data.
static int TiledTerrain_LoadTiles(const char* zName, const char* zExtension, int isOptional, int32 eKind,
                                  uint8** ppbData, int32* pnSize, TiledTerrainTile* patTiles, uint8* pbFromFile) {
    char zFile[FILE_MAXPATH];
    TiledTerrain_FileName(zFile, sizeof(zFile), zName, zExtension);
    *ppbData = nullptr;
    *pnSize = 0;
    // Both tables are cleared before the first return, so a missing or short file leaves empty
    // tiles and no from-file flags.
    memset(patTiles, 0, sizeof(TiledTerrainTile) * TILEDTERRAIN_TILES);
    memset(pbFromFile, 0, TILEDTERRAIN_TILES);
    // This is the one path that returns 0. A file that is present but too short or damaged still
    // returns 1, so for the heights the result says that a file was found, not that it holds
    // tiles.
    if (isOptional && !Resource_IsLoaded(zFile) && !File_Exists(zFile)) return 0;
    *ppbData = static_cast<uint8*>(Resource_Load(zFile, pnSize));
    if (*pnSize < TILEDTERRAIN_TILE_HEADER_SIZE) return 1;
    if (!TiledTerrainFile_ReadTiles(*ppbData, *pnSize, eKind, patTiles)) {
        Error_Warning("'%s': its tiles run past the end of the file; the tiles are left empty", zFile);
        return 1;
    }
    // The tiles now point into the loaded file. The flag keeps TiledTerrain_FreeEditedTiles from
    // passing such a pointer to Mem_Free; code that puts its own allocation in an entry must clear
    // that entry's flag.
    memset(pbFromFile, 1, TILEDTERRAIN_TILES);
    return 1;
}

// Fills a new record in file order: tiles, collision data, script, then the tree built from the
// collision data. Textures and lightmaps come from later calls, and the terrain starts inactive
// until World_ActivateTerrain.
void World_LoadTerrain(World* ptWorld, const char* zName) {
    if (ptWorld->pxTiledTerrain) World_FreeTerrain(ptWorld);
    // The parentheses zero the whole record. The freeing code relies on this, since it reads a
    // null pointer or a zero flag as nothing to free.
    TiledTerrain* p = new TiledTerrain();
    ptWorld->pxTiledTerrain = p;
    snprintf(p->zName, sizeof(p->zName), "%s", zName);
    TiledTerrain_LoadTiles(zName, ".bit", 0, TILEDTERRAIN_BITMAPS, &p->pbBit, &p->nBitSize, p->atBitmaps,
                           p->abBitmapFromFile);
    p->hasHeights = TiledTerrain_LoadTiles(zName, ".hmp", 1, TILEDTERRAIN_HEIGHTS, &p->pbHmp, &p->nHmpSize,
                                           p->atHeights, p->abHeightFromFile);
    char zFile[FILE_MAXPATH];
    TiledTerrain_FileName(zFile, sizeof(zFile), zName, ".cmd");
    p->pbCmd = static_cast<uint8*>(Resource_Load(zFile, &p->nCmdSize));
    TiledTerrain_FileName(zFile, sizeof(zFile), zName, ".ctr");
    p->pbCtr = static_cast<uint8*>(Resource_Load(zFile, &p->nCtrSize));
    TiledTerrain_RunScript(p, zName);
    // Needs both files in memory: the nodes and patches are read from them, and the point test
    // goes on decoding vertices and triangles from pbCmd. That buffer must therefore live as long
    // as atPatches.
    TiledTerrainFile_ReadTree(p->pbCtr, p->nCtrSize, p->pbCmd, p->nCmdSize, &p->atNodes, &p->atPatches);
    p->isTerrainActive = 0;
}

// Builds the palette on the first call and returns the same one afterwards, until
// World_FreeTerrain frees it. The returned pointer lies inside the terrain record and dies with
// it.
Palette* TiledTerrain_GetLightmapPalette(TiledTerrain* ptTerrain) {
    if (!ptTerrain->hasLightmapPalette) {
        for (int32 i = 0; i < PALETTE_ENTRIES; i++) {
            // Shifting by 16 puts the index in the red byte: entry 200 becomes 0x00C80000.
            Bytes_Put32(&ptTerrain->abLightmapPalette[4 * i], (uint32)i << 16);
        }
        ptTerrain->tLightmapPalette.nRenderMode = -1;
        Palette_Alloc(&ptTerrain->tLightmapPalette, PALETTE_ENTRIES, ptTerrain->abLightmapPalette);
        ptTerrain->hasLightmapPalette = 1;
    }
    return &ptTerrain->tLightmapPalette;
}

// A lightmap texture of side n from its palette indices, on the second texture unit when the mode
// has more than one.
void TiledTerrain_AllocLightmapTexture(TiledTerrain* ptTerrain, Texture* ptTexture, int32 n, const uint8* pbTexels) {
    // The answer is kept so that selecting the unit and undoing it stay paired. With a single unit
    // neither call is made.
    int isSecondUnit = Texture_GetTMUs() > 1;
    if (isSecondUnit) Texture_SetActiveTMU(1);
    Texture_Alloc(ptTexture, TiledTerrain_GetLightmapPalette(ptTerrain), n, n, n, TEXFORMAT_INDEX8, 0, 0x20000000u,
                  pbTexels);
    if (isSecondUnit) Texture_SetActiveTMU(-1);
}

// Frees a slot's texture and texels, with pbTexels as the sign that there is something to free.
// The slot is zeroed afterwards, so freeing it twice, or freeing one that was never filled, does
// nothing.
static void TiledTerrain_FreeLightmapSlot(TiledTerrainLightmapSlot* ptSlot) {
    if (ptSlot->pbTexels) {
        Texture_Free(&ptSlot->tTexture);
        Mem_Free(ptSlot->pbTexels);
    }
    memset(ptSlot, 0, sizeof(*ptSlot));
}

void World_LoadTerrainLightmaps(World* ptWorld, const char* zName) {
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (!p) return;
    TiledTerrain_FileName(p->zLightmapName, sizeof(p->zLightmapName), zName, ".lmp");
    // The name is stored before this test, so zLightmapName holds the path that was looked for
    // even when there is no such file.
    if (!Resource_IsLoaded(p->zLightmapName) && !File_Exists(p->zLightmapName)) return;
    p->hasSharedLightmaps = 1;
    int32 nSize = 0;
    const uint8* pbData = static_cast<const uint8*>(Resource_Load(p->zLightmapName, &nSize));
    // One static table serves every call, so two lightmap loads must not overlap.
    static TiledTerrainLightmap atRead[TILEDTERRAIN_LIGHTMAPS];
    int isDamaged = 0;
    TiledTerrainFile_ReadLightmaps(pbData, nSize, atRead, TILEDTERRAIN_LIGHTMAPS, &isDamaged);
    if (isDamaged)
        Error_Warning("'%s': a record runs past the end or past the %d lightmap slots; the rest is left out",
                      p->zLightmapName, TILEDTERRAIN_LIGHTMAPS);
    // Each slot is emptied first, including those the new file has no record for, so no lightmap
    // of an earlier load survives beside the new ones.
    for (int32 i = 0; i < TILEDTERRAIN_LIGHTMAPS; i++) {
        TiledTerrainLightmapSlot* ptSlot = &p->atLightmaps[i];
        TiledTerrain_FreeLightmapSlot(ptSlot);
        if (!atRead[i].pbTexels) continue;
        // The texels are copied: the file's data is unloaded below.
        size_t nBytes = (size_t)atRead[i].nSize * atRead[i].nSize;
        // One byte per texel: a side of 256 takes 65536 bytes. The slot owns this copy, and
        // TiledTerrain_FreeLightmapSlot releases it.
        ptSlot->pbTexels = static_cast<uint8*>(Mem_Alloc((int32)nBytes, 8, __FILE__, __LINE__));
        memcpy(ptSlot->pbTexels, atRead[i].pbTexels, nBytes);
        ptSlot->nSize = atRead[i].nSize;
        TiledTerrain_AllocLightmapTexture(p, &ptSlot->tTexture, (int32)ptSlot->nSize, ptSlot->pbTexels);
    }
    // Must come after the loop, because the records in atRead still point into the file's data
    // while the texels are copied.
    Resource_Unload(p->zLightmapName);
}

void World_LoadTerrainTextures(const char* zName, World* ptWorld) {
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (!p) return;
    snprintf(p->zTextureName, sizeof(p->zTextureName), "%s", zName);
    // The old set is freed and its pointer cleared before the load, so the record does not hold a
    // freed set while the new one is being read.
    if (p->ptTextureSet) TextureSet_Free(p->ptTextureSet);
    p->ptTextureSet = nullptr;
    char zFile[FILE_MAXPATH];
    TiledTerrain_FileName(zFile, sizeof(zFile), zName, ".tex");
    int isSecondUnit = Texture_GetTMUs() > 1;
    if (isSecondUnit) Texture_SetActiveTMU(0);
    p->ptTextureSet = TextureSet_Load(zFile);
    if (isSecondUnit) Texture_SetActiveTMU(-1);
    // Built here even when the lightmaps are switched off, so the palette exists once the textures
    // are loaded.
    TiledTerrain_GetLightmapPalette(p);
    if (AppContext_IsTerrainLightmapCalcOn()) World_LoadTerrainLightmaps(ptWorld, zName);
}

// Frees the tiles of one table that the editors made (the file's stay with their resource).
static void TiledTerrain_FreeEditedTiles(TiledTerrainTile* patTiles, const uint8* pbFromFile) {
    for (int32 i = 0; i < TILEDTERRAIN_TILES; i++) {
        // A tile with data but no from-file flag has its own allocation. The others belong to the
        // resource, which World_FreeTerrain unloads as a whole.
        if (patTiles[i].pbData && !pbFromFile[i]) Mem_Free(patTiles[i].pbData);
        memset(&patTiles[i], 0, sizeof(patTiles[i]));
    }
}

// Frees everything the record owns, then the record itself. A world without terrain returns at
// once, so a second call is harmless.
void World_FreeTerrain(World* ptWorld) {
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (!p) return;
    if (p->ptTextureSet) TextureSet_Free(p->ptTextureSet);
    if (p->hasLightmapPalette) Palette_Free(&p->tLightmapPalette);
    p->hasLightmapPalette = 0;
    TiledTerrain_FreeEditedTiles(p->atBitmaps, p->abBitmapFromFile);
    TiledTerrain_FreeEditedTiles(p->atHeights, p->abHeightFromFile);
    // Unloaded after the tile tables are cleared, since tiles from the files point into pbBit and
    // pbHmp. A file that was not loaded has a null pointer and is passed over.
    uint8* apbLoaded[] = {p->pbCmd, p->pbCtr, p->pbBit, p->pbHmp};
    for (uint8* pb : apbLoaded)
        if (pb) Resource_UnloadByPointer(pb);
    for (TiledTerrainLightmapSlot& t : p->atLightmaps) TiledTerrain_FreeLightmapSlot(&t);
    delete p;
    // Without this the world would keep a dangling pointer, and World_LoadTerrain would try to
    // free the same terrain again.
    ptWorld->pxTiledTerrain = nullptr;
}

// A terrain whose tree came out empty stays inactive, so the flag implies that there are nodes.
void World_ActivateTerrain(World* ptWorld) {
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (p && !p->atNodes.empty()) p->isTerrainActive = 1;
}

void World_DeactivateTerrain(World* ptWorld) {
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (p) p->isTerrainActive = 0;
}

/*
==============================================================================
THE COLLISION TREE WALK
==============================================================================
*/

static const uint8 tiledterrain_aabSlot[8][4] = {
    {0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}, {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 3, 0, 1}, {0, 2, 1, 3},
};

// Under an unmirrored parent the quarter turns add up and the child's mirroring is kept: parent 3
// with code 6 gives one turn, mirrored, which is 5. A mirrored parent reverses the sense of the
// child's turn, so the count is subtracted and two mirrorings cancel: parent 5 with code 6 gives
// 3. The masks keep the result in 0 to 7.
int32 TiledTerrain_ComposeOrientation(int32 nParent, int32 nCode) {
    if (nParent <= 3) return ((nParent + nCode) & 3) | (nCode & 4);
    return ((nParent - nCode) & 3) | ((nParent ^ nCode) & 4);
}

// Translates the point's quadrant into the node's own, unturned quadrant; z just adds 4. Under
// orientation 1, x bit 1 and y bit 0 read row 1, entry 1, which is 0, so with z bit 1 the slot is
// 4. The table is the inverse of the turn in TiledTerrain_DecodeVertex, and the two must change
// together.
int32 TiledTerrain_ChildSlot(int32 nOrientation, int32 nXBit, int32 nYBit, int32 nZBit) {
    return tiledterrain_aabSlot[nOrientation & 7][2 * nYBit + nXBit] | (nZBit * 4);
}

// Walks down from the state's node until nUntilLevel or a missing child. The state's centre is in
// the shifted coordinates ([0, 2^31)); its level counts down from 30.
static void TiledTerrain_Walk(const TiledTerrain* ptTerrain, TiledTerrainWalk* ptState, const Vector3d* ptPoint,
                              int32 nUntilLevel) {
    uint32 anCoord[3];
    for (int a = 0; a < 3; a++) anCoord[a] = World_TerrainCoord(ptState->ptWorld, a, (&ptPoint->vX)[a]);
    const TiledTerrainNode* ptNode = static_cast<const TiledTerrainNode*>(ptState->ptNode);
    // The walk's depth bounds it: a tree whose children loop back still ends after 16 levels.
    while (ptNode && ptState->nLevel > nUntilLevel) {
        // The half-size is 2^nLevel, so each coordinate's bit of that value tells which half of
        // the cell the point is in. This holds because the root cell starts at 0 and every cell is
        // aligned to its own size.
        uint32 h = ptState->nHalfSize;
        int32 nX = (anCoord[0] & h) ? 1 : 0, nY = (anCoord[1] & h) ? 1 : 0, nZ = (anCoord[2] & h) ? 1 : 0;
        int32 nSlot = TiledTerrain_ChildSlot(ptState->nOrientation, nX, nY, nZ);
        // A missing child ends the walk with the state still describing the last node reached, so
        // its centre, level and orientation remain usable.
        if (!(ptNode->bChildMask & (1u << nSlot))) break;
        h >>= 1;
        ptState->nHalfSize = h;
        // The centre moves by the child's half-size, already halved above. From the root centre
        // 0x40000000 the first step goes to 0x60000000 when the bit is set and to 0x20000000 when
        // it is not.
        ptState->anCentre[0] += nX ? (int32)h : -(int32)h;
        ptState->anCentre[1] += nY ? (int32)h : -(int32)h;
        ptState->anCentre[2] += nZ ? (int32)h : -(int32)h;
        // Uses the parent's orientation table, so it must run before ptNode moves on to the child.
        // The index is the translated slot, not the point's raw bits.
        ptState->nOrientation = TiledTerrain_ComposeOrientation(ptState->nOrientation, ptNode->abOrientation[nSlot]);
        ptNode = &ptTerrain->atNodes[ptNode->anChild[nSlot]];
        ptState->ptNode = ptNode;
        ptState->nLevel--;
    }
}

// The root is node 1, so a tree needs at least two entries before there is anything to walk.
int TiledTerrain_HasTerrain(World* ptWorld) {
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    return p && p->atNodes.size() >= 2;
}

// Walks the part of the path that several nearby points have in common;
// TiledTerrain_GetMaterialAtPoint then finishes it for each point. The return value is the number
// of levels really walked, which is lower than asked when a child is missing: stopping at level 27
// returns 3.
int32 TiledTerrain_WalkSharedPath(World* ptWorld, const Vector3d* ptPoint, TiledTerrainWalk* ptState, int32 nLevels) {
    World_ResetQueryLists();
    // The cleared state has a null node, which TiledTerrain_GetMaterialAtPoint takes as no terrain
    // and answers with the outside material.
    memset(ptState, 0, sizeof(*ptState));
    ptState->ptWorld = ptWorld;
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (!p || p->atNodes.size() < 2) return 0;
    ptState->ptNode = &p->atNodes[1];
    // Half-size and centre are both 2^30, so the root cell covers 0 up to 2^31 on each axis.
    ptState->nHalfSize = 0x40000000u;
    ptState->nLevel = 30;
    ptState->anCentre[0] = ptState->anCentre[1] = ptState->anCentre[2] = 0x40000000;
    if (nLevels > TILEDTERRAIN_WALK_LEVELS) nLevels = TILEDTERRAIN_WALK_LEVELS;
    if (nLevels < 0) nLevels = 0;
    // The level counts down from 30, so asking for 5 levels means walking until level 25. Zero
    // levels leaves the state at the root.
    TiledTerrain_Walk(p, ptState, ptPoint, 30 - nLevels);
    return 30 - ptState->nLevel;
}

void* TiledTerrain_GetMaterialAtPoint(TiledTerrainWalk* ptState, const Vector3d* ptPoint, int32 nLevelsWalked) {
    (void)nLevelsWalked;  // the state says how far the shared walk went
    World* ptWorld = ptState->ptWorld;
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (!p || !ptState->ptNode) return ptWorld ? ptWorld->apQMaterial[0] : nullptr;
    // The walk goes on in a copy, so the shared state can serve further points. Just the lower
    // coordinate bits are tested from here, so each point must lie in the cell where the shared
    // walk stopped.
    TiledTerrainWalk tState = *ptState;
    TiledTerrain_Walk(p, &tState, ptPoint, 30 - TILEDTERRAIN_WALK_LEVELS);
    const TiledTerrainNode* ptNode = static_cast<const TiledTerrainNode*>(tState.ptNode);
    int32 nInside = 0;
    // A negative patch index means that the cell has no surface, and the point then counts as
    // outside.
    if (ptNode->nPatch >= 0) {
        // The cell centre is taken back from shifted coordinates to world units by removing 2^30
        // and the world's offset. With a zero offset the root's centre becomes 0.
        Vector3d tCentre;
        for (int a = 0; a < 3; a++)
            (&tCentre.vX)[a] = (double)tState.anCentre[a] - 1073741824.0 - (double)ptWorld->anOffset[a];
        // The result is not needed: a patch that could not be classified leaves nInside at 0, the
        // outside material.
        TiledTerrain_IsPointInside(p, &p->atPatches[(size_t)ptNode->nPatch], &tCentre, ptPoint, 30 - tState.nLevel,
                                   &nInside, tState.nOrientation);
    }
    return ptWorld->apQMaterial[nInside ? 1 : 0];
}

/*
==============================================================================
POINT CLASSIFICATION
==============================================================================
*/

// The bilinear value of a height modifier's signed-byte grid (square, nRowWidth a side) at x, y.
static double TiledTerrain_ModifierHeight(const WorldHeightModifier* pt, double vX, double vY) {
    int32 n = pt->nRowWidth;
    // 64 is the neutral height, which the caller subtracts again, so a modifier without usable
    // data moves nothing. Written as a negated comparison, the scale test also catches NaN.
    if (!pt->pbHeights || n <= 0 || !(pt->vScale > 0.0f)) return 64.0;
    double u = (vX - pt->tOrigin.vX) / pt->vScale, v = (vY - pt->tOrigin.vY) / pt->vScale;
    // Points beyond the grid take the value of its nearest edge.
    u = u < 0.0 ? 0.0 : (u > n - 1 ? n - 1 : u);
    v = v < 0.0 ? 0.0 : (v > n - 1 ? n - 1 : v);
    // A NaN passes through the clamps because its comparisons are false. It has to be replaced
    // before the conversion to an integer, which is undefined for NaN.
    if (std::isnan(u)) u = 0.0;
    if (std::isnan(v)) v = 0.0;
    int32 i = (int32)u, j = (int32)v;
    // On the last column or row the neighbour is the sample itself, so no read goes past the grid.
    int32 i1 = i + 1 < n ? i + 1 : i, j1 = j + 1 < n ? j + 1 : j;
    double fu = u - i, fv = v - j;
    auto at = [&](int32 x, int32 y) { return (double)pt->pbHeights[(size_t)y * n + x]; };
    // Blends along x in both rows, then along y. Corners 60 and 70 over 80 and 90 with both
    // fractions 0.5 give 65 and 85, then 75.
    return (at(i, j) * (1 - fu) + at(i1, j) * fu) * (1 - fv) + (at(i, j1) * (1 - fu) + at(i1, j1) * fu) * fv;
}

static void TiledTerrain_DecodeVertex(const TiledTerrain* ptTerrain, const TiledTerrainPatch* ptPatch, int32 i,
                                      double vStep, const Vector3d* ptCentre, int32 nOrientation, Vector3d* ptOut) {
    int32 an[3];
    TiledTerrainFile_GetVertex(ptTerrain->pbCmd, ptPatch, i, an);
    // Stored coordinates are centred on 24, and vStep is a 24th of the half-size: 0 lands on the
    // cell's low face, 24 on its centre and 48 on its high face.
    double x = (an[0] - 24) * vStep, y = (an[1] - 24) * vStep, z = (an[2] - 24) * vStep;
    // The mirroring must come before the turn, the order that TiledTerrain_ComposeOrientation and
    // the slot table assume. Doing it afterwards would turn the patch the other way for odd turn
    // counts.
    if (nOrientation & 4) x = -x;
    double tx = x, ty = y;
    switch (nOrientation & 3) {
        case 1: tx = -y; ty = x; break;
        case 2: tx = -x; ty = -y; break;
        case 3: tx = y; ty = -x; break;
        default: break;
    }
    *ptOut = {tx + ptCentre->vX, ty + ptCentre->vY, z + ptCentre->vZ};
    // Just the last modifier in the query list is applied, sampled at the vertex's final world
    // position. One height unit is 256 world units: a sample of 66 raises the vertex by 512.
    if (World_tQueryLists.nHeightModifiers > 0) {
        const WorldHeightModifier* ptMod = &World_tQueryLists.atHeightModifiers[World_tQueryLists.nHeightModifiers - 1];
        ptOut->vZ += (TiledTerrain_ModifierHeight(ptMod, ptOut->vX, ptOut->vY) - 64.0) * 256.0;
    }
}

static double TiledTerrain_Dot(const Vector3d& a, const Vector3d& b) { return a.vX * b.vX + a.vY * b.vY + a.vZ * b.vZ; }
static Vector3d TiledTerrain_Sub(const Vector3d& a, const Vector3d& b) {
    return {a.vX - b.vX, a.vY - b.vY, a.vZ - b.vZ};
}

int TiledTerrain_IsPointInside(const TiledTerrain* ptTerrain, const TiledTerrainPatch* ptPatch,
                               const Vector3d* ptCellCentre, const Vector3d* ptPoint, int32 nLevel, int32* pnInside,
                               int32 nOrientation) {
    *pnInside = 0;
    if (ptPatch->nTriangles <= 0 || nLevel < 0 || nLevel > 30) return 0;
    // At level 16 the half-size is 16384, so one step is about 682.67 world units.
    double vStep = (double)(0x40000000u >> nLevel) / 24.0;
    const Vector3d& P = *ptPoint;
    Vector3d C = {0, 0, 0};
    int hasCentroid = 0;
    int hasHit = 0;
    double vBest = 0.0;
    Vector3d tBestHit = {0, 0, 0}, tBestNormal = {0, 0, 0};
    for (int32 t = 0; t < ptPatch->nTriangles; t++) {
        int32 an[3];
        TiledTerrainFile_GetTriangle(ptTerrain->pbCmd, ptPatch, t, an);
        // A vertex index beyond the patch's vertices is damage: the triangle is left out.
        if (an[0] >= ptPatch->nVertices || an[1] >= ptPatch->nVertices || an[2] >= ptPatch->nVertices) {
            // Triangle 0 supplies the point that the test line is aimed at. Without it the patch
            // cannot be classified, and the result is 0 instead of 1.
            if (t == 0) return 0;
            continue;
        }
        Vector3d V[3];
        for (int k = 0; k < 3; k++)
            TiledTerrain_DecodeVertex(ptTerrain, ptPatch, an[k], vStep, ptCellCentre, nOrientation, &V[k]);
        // Fixed once, so every triangle is tested against the same line, from the query point
        // through the centre of triangle 0.
        if (!hasCentroid) {
            C = {(V[0].vX + V[1].vX + V[2].vX) / 3.0, (V[0].vY + V[1].vY + V[2].vY) / 3.0,
                 (V[0].vZ + V[1].vZ + V[2].vZ) / 3.0};
            hasCentroid = 1;
        }
        Vector3d e1 = TiledTerrain_Sub(V[1], V[0]), e2 = TiledTerrain_Sub(V[2], V[0]);
        Vector3d n = {e1.vY * e2.vZ - e1.vZ * e2.vY, e1.vZ * e2.vX - e1.vX * e2.vZ, e1.vX * e2.vY - e1.vY * e2.vX};
        double vLength = std::sqrt(TiledTerrain_Dot(n, n));
        // A triangle without area has no normal, and dividing by its zero length would spoil the
        // values below.
        if (vLength == 0.0) continue;
        n = {n.vX / vLength, n.vY / vLength, n.vZ / vLength};
        Vector3d d = TiledTerrain_Sub(C, P);
        double vDen = TiledTerrain_Dot(d, n);
        // Skips triangles whose plane is nearly parallel to the line; the negated form also drops
        // NaN.
        if (!(std::fabs(vDen) > 0.00001)) continue;
        // The position along the line: 0 is the query point and 1 the centre of triangle 0.
        // Negative values are kept, so surfaces behind the point count as well.
        double s = TiledTerrain_Dot(TiledTerrain_Sub(V[0], P), n) / vDen;
        Vector3d X = {P.vX + s * d.vX, P.vY + s * d.vY, P.vZ + s * d.vZ};
        Vector3d r = TiledTerrain_Sub(X, V[0]);
        // Subtracting V[0] in doubles first keeps the numbers small, so little precision is lost
        // when they are narrowed to the floats that the triangle test takes.
        Vector3 fr = {(float)r.vX, (float)r.vY, (float)r.vZ};
        Vector3 f1 = {(float)e1.vX, (float)e1.vY, (float)e1.vZ}, f2 = {(float)e2.vX, (float)e2.vY, (float)e2.vZ};
        float u, v;
        if (!Math_PointInTriangle(&u, &v, &fr, &f1, &f2)) continue;
        Vector3d tToHit = TiledTerrain_Sub(X, P);
        double vDist = TiledTerrain_Dot(tToHit, tToHit);
        // Squared distances are enough to find the nearest hit. Of equally near hits the first
        // triangle wins.
        if (!hasHit || vDist < vBest) {
            hasHit = 1;
            vBest = vDist;
            tBestHit = X;
            tBestNormal = n;
        }
    }
    // No triangle was hit: the point counts as classified, and as outside.
    if (!hasHit) return 1;
    // Mirroring reverses the winding of the triangles and with it the computed normal, so the sign
    // is turned back. The point is inside when the nearest surface faces away from it: normal (0,
    // 0, 1) with the hit 10 above the point gives 10, which is inside.
    double vSign = (nOrientation & ~3) ? -1.0 : 1.0;
    *pnInside = TiledTerrain_Dot(tBestNormal, TiledTerrain_Sub(tBestHit, P)) * vSign > 0.0;
    return 1;
}

// Slots not named here stay zero. The record is static, so the address handed to the world remains
// valid, and TiledTerrain_WithdrawSlots can pass the same one.
static const WorldSlots tiledterrain_tWorldSlots = [] {
    WorldSlots t{};
    t.pfHasTiledTerrain = TiledTerrain_HasTerrain;
    t.pfWalkSharedPath = TiledTerrain_WalkSharedPath;
    t.pfGetMaterialAtPoint = TiledTerrain_GetMaterialAtPoint;
    t.pfFreeTiledTerrain = World_FreeTerrain;
    return t;
}();

void TiledTerrain_ProvideSlots(void) { World_InstallSlots(&tiledterrain_tWorldSlots); }
void TiledTerrain_WithdrawSlots(void) { World_RemoveSlots(&tiledterrain_tWorldSlots); }

/*
==============================================================================
TILE SAVERS
==============================================================================
*/

// The path less its device ("LOCAL:a/b.bit" -> "a/b.bit").
static const char* TiledTerrain_StripDevice(const char* zPath) {
    const char* pc = strchr(zPath, ':');
    return pc ? pc + 1 : zPath;
}

static int TiledTerrain_SaveTiles(World* ptWorld, int32 eKind) {
    TiledTerrain* p = World_GetTiledTerrain(ptWorld);
    if (!p) return 0;
    TiledTerrainTile* patTiles = eKind == TILEDTERRAIN_HEIGHTS ? p->atHeights : p->atBitmaps;
    // Entries without data are written, and kept, with side 0.
    for (int32 i = 0; i < TILEDTERRAIN_TILES; i++)
        if (!patTiles[i].pbData) patTiles[i].nSize = 0;
    // The whole file is built in memory first, so nothing is written to disk until its content is
    // complete.
    std::vector<uint8> abFile;
    TiledTerrainFile_WriteTiles(patTiles, eKind, &abFile);
    char zTarget[FILE_MAXPATH];
    // The target is the base name the terrain was loaded under, so saving replaces the file it
    // came from.
    TiledTerrain_FileName(zTarget, sizeof(zTarget), p->zName, eKind == TILEDTERRAIN_HEIGHTS ? ".hmp" : ".bit");
    if (!TaskFiles_WriteWhole(zTarget, abFile.data(), (int32)abFile.size())) {
        Error_Warning("File '%s' could not be opened for writing.", TiledTerrain_StripDevice(zTarget));
        return 0;
    }
    return 1;
}

int TextureModifier_SaveTiles(World* ptWorld) { return TiledTerrain_SaveTiles(ptWorld, TILEDTERRAIN_BITMAPS); }
// hasHeights is not consulted: a terrain loaded without a height file gets one written, with side
// 0 for each entry that has no data.
int HeightMap_SaveTiles(World* ptWorld) { return TiledTerrain_SaveTiles(ptWorld, TILEDTERRAIN_HEIGHTS); }
