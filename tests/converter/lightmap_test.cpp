// Lightmap models through converter scripts: charts, their sizes and places on pages, the render
// groups and the bytes the game reads; and the fast searches of the writer against the plain
// searches they stand for.
#include "converter/mesh/lightmap.h"

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "chunk_file.h"
#include "converter_fixture.h"
#include "converter_tools.h"

namespace {

// A model file's chunks by name; a repeated chunk keeps its first occurrence.
std::map<std::string, std::string> Chunks(const std::string& zFile) {
    RgxFile tFile = ReadRgxData(zFile);
    return std::map<std::string, std::string>(tFile.atChunk.begin(), tFile.atChunk.end());
}

// A model description made of quads; every quad is two faces sharing its diagonal.
struct Description {
    std::string zText = "NewObject(\"lit\");\nNormal(0, 0,0,1, 0,0,0,0);\n";
    int nVertices = 0, nFaces = 0;
    Description& Material(int iMaterial, const char* zTexture, float vTransparency = 0.0f) {
        char z[256];
        snprintf(z, sizeof(z), "Material(%d, \"m%d\", 1,1,1, 1,1,1, 1,1,1, 0, 0, %g);\n", iMaterial, iMaterial,
                 vTransparency);
        zText += z;
        if (zTexture) zText += "DiffuseTMap(" + std::to_string(iMaterial) + ", \"" + zTexture + "\", 0);\n";
        return *this;
    }
    int Vertex(const float* p) {
        char z[160];
        snprintf(z, sizeof(z), "Vertex(%d, %.9g,%.9g,%.9g);\n", nVertices, p[0], p[1], p[2]);
        zText += z;
        return nVertices++;
    }
    void Face(int a, int b, int c, const float* ta, const float* tb, const float* tc, int iMaterial) {
        char z[256];
        snprintf(z, sizeof(z), "Face(%d, %d,%d,%d, 0,0,0, %d); UV(%d, %.9g,%.9g, %.9g,%.9g, %.9g,%.9g);\n", nFaces, a, b,
                 c, iMaterial, nFaces, ta[0], ta[1], tb[0], tb[1], tc[0], tc[1]);
        zText += z;
        nFaces++;
    }
    // Corners p[0..3] with texture coordinates t[0..3]; in the second face the coordinates of the
    // diagonal's corners move by vSeam, which makes the diagonal a seam.
    Description& Quad(const float p[4][3], const float t[4][2], int iMaterial = 0, float vSeam = 0.0f) {
        int a = Vertex(p[0]), b = Vertex(p[1]), c = Vertex(p[2]), d = Vertex(p[3]);
        Face(a, b, c, t[0], t[1], t[2], iMaterial);
        float t0[2] = {t[0][0] + vSeam, t[0][1]}, t2[2] = {t[2][0] + vSeam, t[2][1]};
        Face(a, c, d, t0, t2, t[3], iMaterial);
        return *this;
    }
    // A flat square of side vSize metres in the x-y plane at (x, y), texture coordinates 0 .. 1.
    Description& Square(float vSize, float x = 0.0f, float y = 0.0f, int iMaterial = 0) {
        return Rectangle(vSize, vSize, x, y, iMaterial);
    }
    Description& Rectangle(float vWidth, float vHeight, float x = 0.0f, float y = 0.0f, int iMaterial = 0) {
        const float m = 4096.0f;
        float p[4][3] = {{x * m, y * m, 0}, {(x + vWidth) * m, y * m, 0}, {(x + vWidth) * m, (y + vHeight) * m, 0},
                         {x * m, (y + vHeight) * m, 0}};
        const float t[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        return Quad(p, t, iMaterial);
    }
};

// A Targa picture of 2 x 2 grey pixels, for the textures the descriptions name.
std::string Picture() {
    return std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0", 18) + std::string(12, '\x80');
}

class LightmapTest : public ConverterTest {
protected:
    // Converts zName (and its levels of detail written before) as a lightmap model; its file.
    std::map<std::string, std::string> Convert(const std::string& zName, const Description& tDesc,
                                               const std::string& zSettings = "") {
        Put(zName + ".mef", tDesc.zText);
        Put("wall.tga", Picture());
        Put("floor.tga", Picture());
        RunScript("SetTargetPlatform(\"PC\");\n" + zSettings + "StartTexScript(\"textures\");\nCreateCompleteModelLightmap(\"" +
                  zName + "\");\nEndTexScript();\n");
        zFile = Get("temp/" + zName + ".mex");
        return Chunks(zFile);
    }
    // The chart count the conversion printed last.
    static int Charts() {
        size_t n = Messages().rfind("Lightmaps:");
        return n == std::string::npos ? -1 : atoi(Messages().c_str() + n + 10);
    }
    std::string zFile;
};

const float kDown[4][3] = {{0, 0, 0}, {4096, 0, 0}, {4096, 4096, 0}, {0, 4096, 0}};
const float kUnit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

/*
==============================================================================
CHARTS
==============================================================================
*/

TEST_F(LightmapTest, QuadIsOneChartAndASeamMakesTwo) {
    struct Case {
        float vSeam;
        int nCharts;
    };
    for (const Case& tCase : {Case{0.0f, 1}, Case{0.25f, 2}}) {
        Description tDesc;
        tDesc.Material(0, "wall.tga").Quad(kDown, kUnit, 0, tCase.vSeam);
        std::string zName = "seam" + std::to_string(tCase.nCharts);
        auto tChunks = Convert(zName, tDesc);
        EXPECT_TRUE(Errors().empty()) << JoinedErrors();
        EXPECT_EQ(Charts(), tCase.nCharts) << "seam " << tCase.vSeam;
        EXPECT_EQ(LeU32(tChunks["MESH"], 32), 3u);  // the model kind the game reads
    }
}

// Two faces hinged on the edge (0,0,0)-(0,1,0) m, the second turned by the angle out of the plane.
TEST_F(LightmapTest, AngleBetweenFacesDecidesTheChart) {
    struct Case {
        float vDegrees;
        float vTransparency;  // above 0 makes an alpha material
        int nCharts;
    };
    const Case atCase[] = {{80, 0, 2}, {60, 0, 1}, {60, 0.5f, 2}, {5, 0.5f, 1}};
    for (const Case& tCase : atCase) {
        float a = tCase.vDegrees * 3.14159265f / 180.0f, m = 4096.0f;
        float p0[3] = {0, 0, 0}, p1[3] = {0, m, 0}, p2[3] = {-m, 0, 0}, p3[3] = {m * cosf(a), 0, m * sinf(a)};
        float t0[2] = {0.5f, 0}, t1[2] = {0.5f, 1}, t2[2] = {0, 0}, t3[2] = {1, 0};
        Description tDesc;
        tDesc.Material(0, "wall.tga", tCase.vTransparency);
        int i0 = tDesc.Vertex(p0), i1 = tDesc.Vertex(p1), i2 = tDesc.Vertex(p2), i3 = tDesc.Vertex(p3);
        tDesc.Face(i0, i1, i2, t0, t1, t2, 0);
        tDesc.Face(i1, i0, i3, t1, t0, t3, 0);
        Convert("hinge" + std::to_string((int)tCase.vDegrees) + (tCase.vTransparency > 0 ? "a" : ""), tDesc);
        EXPECT_EQ(Charts(), tCase.nCharts) << tCase.vDegrees << " degrees, transparency " << tCase.vTransparency;
    }
}

TEST_F(LightmapTest, ChartTurnedByFortyFiveDegreesFillsItsRectangle) {
    // A square whose texture coordinates are a diamond: turned back, it fills the whole lightmap.
    const float tDiamond[4][2] = {{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
    Description tDesc;
    tDesc.Material(0, "wall.tga").Quad(kDown, tDiamond);
    auto tChunks = Convert("diamond", tDesc, "SetLightmapResolution(0.1);\n");
    std::string zVertices = tChunks["VRTX"];
    ASSERT_EQ(zVertices.size(), 4u * 28);
    uint32 w = LeU16(tChunks["LTMP"], 0), h = LeU16(tChunks["LTMP"], 2);
    // Each corner sits on a corner of its rectangle: half a texel in from the page's edge.
    for (size_t v = 0; v < 4; v++)
        for (size_t k = 0; k < 2; k++) {
            float vCoordinate = LeF32(zVertices, v * 28 + 20 + 4 * k), vTexels = (float)(k ? h : w);
            float vLow = 0.5f / vTexels, vHigh = (vTexels - 0.5f) / vTexels;
            EXPECT_TRUE(fabsf(vCoordinate - vLow) < 1e-3f || fabsf(vCoordinate - vHigh) < 1e-3f)
                << "vertex " << v << " axis " << k << ": " << vCoordinate;
        }
}

// The plain flood: from each face of the chart, every face of the list that joins it.
void PlainFlood(Convert* ptConvert, InternalFace* ptFace, int32 c) {
    for (int32 iFace : ptConvert->tInternalFaceList) {
        InternalFace* G = &ptConvert->atInternalFace[(size_t)iFace];
        if (!G->isVisible || G->iLightmap != -1 || !Lightmap_FacesJoin(ptConvert, ptFace, G)) continue;
        G->iLightmap = c;
        PlainFlood(ptConvert, G, c);
    }
}

// A folded, seamed sheet: 12 x 12 quads whose height jumps at some columns (folds steeper than
// the angle limit), with texture coordinates shifted on some quads (seams) and some quads of a
// second, alpha material.
TEST_F(LightmapTest, ChartsMatchThePlainFlood) {
    std::mt19937 tRandom(11);
    Description tDesc;
    tDesc.Material(0, nullptr).Material(1, nullptr, 0.5f);
    for (int y = 0; y <= 12; y++)
        for (int x = 0; x <= 12; x++) {
            float p[3] = {x * 4096.0f, y * 4096.0f, (x % 5 == 0 ? 3.0f : 0.3f * (float)(tRandom() % 3)) * 4096.0f};
            tDesc.Vertex(p);
        }
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 12; x++) {
            int a = y * 13 + x, b = a + 1, c = a + 14, d = a + 13;
            float vShift = tRandom() % 7 == 0 ? 0.5f : 0.0f;
            int iMaterial = tRandom() % 9 == 0 ? 1 : 0;
            float ta[2] = {x / 12.0f + vShift, y / 12.0f}, tb[2] = {(x + 1) / 12.0f + vShift, y / 12.0f};
            float tc[2] = {(x + 1) / 12.0f + vShift, (y + 1) / 12.0f}, td[2] = {x / 12.0f + vShift, (y + 1) / 12.0f};
            tDesc.Face(a, b, c, ta, tb, tc, iMaterial);
            tDesc.Face(a, c, d, ta, tc, td, iMaterial);
        }
    Put("sheet.mef", tDesc.zText);
    ::Convert* ptConvert = Convert_New(CONVERT_TYPE_LIGHTMAP, "sheet", "LOCAL:sheet.mef");
    MeshConv_PushState(ptConvert, nullptr, nullptr);
    Convert_Parse(ptConvert);
    Lightmap_MapCharts(ptConvert);
    std::vector<int32> aiCharts, aiPlain;
    for (int32 iFace : ptConvert->tInternalFaceList) {
        InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
        aiCharts.push_back(ptFace->iLightmap);
        ptFace->iLightmap = -1;
    }
    int32 nPlain = 0;
    for (int32 iFace : ptConvert->tInternalFaceList) {
        InternalFace* ptFace = &ptConvert->atInternalFace[(size_t)iFace];
        if (ptFace->iLightmap != -1) continue;
        ptFace->iLightmap = nPlain;
        PlainFlood(ptConvert, ptFace, nPlain++);
    }
    for (int32 iFace : ptConvert->tInternalFaceList) aiPlain.push_back(ptConvert->atInternalFace[(size_t)iFace].iLightmap);
    EXPECT_EQ(ptConvert->nLightmaps, nPlain);
    EXPECT_GT(nPlain, 10);
    EXPECT_LT(nPlain, 200);
    EXPECT_EQ(aiCharts, aiPlain);
    MeshConv_PopState();
    Convert_Delete(ptConvert);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
}

/*
==============================================================================
SIZES AND PLACES
==============================================================================
*/

TEST_F(LightmapTest, SizeFollowsWorldExtentResolutionAndLevelOfDetail) {
    struct Case {
        const char* zName;
        float vWidth, vHeight;
        uint32 nWidth, nHeight;
    };
    // At 0.5 m a texel: 10 m are 20 texels; 1000 m are limited to 256; a tall chart is stored
    // lying, its width and height exchanged.
    const Case atCase[] = {{"ten", 10, 10, 20, 20}, {"huge", 1000, 2, 256, 4}, {"tall", 2, 10, 20, 4}};
    for (const Case& tCase : atCase) {
        Description tDesc;
        tDesc.Material(0, "wall.tga").Rectangle(tCase.vWidth, tCase.vHeight);
        auto tChunks = Convert(tCase.zName, tDesc);
        EXPECT_EQ(LeU16(tChunks["LTMP"], 0), tCase.nWidth) << tCase.zName;
        EXPECT_EQ(LeU16(tChunks["LTMP"], 2), tCase.nHeight) << tCase.zName;
    }
    // The tall chart's lightmap u runs along the model's y (downward, as UV turns v over).
    std::string zVertices = Chunks(Get("temp/tall.mex"))["VRTX"];
    for (size_t v = 0; v < 4; v++) {
        float y = LeF32(zVertices, v * 28 + 4), u = LeF32(zVertices, v * 28 + 20);
        EXPECT_EQ(u > 0.5f, y < 5 * 4096.0f) << "vertex " << v;
    }
    // The level of detail 1 (suffix _2) with the divider 2 has texels twice as long.
    Description tDesc;
    tDesc.Material(0, "wall.tga").Square(10);
    Put("lod_2.mef", tDesc.zText);
    auto tChunks = Convert("lod", tDesc, "SetLightmapResolutionDivider(2);\n");
    EXPECT_EQ(LeU16(tChunks["LTMP"], 0), 20u);
    EXPECT_EQ(LeU16(Chunks(Get("temp/lod_2.mex"))["LTMP"], 0), 10u);
}

// The placements as given: the first at the corner, an equal square to its right, and a 64 x 32
// after a 64 x 32 in the first free place of shell 32.
TEST_F(LightmapTest, PackingPlacesInShellOrder) {
    struct Case {
        int32 w0, h0, w1, h1, x1, y1;
    };
    const Case atCase[] = {{16, 16, 16, 16, 16, 0}, {64, 32, 64, 32, 32, 32}, {20, 20, 8, 8, 20, 0}, {256, 256, 256, 256, 256, 0}};
    for (const Case& tCase : atCase) {
        Lightmap at[2] = {{0, tCase.w0, tCase.h0, -1, -1, nullptr}, {0, tCase.w1, tCase.h1, -1, -1, nullptr}};
        Lightmap* apt[2] = {&at[0], &at[1]};
        std::vector<int32> aiPage;
        std::vector<LightmapPage> atPage;
        Lightmap_Pack(apt, 2, &aiPage, &atPage, "pack");
        EXPECT_EQ(at[0].nX, 0);
        EXPECT_EQ(at[0].nY, 0);
        EXPECT_EQ(at[1].nX, tCase.x1) << tCase.w1 << "x" << tCase.h1;
        EXPECT_EQ(at[1].nY, tCase.y1) << tCase.w1 << "x" << tCase.h1;
        ASSERT_EQ(atPage.size(), 1u);
        EXPECT_EQ(atPage[0].nUsedWidth, std::max(tCase.w0, tCase.x1 + tCase.w1));
    }
}

// The plain search: every position in shell order, each tested whole against a table of sums of
// the occupied texels, which is made again after every placement.
void PlainPack(std::vector<Lightmap>* ptLightmaps, std::vector<int32>* aiPage) {
    std::vector<int32> aiLeft;
    for (int32 i = 0; i < (int32)ptLightmaps->size(); i++) aiLeft.push_back(i);
    aiPage->assign(ptLightmaps->size(), -1);
    for (int32 iPage = 0; !aiLeft.empty(); iPage++) {
        std::vector<uint8> aisUsed(1024 * 1024, 0);
        std::vector<int32> anSum(1025 * 1025, 0);
        auto MakeSums = [&]() {
            for (int32 y = 0; y < 1024; y++)
                for (int32 x = 0; x < 1024; x++)
                    anSum[(size_t)(y + 1) * 1025 + (size_t)(x + 1)] = aisUsed[(size_t)y * 1024 + (size_t)x] +
                        anSum[(size_t)y * 1025 + (size_t)(x + 1)] + anSum[(size_t)(y + 1) * 1025 + (size_t)x] -
                        anSum[(size_t)y * 1025 + (size_t)x];
        };
        MakeSums();
        std::vector<int32> aiStill;
        for (int32 i : aiLeft) {
            Lightmap* ptLightmap = &(*ptLightmaps)[(size_t)i];
            int32 w = ptLightmap->nWidth, h = ptLightmap->nHeight, fx = 1024 - w, fy = 1024 - h;
            auto Free = [&](int32 x, int32 y) {
                auto S = [&](int32 c, int32 r) { return anSum[(size_t)r * 1025 + (size_t)c]; };
                return S(x + w, y + h) - S(x, y + h) - S(x + w, y) + S(x, y) == 0;
            };
            int32 nX = -1, nY = -1;
            for (int32 s = 0; s < std::max(fx, fy) && nX < 0; s++) {
                if (s <= fx) {
                    int32 m = std::min(s, fy);
                    for (int32 y = 0; y <= m && nX < 0; y++)
                        if (Free(s, y)) nX = s, nY = y;
                    for (int32 x = s - 1; x >= 0 && nX < 0; x--)
                        if (Free(x, m)) nX = x, nY = m;
                } else {
                    for (int32 x = fx; x >= 0 && nX < 0; x--)
                        if (Free(x, s)) nX = x, nY = s;
                }
            }
            if (nX < 0) {
                aiStill.push_back(i);
                continue;
            }
            for (int32 r = nY; r < nY + h; r++)
                for (int32 c = nX; c < nX + w; c++) aisUsed[(size_t)r * 1024 + (size_t)c] = 1;
            MakeSums();
            ptLightmap->nX = nX;
            ptLightmap->nY = nY;
            (*aiPage)[(size_t)i] = iPage;
        }
        aiLeft.swap(aiStill);
    }
}

TEST_F(LightmapTest, PackingMatchesThePlainSearch) {
    std::mt19937 tRandom(7);
    std::vector<Lightmap> at;
    for (int32 i = 0; i < 40; i++) {
        int32 w = 64 + (int32)(tRandom() % 193), h = 64 + (int32)(tRandom() % 193);
        at.push_back(Lightmap{0, std::max(w, h), std::min(w, h), -1, -1, nullptr});
    }
    // Many of a few sizes, as the sides of equal boxes give.
    const int32 aanSize[4][2] = {{96, 96}, {128, 32}, {64, 64}, {40, 9}};
    for (int32 i = 0; i < 40; i++) at.push_back(Lightmap{0, aanSize[i % 4][0], aanSize[i % 4][1], -1, -1, nullptr});
    std::stable_sort(at.begin(), at.end(), [](const Lightmap& a, const Lightmap& b) { return Lightmap_CompareArea(&a, &b) != 0; });
    std::vector<Lightmap> atPlain = at;
    std::vector<Lightmap*> apt;
    for (Lightmap& t : at) apt.push_back(&t);
    std::vector<int32> aiPage, aiPlainPage;
    std::vector<LightmapPage> atPage;
    Lightmap_Pack(apt.data(), (int32)apt.size(), &aiPage, &atPage, "random");
    PlainPack(&atPlain, &aiPlainPage);
    EXPECT_GT(atPage.size(), 1u);
    EXPECT_EQ(aiPage, aiPlainPage);
    for (size_t i = 0; i < at.size(); i++) {
        EXPECT_EQ(at[i].nX, atPlain[i].nX) << i;
        EXPECT_EQ(at[i].nY, atPlain[i].nY) << i;
    }
}

TEST_F(LightmapTest, MoreThanAHundredPagesAreRefused) {
    // 256 x 256 lightmaps: nine fit a page (the last shell is never tried).
    std::vector<Lightmap> at(901, Lightmap{0, 256, 256, -1, -1, nullptr});
    std::vector<Lightmap*> apt;
    for (Lightmap& t : at) apt.push_back(&t);
    std::vector<int32> aiPage;
    std::vector<LightmapPage> atPage;
    Lightmap_Pack(apt.data(), 900, &aiPage, &atPage, "big");
    EXPECT_EQ(atPage.size(), 100u);
    EXPECT_THROW(Lightmap_Pack(apt.data(), 901, &aiPage, &atPage, "big"), ErrorExit);
}

/*
==============================================================================
RENDER GROUPS AND THE FILE
==============================================================================
*/

TEST_F(LightmapTest, OneMaterialOverTwoPagesMakesTwoGroups) {
    // Ten separate squares of 128 m: 256 x 256 texels each, nine to a page.
    Description tDesc;
    tDesc.Material(0, "wall.tga");
    for (int i = 0; i < 10; i++) tDesc.Square(128, 200.0f * (float)i);
    auto tChunks = Convert("pages", tDesc);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_EQ(LeU32(tChunks["RD3D"], 4), 2u);  // pages
    ASSERT_EQ(tChunks["REND"].size(), 2u * 28);
    EXPECT_EQ(tChunks["LTMP"].size(), 2u * 8);
    EXPECT_EQ(LeU16(tChunks["REND"], 18), 18u);        // nine squares on page 0
    EXPECT_EQ(LeU16(tChunks["REND"], 28 + 18), 2u);    // one on page 1
    EXPECT_EQ(LeU16(tChunks["REND"], 28 + 26), 1u);    // the group's page, read at 0x1a
    EXPECT_EQ(LeU16(tChunks["LTMP"], 8), 256u);
}

TEST_F(LightmapTest, FacesWithoutTextureAreNotDrawn) {
    Description tDesc;
    tDesc.Material(0, "wall.tga").Material(1, nullptr).Square(2).Square(2, 5, 0, 1);
    auto tChunks = Convert("bare", tDesc);
    EXPECT_EQ(LeU32(tChunks["RD3D"], 8), 2u);  // faces: only the textured square
    EXPECT_EQ(Charts(), 1);
}

// The bytes the game's loader reads from a lightmap model, pinned on a small model with two
// materials (one transparent, so alpha) and a seam; the whole file against its golden copy.
TEST_F(LightmapTest, RoomMatchesItsGoldenFileAndTheGameReadersOffsets) {
    Description tDesc;
    tDesc.Material(0, "floor.tga").Material(1, "wall.tga", 0.5f);
    tDesc.Square(4).Square(3, 5, 0, 1);
    const float p[4][3] = {{0, 0, 0}, {0, 0, 8192}, {0, 8192, 8192}, {0, 8192, 0}};
    tDesc.Quad(p, kUnit, 1, 0.5f);
    auto tChunks = Convert("room", tDesc);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    // Its collision meshes follow the lightmap sizes, as in every model of level of detail 0.
    EXPECT_EQ(ReadRgxData(zFile).Order(), "MESH ATTA MVTX PORT PTVX PTFC RD3D FACE REND VRTX LTMP CMSH CVTX CFCE CMAT CSPH CVTX CFCE CMAT CSPH ");
    std::string zHeader = tChunks["RD3D"], zGroups = tChunks["REND"];
    ASSERT_EQ(zHeader.size(), 44u);
    uint32 nFaces = LeU32(zHeader, 8), nGroups = LeU32(zHeader, 12), nVertices = LeU32(zHeader, 16);
    EXPECT_EQ(LeU32(zHeader, 0), 4u);
    EXPECT_EQ(nFaces, 6u);
    EXPECT_EQ(tChunks["FACE"].size(), 6u * nFaces);
    EXPECT_EQ(zGroups.size(), 28u * nGroups);
    EXPECT_EQ(tChunks["VRTX"].size(), 28u * nVertices);
    for (size_t n = 20; n < 44; n += 4) EXPECT_EQ(LeU32(zHeader, n), 0u) << "slot at " << n;
    EXPECT_EQ(LeU32(tChunks["MESH"], 0x60), nVertices);  // the header's counts as the game reads them
    EXPECT_EQ(LeU32(tChunks["MESH"], 0x64), nFaces);
    ASSERT_EQ(nGroups, 2u);
    EXPECT_EQ((uint8)zGroups[28 + 0], 0x04);  // alpha
    EXPECT_EQ((uint8)zGroups[28 + 3], 127);   // the fade byte: transparency 0.5
    EXPECT_EQ(LeU16(zGroups, 28 + 24), 1u);    // the second texture at 0x18
    EXPECT_EQ(Charts(), 4);
    // Every index lies inside its group's vertices.
    std::string zFaces = tChunks["FACE"];
    for (size_t g = 0; g < nGroups; g++) {
        uint32 iFirst = LeU16(zGroups, 28 * g + 16), n = LeU16(zGroups, 28 * g + 18);
        uint32 iVertex = LeU16(zGroups, 28 * g + 20), nCount = LeU16(zGroups, 28 * g + 22);
        for (uint32 i = iFirst; i < iFirst + 3 * n; i++) {
            EXPECT_GE(LeU16(zFaces, 2 * i), iVertex);
            EXPECT_LT(LeU16(zFaces, 2 * i), iVertex + nCount);
        }
    }
    std::string zGolden = std::string(ZUL_FIXTURES) + "/converter/mesh/room.mex";
    std::string zData = zFile;
    size_t nHeader = zData.find("HSEM");
    ASSERT_NE(nHeader, std::string::npos);
    for (size_t i = nHeader + 20; i < nHeader + 48; i++) zData[i] = 0;  // the conversion date
    if (getenv("ZUL_WRITE_GOLDEN")) Put(zGolden, zData);
    EXPECT_EQ(zData, Get(zGolden));
}

#ifdef ZUL_ZARVEL
// A model that needs more than 100 render groups ends its conversion with a report, from the
// program as a user runs it.
TEST_F(LightmapTest, MoreThanAHundredGroupsEndTheConversion) {
    Description tDesc;
    for (int i = 0; i < 100; i++) {
        Put("t" + std::to_string(i) + ".tga", Picture());
        tDesc.Material(i, ("t" + std::to_string(i) + ".tga").c_str());
    }
    // Material 0 spreads over two pages, the other 99 have one small square each.
    for (int i = 0; i < 10; i++) tDesc.Square(128, 200.0f * (float)i);
    for (int i = 1; i < 100; i++) tDesc.Square(1, 3.0f * (float)i, -10, i);
    Put("many.mef", tDesc.zText);
    bool isOk = false;
    std::string zOut = RunZarvel("SetTargetPlatform(\"PC\");\nStartTexScript(\"t\");\nCreateCompleteModelLightmap(\"many\");\n",
                                 &isOk, "-TempPath=temp/");
    EXPECT_NE(zOut.find("Too many render groups in lightmap model \"many\""), std::string::npos) << zOut;
    EXPECT_FALSE(isOk) << zOut;
    EXPECT_FALSE(std::filesystem::exists("temp/many.mex"));
}
#endif

/*
==============================================================================
VERTEX CACHE
==============================================================================
*/

// The plain choice: every face not taken, the fewest misses, the first of equals.
std::vector<int32> PlainCacheOrder(const std::vector<int32>& aiIndex, int32* pnMisses) {
    size_t nFaces = aiIndex.size() / 3;
    std::vector<bool> aisTaken(nFaces, false);
    std::vector<int32> aiCache, aiOut;
    *pnMisses = 0;
    auto InCache = [&](int32 v) { return std::find(aiCache.begin(), aiCache.end(), v) != aiCache.end(); };
    for (size_t k = 0; k < nFaces; k++) {
        size_t iBest = nFaces;
        int nBest = 4;
        for (size_t f = 0; f < nFaces; f++) {
            if (aisTaken[f]) continue;
            int nMiss = !InCache(aiIndex[3 * f]) + !InCache(aiIndex[3 * f + 1]) + !InCache(aiIndex[3 * f + 2]);
            if (nMiss < nBest) {
                nBest = nMiss;
                iBest = f;
            }
        }
        aisTaken[iBest] = true;
        for (int c = 0; c < 3; c++) {
            int32 v = aiIndex[3 * iBest + (size_t)c];
            aiOut.push_back(v);
            if (InCache(v)) continue;
            (*pnMisses)++;
            aiCache.push_back(v);
            if (aiCache.size() > 10) aiCache.erase(aiCache.begin());
        }
    }
    return aiOut;
}

TEST_F(LightmapTest, VertexCacheOrderMatchesThePlainChoice) {
    // A grid of 30 x 30 quads given in a shuffled order, its vertices counted from 100.
    std::vector<int32> aiIndex;
    for (int32 y = 0; y < 30; y++)
        for (int32 x = 0; x < 30; x++) {
            int32 a = 100 + y * 31 + x, b = a + 1, c = a + 31, d = c + 1;
            aiIndex.insert(aiIndex.end(), {a, b, d, a, d, c});
        }
    std::mt19937 tRandom(3);
    for (size_t i = aiIndex.size() / 3; i > 1; i--) {
        size_t j = tRandom() % i;
        for (size_t c = 0; c < 3; c++) std::swap(aiIndex[3 * (i - 1) + c], aiIndex[3 * j + c]);
    }
    int32 nPlainMisses = 0;
    std::vector<int32> aiPlain = PlainCacheOrder(aiIndex, &nPlainMisses);
    int32 nMisses = VertexCache_Optimise(aiIndex.data(), (int32)aiIndex.size() / 3, 100, 31 * 31);
    EXPECT_EQ(aiIndex, aiPlain);
    EXPECT_EQ(nMisses, nPlainMisses);
    EXPECT_NE(Messages().find("    Vertex cache efficiency:"), std::string::npos);
}

}  // namespace
