// The image record: creation, freeing, loading by file kind and the alpha plane from the
// transparency settings. Targa files are read by zvtga; the other kinds follow with their readers.
#include "converter/zvgfximage.h"

#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvtga.h"
#include "script/script.h"

int32 GfxImage_nTransparencySource = TRANSPARENCY_TRANSPARENTCOLOUR;

void GfxImage_CreateEmpty(GfxImage* ptImage, int32 nWidth, int32 nHeight, int32 nType, const uint8* pxPalette) {
    QASSERT(nWidth > 0);
    QASSERT(nHeight > 0);
    QCHECK((int64)nWidth * nHeight <= GFXIMAGE_MAX_PIXELS, "GfxImage_CreateEmpty() : Image too large.");
    int32 nPixels = nWidth * nHeight;
    int32 nBytes;
    switch (nType) {
        case ZARVEL_IMGTYPE_RGB24: nBytes = nPixels * 3; break;
        case ZARVEL_IMGTYPE_PALETTE8: nBytes = nPixels; break;
        case ZARVEL_IMGTYPE_RGB16: nBytes = nPixels * 2; break;
        default: Error_FatalExit("GfxImage_CreateEmpty() : Unknown image type.");
    }
    memset(ptImage, 0, sizeof(*ptImage));
    ptImage->nWidth = nWidth;
    ptImage->nHeight = nHeight;
    ptImage->nType = nType;
    if (nType == ZARVEL_IMGTYPE_PALETTE8) {
        QASSERT(pxPalette);
        ptImage->pxPalette = static_cast<uint8*>(MEM_ALLOC(GFXIMAGE_PALETTE_SIZE, 4));
        memcpy(ptImage->pxPalette, pxPalette, GFXIMAGE_PALETTE_SIZE);
    }
    ptImage->pxData = static_cast<uint8*>(MEM_ALLOC(nBytes, 4));
    memset(ptImage->pxData, 0, (size_t)nBytes);
    ptImage->pxBitmap = ptImage->pxData;
    ptImage->pxAlpha = static_cast<uint8*>(MEM_ALLOC(nPixels, 4));
    memset(ptImage->pxAlpha, 0, (size_t)nPixels);
    ptImage->isAlphaFromImage = 1;
}

void GfxImage_Free(GfxImage* ptImage) {
    Mem_Free(ptImage->pxPalette);
    Mem_Free(ptImage->pxData);
    Mem_Free(ptImage->pxAlpha);
    ptImage->pxPalette = nullptr;
    ptImage->pxData = nullptr;
    ptImage->pxBitmap = nullptr;
    ptImage->pxAlpha = nullptr;
}

int LoadImage(GfxImage* ptImage, const char* zFilename, int isFlag) {
    (void)isFlag;
    // Only ".TGA" and ".tga" are looked for: "picture.Tga" is not taken for a Targa file.
    if (strstr(zFilename, ".TGA") || strstr(zFilename, ".tga")) return zvReadTGA(ptImage, zFilename);
    zvError("LoadImage(): Unsupported image file: '%s'.", Zarvel_ShortName(zFilename));
    return 0;
}

int GfxImage_LoadWithAlpha(GfxImage* ptImage, const char* zFilename) {
    memset(ptImage, 0, sizeof(*ptImage));
    return LoadImage(ptImage, zFilename, 1);
}

void GfxImage_CreateAlphaChannel(GfxImage* ptImage) {
    int32 nPixels = ptImage->nWidth * ptImage->nHeight;
    Mem_Free(ptImage->pxAlpha);
    ptImage->pxAlpha = static_cast<uint8*>(MEM_ALLOC(nPixels, 4));
    ptImage->isAlphaFromImage = 0;
    if (!Zarvel_nTransparency) {
        memset(ptImage->pxAlpha, 255, (size_t)nPixels);
        return;
    }
    const uint8* pnPixel = ptImage->pxBitmap;
    if (ptImage->nType == ZARVEL_IMGTYPE_RGB24) {
        uint32 nKey = (uint32)Zarvel_nTransparentColour;
        if (GfxImage_nTransparencySource != TRANSPARENCY_TRANSPARENTCOLOUR)
            nKey = (uint32)pnPixel[0] << 16 | (uint32)pnPixel[1] << 8 | pnPixel[2];
        for (int32 i = 0; i < nPixels; i++, pnPixel += 3) {
            uint32 nColour = (uint32)pnPixel[0] << 16 | (uint32)pnPixel[1] << 8 | pnPixel[2];
            ptImage->pxAlpha[i] = nColour == nKey ? 0 : 255;
        }
    } else if (ptImage->nType == ZARVEL_IMGTYPE_PALETTE8) {
        uint8 nKey = (uint8)Zarvel_nTransparentColour;
        if (GfxImage_nTransparencySource != TRANSPARENCY_TRANSPARENTCOLOUR) nKey = pnPixel[0];
        for (int32 i = 0; i < nPixels; i++) ptImage->pxAlpha[i] = pnPixel[i] == nKey ? 0 : 255;
    } else {
        Error_FatalExit("GfxImage_CreateAlphaChannel() : Unsupported image type.");
    }
}

uint32 GfxImage_GetPixelARGB(const GfxImage* ptImage, int32 nX, int32 nY) {
    QASSERT(ptImage->pxBitmap && ptImage->pxAlpha);
    QCHECK(nX >= 0 && nX < ptImage->nWidth && nY >= 0 && nY < ptImage->nHeight, "Pixel outside the image.");
    int32 nIndex = nY * ptImage->nWidth + nX;
    const uint8* pnColour;
    if (ptImage->nType == ZARVEL_IMGTYPE_RGB24) {
        pnColour = ptImage->pxBitmap + nIndex * 3;
    } else if (ptImage->nType == ZARVEL_IMGTYPE_PALETTE8) {
        QASSERT(ptImage->pxPalette);
        pnColour = ptImage->pxPalette + ptImage->pxBitmap[nIndex] * 4;
    } else {
        Error_FatalExit("Illegal imagetype.");
    }
    return (uint32)ptImage->pxAlpha[nIndex] << 24 | (uint32)pnColour[0] << 16 | (uint32)pnColour[1] << 8 | pnColour[2];
}

void GfxImage_Register(void) {
    GfxImage_nTransparencySource = TRANSPARENCY_TRANSPARENTCOLOUR;
    Script_RegisterIntVariable("TransparencySource", &GfxImage_nTransparencySource);
    Script_RegisterIntConstant("TRANSPARENCY_TRANSPARENTCOLOUR", TRANSPARENCY_TRANSPARENTCOLOUR);
    Script_RegisterIntConstant("TRANSPARENCY_IMAGEALPHA", TRANSPARENCY_IMAGEALPHA);
    Script_RegisterIntConstant("TRANSPARENCY_FIRSTPIXEL", TRANSPARENCY_FIRSTPIXEL);
}

void GfxImage_Exit(void) {}
