// Test support for the sky and rain pictures: a 64 x 64 device of the gl backend in a window of
// SDL's offscreen driver, the view and projection of a camera at the origin of the render units
// with a field of view of 90 degrees, and the presented picture read back as RGB.
#pragma once

#include <cmath>
#include <cstring>

#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"
#include "support/png_file.h"

inline LRESULT GlWindow_QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

struct GlWindow {
    static constexpr int kSize = 64;
    const char* zClass = nullptr;
    HWND hWnd = nullptr;
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;

    // False when there is no window or no OpenGL here.
    bool Open(const char* zWindowClass) {
        zClass = zWindowClass;
        D3D8_SetBackend("gl");
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Win32_SetOpenGLWindows(1);
        WNDCLASSA tClass{};
        tClass.lpfnWndProc = GlWindow_QuietProc;
        tClass.lpszClassName = zClass;
        RegisterClassA(&tClass);
        hWnd = CreateWindowExA(0, zClass, zClass, WS_CAPTION, 0, 0, kSize, kSize, nullptr, nullptr, nullptr, nullptr);
        if (!hWnd) return false;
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
        return ptD3D && ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &t,
                                            &ptDevice) == D3D_OK;
    }
    void Close() {
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        if (hWnd) DestroyWindow(hWnd);
        if (zClass) UnregisterClassA(zClass, nullptr);
        ptDevice = nullptr, ptD3D = nullptr, hWnd = nullptr;
        D3D8_SetBackend(nullptr);
    }
    // The camera's axes (world coordinates) as the view; 90 degrees across and down.
    void BeginFrame(const double* r, const double* u, const double* f, float vFar) {
        D3DMATRIX tView{}, tProjection{};
        for (int i = 0; i < 3; i++) tView.m[i][0] = (float)r[i], tView.m[i][1] = (float)u[i], tView.m[i][2] = (float)f[i];
        tView.m[3][3] = 1.0f;
        const float vNear = 0.1f;
        tProjection.m[0][0] = tProjection.m[1][1] = 1.0f;
        tProjection.m[2][2] = vFar / (vFar - vNear);
        tProjection.m[2][3] = 1.0f;
        tProjection.m[3][2] = -vNear * vFar / (vFar - vNear);
        ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ptDevice->BeginScene();
        ptDevice->SetTransform(D3DTS_VIEW, &tView);
        ptDevice->SetTransform(D3DTS_PROJECTION, &tProjection);
    }
    void EndFrame() {
        ptDevice->EndScene();
        ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }
    PngImage ReadFront() {
        PngImage t;
        t.nWidth = t.nHeight = kSize;
        t.anRgb.resize(kSize * kSize * 3);
        IDirect3DSurface8* ptSurface = nullptr;
        if (ptDevice->CreateImageSurface(kSize, kSize, D3DFMT_A8R8G8B8, &ptSurface) != D3D_OK) return t;
        if (ptDevice->GetFrontBuffer(ptSurface) == D3D_OK) {
            D3DLOCKED_RECT tLocked{};
            ptSurface->LockRect(&tLocked, nullptr, 0);
            for (int y = 0; y < kSize; y++)
                for (int x = 0; x < kSize; x++) {
                    uint32_t n;
                    memcpy(&n, (const BYTE*)tLocked.pBits + y * tLocked.Pitch + x * 4, 4);
                    for (int c = 0; c < 3; c++) t.anRgb[(y * kSize + x) * 3 + c] = (unsigned char)(n >> (16 - 8 * c));
                }
            ptSurface->UnlockRect();
        }
        ptSurface->Release();
        return t;
    }
};
