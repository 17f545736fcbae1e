// The registry of parameter types and events, parameter lists and the helpers that every
// parameter handler shares (the argument check, the quoted-string writer). Types and events are
// fixed tables; ranges and labels that the list functions make are chained here and freed at exit.
#include "app/taskparams.h"

#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <strings.h>

#include "base/error.h"
#include "base/mem.h"
#include "script/script.h"
#include "task/qtask.h"

// One slot of the type table, and a type id is the slot's index. The name is kept as a pointer, so
// the text must outlive the type. A null in apfHandler means that the type does not handle that
// event; isInUse 0 marks a free slot, whose other fields may still hold values from a deleted
// type.
struct ParamType {
    const char* zName;
    int32 eBaseType;
    ParamEventHandler apfHandler[PARAMEVENT_MAX];
    int32 isInUse;
};

// A range or label the list functions made: freed by TaskParams_Exit.
struct ParamRecord {
    // The payload lies directly behind this link in the same block, so a block is freed through
    // the record's address and not through the pointer the list functions hand out.
    ParamRecord* ptNext;
};

// All registry state lives here. TaskParams_Init zeroes it as a whole, which gives empty tables,
// empty chains and a cleared origo.
static struct {
    ParamType atType[PARAMTYPE_MAX];
    uint8 aisEventUsed[PARAMEVENT_MAX];
    ParamRecord* ptRanges;
    ParamRecord* ptLabels;
    uint16 eGetParameterList;
    uint16 eUpdateInternalData;
    ParamOrigo tOrigo;
} taskparams;

static const ParamRange taskparams_tPositive = {0, 1073741824};
static const ParamRange taskparams_tUnit = {0, 1};
static const ParamRange taskparams_tTwo = {0, 2};
static const ParamRange taskparams_tPercent = {0, 100};

// These ranges are constants shared by every entry that refers to them. They are not on the range
// chain, so nothing may free them or write to them.
const ParamRange* ParamRange_Positive(void) { return &taskparams_tPositive; }
const ParamRange* ParamRange_Unit(void) { return &taskparams_tUnit; }
const ParamRange* ParamRange_Two(void) { return &taskparams_tTwo; }
const ParamRange* ParamRange_Percent(void) { return &taskparams_tPercent; }
ParamOrigo* TaskParams_GetOrigo(void) { return &taskparams.tOrigo; }

// The bounds are tested before the slot is read, so an id outside the table gives 0 and does not
// index it.
static int ParamType_IsValid(int32 eType) {
    return eType >= 0 && eType < PARAMTYPE_MAX && taskparams.atType[eType].isInUse;
}

/*
==============================================================================
PARAMETER TYPES AND EVENTS
==============================================================================
*/

int32 ParamType_New(int32 eBaseType, const char* zName) {
    // The lowest free slot is taken, so the id of a deleted type can be given out again. Ids
    // depend on the order of registration and deletion.
    for (int32 i = 0; i < PARAMTYPE_MAX; i++) {
        ParamType* ptType = &taskparams.atType[i];
        if (ptType->isInUse) continue;
        // A valid base hands over its whole handler table as it stands now; handlers that the base
        // gets later reach the new type through ParamType_SetEvent.
        if (ParamType_IsValid(eBaseType)) {
            *ptType = taskparams.atType[eBaseType];
        } else {
            // The slot may have belonged to a deleted type, so its old handlers are wiped. Storing
            // PARAMTYPE_NONE for an unusable base ends the chain that ParamType_IsDerived walks.
            memset(ptType, 0, sizeof(*ptType));
            eBaseType = PARAMTYPE_NONE;
        }
        ptType->zName = zName;
        ptType->eBaseType = eBaseType;
        ptType->isInUse = 1;
        return i;
    }
    Error_FatalExit("Unable to allocate parameter type");
}

void ParamType_Delete(int32 eType) {
    if (eType >= 0 && eType < PARAMTYPE_MAX) taskparams.atType[eType].isInUse = 0;
}

