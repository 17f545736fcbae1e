// The text grid: the character cells behind every text drawn on screen (HUD, menus, the debug
// console, progress boxes): rows x columns glyph numbers of one font (0 empty, else glyph index
// + 1) and the pixel width of each row, drawn glyph by glyph. Fonts belong to the renderer: the
// grid reaches them through its slot record (TextGridSlots), which the renderer's fonts install.
// Also here: the screen text object drawn through a grid, the Sync task that redraws dirty
// rectangles of a double-buffered 2-D screen. Main thread only.
#pragma once

#include "base/qtypes.h"
#include "base/slots.h"

struct Font;  // the renderer's font record
struct QTask;

// What the grid needs of a font and of the renderer. Without them a grid holds no glyphs and
// draws nothing.
// SLOT(name, what an empty slot means, function type)
#define TEXTGRID_SLOTS(SLOT)                                                                                           \
    /* Glyph index + 1, 0 when missing. */                                                                             \
    SLOT(pfFindGlyph, "no text finds its glyphs", int32(const Font* ptFont, uint16 nCode))                             \
    SLOT(pfGetGlyphWidth, "every glyph is as wide as an empty cell", int32(const Font* ptFont, int32 nGlyph))          \
    /* The default glyph's fixed advance, line height and width (an empty cell's width). */                            \
    SLOT(pfGetMetrics, "the grids measure 0",                                                                          \
         void(const Font* ptFont, int32* pnFixedAdvance, int32* pnLineHeight, int32* pnDefaultWidth))                  \
    /* The default glyph's fixed-pitch flag. */                                                                        \
    SLOT(pfIsFixedPitch, "every grid is proportional", int(const Font* ptFont))                                        \
    SLOT(pfSetFixedPitch, "a character-map font keeps its pitch", void(Font* ptFont))                                  \
    /* Queues glyph nGlyph's sprite at x, y (colour 0..128) in render list nList (below 0: drawn at */                 \
    /* once). */                                                                                                       \
    SLOT(pfDrawGlyph, "the grids draw nothing",                                                                        \
         void(int32 nGlyph, const Font* ptFont, float vX, float vY, float vRed, float vGreen, float vBlue,             \
              float vScale, float vZ, int32 nFlags, float vAlpha, int32 nList))                                        \
    /* Copies a rectangle of 16-bit pixels (nPitch bytes a row) to the screen at x, y. */                              \
    SLOT(pfBlit, "a double-buffered 2-D screen is not copied to the display",                                          \
         void(const uint16* pnPixels, int32 nPitch, int32 nX, int32 nY, int32 nWidth, int32 nHeight))                  \
    /* Around the glyphs of one line: the glyphs in between may share one draw. */                                     \
    SLOT(pfBeginLine, "each glyph is its own draw", void(void))                                                        \
    SLOT(pfEndLine, "each glyph is its own draw", void(void))

struct TextGridSlots {
    TEXTGRID_SLOTS(SLOT_FIELD)
};
// TextGrid_GetSlots, TextGrid_InstallSlots, TextGrid_RemoveSlots, TextGrid_GetSlotTable.
SLOTS_DECLARE(TextGrid, TextGridSlots);

#define TEXTGRID_FIXED 0
#define TEXTGRID_PROPORTIONAL 1
#define TEXTGRID_ALIGN_CENTRE 0x80
#define TEXTGRID_ALIGN_RIGHT 0x100
#define SCREENTEXT_HAS_Z 0x40000
#define SCREENTEXT_HAS_SCALE 0x80000
// Added to a screen text's flags when it is drawn: screen text never joins the sorted drawing.
#define SCREENTEXT_UNSORTED 0x40000000

struct TextGrid {
    int32 eMode;
    uint16 nColumns;
    uint16 nRows;
    Font* ptFont;
    uint16* anRowWidth;  // nRows
    uint16* anCell;      // nRows x nColumns, row by row
};

// A font's character map: rows, columns and one 16-byte entry per cell whose first two bytes are
// the cell's glyph number (little-endian).
struct TextGridCharMap {
    int32 nRows;
    int32 nColumns;
    const uint8* pnCells;
};

