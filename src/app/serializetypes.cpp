// The serialize value types of save games: byte blocks, task references, nested records and lists
// of records. Their counts come from the file, so each is checked against its field (a block no
// larger than the field) and against the arguments really there before anything is stored or
// allocated; each type also has a checking handler that reads its arguments and stores nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/levelqtaskid.h"
#include "app/serialize.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/qreference.h"
#include "script/script.h"

// Records a list of records without fields may hold: such records take no arguments to count by.
#define SERIALIZELIST_MAX_EMPTY_RECORDS 65536

// Gives four kinds of value a text form as script arguments and reads them back. Registration
// hooks a write, a parse and a validate handler to a new parameter type for each kind, and the
// handlers work through a context that carries the output text or the current argument index.
// Struct and list handlers hand every field of a record to the field's own type, so the kinds can
// nest. The values of a statement share one argument index, so parse and validate must step over
// the same arguments. This static state keeps the type ids and the list descriptors, which
// parameter entries reach through their extra data.
static struct {
    int32 eArray, eQTaskRef, eStruct, eList;
    SerializeListType atListType[SERIALIZELIST_MAX_TYPES];
} serializetypes = {PARAMTYPE_NONE, PARAMTYPE_NONE, PARAMTYPE_NONE, PARAMTYPE_NONE, {}};

// The id is PARAMTYPE_NONE until the matching register function has run, so a parameter list that
// uses it must be built after that.
int32 ParamType_SerializeArray(void) { return serializetypes.eArray; }
int32 ParamType_SerializeQTaskRef(void) { return serializetypes.eQTaskRef; }
int32 ParamType_SerializeStruct(void) { return serializetypes.eStruct; }
int32 ParamType_SerializeList(void) { return serializetypes.eList; }

// Appends text behind what the write context's output holds.
static void SerializeTypes_Append(ParamWriteContext* ptWrite, const char* zFormat, uint32 nValue) {
    // The end is found by measuring the text, so the output must already be terminated. A full
    // buffer is left as it is, and a piece that fits only in part is cut by snprintf.
    size_t nUsed = strlen(ptWrite->pcOutput);
    if (nUsed + 1 < (size_t)ptWrite->nCapacity)
        snprintf(ptWrite->pcOutput + nUsed, (size_t)ptWrite->nCapacity - nUsed, zFormat, nValue);
}

// The bytes of an array entry: its extra data is the count itself.
static int32 SerializeTypes_ArraySize(const ParamListEntry* ptEntry) {
    // The pointer is a number in disguise and must not be followed. Without an entry the size is
    // 0, so only an empty array passes the count check.
    return ptEntry ? (int32)(intptr_t)ptEntry->pxExtra : 0;
}

/*
==============================================================================
SERIALIZEARRAY
==============================================================================
*/

static void SerializeArray_Write(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    const uint8* pnBytes = (const uint8*)pxValue;
    // Whole words come first and the odd bytes last, which keeps the argument count low. A field
    // of 10 bytes starts with "2, 2", then has two word arguments and two byte arguments.
    int32 nSize = SerializeTypes_ArraySize(ptWrite->ptEntry);
    snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%d, %d", nSize / 4, nSize % 4);
    int32 i = 0;
    for (; i + 4 <= nSize; i += 4) {
        // Words are taken in big-endian order, so bytes 12 34 56 78 (hex) become 0x12345678 on any
        // machine. The parser puts them back in the same order.
        uint32 nWord = Bytes_GetBE32(pnBytes + i);
        SerializeTypes_Append(ptWrite, ", 0x%08x", nWord);
    }
    for (; i < nSize; i++) SerializeTypes_Append(ptWrite, ", 0x%02X", pnBytes[i]);
}