// The match is case-sensitive, unlike the label lookup in ParamList_Find. With two types of one
// name, the one in the lower slot is found.
int32 ParamType_Find(const char* zName) {
    for (int32 i = 0; i < PARAMTYPE_MAX; i++) {
        const ParamType* ptType = &taskparams.atType[i];
        if (ptType->isInUse && strcmp(ptType->zName, zName) == 0) return i;
    }
    return PARAMTYPE_NONE;
}

const char* ParamType_GetName(int32 eType) { return ParamType_IsValid(eType) ? taskparams.atType[eType].zName : ""; }

int32 ParamType_GetBase(int32 eType) {
    return ParamType_IsValid(eType) ? taskparams.atType[eType].eBaseType : PARAMTYPE_NONE;
}

// The order of calls matters. If a base sets handler A, a derived type sets B and the base then
// sets C, the derived type ends with C. A null handler takes the event away from the type and its
// derived types alike.
void ParamType_SetEvent(int32 eType, int32 eParamEvent, ParamEventHandler pfHandler) {
    QASSERT(ParamType_IsValid(eType) && eParamEvent >= 0 && eParamEvent < PARAMEVENT_MAX);
    taskparams.atType[eType].apfHandler[eParamEvent] = pfHandler;
    // A derived type takes the handler too, replacing its own: derived types set theirs later.
    for (int32 i = 0; i < PARAMTYPE_MAX; i++) {
        // Only direct children match here; the recursive call repeats the scan for their children,
        // so the handler reaches the whole tree below eType.
        if (i != eType && taskparams.atType[i].isInUse && taskparams.atType[i].eBaseType == eType)
            ParamType_SetEvent(i, eParamEvent, pfHandler);
    }
}

// The type must have a handler for the event. Where a handler is optional, ask ParamType_HasEvent
// first, as the size, count and write functions below do.
void ParamType_CallEvent(int32 eType, void* pxValue, int32 eParamEvent, void* pxContext) {
    QASSERT(ParamType_HasEvent(eType, eParamEvent));
    taskparams.atType[eType].apfHandler[eParamEvent](pxValue, pxContext);
}

int ParamType_HasEvent(int32 eType, int32 eParamEvent) {
    return ParamType_IsValid(eType) && eParamEvent >= 0 && eParamEvent < PARAMEVENT_MAX &&
           taskparams.atType[eType].apfHandler[eParamEvent] != nullptr;
}

// A type counts as derived from itself, because the first comparison is made before any step to
// the base.
int ParamType_IsDerived(int32 eType, int32 eBaseType) {
    // The chain is bounded by the table size, so a damaged chain cannot loop.
    for (int32 n = 0; ParamType_IsValid(eType) && n < PARAMTYPE_MAX; n++) {
        if (eType == eBaseType) return 1;
        eType = taskparams.atType[eType].eBaseType;
    }
    return 0;
}

// Two types are compatible when they share an ancestor, themselves included. With X and Y both
// derived from R, the first pass finds that Y does not derive from X, then eTypeA becomes R, from
// which Y does derive, and the result is 1.
int ParamType_IsCompatible(int32 eTypeA, int32 eTypeB) {
    for (int32 n = 0; ParamType_IsValid(eTypeA) && n < PARAMTYPE_MAX; n++) {
        if (ParamType_IsDerived(eTypeB, eTypeA)) return 1;
        eTypeA = taskparams.atType[eTypeA].eBaseType;
    }
    return 0;
}

int32 ParamEvent_New(void) {
    for (int32 i = 0; i < PARAMEVENT_MAX; i++) {
        if (taskparams.aisEventUsed[i]) continue;
        taskparams.aisEventUsed[i] = 1;
        return i;
    }
    Error_FatalExit("Unable to allocate parameter event");
}

void ParamEvent_Delete(int32 eParamEvent) {
    if (eParamEvent >= 0 && eParamEvent < PARAMEVENT_MAX) taskparams.aisEventUsed[eParamEvent] = 0;
}

