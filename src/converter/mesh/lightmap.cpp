// Lightmap models: charts, their rotation and size, the packing onto pages, and the render mesh
// of groups by texture, page and material values, for the model writer of "ConvertLightmapDirect3D".
// Invariant: each search gives the result of the plain search it replaces (lightmap.h).
#include "converter/mesh/lightmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/error.h"
#include "base/rgx.h"
#include "converter/mesh/meshconv.h"
#include "converter/zarvelapi.h"
#include "converter/zvreport.h"
#include "converter/zvwriter.h"
#include "task/qtask.h"

// How the searches keep to the plain ones: charts are closed sets (a flood reaches the same faces
// in any order), positions are tried in the same shell order with runs of blocked positions
// stepped over, and the vertex cache's next face is the first of the fewest misses, found among
// the faces that touch the cache.

#define LIGHTMAP_PI 3.14159265358979f
#define LIGHTMAP_ROTATIONS 32
#define LIGHTMAP_SEAM_TOLERANCE 0.00001f
#define LIGHTMAP_VERTEX_TOLERANCE 0.0001f
#define LIGHTMAP_ROW_WORDS (LIGHTMAP_PAGE_SIZE / 64)

/*
==============================================================================
CHARTS
==============================================================================
*/

static void Lightmap_FaceNormal(const Convert* ptConvert, const InternalFace* ptFace, float* tNormal) {
    const float* p0 = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[0]].tPosition;
    const float* p1 = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[1]].tPosition;
    const float* p2 = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[2]].tPosition;
    float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    tNormal[0] = a[1] * b[2] - a[2] * b[1];
    tNormal[1] = a[2] * b[0] - a[0] * b[2];
    tNormal[2] = a[0] * b[1] - a[1] * b[0];
    float vLength = sqrtf(tNormal[0] * tNormal[0] + tNormal[1] * tNormal[1] + tNormal[2] * tNormal[2]);
    // A face without area keeps a zero normal, which makes a right angle with every face.
    if (vLength > 0.0f)
        for (int32 k = 0; k < 3; k++) tNormal[k] /= vLength;
}

static int Lightmap_SameUV(const float* a, const float* b) {
    return fabsf(a[0] - b[0]) <= LIGHTMAP_SEAM_TOLERANCE && fabsf(a[1] - b[1]) <= LIGHTMAP_SEAM_TOLERANCE;
}

// Which side of the line through p and q (texture coordinates) r lies on. The axis is chosen by
// the signed components as described, so a line running toward smaller u compares in u even when
// level; the division then gives an infinity whose sign still tells the sides apart.
static int Lightmap_Side(const float* p, const float* q, const float* r) {
    float du = q[0] - p[0], dv = q[1] - p[1];
    if (du <= dv) return r[0] > p[0] + (r[1] - p[1]) * du / dv;
    return r[1] > p[1] + (r[0] - p[0]) * dv / du;
}

// Whether G joins the chart of F across a shared edge: same material, the edge's corners the same
// vertices with the same texture coordinates, normals within the angle limit, and the third
// corners on opposite sides of the edge in texture space.
static int Lightmap_Joins(const InternalFace* F, const InternalFace* G, const float* tNormalF, const float* tNormalG,
                          int isAlpha) {
    if (F->iMaterial != G->iMaterial) return 0;
    int isAngleChecked = 0, isAngleOk = 0;
    for (int32 i = 0; i < 3; i++) {
        int32 i1 = (i + 1) % 3;
        for (int32 j = 0; j < 3; j++) {
            int32 j1 = (j + 1) % 3;
            int isShared = 0;
            if (F->aiVertex[i] == G->aiVertex[j] && F->aiVertex[i1] == G->aiVertex[j1])
                isShared = Lightmap_SameUV(F->atUV[i], G->atUV[j]) && Lightmap_SameUV(F->atUV[i1], G->atUV[j1]);
            else if (F->aiVertex[i] == G->aiVertex[j1] && F->aiVertex[i1] == G->aiVertex[j])
                isShared = Lightmap_SameUV(F->atUV[i], G->atUV[j1]) && Lightmap_SameUV(F->atUV[i1], G->atUV[j]);
            if (!isShared) continue;
            if (!isAngleChecked) {
                float vDot = tNormalF[0] * tNormalG[0] + tNormalF[1] * tNormalG[1] + tNormalF[2] * tNormalG[2];
                vDot = std::max(-1.0f, std::min(1.0f, vDot));
                isAngleOk = acosf(vDot) <= (isAlpha ? 0.04f : 0.4f) * LIGHTMAP_PI;
                isAngleChecked = 1;
            }
            if (!isAngleOk) return 0;
            const float* p = F->atUV[i];
            const float* q = F->atUV[i1];
            if (p[0] == q[0] && p[1] == q[1]) continue;
            if (Lightmap_Side(p, q, F->atUV[(i + 2) % 3]) != Lightmap_Side(p, q, G->atUV[(j + 2) % 3])) return 1;
        }
    }
    return 0;
}

