// Direct3D textures: requests of the texture module become managed Direct3D textures. The caller's
// pixels (checked by the texture module to hold bytes-per-row x height bytes) are turned into one
// 32-bit working image, halved in place from level to level, and packed into each level.
#include "render/d3d/d3dtexture.h"

#include <cstring>
#include <vector>

#include "base/error.h"
#include "platform/d3d8/d3dx8.h"
#include "render/d3d/d3dpixels.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/rendermode.h"
#include "render/texture.h"

// Fills a texture record at allocation with the size and format the device would accept, then
// chooses again at download, when the pixels' transparency and the detail skip are known, and
// creates the device texture from that second choice. Image-file requests branch off to D3DX,
// which decodes the file and builds the levels itself. Creation adds a texture's bytes to the
// statistics and release takes them off again. The detail skip, the active unit and the list of
// palette-index textures are shared state that Direct3DTexture_Install resets before it stores the
// methods into the render mode.
static int32 d3dtexture_nLOD;
static int32 d3dtexture_nActiveTMU;
// The textures of palette indices, in allocation order (kept; nothing here reads them yet).
#define D3DTEXTURE_MAX_PALETTED 1000
// The entries point at records the list does not own, so a record has to leave through
// Direct3DTexture_UnlistPaletted before its memory goes.
static Texture* d3dtexture_aptPaletted[D3DTEXTURE_MAX_PALETTED];
static int32 d3dtexture_nPaletted;

int32 Direct3DTexture_CountPaletteTextures(void) { return d3dtexture_nPaletted; }

// A record is listed once however often it is allocated, so a single removal is enough. With 1000
// entries present a further texture is left out, and the count stays at 1000.
static void Direct3DTexture_ListPaletted(Texture* ptTexture) {
    for (int32 i = 0; i < d3dtexture_nPaletted; i++)
        if (d3dtexture_aptPaletted[i] == ptTexture) return;
    if (d3dtexture_nPaletted < D3DTEXTURE_MAX_PALETTED) d3dtexture_aptPaletted[d3dtexture_nPaletted++] = ptTexture;
}

// The last entry takes the place of the one removed.
static void Direct3DTexture_UnlistPaletted(Texture* ptTexture) {
    // A pointer that is not listed changes nothing, which lets DeAlloc call this for textures of
    // every format.
    for (int32 i = 0; i < d3dtexture_nPaletted; i++)
        if (d3dtexture_aptPaletted[i] == ptTexture) {
            // Removing A from A, B, C leaves C, B and a count of 2. For the last entry the slot is
            // copied onto itself and only the count drops.
            d3dtexture_aptPaletted[i] = d3dtexture_aptPaletted[--d3dtexture_nPaletted];
            return;
        }
}

int32 Direct3DTexture_GetLOD(void) { return d3dtexture_nLOD; }

// Counting ends when the shorter side reaches 1: 256 x 64 halves six times to 4 x 1, which makes 7
// levels. The upload loop in Direct3DTexture_Download stops at the same point.
int32 Direct3DTexture_CountLevels(int32 nWidth, int32 nHeight) {
    int32 nLevels = 1;
    while (nWidth > 1 && nHeight > 1) nWidth /= 2, nHeight /= 2, nLevels++;
    return nLevels;
}

// Masking with n - 1 clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero would
// pass the mask, so n > 0 is tested first.
static bool Direct3DTexture_IsPowerOfTwo(int32 n) { return n > 0 && (n & (n - 1)) == 0; }

// Two pixels with alpha 255 and 0 give 1 - 255 / 510 = 0.5. Both sides must be above zero or the
// division has no meaning; Direct3DTexture_Download refuses such sizes beforehand.
float Direct3DTexture_GetTransparency(int32 nWidth, const uint8* pnPixels, int32 nHeight) {
    // Needs 64 bits: an opaque 4096 x 4096 image sums to 4278190080, beyond an int32.
    int64 nSum = 0;
    for (int32 i = 0; i < nWidth * nHeight; i++) nSum += pnPixels[i * 4 + 3];
    return 1.0f - (float)nSum / ((float)nWidth * (float)nHeight * 255.0f);
}

