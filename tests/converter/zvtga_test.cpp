// Targa files: the reader over every kind it accepts and every damaged file it must refuse, the
// writer, the commands, and both directions checked against an independent reader and writer
// (Python's imaging library, run as a separate program).
#include "converter/zvtga.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "converter/zvgfximage.h"
#include "converter/zvsettings.h"
#include "converter_fixture.h"
#include "converter_tools.h"
#include "support/file_size_limit.h"

namespace {

using ZvTgaTest = ConverterTest;
namespace fs = std::filesystem;

// A Targa file built field by field.
struct Tga {
    // The defaults describe an uncompressed 24-bit image of one pixel, stored bottom-up; a test
    // changes just the fields it is about.
    uint8 nCoMapType = 0, nType = 2;
    uint16 nFirst = 0, nLength = 0;
    uint8 nCoSize = 0;
    uint16 nWidth = 1, nHeight = 1;
    uint8 nPixelSize = 24, nDescriptor = 0;
    std::string zID, zMap, zPixels;

    // Writes the 18-byte header, then the ID, colour map and pixels. Nothing checks that the
    // fields agree with the data, which is what lets the tests build damaged files.
    std::string Bytes() const {
        std::string z;
        // Words are stored low byte first: 383 (0x017F) becomes 7F 01.
        auto Word = [&z](uint16 n) {
            z += (char)(n & 255);
            z += (char)(n >> 8);
        };
        // The ID length is taken from zID itself, so a header with a false length has to be
        // patched afterwards, as the "id field" case does.
        z += (char)zID.size();
        z += (char)nCoMapType;
        z += (char)nType;
        Word(nFirst);
        Word(nLength);
        z += (char)nCoSize;
        // The two zero words are the image origin, x and y.
        Word(0);
        Word(0);
        Word(nWidth);
        Word(nHeight);
        z += (char)nPixelSize;
        z += (char)nDescriptor;
        return z + zID + zMap + zPixels;
    }
};

// Targa stores blue first: 0x112233 becomes 33 22 11. The brace list keeps zero bytes, which a C
// string would end at.
std::string BGR(uint32 nRGB) {
    return std::string{(char)(nRGB & 255), (char)((nRGB >> 8) & 255), (char)((nRGB >> 16) & 255)};
}
std::string BGRA(uint32 nARGB) { return BGR(nARGB) + (char)(nARGB >> 24); }

// The image's pixels as 0xAARRGGBB, rows top to bottom.
std::vector<uint32> Pixels(const GfxImage& tImage) {
    std::vector<uint32> t;
    for (int32 nY = 0; nY < tImage.nHeight; nY++)
        for (int32 nX = 0; nX < tImage.nWidth; nX++) t.push_back(GfxImage_GetPixelARGB(&tImage, nX, nY));
    return t;
}

// Reads zPath with zvReadTGA; the pixels, or an empty vector when it failed.
std::vector<uint32> Read(const char* zPath, GfxImage* ptOut = nullptr) {
    // When ptOut is given and the load succeeds, the caller owns the image and must call
    // GfxImage_Free; otherwise it is freed here. On failure *ptOut is zeroed, so it holds no stale
    // pointers.
    GfxImage tImage;
    if (!GfxImage_LoadWithAlpha(&tImage, zPath)) {
        if (ptOut) memset(ptOut, 0, sizeof(*ptOut));
        return {};
    }
    std::vector<uint32> t = Pixels(tImage);
    if (ptOut) {
        *ptOut = tImage;
    } else {
        GfxImage_Free(&tImage);
    }
    return t;
}

// Opaque colours in the 0xAARRGGBB order that Pixels returns.
const uint32 R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;

TEST_F(ZvTgaTest, BottomUpAndTopDownGiveTheSameImage) {
    Tga tBottom;
    tBottom.nWidth = 2;
    tBottom.nHeight = 2;
    // Without the top-down bit the first file row is the bottom one: blue and white are stored
    // first but come out as the second row.
    tBottom.zPixels = BGR(0x0000FF) + BGR(0xFFFFFF) + BGR(0xFF0000) + BGR(0x00FF00);
    Tga tTop = tBottom;
    // Bit 0x20 marks the first file row as the top one, so the same picture needs its two rows
    // swapped in the file.
    tTop.nDescriptor = 0x20;
    tTop.zPixels = BGR(0xFF0000) + BGR(0x00FF00) + BGR(0x0000FF) + BGR(0xFFFFFF);
    Put("bottom.tga", tBottom.Bytes());
    Put("top.tga", tTop.Bytes());
    std::vector<uint32> tExpected = {R, G, B, W};
    EXPECT_EQ(Read("LOCAL:bottom.tga"), tExpected);
    EXPECT_EQ(Read("LOCAL:top.tga"), tExpected);
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

// The top bit of a packet byte marks a repeat, and the low seven bits hold the count less one:
// 0x83 repeats one pixel 4 times, 0x01 is followed by 2 raw pixels. With rows of 3, the fourth red
// pixel lands at the start of row 1.
TEST_F(ZvTgaTest, RunLengthPacketsContinueOnTheNextRow) {
    Tga tTga;
    tTga.nType = 10;
    tTga.nWidth = 3;
    tTga.nHeight = 2;
    tTga.nDescriptor = 0x20;
    // Four red pixels (one repeat packet across the row end), then two raw pixels.
    tTga.zPixels = std::string(1, (char)0x83) + BGR(0xFF0000) + std::string(1, (char)0x01) + BGR(0x00FF00) +
                   BGR(0x0000FF);
    Put("rle.tga", tTga.Bytes());
    EXPECT_EQ(Read("LOCAL:rle.tga"), (std::vector<uint32>{R, R, R, R, G, B}));
    // A packet that runs past the image's last pixel fills the image and stops there.
    tTga.nWidth = 2;
    tTga.nHeight = 1;
    // 0xFF asks for 128 pixels where the image has 2. The first packet fills both with green, and
    // the blue packet after it must leave no trace.
    tTga.zPixels = std::string(1, (char)0xFF) + BGR(0x00FF00) + std::string(1, (char)0xFF) + BGR(0x0000FF);
    Put("long.tga", tTga.Bytes());
    EXPECT_EQ(Read("LOCAL:long.tga"), (std::vector<uint32>{G, G}));
}

TEST_F(ZvTgaTest, ColourMapWithAlphaBringsItsOwnAlpha) {
    Tga tTga;
    tTga.nType = 1;
    tTga.nCoMapType = 1;
    tTga.nLength = 2;
    tTga.nCoSize = 32;
    tTga.nWidth = 2;
    tTga.nPixelSize = 8;
    tTga.zMap = BGRA(0x80112233) + BGRA(0x00445566);
    // The indices are 1 then 0, so the pixels come out in the reverse order of the map. The
    // explicit length keeps the zero byte.
    tTga.zPixels = std::string("\x01\x00", 2);
    Put("map32.tga", tTga.Bytes());
    GfxImage tImage;
    // The alpha of a 32-bit entry is used as it stands: 0x00445566 is fully transparent and still
    // keeps its colour.
    EXPECT_EQ(Read("LOCAL:map32.tga", &tImage), (std::vector<uint32>{0x00445566, 0x80112233}));
    EXPECT_EQ(tImage.isAlphaFromImage, 1);
    GfxImage_Free(&tImage);

    // With 24-bit entries the transparency settings decide: colour 0 (black) is transparent.
    tTga.nCoSize = 24;
    tTga.zMap = BGR(0x000000) + BGR(0x445566);
    Put("map24.tga", tTga.Bytes());
    EXPECT_EQ(Read("LOCAL:map24.tga", &tImage), (std::vector<uint32>{0xFF445566, 0x00000000}));
    EXPECT_EQ(tImage.isAlphaFromImage, 0);
    GfxImage_Free(&tImage);
    // With transparency off the same black entry comes out opaque, as 0xFF000000.
    Zarvel_nTransparency = 0;
    EXPECT_EQ(Read("LOCAL:map24.tga"), (std::vector<uint32>{0xFF445566, 0xFF000000}));
}

TEST_F(ZvTgaTest, SixteenBitPixelsAreOpaqueWhateverTheTopBit) {
    Tga tTga;
    tTga.nWidth = 2;
    tTga.nPixelSize = 16;
    // 0x7C00 is red with the top bit clear, 0x83E0 green with it set.
    tTga.zPixels = std::string("\x00\x7C\xE0\x83", 4);
    Put("p16.tga", tTga.Bytes());
    // A 5-bit channel is shifted up by three with the low bits left at zero: 31 becomes 248
    // (0xF8), not 255.
    EXPECT_EQ(Read("LOCAL:p16.tga"), (std::vector<uint32>{0xFFF80000, 0xFF00F800}));
}

TEST_F(ZvTgaTest, GreyAndInterleavedRowsLandInTheirPlaces) {
    Tga tTga;
    tTga.nType = 3;
    tTga.nPixelSize = 8;
    tTga.nWidth = 1;
    tTga.nHeight = 4;
    // Two-way interleave, top-down: file rows go to rows 0, 2, 1, 3.
    tTga.nDescriptor = 0x20 | 0x40;
    // The even rows come first in the file and then the odd ones, so 10 30 20 40 reads back as 10
    // 20 30 40 from the top.
    tTga.zPixels = std::string("\x10\x30\x20\x40", 4);
    Put("grey.tga", tTga.Bytes());
    Zarvel_nTransparency = 0;
    EXPECT_EQ(Read("LOCAL:grey.tga"), (std::vector<uint32>{0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040}));
}

// Each damaged file must give no pixels and exactly one error, with the exact text. Most cases
// start from a fresh copy of tGood, so that a single fault decides the outcome.
TEST_F(ZvTgaTest, DamagedFilesAreRefusedWithTheirReason) {
    Tga tGood;
    tGood.nWidth = 2;
    tGood.nPixelSize = 32;
    tGood.zPixels = BGRA(0xFF000000) + BGRA(0xFF000000);
    struct Case {
        const char* zWhat;
        std::string zBytes;
        const char* zError;
    };
    std::vector<Case> atCase;
    Tga t = tGood;
    t.nType = 4;
    atCase.push_back({"type", t.Bytes(), "TGA_Load(): Unknown Targa image type 4"});
    t = tGood;
    // Type 9 is the run-length form of a mapped image, while the header still says that there is
    // no colour map.
    t.nType = 9;
    atCase.push_back({"mapped without map", t.Bytes(), "TGA_Load(): Mapped image (type 9) with color map type != 1"});
    t = tGood;
    t.nCoMapType = 1;
    // The reported number is nFirst + nLength + 1: 16000 + 383 + 1 = 16384.
    t.nFirst = 16000;
    t.nLength = 383;
    t.nCoSize = 24;
    atCase.push_back({"colours", t.Bytes(), "TGA_Load(): Too many colors - 16384"});
    // Continues from the previous case, with a small map but a bad entry size. The image type is
    // still 2, so the map fields are checked even for an image that does not use them.
    t.nFirst = 0;
    t.nLength = 1;
    t.nCoSize = 12;
    atCase.push_back({"map entry size", t.Bytes(), "TGA_Load(): Unknown colormap pixel size (#2) - 12"});
    t = tGood;
    t.nPixelSize = 12;
    atCase.push_back({"pixel size", t.Bytes(), "TGA_Load(): Unknown pixel size (#2) - 12"});
    atCase.push_back({"header", tGood.Bytes().substr(0, 10), "TGA_Load(): Truncated file 'bad.tga'."});
    // The whole file is 18 + 2 * 4 = 26 bytes, so this cut loses just the last byte of the last
    // pixel.
    atCase.push_back({"pixels", tGood.Bytes().substr(0, 25), "TGA_Load(): Truncated file 'bad.tga'."});
    t = tGood;
    // 60000 * 60000 * 4 is 14.4 thousand million bytes, more than 32 bits can count. The file has
    // 8 bytes of pixels and must be refused as truncated.
    t.nWidth = 60000;
    t.nHeight = 60000;
    atCase.push_back({"huge size", t.Bytes(), "TGA_Load(): Truncated file 'bad.tga'."});
    t = tGood;
    t.nType = 10;
    // 0x80 is a repeat of a single pixel. The image is 2 wide, so the data ends where the second
    // packet should begin.
    t.zPixels = std::string(1, (char)0x80) + BGRA(0);
    atCase.push_back({"short run", t.Bytes(), "TGA_Load(): Truncated file 'bad.tga'."});
    t = tGood;
    t.nCoMapType = 1;
    t.nType = 1;
    t.nLength = 1;
    t.nCoSize = 24;
    t.zMap = BGR(0);
    // Two 16-bit indices, 0 and 65535, against a map of one entry: the first is valid and the
    // second must be caught.
    t.nPixelSize = 16;
    t.zPixels = std::string("\x00\x00\xFF\xFF", 4);
    atCase.push_back({"index", t.Bytes(), "TGA_Load(): Colour index 65535 out of range in 'bad.tga'."});
    // The first byte claims an ID of 200 bytes, but the file ends with its header.
    atCase.push_back({"id field", std::string(1, (char)200) + tGood.Bytes().substr(1, 17), "TGA_Load(): Truncated file 'bad.tga'."});
    for (const Case& tCase : atCase) {
        Put("bad.tga", tCase.zBytes);
        // Errors add up across calls; clearing them lets the count of exactly one hold for each
        // case.
        Errors().clear();
        EXPECT_TRUE(Read("LOCAL:bad.tga").empty()) << tCase.zWhat;
        ASSERT_EQ(Errors().size(), 1u) << tCase.zWhat;
        EXPECT_EQ(Errors()[0], tCase.zError) << tCase.zWhat;
    }
    Errors().clear();
    // A file that cannot be opened gets its message from another place than a damaged one, with
    // the LOCAL: prefix left out of the name.
    EXPECT_TRUE(Read("LOCAL:absent.tga").empty());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "zvReadTGA() : Failed to read file \"absent.tga\"");
}

TEST_F(ZvTgaTest, PalettedImageWrittenAndReadBackKeepsColoursAndAlpha) {
    uint8 anPalette[GFXIMAGE_PALETTE_SIZE] = {};
    const uint8 anEntries[3][4] = {{10, 20, 30, 255}, {200, 100, 50, 128}, {1, 2, 3, 0}};
    // Palette entries are red, green, blue, alpha: the second one, {200, 100, 50, 128}, must come
    // back as 0x80C86432.
    memcpy(anPalette, anEntries, sizeof(anEntries));
    GfxImage tImage;
    GfxImage_CreateEmpty(&tImage, 3, 2, ZARVEL_IMGTYPE_PALETTE8, anPalette);
    const uint8 anIndex[6] = {0, 1, 2, 2, 1, 0};
    memcpy(tImage.pxBitmap, anIndex, 6);
    EXPECT_TRUE(zvWriteTGA("LOCAL:pal.tga", &tImage));
    GfxImage_Free(&tImage);
    std::string zFile = Get("pal.tga");
    // Header, 256 map entries of 4 bytes, and one index byte for each of the 6 pixels. The full
    // map is written although just three entries are used.
    ASSERT_EQ(zFile.size(), 18u + 1024u + 6u);
    // The expected header says mapped type 1, 256 entries of 32 bits, 3 by 2 pixels of 8 bits, and
    // descriptor 0 for bottom-up rows. The explicit length is needed because the text is full of
    // zero bytes.
    EXPECT_EQ(zFile.substr(0, 18), std::string("\0\1\1\0\0\0\1\x20\0\0\0\0\3\0\2\0\x08\0", 18));
    EXPECT_EQ(Read("LOCAL:pal.tga"),
              (std::vector<uint32>{0xFF0A141E, 0x80C86432, 0x00010203, 0x00010203, 0x80C86432, 0xFF0A141E}));
}

TEST_F(ZvTgaTest, MakeTGAWritesTheTargetAndAFailureKeepsTheOldOne) {
    Tga tTga;
    tTga.nWidth = 2;
    tTga.nPixelSize = 32;
    tTga.zPixels = BGRA(0x80FF0000) + BGRA(0xFF00FF00);
    Put("in/a.tga", tTga.Bytes());
    zvSetInputPath("in");
    zvSetOutputPath("out");
    zvSetVerbosity(2);
    // The source name is joined to the input path and the target name to the output path, so
    // in/a.tga becomes out/b.tga.
    ZvTga_MakeTGA("a.tga", "b.tga");
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
    EXPECT_EQ(Messages(), "Writing TrueVision Targa file 'out/b.tga' ... done.\n");
    EXPECT_EQ(Read("LOCAL:out/b.tga"), (std::vector<uint32>{0x80FF0000, 0xFF00FF00}));

    std::string zBefore = Get("out/b.tga");
    // The header and 2 of the 8 pixel bytes: enough to be taken for a Targa file, too short to
    // load.
    Put("in/broken.tga", tTga.Bytes().substr(0, 20));
    ZvTga_MakeTGA("broken.tga", "b.tga");
    // The reader reports the damage first, then the command adds its own line, which is why the
    // second entry is checked.
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[1], "MakeTGA(): Failed to load image: 'in/broken.tga'.");
    // The load fails before the target is touched, so the earlier output must still be there byte
    // for byte.
    EXPECT_EQ(Get("out/b.tga"), zBefore);
    ZvTga_MakeTGA("", "b.tga");
    EXPECT_EQ(Errors().back(), "MakeTGA(): Error in function arguments.");
}