int Lightmap_FacesJoin(const Convert* ptConvert, const InternalFace* F, const InternalFace* G) {
    float tNormalF[3], tNormalG[3];
    Lightmap_FaceNormal(ptConvert, F, tNormalF);
    Lightmap_FaceNormal(ptConvert, G, tNormalG);
    return Lightmap_Joins(F, G, tNormalF, tNormalG, ptConvert->atInternalMaterial[(size_t)F->iMaterial].isAlpha != 0);
}

// Grows chart c from the face at list position iSeed. The chart is every face the join reaches
// from the seed, so the walk keeps its own stack; faces that may join share a vertex, and only
// those are looked at.
static void Lightmap_FloodChart(Convert* ptConvert, const std::vector<InternalFace*>& aptFaces,
                                const std::vector<std::vector<int32>>& aiByVertex, const std::vector<float>& avNormal,
                                int32 iSeed, int32 c) {
    std::vector<int32> aiStack(1, iSeed);
    while (!aiStack.empty()) {
        int32 f = aiStack.back();
        aiStack.pop_back();
        const InternalFace* F = aptFaces[(size_t)f];
        int isAlpha = ptConvert->atInternalMaterial[(size_t)F->iMaterial].isAlpha != 0;
        for (int32 k = 0; k < 3; k++)
            for (int32 g : aiByVertex[(size_t)F->aiVertex[k]]) {
                InternalFace* G = aptFaces[(size_t)g];
                if (!G->isVisible || G->iLightmap != -1) continue;
                if (!Lightmap_Joins(F, G, &avNormal[3 * (size_t)f], &avNormal[3 * (size_t)g], isAlpha)) continue;
                G->iLightmap = c;
                aiStack.push_back(g);
            }
    }
}

// The bounding rectangle of the chart's texture coordinates turned by vAngle.
struct LightmapFrame {
    float vCos, vSin, tMin[2], tExtent[2];
};

static void Lightmap_Turn(const LightmapFrame* ptFrame, const float* tUV, float* tOut) {
    tOut[0] = tUV[0] * ptFrame->vCos - tUV[1] * ptFrame->vSin;
    tOut[1] = tUV[0] * ptFrame->vSin + tUV[1] * ptFrame->vCos;
}

static void Lightmap_MakeFrame(const std::vector<InternalFace*>& aptChart, float vAngle, LightmapFrame* ptFrame) {
    ptFrame->vCos = cosf(vAngle);
    ptFrame->vSin = sinf(vAngle);
    float tMax[2] = {0, 0};
    int isAny = 0;
    for (const InternalFace* ptFace : aptChart)
        for (int32 c = 0; c < 3; c++) {
            float t[2];
            Lightmap_Turn(ptFrame, ptFace->atUV[c], t);
            for (int32 k = 0; k < 2; k++) {
                if (!isAny || t[k] < ptFrame->tMin[k]) ptFrame->tMin[k] = t[k];
                if (!isAny || t[k] > tMax[k]) tMax[k] = t[k];
            }
            isAny = 1;
        }
    for (int32 k = 0; k < 2; k++) ptFrame->tExtent[k] = tMax[k] - ptFrame->tMin[k];
}

// A corner in 0 .. 1 across the frame's rectangle; an extent of 0 maps to 0.
static void Lightmap_Map(const LightmapFrame* ptFrame, const float* tUV, float* tOut) {
    float t[2];
    Lightmap_Turn(ptFrame, tUV, t);
    for (int32 k = 0; k < 2; k++)
        tOut[k] = ptFrame->tExtent[k] > 0.0f ? (t[k] - ptFrame->tMin[k]) / ptFrame->tExtent[k] : 0.0f;
}

static float Lightmap_Area(const float* a, const float* b, const float* c, float vScaleU, float vScaleV) {
    float ux = (b[0] - a[0]) * vScaleU, uy = (b[1] - a[1]) * vScaleV;
    float vx = (c[0] - a[0]) * vScaleU, vy = (c[1] - a[1]) * vScaleV;
    return 0.5f * fabsf(ux * vy - uy * vx);
}

// One face's estimate of the chart's world length along lightmap axis k (0 u, 1 v): through the
// corner whose other coordinate lies between the other two corners', to the opposite edge.
static int Lightmap_Estimate(const Convert* ptConvert, const InternalFace* ptFace, int32 k, float* pvLength) {
    int32 iCorner = -1;
    int32 o = 1 - k;
    for (int32 c = 0; c < 3; c++) {
        float v = ptFace->atLightmapUV[c][o], va = ptFace->atLightmapUV[(c + 1) % 3][o],
              vb = ptFace->atLightmapUV[(c + 2) % 3][o];
        if ((va <= v && v <= vb) || (vb <= v && v <= va)) iCorner = c;
    }
    if (iCorner < 0) return 0;
    int32 a = (iCorner + 1) % 3, b = (iCorner + 2) % 3;
    const float* tCorner = ptFace->atLightmapUV[iCorner];
    const float* tA = ptFace->atLightmapUV[a];
    const float* tB = ptFace->atLightmapUV[b];
    if (tB[o] == tA[o]) return 0;  // all three level: no edge point to measure to
    float t = (tCorner[o] - tA[o]) / (tB[o] - tA[o]);
    float du = fabsf(tA[k] + t * (tB[k] - tA[k]) - tCorner[k]);
    if (!(du > 0.001f)) return 0;
    const float* pCorner = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[iCorner]].tPosition;
    const float* pA = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[a]].tPosition;
    const float* pB = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[b]].tPosition;
    float d[3];
    for (int32 n = 0; n < 3; n++) d[n] = pA[n] + t * (pB[n] - pA[n]) - pCorner[n];
    *pvLength = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / du;
    return 1;
}

