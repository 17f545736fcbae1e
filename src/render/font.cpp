// Fonts: loading the three kinds of font file into one record, glyph lookup and text widths, and
// the cache that shares fonts by name across their users. Every offset, count and size from a
// file is checked against the bytes there before it is used; damaged files end the program with
// the messages users know ("RGX file corrupt: %s", "Invalid sprite file: %s").
#include "render/font.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/textgrid.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/resource.h"
#include "base/rgx.h"
#include "base/textencoding.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/draw2d.h"
#include "render/qvertex.h"

// Ids are 32-bit values named from their most significant byte: "FONT" is stored as "TNOF".
#define FONT_ID(a, b, c, d) RGX_ID(d, c, b, a)
#define FONT_ID_FONT FONT_ID('F', 'O', 'N', 'T')
#define FONT_ID_FNTH FONT_ID('F', 'N', 'T', 'H')
#define FONT_ID_TRAN FONT_ID('T', 'R', 'A', 'N')
#define FONT_ID_TRN2 FONT_ID('T', 'R', 'N', '2')
#define FONT_ID_ANMF FONT_ID('A', 'N', 'M', 'F')
// Stride of one glyph's frame record in the ANMF chunk. The last field read is the 16-bit one at
// +36, so every read stays inside the 40 bytes.
#define FONT_ANMF_SIZE 40
// The last header field read is the 32-bit one at 0x30, which ends exactly here, where the first
// frame record starts.
#define FONT_SPRITE_HEADER 0x34

/*
==============================================================================
LOADING
==============================================================================
*/

// One block: the glyph records (and the default glyph), then the pages; the default glyph takes
// the header's metrics.
static void Font_Allocate(Font* ptFont, int32 nGlyphs, int32 nPages, int32 nCellWidth, int32 nLineHeight,
                          int32 nAdvance, uint32 nFlags) {
    // With 3 glyphs and 2 pages the block holds 4 glyph records followed by 2 textures. Callers
    // must settle both counts first, because the block is never grown.
    int32 nBytes = (nGlyphs + 1) * (int32)sizeof(FontGlyph) + nPages * (int32)sizeof(Texture);
    uint8* pnBlock = (uint8*)MEM_ALLOC(nBytes, 8);
    // The loaders rely on this zeroing: a field they don't write, such as the default glyph's
    // page, reads as 0 or null.
    memset(pnBlock, 0, (size_t)nBytes);
    ptFont->atGlyph = (FontGlyph*)pnBlock;
    // atPage points into the same block as atGlyph, so it is never freed on its own; freeing
    // atGlyph takes the pages along.
    ptFont->atPage = (Texture*)(pnBlock + (nGlyphs + 1) * sizeof(FontGlyph));
    ptFont->nGlyphs = (uint16)nGlyphs;
    ptFont->nPages = nPages;
    // The maps are reset here, so a loader must build them after this call, or their pointers
    // would be lost. The palette pointer is not touched.
    ptFont->ptCharMap = nullptr;
    ptFont->atGlyphMap = nullptr;
    ptFont->nGlyphMap = 0;
    // The default glyph sits at index nGlyphs, just past the real ones. Font_GetGlyph accepts
    // numbers 1 to nGlyphs and so never returns it; Font_Default does.
    FontGlyph* ptDefault = &ptFont->atGlyph[nGlyphs];
    ptDefault->nWidth = (uint16)nCellWidth;
    ptDefault->nHeight = (uint16)nLineHeight;
    ptDefault->nAdvance = (int16)nAdvance;
    ptDefault->nFlags = nFlags;
}

// For fonts with one page a glyph: the glyph covers its texture from corner to corner, so the
// coordinates run from 0 to 1.
static void Font_WholePage(FontGlyph* ptGlyph) {
    ptGlyph->vLeftU = ptGlyph->vTopV = 0.0f;
    ptGlyph->vRightU = ptGlyph->vBottomV = 1.0f;
}

// Marked noreturn so that the checks in Font_LoadRgx can call it and go on without a return of
// their own.
[[noreturn]] static void Font_Corrupt(const char* zName) { Error_FatalExit("RGX file corrupt: %s", zName); }

// The data of a chunk of the font container and its size; null when absent.
static const uint8* Font_ChunkData(const void* pxChunk, const void* pxContainer, uint32* pnSize) {
    // An absent chunk leaves *pnSize as it was, so callers set it to 0 beforehand.
    if (!pxChunk) return nullptr;
    uint32 nAlign;
    RGX_GetChunkSize(pnSize, &nAlign, pxChunk);
    return (const uint8*)RGX_GetChunkData(pxChunk, pxContainer);
}

// The character code of a byte of the 8-bit code page; false when it has none.
static bool Font_CodeOfByte(uint8 nByte, uint16* pnCode) {
    // The byte is turned into UTF-8 and decoded back to a 16-bit code. Only a result of exactly
    // one unit counts as a character.
    uint8 anUtf8[8];
    int32 nBytes = TextEnc_FromCodePage(&nByte, anUtf8, 1);
    return TextEnc_Utf8Decode(anUtf8, pnCode, nBytes, 0) == 1;
}

// Font_FindGlyph searches the map by halving, so it must be in ascending code order before the
// font is used. If a code occurs twice, which of its glyphs is found is not defined.
static void Font_SortGlyphMap(Font* ptFont, int32 nMap) {
    std::sort(ptFont->atGlyphMap, ptFont->atGlyphMap + nMap,
              [](const FontCode& a, const FontCode& b) { return a.nCode < b.nCode; });
    ptFont->nGlyphMap = nMap;
}

