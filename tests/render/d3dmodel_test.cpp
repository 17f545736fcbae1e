// Direct3D model loading on the null device: static vertex buffers and index buffers with the
// meshes' contents and formats, batches flushed at their limits, buffers refilled after a lost
// device and a mode change, bone influences, lightmap coordinates fitted to the device's sizes,
// and the texture filter chosen by the device's capabilities.
#include <cstring>

#include "model_fixture.h"

namespace {

using D3DModelTest = ModelTest;

// The bytes of a static buffer as the device holds them.
std::vector<uint8> BufferBytes(D3DStaticBuffer* ptBuffer) {
    BYTE* pn = nullptr;
    EXPECT_EQ(ptBuffer->ptVB->Lock(0, 0, &pn, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint8> an(pn, pn + ptBuffer->tDesc.Size);
    ptBuffer->ptVB->Unlock();
    return an;
}

// What a rigid mesh's vertices must be in its buffer: the file's, normals scaled to render units.
std::vector<float> ExpectedRigid(const ModelFileMesh& t) {
    std::vector<float> av = t.avVertex;
    for (size_t v = 0; v < t.nVertices; v++)
        for (size_t k = 3; k < 6; k++) av[8 * v + k] *= 0.001f;
    return av;
}

TEST_F(D3DModelTest, StaticAndIndexBuffersHoldTheMeshes) {
    MTPFile* ptCommon = MTP_LoadFile("common");
    MTP_LoadFile("level");
    EXPECT_EQ(Direct3DRender_GetStaticBufferCount(), 0);  // waiting in the batches
    CallMethod(MTP_GetInitModelsMethod());
    ASSERT_EQ(Direct3DRender_GetStaticBufferCount(), 2);
    D3DStaticBuffer* ptRigid = Direct3DRender_GetStaticBuffer(0);
    D3DStaticBuffer* ptLightmap = Direct3DRender_GetStaticBuffer(1);
    EXPECT_EQ(ptRigid->tDesc.FVF, 0x112u);
    EXPECT_EQ(ptLightmap->tDesc.FVF, 0x202u);
    EXPECT_EQ(ptRigid->tDesc.Pool, D3DPOOL_DEFAULT);
    EXPECT_TRUE(ptRigid->tDesc.Usage & D3DUSAGE_WRITEONLY);
    // Rigid meshes in load order: box1, box2, box4, cyl, then the level's barrel.
    std::vector<uint8> anRigid = BufferBytes(ptRigid);
    size_t nBytes = 0;
    for (const char* zName : {"box1", "box2", "box4", "cyl", "barrel"}) {
        SCOPED_TRACE(zName);
        MeshHeader* ptHeader = MTP_FindModelResource(zName)->ptHeader;
        D3DModelData* ptData = Direct3DRender_GetModelData(ptHeader);
        EXPECT_EQ(ptData->ptSource->ptStaticBuffer, ptRigid);
        EXPECT_EQ(ptData->ptSource->nBaseVertex * 32u, nBytes);
        std::vector<float> av = ExpectedRigid(ptHeader->tFile);
        ASSERT_LE(nBytes + av.size() * 4, anRigid.size());
        EXPECT_EQ(memcmp(&anRigid[nBytes], av.data(), av.size() * 4), 0);
        nBytes += av.size() * 4;
        // Its faces in a 16-bit managed index buffer of its own.
        ASSERT_NE(ptData->ptIndexBuffer, nullptr);
        D3DINDEXBUFFER_DESC tDesc;
        ptData->ptIndexBuffer->GetDesc(&tDesc);
        EXPECT_EQ(tDesc.Format, D3DFMT_INDEX16);
        EXPECT_EQ(tDesc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(tDesc.Size, ptHeader->tFile.nFaces * 6);
        BYTE* pn = nullptr;
        ptData->ptIndexBuffer->Lock(0, 0, &pn, D3DLOCK_READONLY);
        EXPECT_EQ(memcmp(pn, ptHeader->tFile.anIndex.data(), tDesc.Size), 0);
        ptData->ptIndexBuffer->Unlock();
    }
    EXPECT_EQ(nBytes, anRigid.size());
    const ModelFileMesh& tRoom = MTP_FindModelResource("room")->ptHeader->tFile;
    EXPECT_EQ(ptLightmap->tDesc.Size, tRoom.nVertices * 28);
    // The lamp is skinned from memory: no static buffer.
    EXPECT_EQ(Direct3DRender_GetModelData(MTP_FindModelResource("lamp")->ptHeader)->ptSource, nullptr);
    (void)ptCommon;
}

TEST_F(D3DModelTest, BuffersAreRefilledAfterALostDeviceAndAModeChange) {
    MTP_LoadFile("common");
    CallMethod(MTP_GetInitModelsMethod());
    std::vector<uint8> anBefore = BufferBytes(Direct3DRender_GetStaticBuffer(0));
    D3D8_ClearCalls();
    // The device is lost at a present and comes back at the next frame's reset.
    D3D8Null_InjectLostDevice();
    Display_SwapBuffers();
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsEvicted(), 0);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_RESET), 1);
    ASSERT_NE(Direct3DRender_GetStaticBuffer(0)->ptVB, nullptr);
    EXPECT_EQ(BufferBytes(Direct3DRender_GetStaticBuffer(0)), anBefore);
    // A display-mode change makes a new device: new buffers with the same contents.
    D3D8_ClearCalls();
    SetMode(800, 600);
    EXPECT_EQ(BufferBytes(Direct3DRender_GetStaticBuffer(0)), anBefore);
    // The dynamic index buffer, the sky dome's, one for each mesh.
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATEIB), 1 + 1 + 6);
    const MeshHeader* ptBox = MTP_FindModelResource("box1")->ptHeader;
    IDirect3DIndexBuffer8* ptIndices = Direct3DRender_GetModelData(ptBox)->ptIndexBuffer;
    ASSERT_NE(ptIndices, nullptr);
    BYTE* pn = nullptr;
    ptIndices->Lock(0, 0, &pn, D3DLOCK_READONLY);
    EXPECT_EQ(memcmp(pn, ptBox->tFile.anIndex.data(), ptBox->tFile.anIndex.size() * 2), 0);
    ptIndices->Unlock();
    CallMethod(MTP_GetDeinitModelsMethod());
    EXPECT_EQ(Direct3DRender_GetStaticBufferCount(), 0);
}

