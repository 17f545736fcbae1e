// Font maker and font files. Every cell the scan or the grid yields is clipped to the picture
// before a pixel of it is read, so a grid that runs past the picture, or a picture smaller than
// its grid, reads nothing outside the alpha plane. The file is assembled in memory and written
// through a temporary name.
#include "converter/texture/zvmakefont.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "converter/image/zvfindpalette.h"
#include "converter/image/zvgrabimage.h"
#include "converter/texture/zvpackedanim.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvwriter.h"
#include "script/script.h"

// Cuts a picture into glyphs, measures them and writes them with their metrics as a font file.
// Font_MakeFont finds the cells by scan or grid, fits advances for proportional fonts, converts
// the glyphs through GrabImage and passes them to Font_WriteFile or PackedAnim_WriteFont. Glyphs
// are numbered from 1 in the order found, and Font_anTable maps characters to those numbers, with
// 0 for no glyph. The script commands change shared static tables. SetAsciiTable clears the
// per-glyph settings, so it has to run before the commands that adjust single characters.
#define FONT_DEFAULT_TABLE "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.,()_-*!?/\\:"
// Fit distances are counted in this many bins, so a cell may be at most one less wide.
#define FONT_BINS 256

int32 Font_nFontType = FONT_TYPE_PROPORTIONAL;
// Has three uses: extra columns added to a proportional advance, the step of the glyph grid, and
// the whole advance of a font that is not proportional.
int32 Font_nFontSpacing = 1;
// Takes effect only above 0; otherwise the line height is derived from the glyphs or from
// FontWhiteSpace.
int32 Font_nVerticalFontSpacing = -1;
// The advance of entry 0, and for fixed fonts also the line height when no vertical spacing is
// set.
int32 Font_nFontWhiteSpace = 10;
int32 Font_nPackFonts = 0;
int32 Font_nFontAutoScan = 1;

// The character table and the per-glyph settings (index: glyph number, 1 up).
static uint8 Font_anTable[256];
// How many separate runs of ink columns make up the glyph. Only the scan reads this; the grid
// ignores it.
static uint8 Font_anParts[FONT_MAX_GLYPHS + 1];
// Added to the measured advance, so it has no effect on fixed fonts.
static int32 Font_anSpacingAdjust[FONT_MAX_GLYPHS + 1];
static int32 Font_anXAdjust[FONT_MAX_GLYPHS + 1];
static int32 Font_anYAdjust[FONT_MAX_GLYPHS + 1];
// A value above 0 replaces the computed advance in both font types; 0 leaves it alone.
static int32 Font_anFixedSpacing[FONT_MAX_GLYPHS + 1];

/*
==============================================================================
CHARACTER TABLE
==============================================================================
*/

void Font_SetAsciiTable(const char* zText) {
    // The character at position i, counted from 0, gets glyph i + 1. The per-glyph settings are
    // indexed by glyph number and would belong to other characters under a new table, so they are
    // reset along with it.
    memset(Font_anTable, 0, sizeof(Font_anTable));
    // memset can fill in the 1 because the entries are single bytes; it would not give 1 in the
    // int32 tables.
    memset(Font_anParts, 1, sizeof(Font_anParts));
    memset(Font_anSpacingAdjust, 0, sizeof(Font_anSpacingAdjust));
    memset(Font_anXAdjust, 0, sizeof(Font_anXAdjust));
    memset(Font_anYAdjust, 0, sizeof(Font_anYAdjust));
    memset(Font_anFixedSpacing, 0, sizeof(Font_anFixedSpacing));
    for (int32 i = 0; zText[i]; i++) {
        // The cast keeps characters above 127 from becoming negative indices where char is signed.
        uint8 nChar = (uint8)zText[i];
        // A table entry is one byte: glyph numbers stop at 255.
        if (i + 1 > 255) {
            zvError("SetAsciiTable(): Character '%c' (0x%02X) is past the 255th; it gets no glyph.", zText[i], nChar);
            // Goes on rather than stopping, so that further characters past the limit are reported
            // too.
            continue;
        }
        // A repeated character is reported, but the later position wins. The earlier glyph number
        // remains taken, so the characters after it keep their places.
        if (Font_anTable[nChar])
            zvError("SetAsciiTable(): Character '%c' (0x%02X) multiply defined.", zText[i], nChar);
        Font_anTable[nChar] = (uint8)(i + 1);
    }
    // The double quote is drawn as two strokes with a gap, which the scan would otherwise count as
    // two glyphs and so shift the characters that follow.
    if (Font_anTable[(uint8)'"']) Font_anParts[Font_anTable[(uint8)'"']] = 2;
    zvMessage(ZARVEL_LEVEL_DETAIL, "Ascii table set to:\n%s\n", zText);
}

