// Texture sets: sets written by the converter's sprite writer (version 9, with and without a
// palette) and their older version 7 form (40-byte records), read into textures; damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "support/targa_file.h"
#include "world/textureset.h"

namespace {

uint32 Get32(const std::string& z, size_t n) {
    return (uint32)(uint8)z[n] | (uint32)(uint8)z[n + 1] << 8 | (uint32)(uint8)z[n + 2] << 16 | (uint32)(uint8)z[n + 3] << 24;
}
uint32 Get16(const std::string& z, size_t n) { return (uint32)(uint8)z[n] | (uint32)(uint8)z[n + 1] << 8; }
void Put32(std::string* z, size_t n, uint32 v) {
    for (int i = 0; i < 4; i++) (*z)[n + i] = (char)(v >> (8 * i));
}

// The version 7 form of a version 9 set: 40-byte records with 32-bit sizes and no format, every
// offset behind the records moved by 8 bytes a record.
std::string ToVersion7(const std::string& z9) {
    uint32 n = Get32(z9, 32), nGrow = 8 * n;
    std::string z7 = z9.substr(0, 48);
    Put32(&z7, 4, 7);
    if (Get32(z9, 24)) Put32(&z7, 24, Get32(z9, 24) + nGrow);
    for (uint32 i = 0; i < n; i++) {
        size_t r = 48 + 32 * i;
        std::string t(40, '\0');
        if (i == 0) Put32(&t, 0, Get32(z9, 48));  // the set's format word
        Put32(&t, 4, Get32(z9, r + 4) + nGrow);
        Put32(&t, 8, Get16(z9, r + 12));
        Put32(&t, 12, Get16(z9, r + 14));
        Put32(&t, 16, Get16(z9, r + 16));
        z7 += t;
    }
    return z7 + z9.substr(48 + 32 * (size_t)n);
}

class TextureSetTest : public ::testing::Test {
protected:
    ErrorCapture tCapture;
    ScratchFolder tFolder;
    void SetUp() override {
        ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));  // the files and resources among the systems
        tCapture.Install();  // the start-up installs the program's own handlers
        // Two 8 by 4 pictures of 24 bits.
        for (int k = 0; k < 2; k++) {
            std::string z = TargaFileHeader(2, 0, 0, 0, 0, 8, 4, 24, 0);
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 8; x++) z += std::string{(char)(k ? 200 : x * 30), (char)(y * 60), (char)(k ? x * 30 : 200)};
            ScratchFolder::Put(k ? "B.tga" : "A.tga", z);
        }
    }
    void TearDown() override { StartupPrefix::Stop(); }
    // Converts the two pictures into one set; the converter's log on failure, else "".
    static std::string Convert(const std::string& zTarget, const std::string& zOptions) {
        ScratchFolder::Put("set.qsc", "Dither = 0;\nEqualTileCheck = 0;\nNewAnim(\"" + zTarget +
                                          "\");\nAddAnimFrame(\"A.tga\", 1);\nAddAnimFrame(\"B.tga\", 2);\nMakeAnim();\n");
        std::string zCommand = std::string(ZUL_ZARVEL) + " " + zOptions + " set.qsc >zarvel.log 2>&1";
        if (system(zCommand.c_str()) != 0) return ScratchFolder::Get("zarvel.log");
        return File_Exists(zTarget.c_str()) ? "" : ScratchFolder::Get("zarvel.log");
    }
};

}  // namespace

TEST_F(TextureSetTest, ConvertedSetsOfBothVersionsGiveTheirTextures) {
    ASSERT_EQ(Convert("plain.tex", ""), "");
    std::string z9 = ScratchFolder::Get("plain.tex");
    ASSERT_GE(z9.size(), 52u);
    ScratchFolder::Put("plain7.tex", ToVersion7(z9));
    uint32 nFormat = Get32(z9, 48);  // what the converter wrote the pixels in (ARGB1555)
    ASSERT_EQ(nFormat, (uint32)TEXFORMAT_1555);
    // The version 7 set without a palette takes the set's pixel format, not the palette value 2
    // (the same here); a set written in 8888 tells the two apart.
    std::string z8888 = ToVersion7(z9);
    Put32(&z8888, 48, TEXFORMAT_8888);
    for (size_t r = 48; r < 48 + 80; r += 40) Put32(&z8888, r + 12, 4);  // 16-byte rows hold 4 such pixels
    ScratchFolder::Put("argb7.tex", z8888);
    struct Case {
        const char* zFile;
        int32 nFormat, nWidth;
    } atCases[] = {{"plain.tex", TEXFORMAT_1555, 8}, {"plain7.tex", TEXFORMAT_1555, 8}, {"argb7.tex", TEXFORMAT_8888, 4}};
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zFile);
        TextureSet* ptSet = TextureSet_Load(c.zFile);
        ASSERT_NE(ptSet, nullptr);
        EXPECT_EQ(ptSet->nTextures, 2);
        EXPECT_EQ(ptSet->nPaletteValue, TEXTURESET_NO_PALETTE_VALUE);
        EXPECT_EQ(ptSet->ptPalette, nullptr);
        for (int32 i = 0; i < 2; i++) {
            const Texture* t = TextureSet_GetTexture(ptSet, i);
            EXPECT_EQ(t->nWidth, c.nWidth);
            EXPECT_EQ(t->nHeight, 4);
            EXPECT_EQ(t->nBytesPerRow, 16);
            EXPECT_EQ(t->nFormat, c.nFormat);
            EXPECT_EQ(t->nFlags & TEXTURESET_TEXTURE_FLAGS, TEXTURESET_TEXTURE_FLAGS);
        }
        // The file read for the set is not kept.
        EXPECT_FALSE(Resource_IsLoaded(c.zFile));
        TextureSet_Free(ptSet);
    }
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

