// 2-D drawing as the strips it hands the render mode: rectangles and the colour scale, line
// geometry, polylines, sprites and quads, screen texts and screen images, queuing by render list,
// and screen fades.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "render/d3d/d3dstrip.h"
#include "render/draw2d.h"
#include "render/fadeout.h"
#include "render/qvertex.h"
#include "render/screentext.h"
#include "strip_recorder.h"
#include "script/script.h"

namespace {

using Strip = RecordedStrip;
std::vector<Strip>& g_atStrips = RecordedStrips();

// The Direct3D mode at 640 x 480 whose "QVertex:RegisterStrip" records each strip (or, with
// UseDevice, draws through the null device).
class Screen2DTest : public RenderFontTest {
protected:
    void SetUp() override {
        RenderFontTest::SetUp();
        SetMode(640, 480);
        SetRegister(StripRecorder_Record);
    }
    static void SetRegister(RenderMethod pf) { StripRecorder_Install(Direct3D_GetRenderMode(), pf); }
    static void UseDevice() { SetRegister(Direct3DStrip_Register); }
    static void ExpectVertex(const QVertex& t, float x, float y, const char* zWhat) {
        EXPECT_FLOAT_EQ(t.x, x) << zWhat;
        EXPECT_FLOAT_EQ(t.y, y) << zWhat;
    }
    // A version-9 sprite file of two 2 x 2 frames and a 2 x 2 char map whose cell (1, 1) is empty.
    static std::string TiledPicture(int32 nMapRows = 2) {
        std::string z = "VARK";
        Put32(&z, 9);
        z.resize(0x34, '\0');
        z[0x20] = 2;
        z[0x28] = 2, z[0x2C] = 2, z[0x30] = 3;
        uint32 nData = 0x34 + 32 * 2, nMap = nData + 32;
        for (int i = 0; i < 2; i++) {
            Put32(&z, nData + 16 * (uint32)i);
            Put32(&z, 3);
            Put16(&z, 8), Put16(&z, 2), Put16(&z, 2), Put16(&z, 2);
            z += std::string(16, '\0');
        }
        z += std::string(32, '\x7F');
        z[0x1C] = (char)(nMap & 0xFF), z[0x1D] = (char)(nMap >> 8);
        // The converter's table: header, picture size, across, down, then (0, left, top, frame, 0).
        z += "VARK";
        Put32(&z, 6), Put32(&z, 4), Put32(&z, 4), Put32(&z, 2), Put32(&z, (uint32)nMapRows);
        int anCell[] = {1, 2, 2, 0};
        for (int i = 0; i < 4; i++) Put32(&z, 0), Put32(&z, 2 * (i % 2)), Put32(&z, 2 * (i / 2)), Put32(&z, (uint32)anCell[i]);
        return z;
    }
};

TEST_F(Screen2DTest, RectanglesAreTwoCornersOnTheColourScale) {
    Draw2D_Rect(10, 20, 30, 40, 128, 64, 0, 0x8, -1);
    Draw2D_RectZ(0, 0, 1, 1, 128, 128, 128, 0, 3, 0.25f);
    Draw2D_RectW(0, 0, 1, 1, 128, 128, 128, 0.5f, 0x80000, 2);
    Draw2D_RectZW(0, 0, 1, 1, 128, 128, 128, 0.5f, 0.25f, 0, 1);
    ASSERT_EQ(g_atStrips.size(), 4u);
    const Strip& s = g_atStrips[0];
    EXPECT_EQ(s.nMode, 0);
    EXPECT_EQ(s.nFlags, 0x8u);
    EXPECT_EQ(s.nList, -1);
    EXPECT_EQ(s.ptTexture, nullptr);
    ASSERT_EQ(s.atVertex.size(), 2u);
    ExpectVertex(s.atVertex[0], 10, 20, "top-left");
    ExpectVertex(s.atVertex[1], 40, 60, "bottom-right");
    EXPECT_EQ(s.atVertex[0].r, 1.0f);  // 128 is exactly full
    EXPECT_EQ(s.atVertex[0].g, 0.5f);
    EXPECT_EQ(s.atVertex[1].u, 1.0f);
    struct Case {
        float vZ, vAlpha;
        int32 nList;
    } atCases[] = {{1.0f, 1.0f, -1}, {0.25f, 1.0f, 3}, {1.0f, 0.5f, 2}, {0.25f, 0.5f, 1}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(g_atStrips[i].atVertex[1].z, atCases[i].vZ) << i;
        EXPECT_EQ(g_atStrips[i].atVertex[1].w, atCases[i].vAlpha) << i;
        EXPECT_EQ(g_atStrips[i].nList, atCases[i].nList) << i;
    }
    g_atStrips.clear();
    Draw2D_GradientRect(0, 0, 10, 5, 128, 0, 0, 0, 128, 0, 0, 0, 128, 64, 64, 64, 1, 0.75f, 0.5f, 0.25f, 0.5f, 0, 0);
    ASSERT_EQ(g_atStrips.size(), 1u);
    ASSERT_EQ(g_atStrips[0].atVertex.size(), 4u);
    ExpectVertex(g_atStrips[0].atVertex[1], 10, 0, "top-right");
    ExpectVertex(g_atStrips[0].atVertex[2], 0, 5, "bottom-left");
    EXPECT_EQ(g_atStrips[0].atVertex[1].g, 1.0f);
    EXPECT_EQ(g_atStrips[0].atVertex[3].w, 0.25f);
}

TEST_F(Screen2DTest, LineGeometryByThickness) {
    Draw2D_Line(10, 10, 0.5f, 20, 10, 0.75f, 128, 0, 0, 0, 128, 0, 1.0f, 1.0f, 0, -1);
    Draw2D_Line(10, 10, 0, 20, 10, 0, 128, 0, 0, 0, 128, 0, 1.0f, 1.001f, 0, -1);
    Draw2D_Line(100, 50, 0, 100, 50, 0, 128, 128, 128, 128, 128, 128, 1.0f, 4.0f, 0, -1);
    Draw2D_Line(0, 0, 0, 0, 10, 0, 128, 128, 128, 128, 128, 128, 1.0f, 2.0f, 0, -1);
    ASSERT_EQ(g_atStrips.size(), 4u);
    // Exactly 1: a two-vertex line strip half a pixel back, each end with its depth and colour.
    const Strip& tThin = g_atStrips[0];
    EXPECT_EQ(tThin.nMode, 1);
    ASSERT_EQ(tThin.atVertex.size(), 2u);
    ExpectVertex(tThin.atVertex[0], 9.5f, 9.5f, "thin start");
    ExpectVertex(tThin.atVertex[1], 19.5f, 9.5f, "thin end");
    EXPECT_EQ(tThin.atVertex[1].z, 0.75f);
    EXPECT_EQ(tThin.atVertex[1].g, 1.0f);
    // Any other thickness: a quad overhanging both ends by half the thickness.
    EXPECT_EQ(g_atStrips[1].nMode, 0);
    EXPECT_EQ(g_atStrips[1].atVertex.size(), 4u);
    // A zero-length line of thickness 4: a 4 x 4 square round the point, along x.
    const std::vector<QVertex>& a = g_atStrips[2].atVertex;
    ASSERT_EQ(a.size(), 4u);
    ExpectVertex(a[0], 98, 48, "square 0");
    ExpectVertex(a[1], 98, 52, "square 1");
    ExpectVertex(a[2], 102, 48, "square 2");
    ExpectVertex(a[3], 102, 52, "square 3");
    // Downwards, thickness 2: from y -1 to 11, x from 1 to -1.
    const std::vector<QVertex>& b = g_atStrips[3].atVertex;
    ExpectVertex(b[0], 1, -1, "down 0");
    ExpectVertex(b[3], -1, 11, "down 3");
}

TEST_F(Screen2DTest, PolylinesAndSpreadAngles) {
    const float avPoints[6] = {0, 0, 10, 0, 10, 10};
    Draw2D_Polyline(1, avPoints, 5, 5, 0, 128, 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0, -1);
    EXPECT_TRUE(g_atStrips.empty());
    // Scaled by 2, turned a quarter, moved by (5, 5): (10, 0) lands on (5, 25).
    Draw2D_Polyline(3, avPoints, 5, 5, 0, 128, 0, 0, 1.0f, 1.0f, (float)M_PI / 2, 2.0f, 2.0f, 0x8, 4);
    ASSERT_EQ(g_atStrips.size(), 2u);
    EXPECT_NEAR(g_atStrips[0].atVertex[1].x, 5 - 0.5f, 1e-4);
    EXPECT_NEAR(g_atStrips[0].atVertex[1].y, 25 - 0.5f, 1e-4);
    EXPECT_EQ(g_atStrips[1].nFlags, 0x8u);
    EXPECT_EQ(g_atStrips[1].nList, 4);
    float av[6] = {7, 7, 7, 7, 7, 7};
    Draw2D_SpreadAngles(1, av, 0, 1, 10);
    EXPECT_EQ(av[0], 7);
    Draw2D_SpreadAngles(2, av, 0, (float)M_PI / 2, 10);
    EXPECT_FLOAT_EQ(av[0], 10);
    EXPECT_NEAR(av[2], 0, 1e-5);
    EXPECT_FLOAT_EQ(av[3], 10);
    Draw2D_SpreadAngles(3, av, 0, (float)M_PI, 2);
    EXPECT_NEAR(av[2], 0, 1e-5);
    EXPECT_FLOAT_EQ(av[3], 2);
}

TEST_F(Screen2DTest, SpritesTakeTheGlyphsPageAndRectangle) {
    ScratchFolder::Put("tiles.spr", TiledPicture());
    Font tFont;
    ASSERT_NE(Font_LoadFile(&tFont, "tiles.spr"), nullptr);
    Draw2D_Sprite(1, &tFont, 10, 20, 128, 128, 128, 0, -1);
    Draw2D_SpriteQuad(&tFont, 0, 0, 8, 1, 0, 8, 9, 9, 128, 128, 128, 0, 0, 5);
    Draw2D_SpriteQuadUV(&tFont, 0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0, 1, 0, 0.5f, 1, 1, 1, 128, 128, 128, 1, 1, 0, 0, -1);
    Draw2D_SpriteQuadColours(&tFont, 0, 0, 1, 0, 0, 1, 1, 1, 128, 0, 0, 0, 128, 0, 0, 0, 128, 64, 64, 64, 1, 1, 1, 0.5f,
                             1, 1, 0, -1);
    Draw2D_Sprite(2, &tFont, 0, 0, 128, 128, 128, 0, -1);  // no third glyph
    ASSERT_EQ(g_atStrips.size(), 4u);
    EXPECT_EQ(g_atStrips[0].ptTexture, &tFont.atPage[1]);
    ASSERT_EQ(g_atStrips[0].atVertex.size(), 2u);
    ExpectVertex(g_atStrips[0].atVertex[1], 12, 22, "natural size");
    EXPECT_EQ(g_atStrips[0].atVertex[1].u, 1.0f);
    EXPECT_EQ(g_atStrips[1].ptTexture, &tFont.atPage[0]);
    EXPECT_EQ(g_atStrips[1].nList, 5);
    ASSERT_EQ(g_atStrips[1].atVertex.size(), 4u);
    ExpectVertex(g_atStrips[1].atVertex[1], 8, 1, "quad top-right");
    EXPECT_EQ(g_atStrips[1].atVertex[1].u, 1.0f);  // right u, top v
    EXPECT_EQ(g_atStrips[1].atVertex[1].v, 0.0f);
    EXPECT_EQ(g_atStrips[2].atVertex[0].u, 0.5f);
    EXPECT_EQ(g_atStrips[3].atVertex[3].w, 0.5f);
    EXPECT_EQ(g_atStrips[3].atVertex[3].r, 0.5f);
    // Untextured shapes after a sprite set the strip texture back to none.
    Draw2D_Rect(0, 0, 1, 1, 0, 0, 0, 0, -1);
    EXPECT_EQ(g_atStrips.back().ptTexture, nullptr);
    Font_Release(&tFont);
}

TEST_F(Screen2DTest, ScreenTextDefaultsWidthsAndDrawing) {
    ASSERT_EQ(MakeDemoFont(), "");
    Font* ptFont = FontCache_Get("demo.fnt");
    ASSERT_NE(ptFont, nullptr);
    ScreenText* ptText = ScreenText_Create(ptFont, 10.7f, 20.2f, "");
    EXPECT_EQ(ptText->vX, 10.0f);
    EXPECT_EQ(ptText->vY, 20.0f);
    EXPECT_EQ(ptText->vAlpha, 1.0f);
    EXPECT_EQ(ptText->vRed, 128.0f);
    EXPECT_EQ(ptText->vZ, 0.0f);
    EXPECT_EQ(ptText->nList, 0);
    EXPECT_EQ(ptText->nFlags, 0);
    EXPECT_EQ(ScreenText_GetWidth(ptText), 0);
    // A code the font lacks ("a": no lower case) keeps an empty cell: the default advance.
    ScreenText_SetString(ptText, "HaH");
    const FontGlyph* ptH = Font_GetGlyph(ptFont, Font_FindGlyph(ptFont, 'H'));
    EXPECT_EQ(ScreenText_GetWidth(ptText), 2 * ptH->nAdvance + Font_GetDefaultAdvance(ptFont));
    ScreenTextRect tRect;
    ScreenText_GetRect(ptText, &tRect);
    EXPECT_EQ(tRect.vX, 10.0f);
    EXPECT_EQ(tRect.vWidth, (float)ScreenText_GetWidth(ptText));
    EXPECT_EQ(tRect.vHeight, (float)Font_GetLineHeight(ptFont));
    ScreenText_SetColour(ptText, 0.5f, 1.0f, 0.5f, 0.0f);
    ptText->nList = 7;
    ptText->nFlags = 0x8;
    ScreenText_Draw(ptText);
    ASSERT_EQ(g_atStrips.size(), 2u);  // two glyphs, the gap drawn as nothing
    EXPECT_EQ(g_atStrips[0].nFlags, 0x40000008u);
    EXPECT_EQ(g_atStrips[0].nList, 7);
    EXPECT_EQ(g_atStrips[0].atVertex[0].w, 0.5f);
    EXPECT_EQ(g_atStrips[0].atVertex[0].g, 0.5f);
    EXPECT_FLOAT_EQ(g_atStrips[1].atVertex[0].x - g_atStrips[0].atVertex[0].x,
                    (float)(ptH->nAdvance + Font_GetDefaultAdvance(ptFont)));
    // 300 characters fill the 256 cells and no more.
    ScreenText_SetString(ptText, std::string(300, 'L').c_str());
    EXPECT_EQ(TextGrid_GetCell(ptText->ptGrid, 255, 0), Font_FindGlyph(ptFont, 'L'));
    ScreenText_Free(ptText);
    FontCache_Release(ptFont);
}

TEST_F(Screen2DTest, ScreenImageStretchesItsTilesAndSkipsEmptyCells) {
    ScratchFolder::Put("tiles.spr", TiledPicture());
    ScreenImage* ptImage = ScreenImage_Load("tiles.spr");
    ASSERT_NE(ptImage, nullptr);
    EXPECT_EQ(ptImage->vZ, 1.0f);
    EXPECT_EQ(ptImage->vX, 0.0f);
    ScreenImage_DrawStretched(ptImage, 0, 0, 640, 480, -1);
    ASSERT_EQ(g_atStrips.size(), 3u);  // four cells, one empty
    ExpectVertex(g_atStrips[0].atVertex[3], 320, 240, "first quad");
    ExpectVertex(g_atStrips[2].atVertex[0], 0, 240, "third quad");
    ExpectVertex(g_atStrips[2].atVertex[3], 320, 480, "third quad");
    EXPECT_EQ(g_atStrips[1].ptTexture, &ptImage->tFont.atPage[1]);
    g_atStrips.clear();
    ScreenImage_Draw(ptImage);
    EXPECT_EQ(g_atStrips.size(), 3u);
    ScreenImage_Free(ptImage);
    EXPECT_EQ(ScreenImage_Load("missing.spr"), nullptr);
    // A char map that promises more cells than the file holds is refused.
    ScratchFolder::Put("short.spr", TiledPicture(3));
    EXPECT_EQ(FatalOf([] { ScreenImage_Load("short.spr"); }), "Fatal error:\n\nInvalid sprite file: short.spr");
}

// A picture converted into tiles by the converter is shown as a screen image: every tile drawn,
// each at its place.
TEST_F(Screen2DTest, ConvertedPictureIsAScreenImageOfItsTiles) {
    ASSERT_EQ(MakePicture(), "");
    ScreenImage* ptImage = nullptr;
    EXPECT_EQ(FatalOf([&] { ptImage = ScreenImage_Load("pic.spr"); }), "");
    ASSERT_NE(ptImage, nullptr);
    ScreenImage_DrawStretched(ptImage, 0, 0, 640, 480, -1);
    ASSERT_EQ(g_atStrips.size(), 4u);
    ExpectVertex(g_atStrips[3].atVertex[0], 320, 240, "bottom-right tile");
    // The bottom-left tile repeats the top-left one: the same glyph, the same page.
    EXPECT_EQ(g_atStrips[2].ptTexture, g_atStrips[0].ptTexture);
    EXPECT_NE(g_atStrips[1].ptTexture, g_atStrips[0].ptTexture);
    ScreenImage_Free(ptImage);
}

TEST_F(Screen2DTest, ListsQueueUntilTheFlushAndBelowZeroDrawsAtOnce) {
    UseDevice();
    D3D8_ClearCalls();
    Draw2D_Rect(10, 10, 5, 5, 128, 0, 0, 0, -1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 1);
    RenderView tView;
    RenderView_Init(&tView, 4);
    RenderViewRect tRect = {0, 0, 640, 480};
    RenderView_SetViewport(&tView, &tRect);
    RenderView_Queue(&tView, 1);
    D3D8_ClearCalls();
    Draw2D_Rect(10, 10, 5, 5, 128, 0, 0, 0, 3);
    Draw2D_Line(0, 0, 0, 5, 5, 0, 128, 0, 0, 128, 0, 0, 1, 1, 0, 0);
    Draw2D_Rect(700, 10, 5, 5, 128, 0, 0, 0, 3);  // off the view: dropped
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 0);
    RenderQueue_Flush();
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 2);
    RenderView_Free(&tView);
}