// The character code of glyph nGlyph (from 1), or 0.
static int32 Font_GetCharacter(int32 nGlyph) {
    // A plain search, as the table only maps the other way. It serves the scan's progress message.
    for (int32 c = 0; c < 256; c++)
        if (Font_anTable[c] == nGlyph) return c;
    return 0;
}

/*
==============================================================================
FINDING THE GLYPHS
==============================================================================
*/

struct FontCell {
    GrabRect tCell;  // the cell the scan or the grid gave, inside the picture
    GrabRect tRect;  // the tight bounds of its glyph pixels
};

static bool Font_IsInk(const GfxImage* ptImage, int32 nX, int32 nY) {
    // Any alpha other than 0 counts as a glyph pixel. The position is not checked, so callers must
    // stay inside the picture.
    return ptImage->pxAlpha[(size_t)nY * ptImage->nWidth + nX] != 0;
}

// The smallest rectangle holding every glyph pixel of the area; false when there is none.
static bool Font_GetBounds(const GfxImage* ptImage, const GrabRect& tArea, GrabRect* ptBounds) {
    // Starts inside out, with left at the area's right edge and so on, so the first glyph pixel
    // sets all four sides. Right and bottom are exclusive: a single pixel at (5, 7) gives 5, 7, 6,
    // 8.
    GrabRect t = {tArea.nRight, tArea.nBottom, tArea.nLeft, tArea.nTop};
    for (int32 y = tArea.nTop; y < tArea.nBottom; y++)
        for (int32 x = tArea.nLeft; x < tArea.nRight; x++)
            if (Font_IsInk(ptImage, x, y)) {
                if (x < t.nLeft) t.nLeft = x;
                if (y < t.nTop) t.nTop = y;
                if (x + 1 > t.nRight) t.nRight = x + 1;
                if (y + 1 > t.nBottom) t.nBottom = y + 1;
            }
    *ptBounds = t;
    // Without a glyph pixel the rectangle is still inside out, and this is false. *ptBounds has
    // been written even then and must not be used.
    return t.nLeft < t.nRight;
}

static bool Font_IsInkRow(const GfxImage* ptImage, int32 nY) {
    // Looks across the full picture width, so one glyph pixel anywhere in a row makes it part of a
    // text line.
    for (int32 x = 0; x < ptImage->nWidth; x++)
        if (Font_IsInk(ptImage, x, nY)) return true;
    return false;
}

static bool Font_IsInkColumn(const GfxImage* ptImage, int32 nX, int32 nTop, int32 nBottom) {
    // Looks only at the rows of the current text line; otherwise glyphs in other lines would close
    // the gaps between columns.
    for (int32 y = nTop; y < nBottom; y++)
        if (Font_IsInk(ptImage, nX, y)) return true;
    return false;
}

// Adds the cell when it holds glyph pixels; false when the glyph limit is reached.
static bool Font_AddCell(const GfxImage* ptImage, std::vector<FontCell>* ptCells, GrabRect tCell) {
    // Only right and bottom are clipped, since both callers start their cells inside the ink
    // bounds.
    if (tCell.nRight > ptImage->nWidth) tCell.nRight = ptImage->nWidth;
    if (tCell.nBottom > ptImage->nHeight) tCell.nBottom = ptImage->nHeight;
    FontCell t = {tCell, {}};
    // A cell without glyph pixels gets no number. A blank field in a grid is therefore passed
    // over, and the next drawn glyph takes the next character.
    if (tCell.nLeft < tCell.nRight && tCell.nTop < tCell.nBottom && Font_GetBounds(ptImage, tCell, &t.tRect))
        ptCells->push_back(t);
    // Also false when the cell just added was the last that fits; that cell is kept and the
    // callers merely stop.
    return ptCells->size() < FONT_MAX_GLYPHS;
}

