// BSP trees: traces through trees of boxes and random triangles find what a brute-force test over
// every triangle finds; the insertion keeps coplanar and near-plane triangles whole and cuts the
// ones that straddle; saved trees load back identically, damaged files are refused and leave the
// tree as it was; a tree generated from converted walls in the world stops a segment at the wall.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "environment/bsptree.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "world/modelobj_fixture.h"

namespace {

struct Soup {
    std::vector<Vector3d> atVertices;
    std::vector<int32> anIndices;
    std::vector<Vector3> atNormals;
    std::vector<uint8> anMaterials;
    void Add(const Vector3d& a, const Vector3d& b, const Vector3d& c) {
        int32 n = (int32)atVertices.size();
        atVertices.insert(atVertices.end(), {a, b, c});
        anIndices.insert(anIndices.end(), {n, n + 1, n + 2});
        // (C - A) x (B - A), the tree's own orientation.
        double e1[3] = {c.vX - a.vX, c.vY - a.vY, c.vZ - a.vZ}, e2[3] = {b.vX - a.vX, b.vY - a.vY, b.vZ - a.vZ};
        Vector3 N{(float)(e1[1] * e2[2] - e1[2] * e2[1]), (float)(e1[2] * e2[0] - e1[0] * e2[2]),
                  (float)(e1[0] * e2[1] - e1[1] * e2[0])};
        if (!Vector3_IsZero(&N)) Vector3_Normalize(&N);
        atNormals.push_back(N);
        anMaterials.push_back((uint8)anMaterials.size());
    }
    int32 Triangles() const { return (int32)atNormals.size(); }
};

// The nearest crossing of the segment with any triangle (Moller-Trumbore in doubles), as a fraction.
double BruteForce(const Soup& s, const Vector3d& p, const Vector3d& q) {
    double vBest = 2.0;
    double d[3] = {q.vX - p.vX, q.vY - p.vY, q.vZ - p.vZ};
    for (int32 t = 0; t < s.Triangles(); t++) {
        const Vector3d &A = s.atVertices[(size_t)s.anIndices[3 * t]], &B = s.atVertices[(size_t)s.anIndices[3 * t + 1]],
                       &C = s.atVertices[(size_t)s.anIndices[3 * t + 2]];
        double e1[3] = {B.vX - A.vX, B.vY - A.vY, B.vZ - A.vZ}, e2[3] = {C.vX - A.vX, C.vY - A.vY, C.vZ - A.vZ};
        double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        double a = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
        if (fabs(a) < 1e-12) continue;
        double f = 1.0 / a, sv[3] = {p.vX - A.vX, p.vY - A.vY, p.vZ - A.vZ};
        double u = f * (sv[0] * h[0] + sv[1] * h[1] + sv[2] * h[2]);
        if (u < 0 || u > 1) continue;
        double qv[3] = {sv[1] * e1[2] - sv[2] * e1[1], sv[2] * e1[0] - sv[0] * e1[2], sv[0] * e1[1] - sv[1] * e1[0]};
        double v = f * (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]);
        if (v < 0 || u + v > 1) continue;
        double t2 = f * (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]);
        if (t2 >= 0 && t2 <= 1 && t2 < vBest) vBest = t2;
    }
    return vBest;
}

// A box of 12 triangles, outward normals, centred at c with half sizes h (world units).
void Box(Soup* s, double cx, double cy, double cz, double hx, double hy, double hz) {
    Vector3d v[8];
    for (int i = 0; i < 8; i++) v[i] = Vector3d{cx + ((i & 1) ? hx : -hx), cy + ((i & 2) ? hy : -hy), cz + ((i & 4) ? hz : -hz)};
    const int f[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const int* q : f) {
        s->Add(v[q[0]], v[q[2]], v[q[1]]);
        s->Add(v[q[0]], v[q[3]], v[q[2]]);
    }
}

std::vector<uint8> Slurp(const char* zPath) {
    std::ifstream f(zPath, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(f), {});
}

void Spill(const char* zPath, const std::vector<uint8>& an) {
    std::ofstream f(zPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(an.data()), (std::streamsize)an.size());
}

}  // namespace

class BspTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's start-up on to the tree's type, past the files, resources, tasks and the
        // world's object types.
        ASSERT_TRUE(StartupPrefix::Start("BspTree_RegisterTaskType"));
        tCapture.Install();  // the start-up installs the program's own handlers
        t = BspTree_New(nullptr);
    }
    void TearDown() override {
        if (t) QTask_Delete(&t->tObj.tQObj.tQTask);
        StartupPrefix::Stop();
    }
    void Build(const Soup& s) {
        BspTree_AddTriangles(t, s.atVertices.data(), (int32)s.atVertices.size(), s.anIndices.data(), s.Triangles(),
                             s.atNormals.data(), s.anMaterials.data());
    }
    void ExpectTracesAgree(const Soup& s, int nSegments, double vSpread, unsigned nSeed) {
        std::mt19937 g(nSeed);
        std::uniform_real_distribution<double> u(-vSpread, vSpread);
        int nHits = 0;
        for (int i = 0; i < nSegments; i++) {
            Vector3d p{u(g), u(g), u(g)}, q{u(g), u(g), u(g)};
            double vExpected = BruteForce(s, p, q);
            TraceResult r;
            int isHit = BspTree_TraceSegment(t, &p, &q, &r);
            double vLength = sqrt((q.vX - p.vX) * (q.vX - p.vX) + (q.vY - p.vY) * (q.vY - p.vY) + (q.vZ - p.vZ) * (q.vZ - p.vZ));
            // Grazing hits within the tree's 1 cm slack may go either way.
            if (vExpected <= 1.0) {
                nHits++;
                if (!isHit) {
                    ADD_FAILURE() << "segment " << i << " misses, expected " << vExpected;
                    continue;
                }
                EXPECT_NEAR(r.vDistance, vExpected * vLength, 60.0) << "segment " << i;
            } else {
                EXPECT_FALSE(isHit) << "segment " << i << " hits at " << r.vDistance;
            }
        }
        EXPECT_GT(nHits, nSegments / 10);
    }
    ScratchFolder tFolder;
    ErrorCapture tCapture;
    BspTree* t = nullptr;
};

TEST_F(BspTreeTest, TracesFindTheNearestTriangleAsBruteForceDoes) {
    Soup s;
    Box(&s, 0, 0, 0, 4096, 8192, 2048);
    Box(&s, 10000, 3000, -2000, 3000, 3000, 6000);
    Box(&s, -9000, -9000, 4000, 2000, 5000, 1000);
    Build(s);
    EXPECT_GE(t->nNodes, (uint32)s.Triangles() + 1);
    ExpectTracesAgree(s, 400, 20000.0, 1);
    // Straight at a face: the distance and the face's normal.
    Vector3d p{-20000, 100, 37}, q{0, 100, 37};  // off the face's diagonal: an edge point is outside both halves
    TraceResult r;
    ASSERT_TRUE(BspTree_TraceSegment(t, &p, &q, &r));
    EXPECT_NEAR(r.vDistance, 20000 - 4096, 1.0);
    EXPECT_NEAR(r.tHitPoint.vX, -4096, 1.0);
    EXPECT_NEAR(fabs(r.tNormal.vX), 1.0f, 1e-5f);
}

// A candidate clears its own count and adds one to each triangle its plane cuts: a triangle's
// count is the number of later candidates that cut it, and the first with the most goes first.
TEST_F(BspTreeTest, SplitterIsTheFirstTriangleCutByTheMostLaterCandidates) {
    const Vector3d atUpright[3] = {{0, -1000, 0}, {0, 1000, 0}, {0, 0, 1000}};  // plane x = 0, across y = 0
    const Vector3d atFlat[3] = {{5000, 0, 0}, {6000, 0, 0}, {5000, 0, 1000}};   // plane y = 0, beside it
    struct Case {
        const char* zName;
        bool isUprightFirst;
        float avExpected[2];  // priorities in input order
    };
    const Case atCase[] = {
        // The flat triangle's plane cuts the upright one, which comes first: it alone keeps a count.
        {"cut triangle first", true, {2.0f, 1.0f}},
        // The upright triangle's count is cleared when its own turn comes: no count, the first goes.
        {"cutting triangle first", false, {2.0f, 1.0f}},
    };
    for (const Case& c : atCase) {
        Soup s;
        const Vector3d* apFirst = c.isUprightFirst ? atUpright : atFlat;
        const Vector3d* apSecond = c.isUprightFirst ? atFlat : atUpright;
        s.Add(apFirst[0], apFirst[1], apFirst[2]);
        s.Add(apSecond[0], apSecond[1], apSecond[2]);
        float avPriority[2] = {0.0f, 0.0f};
        BspTree_ComputeInsertionOrder(s.atVertices.data(), s.anIndices.data(), s.atNormals.data(), 2, avPriority);
        EXPECT_EQ(avPriority[0], c.avExpected[0]) << c.zName;
        EXPECT_EQ(avPriority[1], c.avExpected[1]) << c.zName;
    }
}

