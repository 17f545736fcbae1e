// The terrain's maps: the module's list of the current terrain's maps, loading each map's three
// heightmap files, and the two tables derived from the grids (the min/max pyramid and the
// coverage levels). The grids are always the map's own memory: file data is copied sample by
// sample, so nothing depends on the alignment or the lifetime of a loaded file.
#include "environment/terrainmap.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "environment/terrainfile.h"

// Turns a terrain's child maps into height, material and light grids and the lookup tables built
// from them. Terrain_tMaps is the shared state: index 0 is the base map, later entries lie over
// it, and both table builders walk this list, so it has to be collected first. Coverage comes
// before the pyramids, because the base map's pyramid reads its own coverage level 0 and the grid
// offsets and shifts that Terrain_BuildCoverage writes. Within the pyramids the later maps come
// before the base map, whose cells are widened by theirs.
TerrainMapList Terrain_tMaps;

// The order of the children becomes the list index, and with it the precedence: where maps
// overlap, a later child wins. The list borrows the pointers and has to be refilled when the
// children change. A null terrain just empties it, and ptTerrain in the list is left for the
// caller to set.
void Terrain_CollectMaps(Terrain* ptTerrain) {
    Terrain_tMaps.nCount = 0;
    if (!ptTerrain) return;
    for (QTask* p = QTask_GetFirstChildOfType(&ptTerrain->tObj.tQObj.tQTask, TerrainMap_GetType());
         p && Terrain_tMaps.nCount < TERRAIN_MAX_MAPS; p = QTask_GetNextSiblingOfType(p, TerrainMap_GetType()))
        Terrain_tMaps.aptMap[Terrain_tMaps.nCount++] = reinterpret_cast<TerrainMap*>(p);
}

/*
==============================================================================
LOADING
==============================================================================
*/

// Tries one name: a loaded resource or an existing file whose header matches the map's kind and
// size. The samples are copied into pxOut; a file this call loaded is unloaded again.
static int Terrain_LoadMapFile(const char* zName, int32 nKind, int32 nWidth, int32 nHeight, void* pxOut) {
    // Remembers whether the resource was there before this call, since that decides at the end
    // whether it may be unloaded. Unloading one that somebody else had loaded would pull it from
    // under its user.
    int isLoaded = Resource_IsLoaded(zName);
    if (!isLoaded && !Resource_Exists(zName)) return 0;
    int32 nSize = 0;
    const uint8* pbData = static_cast<const uint8*>(Resource_Load(zName, &nSize));
    TerrainFileInfo tInfo;
    // The order of the tests matters: tInfo is filled by the header read, so the sizes may be
    // compared only after that has succeeded.
    int isAccepted = TerrainFile_ReadHeader(pbData, nSize, nKind, &tInfo) && tInfo.nWidth == (uint32)nWidth &&
                     tInfo.nHeight == (uint32)nHeight;
    // pxOut is written only after the header matched. The grid in pxOut has room for exactly the
    // map's own width times height, so a file of another size must not reach the copy.
    if (isAccepted) {
        if (nKind == TERRAINFILE_KIND_HEIGHTS) TerrainFile_ReadHeights(pbData, &tInfo, static_cast<float*>(pxOut));
        else if (nKind == TERRAINFILE_KIND_MATERIALS) TerrainFile_ReadMaterials(pbData, &tInfo, static_cast<uint8*>(pxOut));
        else TerrainFile_ReadLight(pbData, &tInfo, static_cast<uint32*>(pxOut));
    }
    if (!isLoaded) Resource_Unload(zName);
    return isAccepted;
}

