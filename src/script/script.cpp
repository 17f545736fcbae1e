// The script front end: module state (callbacks, warning level and its stack, error and break
// flags), registration of names, native arguments and the built-in natives. Loading, running and
// compiling scripts are in scriptload.cpp.
#include "script/script.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "script/qvm.h"
#include "script/scriptinternal.h"

/*
==============================================================================
MODULE STATE
==============================================================================
*/

static ScriptOutput Script_tOutput;

// SCRIPT_WARNINGLEVEL_NO_WARNINGS is the one level Script_Warning tests for: it mutes the text but
// leaves the error flag working.
static int32 Script_nWarningLevel = SCRIPT_WARNINGLEVEL_NORMAL;
// Counts down as levels are pushed: SCRIPT_WARNINGLEVEL_STACK means empty.
static int32 Script_anWarningLevelStack[SCRIPT_WARNINGLEVEL_STACK];
// Index of the entry saved last. Script_Init puts it back to the empty position, so levels still
// pushed at that time are dropped.
static int32 Script_nWarningLevelIndex = SCRIPT_WARNINGLEVEL_STACK;

// Sticky: Script_Warning and Script_SetErrorFlag raise it, and it stays up until
// Script_ClearErrorFlag or Script_Init lowers it.
static int Script_isError;
static int Script_isBreakEnabled;
// A request made while breaks are disabled is kept here and takes effect as soon as they are
// enabled.
static int Script_isBreakRequested;
// Both at once: the stop the bytecode machine honours (its host record points here), kept current
// by Script_SetBreak.
static int Script_isBreakPending;

// Script_Init writes this number and the next one again, so a new default has to be changed in
// both places.
static int32 Script_nLineBufferSize = 2048;
static int32 Script_nMaxArguments = 8192;

/*
==============================================================================
VALUES AND READERS
==============================================================================
*/

// Value readers of registered variables and constants: pxData is the variable's address, or the
// constant's value itself.
ScriptValue* Script_ReadInt32(ScriptValue* ptResult, void* pxData, ScriptArgList*) {
    int32 nValue;
    // Copying the bytes puts no alignment or type demand on the registered address.
    // QVMStack_ReadInt repeats this same four-byte read without calling here, so the two have to
    // stay equal in effect.
    memcpy(&nValue, pxData, sizeof(nValue));
    return ScriptValue_SetInt(ptResult, nValue);
}

static ScriptValue* Script_ReadInt16(ScriptValue* ptResult, void* pxData, ScriptArgList*) {
    int16 nValue;
    memcpy(&nValue, pxData, sizeof(nValue));
    // The value widens with its sign: the bytes of 0xFFFF give -1, not 65535.
    return ScriptValue_SetInt(ptResult, nValue);
}

static ScriptValue* Script_ReadInt8(ScriptValue* ptResult, void* pxData, ScriptArgList*) {
    // A single byte has no alignment to respect, so it is read directly; 0xFF gives -1.
    return ScriptValue_SetInt(ptResult, *(const int8*)pxData);
}

static ScriptValue* Script_ReadDouble(ScriptValue* ptResult, void* pxData, ScriptArgList*) {
    double vValue;
    memcpy(&vValue, pxData, sizeof(vValue));
    // Full double precision is kept up to this result; QVMStack_PopNumber narrows it to float when
    // the bytecode machine takes it as a number.
    return ScriptValue_SetFloat(ptResult, vValue);
}

static ScriptValue* Script_ReadString(ScriptValue* ptResult, void* pxData, ScriptArgList*) {
    // Only the address arrives here, not the registered size, so the variable's buffer must hold
    // its own terminating zero.
    return ScriptValue_SetString(ptResult, (const char*)pxData);
}

