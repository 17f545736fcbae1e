// The output channels: lists of lines with a cursor that modules print into after pushing their
// channel (the info channels, the telnet server, the camera cube's report). Printing does not
// walk the list for each piece: the cursor's line is remembered; a bounded channel at its maximum
// recycles its oldest line, so it never holds more than nMaxLines lines.
#include "app/debugconsole.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"

// Keeps one list of channels and a stack of channel IDs, and sends printed text to the channel on
// top of that stack. Push and Pop look the ID up and keep the result as the active pointer, which
// printing, hooks and the name and count queries use directly. Print cuts text at control
// characters, writes each piece at the cursor and moves the cursor on. Init must run before any
// other call, and each Push needs its Pop, because a channel still on the stack cannot be
// deallocated.
static struct {
    List tChannels;
    DebugConsole* ptActive;
    int32 nDepth;
    int32 anStack[DEBUGCONSOLE_STACK_SLOTS];
    int32 nNextId;
    int32 nDefaultId;
} debugconsole = {};

// The casts here and below hold only while tNode is the first member of both structures.
static DebugConsole* DebugConsole_FromNode(Node* ptNode) { return reinterpret_cast<DebugConsole*>(ptNode); }
static DebugConsoleLine* DebugConsole_LineFromNode(Node* ptNode) { return reinterpret_cast<DebugConsoleLine*>(ptNode); }

void DebugConsole_Init(void) {
    List_Init(&debugconsole.tChannels);
    debugconsole.ptActive = nullptr;
    debugconsole.nDepth = 0;
    debugconsole.nNextId = 1;
    debugconsole.nDefaultId = DebugConsole_Alloc("Default", DEBUGCONSOLE_MAX_LINES);
    DebugConsole_Push(debugconsole.nDefaultId);
}

void DebugConsole_Exit(void) {
    // Undoes the push made by DebugConsole_Init. With the default channel still on the stack, the
    // deallocation below would be refused as fatal, so other users must have popped their entries
    // by now.
    DebugConsole_Pop();
    DebugConsole_DeAlloc(debugconsole.nDefaultId);
}

int32 DebugConsole_Alloc(const char* zName, int32 nMaxLines) {
    DebugConsole* ptConsole = static_cast<DebugConsole*>(Mem_Alloc(sizeof(DebugConsole), 8, __FILE__, __LINE__));
    // Zeroing puts the cursor at (0, 0) with no hook and no remembered line.
    memset(ptConsole, 0, sizeof(*ptConsole));
    List_Init(&ptConsole->tLines);
    StrBuf_Init(&ptConsole->tScratch);
    ptConsole->nMaxLines = nMaxLines;
    snprintf(ptConsole->zName, sizeof(ptConsole->zName), "%s", zName ? zName : "");
    // IDs count up from 1 and a freed one is not handed out again, so a stale ID finds no channel
    // rather than a newer one.
    ptConsole->nId = debugconsole.nNextId++;
    List_AddTail(&debugconsole.tChannels, &ptConsole->tNode);
    return ptConsole->nId;
}

DebugConsole* DebugConsole_Find(int32 nId) {
    for (Node* ptNode = List_First(&debugconsole.tChannels); ptNode; ptNode = List_Next(ptNode)) {
        if (DebugConsole_FromNode(ptNode)->nId == nId) return DebugConsole_FromNode(ptNode);
    }
    return nullptr;
}

// Leaves ptCursorLine pointing at freed memory: a caller that keeps the channel must reset it, as
// DebugConsole_Clear does.
static void DebugConsole_FreeLines(DebugConsole* ptConsole) {
    while (Node* ptNode = List_RemoveHead(&ptConsole->tLines)) {
        DebugConsoleLine* ptLine = DebugConsole_LineFromNode(ptNode);
        StrBuf_Free(&ptLine->tText);
        Mem_Free(ptLine);
    }
    ptConsole->nLineCount = 0;
}

