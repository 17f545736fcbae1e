// Slot records: a const record of function pointers through which a module calls a module that
// the folder order does not let it include (the world asking the environment, the game asking the
// menus or the session). Each record is declared once, as a list of its slots:
//
//     #define GAME_SLOTS(SLOT)      (each line of the list ends in a backslash)
//         SLOT(pfNetLog, "the level load writes nothing to the multiplayer log", void(const char* zText))
//         ...
//
// (the name, what an empty slot means, and the function type last, so that the commas of a
// parameter list survive). From the list come the struct (SLOT_FIELD), the table of names that
// the empty-slot report walks (SLOTS_DEFINE), and the fake of the tests (tests/support/slot_fake.h).
//
// Life cycle: the consumer owns one table per record (SLOTS_DEFINE in its .cpp), empty until a
// provider installs its part. Each providing module fills a const record with its own slots and
// installs it at its start-up row (Prefix_InstallSlots), and removes it at the matching stop; a
// record filled by several providers is the union of their parts. The consumer reads one record
// that is never null (Prefix_GetSlots) and tests only the slot it calls: an empty slot skips its
// step. Tests put a record of their own over the providers' (Slots_Override) for their while.
#pragma once

#include <cstddef>

#include "base/qtypes.h"

// The type of a slot's field: a pointer to a function of the listed type.
template <typename F>
using SlotPointer = F*;
// How the machinery moves a slot around; every slot has this size.
typedef void (*SlotFunction)(void);

// One field of a record made from a list.
#define SLOT_FIELD(zName, zEmpty, ...) SlotPointer<__VA_ARGS__> zName;

// One slot of a record: its field's name, what an empty slot means, and where it lies.
struct SlotInfo {
    const char* zName;
    const char* zEmpty;
    size_t nOffset;
};

// The state of one record: what the providers installed, what a test put over it, and the record
// the consumer reads (the override where a test set one, else the providers').
struct SlotTable {
    const char* zRecord;
    const SlotInfo* atSlots;
    int32 nSlots;
    SlotFunction* apProvided;
    SlotFunction* apOverride;
    uint8* aisOverridden;
    void* ptCurrent;
    SlotTable* ptNext;  // the chain of every table of the program, for the report
};

// Adds a table to the program's chain (the table's own definition does it).
void Slots_Register(SlotTable* ptTable);
// Fills the slots that ptPart fills (a later provider's slot replaces an earlier one's).
void Slots_Install(SlotTable* ptTable, const void* ptPart);
// Empties the slots that still hold what ptPart put there; others stay.
void Slots_Remove(SlotTable* ptTable, const void* ptPart);
// Tests: the slots ptRecord fills are read from it, whatever the providers install meanwhile;
// with isAlone every other slot reads as empty too. Slots_ClearOverride ends it.
void Slots_Override(SlotTable* ptTable, const void* ptRecord, int isAlone);
void Slots_ClearOverride(SlotTable* ptTable);
// 1 when the slot the consumer reads is empty.
int Slots_IsEmpty(const SlotTable* ptTable, int32 nSlot);

// Calls pfEmpty for every empty slot (of ptOnly, or of every table of the program when it is
// null), tables in the order of their record's name and slots in list order; returns the count.
typedef void (*SlotsEmptyCallback)(const char* zRecord, const SlotInfo* ptSlot, void* pxUser);
int32 Slots_EnumerateEmpty(const SlotTable* ptOnly, SlotsEmptyCallback pfEmpty, void* pxUser);

// The storage behind one table: the record read, the providers' and the override's slots.
template <typename Record, int32 N>
struct SlotStore {
    static_assert(sizeof(Record) == N * sizeof(SlotFunction), "a slot record holds slots only");
    Record tCurrent;
    SlotFunction apProvided[N];
    SlotFunction apOverride[N];
    uint8 aisOverridden[N];
    SlotTable tTable;
    SlotStore(const char* zRecord, const SlotInfo* atSlots)
        : tTable{zRecord, atSlots, N, apProvided, apOverride, aisOverridden, &tCurrent, nullptr} {
        Slots_Register(&tTable);
    }
};

// The functions of a record's table, declared in the consumer's header: Prefix_GetSlots (never
// null), Prefix_InstallSlots and Prefix_RemoveSlots (a provider's part), Prefix_GetSlotTable.
#define SLOTS_DECLARE(Prefix, Record)                   \
    const Record* Prefix##_GetSlots(void);              \
    void Prefix##_InstallSlots(const Record* ptPart);   \
    void Prefix##_RemoveSlots(const Record* ptPart);    \
    SlotTable* Prefix##_GetSlotTable(void)

// The table of a record and its functions, once, in the consumer's .cpp.
#define SLOT_INFO(zName, zEmpty, ...) {#zName, zEmpty, offsetof(SlotRecord, zName)},
#define SLOTS_DEFINE(Prefix, Record, LIST)                                                                  \
    namespace {                                                                                             \
    struct Prefix##_SlotList {                                                                              \
        typedef Record SlotRecord;                                                                          \
        static constexpr SlotInfo atSlots[] = {LIST(SLOT_INFO)};                                            \
    };                                                                                                      \
    SlotStore<Record, (int32)(sizeof(Prefix##_SlotList::atSlots) / sizeof(SlotInfo))> Prefix##_tSlotStore( \
        #Record, Prefix##_SlotList::atSlots);                                                               \
    }                                                                                                       \
    const Record* Prefix##_GetSlots(void) { return &Prefix##_tSlotStore.tCurrent; }                         \
    void Prefix##_InstallSlots(const Record* ptPart) { Slots_Install(&Prefix##_tSlotStore.tTable, ptPart); } \
    void Prefix##_RemoveSlots(const Record* ptPart) { Slots_Remove(&Prefix##_tSlotStore.tTable, ptPart); }   \
    SlotTable* Prefix##_GetSlotTable(void) { return &Prefix##_tSlotStore.tTable; }

// Calls a slot when it is filled; an empty slot skips its step and gives a zero result.
template <typename R, typename... A, typename... B>
inline R Slots_Call(R (*pfSlot)(A...), B... tArgs) {
    return pfSlot ? pfSlot(tArgs...) : R();
}
