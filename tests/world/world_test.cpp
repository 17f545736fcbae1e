// The octree: cell sizes, moves, pruning, pool growth, clamping, the dump, and a random sequence of
// adds, moves and removes checked against a brute-force walk of the cell invariant.
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "script/script.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"

namespace {

struct WorldFixture : ::testing::Test {
    World* ptWorld = nullptr;
    void SetUp() override { ptWorld = World_Create(64); }
    void TearDown() override { World_Delete(ptWorld); }
};

DynCubeObj MakeObject() {
    DynCubeObj t;
    memset(&t, 0, sizeof(t));
    t.nRenderList = DYNCUBEOBJ_DEFAULT_RENDER_LIST;
    return t;
}

// Integer lower corner of a node's cell, rebuilt from the child indices on its path.
void CellOf(const WorldNode* ptNode, int64* anLo, int64* pnEdge) {
    int64 an[3] = {-(1LL << 30), -(1LL << 30), -(1LL << 30)};
    std::vector<const WorldNode*> path;
    for (const WorldNode* p = ptNode; p->ptParent; p = p->ptParent) path.push_back(p);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const WorldNode* p = *it;
        int64 nHalf = p->ptParent->nHalfSize;
        for (int a = 0; a < 3; a++) {
            bool isSet = (p->nChildIndex >> a) & 1;
            // Root children: bit 30 set is the negative half.
            if (!p->ptParent->ptParent) an[a] = isSet ? -(1LL << 30) : 0;
            else if (isSet) an[a] += nHalf;
        }
    }
    for (int a = 0; a < 3; a++) anLo[a] = an[a];
    *pnEdge = 2LL * ptNode->nHalfSize;
}

// Walks the whole tree: every object's box inside its cell, every non-root node non-empty, links
// consistent. Returns the number of nodes and adds the objects seen.
int CheckTree(World* w, const WorldNode* ptNode, int* pnObjects) {
    int nNodes = 1;
    if (ptNode->ptParent) {
        EXPECT_TRUE(ptNode->ptObjects || ptNode->bChildMask) << "empty node kept";
    }
    int64 anLo[3], nEdge;
    CellOf(ptNode, anLo, &nEdge);
    const DynCubeObj* ptPrev = nullptr;
    for (const DynCubeObj* o = ptNode->ptObjects; o; o = o->ptNextInNode) {
        EXPECT_EQ(o->ptWorldNode, ptNode);
        EXPECT_EQ(o->ptPrevInNode, ptPrev);
        ptPrev = o;
        (*pnObjects)++;
        const double* av = &o->tQObj.tPosition.vX;
        int32 r = World_ToCellRadius(o->tQObj.vRadius);
        for (int a = 0; a < 3; a++) {
            int64 c = World_ToCellCoord(w, a, av[a]);
            int64 lo = std::max<int64>(c - r, -(1LL << 30)), hi = std::min<int64>(c + r, (1LL << 30) - 1);
            EXPECT_GE(lo, anLo[a]);
            EXPECT_LT(hi, anLo[a] + nEdge);
        }
    }
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(!!ptNode->aptChild[i], !!(ptNode->bChildMask & (1 << i)));
        if (ptNode->aptChild[i]) {
            EXPECT_EQ(ptNode->aptChild[i]->ptParent, ptNode);
            EXPECT_EQ(ptNode->aptChild[i]->nHalfSize * 2, ptNode->nHalfSize);
            nNodes += CheckTree(w, ptNode->aptChild[i], pnObjects);
        }
    }
    return nNodes;
}

TEST_F(WorldFixture, CellSizesFollowTheBox) {
    struct Case {
        Vector3d tPos;
        float vRadius;
        uint32 nHalf;
    } at[] = {
        {{100000, 100000, 100000}, 0.0f, 8192},          // radius 0: the smallest cell
        {{-50, 100000, 100000}, 100.0f, 0x40000000u},    // crosses 0 on x: the root
        {{100000, 100000, 100000}, 3e9f, 0x40000000u},   // beyond the largest cell
        {{40000, 40000, 40000}, 1000.0f, 8192},
        {{65536 + 10, 70000, 70000}, 20.0f, 65536},      // straddles the 65536 boundary
    };
    for (const Case& c : at) {
        DynCubeObj o = MakeObject();
        World_AddObject(ptWorld, &o, &c.tPos, c.vRadius, 1);
        ASSERT_TRUE(DynCubeObj_IsRegistered(&o));
        EXPECT_EQ(o.ptWorldNode->nHalfSize, c.nHalf) << c.tPos.vX << " r " << c.vRadius;
        World_RemoveObject(ptWorld, &o);
    }
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);
}

