// Pixel converters and downsamplers of the Direct3D textures. Each converter is one rule per
// pixel run through the same walk, which keeps the source rectangle and zeroes what lies outside.
#include "render/d3d/d3dpixels.h"

#include <cmath>
#include <cstring>

// Calls pfPixel(destination, source) for each pixel inside the rectangle and zeroes the others.
// nOutBytes and nInBytes are the pixel sizes; destination rows are packed.
template <typename F>
static void Pixels_Walk(uint8* pnOut, int32 nOutBytes, const uint8* pnIn, int32 nInBytes, int32 nWidth, int32 nHeight,
                        int32 nPitch, const PixelRect* ptRect, F pfPixel) {
    for (int32 y = 0; y < nHeight; y++) {
        for (int32 x = 0; x < nWidth; x++) {
            uint8* pnDest = pnOut + ((size_t)y * nWidth + x) * nOutBytes;
            if (ptRect && (x < ptRect->x || y < ptRect->y || x >= ptRect->x + ptRect->nWidth ||
                           y >= ptRect->y + ptRect->nHeight)) {
                memset(pnDest, 0, (size_t)nOutBytes);
                continue;
            }
            pfPixel(pnDest, pnIn + (size_t)y * nPitch + (size_t)x * nInBytes, x, y);
        }
    }
}

static uint32 Pixels_Get16(const uint8* pn) { return (uint32)(pn[0] | pn[1] << 8); }
static void Pixels_Put16(uint8* pn, uint32 v) { pn[0] = (uint8)v, pn[1] = (uint8)(v >> 8); }

void Direct3DTexture_Convert1555(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                 const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 4, pnIn, 2, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        uint32 v = Pixels_Get16(s);
        p[0] = (uint8)((v & 0x1F) * 8), p[1] = (uint8)((v >> 2) & 0xF8), p[2] = (uint8)((v >> 7) & 0xF8);
        p[3] = (v & 0x8000) ? 255 : 0;
    });
}

void Direct3DTexture_Convert565(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 4, pnIn, 2, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        uint32 v = Pixels_Get16(s);
        p[0] = (uint8)((v & 0x1F) * 8), p[1] = (uint8)((v >> 3) & 0xFC), p[2] = (uint8)((v >> 8) & 0xF8);
        p[3] = 255;
    });
}

void Direct3DTexture_Copy32(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                            const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 4, pnIn, 4, nWidth, nHeight, nPitch, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { memcpy(p, s, 4); });
}

void Direct3DTexture_ConvertIndices(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                    const uint8* pnPalette, const uint8* pnAlpha, const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 4, pnIn, 1, nWidth, nHeight, nPitch, ptRect, [&](uint8* p, const uint8* s, int32 x, int32 y) {
        if (pnPalette)
            memcpy(p, pnPalette + *s * 4, 3);
        else
            p[0] = p[1] = p[2] = 0;
        p[3] = pnAlpha ? pnAlpha[(size_t)y * nWidth + x] : *s ? 255 : 0;
    });
}

void Direct3DTexture_Pack1555(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                              const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        Pixels_Put16(p, (uint32)(s[0] / 8 | (s[1] / 8) << 5 | (s[2] / 8) << 10 | (s[3] ? 0x8000 : 0)));
    });
}

void Direct3DTexture_Pack565(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                             const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        Pixels_Put16(p, (uint32)(s[0] / 8 | (s[1] / 4) << 5 | (s[2] & 0xF8) << 8));
    });
}

void Direct3DTexture_Pack4444(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                              const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        uint32 nAlpha = s[3] < 240 ? (uint32)((s[3] + 15) & 0xF0) : 0xF0;
        Pixels_Put16(p, (uint32)(s[0] / 16 | (s[1] & 0xF0) | (s[2] / 16) << 8) | nAlpha << 8);
    });
}

void Direct3DTexture_Copy16(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                            const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 2, nWidth, nHeight, nPitch, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { memcpy(p, s, 2); });
}

void Direct3DTexture_Copy8(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                           const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 1, pnIn, 1, nWidth, nHeight, nPitch, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { *p = *s; });
}

