// The image record: creation, freeing, loading by file kind (engine sprite files, Targa, IFF
// ILBM, HSI raw and raw RGBA dumps), the alpha plane from the transparency settings and the
// 16-colour renumbering. Every size and offset a file gives is checked against the bytes really
// there before it is used; a file that promises more than it holds is refused by name.
#include "converter/zvgfximage.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/ilbm.h"
#include "base/mem.h"
#include "base/pattern.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvtga.h"
#include "script/script.h"

// Decides where GfxImage_CreateAlphaChannel takes its key colour from. Scripts set it as
// TransparencySource, so it can change between two images of one run.
int32 GfxImage_nTransparencySource = TRANSPARENCY_TRANSPARENTCOLOUR;
// The size SetRawFileSize gives raw RGBA dumps; -1 until it is set.
static int32 GfxImage_nRawWidth = -1;
static int32 GfxImage_nRawHeight = -1;

// A sprite file's first frame record begins at byte 52 and takes 32 or 40 bytes by version, so a
// file must hold at least 84 or 92 bytes before any field of that record is read.
#define GFXIMAGE_HSI_HEADER_SIZE 32
#define GFXIMAGE_SPRITE_HEADER_SIZE 52
#define GFXIMAGE_SPRITE_FRAME_SIZE 32
#define GFXIMAGE_OLDSPRITE_FRAME_SIZE 40

/*
==============================================================================
THE RECORD
==============================================================================
*/

void GfxImage_CreateEmpty(GfxImage* ptImage, int32 nWidth, int32 nHeight, int32 nType, const uint8* pxPalette) {
    // The sizes are tested before the record is touched, and the product is taken in 64 bits,
    // because a 32-bit product could wrap round and pass the limit. Only then is the plain 32-bit
    // nPixels used for the allocations.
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
    // Whatever the record held is overwritten without being freed, so a record that still owns
    // buffers has to go through GfxImage_Free first.
    memset(ptImage, 0, sizeof(*ptImage));
    ptImage->nWidth = nWidth;
    ptImage->nHeight = nHeight;
    ptImage->nType = nType;
    if (nType == ZARVEL_IMGTYPE_PALETTE8) {
        QASSERT(pxPalette);
        // The palette is copied, so the caller keeps its own and must free it if it was allocated,
        // as GfxImage_ReadHSI does.
        ptImage->pxPalette = static_cast<uint8*>(MEM_ALLOC(GFXIMAGE_PALETTE_SIZE, 4));
        memcpy(ptImage->pxPalette, pxPalette, GFXIMAGE_PALETTE_SIZE);
    }
    ptImage->pxData = static_cast<uint8*>(MEM_ALLOC(nBytes, 4));
    memset(ptImage->pxData, 0, (size_t)nBytes);
    ptImage->pxBitmap = ptImage->pxData;
    // Alpha 0 everywhere means fully transparent: a reader either fills this plane itself or
    // leaves it to GfxImage_CreateAlphaChannel, which replaces it.
    ptImage->pxAlpha = static_cast<uint8*>(MEM_ALLOC(nPixels, 4));
    memset(ptImage->pxAlpha, 0, (size_t)nPixels);
    ptImage->isAlphaFromImage = 1;
}

// Releases the buffers but not the record, which belongs to the caller. pxBitmap points into
// pxData and is therefore only cleared, never freed by itself. Width, height and type keep their
// old values.
void GfxImage_Free(GfxImage* ptImage) {
    Mem_Free(ptImage->pxPalette);
    Mem_Free(ptImage->pxData);
    Mem_Free(ptImage->pxAlpha);
    ptImage->pxPalette = nullptr;
    ptImage->pxData = nullptr;
    ptImage->pxBitmap = nullptr;
    ptImage->pxAlpha = nullptr;
}

