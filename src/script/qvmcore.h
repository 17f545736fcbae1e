// The instruction set of the QVM machine, each instruction's effect written once: an inline core
// per opcode (or family of opcodes) that works on the execution cycle's registers, the program
// counter and stack positions kept in locals. The execution cycle (qvmcycle.cpp) calls the core from
// its case of each opcode, with the opcode a constant, and the opcode's execute handler in the table
// (qvmops.cpp) calls the same core on registers loaded from the machine; so both run the same code.
// A core runs the common case inline and hands every other case to an out-of-line slow path that
// works on the machine's own fields (qvmops.cpp), between QVM_SAVE_REGISTERS and
// QVM_RESTORE_REGISTERS, as Lua's lvm.c calls its slow paths under Protect().
// A core returns 1 when the run goes on at the new nPC, 0 when it stops: an error is set (nPC left
// on the instruction) or BRK set the stop flag. On return the registers hold the machine's state.
// Not for use outside the machine's modules.
#pragma once

#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "script/qvm.h"
#include "script/qvmstack.h"
#include "script/script.h"
#include "script/symbol.h"

#if defined(__OPTIMIZE__)
#define QVM_INLINE inline __attribute__((always_inline))
#else
// Unoptimised, every core inlined would keep its own locals in the cycle's frame, and arguments
// nest the cycle QVM_MAX_NESTING deep: the cores stay functions there.
#define QVM_INLINE inline
#endif
// Branch hints: the slow paths are the rare ones.
#define QVM_LIKELY(x) __builtin_expect(!!(x), 1)
#define QVM_UNLIKELY(x) __builtin_expect(!!(x), 0)

// Which core runs each opcode: X(opcode, core), in opcode order. The core of X(op, Name) is
// QVMCore_Name, its execute handler QVM_OpName.
#define QVM_EXECUTE_LIST(X)                                                                                 \
    X(BRK, Break) X(NOP, Nop) X(RET, Illegal) X(BRA, Branch) X(BF, Branch) X(BT, Branch) X(JSR, Illegal)    \
    X(CALL, Call) X(PUSH, Push) X(PUSHB, PushB) X(PUSHW, PushW) X(PUSHF, PushF) X(PUSHA, Push)              \
    X(PUSHS, PushInline) X(PUSHSI, PushIndexed) X(PUSHSIB, PushIndexed) X(PUSHSIW, PushIndexed)              \
    X(PUSHI, PushInline) X(PUSHII, PushIndexed) X(PUSHIIB, PushIndexed) X(PUSHIIW, PushIndexed)              \
    X(PUSH0, Push0) X(PUSH1, Push1) X(PUSHM, PushM) X(POP, Pop) X(ADD, Binary) X(SUB, Binary)               \
    X(MUL, Binary) X(DIV, Binary) X(SHL, Binary) X(SHR, Binary) X(AND, Binary) X(OR, Binary) X(XOR, Binary) \
    X(LAND, Binary) X(LOR, Binary) X(EQ, Binary) X(NE, Binary) X(LT, Binary) X(LE, Binary) X(GT, Binary)    \
    X(GE, Binary) X(ASSIGN, Assign) X(PLUS, Unary) X(MINUS, Unary) X(INV, Unary) X(NOT, Unary)              \
    X(BLK, Block) X(ILLEGAL, Illegal)

constexpr int32 QVM_anExecuteOpcode[] = {
#define QVM_EXECUTE_OPCODE(op, Core) QVM_OP_##op,
    QVM_EXECUTE_LIST(QVM_EXECUTE_OPCODE)
#undef QVM_EXECUTE_OPCODE
};
static_assert(sizeof(QVM_anExecuteOpcode) / sizeof(QVM_anExecuteOpcode[0]) == QVM_OPCODE_MAX &&
                  QVM_IsNumberedInOrder(QVM_anExecuteOpcode, QVM_OPCODE_MAX),
              "the execute list names every opcode once, in order");

