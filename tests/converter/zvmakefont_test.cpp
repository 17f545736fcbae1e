// The font maker, packed fonts and DumpFont, run as converter scripts through the front end on
// glyph sheets drawn by the imaging library. The font files and containers are read back by an
// independent reader (the Python program below) that knows their layouts.
#include <gtest/gtest.h>

#include <filesystem>

#include "converter/texture/zvpackedanim.h"
#include "converter_fixture.h"
#include "converter_tools.h"

namespace {

namespace fs = std::filesystem;

// read_font(name): header fields, the table, the entries and each glyph's data.
// read_packed(name): the chunks of a "FONT" container by their names.
const char* const FONT_READER = R"(
import struct
from PIL import Image
def read_font(name):
    d = open(name, 'rb').read()
    assert d[:4] == b'VARK', 'magic'
    version, zero, paloff, n, dataoff = struct.unpack_from('<IIIII', d, 4)
    ftype, white, line, v30, v32, last = struct.unpack_from('<6H', d, 24)
    table = d[36:292]
    assert dataoff == n * 20 + 312, 'data offset'
    entries = [struct.unpack_from('<IIHHHhhH', d, 292 + 20 * k) for k in range(n + 1)]
    glyphs = []
    for e in entries[1:]:
        size = e[2] * e[4]
        glyphs.append(d[dataoff + e[0]:dataoff + e[0] + size])
    end = dataoff + sum(len(g) for g in glyphs)
    assert (paloff or end) == end, 'palette offset'
    return dict(version=version, n=n, type=ftype, white=white, line=line, v30=v30, v32=v32, last=last,
                table=table, entries=entries, glyphs=glyphs, size=len(d), end=end, paloff=paloff)
def read_packed(name):
    d = open(name, 'rb').read()
    ident, size, align, nxt, ctype = struct.unpack_from('<5I', d, 0)
    assert d[:4] == b'RGXF' and d[16:20] == b'TNOF', d[:20]
    at = (20 + align - 1) // align * align
    chunks = []
    while True:
        cid, csize, calign, cnext = struct.unpack_from('<4I', d, at)
        data = (at + 16 + calign - 1) // calign * calign
        chunks.append((d[at:at + 4][::-1].decode(), d[data:data + csize]))
        if not cnext:
            break
        at += cnext
    return chunks
def ink(name):
    im = Image.open(name).convert('RGBA')
    return im
)";

// Sheets: "boxes" has two lines (A, B, C of 3x3, 2x5 and 4x2; then D of 1x1) separated by an
// empty row; "quote" a double quote of two strokes and a bar; "grid" five glyphs of width 5 on a
// 16-pixel grid; "ten" ten 8x8 squares.
const char* const MAKE_SHEETS = R"(
from PIL import Image
def sheet(name, w, h, rects):
    im = Image.new('RGBA', (w, h), (0, 0, 0, 0))
    for x0, y0, x1, y1 in rects:
        for y in range(y0, y1):
            for x in range(x0, x1):
                im.putpixel((x, y), (255, (x * 40) & 255, (y * 40) & 255, 255))
    im.save(name)
sheet('boxes.tga', 20, 12, [(1, 1, 4, 4), (6, 1, 8, 6), (10, 2, 14, 4), (2, 8, 3, 9)])
sheet('quote.tga', 12, 6, [(1, 1, 2, 3), (3, 1, 4, 3), (7, 1, 8, 5)])
sheet('grid.tga', 48, 20, [(16 * i + 1, 2, 16 * i + 6, 9 + i) for i in range(3)] + [(1, 18, 6, 20), (40, 18, 45, 20)])
sheet('ten.tga', 100, 10, [(10 * i + 1, 1, 10 * i + 9, 9) for i in range(10)])
sheet('empty.tga', 8, 8, [])
)";

