// Mesh methods and draw preparation, mipmap control and object transforms: the level-of-detail
// choice with explicit and automatic distances, texture-animation state, magic vertices, the view
// cache behind the frustum test, the texture bias only in the Direct3D mode, and the clip planes
// of the outdoor rectangles.
#include <cmath>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "base/objectvector.h"
#include "base/rgx.h"
#include "model_fixture.h"
#include "render/mipmapcontrol.h"
#include "render/objecttransform.h"

namespace {

class MeshMethodsTest : public ModelTest {
protected:
    // On to the mipmap control's type, past the parameter and task-file modules.
    MeshMethodsTest() { zLastRow = "MipMapControl_RegisterTaskType"; }
    void SetUp() override {
        ModelTest::SetUp();
        RenderView_Init(&tView, 2);
        RenderViewRect tRect{0, 0, 640, 480};
        RenderView_SetViewport(&tView, &tRect);
        RenderView_Queue(&tView, 0);
        // A camera at the origin looking along +z with x right and y down, a 90 degree view.
        Matrix3 tOrientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vector3d tPosition{0, 0, 0};
        TransContext_Build(&tContext, &tOrientation, &tPosition, 1.0f);
        TransContext_SetActive(&tContext);
    }
    void TearDown() override {
        RenderView_Free(&tView);
        ModelTest::TearDown();
    }
    RenderView tView;
    TransContext tContext{};
};

// A slot of n levels whose meshes have the given vertex counts.
struct MadeModel {
    LODVirModel tSlot{};
    std::vector<MeshHeader> atHeader;
    std::vector<MTPMesh> atMesh;
    std::vector<MTPVirModelInstance> atInstance;
    explicit MadeModel(std::vector<uint32> anVertices) {
        size_t n = anVertices.size();
        atHeader.resize(n), atMesh.resize(n), atInstance.resize(n);
        for (size_t i = 0; i < n; i++) {
            atHeader[i].tFile.nHeaderVertices = anVertices[i];
            atMesh[i].ptHeader = &atHeader[i];
            atInstance[i].ptMesh = &atMesh[i];
            tSlot.aptLod[i] = &atInstance[i];
        }
        tSlot.nLod = (int16)n;
    }
};

TEST_F(MeshMethodsTest, ExplicitDistancesChooseTheLevel) {
    MadeModel t4({400, 200, 100, 50});
    t4.tSlot.isExplicitLod = 1;
    const float avSkip[5] = {0, 1000, 2000, 3000, 10000};
    memcpy(t4.tSlot.avLodDistance, avSkip, sizeof(avSkip));
    MadeModel t2({400, 200});
    t2.tSlot.isExplicitLod = 1;
    memcpy(t2.tSlot.avLodDistance, avSkip, sizeof(avSkip));
    MadeModel tNear({400, 200, 100});
    tNear.tSlot.isExplicitLod = 1;
    const float avNear[5] = {500, 1000, 2000, 3000, 10000};
    memcpy(tNear.tSlot.avLodDistance, avNear, sizeof(avNear));
    struct Case {
        const LODVirModel* ptModel;
        float vDepth;
        int32 nLevel;
    } atCases[] = {
        {&t4.tSlot, 10, 1},  // a first distance of 0 skips level 0, however near
        {&t4.tSlot, 1500, 2},    {&t4.tSlot, 9000, 3},  {&t4.tSlot, 10100, 3}, {&t4.tSlot, 10200, -1},
        {&t2.tSlot, 10, 1},  // fewer than 3 levels start at the last
        {&tNear.tSlot, 100, 0},  {&tNear.tSlot, 700, 1}, {&tNear.tSlot, 5000, 2},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.vDepth);
        EXPECT_EQ(MeshDraw_SelectLod(c.ptModel, c.vDepth, 100.0f, 1.0f, 0), c.nLevel);
    }
    EXPECT_EQ(MeshDraw_SelectLod(nullptr, 1e9f, 1, 1, 0), 0);
}

TEST_F(MeshMethodsTest, AutomaticChoiceAndTheCutOff) {
    MeshLodSettings* ptLod = MeshDraw_GetLodSettings();
    MeshLodSettings tOld = *ptLod;
    *ptLod = MeshLodSettings{0.0f, 1.0f, 0.001f, 0.001f, 10.0f, 10.0f};
    // One level: drawn up to the cut-off (10 x the radius behind its near distance), not beyond.
    MadeModel tOne({100});
    EXPECT_EQ(MeshDraw_SelectLod(&tOne.tSlot, 50.0f, 100.0f, 1.0f, 0), 0);  // inside the sphere
    EXPECT_EQ(MeshDraw_SelectLod(&tOne.tSlot, 1099.0f, 100.0f, 1.0f, 0), 0);
    EXPECT_EQ(MeshDraw_SelectLod(&tOne.tSlot, 1101.0f, 100.0f, 1.0f, 0), -1);
    // Two levels of 100 and 50 vertices: t0 = 1 / (100 x 0.001) = 10, t1 = 2.5; level 0 while
    // 10 <= 1 / v, level 1 while 2.5 <= 1 / v, then the last level up to the cut-off.
    MadeModel tTwo({100, 50});
    *ptLod = MeshLodSettings{0.0f, 1.0f, 0.001f, 0.001f, 1e9f, 1e9f};
    EXPECT_EQ(MeshDraw_SelectLod(&tTwo.tSlot, 100.05f, 100.0f, 1.0f, 0), 0);
    EXPECT_EQ(MeshDraw_SelectLod(&tTwo.tSlot, 100.3f, 100.0f, 1.0f, 0), 1);
    *ptLod = tOld;
}

