// The mission computer drawn through the gl backend in a window of SDL's offscreen driver: the
// headquarters page half-way through an upload (the progress bar's shading, the full battery's
// yellow gauge, the progress label), the log page (the entries, the separator lines' green
// under them, the tabs on their grey box), probed at their fractions of the display, and a map
// object's label as the map page writes it, against a reference picture.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/flow.h"
#include "game/options/config.h"
#include "game/options/language.h"
#include "gameplay/humans/player/humanplayer.h"
#include "gameplay/objects/alarm/computerobject.h"
#include "menus/computer/computerlog.h"
#include "menus/computer/computermap.h"
#include "menus/computer_content.h"
#include "menus/screen.h"
#include "render/font_fixture.h"
#include "support/png_file.h"

namespace {

ComputerMenuInput g_tInput;
void ReadInput(ComputerMenuInput* ptInput) { *ptInput = g_tInput; }

class ComputerGlTest : public RenderFontTest {
protected:
    ComputerGlTest() { zLastRow = "TelnetDaemon_RegisterTaskType"; }
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("ComputerGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        RenderFontTest::SetUp();
        SetMode(640, 480);
        ComputerContent_Put(ScratchFolder::Get(ZUL_DEBUG_FONT), {});
        Language_Mount();  // "LANGUAGE:" as a running game has it
        ComputerTypes_Register();
        ComputerMenu_LoadResources();
        RenderView_Init(&tView, 8);
        ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        ComputerMenu_SetParent(ptRoot);
        ComputerMenu_SetInputReader(ReadInput);
        ComputerMenu_SetPlayer(&tPlayer);
        g_tInput = ComputerMenuInput{};
        isStarted = true;
    }
    void TearDown() override {
        if (isStarted) {
            if (ComputerMenu* m = ComputerMenu_Get()) QTask_Delete(&m->tQTask);
            QTask_Delete(ptRoot);
            ComputerMenu_SetParent(nullptr);
            ComputerMenu_SetInputReader(nullptr);
            ComputerMenu_SetPlayer(nullptr);
            ComputerMenu_FreeResources();
            RenderView_Free(&tView);
            ComputerLog_Clear();
            ComputerTypes_Unregister();
            Language_Unmount();
        }
        if (hWnd) RenderFontTest::TearDown();
        RenderTest_CloseGlWindow(hWnd, "ComputerGlTest");
    }
    static void Tick() { QTask_TriggerOptionalQTaskEventNoContext(&ComputerMenu_Get()->tQTask, QTASK_EVENT_RUN); }
    // One drawn frame of the menu, presented and read back (B,G,R rows from the top).
    std::vector<uint8> Shot(void (*pfAlso)(void) = nullptr) {
        std::vector<uint8> an = RenderTest_Frame(&tView, 640, 480, 0, 0, 0, [&] {
            QTask_TriggerOptionalQTaskEvent(&ComputerMenu_Get()->tQTask, Screen_GetDrawEvent(), nullptr);
            if (pfAlso) pfAlso();
        });
        if (const char* zDump = getenv("COMPUTER_GL_DUMP")) Png_Write(zDump, Png_FromSnapshot(an, 640, 640, 480));
        return an;
    }
    static const uint8* Pixel(const std::vector<uint8>& an, int x, int y) { return &an[((size_t)y * 640 + x) * 3]; }
    // Pixels of the rectangle whose test passes.
    template <typename Test>
    static int Count(const std::vector<uint8>& an, int x0, int y0, int x1, int y1, Test isMatch) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const uint8* p = Pixel(an, x, y);
                n += isMatch(p[2], p[1], p[0]);
            }
        return n;
    }
    HWND hWnd = nullptr;
    bool isStarted = false;
    QTask* ptRoot = nullptr;
    HumanPlayer tPlayer{};
    RenderView tView{};
};

}  // namespace

TEST_F(ComputerGlTest, TheUploadShowsItsBarTheBatteryAndTheTabs) {
    Config_GetActiveProfile()->eDifficulty = 0;
    std::filesystem::create_directories("savegames");
    ComputerMenu_Open(COMPUTER_PAGE_HQ);
    Tick();
    ComputerSaveMenu_Get()->eRequest = COMPUTERSAVE_UPLOADING;
    ComputerSaveMenu_Get()->nSlot = 0;
    for (int i = 0; i < 51; i++) Tick();  // half-way
    ASSERT_EQ(ComputerSaveMenu_Get()->eState, COMPUTERSAVE_UPLOADING);
    std::vector<uint8> an = Shot();
    // The bar from (100, 380), 0.65625 W x progress wide and 8 rows high: cyan, its green growing
    // with the progress towards its right end.
    const uint8* pnBar = Pixel(an, 180, 383);
    EXPECT_LT(pnBar[2], 40);        // red
    EXPECT_GT(pnBar[0], 200);       // blue
    EXPECT_GT(pnBar[1], 100);       // green
    const uint8* pnPast = Pixel(an, 330, 383);  // beyond half of 420 pixels
    EXPECT_LT(pnPast[0], 60);
    // The full battery: yellow over its 64 x 64 square at (500, 310).
    const uint8* pnBattery = Pixel(an, 532, 342);
    EXPECT_GT(pnBattery[2], 200);
    EXPECT_GT(pnBattery[1], 200);
    EXPECT_LT(pnBattery[0], 60);
    // The progress label stands on the tabs' grey box, 2 pixels above the bar: its blue ink.
    auto isInk = [](int r, int, int b) { return b > 200 && r < 120; };
    EXPECT_GT(Count(an, 100, 358, 200, 378, isInk), 30) << "no progress label";
}