// A rigid mesh of n vertices made in memory, as LoadModel sees one.
struct MadeMesh {
    MeshHeader tHeader;
    explicit MadeMesh(uint32 n) : tHeader{"made", 1, {}, nullptr} {
        tHeader.tFile.vVersion = MODELFILE_VERSION;
        tHeader.tFile.isRenderData = 1;
        tHeader.tFile.nVertices = n;
        tHeader.tFile.avVertex.assign(8 * (size_t)n, 1.0f);
    }
    ~MadeMesh() {
        MTPModelRequest tRequest{&tHeader, "made"};
        Direct3DRender_UnloadModel(&tRequest);
    }
    void Load() {
        MTPModelRequest tRequest{&tHeader, "made"};
        Direct3DRender_LoadModel(&tRequest);
    }
};

TEST_F(D3DModelTest, BatchesFlushAtTheirVertexAndMeshLimits) {
    {
        MadeMesh a(30000), b(30000), c(10000);
        a.Load(), b.Load();
        EXPECT_EQ(Direct3DRender_GetBatchVertices(0), 60000);
        c.Load();  // 70000 would pass 65535: the first two go first
        ASSERT_EQ(Direct3DRender_GetStaticBufferCount(), 1);
        EXPECT_EQ(Direct3DRender_GetStaticBuffer(0)->tDesc.Size, 60000u * 32);
        EXPECT_EQ(Direct3DRender_GetBatchMeshes(0), 1);
        Direct3DRender_InitModels(nullptr);
        Direct3DRender_DeinitModels(nullptr);
    }
    std::vector<std::unique_ptr<MadeMesh>> atMeshes;
    for (int i = 0; i < 1000; i++) {
        atMeshes.emplace_back(new MadeMesh(1));
        atMeshes.back()->Load();
        EXPECT_EQ(Direct3DRender_GetStaticBufferCount(), i == 999 ? 1 : 0);
    }
    EXPECT_EQ(Direct3DRender_GetBatchMeshes(0), 0);
    Direct3DRender_DeinitModels(nullptr);
}

