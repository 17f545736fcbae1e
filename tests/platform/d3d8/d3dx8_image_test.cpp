// The D3DX image helpers on the null device: image files of each kind give their size, format and
// pixels; damaged files are refused with a reason; texture requests follow what the device can
// make; surfaces load with format conversion, the block formats included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_null.h"
#include "platform/d3d8/d3d8_scenes.h"
#include "platform/d3d8/d3dx8.h"
#include "support/image_files.h"

#include <zlib.h>

namespace {

// Builds small image files in memory, hands them to the D3DX helpers on the null device, and
// compares what comes back with known bytes. Every test starts with a device on the default
// configuration; a test that needs other capabilities calls Open again, which replaces the device.
// Results are read through Pixels, which turns any level 0 format into B,G,R,A bytes, so expected
// pictures are written in one layout only. Backend choice and null device configuration are
// global, so they are set before Direct3DCreate8 and put back after the devices are released.
class D3DXImage : public ::testing::Test {
protected:
    void SetUp() override { Open(D3D8Null_DefaultConfig()); }
    // Starts by closing any device already open, so a test can call this again in mid-run. A
    // failed ASSERT here leaves only this function: from SetUp it stops the test body from
    // running, but from a test body the caller carries on.
    void Open(const D3D8NullConfig& tConfig) {
        Close();
        D3D8_SetBackend("null");
        D3D8Null_Configure(tConfig);
        ptD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS tParams = scenes::Params(nullptr);
        ASSERT_EQ(ptD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &tParams,
                                      &ptDevice),
                  D3D_OK);
    }
    // The device goes before the object that created it. Setting both pointers to null lets Close
    // run again, as it does when TearDown follows an Open, without a second Release.
    void Close() {
        if (ptDevice) ptDevice->Release();
        if (ptD3D) ptD3D->Release();
        ptDevice = nullptr, ptD3D = nullptr;
    }
    void TearDown() override {
        // Close runs first, while the null backend is still selected; only then are the global
        // choices undone for the next test.
        Close();
        D3D8_SetBackend(nullptr);
        D3D8Null_Configure(D3D8Null_DefaultConfig());
    }
    // Level 0 of a texture as B,G,R,A bytes.
    std::vector<BYTE> Pixels(IDirect3DTexture8* ptTexture) {
        // The conversion is left to D3DXLoadSurfaceFromMemory: the texture's locked bytes are its
        // source, described by the level's own format and pitch, and an A8R8G8B8 image surface is
        // its destination. Pixels thereby rests on the same helper that one of the tests checks.
        D3DSURFACE_DESC tDesc{};
        ptTexture->GetLevelDesc(0, &tDesc);
        IDirect3DSurface8* ptSurface = nullptr;
        EXPECT_EQ(ptDevice->CreateImageSurface(tDesc.Width, tDesc.Height, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
        D3DLOCKED_RECT tLocked{};
        ptTexture->LockRect(0, &tLocked, nullptr, D3DLOCK_READONLY);
        // Raw memory carries no size, so the source rectangle has to state it. It equals the
        // destination's size, so nothing is scaled.
        RECT tRect = {0, 0, (int)tDesc.Width, (int)tDesc.Height};
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(ptSurface, nullptr, nullptr, tLocked.pBits, tDesc.Format,
                                            (UINT)tLocked.Pitch, nullptr, &tRect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        ptTexture->UnlockRect(0);
        // tLocked is reused: from here it describes the image surface and no longer the texture.
        ptSurface->LockRect(&tLocked, nullptr, 0);
        // Takes the rows as one run of bytes, which requires the surface's pitch to be exactly
        // Width * 4; a 4 x 2 level gives 32 bytes. The copy must come before Release, since the
        // locked memory belongs to the surface.
        std::vector<BYTE> an((const BYTE*)tLocked.pBits, (const BYTE*)tLocked.pBits + tDesc.Width * tDesc.Height * 4);
        ptSurface->Release();
        return an;
    }
    IDirect3D8* ptD3D = nullptr;
    IDirect3DDevice8* ptDevice = nullptr;
};

// A 4 x 2 picture: red, green, blue, white over half-transparent grey, black, yellow, cyan.
const std::vector<BYTE> g_anPicture = {0,   0,   255, 255, 0,   255, 0,   255, 255, 0,   0,   255, 255, 255, 255, 255,
                                       128, 128, 128, 128, 0,   0,   0,   255, 0,   255, 255, 255, 255, 255, 0,   255};

// Walks the length of an, so anExpected must be at least as long, and an empty an counts as near.
// A difference equal to nTolerance still passes.
bool IsNear(const std::vector<BYTE>& an, const std::vector<BYTE>& anExpected, int nTolerance, bool isAlpha) {
    for (size_t i = 0; i < an.size(); i++) {
        // Every fourth byte is alpha. For a format without alpha it must read exactly 255,
        // whatever the picture holds: byte 19 of g_anPicture is 128, yet an opaque file must give
        // 255 there.
        if (i % 4 == 3 && !isAlpha) {
            if (an[i] != 255) return false;
            continue;
        }
        if (abs((int)an[i] - (int)anExpected[i]) > nTolerance) return false;
    }
    return true;
}

// The kinds in the table lose nothing, so they are compared at tolerance 0. The JPEG is checked
// apart from them, because its compression changes values and it needs a picture of flat areas.
TEST_F(D3DXImage, EachKindOfFileGivesItsInfoAndPixels) {
    struct Case {
        const char* zName;
        std::string zFile;
        D3DFORMAT eFormat;
        D3DXIMAGE_FILEFORMAT eKind;
        int nTolerance;
        bool isAlpha;
    } atCases[] = {
        {"png rgba", ImageFile_Png(4, 2, g_anPicture, true), D3DFMT_A8R8G8B8, D3DXIFF_PNG, 0, true},
        {"png rgb", ImageFile_Png(4, 2, g_anPicture, false), D3DFMT_X8R8G8B8, D3DXIFF_PNG, 0, false},
        {"bmp 24", ImageFile_Bmp(4, 2, g_anPicture, 24), D3DFMT_R8G8B8, D3DXIFF_BMP, 0, false},
        {"bmp 32 with alpha", ImageFile_Bmp(4, 2, g_anPicture, 32), D3DFMT_A8R8G8B8, D3DXIFF_BMP, 0, true},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        D3DXIMAGE_INFO tInfo{};
        // The message is streamed into the assertion, so a refused file shows the loader's own
        // reason in the test output.
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(c.zFile.data(), (UINT)c.zFile.size(), &tInfo), D3D_OK)
            << D3DX8_GetImageError();
        EXPECT_EQ(tInfo.Width, 4u);
        EXPECT_EQ(tInfo.Height, 2u);
        EXPECT_EQ(tInfo.Format, c.eFormat);
        EXPECT_EQ(tInfo.ImageFileFormat, c.eKind);
        IDirect3DTexture8* ptTexture = nullptr;
        // One level, no filter and the file's own size mean that no resampling can alter the
        // pixels. Asking for A8R8G8B8 even for files without alpha shows that the loader fills the
        // missing alpha with 255.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(ptDevice, c.zFile.data(), (UINT)c.zFile.size(), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                      D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr, &ptTexture),
                  D3D_OK);
        EXPECT_TRUE(IsNear(Pixels(ptTexture), g_anPicture, c.nTolerance, c.isAlpha));
        ptTexture->Release();
    }
    // A JPEG of two flat colour blocks (each a whole 16 x 16 unit) keeps its colours closely.
    std::vector<BYTE> anBlocks(32 * 16 * 4);
    // Columns 0 to 15 get B,G,R = 40,100,220 and columns 16 to 31 get 200,100,30. The colour
    // changes exactly on a unit's border, so neither unit has an edge inside it.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            BYTE* pn = &anBlocks[(y * 32 + x) * 4];
            pn[0] = x < 16 ? 40 : 200, pn[1] = 100, pn[2] = x < 16 ? 220 : 30, pn[3] = 255;
        }
    std::string zJpeg = ImageFile_Jpeg(32, 16, anBlocks, 95);
    D3DXIMAGE_INFO tInfo{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(zJpeg.data(), (UINT)zJpeg.size(), &tInfo), D3D_OK);
    EXPECT_EQ(tInfo.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(tInfo.Format, D3DFMT_X8R8G8B8);
    IDirect3DTexture8* ptTexture = nullptr;
    // Here size, level count and format are all left open (0 and D3DFMT_UNKNOWN), so they follow
    // from the file and not from the caller.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(ptDevice, zJpeg.data(), (UINT)zJpeg.size(), 0, 0, 0, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &ptTexture),
              D3D_OK);
    // The chain is 32x16, 16x8, 8x4, 4x2, 2x1, 1x1: the shorter side stays at 1 once it gets
    // there.
    EXPECT_EQ(ptTexture->GetLevelCount(), 6u);  // 32 x 16 down to 1 x 1
    // Away from the edge between the blocks, where the decoder's chroma smoothing blends them.
    std::vector<BYTE> anGot = Pixels(ptTexture);
    // The blocks meet between columns 15 and 16, so columns 12 and 20 are the closest ones
    // sampled. Row 8 is the middle of the picture; column 12 there starts at byte (8 * 32 + 12) *
    // 4 = 1072.
    for (int x : {2, 12, 20, 29})
        for (int c = 0; c < 4; c++) EXPECT_NEAR(anGot[(8 * 32 + x) * 4 + c], anBlocks[(8 * 32 + x) * 4 + c], 8) << x;
    ptTexture->Release();
}