// Classes of the operand pushes decoded at load (QVMOps_Predecode) into the machine's operand
// tables: a push of an integer constant, of an identifier or of a table string, whether a BRK follows it (the whole
// code of the commonest argument), and its length in bytes.
#define QVM_OPERAND_CLASS_CONSTANT 1
#define QVM_OPERAND_CLASS_IDENTIFIER 2
// A string of the table before its BRK: the operand is its text's offset in the text area shifted
// by QVM_OPERAND_TEXT_SHIFT, over its length (the text's length is known at load, so no read
// measures it). Only a text whose offset and length fit is decoded so.
#define QVM_OPERAND_CLASS_STRING 3
#define QVM_OPERAND_TEXT_SHIFT 8
#define QVM_OPERAND_TEXT_LENGTH_MAX 255u
#define QVM_OPERAND_TEXT_OFFSET_MAX 0x7fffffu
#define QVM_OPERAND_CLASS_MASK 3
// A number argument folded at load, a constant before its BRK or a constant, MINUS and BRK: a flag
// beside class 0, so that no reader of the classes above takes it for one of them; the operand is
// the value the run leaves, a float's bits with QVM_OPERAND_FOLDED_FLOAT, else an integer.
#define QVM_OPERAND_FOLDED 0x80
#define QVM_OPERAND_FOLDED_FLOAT 0x08
#define QVM_OPERAND_BEFORE_BRK 4
#define QVM_OPERAND_LENGTH_SHIFT 4

// The machine's state as the cores work on it. The moving part is the machine's nPC, nVSP and nSP;
// the fixed part is copied once per run, so that no store through the stacks makes it reread.
struct QVMRegisters {
    // 64 bits wide, though the machine's fields are 32: they index the stacks and the code on every
    // instruction, and so need no widening (measured: 6 per cent of the QVM benchmark).
    int64 nPC, nVSP, nSP;
    const uint8* anCode;
    uint32 nCodeSize;
    uint32* anStack;
    uint8* anType;
    int32 nWords;    // operand stack words
    int32 nEntries;  // data-type stack entries
    uint32 nIdentifiers;
    ScriptSymbol* const* aptCache;
    int32* const* apnDirectInt;
    const uint8* anOperandClass;
    const int32* anOperand;
};

// The moving part into the machine before anything that works on the machine's own fields (a slow
// path, a native, a handler), and back out of it afterwards.
#define QVM_SAVE_REGISTERS(ptQVM, ptReg) \
    ((ptQVM)->nPC = (int32)(ptReg)->nPC, (ptQVM)->nVSP = (int32)(ptReg)->nVSP, (ptQVM)->nSP = (int32)(ptReg)->nSP)
#define QVM_RESTORE_REGISTERS(ptQVM, ptReg) \
    ((ptReg)->nPC = (ptQVM)->nPC, (ptReg)->nVSP = (ptQVM)->nVSP, (ptReg)->nSP = (ptQVM)->nSP)
// The value of xSlow, run on the machine's own fields between the two.
#define QVM_PROTECT(ptQVM, ptReg, xSlow)        \
    ({                                          \
        QVM_SAVE_REGISTERS(ptQVM, ptReg);       \
        auto xResult_ = (xSlow);                \
        QVM_RESTORE_REGISTERS(ptQVM, ptReg);    \
        xResult_;                               \
    })

static QVM_INLINE void QVMRegisters_Load(QVMRegisters* ptReg, const QVM* ptQVM) {
    ptReg->anCode = ptQVM->anInstruction;
    ptReg->nCodeSize = (uint32)ptQVM->nProgamSize;
    ptReg->anStack = ptQVM->anOperandStack;
    ptReg->anType = ptQVM->anOperandStackDataType;
    ptReg->nWords = ptQVM->nStackSize;
    ptReg->nEntries = ptQVM->nDataTypeStackSize;
    ptReg->nIdentifiers = (uint32)ptQVM->tIdentifierTable.nNextFree;
    ptReg->aptCache = ptQVM->aptSymbolCache;
    ptReg->apnDirectInt = ptQVM->apnDirectInt;
    ptReg->anOperandClass = ptQVM->anOperandClass;
    ptReg->anOperand = ptQVM->anOperand;
    QVM_RESTORE_REGISTERS(ptQVM, ptReg);
}

// One stack item as the cores hand it on: its data type and its word (the count word of a counted
// item).
struct QVMItem {
    uint8 eType;
    uint32 nWord;
};

