// The script front end: the one interface through which the rest of the system uses scripts. It
// loads a script by name (source ".qsc", compiled program ".qvm"), runs it interpreted or compiled,
// owns the registration of every name a script can use, the argument access of native functions,
// the reporting of script errors under a warning level, and the stop request.
//
// The native contract: a handler is called as handler(ptResult, pxContext, ptArgList), fills all
// three fields of *ptResult and returns ptResult. Arguments are not evaluated before the call: the
// handler asks for each one in the type it wants (Script_GetIntArg, Script_GetFloatArg,
// Script_GetStringArg), and each request evaluates that argument again. One handler serves
// interpreted and compiled scripts.
//
// The records. A Script is one loaded script: its source text (run by the interpreter in
// expression.cpp and control.cpp, which parses as it goes) or its machine (a QVM, qvm.h), never
// both. Everything a script can name is a symbol of the one symbol table (symbol.h): variables and
// constants bound to host memory or values, and natives (ScriptFunction handlers with a context and
// an argument count). A native gets a ScriptArgList that hides which of the two runs called it, and
// answers with a ScriptValue. Errors, messages and debug texts of the front end, the compiler, the
// machine and the assembler all go out through one ScriptOutput (scriptoutput.h).
//
// The life cycle. Script_Init once; the modules register their natives, variables and constants;
// Script_Load by name (with compiled scripts in use, the ".qvm" is taken while it is not older than
// its ".qsc" or was compiled from exactly that text, else the source is compiled through assembly
// text ".qas" into a new ".qvm"); Script_Run any number of times; Script_Free; dynamic variables
// and symbols are unregistered by their owners; Script_Exit last. Main thread only; a stop request (BreakScript(), honoured while enabled) ends
// the running script early.
#pragma once

#include "base/qtypes.h"
#include "script/scriptoutput.h"
#include "script/symbol.h"

struct QVM;
struct Expression;

// A value handed back by a native handler or a value reader; all three fields are always filled.
// A number sets nValue and vValue (each converted from the other, doubles truncated toward zero) and
// zValue = ""; a string sets nValue 0, vValue 0.0 and zValue.
struct ScriptValue {
    int32 nValue;
    double vValue;
    const char* zValue;
};

// The arguments of one native call.
struct ScriptArgList {
    int32 nArguments;
    int32 isQVM;  // nonzero: a call made from bytecode, the arguments are code on a running machine
    // Interpreted call: the parsed argument expressions, null-terminated.
    Expression** aptExpression;
    // Call from bytecode: the machine, and the CALL's table of nArguments argument code addresses
    // (unsigned 32-bit little-endian offsets into the code, unaligned).
    QVM* ptQVM;
    const uint8* pnArgumentTable;
};

// One loaded script: either its source (interpreted) or its program (compiled), never both.
#define SCRIPT_NAME_SIZE 128
struct Script {
    char zName[SCRIPT_NAME_SIZE];
    void* pxData;  // the source text as loaded (interpreted scripts)
    int32 nSize;
    QVM* ptQVM;  // the machine (compiled scripts)
    uint8 isCompiled;
};

// Directory listing: callback(entry, context).
struct FileDirEntry;
typedef void (*ScriptDirListCallback)(const FileDirEntry* ptEntry, void* pxContext);

#define SCRIPT_WARNINGLEVEL_NO_WARNINGS 0
#define SCRIPT_WARNINGLEVEL_NORMAL 1
#define SCRIPT_WARNINGLEVEL_HIGH 2
// Depth of the warning-level stack.
#define SCRIPT_WARNINGLEVEL_STACK 256
// Size of the token buffer of every parse, and of the interpreter's string intermediates.
#define SCRIPT_TOKEN_BUFFER_SIZE 2048

// ---- module start and end -------------------------------------------------------------------
// Clears the callbacks, starts the symbol table, sets warning level 1, registers the built-in
// constants and natives, sets the line-buffer size (2048) and the argument limit (8192), empties
// the warning-level stack, and starts the machine, compiler, assembler and disassembler.
void Script_Init(void);
// Ends those modules and the symbol table.
void Script_Exit(void);

