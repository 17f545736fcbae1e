// Breaking glass: the cut of a pane around a hit (small shards at the hit, large ones far off,
// only the side facing the break, at most 1000), the shards' 30 ticks of fading flight, the glass
// collection's save-game lines and their restoring, the panes' path names, and the generator that
// starts again at every level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "base/file.h"
#include "base/hashtable.h"
#include "base/qreference.h"
#include "gameplay/levelobjects_fixture.h"
#include "gameplay/objects/traversal/fence.h"
#include "gameplay/weapons/effects/glasscontainer.h"
#include "gameplay/weapons/effects/glassshatter.h"
#include "support/scratch_folder.h"
#include "task/qtask.h"

namespace {

// A square pane of side vSide in the plane y = 0 centred on the origin; its front faces +y, and
// with isTwoSided its back faces (the same corners wound the other way) face -y.
struct Pane {
    std::vector<float> avVertex;  // 8 floats a vertex, as the model files hold them
    std::vector<uint16> anIndex;
    GlassMesh tMesh{};
    Pane(float vSide, bool isTwoSided = false) {
        const float h = vSide / 2.0f;
        const float at[4][3] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        for (const auto& v : at) avVertex.insert(avVertex.end(), {v[0], v[1], v[2], 0, 0, 0, 0, 0});
        anIndex = {0, 1, 2, 0, 2, 3};
        if (isTwoSided) anIndex.insert(anIndex.end(), {0, 2, 1, 0, 3, 2});
        tMesh = {avVertex.data(), 8, 4, anIndex.data(), (int32)anIndex.size() / 3};
    }
};

// A shot along -y at the point (x, 0, z) of the pane: the front faces are cut.
GlassBreak ShotAt(float x, float z) {
    GlassBreak k{};
    Matrix3_Identity(&k.tOrientation);
    k.tHitDirection = {0.0f, -10.0f, 0.0f};
    k.tCentre = k.tOrigin = {x, 0.0f, z};
    k.tPlane = {0.0f, 1.0f, 0.0f};
    k.vSpeed = 10.0f;
    k.isCull = 1;
    return k;
}

float Edge(const Vector3& a, const Vector3& b) { return Vector3_Distance(&a, &b); }

// Whether P lies in the shard, in the pane's plane (x, z).
bool Contains(const GlassShard& s, float x, float z) {
    auto side = [&](const Vector3& a, const Vector3& b) { return (b.vX - a.vX) * (z - a.vZ) - (b.vZ - a.vZ) * (x - a.vX); };
    const float d0 = side(s.atVertex[0], s.atVertex[1]), d1 = side(s.atVertex[1], s.atVertex[2]),
                d2 = side(s.atVertex[2], s.atVertex[0]);
    return (d0 >= -1e-3f && d1 >= -1e-3f && d2 >= -1e-3f) || (d0 <= 1e-3f && d1 <= 1e-3f && d2 <= 1e-3f);
}

class GlassTest : public LevelObjectsTest {
protected:
    QTask* ptLevel = nullptr;
    QTask* ptDynamic = nullptr;
    uint32 anAfterRegistration[3] = {};
    void SetUp() override {
        LevelObjectsTest::SetUp();
        Use(GlassContainer_RegisterTaskType, GlassContainer_UnregisterTaskType);
        Use(GlassShatter_RegisterTaskType, GlassShatter_UnregisterTaskType);
        Use(Glass_RegisterTaskType, Glass_UnregisterTaskType);
        GlassShatter_GetRandomState(anAfterRegistration);
        ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
        ptDynamic = QTask_New(nullptr, Level_GetDynamicType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        QTask_Delete(ptDynamic);
        if (ptRoot) QTask_Delete(ptRoot);
        ptRoot = nullptr;
        if (ptLevel) QTask_Delete(ptLevel);
        LevelObjectsTest::TearDown();
    }
    GlassShatter* Break(const Pane& p, const GlassBreak& k) { return GlassShatter_Break(ptDynamic, &p.tMesh, &k, nullptr); }
    Glass* NewPane(QTask* ptParent) {
        return reinterpret_cast<Glass*>(QTask_New(ptParent, Glass_GetTypeId(), nullptr, __FILE__, __LINE__));
    }
    static QTask* T(Glass* g) { return &g->tMagic.tRigid.tModelObj.tDynCubeObj.tQObj.tQTask; }
};

// Every piece that still holds the hit point has edge factors 0: it is cut until each edge is at
// most 0.1 m, and it spins fast (indices 15 to 29).
TEST_F(GlassTest, AHitInsideAFacingTriangleIsCutSmallAroundThePoint) {
    Pane p(4096.0f);
    const float x = 600.0f, z = -900.0f;
    GlassShatter* g = Break(p, ShotAt(x, z));
    ASSERT_NE(g, nullptr);
    int nHolding = 0;
    for (int32 i = 0; i < g->nShards; i++) {
        const GlassShard& s = g->atShard[i];
        if (!Contains(s, x, z)) continue;
        nHolding++;
        EXPECT_LE(Edge(s.atVertex[0], s.atVertex[1]), 409.6f + 0.01f);
        EXPECT_LE(Edge(s.atVertex[1], s.atVertex[2]), 409.6f + 0.01f);
        EXPECT_LE(Edge(s.atVertex[2], s.atVertex[0]), 409.6f + 0.01f);
        EXPECT_GE(s.nSpin, 15);
        EXPECT_LE(s.nSpin, 29);
    }
    EXPECT_GE(nHolding, 1);
}

// Shards whose edges all lie 1.25 m or more from the hit have edges of at most 1.2 m and spin
// slowly (indices 0 to 14).
TEST_F(GlassTest, FarShardsAreLargeAndSpinSlowly) {
    Pane p(8.0f * 4096.0f);
    const Vector3 P = {-14000.0f, 0.0f, -14000.0f};
    GlassShatter* g = Break(p, ShotAt(P.vX, P.vZ));
    int nFar = 0;
    for (int32 i = 0; i < g->nShards; i++) {
        const GlassShard& s = g->atShard[i];
        const Vector3 *A = &s.atVertex[0], *B = &s.atVertex[1], *C = &s.atVertex[2];
        if (GlassShatter_EdgeFactor(&P, C, A) < 1.0f || GlassShatter_EdgeFactor(&P, A, B) < 1.0f ||
            GlassShatter_EdgeFactor(&P, B, C) < 1.0f)
            continue;
        nFar++;
        for (int k = 0; k < 3; k++) EXPECT_LE(Edge(s.atVertex[k], s.atVertex[(k + 1) % 3]), 4915.2f + 0.01f);
        EXPECT_LE(s.nSpin, 14);
    }
    EXPECT_GT(nFar, 0);
}

// Of a two-sided pane only the faces that look against the shot are cut, with the same draws.
TEST_F(GlassTest, OnlyTheSideFacingTheBreakIsCut) {
    Pane tOne(4096.0f), tTwo(4096.0f, true);
    GlassShatter_ResetRandom();
    const int32 nOne = Break(tOne, ShotAt(300.0f, -300.0f))->nShards;
    GlassShatter_ResetRandom();
    GlassShatter* g = Break(tTwo, ShotAt(300.0f, -300.0f));
    EXPECT_EQ(g->nShards, nOne);
    for (int32 i = 0; i < g->nShards; i++) EXPECT_GT(g->atShard[i].tNormal.vY, 0.99f);
    // Seen from behind (a shot along +y) only the back faces are cut.
    GlassBreak k = ShotAt(300.0f, -300.0f);
    k.tHitDirection = {0.0f, 10.0f, 0.0f};
    GlassShatter* h = Break(tTwo, k);
    ASSERT_GT(h->nShards, 0);
    for (int32 i = 0; i < h->nShards; i++) EXPECT_LT(h->atShard[i].tNormal.vY, -0.99f);
}

// A pane of 30 m cut around its centre would make far more pieces: exactly 1000 become shards.
TEST_F(GlassTest, NoMoreThanAThousandShards) {
    Pane p(30.0f * 4096.0f);
    EXPECT_EQ(Break(p, ShotAt(0.0f, 100.0f))->nShards, GLASSSHATTER_MAX_SHARDS);
}

// The shards fade from 1.0 over 30 ticks, fall with gravity, and the task goes after its 30th tick.
TEST_F(GlassTest, ShardsFadeFallAndGoAfterThirtyTicks) {
    Pane p(4096.0f);
    GlassShatter* g = Break(p, ShotAt(0.0f, 100.0f));
    ASSERT_GT(g->nShards, 0);
    ASSERT_NE(g->ptPolyList, nullptr);
    EXPECT_EQ(g->ptPolyList->nPolygons, g->nShards);
    QTaskRef* ptRef = QTaskRef_New(&g->tQTask, __FILE__, __LINE__);
    const float avFade[] = {1.0f, 29.0f / 30.0f};
    const float vZ0 = g->atShard[0].tVelocity.vZ;
    for (float vFade : avFade) {
        QTask_TriggerOptionalQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN);
        EXPECT_FLOAT_EQ(g->atPolygon[0].avAlpha[0], vFade);
    }
    EXPECT_NEAR(g->atShard[0].tVelocity.vZ, vZ0 - 2.0f * 44.600887f, 1e-3f);
    for (int i = 2; i < 29; i++) QTask_TriggerOptionalQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN);
    ASSERT_NE(QReference_GetObjectOrNull(ptRef), nullptr);
    EXPECT_NEAR(g->atPolygon[0].avAlpha[0], 2.0f / 30.0f, 1e-6f);
    QTask_TriggerOptionalQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    QReference_Delete(ptRef, &QTask_tQTaskRefMemPool);
}

