// Bone and spline mesh drawing on the null device: the lamp's two bones posed and skinned into the
// dynamic buffer, the last weight as 1 - the others, detail raising, the morph cache, the size limit
// of bone meshes, the thermal view's two draws, hit tinting within the colour array, and the bend
// mapping of spline segments.
#include <cstring>

#include "meshdraw_fixture.h"
#include "render/d3d/d3dbonemesh.h"
#include "render/d3d/d3dsplinemesh.h"

namespace {

// The lamp at 3 m, its shade (bone 1) turned a quarter about z around its own rest position.
class BoneMeshTest : public MeshDrawTest {
protected:
    // The base fixture goes first, since Object relies on it. The call log is cleared last, so
    // tests count only their own device calls.
    void SetUp() override {
        MeshDrawTest::SetUp();
        tLamp = Object("lamp", 0, 0, 3);
        ptData = Direct3DRender_GetModelData(MTP_FindModelResource("lamp")->ptHeader);
        ASSERT_NE(ptData, nullptr);
        // Three floats per bone, so 6 means exactly the two bones that atPose provides for.
        ASSERT_EQ(ptData->ptBone->avBonePosition.size(), 6u);
        const float* tRest = ptData->ptBone->avBonePosition.data();
        // The root keeps its rest position and no rotation, so its vertices must come out
        // unchanged.
        atPose[0] = MeshBoneTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {tRest[0], tRest[1], tRest[2]}};
        // The rows map an offset (x, y, z) to (-y, x, z), so (1, 0, 0) becomes (0, 1, 0). The
        // shade is also raised by 0.5 in y, which makes a lost translation visible.
        atPose[1] = MeshBoneTransform{{0, -1, 0, 1, 0, 0, 0, 0, 1}, {tRest[3], tRest[4] + 0.5f, tRest[5]}};
        tLamp.atBone = atPose;
        tLamp.nBones = 2;
        // One opaque white entry per skin vertex, the neutral colour that tinting is compared
        // against.
        tLamp.anVertexColour.assign(ptData->ptBone->atSkinVertices.size(), 0xFFFFFFFFu);
        D3D8_ClearCalls();
    }
    void TearDown() override {
        // Detail and thermal view are settings of the renderer, not of the object, and would carry
        // over into the next test.
        Direct3DRender_SetModelDetail(0.0f, 0);
        Direct3DRender_SetThermalView(0);
        MeshDrawTest::TearDown();
    }
    // Where the skinning put vertex v (36-byte vertices of the level-0 buffer).
    static std::vector<float> Skinned(uint32 v, uint32* pnColour = nullptr) {
        IDirect3DVertexBuffer8* ptBuffer = nullptr;
        uint32 nBase = 0;
        // Replays the call log and keeps the latest stream buffer and base index, so the result
        // belongs to the last draw.
        for (const D3D8Call& c : D3D8_GetCalls()) {
            if (c.eOp == D3D8OP_SETSTREAMSOURCE) ptBuffer = (IDirect3DVertexBuffer8*)c.p;
            if (c.eOp == D3D8OP_SETINDICES) nBase = c.a;
        }
        // Nothing was drawn. The empty result is why callers check the size before they index it.
        if (!ptBuffer) return {};
        BYTE* pn = nullptr;
        ptBuffer->Lock(0, 0, &pn, D3DLOCK_READONLY);
        float av[9];
        // A vertex is nine floats: position in 0 to 2, colour in 6. With base 100, vertex 2 starts
        // at byte 102 * 36 = 3672.
        memcpy(av, pn + (size_t)(nBase + v) * 36, 36);
        // The colour is a bit pattern in a float slot, so it is copied as bytes; a conversion
        // would change it.
        if (pnColour) memcpy(pnColour, &av[6], 4);
        ptBuffer->Unlock();
        return {av[0], av[1], av[2]};
    }
    MeshDrawObject tLamp{};
    MeshBoneTransform atPose[2];
    const D3DModelData* ptData = nullptr;
};

}  // namespace

