/*
 * Tests a vector of fixed-size objects that hands out pointers which stay valid while it grows.
 * Each object carries an index word, so a pointer leads straight back to its position, and adding,
 * removing and sorting must all keep that word right. Objects that are removed or cleared stay
 * allocated as spares behind those in use, and later adds take them up again with their old
 * contents. The tests add one object per letter and read the order back as a string.
 */
#include "base/objectvector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_capture.h"

struct Thing {
    char zName[12];
};

static Thing* AddThing(QObjectVector* ptVector, const char* zName) {
    // The object may be a used spare with old contents, so the name is always written. Names
    // longer than 11 characters are cut to fit with their terminator.
    Thing* ptThing = static_cast<Thing*>(QObjectVector_Add(ptVector));
    snprintf(ptThing->zName, sizeof(ptThing->zName), "%s", zName);
    return ptThing;
}

// Adds one object per letter of zNames; returns them in order.
static std::vector<Thing*> AddThings(QObjectVector* ptVector, const char* zNames) {
    std::vector<Thing*> aptThing;
    for (; *zNames; zNames++) aptThing.push_back(AddThing(ptVector, std::string(1, *zNames).c_str()));
    return aptThing;
}

// Every test that reads the order through this function also checks each index word on the way.
static std::string Names(const QObjectVector* ptVector) {
    std::string z;
    for (int32 i = 0; i < QObjectVector_GetSize(ptVector); i++) {
        Thing* ptThing = static_cast<Thing*>(QObjectVector_GetElement(ptVector, i));
        EXPECT_EQ(QObjectVector_GetIndex(ptVector, ptThing), i);  // every index word is right
        z += ptThing->zName;
    }
    return z;
}

TEST(QObjectVector, ObjectSizeAddsTheIndexWordAndAlignment) {
    // 12 bytes and a 4-byte index word make 16, already a multiple of 8. Below, 13 + 4 = 17 is
    // rounded up to 20, because the index word needs an alignment of 4 even when the caller asks
    // for 1.
    QObjectVector* ptVector = QObjectVector_New(12, 8, 2, 2, 0);
    EXPECT_EQ(ptVector->nElementSize, 16);
    EXPECT_EQ(ptVector->nAllocated, 2);
    QObjectVector_Delete(ptVector);
    ptVector = QObjectVector_New(13, 1, 0, 2, 0);
    EXPECT_EQ(ptVector->nElementSize, 20);
    EXPECT_EQ(ptVector->nAllocated, 0);
    QObjectVector_Delete(ptVector);
}

TEST(QObjectVector, RemovedObjectIsTheNextAddWithItsOldContents) {
    QObjectVector* ptVector = QObjectVector_New(sizeof(Thing), 4, 0, 2, 0);
    std::vector<Thing*> aptThing = AddThings(ptVector, "ABC");
    Thing* ptA = aptThing[0];
    Thing* ptC = aptThing[2];
    // Growing by 2 from nothing, three adds lead to four objects, one of them never used.
    EXPECT_EQ(ptVector->nAllocated, 4);
    // The last object, C, moves into the gap at index 0 and A becomes the first spare. The next
    // add therefore returns A and not the fourth object, which was never used.
    QObjectVector_RemoveElement(ptVector, ptA);
    EXPECT_EQ(QObjectVector_GetElement(ptVector, 0), ptC);
    EXPECT_EQ(QObjectVector_GetIndex(ptVector, ptC), 0);
    EXPECT_EQ(Names(ptVector), "CB");
    Thing* ptAgain = static_cast<Thing*>(QObjectVector_Add(ptVector));
    EXPECT_EQ(ptAgain, ptA);
    EXPECT_STREQ(ptAgain->zName, "A");
    QObjectVector_Delete(ptVector);
}

TEST(QObjectVector, OrderedRemovalShiftsAndRenumbers) {
    // The last argument asks for removal that keeps the order: later objects move down by one
    // instead of the last one filling the gap.
    QObjectVector* ptVector = QObjectVector_New(sizeof(Thing), 4, 3, 3, 1);
    QObjectVector_RemoveElement(ptVector, AddThings(ptVector, "ABCD")[1]);
    EXPECT_EQ(Names(ptVector), "ACD");
    QObjectVector_Remove(ptVector, 2);
    EXPECT_EQ(Names(ptVector), "AC");
    QObjectVector_Delete(ptVector);
}