// Text lines from the top, glyphs from the left; a glyph of p parts takes p runs of columns.
static void Font_ScanCells(const GfxImage* ptImage, const GrabRect& tBounds, std::vector<FontCell>* ptCells) {
    // Works in two levels: runs of inked rows form a text line, and runs of inked columns within
    // that line form glyphs. Text lines must be parted by at least one empty row, and glyphs by an
    // empty column.
    int32 nRow = tBounds.nTop;
    for (;;) {
        while (nRow < ptImage->nHeight && !Font_IsInkRow(ptImage, nRow)) nRow++;
        if (nRow >= ptImage->nHeight) return;
        int32 nLineTop = nRow;
        while (nRow < ptImage->nHeight && Font_IsInkRow(ptImage, nRow)) nRow++;
        int32 nLineBottom = nRow;
        int32 nCol = tBounds.nLeft;
        for (;;) {
            while (nCol < ptImage->nWidth && !Font_IsInkColumn(ptImage, nCol, nLineTop, nLineBottom)) nCol++;
            if (nCol >= ptImage->nWidth) break;
            int32 nStart = nCol;
            while (nCol < ptImage->nWidth && Font_IsInkColumn(ptImage, nCol, nLineTop, nLineBottom)) nCol++;
            // The cells found so far give the index of the next glyph. Font_AddCell ends the scan
            // at the limit, so nGlyph + 1 stays within Font_anParts.
            int32 nGlyph = (int32)ptCells->size();
            // Runs parts - 1 times, so 0 and 1 both mean a single run. A double quote with strokes
            // in columns 10 to 11 and 14 to 15 becomes one cell from 10 to 16, the gap included.
            for (int32 nPart = 1; nPart < Font_anParts[nGlyph + 1]; nPart++) {
                zvMessage(ZARVEL_LEVEL_DUMP, "MakeFont(): Char:%02d AsciiValue: %02X\n", (int)nGlyph,
                          (unsigned)Font_GetCharacter(nGlyph + 1));
                // The search for the next run uses its own variable, so that when none follows the
                // cell does not grow over the empty columns to its right.
                int32 nNext = nCol;
                while (nNext < ptImage->nWidth && !Font_IsInkColumn(ptImage, nNext, nLineTop, nLineBottom)) nNext++;
                if (nNext >= ptImage->nWidth) break;
                nCol = nNext;
                while (nCol < ptImage->nWidth && Font_IsInkColumn(ptImage, nCol, nLineTop, nLineBottom)) nCol++;
            }
            // The cell spans the full text line, not just the glyph's own rows. That keeps its
            // height within the line, from which the vertical offset is later taken.
            if (!Font_AddCell(ptImage, ptCells, {nStart, nLineTop, nCol, nLineBottom})) return;
        }
    }
}

// Cells of FontSpacing by FontSpacing from the bounds' corner, row by row over the bounds.
static void Font_GridCells(const GfxImage* ptImage, const GrabRect& tBounds, std::vector<FontCell>* ptCells) {
    // The step must be at least 1, or the loops never end; Font_MakeFont refuses smaller values.
    // The grid starts at the ink bounds' corner, so an empty margin around the drawing does not
    // matter.
    int32 nStep = Font_nFontSpacing;
    for (int32 y = tBounds.nTop; y < tBounds.nBottom; y += nStep)
        for (int32 x = tBounds.nLeft; x < tBounds.nRight; x += nStep)
            if (!Font_AddCell(ptImage, ptCells, {x, y, x + nStep, y + nStep})) return;
}

/*
==============================================================================
ADVANCES
==============================================================================
*/

// One row of a cell's pixels as bits (bit k: column k of the cell); cells are below 256 wide.
struct FontRowBits {
    // Four words of 64 bits make 256 columns: column 70 is bit 6 of word 1.
    uint64 anWord[4];
};

static FontRowBits Font_GetRowBits(const GfxImage* ptImage, const GrabRect& tCell, int32 nY) {
    // The cell must lie inside the picture and be less than 256 wide, which clipping and the width
    // check in Font_MakeFont ensure; a wider one would write past the fourth word.
    FontRowBits t = {};
    for (int32 x = tCell.nLeft; x < tCell.nRight; x++)
        if (Font_IsInk(ptImage, x, nY)) t.anWord[(x - tCell.nLeft) >> 6] |= (uint64)1 << ((x - tCell.nLeft) & 63);
    return t;
}

// True when a, shifted nShift columns to the left, shares a set bit with b.
static bool Font_Overlaps(const FontRowBits& a, const FontRowBits& b, int32 nShift) {
    // The shift is split into whole words and remaining bits: 70 columns are one word and 6 bits.
    int32 nWords = nShift >> 6, nBits = nShift & 63;
    for (int32 i = 0; i + nWords < 4; i++) {
        uint64 n = a.anWord[i + nWords] >> nBits;
        // Fills the top bits from the next word. The test on nBits matters because shifting a
        // 64-bit value by 64 is undefined.
        if (nBits && i + nWords + 1 < 4) n |= a.anWord[i + nWords + 1] << (64 - nBits);
        if (n & b.anWord[i]) return true;
    }
    return false;
}

// The rows of each cell that the fit distances read: the cell's own rows for the glyph in front,
// and as many rows from its top as the tallest cell for the glyph behind (rows past the picture
// are marked, as they count as a collision).
struct FontFitRows {
    std::vector<FontRowBits> atFront, atBehind;
    std::vector<uint8> aisPast;
};

