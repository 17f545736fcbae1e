// The glyph font: the font pictures of 1 and 4 bits, the grid checked against the picture, the
// 441-glyph cache, and the quads drawn on the null device with the game's state put back.
#include "texthook/glyphfont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/scratch_folder.h"
#include "texthook/hooklog.h"
#include "texthook/texthook_fixture.h"

namespace {

// Glyphs are checked against formulas instead of stored images: Ink1 and Ink4 give the ink
// expected at a pixel of a cell, and the tests compare it with what is decoded from the font
// pictures and with the texels in the font's texture. The GlyphPicture tests need just the file's
// bytes. The GlyphFontTest ones create a font on the recording null device, then look glyphs up or
// draw a text, and read the result from the recorded calls, the slots and the nRenders counter.
// The font has to be released before its device.
std::vector<uint8_t> ReadFile(const std::string& zPath) {
    std::ifstream tIn(zPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(tIn), std::istreambuf_iterator<char>());
}

// The patterns the fixture script draws into the cell of column c, row r.
int Ink1(int c, int r, int x, int y) { return x == c % 24 || y == r % 24 || x + y == 23 ? 1 : 0; }
// The remainder keeps the ink within the 16 levels of a 4-bit pixel: column 32, row 6 starts with
// 38 % 16 = 6 at its top left.
int Ink4(int c, int r, int x, int y) { return (x + y + c + r) % 16; }

// Cells are 24 pixels square, and both bytes of a two-byte code run from 0xA1 to 0xFE, which is 94
// values.
GlyphFontDesc Desc(const char* zFile) { return GlyphFontDesc{TextHookFixture(zFile), 24, 0xA1, 0xFE, 0xA1, 0xFE}; }

TEST(GlyphPicture, OneAndFourBitGlyphsComeFromTheirCells) {
    struct Case {
        const char* zFile;
        int nColours;
        int (*pfInk)(int, int, int, int);
    } atCase[] = {{"glyphs1.bmp", 2, Ink1}, {"glyphs4.bmp", 16, Ink4}};
    for (const Case& t : atCase) {
        std::vector<uint8_t> anFile = ReadFile(TextHookFixture(t.zFile));
        GlyphPicture tPicture;
        ASSERT_TRUE(GlyphFont_ReadPicture(anFile.data(), anFile.size(), &tPicture)) << t.zFile;
        EXPECT_EQ(tPicture.nColours, t.nColours);
        // 'A' (65): column 65, row 0; 0xA3C1: column 32, row 6; 0xA1A1: column 0, row 4.
        struct Code {
            uint32_t nCode;
            int nColumn, nRow;
        } atCode[] = {{65, 65, 0}, {0xA3C1, 32, 6}, {0xA1A1, 0, 4}, {160, 66, 1}};
        // The expected cells follow from a grid 94 columns wide. One-byte codes count from cell 0,
        // so 160 = 94 + 66 is row 1, column 66. Two-byte codes start at row 4: 0xA3C1 gives row 4
        // + (0xA3 - 0xA1) = 6 and column 0xC1 - 0xA1 = 32.
        for (const Code& c : atCode) {
            uint8_t anGlyph[24 * 24];
            GlyphFont_CopyGlyph(tPicture, 24, c.nCode, anGlyph);
            // Mismatches are counted over the 576 pixels, so a wrong cell gives one failure
            // message and not hundreds.
            int nWrong = 0;
            for (int y = 0; y < 24; y++)
                for (int x = 0; x < 24; x++) nWrong += anGlyph[y * 24 + x] != t.pfInk(c.nColumn, c.nRow, x, y);
            EXPECT_EQ(nWrong, 0) << t.zFile << " code " << c.nCode;
        }
    }
}

TEST(GlyphPicture, CellsOutsideAShortPictureHaveNoInk) {
    std::vector<uint8_t> anFile = ReadFile(TextHookFixture("glyphs_short.bmp"));
    GlyphPicture tPicture;
    ASSERT_TRUE(GlyphFont_ReadPicture(anFile.data(), anFile.size(), &tPicture));
    // 48 lines are two rows of 24-pixel cells, enough for one-byte codes up to 187.
    ASSERT_EQ(tPicture.nHeight, 48);
    // Row 4 and beyond are not in the picture; a lone first byte and a second byte below the
    // range give a column outside the grid.
    for (uint32_t nCode : {0xA1A1u, 0xFEFEu, 0xB000u, 0xA140u}) {
        uint8_t anGlyph[24 * 24];
        // The buffer starts filled with nonzero bytes, so a sum of 0 proves that the copy cleared
        // the whole cell and did not simply return early.
        memset(anGlyph, 0x55, sizeof(anGlyph));
        GlyphFont_CopyGlyph(tPicture, 24, nCode, anGlyph);
        int nInk = 0;
        for (uint8_t v : anGlyph) nInk += v;
        EXPECT_EQ(nInk, 0) << nCode;
    }
    uint8_t anGlyph[24 * 24];
    GlyphFont_CopyGlyph(tPicture, 24, 'A', anGlyph);
    EXPECT_EQ(anGlyph[65 % 24], 1);  // a one-byte code still reads its cell
}

TEST(GlyphPicture, DamagedPicturesAreRefused) {
    std::vector<uint8_t> anGood = ReadFile(TextHookFixture("glyphs_short.bmp"));
    // The vector is passed by value, so each case damages its own copy and anGood stays intact.
    // The value is written low byte first, as BMP headers store it.
    auto Put32 = [](std::vector<uint8_t> a, size_t nAt, uint32_t v) {
        if (a.size() < nAt + 4) return a;
        for (size_t i = 0; i < 4; i++) a[nAt + i] = (uint8_t)(v >> (8 * i));
        return a;
    };
    // The patched offsets are BMP header fields: 10 is the start of the pixels, 18 the width, 22
    // the height and 28 the bits per pixel. The 29-byte file ends in the middle of that last
    // field. The offset 0xFFFFFFF0 would wrap past zero in 32-bit sums after 16 more bytes, and
    // 0xFFFFFFD0 is -48, the good height negated.
    struct Case {
        const char* zName;
        std::vector<uint8_t> anFile;
    } atCase[] = {
        {"too short for the header", std::vector<uint8_t>(anGood.begin(), anGood.begin() + 29)},
        {"rows past the end", std::vector<uint8_t>(anGood.begin(), anGood.end() - 1)},
        {"offset past the end", Put32(anGood, 10, 0xFFFFFFF0u)},
        {"8 bits a pixel", Put32(anGood, 28, 8)},
        {"width that leaves rows unfilled", Put32(anGood, 18, 2270)},
        {"negative height", Put32(anGood, 22, 0xFFFFFFD0u)},
        {"huge width", Put32(anGood, 18, 0x7FFFFFE0u)},
    };
    for (const Case& t : atCase) {
        GlyphPicture tPicture;
        EXPECT_FALSE(GlyphFont_ReadPicture(t.anFile.data(), t.anFile.size(), &tPicture)) << t.zName;
        // A refused picture must also leave the colour count at 0, not half-read values.
        EXPECT_EQ(tPicture.nColours, 0) << t.zName;
    }
}

TEST(GlyphPicture, TextsTurnIntoOneAndTwoByteCodes) {
    // A hex escape takes in as many hex digits as follow it; z is not one, so the escape ends
    // after C1.
    EXPECT_EQ(GlyphFont_GetCodes("A\xA3\xC1z"), (std::vector<uint32_t>{'A', 0xA3C1, 'z'}));
    // A first byte at the end of the text gets 0 as its second byte. That code lies outside the
    // grid and so yields a blank cell, as tested above.
    EXPECT_EQ(GlyphFont_GetCodes("\xB0"), (std::vector<uint32_t>{0xB000}));
    EXPECT_EQ(GlyphFont_GetAdvance(24, 'A'), 12);
    EXPECT_EQ(GlyphFont_GetAdvance(24, 0xA3C1), 24);
}

class GlyphFontTest : public NullDeviceTest {
protected:
    void TearDown() override {
        // The font goes first because the base class then releases the device it was created on.
        // This also runs for a font that was never created, as in the last test.
        GlyphFont_Release(&tFont, true);
        NullDeviceTest::TearDown();
    }
    GlyphFont tFont;
};

TEST_F(GlyphFontTest, LatinLettersAdvanceHalfACellAndChineseAWholeOne) {
    ASSERT_EQ(GlyphFont_Create(&tFont, ptDevice, 512, Desc("glyphs1.bmp"), nullptr), D3D_OK);
    // Calls recorded while the font was created are dropped, so the counts below belong to the
    // drawing.
    D3D8_ClearCalls();
    ASSERT_EQ(GlyphFont_DrawText(&tFont, 20, 540, "Ab\xA3\xC1", 0xFFFFFFFFu, 0.6f), D3D_OK);
    ASSERT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 1);  // one draw call a text
    const D3D8Call* ptDraw = nullptr;
    // The assertion above guarantees one such call, so ptDraw is not null after the loop.
    for (const D3D8Call& t : D3D8_GetCalls())
        if (t.eOp == D3D8OP_DRAWUP) ptDraw = &t;
    EXPECT_EQ(ptDraw->a, (uint32_t)D3DPT_TRIANGLELIST);
    EXPECT_EQ(ptDraw->b, 28u);
    EXPECT_EQ(ptDraw->c, 6u);  // two triangles a character
    // The three glyphs' slots: half a cell wide for the letters, a whole one for the character.
    uint32_t anCodes[] = {'A', 'b', 0xA3C1};
    int anWidth[] = {12, 12, 24};
    for (int i = 0; i < 3; i++) {
        // Drawing has already rendered these glyphs, so the lookups return existing slots and
        // nRenders stays at 3.
        const GlyphSlot* ptSlot = GlyphFont_Lookup(&tFont, anCodes[i]);
        EXPECT_EQ(ptSlot->nWidth, anWidth[i]);
        EXPECT_EQ(ptSlot->nHeight, 24);
    }
    EXPECT_EQ(tFont.nRenders, 3u);  // looked up again without rendering
}