// Each output pixel averages a 2 x 2 block with the colours weighted by alpha, so the colour
// hidden in transparent pixels does not bleed into the edges. One opaque red pixel among three
// with alpha 0 stays full red and gets alpha 64. An odd last column or row is dropped, and a side
// of 1 writes nothing; callers halve their own sizes afterwards.
void Direct3DTexture_HalveWeighted(uint8* pnImage, int32 nWidth, int32 nHeight) {
    int32 nHalfWidth = nWidth / 2, nHalfHeight = nHeight / 2;
    for (int32 y = 0; y < nHalfHeight; y++) {
        for (int32 x = 0; x < nHalfWidth; x++) {
            // The input is addressed with the full width and the output with half of it, so the
            // result is tightly packed and can be halved again with the new sizes.
            const uint8* apn[4] = {pnImage + ((2 * y) * nWidth + 2 * x) * 4, pnImage + ((2 * y) * nWidth + 2 * x + 1) * 4,
                                   pnImage + ((2 * y + 1) * nWidth + 2 * x) * 4,
                                   pnImage + ((2 * y + 1) * nWidth + 2 * x + 1) * 4};
            float vWeight = 0.0f, avColour[3] = {0, 0, 0};
            for (const uint8* pn : apn) {
                float w = pn[3] / 255.0f;
                vWeight += w;
                for (int c = 0; c < 3; c++) avColour[c] += w * pn[c];
            }
            // Written behind what is still to be read: output pixel n never passes input pixel 2n.
            uint8* pnOut = pnImage + (y * nHalfWidth + x) * 4;
            // Four fully transparent pixels have weight 0 and become black, which avoids dividing
            // by zero. Adding 0.5 rounds to the nearest value.
            for (int c = 0; c < 3; c++) pnOut[c] = vWeight > 0.0f ? (uint8)(avColour[c] / vWeight + 0.5f) : 0;
            // The weight runs from 0 to 4, and 63.75 is 255 / 4, so this is the mean alpha: four
            // opaque pixels give 255.5, cut to 255.
            pnOut[3] = (uint8)(vWeight * 63.75f + 0.5f);
        }
    }
}

int32 Direct3DTexture_GetSurfaceDesc(IDirect3DTexture8* ptTexture) {
    int64 nBytes = 0;
    for (UINT nLevel = 0; nLevel < ptTexture->GetLevelCount(); nLevel++) {
        D3DSURFACE_DESC tDesc;
        HRESULT hResult = ptTexture->GetLevelDesc(nLevel, &tDesc);
        if (FAILED(hResult)) Direct3D_Fatal("Couldn't get surface description", hResult, __FILE__, __LINE__);
        nBytes += tDesc.Size;
    }
    // The cap keeps the result positive, so Direct3DTexture_Release can negate it without
    // overflow.
    return nBytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int32)nBytes;
}

static void Direct3DTexture_Release(Texture* ptTexture) {
    // The bytes are read from the live texture, so the statistics must be corrected before the
    // Release call.
    if (!ptTexture->ptDeviceTexture) return;
    Texture_AddStats(Texture_GetStatCategory(), -1,
                     -Direct3DTexture_GetSurfaceDesc((IDirect3DTexture8*)ptTexture->ptDeviceTexture));
    ((IDirect3DTexture8*)ptTexture->ptDeviceTexture)->Release();
    // Both fields hold the same pointer, for which one reference is released. Clearing them makes
    // a second call do nothing.
    ptTexture->ptDeviceTexture = ptTexture->ptDeviceTexture2 = nullptr;
}

// Called before a device texture is released or replaced, because a texture still bound to a stage
// is kept alive by the device's own reference.
static void Direct3DTexture_Unbind(void) {
    // Without a device (no mode set, or after it was released) nothing is bound.
    if (!Direct3D_GetDevice()) return;
    Direct3D_SetTexture(nullptr, 0);
    Direct3D_SetTexture(nullptr, 1);
}