TEST_F(MeshMethodsTest, TextureAnimationStateAndMeshData) {
    MTP_LoadFile("common");
    MTPVirModelInstance* ptBox = MTP_FindVirModelInstance("box1");
    EXPECT_EQ(MeshDraw_GetTextureAnimCount(ptBox), 0);
    EXPECT_EQ(MeshDraw_GetTextureAnimStateSize(ptBox), 0);
    // A mesh with one animation of slot 0 between the instance's two materials.
    ModelFileTextureAnim tData{0, 2, {0, 1}};
    MTPMesh tMesh{ptBox->ptMesh->ptHeader, 0, {TextureAnim{2, 0, 0, nullptr, &tData}}};
    Texture atTexture[2]{};
    MTPVirModelInstance tInstance{"anim", &tMesh, {&atTexture[0], &atTexture[1]}, {nullptr, nullptr}, 2};
    EXPECT_EQ(MeshDraw_GetTextureAnimStateSize(&tInstance), 4);
    int32 nState = 1;
    MeshDraw_LoadTextureAnimState(&tInstance, &nState);
    MeshDraw_ApplyTextureAnims(&tInstance);
    EXPECT_EQ(tInstance.aptTexture[0], &atTexture[1]);
    MeshDraw_RestoreTextureAnims(&tInstance);
    EXPECT_EQ(tInstance.aptTexture[0], &atTexture[0]);
    MeshDraw_SetTextureAnimSource(&tInstance, 0, 7);  // outside the materials: left alone
    MeshDraw_SaveTextureAnimState(&tInstance, &nState);
    EXPECT_EQ(nState, 7);
    MeshDraw_ApplyTextureAnims(&tInstance);
    EXPECT_EQ(tInstance.aptTexture[0], &atTexture[0]);
    MeshDraw_LoadTextureAnimState(&tInstance, nullptr);

    // Magic vertices: an index equal to the count gives (0, 0, 0).
    MeshHeader tHeader{"magic", 1, {}, nullptr};
    tHeader.tFile.nMagic = 1;
    tHeader.tFile.avMagic = {1, 2, 3, 0};
    float t[3];
    MeshDraw_GetMagicVertex(&tHeader, 0, t);
    EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{1, 2, 3}));
    MeshDraw_GetMagicVertex(&tHeader, 1, t);
    EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(MeshDraw_GetModelRadius(nullptr), 1.0f);
    EXPECT_EQ(MeshDraw_GetModelRadius(MTP_GetVirModel("box2")),
              MTP_FindModelResource("box2")->ptHeader->tFile.vModelRadius);
    EXPECT_EQ(MeshDraw_GetAttachment(ptBox, 0), nullptr);
}

// Two clip rectangles in one frame: each test sees the planes of its own rectangle.
TEST_F(MeshMethodsTest, ViewCacheFollowsTheClipRectangle) {
    const float tCentre[3] = {-200.0f, 0.0f, 1000.0f};  // left of the middle, 1000 units ahead
    int32 isInside = -1;
    EXPECT_EQ(MeshDraw_RefreshViewCache(tCentre, 10.0f, &isInside), 0);
    EXPECT_EQ(isInside, 1);
    EXPECT_NEAR(MeshDraw_GetViewCache()->akSlope[0], -1.0f, 1e-6f);
    // The right half of the screen as a portal's rectangle: the sphere is outside.
    RenderViewPoint tTopLeft{320, 0}, tBottomRight{640, 480};
    RenderView_SetClipRect(&tView, &tTopLeft, &tBottomRight);
    RenderView_Queue(&tView, 0);
    EXPECT_EQ(MeshDraw_RefreshViewCache(tCentre, 10.0f, &isInside), 1);
    EXPECT_NEAR(MeshDraw_GetViewCache()->akSlope[0], 0.0f, 1e-6f);
    // Behind the camera, and beyond the far distance.
    const float tBehind[3] = {0, 0, -1000};
    EXPECT_EQ(MeshDraw_RefreshViewCache(tBehind, 10.0f, nullptr), 1);
    // Closer than its radius plus 409.6: never fully inside.
    RenderViewPoint tAll{0, 0};
    RenderView_SetClipRect(&tView, &tAll, &tBottomRight);
    RenderView_Queue(&tView, 0);
    const float tClose[3] = {0, 0, 500};
    EXPECT_EQ(MeshDraw_RefreshViewCache(tClose, 100.0f, &isInside), 0);
    EXPECT_EQ(isInside, 0);
}