TEST_F(D3DXImage, BmpPalettesBitFieldsAndJpegKinds) {
    // 4 x 1 pixels of a 3-entry palette (index 3 lies past it and reads black), rows bottom-up.
    std::string zPalette = std::string("\x10\x20\x30\0\x40\x50\x60\0\x70\x80\x90\0", 12);
    // The explicit length 4 keeps the zero byte, which would otherwise end the string. Indices 2,
    // 1, 0, 3 read the palette backwards and then step past its end. Four one-byte pixels fill a
    // BMP row's multiple of 4 bytes, so no padding is needed.
    std::string zBmp8 = ImageFile_BmpRaw(4, 1, 8, false, 0, 3, zPalette, std::string("\x02\x01\x00\x03", 4));
    // 2 x 2 pixels of 5-6-5 bit fields, rows top-down: red, green / blue, white.
    std::string zMasks;
    // The three masks stand where a palette would, each 4 bytes long, in the order red, green,
    // blue.
    for (unsigned n : {0xF800u, 0x07E0u, 0x001Fu}) ImageFile_Put(&zMasks, n, 4);
    std::string zRows;
    // Two pixels of 2 bytes make a full 4-byte row, so these rows need no padding either.
    for (unsigned n : {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu}) ImageFile_Put(&zRows, n, 2);
    std::string zBmp16 = ImageFile_BmpRaw(2, 2, 16, true, 3, 0, zMasks, zRows);
    // 4 x 1 pixels of 4 bits, two a byte, high half first.
    std::string zBmp4 = ImageFile_BmpRaw(4, 1, 4, false, 0, 2, zPalette.substr(0, 8), std::string("\x01\x10\0\0", 4));
    struct Case {
        const char* zName;
        std::string zFile;
        D3DFORMAT eFormat;
        std::vector<BYTE> anExpected;
    } atCases[] = {
        {"bmp 8 palette", zBmp8, D3DFMT_X8R8G8B8,
         {0x70, 0x80, 0x90, 255, 0x40, 0x50, 0x60, 255, 0x10, 0x20, 0x30, 255, 0, 0, 0, 255}},
        {"bmp 16 fields", zBmp16, D3DFMT_R5G6B5, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}},
        {"bmp 4 palette", zBmp4, D3DFMT_X8R8G8B8,
         {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255, 0x40, 0x50, 0x60, 255, 0x10, 0x20, 0x30, 255}},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        D3DXIMAGE_INFO tInfo{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(c.zFile.data(), (UINT)c.zFile.size(), &tInfo), D3D_OK)
            << D3DX8_GetImageError();
        // Palette files report a 32-bit format without alpha, since their colours come from the
        // table, while the 5-6-5 file keeps its own format.
        EXPECT_EQ(tInfo.Format, c.eFormat);
        IDirect3DTexture8* ptTexture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(ptDevice, c.zFile.data(), (UINT)c.zFile.size(), 0, 0, 1, 0,
                                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT,
                                                      0, nullptr, nullptr, &ptTexture),
                  D3D_OK);
        // An exact match, alpha included. In the 4-bit file the bytes 01 10 split into indices 0,
        // 1, 1, 0, and two zero bytes pad the row. In the 5-6-5 file a full field must widen to
        // 255; a plain shift of 31 by three bits would stop at 248.
        EXPECT_EQ(Pixels(ptTexture), c.anExpected);
        ptTexture->Release();
    }
    // Progressive and grey JPEGs of one flat colour.
    std::vector<BYTE> anFlat(16 * 16 * 4);
    for (size_t i = 0; i < anFlat.size(); i += 4)
        anFlat[i] = 60, anFlat[i + 1] = 150, anFlat[i + 2] = 210, anFlat[i + 3] = 255;
    for (bool isGrey : {false, true}) {
        SCOPED_TRACE(isGrey ? "grey" : "progressive");
        // The last two arguments are opposites, so the first round writes a progressive colour
        // file and the second a grey one that is not progressive.
        std::string zJpeg = ImageFile_Jpeg(16, 16, anFlat, 90, !isGrey, isGrey);
        IDirect3DTexture8* ptTexture = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(ptDevice, zJpeg.data(), (UINT)zJpeg.size(), 0, 0, 1, 0,
                                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_DEFAULT,
                                                      0, nullptr, nullptr, &ptTexture),
                  D3D_OK)
            << D3DX8_GetImageError();
        std::vector<BYTE> an = Pixels(ptTexture);
        // 150 is the source's green byte, expected in all three colour bytes of the grey file. A
        // grey weighted by luma would be about 158 for this colour and fall outside the tolerance
        // of 4.
        for (int c = 0; c < 3; c++) EXPECT_NEAR(an[(8 * 16 + 8) * 4 + c], isGrey ? 150 : anFlat[c], 4) << c;
        ptTexture->Release();
    }
}