// The working image from the caller's pixels by format code; false for a code it has no rule for.
static bool Direct3DTexture_Convert(const TextureRequest* r, int32 nCode, uint8* pnOut) {
    const uint8* pnIn = (const uint8*)r->pxPixels;
    // Expects the code without TEXFORMAT_MIPMAPS and bit 0x80, as Direct3DTexture_Download passes
    // it; a leftover bit would keep the cases from matching.
    switch (nCode) {
    case TEXFORMAT_INDEX8:
        Direct3DTexture_ConvertIndices(pnOut, pnIn, r->nWidth, r->nHeight, r->nBytesPerRow,
                                       r->ptPalette ? (const uint8*)r->ptPalette->pxEntries : nullptr, nullptr,
                                       nullptr);
        return true;
    case TEXFORMAT_1555:
        Direct3DTexture_Convert1555(pnOut, pnIn, r->nWidth, r->nHeight, r->nBytesPerRow, nullptr);
        return true;
    case TEXFORMAT_565:
        Direct3DTexture_Convert565(pnOut, pnIn, r->nWidth, r->nHeight, r->nBytesPerRow, nullptr);
        return true;
    case TEXFORMAT_8888:
        Direct3DTexture_Copy32(pnOut, pnIn, r->nWidth, r->nHeight, r->nBytesPerRow, nullptr);
        return true;
    default: return false;
    }
}

// Palette indices have no case and fall to A8R8G8B8, since the palette is already applied when the
// working image is made.
static D3DFORMAT Direct3DTexture_FormatOfCode(int32 nCode) {
    switch (nCode & ~(TEXFORMAT_MIPMAPS | 0x80)) {
    case TEXFORMAT_1555: return D3DFMT_A1R5G5B5;
    case TEXFORMAT_4444: return D3DFMT_A4R4G4B4;
    case TEXFORMAT_565: return D3DFMT_R5G6B5;
    default: return D3DFMT_A8R8G8B8;
    }
}

// Bits a pixel of the formats a texture can be made in.
static int32 Direct3DTexture_BitsOf(D3DFORMAT eFormat) {
    switch (eFormat) {
    // DXT formats store blocks of 4 x 4 pixels: 8 bytes a block for DXT1, 16 for the others, hence
    // 4 and 8 bits a pixel.
    case D3DFMT_DXT1: return 4;
    case D3DFMT_DXT2: case D3DFMT_DXT3: case D3DFMT_DXT4: case D3DFMT_DXT5: return 8;
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: return 32;
    case D3DFMT_A8: case D3DFMT_R3G3B2: case D3DFMT_P8: return 8;
    default: return 16;
    }
}

// The size, levels and format the device makes for a request: DXT1 first when allowed, else the
// format of the code; each candidate through the device's requirements, which may change them all.
static D3DFORMAT Direct3DTexture_ChooseFormat(int32 nCode, bool isDxtAllowed, UINT* pnWidth, UINT* pnHeight,
                                              UINT* pnLevels) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (isDxtAllowed) {
        // Works on copies because the check may succeed with a substitute format and altered
        // sizes. The caller's values change only when DXT1 itself was accepted.
        UINT nWidth = *pnWidth, nHeight = *pnHeight, nLevels = *pnLevels;
        D3DFORMAT eFormat = D3DFMT_DXT1;
        if (SUCCEEDED(D3DXCheckTextureRequirements(ptDevice, &nWidth, &nHeight, &nLevels, 0, &eFormat,
                                                   D3DPOOL_MANAGED)) &&
            eFormat == D3DFMT_DXT1) {
            *pnWidth = nWidth, *pnHeight = nHeight, *pnLevels = nLevels;
            return eFormat;
        }
    }
    D3DFORMAT eFormat = Direct3DTexture_FormatOfCode(nCode);
    // This check writes straight into the caller's size and level count and may replace the format
    // too, so callers must create the texture with the returned format and the updated values.
    HRESULT hResult = D3DXCheckTextureRequirements(ptDevice, pnWidth, pnHeight, pnLevels, 0, &eFormat, D3DPOOL_MANAGED);
    if (FAILED(hResult)) Direct3D_Fatal("Couldn't create texture", hResult, __FILE__, __LINE__);
    return eFormat;
}

// The texture record as made: mode, chosen size and format, scales of the image to it.
static void Direct3DTexture_Fill(Texture* t, const TextureRequest* r, int32 nImageWidth, int32 nImageHeight,
                                 UINT nWidth, UINT nHeight, D3DFORMAT eFormat) {
    t->nRenderMode = Direct3D_GetRenderMode();
    // The part of the texture that the image covers: an image 100 pixels wide in a texture of 128
    // gives 0.78125.
    t->vScaleU = (float)nImageWidth / (float)nWidth;
    t->vScaleV = (float)nImageHeight / (float)nHeight;
    t->nWidth = (uint16)nWidth;
    t->nHeight = (uint16)nHeight;
    // A width of 128 gives 256 bytes in R5G6B5 and 64 in DXT1, where the figure is an average for
    // one pixel row, not a row of blocks.
    t->nBytesPerRow = (uint16)(Direct3DTexture_BitsOf(eFormat) * (int32)nWidth / 8);
    t->nFormat = (uint16)r->nFormat;
    t->nFlags = r->nFlags;
}

