// The water renderer on the null device: the quality the device allows, the mesh of a square seen
// from a camera (culling, the camera's side, the shortest edge split, the fixed tables), and the
// surface pass's quads.
#include "environment/waterrender.h"

#include <cmath>
#include <vector>

#include "environment/envmap.h"
#include "environment/surfacepass.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "sky_fixture.h"
#include "water_device.h"

namespace {

// Drives the water renderer with a made-up surface and camera and reads the results from three
// places: its mesh tables, its statistics and the recorded device calls. Each test adjusts the
// fixture's tInfo and a camera, then calls WaterRender_DrawOn, or WaterRender_BuildMesh when only
// the mesh matters. Positions are relative to the camera, with 4096 units to the metre. The two
// globals shape the surface that FlatSurface reports and are zeroed in SetUp. The call record
// grows until cleared, so draw counts add up within a test.
float g_vSurface = 0.0f;  // the test surface's height above the water centre at x = 0
float g_vSlope = 0.0f;    // and its rise along x
void FlatSurface(float* pvDepth, float* pvFade, Vector3* ptNormal, float x, float, float z, float) {
    *pvDepth = g_vSurface + g_vSlope * x - z;
    *pvFade = 0.5f;
    *ptNormal = {0.0f, 0.0f, 1.0f};
}

// A camera looking straight down (right +x, down -y, forward -z) or along +x.
WaterRenderCamera DownCamera() {
    WaterRenderCamera c{};
    // Three rows of three: right, down, forward.
    const float af[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    for (int i = 0; i < 9; i++) c.afAxes[i] = af[i];
    // With tangents of 1 the view reaches as far sideways as it is deep: 4096 units down it covers
    // 4096 to each side.
    c.vTanX = c.vTanY = 1.0f;
    c.vNear = 409.6f;
    c.vWorldScale = 0.001f;
    return c;
}

// Opens a recording device for each test and describes a square 20 m across, seen from 1 m above.
// The helpers read the record and the mesh left by the latest draw.
class WaterRenderTest : public ::testing::Test {
protected:
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    WaterRenderInfo tInfo{};
    const float avColour[3] = {0.2f, 0.3f, 0.4f};

    void SetUp() override {
        // Recording is on before the device opens, since the helpers below see nothing but
        // recorded calls.
        D3D8_SetRecording(1);
        ASSERT_TRUE(WaterDevice_Open(&ptD3D, &ptDevice));
        WaterRender_CreateDeviceObjectsOn(ptDevice);
        g_vSurface = g_vSlope = 0.0f;
        tInfo.pfSample = FlatSurface;
        // Both point at a member of the fixture, which outlives every draw of the test.
        tInfo.avDiffuse = tInfo.avSpecular = avColour;
        tInfo.vDetail = 0.2f;
        tInfo.vAlpha = 1.0f;
        tInfo.vHalfSize = 10.0f * 4096.0f;
        tInfo.avCentre[2] = -4096.0f;  // the camera 1 m above the centre
    }
    void TearDown() override {
        WaterRender_ReleaseDeviceObjects();
        WaterRender_SetQualityOn(nullptr, 0);
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        D3D8_SetRecording(0);
        // The record is global; calls left in it would be counted by the next test.
        D3D8_ClearCalls();
        D3D8_SetBackend(nullptr);
    }
    int DrawCalls() {
        int n = 0;
        for (const D3D8Call& c : D3D8_GetCalls()) n += c.eOp == D3D8OP_DRAWINDEXED;
        return n;
    }
    DWORD LastRenderState(D3DRENDERSTATETYPE e) {
        // Stays at this value when the state was never set; otherwise each match overwrites it,
        // leaving the last one.
        DWORD n = 0xFFFFFFFFu;
        for (const D3D8Call& c : D3D8_GetCalls())
            if (c.eOp == D3D8OP_SETRENDERSTATE && c.a == (uint32_t)e) n = c.b;
        return n;
    }
    // The shortest edge of the mesh, in world units.
    static float ShortestEdge() {
        const WaterVertex* v = WaterRender_GetVertices();
        const uint16* n = WaterRender_GetIndices();
        // An empty mesh returns this start value, so a caller should first check that there are
        // triangles.
        float vMin = 1e30f;
        for (int i = 0; i < WaterRender_GetStats()->nIndices; i += 3)
            for (int k = 0; k < 3; k++) {
                const WaterVertex &a = v[n[i + k]], &b = v[n[i + (k + 1) % 3]];
                // Length is measured in x and y only, so the height of the waves does not count.
                vMin = std::fmin(vMin, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)));
            }
        return vMin;
    }
};

