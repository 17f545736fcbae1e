// The text scroller (see textscroller.h). Lines are written into a fixed ring of ten screen texts
// made at creation, so adding and drawing allocate nothing; the ring position nNext is always the
// oldest line, which is where the drawing starts.
#include "menus/hud/textscroller.h"

#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "app/input.h"
#include "app/textgrid.h"
#include "base/error.h"
#include "game/game.h"
#include "menus/menus.h"
#include "menus/screen.h"
#include "render/font.h"
#include "render/screentext.h"

// Wraps added text into coloured lines and shows them in a column, each fading in and out over a
// fixed lifetime. Text enters through TextScroller_Add, which breaks it up and writes each line
// over the oldest slot with an expiry time; the run handler hides lines past that time and the
// draw handler works out their fade from it. The type id kept here is shared by the whole file, so
// the type has to be registered before a scroller is created.
static struct {
    uint16 eType = QTASK_TYPE_UNDEFINED;
} textscroller;

// The colour codes, red, green, blue on the 0..128 scale.
static const float textscroller_avColour[8][3] = {
    {128.0f, 64.0f, 38.4f}, {128.0f, 76.8f, 76.8f}, {0.0f, 128.0f, 0.0f},   {76.8f, 128.0f, 76.8f},
    {0.0f, 76.8f, 128.0f},  {128.0f, 128.0f, 128.0f}, {128.0f, 51.2f, 128.0f}, {128.0f, 128.0f, 0.0f},
};

// The session mode of the mission briefing, during which no line is added.
enum { TEXTSCROLLER_MODE_BRIEFING = 10 };

static TextScroller* TextScroller_Of(QTask* ptQTask) { return reinterpret_cast<TextScroller*>(ptQTask); }

uint16 TextScroller_GetTaskType(void) { return textscroller.eType; }

// Opacity by share of life: it rises over the first 5%, holds at 1 and falls over the last 20%.
// With a lifetime of 5000, age 125 gives 0.5, age 2500 gives 1 and age 4500 gives 0.5. A lifetime
// of zero or less gives 0, which also avoids the division.
float TextScroller_GetFade(int32 nAge, int32 nLifetime) {
    if (nLifetime <= 0 || nAge > nLifetime) return 0.0f;
    float f = (float)nAge / (float)nLifetime;
    if (f < 0.05f) return 20.0f * f;
    if (f > 0.8f) return 1.0f - (f - 0.8f) * 5.0f;
    return 1.0f;
}

static void TextScroller_AddLine(TextScroller* s, const char* zLine, int32 nColour) {
    const MenuSlots* ptSlots = Menus_GetSlots();
    // The mode slot is optional; when it is unset, or outside multiplayer, lines are added as
    // usual.
    if (Game_eGameMode == GAME_GAMEMODE_MULTIPLAYER && ptSlots->pfGetLocalSessionMode &&
        ptSlots->pfGetLocalSessionMode() == TEXTSCROLLER_MODE_BRIEFING)
        return;
    // The slot at nNext is reused even if its line is still showing, so an eleventh line pushes
    // out the first.
    TextScrollerLine* ptLine = &s->atLines[s->nNext];
    s->nNext = (s->nNext + 1) % TEXTSCROLLER_LINES;
    snprintf(ptLine->zText, sizeof(ptLine->zText), "%s", zLine);
    ScreenText_SetString(ptLine->ptText, ptLine->zText);
    const float* av = textscroller_avColour[nColour];
    ScreenText_SetColour(ptLine->ptText, av[0], av[1], av[2]);
    ptLine->ptText->vAlpha = 0.1f;
    ptLine->isVisible = 1;
    ptLine->nExpiry = Flow_GetTicks() + s->nLifetime;
}

void TextScroller_Add(const char* zText, QTask* ptScroller, int32 nColour) {
    if (!zText || !ptScroller) return;
    // Overlong text is refused whole. This limit also bounds zLine: the words with single spaces
    // between them are no longer than the input, and the two extra bytes hold the last space and
    // the terminator.
    if (strlen(zText) > TEXTSCROLLER_MAX_TEXT) {
        Slots_Call(Menus_GetSlots()->pfNetLog, "TextScroller_Add: Skipping very long text\n");
        return;
    }
    // The unsigned cast makes negative codes large, so one comparison rejects both ends of the
    // range.
    if ((uint32)nColour >= 8u) Error_FatalExit("Unknown colour code");
    TextScroller* s = TextScroller_Of(ptScroller);
    // Words end at spaces; each joins the line followed by one space while the line holds fewer
    // than 70 characters, so a long word makes a line longer than 70 rather than being cut.
    char zLine[TEXTSCROLLER_MAX_TEXT + 2];
    size_t nLine = 0;
    const char* pc = zText;
    while (*pc) {
        while (*pc == ' ') pc++;
        if (!*pc) break;
        const char* pcEnd = strchr(pc, ' ');
        size_t nWord = pcEnd ? (size_t)(pcEnd - pc) : strlen(pc);
        memcpy(zLine + nLine, pc, nWord);
        nLine += nWord;
        zLine[nLine++] = ' ';
        zLine[nLine] = 0;
        pc += nWord;
        // The length counts the trailing space and is tested after the word is in: 68 characters
        // plus a word of 10 and its space make 79, which is then sent off as one line.
        if (nLine >= TEXTSCROLLER_WRAP) {
            TextScroller_AddLine(s, zLine, nColour);
            nLine = 0;
        }
    }
    // Nothing is left over when the last word completed a line, or when the text was empty or only
    // spaces.
    if (nLine) {
        zLine[nLine] = 0;
        TextScroller_AddLine(s, zLine, nColour);
    }
}