// Draws the sheets anew before each test, so a test may write fonts next to them without depending
// on what another test left behind.
class FontTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        bool isOk = false;
        std::string zOut = RunPythonFile(MAKE_SHEETS, &isOk);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing imaging
        // library shows up as this one message and not as a row of failed font checks.
        ASSERT_TRUE(isOk) << "python3-pil is needed (scripts/setup.sh installs it): " << zOut;
    }
    // The checks run together with FONT_READER and use its names: read_font, read_packed, ink and
    // the struct module it imports. Renaming one of these in the reader breaks the check texts
    // below.
    static void Check(const std::string& zChecks) { EXPECT_EQ(RunChecks(FONT_READER, zChecks), "ok\n"); }
};

// Covers the three ways a script changes a glyph's metrics. By default the advance is the width
// plus 1, so A gets 3 + 1 = 4. FontAdjustPosition shifts B to x 2 and y -1 but leaves its advance
// at 3, FontAdjustSpacing adds 3 to C's for 8, and FontSetSpacing replaces D's outright with 9.
TEST_F(FontTest, ProportionalFontsScanLinesAndMeasureAdvances) {
    bool isOk = false;
    std::string zOut = RunZarvel(
        "SetAsciiTable(\"ABCD\");\n"
        "FontAdjustPosition(\"B\", 2, -1);\n"
        "FontAdjustSpacing(\"C\", 3);\n"
        "FontSetSpacing(\"D\", 9);\n"
        "MakeFont(\"boxes.tga\", \"boxes.fnt\");\n"
        "DumpFont(\"boxes.fnt\");\n"
        "DumpFont(\"boxes.tga\");\n",
        &isOk);
    EXPECT_FALSE(isOk);  // the picture is no font
    // The expected text ends right after the address label, because the address itself can differ
    // from run to run.
    EXPECT_NE(zOut.find("Writing font file: 'LOCAL:boxes.fnt' ... done.\n"
                        "Font dump: LOCAL:boxes.fnt\n----------\nActual characters: 4\nFont address: "),
              std::string::npos)
        << zOut;
    EXPECT_NE(zOut.find("Font type: Proportional.\n"), std::string::npos) << zOut;
    EXPECT_NE(zOut.find("DumpFont(): File 'LOCAL:boxes.tga' is not a font."), std::string::npos) << zOut;
    // Pixels take 2 bytes, so the pitch is twice the width and the data sizes are 6 * 3 = 18, 4 *
    // 5 = 20 and 8 * 2 = 16, which gives the offsets 0, 18, 38 and 54. C starts on row 2 of a line
    // that begins at row 1, hence its y of 1. The last assertion shows that nothing, such as a
    // palette, follows the glyph data.
    Check(R"(
f = read_font('boxes.fnt')
assert (f['version'], f['n'], f['type'], f['white'], f['v32'], f['last']) == (10, 4, 1, 10, 1, 2), f
# Line height: the tallest glyph (5) plus 1.
assert (f['line'], f['v30']) == (6, 6)
assert f['table'][ord('A')] == 1 and f['table'][ord('D')] == 4 and sum(1 for b in f['table'] if b) == 4
assert f['entries'][0] == (0, 0, 0, 0, 0, 0, 0, 10)
# (offset, type, pitch, width, height, x, y, advance); the first line's cells run from row 1 to 6.
A, B, C, D = f['entries'][1:]
assert A[1:] == (2, 6, 3, 3, 0, 0, 4), A
assert B[1:] == (2, 4, 2, 5, 2, -1, 3), B
assert C[1:] == (2, 8, 4, 2, 0, 1, 4 + 3 + 1), C
assert D[1:] == (2, 2, 1, 1, 0, 0, 9), D
assert [e[0] for e in f['entries'][1:]] == [0, 18, 38, 54]
im = ink('boxes.tga')
r, g, b, a = im.getpixel((6, 1))
assert f['glyphs'][1][:2] == struct.pack('<H', 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
assert f['size'] == f['end']
)");
}

// Without part counts each separate stroke is a glyph of its own, so the quote sheet gives three
// glyphs, one for each letter of "ABA". With a count of 2 the strokes in columns 1 and 3 become
// one glyph, 3 wide with the gap between them and 2 high.
TEST_F(FontTest, PartCountsJoinStrokesAndTheTableReportsRepeats) {
    bool isOk = false;
    std::string zOut = RunZarvel(
        "SetAsciiTable(\"ABA\");\n"
        "MakeFont(\"quote.tga\", \"split.fnt\");\n"
        "SetAsciiTable(\"\\\"|\");\n"
        "SetCharParts(\"|\\\"\", 2);\n"
        "MakeFont(\"quote.tga\", \"joined.fnt\");\n",
        &isOk);
    // The repeated 'A' makes the run count as failed, yet split.fnt is still written. The later
    // position wins: the table maps 'A' to glyph 3, not 1.
    EXPECT_FALSE(isOk);
    EXPECT_NE(zOut.find("SetAsciiTable(): Character 'A' (0x41) multiply defined."), std::string::npos) << zOut;
    Check(R"(
f = read_font('split.fnt')
assert f['n'] == 3 and f['table'][ord('A')] == 3 and f['table'][ord('B')] == 2, f['table'][60:70]
f = read_font('joined.fnt')
# The double quote keeps its two parts; the bar's count of 2 finds no second part.
assert f['n'] == 2 and f['table'][ord('"')] == 1 and f['table'][ord('|')] == 2
assert f['entries'][1][3:5] == (3, 2), f['entries'][1]
)");
}

// Settings hold from one statement to the next, so their order in the script matters: FontSpacing
// is 0 just for none.fnt and empty.fnt and goes back to 16 before the paletted attempt, which must
// fail for its pixel format and not for its grid.
TEST_F(FontTest, FixedFontsCentreOnTheirGridAndGridsStayInsideThePicture) {
    bool isOk = false;
    std::string zOut = RunZarvel(
        "FontType = FIXEDSIZE;\n"
        "FontSpacing = 16;\n"
        "FontWhiteSpace = 12;\n"
        "FontAutoScan = 0;\n"
        "MakeFont(\"grid.tga\", \"grid.fnt\");\n"
        "FontSpacing = 0;\n"
        "MakeFont(\"grid.tga\", \"none.fnt\");\n"
        "MakeFont(\"empty.tga\", \"empty.fnt\");\n"
        "FontSpacing = 16;\n"
        "ConversionMode = Palette8;\n"
        "MakeFont(\"grid.tga\", \"paletted.fnt\");\n",
        &isOk);
    EXPECT_FALSE(isOk);
    EXPECT_NE(zOut.find("MakeFont(): A glyph grid needs a FontSpacing of at least 1, not 0."), std::string::npos)
        << zOut;
    // empty.tga is tried while FontSpacing is still 0, so a picture without any graphics is
    // reported as such even when the grid setting is unusable too.
    EXPECT_NE(zOut.find("MakeFont():  No graphics in this image!"), std::string::npos) << zOut;
    // Glyphs the conversion settings cannot make end the font, not the library.
    EXPECT_NE(zOut.find("Internal error: 7307706G2XG:Z1 consult your program vendor."), std::string::npos) << zOut;
    // None of the three failed calls may leave a file behind, although each one comes after a
    // successful MakeFont in the same script.
    EXPECT_FALSE(fs::exists("paletted.fnt"));
    EXPECT_FALSE(fs::exists("none.fnt"));
    EXPECT_FALSE(fs::exists("empty.fnt"));
    // Cells are 16 wide and start at x 1, 17 and 33. The bottom row has ink in the first and third
    // cells only, and the empty middle one makes no glyph, so the count is 5 and not 6. Each glyph
    // is cut down to its ink, 5 wide, and centred at 16 / 2 - 5 / 2 = 6 in whole numbers. The line
    // height of 12 equals FontWhiteSpace; the tallest glyph plus 1 would give 10.
    Check(R"(
f = read_font('grid.fnt')
# Cells from the bounds' corner (1, 2): three on the first row, the bottom row's cells are cut
# by the picture's edge (rows 18 and 19 only).
assert (f['n'], f['type'], f['line'], f['v30'], f['v32']) == (5, 0, 12, 12, 12), f
for e in f['entries'][1:]:
    assert (e[3], e[5], e[7]) == (5, 8 - 2, 16), e
assert [e[4] for e in f['entries'][1:]] == [7, 8, 9, 2, 2]
assert [e[6] for e in f['entries'][1:]] == [0, 0, 0, 0, 0]
)");
}

TEST_F(FontTest, PackedFontsShareTextures) {
    bool isOk = false;
    std::string zOut = RunZarvel(
        "SetAsciiTable(\"0123456789\");\n"
        "ConversionMode = ARGB8888;\n"
        "MakeFont(\"ten.tga\", \"ten.fnt\");\n"
        "MakeFont(\"boxes.tga\", \"one.fnt\");\n",
        &isOk, "-PackFonts=ON");
    EXPECT_TRUE(isOk) << zOut;
    // Ten glyphs of 8x8 cover 640 pixels, which need a 32x32 texture with four glyphs to a row.
    // Glyph 9 therefore sits in column 1 of row 2, from (0.25, 0.5) to (0.5, 0.75). The frames
    // take 40 bytes each, and the 512-byte table holds 256 two-byte glyph numbers counted from 1,
    // so '9' maps to 10. The glyphs of boxes.tga cover only 9 + 10 + 8 + 1 = 28 pixels and fit in
    // 8x8.
    Check(R"(
c = read_packed('ten.fnt')
assert [n for n, _ in c] == ['FNTH', 'ANMF', 'TRAN', 'TEXH', 'BODY'], [n for n, _ in c]
assert struct.unpack('<6I', c[0][1]) == (1, 10, 9, 10, 1, 9), struct.unpack('<6I', c[0][1])
assert len(c[1][1]) == 400 and len(c[2][1]) == 512
frames = [struct.unpack_from('<I4f10H', c[1][1], 40 * k) for k in range(10)]
assert [f[1:5] for f in frames[:2]] == [(0, 0, 0.25, 0.25), (0.25, 0, 0.5, 0.25)], frames[:2]
assert [(f[5], f[6], f[7], f[8]) for f in frames] == [(0, 8, 8, 9)] * 10
assert frames[9][1:5] == (0.25, 0.5, 0.5, 0.75)
assert struct.unpack('<256H', c[2][1])[ord('9')] == 10
t = struct.unpack('<I8x6H', c[3][1])
assert t == (3, 0, 32, 32, 32, 32, 32), t
assert len(c[4][1]) == 32 * 32 * 4
c = read_packed('one.fnt')
t = struct.unpack('<I8x6H', c[3][1])
assert t[3:5] == (8, 8), t
)");
}

// The expected sizes are those reached from 1x1 by doubling width and height in turn until both
// minimums and the area are met. For {3, 1, 3} the steps are 2x1, 2x2 and 4x2; 2x2 has the area
// but is too narrow. An area of 300000 is never met, and growth ends at 512x256, which is 131072.
TEST(PackedAnim, TextureSizesDoubleWidthFirst) {
    struct Case {
        int32 nMinWidth, nMinHeight, nArea;
        float vFactor;
        int32 nWidth, nHeight;
    } atCase[] = {
        {8, 8, 640, 1.0f, 32, 32}, {8, 8, 512, 1.0f, 32, 16}, {1, 1, 1, 1.0f, 1, 1},
        {3, 1, 3, 1.0f, 4, 2},     {1, 1, 300000, 1.0f, 512, 256}, {5, 5, 25, 1.5f, 8, 8},
    };
    for (const Case& t : atCase) {
        int32 nWidth = 0, nHeight = 0;
        PackedAnim_ChooseTextureSize(&nWidth, &nHeight, t.nMinWidth, t.nMinHeight, 256, 256, t.nArea, t.vFactor);
        EXPECT_EQ(nWidth, t.nWidth) << t.nArea;
        EXPECT_EQ(nHeight, t.nHeight) << t.nArea;
    }
}

}  // namespace