// One bone vertex with five extra influences: it keeps the largest four weights; a weight equal
// to the smallest kept one replaces its first slot.
TEST_F(D3DModelTest, FiveInfluencesKeepTheLargestFour) {
    MeshHeader tHeader{"bone", 1, {}, nullptr};
    ModelFileMesh& t = tHeader.tFile;
    t.eType = MODELFILE_MESH_BONE;
    t.isRenderData = 1;
    t.nBones = 6;
    t.anChildren = {5, 0, 0, 0, 0, 0};
    t.avBoneOffset.assign(18, 0.0f);
    t.nVertices = 1;
    t.nExtraInfluences = 5;
    const float avWeight[6] = {0.5f, 0.1f, 0.3f, 0.2f, 0.4f, 0.1f};
    for (int i = 0; i < 6; i++) {
        ModelFileBoneVertex tVertex{};
        tVertex.vWeight = avWeight[i];
        tVertex.nBone = (uint16)i;
        tVertex.nTarget = 0;
        t.atBoneVertex.push_back(tVertex);
    }
    MTPModelRequest tRequest{&tHeader, "bone"};
    Direct3DRender_LoadModel(&tRequest);
    const D3DSkinVertex& s = Direct3DRender_GetModelData(&tHeader)->ptBone->atSkinVertices[0];
    // Slots 0..3 take bones 0 to 3; bone 4 (102) replaces the smallest, bone 1 (25); bone 5 (25) is
    // below the smallest kept weight (bone 3, 51) and is dropped.
    EXPECT_EQ(std::vector<int>(s.anBone, s.anBone + 4), (std::vector<int>{0, 4, 2, 3}));
    EXPECT_EQ(std::vector<int>(s.anWeight, s.anWeight + 4), (std::vector<int>{127, 102, 76, 51}));
    EXPECT_EQ(Direct3DRender_GetModelData(&tHeader)->ptBone->anInfluenceCount[0], 3);
    Direct3DRender_UnloadModel(&tRequest);
}

TEST_F(D3DModelTest, BonePositionsFollowTheHierarchy) {
    MeshHeader tHeader{"bone", 1, {}, nullptr};
    tHeader.tFile.anChildren = {2, 1, 0, 0};
    tHeader.tFile.avBoneOffset = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5};
    std::vector<float> av;
    Direct3DRender_BuildBonePositions(&tHeader, &av);
    // Bone 0 at its offset; bones 1 and 2 its children; bone 3 the child of bone 1.
    EXPECT_EQ(av, (std::vector<float>{1, 0, 0, 1, 1, 0, 1, 0, 1, 6, 6, 5}));
}

// A device that makes only power-of-two textures.
class D3DModelPow2Test : public ModelTest {
protected:
    D3DModelPow2Test() { tConfig.tCaps.TextureCaps |= D3DPTEXTURECAPS_POW2; }
};

