/*
 * Checks that a reference links itself into a list belonging to the object it points at, so that
 * one call on that list can null the references together. Creation links the reference, setting it
 * moves it to another list, and invalidation moves it to a graveyard list, where it waits until
 * its holder deletes it. A pool is optional, but creation and deletion are given the same one, and
 * a second deletion from a pool is fatal.
 */
#include "base/qreference.h"

#include <gtest/gtest.h>

#include "support/error_capture.h"

struct Object {
    List tReferences;
};

TEST(QReference, InvalidateAllClearsEveryReferenceAndMovesItToTheGraveyard) {
    // Without a pool first, then with one: the lists must behave alike whichever way the memory
    // came.
    for (int isPooled : {0, 1}) {
        MemPool tPool;
        MemPool_Init(&tPool, sizeof(QReference), 4, 4, alignof(QReference));
        MemPool* ptPool = isPooled ? &tPool : nullptr;
        Object tObject;
        List tGraveyard;
        List_Init(&tObject.tReferences);
        List_Init(&tGraveyard);
        QReference* ptRef1 = QREFERENCE_NEW(&tObject, &tObject.tReferences, ptPool);
        QReference* ptRef2 = QREFERENCE_NEW(&tObject, &tObject.tReferences, ptPool);
        EXPECT_EQ(QReference_GetObject(ptRef1), &tObject);
        EXPECT_EQ(List_Count(&tObject.tReferences), 2);

        QReference_InvalidateAll(&tObject.tReferences, &tGraveyard);
        EXPECT_EQ(QReference_GetObject(ptRef1), nullptr);
        EXPECT_EQ(QReference_GetObjectOrNull(ptRef2), nullptr);
        EXPECT_TRUE(List_IsEmpty(&tObject.tReferences));
        EXPECT_EQ(List_First(&tGraveyard), &ptRef1->tNode);
        EXPECT_EQ(List_Last(&tGraveyard), &ptRef2->tNode);

        // Deleting a reference also unlinks it from the graveyard, so that list is empty again
        // once both are gone.
        QReference_Delete(ptRef1, ptPool);
        QReference_DeleteAndClear(&ptRef2, ptPool);
        EXPECT_EQ(ptRef2, nullptr);
        EXPECT_TRUE(List_IsEmpty(&tGraveyard));
        MemPool_Exit(&tPool);
    }
}

TEST(QReference, SetMovesTheReferenceToTheNewObjectsList) {
    Object tFirst, tSecond;
    List_Init(&tFirst.tReferences);
    List_Init(&tSecond.tReferences);
    QReference* ptRef = QREFERENCE_NEW(&tFirst, &tFirst.tReferences, nullptr);
    QReference_Set(ptRef, &tSecond, &tSecond.tReferences);
    EXPECT_TRUE(List_IsEmpty(&tFirst.tReferences));
    EXPECT_EQ(List_First(&tSecond.tReferences), &ptRef->tNode);
    EXPECT_EQ(QReference_GetObject(ptRef), &tSecond);
    QReference_Clear(ptRef);
    EXPECT_EQ(QReference_GetObject(ptRef), nullptr);
    EXPECT_EQ(List_Count(&tSecond.tReferences), 1);  // a cleared reference stays linked
    QReference_Delete(ptRef, nullptr);
    EXPECT_TRUE(List_IsEmpty(&tSecond.tReferences));
}

TEST(QReference, NullReferencesAreHarmlessWhereAllowed) {
    QReference* ptNone = nullptr;
    QReference_DeleteAndClear(&ptNone, nullptr);
    EXPECT_EQ(ptNone, nullptr);
    EXPECT_EQ(QReference_GetObjectOrNull(nullptr), nullptr);
    int nObject = 0;
    QReference* ptFree = QREFERENCE_NEW(&nObject, nullptr, nullptr);  // in no list
    QReference_Delete(ptFree, nullptr);
}

TEST(QReference, SecondDeleteIsFatalInBothFlavours) {
    ErrorCapture tCapture;
    MemPool tPool;
    MemPool_Init(&tPool, sizeof(QReference), 2, 2, alignof(QReference));
    int nObject = 0;
    QReference* ptRef = QREFERENCE_NEW(&nObject, nullptr, &tPool);
    QReference_Delete(ptRef, &tPool);
    EXPECT_THROW(QReference_Delete(ptRef, &tPool), ErrorExit);
    // Two free blocks mean that the one block taken went back once; a second return would make
    // three.
    EXPECT_EQ(MemPool_GetNumFreeBlocks(&tPool), 2);
    List tGraveyardless;
    List_Init(&tGraveyardless);
    // An empty list does not excuse a missing graveyard: the null itself is fatal.
    EXPECT_THROW(QReference_InvalidateAll(&tGraveyardless, nullptr), ErrorExit);
    MemPool_Exit(&tPool);
}
