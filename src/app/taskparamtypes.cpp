// The built-in parameter types: their handlers and their registration in the one order the
// object files name them by. Numbers are written with "%.20G" (every float and double reads back
// as the value written), integers with "%d", switches as TRUE and FALSE, texts quoted and escaped.
#include <cstdio>
#include <cstring>

#include "app/levelexpression.h"
#include "app/levelqtaskid.h"
#include "app/taskparams.h"
#include "base/error.h"
#include "base/matrix3.h"
#include "base/mem.h"
#include "base/quaternion.h"
#include "script/script.h"

// Each row of the type list becomes one static id plus its public accessor. The id stays
// PARAMTYPE_NONE until registration fills it in, so an accessor called earlier, or after
// unregistering, returns no usable type. The base column is not used in this expansion.
#define TASKPARAMTYPES_DEFINE_ID(zName, Name, zBase) \
    static int32 taskparamtypes_e##Name = PARAMTYPE_NONE; \
    int32 ParamType_##Name(void) { return taskparamtypes_e##Name; }
// A new row in the list gets its id and accessor here and its deletion in
// TaskParams_UnregisterBuiltInTypes, but registration is written out by hand, so it needs a line
// there too, at the same place in the order.
TASKPARAMS_BUILTIN_TYPES(TASKPARAMTYPES_DEFINE_ID)
#undef TASKPARAMTYPES_DEFINE_ID

// Largest "VarString" text a file may give.
#define TASKPARAMTYPES_VARSTRING_MAX 1023

/*
==============================================================================
WRITING NUMBERS
==============================================================================
*/

// Appends "%.20G" values joined by ", " at the context's output.
static void TaskParamTypes_WriteDoubles(ParamWriteContext* ptWrite, const double* av, int32 n) {
    // Terminating first leaves an empty text when n is 0; nCapacity must therefore be at least 1.
    int32 nUsed = 0;
    ptWrite->pcOutput[0] = 0;
    // snprintf returns the length the whole number would have needed, so after a cut nUsed can
    // pass nCapacity. The test then ends the loop before the remaining size is computed, where a
    // negative value would turn into a huge size_t.
    for (int32 i = 0; i < n && nUsed < ptWrite->nCapacity - 1; i++) {
        int nWritten = snprintf(ptWrite->pcOutput + nUsed, (size_t)(ptWrite->nCapacity - nUsed), i ? ", %.20G" : "%.20G",
                                av[i]);
        if (nWritten < 0) break;
        nUsed += nWritten;
    }
}

// Widening float to double is exact, so the text shows the float's own value: 0.1f comes out as
// 0.10000000149011611938 and narrows back to the same float.
static void TaskParamTypes_WriteFloats(ParamWriteContext* ptWrite, const float* av, int32 n) {
    double avWide[11];
    // Eleven is the longest run of floats a built-in type writes ("GraphEnvelope"); a longer one
    // needs a larger avWide as well.
    QASSERT(n <= 11);
    for (int32 i = 0; i < n; i++) avWide[i] = av[i];
    TaskParamTypes_WriteDoubles(ptWrite, avWide, n);
}

// Appends ", " and an integer behind what the context's output holds.
static void TaskParamTypes_AppendInt(ParamWriteContext* ptWrite, int32 nValue) {
    // The output must already hold a terminated text, since the integer goes behind it with a
    // leading comma. Quat32 and Real32x9Exact use this for the nCount that follows their floats.
    size_t nUsed = strlen(ptWrite->pcOutput);
    // With no room behind the text nothing is appended, which also keeps the remaining size from
    // reaching zero or wrapping.
    if (nUsed + 1 < (size_t)ptWrite->nCapacity)
        snprintf(ptWrite->pcOutput + nUsed, (size_t)ptWrite->nCapacity - nUsed, ", %d", nValue);
}

