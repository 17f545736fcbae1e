// Vector: a growable array of untyped pointers. It grows in fixed steps and can start on a buffer
// that the caller owns (which it never frees); an ordered vector keeps the order of its elements
// on removal, an unordered one moves its last element into the gap.
#pragma once

#include "base/qtypes.h"

struct Vector {
    struct {
        uint32 nElements;     // in use
        uint32 nAllocated;    // capacity of papxElement
        uint32 nReallocSize;  // grow step in elements; 0 = cannot grow
        int isStaticBuffer;   // papxElement belongs to the caller
        void** papxElement;   // may be null while the capacity is 0
        int isOrdered;
    } tPrivate;
};

// Compares two entries; receives pointers to them (void**), qsort style.
typedef int (*VectorCompare)(const void* pxEntry1, const void* pxEntry2);
typedef void (*VectorMapFunction)(void* pxElement, void* pxContext);

// A new vector with room for nInitial elements.
Vector* Vector_New(uint32 nInitial, uint32 nReallocSize, int isOrdered);
// Sets up a record over papxBuffer (nAllocated entries; the caller's when isStaticBuffer) with 0
// elements. Without a buffer, an array of nAllocated entries is allocated.
void Vector_Init(Vector* ptVector, uint32 nAllocated, uint32 nReallocSize, void** papxBuffer, int isStaticBuffer,
                 int isOrdered);
// Frees the element array (unless it is the caller's) and the record from Vector_New.
void Vector_Delete(Vector* ptVector);

// Appends; returns the index.
uint32 Vector_Add(Vector* ptVector, void* pxElement);
// Inserts at iElement (<= count), shifting the rest up; returns iElement.
uint32 Vector_Insert(Vector* ptVector, uint32 iElement, void* pxElement);
void Vector_SetElement(Vector* ptVector, uint32 iElement, void* pxElement);
void* Vector_GetElement(const Vector* ptVector, uint32 iElement);
// Removes index iElement (< count).
void Vector_Remove(Vector* ptVector, uint32 iElement);
// Linear search for an equal pointer; true and its index (when piElement) when present.
int Vector_Find(const Vector* ptVector, uint32* piElement, const void* pxElement);
// Removes the first equal element when present.
void Vector_RemoveElement(Vector* ptVector, const void* pxElement);
// Index of an element that must be present.
uint32 Vector_GetIndex(const Vector* ptVector, const void* pxElement);
// Grows the capacity by whole steps until nElements + nMore fit.
void Vector_Grow(Vector* ptVector, uint32 nMore);
void Vector_Sort(Vector* ptVector, VectorCompare pfCompare);
// Sorts nNum entries from iStart.
void Vector_SortRange(Vector* ptVector, uint32 iStart, uint32 nNum, VectorCompare pfCompare);
// Calls pfVectorMap(element, pxContext) in index order.
void Vector_Map(const Vector* ptVector, VectorMapFunction pfVectorMap, void* pxContext);
void Vector_Clear(Vector* ptVector);
uint32 Vector_GetSize(const Vector* ptVector);