// The map's folder name first, then the bare name (found inside a loaded pack).
static int Terrain_LoadMapKind(const TerrainMap* ptMap, int32 nKind, void* pxOut) {
    char zName[RESOURCE_MAXPATH];
    const char* zExt = TerrainFile_GetExtension(nKind);
    // The ID is padded to three digits: map 3 gives "MISSION:heightmaps/heightmap003" plus the
    // extension of the kind. A file that exists but has the wrong kind or size counts as a miss,
    // so the bare name is still tried.
    snprintf(zName, sizeof(zName), "%s/%s%03d%s", "MISSION:heightmaps", "heightmap", (int)ptMap->nID, zExt);
    if (Terrain_LoadMapFile(zName, nKind, ptMap->nWidth, ptMap->nHeight, pxOut)) return 1;
    snprintf(zName, sizeof(zName), "%s%03d%s", "heightmap", (int)ptMap->nID, zExt);
    return Terrain_LoadMapFile(zName, nKind, ptMap->nWidth, ptMap->nHeight, pxOut);
}

// Allocates the three grids and fills each from its file or with a default: height 0, material 0,
// white light. The grids thus exist and hold defined values even when no file was found, and the
// is...FromFile flags tell the two cases apart.
void Terrain_LoadMapFiles(TerrainMap* ptMap) {
    ptMap->nWidth = ptMap->nMapWidth;
    ptMap->nHeight = ptMap->nMapHeight;
    // The IDs index ten slots: anything else never reaches a file name.
    if ((uint32)ptMap->nID >= TERRAIN_MAX_MAPS) Error_Fatal("Error occured while loading heightmaps");
    // Both sides are checked before they are multiplied, because n sizes the three allocations and
    // the default fills below.
    QASSERT(ptMap->nWidth >= 1 && ptMap->nWidth <= TERRAIN_MAX_MAP_SIZE);
    QASSERT(ptMap->nHeight >= 1 && ptMap->nHeight <= TERRAIN_MAX_MAP_SIZE);
    int32 n = ptMap->nWidth * ptMap->nHeight;
    ptMap->pvHeights = static_cast<float*>(MEM_ALLOC(n * (int32)sizeof(float), 4));
    ptMap->pbMaterials = static_cast<uint8*>(MEM_ALLOC(n, 4));
    ptMap->pnLight = static_cast<uint32*>(MEM_ALLOC(n * (int32)sizeof(uint32), 4));
    ptMap->isHeightsFromFile = (uint8)Terrain_LoadMapKind(ptMap, TERRAINFILE_KIND_HEIGHTS, ptMap->pvHeights);
    if (!ptMap->isHeightsFromFile) memset(ptMap->pvHeights, 0, (size_t)n * sizeof(float));
    ptMap->isMaterialsFromFile = (uint8)Terrain_LoadMapKind(ptMap, TERRAINFILE_KIND_MATERIALS, ptMap->pbMaterials);
    if (!ptMap->isMaterialsFromFile) memset(ptMap->pbMaterials, 0, (size_t)n);
    ptMap->isLightFromFile = (uint8)Terrain_LoadMapKind(ptMap, TERRAINFILE_KIND_LIGHT, ptMap->pnLight);
    if (ptMap->isLightFromFile) {
        Terrain* ptTerrain = reinterpret_cast<Terrain*>(QTask_GetParentOfType(&ptMap->tQTask, Terrain_GetType()));
        // Light read from a file counts as up to date, so the parent's flag is cleared. With the
        // white default the flag stays as it was.
        if (ptTerrain) ptTerrain->isLightmapOutdated = 0;
    } else {
        // White in all channels is neutral light: Terrain_QueryPoint turns it into 255 * 2 / 255 =
        // 2.0.
        for (int32 i = 0; i < n; i++) ptMap->pnLight[i] = 0xFFFFFFFFu;
    }
    // A row of the texture is 4 * nWidth bytes, one 32-bit texel per light sample. isLightTexture
    // then tells TerrainMap_FreeBuffers that there is a texture to free.
    Texture_Alloc(&ptMap->tLightTexture, nullptr, 4 * ptMap->nWidth, ptMap->nWidth, ptMap->nHeight, TEXFORMAT_8888, 0,
                  0, ptMap->pnLight);
    ptMap->isLightTexture = 1;
}