// A 6 x 10 lightmap becomes 8 x 16: its coordinates shrink so that its texels stay in place.
TEST_F(D3DModelPow2Test, LightmapCoordinatesFollowTheGrantedSize) {
    MeshHeader tHeader{"lm", 1, {}, nullptr};
    ModelFileMesh& t = tHeader.tFile;
    t.eType = MODELFILE_MESH_LIGHTMAP;
    t.isRenderData = 1;
    t.nVertices = 2;
    t.avVertex = {0, 0, 0, 0.5f, 0.5f, 1.0f, 1.0f, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.25f};
    t.anLightmapSize = {6, 10};
    ModelFileRecord tRecord{};
    tRecord.nFirstVertex = 1;
    tRecord.nVertices = 1;
    t.atRecord = {tRecord};
    MTPModelRequest tRequest{&tHeader, "lm"};
    Direct3DRender_LoadModel(&tRequest);
    const std::vector<float>& av = Direct3DRender_GetModelData(&tHeader)->avVertices;
    EXPECT_EQ(av[5], 1.0f);  // vertex 0 is outside the record
    EXPECT_FLOAT_EQ(av[12], 0.5f * 6 / 8);
    EXPECT_FLOAT_EQ(av[13], 0.25f * 10 / 16);
    EXPECT_FLOAT_EQ(av[10], 0.5f);  // base coordinates stay
    Direct3DRender_UnloadModel(&tRequest);
}

TEST_F(D3DModelTest, TextureFilterIsBoundedByTheCaps) {
    const DWORD nLinear = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR;
    struct Case {
        DWORD nFilterCaps, nRasterCaps, nMaxAnisotropy;
        int32 nBest;
    } atCases[] = {
        {nLinear | D3DPTFILTERCAPS_MIPFPOINT, 0, 1, 0},
        {nLinear | D3DPTFILTERCAPS_MIPFLINEAR, 0, 1, 1},
        {nLinear | D3DPTFILTERCAPS_MIPFLINEAR, D3DPRASTERCAPS_ANISOTROPY, 8, 2},
        {nLinear | D3DPTFILTERCAPS_MIPFLINEAR, D3DPRASTERCAPS_ANISOTROPY, 1, 1},
        {nLinear | D3DPTFILTERCAPS_MIPFPOINT, D3DPRASTERCAPS_ANISOTROPY, 8, 0},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nBest);
        D3DCAPS8 tCaps{};
        tCaps.TextureFilterCaps = c.nFilterCaps;
        tCaps.RasterCaps = c.nRasterCaps;
        tCaps.MaxAnisotropy = c.nMaxAnisotropy;
        EXPECT_EQ(Direct3DRender_GetBestTextureFilter(&tCaps), c.nBest);
    }
    // The request is bounded by what the device offers.
    D3DCAPS8 tDevice{};
    Direct3D_GetDevice()->GetDeviceCaps(&tDevice);
    int32 nBest = Direct3DRender_GetBestTextureFilter(&tDevice);
    Direct3DRender_SelectTextureFilter(2);
    EXPECT_EQ(Direct3DRender_GetTextureFilter(), nBest);
    D3D8_ClearCalls();
    Direct3DRender_SelectTextureFilter(0);
    Direct3DRender_SetTextureFilter(1);
    std::vector<D3D8Call> at = Calls(D3D8OP_SETSTAGESTATE);
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at[2].a, 1u);
    EXPECT_EQ(at[2].b, (uint32)D3DTSS_MIPFILTER);
    EXPECT_EQ(at[2].c, (uint32)D3DTEXF_POINT);
}

TEST_F(D3DModelTest, UnknownMeshTypeIsNotSupported) {
    MeshHeader tHeader{"odd", 1, {}, nullptr};
    tHeader.tFile.eType = 2;
    tHeader.tFile.isRenderData = 1;
    MTPModelRequest tRequest{&tHeader, "odd"};
    EXPECT_EQ(FatalText(FatalOf([&] { Direct3DRender_LoadModel(&tRequest); })), "Mesh format not supported");
}

}  // namespace

