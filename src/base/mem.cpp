// The allocator: a thin layer over the process heap that keeps every block on one list. The
// checking flavour frames each block with guard pads, records the caller and an allocation id and
// keeps statistics; the game flavour keeps only the list, the fill patterns and the live count.
// Invariant: a user pointer's back pointer (just below its lower pad) leads to its own header.
#include "base/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/appmain.h"
#include "base/error.h"
#include "base/list.h"
#include "base/qstring.h"
#include "base/warninglog.h"

struct MemBlock {
    Node tNode;
    void* pxMem;
    uint32 nBlockSize;  // with MEM_LAZY_BLOCK for a block its user fills (not filled here nor at the free)
    int32 nSize;
#if Q_CHECKING
    const char* zFileName;
    int32 nLine;
    uint32 nAllocID;
#endif
};

// The flag of a lazy or zeroed block in its header's block size; such blocks are smaller (a
// larger one is filled, and freed, as any other block).
#define MEM_LAZY_BLOCK 0x80000000u
#define MEM_BLOCK_BYTES(nBlockSize) ((nBlockSize) & ~MEM_LAZY_BLOCK)

#if Q_CHECKING
#define MEM_PAD QMEM_PAD_SIZE
#else
#define MEM_PAD 0
#endif

// Bytes in front of the user pointer at the least: the header, the back pointer with its
// alignment slack, and the lower pad. All of it follows from sizeof, so the layout keeps its
// properties (alignment, pads next to the user bytes, back pointer) with 8-byte pointers.
static const uint64 MEM_LEAD = sizeof(MemBlock) + sizeof(void*) + (sizeof(void*) - 1) + MEM_PAD;

static List Mem_sMemList;
static int Mem_isInitialised;
static int32 mem_nLiveBlocks;
static uint32 mem_nNextAllocID;
static uint32 mem_nBreakID;
static int mem_isBreak;

#if Q_CHECKING
struct LogFileAllocation {
    const char* zName;
    int32 nLine;
    int32 nAllocated;
    int32 nMax;
    int32 eKind;  // 0 category, 1 file, 2 file and line
};

static LogFileAllocation mem_atStat[QMEM_STAT_RECORDS];
static int32 Mem_nActiveLogFileAllocation;
static LogFileAllocation mem_atPeak[QMEM_STAT_RECORDS];
static int32 mem_nPeak;

struct MemLockBlock {
    const void* pxMem;
    const char* zFileName;
    int32 nLine;
};
static MemLockBlock mem_atLock[QMEM_LOCK_RECORDS];
static int32 Mem_nMemLockBlock;
#endif

// The word below the lower pad that holds the header's address.
static unsigned char* Mem_BackPointerSlot(unsigned char* pnUser) {
    uintptr_t nSlot = (uintptr_t)(pnUser - MEM_PAD - sizeof(void*));
    return (unsigned char*)(nSlot & ~(uintptr_t)(sizeof(void*) - 1));
}

static MemBlock* Mem_GetHeader(const void* pxMem) {
    MemBlock* ptBlock;
    memcpy(&ptBlock, Mem_BackPointerSlot((unsigned char*)pxMem), sizeof(ptBlock));
    return ptBlock;
}

/*
==============================================================================
STATISTICS (checking flavour)
==============================================================================
*/
#if Q_CHECKING
// First record with this line and name (the kind is not compared); appended when missing.
static LogFileAllocation* Mem_FindStat(const char* zName, int32 nLine, int32 eKind) {
    for (int32 i = 0; i < Mem_nActiveLogFileAllocation; i++) {
        LogFileAllocation* ptStat = &mem_atStat[i];
        if (ptStat->nLine == nLine && strcmp(ptStat->zName, zName) == 0) return ptStat;
    }
    QASSERT(Mem_nActiveLogFileAllocation < 512);
    LogFileAllocation* ptStat = &mem_atStat[Mem_nActiveLogFileAllocation++];
    ptStat->zName = zName;
    ptStat->nLine = nLine;
    ptStat->nAllocated = 0;
    ptStat->nMax = 0;
    ptStat->eKind = eKind;
    return ptStat;
}

