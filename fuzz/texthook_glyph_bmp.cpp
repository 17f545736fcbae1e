// Fuzzes the hook library's glyph picture reader and grid: any bytes are a picture or refused, and
// every code's cell is read inside the picture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "texthook/glyphfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (nSize > (1u << 22)) return 0;
    GlyphPicture tPicture;
    if (!GlyphFont_ReadPicture(pnData, nSize, &tPicture)) return 0;
    if (tPicture.anPixels.size() != (size_t)tPicture.nWidth * (size_t)tPicture.nHeight) __builtin_trap();
    uint8_t anGlyph[24 * 24];
    for (uint32_t nCode : {1u, 65u, 160u, 0xA1A1u, 0xA3C1u, 0xFEFEu, 0xB000u, 0xA140u})
        GlyphFont_CopyGlyph(tPicture, 24, nCode, anGlyph);
    return 0;
}
