/*
 * Checks the pointer vector through its public calls and, where growth or buffer ownership
 * matters, through its tPrivate fields. Items are addresses inside one small array, so a vector's
 * contents can be turned back into a string of letters and compared as text. Most tests build a
 * vector from such a string, change it and compare the new string. Failing calls are run while an
 * ErrorCapture is alive and are expected to throw ErrorExit.
 */
#include "base/qvector.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/mem.h"
#include "support/error_capture.h"

// Only the addresses count, the bytes are never read. Eight slots allow the letters 'A' to 'H';
// any other letter would index outside the array.
static char atItem[8];
static void* Item(char c) { return &atItem[c - 'A']; }

// Reverses Item: the distance of each stored pointer from atItem is the letter's number, so
// &atItem[2] becomes 'C'.
static std::string Contents(const Vector* ptVector) {
    std::string z;
    for (uint32 i = 0; i < Vector_GetSize(ptVector); i++)
        z += (char)('A' + (static_cast<char*>(Vector_GetElement(ptVector, i)) - atItem));
    return z;
}

// Starts without storage and grows in steps of 4. The caller has to release the result with
// Vector_Delete.
static Vector* Make(const char* z, int isOrdered) {
    Vector* ptVector = Vector_New(0, 4, isOrdered);
    for (; *z; z++) Vector_Add(ptVector, Item(*z));
    return ptVector;
}

TEST(Vector, GrowsByWholeSteps) {
    Vector* ptVector = Vector_New(0, 32, 1);
    EXPECT_EQ(ptVector->tPrivate.nAllocated, 0u);
    for (uint32 i = 0; i < 33; i++) {
        EXPECT_EQ(Vector_Add(ptVector, Item('A')), i);
        EXPECT_EQ(ptVector->tPrivate.nAllocated, i < 32 ? 32u : 64u) << i;
    }
    Vector_Grow(ptVector, 100);  // 133 needed: two more steps
    // Capacity is a multiple of the step: 33 elements plus 100 make 133, and the next multiple of
    // 32 is 160.
    EXPECT_EQ(ptVector->tPrivate.nAllocated, 160u);
    Vector_Delete(ptVector);
}

TEST(Vector, InsertShiftsTheRestUp) {
    // Index 3 equals the size, so that insert is an append and still valid; index 4 would not be.
    const std::pair<uint32, const char*> atCase[] = {{0, "HABC"}, {2, "ABHC"}, {3, "ABCH"}};
    for (auto [iAt, zWant] : atCase) {
        Vector* ptVector = Make("ABC", 1);
        ptVector->tPrivate.nReallocSize = 1;  // full: the insert grows by one step
        EXPECT_EQ(Vector_Insert(ptVector, iAt, Item('H')), iAt);
        EXPECT_EQ(Contents(ptVector), zWant);
        Vector_Delete(ptVector);
    }
}

TEST(Vector, RemoveKeepsOrderOnlyWhenOrdered) {
    // Unordered removal moves the last element into the hole: taking index 0 from ABCD gives DBC,
    // where the ordered vector gives BCD. Removing the last element needs no move.
    const struct {
        int isOrdered;
        uint32 iRemove;
        const char* zWant;
    } atCase[] = {{0, 0, "DBC"}, {1, 0, "BCD"}, {0, 3, "ABC"}, {1, 1, "ACD"}, {0, 1, "ADC"}};
    for (const auto& c : atCase) {
        Vector* ptVector = Make("ABCD", c.isOrdered);
        Vector_Remove(ptVector, c.iRemove);
        EXPECT_EQ(Contents(ptVector), c.zWant) << c.isOrdered << c.iRemove;
        Vector_Delete(ptVector);
    }
}

