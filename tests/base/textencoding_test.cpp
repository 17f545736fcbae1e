/*
 * Checks the conversions between a single-byte code page, UTF-8 and 16-bit units, and the byte
 * order marks of both Unicode forms. Four helpers wrap the converters: each asks for a count with
 * a null output, makes its buffer from that count, then converts and expects the same count again.
 * The tests compare the vectors the helpers return, first for chosen sequences, then for every
 * byte and every 16-bit unit there and back.
 */
#include "base/textencoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<uint8> Bytes;
typedef std::vector<uint16> Units;

// Each conversion is called twice, as callers do: once to size, once to write.
Bytes FromCodePage(const Bytes& a) {
    // The last argument is the input's length. The output's size is not passed, so the count from
    // this call is what keeps the next one inside its buffer.
    int32 n = TextEnc_FromCodePage(a.data(), nullptr, (int32)a.size());
    Bytes out(n);
    EXPECT_EQ(TextEnc_FromCodePage(a.data(), out.data(), (int32)a.size()), n);
    return out;
}

Bytes ToCodePage(const Bytes& a, int32* pnCount = nullptr) {
    // The count can exceed the bytes written, since a character the code page lacks is counted but
    // left out. For E4 B8 AD it is 1 with nothing written: the fills 0x00 and 0xFF differ at once
    // and the result is empty.
    int32 n = TextEnc_ToCodePage(a.data(), nullptr, (int32)a.size());
    // Two runs over buffers filled differently: the written prefix is where they agree.
    Bytes out0(n + 1, 0x00), out1(n + 1, 0xFF);
    EXPECT_EQ(TextEnc_ToCodePage(a.data(), out0.data(), (int32)a.size()), n);
    EXPECT_EQ(TextEnc_ToCodePage(a.data(), out1.data(), (int32)a.size()), n);
    if (pnCount) *pnCount = n;
    size_t nWritten = 0;
    while (nWritten < out0.size() && out0[nWritten] == out1[nWritten]) nWritten++;
    out0.resize(nWritten);
    return out0;
}

Units Decode(const Bytes& a, int isSwap) {
    int32 n = TextEnc_Utf8Decode(a.data(), nullptr, (int32)a.size(), isSwap);
    Units out(n);
    EXPECT_EQ(TextEnc_Utf8Decode(a.data(), out.data(), (int32)a.size(), isSwap), n);
    return out;
}

Bytes Encode(const Units& a, int isSwap) {
    int32 n = TextEnc_Utf8Encode(a.data(), nullptr, (int32)a.size(), isSwap);
    Bytes out(n);
    EXPECT_EQ(TextEnc_Utf8Encode(a.data(), out.data(), (int32)a.size(), isSwap), n);
    return out;
}

}  // namespace

TEST(TextEncoding, ByteOrderMarks) {
    const uint8 an[] = {0xEF, 0xBB, 0xBF, 0x41};
    EXPECT_EQ(Text_IsUtf8Bom(an, 4), 1);
    EXPECT_EQ(Text_IsUtf8Bom(an, 2), 0);
    uint8 anOut[3] = {};
    EXPECT_EQ(Text_WriteUtf8Bom(nullptr), 3);
    EXPECT_EQ(Text_WriteUtf8Bom(anOut), 3);
    EXPECT_EQ(Bytes(anOut, anOut + 3), Bytes({0xEF, 0xBB, 0xBF}));
    uint16 u = 0;
    EXPECT_EQ(Text_WriteUtf16Bom(&u), 1);
    EXPECT_EQ(Text_IsUtf16Bom(1, &u), 1);
    EXPECT_EQ(Text_IsByteSwappedBom(1, &u), 0);
    // The length is in units: with none, the mark still held in u must not be reported.
    EXPECT_EQ(Text_IsUtf16Bom(0, &u), 0);
    EXPECT_EQ(Text_WriteByteSwappedBom(&u), 1);
    EXPECT_EQ(u, 0xFFFE);
    EXPECT_EQ(Text_IsByteSwappedBom(1, &u), 1);
    EXPECT_EQ(Text_WriteUtf16Bom(nullptr), 1);
}

TEST(TextEncoding, CodePageExamples) {
    EXPECT_EQ(FromCodePage({0x80}), Bytes({0xE2, 0x82, 0xAC}));
    EXPECT_EQ(FromCodePage({0xE9}), Bytes({0xC3, 0xA9}));
    EXPECT_EQ(FromCodePage({0x61, 0x62, 0x63}), Bytes({0x61, 0x62, 0x63}));
    EXPECT_EQ(FromCodePage({0x8D}), Bytes({0xC2, 0x8D}));  // undefined in the code page: U+008D
    EXPECT_EQ(FromCodePage({0x9F}), Bytes({0xC5, 0xB8}));  // Y with diaeresis
    EXPECT_EQ(ToCodePage({0xE2, 0x82, 0xAC}), Bytes({0x80}));
    int32 nCount = 0;
    // The leading mark is skipped, neither counted nor written.
    EXPECT_EQ(ToCodePage({0xEF, 0xBB, 0xBF, 0x41}, &nCount), Bytes({0x41}));
    EXPECT_EQ(nCount, 1);
    EXPECT_EQ(ToCodePage({0xF0, 0x9F, 0x98, 0x80}, &nCount), Bytes());
    EXPECT_EQ(nCount, 1);
    EXPECT_EQ(ToCodePage({0xE4, 0xB8, 0xAD}, &nCount), Bytes());  // a CJK character: counted only
    EXPECT_EQ(nCount, 1);
}

