// The instruction set of the QVM machine (event 0 of the handler table) and the calls of natives
// with their lazy argument readers. Each handler runs the instruction at nPC of the machine it is
// given; on success it moves nPC past the instruction, on failure it sets the error code and leaves
// nPC on the instruction. The execution cycle (at the end) has checked that the fixed part of the
// instruction lies inside the code; variable-length operands are checked here. The cycle runs the
// common cases itself and hands every other case to these handlers, which define the behaviour.
// At load the code is decoded once into tables beside it (the image is never written): the
// dispatch kind of every code offset, which names common sequences of instructions that the cycle
// runs as one step, and the values of operand pushes.
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/mem.h"
#include "script/qvm.h"
#include "script/qvmstack.h"
#include "script/script.h"
#include "script/symbol.h"

#define QVM_HANDLER(name) static inline void name(void* pxMachine, void*, [[maybe_unused]] int32 eOpCode, int32)
// Branch hints for the cycle: the general path is the rare one.
#define QVM_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define QVM_CODE(ptQVM) ((ptQVM)->anInstruction + (ptQVM)->nPC)

// Encoded length of each opcode's fixed part (1 for bytes beyond the table), for the one bounds
// test per instruction.
static uint8 QVM_anFixedLength[256];

// Room for the concatenation of two strings before a larger buffer is allocated.
#define QVM_CONCAT_BUFFER 4096

// Dispatch kinds beyond the opcodes: common sequences of instructions run as one step of the cycle
// when all their fast cases apply (otherwise the cycle runs the first instruction alone, as if
// there were no sequence), and the kind of an illegal opcode byte.
// The first four come once per binary operator (kind + op - ADD), so that the operation is known
// where it is computed.
#define QVM_DISPATCH_OPERAND_BINARY 64        // x, op: the top item op x
#define QVM_DISPATCH_TWO_OPERANDS_BINARY 81   // a, b, op: pushes a op b
#define QVM_DISPATCH_BINARY_BRANCH 98         // a, b, op, BF/BT: branches on a op b
#define QVM_DISPATCH_SET 115                  // t, a, b, op, ASSIGN, POP: t = a op b
#define QVM_DISPATCH_ASSIGN_POP 132           // ASSIGN, POP: stores the value, leaves nothing
#define QVM_DISPATCH_PUSH_CALL 133            // PUSHIIx f, CALL: calls the native f
#define QVM_DISPATCH_ILLEGAL 255
// Classes of operand pushes in the machine's operand table.
#define QVM_OPERAND_CLASS_CONSTANT 1
#define QVM_OPERAND_CLASS_IDENTIFIER 2
#define QVM_OPERAND_CLASS_MASK 3
// Added to the class when a BRK follows the push: the whole code of the commonest argument.
#define QVM_OPERAND_BEFORE_BRK 4

// Moves nPC to a target computed in 64 bits; a target outside the code is caught by the cycle,
// one that does not even fit the counter is caught here.
static inline void QVM_Jump(QVM* ptQVM, int64 nTarget) {
    if (nTarget < 0 || nTarget > INT32_MAX) {
        QVM_SetError(ptQVM, QVM_ERROR_OUTSIDE_CODE);
        return;
    }
    ptQVM->nPC = (int32)nTarget;
}

/*
==============================================================================
CONTROL
==============================================================================
*/

// BRK: stops the run (or the argument being evaluated); nPC stays on the BRK.
QVM_HANDLER(QVM_OpBreak) { ((QVM*)pxMachine)->isStop = 1; }

QVM_HANDLER(QVM_OpNop) { ((QVM*)pxMachine)->nPC += 1; }

// RET, JSR, ILLEGAL: not executable.
QVM_HANDLER(QVM_OpIllegal) { QVM_SetError((QVM*)pxMachine, QVM_ERROR_ILLEGAL_INSTRUCTION); }

// BRA, BF, BT: offsets count from the next instruction.
QVM_HANDLER(QVM_OpBranch) {
    QVM* ptQVM = (QVM*)pxMachine;
    int64 nTarget = (int64)ptQVM->nPC + 5 + (int32)QVM_ReadU32(QVM_CODE(ptQVM) + 1);
    if (eOpCode == QVM_OP_BRA) {
        QVM_Jump(ptQVM, nTarget);
        return;
    }
    if (eOpCode != QVM_OP_BF && eOpCode != QVM_OP_BT) {
        QVM_SetError(ptQVM, QVM_ERROR_INTERNAL);
        return;
    }
    int32 nValue;
    float fValue;
    int32 eKind = QVMStack_PopNumber(ptQVM, &nValue, &fValue);
    if (!eKind) {
        if (!ptQVM->eError) QVM_SetError(ptQVM, QVM_ERROR_NOT_NUMBER);
        return;
    }
    int isZero = eKind == 2 ? fValue == 0.0f : nValue == 0;
    if (isZero == (eOpCode == QVM_OP_BF)) QVM_Jump(ptQVM, nTarget);
    else ptQVM->nPC += 5;
}

// BLK: data in the code, skipped.
QVM_HANDLER(QVM_OpBlock) {
    QVM* ptQVM = (QVM*)pxMachine;
    QVM_Jump(ptQVM, (int64)ptQVM->nPC + 5 + QVM_ReadU32(QVM_CODE(ptQVM) + 1));
}

/*
==============================================================================
PUSHES
==============================================================================
*/

// PUSH (i32 integer), PUSHA (u32 address).
QVM_HANDLER(QVM_OpPush) {
    QVM* ptQVM = (QVM*)pxMachine;
    uint32 nWord = QVM_ReadU32(QVM_CODE(ptQVM) + 1);
    int isPushed;
    if (eOpCode == QVM_OP_PUSH) isPushed = QVMStack_PushInt(ptQVM, (int32)nWord);
    else if (eOpCode == QVM_OP_PUSHA) isPushed = QVM_PushAddress(ptQVM, nWord);
    else Error_FatalExit("Internal error.");
    if (isPushed) ptQVM->nPC += 5;
}

QVM_HANDLER(QVM_OpPushB) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (eOpCode != QVM_OP_PUSHB) Error_FatalExit("Internal error.");
    if (QVMStack_PushInt(ptQVM, (int8)QVM_CODE(ptQVM)[1])) ptQVM->nPC += 2;
}

QVM_HANDLER(QVM_OpPushW) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (eOpCode != QVM_OP_PUSHW) Error_FatalExit("Internal error.");
    if (QVMStack_PushInt(ptQVM, (int16)QVM_ReadU16(QVM_CODE(ptQVM) + 1))) ptQVM->nPC += 3;
}

QVM_HANDLER(QVM_OpPushF) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (QVMStack_PushFloat(ptQVM, QVM_ReadF32(QVM_CODE(ptQVM) + 1))) ptQVM->nPC += 5;
}

// PUSHS, PUSHI: text inline in the code, which must end inside the code.
QVM_HANDLER(QVM_OpPushInline) {
    QVM* ptQVM = (QVM*)pxMachine;
    int32 eType;
    if (eOpCode == QVM_OP_PUSHS) eType = QVM_DATATYPE_STRING;
    else if (eOpCode == QVM_OP_PUSHI) eType = QVM_DATATYPE_IDENTIFIER;
    else Error_FatalExit("Unhandled opcode.");
    const char* zText = (const char*)QVM_CODE(ptQVM) + 1;
    const char* zEnd = (const char*)memchr(zText, 0, (size_t)(ptQVM->nProgamSize - ptQVM->nPC - 1));
    if (!zEnd) {
        QVM_SetError(ptQVM, QVM_ERROR_OUTSIDE_CODE);
        return;
    }
    if (QVM_PushString(ptQVM, zText, eType)) ptQVM->nPC += (int32)(zEnd - zText) + 2;
}

// PUSHSI/PUSHSIB/PUSHSIW: a string of the table; PUSHII/PUSHIIB/PUSHIIW: an identifier, resolved now.
QVM_HANDLER(QVM_OpPushIndexed) {
    QVM* ptQVM = (QVM*)pxMachine;
    const uint8* pnCode = QVM_CODE(ptQVM);
    uint32 nIndex;
    int32 nLength;
    switch (eOpCode) {
        case QVM_OP_PUSHSI: case QVM_OP_PUSHII: nIndex = QVM_ReadU32(pnCode + 1); nLength = 5; break;
        case QVM_OP_PUSHSIB: case QVM_OP_PUSHIIB: nIndex = pnCode[1]; nLength = 2; break;
        case QVM_OP_PUSHSIW: case QVM_OP_PUSHIIW: nIndex = QVM_ReadU16(pnCode + 1); nLength = 3; break;
        default: Error_FatalExit("Unhandled opcode.");
    }
    if (eOpCode >= QVM_OP_PUSHSI && eOpCode <= QVM_OP_PUSHSIW) {
        const char* zText = QVMStringTable_Get(&ptQVM->tStringTable, nIndex);
        if (!zText) {
            QVM_SetError(ptQVM, QVM_ERROR_INDEX_RANGE);
            return;
        }
        if (QVM_PushString(ptQVM, zText, QVM_DATATYPE_STRING)) ptQVM->nPC += nLength;
        return;
    }
    if (!QVMStack_Resolve(ptQVM, nIndex)) return;
    if (QVM_PushSymbol(ptQVM, nIndex)) ptQVM->nPC += nLength;
}

QVM_HANDLER(QVM_OpPush0) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (QVMStack_PushInt(ptQVM, 0)) ptQVM->nPC += 1;
}

QVM_HANDLER(QVM_OpPush1) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (QVMStack_PushInt(ptQVM, 1)) ptQVM->nPC += 1;
}