TEST_F(WorldFixture, MovesRelinkAndPrune) {
    DynCubeObj o = MakeObject();
    Vector3d p = {100000, 100000, 100000};
    World_AddObject(ptWorld, &o, &p, 10.0f, 1);
    WorldNode* ptFirst = o.ptWorldNode;
    int64 anFirst[3], anNow[3], nEdge;
    CellOf(ptFirst, anFirst, &nEdge);
    int32 nNodes = ptWorld->tNodePool.nAllocatedBlocks;
    p.vX += 5;
    World_MoveObject(ptWorld, &o, &p, 10.0f);
    EXPECT_EQ(o.ptWorldNode, ptFirst);
    p = {-300000, 5000000, 100000};
    World_MoveObject(ptWorld, &o, &p, 10.0f);
    CellOf(o.ptWorldNode, anNow, &nEdge);
    EXPECT_NE(anNow[0], anFirst[0]);
    int nObjects = 0;
    EXPECT_EQ(CheckTree(ptWorld, ptWorld->ptRoot, &nObjects), ptWorld->tNodePool.nAllocatedBlocks);
    EXPECT_EQ(nObjects, 1);
    // A larger radius at the same place moves the object up.
    World_MoveObject(ptWorld, &o, &p, 200000.0f);
    EXPECT_GT(o.ptWorldNode->nHalfSize, 8192u);
    World_RemoveObject(ptWorld, &o);
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);
    EXPECT_GT(nNodes, 1);
    // Removing twice and moving an unregistered object change nothing but its fields.
    World_RemoveObject(ptWorld, &o);
    World_MoveObject(ptWorld, &o, &p, 1.0f);
    EXPECT_FALSE(DynCubeObj_IsRegistered(&o));
    EXPECT_EQ(o.tQObj.vRadius, 1.0f);
}

TEST_F(WorldFixture, BoxChangeInPlaceChangesTheCell) {
    DynCubeObj o = MakeObject();
    Vector3d p = {100000, 100000, 100000}, lo = {99990, 99990, 99990}, hi = {100010, 100010, 100010};
    World_AddObjectBox(ptWorld, &o, &p, &lo, &hi);
    EXPECT_EQ(o.ptWorldNode->nHalfSize, 8192u);
    Vector3d bigLo = {1000, 1000, 1000}, bigHi = {300000, 300000, 300000};
    World_MoveObjectBox(ptWorld, &o, &p, &bigLo, &bigHi);
    EXPECT_GE(o.ptWorldNode->nHalfSize, 262144u);
    World_MoveObjectBox(ptWorld, &o, &p, &lo, &hi);
    EXPECT_EQ(o.ptWorldNode->nHalfSize, 8192u);
    int nObjects = 0;
    EXPECT_EQ(CheckTree(ptWorld, ptWorld->ptRoot, &nObjects), ptWorld->tNodePool.nAllocatedBlocks);
    World_RemoveObject(ptWorld, &o);
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);
}

TEST_F(WorldFixture, CoordinatesOutsideTheWorldAreClamped) {
    DynCubeObj o = MakeObject();
    const double vNaN = std::nan("");
    Vector3d at[] = {{1e300, 5, 5}, {vNaN, vNaN, vNaN}, {-1e12, 3e9, -3e9}, {2147483648.0, 0, 0}};
    for (const Vector3d& p : at) {
        World_AddObject(ptWorld, &o, &p, 1.0f, 1);
        ASSERT_TRUE(DynCubeObj_IsRegistered(&o));
        int nObjects = 0;
        CheckTree(ptWorld, ptWorld->ptRoot, &nObjects);
        World_RemoveObject(ptWorld, &o);
    }
    EXPECT_EQ(World_ToCellCoord(ptWorld, 0, 1e300), (1 << 30) - 1);
    EXPECT_EQ(World_ToCellCoord(ptWorld, 0, -1e300), -(1 << 30));
    EXPECT_EQ(World_ToCellCoord(ptWorld, 0, vNaN), 0);
    EXPECT_EQ(World_ToCellRadius(3e9), 2147483647);
}

