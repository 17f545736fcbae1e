// The debug console as its user meets it: keys typed into the focus queue and a tick run, the
// commands' output in the window's channel, the window tree the commands build, the rows a layout
// writes, and the console saved and loaded again as "debugconsole.qsc". The engine starts through
// the game's own hubs up to the console's registration.
#include "menus/console/debugconsoletask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console.h"
#include "app/debugconsole.h"
#include "app/input.h"
#include "app/levelqtaskid.h"
#include "app/taskfiles.h"
#include "app/taskparams.h"
#include "app/timer.h"
#include "base/appcontext.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"
#include "support/startup_prefix.h"
#include "task/qtask.h"

namespace {

// Runs the console through its own entry points and checks what comes out. All tests but the last
// open a console under a fresh level task and read its root window; the last loads one from a
// hand-written file. Input goes from Type or Tick into the key focus queue, and the run event that
// Tick then sends makes the console consume it. Results are read back from the window tree, the
// text channel, the history and, for drawing, a grid of characters. Several changes only take
// effect one tick later, so an extra empty Tick between a command and a check is part of the test.
int64 g_nNow;

// Shared state of the tests. The level task owns the console by parentage, so deleting the level
// in TearDown is what removes a console that a test left open.
class DebugConsoleTaskTest : public ::testing::Test {
protected:
    // Holds the files a test puts there or reads back, here "debugconsole.qsc".
    ScratchFolder tFolder;
    ErrorCapture tCapture;
    QTask* ptLevel = nullptr;

    void SetUp() override {
        // A failed start returns from SetUp here, before the level exists. GoogleTest still calls
        // TearDown in that case, which is why ptLevel starts as null and is tested there.
        ASSERT_TRUE(StartupPrefix::Start("DebugConsoleWindow_RegisterTaskType"));
        tCapture.Install();
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        g_nNow = 1000;
        // A lambda without captures converts to a plain function pointer, so it cannot reach a
        // fixture member; the time has to live in a global. Nothing advances it after SetUp, so
        // the clock stands at 1000 through a whole test.
        Timer_SetClock([] { return g_nNow; });
        ptLevel = QTask_New(nullptr, Level_GetLevelType(), nullptr, __FILE__, __LINE__);
    }
    void TearDown() override {
        // The task tree goes first, while the clock and the started engine are still there for
        // whatever its tasks do on deletion.
        if (ptLevel) QTask_Delete(ptLevel);
        Timer_SetClock(nullptr);
        StartupPrefix::Stop();
    }