namespace {

// 60 bones of 1,050 vertices each: more bones and longer lists than a fixed table of 50 x 1,000
// would hold; the lists are sized from the model.
TEST_F(D3DModelTest, BoneVertexListsAreSizedFromTheModel) {
    MeshHeader tHeader{"many", 1, {}, nullptr};
    ModelFileMesh& t = tHeader.tFile;
    t.eType = MODELFILE_MESH_BONE;
    t.anChildren.assign(60, 0);
    t.anChildren[0] = 59;
    t.nVertices = 60 * 1050;
    for (uint32 v = 0; v < t.nVertices; v++) {
        ModelFileBoneVertex tVertex{};
        tVertex.nBone = (uint16)(v % 60);
        t.atBoneVertex.push_back(tVertex);
    }
    ModelFileRecord tRecord{};
    tRecord.nVertices = (uint16)(t.nVertices - 1);  // one record of all but the last vertex
    t.atRecord = {tRecord};
    MTPMesh tMesh{&tHeader, 0, {}};
    MTPVirModelInstance tInstance{"many", &tMesh, {}, {}, 0};
    LODVirModel tSlot{};
    tSlot.aptLod[0] = &tInstance;
    tSlot.nLod = 1;
    Direct3DRender_BuildBoneVertexLists(&tSlot);
    ASSERT_EQ(tSlot.atBoneVertexList.size(), 60u);
    EXPECT_EQ(tSlot.atBoneVertexList[0].size(), 1050u);
    EXPECT_EQ(tSlot.atBoneVertexList[59].size(), 1049u);
    EXPECT_EQ(tSlot.atBoneVertexList[59].back(), 60 * 1050 - 61);
}

// The presets set their states only when the group's last preset was another.
TEST_F(D3DModelTest, PresetsSetTheirStatesOnce) {
    const D3DModelPresets* p = Direct3DRender_GetPresets();
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nOpaque, nullptr);
    D3D8_ClearCalls();
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nAlphaTest, nullptr);
    std::vector<std::pair<uint32, uint32>> atStates;
    for (const D3D8Call& c : Calls(D3D8OP_SETRENDERSTATE)) atStates.push_back({c.a, c.b});
    EXPECT_EQ(atStates, (std::vector<std::pair<uint32, uint32>>{{D3DRS_ALPHABLENDENABLE, 0},
                                                                 {D3DRS_ALPHAREF, 0x40},
                                                                 {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
                                                                 {D3DRS_ALPHATESTENABLE, 1}}));
    D3D8_ClearCalls();
    Direct3D_ApplyStateSetter(D3DGROUP_BLEND, p->nAlphaTest, nullptr);
    EXPECT_EQ(D3D8_GetCalls().size(), 0u);
    Direct3D_ApplyStateSetter(D3DGROUP_RENDERSTATE, p->nUnlitNoZWrite, nullptr);
    DWORD nValue = 9;
    Direct3D_GetDevice()->GetRenderState(D3DRS_LIGHTING, &nValue);
    EXPECT_EQ(nValue, 0u);
    Direct3D_GetDevice()->GetRenderState(D3DRS_ZWRITEENABLE, &nValue);
    EXPECT_EQ(nValue, 0u);
    Direct3D_ApplyStateSetter(D3DGROUP_TEXTURESTAGE, p->nTexLightmap, nullptr);
    Direct3D_GetDevice()->GetTextureStageState(1, D3DTSS_COLOROP, &nValue);
    EXPECT_EQ(nValue, (DWORD)D3DTOP_MODULATE2X);
}

// Effect textures that are there load; missing ones are passed over without a word.
TEST_F(D3DModelTest, EffectTexturesThatAreThereLoad) {
    std::filesystem::create_directories("common/textures");
    std::filesystem::copy_file(std::string(ZUL_RENDER_MODELS) + "/out/wood.tex", "common/textures/glowsprite.tex");
    Direct3DRender_LoadEffectTextures();
    EXPECT_EQ(Direct3DRender_GetEffectTexture(0), nullptr);
    ASSERT_NE(Direct3DRender_GetEffectTexture(1), nullptr);
    EXPECT_NE(Direct3DRender_GetEffectTexture(1)->ptDeviceTexture, nullptr);
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
    Direct3DRender_FreeEffectTextures();
    EXPECT_EQ(Direct3DRender_GetEffectTexture(1), nullptr);
}

}  // namespace