QVM_HANDLER(QVM_OpPushM) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (QVMStack_PushInt(ptQVM, -1)) ptQVM->nPC += 1;
}

QVM_HANDLER(QVM_OpPop) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (QVMStack_Pop(ptQVM, nullptr, nullptr, nullptr)) ptQVM->nPC += 1;
}

/*
==============================================================================
OPERATORS
==============================================================================
*/

// Integer results wrap around on 32 bits; division by zero gives 0 and INT_MIN / -1 gives INT_MIN,
// so no operand can trap.
static inline __attribute__((always_inline)) int32 QVM_IntegerOperation(int32 eOpCode, int32 nLeft, int32 nRight) {
    uint32 uLeft = (uint32)nLeft, uRight = (uint32)nRight;
    switch (eOpCode) {
        case QVM_OP_ADD: return (int32)(uLeft + uRight);
        case QVM_OP_SUB: return (int32)(uLeft - uRight);
        case QVM_OP_MUL: return (int32)(uLeft * uRight);
        case QVM_OP_DIV:
            if (nRight == 0) return 0;
            if (nRight == -1) return (int32)(0u - uLeft);
            return nLeft / nRight;
        case QVM_OP_SHL: return (int32)(uLeft << (nRight & 31));
        case QVM_OP_SHR: return nLeft >> (nRight & 31);  // arithmetic: the sign is kept
        case QVM_OP_AND: return nLeft & nRight;
        case QVM_OP_OR: return nLeft | nRight;
        case QVM_OP_XOR: return nLeft ^ nRight;
        case QVM_OP_LAND: return nLeft != 0 && nRight != 0;
        case QVM_OP_LOR: return nLeft != 0 || nRight != 0;
        case QVM_OP_EQ: return nLeft == nRight;
        case QVM_OP_NE: return nLeft != nRight;
        case QVM_OP_LT: return nLeft < nRight;
        case QVM_OP_LE: return nLeft <= nRight;
        case QVM_OP_GT: return nLeft > nRight;
        default: return nLeft >= nRight;
    }
}

// A comparison result from strcmp-like ordering.
static int32 QVM_Compare(int32 eOpCode, int nOrder) {
    switch (eOpCode) {
        case QVM_OP_EQ: return nOrder == 0;
        case QVM_OP_NE: return nOrder != 0;
        case QVM_OP_LT: return nOrder < 0;
        case QVM_OP_LE: return nOrder <= 0;
        case QVM_OP_GT: return nOrder > 0;
        default: return nOrder >= 0;
    }
}

// Two strings: "+" joins them, the comparisons compare their bytes; anything else is error 6.
static int QVM_StringOperation(QVM* ptQVM, int32 eOpCode) {
    int32 nRight, nLeft;
    const char* zRight = QVM_PopString(ptQVM, QVM_DATATYPE_STRING, &nRight);
    const char* zLeft = zRight ? QVM_PopString(ptQVM, QVM_DATATYPE_STRING, &nLeft) : nullptr;
    if (!zLeft) {
        if (!ptQVM->eError) QVM_SetError(ptQVM, QVM_ERROR_ILLEGAL_OPERAND);
        return 0;
    }
    if (eOpCode == QVM_OP_ADD) {
        char acBuffer[QVM_CONCAT_BUFFER];
        size_t nLengthLeft = (size_t)nLeft - 1, nLengthRight = (size_t)nRight - 1;
        char* zJoined = acBuffer;
        if (nLengthLeft + nLengthRight + 2 > QVM_CONCAT_BUFFER) {
            if (nLengthLeft + nLengthRight + 2 > (size_t)INT32_MAX) {
                QVM_SetError(ptQVM, QVM_ERROR_STACK_OVERFLOW);
                return 0;
            }
            zJoined = (char*)MEM_ALLOC((int32)(nLengthLeft + nLengthRight + 2), 1);
        }
        memcpy(zJoined, zLeft, nLengthLeft);
        memcpy(zJoined + nLengthLeft, zRight, nLengthRight + 1);
        int isPushed = QVM_PushString(ptQVM, zJoined, QVM_DATATYPE_STRING);
        if (zJoined != acBuffer) Mem_Free(zJoined);
        return isPushed;
    }
    if (eOpCode < QVM_OP_EQ || eOpCode > QVM_OP_GE) {
        QVM_SetError(ptQVM, QVM_ERROR_ILLEGAL_OPERAND);
        return 0;
    }
    return QVMStack_PushInt(ptQVM, QVM_Compare(eOpCode, strcmp(zLeft, zRight)));
}

// ADD ... GE: the left operand is the deeper item.
QVM_HANDLER(QVM_OpBinary) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (eOpCode < QVM_OP_ADD || eOpCode > QVM_OP_GE) {
        QVM_SetError(ptQVM, QVM_ERROR_INTERNAL);
        return;
    }
    QVM_SaveStackLevel(ptQVM);
    int32 nLeft, nRight;
    float fLeft, fRight;
    int32 eKind = QVMStack_PopTwoNumbers(ptQVM, &nLeft, &fLeft, &nRight, &fRight);
    int isDone;
    if (eKind == 1) {
        isDone = QVMStack_PushInt(ptQVM, QVM_IntegerOperation(eOpCode, nLeft, nRight));
    } else if (eKind == 2) {
        switch (eOpCode) {
            case QVM_OP_ADD: isDone = QVMStack_PushFloat(ptQVM, fLeft + fRight); break;
            case QVM_OP_SUB: isDone = QVMStack_PushFloat(ptQVM, fLeft - fRight); break;
            case QVM_OP_MUL: isDone = QVMStack_PushFloat(ptQVM, fLeft * fRight); break;
            case QVM_OP_DIV: isDone = QVMStack_PushFloat(ptQVM, fLeft / fRight); break;  // IEEE: inf or nan, no trap
            case QVM_OP_LAND: isDone = QVMStack_PushInt(ptQVM, fLeft != 0.0f && fRight != 0.0f); break;
            case QVM_OP_LOR: isDone = QVMStack_PushInt(ptQVM, fLeft != 0.0f || fRight != 0.0f); break;
            case QVM_OP_EQ: isDone = QVMStack_PushInt(ptQVM, fLeft == fRight); break;
            case QVM_OP_NE: isDone = QVMStack_PushInt(ptQVM, fLeft != fRight); break;
            case QVM_OP_LT: isDone = QVMStack_PushInt(ptQVM, fLeft < fRight); break;
            case QVM_OP_LE: isDone = QVMStack_PushInt(ptQVM, fLeft <= fRight); break;
            case QVM_OP_GT: isDone = QVMStack_PushInt(ptQVM, fLeft > fRight); break;
            case QVM_OP_GE: isDone = QVMStack_PushInt(ptQVM, fLeft >= fRight); break;
            default:  // SHL, SHR, AND, OR, XOR take no floats
                QVM_SetError(ptQVM, QVM_ERROR_ILLEGAL_OPERAND);
                isDone = 0;
                break;
        }
    } else {
        isDone = !ptQVM->eError && QVM_StringOperation(ptQVM, eOpCode);
    }
    if (!isDone) {
        QVM_RestoreStackLevel(ptQVM);
        return;
    }
    ptQVM->nPC += 1;
}

// PLUS, MINUS, INV, NOT.
QVM_HANDLER(QVM_OpUnary) {
    QVM* ptQVM = (QVM*)pxMachine;
    if (eOpCode < QVM_OP_PLUS || eOpCode > QVM_OP_NOT) {
        QVM_SetError(ptQVM, QVM_ERROR_INTERNAL);
        return;
    }
    QVM_SaveStackLevel(ptQVM);
    int32 nValue;
    float fValue;
    int32 eKind = QVMStack_PopNumber(ptQVM, &nValue, &fValue);
    int isDone = 0;
    if (eKind == 1) {
        int32 nResult = eOpCode == QVM_OP_PLUS    ? nValue
                        : eOpCode == QVM_OP_MINUS ? (int32)(0u - (uint32)nValue)
                        : eOpCode == QVM_OP_INV   ? ~nValue
                                                  : nValue == 0;
        isDone = QVMStack_PushInt(ptQVM, nResult);
    } else if (eKind == 2 && (eOpCode == QVM_OP_PLUS || eOpCode == QVM_OP_MINUS)) {
        isDone = QVMStack_PushFloat(ptQVM, eOpCode == QVM_OP_PLUS ? fValue : -fValue);
    } else if (!ptQVM->eError) {
        QVM_SetError(ptQVM, QVM_ERROR_ILLEGAL_OPERAND);
    }
    if (!isDone) {
        QVM_RestoreStackLevel(ptQVM);
        return;
    }
    ptQVM->nPC += 1;
}

// Stores an integer in a variable of 1, 2 or 4 bytes; returns the stored value, sign-extended.
static int32 QVM_StoreInt(ScriptSymbol* ptSymbol, int32 nValue) {
    if (ptSymbol->nSize == 1) {
        int8 n = (int8)nValue;
        memcpy(ptSymbol->pxData, &n, 1);
        return n;
    }
    if (ptSymbol->nSize == 2) {
        int16 n = (int16)nValue;
        memcpy(ptSymbol->pxData, &n, 2);
        return n;
    }
    memcpy(ptSymbol->pxData, &nValue, 4);
    return nValue;
}

