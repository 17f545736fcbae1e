// Screen texts and screen images. A ScreenText (app/textgrid.h) is one line of up to 256 glyphs on
// a font; a ScreenImage is a picture loaded as a font (an image file or a tiled sprite file) drawn
// through its character map. Both are drawn through the text grid, glyph by glyph, in their
// render list; the menu and HUD code set their public fields between draws.
#pragma once

#include "app/textgrid.h"
#include "base/qtypes.h"
#include "render/font.h"

struct ScreenTextRect {
    float vX, vY, vWidth, vHeight;
};

// One row of 256 cells on the font at (trunc x, trunc y): colour 128, alpha 1.0, depth 0, list 0,
// flags 0, then the text.
ScreenText* ScreenText_Create(Font* ptFont, float vX, float vY, const char* zText);
// Clears the grid and writes the UTF-8 text into row 0 (what passes 256 units is cut).
void ScreenText_SetString(ScreenText* ptText, const char* zText);
// r, g, b on 0..1, stored times 128; alpha as given.
void ScreenText_SetColour(ScreenText* ptText, float vAlpha, float vRed, float vGreen, float vBlue);
// The widest row's width.
uint16 ScreenText_GetWidth(const ScreenText* ptText);
// Position truncated to whole pixels, width and height.
void ScreenText_GetRect(const ScreenText* ptText, ScreenTextRect* ptRect);

struct ScreenImage {
    TextGrid* ptGrid;  // the font's char map
    float vX, vY, vZ;
    float vAlpha;
    float vRed, vGreen, vBlue;
    int32 nList;
    uint32 nFlags;
    Font tFont;
};

// The file as a font with a char map; none when the file has no data (damaged files are fatal).
ScreenImage* ScreenImage_Load(const char* zName);
void ScreenImage_Draw(const ScreenImage* ptImage);
// The grid scaled into the rectangle, one quad per non-empty cell, in render list nList.
void ScreenImage_DrawStretched(const ScreenImage* ptImage, float vX, float vY, float vWidth, float vHeight,
                               int32 nList);
void ScreenImage_Free(ScreenImage* ptImage);