TEST_F(GlyphFontTest, GameStateIsPutBackAfterDrawing) {
    ASSERT_EQ(GlyphFont_Create(&tFont, ptDevice, 512, Desc("glyphs4.bmp"), nullptr), D3D_OK);
    IDirect3DTexture8* ptGameTexture = nullptr;
    ptDevice->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptGameTexture);
    ptDevice->SetTexture(0, ptGameTexture);
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    ptDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    ptDevice->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    DWORD anRenderBefore[D3D8_RENDERSTATES], anStageBefore[2][D3D8_STAGESTATES], nShaderBefore = 0;
    // The whole state range is saved, not just the values set above, so a leak in a state that
    // this test never names is found too.
    for (DWORD i = 0; i < D3D8_RENDERSTATES; i++) ptDevice->GetRenderState((D3DRENDERSTATETYPE)i, &anRenderBefore[i]);
    for (DWORD s = 0; s < 2; s++)
        for (DWORD i = 0; i < D3D8_STAGESTATES; i++)
            ptDevice->GetTextureStageState(s, (D3DTEXTURESTAGESTATETYPE)i, &anStageBefore[s][i]);
    ptDevice->GetVertexShader(&nShaderBefore);

    ASSERT_EQ(GlyphFont_DrawText(&tFont, 20, 540, "\xA3\xC1\xA3\xC2", 0xFFFFFFFFu, 0.6f), D3D_OK);
    // Four bytes make two characters, at six vertices each.
    EXPECT_EQ(LastDrawnVertices(), 12);
    for (DWORD i = 0; i < D3D8_RENDERSTATES; i++) {
        DWORD nValue = 0;
        ptDevice->GetRenderState((D3DRENDERSTATETYPE)i, &nValue);
        EXPECT_EQ(nValue, anRenderBefore[i]) << "render state " << i;
    }
    for (DWORD s = 0; s < 2; s++)
        for (DWORD i = 0; i < D3D8_STAGESTATES; i++) {
            DWORD nValue = 0;
            ptDevice->GetTextureStageState(s, (D3DTEXTURESTAGESTATETYPE)i, &nValue);
            EXPECT_EQ(nValue, anStageBefore[s][i]) << "stage " << s << " state " << i;
        }
    DWORD nShader = 0;
    ptDevice->GetVertexShader(&nShader);
    EXPECT_EQ(nShader, nShaderBefore);
    IDirect3DBaseTexture8* ptBound = nullptr;
    ptDevice->GetTexture(0, &ptBound);
    EXPECT_EQ(ptBound, ptGameTexture);
    // GetTexture adds a reference for the caller, which has to be given back.
    if (ptBound) ptBound->Release();
    // Unbinding makes the device let go of the texture before the test drops its own reference.
    ptDevice->SetTexture(0, nullptr);
    ptGameTexture->Release();
}

