// Palettes and colour reduction, run as converter scripts through the front end: reductions of
// pictures of 200 and 1,000 colours read back by ImageMagick, palette files and ROM palette
// blocks byte for byte per output mode, remap ranges, refused colour counts, and the
// transparency switch that a reduction leaves off for the rest of the script.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "converter_fixture.h"
#include "converter_tools.h"
#include "support/scratch_folder.h"

namespace {

using FindPaletteTest = ConverterTest;

std::string Le32(uint32 n) {
    std::string z;
    for (int i = 0; i < 4; i++) z += (char)((n >> (8 * i)) & 255);
    return z;
}

// A palette file: header of version 3, 0, 3, 256 entries 0xAARRGGBB.
std::string PaletteFile(const std::vector<uint32>& anEntries) {
    std::string z = "VARK" + Le32(3) + Le32(0) + Le32(3);
    for (int i = 0; i < 256; i++) z += Le32(i < (int)anEntries.size() ? anEntries[i] : 0);
    return z;
}

// An HSI raw paletted picture of one row.
std::string HsiMapped(const std::vector<uint32>& anRGB, const std::vector<uint8>& anIndex) {
    std::string z("mhwanh\0\4", 8);
    z += (char)(anIndex.size() >> 8);
    z += (char)(anIndex.size() & 255);
    z += std::string("\0\1", 2);
    z += (char)(anRGB.size() >> 8);
    z += (char)(anRGB.size() & 255);
    z += std::string(18, '\0');
    for (uint32 n : anRGB) z += std::string{(char)(n >> 16), (char)(n >> 8), (char)n};
    return z + std::string(anIndex.begin(), anIndex.end());
}

// A colour-mapped Targa file as our writer makes it (256 entries of B, G, R, A, rows bottom
// up): its palette as 0xAARRGGBB and its indices, rows top to bottom.
struct MappedTga {
    std::vector<uint32> anPalette;
    std::vector<uint8> anIndex;
};
MappedTga ReadMappedTga(const std::string& zData) {
    MappedTga t;
    if (zData.size() < 18 + 1024 || zData[1] != 1) return t;
    int nWidth = (uint8)zData[12] | (uint8)zData[13] << 8, nHeight = (uint8)zData[14] | (uint8)zData[15] << 8;
    for (int i = 0; i < 256; i++) {
        const uint8* pn = reinterpret_cast<const uint8*>(zData.data()) + 18 + i * 4;
        t.anPalette.push_back((uint32)pn[3] << 24 | (uint32)pn[2] << 16 | (uint32)pn[1] << 8 | pn[0]);
    }
    for (int nY = nHeight - 1; nY >= 0; nY--)
        for (int nX = 0; nX < nWidth; nX++) t.anIndex.push_back((uint8)zData[18 + 1024 + nY * nWidth + nX]);
    return t;
}

// Pictures of n distinct colours (n pixels, 20 a row), written by the imaging library.
const char* const MAKE_FIXTURES =
    "from PIL import Image\n"
    "def make(n, name):\n"
    "    im = Image.new('RGB', (20, n // 20))\n"
    "    im.putdata([((i % 10) * 25, (i // 10 % 10) * 25, (i // 100) * 25) for i in range(n)])\n"
    "    im.save(name)\n"
    "make(200, 'c200.tga')\n"
    "make(1000, 'c1000.tga')\n";

TEST_F(FindPaletteTest, PicturesOf200And1000ColoursAreReduced) {
    bool isOk = false;
    std::string zOut = RunPythonFile(MAKE_FIXTURES, &isOk);
    ASSERT_TRUE(isOk) << "python3-pil is needed (scripts/setup.sh installs it): " << zOut;
    zOut = RunZarvel(
        "ReduceColours(\"c200.tga\", \"r200.tga\");\n"
        "ReduceColours(\"c1000.tga\", \"r1000_256.tga\", 256);\n"
        "ReduceColours(\"c1000.tga\", \"r1000_16.tga\", 16);\n"
        "ReduceColours(\"c1000.tga\", \"r1000_1.tga\", 1);\n"
        "zvTest(Transparency);\n",
        &isOk);
    EXPECT_TRUE(isOk) << zOut;
    // The reduction switched transparency off, and it stays off for the rest of the script.
    EXPECT_NE(zOut.find("\n0\r\n"), std::string::npos) << zOut;
    EXPECT_NE(zOut.find("Total colours: 1000"), std::string::npos) << zOut;
    EXPECT_NE(zOut.find("No reduction neccessary."), std::string::npos) << zOut;

    // 200 colours into 256 keep their colours; the entries after them are 0.
    std::string zSource = RunPython(std::string(PIL_DUMP) + "dump(\"c200.tga\")\n", &isOk);
    EXPECT_EQ(ReadWithImageMagick("r200.tga", &isOk) + "\n", zSource);
    MappedTga t200 = ReadMappedTga(Get("r200.tga"));
    ASSERT_EQ(t200.anPalette.size(), 256u);
    EXPECT_EQ(std::set<uint32>(t200.anPalette.begin() + 200, t200.anPalette.end()), std::set<uint32>{0});
    EXPECT_EQ(std::set<uint8>(t200.anIndex.begin(), t200.anIndex.end()).size(), 200u);

    struct Case {
        const char* zName;
        size_t nColours;
    } atCase[] = {{"r1000_256.tga", 256}, {"r1000_16.tga", 16}, {"r1000_1.tga", 1}};
    for (const Case& tCase : atCase) {
        MappedTga t = ReadMappedTga(Get(tCase.zName));
        ASSERT_EQ(t.anPalette.size(), 256u) << tCase.zName;
        // Every index names a picked entry (the error diffusion may leave some unused).
        std::set<uint8> anIndices(t.anIndex.begin(), t.anIndex.end());
        EXPECT_LE(anIndices.size(), tCase.nColours) << tCase.zName;
        EXPECT_LT(*anIndices.rbegin(), tCase.nColours) << tCase.zName;
        // Entries after the picked ones are green with no alpha.
        if (tCase.nColours < 256) {
            EXPECT_EQ(std::set<uint32>(t.anPalette.begin() + tCase.nColours, t.anPalette.end()),
                      std::set<uint32>{0x0000FF00})
                << tCase.zName;
        }
        // ImageMagick sees only palette colours.
        std::istringstream tPixels(ReadWithImageMagick(tCase.zName, &isOk));
        std::set<uint32> anSeen;
        for (std::string zWord; tPixels >> zWord;) anSeen.insert((uint32)std::stoul(zWord, nullptr, 16));
        EXPECT_EQ(anSeen.size(), anIndices.size()) << tCase.zName;
        for (uint32 n : anSeen) EXPECT_NE(std::find(t.anPalette.begin(), t.anPalette.end(), n), t.anPalette.end());
    }
    // The first pick is the most frequent colour: all equal here, so the first bucket, black.
    EXPECT_EQ(ReadMappedTga(Get("r1000_1.tga")).anPalette[0], 0xFF000000u);
}

TEST_F(FindPaletteTest, ColourCountsOutsideOneTo256AreRefused) {
    Put("one.hsi", HsiMapped({0x102030}, {0}));
    bool isOk = true;
    std::string zOut = RunZarvel(
        "ReduceColours(\"one.hsi\", \"a.tga\", 0);\n"
        "ReduceColours(\"one.hsi\", \"b.tga\", 257);\n"
        "ReduceColours(\"one.hsi\");\n"
        "BeginPalette(\"p.pal\", 300);\n"
        "AddPaletteImage(\"one.hsi\");\n"
        "EndPalette();\n"
        "BeginPalette();\n",
        &isOk);
    EXPECT_FALSE(isOk);
    for (const char* zError :
         {"ReduceColours(): Unable to reduce an image to 0 colours!", "ReduceColours(): Unable to reduce an image to 257 colours!",
          "ReduceColours(): Too few arguments.", "BeginPalette(): Unable to reduce an image to 300 colours!",
          "EndPalette(): No colour count given for the palette.", "BeginPalette(): Must have a filename for the palette.",
          "Total errors: 6"})
        EXPECT_NE(zOut.find(zError), std::string::npos) << zError << "\n" << zOut;
    EXPECT_FALSE(std::filesystem::exists("a.tga"));
    EXPECT_FALSE(std::filesystem::exists("b.tga"));
    EXPECT_FALSE(std::filesystem::exists("p.pal"));
}

TEST_F(FindPaletteTest, PaletteFilesAndRomBlocksAreWrittenByteForByte) {
    // Four colours; the palette takes them in the order of their packed values.
    Put("four.hsi", HsiMapped({0xFF0000, 0x000000, 0x00FF00, 0x0000FF}, {0, 1, 2, 3, 3}));
    bool isOk = false;
    std::string zOut = RunZarvel(
        "BeginPalette(\"four.pal\", 4);\n"
        "AddPaletteImage(\"four.hsi\");\n"
        "EndPalette();\n"
        "ConversionMode = Palette8;\n"
        "MakePalette(\"four.hsi\", \"glide.rom\");\n"
        "OutputMode = Dreamcast;\n"
        "MakePalette(\"four.hsi\", \"dreamcast.rom\");\n"
        "OutputMode = PSX;\n"
        "SemiTransparency = 0;\n"
        "Transparency = 1;\n"
        "TransparentColour = 3;\n"
        "MakePalette(\"four.hsi\", \"psx8.rom\");\n"
        "ConversionMode = Palette4;\n"
        "SemiTransparency = 1;\n"
        "MakePalette(\"four.hsi\", \"psx4.rom\");\n",
        &isOk);
    EXPECT_TRUE(isOk) << zOut;
    std::vector<uint32> anPicked = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    EXPECT_EQ(Get("four.pal"), PaletteFile(anPicked));

    std::string zGlide = "VARK" + Le32(3) + Le32(0) + Le32(1);
    for (uint32 n : {0xFF0000u, 0x000000u, 0x00FF00u, 0x0000FFu}) zGlide += Le32(n);
    zGlide += std::string(252 * 4, '\0');
    EXPECT_EQ(Get("glide.rom"), zGlide);
    // The console block carries the current palette, as a palette file does.
    EXPECT_EQ(Get("dreamcast.rom"), "VARK" + Le32(3) + Le32(0) + Le32(1) + PaletteFile(anPicked).substr(16));
    // 16-bit entries: black becomes 0x8000, the transparent index 0, the empty entries 0x8000.
    std::string zPsx8 = "VARK" + Le32(3) + Le32(0) + Le32(1);
    for (uint32 n : {0x001Fu, 0x8000u, 0x03E0u, 0x0000u}) zPsx8 += Le32(n).substr(0, 2);
    for (int i = 4; i < 256; i++) zPsx8 += Le32(0x8000).substr(0, 2);
    EXPECT_EQ(Get("psx8.rom"), zPsx8);
    // With semi-transparency every one of the 16 entries has bit 15.
    std::string zPsx4 = "VARK" + Le32(3) + Le32(0) + Le32(0);
    for (uint32 n : {0x801Fu, 0x8000u, 0x83E0u, 0xFC00u}) zPsx4 += Le32(n).substr(0, 2);
    for (int i = 4; i < 16; i++) zPsx4 += Le32(0x8000).substr(0, 2);
    EXPECT_EQ(Get("psx4.rom"), zPsx4);

    // An output mode the block has no form for; and an image without a palette.
    Put("rgb.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\1\2\3", 21));
    // The target is written through a temporary file: a failure keeps the old one.
    Put("rgb.rom", "old");
    std::filesystem::last_write_time("rgb.rom", std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
    zOut = RunZarvel(
        "ConversionMode = ARGB1555;\n"
        "MakePalette(\"four.hsi\", \"illegal.rom\");\n"
        "OutputMode = PC_Software;\n"
        "MakePalette(\"four.hsi\", \"soft.rom\");\n"
        "MakePalette(\"rgb.tga\", \"rgb.rom\");\n",
        &isOk);
    EXPECT_NE(zOut.find("WriteROMPalette(): Unknown or unsupported output mode."), std::string::npos) << zOut;
    // A conversion mode the block has no entries for: the header alone.
    EXPECT_NE(zOut.find("WriteROMPalette(): Illegal conversion mode."), std::string::npos) << zOut;
    EXPECT_EQ(Get("illegal.rom"), "VARK" + Le32(3) + Le32(0) + Le32(2));
    EXPECT_NE(zOut.find("MakeCLUT(): Image 'LOCAL:rgb.tga' is of unsupported type."), std::string::npos) << zOut;
    EXPECT_EQ(Get("rgb.rom"), "old");
    EXPECT_EQ(ScratchFolder::Names(".", "rgb.rom"), std::vector<std::string>{"rgb.rom"});

    // A palette file newer than the first image is loaded, and the images are not read.
    // (The image is no picture at all: reading it would be an error.)
    Put("old.hsi", "not a picture");
    auto tNow = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time("old.hsi", tNow - std::chrono::hours(2));
    Put("four.pal", PaletteFile({0xFF123456}));
    zOut = RunZarvel(
        "BeginPalette(\"four.pal\", 4);\n"
        "AddPaletteImage(\"old.hsi\");\n"
        "EndPalette();\n"
        "RemapImage(\"four.hsi\", \"remapped.tga\");\n",
        &isOk, "-Verbosity=5");
    EXPECT_TRUE(isOk) << zOut;
    EXPECT_NE(zOut.find("File 'LOCAL:four.pal' is up-to-date."), std::string::npos) << zOut;
    EXPECT_EQ(ReadMappedTga(Get("remapped.tga")).anPalette[0], 0xFF123456u);
    EXPECT_EQ(Get("four.pal"), PaletteFile({0xFF123456}));
}

TEST_F(FindPaletteTest, RemapUsesItsRangeAndLoadPaletteItsFirstEntry) {
    std::vector<uint32> anLow, anHigh;
    for (int i = 0; i < 256; i++) {
        anLow.push_back(0xFF000000u | (uint32)std::min(i * 8, 255) << 16);
        anHigh.push_back(0xFF000000u | (uint32)i);
    }
    Put("low.pal", PaletteFile(anLow));
    Put("high.pal", PaletteFile(anHigh));
    std::vector<uint32> anRGB;
    std::vector<uint8> anIndex;
    // One red a bucket of the remap's cache.
    for (int i = 0; i < 32; i++) {
        anRGB.push_back((uint32)(i * 8) << 16);
        anIndex.push_back((uint8)i);
    }
    Put("ramp.hsi", HsiMapped(anRGB, anIndex));
    bool isOk = false;
    std::string zOut = RunZarvel(
        "Dither = 0;\n"
        "RemapImage(\"ramp.hsi\", \"none.tga\");\n"
        "LoadPalette(\"low.pal\");\n"
        "RemapImage(\"ramp.hsi\", \"range.tga\", 5, 10);\n"
        "RemapImage(\"ramp.hsi\", \"reversed.tga\", 10, 5);\n"
        "LoadPalette(\"high.pal\", 128);\n"
        "RemapImage(\"ramp.hsi\", \"mixed.tga\");\n"
        "LoadPalette(\"high.pal\", 257);\n",
        &isOk);
    EXPECT_NE(zOut.find("RemapImage(): No palette loaded."), std::string::npos) << zOut;
    EXPECT_NE(zOut.find("RemapImage(): Cannot remap to negative range. Using default."), std::string::npos) << zOut;
    EXPECT_NE(zOut.find("LoadPalette(): First entry 257 is outside 0 to 256."), std::string::npos) << zOut;
    EXPECT_FALSE(std::filesystem::exists("none.tga"));
    MappedTga tRange = ReadMappedTga(Get("range.tga"));
    EXPECT_EQ(std::set<uint8>(tRange.anIndex.begin(), tRange.anIndex.end()), (std::set<uint8>{5, 6, 7, 8, 9}));
    // Reversed: from 10 up to the last entry.
    MappedTga tReversed = ReadMappedTga(Get("reversed.tga"));
    EXPECT_EQ(*std::min_element(tReversed.anIndex.begin(), tReversed.anIndex.end()), 10);
    EXPECT_EQ(*std::max_element(tReversed.anIndex.begin(), tReversed.anIndex.end()), 31);
    // Entries 0 to 127 from the first file, 128 to 255 from the second.
    MappedTga tMixed = ReadMappedTga(Get("mixed.tga"));
    ASSERT_EQ(tMixed.anPalette.size(), 256u);
    EXPECT_EQ(tMixed.anPalette[127], anLow[127]);
    EXPECT_EQ(tMixed.anPalette[128], anHigh[128]);
}

}  // namespace