// Adds the bytes; returns whether a category record reached a new or repeated peak.
static int Mem_StatAdd(const char* zName, int32 nLine, int32 eKind, int32 nBytes) {
    LogFileAllocation* ptStat = Mem_FindStat(zName, nLine, eKind);
    ptStat->nAllocated += nBytes;
    ptStat->nMax = std::max(ptStat->nMax, ptStat->nAllocated);
    return ptStat->eKind == 0 && ptStat->nAllocated == ptStat->nMax;
}

static void Mem_StatSub(const char* zName, int32 nLine, int32 eKind, int32 nBytes) {
    LogFileAllocation* ptLogFileAllocation = Mem_FindStat(zName, nLine, eKind);
    ptLogFileAllocation->nAllocated -= nBytes;
    QASSERT(ptLogFileAllocation->nAllocated >= 0);
}

static void Mem_PrintStatRow(const LogFileAllocation* ptStat) {
    char zRow[512];
    int nLen;
    if (ptStat->nLine != 0)
        nLen = snprintf(zRow, sizeof(zRow), "%s/%d", ptStat->zName, ptStat->nLine);
    else
        nLen = snprintf(zRow, sizeof(zRow), "%s", ptStat->zName);
    nLen = std::min(nLen, (int)sizeof(zRow) - 1);
    while (nLen < 58) zRow[nLen++] = ' ';
    nLen += snprintf(zRow + nLen, sizeof(zRow) - nLen, "%d", ptStat->nMax);
    nLen = std::min(nLen, (int)sizeof(zRow) - 1);
    while (nLen < 68) zRow[nLen++] = ' ';
    snprintf(zRow + nLen, sizeof(zRow) - nLen, "%d", ptStat->nAllocated);
    Error_Debug("%s", zRow);
}

static void Mem_PrintStatTable(const char* zTitle, const char* zHeading, const LogFileAllocation* atStat,
                               int32 nCount, int32 eKind) {
    Error_Debug("%s", zTitle);
    Error_Debug("%s", zHeading);
    Error_Debug("%s", "--------------------------------------------------------------------------");
    for (int32 i = 0; i < nCount; i++)
        if (atStat[i].eKind == eKind) Mem_PrintStatRow(&atStat[i]);
}
#endif

void Mem_PrintStatistics(void) {
#if Q_CHECKING
    // Largest first; stable so that equal amounts keep their order of first allocation.
    std::stable_sort(mem_atStat, mem_atStat + Mem_nActiveLogFileAllocation,
                     [](const LogFileAllocation& a, const LogFileAllocation& b) { return a.nMax > b.nMax; });
    std::stable_sort(mem_atPeak, mem_atPeak + mem_nPeak,
                     [](const LogFileAllocation& a, const LogFileAllocation& b) { return a.nAllocated > b.nAllocated; });
    const char* zFileLine = "File/line                                                 Max       Now";
    Mem_PrintStatTable("\nMemory allocation", "Category                                                  Max       Now",
                       mem_atStat, Mem_nActiveLogFileAllocation, 0);
    Mem_PrintStatTable("\nMemory allocation by file", "File                                                      Max       Now",
                       mem_atStat, Mem_nActiveLogFileAllocation, 1);
    Mem_PrintStatTable("\nMemory allocation by line", zFileLine, mem_atStat, Mem_nActiveLogFileAllocation, 2);
    Mem_PrintStatTable("\nMemory allocation by line at time of max allocation", zFileLine, mem_atPeak, mem_nPeak, 2);
    Error_Debug("%s", "");
#endif
}

/*
==============================================================================
ALLOCATION
==============================================================================
*/
[[noreturn]] static void Mem_OutOfMemory(uint64 nBlockSize) {
    int64 nUser = 0, nTotal = 0;
    for (Node* ptNode = Mem_sMemList.ptHead; ptNode && ptNode->ptNext; ptNode = ptNode->ptNext) {
        MemBlock* ptBlock = reinterpret_cast<MemBlock*>(ptNode);
        nUser += ptBlock->nSize;
        nTotal += MEM_BLOCK_BYTES(ptBlock->nBlockSize);
    }
    Mem_PrintStatistics();
    Error_FatalExit("Mem_Alloc() failed to allocate %d bytes.\r\nTotal allocated by user: %d.\r\nTotal by Mem_Alloc():%d.",
                    (int32)nBlockSize, (int32)nUser, (int32)nTotal);
}