// A type without a size handler gives 0, so a caller that steps through memory by this size has to
// expect that.
int32 ParamType_GetSize(int32 eType, void* pxValue) {
    int32 nSize = 0;
    if (ParamType_HasEvent(eType, PARAM_EVENT_GETSIZE)) ParamType_CallEvent(eType, pxValue, PARAM_EVENT_GETSIZE, &nSize);
    return nSize;
}

int32 ParamType_GetCount(int32 eType, ParamParseContext* ptParse) {
    ParamCountContext tCount;
    // The count is preset, so a handler that leaves it alone also means one argument.
    tCount.nCount = 1;
    // The handler works on a copy of the parse context: moving nIndex in it does not move the
    // caller's position. Without a context it sees zeroed fields, so a handler that reads
    // arguments must allow for that.
    if (ptParse) tCount.tParse = *ptParse;
    else memset(&tCount.tParse, 0, sizeof(tCount.tParse));
    // A type without a count handler (one whose module is not registered) takes one argument.
    if (ParamType_HasEvent(eType, PARAM_EVENT_GETCOUNT)) ParamType_CallEvent(eType, nullptr, PARAM_EVENT_GETCOUNT, &tCount);
    return tCount.nCount;
}

// Gives the length of the text written. The buffer is emptied before the handler runs, so a type
// without a write handler, or a handler that writes nothing, leaves an empty text and 0. With no
// capacity the buffer is not touched at all.
int32 ParamType_Write(int32 eType, void* pxValue, ParamListEntry* ptEntry, int isQuote, char* pcOutput,
                      int32 nCapacity) {
    if (nCapacity <= 0) return 0;
    pcOutput[0] = 0;
    if (!ParamType_HasEvent(eType, PARAM_EVENT_WRITE)) return 0;
    ParamWriteContext tWrite = {ptEntry, isQuote, pcOutput, nCapacity};
    ParamType_CallEvent(eType, pxValue, PARAM_EVENT_WRITE, &tWrite);
    // The scan stops at nCapacity - 1, so the length reported stays below the capacity whatever
    // the handler did.
    return (int32)strnlen(pcOutput, (size_t)nCapacity - 1);
}

/*
==============================================================================
SHARED HELPERS OF THE HANDLERS
==============================================================================
*/

void TaskParams_CheckArgs(ParamParseContext* ptContext, int32 nCount) {
    if (ptContext->nIndex + nCount > Script_GetNumberOfArguments(ptContext->ptArgList))
        Error_FatalExit("Too few parameters in line %d of file '%s'", ptContext->nLine, ptContext->zFile);
}

// Records the failure without stopping anything, so the handler must return by itself afterwards.
// The context has to start with isFailed 0, or the message is dropped. A long message is cut to
// the size of zError.
void TaskParams_Fail(ParamParseContext* ptContext, const char* zFormat, ...) {
    if (ptContext->isFailed) return;  // the first reason is the one worth telling
    ptContext->isFailed = 1;
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(ptContext->zError, sizeof(ptContext->zError), zFormat, tArgs);
    va_end(tArgs);
}

// On a shortage the reason is stored in the context and 0 is returned; the caller must then read
// no arguments. A negative count is refused in the same way.
int TaskParams_HasArgs(ParamParseContext* ptContext, int32 nCount) {
    // 64-bit sum: a count read from a file may be near the int32 limit.
    if (nCount >= 0 && (int64)ptContext->nIndex + nCount <= Script_GetNumberOfArguments(ptContext->ptArgList)) return 1;
    TaskParams_Fail(ptContext, "Too few parameters in line %d of file '%s'", ptContext->nLine, ptContext->zFile);
    return 0;
}

// One piece closes once the bytes written for it (its opening quote included) reach this.
#define TASKPARAMS_PIECE_LIMIT 2044

