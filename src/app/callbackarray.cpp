// Fixed-capacity arrays of function addresses with guard words in their header, kept for the
// render modes' calls (so far only tests make one). An entry is never written outside the
// capacity: adding to a full array is a fatal error, clearing an index outside it does nothing.
#include "app/callbackarray.h"

#include <cstddef>

#include "base/error.h"
#include "base/mem.h"

size_t CallbackArray_GetSize(int32 nCapacity) {
    return offsetof(CallbackArray, apxEntry) + sizeof(void*) * (size_t)(nCapacity > 0 ? nCapacity : 0);
}

CallbackArray* CallbackArray_New(int32 nCapacity) {
    CallbackArray* ptArray =
        static_cast<CallbackArray*>(Mem_Alloc((int32)CallbackArray_GetSize(nCapacity), 8, __FILE__, __LINE__));
    ptArray->nGuardHead = CALLBACKARRAY_GUARD_HEAD;
    ptArray->nReserved = -1;
    ptArray->nCount = 0;
    ptArray->nCapacity = nCapacity;
    ptArray->nGuardTail = CALLBACKARRAY_GUARD_TAIL;
    return ptArray;
}

void CallbackArray_Add(CallbackArray* ptArray, void* pxEntry) {
    if (ptArray->nCount < 0 || ptArray->nCount >= ptArray->nCapacity) {
        Error_Fatal("CallbackArray_Add: the array of %d entries is full.", ptArray->nCapacity);
        return;
    }
    ptArray->apxEntry[ptArray->nCount++] = pxEntry;
}

int32 CallbackArray_Clear(int32 nIndex, CallbackArray* ptArray) {
    if (nIndex >= 0 && nIndex < ptArray->nCapacity) ptArray->apxEntry[nIndex] = nullptr;
    return nIndex;
}

void CallbackArray_Delete(CallbackArray* ptArray) {
    if (ptArray) Mem_Free(ptArray);
}
