// The QVM execution cycle: one case per opcode, each calling that opcode's core (qvmcore.h) on the
// registers, and cases for common sequences of instructions, which call the cores of their
// instructions one after the other without a dispatch between them. At load the code is decoded
// once into tables beside it (the image is never written): the dispatch kind of every code offset
// (its opcode, or the sequence that starts there) and the values of operand pushes.
// Invariant: an instruction runs only when its fixed part lies inside the code; the cores check
// what lies beyond it.
#include "script/qvm.h"

#include <cstring>

#include "base/bytes.h"
#include "script/qvmcore.h"

// Dispatch kinds beyond the opcodes: sequences of instructions run as one step (each instruction by
// its own core, so exactly as one after the other), and the kind of an illegal opcode byte. The
// binary sequences come once per operator (kind + op - ADD), so that the operation is a constant in
// each case. Each of these pays in the QVM benchmark (running it instruction by instruction costs
// 1 to 6 per cent); a native's identifier push and its CALL as one step did not, but with the jump
// over the arguments' code that follows every call it pays in the AI tick benchmark (3 per cent
// of its instructions).
#define QVM_DISPATCH_OPERAND_BINARY 64       // x, op: the top item op x
#define QVM_DISPATCH_TWO_OPERANDS_BINARY 81  // a, b, op: pushes a op b
#define QVM_DISPATCH_BINARY_BRANCH 98        // a, b, op, BF/BT: branches on a op b
#define QVM_DISPATCH_SET 115                 // t, a, b, op, ASSIGN, POP: t = a op b
#define QVM_DISPATCH_ASSIGN_POP 132          // ASSIGN, POP: stores the value, leaves nothing
#define QVM_DISPATCH_CALL_BRANCH 133         // f, CALL, BRA: calls native f, jumps over its arguments' code
#define QVM_DISPATCH_STACK_BINARY_BRANCH 134  // op, BF/BT: branches on the top two items' op
#define QVM_DISPATCH_ILLEGAL 255

// The binary operators: X(opcode).
#define QVM_BINARY_OPERATORS(X) \
    X(ADD) X(SUB) X(MUL) X(DIV) X(SHL) X(SHR) X(AND) X(OR) X(XOR) X(LAND) X(LOR) X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE)

/*
==============================================================================
DECODING AT LOAD
==============================================================================
*/

// An operand push of the sequences: an integer constant or an identifier.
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

// The value an operand push at pnCode pushes: the constant, or the identifier number.
static int32 QVM_OperandValue(const uint8* pnCode) {
    switch (pnCode[0]) {
        case QVM_OP_PUSH0: return 0;
        case QVM_OP_PUSH1: return 1;
        case QVM_OP_PUSHM: return -1;
        case QVM_OP_PUSHB: return (int8)pnCode[1];
        case QVM_OP_PUSHW: return (int16)Bytes_Get16(pnCode + 1);
        case QVM_OP_PUSHIIB: return pnCode[1];
        case QVM_OP_PUSHIIW: return Bytes_Get16(pnCode + 1);
        default: return (int32)Bytes_Get32(pnCode + 1);  // PUSH, PUSHII
    }
}

// Whether the CALL at nCall (its fixed part inside the code) is followed, past its table of
// argument addresses, by a BRA whole inside the code (the jump over the arguments' code) whose
// target holds the fixed part of an instruction inside the code; if so the CALL's count and the
// BRA's target are decoded beside them, and the jump needs no test of the target.
static int QVM_DecodeCallBeforeBranch(QVM* ptQVM, uint32 nCall) {
    const uint8* anCode = ptQVM->anInstruction;
    uint32 nCount = Bytes_Get32(anCode + nCall + 1);
    uint64 nBranch = (uint64)nCall + 5 + 4 * (uint64)nCount;
    if (nBranch + 5 > (uint64)(uint32)ptQVM->nProgamSize || anCode[nBranch] != QVM_OP_BRA) return 0;
    int64 nTarget = (int64)nBranch + 5 + (int32)Bytes_Get32(anCode + nBranch + 1);
    if (nTarget < 0 || nTarget >= (int64)(uint32)ptQVM->nProgamSize) return 0;
    uint8 eTarget = anCode[nTarget];
    int64 nFixed = eTarget < QVM_OPCODE_MAX ? QVM_atOpcodeInfo[eTarget].nLength : 1;
    if ((int64)(uint32)ptQVM->nProgamSize - nTarget < nFixed) return 0;
    ptQVM->anOperand[nCall] = (int32)nCount;
    ptQVM->anOperand[nBranch] = (int32)nTarget;
    return 1;
}