// Returns the length without the terminator. Text that does not fit is dropped at the end, so a
// result of nCapacity - 1 means the buffer is full and the text may be cut. Quoted text longer
// than one piece becomes several quoted strings with a blank between them.
int32 TaskParams_WriteString(char* pcOutput, int32 nCapacity, const char* zText, int isQuote) {
    if (nCapacity <= 0) return 0;
    int32 n = 0;
    // Room for one more byte and the terminator.
    auto put = [&](char c) {
        if (n < nCapacity - 1) pcOutput[n++] = c;
    };
    if (!isQuote) {
        for (const char* pc = zText ? zText : ""; *pc; pc++) put(*pc);
    } else if (!zText || !zText[0]) {
        // An empty or null text still needs its pair of quotes, otherwise the output would hold no
        // word in the value's place.
        put('"');
        put('"');
    } else {
        const char* pc = zText;
        // Plain text fills a piece with 2043 characters, as the opening quote counts as one byte.
        // A text of 5000 such characters gives pieces of 2043, 2043 and 914.
        while (*pc) {
            if (pc != zText) put(' ');
            put('"');
            int32 nPiece = 1;
            // The limit is tested before a character and not inside an escape, so a backslash and
            // its letter stay in one piece. An escape begun at 2043 brings the count to 2045, and
            // the closing quote makes 2046 bytes, the longest piece possible.
            while (*pc && nPiece < TASKPARAMS_PIECE_LIMIT) {
                char cEscape = 0;
                switch (*pc) {
                    case '\t': cEscape = 't'; break;
                    case '\n': cEscape = 'n'; break;
                    case '\r': cEscape = 'r'; break;
                    case '"': cEscape = '"'; break;
                    case '\\': cEscape = '\\'; break;
                    default: break;
                }
                if (cEscape) {
                    put('\\');
                    put(cEscape);
                    nPiece += 2;
                } else {
                    put(*pc);
                    nPiece++;
                }
                pc++;
            }
            put('"');
        }
    }
    pcOutput[n] = 0;
    return n;
}

/*
==============================================================================
PARAMETER LISTS
==============================================================================
*/

ParamList* ParamList_New(int32 nCapacity) {
    QCHECK(nCapacity >= 0, "ParamList_New: capacity %d", nCapacity);
    int32 nSize = (int32)(sizeof(ParamList) + (size_t)nCapacity * sizeof(ParamListEntry));
    ParamList* ptList = (ParamList*)MEM_ALLOC(nSize, alignof(ParamList));
    memset(ptList, 0, (size_t)nSize);
    ptList->nCapacity = nCapacity;
    ptList->ptEntries = (ParamListEntry*)(ptList + 1);
    return ptList;
}

// Only the list's own block goes. Labels and pxExtra data may be shared with copies of the list;
// those made here stay until TaskParams_Exit.
void ParamList_Free(ParamList* ptList) { Mem_Free(ptList); }

// Room is counted from the entries in use, not from the old capacity: 5 entries in a list of 8
// with nMore 2 give a capacity of 7. The copy is shallow, so both lists point to the same labels
// and extra data.
ParamList* ParamList_Copy(int32 nMore, const ParamList* ptList) {
    ParamList* ptCopy = ParamList_New(ptList->nCount + nMore);
    memcpy(ptCopy->ptEntries, ptList->ptEntries, (size_t)ptList->nCount * sizeof(ParamListEntry));
    ptCopy->nCount = ptList->nCount;
    return ptCopy;
}

// The answer comes through the event: a handler stores its list in ptList. It stays null when none
// does, which callers must check.
ParamList* TaskParams_GetList(uint16 eQTaskType) {
    ParamList* ptList = nullptr;
    QTaskType_TriggerOptionalEvent(eQTaskType, taskparams.eGetParameterList, &ptList);
    return ptList;
}

// Lets a task type start from another type's parameters and append nMore of its own. Working on a
// copy keeps these additions out of the source type's list.
ParamList* ParamList_CopyFromType(uint16 eQTaskType, int32 nMore) {
    ParamList* ptList = TaskParams_GetList(eQTaskType);
    QCHECK(ptList, "ParamList_CopyFromType: type '%s' has no parameter list", QTaskType_GetName(eQTaskType));
    return ParamList_Copy(nMore, ptList);
}