TEST_F(D3DXImage, DamagedFilesAreRefusedWithTheirReason) {
    // Each damaged file starts as a copy of one of these three valid files with only a few bytes
    // changed or cut off, so a refusal can be traced to that one change.
    std::string zPng = ImageFile_Png(4, 2, g_anPicture, true);
    std::string zJpeg = ImageFile_Jpeg(16, 16, std::vector<BYTE>(16 * 16 * 4, 90), 80);
    std::string zBmp = ImageFile_Bmp(4, 2, g_anPicture, 24);
    // A PNG whose header claims 30000 x 30000 pixels (its CRC made right, so libpng reads on).
    std::string zHugePng = zPng;
    // In a PNG the width is at byte 16 and the height at byte 20, after the 8-byte signature and
    // the chunk's length and type. Both are big-endian: 0x7530 is 30000.
    for (int i : {16, 20}) zHugePng[i] = 0, zHugePng[i + 1] = 0, zHugePng[i + 2] = 0x75, zHugePng[i + 3] = 0x30;
    // The checksum covers the chunk's 4 type bytes and 13 data bytes, 17 from offset 12, and is
    // stored right behind them at 12 + 17 = 29, high byte first.
    uint32_t nCrc = (uint32_t)crc32(0, (const Bytef*)zHugePng.data() + 12, 17);
    for (int k = 0; k < 4; k++) zHugePng[29 + k] = (char)(nCrc >> (24 - 8 * k));
    // A JPEG whose frame claims 4000 x 4000 pixels in a few hundred bytes.
    std::string zHugeJpeg = zJpeg;
    // FF C0 marks the frame header of a baseline JPEG. Behind it come two length bytes and one
    // precision byte, then the height at +5 and the width at +7, both big-endian: 0x0FA0 is 4000.
    size_t nFrame = zHugeJpeg.find("\xFF\xC0");
    // Without this check a marker not found would let npos + 5 wrap round to 4, and the writes
    // below would damage the start of the file instead.
    ASSERT_NE(nFrame, std::string::npos);
    zHugeJpeg[nFrame + 5] = 0x0F, zHugeJpeg[nFrame + 6] = (char)0xA0, zHugeJpeg[nFrame + 7] = 0x0F,
    zHugeJpeg[nFrame + 8] = (char)0xA0;
    std::string zRle = zBmp;
    // Byte 30 is the low byte of the compression field: the 14-byte file header and 16 bytes of
    // the info header come before it.
    zRle[30] = 1;  // run-length compressed
    std::string zOddBits = zBmp;
    // Byte 28 holds the bits per pixel, 24 in the valid file.
    zOddBits[28] = 7;
    std::string zTallBmp = zBmp;
    // Byte 22 is the low byte of the height. A row of four 24-bit pixels takes 12 bytes, so 100
    // rows need 1200 where the file has 24.
    zTallBmp[22] = 100;  // 100 rows in the bytes of 2
    // zReason is only a part of the expected message, so the wording around it may change without
    // breaking the case.
    struct Case {
        const char* zName;
        std::string zFile;
        const char* zReason;
    } atCases[] = {
        {"empty", "", "image file"},
        {"unknown", "GIF89a....", "not a PNG, JPEG or BMP"},
        {"png cut short", zPng.substr(0, zPng.size() / 2), "PNG"},
        {"png too large", zHugePng, "PNG image of 30000x30000"},
        {"jpeg cut in its header", zJpeg.substr(0, 30), "JPEG"},
        {"jpeg larger than its bytes", zHugeJpeg, "cannot come from"},
        {"bmp run-length", zRle, "run-length"},
        {"bmp of 7 bits", zOddBits, "7 bits"},
        {"bmp taller than its bytes", zTallBmp, "need more than"},
        {"bmp cut in its header", zBmp.substr(0, 20), "too short"},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zName);
        D3DXIMAGE_INFO tInfo{};
        IDirect3DTexture8* ptTexture = nullptr;
        // The info call comes first, so the reason read further down is the one that stands after
        // the texture call.
        HRESULT hInfo = D3DXGetImageInfoFromFileInMemory(c.zFile.data(), (UINT)c.zFile.size(), &tInfo);
        HRESULT hTexture = D3DXCreateTextureFromFileInMemoryEx(ptDevice, c.zFile.data(), (UINT)c.zFile.size(), 0, 0,
                                                               1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                               D3DX_DEFAULT, 0, nullptr, nullptr, &ptTexture);
        EXPECT_EQ(hTexture, D3DXERR_INVALIDDATA);
        EXPECT_EQ(ptTexture, nullptr);
        EXPECT_NE(std::string(D3DX8_GetImageError()).find(c.zReason), std::string::npos) << D3DX8_GetImageError();
        // The header alone may pass where the pixels fail; never the other way round.
        if (hInfo == D3D_OK) {
            // Passes for this one case only: a PNG cut in half can still have its whole header,
            // which lies in the first 33 bytes, while its pixel data is incomplete.
            EXPECT_STREQ(c.zName, "png cut short");
        }
    }
}