    static DebugConsoleTask* Console() { return DebugConsoleTask_Get(); }
    static DebugConsoleWindow* Window(QTask* p) { return reinterpret_cast<DebugConsoleWindow*>(p); }
    static QTask* Root() { return QTask_GetFirstChild(&Console()->tQTask); }
    // Counts siblings from the first child, 0 being the first, and gives null when there are fewer
    // than i + 1 children. Tests use that null to see that a split has or has not happened.
    static QTask* Child(QTask* p, int i) {
        QTask* pt = QTask_GetFirstChild(p);
        while (pt && i--) pt = QTask_GetNextSibling(pt);
        return pt;
    }
    // One tick of the console with the entries queued for its focus.
    static void Tick(const std::vector<uint32>& axEntries = {}) {
        // The entries are queued first and handled together in the one run event, in the order
        // given.
        for (uint32 x : axEntries) KeyFocus_PushKey(0, x);
        QTask_TriggerQTaskEventNoContext(&Console()->tQTask, QTASK_EVENT_RUN);
    }
    // A queue entry for a key holds its code from bit 8 up and the modifiers in the low byte. A
    // typed character is the bare value, below 256, so 'c' and Key('c') are different entries.
    static uint32 Key(int32 nCode, uint32 nModifiers = 0) { return ((uint32)nCode << 8) | nModifiers; }
    // Typed characters and Enter, in an open console.
    static void Type(const std::string& zText, bool isEnter = true) {
        std::vector<uint32> ax;
        // The cast to uint8 keeps a negative char from being sign-extended into the key code bits,
        // where it would no longer be a character.
        for (char c : zText) ax.push_back((uint8)c);
        // 13 is the Enter character that runs the line; without it the text stays on the command
        // line for the next tick.
        if (isEnter) ax.push_back(13);
        Tick(ax);
    }
    static std::string Line(QTask* p) {
        const StrBuf& t = Window(p)->tCommandLine;
        // The length rules, not a terminator. The fallback to "" relies on nLength being 0
        // whenever pzData is null.
        return std::string(t.pzData ? t.pzData : "", t.nLength);
    }
    static std::vector<std::string> Lines(int32 nId) {
        std::vector<std::string> a;
        for (int32 i = 0; DebugConsoleLine* pt = DebugConsole_GetLine(nId, i, 0); i++)
            a.emplace_back(pt->tText.pzData ? pt->tText.pzData : "", pt->tText.nLength);
        while (!a.empty() && a.back().empty()) a.pop_back();
        return a;
    }
    // Returns the root window after one tick, by which time the console holds the key focus and
    // typed entries reach it.
    QTask* OpenNew() {
        DebugConsoleTask_New(ptLevel, 1);
        DebugConsoleTask_SetVisible(1);
        DebugConsoleTask_SetActive(1);
        Tick();
        return Root();
    }
};

TEST_F(DebugConsoleTaskTest, WindowCommandsBuildTheTreeAndReportInTheChannel) {
    QTask* ptRoot = OpenNew();
    ASSERT_TRUE(ptRoot);
    int32 nId = Window(ptRoot)->nShownId;
    EXPECT_EQ(nId, DebugConsole_GetDefaultId());
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), ptRoot);

    DebugConsole_Clear(nId, 1);
    Type("kill");
    Type("grow");
    // A command is echoed to the channel before its output, so each pair here is the typed line
    // and the answer to it.
    EXPECT_EQ(Lines(nId), (std::vector<std::string>{"kill", "Can't kill root window.", "grow",
                                                    "Can't resize root window."}));
    DebugConsole_Clear(nId, 1);
    Type("setid");
    Type("setid 999");
    EXPECT_EQ(Lines(nId), (std::vector<std::string>{"setid", "Syntax error", "setid 999", "Invalid console ID"}));

    DebugConsole_Clear(nId, 1);
    Type("list");
    std::vector<std::string> a = Lines(nId);
    // The echo, an empty line, the heading and at least one channel: four lines, so the indices up
    // to 3 below are valid.
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(a[1], "");
    EXPECT_EQ(a[2], "ID   Channel");
    char zFirst[80];
    int32 nFirst = DebugConsole_FirstId();
    // The ID is left-aligned in four columns and followed by a space, which puts the name in
    // column 5, under the "C" of "Channel".
    snprintf(zFirst, sizeof(zFirst), "%-4d %s", nFirst, DebugConsole_Find(nFirst)->zName);
    EXPECT_EQ(a[3], zFirst);

    // A vertical split: the first half becomes active at the next tick, "grow" moves the split.
    Type("splitv");
    // The halves exist as soon as the command has run; only the move of the active window waits
    // for the next tick.
    ASSERT_TRUE(Child(ptRoot, 1));
    EXPECT_EQ(Window(ptRoot)->isVerticalSplit, 1);
    Tick();
    QTask* ptLeft = Child(ptRoot, 0);
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), ptLeft);
    // Typed into the left half, yet the position that changes is the parent's: a split belongs to
    // the window that holds the two halves.
    Type("grow 3");
    EXPECT_EQ(Window(ptRoot)->nSplitPosition, 3);
    Type("z");
    EXPECT_EQ(DebugConsoleTask_GetMaximised(), 1);
    // "kill" removes both halves at their next tick; the parent is active again.
    Type("kill");
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), ptRoot);
    EXPECT_EQ(Window(ptRoot)->nSplitPosition, 0);
    Tick();
    EXPECT_EQ(QTask_GetFirstChild(ptRoot), nullptr);
    // "cls" is there whether the console is open or not.
    Type("cls");
    // The echo of "cls" is gone too, so the channel is wholly empty rather than holding the
    // command itself.
    EXPECT_TRUE(Lines(nId).empty());
}

