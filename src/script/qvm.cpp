// The QVM bytecode machine: the machine record made from a checked program image, runs, the
// public stack primitives (their inline cores are in qvmstack.h), identifier resolution, the error
// texts and the stack dump. The instruction set is in qvmcore.h and qvmops.cpp, the execution cycle
// in qvmcycle.cpp, loading from resources and saving in qvmio.cpp.
// Invariant: nPC, every operand read and every argument address stay inside the code; a program
// that tries to leave it stops with QVM_ERROR_OUTSIDE_CODE before a byte outside is read.
#include "script/qvm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/mem.h"
#include "script/qvmstack.h"
#include "script/script.h"
#include "script/symbol.h"

QVMHost QVM_tHost;

// The one saved stack level of the module (not per machine): instructions that can fail half-way
// save it first and put it back when they fail.
static int32 QVM_nSavedSP, QVM_nSavedVSP;

/*
==============================================================================
MODULE
==============================================================================
*/

// The plain host: a symbol's function is called as the symbol table holds it.
static ScriptValue* QVM_CallSymbol(ScriptSymbol* ptSymbol, ScriptValue* ptResult, ScriptArgList* ptArgList) {
    return ptSymbol->pfFunction(ptResult, ptSymbol->pxData, ptArgList);
}
static int32* QVM_NoIntAddress(const ScriptSymbol*) { return nullptr; }
static const int QVM_isNoBreak = 0;

void QVM_Init(void) {
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++) {
        QVM_SetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_GETNAME, QVM_GetOpcodeName);
        QVM_SetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_ASSEMBLE, QVM_NotImplemented);
        QVM_SetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_DISASSEMBLE, QVM_NotImplemented);
    }
    QVMOps_InitExecuteHandlers();
    QVM_tHost = {};
    QVM_tHost.pfCall = QVM_CallSymbol;
    QVM_tHost.pfGetIntAddress = QVM_NoIntAddress;
    QVM_tHost.pisBreakRequested = &QVM_isNoBreak;
}

void QVM_Exit(void) {}

void QVM_SetHost(const QVMHost* ptHost) { QVM_tHost = *ptHost; }

SCRIPT_OUTPUT_SETTERS(QVM, QVM_tHost.tOutput)

/*
==============================================================================
PROGRAMS
==============================================================================
*/

// Rounds a byte size up to whole pointers, so every array of the one allocation stays aligned.
static size_t QVM_AlignUp(size_t n) { return (n + sizeof(void*) - 1) & ~(sizeof(void*) - 1); }