void Direct3DTexture_Split(uint8* pnRgb, uint8* pnAlpha, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                           const PixelRect* ptRect) {
    Pixels_Walk(pnRgb, 3, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [&](uint8* p, const uint8* s, int32 x, int32 y) {
        p[0] = s[2], p[1] = s[1], p[2] = s[0];
        pnAlpha[(size_t)y * nWidth + x] = s[3];
    });
    // The alpha plane's pixels outside the rectangle are 0 as well.
    if (ptRect)
        Pixels_Walk(pnAlpha, 1, pnAlpha, 1, nWidth, nHeight, nWidth, ptRect, [](uint8*, const uint8*, int32, int32) {});
}

void Direct3DTexture_Join(uint8* pnRgb, uint8* pnAlpha, const uint8* pnRgbIn, const uint8* pnAlphaIn, int32 nWidth,
                          int32 nHeight, const PixelRect* ptRect) {
    Pixels_Walk(pnRgb, 3, pnRgbIn, 3, nWidth, nHeight, nWidth * 3, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { memcpy(p, s, 3); });
    Pixels_Walk(pnAlpha, 1, pnAlphaIn, 1, nWidth, nHeight, nWidth, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { *p = *s; });
}

// The rounded mean of nCount samples nStep bytes apart from each 2 x 2 (or 2 x 1) block.
static void Pixels_Halve(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nBytes, int32 nStepX,
                         int32 nStepY) {
    int32 nOutWidth = nWidth / nStepX, nOutHeight = nHeight / nStepY, nCount = nStepX * nStepY;
    for (int32 y = 0; y < nOutHeight; y++)
        for (int32 x = 0; x < nOutWidth; x++)
            for (int32 c = 0; c < nBytes; c++) {
                int32 nSum = nCount / 2;
                for (int32 dy = 0; dy < nStepY; dy++)
                    for (int32 dx = 0; dx < nStepX; dx++)
                        nSum += pnIn[(((size_t)y * nStepY + dy) * nWidth + (size_t)x * nStepX + dx) * nBytes + c];
                pnOut[((size_t)y * nOutWidth + x) * nBytes + c] = (uint8)(nSum / nCount);
            }
}

void Direct3DTexture_Halve8(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    Pixels_Halve(pnOut, pnIn, nWidth, nHeight, 1, 2, 2);
}
void Direct3DTexture_Halve32(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    Pixels_Halve(pnOut, pnIn, nWidth, nHeight, 4, 2, 2);
}
void Direct3DTexture_HalveRows(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    Pixels_Halve(pnOut, pnIn, nWidth, nHeight, 4, 1, 2);
}
void Direct3DTexture_HalveColumns(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    Pixels_Halve(pnOut, pnIn, nWidth, nHeight, 4, 2, 1);
}

// The gamma table, rebuilt when the gamma changes.
static float pixels_vGamma = -1.0f;
static float pixels_avGamma[256];

void Direct3DTexture_ColourFilter(uint8* pnPixels, int32 nWidth, int32 nHeight, const ColourFilter* ptFilter) {
    float vGamma = ptFilter->vGamma < 0.0001f ? 0.0001f : ptFilter->vGamma;
    if (vGamma != pixels_vGamma) {
        pixels_vGamma = vGamma;
        for (int32 i = 0; i < 256; i++) pixels_avGamma[i] = powf((float)i / 256.0f, 1.0f / vGamma) * 256.0f;
    }
    // Channel order of the pixel bytes: blue, green, red.
    const float avOffset[3] = {ptFilter->vOffsetBlue, ptFilter->vOffsetGreen, ptFilter->vOffsetRed};
    const float avScale[3] = {ptFilter->vScaleBlue, ptFilter->vScaleGreen, ptFilter->vScaleRed};
    for (int32 i = 0; i < nWidth * nHeight; i++) {
        uint8* p = pnPixels + (size_t)i * 4;
        for (int32 c = 0; c < 3; c++) {
            float v = pixels_avGamma[p[c]] / 255.0f * avScale[c] + avOffset[c];
            v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
            p[c] = (uint8)(v * 255.0f);
        }
    }
}
