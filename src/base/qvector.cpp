// Vectors of untyped pointers, used by the warning log, symbol lists, task lists and consoles.
// Invariant: nElements <= nAllocated, and papxElement holds nAllocated entries (or is null while
// nAllocated is 0). Every index is checked in both flavours: a bad one would write outside the array.
#include "base/qvector.h"

#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"

// Keeps pointers in one contiguous array and never frees what they point to. Vector_Init sets up
// the record and Vector_New allocates one around it. Vector_Add goes through Vector_Insert, which
// calls Vector_Grow when the array is full; growing moves the entries to a new array, so an
// address inside the old one must not be kept. Vector_RemoveElement and Vector_GetIndex build on
// the linear search of Vector_Find, and Vector_Sort on Vector_SortRange.
static void** Vector_AllocArray(uint32 nEntries) {
    // The byte count is passed as an int32. With 8-byte pointers the limit is 268435455 entries,
    // or 2147483640 bytes.
    QCHECK(nEntries <= (uint32)(INT32_MAX / sizeof(void*)), "Vector of %u elements is too large.", nEntries);
    return static_cast<void**>(MEM_ALLOC((int32)(nEntries * sizeof(void*)), alignof(void*)));
}

void Vector_Init(Vector* ptVector, uint32 nAllocated, uint32 nReallocSize, void** papxBuffer, int isStaticBuffer,
                 int isOrdered) {
    QASSERT(ptVector);
    auto& tPrivate = ptVector->tPrivate;
    tPrivate.nElements = 0;
    tPrivate.nAllocated = nAllocated;
    tPrivate.nReallocSize = nReallocSize;
    tPrivate.isOrdered = isOrdered;
    // Without a buffer and with capacity 0 the array stays null until the first insertion grows
    // it.
    if (!papxBuffer && nAllocated > 0) {
        papxBuffer = Vector_AllocArray(nAllocated);
        // The array just allocated belongs to the vector whatever the caller passed; a flag left
        // set would keep Vector_Delete from freeing it.
        isStaticBuffer = 0;
    }
    tPrivate.papxElement = papxBuffer;
    tPrivate.isStaticBuffer = isStaticBuffer;
}

Vector* Vector_New(uint32 nInitial, uint32 nReallocSize, int isOrdered) {
    Vector* ptVector = static_cast<Vector*>(MEM_ALLOC(sizeof(Vector), alignof(Vector)));
    Vector_Init(ptVector, nInitial, nReallocSize, nullptr, 0, isOrdered);
    return ptVector;
}

void Vector_Delete(Vector* ptVector) {
    if (!ptVector->tPrivate.isStaticBuffer) Mem_Free(ptVector->tPrivate.papxElement);
    Mem_Free(ptVector);
}

void Vector_Grow(Vector* ptVector, uint32 nMore) {
    auto& tPrivate = ptVector->tPrivate;
    // Tested before the capacity, so a vector without a grow step refuses even a request that its
    // free entries could hold.
    QCHECK_AS(tPrivate.nReallocSize > 0, "ptVector->tPrivate.nReallocSize > 0", "A vector without a grow step is full at %u elements.", tPrivate.nAllocated);
    QCHECK(nMore <= UINT32_MAX - tPrivate.nElements, "Vector cannot grow by %u elements.", nMore);
    uint32 nNeeded = tPrivate.nElements + nMore;
    if (nNeeded <= tPrivate.nAllocated) return;
    // Rounds up to whole steps, in 64 bits so the sum cannot wrap. With 10 of 10 entries used, a
    // step of 8 and nMore = 9, 19 are needed: (9 + 7) / 8 = 2 steps, capacity 26.
    uint64 nSteps = ((uint64)nNeeded - tPrivate.nAllocated + tPrivate.nReallocSize - 1) / tPrivate.nReallocSize;
    uint64 nCapacity = tPrivate.nAllocated + nSteps * tPrivate.nReallocSize;
    QCHECK(nCapacity <= UINT32_MAX, "Vector cannot grow by %u elements.", nMore);
    void** papxNew = Vector_AllocArray((uint32)nCapacity);
    if (tPrivate.nElements) memcpy(papxNew, tPrivate.papxElement, tPrivate.nElements * sizeof(void*));
    // A caller's buffer is left alone after the copy. From here on the vector owns its array, so
    // the flag is cleared below.
    if (!tPrivate.isStaticBuffer) Mem_Free(tPrivate.papxElement);
    tPrivate.papxElement = papxNew;
    tPrivate.nAllocated = (uint32)nCapacity;
    tPrivate.isStaticBuffer = 0;
}

uint32 Vector_Add(Vector* ptVector, void* pxElement) {
    return Vector_Insert(ptVector, ptVector->tPrivate.nElements, pxElement);
}