// For every glyph in front, tries every glyph behind it, itself included, and finds the smallest
// distance at which their pixels do not touch. The distance that fits the most followers becomes
// the advance. pnAdvance needs room for one value per cell.
static void Font_MeasureAdvances(const GfxImage* ptImage, const std::vector<FontCell>& atCells, int32* pnAdvance) {
    int32 nCells = (int32)atCells.size(), nTallest = 0;
    for (const FontCell& t : atCells)
        if (t.tCell.nBottom - t.tCell.nTop > nTallest) nTallest = t.tCell.nBottom - t.tCell.nTop;
    // The rows are turned into bits once beforehand, as the fitting below compares every pair of
    // cells at many distances.
    std::vector<FontFitRows> atRows((size_t)nCells);
    for (int32 k = 0; k < nCells; k++) {
        const GrabRect& tCell = atCells[(size_t)k].tCell;
        for (int32 y = tCell.nTop; y < tCell.nBottom; y++) atRows[(size_t)k].atFront.push_back(Font_GetRowBits(ptImage, tCell, y));
        for (int32 i = 0; i < nTallest; i++) {
            // A cell near the lower edge may have fewer rows below its top than the tallest cell;
            // those rows must not be read from the picture.
            bool isPast = tCell.nTop + i >= ptImage->nHeight;
            atRows[(size_t)k].aisPast.push_back(isPast ? 1 : 0);
            atRows[(size_t)k].atBehind.push_back(isPast ? FontRowBits{} : Font_GetRowBits(ptImage, tCell, tCell.nTop + i));
        }
    }
    for (int32 a = 0; a < nCells; a++) {
        const FontFitRows& tFront = atRows[(size_t)a];
        int32 nWidth = atCells[(size_t)a].tCell.nRight - atCells[(size_t)a].tCell.nLeft;
        int32 anBins[FONT_BINS] = {};
        for (int32 b = 0; b < nCells; b++) {
            const FontFitRows& tBehind = atRows[(size_t)b];
            // The full cell width is the answer when nothing closer fits, and also marks that the
            // search is still going on. At that distance the cells merely stand side by side.
            int32 nFit = nWidth;
            // Example for one row: pixels in columns 0 to 3 in front and 1 to 2 behind collide at
            // distances 0, 1 and 2. At 3 only column 0 is left of the front, so the fit is 3,
            // closer than the width of 4.
            for (int32 s = 0; s < nWidth && nFit == nWidth; s++) {
                bool isCollision = false;
                for (size_t i = 0; i < tFront.atFront.size() && !isCollision; i++)
                    isCollision = tBehind.aisPast[i] || Font_Overlaps(tFront.atFront[i], tBehind.atBehind[i], s);
                if (!isCollision) nFit = s;
            }
            // nFit is at most the cell width, which Font_MakeFont holds to 255, so the bin exists.
            anBins[nFit]++;
        }
        // If distances 5 and 6 both fit three followers, 6 is chosen. There is always a filled
        // bin, since a glyph is also measured against itself.
        int32 nBest = 0;
        for (int32 d = 0; d < FONT_BINS; d++)
            if (anBins[d] >= anBins[nBest]) nBest = d;  // a tie goes to the larger distance
        pnAdvance[a] = nBest;
    }
}

/*
==============================================================================
THE FONT FILE
==============================================================================
*/