static bool Direct3DTexture_IsMip(const TextureRequest* r) {
    return (r->nFlags & TEXTURE_MIPMAP) || (r->nFormat & TEXFORMAT_MIPMAPS);
}

// Completes an image-file request from the file: size, bytes per row and format code; false (with
// a warning that names the file and the reason) for a file the image reader refuses or a format
// without a code.
bool Direct3DTexture_GetImageInfo(TextureRequest* r) {
    D3DXIMAGE_INFO tInfo;
    HRESULT hResult = D3DXGetImageInfoFromFileInMemory(r->pxFileData, (UINT)r->nFileSize, &tInfo);
    if (FAILED(hResult)) {
        Error_Warning("Texture '%s' cannot be read: %s", r->zFileName ? r->zFileName : "", D3DX8_GetImageError());
        return false;
    }
    int32 nCode, nBytes;
    switch (tInfo.Format) {
    // There is no 24-bit format code, so R8G8B8 files are described as 32-bit with 4 bytes a
    // pixel.
    case D3DFMT_R8G8B8: case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: nCode = TEXFORMAT_8888, nBytes = 4; break;
    case D3DFMT_R5G6B5: nCode = TEXFORMAT_565, nBytes = 2; break;
    case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: nCode = TEXFORMAT_1555, nBytes = 2; break;
    case D3DFMT_A4R4G4B4: nCode = TEXFORMAT_4444, nBytes = 2; break;
    default:
        Error_Warning("Texture '%s' has a pixel format textures are not made of", r->zFileName ? r->zFileName : "");
        return false;
    }
    r->nImageWidth = r->nWidth = (int32)tInfo.Width;
    r->nImageHeight = r->nHeight = (int32)tInfo.Height;
    r->nBytesPerRow = (int32)tInfo.Width * nBytes;
    // The code found in the file replaces the requested one; of the old value only the mipmap bit
    // survives, because Direct3DTexture_IsMip looks for it there.
    r->nFormat = nCode | (r->nFormat & TEXFORMAT_MIPMAPS);
    return true;
}

static int32 Direct3DTexture_Alloc(void* pxArgument) {
    TextureRequest* r = (TextureRequest*)pxArgument;
    Texture* t = r->ptTexture;
    // The file supplies the sizes, so this must run before they are tested. A refused file leaves
    // an all-zero record, in which a later release finds no device texture.
    if (r->pxFileData && !Direct3DTexture_GetImageInfo(r)) {
        memset(t, 0, sizeof(*t));
        return 0;
    }
    if (r->nWidth <= 0 || r->nHeight <= 0) return 0;
    UINT nWidth = (UINT)r->nWidth, nHeight = (UINT)r->nHeight;
    // Without a device (none made yet) the record takes the request as it stands.
    if (!Direct3D_GetDevice()) {
        Direct3DTexture_Fill(t, r, r->nWidth, r->nHeight, nWidth, nHeight, Direct3DTexture_FormatOfCode(r->nFormat));
        t->ptDeviceTexture = t->ptDeviceTexture2 = nullptr;
        return 1;
    }
    UINT nLevels = Direct3DTexture_IsMip(r) ? (UINT)Direct3DTexture_CountLevels(r->nWidth, r->nHeight) : 1;
    // Transparency is not known yet, so only the flag decides about DXT1 here.
    // Direct3DTexture_Download chooses again and refills the record, so size, format and scales
    // may differ afterwards.
    D3DFORMAT eFormat =
        Direct3DTexture_ChooseFormat(r->nFormat, !(r->nFlags & TEXTURE_NOCOMPRESS), &nWidth, &nHeight, &nLevels);
    Direct3DTexture_Fill(t, r, r->nWidth, r->nHeight, nWidth, nHeight, eFormat);
    // The pointers are cleared without a release: a record that still owns a device texture must
    // go through DeAlloc first.
    t->ptDeviceTexture = t->ptDeviceTexture2 = nullptr;
    if ((r->nFormat & ~(TEXFORMAT_MIPMAPS | 0x80)) == TEXFORMAT_INDEX8) Direct3DTexture_ListPaletted(t);
    return 1;
}

