// The machine's stack primitives on the machine's own fields, inline for the slow paths of the
// instruction cores (the public QVM_Push*/QVM_Pop* of qvm.h wrap them). Not for use outside the
// machine's modules.
// Invariant: nVSP <= nStackSize and nSP <= nDataTypeStackSize; an item's words lie at
// [nVSP, nVSP + its words) with the count word of a counted item at nVSP.
#pragma once

#include <cstring>

#include "base/error.h"
#include "script/qvm.h"
#include "script/script.h"
#include "script/symbol.h"

// The host the machine runs in (qvm.cpp).
extern QVMHost QVM_tHost;

// The out-of-line parts (qvm.cpp): the symbol of an IDENTIFIER item on top, without popping it.
ScriptSymbol* QVM_PeekIdentifier(QVM* ptQVM);

// Room for one more item of nWords words: a free data-type entry and nVSP - nWords > 0 (the word
// at index 0 is never used). Sets error 2 when there is none.
inline int QVMStack_Reserve(QVM* ptQVM, int32 nWords) {
    if (ptQVM->nSP > 0 && ptQVM->nVSP - nWords > 0) return 1;
    QVM_SetError(ptQVM, QVM_ERROR_STACK_OVERFLOW);
    return 0;
}

inline int QVMStack_PushWord(QVM* ptQVM, uint32 nWord, uint8 eType) {
    if (!QVMStack_Reserve(ptQVM, 1)) return 0;
    ptQVM->anOperandStack[--ptQVM->nVSP] = nWord;
    ptQVM->anOperandStackDataType[--ptQVM->nSP] = eType;
    return 1;
}

inline int QVMStack_PushInt(QVM* ptQVM, int32 nValue) {
    return QVMStack_PushWord(ptQVM, (uint32)nValue, QVM_DATATYPE_INT);
}

inline int QVMStack_PushFloat(QVM* ptQVM, float fValue) {
    uint32 nWord;
    memcpy(&nWord, &fValue, 4);
    return QVMStack_PushWord(ptQVM, nWord, QVM_DATATYPE_FLOAT);
}

inline int QVMStack_IsCounted(uint8 eType) {
    return eType == QVM_DATATYPE_STRING || eType == QVM_DATATYPE_IDENTIFIER || eType == QVM_DATATYPE_DATA;
}

// The word count + 1 of the counted item on top, when it is sane for this stack; otherwise the
// layout was damaged by a program that popped below a saved level and pushed other items there.
inline int QVMStack_CountedSize(QVM* ptQVM, int32* pnWords) {
    uint32 nCount = ptQVM->anOperandStack[ptQVM->nVSP];
    if ((uint64)ptQVM->nVSP + 1 + nCount > (uint64)ptQVM->nStackSize) return 0;
    *pnWords = (int32)nCount + 1;
    return 1;
}

// The top item's type, or 0 (with error 1) when the stack is empty.
inline uint8 QVMStack_TopType(QVM* ptQVM) {
    if (ptQVM->nSP >= ptQVM->nDataTypeStackSize || ptQVM->nVSP >= ptQVM->nStackSize) {
        QVM_SetError(ptQVM, QVM_ERROR_STACK_UNDERFLOW);
        return 0;
    }
    return ptQVM->anOperandStackDataType[ptQVM->nSP];
}

// Removes the top item (see QVM_Pop).
inline int QVMStack_Pop(QVM* ptQVM, uint32* pnWord, const uint32** ppnData, int32* pnWords) {
    uint8 eType = QVMStack_TopType(ptQVM);
    if (!eType) return 0;
    if (!QVMStack_IsCounted(eType)) {
        if (eType > QVM_DATATYPE_DATA) Error_FatalExit("Unknown data type.");
        if (pnWord) *pnWord = ptQVM->anOperandStack[ptQVM->nVSP];
        ptQVM->nVSP++;
        ptQVM->nSP++;
        return 1;
    }
    int32 nWords;
    if (!QVMStack_CountedSize(ptQVM, &nWords)) {
        QVM_SetError(ptQVM, QVM_ERROR_STACK_UNDERFLOW);
        return 0;
    }
    if (ppnData) *ppnData = &ptQVM->anOperandStack[ptQVM->nVSP + 1];
    if (pnWords) *pnWords = nWords;
    ptQVM->nVSP += nWords;
    ptQVM->nSP++;
    return 1;
}

// The symbol of identifier number n: the cached one at once, the rest through QVM_ResolveIdentifier.
inline ScriptSymbol* QVMStack_Resolve(QVM* ptQVM, uint32 nIdentifier) {
    if (nIdentifier < (uint32)ptQVM->tIdentifierTable.nNextFree && ptQVM->aptSymbolCache[nIdentifier])
        return ptQVM->aptSymbolCache[nIdentifier];
    return QVM_ResolveIdentifier(ptQVM, nIdentifier);
}

