// The symbol table: names registered by modules, found by scripts. The lookup is a hash table on
// the symbol's own name copy; the vector keeps every symbol for the ordered walks (enumeration,
// lookups by function or data) and is unordered, so a removal moves the last symbol into the gap.
// References come from a free list that grows in blocks and never shrinks before Symbol_Exit.
#include "script/symbol.h"

#include <cstring>

#include "base/error.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/qvector.h"
#include "base/warninglog.h"

// Open addressing, case-sensitive string keys; the key is the name copy stored behind each record.
static QHashTable* Symbol_ptSymbolHashTable;
// Every symbol, unordered: a removal moves the last one into the gap. It never grows.
static Vector* Symbol_ptSymbolVector;

static List Symbol_tScriptSymbolReferenceBlockList;
static List Symbol_tFreeReferenceList;
static List Symbol_tAllocatedReferenceList;
static int32 Symbol_nReferencesInUse;
static int32 Symbol_nReferenceBlocks;

// A pool block: its list node, then the references.
struct SymbolReferenceBlock {
    Node tNode;
    ScriptSymbolReference atReference[SYMBOL_REFERENCE_BLOCK];
};

static void Symbol_InitLists(void) {
    List_Init(&Symbol_tScriptSymbolReferenceBlockList);
    List_Init(&Symbol_tFreeReferenceList);
    List_Init(&Symbol_tAllocatedReferenceList);
    Symbol_nReferencesInUse = 0;
    Symbol_nReferenceBlocks = 0;
}

static ScriptSymbol* Symbol_GetElement(uint32 i) {
    return static_cast<ScriptSymbol*>(Vector_GetElement(Symbol_ptSymbolVector, i));
}

void Symbol_Init(void) {
    QASSERT(!Symbol_ptSymbolHashTable);
    Symbol_ptSymbolHashTable = QHashTable_NewStringTable(SYMBOL_MAX, 0, 0);
    Symbol_ptSymbolVector = Vector_New(SYMBOL_MAX, 0, 0);
    Symbol_InitLists();
}

void Symbol_Exit(void) {
    if (Symbol_ptSymbolHashTable) {
        // Always the first element: each removal moves the last one into its place.
        uint32 nCount = Vector_GetSize(Symbol_ptSymbolVector);
        for (uint32 i = 0; i < nCount; i++) Symbol_Unregister(Symbol_GetElement(0)->zName);
        QHashTable_Delete(Symbol_ptSymbolHashTable);
        Vector_Delete(Symbol_ptSymbolVector);
        Symbol_ptSymbolHashTable = nullptr;
        Symbol_ptSymbolVector = nullptr;
    }
    if (!Symbol_tScriptSymbolReferenceBlockList.ptHead) Symbol_InitLists();  // never started
    while (Node* ptNode = List_RemoveHead(&Symbol_tScriptSymbolReferenceBlockList)) Mem_Free(ptNode);
    Symbol_nReferenceBlocks = 0;
    List_Init(&Symbol_tFreeReferenceList);
    if (Symbol_nReferencesInUse) {
        WarningLog_Printf("%d script symbol references not deallocated.", Symbol_nReferencesInUse);
    }
    // Held references now point into freed blocks; forget them so a new Symbol_Init starts clean.
    List_Init(&Symbol_tAllocatedReferenceList);
    Symbol_nReferencesInUse = 0;
}

ScriptSymbol* Symbol_Register(const char* zName, ScriptFunction pfFunction, void* pxData, int32 nSize, int32 eKind,
                              int32 eType, int32 nFlag) {
    QASSERT(Symbol_ptSymbolHashTable);
    QASSERT(zName);
    // A full table or a second record under one name would leave the table and the vector
    // disagreeing, so both stay checked in every build.
    // Their assertions are those of the vector that cannot grow and of the table that already
    // holds the key.
    QCHECK_AS(Vector_GetSize(Symbol_ptSymbolVector) < SYMBOL_MAX, "ptVector->tPrivate.nReallocSize > 0",
              "Symbol table full (%d symbols): '%s'", SYMBOL_MAX, zName);
    QCHECK_AS(!QHashTable_GetElement(Symbol_ptSymbolHashTable, zName), "QHashTable_GetElement(ptHashTable, pxKey) == ((void*)0)",
              "Symbol registered twice: '%s'", zName);

    size_t nLength = strlen(zName);
    Mem_PushAllocationEnabled(1);
    ScriptSymbol* ptSymbol = (ScriptSymbol*)MEM_ALLOC((int32)(sizeof(ScriptSymbol) + nLength + 1), 8);
    Mem_PopAllocationEnabled();
    char* zCopy = reinterpret_cast<char*>(ptSymbol + 1);
    memcpy(zCopy, zName, nLength + 1);
    ptSymbol->eKind = eKind;
    ptSymbol->eType = eType;
    ptSymbol->nFlag = nFlag;
    ptSymbol->nSize = nSize;
    ptSymbol->pfFunction = pfFunction;
    ptSymbol->zName = zCopy;
    ptSymbol->pxData = pxData;
    QHashTable_AddElement(Symbol_ptSymbolHashTable, zCopy, ptSymbol);
    Vector_Add(Symbol_ptSymbolVector, ptSymbol);
    return ptSymbol;
}