// A world length in texels: limited to 1 .. 256, then rounded up.
static int32 Lightmap_Texels(float vLength) {
    if (!(vLength >= 1.0f)) vLength = 1.0f;
    if (vLength > (float)LIGHTMAP_MAX_SIZE) vLength = (float)LIGHTMAP_MAX_SIZE;
    return (int32)(vLength + 0.9999f);
}

// The visible faces of each chart in list order.
static std::vector<std::vector<InternalFace*>> Lightmap_ChartFaces(Convert* ptConvert) {
    std::vector<std::vector<InternalFace*>> aptCharts((size_t)ptConvert->nLightmaps);
    for (int32 iFace : ptConvert->tInternalFaceList) {
        InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
        if (ptFace->isVisible && ptFace->iLightmap >= 0 && ptFace->iLightmap < ptConvert->nLightmaps)
            aptCharts[(size_t)ptFace->iLightmap].push_back(ptFace);
    }
    return aptCharts;
}

// Turns, maps and sizes chart c (its faces aptChart): the rotation that fills its rectangle best,
// every corner's coordinates in 0 .. 1 across it, and its size in texels of vTexel world units.
static void Lightmap_FitChart(Convert* ptConvert, const std::vector<InternalFace*>& aptChart, int32 c, float vTexel) {
    // The turn that fills the rectangle best: the first of the largest mapped area.
    float vBestAngle = 0.0f, vBestScore = 0.0f;
    for (int32 r = 0; r < LIGHTMAP_ROTATIONS; r++) {
        float vAngle = (float)r / (float)LIGHTMAP_ROTATIONS * LIGHTMAP_PI / 2.0f;
        LightmapFrame tFrame;
        Lightmap_MakeFrame(aptChart, vAngle, &tFrame);
        float vScore = 0.0f;
        for (const InternalFace* ptFace : aptChart) {
            float t[3][2];
            for (int32 k = 0; k < 3; k++) Lightmap_Map(&tFrame, ptFace->atUV[k], t[k]);
            vScore += Lightmap_Area(t[0], t[1], t[2], 1.0f, 1.0f);
        }
        if (vScore > vBestScore) {
            vBestScore = vScore;
            vBestAngle = vAngle;
        }
    }
    LightmapFrame tFrame;
    Lightmap_MakeFrame(aptChart, vBestAngle, &tFrame);
    for (InternalFace* ptFace : aptChart)
        for (int32 k = 0; k < 3; k++) Lightmap_Map(&tFrame, ptFace->atUV[k], ptFace->atLightmapUV[k]);

    float avSum[2] = {0, 0};
    int32 anCount[2] = {0, 0};
    for (const InternalFace* ptFace : aptChart)
        for (int32 k = 0; k < 2; k++) {
            float vLength;
            if (Lightmap_Estimate(ptConvert, ptFace, k, &vLength)) {
                avSum[k] += vLength;
                anCount[k]++;
            }
        }
    Lightmap* ptLightmap = &ptConvert->atLightmap[(size_t)c];
    float vWorldWidth = anCount[0] ? avSum[0] / (float)anCount[0] : 0.0f;
    float vWorldHeight = anCount[1] ? avSum[1] / (float)anCount[1] : 0.0f;
    ptLightmap->nWidth = Lightmap_Texels(vWorldWidth / vTexel);
    ptLightmap->nHeight = Lightmap_Texels(vWorldHeight / vTexel);
    ptLightmap->vMappedArea = 0.0f;
    for (const InternalFace* ptFace : aptChart)
        ptLightmap->vMappedArea += Lightmap_Area(ptFace->atLightmapUV[0], ptFace->atLightmapUV[1], ptFace->atLightmapUV[2],
                                                 (float)ptLightmap->nWidth, (float)ptLightmap->nHeight);
    ptLightmap->ptTask = ptConvert;
    if (ptLightmap->nHeight > ptLightmap->nWidth) {
        std::swap(ptLightmap->nWidth, ptLightmap->nHeight);
        for (InternalFace* ptFace : aptChart)
            for (int32 k = 0; k < 3; k++) std::swap(ptFace->atLightmapUV[k][0], ptFace->atLightmapUV[k][1]);
    }
}

