// Terrain renderer: the per-frame mesh of the current terrain. Patches of the finest grid are
// split where an edge is long for its distance from the camera; the two patches that share an
// edge take one decision through the shared edge record, and where one side is split and the
// other is not, whichever of the two comes second emits a thin filler triangle over the gap.
// Every pool is fixed: a frame that would need more vertices or edges than the pools hold keeps
// the patch whole instead (it never writes past a pool).
#include "environment/terrainrender.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/error.h"
#include "environment/terrainmap.h"
#include "environment/terrainshaders.h"
#include "render/d3d/d3dstate.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "world/cameracube.h"

// Every triangle of a frame: at most two per leaf and one filler per split edge.
#define TERRAINRENDER_MAX_TRIANGLES (2 * TERRAINRENDER_MAX_EDGES)

// A square of the finest grid waiting to be refined. Corners run (nX, nY), (nX + nSize, nY), (nX +
// nSize, nY + nSize), (nX, nY + nSize), and side s joins corner s to corner (s + 1) & 3. The
// corners and edges are indices into the frame's pools, so neighbouring patches can hold the same
// edge record. That record may name its ends in the opposite direction to this patch's side.
struct TerrainPatch {
    int32 nX, nY, nSize;  // finest-grid cells
    // nLevel indexes the pyramid of map nMap: 0 is the whole map and each halving adds one. Both
    // change when PushPatch hands the patch to a finer map.
    uint8 nLevel, nMap;
    int32 anCorner[4];
    int32 anEdge[4];
};

static struct {
    TerrainVertex atVertex[TERRAINRENDER_MAX_VERTICES];
    // Indexed by material first, so the weights of one material lie in a single contiguous row
    // that tMesh.apvWeights can point to.
    float aavWeight[TERRAIN_MAX_MATERIALS][TERRAINRENDER_MAX_VERTICES + 3];
    TerrainEdge atEdge[TERRAINRENDER_MAX_EDGES];
    TerrainPatch atPatch[TERRAINRENDER_MAX_PATCHES];
    uint16 anTriangle[3 * TERRAINRENDER_MAX_TRIANGLES];
    uint16 anIndex[TERRAINRENDER_MAX_BATCHES * TERRAINRENDER_BATCH_INDICES];
    TerrainBatch atBatch[TERRAINRENDER_MAX_BATCHES];
    // The open batch for a key pair and pass, or -1. Passes 1 and 2 are keyed by material and map,
    // pass 3 by the map twice, so a map index must also stay below TERRAIN_MAX_MATERIALS. Batch
    // numbers must fit an int8.
    int8 aaaLookup[TERRAIN_MAX_MATERIALS][TERRAIN_MAX_MAPS][TERRAINRENDER_PASSES];
    int32 nVertices, nEdges, nPatches, nTriangles;
    TerrainRenderStats tStats;
    TerrainMesh tMesh;
    TerrainBatchDrawer pfDrawer;
    const TerrainDrawRecord* ptRecord;
    // The finest grid: first sample of the base map and the cell size, relative to the terrain.
    double vGridX, vGridY, vCellX, vCellY;
    Vector3 atPlane[4];  // the frustum's side planes through the camera (normals point inward)
} *terrainrender_pt;

// Valid only between TerrainRender_Alloc and TerrainRender_Shutdown; elsewhere the pointer is
// null.
#define R (*terrainrender_pt)

/*
==============================================================================
GRID SAMPLES
==============================================================================
*/

// The height of sample (j, i) of a map; one past the last row or column is extrapolated.
static float TerrainRender_MapHeight(const TerrainMap* ptMap, int32 j, int32 i) {
    // A map of w samples spans w cells, so the far corners of a patch ask for sample w, which is
    // not stored. Indices beyond that are clamped to w, which happens on the short side of a map
    // that is not square.
    int32 w = ptMap->nWidth, h = ptMap->nHeight;
    const float* pv = ptMap->pvHeights;
    j = j < 0 ? 0 : (j > w ? w : j);
    i = i < 0 ? 0 : (i > h ? h : i);
    auto at = [&](int32 jj, int32 ii) { return pv[(ii < 0 ? 0 : ii) * w + (jj < 0 ? 0 : jj)]; };
    if (j < w && i < h) return at(j, i);
    // Continues the slope of the last two samples: heights 10 and 14 at the end of a row give 18.
    // A map one sample wide repeats its single value.
    if (j == w && i < h) return w > 1 ? 2.0f * at(w - 1, i) - at(w - 2, i) : at(w - 1, i);
    if (i == h && j < w) return h > 1 ? 2.0f * at(j, h - 1) - at(j, h - 2) : at(j, h - 1);
    if (w < 2 || h < 2) return at(w - 1, h - 1);
    // The corner continues both slopes at once, as a plane through the last sample and its two
    // neighbours: 14 with neighbours 10 and 13 gives 42 - 23 = 19.
    return 3.0f * at(w - 1, h - 1) - at(w - 2, h - 1) - at(w - 1, h - 2);
}

// The map sample under a finest-grid point.
static void TerrainRender_MapSample(const TerrainMap* ptMap, int32 gx, int32 gy, int32* pj, int32* pi) {
    *pj = (gx - ptMap->nGridOffsetX) >> ptMap->nGridShift;
    *pi = (gy - ptMap->nGridOffsetY) >> ptMap->nGridShift;
}

// Materials cannot be extrapolated, so an index past the border takes the nearest stored sample.
// An ID outside the table becomes 0 because the result indexes the weight rows and the weight
// bits.
static uint8 TerrainRender_MapMaterial(const TerrainMap* ptMap, int32 j, int32 i) {
    if (!ptMap->pbMaterials) return 0;
    j = j < 0 ? 0 : (j >= ptMap->nWidth ? ptMap->nWidth - 1 : j);
    i = i < 0 ? 0 : (i >= ptMap->nHeight ? ptMap->nHeight - 1 : i);
    uint8 b = ptMap->pbMaterials[i * ptMap->nWidth + j];
    return b < TERRAIN_MAX_MATERIALS ? b : 0;
}

/*
==============================================================================
VERTICES
==============================================================================
*/