TEST_F(MeshMethodsTest, MipMapBiasOnlyInTheDirect3DMode) {
    ParamList* ptList = TaskParams_GetList(MipMapControl_GetType());
    ASSERT_NE(ptList, nullptr);
    QTask* ptTask = QTask_New(nullptr, MipMapControl_GetType(), nullptr, __FILE__, __LINE__);
    ASSERT_NE(ptTask, nullptr);
    EXPECT_EQ(reinterpret_cast<MipMapControl*>(ptTask)->vLodBiasStandard, 0.9f);
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(ptTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    std::vector<D3D8Call> at = Calls(D3D8OP_SETSTAGESTATE);
    ASSERT_EQ(at.size(), 1u);
    float v = 0.9f;
    uint32 nBits;
    memcpy(&nBits, &v, 4);
    EXPECT_EQ(at[0].b, (uint32)D3DTSS_MIPMAPLODBIAS);
    EXPECT_EQ(at[0].c, nBits);
    RenderMode_Select(Display_GetOffscreenMode());
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(ptTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_SETSTAGESTATE), 0);
    RenderMode_Select(Direct3D_GetRenderMode());
    QTask_Delete(ptTask);
}

TEST_F(MeshMethodsTest, FullViewRectangleGivesTheFrustumSides) {
    QObjectVector* ptList = QObjectVector_New(16, 4, 2, 2, 1);
    float* pv = static_cast<float*>(QObjectVector_Add(ptList));
    const float avFull[4] = {0, 0, 640, 480};
    memcpy(pv, avFull, sizeof(avFull));
    pv = static_cast<float*>(QObjectVector_Add(ptList));
    const float avFlat[4] = {100, 100, 100, 200};  // no width
    memcpy(pv, avFlat, sizeof(avFlat));
    ObjectTransform_SetOutdoorView(ptList, avFull);
    ObjectTransform_TransformList(ptList);
    EXPECT_EQ(ObjectTransform_GetPlaneCount(), 4);
    EXPECT_EQ(ObjectTransform_GetRectangleCount(), 2);
    // A view 90 degrees wide and 480 / 640 of that high: the side planes of the frustum, x = +-z
    // and y = +-0.75 z, with unit normals (+-0.707, 0, -0.707) and (0, +-0.8, -0.6).
    const ObjectTransformPlaneSet* ptSet = ObjectTransform_GetPlaneSet(0);
    const float avExpected[4][3] = {{0.7071f, 0, 0.7071f}, {0, 0.8f, 0.6f}, {0.7071f, 0, 0.7071f}, {0, 0.8f, 0.6f}};
    for (int i = 0; i < 4; i++) {
        const float* n = ptSet->atPlane[i].tNormal;
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(std::fabs(n[k]), avExpected[i][k], 1e-3f);
    }
    // Left and right lean apart, as do top and bottom (the corner order gives top and bottom the
    // same y sign, so their z signs differ).
    EXPECT_LT(ptSet->atPlane[0].tNormal[0] * ptSet->atPlane[2].tNormal[0], 0.0f);
    EXPECT_LT(ptSet->atPlane[1].tNormal[2] * ptSet->atPlane[3].tNormal[2], 0.0f);
    const float* nFlat = ObjectTransform_GetPlaneSet(1)->atPlane[1].tNormal;
    EXPECT_EQ(std::vector<float>(nFlat, nFlat + 3), (std::vector<float>{0, 0, 0}));
    Display_SwapBuffers();  // a new frame: nothing seen from inside
    EXPECT_EQ(ObjectTransform_GetRectangleCount(), 0);
    EXPECT_EQ(ObjectTransform_GetPlaneCount(), 0);
    EXPECT_EQ(ObjectTransform_GetOutdoorRectangles(), nullptr);
    QObjectVector_Delete(ptList);
}

TEST(RGXFindSiblingChunk, FindsAChunkOfTheChainAndStopsAtTheLast) {
    std::string zFile = ScratchFolder::Get(std::string(ZUL_RENDER_MODELS) + "/out/box2.mex");
    ASSERT_TRUE(RGX_CheckImage(zFile.data(), (int32)zFile.size()));
    const void* pxFirst = RGX_GetFirstChunk(zFile.data());
    EXPECT_EQ(RGX_FindSiblingChunk(pxFirst, MODELFILE_ID('M', 'E', 'S', 'H')), pxFirst);
    const void* pxRend = RGX_FindSiblingChunk(pxFirst, MODELFILE_ID('R', 'E', 'N', 'D'));
    ASSERT_NE(pxRend, nullptr);
    EXPECT_EQ(RGX_GetChunkId(pxRend), MODELFILE_ID('R', 'E', 'N', 'D'));
    EXPECT_EQ(RGX_FindSiblingChunk(pxRend, MODELFILE_ID('M', 'E', 'S', 'H')), nullptr);  // behind it
    EXPECT_EQ(RGX_FindSiblingChunk(pxFirst, MODELFILE_ID('N', 'O', 'N', 'E')), nullptr);
    EXPECT_EQ(RGX_FindSiblingChunk(nullptr, MODELFILE_ID('M', 'E', 'S', 'H')), nullptr);
}

}  // namespace
