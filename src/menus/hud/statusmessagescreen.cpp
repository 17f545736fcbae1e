// The status messages' screen (see statusmessagescreen.h) and their language pack. A slot's lines
// and text buffer are made when the slot is filled and freed when it is emptied; typing and
// drawing rewrite the lines in place, so a frame allocates nothing. The screen made last is the
// one messages go to.
#include "menus/hud/statusmessagescreen.h"

#include <cstring>

#include "app/textgrid.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "game/game.h"
#include "menus/computer/computerlog.h"
#include "menus/hud/statusmessage.h"
#include "menus/hud/statusscreen.h"
#include "menus/screen.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/hookpoint.h"
#include "render/screentext.h"
#include "script/script.h"

// Shows status messages in a fixed set of slots, as boxes that open, type their text and hold it,
// or as subtitles shown whole. A message's part is copied into a slot by
// StatusMessageScreen_AddMessage; the run handler then ages each used slot and lays out its lines,
// and the draw handler paints the result. When a slot has held its full text long enough, the run
// handler sets isFinishedPrinting in the message, which later removes the slot itself. The slot
// functions without a screen argument act on the current screen and do nothing useful without one.
#define STATUSMESSAGESCREEN_PACK "LANGUAGE:messages.res"
#define STATUSMESSAGESCREEN_ORDINARY_FONT "LOCAL:common/fonts/font1.fnt"
#define STATUSMESSAGESCREEN_CUTSCENE_FONT "LOCAL:common/fonts/font4.fnt"

// Lines cut to the width before the rest is taken as one piece, ticks a full text is held, and the
// age in ticks at which typing begins.
enum { STATUSMESSAGESCREEN_CUT_LINES = 9, STATUSMESSAGESCREEN_HOLD = 30, STATUSMESSAGESCREEN_TYPE_AGE = 9 };

static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
    StatusMessageScreen* ptCurrent = nullptr;
} smscreen;

static StatusMessageScreen* StatusMessageScreen_Of(QTask* ptQTask) {
    return reinterpret_cast<StatusMessageScreen*>(ptQTask);
}

uint16 StatusMessageScreen_GetTaskType(void) { return smscreen.eType; }
// Null while no screen exists; adding and removing a message both accept that.
QTask* StatusMessageScreen_Get(void) { return smscreen.ptCurrent ? &smscreen.ptCurrent->tQTask : nullptr; }

/*
==============================================================================
LANGUAGE PACK
==============================================================================
*/
// Loaded whole when a game starts: it is small, so the network is not pumped while it is read.
void StatusMessageScreen_LoadMessages(void) {
    // A pack that is already loaded is kept, so a repeated call does not parse it twice.
    if (Resource_IsLoaded(STATUSMESSAGESCREEN_PACK)) return;
    int32 nSize = 0;
    void* pxData = File_Exists(STATUSMESSAGESCREEN_PACK) ? File_Load(STATUSMESSAGESCREEN_PACK, &nSize) : nullptr;
    // A file that does not exist and one that fails to load both end here, as both leave pxData
    // null.
    if (!pxData) Error_FatalExit("Failed to load resource: '%s'", STATUSMESSAGESCREEN_PACK);
    Resource_ParseFile(STATUSMESSAGESCREEN_PACK, pxData, nSize);
}

void StatusMessageScreen_FreeMessages(void) { Resource_Unload(STATUSMESSAGESCREEN_PACK); }

/*
==============================================================================
LAYOUT
==============================================================================
*/
// The advance of the character that starts at zText[i] (0 for the continuation bytes of a UTF-8
// sequence, so that the widths of a line's bytes add up to the line's width; the font draws no
// kerning).
static float StatusMessageScreen_Advance(const char* zText, int32 i, Font* ptFont) {
    uint8 c = (uint8)zText[i];
    // A two-byte character such as C3 A9 is measured whole at C3, and A9 then adds 0.
    if ((c & 0xC0) == 0x80) return 0.0f;
    // A fixed width per character lets the layout work without a font.
    if (!ptFont) return 8.0f;
    if (c < 0x80) {
        // The glyph's advance straight away, as the text width would add it.
        const FontGlyph* g = Font_GetGlyph(ptFont, Font_FindGlyph(ptFont, c));
        if (g) return (float)g->nAdvance;
    }
    // The length follows from the lead byte: below E0 two bytes, below F0 three, otherwise four.
    // Continuation bytes have already returned above.
    int32 nLength = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char zOne[5];
    int32 n = 0;
    // Stops at the terminator too, so a sequence cut off at the end of the text is not read past
    // it.
    while (n < nLength && zText[i + n]) {
        zOne[n] = zText[i + n];
        n++;
    }
    zOne[n] = 0;
    return (float)Font_GetTextWidth(zOne, ptFont);
}

