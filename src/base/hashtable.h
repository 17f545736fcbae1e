// Hash tables: map non-null keys to non-null values. The size is fixed when the table is made;
// the caller supplies the hash, the key comparison and optionally a key copy, and picks chained
// buckets or open addressing with linear probing. Both sit behind the same four operation slots.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

struct QHashTable;

// Bucket index of a key; must be below nHashTableSize.
typedef uint32 (*QHashFunction)(uint32 nHashTableSize, const void* pxKey);
// 0 when the keys are equal.
typedef int (*QHashCompareKey)(const void* pxKey1, const void* pxKey2);
// A new key owned by the table (freed with Mem_Free when its element is removed).
typedef void* (*QHashCopyKey)(const void* pxKey);
// Called once per element by QHashTable_Map; may remove the element it is given.
typedef void (*QHashElementCallback)(QHashTable* ptHashTable, const void* pxKey, void* pxValue, void* pxContext);

// One bucket of a chained table.
struct QHashTableChain {
    List tList;
};

// One slot of an open-addressed table: key null = empty; key QHASHTABLE_DELETED_KEY with a null
// value = deleted; anything else = used (values are never null).
struct QHashTableSlot {
    const void* pxKey;
    void* pxValue;
};

// Beside each slot, in a dense side array, what keeps searches short whatever the load and however
// many slots are deleted: the home of the element in the slot, and how far from this slot the
// elements whose home it is can lie. A search reads keys only of elements of its own home.
struct QHashTableProbe {
    uint32 nHome;        // home slot + 1 of the element in the slot; 0 while the slot is not used
    uint32 nProbeLimit;  // 1 + the farthest distance of an element whose home is this slot; 0: none
};

// The deleted-slot marker: a pointer-sized all-ones key, which no real key can be.
#define QHASHTABLE_DELETED_KEY ((const void*)~(uintptr_t)0)

struct QHashTable {
    struct {
        uint32 nEntries;
        uint32 nHashTableSize;
        void* papxElement;  // QHashTableChain[] or QHashTableSlot[]
        QHashFunction pfHashFunction;
        QHashCompareKey pfCompareKey;
        QHashCopyKey pfCopyKey;
        void (*pfCreateElement)(QHashTable* ptHashTable, uint32 nHash, const void* pxKey, void* pxValue);
        void* (*pfFindElement)(QHashTable* ptHashTable, uint32 nHash, const void* pxKey);
        void (*pfDeleteElement)(QHashTable* ptHashTable, uint32 nHash, const void* pxKey);
        void (*pfMap)(QHashTable* ptHashTable, QHashElementCallback pfElementCallback, void* pxContext);
        QHashTableProbe* patProbe;  // open addressing: one per slot; null when chained
    } tPrivate;
};

// Allocates a table record and initialises it.
QHashTable* QHashTable_New(uint32 nHashTableSize, QHashFunction pfHashFunction, QHashCompareKey pfCompareKey,
                           QHashCopyKey pfCopyKey, int isChained);
// Sets up a caller's record: stores the functions, picks the scheme, allocates the empty buckets.
void QHashTable_Init(QHashTable* ptHashTable, QHashFunction pfHashFunction, QHashCompareKey pfCompareKey,
                     QHashCopyKey pfCopyKey, int isChained, uint32 nHashTableSize);
// A table keyed by C strings (copied into the table when isCopyKeys).
QHashTable* QHashTable_NewStringTable(uint32 nHashTableSize, int isCopyKeys, int isChained);

// The value stored under the key, null when absent.
void* QHashTable_GetElement(QHashTable* ptHashTable, const void* pxKey);
// Stores a new element; key and value non-null, the key not yet present.
void QHashTable_AddElement(QHashTable* ptHashTable, const void* pxKey, void* pxValue);
// Removes the element of a present key (a copied key is freed; the value is the caller's).
void QHashTable_RemoveElement(QHashTable* ptHashTable, const void* pxKey);
// Calls pfElementCallback for every element.
void QHashTable_Map(QHashTable* ptHashTable, QHashElementCallback pfElementCallback, void* pxContext);
// Removes every element; the table stays usable.
void QHashTable_RemoveAll(QHashTable* ptHashTable);
// Removes every element and frees the buckets; afterwards the record can only be freed.
void QHashTable_Clear(QHashTable* ptHashTable);
// Clears the table and frees a record from QHashTable_New.
void QHashTable_Delete(QHashTable* ptHashTable);
// Frees the shared string-hash step tables. For a library that is unloaded from a running
// process: call it at its end, when no thread hashes any more; later hashing makes them anew.
void QHashTable_FreeStepTables(void);

inline uint32 QHashTable_GetNumEntries(const QHashTable* ptHashTable) { return ptHashTable->tPrivate.nEntries; }

// String keys. The hashes read bytes as signed characters with wrapping unsigned 32-bit
// arithmetic, so their values are the same on every platform.
// h = ((h + c) * 26099587) mod n for each character.
uint32 QHashTable_HashString(uint32 nHashTableSize, const void* pxKey);
// The same with A..Z read as a..z.
uint32 QHashTable_HashStringNoCase(uint32 nHashTableSize, const void* pxKey);
// h = (h + c) * 31 for each character, then mod n.
uint32 QHashTable_HashString31(uint32 nHashTableSize, const void* pxKey);
// Byte comparison, 0 when equal.
int QHashTable_CompareString(const void* pxKey1, const void* pxKey2);
// Comparison that ignores the case of A..Z, 0 when equal.
int QHashTable_CompareStringNoCase(const void* pxKey1, const void* pxKey2);
// A copy of the string in a block from Mem_Alloc.
void* QHashTable_CopyString(const void* pxKey);
