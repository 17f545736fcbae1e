// Save-game serialization: the state of a level's tasks as script text, one DefineTaskState
// statement per task. A statement names its task by the level task id of the task or of its
// nearest ancestor with one (the anchor), plus a path of typed child positions, and carries the
// values of the task type's serialize list (a parameter list, taskparams.h, that may hold the
// serialize value types below). Subtrees are written children first. Loading runs the script
// after the level's object file has rebuilt the tree; each statement finds (or creates) its task
// and overwrites its values.
//
// The serialize value types store what scalar fields cannot: raw byte blocks ("SerializeArray"),
// references to other tasks ("SerializeQTaskRef"), nested records ("SerializeStruct") and lists
// of records ("SerializeList"). Counts in their texts come from the file: each is checked against
// the field and the arguments really there, and a save whose statements do not fit their tasks
// is refused as a whole before any task is touched (Serialize_DeSerialize).
#pragma once

#include "app/taskparams.h"
#include "base/list.h"
#include "base/qtypes.h"
#include "task/qtask.h"

struct File;
struct Script;

// Bytes of the statement buffer of a whole save.
#define SERIALIZE_BUFFER_SIZE 16384
// A statement does not create a task this many levels deep or deeper.
#define SERIALIZE_MAX_CREATE_DEPTH 48
// A statement longer than the buffer is written from a larger one, up to this many bytes.
#define SERIALIZE_MAX_STATEMENT (16 << 20)
// Descriptors of record-list types.
#define SERIALIZELIST_MAX_TYPES 32
// Bytes of one record's text in a "SerializeList".
#define SERIALIZELIST_RECORD_SIZE 1024

struct SerializeWriter {
    char* pcBuffer;
    int32 nCapacity;
    File* ptFile;
    int32 isFailed;  // a write to the file failed: the save is not complete
};

struct SerializeReader {
    ScriptArgList* ptArgList;
    int32 nIndex;
};

// Asked of a type with a null task; preset to 0.
struct SerializeTypeInfo {
    int32 isRelative;  // written relative to the nearest ancestor with an id, even with an id of its own
    int32 isCreate;    // a statement whose path ends at a missing task of this type creates it
};

struct SerializeListType;
typedef void* (*SerializeListAllocate)(SerializeListType* ptType);
typedef void (*SerializeListFree)(SerializeListType* ptType, void* pxRecord);
typedef void (*SerializeListAdded)(SerializeListType* ptType, void* pxRecord);

// The extra data of a "SerializeList" entry: the list's records begin with their list node.
struct SerializeListType {
    ParamList* ptRecordList;  // the record's fields, offsets relative to the record
    int32 nRecordSize;
    char zName[32];
    int32 isInUse;
    SerializeListAllocate pfAllocate;
    SerializeListFree pfFree;
    SerializeListAdded pfAdded;  // or null
};

// ---- events ---------------------------------------------------------------------------------
uint16 Serialize_GetSerializeParameterListEvent(void);  // context ParamList**
uint16 Serialize_GetSerializeEvent(void);                // context SerializeWriter*
uint16 Serialize_GetDeSerializeEvent(void);              // context SerializeReader*
uint16 Serialize_GetDeSerializeDoneEvent(void);          // context null
uint16 Serialize_GetSerializeInfoEvent(void);            // context SerializeTypeInfo*, null task

// ---- writing ------------------------------------------------------------------------------------
// The statements of the task's subtree to an open file; 0 when a write failed.
int Serialize_WriteFile(QTask* ptQTask, File* ptFile);
// The same into a new file (written beside it and renamed over it once complete); fatal
// "Serialize_Serialize() : Couldn't save file: '%s'" when it cannot be written.
void Serialize_Serialize(const char* zFile, QTask* ptQTask);
// The base "Serialize" handler: children first, then the task itself when its type saves values.
void Serialize_WriteTask(QTask* ptQTask, void* pxWriter);
// One statement for the task named relative to the anchor.
void Serialize_WriteTaskRef(SerializeWriter* ptWriter, QTask* ptQTask, QTask* ptAnchor);
// The task reference: anchor id, anchor type, depth, path of (type, index), own id.
void Serialize_FormatTaskRef(QTask* ptAnchor, char* pcText, int32 nCapacity, QTask* ptQTask);
// Appends ", " and the text of every entry, read from the record.
void Serialize_WriteParameterList(ParamList* ptList, void* pxRecord, SerializeWriter* ptWriter);
// The serialize list of a task's type, or null.
ParamList* Serialize_GetList(QTask* ptQTask);

