// Pixel formats of the layer to and from B,G,R,A bytes: one channel table for the plain formats,
// and the 4 x 4 block codec of DXT1..DXT5. The encoder takes each block's colour bounding box as
// its two end points; it is meant for correctness, not for the best picture.
#include "platform/d3d8/d3d8_pixels.h"

#include <cstring>

#include "platform/d3d8/d3d8_device.h"

namespace d3d8 {

// Channel layout of the plain formats: {bits, shift} of alpha, red, green, blue.
struct Channels {
    // Formats without an entry here and outside the block family make both conversions return
    // false, so a new plain format needs only a row in this table.
    D3DFORMAT eFormat;
    // Index 0 is alpha and index 3 is blue, the reverse of the B,G,R,A byte order, so the
    // converters index with 3 - i. A bit count of 0 marks a missing channel, whose shift is then
    // never used.
    uint8_t anBits[4], anShift[4];
};
static const Channels g_atChannels[] = {
    {D3DFMT_A8R8G8B8, {8, 8, 8, 8}, {24, 16, 8, 0}}, {D3DFMT_X8R8G8B8, {0, 8, 8, 8}, {0, 16, 8, 0}},
    {D3DFMT_R8G8B8, {0, 8, 8, 8}, {0, 16, 8, 0}},    {D3DFMT_R5G6B5, {0, 5, 6, 5}, {0, 11, 5, 0}},
    {D3DFMT_X1R5G5B5, {0, 5, 5, 5}, {0, 10, 5, 0}},  {D3DFMT_A1R5G5B5, {1, 5, 5, 5}, {15, 10, 5, 0}},
    {D3DFMT_A4R4G4B4, {4, 4, 4, 4}, {12, 8, 4, 0}},  {D3DFMT_X4R4G4B4, {0, 4, 4, 4}, {0, 8, 4, 0}},
    {D3DFMT_R3G3B2, {0, 3, 3, 2}, {0, 5, 2, 0}},     {D3DFMT_A8R3G3B2, {8, 3, 3, 2}, {8, 5, 2, 0}},
    {D3DFMT_A8, {8, 0, 0, 0}, {0, 0, 0, 0}},
};

static const Channels* ChannelsOf(D3DFORMAT eFormat) {
    for (const Channels& tChannels : g_atChannels)
        if (tChannels.eFormat == eFormat) return &tChannels;
    return nullptr;
}

bool FormatHasAlpha(D3DFORMAT eFormat) {
    // Block formats have no row in the channel table, so they are answered first. DXT1 counts as
    // having alpha because its three-colour blocks can hold transparent pixels.
    if (IsBlockFormat(eFormat)) return true;
    const Channels* ptChannels = ChannelsOf(eFormat);
    return ptChannels && ptChannels->anBits[0] != 0;
}

/*
==============================================================================
BLOCK FORMATS
==============================================================================
*/
static void Colour565ToBgra(uint32_t n, int* an) {
    int r = (int)(n >> 11) & 31, g = (int)(n >> 5) & 63, b = (int)n & 31;
    // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248
    // | 7 = 255 and 16 becomes 128 | 4 = 132. Only three entries are written; the caller fills in
    // alpha.
    an[0] = b << 3 | b >> 2, an[1] = g << 2 | g >> 4, an[2] = r << 3 | r >> 2;
}

static uint32_t BgraTo565(const int* an) {
    // Adding 127 before the division rounds to the nearest step, which undoes the expansion above:
    // 132 gives (4092 + 127) / 255 = 16.
    return (uint32_t)((an[2] * 31 + 127) / 255) << 11 | (uint32_t)((an[1] * 63 + 127) / 255) << 5 |
           (uint32_t)((an[0] * 31 + 127) / 255);
}

// The four colours of a colour block; with isThreeColour the fourth is transparent black.
static void BlockPalette(const BYTE* pn, bool isFourColourAlways, int aan[4][4]) {
    uint32_t c0 = (uint32_t)(pn[0] | pn[1] << 8), c1 = (uint32_t)(pn[2] | pn[3] << 8);
    Colour565ToBgra(c0, aan[0]);
    Colour565ToBgra(c1, aan[1]);
    aan[0][3] = aan[1][3] = aan[2][3] = aan[3][3] = 255;
    // The order of the two packed end points is itself the mode switch, so swapping them changes
    // the meaning of the indexes. Equal end points select the three-colour mode.
    if (c0 > c1 || isFourColourAlways) {
        for (int i = 0; i < 3; i++) {
            // The divisions truncate: end points 255 and 0 give 170 and 85.
            aan[2][i] = (2 * aan[0][i] + aan[1][i]) / 3;
            aan[3][i] = (aan[0][i] + 2 * aan[1][i]) / 3;
        }
    } else {
        for (int i = 0; i < 3; i++) aan[2][i] = (aan[0][i] + aan[1][i]) / 2, aan[3][i] = 0;
        aan[3][3] = 0;
    }
}

// One block into 16 B,G,R,A pixels.
static void DecodeBlock(D3DFORMAT eFormat, const BYTE* pn, BYTE anOut[16][4]) {
    // Blocks other than DXT1 are 16 bytes long, with 8 bytes of alpha ahead of the colour half.
    const BYTE* pnColour = eFormat == D3DFMT_DXT1 ? pn : pn + 8;
    int aan[4][4];
    BlockPalette(pnColour, eFormat != D3DFMT_DXT1, aan);
    uint32_t nIndexes = (uint32_t)pnColour[4] | (uint32_t)pnColour[5] << 8 | (uint32_t)pnColour[6] << 16 |
                        (uint32_t)pnColour[7] << 24;
    // Pixel 0 sits in the lowest two bits. The alpha copied here is final for DXT1 only; the
    // branches below overwrite it for the other formats.
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 4; c++) anOut[i][c] = (BYTE)aan[(nIndexes >> (2 * i)) & 3][c];
    if (eFormat == D3DFMT_DXT2 || eFormat == D3DFMT_DXT3) {
        for (int i = 0; i < 16; i++) {
            int a = (pn[i / 2] >> ((i & 1) * 4)) & 15;
            // A nibble is repeated to fill the byte, so 15 becomes 255 and 8 becomes 136.
            anOut[i][3] = (BYTE)(a << 4 | a);
        }
    } else if (eFormat == D3DFMT_DXT4 || eFormat == D3DFMT_DXT5) {
        int a0 = pn[0], a1 = pn[1], an[8] = {a0, a1};
        // With a0 > a1 this fills entries 2 to 7 with six steps between the ends: 255 and 0 give
        // 218 for entry 2 and 36 for entry 7.
        for (int k = 1; k < 7 && a0 > a1; k++) an[k + 1] = ((7 - k) * a0 + k * a1) / 7;
        if (a0 <= a1) {
            // Otherwise just four steps are interpolated, and the last two entries are fixed at 0
            // and 255: a0 = 0 and a1 = 255 give 51 for entry 2.
            for (int k = 1; k < 5; k++) an[k + 1] = ((5 - k) * a0 + k * a1) / 5;
            an[6] = 0, an[7] = 255;
        }
        // The 16 three-bit indexes take 48 bits and cross byte borders (pixel 5 uses bits 15 to
        // 17), so they are gathered in one 64-bit value.
        uint64_t nBits = 0;
        for (int k = 0; k < 6; k++) nBits |= (uint64_t)pn[2 + k] << (8 * k);
        for (int i = 0; i < 16; i++) anOut[i][3] = (BYTE)an[(nBits >> (3 * i)) & 7];
    }
}

