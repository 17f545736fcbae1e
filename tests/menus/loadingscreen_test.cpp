// The loading screen: its parts at their fractions of the display, the bar's fill, mission 0, the
// print outside a multiplayer game, the fatal missing pack and the picture's fall-back.
#include "app/appslots.h"
#include "menus_fixture.h"

#include "app/textgrid.h"
#include "game/missionlist.h"
#include "menus/loadingscreen.h"
#include "render/screentext.h"
#include "support/slot_fake.h"

namespace {

SLOTS_FAKE(App, AppSlots, APP_SLOTS);

class LoadingScreenTest : public MenusTest {
protected:
    void SetUp() override {
        MenusTest::SetUp();
        std::filesystem::create_directories("common/fonts");
        std::filesystem::copy_file(ZUL_DEBUG_FONT, "common/fonts/loadfontsmall640.fnt");
    }
    static int Presents() { return D3D8_CountCalls(D3D8OP_PRESENT); }
};

}  // namespace

TEST_F(LoadingScreenTest, PartsStandAtTheirFractionsOfTheDisplay) {
    const struct {
        int32 nSteps, nTotal;
        float vFill;
    } atCases[] = {{0, 10, 0.0f}, {5, 10, 256.0f}, {10, 10, 512.0f}, {3, 0, 0.0f}};
    for (const auto& c : atCases) {
        LoadingScreen tScreen{};
        tScreen.nSteps = c.nSteps;
        tScreen.nStepsTotal = c.nTotal;  // a total of 0 draws an empty bar, no division
        LoadingScreenLayout t;
        LoadingScreen_GetLayout(&tScreen, 640, 480, &t);
        EXPECT_FLOAT_EQ(t.vBarX, 64.0f);
        EXPECT_NEAR(t.vBarY, 0.92f * 480 + 0.035f * 480, 0.001f);
        EXPECT_FLOAT_EQ(t.vBarWidth, 512.0f);
        EXPECT_NEAR(t.vBarHeight, 9.6f, 0.001f);
        EXPECT_FLOAT_EQ(t.vFillWidth, c.vFill) << c.nSteps << "/" << c.nTotal;
        EXPECT_FLOAT_EQ(t.vStatusX, 70.0f);
        EXPECT_FLOAT_EQ(t.vStatusY, 441.0f);
    }
}

// Mission 0 shows only the bar and the status line: no picture, no tips, three frames drawn.
TEST_F(LoadingScreenTest, MissionZeroShowsOnlyTheBarAndTheStatusLine) {
    D3D8_SetRecording(1);
    D3D8_ClearCalls();
    LoadingScreen* ptScreen = LoadingScreen_Show(10, 0, 1);
    ASSERT_NE(ptScreen, nullptr);
    EXPECT_EQ(ptScreen->ptPicture, nullptr);
    EXPECT_EQ(ptScreen->ptHints, nullptr);
    ASSERT_NE(ptScreen->ptStatusText, nullptr);
    EXPECT_EQ(Presents(), 3);
    LoadingScreen_Advance(ptScreen, 10);
    EXPECT_EQ(ptScreen->nSteps, 10);
    EXPECT_EQ(Presents(), 4);
    // Outside a multiplayer game a print changes nothing and draws nothing.
    LoadingScreen_Print(ptScreen, "Finding mission...");
    EXPECT_EQ(ScreenText_GetWidth(ptScreen->ptStatusText), 0);
    EXPECT_EQ(Presents(), 4);
    LoadingScreen_Free(ptScreen);
}

TEST_F(LoadingScreenTest, AMissingPackIsFatal) {
    EXPECT_THROW(LoadingScreen_Show(10, 5, 0), ErrorExit);
    EXPECT_NE(tCapture.Fatal().back().find("Failed to load resource: 'LOCAL:menusystem/loadingscreen.res'"),
              std::string::npos);
}

TEST_F(LoadingScreenTest, AMissingNumberedPictureFallsBackToTheCommonOne) {
    ScratchFolder::Put("menusystem/loadingscreen.res", "pack");
    ScratchFolder::Put("menusystem/loading.jpg", Jpeg(64, 32, 90));
    ScratchFolder::Put("menusystem/loading07.jpg", Jpeg(32, 16, 90));
    LoadingScreen* ptSeven = nullptr;
    try {
        ptSeven = LoadingScreen_Show(10, 7, 0);
    } catch (...) {
        FAIL() << (tCapture.Fatal().empty() ? "?" : tCapture.Fatal().back());
    }
    ASSERT_NE(ptSeven->ptPicture, nullptr);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptSeven->ptPicture->ptGrid), 32);
    LoadingScreen_Free(ptSeven);
    LoadingScreen* ptFive = LoadingScreen_Show(10, 5, 0);
    ASSERT_NE(ptFive->ptPicture, nullptr);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptFive->ptPicture->ptGrid), 64);
    LoadingScreen_Free(ptFive);
}

// The shell's slots reach the loading screen: show, colour, print and free through the table.
TEST_F(LoadingScreenTest, ShellServicesShowAndFreeIt) {
    const AppSlots* ptMenu = App_GetSlots();  // as the menus installed their part
    void* ptScreen = ptMenu->pfShowLoadingScreen(10, 0, 1);
    ASSERT_NE(ptScreen, nullptr);
    ptMenu->pfSetLoadingTextColour(1.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(static_cast<LoadingScreen*>(ptScreen)->ptStatusText->vGreen, 64.0f);
    ptMenu->pfPrintLoading("Loading level resources...");
    ptMenu->pfFreeLoadingScreen(ptScreen);
    ptMenu->pfPrintLoading("after the free: nothing to print on");
}

// In a multiplayer game the title is the mission's name from the game's mission list, upper-cased;
// a mission the list does not hold has no title.
TEST_F(LoadingScreenTest, MultiplayerTitleNamesTheMissionOfTheList) {
    std::filesystem::copy_file(ZUL_DEBUG_FONT, "common/fonts/loadfontbig640.fnt");
    ScratchFolder::Put("menusystem/loadingscreen.res", "pack");
    ScratchFolder::Put("menusystem/loading.jpg", Jpeg(16, 16, 90));
    MissionFolder_Write({{3, ""}});
    Mission_RegisterNatives();
    AppSlotsFake tApp;
    tApp.pfGetNetworkMode = [] { return (int32)1; };
    tApp.Install();
    LoadingScreen* ptNamed = LoadingScreen_Show(10, 3, 0);
    ASSERT_NE(ptNamed->ptTitleText, nullptr);
    ScreenText* ptExpected = ScreenText_Create(ptNamed->ptBigFont, 0.0f, 0.0f, "MISSION3");
    EXPECT_GT(ScreenText_GetWidth(ptExpected), 0);
    EXPECT_EQ(ScreenText_GetWidth(ptNamed->ptTitleText), ScreenText_GetWidth(ptExpected));
    ScreenText_Free(ptExpected);
    LoadingScreen_Free(ptNamed);
    LoadingScreen* ptUnknown = LoadingScreen_Show(10, 4, 0);
    EXPECT_EQ(ptUnknown->ptTitleText, nullptr);
    LoadingScreen_Free(ptUnknown);
    Mission_FreeAll();
}