// Reads the two counts and checks them against the field and the arguments there.
static int SerializeArray_ReadCounts(ParamParseContext* ptParse, int32* pnWords, int32* pnBytes) {
    // The index moves past the two counts here; the callers account for the data arguments
    // themselves.
    if (!TaskParams_HasArgs(ptParse, 2)) return 0;
    *pnWords = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex);
    *pnBytes = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex + 1);
    ptParse->nIndex += 2;
    int32 nSize = SerializeTypes_ArraySize(ptParse->ptEntry);
    // The signs are tested first and the size is computed in 64 bits. In 32 bits, 0x40000000 words
    // times 4 would wrap to 0 and pass. For a field of 10 bytes, 2 words and 2 bytes fit, while 3
    // words (12 bytes) are refused. A smaller array is accepted.
    if (*pnWords < 0 || *pnBytes < 0 || (int64)*pnWords * 4 + *pnBytes > nSize) {
        TaskParams_Fail(ptParse, "An array of %d words and %d bytes does not fit its field of %d bytes", *pnWords,
                        *pnBytes, nSize);
        return 0;
    }
    // This sum cannot overflow, because both counts are now known to be non-negative and together
    // no larger than the field.
    return TaskParams_HasArgs(ptParse, *pnWords + *pnBytes);
}

static void SerializeArray_Parse(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    int32 nWords, nBytes;
    if (!SerializeArray_ReadCounts(ptParse, &nWords, &nBytes)) return;
    // Nothing is written before the counts have passed. When the file holds fewer bytes than the
    // field, the rest of the field keeps its old contents.
    uint8* pnOut = (uint8*)pxValue;
    for (int32 i = 0; i < nWords; i++) {
        Bytes_PutBE32(pnOut, (uint32)Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++));
        pnOut += 4;
    }
    for (int32 i = 0; i < nBytes; i++) *pnOut++ = (uint8)Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++);
}

static void SerializeArray_Validate(void*, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    int32 nWords, nBytes;
    // Skips as many arguments as the parser consumes, so that the check of the next value starts
    // at the right place.
    if (SerializeArray_ReadCounts(ptParse, &nWords, &nBytes)) ptParse->nIndex += nWords + nBytes;
}

/*
==============================================================================
SERIALIZEQTASKREF
==============================================================================
*/

static void SerializeQTaskRef_Write(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    // The search for an anchor starts at the task itself, so a task with an id is its own anchor.
    // An empty reference and a task with no id anywhere above it both end as "-1", which the
    // parser reads as no reference.
    QTask* ptQTask = (QTask*)QReference_GetObjectOrNull(*(QTaskRef**)pxValue);
    QTask* ptAnchor = ptQTask;
    while (ptAnchor && LevelQTaskID_Find(ptAnchor) < 0) ptAnchor = QTask_GetParent(ptAnchor);
    if (!ptAnchor) snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "-1");
    else Serialize_FormatTaskRef(ptAnchor, ptWrite->pcOutput, ptWrite->nCapacity, ptQTask);
}

// True when the arguments from the index on hold a path of nDepth steps (two arguments each) and
// the own id. The depth comes from the file: it is held to the arguments there before anything is
// computed from it.
static int SerializeQTaskRef_HasPath(ParamParseContext* ptParse, int32 nDepth) {
    int32 nLeft = Script_GetNumberOfArguments(ptParse->ptArgList) - ptParse->nIndex;
    // Dividing what is left avoids doubling a depth from the file, which could overflow. With 8
    // arguments left, (8 - 1) / 2 allows 3 steps, which need 2 * 3 + 1 = 7; a depth of 4 would
    // need 9.
    if (nDepth > 0 && nDepth > (nLeft - 1) / 2) {
        TaskParams_HasArgs(ptParse, nLeft + 1);  // fails the parse as a value past the end does
        return 0;
    }
    // A depth of zero or less has no path, so only the own id must follow.
    return TaskParams_HasArgs(ptParse, nDepth > 0 ? 2 * nDepth + 1 : 1);
}

