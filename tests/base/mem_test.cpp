/*
 * Tests the allocator in both build flavours: with Q_CHECKING it has pads, allocation ids, leak
 * reports and statistics, without it the blocks are plain and silent. The allocator's state is
 * shared by the whole process, so tests compare counters with a value read at their start, or
 * empty the block list with Mem_Exit and start again with Mem_Init. A test that shuts the module
 * down starts it again for those after it. While an ErrorCapture is alive, a fatal error arrives
 * as an ErrorExit exception and the texts collect in its lists, so a test can go on after a
 * failure it provoked.
 */
#include "base/mem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/appcontext.h"
#include "support/error_capture.h"

static bool AllBytes(const unsigned char* p, size_t n, unsigned char v) {
    for (size_t i = 0; i < n; i++)
        if (p[i] != v) return false;
    return true;
}

TEST(Mem, FreshBytesAreFilledAndAlignmentsHold) {
    for (int32 nAlignment : {1, 4, 16, 4096}) {
        // 37 is a multiple of none of the larger alignments, so the check of the upper pad shows
        // that it starts right behind the last requested byte and not at a rounded size.
        unsigned char* p = (unsigned char*)MEM_ALLOC(37, nAlignment);
        EXPECT_EQ((uintptr_t)p % nAlignment, 0u) << nAlignment;
        EXPECT_TRUE(AllBytes(p, 37, QMEM_FILL_ALLOC));
#if Q_CHECKING
        EXPECT_TRUE(AllBytes(p - QMEM_PAD_SIZE, QMEM_PAD_SIZE, QMEM_BOUNDSCHECK_PAD));
        EXPECT_TRUE(AllBytes(p + 37, QMEM_PAD_SIZE, QMEM_BOUNDSCHECK_PAD));
#endif
        Mem_Free(p);
    }
}

// A lazy block is the user's to fill and a zeroed one reads zero; both are listed, keep their pads
// and alignment, and free without a word, however little of them was used.
TEST(Mem, LazyAndZeroedBlocksAreListedAndFreedLikeAnyOther) {
    int32 nBlocks = Mem_GetBlockListCount(), nLive = Mem_GetLiveBlockCount();
    unsigned char* pnLazy = (unsigned char*)Mem_AllocLazy(1 << 20, 64, "lazy.cpp", 1);
    unsigned char* pnZero = (unsigned char*)Mem_AllocZeroed(1 << 20, 16, "zero.cpp", 2);
    EXPECT_EQ((uintptr_t)pnLazy % 64, 0u);
    EXPECT_EQ((uintptr_t)pnZero % 16, 0u);
    EXPECT_TRUE(AllBytes(pnZero, 1 << 20, 0));
#if Q_CHECKING
    EXPECT_TRUE(AllBytes(pnLazy - QMEM_PAD_SIZE, QMEM_PAD_SIZE, QMEM_BOUNDSCHECK_PAD));
    EXPECT_TRUE(AllBytes(pnZero + (1 << 20), QMEM_PAD_SIZE, QMEM_BOUNDSCHECK_PAD));
#endif
    EXPECT_EQ(Mem_GetBlockListCount(), nBlocks + 2);
    EXPECT_EQ(Mem_GetLiveBlockCount(), nLive + 2);
    // One byte out of a megabyte is written; the frees below must still pass without any report.
    pnLazy[100] = 1;
    ErrorCapture tCapture;
    Mem_Free(pnLazy);
    Mem_Free(pnZero);
    EXPECT_EQ(Mem_GetBlockListCount(), nBlocks);
    EXPECT_EQ(Mem_GetLiveBlockCount(), nLive);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
}

