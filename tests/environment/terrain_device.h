// Test support for the terrain's device side: a device of either backend (gl in a window of SDL's
// offscreen driver, or null), the terrain's buffers and shaders made on it, textures made of
// colours, and a draw record of a camera looking straight down.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "environment/terrainrender.h"
#include "environment/terrainshaders.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "platform/d3d8/d3d8_scenes.h"
#include "platform/window/window.h"
#include "terrain_fixture.h"

inline LRESULT TerrainDevice_QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class TerrainDeviceTest : public TerrainTest {
protected:
    static constexpr UINT kSize = scenes::kSize;
    // Opens a device of the backend; false when the gl backend has no window or no OpenGL here.
    bool OpenDevice(const char* zBackend) {
        D3D8_SetBackend(zBackend);
        isGl = strcmp(zBackend, "gl") == 0;
        if (isGl) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            Win32_SetOpenGLWindows(1);
            WNDCLASSA tClass{};
            tClass.lpfnWndProc = TerrainDevice_QuietProc;
            tClass.lpszClassName = "TerrainGlTest";
            RegisterClassA(&tClass);
            hWnd = CreateWindowExA(0, "TerrainGlTest", "terrain", WS_CAPTION, 0, 0, kSize, kSize, nullptr, nullptr,
                                   nullptr, nullptr);
            if (!hWnd) return false;
        } else {
            D3D8Null_Configure(D3D8Null_DefaultConfig());
            D3D8_SetRecording(1);  // the null device is these tests' recorder
        }
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS tParams = scenes::Params(hWnd);
        if (!ptD3D || ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                          &ptDevice) != D3D_OK)
            return false;
        TerrainShaders_CreateOn(ptDevice);
        return true;
    }
    void TearDown() override {
        TerrainShaders_Release();
        for (IDirect3DTexture8* p : aptTextures) p->Release();
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        if (hWnd) DestroyWindow(hWnd);
        if (isGl) UnregisterClassA("TerrainGlTest", nullptr);
        D3D8_SetRecording(0);
        D3D8_ClearCalls();
        D3D8_SetBackend(nullptr);
        TerrainTest::TearDown();
    }
    // A texture of w x h texels given by pfColour(x, y), with every mip level filled alike.
    template <typename F>
    IDirect3DTexture8* MakeTexture(UINT w, UINT h, F pfColour) {
        IDirect3DTexture8* ptTexture = nullptr;
        EXPECT_EQ(ptDevice->CreateTexture(w, h, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
        for (UINT l = 0; l < ptTexture->GetLevelCount(); l++) {
            D3DSURFACE_DESC tDesc{};
            ptTexture->GetLevelDesc(l, &tDesc);
            D3DLOCKED_RECT tLocked{};
            ptTexture->LockRect(l, &tLocked, nullptr, 0);
            for (UINT y = 0; y < tDesc.Height; y++)
                for (UINT x = 0; x < tDesc.Width; x++) {
                    uint32_t n = pfColour(x * w / tDesc.Width, y * h / tDesc.Height);
                    memcpy((BYTE*)tLocked.pBits + y * tLocked.Pitch + x * 4, &n, 4);
                }
            ptTexture->UnlockRect(l);
        }
        aptTextures.push_back(ptTexture);
        return ptTexture;
    }
    // A camera vHeight metres above the terrain's centre looking down, seeing 2 x vHeight metres.
    static TerrainDrawRecord LookDown(Terrain* ptTerrain, double vHeight) {
        TerrainDrawRecord t = {};
        t.ptTerrain = ptTerrain;
        t.tCamera = {0, 0, (float)(vHeight * 4096.0)};
        t.tRight = {1, 0, 0};
        t.tUp = {0, 1, 0};
        t.tForward = {0, 0, -1};
        t.vTanHalfX = t.vTanHalfY = 1.0f;
        t.vQuality = 0.2f;
        t.nFogColour = 0xFF000000u;
        for (QTask* c = QTask_GetFirstChildOfType(&ptTerrain->tObj.tQObj.tQTask, TerrainMaterial_GetType()); c;
             c = QTask_GetNextSiblingOfType(c, TerrainMaterial_GetType())) {
            TerrainMaterial* p = reinterpret_cast<TerrainMaterial*>(c);
            t.aptMaterial[p->nID] = p;
            t.abMaterialOrder[t.nMaterials++] = (uint8)p->nID;
        }
        TerrainRender_MakeClip(&t, 4096.0f, (float)(vHeight * 4096.0 * 4));
        return t;
    }
    // One frame of the terrain: cleared, drawn, presented.
    void DrawFrame(TerrainDrawRecord* ptRecord) {
        ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ptDevice->BeginScene();
        TerrainRender_Draw(ptRecord);
        ptDevice->EndScene();
        ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // The presented picture as 0x00RRGGBB, rows from the top.
    std::vector<uint32_t> ReadFront() {
        IDirect3DSurface8* ptSurface = nullptr;
        EXPECT_EQ(ptDevice->CreateImageSurface(kSize, kSize, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
        EXPECT_EQ(ptDevice->GetFrontBuffer(ptSurface), D3D_OK);
        D3DLOCKED_RECT tLocked{};
        ptSurface->LockRect(&tLocked, nullptr, 0);
        std::vector<uint32_t> an(kSize * kSize);
        for (UINT y = 0; y < kSize; y++)
            for (UINT x = 0; x < kSize; x++) {
                uint32_t n;
                memcpy(&n, (const BYTE*)tLocked.pBits + y * tLocked.Pitch + x * 4, 4);
                an[y * kSize + x] = n & 0xFFFFFF;
            }
        ptSurface->UnlockRect();
        ptSurface->Release();
        return an;
    }

    bool isGl = false;
    HWND hWnd = nullptr;
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
    std::vector<IDirect3DTexture8*> aptTextures;
};
