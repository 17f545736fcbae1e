// Hash tables for the whole engine (symbols, the warning log, resources, registries). The table
// never resizes; each scheme keeps nEntries equal to the number of used elements, and an
// open-addressed table always keeps at least one slot that is not used.
#include "base/hashtable.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/error.h"
#include "base/mem.h"

// A chained element: a heap record linked at the tail of its bucket.
struct QHashTableElement {
    Node tNode;
    const void* pxKey;
    void* pxValue;
};

static QHashTableChain* QHashTable_Chains(QHashTable* ptHashTable) {
    return static_cast<QHashTableChain*>(ptHashTable->tPrivate.papxElement);
}

static QHashTableSlot* QHashTable_Slots(QHashTable* ptHashTable) {
    return static_cast<QHashTableSlot*>(ptHashTable->tPrivate.papxElement);
}

static const void* QHashTable_OwnKey(QHashTable* ptHashTable, const void* pxKey) {
    return ptHashTable->tPrivate.pfCopyKey ? ptHashTable->tPrivate.pfCopyKey(pxKey) : pxKey;
}

static void QHashTable_ReleaseKey(QHashTable* ptHashTable, const void* pxKey) {
    if (ptHashTable->tPrivate.pfCopyKey) Mem_Free(const_cast<void*>(pxKey));
}

/*
==============================================================================
CHAINED BUCKETS
==============================================================================
*/

static QHashTableElement* QHashTable_ChainFind(QHashTable* ptHashTable, uint32 nHash, const void* pxKey) {
    List* ptList = &QHashTable_Chains(ptHashTable)[nHash].tList;
    for (Node* ptNode = List_First(ptList); ptNode; ptNode = List_Next(ptNode)) {
        QHashTableElement* ptElement = reinterpret_cast<QHashTableElement*>(ptNode);
        if (ptHashTable->tPrivate.pfCompareKey(ptElement->pxKey, pxKey) == 0) return ptElement;
    }
    return nullptr;
}

static void QHashTable_ChainCreate(QHashTable* ptHashTable, uint32 nHash, const void* pxKey, void* pxValue) {
    QHashTableElement* ptElement =
        static_cast<QHashTableElement*>(MEM_ALLOC(sizeof(QHashTableElement), alignof(QHashTableElement)));
    ptElement->tNode.ptNext = nullptr;
    ptElement->tNode.ptPrev = nullptr;
    ptElement->pxKey = QHashTable_OwnKey(ptHashTable, pxKey);
    ptElement->pxValue = pxValue;
    List_AddTail(&QHashTable_Chains(ptHashTable)[nHash].tList, &ptElement->tNode);
    ptHashTable->tPrivate.nEntries++;
}

static void* QHashTable_ChainFindValue(QHashTable* ptHashTable, uint32 nHash, const void* pxKey) {
    QHashTableElement* ptElement = QHashTable_ChainFind(ptHashTable, nHash, pxKey);
    return ptElement ? ptElement->pxValue : nullptr;
}

static void QHashTable_ChainDelete(QHashTable* ptHashTable, uint32 nHash, const void* pxKey) {
    QHashTableElement* ptElement = QHashTable_ChainFind(ptHashTable, nHash, pxKey);
    QASSERT_TEXT(ptElement, "Trying to remove non-existent element from hash table");
    if (!ptElement) return;  // game flavour: an absent key changes nothing
    List_Remove(&ptElement->tNode);
    QHashTable_ReleaseKey(ptHashTable, ptElement->pxKey);
    Mem_Free(ptElement);
    ptHashTable->tPrivate.nEntries--;
}

static void QHashTable_ChainMap(QHashTable* ptHashTable, QHashElementCallback pfElementCallback, void* pxContext) {
    QHashTableChain* ptChains = QHashTable_Chains(ptHashTable);
    for (uint32 i = 0; i < ptHashTable->tPrivate.nHashTableSize; i++) {
        Node* ptNode = List_First(&ptChains[i].tList);
        while (ptNode) {
            // Read the successor first: the callback may remove the element it is given.
            Node* ptNext = List_Next(ptNode);
            QHashTableElement* ptElement = reinterpret_cast<QHashTableElement*>(ptNode);
            pfElementCallback(ptHashTable, ptElement->pxKey, ptElement->pxValue, pxContext);
            ptNode = ptNext;
        }
    }
}

/*
==============================================================================
OPEN ADDRESSING
==============================================================================
*/