TEST_F(BoneMeshTest, TwoBonesPosedAndSkinnedWithTheObjectsColours) {
    // Only vertex 0 differs from white, so a colour array that is ignored or shifted shows up
    // below.
    tLamp.anVertexColour[0] = MESHDRAW_HIT_COLOUR;
    MeshDrawRequest q = Request(&tLamp);
    ASSERT_EQ(CallMethod(MeshMethods_GetIds()->nDrawBoneMesh, &q), 1);
    // One indexed draw for each record of the model file.
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), (int)ptData->ptHeader->tFile.atRecord.size());
    const float* tRest = ptData->ptBone->avBonePosition.data();
    for (uint32 v = 0; v < ptData->ptBone->atSkinVertices.size(); v++) {
        const D3DSkinVertex& s = ptData->ptBone->atSkinVertices[v];
        // A count of 0 marks a vertex that follows anBone[0] alone. The expectation below is valid
        // only for such vertices.
        ASSERT_EQ(ptData->ptBone->anInfluenceCount[v], 0);
        const MeshBoneTransform& b = atPose[s.anBone[0]];
        const float* r = &tRest[3 * s.anBone[0]];
        // Bones turn about their rest position, so the offset from there is rotated and the posed
        // position added.
        float d[3] = {s.tPosition[0] - r[0], s.tPosition[1] - r[1], s.tPosition[2] - r[2]};
        uint32 nColour = 0;
        std::vector<float> av = Skinned(v, &nColour);
        ASSERT_EQ(av.size(), 3u);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(av[(size_t)k], b.tRotation[3 * k] * d[0] + b.tRotation[3 * k + 1] * d[1] + b.tRotation[3 * k + 2] * d[2] +
                                           b.tTranslation[k], 1e-4f);
        EXPECT_EQ(nColour, v == 0 ? MESHDRAW_HIT_COLOUR : 0xFFFFFFFFu);
    }
}

TEST_F(BoneMeshTest, LastWeightIsOneMinusTheOthers) {
    D3DSkinVertex s{};
    // Bytes stand for 0 to 1, so 255 is 1.0. The last weight is 1 - 1 - 1 = -1: the stored 0 is
    // ignored and the result is not clamped, so the sum stays 1.
    s.anWeight[0] = 255, s.anWeight[1] = 255, s.anWeight[2] = 0;
    float av[4];
    Direct3DRender_SkinWeights(&s, 2, av);
    EXPECT_EQ(std::vector<float>(av, av + 3), (std::vector<float>{1.0f, 1.0f, -1.0f}));
}

TEST_F(BoneMeshTest, ModelDetailRaisesTheLevelOutsideCutScenes) {
    struct Case {
        float vDetail;
        // nChosen is the level picked by distance, -1 for none, and nDrawn the one expected after
        // raising.
        int32 isCutScene, nChosen, nLevels, nDrawn;
    } atCases[] = {
        {0.3f, 0, 0, 3, 1}, {0.6f, 0, 0, 3, 2}, {0.6f, 0, 0, 2, 1}, {0.3f, 1, 0, 3, 0},
        {0.3f, 0, -1, 3, 1},  // beyond the cut-off: drawn raised
        {0.0f, 0, -1, 3, -1}, {0.6f, 0, 2, 3, 2},
    };
    // Detail 0.3 asks for at least level 1 and 0.6 for level 2, limited to the last level: with
    // two levels 0.6 gives 1. A level already high enough stays, and a cut scene leaves the choice
    // alone. With detail 0 the -1 also stays, so nothing is drawn.
    for (const Case& c : atCases) {
        Direct3DRender_SetModelDetail(c.vDetail, c.isCutScene);
        EXPECT_EQ(Direct3DRender_RaiseBoneLevel(c.nChosen, c.nLevels), c.nDrawn) << c.vDetail << " " << c.nChosen;
    }
}