void TerrainRender_MorphVertex(const TerrainDrawRecord* ptRecord, int32 v, int32 a, int32 b, float m) {
    // Places vertex v between its two parents a and b according to the morph value m (0 to 1), so
    // a new vertex starts on the parents' line and grows to its true height instead of popping.
    // The parents must have been morphed already, since their heights and weights are read here.
    // Negative parents mark a root vertex.
    TerrainVertex* p = &R.atVertex[v];
    int isRoot = a < 0 || b < 0;
    // D is the share of the vertex's own material. It is complete at m = 0.5, when the height is
    // only half way.
    float D = isRoot ? 1.0f : fminf(1.0f, 2.0f * m);
    p->vZ = p->vTrueZ;
    if (a >= 0 && b >= 0 && m < 1.0f) {
        float vAverage = (R.atVertex[a].vZ + R.atVertex[b].vZ) * 0.5f;
        // Cosine easing from the parents' mean to the true height: parents at 100 and 200, true
        // height 190 and m = 0.5 give 150 + 40 * 0.5 = 170.
        p->vZ = (p->vTrueZ - vAverage) * (1.0f - cosf(m * (float)M_PI)) * 0.5f + vAverage;
    }
    const Terrain* ptTerrain = ptRecord->ptTerrain;
    p->isDiscarded = ptTerrain ? (uint8)Terrain_IsDiscarded(ptTerrain, p->vX, p->vY) : 0;
    float vDistance = ptRecord->tForward.vX * (p->vX - ptRecord->tCamera.vX) +
                      ptRecord->tForward.vY * (p->vY - ptRecord->tCamera.vY) +
                      ptRecord->tForward.vZ * (p->vZ - ptRecord->tCamera.vZ);
    // Equals e to the power of -(distance * density), with the distance taken along the view
    // direction rather than to the eye point. It uses vZ, so it has to follow the height morph.
    p->vFog = exp2f(-(float)M_LOG2E * vDistance * ptRecord->vFogDensity);
    // Cleared first because FillCrack morphs the same vertex a second time.
    p->nWeightBits = 0;
    for (int32 j = 0; j < TERRAIN_MAX_MATERIALS; j++) {
        // Each parent's weights add up to 1, so the inherited part adds up to 1 - D and the
        // vertex's total is again 1. With D = 0.5 and parents wholly of materials 2 and 3, each of
        // those gets 0.25 and the vertex's own material gets 0.5 more.
        float w = isRoot ? 0.0f : (R.aavWeight[j][a] + R.aavWeight[j][b]) * (1.0f - D) * 0.5f;
        R.aavWeight[j][v] = w;
        if (w > 0.0f) p->nWeightBits |= (uint16)(1u << j);
    }
    if (D > 0.0f) {
        R.aavWeight[p->bMaterial][v] += D;
        p->nWeightBits |= (uint16)(1u << p->bMaterial);
    }
}

// A new vertex at a finest-grid point, its height and material from the patch's map.
static int32 TerrainRender_NewVertex(int32 gx, int32 gy, const TerrainMap* ptMap) {
    // Refine tests for room before it divides a patch, so this holds for every midpoint. Fog,
    // weights and the discard flag are not set here; MorphVertex must follow before the vertex is
    // used in a triangle.
    QASSERT(R.nVertices < TERRAINRENDER_MAX_VERTICES);
    int32 v = R.nVertices++;
    TerrainVertex* p = &R.atVertex[v];
    int32 j, i;
    TerrainRender_MapSample(ptMap, gx, gy, &j, &i);
    p->nGridX = gx;
    p->nGridY = gy;
    p->vX = (float)(R.vGridX + gx * R.vCellX);
    p->vY = (float)(R.vGridY + gy * R.vCellY);
    p->vTrueZ = p->vZ = TerrainRender_MapHeight(ptMap, j, i);
    p->bMaterial = TerrainRender_MapMaterial(ptMap, j, i);
    return v;
}

// Makes the record of an undivided, untested edge. The order of the ends matters: when the edge is
// divided, nChild[0] touches nEnd[0] and nChild[1] touches nEnd[1].
static int32 TerrainRender_NewEdge(int32 a, int32 b) {
    // Room is checked before a patch is divided; running out here is a broken invariant.
    if (R.nEdges >= TERRAINRENDER_MAX_EDGES) Error_Fatal("TerrainRender_nNumEdges < TERRAINRENDER_MAX_EDGES");
    TerrainEdge* p = &R.atEdge[R.nEdges];
    p->nEnd[0] = a;
    p->nEnd[1] = b;
    p->nMid = -1;
    p->nChild[0] = p->nChild[1] = -1;
    p->nOpposite = -1;
    p->nMorph = 0;
    p->bFlags = 0;
    return R.nEdges++;
}

/*
==============================================================================
BATCHES
==============================================================================
*/

static void TerrainRender_DrawBatch(int32 nBatch);

// Before a batch of pass P is drawn, every open batch of a lower pass is, so that layers blend in
// their order.
static void TerrainRender_FlushBatch(int32 nBatch) {
    // The recursion goes strictly to lower passes, so it is never deeper than the pass number.
    // Batches of the same pass stay open, as they need no order among themselves here.
    int32 nPass = R.atBatch[nBatch].nPass;
    for (int32 p = 0; p < nPass; p++)
        for (int32 k = TERRAINRENDER_MAX_BATCHES - 1; k >= 0; k--)
            if (R.atBatch[k].isOpen && R.atBatch[k].nPass == p) TerrainRender_FlushBatch(k);
    if (R.atBatch[nBatch].isOpen) TerrainRender_DrawBatch(nBatch);
}

// Hands the batch to the drawer and frees its slot. The drawer gets pointers into the live pools,
// and the slot's index range is reused as soon as it returns.
static void TerrainRender_DrawBatch(int32 nBatch) {
    TerrainBatch* pt = &R.atBatch[nBatch];
    // Pass 3 is collected as usual but is neither drawn nor counted while the lightmap is out of
    // date.
    int isDropped = pt->nPass == 3 && R.ptRecord->isLightmapOutdated;
    if (!isDropped && pt->nIndices > 0) {
        if (R.pfDrawer) R.pfDrawer(pt, &R.anIndex[pt->nFirstIndex], R.ptRecord);
        R.tStats.anPassTriangles[pt->nPass] += pt->nIndices / 3;
        R.tStats.nBatchesDrawn++;
    }
    // The lookup is cleared only when it still names this batch, so a newer batch under the same
    // keys would keep its entry.
    if (R.aaaLookup[pt->bKey][pt->bKey2][pt->nPass] == nBatch) R.aaaLookup[pt->bKey][pt->bKey2][pt->nPass] = -1;
    pt->isOpen = 0;
    pt->nIndices = 0;
}