static void Font_WriteFile(const GfxImage* ptImage, const FontGlyphs& tGlyphs, int32 nLastType, const char* zTarget) {
    int32 n = tGlyphs.nGlyphs;
    uint32 nDataSize = 0;
    for (int32 k = 0; k < n; k++) nDataSize += (uint32)tGlyphs.ptGrab[k].tConvTexture.nDataSize;
    // A palette is of use only to indexed texels, so the setting is ignored in other modes.
    bool isPalette = Zarvel_nIncludePalette &&
                     (Zarvel_nConversionMode == ZARVEL_FORMAT_PALETTE4 || Zarvel_nConversionMode == ZARVEL_FORMAT_PALETTE8);
    // Where the glyph data begins. It counts n + 1 entries, because entry 0 is stored as well.
    uint32 nGlyphData = (uint32)n * FONT_ENTRY_SIZE + FONT_HEADER_SIZE + FONT_ENTRY_SIZE;
    std::vector<uint8> anFile(ZVFILE_HEADER_SIZE);
    ZvFile_PutHeader(anFile.data(), ZVFILE_VERSION_FONT);
    ZvWriter_Put32(&anFile, 0);
    // The palette follows the last glyph; 0 says there is none.
    ZvWriter_Put32(&anFile, isPalette ? nGlyphData + nDataSize : 0);
    // The order of these fields is the file format. Font_DumpFontFile, for one, reads this count
    // at offset 16 and the font type at 24.
    ZvWriter_Put32(&anFile, (uint32)n);
    ZvWriter_Put32(&anFile, nGlyphData);
    ZvWriter_Put16(&anFile, (uint32)Font_nFontType);
    ZvWriter_Put16(&anFile, (uint32)Font_nFontWhiteSpace);
    ZvWriter_Put16(&anFile, (uint32)tGlyphs.nLineHeight);
    ZvWriter_Put16(&anFile, (uint32)tGlyphs.nValue30);
    ZvWriter_Put16(&anFile, (uint32)tGlyphs.nSpacingValue);
    ZvWriter_Put16(&anFile, (uint32)nLastType);
    anFile.insert(anFile.end(), tGlyphs.pnTable, tGlyphs.pnTable + 256);
    // Runs to n inclusive: entry 0 comes first, then the glyphs from 1, matching the numbers in
    // the character table.
    for (int32 k = 0; k <= n; k++) {
        const FontEntry& t = tGlyphs.ptEntry[k];
        ZvWriter_Put32(&anFile, t.nDataOffset);
        ZvWriter_Put32(&anFile, t.nGraphicType);
        ZvWriter_Put16(&anFile, t.nPitch);
        ZvWriter_Put16(&anFile, t.nWidth);
        ZvWriter_Put16(&anFile, t.nHeight);
        // The cast keeps the bits of a negative offset: -2 is stored as 0xFFFE.
        ZvWriter_Put16(&anFile, (uint16)t.nXOffset);
        ZvWriter_Put16(&anFile, (uint16)t.nYOffset);
        ZvWriter_Put16(&anFile, t.nAdvance);
    }
    // The data must follow in glyph order and without padding, as Font_ConvertGlyphs summed the
    // offsets that way.
    for (int32 k = 0; k < n; k++) {
        const ConvTexture& t = tGlyphs.ptGrab[k].tConvTexture;
        anFile.insert(anFile.end(), t.pxData, t.pxData + t.nDataSize);
    }
    // Appends the palette exactly where the header field points, so nothing may be added to the
    // file in between. If it fails, no font file is written.
    bool isWritten = !isPalette || WriteROMPalette(&anFile, ptImage, Zarvel_nConversionMode, Zarvel_nTransparency,
                                                   Zarvel_nSemiTransparency, Zarvel_nTransparentColour);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing font file: '%s' ...", zTarget);
    if (isWritten && ZvFile_WriteTarget(zTarget, anFile.data(), (int32)anFile.size(), "MakeFont"))
        zvMessage(ZARVEL_LEVEL_PROGRESS, " done.\n");
}

// Grabs every glyph and fills its entry; false after a failed conversion (reported).
static bool Font_ConvertGlyphs(const GfxImage* ptImage, const std::vector<FontCell>& atCells, const int32* pnMeasured,
                               FontGlyphs* ptGlyphs, int32* pnLastType) {
    // Entry k + 1 belongs to cell k. On failure the glyphs converted so far stay in ptGrab for
    // Font_MakeFont to free.
    uint32 nOffset = 0;
    for (int32 k = 0; k < ptGlyphs->nGlyphs; k++) {
        const FontCell& tCell = atCells[(size_t)k];
        const GrabRect& r = tCell.tRect;
        zvMessage(ZARVEL_LEVEL_DETAIL, "%02x : %d,%d %d, %d\n", (unsigned)k, (int)r.nLeft, (int)r.nTop, (int)r.nRight,
                  (int)r.nBottom);
        GrabImageRecord& tGrab = ptGlyphs->ptGrab[k];
        tGrab.ptImage = const_cast<GfxImage*>(ptImage);
        // Only the tight bounds are converted, which saves the blank margin; the offsets computed
        // below put it back when drawing.
        tGrab.tDestRect = r;
        GrabImage_Prepare(&tGrab);
        // The conversion settings hold for every glyph alike: a glyph that fails means the font
        // cannot be made in these settings (a paletted mode of an RGB picture).
        if (!GrabImage(&tGrab) || !tGrab.tConvTexture.pxData) {
            zvError("Internal error: 7307706G2XG:Z1 consult your program vendor.");
            return false;
        }
        const ConvTexture& t = tGrab.tConvTexture;
        int32 nGlyph = k + 1;
        FontEntry& e = ptGlyphs->ptEntry[nGlyph];
        // Taken before the size is added: glyphs of 32, 32 and 64 bytes start at 0, 32 and 64,
        // counted from the start of the glyph data.
        e.nDataOffset = nOffset;
        nOffset += (uint32)t.nDataSize;
        e.nGraphicType = (uint32)t.nGraphicType;
        e.nPitch = (uint16)t.nPitch;
        e.nWidth = (uint16)t.nUsedWidth;
        e.nHeight = (uint16)t.nUsedHeight;
        // The blank rows between the cell's top and the glyph keep it at its height in the line. A
        // comma whose pixels start at row 17 in a line starting at row 10 gets 7.
        int32 nYOffset = r.nTop - tCell.tCell.nTop + Font_anYAdjust[nGlyph];
        int32 nXOffset, nAdvance;
        if (Font_nFontType == FONT_TYPE_PROPORTIONAL) {
            nXOffset = r.nLeft - tCell.tCell.nLeft + Font_anXAdjust[nGlyph];
            // The measured distance lets glyphs come right up to each other, so the general
            // spacing is added on top, along with the glyph's own correction.
            nAdvance = pnMeasured[k] + Font_anSpacingAdjust[nGlyph] + Font_nFontSpacing;
        } else {
            // Centres the glyph in its fixed advance: 7 columns in a spacing of 16 start at 8 - 3
            // = 5. A glyph wider than the spacing gets a negative offset.
            nXOffset = Font_nFontSpacing / 2 - (r.nRight - r.nLeft) / 2 + Font_anXAdjust[nGlyph];
            nAdvance = Font_nFontSpacing;
        }
        if (Font_anFixedSpacing[nGlyph] > 0) nAdvance = Font_anFixedSpacing[nGlyph];
        e.nXOffset = (int16)nXOffset;
        e.nYOffset = (int16)nYOffset;
        e.nAdvance = (uint16)nAdvance;
        *pnLastType = t.nGraphicType;
    }
    return true;
}

