// Occlusion coverage buffer: the per-frame mask, its projection constants and the cell test that
// covers solid faces. Called by the render visit (world occluder slot) and by whoever tests cells;
// every write is clamped to the 64 x 48 grid.
#include "environment/occlusion.h"

#include <algorithm>
#include <cmath>

#include "render/transcontext.h"
#include "task/qtask.h"
#include "world/worldslots.h"

// Half-size of the unit (root) octree cell in world units: level L has half-size 2^(30-L).
#define OCCLUSION_UNIT_HALF 1073741824.0

static uint32 occlusion_aanMask[OCCLUSION_ROWS][2];
static uint16 occlusion_eDraw;
static double occlusion_vScaleX, occlusion_vScaleY;
static double occlusion_vExtentX, occlusion_vExtentY;
static double occlusion_aavUnitCorner[8][3];  // camera-space corners of the unit cell

// Corners of each face by corner index (bit 0: +x, bit 1: +y, bit 2: +z).
static const uint8 occlusion_aanFaceCorners[6][4] = {{6, 4, 2, 0}, {5, 7, 1, 3}, {4, 5, 0, 1},
                                                     {7, 6, 3, 2}, {0, 1, 2, 3}, {6, 7, 4, 5}};
// Where bit b of a face mask moves for each view octant.
static const uint8 occlusion_aanPermute[8][6] = {{0, 1, 2, 3, 4, 5}, {2, 3, 1, 0, 4, 5}, {1, 0, 3, 2, 4, 5},
                                                 {3, 2, 0, 1, 4, 5}, {1, 0, 2, 3, 4, 5}, {3, 2, 1, 0, 4, 5},
                                                 {0, 1, 3, 2, 4, 5}, {2, 3, 0, 1, 4, 5}};
static uint8 occlusion_anCornerMask[64];
static uint8 occlusion_aanRemap[8][64];

static void Occlusion_Clear(void) {
    for (auto& anRow : occlusion_aanMask) anRow[0] = anRow[1] = 0;
}

static void Occlusion_BuildTables(void) {
    for (uint32 m = 0; m < 64; m++) {
        uint8 nCorners = 0;
        for (int f = 0; f < 6; f++)
            if (m & (1u << f))
                for (int k = 0; k < 4; k++) nCorners = (uint8)(nCorners | (1u << occlusion_aanFaceCorners[f][k]));
        occlusion_anCornerMask[m] = nCorners;
        for (int o = 0; o < 8; o++) {
            uint8 n = 0;
            for (int b = 0; b < 6; b++)
                if (m & (1u << b)) n = (uint8)(n | (1u << occlusion_aanPermute[o][b]));
            occlusion_aanRemap[o][m] = n;
        }
    }
}

// The world's render visit updates the occluders first of all.
static const WorldSlots occlusion_tWorldSlots = [] {
    WorldSlots t{};
    t.pfOcclusionUpdate = Occlusion_Update;
    return t;
}();

void Occlusion_Init(void) {
    World_InstallSlots(&occlusion_tWorldSlots);
    occlusion_eDraw = QTask_NewQTaskEvent(QTask_GetBaseType(), "OcclusionDraw");
    Occlusion_Clear();
    Occlusion_BuildTables();
}

void Occlusion_Exit(void) {
    World_RemoveSlots(&occlusion_tWorldSlots);
    if (occlusion_eDraw) QTask_DeleteEvent(occlusion_eDraw);
    occlusion_eDraw = 0;
}

uint16 Occlusion_GetDrawEvent(void) { return occlusion_eDraw; }