// Loads the chunked container. All refusals come before Font_Allocate; after it the function only
// fills in the record.
static void Font_LoadRgx(Font* ptFont, const char* zName, const uint8* pnData, int32 nSize) {
    RGX_ClearError();
    if (!RGX_CheckImage(pnData, nSize)) Font_Corrupt(zName);
    const void* pxFirst = RGX_GetFirstChunk(pnData);
    if (!pxFirst) Font_Corrupt(zName);
    const void *pxHeader = nullptr, *pxTran = nullptr, *pxTrn2 = nullptr, *pxFrames = nullptr;
    for (const void* px = pxFirst; px; px = RGX_GetNextChunk(px)) {
        uint32 nId = RGX_GetChunkId(px);
        // The first chunk of each kind counts and later ones with the same id are passed over.
        if (nId == FONT_ID_FNTH && !pxHeader) pxHeader = px;
        if (nId == FONT_ID_TRAN && !pxTran) pxTran = px;
        if (nId == FONT_ID_TRN2 && !pxTrn2) pxTrn2 = px;
        if (nId == FONT_ID_ANMF && !pxFrames) pxFrames = px;
    }
    uint32 nHeaderSize = 0, nMapSize = 0, nFramesSize = 0;
    const uint8* pnHeader = Font_ChunkData(pxHeader, pnData, &nHeaderSize);
    // A TRAN table is preferred when both kinds are there. The tests on pxTran further down must
    // make the same choice, since the two tables have different layouts.
    const uint8* pnMap = Font_ChunkData(pxTran ? pxTran : pxTrn2, pnData, &nMapSize);
    const uint8* pnFrames = Font_ChunkData(pxFrames, pnData, &nFramesSize);
    // 24 bytes cover the header fields read below, the last being the 32-bit line height at +20.
    if (!pnHeader || !pnMap || !pnFrames || nHeaderSize < 24) Font_Corrupt(zName);
    uint32 nGlyphs = Bytes_Get32(pnHeader + 4);
    // Glyph numbers are 16-bit, and every glyph needs its frame record.
    if (nGlyphs >= 0xFFFF || nFramesSize / FONT_ANMF_SIZE < nGlyphs) Font_Corrupt(zName);
    // TRAN has a 16-bit glyph number for each of 256 bytes, hence 512 bytes. TRN2 has a 16-bit
    // code for each glyph, so 10 glyphs need at least 20 bytes.
    if (pxTran ? nMapSize < 512 : nMapSize / 2 < nGlyphs) Font_Corrupt(zName);
    // The pages are counted before they are loaded because they share the block with the glyphs,
    // whose size must be known first.
    int32 nPages = Texture_CountChunks(pnData, nSize);
    if (nPages <= 0) Font_Corrupt(zName);
    uint32 nType = Bytes_Get32(pnHeader);
    // Header fields: advance at +12, cell width at +16, line height at +20. A type of 0 marks the
    // font as fixed width.
    Font_Allocate(ptFont, (int32)nGlyphs, nPages, (int32)Bytes_Get32(pnHeader + 16), (int32)Bytes_Get32(pnHeader + 20),
                  (int32)Bytes_Get32(pnHeader + 12), nType == 0 ? FONT_FLAG_FIXEDWIDTH : 0);
    // The count of pages really loaded replaces the expected one. The glyphs' page numbers are
    // checked against it below, and Font_Release walks just that many.
    ptFont->nPages = Texture_LoadChunks(pnData, nSize, ptFont->atPage, nPages, nullptr);

    // Room for the larger of the two cases: TRAN can give up to 256 entries, TRN2 gives one for
    // each glyph.
    ptFont->atGlyphMap = (FontCode*)MEM_ALLOC((int32)(nGlyphs > 256 ? nGlyphs : 256) * (int32)sizeof(FontCode), 4);
    int32 nMap = 0;
    if (pxTran) {
        for (int32 b = 0; b < 256; b++) {
            uint16 nGlyph = Bytes_Get16(pnMap + b * 2);
            if (nGlyph == 0 || nGlyph > nGlyphs) continue;  // a number past the glyphs would be drawn from nowhere
            uint16 nCode = 0;
            // Bytes without a character in the code page are left out, so nMap can end below 256.
            if (!Font_CodeOfByte((uint8)b, &nCode)) continue;
            ptFont->atGlyphMap[nMap++] = {nCode, nGlyph};
        }
    } else {
        // In TRN2 the position gives the glyph: if the third entry is 0x0041, code 0x41 maps to
        // glyph 3. Glyph numbers start at 1, hence i + 1.
        for (uint32 i = 0; i < nGlyphs; i++) ptFont->atGlyphMap[nMap++] = {Bytes_Get16(pnMap + i * 2), (uint16)(i + 1)};
    }
    Font_SortGlyphMap(ptFont, nMap);

    for (uint32 i = 0; i < nGlyphs; i++) {
        const uint8* pn = pnFrames + i * FONT_ANMF_SIZE;
        FontGlyph* g = &ptFont->atGlyph[i];
        // Read as signed, so 0xFFFF becomes -1 and fails the range test below.
        int16 nPage = (int16)Bytes_Get16(pn + 20);
        g->nFlags = Bytes_Get32(pn);
        g->vLeftU = Bytes_GetF32(pn + 4);
        g->vTopV = Bytes_GetF32(pn + 8);
        g->vRightU = Bytes_GetF32(pn + 12);
        g->vBottomV = Bytes_GetF32(pn + 16);
        // A glyph whose page number is out of range keeps its metrics but has a null page.
        g->ptPage = nPage >= 0 && nPage < ptFont->nPages ? &ptFont->atPage[nPage] : nullptr;
        g->nWidth = Bytes_Get16(pn + 22);
        g->nHeight = Bytes_Get16(pn + 24);
        g->nAdvance = (int16)Bytes_Get16(pn + 26);
        g->nXOffset = (int16)Bytes_Get16(pn + 34);
        g->nYOffset = (int16)Bytes_Get16(pn + 36);
    }
    // The font's format is that of its first page, or 0 when no page was loaded.
    ptFont->nFormat = ptFont->nPages > 0 ? (uint8)ptFont->atPage[0].nFormat : 0;
}