// Handlers get no element count, so N is fixed at compile time and each instance is an ordinary
// function that fits ParamEventHandler.
template <int N>
static void TaskParamTypes_WriteFloatN(void* pxValue, void* pxContext) {
    TaskParamTypes_WriteFloats((ParamWriteContext*)pxContext, (const float*)pxValue, N);
}

template <int N>
static void TaskParamTypes_WriteDoubleN(void* pxValue, void* pxContext) {
    TaskParamTypes_WriteDoubles((ParamWriteContext*)pxContext, (const double*)pxValue, N);
}

/*
==============================================================================
READING NUMBERS
==============================================================================
*/

template <int N>
static void TaskParamTypes_ParseFloatN(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    // The check is fatal when arguments are missing, so it comes before the first element is
    // stored.
    TaskParams_CheckArgs(ptParse, N);
    float* av = (float*)pxValue;
    for (int32 i = 0; i < N; i++) av[i] = (float)Script_GetFloatArg(ptParse->ptArgList, ptParse->nIndex + i);
    // Moving nIndex past exactly the arguments read lets the next entry, or a caller such as
    // TaskParamTypes_ParseReal32x9Exact, go on from there. N must agree with what the type's count
    // handler reports.
    ptParse->nIndex += N;
}

// Same steps as the float version, but the argument is stored without narrowing to float.
template <int N>
static void TaskParamTypes_ParseDoubleN(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    TaskParams_CheckArgs(ptParse, N);
    double* av = (double*)pxValue;
    for (int32 i = 0; i < N; i++) av[i] = Script_GetFloatArg(ptParse->ptArgList, ptParse->nIndex + i);
    ptParse->nIndex += N;
}

// Reports how many script arguments the type takes, which need not be its number of stored values:
// Real32x9 keeps nine floats and an integer but counts 3. The value is not touched.
template <int N>
static void TaskParamTypes_CountN(void*, void* pxContext) {
    ((ParamCountContext*)pxContext)->nCount = N;
}

// N is in bytes here, whereas TaskParamTypes_CountN takes arguments: Real32x3 uses 12 for the size
// and 3 for the count.
template <int N>
static void TaskParamTypes_SizeN(void*, void* pxContext) {
    *(int32*)pxContext = N;
}

// Copies of values of a fixed size.
template <int N>
static void TaskParamTypes_GetN(void* pxValue, void* pxContext) {
    // The context is the address of a pointer, not the destination itself, hence the extra
    // dereference. The destination must have room for N bytes.
    memcpy(*(void**)pxContext, pxValue, N);
}

template <int N>
static void TaskParamTypes_SetN(void* pxValue, void* pxContext) {
    // The source is likewise reached through a pointer to a pointer. The bytes are copied raw, so
    // this suits only types that own no heap memory; VarString has its own handler.
    memcpy(pxValue, *(void**)pxContext, N);
}

static void TaskParamTypes_WriteInt32(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%d", *(int32*)pxValue);
}

static void TaskParamTypes_WriteInt16(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    // Reading through int16 keeps the sign, so a stored 0xFFFF is written as -1.
    snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%d", *(int16*)pxValue);
}

static void TaskParamTypes_WriteBool8(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    // Any nonzero byte is written as TRUE, so the text keeps the truth value and not the number: 1
    // and 5 give the same word.
    snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%s", *(uint8*)pxValue ? "TRUE" : "FALSE");
}

// Reads one integer argument.
static int32 TaskParamTypes_ReadInt(ParamParseContext* ptParse) {
    // One argument is checked, read and stepped over, so callers must not advance nIndex
    // themselves.
    TaskParams_CheckArgs(ptParse, 1);
    return Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex++);
}

static void TaskParamTypes_ParseInt32(void* pxValue, void* pxContext) {
    *(int32*)pxValue = TaskParamTypes_ReadInt((ParamParseContext*)pxContext);
}

// The low 16 bits are kept without a range check: 65535 and -1 both store -1, and 70000 stores
// 4464.
static void TaskParamTypes_ParseInt16(void* pxValue, void* pxContext) {
    *(int16*)pxValue = (int16)(TaskParamTypes_ReadInt((ParamParseContext*)pxContext) & 0xFFFF);
}

