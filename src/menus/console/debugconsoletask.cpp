// The debug console's two task types: the console task (screen grid, colours, history, key focus,
// the frame-end drawing) and its windows (a binary tree of splits whose leaves show one channel
// each and carry a command line). The console is a singleton held by a weak reference; every
// write into the row buffers is clipped to the grid, whatever region a window was given.
#include "menus/console/debugconsoletask.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/appslots.h"
#include "app/console.h"
#include "app/debugconsole.h"
#include "app/input.h"
#include "app/scriptdebug.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/tasktypedesc.h"
#include "app/textgrid.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "base/resource.h"
#include "game/gameslots.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screentext.h"

// The two times work together: Run restarts nLastKeyTime once more than 500 ms have passed since
// it, and Draw shows the cursor while less than 250 ms have. After a key at time 0 the cursor is
// on up to 249, off from 250 to 500, and on again from the next tick.
#define DEBUGCONSOLE_BLINK_MS 500
#define DEBUGCONSOLE_CURSOR_MS 250
#define DEBUGCONSOLE_HISTORY_NONE (-1)

// State shared by both task types. The type and event numbers are filled in at registration, so
// nothing here can make or recognise a window before then.
static struct {
    uint16 eConsoleType, eWindowType;
    uint16 eDrawEvent, eKeystrokeEvent;
    ParamList* ptConsoleList;
    ParamList* ptWindowList;
    // A weak reference: the reference can outlive its console, and pxObject is then null.
    // DebugConsoleTask_Get tests both.
    QTaskRef* ptConsole;            // the singleton
    // Raised by DebugConsoleTask_New just around QTask_New and taken back by the create handler. A
    // console made by a script finds it at 0, so the windows from its file are not joined by an
    // extra one.
    int isCreateDefaultWindow;      // the next console made gets one window
    int32 nNextNumber;              // of the channel "Debug console %d"
    // Remembers whether the window commands are registered, so DebugConsoleWindow_SetCommands can
    // be called every tick and act on a change alone.
    int isCommandsOn;
    // A plain pointer, set just while RunLine executes its line. The window's delete handler
    // clears it if that window goes away meanwhile.
    QTask* ptExecuting;             // the window whose command line runs
} debugconsoletask;

// The cast relies on the QTask being the first member of the record, so tQTask has to stay at
// offset 0 in both task types.
static DebugConsoleTask* DebugConsoleTask_From(QTask* ptQTask) { return reinterpret_cast<DebugConsoleTask*>(ptQTask); }
static DebugConsoleWindow* DebugConsoleWindow_From(QTask* ptQTask) {
    return reinterpret_cast<DebugConsoleWindow*>(ptQTask);
}

// Null before a console is made and after it has gone. Nearly every operation below starts here
// and quietly does nothing, or returns 0, on null.
DebugConsoleTask* DebugConsoleTask_Get(void) {
    QTaskRef* ptRef = debugconsoletask.ptConsole;
    return ptRef && ptRef->pxObject ? static_cast<DebugConsoleTask*>(ptRef->pxObject) : nullptr;
}

uint16 DebugConsoleTask_GetType(void) { return debugconsoletask.eConsoleType; }
uint16 DebugConsoleWindow_GetType(void) { return debugconsoletask.eWindowType; }
uint16 DebugConsoleTask_GetDrawEvent(void) { return debugconsoletask.eDrawEvent; }
uint16 DebugConsoleTask_GetKeystrokeEvent(void) { return debugconsoletask.eKeystrokeEvent; }

/*
==============================================================================
WINDOW TREE
==============================================================================
*/
// Only window children count: any other task under the console or a window is skipped by the walks.
static int DebugConsoleWindow_Is(QTask* ptQTask) {
    // Accepts null, so callers can pass the parent of a window without testing it; a root window
    // is one whose parent is not a window.
    return ptQTask && QTask_GetType(ptQTask) == debugconsoletask.eWindowType;
}

static QTask* DebugConsoleWindow_FirstChild(QTask* ptQTask) {
    return QTask_GetFirstChildOfType(ptQTask, debugconsoletask.eWindowType);
}

// The two window children of a split window (null when it has fewer than two).
static int DebugConsoleWindow_Halves(QTask* ptQTask, QTask** pptFirst, QTask** pptSecond) {
    *pptFirst = DebugConsoleWindow_FirstChild(ptQTask);
    *pptSecond = *pptFirst ? QTask_GetNextSiblingOfType(*pptFirst, debugconsoletask.eWindowType) : nullptr;
    // A window with a single window child has pptFirst set but still counts as a leaf; callers
    // must go by the return value. Window children past the second are not reported.
    return *pptSecond != nullptr;
}

static int DebugConsoleWindow_IsSplit(QTask* ptQTask) {
    QTask *ptFirst, *ptSecond;
    return DebugConsoleWindow_Halves(ptQTask, &ptFirst, &ptSecond);
}

// Both channel ids are set together, over the default the create handler gives. If they differed,
// UpdateInternalData would take the difference for an edit waiting to be accepted.
static QTask* DebugConsoleWindow_New(QTask* ptParent, int32 nConsoleId) {
    QTask* ptQTask = QTask_New(ptParent, debugconsoletask.eWindowType, nullptr, __FILE__, __LINE__);
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    ptWindow->nShownId = nConsoleId;
    ptWindow->nConsoleId = nConsoleId;
    return ptQTask;
}

// Two children showing the window's channel; the window's own split direction is set by the caller.
static void DebugConsoleWindow_Split(QTask* ptQTask) {
    // Both halves start on the channel of the window being split, so the picture stays the same
    // until one of them is changed.
    int32 nId = DebugConsoleWindow_From(ptQTask)->nShownId;
    DebugConsoleWindow_New(ptQTask, nId);
    DebugConsoleWindow_New(ptQTask, nId);
}

// Down through first (isFirst) or second children while a window is split.
static QTask* DebugConsoleWindow_Descend(QTask* ptQTask, int isFirst) {
    // Null gives null, and a window that is no split is returned as it is, so the result is a leaf
    // or null.
    QTask *ptFirst, *ptSecond;
    while (ptQTask && DebugConsoleWindow_Halves(ptQTask, &ptFirst, &ptSecond)) ptQTask = isFirst ? ptFirst : ptSecond;
    return ptQTask;
}

// The next (isNext) or previous leaf of a window; the window itself at the ends of the tree.
static QTask* DebugConsoleWindow_Step(QTask* ptQTask, int isNext) {
    // Climbs until the window lies in the half that has a neighbour in the wanted direction, then
    // goes down the other half. In a tree A(B, C(D, E)) the next of B is D and the next of D is E.
    // The previous of D climbs past C, where D is first, to A, and gives B.
    for (QTask* ptChild = ptQTask; DebugConsoleWindow_Is(QTask_GetParent(ptChild));
         ptChild = QTask_GetParent(ptChild)) {
        QTask *ptFirst, *ptSecond;
        // A parent with one window child has no other half to step into, so the climb goes on from
        // that parent.
        if (!DebugConsoleWindow_Halves(QTask_GetParent(ptChild), &ptFirst, &ptSecond)) continue;
        // Going forward enters the second half at its first leaf; going back enters the first half
        // at its last leaf. That makes the two directions exact opposites.
        if (isNext && ptChild == ptFirst) return DebugConsoleWindow_Descend(ptSecond, 1);
        if (!isNext && ptChild == ptSecond) return DebugConsoleWindow_Descend(ptFirst, 0);
    }
    return ptQTask;
}

static QTask* DebugConsoleWindow_FindLeaf(QTask* ptQTask, int32 nConsoleId) {
    QTask *ptFirst, *ptSecond;
    // Only leaves are compared, by the channel they show and not by an edited id still waiting for
    // UpdateInternalData. First halves are searched first, so when several leaves show the channel
    // the earliest in Step order wins.
    if (!DebugConsoleWindow_Halves(ptQTask, &ptFirst, &ptSecond))
        return DebugConsoleWindow_From(ptQTask)->nShownId == nConsoleId ? ptQTask : nullptr;
    QTask* ptFound = DebugConsoleWindow_FindLeaf(ptFirst, nConsoleId);
    return ptFound ? ptFound : DebugConsoleWindow_FindLeaf(ptSecond, nConsoleId);
}

/*
==============================================================================
CONSOLE OPERATIONS
==============================================================================
*/
QTask* DebugConsoleTask_GetActiveWindow(void) {
    // Also null when the window has been deleted since it was chosen. Run then picks a leaf again
    // at the next tick on which the console is visible or active.
    DebugConsoleTask* ptConsole = DebugConsoleTask_Get();
    if (!ptConsole || !ptConsole->ptActiveWindow) return nullptr;
    return static_cast<QTask*>(ptConsole->ptActiveWindow->pxObject);
}

