// The Direct3D mode's screen strips on the null device: the clipper's cases (edges that take in one
// more pixel, texture kept across a cut, perspective-correct attributes, triangle strips and line
// strips cut piece by piece), the flags as device states and vertex alpha, depth from the active
// camera, the batching of filled strips into one indexed draw, and strips that test depth drawn
// among the other sorted things, farthest first.
#include <cmath>
#include <vector>

#include "render/d3d/d3dstrip.h"
#include "render/draw2d.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render_fixture.h"

namespace {

struct Piece {
    int32 nMode;
    std::vector<QVertex> atVertex;
};

void CollectPiece(int32 nMode, const QVertex* at, int32 n, void* pxUser) {
    static_cast<std::vector<Piece>*>(pxUser)->push_back({nMode, std::vector<QVertex>(at, at + n)});
}

// A vertex at x, y with depth 1, white, opaque.
QVertex At(float x, float y, float u = 0, float v = 0, float z = 1) { return {x, y, z, u, v, 1, 1, 1, 1}; }

// The clip rectangle of a 640 x 480 screen.
const float kClip[4] = {0, 0, 640, 480};

std::vector<Piece> Clip(int32 nMode, std::vector<QVertex> at, uint32 nFlags = 0) {
    QVertexStrip tStrip = {nMode, nFlags, -1, (int32)at.size(), at.data()};
    std::vector<Piece> atPieces;
    Direct3DStrip_Clip(&tStrip, kClip, CollectPiece, &atPieces);
    return atPieces;
}

TEST(StripClipTest, RectanglesInsideOrOnePixelOverTheRightAndBottomAreWhole) {
    struct Case {
        float x0, y0, x1, y1;
        size_t nPieces;
        int32 nVertices;
    } atCases[] = {
        {0, 0, 640, 480, 1, 2},    // exactly the clip rectangle
        {10, 10, 641, 481, 1, 2},  // one pixel beyond the right and bottom edges
        // Two pixels beyond: cut as its two triangles, of which the one with a corner outside
        // becomes two.
        {10, 10, 642, 100, 3, 3},
        {-1, 10, 100, 100, 3, 3},  // one pixel beyond the left edge: cut
        {700, 10, 800, 100, 0, 0}, // wholly beyond the right edge
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.x0);
        std::vector<Piece> at = Clip(0, {At(c.x0, c.y0), At(c.x1, c.y1)});
        ASSERT_EQ(at.size(), c.nPieces);
        for (const Piece& p : at) {
            EXPECT_EQ(p.nMode, 0);
            EXPECT_EQ((int32)p.atVertex.size(), c.nVertices);
        }
    }
}

TEST(StripClipTest, ARectangleHalfOffTheLeftShowsTheRightHalfOfItsTexture) {
    std::vector<Piece> at = Clip(0, {At(-50, 10, 0, 0), At(50, 30, 1, 1)});
    ASSERT_EQ(at.size(), 3u);
    float vMinU = 2, vMaxU = -1;
    for (const Piece& p : at)
        for (const QVertex& t : p.atVertex) {
            EXPECT_GE(t.x, 0.0f);
            if (t.x == 0.0f) {
                EXPECT_FLOAT_EQ(t.u, 0.5f);
            }
            if (t.x == 50.0f) {
                EXPECT_FLOAT_EQ(t.u, 1.0f);
            }
            vMinU = std::min(vMinU, t.u), vMaxU = std::max(vMaxU, t.u);
        }
    EXPECT_FLOAT_EQ(vMinU, 0.5f);
    EXPECT_FLOAT_EQ(vMaxU, 1.0f);
}

// Attributes are blended by 1/z: halfway across the screen between depths 1 and 3 the texture
// coordinate is a quarter of the way, and the depth 1.5.
TEST(StripClipTest, ACutIsPerspectiveCorrect) {
    std::vector<Piece> at = Clip(0, {At(-100, 10, 0, 0, 1), At(100, 10, 1, 0, 3), At(100, 50, 1, 1, 3)}, 0x20000);
    ASSERT_FALSE(at.empty());
    bool isFound = false;
    for (const Piece& p : at)
        for (const QVertex& t : p.atVertex)
            if (t.x == 0.0f && t.y == 10.0f) {
                isFound = true;
                EXPECT_FLOAT_EQ(t.u, 0.25f);
                EXPECT_FLOAT_EQ(t.z, 1.5f);
            }
    EXPECT_TRUE(isFound);
}