// One case fails when the file is opened, the other while it is written. In both the progress line
// must end in "failed." and exactly one error must name the target.
TEST_F(ZvTgaTest, ATargetThatCannotBeWrittenIsNoDoneButAnError) {
    Tga tTga;
    tTga.nWidth = 64;
    tTga.nPixelSize = 32;
    for (int i = 0; i < 64; i++) tTga.zPixels += BGRA(0x80FF0000);
    Put("in/a.tga", tTga.Bytes());
    zvSetInputPath("in");
    zvSetVerbosity(2);
    struct Case {
        const char* zOutput;
        rlim_t nFileSize;  // 0: no limit
        const char* zError;
    };
    // A folder that is a plain file, and a disk with no room for the 274 bytes.
    const Case atCase[] = {{"blocked", 0, "zvWriteTGA(): Failed to open file 'LOCAL:blocked/b.tga' for writing."},
                           {"out", 100, "zvWriteTGA(): Failed to write file 'LOCAL:out/b.tga'."}};
    Put("blocked", "a file");
    for (const Case& c : atCase) {
        Messages().clear();
        Errors().clear();
        zvSetOutputPath(c.zOutput);
        {
            // The limit object lives just for the conversion and is destroyed at the end of this
            // block, before the checks run. A limit of 0 creates no object.
            std::unique_ptr<FileSizeLimit> ptLimit;
            if (c.nFileSize) ptLimit = std::make_unique<FileSizeLimit>(c.nFileSize);
            ZvTga_MakeTGA("a.tga", "b.tga");
        }
        EXPECT_EQ(Messages(), std::string("Writing TrueVision Targa file '") + c.zOutput + "/b.tga' ... failed.\n");
        EXPECT_EQ(Errors(), std::vector<std::string>{c.zError});
    }
}