[[noreturn]] static void Font_InvalidSprite(const char* zName) { Error_FatalExit("Invalid sprite file: %s", zName); }

// Pixels of a frame: nBytes from nOffset, inside the file.
static const uint8* Font_SpritePixels(const uint8* pnData, int32 nSize, uint32 nOffset, int64 nBytes,
                                      const char* zName) {
    // The offset is tested first so that the subtraction cannot wrap. In a 100-byte file, offset
    // 90 with 10 bytes passes and with 11 is refused.
    if (nOffset > (uint32)nSize || nBytes < 0 || nBytes > (int64)((uint32)nSize - nOffset)) Font_InvalidSprite(zName);
    return pnData + nOffset;
}

// The char map of a tiled picture is the table the converter writes behind the frames: an engine
// header ("VARK", version 6), the source picture's width and height, the entries across (columns)
// and down (rows), then one 16-byte entry a tile, row by row from the top left: 0, the tile's left
// and top in the picture, and at +12 the 16-bit number of the frame shown there, counted from 1.
#define FONT_CHARMAP_HEADER 24
#define FONT_CHARMAP_ENTRY 16
// Offset of the frame number inside an entry. The grid is given a pointer already moved on by this
// much, so it starts at the first entry's number.
#define FONT_CHARMAP_FRAME 12

// Loads versions 7 and 9. Each frame becomes one glyph with a page of its own. No code map is
// built, so Font_FindGlyph gives 0 for such a font and its frames are reached by number.
static void Font_LoadSprite(Font* ptFont, const char* zName, const uint8* pnData, int32 nSize, uint32 nVersion) {
    // This must come before the frame count check, whose unsigned subtraction would wrap for a
    // shorter file.
    if (nSize < FONT_SPRITE_HEADER) Font_InvalidSprite(zName);
    uint32 nPassThrough = Bytes_Get16(pnData + 0x12);
    uint32 nPaletteOffset = Bytes_Get32(pnData + 0x18), nMapOffset = Bytes_Get32(pnData + 0x1C);
    uint32 nFrames = Bytes_Get32(pnData + 0x20);
    int32 nFormat = (int32)Bytes_Get32(pnData + 0x30);
    // Version 7 frame records take 40 bytes with 32-bit sizes; version 9 records take 32 bytes
    // with 16-bit sizes.
    uint32 nRecord = nVersion == 7 ? 40 : 32;
    // Dividing the space left avoids a product that could overflow. A version 9 file of 116 bytes
    // has 64 behind the header, enough for 2 frames.
    if (nFrames >= 0xFFFF || nFrames > ((uint32)nSize - FONT_SPRITE_HEADER) / nRecord) Font_InvalidSprite(zName);
    // Everything the frames point at is checked before anything is made, so a refusal leaves nothing.
    for (uint32 i = 0; i < nFrames; i++) {
        const uint8* pn = pnData + FONT_SPRITE_HEADER + i * nRecord;
        uint32 nPitch = nVersion == 7 ? Bytes_Get32(pn + 4) : Bytes_Get16(pn + 8);
        uint32 nHeight = nVersion == 7 ? Bytes_Get32(pn + 12) : Bytes_Get16(pn + 12);
        uint32 nWidth = nVersion == 7 ? Bytes_Get32(pn + 8) : Bytes_Get16(pn + 10);
        // Width and height are later stored in 16-bit glyph fields, so larger values would be cut
        // off there.
        if (nPitch > 0xFFFF || nWidth > 0xFFFF || nHeight > 0xFFFF) Font_InvalidSprite(zName);
        // Called for its check alone. Pitch times height is the byte count, worked out in 64 bits
        // because 65535 x 65535 exceeds the signed 32-bit range.
        Font_SpritePixels(pnData, nSize, Bytes_Get32(pn), (int64)nPitch * nHeight, zName);
    }
    // A palette block is 16 bytes, with the colour format at +12, followed by 4 bytes for each
    // entry.
    if (nPaletteOffset) Font_SpritePixels(pnData, nSize, nPaletteOffset, 16 + PALETTE_ENTRIES * 4, zName);
    if (nMapOffset) {
        const uint8* pnMap = Font_SpritePixels(pnData, nSize, nMapOffset, FONT_CHARMAP_HEADER, zName);
        int64 nColumns = Bytes_Get32(pnMap + 16), nRows = Bytes_Get32(pnMap + 20);
        if (nRows <= 0 || nColumns <= 0 || nRows > 0xFFFF || nColumns > 0xFFFF) Font_InvalidSprite(zName);
        // With both counts limited to 65535 the product fits in 64 bits. The offset cannot wrap,
        // as the check above showed that the map's header lies inside the file.
        Font_SpritePixels(pnData, nSize, nMapOffset + FONT_CHARMAP_HEADER, nRows * nColumns * FONT_CHARMAP_ENTRY, zName);
    }
    // Cell width is at 0x28 and line height at 0x2C. The default advance is 0, and a file with a
    // single frame counts as fixed width.
    Font_Allocate(ptFont, (int32)nFrames, (int32)nFrames, (int32)Bytes_Get32(pnData + 0x28),
                  (int32)Bytes_Get32(pnData + 0x2C), 0, nFrames == 1 ? FONT_FLAG_FIXEDWIDTH : 0);
    // The palette is built before the frames because every Texture_Alloc below is given its
    // pointer.
    if (nPaletteOffset) {
        const uint8* pnBlock = Font_SpritePixels(pnData, nSize, nPaletteOffset, 16 + PALETTE_ENTRIES * 4, zName);
        ptFont->ptPalette = (Palette*)MEM_ALLOC((int32)sizeof(Palette), 4);
        memset(ptFont->ptPalette, 0, sizeof(Palette));
        Palette_Alloc(ptFont->ptPalette, Bytes_Get32(pnBlock + 12), pnBlock + 16);
        // A palette's format takes the place of the one in the file header.
        nFormat = (int32)Bytes_Get32(pnBlock + 12);
    }
    ptFont->nFormat = (uint8)nFormat;
    for (uint32 i = 0; i < nFrames; i++) {
        const uint8* pn = pnData + FONT_SPRITE_HEADER + i * nRecord;
        FontGlyph* g = &ptFont->atGlyph[i];
        uint32 nOffset, nPitch, nWidth, nHeight, nFlags = 1;
        // Version 7 frames all use the font's format; version 9 replaces it with each frame's own
        // from +4.
        int32 nFrameFormat = ptFont->nFormat;
        if (nVersion == 7) {
            nOffset = Bytes_Get32(pn), nPitch = Bytes_Get32(pn + 4), nWidth = Bytes_Get32(pn + 8);
            nHeight = Bytes_Get32(pn + 12);
            g->nAdvance = (int16)Bytes_Get32(pn + 16);
            g->nXOffset = (int16)Bytes_Get32(pn + 32);
            g->nYOffset = (int16)Bytes_Get32(pn + 36);
        } else {
            nOffset = Bytes_Get32(pn), nFrameFormat = (int32)Bytes_Get32(pn + 4), nPitch = Bytes_Get16(pn + 8);
            nWidth = Bytes_Get16(pn + 10), nHeight = Bytes_Get16(pn + 12);
            g->nAdvance = (int16)Bytes_Get16(pn + 14);
            g->nXOffset = (int16)Bytes_Get16(pn + 22);
            g->nYOffset = (int16)Bytes_Get16(pn + 24);
            // Bit 0 is set whatever the file says, matching the 1 that version 7 frames start
            // with. Only version 9 stores the flags in the glyph; for version 7 they stay 0 from
            // the allocation.
            nFlags = Bytes_Get32(pn + 28) | 1;
            g->nFlags = nFlags;
        }
        const uint8* pnPixels = Font_SpritePixels(pnData, nSize, nOffset, (int64)nPitch * nHeight, zName);
        Texture_Alloc(&ptFont->atPage[i], ptFont->ptPalette, (int32)nPitch, (int32)nWidth, (int32)nHeight,
                      nFrameFormat, nPassThrough, nFlags, pnPixels);
        g->ptPage = &ptFont->atPage[i];
        g->nWidth = (uint16)nWidth;
        g->nHeight = (uint16)nHeight;
        Font_WholePage(g);
    }
    if (nMapOffset) {
        // The grid reads each entry's frame number as its cell (checked above to lie in the file).
        const uint8* pnMap = pnData + nMapOffset;
        // Rows come before columns here, the reverse of their order in the file (columns at +16,
        // rows at +20).
        TextGridCharMap tMap = {(int32)Bytes_Get32(pnMap + 20), (int32)Bytes_Get32(pnMap + 16),
                                pnMap + FONT_CHARMAP_HEADER + FONT_CHARMAP_FRAME};
        ptFont->ptCharMap = TextGrid_NewFromMap(&tMap, ptFont);
    }
}