// Squared distance over blue, green and red; alpha is left out. The largest result, 3 * 255 * 255
// = 195075, stays below the 1 << 30 that the search starts from.
static int Distance(const int* a, const BYTE* b) {
    int n = 0;
    for (int c = 0; c < 3; c++) n += (a[c] - b[c]) * (a[c] - b[c]);
    return n;
}

// 16 B,G,R,A pixels into one block.
static void EncodeBlock(D3DFORMAT eFormat, const BYTE anIn[16][4], BYTE* pn) {
    bool isDxt1 = eFormat == D3DFMT_DXT1;
    bool isTransparent = false;
    int anMin[3] = {255, 255, 255}, anMax[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++) {
        // DXT1 has one bit of transparency, so alpha below 128 becomes fully transparent. Such
        // pixels stay out of the bounding box, or their unseen colour would stretch the end
        // points.
        if (isDxt1 && anIn[i][3] < 128) {
            isTransparent = true;
            continue;
        }
        for (int c = 0; c < 3; c++) {
            if (anIn[i][c] < anMin[c]) anMin[c] = anIn[i][c];
            if (anIn[i][c] > anMax[c]) anMax[c] = anIn[i][c];
        }
    }
    // The box is still inverted only when every pixel was skipped. Black for both ends then gives
    // c0 == c1, the three-colour mode that index 3 needs.
    if (anMin[0] > anMax[0]) anMin[0] = anMin[1] = anMin[2] = anMax[0] = anMax[1] = anMax[2] = 0;
    uint32_t c0 = BgraTo565(anMax), c1 = BgraTo565(anMin);
    // Four colours need c0 > c1, three colours (with transparency) c0 <= c1.
    if (isTransparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    BYTE* pnColour = isDxt1 ? pn : pn + 8;
    pnColour[0] = (BYTE)c0, pnColour[1] = (BYTE)(c0 >> 8), pnColour[2] = (BYTE)c1, pnColour[3] = (BYTE)(c1 >> 8);
    int aan[4][4];
    // The palette is rebuilt from the packed end points, so that indexes are chosen against the
    // rounded colours the decoder will produce.
    BlockPalette(pnColour, !isDxt1, aan);
    // An opaque DXT1 block whose ends pack to the same value decodes in three-colour mode. The
    // search must then stop before index 3, or a dark opaque pixel could turn transparent.
    bool isFour = !isDxt1 || c0 > c1;
    uint32_t nIndexes = 0;
    for (int i = 0; i < 16; i++) {
        uint32_t nBest = 0;
        if (isTransparent && anIn[i][3] < 128) {
            nBest = 3;
        } else {
            int nBestDistance = 1 << 30;
            for (uint32_t k = 0; k < (isFour ? 4u : 3u); k++) {
                int n = Distance(aan[k], anIn[i]);
                if (n < nBestDistance) nBestDistance = n, nBest = k;
            }
        }
        nIndexes |= nBest << (2 * i);
    }
    for (int k = 0; k < 4; k++) pnColour[4 + k] = (BYTE)(nIndexes >> (8 * k));
    if (eFormat == D3DFMT_DXT2 || eFormat == D3DFMT_DXT3) {
        // The nibbles are ORed in below, so the bytes must start at zero.
        memset(pn, 0, 8);
        for (int i = 0; i < 16; i++) pn[i / 2] |= (BYTE)(((anIn[i][3] * 15 + 127) / 255) << ((i & 1) * 4));
    } else if (eFormat == D3DFMT_DXT4 || eFormat == D3DFMT_DXT5) {
        int a0 = 0, a1 = 255;
        for (int i = 0; i < 16; i++) {
            if (anIn[i][3] > a0) a0 = anIn[i][3];
            if (anIn[i][3] < a1) a1 = anIn[i][3];
        }
        // Eight interpolated values need a0 > a1; a flat block uses index 0 throughout.
        int an[8] = {a0, a1};
        // When a0 == a1 the decoder reads entries 6 and 7 as 0 and 255. Filling the table with a0
        // makes every entry tie, and the strict comparison below keeps the first, index 0.
        for (int k = 1; k < 7; k++) an[k + 1] = a0 > a1 ? ((7 - k) * a0 + k * a1) / 7 : a0;
        uint64_t nBits = 0;
        for (int i = 0; i < 16; i++) {
            int nBest = 0, nBestDistance = 1 << 30;
            for (int k = 0; k < 8; k++) {
                int d = an[k] - anIn[i][3];
                if (d * d < nBestDistance) nBestDistance = d * d, nBest = k;
            }
            nBits |= (uint64_t)nBest << (3 * i);
        }
        pn[0] = (BYTE)a0, pn[1] = (BYTE)a1;
        for (int k = 0; k < 6; k++) pn[2 + k] = (BYTE)(nBits >> (8 * k));
    }
}

// Walks the blocks of an image; pixels of edge blocks outside the image are neither read nor
// written (the encoder repeats the block's last pixel into them).
static void ForEachBlock(D3DFORMAT eFormat, BYTE* pnBlocks, UINT nPitch, UINT nWidth, UINT nHeight, BYTE* pnBgra,
                         bool isDecode) {
    UINT nBlockBytes = eFormat == D3DFMT_DXT1 ? 8 : 16;
    // Sizes round up to whole blocks: a width of 5 takes two. A zero width or height runs no
    // block, so the nWidth - 1 below cannot wrap.
    for (UINT by = 0; by < (nHeight + 3) / 4; by++) {
        for (UINT bx = 0; bx < (nWidth + 3) / 4; bx++) {
            // For block formats nPitch is the distance between rows of blocks, not rows of pixels.
            // The B,G,R,A side is tightly packed, without a pitch.
            BYTE* pnBlock = pnBlocks + (size_t)by * nPitch + (size_t)bx * nBlockBytes;
            BYTE an[16][4];
            if (!isDecode) {
                for (UINT i = 0; i < 16; i++) {
                    UINT x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                    // With a width of 5 the second block covers columns 4 to 7, and columns 5 to 7
                    // all read column 4.
                    if (x >= nWidth) x = nWidth - 1;
                    if (y >= nHeight) y = nHeight - 1;
                    memcpy(an[i], pnBgra + ((size_t)y * nWidth + x) * 4, 4);
                }
                EncodeBlock(eFormat, an, pnBlock);
                continue;
            }
            DecodeBlock(eFormat, pnBlock, an);
            for (UINT i = 0; i < 16; i++) {
                UINT x = bx * 4 + (i & 3), y = by * 4 + i / 4;
                if (x < nWidth && y < nHeight) memcpy(pnBgra + ((size_t)y * nWidth + x) * 4, an[i], 4);
            }
        }
    }
}

/*
==============================================================================
PLAIN FORMATS
==============================================================================
*/
bool PixelsToBgra(D3DFORMAT eFormat, const BYTE* pnSource, UINT nPitch, UINT nWidth, UINT nHeight, BYTE* pnOut) {
    if (IsBlockFormat(eFormat)) {
        // The cast is sound because decoding only reads the block side.
        ForEachBlock(eFormat, const_cast<BYTE*>(pnSource), nPitch, nWidth, nHeight, pnOut, true);
        return true;
    }
    // The working layout itself: rows copied.
    if (eFormat == D3DFMT_A8R8G8B8) {
        for (UINT y = 0; y < nHeight; y++)
            memcpy(pnOut + (size_t)y * nWidth * 4, pnSource + (size_t)y * nPitch, (size_t)nWidth * 4);
        return true;
    }
    const Channels* ptChannels = ChannelsOf(eFormat);
    // Nothing has been written to pnOut at this point.
    if (!ptChannels) return false;
    UINT nBytes = FormatRowBytes(eFormat, 1);
    for (UINT y = 0; y < nHeight; y++) {
        const BYTE* pnRow = pnSource + (size_t)y * nPitch;
        for (UINT x = 0; x < nWidth; x++) {
            uint32_t nPixel = 0;
            // The pixel is built byte by byte, lowest first, which also handles three-byte pixels
            // and unaligned rows.
            for (UINT k = 0; k < nBytes; k++) nPixel |= (uint32_t)pnRow[(size_t)x * nBytes + k] << (8 * k);
            // Output order B, G, R, A: channel indexes 3, 2, 1, 0 of the table; a missing channel
            // reads as full (alpha of opaque formats, the colours of A8).
            for (int i = 0; i < 4; i++) {
                int nChannel = 3 - i;
                uint32_t nBits = ptChannels->anBits[nChannel], nValue = 255;
                if (nBits) {
                    uint32_t nMask = (1u << nBits) - 1;
                    // Scaling truncates, so a five-bit 16 becomes 131 here, while the block
                    // codec's bit repetition gives 132.
                    nValue = ((nPixel >> ptChannels->anShift[nChannel]) & nMask) * 255 / nMask;
                }
                *pnOut++ = (BYTE)nValue;
            }
        }
    }
    return true;
}

bool PixelsFromBgra(D3DFORMAT eFormat, const BYTE* pnBgra, UINT nWidth, UINT nHeight, BYTE* pnDest, UINT nPitch) {
    if (IsBlockFormat(eFormat)) {
        // Encoding only reads the B,G,R,A side, so the const_cast does not lead to a write.
        ForEachBlock(eFormat, pnDest, nPitch, nWidth, nHeight, const_cast<BYTE*>(pnBgra), false);
        return true;
    }
    if (eFormat == D3DFMT_A8R8G8B8) {
        for (UINT y = 0; y < nHeight; y++)
            memcpy(pnDest + (size_t)y * nPitch, pnBgra + (size_t)y * nWidth * 4, (size_t)nWidth * 4);
        return true;
    }
    const Channels* ptChannels = ChannelsOf(eFormat);
    if (!ptChannels) return false;
    UINT nBytes = FormatRowBytes(eFormat, 1);
    for (UINT y = 0; y < nHeight; y++) {
        BYTE* pnRow = pnDest + (size_t)y * nPitch;
        for (UINT x = 0; x < nWidth; x++) {
            const BYTE* pn = pnBgra + ((size_t)y * nWidth + x) * 4;
            uint32_t nPixel = 0;
            for (int i = 0; i < 4; i++) {
                int nChannel = 3 - i;
                uint32_t nBits = ptChannels->anBits[nChannel];
                // A channel the format lacks is dropped and its bits stay zero, as in the unused
                // byte of X8R8G8B8.
                if (!nBits) continue;
                uint32_t nMask = (1u << nBits) - 1;
                // Rounds to the nearest step; for one-bit alpha 127 gives 254 / 255 = 0 and 128
                // gives 255 / 255 = 1.
                nPixel |= ((pn[i] * nMask + 127) / 255) << ptChannels->anShift[nChannel];
            }
            // Only the pixel's own bytes are stored, so padding between the row's end and the
            // pitch keeps its contents.
            for (UINT k = 0; k < nBytes; k++) pnRow[(size_t)x * nBytes + k] = (BYTE)(nPixel >> (8 * k));
        }
    }
    return true;
}

}  // namespace d3d8
