// The terrain's editing tools on a fixture level: "Generate" raises random strokes inside the
// terrain and none at all with no brushes, "Apply" puts a map on the base grid at a power of two
// of its cells, softening blends a map's border into the relief below, "Syncronize maps" copies
// finer relief into coarser maps, and a DEM file of our own is imported with its units.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/taskparams.h"
#include "environment/dirlight.h"
#include "environment/globallight.h"
#include "environment/terrainedit.h"
#include "terrain_fixture.h"

namespace {

class TerrainEditTest : public TerrainTest {
protected:
    // A terrain of vSize metres whose maps have no files (IDs 3, 4 and 6 are not generated):
    // every map starts flat at 0.
    Terrain* LoadFlat(double vSize, const std::string& zMaps) { return Load(TerrainLevel(0, 0, 0, vSize, zMaps)); }
    static float MaxHeight(const TerrainMap* p) {
        float v = -1e30f;
        for (int32 i = 0; i < p->nWidth * p->nHeight; i++) v = p->pvHeights[i] > v ? p->pvHeights[i] : v;
        return v;
    }
    static void Update(QTask* p) { QTask_TriggerQTaskEvent(p, TaskParams_GetUpdateInternalDataEvent(), nullptr); }
};

TEST_F(TerrainEditTest, GenerateWithoutBrushesGivesAFlatTerrain) {
    Terrain* p = LoadFlat(1000, MapLine(3, 32, 32, 0, 0, 1000, 1000));
    ASSERT_NE(p, nullptr);
    for (int32 i = 0; i < 32 * 32; i++) Map(0)->pvHeights[i] = 77.0f;
    p->nBrushes = 0;
    p->isGenerate = 1;
    Update(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(p->isGenerate, 0);
    EXPECT_EQ(MaxHeight(Map(0)), 0.0f);
    EXPECT_EQ(p->isLightmapOutdated, 1);
}

TEST_F(TerrainEditTest, GenerateRaisesDifferentReliefsOnlyInsideTheTerrain) {
    // A map twice the terrain's size: strokes stay inside the terrain, so its outer ring stays 0.
    Terrain* p = LoadFlat(1000, MapLine(3, 64, 64, 0, 0, 2000, 2000));
    ASSERT_NE(p, nullptr);
    p->nBrushes = 50;
    Terrain_Generate(p, 1000);
    std::vector<float> avFirst(Map(0)->pvHeights, Map(0)->pvHeights + 64 * 64);
    Terrain_Generate(p, 2000);
    std::vector<float> avSecond(Map(0)->pvHeights, Map(0)->pvHeights + 64 * 64);
    EXPECT_NE(avFirst, avSecond);
    EXPECT_GT(MaxHeight(Map(0)), 0.0f);
    for (int32 i = 0; i < 64; i++)
        for (int32 j = 0; j < 64; j++) {
            double x = SampleX(Map(0), j), y = SampleY(Map(0), i);
            if (std::fabs(x) > 500 * 4096.0 || std::fabs(y) > 500 * 4096.0) {
                EXPECT_EQ(avSecond[(size_t)i * 64 + j], 0.0f) << j << "," << i;
            }
            EXPECT_GE(avSecond[(size_t)i * 64 + j], 0.0f);
        }
}

TEST_F(TerrainEditTest, BrushLiftsItsCentreByATenthOfItsRadius) {
    Terrain* p = LoadFlat(1000, MapLine(3, 128, 128, 0, 0, 1000, 1000));
    ASSERT_NE(p, nullptr);
    // A stroke of 100 m diameter centred on sample (64, 64).
    double x = SampleX(Map(0), 64), y = SampleY(Map(0), 64), R = 100 * 2048.0;
    Terrain_ApplyBrush(p, TERRAIN_BRUSH_RAISE, 0, R, 0.1, 1.0, x, y, 0.0);
    EXPECT_FLOAT_EQ(Map(0)->pvHeights[64 * 128 + 64], (float)(0.1 * R));
    EXPECT_EQ(Map(0)->pvHeights[64 * 128 + 64 + 7], 0.0f);  // 54.7 m away: outside the radius
    EXPECT_GT(Map(0)->pvHeights[64 * 128 + 64 + 3], 0.0f);
}

TEST_F(TerrainEditTest, ApplyPutsAMapOnTheBaseGridAtAPowerOfTwoOfItsCells) {
    Terrain* p = LoadFlat(1000, MapLine(3, 128, 128, 0, 0, 1000, 1000) + ",\n  " + MapLine(4, 32, 32, 100, 50, 300, 300));
    ASSERT_NE(p, nullptr);
    Terrain_ApplyBrush(p, TERRAIN_BRUSH_RAISE, 0, 400 * 2048.0, 0.1, 1.0, 0.0, 0.0, 0.0);
    TerrainMap* ptMap = Map(1);
    ptMap->isApply = 1;
    Update(&ptMap->tQTask);
    // 300 m on cells of 7.8125 m: 38 cells, rounded up to 64, 500 m.
    EXPECT_FLOAT_EQ(ptMap->vCurWorldWidth, 500.0f);
    EXPECT_FLOAT_EQ(ptMap->vCurWorldHeight, 500.0f);
    EXPECT_EQ(ptMap->nWidth, 32);
    // The centre lies on the base grid: a whole number of base cells from its left edge, less
    // half a new cell.
    double bx = 1000 * 4096.0 / 128, sx = 500 * 4096.0 / 32;
    double k = (ptMap->tCentre.vX + sx / 2 - (-(1000 * 4096.0 + bx) / 2)) / bx;
    EXPECT_DOUBLE_EQ(k, std::round(k));
    // Its relief is the base's there (away from the softened border).
    double px = SampleX(ptMap, 16), py = SampleY(ptMap, 16);
    TerrainMap* ptBase = Map(0);
    ptMap->isExcluded = 1;
    float vBase = Terrain_SampleHeightBilinear(px, py, nullptr);
    ptMap->isExcluded = 0;
    (void)ptBase;
    EXPECT_NEAR(ptMap->pvHeights[16 * 32 + 16], vBase, 0.01 * vBase);
    EXPECT_GT(vBase, 0.0f);
}

TEST_F(TerrainEditTest, SofteningBlendsTheBorderIntoTheReliefBelowAndLeavesTheBase) {
    Terrain* p = LoadFlat(1000, MapLine(3, 32, 32, 0, 0, 1000, 1000) + ",\n  " + MapLine(4, 16, 16, 0, 0, 400, 400));
    ASSERT_NE(p, nullptr);
    for (int32 i = 0; i < 32 * 32; i++) Map(0)->pvHeights[i] = 1000.0f;
    for (int32 i = 0; i < 16 * 16; i++) Map(1)->pvHeights[i] = 5000.0f;
    TerrainMap_SoftenEdges(Map(0), p, 0.5f);
    EXPECT_EQ(Map(0)->pvHeights[0], 1000.0f);  // the base map has nothing below it
    TerrainMap_SoftenEdges(Map(1), p, 0.25f);
    // The corner is 1/32 of the map from the border: f = 1/8.
    EXPECT_NEAR(Map(1)->pvHeights[0], 1000.0 * 7 / 8 + 5000.0 / 8, 0.01);
    EXPECT_FLOAT_EQ(Map(1)->pvHeights[8 * 16 + 8], 5000.0f);  // the middle keeps its own
}

TEST_F(TerrainEditTest, SynchronizeCopiesFinerReliefIntoCoarserMaps) {
    Terrain* p = LoadFlat(1000, MapLine(3, 32, 32, 0, 0, 1000, 1000) + ",\n  " + MapLine(4, 32, 32, 0, 0, 200, 200));
    ASSERT_NE(p, nullptr);
    for (int32 i = 0; i < 32 * 32; i++) Map(1)->pvHeights[i] = 3000.0f;
    p->isSyncronizeMaps = 1;
    Update(&p->tObj.tQObj.tQTask);
    // Base samples inside the fine map take its height; those far outside keep theirs (0).
    EXPECT_FLOAT_EQ(Map(0)->pvHeights[16 * 32 + 16], 3000.0f);
    EXPECT_EQ(Map(0)->pvHeights[0], 0.0f);
    EXPECT_FLOAT_EQ(Map(1)->pvHeights[5 * 32 + 5], 3000.0f);
}

// A DEM of our own: record A with the unit codes, resolutions and profile counts, then one
// profile per record (row 1, column c, m elevations, n = 1).
std::string DemField(const std::string& z, size_t nWidth) {
    std::string s(nWidth > z.size() ? nWidth - z.size() : 0, ' ');
    return s + z;
}
void DemPut(std::string* pz, size_t nAt, const std::string& zField) { pz->replace(nAt, zField.size(), zField); }
std::string MakeDem(int nUnits, const std::vector<std::vector<int>>& aanProfiles, double vDatum) {
    std::string z(1024 * (1 + aanProfiles.size()), ' ');
    DemPut(&z, 528, DemField(std::to_string(nUnits), 6));
    DemPut(&z, 534, DemField(std::to_string(nUnits), 6));
    DemPut(&z, 816, DemField("10.0", 12));
    DemPut(&z, 828, DemField("10.0", 12));
    DemPut(&z, 840, DemField("2.0", 12));
    DemPut(&z, 852, DemField("1", 6));
    DemPut(&z, 858, DemField(std::to_string(aanProfiles.size()), 6));
    for (size_t c = 0; c < aanProfiles.size(); c++) {
        size_t nAt = 1024 * (c + 1);
        DemPut(&z, nAt, DemField("1", 6));
        DemPut(&z, nAt + 6, DemField(std::to_string(c + 1), 6));
        DemPut(&z, nAt + 12, DemField(std::to_string(aanProfiles[c].size()), 6));
        DemPut(&z, nAt + 18, DemField("1", 6));
        char zDatum[32];
        snprintf(zDatum, sizeof(zDatum), "%.1fD+00", vDatum);  // read up to the D
        DemPut(&z, nAt + 72, DemField(zDatum, 24));
        for (size_t e = 0; e < aanProfiles[c].size(); e++)
            DemPut(&z, nAt + 144 + 6 * e, DemField(std::to_string(aanProfiles[c][e]), 6));
    }
    return z;
}

TEST_F(TerrainEditTest, DemInFeetIsScaledInGroundAndElevation) {
    Terrain* p = LoadFlat(1000, MapLine(3, 4, 4, 0, 0, 40, 40));
    ASSERT_NE(p, nullptr);
    TerrainMap* ptMap = Map(0);
    for (int32 i = 0; i < 16; i++) ptMap->pvHeights[i] = -1.0f;
    // Three profiles of five elevations: the fifth row and ... lie outside the 4 x 4 grid.
    ScratchFolder::Put("valley.dem", MakeDem(1, {{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, {7, 7, 7, 7, 7}}, 3.0));
    snprintf(ptMap->zDEMFile, sizeof(ptMap->zDEMFile), "%s", "LOCAL:valley.dem");
    ptMap->isImportDEM = 1;
    Update(&ptMap->tQTask);
    const double vFoot = 1248.4608;
    double k = (40 * 4096.0 / 4) / (10.0 * vFoot);
    auto Expected = [&](int v) { return (float)((v * 2.0 * vFoot + 3.0 * vFoot) * k); };
    EXPECT_FLOAT_EQ(ptMap->pvHeights[0 * 4 + 0], Expected(1));
    EXPECT_FLOAT_EQ(ptMap->pvHeights[3 * 4 + 0], Expected(4));
    EXPECT_FLOAT_EQ(ptMap->pvHeights[2 * 4 + 1], Expected(30));
    EXPECT_FLOAT_EQ(ptMap->pvHeights[1 * 4 + 2], Expected(7));
    EXPECT_EQ(ptMap->pvHeights[0 * 4 + 3], -1.0f);  // no fourth profile: kept
    // Metres: 4096 units a metre.
    ScratchFolder::Put("m.dem", MakeDem(2, {{5}}, 0.0));
    ASSERT_EQ(Terrain_ImportDEM(ptMap, "LOCAL:m.dem"), 1);
    EXPECT_FLOAT_EQ(ptMap->pvHeights[0], (float)(5 * 2.0 * 4096.0 * ((40 * 4096.0 / 4) / (10.0 * 4096.0))));
    // A missing file or one shorter than its header changes nothing.
    EXPECT_EQ(Terrain_ImportDEM(ptMap, "LOCAL:none.dem"), 0);
    ScratchFolder::Put("short.dem", "   1");
    EXPECT_EQ(Terrain_ImportDEM(ptMap, "LOCAL:short.dem"), 0);
}

TEST_F(TerrainEditTest, DemProfilesRunOverRecordsAndStopAtTheEnd) {
    Terrain* p = LoadFlat(1000, MapLine(3, 256, 1, 0, 0, 1000, 1000));
    ASSERT_NE(p, nullptr);
    TerrainMap* ptMap = Map(0);
    // One profile of 200 elevations along a row: 146 in its first record, 54 in the next.
    std::vector<int> an(200);
    for (int e = 0; e < 200; e++) an[e] = e;
    std::string z = MakeDem(2, {{}}, 0.0);
    z.resize(1024 * 3, ' ');
    DemPut(&z, 1024 + 12, DemField("1", 6));   // m = 1: each elevation is its own column
    DemPut(&z, 1024 + 18, DemField("200", 6));  // n = 200
    for (int e = 0; e < 200; e++) {
        size_t nAt = e < 146 ? 1024 + 144 + 6 * (size_t)e : 2048 + 6 * (size_t)(e - 146);
        DemPut(&z, nAt, DemField(std::to_string(an[e]), 6));
    }
    double k = (1000 * 4096.0 / 256) / (10.0 * 4096.0);
    ASSERT_EQ(Terrain_ImportDEMData(ptMap, reinterpret_cast<const uint8*>(z.data()), (int32)z.size()), 1);
    EXPECT_FLOAT_EQ(ptMap->pvHeights[145], (float)(145 * 2.0 * 4096.0 * k));
    EXPECT_FLOAT_EQ(ptMap->pvHeights[146], (float)(146 * 2.0 * 4096.0 * k));
    EXPECT_FLOAT_EQ(ptMap->pvHeights[199], (float)(199 * 2.0 * 4096.0 * k));
    // Cut inside its second record: the elevations before the cut are read, the rest kept.
    memset(ptMap->pvHeights, 0, 256 * sizeof(float));
    ASSERT_EQ(Terrain_ImportDEMData(ptMap, reinterpret_cast<const uint8*>(z.data()), 2048 + 60), 1);
    EXPECT_FLOAT_EQ(ptMap->pvHeights[155], (float)(155 * 2.0 * 4096.0 * k));
    EXPECT_EQ(ptMap->pvHeights[156], 0.0f);
}

}  // namespace

namespace {

int g_nGatherBegins, g_nGatherEnds;

class TerrainLightTest : public TerrainEditTest {
protected:
    void SetUp() override {
        TerrainEditTest::SetUp();
        Dirlight_RegisterTaskType();  // the game registers it after the terrain's types
        // The start-up's lightmaps gave the terrain their gathering; these tests start without it
        // and give their own.
        Terrain_SetLightGatherSlots(nullptr);
    }
    void TearDown() override {
        Terrain_SetLightGatherSlots(nullptr);
        QTask_DeleteChildren(ptRoot);
        Dirlight_UnregisterTaskType();
        TerrainEditTest::TearDown();
    }
    // Steps until the calculation ends; the number of steps.
    static int32 RunToEnd(Terrain* p, int isPreview) {
        int32 n = 0;
        while (p->tLightCalc.isBusy && n < 1000) Terrain_LightmapStep(p, isPreview), n++;
        return n;
    }
};

TEST_F(TerrainLightTest, PreviewLightsFlatGroundFromTheDirectionalLightAndAmbient) {
    Terrain* p = LoadFlat(1000, MapLine(3, 8, 8, 0, 0, 1000, 1000));
    ASSERT_NE(p, nullptr);
    Dirlight* d = reinterpret_cast<Dirlight*>(QTask_New(ptRoot, Dirlight_GetType(), nullptr, __FILE__, __LINE__));
    d->tDirection = {0.0f, 0.6f, 0.8f};  // the flat ground's normal is straight up: d = 0.8
    d->tFront = {1.0f, 0.5f, 0.0f};
    float av[3] = {0, 0, 0};
    GlobalLight_GetAmbientColour(av);
    uint32 nExpected = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        double v = (0.8 * (&d->tFront.vX)[k] + av[k]) * 0.5;
        nExpected |= (uint32)(int32)((v > 1.0 ? 1.0 : v) * 255.0) << (16 - 8 * k);
    }
    p->isCalculatePreview = 1;
    Update(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(p->isCalculatePreview, 0);
    ASSERT_EQ(p->tLightCalc.isBusy, 1);
    EXPECT_EQ(p->isLightmapOutdated, 0);
    EXPECT_EQ(p->tLightCalc.nTotal, 64);
    EXPECT_EQ(Map(0)->pnLight[5], 0u);  // cleared at the start
    EXPECT_EQ(RunToEnd(p, 1), 1);
    for (int32 i = 0; i < 64; i++) ASSERT_EQ(Map(0)->pnLight[i], nExpected) << i;
    EXPECT_EQ(p->tLightCalc.nDone, 64);
}

TEST_F(TerrainLightTest, FullCalculationGathersThroughItsSlotsTwentyTexelsAStep) {
    Terrain* p = LoadFlat(1000, MapLine(3, 8, 8, 0, 0, 1000, 1000));
    ASSERT_NE(p, nullptr);
    QTask_New(ptRoot, Dirlight_GetType(), nullptr, __FILE__, __LINE__);
    // Without the gathering a full calculation does not start, and says so.
    Terrain_StartLightmapCalculation(p, 0);
    EXPECT_EQ(p->tLightCalc.isBusy, 0);
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_NE(ErrorCapture::Warnings().back().find("not built"), std::string::npos);
    TerrainLightGatherSlots t = {};
    t.pfBegin = [](QTask*, float, float, float, float, void*) { g_nGatherBegins++; };
    t.pfGatherAt = [](const Vector3d* ptPoint, const Vector3* ptNormal, uint32* pn) {
        *pn = ptNormal->vZ > 0.99f && ptPoint->vZ == 0.0 ? 0xFF112233u : 0u;
    };
    t.pfEnd = [](int32) { g_nGatherEnds++; };
    Terrain_SetLightGatherSlots(&t);
    g_nGatherBegins = g_nGatherEnds = 0;
    Terrain_StartLightmapCalculation(p, 0);
    ASSERT_EQ(p->tLightCalc.isBusy, 1);
    EXPECT_EQ(RunToEnd(p, 0), 4);  // 20 + 20 + 20 + 4 texels
    EXPECT_EQ(g_nGatherBegins, 4);
    EXPECT_EQ(g_nGatherEnds, 4);
    for (int32 i = 0; i < 64; i++) ASSERT_EQ(Map(0)->pnLight[i], 0xFF112233u) << i;
}

}  // namespace