// A strip of 5 whose first vertex is off the left edge: the first triangle is cut in two, the other
// two keep the strip's alternating order.
TEST(StripClipTest, ATriangleStripOfFiveIsCutIntoItsThreeTriangles) {
    std::vector<QVertex> atStrip = {At(-10, 0), At(10, 20), At(20, 0), At(30, 20), At(40, 0)};
    std::vector<Piece> at = Clip(0, atStrip);
    ASSERT_EQ(at.size(), 4u);
    for (const Piece& p : at) ASSERT_EQ(p.atVertex.size(), 3u);
    // Triangle 1 is (2, 1, 3), triangle 2 (2, 3, 4).
    EXPECT_EQ(at[2].atVertex[0].x, 20.0f);
    EXPECT_EQ(at[2].atVertex[1].x, 10.0f);
    EXPECT_EQ(at[2].atVertex[2].x, 30.0f);
    EXPECT_EQ(at[3].atVertex[0].x, 20.0f);
    EXPECT_EQ(at[3].atVertex[1].x, 30.0f);
    EXPECT_EQ(at[3].atVertex[2].x, 40.0f);
    // Inside, the strip stays whole.
    EXPECT_EQ(Clip(0, {At(10, 0), At(10, 20), At(20, 0), At(30, 20), At(40, 0)}).size(), 1u);
}

TEST(StripClipTest, ALineStripWithAVertexOutsideIsDrawnAsItsClippedSegments) {
    std::vector<Piece> at = Clip(1, {At(10, 10), At(100, 10), At(100, 600), At(200, 100)});
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0].atVertex[1].x, 100.0f);  // inside: as it was
    EXPECT_FLOAT_EQ(at[1].atVertex[1].y, 481.0f);  // onto the bottom edge + 1
    EXPECT_FLOAT_EQ(at[2].atVertex[0].y, 481.0f);
    EXPECT_FLOAT_EQ(at[2].atVertex[1].x, 200.0f);
    for (const Piece& p : at) EXPECT_EQ(p.nMode, 1);
    // Both ends beyond one edge: nothing.
    EXPECT_TRUE(Clip(1, {At(10, 500), At(100, 600)}).empty());
}

TEST(StripFlagsTest, FlagsChooseTheBlendAndTheAlpha) {
    struct Case {
        uint32 nFlags;
        uint32 nSource, nDestination;
        int32 isAlphaTest;
        uint32 nAlpha;  // of a vertex with alpha 1.0 (0.5 with 0x80000)
    } atCases[] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 255},
        {0x4, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, 127},
        {0x20, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, 63},
        {0x8, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, 255},
        {0x8 | 0x80000000u, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1, 255},  // additive beats multiplying
        {0x10 | 0x80000000u, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1, 255},
        {0x80000000u, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1, 255},
        {0x80000, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 127},
        {0x800000, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 255},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nFlags);
        uint32 nSource, nDestination;
        int32 isAlphaTest;
        Direct3DStrip_GetBlend(c.nFlags, &nSource, &nDestination, &isAlphaTest);
        EXPECT_EQ(nSource, c.nSource);
        EXPECT_EQ(nDestination, c.nDestination);
        EXPECT_EQ(isAlphaTest, c.isAlphaTest);
        QVertex t = At(10, 10);
        t.w = c.nFlags == 0x80000 ? 0.5f : 1.0f;
        EXPECT_EQ(Direct3DStrip_ConvertVertex(&t, c.nFlags, 1, 1).nColour >> 24, c.nAlpha);
    }
}

