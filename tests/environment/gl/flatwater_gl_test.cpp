// The flat water drawn on the gl backend: a camera 10 m above the plane looking 10 degrees down
// sees a checkered water layer from the bottom of the view up to the horizon, greyed by the
// distance fog towards it, and the clear colour above. The picture is checked at probe pixels and
// against its reference picture (tests/fixtures/render; ZUL_WRITE_FIXTURES=1 writes a new one).
#include <cmath>
#include <string>
#include <vector>

#include "flatwater_fixture.h"
#include "render/display.h"
#include "support/png_file.h"
#include "support/scratch_folder.h"
#include "support/targa_file.h"

namespace {

class FlatWaterGlTest : public FlatWaterDrawTest {
protected:
    void SetUp() override {
        if (!Start("gl")) GTEST_SKIP() << "no OpenGL in a window of SDL's offscreen driver";
    }
};

TEST_F(FlatWaterGlTest, CheckeredWaterReachesTheHorizonUnderTheFog) {
    ScratchFolder tFolder;
    // Two blues in a 2 x 2 checker (B, G, R, A).
    const char acPixels[] = "\xA0\x40\x00\xFF\x60\x80\x00\xFF\x60\x80\x00\xFF\xA0\x40\x00\xFF";
    ScratchFolder::Put("checker.tga", TargaFileHeader(2, 0, 0, 0, 0, 2, 2, 32, 8) + std::string(acPixels, 16));
    FlatWater* p = New<FlatWater>(FlatWater_GetType());
    p->vZPos = 1000.0;
    p->avFogColour[0] = p->avFogColour[1] = p->avFogColour[2] = 0.75f;
    FlatWaterLayer* l = New<FlatWaterLayer>(FlatWaterLayer_GetType(), &p->tObj.tQObj.tQTask);
    snprintf(l->zTextureName, sizeof(l->zTextureName), "checker.tga");
    l->vScale = 1.0f / 16384.0f;  // a tile of 2 m
    Update(l);
    Update(p);
    ASSERT_EQ(l->isLoaded, 1);
    Render_SetFog(0.0f, 0.0f, 0.0f, 0.005f);
    TransContext t = FlatWater_Camera(0.0, 0.0, p->vZPos + 10.0 * 4096.0, 0.0, -0.17, 0.0);

    Display_SetClearColour(0, 0, 64);
    Display_SwapBuffers();
    TransContext_SetActive(&t);
    Enter(p);
    Display_RenderFrame();
    Display_SwapBuffers();
    std::vector<uint8> anShot(640 * 480 * 3);
    Display_Snapshot(anShot.data());
    PngImage tImage = Png_FromSnapshot(anShot, 640, 640, 480);
    auto Rgb = [&](int x, int y) {
        const uint8* pn = &tImage.anRgb[((size_t)y * 640 + x) * 3];
        return std::vector<int>{pn[0], pn[1], pn[2]};
    };
    // The horizon: 320 x tan(0.17) above the middle.
    const int nHorizon = (int)std::lround(240.0 - 320.0 * std::tan(0.17));
    for (int x : {5, 320, 634}) {
        std::vector<int> aSky = Rgb(x, nHorizon - 6), aFar = Rgb(x, nHorizon + 3), aNear = Rgb(x, 470);
        EXPECT_NEAR(aSky[0], 0, 3) << "clear above the horizon at " << x;
        EXPECT_NEAR(aSky[2], 64, 3) << "clear above the horizon at " << x;
        for (int c = 0; c < 3; c++) EXPECT_NEAR(aFar[c], 191, 8) << "all fog at the horizon at " << x;
        EXPECT_LT(aNear[0], 24) << "unfogged water near the camera at " << x;
        EXPECT_GT(aNear[1] + aNear[2], 180) << "unfogged water near the camera at " << x;
    }
    std::string zPath = std::string(ZUL_FIXTURES) + "/render/flatwater_horizon.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
    ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
    EXPECT_LE(Png_CountOff(tImage, tReference), 40) << "pixels off the reference";
}

}  // namespace