// Only the low byte of the argument is stored, and it is not normalized to 0 or 1.
static void TaskParamTypes_ParseBool8(void* pxValue, void* pxContext) {
    *(uint8*)pxValue = (uint8)(TaskParamTypes_ReadInt((ParamParseContext*)pxContext) & 0xFF);
}

/*
==============================================================================
ROTATIONS AND POSITIONS
==============================================================================
*/

static void TaskParamTypes_WriteQuat32(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    const Quaternion* ptQuat = (const Quaternion*)pxValue;
    // The components are gathered by name, so the written order X, Y, Z, W does not depend on how
    // Quaternion lays out its members. The parser reads the same order.
    const float av[4] = {ptQuat->vX, ptQuat->vY, ptQuat->vZ, ptQuat->vW};
    TaskParamTypes_WriteFloats(ptWrite, av, 4);
    TaskParamTypes_AppendInt(ptWrite, ptQuat->nCount);
}

static void TaskParamTypes_ParseQuat32(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    // Five arguments: four components and the integer nCount. All are checked at once, so the
    // quaternion is not left half read.
    TaskParams_CheckArgs(ptParse, 5);
    Quaternion* ptQuat = (Quaternion*)pxValue;
    ptQuat->vX = (float)Script_GetFloatArg(ptParse->ptArgList, ptParse->nIndex);
    ptQuat->vY = (float)Script_GetFloatArg(ptParse->ptArgList, ptParse->nIndex + 1);
    ptQuat->vZ = (float)Script_GetFloatArg(ptParse->ptArgList, ptParse->nIndex + 2);
    ptQuat->vW = (float)Script_GetFloatArg(ptParse->ptArgList, ptParse->nIndex + 3);
    ptQuat->nCount = Script_GetIntArg(ptParse->ptArgList, ptParse->nIndex + 4);
    ptParse->nIndex += 5;
}

// The matrix is reduced to three angles, so the text carries neither the nine elements nor nCount.
// Real32x9Exact is the type that writes those.
static void TaskParamTypes_WriteReal32x9(void* pxValue, void* pxContext) {
    float av[3];
    Math_MatrixToAngles((const Matrix3*)pxValue, &av[0], &av[1], &av[2]);
    TaskParamTypes_WriteFloats((ParamWriteContext*)pxContext, av, 3);
}

static void TaskParamTypes_ParseReal32x9(void* pxValue, void* pxContext) {
    float av[3];
    // The angles go into a local array first, because pxValue is a matrix and not three floats.
    // ParseFloatN also does the argument check and the advance of nIndex.
    TaskParamTypes_ParseFloatN<3>(av, pxContext);
    // The angles must be passed in the order Math_MatrixToAngles delivered them to the writer;
    // changing one side alone would break reading back.
    Math_MatrixRotation((Matrix3*)pxValue, av[0], av[1], av[2]);
}

static void TaskParamTypes_WriteReal32x9Exact(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    const Matrix3* ptMatrix = (const Matrix3*)pxValue;
    // Nine elements followed by nCount make ten arguments, which is why this type replaces the
    // count of 3 it inherits.
    TaskParamTypes_WriteFloats(ptWrite, ptMatrix->avM, 9);
    TaskParamTypes_AppendInt(ptWrite, ptMatrix->nCount);
}

static void TaskParamTypes_ParseReal32x9Exact(void* pxValue, void* pxContext) {
    Matrix3* ptMatrix = (Matrix3*)pxValue;
    // ParseFloatN moves nIndex past the nine elements, so the integer read next is the tenth
    // argument. The two calls cannot be swapped.
    TaskParamTypes_ParseFloatN<9>(ptMatrix->avM, pxContext);
    ptMatrix->nCount = TaskParamTypes_ReadInt((ParamParseContext*)pxContext);
}