TEST(StripFlagsTest, ColoursAreHeldToTheirByte) {
    QVertex t = {10, 20, 1, 0.5f, 0.25f, 1, 2.0f, -1.0f, 0.5f};
    D3DStripVertex d = Direct3DStrip_ConvertVertex(&t, 0, 0.5f, 2.0f);
    EXPECT_EQ(d.nColour, 0xFFFF007Fu);
    EXPECT_EQ(d.x, 9.5f);  // pixel centres
    EXPECT_EQ(d.y, 19.5f);
    EXPECT_EQ(d.u, 0.25f);  // the texture's scale
    EXPECT_EQ(d.v, 0.5f);
}

class StripDeviceTest : public RenderTest {
protected:
    void SetUp() override {
        Open();
        SetMode(640, 480);
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 1);
        D3D8_ClearCalls();
    }
    void TearDown() override {
        RenderQueue_ResetViews();
        RenderView_Free(&tView);
        RenderTest::TearDown();
    }
    static int Draws(D3D8Op eOp) { return D3D8_CountCalls(eOp); }
    static int CountPrimitives(D3DPRIMITIVETYPE eType) {
        int n = 0;
        for (const D3D8Call& c : D3D8_GetCalls())
            if ((c.eOp == D3D8OP_DRAWUP || c.eOp == D3D8OP_DRAWINDEXEDUP) && c.a == (uint32)eType) n++;
        return n;
    }
    RenderView tView;
};

