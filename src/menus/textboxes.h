// Two display widgets of the menus: AsciiBox shows a text file word-wrapped in a box with a
// scroll bar (briefings, help texts); TypeWriterBox types the built-in credits page by page, one
// character every fourth tick, with a blinking cursor, and keeps the menus' idle time-out from
// firing while it runs.
#pragma once

#include <vector>

#include "app/levelqtaskid.h"
#include "menus/menuwindow.h"

struct Font;
struct ScreenText;
struct SlideBar;

struct AsciiBox {
    MenuWindow tWindow;
    char zFontName[64];  // "Font Resource"
    char zTextFile[64];  // "Text File"
    Font* ptFont;
    ScreenText* ptText;
    char* pcBuffer;  // the file, its lines 0-terminated one after the other
    std::vector<int32>* ptLines;  // where each line starts in the buffer
    int32 nLines;
    int32 nFirstLine;
    int32 nLineHeight;
    uint8 isSymbolsRegistered;
    SlideBar* ptScrollBar;
};

// One line of the credits: x offset (0 centred, below 0 its right end that far left of the right
// edge less 8, above 0 its left end that far right of the left edge plus 8), y offset (-1 a pause
// line), colour index, font index 0 to 3, extra delay in ticks (-1 ends a page), page start flag,
// language key flag and the text.
struct CreditLine {
    int32 nX, nY, nColour, nFont, nDelay, isPageStart, isLanguageKey;
    const char* zText;
};

#define TYPEWRITER_FONTS 4
#define TYPEWRITER_SHOWN 128

struct TypeWriterBox {
    MenuWindow tWindow;
    uint8 isSymbolsRegistered;
    const CreditLine* atLines;
    int32 nLineCount;
    int32 nLine, nPageStart, nTyped, nWait, nTicks;
    uint8 isPageDone;
    ScreenText* aptTexts[TYPEWRITER_FONTS];
    Font* aptFonts[TYPEWRITER_FONTS];
    char (*pazShown)[TYPEWRITER_SHOWN];  // each line's text as shown (translated when a key)
};

void AsciiBox_RegisterTaskType(void);
void AsciiBox_UnregisterTaskType(void);
void TypeWriterBox_RegisterTaskType(void);
void TypeWriterBox_UnregisterTaskType(void);

// Wraps a text in place to a width: words are separated by blanks, tabs and line ends; a word
// that makes its line wider than nWidth starts the next line unless it is the line's first word;
// a line end always ends a line. Each line ends in a 0 byte; their starts are returned in order
// (none for an empty text, no empty last line after a final line end). pfWidth measures a
// 0-terminated text.
std::vector<int32> AsciiBox_Wrap(char* pcText, int32 nLength, int32 nWidth, int32 (*pfWidth)(const char*, void*),
                                 void* pxUser);

// The built-in credits: 117 lines in twelve pages.
const CreditLine* TypeWriterBox_GetCredits(int32* pnCount);