// Every position but the origin's own is written in the coordinates of the level's origin.
static void TaskParamTypes_WriteObjectPos(void* pxValue, void* pxContext) {
    const double* av = (const double*)pxValue;
    const ParamOrigo* ptOrigo = TaskParams_GetOrigo();
    // The offsets are added to a copy, so writing leaves the task's position unchanged. With an
    // offset of 100, a stored 2.5 is written as 102.5.
    double avOut[3] = {av[0], av[1], av[2]};
    // The origin's own field is recognised by its address, not its value, so passing a copy of
    // that position would get the offsets added. The parse handler stays that of Real64x3 and
    // subtracts nothing.
    if (pxValue != ptOrigo->pxOwnPosition) {
        for (int32 i = 0; i < 3; i++) avOut[i] += ptOrigo->anOffset[i];
    }
    TaskParamTypes_WriteDoubles((ParamWriteContext*)pxContext, avOut, 3);
}

/*
==============================================================================
TEXTS
==============================================================================
*/

// The characters a fixed-size text field of the type holds (its size less the terminator), or 0
// for a type outside the "FixedString" family.
static int32 TaskParamTypes_FixedLength(int32 eType) {
    // IsDerived also accepts the type itself and anything made from it, so ScriptFile, derived
    // from String256, gives 255. A result of 0 means no limit is known.
    if (ParamType_IsDerived(eType, taskparamtypes_eString16)) return 15;
    if (ParamType_IsDerived(eType, taskparamtypes_eString32)) return 31;
    if (ParamType_IsDerived(eType, taskparamtypes_eString256)) return 255;
    return 0;
}

static void TaskParamTypes_WriteText(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    // pxValue must be the text itself. Fixed strings are stored in the field and can be passed
    // directly; VarString has to follow its pointer first.
    TaskParams_WriteString(ptWrite->pcOutput, ptWrite->nCapacity, (const char*)pxValue, ptWrite->isQuote);
}

// A fixed text of at most nLength characters; the field a file's value is matched with limits it
// further when it is the shorter of the family.
static void TaskParamTypes_ParseFixed(void* pxValue, ParamParseContext* ptParse, int32 nLength) {
    // The handler follows the type the value is read as, while the entry describes the field that
    // receives it. Read as String256 into a String16 field, nLength drops from 255 to 15, which
    // keeps the text inside the field. Without an entry the handler's own length applies.
    if (ptParse->ptEntry) {
        int32 nField = TaskParamTypes_FixedLength(ptParse->ptEntry->eType);
        if (nField > 0 && nField < nLength) nLength = nField;
    }
    TaskParams_CheckArgs(ptParse, 1);
    // The length excludes the terminator and the call takes a buffer size, hence the 1 added back:
    // 15 characters become 16 bytes.
    Script_GetStringArg(ptParse->ptArgList, ptParse->nIndex++, (char*)pxValue, nLength + 1);
}

template <int N>
static void TaskParamTypes_ParseFixedN(void* pxValue, void* pxContext) {
    TaskParamTypes_ParseFixed(pxValue, (ParamParseContext*)pxContext, N - 1);
}

// Gives the bytes the present text needs, not the size of the field: "abc" in a String256 gives 4.
static void TaskParamTypes_TextSize(void* pxValue, void* pxContext) {
    *(int32*)pxContext = (int32)strlen((const char*)pxValue) + 1;
}

template <int N>
static void TaskParamTypes_GetFixedN(void* pxValue, void* pxContext) {
    // At most N bytes are written, terminator included, and no padding follows the text, so a
    // destination of the size reported by TaskParamTypes_TextSize is enough.
    char* zDest = *(char**)pxContext;
    snprintf(zDest, N, "%s", (const char*)pxValue);
}

template <int N>
static void TaskParamTypes_SetFixedN(void* pxValue, void* pxContext) {
    // A longer source is cut to N - 1 characters and still terminated. The source must not overlap
    // the field.
    snprintf((char*)pxValue, N, "%s", *(const char**)pxContext);
}

