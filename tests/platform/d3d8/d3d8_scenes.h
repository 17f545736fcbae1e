// The scenes of the pixel tests: each draws into a 64 x 64 back buffer through the layer alone.
// The gl backend's pictures are compared with reference images; the null backend's records of
// the same calls are compared with the calls each scene makes.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"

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

struct Textured {
    float x, y, z, rhw;
    float u, v;
};

// A textured pre-transformed square at (x, y) of the given side.
inline void TexturedSquare(IDirect3DDevice8* ptDevice, float x, float y, float vSide) {
    const Textured at[4] = {{x, y, 0.5f, 1, 0, 0},
                            {x + vSide, y, 0.5f, 1, 1, 0},
                            {x, y + vSide, 0.5f, 1, 0, 1},
                            {x + vSide, y + vSide, 0.5f, 1, 1, 1}};
    ptDevice->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Textured));
}

// Point sampling from the nearest level, with the texture's colour alone.
inline void PointSampling(IDirect3DDevice8* ptDevice, IDirect3DTexture8* ptTexture) {
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetTexture(0, ptTexture);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    ptDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    ptDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
}

inline void EndTextured(IDirect3DDevice8* ptDevice, IDirect3DTexture8* ptTexture) {
    ptDevice->SetTexture(0, nullptr);
    ptDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    ptTexture->Release();
}

// A 32 x 32 texture whose six levels are each one colour, drawn at 32, 16, 8 and 4 pixels: each
// size shows its own level.
inline const D3DCOLOR* MipColours(void) {
    static const D3DCOLOR an[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    return an;
}
inline void MipLevels(IDirect3DDevice8* ptDevice) {
    IDirect3DTexture8* ptTexture = nullptr;
    if (ptDevice->CreateTexture(32, 32, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptTexture) != D3D_OK) return;
    for (UINT nLevel = 0; nLevel < 6; nLevel++) {
        D3DLOCKED_RECT tLocked{};
        ptTexture->LockRect(nLevel, &tLocked, nullptr, 0);
        UINT nSide = 32u >> nLevel;
        for (UINT y = 0; y < nSide; y++)
            for (UINT x = 0; x < nSide; x++)
                ((D3DCOLOR*)((BYTE*)tLocked.pBits + y * tLocked.Pitch))[x] = MipColours()[nLevel];
        ptTexture->UnlockRect(nLevel);
    }
    PointSampling(ptDevice, ptTexture);
    TexturedSquare(ptDevice, 0, 0, 32);
    TexturedSquare(ptDevice, 32, 0, 16);
    TexturedSquare(ptDevice, 48, 0, 8);
    TexturedSquare(ptDevice, 56, 0, 4);
    EndTextured(ptDevice, ptTexture);
}

// An 8 x 8 DXT1 texture of four one-colour blocks, loaded through D3DX, over the whole target.
inline void DxtBlocks(IDirect3DDevice8* ptDevice) {
    IDirect3DTexture8* ptTexture = nullptr;
    if (ptDevice->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &ptTexture) != D3D_OK) return;
    static const BYTE anColours[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    BYTE anImage[8 * 8 * 4];
    for (int i = 0; i < 64; i++)
        for (int c = 0; c < 4; c++) anImage[i * 4 + c] = anColours[(i / 32) * 2 + (i % 8) / 4][c];
    IDirect3DSurface8* ptSurface = nullptr;
    ptTexture->GetSurfaceLevel(0, &ptSurface);
    RECT tRect = {0, 0, 8, 8};
    D3DXLoadSurfaceFromMemory(ptSurface, nullptr, nullptr, anImage, D3DFMT_A8R8G8B8, 32, nullptr, &tRect,
                              D3DX_FILTER_NONE, 0);
    ptSurface->Release();
    PointSampling(ptDevice, ptTexture);
    TexturedSquare(ptDevice, 0, 0, 64);
    EndTextured(ptDevice, ptTexture);
}


// A 2 x 2 texture of one colour, managed.
inline IDirect3DTexture8* SolidTexture(IDirect3DDevice8* ptDevice, D3DCOLOR nColour) {
    IDirect3DTexture8* ptTexture = nullptr;
    if (ptDevice->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptTexture) != D3D_OK) return nullptr;
    D3DLOCKED_RECT tLocked{};
    ptTexture->LockRect(0, &tLocked, nullptr, 0);
    for (UINT y = 0; y < 2; y++)
        for (UINT x = 0; x < 2; x++) ((D3DCOLOR*)((BYTE*)tLocked.pBits + y * tLocked.Pitch))[x] = nColour;
    ptTexture->UnlockRect(0);
    return ptTexture;
}