// The texels of a slot, as A4R4G4B4 words.
std::vector<uint16_t> SlotTexels(IDirect3DTexture8* ptTexture, const GlyphSlot& tSlot) {
    std::vector<uint16_t> anTexel;
    D3DLOCKED_RECT tLocked{};
    ptTexture->LockRect(0, &tLocked, nullptr, D3DLOCK_READONLY);
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 24; x++) {
            // Rows are Pitch bytes apart, which can be more than the texture's width times the 2
            // bytes of a texel.
            const uint8_t* p = (const uint8_t*)tLocked.pBits + (size_t)(tSlot.nTop + y) * (size_t)tLocked.Pitch +
                               (size_t)(tSlot.nLeft + x) * 2;
            // The low byte of a texel comes first in memory.
            anTexel.push_back((uint16_t)(p[0] | p[1] << 8));
        }
    ptTexture->UnlockRect(0);
    return anTexel;
}

TEST_F(GlyphFontTest, OneBitGlyphsHaveHardEdgesAndFourBitGlyphsSoftOnes) {
    struct Case {
        const char* zFile;
        int (*pfInk)(int, int, int, int);
        bool isSoft;
    } atCase[] = {{"glyphs1.bmp", Ink1, false}, {"glyphs4.bmp", Ink4, true}};
    for (const Case& t : atCase) {
        // tFont is used for both cases, so the font of the previous round is released first; in
        // the first round there is none yet.
        GlyphFont_Release(&tFont, true);
        ASSERT_EQ(GlyphFont_Create(&tFont, ptDevice, 512, Desc(t.zFile), nullptr), D3D_OK);
        // The slot is copied, so the test does not depend on the cache's own record.
        const GlyphSlot tSlot = *GlyphFont_Lookup(&tFont, 0xA3C1);  // column 32, row 6
        std::vector<uint16_t> anTexel = SlotTexels(tFont.ptTexture, tSlot);
        int nWrong = 0;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++) {
                int v = t.pfInk(32, 6, x, y);
                // The ink becomes the alpha in the top four bits, over full white: ink 5 gives
                // 0x5FFF and ink 15 gives 0xFFFF. A pixel without ink is 0 throughout, not white
                // with zero alpha. One-bit ink has no steps between 0 and 0xFFFF.
                uint16_t nExpected = v == 0 ? 0 : t.isSoft ? (uint16_t)(v * 0x1000 | 0x0FFF) : 0xFFFF;
                nWrong += anTexel[(size_t)(y * 24 + x)] != nExpected;
            }
        EXPECT_EQ(nWrong, 0) << t.zFile;
    }
}