TEST_F(Screen2DTest, StripFlagsChooseTheDeviceBlendingAndDepth) {
    UseDevice();
    struct Case {
        uint32 nFlags;
        DWORD nSource, nDestination, nAlphaTest, nZEnable, nZWrite;
    } atCases[] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0, 0},
        {0x8, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, 0, 0},
        {0x8 | 0x80000000u, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, 0, 0},  // additive wins
        {0x10, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1, 0, 0},
        {0x80000000u, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1, 0, 0},
        {0x20000, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 1, 1},
        {0x40000, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 1, 0},
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0, 0},  // and back
    };
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nFlags);
        Draw2D_Rect(10, 10, 5, 5, 128, 0, 0, c.nFlags, -1);
        DWORD n = 0;
        ptDevice->GetRenderState(D3DRS_SRCBLEND, &n);
        EXPECT_EQ(n, c.nSource);
        ptDevice->GetRenderState(D3DRS_DESTBLEND, &n);
        EXPECT_EQ(n, c.nDestination);
        ptDevice->GetRenderState(D3DRS_ALPHATESTENABLE, &n);
        EXPECT_EQ(n, c.nAlphaTest);
        ptDevice->GetRenderState(D3DRS_ZENABLE, &n);
        EXPECT_EQ(n != 0, c.nZEnable != 0);
        if (c.nZEnable) {
            ptDevice->GetRenderState(D3DRS_ZWRITEENABLE, &n);
            EXPECT_EQ(n, c.nZWrite);
        }
    }
    // Another strip of the same kind sets no state again; other drawing's setter makes it.
    D3D8_ClearCalls();
    Draw2D_Rect(10, 10, 5, 5, 128, 0, 0, 0, -1);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_SETRENDERSTATE), 0);
    Direct3D_ForgetState();
    Draw2D_Rect(10, 10, 5, 5, 128, 0, 0, 0, -1);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_SETRENDERSTATE), 0);
}