static void TextScroller_CreateHandler(QTask* ptQTask, void* pxContext) {
    TextScroller* s = TextScroller_Of(ptQTask);
    const TextScrollerCreate* ptCreate = static_cast<const TextScrollerCreate*>(pxContext);
    if (ptCreate) {
        s->vX = ptCreate->vX;
        s->vY = ptCreate->vY;
        s->nLifetime = ptCreate->nLifetime;
        s->nVisibleLines = ptCreate->nVisibleLines;
        s->ptFont = ptCreate->ptFont;
    }
    // The font has to be stored before this loop, since each screen text is created with it. The
    // placeholder strings are not drawn because the lines start hidden.
    s->nNext = 0;
    for (int32 i = 0; i < TEXTSCROLLER_LINES; i++) {
        TextScrollerLine* ptLine = &s->atLines[i];
        snprintf(ptLine->zText, sizeof(ptLine->zText), "%d: NOT SET", (int)i);
        ptLine->ptText = ScreenText_Create(s->ptFont, 0.0f, 0.0f, ptLine->zText);
        ScreenText_SetColour(ptLine->ptText, textscroller_avColour[0][0], textscroller_avColour[0][1],
                             textscroller_avColour[0][2]);
        ptLine->ptText->vAlpha = 1.0f;
        ptLine->isVisible = 0;
        ptLine->nExpiry = 0;
    }
}

static void TextScroller_RunHandler(QTask* ptQTask) {
    TextScroller* s = TextScroller_Of(ptQTask);
    int32 t = Flow_GetTicks();
    // Expired lines are only hidden; they keep their slot in the ring until a new line overwrites
    // it.
    for (TextScrollerLine& tLine : s->atLines)
        if (tLine.isVisible && tLine.nExpiry < t) tLine.isVisible = 0;
}

static void TextScroller_DrawHandler(QTask* ptQTask, void*) {
    TextScroller* s = TextScroller_Of(ptQTask);
    const InputPort* ptPort = InputPort_Get(0);
    int isShowAll = ptPort && (ptPort->tRecord.nBits & TEXTSCROLLER_SHOW_ALL_BIT);
    // The loop below runs from oldest to newest, so skipping the first slots leaves the newest:
    // with 4 visible lines, 6 are skipped. Showing all lifts this limit but does not bring back
    // expired lines.
    int32 nSkip = isShowAll ? 0 : TEXTSCROLLER_LINES - s->nVisibleLines;
    int32 t = Flow_GetTicks();
    float y = s->vY;
    for (int32 i = 0; i < TEXTSCROLLER_LINES; i++) {
        TextScrollerLine* ptLine = &s->atLines[(s->nNext + i) % TEXTSCROLLER_LINES];
        ScreenText* ptText = ptLine->ptText;
        if (i >= nSkip && ptLine->isVisible && ptText) {
            ScreenText_SetPosition(ptText, (float)(int32)s->vX, (float)(int32)y);
            // Expiry minus lifetime is the time of adding, so this passes the age: added at 1000
            // with lifetime 5000, a line expires at 6000 and at 5500 is 4500 old.
            ptText->vAlpha = TextScroller_GetFade(t + s->nLifetime - ptLine->nExpiry, s->nLifetime);
            ptText->nFlags |= SCREENTEXT_HAS_SCALE;
            ScreenText_Draw(ptText);
        }
        // Every line visited moves the pen, drawn or not: the lines keep their places.
        float vRows = ptText && ptText->ptGrid ? (float)ptText->ptGrid->nRows : 1.0f;
        // A wrapped text takes its full number of rows: 2 rows at a line height of 20 move the pen
        // by 44. A text without a grid counts as one row.
        y += 1.1f * vRows * (float)(s->ptFont ? Font_GetLineHeight(s->ptFont) : 0);
    }
}

static void TextScroller_DeleteHandler(QTask* ptQTask) {
    TextScroller* s = TextScroller_Of(ptQTask);
    for (TextScrollerLine& tLine : s->atLines) {
        // Creation fills all ten slots, so a missing text here means the task is damaged.
        if (!tLine.ptText) Error_FatalExit("Got Task with missing elements");
        ScreenText_Free(tLine.ptText);
        tLine.ptText = nullptr;
    }
}

void TextScroller_RegisterTaskType(void) {
    textscroller.eType = QTaskType_New("TextScroller", (int32)sizeof(TextScroller), QTask_GetBaseType(), 0, 0);
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_CREATE, TextScroller_CreateHandler},
        {QTASK_EVENT_RUN, TextScroller_RunHandler},
        {QTASK_EVENT_DELETE, TextScroller_DeleteHandler},
        {Screen_GetDrawEvent(), TextScroller_DrawHandler},
    };
    QTASK_LINK_HANDLERS(textscroller.eType, atHandlers);
}

void TextScroller_UnregisterTaskType(void) {
    QTaskType_Delete(textscroller.eType);
    // Resetting the id keeps TextScroller_GetTaskType from handing out a deleted type.
    textscroller.eType = QTASK_TYPE_UNDEFINED;
}

QTask* TextScroller_New(QTask* ptParent, const TextScrollerCreate* ptCreate) {
    // The cast only fits the untyped context parameter; the create handler reads the record as
    // const and copies its fields.
    return QTask_New(ptParent, textscroller.eType, const_cast<TextScrollerCreate*>(ptCreate), __FILE__, __LINE__);
}
