// BSP benchmark: insertion order, insertion and traces for scattered triangles of building size.
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "environment/bsptree.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"
#include "world/qobj.h"
#include "world/worldquery.h"
#include "../bench_process.h"

namespace {

// Builds a BSP tree from random triangles and times three things: working out the insertion order,
// inserting, and tracing segments through the result. Run makes a Soup, reorders its triangles by
// the priorities the tree code returns, and inserts them. It then sends the same segments through
// the tree and through Brute, which tests every triangle, and prints both hit counts side by side;
// nothing compares them automatically. Fixed random seeds keep the input the same from run to run.
// Lengths are in units of 4096 to the metre.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Three indices and one normal and material per triangle. Make shares no vertices, so triangle i
// owns vertices 3i to 3i + 2.
struct Soup {
    std::vector<Vector3d> atVertices;
    std::vector<int32> anIndices;
    std::vector<Vector3> atNormals;
    std::vector<uint8> anMaterials;
};

// Wall-like triangles scattered over a 200 m square, 3 to 6 m across.
Soup Make(int n, unsigned nSeed) {
    Soup s;
    std::mt19937 g(nSeed);
    std::uniform_real_distribution<double> u(-100.0 * 4096, 100.0 * 4096), e(-3.0 * 4096, 3.0 * 4096);
    for (int i = 0; i < n; i++) {
        // Height is squeezed by 20, so the first corners lie within 5 m of zero height while
        // spreading 100 m either way in x and y.
        Vector3d a{u(g), u(g), u(g) / 20};
        Vector3d b{a.vX + e(g), a.vY + e(g), a.vZ + e(g)}, c{a.vX + e(g), a.vY + e(g), a.vZ + e(g)};
        int32 k = (int32)s.atVertices.size();
        s.atVertices.insert(s.atVertices.end(), {a, b, c});
        s.anIndices.insert(s.anIndices.end(), {k, k + 1, k + 2});
        // The normal is (c - a) x (b - a), in that order. For a at the origin, b along x and c
        // along y it points to -z; swapping the edges would flip every normal.
        double e1[3] = {c.vX - a.vX, c.vY - a.vY, c.vZ - a.vZ}, e2[3] = {b.vX - a.vX, b.vY - a.vY, b.vZ - a.vZ};
        Vector3 N{(float)(e1[1] * e2[2] - e1[2] * e2[1]), (float)(e1[2] * e2[0] - e1[0] * e2[2]),
                  (float)(e1[0] * e2[1] - e1[1] * e2[0])};
        Vector3_Normalize(&N);
        s.atNormals.push_back(N);
        s.anMaterials.push_back(0);
    }
    return s;
}

// The nearest crossing over every triangle, as the reference for a trace.
bool Brute(const Soup& s, const Vector3d& p, const Vector3d& q) {
    double d[3] = {q.vX - p.vX, q.vY - p.vY, q.vZ - p.vZ};
    bool isHit = false;
    for (size_t t = 0; t < s.atNormals.size(); t++) {
        const Vector3d &A = s.atVertices[(size_t)s.anIndices[3 * t]], &B = s.atVertices[(size_t)s.anIndices[3 * t + 1]],
                       &C = s.atVertices[(size_t)s.anIndices[3 * t + 2]];
        double e1[3] = {B.vX - A.vX, B.vY - A.vY, B.vZ - A.vZ}, e2[3] = {C.vX - A.vX, C.vY - A.vY, C.vZ - A.vZ};
        double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
        // The determinant is close to zero when the segment runs parallel to the triangle or the
        // triangle has no area; dividing by it would give meaningless values.
        if (fabs(a) < 1e-12) continue;
        double f = 1 / a, sv[3] = {p.vX - A.vX, p.vY - A.vY, p.vZ - A.vZ};
        double u = f * (sv[0] * h[0] + sv[1] * h[1] + sv[2] * h[2]);
        if (u < 0 || u > 1) continue;
        double qv[3] = {sv[1] * e1[2] - sv[2] * e1[1], sv[2] * e1[0] - sv[0] * e1[2], sv[0] * e1[1] - sv[1] * e1[0]};
        double v = f * (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]);
        if (v < 0 || u + v > 1) continue;
        // d keeps its full length, so t2 is the fraction of the segment, with both ends counted.
        // For A (0,0,0), B (4,0,0), C (0,4,0) and a segment from (1,1,1) to (1,1,-1), a is 32, u
        // and v are 0.25 and t2 is 0.5: a hit.
        double t2 = f * (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]);
        if (t2 >= 0 && t2 <= 1) isHit = true;
    }
    return isHit;
}