int32 StatusMessageScreen_Layout(const char* zText, int32 nTyped, float vWidth, Font* ptFont, ScreenText** aptLine,
                                 char (*azOut)[256]) {
    // One entry more than the cut lines, for the piece that takes whatever is left after them.
    struct Span {
        int32 nFrom, nTo;
    } atSpans[STATUSMESSAGESCREEN_CUT_LINES + 1];
    int32 nSpans = 0, nPos = 0;
    // Each pass makes one line. With no font (8 a character) and a width of 40, "ab cdef" reaches
    // 40 at the "d"; the line ends at the space, giving "ab", and the next starts behind it and
    // holds "cdef" at 32.
    while (nPos < nTyped && nSpans < STATUSMESSAGESCREEN_CUT_LINES) {
        int32 nLastSpace = -1, i = nPos;
        // Stays as it is when the rest of the typed text fits on the line.
        Span tSpan = {nPos, nTyped};
        int32 nNext = nTyped;
        float vLine = 0.0f;  // the width of zText[nPos..i]
        for (; i < nTyped; i++) {
            char c = zText[i];
            // The newline belongs to neither line. As the last typed character it does not open an
            // empty line yet, because nPos then equals nTyped.
            if (c == '\n') {
                tSpan.nTo = i;
                nNext = i + 1;
                break;
            }
            vLine += StatusMessageScreen_Advance(zText, i, ptFont);
            // A line that exactly reaches the width is already too long.
            if (vLine >= vWidth) {
                if (nLastSpace >= 0) {
                    // The space at the break is dropped from both lines.
                    tSpan.nTo = nLastSpace;
                    nNext = nLastSpace + 1;
                } else {
                    // No space on the line: it ends before the character that reaches the width,
                    // and a single character wider than the line still makes one line.
                    tSpan.nTo = i > nPos ? i : i + 1;
                    nNext = tSpan.nTo;
                }
                break;
            }
            // Noted after the width test, so a space that itself reaches the width is not used as
            // the break.
            if (c == ' ') nLastSpace = i;
        }
        atSpans[nSpans++] = tSpan;
        nPos = nNext;
    }
    // The remainder is not measured against the width.
    if (nPos < nTyped) atSpans[nSpans++] = {nPos, nTyped};
    // Only the last lines are kept, so a long text scrolls up as it is typed: with five spans and
    // room for three, nFirst would be 2.
    int32 nFirst = nSpans > STATUSMESSAGESCREEN_LINES ? nSpans - STATUSMESSAGESCREEN_LINES : 0;
    for (int32 k = 0; k < STATUSMESSAGESCREEN_LINES; k++) {
        char zLine[256];
        // Lines beyond the text are set to an empty string, which wipes what an earlier layout
        // left in them.
        zLine[0] = 0;
        if (nFirst + k < nSpans) {
            const Span& t = atSpans[nFirst + k];
            int32 n = t.nTo - t.nFrom;
            // A span longer than the buffer is cut to 255 bytes.
            if (n > (int32)sizeof(zLine) - 1) n = (int32)sizeof(zLine) - 1;
            memcpy(zLine, zText + t.nFrom, (size_t)n);
            zLine[n] = 0;
        }
        if (aptLine && aptLine[k]) ScreenText_SetString(aptLine[k], zLine);
        if (azOut) memcpy(azOut[k], zLine, sizeof(zLine));
    }
    return nSpans;
}

/*
==============================================================================
SLOTS
==============================================================================
*/
static StatusMessageSlot* StatusMessageScreen_SlotOf(int32 nSlot) {
    // As an unsigned number -1 is very large, so one comparison rejects negative and too high
    // slots.
    if (!smscreen.ptCurrent || (uint32)nSlot >= (uint32)STATUSMESSAGESCREEN_SLOTS) return nullptr;
    return &smscreen.ptCurrent->atSlots[nSlot];
}

const StatusMessageSlot* StatusMessageScreen_GetSlot(int32 nSlot) { return StatusMessageScreen_SlotOf(nSlot); }