// Whether the stack holds at least nItems items of one word each, as far as the positions tell.
static QVM_INLINE int QVMCore_HasItems(const QVMRegisters* ptReg, int32 nItems) {
    return ptReg->nEntries - ptReg->nSP >= nItems && ptReg->nVSP + nItems <= ptReg->nWords;
}

// The item nDepth places below the top (0: the top), when the items above it are one word each.
static QVM_INLINE QVMItem QVMCore_Item(const QVMRegisters* ptReg, int32 nDepth) {
    return {ptReg->anType[ptReg->nSP + nDepth], ptReg->anStack[ptReg->nVSP + nDepth]};
}

// ---- slow paths (qvmops.cpp), on the machine's own fields: 1 done (nPC moved on), 0 error set
int32 QVMOps_PushInline(QVM* ptQVM, int32 eOpCode);
int32 QVMOps_PushString(QVM* ptQVM, uint32 nIndex, int32 nLength);
int32 QVMOps_PushIdentifier(QVM* ptQVM, uint32 nIndex, int32 nLength);
int32 QVMOps_Pop(QVM* ptQVM);
int32 QVMOps_Binary(QVM* ptQVM, int32 eOpCode);
int32 QVMOps_Unary(QVM* ptQVM, int32 eOpCode);
int32 QVMOps_Assign(QVM* ptQVM);
// Pops the function of a CALL; null with error 9 or 10 (the stack as it was) when there is none.
ScriptSymbol* QVMOps_PopFunction(QVM* ptQVM);

/*
==============================================================================
VALUES
==============================================================================
*/