// Clears the pointers and flags along with the memory, so later code sees a map without grids:
// TerrainMap_AllocPyramid stops on null heights and the queries test the pointers. The pyramid and
// coverage tables are separate and have their own free functions.
void TerrainMap_FreeBuffers(TerrainMap* ptMap) {
    Mem_Free(ptMap->pvHeights);
    Mem_Free(ptMap->pbMaterials);
    Mem_Free(ptMap->pnLight);
    ptMap->pvHeights = nullptr;
    ptMap->pbMaterials = nullptr;
    ptMap->pnLight = nullptr;
    ptMap->isHeightsFromFile = ptMap->isMaterialsFromFile = ptMap->isLightFromFile = 0;
    if (ptMap->isLightTexture) Texture_Free(&ptMap->tLightTexture);
    memset(&ptMap->tLightTexture, 0, sizeof(ptMap->tLightTexture));
    ptMap->isLightTexture = 0;
}

#define TERRAIN_PACK "MISSION:heightmaps/heightmaps.res"

int Terrain_LoadHeightmapPack(void) {
    if (!Resource_Exists(TERRAIN_PACK)) return 0;
    Resource_Load(TERRAIN_PACK, nullptr);
    return 1;
}

void Terrain_UnloadHeightmapPack(void) {
    // A level without a pack never loaded one, so the check makes this a no-op there.
    if (Resource_IsLoaded(TERRAIN_PACK)) Resource_Unload(TERRAIN_PACK);
}

/*
==============================================================================
MIN/MAX PYRAMID
==============================================================================
*/

static int32 Terrain_Log2(uint32 n) {
    // Rounds down: 256 gives 8, 300 also gives 8, and both 1 and 0 give 0.
    int32 l = 0;
    while (n > 1) n >>= 1, l++;
    return l;
}

// Resetting the level count makes a second call harmless and keeps the other functions from using
// the freed cells.
void TerrainMap_FreePyramid(TerrainMap* ptMap) {
    for (int32 l = 0; l < ptMap->nPyramidLevels; l++) Mem_Free(ptMap->atPyramid[l].ptCells);
    memset(ptMap->atPyramid, 0, sizeof(ptMap->atPyramid));
    ptMap->nPyramidLevels = 0;
}

// Level 0 is the coarsest and the last level has the size of the grid. A 256 x 64 map gets 8 + 1 =
// 9 levels: level 8 is 256 x 64, level 2 is 4 x 1, level 1 is 2 x 1 and level 0 is 1 x 1. The
// cells are not initialised here; TerrainMap_BuildPyramid fills them.
void TerrainMap_AllocPyramid(TerrainMap* ptMap) {
    TerrainMap_FreePyramid(ptMap);
    if (!ptMap->pvHeights) return;
    int32 nLevels = Terrain_Log2((uint32)(ptMap->nWidth > ptMap->nHeight ? ptMap->nWidth : ptMap->nHeight)) + 1;
    QASSERT(nLevels <= TERRAIN_MAX_PYRAMID_LEVELS);
    int32 w = ptMap->nWidth, h = ptMap->nHeight;
    for (int32 l = nLevels - 1; l >= 0; l--) {
        // A side that is already 1 stays 1 while the other still halves.
        TerrainPyramidLevel* pt = &ptMap->atPyramid[l];
        pt->nWidth = w;
        pt->nHeight = h;
        pt->ptCells = static_cast<TerrainMinMax*>(MEM_ALLOC(w * h * (int32)sizeof(TerrainMinMax), 4));
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
    }
    ptMap->nPyramidLevels = nLevels;
}

static void Terrain_Widen(TerrainMinMax* pt, float vMin, float vMax) {
    if (vMin < pt->vMin) pt->vMin = vMin;
    if (vMax > pt->vMax) pt->vMax = vMax;
}

static int32 Terrain_Clamp(int32 n, int32 nLow, int32 nHigh) { return n < nLow ? nLow : (n > nHigh ? nHigh : n); }