// The converter's unpacked font file ("VARK" version 10): a 292-byte header with the character
// table, n + 1 glyph entries of 20 bytes (entry 0 is the white space), then each glyph's pixels;
// one page a glyph, as in sprite files. The white space's advance is the default advance.
#define FONT10_HEADER 292
#define FONT10_ENTRY 20

// File entry k becomes atGlyph[k - 1], which is glyph number k, so the numbers in the character
// table can be used as they are.
static void Font_LoadUnpacked(Font* ptFont, const char* zName, const uint8* pnData, int32 nSize) {
    if (nSize < FONT10_HEADER) Font_InvalidSprite(zName);
    uint32 nPaletteOffset = Bytes_Get32(pnData + 12), nGlyphs = Bytes_Get32(pnData + 16);
    uint32 nGlyphData = Bytes_Get32(pnData + 20);
    // Table entries are single bytes, so 255 is the highest glyph number they can reach. The test
    // on nGlyphData keeps the subtraction in the loop below from wrapping.
    if (nGlyphs > 255 || (uint64)FONT10_HEADER + (uint64)(nGlyphs + 1) * FONT10_ENTRY > (uint64)nSize ||
        nGlyphData > (uint32)nSize)
        Font_InvalidSprite(zName);
    // Every glyph's pixels are checked before anything is made, so a refusal leaves nothing.
    int32 nCellWidth = 0;
    for (uint32 k = 1; k <= nGlyphs; k++) {
        const uint8* pn = pnData + FONT10_HEADER + k * FONT10_ENTRY;
        uint32 nOffset = Bytes_Get32(pn);
        if (nOffset > (uint32)nSize - nGlyphData) Font_InvalidSprite(zName);
        Font_SpritePixels(pnData, nSize, nGlyphData + nOffset, (int64)Bytes_Get16(pn + 8) * Bytes_Get16(pn + 12), zName);
        // The cell width is the widest advance: 7, 12 and 9 give 12. It starts from 0, so negative
        // advances have no effect.
        nCellWidth = std::max(nCellWidth, (int32)(int16)Bytes_Get16(pn + 18));
    }
    if (nPaletteOffset) Font_SpritePixels(pnData, nSize, nPaletteOffset, 16 + PALETTE_ENTRIES * 4, zName);
    // Of entry 0 only the advance is used. It becomes the default advance, and the entry gets
    // neither a glyph nor a page.
    const uint8* pnSpace = pnData + FONT10_HEADER;
    Font_Allocate(ptFont, (int32)nGlyphs, (int32)nGlyphs, nCellWidth, Bytes_Get16(pnData + 28),
                  (int16)Bytes_Get16(pnSpace + 18), Bytes_Get16(pnData + 24) == 0 ? FONT_FLAG_FIXEDWIDTH : 0);
    // Taken from the header and kept even when there is a palette, unlike in Font_LoadSprite.
    ptFont->nFormat = (uint8)Bytes_Get16(pnData + 34);
    if (nPaletteOffset) {
        const uint8* pnBlock = pnData + nPaletteOffset;
        ptFont->ptPalette = (Palette*)MEM_ALLOC((int32)sizeof(Palette), 4);
        memset(ptFont->ptPalette, 0, sizeof(Palette));
        Palette_Alloc(ptFont->ptPalette, Bytes_Get32(pnBlock + 12), pnBlock + 16);
    }
    for (uint32 k = 1; k <= nGlyphs; k++) {
        const uint8* pn = pnData + FONT10_HEADER + k * FONT10_ENTRY;
        FontGlyph* g = &ptFont->atGlyph[k - 1];
        uint32 nPitch = Bytes_Get16(pn + 8), nWidth = Bytes_Get16(pn + 10), nHeight = Bytes_Get16(pn + 12);
        // Pixel offsets count from nGlyphData, not from the start of the file. The format comes
        // from the glyph's own entry.
        Texture_Alloc(&ptFont->atPage[k - 1], ptFont->ptPalette, (int32)nPitch, (int32)nWidth, (int32)nHeight,
                      (int32)Bytes_Get32(pn + 4), 0, TEXTURE_NOCOMPRESS, pnData + nGlyphData + Bytes_Get32(pn));
        g->ptPage = &ptFont->atPage[k - 1];
        g->nWidth = (uint16)nWidth;
        g->nHeight = (uint16)nHeight;
        g->nXOffset = (int16)Bytes_Get16(pn + 14);
        g->nYOffset = (int16)Bytes_Get16(pn + 16);
        g->nAdvance = (int16)Bytes_Get16(pn + 18);
        Font_WholePage(g);
    }
    // The character table: a glyph number for each byte of the 8-bit code page.
    ptFont->atGlyphMap = (FontCode*)MEM_ALLOC(256 * (int32)sizeof(FontCode), 4);
    int32 nMap = 0;
    for (int32 b = 0; b < 256; b++) {
        uint8 nGlyph = pnData[36 + b];
        uint16 nCode = 0;
        // A byte is skipped when it has no glyph, names one past the end or has no character.
        // Looking up its code then gives 0 and the default advance applies.
        if (nGlyph == 0 || nGlyph > nGlyphs || !Font_CodeOfByte((uint8)b, &nCode)) continue;
        ptFont->atGlyphMap[nMap++] = {nCode, nGlyph};
    }
    Font_SortGlyphMap(ptFont, nMap);
}

