// The mission score panel drawn through the gl backend in a window of SDL's offscreen driver, with
// the game's own big loading font at 640 x 480: the shaded panel round the table, the title, the
// labels, the missed values in red beside the next rank's targets, the separator lines; against its reference picture and by probe pixels of the presented frame.
#include <filesystem>
#include <string>
#include <vector>

#include "menus/hud/missionscore.h"
#include "menus/hud/missionscorescreen.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/font_fixture.h"
#include "render/renderqueue.h"
#include "render/screentext.h"
#include "support/png_file.h"

namespace {

// Time (s), times spotted, loads, health (%), accuracy (%); each for ranks 0, 1, 2.
const float g_avLimits[MISSIONSCORE_THRESHOLDS] = {900, 600, 300, 10, 5, 0, 9, 5, 2, 10, 40, 75, 10, 30, 60};

class MissionScoreGlTest : public RenderFontTest {
protected:
    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("MissionScoreGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        zLastRow = "TelnetDaemon_RegisterTaskType";  // the screen's "Draw" among them
        RenderFontTest::SetUp();
        SetMode(640, 480);
        std::filesystem::create_directories("common/fonts");
        std::filesystem::copy_file(ZUL_GAME_CONTENT "/common/fonts/loadfontbig640.fnt", "common/fonts/loadfontbig640.fnt");
        MissionScoreScreen_RegisterTaskType();
        isRegistered = true;
    }
    void TearDown() override {
        if (hWnd) {
            if (isRegistered) MissionScoreScreen_UnregisterTaskType();
            RenderFontTest::TearDown();
        }
        RenderTest_CloseGlWindow(hWnd, "MissionScoreGlTest");
    }
    // One frame on black with the panel's drawing; B,G,R rows from the top.
    static std::vector<uint8> Frame(QTask* ptPanel) {
        Display_SetClearColour(0, 0, 0);
        Display_Clear();
        RenderQueue_Reset();
        QTask_TriggerOptionalQTaskEvent(ptPanel, Screen_GetDrawEvent(), nullptr);
        Display_RenderFrame();
        Display_Swap();
        std::vector<uint8> an(640 * 480 * 3);
        Display_Snapshot(an.data());
        return an;
    }
    // The pixels of a cell's text box (its font's line high, as wide as its text) that pass isInk.
    template <typename Test>
    static int CellInk(const std::vector<uint8>& an, const MissionScoreScreen* s, int nRow, int nColumn, Test isInk) {
        const MissionScoreCell& c = s->atCells[nRow][nColumn];
        const int x0 = (int)c.ptText->vX, y0 = (int)c.ptText->vY;
        const int x1 = x0 + Font_GetTextWidth(c.zText, s->ptCellFont), y1 = y0 + Font_GetLineHeight(s->ptCellFont);
        int n = 0;
        for (int y = y0; y < y1 && y < 480; y++)
            for (int x = x0; x < x1 && x < 640; x++) {
                const uint8* pn = &an[((size_t)y * 640 + x) * 3];
                if (isInk(pn[2], pn[1], pn[0])) n++;
            }
        return n;
    }
    HWND hWnd = nullptr;
    bool isRegistered = false;
};

TEST_F(MissionScoreGlTest, ThePanelShowsTheRecordInItsColoursBesideTheNextRanksTargets) {
    // Three minutes twenty, spotted once, half the shots hit, 60% health: rank 1, held from rank 2
    // by its sighting, its health and its accuracy; its time is within rank 2's five minutes.
    const MissionScore tRecord = {1, 1, 200 * 30, 1, 10, 5, 60};
    QTask* ptPanel = MissionScoreScreen_New(0, nullptr, &tRecord, g_avLimits, 0, 0, 0, 0,
                                            "LOCAL:common/fonts/loadfontbig640.fnt",
                                            "LOCAL:common/fonts/loadfontbig640.fnt");
    ASSERT_NE(ptPanel, nullptr);
    MissionScoreScreen* s = reinterpret_cast<MissionScoreScreen*>(ptPanel);
    ASSERT_NE(s->ptCellFont, nullptr) << "the big loading font did not load";
    ASSERT_EQ(s->nRank, 1);
    const std::vector<uint8> anShot = Frame(ptPanel);
    const PngImage tImage = Png_FromSnapshot(anShot, 640, 640, 480);
    const std::string zReference = std::string(ZUL_FIXTURES) + "/menus/missionscore_640.png";
    PngImage tReference;
    ASSERT_TRUE(Png_Reference(zReference, tImage, &tReference)) << zReference;
    EXPECT_LE(Png_CountOff(tImage, tReference), 60) << zReference;

    auto isRed = [](int r, int g, int b) { return r > 60 && g < 20 && b < 20; };
    auto isWhite = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    // The missed values in red, none of them white; the met time, the targets and the rank in white.
    for (int nRow = 2; nRow <= 4; nRow++) {
        EXPECT_GT(CellInk(anShot, s, nRow, 1, isRed), 10) << "row " << nRow << " is not red";
        EXPECT_EQ(CellInk(anShot, s, nRow, 1, isWhite), 0) << "row " << nRow;
    }
    EXPECT_GT(CellInk(anShot, s, 1, 1, isWhite), 10) << "the time is not white";
    EXPECT_EQ(CellInk(anShot, s, 1, 1, isRed), 0) << "the time is red";
    for (int nRow = 1; nRow <= 4; nRow++) EXPECT_GT(CellInk(anShot, s, nRow, 2, isWhite), 10) << "no target in row " << nRow;
    EXPECT_GT(CellInk(anShot, s, 5, 1, isWhite), 10) << "no rank";
    EXPECT_GT(CellInk(anShot, s, 0, 1, isWhite), 10) << "no \"Achieved\"";
    // The labels of the first column in the cells' full colour.
    for (int nRow = 0; nRow <= 5; nRow++) EXPECT_GT(CellInk(anShot, s, nRow, 0, isWhite), 10) << "label " << nRow;
    // The panel's shade round the table, black beyond it.
    const uint8* pnShade = &anShot[((size_t)(int)(s->vY + 4) * 640 + (int)(s->vX + 4)) * 3];
    EXPECT_GT(pnShade[0], pnShade[2] + 10) << "the panel's blue shade";
    const uint8* pnOutside = &anShot[((size_t)(int)(s->vY + 4) * 640 + (int)(s->vX - 4)) * 3];
    EXPECT_LT(pnOutside[0] + pnOutside[1] + pnOutside[2], 10) << "shade outside the panel";
    QTask_Delete(ptPanel);
}

}  // namespace