QTask* StatusMessageScreen_GetMessage(int32 nSlot) {
    StatusMessageSlot* ptSlot = StatusMessageScreen_SlotOf(nSlot);
    // The reference is looked up each time instead of keeping a plain pointer, because a message
    // can be deleted while its slot is still in use.
    if (!ptSlot || !ptSlot->isUsed || !ptSlot->ptMessageRef) return nullptr;
    return static_cast<QTask*>(QReference_GetObjectOrNull(ptSlot->ptMessageRef));
}

Font* StatusMessageScreen_GetSlotFont(int32 nSlot) {
    StatusMessageSlot* ptSlot = StatusMessageScreen_SlotOf(nSlot);
    return ptSlot ? ptSlot->ptFont : nullptr;
}

int32 StatusMessageScreen_GetBoxIndent(void) {
    Font* ptFont = smscreen.ptCurrent ? smscreen.ptCurrent->ptOrdinaryFont : nullptr;
    float vA = ptFont ? (float)Font_GetTextWidth("A", ptFont) : 0.0f;
    // Mirrors the geometry of an ordinary box: 40 widths of "A", as in
    // StatusMessageScreen_AddMessage, plus the 5 pixels at which the draw handler places it. An
    // "A" of 8 pixels gives 325; without a font 5 remains.
    return (int32)(40.0f * vA + 5.0f);
}

int32 StatusMessageScreen_AddMessage(QTask* ptScreen, QTask* ptMessage) {
    if (!ptScreen || !ptMessage) return -1;
    StatusMessageScreen* s = StatusMessageScreen_Of(ptScreen);
    StatusMessage* m = reinterpret_cast<StatusMessage*>(ptMessage);
    // The lowest free slot is taken. When all are in use the message is left untouched and -1
    // tells it to go by time alone.
    int32 nSlot = 0;
    while (nSlot < STATUSMESSAGESCREEN_SLOTS && s->atSlots[nSlot].isUsed) nSlot++;
    if (nSlot == STATUSMESSAGESCREEN_SLOTS) return -1;
    StatusMessageSlot* ptSlot = &s->atSlots[nSlot];
    // Starts age, hold and growth at 0. Nothing is lost by it, as StatusMessageScreen_FreeSlot has
    // released what the slot owned.
    memset(ptSlot, 0, sizeof(*ptSlot));
    ptSlot->isUsed = 1;
    ptSlot->ptMessageRef = QTaskRef_New(ptMessage, __FILE__, __LINE__);
    // Cleared for each part, so that the end of an earlier part is not taken for the end of this
    // one.
    m->isFinishedPrinting = 0;
    ptSlot->isCutscene = m->isCutscene;
    ptSlot->ptIcon = StatusScreen_GetIcon(StatusMessage_FindIcon(m->zSprite));
    ptSlot->ptFont = m->isCutscene ? s->ptCutsceneFont : s->ptOrdinaryFont;
    // Position and colour are set at each draw; the text comes from the layout.
    for (ScreenText*& ptLine : ptSlot->aptLine) ptLine = ScreenText_Create(ptSlot->ptFont, 0.0f, 0.0f, "");
    float vRow = ptSlot->ptFont ? (float)Font_GetLineHeight(ptSlot->ptFont) : 0.0f;
    const FontGlyph* ptGlyph = ptSlot->ptIcon ? Font_GetGlyph(ptSlot->ptIcon, 0) : nullptr;
    float vIconHeight = ptGlyph ? (float)ptGlyph->nHeight : 0.0f;
    // Room for three rows plus 4 pixels, or the icon if that is taller: rows of 16 give 52, and an
    // icon of 64 raises it to 64.
    ptSlot->vBoxHeight = 3.0f * vRow + 4.0f > vIconHeight ? 3.0f * vRow + 4.0f : vIconHeight;
    ptSlot->vBoxWidth = 40.0f * (ptSlot->ptFont ? (float)Font_GetTextWidth("A", ptSlot->ptFont) : 0.0f);
    // The slot keeps its own copy, so it does not depend on the message's pointer while typing
    // goes on.
    ptSlot->zText = (char*)MEM_ALLOC(STATUSMESSAGESCREEN_TEXT_SIZE + 1, 1);
    const char* zPart = m->pzCurrentPart ? m->pzCurrentPart : "";
    size_t nLength = strlen(zPart);
    // The cut counts bytes, and the buffer has one more for the terminator.
    if (nLength > STATUSMESSAGESCREEN_TEXT_SIZE) nLength = STATUSMESSAGESCREEN_TEXT_SIZE;
    memcpy(ptSlot->zText, zPart, nLength);
    ptSlot->zText[nLength] = 0;
    ptSlot->nLength = (int32)nLength;
    HookPoint_StatusMessageAdded(ptSlot->zText);
    if (m->isCutscene) {
        // A subtitle counts as typed from the start and is not entered in the computer log; an
        // ordinary message is typed from 0 and logged at once with its full text.
        ptSlot->nTyped = ptSlot->nLength;
    } else {
        ptSlot->nTyped = 0;
        ComputerLog_Add(ptSlot->zText);
    }
    return nSlot;
}

