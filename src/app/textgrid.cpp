// The character cells behind the screen's text: the grid (cells, row widths, drawing glyph by
// glyph) that the renderer's fonts and screen texts build on, the screen text object, and the
// Sync task of the 2-D screens. Fonts are reached only through the installed font services; every
// cell access is checked against the grid, so text past the last column is cut, never written on.
#include "app/textgrid.h"

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/mem.h"
#include "base/textencoding.h"
#include "task/qtask.h"

// Caps how many units one TextGrid_PutString call writes; its stack buffer holds four times as
// many, because the text is cut by bytes before it is decoded.
#define TEXTGRID_MAX_UNITS 1024

SLOTS_DEFINE(TextGrid, TextGridSlots, TEXTGRID_SLOTS)

struct TextGridMetrics {
    // The zeros stand when the grid has no font: its rows then measure nothing and its height is
    // 0.
    int32 nFixedAdvance = 0, nLineHeight = 0, nDefaultWidth = 0;
};

static TextGridMetrics TextGrid_Metrics(const Font* ptFont) {
    TextGridMetrics tMetrics;
    if (ptFont)
        Slots_Call(TextGrid_GetSlots()->pfGetMetrics, ptFont, &tMetrics.nFixedAdvance, &tMetrics.nLineHeight,
                   &tMetrics.nDefaultWidth);
    return tMetrics;
}

// A cell holds the glyph index plus one, so that 0 can mean blank: cell 5 asks the font for glyph
// 4. A blank cell, or any cell while no width service is installed, takes the font's default
// width.
static int32 TextGrid_GlyphWidth(const TextGrid* ptGrid, uint16 nCell, const TextGridMetrics& tMetrics) {
    const auto pfWidth = TextGrid_GetSlots()->pfGetGlyphWidth;
    if (nCell == 0 || !pfWidth) return tMetrics.nDefaultWidth;
    return pfWidth(ptGrid->ptFont, nCell - 1);
}

static int TextGrid_IsInside(const TextGrid* ptGrid, int32 nColumn, int32 nRow) {
    return nColumn >= 0 && nColumn < ptGrid->nColumns && nRow >= 0 && nRow < ptGrid->nRows;
}

// Takes rows before columns. Both are clamped to 0..65535 because the grid keeps them as 16-bit
// numbers. The font is only borrowed.
TextGrid* TextGrid_New(int32 nRows, int32 nColumns, Font* ptFont) {
    if (nRows < 0) nRows = 0;
    if (nColumns < 0) nColumns = 0;
    if (nRows > 0xffff) nRows = 0xffff;
    if (nColumns > 0xffff) nColumns = 0xffff;
    TextGrid* ptGrid = static_cast<TextGrid*>(Mem_Alloc(sizeof(TextGrid), 8, __FILE__, __LINE__));
    size_t nCells = (size_t)nRows * (size_t)nColumns;
    // The two spare bytes keep the request above zero for a grid without rows or columns.
    ptGrid->anCell = static_cast<uint16*>(Mem_Alloc((int32)(nCells * 2 + 2), 4, __FILE__, __LINE__));
    ptGrid->anRowWidth = static_cast<uint16*>(Mem_Alloc(nRows * 2 + 2, 4, __FILE__, __LINE__));
    ptGrid->nRows = (uint16)nRows;
    ptGrid->nColumns = (uint16)nColumns;
    ptGrid->ptFont = ptFont;
    // The pitch is asked once, here, so a font must be switched to fixed pitch before its grid is
    // made, as TextGrid_NewFromMap does.
    ptGrid->eMode =
        ptFont && Slots_Call(TextGrid_GetSlots()->pfIsFixedPitch, ptFont) ? TEXTGRID_FIXED : TEXTGRID_PROPORTIONAL;
    // Must follow the size assignments, since the clearing reads nRows and nColumns.
    TextGrid_Clear(ptGrid);
    return ptGrid;
}

