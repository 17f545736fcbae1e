// Font maker. A picture of drawn characters becomes a bitmap font: the glyphs are found in the
// alpha plane (by scanning text lines and the gaps between characters, or on a fixed grid), each
// gets an advance measured from how closely it can follow the others, and each is converted as a
// texture of its own ("VARK" version 10 font file) or, with PackFonts, packed with the others into
// a few shared textures of an RGX "FONT" container (zvpackedanim.h).
//
// The character table maps each character code to its glyph number (1 up, in the order the glyphs
// are found; 0 none); the per-character settings are kept by glyph number.
#pragma once

#include "base/qtypes.h"

struct GfxImage;
struct GrabImageRecord;

#define FONT_MAX_GLYPHS 256
#define FONT_TYPE_FIXEDSIZE 0
#define FONT_TYPE_PROPORTIONAL 1
// Bytes before the glyph entries, and of one entry.
#define FONT_HEADER_SIZE 292
#define FONT_ENTRY_SIZE 20

// One glyph entry of a font file; entry 0 is the white space.
struct FontEntry {
    uint32 nDataOffset;
    uint32 nGraphicType;
    uint16 nPitch;
    uint16 nWidth;
    uint16 nHeight;
    int16 nXOffset;
    int16 nYOffset;
    uint16 nAdvance;
};

// What the font maker hands the packer: the glyphs (grabbed, each with its entry) and the header
// values of the font.
struct FontGlyphs {
    int32 nGlyphs;
    GrabImageRecord* ptGrab;  // nGlyphs records
    FontEntry* ptEntry;       // nGlyphs + 1 entries
    uint8* pnTable;           // 256 bytes
    int32 nLineHeight, nValue30, nSpacingValue;
};

// The script variables and options of the font maker.
extern int32 Font_nFontType;
extern int32 Font_nFontSpacing;
extern int32 Font_nVerticalFontSpacing;
extern int32 Font_nFontWhiteSpace;
extern int32 Font_nPackFonts;
extern int32 Font_nFontAutoScan;

// Sets the character table from a text and resets every per-character setting.
void Font_SetAsciiTable(const char* zText);
// Finds the glyphs of the image and writes the font; failures are reported.
void Font_MakeFont(const GfxImage* ptImage, const char* zTarget);
// Prints the header of a font file.
void Font_DumpFontFile(const char* zFile);

// The font commands (SetAsciiTable, SetCharParts, FontAdjustSpacing, FontAdjustPosition,
// FontSetSpacing, MakeFont, DumpFont), variables, constants and options.
void Font_RegisterCommands(void);
void Font_Exit(void);