static ScriptValue* Script_ReadConstant(ScriptValue* ptResult, void* pxData, ScriptArgList*) {
    // The pointer is the number and is never followed. A constant of -1 was widened with its sign
    // to pointer width at registration, and the cast back keeps the low 32 bits, which are -1
    // again.
    return ScriptValue_SetInt(ptResult, (int32)(intptr_t)pxData);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

// Every variable registration: the reader by width and type, and the dynamic flag.
static void Script_RegisterVariable(const char* zName, ScriptFunction pfReader, void* pxAddress, int32 nSize,
                                    int32 eType, int32 nFlag) {
    // The readers go to this address at each read, so the variable must outlive its registration.
    Symbol_Register(zName, pfReader, pxAddress, nSize, SCRIPTSYMBOL_KIND_VARIABLE, eType, nFlag);
}

void Script_RegisterIntVariable(const char* zName, int32* pnAddress) {
    // Reader, size, type and flag together are what Script_GetIntAddress looks for: this is the
    // registration whose variables the bytecode machine may read in place. Changing one of them
    // here sends those reads back through the reader.
    Script_RegisterVariable(zName, Script_ReadInt32, pnAddress, 4, SCRIPTSYMBOL_TYPE_INT, 0);
}
void Script_RegisterShortVariable(const char* zName, int16* pnAddress) {
    Script_RegisterVariable(zName, Script_ReadInt16, pnAddress, 2, SCRIPTSYMBOL_TYPE_INT, 0);
}
void Script_RegisterCharVariable(const char* zName, int8* pnAddress) {
    Script_RegisterVariable(zName, Script_ReadInt8, pnAddress, 1, SCRIPTSYMBOL_TYPE_INT, 0);
}
void Script_RegisterDoubleVariable(const char* zName, double* pvAddress) {
    Script_RegisterVariable(zName, Script_ReadDouble, pvAddress, 8, SCRIPTSYMBOL_TYPE_FLOAT, 0);
}
void Script_RegisterStringVariable(const char* zName, char* zAddress, int32 nSize) {
    // The caller gives the size because a char pointer does not carry the length of its buffer.
    Script_RegisterVariable(zName, Script_ReadString, zAddress, nSize, SCRIPTSYMBOL_TYPE_STRING, 0);
}
void Script_RegisterDynamicIntVariable(const char* zName, int32* pnAddress) {
    // Differs from the permanent form in the last argument alone. With the flag set
    // Script_GetIntAddress answers null, so the machine gets no address that it could still use
    // after the variable is gone.
    Script_RegisterVariable(zName, Script_ReadInt32, pnAddress, 4, SCRIPTSYMBOL_TYPE_INT, 1);
}
void Script_RegisterDynamicShortVariable(const char* zName, int16* pnAddress) {
    Script_RegisterVariable(zName, Script_ReadInt16, pnAddress, 2, SCRIPTSYMBOL_TYPE_INT, 1);
}
void Script_RegisterDynamicCharVariable(const char* zName, int8* pnAddress) {
    Script_RegisterVariable(zName, Script_ReadInt8, pnAddress, 1, SCRIPTSYMBOL_TYPE_INT, 1);
}
void Script_RegisterDynamicDoubleVariable(const char* zName, double* pvAddress) {
    Script_RegisterVariable(zName, Script_ReadDouble, pvAddress, 8, SCRIPTSYMBOL_TYPE_FLOAT, 1);
}
void Script_RegisterDynamicStringVariable(const char* zName, char* zAddress, int32 nSize) {
    Script_RegisterVariable(zName, Script_ReadString, zAddress, nSize, SCRIPTSYMBOL_TYPE_STRING, 1);
}
// Call this before the variable's storage goes away. It is meant for names registered as dynamic:
// the address of a permanent integer may already have been given to the machine.
void Script_UnregisterDynamicVariable(const char* zName) { Symbol_Unregister(zName); }

void Script_RegisterIntConstant(const char* zName, int32 nValue) {
    Symbol_Register(zName, Script_ReadConstant, (void*)(intptr_t)nValue, 4, SCRIPTSYMBOL_KIND_CONSTANT,
                    SCRIPTSYMBOL_TYPE_INT, 0);
}

static void Script_RegisterNative(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments,
                                  int32 eType) {
    // For a function the size field carries the argument count and the data pointer carries the
    // context that the handler gets on each call. The type is that of the result,
    // SCRIPTSYMBOL_TYPE_NONE when the script gets none.
    Symbol_Register(zName, pfHandler, pxContext, nArguments, SCRIPTSYMBOL_KIND_FUNCTION, eType, 0);
}
void Script_RegisterFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments) {
    Script_RegisterNative(zName, pfHandler, pxContext, nArguments, SCRIPTSYMBOL_TYPE_NONE);
}
void Script_RegisterIntFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments) {
    Script_RegisterNative(zName, pfHandler, pxContext, nArguments, SCRIPTSYMBOL_TYPE_INT);
}
void Script_RegisterFloatFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments) {
    Script_RegisterNative(zName, pfHandler, pxContext, nArguments, SCRIPTSYMBOL_TYPE_FLOAT);
}
void Script_RegisterStringFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments) {
    Script_RegisterNative(zName, pfHandler, pxContext, nArguments, SCRIPTSYMBOL_TYPE_STRING);
}

