// Memory pools for records that are created and deleted all the time (references, tasks, object
// vectors). Invariant: nAllocatedBlocks + the length of the free list == nBlocks, and every free
// block lies on a block boundary inside one of the pool's chunks.
#include "base/mempool.h"

#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "base/warninglog.h"

void MemPool_Init(MemPool* ptMemPool, int32 nBlockSize, int32 nBlocks, int32 nGrowBlocks, int32 nAlignment) {
    QASSERT(ptMemPool);
    QASSERT(nBlockSize > 0);
    // A free block holds a pointer, so blocks are at least that big and that aligned.
    if (nAlignment < MEMPOOL_MIN_ALIGNMENT) nAlignment = MEMPOOL_MIN_ALIGNMENT;
    QCHECK((nAlignment & (nAlignment - 1)) == 0, "Memory pool alignment %d is not a power of two.", nAlignment);
    if (nBlockSize < MEMPOOL_MIN_BLOCK_SIZE) nBlockSize = MEMPOOL_MIN_BLOCK_SIZE;
    QCHECK(nBlockSize <= INT32_MAX - nAlignment, "Memory pool block size %d is too large.", nBlockSize);
    nBlockSize = (nBlockSize + nAlignment - 1) & ~(nAlignment - 1);

    ptMemPool->nAlignment = nAlignment;
    ptMemPool->nAllocatedBlocks = 0;
    ptMemPool->nBlocks = 0;
    ptMemPool->nGrowBlocks = nGrowBlocks;
    ptMemPool->nBlockSize = nBlockSize;
    ptMemPool->tMemPoolFreeList.ptHead = nullptr;
    ptMemPool->ptChunkList = nullptr;
    ptMemPool->pnFreshStart = ptMemPool->pnFreshEnd = nullptr;
    ptMemPool->ptBelowFresh = nullptr;
    if (nBlocks > 0) MemPool_Grow(ptMemPool, nBlocks);
}

// The blocks of the fresh part still to come join the free list where they stand: the free list,
// then the fresh blocks from the end backwards, then the list that lay below them.
static void MemPool_ThreadFresh(MemPool* ptMemPool) {
    MemPoolFreeBlock* ptHead = ptMemPool->ptBelowFresh;
    for (unsigned char* pn = ptMemPool->pnFreshStart; pn < ptMemPool->pnFreshEnd; pn += ptMemPool->nBlockSize) {
        memset(pn, QMEM_FILL_ALLOC, (size_t)ptMemPool->nBlockSize);
        MemPoolFreeBlock* ptBlock = reinterpret_cast<MemPoolFreeBlock*>(pn);
        ptBlock->ptNext = ptHead;
        ptHead = ptBlock;
    }
    MemPoolFreeBlock** pptTail = &ptMemPool->tMemPoolFreeList.ptHead;
    while (*pptTail) pptTail = &(*pptTail)->ptNext;
    *pptTail = ptHead;
    ptMemPool->pnFreshStart = ptMemPool->pnFreshEnd = nullptr;
    ptMemPool->ptBelowFresh = nullptr;
}

MemPoolFreeBlock* MemPool_Grow(MemPool* ptMemPool, int32 nBlocks) {
    QCHECK(nBlocks > 0, "A memory pool cannot grow by %d blocks.", nBlocks);
    const int32 nBlockSize = ptMemPool->nBlockSize;
    QCHECK(nBlocks <= INT32_MAX / nBlockSize && nBlocks <= INT32_MAX - ptMemPool->nBlocks,
           "Memory pool of %d-byte blocks cannot grow by %d blocks.", nBlockSize, nBlocks);

    MemPool_ThreadFresh(ptMemPool);
    MemPoolChunk* ptChunk = static_cast<MemPoolChunk*>(MEM_ALLOC(sizeof(MemPoolChunk), alignof(MemPoolChunk)));
    ptChunk->nSize = (uint64)nBlocks * (uint64)nBlockSize;
    // Not filled here: each block gets the fresh pattern when it is first handed out, so a large
    // pool costs no page until its blocks are used.
    ptChunk->pnMem = static_cast<unsigned char*>(
        Mem_AllocLazy((int32)ptChunk->nSize, ptMemPool->nAlignment, __FILE__, __LINE__));
    ptChunk->ptNext = ptMemPool->ptChunkList;
    ptMemPool->ptChunkList = ptChunk;
    ptMemPool->nBlocks += nBlocks;

    // As if pushed in address order onto the free list: the chunk is handed out from its end
    // backwards, before the blocks that were free.
    ptMemPool->ptBelowFresh = ptMemPool->tMemPoolFreeList.ptHead;
    ptMemPool->tMemPoolFreeList.ptHead = nullptr;
    ptMemPool->pnFreshStart = ptChunk->pnMem;
    ptMemPool->pnFreshEnd = ptChunk->pnMem + ptChunk->nSize;
    return reinterpret_cast<MemPoolFreeBlock*>(ptMemPool->pnFreshEnd - nBlockSize);
}

