// Enumerated parameter types: values that scripts name by integer constants (for example
// "WEAPONCATEGORY_.*"). They are stored like their base types and written into object files by the
// name of the matching constant, so a file keeps its meaning when the numbers behind the names
// change; reading needs nothing special, because the script evaluates the name. The descriptor
// (ParamEnum, the extra data of an entry) also lets other modules list the choices.
#pragma once

#include "base/list.h"
#include "base/pattern.h"
#include "base/qtypes.h"

// One offered choice: the parameter type of its value, its name, a pointer to its value.
struct ParamEnumChoice {
    int32 eType;
    const char* zName;
    const void* pxValue;
};

typedef void (*ParamEnumVisit)(const ParamEnumChoice* ptChoice, void* pxUser);
struct ParamEnumVisitRecord {
    ParamEnumVisit pfVisit;
    void* pxUser;
};
// Calls the record's visit function once per choice.
typedef void (*ParamEnumChoices)(ParamEnumVisitRecord* ptVisit);

struct ParamEnumPattern {
    Node tNode;
    PatternState atState[PATTERN_MAXSTATES];
    PatternClass atClass[PATTERN_MAXCLASSES];
    const char* zPattern;  // not copied
};

struct ParamEnum {
    List tPatterns;
    ParamEnumChoices pfChoices;
};

void EnumType_RegisterTypes(void);
void EnumType_UnregisterTypes(void);
int32 ParamType_EnumInt32(void);
int32 ParamType_EnumReal32(void);
int32 ParamType_EnumString16(void);
int32 ParamType_EnumString32(void);
int32 ParamType_EnumString256(void);

// An empty pattern list and the standard choices (every integer constant of the scripts).
void EnumType_Init(ParamEnum* ptEnum);
// Compiles and appends a pattern; 0 when it does not compile.
int EnumType_AddPattern(ParamEnum* ptEnum, const char* zPattern);
// The first pattern that matches the whole name, or null.
ParamEnumPattern* EnumType_MatchPattern(ParamEnum* ptEnum, const char* zName);
void EnumType_FreeList(ParamEnum* ptEnum);
// The standard choices function: every integer constant, as "Int32", in the symbol table's order.
void EnumType_CollectSymbols(ParamEnumVisitRecord* ptVisit);