// Builds a grid from a stored picture. The map's numbers go into the cells as they are, without a
// character lookup, so 0 is blank and n draws glyph n - 1.
TextGrid* TextGrid_NewFromMap(const TextGridCharMap* ptMap, Font* ptFont) {
    if (ptFont) Slots_Call(TextGrid_GetSlots()->pfSetFixedPitch, ptFont);
    TextGrid* ptGrid = TextGrid_New(ptMap->nRows, ptMap->nColumns, ptFont);
    // The loops run over the grid's clamped size, while the index below steps by the map's own
    // column count, so the rows stay aligned even if the grid came out narrower.
    for (int32 nRow = 0; nRow < ptGrid->nRows; nRow++) {
        for (int32 nColumn = 0; nColumn < ptGrid->nColumns; nColumn++) {
            // The whole 16-bit number: a converted picture stores up to 1,024 tiles.
            const uint8* pnCell = ptMap->pnCells + ((size_t)nRow * ptMap->nColumns + nColumn) * 16;
            TextGrid_SetCell(ptGrid, nColumn, nRow, Bytes_Get16(pnCell));
        }
        // TextGrid_SetCell leaves the width alone, so it is measured once when the row is
        // complete.
        TextGrid_UpdateRowWidth(ptGrid, nRow);
    }
    return ptGrid;
}

// Frees the grid and its two arrays, not the font. Null is accepted.
void TextGrid_Free(TextGrid* ptGrid) {
    if (!ptGrid) return;
    Mem_Free(ptGrid->anRowWidth);
    Mem_Free(ptGrid->anCell);
    Mem_Free(ptGrid);
}

// Ignores a position outside the grid. The row's stored width is not touched: call
// TextGrid_UpdateRowWidth after the last change, or alignment uses the old width.
void TextGrid_SetCell(TextGrid* ptGrid, int32 nColumn, int32 nRow, uint16 nGlyph) {
    if (TextGrid_IsInside(ptGrid, nColumn, nRow)) ptGrid->anCell[nRow * ptGrid->nColumns + nColumn] = nGlyph;
}

// Returns 0 outside the grid, the same answer as for a blank cell.
uint16 TextGrid_GetCell(const TextGrid* ptGrid, int32 nColumn, int32 nRow) {
    return TextGrid_IsInside(ptGrid, nColumn, nRow) ? ptGrid->anCell[nRow * ptGrid->nColumns + nColumn] : 0;
}

// Overwrites cells from nColumn on and leaves the rest of the row as it was, so a shorter text
// does not erase a longer one. The result of pfFindGlyph is stored unchanged and must therefore
// already be the glyph index plus one, or 0 for blank.
void TextGrid_PutString(TextGrid* ptGrid, int32 nColumn, const char* zText, int32 nRow) {
    if (nRow < 0 || nRow >= ptGrid->nRows || !zText) return;
    // At most one unit per byte: a buffer on the stack, as HUD texts are rewritten every frame.
    uint16 anUnits[4 * TEXTGRID_MAX_UNITS + 1];
    // Reads at most 4096 bytes, even without a terminator. At four bytes a character that still
    // gives the full 1024 units, so a character split by the cut falls beyond the limit below.
    int32 nBytes = (int32)strnlen(zText, 4 * TEXTGRID_MAX_UNITS);
    int32 nUnits = TextEnc_Utf8Decode(reinterpret_cast<const uint8*>(zText), anUnits, nBytes, 0);
    if (nUnits > TEXTGRID_MAX_UNITS) nUnits = TEXTGRID_MAX_UNITS;
    for (int32 i = 0; i < nUnits; i++) {
        int32 nAt = nColumn + i;
        // Past the right edge nothing later can fit, so the loop ends; left of the grid later
        // characters still may. "HELLO" at column -2 leaves "LLO" in columns 0 to 2.
        if (nAt >= ptGrid->nColumns) break;
        if (nAt < 0) continue;
        uint16 nGlyph =
            ptGrid->ptFont ? (uint16)Slots_Call(TextGrid_GetSlots()->pfFindGlyph, ptGrid->ptFont, anUnits[i]) : 0;
        TextGrid_SetCell(ptGrid, nAt, nRow, nGlyph);
    }
    TextGrid_UpdateRowWidth(ptGrid, nRow);
}