// ASSIGN: the target lies below the value; the value as stored stays on the stack.
QVM_HANDLER(QVM_OpAssign) {
    QVM* ptQVM = (QVM*)pxMachine;
    QVM_SaveStackLevel(ptQVM);
    int32 nValue = 0, nText = 0;
    float fValue = 0.0f;
    const char* zText = nullptr;
    int32 eKind = QVMStack_PopNumber(ptQVM, &nValue, &fValue);
    if (!eKind && !ptQVM->eError) zText = QVM_PopString(ptQVM, QVM_DATATYPE_STRING, &nText);
    ScriptSymbol* ptTarget = (eKind || zText) ? QVMStack_PopSymbol(ptQVM) : nullptr;
    if (ptTarget && ptTarget->eKind != SCRIPTSYMBOL_KIND_VARIABLE) {
        QVM_SetError(ptQVM, QVM_ERROR_NOT_VARIABLE);
        QVM_RestoreStackLevel(ptQVM);
        return;
    }
    int isDone = 0;
    if (ptTarget && eKind && ptTarget->eType == SCRIPTSYMBOL_TYPE_INT) {
        isDone = QVMStack_PushInt(ptQVM, QVM_StoreInt(ptTarget, nValue));
    } else if (ptTarget && eKind && ptTarget->eType == SCRIPTSYMBOL_TYPE_FLOAT) {
        double vValue = eKind == 1 ? (double)nValue : (double)fValue;
        memcpy(ptTarget->pxData, &vValue, sizeof(double));
        isDone = QVMStack_PushFloat(ptQVM, (float)vValue);
    } else if (ptTarget && zText && ptTarget->eType == SCRIPTSYMBOL_TYPE_STRING && ptTarget->nSize > 0) {
        char* zBuffer = (char*)ptTarget->pxData;
        size_t nCopy = strlen(zText);
        if (nCopy > (size_t)ptTarget->nSize - 1) nCopy = (size_t)ptTarget->nSize - 1;
        if (zBuffer != zText) memmove(zBuffer, zText, nCopy);
        zBuffer[nCopy] = 0;
        // The value itself stays on the stack (it may be longer than what the buffer kept); when
        // it was the variable itself, its stored text is the value.
        isDone = QVM_PushString(ptQVM, zText, QVM_DATATYPE_STRING);
    } else if (!ptQVM->eError) {
        QVM_SetError(ptQVM, QVM_ERROR_SYNTAX);
    }
    if (!isDone) {
        QVM_RestoreStackLevel(ptQVM);
        return;
    }
    ptQVM->nPC += 1;
}

/*
==============================================================================
NATIVE CALLS
==============================================================================
*/

// CALL n, A0 .. An-1: the function's symbol is on top (pushed before the CALL); each Ai is the
// address of a piece of code that leaves argument i on the stack and ends with BRK.
QVM_HANDLER(QVM_OpCall) {
    QVM* ptQVM = (QVM*)pxMachine;
    const uint8* pnCode = QVM_CODE(ptQVM);
    uint32 nCount = QVM_ReadU32(pnCode + 1);
    // The address table must lie inside the code.
    if (nCount > (uint32)(ptQVM->nProgamSize - ptQVM->nPC - 5) / 4) {
        QVM_SetError(ptQVM, QVM_ERROR_OUTSIDE_CODE);
        return;
    }
    QVM_SaveStackLevel(ptQVM);
    ScriptSymbol* ptFunction = QVMStack_PopSymbol(ptQVM);
    if (!ptFunction) {
        if (!ptQVM->eError) QVM_SetError(ptQVM, QVM_ERROR_NO_FUNCTION);
        QVM_RestoreStackLevel(ptQVM);
        return;
    }
    if (ptFunction->eKind != SCRIPTSYMBOL_KIND_FUNCTION) {
        QVM_SetError(ptQVM, QVM_ERROR_NOT_FUNCTION);
        QVM_RestoreStackLevel(ptQVM);
        return;
    }
    int32 nPC = ptQVM->nPC, nSP = ptQVM->nSP, nVSP = ptQVM->nVSP;
    ScriptArgList tArgList = {};
    tArgList.nArguments = (int32)nCount;
    tArgList.isQVM = 1;
    tArgList.ptQVM = ptQVM;
    tArgList.pnArgumentTable = pnCode + 5;
    ScriptValue tValue = {0, 0.0, ""};
    ScriptValue* ptResult = QVM_tHost.pfCall(ptFunction, &tValue, &tArgList);
    // An argument that failed ends the call without a result.
    if (ptQVM->eError) return;
    ptQVM->isStop = 0;
    ptQVM->nPC = nPC + 5 + 4 * (int32)nCount;
    ptQVM->nSP = nSP;
    ptQVM->nVSP = nVSP;
    if (!ptResult) ptResult = &tValue;
    if (ptFunction->eType == SCRIPTSYMBOL_TYPE_STRING) {
        QVM_PushString(ptQVM, ptResult->zValue ? ptResult->zValue : "", QVM_DATATYPE_STRING);
    } else if (ptFunction->eType == SCRIPTSYMBOL_TYPE_FLOAT) {
        QVMStack_PushFloat(ptQVM, (float)ptResult->vValue);
    } else {
        QVMStack_PushInt(ptQVM, ptResult->nValue);
    }
    // A result that does not fit leaves the error set on the CALL.
    if (ptQVM->eError) ptQVM->nPC = nPC;
}

// A stop request can only be made by code outside the machine: a native (BreakScript) called by
// CALL. Testing it on entry and after every instruction that may have called one is the same as
// testing it before every instruction.
static inline int QVM_IsBreak(void) { return *QVM_tHost.pisBreakRequested; }

// The common argument, one push and a BRK (a constant or a permanent number variable), read
// without running the cycle; the value is the one the cycle would leave. 0 when the argument is
// anything else, or when the cycle could do something else with it (an error or stop request
// already there, no room on the stack, a host's handler).
static inline __attribute__((always_inline)) int QVM_FastArgument(QVM* ptQVM, uint32 nAddress, int32 eType,
                                                                  void* pxOutput) {
    // The push and its BRK, decoded at load (both whole inside the code).
    uint8 eClass = ptQVM->anOperandClass[nAddress];
    if (!(eClass & QVM_OPERAND_BEFORE_BRK)) return 0;
    eClass &= QVM_OPERAND_CLASS_MASK;
    if (ptQVM->eError || ptQVM->nSP <= 0 || ptQVM->nVSP <= 1 || !QVM_IsOwnExecuteTable() || QVM_IsBreak()) return 0;
    // A constant, or an identifier whose symbol is cached.
    int32 nOperand = ptQVM->anOperand[nAddress];
    int32 nValue;
    float fValue;
    if (eClass == QVM_OPERAND_CLASS_CONSTANT) {
        nValue = nOperand;
        fValue = (float)nValue;
    } else if (eClass == QVM_OPERAND_CLASS_IDENTIFIER) {
        uint32 nIndex = (uint32)nOperand;
        if (nIndex >= (uint32)ptQVM->tIdentifierTable.nNextFree) return 0;
        if (const int32* pnDirect = ptQVM->apnDirectInt[nIndex]) {
            // A permanent 32-bit integer variable: its reader gives what its address holds.
            memcpy(&nValue, pnDirect, 4);
            fValue = (float)nValue;
        } else {
            ScriptSymbol* ptSymbol = ptQVM->aptSymbolCache[nIndex];
            if (!ptSymbol || ptSymbol->eKind == SCRIPTSYMBOL_KIND_FUNCTION) return 0;
            if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_INT) {
                nValue = QVMStack_ReadInt(ptSymbol, nullptr);
                fValue = (float)nValue;
            } else if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_FLOAT) {
                ScriptValue tValue;
                const ScriptValue* ptValue = QVMStack_Read(ptSymbol, &tValue);
                fValue = (float)ptValue->vValue;
                nValue = Q_TruncToInt(ptValue->vValue);
            } else {
                return 0;
            }
        }
    } else {
        return 0;
    }
    // The item the push leaves just above the top once the value is taken (the caller's level,
    // restored later, may be above it when argument code popped below its start).
    ptQVM->anOperandStack[ptQVM->nVSP - 1] = (uint32)nOperand;
    ptQVM->anOperandStackDataType[ptQVM->nSP - 1] =
        eClass == QVM_OPERAND_CLASS_CONSTANT ? QVM_DATATYPE_INT : QVM_DATATYPE_SYMBOL;
    ptQVM->isStop = 1;  // as the argument's BRK leaves it
    if (eType == 1) *(int32*)pxOutput = nValue;
    else *(float*)pxOutput = fValue;
    return 1;
}

// The evaluation behind the readers, inlined into each of them.
static inline __attribute__((always_inline)) int32 QVM_EvaluateArgument(void* pxOutput, int32 nOutputSize,
                                                                         ScriptArgList* ptArgList, int32 nArg,
                                                                         int32 eType) {
    QCHECK(ptArgList->isQVM, "ptArgList->isQVM");
    QCHECK(nArg >= 0 && nArg < ptArgList->nArguments, "nArg < ptArgList->nArguments");
    QVM* ptQVM = ptArgList->ptQVM;
    if (ptQVM->nNesting >= QVM_MAX_NESTING) {
        QVM_SetError(ptQVM, QVM_ERROR_STACK_OVERFLOW);
        return 0;
    }
    uint32 nAddress = QVM_ReadU32(ptArgList->pnArgumentTable + 4 * nArg);
    if (nAddress >= (uint32)ptQVM->nProgamSize) {
        QVM_SetError(ptQVM, QVM_ERROR_OUTSIDE_CODE);
        return 0;
    }
    if (eType != 3 && QVM_FastArgument(ptQVM, nAddress, eType, pxOutput)) return 1;
    // Read only now: the machine has just written these fields one by one, and the fast case above
    // needs none of them.
    int32 nPC = ptQVM->nPC, nSP = ptQVM->nSP, nVSP = ptQVM->nVSP;
    ptQVM->nPC = (int32)nAddress;
    ptQVM->nNesting++;
    QVM_Execute(ptQVM);
    ptQVM->nNesting--;
    int32 isTaken = 0;
    if (ptQVM->nSP < nSP && !ptQVM->eError) {
        int32 nValue;
        float fValue;
        if (eType == 1 || eType == 2) {
            int32 eKind = QVMStack_PopNumber(ptQVM, &nValue, &fValue);
            if (eKind) {
                if (eType == 1) *(int32*)pxOutput = nValue;
                else *(float*)pxOutput = fValue;
                isTaken = 1;
            }
        } else if (eType == 3) {
            int32 nSize;
            const char* zText = QVM_PopString(ptQVM, QVM_DATATYPE_STRING, &nSize);
            if (zText) {
                size_t nCopy = strlen(zText);
                if (nCopy > (size_t)nOutputSize - 1) nCopy = (size_t)nOutputSize - 1;
                memcpy(pxOutput, zText, nCopy);
                ((char*)pxOutput)[nCopy] = 0;
                isTaken = 1;
            }
        } else {
            Error_FatalExit("Unknown data type.");
        }
    }
    ptQVM->nPC = nPC;
    ptQVM->nSP = nSP;
    ptQVM->nVSP = nVSP;
    return isTaken;
}

