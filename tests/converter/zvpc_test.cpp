// PC pixel formats through PC_MakeTexture: every format's layout on both PC platforms, the fill
// of pixels past the image, the dither accumulators, 4-bit nibbles of odd widths and the refusals.
#include "converter/texture/zvpc.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/mem.h"
#include "converter/zvgfximage.h"
#include "converter/zvsettings.h"
#include "converter_fixture.h"

namespace {

using PcTest = ConverterTest;

// A 3 by 2 picture: RGB triples (or indices) with their alpha and a palette of entry i = (i, 2i, 3i).
struct Picture {
    std::vector<uint8> anPixels, anAlpha, anPalette;
    int32 nType;
};

// Converts the rectangle (x, y, w, h) in nMode; the data as bytes, empty when refused.
std::vector<uint8> Convert(const Picture& tPicture, int32 nMode, int32 nX, int32 nY, int32 nWidth, int32 nHeight,
                           ConvTexture* ptTexture, int32 isTransparency = 1) {
    *ptTexture = {};
    ptTexture->nWidth = nWidth;
    ptTexture->nHeight = nHeight;
    MakeTextureContext tContext = {};
    tContext.ptConvTexture = ptTexture;
    tContext.pxBitmap = tPicture.anPixels.data();
    tContext.pxAlpha = tPicture.anAlpha.data();
    tContext.pxPalette = tPicture.anPalette.data();
    tContext.nX = nX;
    tContext.nY = nY;
    tContext.nWidth = nWidth;
    tContext.nHeight = nHeight;
    tContext.nImageWidth = 3;
    tContext.nImageHeight = 2;
    tContext.isTransparency = isTransparency;
    tContext.nTransparentColour = 0xA7;
    tContext.nImageType = tPicture.nType;
    tContext.eConversionMode = nMode;
    std::vector<uint8> an;
    if (!PC_MakeTexture(&tContext)) return an;
    an.assign(ptTexture->pxData, ptTexture->pxData + ptTexture->nDataSize);
    Mem_Free(ptTexture->pxData);
    return an;
}

Picture Rgb() {
    Picture t;
    t.anPixels = {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 12, 34, 56};
    t.anAlpha = {255, 0, 255, 128, 255, 1};
    t.anPalette.assign(1024, 0);
    t.nType = ZARVEL_IMGTYPE_RGB24;
    return t;
}

Picture Paletted() {
    Picture t = Rgb();
    t.anPixels = {1, 2, 3, 4, 5, 0x36};
    for (int i = 0; i < 256; i++) {
        t.anPalette[i * 4] = (uint8)i;
        t.anPalette[i * 4 + 1] = (uint8)(2 * i);
        t.anPalette[i * 4 + 2] = (uint8)(3 * i);
    }
    t.nType = ZARVEL_IMGTYPE_PALETTE8;
    return t;
}

TEST_F(PcTest, EveryFormatLaysOutItsPixelsAndFillsPastTheImage) {
    Zarvel_nDither = 0;
    struct Case {
        int32 nPlatform, nMode;
        bool isPaletted;
        int32 nX, nWidth, nHeight;
        std::vector<uint8> anExpected;
        int32 nPitch;
    } atCase[] = {
        // Glide 1555: opaque white, transparent black as 0, red, past the edge 0.
        {ZARVEL_PLATFORM_PC_GLIDE, ZARVEL_FORMAT_ARGB1555, false, 0, 4, 1, {0xFF, 0xFF, 0, 0, 0, 0xFC, 0, 0}, 8},
        // Software 1555: blue in the high bits, never transparent.
        {ZARVEL_PLATFORM_PC_SOFTWARE, ZARVEL_FORMAT_ARGB1555, false, 0, 3, 1, {0xFF, 0x7F, 0, 0, 0x1F, 0}, 6},
        {ZARVEL_PLATFORM_PC_GLIDE, ZARVEL_FORMAT_ARGB8888, false, 1, 3, 1, {0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0}, 12},
        // Palette entries (i, 2i, 3i): index 2 has alpha 0 (transparent); index 3 is (3, 6, 9): blue 1.
        {ZARVEL_PLATFORM_PC_GLIDE, ZARVEL_FORMAT_ARGB1555, true, 1, 2, 1, {0, 0, 0x01, 0x80}, 4},
        {ZARVEL_PLATFORM_PC_GLIDE, ZARVEL_FORMAT_PALETTE8, true, 1, 3, 2, {2, 3, 0xA7, 5, 0x36, 0xA7}, 3},
        // 4 bits, first pixel low; odd width 3: pitch 1, 3 bytes, the packing covers 2 of them.
        {ZARVEL_PLATFORM_PC_GLIDE, ZARVEL_FORMAT_PALETTE4, true, 0, 3, 2, {0x21, 0x43, 0}, 1},
        {ZARVEL_PLATFORM_PC_GLIDE, ZARVEL_FORMAT_PALETTE4, true, 1, 4, 1, {0x32, 0x77}, 2},
    };
    for (const Case& tCase : atCase) {
        Zarvel_nOutputMode = tCase.nPlatform;
        ConvTexture tTexture;
        std::vector<uint8> an =
            Convert(tCase.isPaletted ? Paletted() : Rgb(), tCase.nMode, tCase.nX, 0, tCase.nWidth, tCase.nHeight, &tTexture);
        EXPECT_EQ(an, tCase.anExpected) << tCase.nMode << " at " << tCase.nX;
        EXPECT_EQ(tTexture.nPitch, tCase.nPitch) << tCase.nMode;
        EXPECT_EQ(tTexture.nGraphicType, tCase.nMode);
        EXPECT_EQ(tTexture.nUsedWidth, tCase.nWidth);
        EXPECT_EQ(tTexture.nUsedHeight, tCase.nHeight);
    }
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
}

TEST_F(PcTest, DitherCarriesLowBitsOverTheRectangleAndNeverPassesTheTop) {
    Picture t = Rgb();
    // Row 0: channels of 4 and 255; the accumulators run on into row 1.
    t.anPixels = {4, 255, 0, 4, 255, 0, 4, 255, 0, 4, 255, 0, 4, 255, 0, 4, 255, 0};
    t.anAlpha.assign(6, 255);
    for (int32 isDither : {0, 1}) {
        Zarvel_nDither = isDither;
        ConvTexture tTexture;
        std::vector<uint8> an = Convert(t, ZARVEL_FORMAT_ARGB1555, 0, 0, 3, 2, &tTexture);
        ASSERT_EQ(an.size(), 12u);
        for (int i = 0; i < 6; i++) {
            uint32 n = an[2 * i] | an[2 * i + 1] << 8;
            EXPECT_EQ(n >> 10 & 31, isDither ? (uint32)(i & 1) : 0u) << i;
            EXPECT_EQ(n >> 5 & 31, 31u) << i;
        }
    }
}

TEST_F(PcTest, ModesThePictureCannotTakeAreRefused) {
    ConvTexture tTexture;
    EXPECT_TRUE(Convert(Rgb(), ZARVEL_FORMAT_PALETTE8, 0, 0, 1, 1, &tTexture).empty());
    EXPECT_TRUE(Convert(Paletted(), ZARVEL_FORMAT_ARGB8888, 0, 0, 1, 1, &tTexture).empty());
    EXPECT_TRUE(Convert(Rgb(), ZARVEL_FORMAT_RGB565, 0, 0, 1, 1, &tTexture).empty());
    EXPECT_EQ(JoinedErrors(),
              "MakeTexture(): Unable to convert RGB texture to paletted texture.\n"
              "MakeTexture(): 32-bit Conversion mode not supported for 8-bit images.\n"
              "MakeTexture(): Unknown or unsupported conversion mode: 5.\n");
}

}  // namespace
