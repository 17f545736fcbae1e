// A fixed-capacity array of entries (function addresses) with guard words at both ends of its
// header; the render modes keep the functions they call in such arrays. One allocation: the
// header words, then the entries, each the size of a pointer.
#pragma once

#include "base/qtypes.h"

#define CALLBACKARRAY_GUARD_HEAD 0xABCDABCDu
#define CALLBACKARRAY_GUARD_TAIL 0xDCBADCBAu

struct CallbackArray {
    uint32 nGuardHead;
    int32 nReserved;  // -1 at creation
    int32 nCount;     // entries added
    int32 nCapacity;
    uint32 nGuardTail;
    void* apxEntry[1];  // nCapacity entries
};

// Bytes of an array of that capacity.
size_t CallbackArray_GetSize(int32 nCapacity);
// Fills the header (count 0); the entries are not cleared.
CallbackArray* CallbackArray_New(int32 nCapacity);
// Stores the entry at index count; fatal when the array is full (the entry would land behind it).
void CallbackArray_Add(CallbackArray* ptArray, void* pxEntry);
// Sets entry nIndex to null and returns nIndex; the count does not change.
int32 CallbackArray_Clear(int32 nIndex, CallbackArray* ptArray);
void CallbackArray_Delete(CallbackArray* ptArray);