TEST_F(WaterRenderTest, QualityIsClampedByTheDevice) {
    EXPECT_EQ(WaterRender_SetQualityOn(ptDevice, 2), 1);
    EXPECT_EQ(WaterRender_GetQuality(), 1);
    // The return value is the highest quality the device allows, still 1 here, while
    // WaterRender_GetQuality gives the one in force, 0.
    EXPECT_EQ(WaterRender_SetQualityOn(ptDevice, 0), 1);
    EXPECT_EQ(WaterRender_GetQuality(), 0);
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
    // Without any texture capability the device allows only normal quality, so asking for 2 gives
    // 0.
    tConfig.tCaps.TextureCaps = 0;
    IDirect3D8* ptOther = nullptr;
    IDirect3DDevice8* d = nullptr;
    ASSERT_TRUE(WaterDevice_Open(&ptOther, &d, tConfig));
    EXPECT_EQ(WaterRender_SetQualityOn(d, 2), 0);
    EXPECT_EQ(WaterRender_GetQuality(), 0);
    d->Release();
    ptOther->Release();
}

TEST_F(WaterRenderTest, HighQualityWithoutAValidMapDrawsNothing) {
    WaterRender_SetQualityOn(ptDevice, 1);
    Envmap m{};
    // A zeroed map is not valid, and high quality cannot draw without one.
    tInfo.ptEnvmap = &m;
    WaterRenderCamera c = DownCamera();
    WaterRender_DrawOn(ptDevice, &tInfo, &c);
    EXPECT_EQ(DrawCalls(), 0);
    EXPECT_EQ(WaterRender_GetStats()->nShader, -1);
    WaterRender_SetQualityOn(ptDevice, 0);
    WaterRender_DrawOn(ptDevice, &tInfo, &c);
    // The record was not cleared in between, so one call in total also confirms that the first
    // draw added none.
    EXPECT_EQ(DrawCalls(), 1);
    EXPECT_EQ(WaterRender_GetStats()->nShader, 0);
    EXPECT_EQ(LastRenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_CW);
}

