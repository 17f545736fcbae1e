// The QVM disassembler: lists a loaded program's code. Lines end with CR LF; the address field is
// "%08X:" padded to 11 characters and the mnemonic field 8, so the assembler reads a listing back
// (it skips the address column as address labels). Operands are read only where the code has them.
#include "script/qvmdisasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "script/qvm.h"

// Lists bytecode by table dispatch. The init step installs one listing handler per opcode, and
// this must happen before a listing is asked for. The listing loop then writes an address and a
// mnemonic and dispatches the opcode, whose handler appends the operand, ends the line and moves
// nAddress past the instruction. This struct is the state they share: zOut collects the text and
// nAddress is the cursor. The loop has no step forward of its own, so a handler that left nAddress
// alone would make it list the same instruction forever.
struct QVMDisAsmContext {
    std::string zOut;
    int32 nColumn;   // operand column of continuation lines
    int32 nAddress;  // the instruction being listed
};

static void QVMDisasm_Append(QVMDisAsmContext* ptContext, const char* zFormat, ...)
    __attribute__((format(printf, 2, 3)));
static void QVMDisasm_Append(QVMDisAsmContext* ptContext, const char* zFormat, ...) {
    char zText[128];
    va_list tArgs;
    va_start(tArgs, zFormat);
    int n = vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    // vsnprintf returns the length it wanted, not the length it stored, so a text that was cut
    // counts as 127 bytes. A negative result is a format error and adds nothing.
    if (n > 0) ptContext->zOut.append(zText, (size_t)n < sizeof(zText) ? (size_t)n : sizeof(zText) - 1);
}

// A table text in double quotes; tab, line feed and carriage return are written as backslash n.
static void QVMDisasm_AppendQuoted(QVMDisAsmContext* ptContext, const char* zText) {
    ptContext->zOut += '"';
    for (; *zText; zText++) {
        char c = *zText;
        // A raw line end would split one operand over two lines of the listing. All three
        // characters come out alike, so the listing does not tell which one was there.
        if (c == '\t' || c == '\n' || c == '\r') ptContext->zOut += "\\n";
        else if (c == '"') ptContext->zOut += "\\\"";
        else ptContext->zOut += c;
    }
    ptContext->zOut += '"';
}

// The signature QVM_Dispatch calls: the listing loop passes its context first and the program
// second. The last parameter has no name because no listing handler uses it.
#define QVMDISASM_HANDLER(name) static void name(void* pxContext, void* pxMachine, int32 eOpCode, int32)

QVMDISASM_HANDLER(QVMOpcode_DisassembleDefault) {
    (void)pxMachine;
    (void)eOpCode;
    QVMDisAsmContext* ptContext = (QVMDisAsmContext*)pxContext;
    ptContext->zOut += "\r\n";
    // One byte whatever the opcode table says, in step with the length of 1 that
    // QVMDisasm_ListedLength gives PUSHA and BLK. Bytes behind such an opcode are listed as
    // instructions of their own.
    ptContext->nAddress += 1;
}

QVMDISASM_HANDLER(QVMOpcode_DisassembleOperand) {
    QVMDisAsmContext* ptContext = (QVMDisAsmContext*)pxContext;
    QVM* ptQVM = (QVM*)pxMachine;
    const uint8* pnCode = ptQVM->anInstruction + ptContext->nAddress;
    int32 nAddress = ptContext->nAddress;
    int32 nLength = QVM_atOpcodeInfo[eOpCode].nLength;
    switch (eOpCode) {
        case QVM_OP_PUSH: QVMDisasm_Append(ptContext, "%d\r\n", (int32)Bytes_Get32(pnCode + 1)); break;
        // The casts keep the sign of the short forms: a byte FF lists as -1, a word FFFE as -2.
        case QVM_OP_PUSHB: QVMDisasm_Append(ptContext, "%d\r\n", (int8)pnCode[1]); break;
        case QVM_OP_PUSHW: QVMDisasm_Append(ptContext, "%d\r\n", (int16)Bytes_Get16(pnCode + 1)); break;
        case QVM_OP_PUSHF: QVMDisasm_Append(ptContext, "%f\r\n", (double)Bytes_GetF32(pnCode + 1)); break;
        case QVM_OP_BRA:
        case QVM_OP_BF:
        case QVM_OP_BT:
            // The distance counts from the end of the 5-byte instruction, and unsigned wrap-around
            // makes backward jumps work. At address 10 hex, a stored FFFFFFF0 (-16) gives 10 + 5 -
            // 10 = @00000005.
            QVMDisasm_Append(ptContext, "@%08X\r\n", (uint32)nAddress + 5 + Bytes_Get32(pnCode + 1));
            break;
        default: {
            // The opcode decides how wide the index is: four bytes, two bytes, or one for the
            // remaining forms.
            uint32 nIndex = eOpCode == QVM_OP_PUSHSI || eOpCode == QVM_OP_PUSHII ? Bytes_Get32(pnCode + 1)
                            : eOpCode == QVM_OP_PUSHSIW || eOpCode == QVM_OP_PUSHIIW ? Bytes_Get16(pnCode + 1)
                                                                                    : pnCode[1];
            // This range test needs the string forms to be numbered together, with no identifier
            // form between them; otherwise the index would be looked up in the wrong table.
            int isString = eOpCode >= QVM_OP_PUSHSI && eOpCode <= QVM_OP_PUSHSIW;
            // A number without a table entry writes no text.
            const char* zText = QVMStringTable_Get(isString ? &ptQVM->tStringTable : &ptQVM->tIdentifierTable, nIndex);
            if (zText && isString) QVMDisasm_AppendQuoted(ptContext, zText);
            else if (zText) ptContext->zOut += zText;
            ptContext->zOut += "\r\n";
            break;
        }
    }
    ptContext->nAddress += nLength;
}

