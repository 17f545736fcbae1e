// Console textures. Every kind is built as a plain S by S plane first (the image in its top-left
// corner, 0 elsewhere) and twiddled as the last step, so the layout rule lives in one function.
// Vector quantisation goes to our own VqCalc (platform/vq) on both of the kit's paths: the
// outside conversion program of the console kit does not exist here.
#include "converter/texture/zvdreamcast.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/textureutility.h"
#include "converter/image/zvfindpalette.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvwriter.h"
#include "platform/vq/vq.h"
#include "script/script.h"

// Builds console texture data from a rectangle of a loaded image. Dreamcast_MakeTexture picks a
// maker by conversion mode; the maker chooses a square power-of-two side, lays the texels out row
// by row, has Dreamcast_Fill describe and allocate the result, and twiddles into that block.
// Vector-quantised data is instead copied as VqCalc returns it, without its header. The result
// goes into the context's ptConvTexture, whose holder then owns pxData. The options are global
// integers read at conversion time, so a script can change them between two textures.
#define DREAMCAST_MIN_SIZE 8
#define DREAMCAST_MAX_SIZE 1024
// Smallest side that is vector-quantised.
#define DREAMCAST_MIN_VQ_SIZE 64

// Scales the brightness gradient before it is turned into angles: a larger value makes the same
// picture look steeper.
int32 Dreamcast_nBumpHeight = 32;
int32 Dreamcast_nUseVQdll = 1;
// Numbers the debug dumps.
static int32 Dreamcast_nTempCounter;

// Doubles from 8 until the larger side fits: 100 by 30 gives 128. The result stops at 1024 even
// for a larger rectangle, so callers must clip what they copy into the square.
int32 Dreamcast_GetTextureSize(int32 nWidth, int32 nHeight) {
    int32 nLarger = nWidth > nHeight ? nWidth : nHeight, nSize = DREAMCAST_MIN_SIZE;
    while (nSize < DREAMCAST_MAX_SIZE && nSize < nLarger) nSize *= 2;
    return nSize;
}

// Interleaves the low 16 bits of both coordinates, y on the even bits and x on the odd ones. For x
// = 3, y = 1 the bits are 1 (y) + 2 + 8 (x), which gives 11.
uint32 Dreamcast_Twiddle(uint32 nX, uint32 nY) {
    uint32 n = 0;
    for (int i = 0; i < 16; i++) n |= (nY >> i & 1) << (2 * i) | (nX >> i & 1) << (2 * i + 1);
    return n;
}

// The plane of nSide by nSide elements of nBytes each, in twiddled order.
static void Dreamcast_TwiddlePlane(uint8* pnOut, const uint8* pnPlane, int32 nSide, int32 nBytes) {
    // nSide must be a power of two: only then do the indices fill 0 to nSide * nSide - 1 exactly
    // once. With a side of 3, texel (2, 2) would land at index 12, past the nine elements. The
    // planes must not overlap, as elements are written out of reading order.
    for (int32 y = 0; y < nSide; y++)
        for (int32 x = 0; x < nSide; x++)
            memcpy(pnOut + (size_t)Dreamcast_Twiddle((uint32)x, (uint32)y) * nBytes,
                   pnPlane + ((size_t)y * nSide + x) * nBytes, (size_t)nBytes);
}

// Describes the texture and hands back its zeroed data block for the caller to fill. nPitch and
// nDataSize are in bytes. The old pxData pointer is overwritten without being freed, and
// isTransparent is left as it was, so a maker that cares about it sets it itself.
static uint8* Dreamcast_Fill(ConvTexture* ptTexture, int32 nSize, int32 nUsedWidth, int32 nUsedHeight, int32 nPitch,
                             int32 nDataSize, int32 nGraphicType) {
    ptTexture->nWidth = ptTexture->nHeight = nSize;
    ptTexture->nUsedWidth = nUsedWidth;
    ptTexture->nUsedHeight = nUsedHeight;
    ptTexture->nPitch = nPitch;
    ptTexture->nDataSize = nDataSize;
    ptTexture->nGraphicType = nGraphicType;
    ptTexture->pxData = static_cast<uint8*>(MEM_ALLOC(nDataSize, 4));
    // The mipmap layout relies on this: its first two bytes are skipped by the level writer and
    // must read as 0.
    memset(ptTexture->pxData, 0, (size_t)nDataSize);
    return ptTexture->pxData;
}

