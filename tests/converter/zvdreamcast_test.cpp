// Console textures: the square size, the twiddled order, the 16-bit forms with and without
// mipmaps and vector quantisation, paletted and intensity textures, bump maps, the refusals, and
// a console texture file made by a converter script.
#include "converter/texture/zvdreamcast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/mem.h"
#include "converter/image/zvgrabimage.h"
#include "converter/zvgfximage.h"
#include "converter/zvsettings.h"
#include "converter_fixture.h"
#include "converter_tools.h"

namespace {

class DreamcastTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        Zarvel_nOutputMode = ZARVEL_PLATFORM_DREAMCAST;
        Zarvel_nTransparency = 0;
    }
    // Grabs the whole image in nMode; the converted bytes (empty when refused) and the record.
    std::vector<uint8> Grab(GfxImage* ptImage, int32 nMode, ConvTexture* ptTexture) {
        Zarvel_nConversionMode = nMode;
        GrabImageRecord tRecord;
        memset(&tRecord, 0, sizeof(tRecord));
        tRecord.ptImage = ptImage;
        tRecord.tDestRect = {0, 0, ptImage->nWidth, ptImage->nHeight};
        GrabImage_Prepare(&tRecord);
        std::vector<uint8> an;
        if (GrabImage(&tRecord) && tRecord.tConvTexture.pxData) {
            an.assign(tRecord.tConvTexture.pxData, tRecord.tConvTexture.pxData + tRecord.tConvTexture.nDataSize);
            Mem_Free(tRecord.tConvTexture.pxData);
        }
        *ptTexture = tRecord.tConvTexture;
        return an;
    }
    // An RGB image whose pixel (x, y) has red x, green y, blue 7 and the given alpha.
    static void Ramp(GfxImage* ptImage, int32 nWidth, int32 nHeight, uint8 nAlpha) {
        GfxImage_CreateEmpty(ptImage, nWidth, nHeight, ZARVEL_IMGTYPE_RGB24, nullptr);
        for (int32 y = 0; y < nHeight; y++)
            for (int32 x = 0; x < nWidth; x++) {
                uint8* pn = ptImage->pxBitmap + ((size_t)y * nWidth + x) * 3;
                pn[0] = (uint8)x;
                pn[1] = (uint8)y;
                pn[2] = 7;
                ptImage->pxAlpha[(size_t)y * nWidth + x] = nAlpha;
            }
        ptImage->isAlphaFromImage = 0;
    }
};

uint32 Word(const std::vector<uint8>& an, size_t nAt) { return an[nAt] | (uint32)an[nAt + 1] << 8; }

TEST_F(DreamcastTest, SidesAndTheTwiddledOrder) {
    EXPECT_EQ(Dreamcast_GetTextureSize(10, 3), 16);
    EXPECT_EQ(Dreamcast_GetTextureSize(1, 1), 8);
    EXPECT_EQ(Dreamcast_GetTextureSize(2000, 10), 1024);
    EXPECT_EQ(Dreamcast_Twiddle(1, 0), 2u);
    EXPECT_EQ(Dreamcast_Twiddle(0, 1), 1u);
    EXPECT_EQ(Dreamcast_Twiddle(2, 0), 8u);
    EXPECT_EQ(Dreamcast_Twiddle(3, 3), 15u);
}

