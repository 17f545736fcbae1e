// The front end's link to the bytecode machine, assembler and disassembler: starts and ends them
// with the script module, forwards the script callbacks to the assembler, and reads the arguments
// of natives called from bytecode through the machine.
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmdisasm.h"
#include "script/scriptinternal.h"

void ScriptQVM_Init(void) {
    QVM_Init();
    QVMAsm_Init();
    QVMDisasm_Init();
}

void ScriptQVM_Exit(void) {
    QVMDisasm_Exit();
    QVMAsm_Exit();
    QVM_Exit();
}

void ScriptQVM_SetErrorCallback(ScriptCallback pfCallback, void* pxContext) {
    QVMAsm_SetErrorCallback(pfCallback, pxContext);
}
void ScriptQVM_SetMessageCallback(ScriptCallback pfCallback, void* pxContext) {
    QVMAsm_SetMessageCallback(pfCallback, pxContext);
}
void ScriptQVM_SetDebugCallback(ScriptCallback pfCallback, void* pxContext) {
    QVMAsm_SetDebugCallback(pfCallback, pxContext);
}

// The readers of int, float and string arguments are the machine's own (qvmops.cpp).
// A bytecode argument carries no source line.
int32 ScriptQVM_GetArgumentLine(ScriptArgList* ptArgList, int32 nArg) { return QVM_GetArgumentType(ptArgList, nArg); }
