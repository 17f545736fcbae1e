// Transformation contexts: the projection and view the Direct3D mode gives the device, points
// projected to the screen, the depth layers and the near plane.
#include <cmath>

#include "render_fixture.h"

// Builds transformation contexts from a camera and checks what becomes of them: screen points,
// device matrices, depth ranges and the order of queued work. Build makes a context,
// TransContext_SetActive or a flushed render queue hands it to the device, and the tests then
// search the device's call record for the transforms and viewports left there. The record keeps
// growing, so it is cleared just before the step under test.
class TransContextTest : public RenderTest {
protected:
    void SetUp() override {
        Open();
        SetMode(640, 480);
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        // Makes this the current view, from which Build, with no screen argument of its own, gets
        // scale and centre.
        RenderView_Queue(&tView, 0);
    }
    void TearDown() override {
        RenderView_Free(&tView);
        RenderTest::TearDown();
    }
    // A camera at the position looking along +y with x to the right and z down... as its axes say.
    TransContext Build(float vTan, const Vector3d& tPosition) {
        // Columns are the camera's right, down and forward axes: (1,0,0), (0,0,-1), (0,1,0).
        Matrix3 tOrientation{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
        TransContext tContext{};
        TransContext_Build(&tContext, &tOrientation, &tPosition, vTan);
        return tContext;
    }
    // Keeps overwriting its hit, so the last matching call wins: the matrix the device ends up
    // with. Null if there was none. The pointer leads into the record, so use it before the record
    // is cleared.
    const D3D8Call* LastTransform(D3DTRANSFORMSTATETYPE eState) {
        const D3D8Call* ptFound = nullptr;
        for (const D3D8Call& tCall : D3D8_GetCalls())
            if (tCall.eOp == D3D8OP_SETTRANSFORM && tCall.a == (uint32_t)eState) ptFound = &tCall;
        return ptFound;
    }
    RenderView tView;
};

// With a tangent of 1 the half width gives the scale, 320 / 1. The vertical tangent is 480 / 640 =
// 0.75, and 240 / 0.75 is again 320, so pixels are square.
TEST_F(TransContextTest, BuildTakesTheScreenFromTheCurrentView) {
    TransContext tContext = Build(1.0f, Vector3d{0, 0, 0});
    EXPECT_EQ(tContext.vScaleX, 320.0f);
    EXPECT_EQ(tContext.vScaleY, 320.0f);  // a 4:3 mode
    EXPECT_EQ(tContext.vCentreX, 320.0f);
    EXPECT_FLOAT_EQ(tContext.vTanY, 0.75f);
    EXPECT_EQ(tContext.nLayer, 1);
    EXPECT_EQ(tContext.isWorldVisible, 1);
    EXPECT_EQ(tContext.afAxes[3], 0.0f);  // the down axis (0, 0, -1) is row 1
    EXPECT_EQ(tContext.afAxes[5], -1.0f);
    TransContext_SetActive(&tContext);
    // One unit right at depth 1 lies on the edge of the view: x = 320 + 1 / 1 * 320 = 640, while y
    // stays at the centre.
    const float avCamera[3] = {1, 0, 1};
    float avScreen[2];
    TransContext_ProjectCameraPoint(avCamera, avScreen);
    EXPECT_EQ(avScreen[0], 640.0f);
    EXPECT_EQ(avScreen[1], 240.0f);
}

// Relative to the camera tAhead is (1024, 4096, 512), so x = 320 + 0.25 * 320 = 400 and y = 240 -
// 0.125 * 320 = 200. Height is subtracted because screen y grows downward.
TEST_F(TransContextTest, AWorldPointProjectsWhereTheCameraSeesIt) {
    TransContext tContext = Build(1.0f, Vector3d{1000, 2000, 3000});
    float x = 0, y = 0, vDepth = 0;
    // 4096 ahead, 1024 to the right and 512 up.
    const Vector3d tAhead{2024, 6096, 3512}, tBeside{1500, 2000, 3000}, tBehind{1000, 1000, 3000};
    EXPECT_EQ(TransContext_ProjectPoint(&tAhead, &x, &y, &tContext, &vDepth), 1);
    EXPECT_EQ(vDepth, 4096.0f);
    EXPECT_FLOAT_EQ(x, 320.0f + 1024.0f / 4096.0f * 320.0f);
    EXPECT_FLOAT_EQ(y, 240.0f - 512.0f / 4096.0f * 320.0f);
    // On the camera plane or behind: nothing, and the screen is left alone.
    x = y = -1;
    // tBeside differs from the camera only in x, so its depth is exactly 0; tBehind has depth
    // -1000. Neither can be divided by to get a screen point.
    EXPECT_EQ(TransContext_ProjectPoint(&tBeside, &x, &y, &tContext, &vDepth), 0);
    EXPECT_EQ(TransContext_ProjectPoint(&tBehind, &x, &y, &tContext, &vDepth), 0);
    EXPECT_EQ(x, -1.0f);
}

// Layer 0 ends at 0.05 and layer 1 begins at 0.06, so layer 0 gets the smaller depth values
// whatever the distances. Layer 2 is pinned to the far end and layer 3 spans the whole range.
TEST_F(TransContextTest, ApplyGivesTheDeviceProjectionViewAndTheLayersDepthRange) {
    TransContext tContext = Build(1.0f, Vector3d{0, 0, 0});
    struct Case {
        int32 nLayer;
        float vMinZ, vMaxZ;
    };
    for (const Case& tCase : {Case{0, 0.0f, 0.05f}, Case{1, 0.06f, 1.0f}, Case{2, 1.0f, 1.0f}, Case{3, 0.0f, 1.0f}}) {
        SCOPED_TRACE(tCase.nLayer);
        tContext.nLayer = tCase.nLayer;
        D3D8_ClearCalls();
        TransContext_SetActive(&tContext);
        const D3D8Call* ptViewport = nullptr;
        for (const D3D8Call& tCall : D3D8_GetCalls())
            if (tCall.eOp == D3D8OP_SETVIEWPORT) ptViewport = &tCall;
        ASSERT_NE(ptViewport, nullptr);
        EXPECT_EQ(ptViewport->c, 640u);
        EXPECT_EQ(ptViewport->f, tCase.vMinZ);
        EXPECT_EQ(ptViewport->g, tCase.vMaxZ);
    }
    // The loop left layer 3 in the context; the values below belong to layer 1, whose near plane
    // is 0.4096.
    tContext.nLayer = 1;
    D3D8_ClearCalls();
    TransContext_SetActive(&tContext);
    const D3DMATRIX& tProjection = LastTransform(D3DTS_PROJECTION)->tMatrix;
    const TransContextLayer* ptLayer = TransContext_GetLayer(1);
    // Depth comes out as 0 at the near plane, since near * vQ - vQ * near = 0, and as 1 at the far
    // plane after the division by w. The 1 in m[2][3] puts the camera depth into w.
    float vQ = ptLayer->vFar / (ptLayer->vFar - ptLayer->vNear);
    EXPECT_FLOAT_EQ(tProjection.m[0][0], 1.0f);  // vTanX again from vTanY: 0.75 * 4 / 3
    // Negative because the camera's second axis points down while clip space has y up.
    EXPECT_FLOAT_EQ(tProjection.m[1][1], -1.0f / 0.75f);
    EXPECT_FLOAT_EQ(tProjection.m[2][2], vQ);
    EXPECT_EQ(tProjection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(tProjection.m[3][2], -vQ * 0.4096f);
    const D3DMATRIX& tViewMatrix = LastTransform(D3DTS_VIEW)->tMatrix;
    EXPECT_EQ(tViewMatrix.m[1][2], 1.0f);  // world y is the camera's forward axis
    EXPECT_EQ(tViewMatrix.m[2][1], -1.0f);
    EXPECT_EQ(tViewMatrix.m[3][0], 0.0f);
    EXPECT_EQ(tViewMatrix.m[3][3], 1.0f);
    tContext.nLayer = 4;
    EXPECT_NE(FatalOf([&] { TransContext_SetActive(&tContext); }).find("Invalid layer"), std::string::npos);
}

TEST_F(TransContextTest, TheNearPlaneMovesLayerOneAndReappliesTheContext) {
    TransContext tContext = Build(1.0f, Vector3d{0, 0, 0});
    TransContext_SetActive(&tContext);
    D3D8_ClearCalls();
    // The request is in world units and the layer stores a thousandth of it, 4.096. The -1 makes
    // sure that the 0 read back later was written by the method.
    TransContextNearPlane tRequest{4096.0f, -1};
    RenderMode_CallLive(TransContext_GetNearPlaneMethod(), &tRequest);
    EXPECT_FLOAT_EQ(TransContext_GetLayer(1)->vNear, 4.096f);
    EXPECT_EQ(TransContext_GetWorldNear(1), 4096.0f);
    EXPECT_EQ(tRequest.is16BitDepth, 0);
    // Nothing here activates the context again, so a projection in the cleared record must come
    // from the method.
    const D3D8Call* ptProjection = LastTransform(D3DTS_PROJECTION);
    ASSERT_NE(ptProjection, nullptr);
    float vQ = TransContext_GetLayer(1)->vFar / (TransContext_GetLayer(1)->vFar - 4.096f);
    EXPECT_FLOAT_EQ(ptProjection->tMatrix.m[3][2], -vQ * 4.096f);
    // Layers belong to no single context, so the moved near plane is put back for the tests that
    // count on 0.4096.
    TransContext_InitLayers();
}

TEST_F(TransContextTest, AQueuedContextRunsBeforeTheListsEarlierNodes) {
    // The scene's node leaves a mark in the device's record.
    int32 nMethod = RenderMode_CreateMethod("Scene");
    // A call with a null pointer leaves no mark, so it cannot be mistaken for the scene's node
    // being run.
    RenderMode_SetMethodAll(nMethod, [](void* px) -> int32 {
        if (px) Direct3D_GetDevice()->SetRenderState(D3DRS_FOGENABLE, 0);
        return 0;
    });
    RenderMode_Deselect();
    RenderMode_Select(Direct3D_GetRenderMode());
    RenderView_Queue(&tView, 1);
    RenderNode* ptScene = static_cast<RenderNode*>(RenderQueue_Alloc((int32)sizeof(RenderNode)));
    ptScene->nMethod = nMethod;
    RenderQueue_AddNode(1, ptScene);
    TransContext tContext = Build(1.0f, Vector3d{0, 0, 0});
    uint32 nChanges = TransContext_GetChangeCount();
    // Queued after the scene's node, yet it must take effect first, or that node would run under
    // the previous projection.
    TransContext_Queue(&tContext);
    D3D8_ClearCalls();
    RenderQueue_Flush();
    EXPECT_EQ(TransContext_GetChangeCount(), nChanges + 1);
    // With both at -1, a missing projection fails the first check and a missing mark the second,
    // as -1 is below any real index.
    int nProjection = -1, nMark = -1;
    for (size_t i = 0; i < D3D8_GetCalls().size(); i++) {
        const D3D8Call& tCall = D3D8_GetCalls()[i];
        if (tCall.eOp == D3D8OP_SETTRANSFORM && tCall.a == (uint32_t)D3DTS_PROJECTION) nProjection = (int)i;
        if (tCall.eOp == D3D8OP_SETRENDERSTATE && tCall.a == (uint32_t)D3DRS_FOGENABLE) nMark = (int)i;
    }
    ASSERT_GE(nProjection, 0);
    EXPECT_LT(nProjection, nMark);
    RenderMode_FreeMethod(nMethod);
}