static void SerializeQTaskRef_Parse(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    // The old reference goes first, so each early return below leaves the field empty instead of
    // pointing at the task from before the load.
    QReference_DeleteAndClear((QTaskRef**)pxValue, &QTask_tQTaskRefMemPool);
    if (!TaskParams_HasArgs(ptParse, 1)) return;
    // A negative anchor id stands alone: no type, depth or path follows it, so the value is one
    // argument long.
    if (Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex) < 0) {
        ptParse->nIndex++;
        return;
    }
    // The shortest real reference has four arguments: anchor id, anchor type, depth 0 and own id.
    // The check must come before the reads below, which do not test for the end themselves.
    if (!TaskParams_HasArgs(ptParse, 4)) return;
    QTask* ptAnchor = Serialize_FindTask(ptParse->ptArgList, &ptParse->nIndex);
    int32 nDepth = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++);
    if (!SerializeQTaskRef_HasPath(ptParse, nDepth)) return;
    QTask* ptQTask = nullptr;
    if (ptAnchor) {
        // The end is computed before the search, since the search moves the index. After a depth
        // of 2 it lies 2 * 2 + 1 = 5 arguments further on.
        int32 nEnd = ptParse->nIndex + (nDepth > 0 ? 2 * nDepth : 0) + 1;
        ptQTask = Serialize_FindChild(ptParse->ptArgList, ptAnchor, nDepth, &ptParse->nIndex);
        // A path that ends early leaves its remaining steps unread: the value ends where it ends.
        ptParse->nIndex = nEnd;
    } else {
        // Without an anchor the path is still stepped over, or the next field would read its
        // arguments from the middle of this reference.
        ptParse->nIndex += (nDepth > 0 ? 2 * nDepth : 0) + 1;
    }
    // A task that was not found is no parse failure here: the field stays empty and the following
    // fields are still read.
    if (ptQTask) *(QTaskRef**)pxValue = QTaskRef_New(ptQTask, __FILE__, __LINE__);
}

static void SerializeQTaskRef_Validate(void*, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    if (!TaskParams_HasArgs(ptParse, 1)) return;
    if (Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex) < 0) {
        ptParse->nIndex++;
        return;
    }
    if (!TaskParams_HasArgs(ptParse, 4)) return;
    // Looks ahead to the depth behind anchor id and type, then passes all three. No task is looked
    // up, so this handler checks only the shape of the reference, not whether its task exists.
    int32 nDepth = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex + 2);
    ptParse->nIndex += 3;
    if (SerializeQTaskRef_HasPath(ptParse, nDepth)) ptParse->nIndex += (nDepth > 0 ? 2 * nDepth : 0) + 1;
}

/*
==============================================================================
SERIALIZESTRUCT
==============================================================================
*/

// The fields of a record, written by their own types and joined by ", ".
static void SerializeTypes_WriteRecord(ParamList* ptList, void* pxRecord, ParamWriteContext* ptWrite, int isLeadingComma) {
    for (int32 i = 0; i < ptList->nCount; i++) {
        ParamListEntry* ptEntry = &ptList->ptEntries[i];
        size_t nUsed = strlen(ptWrite->pcOutput);
        // Stops while there is still room for the separator and its terminator, so a full output
        // ends the record early.
        if (nUsed + 3 >= (size_t)ptWrite->nCapacity) return;
        if (i > 0 || isLeadingComma) {
            // The three bytes are the comma, the space and the terminating null, so the text stays
            // terminated even if the field writes nothing.
            memcpy(ptWrite->pcOutput + nUsed, ", ", 3);
            nUsed += 2;
        }
        // Each field gets the rest of the buffer as an output of its own, so handlers that print
        // from the start do not overwrite earlier fields. After "3, 7" the separator takes offsets
        // 4 and 5, and the next field starts at 6.
        ParamType_Write(ptEntry->eType, (char*)pxRecord + ptEntry->nOffset, ptEntry, ptWrite->isQuote,
                        ptWrite->pcOutput + nUsed, ptWrite->nCapacity - (int32)nUsed);
    }
}

// The fields of a record, each by its own type's parse handler, through the same context.
static void SerializeTypes_ParseRecord(ParamList* ptList, void* pxRecord, ParamParseContext* ptParse) {
    // Handlers find their extra data through the context's entry, so it must point at the field
    // during the call. The outer entry is put back afterwards, also after a failure, because the
    // caller shares this context.
    ParamListEntry* ptOuter = ptParse->ptEntry;
    for (int32 i = 0; i < ptList->nCount && !ptParse->isFailed; i++) {
        ParamListEntry* ptEntry = &ptList->ptEntries[i];
        ptParse->ptEntry = ptEntry;
        // A field whose type has no parse handler keeps its value, but its arguments are still
        // counted off so that later fields stay aligned.
        if (ParamType_HasEvent(ptEntry->eType, PARAM_EVENT_PARSE))
            ParamType_CallEvent(ptEntry->eType, (char*)pxRecord + ptEntry->nOffset, PARAM_EVENT_PARSE, ptParse);
        else
            ptParse->nIndex += ParamType_GetCount(ptEntry->eType, ptParse);
    }
    ptParse->ptEntry = ptOuter;
}

