// Fonts: the converter's packed and unpacked fonts, sprite files, image fonts, glyph lookup and widths, the
// cache's sharing and its survival of a mode change, and the text grid drawing through fonts.
#include <cstring>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "render/draw2d.h"
#include "render/offscreen.h"
#include "render/tga.h"

namespace {

// A version-9 sprite file of nFrames frames of 2 x 2 pixels (32-bit unless another format is
// named), advances 3, 4, ...
std::string Sprite9(int nFrames, uint32 nFormat = TEXFORMAT_8888) {
    std::string z = "VARK";
    Put32(&z, 9);
    z.resize(0x34, '\0');
    z[0x20] = (char)nFrames;
    z[0x28] = 8;   // cell width
    z[0x2C] = 10;  // line height
    z[0x30] = 3;
    uint32 nData = 0x34 + 32 * (uint32)nFrames;
    for (int i = 0; i < nFrames; i++) {
        Put32(&z, nData + 16 * (uint32)i);
        Put32(&z, nFormat);
        Put16(&z, 8);
        Put16(&z, 2);
        Put16(&z, 2);
        Put16(&z, (uint32)(3 + i));
        z += std::string(6, '\0');
        Put16(&z, 1);  // x offset
        Put16(&z, 0xFFFF);  // y offset -1
        Put16(&z, 0);
        Put32(&z, 0x100);
    }
    for (int i = 0; i < nFrames; i++) z += std::string(16, (char)(0x40 + i));
    return z;
}

TEST_F(RenderFontTest, ConvertersPackedFontLoadsWithItsGlyphs) {
    ASSERT_EQ(MakeDemoFont(), "");
    SetMode(640, 480);
    Font* ptFont = nullptr;
    EXPECT_EQ(FatalOf([&] { ptFont = FontCache_Get("demo.fnt"); }), "");
    ASSERT_NE(ptFont, nullptr);
    EXPECT_EQ(ptFont->nGlyphs, 48);
    EXPECT_GE(ptFont->nPages, 1);
    EXPECT_FALSE(Font_IsFixedWidth(ptFont));
    uint16 nH = Font_FindGlyph(ptFont, 'H');
    ASSERT_NE(nH, 0);
    const FontGlyph* g = Font_GetGlyph(ptFont, nH);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->nWidth, 0);
    EXPECT_GT(g->nAdvance, 0);
    EXPECT_NE(g->ptPage, nullptr);
    EXPECT_NE(g->ptPage->ptDeviceTexture, nullptr);  // on the null device
    EXPECT_LT(g->vLeftU, g->vRightU);
    int32 nWidth = 0;
    for (char c : std::string("HELLO")) {
        const FontGlyph* ptGlyph = Font_GetGlyph(ptFont, Font_FindGlyph(ptFont, (uint16)c));
        nWidth += ptGlyph ? ptGlyph->nAdvance : Font_GetDefaultAdvance(ptFont);
    }
    EXPECT_EQ(Font_GetTextWidth("HELLO", ptFont), nWidth);
    EXPECT_EQ(Font_GetTextWidth("", ptFont), 0);
    EXPECT_EQ(Font_FindGlyph(ptFont, 0xFFFF), 0);
    EXPECT_EQ(Font_FindGlyph(ptFont, 1), 0);
    EXPECT_EQ(FontCache_Release(ptFont), 0);
}

// The debug font the build makes for the game: a fixed-width console font of printable ASCII,
// lower case included; the blank is the default advance.
TEST_F(RenderFontTest, BuiltInDebugFontIsFixedWidthPrintableAscii) {
    std::string zFont = ScratchFolder::Get(ZUL_DEBUG_FONT);
    ASSERT_FALSE(zFont.empty()) << ZUL_DEBUG_FONT;
    ScratchFolder::Put("debug.fnt", zFont);
    SetMode(640, 480);
    Font* ptFont = FontCache_Get("LOCAL:debug.fnt");
    ASSERT_NE(ptFont, nullptr);
    EXPECT_EQ(ptFont->nGlyphs, 95);
    EXPECT_TRUE(Font_IsFixedWidth(ptFont));
    EXPECT_EQ(Font_GetCellWidth(ptFont), 8);
    EXPECT_EQ(Font_GetLineHeight(ptFont), 16);
    for (uint16 c = 32; c < 127; c++) EXPECT_NE(Font_FindGlyph(ptFont, c), 0) << (char)c;
    EXPECT_EQ(Font_GetTextWidth("ls -la", ptFont), 6 * 8);
    TextGrid* ptGrid = TextGrid_New(1, 80, ptFont);
    TextGrid_PutString(ptGrid, 0, "quit now", 0);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptGrid), 8 * 8);
    // The blank is a glyph: a row's trailing blanks count in its width.
    TextGrid_PutString(ptGrid, 0, "quit now  ", 0);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptGrid), 10 * 8);
    TextGrid_Free(ptGrid);
    EXPECT_EQ(FontCache_Release(ptFont), 0);
}

