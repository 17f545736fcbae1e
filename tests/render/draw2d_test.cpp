// Direct3D textures and screen drawing on the null device: level counts and the level-of-detail
// skip, weighted halving, refused requests, and the draw calls of glyphs, lines and screen text.
#include <cstring>
#include <string>
#include <vector>

#include "app/textgrid.h"
#include "font_fixture.h"
#include "render/d3d/d3dtexture.h"
#include "render/draw2d.h"

namespace {

class Draw2DTest : public RenderFontTest {
protected:
    void SetUp() override {
        RenderFontTest::SetUp();
        SetMode(640, 480);
        D3D8_ClearCalls();
    }
    // The draw calls of one primitive type and count (indexed or not).
    static int CountDraws(D3DPRIMITIVETYPE eType, uint32 nCount) {
        int n = 0;
        for (const D3D8Call& c : D3D8_GetCalls())
            if ((c.eOp == D3D8OP_DRAWUP && c.a == (uint32)eType && c.c == nCount) ||
                (c.eOp == D3D8OP_DRAWINDEXEDUP && c.a == (uint32)eType && c.e == nCount))
                n++;
        return n;
    }
    static int CountAllDraws(void) { return D3D8_CountCalls(D3D8OP_DRAWUP) + D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP); }
};

// Uncompressed here: opaque pixels that may be compressed become DXT1 (d3dtexture_test.cpp).
TEST_F(Draw2DTest, MipLevelsFollowTheSizeAndTheSkip) {
    struct Case {
        int nWidth, nHeight, nSkip;
        uint32 nFlags;
        uint32 nCreatedWidth, nCreatedHeight;
        int nLevels;
    } atCases[] = {
        {256, 64, 0, TEXTURE_MIPMAP | TEXTURE_NOCOMPRESS, 256, 64, 7},
        {256, 64, 1, TEXTURE_MIPMAP | TEXTURE_NOCOMPRESS, 128, 32, 6},
        {256, 64, 1, TEXTURE_NOCOMPRESS, 256, 64, 1},
        {1, 1, 0, TEXTURE_MIPMAP | TEXTURE_NOCOMPRESS, 1, 1, 1},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight << " skip " << c.nSkip);
        Texture_SetLOD(c.nSkip);
        std::vector<uint8> an((size_t)c.nWidth * c.nHeight * 4, 0xFF);
        Texture tTexture{};
        D3D8_ClearCalls();
        Texture_Alloc(&tTexture, nullptr, c.nWidth * 4, c.nWidth, c.nHeight, TEXFORMAT_8888, 0, c.nFlags, an.data());
        ASSERT_EQ(D3D8_CountCalls(D3D8OP_CREATETEXTURE), 1);
        for (const D3D8Call& call : D3D8_GetCalls()) {
            if (call.eOp != D3D8OP_CREATETEXTURE) continue;
            EXPECT_EQ(call.a, c.nCreatedWidth);
            EXPECT_EQ(call.b, c.nCreatedHeight);
            EXPECT_EQ(call.c, (uint32)D3DFMT_A8R8G8B8);
            EXPECT_EQ(call.d, (uint32)D3DPOOL_MANAGED);
        }
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_LOCKRECT), c.nLevels);  // one upload a level
        EXPECT_EQ(tTexture.nWidth, c.nCreatedWidth);
        EXPECT_EQ(tTexture.vTransparency, 0.0f);
        Texture_Free(&tTexture);
    }
    Texture_SetLOD(0);
    EXPECT_EQ(Direct3DTexture_CountLevels(256, 64), 7);
}

TEST_F(Draw2DTest, WeightedHalvingKeepsTheColourOfOpaquePixels) {
    // Red 200 opaque beside three transparent pixels of red 10.
    uint8 an[16] = {0, 0, 200, 255, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10, 0};
    Direct3DTexture_HalveWeighted(an, 2, 2);
    EXPECT_EQ(an[2], 200);
    EXPECT_EQ(an[3], 64);
    uint8 anClear[16] = {};
    Direct3DTexture_HalveWeighted(anClear, 2, 2);
    EXPECT_EQ(anClear[2], 0);
    EXPECT_EQ(anClear[3], 0);
}

TEST_F(Draw2DTest, RequestsTheDeviceCannotMeetEndTheProgram) {
    std::vector<uint8> an(100 * 100 * 4, 0);
    EXPECT_NE(FatalOf([&] {
                  Texture t{};
                  Texture_Alloc(&t, nullptr, 400, 100, 100, TEXFORMAT_8888, 0, TEXTURE_MIPMAP, an.data());
              }).find("Trying to download mipmap texture that is not power of 2 in width or height"),
              std::string::npos);
    EXPECT_NE(FatalOf([&] {
                  Texture t{};
                  Texture_Alloc(&t, nullptr, 8, 4, 4, TEXFORMAT_4444, 0, 0, an.data());
              }).find("Unsupported texture format"),
              std::string::npos);
}

