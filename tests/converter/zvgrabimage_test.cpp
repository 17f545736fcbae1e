// Grabbing, tile comparison, sprite animations, pictures and outlines. The commands run as
// converter scripts through the front end; the sprite and picture files they write are read back
// by an independent reader (a Python program with the imaging library, below) and by our own
// image loader, which reads a sprite file's first frame.
#include "converter/image/zvgrabimage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/mem.h"
#include "converter/zvgfximage.h"
#include "converter/zvsettings.h"
#include "converter_fixture.h"
#include "converter_tools.h"

namespace {

using GrabImageTest = ConverterTest;

/*
==============================================================================
TILE COMPARISON AND THE PC CONVERSIONS
==============================================================================
*/

ConvTexture Texture(int32 nWidth, int32 nHeight, int32 nPitch, std::vector<uint8>* panData) {
    // The texture borrows the vector's bytes instead of copying them, so the vector must stay
    // alive and must not be resized while the texture is in use, and this pxData must not go to
    // Mem_Free. Used size equals full size here, so the comparison sees no unused margin.
    ConvTexture t = {};
    t.nWidth = t.nUsedWidth = nWidth;
    t.nHeight = t.nUsedHeight = nHeight;
    t.nPitch = nPitch;
    t.nDataSize = (int32)panData->size();
    t.pxData = panData->data();
    return t;
}

// The expected results are sums of bits: 1 for equal as it stands, 2 for mirrored left to right, 4
// for flipped top to bottom, 8 for both at once, which is a half turn. A tile of one colour
// matches in all four ways and gives 1 + 2 + 4 + 8 = 15. With the flip check off the same tile
// gives 1.
TEST_F(GrabImageTest, TileComparisonFindsEqualMirroredFlippedAndTurnedTiles) {
    struct Case {
        int32 nMode, nWidth, nPitch;
        std::vector<uint8> anFirst, anSecond;
        int32 nWithoutFlip, nWithFlip;
    } atCase[] = {
        {ZARVEL_FORMAT_PALETTE8, 2, 2, {1, 2, 3, 4}, {1, 2, 3, 4}, 1, 1},
        {ZARVEL_FORMAT_PALETTE8, 2, 2, {1, 2, 3, 4}, {2, 1, 4, 3}, 0, 2},
        {ZARVEL_FORMAT_PALETTE8, 2, 2, {1, 2, 3, 4}, {3, 4, 1, 2}, 0, 4},
        {ZARVEL_FORMAT_PALETTE8, 2, 2, {1, 2, 3, 4}, {4, 3, 2, 1}, 0, 8},
        {ZARVEL_FORMAT_PALETTE8, 2, 2, {1, 1, 1, 1}, {1, 1, 1, 1}, 1, 15},
        {ZARVEL_FORMAT_PALETTE8, 2, 2, {1, 2, 3, 4}, {1, 2, 3, 5}, 0, 0},
        // Two 4-bit pixels a byte: the mirror swaps the halves too.
        {ZARVEL_FORMAT_PALETTE4, 4, 2, {0x21, 0x43, 0, 0}, {0x34, 0x12, 0, 0}, 0, 2},
        {ZARVEL_FORMAT_ARGB1555, 2, 4, {1, 0x80, 2, 0x80, 3, 0x80, 4, 0x80}, {2, 0x80, 1, 0x80, 4, 0x80, 3, 0x80}, 0, 2},
        {ZARVEL_FORMAT_ARGB1555, 2, 4, {1, 0x80, 2, 0x80, 3, 0x80, 4, 0x80}, {1, 0x80, 2, 0x80, 3, 0x80, 4, 0x80}, 1, 1},
        // The other formats are never compared.
        {ZARVEL_FORMAT_ARGB8888, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {ZARVEL_FORMAT_ARGB4444, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {ZARVEL_FORMAT_RGB565, 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
    };
    for (Case& tCase : atCase) {
        // The table gives no height, so it follows from the data: 8 bytes at pitch 4 are two rows.
        // The 4-bit case has 4 bytes at pitch 2, again two rows, the second one zero in both
        // tiles. Its first row 0x21, 0x43 holds pixels 1, 2, 3, 4 with the low half first, and
        // mirrored that is 4, 3, 2, 1, or 0x34, 0x12.
        int32 nHeight = (int32)tCase.anFirst.size() / tCase.nPitch;
        ConvTexture tFirst = Texture(tCase.nWidth, nHeight, tCase.nPitch, &tCase.anFirst);
        ConvTexture tSecond = Texture(tCase.nWidth, nHeight, tCase.nPitch, &tCase.anSecond);
        // The flip check alone must find nothing: with EqualTileCheck off the result is 0 even for
        // identical tiles. The settings are globals, so each case sets them again before it calls
        // the comparison.
        Zarvel_nEqualTileCheck = 0;
        Zarvel_nFlipTileCheck = 1;
        EXPECT_EQ(TileCompare_IsEqual(&tFirst, &tSecond, tCase.nMode), 0);
        Zarvel_nEqualTileCheck = 1;
        EXPECT_EQ(TileCompare_IsEqual(&tFirst, &tSecond, tCase.nMode), tCase.nWithFlip) << tCase.nMode;
        Zarvel_nFlipTileCheck = 0;
        EXPECT_EQ(TileCompare_IsEqual(&tFirst, &tSecond, tCase.nMode), tCase.nWithoutFlip) << tCase.nMode;
    }
    // Textures of other sizes are never equal.
    std::vector<uint8> anA = {1, 2, 3, 4}, anB = {1, 2, 3, 4};
    // Both hold the same four bytes, 4x1 against 2x2, so a comparison of the bare data would call
    // them equal.
    ConvTexture tWide = Texture(4, 1, 4, &anA), tTall = Texture(2, 2, 2, &anB);
    EXPECT_EQ(TileCompare_IsEqual(&tWide, &tTall, ZARVEL_FORMAT_PALETTE8), 0);
}

// Grabs a rectangle of the image; the record keeps the converted data (free it).
GrabImageRecord Grab(GfxImage* ptImage, GrabRect tRect, int* pisGrabbed = nullptr) {
    // The record is cleared first because just the image and the rectangle are set here.
    // GrabImage_Prepare has to run between filling those in and GrabImage. The record also keeps
    // the pointer to the image, so the image should outlive it.
    GrabImageRecord tRecord;
    memset(&tRecord, 0, sizeof(tRecord));
    tRecord.ptImage = ptImage;
    tRecord.tDestRect = tRect;
    GrabImage_Prepare(&tRecord);
    int isGrabbed = GrabImage(&tRecord);
    if (pisGrabbed) *pisGrabbed = isGrabbed;
    return tRecord;
}

// Reads the data as 16-bit words with the low byte first, so the bytes 0xFF, 0x7F give 0x7FFF. It
// runs over nDataSize without looking at the pitch, so padding at the end of a row would appear as
// extra words. An odd last byte is dropped, and a texture without data gives an empty list.
std::vector<uint32> Words16(const ConvTexture& t) {
    std::vector<uint32> an;
    for (int32 i = 0; i + 1 < t.nDataSize; i += 2) an.push_back((uint32)t.pxData[i] | (uint32)t.pxData[i + 1] << 8);
    return an;
}

// The settings are globals and carry over from one grab to the next: the output mode set for the
// second grab still holds for the dithered one, and the Palette4 mode set for the failing grab
// also serves the paletted image at the end.
TEST_F(GrabImageTest, GrabsConvertToThePixelFormats) {
    Zarvel_nTransparency = 0;
    Zarvel_nDither = 0;
    GfxImage tImage;
    GfxImage_CreateEmpty(&tImage, 4, 3, ZARVEL_IMGTYPE_RGB24, nullptr);
    // 12 alpha bytes are the 4 by 3 pixels, one each. Together with the cleared isAlphaFromImage
    // below they make the image opaque, which is what lets isTransparent come out as 0.
    memset(tImage.pxAlpha, 255, 12);
    tImage.isAlphaFromImage = 0;
    memset(tImage.pxBitmap, 255, 3);  // white, then black
    // Offset 12 is the start of the second row, 4 pixels of 3 bytes. Red 4 is below the step of 8
    // that five bits can hold, so without dither it would vanish: 4 >> 3 is 0.
    for (int i = 0; i < 4; i++) tImage.pxBitmap[12 + i * 3] = 4;  // a row of red 4
    GrabImageRecord tRecord = Grab(&tImage, {0, 0, 2, 1});
    // White is 31 in each channel, 0x7FFF, and bit 15 marks the pixel as opaque, giving 0xFFFF.
    // Opaque black is therefore 0x8000 and not 0. The PC software mode below leaves bit 15 clear,
    // so there the same pixels are 0x7FFF and 0.
    EXPECT_EQ(Words16(tRecord.tConvTexture), (std::vector<uint32>{0xFFFF, 0x8000}));
    EXPECT_EQ(tRecord.tConvTexture.isTransparent, 0);
    Mem_Free(tRecord.tConvTexture.pxData);
    Zarvel_nOutputMode = ZARVEL_PLATFORM_PC_SOFTWARE;
    tRecord = Grab(&tImage, {0, 0, 2, 1});
    EXPECT_EQ(Words16(tRecord.tConvTexture), (std::vector<uint32>{0x7FFF, 0x0000}));
    Mem_Free(tRecord.tConvTexture.pxData);
    // With dither the accumulator reaches 8 every second pixel; past the right edge 0.
    Zarvel_nDither = 1;
    // The rectangle is 6 wide on an image 4 wide. The error of red 4 is carried to the right: 4
    // gives 0 and leaves 4, then 4 + 4 = 8 gives 1 and leaves nothing, and so on. In this output
    // mode red sits in the lowest five bits, so the word is 1.
    tRecord = Grab(&tImage, {0, 1, 6, 2});
    EXPECT_EQ(Words16(tRecord.tConvTexture), (std::vector<uint32>{0, 1, 0, 1, 0, 0}));
    Mem_Free(tRecord.tConvTexture.pxData);
    // An empty rectangle succeeds without data; a paletted format of an RGB image fails.
    int isGrabbed = 0;
    // Left equals right, so the rectangle is empty although it spans two rows. It yields no data,
    // hence no Mem_Free afterwards.
    tRecord = Grab(&tImage, {1, 1, 1, 3}, &isGrabbed);
    EXPECT_TRUE(isGrabbed);
    EXPECT_EQ(tRecord.tConvTexture.nDataSize, 0);
    EXPECT_EQ(tRecord.tConvTexture.pxData, nullptr);
    Zarvel_nConversionMode = ZARVEL_FORMAT_PALETTE4;
    tRecord = Grab(&tImage, {0, 0, 4, 3}, &isGrabbed);
    EXPECT_FALSE(isGrabbed);
    // The list is compared as a whole, so this also proves that the earlier grabs, the empty one
    // included, reported nothing.
    EXPECT_EQ(Errors(), std::vector<std::string>{"MakeTexture(): Unable to convert RGB texture to paletted texture."});
    GfxImage_Free(&tImage);

    // A 4 by 3 Palette4 rectangle: pitch 2, 6 bytes, indices 1 and 2 give 0x21.
    uint8 anPalette[GFXIMAGE_PALETTE_SIZE] = {};
    // Unlike the first image, this one keeps isAlphaFromImage as GfxImage_CreateEmpty left it.
    // That is why isTransparent is expected to be 1 below although Zarvel_nTransparency is still
    // 0.
    GfxImage_CreateEmpty(&tImage, 4, 3, ZARVEL_IMGTYPE_PALETTE8, anPalette);
    tImage.pxBitmap[0] = 1;
    tImage.pxBitmap[1] = 2;
    tRecord = Grab(&tImage, {0, 0, 4, 3});
    // Four pixels at two a byte make a pitch of 2, and 3 rows of it make 6 bytes. The left pixel
    // goes into the low half of its byte: 1 | 2 << 4 = 0x21.
    EXPECT_EQ(tRecord.tConvTexture.nPitch, 2);
    EXPECT_EQ(tRecord.tConvTexture.nDataSize, 6);
    EXPECT_EQ(tRecord.tConvTexture.pxData[0], 0x21);
    // An image with its own alpha always needs transparency.
    EXPECT_EQ(tRecord.tConvTexture.isTransparent, 1);
    Mem_Free(tRecord.tConvTexture.pxData);
    GfxImage_Free(&tImage);
}

// Both records give their position in tSourceRect, the destination too. The 2 by 2 source
// rectangle starts at (1, 0) and is placed at (1, 1) of a 2 by 2 image, so three of its four
// pixels would fall at x or y 2, outside the destination's buffers.
TEST_F(GrabImageTest, CopyGrabImagePlacesTheRectangleAndKeepsInsideBoth) {
    GfxImage tFrom, tTo;
    GfxImage_CreateEmpty(&tFrom, 3, 2, ZARVEL_IMGTYPE_RGB24, nullptr);
    GfxImage_CreateEmpty(&tTo, 2, 2, ZARVEL_IMGTYPE_RGB24, nullptr);
    for (int i = 0; i < 18; i++) tFrom.pxBitmap[i] = (uint8)(i + 1);
    for (int i = 0; i < 6; i++) tFrom.pxAlpha[i] = (uint8)(100 + i);
    GrabImageRecord tSource, tDestination;
    memset(&tSource, 0, sizeof(tSource));
    memset(&tDestination, 0, sizeof(tDestination));
    tSource.ptImage = &tFrom;
    tSource.tSourceRect = {1, 0, 3, 2};
    tDestination.ptImage = &tTo;
    tDestination.tSourceRect = {1, 1, 3, 3};
    // Only the source's top left pixel of the rectangle lands inside the destination.
    zvCopyGrabImage(&tDestination, &tSource);
    // Source pixel (1, 0) has the colour bytes 4, 5, 6 and alpha 101, which is 0x65. Pixel (0, 0)
    // lies before the rectangle and must stay as created.
    EXPECT_EQ(GfxImage_GetPixelARGB(&tTo, 1, 1), 0x65040506u);
    EXPECT_EQ(GfxImage_GetPixelARGB(&tTo, 0, 0), 0u);
    GfxImage_Free(&tFrom);
    GfxImage_Free(&tTo);
}

/*
==============================================================================
SPRITE FILES, PICTURES AND OUTLINES THROUGH SCRIPTS
==============================================================================
*/

// The independent reader: parses a sprite file by its layout, decodes its 16-bit frames and
// compares them with the source pictures as the format keeps them (5 bits a channel, 0 past
// the picture's edge).
const char* const SPRITE_READER = R"(
import struct
from PIL import Image

def read_sprite(name):
    d = open(name, 'rb').read()
    assert d[0:4] == b'VARK' and struct.unpack_from('<I', d, 4)[0] == 9, 'header'
    scale = struct.unpack_from('<H', d, 18)[0]
    pal, table, count, zero, maxw, maxh, gtype = struct.unpack_from('<7I', d, 24)
    frames = []
    for f in range(count):
        off, typ, pitch, w, h, value = struct.unpack_from('<IIHHHH', d, 52 + 32 * f)
        flags = struct.unpack_from('<I', d, 52 + 32 * f + 28)[0]
        px = [struct.unpack_from('<H', d, off + y * pitch + 2 * x)[0] for y in range(h) for x in range(w)]
        frames.append(dict(w=w, h=h, value=value, flags=flags, px=px, type=typ))
    assert d[table:table + 4] == b'VARK' and struct.unpack_from('<I', d, table + 4)[0] == 6, 'table'
    iw, ih, across, down = struct.unpack_from('<4I', d, table + 8)
    entries = [struct.unpack_from('<IIIHH', d, table + 24 + 16 * i) for i in range(across * down)]
    assert len(d) == table + 24 + 16 * across * down, 'size'
    return dict(scale=scale, count=count, maxw=maxw, maxh=maxh, type=gtype, frames=frames, iw=iw, ih=ih,
                across=across, down=down, entries=[(e[1], e[2], e[3]) for e in entries])

def as1555(name, x0, y0, w, h):
    im = Image.open(name).convert('RGBA')
    out = []
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if x >= im.width or y >= im.height:
                out.append(0)
                continue
            r, g, b, a = im.getpixel((x, y))
            out.append(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
    return out
)";

// Pictures made by the imaging library: A and B (8 by 4), a 100 by 70 gradient, a plain 128 by 128 one,
// a strip of four 4 by 4 tiles of which the first and third are equal.
const char* const MAKE_PICTURES = R"(
from PIL import Image
def make(name, w, h, f):
    im = Image.new('RGB', (w, h))
    im.putdata([f(x, y) for y in range(h) for x in range(w)])
    im.save(name)
make('A.tga', 8, 4, lambda x, y: (x * 30, y * 60, 200))
make('B.tga', 8, 4, lambda x, y: (200, x * 30, y * 60))
make('grad.tga', 100, 70, lambda x, y: (x * 2, y * 3, (x + y) & 255))
make('plain.tga', 128, 128, lambda x, y: (40, 80, 120))
make('strip.tga', 16, 4, lambda x, y: (x % 4 * 60 + (x // 4 == 1) * 8, y * 60, 100 + (x // 4 == 3) * 50))
)";

class SpriteTest : public GrabImageTest {
protected:
    // The pictures are made anew before each test. A failed ASSERT in SetUp makes GoogleTest skip
    // the test body, so a missing imaging library shows as this one message and not as a row of
    // unrelated failures.
    void SetUp() override {
        GrabImageTest::SetUp();
        bool isOk = false;
        std::string zOut = RunPythonFile(MAKE_PICTURES, &isOk);
        ASSERT_TRUE(isOk) << "python3-pil is needed (scripts/setup.sh installs it): " << zOut;
    }
    // Runs checks written against the reader; they print "ok" when they hold.
    static void Check(const std::string& zChecks) {
        bool isOk = false;
        // The three parts are joined as plain text, so the checks must end with a line break and
        // start at the left margin. A failed assert stops the Python program before it prints, so
        // the comparison with "ok" fails and shows the assert's message.
        std::string zOut = RunPythonFile(std::string(SPRITE_READER) + zChecks + "print('ok')\n", &isOk);
        EXPECT_TRUE(isOk);
        EXPECT_EQ(zOut, "ok\n");
    }
};

// Three frames are added but two are stored. The table counts frames from 1, so A, B, A becomes 1,
// 2, 1. The shared frame keeps the value of its first use, 10, and the 30 of the repeat does not
// appear among the frame values.
TEST_F(SpriteTest, AnimationStoresEqualFramesOnceAndMarksSwappedFrames) {
    bool isOk = false;
    // Dither is off because as1555 in the reader simply cuts each channel to five bits; carried
    // errors would make the pixels differ from it.
    std::string zOut = RunZarvel(
        "Dither = 0;\n"
        "EqualTileCheck = 1;\n"
        "NewAnim(\"anim.spr\");\n"
        "AddAnimFrame(\"A.tga\", 10);\n"
        "AddAnimFrame(\"B.tga\", 20);\n"
        "AddAnimFrame(\"A.tga\", 30);\n"
        "MakeAnim();\n"
        "BeginSwappedAnim(\"swapped.spr\");\n"
        "AddAnimFrame(\"B.tga\", 5);\n"
        "EndAnim();\n"
        "MakeSprite(\"B.tga\", \"sprite.spr\");\n",
        &isOk);
    EXPECT_TRUE(isOk) << zOut;
    Check(R"(
s = read_sprite('anim.spr')
assert s['count'] == 2 and [e[2] for e in s['entries']] == [1, 2, 1], s['entries']
assert (s['across'], s['down'], s['iw'], s['ih']) == (3, 1, 0, 0)
assert [f['value'] for f in s['frames']] == [10, 20]
assert [f['flags'] for f in s['frames']] == [0, 0]
assert (s['scale'], s['maxw'], s['maxh'], s['type']) == (5, 8, 4, 2)
assert s['frames'][0]['px'] == as1555('A.tga', 0, 0, 8, 4), 'frame A'
assert s['frames'][1]['px'] == as1555('B.tga', 0, 0, 8, 4), 'frame B'
w = read_sprite('swapped.spr')
assert w['count'] == 1 and w['frames'][0]['flags'] == 0x2000000 | 0x4000000
m = read_sprite('sprite.spr')
assert m['count'] == 1 and m['frames'][0]['value'] == 0 and m['frames'][0]['px'] == as1555('B.tga', 0, 0, 8, 4)
)");
    // Our own loader reads the first frame back.
    GfxImage tImage;
    ASSERT_TRUE(GfxImage_LoadWithAlpha(&tImage, "LOCAL:anim.spr"));
    EXPECT_EQ(tImage.nWidth, 8);
    // Five bits keep multiples of 8: 30 becomes 24 (0x18), 60 becomes 56 (0x38), and 200 is
    // already one (0xC8).
    EXPECT_EQ(GfxImage_GetPixelARGB(&tImage, 1, 1), 0xFF1838C8u);  // A at (1, 1): 30, 60, 200 in 5 bits
    GfxImage_Free(&tImage);

    // Frames older than the file: not written again.
    auto tNow = std::filesystem::file_time_type::clock::now();
    // The pictures were made just before the animation, so they are dated back two hours to leave
    // no doubt which is older.
    for (const char* zName : {"A.tga", "B.tga"}) std::filesystem::last_write_time(zName, tNow - std::chrono::hours(2));
    // This list has other frames and values than the one that made the file, and still nothing is
    // written: the file times decide, not the contents of the definition.
    zOut = RunZarvel("NewAnim(\"anim.spr\");\nAddAnimFrame(\"A.tga\", 1);\nAddAnimFrame(\"B.tga\", 2);\nMakeAnim();\n",
                     &isOk, "-Verbosity=5");
    EXPECT_NE(zOut.find("File 'LOCAL:anim.spr' is up-to-date."), std::string::npos) << zOut;
    EXPECT_EQ(zOut.find("Writing animation"), std::string::npos) << zOut;
}

// A MakeAnim that fails for want of frames leaves the animation open. So the two Begin calls after
// it count as nested, the frames of the loop go to empty.spr and not to inner.spr, and EndAnim
// finally writes that file.
TEST_F(SpriteTest, AnimationDefinitionErrorsAndTheFrameLimit) {
    // 16,385 pixels of 32 bits make a row longer than a frame record can say.
    Put("wide.hsi", std::string("mhwanh\0\4\x40\x01\0\1", 12) + std::string(20, '\0') + std::string(16385 * 3, '\1'));
    bool isOk = true;
    // Debug serves as the loop counter. It runs from 0 to 1024, which is 1,025 frames, so the last
    // one is refused. The missing picture is then refused for the limit too, not for being
    // missing. The wide row needs 16385 * 4 = 65540 bytes, and the 16-bit pitch ends at 65535.
    std::string zOut = RunZarvel(
        "AddAnimFrame(\"A.tga\", 1);\n"
        "MakeAnim();\n"
        "NewAnim(\"empty.spr\");\n"
        "MakeAnim();\n"
        "BeginAnim(\"inner.spr\");\n"
        "BeginSwappedAnim(\"inner.spr\");\n"
        "Debug = 0;\n"
        "while (Debug < 1025) { AddAnimFrame(\"A.tga\", Debug); Debug = Debug + 1; }\n"
        "AddAnimFrame(\"missing.tga\", 1);\n"
        "EndAnim();\n"
        "ConversionMode = ARGB8888;\n"
        "MakeSprite(\"wide.hsi\", \"wide.spr\");\n",
        &isOk);
    EXPECT_FALSE(isOk);
    for (const char* zError : {"AddAnimFrame(): Animation not declared.", "EndAnim(): Animation not declared.",
                               "EndAnim(): Animation has no frames.",
                               "BeginAnim(): Animations cannot be recursively defined.",
                               "BeginSwappedAnim(): Animations cannot be recursively defined.",
                               "AddAnimFrame(): Animation 'LOCAL:empty.spr' has more than 1024 frames: 'LOCAL:A.tga' not added.",
                               "AddAnimFrame(): Animation 'LOCAL:empty.spr' has more than 1024 frames: 'LOCAL:missing.tga' not added.",
                               "CreateAnim(): A frame of 16385x1 pixels is too large for file 'LOCAL:wide.spr'.",
                               "Total errors: 8"})
        EXPECT_NE(zOut.find(zError), std::string::npos) << zError << "\n" << zOut.substr(0, 2000);
    EXPECT_FALSE(std::filesystem::exists("wide.spr"));
    // The 1,024 frames are written; without EqualTileCheck equal frames are each stored.
    Check(R"(
s = read_sprite('empty.spr')
assert s['count'] == 1024 and s['across'] == 1024, s['count']
)");
}

// A picture is cut from its top left corner and the tile count is rounded up: 100 by 70 pixels in
// tiles of 64 need 2 by 2. Edge tiles keep their full 64 by 64 size, with 0 past the picture's
// edge, and the table holds each tile's position in pixels.
TEST_F(SpriteTest, PicturesAreCutIntoTilesWithTheirPositions) {
    bool isOk = false;
    // The order of the settings matters. The gradient is cut before EqualTileCheck is on and the
    // first two pictures before SetTileSize. In the strip, the second tile differs from the first
    // by 8 in red, the smallest step that five bits keep, so it must be stored separately.
    std::string zOut = RunZarvel(
        "Dither = 0;\n"
        "Transparency = 0;\n"
        "MakePicture(\"grad.tga\", \"grad.spr\");\n"
        "EqualTileCheck = 1;\n"
        "MakePicture(\"plain.tga\", \"plain.spr\");\n"
        "SetTileSize(4, 4);\n"
        "MakePicture(\"strip.tga\", \"strip.spr\");\n",
        &isOk);
    EXPECT_TRUE(isOk) << zOut;
    Check(R"(
s = read_sprite('grad.spr')
assert (s['across'], s['down'], s['iw'], s['ih'], s['count']) == (2, 2, 100, 70, 4)
assert s['entries'] == [(0, 0, 1), (64, 0, 2), (0, 64, 3), (64, 64, 4)], s['entries']
for i, (x, y, n) in enumerate(s['entries']):
    f = s['frames'][n - 1]
    assert (f['w'], f['h'], f['value']) == (64, 64, 64)
    assert f['px'] == as1555('grad.tga', x, y, 64, 64), 'tile %d' % i
p = read_sprite('plain.spr')
assert p['count'] == 1 and [e[2] for e in p['entries']] == [1, 1, 1, 1]
t = read_sprite('strip.spr')
assert (t['across'], t['down'], t['count']) == (4, 1, 3)
assert t['entries'] == [(0, 0, 1), (4, 0, 2), (8, 0, 1), (12, 0, 3)], t['entries']
)");
    // Newer than its source: not written again; too many tiles: refused.
    auto tNow = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time("grad.tga", tNow - std::chrono::hours(2));
    // The script goes on after each problem, so one run covers three outcomes: a file that is
    // current, a picture refused for its tile count, and a tile size refused by its range.
    zOut = RunZarvel("MakePicture(\"grad.tga\", \"grad.spr\");\nSetTileSize(2, 2);\nMakePicture(\"plain.tga\", \"many.spr\");\n"
                     "SetTileSize(0, 4);\n",
                     &isOk, "-Verbosity=5");
    EXPECT_NE(zOut.find("File 'LOCAL:grad.spr' is up-to-date."), std::string::npos) << zOut;
    // 128 pixels in tiles of 2 are 64 a side, and 64 * 64 = 4096. The refusal comes before any
    // output, so many.spr must not exist.
    EXPECT_NE(zOut.find("MakePicture(): Picture 'LOCAL:plain.tga' needs 4096 tiles, more than 1024."), std::string::npos)
        << zOut;
    EXPECT_NE(zOut.find("SetTileSize(): Tile size 0 x 4 is outside 1 to 65535."), std::string::npos) << zOut;
    EXPECT_FALSE(std::filesystem::exists("many.spr"));
}

// The ring takes in the diagonal neighbours, so a single dot gets eight green pixels. In the
// corner picture three of those neighbours exist, and the ring is cut off at the edge instead of
// wrapping to the other side.
TEST_F(GrabImageTest, OutlinesRingShapesInGreen) {
    const char* zMake = R"(
from PIL import Image
im = Image.new('RGB', (5, 5)); im.putpixel((2, 2), (255, 0, 0)); im.save('dot.tga')
im = Image.new('RGB', (3, 3)); im.putpixel((0, 0), (255, 0, 0)); im.save('corner.tga')
)";
    bool isOk = false;
    std::string zOut = RunPythonFile(zMake, &isOk);
    ASSERT_TRUE(isOk) << "python3-pil is needed (scripts/setup.sh installs it): " << zOut;
    // A paletted source: an HSI raw picture of two indices.
    Put("mapped.hsi", std::string("mhwanh\0\4\0\2\0\1\0\2", 14) + std::string(18, '\0') +
                          std::string("\0\0\0\xff\0\0\0\1", 8));
    // The last call names no output file, and the run is still expected to succeed.
    zOut = RunZarvel(
        "Transparency = 0;\n"
        "MakeOutline(\"dot.tga\", \"dot_out.tga\");\n"
        "MakeOutline(\"corner.tga\", \"corner_out.tga\");\n"
        "MakeOutline(\"mapped.hsi\", \"mapped_out.tga\");\n"
        "MakeOutline(\"dot.tga\");\n",
        &isOk);
    EXPECT_TRUE(isOk) << zOut;
    const std::string K = "ff000000", R = "ffff0000", G = "ff00ff00";
    // Joins the words with single spaces, the form in which the readers print their pixels, so
    // whole pictures can be compared as one string, row after row from the top.
    auto Row = [](std::initializer_list<std::string> tWords) {
        std::string z;
        for (const std::string& zWord : tWords) z += (z.empty() ? "" : " ") + zWord;
        return z;
    };
    std::string zDot = Row({K, K, K, K, K, K, G, G, G, K, K, G, R, G, K, K, G, G, G, K, K, K, K, K, K});
    std::string zCorner = Row({R, G, K, G, G, K, K, K, K});
    zOut = RunPython(std::string(PIL_DUMP) + "dump(\"dot_out.tga\")\ndump(\"corner_out.tga\")\n", &isOk);
    EXPECT_EQ(zOut, zDot + "\n" + zCorner + "\n");
    // The paletted picture comes back as it was, as a colour-mapped file.
    EXPECT_EQ(Get("mapped_out.tga")[1], 1);
    // The black pixel lies right beside the red one, so a ring would have turned it green. Black
    // here shows that a paletted picture gets no outline.
    EXPECT_EQ(ReadWithImageMagick("mapped_out.tga", &isOk), Row({K, R}));
}

}  // namespace
