// Light probes: the sun-disc normalisation matches the form factors, the sun's colour goes through
// HSV and the emission scale, faces filled by hand resolve to the colours the maths gives (a
// missing face adds nothing, black faces give ambient / 2), the results arrive one call late, the
// sun disc is drawn only when there is a sun, rigid objects draw black occluders and self-lit
// materials in their grey level, and objects outside a face are culled unless they hide the sun.
#include "environment/lightmapgather.h"

#include <cmath>
#include <vector>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "environment/dirlight.h"
#include "environment/lightmap.h"
#include "render/d3d/direct3d.h"
#include "world/modelobj_fixture.h"

namespace {

constexpr int32 kN = 8;

// Every call of one kind whose first argument is a.
int CountStates(D3D8Op eOp, uint32 a, uint32 b) {
    int n = 0;
    for (const D3D8Call& c : D3D8_GetCalls())
        if (c.eOp == eOp && c.a == a && c.b == b) n++;
    return n;
}

class LightmapGatherTest : public ModelObjTest {
protected:
    LightmapBuffer* ptBuffer = nullptr;
    const Matrix3 tAhead{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};  // columns: right, down, forward (+z)
    const float avAmbient[3] = {0.5f, 0.4f, 0.2f};

    // The game's start-up on to the directional lights' type, past the lightmaps and the parameter
    // and task-file modules.
    LightmapGatherTest() { zLastRow = "Dirlight_RegisterTaskType"; }
    void SetUp() override {
        ModelObjTest::SetUp();
        if (IsSkipped()) return;
        ptBuffer = Lightmap_NewBuffer(kN);
    }
    void TearDown() override {
        if (ptWorld) {
            if (Lightmap_IsGathering()) Lightmap_EndGather(0);
            Lightmap_FreeBuffer(ptBuffer);
            QTask_Delete(ptRoot);
            ptRoot = QTask_New(nullptr, QTask_GetBaseType(), nullptr, __FILE__, __LINE__);
        }
        ModelObjTest::TearDown();
    }
    int Begin(float vIntensity = 1.0f, float vSunRadius = 0.1f) {
        return Lightmap_BeginGather(avAmbient, kN, ptRoot, vIntensity, 1.0f, 100.0f, vSunRadius,
                                    ptBuffer->avFront.data(), ptBuffer->avSide.data(), 1, nullptr);
    }
    // A white sun straight ahead (+z).
    Dirlight* Sun() {
        auto* p = reinterpret_cast<Dirlight*>(QTask_New(ptRoot, Dirlight_GetType(), nullptr, __FILE__, __LINE__));
        p->tDirection = {0.0f, 0.0f, 1.0f};
        p->tFront = {1.0f, 1.0f, 1.0f};
        return p;
    }
    // Faces of one colour each (null: the face is missing); resolved with the buffer's tables.
    uint32 Resolve(const uint32* anColour, float vIntensity = 1.0f, float vScale = 1.0f) {
        std::vector<uint32> aan[LIGHTMAP_FACES];
        const uint8* apn[LIGHTMAP_FACES] = {};
        int32 anPitch[LIGHTMAP_FACES] = {};
        for (int f = 0; f < LIGHTMAP_FACES; f++) {
            if (anColour[f] == 0xDEADu) continue;
            aan[f].assign((size_t)kN * (f == 0 ? kN : kN / 2), anColour[f]);
            apn[f] = reinterpret_cast<const uint8*>(aan[f].data());
            anPitch[f] = kN * 4;
        }
        return Lightmap_ResolveFaces(apn, anPitch, kN, ptBuffer->avFront.data(), ptBuffer->avSide.data(), vScale,
                                     vIntensity, 1.0f, avAmbient);
    }
};

constexpr uint32 kMissing = 0xDEADu;

TEST_F(LightmapGatherTest, NormalisationIsTheReciprocalOfTheDiscsFormFactors) {
    if (IsSkipped()) return;
    // A disc wider than the face covers it all: the front form factors of a 4n grid.
    LightmapBuffer* ptFine = Lightmap_NewBuffer(4 * kN);
    double vFront = 0.0;
    for (float v : ptFine->avFront) vFront += v;
    Lightmap_FreeBuffer(ptFine);
    EXPECT_NEAR(Lightmap_GetNormalisation(kN, 10.0f), 1.0 / vFront, 1e-4);
    // A smaller disc sees less, so each of its pixels weighs more; one too small for any sample
    // gives no sun at all rather than a division by zero.
    EXPECT_GT(Lightmap_GetNormalisation(kN, 0.2f), Lightmap_GetNormalisation(kN, 0.5f));
    EXPECT_EQ(Lightmap_GetNormalisation(kN, 0.0f), 0.0f);
}

TEST_F(LightmapGatherTest, SunColourGoesThroughValueGammaAndTheEmissionScale) {
    if (IsSkipped()) return;
    const struct {
        float avIn[3];
        float vGamma, vNormalisation, vIntensity;
        float avWant[3];
        float vScale;
    } at[] = {
        // V = (1.25 x 1)^1 x 0.8 = 1; x 8: the scale takes it, the colour is full.
        {{1, 1, 1}, 1.0f, 8.0f, 1.0f, {255, 255, 255}, 8.0f},
        // x 0.5 stays below 1: scale 1, half of 255.
        {{1, 1, 1}, 1.0f, 1.0f, 2.0f, {127.5f, 127.5f, 127.5f}, 1.0f},
        // Hue and saturation kept: red at half value, gamma 2 gives V = sqrt(0.625) x 0.8.
        {{0.5f, 0, 0}, 2.0f, 1.0f, 1.0f, {0.632456f * 255.0f, 0, 0}, 1.0f},
        // No intensity: no sun.
        {{1, 1, 1}, 1.0f, 8.0f, 0.0f, {0, 0, 0}, 1.0f},
    };
    for (const auto& c : at) {
        float av[3], vScale = 0.0f;
        Lightmap_GetSunColour(c.avIn, c.vGamma, c.vNormalisation, c.vIntensity, av, &vScale);
        EXPECT_NEAR(vScale, c.vScale, 1e-4);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(av[k], c.avWant[k], 0.01f) << k;
    }
}

TEST_F(LightmapGatherTest, FacesResolveToTheFormFactorSumsAveragedWithTheAmbient) {
    if (IsSkipped()) return;
    // Black everywhere: ambient / 2, truncated to 8 bits.
    const uint32 anBlack[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(Resolve(anBlack), 0xFF3F3219u);  // 0.2 x 255 after the HSV round trip: 50.99...
    // White everywhere: the sums are the whole hemisphere (about 1), V = 1.25 x 0.8 = 1, then
    // averaged with the ambient's value.
    const uint32 anWhite[5] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    double vFront = 0.0, vSide = 0.0;
    for (float v : ptBuffer->avFront) vFront += v;
    for (float v : ptBuffer->avSide) vSide += v;
    const double vAll = vFront + 4.0 * vSide;
    uint32 nWhite = Resolve(anWhite);
    EXPECT_NEAR((double)((nWhite >> 16) & 0xFF), std::floor((std::min(1.0, vAll) + 0.5) / 2.0 * 255.0), 1.0);
    // A missing face adds nothing: the front alone.
    const uint32 anFrontOnly[5] = {0xFFFFFF, kMissing, kMissing, kMissing, kMissing};
    const uint32 anFrontLit[5] = {0xFFFFFF, 0, 0, 0, 0};
    EXPECT_EQ(Resolve(anFrontOnly), Resolve(anFrontLit));
    uint32 nFront = Resolve(anFrontOnly);
    EXPECT_NEAR((double)((nFront >> 16) & 0xFF), std::floor((vFront + 0.5) / 2.0 * 255.0), 1.0);
    EXPECT_LT(nFront & 0xFF, nWhite & 0xFF);
    // Bright light is capped after the average: the value at 1, the ambient's tint kept.
    uint32 nBright = Resolve(anWhite, 10.0f);
    EXPECT_EQ(nBright & 0xFFFF0000u, 0xFFFF0000u);
    EXPECT_LT(nBright & 0xFF, (nBright >> 8) & 0xFF);
}

TEST_F(LightmapGatherTest, EmissionGreyAndSunDitherTables) {
    if (IsSkipped()) return;
    const struct {
        int32 e;
        float vScale;
        int32 nGrey;
    } at[] = {{1, 4.0f, 1}, {2, 4.0f, 1}, {9, 4.0f, 2}, {10, 4.0f, 3}, {200, 1.0f, 200}, {255, 0.5f, 255}};
    for (const auto& c : at) EXPECT_EQ(Lightmap_GetEmissionGrey(c.e, c.vScale), c.nGrey) << c.e;
    // 10.25: two triangles of eight one step brighter; 0: black; 255 stays 255.
    const float avSun[3] = {10.25f, 0.0f, 255.0f};
    int nBright = 0;
    for (int k = 0; k < 8; k++) {
        uint32 n = Lightmap_GetSunTriangleColour(avSun, k);
        EXPECT_EQ(n & 0xFF00FFu, 0x0000FFu | (n & 0xFF0000u));
        EXPECT_EQ((n >> 24), 0xFFu);
        nBright += ((n >> 16) & 0xFF) == 11;
    }
    EXPECT_EQ(nBright, 2);
}

TEST_F(LightmapGatherTest, OneProbeIsWrittenOnlyAtTheEndAndEachResultOneCallLate) {
    if (IsSkipped()) return;
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(Begin(), 0);  // one gathering at a time
    uint32 n1 = 0x12345678u, n2 = 0x12345678u;
    Vector3d tAt{0, 0, 0};
    Lightmap_GatherAt(&tAhead, &n1, &tAt);
    EXPECT_EQ(n1, 0x12345678u);
    Lightmap_GatherAt(&tAhead, &n2, &tAt);
    EXPECT_EQ(n1, 0xFF3F3219u);  // an empty world without a sun: ambient / 2
    EXPECT_EQ(n2, 0x12345678u);
    Lightmap_EndGather(0);
    EXPECT_EQ(n2, 0xFF3F3219u);
    EXPECT_EQ(Lightmap_IsGathering(), 0);
    // A single probe: written once, at the end.
    ASSERT_EQ(Begin(), 1);
    uint32 n3 = 0;
    Lightmap_GatherAt(&tAhead, &n3, &tAt);
    EXPECT_EQ(n3, 0u);
    Lightmap_EndGather(0);
    EXPECT_EQ(n3, 0xFF3F3219u);
}

TEST_F(LightmapGatherTest, WithoutASunTheSkyIsBlackAndWithOneTheDiscIsDrawn) {
    if (IsSkipped()) return;
    Vector3d tAt{0, 0, 0};
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(Lightmap_GetEmissionScale(), 1.0f);
    D3D8_ClearCalls();
    Lightmap_DrawFaceContents(&tAt, &tAhead, kN, kN);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 0);
    EXPECT_EQ(CountStates(D3D8OP_CLEAR, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0), 1);
    Lightmap_EndGather(0);
    Sun();
    ASSERT_EQ(Begin(), 1);
    D3D8_ClearCalls();
    Lightmap_DrawFaceContents(&tAt, &tAhead, kN, kN);
    ASSERT_EQ(D3D8_CountCalls(D3D8OP_DRAWUP), 1);
    for (const D3D8Call& c : D3D8_GetCalls()) {
        if (c.eOp != D3D8OP_DRAWUP) continue;
        EXPECT_EQ(c.c, (uint32)LIGHTMAP_SUN_TRIANGLES);
    }
    Lightmap_EndGather(0);
}

TEST_F(LightmapGatherTest, RigidObjectsDrawBlackAndSelfLitMaterialsInTheirGrey) {
    if (IsSkipped()) return;
    RigidDynCubeObj* ptRoom = Rigid("room", 0, 0, 6);
    ModelFileMesh* ptMesh = const_cast<ModelFileMesh*>(&ModelObj_GetFirstHeader(MTP_GetVirModel("room"))->tFile);
    ASSERT_EQ(ptMesh->eType, MODELFILE_MESH_LIGHTMAP);
    ASSERT_GE(ptMesh->atRecord.size(), 2u);
    Vector3d tAt{0, 0, 0};
    // Opaque and not self-lit: one black batch in the first pass, nothing in the second.
    ASSERT_EQ(Begin(), 1);
    D3D8_ClearCalls();
    Lightmap_DrawFaceContents(&tAt, &tAhead, kN, kN);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 1);
    EXPECT_GE(CountStates(D3D8OP_SETRENDERSTATE, D3DRS_TEXTUREFACTOR, 0), 1);
    Lightmap_EndGather(0);
    // The second material glows with emission 1 under a sun that makes the emission scale 4.
    ptMesh->atRecord[1].nByte1 = 1;
    Sun();
    float vIntensity = Lightmap_GetNormalisation(kN, 0.1f) / 4.0f;
    ASSERT_EQ(Begin(vIntensity), 1);
    EXPECT_NEAR(Lightmap_GetEmissionScale(), 4.0f, 1e-3);
    D3D8_ClearCalls();
    Lightmap_DrawFaceContents(&tAt, &tAhead, kN, kN);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 2);
    EXPECT_EQ(CountStates(D3D8OP_SETRENDERSTATE, D3DRS_TEXTUREFACTOR, 0xFF010101u), 1);
    Lightmap_EndGather(0);
    ptMesh->atRecord[1].nByte1 = 0;
    // Behind the probe and away from the line to the sun it is culled.
    ptRoom->tModelObj.tDynCubeObj.tQObj.tPosition = At(40, 0, -20);
    ASSERT_EQ(Begin(), 1);
    D3D8_ClearCalls();
    Lightmap_DrawFaceContents(&tAt, &tAhead, kN, kN);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAWINDEXED), 0);
    Lightmap_EndGather(0);
}