// An S by S RGB image with alpha holding the rectangle in its top-left corner, 0 beyond it.
static void Dreamcast_MakeSquare(const MakeTextureContext* ptContext, int32 nSize, GfxImage* ptSquare) {
    // Pixels that the loops below skip keep what the new image starts with, so the padding depends
    // on GfxImage_CreateEmpty.
    GfxImage_CreateEmpty(ptSquare, nSize, nSize, ZARVEL_IMGTYPE_RGB24, nullptr);
    // The side stops at 1024, so a rectangle of 1500 columns keeps only its first 1024 here;
    // without the clip the writes would run into the next row and past the end.
    int32 nWidth = ptContext->nWidth < nSize ? ptContext->nWidth : nSize;
    int32 nHeight = ptContext->nHeight < nSize ? ptContext->nHeight : nSize;
    for (int32 y = 0; y < nHeight; y++)
        for (int32 x = 0; x < nWidth; x++) {
            int32 nX = ptContext->nX + x, nY = ptContext->nY + y;
            // The rectangle may stick out of the picture on any side; such pixels are left as
            // padding instead of being read.
            if (nX < 0 || nY < 0 || nX >= ptContext->nImageWidth || nY >= ptContext->nImageHeight) continue;
            size_t nFrom = (size_t)nY * ptContext->nImageWidth + nX, nTo = (size_t)y * nSize + x;
            // RGB pictures hold three bytes per pixel. Otherwise the pixel is an index into
            // palette entries of four bytes, of which the first three are taken; alpha comes from
            // its own plane in both cases.
            const uint8* pnColour = ptContext->nImageType == ZARVEL_IMGTYPE_RGB24
                                        ? ptContext->pxBitmap + nFrom * 3
                                        : ptContext->pxPalette + ptContext->pxBitmap[nFrom] * 4;
            memcpy(ptSquare->pxBitmap + nTo * 3, pnColour, 3);
            ptSquare->pxAlpha[nTo] = ptContext->pxAlpha[nFrom];
        }
}

/*
==============================================================================
16-BIT TEXTURES
==============================================================================
*/

static uint32 Dreamcast_Pack(const uint8* pnARGB, bool isARGB1555) {
    // Expects alpha, red, green and blue in that byte order, the way the work texels are stored.
    return isARGB1555 ? TextureUtility_PackARGB1555(pnARGB[0], pnARGB[1], pnARGB[2], pnARGB[3])
                      : TextureUtility_PackARGB4444(pnARGB[0], pnARGB[1], pnARGB[2], pnARGB[3]);
}

// One level of n by n work texels (alpha, red, green, blue bytes) packed and twiddled at pnOut.
static void Dreamcast_PutLevel(uint8* pnOut, const std::vector<uint8>& anLevel, int32 n, bool isARGB1555) {
    // The packed level needs a plane of its own, because the twiddling cannot be done in place.
    std::vector<uint8> anPlane((size_t)n * n * 2);
    for (size_t i = 0; i < (size_t)n * n; i++) {
        uint32 nTexel = Dreamcast_Pack(&anLevel[i * 4], isARGB1555);
        Bytes_Put16(&anPlane[i * 2], nTexel);
    }
    Dreamcast_TwiddlePlane(pnOut, anPlane.data(), n, 2);
}