// ---- loading and running --------------------------------------------------------------------
// True when the script can be loaded (the ".qvm" name first when compiled scripts are in use).
int Script_Exists(const char* zName);
// A new script, or null: the program when it is up to date (not older than its source, or
// compiled from that very text), else the source, compiled on demand when compiled scripts are in
// use (scriptload.cpp).
Script* Script_Load(const char* zName);
// Why the last Script_Load gave null where a compiled form was refused (older than its source,
// missing or damaged while only programs run) and how to make it again, with a line break in
// front so that it follows a caller's own message; "" when there is nothing to add.
const char* Script_GetLoadFailure(void);
// Runs the script once from the beginning. Errors are reported, never returned.
void Script_Run(Script* ptScript);
// Frees the program or unloads the source, then the record.
void Script_Free(Script* ptScript);
// Compiles zName into its ".qvm" with the standard comment text.
void Script_Compile(const char* zName);
// Compiles zFileName into zProgramName, storing zText as the program's comment.
void Script_CompileFile(const char* zFileName, const char* zProgramName, const char* zText);
// A machine for the named program file, or null when it does not load or is no program. Its image
// is taken through the counted loader that scripts use, so that a script running the same program
// keeps its copy when this machine is freed (ScriptProgram_Free).
QVM* ScriptProgram_Load(const char* zName);
void ScriptProgram_Free(QVM* ptQVM);
// Removes zName, then its ".qvm" and ".qas" names.
void Script_DeleteCompiledFiles(const char* zName);
// A compiled script's comment text (null when none); "" for an interpreted script.
const char* Script_GetProgramComment(Script* ptScript);
// zName with its extension (from the last '.') replaced by zExtension (".qvm", ".qas") into zOut.
void Script_ChangeExtension(char* zOut, size_t nOutSize, const char* zName, const char* zExtension);

// ---- expressions from text ------------------------------------------------------------------
// Parses one expression; the tree (free with Expression_Free) or null (the error flag is cleared).
Expression* Script_ParseExpression(const char* zText);
// Parses the text as one expression that must take all of it (a closing ";" is allowed). Null when
// it does not parse or something is left after it; zStop then names what ended the expression:
// a character that no token begins with ("'%'") or the token the rest begins with ("')'"). It is
// empty when nothing was left and the text simply does not parse.
Expression* Script_ParseWholeExpression(const char* zText, char* zStop, size_t nStopSize);
// Parse and evaluate one expression; the error flag is cleared afterwards. A text that does not
// parse gives 0, 0.0, or leaves the buffer as it was.
int32 Script_EvaluateInt(const char* zText);
double Script_EvaluateFloat(const char* zText);
char* Script_EvaluateString(char* zBuffer, int32 nSize, const char* zText);
// The same as a double with script warnings off; *pvResult is stored only when the text parses
// (then 1, else 0).
int Script_EvaluateReal(const char* zText, double* pvResult);

// ---- registration ---------------------------------------------------------------------------
void Script_RegisterIntVariable(const char* zName, int32* pnAddress);
void Script_RegisterShortVariable(const char* zName, int16* pnAddress);
void Script_RegisterCharVariable(const char* zName, int8* pnAddress);
void Script_RegisterDoubleVariable(const char* zName, double* pvAddress);
void Script_RegisterStringVariable(const char* zName, char* zAddress, int32 nSize);
// The dynamic series: for variables of objects that come and go while programs are loaded.
void Script_RegisterDynamicIntVariable(const char* zName, int32* pnAddress);
void Script_RegisterDynamicShortVariable(const char* zName, int16* pnAddress);
void Script_RegisterDynamicCharVariable(const char* zName, int8* pnAddress);
void Script_RegisterDynamicDoubleVariable(const char* zName, double* pvAddress);
void Script_RegisterDynamicStringVariable(const char* zName, char* zAddress, int32 nSize);
void Script_UnregisterDynamicVariable(const char* zName);
void Script_RegisterIntConstant(const char* zName, int32 nValue);
// Natives; nArguments -1 means any number (stored, never compared with a call's count).
void Script_RegisterFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments);
void Script_RegisterIntFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments);
void Script_RegisterFloatFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments);
void Script_RegisterStringFunction(const char* zName, ScriptFunction pfHandler, void* pxContext, int32 nArguments);
// Removes any registered name; an unknown name is fatal.
void Script_UnregisterSymbol(const char* zName);
// Replaces the data word (a native's context) of a registered name; an unknown name is fatal.
void Script_SetSymbolContext(const char* zName, void* pxContext);
// Where the context of registered symbol zName is kept (fatal when there is none): a native that
// sets the context of its own symbol again and again writes there without a look-up. Valid until
// the symbol is unregistered.
void** Script_GetSymbolContextSlot(const char* zName);

