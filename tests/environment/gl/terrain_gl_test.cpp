// The terrain drawn on the gl backend: a flat 64 m terrain seen from 32 m straight above fills the
// 64 x 64 picture at one metre a pixel. Probe pixels show one texture repeat every "Texture scale"
// metres, the light map doubling or keeping the layer's colour, and the fog's share.
#include "terrain_device.h"

namespace {

const uint32_t kBlue = 0xFF103070u, kOrange = 0xFF704010u;

// The expected picture value of a layer colour after the light-map pass (destination x light x 2).
uint32_t Lit(uint32_t nColour, double vLight) {
    uint32_t n = 0;
    for (int s = 0; s < 24; s += 8) {
        double v = ((nColour >> s) & 0xFF) * 2.0 * vLight;
        n |= (uint32_t)(v > 255 ? 255 : v + 0.5) << s;
    }
    return n;
}

int Distance(uint32_t a, uint32_t b) {
    int n = 0;
    for (int s = 0; s < 24; s += 8) n = std::max(n, std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)));
    return n;
}

}  // namespace

class TerrainGlTest : public TerrainDeviceTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        if (!OpenDevice("gl")) GTEST_SKIP() << "no OpenGL in an offscreen window";
        // ID 9 has no files: flat ground of material 0; 16 x 16 samples over 64 m.
        ptTerrain = Load(TerrainLevel(0, 0, 0, 64, MapLine(9, 16, 16, 0, 0, 64, 64) + ",\n  " +
                                                      MaterialLine(0, 0, "", 16)));
        ASSERT_NE(ptTerrain, nullptr);
        // The layer: blue and orange squares of 4 x 4 texels in an 8 x 8 texture, a repeat per 16 m.
        TerrainMaterial* ptMaterial = Terrain_FindMaterial(ptTerrain, 0);
        ptMaterial->tTexture.ptDeviceTexture =
            MakeTexture(8, 8, [](UINT x, UINT y) { return ((x / 4) + (y / 4)) % 2 ? kOrange : kBlue; });
        ptMaterial->isTextureLoaded = 1;
        // The light map: half light (128) over the western half of the map, full light over the east.
        Map(0)->tLightTexture.ptDeviceTexture = MakeTexture(16, 16, [](UINT x, UINT) { return x < 8 ? 0xFF808080u : 0xFFFFFFFFu; });
        ptTerrain->isLightmapOutdated = 0;
    }
    void TearDown() override {
        if (ptTerrain) {
            Terrain_FindMaterial(ptTerrain, 0)->isTextureLoaded = 0;
            Map(0)->tLightTexture.ptDeviceTexture = nullptr;
        }
        TerrainDeviceTest::TearDown();
    }
    // The pixel over the point (x, y) metres from the terrain's centre (x east, y north).
    uint32_t At(const std::vector<uint32_t>& an, double x, double y) {
        int nColumn = (int)(x + 32), nRow = (int)(32 - y);
        return an[(size_t)nRow * kSize + (size_t)nColumn];
    }
    Terrain* ptTerrain = nullptr;
};

TEST_F(TerrainGlTest, TheLayerRepeatsEveryTextureScaleMetresUnderTheLightMap) {
    TerrainDrawRecord t = LookDown(ptTerrain, 32);
    DrawFrame(&t);
    std::vector<uint32_t> an = ReadFront();
    // Squares of 8 m: blue where (x div 8 + y div 8) is even, in a pattern of 16 m.
    struct Probe {
        double x, y;
        uint32_t nLayer;
        double vLight;
    };
    const Probe at[] = {
        {4, 4, kBlue, 1.0},      {12, 4, kOrange, 1.0},   {20, 4, kBlue, 1.0},   {28, 12, kBlue, 1.0},
        {4, -4, kOrange, 1.0},   {-4, 4, kOrange, 128.0 / 255}, {-12, 4, kBlue, 128.0 / 255},
        {-20, -20, kBlue, 128.0 / 255}, {-28, 20, kBlue, 128.0 / 255}, {-28, 12, kOrange, 128.0 / 255},
    };
    for (const Probe& p : at) {
        uint32_t nExpected = Lit(p.nLayer & 0xFFFFFF, p.vLight);
        EXPECT_LE(Distance(At(an, p.x, p.y), nExpected), 3)
            << p.x << "," << p.y << ": " << std::hex << At(an, p.x, p.y) << " not " << nExpected;
    }
}

TEST_F(TerrainGlTest, FogTakesItsShareOfEachPixel) {
    TerrainDrawRecord t = LookDown(ptTerrain, 32);
    // Everything lies 32 m in front of the camera: a density that halves the colour there.
    t.vFogDensity = (float)(log(2.0) / (32 * 4096.0));
    t.isFog = 1;
    t.nFogColour = 0xFF00FF00u;
    DrawFrame(&t);
    std::vector<uint32_t> an = ReadFront();
    // The layer pass fogs to the fog colour x 127/255, the light-map pass to white.
    auto expected = [](uint32_t nLayer, double vLight) {
        uint32_t n = 0;
        for (int s = 0; s < 24; s += 8) {
            double vFog = s == 8 ? 127.0 : 0.0;
            double vLayer = 0.5 * ((nLayer >> s) & 0xFF) + 0.5 * vFog;
            double vSource = 0.5 * vLight + 0.5;
            double v = 2.0 * vLayer * vSource;
            n |= (uint32_t)(v > 255 ? 255 : v + 0.5) << s;
        }
        return n;
    };
    EXPECT_LE(Distance(At(an, 4, 4), expected(kBlue, 1.0)), 4) << std::hex << At(an, 4, 4);
    EXPECT_LE(Distance(At(an, -12, 4), expected(kBlue, 128.0 / 255)), 4) << std::hex << At(an, -12, 4);
}