TEST_F(TextureSetTest, VersionNineTexturesKeepTheirOwnFormatAndAPaletteIsShared) {
    // A version 9 record's format is its own: a set whose second texture says 8888.
    ASSERT_EQ(Convert("plain.tex", ""), "");
    std::string z = ScratchFolder::Get("plain.tex");
    Put32(&z, 48 + 32 + 8, TEXFORMAT_8888);
    z[48 + 32 + 14] = 4;  // its 16-byte rows hold 4 such pixels
    TextureSet* ptSet = TextureSet_Parse(z.data(), (int32)z.size(), nullptr, 0);
    ASSERT_NE(ptSet, nullptr);
    EXPECT_EQ(ptSet->atTexture[0].nFormat, TEXFORMAT_1555);
    EXPECT_EQ(ptSet->atTexture[1].nFormat, TEXFORMAT_8888);
    TextureSet_Free(ptSet);
    // A palette block: its value is the set's, and a version 7 set's format.
    std::string zBlock(16 + 1024, '\0');
    memcpy(&zBlock[0], "VARK", 4);
    Put32(&zBlock, 12, TEXFORMAT_INDEX8);
    std::string z7 = ToVersion7(ScratchFolder::Get("plain.tex"));
    Put32(&z7, 24, (uint32)z7.size());
    z7 += zBlock;
    ptSet = TextureSet_Parse(z7.data(), (int32)z7.size(), nullptr, 0);
    ASSERT_NE(ptSet, nullptr);
    EXPECT_NE(ptSet->ptPalette, nullptr);
    EXPECT_EQ(ptSet->nPaletteValue, TEXFORMAT_INDEX8);
    EXPECT_EQ(ptSet->atTexture[1].nFormat, TEXFORMAT_INDEX8);
    TextureSet_Free(ptSet);
}

TEST_F(TextureSetTest, KeptResourcesAreReusedAndDamagedFilesRefused) {
    ASSERT_EQ(Convert("plain.tex", ""), "");
    std::string z = ScratchFolder::Get("plain.tex");
    // A set kept in memory (as a block of a resource file is) is read from there and stays.
    std::vector<char> axKept(z.begin(), z.end());
    Resource_AddROM("kept.tex", (int32)axKept.size(), axKept.data());
    TextureSet* ptSet = TextureSet_Load("kept.tex");
    EXPECT_EQ(ptSet->nTextures, 2);
    EXPECT_TRUE(Resource_IsLoaded("kept.tex"));
    TextureSet_Free(ptSet);
    Resource_UnloadROM("kept.tex");
    auto Damaged = [&](size_t nAt, uint32 nValue) {
        std::string t = z;
        Put32(&t, nAt, nValue);
        return t;
    };
    struct Case {
        const char* zWhat;
        std::string zData;
    } atCases[] = {
        {"too short", z.substr(0, 40)},
        {"another magic", "KRAV" + z.substr(4)},
        {"version 8", Damaged(4, 8)},
        {"more records than bytes", Damaged(32, 0x10000000)},
        {"pixels past the end", Damaged(48 + 4, (uint32)z.size() - 8)},
        {"an unknown format", Damaged(48 + 8, 0xfc000002)},
        {"rows shorter than the width", Damaged(48 + 12, 0x00080008)},  // 8 bytes for 8 pixels of 2
        {"palette past the end", Damaged(24, (uint32)z.size() - 100)},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zWhat);
        char zError[128] = "";
        EXPECT_EQ(TextureSet_Parse(c.zData.data(), (int32)c.zData.size(), zError, (int32)sizeof(zError)), nullptr);
        EXPECT_NE(zError[0], 0);
    }
    // Through the loader: the messages the program ends with.
    ScratchFolder::Put("bad.tex", Damaged(4, 8));
    EXPECT_THROW(TextureSet_Load("bad.tex"), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Texture file not of required type: 'bad.tex'."), std::string::npos);
}