// Coordinates become cells truncated towards zero, offset, then clamped: fractions either side of
// zero, values past what an integer holds and values just inside the clamp.
TEST_F(WorldFixture, CoordinatesTruncateTowardsZero) {
    const double av[] = {0.0, -0.0, 0.75, -0.75, 1.5, -1.5, 4095.999, -4095.999, 123456789.25, -123456789.25,
                         1073741822.5, -1073741823.5, 5e18, -5e18, 3e18 + 0.5, 1e308};
    for (int a = 0; a < 3; a++)
        for (double v : av) {
            double vCell = std::trunc(v) + (double)ptWorld->anOffset[a];
            vCell = std::fmin(std::fmax(vCell, -1073741824.0), 1073741823.0);
            EXPECT_EQ(World_ToCellCoord(ptWorld, a, v), (int32)vCell) << "axis " << a << " at " << v;
        }
}

TEST(WorldPool, ExhaustedPoolGrows) {
    World* w = World_Create(2);
    std::vector<DynCubeObj> ao(200, MakeObject());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-5e8, 5e8);
    for (DynCubeObj& o : ao) {
        Vector3d p = {d(rng), d(rng), d(rng)};
        World_AddObject(w, &o, &p, 1.0f, 1);
    }
    int nObjects = 0;
    EXPECT_EQ(CheckTree(w, w->ptRoot, &nObjects), w->tNodePool.nAllocatedBlocks);
    EXPECT_EQ(nObjects, 200);
    EXPECT_GT(w->tNodePool.nBlocks, 2);
    for (DynCubeObj& o : ao) World_RemoveObject(w, &o);
    EXPECT_EQ(w->tNodePool.nAllocatedBlocks, 1);
    World_Delete(w);
}

// Random adds, moves (small steps, jumps, radius and box changes) and removes; after every step the
// brute-force walk must find every registered object in a cell holding its box and no empty node,
// and the pool must count exactly the nodes of the tree.
TEST_F(WorldFixture, RandomOperationsKeepTheCellInvariant) {
    const int nObjects = 150;
    std::vector<DynCubeObj> ao(nObjects, MakeObject());
    std::vector<bool> isBox(nObjects, false);
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> far(-2e6, 2e6), step(-20000, 20000), unit(0, 1);
    for (int n = 0; n < 2000; n++) {
        int i = (int)(rng() % nObjects);
        DynCubeObj& o = ao[i];
        Vector3d p = {far(rng), far(rng), far(rng)};
        double u = unit(rng);
        float r = u < 0.1 ? 0.0f : (float)(unit(rng) * 40000.0);
        if (!DynCubeObj_IsRegistered(&o)) {
            isBox[i] = u > 0.8;
            if (isBox[i]) {
                Vector3d lo = {p.vX - r, p.vY - r, p.vZ - r}, hi = {p.vX + r + 1, p.vY + r + 1, p.vZ + r + 1};
                World_AddObjectBox(ptWorld, &o, &p, &lo, &hi);
                o.tQObj.vRadius = r;  // the checker's cube of radius r is the box
            } else {
                World_AddObject(ptWorld, &o, &p, r, 1);
            }
        } else if (u < 0.15) {
            World_RemoveObject(ptWorld, &o);
        } else if (isBox[i]) {
            // Box objects are checked by their box, so test through a radius-shaped box.
            Vector3d q = o.tQObj.tPosition;
            if (u < 0.6) q = {q.vX + step(rng), q.vY + step(rng), q.vZ + step(rng)};
            Vector3d lo = {q.vX - r, q.vY - r, q.vZ - r}, hi = {q.vX + r + 1, q.vY + r + 1, q.vZ + r + 1};
            World_MoveObjectBox(ptWorld, &o, &q, &lo, &hi);
            // The checker reads a radius; a box of half-edge r fits a cube of radius r around q.
            o.tQObj.vRadius = r;
        } else {
            Vector3d q = o.tQObj.tPosition;
            if (u < 0.7) q = {q.vX + step(rng), q.vY + step(rng), q.vZ + step(rng)};
            else if (u < 0.8) q = p;
            World_MoveObject(ptWorld, &o, &q, u < 0.5 ? o.tQObj.vRadius : r);
        }
        int nSeen = 0, nRegistered = 0;
        for (const DynCubeObj& t : ao) nRegistered += DynCubeObj_IsRegistered(&t);
        ASSERT_EQ(CheckTree(ptWorld, ptWorld->ptRoot, &nSeen), ptWorld->tNodePool.nAllocatedBlocks) << "step " << n;
        ASSERT_EQ(nSeen, nRegistered) << "step " << n;
    }
    for (DynCubeObj& o : ao) World_RemoveObject(ptWorld, &o);
    EXPECT_EQ(ptWorld->tNodePool.nAllocatedBlocks, 1);
}