// All seven shader texts assemble and draw: the lit layers are made with the rest (the renderer
// does not use them) and each draws a frame without an error from the device.
TEST_F(TerrainGlTest, TheSevenShaderTextsAssembleAndDraw) {
    for (int32 n = 0; n < TERRAINSHADERS_SHADERS; n++) EXPECT_GE(TerrainShaders_GetShader(n), 0x10000u) << n;
    TerrainDrawRecord t = LookDown(ptTerrain, 32);
    DrawFrame(&t);
    // A triangle through each shader from streams of its own.
    const float avVertices[3][4] = {{0, 0, 0, 1}, {4096, 0, 0, 1}, {0, 4096, 0, 1}};
    const float avWeights[3] = {1, 1, 1};
    const uint16_t anIndices[3] = {0, 1, 2};
    IDirect3DVertexBuffer8 *ptVertices = nullptr, *ptWeights = nullptr;
    IDirect3DIndexBuffer8* ptIndices = nullptr;
    ASSERT_EQ(ptDevice->CreateVertexBuffer(sizeof(avVertices), 0, 0, D3DPOOL_MANAGED, &ptVertices), D3D_OK);
    ASSERT_EQ(ptDevice->CreateVertexBuffer(sizeof(avWeights), 0, 0, D3DPOOL_MANAGED, &ptWeights), D3D_OK);
    ASSERT_EQ(ptDevice->CreateIndexBuffer(sizeof(anIndices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ptIndices), D3D_OK);
    BYTE* pb = nullptr;
    ptVertices->Lock(0, 0, &pb, 0), memcpy(pb, avVertices, sizeof(avVertices)), ptVertices->Unlock();
    ptWeights->Lock(0, 0, &pb, 0), memcpy(pb, avWeights, sizeof(avWeights)), ptWeights->Unlock();
    ptIndices->Lock(0, 0, &pb, 0), memcpy(pb, anIndices, sizeof(anIndices)), ptIndices->Unlock();
    ptDevice->BeginScene();
    ptDevice->SetStreamSource(0, ptVertices, 16);
    ptDevice->SetStreamSource(1, ptWeights, 4);
    ptDevice->SetIndices(ptIndices, 0);
    for (int32 n = 0; n < TERRAINSHADERS_SHADERS; n++) {
        EXPECT_EQ(ptDevice->SetVertexShader(TerrainShaders_GetShader(n)), D3D_OK);
        EXPECT_EQ(ptDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK) << n;
    }
    ptDevice->EndScene();
    ptDevice->SetStreamSource(0, nullptr, 0);
    ptDevice->SetStreamSource(1, nullptr, 0);
    ptDevice->SetIndices(nullptr, 0);
    ptIndices->Release();
    ptWeights->Release();
    ptVertices->Release();
}

// The 1024 x 1024 hills seen from above along a path: the terrain covers the whole picture, so a
// pixel left at the clear colour would be a gap between triangles (or a patch culled wrongly).
class TerrainGlHillsTest : public TerrainDeviceTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        if (!OpenDevice("gl")) GTEST_SKIP() << "no OpenGL in an offscreen window";
        ptTerrain = Load(TerrainLevel(0, 0, 0, 4096, MapLine(7, 1024, 1024, 0, 0, 4096, 4096) + ",\n  " +
                                                        MaterialLine(0, 0, "", 16) + ",\n  " +
                                                        MaterialLine(1, 1, "", 40)));
        ASSERT_NE(ptTerrain, nullptr);
        ptTerrain->isLightmapOutdated = 0;
    }
    Terrain* ptTerrain = nullptr;
};

TEST_F(TerrainGlHillsTest, AlongAPathEveryPixelIsGround) {
    const double atPath[][3] = {{-1500, -1500, 200}, {-300, 400, 120}, {0, 0, 90}, {900, -700, 150}};
    for (const auto& p : atPath) {
        TerrainDrawRecord t = LookDown(ptTerrain, p[2]);
        double vGround = 0;
        Terrain_GetHeightAt(&vGround, p[0] * 4096.0, p[1] * 4096.0);
        t.tCamera = {(float)(p[0] * 4096.0), (float)(p[1] * 4096.0), (float)(vGround + p[2] * 4096.0)};
        t.vTanHalfX = t.vTanHalfY = 0.8f;
        TerrainRender_MakeClip(&t, 4096.0f, (float)(p[2] * 4096.0 * 8));
        DrawFrame(&t);
        std::vector<uint32_t> an = ReadFront();
        int nClear = 0;
        for (uint32_t n : an) nClear += n == 0;
        EXPECT_EQ(nClear, 0) << p[0] << "," << p[1] << ": " << TerrainRender_GetStats()->nTriangles << " triangles";
    }
}
