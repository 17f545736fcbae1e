// Texture utility: pixel-level routines on raw buffers that know nothing of images, files or
// options. The pack and unpack rules of the 16-bit formats, conversions between 32-bit and
// 16-bit buffers, copies, the split and join of alpha and colour planes, the expansion of
// paletted pixels, the 2:1 reduction filters (the mipmap box filter among them) and a colour
// filter with gamma, scale and offset.
//
// A 32-bit pixel is alpha << 24 | red << 16 | green << 8 | blue, so that its bytes in memory run
// blue, green, red, alpha. 16-bit values are little-endian in memory. Unpacking widens a field by
// shifting it to the top of its byte; packing keeps the top bits of each channel (truncation).
//
// Routines that take a source rectangle read from its corner; the usable area is the rectangle
// clipped to the source (the whole source without a rectangle). The destination has its own size:
// what lies outside the usable area is 0 in every channel.
#pragma once

#include "base/qtypes.h"

// The optional source rectangle.
struct TextureRect {
    int32 nX, nY, nWidth, nHeight;
};

// Offsets, scales (red, green, blue) and gamma of the colour filter.
struct TextureFilterContext {
    float vOffsetRed, vOffsetGreen, vOffsetBlue;
    float vScaleRed, vScaleGreen, vScaleBlue;
    float vGamma;
};

// ---- single pixels
uint32 TextureUtility_UnpackRGB565(uint32 nPixel);
uint32 TextureUtility_UnpackARGB4444(uint32 nPixel);
uint32 TextureUtility_UnpackARGB1555(uint32 nPixel);
uint32 TextureUtility_PackRGB565(uint32 nRed, uint32 nGreen, uint32 nBlue);
uint32 TextureUtility_PackARGB4444(uint32 nAlpha, uint32 nRed, uint32 nGreen, uint32 nBlue);
// Bit 15 set for any alpha above 0.
uint32 TextureUtility_PackARGB1555(uint32 nAlpha, uint32 nRed, uint32 nGreen, uint32 nBlue);

// ---- conversions and copies (destination, its width and height, source, its width and height,
// rectangle or null)
void TextureUtility_ARGB1555ToARGB8888(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint16* pxSource,
                                       int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);
// Alpha 255 inside the usable area.
void TextureUtility_RGB565ToARGB8888(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint16* pxSource,
                                     int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);
void TextureUtility_ARGB8888ToARGB1555(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                                       int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);
void TextureUtility_ARGB8888ToRGB565(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                                     int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);
// The alpha field is min(alpha + 15, 255) >> 4: any alpha from 1 up keeps at least 1.
void TextureUtility_ARGB8888ToARGB4444(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                                       int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);
void TextureUtility_Copy32(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                           int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);
void TextureUtility_Copy16(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint16* pxSource,
                           int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);
void TextureUtility_Copy8(uint8* pxDestination, int32 nWidth, int32 nHeight, const uint8* pxSource,
                          int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect);

// ---- planes: each channel one byte a pixel at its own pointer and stride (bytes between pixels)
void TextureUtility_CopyChannels(uint8* const apxDestination[4], int32 nWidth, int32 nHeight,
                                 const int32 anDestinationStride[4], const uint8* const apxSource[4],
                                 int32 nSourceWidth, int32 nSourceHeight, const int32 anSourceStride[4],
                                 const TextureRect* ptRect);
// 32-bit pixels into an alpha plane and R, G, B triples.
void TextureUtility_ARGB8888ToAlphaRGB(uint8* pxAlpha, uint8* pxRGB, int32 nWidth, int32 nHeight,
                                       const uint32* pxSource, int32 nSourceWidth, int32 nSourceHeight,
                                       const TextureRect* ptRect);
void TextureUtility_CopyAlphaRGB(uint8* pxAlpha, uint8* pxRGB, int32 nWidth, int32 nHeight, const uint8* pxSourceAlpha,
                                 const uint8* pxSourceRGB, int32 nSourceWidth, int32 nSourceHeight,
                                 const TextureRect* ptRect);
// Bytes 0 to 2 of each pixel are those of its palette entry; byte 3 the alpha plane's value or,
// without one, 255 for an index above 0.
void TextureUtility_Palette8ToARGB8888(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint8* pxAlpha,
                                       const uint8* pxIndices, const uint8* pxPalette, int32 nSourceWidth,
                                       int32 nSourceHeight, const TextureRect* ptRect);

// ---- 2:1 reductions (destination written densely)
void TextureUtility_Reduce8(uint8* pxDestination, const uint8* pxSource, int32 nWidth, int32 nHeight);
// The mipmap box filter: (a + b + c + d + 2) >> 2 for each byte of each 2-by-2 block.
void TextureUtility_Reduce32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight);
void TextureUtility_ReduceAlphaWeighted32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight);
void TextureUtility_HalveHeight32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight);
void TextureUtility_HalveWidth32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight);

// ---- colour filter
// Rebuilds the shared gamma table when the context asks for another gamma (below 0.0001 counts
// as 0.0001).
void TextureUtility_UpdateGammaTable(const TextureFilterContext* ptTextureFilterContext);
void TextureUtility_ApplyFilter(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight,
                                const TextureFilterContext* ptTextureFilterContext);