// The opcodes that can start a sequence or carry an operand: at any other offset (most of them are
// operand bytes) the kind is the opcode itself, found without looking further.
static uint64 QVM_StarterMask(void) {
    static_assert(QVM_OPCODE_MAX <= 64, "the opcodes fit the mask");
    uint64 nStarters = 0;
    for (uint8 e = 0; e < QVM_OPCODE_MAX; e++) {
        if (QVM_IsOperandPush(e) || QVM_IsBinaryOperator(e) || e == QVM_OP_ASSIGN || (e >= QVM_OP_PUSHSI && e <= QVM_OP_PUSHSIW))
            nStarters |= 1ull << e;
    }
    return nStarters;
}
static const uint64 QVM_nStarters = QVM_StarterMask();

// The opcodes of up to nMax instructions from nPC, as far as they lie inside the code; their count.
static int32 QVM_ScanInstructions(const QVM* ptQVM, uint32 nPC, uint8* ae, int32 nMax) {
    const uint8* anCode = ptQVM->anInstruction;
    const uint32 nSize = (uint32)ptQVM->nProgamSize;
    int32 n = 0;
    for (uint32 nAt = nPC; n < nMax && nAt < nSize; n++) {
        uint8 eOpCode = anCode[nAt];
        if (eOpCode >= QVM_OPCODE_MAX || nSize - nAt < (uint32)QVM_atOpcodeInfo[eOpCode].nLength) break;
        ae[n] = eOpCode;
        nAt += (uint32)QVM_atOpcodeInfo[eOpCode].nLength;
    }
    return n;
}

