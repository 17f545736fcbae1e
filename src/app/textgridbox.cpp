// A terminal-like box over a text grid for progress displays: a cursor that wraps at the right
// edge. A line feed on the last row scrolls the grid up instead of leaving it, so printing never
// runs out of rows; a box made without a font has no grid and its prints, clears and draws do nothing.
#include "app/textgridbox.h"

#include <cstdio>
#include <cstring>

#include "base/mem.h"

// Keeps a cursor over a text grid and turns printed text into row writes, line feeds and scrolls.
// Formatted prints are expanded into a fixed buffer, then split at line feeds; each piece is
// written at the cursor, which then moves on by the piece's length or down to a new row. Column
// wraps, line feeds and explicit new lines share one helper, which holds the row inside the grid
// by scrolling. The box owns its grid and frees it with itself. It starts zeroed, so it is hidden
// until made visible.
TextGridBox* TextGrid_NewFor(Font* ptFont, int32 nColumns, int32 nRows) {
    TextGridBox* ptBox = static_cast<TextGridBox*>(Mem_Alloc(sizeof(TextGridBox), 8, __FILE__, __LINE__));
    memset(ptBox, 0, sizeof(*ptBox));
    ptBox->ptGrid = ptFont ? TextGrid_New(nRows, nColumns, ptFont) : nullptr;
    ptBox->nColumns = ptBox->ptGrid ? ptBox->ptGrid->nColumns : nColumns;
    ptBox->nRows = nRows;
    return ptBox;
}

void TextGrid_FreeRef(TextGridBox* ptBox) {
    if (!ptBox) return;
    TextGrid_Free(ptBox->ptGrid);
    Mem_Free(ptBox);
}

void TextGrid_ClearFor(TextGridBox* ptBox) {
    if (!ptBox->ptGrid) return;
    TextGrid_Clear(ptBox->ptGrid);
    ptBox->nCursorColumn = 0;
    ptBox->nCursorRow = 0;
}

void TextGrid_SetCursorFor(TextGridBox* ptBox, int32 nColumn, int32 nRow) {
    ptBox->nCursorColumn = nColumn;
    ptBox->nCursorRow = nRow;
}

void TextGrid_SetPositionFor(TextGridBox* ptBox, int32 nX, int32 nY) {
    ptBox->nX = nX;
    ptBox->nY = nY;
}

void TextGrid_SetVisibleFor(TextGridBox* ptBox, int32 isVisible) { ptBox->isVisible = isVisible; }
void TextGrid_SetDrawArgFor(TextGridBox* ptBox, int32 nValue) { ptBox->nDrawArg = nValue; }

void TextGrid_DrawFor(TextGridBox* ptBox) {
    if (!ptBox->isVisible || !ptBox->ptGrid) return;
    TextGrid_Draw(ptBox->ptGrid, (float)ptBox->nX, (float)ptBox->nY, 128.0f, 128.0f, 128.0f, 1.0f, 1.0f, 0,
                  (float)ptBox->nDrawArg);
}

void TextGrid_ScrollFor(TextGridBox* ptBox) {
    if (ptBox->ptGrid) TextGrid_ScrollUp(ptBox->ptGrid, 1);
}

static void TextGridBox_LineFeed(TextGridBox* ptBox) {
    ptBox->nCursorColumn = 0;
    ptBox->nCursorRow++;
    // With 25 rows, a feed from row 24 gives 25, which is set back to 24 while the grid scrolls by
    // one, so the new line starts on the bottom row.
    int32 nRows = ptBox->ptGrid ? ptBox->ptGrid->nRows : ptBox->nRows;
    if (ptBox->nCursorRow >= nRows) {
        ptBox->nCursorRow = nRows - 1;
        TextGrid_ScrollFor(ptBox);
    }
}

void TextGrid_AdvanceFor(TextGridBox* ptBox, int32 n) {
    for (int32 i = 0; i < n; i++) {
        // With 40 columns, advancing 3 from column 38 passes 39, wraps to column 0 of the next row
        // and ends at 1.
        if (++ptBox->nCursorColumn >= ptBox->nColumns) TextGridBox_LineFeed(ptBox);
    }
}

void TextGrid_NewLinesFor(TextGridBox* ptBox, int32 n) {
    for (int32 i = 0; i < n; i++) TextGridBox_LineFeed(ptBox);
}

void TextGrid_PrintFor(TextGridBox* ptBox, const char* zText) {
    char zCopy[TEXTGRIDBOX_TEXT_SIZE];
    // A private copy is needed because each line feed is overwritten with a terminator below.
    snprintf(zCopy, sizeof(zCopy), "%s", zText ? zText : "");
    if (!ptBox->ptGrid) return;
    char* pcPiece = zCopy;
    for (;;) {
        char* pcLineFeed = strchr(pcPiece, '\n');
        if (pcLineFeed) *pcLineFeed = 0;
        TextGrid_PutString(ptBox->ptGrid, ptBox->nCursorColumn, pcPiece, ptBox->nCursorRow);
        // The last piece makes no line feed, so the next print continues its row; after "a\n" that
        // piece is empty and the cursor stays at column 0.
        if (!pcLineFeed) {
            TextGrid_AdvanceFor(ptBox, (int32)strlen(pcPiece));
            return;
        }
        TextGridBox_LineFeed(ptBox);
        pcPiece = pcLineFeed + 1;
    }
}

void TextGrid_VPrintfFor(TextGridBox* ptBox, const char* zFormat, va_list tArgs) {
    char zText[TEXTGRIDBOX_TEXT_SIZE];
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    TextGrid_PrintFor(ptBox, zText);
}

void TextGrid_Printf(TextGridBox* ptBox, const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    TextGrid_VPrintfFor(ptBox, zFormat, tArgs);
    va_end(tArgs);
}