TEST_F(RenderFontTest, SpriteFilesAreFixedWidthOnlyWithOneFrame) {
    ScratchFolder::Put("one.spr", Sprite9(1));
    ScratchFolder::Put("three.spr", Sprite9(3));
    Font* ptOne = Font_Load("one.spr");
    Font* ptThree = Font_Load("three.spr");
    ASSERT_NE(ptOne, nullptr);
    ASSERT_NE(ptThree, nullptr);
    EXPECT_TRUE(Font_IsFixedWidth(ptOne));
    EXPECT_FALSE(Font_IsFixedWidth(ptThree));
    EXPECT_EQ(ptThree->nGlyphs, 3);
    EXPECT_EQ(ptThree->nPages, 3);
    const FontGlyph* g = Font_GetGlyph(ptThree, 3);
    EXPECT_EQ(g->nAdvance, 5);
    EXPECT_EQ(g->nXOffset, 1);
    EXPECT_EQ(g->nYOffset, -1);
    EXPECT_EQ(g->nFlags, 0x101u);
    EXPECT_EQ(g->ptPage, &ptThree->atPage[2]);
    EXPECT_EQ(Font_GetCellWidth(ptThree), 8);
    EXPECT_EQ(Font_GetLineHeight(ptThree), 10);
    EXPECT_EQ(Font_FindGlyph(ptThree, 'A'), 0);  // sprite sets have no glyph map
    Font_Free(ptOne);
    Font_Free(ptThree);
}

// A glyph refused in the middle of its line leaves no batch open behind it, and a font released
// while a batch still holds its glyph has that batch drawn before its pages go.
TEST_F(RenderFontTest, NoBatchOutlivesARefusedGlyphOrAReleasedFont) {
    SetMode(640, 480);
    // The memory frame buffer draws no 16-bit 565 page: the line's glyph is refused.
    ScratchFolder::Put("565.spr", Sprite9(1, TEXFORMAT_565));
    OffscreenFrame tFrame;
    OffscreenBuffer_AllocFrame(&tFrame, 16, 8);
    OffscreenBuffer_SetTarget(&tFrame);
    RenderMode_Select(Display_GetOffscreenMode());
    Font* ptRefused = Font_Load("565.spr");
    ASSERT_NE(ptRefused, nullptr);
    TextGrid* ptGrid = TextGrid_New(1, 2, ptRefused);
    TextGrid_SetCell(ptGrid, 0, 0, 1);
    EXPECT_NE(FatalOf([&] { TextGrid_Draw(ptGrid, 0, 0, 128, 128, 128, 1, 0, 0, 1, -1); })
                  .find("Texture type not supported"),
              std::string::npos);
    EXPECT_FALSE(QVertex_IsBatchOpen());
    TextGrid_Free(ptGrid);
    Font_Free(ptRefused);
    OffscreenBuffer_FreeFrame(&tFrame);

    RenderMode_Select(Direct3D_GetRenderMode());
    ScratchFolder::Put("one.spr", Sprite9(1));
    Font* ptFont = Font_Load("one.spr");
    ASSERT_NE(ptFont, nullptr);
    D3D8_ClearCalls();
    QVertex_BeginBatch();
    Draw2D_Sprite(0, ptFont, 10, 10, 128, 128, 128, 0, -1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 0);  // pending in the open batch
    Font_Free(ptFont);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 1);
    QVertex_EndBatch();
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP) + D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP), 1);
}