// A push from a source one unit or more away gives every shard the full force outward, plus its
// random part of at most 2048 / 30 a tick on each axis.
TEST_F(GlassTest, APushGivesEveryShardTheFullForce) {
    Pane p(4096.0f);
    GlassBreak k = ShotAt(0.0f, 0.0f);
    k.tOrigin = k.tCentre = {0.0f, 2048.0f, 0.0f};
    k.tHitDirection = {0.0f, -409.6f, 0.0f};
    k.vSpeed = GLASSSHATTER_EXPLOSION_FORCE;
    k.isCull = 0;
    GlassShatter* g = Break(p, k);
    ASSERT_GT(g->nShards, 0);
    for (int32 i = 0; i < g->nShards; i++) {
        const GlassShard& s = g->atShard[i];
        Vector3 d;
        Vector3_Sub(&d, &s.tCentroid, &k.tOrigin);
        Vector3_SetLength(&d, GLASSSHATTER_EXPLOSION_FORCE);
        EXPECT_LE(std::fabs(s.tVelocity.vX - d.vX), 2048.0f / 30.0f + 1e-3f);
        EXPECT_LE(std::fabs(s.tVelocity.vY - d.vY), 2048.0f / 30.0f + 1e-3f);
        EXPECT_LE(std::fabs(s.tVelocity.vZ - d.vZ), 2048.0f / 30.0f + 1e-3f);
    }
}

