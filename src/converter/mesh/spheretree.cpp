// Sphere primitives, the greedy sphere tree and the header spheres of a model, for the model and
// collision writers. Invariant: the fast builder chooses exactly as the plain scheme, down to the
// ties, since those choices decide the bytes of the file.
#include "converter/mesh/spheretree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>

#include "base/error.h"

/*
==============================================================================
PRIMITIVES
==============================================================================
*/

static inline float Sphere_Distance(const float* a, const float* b) {
    float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

void Output_TriangleSphere(Sphere* ptOut, const float* p0, const float* p1, const float* p2) {
    const float* apCorner[3] = {p0, p1, p2};
    int32 iEdge = 0;
    float vLength = Sphere_Distance(p0, p1);
    for (int32 e = 1; e < 3; e++) {
        float vEdge = Sphere_Distance(apCorner[e], apCorner[(e + 1) % 3]);
        if (vEdge >= vLength) {
            vLength = vEdge;
            iEdge = e;
        }
    }
    const float* a = apCorner[iEdge];
    const float* b = apCorner[(iEdge + 1) % 3];
    for (int32 k = 0; k < 3; k++) ptOut->tCentre[k] = (a[k] + b[k]) * 0.5f;
    float vRadius = vLength * 0.5f;
    for (const float* p : apCorner) {
        float vDistance = Sphere_Distance(ptOut->tCentre, p);
        if (vDistance > vRadius) vRadius = vDistance;
    }
    ptOut->vRadius = vRadius;
}

void Convert_MergeSpheres(Sphere* ptOut, const Sphere* ptA, const Sphere* ptB) {
    float d = Sphere_Distance(ptA->tCentre, ptB->tCentre);
    if (d + ptB->vRadius <= ptA->vRadius) {
        *ptOut = *ptA;
        return;
    }
    if (d + ptA->vRadius <= ptB->vRadius) {
        *ptOut = *ptB;
        return;
    }
    Sphere tResult;
    for (int32 k = 0; k < 3; k++) {
        float u = (ptB->tCentre[k] - ptA->tCentre[k]) / d;
        float vFarA = ptA->tCentre[k] - ptA->vRadius * u;
        float vFarB = ptB->tCentre[k] + ptB->vRadius * u;
        tResult.tCentre[k] = (vFarA + vFarB) * 0.5f;
    }
    tResult.vRadius = (d + ptA->vRadius + ptB->vRadius) * 0.5f;
    *ptOut = tResult;
}

/*
==============================================================================
THE PLAIN SCHEME'S STEPS
==============================================================================
*/

// The score of a partner for the smallest node: how far the partner reaches, in its radii.
static inline float SphereTree_Score(const SphereNode* ptSmallest, const SphereNode* ptOther) {
    float vRadius = ptSmallest->tSphere.vRadius;
    if (vRadius == 0.0f) return 0.0f;
    float d = Sphere_Distance(ptSmallest->tSphere.tCentre, ptOther->tSphere.tCentre);
    return d / vRadius + ptOther->tSphere.vRadius / vRadius;
}

static void SphereTree_NotFinite(const char* zModel) {
    Error_FatalExit("Model \"%s\": the sphere tree fails _finite(vScore)", zModel);
}

static int32 SphereTree_ScanSmallest(const std::vector<SphereNode>& atPool) {
    int32 iBest = -1;
    for (size_t i = 0; i < atPool.size(); i++)
        if (atPool[i].isActive && (iBest < 0 || atPool[i].tSphere.vRadius < atPool[(size_t)iBest].tSphere.vRadius))
            iBest = (int32)i;
    return iBest;
}

static int32 SphereTree_ScanPartner(const std::vector<SphereNode>& atPool, int32 iSmallest, const char* zModel) {
    int32 iBest = -1;
    float vBest = 0.0f;
    for (size_t i = 0; i < atPool.size(); i++) {
        if (!atPool[i].isActive || (int32)i == iSmallest) continue;
        float vScore = SphereTree_Score(&atPool[(size_t)iSmallest], &atPool[i]);
        if (!std::isfinite(vScore)) SphereTree_NotFinite(zModel);
        if (iBest < 0 || vScore < vBest) {
            iBest = (int32)i;
            vBest = vScore;
        }
    }
    return iBest;
}

// The largest distance from the node's centre to a corner beneath it. With isPruned a child is
// skipped when its sphere (which holds all its corners) cannot reach beyond the largest found.
static float SphereTree_Tighten(const std::vector<SphereNode>& atPool, int32 iNode, const std::vector<float>& atCorner,
                                int isPruned, std::vector<int32>* paiStack) {
    const float* tCentre = atPool[(size_t)iNode].tSphere.tCentre;
    float vBest = 0.0f;
    paiStack->assign(1, iNode);
    while (!paiStack->empty()) {
        const SphereNode* ptNode = &atPool[(size_t)paiStack->back()];
        paiStack->pop_back();
        if (ptNode->iFace >= 0) {
            for (int32 c = 0; c < 3; c++) {
                float vDistance = Sphere_Distance(tCentre, &atCorner[9 * (size_t)ptNode->iFace + 3 * (size_t)c]);
                if (vDistance > vBest) vBest = vDistance;
            }
            continue;
        }
        for (int32 iChild : {ptNode->iChildA, ptNode->iChildB}) {
            const Sphere* ptChild = &atPool[(size_t)iChild].tSphere;
            if (isPruned) {
                double vReach = (double)Sphere_Distance(tCentre, ptChild->tCentre) + (double)ptChild->vRadius;
                if (vReach * (1.0 + 1e-5) + 1e-30 < (double)vBest) continue;
            }
            paiStack->push_back(iChild);
        }
    }
    return vBest;
}

// Makes the merged node of the smallest node and its partner; returns its index.
static int32 SphereTree_Merge(std::vector<SphereNode>* ptPool, int32 iSmallest, int32 iPartner) {
    SphereNode tNode;
    Convert_MergeSpheres(&tNode.tSphere, &(*ptPool)[(size_t)iSmallest].tSphere, &(*ptPool)[(size_t)iPartner].tSphere);
    tNode.iFace = -1;
    tNode.iChildA = iSmallest;
    tNode.iChildB = iPartner;
    tNode.isActive = 1;
    (*ptPool)[(size_t)iSmallest].isActive = 0;
    (*ptPool)[(size_t)iPartner].isActive = 0;
    ptPool->push_back(tNode);
    return (int32)ptPool->size() - 1;
}

static void SphereTree_AddLeaves(std::vector<SphereNode>* ptPool, const std::vector<float>& atCorner) {
    // A conversion ended by a fatal error may have left nodes behind: a pool starts empty.
    ptPool->clear();
    size_t nFaces = atCorner.size() / 9;
    ptPool->reserve(2 * nFaces);
    for (size_t i = 0; i < nFaces; i++) {
        SphereNode tLeaf;
        const float* p = &atCorner[9 * i];
        Output_TriangleSphere(&tLeaf.tSphere, p, p + 3, p + 6);
        tLeaf.iFace = (int32)i;
        tLeaf.iChildA = tLeaf.iChildB = -1;
        tLeaf.isActive = 1;
        ptPool->push_back(tLeaf);
    }
}

void SphereTree_BuildReference(std::vector<SphereNode>* ptPool, const std::vector<float>& atCorner,
                               const char* zModel) {
    SphereTree_AddLeaves(ptPool, atCorner);
    std::vector<int32> aiStack;
    for (size_t nActive = ptPool->size(); nActive > 1; nActive--) {
        int32 iSmallest = SphereTree_ScanSmallest(*ptPool);
        int32 iPartner = SphereTree_ScanPartner(*ptPool, iSmallest, zModel);
        int32 iNode = SphereTree_Merge(ptPool, iSmallest, iPartner);
        (*ptPool)[(size_t)iNode].tSphere.vRadius = SphereTree_Tighten(*ptPool, iNode, atCorner, 0, &aiStack);
    }
}

/*
==============================================================================
THE FAST BUILDER
==============================================================================
*/

// The plain scheme scans every node twice per merge and walks the whole new subtree to tighten
// it, which takes minutes for a model of 20,000 faces. The fast builder makes the same choices:
// the smallest node comes from a heap ordered by radius and pool position; its partner from a
// grid over the node centres, searched ring by ring until no unvisited node can reach the best
// score so far; the tightening skips a child whose sphere cannot reach the largest distance found
// so far. Scores are computed by the very formula of the plain scheme, so ties break alike. Where
// the bounds could not be trusted (values near the ends of the float range, scores that may not be
// finite) a step falls back to the plain scan.

static inline int SphereTree_IsFinite(const Sphere* ptSphere) {
    return std::isfinite(ptSphere->tCentre[0]) && std::isfinite(ptSphere->tCentre[1]) &&
           std::isfinite(ptSphere->tCentre[2]) && std::isfinite(ptSphere->vRadius);
}

// A uniform grid over the centres of the active nodes. Nodes merged since it was built stay in
// their cells and are passed over; nodes made since are added. Centres outside the grid go to its
// border cells, which only makes them look nearer, never farther.
struct SphereGrid {
    double tOrigin[3] = {0, 0, 0};
    double vCell = 1.0;
    int32 anDims[3] = {1, 1, 1};
    int32 nBuiltActive = 0;
    std::vector<std::vector<int32>> aaiCell;

    int32 Coordinate(int32 k, float v) const {
        double f = floor(((double)v - tOrigin[k]) / vCell);
        if (!(f >= 0.0)) return 0;
        if (f > (double)(anDims[k] - 1)) return anDims[k] - 1;
        return (int32)f;
    }
    size_t CellOf(const float* tCentre) const {
        return ((size_t)Coordinate(2, tCentre[2]) * (size_t)anDims[1] + (size_t)Coordinate(1, tCentre[1])) *
                   (size_t)anDims[0] +
               (size_t)Coordinate(0, tCentre[0]);
    }
    void Insert(const std::vector<SphereNode>& atPool, int32 iNode) {
        aaiCell[CellOf(atPool[(size_t)iNode].tSphere.tCentre)].push_back(iNode);
    }

    void Build(const std::vector<SphereNode>& atPool, int32 nActive) {
        double tMin[3] = {0, 0, 0}, tMax[3] = {0, 0, 0};
        int isAny = 0;
        for (const SphereNode& tNode : atPool) {
            if (!tNode.isActive) continue;
            for (int32 k = 0; k < 3; k++) {
                double v = tNode.tSphere.tCentre[k];
                if (!isAny || v < tMin[k]) tMin[k] = v;
                if (!isAny || v > tMax[k]) tMax[k] = v;
            }
            isAny = 1;
        }
        double vLongest = 0.0;
        for (int32 k = 0; k < 3; k++) {
            tOrigin[k] = tMin[k];
            vLongest = fmax(vLongest, tMax[k] - tMin[k]);
        }
        double nTarget = nActive > 1 ? (double)nActive : 1.0;
        vCell = vLongest > 0.0 ? vLongest / cbrt(nTarget) : 1.0;
        for (int32 nTries = 0;; nTries++) {
            double nCells = 1.0;
            for (int32 k = 0; k < 3; k++) {
                anDims[k] = (int32)floor((tMax[k] - tMin[k]) / vCell) + 1;
                nCells *= anDims[k];
            }
            if (nCells * 4.0 >= nTarget || nTries >= 40 || vLongest == 0.0) break;
            vCell *= 0.5;
        }
        aaiCell.assign((size_t)anDims[0] * (size_t)anDims[1] * (size_t)anDims[2], std::vector<int32>());
        for (size_t i = 0; i < atPool.size(); i++)
            if (atPool[i].isActive) Insert(atPool, (int32)i);
        nBuiltActive = nActive;
    }

    // The partner of the smallest node by the plain scheme's score and tie-break.
    int32 FindPartner(const std::vector<SphereNode>& atPool, int32 iSmallest) const {
        const SphereNode* ptSmallest = &atPool[(size_t)iSmallest];
        const double vRadius = ptSmallest->tSphere.vRadius;
        int32 s[3], nRings = 0;
        for (int32 k = 0; k < 3; k++) {
            s[k] = Coordinate(k, ptSmallest->tSphere.tCentre[k]);
            nRings = std::max(nRings, std::max(s[k], anDims[k] - 1 - s[k]));
        }
        int32 iBest = -1;
        float vBest = 0.0f;
        auto Visit = [&](int32 x, int32 y, int32 z) {
            if (x < 0 || y < 0 || z < 0 || x >= anDims[0] || y >= anDims[1] || z >= anDims[2]) return;
            const std::vector<int32>& aiCell =
                aaiCell[((size_t)z * (size_t)anDims[1] + (size_t)y) * (size_t)anDims[0] + (size_t)x];
            for (int32 i : aiCell) {
                if (!atPool[(size_t)i].isActive || i == iSmallest) continue;
                float vScore = SphereTree_Score(ptSmallest, &atPool[(size_t)i]);
                if (iBest < 0 || vScore < vBest || (vScore == vBest && i < iBest)) {
                    iBest = i;
                    vBest = vScore;
                }
            }
        };
        for (int32 r = 0; r <= nRings; r++) {
            // Every centre in ring r lies at least r - 1 cells away; its score is at least that
            // distance in radii, and the margins cover the rounding of the score.
            double vReach = r >= 2 ? (double)(r - 1) * vCell * (1.0 - 1e-9) / vRadius : 0.0;
            if (iBest >= 0 && vReach > (double)vBest * (1.0 + 1e-4) + 1e-30) break;
            for (int32 dx = -r; dx <= r; dx++)
                for (int32 dy = -r; dy <= r; dy++) {
                    if (dx == -r || dx == r || dy == -r || dy == r) {
                        for (int32 dz = -r; dz <= r; dz++) Visit(s[0] + dx, s[1] + dy, s[2] + dz);
                    } else {
                        Visit(s[0] + dx, s[1] + dy, s[2] - r);
                        if (r) Visit(s[0] + dx, s[1] + dy, s[2] + r);
                    }
                }
        }
        return iBest;
    }
};

// Bounds of every node made so far, by which a step decides whether the grid's bounds hold.
struct SphereTreeRange {
    double tMin[3], tMax[3];
    double vMaxRadius = 0.0;
    int isFinite = 1;

    void Add(const Sphere* ptSphere, int isFirst) {
        if (!SphereTree_IsFinite(ptSphere)) isFinite = 0;
        for (int32 k = 0; k < 3; k++) {
            double v = ptSphere->tCentre[k];
            if (isFirst || v < tMin[k]) tMin[k] = v;
            if (isFirst || v > tMax[k]) tMax[k] = v;
        }
        vMaxRadius = fmax(vMaxRadius, (double)ptSphere->vRadius);
    }
    // Whether every score against a smallest node of this radius is finite and well inside the
    // float range, and distances are far from underflow, so that the grid's bounds are exact.
    int IsTrusted(double vRadius, double vCell) const {
        if (!isFinite || vRadius < 1e-30 || vCell < 1e-15) return 0;
        double vDiagonal = 0.0;
        for (int32 k = 0; k < 3; k++) vDiagonal += (tMax[k] - tMin[k]) * (tMax[k] - tMin[k]);
        vDiagonal = sqrt(vDiagonal);
        if (vDiagonal > 1e18 || vMaxRadius > 1e18) return 0;
        return (vDiagonal + vMaxRadius) / vRadius < 1e37;
    }
};

void SphereTree_Build(std::vector<SphereNode>* ptPool, const std::vector<float>& atCorner, const char* zModel) {
    SphereTree_AddLeaves(ptPool, atCorner);
    std::vector<SphereNode>& atPool = *ptPool;
    int32 nActive = (int32)atPool.size();
    if (nActive <= 1) return;
    SphereTreeRange tRange;
    for (size_t i = 0; i < atPool.size(); i++) tRange.Add(&atPool[i].tSphere, i == 0);
    typedef std::pair<float, int32> HeapEntry;  // radius, then pool position: the plain scan's order
    std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>> tHeap;
    if (tRange.isFinite)
        for (size_t i = 0; i < atPool.size(); i++) tHeap.push(HeapEntry(atPool[i].tSphere.vRadius, (int32)i));
    SphereGrid tGrid;
    if (tRange.isFinite) tGrid.Build(atPool, nActive);
    size_t iLowestActive = 0;
    std::vector<int32> aiStack;
    for (; nActive > 1; nActive--) {
        int32 iSmallest;
        if (tRange.isFinite) {
            while (!atPool[(size_t)tHeap.top().second].isActive) tHeap.pop();
            iSmallest = tHeap.top().second;
        } else {
            iSmallest = SphereTree_ScanSmallest(atPool);
        }
        double vRadius = atPool[(size_t)iSmallest].tSphere.vRadius;
        int32 iPartner;
        if (tRange.isFinite && vRadius == 0.0) {
            // Every score is 0: the first other active node wins.
            while (!atPool[iLowestActive].isActive) iLowestActive++;
            size_t i = iLowestActive;
            while (!atPool[i].isActive || (int32)i == iSmallest) i++;
            iPartner = (int32)i;
        } else if (tRange.IsTrusted(vRadius, tGrid.vCell)) {
            iPartner = tGrid.FindPartner(atPool, iSmallest);
        } else {
            iPartner = SphereTree_ScanPartner(atPool, iSmallest, zModel);
        }
        int32 iNode = SphereTree_Merge(ptPool, iSmallest, iPartner);
        atPool[(size_t)iNode].tSphere.vRadius = SphereTree_Tighten(atPool, iNode, atCorner, tRange.isFinite, &aiStack);
        tRange.Add(&atPool[(size_t)iNode].tSphere, 0);
        if (!tRange.isFinite) continue;
        tHeap.push(HeapEntry(atPool[(size_t)iNode].tSphere.vRadius, iNode));
        if (2 * (nActive - 1) < tGrid.nBuiltActive)
            tGrid.Build(atPool, nActive - 1);
        else
            tGrid.Insert(atPool, iNode);
    }
}

/*
==============================================================================
HEADER SPHERES
==============================================================================
*/

static std::vector<SphereNode> Convert_tTempSpherePool;

int Convert_IsFaceVisible(const InternalFace* ptFace) { return ptFace->isVisible != 0; }
int Convert_IsFaceCollision(const InternalFace* ptFace) { return ptFace->isCollision != 0; }
int Convert_IsFaceAny(const InternalFace*) { return 1; }

void Convert_ComputeBoundingSphere(Sphere* ptOut, Convert* ptConvert, int (*pfPredicate)(const InternalFace*)) {
    memset(ptOut, 0, sizeof(*ptOut));
    std::vector<float> atCorner;
    for (int32 iFace : ptConvert->tInternalFaceList) {
        const InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
        if (!pfPredicate(ptFace)) continue;
        for (int32 c = 0; c < 3; c++) {
            const float* tPos = ptConvert->atInternalVertex[(size_t)ptFace->aiVertex[c]].tPosition;
            atCorner.insert(atCorner.end(), tPos, tPos + 3);
        }
    }
    if (atCorner.empty()) return;
    SphereTree_Build(&Convert_tTempSpherePool, atCorner, ptConvert->zName);
    *ptOut = Convert_tTempSpherePool.back().tSphere;
    Convert_tTempSpherePool.clear();
}
