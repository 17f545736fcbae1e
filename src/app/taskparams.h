// Parameter types and parameter lists: how every persistent field of a task is named, typed,
// written as text and read back from the arguments of a script call. Level object files, save
// games, enumerated values and tag items all work through these two records.
//
// Records. A parameter type (ParamType) is a slot of 64 with a name, a base type and one handler
// per parameter event (write, parse, get, set, get size, get count); a type made from a base
// starts as a copy of the base's handlers, and a handler set on a type reaches every type derived
// from it. A parameter list (ParamList) is an ordered array of labelled entries {field offset,
// type, extra data, flags}; a task type builds its list once at registration and hands it out
// through its "GetParameterList" handler, called with a null task.
//
// Life cycle. TaskParams_Init (events and the empty type table), then TaskFiles_Init registers
// the built-in types (TaskParams_RegisterBuiltInTypes); modules add their own types and lists;
// TaskParams_Exit at shutdown frees the ranges and labels the list functions made.
#pragma once

#include <cstddef>

#include "base/qtypes.h"

struct QTask;
struct ScriptArgList;

#define PARAMTYPE_MAX 64
#define PARAMEVENT_MAX 16
// The type id of no type: the base of a root type, and a failed lookup.
#define PARAMTYPE_NONE (-1)

// The six parameter events, allocated at start-up in this order (so their ids are these).
enum {
    PARAM_EVENT_WRITE = 0,     // context: ParamWriteContext
    PARAM_EVENT_PARSE = 1,     // context: ParamParseContext
    PARAM_EVENT_GET = 2,       // context: pointer to the destination pointer
    PARAM_EVENT_SET = 3,       // context: pointer to the source pointer
    PARAM_EVENT_GETSIZE = 4,   // context: pointer to an int32 result
    PARAM_EVENT_GETCOUNT = 5,  // context: ParamCountContext
};

// The flag bits of an entry. Level object files write and declare the entries with
// PARAM_FLAG_FILE; the editor's view of a task lists those with PARAM_FLAG_SHOWN and lets its user
// change those with PARAM_FLAG_EDITABLE (a push button is pressed there). Save games do not read
// them: they have lists of their own.
#define PARAM_FLAG_FILE 1      // written to level object files
#define PARAM_FLAG_SHOWN 2     // listed in the editor's view
#define PARAM_FLAG_EDITABLE 4  // changed in the editor's view
// The usual sets: an ordinary field (all three bits), and an editor action or editor-only value
// that files do not carry (push buttons).
#define PARAM_FLAGS_ALL (PARAM_FLAG_FILE | PARAM_FLAG_SHOWN | PARAM_FLAG_EDITABLE)
#define PARAM_FLAGS_EDITOR (PARAM_FLAG_SHOWN | PARAM_FLAG_EDITABLE)
// An entry of the list alone: neither written, shown nor edited.
#define PARAM_FLAGS_NONE 0

// A handler is called with the address of the value and the event's context.
typedef void (*ParamEventHandler)(void* pxValue, void* pxContext);

struct ParamListEntry {
    int32 nOffset;   // byte offset of the value from the start of the task (or record)
    int32 eType;     // parameter type id
    void* pxExtra;   // ParamRange, byte count, nested list, list descriptor, ParamEnum, or null
    uint8 bFlags;    // PARAM_FLAG_*
    const char* zLabel;  // the caller's string, not copied
};

struct ParamList {
    int32 nCount;
    int32 nCapacity;
    ParamListEntry* ptEntries;  // behind the header, in the same block
};

struct ParamRange {
    double vLowest;
    double vHighest;
};

struct ParamWriteContext {
    ParamListEntry* ptEntry;  // the entry being written (may be null for nested values)
    int32 isQuote;            // strings are written quoted and escaped
    char* pcOutput;           // the handler writes its text here and terminates it
    int32 nCapacity;          // bytes available at pcOutput, the terminator included
};

