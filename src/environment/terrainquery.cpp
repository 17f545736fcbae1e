// Terrain queries: heights, normals, materials and light at a point, the editing tools' sampling,
// and the vertical probes and segment traces the world sends the terrain. Points are relative to
// the terrain's position unless a function says otherwise. Every float-to-integer conversion here
// truncates toward zero, as the grid coordinates are defined.
#include "environment/terrainquery.h"

#include <cfloat>
#include <cmath>

#include "base/error.h"
#include "environment/terrain.h"
#include "world/world.h"
#include "world/worldquery.h"

// Where a map's samples lie, relative to the terrain.
struct TerrainGrid {
    double vLeft, vBottom;  // the map's edge (not its first sample centre)
    // Zero for a grid without samples on that axis, so test the sides before dividing by these.
    double vCellX, vCellY;
    int32 nWidth, nHeight;
};

// Subtracts the position of the current terrain, so Terrain_tMaps.ptTerrain must be set before
// points relative to the terrain are looked up. Without a current terrain the grid stays in world
// coordinates.
static void Terrain_GetGrid(const TerrainMap* ptMap, TerrainGrid* pt) {
    const Terrain* ptTerrain = Terrain_tMaps.ptTerrain;
    double vOriginX = ptTerrain ? ptTerrain->tPosition.vX : 0.0, vOriginY = ptTerrain ? ptTerrain->tPosition.vY : 0.0;
    pt->nWidth = ptMap->nWidth;
    pt->nHeight = ptMap->nHeight;
    pt->vCellX = ptMap->nWidth ? ptMap->vCurWorldWidth * TERRAIN_METRE / ptMap->nWidth : 0.0;
    pt->vCellY = ptMap->nHeight ? ptMap->vCurWorldHeight * TERRAIN_METRE / ptMap->nHeight : 0.0;
    pt->vLeft = ptMap->tCentre.vX - vOriginX - ptMap->vCurWorldWidth * 2048.0;
    pt->vBottom = ptMap->tCentre.vY - vOriginY - ptMap->vCurWorldHeight * 2048.0;
}

// Strictly (or, isInclusive, inclusively) between the first and the last sample centre.
static int Terrain_GridHolds(const TerrainGrid* pt, double px, double py, int isInclusive) {
    // Sample n lies in the middle of its cell, at vLeft + (n + 0.5) * vCellX. Four samples with a
    // cell of 10 therefore run from 5 to 35, not from 0 to 40.
    double x0 = pt->vLeft + 0.5 * pt->vCellX, x1 = pt->vLeft + (pt->nWidth - 0.5) * pt->vCellX;
    double y0 = pt->vBottom + 0.5 * pt->vCellY, y1 = pt->vBottom + (pt->nHeight - 0.5) * pt->vCellY;
    if (isInclusive) return px >= x0 && px <= x1 && py >= y0 && py <= y1;
    return px > x0 && px < x1 && py > y0 && py < y1;
}

// The cell of a point and the fractions inside it, the coordinates clamped to the grid.
struct TerrainCell {
    int32 j0, j1, i0, i1;
    double fx, fy;
};

static double Terrain_ClampD(double v, double vHigh) { return v < 0.0 ? 0.0 : (v > vHigh ? vHigh : v); }

// Finds the four samples around a point. With a cell of 10 and the point 27 from the left edge, gx
// = 2.7 - 0.5 = 2.2, so j0 = 2, j1 = 3 and fx = 0.2. On or past the last centre j1 equals j0 and
// fx is 0, so interpolation returns the edge sample. The cell size must not be zero.
static void Terrain_GetCell(const TerrainGrid* pt, double px, double py, TerrainCell* ptCell) {
    double gx = Terrain_ClampD((px - pt->vLeft) / pt->vCellX - 0.5, pt->nWidth - 1);
    double gy = Terrain_ClampD((py - pt->vBottom) / pt->vCellY - 0.5, pt->nHeight - 1);
    ptCell->j0 = (int32)gx;
    ptCell->i0 = (int32)gy;
    ptCell->j1 = ptCell->j0 + 1 < pt->nWidth ? ptCell->j0 + 1 : pt->nWidth - 1;
    ptCell->i1 = ptCell->i0 + 1 < pt->nHeight ? ptCell->i0 + 1 : pt->nHeight - 1;
    ptCell->fx = gx - ptCell->j0;
    ptCell->fy = gy - ptCell->i0;
}