TEST_F(ComputerGlTest, TheLogDrawsItsEntriesWithGreenSeparators) {
    for (int i = 0; i < 3; i++) ComputerLog_Add("entry");
    ComputerMenu_Open(COMPUTER_PAGE_LOG);
    Tick();
    std::vector<uint8> an = Shot();
    // Entries from (146, 58), each followed by a separator 100 pixels long, green at its left end.
    auto isGreen = [](int r, int g, int b) { return g > 60 && g > r + 30 && g > b + 30; };
    EXPECT_GE(Count(an, 146, 58, 160, 160, isGreen), 3) << "no separators";
    auto isText = [](int r, int, int b) { return b > 120 && b > r + 40; };  // colour 1, a light blue
    EXPECT_GT(Count(an, 146, 58, 250, 160, isText), 10) << "no entries";
    EXPECT_EQ(Count(an, 400, 58, 640, 160, isText), 0) << "entry ink right of the column";
    // The tabs (objectives, map, headquarters) on the grey box from (92, 324): the grey itself,
    // and the tabs' ink over it.
    const uint8* pnBox = Pixel(an, 185, 380);
    EXPECT_NEAR(pnBox[1], 160, 30);
    auto isLight = [](int r, int g, int b) { return std::min(r, std::min(g, b)) > 200; };
    EXPECT_GT(Count(an, 100, 330, 200, 346, isLight), 20) << "no tab labels";
}

// The text pages keep the spaces between words (the space belongs to the word before it): a
// two-word entry shows a gap at least a cell wide between its words, and wraps to the next row
// only when a word no longer fits.
TEST_F(ComputerGlTest, TheTextPagesKeepTheSpacesBetweenWords) {
    ComputerLog_Add("MM MM");
    ComputerMenu_Open(COMPUTER_PAGE_LOG);
    Tick();
    std::vector<uint8> an = Shot();
    auto isText = [](int r, int, int b) { return b > 120 && b > r + 40; };
    // The entry's row: the columns with ink, and the widest run of empty columns between them.
    int nFirst = -1, nLast = -1, nGap = 0, nRun = 0;
    for (int x = 140; x < 400; x++) {
        const bool isInk = Count(an, x, 50, x + 1, 80, isText) > 0;
        if (!isInk) {
            nRun++;
            continue;
        }
        if (nFirst >= 0) nGap = std::max(nGap, nRun);
        if (nFirst < 0) nFirst = x;
        nLast = x;
        nRun = 0;
    }
    ASSERT_GE(nFirst, 0) << "no entry drawn";
    EXPECT_GE(nGap, 5) << "the words stand against each other";
    EXPECT_GT(nLast - nFirst, 4 * 5) << "four letters and a space";
}

// A map object's label through the renderer's target while the map page is up: the title at
// detail level 1, the info text from level 2, in the map's label font and text colour 0, from 10
// pixels right of the object's point; nothing at level 0.
TEST_F(ComputerGlTest, TheMapWritesTheLabelsOfItsObjects) {
    ComputerMap_Reset();
    ComputerMenu_Open(COMPUTER_PAGE_MAP);
    Tick();
    for (int i = 0; i < 35; i++) Tick();  // the opening noise has faded, the first burst not come
    ASSERT_NE(ComputerMap_Get(), nullptr);
    static int32 nDetail;
    auto pfLabel = [] {
        static const Vector3d tOrigin = {0.0, 0.0, COMPUTERMAP_HEIGHT};
        static const Matrix3 tAxes = {{1, 0, 0, 0, -1, 0, 0, 0, -1}, 0};  // straight down
        static const Vector3d tAt = {0.0, 0.0, 0.0};                      // the screen's centre
        ComputerDrawRecord r{};
        r.ptOrigin = &tOrigin;
        r.ptAxes = &tAxes;
        r.vZoom = 1.0f;
        r.ptPosition = &tAt;
        r.zTitle = "computer/zoomin";
        r.zInfo = "computer/LOG";
        r.nDetail = nDetail;
        r.vScreenWidth = 640.0f;
        r.vScreenHeight = 480.0f;
        ComputerObject_DrawLabel(&r);
    };
    auto isInk = [](int r, int g, int b) { return std::max(r, std::max(g, b)) > 60; };
    nDetail = 0;
    std::vector<uint8> an = Shot(pfLabel);
    EXPECT_EQ(Count(an, 300, 230, 480, 270, isInk), 0) << "a label at detail level 0";
    nDetail = 1;
    an = Shot(pfLabel);
    EXPECT_GT(Count(an, 330, 236, 480, 262, isInk), 20) << "no title";
    EXPECT_EQ(Count(an, 300, 230, 329, 270, isInk), 0) << "ink left of the label's start";
    const std::string zReference = std::string(ZUL_FIXTURES) + "/menus/computermap_label.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zReference, Png_FromSnapshot(an, 640, 640, 480), &tReference)) << zReference;
    EXPECT_LE(Png_CountOff(Png_FromSnapshot(an, 640, 640, 480), tReference), 40) << zReference;
    // The info text is another word: the picture differs in the label's place only.
    nDetail = 2;
    std::vector<uint8> anInfo = Shot(pfLabel);
    EXPECT_GT(Count(anInfo, 330, 236, 480, 262, isInk), 20) << "no info text";
    int nDiffer = 0;
    for (size_t i = 0; i < an.size(); i++) nDiffer += an[i] != anInfo[i];
    EXPECT_GT(nDiffer, 0);
}