struct ParamParseContext {
    int32 nIndex;              // the next argument to read
    ScriptArgList* ptArgList;  // the arguments of the script call
    const char* zFile;         // for messages
    int32 nLine;
    ParamListEntry* ptEntry;   // the entry being read, or null
    // Set by a handler that refused its arguments (a count that does not fit the field or the
    // arguments there); the caller then fails the load with the text in zError.
    int32 isFailed;
    char zError[128];
};

struct ParamCountContext {
    int32 nCount;  // result, preset to 1
    ParamParseContext tParse;
};

// ---- parameter types ------------------------------------------------------------------------
// The first free slot, a copy of eBaseType's handlers (none for PARAMTYPE_NONE); zName is not
// copied. Fatal "Unable to allocate parameter type" when all 64 are taken.
int32 ParamType_New(int32 eBaseType, const char* zName);
void ParamType_Delete(int32 eType);
// The first used type of exactly that name, or PARAMTYPE_NONE.
int32 ParamType_Find(const char* zName);
const char* ParamType_GetName(int32 eType);
int32 ParamType_GetBase(int32 eType);
// Sets the handler on the type and on every type derived from it, at any depth.
void ParamType_SetEvent(int32 eType, int32 eParamEvent, ParamEventHandler pfHandler);
// Calls the handler, which must exist.
void ParamType_CallEvent(int32 eType, void* pxValue, int32 eParamEvent, void* pxContext);
int ParamType_HasEvent(int32 eType, int32 eParamEvent);
// eType is eBaseType or has it on its chain of bases.
int ParamType_IsDerived(int32 eType, int32 eBaseType);
// The two chains of bases (each type included) have a member in common.
int ParamType_IsCompatible(int32 eTypeA, int32 eTypeB);
// The lowest free parameter event id (fatal "Unable to allocate parameter event" when none).
int32 ParamEvent_New(void);
void ParamEvent_Delete(int32 eParamEvent);

// Convenience over the events: the value's size in bytes, its script argument count (ptParse may
// be null), its text.
int32 ParamType_GetSize(int32 eType, void* pxValue);
int32 ParamType_GetCount(int32 eType, ParamParseContext* ptParse);
// Writes the value's text at pcOutput (at most nCapacity bytes with the terminator); returns its
// length. A type without a write handler writes nothing.
int32 ParamType_Write(int32 eType, void* pxValue, ParamListEntry* ptEntry, int isQuote, char* pcOutput,
                      int32 nCapacity);