// "VarString": a heap text or null for the empty text.
static void TaskParamTypes_StoreVarString(char** pzValue, const char* zText) {
    // The old text is freed before the new one is copied, so zText must not point into it. The
    // field must hold null or a heap text it owns, never an uninitialised pointer.
    Mem_Free(*pzValue);
    *pzValue = nullptr;
    // Empty and null both leave the field null, so every reader of a VarString has to treat null
    // as the empty text.
    if (!zText || !zText[0]) return;
    size_t nLength = strlen(zText);
    *pzValue = (char*)MEM_ALLOC((int32)nLength + 1, 1);
    memcpy(*pzValue, zText, nLength + 1);
}

static void TaskParamTypes_WriteVarString(void* pxValue, void* pxContext) {
    // The field holds a pointer, so the text behind it is passed on. The cast only drops const
    // from the literal, which the writer just reads.
    TaskParamTypes_WriteText(*(char**)pxValue ? *(char**)pxValue : (char*)"", pxContext);
}

static void TaskParamTypes_ParseVarString(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    // The text passes through a local buffer because its length is not known before it is read;
    // StoreVarString then allocates just what it needs.
    char zText[TASKPARAMTYPES_VARSTRING_MAX + 1];
    TaskParams_CheckArgs(ptParse, 1);
    Script_GetStringArg(ptParse->ptArgList, ptParse->nIndex++, zText, sizeof(zText));
    TaskParamTypes_StoreVarString((char**)pxValue, zText);
}

// A null field counts as the empty text and needs 1 byte for the terminator, matching what the get
// handler copies.
static void TaskParamTypes_SizeVarString(void* pxValue, void* pxContext) {
    const char* zValue = *(char**)pxValue;
    *(int32*)pxContext = zValue ? (int32)strlen(zValue) + 1 : 1;
}

static void TaskParamTypes_GetVarString(void* pxValue, void* pxContext) {
    const char* zValue = *(char**)pxValue;
    // The copy has no bound of its own: the caller must supply at least the number of bytes the
    // size handler reports.
    strcpy(*(char**)pxContext, zValue ? zValue : "");
}

static void TaskParamTypes_SetVarString(void* pxValue, void* pxContext) {
    // The field gets its own copy, so the caller keeps ownership of the source text.
    TaskParamTypes_StoreVarString((char**)pxValue, *(const char**)pxContext);
}

// "LevelExpression": the source text, written as it is; a file's text replaces it in place.
static void TaskParamTypes_WriteLevelExpression(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    const char* zSource = ((LevelExpression*)pxValue)->zSource;
    // isQuote is not consulted here, unlike in the other text handlers: the expression goes out
    // without added quotes or escapes.
    snprintf(ptWrite->pcOutput, (size_t)ptWrite->nCapacity, "%s", zSource ? zSource : "");
}

static void TaskParamTypes_ParseLevelExpression(void* pxValue, void* pxContext) {
    ParamParseContext* ptParse = (ParamParseContext*)pxContext;
    char* zSource = ((LevelExpression*)pxValue)->zSource;
    TaskParams_CheckArgs(ptParse, 1);
    if (zSource) {
        // The buffer is not reallocated, so the limit is the length of the text it holds now: a
        // source of 7 characters allows 8 bytes with the terminator.
        Script_GetStringArg(ptParse->ptArgList, ptParse->nIndex, zSource, (int32)strlen(zSource) + 1);
    }
    // The argument is consumed even when there is no source to fill; otherwise the following
    // entries would read from the wrong position.
    ptParse->nIndex++;
}

static void TaskParamTypes_SizeLevelExpression(void* pxValue, void* pxContext) {
    const char* zSource = ((LevelExpression*)pxValue)->zSource;
    *(int32*)pxContext = zSource ? (int32)strlen(zSource) + 1 : 1;
}