// Byte comparison of C strings without a call for the usual first-byte difference.
struct QHashTableStringEqual {
    bool operator()(QHashTable*, const void* pxKey1, const void* pxKey2) const {
        const char* z1 = static_cast<const char*>(pxKey1);
        const char* z2 = static_cast<const char*>(pxKey2);
        return *z1 == *z2 && (*z1 == 0 || strcmp(z1 + 1, z2 + 1) == 0);
    }
};

struct QHashTableCallerEqual {
    bool operator()(QHashTable* ptHashTable, const void* pxKey1, const void* pxKey2) const {
        return ptHashTable->tPrivate.pfCompareKey(pxKey1, pxKey2) == 0;
    }
};

// The used slot holding the key, or null. Only the slots up to the home slot's probe limit can
// hold an element of that home, so a search never depends on finding an empty slot: a table whose
// slots have all been used once may have none left.
template <typename Equal>
static inline QHashTableSlot* QHashTable_ProbeFindWith(QHashTable* ptHashTable, uint32 nHash, const void* pxKey) {
    const QHashTableProbe* patProbe = ptHashTable->tPrivate.patProbe;
    QHashTableSlot* ptSlots = QHashTable_Slots(ptHashTable);
    const uint32 nSize = ptHashTable->tPrivate.nHashTableSize;
    const uint32 nHome = nHash + 1;
    uint32 i = nHash;
    uint32 nLeft = patProbe[nHash].nProbeLimit;
#if defined(__SSE2__)
    // Four homes at a time: the homes of two pairs of probe records, compared with this one; only
    // slots of this home get their keys read. Far fewer branches than one slot per step.
    const __m128i vHome = _mm_set1_epi32((int32)nHome);
    // Near the end of the array the one-slot steps below take the rest, wrap included.
    while (nLeft > 0 && i + 4 <= nSize) {
        __m128 vLow = _mm_loadu_ps(reinterpret_cast<const float*>(&patProbe[i]));
        __m128 vHigh = _mm_loadu_ps(reinterpret_cast<const float*>(&patProbe[i + 2]));
        __m128i vHomes = _mm_castps_si128(_mm_shuffle_ps(vLow, vHigh, _MM_SHUFFLE(2, 0, 2, 0)));
        uint32 nMask = (uint32)_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(vHomes, vHome)));
        uint32 nStep = nLeft < 4 ? nLeft : 4;
        nMask &= (1u << nStep) - 1;
        for (; nMask; nMask &= nMask - 1) {
            QHashTableSlot* ptSlot = &ptSlots[i + (uint32)__builtin_ctz(nMask)];
            if (Equal()(ptHashTable, ptSlot->pxKey, pxKey)) return ptSlot;
        }
        nLeft -= nStep;
        i += nStep;
        if (i == nSize) i = 0;
    }
#endif
    for (; nLeft > 0; nLeft--) {
        // Elements of other homes are passed over without looking at their keys.
        if (patProbe[i].nHome == nHome) {
            QHashTableSlot* ptSlot = &ptSlots[i];
            if (Equal()(ptHashTable, ptSlot->pxKey, pxKey)) return ptSlot;
        }
        if (++i == nSize) i = 0;
    }
    return nullptr;
}

static QHashTableSlot* QHashTable_ProbeFind(QHashTable* ptHashTable, uint32 nHash, const void* pxKey) {
    if (ptHashTable->tPrivate.pfCompareKey == QHashTable_CompareString)
        return QHashTable_ProbeFindWith<QHashTableStringEqual>(ptHashTable, nHash, pxKey);
    return QHashTable_ProbeFindWith<QHashTableCallerEqual>(ptHashTable, nHash, pxKey);
}

static void QHashTable_ProbeCreate(QHashTable* ptHashTable, uint32 nHash, const void* pxKey, void* pxValue) {
    const uint32 nSize = ptHashTable->tPrivate.nHashTableSize;
    // With every slot used there is no room: the probe below would never end.
    QCHECK_AS(ptHashTable->tPrivate.nEntries < nSize, "ptHashTable->tPrivate.nEntries < ptHashTable->tPrivate.nHashTableSize",
              "Hash table of %u slots is full.", nSize);
    QHashTableProbe* patProbe = ptHashTable->tPrivate.patProbe;
    uint32 i = nHash, nDistance = 0;
    while (patProbe[i].nHome != 0) {  // the first slot that is empty or deleted
        if (++i == nSize) i = 0;
        nDistance++;
        QASSERT_AS(i != nHash, "nHashValue != nInitialHashValue", nullptr);  // cannot happen while nEntries < nSize
    }
    QHashTableSlot* ptSlot = &QHashTable_Slots(ptHashTable)[i];
    ptSlot->pxKey = QHashTable_OwnKey(ptHashTable, pxKey);
    ptSlot->pxValue = pxValue;
    patProbe[i].nHome = nHash + 1;
    if (nDistance + 1 > patProbe[nHash].nProbeLimit) patProbe[nHash].nProbeLimit = nDistance + 1;
    ptHashTable->tPrivate.nEntries++;
}