// From this size on a zeroed block is asked of the heap zeroed.
#define MEM_HEAP_ZEROED_BYTES (64u * 1024u)

// How the user bytes of a new block start.
enum MemFill { MEM_FILL_PATTERN, MEM_FILL_LAZY, MEM_FILL_ZERO };

static void* Mem_AllocAs(int32 nSize, int32 nAlignment, const char* zFileName, int32 nLine, MemFill eFill) {
    QASSERT(zFileName);
    // A bad size or alignment would wrap the layout computation: refused in both flavours.
    QCHECK(nSize >= 0, "Illegal size allocation in line %u of file '%s'.", (unsigned)nLine, zFileName ? zFileName : "");
    QCHECK_AS(nAlignment > 0 && (nAlignment & (nAlignment - 1)) == 0, "nAlignment >= 0 && MATH_ISONEBITONLY(nAlignment)",
           "Alignment must be a power of 2. Caller specified %u. \nLine %u of file '%s'.", (unsigned)nAlignment,
           (unsigned)nLine, zFileName ? zFileName : "");

    uint64 nBlockSize = (uint64)nSize + (uint64)nAlignment + MEM_LEAD + MEM_PAD;
    bool isLazy = eFill != MEM_FILL_PATTERN && nBlockSize < MEM_LAZY_BLOCK;
    // A large zeroed block comes zeroed from the heap, so that its fresh pages stay untouched; a
    // small one is taken and cleared as any other block (the heap reuses its memory all the same).
    bool isHeapZeroed = eFill == MEM_FILL_ZERO && nBlockSize >= MEM_HEAP_ZEROED_BYTES;
    unsigned char* pnBlock = nBlockSize > UINT32_MAX ? nullptr
                             : isHeapZeroed         ? (unsigned char*)calloc(1, nBlockSize)
                                                    : (unsigned char*)malloc(nBlockSize);
    if (!pnBlock) Mem_OutOfMemory(nBlockSize);

    uintptr_t nUser = ((uintptr_t)pnBlock + MEM_LEAD + (uintptr_t)nAlignment - 1) & ~((uintptr_t)nAlignment - 1);
    unsigned char* pnUser = (unsigned char*)nUser;
    MemBlock* ptBlock = reinterpret_cast<MemBlock*>(pnBlock);
#if Q_CHECKING
    memset(pnUser - MEM_PAD, QMEM_BOUNDSCHECK_PAD, MEM_PAD);
    memset(pnUser + nSize, QMEM_BOUNDSCHECK_PAD, MEM_PAD);
#endif
    memcpy(Mem_BackPointerSlot(pnUser), &ptBlock, sizeof(ptBlock));

    ptBlock->tNode.ptNext = nullptr;
    ptBlock->tNode.ptPrev = nullptr;
    if (!Mem_isInitialised) Mem_Init();
    List_AddTail(&Mem_sMemList, &ptBlock->tNode);
    mem_nLiveBlocks++;  // counted once listed (after a first start, which counts from nothing)

    ptBlock->nBlockSize = (uint32)nBlockSize;
    ptBlock->nSize = nSize;
    // Complete before the break check below: an exit handler that unwinds instead of ending the
    // program leaves the block listed, and Mem_Exit must still be able to free it.
    ptBlock->pxMem = pnUser;
    if (isLazy) ptBlock->nBlockSize |= MEM_LAZY_BLOCK;
    if (eFill == MEM_FILL_PATTERN || (eFill == MEM_FILL_LAZY && !isLazy)) memset(pnUser, QMEM_FILL_ALLOC, (size_t)nSize);
    if (eFill == MEM_FILL_ZERO && !isHeapZeroed) memset(pnUser, 0, (size_t)nSize);
#if Q_CHECKING
    int isPeak = Mem_StatAdd("Total", 0, 0, nSize);
    Mem_StatAdd(zFileName, 0, 1, nSize);
    Mem_StatAdd(zFileName, nLine, 2, nSize);
    if (isPeak) {
        // A new or repeated peak of the total: keep a picture of every record at this moment,
        // taken after the file and line records count this block too.
        // Only the records in use: copying the whole table at every new peak (each allocation of
        // a growing program) was most of a short program's run.
        memcpy(mem_atPeak, mem_atStat, sizeof(mem_atStat[0]) * (size_t)Mem_nActiveLogFileAllocation);
        mem_nPeak = Mem_nActiveLogFileAllocation;
    }
    ptBlock->zFileName = zFileName;
    ptBlock->nLine = nLine;
    ptBlock->nAllocID = mem_nNextAllocID++;
    if (mem_isBreak && ptBlock->nAllocID == mem_nBreakID) Error_FatalExit("Mem: Break on AllocID:0x%X", mem_nBreakID);
#endif
    return pnUser;
}

