// Fuzzes the game's font reader: any bytes as a font file either make a font whose glyphs and
// glyph map lie inside it (a text is measured, looked up and drawn, and so is its char map, on
// the device or into the memory frame buffer) or are refused.
#include "render_fuzz.h"

#include "app/textgrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    // Records outside the run: a refusal ends the "program" midway (an exception past the reader's
    // own frees), and what was made so far is still given back.
    RenderFuzz_Start();
    int32 nBlocks = Mem_GetLiveBlockCount();
    Font tFont{};
    TextGrid* ptGrid = nullptr;
    RenderFuzz_Run(pnData, nSize, "fuzz.fnt", [&] {
        if (!Font_LoadFile(&tFont, "fuzz.fnt")) return;
        Font_GetTextWidth("The quick brown fox 0123", &tFont);
        for (int32 i = 0; i <= tFont.nGlyphs + 1; i++) Font_GetGlyph(&tFont, i);
        ptGrid = TextGrid_New(1, 16, &tFont);
        TextGrid_PutString(ptGrid, 0, "Hello 0123", 0);
        TextGrid_Draw(ptGrid, -3.0f, 2.0f, 100, 128, 64, 1.0f, 0.0f, 0, 1.0f);
        if (tFont.ptCharMap) TextGrid_Draw(tFont.ptCharMap, 1.0f, -1.0f, 128, 128, 128, 1.0f, 0.0f, 0, 0.5f);
    });
    if (ptGrid) TextGrid_Free(ptGrid);
    Font_Release(&tFont);
    RenderFuzz_CheckNothingLeft(nBlocks);
    return 0;
}