// Takes a free slot for the keys and enters it in the lookup. The caller must have closed any
// batch already open under the same keys, otherwise that one loses its lookup entry.
static int32 TerrainRender_OpenBatch(uint8 bKey, uint8 bKey2, int32 nPass) {
    int32 nFree = -1;
    for (int32 k = 0; k < TERRAINRENDER_MAX_BATCHES && nFree < 0; k++)
        if (!R.atBatch[k].isOpen) nFree = k;
    if (nFree < 0) {
        // All in use: the fullest goes first.
        int32 nFullest = 0;
        for (int32 k = 1; k < TERRAINRENDER_MAX_BATCHES; k++)
            if (R.atBatch[k].nIndices > R.atBatch[nFullest].nIndices) nFullest = k;
        // Goes through FlushBatch and not DrawBatch so that lower layers are drawn first. This can
        // free several slots, and the search below takes the first of them.
        TerrainRender_FlushBatch(nFullest);
        R.tStats.nEarlyBatches++;
        for (int32 k = 0; k < TERRAINRENDER_MAX_BATCHES && nFree < 0; k++)
            if (!R.atBatch[k].isOpen) nFree = k;
    }
    TerrainBatch* pt = &R.atBatch[nFree];
    // Each slot owns a fixed stretch of anIndex: slot 2 starts at 2 * TERRAINRENDER_BATCH_INDICES.
    pt->nFirstIndex = nFree * TERRAINRENDER_BATCH_INDICES;
    pt->nIndices = 0;
    pt->nPass = nPass;
    pt->bKey = bKey;
    pt->bKey2 = bKey2;
    // Inverted limits, so the first index added sets both. They then bound the vertices that the
    // batch refers to.
    pt->nLowest = 0xFFFF;
    pt->nHighest = 0;
    pt->isOpen = 1;
    R.aaaLookup[bKey][bKey2][nPass] = (int8)nFree;
    return nFree;
}

static void TerrainRender_AddToBatch(uint8 bKey, uint8 bKey2, int32 nPass, const uint16* pn) {
    int32 k = R.aaaLookup[bKey][bKey2][nPass];
    // A triangle is never spread over two batches. A batch with exactly three places left still
    // takes one; with fewer it is flushed, which also clears its lookup entry, and a new one is
    // opened.
    if (k < 0 || R.atBatch[k].nIndices > TERRAINRENDER_BATCH_INDICES - 3) {
        if (k >= 0) TerrainRender_FlushBatch(k);
        k = TerrainRender_OpenBatch(bKey, bKey2, nPass);
    }
    TerrainBatch* pt = &R.atBatch[k];
    for (int32 i = 0; i < 3; i++) {
        R.anIndex[pt->nFirstIndex + pt->nIndices++] = pn[i];
        if (pn[i] < pt->nLowest) pt->nLowest = pn[i];
        if (pn[i] > pt->nHighest) pt->nHighest = pn[i];
    }
}

// Records the triangle once in the mesh list and queues it once for each material present on its
// corners, plus once for pass 3. A triangle is left out only when all three corners are discarded,
// so the rim of a discarded area keeps its triangles.
static void TerrainRender_EmitTriangle(int32 a, int32 b, int32 c, uint8 nMap) {
    const TerrainVertex* p = R.atVertex;
    if (p[a].isDiscarded && p[b].isDiscarded && p[c].isDiscarded) return;
    if (R.nTriangles >= TERRAINRENDER_MAX_TRIANGLES) return;
    uint16 an[3] = {(uint16)a, (uint16)b, (uint16)c};
    memcpy(&R.anTriangle[3 * R.nTriangles++], an, sizeof(an));
    R.tStats.nTriangles++;
    // A material carried by just one corner still counts, since its weight fades to zero across
    // the triangle.
    uint16 nBits = p[a].nWeightBits | p[b].nWeightBits | p[c].nWeightBits;
    int isFirst = 1;
    for (int32 m = 0; m < R.ptRecord->nMaterials; m++) {
        uint8 bId = R.ptRecord->abMaterialOrder[m];
        if (!(nBits & (1u << bId))) continue;
        // The first material present goes to pass 1 and the others to pass 2. With the order 2, 0,
        // 5 and corners carrying 0 and 5, material 0 is drawn in pass 1 and 5 in pass 2. A
        // material that is not in the record's order is not drawn.
        TerrainRender_AddToBatch(bId, nMap, isFirst ? 1 : 2, an);
        isFirst = 0;
    }
    TerrainRender_AddToBatch(nMap, nMap, 3, an);
}

/*
==============================================================================
PATCHES
==============================================================================
*/

static int32 TerrainRender_Log2(uint32 n) {
    // Rounds down: 5 gives 2, and both 0 and 1 give 0.
    int32 l = 0;
    while (n > 1) n >>= 1, l++;
    return l;
}

// The z range of a patch from its map's pyramid cell, widened by its corners.
static int TerrainRender_IsCulled(const TerrainPatch* pt) {
    // Tests the patch's bounding box against the four side planes. The test is conservative: a box
    // is culled only when all eight corners lie behind one and the same plane, so some invisible
    // patches near the view's corners are kept.
    const TerrainMap* ptMap = Terrain_tMaps.aptMap[pt->nMap];
    // A patch of one cell or less cannot be divided further and costs two triangles at most, so it
    // is kept untested.
    if (pt->nSize <= (1 << ptMap->nGridShift)) return 0;
    float vMin = INFINITY, vMax = -INFINITY;
    for (int32 c = 0; c < 4; c++) {
        vMin = fminf(vMin, R.atVertex[pt->anCorner[c]].vTrueZ);
        vMax = fmaxf(vMax, R.atVertex[pt->anCorner[c]].vTrueZ);
    }
    if (pt->nLevel < ptMap->nPyramidLevels) {
        const TerrainPyramidLevel* ptLevel = &ptMap->atPyramid[pt->nLevel];
        // Turns the patch's position into a cell of the pyramid level. With offset 0, shift 1, nX
        // 96 and nSize 32, the patch is 16 cells wide (nCells 4), its first cell is 48, and 48 >>
        // 4 gives x = 3.
        int32 nCells = TerrainRender_Log2((uint32)(pt->nSize >> ptMap->nGridShift));
        int32 x = ((pt->nX - ptMap->nGridOffsetX) >> ptMap->nGridShift) >> nCells;
        int32 y = ((pt->nY - ptMap->nGridOffsetY) >> ptMap->nGridShift) >> nCells;
        if (x >= 0 && y >= 0 && x < ptLevel->nWidth && y < ptLevel->nHeight) {
            vMin = fminf(vMin, ptLevel->ptCells[y * ptLevel->nWidth + x].vMin);
            vMax = fmaxf(vMax, ptLevel->ptCells[y * ptLevel->nWidth + x].vMax);
        }
    }
    // Corners 0 and 2 are diagonal, so they give the x and y extent of the box.
    float x0 = R.atVertex[pt->anCorner[0]].vX, y0 = R.atVertex[pt->anCorner[0]].vY;
    float x1 = R.atVertex[pt->anCorner[2]].vX, y1 = R.atVertex[pt->anCorner[2]].vY;
    const Vector3& c = R.ptRecord->tCamera;
    for (const Vector3& n : R.atPlane) {
        int isAllOut = 1;
        for (int32 k = 0; k < 8 && isAllOut; k++) {
            float x = (k & 1) ? x1 : x0, y = (k & 2) ? y1 : y0, z = (k & 4) ? vMax : vMin;
            if (n.vX * (x - c.vX) + n.vY * (y - c.vY) + n.vZ * (z - c.vZ) >= 0.0f) isAllOut = 0;
        }
        if (isAllOut) return 1;
    }
    return 0;
}

