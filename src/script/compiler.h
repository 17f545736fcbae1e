// The compiler driver: writes a whole script as assembly text (".qas") for the assembler.
#pragma once

#include <string>

#include "script/control.h"
#include "script/qvmopcode.h"
#include "script/script.h"

// Opcodes with a field in the table, the width of a field, and of the continuation of a CALL.
#define SCRIPTCOMPILER_OPCODES QVM_OPCODE_MAX
#define SCRIPTCOMPILER_FIELD_SIZE 19
#define SCRIPTCOMPILER_CONTINUATION 20

// Compiles a script's source into the assembly text file zQASName; returns the number of errors.
int32 ScriptCompiler_Compile(const char* zQASName, Script* ptScript);
// The same into a text in memory (appended to *ptOut); zName names the source in warnings.
int32 ScriptCompiler_CompileText(const void* pxSource, int32 nSize, std::string* ptOut, const char* zName);
// The code of one block / one expression tree.
void ScriptCompiler_WriteStatement(std::string* ptOut, ScriptControlBlock* ptScriptControlBlock);
void ScriptCompiler_WriteExpression(std::string* ptOut, Expression* ptExpression);
// A compile error: counted, and sent to the error callback (fatal without one).
void ScriptCompiler_Error(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// A progress text to the debug callback (nothing without one).
void ScriptCompiler_Debug(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
void ScriptCompiler_Init(void);
void ScriptCompiler_Exit(void);
void ScriptCompiler_SetErrorCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptCompiler_SetMessageCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptCompiler_SetDebugCallback(ScriptCallback pfCallback, void* pxContext);
