// The texture utility: the pack and unpack identities of the 16-bit formats, rectangles that
// reach past the source, the plane routines, the reductions and the colour filter.
#include "base/textureutility.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Unpacking moves the bits to the top of each byte and leaves the low ones zero: five set bits
// give 0xF8, six give 0xFC, four give 0xF0. RGB565 has no alpha and comes out opaque; the one
// alpha bit of ARGB1555 becomes 0 or 255.
TEST(TextureUtility, PackAndUnpackFollowTheFormatRules) {
    EXPECT_EQ(TextureUtility_UnpackRGB565(0xFFE0), 0xFFF8FC00u);
    EXPECT_EQ(TextureUtility_UnpackRGB565(0x07FF), 0xFF00FCF8u);
    EXPECT_EQ(TextureUtility_PackRGB565(255, 255, 0), 0xFFE0u);
    EXPECT_EQ(TextureUtility_UnpackARGB4444(0xFFF0), 0xF0F0F000u);
    EXPECT_EQ(TextureUtility_PackARGB4444(255, 255, 255, 0), 0xFFF0u);
    EXPECT_EQ(TextureUtility_UnpackARGB1555(0x7FFF), 0x00F8F8F8u);
    EXPECT_EQ(TextureUtility_UnpackARGB1555(0x83FF), 0xFF00F8F8u);
    // Every 16-bit value survives unpacking and packing again.
    for (uint32 n = 0; n < 0x10000; n++) {
        // Packing keeps just the top bits that unpacking filled, so the way back is exact.
        uint32 a = TextureUtility_UnpackRGB565(n);
        EXPECT_EQ(TextureUtility_PackRGB565(a >> 16 & 255, a >> 8 & 255, a & 255), n);
        a = TextureUtility_UnpackARGB4444(n);
        EXPECT_EQ(TextureUtility_PackARGB4444(a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255), n);
        a = TextureUtility_UnpackARGB1555(n);
        EXPECT_EQ(TextureUtility_PackARGB1555(a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255), n);
    }
}

TEST(TextureUtility, ConversionsClipTheRectangleAndPadWithZero) {
    // A 3 by 2 source; a 4 by 3 destination of the rectangle from (1, 0): two columns, two rows.
    std::vector<uint32> anSource = {0x01FF0000, 0xFFFFFFFF, 0x00000000, 0x80102030, 0x00FF0000, 0xFF00FF00};
    TextureRect tRect = {1, 0, 5, 5};
    // The 0xAAAA fill shows that the padding is written as zero, not left alone.
    std::vector<uint16> an1555(12, 0xAAAA), an4444(12, 0xAAAA);
    // The second row starts at 0x00FF0000: alpha 0 leaves bit 15 clear and red 31 << 10 gives
    // 0x7C00. Next, 0xFF00FF00 gives 0x8000 + (31 << 5) = 0x83E0.
    TextureUtility_ARGB8888ToARGB1555(an1555.data(), 4, 3, anSource.data(), 3, 2, &tRect);
    EXPECT_EQ(an1555, (std::vector<uint16>{0xFFFF, 0x0000, 0, 0, 0x7C00, 0x83E0, 0, 0, 0, 0, 0, 0}));
    // Without a rectangle the copy starts at the source's first pixel, and the destination's size
    // limits it to that one.
    TextureUtility_ARGB8888ToARGB4444(an4444.data(), 1, 1, anSource.data(), 3, 2, nullptr);
    EXPECT_EQ(an4444[0], 0x1F00);  // an alpha of 1 keeps 1
    TextureUtility_ARGB8888ToARGB1555(an1555.data(), 1, 1, anSource.data(), 3, 2, nullptr);
    EXPECT_EQ(an1555[0], 0xFC00);  // and sets bit 15
    std::vector<uint16> an565 = {0xFFE0, 0x07FF};
    std::vector<uint32> an32(3, 7);
    // The third pixel lies past the source and is 0 in alpha too, unlike the opaque pixels
    // converted from RGB565.
    TextureUtility_RGB565ToARGB8888(an32.data(), 3, 1, an565.data(), 2, 1, nullptr);
    EXPECT_EQ(an32, (std::vector<uint32>{0xFFF8FC00, 0xFF00FCF8, 0}));
    std::vector<uint8> an8 = {1, 2, 3, 4}, anOut(9, 9);
    TextureRect tNegative = {-1, 0, 2, 2};
    // Column -1 is padding, column 0 gives 1 and 3, and the width of 2 ends there. Were the third
    // number a right edge, the source's 2 would follow the 1.
    TextureUtility_Copy8(anOut.data(), 3, 3, an8.data(), 2, 2, &tNegative);
    EXPECT_EQ(anOut, (std::vector<uint8>{0, 1, 0, 0, 3, 0, 0, 0, 0}));
}

