// The QVM instruction set, defined once: the opcode numbers, mnemonics, encoded lengths and operand
// forms that the machine, the assembler and the disassembler all read from this one list, and the
// handler table that gives each opcode its behaviour per event (execute, name, assemble, list).
#pragma once

#include <cstring>

#include "base/qtypes.h"

// Operand forms. The number says how the bytes after the opcode byte are read.
enum QVMOperand {
    QVM_OPERAND_NONE,        // no operand
    QVM_OPERAND_BRANCH,      // i32 offset from the next instruction
    QVM_OPERAND_CALL,        // u32 count n, then n u32 absolute code addresses
    QVM_OPERAND_INT32,       // i32
    QVM_OPERAND_INT8,        // i8
    QVM_OPERAND_INT16,       // i16
    QVM_OPERAND_FLOAT,       // f32
    QVM_OPERAND_ADDRESS,     // u32 (the assembler writes the opcode byte only)
    QVM_OPERAND_TEXT,        // NUL-terminated text in the code
    QVM_OPERAND_STRING32,    // u32 string-table number
    QVM_OPERAND_STRING8,     // u8 string-table number
    QVM_OPERAND_STRING16,    // u16 string-table number
    QVM_OPERAND_IDENT32,     // u32 identifier-table number
    QVM_OPERAND_IDENT8,      // u8 identifier-table number
    QVM_OPERAND_IDENT16,     // u16 identifier-table number
    QVM_OPERAND_BLOCK,       // u32 length, then that many bytes (the assembler writes the opcode only)
};