// Pushes a patch unless it is culled; a cell that a finer map covers goes to that map instead.
static void TerrainRender_PushPatch(const TerrainPatch* ptIn) {
    // Works on a copy, because the map and level may change while corners and edges stay. Corners
    // made earlier keep the heights of the map they came from; vertices made by dividing this
    // patch sample the new map.
    TerrainPatch t = *ptIn;
    const TerrainMap* ptMap = Terrain_tMaps.aptMap[t.nMap];
    int32 nCells = t.nSize >> ptMap->nGridShift;
    int32 l = nCells > 0 ? TerrainRender_Log2((uint32)nCells) : 0;
    if (l < ptMap->nCoverageLevels) {
        int32 x = ((t.nX - ptMap->nGridOffsetX) >> ptMap->nGridShift) >> l;
        int32 y = ((t.nY - ptMap->nGridOffsetY) >> ptMap->nGridShift) >> l;
        if (x >= 0 && y >= 0 && x < ptMap->anCoverageWidth[l] && y < ptMap->anCoverageHeight[l]) {
            // The coverage cell of the patch's own size holds the index of the covering map, 0 for
            // none. An index past the list or a map without heights leaves the patch with its
            // present map.
            uint8 k = ptMap->apbCoverage[l][y * ptMap->anCoverageWidth[l] + x];
            if (k && k < Terrain_tMaps.nCount && Terrain_tMaps.aptMap[k]->pvHeights) {
                const TerrainMap* ptFine = Terrain_tMaps.aptMap[k];
                int32 nFineCells = t.nSize >> ptFine->nGridShift;
                int32 nMax = ptFine->nWidth > ptFine->nHeight ? ptFine->nWidth : ptFine->nHeight;
                t.nMap = k;
                // The level is counted anew in the finer map: a patch 8 cells wide in a map 64
                // cells wide is level log2(64 / 8) = 3. A patch smaller than one of its cells
                // takes the last level.
                t.nLevel = (uint8)(nFineCells > 0 ? TerrainRender_Log2((uint32)(nMax / (nFineCells ? nFineCells : 1)))
                                                  : ptFine->nPyramidLevels - 1);
            }
        }
    }
    // Must come after the change of map, since the culling reads the pyramid of t.nMap at
    // t.nLevel.
    if (TerrainRender_IsCulled(&t)) return;
    // With the stack full the patch is given up, not kept whole: nothing is emitted for it and it
    // is counted in nDroppedPatches.
    if (R.nPatches >= TERRAINRENDER_MAX_PATCHES) {
        R.tStats.nDroppedPatches++;
        return;
    }
    R.atPatch[R.nPatches++] = t;
    R.tStats.nPatches++;
}

// The split test of one edge: 0 not split, else its morph value (1 ... 65535) plus one.
static int32 TerrainRender_TestEdge(int32 a, int32 b, const TerrainPatch* pt) {
    // Compares the edge's length with its distance from the camera times a factor r. Unmorphed
    // heights are used, so the decision does not depend on how far the vertices have already
    // morphed.
    const TerrainVertex *A = &R.atVertex[a], *B = &R.atVertex[b];
    const Vector3& c = R.ptRecord->tCamera;
    double ax = A->vX - c.vX, ay = A->vY - c.vY, az = A->vTrueZ - c.vZ;
    double dx = B->vX - A->vX, dy = B->vY - A->vY, dz = B->vTrueZ - A->vTrueZ;
    double vLength2 = dx * dx + dy * dy + dz * dz;
    // The parameter of the edge point nearest to the camera, clamped to the ends; d is measured to
    // that point, so a long edge passing close by counts as near. An edge of no length uses its
    // first end.
    double t = vLength2 > 0.0 ? -(ax * dx + ay * dy + az * dz) / vLength2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    double px = ax + t * dx, py = ay + t * dy, pz = az + t * dz;
    double d = sqrt(px * px + py * py + pz * pz);
    const TerrainMap* ptMap = Terrain_tMaps.aptMap[pt->nMap];
    double e = 0.0;
    int32 j, i;
    TerrainRender_MapSample(ptMap, (A->nGridX + B->nGridX) / 2, (A->nGridY + B->nGridY) / 2, &j, &i);
    if (j >= 0 && i >= 0 && j < ptMap->nWidth && i < ptMap->nHeight) {
        double vMid = ptMap->pvHeights[i * ptMap->nWidth + j];
        double vScale = (double)(pt->nSize >> ptMap->nGridShift) * R.vCellX * (1 << Terrain_tMaps.aptMap[0]->nGridShift);
        // The roughness: how far the true height at the middle is from the straight edge, relative
        // to the patch size. A midpoint outside the map leaves it at 0.
        e = fabs((A->vTrueZ + B->vTrueZ) * 0.5 - vMid) / vScale;
    }
    // Roughness lowers r, so the edge splits farther away: e = 0.1 with vAdaption 20 halves r and
    // doubles the distance at which the same edge splits.
    double r = R.ptRecord->vQuality / (1.0 + e * R.ptRecord->vAdaption * 0.5);
    // An edge more than ten times as steep as both its x and y extents is left whole. The negated
    // form also rejects values that are not numbers.
    if (!(fabs(dz) <= 10.0 * fabs(dx) || fabs(dz) <= 10.0 * fabs(dy))) return 0;
    double vLimit2 = (d * r) * (d * r);
    // 4194304 is 2048 squared, so edges of 2048 units or less are not split, however near the
    // camera is.
    if (!(vLength2 > vLimit2) || !(vLength2 > 4194304.0)) return 0;
    // The morph starts at 0 exactly at the split limit and reaches 1 when the squared length is
    // three times the squared limit. At twice the squared limit m is 0.5 and the result is 32767 +
    // 1 = 32768. The added one keeps a split with morph 0 apart from no split.
    double m = vLimit2 > 0.0 ? (vLength2 / vLimit2 - 1.0) * 0.5 : 1.0;
    return (m >= 1.0 ? 65535 : (int32)(m * 65535.0)) + 1;
}

