// Fuzzes the game's font reader: any bytes as a font file either make a font whose glyphs and
// glyph map lie inside it (a text is measured and looked up) or are refused.
#include "render_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    RenderFuzz_Run(pnData, nSize, "fuzz.fnt", [&] {
        Font* ptFont = Font_Load("fuzz.fnt");
        if (!ptFont) return;
        Font_GetTextWidth("The quick brown fox 0123", ptFont);
        for (int32 i = 0; i <= ptFont->nGlyphs + 1; i++) Font_GetGlyph(ptFont, i);
        Font_Free(ptFont);
    });
    return 0;
}