// Searches from the last map down, so an overlying map beats the ones before it. The base map is
// the fallback without a test: points beyond its edge also return 0 and are later clamped by
// Terrain_GetCell. Only an empty list gives -1.
int32 Terrain_FindMapAt(double px, double py) {
    if (Terrain_tMaps.nCount == 0) return -1;
    for (int32 k = Terrain_tMaps.nCount - 1; k >= 1; k--) {
        TerrainGrid tGrid;
        Terrain_GetGrid(Terrain_tMaps.aptMap[k], &tGrid);
        if (tGrid.nWidth && tGrid.nHeight && Terrain_GridHolds(&tGrid, px, py, 0)) return k;
    }
    return 0;
}

// The height-query triangle split: the diagonal (j1, i0)-(j0, i1).
static double Terrain_CellHeight(const float* pv, int32 w, const TerrainCell* c, int* pisUpper) {
    // The first digit is the column and the second the row: h10 is the sample at j1, i0.
    double h00 = pv[c->i0 * w + c->j0], h10 = pv[c->i0 * w + c->j1];
    double h01 = pv[c->i1 * w + c->j0], h11 = pv[c->i1 * w + c->j1];
    *pisUpper = (1.0 - c->fx) < c->fy;
    // Plane through h11, h01 and h10, measured back from the far corner. With h01 = 8, h10 = 4,
    // h11 = 20 and fx = fy = 0.75 it gives 20 - 12 * 0.25 - 16 * 0.25 = 13. Both planes agree on
    // the shared diagonal, so the surface has no step there.
    if (*pisUpper) return h11 + (h01 - h11) * (1.0 - c->fx) + (h10 - h11) * (1.0 - c->fy);
    return h00 + (h10 - h00) * c->fx + (h01 - h00) * c->fy;
}

// Takes and returns world coordinates, unlike the functions that work relative to the terrain. The
// result is 0 without a current terrain, and the terrain's own height when there is no map or the
// map has no heights. It uses the map list as last collected.
void Terrain_GetHeightAt(double* pvHeight, double vX, double vY) {
    const Terrain* ptTerrain = Terrain_tMaps.ptTerrain;
    *pvHeight = 0.0;
    if (!ptTerrain) return;
    double px = vX - ptTerrain->tPosition.vX, py = vY - ptTerrain->tPosition.vY;
    int32 k = Terrain_FindMapAt(px, py);
    if (k < 0 || !Terrain_tMaps.aptMap[k]->pvHeights) {
        *pvHeight = ptTerrain->tPosition.vZ;
        return;
    }
    TerrainGrid tGrid;
    TerrainCell tCell;
    Terrain_GetGrid(Terrain_tMaps.aptMap[k], &tGrid);
    Terrain_GetCell(&tGrid, px, py, &tCell);
    int isUpper;
    *pvHeight = Terrain_CellHeight(Terrain_tMaps.aptMap[k]->pvHeights, tGrid.nWidth, &tCell, &isUpper) +
                ptTerrain->tPosition.vZ;
}

// The corner nearest to the point.
static void Terrain_NearestCorner(const TerrainCell* c, int32* pj, int32* pi) {
    *pj = (int32)(c->fx + 0.5) ? c->j1 : c->j0;
    *pi = (int32)(c->fy + 0.5) ? c->i1 : c->i0;
}

// Chooses one of the four corner materials without blending, since the values are IDs. Four equal
// corners are settled first, because the tests below rely on the remaining corner being different.
static uint8 Terrain_CellMaterial(const uint8* pb, int32 w, const TerrainCell* c) {
    uint8 m00 = pb[c->i0 * w + c->j0], m10 = pb[c->i0 * w + c->j1];
    uint8 m01 = pb[c->i1 * w + c->j0], m11 = pb[c->i1 * w + c->j1];
    if (m00 == m10 && m00 == m01 && m00 == m11) return m00;
    double fx = c->fx, fy = c->fy;
    // Exactly one corner differs: it owns only its corner triangle, the majority the rest.
    if (m10 == m01 && m10 == m11) return fx + fy < 0.5 ? m00 : m10;
    // The border of a corner triangle joins the middles of the two edges next to that corner. For
    // the far corner, fx = fy = 0.8 sums to 1.6 and takes m11, while 0.7 and 0.7 sum to 1.4 and
    // stay with the majority.
    if (m00 == m10 && m00 == m01) return fx + fy > 1.5 ? m11 : m00;
    if (m00 == m01 && m00 == m11) return fx - fy > 0.5 ? m10 : m00;
    if (m00 == m10 && m00 == m11) return fy - fx > 0.5 ? m01 : m00;
    // Reached with two equal pairs or with three or more materials, where no single corner is the
    // odd one out.
    int32 j, i;
    Terrain_NearestCorner(c, &j, &i);
    return pb[i * w + j];
}