void* Mem_Alloc(int32 nSize, int32 nAlignment, const char* zFileName, int32 nLine) {
    return Mem_AllocAs(nSize, nAlignment, zFileName, nLine, MEM_FILL_PATTERN);
}

void* Mem_AllocLazy(int32 nSize, int32 nAlignment, const char* zFileName, int32 nLine) {
    return Mem_AllocAs(nSize, nAlignment, zFileName, nLine, MEM_FILL_LAZY);
}

void* Mem_AllocZeroed(int32 nSize, int32 nAlignment, const char* zFileName, int32 nLine) {
    return Mem_AllocAs(nSize, nAlignment, zFileName, nLine, MEM_FILL_ZERO);
}

void Mem_Free(void* pxMem) {
    if (!pxMem) return;
    mem_nLiveBlocks--;
    unsigned char* pnUser = (unsigned char*)pxMem;
#if Q_CHECKING
    unsigned char* pnData = pnUser - MEM_PAD;
    for (int iCount = 0; iCount < MEM_PAD; iCount++) {
        QASSERT_TEXT(pnData[iCount] == QMEM_BOUNDSCHECK_PAD, "Memory bounds check failed. Lower bounds exceeded.");
        pnData[iCount] = (unsigned char)~pnData[iCount];
    }
#endif
    MemBlock* ptMem = Mem_GetHeader(pxMem);
    QASSERT_AS(pxMem == ptMem->pxMem, "(uint32)pxMem == (uint32)ptMem->pxMem", "Internal memory list error.");
#if Q_CHECKING
    Mem_CheckLockedRange(pxMem, pnUser + ptMem->nSize);
    pnData = pnUser + ptMem->nSize;
    for (int iCount = 0; iCount < MEM_PAD; iCount++) {
        QASSERT_TEXT(pnData[iCount] == QMEM_BOUNDSCHECK_PAD,
                     "Memory bounds check failed. Upper bounds exceeded. Memory allocated in line %d of file '%s'.",
                     ptMem->nLine, ptMem->zFileName);
    }
    Mem_StatSub("Total", 0, 0, ptMem->nSize);
    Mem_StatSub(ptMem->zFileName, 0, 1, ptMem->nSize);
    Mem_StatSub(ptMem->zFileName, ptMem->nLine, 2, ptMem->nSize);
#endif
    List_Remove(&ptMem->tNode);
    // A lazy block's pages that were never used stay untouched to the end.
    if (!(ptMem->nBlockSize & MEM_LAZY_BLOCK)) memset(pnUser, QMEM_FILL_FREE, (size_t)ptMem->nSize);
    free(ptMem);
}

/*
==============================================================================
LIFECYCLE
==============================================================================
*/
static void Mem_InitHook(void) {}
static void Mem_ExitHook(void) {}

void Mem_Init(void) {
    QASSERT(!Mem_isInitialised);
    List_Init(&Mem_sMemList);
    // Mem_Exit freed every block: a new start counts from nothing, so that its count of live
    // blocks, maxima and peak are its own (not off by what an earlier start reported).
    mem_nLiveBlocks = 0;
#if Q_CHECKING
    Mem_nActiveLogFileAllocation = 0;
    mem_nPeak = 0;
#endif
    Mem_isInitialised = 1;
    Mem_InitHook();
    AppMain_ParseOption("BreakOnAllocID:", Mem_SetBreakOnAllocID);
}

