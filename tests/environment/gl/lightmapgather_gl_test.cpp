// Light probes rendered through the gl backend: in an empty world without a sun every probe gives
// half the ambient colour; a self-lit room in front of the probe raises it, and the same room as
// a plain occluder leaves it where it was.
#include "environment/lightmapgather.h"

#include "environment/lightmap.h"
#include "render/gl/meshdraw_gl_fixture.h"
#include "world/modelobj_fixture.h"

namespace {

class LightmapGatherGlTest : public ModelObjTest {
protected:
    HWND hWnd = nullptr;
    LightmapBuffer* ptBuffer = nullptr;
    const Matrix3 tAhead{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};  // looking along +z
    const float avAmbient[3] = {0.5f, 0.4f, 0.2f};

    void SetUp() override {
        hWnd = RenderTest_OpenGlWindow("LightmapGatherGlTest");
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        zBackend = "gl";
        ModelObjTest::SetUp();
        if (IsSkipped()) return;
        Lightmap_Init();
        ptBuffer = Lightmap_NewBuffer(LIGHTMAP_PROBE_RESOLUTION);
    }
    void TearDown() override {
        if (hWnd) {
            if (ptWorld) {
                Lightmap_FreeBuffer(ptBuffer);
                Lightmap_Shutdown();
            }
            ModelObjTest::TearDown();
        }
        RenderTest_CloseGlWindow(hWnd, "LightmapGatherGlTest");
    }
    // One probe at the origin looking along +z.
    uint32 Probe() {
        uint32 n = 0;
        Vector3d tAt{0, 0, 0};
        EXPECT_EQ(Lightmap_BeginGather(avAmbient, LIGHTMAP_PROBE_RESOLUTION, ptRoot, 1.0f, 1.0f, 100.0f, 0.1f,
                                       ptBuffer->avFront.data(), ptBuffer->avSide.data(), 1, nullptr),
                  1);
        Lightmap_GatherAt(&tAhead, &n, &tAt);
        Lightmap_EndGather(0);
        return n;
    }
    static int Sum(uint32 n) { return (int)((n >> 16) & 0xFF) + (int)((n >> 8) & 0xFF) + (int)(n & 0xFF); }
};

TEST_F(LightmapGatherGlTest, EmptyWorldGivesHalfTheAmbient) {
    if (IsSkipped()) return;
    EXPECT_EQ(Probe(), 0xFF3F3219u);
}

TEST_F(LightmapGatherGlTest, SelfLitRoomRaisesTheLightAndAPlainOneDoesNot) {
    if (IsSkipped()) return;
    Rigid("room", 0, 0, 6);
    ModelFileMesh* ptMesh = const_cast<ModelFileMesh*>(&ModelObj_GetFirstHeader(MTP_GetVirModel("room"))->tFile);
    ASSERT_EQ(ptMesh->eType, MODELFILE_MESH_LIGHTMAP);
    EXPECT_EQ(Probe(), 0xFF3F3219u);  // black occluders under a black sky
    for (ModelFileRecord& r : ptMesh->atRecord) r.nByte1 = 255;
    uint32 nLit = Probe();
    for (ModelFileRecord& r : ptMesh->atRecord) r.nByte1 = 0;
    EXPECT_GT(Sum(nLit), Sum(0xFF3F3219u) + 10) << std::hex << nLit;
}

}  // namespace