TEST_F(D3DXImage, RequirementsFollowWhatTheDeviceMakes) {
    D3D8NullConfig tConfig = D3D8Null_DefaultConfig();
    // Added to the default capabilities, so the rest of the configuration stays as in the other
    // tests.
    tConfig.tCaps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    tConfig.tCaps.MaxTextureWidth = tConfig.tCaps.MaxTextureHeight = 128;
    tConfig.aeRefusedTextureFormats = {D3DFMT_DXT1, D3DFMT_A8R8G8B8};
    // Replaces the device that SetUp made; the configuration is given before the new one is
    // created.
    Open(tConfig);
    struct Case {
        // The first four fields are the request, the last four what must come back. In the second
        // row 7 levels survive the cut, because a side of 128 still allows 8.
        UINT nWidth, nHeight, nLevels;
        D3DFORMAT eFormat;
        UINT nOutWidth, nOutHeight, nOutLevels;
        D3DFORMAT eOutFormat;
    } atCases[] = {
        {100, 30, 1, D3DFMT_R5G6B5, 128, 32, 1, D3DFMT_R5G6B5},          // rounded up to powers of two
        {256, 64, 7, D3DFMT_A1R5G5B5, 128, 64, 7, D3DFMT_A1R5G5B5},      // cut to the largest side
        {16, 16, 0, D3DFMT_X8R8G8B8, 16, 16, 5, D3DFMT_X8R8G8B8},        // 0 levels: the full chain
        {16, 4, 9, D3DFMT_X8R8G8B8, 16, 4, 5, D3DFMT_X8R8G8B8},          // no more levels than the size has
        {64, 64, 1, D3DFMT_DXT1, 64, 64, 1, D3DFMT_A4R4G4B4},            // refused: nearest with alpha
        {64, 64, 1, D3DFMT_A8R8G8B8, 64, 64, 1, D3DFMT_A4R4G4B4},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight << " format " << (unsigned)c.eFormat);
        // The call writes its answers over its arguments, so it gets copies and the table keeps
        // the request for the trace.
        UINT nWidth = c.nWidth, nHeight = c.nHeight, nLevels = c.nLevels;
        D3DFORMAT eFormat = c.eFormat;
        ASSERT_EQ(D3DXCheckTextureRequirements(ptDevice, &nWidth, &nHeight, &nLevels, 0, &eFormat, D3DPOOL_MANAGED),
                  D3D_OK);
        EXPECT_EQ(nWidth, c.nOutWidth);
        EXPECT_EQ(nHeight, c.nOutHeight);
        EXPECT_EQ(nLevels, c.nOutLevels);
        EXPECT_EQ(eFormat, c.eOutFormat);
    }
    // The default device makes any size in the format asked, DXT1 included.
    Open(D3D8Null_DefaultConfig());
    // 100 x 30 DXT1 would have changed in both size and format on the device above; here the width
    // stays 100 and not 128.
    UINT nWidth = 100, nHeight = 30, nLevels = 1;
    D3DFORMAT eFormat = D3DFMT_DXT1;
    ASSERT_EQ(D3DXCheckTextureRequirements(ptDevice, &nWidth, &nHeight, &nLevels, 0, &eFormat, D3DPOOL_MANAGED),
              D3D_OK);
    EXPECT_EQ(nWidth, 100u);
    EXPECT_EQ(eFormat, D3DFMT_DXT1);
}