// Takes over from the previous window by replacing the weak reference; null leaves no active
// window. It also ends the maximised state, so a caller who wants the window maximised must set
// that afterwards, as DebugConsoleTask_Open does.
void DebugConsoleTask_SetActiveWindow(QTask* ptWindow) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_Get();
    if (!ptConsole) return;
    QReference_DeleteAndClear(&ptConsole->ptActiveWindow, &QTask_tQTaskRefMemPool);
    if (ptWindow) ptConsole->ptActiveWindow = QTaskRef_New(ptWindow, __FILE__, __LINE__);
    ptConsole->isActiveWindowSet = 1;
    ptConsole->isMaximised = 0;
}

// Brings a channel up in a new leaf. The active window is split, or the first leaf if none is
// active: the first half takes the channel and the second keeps the old one. With no window at all
// the new one becomes the root.
void DebugConsoleTask_ShowChannel(int isVertical, int32 nConsoleId) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_Get();
    if (!ptConsole) return;
    QTask* ptWindow = DebugConsoleTask_GetActiveWindow();
    if (!ptWindow) ptWindow = DebugConsoleWindow_Descend(DebugConsoleWindow_FirstChild(&ptConsole->tQTask), 1);
    QTask* ptTaken;
    if (!ptWindow) {
        ptTaken = DebugConsoleWindow_New(&ptConsole->tQTask, nConsoleId);
    } else {
        DebugConsoleWindow_Split(ptWindow);
        DebugConsoleWindow_From(ptWindow)->isVerticalSplit = (uint8)(isVertical != 0);
        ptTaken = DebugConsoleWindow_FirstChild(ptWindow);
    }
    DebugConsoleTask_SetActiveWindow(ptTaken);
    // After a split the first half still has the old channel from its parent, so both ids are
    // replaced here. For a new root window they already hold this value.
    DebugConsoleWindow_From(ptTaken)->nShownId = nConsoleId;
    DebugConsoleWindow_From(ptTaken)->nConsoleId = nConsoleId;
}

// Null without a console, without windows, or when no leaf shows the channel;
// DebugConsoleTask_Open then makes a window for it.
QTask* DebugConsoleTask_FindWindow(int32 nConsoleId) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_Get();
    QTask* ptRoot = ptConsole ? DebugConsoleWindow_FirstChild(&ptConsole->tQTask) : nullptr;
    return ptRoot ? DebugConsoleWindow_FindLeaf(ptRoot, nConsoleId) : nullptr;
}

// The setters from here on do nothing without a console, and the getters return 0.
void DebugConsoleTask_SetVisible(int isVisible) {
    if (DebugConsoleTask* pt = DebugConsoleTask_Get()) pt->isVisible = (uint8)(isVisible != 0);
}
int DebugConsoleTask_GetVisible(void) {
    DebugConsoleTask* pt = DebugConsoleTask_Get();
    return pt ? pt->isVisible : 0;
}
// Only the flag changes here. The key focus and the window commands follow in
// DebugConsoleTask_Run, so they lag behind until the console's next tick.
void DebugConsoleTask_SetActive(int isActive) {
    if (DebugConsoleTask* pt = DebugConsoleTask_Get()) pt->isActive = (uint8)(isActive != 0);
}
int DebugConsoleTask_GetActive(void) {
    DebugConsoleTask* pt = DebugConsoleTask_Get();
    return pt ? pt->isActive : 0;
}
// The flag belongs to the console and not to a window: whichever leaf is active fills the grid
// while it is set.
void DebugConsoleTask_SetMaximised(int isMaximised) {
    if (DebugConsoleTask* pt = DebugConsoleTask_Get()) pt->isMaximised = isMaximised != 0;
}
int DebugConsoleTask_GetMaximised(void) {
    DebugConsoleTask* pt = DebugConsoleTask_Get();
    return pt ? pt->isMaximised : 0;
}
// Run compares this with bits 8 to 15 of a key entry, the same place the DEBUGCONSOLE_KEY_ codes
// are read from.
void DebugConsoleTask_SetCloseKey(int32 nKey) {
    if (DebugConsoleTask* pt = DebugConsoleTask_Get()) pt->nCloseKey = nKey;
}
int32 DebugConsoleTask_GetCloseKey(void) {
    DebugConsoleTask* pt = DebugConsoleTask_Get();
    return pt ? pt->nCloseKey : 0;
}

int DebugConsoleTask_IsConsoleActive(void) { return DebugConsoleTask_GetActive(); }

// Uses a leaf that already shows the channel, or makes one. Maximising must come after the window
// is chosen, since DebugConsoleTask_SetActiveWindow clears it. From then on nKey closes the
// console, as Escape does.
void DebugConsoleTask_Open(int32 nConsoleId, int32 nKey) {
    if (!DebugConsoleTask_Get()) return;
    QTask* ptWindow = DebugConsoleTask_FindWindow(nConsoleId);
    if (ptWindow)
        DebugConsoleTask_SetActiveWindow(ptWindow);
    else
        DebugConsoleTask_ShowChannel(0, nConsoleId);
    DebugConsoleTask_SetVisible(1);
    DebugConsoleTask_SetActive(1);
    DebugConsoleTask_SetMaximised(1);
    DebugConsoleTask_SetCloseKey(nKey);
}

// An empty text counts as blank. The cast matters because isspace is undefined for negative
// values, which a plain char may hold.
static int DebugConsoleTask_IsBlank(const char* zText) {
    for (; *zText; zText++)
        if (!isspace((unsigned char)*zText)) return 0;
    return 1;
}

// The history runs from the oldest entry at 0 to the newest at nHistoryItems - 1, with no text
// twice among those added here. Blank lines are not kept. The console owns a copy of each text.
void DebugConsoleTask_AddHistory(const char* zText) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_Get();
    if (!ptConsole || !zText || DebugConsoleTask_IsBlank(zText)) return;
    char** az = ptConsole->azHistory;
    int32 n = ptConsole->nHistoryItems;
    for (int32 i = 0; i < n; i++) {
        if (!az[i] || strcmp(az[i], zText) != 0) continue;
        char* zSame = az[i];  // an equal entry becomes the newest
        // Only the pointers behind the match move. With a, b, c and a new b, i is 1 and n is 3:
        // one pointer moves down, b goes to slot 2, and the order is a, c, b. Nothing is allocated
        // and the count stays.
        memmove(&az[i], &az[i + 1], sizeof(char*) * (size_t)(n - 1 - i));
        az[n - 1] = zSame;
        return;
    }
    // A full history gives up its oldest entry. The rest move down by one and n drops, so the new
    // text lands in the last slot and the count is back at the maximum.
    if (n == DEBUGCONSOLE_HISTORY_MAX) {
        Mem_Free(az[0]);
        memmove(&az[0], &az[1], sizeof(char*) * (size_t)(n - 1));
        n--;
    }
    size_t nLength = strlen(zText);
    az[n] = static_cast<char*>(MEM_ALLOC((int32)nLength + 1, 1));
    memcpy(az[n], zText, nLength + 1);
    ptConsole->nHistoryItems = n + 1;
}

int32 DebugConsoleTask_GetHistoryCount(void) {
    DebugConsoleTask* pt = DebugConsoleTask_Get();
    return pt ? pt->nHistoryItems : 0;
}

// Never null: an index outside the history, or an empty slot, gives an empty text. The text still
// belongs to the history and can be freed by a later AddHistory or by loading, so it should be
// used at once.
const char* DebugConsoleTask_GetHistoryEntry(int32 nIndex) {
    DebugConsoleTask* pt = DebugConsoleTask_Get();
    if (!pt || nIndex < 0 || nIndex >= pt->nHistoryItems || !pt->azHistory[nIndex]) return "";
    return pt->azHistory[nIndex];
}

// A loaded count can be anything: it is bounded by the slots, and entries past it are dropped.
static void DebugConsoleTask_CheckHistory(DebugConsoleTask* ptConsole) {
    if (ptConsole->nHistoryItems < 0) ptConsole->nHistoryItems = 0;
    if (ptConsole->nHistoryItems > DEBUGCONSOLE_HISTORY_MAX) ptConsole->nHistoryItems = DEBUGCONSOLE_HISTORY_MAX;
    // The loop covers the slots from the count up to the size of the array, not just up to the
    // maximum. A loaded count of -3 becomes 0, so the texts in all slots are freed.
    for (int32 i = ptConsole->nHistoryItems; i < DEBUGCONSOLE_HISTORY_SLOTS; i++) {
        Mem_Free(ptConsole->azHistory[i]);
        ptConsole->azHistory[i] = nullptr;
    }
}