// A mesh without triangles makes a task that goes at its first tick and draws nothing.
TEST_F(GlassTest, AMeshWithoutTrianglesLeavesNothingBehind) {
    GlassShatter* g = GlassShatter_Break(ptDynamic, nullptr, nullptr, nullptr);
    EXPECT_EQ(g, nullptr);
    GlassBreak k = ShotAt(0, 0);
    GlassMesh tEmpty{};
    g = GlassShatter_Break(ptDynamic, &tEmpty, &k, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ptPolyList, nullptr);
    QTaskRef* ptRef = QTaskRef_New(&g->tQTask, __FILE__, __LINE__);
    QTask_TriggerOptionalQTaskEventNoContext(&g->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(QReference_GetObjectOrNull(ptRef), nullptr);
    QReference_Delete(ptRef, &QTask_tQTaskRefMemPool);
}

// The names: the pane's index among its parent's children, then the walk up to a level task id.
TEST_F(GlassTest, PathNamesEndAtALevelTaskId) {
    QTask* ptHolder = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    LevelQTaskID_Set(57, ptHolder);
    QTask* ptParent = QTask_New(ptRoot, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    for (int i = 0; i < 2; i++) QTask_New(ptParent, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    Glass* g = NewPane(ptParent);
    g->tMagic.ptOwner = ptHolder;
    char z[GLASSCONTAINER_PATH_SIZE];
    MagicObj_MakePathName(z, sizeof(z), T(g));
    EXPECT_STREQ(z, "2-57");
    // A holder without an id under a parent with one: its index, then the parent's id.
    QTask* ptInner = QTask_New(ptHolder, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    g->tMagic.ptOwner = ptInner;
    MagicObj_MakePathName(z, sizeof(z), T(g));
    EXPECT_STREQ(z, "2-0-57");
    // A walk that ends without an id says so, and a short buffer cuts the name.
    g->tMagic.ptOwner = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
    MagicObj_MakePathName(z, sizeof(z), T(g));
    EXPECT_STREQ(z, "2-?");
    QTask_Delete(g->tMagic.ptOwner);
    g->tMagic.ptOwner = ptHolder;
    MagicObj_MakePathName(z, 3, T(g));
    EXPECT_STREQ(z, "2-");
    g->tMagic.ptOwner = nullptr;
}

// A save game written with a broken pane and loaded again: the pane goes on the first tick after
// the load, and a pane that was broken before the load but intact in the save is put back.
TEST_F(GlassTest, ASaveWithABrokenPaneLoadsWithThePaneGone) {
    Glass* a = NewPane(ptRoot);
    Glass* b = NewPane(ptRoot);
    ASSERT_EQ(GlassContainer_GetCount(), 2);
    GlassContainer* c = GlassContainer_Get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(QTask_GetParent(&c->tQTask), ptLevel);
    Glass_SetBroken(a, 1);
    QTask_TriggerOptionalQTaskEventNoContext(&c->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(a->isRemoved, 1);

    File* ptFile = File_New("LOCAL:save.qsc", "w");
    ASSERT_NE(ptFile, nullptr);
    SerializeWriter w{nullptr, 0, ptFile, 0};
    QTask_TriggerOptionalQTaskEvent(&c->tQTask, Serialize_GetSerializeEvent(), &w);
    File_Delete(ptFile);
    const std::string zSaved = ScratchFolder::Get("save.qsc");
    EXPECT_EQ(zSaved, std::string("GlassContainer(\"") + a->zPath + "\", 1);\r\nGlassContainer(\"" + b->zPath + "\", 0);\r\n");

    // The level as it was before the load: a whole, b broken and gone.
    Glass_SetBroken(a, 0);
    Glass_SetBroken(b, 1);
    QTask_TriggerOptionalQTaskEventNoContext(&c->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(a->isRemoved, 0);
    EXPECT_EQ(b->isRemoved, 1);
    // The save's lines, one with a name no pane has and one with too few arguments.
    Run({}, zSaved + "GlassContainer(\"9-nothing\", 1);\nGlassContainer(\"" + std::string(b->zPath) + "\");\n", "load.qsc");
    QTask_TriggerOptionalQTaskEvent(&c->tQTask, Serialize_GetDeSerializeDoneEvent(), nullptr);
    EXPECT_EQ(QHashTable_GetNumEntries(c->ptPending), 0u);
    EXPECT_EQ(b->isRemoved, 0);
    EXPECT_EQ(b->isBroken, 0);
    EXPECT_EQ(a->isBroken, 1);
    QTask_TriggerOptionalQTaskEventNoContext(&c->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(a->isRemoved, 1);
}

// Removing a pane from the middle moves the last one into its place.
TEST_F(GlassTest, ARemovedPaneMakesRoomForTheLast) {
    Glass* at[3] = {NewPane(ptRoot), NewPane(ptRoot), NewPane(ptRoot)};
    QTask_Delete(T(at[0]));
    ASSERT_EQ(GlassContainer_GetCount(), 2);
    EXPECT_EQ(GlassContainer_GetGlass(0), T(at[2]));
    EXPECT_EQ(GlassContainer_GetGlass(1), T(at[1]));
}

// The generator starts again with every level's first pane: a replay breaks panes the same way.
TEST_F(GlassTest, TheGeneratorStartsAgainWithEveryLevel) {
    Pane p(4096.0f);
    NewPane(ptRoot);
    Break(p, ShotAt(300.0f, -300.0f));
    uint32 an[3];
    GlassShatter_GetRandomState(an);
    EXPECT_NE(an[0], anAfterRegistration[0]);
    // The next level: its container is new, and so is the generator.
    QTask_Delete(ptLevel);
    ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    EXPECT_EQ(GlassContainer_Get(), nullptr);
    NewPane(ptRoot);
    GlassShatter_GetRandomState(an);
    EXPECT_EQ(std::vector<uint32>(an, an + 3), std::vector<uint32>(anAfterRegistration, anAfterRegistration + 3));
}

}  // namespace