void Occlusion_Update(void) {
    Occlusion_Clear();
    if (!TransContext_IsActive()) return;
    const TransContext* t = TransContext_GetActive();
    // A degenerate view (no field of view) keeps the previous scales rather than dividing by 0.
    if (!(t->vTanX > 0.0f) || !(t->vTanY > 0.0f)) return;
    occlusion_vScaleX = 32.0 / (1.2 * t->vTanX);
    occlusion_vScaleY = 24.0 / (1.2 * t->vTanY);
    const float* R = t->afAxes;
    double vMaxX = 0.0, vMaxY = 0.0;
    for (int c = 0; c < 8; c++) {
        double d[3];
        for (int a = 0; a < 3; a++) d[a] = ((c >> a) & 1) ? OCCLUSION_UNIT_HALF : -OCCLUSION_UNIT_HALF;
        for (int r = 0; r < 3; r++)
            occlusion_aavUnitCorner[c][r] = R[3 * r] * d[0] + R[3 * r + 1] * d[1] + R[3 * r + 2] * d[2];
        vMaxX = std::max(vMaxX, occlusion_aavUnitCorner[c][0]);
        vMaxY = std::max(vMaxY, occlusion_aavUnitCorner[c][1]);
    }
    occlusion_vExtentX = vMaxX * occlusion_vScaleX * 1.2;
    occlusion_vExtentY = vMaxY * occlusion_vScaleY * 1.2;
}

void Occlusion_Project(const double* avPoint, int32* pnColumn, int32* pnRow) {
    *pnColumn = Q_TruncToInt(avPoint[0] / avPoint[2] * occlusion_vScaleX + 32.0);
    *pnRow = Q_TruncToInt(avPoint[1] / avPoint[2] * occlusion_vScaleY + 24.0);
}

int32 Occlusion_IsCovered(int32 x, int32 y) {
    if ((uint32)x >= OCCLUSION_COLUMNS || (uint32)y >= OCCLUSION_ROWS) return 0;
    return (int32)((occlusion_aanMask[y][x >> 5] >> (x & 31)) & 1u);
}

// The bits of columns x0 .. x1-1 within one 32-bit word (0 <= x0 < x1 <= 32).
static uint32 Occlusion_WordBits(int32 x0, int32 x1) {
    uint32 nHigh = x1 >= 32 ? 0xFFFFFFFFu : ((1u << x1) - 1u);
    return nHigh & ~((1u << x0) - 1u);
}

// The bits of columns x0 .. x1-1 of word w (empty when the range misses the word).
static uint32 Occlusion_RangeInWord(int32 x0, int32 x1, int w) {
    int32 a = std::max(x0 - 32 * w, 0), b = std::min(x1 - 32 * w, 32);
    return a < b ? Occlusion_WordBits(a, b) : 0u;
}

static void Occlusion_Clamp(int32* x0, int32* x1, int32* y0, int32* y1) {
    *x0 = std::clamp(*x0, 0, OCCLUSION_COLUMNS);
    *x1 = std::clamp(*x1, 0, OCCLUSION_COLUMNS);
    *y0 = std::clamp(*y0, 0, OCCLUSION_ROWS);
    *y1 = std::clamp(*y1, 0, OCCLUSION_ROWS);
}

