// The converter's little-endian writers: values appended and set in a block, and blocks written
// as the chunks of a container file that reads back.
#include "converter/zvwriter.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "base/rgx.h"
#include "chunk_file.h"
#include "converter_fixture.h"

namespace {

using ZvWriterTest = ConverterTest;

// A string lets a failed comparison cover length and content at once, zero bytes included.
std::string Bytes(const std::vector<uint8>& anData) { return std::string(anData.begin(), anData.end()); }

// The table runs one value through several widths: 0x1A2B3C4D gives 4D as 8 bits and 4D 3C as 16,
// the upper bytes being dropped. Expected strings carry an explicit length, since a literal alone
// would end at its first zero byte.
TEST_F(ZvWriterTest, ValuesAreAppendedLowByteFirstAndCutToTheirWidth) {
    struct Case {
        void (*pfPut)(std::vector<uint8>*, uint32);
        uint32 nValue;
        std::string zExpected;
    } atCase[] = {
        {ZvWriter_Put8, 0x1A2B3C4D, std::string("\x4D", 1)},
        {ZvWriter_Put16, 0x1A2B3C4D, std::string("\x4D\x3C", 2)},
        {ZvWriter_Put16, 0xFFFF, std::string("\xFF\xFF", 2)},
        {ZvWriter_Put32, 0x1A2B3C4D, std::string("\x4D\x3C\x2B\x1A", 4)},
        {ZvWriter_Put32, 0, std::string("\0\0\0\0", 4)},
    };
    for (const Case& tCase : atCase) {
        // The byte already present must survive in front, which tells appending from overwriting.
        std::vector<uint8> anOut = {0xEE};
        tCase.pfPut(&anOut, tCase.nValue);
        EXPECT_EQ(Bytes(anOut), "\xEE" + tCase.zExpected) << std::hex << tCase.nValue;
    }
    std::vector<uint8> anFloat;
    ZvWriter_PutF32(&anFloat, 1.0f);
    ZvWriter_PutF32(&anFloat, -2.5f);
    // 1.0f is 0x3F800000 and -2.5f is 0xC0200000 in IEEE single precision, each written low byte
    // first.
    EXPECT_EQ(Bytes(anFloat), std::string("\x00\x00\x80\x3F\x00\x00\x20\xC0", 8));
}

TEST_F(ZvWriterTest, SetsReplaceTheBytesAtTheirOffsetOnly) {
    // The sets cover bytes 1-2, 3-6 and 7-10, so bytes 0 and 11 must keep 0xAA; the odd offsets
    // also exercise unaligned writes.
    std::vector<uint8> anOut(12, 0xAA);
    ZvWriter_Set16(&anOut, 1, 0x1234);
    ZvWriter_Set32(&anOut, 3, 0x89ABCDEF);
    ZvWriter_SetF32(&anOut, 7, 0.5f);
    EXPECT_EQ(Bytes(anOut), std::string("\xAA\x34\x12\xEF\xCD\xAB\x89\x00\x00\x00\x3F\xAA", 12));
}

TEST_F(ZvWriterTest, ChunksOverBlocksWriteAContainerThatReadsBack) {
    // A deque growing at its end keeps pointers to its elements valid, where a vector could move
    // them.
    std::deque<std::vector<uint8>> tBlocks;
    std::vector<uint8>* ptFirst = ZvWriter_NewBlock(&tBlocks);
    ZvWriter_Put32(ptFirst, 7);
    std::vector<uint8>* ptSecond = ZvWriter_NewBlock(&tBlocks);
    ZvWriter_Put16(ptSecond, 0x0102);
    ZvWriter_Put8(ptSecond, 3);
    ZvWriter_NewBlock(&tBlocks);  // an empty chunk
    EXPECT_EQ(ptFirst, &tBlocks[0]);  // a new block leaves the earlier ones in place
    // Ids are given from the most significant byte, so the file (and its reader) has them reversed.
    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, RGX_ID('T', 'S', 'E', 'T'));
    ZvWriter_AddChunk(ptContainer, RGX_ID(' ', 'E', 'N', 'O'), &tBlocks[0], 4);
    ZvWriter_AddChunk(ptContainer, RGX_ID(' ', 'O', 'W', 'T'), &tBlocks[1], 2);
    ZvWriter_AddChunk(ptContainer, RGX_ID('E', 'N', 'O', 'N'), &tBlocks[2], 4);
    ASSERT_EQ(ZvWriter_WriteContainer(ptContainer, "LOCAL:test.rgx"), 1);
    RgxFile tFile = ReadRgx("test.rgx");
    ASSERT_TRUE(tFile.isRead);
    EXPECT_EQ(tFile.zType, "TEST");
    // Each four-character id is followed by a space, hence the double gaps after "ONE " and "TWO
    // ".
    EXPECT_EQ(tFile.Order(), "ONE  TWO  NONE ");
    EXPECT_EQ(tFile.Chunk("ONE "), std::string("\x07\x00\x00\x00", 4));
    // 0x0102 gives 02 01, then comes 03: exactly three bytes, with no padding counted in.
    EXPECT_EQ(tFile.Chunk("TWO "), std::string("\x02\x01\x03", 3));
    EXPECT_EQ(tFile.Chunk("NONE"), "");
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