void DebugConsole_DeAlloc(int32 nId) {
    DebugConsole* ptConsole = DebugConsole_Find(nId);
    if (!ptConsole) {
        Error_Fatal("DebugConsole_DeAlloc() : Cannot find console ID: %d", nId);
        return;
    }
    // The whole stack is searched, not just its top: a later Pop would otherwise return to an ID
    // whose channel is gone, and ptActive could point at freed memory.
    for (int32 i = 1; i <= debugconsole.nDepth; i++) {
        if (debugconsole.anStack[i] == nId) {
            Error_Fatal("DebugConsole_DeAlloc() : Cannot deallocate active console.");
            return;
        }
    }
    DebugConsole_FreeLines(ptConsole);
    StrBuf_Free(&ptConsole->tScratch);
    List_Remove(&ptConsole->tNode);
    Mem_Free(ptConsole);
}

void DebugConsole_Push(int32 nId) {
    if (debugconsole.nDepth >= DEBUGCONSOLE_STACK_SLOTS - 1) {
        Error_Fatal("DebugConsole_Push() : Too many active consoles.");
        return;
    }
    // The increment comes first, so slot 0 stays unused and nDepth is the index of the top entry.
    // An ID without a channel still takes a slot, which keeps the matching Pop balanced.
    debugconsole.anStack[++debugconsole.nDepth] = nId;
    debugconsole.ptActive = DebugConsole_Find(nId);
}

void DebugConsole_Pop(void) {
    if (debugconsole.nDepth > 0) debugconsole.nDepth--;
    debugconsole.ptActive =
        debugconsole.nDepth > 0 ? DebugConsole_Find(debugconsole.anStack[debugconsole.nDepth]) : nullptr;
}

// Gives the pushed ID even when no channel has it, a case where DebugConsole_GetActive returns
// null.
int32 DebugConsole_GetActiveId(void) {
    return debugconsole.nDepth > 0 ? debugconsole.anStack[debugconsole.nDepth] : -1;
}

DebugConsole* DebugConsole_GetActive(void) { return debugconsole.ptActive; }

// Does not check the maximum; callers ask DebugConsole_HasRoom first.
static DebugConsoleLine* DebugConsole_NewLine(DebugConsole* ptConsole) {
    DebugConsoleLine* ptLine = static_cast<DebugConsoleLine*>(Mem_Alloc(sizeof(DebugConsoleLine), 8, __FILE__, __LINE__));
    StrBuf_Init(&ptLine->tText);
    List_AddTail(&ptConsole->tLines, &ptLine->tNode);
    ptConsole->nLineCount++;
    return ptLine;
}

static int DebugConsole_HasRoom(const DebugConsole* ptConsole) {
    return ptConsole->nMaxLines < 0 || ptConsole->nLineCount < ptConsole->nMaxLines;
}

static DebugConsoleLine* DebugConsole_LineOf(DebugConsole* ptConsole, int32 nIndex, int isCreate) {
    if (nIndex < 0) return nullptr;
    if (nIndex < ptConsole->nLineCount) {
        Node* ptNode = List_First(&ptConsole->tLines);
        for (int32 i = 0; i < nIndex; i++) ptNode = List_Next(ptNode);
        return DebugConsole_LineFromNode(ptNode);
    }
    if (!isCreate) return nullptr;
    DebugConsoleLine* ptLine = nullptr;
    while (ptConsole->nLineCount <= nIndex) {
        if (!DebugConsole_HasRoom(ptConsole)) return nullptr;
        ptLine = DebugConsole_NewLine(ptConsole);
    }
    return ptLine;
}

DebugConsoleLine* DebugConsole_GetLine(int32 nId, int32 nIndex, int isCreate) {
    DebugConsole* ptConsole = DebugConsole_Find(nId);
    return ptConsole ? DebugConsole_LineOf(ptConsole, nIndex, isCreate) : nullptr;
}

// Writes the piece over the line from the cursor column on (a gap before it filled with blanks).
static void DebugConsole_WritePiece(DebugConsole* ptConsole, DebugConsoleLine* ptLine, const char* pcPiece,
                                    uint32 nLength) {
    StrBuf_Set(&ptConsole->tScratch, nLength, pcPiece);
    if (!ptLine) return;
    // Whatever stood from the cursor on is dropped, not just overwritten: "abcdef", a carriage
    // return and "XY" leave "XY". This happens for an empty piece too.
    StrBuf_Truncate(&ptLine->tText, (uint32)ptConsole->nCursorColumn);
    StrBuf_Insert(&ptLine->tText, (uint32)ptConsole->nCursorColumn, &ptConsole->tScratch, 0, nLength);
}

