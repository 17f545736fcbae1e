// Heightmap files made by the generator load into their maps, and the terrain answers height,
// normal, material and light queries, vertical probes and traces as the grid values (the
// generator's formulas, repeated in terrain_fixture.h) say.
#include <cstring>

#include "environment/terrainfile.h"
#include "terrain_fixture.h"

namespace {

// The expected height of the height query: the cell's lower triangle unless (1 - fx) < fy.
double ExpectedHeight(double (*pfHeight)(int, int), double gx, double gy, int w, int h) {
    gx = gx < 0 ? 0 : (gx > w - 1 ? w - 1 : gx);
    gy = gy < 0 ? 0 : (gy > h - 1 ? h - 1 : gy);
    int j0 = (int)gx, i0 = (int)gy, j1 = j0 + 1 < w ? j0 + 1 : w - 1, i1 = i0 + 1 < h ? i0 + 1 : h - 1;
    double fx = gx - j0, fy = gy - i0;
    double h00 = pfHeight(j0, i0), h10 = pfHeight(j1, i0), h01 = pfHeight(j0, i1), h11 = pfHeight(j1, i1);
    if ((1 - fx) < fy) return h11 + (h01 - h11) * (1 - fx) + (h10 - h11) * (1 - fy);
    return h00 + (h10 - h00) * fx + (h01 - h00) * fy;
}

}  // namespace

class TerrainQueryTest : public TerrainTest {
protected:
    // The base map (16 x 16 bumps, 10 m cells) over 160 m at (100, -50, 10) m, and a finer map
    // (8 x 8 ramp, 5 m cells) of 40 m centred 20 m east and north of the terrain's centre.
    Terrain* LoadTwoMaps() {
        return Load(TerrainLevel(100, -50, 10, 160,
                                 MapLine(0, 16, 16, 100, -50, 160, 160) + ",\n  " + MapLine(1, 8, 8, 120, -30, 40, 40) +
                                     ",\n  " + MaterialLine(0, 5, "", 100) + ",\n  " + MaterialLine(1, 7, "", 100) +
                                     ",\n  " + MaterialLine(2, 9, "", 100)));
    }
};

TEST_F(TerrainQueryTest, GeneratedFilesFillTheGrids) {
    Terrain* ptTerrain = LoadTwoMaps();
    ASSERT_NE(ptTerrain, nullptr);
    ASSERT_EQ(Terrain_tMaps.nCount, 2);
    const TerrainMap* p = Map(0);
    EXPECT_TRUE(p->isHeightsFromFile && p->isMaterialsFromFile && p->isLightFromFile);
    EXPECT_FALSE(ptTerrain->isLightmapOutdated);
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) {
            ASSERT_EQ(p->pvHeights[i * 16 + j], (float)Bumps(j, i)) << j << "," << i;
            ASSERT_EQ(p->pbMaterials[i * 16 + j], ModMaterial(j, i, 3));
            ASSERT_EQ(p->pnLight[i * 16 + j], RampLight(j, i));
        }
    EXPECT_EQ(Map(1)->pvHeights[7 * 8 + 7], (float)Ramp(7, 7));
    // The fine map covers base cells; the base map covers nothing of the fine map's.
    EXPECT_GT(Map(0)->nCoverageLevels, 0);
    int nCovered = 0;
    for (int c = 0; c < 256; c++) nCovered += Map(0)->apbCoverage[0][c] == 1;
    EXPECT_GT(nCovered, 0);
    EXPECT_EQ(Map(1)->apbCoverage[0][0], 0);
}

// Points given as grid coordinates of the base map (outside the fine map) and of the fine map.
TEST_F(TerrainQueryTest, HeightsFollowTheTrianglesOfEachCell) {
    ASSERT_NE(LoadTwoMaps(), nullptr);
    struct Case {
        double gx, gy;
    };
    // Diagonal ties ((1 - fx) = fy) take the lower triangle; points past the edge are clamped.
    const Case atBase[] = {{0.25, 0.75}, {2.5, 3.125}, {3.75, 0.5}, {5.0, 9.0}, {0.5, 0.5}, {13.875, 1.25},
                           {-3.0, 2.5},  {15.9, 4.5},  {14.5, 14.25}, {2.0625, 11.9375}};
    const TerrainMap* p = Map(0);
    for (const Case& c : atBase) {
        double x = SampleX(p, c.gx), y = SampleY(p, c.gy);
        double vHeight = 0;
        Terrain_GetHeightAt(&vHeight, x + 100 * 4096.0, y - 50 * 4096.0);
        EXPECT_NEAR(vHeight, ExpectedHeight(Bumps, c.gx, c.gy, 16, 16) + 10 * 4096.0, 1e-2) << c.gx << "," << c.gy;
    }
    const TerrainMap* f = Map(1);
    for (const Case& c : {Case{0.5, 0.5}, Case{3.25, 6.5}, Case{6.75, 1.0}}) {
        double vHeight = 0;
        Terrain_GetHeightAt(&vHeight, SampleX(f, c.gx) + 100 * 4096.0, SampleY(f, c.gy) - 50 * 4096.0);
        EXPECT_NEAR(vHeight, Ramp(0, 0) + 100 * c.gx + 50 * c.gy + 10 * 4096.0, 1e-2);
    }
}