TEST_F(WaterRenderTest, CameraOnTheSurfaceCountsAsUnder) {
    // Looking along +x from exactly the surface, which falls away ahead.
    WaterRenderCamera c = DownCamera();
    const float af[9] = {0, 1, 0, 0, 0, -1, 1, 0, 0};
    for (int i = 0; i < 9; i++) c.afAxes[i] = af[i];
    // The camera is 4096 above the centre, so the depth at its own spot is 4096 - 4096 = 0, the
    // border case.
    g_vSurface = 4096.0f;
    // At camera height 4096 units ahead the depth is 4096 - 2048 - 4096 = -2048, which is above
    // water. Only the camera's own position gives the expected answer.
    g_vSlope = -0.5f;
    WaterRender_DrawOn(ptDevice, &tInfo, &c);
    EXPECT_FALSE(WaterRender_GetStats()->isAbove);
    EXPECT_EQ(LastRenderState(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);
    // FlatSurface reports a normal of +1; seen from below, the mesh carries it turned round.
    EXPECT_EQ(WaterRender_GetVertices()[0].nz, -1.0f);
    // Under water the normal quality's second stage is off.
    bool isStage1Off = false;
    for (const D3D8Call& k : D3D8_GetCalls())
        if (k.eOp == D3D8OP_SETSTAGESTATE && k.a == 1 && k.b == D3DTSS_COLOROP) isStage1Off = k.c == D3DTOP_DISABLE;
    EXPECT_TRUE(isStage1Off);
}

TEST_F(WaterRenderTest, SquareOutsideTheViewDrawsNothing) {
    struct Case {
        float x, y, z;
    } atCase[] = {{0, 0, 4096}, {300000, 0, -4096}, {0, -300000, -4096}};  // behind, beside, below
    for (const Case& k : atCase) {
        // Cleared for each case, so that a draw in one is not counted again in the next.
        D3D8_ClearCalls();
        // The square reaches 40960 from its centre, so at 300000 its near edge is still 259040
        // away, where the view covers 4096.
        tInfo.avCentre[0] = k.x, tInfo.avCentre[1] = k.y, tInfo.avCentre[2] = k.z;
        WaterRenderCamera c = DownCamera();
        WaterRender_DrawOn(ptDevice, &tInfo, &c);
        EXPECT_EQ(WaterRender_GetStats()->nIndices, 0) << k.x;
        EXPECT_EQ(DrawCalls(), 0) << k.x;
    }
}

TEST_F(WaterRenderTest, EdgesOfHalfAMetreAreNeverSplit) {
    tInfo.vDetail = 0.0001f;  // any edge would be split
    tInfo.vHalfSize = 4096.0f;
    WaterRenderCamera c = DownCamera();
    WaterRender_BuildMesh(&tInfo, &c);
    // A square has four corners, so more vertices prove that splitting took place at all.
    EXPECT_GT(WaterRender_GetStats()->nVertices, 4);
    // The bound is about 1365. Splitting a 2048 edge would give 1024 and fail, while half of a
    // 2896 edge, 1448, passes.
    EXPECT_GT(ShortestEdge(), 2048.0f / 1.5f);
    // Every emitted triangle's edges are 0.5 m or shorter, or it was kept by the camera's distance.
    EXPECT_LE(WaterRender_GetStats()->nIndices, WATERRENDER_MAX_INDICES);
}

TEST_F(WaterRenderTest, RefinementStaysWithinItsTablesAtCapacity) {
    tInfo.vDetail = 0.0001f;
    tInfo.vHalfSize = 4096.0f * 2000.0f;  // 4 km seen from 1 km: far more than the tables hold
    tInfo.avCentre[2] = -4096.0f * 1000.0f;
    WaterRenderCamera c = DownCamera();
    WaterRender_DrawOn(ptDevice, &tInfo, &c);
    const WaterRenderStats* s = WaterRender_GetStats();
    EXPECT_LE(s->nVertices, WATERRENDER_MAX_VERTICES);
    // Shows that the vertex table really filled up; otherwise the limits checked here would hold
    // without being tested.
    EXPECT_GT(s->nVertices, WATERRENDER_MAX_VERTICES - 3);
    EXPECT_LE(s->nIndices, WATERRENDER_MAX_INDICES);
    EXPECT_LE(s->nMaxStack, WATERRENDER_MAX_STACK);
    EXPECT_EQ(DrawCalls(), 1);
    const uint16* n = WaterRender_GetIndices();
    // Even when refinement is cut short, no triangle may refer to a vertex that was not written.
    for (int i = 0; i < s->nIndices; i++) ASSERT_LT(n[i], s->nVertices);
}

TEST_F(WaterRenderTest, SurfaceQuadFacesTheCameraWithClampedAlpha) {
    SurfaceQuad q{};
    q.avAnchor[0] = 10, q.avAnchor[1] = 20, q.avAnchor[2] = 30;
    q.vHalfWidth = 2, q.vHeight = 3;
    q.avColour[0] = 1.0f, q.avColour[1] = 0.5f, q.avColour[2] = 0.0f;
    // The top alpha is above 1 on purpose and must be clamped to 0xFF; 0.25 * 255 = 63.75 is cut
    // to 0x3F.
    q.vTopAlpha = 1.5f, q.vBottomAlpha = 0.25f;
    const float R[3] = {1, 0, 0}, U[3] = {0, 0, 1};
    SurfaceVertex v[4];
    SurfacePass_BuildQuad(&q, R, U, v);
    // The anchor is the middle of the top edge: x is 10 - 2 and 10 + 2, z runs from 30 down to 30
    // - 3. Corners go left then right, top pair first.
    const float ax[4] = {8, 12, 8, 12}, az[4] = {30, 30, 27, 27}, av[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(v[i].x, ax[i]);
        EXPECT_EQ(v[i].z, az[i]);
        EXPECT_EQ(v[i].u, (float)(i & 1));
        EXPECT_EQ(v[i].v, av[i]);
        // Green 0.5 * 255 = 127.5 is cut to 0x7F, not rounded up to 0x80.
        EXPECT_EQ(v[i].nColour, (i < 2 ? 0xFF000000u : 0x3F000000u) | 0xFF7F00u);
    }
}

}  // namespace
