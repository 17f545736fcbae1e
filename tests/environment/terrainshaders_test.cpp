// The terrain's device side on the null backend: the frame's batches become indexed draws of the
// right passes and counts, the layer constants give one repeat per "Texture scale" metres, the
// weight streams are discarded once a frame, and the default-pool buffers go with a lost device
// and come back after the reset.
#include "terrain_device.h"
#include "render/d3d/d3dstate.h"

class TerrainShadersTest : public TerrainDeviceTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        ASSERT_TRUE(OpenDevice("null"));
        // The 1024 x 1024 hills over 4096 m, two materials (blocks of 64 samples).
        ptTerrain = Load(TerrainLevel(0, 0, 0, 4096,
                                      MapLine(7, 1024, 1024, 0, 0, 4096, 4096) + ",\n  " + MaterialLine(0, 0, "", 16) +
                                          ",\n  " + MaterialLine(1, 1, "", 40)));
        ASSERT_NE(ptTerrain, nullptr);
        ptTerrain->isLightmapOutdated = 0;
        D3D8_ClearCalls();
    }
    Terrain* ptTerrain = nullptr;
};

TEST_F(TerrainShadersTest, BatchesBecomeIndexedDrawsOfTheirPasses) {
    TerrainDrawRecord t = LookDown(ptTerrain, 300);
    t.vTanHalfX = t.vTanHalfY = 4.0f;
    DrawFrame(&t);
    const TerrainRenderStats* s = TerrainRender_GetStats();
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), s->nBatchesDrawn);
    int32 nTriangles = 0, anPass[4] = {};
    DWORD nShader = 0;
    for (const D3D8Call& c : D3D8_GetCalls()) {
        if (c.eOp == D3D8OP_SETVERTEXSHADER) nShader = c.a;
        if (c.eOp != D3D8OP_DRAWINDEXED) continue;
        EXPECT_EQ(c.a, (uint32_t)D3DPT_TRIANGLELIST);
        EXPECT_LE(c.e * 3, (uint32_t)TERRAINRENDER_BATCH_INDICES);
        nTriangles += (int32)c.e;
        anPass[nShader == TerrainShaders_GetShader(6) ? 3 : 1]++;
    }
    EXPECT_EQ(nTriangles, s->anPassTriangles[1] + s->anPassTriangles[2] + s->anPassTriangles[3]);
    EXPECT_EQ(s->anPassTriangles[3], s->nTriangles);
    EXPECT_GT(anPass[1], 0);
    EXPECT_GT(anPass[3], 0);
    // Two materials: two weight streams of 30,000 floats.
    EXPECT_EQ(TerrainAlphaStreams_GetCount(), 2);
}

// The terrain sets streams, shader, textures and states on the device itself: afterwards the
// renderer's state groups name no setter as applied, so the next mesh applies its own again (it
// would otherwise keep the terrain's depth writes off or its buffers).
TEST_F(TerrainShadersTest, TheRenderersStateGroupsAreForgottenAfterTheTerrain) {
    // The display of the start-up made the renderer's state groups.
    for (int32 e = 0; e < D3DGROUPS; e++) Direct3D_GetStateGroup((D3DStateGroupId)e)->nCurrent = 3;
    TerrainDrawRecord t = LookDown(ptTerrain, 300);
    DrawFrame(&t);
    for (int32 e = 0; e < D3DGROUPS; e++) EXPECT_EQ(Direct3D_GetStateGroup((D3DStateGroupId)e)->nCurrent, -1) << e;
}

TEST_F(TerrainShadersTest, LayerConstantsRepeatTheTextureEveryTextureScaleMetres) {
    TerrainDrawRecord t = LookDown(ptTerrain, 300);
    DrawFrame(&t);
    std::vector<float> avC11;
    for (const D3D8Call& c : D3D8_GetCalls())
        if (c.eOp == D3D8OP_SETVSCONSTANT && c.a == 11) avC11.push_back(c.f);
    // Material 0 repeats every 16 m, material 1 every 40 m; the light-map pass sets the map's
    // corner (-2048 m) instead.
    auto has = [&](float v) { return std::find(avC11.begin(), avC11.end(), v) != avC11.end(); };
    EXPECT_TRUE(has((float)(1.0 / (16 * 4096.0))));
    EXPECT_TRUE(has((float)(1.0 / (40 * 4096.0))));
    EXPECT_TRUE(has(-2048.0f * 4096.0f));
    // c0-c3 and c14 are the transform: four rows, then the translation.
    float aav[4][4];
    ptDevice->GetVertexShaderConstant(0, aav, 4);
    for (int k = 0; k < 4; k++)
        for (int r = 0; r < 3; r++) EXPECT_EQ(aav[k][r], t.aavClip[r][k]);
}