void Lightmap_MapCharts(Convert* ptConvert) {
    ptConvert->nLightmaps = 0;
    ptConvert->atLightmap.clear();
    std::vector<InternalFace*> aptFaces;
    for (int32 iFace : ptConvert->tInternalFaceList) aptFaces.push_back(&ptConvert->atInternalFace[(size_t)iFace]);
    std::vector<std::vector<int32>> aiByVertex(ptConvert->atInternalVertex.size());
    std::vector<float> avNormal(3 * aptFaces.size());
    for (size_t f = 0; f < aptFaces.size(); f++) {
        Lightmap_FaceNormal(ptConvert, aptFaces[f], &avNormal[3 * f]);
        for (int32 c = 0; c < 3; c++) {
            std::vector<int32>& aiList = aiByVertex[(size_t)aptFaces[f]->aiVertex[c]];
            if (aiList.empty() || aiList.back() != (int32)f) aiList.push_back((int32)f);
        }
    }
    for (size_t f = 0; f < aptFaces.size(); f++) {
        if (!aptFaces[f]->isVisible || aptFaces[f]->iLightmap != -1) continue;
        if (ptConvert->nLightmaps >= LIGHTMAP_MAX_CHARTS)
            Error_FatalExit("Too many lightmaps in model \"%s\"", ptConvert->zName);
        int32 c = ptConvert->nLightmaps++;
        aptFaces[f]->iLightmap = c;
        Lightmap_FloodChart(ptConvert, aptFaces, aiByVertex, avNormal, (int32)f, c);
    }

    const MeshConvState* ptState = MeshConv_GetState();
    float vTexel = ptState->vLightmapResolution * LIGHTMAP_UNITS_PER_METRE *
                   powf(ptState->vLightmapResolutionDivider, (float)ptState->nLODLevel);
    std::vector<std::vector<InternalFace*>> aptCharts = Lightmap_ChartFaces(ptConvert);
    ptConvert->atLightmap.assign((size_t)ptConvert->nLightmaps, Lightmap{});
    for (int32 c = 0; c < ptConvert->nLightmaps; c++) Lightmap_FitChart(ptConvert, aptCharts[(size_t)c], c, vTexel);
}

/*
==============================================================================
PACKING
==============================================================================
*/

int Lightmap_CompareArea(const Lightmap* a, const Lightmap* b) {
    return a->nWidth * a->nHeight > b->nWidth * b->nHeight;
}

// The occupied texels of a page, one bit each, 64 to a word, and how many texels of each shell
// (the texels whose larger coordinate is s) are taken: a position's own texel lies in its shell,
// so no position of a shell below the first one with a free texel can be free, whatever the size.
struct LightmapOccupancy {
    std::vector<uint64> anBits;
    std::vector<int32> anShellUsed;
    int32 nFirstFreeShell = 0;
    LightmapOccupancy()
        : anBits((size_t)LIGHTMAP_PAGE_SIZE * LIGHTMAP_ROW_WORDS, 0), anShellUsed(LIGHTMAP_PAGE_SIZE, 0) {}

    // The first occupied column of row y in x .. x + w - 1, or -1.
    int32 FirstInRow(int32 y, int32 x, int32 w) const {
        const uint64* anRow = &anBits[(size_t)y * LIGHTMAP_ROW_WORDS];
        int32 nEnd = x + w;
        for (int32 n = x; n < nEnd;) {
            int32 iWord = n >> 6, nBit = n & 63;
            uint64 nMask = ~0ull << nBit;
            int32 nWordEnd = (iWord + 1) << 6;
            if (nEnd < nWordEnd) nMask &= (1ull << (nEnd & 63)) - 1;
            uint64 nHit = anRow[iWord] & nMask;
            if (nHit) return (iWord << 6) + __builtin_ctzll(nHit);
            n = nWordEnd;
        }
        return -1;
    }
    // The last row of y .. y + h - 1 with an occupied texel in x .. x + w - 1, or -1.
    int32 LastBlockedRow(int32 x, int32 y, int32 w, int32 h) const {
        for (int32 r = y + h - 1; r >= y; r--)
            if (FirstInRow(r, x, w) >= 0) return r;
        return -1;
    }
    // The first occupied column of the rectangle, or -1 when it is free.
    int32 FirstBlockedColumn(int32 x, int32 y, int32 w, int32 h) const {
        int32 nFirst = -1;
        for (int32 r = y; r < y + h; r++) {
            int32 c = FirstInRow(r, x, nFirst >= 0 ? nFirst - x : w);
            if (c >= 0) nFirst = c;
            if (nFirst == x) break;
        }
        return nFirst;
    }
    void Fill(int32 x, int32 y, int32 w, int32 h) {
        for (int32 r = y; r < y + h; r++)
            for (int32 n = x; n < x + w; n++) {
                anBits[(size_t)r * LIGHTMAP_ROW_WORDS + (size_t)(n >> 6)] |= 1ull << (n & 63);
                anShellUsed[(size_t)std::max(r, n)]++;
            }
        while (nFirstFreeShell < LIGHTMAP_PAGE_SIZE && anShellUsed[(size_t)nFirstFreeShell] == 2 * nFirstFreeShell + 1)
            nFirstFreeShell++;
    }
};