// A palette of nCount RGB triples (at most 256): the other entries are black, every fourth
// byte is 255.
static uint8* GfxImage_BuildPalette(const uint8* pnTriples, int32 nCount) {
    // The result belongs to the caller. GfxImage_ReadILBM hands it on to the image record, while
    // GfxImage_ReadHSI frees it once GfxImage_CreateEmpty has copied it.
    QASSERT(nCount >= 0 && nCount <= 256);
    uint8* pnPalette = static_cast<uint8*>(MEM_ALLOC(GFXIMAGE_PALETTE_SIZE, 4));
    memset(pnPalette, 0, GFXIMAGE_PALETTE_SIZE);
    for (int32 i = 0; i < 256; i++) {
        if (i < nCount) memcpy(pnPalette + i * 4, pnTriples + i * 3, 3);
        pnPalette[i * 4 + 3] = 255;
    }
    return pnPalette;
}

/*
==============================================================================
ENGINE SPRITE FILES
==============================================================================
*/

// One pixel of a sprite frame in format nFormat (2 to 5) as R, G, B and alpha.
static void GfxImage_DecodeSpritePixel(const uint8* pnIn, int32 nFormat, uint8* pnRGB, uint8* pnAlpha) {
    // A 16-bit pixel must be read as two bytes only: the last pixel of a frame may end exactly at
    // the end of the file, and a four-byte read would go past it.
    uint32 n = nFormat == ZARVEL_FORMAT_ARGB8888 ? Bytes_Get32(pnIn) : Bytes_Get16(pnIn);
    switch (nFormat) {
        case ZARVEL_FORMAT_ARGB1555:
            *pnAlpha = (n & 0x8000) ? 255 : 0;
            // Each channel is shifted up to the top of its byte and the low bits stay zero, so the
            // largest 5-bit value 31 becomes 248, not 255. The pixel 0xFC00 gives alpha 255 and
            // the colour 248, 0, 0.
            pnRGB[0] = (uint8)(((n >> 10) & 31) << 3);
            pnRGB[1] = (uint8)(((n >> 5) & 31) << 3);
            pnRGB[2] = (uint8)((n & 31) << 3);
            break;
        case ZARVEL_FORMAT_ARGB8888:
            *pnAlpha = (uint8)(n >> 24);
            pnRGB[0] = (uint8)(n >> 16);
            pnRGB[1] = (uint8)(n >> 8);
            pnRGB[2] = (uint8)n;
            break;
        case ZARVEL_FORMAT_ARGB4444:
            *pnAlpha = (uint8)(((n >> 12) & 15) << 4);
            // Four bits widen the same way: 0xF80F gives alpha 240 and the colour 128, 0, 240.
            pnRGB[0] = (uint8)(((n >> 8) & 15) << 4);
            pnRGB[1] = (uint8)(((n >> 4) & 15) << 4);
            pnRGB[2] = (uint8)((n & 15) << 4);
            break;
        default:  // RGB565
            *pnAlpha = 255;
            pnRGB[0] = (uint8)(((n >> 11) & 31) << 3);
            // Green has six bits here and so moves up by two only: 63 becomes 252.
            pnRGB[1] = (uint8)(((n >> 5) & 63) << 2);
            pnRGB[2] = (uint8)((n & 31) << 3);
            break;
    }
}