void Font_MakeFont(const GfxImage* ptImage, const char* zTarget) {
    if (!ptImage) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "MakeFont(): No image loaded.\n");
        return;
    }
    zvMessage(ZARVEL_LEVEL_DETAIL, "MakeFont(): Converting image.\n");
    zvMessage(ZARVEL_LEVEL_DETAIL, "MakeFont(): Image size: %dx%d.\n", (int)ptImage->nWidth, (int)ptImage->nHeight);
    GrabRect tBounds;
    // Besides refusing an empty picture, this ensures that at least one cell is found, so the
    // arrays below have an element to work on.
    if (!Font_GetBounds(ptImage, {0, 0, ptImage->nWidth, ptImage->nHeight}, &tBounds)) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "MakeFont():  No graphics in this image!\n");
        return;
    }
    zvMessage(ZARVEL_LEVEL_DETAIL, "MakeFont(): Image bounds: (%d,%d),(%d,%d)\n", (int)tBounds.nLeft, (int)tBounds.nTop,
              (int)tBounds.nRight, (int)tBounds.nBottom);
    if (!Font_nFontAutoScan && Font_nFontSpacing < 1) {
        zvError("MakeFont(): A glyph grid needs a FontSpacing of at least 1, not %d.", (int)Font_nFontSpacing);
        return;
    }
    std::vector<FontCell> atCells;
    if (Font_nFontAutoScan) {
        Font_ScanCells(ptImage, tBounds, &atCells);
    } else {
        Font_GridCells(ptImage, tBounds, &atCells);
    }
    // Wider cells would overrun both the row bits and the distance bins. The check covers fixed
    // fonts too, though they are not measured.
    for (const FontCell& t : atCells)
        if (t.tCell.nRight - t.tCell.nLeft >= FONT_BINS) {
            zvError("MakeFont(): A glyph cell of %d pixels is wider than the %d the fitting measures.",
                    (int)(t.tCell.nRight - t.tCell.nLeft), FONT_BINS - 1);
            return;
        }
    int32 n = (int32)atCells.size();
    zvMessage(ZARVEL_LEVEL_DETAIL, "MakeFont(): Number of characters: %d.\n", (int)n);
    uint8 anTable[256];
    // A copy, so the script's table survives a picture with fewer glyphs than characters. With 30
    // cells found, a character set to glyph 31 gets 0 in this file only.
    for (int32 c = 0; c < 256; c++) anTable[c] = Font_anTable[c] > n ? 0 : Font_anTable[c];
    std::vector<int32> anMeasured((size_t)n, 0);
    // Fixed fonts skip the fitting; their zeros in anMeasured are never read.
    if (Font_nFontType == FONT_TYPE_PROPORTIONAL) Font_MeasureAdvances(ptImage, atCells, anMeasured.data());

    int32 nMaxHeight = 0;
    for (const FontCell& t : atCells)
        if (t.tRect.nBottom - t.tRect.nTop > nMaxHeight) nMaxHeight = t.tRect.nBottom - t.tRect.nTop;
    // One blank row more than the tallest glyph, so that lines set at this height do not touch.
    nMaxHeight += 1;
    FontGlyphs tGlyphs = {};
    tGlyphs.nGlyphs = n;
    std::vector<GrabImageRecord> atGrab((size_t)n);
    // The cleanup at the end frees whatever pxData is not null, so records that a failed
    // conversion never reached must start as zero.
    memset(atGrab.data(), 0, sizeof(GrabImageRecord) * atGrab.size());
    std::vector<FontEntry> atEntry((size_t)n + 1);
    memset(atEntry.data(), 0, sizeof(FontEntry) * atEntry.size());
    // Characters without a glyph point at entry 0, which has no data and only moves the pen on by
    // this much.
    atEntry[0].nAdvance = (uint16)Font_nFontWhiteSpace;
    tGlyphs.ptGrab = atGrab.data();
    tGlyphs.ptEntry = atEntry.data();
    tGlyphs.pnTable = anTable;
    bool isProportional = Font_nFontType == FONT_TYPE_PROPORTIONAL;
    // A vertical spacing above 0 wins; otherwise a proportional font uses its tallest glyph and a
    // fixed one its white space.
    tGlyphs.nLineHeight = Font_nVerticalFontSpacing > 0 ? Font_nVerticalFontSpacing
                                                        : (isProportional ? nMaxHeight : Font_nFontWhiteSpace);
    tGlyphs.nValue30 = isProportional ? nMaxHeight
                                      : (Font_nVerticalFontSpacing > 0 ? Font_nVerticalFontSpacing : Font_nFontWhiteSpace);
    tGlyphs.nSpacingValue = isProportional ? Font_nFontSpacing : Font_nFontWhiteSpace;
    int32 nLastType = 0;
    if (Font_ConvertGlyphs(ptImage, atCells, anMeasured.data(), &tGlyphs, &nLastType)) {
        QCHECK(nLastType >= 0, "nGraphicType >= 0");
        if (Font_nPackFonts) {
            PackedAnim_WriteFont(ptImage, &tGlyphs, zTarget);
        } else {
            Font_WriteFile(ptImage, tGlyphs, nLastType, zTarget);
        }
    }
    // Runs after success and failure alike, and only after the writers, which read the glyph data
    // from these blocks.
    for (GrabImageRecord& t : atGrab)
        if (t.tConvTexture.pxData) Mem_Free(t.tConvTexture.pxData);
}