// Writes the finished texture behind a small header, for looking at it outside the game. The
// counter moves on even when no path can be made, so the dump numbers can have gaps.
static void Dreamcast_WriteDebugDump(const ConvTexture* ptTexture, bool isARGB1555, bool isVQ, bool isMipMap) {
    char zName[ZVFILE_PATH_SIZE];
    snprintf(zName, sizeof(zName), "test%04x.pvr", (unsigned)Dreamcast_nTempCounter++);
    if (!ZvFile_MakeOutputPath(zName)) return;
    std::vector<uint8> anFile = {'P', 'V', 'R', 'T'};
    uint32 nKind = isVQ ? (isMipMap ? 0x400 : 0x300) : (isMipMap ? 0x200 : 0x100);
    // The size field as the reading side takes it: the bytes from offset 8 to the end.
    ZvWriter_Put32(&anFile, (uint32)ptTexture->nDataSize + 8);
    // This word and the two 16-bit sides are the 8 bytes added to the size field above. A plain 64
    // by 64 texture has 8192 data bytes, so that field holds 8200.
    ZvWriter_Put32(&anFile, (isARGB1555 ? 0u : 2u) | nKind);
    ZvWriter_Put16(&anFile, (uint32)ptTexture->nWidth);
    ZvWriter_Put16(&anFile, (uint32)ptTexture->nHeight);
    anFile.insert(anFile.end(), ptTexture->pxData, ptTexture->pxData + ptTexture->nDataSize);
    ZvFile_WriteTarget(zName, anFile.data(), (int32)anFile.size(), "MakeTexture");
}

