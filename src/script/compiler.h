// The compiler driver: writes a whole script as assembly text (".qas") for the assembler.
#pragma once

#include <string>

#include "script/control.h"
#include "script/script.h"

// Opcodes that the compiler writes (the machine's numbering).
#define SCRIPTCOMPILER_OP_BRK 0
#define SCRIPTCOMPILER_OP_BRA 3
#define SCRIPTCOMPILER_OP_BF 4
#define SCRIPTCOMPILER_OP_CALL 7
#define SCRIPTCOMPILER_OP_PUSH 8
#define SCRIPTCOMPILER_OP_PUSHF 11
#define SCRIPTCOMPILER_OP_PUSHS 13
#define SCRIPTCOMPILER_OP_PUSHI 17
#define SCRIPTCOMPILER_OP_POP 24
#define SCRIPTCOMPILER_OP_ADD 25
#define SCRIPTCOMPILER_OP_SUB 26
#define SCRIPTCOMPILER_OP_MUL 27
#define SCRIPTCOMPILER_OP_DIV 28
#define SCRIPTCOMPILER_OP_SHL 29
#define SCRIPTCOMPILER_OP_SHR 30
#define SCRIPTCOMPILER_OP_AND 31
#define SCRIPTCOMPILER_OP_OR 32
#define SCRIPTCOMPILER_OP_XOR 33
#define SCRIPTCOMPILER_OP_LAND 34
#define SCRIPTCOMPILER_OP_LOR 35
#define SCRIPTCOMPILER_OP_EQ 36
#define SCRIPTCOMPILER_OP_NE 37
#define SCRIPTCOMPILER_OP_LT 38
#define SCRIPTCOMPILER_OP_LE 39
#define SCRIPTCOMPILER_OP_GT 40
#define SCRIPTCOMPILER_OP_GE 41
#define SCRIPTCOMPILER_OP_ASSIGN 42
#define SCRIPTCOMPILER_OP_PLUS 43
#define SCRIPTCOMPILER_OP_MINUS 44
#define SCRIPTCOMPILER_OP_INV 45
#define SCRIPTCOMPILER_OP_NOT 46
// Opcodes with a field in the table, the width of a field, and of the continuation of a CALL.
#define SCRIPTCOMPILER_OPCODES 49
#define SCRIPTCOMPILER_FIELD_SIZE 19
#define SCRIPTCOMPILER_CONTINUATION 20

// Compiles a script's source into the assembly text file zQASName; returns the number of errors.
int32 ScriptCompiler_Compile(const char* zQASName, Script* ptScript);
// The same into a text in memory (appended to *ptOut).
int32 ScriptCompiler_CompileText(const void* pxSource, int32 nSize, std::string* ptOut);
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