// The first free position in shell order: for s = 0, 1, ... below max(fx, fy), the column x = s
// downward and then the row back to x = 0 (or, past fx, the row y = s). A position found blocked
// by a texel also rules out every next position in the same walk that covers that texel, so
// the walk steps past them. Shells below nStart are known to be full for this size; *pnShell is
// the shell of the place found.
static int Lightmap_FindPlace(const LightmapOccupancy* ptPage, int32 w, int32 h, int32 nStart, int32* pnX, int32* pnY,
                              int32* pnShell) {
    int32 fx = LIGHTMAP_PAGE_SIZE - w, fy = LIGHTMAP_PAGE_SIZE - h;
    int32 nShells = std::max(fx, fy);
    for (int32 s = std::max(nStart, ptPage->nFirstFreeShell); s < nShells; s++) {
        *pnShell = s;
        int32 y = s, xStart = fx;
        if (s <= fx) {
            int32 m = std::min(s, fy);
            for (int32 yTry = 0; yTry <= m;) {
                int32 r = ptPage->LastBlockedRow(s, yTry, w, h);
                if (r < 0) {
                    *pnX = s;
                    *pnY = yTry;
                    return 1;
                }
                yTry = r + 1;
            }
            y = m;
            xStart = s - 1;
        }
        for (int32 x = xStart; x >= 0;) {
            int32 c = ptPage->FirstBlockedColumn(x, y, w, h);
            if (c < 0) {
                *pnX = x;
                *pnY = y;
                return 1;
            }
            x = c - w;
        }
    }
    return 0;
}

// For each size, the shells known to be full for it: the largest value set for any size no wider
// and no taller (a two-dimensional Fenwick tree of maxima over widths and heights 1 .. 256).
struct LightmapFullShells {
    std::vector<int32> anTree;
    LightmapFullShells() : anTree((LIGHTMAP_MAX_SIZE + 1) * (LIGHTMAP_MAX_SIZE + 1), 0) {}
    void Set(int32 w, int32 h, int32 nShells) {
        for (int32 i = w; i <= LIGHTMAP_MAX_SIZE; i += i & -i)
            for (int32 j = h; j <= LIGHTMAP_MAX_SIZE; j += j & -j) {
                int32& n = anTree[(size_t)i * (LIGHTMAP_MAX_SIZE + 1) + (size_t)j];
                n = std::max(n, nShells);
            }
    }
    int32 Get(int32 w, int32 h) const {
        int32 nShells = 0;
        for (int32 i = w; i > 0; i -= i & -i)
            for (int32 j = h; j > 0; j -= j & -j)
                nShells = std::max(nShells, anTree[(size_t)i * (LIGHTMAP_MAX_SIZE + 1) + (size_t)j]);
        return nShells;
    }
};

void Lightmap_Pack(Lightmap* const* aptLightmap, int32 nLightmaps, std::vector<int32>* aiPage,
                   std::vector<LightmapPage>* ptPages, const char* zModel) {
    aiPage->assign((size_t)nLightmaps, -1);
    ptPages->clear();
    std::vector<int32> aiLeft;
    for (int32 i = 0; i < nLightmaps; i++) aiLeft.push_back(i);
    while (!aiLeft.empty()) {
        if ((int32)ptPages->size() >= LIGHTMAP_MAX_PAGES)
            Error_FatalExit("Too many lightmap pages in model \"%s\"", zModel);
        LightmapOccupancy tPage;
        LightmapPage tUsed{0, 0};
        std::vector<int32> aiStill;
        // Texels are only ever taken, so when a size found its place in shell s (or none: s is
        // the page size), every earlier shell stays full for it and for every size at least as
        // wide and as tall; a later search of such a size starts there.
        LightmapFullShells tFull;
        int32 iPage = (int32)ptPages->size();
        for (int32 i : aiLeft) {
            Lightmap* ptLightmap = aptLightmap[i];
            int32 w = ptLightmap->nWidth, h = ptLightmap->nHeight;
            int32 nShell = LIGHTMAP_PAGE_SIZE, x, y;
            int isPlaced = Lightmap_FindPlace(&tPage, w, h, tFull.Get(w, h), &x, &y, &nShell);
            if (!isPlaced) nShell = LIGHTMAP_PAGE_SIZE;
            tFull.Set(w, h, nShell);
            if (!isPlaced) {
                aiStill.push_back(i);
                continue;
            }
            tPage.Fill(x, y, w, h);
            ptLightmap->nX = x;
            ptLightmap->nY = y;
            tUsed.nUsedWidth = std::max(tUsed.nUsedWidth, x + w);
            tUsed.nUsedHeight = std::max(tUsed.nUsedHeight, y + h);
            (*aiPage)[(size_t)i] = iPage;
        }
        ptPages->push_back(tUsed);
        aiLeft.swap(aiStill);
    }
}

/*
==============================================================================
VERTEX CACHE
==============================================================================
*/