TEST_F(WorldFixture, QueryStartSkipsTheEmptyChain) {
    DynCubeObj o = MakeObject();
    Vector3d p = {100000, 100000, 100000};
    World_AddObject(ptWorld, &o, &p, 0.0f, 1);
    World_UpdateQueryStart(ptWorld, 0);
    EXPECT_EQ(ptWorld->ptQueryStartNode, o.ptWorldNode);
    EXPECT_EQ(ptWorld->nQueryStartLevel, 13);
    // The cached centre is the centre of the object's cell.
    EXPECT_LE(std::fabs(ptWorld->tQueryStartCentre.vX - p.vX), 8192.0);
    World_RemoveObject(ptWorld, &o);
    World_UpdateQueryStart(ptWorld, 0);
    EXPECT_EQ(ptWorld->ptQueryStartNode, ptWorld->ptRoot);
}

TEST_F(WorldFixture, DumpListsObjectsAndCounts) {
    ScratchFolder tFolder;
    ErrorCapture tCapture;
    ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));  // the files, scripts and tasks
    tCapture.Install();  // the start-up installs the program's own handlers
    uint16 eType = QTaskType_New("FakeSphere", (int32)sizeof(DynCubeObj), QTask_GetBaseType(), 0, 0);
    DynCubeObj o = MakeObject();
    o.tQObj.tQTask.eQTaskType = eType;
    Vector3d p = {-10, 10, 10};
    World_AddObject(ptWorld, &o, &p, 100.0f, 1);
    World_DumpTree("tree.txt", ptWorld);
    std::string z = ScratchFolder::Get("tree.txt");
    EXPECT_NE(z.find("\nTree: 0\nLevel 0\nFakeSphere\n"), std::string::npos) << z;
    EXPECT_NE(z.find("Level: 0 Tasks: 1 ChildTasks: 0\n"), std::string::npos) << z;
    EXPECT_NE(z.find("Tasks In Tree: 1\n\nTotal Tasks: 1\n"), std::string::npos) << z;
    World_RemoveObject(ptWorld, &o);
    World_DumpTree("tree.txt/x/tree.txt", ptWorld);  // a folder that is a file: nothing is written
    QTaskType_Delete(eType);
    StartupPrefix::Stop();
}

TEST(WorldQuantize, EndsAndMiddle) {
    EXPECT_EQ(Quantize_Float8(-2.0f, 2.0f), 0);
    EXPECT_EQ(Quantize_Float8(0.0f, 2.0f), 127);
    EXPECT_EQ(Quantize_Float8(2.0f, 2.0f), 254);
    EXPECT_EQ(Quantize_Float8(9.0f, 2.0f), 254);
    EXPECT_EQ(Quantize_Float16(-2.0f, 2.0f), 0);
    EXPECT_EQ(Quantize_Float16(0.0f, 2.0f), 32767);
    EXPECT_EQ(Quantize_Float16(2.0f, 2.0f), 65534);
    EXPECT_LT(Quantize_Float16Error(0.3f, 2.0f), 1e-4f);
    int32 an[3];
    Vector3d p = {1.234, -5.678, 0}, q;
    Vec3_PackHundredths(an, &p);
    EXPECT_EQ(an[0], 123);
    EXPECT_EQ(an[1], -567);
    Vec3_UnpackHundredths(&q, an);
    EXPECT_NEAR(q.vX, 1.23, 1e-9);
}

}  // namespace