void Font_DumpFontFile(const char* zFile) {
    int32 nSize = 0;
    uint8* pnData = static_cast<uint8*>(File_Load(zFile, &nSize));
    // The version is looked up only when the file was loaded, and 0 stands for a file that was
    // not.
    int32 nVersion = pnData ? ZvFile_GetHeaderVersion(pnData, nSize) : 0;
    // The fields read below end at offset 26.
    if (!pnData || (nVersion != ZVFILE_VERSION_OLDFONT && nVersion != ZVFILE_VERSION_FONT) || nSize < 26) {
        zvError("DumpFont(): File '%s' is not a font.", zFile);
        // The file may have loaded and still be no font, so it is released on this path as well.
        if (pnData) File_Free(pnData);
        return;
    }
    uint32 nChars = Bytes_Get32(pnData + 16);
    uint32 nType = Bytes_Get16(pnData + 24);
    zvMessage(ZARVEL_LEVEL_ALWAYS, "Font dump: %s\n", zFile);
    zvMessage(ZARVEL_LEVEL_ALWAYS, "----------\n");
    zvMessage(ZARVEL_LEVEL_ALWAYS, "Actual characters: %d\n", (int)nChars);
    zvMessage(ZARVEL_LEVEL_ALWAYS, "Font address: %p\n", static_cast<void*>(pnData));
    zvMessage(ZARVEL_LEVEL_ALWAYS, "Font type: %s.\n", nType == 1 ? "Proportional" : "Fixedsize");
    zvMessage(ZARVEL_LEVEL_ALWAYS, "\n");
    File_Free(pnData);
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

// Argument 0 as a string; false when it is missing.
static bool Font_GetCharacters(ScriptArgList* ptArgList, char* zBuffer) {
    // Emptied first, so the buffer is a valid string even without an argument. It must hold
    // ZARVEL_NAME_SIZE bytes.
    zBuffer[0] = 0;
    return Script_GetStringArg(ptArgList, 0, zBuffer, ZARVEL_NAME_SIZE) != nullptr;
}

static void Font_SetForEach(ScriptArgList* ptArgList, int32* pnSetting, int32 nArg) {
    char zChars[ZARVEL_NAME_SIZE];
    if (!Font_GetCharacters(ptArgList, zChars)) return;
    int32 nValue = Script_GetIntArg(ptArgList, nArg);
    // Looks characters up in the table as it is now, so the table has to be set first. Characters
    // without a glyph are skipped, and a repeated one just gets the same value again.
    for (const char* p = zChars; *p; p++)
        if (uint8 nGlyph = Font_anTable[(uint8)*p]) pnSetting[nGlyph] = nValue;
}

static ScriptValue* Font_SetAsciiTableCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zText[ZARVEL_NAME_SIZE];
    if (Font_GetCharacters(ptArgList, zText)) Font_SetAsciiTable(zText);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Font_SetCharParts(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zChars[ZARVEL_NAME_SIZE];
    if (Font_GetCharacters(ptArgList, zChars) && zChars[0]) {
        int32 nParts = Script_GetIntArg(ptArgList, 1);
        // Only the first character of the string counts, and the number of parts is cut to a byte.
        if (uint8 nGlyph = Font_anTable[(uint8)zChars[0]]) Font_anParts[nGlyph] = (uint8)nParts;
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Font_AdjustSpacing(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Font_SetForEach(ptArgList, Font_anSpacingAdjust, 1);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Font_AdjustPosition(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    // The same characters get both corrections: argument 1 moves them across and argument 2 down.
    Font_SetForEach(ptArgList, Font_anXAdjust, 1);
    Font_SetForEach(ptArgList, Font_anYAdjust, 2);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Font_SetSpacing(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Font_SetForEach(ptArgList, Font_anFixedSpacing, 1);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Font_MakeFontCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    // Set up front, so the early returns below hand back a valid result.
    ScriptValue_SetInt(ptResult, 0);
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (!Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) return ptResult;
    // Checked before the picture is loaded, which spares the costly part of the work.
    if (ZvFile_IsUpToDate(zSource, zTarget)) {
        zvMessage(ZARVEL_LEVEL_UPTODATE, "File '%s' is up-to-date.\n", zTarget);
        return ptResult;
    }
    GfxImage tImage;
    if (!GfxImage_LoadWithAlpha(&tImage, zSource)) {
        zvError("Failed to load image: '%s'.", zSource);
        return ptResult;
    }
    // Glyphs are made without mipmaps whatever the script has set. The pop below must be reached
    // on every path from here, which holds because Font_MakeFont reports its own failures and
    // simply returns.
    Zarvel_PushAutoMipMap(0);
    Font_MakeFont(&tImage, zTarget);
    GfxImage_Free(&tImage);
    Zarvel_PopAutoMipMap();
    return ptResult;
}

static void Font_DumpFont(const char* zName) {
    char zFile[ZVFILE_PATH_SIZE];
    // The path is completed in the buffer itself, so the name needs a writable copy with room for
    // a full path.
    snprintf(zFile, sizeof(zFile), "%s", zName);
    if (zFile[0] && ZvFile_MakeInputPath(zFile)) Font_DumpFontFile(zFile);
}

void Font_RegisterCommands(void) {
    // The defaults come before the registration, so registering again also undoes what an earlier
    // script had set.
    Font_nFontType = FONT_TYPE_PROPORTIONAL;
    Font_nFontSpacing = 1;
    Font_nVerticalFontSpacing = -1;
    Font_nFontWhiteSpace = 10;
    Font_nPackFonts = 0;
    Font_nFontAutoScan = 1;
    // Gives the scripts a usable table from the start and brings the per-glyph settings to their
    // neutral values; without it the part counts would be 0 and the characters would have no
    // glyphs.
    Font_SetAsciiTable(FONT_DEFAULT_TABLE);
    // The scripts get the address of the setting itself, so a change applies to the next MakeFont
    // without further calls.
    Script_RegisterIntVariable("FontType", &Font_nFontType);
    Script_RegisterIntVariable("FontSpacing", &Font_nFontSpacing);
    Script_RegisterIntVariable("VerticalFontSpacing", &Font_nVerticalFontSpacing);
    Script_RegisterIntVariable("FontWhiteSpace", &Font_nFontWhiteSpace);
    Script_RegisterIntConstant("PROPORTIONAL", FONT_TYPE_PROPORTIONAL);
    Script_RegisterIntConstant("FIXEDSIZE", FONT_TYPE_FIXEDSIZE);
    zvNewOption("PackFonts", "=<[ON]|[OFF]>", "Enable/disable font packing. Default: OFF", ZARVEL_OPTION_INT,
                &Font_nPackFonts, 4);
    zvNewOption("FontAutoScan", "=<[ON]|[OFF]>", "Enable/disable font graphics autoscanning. Default: ON",
                ZARVEL_OPTION_INT, &Font_nFontAutoScan, 4);
    Script_RegisterFunction("SetAsciiTable", Font_SetAsciiTableCommand, nullptr, 1);
    Script_RegisterFunction("SetCharParts", Font_SetCharParts, nullptr, 2);
    Script_RegisterFunction("FontAdjustSpacing", Font_AdjustSpacing, nullptr, 2);
    Script_RegisterFunction("FontAdjustPosition", Font_AdjustPosition, nullptr, 3);
    Script_RegisterFunction("FontSetSpacing", Font_SetSpacing, nullptr, 2);
    Script_RegisterFunction("MakeFont", Font_MakeFontCommand, nullptr, 2);
    Zarvel_RegisterNameCommand("DumpFont", Font_DumpFont);
}

// The tables are static arrays, and the memory for a font is released within Font_MakeFont, so
// nothing is left to free.
void Font_Exit(void) {}