static void* QHashTable_ProbeFindValue(QHashTable* ptHashTable, uint32 nHash, const void* pxKey) {
    QHashTableSlot* ptSlot = QHashTable_ProbeFind(ptHashTable, nHash, pxKey);
    return ptSlot ? ptSlot->pxValue : nullptr;
}

static void QHashTable_ProbeDelete(QHashTable* ptHashTable, uint32 nHash, const void* pxKey) {
    QHashTableSlot* ptSlot = QHashTable_ProbeFind(ptHashTable, nHash, pxKey);
    QASSERT_AS(ptSlot, "ptElement->pxKey != NULL", "Trying to remove non-existent element from hash table");
    if (!ptSlot) return;  // game flavour: an absent key changes nothing
    QHashTable_ReleaseKey(ptHashTable, ptSlot->pxKey);
    ptSlot->pxKey = QHASHTABLE_DELETED_KEY;
    ptSlot->pxValue = nullptr;
    QHashTableProbe* patProbe = ptHashTable->tPrivate.patProbe;
    const uint32 nSize = ptHashTable->tPrivate.nHashTableSize;
    uint32 nIndex = (uint32)(ptSlot - QHashTable_Slots(ptHashTable));
    patProbe[nIndex].nHome = 0;
    ptHashTable->tPrivate.nEntries--;

    // When the farthest element of this home went, the limit shrinks to the farthest one left,
    // so that searches stay as short as the elements really there allow.
    uint32 nDistance = nIndex >= nHash ? nIndex - nHash : nIndex + nSize - nHash;
    if (nDistance + 1 != patProbe[nHash].nProbeLimit) return;
    uint32 nLimit = 0;
    for (uint32 d = 0, i = nHash; d < nDistance; d++) {
        if (patProbe[i].nHome == nHash + 1) nLimit = d + 1;
        if (++i == nSize) i = 0;
    }
    patProbe[nHash].nProbeLimit = nLimit;
}

static void QHashTable_ProbeMap(QHashTable* ptHashTable, QHashElementCallback pfElementCallback, void* pxContext) {
    QHashTableSlot* ptSlots = QHashTable_Slots(ptHashTable);
    for (uint32 i = 0; i < ptHashTable->tPrivate.nHashTableSize; i++)
        if (ptSlots[i].pxValue) pfElementCallback(ptHashTable, ptSlots[i].pxKey, ptSlots[i].pxValue, pxContext);
}

/*
==============================================================================
TABLE
==============================================================================
*/

void QHashTable_Init(QHashTable* ptHashTable, QHashFunction pfHashFunction, QHashCompareKey pfCompareKey,
                     QHashCopyKey pfCopyKey, int isChained, uint32 nHashTableSize) {
    QASSERT(ptHashTable);
    QASSERT(pfHashFunction);
    QASSERT(pfCompareKey);
    // Sizes that cannot be allocated (or a zero divisor in the hash) must not get through.
    QCHECK(nHashTableSize > 0 && nHashTableSize <= (uint32)(INT32_MAX / sizeof(QHashTableSlot)),
           "Bad hash table size %u.", nHashTableSize);
    auto& tPrivate = ptHashTable->tPrivate;
    tPrivate.nEntries = 0;
    tPrivate.nHashTableSize = nHashTableSize;
    tPrivate.pfHashFunction = pfHashFunction;
    tPrivate.pfCompareKey = pfCompareKey;
    tPrivate.pfCopyKey = pfCopyKey;
    if (isChained) {
        tPrivate.pfCreateElement = QHashTable_ChainCreate;
        tPrivate.pfFindElement = QHashTable_ChainFindValue;
        tPrivate.pfDeleteElement = QHashTable_ChainDelete;
        tPrivate.pfMap = QHashTable_ChainMap;
        tPrivate.patProbe = nullptr;
        QHashTableChain* ptChains = static_cast<QHashTableChain*>(
            MEM_ALLOC((int32)(nHashTableSize * sizeof(QHashTableChain)), alignof(QHashTableChain)));
        for (uint32 i = 0; i < nHashTableSize; i++) List_Init(&ptChains[i].tList);
        tPrivate.papxElement = ptChains;
    } else {
        tPrivate.pfCreateElement = QHashTable_ProbeCreate;
        tPrivate.pfFindElement = QHashTable_ProbeFindValue;
        tPrivate.pfDeleteElement = QHashTable_ProbeDelete;
        tPrivate.pfMap = QHashTable_ProbeMap;
        // Zeroed by the heap: the pages of a large table stay untouched until slots are used.
        void* pxSlots = Mem_AllocZeroed((int32)(nHashTableSize * sizeof(QHashTableSlot)), alignof(QHashTableSlot),
                                        __FILE__, __LINE__);
        tPrivate.papxElement = pxSlots;
        tPrivate.patProbe = static_cast<QHashTableProbe*>(Mem_AllocZeroed(
            (int32)(nHashTableSize * sizeof(QHashTableProbe)), alignof(QHashTableProbe), __FILE__, __LINE__));
    }
}

