// Rain drawn on the gl backend: a camera at the edge of a roof 8 m up looks along the edge, the
// roof over the left half of the view. The same drops are drawn once without the roof and once
// with it: with the roof the left of the picture keeps only the rain above the roof, the right
// (open ground) keeps all of it.
#include <cmath>

#include "environment/rain.h"
#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"
#include "render/renderqueue.h"
#include "render/sortrender.h"
#include "sky_fixture.h"
#include "support/png_file.h"
#include "task/qtasklist.h"

namespace {

constexpr int kSize = 64;
constexpr double kEdge = 5 * RAIN_CELL;
bool g_isRoof = false;

void Ground_GetNextZ(QTask* ptQTask, void* pxContext) {
    TraceQuery* q = static_cast<TraceQuery*>(pxContext);
    for (int32 s = 0; s < q->nSegments; s++) {
        const Vector3d& a = q->patStarts[s];
        double g = g_isRoof && a.vX < kEdge ? 8 * 4096.0 : 0.0;
        TraceResult* r = &q->patResults[s];
        r->ptHitTask = ptQTask;
        r->tHitPoint = {a.vX, a.vY, g};
        r->isHit = 1;
    }
}

LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class RainGlTest : public SkyTest {
protected:
    HWND hWnd = nullptr;
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    QTaskList* ptOutOfTree = nullptr;
    SortRenderList* ptSorted = nullptr;
    uint16 eGround = QTASK_TYPE_UNDEFINED;
    Rain* ptRain = nullptr;

    void SetUp() override {
        SkyTest::SetUp();
        Use(Rain_RegisterTaskType, Rain_UnregisterTaskType);
        eGround = QTaskType_New("TestGround", (int32)sizeof(DynCubeObj), DynCubeObj_GetType(), 0, 0);
        QTask_LinkQTaskEventHandler(eGround, QTASK_EVENT_GETNEXTZ, Ground_GetNextZ, __FILE__, __LINE__);
        ptOutOfTree = QTaskList_New(4);
        ptWorld->ptOutOfTreeObjects = ptOutOfTree;
        QTaskList_Add(ptOutOfTree, QTask_New(ptRoot, eGround, nullptr, __FILE__, __LINE__));
        ptSorted = SortRender_CreateList(256);
        D3D8_SetBackend("gl");
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Win32_SetOpenGLWindows(1);
        WNDCLASSA tClass{};
        tClass.lpfnWndProc = QuietProc;
        tClass.lpszClassName = "RainGlTest";
        RegisterClassA(&tClass);
        hWnd = CreateWindowExA(0, "RainGlTest", "rain", WS_CAPTION, 0, 0, kSize, kSize, nullptr, nullptr, nullptr, nullptr);
        if (!hWnd) GTEST_SKIP() << "no window of SDL's offscreen driver";
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS t{};
        t.BackBufferWidth = t.BackBufferHeight = kSize;
        t.BackBufferFormat = D3DFMT_X8R8G8B8;
        t.BackBufferCount = 1;
        t.SwapEffect = D3DSWAPEFFECT_DISCARD;
        t.hDeviceWindow = hWnd;
        t.Windowed = 1;
        t.EnableAutoDepthStencil = 1;
        t.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (!ptD3D || ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &t, &ptDevice) != D3D_OK)
            GTEST_SKIP() << "no OpenGL in an offscreen window";
        ptRain = Rain_New(ptWorld, nullptr, 1, 20 * 4096.0f, 10 * 4096.0f);
        Rain_CreateBufferOn(ptRain, ptDevice);
        // One streak a drop, half transparent: a picture of separate streaks, not a white wall.
        Rain_SetDensity(ptRain, 0.5f);
        Rain_SetQuadsPerDrop(1, ptRain);
        Rain_SetOn(ptRain, 1);
        for (int i = 0; i < 60; i++) Rain_Update(ptRain);
    }
    void TearDown() override {
        SortRender_SetList(nullptr);
        SortRender_FreeList(ptSorted);
        if (ptRain) Rain_Delete(ptRain, ptWorld);
        ptWorld->ptOutOfTreeObjects = nullptr;
        QTaskList_Free(ptOutOfTree);
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        if (hWnd) DestroyWindow(hWnd);
        UnregisterClassA("RainGlTest", nullptr);
        D3D8_SetBackend(nullptr);
        SkyTest::TearDown();
        QTaskType_Delete(eGround);
    }
    // The camera 1.7 m up on the roof's edge, looking along it (+y): right is +x, so the roof
    // (x below the edge) covers the left half of the view.
    PngImage Draw() {
        TransContext t{};
        const float af[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        memcpy(t.afAxes, af, sizeof(af));
        t.tPosition = {kEdge, 0.0, 1.7 * 4096.0};
        t.vTanX = t.vTanY = 1.0f;
        t.vScaleX = t.vScaleY = kSize / 2;
        t.vCentreX = t.vCentreY = kSize / 2;
        t.isWorldVisible = 1;
        TransContext_SetActive(&t);
        RenderViewClip& c = RenderQueue_GetCurrentView()->tClipNode;
        c.vLeft = 0, c.vTop = 0, c.vRight = kSize, c.vBottom = kSize;
        SortRender_SetList(ptSorted);
        ptSorted->nCount = 0;
        Rain_UpdateGrid(ptRain, &t.tPosition);
        Rain_BuildVertices(ptRain);
        Rain_QueueCells(ptRain);
        D3DMATRIX tView{}, tProjection{};
        const float aRight[3] = {1, 0, 0}, aUp[3] = {0, 0, 1}, aForward[3] = {0, 1, 0};
        for (int i = 0; i < 3; i++) tView.m[i][0] = aRight[i], tView.m[i][1] = aUp[i], tView.m[i][2] = aForward[i];
        tView.m[3][3] = 1.0f;
        const float vNear = 0.1f, vFar = 1000.0f;
        tProjection.m[0][0] = tProjection.m[1][1] = 1.0f;
        tProjection.m[2][2] = vFar / (vFar - vNear);
        tProjection.m[2][3] = 1.0f;
        tProjection.m[3][2] = -vNear * vFar / (vFar - vNear);
        ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ptDevice->BeginScene();
        ptDevice->SetTransform(D3DTS_VIEW, &tView);
        ptDevice->SetTransform(D3DTS_PROJECTION, &tProjection);
        for (int32 i = 0; i < ptSorted->nCount; i++) Rain_DrawCellOn(ptDevice, ptSorted->atEntry[i].pxData);
        ptDevice->EndScene();
        ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
        PngImage tImage;
        tImage.nWidth = tImage.nHeight = kSize;
        tImage.anRgb.resize(kSize * kSize * 3);
        IDirect3DSurface8* ptSurface = nullptr;
        EXPECT_EQ(ptDevice->CreateImageSurface(kSize, kSize, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
        EXPECT_EQ(ptDevice->GetFrontBuffer(ptSurface), D3D_OK);
        D3DLOCKED_RECT tLocked{};
        ptSurface->LockRect(&tLocked, nullptr, 0);
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++) {
                uint32_t n;
                memcpy(&n, (const BYTE*)tLocked.pBits + y * tLocked.Pitch + x * 4, 4);
                for (int k = 0; k < 3; k++) tImage.anRgb[(y * kSize + x) * 3 + k] = (unsigned char)(n >> (16 - 8 * k));
            }
        ptSurface->UnlockRect();
        ptSurface->Release();
        return tImage;
    }
    // Rain pixels (any light) in the columns x0 .. x1 - 1 of the lower half (below the horizon).
    static int Count(const PngImage& t, int x0, int x1) {
        int n = 0;
        for (int y = kSize / 2; y < kSize; y++)
            for (int x = x0; x < x1; x++) n += t.anRgb[(y * kSize + x) * 3] > 8;
        return n;
    }
};

TEST_F(RainGlTest, RoofStopsTheRainUnderIt) {
    g_isRoof = false;
    PngImage tOpen = Draw();
    g_isRoof = true;
    PngImage tRoofed = Draw();
    Png_Write("rain_open.png", tOpen);
    Png_Write("rain_roofed.png", tRoofed);
    int nLeftOpen = Count(tOpen, 0, 20), nRightOpen = Count(tOpen, 44, 64);
    int nLeftRoofed = Count(tRoofed, 0, 20), nRightRoofed = Count(tRoofed, 44, 64);
    EXPECT_GT(nLeftOpen, 20);
    EXPECT_GT(nRightOpen, 20);
    // Below the horizon the roofed side loses its rain (what is left are drops of the open cells
    // next to the edge, moved over it by their jitter of up to 0.5 m); the open side keeps it.
    EXPECT_LT(nLeftRoofed * 5, nLeftOpen) << nLeftRoofed << " of " << nLeftOpen;
    EXPECT_GE(nRightRoofed * 10, nRightOpen * 9) << nRightRoofed << " of " << nRightOpen;
}

}  // namespace