// Evaluates height, normal, material and light from the same cell. With no map or no heights it
// returns early and leaves the remaining outputs as they were, so callers preset them; *pnMap is
// set even when the map has no heights. The light goes to Terrain_tMaps.vLastLight instead of an
// output parameter.
void Terrain_QueryPoint(float* pvHeight, Vector3* ptNormal, uint8* pbMaterial, int32* pnMap, double px, double py) {
    int32 k = Terrain_FindMapAt(px, py);
    if (k < 0) return;
    *pnMap = k;
    const TerrainMap* ptMap = Terrain_tMaps.aptMap[k];
    if (!ptMap->pvHeights) return;
    TerrainGrid tGrid;
    TerrainCell c;
    Terrain_GetGrid(ptMap, &tGrid);
    Terrain_GetCell(&tGrid, px, py, &c);
    int32 w = tGrid.nWidth;
    int isUpper;
    *pvHeight = (float)Terrain_CellHeight(ptMap->pvHeights, w, &c, &isUpper);
    double h00 = ptMap->pvHeights[c.i0 * w + c.j0], h10 = ptMap->pvHeights[c.i0 * w + c.j1];
    double h01 = ptMap->pvHeights[c.i1 * w + c.j0], h11 = ptMap->pvHeights[c.i1 * w + c.j1];
    double nx, ny;
    // The normal must come from the triangle that gave the height, hence isUpper. Its x and y are
    // the negated slopes: a rise of 5 over a cell of 10 along x gives nx = -0.5.
    if (isUpper) nx = (h01 - h11) / tGrid.vCellX, ny = (h10 - h11) / tGrid.vCellY;
    else nx = -(h10 - h00) / tGrid.vCellX, ny = -(h01 - h00) / tGrid.vCellY;
    // The 1.0 is the z part before scaling, so the length is at least 1 and the division cannot
    // fail on flat ground.
    double vLength = sqrt(nx * nx + ny * ny + 1.0);
    *ptNormal = {(float)(nx / vLength), (float)(ny / vLength), (float)(1.0 / vLength)};
    *pbMaterial = ptMap->pbMaterials ? Terrain_CellMaterial(ptMap->pbMaterials, w, &c) : 0;
    int32 j, i;
    Terrain_NearestCorner(&c, &j, &i);
    // A map without light leaves 0 in vLastLight, so the value of an earlier query does not leak
    // into this one.
    if (!ptMap->isLightTexture || !ptMap->pnLight) {
        Error_Debug("\nlight at(%d,%d):no lightmap found", (int)j, (int)i);
        Terrain_tMaps.vLastLight = 0.0f;
        return;
    }
    uint32 n = ptMap->pnLight[i * w + j];
    // Averages the three low bytes and ignores the top one. The scale puts white at 2.0 and an
    // average of 51 at 0.4.
    int32 nAverage = (int32)(((n >> 16) & 0xFF) + ((n >> 8) & 0xFF) + (n & 0xFF)) / 3;
    Terrain_tMaps.vLastLight = (float)nAverage * 2.0f / 255.0f;
}

/*
==============================================================================
SAMPLING FOR THE EDITING TOOLS
==============================================================================
*/