// Copies the image without scaling to the upper left of the level, and D3DX converts it to the
// level's format, DXT1 included. Rows must be packed at nWidth x 4 bytes.
void Direct3DTexture_LoadSurface(IDirect3DTexture8* ptTexture, UINT nLevel, const uint8* pnImage, int32 nWidth,
                                 int32 nHeight) {
    IDirect3DSurface8* ptSurface = nullptr;
    HRESULT hResult = ptTexture->GetSurfaceLevel(nLevel, &ptSurface);
    RECT tRect = {0, 0, nWidth, nHeight};
    if (SUCCEEDED(hResult))
        hResult = D3DXLoadSurfaceFromMemory(ptSurface, nullptr, nullptr, pnImage, D3DFMT_A8R8G8B8, (UINT)nWidth * 4,
                                            nullptr, &tRect, D3DX_FILTER_NONE, 0);
    // GetSurfaceLevel added a reference, which is given back whether or not the load succeeded.
    if (ptSurface) ptSurface->Release();
    if (FAILED(hResult)) Error_FatalExit("Error occurred in texture module");
}

// Repeated halving needs even sides: 100 goes to 50, 25 and then 12, losing a column on the way.
static void Direct3DTexture_RequirePowerOfTwo(const TextureRequest* r) {
    if (!Direct3DTexture_IsPowerOfTwo(r->nWidth) || !Direct3DTexture_IsPowerOfTwo(r->nHeight))
        Error_FatalExit("Trying to download mipmap texture that is not power of 2 in width or height");
}

static void Direct3DTexture_Created(Texture* t, IDirect3DTexture8* ptTexture, D3DFORMAT eFormat) {
    t->vTransparency = 0.0f;
    t->nDeviceFormat = (uint32)eFormat;
    // Both fields share the one reference that creation returned.
    t->ptDeviceTexture = t->ptDeviceTexture2 = ptTexture;
    Texture_AddStats(Texture_GetStatCategory(), 1, Direct3DTexture_GetSurfaceDesc(ptTexture));
}

int32 Direct3DTexture_CreateFromFile(TextureRequest* r) {
    Texture* t = r->ptTexture;
    D3DXIMAGE_INFO tInfo;
    // A file the image reader refused was reported when the texture was allocated.
    if (FAILED(D3DXGetImageInfoFromFileInMemory(r->pxFileData, (UINT)r->nFileSize, &tInfo))) return 0;
    bool isMip = Direct3DTexture_IsMip(r);
    if (isMip) Direct3DTexture_RequirePowerOfTwo(r);
    Direct3DTexture_Unbind();
    Direct3DTexture_Release(t);
    // Zero levels asks D3DX for the complete chain. The detail skip is not applied to image files.
    UINT nWidth = (UINT)r->nWidth, nHeight = (UINT)r->nHeight, nLevels = isMip ? 0 : 1;
    D3DFORMAT eFormat =
        Direct3DTexture_ChooseFormat(r->nFormat, !(r->nFlags & TEXTURE_NOCOMPRESS), &nWidth, &nHeight, &nLevels);
    // D3DX stretches the picture over the whole texture, so the chosen size is passed for the
    // image as well and both scales become 1.
    Direct3DTexture_Fill(t, r, (int32)nWidth, (int32)nHeight, nWidth, nHeight, eFormat);
    IDirect3DTexture8* ptTexture = nullptr;
    HRESULT hResult = D3DXCreateTextureFromFileInMemoryEx(Direct3D_GetDevice(), r->pxFileData, (UINT)r->nFileSize,
                                                          nWidth, nHeight, isMip ? 0 : 1, 0, eFormat, D3DPOOL_MANAGED,
                                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &ptTexture);
    if (FAILED(hResult) || !ptTexture) Direct3D_Fatal("Couldn't create texture", hResult, __FILE__, __LINE__);
    Direct3DTexture_Created(t, ptTexture, eFormat);
    return 1;
}