// Measures a row up to its last non-blank cell, so trailing blanks do not shift centred or
// right-aligned text. TextGrid_Draw and TextGrid_GetMaxRowWidth rely on this stored value.
void TextGrid_UpdateRowWidth(TextGrid* ptGrid, int32 nRow) {
    if (nRow < 0 || nRow >= ptGrid->nRows) return;
    TextGridMetrics tMetrics = TextGrid_Metrics(ptGrid->ptFont);
    const uint16* anRow = ptGrid->anCell + (size_t)nRow * ptGrid->nColumns;
    int32 nWidth = 0;
    if (ptGrid->eMode == TEXTGRID_FIXED) {
        for (int32 nColumn = ptGrid->nColumns - 1; nColumn >= 0; nColumn--) {
            if (anRow[nColumn]) {
                // With an advance of 8 and the last glyph in column 4, the width is 8 * 5 = 40.
                nWidth = tMetrics.nFixedAdvance * (nColumn + 1);
                break;
            }
        }
    } else {
        int32 nSum = 0;
        for (int32 nColumn = 0; nColumn < ptGrid->nColumns; nColumn++) {
            nSum += TextGrid_GlyphWidth(ptGrid, anRow[nColumn], tMetrics);
            // Blanks add to the sum, but only a glyph takes it over: glyph 6, blank 4, glyph 7,
            // blank 4 gives 17, not 21.
            if (anRow[nColumn]) nWidth = nSum;
        }
    }
    // Widths are stored in 16 bits, so a larger sum is held at 65535 instead of wrapping round.
    ptGrid->anRowWidth[nRow] = (uint16)(nWidth < 0 ? 0 : nWidth > 0xffff ? 0xffff : nWidth);
}

// Moves the rows up and blanks those freed at the bottom: with 5 rows scrolled by 2, rows 2 to 4
// become 0 to 2, and 3 and 4 are cleared. Scrolling by the full height or more clears the grid.
void TextGrid_ScrollUp(TextGrid* ptGrid, int32 nRows) {
    if (nRows <= 0) return;
    if (nRows > ptGrid->nRows) nRows = ptGrid->nRows;
    int32 nKeep = ptGrid->nRows - nRows;
    size_t nRowCells = ptGrid->nColumns;
    // Source and target overlap when fewer than half the rows leave, hence memmove. The widths
    // move with their rows and need no new measuring.
    memmove(ptGrid->anCell, ptGrid->anCell + (size_t)nRows * nRowCells, (size_t)nKeep * nRowCells * 2);
    memmove(ptGrid->anRowWidth, ptGrid->anRowWidth + nRows, (size_t)nKeep * 2);
    memset(ptGrid->anCell + (size_t)nKeep * nRowCells, 0, (size_t)nRows * nRowCells * 2);
    memset(ptGrid->anRowWidth + nKeep, 0, (size_t)nRows * 2);
}

void TextGrid_Clear(TextGrid* ptGrid) {
    memset(ptGrid->anCell, 0, (size_t)ptGrid->nRows * ptGrid->nColumns * 2);
    memset(ptGrid->anRowWidth, 0, (size_t)ptGrid->nRows * 2);
}

// Uses the stored widths, so it is only as current as the last update of each row; 0 for a grid
// without rows.
int32 TextGrid_GetMaxRowWidth(const TextGrid* ptGrid) {
    int32 nMax = 0;
    for (int32 nRow = 0; nRow < ptGrid->nRows; nRow++)
        if (ptGrid->anRowWidth[nRow] > nMax) nMax = ptGrid->anRowWidth[nRow];
    return nMax;
}

int32 TextGrid_GetHeight(const TextGrid* ptGrid) { return ptGrid->nRows * TextGrid_Metrics(ptGrid->ptFont).nLineHeight; }