// "QTaskNote": the task's name from the name table; the entry tells where the task begins.
static void TaskParamTypes_WriteQTaskNote(void* pxValue, void* pxContext) {
    ParamWriteContext* ptWrite = (ParamWriteContext*)pxContext;
    const char* zName = "";
    if (ptWrite->ptEntry) {
        // The value's address less the entry's offset gives the start of the task. This holds only
        // when nOffset counts from the task itself and pxValue is the address that entry
        // describes.
        QTask* ptQTask = (QTask*)((char*)pxValue - ptWrite->ptEntry->nOffset);
        // A task without a name entry is written as the empty text, as is a value that comes
        // without an entry.
        if (const TaskNameEntry* ptName = TaskName_Find(ptQTask)) zName = ptName->zName;
    }
    TaskParams_WriteString(ptWrite->pcOutput, ptWrite->nCapacity, zName, ptWrite->isQuote);
}

// Stands in where an event must exist but has nothing to copy. "Graph" uses it for get and set,
// since calling an event without a handler is not allowed.
static void TaskParamTypes_Nothing(void*, void*) {}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// A root type with the handlers given (null: none).
static int32 TaskParamTypes_NewRoot(const char* zName, ParamEventHandler pfWrite, ParamEventHandler pfParse,
                                    ParamEventHandler pfGet, ParamEventHandler pfSet, ParamEventHandler pfSize,
                                    ParamEventHandler pfCount) {
    int32 eType = ParamType_New(PARAMTYPE_NONE, zName);
    // The position in this array is the event id passed to ParamType_SetEvent, so the order must
    // follow PARAM_EVENT_WRITE (0) to PARAM_EVENT_GETCOUNT (5).
    const ParamEventHandler apf[6] = {pfWrite, pfParse, pfGet, pfSet, pfSize, pfCount};
    for (int32 e = 0; e < 6; e++) {
        // A null leaves the event without a handler, because a root type starts with none. Callers
        // can ask ParamType_HasEvent first.
        if (apf[e]) ParamType_SetEvent(eType, e, apf[e]);
    }
    return eType;
}

// One N sets both sizes and counts: GraphEnvelope with 11 gives 44 bytes and 11 arguments.
template <int N>
static int32 TaskParamTypes_NewFloats(const char* zName) {
    return TaskParamTypes_NewRoot(zName, TaskParamTypes_WriteFloatN<N>, TaskParamTypes_ParseFloatN<N>,
                                  TaskParamTypes_GetN<4 * N>, TaskParamTypes_SetN<4 * N>, TaskParamTypes_SizeN<4 * N>,
                                  TaskParamTypes_CountN<N>);
}

// As for floats with 8 bytes per element: Real64x3 gives 24 bytes and 3 arguments.
template <int N>
static int32 TaskParamTypes_NewDoubles(const char* zName) {
    return TaskParamTypes_NewRoot(zName, TaskParamTypes_WriteDoubleN<N>, TaskParamTypes_ParseDoubleN<N>,
                                  TaskParamTypes_GetN<8 * N>, TaskParamTypes_SetN<8 * N>, TaskParamTypes_SizeN<8 * N>,
                                  TaskParamTypes_CountN<N>);
}

// N is the field size with its terminator. FixedString must already be registered, since its id is
// read here; it has no handlers to inherit, so all six are set.
template <int N>
static int32 TaskParamTypes_NewFixed(const char* zName) {
    int32 eType = ParamType_New(taskparamtypes_eFixedString, zName);
    ParamType_SetEvent(eType, PARAM_EVENT_WRITE, TaskParamTypes_WriteText);
    ParamType_SetEvent(eType, PARAM_EVENT_PARSE, TaskParamTypes_ParseFixedN<N>);
    ParamType_SetEvent(eType, PARAM_EVENT_GET, TaskParamTypes_GetFixedN<N>);
    ParamType_SetEvent(eType, PARAM_EVENT_SET, TaskParamTypes_SetFixedN<N>);
    ParamType_SetEvent(eType, PARAM_EVENT_GETSIZE, TaskParamTypes_TextSize);
    ParamType_SetEvent(eType, PARAM_EVENT_GETCOUNT, TaskParamTypes_CountN<1>);
    return eType;
}

