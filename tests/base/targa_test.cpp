// The Targa decoder under the game's rules and the converter's, side by side: where the two
// readers part ways, where a refusal says the bytes ran out, and the bound on run-length sizes.
// The forms both accept and the messages are the callers' tests (render, converter).
#include "base/targa.h"

#include <gtest/gtest.h>

#include <string>

#include "base/mem.h"
#include "support/targa_file.h"

namespace {

const TargaRules tGame = {true, false, false};
const TargaRules tConverter = {false, true, true};

// The pixels as "bbggrraa" words ("" for none), or "refused <result> <detail>".
std::string Decode(const std::string& zFile, const TargaRules& tRules) {
    TargaImage tImage;
    int32 nResult = Targa_Decode(&tImage, (const uint8*)zFile.data(), (int32)zFile.size(), &tRules);
    if (nResult != TARGA_OK) {
        EXPECT_EQ(tImage.pnPixels, nullptr);
        return "refused " + std::to_string(nResult) + " " + std::to_string(tImage.nDetail);
    }
    std::string zOut = TargaPixelWords(tImage.pnPixels, tImage.tHeader.nWidth * tImage.tHeader.nHeight);
    Mem_Free(tImage.pnPixels);
    return zOut;
}

std::string Refused(int nResult, int nDetail) {
    return "refused " + std::to_string(nResult) + " " + std::to_string(nDetail);
}

TEST(Targa, EachReaderGetsTheResultOfItsOwnRules) {
    const std::string zA = "\x01\x02\x03";
    struct Case {
        const char* zName;
        std::string zFile;
        std::string zGame, zConverter;
    } atCases[] = {
        {"colour-map type 2 on a true-colour image: a map for the game only",
         TargaFileHeader(2, 2, 0, 1, 24, 1, 1, 24, 0) + zA + "\x04\x05\x06", "040506ff", "010203ff"},
        {"24-bit values of a mapped image: entry 0 for the game, the value's entry for the converter",
         TargaFileHeader(1, 1, 0, 2, 24, 1, 1, 24, 0) + zA + "\x04\x05\x06" + std::string("\x01\x00\x00", 3), "010203ff",
         "040506ff"},
        {"an index past the table", TargaFileHeader(1, 1, 0, 1, 24, 1, 1, 16, 0) + zA + std::string("\x00\x40", 2), "00000000",
         Refused(TARGA_INDEX_PAST_MAP, 16384)},
        {"an image without pixels", TargaFileHeader(2, 0, 0, 0, 0, 0, 3, 24, 0), "", Refused(TARGA_EMPTY, 0)},
        {"a colour map cut inside its third entry: the entry's offset", TargaFileHeader(2, 1, 0, 3, 24, 1, 1, 24, 0) + zA + zA + "\x01",
         Refused(TARGA_TRUNCATED, 24), Refused(TARGA_TRUNCATED, 24)},
        {"an id past the end", std::string(1, '\x08') + TargaFileHeader(2, 0, 0, 0, 0, 1, 1, 8, 0).substr(1),
         Refused(TARGA_TRUNCATED, 18), Refused(TARGA_TRUNCATED, 18)},
        {"a map entry size judged before the pixel size", TargaFileHeader(1, 1, 0, 1, 12, 1, 1, 12, 0) + zA,
         Refused(TARGA_UNKNOWN_MAP_SIZE, 12), Refused(TARGA_UNKNOWN_MAP_SIZE, 12)},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        EXPECT_EQ(Decode(c.zFile, tGame), c.zGame);
        EXPECT_EQ(Decode(c.zFile, tConverter), c.zConverter);
    }
}

TEST(Targa, SizeBoundRefusesNoRunLengthFileThatHoldsItsPixels) {
    // Three runs of 128 pixels: the most pixels these bytes can give.
    std::string zRuns;
    for (int i = 0; i < 3; i++) zRuns += std::string("\xff", 1) + (char)i;
    EXPECT_EQ(Decode(TargaFileHeader(11, 0, 0, 0, 0, 128, 3, 8, 0x20) + zRuns, tConverter).size(), 384u * 9 - 1);
    // One row more than they give is refused where the bytes end, never read past.
    std::string zFile = TargaFileHeader(11, 0, 0, 0, 0, 128, 4, 8, 0x20) + zRuns;
    EXPECT_EQ(Decode(zFile, tGame), Refused(TARGA_TRUNCATED, (int)zFile.size()));
    // And a size far past them before anything is made.
    zFile = TargaFileHeader(11, 0, 0, 0, 0, 60000, 60000, 8, 0) + zRuns;
    EXPECT_EQ(Decode(zFile, tConverter), Refused(TARGA_TRUNCATED, (int)zFile.size()));
}

}  // namespace
