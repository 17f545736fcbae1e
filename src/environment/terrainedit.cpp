// The terrain's editing tools (see terrainedit.h). Called by the update handlers of `Terrain` and
// `TerrainMap` when their push buttons are set, and by the tests. They read the relief through the
// sampling functions of terrainquery.h and write the map grids in place; the caller rebuilds the
// coverage and pyramids afterwards.
#include "environment/terrainedit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/random.h"
#include "app/taskparams.h"
#include "app/timer.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "environment/dirlight.h"
#include "environment/globallight.h"
#include "environment/lightmap.h"
#include "environment/terrainmap.h"
#include "environment/terrainquery.h"

// Where a map's samples lie relative to the terrain's position.
struct TerrainEditGrid {
    // The left and bottom edges of the map, not its first sample: sample (j, i) sits in the middle
    // of its cell, at vLeft + (j + 0.5) * vCellX and vBottom + (i + 0.5) * vCellY. All four are in
    // world units.
    double vLeft, vBottom, vCellX, vCellY;
};

// Uses the current size and centre, not the requested ones. The factor 2048 is half of
// TERRAIN_METRE, so metres times 2048 gives half the side in world units. The sample counts are
// divisors, so callers check them first.
static void TerrainEdit_GetGrid(const Terrain* ptTerrain, const TerrainMap* ptMap, TerrainEditGrid* pt) {
    pt->vCellX = ptMap->vCurWorldWidth * TERRAIN_METRE / ptMap->nWidth;
    pt->vCellY = ptMap->vCurWorldHeight * TERRAIN_METRE / ptMap->nHeight;
    pt->vLeft = ptMap->tCentre.vX - ptTerrain->tPosition.vX - ptMap->vCurWorldWidth * 2048.0;
    pt->vBottom = ptMap->tCentre.vY - ptTerrain->tPosition.vY - ptMap->vCurWorldHeight * 2048.0;
}

static int TerrainEdit_HasGrid(const TerrainMap* ptMap) {
    return ptMap->pvHeights && ptMap->nWidth > 0 && ptMap->nHeight > 0;
}

/*
==============================================================================
BRUSHES AND GENERATE
==============================================================================
*/

void Terrain_ApplyBrush(Terrain* ptTerrain, int32 nMode, int isPaint, double vRadius, double vAmount, double vExponent,
                        double vX, double vY, double vZ) {
    (void)vZ;
    // The negated comparison also turns away a radius that is not a number; the radius divides
    // below.
    if (nMode != TERRAIN_BRUSH_RAISE || isPaint || !(vRadius > 0.0)) return;
    double px = vX - ptTerrain->tPosition.vX, py = vY - ptTerrain->tPosition.vY;
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
        TerrainMap* ptMap = Terrain_tMaps.aptMap[k];
        if (!TerrainEdit_HasGrid(ptMap)) continue;
        TerrainEditGrid g;
        TerrainEdit_GetGrid(ptTerrain, ptMap, &g);
        // Fractional sample index of the brush centre. With cells of 4096 units, a point 6144
        // units from the left edge gives 6144 / 4096 - 0.5 = 1.0, the middle of sample 1.
        double gx = (px - g.vLeft) / g.vCellX - 0.5, gy = (py - g.vBottom) / g.vCellY - 0.5;
        double rx = vRadius / g.vCellX, ry = vRadius / g.vCellY;
        double j0 = std::floor(gx - rx), j1 = std::ceil(gx + rx), i0 = std::floor(gy - ry), i1 = std::ceil(gy + ry);
        // Lower bounds are only raised and upper bounds only lowered, so a brush beside the map
        // ends with a start above its end and the loops do nothing.
        j0 = j0 < 0 ? 0 : j0;
        i0 = i0 < 0 ? 0 : i0;
        j1 = j1 > ptMap->nWidth - 1 ? ptMap->nWidth - 1 : j1;
        i1 = i1 > ptMap->nHeight - 1 ? ptMap->nHeight - 1 : i1;
        for (int32 i = (int32)i0; i <= (int32)i1; i++)
            for (int32 j = (int32)j0; j <= (int32)j1; j++) {
                double dx = g.vLeft + (j + 0.5) * g.vCellX - px, dy = g.vBottom + (i + 0.5) * g.vCellY - py;
                double d = std::sqrt(dx * dx + dy * dy) / vRadius;
                // The loops cover a square around the round brush. Clamping keeps the cosine from
                // rising again in the corners, where the weight is 0 for a positive exponent.
                if (d > 1.0) d = 1.0;
                // The weight falls from 1 at the centre to 0 on the rim. Halfway out the cosine is
                // 0, leaving 0.5 to the power of the exponent: 0.25 for an exponent of 2, so
                // larger exponents give narrower peaks.
                double w = std::pow((std::cos(d * M_PI) + 1.0) / 2.0, vExponent);
                // The peak height is vAmount times the radius, so hills keep their proportions at
                // each size. Heights are added, so overlapping brushes pile up.
                ptMap->pvHeights[(size_t)i * ptMap->nWidth + j] += (float)(vAmount * vRadius * w);
            }
    }
}

