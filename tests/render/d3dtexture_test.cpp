// Direct3D textures on the null device: PNG, JPEG and BMP files load as textures through the
// image reader, damaged ones make nothing and say why; DXT1 where the pixels and the device allow
// it; requests the device cannot meet as made; and the pixel converters' rules.
#include <cstring>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "render/d3d/d3dpixels.h"
#include "render/d3d/d3dtexture.h"
#include "support/image_files.h"

namespace {

// Drives the texture code against a null device that records each Direct3D call, then checks both
// the record and the Texture fields left behind. SetUp hands tConfig to the null device, opens the
// display, sets a mode and empties the record, so a test sees only its own calls. Pixels come from
// small generated pictures, either written to disk and loaded by name or passed straight to
// Texture_Alloc. Created() then tells what size and format the device was asked for. The pixel
// converters are tested apart at the end, on byte arrays and without a device.
class D3DTextureTest : public RenderFontTest {
protected:
    // The adapter must be configured before the display opens; the fixture's end restores it.
    void SetUp() override {
        D3D8Null_Configure(tConfig);
        RenderFontTest::SetUp();
        SetMode(640, 480);
        // Opening the display and setting the mode leave calls of their own; dropped here, they
        // cannot be taken for the test's.
        D3D8_ClearCalls();
    }
    // The one texture creation of the record: width, height, format.
    static std::vector<uint32> Created(void) {
        // Only the first creation in the record counts, so a test that makes several textures in
        // turn must clear the record before each. With no creation the result is empty and matches
        // no expected triple.
        for (const D3D8Call& c : D3D8_GetCalls())
            if (c.eOp == D3D8OP_CREATETEXTURE) return {c.a, c.b, c.c};
        return {};
    }
    // Filled in before SetUp runs, so a derived fixture can alter it and then call this SetUp.
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
};

// An 8 x 8 picture of four flat quarters, opaque, or with a transparent quarter.
std::vector<unsigned char> Quarters(bool isTransparent) {
    std::vector<unsigned char> an(8 * 8 * 4);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            unsigned char* pn = &an[(y * 8 + x) * 4];
            // Integer division numbers the quarters 0 to 3 by rows: x = 5, y = 2 gives 0 * 2 + 1 =
            // 1, and that pixel gets the bytes 60, 200, 195. Quarter 3, at x and y from 4 up, is
            // the one that may be transparent.
            int q = (y / 4) * 2 + x / 4;
            pn[0] = (unsigned char)(q * 60), pn[1] = 200, pn[2] = (unsigned char)(255 - q * 60);
            pn[3] = isTransparent && q == 3 ? 0 : 255;
        }
    return an;
}

// Each case writes a file, loads it by name and expects one 8 x 8 creation whose format follows
// the compression setting. The first PNG has a transparent quarter and is still expected as DXT1,
// unlike the same pixels given to Texture_Alloc in the DXT1 test below.
TEST_F(D3DTextureTest, ImageFilesLoadAsTexturesByTheirExtension) {
    struct Case {
        const char* zName;
        std::string zFile;
        int isCompression;
        uint32 nFormat;
    } atCases[] = {
        {"pic.png", ImageFile_Png(8, 8, Quarters(true), true), 1, D3DFMT_DXT1},
        {"pic.jpg", ImageFile_Jpeg(8, 8, Quarters(false), 90), 1, D3DFMT_DXT1},
        {"pic.bmp", ImageFile_Bmp(8, 8, Quarters(false), 24), 1, D3DFMT_DXT1},
        {"pic.png", ImageFile_Png(8, 8, Quarters(true), true), 0, D3DFMT_A8R8G8B8},
        {"pic.bmp", ImageFile_Bmp(8, 8, Quarters(false), 32), 0, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << c.zName << " compression " << c.isCompression);
        ScratchFolder::Put(c.zName, c.zFile);
        Texture_SetCompression(c.isCompression);
        // Cleared for each case, since Created() would otherwise go on reporting the first file's
        // texture and the lock count would add up.
        D3D8_ClearCalls();
        Texture t{};
        EXPECT_EQ(Texture_Load(c.zName, &t, nullptr), 1);
        EXPECT_EQ(Created(), (std::vector<uint32>{8, 8, c.nFormat}));
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_LOCKRECT), 4);  // mip levels 8, 4, 2, 1
        EXPECT_NE(t.ptDeviceTexture, nullptr);
        EXPECT_EQ(t.nWidth, 8);
        // nFormat describes the pixels as the caller sees them and stays 8888 even when
        // nDeviceFormat, the format on the device, is DXT1.
        EXPECT_EQ(t.nFormat, TEXFORMAT_8888);
        EXPECT_EQ(t.nDeviceFormat, c.nFormat);
        EXPECT_EQ(t.vScaleU, 1.0f);
        Texture_Free(&t);
    }
    // The setting outlives the loop, whose last cases turned it off; the DXT1 test expects
    // compression without asking for it.
    Texture_SetCompression(1);
}