int32 QVM_GetArgument(void* pxOutput, int32 nOutputSize, ScriptArgList* ptArgList, int32 nArg, int32 eType) {
    return QVM_EvaluateArgument(pxOutput, nOutputSize, ptArgList, nArg, eType);
}

static inline __attribute__((always_inline)) int32 QVM_IntArgument(ScriptArgList* ptArgList, int32 nArg) {
    int32 nValue = 0;
    if (!QVM_EvaluateArgument(&nValue, sizeof(nValue), ptArgList, nArg, 1)) return 0;
    return nValue;
}

static inline __attribute__((always_inline)) double QVM_FloatArgument(ScriptArgList* ptArgList, int32 nArg) {
    float fValue = 0.0f;
    if (!QVM_EvaluateArgument(&fValue, sizeof(fValue), ptArgList, nArg, 2)) return 0.0;
    return fValue;
}

char* QVM_GetStringArgument(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize) {
    QCHECK(nSize > 0, "nSize > 0");
    zBuffer[0] = 0;
    QVM_GetArgument(zBuffer, nSize, ptArgList, nArg, 3);
    return zBuffer;
}

int32 QVM_GetIntArgument(ScriptArgList* ptArgList, int32 nArg) { return QVM_IntArgument(ptArgList, nArg); }
double QVM_GetFloatArgument(ScriptArgList* ptArgList, int32 nArg) { return QVM_FloatArgument(ptArgList, nArg); }

int32 QVM_GetArgumentType(ScriptArgList* ptArgList, int32 nArg) {
    QCHECK(ptArgList->isQVM, "ptArgList->isQVM");
    QCHECK(nArg >= 0 && nArg < ptArgList->nArguments, "nArg < ptArgList->nArguments");
    return 0;
}

/*
==============================================================================
HANDLER TABLE
==============================================================================
*/

void QVMOps_InitExecuteHandlers(void) {
    for (int i = 0; i < 256; i++) QVM_anFixedLength[i] = 1;
    for (int i = 0; i < QVM_OPCODE_MAX; i++) QVM_anFixedLength[i] = (uint8)QVM_atOpcodeInfo[i].nLength;
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++) QVM_SetOwnExecuteHandler(eOpCode, QVM_OpIllegal);
    static const struct {
        int32 eFirst, eLast;
        QVMOpcodeHandler pfHandler;
    } atRange[] = {
        {QVM_OP_BRK, QVM_OP_BRK, QVM_OpBreak},
        {QVM_OP_NOP, QVM_OP_NOP, QVM_OpNop},
        {QVM_OP_BRA, QVM_OP_BT, QVM_OpBranch},
        {QVM_OP_CALL, QVM_OP_CALL, QVM_OpCall},
        {QVM_OP_PUSH, QVM_OP_PUSH, QVM_OpPush},
        {QVM_OP_PUSHB, QVM_OP_PUSHB, QVM_OpPushB},
        {QVM_OP_PUSHW, QVM_OP_PUSHW, QVM_OpPushW},
        {QVM_OP_PUSHF, QVM_OP_PUSHF, QVM_OpPushF},
        {QVM_OP_PUSHA, QVM_OP_PUSHA, QVM_OpPush},
        {QVM_OP_PUSHS, QVM_OP_PUSHS, QVM_OpPushInline},
        {QVM_OP_PUSHSI, QVM_OP_PUSHSIW, QVM_OpPushIndexed},
        {QVM_OP_PUSHI, QVM_OP_PUSHI, QVM_OpPushInline},
        {QVM_OP_PUSHII, QVM_OP_PUSHIIW, QVM_OpPushIndexed},
        {QVM_OP_PUSH0, QVM_OP_PUSH0, QVM_OpPush0},
        {QVM_OP_PUSH1, QVM_OP_PUSH1, QVM_OpPush1},
        {QVM_OP_PUSHM, QVM_OP_PUSHM, QVM_OpPushM},
        {QVM_OP_POP, QVM_OP_POP, QVM_OpPop},
        {QVM_OP_ADD, QVM_OP_GE, QVM_OpBinary},
        {QVM_OP_ASSIGN, QVM_OP_ASSIGN, QVM_OpAssign},
        {QVM_OP_PLUS, QVM_OP_NOT, QVM_OpUnary},
        {QVM_OP_BLK, QVM_OP_BLK, QVM_OpBlock},
    };
    for (const auto& tRange : atRange) {
        for (int32 eOpCode = tRange.eFirst; eOpCode <= tRange.eLast; eOpCode++)
            QVM_SetOwnExecuteHandler(eOpCode, tRange.pfHandler);
    }
}

/*
==============================================================================
DISPATCH TABLE
==============================================================================
*/

// The binary operators: (label suffix, opcode name).
#define QVM_BINARY_OPERATORS(X)                                                                       \
    X(add, ADD) X(sub, SUB) X(mul, MUL) X(div, DIV) X(shl, SHL) X(shr, SHR) X(and, AND) X(or, OR) \
    X(xor, XOR) X(land, LAND) X(lor, LOR) X(eq, EQ) X(ne, NE) X(lt, LT) X(le, LE) X(gt, GT) X(ge, GE)

// An operand push of the fused sequences: an integer constant or an identifier.
static inline int QVM_IsOperandPush(uint8 eOpCode) {
    switch (eOpCode) {
        case QVM_OP_PUSH0: case QVM_OP_PUSH1: case QVM_OP_PUSHM: case QVM_OP_PUSHB: case QVM_OP_PUSHW:
        case QVM_OP_PUSH: case QVM_OP_PUSHIIB: case QVM_OP_PUSHIIW: case QVM_OP_PUSHII: return 1;
        default: return 0;
    }
}
static inline int QVM_IsIdentifierPush(uint8 eOpCode) {
    return eOpCode == QVM_OP_PUSHIIB || eOpCode == QVM_OP_PUSHIIW || eOpCode == QVM_OP_PUSHII;
}
static inline int QVM_IsBinaryOperator(uint8 eOpCode) { return eOpCode >= QVM_OP_ADD && eOpCode <= QVM_OP_GE; }