// Integer results wrap around on 32 bits; division by zero gives 0 and INT_MIN / -1 gives INT_MIN,
// so no operand can trap. eOpCode is ADD ... GE.
static QVM_INLINE int32 QVM_IntegerOperation(int32 eOpCode, int32 nLeft, int32 nRight) {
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

// Stores an integer in a variable of 1, 2 or 4 bytes; returns the stored value, sign-extended.
static inline int32 QVM_StoreInt(ScriptSymbol* ptSymbol, int32 nValue) {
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

// Whether a one-word item is a number the cores read themselves: an integer, or a permanent (cached)
// integer variable or constant. Anything else takes a slow path.
static QVM_INLINE int QVMCore_IsFastInt(const QVMRegisters* ptReg, QVMItem tItem) {
    if (tItem.eType == QVM_DATATYPE_INT) return 1;
    if (tItem.eType != QVM_DATATYPE_SYMBOL || tItem.nWord >= ptReg->nIdentifiers) return 0;
    if (ptReg->apnDirectInt[tItem.nWord]) return 1;  // only ever recorded for a cached symbol
    const ScriptSymbol* ptSymbol = ptReg->aptCache[tItem.nWord];
    return ptSymbol && ptSymbol->eKind != SCRIPTSYMBOL_KIND_FUNCTION && ptSymbol->eType == SCRIPTSYMBOL_TYPE_INT;
}

// The value of an item QVMCore_IsFastInt accepted: read in place, or through the symbol's reader.
static QVM_INLINE int32 QVMCore_FastIntValue(const QVMRegisters* ptReg, QVMItem tItem) {
    if (tItem.eType == QVM_DATATYPE_INT) return (int32)tItem.nWord;
    if (const int32* pnDirect = ptReg->apnDirectInt[tItem.nWord]) {
        int32 nValue;
        memcpy(&nValue, pnDirect, 4);
        return nValue;
    }
    return QVMStack_ReadInt(ptReg->aptCache[tItem.nWord], nullptr);
}

// Pops a number as QVMStack_PopNumber does: 1 integer, 2 float (both outputs filled), 0 none (the
// item stays). ptTop is the top item when the caller knows it (as it lies on the stack), else null.
static QVM_INLINE int32 QVMCore_PopNumber(QVM* ptQVM, QVMRegisters* ptReg, const QVMItem* ptTop, int32* pnValue,
                                         float* pfValue) {
    if (QVM_LIKELY(ptTop || QVMCore_HasItems(ptReg, 1))) {
        QVMItem tTop = ptTop ? *ptTop : QVMCore_Item(ptReg, 0);
        if (QVM_LIKELY(QVMCore_IsFastInt(ptReg, tTop))) {
            *pnValue = QVMCore_FastIntValue(ptReg, tTop);
            *pfValue = (float)*pnValue;
            ptReg->nSP++;
            ptReg->nVSP++;
            return 1;
        }
    }
    return QVM_PROTECT(ptQVM, ptReg, QVMStack_PopNumber(ptQVM, pnValue, pfValue));
}

/*
==============================================================================
MOVES AND PUSHES
==============================================================================
*/

// Sets the error on the current instruction; the run stops.
static QVM_INLINE int QVMCore_Fail(QVM* ptQVM, QVMRegisters* ptReg, int32 eError) {
    QVM_SAVE_REGISTERS(ptQVM, ptReg);
    QVM_SetError(ptQVM, eError);
    return 0;
}

// Moves nPC to a target computed in 64 bits; a target outside the code is caught by the cycle,
// one that does not even fit the counter is caught here.
static QVM_INLINE int QVMCore_Jump(QVM* ptQVM, QVMRegisters* ptReg, int64 nTarget) {
    if (QVM_UNLIKELY(nTarget < 0 || nTarget > INT32_MAX)) return QVMCore_Fail(ptQVM, ptReg, QVM_ERROR_OUTSIDE_CODE);
    ptReg->nPC = (int32)nTarget;
    return 1;
}

// Pushes a one-word item where there is known to be room, and moves past the instruction (nLength
// bytes).
static QVM_INLINE int QVMCore_PushWordInRoom(QVMRegisters* ptReg, uint32 nWord, uint8 eType, int32 nLength) {
    ptReg->anStack[--ptReg->nVSP] = nWord;
    ptReg->anType[--ptReg->nSP] = eType;
    ptReg->nPC += nLength;
    return 1;
}

// Pushes a one-word item and moves past the instruction (nLength bytes); error 2 when there is no
// room: a free data-type entry and nVSP - 1 > 0 (the word at index 0 is never used).
static QVM_INLINE int QVMCore_PushWord(QVM* ptQVM, QVMRegisters* ptReg, uint32 nWord, uint8 eType, int32 nLength) {
    if (QVM_UNLIKELY(ptReg->nSP <= 0 || ptReg->nVSP <= 1)) return QVMCore_Fail(ptQVM, ptReg, QVM_ERROR_STACK_OVERFLOW);
    return QVMCore_PushWordInRoom(ptReg, nWord, eType, nLength);
}

// Pushes identifier number nIndex as a symbol: at once when its symbol is cached, else resolved
// first (which may fail).
static QVM_INLINE int QVMCore_PushIdentifier(QVM* ptQVM, QVMRegisters* ptReg, uint32 nIndex, int32 nLength) {
    if (QVM_LIKELY(nIndex < ptReg->nIdentifiers && ptReg->aptCache[nIndex]))
        return QVMCore_PushWord(ptQVM, ptReg, nIndex, QVM_DATATYPE_SYMBOL, nLength);
    return QVM_PROTECT(ptQVM, ptReg, QVMOps_PushIdentifier(ptQVM, nIndex, nLength));
}

// The operand push at nPC as decoded at load: the same push as its own core makes. *ptPushed is the
// item it pushes (when it does).
static QVM_INLINE int QVMCore_PushOperand(QVM* ptQVM, QVMRegisters* ptReg, QVMItem* ptPushed) {
    uint8 eClass = ptReg->anOperandClass[ptReg->nPC];
    uint32 nOperand = (uint32)ptReg->anOperand[ptReg->nPC];
    int32 nLength = eClass >> QVM_OPERAND_LENGTH_SHIFT;
    if ((eClass & QVM_OPERAND_CLASS_MASK) == QVM_OPERAND_CLASS_CONSTANT) {
        *ptPushed = {QVM_DATATYPE_INT, nOperand};
        return QVMCore_PushWord(ptQVM, ptReg, nOperand, QVM_DATATYPE_INT, nLength);
    }
    *ptPushed = {QVM_DATATYPE_SYMBOL, nOperand};
    return QVMCore_PushIdentifier(ptQVM, ptReg, nOperand, nLength);
}

/*
==============================================================================
CONTROL
==============================================================================
*/

// BRK: stops the run (or the argument being evaluated); nPC stays on the BRK.
static QVM_INLINE int QVMCore_Break(QVM* ptQVM, QVMRegisters*, int32) {
    ptQVM->isStop = 1;
    return 0;
}

static QVM_INLINE int QVMCore_Nop(QVM*, QVMRegisters* ptReg, int32) {
    ptReg->nPC += 1;
    return 1;
}

// RET, JSR, ILLEGAL: not executable.
static QVM_INLINE int QVMCore_Illegal(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    return QVMCore_Fail(ptQVM, ptReg, QVM_ERROR_ILLEGAL_INSTRUCTION);
}

// BRA, BF, BT: offsets count from the next instruction. ptTop as for QVMCore_PopNumber.
static QVM_INLINE int QVMCore_BranchOn(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode, const QVMItem* ptTop) {
    int64 nTarget = (int64)ptReg->nPC + 5 + (int32)Bytes_Get32(ptReg->anCode + ptReg->nPC + 1);
    if (eOpCode == QVM_OP_BRA) return QVMCore_Jump(ptQVM, ptReg, nTarget);
    if (eOpCode != QVM_OP_BF && eOpCode != QVM_OP_BT) return QVMCore_Fail(ptQVM, ptReg, QVM_ERROR_INTERNAL);
    int32 nValue;
    float fValue;
    int32 eKind = QVMCore_PopNumber(ptQVM, ptReg, ptTop, &nValue, &fValue);
    if (!eKind) {
        if (!ptQVM->eError) QVM_SetError(ptQVM, QVM_ERROR_NOT_NUMBER);
        return 0;
    }
    int isZero = eKind == 2 ? fValue == 0.0f : nValue == 0;
    if (isZero == (eOpCode == QVM_OP_BF)) return QVMCore_Jump(ptQVM, ptReg, nTarget);
    ptReg->nPC += 5;
    return 1;
}

static QVM_INLINE int QVMCore_Branch(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    return QVMCore_BranchOn(ptQVM, ptReg, eOpCode, nullptr);
}

// BRA whose target was computed at load (nTarget, known to fit the counter).
static QVM_INLINE int QVMCore_BranchTo(QVMRegisters* ptReg, int32 nTarget) {
    ptReg->nPC = nTarget;
    return 1;
}

// BLK: data in the code, skipped.
static QVM_INLINE int QVMCore_Block(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    return QVMCore_Jump(ptQVM, ptReg, (int64)ptReg->nPC + 5 + Bytes_Get32(ptReg->anCode + ptReg->nPC + 1));
}

/*
==============================================================================
PUSHES AND POP
==============================================================================
*/

// PUSH (i32 integer), PUSHA (u32 address).
static QVM_INLINE int QVMCore_Push(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    uint32 nWord = Bytes_Get32(ptReg->anCode + ptReg->nPC + 1);
    if (eOpCode == QVM_OP_PUSH) return QVMCore_PushWord(ptQVM, ptReg, nWord, QVM_DATATYPE_INT, 5);
    if (eOpCode == QVM_OP_PUSHA) return QVMCore_PushWord(ptQVM, ptReg, nWord, QVM_DATATYPE_ADDRESS, 5);
    Error_FatalExit("Internal error.");
}

static QVM_INLINE int QVMCore_PushB(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    if (eOpCode != QVM_OP_PUSHB) Error_FatalExit("Internal error.");
    int32 nValue = (int8)ptReg->anCode[ptReg->nPC + 1];
    return QVMCore_PushWord(ptQVM, ptReg, (uint32)nValue, QVM_DATATYPE_INT, 2);
}

static QVM_INLINE int QVMCore_PushW(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    if (eOpCode != QVM_OP_PUSHW) Error_FatalExit("Internal error.");
    int32 nValue = (int16)Bytes_Get16(ptReg->anCode + ptReg->nPC + 1);
    return QVMCore_PushWord(ptQVM, ptReg, (uint32)nValue, QVM_DATATYPE_INT, 3);
}

static QVM_INLINE int QVMCore_PushF(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    return QVMCore_PushWord(ptQVM, ptReg, Bytes_Get32(ptReg->anCode + ptReg->nPC + 1), QVM_DATATYPE_FLOAT, 5);
}

static QVM_INLINE int QVMCore_Push0(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    return QVMCore_PushWord(ptQVM, ptReg, 0, QVM_DATATYPE_INT, 1);
}

static QVM_INLINE int QVMCore_Push1(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    return QVMCore_PushWord(ptQVM, ptReg, 1, QVM_DATATYPE_INT, 1);
}

static QVM_INLINE int QVMCore_PushM(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    return QVMCore_PushWord(ptQVM, ptReg, (uint32)-1, QVM_DATATYPE_INT, 1);
}

// PUSHS, PUSHI: text inline in the code.
static QVM_INLINE int QVMCore_PushInline(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    return QVM_PROTECT(ptQVM, ptReg, QVMOps_PushInline(ptQVM, eOpCode));
}

// The table index of an indexed push eOpCode (PUSHSI ... PUSHIIW) at pnCode, whole inside the code.
static QVM_INLINE uint32 QVM_IndexedOperand(int32 eOpCode, const uint8* pnCode) {
    switch (eOpCode) {
        case QVM_OP_PUSHSI: case QVM_OP_PUSHII: return Bytes_Get32(pnCode + 1);
        case QVM_OP_PUSHSIB: case QVM_OP_PUSHIIB: return pnCode[1];
        case QVM_OP_PUSHSIW: case QVM_OP_PUSHIIW: return Bytes_Get16(pnCode + 1);
        default: Error_FatalExit("Unhandled opcode.");
    }
}

// PUSHSI/PUSHSIB/PUSHSIW: a string of the table; PUSHII/PUSHIIB/PUSHIIW: an identifier, resolved now.
static QVM_INLINE int QVMCore_PushIndexed(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    const uint8* pnCode = ptReg->anCode + ptReg->nPC;
    uint32 nIndex = QVM_IndexedOperand(eOpCode, pnCode);
    int32 nLength = QVM_atOpcodeInfo[eOpCode].nLength;
    if (eOpCode >= QVM_OP_PUSHSI && eOpCode <= QVM_OP_PUSHSIW)
        return QVM_PROTECT(ptQVM, ptReg, QVMOps_PushString(ptQVM, nIndex, nLength));
    return QVMCore_PushIdentifier(ptQVM, ptReg, nIndex, nLength);
}

// POP: a one-word item here, a counted one (or none) on the slow path.
static QVM_INLINE int QVMCore_Pop(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    if (QVM_LIKELY(QVMCore_HasItems(ptReg, 1) && !QVMStack_IsCounted(ptReg->anType[ptReg->nSP]))) {
        ptReg->nSP++;
        ptReg->nVSP++;
        ptReg->nPC += 1;
        return 1;
    }
    return QVM_PROTECT(ptQVM, ptReg, QVMOps_Pop(ptQVM));
}

/*
==============================================================================
OPERATORS AND ASSIGNMENT
==============================================================================
*/

// ADD ... GE on the top two items, tLeft the deeper one (as they lie on the stack). Two integers (or
// permanent integer symbols) here, floats, strings and failures on the slow path. *ptResult is the
// item left on top (when it succeeds).
static QVM_INLINE int QVMCore_BinaryOn(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode, QVMItem tLeft, QVMItem tRight,
                                      QVMItem* ptResult) {
    if (QVM_LIKELY(eOpCode >= QVM_OP_ADD && eOpCode <= QVM_OP_GE && QVMCore_IsFastInt(ptReg, tRight) &&
                   QVMCore_IsFastInt(ptReg, tLeft))) {
        // Right first, as the slow path reads them.
        int32 nRight = QVMCore_FastIntValue(ptReg, tRight);
        int32 nLeft = QVMCore_FastIntValue(ptReg, tLeft);
        *ptResult = {QVM_DATATYPE_INT, (uint32)QVM_IntegerOperation(eOpCode, nLeft, nRight)};
        ptReg->nSP++;
        ptReg->nVSP++;
        ptReg->anStack[ptReg->nVSP] = ptResult->nWord;
        ptReg->anType[ptReg->nSP] = QVM_DATATYPE_INT;
        ptReg->nPC += 1;
        return 1;
    }
    int isDone = QVM_PROTECT(ptQVM, ptReg, QVMOps_Binary(ptQVM, eOpCode));
    if (isDone) *ptResult = QVMCore_Item(ptReg, 0);
    return isDone;
}

// ADD ... GE on the top two items as they lie on the stack; *ptResult as for QVMCore_BinaryOn.
static QVM_INLINE int QVMCore_BinaryTop(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode, QVMItem* ptResult) {
    if (QVM_LIKELY(QVMCore_HasItems(ptReg, 2)))
        return QVMCore_BinaryOn(ptQVM, ptReg, eOpCode, QVMCore_Item(ptReg, 1), QVMCore_Item(ptReg, 0), ptResult);
    int isDone = QVM_PROTECT(ptQVM, ptReg, QVMOps_Binary(ptQVM, eOpCode));
    if (isDone) *ptResult = QVMCore_Item(ptReg, 0);
    return isDone;
}

static QVM_INLINE int QVMCore_Binary(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    QVMItem tResult;
    return QVMCore_BinaryTop(ptQVM, ptReg, eOpCode, &tResult);
}

// PLUS, MINUS, INV, NOT.
static QVM_INLINE int QVMCore_Unary(QVM* ptQVM, QVMRegisters* ptReg, int32 eOpCode) {
    return QVM_PROTECT(ptQVM, ptReg, QVMOps_Unary(ptQVM, eOpCode));
}

// ASSIGN on the top two items, tTarget below tValue (as they lie on the stack); the value as stored
// stays on the stack. An integer into a permanent integer variable here, everything else on the
// slow path.
static QVM_INLINE int QVMCore_AssignOn(QVM* ptQVM, QVMRegisters* ptReg, QVMItem tTarget, QVMItem tValue) {
    ScriptSymbol* ptTarget = tTarget.eType == QVM_DATATYPE_SYMBOL && tTarget.nWord < ptReg->nIdentifiers
                                 ? ptReg->aptCache[tTarget.nWord]
                                 : nullptr;
    if (QVM_LIKELY(ptTarget && ptTarget->eKind == SCRIPTSYMBOL_KIND_VARIABLE &&
                   ptTarget->eType == SCRIPTSYMBOL_TYPE_INT && QVMCore_IsFastInt(ptReg, tValue))) {
        int32 nStored = QVMCore_FastIntValue(ptReg, tValue);
        if (int32* pnDirect = ptReg->apnDirectInt[tTarget.nWord]) memcpy(pnDirect, &nStored, 4);
        else nStored = QVM_StoreInt(ptTarget, nStored);
        ptReg->nSP++;
        ptReg->nVSP++;
        ptReg->anStack[ptReg->nVSP] = (uint32)nStored;
        ptReg->anType[ptReg->nSP] = QVM_DATATYPE_INT;
        ptReg->nPC += 1;
        return 1;
    }
    return QVM_PROTECT(ptQVM, ptReg, QVMOps_Assign(ptQVM));
}

static QVM_INLINE int QVMCore_Assign(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    if (QVM_LIKELY(QVMCore_HasItems(ptReg, 2)))
        return QVMCore_AssignOn(ptQVM, ptReg, QVMCore_Item(ptReg, 1), QVMCore_Item(ptReg, 0));
    return QVM_PROTECT(ptQVM, ptReg, QVMOps_Assign(ptQVM));
}

/*
==============================================================================
NATIVE CALLS
==============================================================================
*/

// Calls a native whose symbol the CALL at nPC has popped (its nCount argument addresses follow the
// count word): the native runs on the machine's own fields, since it may run argument code.
// isPushedHere: the function's item was pushed by this run just before (a native call step), so
// that its word is known to be room for the result.
static QVM_INLINE int QVMCore_CallNative(QVM* ptQVM, QVMRegisters* ptReg, ScriptSymbol* ptFunction, uint32 nCount,
                                        int isPushedHere) {
    QVM_SAVE_REGISTERS(ptQVM, ptReg);
    ScriptArgList tArgList = {};
    tArgList.nArguments = (int32)nCount;
    tArgList.isQVM = 1;
    tArgList.ptQVM = ptQVM;
    tArgList.pnArgumentTable = ptReg->anCode + ptReg->nPC + 5;
    ScriptValue tValue = {0, 0.0, ""};
    ScriptValue* ptResult = QVM_tHost.pfCall(ptFunction, &tValue, &tArgList);
    if (ptQVM->eError != QVM_ERROR_NONE) {
        // An argument that failed ends the call without a result.
        QVM_RESTORE_REGISTERS(ptQVM, ptReg);
        return 0;
    }
    // Past the CALL, on the stack as the call found it (the function popped), whatever the
    // arguments' code left.
    ptQVM->isStop = 0;
    if (!ptResult) ptResult = &tValue;
    // An integer result: pushed on the registers by the push core, or where the function's item
    // pushed by this run lay.
    if (QVM_LIKELY(ptFunction->eType != SCRIPTSYMBOL_TYPE_STRING && ptFunction->eType != SCRIPTSYMBOL_TYPE_FLOAT)) {
        if (isPushedHere)
            return QVMCore_PushWordInRoom(ptReg, (uint32)ptResult->nValue, QVM_DATATYPE_INT, (int32)(5 + 4 * nCount));
        return QVMCore_PushWord(ptQVM, ptReg, (uint32)ptResult->nValue, QVM_DATATYPE_INT, (int32)(5 + 4 * nCount));
    }
    ptQVM->nPC = (int32)(ptReg->nPC + 5 + 4 * (int64)nCount);
    ptQVM->nSP = (int32)ptReg->nSP;
    ptQVM->nVSP = (int32)ptReg->nVSP;
    if (ptFunction->eType == SCRIPTSYMBOL_TYPE_STRING) {
        QVM_PushString(ptQVM, ptResult->zValue ? ptResult->zValue : "", QVM_DATATYPE_STRING);
    } else if (ptFunction->eType == SCRIPTSYMBOL_TYPE_FLOAT) {
        QVMStack_PushFloat(ptQVM, (float)ptResult->vValue);
    } else {
        QVMStack_PushInt(ptQVM, ptResult->nValue);
    }
    // A result that does not fit leaves the error set on the CALL.
    if (ptQVM->eError != QVM_ERROR_NONE) ptQVM->nPC = (int32)ptReg->nPC;
    QVM_RESTORE_REGISTERS(ptQVM, ptReg);
    return ptQVM->eError == QVM_ERROR_NONE;
}

// CALL n, A0 .. An-1: the function's symbol is on top (pushed before the CALL); each Ai is the
// address of a piece of code that leaves argument i on the stack and ends with BRK. A permanent
// native is popped here, any other item on the slow path. tTop is the top item as it lies on the
// stack (type 0 when there is none).
// nCount is the CALL's argument count, its address table known to lie inside the code;
// isPushedHere as for QVMCore_CallNative.
static QVM_INLINE int QVMCore_CallCounted(QVM* ptQVM, QVMRegisters* ptReg, QVMItem tTop, uint32 nCount,
                                         int isPushedHere) {
    ScriptSymbol* ptFunction = nullptr;
    if (QVM_LIKELY(tTop.eType == QVM_DATATYPE_SYMBOL && tTop.nWord < ptReg->nIdentifiers))
        ptFunction = ptReg->aptCache[tTop.nWord];
    if (QVM_LIKELY(ptFunction && ptFunction->eKind == SCRIPTSYMBOL_KIND_FUNCTION)) {
        ptReg->nSP++;
        ptReg->nVSP++;
    } else {
        ptFunction = QVM_PROTECT(ptQVM, ptReg, QVMOps_PopFunction(ptQVM));
        if (!ptFunction) return 0;
    }
    return QVMCore_CallNative(ptQVM, ptReg, ptFunction, nCount, isPushedHere);
}

static QVM_INLINE int QVMCore_CallOn(QVM* ptQVM, QVMRegisters* ptReg, QVMItem tTop) {
    uint32 nCount = Bytes_Get32(ptReg->anCode + ptReg->nPC + 1);
    // The address table must lie inside the code.
    if (QVM_UNLIKELY(nCount > (ptReg->nCodeSize - (uint32)ptReg->nPC - 5) / 4))
        return QVMCore_Fail(ptQVM, ptReg, QVM_ERROR_OUTSIDE_CODE);
    return QVMCore_CallCounted(ptQVM, ptReg, tTop, nCount, 0);
}

static QVM_INLINE int QVMCore_Call(QVM* ptQVM, QVMRegisters* ptReg, int32) {
    return QVMCore_CallOn(ptQVM, ptReg, QVMCore_HasItems(ptReg, 1) ? QVMCore_Item(ptReg, 0) : QVMItem{0, 0});
}
