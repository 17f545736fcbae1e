// The converter's in-memory image: RGB24 (three bytes a pixel) or paletted (one index byte a
// pixel and 256 palette entries), each with one alpha byte a pixel, rows top to bottom without
// padding. Every converter that reads pictures loads them into this record.
#pragma once

#include "base/qtypes.h"

#define ZARVEL_IMGTYPE_RGB24 0
#define ZARVEL_IMGTYPE_PALETTE8 1
#define ZARVEL_IMGTYPE_RGB16 2  // only ever made empty

// Where the transparency key comes from (TransparencySource): only zero and non-zero differ.
#define TRANSPARENCY_TRANSPARENTCOLOUR 0
#define TRANSPARENCY_IMAGEALPHA 1
#define TRANSPARENCY_FIRSTPIXEL 2

// Bytes of a palette: 256 entries of R, G, B, A.
#define GFXIMAGE_PALETTE_SIZE 1024
// Largest pixel count an image may have, so that every plane's size fits a 32-bit count.
#define GFXIMAGE_MAX_PIXELS (0x7FFFFFFF / 4)

struct GfxImage {
    int32 nWidth;
    int32 nHeight;
    int32 nType;
    uint8* pxData;     // the block the record owns
    uint8* pxBitmap;   // first pixel; equals pxData or points into it
    uint8* pxPalette;  // 256 x (R, G, B, 255) for paletted images, else null
    uint8* pxAlpha;    // nWidth x nHeight bytes, 0 transparent, 255 opaque
    int32 isAlphaFromImage;  // the alpha came with the file rather than from the settings
};

// Transparency key source (script variable TransparencySource).
extern int32 GfxImage_nTransparencySource;

// An empty (zero) image of the type with an opaque-from-image alpha plane; a paletted image
// copies the 1,024-byte palette, which must be given. Width and height must be above 0.
void GfxImage_CreateEmpty(GfxImage* ptImage, int32 nWidth, int32 nHeight, int32 nType, const uint8* pxPalette);
// Frees the planes and nulls them; the record is the caller's.
void GfxImage_Free(GfxImage* ptImage);
// Clears the record and loads the file; true on success. A failure has been reported.
int GfxImage_LoadWithAlpha(GfxImage* ptImage, const char* zFilename);
int LoadImage(GfxImage* ptImage, const char* zFilename, int isFlag);
// Makes the alpha plane from the transparency settings (Transparency, TransparentColour,
// TransparencySource) for an image whose file brought none.
void GfxImage_CreateAlphaChannel(GfxImage* ptImage);
// The pixel as 0xAARRGGBB.
uint32 GfxImage_GetPixelARGB(const GfxImage* ptImage, int32 nX, int32 nY);

void GfxImage_Register(void);
void GfxImage_Exit(void);