QVM* QVM_LoadFromImage(const void* pxBuffer, int32 nSize, int32 nStackBytes, int32 nStackEntries,
                       QVMImageRelease pfRelease) {
    QASSERT_TEXT(QVM_IsQVM(pxBuffer, nSize), "QVM_IsQVM(pxBuffer, nSize)");
    if (!QVM_IsQVM(pxBuffer, nSize)) return nullptr;
    const uint8* pnImage = (const uint8*)pxBuffer;
    QVMHeader tHeader;
    QVMHeader_Read(&tHeader, pnImage);
    char zReason[128];
    if (!QVMHeader_Check(&tHeader, pnImage, nSize, zReason, sizeof(zReason))) {
        Error_Debug("QVM: damaged program (%s).", zReason);
        return nullptr;
    }
    if (nStackBytes <= 0) nStackBytes = tHeader.nStackBytes ? (int32)tHeader.nStackBytes : QVM_DEFAULT_STACK_BYTES;
    if (nStackEntries <= 0)
        nStackEntries = tHeader.nStackEntries ? (int32)tHeader.nStackEntries : QVM_DEFAULT_STACK_ENTRIES;
    if (nStackBytes > QVM_MAX_STACK_BYTES) nStackBytes = QVM_MAX_STACK_BYTES;
    if (nStackEntries > QVM_MAX_STACK_ENTRIES) nStackEntries = QVM_MAX_STACK_ENTRIES;
    int32 nWords = (nStackBytes + 3) / 4;
    int32 nIdentifiers = (int32)(tHeader.nIdentifierTableLength / 4);

    // The record, both stacks and the per-identifier arrays are one zero-filled allocation. The
    // per-code-byte arrays (decoded operands, dispatch kinds, operand classes: six bytes for each
    // byte of code) are a block of their own from zeroed pages, touched only where the decoding
    // writes and the run reads, rather than filled, cleared and filled again on every load.
    size_t nRecord = QVM_AlignUp(sizeof(QVM));
    size_t nOperand = QVM_AlignUp((size_t)nWords * sizeof(uint32));
    size_t nDataType = QVM_AlignUp((size_t)nStackEntries);
    size_t nCache = (size_t)nIdentifiers * sizeof(ScriptSymbol*);
    size_t nReference = (size_t)nIdentifiers * sizeof(ScriptSymbolReference*);
    size_t nDirect = (size_t)nIdentifiers * sizeof(int32*);
    size_t nConstant = QVM_AlignUp((size_t)nIdentifiers * sizeof(int32));
    size_t nDecoded = QVM_AlignUp((size_t)tHeader.nCodeSize * sizeof(int32));
    size_t nDispatch = (size_t)tHeader.nCodeSize;
    size_t nTotal = nRecord + nOperand + nDataType + nCache + nReference + nDirect + nConstant;
    if (nTotal > (size_t)INT32_MAX || nDecoded + 2 * nDispatch > (size_t)INT32_MAX) {
        Error_Debug("QVM: program too large.");
        return nullptr;
    }
    uint8* pnDecoded = (uint8*)calloc(nDecoded + 2 * nDispatch + 1, 1);
    if (!pnDecoded) {
        Error_Debug("QVM: out of memory for the program's decoding.");
        return nullptr;
    }
    uint8* pnBlock = (uint8*)Mem_AllocZeroed((int32)nTotal, 8, __FILE__, __LINE__);
    QVM* ptQVM = (QVM*)pnBlock;
    ptQVM->anOperandStack = (uint32*)(pnBlock + nRecord);
    ptQVM->anOperandStackDataType = pnBlock + nRecord + nOperand;
    ptQVM->aptSymbolCache = (ScriptSymbol**)(pnBlock + nRecord + nOperand + nDataType);
    ptQVM->aptSymbolReference = (ScriptSymbolReference**)(pnBlock + nRecord + nOperand + nDataType + nCache);
    ptQVM->apnDirectInt = (int32**)(pnBlock + nRecord + nOperand + nDataType + nCache + nReference);
    ptQVM->anConstant = (int32*)(pnBlock + nRecord + nOperand + nDataType + nCache + nReference + nDirect);
    ptQVM->anOperand = (int32*)pnDecoded;
    ptQVM->anDispatch = pnDecoded + nDecoded;
    ptQVM->anOperandClass = pnDecoded + nDecoded + nDispatch;

    ptQVM->anInstruction = pnImage + tHeader.nCodeOffset;
    ptQVM->nProgamSize = (int32)tHeader.nCodeSize;
    ptQVM->nStackSize = nWords;
    ptQVM->nDataTypeStackSize = nStackEntries;
    ptQVM->nVSP = nWords;
    ptQVM->nSP = nStackEntries;
    QVMStringTable_Init(&ptQVM->tIdentifierTable, pnImage, tHeader.nIdentifierTableOffset,
                        tHeader.nIdentifierTableLength, tHeader.nIdentifierTextOffset, tHeader.nIdentifierTextSize);
    QVMStringTable_Init(&ptQVM->tStringTable, pnImage, tHeader.nStringTableOffset, tHeader.nStringTableLength,
                        tHeader.nStringTextOffset, tHeader.nStringTextSize);
    ptQVM->zComment = tHeader.nCommentOffset ? (const char*)pnImage + tHeader.nCommentOffset : nullptr;
    ptQVM->pxImage = const_cast<void*>(pxBuffer);
    ptQVM->pfRelease = pfRelease;
    // The dispatch table came zeroed: every offset reads undecoded already.
    return ptQVM;
}