// PUSHS, PUSHI: inline text, which the assembler never writes but a program may hold.
QVMDISASM_HANDLER(QVMOpcode_DisassembleInline) {
    QVMDisAsmContext* ptContext = (QVMDisAsmContext*)pxContext;
    QVM* ptQVM = (QVM*)pxMachine;
    const char* zText = (const char*)ptQVM->anInstruction + ptContext->nAddress + 1;
    // The search for the NUL is limited to the code behind the opcode, so it cannot run on into
    // whatever follows the program.
    size_t nLeft = (size_t)(ptQVM->nProgamSize - ptContext->nAddress - 1);
    const char* zEnd = (const char*)memchr(zText, 0, nLeft);
    if (!zEnd) {
        ptContext->zOut += "\r\n";
        // Without a NUL there is no next instruction to find, and moving to the end of the code
        // stops the listing loop.
        ptContext->nAddress = ptQVM->nProgamSize;
        return;
    }
    if (eOpCode == QVM_OP_PUSHS) QVMDisasm_AppendQuoted(ptContext, zText);
    else ptContext->zOut += zText;
    ptContext->zOut += "\r\n";
    // The 2 stands for the opcode byte and the NUL. "ab" at address 10 has its text at 11 and 12
    // and its NUL at 13, so the next instruction is at 14.
    ptContext->nAddress += (int32)(zEnd - zText) + 2;
}

QVMDISASM_HANDLER(QVMOpcode_DisassembleCall) {
    (void)eOpCode;
    QVMDisAsmContext* ptContext = (QVMDisAsmContext*)pxContext;
    QVM* ptQVM = (QVM*)pxMachine;
    const uint8* pnCode = ptQVM->anInstruction + ptContext->nAddress;
    uint32 nCount = Bytes_Get32(pnCode + 1);
    // Whole 4-byte entries left behind the opcode and the count: with 11 bytes left there is room
    // for 2, and a stored count of 9 is cut to 2. Those first five bytes must be present, or the
    // subtraction would wrap to a huge number.
    uint32 nRoom = (uint32)(ptQVM->nProgamSize - ptContext->nAddress - 5) / 4;
    if (nCount > nRoom) nCount = nRoom;  // a list cut off by the end of the code
    ptContext->zOut += "(";
    for (uint32 i = 0; i < nCount; i++) {
        QVMDisasm_Append(ptContext, "@%08X", Bytes_Get32(pnCode + 5 + 4 * i));
        if (i + 1 < nCount) {
            ptContext->zOut += ", ";
            // Five targets a line, and a break only when another follows: eleven targets make
            // lines of 5, 5 and 1. The padding puts them under the first target, behind the "(".
            if ((i + 1) % 5 == 0) {
                ptContext->zOut += "\r\n";
                ptContext->zOut.append((size_t)ptContext->nColumn, ' ');
            }
        }
    }
    ptContext->zOut += ")\r\n";
    // Uses the limited count, so a damaged one cannot carry the cursor past the end of the code.
    // Three targets advance it by 17.
    ptContext->nAddress += 5 + 4 * (int32)nCount;
}

