// The loading screen drawn through the gl backend: the loading picture stretched over the frame,
// the bar's dark background and its red fill at their fractions of the display, and the status
// line's box; probe pixels of the presented frame.
#include <filesystem>
#include <vector>

#include "app/appslots.h"
#include "menus/loadingscreen.h"
#include "render/font_fixture.h"
#include "support/image_files.h"
#include "support/slot_fake.h"

SLOTS_FAKE(App, AppSlots, APP_SLOTS);

class LoadingScreenGlTest : public RenderFontTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("LoadingScreenGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        RenderFontTest::SetUp();
        SetMode(640, 480);
        tNoShell.InstallAlone();  // no game, menus or session around the screen
        std::filesystem::create_directories("menusystem");
        std::filesystem::create_directories("common/fonts");
        std::filesystem::copy_file(ZUL_DEBUG_FONT, "common/fonts/loadfontsmall640.fnt");
        ScratchFolder::Put("menusystem/loadingscreen.res", "pack");
        // A picture of one grey: the bar and its box stand out on it.
        std::vector<unsigned char> anGrey(64 * 32 * 4, 100);
        ScratchFolder::Put("menusystem/loading.jpg", ImageFile_Jpeg(64, 32, anGrey, 95));
    }
    void TearDown() override {
        if (hWnd) RenderFontTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "LoadingScreenGlTest");
    }
    // The presented frame, B,G,R rows from the top.
    static std::vector<uint8> Shot() {
        std::vector<uint8> anShot(640 * 480 * 3);
        Display_Snapshot(anShot.data());
        return anShot;
    }
    static const uint8* Pixel(const std::vector<uint8>& an, int x, int y) { return &an[((size_t)y * 640 + x) * 3]; }
    HWND hWnd = nullptr;
    AppSlotsFake tNoShell;
};

TEST_F(LoadingScreenGlTest, PictureBarAndFillAtTheirFractions) {
    LoadingScreen* ptScreen = LoadingScreen_Show(10, 5, 0);
    ASSERT_NE(ptScreen, nullptr);
    ASSERT_NE(ptScreen->ptPicture, nullptr);
    LoadingScreen_Advance(ptScreen, 5);  // half the bar
    std::vector<uint8> an = Shot();
    // The picture covers the frame: its grey at the top-left and the centre.
    for (const int* p : {(const int[]){10, 10}, (const int[]){320, 200}}) {
        const uint8* pn = Pixel(an, p[0], p[1]);
        EXPECT_NEAR(pn[0], 100, 12) << p[0] << "," << p[1];
        EXPECT_NEAR(pn[2], 100, 12) << p[0] << "," << p[1];
    }
    // The bar stands from y = 0.955 H = 458.4 for 0.02 H = 9.6 rows, x from 64 for 512 pixels; the
    // fill covers half of it in full red, the rest is the dark background (38.4, 12.8, 12.8).
    const uint8* pnFill = Pixel(an, 100, 462);
    EXPECT_GT(pnFill[2], 240);  // red
    EXPECT_LT(pnFill[1], 16);
    const uint8* pnEmpty = Pixel(an, 500, 462);
    EXPECT_NEAR(pnEmpty[2], 76, 6);  // 38.4 of 128
    EXPECT_NEAR(pnEmpty[1], 25, 6);
    const uint8* pnBelow = Pixel(an, 500, 470);
    EXPECT_NEAR(pnBelow[2], 100, 12);  // the picture again below the bar
    LoadingScreen_Advance(ptScreen, 5);  // steps = total: the fill covers the whole background
    an = Shot();
    EXPECT_GT(Pixel(an, 570, 462)[2], 240);
    LoadingScreen_Free(ptScreen);
}
