// The assertions of the engine base and the script symbols show the expressions they are known
// by, also where the code tests another or a safer form: one table of what fails and what shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/mempool.h"
#include "base/objectvector.h"
#include "base/qvector.h"
#include "base/resource.h"
#include "support/error_capture.h"
#include "support/scratch_folder.h"

#if Q_CHECKING
namespace {

// Pairs the text an assertion must show with a call that breaks just that condition. The calls are
// std::function objects because they capture the test's local objects.
struct AssertionCase {
    const char* zExpression;
    std::function<void()> pfFail;
};

// These two only have to be valid callbacks; no case depends on what they return.
int CompareNothing(const void*, const void*) { return 0; }
uint32 HashZero(uint32, const void*) { return 0; }

}  // namespace
#endif

TEST(AssertionText, EachFailedCheckShowsItsOwnExpression) {
#if !Q_CHECKING
    GTEST_SKIP() << "the game flavour has no assertions";
#else
    ErrorCapture tCapture;
    ScratchFolder tFolder;
    File_Init();
    Resource_Init();
    Vector* ptVector = Vector_New(2, 0, 1);
    // The vector now holds one element, so inserting at 2, removing at 1 and sorting one element
    // from 1 (1 + 1 > 1) all fall just outside. Its own address merely serves as some pointer to
    // store.
    Vector_Add(ptVector, ptVector);
    QHashTable* ptTable = QHashTable_New(1, HashZero, QHashTable_CompareString, nullptr, 0);
    // Fills the table's single place, so adding "b" fails with 1 < 1.
    QHashTable_AddElement(ptTable, "a", ptTable);
    MemPool tPool;
    MemPool_Init(&tPool, 16, 1, 0, 4);
    // Takes the pool's last free block, so the next allocation fails. It is given back before the
    // pool is closed.
    void* pxBlock = MemPool_Alloc(&tPool);
    QObjectVector* ptObjects = QObjectVector_New(16, 4, 2, 2, 0);
    std::vector<uint8> anStranger(64, 0);  // index word 0, but not the object stored there
    ScratchFolder::Put("a.txt", "abc");
    // Opened for plain reading, not asynchronously, so both questions about a finished async load
    // must fail.
    File* ptFile = File_New("LOCAL:a.txt", "r");
    ASSERT_NE(ptFile, nullptr);
    // The alignment 12 is 8 + 4, two bits set, and so no power of two.
    const AssertionCase atCase[] = {
        {"nAlignment >= 0 && MATH_ISONEBITONLY(nAlignment)", [] { MEM_ALLOC(8, 12); }},
        {"iElement <= ptVector->tPrivate.nElements", [&] { Vector_Insert(ptVector, 2, nullptr); }},
        {"iElement < ptVector->tPrivate.nElements", [&] { Vector_Remove(ptVector, 1); }},
        {"iStart + nNum <= ptVector->tPrivate.nElements", [&] { Vector_SortRange(ptVector, 1, 1, CompareNothing); }},
        {"ptVector->tPrivate.nReallocSize > 0", [&] { Vector_Grow(ptVector, 2); }},
        {"ptHashTable->tPrivate.nEntries < ptHashTable->tPrivate.nHashTableSize",
         [&] { QHashTable_AddElement(ptTable, "b", ptTable); }},
        {"nBlocks > 0", [&] { MemPool_Alloc(&tPool); }},
        {"MemPool_IsBlockValid(ptMemPool, pxBlock)", [&] { MemPool_Free(&tPool, anStranger.data()); }},
        {"pxElement == ptQObjectVector->papxElement[*piElement]",
         [&] { QObjectVector_GetIndex(ptObjects, anStranger.data()); }},
        {"ptFile->isAsync", [&] { File_IsAsyncLoadDone(ptFile); }},
        {"((File_pt)hResource)->isAsync", [&] { Resource_IsAsyncLoadDone(ptFile); }},
        {"pxData", [] { Resource_AddROM("LOCAL:rom", 4, nullptr); }},
        {"!error", [&] { File_Seek(ptFile, -10, FILE_SEEK_SET); }},
    };
    for (const AssertionCase& c : atCase) {
        EXPECT_THROW(c.pfFail(), ErrorExit) << c.zExpression;
        ASSERT_FALSE(ErrorCapture::Fatal().empty()) << c.zExpression;
        // The message must begin with this text: rfind from position 0 can match nowhere else.
        const std::string zShown = "Assertion failed:\n\nExpression '" + std::string(c.zExpression) + "' (";
        EXPECT_EQ(ErrorCapture::Fatal().back().rfind(zShown, 0), 0u) << ErrorCapture::Fatal().back();
        // Emptied after each case so that an old message cannot satisfy the next one.
        ErrorCapture::Fatal().clear();
    }
    // The failed calls must have left the objects intact, since they are now released normally,
    // with Resource closed before File, the reverse of their start.
    File_Delete(ptFile);
    QObjectVector_Delete(ptObjects);
    MemPool_Free(&tPool, pxBlock);
    MemPool_Exit(&tPool);
    QHashTable_Delete(ptTable);
    Vector_Delete(ptVector);
    Resource_Exit();
    File_Exit();
#endif
}
