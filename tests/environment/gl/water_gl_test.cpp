// The water renderer drawn on the gl backend: a camera 2 m above a flat water square that fills
// the view looks straight down, with no sun and no ambient light. At the normal quality the
// picture is the slot-1 texture added over a black lit colour, fully opaque (alpha = d + 2 with
// d = -1 seen from straight above); at the high quality with a plain map it is the map times the
// Fresnel weight of water seen head-on, over the background scaled by (1 - F) x the depth fade.
#include <gtest/gtest.h>

#include <cmath>

#include "environment/envmap.h"
#include "environment/waterrender.h"
#include "gl_window.h"
#include "render/texture.h"
#include "support/image_files.h"
#include "support/png_file.h"

namespace {

constexpr int kSize = GlWindow::kSize;

void Flat(float* pvDepth, float* pvFade, Vector3* ptNormal, float, float, float z, float) {
    *pvDepth = -z;
    *pvFade = 0.5f;
    *ptNormal = {0.0f, 0.0f, 1.0f};
}

class WaterGlTest : public ::testing::Test {
protected:
    GlWindow tWindow;
    IDirect3DTexture8* aptTexture[3] = {};
    const float avColour[3] = {0.1f, 0.1f, 0.0f};

    void SetUp() override {
        if (!tWindow.Open("WaterGlTest")) GTEST_SKIP() << "no OpenGL in a window of SDL's offscreen driver";
        WaterRender_CreateDeviceObjectsOn(tWindow.ptDevice);
    }
    void TearDown() override {
        WaterRender_ReleaseDeviceObjects();
        WaterRender_SetQualityOn(nullptr, 0);
        for (IDirect3DTexture8* p : aptTexture)
            if (p) p->Release();
        tWindow.Close();
    }
    IDirect3DTexture8* Solid(int k, uint32_t nColour) {
        IDirect3DTexture8* t = nullptr;
        if (tWindow.ptDevice->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK) return nullptr;
        D3DLOCKED_RECT r{};
        t->LockRect(0, &r, nullptr, 0);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + x * 4, &nColour, 4);
        t->UnlockRect(0);
        aptTexture[k] = t;
        return t;
    }
    PngImage Draw(WaterRenderInfo* ptInfo, uint32_t nBackground) {
        ptInfo->pfSample = Flat;
        ptInfo->avDiffuse = ptInfo->avSpecular = avColour;
        ptInfo->vDetail = 0.2f;
        ptInfo->vAlpha = 1.0f;
        ptInfo->vEnvScale = 0.5f;
        ptInfo->vTextureScale = 1.0f / 4096.0f;
        ptInfo->vHalfSize = 100.0f * 4096.0f;
        ptInfo->avCentre[2] = -2.0f * 4096.0f;
        WaterRenderCamera c{};
        const float af[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};  // right, down, forward
        memcpy(c.afAxes, af, sizeof(af));
        c.vTanX = c.vTanY = 1.0f;
        c.vNear = 409.6f;
        c.vWorldScale = 0.001f;
        const double r[3] = {1, 0, 0}, u[3] = {0, 1, 0}, f[3] = {0, 0, -1};
        tWindow.BeginFrame(r, u, f, 1000.0f);
        tWindow.ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, nBackground, 1.0f, 0);
        WaterRender_DrawOn(tWindow.ptDevice, ptInfo, &c);
        tWindow.EndFrame();
        return tWindow.ReadFront();
    }
    // Every pixel against one colour, within a tolerance per channel.
    static void ExpectUniform(const PngImage& t, const int* anRgb, int nTolerance) {
        int nBad = 0;
        for (int i = 0; i < kSize * kSize; i++)
            for (int c = 0; c < 3; c++) nBad += std::abs((int)t.anRgb[i * 3 + c] - anRgb[c]) > nTolerance;
        EXPECT_EQ(nBad, 0) << "first pixel " << (int)t.anRgb[0] << " " << (int)t.anRgb[1] << " " << (int)t.anRgb[2];
    }
};

TEST_F(WaterGlTest, NormalQualityShowsTheSecondTextureOverTheUnlitFirst) {
    Texture at[2]{};
    at[0].ptDeviceTexture = Solid(0, 0x00FFFFFFu);
    at[1].ptDeviceTexture = Solid(1, 0x00204060u);
    WaterRenderInfo t{};
    t.aptTexture[0] = &at[0], t.aptTexture[1] = &at[1];
    PngImage p = Draw(&t, 0xFF808080u);
    ASSERT_EQ(WaterRender_GetStats()->nShader, 0);
    const int an[3] = {0x20, 0x40, 0x60};
    ExpectUniform(p, an, 3);
}

TEST_F(WaterGlTest, HighQualityPlainMapReflectsByFresnelOverTheFadedBackground) {
    WaterRender_SetQualityOn(tWindow.ptDevice, 1);
    Envmap m{};
    m.nKind = ENVMAP_PLAIN;
    m.aptFace[0] = Solid(2, 0x00FFFFFFu);
    m.isValid = 1;
    WaterRenderInfo t{};
    t.ptEnvmap = &m;
    PngImage p = Draw(&t, 0xFF808080u);
    m.aptFace[0] = nullptr;  // the fixture's
    ASSERT_EQ(WaterRender_GetStats()->nShader, 1);
    // Seen head-on: F = R0; the background (128) is scaled by (1 - F) x 0.5.
    const float F = 0.0203672f;
    const int n = (int)std::lround(255.0f * F + 128.0f * (1.0f - F) * 0.5f);
    const int an[3] = {n, n, n};
    ExpectUniform(p, an, 3);
}

// A cube map reflects through all six faces: seen from straight above, the water mirrors the sky,
// the cube's +y face (the shader exchanges y and z), and nothing of face 0.
TEST_F(WaterGlTest, HighQualityCubeMapReflectsTheFaceAbove) {
    WaterRender_SetQualityOn(tWindow.ptDevice, 1);
    auto Draw = [&](int nWhite) {
        std::vector<std::string> az(ENVMAP_FACES);
        const void* apx[ENVMAP_FACES];
        int32 an[ENVMAP_FACES];
        for (int f = 0; f < ENVMAP_FACES; f++) {
            std::vector<unsigned char> anBgra(4 * 4 * 4, f == nWhite ? 0xFF : 0x00);
            az[f] = ImageFile_Bmp(4, 4, anBgra, 24);
            apx[f] = az[f].data(), an[f] = (int32)az[f].size();
        }
        Envmap m{};
        m.nKind = ENVMAP_CUBE;
        EXPECT_EQ(Envmap_LoadFromMemory(&m, tWindow.ptDevice, apx, an), 1);
        EXPECT_NE(m.ptCube, nullptr);
        m.isValid = 1;
        WaterRenderInfo t{};
        t.ptEnvmap = &m;
        PngImage p = this->Draw(&t, 0xFF808080u);
        EXPECT_EQ(WaterRender_GetStats()->nShader, 2);
        Envmap_Free(&m);
        return p;
    };
    PngImage tAbove = Draw(D3DCUBEMAP_FACE_POSITIVE_Y), tFirst = Draw(0);
    // The sky's face brightens the reflection; face 0 adds nothing to the faded background.
    EXPECT_GT((int)tAbove.anRgb[32 * kSize * 3 + 32 * 3], (int)tFirst.anRgb[32 * kSize * 3 + 32 * 3] + 2);
    std::string zPath = std::string(ZUL_FIXTURES) + "/render/water_cube_above.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zPath, tAbove, &tReference)) << zPath;
    EXPECT_LE(Png_CountOff(tAbove, tReference), 4) << "pixels off the reference";
}

}  // namespace