// Makes a picture file into a font with one glyph on one page, plus a grid of one cell that shows
// it.
static void Font_LoadImage(Font* ptFont, const char* zName) {
    int32 nSize = 0;
    const void* pxData = Resource_Load(zName, &nSize);
    // The size is known only once the picture is loaded, so the metrics start at 0 and both the
    // glyph and the default glyph are filled in afterwards.
    Font_Allocate(ptFont, 1, 1, 0, 0, 0, 0);
    Texture_LoadImageFile(&ptFont->atPage[0], zName, nullptr, pxData, nSize, TEXTURE_MIPMAP);
    FontGlyph* g = &ptFont->atGlyph[0];
    g->ptPage = &ptFont->atPage[0];
    g->nWidth = ptFont->atPage[0].nWidth;
    g->nHeight = ptFont->atPage[0].nHeight;
    g->nAdvance = (int16)g->nWidth;
    Font_WholePage(g);
    // Index 1 is the default glyph, as there is one real glyph. It takes the picture's size so
    // that the cell width and line height calls return it.
    FontGlyph* ptDefault = &ptFont->atGlyph[1];
    ptDefault->nWidth = g->nWidth;
    ptDefault->nHeight = g->nHeight;
    ptDefault->nAdvance = g->nAdvance;
    ptFont->nFormat = (uint8)ptFont->atPage[0].nFormat;
    ptFont->ptCharMap = TextGrid_New(1, 1, ptFont);
    // The cell holds glyph number 1, counted from 1 like those Font_GetGlyph takes. The row's
    // width is updated after the cell is set.
    TextGrid_SetCell(ptFont->ptCharMap, 0, 0, 1);
    TextGrid_UpdateRowWidth(ptFont->ptCharMap, 0);
    Resource* ptResource = nullptr;
    if (Resource_Find(zName, &ptResource) && ptResource && ptResource->nType != RESOURCE_ENTRY &&
        ptResource->nType != RESOURCE_ROM)
        Resource_Free(ptResource);
}

// Overwrites the record without freeing anything, so a record in use must go through Font_Release
// first. A missing or empty file gives null and leaves the record cleared with format 0xFF; a
// damaged one ends the program.
Font* Font_LoadFile(Font* ptFont, const char* zName) {
    memset(ptFont, 0, sizeof(*ptFont));
    ptFont->nFormat = 0xFF;
    if (!Resource_Exists(zName)) return nullptr;
    // Pictures are told by name, not content: the match is case-sensitive and may be anywhere in
    // the name.
    if (strstr(zName, ".tga") || strstr(zName, ".jpg") || strstr(zName, ".png") || strstr(zName, ".bmp")) {
        Font_LoadImage(ptFont, zName);
        return ptFont;
    }
    int32 nSize = 0;
    const uint8* pnData = (const uint8*)Resource_Load(zName, &nSize);
    if (!pnData || nSize <= 0) return nullptr;
    if (nSize >= RGX_CONTAINER_HEADER_SIZE && RGX_GetChunkId(pnData) == RGX_ID_RGXF &&
        Bytes_Get32(pnData + 16) == FONT_ID_FONT) {
        Font_LoadRgx(ptFont, zName, pnData, nSize);  // the file stays loaded as a resource
        return ptFont;
    }
    // The version is read only if 8 bytes are there; for shorter files the size test on the next
    // line refuses them before the signature is compared.
    uint32 nVersion = nSize >= 8 ? Bytes_Get32(pnData + 4) : 0;
    if (nSize < 8 || memcmp(pnData, "VARK", 4) != 0 || (nVersion != 7 && nVersion != 9 && nVersion != 10))
        Font_InvalidSprite(zName);
    if (nVersion == 10)
        Font_LoadUnpacked(ptFont, zName, pnData, nSize);
    else
        Font_LoadSprite(ptFont, zName, pnData, nSize, nVersion);
    // Reached only by the "VARK" kinds, whose file is given up once the textures, palette and maps
    // are made.
    Resource_Unload(zName);
    return ptFont;
}