TEST(Mem, ZeroSizeBlocksAreDistinct) {
    ErrorCapture tCapture;
    void* a = MEM_ALLOC(0, 4);
    void* b = MEM_ALLOC(0, 4);
    // Both blocks have to be alive for this comparison, since an address may be handed out again
    // once it has been freed.
    EXPECT_NE(a, b);
    Mem_Free(a);
    Mem_Free(b);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

TEST(Mem, FreeOfNullLeavesTheCounterAlone) {
    int32 n = Mem_GetLiveBlockCount();
    Mem_Free(nullptr);
    EXPECT_EQ(Mem_GetLiveBlockCount(), n);
    void* p = MEM_ALLOC(8, 4);
    EXPECT_EQ(Mem_GetLiveBlockCount(), n + 1);
    Mem_Free(p);
    EXPECT_EQ(Mem_GetLiveBlockCount(), n);
}

TEST(Mem, BlockLayoutLeavesRoomForHeaderPadsAndAlignment) {
    void* p = MEM_ALLOC(100, 64);
    uint64 nBlock = Mem_GetBlockSize(p);
    // The lower limit is the payload of 100, the alignment of 64 and, with checking on, a pad on
    // both sides. The upper limit of 292 leaves 128 bytes for header and pads together.
    EXPECT_GE(nBlock, 100u + 64u + 2u * (Q_CHECKING ? QMEM_PAD_SIZE : 0));
    EXPECT_LE(nBlock, 100u + 64u + 128u);
    Mem_Free(p);
}

TEST(Mem, BlocksAreListedUntilFreed) {
    int32 n = Mem_GetBlockListCount();
    void* a = MEM_ALLOC(8, 4);
    void* b = MEM_ALLOC(8, 4);
    EXPECT_EQ(Mem_GetBlockListCount(), n + 2);
    Mem_Free(a);
    Mem_Free(b);
    EXPECT_EQ(Mem_GetBlockListCount(), n);
}

TEST(Mem, CheckPointerAcceptsInsideAndRejectsOutside) {
    ErrorCapture tCapture;
    char* p = (char*)MEM_ALLOC(16, 4);
    // Offset 15 is the last byte of the 16, so any address within a block is accepted, not just
    // its start.
    Mem_CheckPointer(p + 15, "here.cpp", 3);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    int nLocal = 0;
    // A local variable lies in no listed block, so it stands for a foreign pointer.
    EXPECT_THROW(Mem_CheckPointer(&nLocal, "here.cpp", 4), ErrorExit);
    ASSERT_EQ(ErrorCapture::Fatal().size(), 1u);
    // rfind with position 0 tests for a prefix. The address that follows differs from run to run
    // and is left out of the comparison.
    EXPECT_EQ(ErrorCapture::Fatal()[0].rfind("Fatal error:\n\nIllegal pointer ", 0), 0u);
    EXPECT_NE(ErrorCapture::Fatal()[0].find("(here.cpp/4)"), std::string::npos);
    Mem_Free(p);
}

#if Q_CHECKING
// Writes one byte into a pad, frees, and returns the fatal text. The pads are then mended and the
// block freed for real, so later tests in the same process find a sound block list.
static std::string FreeAfterWriteAt(int nOffset) {
    ErrorCapture tCapture;
    unsigned char* p = (unsigned char*)Mem_Alloc(10, 4, "pads.cpp", 77);
    // The zero byte only counts as damage because the pad pattern is a different value.
    p[nOffset] = 0;
    std::string zText;
    try {
        Mem_Free(p);
    } catch (const ErrorExit& e) {
        zText = e.zLast;
    }
    // A free that fails its bounds check throws before the block is released, so it is still
    // listed here. Both pads are rewritten whole, as the caller's offset may lie in either, and
    // the second free must then succeed.
    memset(p - QMEM_PAD_SIZE, QMEM_BOUNDSCHECK_PAD, QMEM_PAD_SIZE);
    memset(p + 10, QMEM_BOUNDSCHECK_PAD, QMEM_PAD_SIZE);
    Mem_Free(p);
    return zText;
}

TEST(MemChecking, PadsCatchWritesBeforeAndBehind) {
    // The payload is 10 bytes long, so offset -1 is the last byte of the lower pad and offset 10
    // the first of the upper. These are the smallest possible overruns.
    std::string zLower = FreeAfterWriteAt(-1);
    EXPECT_NE(zLower.find("Memory bounds check failed. Lower bounds exceeded."), std::string::npos) << zLower;
    std::string zUpper = FreeAfterWriteAt(10);
    EXPECT_NE(zUpper.find("Memory bounds check failed. Upper bounds exceeded. Memory allocated in line 77 of file 'pads.cpp'."),
              std::string::npos)
        << zUpper;
}

TEST(MemChecking, FreeWarnsAboutLockedRangesAndGoesOn) {
    unsigned char* p = (unsigned char*)MEM_ALLOC(24, 4);
    memset(p, 0x11, 24);
    ErrorCapture tCapture;
    // The lock is set 4 bytes into the block, so Mem_Free has to notice locks anywhere in the
    // range it releases, not only at its start.
    Mem_LockBlock(p + 4, "lock.cpp", 9);
    Mem_Free(p);
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_EQ(ErrorCapture::Warnings()[0], "Warning:\n\nTrying to deallocate memory locked in lock.cpp/9");
    Mem_UnlockBlock(p + 4);
}

TEST(MemChecking, BadArgumentsAreAssertions) {
    ErrorCapture tCapture;
    // Zero and 12 (8 + 4) are both no powers of 2, and the third call has a negative size. The
    // reports name the file and line passed in by the caller.
    EXPECT_THROW(Mem_Alloc(8, 0, "a.cpp", 1), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Alignment must be a power of 2. Caller specified 0. \nLine 1 of file 'a.cpp'."),
              std::string::npos);
    EXPECT_THROW(Mem_Alloc(8, 12, "a.cpp", 2), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Caller specified 12."), std::string::npos);
    EXPECT_THROW(Mem_Alloc(-1, 4, "b.cpp", 3), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Illegal size allocation in line 3 of file 'b.cpp'."), std::string::npos);
}

TEST(MemChecking, BreakOnAllocIdEndsThatAllocation) {
    ErrorCapture tCapture;
    for (const char* zForm : {"$%X", "0x%x", "%u"}) {
        // The next two allocations take the ids before the target, and the third one reaches it.
        // The counter is read anew for each form, so it does not matter whether the allocation
        // that was stopped used up an id.
        uint32 nTarget = Mem_GetNextAllocID() + 2;
        char zValue[32];
        snprintf(zValue, sizeof(zValue), zForm, nTarget);
        Mem_SetBreakOnAllocID(zValue);
        void* a = MEM_ALLOC(4, 4);
        void* b = MEM_ALLOC(4, 4);
        EXPECT_THROW(MEM_ALLOC(4, 4), ErrorExit) << zForm;
        char zExpected[64];
        // The report shows the id in hexadecimal, whichever of the three forms it was given in.
        snprintf(zExpected, sizeof(zExpected), "Fatal error:\n\nMem: Break on AllocID:0x%X", nTarget);
        EXPECT_EQ(ErrorCapture::Fatal().back(), zExpected);
        Mem_Free(a);
        Mem_Free(b);
    }
    Mem_SetBreakOnAllocID("-1");  // an id that is never reached in this run
}

// Empties the block list (a test process may not have allocated yet).
static void RestartMem() {
    if (Mem_IsInitialised()) Mem_Exit();
}

TEST(MemChecking, OptionIsReadFromTheCommandLineAtInit) {
    ErrorCapture tCapture;
    RestartMem();  // start from an empty block list
    // The first allocation takes the next id and the second hits the target. This holds only if
    // Mem_Init itself leaves the id counter where it is.
    uint32 nTarget = Mem_GetNextAllocID() + 1;
    // Static, so that the text stays valid should the application context keep the pointer rather
    // than a copy.
    static char zCmd[64];
    // The option comes in lower case with a value and once more in mixed case without one. The
    // bare second mention must not disturb the value of the first.
    snprintf(zCmd, sizeof(zCmd), "game.exe breakonallocid:0x%X BreakOnAllocID", nTarget);
    AppContext_SetCmdLine(zCmd);
    Mem_Init();
    void* a = MEM_ALLOC(4, 4);
    EXPECT_THROW(MEM_ALLOC(4, 4), ErrorExit);
    Mem_Free(a);
    Mem_SetBreakOnAllocID("-1");
    AppContext_SetCmdLine("");
}

TEST(MemChecking, ExitReportsLeaksInOrderAndCounts) {
    ErrorCapture tCapture;
    RestartMem();
    Mem_Init();
    // The restart may have written lines of its own, and the checks below count messages exactly.
    ErrorCapture::Debug().clear();
    ErrorCapture::Warnings().clear();
    // These two are left allocated on purpose. Their different sizes and lines show that the leaks
    // are listed in the order of allocation.
    void* a = Mem_Alloc(5, 4, "leak.cpp", 10);
    void* b = Mem_Alloc(6, 4, "leak.cpp", 11);
    (void)a, (void)b;
    Mem_Exit();
    std::vector<std::string> aLeaks;
    for (const std::string& z : ErrorCapture::Debug())
        if (z.rfind("Memory leak: ", 0) == 0) aLeaks.push_back(z);
    ASSERT_EQ(aLeaks.size(), 2u);
    EXPECT_NE(aLeaks[0].find(" (5 bytes), (leak.cpp/10) AllocID:0x"), std::string::npos) << aLeaks[0];
    EXPECT_NE(aLeaks[1].find(" (6 bytes), (leak.cpp/11) AllocID:0x"), std::string::npos) << aLeaks[1];
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_EQ(ErrorCapture::Warnings()[0], "Warning:\n\n2 blocks of memory have not been deallocated.");

    ErrorCapture::Warnings().clear();
    Mem_Init();
    // A single leak switches the text to the singular "block"; the rest of the sentence stays the
    // same.
    Mem_Alloc(1, 4, "leak.cpp", 12);
    Mem_Exit();
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_EQ(ErrorCapture::Warnings()[0], "Warning:\n\n1 block of memory have not been deallocated.");
    Mem_Init();
}

TEST(MemChecking, StatisticsTablesShowNowMaxAndPeak) {
    ErrorCapture tCapture;
    RestartMem();  // the peak is this test's, not that of blocks an earlier test held
    Mem_Init();
    // The total climbs to 1000 and then 1500, its peak, and drops to 500 once the first block is
    // freed. The tables below must show these three moments.
    void* a = Mem_Alloc(1000, 4, "stat_unique.cpp", 1);
    void* b = Mem_Alloc(500, 4, "stat_unique.cpp", 2);
    Mem_Free(a);
    ErrorCapture::Debug().clear();
    Mem_PrintStatistics();
    const std::vector<std::string>& aLines = ErrorCapture::Debug();
    ASSERT_GE(aLines.size(), 12u);
    EXPECT_EQ(aLines[0], "\nMemory allocation");
    EXPECT_EQ(aLines[1], "Category                                                  Max       Now");
    EXPECT_EQ(aLines[2], std::string(74, '-'));
    EXPECT_EQ(aLines.back(), "");
    // Rows by table: the per-line table shows the amounts now, the peak table those at the
    // moment the total was highest (both blocks alive).
    std::vector<std::string> aFile, aLine, aPeak;
    // Points to the list for the table being read. Rows before the first of the three headings are
    // skipped, which leaves out the table by category.
    std::vector<std::string>* paSection = nullptr;
    for (const std::string& z : aLines) {
        if (z == "\nMemory allocation by file") paSection = &aFile;
        if (z == "\nMemory allocation by line") paSection = &aLine;
        if (z == "\nMemory allocation by line at time of max allocation") paSection = &aPeak;
        if (paSection && z.rfind("stat_unique.cpp", 0) == 0) paSection->push_back(z);
    }
    ASSERT_EQ(aFile.size(), 1u);
    // Names are padded to 58 characters and the maximum to 10 more, so 1500 is followed by six
    // spaces. The file row adds up both lines: 1500 at most, 500 now.
    EXPECT_EQ(aFile[0], "stat_unique.cpp" + std::string(58 - 15, ' ') + "1500      500");
    ASSERT_EQ(aLine.size(), 2u);
    EXPECT_EQ(aLine[0], "stat_unique.cpp/1" + std::string(58 - 17, ' ') + "1000      0");
    EXPECT_EQ(aLine[1], "stat_unique.cpp/2" + std::string(58 - 17, ' ') + "500       500");
    ASSERT_EQ(aPeak.size(), 2u);
    // The first block is already freed, yet this table still shows 1000 as its current amount,
    // since it is a snapshot taken at the peak.
    EXPECT_EQ(aPeak[0].substr(58), "1000      1000");
    EXPECT_EQ(aPeak[1].substr(58), "500       500");
    Mem_Free(b);
}
#else
TEST(MemGame, ReducedBuildHasNoPadsAndIgnoresBreakOption) {
    ErrorCapture tCapture;
    uint32 nBefore = Mem_GetNextAllocID();
    Mem_SetBreakOnAllocID("0");
    void* p = MEM_ALLOC(8, 4);
    EXPECT_EQ(Mem_GetNextAllocID(), nBefore);  // no ids in the game flavour
    // The limit of 76 bytes is the payload, the alignment and up to 64 bytes of header.
    EXPECT_EQ(Mem_GetBlockSize(p) < 8u + 4u + 64u, true);
    Mem_Free(p);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

TEST(MemGame, ExitFreesEverythingSilently) {
    ErrorCapture tCapture;
    Mem_Alloc(5, 4, "x", 1);  // starts the module when nothing has yet
    // The block from the line above is still allocated, so the exit has something to release and
    // must do so without a leak report.
    Mem_Exit();
    EXPECT_TRUE(ErrorCapture::Debug().empty());
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
    EXPECT_EQ(Mem_GetBlockListCount(), 0);
    Mem_Init();
}
#endif