TEST_F(D3DTextureTest, ADamagedImageFileMakesNoTextureAndSaysWhy) {
    std::string zPng = ImageFile_Png(8, 8, Quarters(false), false);
    // 40 bytes keep the 8-byte PNG signature and the 25-byte header chunk but cut into what
    // follows, so the file starts out well and fails later. The fake JPEG fails from its first
    // byte.
    ScratchFolder::Put("cut.png", zPng.substr(0, 40));
    ScratchFolder::Put("fake.jpg", "not a picture at all");
    for (const char* zName : {"cut.png", "fake.jpg"}) {
        SCOPED_TRACE(zName);
        ErrorCapture::Warnings().clear();
        Texture t{};
        // An empty string means that no fatal error was raised: a damaged file is a warning, and
        // the caller gets a texture without a device texture.
        EXPECT_EQ(FatalOf([&] { Texture_Load(zName, &t, nullptr); }), "");
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATETEXTURE), 0);
        EXPECT_EQ(t.ptDeviceTexture, nullptr);
        // Must be an ASSERT, as back() on an empty list is undefined.
        ASSERT_FALSE(ErrorCapture::Warnings().empty());
        EXPECT_NE(ErrorCapture::Warnings().back().find(zName), std::string::npos);
        Texture_Free(&t);
    }
    // A picture with mip levels must have sides of powers of two.
    std::vector<unsigned char> an(6 * 6 * 4, 255);
    // An undamaged file, so the failure comes from its size alone. 6 is no power of two, and this
    // one is fatal rather than a warning.
    ScratchFolder::Put("six.bmp", ImageFile_Bmp(6, 6, an, 24));
    Texture t{};
    EXPECT_NE(FatalOf([&] { Texture_Load("six.bmp", &t, nullptr); })
                  .find("Trying to download mipmap texture that is not power of 2 in width or height"),
              std::string::npos);
}

// Either a transparent pixel or TEXTURE_NOCOMPRESS is enough to rule out DXT1. The row of 32 bytes
// passed in is 8 pixels of 4 bytes.
TEST_F(D3DTextureTest, Dxt1OnlyForOpaquePixelsThatMayBeCompressed) {
    struct Case {
        bool isTransparent;
        uint32 nFlags;
        uint32 nFormat;
    } atCases[] = {
        {false, 0, D3DFMT_DXT1},
        {true, 0, D3DFMT_A8R8G8B8},
        {false, TEXTURE_NOCOMPRESS, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "transparent " << c.isTransparent << " flags " << c.nFlags);
        std::vector<unsigned char> an = Quarters(c.isTransparent);
        D3D8_ClearCalls();
        Texture t{};
        Texture_Alloc(&t, nullptr, 32, 8, 8, TEXFORMAT_8888, 0, c.nFlags, an.data());
        EXPECT_EQ(Created(), (std::vector<uint32>{8, 8, c.nFormat}));
        // DXT1 takes half a byte per pixel, so a row of 8 pixels counts as 4 bytes; uncompressed
        // it is 8 * 4 = 32.
        EXPECT_EQ(t.nBytesPerRow, c.nFormat == D3DFMT_DXT1 ? 4 : 32);
        // Stays 0 even for the picture with a transparent quarter.
        EXPECT_EQ(t.vTransparency, 0.0f);
        Texture_Free(&t);
    }
}

