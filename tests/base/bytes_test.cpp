// Little-endian bytes: values laid out low byte first and read back, a reader that never reads past
// its span, and a writer that grows a block and fills in fields laid out before.
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string Text(const uint8* pn, size_t n) { return std::string(reinterpret_cast<const char*>(pn), n); }

TEST(Bytes, ValuesStandLowByteFirstAndReadBackAsWritten) {
    uint8 an[8] = {};
    Bytes_Put16(an, 0x1A2B3C4D);  // cut to its width
    EXPECT_EQ(Text(an, 2), std::string("\x4D\x3C", 2));
    EXPECT_EQ(Bytes_Get16(an), 0x3C4D);
    Bytes_Put32(an, 0x89ABCDEF);
    EXPECT_EQ(Text(an, 4), std::string("\xEF\xCD\xAB\x89", 4));
    EXPECT_EQ(Bytes_Get32(an), 0x89ABCDEFu);
    Bytes_Put64(an, 0x0102030405060708ull);
    EXPECT_EQ(Text(an, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    EXPECT_EQ(Bytes_Get64(an), 0x0102030405060708ull);
    Bytes_PutF32(an, -2.5f);
    EXPECT_EQ(Text(an, 4), std::string("\x00\x00\x20\xC0", 4));
    EXPECT_EQ(Bytes_GetF32(an), -2.5f);
    Bytes_PutF64(an, 1.0);
    EXPECT_EQ(Text(an, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
    EXPECT_EQ(Bytes_GetF64(an), 1.0);
    // A NaN keeps its payload: the bits travel, not the value.
    uint8 anNaN[4] = {0x01, 0x00, 0xC0, 0x7F};
    uint8 anCopy[4];
    Bytes_PutF32(anCopy, Bytes_GetF32(anNaN));
    EXPECT_TRUE(std::isnan(Bytes_GetF32(anNaN)));
    EXPECT_EQ(Text(anCopy, 4), Text(anNaN, 4));
}

TEST(Bytes, BigEndianFieldsStandHighByteFirst) {
    uint8 an[4] = {};
    Bytes_PutBE16(an, 0x1234);
    EXPECT_EQ(Text(an, 2), "\x12\x34");
    EXPECT_EQ(Bytes_GetBE16(an), 0x1234);
    Bytes_PutBE24(an, 0xFFABCDEF);  // cut to its width
    EXPECT_EQ(Text(an, 3), "\xAB\xCD\xEF");
    EXPECT_EQ(Bytes_GetBE24(an), 0xABCDEFu);
    Bytes_PutBE32(an, 0x464F524D);
    EXPECT_EQ(Text(an, 4), "FORM");
    EXPECT_EQ(Bytes_GetBE32(an), 0x464F524Du);
}

TEST(Bytes, ReaderWalksItsSpanAndRefusesAReadPastTheEnd) {
    const uint8 an[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    BytesReader t = Bytes_Reader(an, sizeof(an));
    EXPECT_EQ(Bytes_Read8(&t), 0x01);
    EXPECT_EQ(Bytes_Read16(&t), 0x0302);
    EXPECT_EQ(Bytes_Left(&t), 4u);
    EXPECT_EQ(Bytes_Read32(&t), 0x07060504u);
    EXPECT_FALSE(t.isBad);
    // Nothing is left: the read yields zero, and the reader stays bad even for a read of nothing.
    EXPECT_EQ(Bytes_Read8(&t), 0);
    EXPECT_TRUE(t.isBad);
    EXPECT_EQ(Bytes_Take(&t, 0), nullptr);
    EXPECT_EQ(Bytes_Left(&t), 0u);
}

TEST(Bytes, ReaderRefusesASizeThatWouldWrapPastTheEnd) {
    const uint8 an[8] = {};
    BytesReader t = Bytes_Reader(an, sizeof(an));
    Bytes_Take(&t, 3);
    // A size from a file near the top of the range must not wrap the cursor back into the span.
    EXPECT_EQ(Bytes_Take(&t, (size_t)-2), nullptr);
    EXPECT_TRUE(t.isBad);
    EXPECT_EQ(Bytes_Read32(&t), 0u);
    // A reader over no bytes at all is empty, not a crash.
    BytesReader tNone = Bytes_Reader(nullptr, 16);
    EXPECT_EQ(Bytes_Left(&tNone), 0u);
    EXPECT_EQ(Bytes_ReadF64(&tNone), 0.0);
    EXPECT_TRUE(tNone.isBad);
}

TEST(Bytes, TextsEndAtTheirZeroAndATextWithoutOneIsDamage) {
    const uint8 an[] = {'a', 'b', 0, 0, 'c', 'd'};
    BytesReader t = Bytes_Reader(an, sizeof(an));
    size_t nLength = 99;
    const char* z = Bytes_ReadText(&t, &nLength);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(std::string(z, nLength), "ab");
    z = Bytes_ReadText(&t, &nLength);  // an empty text
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(nLength, 0u);
    EXPECT_EQ(Bytes_ReadText(&t, &nLength), nullptr);  // "cd" runs to the end without its zero
    EXPECT_EQ(nLength, 0u);
    EXPECT_TRUE(t.isBad);
}

TEST(Bytes, WriterAppendsAndSetsOnlyTheBytesOfItsField) {
    std::vector<uint8> an = {0xEE};
    Bytes_Append8(&an, 0x1A2B3C4D);
    Bytes_Append16(&an, 0x1A2B3C4D);
    Bytes_Append32(&an, 0);  // a count known only at the end
    Bytes_AppendF32(&an, 0.5f);
    EXPECT_EQ(Text(an.data(), an.size()), std::string("\xEE\x4D\x4D\x3C\0\0\0\0\0\0\0\x3F", 12));
    Bytes_Set32(&an, 4, 0x01020304);
    Bytes_Set16(&an, 2, 0xBEEF);
    Bytes_SetF32(&an, 8, -2.5f);
    EXPECT_EQ(Text(an.data(), an.size()), std::string("\xEE\x4D\xEF\xBE\x04\x03\x02\x01\0\0\x20\xC0", 12));
    // What the writer laid out, the reader reads back.
    BytesReader t = Bytes_Reader(an.data(), an.size());
    Bytes_Take(&t, 2);
    EXPECT_EQ(Bytes_Read16(&t), 0xBEEF);
    EXPECT_EQ(Bytes_Read32(&t), 0x01020304u);
    EXPECT_EQ(Bytes_ReadF32(&t), -2.5f);
    EXPECT_EQ(Bytes_Left(&t), 0u);
    EXPECT_FALSE(t.isBad);
}

}  // namespace
