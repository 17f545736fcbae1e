// QObjectVector: a vector that owns its elements. Objects of one size come from an embedded
// memory pool and never move; each carries a hidden 32-bit word with its current index, so it
// can be removed by pointer in constant time. Removed objects stay as spares for the next add.
#pragma once

#include "base/mempool.h"
#include "base/qtypes.h"

struct QObjectVector {
    MemPool tMemPool;
    int isOrdered;
    int32 nElementSize;  // one object including its index word
    int32 nSize;         // objects in use
    int32 nAllocated;    // objects in papxElement, used and spare
    int32 nReallocSize;  // objects added per growth
    void** papxElement;
};

typedef void (*QObjectVectorMapFunction)(void* pxElement, void* pxContext);
// Compares two entries; receives pointers to them (void**), qsort style.
typedef int (*QObjectVectorCompare)(const void* pxEntry1, const void* pxEntry2);

// A vector of objects of nElementSize bytes (the index word is added behind them), aligned to
// nAlignment, with nInitial objects ready and nReallocSize more per growth.
QObjectVector* QObjectVector_New(int32 nElementSize, int32 nAlignment, int32 nInitial, int32 nReallocSize,
                                 int isOrdered);
// Adds nReallocSize spare objects; only when every object is in use.
void QObjectVector_Grow(QObjectVector* ptQObjectVector, int32 nReallocSize);
// The next object (a reused one keeps its old contents), placed at the end.
void* QObjectVector_Add(QObjectVector* ptQObjectVector);
// The current index of an object of this vector.
int32 QObjectVector_GetIndex(const QObjectVector* ptQObjectVector, const void* pxElement);
// Removes the object at iElement; it becomes the first spare.
void QObjectVector_Remove(QObjectVector* ptQObjectVector, int32 iElement);
// Removes an object by pointer.
void QObjectVector_RemoveElement(QObjectVector* ptQObjectVector, void* pxElement);
void* QObjectVector_GetElement(const QObjectVector* ptQObjectVector, int32 iElement);
int32 QObjectVector_GetSize(const QObjectVector* ptQObjectVector);
// Calls pfElementCallback(object, pxContext) for every object in use, in index order.
void QObjectVector_Map(const QObjectVector* ptQObjectVector, QObjectVectorMapFunction pfElementCallback,
                       void* pxContext);
// Every object becomes a spare; the next adds return them in the same order.
void QObjectVector_Clear(QObjectVector* ptQObjectVector);
// Sorts the objects in use (their index words follow).
void QObjectVector_Sort(QObjectVector* ptQObjectVector, QObjectVectorCompare pfCompare);
// Frees every object, used or spare, the pointer array and the record.
void QObjectVector_Delete(QObjectVector* ptQObjectVector);