QHashTable* QHashTable_New(uint32 nHashTableSize, QHashFunction pfHashFunction, QHashCompareKey pfCompareKey,
                           QHashCopyKey pfCopyKey, int isChained) {
    QHashTable* ptHashTable = static_cast<QHashTable*>(MEM_ALLOC(sizeof(QHashTable), alignof(QHashTable)));
    QHashTable_Init(ptHashTable, pfHashFunction, pfCompareKey, pfCopyKey, isChained, nHashTableSize);
    return ptHashTable;
}

QHashTable* QHashTable_NewStringTable(uint32 nHashTableSize, int isCopyKeys, int isChained) {
    return QHashTable_New(nHashTableSize, QHashTable_HashString, QHashTable_CompareString,
                          isCopyKeys ? QHashTable_CopyString : nullptr, isChained);
}

// The key's bucket. A hash function that answers beyond the table would make every scheme read
// and write outside its array, so this stays checked in both flavours.
static uint32 QHashTable_Bucket(QHashTable* ptHashTable, const void* pxKey) {
    QASSERT(ptHashTable);
    QASSERT(pxKey);
    uint32 nHash = ptHashTable->tPrivate.pfHashFunction(ptHashTable->tPrivate.nHashTableSize, pxKey);
    QCHECK_AS(nHash < ptHashTable->tPrivate.nHashTableSize,
              "ptHashTable->tPrivate.pfHashFunction(ptHashTable->tPrivate.nHashTableSize, pxKey) < "
              "ptHashTable->tPrivate.nHashTableSize",
              "Error in hash function.");
    return nHash;
}

void* QHashTable_GetElement(QHashTable* ptHashTable, const void* pxKey) {
    QASSERT(ptHashTable->tPrivate.pfFindElement);
    uint32 nHash = QHashTable_Bucket(ptHashTable, pxKey);
    return ptHashTable->tPrivate.pfFindElement(ptHashTable, nHash, pxKey);
}

void QHashTable_AddElement(QHashTable* ptHashTable, const void* pxKey, void* pxValue) {
    QASSERT(ptHashTable->tPrivate.pfCreateElement);
    // A null key or value would read as an empty slot and break the slot states.
    QCHECK(pxKey && pxValue, "Hash table elements need a key and a value.");
    uint32 nHash = QHashTable_Bucket(ptHashTable, pxKey);
    QASSERT(QHashTable_GetElement(ptHashTable, pxKey) == ((void*)0));
    ptHashTable->tPrivate.pfCreateElement(ptHashTable, nHash, pxKey, pxValue);
}

void QHashTable_RemoveElement(QHashTable* ptHashTable, const void* pxKey) {
    QASSERT(ptHashTable->tPrivate.pfDeleteElement);
    uint32 nHash = QHashTable_Bucket(ptHashTable, pxKey);
    QASSERT(ptHashTable->tPrivate.nEntries > 0);
    QASSERT(QHashTable_GetElement(ptHashTable, pxKey));
    ptHashTable->tPrivate.pfDeleteElement(ptHashTable, nHash, pxKey);
}

void QHashTable_Map(QHashTable* ptHashTable, QHashElementCallback pfElementCallback, void* pxContext) {
    QASSERT(ptHashTable);
    QASSERT(pfElementCallback);
    QASSERT(ptHashTable->tPrivate.pfMap);
    if (ptHashTable->tPrivate.nEntries == 0) return;
    ptHashTable->tPrivate.pfMap(ptHashTable, pfElementCallback, pxContext);
}

