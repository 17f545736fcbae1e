// Texture files and the texture commands, run as converter scripts through the front end. The
// files are read back by an independent reader (a Python program below) that knows the layout,
// recomputes the mipmap chain from the source picture with the imaging library and compares.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "converter_fixture.h"
#include "converter_tools.h"

namespace {

namespace fs = std::filesystem;

// The reader: read_texture(name) gives the header fields, the pixel data and the mip levels.
const char* const TEXTURE_READER = R"(
import struct
from PIL import Image
def read_texture(name):
    d = open(name, 'rb').read()
    assert d[:4] == b'VARK', 'magic'
    version, gtype, flags, paloff = struct.unpack_from('<IIII', d, 4)
    scale, sw, sh, w, h, bpp = struct.unpack_from('<6H', d, 20)
    size = w * h * bpp if bpp else w * h // 2
    t = dict(version=version, type=gtype, flags=flags, paloff=paloff, scale=scale, sw=sw, sh=sh, w=w, h=h, bpp=bpp)
    t['pixels'] = d[32:32 + size]
    at = 32 + size
    levels = []
    if gtype & 0x40:
        lw, lh = w, h
        while lw // 2 >= 1 and lh // 2 >= 1:
            lw //= 2; lh //= 2
            levels.append((lw, lh, d[at:at + lw * lh * 4]))
            at += lw * lh * 4
    t['levels'] = levels
    if paloff:
        assert paloff == at, 'palette offset'
        t['palette'] = d[at:]
        at = len(d)
    assert at == len(d), 'size %d %d' % (at, len(d))
    return t
def argb(name):
    im = Image.open(name).convert('RGBA')
    return b''.join(bytes((b, g, r, a)) for r, g, b, a in im.getdata()), im.width, im.height
def box(data, w, h):
    out = bytearray()
    for y in range(h // 2):
        for x in range(w // 2):
            for c in range(4):
                s = sum(data[((2 * y + j) * w + 2 * x + i) * 4 + c] for j in (0, 1) for i in (0, 1))
                out.append((s + 2) >> 2)
    return bytes(out)
)";

// Pictures made by the imaging library: with alpha, of sizes the mip rules care about.
const char* const MAKE_TEXTURES = R"(
from PIL import Image
def make(name, w, h):
    im = Image.new('RGBA', (w, h))
    im.putdata([((x * 37) & 255, (y * 53) & 255, (x * y) & 255, 255 - ((x + y) & 127)) for y in range(h) for x in range(w)])
    im.save(name)
make('wall_scale7_add.tga', 16, 16)
make('sky_ARGB8888.tga', 256, 64)
make('line.tga', 8, 1)
make('dot.tga', 1, 1)
make('subway_mul.tga', 4, 4)
make('odd.tga', 12, 10)
# A paletted HSI raw file (the Targa loader gives RGB pictures): 8 by 4, 256 colours.
import struct
head = b'mhwanh\0\0' + struct.pack('>HHH', 8, 4, 256) + bytes(18)
pal = bytes(i for j in range(256) for i in (j, 255 - j, j // 2))
open('pal.hsi', 'wb').write(head + pal + bytes((x * 7 + y) & 255 for y in range(4) for x in range(8)))
make('strip.tga', 32, 100)
make('wide.tga', 40, 20)
)";

// Makes the source pictures before each test, so every test starts with sources of known size and
// content and can change their file times freely.
class TextureTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        bool isOk = false;
        std::string zOut = RunPythonFile(MAKE_TEXTURES, &isOk);
        ASSERT_TRUE(isOk) << "python3-pil is needed (scripts/setup.sh installs it): " << zOut;
    }
    // The checks call read_texture, argb and box from TEXTURE_READER and rely on its imports of
    // struct and Image, so those names must stay as they are.
    static void Check(const std::string& zChecks) { EXPECT_EQ(RunChecks(TEXTURE_READER, zChecks), "ok\n"); }
};

// Name parts outrank the script and the command line: sky_ARGB8888 comes out with 4 bytes a pixel
// although ARGB1555 is set, and wall_scale7 gets scale 7 where the others keep the 3 from the
// switch. The name parts also set the flags: wall_scale7_add gives 8, subway_mul gives 0x80010 and
// the sky gives 0.
TEST_F(TextureTest, ARGB8888TexturesCarryTheirNameAttributesAndMipChain) {
    bool isOk = false;
    std::string zOut = RunZarvel(
        "ConversionMode = ARGB1555;\n"
        "MakeTexture(\"sky_ARGB8888.tga\", \"sky.tex\");\n"
        "ConversionMode = ARGB8888;\n"
        "MakeTexture(\"wall_scale7_add.tga\", \"wall.tex\");\n"
        "MakeTexture(\"line.tga\", \"line.tex\");\n"
        "MakeTexture(\"dot.tga\", \"dot.tex\");\n"
        "MakeTexture(\"subway_mul.tga\", \"subway.tex\");\n"
        "MakeTexture(\"odd.tga\", \"odd.tex\");\n",
        &isOk, "-TextureScaleFactor=3");
    EXPECT_TRUE(isOk) << zOut;
    EXPECT_NE(zOut.find("Writing texture: 'LOCAL:wall.tex' ... done."), std::string::npos) << zOut;
    // Type 0x43 is format 3 with the mipmap bit 0x40. The chain ends before either side would
    // reach 0, so 256x64 stops at 4x1, and the 8x1 and 1x1 pictures carry the bit with no levels
    // at all. The 12x10 picture, whose sides are no powers of two, does not get the bit. Each
    // level is compared with a reduction of the level before it, not of the source, because the
    // rounding in box() adds up along the chain.
    Check(R"(
t = read_texture('sky.tex')
assert (t['version'], t['type'], t['flags'], t['scale']) == (11, 0x43, 0, 3), t
assert [(w, h) for w, h, _ in t['levels']] == [(128, 32), (64, 16), (32, 8), (16, 4), (8, 2), (4, 1)]
src, w, h = argb('sky_ARGB8888.tga')
assert t['pixels'] == src
level, lw, lh = src, w, h
for mw, mh, data in t['levels']:
    level = box(level, lw, lh); lw, lh = mw, mh
    assert data == level, (mw, mh)
t = read_texture('wall.tex')
assert (t['type'], t['flags'], t['scale'], t['sw'], t['w'], t['bpp']) == (0x43, 8, 7, 16, 16, 4), t
assert [(w, h) for w, h, _ in t['levels']] == [(8, 8), (4, 4), (2, 2), (1, 1)]
t = read_texture('line.tex')
assert t['type'] == 0x43 and t['levels'] == []
t = read_texture('dot.tex')
assert t['type'] == 0x43 and t['levels'] == []
t = read_texture('subway.tex')
assert (t['flags'], t['scale']) == (0x80010, 3), t
t = read_texture('odd.tex')
assert t['type'] == 3 and (t['w'], t['h']) == (12, 10) and t['levels'] == []
)");
}

// Takes away one condition for mipmaps at a time, always with the same 16x16 picture that gets
// four levels in the test above: first the pixel format, then the AutoMipMap switch, then the
// platform.
TEST_F(TextureTest, OtherModesAndPlatformsGetNoMipsAndPalettesFollowTheSwitch) {
    bool isOk = false;
    std::string zOut = RunZarvel(
        "ConversionMode = ARGB1555;\n"
        "MakeTexture(\"wall_scale7_add.tga\", \"w1555.tex\");\n"
        "AutoMipMap = 0;\n"
        "ConversionMode = ARGB8888;\n"
        "MakeTexture(\"wall_scale7_add.tga\", \"nomip.tex\");\n"
        "ConversionMode = Palette8;\n"
        "IncludePalette = 1;\n"
        "MakeTexture(\"pal.hsi\", \"pal.tex\");\n"
        "IncludePalette = 0;\n"
        "MakeTexture(\"pal.hsi\", \"nopal.tex\");\n",
        &isOk);
    EXPECT_TRUE(isOk) << zOut;
    // The platform case has a script of its own, without AutoMipMap = 0, because that setting
    // would suppress the mipmaps by itself and prove nothing about the output mode.
    zOut = RunZarvel("ConversionMode = ARGB8888;\nMakeTexture(\"wall_scale7_add.tga\", \"soft.tex\");\n", &isOk,
                     "-OutputMode=PC_Software");
    EXPECT_TRUE(isOk) << zOut;
    // The palette offset is the 32-byte header plus 8 * 4 one-byte pixels, 64 in all. What follows
    // is a block with its own magic: 16 bytes ahead of 256 colours of 4 bytes each. With
    // IncludePalette off the offset is 0, and the reader's size check shows that no palette bytes
    // trail the pixels.
    Check(R"(
t = read_texture('w1555.tex')
assert (t['type'], t['bpp'], t['levels']) == (2, 2, []), t
assert read_texture('nomip.tex')['type'] == 3
assert read_texture('soft.tex')['type'] == 3
t = read_texture('pal.tex')
assert (t['type'], t['bpp'], t['paloff']) == (1, 1, 32 + 32), t
assert t['palette'][:4] == b'VARK' and len(t['palette']) == 8 + 8 + 1024
assert t['pixels'] == bytes((x * 7 + y) & 255 for y in range(4) for x in range(8))
t = read_texture('nopal.tex')
assert t['paloff'] == 0 and 'palette' not in t
)");
}

// The strip is 32 wide and 100 high, so three squares leave 4 rows over: the height need not be a
// multiple of the width. The wide picture is 40 by 20, too low for even one square, and is refused
// with a count of 0.
TEST_F(TextureTest, StripsBecomeMultiTexturesAndWideOnesAreRefused) {
    bool isOk = false;
    std::string zOut = RunZarvel("MakeMultiTexture(\"strip.tga\", \"strip.spr\");\n", &isOk);
    EXPECT_TRUE(isOk) << zOut;
    Check(R"(
d = open('strip.spr', 'rb').read()
assert d[:4] == b'VARK' and struct.unpack_from('<I', d, 4)[0] == 9
)");
    // Our own loader reads a sprite file's first frame: the strip's top square.
    zOut = RunZarvel("ConversionMode = ARGB8888;\nMakeTGA(\"strip.spr\", \"first.tga\");\n", &isOk);
    // This run reads the strip.spr written by the first one, so the two have to stay in this
    // order.
    EXPECT_TRUE(isOk) << zOut;
    Check(R"(
im = Image.open('first.tga')
assert im.size == (32, 32), im.size
)");
    zOut = RunZarvel("MakeMultiTexture(\"wide.tga\", \"wide.spr\");\n", &isOk);
    EXPECT_FALSE(isOk);
    EXPECT_NE(zOut.find("holds 0 square textures"), std::string::npos) << zOut;
    // The refusal must not leave an empty or partial sprite file.
    EXPECT_FALSE(fs::exists("wide.spr"));
}

TEST_F(TextureTest, AFailedConversionKeepsTheTargetAndATouchedSourceIsRebuilt) {
    bool isOk = false;
    // An RGB picture cannot become a paletted texture: no target, no temporary file.
    std::string zOut = RunZarvel("ConversionMode = Palette8;\nMakeTexture(\"odd.tga\", \"odd.tex\");\n", &isOk);
    EXPECT_FALSE(isOk);
    EXPECT_NE(zOut.find("MakeTexture(): Failed to convert texture 'LOCAL:odd.tga'."), std::string::npos) << zOut;
    EXPECT_FALSE(fs::exists("odd.tex"));
    // A directory iterator equal to the end iterator would mean an empty directory, and the loop
    // below would then pass without looking at a single file.
    EXPECT_EQ(fs::directory_iterator(".") == fs::directory_iterator(), false);
    // Searches for the target's name anywhere in each file name, so a leftover temporary file is
    // caught too if its name is built by adding to "odd.tex".
    for (const fs::directory_entry& tEntry : fs::directory_iterator("."))
        EXPECT_EQ(tEntry.path().filename().string().find("odd.tex"), std::string::npos) << tEntry.path();
    // The next run converts it, as the target was never made.
    zOut = RunZarvel("ConversionMode = ARGB8888;\nMakeTexture(\"odd.tga\", \"odd.tex\");\n", &isOk);
    EXPECT_TRUE(isOk) << zOut;
    ASSERT_TRUE(fs::exists("odd.tex"));
    // In one long-lived host, a source written after its target is made again on the next call.
    Put("script.qsc", "ConversionMode = ARGB8888;\nMakeTexture(\"odd.tga\", \"odd.tex\");\n");
    // The file times are set by hand so that the test needs no waiting and does not hang on how
    // finely the file system keeps time. The source is first one hour older than the target, which
    // makes the target up to date, and later one hour newer.
    auto tNow = fs::file_time_type::clock::now();
    fs::last_write_time("odd.tga", tNow - std::chrono::hours(2));
    fs::last_write_time("odd.tex", tNow - std::chrono::hours(1));
    zvSetVerbosity(5);
    zvExecuteScript("LOCAL:script.qsc");
    EXPECT_NE(Messages().find("File 'odd.tex' is up-to-date."), std::string::npos) << Messages() << JoinedErrors();
    fs::last_write_time("odd.tga", tNow);
    // Cleared so that the message found next can only come from the second call. The errors are
    // not cleared, so the last check covers both calls.
    Messages().clear();
    zvExecuteScript("LOCAL:script.qsc");
    EXPECT_NE(Messages().find("Writing texture: 'LOCAL:odd.tex' ... done."), std::string::npos) << Messages();
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
}

}  // namespace