// ---- parse helpers for the handlers of every module ------------------------------------------
// Fatal "Too few parameters in line %d of file '%s'" unless nCount arguments remain.
void TaskParams_CheckArgs(ParamParseContext* ptContext, int32 nCount);
// Fails the parse (isFailed, zError) instead, for counts read from the file; true when they remain.
int TaskParams_HasArgs(ParamParseContext* ptContext, int32 nCount);
void TaskParams_Fail(ParamParseContext* ptContext, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
// The quoted form of a text (empty: two double quotes; pieces of fewer than 2044 written bytes
// each, separated by a blank; tab, line feed, carriage return, quote and backslash escaped);
// without isQuote the text as it is. Returns the length written.
int32 TaskParams_WriteString(char* pcOutput, int32 nCapacity, const char* zText, int isQuote);

// ---- built-in types -------------------------------------------------------------------------
// The built-in types in their order of registration: name, accessor, base.
#define TASKPARAMS_BUILTIN_TYPES(X)                 \
    X("Quat32", Quat32, nullptr)                    \
    X("Real32", Real32, nullptr)                    \
    X("Real32x3", Real32x3, nullptr)                \
    X("Real32x9", Real32x9, nullptr)                \
    X("Real64", Real64, nullptr)                    \
    X("Real64x3", Real64x3, nullptr)                \
    X("Int32", Int32, nullptr)                      \
    X("Int16", Int16, nullptr)                      \
    X("VarString", VarString, nullptr)              \
    X("FixedString", FixedString, nullptr)          \
    X("String16", String16, "FixedString")          \
    X("String32", String32, "FixedString")          \
    X("String256", String256, "FixedString")        \
    X("LevelExpression", LevelExpression, nullptr)  \
    X("QTaskNote", QTaskNote, nullptr)              \
    X("bool8", Bool8, nullptr)                      \
    X("Graph", Graph, nullptr)                      \
    X("GraphEnvelope", GraphEnvelope, nullptr)      \
    X("ScriptFile", ScriptFile, "String256")        \
    X("Bitfield", Bitfield, "Int32")                \
    X("PitchGraph", PitchGraph, "GraphEnvelope")    \
    X("RGB", RGB, "Real32x3")                       \
    X("Angle", Angle, "Real32")                     \
    X("Degrees", Degrees, "Real32")                 \
    X("ObjectPos", ObjectPos, "Real64x3")           \
    X("PushButton", PushButton, "bool8")            \
    X("DropDownCombo", DropDownCombo, "VarString")  \
    X("Real32x9Exact", Real32x9Exact, "Real32x9")

// One accessor per built-in type: ParamType_Real32() and so on.
#define TASKPARAMS_DECLARE_ACCESSOR(zName, Name, zBase) int32 ParamType_##Name(void);
TASKPARAMS_BUILTIN_TYPES(TASKPARAMS_DECLARE_ACCESSOR)
#undef TASKPARAMS_DECLARE_ACCESSOR

// Registers the built-in types in the order above (called by TaskFiles_Init).
void TaskParams_RegisterBuiltInTypes(void);
// Deletes them again.
void TaskParams_UnregisterBuiltInTypes(void);

// The shared ranges {0, 1073741824}, {0, 1}, {0, 2}, {0, 100}.
const ParamRange* ParamRange_Positive(void);
const ParamRange* ParamRange_Unit(void);
const ParamRange* ParamRange_Two(void);
const ParamRange* ParamRange_Percent(void);

// The level's origin object (not built here): the integer offsets added to every "ObjectPos"
// value written, except to the origin's own position field. Offsets 0 and no field by default.
struct ParamOrigo {
    int32 anOffset[3];
    const void* pxOwnPosition;
};
ParamOrigo* TaskParams_GetOrigo(void);

// ---- parameter lists ------------------------------------------------------------------------
ParamList* ParamList_New(int32 nCapacity);
void ParamList_Free(ParamList* ptList);
// A new list with ptList's entries and room for nMore more.
ParamList* ParamList_Copy(int32 nMore, const ParamList* ptList);
// The list of a task type's "GetParameterList" handler (null task), copied with room for nMore.
ParamList* ParamList_CopyFromType(uint16 eQTaskType, int32 nMore);
// Appends one entry (fatal "Too many parameters" when full, "Undefined parameter type '%s'."
// for PARAMTYPE_NONE); returns the list.
ParamList* ParamList_Add(ParamList* ptList, int32 eType, const char* zLabel, int32 nOffset, uint8 bFlags,
                         void* pxExtra);
// The same with a new range {vLowest, vHighest} as the extra data.
ParamList* ParamList_AddEx(ParamList* ptList, int32 nOffset, int32 eType, const char* zLabel, uint8 bFlags,
                           double vLowest, double vHighest);
// nCount entries labelled zLabel, zLabel1 ... at nOffset + i * nStride.
ParamList* ParamList_AddArray(int32 nCount, ParamList* ptList, int32 nOffset, int32 eType, const char* zLabel,
                              uint8 bFlags, void* pxExtra, int32 nStride);
ParamList* ParamList_AddExArray(int32 nCount, ParamList* ptList, int32 nOffset, int32 eType, const char* zLabel,
                                uint8 bFlags, double vLowest, double vHighest, int32 nStride);
// The entry whose label equals zLabel ignoring case, or null.
ParamListEntry* ParamList_Find(ParamList* ptList, const char* zLabel);

// ---- declared lists ------------------------------------------------------------------------------
// One row of a list declared as a table: what one ParamList_Add, ParamList_AddEx, ParamList_AddArray
// or ParamList_AddExArray call appends. The type is named by its accessor, called when the row is
// added, so a table can be constant data written before the types exist.
struct ParamField {
    const char* zLabel;
    int32 (*pfType)(void);
    int32 nOffset;
    uint8 bFlags;
    uint8 isRange;            // the extra data is a new range {vLowest, vHighest}
    int32 nCount;             // entries zLabel, zLabel1 ... nStride bytes apart; 1 for one entry
    int32 nStride;
    double vLowest, vHighest;
    void* pxExtra;            // the extra data of a row without a range
};
// A row for the field of a record; the type is the name of its accessor without "ParamType_".
#define PARAM_FIELD(zLabel, Type, Record, field, bFlags) \
    {(zLabel), ParamType_##Type, (int32)offsetof(Record, field), (bFlags), 0, 1, 0, 0.0, 0.0, nullptr}
// ... with a new editor range as its extra data.
#define PARAM_FIELD_RANGE(zLabel, Type, Record, field, bFlags, vLowest, vHighest) \
    {(zLabel), ParamType_##Type, (int32)offsetof(Record, field), (bFlags), 1, 1, 0, (vLowest), (vHighest), nullptr}
// ... with other extra data (a shared range, a choice list, a nested list).
#define PARAM_FIELD_EXTRA(zLabel, Type, Record, field, bFlags, pxExtra) \
    {(zLabel), ParamType_##Type, (int32)offsetof(Record, field), (bFlags), 0, 1, 0, 0.0, 0.0, (void*)(pxExtra)}
// A row at an offset that names no member (a word behind a record's header, say), and the same with
// the type's accessor itself (a type chosen at run time).
#define PARAM_FIELD_AT(zLabel, Type, nOffset, bFlags) PARAM_FIELD_OF(zLabel, ParamType_##Type, nOffset, bFlags)
#define PARAM_FIELD_OF(zLabel, pfType, nOffset, bFlags) \
    {(zLabel), (pfType), (int32)(nOffset), (bFlags), 0, 1, 0, 0.0, 0.0, nullptr}
// nCount entries over the elements of an array field, and the same with one shared new range.
#define PARAM_FIELD_ARRAY(nCount, zLabel, Type, Record, field, bFlags)                                      \
    {(zLabel), ParamType_##Type, (int32)offsetof(Record, field), (bFlags), 0, (nCount),                    \
     (int32)sizeof(((Record*)nullptr)->field[0]), 0.0, 0.0, nullptr}
#define PARAM_FIELD_RANGE_ARRAY(nCount, zLabel, Type, Record, field, bFlags, vLowest, vHighest)             \
    {(zLabel), ParamType_##Type, (int32)offsetof(Record, field), (bFlags), 1, (nCount),                    \
     (int32)sizeof(((Record*)nullptr)->field[0]), (vLowest), (vHighest), nullptr}
// Appends the rows in order (the list must have room: ParamField_CountEntries); returns the list.
ParamList* ParamList_AddFields(ParamList* ptList, const ParamField* atFields, int32 nFields);
#define PARAMLIST_ADD_FIELDS(ptList, atFields) ParamList_AddFields((ptList), (atFields), (int32)Q_ARRAYSIZE(atFields))
// The number of entries the rows make.
int32 ParamField_CountEntries(const ParamField* atFields, int32 nFields);

// ---- task events ------------------------------------------------------------------------------
// "GetParameterList" (context ParamList**) and "UpdateInternalData" (context null or int32*).
uint16 TaskParams_GetParameterListEvent(void);
uint16 TaskParams_GetUpdateInternalDataEvent(void);
// The list of a task's type (null task: of the type alone), or null when it has none.
ParamList* TaskParams_GetList(uint16 eQTaskType);

// ---- start and end ------------------------------------------------------------------------------
void TaskParams_Init(void);
void TaskParams_Exit(void);