TEST_F(TerrainQueryTest, PointQueryGivesNormalMaterialAndLight) {
    ASSERT_NE(LoadTwoMaps(), nullptr);
    // On the fine ramp both triangles lie in one plane.
    const TerrainMap* f = Map(1);
    float vHeight = 0;
    Vector3 tNormal = {};
    uint8 bMaterial = 99;
    int32 nMap = -1;
    Terrain_QueryPoint(&vHeight, &tNormal, &bMaterial, &nMap, SampleX(f, 2.25), SampleY(f, 4.5));
    EXPECT_EQ(nMap, 1);
    double vCell = 5 * 4096.0, nx = -100 / vCell, ny = -50 / vCell, vLength = sqrt(nx * nx + ny * ny + 1);
    EXPECT_NEAR(tNormal.vX, nx / vLength, 1e-6);
    EXPECT_NEAR(tNormal.vY, ny / vLength, 1e-6);
    EXPECT_NEAR(tNormal.vZ, 1 / vLength, 1e-6);
    // mod:2 is a two-and-two pattern: the nearest corner's byte.
    EXPECT_EQ(bMaterial, ModMaterial(2, 5, 2));
    // On the base map: three materials in a cell, the nearest corner; the light of that corner.
    const TerrainMap* p = Map(0);
    Terrain_QueryPoint(&vHeight, &tNormal, &bMaterial, &nMap, SampleX(p, 4.75), SampleY(p, 1.25));
    EXPECT_EQ(nMap, 0);
    EXPECT_EQ(bMaterial, ModMaterial(5, 1, 3));
    uint32_t n = RampLight(5, 1);
    int nAverage = (int)(((n >> 16) & 255) + ((n >> 8) & 255) + (n & 255)) / 3;
    EXPECT_FLOAT_EQ(Terrain_tMaps.vLastLight, nAverage * 2.0f / 255.0f);
    // The lower triangle's normal from the cell's corners.
    double h00 = Bumps(4, 1), h10 = Bumps(5, 1), h01 = Bumps(4, 2);
    double vx = -(h10 - h00) / (10 * 4096.0), vy = -(h01 - h00) / (10 * 4096.0);
    vLength = sqrt(vx * vx + vy * vy + 1);
    EXPECT_NEAR(tNormal.vX, vx / vLength, 1e-6);
    EXPECT_NEAR(tNormal.vY, vy / vLength, 1e-6);
}

// corner:2 gives every pattern of three and one: the odd corner wins only in its corner triangle.
TEST_F(TerrainQueryTest, AnOddCornerOwnsOnlyItsCornerTriangle) {
    ASSERT_NE(Load(TerrainLevel(0, 0, 0, 40, MapLine(2, 4, 4, 0, 0, 40, 40))), nullptr);
    const TerrainMap* p = Map(0);
    struct Case {
        double gx, gy;
        int nMaterial;
    };
    const Case at[] = {
        {0.2, 0.2, 1}, {0.3, 0.3, 0}, {0.1, 0.35, 1}, {0.9, 0.1, 0},  // cell (0,0): m00 odd, fx + fy < 0.5
        {1.8, 1.8, 1}, {1.7, 1.7, 0}, {1.6, 1.95, 1},                 // cell (1,1): m11 odd, fx + fy > 1.5
        {1.9, 0.2, 1}, {1.6, 0.2, 0},                                 // cell (1,0): m10 odd, fx - fy > 0.5
        {0.1, 1.8, 1}, {0.4, 1.8, 0},                                 // cell (0,1): m01 odd, fy - fx > 0.5
    };
    for (const Case& c : at) {
        float vHeight;
        Vector3 tNormal;
        uint8 bMaterial = 99;
        int32 nMap;
        Terrain_QueryPoint(&vHeight, &tNormal, &bMaterial, &nMap, SampleX(p, c.gx), SampleY(p, c.gy));
        EXPECT_EQ(bMaterial, c.nMaterial) << c.gx << "," << c.gy;
    }
}