static void SerializeStruct_Write(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    // The record writer measures the existing text to find its start, so the output has to be an
    // empty string first. A record without fields stays empty.
    ptWrite->pcOutput[0] = 0;
    SerializeTypes_WriteRecord((ParamList*)ptWrite->ptEntry->pxExtra, pxValue, ptWrite, 0);
}

static void SerializeStruct_Parse(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    SerializeTypes_ParseRecord((ParamList*)ptParse->ptEntry->pxExtra, pxValue, ptParse);
}

static void SerializeStruct_Validate(void*, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    Serialize_ValidateList((ParamList*)ptParse->ptEntry->pxExtra, ptParse);
}

/*
==============================================================================
SERIALIZELIST
==============================================================================
*/

static void SerializeList_Write(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    List* ptRecords = (List*)pxValue;
    SerializeListType* ptType = (SerializeListType*)ptWrite->ptEntry->pxExtra;
    // The count comes first, so every record needs a leading comma, the first one too. Two records
    // of two fields each give the count 2 and four values.
    snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%d", List_Count(ptRecords));
    // The records go straight into the output: a record is not limited to one buffer's length.
    for (Node* ptNode = List_First(ptRecords); ptNode; ptNode = List_Next(ptNode))
        SerializeTypes_WriteRecord(ptType->ptRecordList, ptNode, ptWrite, 1);
}

// Each node is unlinked before its record is freed, because the node lies inside the record's
// memory. The type's own free function is used, to match its allocator.
static void SerializeList_FreeRecords(List* ptRecords, SerializeListType* ptType) {
    while (Node* ptNode = List_RemoveHead(ptRecords)) ptType->pfFree(ptType, ptNode);
}

// Reads the record count and checks it against the arguments there.
static int SerializeList_ReadCount(ParamParseContext* ptParse, SerializeListType* ptType, int32* pnRecords) {
    if (!TaskParams_HasArgs(ptParse, 1)) return 0;
    *pnRecords = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++);
    // Every field takes one argument at least: a count the arguments cannot hold is damage.
    int64 nLimit = ptType->ptRecordList->nCount > 0
                       ? Script_GetNumberOfArguments(ptParse->ptArgList) - ptParse->nIndex
                       : SERIALIZELIST_MAX_EMPTY_RECORDS;
    // The limit bounds the loops and allocations of the callers. With 10 arguments left after the
    // count, 11 records are refused. A negative count passes and gives an empty list, as the loops
    // then do not run.
    if (*pnRecords > nLimit) {
        TaskParams_Fail(ptParse, "A list of %d records is longer than its statement", *pnRecords);
        return 0;
    }
    return 1;
}

static void SerializeList_Parse(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    List* ptRecords = (List*)pxValue;
    SerializeListType* ptType = (SerializeListType*)ptParse->ptEntry->pxExtra;
    // Loading replaces the list instead of adding to it. The list must be valid beforehand, and it
    // stays empty if the count is refused.
    SerializeList_FreeRecords(ptRecords, ptType);
    int32 nRecords = 0;
    if (!SerializeList_ReadCount(ptParse, ptType, &nRecords)) return;
    for (int32 i = 0; i < nRecords && !ptParse->isFailed; i++) {
        Node* ptRecord = (Node*)ptType->pfAllocate(ptType);
        // The record is linked before its fields are read, so a record cut short by a failure
        // still belongs to the list and is freed along with it.
        List_AddTail(ptRecords, ptRecord);
        SerializeTypes_ParseRecord(ptType->ptRecordList, ptRecord, ptParse);
        // Called once the fields have been read, so the function can use their values. It is also
        // called for a record whose parse failed, so it must not rely on every field being set.
        if (ptType->pfAdded) ptType->pfAdded(ptType, ptRecord);
    }
}

