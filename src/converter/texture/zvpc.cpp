// PC pixel formats. Every conversion reads the rectangle pixel by pixel; a pixel outside the
// image gives the format's fill value, so rectangles may reach past the image's edges (the
// last tiles of a picture do).
#include "converter/texture/zvpc.h"

#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"

// Turns one rectangle of a loaded image into PC pixel data in one of four formats. PC_MakeTexture
// checks that the mode suits the image type, then hands over to one converter. The converter gets
// a zeroed block from PC_Allocate, walks the rectangle row by row and sets the graphic type at the
// end. The palette converters take indices through PC_FillIndices; the direct-colour ones use
// PC_GetColour, so they need not care whether the source is RGB or paletted. The pixels travel
// back in the request's ConvTexture, whose pxData the caller frees.
static bool PC_IsInside(const MakeTextureContext* ptContext, int32 nX, int32 nY) {
    return nX >= 0 && nY >= 0 && nX < ptContext->nImageWidth && nY < ptContext->nImageHeight;
}

// Needs nWidth and nHeight set beforehand, since the used size is copied from them. At least one
// byte is allocated, so a size of 0 still gives a block to free.
static uint8* PC_Allocate(ConvTexture* ptTexture, int32 nPitch, int32 nDataSize) {
    ptTexture->nUsedWidth = ptTexture->nWidth;
    ptTexture->nUsedHeight = ptTexture->nHeight;
    ptTexture->nPitch = nPitch;
    ptTexture->nDataSize = nDataSize;
    ptTexture->pxData = static_cast<uint8*>(MEM_ALLOC(nDataSize > 0 ? nDataSize : 1, 4));
    // The direct-colour converters skip pixels outside the image and rely on these zeros as their
    // fill value.
    memset(ptTexture->pxData, 0, (size_t)(nDataSize > 0 ? nDataSize : 1));
    return ptTexture->pxData;
}

// Indices of the rectangle, one byte a pixel, masked; outside the image the transparent colour.
static void PC_FillIndices(const MakeTextureContext* ptContext, uint8* pnOut, uint8 nMask) {
    for (int32 nRow = 0; nRow < ptContext->nHeight; nRow++) {
        for (int32 nCol = 0; nCol < ptContext->nWidth; nCol++) {
            int32 nX = ptContext->nX + nCol, nY = ptContext->nY + nRow;
            uint8 nIndex = (uint8)ptContext->nTransparentColour;
            // The cast comes before the multiplication, so the offset is computed in size_t and
            // not in 32 bits.
            if (PC_IsInside(ptContext, nX, nY)) nIndex = ptContext->pxBitmap[(size_t)nY * ptContext->nImageWidth + nX];
            *pnOut++ = (uint8)(nIndex & nMask);
        }
    }
}

static uint8* PC_ConvertPalette8(const MakeTextureContext* ptContext) {
    ConvTexture* ptTexture = ptContext->ptConvTexture;
    uint8* pnOut = PC_Allocate(ptTexture, ptContext->nWidth, ptContext->nWidth * ptContext->nHeight);
    PC_FillIndices(ptContext, pnOut, 0xFF);
    ptTexture->nGraphicType = ZARVEL_FORMAT_PALETTE8;
    return pnOut;
}

static uint8* PC_ConvertPalette4(const MakeTextureContext* ptContext) {
    ConvTexture* ptTexture = ptContext->ptConvTexture;
    int32 nPixels = ptContext->nWidth * ptContext->nHeight;
    // Two pixels share a byte: an 8 by 2 rectangle has a pitch of 4 and 8 bytes of data.
    uint8* pnOut = PC_Allocate(ptTexture, ptContext->nWidth / 2, nPixels / 2);
    // The full index buffer, then packed two a byte (first pixel in the low nibble).
    uint8* pnIndices = static_cast<uint8*>(MEM_ALLOC(nPixels, 4));
    PC_FillIndices(ptContext, pnIndices, 15);
    int32 nPacked = ptContext->nHeight * (ptContext->nWidth / 2);
    // Indices 3 and 10 become the byte 0xA3. The mask of 15 keeps the low index out of the high
    // nibble.
    for (int32 k = 0; k < nPacked; k++) pnOut[k] = (uint8)(pnIndices[2 * k] | pnIndices[2 * k + 1] << 4);
    Mem_Free(pnIndices);
    ptTexture->nGraphicType = ZARVEL_FORMAT_PALETTE4;
    return pnOut;
}

// The colour (R, G, B) and alpha of an image pixel inside the image.
static void PC_GetColour(const MakeTextureContext* ptContext, int32 nX, int32 nY, uint8* pnRGB, uint8* pnAlpha) {
    size_t nIndex = (size_t)nY * ptContext->nImageWidth + nX;
    // Palette entries are 4 bytes apart, but only R, G and B are copied; alpha comes from the
    // separate alpha plane for both image types.
    const uint8* pnColour = ptContext->nImageType == ZARVEL_IMGTYPE_RGB24
                                ? ptContext->pxBitmap + nIndex * 3
                                : ptContext->pxPalette + ptContext->pxBitmap[nIndex] * 4;
    memcpy(pnRGB, pnColour, 3);
    *pnAlpha = ptContext->pxAlpha[nIndex];
}