static void QHashTable_RemoveCallback(QHashTable* ptHashTable, const void* pxKey, void* pxValue, void* pxContext) {
    (void)pxValue;
    (void)pxContext;
    QHashTable_RemoveElement(ptHashTable, pxKey);
}

void QHashTable_RemoveAll(QHashTable* ptHashTable) {
    QHashTable_Map(ptHashTable, QHashTable_RemoveCallback, nullptr);
}

void QHashTable_Clear(QHashTable* ptHashTable) {
    QHashTable_RemoveAll(ptHashTable);
    QASSERT(ptHashTable->tPrivate.nEntries == 0);
    Mem_Free(ptHashTable->tPrivate.papxElement);
    Mem_Free(ptHashTable->tPrivate.patProbe);
    ptHashTable->tPrivate.papxElement = nullptr;
    ptHashTable->tPrivate.patProbe = nullptr;
}

void QHashTable_Delete(QHashTable* ptHashTable) {
    QHashTable_Clear(ptHashTable);
    Mem_Free(ptHashTable);
}

/*
==============================================================================
STRING KEYS
==============================================================================
*/

// x mod d for every 32-bit x through two multiplications, for sizes too large for a step table.
struct QHashTableModulo {
    uint64 nInverse;
    uint32 nDivisor;
    explicit QHashTableModulo(uint32 d) : nInverse(~(uint64)0 / d + 1), nDivisor(d) {}
    uint32 Of(uint32 x) const {
        uint64 nLow = nInverse * x;
        return (uint32)(((unsigned __int128)nLow * nDivisor) >> 64);
    }
};

// The string hash takes a remainder after every character, which would dominate a lookup. Since
// h < n before each step and a character is one signed byte, a step has only n + 256 possible
// inputs: a table per size, indexed by h + c + 128, turns each step into one load. Sizes up to
// 65536 keep two-byte entries, so the table takes half the cache. The tables are shared by all
// threads, made on first use of a size, published once and never freed (they live outside the
// engine allocator, so they are not leaks of its report); sizes beyond the cache or the size
// limit take the remainder after every character instead.
#define QHASHTABLE_STEP_TABLES 16
#define QHASHTABLE_STEP_TABLE_MAX_SIZE (1u << 18)
#define QHASHTABLE_STEP_TABLE_MAX_NARROW_SIZE (1u << 16)

struct QHashTableStepTable {
    std::atomic<uint32> nSize;          // 0: free
    std::atomic<const void*> pxStep;    // uint16[] up to the narrow size, else uint32[]; null while being made
};

static QHashTableStepTable hashtable_atStep[QHASHTABLE_STEP_TABLES];

template <typename T>
static void* QHashTable_MakeStepTable(uint32 nHashTableSize) {
    T* panStep = new T[(size_t)nHashTableSize + 256];
    const QHashTableModulo tMod(nHashTableSize);
    for (uint32 j = 0; j < nHashTableSize + 256; j++) panStep[j] = (T)tMod.Of((j - 128u) * 26099587u);
    return panStep;
}

static void QHashTable_FreeStepTable(uint32 nSize, const void* pxStep) {
    if (nSize <= QHASHTABLE_STEP_TABLE_MAX_NARROW_SIZE) delete[] static_cast<const uint16*>(pxStep);
    else delete[] static_cast<const uint32*>(pxStep);
}

// The step table of a size, or null when there is none (yet).
static const void* QHashTable_GetStepTable(uint32 nHashTableSize) {
    if (nHashTableSize > QHASHTABLE_STEP_TABLE_MAX_SIZE) return nullptr;
    bool isRoom = false;
    for (QHashTableStepTable& tTable : hashtable_atStep) {
        uint32 nSize = tTable.nSize.load(std::memory_order_acquire);
        if (nSize == nHashTableSize) return tTable.pxStep.load(std::memory_order_acquire);
        if (nSize == 0) {
            isRoom = true;
            break;
        }
    }
    if (!isRoom) return nullptr;
    void* pxStep = nHashTableSize <= QHASHTABLE_STEP_TABLE_MAX_NARROW_SIZE
                       ? QHashTable_MakeStepTable<uint16>(nHashTableSize)
                       : QHashTable_MakeStepTable<uint32>(nHashTableSize);
    for (QHashTableStepTable& tTable : hashtable_atStep) {
        uint32 nExpected = 0;
        if (tTable.nSize.compare_exchange_strong(nExpected, nHashTableSize, std::memory_order_acq_rel)) {
            tTable.pxStep.store(pxStep, std::memory_order_release);
            return pxStep;
        }
        if (nExpected == nHashTableSize) break;  // another thread made it meanwhile
    }
    QHashTable_FreeStepTable(nHashTableSize, pxStep);
    return nullptr;
}