// Twiddled 16-bit data of the square image, vector-quantised when isVQ; null when the quantiser
// gives nothing.
static uint8* Dreamcast_MakeVQTexture(ConvTexture* ptTexture, const GfxImage* ptImage, int32 nSize, int32 nUsedWidth,
                                      int32 nUsedHeight, int32 nConversionMode, int32 isVQ, int32 isMipMap) {
    // The image must already be square, with a power-of-two side equal to nSize;
    // Dreamcast_MakeSquare provides that. ptTexture->isTransparent is an input here and has to be
    // set before the call, since it decides both the texel format and a flag.
    QASSERT(ptImage && ptImage->pxBitmap && ptImage->pxAlpha && ptTexture);
    QASSERT((nSize & (nSize - 1)) == 0);
    QASSERT(ptImage->nWidth == nSize && ptImage->nHeight == nSize);
    // Below 64 the request for quantisation is dropped quietly and plain 16-bit data is made, so
    // everything after this line must use the changed isVQ.
    if (nSize < DREAMCAST_MIN_VQ_SIZE) isVQ = 0;
    // ARGB1555 is used only when asked for, and not for a transparent texture with mipmaps.
    // Averaging the levels gives in-between alpha values, which the single alpha bit cannot hold
    // but the four bits of ARGB4444 can roughly keep.
    bool isARGB1555 = (nConversionMode & 15) == ZARVEL_FORMAT_ARGB1555 && !(isMipMap && ptTexture->isTransparent);
    int32 nGraphicType = (isVQ ? DREAMCAST_FLAG_VQ : 0) | (isARGB1555 ? ZARVEL_FORMAT_ARGB1555 : ZARVEL_FORMAT_ARGB4444) |
                         (isMipMap ? DREAMCAST_FLAG_MIPMAPS : 0) | (ptTexture->isTransparent ? DREAMCAST_FLAG_TRANSPARENT : 0);
    size_t nPixels = (size_t)nSize * nSize;
    if (isVQ) {
        // The quantiser is given its colours blue first, so the three bytes of a pixel are
        // reversed: c = 0 takes byte 2, c = 2 takes byte 0.
        std::vector<uint8> anBGR(nPixels * 3);
        for (size_t i = 0; i < nPixels; i++)
            for (int c = 0; c < 3; c++) anBGR[i * 3 + c] = ptImage->pxBitmap[i * 3 + 2 - c];
        static const float avColour[3] = {1, 1, 1}, avChannel[4] = {1, 1, 1, 1};
        int32 nInfo = 0;
        // With a null output this call only yields the byte count. The second call must repeat the
        // same arguments, or the buffer sized here may not match what is written.
        int nBytes = VqCalc(anBGR.data(), ptImage->pxAlpha, nullptr, nSize, isMipMap, 1, Zarvel_nDither,
                            VQ_CODEBOOK_ENTRIES, isARGB1555 ? 1 : 0, 10, 0, avColour, avChannel, 1, 0, 0.1f, &nInfo);
        // A result no larger than the header carries no texture. Returning before Dreamcast_Fill
        // leaves the texture's fields untouched, and Dreamcast_Make16Bit turns the null into 0.
        if (nBytes <= VQ_HEADER_SIZE) return nullptr;
        std::vector<uint8> anOut((size_t)nBytes);
        VqCalc(anBGR.data(), ptImage->pxAlpha, anOut.data(), nSize, isMipMap, 1, Zarvel_nDither, VQ_CODEBOOK_ENTRIES,
               isARGB1555 ? 1 : 0, 10, 0, avColour, avChannel, 1, 0, 0.1f, &nInfo);
        // Only the part after the quantiser's header is kept. The pitch is still given as that of
        // a plain 16-bit row, two bytes per texel, although the stored data is compressed.
        uint8* pn = Dreamcast_Fill(ptTexture, nSize, nUsedWidth, nUsedHeight, nSize * 2, nBytes - VQ_HEADER_SIZE,
                                   nGraphicType);
        memcpy(pn, anOut.data() + VQ_HEADER_SIZE, (size_t)(nBytes - VQ_HEADER_SIZE));
    } else {
        // Work texels as alpha, red, green, blue bytes.
        std::vector<uint8> anLevel(nPixels * 4);
        for (size_t i = 0; i < nPixels; i++) {
            anLevel[i * 4] = ptImage->pxAlpha[i];
            memcpy(&anLevel[i * 4 + 1], ptImage->pxBitmap + i * 3, 3);
        }
        if (!isMipMap) {
            uint8* pn = Dreamcast_Fill(ptTexture, nSize, nUsedWidth, nUsedHeight, nSize * 2, (int32)nPixels * 2,
                                       nGraphicType);
            Dreamcast_PutLevel(pn, anLevel, nSize, isARGB1555);
        } else {
            // Smallest level first, after two bytes of 0: level n starts at 2 + the sizes below it.
            int32 nDataSize = 2;
            // For a side of 8 the sum is 2 + 2 + 8 + 32 + 128 = 172 bytes.
            for (int32 n = 1; n <= nSize; n *= 2) nDataSize += n * n * 2;
            uint8* pn = Dreamcast_Fill(ptTexture, nSize, nUsedWidth, nUsedHeight, nSize * 2, nDataSize, nGraphicType);
            // Runs from the largest level down, as a level is averaged from the one above it,
            // while the file order is the reverse. Hence the offset is worked out anew for each
            // level: with a side of 8, the 8 by 8 level starts at 2 + 2 + 8 + 32 = 44.
            for (int32 n = nSize; n >= 1; n /= 2) {
                int32 nOffset = 2;
                for (int32 m = 1; m < n; m *= 2) nOffset += m * m * 2;
                Dreamcast_PutLevel(pn + nOffset, anLevel, n, isARGB1555);
                // A single texel has no 2 by 2 block left to average.
                if (n == 1) break;
                std::vector<uint8> anNext((size_t)(n / 2) * (n / 2) * 4);
                for (int32 y = 0; y < n / 2; y++)
                    for (int32 x = 0; x < n / 2; x++)
                        for (int c = 0; c < 4; c++) {
                            // Points at one channel of the block's top-left texel. Adding 4
                            // reaches the right neighbour and n * 4 the row below.
                            const uint8* p = &anLevel[((size_t)(2 * y) * n + 2 * x) * 4 + c];
                            // The mean of four texels, rounded down: 255, 255, 0 and 0 give 510 >>
                            // 2 = 127. The sum is at most 1020, so the result fits a byte.
                            anNext[((size_t)y * (n / 2) + x) * 4 + c] =
                                (uint8)((p[0] + p[4] + p[(size_t)n * 4] + p[(size_t)n * 4 + 4]) >> 2);
                        }
                // The next pass reads the halved level at the halved side; n and anLevel must
                // change together.
                anLevel.swap(anNext);
            }
        }
    }
    // Uses isVQ as it stands after the size check, so a small texture is labelled as the plain
    // data it holds.
    if (Zarvel_nDebug) Dreamcast_WriteDebugDump(ptTexture, isARGB1555, isVQ != 0, isMipMap != 0);
    return ptTexture->pxData;
}