TEST_F(DreamcastTest, SixteenBitTexturesWithMipmapsAndTheFormatChoice) {
    GfxImage tImage;
    Ramp(&tImage, 8, 8, 255);
    Zarvel_nTransparency = 0;
    Zarvel_nDither = 0;
    ConvTexture t;
    std::vector<uint8> an = Grab(&tImage, ZARVEL_FORMAT_ARGB1555, &t);
    ASSERT_EQ(an.size(), 172u);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_ARGB1555 | DREAMCAST_FLAG_MIPMAPS);
    EXPECT_EQ(Word(an, 0), 0u);
    // The 1-by-1 level at offset 2 averages the whole picture: red (0..7) 3, green 3, blue 7.
    EXPECT_EQ(Word(an, 2), 0x8000u);
    // The full level starts at 2 + 2 * (1 + 4 + 16); texel (1, 0) is at twiddled index 2.
    EXPECT_EQ(Word(an, 44 + 2 * 2), 0x8000u | (1 >> 3) << 10 | 0 | 7 >> 3);
    Zarvel_nAutoMipMap = 0;
    an = Grab(&tImage, ZARVEL_FORMAT_ARGB8888, &t);
    // 32 bits asked: the console gets ARGB4444, twiddled, 2 bytes a texel.
    ASSERT_EQ(an.size(), 128u);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_ARGB4444);
    EXPECT_EQ(Word(an, 2 * Dreamcast_Twiddle(0, 7)), 0xF000u);
    GfxImage_Free(&tImage);
    // A transparent picture with mipmaps goes to ARGB4444 too, and carries the transparent flag.
    Ramp(&tImage, 3, 5, 0);
    Zarvel_nAutoMipMap = 1;
    an = Grab(&tImage, ZARVEL_FORMAT_ARGB1555, &t);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_ARGB4444 | DREAMCAST_FLAG_MIPMAPS | DREAMCAST_FLAG_TRANSPARENT);
    EXPECT_EQ(t.nWidth, 8);
    EXPECT_EQ(t.nUsedWidth, 3);
    EXPECT_EQ(t.nUsedHeight, 5);
    GfxImage_Free(&tImage);
}

TEST_F(DreamcastTest, LargeTexturesAreVectorQuantisedTheSameEachTime) {
    GfxImage tImage;
    Ramp(&tImage, 64, 40, 255);
    ConvTexture t;
    Zarvel_nAutoMipMap = 0;
    std::vector<uint8> anFirst = Grab(&tImage, ZARVEL_FORMAT_ARGB1555, &t);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_ARGB1555 | DREAMCAST_FLAG_VQ);
    EXPECT_EQ(anFirst.size(), 2048u + 32 * 32);
    EXPECT_EQ(t.nWidth, 64);
    EXPECT_EQ(t.nUsedHeight, 40);
    EXPECT_EQ(Grab(&tImage, ZARVEL_FORMAT_ARGB1555, &t), anFirst);
    Zarvel_nAutoVQ = 0;
    EXPECT_EQ(Grab(&tImage, ZARVEL_FORMAT_ARGB1555, &t).size(), 64u * 64 * 2);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_ARGB1555);
    GfxImage_Free(&tImage);
    // Below 64 there is no quantising.
    Zarvel_nAutoVQ = 1;
    Ramp(&tImage, 32, 32, 255);
    Grab(&tImage, ZARVEL_FORMAT_ARGB1555, &t);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_ARGB1555);
    GfxImage_Free(&tImage);
}

