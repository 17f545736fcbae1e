// Links between the front end and the modules behind it (interpreter, compiler, bytecode machine).
// Not for use outside the script folder.
#pragma once

#include "script/script.h"

// Expressions (expression.cpp).
int32 Expression_EvaluateInt(Expression* ptExpression);
double Expression_EvaluateFloat(Expression* ptExpression);
char* Expression_EvaluateString(Expression* ptExpression, char* zBuffer, int32 nSize);
int32 Expression_GetLine(Expression* ptExpression);

// Compiler callbacks and start/end (compiler.cpp).
void ScriptCompiler_Init(void);
void ScriptCompiler_Exit(void);
void ScriptCompiler_SetErrorCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptCompiler_SetMessageCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptCompiler_SetDebugCallback(ScriptCallback pfCallback, void* pxContext);

// The bytecode machine as the front end uses it (scriptqvm.cpp): the one place that calls into
// the machine, assembler and disassembler.
void ScriptQVM_Init(void);
void ScriptQVM_Exit(void);
void ScriptQVM_SetErrorCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptQVM_SetMessageCallback(ScriptCallback pfCallback, void* pxContext);
void ScriptQVM_SetDebugCallback(ScriptCallback pfCallback, void* pxContext);
int32 ScriptQVM_GetIntArgument(ScriptArgList* ptArgList, int32 nArg);
double ScriptQVM_GetFloatArgument(ScriptArgList* ptArgList, int32 nArg);
char* ScriptQVM_GetStringArgument(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize);
int32 ScriptQVM_GetArgumentLine(ScriptArgList* ptArgList, int32 nArg);
