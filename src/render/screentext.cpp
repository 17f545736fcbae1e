// Screen texts and images over the text grid and the 2-D drawing; used by the menus, the HUD,
// loading screens and camera filters.
#include "render/screentext.h"

#include <cstring>

#include "base/mem.h"
#include "render/draw2d.h"

// Builds and draws one-line screen texts and pictures on top of the text grid. A text owns a
// one-row grid that is cleared and refilled whenever its string changes. A picture is a font whose
// character map says which glyph goes in which cell, so drawing it means drawing that map, either
// at glyph size or scaled into a rectangle. Pictures must be loaded before they are drawn and
// freed as a whole.
#define SCREENTEXT_COLUMNS 256

ScreenText* ScreenText_Create(Font* ptFont, float vX, float vY, const char* zText) {
    ScreenText* ptText = ScreenText_New(ptFont, SCREENTEXT_COLUMNS, 1);
    // The cast drops the fraction toward zero: 10.9 becomes 10 and -0.5 becomes 0.
    ptText->vX = (float)(int32)vX;
    ptText->vY = (float)(int32)vY;
    ptText->vZ = 0.0f;
    ptText->vAlpha = 1.0f;
    ptText->nList = 0;
    ptText->nFlags = 0;
    ScreenText_SetString(ptText, zText);
    return ptText;
}

void ScreenText_SetString(ScreenText* ptText, const char* zText) {
    // Clearing first keeps the tail of a longer old string from showing behind a shorter new one.
    TextGrid_Clear(ptText->ptGrid);
    TextGrid_PutString(ptText->ptGrid, 0, zText ? zText : "", 0);
}

void ScreenText_SetColour(ScreenText* ptText, float vAlpha, float vRed, float vGreen, float vBlue) {
    ptText->vAlpha = vAlpha;
    ptText->vRed = vRed * 128.0f;
    ptText->vGreen = vGreen * 128.0f;
    ptText->vBlue = vBlue * 128.0f;
}

uint16 ScreenText_GetWidth(const ScreenText* ptText) { return (uint16)TextGrid_GetMaxRowWidth(ptText->ptGrid); }

void ScreenText_GetRect(const ScreenText* ptText, ScreenTextRect* ptRect) {
    ptRect->vX = (float)(int32)ptText->vX;
    ptRect->vY = (float)(int32)ptText->vY;
    ptRect->vWidth = (float)ScreenText_GetWidth(ptText);
    ptRect->vHeight = (float)ScreenText_GetHeight(ptText);
}

/*
==============================================================================
SCREEN IMAGES
==============================================================================
*/

ScreenImage* ScreenImage_Load(const char* zName) {
    ScreenImage* ptImage = static_cast<ScreenImage*>(MEM_ALLOC((int32)sizeof(ScreenImage), 8));
    // Position, list and flags keep these zeros; the fields that need other defaults are set
    // below.
    memset(ptImage, 0, sizeof(*ptImage));
    if (!Font_LoadFile(&ptImage->tFont, zName)) {
        Mem_Free(ptImage);
        return nullptr;
    }
    ptImage->ptGrid = ptImage->tFont.ptCharMap;
    if (ptImage->ptGrid) TextGrid_UpdateRowWidth(ptImage->ptGrid, 0);
    ptImage->vZ = 1.0f;
    ptImage->vAlpha = 1.0f;
    ptImage->vRed = ptImage->vGreen = ptImage->vBlue = 128.0f;
    return ptImage;
}

void ScreenImage_Draw(const ScreenImage* ptImage) {
    if (!ptImage->ptGrid) return;
    TextGrid_Draw(ptImage->ptGrid, ptImage->vX, ptImage->vY, ptImage->vRed, ptImage->vGreen, ptImage->vBlue, 1.0f,
                  ptImage->vZ, (int32)ptImage->nFlags, ptImage->vAlpha, ptImage->nList);
}

void ScreenImage_DrawStretched(const ScreenImage* ptImage, float vX, float vY, float vWidth, float vHeight,
                               int32 nList) {
    const TextGrid* ptGrid = ptImage->ptGrid;
    // Besides skipping an empty picture, this keeps the divisions below from dividing by zero.
    if (!ptGrid || ptGrid->nColumns == 0 || ptGrid->nRows == 0) return;
    // A width of 640 over 5 columns gives cells of 128, so column 2 spans vX + 256 to vX + 384.
    float vCellWidth = vWidth / ptGrid->nColumns, vCellHeight = vHeight / ptGrid->nRows;
    for (int32 nRow = 0; nRow < ptGrid->nRows; nRow++) {
        float y0 = vY + vCellHeight * nRow, y1 = y0 + vCellHeight;
        for (int32 nColumn = 0; nColumn < ptGrid->nColumns; nColumn++) {
            uint16 nCell = TextGrid_GetCell(ptGrid, nColumn, nRow);
            if (!nCell) continue;  // an empty cell leaves its place empty
            float x0 = vX + vCellWidth * nColumn, x1 = x0 + vCellWidth;
            // Cells hold the glyph number plus one, since 0 means empty; hence nCell - 1.
            Draw2D_SpriteQuadZW(&ptImage->tFont, x0, y0, x1, y0, x0, y1, x1, y1, ptImage->vRed, ptImage->vGreen,
                                ptImage->vBlue, ptImage->vAlpha, ptImage->vZ, nCell - 1, ptImage->nFlags, nList);
        }
    }
}

void ScreenImage_Free(ScreenImage* ptImage) {
    if (!ptImage) return;
    // The font lies inside the record, so it must be released before the record's memory goes.
    Font_Release(&ptImage->tFont);
    Mem_Free(ptImage);
}