TEST_F(LightmapGatherTest, CullingKeepsWhatIsInTheFaceOrOnTheWayToTheSun) {
    if (IsSkipped()) return;
    Vector3d tAt{0, 0, 0};
    ASSERT_EQ(Begin(), 1);
    Lightmap_DrawFaceContents(&tAt, &tAhead, kN, kN);
    const float M = 4096.0f;
    const struct {
        float x, y, z, r;
        int isCulled;
    } at[] = {
        {0, 0, 10 * M, M, 0},          // straight ahead
        {0, 0, -10 * M, M, 1},         // behind
        {20 * M, 0, 10 * M, M, 1},     // far to the right
        {0, 0, 200 * M, M, 1},         // beyond the fade-out distance (100 m)
        {10.5f * M, 0, 10 * M, M, 0},  // touching the right side plane
    };
    for (const auto& c : at) EXPECT_EQ(Lightmap_CullObject(c.x, c.y, c.z, c.r), c.isCulled) << c.x << " " << c.z;
    Lightmap_EndGather(0);
    // With the sun behind the probe's back, an object on the line to it is kept.
    Dirlight* p = Sun();
    p->tDirection = {0.0f, 0.0f, -1.0f};
    ASSERT_EQ(Begin(), 1);
    Lightmap_DrawFaceContents(&tAt, &tAhead, kN, kN);
    EXPECT_EQ(Lightmap_CullObject(0, 0, -10 * M, M), 0);
    EXPECT_EQ(Lightmap_CullObject(20 * M, 0, -10 * M, M), 1);
    Lightmap_EndGather(0);
}

