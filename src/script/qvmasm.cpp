// The QVM assembler: ".qas" assembly text in, ".qvm" program out. The script front end calls it
// right after the compiler. The code is produced in memory in one pass over the text, written to
// the temporary file beside the program, read back, patched with the label addresses and written
// out as the program. Every error is counted and reported, and on any error the destination is
// removed, so a failed assembly never leaves a program (empty or half made) that looks newer than
// its source.
#include "script/qvmasm.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "platform/win32/win32_system.h"
#include "script/qvmfile.h"
#include "script/qvmopcode.h"
#include "script/scriptoutput.h"

static ScriptOutput QVMAsm_tOutput;
static int32 QVMAsm_nErrors;

/*
==============================================================================
TOKENS
==============================================================================
*/

static inline int QVMParser_IsLineEnd(char c) { return c == '\n' || c == '\r' || c == 0; }
static inline int QVMParser_IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static inline int QVMParser_IsDigit(char c) { return c >= '0' && c <= '9'; }
static inline int QVMParser_IsAlnum(char c) { return QVMParser_IsAlpha(c) || QVMParser_IsDigit(c); }
static inline int QVMParser_IsHex(char c) {
    return QVMParser_IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The token classes, each a recogniser returning the length it matches at p (0: none); n is the
// number of characters left. They are tried in the order of QVMParser_atClass.
static int32 QVMParser_MatchWhitespace(const char* p, int32 n) {
    int32 i = 0;
    while (i < n) {
        char c = p[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0) {
            i++;
        } else if (c == '/' && i + 1 < n && p[i + 1] == '/') {
            // A comment runs to the end of its line.
            while (i < n && !QVMParser_IsLineEnd(p[i])) i++;
        } else {
            break;
        }
    }
    return i;
}

// A double quote, characters other than backslash and double quote or a backslash with any one
// character, then a double quote. Line breaks may stand inside, as written or after a backslash;
// a NUL may not.
static int32 QVMParser_MatchString(const char* p, int32 n) {
    if (n < 2 || p[0] != '"') return 0;
    for (int32 i = 1; i < n; i++) {
        char c = p[i];
        if (c == 0) return 0;
        if (c == '"') return i + 1;
        if (c == '\\') {
            if (i + 1 >= n || p[i + 1] == 0) return 0;
            i++;
        }
    }
    return 0;
}

// [a-zA-Z][a-zA-Z0-9_]*:
static int32 QVMParser_MatchLabel(const char* p, int32 n) {
    if (n < 2 || !QVMParser_IsAlpha(p[0])) return 0;
    int32 i = 1;
    while (i < n && (QVMParser_IsAlnum(p[i]) || p[i] == '_')) i++;
    return i < n && p[i] == ':' ? i + 1 : 0;
}

// -?[0-9]+ ; returns the length, 0 when none.
static int32 QVMParser_MatchDecimal(const char* p, int32 n) {
    int32 i = (n > 0 && p[0] == '-') ? 1 : 0;
    int32 nStart = i;
    while (i < n && QVMParser_IsDigit(p[i])) i++;
    return i > nStart ? i : 0;
}

// -?[0-9]+.[0-9]+
static int32 QVMParser_MatchFloat(const char* p, int32 n) {
    int32 i = QVMParser_MatchDecimal(p, n);
    if (!i || i >= n || p[i] != '.') return 0;
    int32 nFraction = i + 1;
    int32 j = nFraction;
    while (j < n && QVMParser_IsDigit(p[j])) j++;
    return j > nFraction ? j : 0;
}

static int32 QVMParser_MatchComma(const char* p, int32 n) { return n > 0 && p[0] == ',' ? 1 : 0; }
static int32 QVMParser_MatchOpen(const char* p, int32 n) { return n > 0 && p[0] == '(' ? 1 : 0; }
static int32 QVMParser_MatchClose(const char* p, int32 n) { return n > 0 && p[0] == ')' ? 1 : 0; }

// 0x[0-9a-fA-F]+
static int32 QVMParser_MatchHex(const char* p, int32 n) {
    if (n < 3 || p[0] != '0' || p[1] != 'x') return 0;
    int32 i = 2;
    while (i < n && QVMParser_IsHex(p[i])) i++;
    return i > 2 ? i : 0;
}

// [0-9a-zA-Z]+: (an address column of a listing)
static int32 QVMParser_MatchAddressLabel(const char* p, int32 n) {
    int32 i = 0;
    while (i < n && QVMParser_IsAlnum(p[i])) i++;
    return i > 0 && i < n && p[i] == ':' ? i + 1 : 0;
}

// @[0-9a-zA-Z]+
static int32 QVMParser_MatchAddress(const char* p, int32 n) {
    if (n < 2 || p[0] != '@') return 0;
    int32 i = 1;
    while (i < n && QVMParser_IsAlnum(p[i])) i++;
    return i > 1 ? i : 0;
}

// [a-zA-Z][a-zA-Z0-9_.]*
static int32 QVMParser_MatchIdentifier(const char* p, int32 n) {
    if (n < 1 || !QVMParser_IsAlpha(p[0])) return 0;
    int32 i = 1;
    while (i < n && (QVMParser_IsAlnum(p[i]) || p[i] == '_' || p[i] == '.')) i++;
    return i;
}

static const struct {
    int32 eToken;
    int32 (*pfMatch)(const char* p, int32 n);
    int isEndsSearch;  // a match ends the search; the others compete by length (ties: the later)
} QVMParser_atClass[] = {
    {QVMTOKEN_WHITESPACE, QVMParser_MatchWhitespace, 1},
    {QVMTOKEN_STRING, QVMParser_MatchString, 1},
    {QVMTOKEN_LABEL, QVMParser_MatchLabel, 1},
    {QVMTOKEN_FLOAT, QVMParser_MatchFloat, 1},
    {QVMTOKEN_COMMA, QVMParser_MatchComma, 1},
    {QVMTOKEN_OPEN, QVMParser_MatchOpen, 1},
    {QVMTOKEN_CLOSE, QVMParser_MatchClose, 1},
    {QVMTOKEN_HEX, QVMParser_MatchHex, 1},
    {QVMTOKEN_ADDRESS_LABEL, QVMParser_MatchAddressLabel, 1},
    {QVMTOKEN_ADDRESS, QVMParser_MatchAddress, 1},
    {QVMTOKEN_IDENTIFIER, QVMParser_MatchIdentifier, 0},
    {QVMTOKEN_INTEGER, QVMParser_MatchDecimal, 0},
};

void QVMParser_Init(QVMParser* ptParser, const char* pxText, int32 nSize) {
    ptParser->pxText = pxText;
    ptParser->nSize = nSize;
    ptParser->nPosition = 0;
    ptParser->nLine = 1;
    ptParser->atPushedBack.clear();
}

int QVMParser_NextToken(QVMParserToken* ptToken, QVMParser* ptParser) {
    if (!ptParser->atPushedBack.empty()) {
        *ptToken = ptParser->atPushedBack.back();
        ptParser->atPushedBack.pop_back();
        return 1;
    }
    const char* p = ptParser->pxText + ptParser->nPosition;
    int32 n = ptParser->nSize - ptParser->nPosition;
    if (n <= 0) return 0;
    int32 nBest = 0, eBest = 0;
    for (const auto& tClass : QVMParser_atClass) {
        int32 nLength = tClass.pfMatch(p, n);
        if (nLength > 0 && nLength >= nBest) {
            nBest = nLength;
            eBest = tClass.eToken;
            if (tClass.isEndsSearch) break;
        }
    }
    if (!nBest) return 0;
    ptToken->eToken = eBest;
    ptToken->zText.assign(p, (size_t)nBest);
    for (int32 i = 0; i < nBest; i++) ptParser->nLine += p[i] == '\n';
    ptParser->nPosition += nBest;
    return 1;
}

void QVMParser_PushBackToken(QVMParser* ptParser, const QVMParserToken* ptToken) {
    ptParser->atPushedBack.push_back(*ptToken);
}

int QVMParser_IsStuck(const QVMParser* ptParser) {
    return ptParser->atPushedBack.empty() && ptParser->nPosition < ptParser->nSize;
}

int QVMAsm_NextToken(QVMParserToken* ptToken, QVMParser* ptParser) {
    while (QVMParser_NextToken(ptToken, ptParser)) {
        if (ptToken->eToken != QVMTOKEN_WHITESPACE) return 1;
    }
    return 0;
}

std::string QVMAsm_Unescape(const char* zText, size_t nLength) {
    std::string z;
    z.reserve(nLength);
    for (size_t i = 0; i < nLength; i++) {
        char c = zText[i];
        if (c == '\\' && i + 1 < nLength) {
            c = zText[++i];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
        }
        z += c;
    }
    return z;
}

// The value of a run of hexadecimal digits (stops at the first other character).
static uint32 QVMOpcode_ParseHex(const char* zText) {
    uint32 nValue = 0;
    for (; QVMParser_IsHex(*zText); zText++) {
        char c = *zText;
        nValue = nValue * 16 + (uint32)(QVMParser_IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return nValue;
}

/*
==============================================================================
ASSEMBLER CONTEXT
==============================================================================
*/

struct QVMAsmLabelReference {
    uint32 nPatch;  // code offset of the 4-byte field
    uint32 nBase;   // the field receives label address - base
};

struct QVMAsmLabel {
    std::string zName;
    int isDefined;
    uint32 nAddress;
    std::vector<QVMAsmLabelReference> atReference;
};

struct QVMAsmPCInfo {
    uint32 nOffset;
    uint32 nValue;
};

struct QVMAsmContext {
    std::vector<uint8> anCode;  // its size is the code address
    int isError;
    QVMParser tParser;
    std::deque<QVMAsmLabel> atLabel;  // in order of creation (a deque keeps them in place)
    std::unordered_map<std::string, QVMAsmLabel*> tLabelTable;
    std::vector<std::string> azString, azIdentifier;
    std::unordered_map<std::string, uint32> tStringIndex, tIdentifierIndex;
    std::vector<QVMAsmPCInfo> atPCInfo;
};

static QVMAsmLabel* QVMAsm_FindLabel(QVMAsmContext* ptContext, const std::string& zName) {
    auto it = ptContext->tLabelTable.find(zName);
    return it == ptContext->tLabelTable.end() ? nullptr : it->second;
}

// A label by its definition or first reference; a second definition is an error.
static QVMAsmLabel* QVMAsm_NewLabel(QVMAsmContext* ptContext, std::string zName) {
    if (!zName.empty() && zName.back() == ':') zName.pop_back();
    QVMAsmLabel* ptLabel = QVMAsm_FindLabel(ptContext, zName);
    if (ptLabel) {
        if (!ptLabel->isDefined) return ptLabel;
        QVMAsm_Error(ptContext, "Duplicate label: '%s'", zName.c_str());
        return nullptr;
    }
    ptContext->atLabel.push_back(QVMAsmLabel{zName, 0, 0, {}});
    ptLabel = &ptContext->atLabel.back();
    ptContext->tLabelTable[zName] = ptLabel;
    return ptLabel;
}

static void QVMAsm_AddLabelReference(QVMAsmContext* ptContext, const std::string& zName, uint32 nPatch, uint32 nBase) {
    QVMAsmLabel* ptLabel = QVMAsm_FindLabel(ptContext, zName);
    if (!ptLabel) ptLabel = QVMAsm_NewLabel(ptContext, zName);
    ptLabel->atReference.push_back(QVMAsmLabelReference{nPatch, nBase});
}

// The number of a text in a table, entering it in order of first use.
static uint32 QVMAsm_AddEntry(std::vector<std::string>* pazTable, std::unordered_map<std::string, uint32>* ptIndex,
                              const std::string& zText) {
    auto it = ptIndex->find(zText);
    if (it != ptIndex->end()) return it->second;
    uint32 nNumber = (uint32)pazTable->size();
    pazTable->push_back(zText);
    (*ptIndex)[zText] = nNumber;
    return nNumber;
}

static void QVMAsm_Emit8(QVMAsmContext* ptContext, uint32 n) { ptContext->anCode.push_back((uint8)n); }
static void QVMAsm_Emit16(QVMAsmContext* ptContext, uint32 n) { Bytes_Append16(&ptContext->anCode, n); }
static void QVMAsm_Emit32(QVMAsmContext* ptContext, uint32 n) { Bytes_Append32(&ptContext->anCode, n); }
static uint32 QVMAsm_Address(QVMAsmContext* ptContext) { return (uint32)ptContext->anCode.size(); }

/*
==============================================================================
PER-OPCODE ASSEMBLY (event 2)
==============================================================================
*/

#define QVMASM_HANDLER(name) static void name(void* pxSize, void* pxContext, int32 eOpCode, int32)

// Every opcode without an operand in the text (PUSHA and BLK included): the opcode byte.
QVMASM_HANDLER(QVMOpcode_AssembleDefault) {
    QVMAsm_Emit8((QVMAsmContext*)pxContext, (uint32)eOpCode);
    *(int32*)pxSize = 1;
}

// A numbered push: the byte form below 256, the 16-bit form below 65536, else the 32-bit form.
static int32 QVMAsm_EmitIndexed(QVMAsmContext* ptContext, uint32 nNumber, int32 eByte, int32 eWord, int32 eLong) {
    if (nNumber < 256) {
        QVMAsm_Emit8(ptContext, (uint32)eByte);
        QVMAsm_Emit8(ptContext, nNumber);
        return 2;
    }
    if (nNumber < 65536) {
        QVMAsm_Emit8(ptContext, (uint32)eWord);
        QVMAsm_Emit16(ptContext, nNumber);
        return 3;
    }
    QVMAsm_Emit8(ptContext, (uint32)eLong);
    QVMAsm_Emit32(ptContext, nNumber);
    return 5;
}

// Every push mnemonic: the encoding follows the operand, whatever push was written.
QVMASM_HANDLER(QVMOpcode_AssemblePush) {
    (void)eOpCode;
    QVMAsmContext* ptContext = (QVMAsmContext*)pxContext;
    int32* pnSize = (int32*)pxSize;
    QVMParserToken tToken;
    if (!QVMAsm_NextToken(&tToken, &ptContext->tParser)) {
        ptContext->isError = 1;
        return;
    }
    switch (tToken.eToken) {
        case QVMTOKEN_INTEGER: {
            // Decimal, kept to its low 32 bits however many digits it has.
            uint32 nBits = 0;
            for (char c : tToken.zText) {
                if (QVMParser_IsDigit(c)) nBits = nBits * 10u + (uint32)(c - '0');
            }
            if (tToken.zText[0] == '-') nBits = 0u - nBits;
            int32 nValue = (int32)nBits;
            if (nValue == 0 || nValue == 1 || nValue == -1) {
                QVMAsm_Emit8(ptContext, nValue == 0 ? QVM_OP_PUSH0 : nValue == 1 ? QVM_OP_PUSH1 : QVM_OP_PUSHM);
                *pnSize = 1;
            } else if (nValue >= -128 && nValue <= 127) {
                QVMAsm_Emit8(ptContext, QVM_OP_PUSHB);
                QVMAsm_Emit8(ptContext, (uint32)nValue);
                *pnSize = 2;
            } else if (nValue >= -32768 && nValue <= 32767) {
                QVMAsm_Emit8(ptContext, QVM_OP_PUSHW);
                QVMAsm_Emit16(ptContext, (uint32)nValue);
                *pnSize = 3;
            } else {
                QVMAsm_Emit8(ptContext, QVM_OP_PUSH);
                QVMAsm_Emit32(ptContext, (uint32)nValue);
                *pnSize = 5;
            }
            return;
        }
        case QVMTOKEN_FLOAT: {
            float fValue = (float)strtod(tToken.zText.c_str(), nullptr);
            // 0.0, 1.0 and -1.0 become the one-byte integer pushes.
            if (fValue == 0.0f || fValue == 1.0f || fValue == -1.0f) {
                QVMAsm_Emit8(ptContext, fValue == 0.0f ? QVM_OP_PUSH0 : fValue == 1.0f ? QVM_OP_PUSH1 : QVM_OP_PUSHM);
                *pnSize = 1;
                return;
            }
            uint32 nBits;
            memcpy(&nBits, &fValue, 4);
            QVMAsm_Emit8(ptContext, QVM_OP_PUSHF);
            QVMAsm_Emit32(ptContext, nBits);
            *pnSize = 5;
            return;
        }
        case QVMTOKEN_STRING: {
            std::string zText = QVMAsm_Unescape(tToken.zText.c_str() + 1, tToken.zText.size() - 2);
            uint32 nNumber = QVMAsm_AddEntry(&ptContext->azString, &ptContext->tStringIndex, zText);
            *pnSize = QVMAsm_EmitIndexed(ptContext, nNumber, QVM_OP_PUSHSIB, QVM_OP_PUSHSIW, QVM_OP_PUSHSI);
            return;
        }
        case QVMTOKEN_IDENTIFIER: {
            uint32 nNumber = QVMAsm_AddEntry(&ptContext->azIdentifier, &ptContext->tIdentifierIndex, tToken.zText);
            *pnSize = QVMAsm_EmitIndexed(ptContext, nNumber, QVM_OP_PUSHIIB, QVM_OP_PUSHIIW, QVM_OP_PUSHII);
            return;
        }
        default: ptContext->isError = 1; return;
    }
}

// BRA, BF, BT: a label (patched later) or "@address", as an offset from the next instruction.
QVMASM_HANDLER(QVMOpcode_AssembleBranch) {
    QVMAsmContext* ptContext = (QVMAsmContext*)pxContext;
    uint32 nAddress = QVMAsm_Address(ptContext);
    QVMParserToken tToken;
    if (!QVMAsm_NextToken(&tToken, &ptContext->tParser)) {
        ptContext->isError = 1;
        return;
    }
    if (tToken.eToken == QVMTOKEN_IDENTIFIER) {
        QVMAsm_Emit8(ptContext, (uint32)eOpCode);
        QVMAsm_AddLabelReference(ptContext, tToken.zText, nAddress + 1, nAddress + 5);
        QVMAsm_Emit32(ptContext, 0);
    } else if (tToken.eToken == QVMTOKEN_ADDRESS) {
        QVMAsm_Emit8(ptContext, (uint32)eOpCode);
        QVMAsm_Emit32(ptContext, QVMOpcode_ParseHex(tToken.zText.c_str() + 1) - (nAddress + 5));
    } else {
        ptContext->isError = 1;
        return;
    }
    *(int32*)pxSize = 5;
}

// CALL (a, b, ...): the count, then one absolute code address per argument.
QVMASM_HANDLER(QVMOpcode_AssembleCall) {
    QVMAsmContext* ptContext = (QVMAsmContext*)pxContext;
    QVMParser* ptParser = &ptContext->tParser;
    uint32 nAddress = QVMAsm_Address(ptContext);
    QVMParserToken tToken;
    if (!QVMAsm_NextToken(&tToken, ptParser) || tToken.eToken != QVMTOKEN_OPEN) {
        ptContext->isError = 1;
        return;
    }
    QVMAsm_Emit8(ptContext, (uint32)eOpCode);
    QVMAsm_Emit32(ptContext, 0);
    uint32 nCount = 0;
    int isFirst = 1;
    for (;;) {
        if (!QVMAsm_NextToken(&tToken, ptParser)) {
            ptContext->isError = 1;
            return;
        }
        if (isFirst && tToken.eToken == QVMTOKEN_CLOSE) break;
        isFirst = 0;
        if (tToken.eToken == QVMTOKEN_IDENTIFIER) {
            QVMAsm_AddLabelReference(ptContext, tToken.zText, QVMAsm_Address(ptContext), 0);
            QVMAsm_Emit32(ptContext, 0);
        } else if (tToken.eToken == QVMTOKEN_ADDRESS) {
            QVMAsm_Emit32(ptContext, QVMOpcode_ParseHex(tToken.zText.c_str() + 1));
        } else {
            ptContext->isError = 1;
            return;
        }
        nCount++;
        if (!QVMAsm_NextToken(&tToken, ptParser)) {
            ptContext->isError = 1;
            return;
        }
        if (tToken.eToken == QVMTOKEN_CLOSE) break;
        if (tToken.eToken != QVMTOKEN_COMMA) {
            ptContext->isError = 1;
            return;
        }
    }
    ptContext->atPCInfo.push_back(QVMAsmPCInfo{nAddress + 1, nCount});
    *(int32*)pxSize = (int32)(5 + 4 * nCount);
}

static void QVMOpcode_InitAssembler(void) {
    for (int32 eOpCode = 0; eOpCode < QVM_OPCODE_MAX; eOpCode++) {
        QVMOpcodeHandler pfHandler = QVMOpcode_AssembleDefault;
        switch (eOpCode) {
            case QVM_OP_BRA: case QVM_OP_BF: case QVM_OP_BT: pfHandler = QVMOpcode_AssembleBranch; break;
            case QVM_OP_CALL: pfHandler = QVMOpcode_AssembleCall; break;
            case QVM_OP_PUSH: case QVM_OP_PUSHB: case QVM_OP_PUSHW: case QVM_OP_PUSHF:
            case QVM_OP_PUSHS: case QVM_OP_PUSHSI: case QVM_OP_PUSHSIB: case QVM_OP_PUSHSIW:
            case QVM_OP_PUSHI: case QVM_OP_PUSHII: case QVM_OP_PUSHIIB: case QVM_OP_PUSHIIW:
                pfHandler = QVMOpcode_AssemblePush;
                break;
            default: break;
        }
        QVM_SetOpcodeHandler(eOpCode, QVM_OPCODE_EVENT_ASSEMBLE, pfHandler);
    }
}

/*
==============================================================================
MODULE
==============================================================================
*/

void QVMAsm_Init(void) {
    QVMAsm_tOutput = {};
    QVMOpcode_InitAssembler();
}

void QVMAsm_Exit(void) {}

SCRIPT_OUTPUT_SETTERS(QVMAsm, QVMAsm_tOutput)

void QVMAsm_Printf(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    ScriptOutput_Send(&QVMAsm_tOutput.tMessage, nullptr, zFormat, tArgs);
    va_end(tArgs);
}

void QVMAsm_Error(QVMAsmContext*, const char* zFormat, ...) {
    QVMAsm_nErrors++;
    // A script that does not assemble is a script error, never the end of the program: without a
    // callback the text goes to the warning log and the caller falls back to the source.
    va_list tArgs;
    va_start(tArgs, zFormat);
    ScriptOutput_Send(&QVMAsm_tOutput.tError, ScriptOutput_ToWarningLog, zFormat, tArgs);
    va_end(tArgs);
}

// The pass over the text: label definitions and instructions; everything else is skipped.
static void QVMAsm_Pass(QVMAsmContext* ptContext) {
    QVMParserToken tToken;
    while (!ptContext->isError && QVMAsm_NextToken(&tToken, &ptContext->tParser)) {
        if (tToken.eToken == QVMTOKEN_LABEL) {
            QVMAsmLabel* ptLabel = QVMAsm_NewLabel(ptContext, tToken.zText);
            if (ptLabel) {
                ptLabel->isDefined = 1;
                ptLabel->nAddress = QVMAsm_Address(ptContext);
            }
        } else if (tToken.eToken == QVMTOKEN_IDENTIFIER) {
            std::string zMnemonic = tToken.zText;
            for (char& c : zMnemonic) c = (char)toupper((unsigned char)c);
            int32 eOpCode = QVM_FindMnemonic(zMnemonic.c_str());
            if (eOpCode < 0) {
                QVMAsm_Error(ptContext, "Unknown opcode: %s\n", zMnemonic.c_str());
                ptContext->isError = 1;
                break;
            }
            uint32 nAddress = QVMAsm_Address(ptContext);
            int32 nSize = 0;
            QVM_Dispatch(eOpCode, QVM_OPCODE_EVENT_ASSEMBLE, &nSize, ptContext);
            if (ptContext->isError) {
                // An operand the instruction cannot take: reported and counted like any error.
                QVMAsm_Error(ptContext, "Bad operand for %s in line %d at PC:%08x\n", zMnemonic.c_str(),
                             ptContext->tParser.nLine, nAddress);
                break;
            }
            QASSERT(QVMAsm_Address(ptContext) == nAddress + (uint32)nSize);
        }
    }
    if (!ptContext->isError && QVMParser_IsStuck(&ptContext->tParser)) {
        // The rest of the text cannot be read: assembling what came before would drop it silently.
        const QVMParser* ptParser = &ptContext->tParser;
        QVMAsm_Error(ptContext, "Unexpected character '%c' in line %d\n", ptParser->pxText[ptParser->nPosition],
                     ptParser->nLine);
        ptContext->isError = 1;
    }
}

// Fills every label reference and call count into the code.
static void QVMAsm_Patch(QVMAsmContext* ptContext, std::vector<uint8>* panCode) {
    for (const QVMAsmLabel& tLabel : ptContext->atLabel) {
        for (const QVMAsmLabelReference& tReference : tLabel.atReference) {
            if (!tLabel.isDefined)
                QVMAsm_Error(ptContext, "Unknown label '%s' at PC:%08x\n", tLabel.zName.c_str(), tReference.nPatch);
            Bytes_Put32(panCode->data() + tReference.nPatch, tLabel.nAddress - tReference.nBase);
        }
    }
    for (const QVMAsmPCInfo& tInfo : ptContext->atPCInfo) Bytes_Put32(panCode->data() + tInfo.nOffset, tInfo.nValue);
}

int32 QVMAsm_AssembleText(const char* pxText, int32 nSize, const char* zComment, std::vector<uint8>* pnProgram) {
    QVMAsm_nErrors = 0;
    QVMAsmContext tContext;
    tContext.isError = 0;
    QVMParser_Init(&tContext.tParser, pxText, nSize);
    QVMAsm_Pass(&tContext);
    if (tContext.isError) return QVMAsm_nErrors;
    QVMAsm_Patch(&tContext, &tContext.anCode);
    if (QVMAsm_nErrors) return QVMAsm_nErrors;
    QVMFile_Build(pnProgram, tContext.azIdentifier, tContext.azString, tContext.anCode, zComment);
    return 0;
}

// The device and directory part of zDestination (everything up to the last "/", "\\" or device
// ":") followed by temporary name nTry of this process.
static std::string QVMAsm_TemporaryName(const char* zDestination, int32 nTry) {
    size_t nCut = 0;
    for (size_t i = 0; zDestination[i]; i++) {
        if (zDestination[i] == '/' || zDestination[i] == '\\' || zDestination[i] == ':') nCut = i + 1;
    }
    char zName[64];
    snprintf(zName, sizeof(zName), QVMASM_TEMPORARY_PREFIX "%u.%d" QVMASM_TEMPORARY_SUFFIX,
             (unsigned)GetCurrentProcessId(), (int)nTry);
    return std::string(zDestination, nCut) + zName;
}

int QVMAsm_GetTemporaryName(char* zOut, int32 nOutSize, const char* zDestination, int32 nTry) {
    std::string zName = QVMAsm_TemporaryName(zDestination, nTry);
    snprintf(zOut, (size_t)nOutSize, "%s", zName.c_str());
    return zName.size() < (size_t)nOutSize;
}

// Writes a whole buffer to an open file and flushes it; 1 when every byte reached the file (a
// full disk shows only when the buffered bytes go out).
static int QVMAsm_WriteAll(File* ptFile, const uint8* pnData, size_t nSize) {
    if (nSize && !File_Write(ptFile, pnData, (int32)nSize)) return 0;
    return File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) == 0;
}

// Writes the code to a temporary file beside zDestination that no one else uses: a name taken
// by a file or folder (left by another run, or in use by one) is passed over. 1 with the name in
// zTemporary; 0 when no name could be made.
static int QVMAsm_WriteTemporary(char* zTemporary, int32 nSize, const char* zDestination, const std::vector<uint8>& anCode) {
    for (int32 nTry = 0; nTry < QVMASM_TEMPORARY_TRIES; nTry++) {
        // A name cut to the path limit would be some other file beside the program, written over
        // and then removed: such a name is never used.
        if (!QVMAsm_GetTemporaryName(zTemporary, nSize, zDestination, nTry)) break;
        if (File_Exists(zTemporary)) continue;
        File* ptFile = File_New(zTemporary, "w");
        if (!ptFile) continue;  // a folder of that name, or no place for a file at all
        int isWritten = QVMAsm_WriteAll(ptFile, anCode.data(), anCode.size());
        if (File_Delete(ptFile) != 0) isWritten = 0;
        if (isWritten) return 1;
        File_Remove(zTemporary);
        break;
    }
    return 0;
}

int32 QVMAsm_Assemble(const char* zDestination, const char* zSource, const char* zComment) {
    return QVMAsm_AssembleStamped(zDestination, zSource, zComment, nullptr);
}

int32 QVMAsm_AssembleStamped(const char* zDestination, const char* zSource, const char* zComment,
                             const QVMSourceStamp* ptStamp) {
    QVMAsm_nErrors = 0;
    // The program file is opened before anything else: a place that cannot take it is the first
    // thing to say. Whatever fails later, it is removed again.
    File* ptDestination = File_New(zDestination, "w");
    if (!ptDestination) {
        QVMAsm_Error(nullptr, "Failed to open file '%s' for writing.", zDestination);
        return QVMAsm_nErrors;
    }
    // The text comes through the resource manager, so that it may also lie in a resource file.
    int32 nSize = 0;
    char* pxText = Resource_Exists(zSource) ? (char*)Resource_Load(zSource, &nSize) : nullptr;
    if (!pxText) {
        QVMAsm_Error(nullptr, "Failed to load assembler source file: '%s'", zSource);
        File_Delete(ptDestination);
        File_Remove(zDestination);
        return QVMAsm_nErrors;
    }
    QVMAsm_Printf("Initialising parser.\n");
    QVMAsm_Printf("Assembling\n");
    QVMAsmContext tContext;
    tContext.isError = 0;
    QVMParser_Init(&tContext.tParser, pxText, nSize);
    QVMAsm_Pass(&tContext);
    Resource_UnloadByPointer(pxText);

    char zTemporary[FILE_MAXPATH];
    int isTemporary = 0;
    if (!tContext.isError) {
        // The code goes through the temporary file beside the program, and is read back from it.
        isTemporary = QVMAsm_WriteTemporary(zTemporary, sizeof(zTemporary), zDestination, tContext.anCode);
        if (!isTemporary) {
            QVMAsm_Error(&tContext, "Failed to create temporary file '%s'.", QVMAsm_TemporaryName(zDestination, 0).c_str());
        } else {
            int32 nCodeSize = 0;
            uint8* pnCode = (uint8*)File_Load(zTemporary, &nCodeSize);
            // What comes back must be what went in, byte for byte: anything else is not this
            // script's code.
            if (!pnCode || (uint32)nCodeSize != tContext.anCode.size() ||
                (nCodeSize && memcmp(pnCode, tContext.anCode.data(), (size_t)nCodeSize) != 0)) {
                QVMAsm_Error(&tContext, "Failed to read temporary file '%s'.", zTemporary);
            } else {
                QVMAsm_Printf("Patching code\n");
                std::vector<uint8> anCode(pnCode, pnCode + nCodeSize);
                QVMAsm_Patch(&tContext, &anCode);
                if (!QVMAsm_nErrors) {
                    std::vector<uint8> anProgram;
                    QVMFile_Build(&anProgram, tContext.azIdentifier, tContext.azString, anCode, zComment);
                    if (ptStamp) QVMStamp_Append(&anProgram, ptStamp);
                    if (!QVMAsm_WriteAll(ptDestination, anProgram.data(), anProgram.size()))
                        QVMAsm_Error(&tContext, "Failed to write file '%s'.", zDestination);
                }
            }
            if (pnCode) File_Free(pnCode);
        }
    }
    QVMAsm_Printf("Cleaning up\n");
    if (isTemporary) File_Remove(zTemporary);
    if (File_Delete(ptDestination) != 0 && !QVMAsm_nErrors) QVMAsm_Error(&tContext, "Failed to write file '%s'.", zDestination);
    // Nothing half made stays behind: the front end would take a newer program over its source.
    if (QVMAsm_nErrors) File_Remove(zDestination);
    return QVMAsm_nErrors;
}