TEST_F(BspTreeTest, RandomTrianglesAreCutAndStillTraceLikeBruteForce) {
    Soup s;
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-20000.0, 20000.0), e(-4000.0, 4000.0);
    for (int i = 0; i < 150; i++) {
        Vector3d a{u(g), u(g), u(g)};
        s.Add(a, Vector3d{a.vX + e(g), a.vY + e(g), a.vZ + e(g)}, Vector3d{a.vX + e(g), a.vY + e(g), a.vZ + e(g)});
    }
    std::vector<float> avPriority(150);
    BspTree_ComputeInsertionOrder(s.atVertices.data(), s.anIndices.data(), s.atNormals.data(), 150, avPriority.data());
    std::vector<float> avSorted = avPriority;
    std::sort(avSorted.begin(), avSorted.end());
    for (int i = 0; i < 150; i++) EXPECT_EQ(avSorted[(size_t)i], (float)(i + 1));  // each rank once
    Build(s);
    EXPECT_GT(t->nVertices, 450u);  // straddling triangles were cut
    ExpectTracesAgree(s, 400, 25000.0, 2);
}

// A cut piece that attaches straight to its start node just as the node array is full moves the
// array: the piece must still be linked into the moved one. A thousand stacked floors fill the
// first capacity; the last triangle straddles the ground, and its lower pieces come when it is full.
TEST_F(BspTreeTest, APieceStaysLinkedWhenItsAttachMovesTheNodeArray) {
    Soup s;
    s.Add({-100000, -100000, 0}, {0, 100000, 0}, {100000, -100000, 0});
    for (int i = 1; i <= 1000; i++) s.Add({0, 0, 1000.0 * i}, {0, 10000, 1000.0 * i}, {10000, 0, 1000.0 * i});
    s.Add({0, 0, 500}, {0, 1000, -500}, {1000, 0, -500});
    Build(s);
    ASSERT_GT(t->nNodeCapacity, 1003u);  // the array moved
    std::vector<bool> abSeen(t->nNodes, false);
    std::vector<uint32> anPending = {1};
    uint32 nReached = 0;
    while (!anPending.empty()) {
        uint32 k = anPending.back();
        anPending.pop_back();
        ASSERT_LT(k, t->nNodes);
        ASSERT_FALSE(abSeen[k]) << "node " << k << " is linked twice";
        abSeen[k] = true;
        nReached++;
        for (uint32 n : {t->atNodes[k].nFront, t->atNodes[k].nBack})
            if (n) anPending.push_back(n);
    }
    EXPECT_EQ(t->nNodes, 1u + 1001u + 3u);  // the empty node, 1001 whole triangles and three pieces
    EXPECT_EQ(nReached, t->nNodes - 1);  // every node but the empty one
}

TEST_F(BspTreeTest, CoplanarAndNearPlaneTrianglesStayWhole) {
    Soup s;
    s.Add({0, 0, 0}, {0, 4096, 0}, {4096, 0, 0});     // z = 0, normal up or down
    s.Add({0, 0, 0}, {0, 4096, 0}, {4096, 0, 0});     // coincident
    s.Add({100, 100, 1000}, {200, 3000, 1000}, {3000, 100, -20.48});  // 0.5 cm on the other side
    Build(s);
    ASSERT_EQ(t->nNodes, 4u);
    EXPECT_EQ(t->nVertices, 9u);  // nothing cut
    const BspNode& R = t->atNodes[1];
    EXPECT_EQ(R.nFront, 2u);  // the coincident one in front of the first
    int nSide = t->atNodes[1].tNormal[2] > 0 ? 1 : -1;
    // The third lies above z = 0 but for one corner 0.5 cm below: it goes to the side above.
    EXPECT_EQ(nSide > 0 ? t->atNodes[2].nFront : t->atNodes[1].nBack, 3u);
    // A straddling triangle is cut into three pieces with two new vertices.
    Soup c;
    c.Add({0, 0, 0}, {0, 4096, 0}, {4096, 0, 0});
    c.Add({1000, 1000, -4096}, {1000, 1000, 4096}, {1500, 3000, 4096});
    t->nNodes = 0;
    BspTree_Clear(t);
    Build(c);
    EXPECT_EQ(t->nNodes, 5u);
    EXPECT_EQ(t->nVertices, 8u);
}

