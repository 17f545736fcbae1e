// Screen strips through the gl backend in a window of SDL's offscreen driver: a test card of the
// strip flags (alpha, additive, multiplying, darkening, stencil), a line and a strip clipped by a
// view's clip rectangle, against its reference picture, with probes of the colours each blend
// must give.
#include <cstdlib>
#include <vector>

#include "render/draw2d.h"
#include "render/render_fixture.h"
#include "support/png_file.h"

class StripsGlTest : public RenderTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("StripsGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        Open("gl");
        SetMode(640, 480);
    }
    void TearDown() override {
        if (hWnd) RenderTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "StripsGlTest");
    }
    HWND hWnd = nullptr;
};

TEST_F(StripsGlTest, TestCardMatchesItsReferencePicture) {
    const int nWidth = 160, nHeight = 64;
    Display_SetClearColour(0, 0, 64);
    Display_SwapBuffers();
    // A grey ground for the blends.
    Draw2D_Rect(0, 0, nWidth, nHeight, 64, 64, 64, 0, -1);
    Draw2D_RectW(4, 4, 20, 36, 128, 0, 0, 0.5f, 0x80000, -1);            // alpha: half red
    Draw2D_Rect(28, 4, 20, 36, 0, 128, 0, 0x8, -1);                        // additive green
    Draw2D_Rect(52, 4, 20, 36, 128, 64, 0, 0x80000000u, -1);              // multiplying
    Draw2D_Rect(76, 4, 20, 36, 64, 64, 64, 0x10, -1);                     // darkening by half
    // The stencil: 1 under (100, 4)-(112, 20), written by a strip that leaves the colour as it is.
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    ptDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
    ptDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    ptDevice->SetRenderState(D3DRS_STENCILREF, 1);
    ptDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    Draw2D_Rect(100, 4, 12, 16, 0, 0, 0, 0x10, -1);
    ptDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Draw2D_Rect(100, 4, 20, 36, 128, 128, 128, 0x100000, -1);  // white only where stencilled
    ptDevice->SetRenderState(D3DRS_STENCILENABLE, 0);
    // A one-pixel yellow line.
    Draw2D_Line(4, 50, 1, 150, 60, 1, 128, 128, 0, 128, 128, 0, 1.0f, 1.0f, 0, -1);
    // A gradient queued in a view whose clip rectangle cuts it at x 130 and 151.
    RenderView tView;
    RenderView_Init(&tView, 1);
    RenderViewRect tRect = {0, 0, 640, 480};
    RenderView_SetViewport(&tView, &tRect);
    RenderViewPoint tTopLeft = {130, 4}, tBottomRight = {150, 40};
    RenderView_SetClipRect(&tView, &tTopLeft, &tBottomRight);
    RenderView_Queue(&tView, 1);
    Draw2D_GradientRect(120, 4, 40, 36, 128, 0, 0, 0, 0, 128, 128, 0, 0, 0, 0, 128, 1, 1, 1, 1, 1.0f, 0, 0);
    Display_RenderFrame();
    Display_SwapBuffers();
    std::vector<uint8> anShot(640 * 480 * 3);
    Display_Snapshot(anShot.data());
    RenderView_Free(&tView);

    PngImage tImage = Png_FromSnapshot(anShot, 640, nWidth, nHeight);
    auto Rgb = [&](int x, int y) {
        const uint8* pn = &tImage.anRgb[((size_t)y * nWidth + x) * 3];
        return std::vector<int>{pn[0], pn[1], pn[2]};
    };
    struct Probe {
        int x, y, r, g, b;
        const char* zWhat;
    } atProbes[] = {
        {2, 2, 127, 127, 127, "the grey ground"},
        {14, 20, 191, 63, 63, "half red over grey"},
        {38, 20, 127, 255, 127, "green added"},
        {62, 20, 127, 63, 0, "grey times (1, 0.5, 0)"},
        {86, 20, 63, 63, 63, "grey darkened by half"},
        {105, 10, 255, 255, 255, "white where stencilled"},
        {116, 30, 127, 127, 127, "grey where not"},
        {125, 20, 127, 127, 127, "the gradient cut at the clip rectangle's left"},
        {155, 20, 127, 127, 127, "and right + 1"},
    };
    for (const Probe& p : atProbes) {
        std::vector<int> an = Rgb(p.x, p.y);
        EXPECT_NEAR(an[0], p.r, 3) << p.zWhat;
        EXPECT_NEAR(an[1], p.g, 3) << p.zWhat;
        EXPECT_NEAR(an[2], p.b, 3) << p.zWhat;
    }
    std::vector<int> anGradient = Rgb(132, 20);
    EXPECT_GT(anGradient[0], 150) << "red on the left of the gradient";
    std::string zPath = std::string(ZUL_FIXTURES) + "/render/strips_card.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
    ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
    EXPECT_LE(Png_CountOff(tImage, tReference), 12) << "pixels off the reference";
}
