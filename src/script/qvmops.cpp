// The instruction set's slow paths and execute handlers, and the calls of natives with their lazy
// argument readers. The slow paths take the cases the cores of qvmcore.h leave (other operand types,
// symbols still to be resolved, strings, every failure) on the machine's own fields; the execute
// handlers (event 0 of the handler table) run the cores on the machine, so that a host that calls
// or wraps a handler gets what the execution cycle does. On success an instruction moves nPC past
// itself; on failure it sets the error code and leaves nPC on the instruction.
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "script/qvm.h"
#include "script/qvmcore.h"
#include "script/qvmstack.h"
#include "script/script.h"
#include "script/symbol.h"

// Room for the concatenation of two strings before a larger buffer is allocated.
#define QVM_CONCAT_BUFFER 4096

/*
==============================================================================
PUSHES AND POP
==============================================================================
*/

int32 QVMOps_PushInline(QVM* ptQVM, int32 eOpCode) {
    int32 eType;
    if (eOpCode == QVM_OP_PUSHS) eType = QVM_DATATYPE_STRING;
    else if (eOpCode == QVM_OP_PUSHI) eType = QVM_DATATYPE_IDENTIFIER;
    else Error_FatalExit("Unhandled opcode.");
    // The text must end inside the code.
    const char* zText = (const char*)ptQVM->anInstruction + ptQVM->nPC + 1;
    const char* zEnd = (const char*)memchr(zText, 0, (size_t)(ptQVM->nProgamSize - ptQVM->nPC - 1));
    if (!zEnd) {
        QVM_SetError(ptQVM, QVM_ERROR_OUTSIDE_CODE);
        return 0;
    }
    if (!QVM_PushString(ptQVM, zText, eType)) return 0;
    ptQVM->nPC += (int32)(zEnd - zText) + 2;
    return 1;
}

int32 QVMOps_PushString(QVM* ptQVM, uint32 nIndex, int32 nLength) {
    const char* zText = QVMStringTable_Get(&ptQVM->tStringTable, nIndex);
    if (!zText) {
        QVM_SetError(ptQVM, QVM_ERROR_INDEX_RANGE);
        return 0;
    }
    if (!QVM_PushString(ptQVM, zText, QVM_DATATYPE_STRING)) return 0;
    ptQVM->nPC += nLength;
    return 1;
}

int32 QVMOps_PushIdentifier(QVM* ptQVM, uint32 nIndex, int32 nLength) {
    if (!QVMStack_Resolve(ptQVM, nIndex) || !QVM_PushSymbol(ptQVM, nIndex)) return 0;
    ptQVM->nPC += nLength;
    return 1;
}

int32 QVMOps_Pop(QVM* ptQVM) {
    if (!QVMStack_Pop(ptQVM, nullptr, nullptr, nullptr)) return 0;
    ptQVM->nPC += 1;
    return 1;
}

/*
==============================================================================
OPERATORS AND ASSIGNMENT
==============================================================================
*/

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

// Two numbers of which one is a float: both as floats.
static int QVM_FloatOperation(QVM* ptQVM, int32 eOpCode, float fLeft, float fRight) {
    switch (eOpCode) {
        case QVM_OP_ADD: return QVMStack_PushFloat(ptQVM, fLeft + fRight);
        case QVM_OP_SUB: return QVMStack_PushFloat(ptQVM, fLeft - fRight);
        case QVM_OP_MUL: return QVMStack_PushFloat(ptQVM, fLeft * fRight);
        case QVM_OP_DIV: return QVMStack_PushFloat(ptQVM, fLeft / fRight);  // IEEE: inf or nan, no trap
        case QVM_OP_LAND: return QVMStack_PushInt(ptQVM, fLeft != 0.0f && fRight != 0.0f);
        case QVM_OP_LOR: return QVMStack_PushInt(ptQVM, fLeft != 0.0f || fRight != 0.0f);
        case QVM_OP_EQ: return QVMStack_PushInt(ptQVM, fLeft == fRight);
        case QVM_OP_NE: return QVMStack_PushInt(ptQVM, fLeft != fRight);
        case QVM_OP_LT: return QVMStack_PushInt(ptQVM, fLeft < fRight);
        case QVM_OP_LE: return QVMStack_PushInt(ptQVM, fLeft <= fRight);
        case QVM_OP_GT: return QVMStack_PushInt(ptQVM, fLeft > fRight);
        case QVM_OP_GE: return QVMStack_PushInt(ptQVM, fLeft >= fRight);
        default:  // SHL, SHR, AND, OR, XOR take no floats
            QVM_SetError(ptQVM, QVM_ERROR_ILLEGAL_OPERAND);
            return 0;
    }
}

