// The OffscreenBuffer render mode: clearing, filled rectangles, sprites of each texture kind, the
// clip window, blits, queued strips and "Hello" in a converted font, byte for byte.
#include <cstring>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "render/draw2d.h"
#include "render/offscreen.h"
#include "render/qvertex.h"
#include "render/tga.h"

namespace {

class OffscreenTest : public RenderFontTest {
protected:
    void SetUp() override {
        RenderFontTest::SetUp();
        RenderMode_Select(OffscreenBuffer_GetRenderMode());
        OffscreenBuffer_AllocFrame(&tFrame, 16, 8);
        OffscreenBuffer_SetTarget(&tFrame);
        RenderMode_CallLive(Display_GetClearMethod(), nullptr);
    }
    void TearDown() override {
        OffscreenBuffer_FreeFrame(&tFrame);
        QVertex_SetStripTexture(nullptr);
        QVertex_SetStripPalette(nullptr);
        RenderFontTest::TearDown();
    }
    uint32 Pixel(int x, int y) const { return tFrame.pnPixels[y * tFrame.nWidth + x]; }
    // A sprite of the whole texture at x, y with the colour factors (0..1).
    static void DrawTexture(const Texture* ptTexture, const Palette* ptPalette, float x, float y, float vFactor,
                            int32 nList = -1) {
        QVertex at[2] = {{x, y, 1, 0, 0, 1, vFactor, vFactor, vFactor},
                         {x + 2, y + 1, 1, 1, 1, 1, vFactor, vFactor, vFactor}};
        QVertexStrip tStrip = {0, 0, nList, 2, at};
        QVertex_SetStripTexture(ptTexture);
        QVertex_SetStripPalette(ptPalette);
        QVertex_RegisterStrip(&tStrip);
    }
    OffscreenFrame tFrame{};
};

TEST_F(OffscreenTest, ClearMakesEveryPixelOpaqueBlack) {
    OffscreenFrame tSmall;
    OffscreenBuffer_AllocFrame(&tSmall, 4, 2);
    OffscreenBuffer_SetTarget(&tSmall);
    RenderMode_CallLive(Display_GetClearMethod(), nullptr);
    for (int i = 0; i < 8; i++) EXPECT_EQ(tSmall.pnPixels[i], 0xFF000000u) << i;
    OffscreenBuffer_FreeFrame(&tSmall);
    // The freed target leaves an empty one: drawing writes nothing and reads no freed pixels.
    Draw2D_Rect(0, 0, 4, 2, 128, 128, 128, 0, -1);
    RenderMode_CallLive(Display_GetClearMethod(), nullptr);
    OffscreenBuffer_PutPixel(1, 2, 3, 0, 0);
}

TEST_F(OffscreenTest, FilledRectangleBlendsByItsAlphaInsideTheClipWindow) {
    Draw2D_RectW(1, 1, 2, 2, 128, 0, 0, 0.5f, QVERTEX_ALPHA, -1);  // (1, 0, 0) at half over black
    EXPECT_EQ(Pixel(1, 1), 0xFF7F0000u);
    EXPECT_EQ(Pixel(2, 2), 0xFF7F0000u);
    EXPECT_EQ(Pixel(3, 1), 0xFF000000u);
    Draw2D_RectW(1, 1, 1, 1, 128, 0, 0, 0.5f, 0, -1);  // without the alpha flag: opaque
    EXPECT_EQ(Pixel(1, 1), 0xFFFF0000u);
    // A clip window that starts beyond the target is held at its edge: nothing is inside it.
    RenderViewClip tClip{};
    tClip.vX = 100, tClip.vY = 0, tClip.vWidth = 50, tClip.vHeight = 8;
    RenderMode_CallLive(Display_GetClipWindowMethod(), &tClip);
    Draw2D_Rect(0, 0, 16, 8, 0, 128, 0, 0, -1);
    EXPECT_EQ(Pixel(15, 0), 0xFF000000u);
    tClip.vX = 14, tClip.vWidth = 50;
    RenderMode_CallLive(Display_GetClipWindowMethod(), &tClip);
    Draw2D_Rect(0, 0, 16, 8, 0, 128, 0, 0, -1);
    EXPECT_EQ(Pixel(13, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(14, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(15, 7), 0xFF00FF00u);
    OffscreenBuffer_PutPixel(1, 2, 3, 13, 0);  // outside the window
    OffscreenBuffer_PutPixel(1, 2, 3, 14, 1);
    EXPECT_EQ(Pixel(13, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(14, 1), 0x00010203u);
}

TEST_F(OffscreenTest, SpritesOfEachTextureKind) {
    // 1-5-5-5: a set top bit draws opaque and widened, a clear one is skipped.
    uint8 an1555[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    Texture t1555{};
    Texture_Alloc(&t1555, nullptr, 4, 2, 1, TEXFORMAT_1555, 0, 0, an1555);
    DrawTexture(&t1555, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(Pixel(0, 0), 0xFFF8F8F8u);
    EXPECT_EQ(Pixel(1, 0), 0xFF000000u);
    DrawTexture(&t1555, nullptr, 0, 1, 0.5f);
    EXPECT_EQ(Pixel(0, 1), 0xFF7C7C7Cu);
    // 8-8-8-8: blended by the texel's alpha; a clear texel is skipped.
    uint8 an8888[8] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    Texture t8888{};
    Texture_Alloc(&t8888, nullptr, 8, 2, 1, TEXFORMAT_8888, 0, 0, an8888);
    DrawTexture(&t8888, nullptr, 4, 0, 1.0f);
    EXPECT_EQ(Pixel(4, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(5, 0), 0xFF000000u);
    // Paletted: the whole texture from x, y, each index through its 5-6-5 entry.
    uint8 anEntries[PALETTE_ENTRIES * 4] = {};
    anEntries[4 * 1 + 1] = 0xFF;  // entry 1 green
    anEntries[4 * 2 + 0] = 0xFF;  // entry 2 blue
    Palette tPalette{};
    Palette_Alloc(&tPalette, PALETTE_ENTRIES, anEntries);
    uint8 anIndex[2] = {1, 2};
    Texture t8{};
    Texture_Alloc(&t8, &tPalette, 2, 2, 1, TEXFORMAT_INDEX8, 0, 0, anIndex);
    DrawTexture(&t8, &tPalette, 8, 0, 1.0f);
    EXPECT_EQ(Pixel(8, 0), 0xFF00FC00u);
    EXPECT_EQ(Pixel(9, 0), 0xFF0000F8u);
    // Any other kind without a palette ends the program.
    uint8 an565[4] = {};
    Texture t565{};
    Texture_Alloc(&t565, nullptr, 4, 2, 1, TEXFORMAT_565, 0, 0, an565);
    EXPECT_EQ(FatalOf([&] { DrawTexture(&t565, nullptr, 0, 0, 1.0f); }),
              "Fatal error:\n\nOffscreenBufferSprite_RenderSprite() : Texture type not supported.");
    for (Texture* pt : {&t1555, &t8888, &t8, &t565}) Texture_Free(pt);
    Palette_Free(&tPalette);
}

TEST_F(OffscreenTest, OnlyTwoVertexStripsAndQueuedOnesWaitForTheFlush) {
    QVertex at[3] = {};
    QVertexStrip tStrip = {0, 0, -1, 3, at};
    EXPECT_EQ(FatalOf([&] { QVertex_RegisterStrip(&tStrip); }), "Fatal error:\n\nStrip length not supported.");
    RenderView tView;
    RenderView_Init(&tView, 2);
    RenderViewRect tRect = {0, 0, 16, 8};
    RenderView_SetViewport(&tView, &tRect);
    RenderView_Queue(&tView, 1);
    Draw2D_Rect(0, 0, 1, 1, 128, 128, 128, 0, 1);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    RenderQueue_Flush();
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    RenderView_Free(&tView);
}

TEST_F(OffscreenTest, BlitCopiesRowsCutAtTheTargetEdges) {
    std::vector<uint32> anSource(4 * 3);
    for (size_t i = 0; i < anSource.size(); i++) anSource[i] = 0xFF000000u | (uint32)i;
    RenderBlitNode tBlit{};
    const uint32* pnSource = anSource.data();
    tBlit.anData[0] = 16;  // pitch in bytes
    tBlit.anData[1] = 14, tBlit.anData[2] = 6, tBlit.anData[3] = 4, tBlit.anData[4] = 3;
    memcpy(&tBlit.anData[5], &pnSource, sizeof(pnSource));
    RenderMode_CallLive(Display_GetBlitMethod(), &tBlit);
    EXPECT_EQ(Pixel(14, 6), 0xFF000000u);
    EXPECT_EQ(Pixel(15, 6), 0xFF000001u);
    EXPECT_EQ(Pixel(15, 7), 0xFF000005u);
}

// "Hello" in a font the converter packs from blocks of known colours: each glyph's pixels stand
// in the frame exactly where its offsets and the advances put them.
TEST_F(OffscreenTest, HelloGivesTheExactBytes) {
    struct Block {
        int nWidth, nHeight;
        uint32 nColour;
    } atBlock[4] = {{3, 5, 0xFFFF0000u}, {2, 3, 0xFF00FF00u}, {1, 5, 0xFF0000FFu}, {2, 3, 0xFFFFFFFFu}};  // H e l o
    std::vector<uint8> anSheet(24 * 8 * 4, 0);
    int x = 2;
    for (const Block& b : atBlock) {
        for (int y = 6 - b.nHeight; y < 6; y++)
            for (int i = 0; i < b.nWidth; i++) memcpy(&anSheet[(size_t)(y * 24 + x + i) * 4], &b.nColour, 4);
        x += b.nWidth + 3;
    }
    TGA_Write("LOCAL:blocks.tga", 24, anSheet.data(), 8);
    ASSERT_EQ(Convert("ConversionMode = ARGB8888;\nSetAsciiTable(\"Helo\");\nFontSetSpacing(\"H\", 4);\n"
                      "FontSetSpacing(\"e\", 3);\nFontSetSpacing(\"lo\", 2);\n"
                      "MakeFont(\"blocks.tga\", \"blocks.fnt\");\n",
                      "-PackFonts=ON"),
              "");
    Font* ptFont = FontCache_Get("blocks.fnt");
    ASSERT_NE(ptFont, nullptr);
    ScreenText* ptText = ScreenText_New(ptFont, 16, 1);
    TextGrid_PutString(ptText->ptGrid, 0, "Hello", 0);
    ptText->vX = 1, ptText->vY = 1, ptText->vAlpha = 1.0f, ptText->nList = -1;
    ScreenText_Draw(ptText);
    ScreenText_Free(ptText);
    FontCache_Release(ptFont);

    const char* azExpected[8] = {
        "................",  //
        ".RRR....B.B.....",  // H at 1, e at 5, l at 8 and 10, o at 12
        ".RRR....B.B.....",  //
        ".RRR.GG.B.B.WW..",  //
        ".RRR.GG.B.B.WW..",  //
        ".RRR.GG.B.B.WW..",  //
        "................",  //
        "................",
    };
    for (int y = 0; y < 8; y++)
        for (int i = 0; i < 16; i++) {
            char c = azExpected[y][i];
            uint32 n = c == 'R' ? 0xFFFF0000u : c == 'G' ? 0xFF00FF00u : c == 'B' ? 0xFF0000FFu
                     : c == 'W' ? 0xFFFFFFFFu : 0xFF000000u;
            EXPECT_EQ(Pixel(i, y), n) << i << "," << y;
        }
}

}  // namespace