// Compares differences, not totals, so textures that are already alive do not matter.
TEST_F(D3DTextureTest, StatisticsCountEveryLevelOfATexture) {
    int32 nCount = 0, nBytes = 0, nCountAfter = 0, nBytesAfter = 0;
    Texture_GetStats(TEXTURE_STAT_GENERAL, &nCount, &nBytes);
    std::vector<unsigned char> an(16 * 4 * 4, 0x80);
    Texture t{};
    // The levels stop once the shorter side reaches 1, so there are three: 64 + 16 + 4 = 84
    // pixels, or 336 bytes at 4 bytes each.
    Texture_Alloc(&t, nullptr, 64, 16, 4, TEXFORMAT_8888, 0, TEXTURE_MIPMAP | TEXTURE_NOCOMPRESS, an.data());
    Texture_GetStats(TEXTURE_STAT_GENERAL, &nCountAfter, &nBytesAfter);
    EXPECT_EQ(nCountAfter, nCount + 1);
    EXPECT_EQ(nBytesAfter, nBytes + (16 * 4 + 8 * 2 + 4 * 1) * 4);  // levels 16x4, 8x2, 4x1
    Texture_Free(&t);
    Texture_GetStats(TEXTURE_STAT_GENERAL, &nCountAfter, &nBytesAfter);
    EXPECT_EQ(nCountAfter, nCount);
    EXPECT_EQ(nBytesAfter, nBytes);
}

// The device gets the indices converted to 32-bit colours, yet the texture still counts as a
// palette texture until it is freed.
TEST_F(D3DTextureTest, TexturesOfPaletteIndicesAreKeptInAList) {
    Palette tPalette{};
    std::vector<uint8> anEntries(256 * 4, 0x40);
    Palette_Alloc(&tPalette, 256, anEntries.data());
    std::vector<uint8> anIndices(4 * 4, 1);
    Texture at[2]{};
    int32 nBefore = Direct3DTexture_CountPaletteTextures();
    for (Texture& t : at)
        Texture_Alloc(&t, &tPalette, 4, 4, 4, TEXFORMAT_INDEX8, 0, TEXTURE_NOCOMPRESS, anIndices.data());
    EXPECT_EQ(Direct3DTexture_CountPaletteTextures(), nBefore + 2);
    EXPECT_EQ(Created(), (std::vector<uint32>{4, 4, (uint32)D3DFMT_A8R8G8B8}));
    // Freed in the order they were made, one at a time, so the list must lose just the one entry
    // and keep the other.
    Texture_Free(&at[0]);
    EXPECT_EQ(Direct3DTexture_CountPaletteTextures(), nBefore + 1);
    Texture_Free(&at[1]);
    EXPECT_EQ(Direct3DTexture_CountPaletteTextures(), nBefore);
    // Goes last, after both textures that were given this palette.
    Palette_Free(&tPalette);
}

// A device limited to sides of 128 that are powers of two, and without DXT1. The limits must be in
// tConfig before the base SetUp, which passes it on as the display opens.
class D3DTextureSmallDeviceTest : public D3DTextureTest {
protected:
    void SetUp() override {
        tConfig.tCaps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        tConfig.tCaps.MaxTextureWidth = tConfig.tCaps.MaxTextureHeight = 128;
        tConfig.aeRefusedTextureFormats = {D3DFMT_DXT1};
        D3DTextureTest::SetUp();
    }
};