int32 QVMOps_Binary(QVM* ptQVM, int32 eOpCode) {
    if (eOpCode < QVM_OP_ADD || eOpCode > QVM_OP_GE) {
        QVM_SetError(ptQVM, QVM_ERROR_INTERNAL);
        return 0;
    }
    QVM_SaveStackLevel(ptQVM);
    int32 nLeft, nRight;
    float fLeft, fRight;
    int32 eKind = QVMStack_PopTwoNumbers(ptQVM, &nLeft, &fLeft, &nRight, &fRight);
    int isDone;
    if (eKind == 1) isDone = QVMStack_PushInt(ptQVM, QVM_IntegerOperation(eOpCode, nLeft, nRight));
    else if (eKind == 2) isDone = QVM_FloatOperation(ptQVM, eOpCode, fLeft, fRight);
    else isDone = !ptQVM->eError && QVM_StringOperation(ptQVM, eOpCode);
    if (!isDone) {
        QVM_RestoreStackLevel(ptQVM);
        return 0;
    }
    ptQVM->nPC += 1;
    return 1;
}

int32 QVMOps_Unary(QVM* ptQVM, int32 eOpCode) {
    if (eOpCode < QVM_OP_PLUS || eOpCode > QVM_OP_NOT) {
        QVM_SetError(ptQVM, QVM_ERROR_INTERNAL);
        return 0;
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
        return 0;
    }
    ptQVM->nPC += 1;
    return 1;
}

int32 QVMOps_Assign(QVM* ptQVM) {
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
        return 0;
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
        return 0;
    }
    ptQVM->nPC += 1;
    return 1;
}

/*
==============================================================================
NATIVE CALLS
==============================================================================
*/

ScriptSymbol* QVMOps_PopFunction(QVM* ptQVM) {
    QVM_SaveStackLevel(ptQVM);
    ScriptSymbol* ptFunction = QVMStack_PopSymbol(ptQVM);
    if (!ptFunction) {
        if (!ptQVM->eError) QVM_SetError(ptQVM, QVM_ERROR_NO_FUNCTION);
        QVM_RestoreStackLevel(ptQVM);
        return nullptr;
    }
    if (ptFunction->eKind != SCRIPTSYMBOL_KIND_FUNCTION) {
        QVM_SetError(ptQVM, QVM_ERROR_NOT_FUNCTION);
        QVM_RestoreStackLevel(ptQVM);
        return nullptr;
    }
    return ptFunction;
}