// The map that sampling uses, or null.
static const TerrainMap* Terrain_SampleMap(double px, double py, const TerrainMap* ptBefore, int isInclusive,
                                           TerrainGrid* ptGrid) {
    // With ptBefore given, only the maps listed before it are searched, which yields the ground
    // underneath that map. A null ptBefore, or one that is not in the list, searches them all.
    int32 nEnd = Terrain_tMaps.nCount;
    for (int32 k = 0; ptBefore && k < Terrain_tMaps.nCount; k++)
        if (Terrain_tMaps.aptMap[k] == ptBefore) nEnd = k;
    for (int32 k = nEnd - 1; k >= 0; k--) {
        const TerrainMap* ptMap = Terrain_tMaps.aptMap[k];
        // Unlike Terrain_FindMapAt, this skips excluded maps and has no fallback to the base map,
        // so a point outside the usable maps finds nothing.
        if (ptMap->isExcluded || !ptMap->pvHeights) continue;
        Terrain_GetGrid(ptMap, ptGrid);
        if (Terrain_GridHolds(ptGrid, px, py, isInclusive)) return ptMap;
    }
    return nullptr;
}

// Plain bilinear interpolation of the cell's four samples, at(row, column) giving each.
template <typename Sample>
static double Terrain_Bilinear(const TerrainCell* c, Sample at) {
    // Blends along the columns in both rows, then between the rows. Samples 0 and 10 in the first
    // row and 20 and 30 in the second, with fx = 0.5 and fy = 0.25, give a = 5, b = 25 and a
    // result of 10.
    double a = at(c->i0, c->j0) + (at(c->i0, c->j1) - at(c->i0, c->j0)) * c->fx;
    double b = at(c->i1, c->j0) + (at(c->i1, c->j1) - at(c->i1, c->j0)) * c->fx;
    return a + (b - a) * c->fy;
}

// Includes points exactly on the first and last sample centres, which the other sampling functions
// leave out. Returns 0 when no map holds the point, which cannot be told apart from a real height
// of 0.
float Terrain_SampleHeightBilinear(double px, double py, const TerrainMap* ptBefore) {
    TerrainGrid g;
    const TerrainMap* ptMap = Terrain_SampleMap(px, py, ptBefore, 1, &g);
    if (!ptMap) return 0.0f;
    TerrainCell c;
    Terrain_GetCell(&g, px, py, &c);
    const float* pv = ptMap->pvHeights;
    int32 w = g.nWidth;
    return (float)Terrain_Bilinear(&c, [&](int32 i, int32 j) { return (double)pv[i * w + j]; });
}

// One Catmull-Rom segment through p0..p3 at t.
static double Terrain_CatmullRom(const double* p, double t) {
    // The curve runs from p1 at t = 0 to p2 at t = 1; the outer points shape only the slope. At t
    // = 0.5 the weights are -1, 9, 9, -1 over 16, so 0, 16, 16, 0 gives 18: the result can exceed
    // the samples.
    static const double M[4][4] = {{-0.5, 1.5, -1.5, 0.5}, {1, -2.5, 2, -0.5}, {-0.5, 0, 0.5, 0}, {0, 1, 0, 0}};
    double T[4] = {t * t * t, t * t, t, 1.0}, v = 0.0;
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 4; k++) v += T[r] * M[r][k] * p[k];
    return v;
}

// Interpolates four rows along x at fx, then the four results along y at fy. The cell lies between
// the second and third sample of each direction, which is why the indices start at i0 - 1 and j0 -
// 1.
float Terrain_SampleHeightBicubic(double px, double py, const TerrainMap* ptBefore) {
    TerrainGrid g;
    const TerrainMap* ptMap = Terrain_SampleMap(px, py, ptBefore, 0, &g);
    if (!ptMap) return 0.0f;
    TerrainCell c;
    Terrain_GetCell(&g, px, py, &c);
    double avRow[4];
    for (int32 r = 0; r < 4; r++) {
        // Repeats the border sample where the 4 x 4 block sticks out of the grid: with i0 = 0 the
        // rows are 0, 0, 1, 2.
        int32 i = (int32)fmax(0, fmin(g.nHeight - 1, c.i0 - 1 + r));
        double av[4];
        for (int32 k = 0; k < 4; k++) {
            int32 j = (int32)fmax(0, fmin(g.nWidth - 1, c.j0 - 1 + k));
            av[k] = ptMap->pvHeights[i * g.nWidth + j];
        }
        avRow[r] = Terrain_CatmullRom(av, c.fx);
    }
    return (float)Terrain_CatmullRom(avRow, c.fy);
}

