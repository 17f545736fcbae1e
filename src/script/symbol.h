// The symbol table: the one global dictionary of names that scripts can use (native functions,
// variables bound to program memory, integer constants). Modules register their names through the
// script front end; parsed scripts and running programs hold names through pooled references that
// turn null when their symbol is unregistered, so nothing ever calls into a module that is gone.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

struct ScriptValue;
struct ScriptArgList;

// The value reader of a variable or constant, or the handler of a native function. Fills *ptResult
// (all three fields) and returns ptResult. ptArgList is null for a read without parentheses.
typedef ScriptValue* (*ScriptFunction)(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgList);

// eKind
#define SCRIPTSYMBOL_KIND_VARIABLE 0
#define SCRIPTSYMBOL_KIND_FUNCTION 1
#define SCRIPTSYMBOL_KIND_CONSTANT 2

// eType: the value type of a variable, constant or function result.
#define SCRIPTSYMBOL_TYPE_NONE 0
#define SCRIPTSYMBOL_TYPE_INT 1
#define SCRIPTSYMBOL_TYPE_FLOAT 2
#define SCRIPTSYMBOL_TYPE_STRING 3

// Most symbols registered at one time (the size of the name table).
#define SYMBOL_MAX 4999
// References per pool block.
#define SYMBOL_REFERENCE_BLOCK 1024

struct ScriptSymbol {
    int32 eKind;
    int32 eType;
    // Nonzero: the module may unregister the name while compiled programs that use it are loaded,
    // so the machine reaches it through a reference each time. Zero: permanent, kept by address.
    int32 nFlag;
    // Variable: width in bytes (1, 2, 4, 8; a string's buffer size). Function: argument count
    // (-1 any). Constant: 4.
    int32 nSize;
    ScriptFunction pfFunction;
    const char* zName;  // the copy of the name that follows the record
    void* pxData;       // variable address, function context, or a constant's value
};

struct ScriptSymbolReference {
    Node tNode;
    ScriptSymbol* ptScriptSymbol;  // null once the symbol was unregistered
};

typedef void (*SymbolEnumerateCallback)(const char* zName, ScriptSymbol* ptScriptSymbol, void* pxContext);

// Creates the table and empties the reference pool.
void Symbol_Init(void);
// Unregisters every symbol, frees the table and the reference blocks, and warns about references
// still held.
void Symbol_Exit(void);
// Adds a name; the name must not be registered already, and at most SYMBOL_MAX may exist.
ScriptSymbol* Symbol_Register(const char* zName, ScriptFunction pfFunction, void* pxData, int32 nSize, int32 eKind,
                              int32 eType, int32 nFlag);
// Removes a name and nulls every reference to it; an unknown name is fatal.
void Symbol_Unregister(const char* zName);
// The stored name of the symbol, or null when absent; *pptScriptSymbol (when given) gets the record.
const char* Symbol_Find(const char* zName, ScriptSymbol** pptScriptSymbol);
// Name of the first symbol (in registration-vector order) with this function / data word, or null.
const char* Symbol_GetNameByFunction(ScriptFunction pfFunction);
const char* Symbol_GetNameByData(const void* pxData);
// Calls pfCallback for every symbol in vector order; the callback must not (un)register.
void Symbol_Enumerate(SymbolEnumerateCallback pfCallback, void* pxContext);
// A reference to the named symbol, or null (nothing counted) when the name is unknown.
ScriptSymbolReference* Symbol_GetReference(const char* zName);
// Gives a reference back to the pool.
void Symbol_ReleaseReference(ScriptSymbolReference* ptScriptSymbolReference);
// Nulls every reference in use that points to the symbol.
void Symbol_ClearReferences(ScriptSymbol* ptScriptSymbol);

// For tests and tools: symbols registered, references in use, reference blocks allocated.
int32 Symbol_GetCount(void);
int32 Symbol_GetReferenceCount(void);
int32 Symbol_GetReferenceBlockCount(void);
