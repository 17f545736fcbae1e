// Texture utility: raw pixel buffers only. Every rectangle routine goes through one walker that
// clips the source rectangle and pads the destination with 0, so the edge rules live in one place.
// Used by the converter's texture writer (mipmaps) and its console converter.
#include "base/textureutility.h"

#include <cmath>

#include "base/error.h"

/*
==============================================================================
SINGLE PIXELS
==============================================================================
*/

uint32 TextureUtility_UnpackRGB565(uint32 nPixel) {
    // Each field lands at the top of its byte and the bits below stay 0, so white does not come
    // back as full white: 0xFFFF gives 0xFFF8FCF8.
    return 0xFF000000u | (nPixel >> 11 & 31) << 19 | (nPixel >> 5 & 63) << 10 | (nPixel & 31) << 3;
}

uint32 TextureUtility_UnpackARGB4444(uint32 nPixel) {
    // Alpha is widened like the colours, so a full field of 15 comes back as 240, not 255: 0xFFFF
    // gives 0xF0F0F0F0.
    return (nPixel >> 12 & 15) << 28 | (nPixel >> 8 & 15) << 20 | (nPixel >> 4 & 15) << 12 | (nPixel & 15) << 4;
}

uint32 TextureUtility_UnpackARGB1555(uint32 nPixel) {
    // The single alpha bit becomes 0 or 255, with nothing between. 0xFC00 has bit 15 and all five
    // red bits set and gives 0xFFF80000.
    return (nPixel & 0x8000 ? 0xFF000000u : 0) | (nPixel >> 10 & 31) << 19 | (nPixel >> 5 & 31) << 11 |
           (nPixel & 31) << 3;
}

uint32 TextureUtility_PackRGB565(uint32 nRed, uint32 nGreen, uint32 nBlue) {
    // The channels are not masked, so each must be 0 to 255; a green of 256 would give 64 << 5 =
    // 0x800 and set red's lowest bit. Red 255, green 128, blue 7 pack to 0xF800 | 0x0400 | 0 =
    // 0xFC00.
    return (nRed >> 3) << 11 | (nGreen >> 2) << 5 | nBlue >> 3;
}

uint32 TextureUtility_PackARGB4444(uint32 nAlpha, uint32 nRed, uint32 nGreen, uint32 nBlue) {
    // Alpha is truncated like the colours here, so 1 to 15 become 0.
    // TextureUtility_ARGB8888ToARGB4444 raises alpha before it calls this.
    return (nAlpha >> 4) << 12 | (nRed >> 4) << 8 | (nGreen >> 4) << 4 | nBlue >> 4;
}

uint32 TextureUtility_PackARGB1555(uint32 nAlpha, uint32 nRed, uint32 nGreen, uint32 nBlue) {
    // Alpha is tested, not shifted, so an alpha of 1 packs to a set bit and unpacks as 255.
    return (nAlpha ? 0x8000u : 0) | (nRed >> 3) << 10 | (nGreen >> 3) << 5 | nBlue >> 3;
}

// No mask is needed: shifting an unsigned 32-bit value right by 24 leaves only the top byte.
static uint32 TextureUtility_Alpha(uint32 n) { return n >> 24; }
static uint32 TextureUtility_Red(uint32 n) { return n >> 16 & 255; }
static uint32 TextureUtility_Green(uint32 n) { return n >> 8 & 255; }
static uint32 TextureUtility_Blue(uint32 n) { return n & 255; }

/*
==============================================================================
RECTANGLES
==============================================================================
*/