void QVM_Free(QVM* ptQVM) {
    if (!ptQVM) return;
    for (int32 i = 0; i < ptQVM->tIdentifierTable.nNextFree; i++) {
        if (ptQVM->aptSymbolReference[i]) Symbol_ReleaseReference(ptQVM->aptSymbolReference[i]);
    }
    if (ptQVM->pfRelease) ptQVM->pfRelease(ptQVM->pxImage);
    free(ptQVM->anOperand);  // the per-code-byte block starts with the decoded operands
    Mem_Free(ptQVM);
}

const char* QVM_GetComment(const QVM* ptQVM) { return ptQVM->zComment; }

const char* QVM_GetErrorText(const QVM* ptQVM) { return ptQVM->zErrorText; }

/*
==============================================================================
EXECUTION
==============================================================================
*/

void QVM_SetError(QVM* ptQVM, int32 eError) {
    ptQVM->eError = eError;
    ptQVM->nErrorPC = ptQVM->nPC;
}

void QVM_SetErrorText(QVM* ptQVM) {
    char* z = ptQVM->zErrorText;
    const size_t n = sizeof(ptQVM->zErrorText);
    switch (ptQVM->eError) {
        case QVM_ERROR_NONE: z[0] = 0; break;
        case QVM_ERROR_STACK_UNDERFLOW: snprintf(z, n, "Stack underflow"); break;
        case QVM_ERROR_STACK_OVERFLOW: snprintf(z, n, "Stack overflow"); break;
        case QVM_ERROR_INTERNAL: snprintf(z, n, "Internal error (read: BUG!!!)."); break;
        case QVM_ERROR_ILLEGAL_INSTRUCTION: snprintf(z, n, "Illegal instruction"); break;
        case QVM_ERROR_ILLEGAL_OPERAND: snprintf(z, n, "Illegal operand(s) for instruction"); break;
        case QVM_ERROR_UNKNOWN_IDENTIFIER:
            // A long name is cut to fit the text.
            snprintf(z, n, "Unknown identifier: %.*s", (int)(n - 21), ptQVM->zUnknownIdentifier);
            break;
        case QVM_ERROR_NOT_VARIABLE: snprintf(z, n, "Identifier not a variable"); break;
        case QVM_ERROR_NOT_FUNCTION: snprintf(z, n, "Identifier not a function"); break;
        case QVM_ERROR_NO_FUNCTION: snprintf(z, n, "No function on stack"); break;
        case QVM_ERROR_SYNTAX: snprintf(z, n, "Syntax error"); break;
        case QVM_ERROR_ARGUMENT_OVERFLOW: {
            // The count operand of the instruction at the error program counter, when it is there.
            int64 nAt = (int64)ptQVM->nErrorPC + 1;
            int32 nCount = nAt >= 0 && nAt + 4 <= ptQVM->nProgamSize ? (int32)Bytes_Get32(ptQVM->anInstruction + nAt) : 0;
            snprintf(z, n, "Function argument overflow: %d arguments.", nCount);
            break;
        }
        case QVM_ERROR_NO_DATABLOCK: snprintf(z, n, "Datablock not present"); break;
        case QVM_ERROR_INDEX_RANGE: snprintf(z, n, "Index out of range"); break;
        case QVM_ERROR_OUTSIDE_CODE: snprintf(z, n, "Program counter outside the code"); break;
        default: snprintf(z, n, "Undefined error"); break;
    }
}