TEST_F(BspTreeTest, SavedTreesLoadIdenticallyAndDamagedFilesAreRefused) {
    Soup s;
    Box(&s, 5000, -3000, 12000, 4096, 4096, 4096);
    Build(s);
    ASSERT_TRUE(BspTree_SaveFile(t, "LOCAL:tree.bsp"));
    BspTree* u = BspTree_New(nullptr);
    BspTree_LoadFile(u, "LOCAL:tree.bsp");
    ASSERT_EQ(u->nNodes, t->nNodes);
    ASSERT_EQ(u->nVertices, t->nVertices);
    EXPECT_EQ(0, memcmp(u->avVertices, t->avVertices, 12 * (size_t)t->nVertices));
    for (uint32 i = 0; i < t->nNodes; i++) {
        EXPECT_EQ(u->atNodes[i].nFront, t->atNodes[i].nFront);
        EXPECT_EQ(u->atNodes[i].nBack, t->atNodes[i].nBack);
        EXPECT_EQ(0, memcmp(u->atNodes[i].anCorner, t->atNodes[i].anCorner, sizeof(t->atNodes[i].anCorner)));
        EXPECT_EQ(u->atNodes[i].nMaterial, t->atNodes[i].nMaterial);
        EXPECT_EQ(0, memcmp(u->atNodes[i].tNormal, t->atNodes[i].tNormal, sizeof(t->atNodes[i].tNormal)));
    }
    EXPECT_EQ(u->tOrigin.vX, t->tOrigin.vX);
    EXPECT_EQ(u->tOrigin.vZ, t->tOrigin.vZ);
    std::vector<uint8> an = Slurp("tree.bsp");
    // Where the node chunk starts: the image is laid out as header (20), BSPH, BSPN, BSPV.
    size_t nNodeData = 0;
    for (size_t i = 0; i + 4 <= an.size(); i++)
        if (!memcmp(&an[i], "BSPN", 4)) nNodeData = i + 16;
    ASSERT_GT(nNodeData, 0u);
    struct Case {
        const char* zName;
        std::vector<uint8> an;
    };
    std::vector<Case> atCase;
    atCase.push_back({"not a container", std::vector<uint8>(an.begin() + 4, an.end())});
    std::vector<uint8> anType = an;
    anType[16] = 'X';
    atCase.push_back({"another container type", anType});
    std::vector<uint8> anLoop = an;
    anLoop[nNodeData + 28 * 2 + 2] = 1;  // node 2's front child points back at node 1
    anLoop[nNodeData + 28 * 2 + 0] = anLoop[nNodeData + 28 * 2 + 1] = 0;
    atCase.push_back({"a link back up the tree", anLoop});
    std::vector<uint8> anCorner = an;
    anCorner[nNodeData + 28 + 6] = 0x7F;  // node 1's first corner far past the vertices
    atCase.push_back({"a corner past the vertices", anCorner});
    std::vector<uint8> anCount = an;
    for (size_t i = 0; i + 4 <= an.size(); i++)
        if (!memcmp(&an[i], "BSPH", 4)) anCount[i + 16 + 1] = 0x7F;  // the header's node count
    atCase.push_back({"more nodes than the chunk holds", anCount});
    std::vector<uint8> anCut(an.begin(), an.begin() + (long)(an.size() / 2));
    atCase.push_back({"cut short", anCut});
    for (const Case& c : atCase) {
        Spill("bad.bsp", c.an);
        Resource_Unload("LOCAL:bad.bsp");
        uint32 nNodes = u->nNodes;
        tCapture.Warnings().clear();
        BspTree_LoadFile(u, "LOCAL:bad.bsp");
        EXPECT_EQ(u->nNodes, nNodes) << c.zName;
        EXPECT_FALSE(tCapture.Warnings().empty()) << c.zName;
    }
    QTask_Delete(&u->tObj.tQObj.tQTask);
}