// Fills the gap between a straight side and the split one: a thin triangle per split (half) edge,
// its midpoint pulled 1 % toward the leaf's vertex across the edge. Halves not split yet are
// marked, so that whoever splits them later fills them.
static void TerrainRender_FillCrack(int32 nEdge, int32 nOpposite, uint8 nMap) {
    // Called from both sides: by a leaf whose edge is already divided, and by Refine when it
    // divides an edge that a leaf has used. The stored nOpposite lets the later call work without
    // the leaf's patch.
    TerrainEdge* pe = &R.atEdge[nEdge];
    if (pe->nMid < 0) {
        pe->bFlags |= TERRAINEDGE_SEEN_BY_LEAF;
        pe->nOpposite = nOpposite;
        return;
    }
    int32 a = pe->nEnd[0], b = pe->nEnd[1], m = pe->nMid;
    TerrainVertex* pm = &R.atVertex[m];
    const TerrainVertex *pa = &R.atVertex[a], *pb = &R.atVertex[b], *po = &R.atVertex[nOpposite];
    float mx = (pa->vX + pb->vX) * 0.5f, my = (pa->vY + pb->vY) * 0.5f;
    pm->vX = mx + (po->vX - mx) * 0.01f;
    pm->vY = my + (po->vY - my) * 0.01f;
    // The vertex has moved, so fog and the discard flag, which depend on its position, are
    // computed again along with height and weights. The edge's stored morph keeps the height rule
    // the same as at its creation.
    TerrainRender_MorphVertex(R.ptRecord, m, a, b, pe->nMorph / 65535.0f);
    // Wound as the leaf's triangles are (counter-clockwise seen from above).
    float vArea = (pb->vX - pa->vX) * (pm->vY - pa->vY) - (pb->vY - pa->vY) * (pm->vX - pa->vX);
    if (vArea >= 0.0f) TerrainRender_EmitTriangle(a, b, m, nMap);
    else TerrainRender_EmitTriangle(a, m, b, nMap);
    R.tStats.nFillers++;
    for (int32 h = 0; h < 2; h++)
        if (pe->nChild[h] >= 0) TerrainRender_FillCrack(pe->nChild[h], nOpposite, nMap);
}

// The half of a split edge that ends at vertex v.
static int32 TerrainRender_Half(int32 nEdge, int32 v) {
    // Needed because the two patches at an edge run along it in opposite directions, so a side's
    // first corner may be either end. v must be one of the ends; any other vertex yields the
    // second half.
    const TerrainEdge* pe = &R.atEdge[nEdge];
    return pe->nEnd[0] == v ? pe->nChild[0] : pe->nChild[1];
}

// Either emits the patch as two triangles or divides it into four and pushes them. One split side,
// or a split diagonal, is enough to divide the whole patch. Edge flags, midpoints and halves are
// left in the shared records for the neighbour that comes later.
static void TerrainRender_Refine(const TerrainPatch* pt) {
    const TerrainMap* ptMap = Terrain_tMaps.aptMap[pt->nMap];
    static const int32 anSideA[4] = {0, 1, 2, 3}, anSideB[4] = {1, 2, 3, 0};
    // Opposite corner of each side in the leaf's triangles (0,1,3) and (3,1,2).
    static const int32 anOpposite[4] = {3, 3, 1, 1};
    // Entries 0 to 3 belong to the sides and 4 to the diagonal from corner 1 to corner 3, each as
    // TestEdge returns it: 0 for no split, else morph plus one.
    int32 anMorph[5] = {0, 0, 0, 0, 0};
    int isAny = 0;
    // A patch no larger than one sample cell of its map has no further heights to show.
    int isDivisible = pt->nSize > (1 << ptMap->nGridShift);
    for (int32 s = 0; s < 5 && isDivisible; s++) {
        if (s < 4) {
            TerrainEdge* pe = &R.atEdge[pt->anEdge[s]];
            if (pe->bFlags & TERRAINEDGE_SPLIT) {
                anMorph[s] = pe->nMorph + 1;
            } else if (!(pe->bFlags & TERRAINEDGE_NOT_SPLIT)) {
                // The test depends on the patch's map and size, so two neighbours could judge the
                // same edge differently. The first result is therefore stored in the record and
                // the second patch reads it.
                anMorph[s] = TerrainRender_TestEdge(pt->anCorner[anSideA[s]], pt->anCorner[anSideB[s]], pt);
                pe->bFlags |= anMorph[s] ? TERRAINEDGE_SPLIT : TERRAINEDGE_NOT_SPLIT;
                if (anMorph[s]) pe->nMorph = (uint16)(anMorph[s] - 1);
            }
        } else {
            // The diagonal is the edge that the leaf's two triangles share. It is inside the
            // patch, so its result needs no record.
            anMorph[4] = TerrainRender_TestEdge(pt->anCorner[1], pt->anCorner[3], pt);
        }
        if (anMorph[s]) isAny = 1;
    }
    // A division needs up to five vertices and twelve edge records; without room the patch stays whole.
    if (isAny && (R.nVertices + 5 > TERRAINRENDER_MAX_VERTICES || R.nEdges + 12 > TERRAINRENDER_MAX_EDGES)) isAny = 0;
    if (!isAny) {
        for (int32 s = 0; s < 4; s++) {
            TerrainEdge* pe = &R.atEdge[pt->anEdge[s]];
            int32 nOpposite = pt->anCorner[anOpposite[s]];
            // The neighbour divided this edge earlier, so the gap is filled now. If it divides the
            // edge later, the flag and nOpposite set below let it do the filling itself.
            if (pe->bFlags & TERRAINEDGE_SPLIT_BY_PATCH) TerrainRender_FillCrack(pt->anEdge[s], nOpposite, pt->nMap);
            pe->bFlags |= TERRAINEDGE_SEEN_BY_LEAF;
            pe->nOpposite = nOpposite;
        }
        TerrainRender_EmitTriangle(pt->anCorner[0], pt->anCorner[1], pt->anCorner[3], pt->nMap);
        TerrainRender_EmitTriangle(pt->anCorner[3], pt->anCorner[1], pt->anCorner[2], pt->nMap);
        R.tStats.nLeaves++;
        return;
    }
    int32 anMid[4];
    for (int32 s = 0; s < 4; s++) {
        int32 e = pt->anEdge[s];
        int32 a = pt->anCorner[anSideA[s]], b = pt->anCorner[anSideB[s]];
        // Whichever patch comes first creates the midpoint and the halves; the second finds nMid
        // set and reuses them, which keeps both sides on the same vertices.
        if (R.atEdge[e].nMid < 0) {
            int32 gx = (R.atVertex[a].nGridX + R.atVertex[b].nGridX) / 2;
            int32 gy = (R.atVertex[a].nGridY + R.atVertex[b].nGridY) / 2;
            int32 m = TerrainRender_NewVertex(gx, gy, ptMap);
            // A side that is not split itself gets morph 0, so its midpoint lies at the mean
            // height of its ends and the side still looks straight.
            TerrainRender_MorphVertex(R.ptRecord, m, a, b, anMorph[s] ? (anMorph[s] - 1) / 65535.0f : 0.0f);
            TerrainEdge* pe = &R.atEdge[e];
            pe->nMid = m;
            int32 c0 = TerrainRender_NewEdge(pe->nEnd[0], m);
            int32 c1 = TerrainRender_NewEdge(m, R.atEdge[e].nEnd[1]);
            R.atEdge[e].nChild[0] = c0;
            R.atEdge[e].nChild[1] = c1;
            R.atEdge[e].bFlags |= TERRAINEDGE_SPLIT_BY_PATCH;
            // Has to follow the setting of nMid and nChild: FillCrack draws only when a midpoint
            // exists, and it goes on to mark the new halves for later splits.
            if (R.atEdge[e].bFlags & TERRAINEDGE_SEEN_BY_LEAF)
                TerrainRender_FillCrack(e, R.atEdge[e].nOpposite, pt->nMap);
        }
        anMid[s] = R.atEdge[e].nMid;
    }
    int32 gx = (R.atVertex[pt->anCorner[1]].nGridX + R.atVertex[pt->anCorner[3]].nGridX) / 2;
    int32 gy = (R.atVertex[pt->anCorner[1]].nGridY + R.atVertex[pt->anCorner[3]].nGridY) / 2;
    int32 C = TerrainRender_NewVertex(gx, gy, ptMap);
    // The centre morphs from corners 1 and 3, the ends of the leaf's diagonal, so at morph 0 it
    // lies on the surface that the two triangles had.
    TerrainRender_MorphVertex(R.ptRecord, C, pt->anCorner[1], pt->anCorner[3],
                              anMorph[4] ? (anMorph[4] - 1) / 65535.0f : 0.0f);
    int32 anInner[4];
    // Inner edge s joins the centre to the midpoint of side s and is shared by the two children
    // next to it.
    for (int32 s = 0; s < 4; s++) anInner[s] = TerrainRender_NewEdge(C, anMid[s]);
    const int32* c = pt->anCorner;
    const int32* E = pt->anEdge;
    int32 h = pt->nSize / 2;
    TerrainPatch aq[4];
    // Child q keeps the parent's corner q at its own place q, so the corner and side order holds
    // at every level. Child 0, for example, has corner 0, midpoint 0, the centre and midpoint 3.
    // Level and map are filled in below.
    aq[0] = {pt->nX, pt->nY, h, 0, 0, {c[0], anMid[0], C, anMid[3]},
             {TerrainRender_Half(E[0], c[0]), anInner[0], anInner[3], TerrainRender_Half(E[3], c[0])}};
    aq[1] = {pt->nX + h, pt->nY, h, 0, 0, {anMid[0], c[1], anMid[1], C},
             {TerrainRender_Half(E[0], c[1]), TerrainRender_Half(E[1], c[1]), anInner[1], anInner[0]}};
    aq[2] = {pt->nX + h, pt->nY + h, h, 0, 0, {C, anMid[1], c[2], anMid[2]},
             {anInner[1], TerrainRender_Half(E[1], c[2]), TerrainRender_Half(E[2], c[2]), anInner[2]}};
    aq[3] = {pt->nX, pt->nY + h, h, 0, 0, {anMid[3], C, anMid[2], c[3]},
             {anInner[3], anInner[2], TerrainRender_Half(E[2], c[3]), TerrainRender_Half(E[3], c[3])}};
    for (TerrainPatch& q : aq) {
        q.nLevel = (uint8)(pt->nLevel + 1);
        q.nMap = pt->nMap;
        TerrainRender_PushPatch(&q);
    }
}