// 16 bits a pixel, from RGB pixels or from palette entries; the accumulators of the dither run
// on over the whole rectangle.
static uint8* PC_ConvertToARGB1555(const MakeTextureContext* ptContext) {
    ConvTexture* ptTexture = ptContext->ptConvTexture;
    uint8* pnOut = PC_Allocate(ptTexture, ptContext->nWidth * 2, ptContext->nWidth * ptContext->nHeight * 2);
    int32 anError[3] = {0, 0, 0};
    bool isGlide = Zarvel_nOutputMode == ZARVEL_PLATFORM_PC_GLIDE;
    for (int32 nRow = 0; nRow < ptContext->nHeight; nRow++) {
        for (int32 nCol = 0; nCol < ptContext->nWidth; nCol++, pnOut += 2) {
            int32 nX = ptContext->nX + nCol, nY = ptContext->nY + nRow;
            // The loop header still advances pnOut, so later pixels stay in place; the dither
            // accumulators are left as they were.
            if (!PC_IsInside(ptContext, nX, nY)) continue;  // the fill value 0
            uint8 anRGB[3], nAlpha;
            PC_GetColour(ptContext, nX, nY, anRGB, &nAlpha);
            uint32 an5[3];
            for (int c = 0; c < 3; c++) {
                // Collects the three bits that the shift to 5 bits drops. With dithering on, a run
                // of value 12 (1 after the shift, remainder 4) gives 1, 2, 1, 2, which averages
                // 1.5, or 12 / 8.
                anError[c] += anRGB[c] & 7;
                an5[c] = anRGB[c] >> 3;
                if (Zarvel_nDither && anError[c] > 7) {
                    // A channel already at 31 stays there, as 32 would spill into the neighbouring
                    // field; the carry is still used up.
                    if (an5[c] < 31) an5[c]++;
                    anError[c] -= 8;
                }
            }
            uint32 nValue;
            if (isGlide) {
                // Glide has red on top and bit 15 as opaque: pure red is 0xFC00. A transparent
                // pixel becomes 0 as a whole, colour included.
                nValue = ptContext->isTransparency && nAlpha == 0 ? 0 : 0x8000 | an5[0] << 10 | an5[1] << 5 | an5[2];
            } else {
                // Red sits in the low bits here and bit 15 stays clear, so pure red is 0x001F and
                // alpha is not used.
                nValue = an5[2] << 10 | an5[1] << 5 | an5[0];
            }
            Bytes_Put16(pnOut, nValue);
        }
    }
    ptTexture->nGraphicType = ZARVEL_FORMAT_ARGB1555;
    // pnOut has moved past the data by now, so the start is taken from the texture.
    return ptTexture->pxData;
}

static uint8* PC_ConvertRGBToARGB8888(const MakeTextureContext* ptContext) {
    ConvTexture* ptTexture = ptContext->ptConvTexture;
    uint8* pnOut = PC_Allocate(ptTexture, ptContext->nWidth * 4, ptContext->nWidth * ptContext->nHeight * 4);
    for (int32 nRow = 0; nRow < ptContext->nHeight; nRow++) {
        for (int32 nCol = 0; nCol < ptContext->nWidth; nCol++, pnOut += 4) {
            int32 nX = ptContext->nX + nCol, nY = ptContext->nY + nRow;
            if (!PC_IsInside(ptContext, nX, nY)) continue;
            uint8 anRGB[3], nAlpha;
            PC_GetColour(ptContext, nX, nY, anRGB, &nAlpha);
            // Bytes go out as B, G, R, A, which a little-endian 32-bit read sees as 0xAARRGGBB.
            pnOut[0] = anRGB[2];
            pnOut[1] = anRGB[1];
            pnOut[2] = anRGB[0];
            pnOut[3] = nAlpha;
        }
    }
    ptTexture->nGraphicType = ZARVEL_FORMAT_ARGB8888;
    return ptTexture->pxData;
}

// Refused modes return before any converter runs, so the ConvTexture is left untouched on 0.
int PC_MakeTexture(MakeTextureContext* ptMakeTextureContext) {
    QASSERT(ptMakeTextureContext);
    const MakeTextureContext* ptContext = ptMakeTextureContext;
    bool isPaletted = ptContext->nImageType == ZARVEL_IMGTYPE_PALETTE8;
    switch (ptContext->eConversionMode) {
        case ZARVEL_FORMAT_PALETTE4:
        case ZARVEL_FORMAT_PALETTE8:
            if (!isPaletted) {
                zvError("MakeTexture(): Unable to convert RGB texture to paletted texture.");
                return 0;
            }
            if (ptContext->eConversionMode == ZARVEL_FORMAT_PALETTE4) {
                PC_ConvertPalette4(ptContext);
            } else {
                PC_ConvertPalette8(ptContext);
            }
            return 1;
        // No image type check is needed, because PC_GetColour reads both RGB and paletted pixels.
        case ZARVEL_FORMAT_ARGB1555: PC_ConvertToARGB1555(ptContext); return 1;
        case ZARVEL_FORMAT_ARGB8888:
            if (isPaletted) {
                zvError("MakeTexture(): 32-bit Conversion mode not supported for 8-bit images.");
                return 0;
            }
            PC_ConvertRGBToARGB8888(ptContext);
            return 1;
        default:
            zvError("MakeTexture(): Unknown or unsupported conversion mode: %d.", (int)ptContext->eConversionMode);
            return 0;
    }
}