TEST_F(D3DXImage, SurfacesLoadInEveryFormatAndBlocksKeepFlatColours) {
    // 8 x 4 pixels: a left block of opaque orange, a right block of transparent pixels.
    std::vector<BYTE> anImage(8 * 4 * 4);
    // i % 8 is the column, so columns 0 to 3 form one 4 x 4 block and 4 to 7 the other. The
    // transparent pixels are black as well, so the colour bytes can also be compared in formats
    // that store no colour for a transparent pixel.
    for (int i = 0; i < 32; i++) {
        BYTE* pn = &anImage[i * 4];
        bool isLeft = i % 8 < 4;
        pn[0] = isLeft ? 0 : 0, pn[1] = isLeft ? 128 : 0, pn[2] = isLeft ? 255 : 0, pn[3] = isLeft ? 255 : 0;
    }
    RECT tRect = {0, 0, 8, 4};
    // The tolerances are about one step of the narrowest colour field: 255 / 15 = 17 for 4 bits
    // and 255 / 31, a little over 8, for 5 bits. Green 128 lies between two steps in both.
    struct Case {
        D3DFORMAT eFormat;
        int nTolerance;
        bool isAlpha;
    } atCases[] = {
        {D3DFMT_A8R8G8B8, 0, true},  {D3DFMT_A1R5G5B5, 8, true}, {D3DFMT_A4R4G4B4, 17, true},
        {D3DFMT_R5G6B5, 8, false},   {D3DFMT_DXT1, 8, true},      {D3DFMT_DXT3, 8, true},
        {D3DFMT_DXT5, 8, true},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(testing::Message() << "format " << (unsigned)c.eFormat);
        IDirect3DTexture8* ptTexture = nullptr;
        ASSERT_EQ(ptDevice->CreateTexture(8, 4, 1, 0, c.eFormat, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
        IDirect3DSurface8* ptSurface = nullptr;
        ASSERT_EQ(ptTexture->GetSurfaceLevel(0, &ptSurface), D3D_OK);
        // 32 is the source's pitch, 8 pixels of 4 bytes. The source stays A8R8G8B8 for each case,
        // so the helper has to pack or compress into the texture's format.
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(ptSurface, nullptr, nullptr, anImage.data(), D3DFMT_A8R8G8B8, 32, nullptr,
                                            &tRect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        ptSurface->Release();
        std::vector<BYTE> an = Pixels(ptTexture);
        if (c.isAlpha) {
            EXPECT_TRUE(IsNear(an, anImage, c.nTolerance, true));
        } else {
            // For the format without alpha only red is checked, in the first column of each row: i
            // takes the values 0, 8, 16 and 24.
            for (int i = 0; i < 32; i += 8) EXPECT_NEAR(an[i * 4 + 2], 255, c.nTolerance);
        }
        ptTexture->Release();
    }
    // Without filtering a smaller source fills the corner and leaves the rest transparent black.
    IDirect3DTexture8* ptTexture = nullptr;
    ASSERT_EQ(ptDevice->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ptTexture), D3D_OK);
    IDirect3DSurface8* ptSurface = nullptr;
    ptTexture->GetSurfaceLevel(0, &ptSurface);
    // An 8 x 4 source goes into a 16 x 8 level. With a scaling filter it would be stretched over
    // the whole level.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(ptSurface, nullptr, nullptr, anImage.data(), D3DFMT_A8R8G8B8, 32, nullptr,
                                        &tRect, D3DX_FILTER_NONE, 0),
              D3D_OK);
    ptSurface->Release();
    std::vector<BYTE> an = Pixels(ptTexture);
    EXPECT_EQ(an[2], 255);
    // Pixel (15, 7) is the last one and lies beyond the 8 x 4 that the source covers.
    EXPECT_EQ(an[(7 * 16 + 15) * 4 + 3], 0);
    ptTexture->Release();
}

}  // namespace

