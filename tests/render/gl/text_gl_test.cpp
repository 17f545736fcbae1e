// Screen drawing through the gl backend in a window of SDL's offscreen driver: "HELLO" in the
// converter's font from DejaVu Sans, and a line in the built-in debug font, each drawn through the
// text grid, match their reference pictures; a fade tints and darkens what was drawn before it.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/textgrid.h"
#include "render/draw2d.h"
#include "render/fadeout.h"
#include "render/font_fixture.h"
#include "support/png_file.h"

class TextGlTest : public RenderFontTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("TextGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        RenderFontTest::SetUp();
        SetMode(640, 480);
    }
    void TearDown() override {
        if (hWnd) RenderFontTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "TextGlTest");
    }
    // One frame on a dark blue screen with the text at (8, 8); the top-left corner of the shot
    // (nWidth x nHeight) as R,G,B.
    static PngImage DrawAndShoot(Font* ptFont, const char* zText, int nWidth, int nHeight) {
        TextGrid* ptGrid = TextGrid_New(1, 256, ptFont);
        TextGrid_PutString(ptGrid, 0, zText, 0);
        Display_SetClearColour(0, 0, 64);
        Display_SwapBuffers();
        TextGrid_Draw(ptGrid, 8, 8, 128, 128, 64, 1.0f, 0.0f, 0, 1.0f);
        Display_RenderFrame();
        Display_SwapBuffers();
        std::vector<uint8> anShot(640 * 480 * 3);
        Display_Snapshot(anShot.data());
        TextGrid_Free(ptGrid);
        return Png_FromSnapshot(anShot, 640, nWidth, nHeight);
    }
    // The text in the cached font, the nWidth x 32 corner of its frame: lit, on the clear colour,
    // and within a few pixels of the reference picture.
    static void ExpectText(const char* zFont, const char* zText, int nWidth, int nMinLit, const char* zReference) {
        Font* ptFont = FontCache_Get(zFont);
        ASSERT_NE(ptFont, nullptr);
        PngImage tImage = DrawAndShoot(ptFont, zText, nWidth, 32);
        FontCache_Release(ptFont);
        int nLit = 0;
        for (size_t i = 0; i < tImage.anRgb.size(); i += 3) nLit += tImage.anRgb[i] > 128;
        EXPECT_GT(nLit, nMinLit) << "the text is drawn";
        EXPECT_EQ(tImage.anRgb[2], 64) << "the clear colour round it";
        std::string zPath = std::string(ZUL_FIXTURES) + "/render/" + zReference;
        PngImage tReference;
        ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
        ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
        EXPECT_LE(Png_CountOff(tImage, tReference), 12) << "pixels off the reference";
    }
    HWND hWnd = nullptr;
};

TEST_F(TextGlTest, HelloMatchesItsReferencePicture) {
    ASSERT_EQ(MakeDemoFont(), "");
    ExpectText("demo.fnt", "HELLO", 96, 40, "hello_text.png");
}

// The font the build puts in the game's folder, found by the name the game asks for.
TEST_F(TextGlTest, DebugFontLineMatchesItsReferencePicture) {
    std::string zFont = ScratchFolder::Get(ZUL_DEBUG_FONT);
    ASSERT_FALSE(zFont.empty()) << ZUL_DEBUG_FONT;
    ScratchFolder::Put("debug.fnt", zFont);
    ExpectText("LOCAL:debug.fnt", "Console: ls -la ~/{x,y} [OK] 42%", 288, 200, "debug_font_text.png");
}

// Brightness 127 keeps half of every pixel (the darkening rectangle multiplies by 1 - 64/128) and
// a red of 64 adds half of full red. Both go to the head of the fade's list, so the colour, queued
// last, is drawn first and darkened with the rest.
TEST_F(TextGlTest, FadeAddsItsColourAndDarkens) {
    FadeOutStart tFade{};
    RenderView_Init(&tFade.tView, 1);
    RenderViewRect tRect = {0, 0, 640, 480};
    RenderView_SetViewport(&tFade.tView, &tRect);
    Display_SetClearColour(0, 0, 200);
    Display_SwapBuffers();
    Draw2D_Rect(10, 10, 20, 20, 128, 128, 128, 0, -1);
    FadeOut_Draw(127, &tFade, 64, 0, 0);
    Display_RenderFrame();
    Display_SwapBuffers();
    std::vector<uint8> anShot(640 * 480 * 3);
    Display_Snapshot(anShot.data());
    RenderView_Free(&tFade.tView);
    auto Rgb = [&](int x, int y) {
        const uint8* pn = &anShot[((size_t)y * 640 + x) * 3];
        return std::vector<int>{pn[2], pn[1], pn[0]};
    };
    std::vector<int> anWhite = Rgb(20, 20), anBlue = Rgb(100, 100);
    EXPECT_NEAR(anWhite[0], 127, 2);  // white with red added stays white, then half
    EXPECT_NEAR(anWhite[1], 127, 2);
    EXPECT_NEAR(anBlue[0], 63, 2);  // half of the added half
    EXPECT_NEAR(anBlue[2], 100, 2);
}
