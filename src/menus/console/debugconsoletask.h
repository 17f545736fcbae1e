// The in-game debug console: a full-screen text overlay drawn on top of every frame that shows
// output channels (app/debugconsole.h) in a tree of split windows and has a command line that runs
// console commands (app/console.h). Two task types: one DebugConsoleTask under the level task owns
// the screen grid of row texts, the colours, the command history and the key focus; its
// DebugConsoleWindow children form a binary tree (a window with two window children is split, a
// leaf shows one channel). Both are ordinary tasks with parameter lists, so the console, windows
// and history included, is saved as the object file "debugconsole.qsc" and restored from it at the
// next level load.
//
// Life cycle. DebugConsoleTask_Init and DebugConsoleWindow_RegisterTaskType at start-up (the first
// adds the frame-end drawing callback); DebugConsoleTask_Load at each level load; the console task
// is a singleton that the operations below act on (they do nothing without one). Main thread only.
#pragma once

#include "app/strbuf.h"
#include "base/qtypes.h"
#include "render/renderqueue.h"
#include "task/qtask.h"

struct Font;
struct ScreenText;

#define DEBUGCONSOLE_FONT "LOCAL:debug.fnt"
#define DEBUGCONSOLE_FILE "LOCAL:debugconsole.qsc"
#define DEBUGCONSOLE_HISTORY_SLOTS 32    // the parameter array; one slot stays free
#define DEBUGCONSOLE_HISTORY_MAX 31      // distinct commands kept, oldest dropped first
#define DEBUGCONSOLE_LINE_MAX 127        // characters of a command line that runs
#define DEBUGCONSOLE_CLOSE_TICKS 5
#define DEBUGCONSOLE_KEY_ESCAPE 1
#define DEBUGCONSOLE_KEY_UP 200
#define DEBUGCONSOLE_KEY_LEFT 203
#define DEBUGCONSOLE_KEY_RIGHT 205
#define DEBUGCONSOLE_KEY_DOWN 208
#define DEBUGCONSOLE_KEY_DELETE 211

struct DebugConsoleTask {
    QTask tQTask;
    char zFontName[256];
    int32 isNoTitleBar;   // title bars are never shown
    int32 isEscapeHeld;   // the console closed with Escape and the key is still down
    int32 isMaximised;
    uint8 isAutoSave, isSave, isVisible, isActive;  // "AutoSave", "Save", "Visible", "Console active"
    RenderView tView;     // full screen, one node list
    int32 nCloseCountdown;
    int32 isActiveWindowSet;
    int32 nColumns, nRows;
    ScreenText** aptRowText;  // nRows
    char** apzRowBuffer;      // nRows buffers of nColumns + 1 characters
    int32 nConsoleId;         // "Debug console %d"
    float avBackground[3], avCursor[3], avFont[3];
    float vBackgroundAlpha;
    QReference* ptActiveWindow;
    int32 nKeyFocus;          // 0: none
    int64 nLastActivity;      // milliseconds
    float vTitlebarLifetime;  // seconds
    char* azHistory[DEBUGCONSOLE_HISTORY_SLOTS];  // oldest first
    int32 nHistoryItems;
    int32 nCloseKey;          // DirectInput key code that closes besides Escape
    Font* ptFont;
    uint32 nFontGeneration;   // the font cache's generation the grid was built in
};

struct DebugConsoleWindow {
    QTask tQTask;
    uint8 isVerticalSplit;  // split: 1 children side by side, 0 one above the other
    uint8 isSplitWindow;    // "Split window" push button
    uint8 isCommandLine;
    uint8 nUnused;
    int32 nShownId;         // the channel shown
    int32 isKilled;         // deletes itself at its next tick
    int32 nSplitPosition;   // offset of the split from the middle, rows or columns
    int32 nConsoleId;       // the channel requested
    int32 isPrevActive, isActive;
    StrBuf tStaging;        // one character being inserted
    StrBuf tCommandLine;
    int64 nLastKeyTime;
    int32 nCursor;          // in the command line
    int32 nHistoryIndex;    // -1: not browsing the history
};

// The cursor of the active window, filled while the tree is laid out.
struct DebugConsoleCursor {
    int32 nX, nY, nWidth, nHeight;  // the active window's region
    int32 isVisible;
    int32 nColumn, nRow;
};

// The data of "DrawConsoleWindow": the region a window gets of the row buffers. Writes outside the
// grid (nGridColumns x nGridRows) are dropped.
struct DebugConsoleLayout {
    char** apzRows;
    int32 nGridColumns, nGridRows;
    int32 nX, nY, nWidth, nHeight;
    int32 isTitle;
    int32 isConsoleActive;
    int32 isMaximised;
    QTask* ptActive;
    DebugConsoleCursor* ptCursor;
};

void DebugConsoleTask_Init(void);
void DebugConsoleTask_Exit(void);
void DebugConsoleWindow_RegisterTaskType(void);
void DebugConsoleWindow_UnregisterTaskType(void);
uint16 DebugConsoleTask_GetType(void);
uint16 DebugConsoleWindow_GetType(void);
uint16 DebugConsoleTask_GetDrawEvent(void);       // "DrawConsoleWindow"
uint16 DebugConsoleTask_GetKeystrokeEvent(void);  // "HandleConsoleKeystroke"

// Runs "debugconsole.qsc" under ptParent when it exists, else a new console with one window; then
// "UpdateInternalData" on the console and its windows. The console task, or null.
QTask* DebugConsoleTask_Load(QTask* ptParent);
// A new console task under ptParent (with one window when isDefaultWindow).
QTask* DebugConsoleTask_New(QTask* ptParent, int isDefaultWindow);
// The console task, or null.
DebugConsoleTask* DebugConsoleTask_Get(void);

void DebugConsoleTask_SetActiveWindow(QTask* ptWindow);
QTask* DebugConsoleTask_GetActiveWindow(void);
// Splits the active window (or makes the first one) and shows the channel in the new half.
void DebugConsoleTask_ShowChannel(int isVertical, int32 nConsoleId);
// The first leaf window, in tree order, that shows the channel; null when none does.
QTask* DebugConsoleTask_FindWindow(int32 nConsoleId);
void DebugConsoleTask_SetVisible(int isVisible);
int DebugConsoleTask_GetVisible(void);
void DebugConsoleTask_SetActive(int isActive);
int DebugConsoleTask_GetActive(void);
void DebugConsoleTask_SetMaximised(int isMaximised);
int DebugConsoleTask_GetMaximised(void);
void DebugConsoleTask_SetCloseKey(int32 nKey);
int32 DebugConsoleTask_GetCloseKey(void);
// The player's console key: shows the channel in a window (found or made), opens the console
// maximised, and makes nKey close it again.
void DebugConsoleTask_Open(int32 nConsoleId, int32 nKey);
// 1 while a console exists and has the keyboard (the text-input queue's question).
int DebugConsoleTask_IsConsoleActive(void);

void DebugConsoleTask_AddHistory(const char* zText);
int32 DebugConsoleTask_GetHistoryCount(void);
const char* DebugConsoleTask_GetHistoryEntry(int32 nIndex);  // "" out of range

// Adds (1) or removes (0) the window commands "list", "setid", "splitv", "split", "kill", "shrink",
// "grow" and "z" in the global command list; the console adds them when it opens.
void DebugConsoleWindow_SetCommands(int isOn);

// The frame-end drawing (the display calls it once per drawn frame).
void DebugConsoleTask_Draw(void);