// The scales are the requested side over the created one: 256 / 128 = 2, 100 / 128 = 0.78125, 30 /
// 32 = 0.9375. From 128 x 64 down to 2 x 1 makes 7 levels, each locked once. The second size has
// no mipmap flag, since mip levels need powers of two.
TEST_F(D3DTextureSmallDeviceTest, RequestsTheDeviceCannotMeetAreMadeAsTheDeviceCan) {
    struct Case {
        int nWidth, nHeight;
        uint32 nFlags;
        uint32 nCreatedWidth, nCreatedHeight;
        float vScaleU, vScaleV;
        int nLevels;
    } atCases[] = {
        {256, 64, TEXTURE_MIPMAP, 128, 64, 2.0f, 1.0f, 7},  // cut to the largest side
        {100, 30, 0, 128, 32, 100.0f / 128.0f, 30.0f / 32.0f, 1},  // rounded up to powers of two
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight);
        std::vector<unsigned char> an((size_t)c.nWidth * c.nHeight * 4, 0xFF);
        D3D8_ClearCalls();
        Texture t{};
        Texture_Alloc(&t, nullptr, c.nWidth * 4, c.nWidth, c.nHeight, TEXFORMAT_8888, 0, c.nFlags, an.data());
        // Opaque and compressible, but this device makes no DXT1.
        EXPECT_EQ(Created(), (std::vector<uint32>{c.nCreatedWidth, c.nCreatedHeight, (uint32)D3DFMT_A8R8G8B8}));
        EXPECT_EQ(D3D8_CountCalls(D3D8OP_LOCKRECT), c.nLevels);
        EXPECT_EQ(t.nWidth, c.nCreatedWidth);
        EXPECT_FLOAT_EQ(t.vScaleU, c.vScaleU);
        EXPECT_FLOAT_EQ(t.vScaleV, c.vScaleV);
        Texture_Free(&t);
    }
}