// Fades on a draw tree sent the screen's "Draw" event, as the menus do: the game's start-up on to
// the fade types, past the screen's type that defines the event.
class FadeTest : public Screen2DTest {
protected:
    FadeTest() { zLastRow = "FadeOut_RegisterTaskTypes"; }
    void SetUp() override {
        Screen2DTest::SetUp();
        eDraw = (uint16)QTask_FindEvent("Draw", 1);
        ptStart = FadeOutStart_New(nullptr);
        ptEnd = FadeOutEnd_New(nullptr);
        RenderView_Init(&tScreen, 1);
        RenderViewRect tRect = {0, 0, 640, 480};
        RenderView_SetViewport(&tScreen, &tRect);
        RenderView_Queue(&tScreen, 0);
    }
    void TearDown() override {
        QTask_Delete(ptEnd);
        QTask_Delete(ptStart);
        RenderView_Free(&tScreen);
        RenderQueue_ResetViews();
        Screen2DTest::TearDown();
    }
    // One frame: the start, the drawing code's modulation, the end.
    template <typename F>
    void Frame(F fModulate) {
        QTask_TriggerQTaskEvent(ptStart, eDraw, nullptr);
        fModulate();
        QTask_TriggerQTaskEvent(ptEnd, eDraw, nullptr);
    }
    uint16 eDraw = 0;
    QTask *ptStart = nullptr, *ptEnd = nullptr;
    RenderView tScreen;
};