TEST_F(StripDeviceTest, DepthComesFromTheActiveCameraAndIsHalfwayWithout) {
    QVertex t = At(10, 10, 0, 0, 4096);  // one metre
    D3DStripVertex d = Direct3DStrip_ConvertVertex(&t, 0x20000, 1, 1);
    EXPECT_EQ(d.z, 0.5f);
    EXPECT_FLOAT_EQ(d.rhw, 1.0f / ((409600.0f - 0.4096f) * 0.5f));
    TransContext tContext{};
    Matrix3 tOrientation{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
    Vector3d tPosition{0, 0, 0};
    TransContext_Build(&tContext, &tOrientation, &tPosition, 1.0f);
    TransContext_SetActive(&tContext);
    d = Direct3DStrip_ConvertVertex(&t, 0x20000, 1, 1);
    EXPECT_FLOAT_EQ(d.rhw, 1.0f / 4.096f);
    EXPECT_FLOAT_EQ(d.z, (1.0f - 0.4096f / 4.096f) * 0.94f * TransContext_GetActive()->afProjection[10] + 0.06f);
    t.z = 1.0f;  // nearer than the near plane: held at 1.01 times it
    d = Direct3DStrip_ConvertVertex(&t, 0, 1, 1);
    EXPECT_FLOAT_EQ(d.rhw, 1.0f / (0.4096f * 1.01f));
    TransContext_ClearActive();
}

// Queued strips of one texture and flags are one indexed draw; a line strip or other flags end
// the batch; a strip of 5 vertices is 3 triangles.
TEST_F(StripDeviceTest, FilledStripsOfOneKindShareOneDraw) {
    for (int i = 0; i < 10; i++) Draw2D_Rect(10.0f + 20 * i, 10, 10, 10, 128, 128, 128, 0, 0);
    std::vector<QVertex> atStrip = {At(10, 100), At(10, 120), At(20, 100), At(30, 120), At(40, 100)};
    QVertexStrip tStrip = {0, 0, 0, 5, atStrip.data()};
    QVertex_RegisterStrip(&tStrip);
    RenderQueue_Flush();
    ASSERT_EQ(Draws(D3D8OP_DRAWINDEXEDUP), 1);
    EXPECT_EQ(D3D8_GetCalls().back().e, 23u);  // 10 rectangles and 3 triangles
    EXPECT_EQ(D3D8_GetCalls().back().c, 45u);  // their vertices

    RenderView_Queue(&tView, 1);
    D3D8_ClearCalls();
    Draw2D_Rect(10, 10, 10, 10, 128, 128, 128, 0, 0);
    Draw2D_Line(0, 0, 0, 50, 50, 0, 128, 0, 0, 128, 0, 0, 1, 1, 0, 0);
    Draw2D_Rect(30, 10, 10, 10, 128, 128, 128, 0, 0);
    Draw2D_Rect(50, 10, 10, 10, 128, 128, 128, 0x8, 0);
    RenderQueue_Flush();
    EXPECT_EQ(Draws(D3D8OP_DRAWINDEXEDUP) + Draws(D3D8OP_DRAWUP), 4);
    EXPECT_EQ(CountPrimitives(D3DPT_LINESTRIP), 1);
}

// A batch of immediate strips stays open until its end; without one each is drawn at once.
TEST_F(StripDeviceTest, ImmediateStripsDrawAtOnceUnlessABatchIsOpen) {
    // A rectangle alone needs no indices: its corners are a strip of the same two triangles.
    Draw2D_Rect(10, 10, 10, 10, 128, 128, 128, 0, -1);
    EXPECT_EQ(Draws(D3D8OP_DRAWUP), 1);
    EXPECT_EQ(CountPrimitives(D3DPT_TRIANGLESTRIP), 1);
    QVertex_BeginBatch();
    for (int i = 0; i < 5; i++) Draw2D_Rect(10.0f + 20 * i, 10, 10, 10, 128, 128, 128, 0, -1);
    EXPECT_EQ(Draws(D3D8OP_DRAWINDEXEDUP), 0);
    QVertex_EndBatch();
    EXPECT_EQ(Draws(D3D8OP_DRAWINDEXEDUP), 1);
    EXPECT_EQ(D3D8_GetCalls().back().e, 10u);
}

// A released texture record is drawn out of the pending batch first (a batch of another texture
// stays pending); a device that goes takes its pending batch with it.
TEST_F(StripDeviceTest, NoPendingBatchOutlivesItsTextureOrItsDevice) {
    const uint32 anPixels[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Texture* ptNamed = new Texture{};
    Texture tOther{};
    Texture_Alloc(ptNamed, nullptr, 8, 2, 2, TEXFORMAT_8888, 0, TEXTURE_NOCOMPRESS, anPixels);
    Texture_Alloc(&tOther, nullptr, 8, 2, 2, TEXFORMAT_8888, 0, TEXTURE_NOCOMPRESS, anPixels);
    QVertex at[2] = {At(10, 10), At(20, 20, 1, 1)};
    QVertexStrip tStrip = {0, 0, -1, 2, at};
    D3D8_ClearCalls();
    QVertex_BeginBatch();
    QVertex_SetStripTexture(ptNamed);
    QVertex_RegisterStrip(&tStrip);
    Texture_Free(&tOther);
    EXPECT_EQ(Draws(D3D8OP_DRAWUP), 0);
    Texture_Free(ptNamed);
    delete ptNamed;  // the owner frees the record right after its release
    EXPECT_EQ(Draws(D3D8OP_DRAWUP), 1);
    EXPECT_EQ(QVertex_GetStripTexture(), nullptr);
    QVertex_EndBatch();
    EXPECT_EQ(Draws(D3D8OP_DRAWUP) + Draws(D3D8OP_DRAWINDEXEDUP), 1);

    QVertex_BeginBatch();
    QVertex_RegisterStrip(&tStrip);
    SetMode(800, 600);  // the old device goes, a new one comes
    D3D8_ClearCalls();
    QVertex_EndBatch();
    EXPECT_EQ(Draws(D3D8OP_DRAWUP) + Draws(D3D8OP_DRAWINDEXEDUP), 0);
}

TEST_F(StripDeviceTest, StencilledStripsPassEverythingAgainAfterTheirDraw) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    for (int32 nMode : {0, 1}) {
        SCOPED_TRACE(nMode);
        QVertex at[2] = {At(10, 10), At(50, 50)};
        QVertexStrip tStrip = {nMode, 0x100000, -1, 2, at};
        DWORD nFunc = 0, nOn = 0;
        size_t nBefore = D3D8_GetCalls().size();
        QVertex_RegisterStrip(&tStrip);
        bool isLess = false;
        for (size_t i = nBefore; i < D3D8_GetCalls().size(); i++) {
            const D3D8Call& c = D3D8_GetCalls()[i];
            if (c.eOp == D3D8OP_SETRENDERSTATE && c.a == D3DRS_STENCILFUNC && c.b == D3DCMP_LESS) isLess = true;
        }
        EXPECT_TRUE(isLess);
        ptDevice->GetRenderState(D3DRS_STENCILFUNC, &nFunc);
        ptDevice->GetRenderState(D3DRS_STENCILENABLE, &nOn);
        EXPECT_EQ(nFunc, (DWORD)D3DCMP_ALWAYS);
        EXPECT_EQ(nOn, 1u);
    }
}

// Another sorted thing: it notes how many draws the device had seen when it was called.
std::vector<std::pair<int, size_t>>& SortedCalls() {
    static std::vector<std::pair<int, size_t>> v;
    return v;
}
void DrawOtherSorted(void* pxData) {
    if (pxData) SortedCalls().push_back({*static_cast<int*>(pxData), (size_t)D3D8_CountCalls(D3D8OP_DRAWINDEXEDUP)});
}

// A strip that tests depth goes into the sorted list by its first vertex's depth, whatever list it
// names, and is drawn between the farther and the nearer of the other sorted things; one marked
// never to be sorted, or one without a depth flag, is queued as before.
TEST_F(StripDeviceTest, DepthTestingStripsAreDrawnAmongTheSortedThingsByDepth) {
    SortRenderList* ptList = SortRender_CreateList(16);
    SortedCalls().clear();
    SortRender_SetList(ptList);
    for (int n : {1, 5}) *static_cast<int*>(SortRender_Add(DrawOtherSorted, sizeof(int), SortRender_FloatKey(n * 1000.0f))) = n;
    for (int32 nList : {0, -1}) {
        QVertex at[3] = {At(10, 10, 0, 0, 3000), At(50, 10, 0, 0, 3000), At(10, 50, 0, 0, 3000)};
        QVertexStrip tStrip = {0, 0x40000, nList, 3, at};
        QVertex_RegisterStrip(&tStrip);
    }
    QVertex atUnsorted[2] = {At(10, 10, 0, 0, 3000), At(50, 50, 0, 0, 3000)};
    QVertexStrip tUnsorted = {0, 0x40000 | 0x40000000u, 0, 2, atUnsorted};
    QVertex_RegisterStrip(&tUnsorted);
    QVertexStrip tFlat = {0, 0, 0, 2, atUnsorted};
    QVertex_RegisterStrip(&tFlat);
    EXPECT_EQ(ptList->nCount, 4);
    EXPECT_EQ(Draws(D3D8OP_DRAWINDEXEDUP) + Draws(D3D8OP_DRAWUP), 0);
    SortRender_Flush(ptList);
    // The far thing before any draw, both strips in one draw, the near thing after it.
    EXPECT_EQ(SortedCalls(), (std::vector<std::pair<int, size_t>>{{5, 0}, {1, 1}}));
    ASSERT_EQ(Draws(D3D8OP_DRAWINDEXEDUP), 1);
    EXPECT_EQ(D3D8_GetCalls().back().e, 2u);
    // The two queued rectangles wait for the render queue (each alone in its batch).
    EXPECT_EQ(Draws(D3D8OP_DRAWUP), 0);
    RenderQueue_Flush();
    EXPECT_EQ(Draws(D3D8OP_DRAWUP), 2);
    SortRender_FreeList(ptList);
}

// A strip of more vertices than a batch holds is drawn whole, in pieces.
TEST_F(StripDeviceTest, ALongStripIsDrawnInPieces) {
    std::vector<QVertex> at;
    for (int i = 0; i < 70000; i++) at.push_back(At((float)(i % 600), (float)(i & 1) * 10));
    QVertexStrip tStrip = {0, 0, -1, (int32)at.size(), at.data()};
    QVertex_RegisterStrip(&tStrip);
    uint32 nTriangles = 0;
    for (const D3D8Call& c : D3D8_GetCalls())
        if (c.eOp == D3D8OP_DRAWINDEXEDUP) nTriangles += c.e;
    EXPECT_EQ(Draws(D3D8OP_DRAWINDEXEDUP), 2);
    EXPECT_EQ(nTriangles, 69998u);
}

}  // namespace