// Calls pfPixel(destination index, source index) for every destination pixel inside the usable
// area and pfPad(destination index) for every other one.
template <typename PixelFn, typename PadFn>
static void TextureUtility_Walk(int32 nWidth, int32 nHeight, int32 nSourceWidth, int32 nSourceHeight,
                                const TextureRect* ptRect, PixelFn pfPixel, PadFn pfPad) {
    // Without a rectangle the usable area is the whole source, read from its top left corner.
    int32 nX = 0, nY = 0, nUsedWidth = nSourceWidth, nUsedHeight = nSourceHeight;
    if (ptRect) {
        nX = ptRect->nX;
        nY = ptRect->nY;
        // The smaller of the rectangle's width and what is left of the source from nX on. With a
        // source 64 wide, nX 48 and width 32, 16 columns are usable. An nX at or past the right
        // edge gives 0 or less, so every column is padded. A negative nX makes the remainder
        // larger than the source, but nX + nCol still stays below nSourceWidth.
        nUsedWidth = ptRect->nWidth < nSourceWidth - nX ? ptRect->nWidth : nSourceWidth - nX;
        nUsedHeight = ptRect->nHeight < nSourceHeight - nY ? ptRect->nHeight : nSourceHeight - nY;
    }
    for (int32 nRow = 0; nRow < nHeight; nRow++) {
        for (int32 nCol = 0; nCol < nWidth; nCol++) {
            // The cast comes before the multiplication, so the product is formed in size_t and not
            // in int32. Rows follow each other without gaps.
            size_t nTo = (size_t)nRow * nWidth + nCol;
            // A rectangle that begins left of or above the source has nothing to read there.
            bool isInside = nCol < nUsedWidth && nRow < nUsedHeight && nX + nCol >= 0 && nY + nRow >= 0;
            // With nX = -4 and width 16 on a source 64 wide, columns 0 to 3 are padded and columns
            // 4 to 15 read source columns 0 to 11. The test has to come before the source index is
            // formed, since a negative sum would turn into a huge size_t.
            if (isInside) {
                pfPixel(nTo, (size_t)(nY + nRow) * nSourceWidth + (size_t)(nX + nCol));
            } else {
                pfPad(nTo);
            }
        }
    }
}

// The common shape of the one-buffer conversions.
template <typename To, typename From, typename Convert>
static void TextureUtility_Convert(To* pxDestination, int32 nWidth, int32 nHeight, const From* pxSource,
                                   int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect,
                                   Convert pfConvert) {
    QASSERT(pxDestination);
    QASSERT(pxSource);
    // Each element is widened to uint32 for pfConvert and its result narrowed to the destination
    // type, so one function shape serves 8, 16 and 32-bit buffers. An element is read just before
    // its destination is written, with no staging copy, so buffers that overlap at different
    // positions can lose pixels not yet read.
    TextureUtility_Walk(
        nWidth, nHeight, nSourceWidth, nSourceHeight, ptRect,
        [&](size_t nTo, size_t nFrom) { pxDestination[nTo] = (To)pfConvert(pxSource[nFrom]); },
        [&](size_t nTo) { pxDestination[nTo] = 0; });
}

void TextureUtility_ARGB1555ToARGB8888(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint16* pxSource,
                                       int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect,
                           [](uint32 n) { return TextureUtility_UnpackARGB1555(n); });
}

void TextureUtility_RGB565ToARGB8888(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint16* pxSource,
                                     int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect,
                           [](uint32 n) { return TextureUtility_UnpackRGB565(n); });
}

void TextureUtility_ARGB8888ToARGB1555(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                                       int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    // The colours lose their low three bits. 0x01FF8040 becomes 0x8000 | 0x7C00 | 0x0200 | 0x0008
    // = 0xFE08.
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect, [](uint32 n) {
        return TextureUtility_PackARGB1555(TextureUtility_Alpha(n), TextureUtility_Red(n), TextureUtility_Green(n),
                                           TextureUtility_Blue(n));
    });
}

void TextureUtility_ARGB8888ToRGB565(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                                     int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    // Alpha is dropped, so a fully transparent pixel keeps its colour and comes back opaque from
    // TextureUtility_RGB565ToARGB8888.
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect, [](uint32 n) {
        return TextureUtility_PackRGB565(TextureUtility_Red(n), TextureUtility_Green(n), TextureUtility_Blue(n));
    });
}