/*
==============================================================================
WINDOW COMMANDS
==============================================================================
*/
static DebugConsoleWindow* DebugConsoleWindow_Executing(void) {
    // Null when the command was not typed into a window, in which case the commands that act on a
    // window do nothing.
    return debugconsoletask.ptExecuting ? DebugConsoleWindow_From(debugconsoletask.ptExecuting) : nullptr;
}

// Clears whichever channel is active at the time. RunLine pushes the window's channel before it
// executes the line.
static void DebugConsoleWindow_CmdCls(int32, char**, void*) { DebugConsole_Clear(DebugConsole_GetActiveId(), 1); }

static void DebugConsoleWindow_CmdList(int32, char**, void*) {
    DebugConsole_Printf("\nID   Channel\n");
    for (int32 nId = DebugConsole_FirstId(); nId != -1; nId = DebugConsole_NextId(nId))
        DebugConsole_Printf("%-4d %s\n", nId, DebugConsole_Find(nId)->zName);
}

// The arguments include the command's own name, so a usable call has at least two. Text that is no
// number becomes 0 through atoi and is then tested as channel 0.
static void DebugConsoleWindow_CmdSetId(int32 nArgs, char** azArgs, void*) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_Executing();
    if (!ptWindow) return;
    if (nArgs < 2) {
        DebugConsole_Printf("Syntax error\n");
        return;
    }
    int32 nId = atoi(azArgs[1]);
    if (!DebugConsole_Exists(nId)) {
        DebugConsole_Printf("Invalid console ID\n");
        return;
    }
    // Setting both ids makes the change at once and leaves UpdateInternalData nothing to accept or
    // put back.
    ptWindow->nShownId = nId;
    ptWindow->nConsoleId = nId;
}

// Serves both split commands and tells them apart by the name in azArgs[0]. "splitv" puts the
// halves side by side, "split" puts one above the other.
static void DebugConsoleWindow_CmdSplit(int32, char** azArgs, void*) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_Executing();
    if (!ptWindow) return;
    // A window that is split already keeps its halves: a third child would be neither.
    if (DebugConsoleWindow_IsSplit(&ptWindow->tQTask)) return;
    DebugConsoleWindow_Split(&ptWindow->tQTask);
    ptWindow->isVerticalSplit = strcmp(azArgs[0], "splitv") == 0;
}

// Killing a window removes both halves of its parent, the sibling included, and the parent becomes
// a leaf again with its own channel. The halves are only marked here, because one of them is still
// running this command; each deletes itself in its own Run.
static void DebugConsoleWindow_CmdKill(int32, char**, void*) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_Executing();
    if (!ptWindow) return;
    QTask* ptParent = QTask_GetParent(&ptWindow->tQTask);
    if (!DebugConsoleWindow_Is(ptParent)) {
        DebugConsole_Printf("Can't kill root window.\n");
        return;
    }
    // A later split of the parent then starts in the middle again instead of at the old offset.
    DebugConsoleWindow_From(ptParent)->nSplitPosition = 0;
    DebugConsoleTask_SetActiveWindow(ptParent);
    for (QTask* pt = DebugConsoleWindow_FirstChild(ptParent); pt;
         pt = QTask_GetNextSiblingOfType(pt, debugconsoletask.eWindowType))
        DebugConsoleWindow_From(pt)->isKilled = 1;
}

// "grow" counts up and "shrink" down, by 1 or by the number given, so "grow 3" is a step of 3 and
// "shrink 3" one of -3. Text that is no number makes the step 0.
static void DebugConsoleWindow_CmdResize(int32 nArgs, char** azArgs, void*) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_Executing();
    if (!ptWindow) return;
    int32 nStep = strcmp(azArgs[0], "grow") == 0 ? 1 : -1;
    if (nArgs >= 2) nStep *= atoi(azArgs[1]);
    QTask* ptParent = QTask_GetParent(&ptWindow->tQTask);
    if (!DebugConsoleWindow_Is(ptParent)) {
        DebugConsole_Printf("Can't resize root window.\n");
        return;
    }
    // The position is kept in the parent, as an offset of the dividing line that enlarges the
    // first half. For the second half the step is therefore negated: "grow 3" there turns 0 into
    // -3, and of 40 rows the first half gets 17 and the second 23.
    DebugConsoleWindow* ptSplit = DebugConsoleWindow_From(ptParent);
    // Any position beyond the region is clamped when drawn; the sum only has to stay an int.
    int64 nPosition = (int64)ptSplit->nSplitPosition +
                      (DebugConsoleWindow_FirstChild(ptParent) == &ptWindow->tQTask ? nStep : -(int64)nStep);
    if (nPosition > 65535) nPosition = 65535;
    if (nPosition < -65535) nPosition = -65535;
    ptSplit->nSplitPosition = (int32)nPosition;
}

// Switches the flag of the whole console; the executing window is needed only as proof that the
// command came from a window.
static void DebugConsoleWindow_CmdMaximise(int32, char**, void*) {
    if (!DebugConsoleWindow_Executing()) return;
    DebugConsoleTask_SetMaximised(!DebugConsoleTask_GetMaximised());
}

// One console command, in the order Console_AddGlobalCommand takes its parts.
struct DebugConsoleCommandRow {
    const char* zName;
    const char* zUsage;
    const char* zHelp;
    ConsoleCallback pfCallback;
};

// These commands exist only while the console is active. The names "splitv" and "grow" are also
// compared in the callbacks, so renaming a row means changing the test there too.
static const DebugConsoleCommandRow debugconsoletask_atCommands[] = {
    {"list", "", "Display a list of all available channels.", DebugConsoleWindow_CmdList},
    {"setid", "<console ID>", "Set console ID for current window.", DebugConsoleWindow_CmdSetId},
    {"splitv", "", "Split window vertically.", DebugConsoleWindow_CmdSplit},
    {"split", "", "Split window horizontally.", DebugConsoleWindow_CmdSplit},
    {"kill", "", "Kill current window.", DebugConsoleWindow_CmdKill},
    {"shrink", "[number of rows/columns]", "Shrink current window.", DebugConsoleWindow_CmdResize},
    {"grow", "[number of rows/columns]", "Grow current window.", DebugConsoleWindow_CmdResize},
    {"z", "", "Maximise/restore current window size.", DebugConsoleWindow_CmdMaximise},
};

void DebugConsoleWindow_SetCommands(int isOn) {
    // Both sides are reduced to 0 or 1 before they are compared, so any nonzero isOn counts as on.
    // Without this return the calls from Run would add the commands again each tick.
    if ((isOn != 0) == (debugconsoletask.isCommandsOn != 0)) return;
    debugconsoletask.isCommandsOn = isOn != 0;
    for (const DebugConsoleCommandRow& t : debugconsoletask_atCommands) {
        if (isOn)
            Console_AddGlobalCommand(t.zName, t.zUsage, t.zHelp, t.pfCallback, nullptr);
        else
            Console_RemoveGlobalCommand(t.zName);
    }
}

/*
==============================================================================
WINDOW TASK
==============================================================================
*/
static void DebugConsoleWindow_Create(QTask* ptQTask, void*) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    // A default that the window's file or its parameters can turn off; without it neither the
    // typed line nor the cursor is drawn.
    ptWindow->isCommandLine = 1;
    // A file's "Console ID" that names no channel of this run falls back to this.
    ptWindow->nShownId = ptWindow->nConsoleId = DebugConsole_GetDefaultId();
    StrBuf_Init(&ptWindow->tStaging);
    StrBuf_Init(&ptWindow->tCommandLine);
    StrBuf_Reserve(&ptWindow->tStaging, 128);
    StrBuf_Reserve(&ptWindow->tCommandLine, 128);
    // Starts the blink period now, so a new window's cursor begins in its visible half.
    ptWindow->nLastKeyTime = Timer_GetTime();
    ptWindow->nHistoryIndex = DEBUGCONSOLE_HISTORY_NONE;
}

// The two buffers belong to the window. The executing pointer must not stay behind, since commands
// would read the deleted record through it.
static void DebugConsoleWindow_Delete(QTask* ptQTask) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    StrBuf_Free(&ptWindow->tStaging);
    StrBuf_Free(&ptWindow->tCommandLine);
    if (debugconsoletask.ptExecuting == ptQTask) debugconsoletask.ptExecuting = nullptr;
}