static void QVMOpcode_InitDisassembler(void) {
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++) {
        QVMOpcodeHandler pfHandler = QVMOpcode_DisassembleDefault;
        switch (eOpCode) {
            case QVM_OP_PUSH: case QVM_OP_PUSHB: case QVM_OP_PUSHW: case QVM_OP_PUSHF:
            case QVM_OP_BRA: case QVM_OP_BF: case QVM_OP_BT:
            case QVM_OP_PUSHSI: case QVM_OP_PUSHSIB: case QVM_OP_PUSHSIW:
            case QVM_OP_PUSHII: case QVM_OP_PUSHIIB: case QVM_OP_PUSHIIW:
                pfHandler = QVMOpcode_DisassembleOperand;
                break;
            case QVM_OP_PUSHS: case QVM_OP_PUSHI: pfHandler = QVMOpcode_DisassembleInline; break;
            case QVM_OP_CALL: pfHandler = QVMOpcode_DisassembleCall; break;
            default: break;
        }
        QVM_SetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_DISASSEMBLE, pfHandler);
    }
}

void QVMDisasm_Init(void) { QVMOpcode_InitDisassembler(); }

void QVMDisasm_Exit(void) {}

// Bytes the listing of an instruction reads. PUSHA and BLK are listed (and assembled) as their
// opcode byte alone, so they need no operand bytes behind them.
static int32 QVMDisasm_ListedLength(int32 eOpCode) {
    QVMOperand eOperand = QVM_atOpcodeInfo[eOpCode].eOperand;
    if (eOperand == QVM_OPERAND_ADDRESS || eOperand == QVM_OPERAND_BLOCK) return 1;
    return QVM_atOpcodeInfo[eOpCode].nLength;
}

// The end is tested after an instruction is listed, so one that begins before nEnd is listed
// whole, and a start inside the code gives at least one line even when nEnd is not above it.
std::string QVMDisasm_List(QVM* ptQVM, int32 nStart, int32 nEnd) {
    QCHECK(ptQVM, "ptQVM");
    // Names are fetched and padded once per call, not once per instruction.
    char azMnemonic[QVM_OPCODE_MAX][QVM_MNEMONIC_SIZE + 1];
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++) {
        char zName[QVM_MNEMONIC_SIZE];
        QVM_Dispatch(eOpCode, QVM_OPCODE_EVENT_GETNAME, zName, nullptr);
        snprintf(azMnemonic[eOpCode], sizeof(azMnemonic[eOpCode]), "%-8s", zName);
    }
    int32 nSize = ptQVM->nProgamSize;
    if (nStart < 0) nStart = 0;
    if (nEnd < 0) nEnd = 0;
    if (nStart > nSize) nStart = nSize;
    if (nEnd > nSize) nEnd = nSize;
    QVMDisAsmContext tContext;
    tContext.nColumn = QVMDISASM_OPERAND_COLUMN;
    tContext.nAddress = nStart;
    while (tContext.nAddress < nSize) {
        QVMDisasm_Append(&tContext, "%08X:  ", (uint32)tContext.nAddress);
        uint8 eOpCode = ptQVM->anInstruction[tContext.nAddress];
        // Tested before the byte indexes the mnemonic and opcode tables. An unknown opcode has no
        // known length, so the listing cannot find the next instruction and ends here.
        if (eOpCode >= QVM_OPCODE_MAX) {
            tContext.zOut += "ILLEGAL\r\n";
            break;
        }
        tContext.zOut += azMnemonic[eOpCode];
        // The operand handler reads its bytes without a test of its own, so this one has to come
        // before the dispatch.
        if (nSize - tContext.nAddress < QVMDisasm_ListedLength(eOpCode)) {
            // An instruction cut off by the end of the code: its operand is not there.
            tContext.zOut += "\r\n";
            break;
        }
        QVM_Dispatch(eOpCode, QVM_OPCODE_EVENT_DISASSEMBLE, &tContext, ptQVM);
        if (tContext.nAddress >= nEnd) break;
    }
    return tContext.zOut;
}

int32 QVMDisasm_Disassemble(const char* zDestinationFile, QVM* ptQVM, int32 nStart, int32 nEnd) {
    QCHECK(zDestinationFile, "zDestinationFile");
    QCHECK(ptQVM, "ptQVM");
    File* ptFile = File_New(zDestinationFile, "w");
    if (!ptFile) return 0;
    std::string zListing = QVMDisasm_List(ptQVM, nStart, nEnd);
    if (!zListing.empty()) File_Write(ptFile, zListing.data(), (int32)zListing.size());
    File_Delete(ptFile);
    return 0;
}