// Returns 1 when the first frame was loaded, 0 when the data is not a sprite this reader takes,
// and -1 when it is a sprite but damaged, which has been reported. LoadImage tries the other kinds
// after 0 but stops at -1. Later frames are not read.
int GfxImage_ReadSprite(GfxImage* ptImage, const void* pxData, int32 nSize, const char* zShortName) {
    const uint8* pnFile = static_cast<const uint8*>(pxData);
    int32 nVersion = ZvFile_GetHeaderVersion(pxData, nSize);
    if (nVersion == ZVFILE_VERSION_OLDFONT) printf("Font\n");
    if (nVersion == ZVFILE_VERSION_FONT) printf("NewFont\n");
    if (nVersion != ZVFILE_VERSION_PICTURE && nVersion != ZVFILE_VERSION_OLDSPRITE) return 0;
    int32 nRecordSize = nVersion == ZVFILE_VERSION_PICTURE ? GFXIMAGE_SPRITE_FRAME_SIZE : GFXIMAGE_OLDSPRITE_FRAME_SIZE;
    if (nSize < GFXIMAGE_SPRITE_HEADER_SIZE + nRecordSize) {
        zvError("LoadImage(): Sprite file '%s' is too short for its first frame record.", zShortName);
        return -1;
    }
    int32 nFormat = (int32)Bytes_Get32(pnFile + 48);
    // An unknown format gives 0 and no message here, so LoadImage goes on to the other readers.
    // The range test also lets GfxImage_DecodeSpritePixel treat its default case as RGB565.
    if (nFormat < ZARVEL_FORMAT_ARGB1555 || nFormat > ZARVEL_FORMAT_RGB565) return 0;
    const uint8* pnFrame = pnFile + GFXIMAGE_SPRITE_HEADER_SIZE;
    // The offset counts from the start of the file, not from the frame record, and the pitch is in
    // bytes.
    uint32 nOffset = Bytes_Get32(pnFrame);
    uint32 nPitch = Bytes_Get16(pnFrame + 8);
    int32 nWidth = (int32)Bytes_Get16(pnFrame + 10);
    int32 nHeight = (int32)Bytes_Get16(pnFrame + 12);
    uint32 nBytes = nFormat == ZARVEL_FORMAT_ARGB8888 ? 4 : 2;
    // The frame's rows must lie inside the file: each row holds its pixels, the pitch steps on.
    uint64 nEnd = (uint64)nOffset + (uint64)nPitch * (uint64)(nHeight > 0 ? nHeight - 1 : 0) + (uint64)nWidth * nBytes;
    // The last row counts with its pixels only, not with a full pitch. A 64x32 frame of two-byte
    // pixels at offset 84 with pitch 128 ends at 84 + 128 * 31 + 128 = 4180, so a file of 4180
    // bytes is just long enough. The sum is made in 64 bits so that a huge offset cannot wrap
    // round to a small end.
    if (nWidth <= 0 || nHeight <= 0 || nPitch < (uint32)nWidth * nBytes || nEnd > (uint64)nSize) {
        zvError("LoadImage(): First frame of sprite file '%s' (%dx%d at offset %u, pitch %u) lies outside its %d bytes.",
                zShortName, (int)nWidth, (int)nHeight, (unsigned)nOffset, (unsigned)nPitch, (int)nSize);
        return -1;
    }
    // Allocated only after every check has passed, so the refusals above have nothing to free.
    // GfxImage_CreateEmpty marks the alpha as the image's own, which holds here because the loop
    // fills it from the pixels.
    GfxImage_CreateEmpty(ptImage, nWidth, nHeight, ZARVEL_IMGTYPE_RGB24, nullptr);
    for (int32 nY = 0; nY < nHeight; nY++) {
        const uint8* pnRow = pnFile + nOffset + (size_t)nPitch * (size_t)nY;
        for (int32 nX = 0; nX < nWidth; nX++) {
            size_t nIndex = (size_t)nY * (size_t)nWidth + (size_t)nX;
            GfxImage_DecodeSpritePixel(pnRow + (size_t)nX * nBytes, nFormat, ptImage->pxBitmap + nIndex * 3,
                                       ptImage->pxAlpha + nIndex);
        }
    }
    return 1;
}

/*
==============================================================================
ILBM, HSI RAW AND RAW RGBA
==============================================================================
*/

