/*
 * Checks the text console from the bottom up: the string buffer, then the channels that store
 * printed lines, then the commands that print into whichever channel is on top of the stack, and
 * last a guarded array of pointers. The fixtures build on each other, so a command test has the
 * channel system running and its own channel pushed before it starts. Output is verified by
 * reading the channel's lines back, and fatal errors arrive as a thrown ErrorExit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/callbackarray.h"
#include "app/console.h"
#include "app/debugconsole.h"
#include "app/strbuf.h"
#include "base/mem.h"
#include "support/error_capture.h"

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than its ending. Only the end is compared, so whatever precedes the message in a fatal error
// doesn't matter.
static bool EndsWith(const std::string& z, const std::string& zEnd) {
    return z.size() >= zEnd.size() && z.compare(z.size() - zEnd.size(), zEnd.size(), zEnd) == 0;
}

// Uses the stored length and not a terminator, and turns a buffer that has no memory yet into an
// empty string.
static std::string Text(const StrBuf& t) { return std::string(t.pzData ? t.pzData : "", t.nLength); }

// The caller takes over the buffer and has to pass it to StrBuf_Free.
static StrBuf Make(const char* z) {
    StrBuf t;
    StrBuf_Init(&t);
    StrBuf_Set(&t, (uint32)strlen(z), z);
    return t;
}

TEST(StrBuf, GrowsInStepsAndFillsGapsWithBlanks) {
    StrBuf t;
    StrBuf_Init(&t);
    // A request for 10 already gives 256, and 300 gives 320, the next multiple of 64.
    StrBuf_Reserve(&t, 10);
    EXPECT_EQ(t.nCapacity, 256u);
    StrBuf_Reserve(&t, 300);
    EXPECT_EQ(t.nCapacity, 320u);
    StrBuf_Free(&t);

    StrBuf tAbc = Make("abc"), tXy = Make("xy");
    // Position 5 lies two past the end of "abc", so two blanks fill the gap and the length becomes
    // 3 + 2 + 2 = 7.
    EXPECT_EQ(StrBuf_Insert(&tAbc, 5, &tXy, 0, 2), 7u);
    EXPECT_EQ(Text(tAbc), "abc  xy");
    // The source text has to be taken as it was before the tail moves: "a", then the old "abc",
    // then the rest "bc  xy".
    StrBuf_Insert(&tAbc, 1, &tAbc, 0, 3);  // a buffer inserted into itself
    EXPECT_EQ(Text(tAbc), "aabcbc  xy");
    StrBuf_Free(&tAbc);
    StrBuf_Free(&tXy);
}

TEST(StrBuf, FixedBufferKeepsItsCapacity) {
    char acMemory[8];
    StrBuf t;
    StrBuf_InitBuffer(&t, acMemory, sizeof(acMemory), 0);
    StrBuf_Set(&t, 6, "abcdef");
    StrBuf tTail = Make("ghij");
    // 6 + 4 characters would make 10, so only "gh" still fits into the 8.
    StrBuf_Append(&t, &tTail);
    EXPECT_EQ(Text(t), "abcdefgh");
    EXPECT_EQ(t.pzData, acMemory);
    StrBuf_Insert(&t, 0, &tTail, 0, 2);  // what moves past the end is lost
    EXPECT_EQ(Text(t), "ghabcdef");
    StrBuf_Free(&tTail);
}

TEST(StrBuf, TokenizeSplitRemoveAndGet) {
    StrBuf tLine = Make("  set   x 1"), tToken;
    StrBuf_Init(&tToken);
    // Each call moves nPos on past the token it returned, so the variable has to start at 0 and
    // stay untouched between calls.
    uint32 nPos = 0;
    std::vector<std::string> azTokens;
    while (StrBuf_Tokenize(&tToken, &tLine, &nPos, nullptr)) azTokens.push_back(Text(tToken));
    EXPECT_EQ(azTokens, (std::vector<std::string>{"set", "x", "1"}));

    StrBuf tHello = Make("hello world"), tRest;
    StrBuf_Init(&tRest);
    // The character at the split position goes to the second part, which is why the rest starts
    // with a blank.
    StrBuf_SplitAt(&tRest, &tHello, 5);
    EXPECT_EQ(Text(tHello), "hello");
    EXPECT_EQ(Text(tRest), " world");
    // A count that reaches past the end removes just what is there; a start past the end, as in
    // the next removal, changes nothing.
    StrBuf_Remove(&tRest, 3, 100);
    EXPECT_EQ(Text(tRest), " wo");
    StrBuf_Remove(&tRest, 9, 1);
    EXPECT_EQ(Text(tRest), " wo");
    char ac[8] = {};
    EXPECT_EQ(StrBuf_Get(&tHello, 3, ac), 3u);
    EXPECT_EQ(std::string(ac), "hel");
    EXPECT_EQ(StrBuf_Get(&tHello, 0, ac), 0u);
    EXPECT_TRUE(StrBuf_ContainsChar(&tHello, 'l'));
    EXPECT_FALSE(StrBuf_ContainsChar(&tHello, 'z'));
    for (StrBuf* pt : {&tLine, &tToken, &tHello, &tRest}) StrBuf_Free(pt);
}

// The channel system with "Default" active, torn down after each test.
class Channels : public ::testing::Test {
protected:
    // Console_Init runs on top of the channel system, so it comes second here and its lists are
    // freed first in TearDown.
    void SetUp() override {
        DebugConsole_Init();
        Console_Init();
    }
    void TearDown() override {
        Console_FreeLists();
        DebugConsole_Exit();
    }
    // Reads rows from index 0, the oldest one kept, until DebugConsole_GetLine returns null. The
    // row the cursor stands on is included even when it is empty.
    static std::vector<std::string> Lines(int32 nId) {
        std::vector<std::string> a;
        for (int32 i = 0; DebugConsoleLine* pt = DebugConsole_GetLine(nId, i, 0); i++) a.push_back(Text(pt->tText));
        return a;
    }
    // As a member it exists before SetUp and until after TearDown, so fatal errors raised in
    // either are captured too.
    ErrorCapture tCapture;
};

TEST_F(Channels, ControlCharactersMoveTheCursor) {
    struct Case {
        const char* zText;
        std::vector<std::string> azLines;
        int32 nRow, nColumn;
    } atCases[] = {
        {"a\nb\n", {"a", "b", ""}, 2, 0},
        {"abc\rX", {"X"}, 0, 1},
        {"abc\bd", {"abd"}, 0, 3},
        {"\b\bx", {"x"}, 0, 1},
    };
    // A carriage return drops the row's text instead of overtyping it, a backspace removes the
    // last character, and a backspace at column 0 does nothing. Each case gets a new channel, so
    // the cursor starts at row 0, column 0.
    for (const Case& tCase : atCases) {
        int32 nId = DebugConsole_Alloc("Test", 100);
        DebugConsole_Push(nId);
        DebugConsole_Print(tCase.zText);
        DebugConsole* pt = DebugConsole_GetActive();
        EXPECT_EQ(Lines(nId), tCase.azLines) << tCase.zText;
        EXPECT_EQ(pt->nCursorRow, tCase.nRow) << tCase.zText;
        EXPECT_EQ(pt->nCursorColumn, tCase.nColumn) << tCase.zText;
        DebugConsole_Pop();
        DebugConsole_DeAlloc(nId);
    }
}

TEST_F(Channels, FullChannelKeepsTheLastLinesAndRecyclesRecords) {
    int32 nId = DebugConsole_Alloc("Full", 100);
    DebugConsole_Push(nId);
    for (int i = 0; i < 150; i++) DebugConsole_Printf("line %d\n", i);
    // Counted only after 150 lines, when the channel is already full and each further line pushes
    // an old one out.
    int32 nBlocks = Mem_GetLiveBlockCount();
    for (int i = 150; i < 160; i++) DebugConsole_Printf("line %d\n", i);
    EXPECT_EQ(Mem_GetLiveBlockCount(), nBlocks);  // scrolling does not allocate
    std::vector<std::string> a = Lines(nId);
    ASSERT_EQ(a.size(), 100u);
    EXPECT_EQ(DebugConsole_GetLineCount(), 100);
    // 160 printed lines and the empty row behind the last line break make 161 rows; the last 100
    // of them begin with row 61.
    EXPECT_EQ(a[0], "line 61");
    EXPECT_EQ(a[98], "line 159");
    EXPECT_EQ(a[99], "");
    DebugConsole_Pop();
    DebugConsole_DeAlloc(nId);
}

TEST_F(Channels, HookSeesTextOfAChannelThatStoresNothingAndPrintfIsCut) {
    // Static because the hook is a lambda without captures and can't reach a local variable.
    static std::string zSeen;
    zSeen.clear();
    int32 nId = DebugConsole_Alloc("Hooked", 0);
    DebugConsole_Push(nId);
    DebugConsole_SetHook([](const char* z, void*) { zSeen += z; }, nullptr);
    DebugConsole_Printf("%s", std::string(3000, 'x').c_str());
    // A single Printf passes on at most 1023 characters, so the other 1977 are lost.
    EXPECT_EQ(zSeen.size(), 1023u);
    EXPECT_EQ(DebugConsole_GetLineCount(), 0);
    DebugConsole_ClearHook();
    DebugConsole_Pop();
    DebugConsole_DeAlloc(nId);
}

TEST_F(Channels, StackIdsAndFatalDeallocations) {
    EXPECT_EQ(DebugConsole_GetActiveId(), DebugConsole_GetDefaultId());
    int32 nA = DebugConsole_Alloc("A", 100), nB = DebugConsole_Alloc("B", 100);
    EXPECT_EQ(nB, nA + 1);
    DebugConsole_Push(nA);
    DebugConsole_Push(nB);
    EXPECT_STREQ(DebugConsole_GetName(), "B");
    EXPECT_THROW(DebugConsole_DeAlloc(nA), ErrorExit);  // pushed, though not on top
    EXPECT_TRUE(EndsWith(ErrorCapture::Fatal().back(), "\nDebugConsole_DeAlloc() : Cannot deallocate active console."));
    EXPECT_THROW(DebugConsole_DeAlloc(999), ErrorExit);
    EXPECT_TRUE(EndsWith(ErrorCapture::Fatal().back(), "\nDebugConsole_DeAlloc() : Cannot find console ID: 999"));
    DebugConsole_Pop();
    DebugConsole_Pop();
    // The default channel holds the lowest entry, so 14 pushes fill the 15. The refused push must
    // leave the depth as it was: the 14 pops below have to take off every nA, or deallocating nA
    // would be fatal.
    for (int i = 0; i < 14; i++) DebugConsole_Push(nA);
    EXPECT_THROW(DebugConsole_Push(nA), ErrorExit);  // the stack holds 15 entries
    for (int i = 0; i < 14; i++) DebugConsole_Pop();
    EXPECT_EQ(DebugConsole_FirstId(), DebugConsole_GetDefaultId());
    EXPECT_EQ(DebugConsole_NextId(DebugConsole_GetDefaultId()), nA);
    // -1 marks the end of the walk, which goes from the default channel through nA to nB.
    EXPECT_EQ(DebugConsole_NextId(nB), -1);
    DebugConsole_DeAlloc(nA);
    int32 nC = DebugConsole_Alloc("C", 100);
    EXPECT_EQ(nC, nB + 1);  // IDs are never reused
    DebugConsole_DeAlloc(nB);
    DebugConsole_DeAlloc(nC);
}

// Console commands print into the active channel; these tests read it back.
class Commands : public Channels {
protected:
    void SetUp() override {
        Channels::SetUp();
        nId = DebugConsole_Alloc("Cmd", -1);
        DebugConsole_Push(nId);
    }
    // The channel must be popped first, since deallocating a pushed one is fatal, and the base
    // class shuts the system down last.
    void TearDown() override {
        DebugConsole_Pop();
        DebugConsole_DeAlloc(nId);
        Channels::TearDown();
    }
    // Adds a line break after each row, including the empty one the cursor is left on, so text
    // that ended in "\n" comes back ending in "\n\n".
    std::string Output() {
        std::string z;
        for (const std::string& zLine : Lines(nId)) z += zLine + "\n";
        return z;
    }
    int32 nId = -1;
};

static std::vector<std::string> g_azArgs;
// Copies the words into strings of its own, and prints a marker so the tests can see where the
// command ran relative to the echo.
static void Record(int32 nArgs, char** azArgs, void*) {
    g_azArgs.assign(azArgs, azArgs + nArgs);
    DebugConsole_Print("ran\n");
}

TEST_F(Commands, SplittingKeepsQuotedSeparators) {
    struct Case {
        const char* zLine;
        std::vector<std::string> azWords;
    } atCases[] = {
        {"set \"a b\" c", {"set", "a b", "c"}},
        {"", {}},
        {"x\t\"\"", {"x", ""}},
        {"one \"", {"one", ""}},
        {"a    b", {"a", "", "b"}},  // a run longer than the separator list leaves an empty word
    };
    for (const Case& tCase : atCases) {
        // Starts at -1 so that the 0 for an empty line must have been written by the call.
        int32 nArgs = -1;
        char** azArgs = Console_SplitCommandLine(tCase.zLine, &nArgs);
        EXPECT_EQ(std::vector<std::string>(azArgs, azArgs + nArgs), tCase.azWords) << tCase.zLine;
        // One call releases the result, with no separate free for the words; an empty line may
        // give null.
        if (azArgs) Mem_Free(azArgs);
    }
}

TEST_F(Commands, ExecuteEchoesRunsAndReportsUnknownCommands) {
    Console_AddCommand("set", "<name> <value>", "Sets a value.", Record, nullptr);
    Console_Execute("set \"a b\" c");
    EXPECT_EQ(g_azArgs, (std::vector<std::string>{"set", "a b", "c"}));
    Console_Execute("nope 1");
    Console_Execute("   ");  // nothing, not even the echo
    Console_Execute("");
    EXPECT_EQ(Output(), "set \"a b\" c\nran\nnope 1\nUnknown command: 'nope'\n\n");
    Console_RemoveCommand("set");
    Console_RemoveCommand("set");  // absent: nothing happens
    DebugConsole_Clear(nId, 1);
    Console_Execute(("x" + std::string(400, 'y')).c_str());
    std::string zOut = Output();
    EXPECT_NE(zOut.find("Unknown command: 'xyyy"), std::string::npos);
    EXPECT_LE(zOut.size(), 401u + 1 + 199 + 2);  // the echo and a message within its 200 characters
}

TEST_F(Commands, HelpListsChannelAndGlobalCommands) {
    // With the echo off, the output holds only what the commands themselves print.
    Console_SetEcho(0);
    Console_AddCommand("ls", "[pattern]", "Display a list.", Record, nullptr);
    Console_AddGlobalCommand("cls", "", "Clear window.", Record, nullptr);
    Console_Execute("? ls");
    EXPECT_EQ(Output(), "\nUsage:\n\nls [pattern]\n\nDisplay a list.\n\n");
    DebugConsole_Clear(nId, 1);
    // A name that matches no command falls back to the full list, channel commands before global
    // ones.
    Console_Execute("? nothing");
    EXPECT_EQ(Output(), "\nAvailable commands:\nls\ncls\n\nEnter ? <commandname> for info on a particular command.\n\n");
    DebugConsole_Clear(nId, 1);
    Console_SetLocalOnly(1);
    Console_Execute("cls");
    Console_Execute("? cls");  // help still finds it
    EXPECT_EQ(Output(), "Unknown command: 'cls'\n\nUsage:\n\ncls \n\nClear window.\n\n");
    Console_RemoveGlobalCommand("cls");
}

TEST_F(Commands, NothingHappensWithoutACommandConsole) {
    DebugConsole_Push(-1);
    Console_AddCommand("set", "", "", Record, nullptr);
    // The list is shared by the tests, so it may still hold words from an earlier one.
    g_azArgs.clear();
    Console_Execute("set 1");
    EXPECT_TRUE(g_azArgs.empty());
    DebugConsole_Pop();
    // With the test's channel active again the command is still unknown, so the registration made
    // under -1 was not kept anywhere.
    Console_Execute("set 1");
    EXPECT_EQ(Output(), "set 1\nUnknown command: 'set'\n\n");
}

TEST(CallbackArray, AddsClearsAndRefusesOverflow) {
    ErrorCapture tCapture;
    CallbackArray* pt = CallbackArray_New(16);
    // Five 4-byte words take 20 bytes, and 4 more bring the pointers to an 8-byte boundary: 152
    // bytes in all where a pointer has 8 bytes.
    EXPECT_EQ(CallbackArray_GetSize(16), 20u + 4u + 16u * sizeof(void*));  // five header words, padded
    EXPECT_EQ(pt->nGuardHead, CALLBACKARRAY_GUARD_HEAD);
    EXPECT_EQ(pt->nGuardTail, CALLBACKARRAY_GUARD_TAIL);
    EXPECT_EQ(pt->nReserved, -1);
    int a, b, c;
    CallbackArray_Add(pt, &a);
    CallbackArray_Add(pt, &b);
    EXPECT_EQ(pt->nCount, 2);
    EXPECT_EQ(CallbackArray_Clear(0, pt), 0);
    EXPECT_EQ(pt->apxEntry[0], nullptr);
    CallbackArray_Add(pt, &c);
    EXPECT_EQ(pt->apxEntry[2], &c);  // behind the last added, the count unchanged by the clear
    // Fills slots 3 to 15. The next add is fatal although slot 0 is empty, because cleared slots
    // are not used again.
    for (int i = 3; i < 16; i++) CallbackArray_Add(pt, &a);
    EXPECT_THROW(CallbackArray_Add(pt, &a), ErrorExit);
    CallbackArray_Delete(pt);
    CallbackArray_Delete(nullptr);
}
