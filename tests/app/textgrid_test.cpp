/*
 * Checks text grids, text boxes, screen texts and the sync task's rectangle lists against a fake
 * font, so every expected width and position can be worked out by hand. The fixture fills a table
 * of font and blit functions and installs it before each test; the grid code then calls back into
 * these lambdas, which append what they are asked to draw to two global lists. Tests compare those
 * lists, the cells and the row widths with computed values. Only the sync test also needs the
 * program's systems started, and it stops them itself at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/textgrid.h"
#include "app/textgridbox.h"
#include "support/error_capture.h"
#include "support/slot_fake.h"
#include "support/startup_prefix.h"
#include "script/script.h"
#include "task/qtask.h"

// A fake font: glyph index = character - 32 for printable ASCII; proportional glyphs are as wide
// as (index % 3) + 4 pixels; default glyph (empty cell) 5 wide, fixed advance 8, line height 10.
struct Font {
    // Read by the fixed pitch query and set by the fake's pfSetFixedPitch, so a call made by the
    // grid code can change the font under test.
    int isFixed;
};

struct DrawnGlyph {
    int32 nGlyph;
    float vX, vY;
};
// Global because the fake's lambdas capture nothing and can reach only static data. SetUp empties
// both lists, as they outlive each test.
static std::vector<DrawnGlyph> g_atDrawn;
// One entry per blit, in the order pitch, x, y, width, height.
static std::vector<std::vector<int32>> g_atBlits;

SLOTS_FAKE(TextGrid, TextGridSlots, TEXTGRID_SLOTS);


class TextGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Returns the glyph index plus one, so that 0 can mean both "not in the font" and an empty
        // cell. 'A' (65) gives 34, while the width and draw functions are handed the index itself,
        // 33.
        tFont.pfFindGlyph = [](const Font*, uint16 nCode) -> int32 {
            return nCode >= 32 && nCode < 127 ? nCode - 32 + 1 : 0;
        };
        tFont.pfGetGlyphWidth = [](const Font*, int32 nGlyph) -> int32 { return nGlyph % 3 + 4; };
        tFont.pfGetMetrics = [](const Font*, int32* pnFixedAdvance, int32* pnLineHeight, int32* pnDefaultWidth) {
            *pnFixedAdvance = 8;
            *pnLineHeight = 10;
            *pnDefaultWidth = 5;
        };
        tFont.pfIsFixedPitch = [](const Font* pt) -> int { return pt->isFixed; };
        tFont.pfSetFixedPitch = [](Font* pt) { pt->isFixed = 1; };
        tFont.pfDrawGlyph = [](int32 nGlyph, const Font*, float vX, float vY, float, float, float, float, float, int32,
                               float, int32) { g_atDrawn.push_back({nGlyph, vX, vY}); };
        tFont.pfBlit = [](const uint16*, int32 nPitch, int32 nX, int32 nY, int32 nWidth, int32 nHeight) {
            g_atBlits.push_back({nPitch, nX, nY, nWidth, nHeight});
        };
        tFont.InstallAlone();
        g_atDrawn.clear();
        g_atBlits.clear();
    }
    TextGridSlotsFake tFont;
    // Turns a row back into text by undoing pfFindGlyph's offset: cell 34 becomes 34 - 1 + 32 =
    // 65, 'A'. Empty cells show as '.', so a printed full stop could not be told from one.
    static std::string Row(const TextGrid* pt, int32 nRow) {
        std::string z;
        for (int32 c = 0; c < pt->nColumns; c++) {
            uint16 n = TextGrid_GetCell(pt, c, nRow);
            z += n ? (char)(n - 1 + 32) : '.';
        }
        return z;
    }
    // Members, so each test starts with fresh fonts even if an earlier one switched its font to
    // fixed pitch.
    Font tFixed{1}, tProportional{0};
};

TEST_F(TextGridTest, RowWidthsFixedAndProportional) {
    TextGrid* ptFixed = TextGrid_New(2, 8, &tFixed);
    EXPECT_EQ(ptFixed->eMode, TEXTGRID_FIXED);
    TextGrid_SetCell(ptFixed, 0, 0, 5);
    // The last used column decides a fixed row's width: column 5 gives (5 + 1) * 8 = 48.
    TextGrid_SetCell(ptFixed, 5, 0, 6);
    TextGrid_UpdateRowWidth(ptFixed, 0);
    EXPECT_EQ(ptFixed->anRowWidth[0], 6 * 8);  // columns 1-4 empty still count
    EXPECT_EQ(TextGrid_GetHeight(ptFixed), 20);

    TextGrid* ptProp = TextGrid_New(1, 8, &tProportional);
    EXPECT_EQ(ptProp->eMode, TEXTGRID_PROPORTIONAL);
    TextGrid_PutString(ptProp, 1, "AB", 0);  // glyphs 33 and 34: widths 4 and 5, after an empty cell of 5
    EXPECT_EQ(Row(ptProp, 0), ".AB.....");
    EXPECT_EQ(ptProp->anRowWidth[0], 5 + 4 + 5);
    TextGrid_PutString(ptProp, 6, "xyz\xC3\xA9", 0);  // cut at the last column; é is not in the font
    EXPECT_EQ(Row(ptProp, 0), ".AB...xy");
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptProp), ptProp->anRowWidth[0]);
    TextGrid_Free(ptFixed);
    TextGrid_Free(ptProp);
}

TEST_F(TextGridTest, DrawAlignsRowsAndScrollMovesWidths) {
    TextGrid* pt = TextGrid_New(4, 10, &tFixed);
    TextGrid_PutString(pt, 0, "ab", 0);
    TextGrid_PutString(pt, 0, "abcd", 1);
    TextGrid_Draw(pt, 100, 50, 128, 128, 128, 1, 0, TEXTGRID_ALIGN_RIGHT, 0);
    // Two glyphs from "ab" and four from "abcd"; empty cells draw nothing.
    ASSERT_EQ(g_atDrawn.size(), 6u);
    // "ab" is 16 wide, so it starts at 84 and its second glyph is at 92; "abcd" is 32 wide, starts
    // at 68 and also has its last glyph at 92.
    EXPECT_EQ(g_atDrawn[1].vX + 8, 100);  // each row ends at x
    EXPECT_EQ(g_atDrawn[5].vX + 8, 100);
    EXPECT_EQ(g_atDrawn[2].vY, 60);
    g_atDrawn.clear();
    TextGrid_Draw(pt, 100, 50, 128, 128, 128, 1, 0, TEXTGRID_ALIGN_CENTRE, 0);
    // Half of the 16 pixel row lies left of x, so the first glyph is at 92.
    EXPECT_EQ(g_atDrawn[0].vX, 100 - 8);
    TextGrid_ScrollUp(pt, 1);
    EXPECT_EQ(Row(pt, 0), "abcd......");
    // The width moves up with its row: four columns of 8. The row freed at the bottom must be
    // reset to 0 too.
    EXPECT_EQ(pt->anRowWidth[0], 32);
    EXPECT_EQ(Row(pt, 3), "..........");
    EXPECT_EQ(pt->anRowWidth[3], 0);
    TextGrid_Free(pt);
}

// A glyph whose drawing is refused (an error that unwinds) still ends its line's run: the next
// draw starts with no run left open.
TEST_F(TextGridTest, ARefusedGlyphStillEndsItsLine) {
    // Static so that the lambdas without captures can count: up at each line begun, down at each
    // line ended, 0 when they balance.
    static int s_nOpen;
    struct Refused {};
    tFont.pfDrawGlyph = [](int32 nGlyph, const Font*, float, float, float, float, float, float, float, int32, float,
                           int32) {
        if (nGlyph == 'x' - 32) throw Refused{};
    };
    tFont.pfBeginLine = [] { s_nOpen++; };
    tFont.pfEndLine = [] { s_nOpen--; };
    tFont.InstallAlone();
    s_nOpen = 0;
    TextGrid* pt = TextGrid_New(2, 4, &tFixed);
    TextGrid_PutString(pt, 0, "axb", 1);
    // The exception has to pass through TextGrid_Draw to the caller, with the line ended on the
    // way out.
    EXPECT_THROW(TextGrid_Draw(pt, 0, 0, 128, 128, 128, 1, 0, 0, 1), Refused);
    EXPECT_EQ(s_nOpen, 0);
    TextGrid_Free(pt);
}

TEST_F(TextGridTest, GridFromACharacterMapIsFixedPitch) {
    // Two rows of three cells, 16 bytes per cell, row by row. Cell 5 is column 2 of row 1 (1 * 3 +
    // 2), and a glyph number takes the first two bytes, low byte first.
    uint8 anCells[2 * 3 * 16] = {};
    anCells[0] = 7;
    anCells[5 * 16] = 9;
    anCells[3 * 16] = 0x23, anCells[3 * 16 + 1] = 0x01;  // glyph 291 of a picture of many tiles
    TextGridCharMap tMap = {2, 3, anCells};
    // The font passed is proportional on purpose: a grid made from a map must come out fixed all
    // the same, which makes row 1 3 * 8 = 24 wide.
    TextGrid* pt = TextGrid_NewFromMap(&tMap, &tProportional);
    EXPECT_EQ(pt->eMode, TEXTGRID_FIXED);
    EXPECT_EQ(TextGrid_GetCell(pt, 0, 0), 7);
    EXPECT_EQ(TextGrid_GetCell(pt, 2, 1), 9);
    EXPECT_EQ(TextGrid_GetCell(pt, 0, 1), 0x123);
    EXPECT_EQ(pt->anRowWidth[1], 24);
    TextGrid_Free(pt);
}

TEST_F(TextGridTest, BoxWrapsScrollsAndPrintsLines) {
    // Columns come before rows here, the reverse of TextGrid_New.
    TextGridBox* pt = TextGrid_NewFor(&tFixed, 5, 3);
    TextGrid_SetCursorFor(pt, 0, 2);
    // The cursor is on the last row, so the line feed scrolls the grid: "A" moves up to row 1 and
    // "B" lands on row 2.
    TextGrid_PrintFor(pt, "A\nB");
    EXPECT_EQ(TextGridTest::Row(pt->ptGrid, 1), "A....");
    EXPECT_EQ(TextGridTest::Row(pt->ptGrid, 2), "B....");
    EXPECT_EQ(pt->nCursorColumn, 1);
    EXPECT_EQ(pt->nCursorRow, 2);
    TextGrid_SetCursorFor(pt, 4, 0);
    // Column 4 + 3 = 7 in a grid 5 wide: one row down, column 2.
    TextGrid_AdvanceFor(pt, 3);
    EXPECT_EQ(pt->nCursorRow, 1);
    EXPECT_EQ(pt->nCursorColumn, 2);
    TextGrid_ClearFor(pt);
    TextGrid_Printf(pt, "%s", "abcdefg");  // clipped by the grid, the cursor wraps
    EXPECT_EQ(TextGridTest::Row(pt->ptGrid, 0), "abcde");
    EXPECT_EQ(pt->nCursorRow, 1);
    EXPECT_EQ(pt->nCursorColumn, 2);
    TextGrid_Printf(pt, "%s", std::string(2000, 'x').c_str());  // held within its 512-byte buffer
    TextGrid_PrintFor(pt, "hi");
    TextGrid_SetVisibleFor(pt, 0);
    TextGrid_DrawFor(pt);
    EXPECT_TRUE(g_atDrawn.empty());
    TextGrid_SetVisibleFor(pt, 1);
    TextGrid_DrawFor(pt);
    EXPECT_FALSE(g_atDrawn.empty());
    TextGrid_FreeRef(pt);

    // A box without a font must accept every call; printing and clearing leave its cursor where it
    // was set.
    TextGridBox* ptNoFont = TextGrid_NewFor(nullptr, 5, 3);
    TextGrid_SetCursorFor(ptNoFont, 2, 1);
    TextGrid_PrintFor(ptNoFont, "abc\nd");
    TextGrid_ClearFor(ptNoFont);
    TextGrid_SetVisibleFor(ptNoFont, 1);
    TextGrid_DrawFor(ptNoFont);
    EXPECT_EQ(ptNoFont->nCursorColumn, 2);
    EXPECT_EQ(ptNoFont->nCursorRow, 1);
    TextGrid_FreeRef(ptNoFont);
}

TEST_F(TextGridTest, ScreenTextHelpersSetFlags) {
    ScreenText* pt = ScreenText_New(&tFixed, 10, 2);
    EXPECT_EQ(pt->vRed, 128.0f);
    // The second argument names the bits to clear, the third those to set. This call leaves 0x180,
    // and the next clears 0x80, leaving 0x100.
    ScreenText_SetFlags(pt, 0xff, 0x180);
    ScreenText_SetFlags(pt, 0x80, 0);
    EXPECT_EQ(pt->nFlags, 0x100);
    ScreenText_SetZ(pt, 0.5f);
    ScreenText_SetScale(pt, 2.0f);
    EXPECT_EQ(pt->nFlags, 0x100 | SCREENTEXT_HAS_Z | SCREENTEXT_HAS_SCALE);
    ScreenText_SetCell(pt, 1, 1, 3);
    ScreenText_Draw(pt);
    EXPECT_EQ(g_atDrawn.size(), 1u);
    ScreenText_Free(pt);
}

TEST_F(TextGridTest, SyncListsRectanglesAndTouches) {
    ErrorCapture tCapture;
    // The game's start-up of the systems, scripts and tasks; the sync type by hand (the game
    // registers it after the core types, none of which the test needs).
    ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));
    tCapture.Install();  // the start-up installs the program's own handlers
    Sync_RegisterTaskType();
    uint16 anSurface[64 * 64] = {};
    QTask* ptSync = Sync_New(nullptr, anSurface, 64);
    EXPECT_EQ(Sync_GetCurrent(), ptSync);
    // Every rectangle goes to list 1, and those with a last argument of 0 go to list 0 as well. Of
    // 0 to 50, 26 are even, while list 1 is full after 50.
    for (int i = 0; i < 51; i++) Sync_AddDirtyRectangle(i, 0, 2, 2, i % 2);
    EXPECT_EQ(Sync_GetList(ptSync, 0)->nCount, 26);  // the even ones, the 51st among them
    EXPECT_EQ(Sync_GetList(ptSync, 1)->nCount, SYNC_MAX_RECTANGLES);  // the 51st dropped
    Sync_RedrawDirtyRectangles(ptSync);
    EXPECT_EQ(Sync_GetList(ptSync, 0)->nCount, 0);
    // Drawing blits list 1 and passes its rectangles on to list 2, leaving list 1 empty.
    Sync_Draw(ptSync);
    EXPECT_EQ(g_atBlits.size(), 50u);
    // The fourth rectangle added, with the pitch in bytes: 64 pixels of 2 bytes are 128.
    EXPECT_EQ(g_atBlits[3], (std::vector<int32>{128, 3, 0, 2, 2}));
    EXPECT_EQ(Sync_GetList(ptSync, 1)->nCount, 0);
    EXPECT_EQ(Sync_GetList(ptSync, 2)->nCount, 50);
    SyncRect tRect = {10, 10, 10, 10};
    EXPECT_TRUE(Sync_RectanglesTouch(&tRect, 20, 20, 5, 5));   // corner on the edge
    EXPECT_TRUE(Sync_RectanglesTouch(&tRect, 0, 0, 40, 40));   // inside the other
    EXPECT_FALSE(Sync_RectanglesTouch(&tRect, 12, 0, 2, 40));  // crossing, no corner inside
    // The task goes before its type is unregistered, and the systems stop last.
    QTask_Delete(ptSync);
    EXPECT_EQ(Sync_GetCurrent(), nullptr);
    Sync_Unregister();
    StartupPrefix::Stop();
}
