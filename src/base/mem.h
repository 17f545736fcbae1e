// The engine's one allocator. Every block is on one global list with its size; the checking
// flavour adds guard pads checked on free, the caller's source position, a running allocation id
// and per-category/file/line statistics, and reports leaks at Mem_Exit.
#pragma once

#include "base/qtypes.h"

// Value of the guard pads in the checking flavour.
#define QMEM_BOUNDSCHECK_PAD 0xF0
#define QMEM_PAD_SIZE 16
// Fill patterns of fresh and of freed user bytes.
#define QMEM_FILL_ALLOC 0xAB
#define QMEM_FILL_FREE 0xCD
#define QMEM_STAT_RECORDS 512
#define QMEM_LOCK_RECORDS 4000

// Returns the user pointer (never null: running out of memory is fatal). nSize >= 0, nAlignment a
// power of two. The game flavour ignores zFileName and nLine.
void* Mem_Alloc(int32 nSize, int32 nAlignment, const char* zFileName, int32 nLine);
// A block whose user bytes are left as the heap gives them: its user fills what it uses when it
// first uses it (a large pool made at start-up costs no page until then). Mem_Free does not fill
// it with the freed pattern either, so its untouched pages stay untouched.
void* Mem_AllocLazy(int32 nSize, int32 nAlignment, const char* zFileName, int32 nLine);
// A block of zero bytes, taken zeroed from the heap (fresh pages are not written); freed like a
// lazy block.
void* Mem_AllocZeroed(int32 nSize, int32 nAlignment, const char* zFileName, int32 nLine);
// Frees a block from Mem_Alloc, Mem_AllocLazy or Mem_AllocZeroed; null is ignored.
void Mem_Free(void* pxMem);

// Allocation with the caller's own source position, the form engine code uses.
#define MEM_ALLOC(nSize, nAlignment) Mem_Alloc((nSize), (nAlignment), __FILE__, __LINE__)

void Mem_Init(void);
// Prints the statistics, reports and frees every leaked block (checking flavour); the game
// flavour frees them silently.
void Mem_Exit(void);
int Mem_IsInitialised(void);

// Handler of the command-line option "BreakOnAllocID:".
void Mem_SetBreakOnAllocID(const char* zValue);
// Writes the four statistics tables through Error_Debug.
void Mem_PrintStatistics(void);

void Mem_LockBlock(void* pxMem, const char* zFileName, int32 nLine);
void Mem_UnlockBlock(void* pxMem);
// Warns about every locked start address in [pnStart, pnStop).
void Mem_CheckLockedRange(const void* pnStart, const void* pnStop);
// Fatal unless pxAddress lies inside a live block.
void Mem_CheckPointer(const void* pxAddress, const char* zFileName, int32 nLine);

// A nestable switch kept for its callers; in this system allocation is always enabled.
void Mem_PushAllocationEnabled(int isEnabled);
void Mem_PopAllocationEnabled(void);
int Mem_AllocationEnabled(void);

// Introspection for tests and tools.
int32 Mem_GetLiveBlockCount(void);  // the live-block counter
int32 Mem_GetBlockListCount(void);  // blocks on the block list
uint32 Mem_GetNextAllocID(void);
// Bytes of a block's heap request, from the header (for tests of the layout).
uint64 Mem_GetBlockSize(const void* pxMem);
