// Fonts and the font cache. A Font is numbered glyph images on texture pages with the metrics to
// lay them out: text fonts (RGX "FONT" containers, and the converter's unpacked font files, "VARK"
// version 10, one page a glyph), sprite sets ("VARK" versions 7 and 9, one page a frame,
// optionally a character map that tiles a picture) and image files (one glyph). Glyphs are
// addressed by number = index + 1 (0: none); the record after the last glyph is the default glyph,
// which holds the cell width, line height, default advance and the fixed-width flag.
//
// The cache shares fonts by name (case-insensitive) with a reference count. A display mode change
// empties every cached font's contents; the record itself stays where it is and is refilled on the
// next FontCache_Get of its name, so a holder's pointer never dangles (it sees an empty font, no
// glyphs, until then). FontCache_GetGeneration tells holders that a mode change happened.
#pragma once

#include "base/qtypes.h"
#include "render/texture.h"

struct TextGrid;

#define FONT_FLAG_FIXEDWIDTH 0x10000
#define FONT_MAX_TEXT_UNITS 1024
#define FONTCACHE_NAME_SIZE 260

struct FontGlyph {
    Texture* ptPage;
    uint32 nFlags;
    int16 nXOffset, nYOffset;
    uint16 nWidth, nHeight;
    int16 nAdvance;
    float vLeftU, vTopV, vRightU, vBottomV;
};

struct FontCode {
    uint16 nCode;
    uint16 nGlyph;
};

struct Font {
    Palette* ptPalette;
    Texture* atPage;
    FontGlyph* atGlyph;  // nGlyphs + 1 (the default glyph last); one block with the pages behind
    TextGrid* ptCharMap;
    FontCode* atGlyphMap;  // nGlyphMap entries sorted by code, or null
    int32 nGlyphMap;
    int32 nPages;
    uint16 nGlyphs;
    uint8 nFormat;
};

Font* Font_Load(const char* zName);
// Fills the caller's record; null when the file has no data. Damaged files end the program.
Font* Font_LoadFile(Font* ptFont, const char* zName);
void Font_Free(Font* ptFont);
void Font_Release(Font* ptFont);
uint16 Font_FindGlyph(const Font* ptFont, uint16 nCode);
int32 Font_GetTextWidth(const char* zText, const Font* ptFont);
// The glyph of a number (1 up), or null.
const FontGlyph* Font_GetGlyph(const Font* ptFont, int32 nGlyph);
// A sprite's size: its first picture's width and height, 0 without a sprite or a picture.
float Font_GetSpriteWidth(const Font* ptSprite);
float Font_GetSpriteHeight(const Font* ptSprite);
// The default glyph's metrics.
int32 Font_GetCellWidth(const Font* ptFont);
int32 Font_GetLineHeight(const Font* ptFont);
int32 Font_GetDefaultAdvance(const Font* ptFont);
int Font_IsFixedWidth(const Font* ptFont);
void Font_SetFixedWidth(Font* ptFont, int isFixed);

void FontCache_Init(void);
void FontCache_Exit(void);
Font* FontCache_Get(const char* zName);
int32 FontCache_Release(Font* ptFont);
int32 FontCache_ReleaseByName(const char* zName);
struct FontCacheEntry {
    Font* ptFont;  // null while not loaded
    char zName[FONTCACHE_NAME_SIZE];
    int32 nRefCount;
};
FontCacheEntry* FontCache_Find(const char* zName);
struct FontCachePair {
    const char* zName;
    Font* ptFont;
};
typedef void (*FontCacheCallback)(const FontCachePair* ptPair, void* pxData);
int32 FontCache_ForEach(FontCacheCallback pfCallback, void* pxData);
// Counts display mode changes seen by the cache: a holder that kept a font checks it and asks again.
uint32 FontCache_GetGeneration(void);

// The text grid's slots of this module and the screen text drawing, into the grid's record at the
// fonts' start-up row and out again at the end.
void Font_ProvideSlots(void);
void Font_WithdrawSlots(void);