// A derived type that keeps its base's handlers, or sets the ones given.
static int32 TaskParamTypes_NewDerived(int32 eBase, const char* zName) { return ParamType_New(eBase, zName); }

// Ids come from the first free slot, so the order of these calls decides them and must match the
// list in the header. A base also has to precede its derived types: an id still at PARAMTYPE_NONE
// would make a root without handlers.
void TaskParams_RegisterBuiltInTypes(void) {
    // The 20 bytes are four floats and the integer nCount, which also makes five arguments.
    taskparamtypes_eQuat32 = TaskParamTypes_NewRoot("Quat32", TaskParamTypes_WriteQuat32, TaskParamTypes_ParseQuat32,
                                                    TaskParamTypes_GetN<20>, TaskParamTypes_SetN<20>,
                                                    TaskParamTypes_SizeN<20>, TaskParamTypes_CountN<5>);
    taskparamtypes_eReal32 = TaskParamTypes_NewFloats<1>("Real32");
    taskparamtypes_eReal32x3 = TaskParamTypes_NewFloats<3>("Real32x3");
    // Memory and text differ here: 40 bytes hold nine floats and nCount, but the file has three
    // angles.
    taskparamtypes_eReal32x9 = TaskParamTypes_NewRoot("Real32x9", TaskParamTypes_WriteReal32x9,
                                                      TaskParamTypes_ParseReal32x9, TaskParamTypes_GetN<40>,
                                                      TaskParamTypes_SetN<40>, TaskParamTypes_SizeN<40>,
                                                      TaskParamTypes_CountN<3>);
    taskparamtypes_eReal64 = TaskParamTypes_NewDoubles<1>("Real64");
    taskparamtypes_eReal64x3 = TaskParamTypes_NewDoubles<3>("Real64x3");
    taskparamtypes_eInt32 = TaskParamTypes_NewRoot("Int32", TaskParamTypes_WriteInt32, TaskParamTypes_ParseInt32,
                                                   TaskParamTypes_GetN<4>, TaskParamTypes_SetN<4>,
                                                   TaskParamTypes_SizeN<4>, TaskParamTypes_CountN<1>);
    taskparamtypes_eInt16 = TaskParamTypes_NewRoot("Int16", TaskParamTypes_WriteInt16, TaskParamTypes_ParseInt16,
                                                   TaskParamTypes_GetN<2>, TaskParamTypes_SetN<2>,
                                                   TaskParamTypes_SizeN<2>, TaskParamTypes_CountN<1>);
    taskparamtypes_eVarString = TaskParamTypes_NewRoot(
        "VarString", TaskParamTypes_WriteVarString, TaskParamTypes_ParseVarString, TaskParamTypes_GetVarString,
        TaskParamTypes_SetVarString, TaskParamTypes_SizeVarString, TaskParamTypes_CountN<1>);
    // This type exists as a common base only, so that derivation and compatibility tests can
    // recognise the fixed strings as one family.
    taskparamtypes_eFixedString = TaskParamTypes_NewRoot("FixedString", nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr);
    taskparamtypes_eString16 = TaskParamTypes_NewFixed<16>("String16");
    taskparamtypes_eString32 = TaskParamTypes_NewFixed<32>("String32");
    taskparamtypes_eString256 = TaskParamTypes_NewFixed<256>("String256");
    taskparamtypes_eLevelExpression = TaskParamTypes_NewRoot(
        "LevelExpression", TaskParamTypes_WriteLevelExpression, TaskParamTypes_ParseLevelExpression, nullptr, nullptr,
        TaskParamTypes_SizeLevelExpression, TaskParamTypes_CountN<1>);
    // No parse, get or set handler: the name is looked up in the name table and not stored in the
    // field.
    taskparamtypes_eQTaskNote = TaskParamTypes_NewRoot("QTaskNote", TaskParamTypes_WriteQTaskNote, nullptr, nullptr,
                                                       nullptr, TaskParamTypes_SizeN<65>, TaskParamTypes_CountN<1>);
    taskparamtypes_eBool8 = TaskParamTypes_NewRoot("bool8", TaskParamTypes_WriteBool8, TaskParamTypes_ParseBool8,
                                                   TaskParamTypes_GetN<1>, TaskParamTypes_SetN<1>,
                                                   TaskParamTypes_SizeN<1>, TaskParamTypes_CountN<1>);
    // The navigation-graph module installs the text handlers of "Graph" when it registers.
    taskparamtypes_eGraph = TaskParamTypes_NewRoot("Graph", nullptr, nullptr, TaskParamTypes_Nothing,
                                                   TaskParamTypes_Nothing, TaskParamTypes_SizeN<0>, nullptr);
    taskparamtypes_eGraphEnvelope = TaskParamTypes_NewFloats<11>("GraphEnvelope");
    taskparamtypes_eScriptFile = TaskParamTypes_NewDerived(taskparamtypes_eString256, "ScriptFile");
    taskparamtypes_eBitfield = TaskParamTypes_NewDerived(taskparamtypes_eInt32, "Bitfield");
    taskparamtypes_ePitchGraph = TaskParamTypes_NewDerived(taskparamtypes_eGraphEnvelope, "PitchGraph");
    taskparamtypes_eRGB = TaskParamTypes_NewDerived(taskparamtypes_eReal32x3, "RGB");
    taskparamtypes_eAngle = TaskParamTypes_NewDerived(taskparamtypes_eReal32, "Angle");
    taskparamtypes_eDegrees = TaskParamTypes_NewDerived(taskparamtypes_eReal32, "Degrees");
    taskparamtypes_eObjectPos = TaskParamTypes_NewDerived(taskparamtypes_eReal64x3, "ObjectPos");
    // Set after the type is made, so it replaces only the copied handler; Real64x3 itself goes on
    // writing plain coordinates.
    ParamType_SetEvent(taskparamtypes_eObjectPos, PARAM_EVENT_WRITE, TaskParamTypes_WriteObjectPos);
    taskparamtypes_ePushButton = TaskParamTypes_NewDerived(taskparamtypes_eBool8, "PushButton");
    taskparamtypes_eDropDownCombo = TaskParamTypes_NewDerived(taskparamtypes_eVarString, "DropDownCombo");
    taskparamtypes_eReal32x9Exact = TaskParamTypes_NewDerived(taskparamtypes_eReal32x9, "Real32x9Exact");
    ParamType_SetEvent(taskparamtypes_eReal32x9Exact, PARAM_EVENT_WRITE, TaskParamTypes_WriteReal32x9Exact);
    ParamType_SetEvent(taskparamtypes_eReal32x9Exact, PARAM_EVENT_PARSE, TaskParamTypes_ParseReal32x9Exact);
    // Writing, parsing and counting change together, as all three must agree on ten arguments.
    // Get, set and the size of 40 stay those of Real32x9, because the value in memory is the same.
    ParamType_SetEvent(taskparamtypes_eReal32x9Exact, PARAM_EVENT_GETCOUNT, TaskParamTypes_CountN<10>);
}

void TaskParams_UnregisterBuiltInTypes(void) {
// Resetting each id makes its accessor return PARAMTYPE_NONE again, so a stale id cannot name a
// slot that another type has taken since.
#define TASKPARAMTYPES_DELETE(zName, Name, zBase) \
    ParamType_Delete(taskparamtypes_e##Name);     \
    taskparamtypes_e##Name = PARAMTYPE_NONE;
    TASKPARAMS_BUILTIN_TYPES(TASKPARAMTYPES_DELETE)
#undef TASKPARAMTYPES_DELETE
}