// The line at the cursor row (created when missing and allowed).
static DebugConsoleLine* DebugConsole_CursorLine(DebugConsole* ptConsole) {
    // A remembered null does not count, so a line that could not be had is looked up again on the
    // next print.
    if (ptConsole->ptCursorLine && ptConsole->nCursorLineRow == ptConsole->nCursorRow) return ptConsole->ptCursorLine;
    ptConsole->ptCursorLine = DebugConsole_LineOf(ptConsole, ptConsole->nCursorRow, 1);
    ptConsole->nCursorLineRow = ptConsole->nCursorRow;
    return ptConsole->ptCursorLine;
}

// Set nCursorRow before calling this, since the row is stored as the key that makes the remembered
// line valid.
static DebugConsoleLine* DebugConsole_SetCursorLine(DebugConsole* ptConsole, DebugConsoleLine* ptLine) {
    ptConsole->ptCursorLine = ptLine;
    ptConsole->nCursorLineRow = ptConsole->nCursorRow;
    return ptLine;
}

// The line feed: the next line, or, when the channel may not grow, its oldest line recycled at the
// end.
static DebugConsoleLine* DebugConsole_LineFeed(DebugConsole* ptConsole, DebugConsoleLine* ptLine) {
    ptConsole->nCursorColumn = 0;
    Node* ptNext = ptLine ? List_Next(&ptLine->tNode) : nullptr;
    // A following line exists after a clear that kept the lines, for example; it is reused before
    // anything is appended.
    if (ptNext) {
        ptConsole->nCursorRow++;
        return DebugConsole_SetCursorLine(ptConsole, DebugConsole_LineFromNode(ptNext));
    }
    // On the last line the new one is appended directly, without the walk by index that
    // DebugConsole_LineOf makes.
    if (ptLine && ptConsole->nCursorRow == ptConsole->nLineCount - 1 && DebugConsole_HasRoom(ptConsole)) {
        ptConsole->nCursorRow++;
        return DebugConsole_SetCursorLine(ptConsole, DebugConsole_NewLine(ptConsole));
    }
    if (!ptLine) {
        ptLine = DebugConsole_LineOf(ptConsole, ptConsole->nCursorRow + 1, 1);
        if (ptLine) {
            ptConsole->nCursorRow++;
            return DebugConsole_SetCursorLine(ptConsole, ptLine);
        }
    }
    Node* ptOldest = List_RemoveHead(&ptConsole->tLines);
    if (!ptOldest) return nullptr;  // a channel of no lines at all
    ptLine = DebugConsole_LineFromNode(ptOldest);
    // Only the length is reset, so the line's text buffer is kept for the next text.
    ptLine->tText.nLength = 0;
    List_AddTail(&ptConsole->tLines, &ptLine->tNode);
    ptConsole->nCursorRow = ptConsole->nLineCount - 1;
    // The row may be the same as before while the line is another one, so the remembered pointer
    // must be replaced here.
    return DebugConsole_SetCursorLine(ptConsole, ptLine);
}