TEST_F(RenderFontTest, DamagedFontFilesEndTheProgramAndMissingOnesGiveNone) {
    std::string zShort = Sprite9(3);
    zShort.resize(0x34 + 32 * 3 + 20);  // the last frames' pixels cut off
    ScratchFolder::Put("short.spr", zShort);
    ScratchFolder::Put("other.spr", "VARK\x08\0\0\0" + std::string(60, '\0'));
    std::string zRgx = "RGXF";
    Put32(&zRgx, 20);
    Put32(&zRgx, 4);
    Put32(&zRgx, 0);
    zRgx += "TNOF";
    ScratchFolder::Put("empty.fnt", zRgx);
    EXPECT_NE(FatalOf([] { Font_Load("short.spr"); }).find("Invalid sprite file: short.spr"), std::string::npos);
    EXPECT_NE(FatalOf([] { Font_Load("other.spr"); }).find("Invalid sprite file: other.spr"), std::string::npos);
    EXPECT_NE(FatalOf([] { Font_Load("empty.fnt"); }).find("RGX file corrupt: empty.fnt"), std::string::npos);
    EXPECT_EQ(Font_Load("missing.fnt"), nullptr);
}

// A picture the converter cuts into tiles loads in the game as a tiled picture: a glyph a stored
// tile, and a char map of the tiles across and down naming each tile's glyph.
TEST_F(RenderFontTest, ConvertersPictureLoadsAsATiledPicture) {
    ASSERT_EQ(MakePicture(), "");
    SetMode(640, 480);
    Font* ptFont = nullptr;
    EXPECT_EQ(FatalOf([&] { ptFont = Font_Load("pic.spr"); }), "");
    ASSERT_NE(ptFont, nullptr);
    EXPECT_EQ(ptFont->nGlyphs, 3);
    ASSERT_NE(ptFont->ptCharMap, nullptr);
    ASSERT_EQ(ptFont->ptCharMap->nColumns, 2);
    ASSERT_EQ(ptFont->ptCharMap->nRows, 2);
    const uint16 anExpected[2][2] = {{1, 2}, {1, 3}};
    for (int32 nRow = 0; nRow < 2; nRow++)
        for (int32 nColumn = 0; nColumn < 2; nColumn++)
            EXPECT_EQ(TextGrid_GetCell(ptFont->ptCharMap, nColumn, nRow), anExpected[nRow][nColumn]) << nColumn << nRow;
    EXPECT_EQ(Font_GetGlyph(ptFont, 3)->nWidth, 4);
    EXPECT_TRUE(Font_IsFixedWidth(ptFont));
    Font_Free(ptFont);
}

TEST_F(RenderFontTest, ImageFontIsOneGlyphWithACharMap) {
    std::vector<uint8> an(4 * 2 * 4, 0xFF);
    TGA_Write("LOCAL:pic.tga", 4, an.data(), 2);
    Font* ptFont = Font_Load("pic.tga");
    ASSERT_NE(ptFont, nullptr);
    EXPECT_EQ(ptFont->nGlyphs, 1);
    EXPECT_EQ(Font_GetGlyph(ptFont, 1)->nAdvance, 4);
    EXPECT_EQ(Font_GetLineHeight(ptFont), 2);
    ASSERT_NE(ptFont->ptCharMap, nullptr);
    EXPECT_EQ(TextGrid_GetCell(ptFont->ptCharMap, 0, 0), 1);
    Font_Free(ptFont);
}

