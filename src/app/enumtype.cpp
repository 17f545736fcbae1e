// The enumerated parameter types: one write handler for all five, which writes a number by the
// name of the first matching script constant that one of the entry's patterns accepts. Texts are
// written quoted and escaped like every other text, so a quote or a backslash in a value cannot
// end the value early; a real without a name is written with every digit it needs.
#include "app/enumtype.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/taskparams.h"
#include "base/mem.h"
#include "script/script.h"
#include "script/symbol.h"

// Registration derives five types from the plain integer, real and string types, keeps their
// identifiers in this record and gives each the same write handler. When a number is written, the
// handler takes the ParamEnum from the entry's extra data and has its choices function offer every
// candidate to a visit function. That visit keeps the first name whose value is equal and which a
// pattern accepts. A ParamEnum goes through EnumType_Init before patterns are added, and
// EnumType_FreeList releases them. Outside registration the identifiers are PARAMTYPE_NONE.
static struct {
    int32 eInt32, eReal32, eString16, eString32, eString256;
} enumtype = {PARAMTYPE_NONE, PARAMTYPE_NONE, PARAMTYPE_NONE, PARAMTYPE_NONE, PARAMTYPE_NONE};

int32 ParamType_EnumInt32(void) { return enumtype.eInt32; }
int32 ParamType_EnumReal32(void) { return enumtype.eReal32; }
int32 ParamType_EnumString16(void) { return enumtype.eString16; }
int32 ParamType_EnumString32(void) { return enumtype.eString32; }
int32 ParamType_EnumString256(void) { return enumtype.eString256; }

// Patterns already in the list are not freed here, so a used descriptor goes through
// EnumType_FreeList first. A module with choices of its own replaces pfChoices after this call.
void EnumType_Init(ParamEnum* ptEnum) {
    List_Init(&ptEnum->tPatterns);
    ptEnum->pfChoices = EnumType_CollectSymbols;
}

int EnumType_AddPattern(ParamEnum* ptEnum, const char* zPattern) {
    ParamEnumPattern* ptPattern = (ParamEnumPattern*)MEM_ALLOC((int32)sizeof(ParamEnumPattern), alignof(ParamEnumPattern));
    memset(ptPattern, 0, sizeof(*ptPattern));
    if (!Pattern_Compile(ptPattern->atState, ptPattern->atClass, zPattern)) {
        // The record is not linked yet, so a failed compile leaves the list as it was.
        Mem_Free(ptPattern);
        return 0;
    }
    ptPattern->zPattern = zPattern;
    List_AddTail(&ptEnum->tPatterns, &ptPattern->tNode);
    return 1;
}

ParamEnumPattern* EnumType_MatchPattern(ParamEnum* ptEnum, const char* zName) {
    for (Node* ptNode = List_First(&ptEnum->tPatterns); ptNode; ptNode = List_Next(ptNode)) {
        // The cast relies on tNode being the first member of ParamEnumPattern.
        ParamEnumPattern* ptPattern = (ParamEnumPattern*)ptNode;
        if (Pattern_Match(nullptr, nullptr, zName, ptPattern->atState, ptPattern->atClass, 0)) return ptPattern;
    }
    return nullptr;
}

// Each node is unlinked before it is freed, and its address is that of the whole record. The list
// ends empty and can take new patterns.
void EnumType_FreeList(ParamEnum* ptEnum) {
    while (Node* ptNode = List_RemoveHead(&ptEnum->tPatterns)) Mem_Free(ptNode);
}

void EnumType_CollectSymbols(ParamEnumVisitRecord* ptVisit) {
    Symbol_Enumerate(
        [](const char* zName, ScriptSymbol* ptSymbol, void* pxUser) {
            if (ptSymbol->eKind != SCRIPTSYMBOL_KIND_CONSTANT || ptSymbol->eType != SCRIPTSYMBOL_TYPE_INT) return;
            ParamEnumVisitRecord* ptVisit = (ParamEnumVisitRecord*)pxUser;
            // An integer constant is held in the pointer field itself, not behind it.
            int32 nValue = (int32)(intptr_t)ptSymbol->pxData;
            // The choice points to a local variable, so a visitor has to copy the value before it
            // returns.
            ParamEnumChoice tChoice = {ParamType_Int32(), zName, &nValue};
            ptVisit->pfVisit(&tChoice, ptVisit->pxUser);
        },
        ptVisit);
}