static void DebugConsoleWindow_Run(QTask* ptQTask) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    // Deletion waits until here so that a kill command can finish first. The return matters: the
    // record must not be touched after QTask_Delete.
    if (ptWindow->isKilled) {
        QTask_Delete(ptQTask);
        return;
    }
    int64 nNow = Timer_GetTime();
    // A new blink period starts once the old one has run out; keystrokes restart it too.
    if (nNow - ptWindow->nLastKeyTime > DEBUGCONSOLE_BLINK_MS) ptWindow->nLastKeyTime = nNow;
    // The event has to be passed on by hand: a child window ticks, and a killed one gets deleted,
    // only when its parent runs.
    QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
    ptWindow->isPrevActive = ptWindow->isActive;
}

// nConsoleId is the value a file or an edit changes, nShownId the channel in use. An id that
// exists is taken over; any other is put back. If 2 is shown and the file says 9 without such a
// channel, nConsoleId returns to 2.
static void DebugConsoleWindow_UpdateInternalData(QTask* ptQTask, void*) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    if (ptWindow->nConsoleId != ptWindow->nShownId) {
        if (DebugConsole_Exists(ptWindow->nConsoleId))
            ptWindow->nShownId = ptWindow->nConsoleId;
        else
            ptWindow->nConsoleId = ptWindow->nShownId;
    }
    // Only a window without window children is split, so the button cannot add a third child.
    if (ptWindow->isSplitWindow && !DebugConsoleWindow_FirstChild(ptQTask)) DebugConsoleWindow_Split(ptQTask);
}

// Puts the cursor behind the last character, so typing continues the recalled line.
static void DebugConsoleWindow_SetLine(DebugConsoleWindow* ptWindow, const char* zText) {
    StrBuf_Set(&ptWindow->tCommandLine, (uint32)strlen(zText), zText);
    ptWindow->nCursor = (int32)StrBuf_GetLength(&ptWindow->tCommandLine);
}

// Executes the typed line with the window's channel pushed, then empties it. The push and the pop
// must stay paired, so no early return may come between them.
static void DebugConsoleWindow_RunLine(QTask* ptQTask) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    char zLine[DEBUGCONSOLE_LINE_MAX + 1];
    // StrBuf_Get returns the number of characters it wrote, which is where the terminator goes.
    // The extra byte in zLine leaves room for it when the line is full.
    zLine[StrBuf_Get(&ptWindow->tCommandLine, DEBUGCONSOLE_LINE_MAX, zLine)] = 0;
    DebugConsole_Push(ptWindow->nShownId);
    debugconsoletask.ptExecuting = ptQTask;
    // Stored before the line runs, so a command that is unknown or fails can still be recalled
    // with the up key.
    DebugConsoleTask_AddHistory(zLine);
    Console_Execute(zLine);
    // Commands executed from anywhere else must not find this window.
    debugconsoletask.ptExecuting = nullptr;
    // The command may have killed the window's children, never the window itself (it is deleted at
    // its own next tick), so the record is still there.
    StrBuf_Truncate(&ptWindow->tCommandLine, 0);
    ptWindow->nCursor = 0;
    DebugConsole_Pop();
    // The next up key starts again from the newest entry, which is the line just run.
    ptWindow->nHistoryIndex = DEBUGCONSOLE_HISTORY_NONE;
}

// An entry below 256 is a character, a larger one a key with its code in bits 8 to 15: 0x4800
// gives key 0x48. The cursor is an index from 0 to the length of the line, where the length means
// behind the last character.
static void DebugConsoleWindow_HandleKeystroke(QTask* ptQTask, void* pxContext) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    uint32 xEntry = *static_cast<const uint32*>(pxContext);
    StrBuf* ptLine = &ptWindow->tCommandLine;
    int32 nLength = (int32)StrBuf_GetLength(ptLine);
    if (xEntry >= 256) {
        int32 nHistory = DebugConsoleTask_GetHistoryCount();
        switch ((xEntry >> 8) & 0xFF) {
            case DEBUGCONSOLE_KEY_ESCAPE:
                StrBuf_Truncate(ptLine, 0);
                ptWindow->nCursor = 0;
                ptWindow->nHistoryIndex = DEBUGCONSOLE_HISTORY_NONE;
                break;
            case DEBUGCONSOLE_KEY_UP:
                // Browsing starts one past the newest entry. With three entries the index becomes
                // 3 and drops to 2, then 1, then 0 on further presses, and stays there. With an
                // empty history the typed line is left alone.
                if (ptWindow->nHistoryIndex == DEBUGCONSOLE_HISTORY_NONE) ptWindow->nHistoryIndex = nHistory;
                if (ptWindow->nHistoryIndex > 0) {
                    ptWindow->nHistoryIndex--;
                    DebugConsoleWindow_SetLine(ptWindow, DebugConsoleTask_GetHistoryEntry(ptWindow->nHistoryIndex));
                }
                break;
            case DEBUGCONSOLE_KEY_DOWN:
                // Moves toward the newest entry and stops there. While nothing is being browsed
                // the index is -1, so the key has no effect.
                if (ptWindow->nHistoryIndex >= 0 && ptWindow->nHistoryIndex < nHistory - 1) {
                    ptWindow->nHistoryIndex++;
                    DebugConsoleWindow_SetLine(ptWindow, DebugConsoleTask_GetHistoryEntry(ptWindow->nHistoryIndex));
                }
                break;
            case DEBUGCONSOLE_KEY_LEFT:
                if (ptWindow->nCursor > 0) ptWindow->nCursor--;
                break;
            case DEBUGCONSOLE_KEY_RIGHT:
                if (ptWindow->nCursor < nLength) ptWindow->nCursor++;
                break;
            case DEBUGCONSOLE_KEY_DELETE:
                // Removes the character at the cursor, which keeps its place; at the end of the
                // line there is nothing to remove.
                if (nLength > 0 && ptWindow->nCursor < nLength) StrBuf_Remove(ptLine, (uint32)ptWindow->nCursor, 1);
                break;
            default: break;
        }
    } else if (xEntry == 8) {
        // Removes the character before the cursor and moves back with it. With the cursor at 3,
        // the character at index 2 goes and the cursor becomes 2.
        if (ptWindow->nCursor > 0) {
            StrBuf_Remove(ptLine, (uint32)ptWindow->nCursor - 1, 1);
            ptWindow->nCursor--;
        }
    } else if (xEntry == 13) {
        // Tested before the character case below, because isspace accepts 13 and would put it into
        // the line.
        DebugConsoleWindow_RunLine(ptQTask);
    } else if (nLength <= DEBUGCONSOLE_LINE_MAX - 1 && (isgraph((int)xEntry) || isspace((int)xEntry))) {
        // Typing stops once the line holds DEBUGCONSOLE_LINE_MAX characters, which is as much as
        // RunLine copies out.
        char c = (char)xEntry;
        // StrBuf_Insert takes its source from another buffer, so the character passes through the
        // staging one.
        StrBuf_Set(&ptWindow->tStaging, 1, &c);
        if (ptWindow->nCursor > nLength) ptWindow->nCursor = nLength;
        StrBuf_Insert(ptLine, (uint32)ptWindow->nCursor, &ptWindow->tStaging, 0, 1);
        ptWindow->nCursor++;
    }
    // Restarts the blink period, so the cursor stays visible while keys keep coming.
    ptWindow->nLastKeyTime = Timer_GetTime();
}

/*
==============================================================================
LAYOUT
==============================================================================
*/
// Copies up to nCount characters into the row from the column on, clipped to the grid.
static void DebugConsoleLayout_Put(const DebugConsoleLayout* ptLayout, int32 nRow, int32 nColumn, const char* pcText,
                                   int32 nCount) {
    // A row outside the grid is dropped whole, a column outside it one character at a time. Text
    // of 5 put at column -2 loses its first two characters and lands in columns 0 to 2. The
    // terminator behind the last column is never overwritten.
    if (nRow < 0 || nRow >= ptLayout->nGridRows) return;
    char* pcRow = ptLayout->apzRows[nRow];
    for (int32 i = 0; i < nCount; i++) {
        int32 x = nColumn + i;
        if (x >= 0 && x < ptLayout->nGridColumns) pcRow[x] = pcText[i];
    }
}

