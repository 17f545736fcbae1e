// Direct3D textures: requests of the texture module become managed Direct3D textures. The caller's
// pixels (checked by the texture module to hold bytes-per-row x height bytes) are turned into one
// 32-bit working image, halved in place from level to level, and packed into each level.
#include "render/d3d/d3dtexture.h"

#include <cstring>
#include <vector>

#include "base/error.h"
#include "render/d3d/d3dstate.h"
#include "render/d3d/direct3d.h"
#include "render/rendermode.h"
#include "render/texture.h"

static int32 d3dtexture_nLOD;
static int32 d3dtexture_nActiveTMU;

int32 Direct3DTexture_GetLOD(void) { return d3dtexture_nLOD; }

int32 Direct3DTexture_CountLevels(int32 nWidth, int32 nHeight) {
    int32 nLevels = 1;
    while (nWidth > 1 && nHeight > 1) nWidth /= 2, nHeight /= 2, nLevels++;
    return nLevels;
}

static bool Direct3DTexture_IsPowerOfTwo(int32 n) { return n > 0 && (n & (n - 1)) == 0; }

float Direct3DTexture_GetTransparency(int32 nWidth, const uint8* pnPixels, int32 nHeight) {
    int64 nSum = 0;
    for (int32 i = 0; i < nWidth * nHeight; i++) nSum += pnPixels[i * 4 + 3];
    return 1.0f - (float)nSum / ((float)nWidth * (float)nHeight * 255.0f);
}

void Direct3DTexture_HalveWeighted(uint8* pnImage, int32 nWidth, int32 nHeight) {
    int32 nHalfWidth = nWidth / 2, nHalfHeight = nHeight / 2;
    for (int32 y = 0; y < nHalfHeight; y++) {
        for (int32 x = 0; x < nHalfWidth; x++) {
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
            for (int c = 0; c < 3; c++) pnOut[c] = vWeight > 0.0f ? (uint8)(avColour[c] / vWeight + 0.5f) : 0;
            pnOut[3] = (uint8)(vWeight * 63.75f + 0.5f);
        }
    }
}

// The working image from the caller's pixels by format code; false for a code it has no rule for.
static bool Direct3DTexture_Convert(const TextureRequest* r, int32 nCode, uint8* pnOut) {
    const uint8* pnIn = (const uint8*)r->pxPixels;
    const uint8* pnPalette = r->ptPalette ? (const uint8*)r->ptPalette->pxEntries : nullptr;
    for (int32 y = 0; y < r->nHeight; y++) {
        const uint8* pnRow = pnIn + (size_t)y * r->nBytesPerRow;
        for (int32 x = 0; x < r->nWidth; x++) {
            uint8* p = pnOut + ((size_t)y * r->nWidth + x) * 4;
            uint32 v = 0;
            switch (nCode) {
            case TEXFORMAT_INDEX8: {
                uint8 n = pnRow[x];
                if (pnPalette) memcpy(p, pnPalette + n * 4, 3);
                else p[0] = p[1] = p[2] = 0;
                p[3] = n ? 255 : 0;
                break;
            }
            case TEXFORMAT_1555:
                v = (uint32)(pnRow[x * 2] | pnRow[x * 2 + 1] << 8);
                p[0] = (uint8)((v & 0x1F) * 8), p[1] = (uint8)((v >> 2) & 0xF8), p[2] = (uint8)((v >> 7) & 0xF8);
                p[3] = (v & 0x8000) ? 255 : 0;
                break;
            case TEXFORMAT_565:
                v = (uint32)(pnRow[x * 2] | pnRow[x * 2 + 1] << 8);
                p[0] = (uint8)((v & 0x1F) * 8), p[1] = (uint8)((v >> 3) & 0xFC), p[2] = (uint8)((v >> 8) & 0xF8);
                p[3] = 255;
                break;
            case TEXFORMAT_8888:
                memcpy(p, pnRow + x * 4, 4);
                break;
            default:
                return false;
            }
        }
    }
    return true;
}

static D3DFORMAT Direct3DTexture_ChooseFormat(int32 nCode) {
    switch (nCode & ~(TEXFORMAT_MIPMAPS | 0x80)) {
    case TEXFORMAT_1555: return D3DFMT_A1R5G5B5;
    case TEXFORMAT_4444: return D3DFMT_A4R4G4B4;
    case TEXFORMAT_565: return D3DFMT_R5G6B5;
    default: return D3DFMT_A8R8G8B8;
    }
}

