// The scenes of the pixel tests: each draws into a 64 x 64 back buffer through the layer alone.
// The gl backend's pictures are compared with reference images; the null backend's records of
// the same calls are compared with the calls each scene makes.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace scenes {

constexpr UINT kSize = 64;

struct Lit {
    float x, y, z;
    D3DCOLOR nColour;
};
constexpr DWORD kLitFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct Screen {
    float x, y, z, rhw;
    D3DCOLOR nColour;
};
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// A pre-transformed rectangle from (x0, y0) to (x1, y1) as a strip of two triangles.
inline void Rect(IDirect3DDevice8* ptDevice, float x0, float y0, float x1, float y1, D3DCOLOR nColour) {
    const Screen at[4] = {{x0, y0, 0.5f, 1, nColour}, {x1, y0, 0.5f, 1, nColour}, {x0, y1, 0.5f, 1, nColour},
                          {x1, y1, 0.5f, 1, nColour}};
    ptDevice->SetVertexShader(kScreenFVF);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Screen));
}

// Red at depth 0.5, then green at 0.3 over it, then blue at 0.7 behind both, all wound
// clockwise on the screen; a yellow triangle wound the other way is culled.
inline void DepthTriangles(IDirect3DDevice8* ptDevice) {
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    ptDevice->SetVertexShader(kLitFVF);
    const Lit at[] = {
        {-0.8f, -0.8f, 0.5f, 0xFFFF0000u}, {-0.2f, 0.8f, 0.5f, 0xFFFF0000u}, {0.4f, -0.8f, 0.5f, 0xFFFF0000u},
        {-0.4f, -0.6f, 0.3f, 0xFF00FF00u}, {0.2f, 0.6f, 0.3f, 0xFF00FF00u},  {0.8f, -0.6f, 0.3f, 0xFF00FF00u},
        {-0.6f, -0.9f, 0.7f, 0xFF0000FFu}, {0.0f, 0.9f, 0.7f, 0xFF0000FFu},  {0.6f, -0.9f, 0.7f, 0xFF0000FFu},
    };
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, at, sizeof(Lit));
    const Lit atCulled[] = {
        {0.5f, 0.5f, 0.1f, 0xFFFFFF00u}, {0.9f, 0.5f, 0.1f, 0xFFFFFF00u}, {0.9f, 0.9f, 0.1f, 0xFFFFFF00u}};
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, atCulled, sizeof(Lit));
}

// A white rectangle over the pixels 8..23 across and 8..19 down.
inline void PixelRect(IDirect3DDevice8* ptDevice) {
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Rect(ptDevice, 8, 8, 24, 20, 0xFFFFFFFFu);
}

// A horizontal line on row 40 and a vertical one on column 50.
inline void OnePixelLines(IDirect3DDevice8* ptDevice) {
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetVertexShader(kScreenFVF);
    const Screen at[] = {{4, 40, 0.5f, 1, 0xFFFFFFFFu}, {60, 40, 0.5f, 1, 0xFFFFFFFFu},
                         {50, 4, 0.5f, 1, 0xFF00FFFFu}, {50, 30, 0.5f, 1, 0xFF00FFFFu}};
    ptDevice->DrawPrimitiveUP(D3DPT_LINELIST, 2, at, sizeof(Screen));
}

// Half-transparent red over the blue clear colour, in the left half.
inline void AlphaBlend(IDirect3DDevice8* ptDevice) {
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    ptDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    ptDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Rect(ptDevice, 0, 0, 32, 64, 0x80FF0000u);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

// A rectangle marks the stencil without writing colour; a green rectangle over the whole target
// passes only where the mark is.
inline void StencilPass(IDirect3DDevice8* ptDevice) {
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
    ptDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    ptDevice->SetRenderState(D3DRS_STENCILREF, 1);
    ptDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    ptDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    Rect(ptDevice, 16, 16, 48, 40, 0xFFFFFFFFu);
    ptDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    ptDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    ptDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Rect(ptDevice, 0, 0, 64, 64, 0xFF00FF00u);
    ptDevice->SetRenderState(D3DRS_STENCILENABLE, 0);
}

struct Probe {
    int x, y;
    unsigned char anRgb[3];
};

struct Scene {
    const char* zName;
    void (*pfDraw)(IDirect3DDevice8* ptDevice);
    D3DCOLOR nClear;
    std::vector<Probe> atProbes;
    // The draw calls the null backend records: primitive and count of each.
    std::vector<std::pair<D3DPRIMITIVETYPE, UINT>> atDraws;
};

inline const std::vector<Scene>& All() {
    static const std::vector<Scene> atScenes = {
        {"depth_triangles", DepthTriangles, 0xFF000000u,
         {{12, 50, {255, 0, 0}}, {32, 40, {0, 255, 0}}, {32, 8, {0, 0, 255}}, {56, 12, {0, 0, 0}}, {2, 2, {0, 0, 0}}},
         {{D3DPT_TRIANGLELIST, 3}, {D3DPT_TRIANGLELIST, 1}}},
        {"pixel_rect", PixelRect, 0xFF000000u,
         {{8, 8, {255, 255, 255}}, {23, 19, {255, 255, 255}}, {7, 8, {0, 0, 0}}, {24, 19, {0, 0, 0}},
          {8, 7, {0, 0, 0}}, {23, 20, {0, 0, 0}}},
         {{D3DPT_TRIANGLESTRIP, 2}}},
        {"one_pixel_lines", OnePixelLines, 0xFF000000u,
         {{10, 40, {255, 255, 255}}, {10, 39, {0, 0, 0}}, {10, 41, {0, 0, 0}}, {50, 10, {0, 255, 255}},
          {49, 10, {0, 0, 0}}, {51, 10, {0, 0, 0}}},
         {{D3DPT_LINELIST, 2}}},
        {"alpha_blend", AlphaBlend, 0xFF0000FFu, {{10, 10, {128, 0, 127}}, {40, 10, {0, 0, 255}}},
         {{D3DPT_TRIANGLESTRIP, 2}}},
        {"stencil_pass", StencilPass, 0xFF000000u,
         {{16, 16, {0, 255, 0}}, {47, 39, {0, 255, 0}}, {15, 16, {0, 0, 0}}, {48, 39, {0, 0, 0}}, {2, 2, {0, 0, 0}}},
         {{D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLESTRIP, 2}}},
    };
    return atScenes;
}

// Fills the parameters of a 64 x 64 window device with depth and stencil.
inline D3DPRESENT_PARAMETERS Params(HWND hWnd) {
    D3DPRESENT_PARAMETERS t{};
    t.BackBufferWidth = kSize;
    t.BackBufferHeight = kSize;
    t.BackBufferFormat = D3DFMT_X8R8G8B8;
    t.BackBufferCount = 1;
    t.SwapEffect = D3DSWAPEFFECT_DISCARD;
    t.hDeviceWindow = hWnd;
    t.Windowed = 1;
    t.EnableAutoDepthStencil = 1;
    t.AutoDepthStencilFormat = D3DFMT_D24S8;
    return t;
}

// Clears, draws the scene in one frame and presents it.
inline void Run(IDirect3DDevice8* ptDevice, const Scene& tScene) {
    ptDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, tScene.nClear, 1.0f, 0);
    ptDevice->BeginScene();
    tScene.pfDraw(ptDevice);
    ptDevice->EndScene();
    ptDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace scenes