TEST_F(ZvTgaTest, MakeTGARecursiveConvertsMatchingFilesOfEveryFolder) {
    Tga tTga;
    tTga.zPixels = BGR(0x123456);
    Put("art/one.tga", tTga.Bytes());
    // The 24-bit source is 18 + 3 = 21 bytes and its 32-bit result 18 + 4 = 22, so the size
    // checked below tells whether the file was converted.
    Put("art/sub/two.TGA", tTga.Bytes());
    Put("art/sub/skip.txt", "text");
    // Files that match but do not load are passed over without a word and without an error.
    Put("art/sub/broken.tga", tTga.Bytes().substr(0, 20));
    Put("art/empty.tga", "");
    zvSetInputPath("art");
    zvSetOutputPath("out");
    Zarvel_nTransparency = 0;
    ZvTga_MakeTGARecursive("*.tga");
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
    // The streamed Errors()[0] is evaluated only when the check fails, and then the list has an
    // entry to show.
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    // 20 bytes is the size it was put with, so a file that does not load is not overwritten
    // either.
    EXPECT_EQ(Get("art/sub/broken.tga").size(), 20u);
    // The names begin with the input path, so the targets stay beside their sources.
    EXPECT_EQ(Read("LOCAL:art/one.tga"), (std::vector<uint32>{0xFF123456}));
    // "two.tga" finds "two.TGA" (names match whatever their case), which is converted in place.
    EXPECT_EQ(Get("art/sub/two.TGA").size(), 18u + 4u);
    EXPECT_FALSE(fs::exists("art/sub/skip.tga"));
}