int32 Occlusion_TestRect(int32 x0, int32 x1, int32 y0, int32 y1) {
    Occlusion_Clamp(&x0, &x1, &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return 0;
    for (int32 y = y0; y < y1; y++)
        for (int w = 0; w < 2; w++) {
            uint32 nBits = Occlusion_RangeInWord(x0, x1, w);
            if ((occlusion_aanMask[y][w] & nBits) != nBits) return 1;
        }
    return 0;
}

// Sets columns x0 .. x1-1 of rows y0 .. y1-1, whole words where the range spans them.
static void Occlusion_SetRect(int32 x0, int32 x1, int32 y0, int32 y1) {
    Occlusion_Clamp(&x0, &x1, &y0, &y1);
    if (x0 >= x1) return;
    uint32 anBits[2] = {Occlusion_RangeInWord(x0, x1, 0), Occlusion_RangeInWord(x0, x1, 1)};
    for (int32 y = y0; y < y1; y++) {
        occlusion_aanMask[y][0] |= anBits[0];
        occlusion_aanMask[y][1] |= anBits[1];
    }
}

void Occlusion_CoverBox(const int32* anColumns, const int32* anRows) {
    int32 x0 = *std::min_element(anColumns, anColumns + 4), x1 = *std::max_element(anColumns, anColumns + 4);
    int32 y0 = *std::min_element(anRows, anRows + 4), y1 = *std::max_element(anRows, anRows + 4);
    Occlusion_SetRect(x0, x1, y0, y1);
}

// A bit is covered when its centre (x + 0.5, y + 0.5) lies inside or on the triangle. Each row
// intersects the three edges with its centre line; a horizontal edge on that line adds both of its
// ends. No division by a zero height: horizontal edges never interpolate.
void Occlusion_FillTriangle(const float* avA, const float* avB, const float* avC) {
    const float* apv[3] = {avA, avB, avC};
    for (const float* pv : apv)
        if (!std::isfinite(pv[0]) || !std::isfinite(pv[1])) return;
    double vMinY = std::min({avA[1], avB[1], avC[1]}), vMaxY = std::max({avA[1], avB[1], avC[1]});
    int32 y0 = (int32)std::clamp(std::ceil(vMinY - 0.5), 0.0, 48.0);
    int32 y1 = (int32)std::clamp(std::floor(vMaxY - 0.5), -1.0, 47.0);
    for (int32 y = y0; y <= y1; y++) {
        double yc = y + 0.5, vLeft = INFINITY, vRight = -INFINITY;
        for (int e = 0; e < 3; e++) {
            const float* p = apv[e];
            const float* q = apv[(e + 1) % 3];
            double py = p[1], qy = q[1];
            if (py == qy) {
                if (py == yc) {
                    vLeft = std::min({vLeft, (double)p[0], (double)q[0]});
                    vRight = std::max({vRight, (double)p[0], (double)q[0]});
                }
                continue;
            }
            if (yc < std::min(py, qy) || yc > std::max(py, qy)) continue;
            double x = p[0] + (q[0] - p[0]) * (yc - py) / (qy - py);
            vLeft = std::min(vLeft, x);
            vRight = std::max(vRight, x);
        }
        if (!(vLeft <= vRight)) continue;
        double x0 = std::clamp(std::ceil(vLeft - 0.5), 0.0, 64.0), x1 = std::clamp(std::floor(vRight - 0.5), -1.0, 63.0);
        if (x0 > x1) continue;
        Occlusion_SetRect((int32)x0, (int32)x1 + 1, y, y + 1);
    }
}

int32 Occlusion_TestCell(int32 nLevel, int32 nOctant, uint32 nFaceMask, const double* avCentre) {
    double vSize = std::ldexp(1.0, -nLevel);
    uint32 nMask = occlusion_aanRemap[nOctant & 7][nFaceMask & 63];
    if (nLevel < 10) nMask &= ~16u;
    if (!(avCentre[2] > 4.0)) return 1;
    int32 x, y;
    Occlusion_Project(avCentre, &x, &y);
    int isClearCentre = x >= 0 && x < OCCLUSION_COLUMNS && y >= 0 && y < OCCLUSION_ROWS && !Occlusion_IsCovered(x, y);
    if (isClearCentre) {
        if (!nMask) return 1;
    } else {
        int32 rx = Q_TruncToInt(occlusion_vExtentX / avCentre[2] * vSize);
        int32 ry = Q_TruncToInt(occlusion_vExtentY / avCentre[2] * vSize);
        // Saturating bounds: an enormous extent covers the whole grid, never wraps around.
        int64 ax0 = (int64)x - rx, ax1 = (int64)x + rx, ay0 = (int64)y - ry, ay1 = (int64)y + ry;
        auto Fit = [](int64 v) { return (int32)std::clamp<int64>(v, -1, 65); };
        if (!Occlusion_TestRect(Fit(ax0), Fit(ax1), Fit(ay0), Fit(ay1))) return 0;
        if (!nMask) return 1;
    }
    uint8 nCorners = occlusion_anCornerMask[nMask];
    int32 anX[8] = {}, anY[8] = {};
    for (int c = 0; c < 8; c++) {
        if (!(nCorners & (1u << c))) continue;
        double p[3];
        for (int a = 0; a < 3; a++) p[a] = avCentre[a] + vSize * occlusion_aavUnitCorner[c][a];
        if (!(p[2] > 0.0)) return 1;
        Occlusion_Project(p, &anX[c], &anY[c]);
    }
    for (int f = 0; f < 6; f++) {
        if (!(nMask & (1u << f))) continue;
        int32 anCols[4], anRows[4];
        for (int k = 0; k < 4; k++) {
            anCols[k] = anX[occlusion_aanFaceCorners[f][k]];
            anRows[k] = anY[occlusion_aanFaceCorners[f][k]];
        }
        Occlusion_CoverBox(anCols, anRows);
    }
    return 1;
}