// The kind of every code offset, a jump target or not (a branch may land anywhere). A sequence is
// fused only when every instruction of it lies whole inside the code.
void QVMOps_Predecode(QVM* ptQVM) {
    const uint8* anCode = ptQVM->anInstruction;
    const uint32 nSize = (uint32)ptQVM->nProgamSize;
    for (uint32 nPC = 0; nPC < nSize; nPC++) {
        // The opcodes of up to six instructions from here, as far as they lie inside the code.
        uint8 ae[6];
        uint32 anEnd[6];  // offset past each of them, from here
        int32 n = 0;
        for (uint32 nAt = nPC; n < 6 && nAt < nSize; n++) {
            uint8 eOpCode = anCode[nAt];
            if (eOpCode >= QVM_OPCODE_MAX || nSize - nAt < (uint32)QVM_atOpcodeInfo[eOpCode].nLength) break;
            ae[n] = eOpCode;
            nAt += (uint32)QVM_atOpcodeInfo[eOpCode].nLength;
            anEnd[n] = nAt - nPC;
        }
        uint8 eKind = anCode[nPC] < QVM_OPCODE_MAX ? anCode[nPC] : QVM_DISPATCH_ILLEGAL;
        if (n >= 6 && QVM_IsIdentifierPush(ae[0]) && QVM_IsOperandPush(ae[1]) && QVM_IsOperandPush(ae[2]) &&
            QVM_IsBinaryOperator(ae[3]) && ae[4] == QVM_OP_ASSIGN && ae[5] == QVM_OP_POP)
            eKind = (uint8)(QVM_DISPATCH_SET + ae[3] - QVM_OP_ADD);
        else if (n >= 4 && QVM_IsOperandPush(ae[0]) && QVM_IsOperandPush(ae[1]) && QVM_IsBinaryOperator(ae[2]) &&
                 (ae[3] == QVM_OP_BF || ae[3] == QVM_OP_BT))
            eKind = (uint8)(QVM_DISPATCH_BINARY_BRANCH + ae[2] - QVM_OP_ADD);
        else if (n >= 3 && QVM_IsOperandPush(ae[0]) && QVM_IsOperandPush(ae[1]) && QVM_IsBinaryOperator(ae[2]))
            eKind = (uint8)(QVM_DISPATCH_TWO_OPERANDS_BINARY + ae[2] - QVM_OP_ADD);
        else if (n >= 2 && QVM_IsOperandPush(ae[0]) && QVM_IsBinaryOperator(ae[1]))
            eKind = (uint8)(QVM_DISPATCH_OPERAND_BINARY + ae[1] - QVM_OP_ADD);
        else if (n >= 2 && QVM_IsIdentifierPush(ae[0]) && ae[1] == QVM_OP_CALL)
            eKind = QVM_DISPATCH_PUSH_CALL;
        else if (n >= 2 && ae[0] == QVM_OP_ASSIGN && ae[1] == QVM_OP_POP)
            eKind = QVM_DISPATCH_ASSIGN_POP;
        ptQVM->anDispatch[nPC] = eKind;
        // The bytes of the fused sequence (at most six instructions of at most five bytes).
        int32 nInstructions = eKind == QVM_DISPATCH_ASSIGN_POP || eKind == QVM_DISPATCH_PUSH_CALL ? 2
                              : eKind >= QVM_DISPATCH_SET && eKind < QVM_DISPATCH_ASSIGN_POP           ? 6
                              : eKind >= QVM_DISPATCH_BINARY_BRANCH && eKind < QVM_DISPATCH_SET      ? 4
                              : eKind >= QVM_DISPATCH_TWO_OPERANDS_BINARY && eKind < QVM_DISPATCH_BINARY_BRANCH ? 3
                              : eKind >= QVM_DISPATCH_OPERAND_BINARY && eKind < QVM_DISPATCH_TWO_OPERANDS_BINARY ? 2
                                                                                                       : 0;
        ptQVM->anLength[nPC] = nInstructions ? (uint8)anEnd[nInstructions - 1] : 0;
        if (n >= 1 && QVM_IsOperandPush(ae[0])) {
            const uint8* pnCode = anCode + nPC;
            int32 nValue;
            switch (ae[0]) {
                case QVM_OP_PUSH0: nValue = 0; break;
                case QVM_OP_PUSH1: nValue = 1; break;
                case QVM_OP_PUSHM: nValue = -1; break;
                case QVM_OP_PUSHB: nValue = (int8)pnCode[1]; break;
                case QVM_OP_PUSHW: nValue = (int16)QVM_ReadU16(pnCode + 1); break;
                case QVM_OP_PUSH: nValue = (int32)QVM_ReadU32(pnCode + 1); break;
                case QVM_OP_PUSHIIB: nValue = pnCode[1]; break;
                case QVM_OP_PUSHIIW: nValue = QVM_ReadU16(pnCode + 1); break;
                default: nValue = (int32)QVM_ReadU32(pnCode + 1); break;  // PUSHII
            }
            ptQVM->anOperand[nPC] = nValue;
            ptQVM->anOperandClass[nPC] =
                (uint8)((QVM_IsIdentifierPush(ae[0]) ? QVM_OPERAND_CLASS_IDENTIFIER : QVM_OPERAND_CLASS_CONSTANT) |
                        (n >= 2 && ae[1] == QVM_OP_BRK ? QVM_OPERAND_BEFORE_BRK : 0));
        }
    }
}

/*
==============================================================================
EXECUTION CYCLE
==============================================================================
*/

// Runs one instruction through its built-in handler, called directly so that it is inlined here.
static inline void QVM_ExecuteBuiltin(QVM* ptQVM, uint8 eOpCode) {
    switch (eOpCode) {
#define QVM_CASE(op, handler) \
    case QVM_OP_##op: handler(ptQVM, nullptr, QVM_OP_##op, QVM_OPCODE_EVENT_EXECUTE); break;
        QVM_CASE(BRK, QVM_OpBreak)
        QVM_CASE(NOP, QVM_OpNop)
        QVM_CASE(BRA, QVM_OpBranch)
        QVM_CASE(BF, QVM_OpBranch)
        QVM_CASE(BT, QVM_OpBranch)
        QVM_CASE(CALL, QVM_OpCall)
        QVM_CASE(PUSH, QVM_OpPush)
        QVM_CASE(PUSHB, QVM_OpPushB)
        QVM_CASE(PUSHW, QVM_OpPushW)
        QVM_CASE(PUSHF, QVM_OpPushF)
        QVM_CASE(PUSHA, QVM_OpPush)
        QVM_CASE(PUSHS, QVM_OpPushInline)
        QVM_CASE(PUSHSI, QVM_OpPushIndexed)
        QVM_CASE(PUSHSIB, QVM_OpPushIndexed)
        QVM_CASE(PUSHSIW, QVM_OpPushIndexed)
        QVM_CASE(PUSHI, QVM_OpPushInline)
        QVM_CASE(PUSHII, QVM_OpPushIndexed)
        QVM_CASE(PUSHIIB, QVM_OpPushIndexed)
        QVM_CASE(PUSHIIW, QVM_OpPushIndexed)
        QVM_CASE(PUSH0, QVM_OpPush0)
        QVM_CASE(PUSH1, QVM_OpPush1)
        QVM_CASE(PUSHM, QVM_OpPushM)
        QVM_CASE(POP, QVM_OpPop)
        QVM_CASE(ADD, QVM_OpBinary)
        QVM_CASE(SUB, QVM_OpBinary)
        QVM_CASE(MUL, QVM_OpBinary)
        QVM_CASE(DIV, QVM_OpBinary)
        QVM_CASE(SHL, QVM_OpBinary)
        QVM_CASE(SHR, QVM_OpBinary)
        QVM_CASE(AND, QVM_OpBinary)
        QVM_CASE(OR, QVM_OpBinary)
        QVM_CASE(XOR, QVM_OpBinary)
        QVM_CASE(LAND, QVM_OpBinary)
        QVM_CASE(LOR, QVM_OpBinary)
        QVM_CASE(EQ, QVM_OpBinary)
        QVM_CASE(NE, QVM_OpBinary)
        QVM_CASE(LT, QVM_OpBinary)
        QVM_CASE(LE, QVM_OpBinary)
        QVM_CASE(GT, QVM_OpBinary)
        QVM_CASE(GE, QVM_OpBinary)
        QVM_CASE(ASSIGN, QVM_OpAssign)
        QVM_CASE(PLUS, QVM_OpUnary)
        QVM_CASE(MINUS, QVM_OpUnary)
        QVM_CASE(INV, QVM_OpUnary)
        QVM_CASE(NOT, QVM_OpUnary)
        QVM_CASE(BLK, QVM_OpBlock)
#undef QVM_CASE
        default: QVM_OpIllegal(ptQVM, nullptr, eOpCode, QVM_OPCODE_EVENT_EXECUTE); break;
    }
}


// The integer value of a one-word item, when it is an integer or a permanent (cached) integer
// variable or constant; the reader is not called yet. 0 when the item needs the general path.
static inline ScriptSymbol* QVM_FastIntSymbol(QVM* ptQVM, uint32 nWord) {
    if (nWord >= (uint32)ptQVM->tIdentifierTable.nNextFree) return nullptr;
    ScriptSymbol* ptSymbol = ptQVM->aptSymbolCache[nWord];
    if (!ptSymbol || ptSymbol->eKind == SCRIPTSYMBOL_KIND_FUNCTION || ptSymbol->eType != SCRIPTSYMBOL_TYPE_INT)
        return nullptr;
    return ptSymbol;
}
// Whether a one-word item is an integer, or a permanent integer variable or constant (its value
// not read yet: a reader is called only once both operands are known to take this path).
static inline int QVM_IsFastInt(QVM* ptQVM, uint8 eType, uint32 nWord) {
    if (eType == QVM_DATATYPE_INT) return 1;
    if (eType != QVM_DATATYPE_SYMBOL) return 0;
    return (nWord < (uint32)ptQVM->tIdentifierTable.nNextFree && ptQVM->apnDirectInt[nWord]) ||
           QVM_FastIntSymbol(ptQVM, nWord);
}
static inline int32 QVM_FastIntValue(QVM* ptQVM, uint8 eType, uint32 nWord) {
    if (eType == QVM_DATATYPE_INT) return (int32)nWord;
    if (const int32* pnDirect = ptQVM->apnDirectInt[nWord]) {
        int32 nValue;
        memcpy(&nValue, pnDirect, 4);
        return nValue;
    }
    return QVMStack_ReadInt(ptQVM->aptSymbolCache[nWord], nullptr);
}

// The identifier number of the identifier push at pnCode, decoded at load.
static inline uint32 QVM_IdentifierOperand(const QVM* ptQVM, const uint8* pnCode) {
    return (uint32)ptQVM->anOperand[pnCode - ptQVM->anInstruction];
}

// The value the operand push at pnCode (decoded at load) gives the operator after it: a constant,
// or a permanent 32-bit integer variable read in place (a plain read, so when it is read does not
// matter). 0 when the push or the operator would take another path (an identifier not resolved
// yet, another kind of symbol): the sequence is then not run as one.
static inline __attribute__((always_inline)) int QVM_FusedOperand(const QVM* ptQVM, const uint8* pnCode,
                                                                  int32* pnValue) {
    ptrdiff_t nAt = pnCode - ptQVM->anInstruction;
    int32 nOperand = ptQVM->anOperand[nAt];
    if ((ptQVM->anOperandClass[nAt] & QVM_OPERAND_CLASS_MASK) == QVM_OPERAND_CLASS_CONSTANT) {
        *pnValue = nOperand;
        return 1;
    }
    // A direct address is only ever recorded for a permanent symbol, which is cached as well.
    uint32 nIndex = (uint32)nOperand;
    if (nIndex >= (uint32)ptQVM->tIdentifierTable.nNextFree || !ptQVM->apnDirectInt[nIndex]) return 0;
    memcpy(pnValue, ptQVM->apnDirectInt[nIndex], 4);
    return 1;
}

