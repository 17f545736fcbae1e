// The terrain renderer's mesh: a flat terrain far away is the root patch's two triangles; along a
// camera path over the generated 1024 x 1024 hills the mesh has no gap (every inner edge is shared
// by exactly two triangles, filler triangles included) and stays far below the full grid; new
// vertices morph in; discard boxes, the light-map switch and the pools behave as a frame needs.
#include <map>
#include <utility>

#include "environment/terrainrender.h"
#include "terrain_fixture.h"

namespace {

// A camera above (x, y) at height z (metres, relative to the terrain) looking straight down.
TerrainDrawRecord LookDown(Terrain* ptTerrain, double x, double y, double z, float vQuality) {
    TerrainDrawRecord t = {};
    t.ptTerrain = ptTerrain;
    t.tCamera = {(float)(x * 4096.0), (float)(y * 4096.0), (float)(z * 4096.0)};
    t.tRight = {1, 0, 0};
    t.tUp = {0, 1, 0};
    t.tForward = {0, 0, -1};
    t.vTanHalfX = t.vTanHalfY = 2.0f;
    t.vQuality = vQuality;
    for (QTask* c = QTask_GetFirstChildOfType(&ptTerrain->tObj.tQObj.tQTask, TerrainMaterial_GetType()); c;
         c = QTask_GetNextSiblingOfType(c, TerrainMaterial_GetType())) {
        TerrainMaterial* p = reinterpret_cast<TerrainMaterial*>(c);
        t.aptMaterial[p->nID] = p;
        t.abMaterialOrder[t.nMaterials++] = (uint8)p->nID;
    }
    return t;
}

// Counts of each undirected edge of the emitted triangles; an edge on the root patch's border is
// expected once, every other edge twice.
struct GapReport {
    int nBorder = 0, nInner = 0, nOpen = 0, nOverShared = 0;
};
GapReport CheckGaps(const TerrainMesh* ptMesh, int32 nRootSize) {
    std::map<std::pair<int, int>, int> tCount;
    for (int32 t = 0; t < ptMesh->nTriangles; t++) {
        const uint16* pn = &ptMesh->pnTriangles[3 * t];
        for (int k = 0; k < 3; k++) {
            int a = pn[k], b = pn[(k + 1) % 3];
            tCount[{std::min(a, b), std::max(a, b)}]++;
        }
    }
    GapReport r;
    for (const auto& [tEdge, n] : tCount) {
        const TerrainVertex &a = ptMesh->ptVertices[tEdge.first], &b = ptMesh->ptVertices[tEdge.second];
        bool isBorder = (a.nGridX == b.nGridX && (a.nGridX == 0 || a.nGridX == nRootSize)) ||
                        (a.nGridY == b.nGridY && (a.nGridY == 0 || a.nGridY == nRootSize));
        if (isBorder) r.nBorder++;
        else r.nInner++;
        if (n < (isBorder ? 1 : 2)) r.nOpen++;
        if (n > (isBorder ? 1 : 2)) r.nOverShared++;
    }
    return r;
}

}  // namespace

class TerrainRenderTest : public TerrainTest {
protected:
    // 1024 x 1024 samples over 4096 m (4 m cells): the generated hills (ID 7, materials 0 and 1 in
    // blocks of 64 samples) or, for an ID without files, flat ground; two materials.
    Terrain* LoadBig(int nID) {
        return Load(TerrainLevel(0, 0, 0, 4096,
                                 MapLine(nID, 1024, 1024, 0, 0, 4096, 4096) + ",\n  " + MaterialLine(0, 0, "", 100) +
                                     ",\n  " + MaterialLine(1, 1, "", 100)));
    }
};