TEST_F(BoneMeshTest, MorphsAreCachedWhileMeshAndWeightsStay) {
    // The model data is shared with the other tests, so the blob is edited in place and put back
    // at the end. Only EXPECT is used in between, because a failing ASSERT would return before the
    // restore.
    ModelFileBlob& tMorph = const_cast<ModelFileBlob&>(ptData->ptHeader->tFile.tMorph);
    ModelFileBlob tSaved = tMorph;
    // Channel 2: one entry moving vertex 1 by (10, 0, 0).
    tMorph.isPresent = 1;
    // A 64-byte table with four bytes per channel, then one 16-byte entry: the vertex number and
    // three floats. Channel 2 has its count at byte 8.
    tMorph.anData.assign(64 + 16, 0);
    tMorph.anData[8] = 1;
    uint32 nVertex = 1;
    float d[3] = {10, 0, 0};
    memcpy(&tMorph.anData[64], &nVertex, 4);
    memcpy(&tMorph.anData[68], d, 12);
    // No weight, or a weight on a channel without entries: the mesh's own vertices.
    EXPECT_EQ(Direct3DRender_MorphBoneMesh(ptData, &tLamp), ptData->ptBone->atSkinVertices.data());
    // Channel 5 has a count of 0, so its weight changes nothing and no morphed copy is made.
    tLamp.avMorphWeight[5] = 1.0f;
    EXPECT_EQ(Direct3DRender_MorphBoneMesh(ptData, &tLamp), ptData->ptBone->atSkinVertices.data());
    tLamp.avMorphWeight[2] = 0.5f;
    const D3DSkinVertex* atMorphed = Direct3DRender_MorphBoneMesh(ptData, &tLamp);
    EXPECT_NE(atMorphed, ptData->ptBone->atSkinVertices.data());
    EXPECT_EQ(Direct3DRender_WasMorphCached(), 0);
    // Weight 0.5 times the entry's 10 moves the vertex by 5.
    EXPECT_FLOAT_EQ(atMorphed[1].tPosition[0], ptData->ptBone->atSkinVertices[1].tPosition[0] + 5.0f);
    Direct3DRender_MorphBoneMesh(ptData, &tLamp);
    EXPECT_EQ(Direct3DRender_WasMorphCached(), 1);
    // A changed weight makes the cached result stale. The new offset is 10 and not 15, since
    // morphing starts again from the mesh's own vertices.
    tLamp.avMorphWeight[2] = 1.0f;
    atMorphed = Direct3DRender_MorphBoneMesh(ptData, &tLamp);
    EXPECT_EQ(Direct3DRender_WasMorphCached(), 0);
    EXPECT_FLOAT_EQ(atMorphed[1].tPosition[0], ptData->ptBone->atSkinVertices[1].tPosition[0] + 10.0f);
    tMorph = tSaved;
}

TEST_F(BoneMeshTest, BoneMeshOfFourThousandVerticesIsDrawnAndOneMoreIsFatal) {
    // The limit is inclusive: 4000 passes and 4001 stops with a fatal error.
    for (size_t n : {4000u, 4001u}) {
        BoneMeshData tBone;
        tBone.atSkinVertices.resize(n);
        tBone.avBonePosition.assign(3, 0.0f);
        tBone.anInfluenceCount.assign(n, 0);
        D3DModelData tData{};
        tData.ptBone = &tBone;
        // FatalOf returns the text of the fatal error, or an empty string if there was none.
        std::string zFatal = FatalOf([&] { Direct3DRender_SkinBoneMesh(&tData, tBone.atSkinVertices.data(), "big", &tLamp, 0); });
        if (n == 4000)
            EXPECT_EQ(zFatal, "");
        else
            EXPECT_EQ(FatalText(zFatal), "Bone model too large. Model big has 4001 vertices.");
    }
}

TEST_F(BoneMeshTest, ThermalViewDrawsTheMeshTwiceTheSecondBlendedAndNearer) {
    // The ramp: the wood texture of the common package under the thermal ramp's name.
    int32 nSize = 0;
    Resource_Load("LOCAL:textures/common.res", nullptr);
    const uint8* pnWood = static_cast<const uint8*>(Resource_Load("LOCAL:textures/wood.tex", &nSize));
    ASSERT_NE(pnWood, nullptr);
    // Copied before the package is unloaded, so the ramp does not depend on pnWood's memory. The
    // copy lives until after Resource_UnloadROM below.
    std::vector<uint8> anRamp(pnWood, pnWood + nSize);
    Resource_Unload("LOCAL:textures/common.res");
    Resource_AddROM("LOCAL:common/textures/infra_scale2.tex", nSize, anRamp.data());
    EXPECT_EQ(FatalOf([] { Direct3DRender_LoadEffectTextures(); }), "");
    ASSERT_NE(Direct3DRender_GetEffectTexture(0), nullptr);
    // Turned on only after the effect textures are loaded, and the log is cleared so that loading
    // does not count.
    Direct3DRender_SetThermalView(1);
    D3D8_ClearCalls();
    MeshDrawRequest q = Request(&tLamp);
    EXPECT_EQ(FatalOf([&] { CallMethod(MeshMethods_GetIds()->nDrawBoneMesh, &q); }), "");
    std::vector<D3D8Call> atDraws = Calls(D3D8OP_DRAWINDEXED);
    ASSERT_EQ(atDraws.size(), 2u);
    // The second draw covers all faces of the model in one call.
    EXPECT_EQ(atDraws[1].e, ptData->ptHeader->tFile.nFaces);
    std::vector<D3D8Call> atWorld;
    for (const D3D8Call& c : D3D8_GetCalls())
        if (c.eOp == D3D8OP_SETTRANSFORM && c.a == (uint32)D3DTS_WORLD) atWorld.push_back(c);
    // Each of the two draws sets its own world matrix; the second holds the nearer position.
    ASSERT_EQ(atWorld.size(), 2u);
    // 3 m away: pulled in to 819.2 units (the near limit), the size kept on screen.
    EXPECT_NEAR(atWorld[1].tMatrix.m[3][2], 0.8192f, 1e-4f);
    Direct3DRender_FreeEffectTextures();
    Resource_UnloadROM("LOCAL:common/textures/infra_scale2.tex");
}