// One draw of the generator of "Generate": 16 bits in [0, 1).
static double TerrainEdit_Draw(RandomState* ptRandom) { return Random_GetFloat(ptRandom); }

// Replaces the relief of all the terrain's maps with nBrushes random hills. The map list is
// collected first because Terrain_ApplyBrush walks it and raises each map the brush touches, which
// keeps coarse and fine maps in agreement.
void Terrain_Generate(Terrain* ptTerrain, uint32 t) {
    Terrain_tMaps.ptTerrain = ptTerrain;
    Terrain_CollectMaps(ptTerrain);
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
        TerrainMap* ptMap = Terrain_tMaps.aptMap[k];
        size_t n = (size_t)ptMap->nWidth * (size_t)ptMap->nHeight;
        // Brushes only add, so without this the hills would land on the old relief. Materials fall
        // back to ID 0.
        if (ptMap->pvHeights) memset(ptMap->pvHeights, 0, n * sizeof(float));
        if (ptMap->pbMaterials) memset(ptMap->pbMaterials, 0, n);
    }
    RandomState r;
    Random_Seed(&r, t);
    double hx = ptTerrain->vWorldWidth * 2048.0, hy = ptTerrain->vWorldHeight * 2048.0;
    const Vector3d& P = ptTerrain->tPosition;
    for (int32 n = 0; n < ptTerrain->nBrushes; n++) {
        // Four draws per brush in a fixed order: size, power, x, y. Changing the order or number
        // of draws changes the relief a seed produces.
        double r1 = TerrainEdit_Draw(&r), r2 = TerrainEdit_Draw(&r), r3 = TerrainEdit_Draw(&r), r4 = TerrainEdit_Draw(&r);
        // Squaring the draw favours small brushes: with sizes from 10 to 110, a draw of 0.5 gives
        // 10 + 0.25 * 100 = 35 rather than 60.
        double s = ptTerrain->vMinBrushSize + r1 * r1 * (ptTerrain->vMaxBrushSize - ptTerrain->vMinBrushSize);
        // The size is a diameter in metres, so 2048 units per metre yields the radius.
        double R = s * 2048.0;
        double p = ptTerrain->vMinBrushPower + r2 * (ptTerrain->vMaxBrushPower - ptTerrain->vMinBrushPower);
        // The draw moves the centre between one radius inside the left edge and one radius inside
        // the right edge, so a brush no wider than the terrain stays within it.
        double x = P.vX - hx + (2.0 * hx - 2.0 * R) * r3 + R;
        double y = P.vY - hy + (2.0 * hy - 2.0 * R) * r4 + R;
        Terrain_ApplyBrush(ptTerrain, TERRAIN_BRUSH_RAISE, 0, R, 0.1, p, x, y, P.vZ);
    }
    ptTerrain->isLightmapOutdated = 1;
}

/*
==============================================================================
RESAMPLE, SOFTEN, SYNCHRONIZE
==============================================================================
*/