// The converters take destination, source, width, height, source bytes per row and an optional
// rectangle. 16-bit pixels are stored low byte first, which is why the results are put together as
// an[0] | an[1] << 8.
TEST(D3DPixels, ConvertersFollowTheirRules) {
    // One pixel each: blue 0x48, green 0x8C, red 0xF4, alpha 0x80.
    const uint8 anPixel[4] = {0x48, 0x8C, 0xF4, 0x80};
    uint8 an[8] = {};
    Direct3DTexture_Pack1555(an, anPixel, 1, 1, 4, nullptr);
    // Five bits each by dropping the low three: blue 9, green 17, red 30, and the alpha bit set,
    // which makes 0xFA29.
    EXPECT_EQ(an[0] | an[1] << 8, 0x48 / 8 | (0x8C / 8) << 5 | (0xF4 / 8) << 10 | 0x8000);
    Direct3DTexture_Pack565(an, anPixel, 1, 1, 4, nullptr);
    // Green keeps six bits, 0x8C / 4 = 35, and alpha is lost: 0xF469.
    EXPECT_EQ(an[0] | an[1] << 8, 0x48 / 8 | (0x8C / 4) << 5 | (0xF4 & 0xF8) << 8);
    Direct3DTexture_Pack4444(an, anPixel, 1, 1, 4, nullptr);
    // Colours are cut to four bits but alpha is rounded up: 0x80 + 15 = 0x8F, masked to 0x80. The
    // pixel is 0x8F84.
    EXPECT_EQ(an[0] | an[1] << 8, 0x48 / 16 | (0x8C & 0xF0) | (0xF4 / 16) << 8 | ((0x80 + 15) & 0xF0) << 8);
    const uint8 anOpaque[4] = {0, 0, 0, 250};
    // 250 + 15 = 265 no longer fits a byte, and its mask with 0xF0 is 0; without a limit a nearly
    // opaque pixel would turn transparent.
    Direct3DTexture_Pack4444(an, anOpaque, 1, 1, 4, nullptr);
    EXPECT_EQ(an[1], 0xF0);  // alpha 240 and above packs to 0xF0
    const uint8 an1555[2] = {0x1F | 0x20, 0x80 | 0x7C};  // blue 31, green 1, red 31, alpha
    Direct3DTexture_Convert1555(an, an1555, 1, 1, 2, nullptr);
    // Five bits are widened by a factor of 8 without filling the low bits, so full blue, 31,
    // becomes 248 and not 255.
    EXPECT_EQ(std::vector<uint8>(an, an + 4), (std::vector<uint8>{248, 8, 248, 255}));
    const uint8 an565[2] = {0xFF, 0xFF};
    Direct3DTexture_Convert565(an, an565, 1, 1, 2, nullptr);
    // Six-bit green reaches 63 * 4 = 252. The format has no alpha, so the result is opaque.
    EXPECT_EQ(std::vector<uint8>(an, an + 4), (std::vector<uint8>{248, 252, 248, 255}));
    // Indices: palette colours, alpha 0 for index 0 unless an alpha plane says otherwise.
    uint8 anPalette[256 * 4] = {};
    anPalette[4] = 1, anPalette[5] = 2, anPalette[6] = 3;
    const uint8 anIndices[2] = {0, 1}, anAlpha[2] = {77, 99};
    uint8 anOut[8];
    Direct3DTexture_ConvertIndices(anOut, anIndices, 2, 1, 2, anPalette, nullptr, nullptr);
    // Index 1 comes out with alpha 255 although the fourth byte of its palette entry is 0: that
    // byte is not used.
    EXPECT_EQ(std::vector<uint8>(anOut, anOut + 8), (std::vector<uint8>{0, 0, 0, 0, 1, 2, 3, 255}));
    Direct3DTexture_ConvertIndices(anOut, anIndices, 2, 1, 2, anPalette, anAlpha, nullptr);
    EXPECT_EQ(anOut[3], 77);
    EXPECT_EQ(anOut[7], 99);
    // A source rectangle: the destination outside it is 0.
    const uint8 anTwo[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Covers only the second pixel, which keeps its place in the destination instead of moving to
    // the start.
    PixelRect tRect = {1, 0, 1, 1};
    Direct3DTexture_Copy32(anOut, anTwo, 2, 1, 8, &tRect);
    EXPECT_EQ(std::vector<uint8>(anOut, anOut + 8), (std::vector<uint8>{0, 0, 0, 0, 5, 6, 7, 8}));
    uint8 anRgb[6], anPlane[2];
    Direct3DTexture_Split(anRgb, anPlane, anTwo, 2, 1, 8, nullptr);
    // The colours are turned round from blue, green, red to red, green, blue, and alpha goes to
    // its own plane.
    EXPECT_EQ(std::vector<uint8>(anRgb, anRgb + 6), (std::vector<uint8>{3, 2, 1, 7, 6, 5}));
    EXPECT_EQ(anPlane[1], 8);
    // Halving: rounded means of 2 x 2 blocks, of pairs of rows, of pairs of columns.
    const uint8 anBlock[4] = {1, 2, 3, 4};
    Direct3DTexture_Halve8(anOut, anBlock, 2, 2);
    // 12 / 4 = 3; without the added 2 the mean of 2.5 would be cut to 2.
    EXPECT_EQ(anOut[0], (1 + 2 + 3 + 4 + 2) / 4);
    const uint8 anColumn[8] = {10, 20, 30, 40, 11, 21, 31, 41};
    // The same eight bytes serve as two rows of one 4-byte pixel here and as two columns of one
    // row below. Each channel is averaged alone: (10 + 11 + 1) / 2 = 11.
    Direct3DTexture_HalveRows(anOut, anColumn, 1, 2);
    EXPECT_EQ(std::vector<uint8>(anOut, anOut + 4), (std::vector<uint8>{11, 21, 31, 41}));
    Direct3DTexture_HalveColumns(anOut, anColumn, 2, 1);
    EXPECT_EQ(anOut[0], 11);
    // The colour filter: gamma 1, half scale on red, offsets on green and blue; alpha kept.
    uint8 anFiltered[4] = {100, 100, 201, 33};
    ColourFilter tFilter = {0.0f, 0.001f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    Direct3DTexture_ColourFilter(anFiltered, 1, 1, &tFilter);
    EXPECT_EQ(anFiltered[2], 100);   // 201 x 0.5, truncated
    // 0.001 adds about 0.255 of a step, which truncation drops again; it also keeps a product just
    // under 100 from ending as 99.
    EXPECT_EQ(anFiltered[1], 100);   // a small offset only
    // (0.392 + 0.5) * 255 is about 227.5.
    EXPECT_EQ(anFiltered[0], 227);   // 100 / 255 + 0.5, truncated
    EXPECT_EQ(anFiltered[3], 33);
}

}  // namespace
