// The converter's in-memory image: RGB24 (three bytes a pixel) or paletted (one index byte a
// pixel and 256 palette entries), each with one alpha byte a pixel, rows top to bottom without
// padding. Every converter that reads pictures loads them into this record: engine sprite
// files ("*.spr"), Targa files (".tga" or ".TGA" in the name), then by content IFF ILBM, HSI
// raw and raw RGBA dumps of the size SetRawFileSize gave.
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
// Reads an image from file bytes by content alone (IFF ILBM, HSI raw, else a raw RGBA dump of
// the SetRawFileSize size), as the loader does for a name that is neither sprite nor Targa.
// zFilename names the file in messages. True on success; a failure has been reported.
int GfxImage_ReadMemory(GfxImage* ptImage, const void* pxData, int32 nSize, const char* zFilename);
// The first frame of an engine sprite file (version 9, or the old version 7) as an RGB24 image
// with its own alpha: 1 read, 0 not such a file (loading goes on with the other kinds), -1 a
// sprite file whose frame lies outside its bytes (reported).
int GfxImage_ReadSprite(GfxImage* ptImage, const void* pxData, int32 nSize, const char* zShortName);
// The size of raw RGBA dumps (the command SetRawFileSize); -1 by -1 until it is set.
void GfxImage_SetRawFileSize(int32 nWidth, int32 nHeight);
// For a paletted image while ConversionMode is Palette4: the first 16 used indices are renumbered
// 0 to 15 with their palette entries; more than 16 used is reported (and the rest become 0).
void CheckPalette(GfxImage* ptImage, const char* zFilename);
// Makes the alpha plane from the transparency settings (Transparency, TransparentColour,
// TransparencySource) for an image whose file brought none.
void GfxImage_CreateAlphaChannel(GfxImage* ptImage);
// The pixel as 0xAARRGGBB.
uint32 GfxImage_GetPixelARGB(const GfxImage* ptImage, int32 nX, int32 nY);

void GfxImage_Register(void);
void GfxImage_Exit(void);
