#include "app/bitstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

TEST(BitStreamTest, FieldsStraddlingAWordReadBack) {
    uint32 anWords[4] = {};
    BitStream tStream;
    BitStream_Init(&tStream, anWords, 4);
    BitStream_Write(&tStream, 17, 5);
    BitStream_Write(&tStream, 1000000, 30);  // bits 5 to 34: crosses into word 1
    BitStream_Write(&tStream, 100, 7);
    EXPECT_EQ(tStream.nWritePos, 42);
    EXPECT_EQ(BitStream_Read(&tStream, 5), 17u);
    EXPECT_EQ(BitStream_Read(&tStream, 30), 1000000u);
    EXPECT_EQ(BitStream_Read(&tStream, 7), 100u);
    EXPECT_EQ(tStream.nReadPos, 42);
    // The wire form: low bits first, the straddling field's high bits at the bottom of word 1.
    EXPECT_EQ(anWords[0], 17u | (1000000u << 5));
    EXPECT_EQ(anWords[1], (1000000u >> 27) | (100u << 3));
}

TEST(BitStreamTest, FullWordAtZeroOverwritesAndAtSixteenSplits) {
    uint32 anWords[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    BitStream tStream;
    BitStream_Init(&tStream, anWords, 3);
    BitStream_Write(&tStream, 0x12345678, 32);
    EXPECT_EQ(anWords[0], 0x12345678u);  // not cleared beforehand, still exact

    anWords[0] = 0x0000ABCD;
    anWords[1] = 0xDEADBEEF;
    tStream.nWritePos = 16;
    BitStream_Write(&tStream, 0x89ABCDEF, 32);
    EXPECT_EQ(anWords[0], 0xCDEFABCDu);  // low 16 bits ORed into the top
    EXPECT_EQ(anWords[1], 0x000089ABu);  // the next word overwritten with the high 16
    tStream.nReadPos = 16;
    EXPECT_EQ(BitStream_Read(&tStream, 32), 0x89ABCDEFu);
}

TEST(BitStreamTest, ByteSizeCountsPartialBytes) {
    uint32 anWords[2] = {};
    BitStream tStream;
    BitStream_Init(&tStream, anWords, 2);
    EXPECT_EQ(BitStream_GetByteSize(&tStream), 0);
    BitStream_Write(&tStream, 1, 1);
    EXPECT_EQ(BitStream_GetByteSize(&tStream), 1);
    BitStream_Write(&tStream, 0xFFFFFFFF, 32);
    EXPECT_EQ(BitStream_GetByteSize(&tStream), 5);  // 33 bits
}

TEST(BitStreamTest, BytesAreTheWireFormLowBitFirst) {
    uint32 anWords[2] = {};
    BitStream tStream;
    BitStream_Init(&tStream, anWords, 2);
    BitStream_Write(&tStream, 0xFD, 3);  // too wide for its field: only the low 3 bits (5) count
    BitStream_Write(&tStream, 0x1F, 5);
    BitStream_Write(&tStream, 0x1, 1);
    uint8 anBytes[8];
    std::memcpy(anBytes, anWords, sizeof(anBytes));
    EXPECT_EQ(anBytes[0], 0x5 | (0x1F << 3));
    EXPECT_EQ(anBytes[1], 0x1);
    EXPECT_EQ(BitStream_Read(&tStream, 3), 0x5u);
    EXPECT_EQ(BitStream_Read(&tStream, 5), 0x1Fu);
}

TEST(BitStreamTest, ReadingPastTheBufferGivesZeroBitsAndAdvances) {
    // Nothing is reported; the reader stays inside the buffer and the caller sees the position.
    uint32 anWords[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    BitStream tStream;
    BitStream_Init(&tStream, anWords, 1);  // only the first word is the message
    tStream.nReadPos = 24;
    EXPECT_EQ(BitStream_Read(&tStream, 16), 0xFFu);  // the 8 bits beyond read as 0
    EXPECT_EQ(BitStream_Read(&tStream, 32), 0u);
    EXPECT_EQ(tStream.nReadPos, 72);
    BitStream_Write(&tStream, 0, 31);
    BitStream_Write(&tStream, 0xFFFFFFFF, 32);  // its high 31 bits fall past the buffer: dropped
    EXPECT_EQ(anWords[0], 0x80000000u);
    EXPECT_EQ(anWords[1], 0xFFFFFFFFu);
}

TEST(BitStreamTest, RoundTripOfRandomFieldWidths) {
    std::mt19937 tRandom(16);
    for (int nRound = 0; nRound < 200; nRound++) {
        int nFields = 1 + (int)(tRandom() % 100);
        std::vector<std::pair<uint32, int32>> atFields;
        int32 nBits = 0;
        for (int i = 0; i < nFields; i++) {
            int32 nWidth = 1 + (int32)(tRandom() % 32);
            uint32 xValue = tRandom() & (nWidth == 32 ? 0xFFFFFFFFu : (1u << nWidth) - 1);
            atFields.push_back({xValue, nWidth});
            nBits += nWidth;
        }
        std::vector<uint32> anWords((nBits + 31) / 32, 0xA5A5A5A5);
        BitStream tStream;
        BitStream_Init(&tStream, anWords.data(), (int32)anWords.size());
        for (auto& tField : atFields) BitStream_Write(&tStream, tField.first, tField.second);
        ASSERT_EQ(BitStream_GetByteSize(&tStream), (nBits + 7) / 8);
        for (auto& tField : atFields) ASSERT_EQ(BitStream_Read(&tStream, tField.second), tField.first);
    }
}

TEST(BitStreamTest, SizingHelpers) {
    const struct { uint32 xValue; int32 nBits; int32 nHighest; } atCases[] = {
        {0, 1, 0},   {1, 1, 0},   {2, 2, 1},     {3, 2, 1},          {4, 3, 2},
        {6, 3, 2},   {7, 3, 2},   {255, 8, 7},   {256, 9, 8},        {0x7FFFFFFF, 31, 30},
    };
    for (auto& tCase : atCases) {
        EXPECT_EQ(Math_BitsForValue(tCase.xValue), tCase.nBits) << tCase.xValue;
        EXPECT_EQ(Math_HighestBit(tCase.xValue), tCase.nHighest) << tCase.xValue;
    }
    EXPECT_EQ(Math_HighestBit(0x80000000u), 31);
}
