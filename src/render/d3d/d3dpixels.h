// The pixel converters and downsamplers of the Direct3D textures. 32-bit pixels are bytes blue,
// green, red, alpha from the lowest address up; 16-bit pixels little-endian. The converters keep
// the image's size: source rows are nPitch bytes apart, destination rows packed; with a source
// rectangle only the pixels inside it are converted and the destination's others are 0. The
// halving ones make an image of half the size (rounded down) from a packed one.
#pragma once

#include "base/qtypes.h"

struct PixelRect {
    int32 x, y, nWidth, nHeight;
};

// 16-bit 1-5-5-5 (top bit alpha) and 5-6-5 into 32-bit; 32-bit copied.
void Direct3DTexture_Convert1555(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                 const PixelRect* ptRect);
void Direct3DTexture_Convert565(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                const PixelRect* ptRect);
void Direct3DTexture_Copy32(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                            const PixelRect* ptRect);
// 8-bit indices through a palette of 4-byte entries (blue, green, red, unused) into 32-bit; alpha
// from the alpha plane when given (one byte a pixel, nWidth a row), else 0 for index 0, 255 others.
void Direct3DTexture_ConvertIndices(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                    const uint8* pnPalette, const uint8* pnAlpha, const PixelRect* ptRect);
// 32-bit into 16-bit 1-5-5-5, 5-6-5 and 4-4-4-4; 16-bit and 8-bit copied.
void Direct3DTexture_Pack1555(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                              const PixelRect* ptRect);
void Direct3DTexture_Pack565(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                             const PixelRect* ptRect);
void Direct3DTexture_Pack4444(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                              const PixelRect* ptRect);
void Direct3DTexture_Copy16(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                            const PixelRect* ptRect);
void Direct3DTexture_Copy8(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                           const PixelRect* ptRect);
// 32-bit into 24-bit (red, green, blue bytes in that order) and an alpha plane; and the pair copied
// channel by channel.
void Direct3DTexture_Split(uint8* pnRgb, uint8* pnAlpha, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                           const PixelRect* ptRect);
void Direct3DTexture_Join(uint8* pnRgb, uint8* pnAlpha, const uint8* pnRgbIn, const uint8* pnAlphaIn, int32 nWidth,
                          int32 nHeight, const PixelRect* ptRect);
// Halving: an 8-bit plane and 32-bit pixels by the rounded mean of each 2 x 2 block; rows or
// columns alone by the rounded mean of each pair.
void Direct3DTexture_Halve8(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight);
void Direct3DTexture_Halve32(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight);
void Direct3DTexture_HalveRows(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight);
void Direct3DTexture_HalveColumns(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight);

// The colour filter: offsets and scales per colour channel and a gamma (at least 0.0001).
struct ColourFilter {
    float vOffsetRed, vOffsetGreen, vOffsetBlue;
    float vScaleRed, vScaleGreen, vScaleBlue;
    float vGamma;
};
// Filters 32-bit pixels in place; alpha is kept.
void Direct3DTexture_ColourFilter(uint8* pnPixels, int32 nWidth, int32 nHeight, const ColourFilter* ptFilter);
