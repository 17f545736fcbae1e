// Object vectors: pool-backed objects with a hidden index word in the last four bytes of each
// object. Invariant: for every position i below nAllocated, the index word of papxElement[i] is i;
// positions from nSize on hold spares.
#include "base/objectvector.h"

#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"

static int32* QObjectVector_IndexWord(const QObjectVector* ptQObjectVector, const void* pxElement) {
    return reinterpret_cast<int32*>(static_cast<unsigned char*>(const_cast<void*>(pxElement)) +
                                    ptQObjectVector->nElementSize - (int32)sizeof(int32));
}

// Stores an object at a position and records the position in the object.
static void QObjectVector_Place(QObjectVector* ptQObjectVector, int32 iElement, void* pxElement) {
    ptQObjectVector->papxElement[iElement] = pxElement;
    *QObjectVector_IndexWord(ptQObjectVector, pxElement) = iElement;
}

QObjectVector* QObjectVector_New(int32 nElementSize, int32 nAlignment, int32 nInitial, int32 nReallocSize,
                                 int isOrdered) {
    QCHECK(nElementSize > 0 && nElementSize <= INT32_MAX / 2, "Bad object size %d.", nElementSize);
    if (nAlignment < (int32)sizeof(int32)) nAlignment = (int32)sizeof(int32);
    QCHECK((nAlignment & (nAlignment - 1)) == 0 && nAlignment <= (1 << 20), "Bad object alignment %d.", nAlignment);
    QObjectVector* ptQObjectVector =
        static_cast<QObjectVector*>(MEM_ALLOC(sizeof(QObjectVector), alignof(QObjectVector)));
    ptQObjectVector->isOrdered = isOrdered;
    ptQObjectVector->nElementSize = (nElementSize + (int32)sizeof(int32) + nAlignment - 1) & ~(nAlignment - 1);
    ptQObjectVector->nSize = 0;
    ptQObjectVector->nAllocated = 0;
    ptQObjectVector->nReallocSize = nReallocSize;
    ptQObjectVector->papxElement = nullptr;
    MemPool_Init(&ptQObjectVector->tMemPool, ptQObjectVector->nElementSize, nInitial, nReallocSize, nAlignment);
    if (nInitial > 0) QObjectVector_Grow(ptQObjectVector, nInitial);
    return ptQObjectVector;
}

void QObjectVector_Grow(QObjectVector* ptQObjectVector, int32 nReallocSize) {
    QASSERT(ptQObjectVector->nAllocated == ptQObjectVector->nSize);
    QCHECK(nReallocSize > 0, "An object vector without a grow step is full at %d objects.",
           ptQObjectVector->nAllocated);
    QCHECK(nReallocSize <= (int32)(INT32_MAX / sizeof(void*)) - ptQObjectVector->nAllocated,
           "Object vector cannot grow by %d objects.", nReallocSize);
    int32 nNew = ptQObjectVector->nAllocated + nReallocSize;
    void** papxElement = static_cast<void**>(MEM_ALLOC((int32)(nNew * sizeof(void*)), alignof(void*)));
    if (ptQObjectVector->nAllocated)
        memcpy(papxElement, ptQObjectVector->papxElement, ptQObjectVector->nAllocated * sizeof(void*));
    Mem_Free(ptQObjectVector->papxElement);
    ptQObjectVector->papxElement = papxElement;
    for (int32 i = ptQObjectVector->nAllocated; i < nNew; i++)
        QObjectVector_Place(ptQObjectVector, i, MemPool_Alloc(&ptQObjectVector->tMemPool));
    ptQObjectVector->nAllocated = nNew;
}

void* QObjectVector_Add(QObjectVector* ptQObjectVector) {
    if (ptQObjectVector->nSize == ptQObjectVector->nAllocated)
        QObjectVector_Grow(ptQObjectVector, ptQObjectVector->nReallocSize);
    return ptQObjectVector->papxElement[ptQObjectVector->nSize++];
}

int32 QObjectVector_GetIndex(const QObjectVector* ptQObjectVector, const void* pxElement) {
    const int32* piElement = QObjectVector_IndexWord(ptQObjectVector, pxElement);
    // A pointer that is not one of our objects would lead removal to move arbitrary slots.
    QCHECK_AS(*piElement >= 0 && *piElement < ptQObjectVector->nAllocated &&
                  pxElement == ptQObjectVector->papxElement[*piElement],
              "pxElement == ptQObjectVector->papxElement[*piElement]", "Object %p is not in this object vector.", pxElement);
    return *piElement;
}

void QObjectVector_Remove(QObjectVector* ptQObjectVector, int32 iElement) {
    // Only objects in use can be removed, though the check has always been known by its text.
    QCHECK_AS(iElement >= 0 && iElement < ptQObjectVector->nSize, "iElement < ptQObjectVector->nAllocated",
              "Object vector index %d beyond %d objects.", iElement, ptQObjectVector->nSize);
    void* pxRemoved = ptQObjectVector->papxElement[iElement];
    int32 iLast = ptQObjectVector->nSize - 1;
    if (ptQObjectVector->isOrdered) {
        for (int32 i = iElement; i < iLast; i++) QObjectVector_Place(ptQObjectVector, i, ptQObjectVector->papxElement[i + 1]);
    } else if (iElement != iLast) {
        QObjectVector_Place(ptQObjectVector, iElement, ptQObjectVector->papxElement[iLast]);
    }
    // The removed object becomes the first spare, so the next add hands it out again.
    QObjectVector_Place(ptQObjectVector, iLast, pxRemoved);
    ptQObjectVector->nSize--;
}

void QObjectVector_RemoveElement(QObjectVector* ptQObjectVector, void* pxElement) {
    QObjectVector_Remove(ptQObjectVector, QObjectVector_GetIndex(ptQObjectVector, pxElement));
}

void* QObjectVector_GetElement(const QObjectVector* ptQObjectVector, int32 iElement) {
    QCHECK(iElement >= 0 && iElement < ptQObjectVector->nSize, "Object vector index %d beyond %d objects.", iElement,
           ptQObjectVector->nSize);
    return ptQObjectVector->papxElement[iElement];
}

int32 QObjectVector_GetSize(const QObjectVector* ptQObjectVector) { return ptQObjectVector->nSize; }

void QObjectVector_Map(const QObjectVector* ptQObjectVector, QObjectVectorMapFunction pfElementCallback,
                       void* pxContext) {
    for (int32 i = 0; i < ptQObjectVector->nSize; i++) pfElementCallback(ptQObjectVector->papxElement[i], pxContext);
}

void QObjectVector_Clear(QObjectVector* ptQObjectVector) { ptQObjectVector->nSize = 0; }

void QObjectVector_Sort(QObjectVector* ptQObjectVector, QObjectVectorCompare pfCompare) {
    if (ptQObjectVector->nSize < 2) return;
    qsort(ptQObjectVector->papxElement, ptQObjectVector->nSize, sizeof(void*), pfCompare);
    // The sort moves pointers only; each object's index word must follow its new position, or a
    // later removal by pointer would remove another object's slot.
    for (int32 i = 0; i < ptQObjectVector->nSize; i++)
        *QObjectVector_IndexWord(ptQObjectVector, ptQObjectVector->papxElement[i]) = i;
}

void QObjectVector_Delete(QObjectVector* ptQObjectVector) {
    MemPool_FreeAll(&ptQObjectVector->tMemPool);
    Mem_Free(ptQObjectVector->papxElement);
    Mem_Free(ptQObjectVector);
}