// The file's ILBM picture: 1 loaded, 0 not an ILBM picture, -1 refused (reported).
static int GfxImage_ReadILBM(GfxImage* ptImage, const void* pxFile, int32 nSize, const char* zFilename) {
    uint8* pnBitmap = nullptr;
    // From here the bitmap is this function's to release: it either becomes the image's pxData or
    // is freed on refusal.
    int32 nBitmapSize = ILBM_Load(pxFile, nSize, &pnBitmap);
    if (nBitmapSize <= 0) return 0;
    const uint8* pnMap = nullptr;
    int32 nMapSize = ILBM_LoadPalette(pxFile, nSize, &pnMap);
    int32 nWidth = ILBM_GetWidth(pxFile, nSize), nHeight = ILBM_GetHeight(pxFile, nSize);
    // A missing colour map has its own message and leaves zError null, so the refusal below has to
    // test nMapSize as well.
    const char* zError = nullptr;
    if (nMapSize <= 0) {
        zvError("No CMAP in file '%s'.", zFilename);
    } else if (nMapSize / 3 > 256) {
        zError = "colour map of more than 256 colours";
    } else if ((int64)nWidth * nHeight != nBitmapSize) {
        zError = "picture size does not match its body";
    }
    if (zError) zvError("LoadImage(): ILBM file '%s': %s.", Zarvel_ShortName(zFilename), zError);
    if (nMapSize <= 0 || zError) {
        Mem_Free(pnBitmap);
        return -1;
    }
    // The record is filled by hand rather than by GfxImage_CreateEmpty, so that the decoded bitmap
    // is taken over without a copy. pxAlpha stays null until GfxImage_ReadMemory has the alpha
    // plane made.
    memset(ptImage, 0, sizeof(*ptImage));
    ptImage->nWidth = nWidth;
    ptImage->nHeight = nHeight;
    ptImage->nType = ZARVEL_IMGTYPE_PALETTE8;
    ptImage->pxData = ptImage->pxBitmap = pnBitmap;
    ptImage->pxPalette = GfxImage_BuildPalette(pnMap, nMapSize / 3);
    return 1;
}

// An HSI raw file ("mhwanh" and a zero byte): 1 loaded, 0 not one, -1 refused (reported).
static int GfxImage_ReadHSI(GfxImage* ptImage, const uint8* pnFile, int32 nSize, const char* zShortName) {
    // Seven bytes are compared, so the zero that ends the string literal is part of the signature.
    if (nSize < 7 || memcmp(pnFile, "mhwanh", 7) != 0) return 0;
    if (nSize < GFXIMAGE_HSI_HEADER_SIZE) {
        zvError("LoadImage(): HSI raw file '%s' is shorter than its header.", zShortName);
        return -1;
    }
    // The header's numbers are big-endian, unlike those of the sprite files.
    int32 nWidth = (int32)Bytes_GetBE16(pnFile + 8), nHeight = (int32)Bytes_GetBE16(pnFile + 10);
    int32 nColours = (int32)Bytes_GetBE16(pnFile + 12);
    int isAlpha = Bytes_GetBE16(pnFile + 22) != 0;
    uint64 nPixels = (uint64)nWidth * (uint64)nHeight;
    uint64 nNeeded = GFXIMAGE_HSI_HEADER_SIZE;
    // A palette picture stores its RGB triples and then one byte per pixel, and its alpha flag is
    // not looked at. With 16 colours and 100x50 pixels it needs 32 + 48 + 5000 = 5080 bytes.
    // Without a palette a pixel takes three bytes, or four with alpha.
    if (nColours > 0) {
        nNeeded += (uint64)nColours * 3 + nPixels;
    } else {
        nNeeded += nPixels * (isAlpha ? 4 : 3);
    }
    const char* zError = nullptr;
    if (nPixels == 0) {
        zError = "an empty picture";
    } else if (nColours > 256) {
        zError = "a palette of more than 256 colours";
    } else if (nNeeded > (uint64)nSize) {
        zError = "fewer bytes than its size needs";
    }
    if (zError) {
        zvError("LoadImage(): HSI raw file '%s' has %s.", zShortName, zError);
        return -1;
    }
    // With no palette nColours is 0 and the pixels follow the header directly.
    const uint8* pnPixels = pnFile + GFXIMAGE_HSI_HEADER_SIZE + nColours * 3;
    if (nColours > 0) {
        uint8* pnPalette = GfxImage_BuildPalette(pnFile + GFXIMAGE_HSI_HEADER_SIZE, nColours);
        GfxImage_CreateEmpty(ptImage, nWidth, nHeight, ZARVEL_IMGTYPE_PALETTE8, pnPalette);
        Mem_Free(pnPalette);
        memcpy(ptImage->pxBitmap, pnPixels, (size_t)nPixels);
        return 1;
    }
    GfxImage_CreateEmpty(ptImage, nWidth, nHeight, ZARVEL_IMGTYPE_RGB24, nullptr);
    if (!isAlpha) {
        memcpy(ptImage->pxBitmap, pnPixels, (size_t)nPixels * 3);
        return 1;
    }
    // Each row: its colour bytes, then its alpha bytes.
    for (int32 nY = 0; nY < nHeight; nY++) {
        // A row of 100 pixels takes 400 bytes: 300 of colour, then 100 of alpha. The alpha is a
        // block at the end of each row, not a fourth byte of each pixel.
        const uint8* pnRow = pnPixels + (size_t)nY * (size_t)nWidth * 4;
        memcpy(ptImage->pxBitmap + (size_t)nY * (size_t)nWidth * 3, pnRow, (size_t)nWidth * 3);
        memcpy(ptImage->pxAlpha + (size_t)nY * (size_t)nWidth, pnRow + (size_t)nWidth * 3, (size_t)nWidth);
    }
    ptImage->isAlphaFromImage = 1;
    // Tells GfxImage_ReadMemory to leave the alpha plane alone; a 1 would have it rebuilt from the
    // transparency settings.
    return 2;  // brings its own alpha
}