namespace {
// A line's glyph run, ended however the line ends: a glyph whose drawing is refused with an error
// that unwinds (tests and fuzz targets turn fatal errors into exceptions) must not leave the run
// open, or every later strip would wait in a batch that outlives the glyphs' textures.
struct TextGridLineRun {
    const TextGridSlots* ptSlots;
    explicit TextGridLineRun(const TextGridSlots* pt) : ptSlots(pt) { Slots_Call(ptSlots->pfBeginLine); }
    ~TextGridLineRun() { Slots_Call(ptSlots->pfEndLine); }
    // A copy would end the same run a second time.
    TextGridLineRun(const TextGridLineRun&) = delete;
    TextGridLineRun& operator=(const TextGridLineRun&) = delete;
};
}  // namespace

// Draws row by row from vY downwards in the grid's order. vX is the left edge, the centre or the
// right edge of each row, according to the flags. vScale is only handed to the glyph service;
// advances and line steps do not use it.
void TextGrid_Draw(const TextGrid* ptGrid, float vX, float vY, float vRed, float vGreen, float vBlue, float vScale,
                   float vZ, int32 nFlags, float vAlpha, int32 nList) {
    const TextGridSlots* ptSlots = TextGrid_GetSlots();
    if (!ptSlots->pfDrawGlyph || !ptGrid->ptFont) return;
    TextGridMetrics tMetrics = TextGrid_Metrics(ptGrid->ptFont);
    for (int32 nRow = 0; nRow < ptGrid->nRows; nRow++) {
        float vAt = vX;
        // The halving is in whole numbers: a width of 25 moves the start by 12. When both flags
        // are set, right alignment wins.
        if (nFlags & TEXTGRID_ALIGN_CENTRE) vAt = vX - ptGrid->anRowWidth[nRow] / 2;
        if (nFlags & TEXTGRID_ALIGN_RIGHT) vAt = vX - ptGrid->anRowWidth[nRow];
        const uint16* anRow = ptGrid->anCell + (size_t)nRow * ptGrid->nColumns;
        {
            // The block around the run closes it at the end of each row, before the next row opens
            // its own.
            TextGridLineRun tRun(ptSlots);
            for (int32 nColumn = 0; nColumn < ptGrid->nColumns; nColumn++) {
                uint16 nCell = anRow[nColumn];
                if (nCell)
                    ptSlots->pfDrawGlyph(nCell - 1, ptGrid->ptFont, vAt, vY, vRed, vGreen, vBlue, vScale, vZ, nFlags,
                                         vAlpha, nList);
                // A blank cell draws nothing but still moves the position on, so the gaps in the
                // text stay.
                vAt += ptGrid->eMode == TEXTGRID_FIXED ? tMetrics.nFixedAdvance
                                                       : TextGrid_GlyphWidth(ptGrid, nCell, tMetrics);
            }
        }
        vY += tMetrics.nLineHeight;
    }
}

/*
==============================================================================
SCREEN TEXT
==============================================================================
*/
ScreenText* ScreenText_New(Font* ptFont, int32 nColumns, int32 nRows) {
    // The arguments here are columns, then rows; TextGrid_New takes them the other way round.
    ScreenText* ptText = static_cast<ScreenText*>(Mem_Alloc(sizeof(ScreenText), 8, __FILE__, __LINE__));
    // Position, flags and list start at 0, and so does vAlpha, which holds 0 until
    // ScreenText_SetAlpha is called.
    memset(ptText, 0, sizeof(*ptText));
    ptText->ptGrid = TextGrid_New(nRows, nColumns, ptFont);
    ptText->vRed = ptText->vGreen = ptText->vBlue = 128.0f;
    ptText->vScale = 1.0f;
    return ptText;
}

// The text owns its grid, which must be freed before the pointer to it is lost.
void ScreenText_Free(ScreenText* ptText) {
    if (!ptText) return;
    TextGrid_Free(ptText->ptGrid);
    Mem_Free(ptText);
}