struct TexturedColour {
    float x, y, z, rhw;
    D3DCOLOR nColour;
    float u, v;
};

inline void TexturedRect(IDirect3DDevice8* ptDevice, float x0, float y0, float x1, float y1, D3DCOLOR nColour) {
    const TexturedColour at[4] = {{x0, y0, 0.5f, 1, nColour, 0, 0}, {x1, y0, 0.5f, 1, nColour, 1, 0},
                                  {x0, y1, 0.5f, 1, nColour, 0, 1}, {x1, y1, 0.5f, 1, nColour, 1, 1}};
    ptDevice->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(TexturedColour));
}

// Texture stages as the lightmapped meshes use them: stage 0 the texture (grey 0x80) times the
// diffuse colour, stage 1 MODULATE2X with a second texture (left half: 0x80 doubles back to the
// input; right half without the second stage).
inline void StageModulate2x(IDirect3DDevice8* ptDevice) {
    IDirect3DTexture8* ptBase = SolidTexture(ptDevice, 0xFFFF8000u);
    IDirect3DTexture8* ptLight = SolidTexture(ptDevice, 0xFF808080u);
    if (!ptBase || !ptLight) return;
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetTexture(0, ptBase);
    ptDevice->SetTexture(1, ptLight);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    ptDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    TexturedRect(ptDevice, 0, 0, 32, 64, 0xFFFFFFFFu);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    TexturedRect(ptDevice, 32, 0, 64, 64, 0xFF808080u);
    ptDevice->SetTexture(0, nullptr);
    ptDevice->SetTexture(1, nullptr);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ptBase->Release();
    ptLight->Release();
}

// A reflection stage: current x alpha + texture x (1 - alpha) with the alpha of TEXTUREFACTOR
// (0x40: a quarter of the red base, three quarters of the blue reflection).
inline void StageBlendFactorAlpha(IDirect3DDevice8* ptDevice) {
    IDirect3DTexture8* ptBase = SolidTexture(ptDevice, 0xFFFF0000u);
    IDirect3DTexture8* ptReflection = SolidTexture(ptDevice, 0xFF0000FFu);
    if (!ptBase || !ptReflection) return;
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40FFFFFFu);
    ptDevice->SetTexture(0, ptBase);
    ptDevice->SetTexture(1, ptReflection);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    ptDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    ptDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    TexturedRect(ptDevice, 0, 0, 64, 64, 0xFFFFFFFFu);
    ptDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ptDevice->SetTexture(0, nullptr);
    ptDevice->SetTexture(1, nullptr);
    ptBase->Release();
    ptReflection->Release();
}

// Blend factors of the additive preset (source alpha, one): half-bright green added over grey.
inline void AdditiveBlend(IDirect3DDevice8* ptDevice) {
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    ptDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    ptDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Rect(ptDevice, 0, 0, 32, 64, 0x8000FF00u);
    ptDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    ptDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    Rect(ptDevice, 32, 0, 64, 64, 0xFF808080u);
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

// Linear vertex fog as the meshes set it per object: two white squares in view space at depths 2
// (before the fog starts) and 6 (half way from 4 to 8), under a perspective projection.
inline void LinearFog(IDirect3DDevice8* ptDevice) {
    D3DMATRIX tProjection{};
    tProjection.m[0][0] = tProjection.m[1][1] = 1.0f;
    tProjection.m[2][2] = 1.0f;
    tProjection.m[2][3] = 1.0f;
    tProjection.m[3][2] = -0.1f;
    D3DMATRIX tIdentity{};
    for (int i = 0; i < 4; i++) tIdentity.m[i][i] = 1.0f;
    ptDevice->SetTransform(D3DTS_PROJECTION, &tProjection);
    ptDevice->SetTransform(D3DTS_VIEW, &tIdentity);
    ptDevice->SetTransform(D3DTS_WORLD, &tIdentity);
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    ptDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
    ptDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    ptDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    float vStart = 4.0f, vEnd = 8.0f;
    DWORD nStart, nEnd;
    memcpy(&nStart, &vStart, 4);
    memcpy(&nEnd, &vEnd, 4);
    ptDevice->SetRenderState(D3DRS_FOGSTART, nStart);
    ptDevice->SetRenderState(D3DRS_FOGEND, nEnd);
    ptDevice->SetVertexShader(kLitFVF);
    for (float z : {2.0f, 6.0f}) {
        float x0 = z == 2.0f ? -0.9f * z : 0.1f * z, x1 = x0 + 0.8f * z, y = 0.5f * z;
        const Lit at[4] = {{x0, y, z, 0xFFFFFFFFu}, {x1, y, z, 0xFFFFFFFFu}, {x0, -y, z, 0xFFFFFFFFu}, {x1, -y, z, 0xFFFFFFFFu}};
        ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Lit));
    }
    ptDevice->SetRenderState(D3DRS_FOGENABLE, 0);
}