TEST(QObjectVector, ClearKeepsTheObjectsForTheNextAddsInOrder) {
    QObjectVector* ptVector = QObjectVector_New(sizeof(Thing), 4, 0, 2, 0);
    std::vector<Thing*> aptFirst = AddThings(ptVector, "ABC");
    QObjectVector_Clear(ptVector);
    EXPECT_EQ(QObjectVector_GetSize(ptVector), 0);
    for (Thing* pt : aptFirst) EXPECT_EQ(QObjectVector_Add(ptVector), pt);
    QObjectVector_Delete(ptVector);
}

// The sort passes pointers to the vector's slots, which themselves hold object pointers, hence the
// double step. The Map callback below gets the object directly.
static int CompareByName(const void* p1, const void* p2) {
    return strcmp((*static_cast<Thing* const*>(p1))->zName, (*static_cast<Thing* const*>(p2))->zName);
}

static void Concat(void* pxElement, void* pxContext) {
    *static_cast<std::string*>(pxContext) += static_cast<Thing*>(pxElement)->zName;
}

TEST(QObjectVector, SortKeepsIndexWordsSoRemovalByPointerHitsTheRightObject) {
    QObjectVector* ptVector = QObjectVector_New(sizeof(Thing), 4, 0, 8, 0);
    // D starts at index 0 and ends at 3 after sorting. With a stale index word the removal would
    // hit A instead.
    Thing* ptD = AddThings(ptVector, "DBAC")[0];
    QObjectVector_Sort(ptVector, CompareByName);
    EXPECT_EQ(Names(ptVector), "ABCD");
    QObjectVector_RemoveElement(ptVector, ptD);
    std::string z;
    QObjectVector_Map(ptVector, Concat, &z);
    EXPECT_EQ(z, "ABC");
    QObjectVector_Delete(ptVector);
}

TEST(QObjectVector, ForeignPointersAndBadIndexesAreFatalInBothFlavours) {
    ErrorCapture tCapture;
    QObjectVector* ptVector = QObjectVector_New(sizeof(Thing), 4, 0, 2, 0);
    AddThing(ptVector, "A");
    // The extra bytes leave room for reading an index word behind the object. Being zero, it would
    // name index 0, which is in use, so only a comparison of the pointer itself can expose the
    // stranger.
    unsigned char atForeign[sizeof(Thing) + 8] = {};
    EXPECT_THROW(QObjectVector_RemoveElement(ptVector, atForeign), ErrorExit);
    EXPECT_THROW(QObjectVector_Remove(ptVector, 1), ErrorExit);
    EXPECT_THROW(QObjectVector_GetElement(ptVector, -1), ErrorExit);
    EXPECT_EQ(Names(ptVector), "A");
    QObjectVector_Delete(ptVector);

    // A growth step of 0 makes the size fixed, so the second add has nowhere to go.
    QObjectVector* ptFixed = QObjectVector_New(sizeof(Thing), 4, 1, 0, 0);
    AddThing(ptFixed, "A");
    EXPECT_THROW(QObjectVector_Add(ptFixed), ErrorExit);
    QObjectVector_Delete(ptFixed);
}

// Removing beyond the objects in use is refused in both flavours; the checking flavour reports
// it as the assertion it is known by.
TEST(QObjectVector, RemoveBeyondTheObjectsInUseReportsItsAssertion) {
    ErrorCapture tCapture;
    QObjectVector* ptVector = QObjectVector_New(sizeof(Thing), 4, 4, 2, 0);
    AddThings(ptVector, "AB");
    EXPECT_THROW(QObjectVector_Remove(ptVector, 2), ErrorExit);  // a spare: below nAllocated
#if Q_CHECKING
    EXPECT_EQ(ErrorCapture::Fatal().back().rfind("Assertion failed:\n\nExpression 'iElement < ptQObjectVector->nAllocated' (", 0),
              0u)
        << ErrorCapture::Fatal().back();
#else
    EXPECT_EQ(ErrorCapture::Fatal().back(), "Fatal error:\n\nObject vector index 2 beyond 2 objects.");
#endif
    // The refused call must leave the order and the index words as they were.
    EXPECT_EQ(Names(ptVector), "AB");
    QObjectVector_Delete(ptVector);
}
