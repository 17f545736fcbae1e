// Fuzzes the game's font reader: any bytes as a font file either make a font whose glyphs and
// glyph map lie inside it (a text is measured, looked up and drawn, and so is its char map, on
// the device or into the memory frame buffer) or are refused.
#include "render_fuzz.h"

#include "app/textgrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    RenderFuzz_Run(pnData, nSize, "fuzz.fnt", [&] {
        Font* ptFont = Font_Load("fuzz.fnt");
        if (!ptFont) return;
        Font_GetTextWidth("The quick brown fox 0123", ptFont);
        for (int32 i = 0; i <= ptFont->nGlyphs + 1; i++) Font_GetGlyph(ptFont, i);
        TextGrid* ptGrid = TextGrid_New(1, 16, ptFont);
        TextGrid_PutString(ptGrid, 0, "Hello 0123", 0);
        TextGrid_Draw(ptGrid, -3.0f, 2.0f, 100, 128, 64, 1.0f, 0.0f, 0, 1.0f);
        TextGrid_Free(ptGrid);
        if (ptFont->ptCharMap) TextGrid_Draw(ptFont->ptCharMap, 1.0f, -1.0f, 128, 128, 128, 1.0f, 0.0f, 0, 0.5f);
        Font_Free(ptFont);
    });
    return 0;
}
