// The text file box (loading through the file system, wrapping in place, scrolling by its bar)
// and the typewriter box with the built-in credits, their timing, fades and cursor.
#include "menus/textboxes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "base/file.h"
#include "game/options/language.h"
#include "menus/menumanager.h"
#include "menus/menures.h"
#include "menus/menutext.h"
#include "menus/screen.h"
#include "menus/slidebar.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"

// Implements two menu task types that share one pattern: the type is registered with a handler
// table, the create handler builds on MenuWindow and clears the rest, and the update handler finds
// fonts and texts before the run and draw handlers need them. In the text file box, loading fills
// a buffer, wrapping cuts it into zero-terminated lines, the scroll bar's step picks the first
// line and drawing reads from there. In the typewriter box, the run handler moves a line and
// character position through a static table of credits, and drawing rebuilds the page from that
// position. The struct here keeps both type ids and parameter lists.
static struct {
    uint16 eAscii = QTASK_TYPE_UNDEFINED, eTypeWriter = QTASK_TYPE_UNDEFINED;
    ParamList *ptAsciiParams, *ptTypeWriterParams;
} textboxes;

// A text file may not hold more than this (a larger one is read up to it).
#define ASCIIBOX_MAX_FILE (4 * 1024 * 1024)

/*
==============================================================================
WRAPPING
==============================================================================
*/
static int AsciiBox_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Wraps greedily inside the buffer: line ends become zero bytes and the result holds the offset
// where each line starts. The last line gets no terminator here, so the caller must have a zero at
// pcText[nLength]. Example with one unit per character and a width of 5: "aa bb cc" measures 5 up
// to "bb" and 8 up to "cc", so the blank at 5 becomes zero and the offsets are 0 and 6.
std::vector<int32> AsciiBox_Wrap(char* pcText, int32 nLength, int32 nWidth, int32 (*pfWidth)(const char*, void*),
                                 void* pxUser) {
    std::vector<int32> anLines;
    int32 nStart = 0, i = 0;
    int isWord = 0;
    std::string zLine;
    while (i < nLength) {
        char c = pcText[i];
        // A zero byte in the file counts as a line break too. Empty lines are kept: "a\n\nb" gives
        // the offsets 0, 2 and 3.
        if (c == '\n' || c == 0) {
            pcText[i] = 0;
            anLines.push_back(nStart);
            nStart = ++i;
            isWord = 0;
            continue;
        }
        // Blanks are stepped over but stay in the text, so indentation and runs of blanks count in
        // the width measured below.
        if (AsciiBox_IsBlank(c)) {
            i++;
            continue;
        }
        int32 j = i;
        while (j < nLength && pcText[j] != '\n' && pcText[j] != 0 && !AsciiBox_IsBlank(pcText[j])) j++;
        // Measures from the line's start to the end of this word, not the word alone, so the
        // blanks between words are included.
        zLine.assign(pcText + nStart, (size_t)(j - nStart));
        // isWord is set once the line holds a word. Without it a first word wider than the box
        // would be broken off before itself and leave an empty line; as it is, such a word stays
        // whole on its line and runs over the width.
        if (isWord && pfWidth(zLine.c_str(), pxUser) > nWidth) {
            pcText[i - 1] = 0;  // the separator before the word ends the line
            anLines.push_back(nStart);
            nStart = i;
        }
        isWord = 1;
        i = j;
    }
    // Text that ends in a newline leaves nStart equal to nLength, so no extra empty line is added
    // after it; an empty text gives no lines.
    if (nStart < nLength) anLines.push_back(nStart);
    return anLines;
}

/*
==============================================================================
ASCIIBOX
==============================================================================
*/
static AsciiBox* AsciiBox_Of(QTask* ptQTask) { return reinterpret_cast<AsciiBox*>(ptQTask); }