TEST_F(TerrainQueryTest, HeightsFileOfAnotherSizeLeavesTheMapFlatButTheOthersLoad) {
    ASSERT_NE(Load(TerrainLevel(0, 0, 0, 80, MapLine(5, 8, 8, 0, 0, 80, 80))), nullptr);
    const TerrainMap* p = Map(0);
    EXPECT_FALSE(p->isHeightsFromFile);
    EXPECT_TRUE(p->isMaterialsFromFile);
    for (int c = 0; c < 64; c++) ASSERT_EQ(p->pvHeights[c], 0.0f);
    EXPECT_EQ(p->pbMaterials[3 * 8 + 5], ModMaterial(5, 3, 3));
}

// A level's pack holds the files under their bare names: a map whose files are not in the folder
// finds them there.
TEST_F(TerrainQueryTest, MapsFindTheirFilesInTheLevelsPack) {
    auto bytes = [](const std::string& zName) {
        std::string z = ScratchFolder::Get(std::string(ZUL_HEIGHTMAPS) + "/" + zName);
        EXPECT_FALSE(z.empty()) << zName;
        return z;
    };
    auto word = [](std::string& t, uint32_t n) {
        for (int b = 0; b < 4; b++) t += (char)(uint8_t)(n >> (8 * b));
    };
    // A "RESOURCE" pack: the header, then per entry a word, the size, the name's length, the name
    // and the data, entries and data on 32-byte steps.
    std::string zPack = "RESOURCE";
    word(zPack, 3);
    zPack.append(20, '\0');
    for (const char* zExt : {".thm", ".tmm", ".tlm"}) {
        std::string zData = bytes(std::string("heightmap001") + zExt), zName = std::string("heightmap004") + zExt;
        word(zPack, 0), word(zPack, (uint32_t)zData.size()), word(zPack, (uint32_t)zName.size());
        zPack += zName;
        zPack.append((32 - zPack.size() % 32) % 32, '\0');
        zPack += zData;
        zPack.append((32 - zPack.size() % 32) % 32, '\0');
    }
    std::filesystem::create_directory("level");
    std::filesystem::create_directory("level/heightmaps");
    ScratchFolder::Put("level/heightmaps/heightmaps.res", zPack);
    File_RegisterAlias("MISSION:", "LOCAL:level/");
    ASSERT_TRUE(Terrain_LoadHeightmapPack());
    ASSERT_NE(Load(TerrainLevel(0, 0, 0, 40, MapLine(4, 8, 8, 0, 0, 40, 40))), nullptr);
    EXPECT_TRUE(Map(0)->isHeightsFromFile && Map(0)->isMaterialsFromFile && Map(0)->isLightFromFile);
    EXPECT_EQ(Map(0)->pvHeights[3 * 8 + 5], (float)Ramp(5, 3));
    Terrain_UnloadHeightmapPack();
    EXPECT_FALSE(Resource_IsLoaded("MISSION:heightmaps/heightmaps.res"));
    File_RegisterAlias("MISSION:", "LOCAL:");
}

TEST_F(TerrainQueryTest, ProbesHitTheGroundInsideTheirRangeAndNotOverADiscardBox) {
    Terrain* ptTerrain = LoadTwoMaps();
    ASSERT_NE(ptTerrain, nullptr);
    // Any addresses stand for the world's QMaterials of slots 5 and 7 (material IDs 0 and 1).
    ptWorld->apQMaterial[5] = &ptWorld->apQMaterial[5];
    ptWorld->apQMaterial[7] = &ptWorld->apQMaterial[7];
    const TerrainMap* f = Map(1);
    double x = SampleX(f, 3.5) + 100 * 4096.0, y = SampleY(f, 2.25) - 50 * 4096.0;
    double vGround = 0;
    Terrain_GetHeightAt(&vGround, x, y);
    Vector3d atPoint[3] = {{x, y, vGround + 4096}, {x, y, vGround + 4096}, {x, y, vGround + 4096}};
    double avLength[3] = {-8192, -1024, -8192};
    TraceResult atResult[3] = {};
    World_ProbeNextZ(ptWorld, atPoint, avLength, atResult, 2, WORLD_NO_FILTER_EVENT, nullptr, WORLD_GROUP_OUT_OF_TREE);
    ASSERT_TRUE(atResult[0].isHit);
    EXPECT_EQ(atResult[0].ptHitTask, &ptTerrain->tObj.tQObj.tQTask);
    EXPECT_NEAR(atResult[0].tHitPoint.vZ, vGround, 1e-3);
    EXPECT_NEAR(atResult[0].vDistance, 4096, 1e-3);
    // mod:2 makes the cell a two-and-two pattern: the nearest sample's byte, here material ID 0.
    ASSERT_EQ(ModMaterial(4, 2, 2), 0);
    EXPECT_EQ(atResult[0].ptFrontMaterial, &ptWorld->apQMaterial[5]);
    EXPECT_FLOAT_EQ(atResult[0].vBrightness, 2.0f);
    EXPECT_FALSE(atResult[1].isHit);
    // The discard probe: the same point inside a discard box gives nothing.
    AddDiscardBox(ptTerrain, x - 1, y - 1, x + 1, y + 1);
    World_ProbeNextZ(ptWorld, &atPoint[2], &avLength[2], &atResult[2], 1, WORLD_NO_FILTER_EVENT, nullptr,
                     WORLD_GROUP_OUT_OF_TREE);
    EXPECT_FALSE(atResult[2].isHit);
}