// A raw RGBA dump of the size SetRawFileSize gave: each pixel alpha, R, G, B.
static int GfxImage_ReadRaw(GfxImage* ptImage, const uint8* pnFile, int32 nSize, const char* zShortName) {
    int64 nPixels = (int64)GfxImage_nRawWidth * GfxImage_nRawHeight;
    // Such a dump has no signature, so an exact match of the size is the only test: 640x480 needs
    // 1228800 bytes. Both sides must be tested for being positive, because the unset -1 and -1
    // multiply to one pixel and a four-byte file would pass.
    if (GfxImage_nRawWidth <= 0 || GfxImage_nRawHeight <= 0 || nPixels > GFXIMAGE_MAX_PIXELS || nPixels * 4 != nSize) {
        zvError("LoadImage(): Raw file size incorrect: '%s'.", zShortName);
        return 0;
    }
    GfxImage_CreateEmpty(ptImage, GfxImage_nRawWidth, GfxImage_nRawHeight, ZARVEL_IMGTYPE_RGB24, nullptr);
    for (int64 i = 0; i < nPixels; i++) {
        ptImage->pxAlpha[i] = pnFile[i * 4];
        memcpy(ptImage->pxBitmap + i * 3, pnFile + i * 4 + 1, 3);
    }
    ptImage->isAlphaFromImage = 0;
    return 1;
}

// Tries the kinds with a recognisable content first and takes everything else for a raw dump,
// which is why GfxImage_ReadRaw has to come last. Returns 1 or 0; after a 0 the record is all zero
// and owns nothing.
int GfxImage_ReadMemory(GfxImage* ptImage, const void* pxData, int32 nSize, const char* zFilename) {
    const uint8* pnFile = static_cast<const uint8*>(pxData);
    const char* zShortName = Zarvel_ShortName(zFilename);
    memset(ptImage, 0, sizeof(*ptImage));
    int nResult = GfxImage_ReadILBM(ptImage, pxData, nSize, zFilename);
    if (nResult == 0) nResult = GfxImage_ReadHSI(ptImage, pnFile, nSize, zShortName);
    if (nResult < 0) return 0;
    if (nResult == 0) return GfxImage_ReadRaw(ptImage, pnFile, nSize, zShortName);
    if (nResult == 2) return 1;
    // The renumbering must come before the alpha plane is made, because for palette images the
    // transparent colour is compared with the index a pixel has after it.
    CheckPalette(ptImage, zFilename);
    GfxImage_CreateAlphaChannel(ptImage);
    return 1;
}

/*
==============================================================================
LOADING
==============================================================================
*/