// MenuWindow_Create has already filled the leading MenuWindow, so the memset starts behind it;
// clearing from the start would wipe that work. The line vector is held by pointer and made after
// the memset, which would otherwise overwrite a live object.
static void AsciiBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    AsciiBox* ptBox = AsciiBox_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(AsciiBox) - sizeof(MenuWindow));
    MenuWindow* w = &ptBox->tWindow;
    w->nWidth = w->nHeight = 100;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    ptBox->ptLines = new std::vector<int32>();
    ptBox->ptScrollBar = SlideBar_NewScrollBar(w->ptManager);
}

// Drops the buffer and the line offsets together, since the offsets mean nothing without their
// buffer. ptLines must still exist, but pcBuffer may be null, so a repeated call does no harm.
static void AsciiBox_FreeBuffer(AsciiBox* ptBox) {
    delete[] ptBox->pcBuffer;
    ptBox->pcBuffer = nullptr;
    ptBox->ptLines->clear();
    ptBox->nLines = ptBox->nFirstLine = 0;
}

// The script symbol events do no more here than record their state in a flag; deleting the box
// clears it as well.
static void AsciiBox_SetSymbols(QTask* ptQTask) { AsciiBox_Of(ptQTask)->isSymbolsRegistered = 1; }
static void AsciiBox_ClearSymbols(QTask* ptQTask) { AsciiBox_Of(ptQTask)->isSymbolsRegistered = 0; }

// The order matters at the end: AsciiBox_FreeBuffer clears the vector, so the vector can be
// deleted only after it.
static void AsciiBox_Delete(QTask* ptQTask) {
    AsciiBox* ptBox = AsciiBox_Of(ptQTask);
    SlideBar_Delete(ptBox->ptScrollBar);
    ptBox->ptScrollBar = nullptr;
    if (ptBox->ptText) ScreenText_Free(ptBox->ptText);
    ptBox->ptText = nullptr;
    AsciiBox_FreeBuffer(ptBox);
    delete ptBox->ptLines;
    ptBox->ptLines = nullptr;
    AsciiBox_ClearSymbols(ptQTask);
}

// Adapts Font_GetTextWidth to the callback of AsciiBox_Wrap; the user pointer must be the box's
// Font.
static int32 AsciiBox_FontWidth(const char* zText, void* pxFont) { return Font_GetTextWidth(zText, (Font*)pxFont); }

// Loads the text file (a language alias in its name follows the language) and wraps it.
static void AsciiBox_ChangeLanguage(QTask* ptQTask) {
    // Also the path for the first load, called by AsciiBox_UpdateInternalData. The old text goes
    // first, so when the manager, font or file is missing the box is left with a null buffer and
    // no lines, which the run and draw handlers check for.
    AsciiBox* ptBox = AsciiBox_Of(ptQTask);
    AsciiBox_FreeBuffer(ptBox);
    File* ptFile = ptBox->tWindow.ptManager && ptBox->ptFont && ptBox->zTextFile[0] ? File_New(ptBox->zTextFile, "r")
                                                                                     : nullptr;
    if (ptFile) {
        int32 nSize = File_GetSize(ptFile);
        if (nSize < 0) nSize = 0;
        if (nSize > ASCIIBOX_MAX_FILE) nSize = ASCIIBOX_MAX_FILE;
        // Two bytes more than the text: a zero in front and the terminator behind. The text
        // therefore begins at pcBuffer + 1, and the line offsets count from there, so a reader of
        // a line must add the 1 again.
        ptBox->pcBuffer = new char[(size_t)nSize + 2];
        ptBox->pcBuffer[0] = 0;
        // The device reads the whole size or nothing.
        int32 nRead = nSize > 0 && File_Read(ptFile, ptBox->pcBuffer + 1, nSize) == 1 ? nSize : 0;
        // Terminates the last line, which AsciiBox_Wrap leaves to its caller. After a failed read
        // nRead is 0, and the buffer exists but holds no lines.
        ptBox->pcBuffer[1 + nRead] = 0;
        File_Delete(ptFile);
        *ptBox->ptLines = AsciiBox_Wrap(ptBox->pcBuffer + 1, nRead, ptBox->tWindow.nWidth - 28, AsciiBox_FontWidth,
                                        ptBox->ptFont);
        ptBox->nLines = (int32)ptBox->ptLines->size();
    }
    MenuWindow_ChangeLanguage(ptQTask);
}

