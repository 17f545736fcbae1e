// Shadow masks of static models on the null device: the light-facing triangles of each level of
// detail, and the queued masks written into the stencil as 0 by the shadow layer.
#include "render/d3d/shadowmask.h"

#include "model_fixture.h"
#include "render/d3d/d3dshadow.h"

class ShadowMaskTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        D3DShadow_Register();
        D3DShadow_SetLight(&tLight);
        D3DShadow_SetEnabled(1, 0.5f);
        MTP_LoadFile("common");
        CallMethod(MTP_GetInitModelsMethod());
        ptBox = MTP_GetVirModel("box1");
        Matrix3_Identity(&tOrientation);
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 0);
        TransContext tCamera{};
        Vector3d tAt{0, 0, -20000};
        TransContext_Build(&tCamera, &tOrientation, &tAt, 1.0f);
        TransContext_SetActive(&tCamera);
    }
    void TearDown() override {
        ShadowMask_Free(&tMask);
        ShadowMask_ClearQueue();
        RenderView_Free(&tView);
        D3DShadow_Unregister();
        ModelTest::TearDown();
    }
    Vector3 tLight{0.267261f, 0.534522f, 0.801784f};
    LODVirModel* ptBox = nullptr;
    Matrix3 tOrientation;
    ShadowMask tMask{};
    RenderView tView;
};

TEST_F(ShadowMaskTest, EachLevelKeepsItsLightFacingTriangles) {
    ASSERT_NE(ptBox, nullptr);
    ShadowMask_Build(&tMask, &tOrientation, ptBox);
    ASSERT_NE(tMask.ptIndexBuffer, nullptr);
    // Level 0 is two boxes, level 1 one: a light along a diagonal sees three sides of each.
    EXPECT_EQ(tMask.anFirstIndex[0], 0);
    EXPECT_EQ(tMask.anTriangles[0], 12);
    EXPECT_EQ(tMask.anFirstIndex[1], 36);
    EXPECT_EQ(tMask.anTriangles[1], 6);
    // Without shadows no mask is made.
    D3DShadow_SetEnabled(0, 0.5f);
    ShadowMask_Build(&tMask, &tOrientation, ptBox);
    EXPECT_EQ(tMask.ptIndexBuffer, nullptr);
    Vector3d tAt{0, 0, 0};
    ShadowMask_Queue(ptBox, &tMask, &tAt, &tOrientation, 0);
    EXPECT_EQ(ShadowMask_GetQueueCount(), 0);
}

TEST_F(ShadowMaskTest, AQueuedMaskWritesZeroIntoTheStencilOnItsLevelsTriangles) {
    ShadowMask_Build(&tMask, &tOrientation, ptBox);
    Vector3d tAt{0, 0, 0};
    ShadowMask_Queue(ptBox, &tMask, &tAt, &tOrientation, 1);
    ASSERT_EQ(ShadowMask_GetQueueCount(), 1);
    D3D8_ClearCalls();
    ShadowMask_DrawQueued();
    std::vector<D3D8Call> atDraws = Calls(D3D8OP_DRAWINDEXED);
    ASSERT_EQ(atDraws.size(), 1u);
    EXPECT_EQ(atDraws[0].d, 36u);  // the first index of level 1
    EXPECT_EQ(atDraws[0].e, 6u);
    uint32 nPass = 0;
    for (const D3D8Call& c : D3D8_GetCalls()) {
        if (c.eOp == D3D8OP_SETRENDERSTATE && c.a == D3DRS_STENCILPASS) nPass = c.b;
    }
    EXPECT_EQ(nPass, (uint32)D3DSTENCILOP_REPLACE);
    ShadowMask_ClearQueue();
    EXPECT_EQ(ShadowMask_GetQueueCount(), 0);
}