uint8 Terrain_SampleMaterial(double px, double py, const TerrainMap* ptBefore) {
    TerrainGrid g;
    const TerrainMap* ptMap = Terrain_SampleMap(px, py, ptBefore, 0, &g);
    if (!ptMap || !ptMap->pbMaterials) return 0;
    // No half-cell shift here: truncating gives the sample whose own square holds the point. With
    // a cell of 10, a point at 27 takes sample 2, centred at 25. The indices cannot be negative,
    // because the map search has already placed the point beyond the first centre.
    int32 j = (int32)((px - g.vLeft) / g.vCellX), i = (int32)((py - g.vBottom) / g.vCellY);
    if (j >= g.nWidth) j = g.nWidth - 1;
    if (i >= g.nHeight) i = g.nHeight - 1;
    return ptMap->pbMaterials[i * g.nWidth + j];
}

// Writes three channels in the range 0 to 1, and black when there is no map or no light grid. This
// scale is not that of vLastLight, where white is 2.0.
void Terrain_SampleLight(float* pvRGB, double px, double py, const TerrainMap* ptBefore) {
    pvRGB[0] = pvRGB[1] = pvRGB[2] = 0.0f;
    TerrainGrid g;
    const TerrainMap* ptMap = Terrain_SampleMap(px, py, ptBefore, 0, &g);
    if (!ptMap || !ptMap->pnLight) return;
    TerrainCell c;
    Terrain_GetCell(&g, px, py, &c);
    const uint32* pn = ptMap->pnLight;
    int32 w = g.nWidth;
    for (int32 nChannel = 0; nChannel < 3; nChannel++) {
        // Shifts of 16, 8 and 0 pick the channels out of the packed texel in order; the top byte
        // is not read.
        int32 s = 16 - 8 * nChannel;
        pvRGB[nChannel] =
            (float)Terrain_Bilinear(&c, [&](int32 i, int32 j) { return (double)((pn[i * w + j] >> s) & 0xFF) / 255.0; });
    }
}

/*
==============================================================================
PROBES AND TRACES
==============================================================================
*/

// The world's material of a material ID: the QMaterial in the "Game material" slot.
static void* Terrain_GameMaterial(Terrain* ptTerrain, uint8 bMaterial) {
    TerrainMaterial* ptMaterial = Terrain_FindMaterial(ptTerrain, bMaterial);
    if (!ptMaterial || !ptTerrain->ptWorld) return nullptr;
    // The unsigned cast turns a negative slot into a huge number, so one comparison guards both
    // ends of the array.
    if ((uint32)ptMaterial->nGameMaterial >= TERRAIN_GAME_MATERIALS) return nullptr;
    return ptTerrain->ptWorld->apQMaterial[ptMaterial->nGameMaterial];
}

// The fields of a hit that the point query gives: normal, light and material.
static void Terrain_WriteSurface(Terrain* ptTerrain, TraceResult* ptResult, const Vector3* ptNormal, uint8 bMaterial) {
    // One vector serves as both the local and the world normal. The brightness comes from the
    // shared vLastLight, so this has to follow the Terrain_QueryPoint call for the same hit,
    // before another query overwrites it.
    ptResult->tLocalNormal = *ptNormal;
    ptResult->tNormal = *ptNormal;
    ptResult->vBrightness = Terrain_tMaps.vLastLight;
    ptResult->ptFrontMaterial = Terrain_GameMaterial(ptTerrain, bMaterial);
}

