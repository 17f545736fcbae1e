// Fuzzes the texture-set reader: any bytes as a set file either make textures whose pixels lie
// inside the bytes given, or are refused with the loader's message; nothing is left allocated.
#include "render_fuzz.h"
#include "world/textureset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    RenderFuzz_Start();
    int32 nBlocks = Mem_GetLiveBlockCount();
    RenderFuzz_Run(pnData, nSize, "fuzz.tex", [&] { TextureSet_Free(TextureSet_Load("fuzz.tex")); });
    RenderFuzz_CheckNothingLeft(nBlocks);
    return 0;
}
