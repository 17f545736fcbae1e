// The tables behind the slot records: installing and removing a provider's part, a test's
// override, and the report of empty slots over every table of the program. Invariant: a table's
// current record is, slot by slot, the override where a test set one, else the providers' slot.
#include "base/slots.h"

#include <cstring>

#include "base/error.h"

static SlotTable* slots_ptChain;  // constant-initialised: tables register before main

static SlotFunction Slots_Read(const void* ptRecord, const SlotInfo* ptSlot) {
    SlotFunction pf;
    memcpy(&pf, static_cast<const uint8*>(ptRecord) + ptSlot->nOffset, sizeof(pf));
    return pf;
}

// The record the consumer reads, slot by slot.
static void Slots_Update(SlotTable* ptTable) {
    for (int32 i = 0; i < ptTable->nSlots; i++) {
        SlotFunction pf = ptTable->aisOverridden[i] ? ptTable->apOverride[i] : ptTable->apProvided[i];
        memcpy(static_cast<uint8*>(ptTable->ptCurrent) + ptTable->atSlots[i].nOffset, &pf, sizeof(pf));
    }
}

void Slots_Register(SlotTable* ptTable) {
    ptTable->ptNext = slots_ptChain;
    slots_ptChain = ptTable;
}

void Slots_Install(SlotTable* ptTable, const void* ptPart) {
    QASSERT(ptPart);
    for (int32 i = 0; i < ptTable->nSlots; i++)
        if (SlotFunction pf = Slots_Read(ptPart, &ptTable->atSlots[i])) ptTable->apProvided[i] = pf;
    Slots_Update(ptTable);
}

void Slots_Remove(SlotTable* ptTable, const void* ptPart) {
    QASSERT(ptPart);
    for (int32 i = 0; i < ptTable->nSlots; i++) {
        SlotFunction pf = Slots_Read(ptPart, &ptTable->atSlots[i]);
        if (pf && ptTable->apProvided[i] == pf) ptTable->apProvided[i] = nullptr;
    }
    Slots_Update(ptTable);
}

void Slots_Override(SlotTable* ptTable, const void* ptRecord, int isAlone) {
    for (int32 i = 0; i < ptTable->nSlots; i++) {
        SlotFunction pf = Slots_Read(ptRecord, &ptTable->atSlots[i]);
        ptTable->apOverride[i] = pf;
        ptTable->aisOverridden[i] = (uint8)(pf || isAlone);
    }
    Slots_Update(ptTable);
}

void Slots_ClearOverride(SlotTable* ptTable) {
    memset(ptTable->aisOverridden, 0, (size_t)ptTable->nSlots);
    Slots_Update(ptTable);
}

int Slots_IsEmpty(const SlotTable* ptTable, int32 nSlot) {
    QASSERT((uint32)nSlot < (uint32)ptTable->nSlots);
    return Slots_Read(ptTable->ptCurrent, &ptTable->atSlots[nSlot]) == nullptr;
}

int32 Slots_EnumerateEmpty(const SlotTable* ptOnly, SlotsEmptyCallback pfEmpty, void* pxUser) {
    int32 nEmpty = 0;
    // Tables in the order of their names: the order in which they registered is the linker's.
    const SlotTable* ptLast = nullptr;
    for (;;) {
        const SlotTable* ptNext = nullptr;
        for (const SlotTable* pt = slots_ptChain; pt; pt = pt->ptNext) {
            if (ptOnly && pt != ptOnly) continue;
            if (ptLast && strcmp(pt->zRecord, ptLast->zRecord) <= 0) continue;
            if (!ptNext || strcmp(pt->zRecord, ptNext->zRecord) < 0) ptNext = pt;
        }
        if (!ptNext) return nEmpty;
        for (int32 i = 0; i < ptNext->nSlots; i++) {
            if (!Slots_IsEmpty(ptNext, i)) continue;
            if (pfEmpty) pfEmpty(ptNext->zRecord, &ptNext->atSlots[i], pxUser);
            nEmpty++;
        }
        ptLast = ptNext;
    }
}