// X(number, name, fixed length in bytes including the opcode byte, operand form), and what the
// instruction does to the stacks: the items it takes -- the items it leaves, the top item last.
// The two stacks move together: every item is one data-type entry and its words (one word, or a
// counted item). Binary operators take two numbers (integers when both are, else floats) or, where
// named, two strings; a variable or constant counts as its value. Every instruction that does not
// branch or stop moves nPC past itself. Lengths of the variable forms (CALL, PUSHS, PUSHI, BLK)
// are their fixed part.
#define QVM_OPCODE_LIST(X)                                                                                      \
    X(0, BRK, 1, QVM_OPERAND_NONE)          /* -- : stops the run (or the argument); nPC stays on it         */ \
    X(1, NOP, 1, QVM_OPERAND_NONE)          /* -- : nothing                                                  */ \
    X(2, RET, 1, QVM_OPERAND_NONE)          /* -- : error 5, not executable                                  */ \
    X(3, BRA, 5, QVM_OPERAND_BRANCH)        /* -- : nPC = next instruction + offset                          */ \
    X(4, BF, 5, QVM_OPERAND_BRANCH)         /* x -- : branches when the number x is zero                     */ \
    X(5, BT, 5, QVM_OPERAND_BRANCH)         /* x -- : branches when the number x is not zero                 */ \
    X(6, JSR, 1, QVM_OPERAND_NONE)          /* -- : error 5, not executable                                  */ \
    X(7, CALL, 5, QVM_OPERAND_CALL)         /* f -- r : calls native f; its arguments run when it reads them */ \
    X(8, PUSH, 5, QVM_OPERAND_INT32)        /* -- n                                                          */ \
    X(9, PUSHB, 2, QVM_OPERAND_INT8)        /* -- n : sign-extended                                          */ \
    X(10, PUSHW, 3, QVM_OPERAND_INT16)      /* -- n : sign-extended                                          */ \
    X(11, PUSHF, 5, QVM_OPERAND_FLOAT)      /* -- f                                                          */ \
    X(12, PUSHA, 5, QVM_OPERAND_ADDRESS)    /* -- address                                                    */ \
    X(13, PUSHS, 2, QVM_OPERAND_TEXT)       /* -- "text" : the text follows the opcode                       */ \
    X(14, PUSHSI, 5, QVM_OPERAND_STRING32)  /* -- "text" : entry of the string table                         */ \
    X(15, PUSHSIB, 2, QVM_OPERAND_STRING8)  /* -- "text"                                                     */ \
    X(16, PUSHSIW, 3, QVM_OPERAND_STRING16) /* -- "text"                                                     */ \
    X(17, PUSHI, 2, QVM_OPERAND_TEXT)       /* -- name : the name follows the opcode                         */ \
    X(18, PUSHII, 5, QVM_OPERAND_IDENT32)   /* -- symbol : identifier resolved now                           */ \
    X(19, PUSHIIB, 2, QVM_OPERAND_IDENT8)   /* -- symbol                                                     */ \
    X(20, PUSHIIW, 3, QVM_OPERAND_IDENT16)  /* -- symbol                                                     */ \
    X(21, PUSH0, 1, QVM_OPERAND_NONE)       /* -- 0                                                          */ \
    X(22, PUSH1, 1, QVM_OPERAND_NONE)       /* -- 1                                                          */ \
    X(23, PUSHM, 1, QVM_OPERAND_NONE)       /* -- -1                                                         */ \
    X(24, POP, 1, QVM_OPERAND_NONE)         /* x -- : any item                                               */ \
    X(25, ADD, 1, QVM_OPERAND_NONE)         /* a b -- a+b : strings join                                     */ \
    X(26, SUB, 1, QVM_OPERAND_NONE)         /* a b -- a-b                                                    */ \
    X(27, MUL, 1, QVM_OPERAND_NONE)         /* a b -- a*b                                                    */ \
    X(28, DIV, 1, QVM_OPERAND_NONE)         /* a b -- a/b                                                    */ \
    X(29, SHL, 1, QVM_OPERAND_NONE)         /* a b -- a<<(b&31) : integers only                              */ \
    X(30, SHR, 1, QVM_OPERAND_NONE)         /* a b -- a>>(b&31) : integers, sign kept                        */ \
    X(31, AND, 1, QVM_OPERAND_NONE)         /* a b -- a&b : integers only                                    */ \
    X(32, OR, 1, QVM_OPERAND_NONE)          /* a b -- a|b : integers only                                    */ \
    X(33, XOR, 1, QVM_OPERAND_NONE)         /* a b -- a^b : integers only                                    */ \
    X(34, LAND, 1, QVM_OPERAND_NONE)        /* a b -- a&&b : 1 or 0                                          */ \
    X(35, LOR, 1, QVM_OPERAND_NONE)         /* a b -- a||b : 1 or 0                                          */ \
    X(36, EQ, 1, QVM_OPERAND_NONE)          /* a b -- a==b : 1 or 0; strings by bytes                        */ \
    X(37, NE, 1, QVM_OPERAND_NONE)          /* a b -- a!=b                                                   */ \
    X(38, LT, 1, QVM_OPERAND_NONE)          /* a b -- a<b                                                    */ \
    X(39, LE, 1, QVM_OPERAND_NONE)          /* a b -- a<=b                                                   */ \
    X(40, GT, 1, QVM_OPERAND_NONE)          /* a b -- a>b                                                    */ \
    X(41, GE, 1, QVM_OPERAND_NONE)          /* a b -- a>=b                                                   */ \
    X(42, ASSIGN, 1, QVM_OPERAND_NONE)      /* t v -- v' : v' is v as t stored it                            */ \
    X(43, PLUS, 1, QVM_OPERAND_NONE)        /* x -- x                                                        */ \
    X(44, MINUS, 1, QVM_OPERAND_NONE)       /* x -- -x                                                       */ \
    X(45, INV, 1, QVM_OPERAND_NONE)         /* x -- ~x : integers only                                       */ \
    X(46, NOT, 1, QVM_OPERAND_NONE)         /* x -- !x : integers only                                       */ \
    X(47, BLK, 5, QVM_OPERAND_BLOCK)        /* -- : skips its data                                           */ \
    X(48, ILLEGAL, 1, QVM_OPERAND_NONE)     /* -- : error 5, not executable                                  */

enum QVMOpcode {
#define QVM_OPCODE_ENUM(n, name, len, operand) QVM_OP_##name = n,
    QVM_OPCODE_LIST(QVM_OPCODE_ENUM)
#undef QVM_OPCODE_ENUM
};

// Number of opcodes, one per entry of the list; an opcode byte at or above it is illegal.
#define QVM_OPCODE_ONE(n, name, len, operand) +1
#define QVM_OPCODE_MAX (0 QVM_OPCODE_LIST(QVM_OPCODE_ONE))