void Script_UnregisterSymbol(const char* zName) { Symbol_Unregister(zName); }

void Script_SetSymbolContext(const char* zName, void* pxContext) { *Script_GetSymbolContextSlot(zName) = pxContext; }

void** Script_GetSymbolContextSlot(const char* zName) {
    ScriptSymbol* ptSymbol = nullptr;
    // An unknown name goes to Error_FatalExit instead of giving a null slot, so callers have
    // nothing to test.
    if (!Symbol_Find(zName, &ptSymbol)) Error_FatalExit("Script_SetSymbolContext(): Symbol not found: %s", zName);
    // The slot lies inside the symbol itself, so a write through it changes what Script_CallSymbol
    // passes from the next call on. The pointer must not be kept beyond the life of the symbol.
    return &ptSymbol->pxData;
}

/*
==============================================================================
NATIVE ARGUMENTS
==============================================================================
*/

// The argument count in one place for the exported functions and the getters, which natives call
// for every argument.
static inline int32 Script_CountArguments(const ScriptArgList* ptArgList) { return ptArgList ? ptArgList->nArguments : 0; }

int32 Script_GetNumberOfArguments(ScriptArgList* ptArgList) { return Script_CountArguments(ptArgList); }

// Lets a native probe for an optional argument without the warning and error flag that a getter
// would raise. Numbers count from 0: with two arguments 0 and 1 pass and 2 fails; a null list
// counts as empty.
int Script_IsArgumentValid(ScriptArgList* ptArgList, int32 nArg) { return nArg < Script_CountArguments(ptArgList); }

// A native that reads an argument its call does not have (too few written in the script, or a
// native named without parentheses) gets a script error and an empty value: the script ends, the
// program goes on.
// The warning out of line, so that the getters keep nothing of their own across a call.
static __attribute__((noinline, cold)) int Script_MissingArgument(ScriptArgList* ptArgList, int32 nArg) {
    // Arguments are numbered from 0 in code and from 1 in the message: asking for nArg 1 when one
    // was given reports "Missing argument 2" and "1 given". Script_Warning raises the error flag
    // even when warnings are muted.
    Script_Warning("Missing argument %d in a call of a native function (%d given).", (int)nArg + 1,
                   (int)Script_GetNumberOfArguments(ptArgList));
    return 0;
}

// An empty text in zBuffer, out of line as the warning is.
static __attribute__((noinline, cold)) char* Script_EmptyText(char* zBuffer) {
    zBuffer[0] = 0;
    return zBuffer;
}

