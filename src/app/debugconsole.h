// Output channels: the game program's diagnostic text goes into numbered channels, in-memory lists
// of lines with a cursor, like a terminal's scroll-back. A module creates its channel when it
// registers, makes it the active channel around its prints (DebugConsole_Push, DebugConsole_Printf,
// DebugConsole_Pop) and the debug console windows and the telnet server show or capture it. Main
// thread only. A full channel recycles its oldest line, so steady logging does not allocate.
#pragma once

#include <cstdarg>

#include "app/strbuf.h"
#include "base/list.h"

// Receives every printed text of a channel before it is stored.
typedef void (*DebugConsoleHook)(const char* zText, void* pxUser);

// One line: no line feeds stored, not zero-terminated.
struct DebugConsoleLine {
    Node tNode;
    StrBuf tText;
};

struct DebugConsole {
    Node tNode;  // in the channel list, in creation order
    List tLines;  // DebugConsoleLine, oldest first
    StrBuf tScratch;
    int32 nId;
    DebugConsoleHook pfHook;
    void* pxHookUser;
    int32 nLineCount;
    int32 nMaxLines;  // -1 unlimited; 0 stores nothing (only the hook sees the text)
    int32 nCursorColumn;
    int32 nCursorRow;
    char zName[64];
    // The line at the cursor row, remembered so that printing does not walk the list: valid while
    // nCursorLineRow equals nCursorRow.
    DebugConsoleLine* ptCursorLine;
    int32 nCursorLineRow;
};

#define DEBUGCONSOLE_MAX_LINES 100  // every channel of the game
#define DEBUGCONSOLE_STACK_SLOTS 16  // slots 1 to 15 hold the active stack's entries
#define DEBUGCONSOLE_PRINTF_SIZE 1024

// Creates the channel list and "Default" (ID 1, pushed, so the stack's depth is 1), and frees it.
void DebugConsole_Init(void);
void DebugConsole_Exit(void);

int32 DebugConsole_Alloc(const char* zName, int32 nMaxLines);
// Fatal for an unknown ID or one that is anywhere on the active stack.
void DebugConsole_DeAlloc(int32 nId);
// Pushes an ID on the active stack (none is active when no channel has it; -1 stands for a
// context without a command console); Pop makes the entry below active again.
void DebugConsole_Push(int32 nId);
void DebugConsole_Pop(void);
int32 DebugConsole_GetActiveId(void);  // -1 with an empty stack
DebugConsole* DebugConsole_GetActive(void);

// Prints into the active channel (nothing without one): CR restarts the line, backspace removes
// the character before the cursor, LF goes to the next line (scrolling a full channel). Returns
// the cursor column.
int32 DebugConsole_Print(const char* zText);
void DebugConsole_Printf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
void DebugConsole_VPrintf(const char* zFormat, va_list tArgs);

// Frees (isFree) or empties every line of a channel; the cursor goes to (0, 0).
void DebugConsole_Clear(int32 nId, int isFree);
int DebugConsole_Exists(int32 nId);
DebugConsole* DebugConsole_Find(int32 nId);
int32 DebugConsole_FirstId(void);      // -1 when there is none
int32 DebugConsole_NextId(int32 nId);  // -1 after the last
const char* DebugConsole_GetName(void);
int32 DebugConsole_GetLineCount(void);
// The line of that index; with isCreate, missing lines up to it are appended first as far as the
// channel's maximum allows (null when it does not).
DebugConsoleLine* DebugConsole_GetLine(int32 nId, int32 nIndex, int isCreate);
void DebugConsole_SetHook(DebugConsoleHook pfHook, void* pxUser);
void DebugConsole_ClearHook(void);
int32 DebugConsole_GetDefaultId(void);
