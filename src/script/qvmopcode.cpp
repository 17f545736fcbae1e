// The one table of the instruction set and the handler table that gives each opcode its
// behaviour per event. The machine fills event 0 (qvmops.cpp), this module event 1, the assembler
// event 2 and the disassembler event 3.
#include "script/qvmopcode.h"

#include <cstdio>

#include "base/error.h"
#include "script/qvm.h"

const QVMOpcodeInfo QVM_atOpcodeInfo[QVM_OPCODE_MAX] = {
#define QVM_OPCODE_INFO(n, name, len, operand) {#name, len, operand},
    QVM_OPCODE_LIST(QVM_OPCODE_INFO)
#undef QVM_OPCODE_INFO
};

QVMOpcodeHandler QVM_apfOpcodeHandler[QVM_OPCODE_MAX][QVM_OPCODE_EVENT_MAX];
int32 QVM_nForeignExecuteHandlers;
// The machine's own execute handlers, as it installed them.
static QVMOpcodeHandler QVM_apfOwnExecute[QVM_OPCODE_MAX];

// Counted once per change of the table, so that the machine tests one number per run.
static void QVM_CountForeignExecuteHandlers(void) {
    QVM_nForeignExecuteHandlers = 0;
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++) {
        if (QVM_apfOpcodeHandler[eOpCode][QVM_OPCODE_EVENT_EXECUTE] != QVM_apfOwnExecute[eOpCode])
            QVM_nForeignExecuteHandlers++;
    }
}

void QVM_SetOpcodeHandler(int32 eOpCode, int32 eEvent, QVMOpcodeHandler pfHandler) {
    QCHECK((eOpCode >= 0) && (eOpCode < QVM_OPCODE_MAX), "(eOpCode >= 0) && (eOpCode < QVM_OPCODE_MAX)");
    QCHECK((eEvent >= 0) && (eEvent < QVM_OPCODE_EVENT_MAX), "(eEvent >= 0) && (eEvent < QVM_OPCODE_EVENT_MAX)");
    QVM_apfOpcodeHandler[eOpCode][eEvent] = pfHandler;
    if (eEvent == QVM_OPCODE_EVENT_EXECUTE) QVM_CountForeignExecuteHandlers();
}

void QVM_SetOwnExecuteHandler(int32 eOpCode, QVMOpcodeHandler pfHandler) {
    QCHECK((eOpCode >= 0) && (eOpCode < QVM_OPCODE_MAX), "(eOpCode >= 0) && (eOpCode < QVM_OPCODE_MAX)");
    QVM_apfOwnExecute[eOpCode] = pfHandler;
    QVM_SetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_EXECUTE, pfHandler);
}

QVMOpcodeHandler QVM_GetOpcodeHandler(int32 eOpCode, int32 eEvent) {
    if (eOpCode < 0 || eOpCode >= QVM_OPCODE_MAX || eEvent < 0 || eEvent >= QVM_OPCODE_EVENT_MAX) return nullptr;
    return QVM_apfOpcodeHandler[eOpCode][eEvent];
}

void QVM_Dispatch(int32 eOpCode, int32 eEvent, void* pxFirst, void* pxSecond) {
    QVMOpcodeHandler pfHandler = QVM_GetOpcodeHandler(eOpCode, eEvent);
    if (pfHandler) {
        pfHandler(pxFirst, pxSecond, eOpCode, eEvent);
    } else if (eEvent == QVM_OPCODE_EVENT_EXECUTE && pxFirst) {
        // An opcode outside the table (or one left without a handler) cannot run.
        QVM_SetError((QVM*)pxFirst, QVM_ERROR_ILLEGAL_INSTRUCTION);
    }
}

const char* QVM_GetMnemonic(int32 eOpCode) {
    if (eOpCode < 0 || eOpCode >= QVM_OPCODE_MAX) return QVM_atOpcodeInfo[QVM_OP_ILLEGAL].zMnemonic;
    return QVM_atOpcodeInfo[eOpCode].zMnemonic;
}

int32 QVM_FindMnemonic(const char* zMnemonic) {
    for (int32 i = 0; i < QVM_OPCODE_MAX; i++) {
        if (strcmp(QVM_atOpcodeInfo[i].zMnemonic, zMnemonic) == 0) return i;
    }
    return -1;
}

void QVM_GetOpcodeName(void* pxOutputContext, void*, int32 eOpCode, int32) {
    QCHECK(pxOutputContext, "pxOutputContext");
    snprintf((char*)pxOutputContext, QVM_MNEMONIC_SIZE, "%s", QVM_GetMnemonic(eOpCode));
}

void QVM_NotImplemented(void*, void*, int32, int32) { Error_FatalExit("Instruction not implemented."); }