// A world matrix (the pose matrices of skinning are applied the same way): a unit square scaled by
// a half and moved to the upper right, next to the same square untransformed at the lower left.
inline void WorldMatrix(IDirect3DDevice8* ptDevice) {
    D3DMATRIX tIdentity{};
    for (int i = 0; i < 4; i++) tIdentity.m[i][i] = 1.0f;
    ptDevice->SetTransform(D3DTS_PROJECTION, &tIdentity);
    ptDevice->SetTransform(D3DTS_VIEW, &tIdentity);
    ptDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ptDevice->SetRenderState(D3DRS_LIGHTING, 0);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetVertexShader(kLitFVF);
    const Lit at[4] = {{-0.9f, -0.9f, 0.5f, 0xFFFFFF00u}, {-0.1f, -0.9f, 0.5f, 0xFFFFFF00u},
                       {-0.9f, -0.1f, 0.5f, 0xFFFFFF00u}, {-0.1f, -0.1f, 0.5f, 0xFFFFFF00u}};
    ptDevice->SetTransform(D3DTS_WORLD, &tIdentity);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Lit));
    D3DMATRIX tMoved = tIdentity;
    tMoved.m[0][0] = tMoved.m[1][1] = 0.5f;
    tMoved.m[3][0] = 1.0f;
    tMoved.m[3][1] = 1.0f;
    ptDevice->SetTransform(D3DTS_WORLD, &tMoved);
    ptDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, at, sizeof(Lit));
    ptDevice->SetTransform(D3DTS_WORLD, &tIdentity);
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
        {"mip_levels", MipLevels, 0xFF000000u,
         {{16, 16, {255, 0, 0}}, {40, 8, {0, 255, 0}}, {52, 4, {0, 0, 255}}, {58, 2, {255, 255, 0}},
          {40, 40, {0, 0, 0}}},
         {{D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLESTRIP, 2}}},
        {"dxt_blocks", DxtBlocks, 0xFF000000u,
         {{16, 16, {255, 0, 0}}, {48, 16, {0, 255, 0}}, {16, 48, {0, 0, 255}}, {48, 48, {255, 255, 255}}},
         {{D3DPT_TRIANGLESTRIP, 2}}},
        {"stage_modulate2x", StageModulate2x, 0xFF000000u, {{16, 32, {255, 129, 0}}, {48, 32, {128, 64, 0}}},
         {{D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLESTRIP, 2}}},
        {"stage_blend_factor_alpha", StageBlendFactorAlpha, 0xFF000000u, {{32, 32, {64, 0, 191}}},
         {{D3DPT_TRIANGLESTRIP, 2}}},
        {"additive_blend", AdditiveBlend, 0xFF808080u, {{16, 32, {128, 255, 128}}, {48, 32, {64, 64, 64}}},
         {{D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLESTRIP, 2}}},
        {"linear_fog", LinearFog, 0xFF000000u, {{16, 32, {255, 255, 255}}, {46, 32, {128, 128, 255}}, {2, 2, {0, 0, 0}}},
         {{D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLESTRIP, 2}}},
        {"world_matrix", WorldMatrix, 0xFF000000u, {{16, 48, {255, 255, 0}}, {56, 8, {255, 255, 0}}, {40, 24, {0, 0, 0}}},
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