static void DebugConsoleLayout_Fill(const DebugConsoleLayout* ptLayout, int32 nRow, int32 nColumn, char c,
                                    int32 nCount) {
    // Goes through Put cell by cell, so it is clipped in the same way; a count of 0 or less writes
    // nothing.
    for (int32 i = 0; i < nCount; i++) DebugConsoleLayout_Put(ptLayout, nRow, nColumn + i, &c, 1);
}

// The leaf's title and its channel's last lines; returns the number of lines written.
static int32 DebugConsoleWindow_WriteContent(DebugConsoleWindow* ptWindow, const DebugConsoleLayout* ptLayout) {
    // Writes every cell of the region, with spaces where there is no text. The row buffers are not
    // cleared between frames, so a cell left out would keep its old character.
    const DebugConsoleLayout& r = *ptLayout;
    // Returns before the push, so nothing is left to pop.
    if (r.nWidth <= 0 || r.nHeight <= 0) return 0;
    DebugConsole_Push(ptWindow->nShownId);
    int32 nRow = r.nY;
    if (r.isTitle) {
        char zTitle[512];
        snprintf(zTitle, sizeof(zTitle), "- %s%s%s -", DebugConsole_GetName(), ptWindow->isActive ? " [Active]" : "",
                 r.isMaximised ? " [Maximised]" : "");
        // The title is cut to the width and dashes fill the rest: 16 characters in a region 40
        // wide are followed by 24 dashes.
        int32 nTitle = (int32)strlen(zTitle);
        if (nTitle > r.nWidth) nTitle = r.nWidth;
        DebugConsoleLayout_Put(ptLayout, nRow, r.nX, zTitle, nTitle);
        DebugConsoleLayout_Fill(ptLayout, nRow, r.nX + nTitle, '-', r.nWidth - nTitle);
        nRow++;
    }
    // The rows left under the title: a region of 30 rows has 29 with a title and 30 without.
    int32 nRows = r.nY + r.nHeight - nRow;
    // A channel that has gone away counts as empty, so the region is blanked below its title.
    int32 nLines = DebugConsole_Exists(ptWindow->nShownId) ? DebugConsole_GetLineCount() : 0;
    int32 n = nLines < nRows ? nLines : nRows;
    for (int32 i = 0; i < nRows; i++) {
        int32 nWritten = 0;
        if (i < n) {
            DebugConsoleLine* ptLine = DebugConsole_GetLine(ptWindow->nShownId, nLines - n + i, 0);
            if (ptLine && ptLine->tText.pzData) {
                nWritten = (int32)ptLine->tText.nLength < r.nWidth ? (int32)ptLine->tText.nLength : r.nWidth;
                DebugConsoleLayout_Put(ptLayout, nRow + i, r.nX, ptLine->tText.pzData, nWritten);
            }
        }
        DebugConsoleLayout_Fill(ptLayout, nRow + i, r.nX + nWritten, ' ', r.nWidth - nWritten);
    }
    DebugConsole_Pop();
    return n;
}

// A split window only divides its region and sends the event on to its halves; leaves do the
// writing. The context is a layout owned by the caller, valid for the duration of the event.
static void DebugConsoleWindow_Draw(QTask* ptQTask, void* pxContext) {
    DebugConsoleWindow* ptWindow = DebugConsoleWindow_From(ptQTask);
    const DebugConsoleLayout* ptLayout = static_cast<const DebugConsoleLayout*>(pxContext);
    QTask *ptFirst, *ptSecond;
    if (DebugConsoleWindow_Halves(ptQTask, &ptFirst, &ptSecond)) {
        // Both halves are given the whole region. Only the active leaf writes into it, because the
        // others return early below.
        if (ptLayout->isMaximised) {
            QTask_TriggerQTaskEvent(ptFirst, debugconsoletask.eDrawEvent, pxContext);
            QTask_TriggerQTaskEvent(ptSecond, debugconsoletask.eDrawEvent, pxContext);
            return;
        }
        ptWindow->isActive = 0;
        // Each half gets its own copy to change, so the caller's layout stays as it was. The row
        // buffers and the cursor record are reached through pointers and remain shared.
        DebugConsoleLayout tFirst = *ptLayout, tSecond = *ptLayout;
        int32 nSize = ptWindow->isVerticalSplit ? ptLayout->nWidth : ptLayout->nHeight;
        // The position is an offset from the middle. At height 41 with position 3 the first half
        // gets 20 + 3 = 23 rows and the second the other 18. The clamp keeps both sizes from going
        // negative, though one may become 0.
        int64 nSplit = (int64)(nSize / 2) + ptWindow->nSplitPosition;
        if (nSplit < 0) nSplit = 0;
        if (nSplit > nSize) nSplit = nSize;
        if (ptWindow->isVerticalSplit) {
            tFirst.nWidth = (int32)nSplit;
            tSecond.nX += (int32)nSplit;
            tSecond.nWidth -= (int32)nSplit;
        } else {
            tFirst.nHeight = (int32)nSplit;
            tSecond.nY += (int32)nSplit;
            tSecond.nHeight -= (int32)nSplit;
        }
        QTask_TriggerQTaskEvent(ptFirst, debugconsoletask.eDrawEvent, &tFirst);
        QTask_TriggerQTaskEvent(ptSecond, debugconsoletask.eDrawEvent, &tSecond);
        return;
    }
    int isActive = ptLayout->ptActive == ptQTask;
    // The window counts as active only while the console itself is. This is set before the
    // maximised return, so hidden leaves also lose an old flag.
    ptWindow->isActive = isActive && ptLayout->isConsoleActive;
    if (ptLayout->isMaximised && !isActive) return;
    int32 n = DebugConsoleWindow_WriteContent(ptWindow, ptLayout);
    // Keeps the command line off the title row when the channel has no lines.
    if (n < 1) n = 1;
    if (isActive && ptLayout->ptCursor) {
        // The active leaf reports its region and cursor here for DebugConsoleTask_Draw to use once
        // the event has returned. If no leaf is active the record stays zeroed and neither is
        // drawn.
        DebugConsoleCursor* ptCursor = ptLayout->ptCursor;
        ptCursor->nX = ptLayout->nX;
        ptCursor->nY = ptLayout->nY;
        ptCursor->nWidth = ptLayout->nWidth;
        ptCursor->nHeight = ptLayout->nHeight;
        ptCursor->isVisible =
            ptWindow->isCommandLine && Timer_GetTime() - ptWindow->nLastKeyTime < DEBUGCONSOLE_CURSOR_MS;
        ptCursor->nColumn = ptLayout->nX + ptWindow->nCursor;
        // The same row as the command line below. With a title the channel's lines fill rows nY +
        // 1 to nY + n, so this is the row of the newest one; without a title it is the row after
        // it.
        ptCursor->nRow = ptLayout->nY + n;
    }
    // The typed line is shown only together with the title bar and is written over the content. It
    // is cut at the window's width; an empty line has a count of 0 and writes nothing.
    if (ptLayout->nHeight > 0 && ptWindow->isCommandLine && ptLayout->isTitle) {
        int32 nCount = (int32)StrBuf_GetLength(&ptWindow->tCommandLine);
        if (nCount > ptLayout->nWidth) nCount = ptLayout->nWidth;
        DebugConsoleLayout_Put(ptLayout, ptLayout->nY + n, ptLayout->nX, ptWindow->tCommandLine.pzData, nCount);
    }
}

/*
==============================================================================
CONSOLE TASK
==============================================================================
*/
static void DebugConsoleTask_FreeGrid(DebugConsoleTask* ptConsole) {
    // nRows says how many entries both arrays have, so it is reset together with them, and a
    // second call has no rows left to free.
    for (int32 i = 0; i < ptConsole->nRows; i++) {
        if (ptConsole->aptRowText) ScreenText_Free(ptConsole->aptRowText[i]);
        if (ptConsole->apzRowBuffer) Mem_Free(ptConsole->apzRowBuffer[i]);
    }
    Mem_Free(ptConsole->aptRowText);
    Mem_Free(ptConsole->apzRowBuffer);
    ptConsole->aptRowText = nullptr;
    ptConsole->apzRowBuffer = nullptr;
    ptConsole->nRows = ptConsole->nColumns = 0;
}

static int32 DebugConsoleTask_BlankWidth(const Font* ptFont) {
    int32 nWidth = Font_GetTextWidth(" ", ptFont);
    // BuildGrid divides by this width, so it must not be 0.
    return nWidth > 0 ? nWidth : 1;
}