TEST_F(BspTreeTest, ATwoNodeFileIsAOneTriangleTree) {
    // Built by hand in the file form: node 0 empty, node 1 the root over three vertices.
    BspTree* u = BspTree_New(nullptr);
    u->nNodes = u->nNodeCapacity = 2;
    u->nVertices = u->nVertexCapacity = 3;
    u->tOrigin = Vector3d{4096.0, 0.0, 0.0};
    u->atNodes = new BspNode[2]();
    u->avVertices = new float[9]{0, 0, 0, 0, 4096, 0, 4096, 0, 0};
    u->atNodes[1].anCorner[0] = 0, u->atNodes[1].anCorner[1] = 1, u->atNodes[1].anCorner[2] = 2;
    u->atNodes[1].tNormal[2] = -1.0f;
    ASSERT_TRUE(BspTree_SaveFile(u, "LOCAL:one.bsp"));
    BspTree_LoadFile(t, "LOCAL:one.bsp");
    ASSERT_EQ(t->nNodes, 2u);
    Vector3d p{4096.0 + 1000, 1000, 5000}, q{4096.0 + 1000, 1000, -5000};
    TraceResult r;
    ASSERT_TRUE(BspTree_TraceSegment(t, &p, &q, &r));
    EXPECT_NEAR(r.vDistance, 5000.0, 0.5);
    EXPECT_NEAR(r.tHitPoint.vZ, 0.0, 0.5);
    QTask_Delete(&u->tObj.tQObj.tQTask);
}

// A tree generated from the converted walls standing in the world.
// The game's start-up registers the tree's type before the rigid objects' drawing, which links
// their answers to the tree's events.
class BspWorldTest : public ModelObjTest {
protected:
    void TearDown() override {
        if (ptRoot)
            while (QTask* p = QTask_GetFirstChild(ptRoot)) QTask_Delete(p);
        ModelObjTest::TearDown();
    }
};

TEST_F(BspWorldTest, AGeneratedTreeStopsSegmentsAtTheWalls) {
    Rigid("wall", 0, 10, 0, 90.0f);
    Rigid("wall", 20, 10, 0);
    BspTree* b = BspTree_New(ptRoot);
    Vector3d tMin{-30 * M_UNITS, -30 * M_UNITS, -30 * M_UNITS}, tMax{30 * M_UNITS, 30 * M_UNITS, 30 * M_UNITS};
    BspTree_Generate(b, ptWorld, &tMin, &tMax);
    ASSERT_GE(b->nNodes, 2u * 12u);
    EXPECT_EQ(BspTree_GetCurrent(), b);
    for (double x : {0.0, 20.0}) {
        Vector3d p{x * M_UNITS + 100, 10 * M_UNITS, 20 * M_UNITS}, q{x * M_UNITS + 100, 10 * M_UNITS, -20 * M_UNITS};
        TraceResult tTree, tWorld{};
        ASSERT_TRUE(BspTree_TraceSegment(b, &p, &q, &tTree)) << x;
        World_TraceLines(ptWorld, &p, &q, &tWorld, 1, WORLD_NO_FILTER_EVENT, nullptr, RIGIDOBJ_GROUP_BIT);
        ASSERT_TRUE(tWorld.isHit) << x;
        EXPECT_NEAR(tTree.vDistance, tWorld.vDistance, 2.0) << x;
    }
    // Saved and loaded, it traces the same.
    ASSERT_TRUE(BspTree_SaveFile(b, "LOCAL:walls.bsp"));
    BspTree* c = BspTree_New(ptRoot);
    BspTree_LoadFile(c, "LOCAL:walls.bsp");
    Vector3d p{20 * M_UNITS + 500, 10 * M_UNITS, 20 * M_UNITS}, q{20 * M_UNITS + 500, 10 * M_UNITS, -20 * M_UNITS};
    TraceResult r1, r2;
    ASSERT_TRUE(BspTree_TraceSegment(b, &p, &q, &r1));
    ASSERT_TRUE(BspTree_TraceSegment(c, &p, &q, &r2));
    EXPECT_DOUBLE_EQ(r1.vDistance, r2.vDistance);
}