TEST(TextureUtility, PlanesSplitJoinAndExpandPalettes) {
    std::vector<uint32> anSource = {0x80102030, 0xFF405060};
    std::vector<uint8> anAlpha(2), anRGB(6);
    TextureUtility_ARGB8888ToAlphaRGB(anAlpha.data(), anRGB.data(), 2, 1, anSource.data(), 2, 1, nullptr);
    EXPECT_EQ(anAlpha, (std::vector<uint8>{0x80, 0xFF}));
    EXPECT_EQ(anRGB, (std::vector<uint8>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
    std::vector<uint8> anAlpha2(4, 9), anRGB2(12, 9);
    TextureUtility_CopyAlphaRGB(anAlpha2.data(), anRGB2.data(), 2, 2, anAlpha.data(), anRGB.data(), 2, 1, nullptr);
    EXPECT_EQ(anAlpha2, (std::vector<uint8>{0x80, 0xFF, 0, 0}));
    EXPECT_EQ(anRGB2, (std::vector<uint8>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0, 0, 0, 0}));
    std::vector<uint8> anPalette(1024);
    for (int i = 0; i < 1024; i++) anPalette[i] = (uint8)i;
    std::vector<uint8> anIndices = {0, 2};
    std::vector<uint32> an32(3, 7);
    // Palette entries are four bytes, blue first: entry 2 is 08 09 0A 0B and gives 0x0A0908, its
    // fourth byte unused. With no alpha plane, index 0 comes out transparent and index 2 opaque.
    TextureUtility_Palette8ToARGB8888(an32.data(), 3, 1, nullptr, anIndices.data(), anPalette.data(), 2, 1, nullptr);
    EXPECT_EQ(an32, (std::vector<uint32>{0x00020100, 0xFF0A0908, 0}));
    // An alpha plane decides instead, for index 0 as well: its first byte is 0x80.
    TextureUtility_Palette8ToARGB8888(an32.data(), 1, 1, anAlpha.data(), anIndices.data(), anPalette.data(), 2, 1,
                                      nullptr);
    EXPECT_EQ(an32[0], 0x80020100u);
}

TEST(TextureUtility, ReductionsAverageTheirBlocks) {
    struct Case {
        std::vector<uint32> anBlock;
        uint32 nBox, nAlphaWeighted;
    } atCase[] = {
        {{0, 1, 1, 1}, 1, 0},                 // (3 + 2) >> 2; no alpha, no colour
        {{2, 0, 0, 0}, 1, 0},                 // a blue of 2 among three of 0
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFF, 0xFFFFFFFF},
        {{0xFFFF0000, 0x00123456, 0x00FFFFFF, 0}, 0x40844D55, 0x40FF0000},  // one opaque red
    };
    std::vector<uint32> anOut(1);
    for (const Case& tCase : atCase) {
        // The plain reduction rounds each channel by itself as (sum + 2) >> 2. In the last case
        // red is (255 + 18 + 255 + 0 + 2) >> 2 = 132, or 0x84, though two of those pixels are
        // transparent.
        TextureUtility_Reduce32(anOut.data(), tCase.anBlock.data(), 2, 2);
        EXPECT_EQ(anOut[0], tCase.nBox);
        // Here colours count by their alpha, so the one opaque pixel keeps its full red while
        // alpha still averages to 0x40. A block whose alphas are all 0 gives 0.
        TextureUtility_ReduceAlphaWeighted32(anOut.data(), tCase.anBlock.data(), 2, 2);
        EXPECT_EQ(anOut[0], tCase.nAlphaWeighted);
    }
    std::vector<uint8> an8 = {1, 2, 3, 4, 9}, an8Out(1);
    // The 9 lies past the 2 by 2 block and must stay out of the sum: (10 + 2) >> 2 = 3.
    TextureUtility_Reduce8(an8Out.data(), an8.data(), 2, 2);
    EXPECT_EQ(an8Out[0], 3);
    std::vector<uint32> anPair = {0x01020304, 0x02030405};
    // Pairs round up: blue is (4 + 5 + 1) >> 1 = 5.
    TextureUtility_HalveWidth32(anOut.data(), anPair.data(), 2, 1);
    EXPECT_EQ(anOut[0], 0x02030405u);
    TextureUtility_HalveHeight32(anOut.data(), anPair.data(), 1, 2);
    EXPECT_EQ(anOut[0], 0x02030405u);
}

TEST(TextureUtility, FilterAppliesGammaScaleAndOffset) {
    // The results show the order: offsets for red, green and blue, their scales, then gamma.
    TextureFilterContext tFilter = {0, 0, 0.5f, 1, 0.5f, 1, 1};
    TextureUtility_UpdateGammaTable(&tFilter);
    std::vector<uint32> anIn = {0x80FF8000}, anOut(1);
    TextureUtility_ApplyFilter(anOut.data(), anIn.data(), 1, 1, &tFilter);
    // Gamma 1: red 255 scales to 1 (clamped), green 128 halves to 64, blue 0 becomes the offset.
    EXPECT_EQ(anOut[0] >> 24, 0x80u);
    EXPECT_EQ(anOut[0] >> 16 & 255, 255u);
    EXPECT_EQ(anOut[0] >> 8 & 255, 64u);
    // The offset 0.5 times 255 is 127.5, cut to 127.
    EXPECT_EQ(anOut[0] & 255, 127u);
    // A gamma of 0 counts as 0.0001: everything below 256 becomes black.
    tFilter = {0, 0, 0, 1, 1, 1, 0};
    TextureUtility_UpdateGammaTable(&tFilter);
    TextureUtility_ApplyFilter(anOut.data(), anIn.data(), 1, 1, &tFilter);
    // Even red 255 falls to 0, while alpha passes through unchanged.
    EXPECT_EQ(anOut[0], 0x80000000u);
}

}  // namespace