// The execution cycle. The common cases of the common instructions (integer pushes and
// arithmetic, permanent symbols, branches, integer assignment) run here on the program counter
// and stack positions kept in locals; every other case, and every case that would fail, goes to
// the instruction's handler, which defines the behaviour: both give the same results. Each case
// ends with its own dispatch of the next instruction (a jump through a table of labels, indexed
// by the load-time kind of the offset), which the processor predicts far better than one shared
// jump.
void QVM_Execute(QVM* ptQVM) {
    const uint8* const anCode = ptQVM->anInstruction;
    const uint32 nCodeSize = (uint32)ptQVM->nProgamSize;
    uint32* const anStack = ptQVM->anOperandStack;
    uint8* const anType = ptQVM->anOperandStackDataType;
    const int32 nWords = ptQVM->nStackSize, nEntries = ptQVM->nDataTypeStackSize;
    const uint32 nIdentifiers = (uint32)ptQVM->tIdentifierTable.nNextFree;
    ScriptSymbol* const* const aptCache = ptQVM->aptSymbolCache;
    const uint8* const anLength = ptQVM->anLength;

    // Targets per opcode byte: the fast cases, the general path, and bytes beyond the table. While
    // a host's handler is installed every opcode takes the general path.
    static const void* apxFast[256];
    static const void* apxGeneral[256];
    if (!apxFast[0]) {
        for (int i = 0; i < 256; i++) apxFast[i] = apxGeneral[i] = i < QVM_OPCODE_MAX ? &&general : &&illegal;
        apxFast[QVM_OP_BRK] = &&op_brk;
        apxFast[QVM_OP_NOP] = &&op_nop;
        apxFast[QVM_OP_PUSH0] = &&op_push0;
        apxFast[QVM_OP_PUSH1] = &&op_push1;
        apxFast[QVM_OP_PUSHM] = &&op_pushm;
        apxFast[QVM_OP_PUSHB] = &&op_pushb;
        apxFast[QVM_OP_PUSHW] = &&op_pushw;
        apxFast[QVM_OP_PUSH] = &&op_push;
        apxFast[QVM_OP_PUSHIIB] = &&op_pushiib;
        apxFast[QVM_OP_PUSHIIW] = &&op_pushiiw;
        apxFast[QVM_OP_PUSHII] = &&op_pushii;
        apxFast[QVM_OP_POP] = &&op_pop;
        apxFast[QVM_OP_BRA] = &&op_bra;
        apxFast[QVM_OP_BF] = &&op_bf;
        apxFast[QVM_OP_BT] = &&op_bt;
        apxFast[QVM_OP_ADD] = &&op_add;
        apxFast[QVM_OP_SUB] = &&op_sub;
        apxFast[QVM_OP_MUL] = &&op_mul;
        apxFast[QVM_OP_DIV] = &&op_div;
        apxFast[QVM_OP_SHL] = &&op_shl;
        apxFast[QVM_OP_SHR] = &&op_shr;
        apxFast[QVM_OP_AND] = &&op_and;
        apxFast[QVM_OP_OR] = &&op_or;
        apxFast[QVM_OP_XOR] = &&op_xor;
        apxFast[QVM_OP_LAND] = &&op_land;
        apxFast[QVM_OP_LOR] = &&op_lor;
        apxFast[QVM_OP_EQ] = &&op_eq;
        apxFast[QVM_OP_NE] = &&op_ne;
        apxFast[QVM_OP_LT] = &&op_lt;
        apxFast[QVM_OP_LE] = &&op_le;
        apxFast[QVM_OP_GT] = &&op_gt;
        apxFast[QVM_OP_GE] = &&op_ge;
        apxFast[QVM_OP_ASSIGN] = &&op_assign;
        apxFast[QVM_OP_CALL] = &&op_call;
#define QVM_FUSED_TARGETS(name, op)                                                           \
    apxFast[QVM_DISPATCH_OPERAND_BINARY + QVM_OP_##op - QVM_OP_ADD] = &&fused_operand_binary_##name;           \
    apxFast[QVM_DISPATCH_TWO_OPERANDS_BINARY + QVM_OP_##op - QVM_OP_ADD] = &&fused_two_operands_binary_##name; \
    apxFast[QVM_DISPATCH_BINARY_BRANCH + QVM_OP_##op - QVM_OP_ADD] = &&fused_binary_branch_##name;             \
    apxFast[QVM_DISPATCH_SET + QVM_OP_##op - QVM_OP_ADD] = &&fused_set_##name;
        QVM_BINARY_OPERATORS(QVM_FUSED_TARGETS)
#undef QVM_FUSED_TARGETS
        apxFast[QVM_DISPATCH_ASSIGN_POP] = &&fused_assign_pop;
        apxFast[QVM_DISPATCH_PUSH_CALL] = &&fused_push_call;
    }
    ptQVM->isStop = 0;
    // An error already set (an earlier argument of the same call failed) runs nothing more.
    if (ptQVM->eError != QVM_ERROR_NONE || QVM_IsBreak()) return;
    const int isBuiltin = QVM_IsOwnExecuteTable();
    const void* const* const apxTarget = isBuiltin ? apxFast : apxGeneral;
    // The fast cases dispatch on the load-time kinds (fused sequences included); a host's handler
    // sees every instruction, so then the opcode bytes themselves are dispatched.
    const uint8* const anKind = isBuiltin ? ptQVM->anDispatch : anCode;
    int32 nPC = ptQVM->nPC, nVSP = ptQVM->nVSP, nSP = ptQVM->nSP;
    const uint8* pnCode;
    uint8 eOpCode;
    uint32 nIndex;
    int64 nTarget;
    uint32 nCount;
    ScriptSymbol* ptFunction;

// Room for one more one-word item; the number of items on the stack.
#define QVM_ROOM (nSP > 0 && nVSP > 1)
#define QVM_ITEMS (nEntries - nSP)
#define QVM_PUSH_FAST(word, type)            \
    do {                                     \
        anStack[--nVSP] = (uint32)(word);    \
        anType[--nSP] = (uint8)(type);       \
    } while (0)
// The fixed part of the next instruction must lie inside the code (the handlers of the variable
// forms check the rest themselves).
#define QVM_NEXT()                                                                                    \
    do {                                                                                              \
        if ((uint64)(uint32)nPC + 5 > nCodeSize &&                                                    \
            ((uint32)nPC >= nCodeSize || nCodeSize - (uint32)nPC < QVM_anFixedLength[anCode[nPC]])) \
            goto outside;                                                                             \
        pnCode = anCode + nPC;                                                                        \
        eOpCode = *pnCode;                                                                            \
        goto* apxTarget[anKind[nPC]];                                                                 \
    } while (0)

    QVM_NEXT();

op_brk:
    ptQVM->isStop = 1;
    goto stop;
op_nop:
    nPC += 1;
    QVM_NEXT();
op_push0:
    if (QVM_UNLIKELY(!QVM_ROOM)) goto general;
    QVM_PUSH_FAST(0, QVM_DATATYPE_INT);
    nPC += 1;
    QVM_NEXT();
op_push1:
    if (QVM_UNLIKELY(!QVM_ROOM)) goto general;
    QVM_PUSH_FAST(1, QVM_DATATYPE_INT);
    nPC += 1;
    QVM_NEXT();
op_pushm:
    if (QVM_UNLIKELY(!QVM_ROOM)) goto general;
    QVM_PUSH_FAST(-1, QVM_DATATYPE_INT);
    nPC += 1;
    QVM_NEXT();
op_pushb:
    if (QVM_UNLIKELY(!QVM_ROOM)) goto general;
    QVM_PUSH_FAST((int32)(int8)pnCode[1], QVM_DATATYPE_INT);
    nPC += 2;
    QVM_NEXT();
op_pushw:
    if (QVM_UNLIKELY(!QVM_ROOM)) goto general;
    QVM_PUSH_FAST((int32)(int16)QVM_ReadU16(pnCode + 1), QVM_DATATYPE_INT);
    nPC += 3;
    QVM_NEXT();
op_push:
    if (QVM_UNLIKELY(!QVM_ROOM)) goto general;
    QVM_PUSH_FAST(QVM_ReadU32(pnCode + 1), QVM_DATATYPE_INT);
    nPC += 5;
    QVM_NEXT();
    // The three identifier pushes differ only in the width of their operand. A name that is not
    // in the permanent cache (dynamic, or not yet resolved) takes the general path.
#define QVM_OP_PUSH_IDENTIFIER(xRead, nLength)                                               \
    nIndex = (xRead);                                                                        \
    if (QVM_UNLIKELY(!QVM_ROOM || nIndex >= nIdentifiers || !aptCache[nIndex])) goto general; \
    QVM_PUSH_FAST(nIndex, QVM_DATATYPE_SYMBOL);                                              \
    nPC += (nLength);                                                                        \
    QVM_NEXT();
op_pushiib:
    QVM_OP_PUSH_IDENTIFIER(pnCode[1], 2)
op_pushiiw:
    QVM_OP_PUSH_IDENTIFIER(QVM_ReadU16(pnCode + 1), 3)
op_pushii:
    QVM_OP_PUSH_IDENTIFIER(QVM_ReadU32(pnCode + 1), 5)
#undef QVM_OP_PUSH_IDENTIFIER
op_pop:
    if (QVM_UNLIKELY(QVM_ITEMS < 1 || nVSP >= nWords || QVMStack_IsCounted(anType[nSP]))) goto general;
    nSP++;
    nVSP++;
    nPC += 1;
    QVM_NEXT();
op_bra:
    nTarget = (int64)nPC + 5 + (int32)QVM_ReadU32(pnCode + 1);
    if (QVM_UNLIKELY(nTarget < 0 || nTarget > INT32_MAX)) goto general;
    nPC = (int32)nTarget;
    QVM_NEXT();
op_bf:
op_bt: {
    if (QVM_UNLIKELY(QVM_ITEMS < 1 || nVSP >= nWords || !QVM_IsFastInt(ptQVM, anType[nSP], anStack[nVSP]))) goto general;
    nTarget = (int64)nPC + 5 + (int32)QVM_ReadU32(pnCode + 1);
    if (QVM_UNLIKELY(nTarget < 0 || nTarget > INT32_MAX)) goto general;
    int32 nValue = QVM_FastIntValue(ptQVM, anType[nSP], anStack[nVSP]);
    nSP++;
    nVSP++;
    nPC = ((nValue == 0) == (eOpCode == QVM_OP_BF)) ? (int32)nTarget : nPC + 5;
    QVM_NEXT();
}
// Two integer operands (or permanent integer symbols): one label per operator, so that the
// operation is known where it is computed.
#define QVM_BINARY_CASE(label, op)                                                                    \
    label : {                                                                                         \
        if (QVM_UNLIKELY(QVM_ITEMS < 2 || nVSP + 2 > nWords)) goto general;                                         \
        uint8 eRight = anType[nSP], eLeft = anType[nSP + 1];                                          \
        uint32 nRight = anStack[nVSP], nLeft = anStack[nVSP + 1];                                     \
        if (QVM_UNLIKELY(!QVM_IsFastInt(ptQVM, eRight, nRight) || !QVM_IsFastInt(ptQVM, eLeft, nLeft))) goto general; \
        /* Right first, as the general path reads them. */                                          \
        int32 nRightValue = QVM_FastIntValue(ptQVM, eRight, nRight);                                  \
        int32 nLeftValue = QVM_FastIntValue(ptQVM, eLeft, nLeft);                                     \
        nSP += 1;                                                                                     \
        nVSP += 1;                                                                                    \
        anStack[nVSP] = (uint32)QVM_IntegerOperation(op, nLeftValue, nRightValue);                    \
        anType[nSP] = QVM_DATATYPE_INT;                                                               \
        nPC += 1;                                                                                     \
        QVM_NEXT();                                                                                   \
    }
    QVM_BINARY_CASE(op_add, QVM_OP_ADD)
    QVM_BINARY_CASE(op_sub, QVM_OP_SUB)
    QVM_BINARY_CASE(op_mul, QVM_OP_MUL)
    QVM_BINARY_CASE(op_div, QVM_OP_DIV)
    QVM_BINARY_CASE(op_shl, QVM_OP_SHL)
    QVM_BINARY_CASE(op_shr, QVM_OP_SHR)
    QVM_BINARY_CASE(op_and, QVM_OP_AND)
    QVM_BINARY_CASE(op_or, QVM_OP_OR)
    QVM_BINARY_CASE(op_xor, QVM_OP_XOR)
    QVM_BINARY_CASE(op_land, QVM_OP_LAND)
    QVM_BINARY_CASE(op_lor, QVM_OP_LOR)
    QVM_BINARY_CASE(op_eq, QVM_OP_EQ)
    QVM_BINARY_CASE(op_ne, QVM_OP_NE)
    QVM_BINARY_CASE(op_lt, QVM_OP_LT)
    QVM_BINARY_CASE(op_le, QVM_OP_LE)
    QVM_BINARY_CASE(op_gt, QVM_OP_GT)
    QVM_BINARY_CASE(op_ge, QVM_OP_GE)
#undef QVM_BINARY_CASE
op_assign: {
    // An integer value into a permanent integer variable.
    if (QVM_UNLIKELY(QVM_ITEMS < 2 || nVSP + 2 > nWords)) goto general;
    uint8 eValue = anType[nSP];
    uint32 nValue = anStack[nVSP], nTargetSymbol = anStack[nVSP + 1];
    if (QVM_UNLIKELY(anType[nSP + 1] != QVM_DATATYPE_SYMBOL || nTargetSymbol >= nIdentifiers || !QVM_IsFastInt(ptQVM, eValue, nValue)))
        goto general;
    ScriptSymbol* ptTarget = aptCache[nTargetSymbol];
    if (QVM_UNLIKELY(!ptTarget || ptTarget->eKind != SCRIPTSYMBOL_KIND_VARIABLE || ptTarget->eType != SCRIPTSYMBOL_TYPE_INT))
        goto general;
    int32 nStored = QVM_FastIntValue(ptQVM, eValue, nValue);
    if (int32* pnDirect = ptQVM->apnDirectInt[nTargetSymbol]) memcpy(pnDirect, &nStored, 4);
    else nStored = QVM_StoreInt(ptTarget, nStored);
    nSP += 1;
    nVSP += 1;
    anStack[nVSP] = (uint32)nStored;
    anType[nSP] = QVM_DATATYPE_INT;
    nPC += 1;
    QVM_NEXT();
}
op_call:
    // A permanent native on top: called here as QVM_OpCall does, without its failure paths.
    nCount = QVM_ReadU32(pnCode + 1);
    if (QVM_UNLIKELY(nCount > (nCodeSize - (uint32)nPC - 5) / 4)) goto general;
    if (QVM_UNLIKELY(QVM_ITEMS < 1 || nVSP >= nWords || anType[nSP] != QVM_DATATYPE_SYMBOL)) goto general;
    nIndex = anStack[nVSP];
    if (QVM_UNLIKELY(nIndex >= nIdentifiers || !aptCache[nIndex] || aptCache[nIndex]->eKind != SCRIPTSYMBOL_KIND_FUNCTION))
        goto general;
    ptFunction = aptCache[nIndex];
    // The function's item is popped first: the native and its arguments see the stack below it.
    nSP += 1;
    nVSP += 1;
call_native: {
    // The native may run argument code, which works on the machine's own fields.
    ptQVM->nPC = nPC;
    ptQVM->nSP = nSP;
    ptQVM->nVSP = nVSP;
    ScriptArgList tArgList = {};
    tArgList.nArguments = (int32)nCount;
    tArgList.isQVM = 1;
    tArgList.ptQVM = ptQVM;
    tArgList.pnArgumentTable = pnCode + 5;
    ScriptValue tValue = {0, 0.0, ""};
    ScriptValue* ptResult = QVM_tHost.pfCall(ptFunction, &tValue, &tArgList);
    if (ptQVM->eError != QVM_ERROR_NONE) {
        // An argument that failed ends the call without a result.
        nPC = ptQVM->nPC;
        nVSP = ptQVM->nVSP;
        nSP = ptQVM->nSP;
        goto stop;
    }
    ptQVM->isStop = 0;
    ptQVM->nPC = nPC + 5 + 4 * (int32)nCount;
    ptQVM->nSP = nSP;
    ptQVM->nVSP = nVSP;
    if (!ptResult) ptResult = &tValue;
    if (ptFunction->eType == SCRIPTSYMBOL_TYPE_STRING)
        QVM_PushString(ptQVM, ptResult->zValue ? ptResult->zValue : "", QVM_DATATYPE_STRING);
    else if (ptFunction->eType == SCRIPTSYMBOL_TYPE_FLOAT)
        QVMStack_PushFloat(ptQVM, (float)ptResult->vValue);
    else
        QVMStack_PushInt(ptQVM, ptResult->nValue);
    if (ptQVM->eError != QVM_ERROR_NONE) ptQVM->nPC = nPC;  // a result that does not fit
    nPC = ptQVM->nPC;
    nVSP = ptQVM->nVSP;
    nSP = ptQVM->nSP;
    if (ptQVM->eError != QVM_ERROR_NONE || QVM_IsBreak()) goto stop;
    QVM_NEXT();
}
// Fused sequences. Each first checks that every instruction of it would take its fast case
// above (room on the stack for its pushes, integer operands that are constants or permanent 32-bit
// variables read in place, a branch target that fits the counter); then none of them can fail, and
// the sequence leaves the machine exactly as they would one after the other: nPC, the stored
// variable, and every stack word and type they would write, the ones left above the top included
// (argument code may pop below its own start, and the caller's level, restored afterwards, then
// shows them again). Otherwise the first instruction runs alone, by its own case, and the cycle
// goes on at the next one, so a failure is found at the same instruction.
#define QVM_ALONE() goto* apxFast[eOpCode]
// Writes the item an operand push at pn would leave nAbove entries above the current top.
#define QVM_PUT_OPERAND(pn, nAbove)                                                                  \
    do {                                                                                             \
        ptrdiff_t nAt = (pn) - anCode;                                                               \
        anStack[nVSP - (nAbove)] = (uint32)ptQVM->anOperand[nAt];                                    \
        anType[nSP - (nAbove)] = (ptQVM->anOperandClass[nAt] & QVM_OPERAND_CLASS_MASK) == QVM_OPERAND_CLASS_CONSTANT \
                                     ? QVM_DATATYPE_INT                                              \
                                     : QVM_DATATYPE_SYMBOL;                                          \
    } while (0)
#define QVM_FUSED_CASES(name, op)                                                                     \
    fused_operand_binary_##name : {                                                                   \
        /* x, op: the push needs room; the operator two items (the top one a fast integer) and x. */ \
        int32 nRight;                                                                                 \
        if (!QVM_ROOM || QVM_ITEMS < 1 || nVSP >= nWords || !QVM_FusedOperand(ptQVM, pnCode, &nRight)) \
            QVM_ALONE();                                                                              \
        uint8 eLeft = anType[nSP];                                                                    \
        uint32 nLeft = anStack[nVSP];                                                                 \
        if (QVM_UNLIKELY(!QVM_IsFastInt(ptQVM, eLeft, nLeft))) QVM_ALONE();                                         \
        /* x is a plain value, so reading the left one (maybe through its reader) last keeps the     \
           order. */                                                                                  \
        QVM_PUT_OPERAND(pnCode, 1);                                                                   \
        anStack[nVSP] = (uint32)QVM_IntegerOperation(QVM_OP_##op, QVM_FastIntValue(ptQVM, eLeft, nLeft), nRight); \
        anType[nSP] = QVM_DATATYPE_INT;                                                               \
        nPC += anLength[nPC];                                                                         \
        QVM_NEXT();                                                                                   \
    }                                                                                                 \
    fused_two_operands_binary_##name : {                                                              \
        /* a, b, op: room for two pushes; the operator then has its two fast integers. */            \
        int32 nLeft, nRight;                                                                          \
        if (QVM_UNLIKELY(nSP <= 1 || nVSP <= 2 || !QVM_FusedOperand(ptQVM, pnCode, &nLeft))) QVM_ALONE();           \
        const uint8* pnRight = pnCode + QVM_anFixedLength[eOpCode];                                   \
        if (QVM_UNLIKELY(!QVM_FusedOperand(ptQVM, pnRight, &nRight))) QVM_ALONE();                                  \
        QVM_PUT_OPERAND(pnRight, 2);                                                                  \
        QVM_PUSH_FAST(QVM_IntegerOperation(QVM_OP_##op, nLeft, nRight), QVM_DATATYPE_INT);            \
        nPC += anLength[nPC];                                                                         \
        QVM_NEXT();                                                                                   \
    }                                                                                                 \
    fused_binary_branch_##name : {                                                                    \
        /* a, b, op, BF/BT: as above, then the branch pops the integer result again. */              \
        int32 nLeft, nRight;                                                                          \
        if (QVM_UNLIKELY(nSP <= 1 || nVSP <= 2 || !QVM_FusedOperand(ptQVM, pnCode, &nLeft))) QVM_ALONE();           \
        const uint8* pnRight = pnCode + QVM_anFixedLength[eOpCode];                                   \
        if (QVM_UNLIKELY(!QVM_FusedOperand(ptQVM, pnRight, &nRight))) QVM_ALONE();                                  \
        /* The counter moves by the load-time length (the next one depends on nothing else). */  \
        int32 nBranch = nPC + anLength[nPC] - 5;                                                      \
        const uint8* pnBranch = anCode + nBranch;                                                     \
        nTarget = (int64)nBranch + 5 + (int32)QVM_ReadU32(pnBranch + 1);                              \
        if (QVM_UNLIKELY(nTarget < 0 || nTarget > INT32_MAX)) QVM_ALONE();                                          \
        int32 nValue = QVM_IntegerOperation(QVM_OP_##op, nLeft, nRight);                              \
        QVM_PUT_OPERAND(pnRight, 2);                                                                  \
        anStack[nVSP - 1] = (uint32)nValue;                                                           \
        anType[nSP - 1] = QVM_DATATYPE_INT;                                                           \
        /* Two dispatches: a branch the processor predicts, not a value waiting on the operands. */ \
        if ((nValue == 0) == (*pnBranch == QVM_OP_BF)) {                                              \
            nPC = (int32)nTarget;                                                                     \
            QVM_NEXT();                                                                               \
        }                                                                                             \
        nPC = nBranch + 5;                                                                            \
        QVM_NEXT();                                                                                   \
    }                                                                                                 \
    fused_set_##name : {                                                                              \
        /* t, a, b, op, ASSIGN, POP: room for three pushes; t a permanent 32-bit integer variable    \
           (the only kind with a direct address), written in place after a and b were read. */       \
        int32 nLeft, nRight;                                                                          \
        if (QVM_UNLIKELY(nSP <= 2 || nVSP <= 3)) QVM_ALONE();                                                       \
        nIndex = QVM_IdentifierOperand(ptQVM, pnCode);                                                \
        if (QVM_UNLIKELY(nIndex >= nIdentifiers || !ptQVM->apnDirectInt[nIndex])) QVM_ALONE();                      \
        const uint8* pnLeft = pnCode + QVM_anFixedLength[eOpCode];                                    \
        if (QVM_UNLIKELY(!QVM_FusedOperand(ptQVM, pnLeft, &nLeft))) QVM_ALONE();                                    \
        const uint8* pnRight = pnLeft + QVM_anFixedLength[*pnLeft];                                   \
        if (QVM_UNLIKELY(!QVM_FusedOperand(ptQVM, pnRight, &nRight))) QVM_ALONE();                                  \
        int32 nValue = QVM_IntegerOperation(QVM_OP_##op, nLeft, nRight);                              \
        memcpy(ptQVM->apnDirectInt[nIndex], &nValue, 4);                                              \
        /* The assignment's result where t was, the operation's where a was, b above them. */        \
        anStack[nVSP - 1] = (uint32)nValue;                                                           \
        anType[nSP - 1] = QVM_DATATYPE_INT;                                                           \
        anStack[nVSP - 2] = (uint32)nValue;                                                           \
        anType[nSP - 2] = QVM_DATATYPE_INT;                                                           \
        QVM_PUT_OPERAND(pnRight, 3);                                                                  \
        nPC += anLength[nPC];                                                                         \
        QVM_NEXT();                                                                                   \
    }
    QVM_BINARY_OPERATORS(QVM_FUSED_CASES)
#undef QVM_FUSED_CASES
fused_push_call:
    // PUSHIIx f, CALL: the push needs room and a cached symbol; the CALL then finds it on top, and
    // needs a native and its address table inside the code. The push and the CALL's pop of the
    // item cancel out, so the call is made at the CALL on the stack as it was (f's item left
    // just above the top, as the pop leaves it).
    nIndex = QVM_IdentifierOperand(ptQVM, pnCode);
    if (QVM_UNLIKELY(!QVM_ROOM || nIndex >= nIdentifiers || !aptCache[nIndex] || aptCache[nIndex]->eKind != SCRIPTSYMBOL_KIND_FUNCTION))
        QVM_ALONE();
    nCount = QVM_ReadU32(pnCode + QVM_anFixedLength[eOpCode] + 1);
    if (QVM_UNLIKELY(nCount > (nCodeSize - (uint32)nPC - QVM_anFixedLength[eOpCode] - 5) / 4)) QVM_ALONE();
    ptFunction = aptCache[nIndex];
    anStack[nVSP - 1] = nIndex;
    anType[nSP - 1] = QVM_DATATYPE_SYMBOL;
    nPC += anLength[nPC] - 5;  // past the push, to the CALL
    pnCode = anCode + nPC;
    goto call_native;
fused_assign_pop: {
    // ASSIGN, POP: the assignment's fast case; the POP then finds the integer it left.
    if (QVM_UNLIKELY(QVM_ITEMS < 2 || nVSP + 2 > nWords)) QVM_ALONE();
    uint8 eValue = anType[nSP];
    uint32 nValue = anStack[nVSP], nTargetSymbol = anStack[nVSP + 1];
    if (QVM_UNLIKELY(anType[nSP + 1] != QVM_DATATYPE_SYMBOL || nTargetSymbol >= nIdentifiers || !QVM_IsFastInt(ptQVM, eValue, nValue)))
        QVM_ALONE();
    ScriptSymbol* ptTarget = aptCache[nTargetSymbol];
    if (QVM_UNLIKELY(!ptTarget || ptTarget->eKind != SCRIPTSYMBOL_KIND_VARIABLE || ptTarget->eType != SCRIPTSYMBOL_TYPE_INT))
        QVM_ALONE();
    int32 nStored = QVM_FastIntValue(ptQVM, eValue, nValue);
    if (int32* pnDirect = ptQVM->apnDirectInt[nTargetSymbol]) memcpy(pnDirect, &nStored, 4);
    else nStored = QVM_StoreInt(ptTarget, nStored);
    // The stored value where the target was, popped.
    anStack[nVSP + 1] = (uint32)nStored;
    anType[nSP + 1] = QVM_DATATYPE_INT;
    nSP += 2;
    nVSP += 2;
    nPC += 2;
    QVM_NEXT();
}
#undef QVM_PUT_OPERAND
#undef QVM_ALONE
general:
    // The instruction's handler on the machine's own fields.
    ptQVM->nPC = nPC;
    ptQVM->nVSP = nVSP;
    ptQVM->nSP = nSP;
    if (isBuiltin) QVM_ExecuteBuiltin(ptQVM, eOpCode);
    else QVM_Dispatch(eOpCode, QVM_OPCODE_EVENT_EXECUTE, ptQVM, nullptr);
    nPC = ptQVM->nPC;
    nVSP = ptQVM->nVSP;
    nSP = ptQVM->nSP;
    if (ptQVM->isStop || ptQVM->eError != QVM_ERROR_NONE) goto stop;
    if ((eOpCode == QVM_OP_CALL || !isBuiltin) && QVM_IsBreak()) goto stop;
    QVM_NEXT();
illegal:
    ptQVM->nPC = nPC;
    QVM_SetError(ptQVM, QVM_ERROR_ILLEGAL_INSTRUCTION);
    goto stop;
outside:
    ptQVM->nPC = nPC;
    QVM_SetError(ptQVM, QVM_ERROR_OUTSIDE_CODE);
stop:
#undef QVM_NEXT
#undef QVM_PUSH_FAST
#undef QVM_ITEMS
#undef QVM_ROOM
    ptQVM->nPC = nPC;
    ptQVM->nVSP = nVSP;
    ptQVM->nSP = nSP;
}