TEST_F(RenderFontTest, CacheSharesByNameAndSurvivesModeChanges) {
    ScratchFolder::Put("three.spr", Sprite9(3));
    // Before any mode: no font, but the reference is kept.
    EXPECT_EQ(FontCache_Get("three.spr"), nullptr);
    ASSERT_EQ(FontCache_Find("THREE.SPR")->nRefCount, 1);
    SetMode(640, 480);
    Font* ptFont = FontCache_Get("Three.spr");
    ASSERT_NE(ptFont, nullptr);
    EXPECT_EQ(FontCache_Get("THREE.spr"), ptFont);
    EXPECT_EQ(FontCache_Find("three.spr")->nRefCount, 3);
    uint32 nGeneration = FontCache_GetGeneration();

    SetMode(800, 600);
    // The holder's pointer still points at a font record: empty until asked again, then refilled.
    EXPECT_GT(FontCache_GetGeneration(), nGeneration);
    EXPECT_EQ(ptFont->nGlyphs, 0);
    EXPECT_EQ(Font_GetGlyph(ptFont, 1), nullptr);
    EXPECT_EQ(FontCache_Get("three.spr"), ptFont);
    EXPECT_EQ(ptFont->nGlyphs, 3);
    EXPECT_EQ(FontCache_Find("three.spr")->nRefCount, 4);

    const char* tLast = nullptr;
    int32 nVisited = FontCache_ForEach([](const FontCachePair* ptPair, void* px) { *(const char**)px = ptPair->zName; },
                                       &tLast);
    EXPECT_EQ(nVisited, 1);
    EXPECT_STREQ(tLast, "three.spr");
    EXPECT_EQ(FontCache_Release(ptFont), 3);
    EXPECT_EQ(FontCache_ReleaseByName("THREE.SPR"), 2);
    Font tOther{};
    EXPECT_EQ(FontCache_Release(&tOther), 0);
    EXPECT_EQ(FontCache_ReleaseByName("three.spr"), 1);
    EXPECT_EQ(FontCache_ReleaseByName("three.spr"), 0);
    EXPECT_EQ(FontCache_Find("three.spr"), nullptr);
}
TEST_F(RenderFontTest, ConvertersUnpackedFontLoadsWithTheGlyphsOfThePackedOne) {
    // The same glyphs converted twice: packed into an RGX container and as a version-10 file.
    ASSERT_EQ(MakeDemoFont(), "");
    ASSERT_EQ(Convert("ConversionMode = ARGB8888;\nFontSpacing = 1;\nMakeFont(\"glyphs.tga\", \"plain.fnt\");\n"), "");
    std::string zPlain = ScratchFolder::Get("plain.fnt");
    ASSERT_GE(zPlain.size(), 8u);
    EXPECT_EQ(zPlain.substr(0, 5), std::string("VARK\x0a", 5));
    SetMode(640, 480);
    Font* ptPacked = Font_Load("demo.fnt");
    Font* ptPlain = nullptr;
    EXPECT_EQ(FatalOf([&] { ptPlain = Font_Load("plain.fnt"); }), "");
    ASSERT_NE(ptPacked, nullptr);
    ASSERT_NE(ptPlain, nullptr);
    EXPECT_EQ(ptPlain->nGlyphs, 48);
    EXPECT_EQ(ptPlain->nPages, 48);  // one page a glyph
    EXPECT_FALSE(Font_IsFixedWidth(ptPlain));
    EXPECT_EQ(Font_GetDefaultAdvance(ptPlain), 10);  // the white space (FontWhiteSpace)
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.,()_-*!?/\\:")) {
        SCOPED_TRACE(c);
        const FontGlyph* g = Font_GetGlyph(ptPlain, Font_FindGlyph(ptPlain, (uint16)c));
        const FontGlyph* ptPackedGlyph = Font_GetGlyph(ptPacked, Font_FindGlyph(ptPacked, (uint16)c));
        ASSERT_NE(g, nullptr);
        ASSERT_NE(ptPackedGlyph, nullptr);
        EXPECT_EQ(g->nWidth, ptPackedGlyph->nWidth);
        EXPECT_EQ(g->nHeight, ptPackedGlyph->nHeight);
        EXPECT_EQ(g->nAdvance, ptPackedGlyph->nAdvance);
        EXPECT_EQ(g->nXOffset, ptPackedGlyph->nXOffset);
        EXPECT_EQ(g->nYOffset, ptPackedGlyph->nYOffset);
        ASSERT_NE(g->ptPage, nullptr);
        EXPECT_NE(g->ptPage->ptDeviceTexture, nullptr);
        EXPECT_EQ(g->ptPage->nWidth, g->nWidth);
    }
    EXPECT_EQ(Font_GetTextWidth("HELLO WORLD", ptPlain), Font_GetTextWidth("HELLO", ptPlain) + 10 +
                                                              Font_GetTextWidth("WORLD", ptPlain));
    Font_Free(ptPacked);
    Font_Free(ptPlain);
    // Cut in its glyph entries or its pixels, the file is refused.
    for (size_t nCut : {(size_t)300, zPlain.size() - 1}) {
        SCOPED_TRACE(nCut);
        ScratchFolder::Put("cut.fnt", zPlain.substr(0, nCut));
        EXPECT_NE(FatalOf([] { Font_Load("cut.fnt"); }).find("Invalid sprite file: cut.fnt"), std::string::npos);
    }
}
}  // namespace