TEST_F(D3DXImage, SurfaceWrittenAsBitmapReadsBackTheSame) {
    IDirect3DSurface8* ptSurface = nullptr;
    ASSERT_EQ(ptDevice->CreateImageSurface(4, 2, D3DFMT_A8R8G8B8, &ptSurface), D3D_OK);
    D3DLOCKED_RECT tLocked{};
    ptSurface->LockRect(&tLocked, nullptr, 0);
    // Copied row by row, since the surface's pitch may be larger than the 16 bytes that four
    // pixels take.
    for (int y = 0; y < 2; y++) memcpy((BYTE*)tLocked.pBits + y * tLocked.Pitch, &g_anPicture[(size_t)y * 16], 16);
    ptSurface->UnlockRect();
    ID3DXBuffer* ptFile = nullptr;
    // The null rectangle stands for the whole surface. The call creates the buffer, and the test
    // has to release it.
    ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(&ptFile, D3DXIFF_BMP, ptSurface, nullptr, nullptr), D3D_OK);
    D3DXIMAGE_INFO tInfo{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(ptFile->GetBufferPointer(), ptFile->GetBufferSize(), &tInfo), D3D_OK);
    EXPECT_EQ(tInfo.ImageFileFormat, D3DXIFF_BMP);
    EXPECT_EQ(tInfo.Width, 4u);
    EXPECT_EQ(tInfo.Height, 2u);
    IDirect3DTexture8* ptTexture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(ptDevice, ptFile->GetBufferPointer(), ptFile->GetBufferSize(), 0, 0,
                                                  1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                  D3DX_FILTER_NONE, 0, nullptr, nullptr, &ptTexture),
              D3D_OK);
    // Tolerance 0 holds for the colours. Passing false makes alpha 255 the expected value
    // everywhere, also for the grey pixel whose alpha was 128 on the surface.
    EXPECT_TRUE(IsNear(Pixels(ptTexture), g_anPicture, 0, false)) << "colours kept, alpha dropped";
    ptTexture->Release();
    ptFile->Release();
    // Another file format and a rectangle outside are refused; nothing is handed out.
    ptFile = nullptr;
    EXPECT_EQ(D3DXSaveSurfaceToFileInMemory(&ptFile, D3DXIFF_PNG, ptSurface, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The right edge, 5, is one past the surface's width of 4, while the left edge still lies
    // inside.
    const RECT tOutside{2, 0, 5, 2};
    EXPECT_EQ(D3DXSaveSurfaceToFileInMemory(&ptFile, D3DXIFF_BMP, ptSurface, nullptr, &tOutside), D3DERR_INVALIDCALL);
    // ptFile was set to null before both calls, so this one check shows that neither of them
    // stored a buffer.
    EXPECT_EQ(ptFile, nullptr);
    ptSurface->Release();
}