// Fills the finest level from the heights, then each coarser level from the one below it, and last
// the largest height range per level. nMapIndex is the map's place in Terrain_tMaps; index 0 turns
// on the widening by covering maps.
void TerrainMap_BuildPyramid(TerrainMap* ptMap, int32 nMapIndex) {
    TerrainMap_AllocPyramid(ptMap);
    if (!ptMap->nPyramidLevels) return;
    int32 w = ptMap->nWidth, h = ptMap->nHeight;
    const float* pv = ptMap->pvHeights;
    TerrainPyramidLevel* ptFine = &ptMap->atPyramid[ptMap->nPyramidLevels - 1];
    for (int32 i = 0; i < h; i++) {
        // The last row and column have no neighbour, so they use their own samples again instead
        // of reading past the grid.
        int32 i1 = i + 1 < h ? i + 1 : h - 1;
        for (int32 j = 0; j < w; j++) {
            int32 j1 = j + 1 < w ? j + 1 : w - 1;
            float a = pv[i * w + j], b = pv[i * w + j1], c = pv[i1 * w + j], d = pv[i1 * w + j1];
            TerrainMinMax* pt = &ptFine->ptCells[i * w + j];
            pt->vMin = fminf(fminf(a, b), fminf(c, d));
            pt->vMax = fmaxf(fmaxf(a, b), fmaxf(c, d));
            // The base map's cells also hold the relief of a finer map over them, so that a
            // coarse patch is never culled while the finer one inside it is visible.
            if (nMapIndex != 0 || ptMap->nCoverageLevels == 0) continue;
            uint8 k = ptMap->apbCoverage[0][i * w + j], k1 = ptMap->apbCoverage[0][i1 * w + j1];
            // Zero in a coverage table means no covering map. The diagonal neighbour must be
            // covered as well, though not necessarily by the same map; the bounds of the map found
            // at the cell itself are used.
            if (!k || !k1 || k >= Terrain_tMaps.nCount) continue;
            const TerrainMap* ptCover = Terrain_tMaps.aptMap[k];
            // Picks the level of the covering map whose cells span 2^nGridShift of its samples.
            // With a base shift of 2 that is two levels above its finest, 4 x 4 samples to a cell.
            int32 nLevel = ptCover->nPyramidLevels - 1 - ptMap->nGridShift;
            if (nLevel < 0 || nLevel >= ptCover->nPyramidLevels) continue;
            const TerrainPyramidLevel* ptLevel = &ptCover->atPyramid[nLevel];
            // Goes from base cell to finest grid, to the covering map's samples, to the cells of
            // the chosen level. With base shift 2, cover offset 32 and cover shift 0, column 10
            // gives (40 - 32) >> 0 >> 2 = 2. The clamp after it catches cells that fall just
            // outside.
            int32 x = ((j << ptMap->nGridShift) - ptCover->nGridOffsetX) >> ptCover->nGridShift >> ptMap->nGridShift;
            int32 y = ((i << ptMap->nGridShift) - ptCover->nGridOffsetY) >> ptCover->nGridShift >> ptMap->nGridShift;
            x = Terrain_Clamp(x, 0, ptLevel->nWidth - 1);
            y = Terrain_Clamp(y, 0, ptLevel->nHeight - 1);
            const TerrainMinMax* ptCell = &ptLevel->ptCells[y * ptLevel->nWidth + x];
            Terrain_Widen(pt, ptCell->vMin, ptCell->vMax);
        }
    }
    for (int32 l = ptMap->nPyramidLevels - 2; l >= 0; l--) {
        const TerrainPyramidLevel* ptF = &ptMap->atPyramid[l + 1];
        TerrainPyramidLevel* ptC = &ptMap->atPyramid[l];
        for (int32 i = 0; i < ptC->nHeight; i++)
            for (int32 j = 0; j < ptC->nWidth; j++) {
                // An inverted range, so the first child cell replaces both ends.
                TerrainMinMax t = {INFINITY, -INFINITY};
                for (int32 di = 0; di < 2; di++)
                    for (int32 dj = 0; dj < 2; dj++) {
                        // Where a side is already 1 in the finer level, the second child index is
                        // clamped back to the first and the same cell is simply read twice.
                        int32 fi = Terrain_Clamp(2 * i + di, 0, ptF->nHeight - 1);
                        int32 fj = Terrain_Clamp(2 * j + dj, 0, ptF->nWidth - 1);
                        const TerrainMinMax* ptCell = &ptF->ptCells[fi * ptF->nWidth + fj];
                        Terrain_Widen(&t, ptCell->vMin, ptCell->vMax);
                    }
                ptC->ptCells[i * ptC->nWidth + j] = t;
            }
    }
    for (int32 l = 0; l < ptMap->nPyramidLevels; l++) {
        const TerrainPyramidLevel* pt = &ptMap->atPyramid[l];
        float vRange = 0.0f;
        for (int32 c = 0; c < pt->nWidth * pt->nHeight; c++) vRange = fmaxf(vRange, pt->ptCells[c].vMax - pt->ptCells[c].vMin);
        ptMap->avLevelRange[l] = vRange;
    }
}