static inline int Script_CheckArgument(ScriptArgList* ptArgList, int32 nArg) {
    // A null list counts zero arguments and so fails here; a getter may therefore use ptArgList
    // freely once this test has passed.
    if (__builtin_expect(nArg >= 0 && nArg < Script_CountArguments(ptArgList), 1)) return 1;
    return Script_MissingArgument(ptArgList, nArg);
}

int32 Script_GetIntArg(ScriptArgList* ptArgList, int32 nArg) {
    if (!Script_CheckArgument(ptArgList, nArg)) return 0;
    if (ptArgList->isQVM) return QVM_GetIntArgument(ptArgList, nArg);
    // Outside the machine the argument is still an expression, evaluated when the native asks for
    // it. Nothing is kept here, so asking twice calls the evaluator twice; a native should read an
    // argument once and hold the value.
    return Expression_EvaluateInt(ptArgList->aptExpression[nArg]);
}

double Script_GetFloatArg(ScriptArgList* ptArgList, int32 nArg) {
    if (!Script_CheckArgument(ptArgList, nArg)) return 0.0;
    if (ptArgList->isQVM) return QVM_GetFloatArgument(ptArgList, nArg);
    return Expression_EvaluateFloat(ptArgList->aptExpression[nArg]);
}

char* Script_GetStringArg(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize) {
    // Needed even when the argument is missing, since the empty text is written into this buffer.
    QCHECK(zBuffer && nSize > 0, "Script_GetStringArg(): no buffer.");
    // The same test as Script_CheckArgument, written out because failure has to return the buffer
    // with an empty text rather than 0.
    if (__builtin_expect(!(nArg >= 0 && nArg < Script_CountArguments(ptArgList)), 0)) {
        Script_MissingArgument(ptArgList, nArg);
        return Script_EmptyText(zBuffer);
    }
    if (ptArgList->isQVM) return QVM_GetStringArgument(ptArgList, nArg, zBuffer, nSize);
    return Expression_EvaluateString(ptArgList->aptExpression[nArg], zBuffer, nSize);
}

int32 Script_GetArgumentLine(ScriptArgList* ptArgList, int32 nArg) {
    if (!Script_CheckArgument(ptArgList, nArg)) return 0;
    // A bytecode argument carries no source line: the machine's answer is 0.
    if (ptArgList->isQVM) return QVM_GetArgumentType(ptArgList, nArg);
    return Expression_GetLine(ptArgList->aptExpression[nArg]);
}

/*
==============================================================================
ERRORS, MESSAGES, WARNING LEVEL, STOP REQUEST
==============================================================================
*/

void Script_SetErrorCallback(ScriptCallback pfCallback, void* pxContext) {
    // The callback is stored three times: here, in the compiler and in the bytecode machine, each
    // sending its own output. Script_Init clears this record, so callbacks have to be set after
    // it.
    Script_tOutput.tError = {pfCallback, pxContext};
    ScriptCompiler_SetErrorCallback(pfCallback, pxContext);
    ScriptQVM_SetErrorCallback(pfCallback, pxContext);
}

void Script_SetMessageCallback(ScriptCallback pfCallback, void* pxContext) {
    Script_tOutput.tMessage = {pfCallback, pxContext};
    ScriptCompiler_SetMessageCallback(pfCallback, pxContext);
    ScriptQVM_SetMessageCallback(pfCallback, pxContext);
}

void Script_SetDebugCallback(ScriptCallback pfCallback, void* pxContext) {
    Script_tOutput.tDebug = {pfCallback, pxContext};
    ScriptCompiler_SetDebugCallback(pfCallback, pxContext);
    ScriptQVM_SetDebugCallback(pfCallback, pxContext);
}

void Script_Warning(const char* zFormat, ...) {
    // Raised before the level is tested, so a muted warning still counts as an error.
    Script_isError = 1;
    if (Script_nWarningLevel == SCRIPT_WARNINGLEVEL_NO_WARNINGS) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    ScriptOutput_Send(&Script_tOutput.tError, ScriptOutput_ToWarningLog, zFormat, tArgs);
    va_end(tArgs);
}