static int32 Direct3DTexture_Download(void* pxArgument) {
    TextureRequest* r = (TextureRequest*)pxArgument;
    Texture* t = r->ptTexture;
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptDevice) return 0;
    // Image files carry their data in pxFileData, so they must branch off before the test for
    // pixels.
    if (r->pxFileData) return Direct3DTexture_CreateFromFile(r);
    if (!r->pxPixels || r->nWidth <= 0 || r->nHeight <= 0) return 0;
    bool isMip = Direct3DTexture_IsMip(r);
    if (isMip) Direct3DTexture_RequirePowerOfTwo(r);
    Direct3DTexture_Unbind();
    int32 nCode = r->nFormat & ~(TEXFORMAT_MIPMAPS | 0x80);
    // Feeds the row test below: 100 pixels of a 16-bit code need 200 bytes, so a pitch of 128 is
    // refused. The products there are taken in 64 bits so that large sizes cannot wrap around and
    // pass.
    int32 nPixelSize = nCode == TEXFORMAT_INDEX8 ? 1 : nCode == TEXFORMAT_8888 ? 4 : 2;
    // Rows read whole: a row wider than its pitch, or rows past the pixels, are refused.
    if ((int64)r->nWidth * nPixelSize > r->nBytesPerRow ||
        (int64)r->nBytesPerRow * r->nHeight > (int64)r->nPixelBytes) {
        Error_Warning("Texture rows of %d bytes do not hold %d pixels", (int)r->nBytesPerRow, (int)r->nWidth);
        // Nothing has been released yet, so a record that already had a device texture keeps it.
        return 0;
    }
    std::vector<uint8> anImage((size_t)r->nWidth * r->nHeight * 4);
    if (!Direct3DTexture_Convert(r, nCode, anImage.data())) Error_FatalExit("Unsupported texture format");
    // Measured on the full-size image, before any halving, because the result decides below
    // whether DXT1 may be used.
    t->vTransparency = Direct3DTexture_GetTransparency(r->nWidth, anImage.data(), r->nHeight);
    Direct3DTexture_Release(t);
    int32 nWidth = r->nWidth, nHeight = r->nHeight, nLevels = 1;
    if (isMip) {
        // With a skip of 2, a 256 x 256 image starts at 64 x 64 and has 7 levels. Only mipmapped
        // textures are reduced, and a side of 1 ends the skip early.
        for (int32 i = 0; i < d3dtexture_nLOD && nWidth > 1 && nHeight > 1; i++) {
            Direct3DTexture_HalveWeighted(anImage.data(), nWidth, nHeight);
            nWidth /= 2, nHeight /= 2;
        }
        nLevels = Direct3DTexture_CountLevels(nWidth, nHeight);
    }
    // The device may change these copies, while nWidth and nHeight go on describing the working
    // image.
    UINT nTextureWidth = (UINT)nWidth, nTextureHeight = (UINT)nHeight, nTextureLevels = (UINT)nLevels;
    // DXT1 has at most one bit of alpha, so it is offered only when the measured transparency is
    // exactly zero.
    bool isDxtAllowed = !(r->nFlags & TEXTURE_NOCOMPRESS) && t->vTransparency == 0.0f;
    D3DFORMAT eFormat =
        Direct3DTexture_ChooseFormat(r->nFormat, isDxtAllowed, &nTextureWidth, &nTextureHeight, &nTextureLevels);
    Direct3DTexture_Fill(t, r, nWidth, nHeight, nTextureWidth, nTextureHeight, eFormat);
    IDirect3DTexture8* ptTexture = nullptr;
    HRESULT hResult = ptDevice->CreateTexture(nTextureWidth, nTextureHeight, nTextureLevels, 0, eFormat,
                                              D3DPOOL_MANAGED, &ptTexture);
    if (hResult != D3D_OK || !ptTexture) Direct3D_Fatal("Couldn't create texture", hResult, __FILE__, __LINE__);
    // The working image is halved in place between levels, down to the levels the texture has.
    for (UINT nLevel = 0; nLevel < ptTexture->GetLevelCount(); nLevel++) {
        if (nLevel > 0) {
            // Halving a side of 1 would give 0, so the upload ends here even if the texture has
            // further levels.
            if (nWidth < 2 || nHeight < 2) break;
            Direct3DTexture_HalveWeighted(anImage.data(), nWidth, nHeight);
            nWidth /= 2, nHeight /= 2;
        }
        Direct3DTexture_LoadSurface(ptTexture, nLevel, anImage.data(), nWidth, nHeight);
    }
    Direct3DTexture_Created(t, ptTexture, eFormat);
    return 1;
}