// Covers the 16-bit kinds, quantised or not. Returns 0 only when the quantiser gives nothing.
static int Dreamcast_Make16Bit(const MakeTextureContext* ptContext) {
    int32 nSize = Dreamcast_GetTextureSize(ptContext->nWidth, ptContext->nHeight);
    int32 isVQ = Zarvel_nAutoVQ && nSize >= DREAMCAST_MIN_VQ_SIZE;
    // The used size is what the picture really offers from the rectangle's corner. With a picture
    // 100 wide, nX = 80 and a rectangle width of 32, it is 20.
    int32 nUsedWidth = ptContext->nImageWidth - ptContext->nX, nUsedHeight = ptContext->nImageHeight - ptContext->nY;
    if (ptContext->nWidth < nUsedWidth) nUsedWidth = ptContext->nWidth;
    if (ptContext->nHeight < nUsedHeight) nUsedHeight = ptContext->nHeight;
    GfxImage tSquare;
    Dreamcast_MakeSquare(ptContext, nSize, &tSquare);
    uint8* pxData = Dreamcast_MakeVQTexture(ptContext->ptConvTexture, &tSquare, nSize, nUsedWidth, nUsedHeight,
                                            ptContext->eConversionMode, isVQ, Zarvel_nAutoMipMap);
    // Freed before the result is looked at, so a failed quantisation does not leave the square
    // behind.
    GfxImage_Free(&tSquare);
    return pxData != nullptr;
}

/*
==============================================================================
PALETTED, INTENSITY AND BUMP MAPS
==============================================================================
*/

static int Dreamcast_MakePaletted(const MakeTextureContext* ptContext, bool is4Bit) {
    int32 nSize = Dreamcast_GetTextureSize(ptContext->nWidth, ptContext->nHeight);
    GfxImage tSquare, tIndices;
    Dreamcast_MakeSquare(ptContext, nSize, &tSquare);
    // The range limits which palette entries may be chosen. For 4 bits it ends at 15, so that an
    // index fits a nibble and the masks below lose nothing. The result is a second image, which
    // needs its own free.
    FindPalette_RemapImage(&tIndices, &tSquare, 0, is4Bit ? 15 : 255);
    GfxImage_Free(&tSquare);
    ConvTexture* ptTexture = ptContext->ptConvTexture;
    ptTexture->isTransparent = 1;
    if (is4Bit) {
        // Two bytes are the smallest unit twiddled here, so 4-bit texels are first gathered into
        // words of 2 by 2 texels, giving a plane of half the side.
        int32 nHalf = nSize / 2;
        std::vector<uint8> anWords((size_t)nHalf * nHalf * 2);
        const uint8* pn = tIndices.pxBitmap;
        for (int32 by = 0; by < nHalf; by++)
            for (int32 bx = 0; bx < nHalf; bx++) {
                size_t nTop = (size_t)(2 * by) * nSize + 2 * bx, nBottom = nTop + nSize;
                // Nibbles from the low end: top left, bottom left, top right, bottom right. That
                // is the twiddled order within a 2 by 2 block, so twiddling the words finishes the
                // job for single texels. Indices 1, 2, 3 and 4 in that order give 0x4321.
                uint32 nWord = (pn[nTop] & 15u) | (pn[nBottom] & 15u) << 4 | (pn[nTop + 1] & 15u) << 8 |
                               (pn[nBottom + 1] & 15u) << 12;
                Bytes_Put16(&anWords[((size_t)by * nHalf + bx) * 2], nWord);
            }
        // Two texels share a byte: a side of 64 has a pitch of 32 and 2048 data bytes, the same as
        // 32 * 32 words.
        uint8* pnOut = Dreamcast_Fill(ptTexture, nSize, ptContext->nWidth, ptContext->nHeight, nSize / 2,
                                      nSize * nSize / 2, ZARVEL_FORMAT_PALETTE4);
        Dreamcast_TwiddlePlane(pnOut, anWords.data(), nHalf, 2);
    } else {
        uint8* pnOut = Dreamcast_Fill(ptTexture, nSize, ptContext->nWidth, ptContext->nHeight, nSize, nSize * nSize,
                                      ZARVEL_FORMAT_PALETTE8);
        // Works directly on the remapped image, which has one byte per texel and already has the
        // square's side.
        Dreamcast_TwiddlePlane(pnOut, tIndices.pxBitmap, nSize, 1);
    }
    GfxImage_Free(&tIndices);
    return 1;
}