void TextureUtility_ARGB8888ToARGB4444(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                                       int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect, [](uint32 n) {
        // Adding 15 makes the later truncation round up: 1 becomes 16 and packs to 1, while 0
        // becomes 15 and still packs to 0.
        uint32 nAlpha = TextureUtility_Alpha(n) + 15;
        // Without the limit an alpha of 241 would reach 256, whose field of 16 sits above bit 15
        // and is cut off by the narrowing to 16 bits, leaving alpha 0.
        if (nAlpha > 255) nAlpha = 255;
        return TextureUtility_PackARGB4444(nAlpha, TextureUtility_Red(n), TextureUtility_Green(n),
                                           TextureUtility_Blue(n));
    });
}

void TextureUtility_Copy32(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint32* pxSource,
                           int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect,
                           [](uint32 n) { return n; });
}

void TextureUtility_Copy16(uint16* pxDestination, int32 nWidth, int32 nHeight, const uint16* pxSource,
                           int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    // The values are never unpacked, so this serves every 16-bit format alike.
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect,
                           [](uint32 n) { return n; });
}

void TextureUtility_Copy8(uint8* pxDestination, int32 nWidth, int32 nHeight, const uint8* pxSource,
                          int32 nSourceWidth, int32 nSourceHeight, const TextureRect* ptRect) {
    // Padding is the byte 0; in a buffer of palette indices that means index 0, not an empty
    // pixel.
    TextureUtility_Convert(pxDestination, nWidth, nHeight, pxSource, nSourceWidth, nSourceHeight, ptRect,
                           [](uint32 n) { return n; });
}

/*
==============================================================================
PLANES
==============================================================================
*/

void TextureUtility_CopyChannels(uint8* const apxDestination[4], int32 nWidth, int32 nHeight,
                                 const int32 anDestinationStride[4], const uint8* const apxSource[4],
                                 int32 nSourceWidth, int32 nSourceHeight, const int32 anSourceStride[4],
                                 const TextureRect* ptRect) {
    // The walker's indices count pixels, and the stride turns them into bytes: in a destination 10
    // wide, pixel (2, 1) has index 12 and lies at byte 36 of a plane with stride 3.
    TextureUtility_Walk(
        nWidth, nHeight, nSourceWidth, nSourceHeight, ptRect,
        [&](size_t nTo, size_t nFrom) {
            // Destination c is filled from source c, so the order in which a caller lists its
            // pointers decides how channels are rearranged. All four pairs are used for each
            // pixel, so each pointer must name real storage.
            for (int c = 0; c < 4; c++)
                apxDestination[c][nTo * anDestinationStride[c]] = apxSource[c][nFrom * anSourceStride[c]];
        },
        [&](size_t nTo) {
            for (int c = 0; c < 4; c++) apxDestination[c][nTo * anDestinationStride[c]] = 0;
        });
}

void TextureUtility_ARGB8888ToAlphaRGB(uint8* pxAlpha, uint8* pxRGB, int32 nWidth, int32 nHeight,
                                       const uint32* pxSource, int32 nSourceWidth, int32 nSourceHeight,
                                       const TextureRect* ptRect) {
    // The source's bytes in memory run blue, green, red, alpha.
    const uint8* pnSource = reinterpret_cast<const uint8*>(pxSource);
    // Both arrays list alpha, red, green, blue; the two orders must stay matched, or channels are
    // swapped.
    uint8* const apxTo[4] = {pxAlpha, pxRGB, pxRGB + 1, pxRGB + 2};
    const uint8* const apxFrom[4] = {pnSource + 3, pnSource + 2, pnSource + 1, pnSource};
    // One byte a pixel for the alpha plane, three for the triples, four for the source. Red of
    // pixel 5 is read from source byte 5 * 4 + 2 = 22 and written to pxRGB[15].
    const int32 anToStride[4] = {1, 3, 3, 3}, anFromStride[4] = {4, 4, 4, 4};
    TextureUtility_CopyChannels(apxTo, nWidth, nHeight, anToStride, apxFrom, nSourceWidth, nSourceHeight, anFromStride,
                                ptRect);
}

