// Polygon lists and blob shadows on the null device: drawn through the sorted drawing farthest
// first, batches of at most 63 triangles of one texture, the colour transform of the tint (held to
// a byte), blending and the doubled texture colour, the fog; the shadow's strength, its square
// across the ground and its growth.
#include <cmath>
#include <vector>

#include "render/d3d/d3dmeshdraw.h"
#include "render/d3d/d3dmodel.h"
#include "render/render_fixture.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/script.h"
#include "world/polylist.h"
#include "world/shadow.h"
#include "world/world.h"
#include "support/slot_fake.h"
#include "world/worldslots.h"

SLOTS_FAKE(World, WorldSlots, WORLD_SLOTS);

namespace {

class PolyListTest : public RenderTest {
protected:
    // The game's start-up on to the shadows' type, past the polygon lists' type and the magic
    // objects' "MagicObjEnter".
    PolyListTest() { zLastRow = "Shadow_RegisterTaskType"; }
    void SetUp() override {
        Open();
        SetMode(640, 480);
        eMagicObjEnter = (uint16)QTask_FindEvent("MagicObjEnter", 1);
        // The mode's new method takes effect at its next selection, as after start-up.
        RenderMode_Deselect();
        RenderMode_Select(Direct3D_GetRenderMode());
        ptWorld = World_Create(64);
        World_ptCurrentWorld = ptWorld;
        Matrix3_Identity(&tIdentity);
        // A camera at the origin looking along +z; the viewport's sorted drawing.
        Vector3d tOrigin{0, 0, 0};
        TransContext_Build(&tContext, &tIdentity, &tOrigin, 1.0f);
        TransContext_SetActive(&tContext);
        ptList = SortRender_CreateList(64);
        IDirect3DTexture8* ptDevice = nullptr;
        ASSERT_EQ(Direct3D_GetDevice()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptDevice), D3D_OK);
        tTexture.ptDeviceTexture = ptDevice;
        D3D8_ClearCalls();
    }
    void TearDown() override {
        if (tTexture.ptDeviceTexture) static_cast<IDirect3DTexture8*>(tTexture.ptDeviceTexture)->Release();
        SortRender_FreeList(ptList);
        TransContext_ClearActive();
        Direct3DRender_SetFog(0, 0, 0, 0, 0);
        World_ptCurrentWorld = nullptr;
        World_Delete(ptWorld);
        RenderTest::TearDown();
    }
    // n triangles, textured where the pattern says so.
    std::vector<PolyListPolygon> Triangles(int n, bool (*pfTextured)(int)) {
        std::vector<PolyListPolygon> at((size_t)n);
        for (int i = 0; i < n; i++) {
            for (int k = 0; k < 3; k++) {
                at[(size_t)i].apvVertex[k] = avCorner[k];
                at[(size_t)i].apvColour[k] = avWhite;
                at[(size_t)i].avAlpha[k] = 1.0f;
            }
            at[(size_t)i].ptTexture = pfTextured(i) ? &tTexture : nullptr;
        }
        return at;
    }
    PolyListDynCubeObj* Create(std::vector<PolyListPolygon>* pat, uint32 nFlags = 0, double z = 4096) {
        const Vector3d tAt = {0, 4096, z};
        return PolyListDynCubeObj_Create(nullptr, ptWorld, &tAt, &tIdentity, pat->data(), (int32)pat->size(), nFlags,
                                         0, 0, 0, 0, 0);
    }
    // The event sent as the render visit sends it within a viewport's frame: into the sorted
    // drawing, which is drawn when the frame flushes it.
    void Enter(QTask* ptQTask, uint16 eEvent = QTASK_EVENT_ENTER) {
        SortRender_SetList(ptList);
        QTask_TriggerQTaskEvent(ptQTask, eEvent, nullptr);
        SortRender_Flush(ptList);
    }
    static std::vector<uint32> DrawCounts(void) {
        std::vector<uint32> an;
        for (const D3D8Call& c : D3D8_GetCalls())
            if (c.eOp == D3D8OP_DRAW) an.push_back(c.c);
        return an;
    }
    static DWORD State(D3DRENDERSTATETYPE e) {
        DWORD n = 0;
        Direct3D_GetDevice()->GetRenderState(e, &n);
        return n;
    }
    World* ptWorld = nullptr;
    TransContext tContext{};
    SortRenderList* ptList = nullptr;
    uint16 eMagicObjEnter = 0;
    Matrix3 tIdentity;
    Texture tTexture = {};
    float avCorner[3][3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    float avWhite[3] = {1, 1, 1};
};

TEST_F(PolyListTest, TrianglesAreDrawnInBatchesOfOneTexture) {
    struct Case {
        int n;
        bool (*pfTextured)(int);
        std::vector<uint32> anDraws;
    } atCases[] = {
        {0, [](int) { return false; }, {}},
        {130, [](int) { return false; }, {63, 63, 4}},
        {4, [](int i) { return (i & 1) != 0; }, {1, 1, 1, 1}},  // alternating: one a batch
        {5, [](int i) { return i >= 2; }, {2, 3}},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.n);
        std::vector<PolyListPolygon> at = Triangles(c.n, c.pfTextured);
        PolyListDynCubeObj* p = Create(&at);
        D3D8_ClearCalls();
        Enter(&p->tObj.tQObj.tQTask);
        EXPECT_EQ(DrawCounts(), c.anDraws);
        QTask_Delete(&p->tObj.tQObj.tQTask);
    }
}