TEST_F(DebugConsoleTaskTest, CommandLineEditsAndKeepsItsHistory) {
    QTask* ptRoot = OpenNew();
    Type("abd", false);
    // Traced with the cursor as |: "abd|" becomes "abc|d" after Left and 'c', then "a|bcd" after
    // two Lefts. Character 8 removes the 'a' before the cursor and Delete the 'b' after it,
    // leaving "|cd". The third Right stops at the end, 'e' is appended, and both 1 and 200 are
    // refused.
    Tick({Key(DEBUGCONSOLE_KEY_LEFT), 'c', Key(DEBUGCONSOLE_KEY_LEFT), Key(DEBUGCONSOLE_KEY_LEFT), 8,
          Key(DEBUGCONSOLE_KEY_DELETE), Key(DEBUGCONSOLE_KEY_RIGHT), Key(DEBUGCONSOLE_KEY_RIGHT),
          Key(DEBUGCONSOLE_KEY_RIGHT), 'e', 1, 200});
    EXPECT_EQ(Line(ptRoot), "cde");  // control characters below 32 are refused
    Tick({Key(DEBUGCONSOLE_KEY_ESCAPE, KEYFOCUS_SHIFT)});  // Escape with Shift closes, like Escape
    EXPECT_EQ(DebugConsoleTask_GetActive(), 0);
    DebugConsoleTask_SetActive(1);
    DebugConsoleTask_SetVisible(1);
    Tick();
    // Closing the console keeps the unfinished line, so it is still there when the console opens
    // again.
    EXPECT_EQ(Line(ptRoot), "cde");
    Tick({1});  // character 1 is not Escape: only the key code is
    EXPECT_EQ(Line(ptRoot), "cde");

    // Escape reaches a window only when sent to it (the console closes on it first): it empties the line.
    uint32 xEscape = Key(DEBUGCONSOLE_KEY_ESCAPE);
    // The event goes straight to the window and so passes by the console task, which would
    // otherwise close on this key.
    QTask_TriggerQTaskEvent(ptRoot, DebugConsoleTask_GetKeystrokeEvent(), &xEscape);
    EXPECT_EQ(Line(ptRoot), "");
    EXPECT_EQ(Window(ptRoot)->nCursor, 0);
    // 127 characters fit and run; the 128th is refused.
    std::string zLong(127, 'x');
    Type(zLong + "y", false);
    EXPECT_EQ(Line(ptRoot), zLong);
    Tick({13});
    EXPECT_EQ(Line(ptRoot), "");
    // Only the line that was run counts: "cde", emptied by Escape, never entered the history.
    ASSERT_EQ(DebugConsoleTask_GetHistoryCount(), 1);
    EXPECT_EQ(DebugConsoleTask_GetHistoryEntry(0), zLong);

    // The same command twice is kept once, as the newest; blank lines are not kept.
    Type("one");
    Type("two");
    Type("one");
    Type("   ");
    // The long line, "two" and "one": the first "one" was removed when the second was added. Index
    // 3 is past the end and reads as an empty string, not null.
    ASSERT_EQ(DebugConsoleTask_GetHistoryCount(), 3);
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(1), "two");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(2), "one");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(3), "");
    // Up walks back from the newest, Down forward again; Escape leaves the history.
    Tick({Key(DEBUGCONSOLE_KEY_UP)});
    EXPECT_EQ(Line(ptRoot), "one");
    // From "one" the three steps reach "two", the long line, and then stay on the long line as the
    // oldest entry.
    Tick({Key(DEBUGCONSOLE_KEY_UP), Key(DEBUGCONSOLE_KEY_UP), Key(DEBUGCONSOLE_KEY_UP)});
    EXPECT_EQ(Line(ptRoot), zLong);
    Tick({Key(DEBUGCONSOLE_KEY_DOWN)});
    EXPECT_EQ(Line(ptRoot), "two");
    // A recalled line puts the cursor at its end, 3 for "two".
    EXPECT_EQ(Window(ptRoot)->nCursor, 3);

    // 32 distinct commands: the oldest goes, 31 stay.
    for (int i = 0; i < 32; i++) DebugConsoleTask_AddHistory(("cmd" + std::to_string(i)).c_str());
    // The 32 additions push out the three earlier entries as well as "cmd0", so index 0 is "cmd1"
    // and index 30 is "cmd31".
    ASSERT_EQ(DebugConsoleTask_GetHistoryCount(), DEBUGCONSOLE_HISTORY_MAX);
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(0), "cmd1");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(30), "cmd31");
}

