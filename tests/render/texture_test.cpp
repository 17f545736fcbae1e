// Textures and palettes: texture files as the converter writes them and as damaged data, the
// chunk walker of font textures, palettes, switches and the memory frame buffer's copies.
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "render/texture.h"
#include "render/tga.h"
#include "font_fixture.h"
#include "support/scratch_folder.h"

namespace {

// A version-11 texture file: header words, then the pixels (and what follows them).
std::string Tex11(uint32 nFormat, uint32 nFlags, uint32 nPaletteOffset, int nWidth, int nHeight, int nBytesPerPixel,
                  const std::string& zPixels) {
    // The header takes 32 bytes: the magic and four 32-bit words, then six 16-bit words. Data
    // placed after the pixels is found by an offset counted from the file's start. The last header
    // word is bytes per pixel, so a row's size has to be worked out as width times that word.
    std::string z = "VARK";
    Put32(&z, 11);
    Put32(&z, nFormat);
    Put32(&z, nFlags);
    Put32(&z, nPaletteOffset);
    Put16(&z, 7);
    Put16(&z, (uint32)nWidth);
    Put16(&z, (uint32)nHeight);
    Put16(&z, (uint32)nWidth);
    Put16(&z, (uint32)nHeight);
    Put16(&z, (uint32)nBytesPerPixel);
    return z + zPixels;
}

// The version is a parameter so that a test can also make a refused file: 3 loads, 4 does not. Red
// follows the index, so an entry read from the wrong place gives another colour.
std::string PaletteFile(uint32 nVersion) {
    std::string z = "VARK";
    Put32(&z, nVersion);
    Put32(&z, 0);
    Put32(&z, 256);
    for (int i = 0; i < 256; i++) Put32(&z, (uint32)(i << 16 | 0x80 << 8 | 0x40));  // b 0x40, g 0x80, r i
    return z;
}

// On the memory frame buffer, whose textures keep a copy of their pixels.
class TexFileTest : public RenderFontTest {
protected:
    void SetUp() override {
        RenderFontTest::SetUp();
        // The tests read pxPixels and compare nRenderMode with this mode, so it has to be selected
        // before a texture is loaded.
        RenderMode_Select(Display_GetOffscreenMode());
    }
};

TEST_F(TexFileTest, ConvertedTextureLoadsWithTheConvertersPixels) {
    // A 4 x 2 picture through the converter, as a modder makes one.
    std::vector<uint8> anPixels(4 * 2 * 4);
    // Steps of 7 give the 32 bytes different values, so swapped channels, pixels or rows fail the
    // comparison below.
    for (size_t i = 0; i < anPixels.size(); i++) anPixels[i] = (uint8)(i * 7 + 3);
    for (size_t i = 3; i < anPixels.size(); i += 4) anPixels[i] = 255;
    TGA_Write("LOCAL:pic.tga", 4, anPixels.data(), 2);
    ASSERT_EQ(Convert("ConversionMode = ARGB8888;\nAutoMipMap = 0;\nMakeTexture(\"pic.tga\", \"pic.tex\");\n"), "");

    Texture tTexture{};
    ASSERT_EQ(Texture_Load("pic.tex", &tTexture, nullptr), 1);
    EXPECT_EQ(tTexture.nRenderMode, Display_GetOffscreenMode());
    EXPECT_EQ(tTexture.nWidth, 4);
    EXPECT_EQ(tTexture.nHeight, 2);
    EXPECT_EQ(tTexture.nBytesPerRow, 16);
    EXPECT_EQ(tTexture.nFormat & 0x3F, TEXFORMAT_8888);
    EXPECT_EQ(tTexture.nFlags & TEXTURE_MIPMAP, (uint32)TEXTURE_MIPMAP);
    ASSERT_NE(tTexture.pxPixels, nullptr);
    // TGA_Write stores the bottom row first, so equal bytes also show that the rows come back in
    // top-down order.
    EXPECT_EQ(0, memcmp(tTexture.pxPixels, anPixels.data(), anPixels.size()));
    Texture_Free(&tTexture);
    EXPECT_EQ(tTexture.pxPixels, nullptr);
}

TEST_F(TexFileTest, TextureFileHeadersByVersion) {
    const std::string zPixels(16, '\x11');
    // Unlike version 11, this header holds the bytes per row itself. Two 5-6-5 pixels need 4
    // bytes, but the word says 8 and the test expects 8, so the stored value is kept and not
    // recomputed.
    std::string zV2 = "VARK";
    Put32(&zV2, 2);
    Put16(&zV2, 9);
    zV2 += std::string(6, '\0');
    Put16(&zV2, 8);  // bytes per row
    Put16(&zV2, 2);
    Put16(&zV2, 2);
    Put16(&zV2, TEXFORMAT_565);
    // A refused file expects zeros because the texture must stay as it was. short.tex is one byte
    // under the 2 x 2 x 4 it needs, v12.tex changes just the low byte of the version, and pic.dds
    // holds the same data as v11.tex, so its name alone gets it refused.
    struct Case {
        const char* zName;
        std::string zData;
        int32 nResult;
        uint32 nFlags;
        int nWidth, nBytesPerRow, nFormat;
    } atCases[] = {
        {"v11.tex", Tex11(TEXFORMAT_8888, 1, 0, 2, 2, 4, zPixels), 1, 0x08000001, 2, 8, 3},
        {"v2.tex", zV2 + zPixels, 1, 0x08000000, 2, 8, 5},
        {"short.tex", Tex11(TEXFORMAT_8888, 0, 0, 2, 2, 4, zPixels.substr(0, 15)), 0, 0, 0, 0, 0},
        {"magic.tex", "KRAV" + Tex11(3, 0, 0, 2, 2, 4, zPixels).substr(4), 0, 0, 0, 0, 0},
        {"v12.tex", "VARK\x0c" + Tex11(3, 0, 0, 2, 2, 4, zPixels).substr(5), 0, 0, 0, 0, 0},
        {"pic.dds", Tex11(TEXFORMAT_8888, 1, 0, 2, 2, 4, zPixels), 0, 0, 0, 0, 0},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        ScratchFolder::Put(c.zName, c.zData);
        Texture tTexture{};
        EXPECT_EQ(Texture_Load(c.zName, &tTexture, nullptr), c.nResult);
        // The bit 0x08000000 comes from the load and not from the file: v11.tex stores 1 and ends
        // with 0x08000001.
        EXPECT_EQ(tTexture.nFlags, c.nFlags);
        EXPECT_EQ(tTexture.nWidth, c.nWidth);
        EXPECT_EQ(tTexture.nBytesPerRow, c.nBytesPerRow);
        EXPECT_EQ(tTexture.nFormat, c.nFormat);
        // This runs for the refused files too, whose texture is still all zeros.
        Texture_Free(&tTexture);
    }
}

TEST_F(TexFileTest, PaletteIndicesTakeTheFilesPaletteOrAreRefused) {
    std::string zPixels = "\x01\x02\x03\x04";
    // A palette offset of 0 means that the file has no palette. Passing a Palette to the load does
    // not make up for that.
    ScratchFolder::Put("bare.tex", Tex11(TEXFORMAT_INDEX8, 0, 0, 2, 2, 1, zPixels));
    // The palette starts behind the 32 header bytes and the four one-byte indices, so its offset
    // is 36.
    ScratchFolder::Put("own.tex", Tex11(TEXFORMAT_INDEX8, 0, 32 + 4, 2, 2, 1, zPixels) + PaletteFile(3));
    Texture tTexture{};
    Palette tPalette{};
    EXPECT_EQ(Texture_Load("bare.tex", &tTexture, &tPalette), 0);
    EXPECT_EQ(tTexture.pxPixels, nullptr);
    ASSERT_FALSE(ErrorCapture::Warnings().empty());
    EXPECT_NE(ErrorCapture::Warnings().back().find("palette indices but no palette"), std::string::npos);

    EXPECT_EQ(Texture_Load("own.tex", &tTexture, &tPalette), 1);
    EXPECT_EQ(tPalette.nRenderMode, Display_GetOffscreenMode());
    ASSERT_NE(tPalette.pxEntries, nullptr);
    // Entry 255: red 255, green 128, blue 64 as 5-6-5.
    EXPECT_EQ(((const uint16*)tPalette.pxEntries)[255], (uint16)(31 << 11 | 32 << 5 | 8));
    Texture_Free(&tTexture);
    Palette_Free(&tPalette);
}

TEST_F(TexFileTest, PaletteFilesLoadOrEndTheProgram) {
    ScratchFolder::Put("good.pal", PaletteFile(3));
    ScratchFolder::Put("bad.pal", PaletteFile(4));
    Palette tPalette{};
    Palette_Load("good.pal", &tPalette);
    EXPECT_EQ(tPalette.nSlot, 1);
    EXPECT_EQ(((const uint16*)tPalette.pxEntries)[8], (uint16)(1 << 11 | 32 << 5 | 8));
    Palette_Free(&tPalette);
    // A damaged palette is fatal, whereas Texture_Load answers damaged data with 0 and ends the
    // program when the file is missing.
    EXPECT_NE(FatalOf([] {
                  Palette tOther{};
                  Palette_Load("bad.pal", &tOther);
              }).find("'bad.pal' is not a valid palette file."),
              std::string::npos);
    EXPECT_NE(FatalOf([] {
                  Texture tTexture{};
                  Texture_Load("missing.tex", &tTexture, nullptr);
              }).find("Failed to load resource: 'missing.tex'"),
              std::string::npos);
}

// Chunked texture data: a 20-byte header, then chunks of {id, size, alignment, next}.
std::string Chunk(const char* zId, const std::string& zData, uint32 nAlign, bool isLast) {
    std::string z = zId;
    Put32(&z, (uint32)zData.size());
    Put32(&z, nAlign);
    // The next chunk begins at a multiple of four bytes, while the size field keeps the unpadded
    // length: 5 data bytes give (16 + 5 + 3) & ~3 = 24. The last chunk stores 0 here but is padded
    // all the same.
    uint32 nNext = (uint32)(16 + zData.size() + 3) & ~3u;
    Put32(&z, isLast ? 0 : nNext);
    z += zData;
    z.resize(nNext, '\0');
    return z;
}
std::string Chunks(const std::string& zBody, uint32 nAlign = 4) {
    std::string z = "RGXF";
    // The total counts the 20 header bytes as well as the body.
    Put32(&z, (uint32)(20 + zBody.size()));
    Put32(&z, nAlign);
    Put32(&z, 0);
    z += "TNOF";
    return z + zBody;
}
std::string Texh(int nWidth, int nHeight) {
    std::string z;
    Put32(&z, TEXFORMAT_8888);
    Put32(&z, 0);
    Put32(&z, 0);
    Put16(&z, 5);
    Put16(&z, (uint32)nWidth);
    Put16(&z, (uint32)nHeight);
    Put16(&z, 32);  // bits per pixel
    Put16(&z, 0);
    Put16(&z, (uint32)nWidth);
    return z;
}

TEST_F(TexFileTest, ChunkWalkerCountsPairsAndStopsOnDamage) {
    const std::string zPair = Chunk("HXET", Texh(2, 1), 4, false) + Chunk("YDOB", std::string(8, '\x22'), 4, false);
    // A texture counts when its HXET chunk is followed by a YDOB chunk; damage makes the count 0
    // and sets the error. Cutting at 40 bytes leaves the 20-byte file header, the 16-byte chunk
    // header and 4 of the chunk's 24 data bytes.
    struct Case {
        const char* zName;
        std::string zData;
        int32 nCount;
        int isError;
    } atCases[] = {
        {"two pairs", Chunks(zPair + Chunk("HXET", Texh(2, 1), 4, false) + Chunk("YDOB", std::string(8, 1), 4, true)), 2, 0},
        {"other chunks skipped", Chunks(Chunk("HTNF", "abcd", 4, false) + zPair + Chunk("FMNA", "", 4, true)), 1, 0},
        {"alignment not a power of two", Chunks(zPair, 3), 0, 1},
        {"header without body", Chunks(Chunk("HXET", Texh(2, 1), 4, true)), 0, 1},
        {"chunk past the data", Chunks(zPair).substr(0, 40), 0, 1},
        {"chunk alignment above the data's", Chunks(Chunk("HXET", Texh(2, 1), 8, true)), 0, 1},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        // The error is kept outside the call, so it is cleared first; otherwise one case's damage
        // could be taken for the next one's.
        Texture_ClearError();
        EXPECT_EQ(Texture_CountChunks(c.zData.data(), (int32)c.zData.size()), c.nCount);
        EXPECT_EQ(Texture_GetError(), c.isError);
    }
    std::string zData = Chunks(zPair + Chunk("HXET", Texh(2, 1), 4, false) + Chunk("YDOB", std::string(8, 1), 4, true));
    Texture atTexture[2]{};
    // The data holds two pairs but the limit is 1, so the second array element must stay zero. The
    // 0x22 checked below is the last byte of the first pair's pixels.
    EXPECT_EQ(Texture_LoadChunks(zData.data(), (int32)zData.size(), atTexture, 1, nullptr), 1);
    EXPECT_EQ(atTexture[0].nWidth, 2);
    EXPECT_EQ(atTexture[0].nBytesPerRow, 8);
    EXPECT_EQ(atTexture[0].nFlags, (uint32)TEXTURE_NOCOMPRESS);
    EXPECT_EQ(atTexture[0].pxPixels[7], 0x22);
    EXPECT_EQ(atTexture[1].nWidth, 0);
    Texture_Free(&atTexture[0]);
}

TEST_F(TexFileTest, SizesOfSixteenBitWordsMultipliedAreRefusedNotWrapped) {
    // Rows of 65535 pixels of 65535 bytes each in a version-11 file.
    ScratchFolder::Put("wide.tex", Tex11(TEXFORMAT_8888, 0, 0, 65535, 65535, 65535, std::string(64, '\0')));
    Texture t{};
    // A row would be 65535 * 65535 = 4294836225 bytes. In a signed 32-bit integer that becomes
    // -131071, which a plain check against the size of the data would let through.
    EXPECT_EQ(Texture_Load("wide.tex", &t, nullptr), 0);
    EXPECT_EQ(t.pxPixels, nullptr);
    EXPECT_FALSE(ErrorCapture::Warnings().empty());
    // A font texture header of 65535 pixels of 65535 bits a row.
    std::string zHeader = Texh(65535, 65535);
    // Bytes 18 and 19 are the bits per pixel, which Texh sets to 32; bytes 22 and 23 are the row
    // width and hold 0xFFFF already.
    zHeader[18] = zHeader[19] = zHeader[22] = zHeader[23] = '\xFF';
    std::string zData = Chunks(Chunk("HXET", zHeader, 4, false) + Chunk("YDOB", std::string(8, 1), 4, true));
    Texture atTexture[1]{};
    EXPECT_EQ(Texture_LoadChunks(zData.data(), (int32)zData.size(), atTexture, 1, nullptr), 0);
    EXPECT_EQ(atTexture[0].pxPixels, nullptr);
}

TEST_F(TexFileTest, SwitchesAndGlobals) {
    std::vector<uint8> an(16, 0);
    Texture_SetCompression(0);
    Texture tTexture{};
    Texture_Alloc(&tTexture, nullptr, 8, 2, 2, TEXFORMAT_8888, 0, TEXTURE_MIPMAP, an.data());
    // The call passes TEXTURE_MIPMAP alone; the high bit is added by the allocation.
    EXPECT_EQ(tTexture.nFlags, 0x08000001u);
    Texture_Free(&tTexture);
    EXPECT_EQ(Texture_GetTMUs(), 1);
    EXPECT_EQ(Texture_GetActiveTMU(), 0);
    Render_SetFog(-0.5f, 0.5f, 2.0f, 20000.0f);
    float r, g, b;
    Render_GetFogColour(&r, &g, &b);
    // Colour channels are clamped to 0..1, so -0.5 becomes 0 and 2.0 becomes 1. The distance is
    // clamped as well, from 20000 to 16384.
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(Render_GetFogDistance(), 16384.0f);
    Texture_AddStats(TEXTURE_STAT_LIGHTMAP, 2, 100);
    int32 nCount, nBytes;
    Texture_GetStats(TEXTURE_STAT_LIGHTMAP, &nCount, &nBytes);
    // The statistics are running totals that other textures may have added to, so just a lower
    // bound can be checked.
    EXPECT_GE(nCount, 2);
    EXPECT_GE(nBytes, 100);
}

}  // namespace