static int32 TerrainEdit_PowerOfTwo(int32 n) {
    // Smallest power of two not below n, and 1 for n of 1 or less: 5 gives 8. The bound stops the
    // shift before it would overflow the signed type.
    int32 p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

// Rebuilds a map at its requested size and place from the terrain's present surface. The placement
// is first fitted to the base map's grid, then new grids are sampled, and only then are the old
// ones replaced. On a failed precondition the map is left untouched.
void TerrainMap_Resample(Terrain* ptTerrain, TerrainMap* ptBase, TerrainMap* ptMap, int isExcluded) {
    if (!ptTerrain || !ptBase || !TerrainEdit_HasGrid(ptBase) || ptMap->nMapWidth < 1 || ptMap->nMapHeight < 1 ||
        ptMap->nMapWidth > TERRAIN_MAX_MAP_SIZE || ptMap->nMapHeight > TERRAIN_MAX_MAP_SIZE)
        return;
    double bx = ptBase->vCurWorldWidth * TERRAIN_METRE / ptBase->nWidth;
    double by = ptBase->vCurWorldHeight * TERRAIN_METRE / ptBase->nHeight;
    if (!(bx > 0.0 && by > 0.0)) return;
    // A map smaller than one base cell still gets one: a size of 0 would divide by zero below.
    int32 nx = Q_TruncToInt(ptMap->vWorldWidth * TERRAIN_METRE / bx), ny = Q_TruncToInt(ptMap->vWorldHeight * TERRAIN_METRE / by);
    // The size in base cells is rounded up to a power of two. With base cells of 4 m, a request of
    // 50 m truncates to 12 cells, becomes 16, and the map will span 64 m.
    nx = nx < 1 ? 1 : TerrainEdit_PowerOfTwo(nx);
    ny = ny < 1 ? 1 : TerrainEdit_PowerOfTwo(ny);
    double Wx = nx * bx, Wy = ny * by;
    // Gives the map the base map's proportions by enlarging one side, never shrinking. For a
    // square base and a map of 64 by 128 m, a is 0.5 and the width becomes 128 m.
    double a = (Wx / Wy) / ((double)ptBase->vCurWorldWidth / ptBase->vCurWorldHeight);
    if (a <= 1.0) Wx = Wx / a;
    else Wy = Wy * a;
    double sx = Wx / ptMap->nMapWidth, sy = Wy / ptMap->nMapHeight;
    // L and B lie one base cell before the first base sample, so whole multiples of bx and by from
    // them fall on base samples.
    double L = ptBase->tCentre.vX - (ptBase->vCurWorldWidth * TERRAIN_METRE + bx) / 2.0;
    double B = ptBase->tCentre.vY - (ptBase->vCurWorldHeight * TERRAIN_METRE + by) / 2.0;
    // Moves the centre so that the new sample just right of it coincides with a base sample. With
    // L = 0, bx = 4 and sx = 1, a request of 9 gives trunc(9.5 / 4 + 0.5) = 2 and a centre of 7.5,
    // whose neighbouring sample at 8 is on the base grid.
    double kx = std::trunc((sx / 2.0 + ptMap->tPosition.vX - L) / bx + 0.5);
    double ky = std::trunc((sy / 2.0 + ptMap->tPosition.vY - B) / by + 0.5);
    Vector3d tCentre = {kx * bx - sx / 2.0 + L, ky * by - sy / 2.0 + B, ptTerrain->tPosition.vZ};
    int32 w = ptMap->nMapWidth, h = ptMap->nMapHeight;
    size_t n = (size_t)w * (size_t)h;
    // Separate buffers, because the sampling below may still read this map's old grid when it is
    // not excluded.
    float* pvHeights = static_cast<float*>(MEM_ALLOC((int32)(n * sizeof(float)), 4));
    uint8* pbMaterials = static_cast<uint8*>(MEM_ALLOC((int32)n, 4));
    uint8 wasExcluded = ptMap->isExcluded;
    // Set only for the sampling and restored afterwards; a map that was already excluded stays so
    // even when isExcluded is 0.
    ptMap->isExcluded = (uint8)(isExcluded ? 1 : wasExcluded);
    for (int32 i = 0; i < h; i++)
        for (int32 j = 0; j < w; j++) {
            double px = tCentre.vX - Wx / 2.0 + (j + 0.5) * sx - ptTerrain->tPosition.vX;
            double py = tCentre.vY - Wy / 2.0 + (i + 0.5) * sy - ptTerrain->tPosition.vY;
            pvHeights[(size_t)i * w + j] = Terrain_SampleHeightBicubic(px, py, nullptr);
            pbMaterials[(size_t)i * w + j] = Terrain_SampleMaterial(px, py, nullptr);
        }
    ptMap->isExcluded = wasExcluded;
    // Must come after the sampling and before the new pointers are stored: earlier it would take
    // away grids still being read, later it would free the new ones.
    TerrainMap_FreeBuffers(ptMap);
    ptMap->tCentre = tCentre;
    ptMap->vCurWorldWidth = (float)(Wx / TERRAIN_METRE);
    ptMap->vCurWorldHeight = (float)(Wy / TERRAIN_METRE);
    ptMap->nWidth = w;
    ptMap->nHeight = h;
    ptMap->pvHeights = pvHeights;
    ptMap->pbMaterials = pbMaterials;
    // The old light does not match the new sample positions, so the map starts fully lit in opaque
    // white until a light-map calculation fills it.
    ptMap->pnLight = static_cast<uint32*>(MEM_ALLOC((int32)(n * sizeof(uint32)), 4));
    for (size_t i = 0; i < n; i++) ptMap->pnLight[i] = 0xFFFFFFFFu;
    Texture_Alloc(&ptMap->tLightTexture, nullptr, 4 * w, w, h, TEXFORMAT_8888, 0, 0, ptMap->pnLight);
    ptMap->isLightTexture = 1;
    // Comes last because it needs the new heights and placement. It blends the outer 5 percent
    // into the surrounding terrain and does nothing for the terrain's first map.
    TerrainMap_SoftenEdges(ptMap, ptTerrain, 0.05f);
}

// The distance of (u, v) in the unit square to its nearest border.
static double TerrainEdit_BorderDistance(double u, double v) {
    // The diagonal u + v = 1 separates the left and bottom borders from the right and top ones,
    // and comparing u with v picks one of the pair. For (0.9, 0.4) the sum is 1.3 and u is larger,
    // so the result is 1 - 0.9 = 0.1.
    if (u + v <= 1.0) return u <= v ? u : v;
    return u <= v ? 1.0 - v : 1.0 - u;
}

// Calls pfBlend(index, px, py, f) for every sample of a map that is not the terrain's first, with
// its position relative to the terrain and its weight f (0 on the border, 1 from vEdgeSize of the
// map's size inwards); 0 when the map is the first or there is nothing to soften.
template <typename F>
static int TerrainEdit_ForEachEdgeSample(TerrainMap* ptMap, Terrain* ptTerrain, float vEdgeSize, F pfBlend) {
    if (!ptTerrain || ptMap->nWidth <= 0 || ptMap->nHeight <= 0 || !(vEdgeSize > 0.0f)) return 0;
    Terrain_tMaps.ptTerrain = ptTerrain;
    Terrain_CollectMaps(ptTerrain);
    // The first map covers the whole terrain and has no coarser map beneath it to blend into.
    if (Terrain_tMaps.nCount == 0 || Terrain_tMaps.aptMap[0] == ptMap) return 0;
    TerrainEditGrid g;
    TerrainEdit_GetGrid(ptTerrain, ptMap, &g);
    int32 w = ptMap->nWidth, h = ptMap->nHeight;
    for (int32 i = 0; i < h; i++)
        for (int32 j = 0; j < w; j++) {
            // Measured at sample middles, so even the outermost sample keeps some of its own
            // value: in a map 64 samples wide with an edge size of 0.05, it gets (0.5 / 64) /
            // 0.05, about 0.16.
            double f = TerrainEdit_BorderDistance((j + 0.5) / w, (i + 0.5) / h) / vEdgeSize;
            f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
            pfBlend((size_t)i * w + j, g.vLeft + (j + 0.5) * g.vCellX, g.vBottom + (i + 0.5) * g.vCellY, f);
        }
    return 1;
}

// Pulls the border heights towards the sampled terrain so that the patch meets its surroundings
// without a step. The result is written in place, so each further call blends the already blended
// edge again.
void TerrainMap_SoftenEdges(TerrainMap* ptMap, Terrain* ptTerrain, float vEdgeSize) {
    if (!TerrainEdit_HasGrid(ptMap)) return;
    TerrainEdit_ForEachEdgeSample(ptMap, ptTerrain, vEdgeSize, [&](size_t k, double px, double py, double f) {
        float* pv = &ptMap->pvHeights[k];
        double t = Terrain_SampleHeightBilinear(px, py, ptMap);
        *pv = (float)(t * (1.0 - f) + *pv * f);
    });
}

// Replaces the heights with those the terrain query returns at the same points. Placement,
// materials and light stay as they are.
void TerrainMap_SynchronizeHeights(TerrainMap* ptMap, Terrain* ptTerrain) {
    if (!ptTerrain || !TerrainEdit_HasGrid(ptMap)) return;
    TerrainEditGrid g;
    TerrainEdit_GetGrid(ptTerrain, ptMap, &g);
    int32 w = ptMap->nWidth, h = ptMap->nHeight;
    for (int32 i = 0; i < h; i++)
        for (int32 j = 0; j < w; j++)
            ptMap->pvHeights[(size_t)i * w + j] =
                Terrain_SampleHeightBilinear(g.vLeft + (j + 0.5) * g.vCellX, g.vBottom + (i + 0.5) * g.vCellY, nullptr);
}

void Terrain_SynchronizeMaps(Terrain* ptTerrain) {
    Terrain_tMaps.ptTerrain = ptTerrain;
    Terrain_CollectMaps(ptTerrain);
    TerrainMap* aptMaps[TERRAIN_MAX_MAPS];
    int32 nMaps = Terrain_tMaps.nCount;
    // A private copy, since the event sent in the loop runs task handlers that may collect the
    // shared list again.
    memcpy(aptMaps, Terrain_tMaps.aptMap, sizeof(aptMaps));
    for (int32 k = 0; k < nMaps; k++) {
        // Maps go in list order, and each is updated before the next one is sampled, so later maps
        // see the refreshed earlier ones.
        TerrainMap_SynchronizeHeights(aptMaps[k], ptTerrain);
        QTask_TriggerOptionalQTaskEvent(&aptMaps[k]->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    }
}

/*
==============================================================================
DEM IMPORT
==============================================================================
*/

#define DEM_RECORD 1024

// The text of a fixed field, or null when it lies past the end of the data.
static int TerrainEdit_Field(const uint8* pbData, int32 nSize, int64 nAt, int32 nWidth, char* zOut) {
    // The position is 64 bits wide so that record arithmetic cannot wrap before this check. zOut
    // needs nWidth + 1 bytes; the widest field read here is 24.
    if (nAt < 0 || nAt + nWidth > nSize) return 0;
    memcpy(zOut, pbData + nAt, (size_t)nWidth);
    zOut[nWidth] = 0;
    return 1;
}

// A decimal integer of a field (leading blanks, a sign, digits); 0 without digits.
static int64 TerrainEdit_ParseInt(const char* z) {
    while (*z == ' ') z++;
    int isNegative = *z == '-';
    if (*z == '-' || *z == '+') z++;
    // Digits are ignored once the value reaches 10^12, which keeps the accumulation far from
    // overflow.
    int64 n = 0;
    for (; *z >= '0' && *z <= '9'; z++)
        if (n < 1000000000000LL) n = n * 10 + (*z - '0');
    return isNegative ? -n : n;
}

// A decimal number of a field, read up to the first character that cannot belong to one.
static double TerrainEdit_ParseReal(const char* z) {
    while (*z == ' ') z++;
    char zNumber[32];
    size_t n = 0;
    // The end of the text is tested first because strchr would also match the terminating zero.
    // The character set keeps words such as "nan" from strtod.
    for (; *z && n + 1 < sizeof(zNumber) && strchr("0123456789+-.eE", *z); z++) zNumber[n++] = *z;
    zNumber[n] = 0;
    double v = strtod(zNumber, nullptr);
    // An exponent too large for a double gives infinity, which is turned into 0 here.
    return std::isfinite(v) ? v : 0.0;
}

// Writes elevations straight into the map's samples, one file column to one map column, without
// resampling. It returns 0 only before any height has changed; data that ends early still returns
// 1 with the heights read so far, and samples the file does not reach keep theirs.
int Terrain_ImportDEMData(TerrainMap* ptMap, const uint8* pbData, int32 nSize) {
    if (!pbData || nSize < DEM_RECORD || !TerrainEdit_HasGrid(ptMap)) return 0;
    char z[32];
    auto Int = [&](int64 nAt, int32 nWidth) {
        return TerrainEdit_Field(pbData, nSize, nAt, nWidth, z) ? TerrainEdit_ParseInt(z) : 0;
    };
    auto Real = [&](int64 nAt, int32 nWidth) {
        return TerrainEdit_Field(pbData, nSize, nAt, nWidth, z) ? TerrainEdit_ParseReal(z) : 0.0;
    };
    // 1248.4608 is 0.3048 * 4096, a foot in world units. Unit code 1 selects feet; any other value
    // counts as metres.
    double vGroundScale = Int(528, 6) == 1 ? 1248.4608 : 4096.0;
    double vElevationScale = Int(534, 6) == 1 ? 1248.4608 : 4096.0;
    double vSpacing = Real(816, 12) * vGroundScale;
    double vStep = Real(840, 12) * vElevationScale;
    int64 nProfiles = Int(852, 6) * Int(858, 6);
    // A missing or unreadable spacing field reads as 0 and would be a divisor in the next line.
    if (!(vSpacing > 0.0)) return 0;
    // Heights shrink or grow by the same factor as the horizontal spacing, which preserves slopes.
    // File samples 30 m apart placed on 15 m cells give 0.5, so a 200 m peak becomes 100 m.
    double k = (ptMap->vCurWorldWidth * TERRAIN_METRE / ptMap->nWidth) / vSpacing;
    // Record 0 is the file header; the first profile starts at record 1.
    int64 nRecord = 1;
    for (int64 p = 0; p < nProfiles; p++) {
        int64 nAt = nRecord * DEM_RECORD;
        if (nAt + 144 > nSize) break;
        int64 nRow = Int(nAt, 6), nColumn = Int(nAt + 6, 6), m = Int(nAt + 12, 6), n = Int(nAt + 18, 6);
        double vDatum = Real(nAt + 72, 24) * vElevationScale;
        // Without a positive count the start of the next profile cannot be worked out, so the
        // import ends.
        if (m < 1 || n < 1) break;
        // Elevations: 146 in the first record, 170 in each further one; each read is checked
        // against the end, so a count beyond the file stops there.
        int64 nCount = m * n;
        int64 nPos = nAt + 144;
        int isCut = 0;
        for (int64 e = 0; e < nCount; e++) {
            // A six-character elevation does not straddle two records. After 146 values the
            // position is 144 + 876 = 1020 in the first record, where only 4 bytes remain, so
            // reading goes on at 1024.
            if (nPos % DEM_RECORD + 6 > DEM_RECORD) nPos = (nPos / DEM_RECORD + 1) * DEM_RECORD;
            if (nPos + 6 > nSize) {
                isCut = 1;
                break;
            }
            int64 nValue = Int(nPos, 6);
            nPos += 6;
            // Values run along a column first, and the file counts from 1. With m = 3, nColumn = 5
            // and nRow = 1, value e = 4 lands in column 1 + 5 - 1 = 5 and row 1 + 1 - 1 = 1. The
            // read position has already advanced, so skipping a value outside the map keeps the
            // rest aligned.
            int64 c = e / m + nColumn - 1, r = e % m + nRow - 1;
            if (c < 0 || r < 0 || c >= ptMap->nWidth || r >= ptMap->nHeight) continue;
            ptMap->pvHeights[(size_t)r * ptMap->nWidth + (size_t)c] = (float)((nValue * vStep + vDatum) * k);
        }
        if (isCut) break;
        // Each profile begins on a fresh record, so the unused tail of the last one is passed
        // over.
        nRecord = nPos / DEM_RECORD + 1;
    }
    return 1;
}

int Terrain_ImportDEM(TerrainMap* ptMap, const char* zFile) {
    int32 nSize = 0;
    uint8* pbData = static_cast<uint8*>(File_Load(zFile, &nSize));
    if (!pbData) return 0;
    int isDone = Terrain_ImportDEMData(ptMap, pbData, nSize);
    File_Free(pbData);
    return isDone;
}

/*
==============================================================================
LIGHT MAPS
==============================================================================
*/

static TerrainLightGatherSlots terrainedit_tGather;

// The slots are copied, so the caller's structure need not outlive the call. Null empties them,
// which leaves only preview calculations available and ends a running full calculation at its next
// step.
void Terrain_SetLightGatherSlots(const TerrainLightGatherSlots* ptSlots) {
    terrainedit_tGather = ptSlots ? *ptSlots : TerrainLightGatherSlots{};
}

static int TerrainEdit_HasGather(void) {
    return terrainedit_tGather.pfBegin && terrainedit_tGather.pfGatherAt && terrainedit_tGather.pfEnd;
}

// The map's light texels into its texture again.
static void TerrainEdit_DownloadLight(TerrainMap* ptMap) {
    if (!ptMap->pnLight) return;
    // The previous texture is released first, as Texture_Alloc fills the same object; the flag
    // tells whether there is one.
    if (ptMap->isLightTexture) Texture_Free(&ptMap->tLightTexture);
    Texture_Alloc(&ptMap->tLightTexture, nullptr, 4 * ptMap->nWidth, ptMap->nWidth, ptMap->nHeight, TEXFORMAT_8888, 0,
                  0, ptMap->pnLight);
    ptMap->isLightTexture = 1;
}

void Terrain_SampleHeightAndNormal(const TerrainMap* ptMap, const Terrain* ptTerrain, int32 j, int32 i,
                                   float* pvHeight, Vector3* ptNormal) {
    int32 w = ptMap->nWidth, h = ptMap->nHeight;
    // Neighbours beyond the border repeat the edge sample, so on the border the difference spans
    // one cell instead of two.
    auto H = [&](int32 x, int32 y) {
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        return (double)ptMap->pvHeights[(size_t)y * w + x];
    };
    TerrainEditGrid g;
    TerrainEdit_GetGrid(ptTerrain, ptMap, &g);
    *pvHeight = (float)H(j, i);
    // For square cells nz is twice the cell size, the distance between the two neighbours. With
    // 4096-unit cells and a rise of 8192 in x, the vector is (-8192, 0, 8192), a 45 degree slope.
    // As nz is positive for real cells, the length cannot be 0.
    double nx = H(j - 1, i) - H(j + 1, i), ny = H(j, i - 1) - H(j, i + 1), nz = g.vCellX + g.vCellY;
    double l = std::sqrt(nx * nx + ny * ny + nz * nz);
    *ptNormal = {(float)(nx / l), (float)(ny / l), (float)(nz / l)};
}

// Only prepares the state; Terrain_LightmapStep does the work. A request during a running
// calculation is ignored.
void Terrain_StartLightmapCalculation(Terrain* ptTerrain, int isPreview) {
    TerrainLightCalc* c = &ptTerrain->tLightCalc;
    if (c->isBusy) return;
    if (!isPreview && !TerrainEdit_HasGather()) {
        Error_Warning("Terrain: the light gathering is not built; only preview lightmaps can be calculated");
        return;
    }
    Terrain_tMaps.ptTerrain = ptTerrain;
    Terrain_CollectMaps(ptTerrain);
    if (Terrain_tMaps.nCount == 0) return;
    c->isPreview = (uint8)(isPreview != 0);
    // Cleared at the start rather than the end, so a change such as Terrain_Generate during the
    // run can mark the light as outdated again.
    ptTerrain->isLightmapOutdated = 0;
    c->isBusy = 1;
    c->nMap = c->nDone = c->nColumn = c->nRow = 0;
    c->nTotal = 0;
    for (int32 k = 0; k < Terrain_tMaps.nCount; k++) {
        TerrainMap* ptMap = Terrain_tMaps.aptMap[k];
        if (!ptMap->pnLight) continue;
        memset(ptMap->pnLight, 0, (size_t)ptMap->nWidth * ptMap->nHeight * sizeof(uint32));
        c->nTotal += ptMap->nWidth * ptMap->nHeight;
    }
    c->nStartMs = (uint32)Timer_GetTime();
}

// The preview light of a surface facing n: each channel ((n . light, when positive) x the light's
// colour + ambient) / 2, at most 1.
static uint32 TerrainEdit_PreviewLight(const Vector3* n, const Dirlight* ptLight, const float* avAmbient) {
    double d = n->vX * ptLight->tDirection.vX + n->vY * ptLight->tDirection.vY + n->vZ * ptLight->tDirection.vZ;
    // The three components of the colour vector are read as consecutive floats.
    const float* avColour = &ptLight->tFront.vX;
    uint32 nTexel = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        double v = ((d > 0.0 ? d * avColour[k] : 0.0) + avAmbient[k]) * 0.5;
        v = v > 1.0 ? 1.0 : (v < 0.0 ? 0.0 : v);
        // Red goes to bit 16, green to 8 and blue to 0. With a dot product of 0.8, colour 1 and
        // ambient 0.2, the value is (0.8 + 0.2) * 0.5 = 0.5, stored as 127.
        nTexel |= (uint32)Q_TruncToInt(v * 255.0) << (16 - 8 * k);
    }
    return nTexel;
}

// Lights the next batch of texels of one map and remembers in tLightCalc where to go on. It has to
// be called repeatedly until isBusy is 0, with the mode passed at each call.
void Terrain_LightmapStep(Terrain* ptTerrain, int isPreview) {
    TerrainLightCalc* c = &ptTerrain->tLightCalc;
    if (!c->isBusy) return;
    isPreview = isPreview != 0;
    if (!isPreview && !TerrainEdit_HasGather()) {
        c->isBusy = 0;  // the slots were emptied while it ran
        return;
    }
    Terrain_tMaps.ptTerrain = ptTerrain;
    Terrain_CollectMaps(ptTerrain);
    // The list is collected anew at each step, so maps removed since the last one may leave the
    // index past its end.
    if (c->nMap >= Terrain_tMaps.nCount) {
        c->isBusy = 0;
        return;
    }
    // Texels per step: gathering light costs far more per texel than the preview formula.
    int32 nBudget = isPreview ? 16768 : 20;
    LightmapBuffer* ptBuffer = nullptr;
    if (!isPreview) {
        // Buffer and gathering session last for this one step. No return lies between here and the
        // matching pfEnd and Lightmap_FreeBuffer.
        ptBuffer = Lightmap_NewBuffer(64);
        const GlobalLight* ptGlobal = GlobalLight_GetCurrent();
        QTask* ptRoot = &ptTerrain->tObj.tQObj.tQTask;
        while (QTask_GetParent(ptRoot)) ptRoot = QTask_GetParent(ptRoot);
        if (ptGlobal)
            terrainedit_tGather.pfBegin(ptRoot, ptGlobal->vRadiosityIntensity, ptGlobal->vRadiosityGamma,
                                        ptGlobal->vRadiosityFadeout, ptGlobal->vRadiositySoftness, ptBuffer);
        else
            terrainedit_tGather.pfBegin(ptRoot, 0.0f, 1.0f, 1.0f, 0.18f, ptBuffer);
    }
    TerrainMap* ptMap = Terrain_tMaps.aptMap[c->nMap];
    const Dirlight* ptLight = Dirlight_GetCount() > 0 ? Dirlight_GetLight(0) : nullptr;
    float avAmbient[3] = {0.0f, 0.0f, 0.0f};
    GlobalLight_GetAmbientColour(avAmbient);
    int32 w = ptMap->nWidth, h = ptMap->nHeight;
    // Without a directional light or a needed grid the map is passed over, and its texels stay at
    // the 0 written at the start.
    if (ptMap->pnLight && ptMap->pvHeights && ptLight) {
        TerrainEditGrid g;
        TerrainEdit_GetGrid(ptTerrain, ptMap, &g);
        // Row and column live in tLightCalc, so the loops resume where they stopped. In a map 1024
        // wide, a preview step of 16768 texels does 16 rows and 384 texels, and the next step
        // starts at row 16, column 384.
        for (; c->nRow < h && nBudget > 0; c->nRow++, c->nColumn = 0) {
            for (; c->nColumn < w && nBudget > 0; c->nColumn++, nBudget--, c->nDone++) {
                int32 i = c->nRow, j = c->nColumn;
                float vHeight;
                Vector3 tNormal;
                Terrain_SampleHeightAndNormal(ptMap, ptTerrain, j, i, &vHeight, &tNormal);
                uint32* pn = &ptMap->pnLight[(size_t)i * w + j];
                if (isPreview) {
                    *pn = TerrainEdit_PreviewLight(&tNormal, ptLight, avAmbient);
                } else {
                    float vQuery;
                    Vector3 tQueryNormal;
                    uint8 bMaterial;
                    int32 nQueryMap;
                    // The gathering point is taken from the terrain query at the texel's position,
                    // then moved from terrain-relative to world coordinates.
                    double px = g.vLeft + (j + 0.5) * g.vCellX, py = g.vBottom + (i + 0.5) * g.vCellY;
                    Terrain_QueryPoint(&vQuery, &tQueryNormal, &bMaterial, &nQueryMap, px, py);
                    Vector3d tPoint = {px + ptTerrain->tPosition.vX, py + ptTerrain->tPosition.vY,
                                       (double)vQuery + ptTerrain->tPosition.vZ};
                    terrainedit_tGather.pfGatherAt(&tPoint, &tQueryNormal, pn);
                }
            }
            // Leaves before the outer loop's increment, which would reset the column and skip the
            // rest of the row. A budget that ends exactly with the row lets the increment happen.
            if (c->nColumn < w) break;  // the budget ran out inside the row
        }
    } else {
        c->nRow = h;  // nothing to light: the map is done
    }
    // The step's last texel arrives with the end of its gathering, before the map is softened.
    if (!isPreview) {
        terrainedit_tGather.pfEnd(0);
        Lightmap_FreeBuffer(ptBuffer);
    }
    // Softening waits until the whole map is lit. Maps run in list order, so the earlier, coarser
    // maps have their light by the time a later patch blends its edge.
    if (c->nRow >= h) {
        TerrainMap_SoftenLightmapEdges(ptMap, ptTerrain, 0.1f);
        c->nColumn = c->nRow = 0;
        if (++c->nMap >= Terrain_tMaps.nCount) c->isBusy = 0;
    }
    // Sent after each step, so a partly lit map already shows its progress.
    TerrainEdit_DownloadLight(ptMap);
}

void TerrainMap_SoftenLightmapEdges(TerrainMap* ptMap, Terrain* ptTerrain, float vEdgeSize) {
    if (!ptMap->pnLight) return;
    int isSoftened = TerrainEdit_ForEachEdgeSample(ptMap, ptTerrain, vEdgeSize, [&](size_t k, double px, double py, double f) {
        float avTarget[3];
        Terrain_SampleLight(avTarget, px, py, ptMap);
        uint32* pn = &ptMap->pnLight[k];
        uint32 nOut = 0xFF000000u;
        for (int c = 0; c < 3; c++) {
            int32 s = 16 - 8 * c;
            // Old and target light are mixed per channel on a scale of 255. A target of 1.0 over
            // an old value of 64 with f = 0.25 gives 191.25 + 16 = 207.25, stored as 207.
            double v = avTarget[c] * 255.0 * (1.0 - f) + (double)((*pn >> s) & 0xFF) * f;
            nOut |= (uint32)Q_TruncToInt(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v)) << s;
        }
        *pn = nOut;
    });
    // The texture is rebuilt only if texels were written, which is not the case for the terrain's
    // first map.
    if (isSoftened) TerrainEdit_DownloadLight(ptMap);
}