static void SerializeList_Validate(void*, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    SerializeListType* ptType = (SerializeListType*)ptParse->ptEntry->pxExtra;
    int32 nRecords = 0;
    if (!SerializeList_ReadCount(ptParse, ptType, &nRecords)) return;
    // Walks the records as the parser does but allocates none; only the argument index moves.
    for (int32 i = 0; i < nRecords && !ptParse->isFailed; i++) Serialize_ValidateList(ptType->ptRecordList, ptParse);
}

static void* SerializeList_DefaultAllocate(SerializeListType* ptType) {
    void* pxRecord = MEM_ALLOC(ptType->nRecordSize, 8);
    // Parse handlers for references and nested lists release a field's old value before storing a
    // new one, so a fresh record must not hold stray bytes. An allocator supplied by the caller
    // has the same duty.
    memset(pxRecord, 0, (size_t)ptType->nRecordSize);
    return pxRecord;
}

// Gives back only the record's own block. A type whose fields own references or nested lists needs
// its own free function.
static void SerializeList_DefaultFree(SerializeListType*, void* pxRecord) { Mem_Free(pxRecord); }

SerializeListType* SerializeList_NewType(SerializeListFree pfFree, const char* zName, SerializeListAllocate pfAllocate,
                                         ParamList* ptRecordList, int32 nRecordSize, SerializeListAdded pfAdded) {
    for (SerializeListType& tType : serializetypes.atListType) {
        if (tType.isInUse) continue;
        // The field list is kept by pointer and must outlive the descriptor. The name is copied,
        // cut to 31 characters, so the caller's string need not last.
        tType.ptRecordList = ptRecordList;
        tType.nRecordSize = nRecordSize;
        snprintf(tType.zName, sizeof(tType.zName), "%s", zName);
        tType.isInUse = 1;
        tType.pfAllocate = pfAllocate ? pfAllocate : SerializeList_DefaultAllocate;
        tType.pfFree = pfFree ? pfFree : SerializeList_DefaultFree;
        tType.pfAdded = pfAdded;
        // The descriptor stays at this address in the static table, so parameter entries can hold
        // the pointer as their extra data.
        return &tType;
    }
    Error_FatalExit("Failed to create new SerializeList type.");
}

// Only marks the slot as free. The next new type may overwrite it, so no parameter entry that
// points to it may be used after this.
void SerializeList_DeleteType(SerializeListType* ptType) { ptType->isInUse = 0; }

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static int32 SerializeTypes_New(const char* zName, ParamEventHandler pfWrite, ParamEventHandler pfParse,
                                ParamEventHandler pfValidate) {
    int32 eType = ParamType_New(PARAMTYPE_NONE, zName);
    ParamType_SetEvent(eType, PARAM_EVENT_WRITE, pfWrite);
    ParamType_SetEvent(eType, PARAM_EVENT_PARSE, pfParse);
    // Without this handler a value would be passed over by its type's argument count, and the
    // counts inside it would go unchecked before loading.
    ParamType_SetEvent(eType, Serialize_GetValidateEvent(), pfValidate);
    return eType;
}

void SerializeArray_Register(void) {
    serializetypes.eArray = SerializeTypes_New("SerializeArray", SerializeArray_Write, SerializeArray_Parse,
                                               SerializeArray_Validate);
}
void SerializeQTaskRef_Register(void) {
    serializetypes.eQTaskRef = SerializeTypes_New("SerializeQTaskRef", SerializeQTaskRef_Write, SerializeQTaskRef_Parse,
                                                  SerializeQTaskRef_Validate);
}
void SerializeStruct_Register(void) {
    serializetypes.eStruct = SerializeTypes_New("SerializeStruct", SerializeStruct_Write, SerializeStruct_Parse,
                                                SerializeStruct_Validate);
}
void SerializeList_Register(void) {
    serializetypes.eList = SerializeTypes_New("SerializeList", SerializeList_Write, SerializeList_Parse,
                                              SerializeList_Validate);
}
// The stored id is not reset, so the getter still returns the old number. Use it only between
// registering and unregistering; this holds for all four types.
void SerializeArray_Unregister(void) { ParamType_Delete(serializetypes.eArray); }
void SerializeQTaskRef_Unregister(void) { ParamType_Delete(serializetypes.eQTaskRef); }
void SerializeStruct_Unregister(void) { ParamType_Delete(serializetypes.eStruct); }
void SerializeList_Unregister(void) { ParamType_Delete(serializetypes.eList); }
