// The text scroller: a ring of ten short coloured HUD lines that fade in, stay and fade out, each
// expiring a fixed number of ticks after it was written. The status screen keeps two of them (its
// main lines and its centre lines); the multiplayer code adds chat and status lines through
// TextScroller_Add. Life: TextScroller_New with its create data under the HUD; the ten lines
// exist from creation ("%d: NOT SET", invisible) and are rewritten in ring order.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

struct Font;
struct ScreenText;

enum { TEXTSCROLLER_LINES = 10, TEXTSCROLLER_LINE_SIZE = 256, TEXTSCROLLER_MAX_TEXT = 1024, TEXTSCROLLER_WRAP = 70 };
// The player's input bit that shows every line (the scoreboard key).
#define TEXTSCROLLER_SHOW_ALL_BIT 0x10000u

struct TextScrollerCreate {
    float vX, vY;
    int32 nLifetime;      // ticks a line stays
    int32 nVisibleLines;  // lines shown without the scoreboard key
    Font* ptFont;
};

struct TextScrollerLine {
    ScreenText* ptText;
    int32 nExpiry;  // the game tick at which it goes
    int32 isVisible;
    char zText[TEXTSCROLLER_LINE_SIZE];
};

struct TextScroller {
    QTask tQTask;
    float vX, vY;
    int32 nLifetime;
    int32 nVisibleLines;
    Font* ptFont;
    int32 nNext;  // the line written next, 0 to 9
    TextScrollerLine atLines[TEXTSCROLLER_LINES];
};

void TextScroller_RegisterTaskType(void);
void TextScroller_UnregisterTaskType(void);
uint16 TextScroller_GetTaskType(void);
QTask* TextScroller_New(QTask* ptParent, const TextScrollerCreate* ptCreate);
// The text as one line or more, in colour code 0 to 7: words are joined while a line holds fewer
// than 70 characters. A text longer than 1024 characters is not shown (a line in the multiplayer
// log says so). An unknown colour code is fatal.
void TextScroller_Add(const char* zText, QTask* ptScroller, int32 nColour);
// The blend factor of a line of age nAge ticks in a lifetime of nLifetime: a fade in over the
// first 0.05 of it, a fade out over the last 0.2, 0 past it.
float TextScroller_GetFade(int32 nAge, int32 nLifetime);