TEST_F(TerrainRenderTest, AFlatTerrainFarAwayIsTheRootPatchsTwoTriangles) {
    Terrain* ptTerrain = LoadBig(8);
    ASSERT_NE(ptTerrain, nullptr);
    TerrainDrawRecord t = LookDown(ptTerrain, 0, 0, 100000, 0.2f);
    TerrainRender_BuildFrame(&t, nullptr);
    const TerrainRenderStats* s = TerrainRender_GetStats();
    EXPECT_EQ(s->nTriangles, 2);
    EXPECT_EQ(s->nVertices, 4);
    EXPECT_EQ(s->nFillers, 0);
    // Flat files-less ground is material 0 everywhere: one layer pass and the light-map pass.
    EXPECT_EQ(s->anPassTriangles[1], 2);
    EXPECT_EQ(s->anPassTriangles[2], 0);
    EXPECT_EQ(s->anPassTriangles[3], 2);
    EXPECT_EQ(s->nBatchesDrawn, 2);
}

TEST_F(TerrainRenderTest, AlongACameraPathTheMeshHasNoGapAndFewTriangles) {
    Terrain* ptTerrain = LoadBig(7);
    ASSERT_NE(ptTerrain, nullptr);
    const int32 nFullGrid = 2 * 1023 * 1023;
    // Every camera stays above the highest hill (48 m), so nothing lies behind it.
    const double atPath[][3] = {{-1500, -1500, 300}, {-600, 200, 150}, {0, 0, 60}, {700, -300, 55}, {1800, 1800, 500}};
    int32 nRoot = 1024 << Map(0)->nGridShift;
    for (const auto& p : atPath) {
        TerrainDrawRecord t = LookDown(ptTerrain, p[0], p[1], p[2], 0.2f);
        // Wide enough to see the whole terrain: nothing is culled, so every border is a real one.
        t.vTanHalfX = t.vTanHalfY = 100.0f;
        TerrainRender_BuildFrame(&t, nullptr);
        const TerrainRenderStats* s = TerrainRender_GetStats();
        const TerrainMesh* m = TerrainRender_GetMesh();
        GapReport r = CheckGaps(m, nRoot);
        EXPECT_EQ(r.nOpen, 0) << p[0] << "," << p[1];
        EXPECT_EQ(r.nOverShared, 0) << p[0] << "," << p[1];
        EXPECT_GT(r.nInner, 100);
        EXPECT_LE(s->nVertices, TERRAINRENDER_MAX_VERTICES);
        EXPECT_LT(s->nTriangles * 10, nFullGrid);
        // One filler for every edge that one side split and the other saw straight.
        int32 nHalfSplit = 0;
        for (int32 e = 0; e < m->nEdges; e++) {
            uint8 b = m->ptEdges[e].bFlags;
            nHalfSplit += (b & TERRAINEDGE_SEEN_BY_LEAF) && (b & TERRAINEDGE_SPLIT_BY_PATCH);
        }
        EXPECT_EQ(s->nFillers, nHalfSplit);
        EXPECT_GT(s->nFillers, 0);
        // Every triangle is in the light-map pass; every batch holds whole triangles.
        EXPECT_EQ(s->anPassTriangles[3], s->nTriangles);
    }
}

TEST_F(TerrainRenderTest, PlayerDetailFromZeroToOneLowersQualityAndRefinesMore) {
    EXPECT_NEAR(TerrainRender_Quality(0.2f, 0.0f, 1.0f), 0.5f, 1e-6);
    EXPECT_NEAR(TerrainRender_Quality(0.2f, 0.5f, 1.0f), 0.2f, 1e-6);
    EXPECT_NEAR(TerrainRender_Quality(0.2f, 1.0f, 1.0f), 0.15f, 1e-6);
    EXPECT_NEAR(TerrainRender_Quality(0.2f, 0.5f, 2.0f), 0.2f * powf(2.0f, 0.4f), 1e-6);
    Terrain* ptTerrain = LoadBig(7);
    ASSERT_NE(ptTerrain, nullptr);
    int32 anTriangles[2];
    for (int k = 0; k < 2; k++) {
        TerrainDrawRecord t = LookDown(ptTerrain, 100, 100, 200, TerrainRender_Quality(0.2f, (float)k, 1.0f));
        TerrainRender_BuildFrame(&t, nullptr);
        anTriangles[k] = TerrainRender_GetStats()->nTriangles;
    }
    EXPECT_GT(anTriangles[1], anTriangles[0]);
}