// The opcode numbers are the positions in the list (0 .. QVM_OPCODE_MAX - 1): tables are indexed
// by them.
constexpr int32 QVM_anOpcodeNumber[] = {
#define QVM_OPCODE_NUMBER(n, name, len, operand) n,
    QVM_OPCODE_LIST(QVM_OPCODE_NUMBER)
#undef QVM_OPCODE_NUMBER
};
// True when an[i] == i for the nCount entries.
constexpr bool QVM_IsNumberedInOrder(const int32* an, int32 nCount) {
    for (int32 i = 0; i < nCount; i++) {
        if (an[i] != i) return false;
    }
    return true;
}
static_assert(QVM_IsNumberedInOrder(QVM_anOpcodeNumber, QVM_OPCODE_MAX),
              "the opcode list must number its entries 0, 1, 2 ... in order");

// Events of the handler table.
#define QVM_OPCODE_EVENT_EXECUTE 0      // (machine, null): run one instruction
#define QVM_OPCODE_EVENT_GETNAME 1      // (output buffer, null): copy the mnemonic
#define QVM_OPCODE_EVENT_ASSEMBLE 2     // (int32 *size out, assembler context)
#define QVM_OPCODE_EVENT_DISASSEMBLE 3  // (disassembly context, machine)
#define QVM_OPCODE_EVENT_MAX 4
// Room for a mnemonic and its NUL.
#define QVM_MNEMONIC_SIZE 8

struct QVMOpcodeInfo {
    const char* zMnemonic;
    int32 nLength;  // encoded length including the opcode byte (fixed part for variable forms)
    QVMOperand eOperand;
};

// The table, indexed by opcode 0 .. QVM_OPCODE_MAX - 1.
extern const QVMOpcodeInfo QVM_atOpcodeInfo[QVM_OPCODE_MAX];

// handler(first argument, second argument, opcode, event); the arguments depend on the event.
typedef void (*QVMOpcodeHandler)(void* pxFirst, void* pxSecond, int32 eOpCode, int32 eEvent);

// The handler table, indexed by opcode and event. Written only through QVM_SetOpcodeHandler and
// QVM_SetOwnExecuteHandler.
extern QVMOpcodeHandler QVM_apfOpcodeHandler[QVM_OPCODE_MAX][QVM_OPCODE_EVENT_MAX];
// Opcodes whose execute handler is not the machine's own now (a host's, or none).
extern int32 QVM_nForeignExecuteHandlers;

// Installs a handler; opcode and event outside their ranges are fatal assertions.
void QVM_SetOpcodeHandler(int32 eOpCode, int32 eEvent, QVMOpcodeHandler pfHandler);
// Installs one of the machine's own execute handlers (QVM_Init).
void QVM_SetOwnExecuteHandler(int32 eOpCode, QVMOpcodeHandler pfHandler);
// True while every execute handler of the table is the machine's own: the execution cycle may
// then run the instructions itself instead of calling a handler for each.
inline int QVM_IsOwnExecuteTable(void) { return QVM_nForeignExecuteHandlers == 0; }
// The handler installed for (opcode, event); null outside the ranges.
QVMOpcodeHandler QVM_GetOpcodeHandler(int32 eOpCode, int32 eEvent);
// Calls the handler of (opcode, event). Outside the ranges: event 0 raises "Illegal instruction" on
// the machine given as first argument; other events do nothing.
void QVM_Dispatch(int32 eOpCode, int32 eEvent, void* pxFirst, void* pxSecond);
// The event-1 handler: copies the mnemonic ("ILLEGAL" for 48 and beyond) into the buffer
// (QVM_MNEMONIC_SIZE bytes) given as first argument.
void QVM_GetOpcodeName(void* pxOutputContext, void* pxUnused, int32 eOpCode, int32 eEvent);
// Handler of events without a real one: "Instruction not implemented." is fatal.
void QVM_NotImplemented(void* pxFirst, void* pxSecond, int32 eOpCode, int32 eEvent);
// The mnemonic of an opcode, "ILLEGAL" for any byte at or beyond QVM_OPCODE_MAX.
const char* QVM_GetMnemonic(int32 eOpCode);
// Opcode of an upper-case mnemonic, or -1.
int32 QVM_FindMnemonic(const char* zMnemonic);