void TextureUtility_CopyAlphaRGB(uint8* pxAlpha, uint8* pxRGB, int32 nWidth, int32 nHeight, const uint8* pxSourceAlpha,
                                 const uint8* pxSourceRGB, int32 nSourceWidth, int32 nSourceHeight,
                                 const TextureRect* ptRect) {
    uint8* const apxTo[4] = {pxAlpha, pxRGB, pxRGB + 1, pxRGB + 2};
    const uint8* const apxFrom[4] = {pxSourceAlpha, pxSourceRGB, pxSourceRGB + 1, pxSourceRGB + 2};
    // Source and destination have the same layout, so one stride array serves both.
    const int32 anStride[4] = {1, 3, 3, 3};
    TextureUtility_CopyChannels(apxTo, nWidth, nHeight, anStride, apxFrom, nSourceWidth, nSourceHeight, anStride,
                                ptRect);
}

void TextureUtility_Palette8ToARGB8888(uint32* pxDestination, int32 nWidth, int32 nHeight, const uint8* pxAlpha,
                                       const uint8* pxIndices, const uint8* pxPalette, int32 nSourceWidth,
                                       int32 nSourceHeight, const TextureRect* ptRect) {
    QASSERT(pxDestination);
    QASSERT(pxIndices);
    TextureUtility_Walk(
        nWidth, nHeight, nSourceWidth, nSourceHeight, ptRect,
        [&](size_t nTo, size_t nFrom) {
            // Palette entries are four bytes apart, but only the first three are read: index 7
            // uses bytes 28 to 30.
            const uint8* pnEntry = pxPalette + pxIndices[nFrom] * 4;
            // The alpha plane is addressed with the same index as the palette indices, so it must
            // have the source's dimensions. Without a plane, index 0 is the transparent one.
            uint32 nAlpha = pxAlpha ? pxAlpha[nFrom] : (pxIndices[nFrom] > 0 ? 255u : 0u);
            // Entry byte 0 goes to the lowest byte of the pixel, which is blue, so the palette has
            // to be stored blue, green, red.
            pxDestination[nTo] = (uint32)pnEntry[0] | (uint32)pnEntry[1] << 8 | (uint32)pnEntry[2] << 16 | nAlpha << 24;
        },
        [&](size_t nTo) { pxDestination[nTo] = 0; });
}

/*
==============================================================================
REDUCTIONS
==============================================================================
*/

// Calls pfBlock(top left, top right, bottom left, bottom right) for each 2-by-2 block of a
// buffer of nWidth by nHeight elements, in reading order of the blocks; an odd last row or column
// is left out.
template <typename T, typename BlockFn>
static void TextureUtility_ForEachBlock(const T* pxSource, int32 nWidth, int32 nHeight, BlockFn pfBlock) {
    QASSERT(pxSource);
    // Halving in integers leaves out the odd line: a height of 5 gives two block rows and row 4 is
    // not read. A side of 1 gives no blocks at all, so nothing is written; the Halve routines
    // handle such buffers.
    for (int32 y = 0; y < nHeight / 2; y++) {
        const T* pnTop = pxSource + (size_t)2 * y * nWidth;
        const T* pnBottom = pnTop + nWidth;
        for (int32 x = 0; x < nWidth / 2; x++) pfBlock(pnTop[2 * x], pnTop[2 * x + 1], pnBottom[2 * x], pnBottom[2 * x + 1]);
    }
}