TEST_F(Draw2DTest, RowsNarrowerThanTheirPixelsAreRefused) {
    std::vector<uint8> an(64, 0);
    Texture t{};
    Texture_Alloc(&t, nullptr, 8, 4, 4, TEXFORMAT_8888, 0, 0, an.data());  // 4 pixels need 16 bytes a row
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATETEXTURE), 0);
    EXPECT_EQ(t.ptDeviceTexture, nullptr);
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    Texture_Free(&t);
}

TEST_F(Draw2DTest, LinesByThicknessAndLength) {
    Draw2D_Line(10, 10, 0, 20, 10, 0, 128, 128, 128, 128, 128, 128, 1.0f, 1.0f, 0, -1);
    EXPECT_EQ(CountDraws(D3DPT_LINESTRIP, 1), 1);
    Draw2D_Line(10, 10, 0, 20, 10, 0, 128, 128, 128, 128, 128, 128, 1.0f, 1.001f, 0, -1);
    EXPECT_EQ(CountDraws(D3DPT_TRIANGLESTRIP, 2), 1);
    D3D8_ClearCalls();
    // A zero-length line still shows as a square of its thickness.
    Draw2D_Line(10, 10, 0, 10, 10, 0, 128, 128, 128, 128, 128, 128, 1.0f, 2.0f, 0, -1);
    EXPECT_EQ(CountDraws(D3DPT_TRIANGLESTRIP, 2), 1);
    D3D8_ClearCalls();
    const float avPoints[6] = {0, 0, 10, 0, 10, 10};
    Draw2D_Polyline(1, avPoints, 5, 5, 0, 128, 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0, -1);
    EXPECT_EQ(CountAllDraws(), 0);
    Draw2D_Polyline(3, avPoints, 5, 5, 0, 128, 0, 0, 1.0f, 1.0f, 0.5f, 2.0f, 2.0f, 0, -1);
    EXPECT_EQ(CountDraws(D3DPT_LINESTRIP, 1), 2);
    EXPECT_EQ(Draw2D_ColourByte(128), 255);
    EXPECT_EQ(Draw2D_ColourByte(64), 127);
    EXPECT_EQ(Draw2D_ColourByte(300), 255);
    EXPECT_EQ(Draw2D_ColourByte(-5), 0);
}

TEST_F(Draw2DTest, ScreenTextDrawsEachGlyphAndClipsAtTheScreen) {
    ASSERT_EQ(MakeDemoFont(), "");
    Font* ptFont = FontCache_Get("demo.fnt");
    ASSERT_NE(ptFont, nullptr);
    TextGrid* ptGrid = TextGrid_New(1, 256, ptFont);
    TextGrid_PutString(ptGrid, 0, "HELLO", 0);
    EXPECT_EQ(TextGrid_GetMaxRowWidth(ptGrid), Font_GetTextWidth("HELLO", ptFont));
    D3D8_ClearCalls();
    // The glyphs of the line share their page and flags: one draw of their ten triangles.
    TextGrid_Draw(ptGrid, 10, 10, 128, 128, 128, 1.0f, 0.0f, 0, 1.0f);
    EXPECT_EQ(CountAllDraws(), 1);
    EXPECT_EQ(CountDraws(D3DPT_TRIANGLELIST, 10), 1);
    // Off the right edge: nothing; across it: the first glyph, cut at the edge into triangles.
    D3D8_ClearCalls();
    TextGrid_Draw(ptGrid, 700, 10, 128, 128, 128, 1.0f, 0.0f, 0, 1.0f);
    EXPECT_EQ(CountAllDraws(), 0);
    TextGrid_Draw(ptGrid, 636, 10, 128, 128, 128, 1.0f, 0.0f, 0, 1.0f);
    ASSERT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP), 1);
    EXPECT_GE(D3D8_GetCalls().back().e, 2u);
    // A text longer than the grid's 256 cells is cut at the last cell.
    TextGrid_PutString(ptGrid, 0, std::string(300, 'L').c_str(), 0);
    EXPECT_EQ(TextGrid_GetCell(ptGrid, 255, 0), Font_FindGlyph(ptFont, 'L'));
    TextGrid_Free(ptGrid);
    FontCache_Release(ptFont);
}

}  // namespace