// ---- filling results (for handlers and value readers) ----------------------------------------
inline ScriptValue* ScriptValue_SetInt(ScriptValue* ptValue, int32 nValue) {
    ptValue->nValue = nValue;
    ptValue->vValue = (double)nValue;
    ptValue->zValue = "";
    return ptValue;
}
inline ScriptValue* ScriptValue_SetFloat(ScriptValue* ptValue, double vValue) {
    ptValue->nValue = Q_TruncToInt(vValue);
    ptValue->vValue = vValue;
    ptValue->zValue = "";
    return ptValue;
}
inline ScriptValue* ScriptValue_SetString(ScriptValue* ptValue, const char* zValue) {
    ptValue->nValue = 0;
    ptValue->vValue = 0.0;
    ptValue->zValue = zValue;
    return ptValue;
}

// ---- native arguments -----------------------------------------------------------------------
// The argument count; 0 for a native named without parentheses (null list).
int32 Script_GetNumberOfArguments(ScriptArgList* ptArgList);
// True when nArg is below the argument count (signed).
int Script_IsArgumentValid(ScriptArgList* ptArgList, int32 nArg);
// Argument nArg (from 0), evaluated now in the asked type. A bytecode call goes to the machine
// (QVM_GetIntArgument, QVM_GetFloatArgument, QVM_GetStringArgument, QVM_GetArgumentType). An
// argument the call does not have is a script error that gives 0, 0.0 or "".
int32 Script_GetIntArg(ScriptArgList* ptArgList, int32 nArg);
double Script_GetFloatArg(ScriptArgList* ptArgList, int32 nArg);
// Copies at most nSize-1 characters and a terminator; returns zBuffer.
char* Script_GetStringArg(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize);
// The source line (from 1) of argument nArg; 0 for a bytecode call.
int32 Script_GetArgumentLine(ScriptArgList* ptArgList, int32 nArg);

// ---- errors, messages, warning level, stop request ------------------------------------------
void Script_SetErrorCallback(ScriptCallback pfCallback, void* pxContext);
void Script_SetMessageCallback(ScriptCallback pfCallback, void* pxContext);
void Script_SetDebugCallback(ScriptCallback pfCallback, void* pxContext);
// A script error: sets the error flag; unless the level is 0 the text goes to the error callback,
// or to the warning log without one.
void Script_Warning(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
void Script_Message(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
void Script_Debug(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
void Script_SetWarningLevel(int32 nLevel);
int32 Script_GetWarningLevel(void);
// Saves the level and sets nLevel; fatal with 256 saved. Pop restores; fatal with none saved.
void Script_PushWarningLevel(int32 nLevel);
void Script_PopWarningLevel(void);
// The script error flag.
int Script_GetErrorFlag(void);
void Script_SetErrorFlag(void);
void Script_ClearErrorFlag(void);
// The stop request: BreakScript() sets the request; it is honoured only while enabled.
void Script_EnableBreak(int isEnabled);
int Script_IsBreakEnabled(void);
int Script_IsBreakRequested(void);
void Script_ClearBreakRequest(void);
// Limits of the parsers: the input line-buffer size and the largest argument count + 1.
void Script_SetLineBufferSize(int32 nBytes);
int32 Script_GetLineBufferSize(void);
void Script_SetMaxArguments(int32 nCount);
int32 Script_GetMaxArguments(void);

// ---- directory listing ----------------------------------------------------------------------
// Lists zPath and calls pfCallback for every script, program (when no source shadows it) and
// directory; returns the directory's entry count.
int32 Script_DirList(const char* zPath, ScriptDirListCallback pfCallback, void* pxContext);
// The filter of Script_DirList: directories, "*.qsc" (unless only programs may be loaded) and
// "*.qvm" (when only programs may be loaded, else when no ".qsc" of the same name exists).
int Script_DirListCallback(const FileDirEntry* ptEntry);
