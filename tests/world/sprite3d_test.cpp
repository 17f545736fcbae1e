// Sprite3D billboards: created into the octree with the larger half extent as radius, drawn on
// Enter as a sprite quad scaled by the depth in a render list that grows with it, and not drawn
// behind the camera.
#include <algorithm>
#include <vector>

#include "render/font.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/strip_recorder.h"
#include "render/transcontext.h"
#include "world/sprite3d.h"
#include "world_fixture.h"

namespace {

std::vector<RecordedStrip>& g_atStrips = RecordedStrips();

// A render mode of its own that records strips, a sprite set of one glyph and a camera at the
// origin looking along +y with a scale of 320 pixels.
class Sprite3DTest : public WorldTaskTest {
protected:
    // On to the sprites' type, with a recording mode beside the display's, current while the test
    // runs.
    Sprite3DTest() { zLastRow = "Sprite3D_RegisterTaskType"; }
    void SetUp() override {
        WorldTaskTest::SetUp();
        nMode = RenderMode_Create("Record");
        StripRecorder_Install(nMode);
        atGlyph[0].nWidth = atGlyph[0].nHeight = 8;
        atGlyph[0].vRightU = atGlyph[0].vBottomV = 1.0f;
        tFont.atGlyph = atGlyph;
        tFont.nGlyphs = 1;
        TransContext tContext{};
        const float afAxes[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        std::copy(afAxes, afAxes + 9, tContext.afAxes);
        tContext.vScaleX = tContext.vScaleY = 320.0f;
        tContext.vCentreX = 320.0f, tContext.vCentreY = 240.0f;
        TransContext_SetActive(&tContext);
    }
    void TearDown() override {
        TransContext_ClearActive();
        RenderMode_Deselect();
        RenderMode_Free(nMode);
        WorldTaskTest::TearDown();
    }
    int32 nMode = -1;
    FontGlyph atGlyph[2] = {};
    Font tFont = {};
};

TEST_F(Sprite3DTest, ABillboardIsAQuadScaledByItsDepth) {
    const Vector3 tVector = {1, 2, 3};
    const Vector3d tAt = {0, 8192, 0};
    Sprite3D* p = Sprite3D_New(&tVector, ptWorld, &tAt, 512, 256, &tFont, 0x8);
    EXPECT_TRUE(DynCubeObj_IsRegistered(&p->tObj));
    EXPECT_EQ(p->nGlyph, 0);
    QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(g_atStrips.size(), 1u);
    const std::vector<QVertex>& at = g_atStrips[0].atVertex;
    ASSERT_EQ(at.size(), 4u);
    EXPECT_FLOAT_EQ(at[0].x, 320.0f - 20.0f);  // 320 x 512 / 8192
    EXPECT_FLOAT_EQ(at[0].y, 240.0f - 10.0f);
    EXPECT_FLOAT_EQ(at[3].x, 340.0f);
    EXPECT_FLOAT_EQ(at[3].y, 250.0f);
    EXPECT_EQ(g_atStrips[0].nFlags, 0x8u);
    EXPECT_EQ(g_atStrips[0].nList, Float_Log2Bucket(8192.0f));
    Sprite3D_Delete(p);
}

TEST_F(Sprite3DTest, BehindTheCameraNothingIsDrawn) {
    const Vector3 tVector = {0, 0, 0};
    const Vector3d tBehind = {0, -4096, 0};
    Sprite3D* p = Sprite3D_New(&tVector, ptWorld, &tBehind, 100, 100, &tFont, 0);
    QTask_TriggerQTaskEvent(&p->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(g_atStrips.empty());
    Sprite3D_Delete(p);
}

// More than the pool of 100 come from the heap.
TEST_F(Sprite3DTest, MoreThanAHundredAreAllKept) {
    const Vector3 tVector = {0, 0, 0};
    std::vector<Sprite3D*> ap;
    for (int i = 0; i < 150; i++) {
        const Vector3d tAt = {(double)i * 1000, 8192, 0};
        ap.push_back(Sprite3D_New(&tVector, ptWorld, &tAt, 100, 100, &tFont, 0));
    }
    for (Sprite3D* p : ap) EXPECT_TRUE(DynCubeObj_IsRegistered(&p->tObj));
    for (Sprite3D* p : ap) Sprite3D_Delete(p);
}

TEST(Float_Log2BucketTest, EightListsPerDoubling) {
    struct Case {
        float v;
        int32 n;
    } atCases[] = {{0.5f, 0}, {-3.0f, 0}, {1.0f, 0}, {2.0f, 8}, {3.0f, 12}, {4.0f, 16}, {4096.0f, 96}};
    for (const Case& c : atCases) EXPECT_EQ(Float_Log2Bucket(c.v), c.n) << c.v;
}

}  // namespace