// Packs one level of the working image into the locked level.
static void Direct3DTexture_Pack(const uint8* pnImage, int32 nWidth, int32 nHeight, D3DFORMAT eFormat,
                                 const D3DLOCKED_RECT& tLocked) {
    for (int32 y = 0; y < nHeight; y++) {
        uint8* pnRow = (uint8*)tLocked.pBits + (size_t)y * tLocked.Pitch;
        for (int32 x = 0; x < nWidth; x++) {
            const uint8* p = pnImage + ((size_t)y * nWidth + x) * 4;
            uint32 v;
            switch (eFormat) {
            case D3DFMT_A1R5G5B5: v = p[0] / 8 | (p[1] / 8) << 5 | (p[2] / 8) << 10 | (p[3] ? 0x8000 : 0); break;
            case D3DFMT_R5G6B5: v = p[0] / 8 | (p[1] / 4) << 5 | (p[2] & 0xF8) << 8; break;
            case D3DFMT_A4R4G4B4:
                v = p[0] / 16 | (p[1] & 0xF0) | (p[2] / 16) << 8 | (p[3] < 240 ? (p[3] + 15) & 0xF0 : 0xF0) << 8;
                break;
            default: memcpy(pnRow + x * 4, p, 4); continue;
            }
            pnRow[x * 2] = (uint8)v, pnRow[x * 2 + 1] = (uint8)(v >> 8);
        }
    }
}

static void Direct3DTexture_Release(Texture* ptTexture) {
    if (!ptTexture->ptDeviceTexture) return;
    Texture_AddStats(Texture_GetStatCategory(), -1, -(int32)ptTexture->nBytesPerRow * ptTexture->nHeight);
    ((IDirect3DTexture8*)ptTexture->ptDeviceTexture)->Release();
    ptTexture->ptDeviceTexture = ptTexture->ptDeviceTexture2 = nullptr;
}

static void Direct3DTexture_Unbind(void) {
    // Without a device (no mode set, or after it was released) nothing is bound.
    if (!Direct3D_GetDevice()) return;
    Direct3D_SetTexture(nullptr, 0);
    Direct3D_SetTexture(nullptr, 1);
}

static int32 Direct3DTexture_Alloc(void* pxArgument) {
    TextureRequest* r = (TextureRequest*)pxArgument;
    Texture* t = r->ptTexture;
    D3DFORMAT eFormat = Direct3DTexture_ChooseFormat(r->nFormat);
    t->nRenderMode = Direct3D_GetRenderMode();
    t->ptDeviceTexture = t->ptDeviceTexture2 = nullptr;
    t->vScaleU = t->vScaleV = 1.0f;
    t->nWidth = (uint16)r->nWidth;
    t->nHeight = (uint16)r->nHeight;
    t->nBytesPerRow = (uint16)((eFormat == D3DFMT_A8R8G8B8 ? 4 : 2) * r->nWidth);
    t->nFormat = (uint16)r->nFormat;
    t->nFlags = r->nFlags;
    return 1;
}