int32 VertexCache_Optimise(int32* aiIndex, int32 nFaces, int32 iFirstVertex, int32 nVertices) {
    // Faces by vertex: only a face that touches the cache can miss fewer than three times.
    std::vector<std::vector<int32>> aiByVertex((size_t)nVertices);
    for (int32 f = 0; f < nFaces; f++)
        for (int32 c = 0; c < 3; c++) {
            std::vector<int32>& aiList = aiByVertex[(size_t)(aiIndex[3 * f + c] - iFirstVertex)];
            if (aiList.empty() || aiList.back() != f) aiList.push_back(f);
        }
    std::vector<uint8> aisTaken((size_t)nFaces, 0), aisCached((size_t)nVertices, 0);
    int32 aiCache[VERTEXCACHE_SIZE];
    int32 nCached = 0, iOldest = 0, iCursor = 0, nMisses = 0;
    std::vector<int32> aiOut;
    aiOut.reserve(3 * (size_t)nFaces);
    for (int32 k = 0; k < nFaces; k++) {
        int32 iBest = -1, nBest = 4;
        for (int32 e = 0; e < nCached; e++) {
            std::vector<int32>& aiList = aiByVertex[(size_t)aiCache[e]];
            for (size_t n = 0; n < aiList.size();) {
                int32 f = aiList[n];
                if (aisTaken[(size_t)f]) {
                    // Taken faces leave the list; the choice below does not depend on its order.
                    aiList[n] = aiList.back();
                    aiList.pop_back();
                    continue;
                }
                int32 nMiss = 0;
                for (int32 c = 0; c < 3; c++) nMiss += !aisCached[(size_t)(aiIndex[3 * f + c] - iFirstVertex)];
                if (nMiss < nBest || (nMiss == nBest && f < iBest)) {
                    nBest = nMiss;
                    iBest = f;
                }
                n++;
            }
        }
        if (iBest < 0) {
            while (iCursor < nFaces && aisTaken[(size_t)iCursor]) iCursor++;
            if (iCursor == nFaces) Error_FatalExit("An error occured in the vertex cache optimization");
            iBest = iCursor;
        }
        aisTaken[(size_t)iBest] = 1;
        for (int32 c = 0; c < 3; c++) {
            int32 v = aiIndex[3 * iBest + c] - iFirstVertex;
            aiOut.push_back(aiIndex[3 * iBest + c]);
            if (aisCached[(size_t)v]) continue;
            nMisses++;
            if (nCached < VERTEXCACHE_SIZE) {
                aiCache[nCached++] = v;
            } else {
                aisCached[(size_t)aiCache[iOldest]] = 0;
                aiCache[iOldest] = v;
                iOldest = (iOldest + 1) % VERTEXCACHE_SIZE;
            }
            aisCached[(size_t)v] = 1;
        }
    }
    if (nFaces) memcpy(aiIndex, aiOut.data(), aiOut.size() * sizeof(int32));
    float vEfficiency = 100.0f;
    if (3 * nFaces != nVertices)
        vEfficiency = (1.0f - (float)(nMisses - nVertices) / (float)(3 * nFaces - nVertices)) * 100.0f;
    zvMessage(ZARVEL_LEVEL_PROGRESS, "    Vertex cache efficiency:     % 7.2f%%\n", vEfficiency);
    return nMisses;
}

/*
==============================================================================
OUTPUT
==============================================================================
*/

// A render group: faces of one texture, page and set of material bytes.
struct LightmapGroup {
    int32 iTexture, iPage;
    uint8 anBytes[4];  // flags, shininess, vFactorE, transparency
    std::vector<std::pair<Convert*, InternalFace*>> atFaces;  // each face with its task
};

// The vertices of one group, found by exact position first; among those at the position the first
// whose four coordinates are within the tolerance is the vertex.
struct LightmapVertexIndex {
    struct Key {
        uint32 an[3];
        bool operator==(const Key& o) const { return an[0] == o.an[0] && an[1] == o.an[1] && an[2] == o.an[2]; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return (size_t)((k.an[0] * 0x9E3779B1u) ^ (k.an[1] * 0x85EBCA77u) ^ (k.an[2] * 0xC2B2AE3Du));
        }
    };
    std::unordered_map<Key, std::vector<int32>, KeyHash> tByPosition;
    std::vector<float> avVertex;  // 7 floats each: position, uv, lightmap uv

    static uint32 Bits(float v) {
        if (v == 0.0f) return 0;  // -0 equals 0
        uint32 n;
        memcpy(&n, &v, 4);
        return n;
    }
};

// The index of the group's vertex of these values, appended when there is none.
static int32 Lightmap_AddVertex(LightmapVertexIndex* ptIndex, const float* tPosition, const float* tUV,
                                const float* tLightmapUV) {
    typedef LightmapVertexIndex V;
    std::vector<float>& avVertex = ptIndex->avVertex;
    V::Key tKey{{V::Bits(tPosition[0]), V::Bits(tPosition[1]), V::Bits(tPosition[2])}};
    std::vector<int32>& aiAt = ptIndex->tByPosition[tKey];
    for (int32 i : aiAt) {
        const float* a = &avVertex[7 * (size_t)i];
        if (a[0] == tPosition[0] && a[1] == tPosition[1] && a[2] == tPosition[2] &&
            fabsf(a[3] - tUV[0]) <= LIGHTMAP_VERTEX_TOLERANCE && fabsf(a[4] - tUV[1]) <= LIGHTMAP_VERTEX_TOLERANCE &&
            fabsf(a[5] - tLightmapUV[0]) <= LIGHTMAP_VERTEX_TOLERANCE &&
            fabsf(a[6] - tLightmapUV[1]) <= LIGHTMAP_VERTEX_TOLERANCE)
            return i;
    }
    int32 iNew = (int32)(avVertex.size() / 7);
    avVertex.insert(avVertex.end(), tPosition, tPosition + 3);
    avVertex.insert(avVertex.end(), tUV, tUV + 2);
    avVertex.insert(avVertex.end(), tLightmapUV, tLightmapUV + 2);
    aiAt.push_back(iNew);
    return iNew;
}