// Entries keep the order of the calls. The label is stored as a pointer and must outlive the list.
// PARAMTYPE_NONE, which ParamType_Find returns for an unknown name, is fatal here, so parameter
// types must be registered before the lists that use them are built.
ParamList* ParamList_Add(ParamList* ptList, int32 eType, const char* zLabel, int32 nOffset, uint8 bFlags,
                         void* pxExtra) {
    if (ptList->nCount == ptList->nCapacity) Error_FatalExit("Too many parameters");
    if (eType == PARAMTYPE_NONE) Error_FatalExit("Undefined parameter type '%s'.", zLabel);
    ptList->ptEntries[ptList->nCount++] = ParamListEntry{nOffset, eType, pxExtra, bFlags, zLabel};
    return ptList;
}

// A record of nSize bytes after its chain link, chained for TaskParams_Exit.
static void* TaskParams_NewRecord(ParamRecord** pptChain, size_t nSize) {
    ParamRecord* ptRecord = (ParamRecord*)MEM_ALLOC((int32)(sizeof(ParamRecord) + nSize), 8);
    ptRecord->ptNext = *pptChain;
    *pptChain = ptRecord;
    return ptRecord + 1;
}

// The range belongs to the chain and not to a list, so list copies can share it and freeing one of
// them does no harm to the others.
static ParamRange* TaskParams_NewRange(double vLowest, double vHighest) {
    ParamRange* ptRange = (ParamRange*)TaskParams_NewRecord(&taskparams.ptRanges, sizeof(ParamRange));
    ptRange->vLowest = vLowest;
    ptRange->vHighest = vHighest;
    return ptRange;
}

ParamList* ParamList_AddEx(ParamList* ptList, int32 nOffset, int32 eType, const char* zLabel, uint8 bFlags,
                           double vLowest, double vHighest) {
    return ParamList_Add(ptList, eType, zLabel, nOffset, bFlags, TaskParams_NewRange(vLowest, vHighest));
}

// Adds nCount entries for values nStride bytes apart. With label "Speed", offset 16, stride 4 and
// count 3 they are "Speed" at 16, "Speed1" at 20 and "Speed2" at 24. The entries share one
// pxExtra.
ParamList* ParamList_AddArray(int32 nCount, ParamList* ptList, int32 nOffset, int32 eType, const char* zLabel,
                              uint8 bFlags, void* pxExtra, int32 nStride) {
    for (int32 i = 0; i < nCount; i++) {
        const char* zEntryLabel = zLabel;
        if (i > 0) {
            // A made label needs storage that lasts as long as the entries pointing to it, hence
            // the chained record. The first entry uses the caller's text directly.
            char* zText = (char*)TaskParams_NewRecord(&taskparams.ptLabels, 256);
            snprintf(zText, 256, "%s%d", zLabel, i);
            zEntryLabel = zText;
        }
        ParamList_Add(ptList, eType, zEntryLabel, nOffset + i * nStride, bFlags, pxExtra);
    }
    return ptList;
}

ParamList* ParamList_AddExArray(int32 nCount, ParamList* ptList, int32 nOffset, int32 eType, const char* zLabel,
                                uint8 bFlags, double vLowest, double vHighest, int32 nStride) {
    // The range is made once, before the array is expanded, so all entries point to the same one.
    return ParamList_AddArray(nCount, ptList, nOffset, eType, zLabel, bFlags, TaskParams_NewRange(vLowest, vHighest),
                              nStride);
}