// Answers each segment as a vertical probe: the start gives x and y, and the end adds only its
// height as the other limit.
void Terrain_GetNextZHandler(QTask* ptQTask, void* pxContext) {
    Terrain* ptTerrain = reinterpret_cast<Terrain*>(ptQTask);
    TraceQuery* ptQuery = static_cast<TraceQuery*>(pxContext);
    // Set before the queries below, because Terrain_GetGrid takes the terrain position from it.
    Terrain_tMaps.ptTerrain = ptTerrain;
    Terrain_CollectMaps(ptTerrain);
    if (Terrain_tMaps.nCount == 0) return;
    for (int32 s = 0; s < ptQuery->nSegments; s++) {
        const Vector3d* ptStart = &ptQuery->patStarts[s];
        const Vector3d* ptEnd = &ptQuery->patEnds[s];
        double px = ptStart->vX - ptTerrain->tPosition.vX, py = ptStart->vY - ptTerrain->tPosition.vY;
        float vHeight = 0.0f;
        Vector3 tNormal = {0.0f, 0.0f, 1.0f};
        uint8 bMaterial = 0;
        int32 nMap = -1;
        Terrain_QueryPoint(&vHeight, &tNormal, &bMaterial, &nMap, px, py);
        // Terrain_QueryPoint leaves the preset height of 0 when the map has no heights, and that
        // must not be reported as ground.
        if (nMap < 0 || !Terrain_tMaps.aptMap[nMap]->pvHeights) continue;
        double g = vHeight + ptTerrain->tPosition.vZ;
        // Ordering the two heights lets the probe run up or down. From 100 to 0 with ground at 40,
        // the ground is in range and the distance is 60.
        double lo = fmin(ptStart->vZ, ptEnd->vZ), hi = fmax(ptStart->vZ, ptEnd->vZ);
        if (g < lo || g > hi) continue;
        if (Terrain_IsDiscarded(ptTerrain, ptStart->vX, ptStart->vY)) continue;
        TraceResult* ptResult = &ptQuery->patResults[s];
        double vDistance = fabs(ptStart->vZ - g);
        // The results may already hold a hit, so a new one is taken only when it is strictly
        // nearer; on a tie the earlier hit stays.
        if (ptResult->isHit && !(vDistance < ptResult->vDistance)) continue;
        ptResult->ptHitTask = ptQTask;
        ptResult->tHitPoint = {ptStart->vX, ptStart->vY, g};
        ptResult->isHit = 1;
        ptResult->vDistance = vDistance;
        ptResult->tLocalHitPoint = {(float)px, (float)py, vHeight};
        Terrain_WriteSurface(ptTerrain, ptResult, &tNormal, bMaterial);
    }
}

// Segment against triangle (a, b, c): the parameter t on the segment, or a negative value.
static double Terrain_HitTriangle(const double* o, const double* d, const double* a, const double* b, const double* c) {
    // The Möller-Trumbore test: solves for the barycentric u and v and the segment parameter t at
    // once, without a plane equation. The sign of vDet is not used to reject a hit, so both faces
    // count.
    double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    double vDet = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A zero determinant means the segment runs parallel to the triangle or the triangle has no
    // area; the divisions below need it to be non-zero.
    if (vDet == 0.0) return -1.0;
    double s[3] = {o[0] - a[0], o[1] - a[1], o[2] - a[2]};
    double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / vDet;
    // The limits are inclusive, so a hit exactly on the diagonal shared by two triangles counts
    // for both and does not slip through between them.
    if (u < 0.0 || u > 1.0) return -1.0;
    double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / vDet;
    if (v < 0.0 || u + v > 1.0) return -1.0;
    double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / vDet;
    return t >= 0.0 && t <= 1.0 ? t : -1.0;
}

// The nearest hit of the segment o + t·d (relative to the terrain) with the cell (j, i) of the
// map, or a negative value. The cell splits along the diagonal whose end heights differ less.
static double Terrain_HitCell(const TerrainMap* ptMap, const TerrainGrid* g, int32 j, int32 i, const double* o,
                              const double* d) {
    // Reads row i + 1 and column j + 1 without clamping, so the caller must keep j and i at most
    // the side minus 2.
    const float* pv = ptMap->pvHeights;
    int32 w = g->nWidth, j1 = j + 1, i1 = i + 1;
    auto corner = [&](int32 jj, int32 ii, double* p) {
        p[0] = g->vLeft + (jj + 0.5) * g->vCellX;
        p[1] = g->vBottom + (ii + 0.5) * g->vCellY;
        p[2] = pv[ii * w + jj];
    };
    double p00[3], p10[3], p01[3], p11[3];
    corner(j, i, p00), corner(j1, i, p10), corner(j, i1, p01), corner(j1, i1, p11);
    double t1, t2;
    // With p00 = 0, p11 = 10, p10 = 4 and p01 = 5 the differences are 10 and 1, so the cell splits
    // from p10 to p01. Terrain_CellHeight uses that split for every cell, so where the other one
    // is taken here, its height at the same point can differ from the hit.
    if (fabs(p00[2] - p11[2]) > fabs(p10[2] - p01[2])) {
        t1 = Terrain_HitTriangle(o, d, p00, p10, p01);
        t2 = Terrain_HitTriangle(o, d, p10, p11, p01);
    } else {
        t1 = Terrain_HitTriangle(o, d, p00, p10, p11);
        t2 = Terrain_HitTriangle(o, d, p00, p11, p01);
    }
    // A negative value marks a miss, so it has to be sorted out before the minimum is taken.
    if (t1 < 0.0) return t2;
    if (t2 < 0.0) return t1;
    return fmin(t1, t2);
}