// SCREENTEXT_UNSORTED is added for each draw and not stored, so ScreenText_SetFlags cannot turn it
// off.
void ScreenText_Draw(const ScreenText* ptText) {
    TextGrid_Draw(ptText->ptGrid, ptText->vX, ptText->vY, ptText->vRed, ptText->vGreen, ptText->vBlue, ptText->vScale,
                  ptText->vZ, ptText->nFlags | SCREENTEXT_UNSORTED, ptText->vAlpha, ptText->nList);
}

void ScreenText_SetPosition(ScreenText* ptText, float vX, float vY) {
    ptText->vX = vX;
    ptText->vY = vY;
}

void ScreenText_SetColour(ScreenText* ptText, float vRed, float vGreen, float vBlue) {
    ptText->vRed = vRed;
    ptText->vGreen = vGreen;
    ptText->vBlue = vBlue;
}

void ScreenText_SetAlpha(ScreenText* ptText, float vAlpha) { ptText->vAlpha = vAlpha; }
// Clears the bits of nMask, then sets nBits, including bits outside the mask: flags 6 with mask 4
// and bits 1 become 3.
void ScreenText_SetFlags(ScreenText* ptText, int32 nMask, int32 nBits) { ptText->nFlags = nBits | (ptText->nFlags & ~nMask); }

// The flag travels with the value to the glyph service; it stays set until ScreenText_SetFlags
// clears it.
void ScreenText_SetZ(ScreenText* ptText, float vZ) {
    ptText->vZ = vZ;
    ptText->nFlags |= SCREENTEXT_HAS_Z;
}

void ScreenText_SetScale(ScreenText* ptText, float vScale) {
    ptText->vScale = vScale;
    ptText->nFlags |= SCREENTEXT_HAS_SCALE;
}

// Leaves the row's stored width as it was, as TextGrid_SetCell does.
void ScreenText_SetCell(ScreenText* ptText, int32 nColumn, int32 nRow, uint16 nGlyph) {
    TextGrid_SetCell(ptText->ptGrid, nColumn, nRow, nGlyph);
}

int32 ScreenText_GetMaxRowWidth(const ScreenText* ptText) { return TextGrid_GetMaxRowWidth(ptText->ptGrid); }
int32 ScreenText_GetHeight(const ScreenText* ptText) { return TextGrid_GetHeight(ptText->ptGrid); }

/*
==============================================================================
SYNC
==============================================================================
*/
struct Sync {
    // Must stay the first member: the handlers cast between QTask and Sync pointers.
    QTask tQTask;
    // 0 or 1: the next Sync_Draw uses atList[1 + isToggle].
    int32 isToggle;
    SyncRectList atList[3];  // the children's, and one per back buffer
    // In 16-bit pixels, not bytes.
    int32 nSurfaceWidth;
    // Borrowed from the caller of Sync_New, who must keep it alive as long as the task draws from
    // it.
    const uint16* pnSurface;
};

static struct {
    uint16 eType;
    uint16 eRegister;
    uint16 eRedraw;
    uint16 eDraw;
    int isDrawLinked;
    Sync* ptCurrent;
} sync = {};

// A full list drops further rectangles without a report.
static void Sync_AddTo(SyncRectList* ptList, const SyncRect& tRect) {
    if (ptList->nCount < SYNC_MAX_RECTANGLES) ptList->atRect[ptList->nCount++] = tRect;
}

// The newest Sync becomes the one that Sync_AddDirtyRectangle fills.
static void Sync_Create(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    sync.ptCurrent = reinterpret_cast<Sync*>(ptQTask);
}

// Deleting an older Sync leaves the current one in place; deleting the current one does not bring
// an older one back.
static void Sync_Delete(QTask* ptQTask) {
    if (sync.ptCurrent == reinterpret_cast<Sync*>(ptQTask)) sync.ptCurrent = nullptr;
}