// The font has to be found before the text is loaded, because loading without a font is skipped
// and wrapping measures with it. The function can run again: the old ScreenText is freed first and
// the file is read anew.
static void AsciiBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    AsciiBox* ptBox = AsciiBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    if (ptBox->ptText) ScreenText_Free(ptBox->ptText);
    ptBox->ptText = nullptr;
    ptBox->ptFont = w->ptManager && ptBox->zFontName[0] ? MenuManager_FindResourceItem(w->ptManager, ptBox->zFontName)
                                                        : nullptr;
    ptBox->nLineHeight = 2;
    if (ptBox->ptFont) {
        // The sample string serves to measure the line height, with 2 added as spacing;
        // AsciiBox_Draw later reuses the same object for the visible lines.
        ptBox->ptText =
            ScreenText_Create(ptBox->ptFont, 0.0f, 0.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
        ptBox->nLineHeight = ScreenText_GetHeight(ptBox->ptText) + 2;
    }
    AsciiBox_ChangeLanguage(ptQTask);
    // The bar was made in the create handler with the manager of that moment, so it is given the
    // present one before its own update event is triggered.
    ptBox->ptScrollBar->tWindow.ptManager = w->ptManager;
    int32 nNoLayout = 1;
    QTask_TriggerOptionalQTaskEvent(&ptBox->ptScrollBar->tWindow.tQTask, TaskParams_GetUpdateInternalDataEvent(),
                                    &nNoLayout);
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void AsciiBox_Run(QTask* ptQTask) {
    AsciiBox* ptBox = AsciiBox_Of(ptQTask);
    if (ptBox->pcBuffer) {
        // A bar without options counts as step 0. The upper limit lets the last line reach the top
        // of the box; with no lines it is -1, which the next assignment turns back into 0.
        int32 nWanted = ptBox->ptScrollBar->nNumOptions > 0 ? SlideBar_GetStep(ptBox->ptScrollBar) : 0;
        if (nWanted > ptBox->nLines - 1) nWanted = ptBox->nLines - 1;
        ptBox->nFirstLine = nWanted < 0 ? 0 : nWanted;
    }
    // The step was read above, so a change that the bar makes in this call shows in nFirstLine at
    // the next run.
    SlideBar_RunBar(ptBox->ptScrollBar);
    MenuWindow_Run(ptQTask);
}

static void AsciiBox_Draw(QTask* ptQTask, void* pxContext) {
    AsciiBox* ptBox = AsciiBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    float a = MenuText_FadeAlpha(w);
    // Text starts 4 in from the left and is wrapped at the width less 28. In a box 300 wide it
    // takes 272 and ends by 276, while the bar starts at 281. Changing one of these numbers means
    // checking the others.
    SlideBar_Place(ptBox->ptScrollBar, w->nX + w->nWidth - 19, w->nY, w->nHeight, ptBox->nLines);
    MenuWindow_Draw(ptQTask, pxContext);
    SlideBar_DrawBar(ptBox->ptScrollBar, pxContext);
    if (ptBox->ptFont && ptBox->ptText && ptBox->pcBuffer) {
        // Whole lines only: a height of 100 and a line height of 14 give 96 / 14 = 6 lines, and
        // the rest stays blank.
        int32 nFit = (w->nHeight - 4) / ptBox->nLineHeight;
        for (int32 i = 0; i < nFit && ptBox->nFirstLine + i < ptBox->nLines; i++) {
            // One ScreenText serves all the visible lines, so each must be drawn before the next
            // string is set.
            ScreenText* t = ptBox->ptText;
            ScreenText_SetString(t, ptBox->pcBuffer + 1 + (*ptBox->ptLines)[(size_t)(ptBox->nFirstLine + i)]);
            t->vX = (float)MenuWindow_ToScreenX(w->nX + 4);
            t->vY = (float)MenuWindow_ToScreenY(w->nY + 4 + i * ptBox->nLineHeight);
            t->vRed = t->vGreen = t->vBlue = 128.0f;
            t->vAlpha = a;
            t->nFlags |= QVERTEX_ALPHA;
            ScreenText_Draw(t);
        }
    }
    // Works on a copy so that the highlight can leave out the strip with the scroll bar while the
    // window keeps its real width.
    MenuWindow tArea = *w;
    tArea.nWidth -= 20;
    MenuWindow_DrawHighlight(&tArea, 0.5f, a, 0);
}

/*
==============================================================================
CREDITS
==============================================================================
*/
// Twelve pages: a title in "font2.fnt" and lines in "font1.fnt"; each page ends with a pause line.
static const char* const typewriter_aazPages[12][9] = {
    {"ZUL2 - Tarnwake", "A tactical first-person shooter", "rebuilt for 64-bit Linux", "", "Thanks for playing",
     "", "Press Escape", "to go back", ""},
    {"Programming", "Engine and task system", "Scripts and the script machine", "Scene, world and terrain",
     "Renderer and its OpenGL backend", "Sound and music", "Menus and the mission computer", "Multiplayer", ""},
    {"Menus", "Screens, frames and dialogs", "Texts and buttons", "Toggle boxes and slide bars", "Input boxes",
     "Lists and tables", "Typewriter and text files", "Intro and loading screen", ""},
    {"Multiplayer", "Transport and game messages", "Sessions and servers", "Remote administration",
     "Map rotation", "Teams and scores", "Server lists", "The shop", ""},
    {"Converter", "Textures and palettes", "Sprites and pictures", "Fonts", "Models and animations",
     "Resource files", "Sound conversion", "Patches", ""},
    {"World", "Heightmap terrain", "Sectors and portals", "Water", "Sky and weather", "Forests", "Lens flares",
     "Shadows", ""},
    {"Game", "Missions and save games", "Options and profiles", "Difficulty levels", "Weapons and ammunition",
     "Soldiers and their AI", "Vehicles", "Level objects", ""},
    {"Tools", "The level editor", "The script debugger", "The remote console", "Screenshots", "Crash reports",
     "The language launcher", "The text hook", ""},
    {"Testing", "Unit tests", "Whole-program tests", "Reference pictures", "Fuzzing of every file read",
     "Address and undefined behaviour checks", "Benchmarks", "Continuous integration", ""},
    {"Content", "Our own menu set", "Our own fonts", "Our own intro", "Our own test levels", "Generated in the build",
     "", "", nullptr},
    {"Libraries", "SDL", "OpenAL", "libpng and libjpeg", "zlib", "FFmpeg", "GoogleTest", "", nullptr},
    {"ZUL2", "Thank you", "", "", "", "", "", "", nullptr},
};

// Nine pages have 9 strings and three have 8 before their null, which is 105 lines; with one pause
// line for each of the 12 pages that makes 117. TypeWriterBox_BuildCredits fills the array without
// checking the size, so a change to the pages must change this number too.
static CreditLine typewriter_atCredits[117];

// Flattens the pages into one list. A title sits at height 40 in the second font and starts a
// page; row i below it sits at 60 + 20 * i, so the first is at 80 and the ninth string at 220.
// Empty strings still take a row, while a null ends the page early. Filling starts at 0, so
// registering again writes the same entries.
static void TypeWriterBox_BuildCredits(void) {
    int32 n = 0;
    for (const auto& azPage : typewriter_aazPages) {
        for (int32 i = 0; i < 9 && azPage[i]; i++) {
            CreditLine& t = typewriter_atCredits[n++];
            t = CreditLine{0, i == 0 ? 40 : 60 + 20 * i, i == 0 ? TEXT_ORANGE : TEXT_WHITE, i == 0 ? 1 : 0, 0,
                           i == 0 ? 1 : 0, 0, azPage[i]};
        }
        // The pause line is marked twice: the height -1 keeps TypeWriterBox_Draw from drawing it,
        // and the delay -1 makes TypeWriterBox_Run hold the page.
        typewriter_atCredits[n++] = CreditLine{-100, -1, TEXT_WHITE, 0, -1, 0, 0, ""};
    }
}

// Hands out the static table itself, which the caller must not free. The entries are zero, with
// null texts, until TypeWriterBox_RegisterTaskType has built them.
const CreditLine* TypeWriterBox_GetCredits(int32* pnCount) {
    if (pnCount) *pnCount = (int32)(sizeof(typewriter_atCredits) / sizeof(typewriter_atCredits[0]));
    return typewriter_atCredits;
}

/*
==============================================================================
TYPEWRITERBOX
==============================================================================
*/
static TypeWriterBox* TypeWriterBox_Of(QTask* ptQTask) { return reinterpret_cast<TypeWriterBox*>(ptQTask); }

static void TypeWriterBox_Create(QTask* ptQTask, void* pxContext) {
    MenuWindow_Create(ptQTask, pxContext);
    TypeWriterBox* ptBox = TypeWriterBox_Of(ptQTask);
    memset(reinterpret_cast<char*>(ptBox) + sizeof(MenuWindow), 0, sizeof(TypeWriterBox) - sizeof(MenuWindow));
    MenuWindow* w = &ptBox->tWindow;
    w->nWidth = w->nHeight = 100;
    w->eAlignModeX = ALIGNMODE_CENTRE;
    w->eAlignModeY = 1;
    ptBox->atLines = TypeWriterBox_GetCredits(&ptBox->nLineCount);
    // One zeroed row for each credit line, so the strlen in the run handler finds empty strings
    // even before the first translation.
    ptBox->pazShown = new char[(size_t)ptBox->nLineCount][TYPEWRITER_SHOWN]();
    ptBox->nWait = 16;
}

// Loops by reference so that the slots themselves become null; this is what lets the update and
// delete handlers both call it.
static void TypeWriterBox_FreeTexts(TypeWriterBox* ptBox) {
    for (ScreenText*& ptText : ptBox->aptTexts) {
        if (ptText) ScreenText_Free(ptText);
        ptText = nullptr;
    }
}

static void TypeWriterBox_SetSymbols(QTask* ptQTask) { TypeWriterBox_Of(ptQTask)->isSymbolsRegistered = 1; }
static void TypeWriterBox_ClearSymbols(QTask* ptQTask) { TypeWriterBox_Of(ptQTask)->isSymbolsRegistered = 0; }

static void TypeWriterBox_Delete(QTask* ptQTask) {
    TypeWriterBox* ptBox = TypeWriterBox_Of(ptQTask);
    TypeWriterBox_FreeTexts(ptBox);
    delete[] ptBox->pazShown;
    ptBox->pazShown = nullptr;
    TypeWriterBox_ClearSymbols(ptQTask);
}

// Copies the display text of each line into pazShown, cut to TYPEWRITER_SHOWN - 1 characters. A
// key without a translation falls back to the key itself. The typing position is kept, so after a
// language change it may lie beyond a shorter text; the run handler compares with >= and simply
// goes on to the next line.
static void TypeWriterBox_Translate(TypeWriterBox* ptBox, int32 eLanguage) {
    for (int32 i = 0; i < ptBox->nLineCount; i++) {
        const CreditLine& t = ptBox->atLines[i];
        const char* z = t.isLanguageKey ? Language_GetString(t.zText, eLanguage, 1) : t.zText;
        snprintf(ptBox->pazShown[i], TYPEWRITER_SHOWN, "%s", z ? z : t.zText);
    }
}

static void TypeWriterBox_UpdateInternalData(QTask* ptQTask, void* pxContext) {
    TypeWriterBox* ptBox = TypeWriterBox_Of(ptQTask);
    MenuManager* ptManager = ptBox->tWindow.ptManager;
    TypeWriterBox_FreeTexts(ptBox);
    // Index 0 is "font1.fnt", so a credit line's font number is one less than the number in the
    // file name. A font that is not found leaves its text null, and lines in that font are skipped
    // when drawing.
    for (int32 i = 0; i < TYPEWRITER_FONTS && ptManager; i++) {
        char zFont[16];
        snprintf(zFont, sizeof(zFont), "font%d.fnt", (int)i + 1);
        ptBox->aptFonts[i] = MenuManager_FindResourceItem(ptManager, zFont);
        if (ptBox->aptFonts[i]) ptBox->aptTexts[i] = ScreenText_Create(ptBox->aptFonts[i], 0.0f, 0.0f, "");
    }
    TypeWriterBox_Translate(ptBox, Config_GetLanguage());
    MenuWindow_UpdateInternalData(ptQTask, pxContext);
}

static void TypeWriterBox_ChangeLanguage(QTask* ptQTask) {
    TypeWriterBox* ptBox = TypeWriterBox_Of(ptQTask);
    MenuWindow_ChangeLanguage(ptQTask);
    if (ptBox->tWindow.ptManager) TypeWriterBox_Translate(ptBox, ptBox->tWindow.ptManager->nLanguage);
}

// Starts the credits again from the first page. With a wait of 16, the first character is typed on
// the 17th run.
static void TypeWriterBox_InitData(QTask* ptQTask) {
    TypeWriterBox* ptBox = TypeWriterBox_Of(ptQTask);
    MenuWindow_InitData(ptQTask);
    ptBox->nTyped = ptBox->nLine = ptBox->nPageStart = ptBox->nTicks = 0;
    ptBox->isPageDone = 0;
    ptBox->nWait = 16;
}

static void TypeWriterBox_ChangeData(QTask* ptQTask) { MenuWindow_ChangeData(ptQTask); }

// One step every fourth tick: a character more, or the next line (a page's end waits 253 ticks).
static void TypeWriterBox_Run(QTask* ptQTask) {
    TypeWriterBox* ptBox = TypeWriterBox_Of(ptQTask);
    if (ptBox->nLineCount > 0) {
        if (ptBox->nWait > 0) {
            ptBox->nWait--;
        } else {
            ptBox->nWait = 3;
            ptBox->isPageDone = 0;
            // The step that changes lines types nothing itself. "SDL" thus takes one step to enter
            // and three to type, 16 ticks in all, and an empty line takes one step. The remainder
            // brings the list back to the first page after the last pause.
            if (ptBox->nTyped >= (int32)strlen(ptBox->pazShown[ptBox->nLine])) {
                ptBox->nLine = (ptBox->nLine + 1) % ptBox->nLineCount;
                ptBox->nTyped = 0;
                const CreditLine& t = ptBox->atLines[ptBox->nLine];
                if (t.nDelay == -1) {
                    // While this wait runs, nLine stands on the pause line, so drawing shows the
                    // whole page. The pause text is empty, so the next step goes straight to the
                    // next title, which moves nPageStart and so clears the old page.
                    ptBox->nWait = 253;
                    ptBox->isPageDone = 1;
                } else {
                    ptBox->nWait = t.nDelay + 3;
                }
                if (t.isPageStart) ptBox->nPageStart = ptBox->nLine;
            } else {
                ptBox->nTyped++;
            }
        }
    }
    ptBox->nTicks++;
    MenuWindow_Run(ptQTask);
    if (ptBox->tWindow.ptManager) ptBox->tWindow.ptManager->isActivity = 1;
}

static void TypeWriterBox_Draw(QTask* ptQTask, void* pxContext) {
    TypeWriterBox* ptBox = TypeWriterBox_Of(ptQTask);
    MenuWindow* w = &ptBox->tWindow;
    float a = MenuText_FadeAlpha(w);
    // Draws from the page's first line up to the line being typed, where the break at the bottom
    // ends the loop. The index wraps like the one in the run handler, and nGuard limits the loop
    // to one round of the list.
    for (int32 nGuard = 0, i = ptBox->nPageStart; nGuard < ptBox->nLineCount && ptBox->nLineCount > 0;
         nGuard++, i = (i + 1) % ptBox->nLineCount) {
        const CreditLine& t = ptBox->atLines[i];
        int32 nFont = t.nFont >= 0 && t.nFont < TYPEWRITER_FONTS ? t.nFont : 0;
        ScreenText* ptText = ptBox->aptTexts[nFont];
        if (t.nY != -1 && ptText) {
            const float* pvColour = MenuText_GetColour(t.nColour);
            float r = pvColour[0], g = pvColour[1], b = pvColour[2], vAlpha = a;
            // The end of the pause fades in two stages. From 31 down to 16 the colour moves to
            // 128: at 24, u is 0.5 and a 255 becomes 191.5. Below 16 the colour stays at 128 and
            // the alpha falls: at 8 it is half, at 0 nothing is left when the next page begins.
            if (ptBox->isPageDone && ptBox->nWait < 32) {
                float u = (float)(ptBox->nWait - 16 > 0 ? ptBox->nWait - 16 : 0) / 16.0f;
                r = u * (r - 128.0f) + 128.0f;
                g = u * (g - 128.0f) + 128.0f;
                b = u * (b - 128.0f) + 128.0f;
                if (ptBox->nWait < 16) vAlpha = a * (float)ptBox->nWait / 16.0f;
            }
            int isTyping = i == ptBox->nLine;
            char zShown[TYPEWRITER_SHOWN];
            // The precision cuts the line being typed to nTyped characters; lines above it are
            // shown whole.
            snprintf(zShown, sizeof(zShown), "%.*s", isTyping ? ptBox->nTyped : TYPEWRITER_SHOWN - 1, ptBox->pazShown[i]);
            // Measures the full text, not the typed part, so a centred or right-aligned line keeps
            // its place while it grows.
            int32 nWidth = Font_GetTextWidth(ptBox->pazShown[i], ptBox->aptFonts[nFont]);
            // Zero centres the line, a negative value aligns its right end and a positive one its
            // left, both with a margin of 8. With -10, a window 300 wide and a text 50 wide, the
            // line starts at 300 - 8 - 10 - 50 = 232.
            int32 x = t.nX == 0  ? w->nX + (w->nWidth - nWidth) / 2
                      : t.nX < 0 ? w->nX + w->nWidth - 8 + t.nX - nWidth
                                 : w->nX + 8 + t.nX;
            int32 y = w->nY + t.nY;
            ScreenText_SetString(ptText, zShown);
            ptText->vX = (float)MenuWindow_ToScreenX(x);
            ptText->vY = (float)MenuWindow_ToScreenY(y);
            ptText->vRed = r;
            ptText->vGreen = g;
            ptText->vBlue = b;
            ptText->vAlpha = vAlpha;
            ptText->nFlags |= QVERTEX_ALPHA;
            ScreenText_Draw(ptText);
            // The cursor is a block behind the typed part, 8 ticks shown and 8 hidden. nTicks
            // counts on during waits, so it also blinks between characters.
            if (isTyping && (ptBox->nTicks & 8)) {
                float vLine = (float)Font_GetLineHeight(ptBox->aptFonts[nFont]);
                float vAfter = ptText->vX + (float)Font_GetTextWidth(zShown, ptBox->aptFonts[nFont]);
                Draw2D_RectW(vAfter, ptText->vY, vLine * 0.75f, vLine, r, g, b, vAlpha, QVERTEX_ALPHA, 0);
            }
        }
        if (i == ptBox->nLine) break;
    }
    // The window's own drawing comes after the text here, whereas AsciiBox_Draw does it before.
    MenuWindow_Draw(ptQTask, pxContext);
    MenuWindow_DrawHighlight(w, 0.5f, a, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
void AsciiBox_RegisterTaskType(void) {
    // Width and height are fields of MenuWindow, yet apply to the box because the box starts with
    // its MenuWindow.
    static const ParamField atFields[] = {
        PARAM_FIELD("Font Resource", String32, AsciiBox, zFontName, PARAM_FLAG_FILE),
        PARAM_FIELD("Text File", String32, AsciiBox, zTextFile, PARAM_FLAG_FILE),
        PARAM_FIELD("Width", Int32, MenuWindow, nWidth, PARAM_FLAG_FILE),
        PARAM_FIELD("Height", Int32, MenuWindow, nHeight, PARAM_FLAG_FILE),
    };
    // Built at run time because several event ids come from function calls; whatever sets those
    // ids must have run before this.
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, AsciiBox_Run},
        {Screen_GetDrawEvent(), AsciiBox_Draw},
        {QTASK_EVENT_DELETE, AsciiBox_Delete},
        {QTASK_EVENT_CREATE, AsciiBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), AsciiBox_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), MenuWindow_InitData},
        {MenuWindow_GetChangeDataEvent(), MenuWindow_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), AsciiBox_SetSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), AsciiBox_ClearSymbols},
        {MenuWindow_GetChangeLanguageEvent(), AsciiBox_ChangeLanguage},
    };
    const TaskTypeDesc tDesc = {"AsciiBox", (int32)sizeof(AsciiBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &textboxes.ptAsciiParams};
    textboxes.eAscii = TaskTypeDesc_Register(&tDesc);
}

