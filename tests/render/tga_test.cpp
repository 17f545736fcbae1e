// Targa images: row orders, run-length packets, pixel sizes, colour maps, refusals, and writing
// an image that reads back the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/mem.h"
#include "render/tga.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "support/targa_file.h"

namespace {

// In the descriptor, 0x20 means that the top row comes first, 0x40 asks for two-way and 0x80 for
// four-way interleaving. The cases combine them: 0x60 is two-way and top-down, 0xA0 four-way and
// top-down.
std::string Header(int nType, int nMapType, int nFirst, int nLength, int nEntryBits, int nWidth, int nHeight,
                   int nBits, int nDescriptor) {
    return TargaFileHeader(nType, nMapType, nFirst, nLength, nEntryBits, nWidth, nHeight, nBits, nDescriptor);
}

// The decoded pixels as "bbggrraa" words, or "error: <message>".
std::string Decode(const std::string& zFile) {
    TgaImage tImage;
    char zError[160];
    // On failure the image is neither read nor freed, since tImage starts uninitialised. On
    // success the pixels belong to the caller, who releases them with Mem_Free.
    if (!TGA_Decode(&tImage, (const uint8*)zFile.data(), (int32)zFile.size(), zError, sizeof(zError)))
        return std::string("error: ") + zError;
    std::string zOut = TargaPixelWords(tImage.pnPixels, tImage.nWidth * tImage.nHeight);
    Mem_Free(tImage.pnPixels);
    return zOut;
}

TEST(Tga, DecodesTheFormsItAccepts) {
    const std::string zA = "\x01\x02\x03", zB = "\x04\x05\x06";
    // A packet byte holds the count less one, with the top bit marking a run: 0x83 repeats one
    // pixel four times, 0x02 is followed by three. Four-way interleaving sends five file rows to
    // rows 0, 4, 1, 2 and 3, hence the order 1, 3, 4, 5, 2. A 16-bit channel of 31 becomes 0xf8
    // because the low bits are not filled. An index outside the colour map, below its first entry
    // or past its end, gives a zero pixel with zero alpha.
    struct Case {
        const char* zName;
        std::string zFile;
        const char* zPixels;
    } atCases[] = {
        {"bottom-up rows", Header(2, 0, 0, 0, 0, 1, 2, 24, 0) + zA + zB, "040506ff 010203ff"},
        {"top-down rows", Header(2, 0, 0, 0, 0, 1, 2, 24, 0x20) + zA + zB, "010203ff 040506ff"},
        {"run of four", Header(10, 0, 0, 0, 0, 4, 1, 32, 0x20) + "\x83" + "\x10\x20\x30\x40",
         "10203040 10203040 10203040 10203040"},
        {"raw packet of three", Header(10, 0, 0, 0, 0, 3, 1, 24, 0x20) + "\x02" + zA + zB + zA,
         "010203ff 040506ff 010203ff"},
        {"16-bit white", Header(2, 0, 0, 0, 0, 1, 1, 16, 0) + "\xff\xff", "f8f8f8ff"},
        {"grey", Header(3, 0, 0, 0, 0, 2, 1, 8, 0) + "\x10\x80", "101010ff 808080ff"},
        {"two-way interleave", Header(2, 0, 0, 0, 0, 1, 4, 8, 0x60) + "\x01\x02\x03\x04",
         "010101ff 030303ff 020202ff 040404ff"},
        {"four-way interleave", Header(2, 0, 0, 0, 0, 1, 5, 8, 0xA0) + "\x01\x02\x03\x04\x05",
         "010101ff 030303ff 040404ff 050505ff 020202ff"},
        {"colour map", Header(1, 1, 2, 2, 24, 3, 1, 8, 0x20) + zA + zB + std::string("\x02\x03\x00", 3), "010203ff 040506ff 00000000"},
        {"colour map of 32-bit entries, run-length", Header(9, 1, 0, 1, 32, 2, 1, 8, 0x20) + "\x09\x08\x07\x06" +
                                                         std::string("\x81\x00", 2),
         "09080706 09080706"},
        {"index past the table", Header(1, 1, 0, 1, 24, 1, 1, 16, 0) + zA + "\xff\xff", "00000000"},
        {"unknown type", Header(4, 0, 0, 0, 0, 1, 1, 24, 0) + zA, "error: TGA_Load(): Unknown Targa image type 4"},
        {"mapped without a map", Header(1, 0, 0, 0, 0, 1, 1, 8, 0) + "\x00",
         "error: TGA_Load(): Mapped image (type 1) with color map type != 1"},
        {"too many colours", Header(1, 1, 0, 16383, 24, 1, 1, 8, 0), "error: TGA_Load(): Too many colors - 16384"},
        {"pixel size", Header(2, 0, 0, 0, 0, 1, 1, 12, 0) + zA, "error: TGA_Load(): Unknown pixel size (#2) - 12"},
        {"map entry size", Header(1, 1, 0, 1, 12, 1, 1, 8, 0) + zA, "error: Unknown colormap pixel size (#2) - 12"},
        {"pixels cut short", Header(2, 0, 0, 0, 0, 2, 2, 24, 0) + zA, "error: TGA_Load(): File ends before its pixels (21)"},
        {"packet header past the end", Header(10, 0, 0, 0, 0, 2, 1, 24, 0) + std::string(1, '\0') + zA,
         "error: TGA_Load(): File ends before its pixels (22)"},
        {"size past the pixels there", Header(10, 0, 0, 0, 0, 200, 200, 24, 0) + "\x7f" + zA,
         "error: TGA_Load(): File ends before its pixels (22)"},
        {"header cut short", std::string(10, '\0'), "error: TGA_Load(): File too short (10 bytes)"},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        // The number in the messages about missing pixels is the file's size: 18 header bytes and
        // 3 pixel bytes make 21, and a packet byte makes it 22. The 200 x 200 case claims far more
        // pixels than its data could hold and must end in the same error.
        EXPECT_EQ(Decode(c.zFile), c.zPixels);
    }
}

TEST(Tga, WrittenImageReadsBackTheSame) {
    ScratchFolder tFolder;
    ErrorCapture tCapture;
    // Writing to LOCAL: needs the file system, so the start-up has to come before TGA_Write.
    ASSERT_TRUE(StartupPrefix::Start("Engine_Startup"));  // the file system among the systems
    tCapture.Install();  // the start-up installs the program's own handlers
    const uint8 anPixels[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    TGA_Write("LOCAL:out.tga", 3, anPixels, 2);
    std::string zFile = ScratchFolder::Get("out.tga");
    // The header is 18 bytes, and 3 x 2 pixels of 4 bytes make 24.
    ASSERT_EQ(zFile.size(), 18u + 24u);
    EXPECT_EQ(zFile.substr(0, 18), Header(2, 0, 0, 0, 0, 3, 2, 32, 0));
    // Descriptor 0 means bottom-up rows, so the file opens with the second row, whose first byte
    // is anPixels[12].
    EXPECT_EQ((uint8)zFile[18], 13);  // the second row first
    // Decoding turns the rows round again, so the words follow the order of anPixels, with the
    // alpha bytes kept.
    EXPECT_EQ(Decode(zFile), "01020304 05060708 090a0b0c 0d0e0f10 11121314 15161718");
    StartupPrefix::Stop();
}

}  // namespace
