// Projected lines and QSpriteEx records as the strips they hand the render mode: lines cut at the
// near depth, their flags by alpha, screen lines; sprite anchors, positions, depth and colours.
#include <string>
#include <vector>

#include "font_fixture.h"
#include "render/draw3d.h"
#include "render/qspriteex.h"
#include "strip_recorder.h"

namespace {

std::vector<RecordedStrip>& g_atStrips = RecordedStrips();

// The Direct3D mode at 640 x 480 whose "QVertex:RegisterStrip" records each strip, and a camera
// at the origin looking along +y (x right, z up) with a scale of 320 pixels.
class Draw3DTest : public RenderFontTest {
protected:
    void SetUp() override {
        RenderFontTest::SetUp();
        SetMode(640, 480);
        StripRecorder_Install(Direct3D_GetRenderMode());
        TransContext tContext{};
        const float afAxes[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        std::copy(afAxes, afAxes + 9, tContext.afAxes);
        tContext.vTanY = 0.75f;  // the mode makes the scale 320 of it
        tContext.vScaleX = tContext.vScaleY = 320.0f;
        tContext.vCentreX = 320.0f, tContext.vCentreY = 240.0f;
        tContext.nLayer = 1;
        TransContext_SetActive(&tContext);
    }
    // A version-9 sprite file of one 8 x 12 frame.
    static std::string SpriteFile(void) {
        std::string z = "VARK";
        Put32(&z, 9);
        z.resize(0x34, '\0');
        z[0x20] = 1;
        z[0x28] = 8, z[0x2C] = 12, z[0x30] = 3;
        Put32(&z, 0x34 + 32);
        Put32(&z, 3);
        Put16(&z, 32), Put16(&z, 8), Put16(&z, 12), Put16(&z, 9);
        z += std::string(16, '\0');
        z += std::string(8 * 4 * 12, '\x40');
        return z;
    }
};

TEST_F(Draw3DTest, LinesAreCutAtTheNearDepth) {
    const Vector3 tRed = {1, 0, 0}, tBlue = {0, 0, 1};
    struct Case {
        Vector3d a, b;
        size_t nStrips;
        float vDepthA;  // of the first vertex drawn
    } atCases[] = {
        {{0, 409.6, 0}, {0, -100, 0}, 0, 0},           // one end on the near depth, the other behind
        {{0, 409.6, 0}, {0, 8192, 0}, 1, 409.6f},      // on it, the other in front: stays where it is
        {{0, -4096, 0}, {0, 4096, 0}, 1, 409.6f},      // behind: moved onto the near depth
        {{0, 100, 0}, {0, 200, 0}, 0, 0},              // both nearer than it
        {{1024, 4096, 0}, {0, 8192, 512}, 1, 4096.0f}, // in front: projected
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.a.vY);
        g_atStrips.clear();
        Draw3D_Line(&c.a, &c.b, &tRed, 1.0f, &tBlue, 1.0f);
        ASSERT_EQ(g_atStrips.size(), c.nStrips);
        if (!c.nStrips) continue;
        const RecordedStrip& s = g_atStrips[0];
        EXPECT_EQ(s.nMode, 1);
        EXPECT_EQ(s.nList, 0);
        ASSERT_EQ(s.atVertex.size(), 2u);
        EXPECT_NEAR(s.atVertex[0].z, c.vDepthA, 0.01f);
        EXPECT_EQ(s.atVertex[0].r, 1.0f);
        EXPECT_EQ(s.atVertex[1].b, 1.0f);
    }
    // (1024, 4096, 0) is a quarter of the depth to the right: 80 pixels right of the centre.
    EXPECT_FLOAT_EQ(g_atStrips[0].atVertex[0].x, 400.0f);
    EXPECT_FLOAT_EQ(g_atStrips[0].atVertex[1].y, 240.0f - 20.0f);
}

TEST_F(Draw3DTest, FlagsFollowTheAlphas) {
    const Vector3 tWhite = {1, 1, 1};
    const Vector3d a = {0, 4096, 0}, b = {0, 8192, 0};
    struct Case {
        float vAlphaA, vAlphaB;
        size_t nStrips;
        uint32 nFlags;
    } atCases[] = {
        {1.0f, 1.0f, 1, 0x40060000u},
        {1.0f, 0.999f, 1, 0xC0000u},
        {0.0f, 0.5f, 1, 0xC0000u},
        {0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : atCases) {
        g_atStrips.clear();
        Draw3D_LineImmediate(&a, &b, &tWhite, c.vAlphaA, &tWhite, c.vAlphaB);
        ASSERT_EQ(g_atStrips.size(), c.nStrips);
        if (c.nStrips) {
            EXPECT_EQ(g_atStrips[0].nFlags, c.nFlags);
            EXPECT_EQ(g_atStrips[0].nList, -1);
        }
    }
    const float avA[3] = {10, 20, 3000}, avB[3] = {30, 40, 5000};
    g_atStrips.clear();
    Draw3D_ScreenLine(&tWhite, avA, avB, 0.5f);
    Draw3D_ScreenLineImmediate(&tWhite, avA, avB, 1.0f);
    ASSERT_EQ(g_atStrips.size(), 2u);
    EXPECT_EQ(g_atStrips[0].nFlags, 0xC0000u);
    EXPECT_EQ(g_atStrips[0].nList, 0);
    EXPECT_EQ(g_atStrips[0].atVertex[1].z, 5000.0f);
    EXPECT_EQ(g_atStrips[0].atVertex[1].w, 0.5f);
    EXPECT_EQ(g_atStrips[1].nFlags, 0x40060000u);
    EXPECT_EQ(g_atStrips[1].nList, -1);
}

TEST_F(Draw3DTest, SpriteAnchorsPositionsAndDepth) {
    ScratchFolder::Put("dot.spr", SpriteFile());
    EXPECT_EQ(QSpriteEx_Load("missing.spr"), nullptr);
    QSpriteEx* ptSprite = QSpriteEx_Load("dot.spr");
    ASSERT_NE(ptSprite, nullptr);
    EXPECT_EQ(ptSprite->nColours, 1);
    EXPECT_EQ(ptSprite->atVertex[0].r, 1.0f);
    // Centred on the point: the 8 x 12 cell spans (96, 94) to (104, 106).
    QSpriteEx_SetAnchor(ptSprite, QSPRITEEX_ALIGN_HCENTRE | QSPRITEEX_ALIGN_VCENTRE, 0, 0);
    QSpriteEx_SetPosition(ptSprite, 100, 100);
    QSpriteEx_SetColour(ptSprite, 128, 64, 0);
    QSpriteEx_SetList(ptSprite, -1);
    QSpriteEx_Draw(ptSprite);
    ASSERT_EQ(g_atStrips.size(), 1u);
    ASSERT_EQ(g_atStrips[0].atVertex.size(), 2u);
    EXPECT_EQ(g_atStrips[0].atVertex[0].x, 96.0f);
    EXPECT_EQ(g_atStrips[0].atVertex[0].y, 94.0f);
    EXPECT_EQ(g_atStrips[0].atVertex[1].x, 104.0f);
    EXPECT_EQ(g_atStrips[0].atVertex[1].y, 106.0f);
    // One colour shows on every corner.
    EXPECT_EQ(g_atStrips[0].atVertex[1].g, 0.5f);
    // Bottom-right anchor, depth held to at least 1.0 with the depth test on.
    QSpriteEx_SetAnchor(ptSprite, QSPRITEEX_ALIGN_RIGHT | QSPRITEEX_ALIGN_BOTTOM, 1, 2);
    QSpriteEx_SetPosition(ptSprite, 100, 100);
    QSpriteEx_SetDepth(ptSprite, 0.5f);
    QSpriteEx_Draw(ptSprite);
    EXPECT_EQ(g_atStrips[1].atVertex[0].x, 91.0f);
    EXPECT_EQ(g_atStrips[1].atVertex[0].y, 86.0f);
    EXPECT_EQ(g_atStrips[1].atVertex[0].z, 1.0f);
    EXPECT_EQ(g_atStrips[1].nFlags & 0x40000u, 0x40000u);
    // Four corners with their own colours and texture coordinates.
    QSpriteEx_SetCorners(ptSprite, 0, 0, 10, 0, 0, 10, 10, 10);
    QSpriteEx_SetColours(ptSprite, 128, 0, 0, 0, 128, 0, 0, 0, 128, 128, 128, 128);
    QSpriteEx_SetUV(ptSprite, 0, 0, 1, 0, 0, 1, 1, 1);
    QSpriteEx_AddFlags(ptSprite, 0x8);
    QSpriteEx_Draw(ptSprite);
    ASSERT_EQ(g_atStrips[2].atVertex.size(), 4u);
    EXPECT_EQ(g_atStrips[2].atVertex[1].g, 1.0f);
    EXPECT_EQ(g_atStrips[2].atVertex[3].u, 1.0f);
    EXPECT_EQ(g_atStrips[2].nFlags & 0x1008u, 0x1008u);
    EXPECT_EQ(ptSprite->nTexCoords, 4);
    // Rotation and scaling are not there.
    QSpriteEx_AddFlags(ptSprite, 0x2000);
    EXPECT_EQ(FatalOf([&] { QSpriteEx_SetPosition(ptSprite, 1, 1); }),
              "Fatal error:\n\nRotation and scaling for QSpriteEx not implemented.");
    QSpriteEx_Free(ptSprite);
}

}  // namespace