void QHashTable_FreeStepTables(void) {
    for (QHashTableStepTable& tTable : hashtable_atStep) {
        QHashTable_FreeStepTable(tTable.nSize.load(std::memory_order_acquire),
                                 tTable.pxStep.exchange(nullptr, std::memory_order_acq_rel));
        tTable.nSize.store(0, std::memory_order_release);
    }
}

static inline uint32 QHashTable_Char(const char* z) { return (uint32)(int32)(signed char)*z; }

static inline uint32 QHashTable_LowerChar(const char* z) {
    signed char c = (signed char)*z;
    if (c >= 'A' && c <= 'Z') c = (signed char)(c - 'A' + 'a');
    return (uint32)(int32)c;
}

// The steps through a table: h + c is -128 .. n + 127. The character moves the base, so that
// the hash so far is the only index and each step costs one load on the chain between steps.
template <uint32 (*pfChar)(const char*), typename T>
static inline uint32 QHashTable_HashStringSteps(const T* panStep, const char* z) {
    const T* anStep = panStep + 128;
    uint32 nHash = 0;
    for (; *z; z++) {
        const T* anRow = anStep + (int32)pfChar(z);
        // Keeps the compiler from folding the character back into the index, which would put an
        // addition on the chain again.
        __asm__("" : "+r"(anRow));
        nHash = anRow[nHash];
    }
    return nHash;
}

// h = ((h + c) * 26099587) mod n over the characters, each read through pfChar.
template <uint32 (*pfChar)(const char*)>
static inline uint32 QHashTable_HashStringWith(uint32 nHashTableSize, const void* pxKey) {
    const char* z = static_cast<const char*>(pxKey);
    if (const void* pxStep = QHashTable_GetStepTable(nHashTableSize)) {
        if (nHashTableSize <= QHASHTABLE_STEP_TABLE_MAX_NARROW_SIZE)
            return QHashTable_HashStringSteps<pfChar>(static_cast<const uint16*>(pxStep), z);
        return QHashTable_HashStringSteps<pfChar>(static_cast<const uint32*>(pxStep), z);
    }
    const QHashTableModulo tMod(nHashTableSize);
    uint32 nHash = 0;
    for (; *z; z++) nHash = tMod.Of((nHash + pfChar(z)) * 26099587u);
    return nHash;
}

uint32 QHashTable_HashString(uint32 nHashTableSize, const void* pxKey) {
    return QHashTable_HashStringWith<QHashTable_Char>(nHashTableSize, pxKey);
}

uint32 QHashTable_HashStringNoCase(uint32 nHashTableSize, const void* pxKey) {
    return QHashTable_HashStringWith<QHashTable_LowerChar>(nHashTableSize, pxKey);
}

uint32 QHashTable_HashString31(uint32 nHashTableSize, const void* pxKey) {
    uint32 nHash = 0;
    for (const char* z = static_cast<const char*>(pxKey); *z; z++) nHash = (nHash + QHashTable_Char(z)) * 31u;
    return nHash % nHashTableSize;
}

int QHashTable_CompareString(const void* pxKey1, const void* pxKey2) {
    QASSERT(pxKey1);
    QASSERT(pxKey2);
    return strcmp(static_cast<const char*>(pxKey1), static_cast<const char*>(pxKey2));
}

int QHashTable_CompareStringNoCase(const void* pxKey1, const void* pxKey2) {
    QASSERT(pxKey1);
    QASSERT(pxKey2);
    const char* z1 = static_cast<const char*>(pxKey1);
    const char* z2 = static_cast<const char*>(pxKey2);
    for (;; z1++, z2++) {
        int c1 = (int)QHashTable_LowerChar(z1), c2 = (int)QHashTable_LowerChar(z2);
        if (c1 != c2) return c1 < c2 ? -1 : 1;
        if (c1 == 0) return 0;
    }
}

void* QHashTable_CopyString(const void* pxKey) {
    size_t nLength = strlen(static_cast<const char*>(pxKey));
    QCHECK(nLength < (size_t)INT32_MAX, "Hash key too long.");
    void* pxCopy = MEM_ALLOC((int32)(nLength + 1), 1);
    memcpy(pxCopy, pxKey, nLength + 1);
    return pxCopy;
}