void Symbol_Unregister(const char* zName) {
    ScriptSymbol* ptSymbol = nullptr;
    if (!Symbol_Find(zName, &ptSymbol)) Error_FatalExit("Undefined symbol: '%s'", zName);
    QHashTable_RemoveElement(Symbol_ptSymbolHashTable, ptSymbol->zName);
    uint32 iElement = 0;
    QCHECK(Vector_Find(Symbol_ptSymbolVector, &iElement, ptSymbol), "Internal symbol table error.");
    Vector_Remove(Symbol_ptSymbolVector, iElement);
    Symbol_ClearReferences(ptSymbol);
    Mem_Free(ptSymbol);
}

const char* Symbol_Find(const char* zName, ScriptSymbol** pptScriptSymbol) {
    ScriptSymbol* ptSymbol = nullptr;
    if (Symbol_ptSymbolHashTable && zName) {
        ptSymbol = static_cast<ScriptSymbol*>(QHashTable_GetElement(Symbol_ptSymbolHashTable, zName));
    }
    if (pptScriptSymbol) *pptScriptSymbol = ptSymbol;
    return ptSymbol ? ptSymbol->zName : nullptr;
}

const char* Symbol_GetNameByFunction(ScriptFunction pfFunction) {
    for (uint32 i = 0; i < (uint32)Symbol_GetCount(); i++) {
        if (Symbol_GetElement(i)->pfFunction == pfFunction) return Symbol_GetElement(i)->zName;
    }
    return nullptr;
}

const char* Symbol_GetNameByData(const void* pxData) {
    for (uint32 i = 0; i < (uint32)Symbol_GetCount(); i++) {
        if (Symbol_GetElement(i)->pxData == pxData) return Symbol_GetElement(i)->zName;
    }
    return nullptr;
}

void Symbol_Enumerate(SymbolEnumerateCallback pfCallback, void* pxContext) {
    for (uint32 i = 0; i < (uint32)Symbol_GetCount(); i++) {
        ScriptSymbol* ptSymbol = Symbol_GetElement(i);
        pfCallback(ptSymbol->zName, ptSymbol, pxContext);
    }
}

ScriptSymbolReference* Symbol_GetReference(const char* zName) {
    ScriptSymbol* ptSymbol = nullptr;
    if (!Symbol_Find(zName, &ptSymbol)) return nullptr;
    if (List_IsEmpty(&Symbol_tFreeReferenceList)) {
        Mem_PushAllocationEnabled(1);
        SymbolReferenceBlock* ptBlock = (SymbolReferenceBlock*)MEM_ALLOC((int32)sizeof(SymbolReferenceBlock), 8);
        Mem_PopAllocationEnabled();
        memset(ptBlock, 0, sizeof(*ptBlock));  // list links must start free
        List_AddTail(&Symbol_tScriptSymbolReferenceBlockList, &ptBlock->tNode);
        Symbol_nReferenceBlocks++;
        for (ScriptSymbolReference& tReference : ptBlock->atReference) {
            List_AddTail(&Symbol_tFreeReferenceList, &tReference.tNode);
        }
    }
    ScriptSymbolReference* ptReference =
        reinterpret_cast<ScriptSymbolReference*>(List_RemoveHead(&Symbol_tFreeReferenceList));
    ptReference->ptScriptSymbol = ptSymbol;
    List_AddHead(&Symbol_tAllocatedReferenceList, &ptReference->tNode);
    Symbol_nReferencesInUse++;
    return ptReference;
}

void Symbol_ReleaseReference(ScriptSymbolReference* ptScriptSymbolReference) {
    QASSERT(ptScriptSymbolReference);
    List_Remove(&ptScriptSymbolReference->tNode);
    ptScriptSymbolReference->ptScriptSymbol = nullptr;
    List_AddHead(&Symbol_tFreeReferenceList, &ptScriptSymbolReference->tNode);
    Symbol_nReferencesInUse--;
}

void Symbol_ClearReferences(ScriptSymbol* ptScriptSymbol) {
    for (Node* ptNode = List_First(&Symbol_tAllocatedReferenceList); ptNode; ptNode = List_Next(ptNode)) {
        ScriptSymbolReference* ptReference = reinterpret_cast<ScriptSymbolReference*>(ptNode);
        if (ptReference->ptScriptSymbol == ptScriptSymbol) ptReference->ptScriptSymbol = nullptr;
    }
}

int32 Symbol_GetCount(void) { return Symbol_ptSymbolVector ? (int32)Vector_GetSize(Symbol_ptSymbolVector) : 0; }
int32 Symbol_GetReferenceCount(void) { return Symbol_nReferencesInUse; }
int32 Symbol_GetReferenceBlockCount(void) { return Symbol_nReferenceBlocks; }