void AsciiBox_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&textboxes.eAscii);
}

void TypeWriterBox_RegisterTaskType(void) {
    // The credits must be in place before a box is created, since its create handler takes the
    // table and sizes pazShown by it.
    TypeWriterBox_BuildCredits();
    static const ParamField atFields[] = {
        PARAM_FIELD("Width", Int32, MenuWindow, nWidth, PARAM_FLAG_FILE),
        PARAM_FIELD("Height", Int32, MenuWindow, nHeight, PARAM_FLAG_FILE),
    };
    const QTaskHandlerRow atHandlers[] = {
        {QTASK_EVENT_RUN, TypeWriterBox_Run},
        {Screen_GetDrawEvent(), TypeWriterBox_Draw},
        {QTASK_EVENT_DELETE, TypeWriterBox_Delete},
        {QTASK_EVENT_CREATE, TypeWriterBox_Create},
        {TaskParams_GetUpdateInternalDataEvent(), TypeWriterBox_UpdateInternalData},
        {MenuWindow_GetInitDataEvent(), TypeWriterBox_InitData},
        {MenuWindow_GetChangeDataEvent(), TypeWriterBox_ChangeData},
        {TaskFiles_GetRegisterLevelScriptSymbolsEvent(), TypeWriterBox_SetSymbols},
        {TaskFiles_GetRemoveLevelScriptSymbolsEvent(), TypeWriterBox_ClearSymbols},
        {MenuWindow_GetChangeLanguageEvent(), TypeWriterBox_ChangeLanguage},
    };
    const TaskTypeDesc tDesc = {"TypeWriterBox", (int32)sizeof(TypeWriterBox), MenuWindow_GetTaskType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atHandlers), TASKFILES_SAVE_ALL,
                                &textboxes.ptTypeWriterParams};
    textboxes.eTypeWriter = TaskTypeDesc_Register(&tDesc);
}

void TypeWriterBox_UnregisterTaskType(void) {
    TaskTypeDesc_Unregister(&textboxes.eTypeWriter);
}