// The world's lightmap sampler reads an item's page through its texture.
TEST_F(LightmapGatherTest, WorldSamplerReadsAnItemsPage) {
    if (IsSkipped()) return;
    Lightmaps_Load();
    LightmapDescription t;
    t.vVersion = 0.16f;
    t.tDate = {2000, 1, 1, 0, 0, 0, 0};
    t.anSize = {4, 2};
    LightmapItem* ptItem = Lightmap_AddItem("0001_0000_1.olm", &t, 0, 1);
    uint8 an[3] = {1, 2, 3};
    EXPECT_EQ(Lightmap_SampleItem(ptItem, 0, 0.5f, 0.5f, an), 0);  // no set yet
    Lightmap_LoadSet(1, ptItem, "", -1);                          // a white set
    EXPECT_EQ(Lightmap_SampleItem(ptItem, 0, 0.5f, 0.5f, an), 1);
    EXPECT_EQ(an[0], 255);
    EXPECT_EQ(an[1], 255);
    EXPECT_EQ(an[2], 255);
    EXPECT_EQ(Lightmap_SampleItem(ptItem, 1, 0.5f, 0.5f, an), 0);  // no such page
    EXPECT_EQ(Lightmap_SampleItem(nullptr, 0, 0.5f, 0.5f, an), 0);
    Lightmaps_Free();
}

}  // namespace
