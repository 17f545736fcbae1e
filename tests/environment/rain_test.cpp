// Rain and snow: the drop pattern's simulation (spawn rates, the wrap, the fade), the ring of
// probed columns around the camera, the visible cells, and the cut at the ground: a roof over
// the camera stops the rain in its columns. Drawn on the null device, whose record counts the
// quads of each cell.
#include "environment/rain.h"

#include <cmath>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "rain_ground.h"
#include "render/renderqueue.h"

namespace {

class RainTest : public RainGroundTest {
protected:
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    void SetUp() override {
        RainGroundTest::SetUp();
        D3D8_SetBackend("null");
        D3D8Null_Configure(D3D8Null_DefaultConfig());
        D3D8_SetRecording(1);
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS t{};
        t.BackBufferWidth = 640, t.BackBufferHeight = 480, t.BackBufferFormat = D3DFMT_X8R8G8B8;
        t.SwapEffect = D3DSWAPEFFECT_DISCARD, t.Windowed = 1;
        ASSERT_EQ(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &t, &ptDevice),
                  D3D_OK);
        RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
        c.vLeft = 0, c.vTop = 0, c.vRight = 640, c.vBottom = 480;
    }
    void TearDown() override {
        if (Rain* p = Rain_GetCurrent()) Rain_Delete(p, ptWorld);  // its buffer is the device's
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        D3D8_SetBackend(nullptr);
        RainGroundTest::TearDown();
    }
    // A camera 1.7 m above the ground at (x, y), level, looking along +x.
    static void Look(double x, double y) {
        TransContext t{};
        const float af[9] = {0, -1, 0, 0, 0, -1, 1, 0, 0};
        for (int i = 0; i < 9; i++) t.afAxes[i] = af[i];
        t.tPosition = {x, y, 1.7 * 4096.0};
        t.vTanX = 1.0f, t.vTanY = 0.75f;
        t.vScaleX = t.vScaleY = 320.0f;
        t.vCentreX = 320.0f, t.vCentreY = 240.0f;
        t.isWorldVisible = 1;
        TransContext_SetActive(&t);
    }
    Rain* NewRain(int isRain) {
        Rain* p = Rain_New(ptWorld, nullptr, isRain, 20 * 4096.0f, 10 * 4096.0f);
        Rain_CreateBufferOn(p, ptDevice);
        return p;
    }
};

TEST_F(RainTest, RainAddsSixDropsATickUpToEighty) {
    Rain* p = NewRain(1);
    Rain_SetOn(p, 1);
    Rain_Update(p);
    EXPECT_EQ(p->nDrops, 6);
    for (int i = 0; i < 20; i++) Rain_Update(p);
    EXPECT_EQ(p->nDrops, RAIN_MAX_DROPS);
    for (const RainDrop& d : p->atDrop) {
        EXPECT_GE(d.z, 0.0f);
        EXPECT_LT(d.z, RAIN_HEIGHT);
        EXPECT_GE(d.x, 0.0f);
        EXPECT_LE(d.x, RAIN_CELL);
    }
    EXPECT_EQ(p->nColour, 0x4FFFFFFFu);  // alpha 0.3125
}

TEST_F(RainTest, SnowAddsAtMostOneDropATickAndDrifts) {
    Rain* p = NewRain(0);
    Rain_SetOn(p, 1);
    Rain_Update(p);
    EXPECT_EQ(p->nDrops, 0);
    int32 nBefore = 0;
    for (int i = 1; i < 20; i++) {
        Rain_Update(p);
        EXPECT_LE(p->nDrops - nBefore, 1) << i;
        nBefore = p->nDrops;
    }
    EXPECT_NEAR(p->nDrops, 13, 1);  // 20 ticks of 204.8 units, a drop per 307.2: two every three ticks
    float x = p->atDrop[0].x, z = p->atDrop[0].z;
    Rain_Update(p);
    EXPECT_NE(p->atDrop[0].x, x);
    EXPECT_FLOAT_EQ(p->atDrop[0].z, z - 204.8f);
}

TEST_F(RainTest, DropBelowTheBoxReappearsNearItsTop) {
    Rain* p = NewRain(1);
    Rain_SetOn(p, 1);
    Rain_Update(p);
    for (int i = 0; i < 11; i++) Rain_Update(p);
    EXPECT_FLOAT_EQ(p->atDrop[0].z, 0.0f);  // 24576 - 2048 at its start, 11 steps down: 0 stays
    Rain_Update(p);
    // One step more goes below 0 and comes back near the top of the 6 m box.
    EXPECT_FLOAT_EQ(p->atDrop[0].z, 24576.0f - 2048.0f);
}

TEST_F(RainTest, IntensityFadesInAndOutOverSixtyTicks) {
    Rain* p = NewRain(1);
    Rain_SetOn(p, 1);
    for (int i = 0; i < 30; i++) Rain_Update(p);
    EXPECT_NEAR(p->vIntensity, 0.5f, 1e-4);
    for (int i = 0; i < 40; i++) Rain_Update(p);
    EXPECT_EQ(p->vIntensity, 1.0f);
    Rain_SetOn(p, 0);
    for (int i = 0; i < 59; i++) Rain_Update(p);
    EXPECT_GT(p->vIntensity, 0.0f);
    for (int i = 0; i < 2; i++) Rain_Update(p);
    EXPECT_EQ(p->vIntensity, 0.0f);
    EXPECT_EQ(Rain_SetQuadsPerDrop(0, p), 1);
    EXPECT_EQ(Rain_SetQuadsPerDrop(40, p), 32);
    EXPECT_EQ(Rain_SetQuadsPerDrop(7, p), 7);
}