TEST(TextEncoding, EveryCodePageByteRoundTrips) {
    for (int i = 0; i < 256; i++) {
        Bytes aUtf8 = FromCodePage({(uint8)i});
        ASSERT_GE(aUtf8.size(), 1u);
        ASSERT_LE(aUtf8.size(), 3u);
        EXPECT_EQ(aUtf8.size() == 1, i < 0x80) << i;
        EXPECT_EQ(ToCodePage(aUtf8), Bytes({(uint8)i})) << i;
        // The UTF-8 form decodes to one unit that encodes back to the same bytes.
        Units aUnits = Decode(aUtf8, 0);
        ASSERT_EQ(aUnits.size(), 1u);
        EXPECT_EQ(Encode(aUnits, 0), aUtf8);
        // From 0xA0 up the code page agrees with Unicode; below that it may not, as 0x80 gives
        // U+20AC.
        if (i >= 0xA0) {
            EXPECT_EQ(aUnits[0], i);
        }
    }
}

TEST(TextEncoding, Utf8DecodeExamples) {
    EXPECT_EQ(Decode({0xC3, 0xA9}, 0), Units({0x00E9}));
    // With isSwap set, each unit comes out with its two bytes exchanged.
    EXPECT_EQ(Decode({0xC3, 0xA9}, 1), Units({0xE900}));
    EXPECT_EQ(Decode({0xA9}, 0), Units());
    // U+1F600 leaves its low 16 bits, 0xF600, not a surrogate pair.
    EXPECT_EQ(Decode({0xF0, 0x9F, 0x98, 0x80}, 0), Units({0xF600}));
    EXPECT_EQ(Decode({0xEF, 0xBB, 0xBF, 0x41}, 0), Units({0xFEFF, 0x41}));
    EXPECT_EQ(Decode({0xC0, 0x81}, 0), Units({0x01}));  // overlong: accepted
    EXPECT_EQ(Decode({0x41, 0xFE, 0x42}, 0), Units({0x41}));
    EXPECT_EQ(Decode({0x41, 0xFF}, 0), Units({0x41}));
}

TEST(TextEncoding, CutOffSequenceEndsTheConversionWithoutReadingPastTheInput) {
    // Exact-size heap copies, so a read past the end shows under AddressSanitizer.
    struct Case {
        Bytes a;
        size_t nUnits;
    };
    // Units ahead of the cut are kept: 41 42 F0 9F 98 gives 2. The 0xFC case is one byte short of
    // the six its lead byte calls for.
    for (const Case& c : {Case{{0x41, 0xC3}, 1}, Case{{0xE2, 0x82}, 0}, Case{{0x41, 0x42, 0xF0, 0x9F, 0x98}, 2},
                          Case{{0xFC, 0x80, 0x80, 0x80, 0x80}, 0}}) {
        std::vector<uint8>* p = new std::vector<uint8>(c.a);
        EXPECT_EQ(Decode(*p, 0).size(), c.nUnits);
        int32 nCount = 0;
        ToCodePage(*p, &nCount);
        EXPECT_EQ((size_t)nCount, c.nUnits);
        delete p;
    }
}

TEST(TextEncoding, Utf8EncodeExamples) {
    EXPECT_EQ(Encode({0x00E9}, 0), Bytes({0xC3, 0xA9}));
    EXPECT_EQ(Encode({0x20AC}, 0), Bytes({0xE2, 0x82, 0xAC}));
    EXPECT_EQ(Encode({0xD83D}, 0), Bytes({0xED, 0xA0, 0xBD}));
    EXPECT_EQ(Encode({0xAC20}, 1), Bytes({0xE2, 0x82, 0xAC}));
    // Both sides of each length step: 0x7F is the last one-byte unit, 0x7FF the last of two bytes,
    // 0x800 the first of three.
    EXPECT_EQ(Encode({0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, 0),
              Bytes({0x41, 0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}));
}

TEST(TextEncoding, EveryUnitRoundTripsThroughUtf8) {
    Units a(0x10000);
    for (uint32 i = 0; i < 0x10000; i++) a[i] = (uint16)i;
    // Surrogates are in the list too, so the decoder has to accept the three-byte forms the
    // encoder makes of them.
    EXPECT_EQ(Decode(Encode(a, 0), 0), a);
    EXPECT_EQ(Decode(Encode(a, 1), 1), a);
}