static void StatusMessageScreen_FreeSlot(StatusMessageSlot* ptSlot) {
    // The message's own nSlot is not changed here, so a caller has to see to it that the message
    // forgets the slot.
    if (ptSlot->ptMessageRef) QReference_DeleteAndClear(&ptSlot->ptMessageRef, &QTask_tQTaskRefMemPool);
    for (ScreenText*& ptLine : ptSlot->aptLine) {
        if (ptLine) ScreenText_Free(ptLine);
        ptLine = nullptr;
    }
    Mem_Free(ptSlot->zText);
    ptSlot->zText = nullptr;
    ptSlot->isUsed = 0;
}

void StatusMessageScreen_RemoveMessage(int32 nSlot, QTask* ptScreen) {
    // A null screen, a slot out of range and an empty slot are all accepted and ignored.
    if (!ptScreen || (uint32)nSlot >= (uint32)STATUSMESSAGESCREEN_SLOTS) return;
    StatusMessageSlot* ptSlot = &StatusMessageScreen_Of(ptScreen)->atSlots[nSlot];
    if (ptSlot->isUsed) StatusMessageScreen_FreeSlot(ptSlot);
}

void StatusMessageScreen_RemoveAll(void) {
    if (!smscreen.ptCurrent) return;
    for (StatusMessageSlot& tSlot : smscreen.ptCurrent->atSlots) {
        if (!tSlot.isUsed) continue;
        // The message forgets the slot too, so that it does not free a slot that is another's.
        QTask* ptMessage = tSlot.ptMessageRef ? static_cast<QTask*>(QReference_GetObjectOrNull(tSlot.ptMessageRef)) : nullptr;
        // Has to come before the slot is freed, which drops the reference that leads to the
        // message.
        if (ptMessage) reinterpret_cast<StatusMessage*>(ptMessage)->nSlot = -1;
        StatusMessageScreen_FreeSlot(&tSlot);
    }
}

/*
==============================================================================
HANDLERS
==============================================================================
*/
static void StatusMessageScreen_CreateHandler(QTask* ptQTask, void*) {
    StatusMessageScreen* s = StatusMessageScreen_Of(ptQTask);
    s->ptOrdinaryFont = FontCache_Get(STATUSMESSAGESCREEN_ORDINARY_FONT);
    s->ptCutsceneFont = FontCache_Get(STATUSMESSAGESCREEN_CUTSCENE_FONT);
    // The newest screen takes over from an earlier one, and the computer log starts empty with it.
    smscreen.ptCurrent = s;
    ComputerLog_Clear();
}

static void StatusMessageScreen_DeleteHandler(QTask* ptQTask) {
    StatusMessageScreen* s = StatusMessageScreen_Of(ptQTask);
    for (StatusMessageSlot& tSlot : s->atSlots)
        if (tSlot.isUsed) StatusMessageScreen_FreeSlot(&tSlot);
    if (s->ptOrdinaryFont) FontCache_Release(s->ptOrdinaryFont);
    if (s->ptCutsceneFont) FontCache_Release(s->ptCutsceneFont);
    // A screen made later may have become the current one, and that must not be cleared.
    if (smscreen.ptCurrent == s) smscreen.ptCurrent = nullptr;
}

