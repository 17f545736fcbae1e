// The image record's loader over every kind of file it reads (engine sprite files of both
// versions and every pixel format, IFF ILBM and PBM, HSI raw, raw RGBA dumps), the damaged
// files it must refuse by name and reason, the transparency sources and the 16-colour
// renumbering.
#include "converter/zvgfximage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "converter/zvsettings.h"
#include "converter_fixture.h"

namespace {

using GfxImageTest = ConverterTest;

void Put16(std::string* pz, uint32 n) {
    *pz += (char)(n & 255);
    *pz += (char)((n >> 8) & 255);
}
void Put32(std::string* pz, uint32 n) {
    Put16(pz, n & 0xFFFF);
    Put16(pz, n >> 16);
}
void PutBig16(std::string* pz, uint32 n) {
    *pz += (char)((n >> 8) & 255);
    *pz += (char)(n & 255);
}
void PutBig32(std::string* pz, uint32 n) {
    PutBig16(pz, n >> 16);
    PutBig16(pz, n & 0xFFFF);
}

// An HSI raw file: header, optional RGB triples, pixel bytes.
std::string Hsi(uint32 nWidth, uint32 nHeight, uint32 nColours, uint32 nAlphaFlag, const std::string& zBody) {
    std::string z("mhwanh\0\4", 8);
    PutBig16(&z, nWidth);
    PutBig16(&z, nHeight);
    PutBig16(&z, nColours);
    z += std::string(8, '\0');
    PutBig16(&z, nAlphaFlag);
    z += std::string(8, '\0');
    return z + zBody;
}

// An IFF chunk, padded to an even size.
std::string Chunk(const char* zId, const std::string& zData) {
    std::string z(zId, 4);
    PutBig32(&z, (uint32)zData.size());
    z += zData;
    if (zData.size() & 1) z += '\0';
    return z;
}

// An ILBM (planar, uncompressed) of indices, or a PBM (one byte a pixel) when isPBM.
std::string Ilbm(uint32 nWidth, uint32 nHeight, const std::vector<uint8>& anIndex, const std::string& zMap,
                 bool isPBM = false, uint32 nPlanes = 2) {
    std::string zHeader;
    PutBig16(&zHeader, nWidth);
    PutBig16(&zHeader, nHeight);
    zHeader += std::string(4, '\0');
    zHeader += (char)(isPBM ? 8 : nPlanes);
    zHeader += std::string(11, '\0');
    std::string zBody;
    if (isPBM) {
        zBody.assign(anIndex.begin(), anIndex.end());
    } else {
        uint32 nRowBytes = (nWidth + 15) / 16 * 2;
        for (uint32 nY = 0; nY < nHeight; nY++)
            for (uint32 nPlane = 0; nPlane < nPlanes; nPlane++) {
                std::string zRow(nRowBytes, '\0');
                for (uint32 nX = 0; nX < nWidth; nX++)
                    if ((anIndex[nY * nWidth + nX] >> nPlane) & 1) zRow[nX / 8] |= (char)(0x80 >> (nX % 8));
                zBody += zRow;
            }
    }
    std::string zForm = std::string(isPBM ? "PBM " : "ILBM") + Chunk("BMHD", zHeader) +
                        (zMap.empty() ? "" : Chunk("CMAP", zMap)) + Chunk("BODY", zBody);
    return Chunk("FORM", zForm);
}

// An engine sprite file of one frame: header, frame record (32 bytes, or 40 for version 7),
// then the pixel data.
std::string Sprite(uint32 nVersion, uint32 nFormat, uint32 nWidth, uint32 nHeight, uint32 nPitch,
                   const std::string& zPixels, int32 nOffsetShift = 0) {
    uint32 nRecord = nVersion == 7 ? 40 : 32;
    std::string z("VARK", 4);
    Put32(&z, nVersion);
    z += std::string(40 - 8, '\0');
    Put32(&z, nWidth);
    Put32(&z, nHeight);
    Put32(&z, nFormat);
    Put32(&z, 52 + nRecord + (uint32)nOffsetShift);
    Put32(&z, nFormat);
    Put16(&z, nPitch);
    Put16(&z, nWidth);
    Put16(&z, nHeight);
    z += std::string(nRecord - 14, '\0');
    return z + zPixels;
}

// Loads a file; its pixels as 0xAARRGGBB, or empty when it failed.
std::vector<uint32> Load(const char* zName, GfxImage* ptOut = nullptr) {
    GfxImage tImage;
    if (!GfxImage_LoadWithAlpha(&tImage, (std::string("LOCAL:") + zName).c_str())) return {};
    std::vector<uint32> t;
    for (int32 nY = 0; nY < tImage.nHeight; nY++)
        for (int32 nX = 0; nX < tImage.nWidth; nX++) t.push_back(GfxImage_GetPixelARGB(&tImage, nX, nY));
    if (ptOut) {
        *ptOut = tImage;
    } else {
        GfxImage_Free(&tImage);
    }
    return t;
}

TEST_F(GfxImageTest, LoadsEveryKindOfFile) {
    Zarvel_nTransparency = 0;
    std::string zMap("\x10\x20\x30\xff\0\0\0\xff\0\0\0\xff", 12);
    std::string zPixels565, zPixels1555, zPixels4444, zPixels8888;
    Put16(&zPixels565, 0xF800);  // red
    Put16(&zPixels565, 0x07E0);  // green
    Put16(&zPixels1555, 0xFC00);  // opaque red
    Put16(&zPixels1555, 0x001F);  // transparent blue
    Put16(&zPixels4444, 0x8F00);
    Put16(&zPixels4444, 0xF0F0);
    Put32(&zPixels8888, 0x80112233);
    Put32(&zPixels8888, 0xFF445566);
    struct Case {
        const char* zName;
        std::string zData;
        std::vector<uint32> anExpected;
        int isAlphaFromImage;
    } atCase[] = {
        {"rgb.hsi", Hsi(2, 1, 0, 0, "\x01\x02\x03\x04\x05\x06"), {0xFF010203, 0xFF040506}, 0},
        {"alpha.hsi", Hsi(2, 1, 0, 1, std::string("\x01\x02\x03\x04\x05\x06\x00\x80", 8)), {0x00010203, 0x80040506}, 1},
        {"mapped.hsi", Hsi(3, 1, 4, 0, zMap + std::string("\x00\x01\x02", 3)), {0xFF102030, 0xFFFF0000, 0xFF00FF00}, 0},
        {"planar.lbm", Ilbm(2, 2, {0, 1, 2, 3}, zMap), {0xFF102030, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, 0},
        {"chunky.lbm", Ilbm(2, 1, {3, 0}, zMap, true), {0xFF0000FF, 0xFF102030}, 0},
        {"sprite565.spr", Sprite(9, 5, 2, 1, 4, zPixels565), {0xFFF80000, 0xFF00FC00}, 1},
        {"sprite1555.spr", Sprite(9, 2, 2, 1, 4, zPixels1555), {0xFFF80000, 0x000000F8}, 1},
        {"sprite4444.spr", Sprite(9, 4, 2, 1, 4, zPixels4444), {0x80F00000, 0xF000F000}, 1},
        {"sprite8888.spr", Sprite(9, 3, 2, 1, 8, zPixels8888), {0x80112233, 0xFF445566}, 1},
        // The old version: 40-byte frame records, a pitch wider than the row.
        {"old.spr", Sprite(7, 3, 1, 2, 8, zPixels8888.substr(0, 4) + std::string(4, '\0') + zPixels8888.substr(4)), {0x80112233, 0xFF445566}, 1},
    };
    for (const Case& tCase : atCase) {
        Put(tCase.zName, tCase.zData);
        GfxImage tImage;
        EXPECT_EQ(Load(tCase.zName, &tImage), tCase.anExpected) << tCase.zName;
        if (!tImage.pxBitmap) continue;
        EXPECT_EQ(tImage.isAlphaFromImage, tCase.isAlphaFromImage) << tCase.zName;
        GfxImage_Free(&tImage);
    }
    // A raw RGBA dump of the size the script gave: each pixel alpha, R, G, B.
    Put("dump.raw", std::string("\x80\x01\x02\x03\xff\x04\x05\x06\x00\x07\x08\x09\xff\x0a\x0b\x0c", 16));
    Put("size.qsc", "SetRawFileSize(2, 2);\n");
    zvExecuteScript("LOCAL:size.qsc");
    EXPECT_EQ(Load("dump.raw"), (std::vector<uint32>{0x80010203, 0xFF040506, 0x00070809, 0xFF0A0B0C}));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(GfxImageTest, DamagedFilesAreRefusedByNameAndReason) {
    std::string zMap257(257 * 3, '\x11');
    std::string zPixels(8, '\x01');
    struct Case {
        const char* zName;
        std::string zData;
        const char* zError;
    } atCase[] = {
        {"short.raw", std::string(12, '\0'), "LoadImage(): Raw file size incorrect: 'short.raw'."},
        {"many.hsi", Hsi(1, 1, 300, 0, std::string(901, '\0')),
         "LoadImage(): HSI raw file 'many.hsi' has a palette of more than 256 colours."},
        {"cut.hsi", Hsi(100, 100, 0, 0, std::string(64, '\0')),
         "LoadImage(): HSI raw file 'cut.hsi' has fewer bytes than its size needs."},
        {"header.hsi", std::string("mhwanh\0\4\0\1", 10), "LoadImage(): HSI raw file 'header.hsi' is shorter than its header."},
        {"map.lbm", Ilbm(1, 1, {0}, zMap257), "LoadImage(): ILBM file 'map.lbm': colour map of more than 256 colours."},
        {"nomap.lbm", Ilbm(1, 1, {0}, ""), "No CMAP in file 'LOCAL:nomap.lbm'."},
        {"far.spr", Sprite(9, 3, 1, 1, 4, zPixels, 1000),
         "LoadImage(): First frame of sprite file 'far.spr' (1x1 at offset 1084, pitch 4) lies outside its 92 bytes."},
        {"tall.spr", Sprite(9, 5, 2, 60000, 4, zPixels),
         "LoadImage(): First frame of sprite file 'tall.spr' (2x60000 at offset 84, pitch 4) lies outside its 92 bytes."},
        {"narrow.spr", Sprite(9, 3, 2, 1, 4, zPixels),
         "LoadImage(): First frame of sprite file 'narrow.spr' (2x1 at offset 84, pitch 4) lies outside its 92 bytes."},
        // Only ".TGA" and ".tga" name Targa files: this one is read by content, as a raw dump.
        {"picture.Tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0\1\2\3", 21),
         "LoadImage(): Raw file size incorrect: 'picture.Tga'."},
    };
    for (const Case& tCase : atCase) {
        Put(tCase.zName, tCase.zData);
        Errors().clear();
        EXPECT_TRUE(Load(tCase.zName).empty()) << tCase.zName;
        EXPECT_EQ(Errors(), std::vector<std::string>{tCase.zError}) << tCase.zName;
    }
}

TEST_F(GfxImageTest, TransparencyComesFromTheSettings) {
    // Black, red, black / white, red, black: the first pixel is black.
    Put("pic.hsi", Hsi(3, 2, 0, 0, std::string("\0\0\0\xff\0\0\0\0\0\xff\xff\xff\xff\0\0\0\0\0", 18)));
    struct Case {
        int32 isTransparency;
        int32 nColour;
        int32 nSource;
        std::vector<uint32> anAlpha;
    } atCase[] = {
        {0, 0, TRANSPARENCY_TRANSPARENTCOLOUR, {255, 255, 255, 255, 255, 255}},
        {1, 0, TRANSPARENCY_TRANSPARENTCOLOUR, {0, 255, 0, 255, 255, 0}},
        {1, 0xFF0000, TRANSPARENCY_TRANSPARENTCOLOUR, {255, 0, 255, 255, 0, 255}},
        // Any source other than 0 keys on the first pixel, also far from the corner.
        {1, 0xFF0000, TRANSPARENCY_FIRSTPIXEL, {0, 255, 0, 255, 255, 0}},
        {1, 0xFF0000, TRANSPARENCY_IMAGEALPHA, {0, 255, 0, 255, 255, 0}},
    };
    for (const Case& tCase : atCase) {
        Zarvel_nTransparency = tCase.isTransparency;
        Zarvel_nTransparentColour = tCase.nColour;
        GfxImage_nTransparencySource = tCase.nSource;
        std::vector<uint32> anAlpha;
        for (uint32 n : Load("pic.hsi")) anAlpha.push_back(n >> 24);
        EXPECT_EQ(anAlpha, tCase.anAlpha) << tCase.isTransparency << " " << tCase.nColour << " " << tCase.nSource;
    }
    // An HSI file with its own alpha keeps it whatever the settings say.
    Put("own.hsi", Hsi(1, 1, 0, 1, std::string("\0\0\0\x40", 4)));
    EXPECT_EQ(Load("own.hsi"), std::vector<uint32>{0x40000000});
}

TEST_F(GfxImageTest, SixteenColourImagesAreRenumbered) {
    Zarvel_nTransparency = 0;
    std::string zMap(256 * 3, '\0');
    for (int i = 0; i < 256; i++) zMap[i * 3] = (char)i;
    // Indices 0, 20 and 200 become 0, 1 and 2, their palette entries with them.
    Put("three.hsi", Hsi(3, 1, 256, 0, zMap + std::string("\0\x14\xc8", 3)));
    Zarvel_nConversionMode = ZARVEL_FORMAT_PALETTE4;
    GfxImage tImage;
    ASSERT_EQ(Load("three.hsi", &tImage), (std::vector<uint32>{0xFF000000, 0xFF140000, 0xFFC80000}));
    EXPECT_EQ(std::vector<uint8>(tImage.pxBitmap, tImage.pxBitmap + 3), (std::vector<uint8>{0, 1, 2}));
    GfxImage_Free(&tImage);
    EXPECT_TRUE(Errors().empty());
    // Seventeen used colours: reported, and the seventeenth becomes index 0.
    std::string zPixels;
    for (int i = 0; i < 17; i++) zPixels += (char)(i * 10);
    Put("many.hsi", Hsi(17, 1, 256, 0, zMap + zPixels));
    ASSERT_FALSE(Load("many.hsi", &tImage).empty());
    EXPECT_EQ(tImage.pxBitmap[15], 15);
    EXPECT_EQ(tImage.pxBitmap[16], 0);
    GfxImage_Free(&tImage);
    EXPECT_EQ(Errors(), std::vector<std::string>{"CheckPalette(): Image uses more than 16 colours: 'many.hsi'"});
    // Other conversion modes leave the indices alone.
    Zarvel_nConversionMode = ZARVEL_FORMAT_PALETTE8;
    ASSERT_FALSE(Load("three.hsi", &tImage).empty());
    EXPECT_EQ(tImage.pxBitmap[2], 200);
    GfxImage_Free(&tImage);
}

}  // namespace