TEST_F(TerrainRenderTest, ANewVertexMorphsFromItsEdgesAverageToItsTrueHeight) {
    Terrain* ptTerrain = LoadBig(8);
    ASSERT_NE(ptTerrain, nullptr);
    TerrainDrawRecord t = LookDown(ptTerrain, 0, 0, 100000, 0.2f);
    TerrainRender_BuildFrame(&t, nullptr);
    TerrainVertex* pv = TerrainRender_GetMesh()->ptVertices;
    pv[0].vZ = 100.0f, pv[1].vZ = 300.0f;
    pv[2].vTrueZ = 1000.0f;
    pv[2].bMaterial = 1;
    struct Case {
        float m, vZ;
    };
    for (const Case& c : {Case{0.0f, 200.0f}, Case{0.5f, 600.0f}, Case{65534.0f / 65535.0f, 1000.0f}, Case{1.0f, 1000.0f}}) {
        TerrainRender_MorphVertex(&t, 2, 0, 1, c.m);
        EXPECT_NEAR(pv[2].vZ, c.vZ, 1e-2) << c.m;
    }
    EXPECT_LT(pv[2].vZ, 1000.0f + 1e-3f);
    // Weights: a vertex at m = 0 takes its parents' blend, from m = 0.5 on its own material only.
    const TerrainMesh* m = TerrainRender_GetMesh();
    m->apvWeights[0][0] = m->apvWeights[0][1] = 1.0f;
    m->apvWeights[1][0] = m->apvWeights[1][1] = 0.0f;
    TerrainRender_MorphVertex(&t, 2, 0, 1, 0.0f);
    EXPECT_FLOAT_EQ(m->apvWeights[0][2], 1.0f);
    EXPECT_EQ(pv[2].nWeightBits, 1u);
    TerrainRender_MorphVertex(&t, 2, 0, 1, 0.25f);
    EXPECT_FLOAT_EQ(m->apvWeights[0][2], 0.5f);
    EXPECT_FLOAT_EQ(m->apvWeights[1][2], 0.5f);
    EXPECT_EQ(pv[2].nWeightBits, 3u);
    TerrainRender_MorphVertex(&t, 2, 0, 1, 0.5f);
    EXPECT_FLOAT_EQ(m->apvWeights[0][2], 0.0f);
    EXPECT_EQ(pv[2].nWeightBits, 2u);
}

TEST_F(TerrainRenderTest, ATriangleIsDroppedOnlyWhenAllThreeVerticesAreDiscarded) {
    Terrain* ptTerrain = LoadBig(8);
    ASSERT_NE(ptTerrain, nullptr);
    TerrainDrawRecord t = LookDown(ptTerrain, 0, 0, 100000, 0.2f);
    TerrainRender_BuildFrame(&t, nullptr);
    const TerrainVertex* pv = TerrainRender_GetMesh()->ptVertices;
    // Corners 0 and 1 lie on the lowest row; corner 3 at the lowest x and highest y.
    double vLow = pv[0].vY - 1, vHigh = pv[0].vY + 1;
    QTask* ptBox = AddDiscardBox(ptTerrain, pv[0].vX - 1.0, vLow, pv[1].vX + 1.0, vHigh);
    TerrainRender_BuildFrame(&t, nullptr);
    EXPECT_EQ(TerrainRender_GetStats()->nTriangles, 2);
    QTask_Delete(ptBox);
    AddDiscardBox(ptTerrain, pv[0].vX - 1.0, vLow, pv[1].vX + 1.0, pv[3].vY + 1.0);
    // The box now holds the whole terrain: the frame draws nothing.
    TerrainRender_BuildFrame(&t, nullptr);
    EXPECT_EQ(TerrainRender_GetStats()->nTriangles, 0);
}