int32 QVM_Run(QVM* ptQVM) {
    QASSERT_TEXT(ptQVM->anInstruction, "ptQVM->anInstruction");
    QASSERT_TEXT(ptQVM->anOperandStack, "ptQVM->anOperandStack");
    QASSERT_TEXT(ptQVM->anOperandStackDataType, "ptQVM->anOperandStackDataType");
    ptQVM->nPC = 0;
    ptQVM->nVSP = ptQVM->nStackSize;
    ptQVM->nSP = ptQVM->nDataTypeStackSize;
    ptQVM->isStop = 0;
    ptQVM->eError = QVM_ERROR_NONE;
    ptQVM->nErrorPC = 0;
    ptQVM->nNesting = 0;
    QVM_Execute(ptQVM);
    QVM_SetErrorText(ptQVM);
    if (ptQVM->eError == QVM_ERROR_NONE) return 0;
#if Q_CHECKING
    // The game flavour prints nothing here; the error text and the code are the same.
    // One text a line: the handler ends each with its own line end.
    Error_Debug("%s", "");
    Error_Debug("QVM 0x%08x : %s at PC:0x%08x.", (uint32)(uintptr_t)ptQVM, ptQVM->zErrorText, (uint32)ptQVM->nErrorPC);
    Error_Debug("%s", "");
    Error_Debug("Stack dump:");
    Error_Debug("%s", "");
    QVM_DumpStack(ptQVM);
#endif
    return ptQVM->eError;
}

/*
==============================================================================
STACK PRIMITIVES
==============================================================================
*/

int QVM_PushInt(QVM* ptQVM, int32 nValue) { return QVMStack_PushInt(ptQVM, nValue); }

int QVM_PushFloat(QVM* ptQVM, float fValue) { return QVMStack_PushFloat(ptQVM, fValue); }

int QVM_PushAddress(QVM* ptQVM, uint32 nAddress) { return QVMStack_PushWord(ptQVM, nAddress, QVM_DATATYPE_ADDRESS); }

int QVM_PushSymbol(QVM* ptQVM, uint32 nIdentifier) {
    return QVMStack_PushWord(ptQVM, nIdentifier, QVM_DATATYPE_SYMBOL);
}

int QVM_PushString(QVM* ptQVM, const char* zText, int32 eType) {
    size_t nLength = strlen(zText);
    // Data words: the text, its NUL and zero padding to whole words; then the count word on top.
    if (nLength > (size_t)INT32_MAX - 8) {
        QVM_SetError(ptQVM, QVM_ERROR_STACK_OVERFLOW);
        return 0;
    }
    int32 nWords = (int32)((nLength + 4) / 4);
    if (!QVMStack_Reserve(ptQVM, nWords + 1)) return 0;
    int32 nVSP = ptQVM->nVSP - nWords - 1;
    uint8* pnData = (uint8*)&ptQVM->anOperandStack[nVSP + 1];
    // The text may be a popped item in this very stack memory: move, then pad behind it.
    memmove(pnData, zText, nLength);
    for (size_t nAt = nLength; nAt < (size_t)nWords * 4; nAt++) pnData[nAt] = 0;  // 1 to 4 bytes
    ptQVM->anOperandStack[nVSP] = (uint32)nWords;
    ptQVM->nVSP = nVSP;
    ptQVM->anOperandStackDataType[--ptQVM->nSP] = (uint8)eType;
    return 1;
}

int QVM_Pop(QVM* ptQVM, uint32* pnWord, const uint32** ppnData, int32* pnWords) {
    return QVMStack_Pop(ptQVM, pnWord, ppnData, pnWords);
}

