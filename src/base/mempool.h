// Memory pools: blocks of one fixed size handed out from large chunks taken from Mem_Alloc, so
// records that are created and deleted all the time cost no heap call. A pool grows by a set
// number of blocks when it runs out, or (grow step 0) has a fixed capacity.
#pragma once

#include "base/qtypes.h"

// A free block: its first word links to the next free block.
struct MemPoolFreeBlock {
    MemPoolFreeBlock* ptNext;
};

struct MemPoolFreeList {
    MemPoolFreeBlock* ptHead;  // null when empty
};

// One chunk of blocks (a separate small heap record).
struct MemPoolChunk {
    MemPoolChunk* ptNext;
    unsigned char* pnMem;
    uint64 nSize;  // bytes
};

struct MemPool {
    int32 nAlignment;        // of every block; at least the alignment of the free link
    int32 nAllocatedBlocks;  // handed out now
    int32 nBlocks;           // in all chunks together
    int32 nGrowBlocks;       // added when full; 0 makes the pool fixed
    int32 nBlockSize;        // raised to hold the free link, a multiple of nAlignment
    MemPoolFreeList tMemPoolFreeList;
    MemPoolChunk* ptChunkList;  // newest first
    // The newest chunk's blocks not handed out yet, [pnFreshStart, pnFreshEnd): never touched,
    // they are handed out from the end backwards (filled with the fresh pattern then) after the
    // free list and before ptBelowFresh, the free list as it was when the chunk came.
    unsigned char* pnFreshStart;
    unsigned char* pnFreshEnd;
    MemPoolFreeBlock* ptBelowFresh;
};

// Smallest block and alignment: a free block holds the pointer-sized free link.
#define MEMPOOL_MIN_BLOCK_SIZE ((int32)sizeof(MemPoolFreeBlock))
#define MEMPOOL_MIN_ALIGNMENT ((int32)alignof(MemPoolFreeBlock))

// Sets up the record and, when nBlocks > 0, the first chunk. nAlignment is a power of two.
void MemPool_Init(MemPool* ptMemPool, int32 nBlockSize, int32 nBlocks, int32 nGrowBlocks, int32 nAlignment);
// Adds a chunk of nBlocks blocks, handed out before the blocks free now; returns the block the
// next MemPool_Alloc hands out unless a block is freed first.
MemPoolFreeBlock* MemPool_Grow(MemPool* ptMemPool, int32 nBlocks);
// A free block; its contents are whatever it held before (the first word was the free link).
void* MemPool_Alloc(MemPool* ptMemPool);
// Returns a block; the most recently freed block is the next one handed out.
void MemPool_Free(MemPool* ptMemPool, void* pxBlock);
// True when the address lies inside one of the pool's chunks.
int MemPool_IsBlockValid(const MemPool* ptMemPool, const void* pxBlock);
int32 MemPool_GetNumFreeBlocks(const MemPool* ptMemPool);
// Frees every chunk; warns (checking flavour) when blocks are still handed out. The pool must be
// initialised again before reuse.
void MemPool_Exit(MemPool* ptMemPool);
// Frees every chunk without the leak warning.
void MemPool_FreeAll(MemPool* ptMemPool);
