// The handle table, created by the engine's registration hub and freed at shutdown. Entry 0 is
// reserved so that 0 can mean "no handle"; nCount only grows, so a handle stays valid until exit.
#include "app/handletable.h"

#include <cstring>

#include "base/error.h"
#include "base/mem.h"

// Maps 32-bit values to steadily rising indices into one growable array held in a file-level
// record. Adding appends at the count and goes through the resize when the array is full; the
// first resize also sets up the reserved entry. Searches by value scan from entry 1, so the lowest
// handle wins among equal values. Init must run before the first add, because it sets the growth
// step.
struct HandleTableEntry {
    int32 xValue;
    int32 isInUse;
};

static struct {
    HandleTableEntry* ptEntries;
    int32 nCount;
    int32 nCapacity;
    int32 nGrowStep;
} handletable;

void HandleTable_Init(void) {
    handletable.nGrowStep = 256;
    HandleTable_Resize(1024);
}

void HandleTable_Resize(int32 nCapacity) {
    // The copy below writes nCount entries, and an empty table still needs room for entry 0, hence
    // the two bounds.
    QCHECK(nCapacity >= handletable.nCount && nCapacity >= 1, "HandleTable_Resize: %d entries cannot hold %d",
           nCapacity, handletable.nCount);
    HandleTableEntry* ptEntries =
        (HandleTableEntry*)MEM_ALLOC((int32)(nCapacity * sizeof(HandleTableEntry)), alignof(HandleTableEntry));
    memset(ptEntries, 0, nCapacity * sizeof(HandleTableEntry));
    if (handletable.nCount > 0) {
        memcpy(ptEntries, handletable.ptEntries, handletable.nCount * sizeof(HandleTableEntry));
    } else {
        // A count of 0 marks a new table; starting it at 1 makes the first add return handle 1.
        ptEntries[0] = HandleTableEntry{0, 0};
        handletable.nCount = 1;
    }
    // The old block has to outlive the copy above. Entry addresses change here, handles do not.
    Mem_Free(handletable.ptEntries);
    handletable.ptEntries = ptEntries;
    handletable.nCapacity = nCapacity;
}

int32 HandleTable_Add(int32 xValue) {
    // With a capacity of 1024, the add that finds nCount at 1024 grows the table to 1280 and
    // returns handle 1024.
    if (handletable.nCount >= handletable.nCapacity)
        HandleTable_Resize(handletable.nCapacity + handletable.nGrowStep);
    int32 nHandle = handletable.nCount++;
    handletable.ptEntries[nHandle] = HandleTableEntry{xValue, 1};
    return nHandle;
}

int32 HandleTable_Get(int32 nHandle) {
    // A released handle passes this test and still yields its value; a result of 0 may also be a
    // stored 0.
    if (nHandle <= 0 || nHandle >= handletable.nCount) return 0;
    return handletable.ptEntries[nHandle].xValue;
}

int HandleTable_Find(int32 xValue, int32* pnHandle) {
    for (int32 i = 1; i < handletable.nCount; i++) {
        if (handletable.ptEntries[i].xValue != xValue) continue;
        if (pnHandle) *pnHandle = i;
        return 1;
    }
    return 0;
}

int32 HandleTable_Release(int32 xValue) {
    int32 i = 1;
    for (; i < handletable.nCount; i++) {
        if (handletable.ptEntries[i].xValue == xValue) {
            handletable.ptEntries[i].isInUse = 0;
            break;
        }
    }
    // Without a match, i has run up to nCount, an index not yet given out as a handle.
    return i;
}

void HandleTable_Exit(void) {
    Mem_Free(handletable.ptEntries);
    handletable.ptEntries = nullptr;
    // The zero count makes a later Init build entry 0 afresh instead of copying from the freed
    // array.
    handletable.nCount = 0;
    handletable.nCapacity = 0;
}

int32 HandleTable_GetCount(void) { return handletable.nCount; }
int32 HandleTable_GetCapacity(void) { return handletable.nCapacity; }
int HandleTable_IsInUse(int32 nHandle) {
    return nHandle > 0 && nHandle < handletable.nCount && handletable.ptEntries[nHandle].isInUse;
}