/*
==============================================================================
AGAINST AN INDEPENDENT READER AND WRITER
==============================================================================
*/

TEST_F(ZvTgaTest, FilesOfAnIndependentWriterReadAlike) {
    // Each kind written by the imaging library; its own reading of the file is the expectation.
    std::string zProgram = std::string(PIL_DUMP) +
                           "px = [(255,0,0,255),(0,255,0,128),(0,0,255,0),(9,8,7,255),(250,250,250,255),(0,0,0,255)]\n"
                           "im = Image.new(\"RGBA\", (3, 2)); im.putdata(px)\n"
                           "im.save(\"rgba_rle_top.tga\", compression=\"tga_rle\", orientation=1)\n"
                           "im.save(\"rgba_bottom.tga\")\n"
                           "im.convert(\"RGB\").save(\"rgb_rle.tga\", compression=\"tga_rle\")\n"
                           "im.convert(\"L\").save(\"grey.tga\")\n"
                           "im.convert(\"RGB\").quantize(6).save(\"mapped_rle.tga\", compression=\"tga_rle\")\n"
                           "for n in [\"rgba_rle_top\", \"rgba_bottom\", \"rgb_rle\", \"grey\", \"mapped_rle\"]:\n"
                           "    dump(n + \".tga\")\n";
    bool isOk = false;
    // The program prints one line for each dump, in the order of its own list of names. The loop
    // below takes the lines one by one and so must keep to the same order.
    std::string zOut = RunPython(zProgram, &isOk);
    ASSERT_TRUE(isOk) << "python3-pil is needed (scripts/setup.sh installs it): " << zOut;
    std::istringstream tLines(zOut);
    // The expected values come from the library's own reading, which knows nothing of a
    // transparent colour, so black must stay opaque here.
    Zarvel_nTransparency = 0;
    for (const char* zName : {"rgba_rle_top", "rgba_bottom", "rgb_rle", "grey", "mapped_rle"}) {
        std::string zExpected;
        std::getline(tLines, zExpected);
        EXPECT_EQ(Hex(Read(("LOCAL:" + std::string(zName) + ".tga").c_str())), zExpected) << zName;
    }
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvTgaTest, WrittenFilesReadAlikeInAnIndependentReader) {
    GfxImage tImage;
    GfxImage_CreateEmpty(&tImage, 3, 2, ZARVEL_IMGTYPE_RGB24, nullptr);
    const uint8 anRGB[18] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7, 250, 250, 250, 0, 0, 0};
    const uint8 anAlpha[6] = {255, 128, 0, 255, 255, 7};
    memcpy(tImage.pxBitmap, anRGB, sizeof(anRGB));
    memcpy(tImage.pxAlpha, anAlpha, sizeof(anAlpha));
    // The expectation is taken from the image in memory before it is written, so it does not
    // depend on this program's own reader.
    std::string zExpectedRGB = Hex(Pixels(tImage));
    ASSERT_TRUE(zvWriteTGA("LOCAL:ours_rgb.tga", &tImage));
    GfxImage_Free(&tImage);

    uint8 anPalette[GFXIMAGE_PALETTE_SIZE] = {};
    for (int i = 0; i < 256; i++) {
        anPalette[i * 4] = (uint8)i;
        anPalette[i * 4 + 1] = (uint8)(255 - i);
        // The product wraps at 256: index 200 gives 600, stored as 88, so that entry is (200, 55,
        // 88).
        anPalette[i * 4 + 2] = (uint8)(i * 3);
        anPalette[i * 4 + 3] = 255;
    }
    GfxImage_CreateEmpty(&tImage, 4, 2, ZARVEL_IMGTYPE_PALETTE8, anPalette);
    const uint8 anIndex[8] = {0, 7, 200, 255, 1, 2, 3, 4};
    memcpy(tImage.pxBitmap, anIndex, 8);
    // The palette's alpha and the image's own alpha are both 255, so the expected pixels are
    // opaque whichever of the two is used.
    memset(tImage.pxAlpha, 255, 8);
    std::string zExpectedMapped = Hex(Pixels(tImage));
    ASSERT_TRUE(zvWriteTGA("LOCAL:ours_mapped.tga", &tImage));
    GfxImage_Free(&tImage);

    bool isOk = false;
    std::string zOut = RunPython(std::string(PIL_DUMP) + "dump(\"ours_rgb.tga\")\n", &isOk);
    ASSERT_TRUE(isOk) << "python3-pil is needed (scripts/setup.sh installs it): " << zOut;
    // The dump ends its line with a newline, which Hex does not add.
    EXPECT_EQ(zOut, zExpectedRGB + "\n");
    // The imaging library does not read 32-bit colour maps; ImageMagick does.
    EXPECT_EQ(ReadWithImageMagick("ours_mapped.tga", &isOk), zExpectedMapped);
    EXPECT_TRUE(isOk) << "imagemagick is needed (scripts/setup.sh installs it)";
    // The true-colour file goes through ImageMagick as well, so two separate readers have to agree
    // on it.
    EXPECT_EQ(ReadWithImageMagick("ours_rgb.tga", &isOk), zExpectedRGB);
}

}  // namespace
