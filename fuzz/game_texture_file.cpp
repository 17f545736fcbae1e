// Fuzzes the game's texture readers: any bytes as a texture file, as chunked font textures, as a
// Targa image and as an image file of the Direct3D mode (PNG, JPEG or BMP by its signature,
// through the D3DX image reader) either make textures inside the bytes given or are refused.
#include "render/tga.h"
#include "render_fuzz.h"

#include "base/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    RenderFuzz_Start();
    int32 nBlocks = Mem_GetLiveBlockCount();
    // Records outside the run: a refusal that ends the "program" midway still frees what was made.
    Texture tTexture{};
    Palette tPalette{};
    tPalette.nRenderMode = -1;
    RenderFuzz_Run(pnData, nSize, "fuzz.tex", [&] { Texture_Load("fuzz.tex", &tTexture, &tPalette); });
    Texture_Free(&tTexture);
    Palette_Free(&tPalette);
    RenderFuzz_Run(pnData, nSize, "fuzz.tex", [&] {
        Texture atPages[4]{};
        Texture_CountChunks(pnData + 1, (int32)nSize - 1);
        int32 nPages = Texture_LoadChunks(pnData + 1, (int32)nSize - 1, atPages, 4, nullptr);
        for (int32 i = 0; i < nPages; i++) Texture_Free(&atPages[i]);
        TgaImage tImage;
        char zError[160];
        if (TGA_Decode(&tImage, pnData + 1, (int32)nSize - 1, zError, sizeof(zError))) Mem_Free(tImage.pnPixels);
    });
    Texture tImage{};
    // Without mip levels (second bit of the first byte clear) any size is decoded, not only powers of two.
    uint32 nFlags = (pnData[0] & 2) ? TEXTURE_MIPMAP : 0;
    RenderFuzz_Run(pnData, nSize, "fuzz.png", [&] {
        Texture_LoadImageFile(&tImage, "fuzz.png", nullptr, pnData + 1, (int32)nSize - 1, nFlags);
    });
    Texture_Free(&tImage);
    RenderFuzz_CheckNothingLeft(nBlocks);
    return 0;
}