int LoadImage(GfxImage* ptImage, const char* zFilename, int isFlag) {
    (void)isFlag;
    const char* zShortName = Zarvel_ShortName(zFilename);
    // Sprites are read with a single try. If the file cannot be loaded, or is not a sprite the
    // reader takes, control falls through to the general path below.
    if (Pattern_MatchWildcard(nullptr, nullptr, "*.spr", zFilename, 1)) {
        int32 nSize = 0;
        if (void* pxFile = File_Load(zFilename, &nSize)) {
            int nResult = GfxImage_ReadSprite(ptImage, pxFile, nSize, zShortName);
            File_Free(pxFile);
            if (nResult > 0) return 1;
            if (nResult < 0) return 0;
        }
    }
    // Only ".TGA" and ".tga" are looked for: "picture.Tga" is not taken for a Targa file.
    if (strstr(zFilename, ".TGA") || strstr(zFilename, ".tga")) return zvReadTGA(ptImage, zFilename);
    int32 nSize = 0;
    // Waits for a file that cannot be loaded yet: six tries with half a second after each, so a
    // missing file holds the converter up for about three seconds before the load fails.
    void* pxFile = ZvFile_WaitLoad(zFilename, &nSize);
    if (!pxFile) return 0;
    int isLoaded = GfxImage_ReadMemory(ptImage, pxFile, nSize, zFilename);
    File_Free(pxFile);
    return isLoaded;
}

// Clears the record first, so that it is in a known state even when LoadImage fails before any
// reader has touched it.
int GfxImage_LoadWithAlpha(GfxImage* ptImage, const char* zFilename) {
    memset(ptImage, 0, sizeof(*ptImage));
    return LoadImage(ptImage, zFilename, 1);
}

/*
==============================================================================
ALPHA AND PALETTE CHECKS
==============================================================================
*/

void GfxImage_CreateAlphaChannel(GfxImage* ptImage) {
    // Replaces any earlier alpha plane with one of 0 for pixels of the key colour and 255 for the
    // rest, and marks the alpha as not coming from the image.
    int32 nPixels = ptImage->nWidth * ptImage->nHeight;
    Mem_Free(ptImage->pxAlpha);
    ptImage->pxAlpha = static_cast<uint8*>(MEM_ALLOC(nPixels, 4));
    ptImage->isAlphaFromImage = 0;
    // With transparency off the image type does not matter; the types are told apart only when a
    // key is needed.
    if (!Zarvel_nTransparency) {
        memset(ptImage->pxAlpha, 255, (size_t)nPixels);
        return;
    }
    const uint8* pnPixel = ptImage->pxBitmap;
    if (ptImage->nType == ZARVEL_IMGTYPE_RGB24) {
        // The key has the form 0xRRGGBB, so pure red is 0xFF0000. The whole 32 bits are compared,
        // and a setting with bits above the lowest 24 matches no pixel.
        uint32 nKey = (uint32)Zarvel_nTransparentColour;
        // Each source other than TRANSPARENCY_TRANSPARENTCOLOUR uses the first pixel of the bitmap
        // as the key.
        if (GfxImage_nTransparencySource != TRANSPARENCY_TRANSPARENTCOLOUR)
            nKey = (uint32)pnPixel[0] << 16 | (uint32)pnPixel[1] << 8 | pnPixel[2];
        for (int32 i = 0; i < nPixels; i++, pnPixel += 3) {
            uint32 nColour = (uint32)pnPixel[0] << 16 | (uint32)pnPixel[1] << 8 | pnPixel[2];
            ptImage->pxAlpha[i] = nColour == nKey ? 0 : 255;
        }
    } else if (ptImage->nType == ZARVEL_IMGTYPE_PALETTE8) {
        // For palette images the setting is an index, of which only the low byte counts: 0x105
        // means index 5. Two entries with the same colour stay distinct, and only the one with the
        // key's index turns transparent.
        uint8 nKey = (uint8)Zarvel_nTransparentColour;
        if (GfxImage_nTransparencySource != TRANSPARENCY_TRANSPARENTCOLOUR) nKey = pnPixel[0];
        for (int32 i = 0; i < nPixels; i++) ptImage->pxAlpha[i] = pnPixel[i] == nKey ? 0 : 255;
    } else {
        Error_FatalExit("GfxImage_CreateAlphaChannel() : Unsupported image type.");
    }
}