TEST_F(FadeTest, NoModulationQueuesNothing) {
    uint32 nChanges = 0;
    Frame([&] { nChanges = RenderView_GetChangeCount(); });
    EXPECT_EQ(RenderView_GetChangeCount(), nChanges);  // no view queued
    EXPECT_TRUE(g_atStrips.empty());
    EXPECT_EQ(FadeOut_GetCurrent(), nullptr);
}

TEST_F(FadeTest, FactorDarkensAndColoursAddUpToTheirLimit) {
    struct Case {
        int32 nFactor, nRed, nGreen, nBlue;
        float vDarkening;  // 0..128 scale, 0: no darkening rectangle
        float vRed, vGreen, vBlue;
    } atCases[] = {
        {0, 0, 0, 0, 127, -1, 0, 0},       // the destination keeps 1/128
        {128, 0, 0, 0, 64, -1, 0, 0},      // brightness 127: half
        {256, 100, 0, 300, 0, 100, 0, 255},  // colours above 255 drawn as 255
        {128, 10, 20, 30, 64, 10, 20, 30},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nFactor);
        g_atStrips.clear();
        Frame([&] { FadeOut_Modulate(c.nRed, c.nGreen, c.nBlue, c.nFactor); });
        size_t nExpected = (c.vDarkening != 0) + (c.vRed >= 0);
        ASSERT_EQ(g_atStrips.size(), nExpected);
        if (c.vDarkening != 0) {
            EXPECT_EQ(g_atStrips[0].nFlags, 0x10u);
            EXPECT_EQ(g_atStrips[0].nList, 0);
            EXPECT_EQ(g_atStrips[0].atVertex[0].r, c.vDarkening / 128.0f);
            ExpectVertex(g_atStrips[0].atVertex[1], 640, 480, "over the view");
        }
        if (c.vRed >= 0) {
            const Strip& s = g_atStrips.back();
            EXPECT_EQ(s.nFlags, 0x8u);
            EXPECT_EQ(s.atVertex[0].r, c.vRed / 128.0f);
            EXPECT_EQ(s.atVertex[0].b, c.vBlue / 128.0f);
        }
        RenderQueue_ResetViews();
    }
}

}  // namespace