/*
==============================================================================
THE FRAME
==============================================================================
*/

float TerrainRender_Quality(float vDetail, float vPlayerDetail, float vZoom) {
    // Smaller results mean a finer mesh, because TestEdge multiplies the distance by them. The
    // player's setting g runs from 0.5 at g = 0 to 0.15 at g = 1 whatever vDetail is; vDetail
    // bends the curve between, giving 0.25 at g = 0.5 and vDetail 0.25.
    float d = vDetail, g = vPlayerDetail;
    float q = g * ((1.3f - 4.0f * d) * g + (4.0f * d - 0.15f - 1.5f)) + 0.5f;
    // The factor grows slowly with the zoom: a zoom of 4 multiplies the result by about 1.74.
    if (vZoom != 1.0f) q *= powf(vZoom, 0.4f);
    return q;
}

static void TerrainRender_SetPlanes(const TerrainDrawRecord* pt) {
    // Side planes through the camera: right, left, top, bottom, normals pointing into the view.
    const Vector3 &f = pt->tForward, &r = pt->tRight, &u = pt->tUp;
    const float sx = pt->vTanHalfX, sy = pt->vTanHalfY;
    auto plane = [](const Vector3& a, float s, const Vector3& b) { return Vector3{a.vX * s + b.vX, a.vY * s + b.vY, a.vZ * s + b.vZ}; };
    // For a point z forward and x to the right the product is z * sx - x, which is not negative
    // while x <= z * sx. The normals are not of unit length, which is enough since the culling
    // looks at the sign alone.
    R.atPlane[0] = plane(f, sx, Vector3{-r.vX, -r.vY, -r.vZ});
    R.atPlane[1] = plane(f, sx, r);
    R.atPlane[2] = plane(f, sy, Vector3{-u.vX, -u.vY, -u.vZ});
    R.atPlane[3] = plane(f, sy, u);
}

// The pools, once; the mesh record points into them from the start, so the device side can read
// the vertices of a batch drawn while the frame is still being built.
static void TerrainRender_Alloc(void) {
    if (terrainrender_pt) return;
    // The parentheses zero the whole block, so the counts read as 0 before the first frame.
    terrainrender_pt = new std::remove_reference<decltype(R)>::type();
    R.tMesh.ptVertices = R.atVertex;
    R.tMesh.pnTriangles = R.anTriangle;
    R.tMesh.ptEdges = R.atEdge;
    for (int32 j = 0; j < TERRAIN_MAX_MATERIALS; j++) R.tMesh.apvWeights[j] = R.aavWeight[j];
}