TextGrid* TextGrid_New(int32 nRows, int32 nColumns, Font* ptFont);
TextGrid* TextGrid_NewFromMap(const TextGridCharMap* ptMap, Font* ptFont);
void TextGrid_Free(TextGrid* ptGrid);
void TextGrid_SetCell(TextGrid* ptGrid, int32 nColumn, int32 nRow, uint16 nGlyph);
uint16 TextGrid_GetCell(const TextGrid* ptGrid, int32 nColumn, int32 nRow);
// Writes the glyphs of a UTF-8 text from the column on (what lies beyond the last column is not
// written) and updates the row's width.
void TextGrid_PutString(TextGrid* ptGrid, int32 nColumn, const char* zText, int32 nRow);
void TextGrid_UpdateRowWidth(TextGrid* ptGrid, int32 nRow);
void TextGrid_ScrollUp(TextGrid* ptGrid, int32 nRows);
void TextGrid_Clear(TextGrid* ptGrid);
int32 TextGrid_GetMaxRowWidth(const TextGrid* ptGrid);
int32 TextGrid_GetHeight(const TextGrid* ptGrid);
// Each glyph goes to render list nList of the current view (below 0: drawn at once).
void TextGrid_Draw(const TextGrid* ptGrid, float vX, float vY, float vRed, float vGreen, float vBlue, float vScale,
                   float vZ, int32 nFlags, float vAlpha, int32 nList = -1);

// The on-screen text object.
struct ScreenText {
    TextGrid* ptGrid;
    float vX, vY, vZ, vScale;
    float vRed, vGreen, vBlue;  // 0..128 full intensity
    float vAlpha;
    int32 nFlags;
    int32 nList;  // render list of its glyphs
};
ScreenText* ScreenText_New(Font* ptFont, int32 nColumns, int32 nRows);
void ScreenText_Free(ScreenText* ptText);
void ScreenText_Draw(const ScreenText* ptText);
void ScreenText_SetPosition(ScreenText* ptText, float vX, float vY);
void ScreenText_SetColour(ScreenText* ptText, float vRed, float vGreen, float vBlue);
void ScreenText_SetAlpha(ScreenText* ptText, float vAlpha);
void ScreenText_SetFlags(ScreenText* ptText, int32 nMask, int32 nBits);
void ScreenText_SetZ(ScreenText* ptText, float vZ);
void ScreenText_SetScale(ScreenText* ptText, float vScale);
void ScreenText_SetCell(ScreenText* ptText, int32 nColumn, int32 nRow, uint16 nGlyph);
int32 ScreenText_GetMaxRowWidth(const ScreenText* ptText);
int32 ScreenText_GetHeight(const ScreenText* ptText);

// The Sync task: dirty rectangles of a double-buffered 2-D screen.
#define SYNC_MAX_RECTANGLES 50
struct SyncRect {
    int32 nX, nY, nWidth, nHeight;
};
struct SyncRectList {
    int32 nCount;
    SyncRect atRect[SYNC_MAX_RECTANGLES];
};
// The context of "RedrawDirtyRectangle".
struct SyncRedrawContext {
    const SyncRect* ptRect;
    const uint16* pnSurface;
    int32 nSurfaceWidth;
};

void Sync_RegisterTaskType(void);
void Sync_Unregister(void);
// A Sync task under ptParent over a saved background surface (16-bit pixels, nWidth a row).
QTask* Sync_New(QTask* ptParent, const uint16* pnSurface, int32 nWidth);
QTask* Sync_GetCurrent(void);
// Adds a rectangle to the current Sync task: to the children's list unless isBackBufferOnly, and
// always to both back buffers' lists; a full list drops it.
void Sync_AddDirtyRectangle(int32 nX, int32 nY, int32 nWidth, int32 nHeight, int isBackBufferOnly);
void Sync_RegisterDirtyRectangles(QTask* ptSync);
void Sync_RedrawDirtyRectangles(QTask* ptSync);
// The draw pass: one back buffer's rectangles copied from the saved surface (alternating lists).
void Sync_Draw(QTask* ptSync);
// 1 when a corner of either rectangle lies inside the other (edges included).
int Sync_RectanglesTouch(const SyncRect* ptRect, int32 nX, int32 nY, int32 nWidth, int32 nHeight);
// The three lists of a Sync task (0 children's, 1 and 2 the back buffers'), for tests and tools.
const SyncRectList* Sync_GetList(QTask* ptSync, int32 nList);