static int Dreamcast_MakeIntensity(const MakeTextureContext* ptContext) {
    int32 nSize = Dreamcast_GetTextureSize(ptContext->nWidth, ptContext->nHeight);
    // Starts zeroed, so texels that the copy does not reach have intensity 0. The intensities come
    // from the alpha plane; the colours are not read.
    std::vector<uint8> anPlane((size_t)nSize * nSize);
    TextureUtility_Copy8(anPlane.data(), nSize, nSize, ptContext->pxAlpha, ptContext->nImageWidth,
                         ptContext->nImageHeight, nullptr);
    ConvTexture* ptTexture = ptContext->ptConvTexture;
    ptTexture->isTransparent = 0;
    uint8* pnOut = Dreamcast_Fill(ptTexture, nSize, ptContext->nWidth, ptContext->nHeight, nSize, nSize * nSize,
                                  ZARVEL_FORMAT_INTENSITY8);
    Dreamcast_TwiddlePlane(pnOut, anPlane.data(), nSize, 1);
    return 1;
}

// The kernel applied to every pixel off the border, then the border copied from inside.
static std::vector<float> Dreamcast_Convolve(const std::vector<float>& avIn, int32 nWidth, int32 nHeight,
                                             const float avKernel[9]) {
    // The sum in double precision: the gradient kernels' weights cancel exactly there, where a
    // float sum can leave a crumb above 0 that would blow the kernel up.
    double dSum = 0;
    for (int i = 0; i < 9; i++) dSum += avKernel[i];
    float avK[9];
    // A kernel with a positive sum is scaled to a sum of 1, so the mean kernel's weights become
    // 1/9 and brightness is kept. The gradient kernels sum to 0 and stay as they are, which also
    // avoids dividing by 0.
    for (int i = 0; i < 9; i++) avK[i] = dSum > 0 ? (float)(avKernel[i] / dSum) : avKernel[i];
    // The output is separate from the input because later pixels still need their neighbours' old
    // values.
    std::vector<float> avOut(avIn.size(), 0.0f);
    for (int32 y = 1; y < nHeight - 1; y++)
        for (int32 x = 1; x < nWidth - 1; x++) {
            // Each column summed on its own, then the columns: the gradient kernels' weights then
            // cancel exactly on a flat picture, which one running float sum does not.
            float v = 0;
            for (int i = 0; i < 3; i++) {
                float vColumn = 0;
                // The kernel is stored row by row and laid over the picture without mirroring, so
                // a positive weight on the right answers to a brighter pixel on the right.
                for (int j = 0; j < 3; j++) vColumn += avK[j * 3 + i] * avIn[(size_t)(y - 1 + j) * nWidth + (x - 1 + i)];
                v += vColumn;
            }
            avOut[(size_t)y * nWidth + x] = v;
        }
    // The border has no full set of neighbours and takes the nearest inner result. Width and
    // height must be at least 3, or there is no inner pixel to copy; Dreamcast_MakeBumpMap checks
    // that.
    for (int32 y = 1; y < nHeight - 1; y++) {
        avOut[(size_t)y * nWidth] = avOut[(size_t)y * nWidth + 1];
        avOut[(size_t)y * nWidth + nWidth - 1] = avOut[(size_t)y * nWidth + nWidth - 2];
    }
    for (int32 x = 1; x < nWidth - 1; x++) {
        avOut[(size_t)x] = avOut[(size_t)nWidth + x];
        avOut[(size_t)(nHeight - 1) * nWidth + x] = avOut[(size_t)(nHeight - 2) * nWidth + x];
    }
    // The corners take their diagonal inner neighbour. With a width of 4, index 3 is filled from
    // index 6, which is row 1, column 2.
    avOut[0] = avOut[(size_t)nWidth + 1];
    avOut[(size_t)nWidth - 1] = avOut[(size_t)nWidth * 2 - 2];
    avOut[(size_t)(nHeight - 1) * nWidth] = avOut[(size_t)(nHeight - 2) * nWidth + 1];
    avOut[(size_t)nHeight * nWidth - 1] = avOut[(size_t)(nHeight - 1) * nWidth - 2];
    return avOut;
}