// Clips the 2-D grid segment a + t·(b − a) to [0, w−1] x [0, h−1]; false when nothing is left.
static int Terrain_ClipSegment(double ax, double ay, double bx, double by, double vMaxX, double vMaxY, double* pt0,
                               double* pt1) {
    // The Liang-Barsky method: each border either raises the entry t0 or lowers the exit t1. From
    // ax = -2 to bx = 8 with vMaxX = 5, the left border gives t0 = 2 / 10 = 0.2 and the right one
    // t1 = 7 / 10 = 0.7.
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-(bx - ax), bx - ax, -(by - ay), by - ay};
    const double q[4] = {ax, vMaxX - ax, ay, vMaxY - ay};
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0.0) {
            // The segment runs parallel to this border: outside it nothing can be left, inside it
            // the border sets no limit.
            if (q[k] < 0.0) return 0;
            continue;
        }
        double r = q[k] / p[k];
        if (p[k] < 0.0) t0 = fmax(t0, r);
        else t1 = fmin(t1, r);
    }
    if (t0 > t1) return 0;
    *pt0 = t0, *pt1 = t1;
    return 1;
}

// Walks the cells the segment crosses in order and returns the nearest hit's parameter (on the
// whole segment), or a negative value.
static double Terrain_TraceMap(const TerrainMap* ptMap, const double* o, const double* d) {
    TerrainGrid g;
    Terrain_GetGrid(ptMap, &g);
    // A cell needs two samples on each axis, so a thinner grid has nothing to hit. This also rules
    // out the zero sides that would make the cell size 0 in the divisions below.
    if (g.nWidth < 2 || g.nHeight < 2 || !ptMap->pvHeights) return -1.0;
    // Changes to grid coordinates in which whole numbers are sample centres. The change is linear,
    // so a parameter t means the same place here and on the world segment, and hits can be
    // compared with cell borders.
    double ax = (o[0] - g.vLeft) / g.vCellX - 0.5, ay = (o[1] - g.vBottom) / g.vCellY - 0.5;
    double bx = (o[0] + d[0] - g.vLeft) / g.vCellX - 0.5, by = (o[1] + d[1] - g.vBottom) / g.vCellY - 0.5;
    double t0, t1;
    if (!Terrain_ClipSegment(ax, ay, bx, by, g.nWidth - 1, g.nHeight - 1, &t0, &t1)) return -1.0;
    double dx = bx - ax, dy = by - ay;
    double x = ax + dx * t0, y = ay + dy * t0;
    // Limits the start cell to the side minus 2, so a segment that enters exactly at the last
    // sample falls in the last cell.
    int32 j = (int32)fmin(fmax(floor(x), 0.0), g.nWidth - 2), i = (int32)fmin(fmax(floor(y), 0.0), g.nHeight - 2);
    int32 nStepX = dx > 0 ? 1 : (dx < 0 ? -1 : 0), nStepY = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    // The t at which the segment reaches the next column border, counted from its real start and
    // not from t0. With ax = 2.5, dx = 4 and j = 2 that is 0.5 / 4 = 0.125, and later borders
    // follow every 0.25. DBL_MAX on an axis without movement keeps that axis from being stepped.
    double vNextX = nStepX > 0 ? (j + 1 - ax) / dx : (nStepX < 0 ? (j - ax) / dx : DBL_MAX);
    double vNextY = nStepY > 0 ? (i + 1 - ay) / dy : (nStepY < 0 ? (i - ay) / dy : DBL_MAX);
    double vDeltaX = nStepX ? fabs(1.0 / dx) : DBL_MAX, vDeltaY = nStepY ? fabs(1.0 / dy) : DBL_MAX;
    double vBest = -1.0;
    // At most one cell per column and row crossed, plus the first.
    for (int32 n = 0; n < g.nWidth + g.nHeight; n++) {
        double t = Terrain_HitCell(ptMap, &g, j, i, o, d);
        if (t >= 0.0 && (vBest < 0.0 || t < vBest)) vBest = t;
        // Both next borders lie beyond the clipped end, so the cell just tested was the last one.
        if (vNextX > t1 && vNextY > t1) break;
        // Cells are walked in order: a hit before the next boundary is the nearest.
        if (vBest >= 0.0 && vBest <= fmin(vNextX, vNextY)) break;
        // Steps over whichever border comes first. When both are met at the same t the row moves
        // first, and the column follows on the next turn.
        if (vNextX < vNextY) {
            j += nStepX;
            vNextX += vDeltaX;
        } else {
            i += nStepY;
            vNextY += vDeltaY;
        }
        // Must come before the next Terrain_HitCell call, which relies on these limits for its
        // reads.
        if (j < 0 || i < 0 || j > g.nWidth - 2 || i > g.nHeight - 2) break;
    }
    return vBest;
}

