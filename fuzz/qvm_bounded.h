// Shared by the bytecode machine's fuzz targets: a host handler on every opcode that counts the
// instructions run and ends the run with an error past a budget, so no input runs forever.
#pragma once

#include <cstdint>

#include "script/qvm.h"

// The machine's own execute handlers, saved before the bounded one is installed.
inline QVMOpcodeHandler QVMBounded_apfExecute[QVM_OPCODE_MAX];
// Instructions left to the run.
inline int64_t QVMBounded_nBudget;

// Every instruction passes here first: past the budget the run ends with an error.
inline void QVMBounded_Execute(void* pxMachine, void* pxSecond, int32 eOpCode, int32 eEvent) {
    if (--QVMBounded_nBudget < 0) {
        QVM_SetError((QVM*)pxMachine, QVM_ERROR_UNDEFINED);
        return;
    }
    QVMBounded_apfExecute[eOpCode](pxMachine, pxSecond, eOpCode, eEvent);
}

// Saves the machine's handlers (once, after the script module started).
inline void QVMBounded_SaveHandlers(void) {
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++)
        QVMBounded_apfExecute[eOpCode] = QVM_GetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_EXECUTE);
}

// Installs the bounded handler on every opcode, or puts the machine's own back.
inline void QVMBounded_Install(bool isBounded) {
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++)
        QVM_SetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_EXECUTE,
                             isBounded ? QVMBounded_Execute : QVMBounded_apfExecute[eOpCode]);
}