// The first group of the key's texture, page and bytes; appended when there is none.
static LightmapGroup* Lightmap_AddGroup(std::vector<LightmapGroup>* ptGroups, const LightmapGroup& tKey,
                                        const char* zModel) {
    for (LightmapGroup& tGroup : *ptGroups)
        if (tGroup.iTexture == tKey.iTexture && tGroup.iPage == tKey.iPage &&
            !memcmp(tGroup.anBytes, tKey.anBytes, sizeof(tKey.anBytes)))
            return &tGroup;
    if ((int32)ptGroups->size() >= LIGHTMAP_MAX_GROUPS)
        Error_FatalExit("Too many render groups in lightmap model \"%s\"", zModel);
    ptGroups->push_back(tKey);
    return &ptGroups->back();
}

// Gives the lightmaps of one page their coordinates: every face of the lightmap's chart gets the
// page and its corners move from 0 .. 1 onto the lightmap's texels.
static void Lightmap_PlaceFaces(Lightmap* ptLightmap, const std::vector<InternalFace*>& aptChart, int32 iPage,
                                const LightmapPage* ptPage) {
    float vScaleX = (float)(ptLightmap->nWidth - 1) / (float)ptPage->nUsedWidth;
    float vScaleY = (float)(ptLightmap->nHeight - 1) / (float)ptPage->nUsedHeight;
    float vOffsetX = ((float)ptLightmap->nX + 0.5f) / (float)ptPage->nUsedWidth;
    float vOffsetY = ((float)ptLightmap->nY + 0.5f) / (float)ptPage->nUsedHeight;
    for (InternalFace* ptFace : aptChart) {
        if (ptFace->isTraversed) continue;
        ptFace->iLightmapPage = iPage;
        ptFace->isTraversed = 1;
        for (int32 k = 0; k < 3; k++) {
            ptFace->atLightmapUV[k][0] = ptFace->atLightmapUV[k][0] * vScaleX + vOffsetX;
            ptFace->atLightmapUV[k][1] = ptFace->atLightmapUV[k][1] * vScaleY + vOffsetY;
        }
    }
}