TEST_F(DreamcastTest, PalettedIntensityAndBumpMaps) {
    GfxImage tImage;
    Ramp(&tImage, 3, 3, 200);
    tImage.pxAlpha[1] = 9;  // pixel (1, 0)
    ConvTexture t;
    std::vector<uint8> an = Grab(&tImage, ZARVEL_FORMAT_INTENSITY8, &t);
    ASSERT_EQ(an.size(), 64u);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_INTENSITY8);
    EXPECT_EQ(an[Dreamcast_Twiddle(1, 0)], 9);
    EXPECT_EQ(an[Dreamcast_Twiddle(2, 2)], 200);
    EXPECT_EQ(an[Dreamcast_Twiddle(3, 0)], 0);
    // A flat picture has no slope: every texel of the picture is 0xFF00.
    memset(tImage.pxBitmap, 90, 27);
    an = Grab(&tImage, ZARVEL_FORMAT_BUMPMAP, &t);
    ASSERT_EQ(an.size(), 128u);
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_BUMPMAP);
    EXPECT_EQ(Word(an, 2 * Dreamcast_Twiddle(2, 1)), 0xFF00u);
    EXPECT_EQ(Word(an, 2 * Dreamcast_Twiddle(3, 1)), 0u);
    // Slopes: the rotation code turns with the direction the picture rises in (right: half a
    // turn, left: none, down: three quarters); the elevation code falls as the slope grows.
    struct Slope {
        int32 nDX, nDY;
        uint32 nRotation;
    } atSlope[] = {{1, 0, 127}, {-1, 0, 0}, {0, 1, 191}};
    for (const Slope& tSlope : atSlope) {
        for (int32 i = 0; i < 9; i++) memset(tImage.pxBitmap + i * 3, 100 + 20 * (tSlope.nDX * (i % 3) + tSlope.nDY * (i / 3)), 3);
        an = Grab(&tImage, ZARVEL_FORMAT_BUMPMAP, &t);
        uint32 nTexel = Word(an, 2 * Dreamcast_Twiddle(1, 1));
        EXPECT_EQ(nTexel & 255, tSlope.nRotation) << tSlope.nDX << "," << tSlope.nDY;
        EXPECT_LT(nTexel >> 8, 255u);
        EXPECT_GT(nTexel >> 8, 0u);
    }
    // Without a current palette every index is 0; the square is 8 by 8 (4 by 4 words).
    an = Grab(&tImage, ZARVEL_FORMAT_PALETTE4, &t);
    EXPECT_EQ(an, std::vector<uint8>(32, 0));
    EXPECT_EQ(t.nGraphicType, ZARVEL_FORMAT_PALETTE4);
    EXPECT_EQ(t.isTransparent, 1);
    EXPECT_EQ(t.nPitch, 4);
    an = Grab(&tImage, ZARVEL_FORMAT_PALETTE8, &t);
    EXPECT_EQ(an.size(), 64u);
    EXPECT_TRUE(Grab(&tImage, ZARVEL_FORMAT_RGB565, &t).empty());
    GfxImage_Free(&tImage);
    uint8 anPalette[GFXIMAGE_PALETTE_SIZE] = {};
    GfxImage_CreateEmpty(&tImage, 4, 4, ZARVEL_IMGTYPE_PALETTE8, anPalette);
    EXPECT_TRUE(Grab(&tImage, ZARVEL_FORMAT_BUMPMAP, &t).empty());
    GfxImage_Free(&tImage);
    EXPECT_EQ(JoinedErrors(),
              "MakeTexture(): Unknown or unsupported conversion mode: 5.\n"
              "MakeTexture(): Cannot make bumpmap from 8bit image.\n");
}

TEST_F(DreamcastTest, ConsoleTextureFilesKeepTheSquareAndItsFlags) {
    bool isOk = false;
    std::string zOut = RunPython(
        "from PIL import Image\n"
        "im = Image.new(\"RGB\", (100, 70))\n"
        "im.putdata([(x * 2, y * 3, (x ^ y) & 255) for y in range(70) for x in range(100)])\n"
        "im.save(\"wall.tga\")\n",
        &isOk);
    ASSERT_TRUE(isOk) << zOut;
    zOut = RunZarvel("MakeTexture(\"wall.tga\", \"wall.tex\");\nAutoMipMap = 0;\nMakeTexture(\"wall.tga\", \"flat.tex\");\n",
                     &isOk, "-OutputMode=Dreamcast -Transparency=0");
    EXPECT_TRUE(isOk) << zOut;
    zOut = RunPython(
        "import struct\n"
        "for name, gtype, size in ((\"wall.tex\", 0x52, 2048 + 1 + sum((n // 2) ** 2 for n in (2, 4, 8, 16, 32, 64, 128))),\n"
        "                          (\"flat.tex\", 0x12, 2048 + 64 * 64)):\n"
        "    d = open(name, \"rb\").read()\n"
        "    v = struct.unpack_from(\"<4sIIII6H\", d, 0)\n"
        "    assert v[1:5] == (11, gtype, 0, 0) and v[6:11] == (100, 70, 128, 128, 2), v\n"
        "    assert len(d) == 32 + size, (name, len(d))\n"
        "print(\"ok\")\n",
        &isOk);
    EXPECT_EQ(zOut, "ok\n");
}

}  // namespace