TEST_F(RainTest, OneCurrentRainObject) {
    Rain* a = NewRain(1);
    EXPECT_EQ(Rain_GetCurrent(), a);
    EXPECT_EQ(ptOutOfTree->nCount, 2);
    Rain* b = NewRain(0);
    EXPECT_EQ(Rain_GetCurrent(), b);
    EXPECT_EQ(a->ptVertices, nullptr);  // only the current object keeps a device buffer
    Rain_Delete(a, ptWorld);
    EXPECT_EQ(Rain_GetCurrent(), b);
    EXPECT_EQ(ptOutOfTree->nCount, 2);
}

TEST_F(RainTest, RingOfColumnsFollowsTheCameraAndFindsTheGround) {
    Rain* p = NewRain(1);
    const double x = 3.3 * RAIN_CELL, y = -7.6 * RAIN_CELL;
    const Vector3d tCamera = {x, y, 6963.2};
    Rain_UpdateGrid(p, &tCamera);
    int32 kx = (int32)std::floor((x - 5.5 * RAIN_CELL) / RAIN_CELL + 0.5);
    // The window's ring positions origin + 1 .. origin + 10 hold the cells k + 1 .. k + 10.
    for (int i = 1; i <= 10; i++) {
        const RainColumn* c = Rain_GetColumn(p, p->anOrigin[0] + i, p->anOrigin[1] + 1);
        EXPECT_NEAR(c->x, (kx + i) * (double)RAIN_CELL, 1e-6) << i;
        EXPECT_EQ(c->vGround, UnderRoof(c->x, c->y) ? kRoof : 0.0) << i;
    }
}

// The camera stands under the roof's edge: cells under it draw only the drops above the roof in the
// top slab; open cells draw every drop in the two slabs above the ground.
TEST_F(RainTest, RoofOverTheCameraStopsTheRainInItsColumns) {
    Rain* p = NewRain(1);
    Rain_SetOn(p, 1);
    for (int i = 0; i < 60; i++) Rain_Update(p);
    Look(2.5 * RAIN_CELL, 2.5 * RAIN_CELL);
    Rain_UpdateGrid(p, &TransContext_GetActive()->tPosition);
    Rain_BuildVertices(p);
    Rain_QueueCells(p);
    ASSERT_GT(ptSorted->nCount, 10);
    int32 nAll = 0;
    for (const RainSegment& s : p->atSegment) nAll += s.nDrops;
    EXPECT_EQ(nAll, RAIN_MAX_DROPS);
    int nRoofed = 0, nOpen = 0;
    for (int32 i = 0; i < ptSorted->nCount; i++) {
        const RainCellDraw* d = static_cast<const RainCellDraw*>(ptSorted->atEntry[i].pxData);
        const RainColumn* c = &p->atColumn[d->nColumn];
        bool isRoofed = UnderRoof(c->x, c->y) && UnderRoof(c->x + RAIN_CELL, c->y + RAIN_CELL);
        bool isOpen = !UnderRoof(c->x, c->y) && !UnderRoof(c->x + RAIN_CELL, c->y) &&
                      !UnderRoof(c->x, c->y + RAIN_CELL) && !UnderRoof(c->x + RAIN_CELL, c->y + RAIN_CELL);
        int nVariant = ((int)std::lround(c->x / RAIN_CELL) & 1) + 2 * ((int)std::lround(c->y / RAIN_CELL) & 1);
        const RainSegment& s = p->atSegment[nVariant];
        p->nQuadsDrawn = 0;
        D3D8_ClearCalls();
        Rain_DrawCellOn(ptDevice, d);
        if (isRoofed) {
            // z0 = -6 m: the top slab spans 6 .. 12 m and the roof at 8 m cuts it 2 m up.
            int nAbove = 0;
            while (nAbove < s.nDrops && s.avZ[nAbove] > (float)(kRoof - 24576.0)) nAbove++;
            EXPECT_EQ(p->nQuadsDrawn, nAbove * 32);
            EXPECT_LT(nAbove, s.nDrops);
            nRoofed++;
        } else if (isOpen) {
            EXPECT_EQ(p->nQuadsDrawn, 2 * s.nDrops * 32);
            EXPECT_EQ(D3D8_CountCalls(D3D8OP_DRAW), s.nDrops ? 2 : 0);
            nOpen++;
        }
    }
    EXPECT_GT(nRoofed, 0);
    EXPECT_GT(nOpen, 0);
}

TEST_F(RainTest, CellsBehindTheCameraAreNotQueued) {
    Rain* p = NewRain(1);
    Rain_SetOn(p, 1);
    Rain_Update(p);
    Look(0.0, 0.0);
    Rain_UpdateGrid(p, &TransContext_GetActive()->tPosition);
    Rain_QueueCells(p);
    for (int32 i = 0; i < ptSorted->nCount; i++) {
        const RainCellDraw* d = static_cast<const RainCellDraw*>(ptSorted->atEntry[i].pxData);
        // Looking along +x: a cell whose far corner lies behind the camera is never drawn.
        EXPECT_GT(p->atColumn[d->nColumn].x + RAIN_CELL, 0.0);
    }
    EXPECT_GT(ptSorted->nCount, 0);
    EXPECT_LT(ptSorted->nCount, 81);
}

}  // namespace