void Lightmap_Write(RGXContainer* ptContainer, Convert* ptConvert, std::deque<std::vector<uint8>>* ptBlocks,
                    RenderMeshStats* ptStats) {
    std::vector<QTask*> aptTasks;
    QTask_TriggerQTaskEvent(&ptConvert->tQTask, Convert_GetEnumerateTasksEvent(), &aptTasks);
    std::vector<Convert*> aptConvert;
    for (QTask* ptQTask : aptTasks) aptConvert.push_back(reinterpret_cast<Convert*>(ptQTask));

    // Charts of every task, then all lightmaps by falling area (equal areas keep chart order).
    std::vector<Lightmap*> aptLightmap;
    std::vector<const std::vector<InternalFace*>*> aptChartOf;
    std::vector<std::vector<std::vector<InternalFace*>>> aaptCharts;
    aaptCharts.reserve(aptConvert.size());
    for (Convert* ptTask : aptConvert) {
        for (int32 iFace : ptTask->tInternalFaceList) {
            InternalFace* ptFace = &ptTask->atInternalFace[(size_t)iFace];
            ptFace->isTraversed = 0;
            // Without a texture a face is neither lit nor drawn; it stays a collision face.
            if (ptTask->atInternalMaterial[(size_t)ptFace->iMaterial].iDiffuseTexture == -1) ptFace->isVisible = 0;
        }
        Lightmap_MapCharts(ptTask);
        aaptCharts.push_back(Lightmap_ChartFaces(ptTask));
        for (int32 c = 0; c < ptTask->nLightmaps; c++) {
            aptLightmap.push_back(&ptTask->atLightmap[(size_t)c]);
            aptChartOf.push_back(&aaptCharts.back()[(size_t)c]);
        }
    }
    std::vector<int32> aiOrder(aptLightmap.size());
    for (size_t i = 0; i < aiOrder.size(); i++) aiOrder[i] = (int32)i;
    std::stable_sort(aiOrder.begin(), aiOrder.end(), [&](int32 a, int32 b) {
        return Lightmap_CompareArea(aptLightmap[(size_t)a], aptLightmap[(size_t)b]) != 0;
    });
    std::vector<Lightmap*> aptSorted;
    for (int32 i : aiOrder) aptSorted.push_back(aptLightmap[(size_t)i]);

    std::vector<int32> aiPage;
    std::vector<LightmapPage> atPage;
    Lightmap_Pack(aptSorted.data(), (int32)aptSorted.size(), &aiPage, &atPage, ptConvert->zName);
    int64 nLightmapArea = 0;
    float vMappedArea = 0.0f;
    for (size_t i = 0; i < aptSorted.size(); i++) {
        int32 iPage = aiPage[i];
        Lightmap_PlaceFaces(aptSorted[i], *aptChartOf[(size_t)aiOrder[i]], iPage, &atPage[(size_t)iPage]);
        nLightmapArea += (int64)aptSorted[i]->nWidth * aptSorted[i]->nHeight;
        vMappedArea += aptSorted[i]->vMappedArea;
    }

    // Render groups in order of first use.
    std::vector<LightmapGroup> atGroup;
    for (Convert* ptTask : aptConvert)
        for (int32 iFace : ptTask->tInternalFaceList) {
            InternalFace* ptFace = &ptTask->atInternalFace[(size_t)iFace];
            if (!ptFace->isVisible) continue;
            if (!ptFace->isTraversed) Error_FatalExit("ptFace->isTraversed");
            const InternalMaterial* ptMaterial = &ptTask->atInternalMaterial[(size_t)ptFace->iMaterial];
            LightmapGroup tKey{ptMaterial->iDiffuseTexture,
                               ptFace->iLightmapPage,
                               {RenderMesh_MaterialFlags(ptMaterial), RenderMesh_Byte(ptMaterial->vShininess),
                                RenderMesh_Byte(ptMaterial->vFactorE), RenderMesh_Byte(ptMaterial->vTransparency)},
                               {}};
            Lightmap_AddGroup(&atGroup, tKey, ptConvert->zName)->atFaces.emplace_back(ptTask, ptFace);
        }

    std::vector<uint8> tFaces, tGroups, tVertices;
    int32 nFaces = 0, nVertices = 0;
    for (LightmapGroup& tGroup : atGroup) {
        int32 iFirstFace = nFaces, iFirstVertex = nVertices;
        LightmapVertexIndex tIndex;
        std::vector<int32> aiIndex;
        for (const auto& tFace : tGroup.atFaces) {
            Convert* ptTask = tFace.first;
            const InternalFace* ptFace = tFace.second;
            int32 ai[3];
            for (int32 c = 0; c < 3; c++) {
                const float* tPosition = ptTask->atInternalVertex[(size_t)ptFace->aiVertex[c]].tPosition;
                ai[c] = iFirstVertex + Lightmap_AddVertex(&tIndex, tPosition, ptFace->atUV[c], ptFace->atLightmapUV[c]);
                if (ai[c] >= 0x10000) Error_FatalExit("iNewVertex < 0x10000");
            }
            if (ai[0] == ai[1] || ai[1] == ai[2] || ai[0] == ai[2]) continue;
            aiIndex.insert(aiIndex.end(), ai, ai + 3);
        }
        int32 nGroupFaces = (int32)(aiIndex.size() / 3), nGroupVertices = (int32)(tIndex.avVertex.size() / 7);
        VertexCache_Optimise(aiIndex.data(), nGroupFaces, iFirstVertex, nGroupVertices);
        for (int32 i : aiIndex) ZvWriter_Put16(&tFaces, (uint32)i);
        float tCentre[3] = {0, 0, 0};
        for (int32 v = 0; v < nGroupVertices; v++) {
            const float* a = &tIndex.avVertex[7 * (size_t)v];
            for (int32 k = 0; k < 3; k++) tCentre[k] += a[k] / (float)nGroupVertices;
            for (int32 k = 0; k < 7; k++) ZvWriter_PutF32(&tVertices, a[k]);
        }
        tGroups.insert(tGroups.end(), tGroup.anBytes, tGroup.anBytes + 4);
        for (float v : tCentre) ZvWriter_PutF32(&tGroups, v);
        for (int32 n : {3 * iFirstFace, nGroupFaces, iFirstVertex, nGroupVertices, tGroup.iTexture, tGroup.iPage})
            ZvWriter_Put16(&tGroups, MeshConv_CheckU16(n));
        nFaces += nGroupFaces;
        nVertices += nGroupVertices;
    }
    int32 nGroups = (int32)atGroup.size(), nPages = (int32)atPage.size();

    int64 nPageArea = 0;
    for (const LightmapPage& tPage : atPage) nPageArea += (int64)tPage.nUsedWidth * tPage.nUsedHeight;
    if (nPageArea > 0) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "    Lightmap batching efficiency:% 7.2f%%\n",
                  100.0 * (double)nLightmapArea / (double)nPageArea);
        zvMessage(ZARVEL_LEVEL_PROGRESS, "    Lightmap net efficiency:     % 7.2f%%\n",
                  100.0 * (double)vMappedArea / (double)nPageArea);
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "    Facegroups:                % 6d\n", nGroups);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "    Faces:                     % 6d\n", nFaces);
    // A model without groups has no average; it is shown as 0.
    zvMessage(ZARVEL_LEVEL_PROGRESS, "    Avg. chunk:                % 9.2f\n", nGroups ? (double)(nFaces / nGroups) : 0.0);

    std::vector<uint8> tHeader, tPages;
    for (int32 n : {4, nPages, nFaces, nGroups, nVertices, 0, 0, 0, 0, 0, 0}) ZvWriter_Put32(&tHeader, (uint32)n);
    for (const LightmapPage& tPage : atPage) {
        ZvWriter_Put16(&tPages, (uint32)tPage.nUsedWidth);
        ZvWriter_Put16(&tPages, (uint32)tPage.nUsedHeight);
        ZvWriter_Put32(&tPages, 0);
    }
    RenderMesh_AddChunks(ptContainer, ptBlocks, &tHeader, &tFaces, &tGroups, &tVertices);
    ptBlocks->push_back(std::move(tPages));
    ZvWriter_AddChunk(ptContainer, RGX_ID('P', 'M', 'T', 'L'), &ptBlocks->back(), 4);
    ptStats->nFaces = nFaces;
    ptStats->nVertices = nVertices;
    ptStats->nBytes = 28 * nVertices + 28 * nGroups + 44 + 6 * nFaces + 8 * nPages;
}
