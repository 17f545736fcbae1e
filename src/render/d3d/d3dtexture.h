// The Direct3D mode's textures and palettes: the format of each texture, the caller's pixels made
// a 32-bit working image, mip levels by alpha-weighted halving, the level-of-detail skip, managed
// textures through the device layer; and the pixel converters this needs.
#pragma once

#include "base/qtypes.h"

struct TextureRequest;
struct IDirect3DTexture8;

// Stores the texture and palette implementations into the "Direct3D" mode (after Texture_Register
// and Palette_Register).
void Direct3DTexture_Install(void);
// 1 + the halvings after which both sides are still at least 1.
int32 Direct3DTexture_CountLevels(int32 nWidth, int32 nHeight);
// Halves a 32-bit image of nWidth x nHeight in place (alpha-weighted) into nWidth/2 x nHeight/2.
void Direct3DTexture_HalveWeighted(uint8* pnImage, int32 nWidth, int32 nHeight);
// 1 - mean alpha.
float Direct3DTexture_GetTransparency(int32 nWidth, const uint8* pnPixels, int32 nHeight);
int32 Direct3DTexture_GetLOD(void);
// Completes an image-file request (sizes, bytes per row, format code) from the file; false, with a
// warning naming the file and why, for a file that cannot be read.
bool Direct3DTexture_GetImageInfo(TextureRequest* ptRequest);
// Loads a 32-bit working image of nWidth x nHeight into a level (fatal on failure).
void Direct3DTexture_LoadSurface(IDirect3DTexture8* ptTexture, unsigned nLevel, const uint8* pnImage, int32 nWidth,
                                 int32 nHeight);
// Creates the device texture of an image-file request through the image reader.
int32 Direct3DTexture_CreateFromFile(TextureRequest* ptRequest);
// The bytes of all levels of a device texture (the statistics count them).
int32 Direct3DTexture_GetSurfaceDesc(IDirect3DTexture8* ptTexture);
// How many textures of palette indices live (the mode keeps them in a list of up to 1000).
int32 Direct3DTexture_CountPaletteTextures(void);
