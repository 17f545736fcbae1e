// PC pixel formats: turns a rectangle of a loaded image into the pixel data of a PC texture
// (PC_Glide and PC_Software). The grabber fills the request; the texture, sprite and picture
// writers read the converted result.
#pragma once

#include "base/qtypes.h"

// A converted texture. The grabber sets nGraphicType, nWidth, nHeight and isTransparent and
// clears the rest; the converter fills the rest.
struct ConvTexture {
    int32 nGraphicType;  // format id (ConversionMode); never negative after a conversion
    int32 nWidth;
    int32 nHeight;
    int32 nUsedWidth;
    int32 nUsedHeight;
    int32 nDataSize;  // bytes of pxData
    int32 nPitch;     // bytes from one row to the next
    int32 isTransparent;
    uint8* pxData;  // from Mem_Alloc; the caller frees it
};

// The conversion request the grabber fills.
struct MakeTextureContext {
    ConvTexture* ptConvTexture;
    const uint8* pxBitmap;   // 3 bytes a pixel (RGB24) or one index a pixel (PALETTE8)
    const uint8* pxAlpha;    // one byte a pixel, 0 transparent
    const uint8* pxPalette;  // 256 x R, G, B, A, or null
    int32 nX, nY;            // top left of the rectangle; may lie outside the image
    int32 nWidth, nHeight;   // at least 1 each
    int32 nImageWidth, nImageHeight;
    int32 nAutoMipMap;  // carried for the converters; they read the options themselves
    int32 nOne;
    int32 nDither;
    int32 isTransparency;  // the image marks transparency itself, else the Transparency option
    int32 isSemiTransparency;
    int32 nTransparentColour;
    int32 nImageType;
    int32 eConversionMode;
};

// Converts the context's rectangle for the PC by ConversionMode and image type; 1 on success,
// 0 after reporting a mode that cannot be made from this image.
int PC_MakeTexture(MakeTextureContext* ptMakeTextureContext);