ScriptSymbol* QVM_PeekIdentifier(QVM* ptQVM) {
    int32 nWords;
    if (!QVMStack_CountedSize(ptQVM, &nWords)) {
        QVM_SetError(ptQVM, QVM_ERROR_STACK_UNDERFLOW);
        return nullptr;
    }
    // The padding puts a NUL inside every item QVM_PushString made; a damaged item may lack it,
    // so the name is bounded by the item's size.
    const char* zName = (const char*)&ptQVM->anOperandStack[ptQVM->nVSP + 1];
    if (!memchr(zName, 0, (size_t)(nWords - 1) * 4)) {
        QVM_SetError(ptQVM, QVM_ERROR_STACK_UNDERFLOW);
        return nullptr;
    }
    ScriptSymbol* ptSymbol = nullptr;
    Symbol_Find(zName, &ptSymbol);
    if (!ptSymbol) {
        snprintf(ptQVM->zUnknownIdentifier, sizeof(ptQVM->zUnknownIdentifier), "%s", zName);
        QVM_SetError(ptQVM, QVM_ERROR_UNKNOWN_IDENTIFIER);
    }
    return ptSymbol;
}

ScriptSymbol* QVM_PopSymbol(QVM* ptQVM) { return QVMStack_PopSymbol(ptQVM); }

int32 QVM_PopNumber(QVM* ptQVM, int32* pnValue, float* pfValue) { return QVMStack_PopNumber(ptQVM, pnValue, pfValue); }

const char* QVM_PopString(QVM* ptQVM, int32 eWanted, int32* pnSize) {
    *pnSize = 0;
    uint8 eType = QVMStack_TopType(ptQVM);
    if (!eType) return nullptr;
    if (eType == eWanted && QVMStack_IsCounted(eType)) {
        const uint32* pnData;
        int32 nWords;
        if (!QVMStack_Pop(ptQVM, nullptr, &pnData, &nWords)) return nullptr;
        const char* zText = (const char*)pnData;
        const void* pxEnd = memchr(zText, 0, (size_t)(nWords - 1) * 4);
        if (!pxEnd) {
            // A damaged item without its NUL: refuse it rather than read past it.
            QVM_SetError(ptQVM, QVM_ERROR_STACK_UNDERFLOW);
            return nullptr;
        }
        *pnSize = (int32)((const char*)pxEnd - zText) + 1;
        return zText;
    }
    ScriptSymbol* ptSymbol = QVMStack_PeekSymbol(ptQVM, eType);
    if (!ptSymbol || ptSymbol->eKind == SCRIPTSYMBOL_KIND_FUNCTION || ptSymbol->eType != SCRIPTSYMBOL_TYPE_STRING)
        return nullptr;
    QVMStack_Pop(ptQVM, nullptr, nullptr, nullptr);
    const char* zText = (const char*)ptSymbol->pxData;
    *pnSize = (int32)strlen(zText) + 1;
    return zText;
}

int32 QVM_PopTwoNumbers(QVM* ptQVM, int32* pnLeft, float* pfLeft, int32* pnRight, float* pfRight) {
    return QVMStack_PopTwoNumbers(ptQVM, pnLeft, pfLeft, pnRight, pfRight);
}

void QVM_SaveStackLevel(QVM* ptQVM) {
    QVM_nSavedSP = ptQVM->nSP;
    QVM_nSavedVSP = ptQVM->nVSP;
}

void QVM_RestoreStackLevel(QVM* ptQVM) {
    ptQVM->nSP = QVM_nSavedSP;
    ptQVM->nVSP = QVM_nSavedVSP;
}

/*
==============================================================================
IDENTIFIERS
==============================================================================
*/

