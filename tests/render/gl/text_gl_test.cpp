// Screen text through the gl backend in a window of SDL's offscreen driver: "HELLO" in the
// converter's font from DejaVu Sans, drawn through the text grid, matches its reference picture.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/textgrid.h"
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
    HWND hWnd = nullptr;
};

TEST_F(TextGlTest, HelloMatchesItsReferencePicture) {
    ASSERT_EQ(MakeDemoFont(), "");
    Font* ptFont = FontCache_Get("demo.fnt");
    ASSERT_NE(ptFont, nullptr);
    TextGrid* ptGrid = TextGrid_New(1, 32, ptFont);
    TextGrid_PutString(ptGrid, 0, "HELLO", 0);
    Display_SetClearColour(0, 0, 64);
    Display_SwapBuffers();
    TextGrid_Draw(ptGrid, 8, 8, 128, 128, 64, 1.0f, 0.0f, 0, 1.0f);
    Display_RenderFrame();
    Display_SwapBuffers();
    std::vector<uint8> anShot(640 * 480 * 3);
    Display_Snapshot(anShot.data());
    TextGrid_Free(ptGrid);
    FontCache_Release(ptFont);

    // The 96 x 32 corner that holds the text, as R,G,B.
    PngImage tImage;
    tImage.nWidth = 96;
    tImage.nHeight = 32;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 96; x++) {
            const uint8* pn = &anShot[((size_t)y * 640 + x) * 3];
            tImage.anRgb.insert(tImage.anRgb.end(), {pn[2], pn[1], pn[0]});
        }
    int nLit = 0;
    for (size_t i = 0; i < tImage.anRgb.size(); i += 3) nLit += tImage.anRgb[i] > 128;
    EXPECT_GT(nLit, 40) << "the text is drawn";
    EXPECT_EQ(tImage.anRgb[2], 64) << "the clear colour round it";

    std::string zPath = std::string(ZUL_FIXTURES) + "/render/hello_text.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zPath, tImage, &tReference)) << zPath;
    ASSERT_EQ(tReference.anRgb.size(), tImage.anRgb.size());
    EXPECT_LE(Png_CountOff(tImage, tReference), 12) << "pixels off the reference";
}