// Takes the Texture itself, not a request. The record's other fields are left as they were.
static int32 Direct3DTexture_DeAlloc(void* pxArgument) {
    Direct3DTexture_Unbind();
    Direct3DTexture_UnlistPaletted((Texture*)pxArgument);
    Direct3DTexture_Release((Texture*)pxArgument);
    return 1;
}

static int32 Direct3DTexture_AllocPalette(void* pxArgument) {
    PaletteRequest* r = (PaletteRequest*)pxArgument;
    // The parentheses zero the array, so a request without entries gets a palette of zeros. The
    // palette owns the copy until Direct3DTexture_DeAllocPalette frees it.
    uint8* pn = new uint8[PALETTE_ENTRIES * 4]();
    if (r->pnEntries) memcpy(pn, r->pnEntries, PALETTE_ENTRIES * 4);
    r->ptPalette->pxEntries = pn;
    return 1;
}

static int32 Direct3DTexture_DeAllocPalette(void* pxArgument) {
    Palette* ptPalette = (Palette*)pxArgument;
    // Deleted as uint8, the type it was allocated with; a null pointer is allowed.
    delete[] (uint8*)ptPalette->pxEntries;
    ptPalette->pxEntries = nullptr;
    return 1;
}

// Reports success for palette download, refresh and reload. Palette colours are baked in by
// Direct3DTexture_Download, so a changed palette shows only after its textures are downloaded
// again.
static int32 Direct3DTexture_Nothing(void*) { return 1; }
// The usable units are the smaller of two limits: 8 blend stages with 2 simultaneous textures give
// 2. Without a device the answer is 1.
static int32 Direct3DTexture_GetTMUs(void*) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptDevice) return 1;
    D3DCAPS8 tCaps;
    ptDevice->GetDeviceCaps(&tCaps);
    return (int32)(tCaps.MaxSimultaneousTextures < tCaps.MaxTextureBlendStages ? tCaps.MaxSimultaneousTextures
                                                                              : tCaps.MaxTextureBlendStages);
}
// Returns the value just stored, so a result of 0 is unit 0 and not a failure.
static int32 Direct3DTexture_SetActiveTMU(void* px) { return d3dtexture_nActiveTMU = *(const int32*)px; }
static int32 Direct3DTexture_GetActiveTMU(void*) { return d3dtexture_nActiveTMU; }
// Affects later downloads only; textures already made keep their levels.
static int32 Direct3DTexture_SetLOD(void* px) { return d3dtexture_nLOD = *(const int32*)px; }

// Reads the mode number from the display driver, so Direct3D_InstallRenderMode must have run. With
// a negative mode number no method is stored, and a row with a negative method number is skipped.
void Direct3DTexture_Install(void) {
    int32 nMode = Direct3D_GetRenderMode();
    const TextureMethods* m = Texture_GetMethods();
    const struct {
        int32 nMethod;
        RenderMethod pf;
    } atRows[] = {
        {m->nAlloc, Direct3DTexture_Alloc},
        {m->nDeAlloc, Direct3DTexture_DeAlloc},
        {m->nDownload, Direct3DTexture_Download},
        {m->nAllocPalette, Direct3DTexture_AllocPalette},
        {m->nDeAllocPalette, Direct3DTexture_DeAllocPalette},
        {m->nDownloadPalette, Direct3DTexture_Nothing},
        {m->nRefresh, Direct3DTexture_Nothing},
        {m->nReload, Direct3DTexture_Nothing},
        {m->nGetTMUs, Direct3DTexture_GetTMUs},
        {m->nSetActiveTMU, Direct3DTexture_SetActiveTMU},
        {m->nGetActiveTMU, Direct3DTexture_GetActiveTMU},
        {m->nSetLOD, Direct3DTexture_SetLOD},
    };
    d3dtexture_nLOD = 0;
    d3dtexture_nActiveTMU = 0;
    d3dtexture_nPaletted = 0;
    for (const auto& row : atRows)
        if (nMode >= 0 && row.nMethod >= 0) RenderMode_SetMethod(nMode, row.nMethod, row.pf);
}