// The caller owns the returned record and gives it back with Font_Free. On failure the record is
// freed here and nothing is left to release.
Font* Font_Load(const char* zName) {
    Font* ptFont = (Font*)MEM_ALLOC((int32)sizeof(Font), 8);
    if (!Font_LoadFile(ptFont, zName)) {
        Mem_Free(ptFont);
        return nullptr;
    }
    return ptFont;
}

// Empties the record but does not free it, which lets the font cache keep the same address and
// load into it again.
void Font_Release(Font* ptFont) {
    const TextureMethods* ptMethods = Texture_GetMethods();
    if (ptFont->ptPalette) {
        Palette_Free(ptFont->ptPalette);
        Mem_Free(ptFont->ptPalette);
    }
    if (ptFont->ptCharMap) TextGrid_Free(ptFont->ptCharMap);
    if (ptFont->atGlyphMap) Mem_Free(ptFont->atGlyphMap);
    for (int32 i = 0; i < ptFont->nPages; i++) {
        Texture* ptPage = &ptFont->atPage[i];
        // The pages live in the glyph block freed below: no pending batch may keep one.
        QVertex_ReleaseTexture(ptPage);
        // The page is freed by the render mode it names, not by the current one. A negative mode
        // means there is no such call to make.
        if (ptPage->nRenderMode >= 0) RenderMode_CallMethod(ptPage->nRenderMode, ptMethods->nDeAlloc, ptPage);
        memset(ptPage, 0, sizeof(*ptPage));
    }
    // This frees the glyphs and the pages together, so it must come after the loop over the pages.
    if (ptFont->atGlyph) Mem_Free(ptFont->atGlyph);
    // With the pointers and counts at 0, lookups on an emptied record give null or 0, and a second
    // release finds nothing to do.
    memset(ptFont, 0, sizeof(*ptFont));
}

void Font_Free(Font* ptFont) {
    if (!ptFont) return;
    Font_Release(ptFont);
    Mem_Free(ptFont);
}

/*
==============================================================================
LOOKUP AND METRICS
==============================================================================
*/

uint16 Font_FindGlyph(const Font* ptFont, uint16 nCode) {
    // 0 means no glyph, since real numbers start at 1. Sprite and picture fonts have no code map
    // and always end here.
    if (!ptFont || ptFont->nGlyphs == 0 || !ptFont->atGlyphMap) return 0;
    // The search range excludes nHigh. For code 97 among 65, 66 and 97 the middle is first 66, so
    // nLow becomes 2 and the next step finds it.
    int32 nLow = 0, nHigh = ptFont->nGlyphMap;
    while (nLow < nHigh) {
        int32 nMiddle = nLow + (nHigh - nLow) / 2;
        uint16 nAt = ptFont->atGlyphMap[nMiddle].nCode;
        if (nAt == nCode) return ptFont->atGlyphMap[nMiddle].nGlyph;
        if (nAt < nCode)
            nLow = nMiddle + 1;
        else
            nHigh = nMiddle;
    }
    return 0;
}

const FontGlyph* Font_GetGlyph(const Font* ptFont, int32 nGlyph) {
    // Numbers count from 1, so the 0 that Font_FindGlyph returns for an unknown code can be passed
    // straight in and gives null.
    if (!ptFont || !ptFont->atGlyph || nGlyph < 1 || nGlyph > ptFont->nGlyphs) return nullptr;
    return &ptFont->atGlyph[nGlyph - 1];
}

float Font_GetSpriteWidth(const Font* ptSprite) {
    // A sprite's size is that of its first frame; without one the result is 0.
    const FontGlyph* g = Font_GetGlyph(ptSprite, 1);
    return g ? (float)g->nWidth : 0.0f;
}

float Font_GetSpriteHeight(const Font* ptSprite) {
    const FontGlyph* g = Font_GetGlyph(ptSprite, 1);
    return g ? (float)g->nHeight : 0.0f;
}

// Null for a null font and for one emptied by Font_Release, which is why the metric calls below
// give 0 for both.
static const FontGlyph* Font_Default(const Font* ptFont) {
    return ptFont && ptFont->atGlyph ? &ptFont->atGlyph[ptFont->nGlyphs] : nullptr;
}

int32 Font_GetTextWidth(const char* zText, const Font* ptFont) {
    uint16 anUnits[FONT_MAX_TEXT_UNITS];
    size_t nLength = strnlen(zText, FONT_MAX_TEXT_UNITS * 3);
    int32 nUnits = TextEnc_Utf8Decode((const uint8*)zText, anUnits, (int32)nLength, 0);
    if (nUnits > FONT_MAX_TEXT_UNITS) nUnits = FONT_MAX_TEXT_UNITS;
    const FontGlyph* ptDefault = Font_Default(ptFont);
    int32 nWidth = 0;
    for (int32 i = 0; i < nUnits; i++) {
        const FontGlyph* g = Font_GetGlyph(ptFont, Font_FindGlyph(ptFont, anUnits[i]));
        // A character without a glyph still takes up the default advance: one glyph of 8 and one
        // unknown character with a default of 5 make 13.
        nWidth += g ? g->nAdvance : ptDefault ? ptDefault->nAdvance : 0;
    }
    return nWidth;
}

