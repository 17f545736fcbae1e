// Rain drawn on the gl backend: a camera at the edge of a roof 8 m up looks along the edge, the
// roof over the left half of the view. The same drops are drawn once without the roof and once
// with it: with the roof the left of the picture keeps only the rain above the roof, the right
// (open ground) keeps all of it.
#include "environment/rain.h"
#include "gl_window.h"
#include "rain_ground.h"
#include "render/renderqueue.h"

namespace {

constexpr int kSize = GlWindow::kSize;

class RainGlTest : public RainGroundTest {
protected:
    GlWindow tWindow;
    Rain* ptRain = nullptr;

    void SetUp() override {
        RainGroundTest::SetUp();
        if (!tWindow.Open("RainGlTest")) GTEST_SKIP() << "no OpenGL in a window of SDL's offscreen driver";
        ptRain = Rain_New(ptWorld, nullptr, 1, 20 * 4096.0f, 10 * 4096.0f);
        Rain_CreateBufferOn(ptRain, tWindow.ptDevice);
        // One streak a drop, half transparent: a picture of separate streaks, not a white wall.
        Rain_SetDensity(ptRain, 0.5f);
        Rain_SetQuadsPerDrop(1, ptRain);
        Rain_SetOn(ptRain, 1);
        for (int i = 0; i < 60; i++) Rain_Update(ptRain);
    }
    void TearDown() override {
        if (ptRain) Rain_Delete(ptRain, ptWorld);
        tWindow.Close();
        RainGroundTest::TearDown();
    }
    // The camera 1.7 m up at the roof's corner, looking along its edge (+y): right is +x, so the
    // roof covers the left half of the view for its first 13 m.
    PngImage Draw() {
        TransContext t{};
        const float af[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        memcpy(t.afAxes, af, sizeof(af));
        t.tPosition = {kRoofEnd, 0.0, 1.7 * 4096.0};
        t.vTanX = t.vTanY = 1.0f;
        t.vScaleX = t.vScaleY = kSize / 2;
        t.vCentreX = t.vCentreY = kSize / 2;
        t.isWorldVisible = 1;
        TransContext_SetActive(&t);
        RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
        c.vLeft = 0, c.vTop = 0, c.vRight = kSize, c.vBottom = kSize;
        ptSorted->nCount = 0;
        Rain_UpdateGrid(ptRain, &t.tPosition);
        Rain_BuildVertices(ptRain);
        Rain_QueueCells(ptRain);
        const double r[3] = {1, 0, 0}, u[3] = {0, 0, 1}, f[3] = {0, 1, 0};
        tWindow.BeginFrame(r, u, f, 1000.0f);
        for (int32 i = 0; i < ptSorted->nCount; i++) Rain_DrawCellOn(tWindow.ptDevice, ptSorted->atEntry[i].pxData);
        tWindow.EndFrame();
        return tWindow.ReadFront();
    }
    // Rain pixels (any light) in the columns x0 .. x1 - 1 of the lower half (below the horizon).
    static int Count(const PngImage& t, int x0, int x1) {
        int n = 0;
        for (int y = kSize / 2; y < kSize; y++)
            for (int x = x0; x < x1; x++) n += t.anRgb[(y * kSize + x) * 3] > 8;
        return n;
    }
};

TEST_F(RainGlTest, RoofStopsTheRainUnderIt) {
    RainGround_IsRoof() = false;
    PngImage tOpen = Draw();
    RainGround_IsRoof() = true;
    PngImage tRoofed = Draw();
    Png_Write("rain_open.png", tOpen);
    Png_Write("rain_roofed.png", tRoofed);
    int nLeftOpen = Count(tOpen, 0, 20), nRightOpen = Count(tOpen, 44, 64);
    int nLeftRoofed = Count(tRoofed, 0, 20), nRightRoofed = Count(tRoofed, 44, 64);
    EXPECT_GT(nLeftOpen, 20);
    EXPECT_GT(nRightOpen, 20);
    // Below the horizon the roofed side loses its rain (what is left are drops of the open cells
    // next to the edge, moved over it by their jitter of up to 0.5 m); the open side keeps it.
    EXPECT_LT(nLeftRoofed * 5, nLeftOpen) << nLeftRoofed << " of " << nLeftOpen;
    EXPECT_GE(nRightRoofed * 10, nRightOpen * 9) << nRightRoofed << " of " << nRightOpen;
}

}  // namespace