// Traces every segment against every map and keeps the nearest visible hit per segment. The
// current terrain and the map list are set up first, because the grid and point lookups below use
// both.
void Terrain_TraceLinesHandler(QTask* ptQTask, void* pxContext) {
    Terrain* ptTerrain = reinterpret_cast<Terrain*>(ptQTask);
    TraceQuery* ptQuery = static_cast<TraceQuery*>(pxContext);
    Terrain_tMaps.ptTerrain = ptTerrain;
    Terrain_CollectMaps(ptTerrain);
    const Vector3d* ptOrigin = &ptTerrain->tPosition;
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
        for (int32 s = 0; s < ptQuery->nSegments; s++) {
            const Vector3d* a = &ptQuery->patStarts[s];
            const Vector3d* b = &ptQuery->patEnds[s];
            double o[3] = {a->vX - ptOrigin->vX, a->vY - ptOrigin->vY, a->vZ - ptOrigin->vZ};
            // Left unnormalised, so t runs from 0 at the start to 1 at the end; multiplying it by
            // the length gives the distance that is compared across objects.
            double d[3] = {b->vX - a->vX, b->vY - a->vY, b->vZ - a->vZ};
            double t = Terrain_TraceMap(Terrain_tMaps.aptMap[k], o, d);
            if (t < 0.0) continue;
            double h[3] = {o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t};
            double vDistance = t * sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            TraceResult* ptResult = &ptQuery->patResults[s];
            // This test comes before the map lookup, since a hit that is not nearer needs no
            // further work.
            if (ptResult->isHit && !(vDistance < ptResult->vDistance)) continue;
            // A finer map hides the coarse map below it.
            if (Terrain_FindMapAt(h[0], h[1]) != k) continue;
            ptResult->ptHitTask = ptQTask;
            // The trace ran relative to the terrain, so its position is added back for the world
            // point; the local point keeps the relative values.
            ptResult->tHitPoint = {h[0] + ptOrigin->vX, h[1] + ptOrigin->vY, h[2] + ptOrigin->vZ};
            ptResult->isHit = 1;
            ptResult->vDistance = vDistance;
            ptResult->tLocalHitPoint = {(float)h[0], (float)h[1], (float)h[2]};
            float vHeight = 0.0f;
            Vector3 tNormal = {0.0f, 0.0f, 0.0f};
            uint8 bMaterial = 0;
            int32 nMap = -1;
            // Supplies normal, material and light; the height it returns is not used, as the hit
            // point keeps the height found by the trace.
            Terrain_QueryPoint(&vHeight, &tNormal, &bMaterial, &nMap, h[0], h[1]);
            double vLength = sqrt((double)tNormal.vX * tNormal.vX + tNormal.vY * tNormal.vY + tNormal.vZ * tNormal.vZ);
            // A zero vector means the query did not set a normal; it is left alone instead of
            // being divided by zero.
            if (vLength > 0.0)
                tNormal = {(float)(tNormal.vX / vLength), (float)(tNormal.vY / vLength), (float)(tNormal.vZ / vLength)};
            Terrain_WriteSurface(ptTerrain, ptResult, &tNormal, bMaterial);
        }
    }
}