// A slanted trace over the fine map: the hit lies on the fine map's plane, not on the bumps below.
TEST_F(TerrainQueryTest, TraceReportsTheFineMapOverTheBaseMap) {
    Terrain* ptTerrain = LoadTwoMaps();
    ASSERT_NE(ptTerrain, nullptr);
    const TerrainMap* f = Map(1);
    auto plane = [&](double x, double y) {
        double gx = (x - SampleX(f, 0)) / (5 * 4096.0), gy = (y - SampleY(f, 0)) / (5 * 4096.0);
        return 100 * gx + 50 * gy;
    };
    double x0 = SampleX(f, 1.2), y0 = SampleY(f, 2.7), x1 = SampleX(f, 5.9), y1 = SampleY(f, 4.1);
    Vector3d tStart = {x0 + 100 * 4096.0, y0 - 50 * 4096.0, 10 * 4096.0 + 2000};
    Vector3d tEnd = {x1 + 100 * 4096.0, y1 - 50 * 4096.0, 10 * 4096.0 - 2000};
    TraceResult tResult = {};
    World_TraceLines(ptWorld, &tStart, &tEnd, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, WORLD_GROUP_OUT_OF_TREE);
    ASSERT_TRUE(tResult.isHit);
    double hx = tResult.tHitPoint.vX - 100 * 4096.0, hy = tResult.tHitPoint.vY + 50 * 4096.0;
    EXPECT_NEAR(tResult.tHitPoint.vZ - 10 * 4096.0, plane(hx, hy), 1e-3);
    // The hit lies on the segment.
    double t = (hx - x0) / (x1 - x0);
    EXPECT_NEAR(tResult.tHitPoint.vZ, tStart.vZ + (tEnd.vZ - tStart.vZ) * t, 1e-3);
    EXPECT_NEAR(tResult.vDistance, t * sqrt(pow(x1 - x0, 2) + pow(y1 - y0, 2) + 4000.0 * 4000.0), 1e-3);
}

// A cell with h00 = h11 = 0 and h10 = h01 = 10: the trace splits it along (j0,i0)-(j1,i1), the
// height query along (j1,i0)-(j0,i1).
TEST_F(TerrainQueryTest, TraceAndHeightQuerySplitAnEvenCellAlongDifferentDiagonals) {
    ASSERT_NE(Load(TerrainLevel(0, 0, 0, 40, MapLine(2, 4, 4, 0, 0, 40, 40))), nullptr);
    const TerrainMap* p = Map(0);
    double x = SampleX(p, 1.75), y = SampleY(p, 1.25);
    double vHeight = 0;
    Terrain_GetHeightAt(&vHeight, x, y);
    EXPECT_NEAR(vHeight, 10.0 * 0.75 + 10.0 * 0.25, 1e-6);
    Vector3d tStart = {x, y, 100}, tEnd = {x, y, -100};
    TraceResult tResult = {};
    World_TraceLines(ptWorld, &tStart, &tEnd, &tResult, 1, WORLD_NO_FILTER_EVENT, nullptr, WORLD_GROUP_OUT_OF_TREE);
    ASSERT_TRUE(tResult.isHit);
    EXPECT_NEAR(tResult.tHitPoint.vZ, 10.0 * 0.75 - 10.0 * 0.25, 1e-6);
}