// The grid over the current display mode; none without a font, a display or a mode.
static void DebugConsoleTask_BuildGrid(DebugConsoleTask* ptConsole) {
    // The old grid goes first. Each early return below therefore leaves no grid, and
    // DebugConsoleTask_Draw stops when it finds no row buffers.
    DebugConsoleTask_FreeGrid(ptConsole);
    const DisplayMode* ptMode = Display_IsSet() ? Display_GetMode() : nullptr;
    if (!ptConsole->ptFont || !ptMode || AppContext_IsDedicatedServer()) return;
    int32 nLineHeight = Font_GetLineHeight(ptConsole->ptFont);
    if (nLineHeight <= 0) return;
    int32 nBlank = DebugConsoleTask_BlankWidth(ptConsole->ptFont);
    // Rounded to the nearest whole number, not down. A height of 600 with lines of 16 gives 37.5
    // and so 38 rows, the last partly below the edge; a width of 800 with blanks of 6 gives 133
    // columns.
    int32 nRows = (int32)((double)ptMode->nHeight / nLineHeight + 0.5);
    int32 nColumns = (int32)((double)ptMode->nWidth / nBlank + 0.5);
    // A screen text holds 256 cells: a wider grid would be cut anyway.
    if (nColumns > 256) nColumns = 256;
    if (nRows <= 0 || nColumns <= 0) return;
    const int32 nAlign = (int32)alignof(void*);
    ptConsole->aptRowText = static_cast<ScreenText**>(MEM_ALLOC((int32)sizeof(ScreenText*) * nRows, nAlign));
    ptConsole->apzRowBuffer = static_cast<char**>(MEM_ALLOC((int32)sizeof(char*) * nRows, nAlign));
    for (int32 i = 0; i < nRows; i++) {
        ptConsole->aptRowText[i] = ScreenText_Create(ptConsole->ptFont, 0.0f, (float)(i * nLineHeight), "");
        // One byte more than the columns for the terminator, since each row is later handed to its
        // screen text as a string.
        ptConsole->apzRowBuffer[i] = static_cast<char*>(MEM_ALLOC(nColumns + 1, 1));
        memset(ptConsole->apzRowBuffer[i], ' ', (size_t)nColumns);
        ptConsole->apzRowBuffer[i][nColumns] = 0;
    }
    ptConsole->nRows = nRows;
    ptConsole->nColumns = nColumns;
    // Remembered so that Draw can tell when the font cache has moved on and these metrics no
    // longer hold.
    ptConsole->nFontGeneration = FontCache_GetGeneration();
    RenderViewRect tRect = {0.0f, 0.0f, (float)ptMode->nWidth, (float)ptMode->nHeight};
    RenderView_SetViewport(&ptConsole->tView, &tRect);
}

static void DebugConsoleTask_Save(QTask* ptQTask) {
    // A failed save is reported in the console and nothing else; callers carry on.
    if (!ObjectFile_Save(DEBUGCONSOLE_FILE, ptQTask, 1, 0))
        DebugConsole_Printf("Debug console not saved: %s\n", ObjectFile_GetLastError());
}

static void DebugConsoleTask_Create(QTask* ptQTask, void*) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_From(ptQTask);
    // One console: a second one takes the reference over, the first stays without it.
    QReference_DeleteAndClear(&debugconsoletask.ptConsole, &QTask_tQTaskRefMemPool);
    debugconsoletask.ptConsole = QTaskRef_New(ptQTask, __FILE__, __LINE__);
    char zName[64];
    // The number grows with each console made, so two consoles in one run do not share a channel
    // name.
    snprintf(zName, sizeof(zName), "Debug console %d", debugconsoletask.nNextNumber++);
    ptConsole->nConsoleId = DebugConsole_Alloc(zName, DEBUGCONSOLE_MAX_LINES);
    snprintf(ptConsole->zFontName, sizeof(ptConsole->zFontName), "%s", DEBUGCONSOLE_FONT);
    // Without the resource the font stays null. The grid is not built here in either case: that
    // waits for UpdateInternalData, which DebugConsoleTask_Load triggers.
    if (Resource_Exists(ptConsole->zFontName)) ptConsole->ptFont = FontCache_Get(ptConsole->zFontName);
    const float avFont[3] = {0.5f, 0.75f, 0.88f};
    for (int i = 0; i < 3; i++) {
        ptConsole->avFont[i] = avFont[i];
        ptConsole->avBackground[i] = 1.0f;
        ptConsole->avCursor[i] = 0.0f;
    }
    ptConsole->vBackgroundAlpha = 0.5f;
    ptConsole->vTitlebarLifetime = 3.0f;
    ptConsole->nCloseKey = 1;
    ptConsole->nLastActivity = Timer_GetTime();
    RenderView_Init(&ptConsole->tView, 1);
    if (debugconsoletask.isCreateDefaultWindow) {
        // Taken back before the window is made, so the request serves one console.
        debugconsoletask.isCreateDefaultWindow = 0;
        DebugConsoleWindow_New(ptQTask, DebugConsole_GetDefaultId());
    }
}

// Gives back what the console holds: font, grid, view, channel, references, key focus, history and
// the window commands.
static void DebugConsoleTask_Delete(QTask* ptQTask) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_From(ptQTask);
    if (ptConsole->ptFont) FontCache_Release(ptConsole->ptFont);
    ptConsole->ptFont = nullptr;
    DebugConsoleTask_FreeGrid(ptConsole);
    RenderView_Free(&ptConsole->tView);
    if (DebugConsole_Exists(ptConsole->nConsoleId)) DebugConsole_DeAlloc(ptConsole->nConsoleId);
    QReference_DeleteAndClear(&ptConsole->ptActiveWindow, &QTask_tQTaskRefMemPool);
    // Another console may have taken the singleton over by now; its reference must be left alone.
    if (DebugConsoleTask_Get() == ptConsole)
        QReference_DeleteAndClear(&debugconsoletask.ptConsole, &QTask_tQTaskRefMemPool);
    // A console deleted while active still holds the key focus, and no later Run would return it.
    if (ptConsole->nKeyFocus) KeyFocus_Pop(ptConsole->nKeyFocus);
    ptConsole->nKeyFocus = 0;
    for (char*& z : ptConsole->azHistory) {
        Mem_Free(z);
        z = nullptr;
    }
    DebugConsoleWindow_SetCommands(0);
}

static void DebugConsoleTask_PrepareDelete(QTask* ptQTask) {
    // The save has to happen before the delete handler, which frees the history that belongs in
    // the file.
    if (DebugConsoleTask_From(ptQTask)->isAutoSave) DebugConsoleTask_Save(ptQTask);
}

// Only changes the state. The key focus is given back by the next Run, which also watches
// isEscapeHeld, and that flag is set whichever key closed the console.
static void DebugConsoleTask_Close(DebugConsoleTask* ptConsole) {
    ptConsole->isActive = 0;
    ptConsole->isVisible = 0;
    ptConsole->nCloseCountdown = DEBUGCONSOLE_CLOSE_TICKS;
    ptConsole->isEscapeHeld = 1;
    DebugConsoleWindow_SetCommands(0);
}