void* MemPool_Alloc(MemPool* ptMemPool) {
    if (ptMemPool->nAllocatedBlocks == ptMemPool->nBlocks) {
        // Without this a full fixed pool would hand out a null block.
        QCHECK_AS(ptMemPool->nGrowBlocks > 0, "nBlocks > 0", "A fixed memory pool is full: all %d blocks of %d bytes are in use.",
               ptMemPool->nBlocks, ptMemPool->nBlockSize);
        MemPool_Grow(ptMemPool, ptMemPool->nGrowBlocks);
    }
    QASSERT(ptMemPool->nAllocatedBlocks < ptMemPool->nBlocks);
    if (!ptMemPool->tMemPoolFreeList.ptHead && ptMemPool->pnFreshEnd > ptMemPool->pnFreshStart) {
        ptMemPool->pnFreshEnd -= ptMemPool->nBlockSize;
        unsigned char* pn = ptMemPool->pnFreshEnd;
        if (ptMemPool->pnFreshEnd == ptMemPool->pnFreshStart) {
            // The chunk's last fresh block: what lay below the fresh part is the free list now.
            ptMemPool->tMemPoolFreeList.ptHead = ptMemPool->ptBelowFresh;
            ptMemPool->pnFreshStart = ptMemPool->pnFreshEnd = nullptr;
            ptMemPool->ptBelowFresh = nullptr;
        }
        memset(pn, QMEM_FILL_ALLOC, (size_t)ptMemPool->nBlockSize);
        ptMemPool->nAllocatedBlocks++;
        return pn;
    }
    QASSERT(ptMemPool->tMemPoolFreeList.ptHead);
    MemPoolFreeBlock* ptBlock = ptMemPool->tMemPoolFreeList.ptHead;
    ptMemPool->tMemPoolFreeList.ptHead = ptBlock->ptNext;
    ptMemPool->nAllocatedBlocks++;
    return ptBlock;
}

// The chunk that holds the address, or null.
static const MemPoolChunk* MemPool_FindChunk(const MemPool* ptMemPool, const void* pxBlock) {
    const unsigned char* pn = static_cast<const unsigned char*>(pxBlock);
    for (const MemPoolChunk* ptChunk = ptMemPool->ptChunkList; ptChunk; ptChunk = ptChunk->ptNext)
        if (pn >= ptChunk->pnMem && pn < ptChunk->pnMem + ptChunk->nSize) return ptChunk;
    return nullptr;
}

int MemPool_IsBlockValid(const MemPool* ptMemPool, const void* pxBlock) {
    return MemPool_FindChunk(ptMemPool, pxBlock) != nullptr;
}

void MemPool_Free(MemPool* ptMemPool, void* pxBlock) {
    // A null block or a count below zero would break the free list for every later caller, so
    // both stay checked in the game flavour; the walk over the chunks that proves the block ours
    // is the checking flavour's, and keeps freeing a pointer push in the game.
    QCHECK(pxBlock, "Freeing a null block into a memory pool.");
    QCHECK(ptMemPool->nAllocatedBlocks > 0, "Freeing a block into a memory pool that has none handed out.");
#if Q_CHECKING
    const MemPoolChunk* ptChunk = MemPool_FindChunk(ptMemPool, pxBlock);
    QASSERT_AS(ptChunk && (uint64)(static_cast<unsigned char*>(pxBlock) - ptChunk->pnMem) % ptMemPool->nBlockSize == 0,
               "MemPool_IsBlockValid(ptMemPool, pxBlock)", "Freeing a block that does not belong to this memory pool.");
#endif
    MemPoolFreeBlock* ptBlock = static_cast<MemPoolFreeBlock*>(pxBlock);
    ptBlock->ptNext = ptMemPool->tMemPoolFreeList.ptHead;
    ptMemPool->tMemPoolFreeList.ptHead = ptBlock;
    ptMemPool->nAllocatedBlocks--;
}

int32 MemPool_GetNumFreeBlocks(const MemPool* ptMemPool) { return ptMemPool->nBlocks - ptMemPool->nAllocatedBlocks; }

void MemPool_Exit(MemPool* ptMemPool) {
    QSOFT_ASSERT_TEXT(ptMemPool->nAllocatedBlocks == 0, "%d blocks not deallocated in mempool.",
                      ptMemPool->nAllocatedBlocks);
    MemPoolChunk* ptChunk = ptMemPool->ptChunkList;
    while (ptChunk) {
        MemPoolChunk* ptNext = ptChunk->ptNext;
        Mem_Free(ptChunk->pnMem);
        Mem_Free(ptChunk);
        ptChunk = ptNext;
    }
    ptMemPool->ptChunkList = nullptr;
    // The free list pointed into the freed chunks: empty it so that a pool used after its end
    // (instead of being initialised again) grows afresh rather than handing out freed memory.
    ptMemPool->tMemPoolFreeList.ptHead = nullptr;
    ptMemPool->pnFreshStart = ptMemPool->pnFreshEnd = nullptr;
    ptMemPool->ptBelowFresh = nullptr;
    ptMemPool->nBlocks = 0;
    ptMemPool->nAllocatedBlocks = 0;
}

void MemPool_FreeAll(MemPool* ptMemPool) {
    ptMemPool->nAllocatedBlocks = 0;
    MemPool_Exit(ptMemPool);
}