// The operand tables at nPC, from the instructions found there (ae, n of them): a string of the
// table and its BRK (the code of a text argument), when the entry is sound: its text's offset in
// the text area and its length, so that the argument is read without running it; a number folded
// (below); an operand push: its value, class, length and whether a BRK follows. They depend on
// those bytes alone, so writing them again writes the same.
static void QVM_DecodeOperand(QVM* ptQVM, uint32 nPC, const uint8* ae, int32 n) {
    const uint8* anCode = ptQVM->anInstruction;
    if (n >= 2 && ae[0] >= QVM_OP_PUSHSI && ae[0] <= QVM_OP_PUSHSIW && ae[1] == QVM_OP_BRK) {
        const char* zText = QVMStringTable_Get(&ptQVM->tStringTable, QVM_IndexedOperand(ae[0], anCode + nPC));
        uint32 nOffset = zText ? (uint32)(zText - ptQVM->tStringTable.zBuffer) : 0;
        size_t nText = zText ? strlen(zText) : 0;
        if (zText && nOffset <= QVM_OPERAND_TEXT_OFFSET_MAX && nText <= QVM_OPERAND_TEXT_LENGTH_MAX) {
            ptQVM->anOperand[nPC] = (int32)(nOffset << QVM_OPERAND_TEXT_SHIFT | (uint32)nText);
            ptQVM->anOperandClass[nPC] = (uint8)(QVM_OPERAND_CLASS_STRING | QVM_OPERAND_BEFORE_BRK |
                                                 (QVM_atOpcodeInfo[ae[0]].nLength << QVM_OPERAND_LENGTH_SHIFT));
        }
    }
    // A float constant and its BRK, or a constant (float or integer) negated by MINUS before its
    // BRK (how the compiler writes a negative number): the value MINUS leaves, the float's sign
    // turned or the integer taken from 0 in 32 bits.
    int isNegated = n >= 3 && ae[1] == QVM_OP_MINUS && ae[2] == QVM_OP_BRK;
    if (n >= 2 && ae[0] == QVM_OP_PUSHF && (isNegated || ae[1] == QVM_OP_BRK)) {
        uint32 nBits = Bytes_Get32(anCode + nPC + 1);
        ptQVM->anOperand[nPC] = (int32)(isNegated ? nBits ^ 0x80000000u : nBits);
        ptQVM->anOperandClass[nPC] = (uint8)(QVM_OPERAND_FOLDED | QVM_OPERAND_FOLDED_FLOAT | QVM_OPERAND_BEFORE_BRK);
    }
    if (n >= 1 && QVM_IsOperandPush(ae[0])) {
        ptQVM->anOperand[nPC] = QVM_OperandValue(anCode + nPC);
        ptQVM->anOperandClass[nPC] =
            (uint8)((QVM_IsIdentifierPush(ae[0]) ? QVM_OPERAND_CLASS_IDENTIFIER : QVM_OPERAND_CLASS_CONSTANT) |
                    (n >= 2 && ae[1] == QVM_OP_BRK ? QVM_OPERAND_BEFORE_BRK : 0) |
                    (QVM_atOpcodeInfo[ae[0]].nLength << QVM_OPERAND_LENGTH_SHIFT));
        // An integer constant before MINUS is no operand of a sequence (none has a unary operator),
        // so only an argument reads its tables.
        if (isNegated && !QVM_IsIdentifierPush(ae[0])) {
            ptQVM->anOperand[nPC] = (int32)(0u - (uint32)ptQVM->anOperand[nPC]);
            ptQVM->anOperandClass[nPC] = (uint8)(QVM_OPERAND_FOLDED | QVM_OPERAND_BEFORE_BRK);
        }
    }
}

// At load every offset is marked undecoded: a program runs a small part of its code (an object
// file's arguments are mostly read in place, and most offsets are operand bytes), so each offset
// is decoded when the cycle first dispatches it or an argument is first read there. What an
// offset decodes to depends on the code alone, so the tables read the same as when every offset
// was decoded at load.
void QVMOps_Predecode(QVM* ptQVM) {
    memset(ptQVM->anDispatch, QVM_DISPATCH_STORED(QVM_DISPATCH_UNDECODED), (size_t)ptQVM->nProgamSize);
}

// The kind of code offset nPC (a jump target or not: a branch may land anywhere), its operand
// tables, and those of the operand pushes inside the sequence it starts, which the sequence's case
// reads. A sequence is taken only when every instruction of it lies whole inside the code.
void QVMOps_DecodeAt(QVM* ptQVM, uint32 nPC) {
    const uint8* anCode = ptQVM->anInstruction;
    if (anCode[nPC] >= QVM_OPCODE_MAX || !((QVM_nStarters >> anCode[nPC]) & 1)) {
        ptQVM->anDispatch[nPC] = QVM_DISPATCH_STORED(anCode[nPC] < QVM_OPCODE_MAX ? anCode[nPC] : QVM_DISPATCH_ILLEGAL);
        return;
    }
    // No sequence has a BRK second (an argument's push and BRK, the commonest code reached, needs
    // no look further).
    uint8 ae[6];
    int32 n = QVM_ScanInstructions(ptQVM, nPC, ae, 2);
    if (n == 2 && ae[1] != QVM_OP_BRK) n = QVM_ScanInstructions(ptQVM, nPC, ae, 6);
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
    else if (n >= 2 && ae[0] == QVM_OP_ASSIGN && ae[1] == QVM_OP_POP)
        eKind = QVM_DISPATCH_ASSIGN_POP;
    else if (n >= 2 && QVM_IsBinaryOperator(ae[0]) && (ae[1] == QVM_OP_BF || ae[1] == QVM_OP_BT))
        eKind = (uint8)(QVM_DISPATCH_STACK_BINARY_BRANCH + ae[0] - QVM_OP_ADD);
    else if (n >= 2 && QVM_IsIdentifierPush(ae[0]) && ae[1] == QVM_OP_CALL &&
             QVM_DecodeCallBeforeBranch(ptQVM, nPC + (uint32)QVM_atOpcodeInfo[ae[0]].nLength))
        eKind = QVM_DISPATCH_CALL_BRANCH;
    ptQVM->anDispatch[nPC] = QVM_DISPATCH_STORED(eKind);
    QVM_DecodeOperand(ptQVM, nPC, ae, n);
    // The second and third instruction of a sequence may be operand pushes its case reads.
    uint32 nAt = nPC;
    for (int32 i = 1; i < 3 && i < n; i++) {
        nAt += (uint32)QVM_atOpcodeInfo[ae[i - 1]].nLength;
        if (QVM_IsOperandPush(ae[i])) QVM_DecodeOperand(ptQVM, nAt, ae + i, n - i);
    }
}