// Builds the whole frame in one call and returns the number of batches drawn. pfDrawer may be
// null, in which case the mesh and the statistics are still made. ptRecord has to stay valid
// throughout, since batches can be drawn at any point of the build.
int32 TerrainRender_BuildFrame(const TerrainDrawRecord* ptRecord, TerrainBatchDrawer pfDrawer) {
    TerrainRender_Alloc();
    memset(&R.tStats, 0, sizeof(R.tStats));
    R.nVertices = R.nEdges = R.nPatches = R.nTriangles = 0;
    memset(R.atBatch, 0, sizeof(R.atBatch));
    // Filling with -1 bytes works because the entries are int8; a zero would name batch 0.
    memset(R.aaaLookup, -1, sizeof(R.aaaLookup));
    R.ptRecord = ptRecord;
    R.pfDrawer = pfDrawer;
    if (Terrain_tMaps.nCount == 0 || !Terrain_tMaps.aptMap[0]->pvHeights) return 0;
    const TerrainMap* ptBase = Terrain_tMaps.aptMap[0];
    double bx = ptBase->vCurWorldWidth * TERRAIN_METRE / ptBase->nWidth;
    double by = ptBase->vCurWorldHeight * TERRAIN_METRE / ptBase->nHeight;
    const Vector3d* ptOrigin = ptRecord->ptTerrain ? &ptRecord->ptTerrain->tPosition : nullptr;
    // From the map's centre back by half its width, then forward by half a cell to the first
    // sample, all relative to the terrain when the record names one.
    R.vGridX = ptBase->tCentre.vX - (ptOrigin ? ptOrigin->vX : 0.0) - ptBase->vCurWorldWidth * 2048.0 + bx * 0.5;
    R.vGridY = ptBase->tCentre.vY - (ptOrigin ? ptOrigin->vY : 0.0) - ptBase->vCurWorldHeight * 2048.0 + by * 0.5;
    R.vCellX = bx / (1 << ptBase->nGridShift);
    R.vCellY = by / (1 << ptBase->nGridShift);
    TerrainRender_SetPlanes(ptRecord);
    // The root is a square over the longer side, counted in finest cells: 64 samples with shift 2
    // give 256, which six halvings bring down to 4, one cell of the base map.
    int32 nSize = (ptBase->nWidth > ptBase->nHeight ? ptBase->nWidth : ptBase->nHeight) << ptBase->nGridShift;
    int32 anCorner[4] = {TerrainRender_NewVertex(0, 0, ptBase), TerrainRender_NewVertex(nSize, 0, ptBase),
                         TerrainRender_NewVertex(nSize, nSize, ptBase), TerrainRender_NewVertex(0, nSize, ptBase)};
    // The root corners have no parents, so they take their true height and full weight of their
    // own material.
    for (int32 v : anCorner) TerrainRender_MorphVertex(ptRecord, v, -1, -1, 1.0f);
    TerrainPatch tRoot = {0, 0, nSize, 0, 0, {anCorner[0], anCorner[1], anCorner[2], anCorner[3]}, {}};
    for (int32 s = 0; s < 4; s++) tRoot.anEdge[s] = TerrainRender_NewEdge(anCorner[s], anCorner[(s + 1) & 3]);
    TerrainRender_PushPatch(&tRoot);
    // Taking the newest patch first keeps the stack small: a division removes one patch and adds
    // at most four, so the stack grows by three per level and not with the number of leaves.
    while (R.nPatches > 0) {
        TerrainPatch t = R.atPatch[--R.nPatches];
        TerrainRender_Refine(&t);
    }
    // What is still open goes out in rising pass order, the same layering that FlushBatch keeps
    // during the build.
    for (int32 nPass = 0; nPass < TERRAINRENDER_PASSES; nPass++)
        for (int32 k = TERRAINRENDER_MAX_BATCHES - 1; k >= 0; k--)
            if (R.atBatch[k].isOpen && R.atBatch[k].nPass == nPass) TerrainRender_DrawBatch(k);
    R.tStats.nVertices = R.nVertices;
    R.tStats.nEdges = R.nEdges;
    R.tMesh.nVertices = R.nVertices;
    R.tMesh.nTriangles = R.nTriangles;
    R.tMesh.nEdges = R.nEdges;
    return R.tStats.nBatchesDrawn;
}

// Creates the pools if needed, so the pointer is valid even before TerrainRender_Init. The next
// BuildFrame overwrites the contents and Shutdown frees them.
const TerrainRenderStats* TerrainRender_GetStats(void) {
    TerrainRender_Alloc();
    return &R.tStats;
}

const TerrainMesh* TerrainRender_GetMesh(void) {
    TerrainRender_Alloc();
    return &R.tMesh;
}

/*
==============================================================================
THE TASK'S ENTER HANDLER AND THE METHOD
==============================================================================
*/

static struct {
    // The fallback camera in world coordinates, looking along +y with z up until SetCamera is
    // called. nMethod is the draw method's handle, -1 while there is none.
    Vector3d tPosition;
    Vector3 tRight, tUp, tForward;
    float vZoom;
    int32 nMethod;
} terrainrender_tCamera = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, -1};

void TerrainRender_SetCamera(const Vector3d* ptPosition, const Vector3* ptRight, const Vector3* ptUp,
                             const Vector3* ptForward, float vZoom) {
    terrainrender_tCamera.tPosition = *ptPosition;
    terrainrender_tCamera.tRight = *ptRight;
    terrainrender_tCamera.tUp = *ptUp;
    terrainrender_tCamera.tForward = *ptForward;
    terrainrender_tCamera.vZoom = vZoom;
}