// ---- carry-over mode ----------------------------------------------------------------------------
// While an owner is set (a human whose weapons go to the next mission), the writer names every
// task of the subtree it writes relative to the owner, also tasks without a level task id of their
// own (what a weapon handler made at run time), and a statement read finds its anchor only in the
// owner, whatever id the file names: the owner of the next level may have another id or none, and
// a carry-over file changes nothing outside the task it is read into. Null ends the mode.
void Serialize_SetCarryOver(QTask* ptOwner);
QTask* Serialize_GetCarryOver(void);

// ---- reading --------------------------------------------------------------------------------------
// Checks the whole save, then runs its statements and sends "DeSerializeDone" to the tree. Fatal
// "Serialize_DeSerialize() : File not found: '%s'" when it cannot be loaded; 0 (nothing changed,
// the reason in Serialize_GetLastError) when its statements do not fit the tree, else 1.
int Serialize_DeSerialize(const char* zFile, QTask* ptQTask);
const char* Serialize_GetLastError(void);
// The two halves of it over a loaded script: the checking pass (1 when every statement fits the
// tree, else 0 with the reason in Serialize_GetLastError; nothing is changed), then the run that
// stores the values and sends "DeSerializeDone" to the subtree of ptQTask.
int Serialize_CheckScript(Script* ptScript);
void Serialize_RunScript(Script* ptScript, QTask* ptQTask);
// Sends a context event to every task of the subtree, children before their parent.
void Serialize_SendEvent(QTask* ptQTask, uint16 eQTaskEvent, void* pxContext);
// The base "DeSerialize" handler: the task's serialize list from the statement's arguments.
void Serialize_ReadTask(QTask* ptQTask, void* pxReader);
// Parses every entry of the list into the record, from the reader's index on.
void Serialize_ReadParameterList(ParamList* ptList, void* pxRecord, SerializeReader* ptReader);
// The anchor of a reference at *pnIndex (id, type), or null (with the de-serialize message).
QTask* Serialize_FindTask(ScriptArgList* ptArgList, int32* pnIndex);
// The task nDepth path steps below the anchor (creating a last missing one when its type allows),
// reading the own id after the path; null when a step finds nothing.
QTask* Serialize_FindChild(ScriptArgList* ptArgList, QTask* ptAnchor, int32 nDepth, int32* pnIndex);

// ---- the serialize value types ------------------------------------------------------------------
void SerializeArray_Register(void);
void SerializeArray_Unregister(void);
void SerializeQTaskRef_Register(void);
void SerializeQTaskRef_Unregister(void);
void SerializeStruct_Register(void);
void SerializeStruct_Unregister(void);
void SerializeList_Register(void);
void SerializeList_Unregister(void);
int32 ParamType_SerializeArray(void);
int32 ParamType_SerializeQTaskRef(void);
int32 ParamType_SerializeStruct(void);
int32 ParamType_SerializeList(void);
// A free descriptor (fatal "Failed to create new SerializeList type." when all 32 are taken);
// null functions are replaced by the defaults (Mem_Alloc / Mem_Free of the record size).
SerializeListType* SerializeList_NewType(SerializeListFree pfFree, const char* zName, SerializeListAllocate pfAllocate,
                                         ParamList* ptRecordList, int32 nRecordSize, SerializeListAdded pfAdded);
void SerializeList_DeleteType(SerializeListType* ptType);

// The parameter event that checks a value's arguments without storing anything (context a
// ParamParseContext; the value pointer is null). Types without it take their argument count.
int32 Serialize_GetValidateEvent(void);
// Checks the arguments of one value of the type from ptParse's index on and advances past them.
void Serialize_ValidateValue(int32 eType, ParamListEntry* ptEntry, ParamParseContext* ptParse);
void Serialize_ValidateList(ParamList* ptList, ParamParseContext* ptParse);

// ---- start and end ----------------------------------------------------------------------------------
void Serialize_Init(void);
void Serialize_Exit(void);