/*
==============================================================================
EXECUTION CYCLE
==============================================================================
*/

// Encoded length of each opcode's fixed part (1 for bytes beyond the table), for the one bounds
// test per instruction.
static uint8 QVM_anFixedLength[256];

// A stop request can only be made by code outside the machine: a native (BreakScript) called by
// CALL. Testing it on entry and after every instruction that may have called one is the same as
// testing it before every instruction.
static inline int QVM_IsBreak(void) { return *QVM_tHost.pisBreakRequested; }

// The cases run on the registers; the machine's fields are written back when the cycle stops, and
// around every slow path and native call. Each case ends with its own dispatch of the next
// instruction (a jump through a table of labels, indexed by the load-time kind of the offset),
// which the processor predicts far better than one shared jump. While a host's execute handler is
// installed, every instruction goes through the handler table instead.
void QVM_Execute(QVM* ptQVM) {
    // Targets per dispatch kind: the machine's own cases, and per opcode byte with a host's handler.
    static const void* apxOwn[256];
    static const void* apxHost[256];
    static const void* apxOwnStored[256];  // apxOwn by the dispatch table's stored byte
    if (!apxOwnStored[0]) {
        for (int i = 0; i < 256; i++) {
            apxOwn[i] = apxHost[i] = i < QVM_OPCODE_MAX ? &&host : &&illegal;
            QVM_anFixedLength[i] = i < QVM_OPCODE_MAX ? (uint8)QVM_atOpcodeInfo[i].nLength : 1;
        }
#define QVM_OWN_TARGET(op, Core) apxOwn[QVM_OP_##op] = &&op_##op;
        QVM_EXECUTE_LIST(QVM_OWN_TARGET)
#undef QVM_OWN_TARGET
#define QVM_FUSED_TARGETS(op)                                                                          \
    apxOwn[QVM_DISPATCH_OPERAND_BINARY + QVM_OP_##op - QVM_OP_ADD] = &&fused_operand_binary_##op;           \
    apxOwn[QVM_DISPATCH_TWO_OPERANDS_BINARY + QVM_OP_##op - QVM_OP_ADD] = &&fused_two_operands_binary_##op; \
    apxOwn[QVM_DISPATCH_BINARY_BRANCH + QVM_OP_##op - QVM_OP_ADD] = &&fused_binary_branch_##op;             \
    apxOwn[QVM_DISPATCH_SET + QVM_OP_##op - QVM_OP_ADD] = &&fused_set_##op;                                 \
    apxOwn[QVM_DISPATCH_STACK_BINARY_BRANCH + QVM_OP_##op - QVM_OP_ADD] = &&fused_stack_binary_branch_##op;
        QVM_BINARY_OPERATORS(QVM_FUSED_TARGETS)
#undef QVM_FUSED_TARGETS
        apxOwn[QVM_DISPATCH_ASSIGN_POP] = &&fused_assign_pop;
        apxOwn[QVM_DISPATCH_CALL_BRANCH] = &&fused_call_branch;
        apxOwn[QVM_DISPATCH_UNDECODED] = &&undecoded;
        for (int i = 0; i < 256; i++) apxOwnStored[QVM_DISPATCH_STORED(i)] = apxOwn[i];
    }
    ptQVM->isStop = 0;
    // An error already set (an earlier argument of the same call failed) runs nothing more.
    if (ptQVM->eError != QVM_ERROR_NONE || QVM_IsBreak()) return;
    const int isOwn = QVM_IsOwnExecuteTable();
    const void* const* const apxTarget = isOwn ? apxOwnStored : apxHost;
    const uint8* const anKind = isOwn ? ptQVM->anDispatch : ptQVM->anInstruction;
    QVMRegisters tReg;
    QVMRegisters_Load(&tReg, ptQVM);
    // The items the instructions of a sequence hand on to the next.
    QVMItem tA, tB, tTarget, tResult;

// The fixed part of the next instruction must lie inside the code.
#define QVM_NEXT()                                                                                   \
    do {                                                                                             \
        uint32 nAt = (uint32)tReg.nPC;                                                               \
        if ((uint64)nAt + 5 > tReg.nCodeSize &&                                                      \
            (nAt >= tReg.nCodeSize || tReg.nCodeSize - nAt < QVM_anFixedLength[tReg.anCode[nAt]])) \
            goto outside;                                                                            \
        goto* apxTarget[anKind[nAt]];                                                                \
    } while (0)
// Runs the cores of one step (a chain of &&, each going on only when the one before did).
#define QVM_STEP(xCores)                       \
    do {                                       \
        if (QVM_UNLIKELY(!(xCores))) goto stop; \
        QVM_NEXT();                            \
    } while (0)

    QVM_NEXT();

    // One case per opcode; after a CALL, the stop request its native may have made.
#define QVM_OWN_CASE(op, Core)                                                                             \
    op_##op : if (QVM_UNLIKELY(!QVMCore_##Core(ptQVM, &tReg, QVM_OP_##op))) goto stop;                    \
    if (QVM_OP_##op == QVM_OP_CALL && QVM_IsBreak()) goto stop;                                            \
    QVM_NEXT();
    QVM_EXECUTE_LIST(QVM_OWN_CASE)
#undef QVM_OWN_CASE

    // The sequences: the decoded operand pushes and the cores of the rest. The predecoder chose
    // them only where every instruction lies whole inside the code, so none needs the test of
    // QVM_NEXT before it.
#define QVM_FUSED_CASES(op)                                                                                   \
    fused_operand_binary_##op : {                                                                             \
        /* The left operand is the item x is pushed over; without one, the operator reports it. */           \
        if (QVM_UNLIKELY(!QVMCore_HasItems(&tReg, 1)))                                                        \
            QVM_STEP(QVMCore_PushOperand(ptQVM, &tReg, &tA) && QVMCore_Binary(ptQVM, &tReg, QVM_OP_##op));     \
        QVMItem tLeft = QVMCore_Item(&tReg, 0);                                                               \
        QVM_STEP(QVMCore_PushOperand(ptQVM, &tReg, &tA) &&                                                    \
                 QVMCore_BinaryOn(ptQVM, &tReg, QVM_OP_##op, tLeft, tA, &tResult));                           \
    }                                                                                                         \
    fused_two_operands_binary_##op : QVM_STEP(QVMCore_PushOperand(ptQVM, &tReg, &tA) &&                       \
                                              QVMCore_PushOperand(ptQVM, &tReg, &tB) &&                       \
                                              QVMCore_BinaryOn(ptQVM, &tReg, QVM_OP_##op, tA, tB, &tResult)); \
    fused_binary_branch_##op : QVM_STEP(QVMCore_PushOperand(ptQVM, &tReg, &tA) &&                             \
                                        QVMCore_PushOperand(ptQVM, &tReg, &tB) &&                             \
                                        QVMCore_BinaryOn(ptQVM, &tReg, QVM_OP_##op, tA, tB, &tResult) &&      \
                                        QVMCore_BranchOn(ptQVM, &tReg, tReg.anCode[tReg.nPC], &tResult));     \
    fused_set_##op : QVM_STEP(QVMCore_PushOperand(ptQVM, &tReg, &tTarget) &&                                  \
                              QVMCore_PushOperand(ptQVM, &tReg, &tA) && QVMCore_PushOperand(ptQVM, &tReg, &tB) && \
                              QVMCore_BinaryOn(ptQVM, &tReg, QVM_OP_##op, tA, tB, &tResult) &&                \
                              QVMCore_AssignOn(ptQVM, &tReg, tTarget, tResult) &&                             \
                              QVMCore_Pop(ptQVM, &tReg, QVM_OP_POP));                                     \
    fused_stack_binary_branch_##op : QVM_STEP(QVMCore_BinaryTop(ptQVM, &tReg, QVM_OP_##op, &tResult) &&           \
                                              QVMCore_BranchOn(ptQVM, &tReg, tReg.anCode[tReg.nPC], &tResult));
    QVM_BINARY_OPERATORS(QVM_FUSED_CASES)
#undef QVM_FUSED_CASES
fused_assign_pop:
    QVM_STEP(QVMCore_Assign(ptQVM, &tReg, QVM_OP_ASSIGN) && QVMCore_Pop(ptQVM, &tReg, QVM_OP_POP));

fused_call_branch:
    // The push is an identifier's, the CALL's count and the BRA's target as decoded at load (the
    // instruction there known to lie inside the code). The stop request the native may have made
    // is honoured before the jump.
    tA = {QVM_DATATYPE_SYMBOL, (uint32)tReg.anOperand[tReg.nPC]};
    if (QVM_UNLIKELY(!(QVMCore_PushIdentifier(ptQVM, &tReg, tA.nWord,
                                              tReg.anOperandClass[tReg.nPC] >> QVM_OPERAND_LENGTH_SHIFT) &&
                       QVMCore_CallCounted(ptQVM, &tReg, tA, (uint32)tReg.anOperand[tReg.nPC], 1)) ||
                     QVM_IsBreak()))
        goto stop;
    QVMCore_BranchTo(&tReg, tReg.anOperand[tReg.nPC]);
    goto* apxTarget[anKind[tReg.nPC]];

undecoded:
    // The first time here: the offset is decoded (the instruction's fixed part is known to lie
    // inside the code), then dispatched by its kind.
    QVMOps_DecodeAt(ptQVM, (uint32)tReg.nPC);
    goto* apxTarget[anKind[tReg.nPC]];
host:
    // A host's handler works on the machine's own fields, and may stop the run at any instruction.
    QVM_SAVE_REGISTERS(ptQVM, &tReg);
    QVM_Dispatch(tReg.anCode[tReg.nPC], QVM_OPCODE_EVENT_EXECUTE, ptQVM, nullptr);
    QVM_RESTORE_REGISTERS(ptQVM, &tReg);
    if (ptQVM->isStop || ptQVM->eError != QVM_ERROR_NONE || QVM_IsBreak()) goto stop;
    QVM_NEXT();
illegal:
    QVMCore_Illegal(ptQVM, &tReg, QVM_OP_ILLEGAL);
    goto stop;
outside:
    QVMCore_Fail(ptQVM, &tReg, QVM_ERROR_OUTSIDE_CODE);
stop:
#undef QVM_STEP
#undef QVM_NEXT
    QVM_SAVE_REGISTERS(ptQVM, &tReg);
}