// The symbol of the top item without popping it (types SYMBOL and IDENTIFIER); null otherwise.
inline ScriptSymbol* QVMStack_PeekSymbol(QVM* ptQVM, uint8 eType) {
    if (eType == QVM_DATATYPE_SYMBOL) return QVMStack_Resolve(ptQVM, ptQVM->anOperandStack[ptQVM->nVSP]);
    if (eType == QVM_DATATYPE_IDENTIFIER) return QVM_PeekIdentifier(ptQVM);
    return nullptr;
}

inline ScriptSymbol* QVMStack_PopSymbol(QVM* ptQVM) {
    uint8 eType = QVMStack_TopType(ptQVM);
    if (!eType) return nullptr;
    ScriptSymbol* ptSymbol = QVMStack_PeekSymbol(ptQVM, eType);
    if (ptSymbol) QVMStack_Pop(ptQVM, nullptr, nullptr, nullptr);
    return ptSymbol;
}

// The value of a variable or constant, through its reader in the host.
inline const ScriptValue* QVMStack_Read(ScriptSymbol* ptSymbol, ScriptValue* ptValue) {
    *ptValue = {0, 0.0, ""};
    return QVM_tHost.pfCall(ptSymbol, ptValue, nullptr);
}

// The value of an integer variable or constant: read in place when it has an address (ppnAddress
// the identifier's entry of apnDirectInt, or null), else through its reader.
inline int32 QVMStack_ReadInt(ScriptSymbol* ptSymbol, int32* const* ppnAddress) {
    if (ppnAddress && *ppnAddress) {
        int32 nValue;
        memcpy(&nValue, *ppnAddress, 4);
        return nValue;
    }
    ScriptValue tValue;
    return QVMStack_Read(ptSymbol, &tValue)->nValue;
}

// Pops a number: 1 integer, 2 float (both outputs filled), 0 none (the item stays). Variables and
// constants are read through their value readers.
inline int32 QVMStack_PopNumber(QVM* ptQVM, int32* pnValue, float* pfValue) {
    uint8 eType = QVMStack_TopType(ptQVM);
    if (!eType) return 0;
    uint32 nWord = ptQVM->anOperandStack[ptQVM->nVSP];
    if (eType == QVM_DATATYPE_INT) {
        ptQVM->nVSP++;
        ptQVM->nSP++;
        *pnValue = (int32)nWord;
        *pfValue = (float)(int32)nWord;
        return 1;
    }
    if (eType == QVM_DATATYPE_FLOAT) {
        ptQVM->nVSP++;
        ptQVM->nSP++;
        float f;
        memcpy(&f, &nWord, 4);
        *pfValue = f;
        *pnValue = Q_TruncToInt(f);
        return 2;
    }
    if (eType != QVM_DATATYPE_SYMBOL && eType != QVM_DATATYPE_IDENTIFIER) return 0;
    ScriptSymbol* ptSymbol = QVMStack_PeekSymbol(ptQVM, eType);
    if (!ptSymbol || ptSymbol->eKind == SCRIPTSYMBOL_KIND_FUNCTION) return 0;
    if (ptSymbol->eType != SCRIPTSYMBOL_TYPE_INT && ptSymbol->eType != SCRIPTSYMBOL_TYPE_FLOAT) return 0;
    // An identifier named by number may have an address to read in place.
    int32* const* ppnAddress = nullptr;
    if (eType == QVM_DATATYPE_SYMBOL) {
        ppnAddress = &ptQVM->apnDirectInt[nWord];
        ptQVM->nVSP++;
        ptQVM->nSP++;
    } else {
        QVMStack_Pop(ptQVM, nullptr, nullptr, nullptr);
    }
    if (ptSymbol->eType == SCRIPTSYMBOL_TYPE_INT) {
        *pnValue = QVMStack_ReadInt(ptSymbol, ppnAddress);
        *pfValue = (float)*pnValue;
        return 1;
    }
    ScriptValue tValue;
    const ScriptValue* ptValue = QVMStack_Read(ptSymbol, &tValue);
    *pfValue = (float)ptValue->vValue;
    *pnValue = Q_TruncToInt(ptValue->vValue);
    return 2;
}

// Pops right then left: 1 both integers, 2 either a float, 0 not two numbers (the right one is
// pushed back as the number it gave).
inline int32 QVMStack_PopTwoNumbers(QVM* ptQVM, int32* pnLeft, float* pfLeft, int32* pnRight, float* pfRight) {
    int32 eRight = QVMStack_PopNumber(ptQVM, pnRight, pfRight);
    if (!eRight) return 0;
    int32 eLeft = QVMStack_PopNumber(ptQVM, pnLeft, pfLeft);
    if (!eLeft) {
        if (eRight == 2) QVMStack_PushFloat(ptQVM, *pfRight);
        else QVMStack_PushInt(ptQVM, *pnRight);
        return 0;
    }
    return (eLeft == 2 || eRight == 2) ? 2 : 1;
}