void Run(int n) {
    Soup s = Make(n, 11);
    BspTree* t = BspTree_New(nullptr);
    std::vector<float> avPriority((size_t)n);
    double t0 = Now();
    BspTree_ComputeInsertionOrder(s.atVertices.data(), s.anIndices.data(), s.atNormals.data(), n, avPriority.data());
    double t1 = Now();
    std::vector<int32> anOrder((size_t)n);
    for (int i = 0; i < n; i++) anOrder[(size_t)i] = i;
    // Highest priority first. The stable sort leaves equal priorities in their original order, so
    // the tree comes out the same each time.
    std::stable_sort(anOrder.begin(), anOrder.end(), [&](int a, int b) { return avPriority[(size_t)a] > avPriority[(size_t)b]; });
    // Only indices and normals are moved; the vertices stay put because the indices still point at
    // them. Materials are all 0 here, and would have to be moved too if they differed.
    Soup o = s;
    for (int i = 0; i < n; i++) {
        int j = anOrder[(size_t)i];
        for (int k = 0; k < 3; k++) o.anIndices[3 * (size_t)i + (size_t)k] = s.anIndices[3 * (size_t)j + (size_t)k];
        o.atNormals[(size_t)i] = s.atNormals[(size_t)j];
    }
    double t2 = Now();
    BspTree_AddTriangles(t, o.atVertices.data(), (int32)o.atVertices.size(), o.anIndices.data(), n, o.atNormals.data(),
                         o.anMaterials.data());
    double t3 = Now();
    // Traces: 2,000 segments of up to 50 m.
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-100.0 * 4096, 100.0 * 4096), e(-25.0 * 4096, 25.0 * 4096);
    std::vector<Vector3d> ap, aq;
    for (int i = 0; i < 2000; i++) {
        Vector3d p{u(g), u(g), u(g) / 20};
        ap.push_back(p);
        aq.push_back(Vector3d{p.vX + e(g), p.vY + e(g), p.vZ + e(g) / 5});
    }
    // The traces against every triangle, the same segments, one after the other in 5 rounds (us a trace).
    int nHits = 0, nBruteHits = 0;
    // Keeps the exhaustive side affordable: 2000 segments by 1000 triangles and 200 by 10,000 both
    // come to 2,000,000 tests a round.
    int nBrute = n >= 10000 ? 200 : 2000;
    std::vector<double> avTrace, avBrute;
    for (int nRound = 0; nRound < 5; nRound++) {
        // Cleared each round, so the printed counts are those of one round and not a sum over
        // five.
        nHits = nBruteHits = 0;
        double t4 = Now();
        for (int i = 0; i < nBrute; i++) {
            TraceResult r;
            nHits += BspTree_TraceSegment(t, &ap[(size_t)i], &aq[(size_t)i], &r);
        }
        double t5 = Now();
        for (int i = 0; i < nBrute; i++) nBruteHits += Brute(s, ap[(size_t)i], aq[(size_t)i]);
        double t6 = Now();
        avTrace.push_back((t5 - t4) * 1e6 / nBrute);
        avBrute.push_back((t6 - t5) * 1e6 / nBrute);
    }
    printf("%6d triangles: order %8.1f ms, insert %7.1f ms, %7u nodes, %7u vertices | trace %6.2f us (%d hits) "
           "against every triangle %8.2f us (%d hits), the first %d segments\n",
           n, (t1 - t0) * 1e3, (t3 - t2) * 1e3, t->nNodes, t->nVertices, Median(avTrace), nHits, Median(avBrute),
           nBruteHits, nBrute);
    PrintPair("  trace / every triangle", avTrace, avBrute, "us");
    printf("  (the build has no reference beside it)\n");
    QTask_Delete(&t->tObj.tQObj.tQTask);
}

}  // namespace

int main() {
    // The game's start-up on to the trees' type, past the files, tasks and object types.
    if (!StartupPrefix::Start("BspTree_RegisterTaskType")) {
        fprintf(stderr, "bsp_bench: the start-up did not reach the trees\n");
        return 1;
    }
    printf("BSP trees of scattered triangles: build (insertion order, then insertion) and traces:\n");
    Run(1000);
    Run(10000);
    StartupPrefix::Stop();
    return 0;
}