static void DebugConsoleTask_Run(QTask* ptQTask) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_From(ptQTask);
    if (ptConsole->isEscapeHeld) {
        // The game must not see the Escape that closed the console: keys stay blocked until it is up.
        Keyboard_SetBlocked(0);
        Keyboard_Poll();
        if (Keyboard_GetState()[DEBUGCONSOLE_KEY_ESCAPE] & 0x80) {
            Keyboard_SetBlocked(1);
            Keyboard_Poll();
        } else {
            ptConsole->isEscapeHeld = 0;
        }
    }
    if (ptConsole->nCloseCountdown > 0) ptConsole->nCloseCountdown--;
    // Windows tick while the console is visible or active, but keys and window commands belong to
    // an active one alone.
    if (ptConsole->isVisible || ptConsole->isActive) {
        QTask_TriggerOptionalEventOnEachChildNoContext(ptQTask, QTASK_EVENT_RUN);
        if (ptConsole->isActive) {
            // Pushed once; a nonzero nKeyFocus means the console already holds it.
            if (!ptConsole->nKeyFocus) ptConsole->nKeyFocus = KeyFocus_Push();
            DebugConsoleWindow_SetCommands(1);
        }
        QTask* ptActive = DebugConsoleTask_GetActiveWindow();
        // Keeps the active window a leaf. If it has been split, its first leaf takes over; if it
        // is gone, the first leaf of the whole tree does.
        QTask* ptLeaf = DebugConsoleWindow_Descend(ptActive ? ptActive : DebugConsoleWindow_FirstChild(ptQTask), 1);
        // Called only on a real change, because DebugConsoleTask_SetActiveWindow ends the
        // maximised state and would otherwise undo it each tick.
        if (ptLeaf && ptLeaf != ptActive) DebugConsoleTask_SetActiveWindow(ptLeaf);
    }
    if (!ptConsole->isActive && ptConsole->nKeyFocus) {
        KeyFocus_Pop(ptConsole->nKeyFocus);
        ptConsole->nKeyFocus = 0;
        if (ptConsole->isEscapeHeld) Keyboard_SetBlocked(1);
    }
    // Empties the key queue until it returns 0. The active window is fetched anew for each key,
    // since the key before it may have moved the focus to another one.
    while (ptConsole->nKeyFocus && DebugConsoleTask_GetActiveWindow()) {
        uint32 xEntry = KeyFocus_PopKey(ptConsole->nKeyFocus);
        if (!xEntry) break;
        int32 nKey = (int32)((xEntry >> 8) & 0xFF);
        QTask* ptActive = DebugConsoleTask_GetActiveWindow();
        // Character entries are below 256 and have key code 0, so the tests for key codes ask for
        // a real key first.
        if (xEntry >= 256 && (nKey == DEBUGCONSOLE_KEY_ESCAPE || nKey == ptConsole->nCloseKey)) {
            DebugConsoleTask_Close(ptConsole);
            break;  // the focus is given back at the next tick
        } else if (xEntry >= 256 && (xEntry & KEYFOCUS_ALT) &&
                   (nKey == DEBUGCONSOLE_KEY_DOWN || nKey == DEBUGCONSOLE_KEY_RIGHT)) {
            // With Alt held, down and right go to the next leaf, up and left to the previous one.
            // At either end Step returns the same window, so the focus stays, but the maximised
            // state still ends.
            DebugConsoleTask_SetActiveWindow(DebugConsoleWindow_Step(ptActive, 1));
        } else if (xEntry >= 256 && (xEntry & KEYFOCUS_ALT) &&
                   (nKey == DEBUGCONSOLE_KEY_UP || nKey == DEBUGCONSOLE_KEY_LEFT)) {
            DebugConsoleTask_SetActiveWindow(DebugConsoleWindow_Step(ptActive, 0));
        } else {
            // Other keys go to the active window, which gets a pointer to the entry and must read
            // it during the event.
            QTask_TriggerQTaskEvent(ptActive, debugconsoletask.eKeystrokeEvent, &xEntry);
        }
    }
}

// Brings the console in line with its parameters after loading or editing. The order counts: the
// history is bounded before use, and the font is replaced before the grid is measured with it.
static void DebugConsoleTask_UpdateInternalData(QTask* ptQTask, void*) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_From(ptQTask);
    DebugConsoleTask_CheckHistory(ptConsole);
    // The name can come from a file, so its end is forced before it is used as a string.
    ptConsole->zFontName[sizeof(ptConsole->zFontName) - 1] = 0;
    if (ptConsole->ptFont) FontCache_Release(ptConsole->ptFont);
    ptConsole->ptFont = Resource_Exists(ptConsole->zFontName) ? FontCache_Get(ptConsole->zFontName) : nullptr;
    DebugConsoleTask_BuildGrid(ptConsole);
    if (ptConsole->isSave) {
        ptConsole->isSave = 0;  // a push button: saved once per press
        DebugConsoleTask_Save(ptQTask);
    }
}

// Maps 0 to 1 onto 0 to 128, with larger values held at 128: 0.75 gives 96.
static float DebugConsoleTask_Colour(float v) { return (v > 1.0f ? 1.0f : v) * 128.0f; }

// Runs at the end of each frame. The windows write characters into the row buffers, the rows go
// into the screen texts, and then cursor, text and background are queued.
void DebugConsoleTask_Draw(void) {
    DebugConsoleTask* ptConsole = DebugConsoleTask_Get();
    if (!ptConsole) return;
    int64 nNow = Timer_GetTime();
    if (!ptConsole->isVisible && !ptConsole->isActive) {
        // Kept current while the console is hidden, so the title bar gets its full lifetime when
        // the console next appears.
        ptConsole->nLastActivity = nNow;
        return;
    }
    ScriptDebug_PrintWatches();
    // A mode change emptied the font: the grid is built again on its new metrics.
    if (ptConsole->ptFont && ptConsole->nFontGeneration != FontCache_GetGeneration()) {
        Font* ptFont = FontCache_Get(ptConsole->zFontName);
        FontCache_Release(ptConsole->ptFont);
        ptConsole->ptFont = ptFont;
        DebugConsoleTask_BuildGrid(ptConsole);
    }
    QTask* ptRoot = DebugConsoleWindow_FirstChild(&ptConsole->tQTask);
    if (!ptConsole->apzRowBuffer || !ptRoot) return;
    // While the console is active its title bar does not time out, unless the lifetime is 0.
    if (ptConsole->isActive) ptConsole->nLastActivity = nNow;
    DebugConsoleCursor tCursor{};
    DebugConsoleLayout tLayout{};
    tLayout.apzRows = ptConsole->apzRowBuffer;
    tLayout.nGridColumns = ptConsole->nColumns;
    tLayout.nGridRows = ptConsole->nRows;
    tLayout.nWidth = ptConsole->nColumns;
    tLayout.nHeight = ptConsole->nRows;
    // nLastActivity is in milliseconds and the lifetime in seconds: 3.0 keeps the bar for 3000 ms
    // after the last activity. A lifetime of 0 hides it altogether, and the typed line with it,
    // since the windows draw both under this flag.
    tLayout.isTitle = !ptConsole->isNoTitleBar &&
                      (double)nNow < (double)ptConsole->nLastActivity + 1000.0 * ptConsole->vTitlebarLifetime;
    tLayout.isConsoleActive = ptConsole->isActive;
    tLayout.isMaximised = ptConsole->isMaximised;
    tLayout.ptActive = DebugConsoleTask_GetActiveWindow();
    tLayout.ptCursor = &tCursor;
    QTask_TriggerQTaskEvent(ptRoot, debugconsoletask.eDrawEvent, &tLayout);
    for (int32 i = 0; i < ptConsole->nRows; i++)
        ScreenText_SetString(ptConsole->aptRowText[i], ptConsole->apzRowBuffer[i]);
    RenderQueue_InitLists(ptConsole->tView.ptLists, ptConsole->tView.nLists);
    RenderView_Queue(&ptConsole->tView, 1);
    float vBlank = (float)DebugConsoleTask_BlankWidth(ptConsole->ptFont);
    float vLine = (float)Font_GetLineHeight(ptConsole->ptFont);
    // The node list runs newest first: the cursor is queued before the text, the text before the
    // background, so the background lies under the text and the cursor on top.
    if (tCursor.isVisible) {
        const float* av = ptConsole->avCursor;
        // Cells become pixels by the blank's width and the line height: column 10 with a blank of
        // 8 starts at 80.
        Draw2D_Rect((float)tCursor.nColumn * vBlank, (float)tCursor.nRow * vLine, 2.0f, vLine + 1.0f,
                    DebugConsoleTask_Colour(av[0]), DebugConsoleTask_Colour(av[1]), DebugConsoleTask_Colour(av[2]), 0,
                    0);
    }
    for (int32 i = 0; i < ptConsole->nRows; i++) {
        ScreenText* ptText = ptConsole->aptRowText[i];
        const float* av = ptConsole->avFont;
        ptText->vRed = DebugConsoleTask_Colour(av[0]);
        ptText->vGreen = DebugConsoleTask_Colour(av[1]);
        ptText->vBlue = DebugConsoleTask_Colour(av[2]);
        TextGrid_Draw(ptText->ptGrid, ptText->vX, ptText->vY, ptText->vRed, ptText->vGreen, ptText->vBlue,
                      ptText->vScale, ptText->vZ, ptText->nFlags | SCREENTEXT_UNSORTED, ptText->vAlpha, 0);
    }
    // Only the active window gets a background, and only while the console is active. A width or
    // height of 0 means that no leaf reported itself or that its region is empty.
    if (tCursor.nWidth > 0 && tCursor.nHeight > 0 && ptConsole->isActiveWindowSet && ptConsole->isActive) {
        const float* av = ptConsole->avBackground;
        Draw2D_RectW((float)tCursor.nX * vBlank, (float)tCursor.nY * vLine, (float)tCursor.nWidth * vBlank,
                     (float)tCursor.nHeight * vLine, DebugConsoleTask_Colour(av[0]), DebugConsoleTask_Colour(av[1]),
                     DebugConsoleTask_Colour(av[2]), ptConsole->vBackgroundAlpha, QVERTEX_ALPHA, 0);
    }
    RenderQueue_Flush();
}

