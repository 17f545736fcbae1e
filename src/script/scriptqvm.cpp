// The front end's link to the bytecode machine, assembler and disassembler: starts and ends them
// with the script module and forwards the script callbacks to the assembler and the machine.
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmdisasm.h"
#include "script/scriptinternal.h"

void ScriptQVM_Init(const QVMHost* ptHost) {
    QVM_Init();
    QVM_SetHost(ptHost);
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
    QVM_SetErrorCallback(pfCallback, pxContext);
}
void ScriptQVM_SetMessageCallback(ScriptCallback pfCallback, void* pxContext) {
    QVMAsm_SetMessageCallback(pfCallback, pxContext);
    QVM_SetMessageCallback(pfCallback, pxContext);
}
void ScriptQVM_SetDebugCallback(ScriptCallback pfCallback, void* pxContext) {
    QVMAsm_SetDebugCallback(pfCallback, pxContext);
    QVM_SetDebugCallback(pfCallback, pxContext);
}