static void Sync_DrawEvent(QTask* ptQTask, void* pxContext) {
    (void)pxContext;
    Sync_Draw(ptQTask);
}

// The type comes first, as its events and handlers attach to it. The "Draw" event is looked up
// only here, so it must exist before this call for Sync_Draw to run by event.
void Sync_RegisterTaskType(void) {
    sync.eType = QTaskType_New("Sync", (int32)sizeof(Sync), QTask_GetBaseType(), 0, 0);
    sync.eRegister = QTask_NewQTaskEvent(sync.eType, "RegisterDirtyRectangle");
    sync.eRedraw = QTask_NewQTaskEvent(sync.eType, "RedrawDirtyRectangle");
    QTask_LinkQTaskEventHandler(sync.eType, QTASK_EVENT_CREATE, Sync_Create, __FILE__, __LINE__);
    QTask_LinkQTaskEventHandlerNoContext(sync.eType, QTASK_EVENT_DELETE, Sync_Delete, __FILE__, __LINE__);
    // The draw pass belongs to the menus; linked when that event exists.
    struct Finder {
        static void Visit(const QTaskEventInfo* ptInfo, void* pxUser) {
            if (ptInfo->zName && strcmp(ptInfo->zName, "Draw") == 0 && QTask_IsQTaskEventContext(ptInfo->eQTaskEvent))
                *(int32*)pxUser = ptInfo->eQTaskEvent;
        }
    };
    // Event numbers are 16 bits wide, so -1 cannot be mistaken for one, and 0 still counts as
    // found.
    int32 eDraw = -1;
    QTask_EnumerateQTaskEvents(Finder::Visit, &eDraw);
    sync.isDrawLinked = eDraw >= 0;
    if (sync.isDrawLinked) {
        sync.eDraw = (uint16)eDraw;
        QTask_LinkQTaskEventHandler(sync.eType, sync.eDraw, Sync_DrawEvent, __FILE__, __LINE__);
    }
}

// Deletes the events before the type they were created on.
void Sync_Unregister(void) {
    QTask_DeleteEvent(sync.eRedraw);
    QTask_DeleteEvent(sync.eRegister);
    QTaskType_Delete(sync.eType);
    sync.ptCurrent = nullptr;
}

QTask* Sync_New(QTask* ptParent, const uint16* pnSurface, int32 nWidth) {
    QTask* ptQTask = QTask_New(ptParent, sync.eType, nullptr, __FILE__, __LINE__);
    Sync* ptSync = reinterpret_cast<Sync*>(ptQTask);
    ptSync->pnSurface = pnSurface;
    ptSync->nSurfaceWidth = nWidth;
    return ptQTask;
}

QTask* Sync_GetCurrent(void) { return sync.ptCurrent ? &sync.ptCurrent->tQTask : nullptr; }

// Queues a changed area for the current Sync; without one it is ignored. The area goes into both
// back buffer lists because each buffer needs the change once, in its own frame. isBackBufferOnly
// leaves out the children's redraw and only copies the surface again.
void Sync_AddDirtyRectangle(int32 nX, int32 nY, int32 nWidth, int32 nHeight, int isBackBufferOnly) {
    Sync* ptSync = sync.ptCurrent;
    if (!ptSync) return;
    SyncRect tRect = {nX, nY, nWidth, nHeight};
    if (!isBackBufferOnly) Sync_AddTo(&ptSync->atList[0], tRect);
    Sync_AddTo(&ptSync->atList[1], tRect);
    Sync_AddTo(&ptSync->atList[2], tRect);
}

// The event carries no context. Sync_AddDirtyRectangle files rectangles under the current Sync,
// which need not be the one passed here.
void Sync_RegisterDirtyRectangles(QTask* ptSync) {
    QTask_TriggerOptionalEventOnEachChild(ptSync, sync.eRegister, nullptr);
}

