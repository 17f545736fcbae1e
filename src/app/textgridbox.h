// A small terminal-like text box over a text grid: a cursor that wraps at the right edge, a grid
// that scrolls up when the cursor passes the last row, plain and formatted prints with line
// feeds, drawn at a screen position while visible. Progress displays are built on it. Without a
// font the box has no grid, and printing, clearing and drawing do nothing.
#pragma once

#include <cstdarg>

#include "app/textgrid.h"

struct TextGridBox {
    TextGrid* ptGrid;
    int32 isVisible;
    int32 nX, nY;
    int32 nColumns;
    int32 nRows;
    int32 nCursorColumn, nCursorRow;
    int32 nDrawArg;  // handed unchanged to TextGrid_Draw as its last argument (the alpha)
};

#define TEXTGRIDBOX_TEXT_SIZE 512

TextGridBox* TextGrid_NewFor(Font* ptFont, int32 nColumns, int32 nRows);
void TextGrid_FreeRef(TextGridBox* ptBox);
void TextGrid_ClearFor(TextGridBox* ptBox);
void TextGrid_SetCursorFor(TextGridBox* ptBox, int32 nColumn, int32 nRow);
void TextGrid_SetPositionFor(TextGridBox* ptBox, int32 nX, int32 nY);
void TextGrid_SetVisibleFor(TextGridBox* ptBox, int32 isVisible);
void TextGrid_SetDrawArgFor(TextGridBox* ptBox, int32 nValue);
void TextGrid_DrawFor(TextGridBox* ptBox);
void TextGrid_ScrollFor(TextGridBox* ptBox);
void TextGrid_AdvanceFor(TextGridBox* ptBox, int32 n);
void TextGrid_NewLinesFor(TextGridBox* ptBox, int32 n);
void TextGrid_PrintFor(TextGridBox* ptBox, const char* zText);
void TextGrid_Printf(TextGridBox* ptBox, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
void TextGrid_VPrintfFor(TextGridBox* ptBox, const char* zFormat, va_list tArgs);