TEST_F(GlyphFontTest, MoreThan441GlyphsEvictTheLeastRecentlyUsed) {
    ASSERT_EQ(GlyphFont_Create(&tFont, ptDevice, 512, Desc("glyphs1.bmp"), nullptr), D3D_OK);
    // A texture of 512 holds 512 / 24 = 21 whole cells each way, and 21 * 21 = 441.
    ASSERT_EQ(tFont.atSlot.size(), 441u);
    std::vector<uint32_t> anCodes;
    for (uint32_t c = 1; c <= 160; c++) anCodes.push_back(c);
    for (uint32_t h = 0xA1; h <= 0xA3; h++)
        for (uint32_t l = 0xA1; l <= 0xFE; l++) anCodes.push_back(h << 8 | l);
    // 160 one-byte codes and 3 * 94 two-byte codes are one more than the slots can hold.
    ASSERT_EQ(anCodes.size(), 442u);
    for (size_t i = 0; i < 441; i++) GlyphFont_Lookup(&tFont, anCodes[i]);
    EXPECT_EQ(tFont.nRenders, 441u);
    GlyphFont_Lookup(&tFont, anCodes[0]);  // used again: now the most recent
    EXPECT_EQ(tFont.nRenders, 441u);
    // The 442nd glyph takes the slot of the least recently used (the second code).
    const GlyphSlot tSecond = *GlyphFont_Lookup(&tFont, anCodes[1]);
    EXPECT_EQ(tFont.nRenders, 441u);
    GlyphFont_Lookup(&tFont, anCodes[2]);  // keeps the third in use; the fourth is now the oldest
    // The codes at 0, 1 and 2 were looked up again after the cache filled, so the one at index 3
    // has waited longest and loses its slot.
    const GlyphSlot* ptNew = GlyphFont_Lookup(&tFont, anCodes[441]);
    EXPECT_EQ(tFont.nRenders, 442u);
    // Left and top are both below 512, so the factor of 1000 makes one distinct number of each
    // position.
    EXPECT_NE(ptNew->nLeft * 1000 + ptNew->nTop, tSecond.nLeft * 1000 + tSecond.nTop);
    // The evicted glyph is rendered again when it comes back; the kept ones are not.
    GlyphFont_Lookup(&tFont, anCodes[0]);
    GlyphFont_Lookup(&tFont, anCodes[2]);
    EXPECT_EQ(tFont.nRenders, 442u);
    // This glyph was the one evicted, so it is rendered again and the counter goes from 442 to
    // 443.
    GlyphFont_Lookup(&tFont, anCodes[3]);
    EXPECT_EQ(tFont.nRenders, 443u);
}