// Runs the code of an argument at nAddress and takes the value it leaves, in eType (1 integer, 2
// float, 3 string) into pxOutput; 1 when a value was taken. The machine's counter and stack
// positions are as before afterwards.
static QVM_INLINE int32 QVM_RunArgument(QVM* ptQVM, uint32 nAddress, void* pxOutput, int32 nOutputSize,
                                        int32 eType) {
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
            // The pop's own core (its stack positions are put back below in any case).
            QVMRegisters tReg;
            QVMRegisters_Load(&tReg, ptQVM);
            if (QVMCore_PopNumber(ptQVM, &tReg, nullptr, &nValue, &fValue)) {
                if (eType == 1) *(int32*)pxOutput = nValue;
                else *(float*)pxOutput = fValue;
                isTaken = 1;
            }
        } else if (eType == 3) {
            int32 nSize;
            const char* zText = QVM_PopString(ptQVM, QVM_DATATYPE_STRING, &nSize);
            if (zText) {
                size_t nCopy = (size_t)nSize - 1;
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

// Whether the argument whose code starts with a push of class eClass (decoded at load) may be read
// without running it: its push is followed by BRK, and the run would push it (no error already
// there, no stop request, the cycle's own cores, room for an item of nWords words).
static QVM_INLINE int QVM_CanRunPush(const QVM* ptQVM, int32 nWords) {
    return ptQVM->eError == QVM_ERROR_NONE && QVM_IsOwnExecuteTable() && !*QVM_tHost.pisBreakRequested &&
           ptQVM->nSP > 0 && ptQVM->nVSP - nWords > 0;
}
static QVM_INLINE int QVM_CanTakeArgument(const QVM* ptQVM, uint8 eClass, int32 nWords) {
    return (eClass & QVM_OPERAND_BEFORE_BRK) && QVM_CanRunPush(ptQVM, nWords);
}

// The commonest argument, one operand push and its BRK (decoded at load), read as a number: its two
// instructions run by their cores here, and the value popped, without entering the cycle. Taken
// only where that is what QVM_RunArgument would do with every core in its common case (the
// cycle's own cores, no stop request or error already there, room for the push, a constant or a
// permanent integer), so that no slow path is needed and no field of the machine changes but the
// stack memory and the stop flag. 0 when it does not apply.
static QVM_INLINE int QVM_TakeOperandArgument(QVM* ptQVM, uint32 nAddress, int32 eType, void* pxOutput) {
    uint8 eClass = ptQVM->anOperandClass[nAddress];
    if (!QVM_CanTakeArgument(ptQVM, eClass, 1)) return 0;
    if (eClass & QVM_OPERAND_FOLDED) {
        // The value as the pop's core takes it from the item the run leaves (which is not written
        // beyond the top: nothing reads it).
        uint32 nOperand = (uint32)ptQVM->anOperand[nAddress];
        float fValue;
        memcpy(&fValue, &nOperand, 4);
        if (!(eClass & QVM_OPERAND_FOLDED_FLOAT)) fValue = (float)(int32)nOperand;
        else nOperand = (uint32)Q_TruncToInt(fValue);
        if (eType == 1) *(int32*)pxOutput = (int32)nOperand;
        else *(float*)pxOutput = fValue;
        ptQVM->isStop = 1;
        return 1;
    }
    QVMRegisters tReg;
    QVMRegisters_Load(&tReg, ptQVM);
    QVMItem tArgument = {QVM_DATATYPE_INT, (uint32)tReg.anOperand[nAddress]};
    if ((eClass & QVM_OPERAND_CLASS_MASK) == QVM_OPERAND_CLASS_STRING) return 0;
    if ((eClass & QVM_OPERAND_CLASS_MASK) != QVM_OPERAND_CLASS_CONSTANT) {
        tArgument.eType = QVM_DATATYPE_SYMBOL;
        if (tArgument.nWord >= tReg.nIdentifiers || !tReg.aptCache[tArgument.nWord] ||
            !QVMCore_IsFastInt(&tReg, tArgument))
            return 0;
    }
    tReg.nPC = (int32)nAddress;
    ptQVM->isStop = 0;
    QVMCore_PushOperand(ptQVM, &tReg, &tArgument);
    QVMCore_Break(ptQVM, &tReg, QVM_OP_BRK);
    int32 nValue;
    float fValue;
    QVMCore_PopNumber(ptQVM, &tReg, &tArgument, &nValue, &fValue);
    if (eType == 1) *(int32*)pxOutput = nValue;
    else *(float*)pxOutput = fValue;
    return 1;
}

// The text argument, a string of the table and its BRK (decoded at load), read as a text: copied
// from the table into zOutput, truncated as QVM_RunArgument truncates it. Taken only where running
// it would push the text (no stop request or error already there, the cycle's own cores, room for
// the item), and then leaves the machine as that run does: the stop flag of its BRK set, the stack
// as it was (the item the run would push and pop lies beyond the top, where nothing reads it, so it
// is not written). 0 when it does not apply.
static QVM_INLINE int QVM_TakeStringArgument(QVM* ptQVM, uint32 nAddress, char* zOutput, int32 nOutputSize) {
    uint8 eClass = ptQVM->anOperandClass[nAddress];
    if ((eClass & QVM_OPERAND_CLASS_MASK) != QVM_OPERAND_CLASS_STRING) return 0;
    uint32 nOperand = (uint32)ptQVM->anOperand[nAddress];
    const char* zText = ptQVM->tStringTable.zBuffer + (nOperand >> QVM_OPERAND_TEXT_SHIFT);
    size_t nLength = nOperand & QVM_OPERAND_TEXT_LENGTH_MAX;
    int32 nWords = (int32)((nLength + 4) / 4);
    // (The class is only ever decoded before a BRK.)
    if (!QVM_CanRunPush(ptQVM, nWords + 1)) return 0;
    ptQVM->isStop = 1;
    size_t nCopy = nLength < (size_t)nOutputSize - 1 ? nLength : (size_t)nOutputSize - 1;
    memcpy(zOutput, zText, nCopy);
    zOutput[nCopy] = 0;
    return 1;
}

// The general route from a sound code address on (inside the code, nesting allowed): a shortcut
// where one applies, else the run. Out of line, so that each reader's own shortcut stays a small
// leaf.
static __attribute__((noinline)) int32 QVM_ReadArgumentAt(QVM* ptQVM, uint32 nAddress, void* pxOutput,
                                                          int32 nOutputSize, int32 eType) {
    if (QVMOps_IsUndecoded(ptQVM, nAddress)) QVMOps_DecodeAt(ptQVM, nAddress);
    if (eType == 3 ? QVM_TakeStringArgument(ptQVM, nAddress, (char*)pxOutput, nOutputSize)
                   : QVM_TakeOperandArgument(ptQVM, nAddress, eType, pxOutput))
        return 1;
    return QVM_RunArgument(ptQVM, nAddress, pxOutput, nOutputSize, eType);
}

// The evaluation behind the readers: their checks, then the general route.
static int32 QVM_EvaluateArgument(void* pxOutput, int32 nOutputSize, ScriptArgList* ptArgList, int32 nArg,
                                            int32 eType) {
    QCHECK(ptArgList->isQVM, "ptArgList->isQVM");
    QCHECK_AS(nArg >= 0 && nArg < ptArgList->nArguments, "nArg < ptArgList->nArguments", "nArg < ptArgList->nArguments");
    QVM* ptQVM = ptArgList->ptQVM;
    if (ptQVM->nNesting >= QVM_MAX_NESTING) {
        QVM_SetError(ptQVM, QVM_ERROR_STACK_OVERFLOW);
        return 0;
    }
    uint32 nAddress = Bytes_Get32(ptArgList->pnArgumentTable + 4 * nArg);
    if (nAddress >= (uint32)ptQVM->nProgamSize) {
        QVM_SetError(ptQVM, QVM_ERROR_OUTSIDE_CODE);
        return 0;
    }
    return QVM_ReadArgumentAt(ptQVM, nAddress, pxOutput, nOutputSize, eType);
}

int32 QVM_GetArgument(void* pxOutput, int32 nOutputSize, ScriptArgList* ptArgList, int32 nArg, int32 eType) {
    return QVM_EvaluateArgument(pxOutput, nOutputSize, ptArgList, nArg, eType);
}

// The code address of argument nArg for the readers' shortcuts: ~0u, which none takes, when it
// lies outside the code or the evaluation would nest too deep (the general route reports those).
// The readers are the front end's, which has checked already that the list is a machine's and has
// argument nArg (Script_GetIntArg, Script_GetStringArg); the general route checks it again.
static QVM_INLINE uint32 QVM_ShortcutAddress(ScriptArgList* ptArgList, int32 nArg) {
    QVM* ptQVM = ptArgList->ptQVM;
    uint32 nAddress = Bytes_Get32(ptArgList->pnArgumentTable + 4 * nArg);
    if (nAddress >= (uint32)ptQVM->nProgamSize || ptQVM->nNesting >= QVM_MAX_NESTING) return ~0u;
    // The shortcuts read the operand tables there: decoded first, as the run would.
    if (QVM_UNLIKELY(QVMOps_IsUndecoded(ptQVM, nAddress))) QVMOps_DecodeAt(ptQVM, nAddress);
    return nAddress;
}

// An integer argument that is a constant or a variable read in place, and its BRK (decoded at
// load), read by the shortest route: the value taken, and the stop flag of its BRK set as the run
// sets it (the pushed and popped item beyond the top is not written: nothing reads it). 0 when it
// does not apply.
static QVM_INLINE int QVM_TakeIntArgument(QVM* ptQVM, uint32 nAddress, int32* pnValue) {
    uint8 eClass = ptQVM->anOperandClass[nAddress];
    uint32 nOperand = (uint32)ptQVM->anOperand[nAddress];
    // The class and the BRK after it in one test.
    uint8 eShape = eClass & (QVM_OPERAND_FOLDED | QVM_OPERAND_FOLDED_FLOAT | QVM_OPERAND_CLASS_MASK | QVM_OPERAND_BEFORE_BRK);
    if (eShape == (QVM_OPERAND_CLASS_CONSTANT | QVM_OPERAND_BEFORE_BRK) ||
        eShape == (QVM_OPERAND_FOLDED | QVM_OPERAND_BEFORE_BRK)) {
        *pnValue = (int32)nOperand;
    } else if (eShape == (QVM_OPERAND_CLASS_IDENTIFIER | QVM_OPERAND_BEFORE_BRK) &&
               nOperand < (uint32)ptQVM->tIdentifierTable.nNextFree && ptQVM->apnDirectInt[nOperand]) {
        memcpy(pnValue, ptQVM->apnDirectInt[nOperand], 4);
    } else {
        return 0;
    }
    if (!QVM_CanRunPush(ptQVM, 1)) return 0;
    ptQVM->isStop = 1;
    return 1;
}

// The integer reader's general route (nAddress as QVM_ShortcutAddress gave it), apart, so that the
// shortcut keeps its value in a register.
static __attribute__((noinline)) int32 QVM_ReadIntArgument(ScriptArgList* ptArgList, int32 nArg, uint32 nAddress) {
    int32 nValue = 0;
    if (nAddress != ~0u ? !QVM_ReadArgumentAt(ptArgList->ptQVM, nAddress, &nValue, sizeof(nValue), 1)
                        : !QVM_EvaluateArgument(&nValue, sizeof(nValue), ptArgList, nArg, 1))
        return 0;
    return nValue;
}

int32 QVM_GetIntArgument(ScriptArgList* ptArgList, int32 nArg) {
    uint32 nAddress = QVM_ShortcutAddress(ptArgList, nArg);
    int32 nValue;
    if (QVM_LIKELY(nAddress != ~0u && QVM_TakeIntArgument(ptArgList->ptQVM, nAddress, &nValue))) return nValue;
    return QVM_ReadIntArgument(ptArgList, nArg, nAddress);
}

// A float argument that is a constant (float or integer) and its BRK, read by the shortest route
// as QVM_TakeIntArgument reads an integer: the value as the pop's core gives it, the stop flag of
// its BRK set. 0 when it does not apply.
static QVM_INLINE int QVM_TakeFloatArgument(QVM* ptQVM, uint32 nAddress, float* pfValue) {
    uint8 eShape = ptQVM->anOperandClass[nAddress] &
                   (QVM_OPERAND_FOLDED | QVM_OPERAND_FOLDED_FLOAT | QVM_OPERAND_CLASS_MASK | QVM_OPERAND_BEFORE_BRK);
    uint32 nOperand = (uint32)ptQVM->anOperand[nAddress];
    if (eShape == (QVM_OPERAND_FOLDED | QVM_OPERAND_FOLDED_FLOAT | QVM_OPERAND_BEFORE_BRK))
        memcpy(pfValue, &nOperand, 4);
    else if (eShape == (QVM_OPERAND_CLASS_CONSTANT | QVM_OPERAND_BEFORE_BRK) ||
             eShape == (QVM_OPERAND_FOLDED | QVM_OPERAND_BEFORE_BRK))
        *pfValue = (float)(int32)nOperand;
    else return 0;
    if (!QVM_CanRunPush(ptQVM, 1)) return 0;
    ptQVM->isStop = 1;
    return 1;
}

double QVM_GetFloatArgument(ScriptArgList* ptArgList, int32 nArg) {
    uint32 nAddress = QVM_ShortcutAddress(ptArgList, nArg);
    float fValue = 0.0f;
    if (QVM_LIKELY(nAddress != ~0u && QVM_TakeFloatArgument(ptArgList->ptQVM, nAddress, &fValue))) return fValue;
    fValue = 0.0f;
    if (nAddress != ~0u ? !QVM_ReadArgumentAt(ptArgList->ptQVM, nAddress, &fValue, sizeof(fValue), 2)
                        : !QVM_EvaluateArgument(&fValue, sizeof(fValue), ptArgList, nArg, 2))
        return 0.0;
    return fValue;
}

char* QVM_GetStringArgument(ScriptArgList* ptArgList, int32 nArg, char* zBuffer, int32 nSize) {
    // nSize > 0: checked by the front end (Script_GetStringArg).
    uint32 nAddress = QVM_ShortcutAddress(ptArgList, nArg);
    if (QVM_LIKELY(nAddress != ~0u && QVM_TakeStringArgument(ptArgList->ptQVM, nAddress, zBuffer, nSize)))
        return zBuffer;
    zBuffer[0] = 0;
    if (nAddress != ~0u) QVM_ReadArgumentAt(ptArgList->ptQVM, nAddress, zBuffer, nSize, 3);
    else QVM_EvaluateArgument(zBuffer, nSize, ptArgList, nArg, 3);
    return zBuffer;
}

int32 QVM_GetArgumentType(ScriptArgList* ptArgList, int32 nArg) {
    QCHECK(ptArgList->isQVM, "ptArgList->isQVM");
    QCHECK_AS(nArg >= 0 && nArg < ptArgList->nArguments, "nArg < ptArgList->nArguments", "nArg < ptArgList->nArguments");
    return 0;
}

/*
==============================================================================
EXECUTE HANDLERS
==============================================================================
*/

// The execute handler of a core (QVM_OpName for QVMCore_Name): the core on registers loaded from the
// machine, stored back afterwards.
#define QVM_HANDLER(Core)                                                 \
    static void QVM_Op##Core(void* pxMachine, void*, int32 eOpCode, int32) { \
        QVM* ptQVM = (QVM*)pxMachine;                                     \
        QVMRegisters tReg;                                                \
        QVMRegisters_Load(&tReg, ptQVM);                                  \
        QVMCore_##Core(ptQVM, &tReg, eOpCode);                            \
        QVM_SAVE_REGISTERS(ptQVM, &tReg);                                 \
    }
// QVM_OpBreak, QVM_OpNop, QVM_OpIllegal, QVM_OpBranch, QVM_OpCall, QVM_OpPush, QVM_OpPushB, QVM_OpPushW,
// QVM_OpPushF, QVM_OpPushInline, QVM_OpPushIndexed, QVM_OpPush0, QVM_OpPush1, QVM_OpPushM, QVM_OpPop,
// QVM_OpBinary, QVM_OpAssign, QVM_OpUnary, QVM_OpBlock.
QVM_HANDLER(Break)
QVM_HANDLER(Nop)
QVM_HANDLER(Illegal)
QVM_HANDLER(Branch)
QVM_HANDLER(Call)
QVM_HANDLER(Push)
QVM_HANDLER(PushB)
QVM_HANDLER(PushW)
QVM_HANDLER(PushF)
QVM_HANDLER(PushInline)
QVM_HANDLER(PushIndexed)
QVM_HANDLER(Push0)
QVM_HANDLER(Push1)
QVM_HANDLER(PushM)
QVM_HANDLER(Pop)
QVM_HANDLER(Binary)
QVM_HANDLER(Assign)
QVM_HANDLER(Unary)
QVM_HANDLER(Block)
#undef QVM_HANDLER

void QVMOps_InitExecuteHandlers(void) {
#define QVM_INSTALL(op, Core) QVM_SetOwnExecuteHandler(QVM_OP_##op, QVM_Op##Core);
    QVM_EXECUTE_LIST(QVM_INSTALL)
#undef QVM_INSTALL
}