TEST_F(DebugConsoleTaskTest, AltWithArrowsWalksTheLeavesAndStopsAtTheEnds) {
    QTask* ptRoot = OpenNew();
    Type("split");
    Tick();
    QTask* ptTop = Child(ptRoot, 0);
    QTask* ptBottom = Child(ptRoot, 1);
    ASSERT_EQ(DebugConsoleTask_GetActiveWindow(), ptTop);
    // Right moves to the next leaf although the halves lie one above the other: the arrows follow
    // the order of the leaves, not their place on the screen.
    Tick({Key(DEBUGCONSOLE_KEY_RIGHT, KEYFOCUS_ALT)});
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), ptBottom);
    Type("splitv");
    Tick();
    // The bottom window is now a parent and no longer a leaf. The order is the top, the bottom's
    // first half, which the tick made active, and the bottom's second half.
    QTask* ptLast = Child(ptBottom, 1);
    Tick({Key(DEBUGCONSOLE_KEY_DOWN, KEYFOCUS_ALT)});
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), ptLast);
    Tick({Key(DEBUGCONSOLE_KEY_DOWN, KEYFOCUS_ALT)});
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), ptLast) << "the last leaf stays active";
    // Two steps back, one by Up and one by Left: from the last leaf to the bottom's first half,
    // then to the top.
    Tick({Key(DEBUGCONSOLE_KEY_UP, KEYFOCUS_ALT), Key(DEBUGCONSOLE_KEY_LEFT, KEYFOCUS_ALT)});
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), ptTop);
    EXPECT_EQ(DebugConsoleTask_FindWindow(Window(ptTop)->nShownId), ptTop);
}

TEST_F(DebugConsoleTaskTest, EscapeClosesAndTheCountdownRuns) {
    OpenNew();
    EXPECT_TRUE(KeyFocus_IsActive());
    Tick({Key(DEBUGCONSOLE_KEY_ESCAPE)});
    EXPECT_EQ(DebugConsoleTask_GetActive(), 0);
    EXPECT_EQ(DebugConsoleTask_GetVisible(), 0);
    // The tick that closes the console only sets the countdown; the next one takes the first step
    // off it and gives up the focus.
    EXPECT_EQ(Console()->nCloseCountdown, DEBUGCONSOLE_CLOSE_TICKS);
    EXPECT_EQ(Console()->isEscapeHeld, 1);
    Tick();
    EXPECT_FALSE(KeyFocus_IsActive()) << "the focus is given back";
    EXPECT_EQ(Console()->isEscapeHeld, 0) << "Escape is up";
    EXPECT_EQ(Console()->nCloseCountdown, DEBUGCONSOLE_CLOSE_TICKS - 1);
    // The player's console key opens a channel's window maximised and closes it again.
    DebugConsoleTask_Open(DebugConsole_GetDefaultId(), 41);
    Tick();
    EXPECT_EQ(DebugConsoleTask_GetMaximised(), 1);
    Tick({Key(41)});
    EXPECT_EQ(DebugConsoleTask_GetActive(), 0);
}