int32 Font_GetCellWidth(const Font* ptFont) { return Font_Default(ptFont) ? Font_Default(ptFont)->nWidth : 0; }
int32 Font_GetLineHeight(const Font* ptFont) { return Font_Default(ptFont) ? Font_Default(ptFont)->nHeight : 0; }
int32 Font_GetDefaultAdvance(const Font* ptFont) { return Font_Default(ptFont) ? Font_Default(ptFont)->nAdvance : 0; }
int Font_IsFixedWidth(const Font* ptFont) {
    // The flag is read from the default glyph and holds for the whole font; the flags of single
    // glyphs play no part.
    return Font_Default(ptFont) && (Font_Default(ptFont)->nFlags & FONT_FLAG_FIXEDWIDTH) ? 1 : 0;
}
void Font_SetFixedWidth(Font* ptFont, int isFixed) {
    if (!ptFont || !ptFont->atGlyph) return;
    FontGlyph* ptDefault = &ptFont->atGlyph[ptFont->nGlyphs];
    // Only the fixed-width bit changes; the default glyph's other flags are kept.
    ptDefault->nFlags = isFixed ? ptDefault->nFlags | FONT_FLAG_FIXEDWIDTH : ptDefault->nFlags & ~FONT_FLAG_FIXEDWIDTH;
}

/*
==============================================================================
FONT CACHE
==============================================================================
*/

// An entry owns its font record for the entry's whole life: a mode change empties the record but
// does not free it, so the pointers its users hold stay valid.
struct FontCacheSlot {
    FontCacheEntry tEntry;
    // False until a load succeeds and again after a mode change. tEntry.ptFont may still point to
    // an emptied record then, so test this flag, not the pointer.
    bool isLoaded;
    // A packed font read from a file of its own keeps that file loaded as a resource while the font
    // lives; the cache loaded it, so the cache unloads it when it lets the font go (a font of a pack
    // or one already loaded by someone else is not the cache's to unload).
    bool isResourceKept;
};

// Lets the cached font go, and the file resource it kept.
static void FontCache_ReleaseSlot(FontCacheSlot* ptSlot) {
    Font_Release(ptSlot->tEntry.ptFont);
    ptSlot->isLoaded = false;
    if (ptSlot->isResourceKept) Resource_Unload(ptSlot->tEntry.zName);
    ptSlot->isResourceKept = false;
}
// Each slot is allocated on its own, so the entry pointers FontCache_Find hands out stay valid
// while the list grows or other slots are erased.
static std::vector<std::unique_ptr<FontCacheSlot>>* fontcache_ptSlots;
// Goes up by one at each mode change, so a user can compare it with a remembered value to see that
// the cached fonts were let go.
static uint32 fontcache_nGeneration;

// Reference counts are kept and nothing is reloaded here. A font is filled again, at the same
// address, by the next FontCache_Get for its name.
static void FontCache_ModeChange(void) {
    fontcache_nGeneration++;
    for (auto& pt : *fontcache_ptSlots)
        if (pt->isLoaded) FontCache_ReleaseSlot(pt.get());
}

void FontCache_Init(void) {
    fontcache_ptSlots = new std::vector<std::unique_ptr<FontCacheSlot>>();
    fontcache_ptSlots->reserve(16);
    // Registered after the list is made, because the callback uses it without a null check.
    Display_AddModeChangeCallback(FontCache_ModeChange);
}

void FontCache_Exit(void) {
    if (!fontcache_ptSlots) return;
    // Removed before the list goes, for the same reason.
    Display_RemoveModeChangeCallback(FontCache_ModeChange);
    // Every font goes whatever its reference count, so pointers still held by users end here.
    for (auto& pt : *fontcache_ptSlots) {
        if (pt->isLoaded) FontCache_ReleaseSlot(pt.get());
        if (pt->tEntry.ptFont) Mem_Free(pt->tEntry.ptFont);
    }
    delete fontcache_ptSlots;
    fontcache_ptSlots = nullptr;
}

static FontCacheSlot* FontCache_FindSlot(const char* zName) {
    if (!fontcache_ptSlots) return nullptr;
    // Names are compared without regard to case, so spellings that differ only in case share one
    // font.
    for (auto& pt : *fontcache_ptSlots)
        if (strcasecmp(pt->tEntry.zName, zName) == 0) return pt.get();
    return nullptr;
}

FontCacheEntry* FontCache_Find(const char* zName) {
    FontCacheSlot* ptSlot = FontCache_FindSlot(zName);
    return ptSlot ? &ptSlot->tEntry : nullptr;
}

Font* FontCache_Get(const char* zName) {
    if (!fontcache_ptSlots) return nullptr;
    FontCacheSlot* ptSlot = FontCache_FindSlot(zName);
    if (!ptSlot) {
        fontcache_ptSlots->emplace_back(new FontCacheSlot());
        ptSlot = fontcache_ptSlots->back().get();
        memset(&ptSlot->tEntry, 0, sizeof(ptSlot->tEntry));
        snprintf(ptSlot->tEntry.zName, sizeof(ptSlot->tEntry.zName), "%s", zName);
        ptSlot->isLoaded = false;
        ptSlot->isResourceKept = false;
    }
    // The use is counted even when null is returned below. A user left without a font pointer
    // gives its use back with FontCache_ReleaseByName.
    ptSlot->tEntry.nRefCount++;
    // Nothing is loaded while the current render mode is -1. The entry stays unloaded and a later
    // call tries again, as it also does after a failed load.
    if (!ptSlot->isLoaded && RenderMode_GetCurrent() != -1) {
        // The record from before a mode change is used again, so older users' pointers show the
        // reloaded font.
        if (!ptSlot->tEntry.ptFont) ptSlot->tEntry.ptFont = (Font*)MEM_ALLOC((int32)sizeof(Font), 8);
        // This must be asked before loading, since the load itself can change the answer.
        const bool wasLoaded = Resource_IsLoaded(ptSlot->tEntry.zName);
        ptSlot->isLoaded = Font_LoadFile(ptSlot->tEntry.ptFont, ptSlot->tEntry.zName) != nullptr;
        // True only when this load left the file in memory, as a packed font does. A "VARK" file
        // is already unloaded by Font_LoadFile, so there is nothing to keep.
        ptSlot->isResourceKept = ptSlot->isLoaded && !wasLoaded && Resource_IsLoaded(ptSlot->tEntry.zName);
    }
    return ptSlot->isLoaded ? ptSlot->tEntry.ptFont : nullptr;
}