static int32 Direct3DTexture_Download(void* pxArgument) {
    TextureRequest* r = (TextureRequest*)pxArgument;
    Texture* t = r->ptTexture;
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptDevice || !r->pxPixels || r->nWidth <= 0 || r->nHeight <= 0) return 0;
    bool isMip = (r->nFlags & TEXTURE_MIPMAP) || (r->nFormat & TEXFORMAT_MIPMAPS);
    if (isMip && (!Direct3DTexture_IsPowerOfTwo(r->nWidth) || !Direct3DTexture_IsPowerOfTwo(r->nHeight)))
        Error_FatalExit("Trying to download mipmap texture that is not power of 2 in width or height");
    Direct3DTexture_Unbind();
    int32 nCode = r->nFormat & ~(TEXFORMAT_MIPMAPS | 0x80);
    int32 nPixelSize = nCode == TEXFORMAT_INDEX8 ? 1 : nCode == TEXFORMAT_8888 ? 4 : 2;
    // Rows read whole: a row wider than its pitch, or rows past the pixels, are refused.
    if ((int64)r->nWidth * nPixelSize > r->nBytesPerRow ||
        (int64)r->nBytesPerRow * r->nHeight > (int64)r->nPixelBytes) {
        Error_Warning("Texture rows of %d bytes do not hold %d pixels", (int)r->nBytesPerRow, (int)r->nWidth);
        return 0;
    }
    std::vector<uint8> anImage((size_t)r->nWidth * r->nHeight * 4);
    if (!Direct3DTexture_Convert(r, nCode, anImage.data())) Error_FatalExit("Unsupported texture format");
    t->vTransparency = Direct3DTexture_GetTransparency(r->nWidth, anImage.data(), r->nHeight);
    Direct3DTexture_Release(t);
    int32 nWidth = r->nWidth, nHeight = r->nHeight, nLevels = 1;
    if (isMip) {
        for (int32 i = 0; i < d3dtexture_nLOD && nWidth > 1 && nHeight > 1; i++) {
            Direct3DTexture_HalveWeighted(anImage.data(), nWidth, nHeight);
            nWidth /= 2, nHeight /= 2;
        }
        nLevels = Direct3DTexture_CountLevels(nWidth, nHeight);
    }
    D3DFORMAT eFormat = Direct3DTexture_ChooseFormat(r->nFormat);
    IDirect3DTexture8* ptTexture = nullptr;
    HRESULT hResult = ptDevice->CreateTexture((UINT)nWidth, (UINT)nHeight, (UINT)nLevels, 0, eFormat, D3DPOOL_MANAGED,
                                              &ptTexture);
    if (hResult != D3D_OK || !ptTexture) Direct3D_Fatal("Couldn't create texture", hResult, __FILE__, __LINE__);
    for (int32 nLevel = 0; nLevel < nLevels; nLevel++) {
        if (nLevel > 0) {
            Direct3DTexture_HalveWeighted(anImage.data(), nWidth, nHeight);
            nWidth = nWidth > 1 ? nWidth / 2 : 1, nHeight = nHeight > 1 ? nHeight / 2 : 1;
        }
        D3DLOCKED_RECT tLocked;
        if (ptTexture->LockRect((UINT)nLevel, &tLocked, nullptr, 0) != D3D_OK)
            Error_FatalExit("Error occurred in texture module");
        Direct3DTexture_Pack(anImage.data(), nWidth, nHeight, eFormat, tLocked);
        ptTexture->UnlockRect((UINT)nLevel);
    }
    int32 nTopWidth = r->nWidth >> (isMip ? d3dtexture_nLOD : 0), nTopHeight = r->nHeight >> (isMip ? d3dtexture_nLOD : 0);
    t->nWidth = (uint16)(nTopWidth > 0 ? nTopWidth : 1);
    t->nHeight = (uint16)(nTopHeight > 0 ? nTopHeight : 1);
    t->nBytesPerRow = (uint16)((eFormat == D3DFMT_A8R8G8B8 ? 4 : 2) * t->nWidth);
    t->vScaleU = t->vScaleV = 1.0f;
    t->vTransparency = 0.0f;
    t->nDeviceFormat = (uint32)eFormat;
    t->ptDeviceTexture = t->ptDeviceTexture2 = ptTexture;
    Texture_AddStats(Texture_GetStatCategory(), 1, (int32)t->nBytesPerRow * t->nHeight);
    return 1;
}

static int32 Direct3DTexture_DeAlloc(void* pxArgument) {
    Direct3DTexture_Unbind();
    Direct3DTexture_Release((Texture*)pxArgument);
    return 1;
}

static int32 Direct3DTexture_AllocPalette(void* pxArgument) {
    PaletteRequest* r = (PaletteRequest*)pxArgument;
    uint8* pn = new uint8[PALETTE_ENTRIES * 4]();
    if (r->pnEntries) memcpy(pn, r->pnEntries, PALETTE_ENTRIES * 4);
    r->ptPalette->pxEntries = pn;
    return 1;
}

static int32 Direct3DTexture_DeAllocPalette(void* pxArgument) {
    Palette* ptPalette = (Palette*)pxArgument;
    delete[] (uint8*)ptPalette->pxEntries;
    ptPalette->pxEntries = nullptr;
    return 1;
}

static int32 Direct3DTexture_Nothing(void*) { return 1; }
static int32 Direct3DTexture_GetTMUs(void*) {
    IDirect3DDevice8* ptDevice = Direct3D_GetDevice();
    if (!ptDevice) return 1;
    D3DCAPS8 tCaps;
    ptDevice->GetDeviceCaps(&tCaps);
    return (int32)(tCaps.MaxSimultaneousTextures < tCaps.MaxTextureBlendStages ? tCaps.MaxSimultaneousTextures
                                                                              : tCaps.MaxTextureBlendStages);
}
static int32 Direct3DTexture_SetActiveTMU(void* px) { return d3dtexture_nActiveTMU = *(const int32*)px; }
static int32 Direct3DTexture_GetActiveTMU(void*) { return d3dtexture_nActiveTMU; }
static int32 Direct3DTexture_SetLOD(void* px) { return d3dtexture_nLOD = *(const int32*)px; }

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
    for (const auto& row : atRows)
        if (nMode >= 0 && row.nMethod >= 0) RenderMode_SetMethod(nMode, row.nMethod, row.pf);
}