// The rows a layout writes into a grid of the test's own.
struct Grid {
    std::vector<std::string> azRows;
    std::vector<char*> apz;
    Grid(int32 nColumns, int32 nRows) : azRows((size_t)nRows, std::string((size_t)nColumns, '.')) {
        for (std::string& z : azRows) apz.push_back(&z[0]);
    }
    // Describes a region in grid cells, starting at column x and row y. The result holds pointers
    // into this Grid and to the caller's cursor, so both must outlive its use. Fields not set here
    // are zero from the initialiser, and the grid needs at least one row for its width to be read.
    DebugConsoleLayout Layout(int32 x, int32 y, int32 w, int32 h, QTask* ptActive, DebugConsoleCursor* ptCursor) {
        DebugConsoleLayout t{};
        t.apzRows = apz.data();
        t.nGridColumns = (int32)azRows[0].size();
        t.nGridRows = (int32)azRows.size();
        t.nX = x, t.nY = y, t.nWidth = w, t.nHeight = h;
        t.isTitle = 1;
        t.isConsoleActive = 1;
        t.ptActive = ptActive;
        t.ptCursor = ptCursor;
        return t;
    }
};

TEST_F(DebugConsoleTaskTest, LeafShowsItsTitleTheLastLinesAndTheCommandLine) {
    QTask* ptRoot = OpenNew();
    int32 nId = DebugConsole_Alloc("Ten", DEBUGCONSOLE_MAX_LINES);
    Window(ptRoot)->nShownId = nId;
    // Push makes the new channel the target of DebugConsole_Printf until Pop, which must come
    // before the typing so that later output goes where it did before.
    DebugConsole_Push(nId);
    for (int i = 0; i < 10; i++) DebugConsole_Printf("line %d\n", i);
    DebugConsole_Pop();
    Type("cmd", false);
    Grid tGrid(24, 7);
    DebugConsoleCursor tCursor{};
    DebugConsoleLayout tLayout = tGrid.Layout(2, 1, 20, 5, ptRoot, &tCursor);
    QTask_TriggerQTaskEvent(ptRoot, DebugConsoleTask_GetDrawEvent(), &tLayout);
    // Ten lines and the empty cursor line: the last four rows of the channel, the newest replaced
    // by the command line.
    auto Row = [](const std::string& z, char cPad) { return ".." + z + std::string(20 - z.size(), cPad) + ".."; };
    EXPECT_EQ(tGrid.azRows, (std::vector<std::string>{
                                std::string(24, '.'),
                                Row("- Ten [Active] -", '-'),
                                Row("line 7", ' '),
                                Row("line 8", ' '),
                                Row("line 9", ' '),
                                Row("cmd", ' '),
                                std::string(24, '.'),
                            }));
    // Column 5 is the region's left edge, 2, plus the three characters of "cmd"; row 5 is its top,
    // 1, plus the title and three lines of text.
    EXPECT_EQ(tCursor.nColumn, 2 + 3);
    EXPECT_EQ(tCursor.nRow, 1 + 4);
    EXPECT_EQ(tCursor.nWidth, 20);
    EXPECT_TRUE(tCursor.isVisible);
    DebugConsole_DeAlloc(nId);
}

TEST_F(DebugConsoleTaskTest, SplitsClampTheirPositionAndWritesStayInTheGrid) {
    QTask* ptRoot = OpenNew();
    Type("splitv");
    struct Case {
        int32 nPosition;
        int32 nFirstWidth;
    };
    // The position is an offset from the middle of the region, 40 of 80 columns: 7 gives 47, while
    // -50 would give -10 and is held to 0, and the huge value is held to 80.
    for (const Case& t : {Case{-50, 0}, Case{0, 40}, Case{7, 47}, Case{2000000000, 80}}) {
        Window(ptRoot)->nSplitPosition = t.nPosition;
        // A region wider and taller than the grid: nothing is written past it.
        Grid tGrid(80, 3);
        DebugConsoleCursor tCursor{};
        // The second half is passed as the active window, so the cursor reports that half: it
        // starts where the first one ends and takes the remaining columns, down to none in the
        // last case.
        DebugConsoleLayout tLayout = tGrid.Layout(0, 0, 80, 6, Child(ptRoot, 1), &tCursor);
        QTask_TriggerQTaskEvent(ptRoot, DebugConsoleTask_GetDrawEvent(), &tLayout);
        EXPECT_EQ(tCursor.nX, t.nFirstWidth) << t.nPosition;
        EXPECT_EQ(tCursor.nWidth, 80 - t.nFirstWidth) << t.nPosition;
        for (const std::string& z : tGrid.azRows) EXPECT_EQ(z.size(), 80u);
    }
}

