#include "base/mempool.h"

#include <gtest/gtest.h>

#include <string>

#include "base/mem.h"
#include "support/error_capture.h"

TEST(MemPool, BlockSizesHoldTheFreeLinkAndTheAlignment) {
    struct Case {
        int32 nSize, nAlignment, nBlockSize, nPoolAlignment;
    };
    // The free link is a pointer here, so the smallest block and alignment are pointer-sized.
    const Case atCase[] = {{1, 1, 8, 8}, {10, 8, 16, 8}, {10, 4, 16, 8}, {17, 16, 32, 16}, {64, 64, 64, 64}};
    for (const Case& c : atCase) {
        MemPool tPool;
        MemPool_Init(&tPool, c.nSize, 3, 1, c.nAlignment);
        EXPECT_EQ(tPool.nBlockSize, c.nBlockSize) << c.nSize;
        EXPECT_EQ(tPool.nAlignment, c.nPoolAlignment) << c.nSize;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ((uintptr_t)MemPool_Alloc(&tPool) % c.nPoolAlignment, 0u);
        MemPool_FreeAll(&tPool);
    }
}

TEST(MemPool, GrowsByItsStepAndReusesTheLastFreedBlock) {
    MemPool tPool;
    MemPool_Init(&tPool, 24, 3, 2, 8);
    void* ap[6];
    const int32 anBlocks[] = {3, 3, 3, 5, 5, 7};
    for (int i = 0; i < 6; i++) {
        ap[i] = MemPool_Alloc(&tPool);
        EXPECT_EQ(tPool.nBlocks, anBlocks[i]) << i;
        EXPECT_EQ(MemPool_GetNumFreeBlocks(&tPool), anBlocks[i] - (i + 1));
    }
    // A chunk is handed out from its end backwards.
    EXPECT_EQ(static_cast<char*>(ap[0]) - static_cast<char*>(ap[1]), 24);
    MemPool_Free(&tPool, ap[2]);
    EXPECT_EQ(MemPool_Alloc(&tPool), ap[2]);
    for (void* p : ap) MemPool_Free(&tPool, p);
    MemPool_Exit(&tPool);
}

TEST(MemPool, IsBlockValidStopsAtTheEndOfAChunk) {
    MemPool tPool;
    MemPool_Init(&tPool, 16, 4, 0, 8);
    char* pFirst = reinterpret_cast<char*>(tPool.ptChunkList->pnMem);
    EXPECT_TRUE(MemPool_IsBlockValid(&tPool, pFirst));
    EXPECT_TRUE(MemPool_IsBlockValid(&tPool, pFirst + 63));
    EXPECT_FALSE(MemPool_IsBlockValid(&tPool, pFirst + 64));
    EXPECT_FALSE(MemPool_IsBlockValid(&tPool, pFirst - 1));
    MemPool_Exit(&tPool);
}

TEST(MemPool, ExitWarnsAboutBlocksStillHandedOutAndFreeAllDoesNot) {
    ErrorCapture tCapture;
    MemPool tPool;
    MemPool_Init(&tPool, 8, 4, 4, 8);
    MemPool_Alloc(&tPool);
    MemPool_Alloc(&tPool);
    MemPool_Exit(&tPool);
#if Q_CHECKING
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    EXPECT_NE(ErrorCapture::Warnings()[0].find("2 blocks not deallocated in mempool."), std::string::npos);
    EXPECT_EQ(ErrorCapture::Warnings()[0].rfind("Warning:\n\nAssertion failed:\n\n", 0), 0u);
#else
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
#endif
    ErrorCapture::Warnings().clear();
    MemPool_Init(&tPool, 8, 4, 4, 8);
    MemPool_Alloc(&tPool);
    MemPool_Alloc(&tPool);
    MemPool_FreeAll(&tPool);
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
}

TEST(MemPool, MisuseIsFatal) {
    ErrorCapture tCapture;
    MemPool tPool;
    MemPool_Init(&tPool, 16, 2, 0, 8);
    void* p = MemPool_Alloc(&tPool);
    void* q = MemPool_Alloc(&tPool);
    EXPECT_THROW(MemPool_Alloc(&tPool), ErrorExit);  // a full fixed pool
    EXPECT_NE(ErrorCapture::Fatal().back().find("fixed memory pool is full"), std::string::npos);
#if Q_CHECKING
    int32 nForeign;
    EXPECT_THROW(MemPool_Free(&tPool, &nForeign), ErrorExit);
    EXPECT_THROW(MemPool_Free(&tPool, static_cast<char*>(p) + 8), ErrorExit);  // inside, off a block boundary
#endif
    EXPECT_THROW(MemPool_Free(&tPool, nullptr), ErrorExit);
    MemPool_Free(&tPool, p);
    MemPool_Free(&tPool, q);
    EXPECT_THROW(MemPool_Free(&tPool, p), ErrorExit);  // nothing handed out
    EXPECT_EQ(MemPool_GetNumFreeBlocks(&tPool), 2);
    MemPool_Exit(&tPool);
}

// A chunk's blocks are handed out untouched until then: each comes with the fresh pattern, and a
// chunk added while blocks of the last one were never handed out keeps the pool's order (the new
// chunk from its end backwards, then the older free blocks as they stood).
TEST(MemPool, FreshBlocksComeFilledAndInTheOrderOfTheFreeList) {
    MemPool tPool;
    MemPool_Init(&tPool, 24, 3, 2, 8);
    char* a = reinterpret_cast<char*>(tPool.ptChunkList->pnMem);
    char* p = static_cast<char*>(MemPool_Alloc(&tPool));
    EXPECT_EQ(p, a + 48);
    for (int i = 8; i < 24; i++) EXPECT_EQ((uint8)p[i], QMEM_FILL_ALLOC) << i;
    MemPool_Free(&tPool, p);
    EXPECT_EQ(MemPool_Alloc(&tPool), a + 48);
    EXPECT_EQ(MemPool_Alloc(&tPool), a + 24);
    MemPool_Grow(&tPool, 2);
    char* b = reinterpret_cast<char*>(tPool.ptChunkList->pnMem);
    EXPECT_EQ(MemPool_Alloc(&tPool), b + 24);
    EXPECT_EQ(MemPool_Alloc(&tPool), b);
    EXPECT_EQ(MemPool_Alloc(&tPool), a);
    EXPECT_EQ(MemPool_GetNumFreeBlocks(&tPool), 0);
    MemPool_FreeAll(&tPool);
}