// Entered nearest first, drawn farthest first when the frame's sorted drawing is flushed; nothing
// at once, and nothing without a list to go into.
TEST_F(PolyListTest, PolygonListsGoThroughTheSortedDrawingFarthestFirst) {
    std::vector<PolyListPolygon> atNear = Triangles(3, [](int) { return false; });
    std::vector<PolyListPolygon> atFar = Triangles(5, [](int) { return false; });
    PolyListDynCubeObj* ptNear = Create(&atNear, 0, 2 * 4096.0);
    PolyListDynCubeObj* ptFar = Create(&atFar, 0, 6 * 4096.0);
    SortRender_SetList(ptList);
    QTask_TriggerQTaskEvent(&ptNear->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    QTask_TriggerQTaskEvent(&ptFar->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(DrawCounts().empty());
    ASSERT_EQ(ptList->nCount, 2);
    EXPECT_EQ(ptList->atEntry[0].nKey, SortRender_FloatKey(2 * 4096.0f));
    SortRender_Flush(ptList);
    EXPECT_EQ(DrawCounts(), (std::vector<uint32>{5, 3}));
    D3D8_ClearCalls();
    QTask_TriggerQTaskEvent(&ptNear->tObj.tQObj.tQTask, QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(DrawCounts().empty());
    QTask_Delete(&ptNear->tObj.tQObj.tQTask);
    QTask_Delete(&ptFar->tObj.tQObj.tQTask);
}

// The fog follows the driver's fog switch and density; its range is set over the sphere round the
// first corner, 4096 units across.
TEST_F(PolyListTest, FogFollowsTheSwitchOverTheSphereRoundTheFirstCorner) {
    std::vector<PolyListPolygon> at = Triangles(1, [](int) { return false; });
    PolyListDynCubeObj* p = Create(&at, 0, 8 * 4096.0);
    Enter(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    Direct3DRender_SetFog(0.5f, 0.5f, 0.5f, 0.15f, 1);
    Enter(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    float vDensity, vStart, vEnd, vWantStart, vWantEnd;
    DWORD n = State(D3DRS_FOGDENSITY);
    memcpy(&vDensity, &n, 4);
    EXPECT_EQ(vDensity, 0.15f);
    n = State(D3DRS_FOGSTART);
    memcpy(&vStart, &n, 4);
    n = State(D3DRS_FOGEND);
    memcpy(&vEnd, &n, 4);
    Direct3DRender_FogRange(8 * 4096.0f - 4096.0f, 8 * 4096.0f + 4096.0f, 0.15f, &vWantStart, &vWantEnd);
    EXPECT_FLOAT_EQ(vStart, vWantStart);
    EXPECT_FLOAT_EQ(vEnd, vWantEnd);
    QTask_Delete(&p->tObj.tQObj.tQTask);
}

TEST_F(PolyListTest, FlagsChooseTheBlendAndTheDoubledTexture) {
    std::vector<PolyListPolygon> at = Triangles(1, [](int) { return true; });
    struct Case {
        uint32 nFlags;
        DWORD nSource, nDestination, nColourOp;
    } atCases[] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE},
        {0x8, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTOP_MODULATE},
        {0x10, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DTOP_MODULATE},
        {0x200000, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE2X},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.nFlags);
        PolyListDynCubeObj* p = Create(&at, c.nFlags);
        Enter(&p->tObj.tQObj.tQTask);
        EXPECT_EQ(State(D3DRS_SRCBLEND), c.nSource);
        EXPECT_EQ(State(D3DRS_DESTBLEND), c.nDestination);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
        DWORD nOp = 0;
        Direct3D_GetDevice()->GetTextureStageState(0, D3DTSS_COLOROP, &nOp);
        EXPECT_EQ(nOp, c.nColourOp);
        QTask_Delete(&p->tObj.tQObj.tQTask);
    }
}

// An ambient of (0.5, 0.5, 2.0): red and green 127 whatever the colour, blue (2 - blue) x 255,
// held to 255 instead of spilling into the alpha byte.
TEST_F(PolyListTest, TheTintIsHeldToItsByte) {
    const float avScale[3] = {0, 0, -1}, avOffset[3] = {0.5f, 0.5f, 2.0f};
    struct Case {
        float avColour[3];
        uint32 nPacked;
    } atCases[] = {
        {{1, 0, 1.5f}, 0xFF7F7F7Fu},
        {{0, 1, 1.0f}, 0xFF7F7FFFu},
        {{0, 0, 0.5f}, 0xFF7F7FFFu},  // 382 held to 255
        {{0, 0, 3.0f}, 0xFF7F7F00u},  // below 0 held to 0
    };
    for (const Case& c : atCases) EXPECT_EQ(PolyListDynCubeObj_PackColour(c.avColour, 1.0f, avScale, avOffset), c.nPacked);
    const float avOne[3] = {1, 1, 1}, avZero[3] = {0, 0, 0}, avHalf[3] = {0.5f, 0.25f, 1};
    EXPECT_EQ(PolyListDynCubeObj_PackColour(avHalf, 0.5f, avOne, avZero), 0x7F7F3FFFu);
    // Through the device: the ambient comes from the environment's slot.
    WorldSlotsFake tSlots;
    tSlots.pfGetAmbientColour = [](float* av) { av[0] = 0.5f, av[1] = 0.5f, av[2] = 2.0f; };
    tSlots.Install();
    std::vector<PolyListPolygon> at = Triangles(1, [](int) { return false; });
    PolyListDynCubeObj* p = Create(&at);
    p->isTint = 1;
    Enter(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(DrawCounts().size(), 1u);
    QTask_Delete(&p->tObj.tQObj.tQTask);
}

TEST_F(PolyListTest, AnAlwaysDrawnListLeavesTheWorldsListWhenDeleted) {
    std::vector<PolyListPolygon> at = Triangles(1, [](int) { return false; });
    const Vector3d tAt = {0, 0, 0};
    PolyListDynCubeObj* p =
        PolyListDynCubeObj_Create(nullptr, ptWorld, &tAt, &tIdentity, at.data(), 1, 0, 1, 0, 1, 0, 0);
    EXPECT_EQ(ptWorld->ptAlwaysDrawnObjects, &p->tObj);
    Enter(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(State(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);
    QTask_Delete(&p->tObj.tQObj.tQTask);
    EXPECT_EQ(ptWorld->ptAlwaysDrawnObjects, nullptr);
}

// A human's fields as the shadow reads them.
struct Human {
    Vector3d tPosition = {1000, 2000, 3000};
    int32 nEnable1 = 1, nEnable2 = 1;
    float vHeight = 0;
    Vector3 tGround = {0, 0, 1};
};

TEST_F(PolyListTest, ShadowStrengthFollowsTheHeight) {
    Human h;
    Shadow* p = Shadow_Create(nullptr, &h.tPosition, &h.nEnable1, &h.nEnable2, &h.vHeight, &h.tGround, 1000, 300,
                              &tTexture);
    struct Case {
        float vHeight, vStrength;
    } atCases[] = {{0, 0.8f}, {500, 0.4f}, {625, 0.3f}, {900, 0.3f}, {-2000, 1.0f}};
    for (const Case& c : atCases) {
        h.vHeight = c.vHeight;
        D3D8_ClearCalls();
        Enter(&p->tQTask, eMagicObjEnter);
        EXPECT_NEAR(p->avColour[0], 0.9f * c.vStrength, 1e-6f) << c.vHeight;
        EXPECT_EQ(DrawCounts(), std::vector<uint32>{2});
    }
    Shadow_SetGrey(p, 0.5f);
    h.vHeight = 0;
    Enter(&p->tQTask, eMagicObjEnter);
    EXPECT_NEAR(p->avColour[2], 0.4f, 1e-6f);
    // The square lies across the ground direction, 10 units off the ground, at the human.
    for (const auto& av : p->aavCorner) {
        EXPECT_NEAR(av[0] * h.tGround.vX + av[1] * h.tGround.vY + av[2] * h.tGround.vZ, 10.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(av[0]) + std::fabs(av[1]) + std::fabs(av[2]) - 10.0f, 600.0f, 1e-2f);
    }
    EXPECT_EQ(PolyListDynCubeObj_GetPosition(p->ptPolyList)->vX, 1000.0);
    // Either enable word 0: nothing drawn, the corners as they were.
    float vCorner = p->aavCorner[0][0];
    p->vHalfSize = 10;
    h.nEnable2 = 0;
    D3D8_ClearCalls();
    Enter(&p->tQTask, eMagicObjEnter);
    EXPECT_TRUE(DrawCounts().empty());
    EXPECT_EQ(p->aavCorner[0][0], vCorner);
    QTask_Delete(&p->tQTask);
}

TEST_F(PolyListTest, ShadowGrowsToItsSizeInTheGivenSeconds) {
    Human h;
    Shadow* p = Shadow_Create(nullptr, &h.tPosition, &h.nEnable1, &h.nEnable2, &h.vHeight, &h.tGround, 1000, 600,
                              nullptr);
    Shadow_StartGrowth(p, 2.0f);
    EXPECT_EQ(p->vHalfSize, 0.0f);
    EXPECT_EQ(p->vGrowthStep, 10.0f);
    for (int i = 0; i < 59; i++) QTask_TriggerQTaskEventNoContext(&p->tQTask, QTASK_EVENT_RUN);
    EXPECT_LT(p->vHalfSize, 600.0f);
    QTask_TriggerQTaskEventNoContext(&p->tQTask, QTASK_EVENT_RUN);
    EXPECT_NEAR(p->vHalfSize, 600.0f, 1e-3f);
    QTask_TriggerQTaskEventNoContext(&p->tQTask, QTASK_EVENT_RUN);
    EXPECT_NEAR(p->vHalfSize, 600.0f, 1e-3f);
    QTask_Delete(&p->tQTask);
}

}  // namespace