int32 DebugConsole_Print(const char* zText) {
    DebugConsole* ptConsole = debugconsole.ptActive;
    if (!ptConsole || !zText) return 0;
    // The hook gets the whole text, control characters included, even if the channel stores
    // nothing. It must not print into this same channel, or it would be called again without end.
    if (ptConsole->pfHook) ptConsole->pfHook(zText, ptConsole->pxHookUser);
    if (ptConsole->nMaxLines == 0) return ptConsole->nCursorColumn;
    DebugConsoleLine* ptLine = DebugConsole_CursorLine(ptConsole);
    const char* pcPiece = zText;
    // The loop ends at the terminating zero, which is handled like a control character so that the
    // last piece gets written. "abc\n" on a fresh channel leaves two lines, the second empty, and
    // returns 0.
    for (const char* pc = zText;; pc++) {
        char c = *pc;
        if (c != 0 && c != '\b' && c != '\n' && c != '\r') continue;
        uint32 nLength = (uint32)(pc - pcPiece);
        DebugConsole_WritePiece(ptConsole, ptLine, pcPiece, nLength);
        pcPiece = pc + 1;
        if (c == 0) {
            ptConsole->nCursorColumn += (int32)nLength;
            return ptConsole->nCursorColumn;
        }
        if (c == '\b') {
            // For "ab\bc" the column goes to 2, then back to 1 as "b" is removed, and "c" lands at
            // column 1: the line reads "ac". At column 0 a backspace does nothing and does not go
            // back to the previous line.
            ptConsole->nCursorColumn += (int32)nLength;
            if (ptConsole->nCursorColumn > 0) {
                ptConsole->nCursorColumn--;
                if (ptLine) StrBuf_Remove(&ptLine->tText, (uint32)ptConsole->nCursorColumn, 1);
            }
        } else if (c == '\r') {
            ptConsole->nCursorColumn = 0;
        } else {
            ptLine = DebugConsole_LineFeed(ptConsole, ptLine);
        }
    }
}

void DebugConsole_VPrintf(const char* zFormat, va_list tArgs) {
    char zBuffer[DEBUGCONSOLE_PRINTF_SIZE];
    // Text beyond 1023 characters is cut off.
    vsnprintf(zBuffer, sizeof(zBuffer), zFormat, tArgs);
    DebugConsole_Print(zBuffer);
}

void DebugConsole_Printf(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    DebugConsole_VPrintf(zFormat, tArgs);
    va_end(tArgs);
}

void DebugConsole_Clear(int32 nId, int isFree) {
    DebugConsole* ptConsole = DebugConsole_Find(nId);
    if (!ptConsole) return;
    if (isFree) {
        DebugConsole_FreeLines(ptConsole);
    } else {
        // The lines stay in the list and in nLineCount with length 0, and later prints fill them
        // again from the top.
        for (Node* ptNode = List_First(&ptConsole->tLines); ptNode; ptNode = List_Next(ptNode))
            DebugConsole_LineFromNode(ptNode)->tText.nLength = 0;
    }
    ptConsole->nCursorColumn = 0;
    ptConsole->nCursorRow = 0;
    // Needed although the row is reset: if the remembered row was already 0, it would still match
    // and printing would use a freed line.
    ptConsole->ptCursorLine = nullptr;
}

int DebugConsole_Exists(int32 nId) { return DebugConsole_Find(nId) != nullptr; }

int32 DebugConsole_FirstId(void) {
    Node* ptNode = List_First(&debugconsole.tChannels);
    return ptNode ? DebugConsole_FromNode(ptNode)->nId : -1;
}

// An unknown ID also gives -1, so a loop that deallocates channels must fetch the next ID before
// freeing the current one.
int32 DebugConsole_NextId(int32 nId) {
    DebugConsole* ptConsole = DebugConsole_Find(nId);
    Node* ptNode = ptConsole ? List_Next(&ptConsole->tNode) : nullptr;
    return ptNode ? DebugConsole_FromNode(ptNode)->nId : -1;
}

const char* DebugConsole_GetName(void) { return debugconsole.ptActive ? debugconsole.ptActive->zName : ""; }

int32 DebugConsole_GetLineCount(void) { return debugconsole.ptActive ? debugconsole.ptActive->nLineCount : 0; }

// Applies to the active channel, so push the channel first. A channel has one hook, and a new one
// replaces it.
void DebugConsole_SetHook(DebugConsoleHook pfHook, void* pxUser) {
    if (!debugconsole.ptActive) return;
    debugconsole.ptActive->pfHook = pfHook;
    debugconsole.ptActive->pxHookUser = pxUser;
}

void DebugConsole_ClearHook(void) { DebugConsole_SetHook(nullptr, nullptr); }

int32 DebugConsole_GetDefaultId(void) { return debugconsole.nDefaultId; }