void Terrain_BuildPyramids(Terrain* ptTerrain) {
    (void)ptTerrain;
    // Last map first: the base map widens its cells by the finer maps' pyramids.
    for (int32 k = Terrain_tMaps.nCount - 1; k >= 0; k--) TerrainMap_BuildPyramid(Terrain_tMaps.aptMap[k], k);
    Terrain_tMaps.isPyramidOutdated = 0;
}

/*
==============================================================================
COVERAGE
==============================================================================
*/

void TerrainMap_FreeCoverage(TerrainMap* ptMap) {
    for (int32 l = 0; l < ptMap->nCoverageLevels; l++) Mem_Free(ptMap->apbCoverage[l]);
    memset(ptMap->apbCoverage, 0, sizeof(ptMap->apbCoverage));
    ptMap->nCoverageLevels = 0;
}

// Divides by the grid side, so callers must have ruled out a zero side first; the same goes for
// TerrainMap_CellY.
static double TerrainMap_CellX(const TerrainMap* p) { return p->vCurWorldWidth * TERRAIN_METRE / p->nWidth; }
static double TerrainMap_CellY(const TerrainMap* p) { return p->vCurWorldHeight * TERRAIN_METRE / p->nHeight; }
static double TerrainMap_Left(const TerrainMap* p) { return p->tCentre.vX - p->vCurWorldWidth * 2048.0; }
static double TerrainMap_Bottom(const TerrainMap* p) { return p->tCentre.vY - p->vCurWorldHeight * 2048.0; }

// The list index of the last later map that covers the rectangle, or 0.
static uint8 Terrain_CoveringMap(int32 k, double vX0, double vY0, double vX1, double vY1) {
    const TerrainMap* ptQ = Terrain_tMaps.aptMap[k];
    double qcx = TerrainMap_CellX(ptQ), qcy = TerrainMap_CellY(ptQ);
    // Slack for rounding, so that a map whose edge coincides with the rectangle's still counts as
    // covering it.
    const double e = 4.096;
    uint8 nFound = 0;
    for (int32 s = k + 1; s < Terrain_tMaps.nCount; s++) {
        const TerrainMap* ptS = Terrain_tMaps.aptMap[s];
        if (ptS->isExcluded || !ptS->nWidth || !ptS->nHeight) continue;
        double scx = TerrainMap_CellX(ptS), scy = TerrainMap_CellY(ptS);
        // A map with wider cells than the asking one cannot take over its cells; equal cells are
        // allowed.
        if (scx > qcx) continue;
        double sx0 = TerrainMap_Left(ptS) + scx * 0.5, sy0 = TerrainMap_Bottom(ptS) + scy * 0.5;
        double sx1 = sx0 + ptS->vCurWorldWidth * TERRAIN_METRE, sy1 = sy0 + ptS->vCurWorldHeight * TERRAIN_METRE;
        // The rectangle is moved by half a cell of the asking map, so that it runs between sample
        // centres like the bounds it is compared with. The search goes on after a match, so the
        // last covering map wins.
        if (sx0 - e <= vX0 + qcx * 0.5 && vX1 + qcx * 0.5 <= sx1 + e && sy0 - e <= vY0 + qcy * 0.5 &&
            vY1 + qcy * 0.5 <= sy1 + e)
            nFound = (uint8)s;
    }
    return nFound;
}