static void StatusMessageScreen_RunSlot(StatusMessageSlot* ptSlot, StatusMessage* m, float W) {
    if (ptSlot->isCutscene) {
        // A subtitle does not change after its first tick, so one layout is enough. The width
        // leaves a margin on both sides: of 640 pixels it uses 620, drawn from x = 10.
        if (ptSlot->nAge == 0)
            StatusMessageScreen_Layout(ptSlot->zText, ptSlot->nTyped, 0.96875f * W, ptSlot->ptFont, ptSlot->aptLine,
                                       nullptr);
        ptSlot->nHold++;
    } else if (ptSlot->nAge < 2) {
        // The box opens in two steps: ages 0 and 1 add a half each to its height, then ages 2 to 8
        // add a seventh each to its width. Both reach full size before typing starts at age 9.
        ptSlot->vGrowY += 0.5f;
    } else if (ptSlot->nAge < STATUSMESSAGESCREEN_TYPE_AGE) {
        ptSlot->vGrowX += 0.14285715f;
    } else if (ptSlot->nTyped >= ptSlot->nLength) {
        // Tested before the typing step, so an empty text goes straight to holding.
        ptSlot->nHold++;
    } else if (((ptSlot->nAge - STATUSMESSAGESCREEN_TYPE_AGE) & 1) == 0) {
        // One byte is typed every second tick, at ages 9, 11, 13 and so on. A text of 10 bytes is
        // complete at age 27, holding starts at 28, and the limit is passed at 58. The layout is
        // redone only when a byte is added; its width leaves 3 pixels on either side of the box.
        ptSlot->nTyped++;
        StatusMessageScreen_Layout(ptSlot->zText, ptSlot->nTyped, ptSlot->vBoxWidth - 6.0f, ptSlot->ptFont,
                                   ptSlot->aptLine, nullptr);
    }
    // The slot is not emptied here; the message does that when its own time is up too. A message
    // that is gone has nobody to tell.
    if (ptSlot->nHold > STATUSMESSAGESCREEN_HOLD && m) m->isFinishedPrinting = 1;
    ptSlot->nAge++;
}

static void StatusMessageScreen_RunHandler(QTask* ptQTask) {
    // Opening, typing and holding stand still during a pause, while the draw handler has no such
    // test and goes on showing the slots.
    if (Game_IsPaused()) return;
    StatusMessageScreen* s = StatusMessageScreen_Of(ptQTask);
    const DisplayMode* ptMode = Display_GetMode();
    float W = ptMode ? (float)ptMode->nWidth : 640.0f;
    for (StatusMessageSlot& tSlot : s->atSlots) {
        if (!tSlot.isUsed) continue;
        QTask* ptMessage = static_cast<QTask*>(QReference_GetObjectOrNull(tSlot.ptMessageRef));
        StatusMessageScreen_RunSlot(&tSlot, reinterpret_cast<StatusMessage*>(ptMessage), W);
    }
}

static void StatusMessageScreen_DrawLines(StatusMessageSlot* ptSlot, float x, float y, float vRow, float r, float g,
                                          float b) {
    for (int32 k = 0; k < STATUSMESSAGESCREEN_LINES; k++) {
        ScreenText* ptLine = ptSlot->aptLine[k];
        if (!ptLine) continue;
        // Positions are cut to whole pixels.
        ScreenText_SetPosition(ptLine, (float)(int32)x, (float)(int32)(y + (float)k * vRow));
        ScreenText_SetColour(ptLine, r, g, b);
        ScreenText_Draw(ptLine);
    }
}

// The parts are queued top first: the list draws what was queued last first, so the box lies
// under the icon and the text.
static void StatusMessageScreen_DrawOrdinary(StatusMessageSlot* ptSlot, float x, float y) {
    float vRow = ptSlot->ptFont ? (float)Font_GetLineHeight(ptSlot->ptFont) : 0.0f;
    const FontGlyph* ptGlyph = ptSlot->ptIcon ? Font_GetGlyph(ptSlot->ptIcon, 0) : nullptr;
    // The first typed character moves nAge from 9 to 10, so the icon appears together with it,
    // once the box is fully open.
    if (ptGlyph && ptSlot->nAge > STATUSMESSAGESCREEN_TYPE_AGE)
        Draw2D_Sprite(0, ptSlot->ptIcon, x, y, 128.0f, 128.0f, 128.0f, 0, 0);
    // The icon's width is reserved before it is shown, so the text does not shift when it appears.
    float vTextX = x + (ptGlyph ? (float)ptGlyph->nWidth : 0.0f) + 3.0f;
    StatusMessageScreen_DrawLines(ptSlot, vTextX, y + 2.0f, vRow, 51.2f, 76.8f, 128.0f);
    float vW = ptSlot->vBoxWidth * ptSlot->vGrowX, vH = ptSlot->vBoxHeight * ptSlot->vGrowY;
    // The box grows outward from its centre. At x = 5 with a full width of 280 the centre is 145;
    // the first widening step gives a width of 40, from 125 to 165. Until then the width is 0 and
    // only the height grows.
    float cx = x + ptSlot->vBoxWidth * 0.5f, cy = y + ptSlot->vBoxHeight * 0.5f;
    float x0 = cx - vW * 0.5f, y0 = cy - vH * 0.5f, x1 = x0 + vW, y1 = y0 + vH;
    // Four corners, with the first repeated to close the outline.
    const float avOutline[10] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
    Draw2D_Polyline(5, avOutline, 0.0f, 0.0f, 0.0f, 65.28f, 80.64f, 125.44f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0, 0);
    // The stronger 0.75 applies only before the slot's first run, which makes the new box flash
    // briefly.
    Draw2D_RectW(x0, y0, vW, vH, 51.2f, 51.2f, 51.2f, ptSlot->nAge == 0 ? 0.75f : 0.15f, 0, 0);
    Draw2D_RectW(x0, y0, vW, vH, 0.0f, 0.0f, 0.0f, 0.33f, 0, 0);
}