// What the matching visit looks for and what it found.
struct EnumTypeSearch {
    ParamEnum* ptEnum;
    int isInteger;
    int32 nValue;
    float vValue;
    const char* zFound;
};

static void EnumType_Visit(const ParamEnumChoice* ptChoice, void* pxUser) {
    EnumTypeSearch* ptSearch = (EnumTypeSearch*)pxUser;
    // The enumeration cannot be stopped from here, so later choices are passed over once a name is
    // found.
    if (ptSearch->zFound) return;
    int isFloatChoice = ParamType_IsDerived(ptChoice->eType, ParamType_Real32());
    double vChoice = isFloatChoice ? *(const float*)ptChoice->pxValue : *(const int32*)ptChoice->pxValue;
    // An integer is compared with the rounded choice, so a real choice of 2.6 matches 3. A real is
    // compared in float precision, so the integer choice 16777217 matches 16777216.0.
    int isMatch = ptSearch->isInteger ? (int32)std::lround(vChoice) == ptSearch->nValue : (float)vChoice == ptSearch->vValue;
    if (isMatch && EnumType_MatchPattern(ptSearch->ptEnum, ptChoice->zName)) ptSearch->zFound = ptChoice->zName;
}

static void EnumType_Write(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    int32 eType = ptWrite->ptEntry ? ptWrite->ptEntry->eType : PARAMTYPE_NONE;
    ParamEnum* ptEnum = ptWrite->ptEntry ? (ParamEnum*)ptWrite->ptEntry->pxExtra : nullptr;
    int isInteger = ParamType_IsDerived(eType, ParamType_Int32());
    if (!isInteger && !ParamType_IsDerived(eType, ParamType_Real32())) {
        // A text is its own name: written as every text is, quoted and escaped.
        TaskParams_WriteString(ptWrite->pcOutput, ptWrite->nCapacity, (const char*)pxValue, ptWrite->isQuote);
        return;
    }
    EnumTypeSearch tSearch = {ptEnum, isInteger, isInteger ? *(int32*)pxValue : 0, isInteger ? 0.0f : *(float*)pxValue,
                              nullptr};
    // Without a descriptor no visit runs, so the search never uses a null ptEnum and the number
    // itself is written.
    if (ptEnum && ptEnum->pfChoices) {
        ParamEnumVisitRecord tVisit = {EnumType_Visit, &tSearch};
        ptEnum->pfChoices(&tVisit);
    }
    // The name goes out without quotes, so that the script evaluates it as a constant.
    if (tSearch.zFound) snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%s", tSearch.zFound);
    else if (isInteger) snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%d", tSearch.nValue);
    else snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%.20G", (double)tSearch.vValue);
}

static int32 EnumType_New(int32 eBase, const char* zName) {
    int32 eType = ParamType_New(eBase, zName);
    ParamType_SetEvent(eType, PARAM_EVENT_WRITE, EnumType_Write);
    return eType;
}

void EnumType_RegisterTypes(void) {
    enumtype.eInt32 = EnumType_New(ParamType_Int32(), "EnumInt32");
    enumtype.eReal32 = EnumType_New(ParamType_Real32(), "EnumReal32");
    enumtype.eString16 = EnumType_New(ParamType_String16(), "EnumString16");
    enumtype.eString32 = EnumType_New(ParamType_String32(), "EnumString32");
    enumtype.eString256 = EnumType_New(ParamType_String256(), "EnumString256");
}

void EnumType_UnregisterTypes(void) {
    // The loop runs over the fields' addresses, so the reset reaches the record and the getters
    // return PARAMTYPE_NONE again.
    for (int32* peType : {&enumtype.eInt32, &enumtype.eReal32, &enumtype.eString16, &enumtype.eString32,
                          &enumtype.eString256}) {
        ParamType_Delete(*peType);
        *peType = PARAMTYPE_NONE;
    }
}