void TextureUtility_Reduce8(uint8* pxDestination, const uint8* pxSource, int32 nWidth, int32 nHeight) {
    QASSERT(pxDestination);
    // The 2 rounds to nearest with halves up: 10, 10, 11, 11 sum to 42 and give 44 >> 2 = 11. The
    // destination moves on one element a block and never overtakes the blocks still to be read, so
    // it may be the source buffer itself.
    TextureUtility_ForEachBlock(pxSource, nWidth, nHeight, [&](uint32 a, uint32 b, uint32 c, uint32 d) {
        *pxDestination++ = (uint8)((a + b + c + d + 2) >> 2);
    });
}

void TextureUtility_Reduce32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight) {
    QASSERT(pxDestination);
    TextureUtility_ForEachBlock(pxSource, nWidth, nHeight, [&](uint32 a, uint32 b, uint32 c, uint32 d) {
        // Two bytes at a time in 16-bit lanes: four sums of bytes and the 2 stay below 1,024.
        uint32 nEven = (a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF) + 0x00020002;
        // Bytes 1 and 3 are moved down into the same lanes. Dividing by 4 and moving back up by 8
        // combine into the single shift left by 6; the mask then drops the remainder bits. Four
        // bytes of 255 make 1,022, and 1,022 << 6 = 0xFF80 is masked to 0xFF00.
        uint32 nOdd =
            (a >> 8 & 0x00FF00FF) + (b >> 8 & 0x00FF00FF) + (c >> 8 & 0x00FF00FF) + (d >> 8 & 0x00FF00FF) + 0x00020002;
        *pxDestination++ = (nEven >> 2 & 0x00FF00FF) | (nOdd << 6 & 0xFF00FF00);
    });
}

void TextureUtility_ReduceAlphaWeighted32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight) {
    QASSERT(pxDestination);
    TextureUtility_ForEachBlock(pxSource, nWidth, nHeight, [&](uint32 a, uint32 b, uint32 c, uint32 d) {
        const uint32 an[4] = {a, b, c, d};
        // The sum of the four alphas, each scaled to 0 to 1, so it runs from 0 to 4.
        float vWeight = 0;
        for (uint32 n : an) vWeight += (float)TextureUtility_Alpha(n) / 255.0f;
        uint32 nOut = 0;
        // A block of fully transparent pixels would divide by 0 below; it becomes 0 in every
        // channel.
        if (vWeight > 0) {
            for (int nShift = 0; nShift < 24; nShift += 8) {
                float vSum = 0;
                // Each colour counts in proportion to its alpha, so hidden colours of transparent
                // pixels do not bleed in. One opaque pixel with red 200 beside three of alpha 0
                // gives 200 / 1 = 200, where the plain box filter would mix in the other three
                // reds. The block's alpha is then floor(63.75 + 0.5) = 64.
                for (uint32 n : an) vSum += (float)(n >> nShift & 255) * (float)TextureUtility_Alpha(n) / 255.0f;
                nOut |= (uint32)std::floor(vSum / vWeight + 0.5f) << nShift;
            }
        }
        *pxDestination++ = nOut | (uint32)std::floor(vWeight * 63.75f + 0.5f) << 24;
    });
}

// Each byte of two pixels averaged, rounded up.
static uint32 TextureUtility_Average2(uint32 a, uint32 b) {
    uint32 nOut = 0;
    // Each byte is taken out and averaged alone, so no carry reaches its neighbour; the largest
    // sum, 511, still halves to 255. 10 and 11 give 11.
    for (int nShift = 0; nShift < 32; nShift += 8) nOut |= (((a >> nShift & 255) + (b >> nShift & 255) + 1) >> 1) << nShift;
    return nOut;
}

// Halving one side: nStepX and nStepY say which neighbour (right or below) joins each pixel.
static void TextureUtility_Halve32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight,
                                   int32 nStepX, int32 nStepY) {
    QASSERT(pxDestination);
    QASSERT(pxSource);
    // One step is 1 and the other 0. The side with step 1 advances by two and stops when the
    // partner would lie outside, so a height of 5 uses rows 0 and 2 and leaves out row 4; the
    // other side keeps its full length.
    for (int32 y = 0; y + nStepY < nHeight; y += 1 + nStepY)
        for (int32 x = 0; x + nStepX < nWidth; x += 1 + nStepX)
            *pxDestination++ = TextureUtility_Average2(pxSource[(size_t)y * nWidth + x],
                                                       pxSource[(size_t)(y + nStepY) * nWidth + x + nStepX]);
}

