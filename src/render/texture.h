// Textures and palettes: render-mode objects. The records belong to their callers; this module
// creates the texture and palette render methods, calls the current mode's implementations,
// loads texture files ("VARK" versions 2 and 11, Targa and other image files by extension) and
// the chunked texture data of fonts, and keeps the texture statistics. The memory frame buffer's
// implementations live here; the Direct3D ones in render/d3d/d3dtexture.
#pragma once

#include "base/qtypes.h"

// Engine format codes of source pixels.
#define TEXFORMAT_INDEX8 1
#define TEXFORMAT_1555 2
#define TEXFORMAT_8888 3
#define TEXFORMAT_4444 4
#define TEXFORMAT_565 5
// Bit of the format code that asks for mip levels; masked off where the format is chosen.
#define TEXFORMAT_MIPMAPS 0x40

// Request flags.
#define TEXTURE_NOCOMPRESS 0x00000001
#define TEXTURE_MIPMAP 0x08000000

// Statistic categories.
#define TEXTURE_STAT_GENERAL 0
#define TEXTURE_STAT_LIGHTMAP 1

struct Texture {
    int32 nRenderMode;
    uint16 nWidth, nHeight;
    uint16 nBytesPerRow;
    uint16 nFormat;
    uint8* pxPixels;  // the memory frame buffer's copy (null in the Direct3D mode)
    float vScaleU, vScaleV;
    float vTransparency;
    uint32 nFlags;
    void* ptDeviceTexture;
    void* ptDeviceTexture2;
    uint32 nDeviceFormat;
};

struct Palette {
    int32 nRenderMode;  // -1 when none
    int32 nSlot;        // the memory frame buffer's slot number, counted from 1
    void* pxEntries;    // the mode's copy of the colours
};

// What the texture methods receive. nPixelBytes bounds pxPixels: a mode never reads past it.
struct TextureRequest {
    Texture* ptTexture;
    Palette* ptPalette;
    uint32 nPassThrough;
    int32 nBytesPerRow;
    int32 nImageWidth, nImageHeight;
    int32 nWidth, nHeight;
    int32 nFormat;
    uint32 nFlags;
    const void* pxPixels;
    const void* pxFileData;
    int32 nFileSize;
    const char* zFileName;
    int32 nPixelBytes;
};

// Source entries: 256 of 4 bytes (blue, green, red, unused).
#define PALETTE_ENTRIES 256
struct PaletteRequest {
    Palette* ptPalette;
    uint32 nCount;
    const uint8* pnEntries;  // PALETTE_ENTRIES * 4 bytes or null
};

// Method ids (valid after Texture_Register / Palette_Register).
struct TextureMethods {
    int32 nAlloc, nDeAlloc, nDownload, nBeginList, nEndList, nGetTMUs, nSetActiveTMU, nGetActiveTMU, nRefresh,
        nReload, nSetLOD;
    int32 nAllocPalette, nDeAllocPalette, nDownloadPalette;
};
const TextureMethods* Texture_GetMethods(void);

void Texture_Register(void);
void Texture_Unregister(void);
void Palette_Register(void);
void Palette_Unregister(void);

// Records the current mode in the texture, then AllocTexture and DownloadTexture of that mode.
// The pixels hold nBytesPerRow * nHeight bytes.
void Texture_Alloc(Texture* ptTexture, Palette* ptPalette, int32 nBytesPerRow, int32 nWidth, int32 nHeight,
                   int32 nFormat, uint32 nPassThrough, uint32 nFlags, const void* pxPixels);
void Texture_AllocOnly(Texture* ptTexture, Palette* ptPalette, int32 nBytesPerRow, int32 nWidth, int32 nHeight,
                       int32 nFormat, uint32 nPassThrough, uint32 nFlags, const void* pxPixels);
void Texture_Free(Texture* ptTexture);
// Loads a texture by name (".tex" files, ".tga", ".jpg", ".png", ".bmp"); 1 when a texture was made.
int32 Texture_Load(const char* zName, Texture* ptTexture, Palette* ptPalette);
// An image file in memory: Targa decoded here, other kinds handed to the mode as file data.
int32 Texture_LoadImageFile(Texture* ptTexture, const char* zName, Palette* ptPalette, const void* pxData,
                            int32 nSize, uint32 nFlags);
// The "TEXH"/"BODY" pairs of chunked texture data of nSize bytes: counted, or allocated into up to
// nMax textures. 0 on damaged data (and the error flag is raised).
int32 Texture_CountChunks(const void* pxData, int32 nSize);
int32 Texture_LoadChunks(const void* pxData, int32 nSize, Texture* atTexture, int32 nMax, Palette* ptPalette);
int Texture_GetError(void);
void Texture_ClearError(void);

void Texture_BeginList(void);
void Texture_EndList(void);
void Texture_Refresh(void);
void Texture_Reload(void);
void Texture_SetActiveTMU(int32 n);
int32 Texture_GetActiveTMU(void);
int32 Texture_GetTMUs(void);
void Texture_SetLOD(int32 nSkip);

void Texture_SetCompression(int isOn);
int Texture_GetCompression(void);
void Texture_SetStatCategory(int32 nCategory);
int32 Texture_GetStatCategory(void);
void Texture_AddStats(int32 nCategory, int32 nCount, int32 nBytes);
void Texture_GetStats(int32 nCategory, int32* pnCount, int32* pnBytes);

void Palette_Alloc(Palette* ptPalette, uint32 nCount, const uint8* pnEntries);
void Palette_Free(Palette* ptPalette);
void Palette_Download(PaletteRequest* ptRequest);
void Palette_Load(const char* zName, Palette* ptPalette);

// Fog: colour components clamped to 0..1, distance to 0..16384.
void Render_SetFog(float vRed, float vGreen, float vBlue, float vDistance);
float Render_GetFogDistance(void);
void Render_GetFogColour(float* pvRed, float* pvGreen, float* pvBlue);