void Terrain_EnterHandler(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    // A camera inside a building sees the ground only where a portal shows the outside.
    if (!World_isOutdoorVisible) return;
    // Relies on the Terrain structure beginning with its task part.
    Terrain* ptTerrain = reinterpret_cast<Terrain*>(ptQTask);
    Terrain_CollectMaps(ptTerrain);
    if (Terrain_tMaps.nCount == 0) return;
    TerrainDrawRecord t = {};
    t.ptTerrain = ptTerrain;
    // The view's camera when one is active (its axes are right, down, forward), else the one set
    // here.
    Vector3d p = terrainrender_tCamera.tPosition;
    t.tRight = terrainrender_tCamera.tRight;
    t.tUp = terrainrender_tCamera.tUp;
    t.tForward = terrainrender_tCamera.tForward;
    // A zoom of zero or less would break the divisions below, so it counts as 1. Zoom 1 gives
    // half-angle tangents of 1 and 0.75, a 4:3 view.
    float vZoom = terrainrender_tCamera.vZoom > 0.0f ? terrainrender_tCamera.vZoom : 1.0f;
    t.vTanHalfX = 1.0f / vZoom;
    t.vTanHalfY = 0.75f / vZoom;
    float vNear = (float)TERRAIN_METRE, vFar = 10000.0f * (float)TERRAIN_METRE;
    if (const TransContext* ptView = TransContext_IsActive() ? TransContext_GetActive() : nullptr) {
        const float* a = ptView->afAxes;
        p = ptView->tPosition;
        t.tRight = {a[0], a[1], a[2]};
        t.tUp = {-a[3], -a[4], -a[5]};
        t.tForward = {a[6], a[7], a[8]};
        t.vTanHalfX = ptView->vTanX;
        t.vTanHalfY = ptView->vTanY;
        int32 nLayer = ptView->nLayer == 0 ? 0 : 1;
        // The view's depth range is taken only when it is usable: MakeClip divides by vFar -
        // vNear.
        if (TransContext_GetWorldFar(nLayer) > TransContext_GetWorldNear(nLayer) && TransContext_GetWorldNear(nLayer) > 0.0f)
            vNear = TransContext_GetWorldNear(nLayer), vFar = TransContext_GetWorldFar(nLayer);
    }
    // The subtraction is done in double precision and then narrowed, so a terrain far from the
    // world's origin does not cost the camera its accuracy.
    t.tCamera = {(float)(p.vX - ptTerrain->tPosition.vX), (float)(p.vY - ptTerrain->tPosition.vY),
                 (float)(p.vZ - ptTerrain->tPosition.vZ)};
    t.vQuality = TerrainRender_Quality(ptTerrain->vDetail, Terrain_GetPlayerDetail(), vZoom);
    t.vAdaption = ptTerrain->vAdaption;
    t.isLightmapOutdated = ptTerrain->isLightmapOutdated;
    for (QTask* c = QTask_GetFirstChildOfType(ptQTask, TerrainMaterial_GetType()); c && t.nMaterials < TERRAIN_MAX_MATERIALS;
         c = QTask_GetNextSiblingOfType(c, TerrainMaterial_GetType())) {
        TerrainMaterial* ptMaterial = reinterpret_cast<TerrainMaterial*>(c);
        // The unsigned cast rejects negative IDs as well as large ones; the ID is used as an array
        // index right below.
        if ((uint32)ptMaterial->nID >= TERRAIN_MAX_MATERIALS) continue;
        t.aptMaterial[ptMaterial->nID] = ptMaterial;
        // The order of the child tasks becomes the layer order that EmitTriangle follows.
        t.abMaterialOrder[t.nMaterials++] = (uint8)ptMaterial->nID;
    }
    // Fog comes from the render state the global light sets; the vertex fog factor needs its density.
    float avFog[3];
    Render_GetFogColour(&avFog[0], &avFog[1], &avFog[2]);
    float vFogDistance = Render_GetFogDistance();
    t.isFog = vFogDistance > 0.0f;
    // At the fog distance the vertex factor is 1/e, about 0.37. Without fog the density is 0 and
    // the factor is 1 everywhere.
    t.vFogDensity = t.isFog ? 1.0f / (vFogDistance * (float)TERRAIN_METRE) : 0.0f;
    t.nFogColour = 0xFF000000u | ((uint32)(avFog[0] * 255.0f) << 16) | ((uint32)(avFog[1] * 255.0f) << 8) |
                   (uint32)(avFog[2] * 255.0f);
    TerrainRender_MakeClip(&t, vNear, vFar);
    Terrain_tMaps.ptTerrain = ptTerrain;
    // Must happen before the draw, because culling and the choice of finer maps read these tables.
    if (Terrain_tMaps.isPyramidOutdated) Terrain_BuildPyramids(ptTerrain);
    if (terrainrender_tCamera.nMethod >= 0 && RenderMode_GetLiveMethod(terrainrender_tCamera.nMethod))
        RenderMode_CallLive(terrainrender_tCamera.nMethod, &t);
}

void TerrainRender_MakeClip(TerrainDrawRecord* pt, float vNear, float vFar) {
    // (p - camera) in view space (right, up, forward), then a perspective of the record's angles
    // with depth 0 at vNear and 1 at vFar; row vectors, as the device takes them.
    const Vector3 *r = &pt->tRight, *u = &pt->tUp, *f = &pt->tForward;
    // q makes the depth come out right after the division by the forward distance: with vNear 1
    // and vFar 5 it is 1.25, so a point at 5 gets (5 * 1.25 - 1.25) / 5 = 1.
    float sx = 1.0f / pt->vTanHalfX, sy = 1.0f / pt->vTanHalfY, q = vFar / (vFar - vNear);
    const float aavView[3][3] = {{r->vX, u->vX, f->vX}, {r->vY, u->vY, f->vY}, {r->vZ, u->vZ, f->vZ}};
    for (int32 i = 0; i < 3; i++) {
        pt->aavClip[i][0] = aavView[i][0] * sx;
        pt->aavClip[i][1] = aavView[i][1] * sy;
        pt->aavClip[i][2] = aavView[i][2] * q;
        // The fourth column carries the forward distance, by which the device divides.
        pt->aavClip[i][3] = aavView[i][2];
    }
    const Vector3& c = pt->tCamera;
    for (int32 k = 0; k < 4; k++)
        pt->aavClip[3][k] = -(c.vX * pt->aavClip[0][k] + c.vY * pt->aavClip[1][k] + c.vZ * pt->aavClip[2][k]);
    // Follows the loop, which writes the whole row: the near offset applies to the depth column
    // alone.
    pt->aavClip[3][2] -= vNear * q;
}

// The record is the one that the enter handler keeps on its stack, so no pointer to it may be used
// after this call. Without shaders nothing is built and the statistics stay as they were.
int32 TerrainRender_Draw(void* pxRecord) {
    const TerrainDrawRecord* ptRecord = static_cast<const TerrainDrawRecord*>(pxRecord);
    if (!TerrainShaders_Exist()) return 0;
    TerrainRender_BeginDeviceFrame(ptRecord);
    TerrainRender_BuildFrame(ptRecord, TerrainRender_DrawBatchOnDevice);
    TerrainRender_EndDeviceFrame();
    return 0;
}

// The pools come first, and the method handle must exist before the enter handler can draw; until
// then that handler stops at its nMethod test.
void TerrainRender_Init(void) {
    TerrainRender_Alloc();
    terrainrender_tCamera.nMethod = RenderMode_CreateMethod("DrawTerrain");
    RenderMode_SetMethodAll(terrainrender_tCamera.nMethod, TerrainRender_Draw);
    // Default-pool buffers go with a lost device and come back after the reset.
    Direct3D_AddCreatedCallback(TerrainShaders_Create);
    Direct3D_AddResetCallback(TerrainShaders_Create);
    Direct3D_AddLostCallback(TerrainShaders_Release);
    Direct3D_AddReleasedCallback(TerrainShaders_Release);
}

// The callbacks go first so that no device event can create the shaders again; the explicit
// release then does what they no longer will. Pointers from GetStats and GetMesh are invalid
// afterwards.
void TerrainRender_Shutdown(void) {
    Direct3D_RemoveCreatedCallback(TerrainShaders_Create);
    Direct3D_RemoveResetCallback(TerrainShaders_Create);
    Direct3D_RemoveLostCallback(TerrainShaders_Release);
    Direct3D_RemoveReleasedCallback(TerrainShaders_Release);
    TerrainShaders_Release();
    if (terrainrender_tCamera.nMethod >= 0) RenderMode_FreeMethod(terrainrender_tCamera.nMethod);
    terrainrender_tCamera.nMethod = -1;
    delete terrainrender_pt;
    terrainrender_pt = nullptr;
}

// Returns -1 before TerrainRender_Init and after TerrainRender_Shutdown.
int32 TerrainRender_GetDrawMethod(void) { return terrainrender_tCamera.nMethod; }