void Script_Message(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    // Messages and debug texts neither touch the error flag nor depend on the warning level.
    ScriptOutput_Send(&Script_tOutput.tMessage, nullptr, zFormat, tArgs);
    va_end(tArgs);
}

void Script_Debug(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    ScriptOutput_Send(&Script_tOutput.tDebug, nullptr, zFormat, tArgs);
    va_end(tArgs);
}

// Replaces the current level without touching the saved ones. After a push from NORMAL, a level
// set here lasts until the pop, which brings NORMAL back.
void Script_SetWarningLevel(int32 nLevel) { Script_nWarningLevel = nLevel; }
int32 Script_GetWarningLevel(void) { return Script_nWarningLevel; }

// A full stack "overflows" and an empty one "underflows"; the messages say just that.
void Script_PushWarningLevel(int32 nLevel) {
    if (Script_nWarningLevelIndex <= 0) {
        Error_FatalExit("Script: Stack overflow.");
    }
    // The index moves before the write, so it names the newest entry: the first push fills the
    // last slot of the array, and the matching pop reads that slot and then moves the index back
    // to empty.
    Script_anWarningLevelStack[--Script_nWarningLevelIndex] = Script_nWarningLevel;
    Script_nWarningLevel = nLevel;
}

void Script_PopWarningLevel(void) {
    if (Script_nWarningLevelIndex >= SCRIPT_WARNINGLEVEL_STACK) Error_FatalExit("Script: Stack underflow.");
    Script_nWarningLevel = Script_anWarningLevelStack[Script_nWarningLevelIndex++];
}

int Script_GetErrorFlag(void) { return Script_isError; }
void Script_SetErrorFlag(void) { Script_isError = 1; }
void Script_ClearErrorFlag(void) { Script_isError = 0; }

// The one place that writes the three break flags. A request of 1 with breaks disabled leaves
// pending at 0; Script_EnableBreak(1) then makes it 1 at once. Writing a flag directly would leave
// the machine looking at an old value.
static void Script_SetBreak(int isEnabled, int isRequested) {
    Script_isBreakEnabled = isEnabled;
    Script_isBreakRequested = isRequested;
    Script_isBreakPending = isEnabled && isRequested;
}
void Script_EnableBreak(int isEnabled) { Script_SetBreak(isEnabled, Script_isBreakRequested); }
int Script_IsBreakEnabled(void) { return Script_isBreakEnabled; }
int Script_IsBreakRequested(void) { return Script_isBreakRequested; }
// Keeps the enabled state. Call it before enabling breaks if an earlier request should not stop
// the next script.
void Script_ClearBreakRequest(void) { Script_SetBreak(Script_isBreakEnabled, 0); }

void Script_SetLineBufferSize(int32 nBytes) { Script_nLineBufferSize = nBytes; }
int32 Script_GetLineBufferSize(void) { return Script_nLineBufferSize; }
void Script_SetMaxArguments(int32 nCount) { Script_nMaxArguments = nCount; }
int32 Script_GetMaxArguments(void) { return Script_nMaxArguments; }

/*
==============================================================================
BUILT-IN NATIVES, MODULE START AND END
==============================================================================
*/