static int Dreamcast_MakeBumpMap(const MakeTextureContext* ptContext) {
    int32 nWidth = ptContext->nImageWidth, nHeight = ptContext->nImageHeight;
    // The kernels read a pixel's eight neighbours.
    if (nWidth < 3 || nHeight < 3) {
        zvError("MakeTexture(): A bump map needs an image of at least 3 by 3 pixels, not %d by %d.", (int)nWidth,
                (int)nHeight);
        return 0;
    }
    // The gradients are positive where the picture gets brighter to the right (avGX) and downwards
    // (avGY).
    static const float avGX[9] = {-0.707f, 0, 0.707f, -1, 0, 1, -0.707f, 0, 0.707f};
    static const float avGY[9] = {-0.707f, -1, -0.707f, 0, 0, 0, 0.707f, 1, 0.707f};
    static const float avMean[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<float> avHeight((size_t)nWidth * nHeight);
    for (size_t i = 0; i < avHeight.size(); i++) {
        float r = ptContext->pxBitmap[i * 3], g = ptContext->pxBitmap[i * 3 + 1], b = ptContext->pxBitmap[i * 3 + 2];
        // Brightness as the length of the colour vector, divided by the square root of 3 so that
        // white stays 255 and a grey keeps its own value.
        avHeight[i] = std::sqrt(r * r + g * g + b * b) / 1.7320508f;
    }
    // The gradient is taken first and then averaged over 3 by 3 pixels, which softens single-pixel
    // noise before the angles are formed.
    std::vector<float> avX = Dreamcast_Convolve(Dreamcast_Convolve(avHeight, nWidth, nHeight, avGX), nWidth, nHeight, avMean);
    std::vector<float> avY = Dreamcast_Convolve(Dreamcast_Convolve(avHeight, nWidth, nHeight, avGY), nWidth, nHeight, avMean);
    int32 nSize = Dreamcast_GetTextureSize(ptContext->nWidth, ptContext->nHeight);
    // Texels beyond the picture stay 0, which differs from the 0xFF00 given to flat picture areas.
    std::vector<uint8> anPlane((size_t)nSize * nSize * 2);
    const float vPi = 3.14159265f;
    for (int32 y = 0; y < nHeight && y < nSize; y++)
        for (int32 x = 0; x < nWidth && x < nSize; x++) {
            float gx = avX[(size_t)y * nWidth + x], gy = avY[(size_t)y * nWidth + x];
            // Flat ground: the high byte holds the elevation, 255 for straight up, and the low
            // byte the direction, which is 0 here. The formula below is skipped, as a zero
            // gradient has no direction.
            uint32 nTexel = 0xFF00;
            if (gx != 0 || gy != 0) {
                // Worked case with height 32, gx = 255 and gy = 0: b = -32 and c = 32. The
                // elevation is atan2(1, 32), about 0.031, which scales to 5; the direction is half
                // a turn, which scales to 127. The texel is 0x057F.
                float a = -gy * (float)Dreamcast_nBumpHeight / 255.0f, b = -gx * (float)Dreamcast_nBumpHeight / 255.0f;
                float c = std::sqrt(a * a + b * b);
                float vBeta = std::atan2(1.0f, c), vGamma = std::atan2(a, b);
                // atan2 answers from -pi to pi. The negative half is moved up by a full turn,
                // because converting a negative float to an unsigned integer is undefined.
                if (vGamma < 0) vGamma += 2 * vPi;
                uint32 e = (uint32)(vBeta * 255.0f / (vPi / 2)), r = (uint32)(vGamma * 255.0f / (2 * vPi));
                // The clamp keeps a rounding excess in the direction from spilling into the
                // elevation byte.
                nTexel = (e > 255 ? 255 : e) << 8 | (r > 255 ? 255 : r);
            }
            Bytes_Put16(&anPlane[((size_t)y * nSize + x) * 2], nTexel);
        }
    uint8* pnOut = Dreamcast_Fill(ptContext->ptConvTexture, nSize, nWidth, nHeight, nSize * 2, nSize * nSize * 2,
                                  ZARVEL_FORMAT_BUMPMAP);
    Dreamcast_TwiddlePlane(pnOut, anPlane.data(), nSize, 2);
    return 1;
}

int Dreamcast_MakeTexture(MakeTextureContext* ptMakeTextureContext) {
    // Returns 1 once the texture is filled in and 0 otherwise. The failures handled in this switch
    // leave ptConvTexture untouched.
    QASSERT(ptMakeTextureContext);
    const MakeTextureContext* ptContext = ptMakeTextureContext;
    switch (ptContext->eConversionMode) {
        case ZARVEL_FORMAT_PALETTE4: return Dreamcast_MakePaletted(ptContext, true);
        case ZARVEL_FORMAT_PALETTE8: return Dreamcast_MakePaletted(ptContext, false);
        // Both modes share one maker; the choice between ARGB1555 and ARGB4444 texels falls in
        // Dreamcast_MakeVQTexture.
        case ZARVEL_FORMAT_ARGB1555:
        case ZARVEL_FORMAT_ARGB8888: return Dreamcast_Make16Bit(ptContext);
        case ZARVEL_FORMAT_INTENSITY8: return Dreamcast_MakeIntensity(ptContext);
        case ZARVEL_FORMAT_BUMPMAP:
            // The bump map reads three colour bytes per pixel straight from the bitmap. One-byte
            // indices would be taken for colours, and the reading would run past their end.
            if (ptContext->nImageType != ZARVEL_IMGTYPE_RGB24) {
                zvError("MakeTexture(): Cannot make bumpmap from 8bit image.");
                return 0;
            }
            return Dreamcast_MakeBumpMap(ptContext);
        default:
            zvError("MakeTexture(): Unknown or unsupported conversion mode: %d.", (int)ptContext->eConversionMode);
            return 0;
    }
}

void Dreamcast_RegisterOptions(void) {
    // The values are set before they are registered, so registering again also brings back the
    // defaults and restarts the dump numbers.
    Zarvel_nAutoVQ = 1;
    Dreamcast_nBumpHeight = 32;
    Dreamcast_nUseVQdll = 1;
    Dreamcast_nTempCounter = 0;
    zvNewOption("AutoVQ", "=<[ON]|[OFF]>", "Enable/disable forced VQ compression. Default: ON", ZARVEL_OPTION_INT,
                &Zarvel_nAutoVQ, 4);
    zvNewOption("BumpHeight", "=<0-999>", "Height of bumpmap. Default: 32", ZARVEL_OPTION_INT, &Dreamcast_nBumpHeight, 4);
    zvNewOption("UseVQdll", "=<[ON]|[OFF]>", "Use VQdll for compression instead of PVRconv. Default: ON",
                ZARVEL_OPTION_INT, &Dreamcast_nUseVQdll, 4);
    // Shares its integer with the option AutoVQ, so whichever is set last decides for both.
    Script_RegisterIntVariable("ForceVQ", &Zarvel_nAutoVQ);
}

// Nothing to release: the state kept here is plain integers.
void Dreamcast_Exit(void) {}