// Offers every queued rectangle to every child, then empties the children's list only; the back
// buffer lists wait for Sync_Draw.
void Sync_RedrawDirtyRectangles(QTask* ptQTask) {
    Sync* ptSync = reinterpret_cast<Sync*>(ptQTask);
    SyncRectList* ptList = &ptSync->atList[0];
    // The count is read again on each pass, so a rectangle queued by a child during the redraw is
    // still handled before the list is emptied.
    for (int32 i = 0; i < ptList->nCount; i++) {
        // Lives on the stack and points into the list, so a handler must not keep it after
        // returning.
        SyncRedrawContext tContext = {&ptList->atRect[i], ptSync->pnSurface, ptSync->nSurfaceWidth};
        QTask_TriggerOptionalEventOnEachChild(ptQTask, sync.eRedraw, &tContext);
    }
    ptList->nCount = 0;
}

// Copies the queued areas from the surface to the screen's back buffer. It must run once per
// buffer swap: the lists alternate by call, so an extra or skipped call would pair a list with the
// wrong buffer.
void Sync_Draw(QTask* ptQTask) {
    Sync* ptSync = reinterpret_cast<Sync*>(ptQTask);
    SyncRectList* ptList = &ptSync->atList[1 + ptSync->isToggle];
    ptSync->isToggle = !ptSync->isToggle;
    const auto pfBlit = TextGrid_GetSlots()->pfBlit;
    for (int32 i = 0; i < ptList->nCount && pfBlit && ptSync->pnSurface; i++) {
        const SyncRect& tRect = ptList->atRect[i];
        // The source offset counts pixels, the pitch bytes: with a width of 640, the rectangle at
        // (10, 2) starts at pixel 1290 and the pitch is 1280.
        pfBlit(ptSync->pnSurface + (size_t)tRect.nY * ptSync->nSurfaceWidth + tRect.nX, ptSync->nSurfaceWidth * 2,
               tRect.nX, tRect.nY, tRect.nWidth, tRect.nHeight);
    }
    // Emptied even when there was no blit service or surface, so those areas are not kept for a
    // later frame.
    ptList->nCount = 0;
}

// Both edges count as inside, so rectangles that only share a border touch as well: x from 0 with
// width 10 includes 10.
static int Sync_Contains(int32 nX, int32 nY, int32 nWidth, int32 nHeight, int32 nPointX, int32 nPointY) {
    return nPointX >= nX && nPointX <= nX + nWidth && nPointY >= nY && nPointY <= nY + nHeight;
}

static int Sync_HasCornerInside(int32 nX, int32 nY, int32 nWidth, int32 nHeight, int32 nInX, int32 nInY, int32 nInWidth,
                                int32 nInHeight) {
    return Sync_Contains(nInX, nInY, nInWidth, nInHeight, nX, nY) ||
           Sync_Contains(nInX, nInY, nInWidth, nInHeight, nX + nWidth, nY) ||
           Sync_Contains(nInX, nInY, nInWidth, nInHeight, nX, nY + nHeight) ||
           Sync_Contains(nInX, nInY, nInWidth, nInHeight, nX + nWidth, nY + nHeight);
}

// Corners are tested both ways, because a rectangle enclosing the other has no corner inside it:
// for 100 by 100 at (0, 0) and 5 by 5 at (10, 10) only the second test succeeds.
int Sync_RectanglesTouch(const SyncRect* ptRect, int32 nX, int32 nY, int32 nWidth, int32 nHeight) {
    return Sync_HasCornerInside(ptRect->nX, ptRect->nY, ptRect->nWidth, ptRect->nHeight, nX, nY, nWidth, nHeight) ||
           Sync_HasCornerInside(nX, nY, nWidth, nHeight, ptRect->nX, ptRect->nY, ptRect->nWidth, ptRect->nHeight);
}

// List 0 is the children's, 1 and 2 belong to the back buffers; any other number gives null. The
// result points into the task and ends with it.
const SyncRectList* Sync_GetList(QTask* ptQTask, int32 nList) {
    return nList >= 0 && nList < 3 ? &reinterpret_cast<Sync*>(ptQTask)->atList[nList] : nullptr;
}