static ScriptValue* Script_NativeSetWarningLevel(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    Script_SetWarningLevel(Script_GetIntArg(ptArgList, 0));
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* Script_NativeBreakScript(ScriptValue* ptResult, void*, ScriptArgList*) {
    // Only records the request; with breaks disabled the script runs on.
    Script_SetBreak(Script_isBreakEnabled, 1);
    return ScriptValue_SetInt(ptResult, 0);
}

// The bytecode machine's view of the front end.
static ScriptValue* Script_CallSymbol(ScriptSymbol* ptSymbol, ScriptValue* ptResult, ScriptArgList* ptArgList) {
    // One route for calls and reads: pxData is a native's context, a variable's address or a
    // constant's value. QVMStack_Read comes through here with a null argument list, which the
    // readers ignore.
    return ptSymbol->pfFunction(ptResult, ptSymbol->pxData, ptArgList);
}

// Plain 32-bit integer variables are read by Script_ReadInt32 at their address; a dynamic one may
// go away, so only a permanent one is given.
static int32* Script_GetIntAddress(const ScriptSymbol* ptSymbol) {
    // Type and size alone do not prove that four plain bytes are the value; the comparison with
    // Script_ReadInt32 does, as another reader could compute its result.
    if (ptSymbol->nFlag || ptSymbol->eKind != SCRIPTSYMBOL_KIND_VARIABLE || ptSymbol->eType != SCRIPTSYMBOL_TYPE_INT ||
        ptSymbol->nSize != 4 || ptSymbol->pfFunction != Script_ReadInt32)
        return nullptr;
    return (int32*)ptSymbol->pxData;
}

// A permanent integer constant keeps its value for good: the machine may keep a copy.
static int Script_GetIntConstant(const ScriptSymbol* ptSymbol, int32* pnValue) {
    // The reader is compared here too, because only Script_ReadConstant means that pxData holds
    // the number itself.
    if (ptSymbol->nFlag || ptSymbol->eKind != SCRIPTSYMBOL_KIND_CONSTANT || ptSymbol->eType != SCRIPTSYMBOL_TYPE_INT ||
        ptSymbol->pfFunction != Script_ReadConstant)
        return 0;
    *pnValue = (int32)(intptr_t)ptSymbol->pxData;
    return 1;
}

void Script_Init(void) {
    Script_tOutput = {};
    Script_isError = 0;
    Script_SetBreak(0, 0);
    // The symbol table has to be ready before the registrations below.
    Symbol_Init();
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    Script_RegisterIntConstant("TRUE", 1);
    Script_RegisterIntConstant("ON", 1);
    Script_RegisterIntConstant("FALSE", 0);
    Script_RegisterIntConstant("OFF", 0);
    Script_RegisterIntConstant("SCRIPT_WARNINGLEVEL_NO_WARNINGS", SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Script_RegisterIntConstant("SCRIPT_WARNINGLEVEL_NORMAL", SCRIPT_WARNINGLEVEL_NORMAL);
    Script_RegisterIntConstant("SCRIPT_WARNINGLEVEL_HIGH", SCRIPT_WARNINGLEVEL_HIGH);
    Script_RegisterFunction("_Script_SetWarningLevel", Script_NativeSetWarningLevel, nullptr, 1);
    Script_RegisterFunction("BreakScript", Script_NativeBreakScript, nullptr, 0);
    Script_SetLineBufferSize(2048);
    Script_SetMaxArguments(8192);
    Script_nWarningLevelIndex = SCRIPT_WARNINGLEVEL_STACK;
    QVMHost tHost = {};
    // A copy, taken while the callbacks are still empty. Later ones reach the machine through the
    // ScriptQVM_Set calls in the callback setters, not through this record.
    tHost.tOutput = Script_tOutput;
    tHost.pfCall = Script_CallSymbol;
    tHost.pfGetIntAddress = Script_GetIntAddress;
    tHost.pfGetIntConstant = Script_GetIntConstant;
    // The machine gets the address, not the value, so a request made in the middle of a run is
    // visible to it without a call.
    tHost.pisBreakRequested = &Script_isBreakPending;
    ScriptQVM_Init(&tHost);
    ScriptCompiler_Init();
}

void Script_Exit(void) {
    // Shuts down in the reverse order of Script_Init, with the symbol table last because the
    // compiler and the machine were started on top of it.
    ScriptCompiler_Exit();
    ScriptQVM_Exit();
    Symbol_Exit();
}