TEST_F(TerrainRenderTest, WhileTheLightmapIsOutdatedOnlyTheMaterialLayersAreDrawn) {
    Terrain* ptTerrain = LoadBig(7);
    ASSERT_NE(ptTerrain, nullptr);
    TerrainDrawRecord t = LookDown(ptTerrain, 0, 0, 200, 0.2f);
    t.isLightmapOutdated = 1;
    TerrainRender_BuildFrame(&t, nullptr);
    const TerrainRenderStats* s = TerrainRender_GetStats();
    EXPECT_EQ(s->anPassTriangles[3], 0);
    EXPECT_EQ(s->anPassTriangles[1], s->nTriangles);
    EXPECT_GT(s->anPassTriangles[2], 0);  // hills of two materials blend in the second pass
}

// A quality that would split everything fills the vertex pool: the frame stops dividing patches
// at the pool's end, writes nothing past it and still leaves no gap.
TEST_F(TerrainRenderTest, AFrameAtThePoolsCapacityStaysWholeAndBounded) {
    Terrain* ptTerrain = LoadBig(7);
    ASSERT_NE(ptTerrain, nullptr);
    TerrainDrawRecord t = LookDown(ptTerrain, 0, 0, 2000, 0.0005f);
    t.vTanHalfX = t.vTanHalfY = 100.0f;
    TerrainRender_BuildFrame(&t, nullptr);
    const TerrainRenderStats* s = TerrainRender_GetStats();
    // One of the two pools had no room for another division.
    EXPECT_TRUE(s->nVertices + 5 > TERRAINRENDER_MAX_VERTICES || s->nEdges + 12 > TERRAINRENDER_MAX_EDGES);
    EXPECT_LE(s->nVertices, TERRAINRENDER_MAX_VERTICES);
    EXPECT_LE(s->nEdges, TERRAINRENDER_MAX_EDGES);
    GapReport r = CheckGaps(TerrainRender_GetMesh(), 1024 << Map(0)->nGridShift);
    EXPECT_EQ(r.nOpen, 0);
    EXPECT_EQ(r.nOverShared, 0);
    // More than 50 batches' worth of indices: the fullest batches were drawn early.
    EXPECT_GT(s->nBatchesDrawn, 0);
}

// Where a finer map covers the base map the patches go over to it: the mesh there has vertices
// between the base map's samples, and still no gap.
TEST_F(TerrainRenderTest, PatchesCoveredByAFinerMapAreDrawnFromIt) {
    Terrain* ptTerrain = Load(TerrainLevel(0, 0, 0, 160,
                                           MapLine(0, 16, 16, 0, 0, 160, 160) + ",\n  " +
                                               MapLine(1, 8, 8, 20, 20, 40, 40) + ",\n  " + MaterialLine(0, 0, "", 10)));
    ASSERT_NE(ptTerrain, nullptr);
    ASSERT_EQ(Map(0)->nGridShift, 1);  // base cells of 10 m, fine cells of 5 m: two finest cells a base cell
    TerrainDrawRecord t = LookDown(ptTerrain, 20, 20, 30, 0.05f);
    t.vTanHalfX = t.vTanHalfY = 100.0f;
    TerrainRender_BuildFrame(&t, nullptr);
    const TerrainMesh* m = TerrainRender_GetMesh();
    int nFine = 0;
    const TerrainMap* f = Map(1);
    for (int32 v = 0; v < m->nVertices; v++) {
        const TerrainVertex& p = m->ptVertices[v];
        if (!(p.nGridX & 1) && !(p.nGridY & 1)) continue;
        nFine++;
        // Their heights are the fine map's ramp at its own samples.
        int j = (p.nGridX - f->nGridOffsetX) >> f->nGridShift, i = (p.nGridY - f->nGridOffsetY) >> f->nGridShift;
        if (j >= 0 && j < 8 && i >= 0 && i < 8) {
            EXPECT_EQ(p.vTrueZ, (float)Ramp(j, i)) << j << "," << i;
        }
    }
    EXPECT_GT(nFine, 0);
    GapReport r = CheckGaps(m, 16 << Map(0)->nGridShift);
    EXPECT_EQ(r.nOpen, 0);
    EXPECT_EQ(r.nOverShared, 0);
}