// Despite its name it changes the image: for the 16-colour mode it packs the used palette entries
// into the first 16 places and renumbers the pixels to match. Images without a palette and other
// conversion modes are left as they are.
void CheckPalette(GfxImage* ptImage, const char* zFilename) {
    if (!ptImage->pxPalette || Zarvel_nConversionMode != ZARVEL_FORMAT_PALETTE4) return;
    int32 nPixels = ptImage->nWidth * ptImage->nHeight;
    bool aisUsed[256] = {};
    for (int32 i = 0; i < nPixels; i++) aisUsed[ptImage->pxBitmap[i]] = true;
    // The first 16 used indices, in increasing order, get the numbers 0 to 15; the rest none.
    int32 anNew[256];
    int32 nUsed = 0;
    bool isMoved = false;
    for (int32 i = 0; i < 256; i++) {
        anNew[i] = -1;
        if (!aisUsed[i]) continue;
        if (nUsed < 16) {
            anNew[i] = nUsed;
            // Renumbering is needed only when one of these indices lies above 15. An image using
            // 0, 3 and 9 stays untouched, while one using 0, 20 and 40 gets 0, 1 and 2.
            if (i > 15) isMoved = true;
        }
        // Counts past 16 on purpose, so that the test after the loop can tell that there are too
        // many colours. That report does not stop the conversion.
        nUsed++;
    }
    if (nUsed > 16) zvError("CheckPalette(): Image uses more than 16 colours: '%s'", Zarvel_ShortName(zFilename));
    if (!isMoved) return;
    uint8 anPalette[GFXIMAGE_PALETTE_SIZE];
    memcpy(anPalette, ptImage->pxPalette, sizeof(anPalette));
    for (int32 i = 0; i < 256; i++)
        if (anNew[i] >= 0) memcpy(ptImage->pxPalette + anNew[i] * 4, anPalette + i * 4, 4);
    for (int32 i = 0; i < nPixels; i++) {
        int32 nNew = anNew[ptImage->pxBitmap[i]];
        // Pixels whose colour found no place among the 16 fall back to index 0.
        ptImage->pxBitmap[i] = (uint8)(nNew >= 0 ? nNew : 0);
    }
}

// Returns one pixel as 0xAARRGGBB whatever the storage: alpha 255 with the colour 16, 32, 48 gives
// 0xFF102030. The alpha comes from the alpha plane, not from the palette's fourth byte, so that
// plane must exist. An RGB16 image ends the program.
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

/*
==============================================================================
COMMANDS AND REGISTRATION
==============================================================================
*/

void GfxImage_SetRawFileSize(int32 nWidth, int32 nHeight) {
    // The values are stored unchecked; GfxImage_ReadRaw tests them when a dump is loaded. They
    // hold for every later dump until they are set again.
    GfxImage_nRawWidth = nWidth;
    GfxImage_nRawHeight = nHeight;
}

static ScriptValue* GfxImage_SetRawFileSizeCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    GfxImage_SetRawFileSize(Script_GetIntArg(ptArgList, 0), Script_GetIntArg(ptArgList, 1));
    return ScriptValue_SetInt(ptResult, 0);
}

// Puts the settings back to their defaults before registering them, so that a second start in the
// same process does not inherit the raw size or transparency source of the first.
void GfxImage_Register(void) {
    GfxImage_nTransparencySource = TRANSPARENCY_TRANSPARENTCOLOUR;
    GfxImage_nRawWidth = -1;
    GfxImage_nRawHeight = -1;
    // The script system is given the variable's address, not a copy of its value, so it has to be
    // a variable that lives as long as scripts can run.
    Script_RegisterIntVariable("TransparencySource", &GfxImage_nTransparencySource);
    Script_RegisterIntConstant("TRANSPARENCY_TRANSPARENTCOLOUR", TRANSPARENCY_TRANSPARENTCOLOUR);
    Script_RegisterIntConstant("TRANSPARENCY_IMAGEALPHA", TRANSPARENCY_IMAGEALPHA);
    Script_RegisterIntConstant("TRANSPARENCY_FIRSTPIXEL", TRANSPARENCY_FIRSTPIXEL);
    Script_RegisterFunction("SetRawFileSize", GfxImage_SetRawFileSizeCommand, nullptr, 2);
}

// Nothing to release: the module keeps only plain numbers, and loaded images belong to their
// callers.
void GfxImage_Exit(void) {}