void Terrain_BuildCoverage(Terrain* ptTerrain) {
    (void)ptTerrain;
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
        TerrainMap* ptQ = Terrain_tMaps.aptMap[k];
        TerrainMap_FreeCoverage(ptQ);
        int32 w = ptQ->nWidth, h = ptQ->nHeight;
        // Level 0 is the finest here, the reverse of the pyramid. Halving stops when either side
        // reaches 0 or the level limit is hit, so 256 x 64 yields at most 7 levels, the last one 4
        // x 1.
        while (w > 0 && h > 0 && ptQ->nCoverageLevels < TERRAIN_MAX_COVERAGE_LEVELS) {
            int32 l = ptQ->nCoverageLevels++;
            uint8* pb = static_cast<uint8*>(MEM_ALLOC(w * h, 4));
            ptQ->apbCoverage[l] = pb;
            ptQ->anCoverageWidth[l] = w;
            ptQ->anCoverageHeight[l] = h;
            // The cells grow as w and h shrink, so that every level still spans the whole map.
            double cw = ptQ->vCurWorldWidth * TERRAIN_METRE / w, ch = ptQ->vCurWorldHeight * TERRAIN_METRE / h;
            for (int32 i = 0; i < h; i++)
                for (int32 j = 0; j < w; j++) {
                    double x0 = TerrainMap_Left(ptQ) + j * cw, y0 = TerrainMap_Bottom(ptQ) + i * ch;
                    pb[i * w + j] = Terrain_CoveringMap(k, x0, y0, x0 + cw, y0 + ch);
                }
            w >>= 1;
            h >>= 1;
        }
    }
    if (Terrain_tMaps.nCount == 0) return;
    // The finest grid: every map placed on it by an offset and a power-of-two step.
    const TerrainMap* ptBase = Terrain_tMaps.aptMap[0];
    if (!ptBase->nWidth || !ptBase->nHeight) return;
    double bx = TerrainMap_CellX(ptBase), by = TerrainMap_CellY(ptBase);
    int32 e = 1;
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
        const TerrainMap* p = Terrain_tMaps.aptMap[k];
        if (!p->nWidth || !p->nHeight || TerrainMap_CellX(p) <= 0.0) continue;
        // e ends up as the number of finest-grid steps in one base cell, at least 1. With maps at
        // a half and a quarter of the base cell it is 4.
        int32 n = (int32)(bx / TerrainMap_CellX(p));
        if (n > e) e = n;
    }
    double vBaseX = TerrainMap_Left(ptBase) + bx * 0.5, vBaseY = TerrainMap_Bottom(ptBase) + by * 0.5;
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
        TerrainMap* p = Terrain_tMaps.aptMap[k];
        if (!p->nWidth || !p->nHeight || p->vCurWorldWidth <= 0.0f || p->vCurWorldHeight <= 0.0f) continue;
        double cx = TerrainMap_CellX(p), cy = TerrainMap_CellY(p);
        if (cx > bx) continue;
        // The offset is snapped to whole base cells and then counted in finest-grid steps: a map
        // that starts 8 base cells to the right, with e = 4, gets 32.
        p->nGridOffsetX = e * (int32)((TerrainMap_Left(p) + cx * 0.5 - vBaseX) / bx + 0.5);
        p->nGridOffsetY = e * (int32)((TerrainMap_Bottom(p) + cy * 0.5 - vBaseY) / by + 0.5);
        int32 q = (int32)(bx / cx);
        // The shift says how many finest-grid steps one cell of this map takes, as a power of two.
        // With e = 4 the base map (q = 1) gets 2, a half-size cell (q = 2) gets 1 and a
        // quarter-size cell (q = 4) gets 0.
        p->nGridShift = q ? Terrain_Log2((uint32)(e / q)) : 0;
    }
}