static int32 FontCache_Drop(FontCacheSlot* ptSlot) {
    if (!ptSlot) return 0;
    // Returns the uses left: a count of 2 gives 1 and keeps the font, and the next call frees it
    // and gives 0.
    if (--ptSlot->tEntry.nRefCount > 0) return ptSlot->tEntry.nRefCount;
    // The contents go before the record, because releasing them reads the pointers stored in it.
    if (ptSlot->isLoaded) FontCache_ReleaseSlot(ptSlot);
    if (ptSlot->tEntry.ptFont) Mem_Free(ptSlot->tEntry.ptFont);
    auto& v = *fontcache_ptSlots;
    // Erasing destroys the slot, so ptSlot must not be used afterwards. The search always
    // succeeds, as both callers take the slot from this list.
    v.erase(std::find_if(v.begin(), v.end(), [&](const std::unique_ptr<FontCacheSlot>& pt) { return pt.get() == ptSlot; }));
    return 0;
}

int32 FontCache_Release(Font* ptFont) {
    if (!fontcache_ptSlots || !ptFont) return 0;
    // The record's address identifies the font, so this also works after a mode change has emptied
    // it. The loop must end after the drop, which changes the list it walks.
    for (auto& pt : *fontcache_ptSlots)
        if (pt->tEntry.ptFont == ptFont) return FontCache_Drop(pt.get());
    return 0;
}

// 0 can mean that the last use is gone or that the name is not in the cache.
int32 FontCache_ReleaseByName(const char* zName) { return FontCache_Drop(FontCache_FindSlot(zName)); }

// The callback must not add or drop cache entries, as that would change the list while it is being
// walked.
int32 FontCache_ForEach(FontCacheCallback pfCallback, void* pxData) {
    if (!fontcache_ptSlots) return 0;
    int32 n = 0;
    for (auto& pt : *fontcache_ptSlots) {
        // Entries that are not loaded are reported too, with a null font. The name points into the
        // entry and lasts only as long as it does.
        FontCachePair tPair = {pt->tEntry.zName, pt->isLoaded ? pt->tEntry.ptFont : nullptr};
        pfCallback(&tPair, pxData);
        n++;
    }
    return n;
}

uint32 FontCache_GetGeneration(void) { return fontcache_nGeneration; }

/*
==============================================================================
TEXT GRID SERVICES
==============================================================================
*/

static int32 Font_ServiceFindGlyph(const Font* ptFont, uint16 nCode) { return Font_FindGlyph(ptFont, nCode); }

// Proportional layout steps by the glyph's advance (nGlyph is the glyph's index).
static int32 Font_ServiceGlyphWidth(const Font* ptFont, int32 nGlyph) {
    // The index counts from 0 and Font_GetGlyph from 1. An index of -1 becomes number 0, finds no
    // glyph and gets the default advance.
    const FontGlyph* g = Font_GetGlyph(ptFont, nGlyph + 1);
    return g ? g->nAdvance : Font_GetDefaultAdvance(ptFont);
}

// The fixed advance is the cell width, not the default advance. An unpacked font with advances 7,
// 12 and 9 and a white space of 5 reports 12 and 5.
static void Font_ServiceMetrics(const Font* ptFont, int32* pnFixedAdvance, int32* pnLineHeight, int32* pnDefaultWidth) {
    *pnFixedAdvance = Font_GetCellWidth(ptFont);
    *pnLineHeight = Font_GetLineHeight(ptFont);
    *pnDefaultWidth = Font_GetDefaultAdvance(ptFont);
}

static int Font_ServiceIsFixed(const Font* ptFont) { return Font_IsFixedWidth(ptFont); }
// The grid can only switch fixed width on through its slot; switching it off takes a direct
// Font_SetFixedWidth call.
static void Font_ServiceSetFixed(Font* ptFont) { Font_SetFixedWidth(ptFont, 1); }

static void Font_ServiceDrawGlyph(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen,
                                  float vBlue, float vScale, float vZ, int32 nFlags, float vAlpha, int32 nList) {
    Draw2D_SpriteRect(nGlyph, ptFont, vX, vY, vRed, vGreen, vBlue, vScale, vZ, (uint32)nFlags, vAlpha, nList);
}

// Slots not assigned here stay null because t starts out zeroed. The line slots wrap a line's
// glyphs in one vertex batch.
static const TextGridSlots font_tTextGridSlots = [] {
    TextGridSlots t{};
    t.pfFindGlyph = Font_ServiceFindGlyph;
    t.pfGetGlyphWidth = Font_ServiceGlyphWidth;
    t.pfGetMetrics = Font_ServiceMetrics;
    t.pfIsFixedPitch = Font_ServiceIsFixed;
    t.pfSetFixedPitch = Font_ServiceSetFixed;
    t.pfDrawGlyph = Font_ServiceDrawGlyph;
    t.pfBeginLine = QVertex_BeginBatch;
    t.pfEndLine = QVertex_EndBatch;
    return t;
}();

// The table is static, so its address stays good for the whole run, and Font_WithdrawSlots names
// the same table to take it out.
void Font_ProvideSlots(void) { TextGrid_InstallSlots(&font_tTextGridSlots); }
void Font_WithdrawSlots(void) { TextGrid_RemoveSlots(&font_tTextGridSlots); }