TEST_F(DebugConsoleTaskTest, SavedConsoleLoadsWithItsWindowsAndHistory) {
    QTask* ptRoot = OpenNew();
    Type("split");
    Window(ptRoot)->nSplitPosition = -2;
    Type("first");
    Type("second");
    // Saving is a request flag that the update event acts on, so the flag has to be set before the
    // event is sent.
    Console()->isSave = 1;
    QTask_TriggerQTaskEvent(&Console()->tQTask, TaskParams_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_FALSE(ScratchFolder::Get("debugconsole.qsc").empty()) << ObjectFile_GetLastError();
    // The old console must be gone before the load, so that what is checked afterwards can only
    // have come from the file.
    QTask_Delete(&Console()->tQTask);
    EXPECT_EQ(DebugConsoleTask_Get(), nullptr);

    QTask* ptConsole = DebugConsoleTask_Load(ptLevel);
    ASSERT_EQ(ptConsole, &Console()->tQTask);
    // The three commands typed above, oldest first, the "split" included.
    EXPECT_EQ(DebugConsoleTask_GetHistoryCount(), 3);
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(0), "split");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(2), "second");
    EXPECT_EQ(DebugConsoleTask_GetActive(), 1);
    QTask* ptLoaded = Root();
    ASSERT_TRUE(ptLoaded && Child(ptLoaded, 1));
    EXPECT_EQ(Window(ptLoaded)->nSplitPosition, -2);
    EXPECT_EQ(Window(Child(ptLoaded, 0))->nShownId, DebugConsole_GetDefaultId());
}

TEST_F(DebugConsoleTaskTest, ALoadedFileCannotOverrunTheHistoryOrNameAMissingChannel) {
    // The file claims 99 history items but supplies one, and names channel 12345, which does not
    // exist. The load must still succeed, with the count held to the maximum and the window put on
    // the default channel.
    ScratchFolder::Put("debugconsole.qsc",
                       "Task_DeclareParameters(\"DebugConsoleTask\", \"Command History Items\", \"Int32\","
                       " \"Command History\", \"VarString\");\n"
                       "Task_DeclareParameters(\"DebugConsoleWindow\", \"Console ID\", \"Int32\");\n"
                       "Task_New(-1, \"DebugConsoleTask\", \"\", 99, \"only\",\n"
                       "  Task_New(-1, \"DebugConsoleWindow\", \"\", 12345));\n");
    ASSERT_TRUE(DebugConsoleTask_Load(ptLevel));
    EXPECT_EQ(DebugConsoleTask_GetHistoryCount(), DEBUGCONSOLE_HISTORY_MAX);
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(0), "only");
    // Entries that are counted but were not in the file read as empty strings.
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(30), "");
    // The history already counts as full, so the addition drops the oldest entry and lands on the
    // last index, 30, with the count unchanged.
    DebugConsoleTask_AddHistory("new");
    EXPECT_EQ(DebugConsoleTask_GetHistoryCount(), DEBUGCONSOLE_HISTORY_MAX);
    EXPECT_STREQ(DebugConsoleTask_GetHistoryEntry(30), "new");
    EXPECT_EQ(Window(Root())->nShownId, DebugConsole_GetDefaultId());
    EXPECT_EQ(Window(Root())->nConsoleId, DebugConsole_GetDefaultId());
}

}  // namespace