/*
==============================================================================
LOADING
==============================================================================
*/
QTask* DebugConsoleTask_New(QTask* ptParent, int isDefaultWindow) {
    // The create handler runs inside QTask_New and takes no argument from here, so the wish for a
    // window travels in this flag. It is cleared afterwards whatever happened in between.
    debugconsoletask.isCreateDefaultWindow = isDefaultWindow != 0;
    QTask* ptQTask = QTask_New(ptParent, debugconsoletask.eConsoleType, nullptr, __FILE__, __LINE__);
    debugconsoletask.isCreateDefaultWindow = 0;
    return ptQTask;
}

// Returns the console from its file, or a new one with a single window on the default channel when
// the file is absent or does not start with a console.
QTask* DebugConsoleTask_Load(QTask* ptParent) {
    QTask* ptQTask = nullptr;
    if (Resource_Exists(DEBUGCONSOLE_FILE)) {
        QTask* ptFirst = Level_RunScript(DEBUGCONSOLE_FILE, ptParent, 0);
        // The file is the console's; anything else it made is not.
        if (ptFirst && QTask_GetType(ptFirst) == debugconsoletask.eConsoleType) ptQTask = ptFirst;
        else if (ptFirst) DebugConsole_Printf("'%s' holds no debug console: a new one is made\n", DEBUGCONSOLE_FILE);
    }
    if (!ptQTask) ptQTask = DebugConsoleTask_New(ptParent, 1);
    // Needed on both paths: this is where the console builds its first grid and where windows
    // accept the channel ids from the file.
    QTask_TriggerEventRecursive(ptQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    return ptQTask;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/
// The console's slots: the shell's text-input queue asks whether it takes the keyboard, and each
// level load of the game brings the console, and the game's console key opens it.
static const AppSlots debugconsoletask_tAppSlots = [] {
    AppSlots t{};
    t.pfIsConsoleActive = DebugConsoleTask_IsConsoleActive;
    return t;
}();
static const GameSlots debugconsoletask_tGameSlots = [] {
    GameSlots t{};
    t.pfLoadDebugConsole = DebugConsoleTask_Load;
    t.pfOpenDebugConsole = DebugConsoleTask_Open;
    return t;
}();

// Must come before DebugConsoleWindow_RegisterTaskType, which reads the draw and keystroke event
// numbers registered here.
void DebugConsoleTask_Init(void) {
    static const TaskTypeEvent atEvents[] = {
        {&debugconsoletask.eDrawEvent, "DrawConsoleWindow", 1},
        {&debugconsoletask.eKeystrokeEvent, "HandleConsoleKeystroke", 1},
    };
    // The command history is written, not shown.
    static const ParamField atFields[] = {
        PARAM_FIELD("Visible", Bool8, DebugConsoleTask, isVisible, PARAM_FLAGS_ALL),
        PARAM_FIELD("Console active", Bool8, DebugConsoleTask, isActive, PARAM_FLAGS_ALL),
        PARAM_FIELD("AutoSave", Bool8, DebugConsoleTask, isAutoSave, PARAM_FLAGS_ALL),
        PARAM_FIELD("Save", PushButton, DebugConsoleTask, isSave, PARAM_FLAGS_EDITOR),
        PARAM_FIELD("Font name", String256, DebugConsoleTask, zFontName, PARAM_FLAGS_ALL),
        PARAM_FIELD("Font colour", RGB, DebugConsoleTask, avFont, PARAM_FLAGS_ALL),
        PARAM_FIELD("Background colour", RGB, DebugConsoleTask, avBackground, PARAM_FLAGS_ALL),
        PARAM_FIELD("Cursor colour", RGB, DebugConsoleTask, avCursor, PARAM_FLAGS_ALL),
        PARAM_FIELD_RANGE("Background alpha", Real32, DebugConsoleTask, vBackgroundAlpha, PARAM_FLAGS_ALL, 0.0, 1.0),
        PARAM_FIELD_RANGE("Titlebar lifetime", Real32, DebugConsoleTask, vTitlebarLifetime, PARAM_FLAGS_ALL, 0.0, 10.0),
        PARAM_FIELD("Command History Items", Int32, DebugConsoleTask, nHistoryItems, PARAM_FLAG_FILE),
        PARAM_FIELD_ARRAY(DEBUGCONSOLE_HISTORY_SLOTS, "Command History", VarString, DebugConsoleTask, azHistory,
                          PARAM_FLAG_FILE),
    };
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, DebugConsoleTask_Create},
        {QTASK_EVENT_DELETE, DebugConsoleTask_Delete},
        {QTASK_EVENT_RUN, DebugConsoleTask_Run},
        {QTASK_EVENT_PREPAREDELETE, DebugConsoleTask_PrepareDelete},
        {TaskParams_GetUpdateInternalDataEvent(), DebugConsoleTask_UpdateInternalData},
    };
    const TaskTypeDesc tDesc = {"DebugConsoleTask", (int32)sizeof(DebugConsoleTask), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &debugconsoletask.ptConsoleList, TASKTYPEDESC_TABLE(atEvents)};
    debugconsoletask.eConsoleType = TaskTypeDesc_Register(&tDesc);
    // This callback is what draws the console. It runs whether or not one exists, and returns at
    // once when none does.
    Display_AddFrameEndCallback(DebugConsoleTask_Draw);
    App_InstallSlots(&debugconsoletask_tAppSlots);
    Game_InstallSlots(&debugconsoletask_tGameSlots);
}

// The slots and the frame callback go first, so that neither the game nor the display calls into
// the console while its reference and type are taken away.
void DebugConsoleTask_Exit(void) {
    Game_RemoveSlots(&debugconsoletask_tGameSlots);
    App_RemoveSlots(&debugconsoletask_tAppSlots);
    Display_RemoveFrameEndCallback(DebugConsoleTask_Draw);
    QReference_DeleteAndClear(&debugconsoletask.ptConsole, &QTask_tQTaskRefMemPool);
    TaskTypeDesc_Unregister(&debugconsoletask.eConsoleType);
}

void DebugConsoleWindow_RegisterTaskType(void) {
    static const ParamField atFields[] = {
        PARAM_FIELD("isVerticalSplit", Bool8, DebugConsoleWindow, isVerticalSplit, PARAM_FLAGS_ALL),
        PARAM_FIELD("Split window", PushButton, DebugConsoleWindow, isSplitWindow, PARAM_FLAGS_EDITOR),
        PARAM_FIELD("Split position", Int32, DebugConsoleWindow, nSplitPosition, PARAM_FLAGS_ALL),
        PARAM_FIELD("Console ID", Int32, DebugConsoleWindow, nConsoleId, PARAM_FLAGS_ALL),
        PARAM_FIELD("isCommandLine", Bool8, DebugConsoleWindow, isCommandLine, PARAM_FLAGS_ALL),
    };
    // The table copies the event numbers as they are now, so events registered later would not
    // reach these handlers.
    const QTaskHandlerRow atRows[] = {
        {QTASK_EVENT_CREATE, DebugConsoleWindow_Create},
        {QTASK_EVENT_DELETE, DebugConsoleWindow_Delete},
        {QTASK_EVENT_RUN, DebugConsoleWindow_Run},
        {debugconsoletask.eDrawEvent, DebugConsoleWindow_Draw},
        {TaskParams_GetUpdateInternalDataEvent(), DebugConsoleWindow_UpdateInternalData},
        {debugconsoletask.eKeystrokeEvent, DebugConsoleWindow_HandleKeystroke},
    };
    const TaskTypeDesc tDesc = {"DebugConsoleWindow", (int32)sizeof(DebugConsoleWindow), QTask_GetBaseType(),
                                TASKTYPEDESC_TABLE(atFields), TASKTYPEDESC_TABLE(atRows), TASKFILES_SAVE_ALL,
                                &debugconsoletask.ptWindowList};
    debugconsoletask.eWindowType = TaskTypeDesc_Register(&tDesc);
    // Registered as long as the window type is, unlike the commands in the table, which come and
    // go with the console's activity.
    Console_AddGlobalCommand("cls", "", "Clear window.", DebugConsoleWindow_CmdCls, nullptr);
}

void DebugConsoleWindow_UnregisterTaskType(void) {
    // Comes first so that no command is left pointing at a callback for a window type that is
    // gone; it does nothing if they are already off.
    DebugConsoleWindow_SetCommands(0);
    Console_RemoveGlobalCommand("cls");
    TaskTypeDesc_Unregister(&debugconsoletask.eWindowType);
}