uint32 Vector_Insert(Vector* ptVector, uint32 iElement, void* pxElement) {
    auto& tPrivate = ptVector->tPrivate;
    QCHECK_AS(iElement <= tPrivate.nElements, "iElement <= ptVector->tPrivate.nElements", "Vector index %u beyond %u elements.", iElement, tPrivate.nElements);
    // Growing comes first because the shift writes one entry past the current end. tPrivate refers
    // to the record itself, so the new array is seen afterwards.
    if (tPrivate.nElements == tPrivate.nAllocated) Vector_Grow(ptVector, 1);
    memmove(&tPrivate.papxElement[iElement + 1], &tPrivate.papxElement[iElement],
            (tPrivate.nElements - iElement) * sizeof(void*));
    tPrivate.papxElement[iElement] = pxElement;
    tPrivate.nElements++;
    return iElement;
}

void Vector_SetElement(Vector* ptVector, uint32 iElement, void* pxElement) {
    QCHECK(iElement < ptVector->tPrivate.nElements, "Vector index %u beyond %u elements.", iElement,
           ptVector->tPrivate.nElements);
    ptVector->tPrivate.papxElement[iElement] = pxElement;
}

void* Vector_GetElement(const Vector* ptVector, uint32 iElement) {
    QCHECK(iElement < ptVector->tPrivate.nElements, "Vector index %u beyond %u elements.", iElement,
           ptVector->tPrivate.nElements);
    QASSERT(ptVector->tPrivate.papxElement);
    return ptVector->tPrivate.papxElement[iElement];
}

void Vector_Remove(Vector* ptVector, uint32 iElement) {
    auto& tPrivate = ptVector->tPrivate;
    QCHECK_AS(iElement < tPrivate.nElements, "iElement < ptVector->tPrivate.nElements", "Vector index %u beyond %u elements.",
              iElement, tPrivate.nElements);
    // Once decremented, the count is also the index of the last element, which both removal
    // methods use.
    tPrivate.nElements--;
    if (iElement == tPrivate.nElements) return;
    // Removing index 1 from A B C D leaves A C D when ordered and A D C when not.
    if (tPrivate.isOrdered)
        memmove(&tPrivate.papxElement[iElement], &tPrivate.papxElement[iElement + 1],
                (tPrivate.nElements - iElement) * sizeof(void*));
    else
        tPrivate.papxElement[iElement] = tPrivate.papxElement[tPrivate.nElements];
}

// When nothing matches, *piElement is not written.
int Vector_Find(const Vector* ptVector, uint32* piElement, const void* pxElement) {
    for (uint32 i = 0; i < ptVector->tPrivate.nElements; i++) {
        if (ptVector->tPrivate.papxElement[i] == pxElement) {
            if (piElement) *piElement = i;
            return 1;
        }
    }
    return 0;
}

void Vector_RemoveElement(Vector* ptVector, const void* pxElement) {
    uint32 iElement;
    if (Vector_Find(ptVector, &iElement, pxElement)) Vector_Remove(ptVector, iElement);
}

uint32 Vector_GetIndex(const Vector* ptVector, const void* pxElement) {
    uint32 iElement = 0;
    // Fatal in both flavours: a made-up index would make the caller act on another element.
    QCHECK(Vector_Find(ptVector, &iElement, pxElement), "Element not found in vector.");
    return iElement;
}

void Vector_Sort(Vector* ptVector, VectorCompare pfCompare) {
    Vector_SortRange(ptVector, 0, ptVector->tPrivate.nElements, pfCompare);
}

void Vector_SortRange(Vector* ptVector, uint32 iStart, uint32 nNum, VectorCompare pfCompare) {
    // The limit is compared by subtraction, since iStart + nNum could wrap around in 32 bits.
    QCHECK_AS(iStart <= ptVector->tPrivate.nElements && nNum <= ptVector->tPrivate.nElements - iStart,
              "iStart + nNum <= ptVector->tPrivate.nElements", "Vector range %u+%u beyond %u elements.", iStart, nNum, ptVector->tPrivate.nElements);
    // qsort gives no stable order: entries that compare equal may change places.
    if (nNum > 1) qsort(&ptVector->tPrivate.papxElement[iStart], nNum, sizeof(void*), pfCompare);
}

void Vector_Map(const Vector* ptVector, VectorMapFunction pfVectorMap, void* pxContext) {
    // The count and the array are read afresh for each element, so a callback that removes entries
    // can make the loop skip some.
    for (uint32 i = 0; i < ptVector->tPrivate.nElements; i++) pfVectorMap(ptVector->tPrivate.papxElement[i], pxContext);
}

// Only the count is reset; the capacity and the array stay for reuse.
void Vector_Clear(Vector* ptVector) { ptVector->tPrivate.nElements = 0; }

uint32 Vector_GetSize(const Vector* ptVector) { return ptVector->tPrivate.nElements; }