ScriptSymbol* QVM_ResolveIdentifier(QVM* ptQVM, uint32 nIdentifier) {
    if (nIdentifier >= (uint32)ptQVM->tIdentifierTable.nNextFree) {
        QVM_SetError(ptQVM, QVM_ERROR_INDEX_RANGE);
        return nullptr;
    }
    ScriptSymbol* ptSymbol = ptQVM->aptSymbolCache[nIdentifier];
    if (ptSymbol) return ptSymbol;
    ScriptSymbolReference* ptReference = ptQVM->aptSymbolReference[nIdentifier];
    if (ptReference && !ptReference->ptScriptSymbol) {
        // The symbol was unregistered: forget the reference and look the name up again.
        Symbol_ReleaseReference(ptReference);
        ptQVM->aptSymbolReference[nIdentifier] = nullptr;
        ptReference = nullptr;
    }
    if (ptReference) return ptReference->ptScriptSymbol;
    const char* zName = QVMStringTable_Get(&ptQVM->tIdentifierTable, nIdentifier);
    if (!zName) {
        QVM_SetError(ptQVM, QVM_ERROR_INDEX_RANGE);
        return nullptr;
    }
    Symbol_Find(zName, &ptSymbol);
    if (!ptSymbol) {
        snprintf(ptQVM->zUnknownIdentifier, sizeof(ptQVM->zUnknownIdentifier), "%s", zName);
        QVM_SetError(ptQVM, QVM_ERROR_UNKNOWN_IDENTIFIER);
        return nullptr;
    }
    // A name that may be unregistered while the program lives is held through a reference, so
    // its removal is noticed; a permanent one is kept by address.
    if (ptSymbol->nFlag) ptQVM->aptSymbolReference[nIdentifier] = Symbol_GetReference(zName);
    else ptQVM->aptSymbolCache[nIdentifier] = ptSymbol;
    if (!ptSymbol->nFlag) {
        int32* pnDirect = QVM_tHost.pfGetIntAddress(ptSymbol);
        if (!pnDirect && QVM_tHost.pfGetIntConstant &&
            QVM_tHost.pfGetIntConstant(ptSymbol, &ptQVM->anConstant[nIdentifier]))
            pnDirect = &ptQVM->anConstant[nIdentifier];
        ptQVM->apnDirectInt[nIdentifier] = pnDirect;
    }
    return ptSymbol;
}

/*
==============================================================================
STACK DUMP
==============================================================================
*/

void QVM_DumpStack(QVM* ptQVM) {
    Error_Debug("Stack size: %d bytes, %d elements.", ptQVM->nStackSize * 4, ptQVM->nDataTypeStackSize);
    Error_Debug("[SP]: 0x%08x [VSP]: 0x%08x", (uint32)ptQVM->nSP, (uint32)ptQVM->nVSP * 4);
    Error_Debug("%s", "");
    int32 nVSP = ptQVM->nVSP;
    for (int32 nSP = ptQVM->nSP; nSP < ptQVM->nDataTypeStackSize && nVSP < ptQVM->nStackSize; nSP++) {
        uint32 nWord = ptQVM->anOperandStack[nVSP];
        uint8 eType = ptQVM->anOperandStackDataType[nSP];
        if (QVMStack_IsCounted(eType)) {
            if ((uint64)nVSP + 1 + nWord > (uint64)ptQVM->nStackSize) eType = 0;  // damaged: stop here
        }
        const char* zText = (const char*)&ptQVM->anOperandStack[nVSP + 1];
        size_t nBytes = (size_t)nWord * 4;
        switch (eType) {
            case QVM_DATATYPE_INT: Error_Debug("%08X: %d", (uint32)nSP, (int32)nWord); break;
            case QVM_DATATYPE_FLOAT: {
                float f;
                memcpy(&f, &nWord, 4);
                Error_Debug("%08X: %f", (uint32)nSP, f);
                break;
            }
            case QVM_DATATYPE_STRING: Error_Debug("%08X: \"%.*s\"", (uint32)nSP, (int)strnlen(zText, nBytes), zText); break;
            case QVM_DATATYPE_IDENTIFIER: Error_Debug("%08X: %.*s", (uint32)nSP, (int)strnlen(zText, nBytes), zText); break;
            case QVM_DATATYPE_DATA: Error_Debug("%08X: %d words of data.", (uint32)nSP, (int32)nWord); break;
            default: Error_Debug("%08X: UNKNOWN DATA TYPE", (uint32)nSP); return;
        }
        nVSP += QVMStack_IsCounted(eType) ? (int32)nWord + 1 : 1;
    }
}