TEST_F(TerrainShadersTest, WeightStreamsAreDiscardedOnceAFrame) {
    TerrainDrawRecord t = LookDown(ptTerrain, 300);
    t.vTanHalfX = t.vTanHalfY = 4.0f;
    std::map<const void*, std::vector<uint32_t>> tLocks;  // buffer: lock flags in order
    DrawFrame(&t);
    for (const D3D8Call& c : D3D8_GetCalls())
        if (c.eOp == D3D8OP_LOCKVB && c.b <= (uint32_t)TERRAINSHADERS_WEIGHT_BYTES && c.p) tLocks[c.p].push_back(c.c);
    int nStreams = 0;
    for (const auto& [p, anFlags] : tLocks) {
        if (anFlags.empty() || anFlags[0] != D3DLOCK_DISCARD) continue;
        nStreams++;
        for (size_t i = 1; i < anFlags.size(); i++) EXPECT_EQ(anFlags[i], (uint32_t)D3DLOCK_NOOVERWRITE);
    }
    EXPECT_EQ(nStreams, 2);
}

TEST_F(TerrainShadersTest, BuffersGoWithALostDeviceAndComeBackAfterTheReset) {
    EXPECT_TRUE(TerrainShaders_Exist());
    D3DPRESENT_PARAMETERS tParams = scenes::Params(nullptr);
    // The platform refuses a reset while default-pool buffers live.
    EXPECT_NE(ptDevice->Reset(&tParams), D3D_OK);
    TerrainShaders_Release();
    EXPECT_FALSE(TerrainShaders_Exist());
    TerrainDrawRecord t = LookDown(ptTerrain, 300);
    D3D8_ClearCalls();
    DrawFrame(&t);  // nothing to draw with: the frame is skipped
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    EXPECT_EQ(ptDevice->Reset(&tParams), D3D_OK);
    TerrainShaders_CreateOn(ptDevice);
    EXPECT_TRUE(TerrainShaders_Exist());
    DrawFrame(&t);
    EXPECT_GT(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
}

// A batch of one vertex (100 ... 100) draws a range of one vertex and uploads four bytes of
// weights; the light-map pass of the same batch needs no material.
TEST_F(TerrainShadersTest, ABatchOfOneVertexUploadsOneWeight) {
    TerrainDrawRecord t = LookDown(ptTerrain, 300);
    t.vTanHalfX = t.vTanHalfY = 4.0f;
    DrawFrame(&t);
    ASSERT_GT(TerrainRender_GetMesh()->nVertices, 100);
    TerrainRender_BeginDeviceFrame(&t);
    D3D8_ClearCalls();
    const uint16 an[3] = {100, 100, 100};
    TerrainBatch tBatch = {0, 3, 1, 0, 0, 100, 100, 1};
    TerrainRender_DrawBatchOnDevice(&tBatch, an, &t);
    bool isWeightLock = false;
    for (const D3D8Call& c : D3D8_GetCalls()) {
        if (c.eOp == D3D8OP_LOCKVB && c.a == 400 && c.b == 4) isWeightLock = c.c == D3DLOCK_DISCARD;
        if (c.eOp == D3D8OP_DRAWINDEXED) {
            EXPECT_EQ(c.b, 100u);  // lowest vertex
            EXPECT_EQ(c.c, 1u);    // one vertex
            EXPECT_EQ(c.e, 1u);    // one triangle
        }
    }
    EXPECT_TRUE(isWeightLock);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 1);
    // A layer batch of a material the record does not have is dropped.
    TerrainBatch tStray = {0, 3, 2, 7, 0, 100, 100, 1};
    TerrainRender_DrawBatchOnDevice(&tStray, an, &t);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 1);
    TerrainBatch tLight = {0, 3, 3, 0, 0, 100, 100, 1};
    TerrainRender_DrawBatchOnDevice(&tLight, an, &t);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 2);
    TerrainRender_EndDeviceFrame();
}