static void StatusMessageScreen_DrawHandler(QTask* ptQTask, void*) {
    StatusMessageScreen* s = StatusMessageScreen_Of(ptQTask);
    const DisplayMode* ptMode = Display_GetMode();
    float W = ptMode ? (float)ptMode->nWidth : 640.0f, H = ptMode ? (float)ptMode->nHeight : 480.0f;
    // Boxes start below three lines of the status screen: a line height of 16 gives 124.
    float y = 3.0f * StatusScreen_GetLineHeight() + 76.0f;
    StatusMessageSlot* ptSubtitle = nullptr;
    int32 nSubtitleSent = 0;
    for (StatusMessageSlot& tSlot : s->atSlots) {
        if (!tSlot.isUsed) continue;
        if (!tSlot.isCutscene) {
            StatusMessageScreen_DrawOrdinary(&tSlot, 5.0f, y);
            // Boxes are stacked in slot order with 5 pixels between them, so those below move up
            // when one above is removed.
            y += tSlot.vBoxHeight + 5.0f;
            continue;
        }
        // Of the subtitles only the one sent last is shown (the first of equals).
        QTask* ptMessage = static_cast<QTask*>(QReference_GetObjectOrNull(tSlot.ptMessageRef));
        // nTickSent is renewed with each part, so the order is by the latest part, not by the
        // start of the message. A deleted message counts as 0.
        int32 nSent = ptMessage ? reinterpret_cast<StatusMessage*>(ptMessage)->nTickSent : 0;
        if (!ptSubtitle || nSent > nSubtitleSent) {
            ptSubtitle = &tSlot;
            nSubtitleSent = nSent;
        }
    }
    if (ptSubtitle) {
        float vRow = ptSubtitle->ptFont ? (float)Font_GetLineHeight(ptSubtitle->ptFont) : 0.0f;
        // On a 640 x 480 screen this is x = 10 and y = 415.
        StatusMessageScreen_DrawLines(ptSubtitle, 0.015625f * W, 0.8645833f * H, vRow, 128.0f, 128.0f, 128.0f);
    }
}

static ScriptValue* StatusMessageScreen_NativeClear(ScriptValue* ptResult, void*, ScriptArgList*) {
    // Empties the slots but deletes no message: those still displaying go on without a slot until
    // their time ends.
    StatusMessageScreen_RemoveAll();
    return ScriptValue_SetInt(ptResult, 0);
}

void StatusMessageScreen_RegisterTaskType(void) {
    smscreen.eType =
        QTaskType_New("StatusMessageScreen", (int32)sizeof(StatusMessageScreen), QTask_GetBaseType(), 0, 0);
    // The type must exist before its handlers are linked, and Screen_GetDrawEvent is asked at run
    // time for its event number.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, StatusMessageScreen_CreateHandler},
        {QTASK_EVENT_RUN, StatusMessageScreen_RunHandler},
        {QTASK_EVENT_DELETE, StatusMessageScreen_DeleteHandler},
        {Screen_GetDrawEvent(), StatusMessageScreen_DrawHandler},
    };
    QTASK_LINK_HANDLERS(smscreen.eType, atHandlers);
    Script_RegisterIntFunction("StatusMessageScreen_ClearMessages", StatusMessageScreen_NativeClear, nullptr, 0);
}

void StatusMessageScreen_UnregisterTaskType(void) {
    Script_UnregisterSymbol("StatusMessageScreen_ClearMessages");
    QTaskType_Delete(smscreen.eType);
    smscreen.eType = QTASK_TYPE_UNDEFINED;
}

QTask* StatusMessageScreen_New(QTask* ptParent) {
    // The type has to be registered first. The create handler makes the new screen the current
    // one, so the caller need not pass the pointer on for messages to reach it.
    return QTask_New(ptParent, smscreen.eType, nullptr, __FILE__, __LINE__);
}