void Mem_Exit(void) {
    QASSERT(Mem_isInitialised);
    [[maybe_unused]] int32 nLeaks = 0;
#if Q_CHECKING
    Mem_PrintStatistics();
    while (Node* ptNode = List_First(&Mem_sMemList)) {
        MemBlock* ptBlock = reinterpret_cast<MemBlock*>(ptNode);
        Error_Debug("Memory leak: 0x%p (%d bytes), (%s/%d) AllocID:0x%X", ptBlock->pxMem, ptBlock->nSize,
                    ptBlock->zFileName, ptBlock->nLine, ptBlock->nAllocID);
        Mem_nMemLockBlock = 0;  // no "locked" warnings for blocks freed here
        Mem_Free(ptBlock->pxMem);
        nLeaks++;
    }
#else
    while (Node* ptNode = List_First(&Mem_sMemList)) Mem_Free(reinterpret_cast<MemBlock*>(ptNode)->pxMem);
#endif
    Mem_isInitialised = 0;
    Mem_ExitHook();
#if Q_CHECKING
    if (nLeaks) WarningLog_Printf("%d block%s of memory have not been deallocated.", nLeaks, nLeaks == 1 ? "" : "s");
    if (mem_nLiveBlocks != 0) WarningLog_Printf("Internal memory allocator inconsistency: Totalalloc: %d", mem_nLiveBlocks);
#endif
}

int Mem_IsInitialised(void) { return Mem_isInitialised; }

void Mem_SetBreakOnAllocID(const char* zValue) {
    mem_nBreakID = (uint32)String_ToInt(zValue);
    mem_isBreak = 1;
}

/*
==============================================================================
LOCKS AND POINTER CHECKS
==============================================================================
*/
void Mem_LockBlock(void* pxMem, const char* zFileName, int32 nLine) {
#if Q_CHECKING
    QASSERT(pxMem);
    QASSERT(Mem_nMemLockBlock < 4000);
    if (Mem_nMemLockBlock >= QMEM_LOCK_RECORDS) return;
    mem_atLock[Mem_nMemLockBlock++] = MemLockBlock{pxMem, zFileName, nLine};
#else
    (void)pxMem, (void)zFileName, (void)nLine;
#endif
}

void Mem_UnlockBlock(void* pxMem) {
#if Q_CHECKING
    for (int32 i = 0; i < Mem_nMemLockBlock; i++) {
        if (mem_atLock[i].pxMem == pxMem) {
            mem_atLock[i] = mem_atLock[--Mem_nMemLockBlock];
            return;
        }
    }
#else
    (void)pxMem;
#endif
}

void Mem_CheckLockedRange(const void* pnStart, const void* pnStop) {
#if Q_CHECKING
    QASSERT(pnStart);
    QASSERT(pnStop);
    for (int32 i = 0; i < Mem_nMemLockBlock; i++) {
        const unsigned char* pn = (const unsigned char*)mem_atLock[i].pxMem;
        if (pn >= (const unsigned char*)pnStart && pn < (const unsigned char*)pnStop)
            WarningLog_Printf("Trying to deallocate memory locked in %s/%d", mem_atLock[i].zFileName, mem_atLock[i].nLine);
    }
#else
    (void)pnStart, (void)pnStop;
#endif
}

void Mem_CheckPointer(const void* pxAddress, const char* zFileName, int32 nLine) {
    const unsigned char* pn = (const unsigned char*)pxAddress;
    if (Mem_isInitialised) {
        for (Node* ptNode = Mem_sMemList.ptHead; ptNode->ptNext; ptNode = ptNode->ptNext) {
            MemBlock* ptBlock = reinterpret_cast<MemBlock*>(ptNode);
            const unsigned char* pnMem = (const unsigned char*)ptBlock->pxMem;
            if (pn >= pnMem && pn < pnMem + ptBlock->nSize) return;
        }
    }
    Error_FatalExit("Illegal pointer %p (%s/%d)", pxAddress, zFileName, nLine);
}

void Mem_PushAllocationEnabled(int isEnabled) { (void)isEnabled; }
void Mem_PopAllocationEnabled(void) {}
int Mem_AllocationEnabled(void) { return 1; }

int32 Mem_GetLiveBlockCount(void) { return mem_nLiveBlocks; }
int32 Mem_GetBlockListCount(void) { return Mem_isInitialised ? List_Count(&Mem_sMemList) : 0; }
uint32 Mem_GetNextAllocID(void) { return mem_nNextAllocID; }
uint64 Mem_GetBlockSize(const void* pxMem) { return MEM_BLOCK_BYTES(Mem_GetHeader(pxMem)->nBlockSize); }
