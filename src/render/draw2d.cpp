// Screen-space glyphs and lines through the Direct3D mode's device: pre-transformed vertices with a
// colour and one texture coordinate pair. The text grid draws every glyph of screen text here.
#include "render/draw2d.h"

#include <cmath>

#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/display.h"
#include "render/font.h"
#include "render/rendermode.h"

struct Draw2DVertex {
    float x, y, z, rhw;
    uint32 nColour;
    float u, v;
};
#define DRAW2D_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1)

uint8 Draw2D_ColourByte(float vValue128) {
    float v = vValue128 / 128.0f;
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return (uint8)(v * 255.0f);
}

static uint32 Draw2D_Colour(float vRed, float vGreen, float vBlue, float vAlpha) {
    return (uint32)Draw2D_ColourByte(vAlpha * 128.0f) << 24 | (uint32)Draw2D_ColourByte(vRed) << 16 |
           (uint32)Draw2D_ColourByte(vGreen) << 8 | Draw2D_ColourByte(vBlue);
}

// The device when the Direct3D mode is current, else null (nothing to draw on).
static IDirect3DDevice8* Draw2D_Device(void) {
    if (RenderMode_GetCurrent() < 0 || RenderMode_GetCurrent() != Direct3D_GetRenderMode()) return nullptr;
    return Direct3D_GetDevice();
}

static void Draw2D_States(IDirect3DDevice8* ptDevice, IDirect3DBaseTexture8* ptTexture) {
    ptDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    ptDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    ptDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ptDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ptDevice->SetRenderState(D3DRS_ZENABLE, 0);
    ptDevice->SetTextureStageState(0, D3DTSS_COLOROP, ptTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, ptTexture ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ptDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Direct3D_SetTexture(ptTexture, 0);
    Direct3D_SetVertexShader(DRAW2D_FVF);
}

void Draw2D_Glyph(const Font* ptFont, int32 nGlyph, float vX, float vY, float vRed, float vGreen, float vBlue,
                  float vScale, float vZ, int32 nFlags, float vAlpha) {
    (void)nFlags;
    const FontGlyph* g = Font_GetGlyph(ptFont, nGlyph);
    IDirect3DDevice8* ptDevice = Draw2D_Device();
    const DisplayMode* ptMode = Display_GetMode();
    if (!g || !ptDevice || !ptMode || g->nWidth == 0 || g->nHeight == 0) return;
    float x0 = vX + g->nXOffset * vScale, y0 = vY + g->nYOffset * vScale;
    float x1 = x0 + g->nWidth * vScale, y1 = y0 + g->nHeight * vScale;
    float u0 = g->vLeftU, v0 = g->vTopV, u1 = g->vRightU, v1 = g->vBottomV;
    float vRight = (float)ptMode->nWidth, vBottom = (float)ptMode->nHeight;
    if (x1 <= 0.0f || y1 <= 0.0f || x0 >= vRight || y0 >= vBottom) return;
    // Cut at the screen's edges, moving the texture coordinates with the cut.
    if (x0 < 0.0f) u0 += (u1 - u0) * (0.0f - x0) / (x1 - x0), x0 = 0.0f;
    if (y0 < 0.0f) v0 += (v1 - v0) * (0.0f - y0) / (y1 - y0), y0 = 0.0f;
    if (x1 > vRight) u1 -= (u1 - u0) * (x1 - vRight) / (x1 - x0), x1 = vRight;
    if (y1 > vBottom) v1 -= (v1 - v0) * (y1 - vBottom) / (y1 - y0), y1 = vBottom;
    uint32 nColour = Draw2D_Colour(vRed, vGreen, vBlue, vAlpha);
    // Pixel centres sit on whole coordinates: half a pixel back puts each texel on one pixel.
    x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
    Draw2DVertex atVertex[4] = {{x0, y0, vZ, 1.0f, nColour, u0, v0},
                                {x1, y0, vZ, 1.0f, nColour, u1, v0},
                                {x0, y1, vZ, 1.0f, nColour, u0, v1},
                                {x1, y1, vZ, 1.0f, nColour, u1, v1}};
    Draw2D_States(ptDevice, g->ptPage ? (IDirect3DBaseTexture8*)(IDirect3DTexture8*)g->ptPage->ptDeviceTexture : nullptr);
    Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, atVertex, sizeof(Draw2DVertex));
}

void Draw2D_Line(float vX0, float vY0, float vZ0, float vX1, float vY1, float vZ1, float vR0, float vG0, float vB0,
                 float vR1, float vG1, float vB1, float vAlpha, float vThickness, int32 nFlags, int32 nList) {
    (void)nFlags;
    (void)nList;
    IDirect3DDevice8* ptDevice = Draw2D_Device();
    float dx = vX1 - vX0, dy = vY1 - vY0;
    float vLength = std::sqrt(dx * dx + dy * dy);
    if (!ptDevice || vLength == 0.0f) return;
    uint32 nColour0 = Draw2D_Colour(vR0, vG0, vB0, vAlpha), nColour1 = Draw2D_Colour(vR1, vG1, vB1, vAlpha);
    Draw2D_States(ptDevice, nullptr);
    if (vThickness == 1.0f) {
        Draw2DVertex atVertex[2] = {{vX0 + 0.5f, vY0 + 0.5f, vZ0, 1.0f, nColour0, 0, 0},
                                    {vX1 + 0.5f, vY1 + 0.5f, vZ1, 1.0f, nColour1, 0, 0}};
        Direct3D_DrawPrimitiveUP(D3DPT_LINESTRIP, 1, atVertex, sizeof(Draw2DVertex));
        return;
    }
    // Half the thickness on each side, across the line.
    float nx = -dy / vLength * vThickness * 0.5f, ny = dx / vLength * vThickness * 0.5f;
    Draw2DVertex atVertex[4] = {{vX0 + nx, vY0 + ny, vZ0, 1.0f, nColour0, 0, 0},
                                {vX1 + nx, vY1 + ny, vZ1, 1.0f, nColour1, 0, 0},
                                {vX0 - nx, vY0 - ny, vZ0, 1.0f, nColour0, 0, 0},
                                {vX1 - nx, vY1 - ny, vZ1, 1.0f, nColour1, 0, 0}};
    Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, atVertex, sizeof(Draw2DVertex));
}

void Draw2D_Polyline(int32 nPoints, const float* pvPoints, float vX, float vY, float vZ, float vRed, float vGreen,
                     float vBlue, float vAlpha, float vThickness, float vAngle, float vScaleX, float vScaleY,
                     int32 nFlags, int32 nList) {
    float vCos = std::cos(vAngle), vSin = std::sin(vAngle);
    auto Place = [&](int32 i, float* px, float* py) {
        float x = pvPoints[i * 2] * vScaleX, y = pvPoints[i * 2 + 1] * vScaleY;
        if (vAngle != 0.0f) {
            float xr = x * vCos - y * vSin;
            y = x * vSin + y * vCos;
            x = xr;
        }
        *px = x + vX, *py = y + vY;
    };
    for (int32 i = 0; i + 1 < nPoints; i++) {
        float x0, y0, x1, y1;
        Place(i, &x0, &y0);
        Place(i + 1, &x1, &y1);
        Draw2D_Line(x0, y0, vZ, x1, y1, vZ, vRed, vGreen, vBlue, vRed, vGreen, vBlue, vAlpha, vThickness, nFlags, nList);
    }
}