TEST_F(TerrainQueryTest, SamplingInterpolatesAndSkipsTheGivenMap) {
    ASSERT_NE(LoadTwoMaps(), nullptr);
    const TerrainMap* f = Map(1);
    double x = SampleX(f, 2.5), y = SampleY(f, 3.25);
    EXPECT_NEAR(Terrain_SampleHeightBilinear(x, y, nullptr), 100 * 2.5 + 50 * 3.25, 1e-3);
    // Catmull-Rom reproduces a plane exactly.
    EXPECT_NEAR(Terrain_SampleHeightBicubic(x, y, nullptr), 100 * 2.5 + 50 * 3.25, 1e-2);
    // Before the fine map only the base map is asked: plain bilinear of the bumps.
    const TerrainMap* p = Map(0);
    double gx = (x - SampleX(p, 0)) / (10 * 4096.0), gy = (y - SampleY(p, 0)) / (10 * 4096.0);
    int j = (int)gx, i = (int)gy;
    double fx = gx - j, fy = gy - i;
    double a = Bumps(j, i) + (Bumps(j + 1, i) - Bumps(j, i)) * fx;
    double b = Bumps(j, i + 1) + (Bumps(j + 1, i + 1) - Bumps(j, i + 1)) * fx;
    EXPECT_NEAR(Terrain_SampleHeightBilinear(x, y, f), a + (b - a) * fy, 1e-2);
    EXPECT_EQ(Terrain_SampleMaterial(x, y, f), ModMaterial((int)((x - SampleX(p, 0) + 5 * 4096.0) / (10 * 4096.0)),
                                                           (int)((y - SampleY(p, 0) + 5 * 4096.0) / (10 * 4096.0)), 3));
    float avLight[3];
    Terrain_SampleLight(avLight, x, y, nullptr);
    EXPECT_FLOAT_EQ(avLight[0], 1.0f);  // the fine map is white
    EXPECT_EQ(Terrain_SampleHeightBilinear(1e9, 1e9, nullptr), 0.0f);
}

// The reader refuses every header whose fields or sizes do not fit the bytes there.
TEST(TerrainFileTest, HeaderIsCheckedFieldByField) {
    auto make = [](uint32_t nMagic, uint32_t nKind, uint32_t w, uint32_t h, size_t nData, bool isHeights) {
        std::vector<uint8_t> an(isHeights ? 52 : 44, 0);
        auto put = [&](size_t o, uint32_t v) {
            for (int k = 0; k < 4; k++) an[o + k] = (uint8_t)(v >> (8 * k));
        };
        put(0, nMagic);
        put(32, nKind);
        put(isHeights ? 44 : 36, w);
        put(isHeights ? 48 : 40, h);
        an.resize(an.size() + nData, 7);
        return an;
    };
    struct Case {
        const char* zName;
        std::vector<uint8_t> an;
        int32 nKind;
        int isAccepted;
    };
    const Case at[] = {
        {"heights fit", make(TERRAINFILE_MAGIC, 2, 4, 2, 32, true), TERRAINFILE_KIND_HEIGHTS, 1},
        {"heights one byte short", make(TERRAINFILE_MAGIC, 2, 4, 2, 31, true), TERRAINFILE_KIND_HEIGHTS, 0},
        {"materials fit", make(TERRAINFILE_MAGIC, 0, 4, 2, 8, false), TERRAINFILE_KIND_MATERIALS, 1},
        {"light short", make(TERRAINFILE_MAGIC, 3, 4, 2, 31, false), TERRAINFILE_KIND_LIGHT, 0},
        {"wrong magic", make(0x3C23D70B, 2, 4, 2, 32, true), TERRAINFILE_KIND_HEIGHTS, 0},
        {"wrong kind", make(TERRAINFILE_MAGIC, 3, 4, 2, 32, true), TERRAINFILE_KIND_HEIGHTS, 0},
        {"zero width", make(TERRAINFILE_MAGIC, 0, 0, 2, 8, false), TERRAINFILE_KIND_MATERIALS, 0},
        {"product overflows 32 bits", make(TERRAINFILE_MAGIC, 3, 65536, 65536, 64, false), TERRAINFILE_KIND_LIGHT, 0},
        {"huge width", make(TERRAINFILE_MAGIC, 0, 0xFFFFFFFFu, 1, 64, false), TERRAINFILE_KIND_MATERIALS, 0},
        {"header cut", std::vector<uint8_t>(40, 0), TERRAINFILE_KIND_MATERIALS, 0},
    };
    for (const Case& c : at) {
        TerrainFileInfo t;
        EXPECT_EQ(TerrainFile_ReadHeader(c.an.data(), (int32)c.an.size(), c.nKind, &t), c.isAccepted) << c.zName;
    }
}