TEST_F(GlyphFontTest, FontIsMadeAnewWhenTheDeviceForgotItsStateBlocks) {
    ASSERT_EQ(GlyphFont_Create(&tFont, ptDevice, 512, Desc("glyphs1.bmp"), nullptr), D3D_OK);
    DWORD nOldBlock = tFont.nSavedBlock;
    GlyphFont_Lookup(&tFont, 'A');
    // A Direct3D 8 reset discards the device's state blocks, so the tokens kept in the font no
    // longer stand for anything.
    ASSERT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    D3D8_ClearCalls();
    ASSERT_EQ(GlyphFont_DrawText(&tFont, 20, 540, "A", 0xFFFFFFFFu, 0.6f), D3D_OK);
    EXPECT_NE(tFont.nSavedBlock, nOldBlock);
    EXPECT_EQ(LastDrawnVertices(), 6);
    // The single texture created during the draw shows that the font was rebuilt there, without a
    // call from the test.
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATETEXTURE), 1);
}

TEST_F(GlyphFontTest, DrawingStateThatCannotBeAppliedIsLoggedAndNothingDrawn) {
    ScratchFolder tFolder;
    HookLog_SetFolder("./");
    ASSERT_EQ(GlyphFont_Create(&tFont, ptDevice, 512, Desc("glyphs1.bmp"), nullptr), D3D_OK);
    // The block is deleted behind the font's back, so applying it fails on the next draw.
    ptDevice->DeleteStateBlock(tFont.nDrawBlock);
    D3D8_ClearCalls();
    // The failure shows in the log and in the missing draw call, while the result is still D3D_OK.
    EXPECT_EQ(GlyphFont_DrawText(&tFont, 20, 540, "A", 0xFFFFFFFFu, 0.6f), D3D_OK);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 0);
    EXPECT_NE(ScratchFolder::Get("debug.txt").find(":ApplyStateBolock failed\n"), std::string::npos);
    HookLog_SetFolder("");
    // The token is cleared so that the release in TearDown does not meet the block deleted above.
    tFont.nDrawBlock = 0;
}

TEST_F(GlyphFontTest, NoDeviceDrawsNothing) {
    // The font was never created, so it has no device and the call has to return an error.
    EXPECT_NE(GlyphFont_DrawText(&tFont, 0, 0, "A", 0xFFFFFFFFu, 0.6f), D3D_OK);
}

}  // namespace