TEST(Vector, LeavesTheCallersStaticBufferForTheHeapWhenFull) {
    void* apxBuffer[4] = {};
    Vector* ptVector = static_cast<Vector*>(malloc(sizeof(Vector)));
    Vector_Init(ptVector, 4, 4, apxBuffer, 1, 1);
    for (char c : std::string("ABCD")) Vector_Add(ptVector, Item(c));
    EXPECT_EQ(ptVector->tPrivate.papxElement, apxBuffer);
    Vector_Add(ptVector, Item('E'));
    EXPECT_NE(ptVector->tPrivate.papxElement, apxBuffer);
    EXPECT_FALSE(ptVector->tPrivate.isStaticBuffer);
    EXPECT_EQ(Contents(ptVector), "ABCDE");
    // Writing after the move shows that the vector no longer shares memory with apxBuffer: slot 0
    // there must still hold 'A'.
    Vector_SetElement(ptVector, 0, Item('E'));
    EXPECT_EQ(apxBuffer[0], Item('A'));  // the caller's buffer is left as it was
    EXPECT_EQ(apxBuffer[3], Item('D'));
    // The struct came from malloc and not from Vector_New, so the heap array and the struct are
    // released separately, each by its own allocator.
    Mem_Free(ptVector->tPrivate.papxElement);
    free(ptVector);
}

TEST(Vector, FindRemoveElementAndGetIndex) {
    Vector* ptVector = Make("ABCB", 1);
    uint32 i = 99;
    // 'B' is stored at 1 and 3; the search reports the lowest index.
    EXPECT_TRUE(Vector_Find(ptVector, &i, Item('B')));
    EXPECT_EQ(i, 1u);
    EXPECT_FALSE(Vector_Find(ptVector, nullptr, Item('E')));
    EXPECT_EQ(Vector_GetIndex(ptVector, Item('C')), 2u);
    // Only the first match goes, so ABCB becomes ACB. Removing the absent 'E' changes nothing and
    // is no error, unlike Vector_GetIndex below.
    Vector_RemoveElement(ptVector, Item('B'));
    Vector_RemoveElement(ptVector, Item('E'));
    EXPECT_EQ(Contents(ptVector), "ACB");
    ErrorCapture tCapture;
    EXPECT_THROW(Vector_GetIndex(ptVector, Item('E')), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("Element not found in vector."), std::string::npos);
    Vector_Delete(ptVector);
}

// Receives pointers to the slots, as with qsort, hence the extra dereference. Comparing instead of
// subtracting avoids squeezing a pointer difference into an int.
static int CompareEntries(const void* p1, const void* p2) {
    const char* a = *static_cast<char* const*>(p1);
    const char* b = *static_cast<char* const*>(p2);
    return (a > b) - (a < b);
}

static void Collect(void* pxElement, void* pxContext) {
    *static_cast<std::string*>(pxContext) += (char)('A' + (static_cast<char*>(pxElement) - atItem));
}

TEST(Vector, SortMapAndClear) {
    Vector* ptVector = Make("DBECA", 0);
    // Sorts only slots 1 to 3: B, E, C become B, C, E while D and A stay at the ends.
    Vector_SortRange(ptVector, 1, 3, CompareEntries);
    EXPECT_EQ(Contents(ptVector), "DBCEA");
    Vector_Sort(ptVector, CompareEntries);
    std::string z;
    Vector_Map(ptVector, Collect, &z);
    EXPECT_EQ(z, "ABCDE");
    Vector_Clear(ptVector);
    EXPECT_EQ(Vector_GetSize(ptVector), 0u);
    Vector_Delete(ptVector);
}

TEST(Vector, IndexesOutsideTheElementsAreFatalInBothFlavours) {
    ErrorCapture tCapture;
    Vector* ptVector = Make("AB", 1);
    EXPECT_THROW(Vector_GetElement(ptVector, 2), ErrorExit);
    EXPECT_THROW(Vector_SetElement(ptVector, 2, Item('A')), ErrorExit);
    // Inserting at 2 would be a legal append here, so the first bad insert index is 3, while
    // reading, writing and removing already fail at 2.
    EXPECT_THROW(Vector_Insert(ptVector, 3, Item('A')), ErrorExit);
    EXPECT_THROW(Vector_Remove(ptVector, 2), ErrorExit);
    EXPECT_THROW(Vector_SortRange(ptVector, 1, 2, CompareEntries), ErrorExit);
    EXPECT_EQ(Contents(ptVector), "AB");
    Vector_Delete(ptVector);

    void* apxBuffer[1];
    Vector tFixed;
    Vector_Init(&tFixed, 1, 0, apxBuffer, 1, 0);
    Vector_Add(&tFixed, Item('A'));
    EXPECT_THROW(Vector_Add(&tFixed, Item('B')), ErrorExit);  // no grow step: full
    // The refused add must not have counted the element.
    EXPECT_EQ(Vector_GetSize(&tFixed), 1u);
}