// Builds a list from a table of rows, in row order. The list must already have room for what
// ParamField_CountEntries gives for the same table.
ParamList* ParamList_AddFields(ParamList* ptList, const ParamField* atFields, int32 nFields) {
    for (int32 i = 0; i < nFields; i++) {
        const ParamField& t = atFields[i];
        QCHECK(t.pfType && t.nCount > 0, "ParamList_AddFields: row %d ('%s') has no type or no entries", (int)i,
               t.zLabel ? t.zLabel : "");
        // With isRange set, the row's two limits become a new range and its pxExtra is ignored. An
        // array row gets one range for all its entries.
        void* pxExtra = t.isRange ? TaskParams_NewRange(t.vLowest, t.vHighest) : t.pxExtra;
        // The row holds a function and not an id, because type ids are only given out at run time;
        // it is called when the list is built.
        if (t.nCount == 1) ParamList_Add(ptList, t.pfType(), t.zLabel, t.nOffset, t.bFlags, pxExtra);
        else ParamList_AddArray(t.nCount, ptList, t.nOffset, t.pfType(), t.zLabel, t.bFlags, pxExtra, t.nStride);
    }
    return ptList;
}

// Sums entries, not rows: three rows with counts 1, 3 and 1 need a capacity of 5.
int32 ParamField_CountEntries(const ParamField* atFields, int32 nFields) {
    int32 nEntries = 0;
    for (int32 i = 0; i < nFields; i++) nEntries += atFields[i].nCount;
    return nEntries;
}

// Labels match without regard to case, and with duplicates the first entry wins. The result points
// into the list, so it is valid only as long as the list is.
ParamListEntry* ParamList_Find(ParamList* ptList, const char* zLabel) {
    // The first letters are compared before the whole labels: most labels of a list differ there,
    // and an object file looks up every parameter it sets.
    int nFirst = tolower((unsigned char)zLabel[0]);
    for (int32 i = 0; i < ptList->nCount; i++) {
        const char* zEntry = ptList->ptEntries[i].zLabel;
        if (tolower((unsigned char)zEntry[0]) == nFirst && strcasecmp(zEntry, zLabel) == 0) return &ptList->ptEntries[i];
    }
    return nullptr;
}

/*
==============================================================================
START AND END
==============================================================================
*/

uint16 TaskParams_GetParameterListEvent(void) { return taskparams.eGetParameterList; }
uint16 TaskParams_GetUpdateInternalDataEvent(void) { return taskparams.eUpdateInternalData; }

// Must run before types are registered or lists are built, because the memset frees every type
// slot and forgets both chains.
void TaskParams_Init(void) {
    memset(&taskparams, 0, sizeof(taskparams));
    // Both events are created on the base task type, and their ids are kept for the getters above
    // and for TaskParams_GetList.
    taskparams.eGetParameterList = QTask_NewQTaskEvent(QTask_GetBaseType(), "GetParameterList");
    taskparams.eUpdateInternalData = QTask_NewQTaskEvent(QTask_GetBaseType(), "UpdateInternalData");
    // The six events take ids 0-5 in the order of their constants.
    for (int32 e = PARAM_EVENT_WRITE; e <= PARAM_EVENT_GETCOUNT; e++) {
        int32 eEvent = ParamEvent_New();
        // The constants are used directly as handler table indexes, so the ids given out must
        // equal them. This holds because the table was just cleared and the lowest free id is
        // taken first.
        QASSERT(eEvent == e);
        (void)eEvent;
    }
}

// The link is read before its block is freed. The head ends as null, so a second call finds
// nothing to free.
static void TaskParams_FreeChain(ParamRecord** pptChain) {
    while (*pptChain) {
        ParamRecord* ptNext = (*pptChain)->ptNext;
        Mem_Free(*pptChain);
        *pptChain = ptNext;
    }
}

// After this, entries with made ranges or labels hold dangling pointers, so lists that use them
// must no longer be read. The lists themselves are not freed here; each goes through
// ParamList_Free.
void TaskParams_Exit(void) {
    TaskParams_FreeChain(&taskparams.ptRanges);
    TaskParams_FreeChain(&taskparams.ptLabels);
    for (int32 e = PARAM_EVENT_WRITE; e <= PARAM_EVENT_GETCOUNT; e++) ParamEvent_Delete(e);
    QTask_DeleteEvent(taskparams.eGetParameterList);
    QTask_DeleteEvent(taskparams.eUpdateInternalData);
}