void TextureUtility_HalveHeight32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight) {
    TextureUtility_Halve32(pxDestination, pxSource, nWidth, nHeight, 0, 1);
}

void TextureUtility_HalveWidth32(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight) {
    TextureUtility_Halve32(pxDestination, pxSource, nWidth, nHeight, 1, 0);
}

/*
==============================================================================
COLOUR FILTER
==============================================================================
*/

// Shared by every call; -1 until the first call builds it.
static float TextureUtility_avGamma[256];
// The gamma last asked for, which tells whether the table can be reused.
static float TextureUtility_vTableGamma = -1.0f;

void TextureUtility_UpdateGammaTable(const TextureFilterContext* ptTextureFilterContext) {
    QASSERT(ptTextureFilterContext);
    if (ptTextureFilterContext->vGamma == TextureUtility_vTableGamma) return;
    // The floor keeps 1 / vGamma finite when the context holds 0.
    float vGamma = ptTextureFilterContext->vGamma > 0.0001f ? ptTextureFilterContext->vGamma : 0.0001f;
    // Remembered as asked, so a context that keeps asking for a gamma below the floor reuses it.
    TextureUtility_vTableGamma = ptTextureFilterContext->vGamma;
    // The table maps 0 to 255 on a scale of 256. Gamma 1 leaves each value as it is; gamma 2 takes
    // 64 to sqrt(0.25) * 256 = 128, so larger gammas brighten.
    for (int i = 0; i < 256; i++) TextureUtility_avGamma[i] = (float)(std::pow(i / 256.0, 1.0 / vGamma) * 256.0);
}

static uint32 TextureUtility_FilterChannel(uint32 nValue, float vScale, float vOffset) {
    // Scale and offset act on values of 0 to 1, after gamma. With gamma 2, scale 0.5 and offset
    // 0.25, an input of 64 gives 128 / 255 * 0.5 + 0.25, about 0.501, and returns 127, since the
    // final cast truncates.
    float v = TextureUtility_avGamma[nValue] / 255.0f * vScale + vOffset;
    // Limiting comes before the cast: a negative float has no defined uint32 value, and a result
    // above 255 would spill into the next channel when the caller shifts it.
    if (v < 0) v = 0;
    if (v > 1) v = 1;
    return (uint32)(v * 255.0f);
}

// Reads the shared gamma table but does not build it, so TextureUtility_UpdateGammaTable must be
// called first with the same context. The vGamma given here is not looked at; a table left from
// another context would be applied instead.
void TextureUtility_ApplyFilter(uint32* pxDestination, const uint32* pxSource, int32 nWidth, int32 nHeight,
                                const TextureFilterContext* ptTextureFilterContext) {
    QASSERT(pxDestination);
    QASSERT(pxSource);
    QASSERT(ptTextureFilterContext);
    const TextureFilterContext& t = *ptTextureFilterContext;
    // Pixel i depends only on source pixel i, so filtering a buffer in place works.
    for (size_t i = 0; i < (size_t)nWidth * nHeight; i++) {
        uint32 n = pxSource[i];
        // Alpha passes through unfiltered.
        pxDestination[i] = (n & 0xFF000000u) |
                           TextureUtility_FilterChannel(TextureUtility_Red(n), t.vScaleRed, t.vOffsetRed) << 16 |
                           TextureUtility_FilterChannel(TextureUtility_Green(n), t.vScaleGreen, t.vOffsetGreen) << 8 |
                           TextureUtility_FilterChannel(TextureUtility_Blue(n), t.vScaleBlue, t.vOffsetBlue);
    }
}