TEST_F(BoneMeshTest, HitTintingStaysInsideTheColourArray) {
    LODVirModel* ptModel = tLamp.ptModel;
    // Groups the vertices by bone, which gives one list for each of the lamp's two bones.
    Direct3DRender_BuildBoneVertexLists(ptModel);
    ASSERT_EQ(ptModel->atBoneVertexList.size(), 2u);
    uint16 v = ptModel->atBoneVertexList[1][0];
    // The hit point at that vertex's place under the pose (object frame, world units).
    const float* p = ptData->ptBone->atSkinVertices[v].tPosition;
    // Bone 1 starts at float 3 of the packed positions.
    const float* r = &ptData->ptBone->avBonePosition[3];
    float d[3] = {p[0] - r[0], p[1] - r[1], p[2] - r[2]};
    // The shade's quarter turn written out by hand: an offset (1, 2, 3) becomes (-2, 1, 3), then
    // the posed position is added. The hit must be given in the posed place, not at rest.
    MeshHitRequest q{&tLamp, {-d[1] + atPose[1].tTranslation[0], d[0] + atPose[1].tTranslation[1], d[2] + atPose[1].tTranslation[2]}, 1};
    EXPECT_GT(CallMethod(MeshMethods_GetIds()->nTintHitVertices, &q), 0);
    EXPECT_EQ(tLamp.anVertexColour[v], MESHDRAW_HIT_COLOUR);
    // An array of an earlier, smaller model is not written past its end.
    tLamp.anVertexColour.assign(1, 0xFFFFFFFFu);
    CallMethod(MeshMethods_GetIds()->nTintHitVertices, &q);
    EXPECT_EQ(tLamp.anVertexColour.size(), 1u);
    MeshDrawRequest qDraw = Request(&tLamp);
    // Drawing must also cope with a colour array shorter than the mesh.
    EXPECT_EQ(CallMethod(MeshMethods_GetIds()->nDrawBoneMesh, &qDraw), 1);
}

/*
==============================================================================
SPLINE MESHES
==============================================================================
*/

TEST_F(MeshDrawTest, SplineBendMapsTheMeshAlongItsSections) {
    // Two sections along world z with frames turning the mesh's y and z, origins at z = 0, 10, 30.
    MeshSplineSegment s{};
    s.vMinX = -1, s.vMaxX = 1;
    s.nSections = 2;
    // Two sections need three origins, one at each end and one between, and a frame for each.
    s.avOrigin = {0, 0, 0, 0, 0, 10, 0, 0, 30};
    // The frame sends mesh y to world x, so the y of 2 used in the cases always shows up as x = 2.
    // Mesh x is not rotated but chooses the place along the sections.
    for (int i = 0; i < 3; i++) s.avFrame.insert(s.avFrame.end(), {0, 1, 0, 1, 0, 0, 0, 0, 1});
    Matrix3 tTurn{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};
    struct Case {
        const char* zName;
        uint8 isStraight, isReversed;
        float x;
        std::vector<float> tExpected;
    } atCases[] = {
        {"x = xmax: last section, f = 1", 0, 0, 1.0f, {2, 0, 30}},
        {"x = xmin: first section", 0, 0, -1.0f, {2, 0, 0}},
        {"halfway into the first section", 0, 0, -0.5f, {2, 0, 5}},
        {"reversed: xmax to the first section", 0, 1, 1.0f, {2, 0, 0}},
        {"straight: the orientation about the x centre", 1, 0, 1.0f, {0, 1, 0}},
    };
    // Place along the spline = (x - xmin) / (xmax - xmin) * sections. For x = -0.5 that is 0.5 / 2
    // * 2 = 0.5: halfway from z = 0 to z = 10, so 5. For x = 1 it is 2.0, past the last section's
    // index, so section 1 is used with f = 1 and z is 30. Reversing runs it from the other end, so
    // x = 1 lands at z = 0.
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        s.isStraight = c.isStraight, s.isReversed = c.isReversed;
        const float p[3] = {c.x, 2, 0};
        float t[3];
        Direct3DRender_BendVertex(&s, &tTurn, p, nullptr, t, nullptr);
        if (c.isStraight) {
            EXPECT_NEAR(t[0], -2.0f, 1e-5f);  // the turn maps (1, 2, 0) to (-2, 1, 0)
            EXPECT_NEAR(t[1], 1.0f, 1e-5f);
        } else {
            // Compared exactly: these inputs and results are small values that floats hold without
            // rounding.
            EXPECT_EQ(std::vector<float>(t, t + 3), c.tExpected);
        }
    }
}

TEST_F(MeshDrawTest, SplineSegmentIsBentIntoTheDynamicBufferAndDrawn) {
    MeshSplineSegment s{};
    s.vMinX = -0.5f, s.vMaxX = 0.5f;
    s.nSections = 1;
    s.avOrigin = {0, 0, 0, 0, 0, 0};
    // Two unit frames, one for each end of the single section.
    s.avFrame = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    s.isStraight = 1;
    MeshDrawObject tSegment = Object("box1", 0, -0.5, 3);
    // The object only points to s, so s has to outlive the draws.
    tSegment.ptSpline = &s;
    MeshDrawRequest q = Request(&tSegment);
    ASSERT_EQ(CallMethod(MeshMethods_GetIds()->nDrawSplineMesh, &q), 1);
    const ModelFileMesh& tFile = MTP_FindModelResource("box1")->ptHeader->tFile;
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), (int)tFile.atRecord.size());
    // The bent vertices carry the orientation: the world matrix is the render scale alone.
    std::vector<D3D8Call> atWorld;
    for (const D3D8Call& c : D3D8_GetCalls())
        if (c.eOp == D3D8OP_SETTRANSFORM && c.a == (uint32)D3DTS_WORLD) atWorld.push_back(c);
    ASSERT_FALSE(atWorld.empty());
    // An orientation left in the matrix would turn the already bent vertices a second time.
    EXPECT_FLOAT_EQ(atWorld.back().tMatrix.m[0][0], 0.001f);
    // Transparent records of a segment are sorted and drawn one by one, unindexed.
    for (ModelFileRecord& r : MTP_FindModelResource("box1")->ptHeader->tFile.atRecord) r.nFlags |= MESHDRAW_RECORD_TRANSPARENT;
    D3D8_ClearCalls();
    // The list has to be set before the draw, since transparent records are put there and not sent
    // to the device.
    SortRender_SetList(ptList);
    CallMethod(MeshMethods_GetIds()->nDrawSplineMesh, &q);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    // The draws reach the device only here, once the whole list is known and can be ordered.
    SortRender_Flush(ptList);
    std::vector<D3D8Call> atDraws = Calls(D3D8OP_DRAW);
    ASSERT_EQ(atDraws.size(), tFile.atRecord.size());
    EXPECT_EQ(atDraws[0].c, tFile.atRecord[0].nPrimitives);
}

TEST_F(BoneMeshTest, VertexOfABoneThePoseLacksStaysAtRest) {
    tLamp.nBones = 1;  // a pose of the root alone: the shade's vertices are not read past it
    MeshDrawRequest q = Request(&tLamp);
    ASSERT_EQ(CallMethod(MeshMethods_GetIds()->nDrawBoneMesh, &q), 1);
    // The explicit return type keeps this a reference into the model's list; a plain lambda would
    // return a copy. The lists are built first, as they are what it refers to.
    const std::vector<uint16>& anShade = [&]() -> const std::vector<uint16>& {
        Direct3DRender_BuildBoneVertexLists(tLamp.ptModel);
        return tLamp.ptModel->atBoneVertexList[1];
    }();
    ASSERT_FALSE(anShade.empty());
    const float* p = ptData->ptBone->atSkinVertices[anShade[0]].tPosition;
    // An exact match, since a vertex without a posed bone keeps its stored position with no
    // arithmetic applied.
    EXPECT_EQ(Skinned(anShade[0]), (std::vector<float>{p[0], p[1], p[2]}));
}
