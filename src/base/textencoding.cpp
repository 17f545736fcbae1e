// Text encodings for the script input stream, fonts and text input. Pure functions over caller
// buffers: each call reads exactly nLength bytes (or nUnits units) and never beyond, also when the
// last UTF-8 sequence is cut off.
#include "base/textencoding.h"

#include <cstring>

namespace {

// One entry per code-page byte: the length of its UTF-8 form, then up to three UTF-8 bytes.
struct CodePageEntry {
    uint8 nLength;
    uint8 anBytes[3];
};

// Windows-1252 0x80-0x9F; the five positions the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) keep their own value as a control character.
constexpr uint16 kHighControlBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr CodePageEntry EncodeUnit(uint16 u) {
    if (u < 0x80) return CodePageEntry{1, {(uint8)u, 0, 0}};
    if (u < 0x800) return CodePageEntry{2, {(uint8)(0xC0 | (u >> 6)), (uint8)(0x80 | (u & 0x3F)), 0}};
    return CodePageEntry{3, {(uint8)(0xE0 | (u >> 12)), (uint8)(0x80 | ((u >> 6) & 0x3F)), (uint8)(0x80 | (u & 0x3F))}};
}

struct CodePageTable {
    CodePageEntry at[256];
    constexpr CodePageTable() : at() {
        for (int i = 0; i < 256; i++) {
            at[i] = EncodeUnit(i >= 0x80 && i < 0xA0 ? kHighControlBlock[i - 0x80] : (uint16)i);
        }
    }
};

constexpr CodePageTable kCodePage;

// Length of the UTF-8 sequence that a lead byte begins (1 to 6), 0 for an invalid lead byte
// (a continuation byte, 0xFE, 0xFF). *pnValue gets the lead byte's payload bits.
inline int32 SequenceLength(uint8 nLead, uint32* pnValue) {
    if (nLead < 0x80) { *pnValue = nLead; return 1; }
    if ((nLead & 0xE0) == 0xC0) { *pnValue = nLead & 0x1F; return 2; }
    if ((nLead & 0xF0) == 0xE0) { *pnValue = nLead & 0x0F; return 3; }
    if ((nLead & 0xF8) == 0xF0) { *pnValue = nLead & 0x07; return 4; }
    if ((nLead & 0xFC) == 0xF8) { *pnValue = nLead & 0x03; return 5; }
    if ((nLead & 0xFE) == 0xFC) { *pnValue = nLead & 0x01; return 6; }
    return 0;
}

inline uint16 Swap(uint16 u) { return (uint16)((u << 8) | (u >> 8)); }

}  // namespace

int Text_IsUtf8Bom(const uint8* pnBytes, int32 nLength) {
    return nLength >= 3 && pnBytes[0] == 0xEF && pnBytes[1] == 0xBB && pnBytes[2] == 0xBF;
}

int32 Text_WriteUtf8Bom(uint8* pnOutput) {
    if (pnOutput) {
        pnOutput[0] = 0xEF;
        pnOutput[1] = 0xBB;
        pnOutput[2] = 0xBF;
    }
    return 3;
}

int Text_IsUtf16Bom(int32 nUnits, const uint16* pnUnits) { return nUnits >= 1 && pnUnits[0] == 0xFEFF; }
int Text_IsByteSwappedBom(int32 nUnits, const uint16* pnUnits) { return nUnits >= 1 && pnUnits[0] == 0xFFFE; }

int32 Text_WriteUtf16Bom(uint16* pnOutput) {
    if (pnOutput) *pnOutput = 0xFEFF;
    return 1;
}

int32 Text_WriteByteSwappedBom(uint16* pnOutput) {
    if (pnOutput) *pnOutput = 0xFFFE;
    return 1;
}

int32 TextEnc_FromCodePage(const uint8* pnBytes, uint8* pnOutput, int32 nLength) {
    int32 nOut = 0;
    for (int32 i = 0; i < nLength; i++) {
        const CodePageEntry& tEntry = kCodePage.at[pnBytes[i]];
        if (pnOutput) memcpy(pnOutput + nOut, tEntry.anBytes, tEntry.nLength);
        nOut += tEntry.nLength;
    }
    return nOut;
}

int32 TextEnc_ToCodePage(const uint8* pnBytes, uint8* pnOutput, int32 nLength) {
    int32 nCount = 0, nWritten = 0, i = 0;
    while (i < nLength) {
        uint32 nValue;
        int32 nSequence = SequenceLength(pnBytes[i], &nValue);
        // A sequence cut off by the end counts as invalid: nothing past the input is read.
        if (nSequence == 0 || nSequence > nLength - i) break;
        const uint8* pnSequence = pnBytes + i;
        i += nSequence;
        if (nSequence == 3 && Text_IsUtf8Bom(pnSequence, 3)) continue;
        nCount++;
        if (nSequence == 1) {
            if (pnOutput) pnOutput[nWritten] = pnSequence[0];
            nWritten++;
            continue;
        }
        if (nSequence > 3) continue;  // outside the code page
        for (int32 nByte = 0x80; nByte < 0x100; nByte++) {
            const CodePageEntry& tEntry = kCodePage.at[nByte];
            if (tEntry.nLength == nSequence && memcmp(tEntry.anBytes, pnSequence, (size_t)nSequence) == 0) {
                if (pnOutput) pnOutput[nWritten] = (uint8)nByte;
                nWritten++;
                break;
            }
        }
    }
    return nCount;
}

int32 TextEnc_Utf8Decode(const uint8* pnBytes, uint16* pnOutput, int32 nLength, int isSwap) {
    int32 nUnits = 0, i = 0;
    while (i < nLength) {
        uint32 nValue;
        int32 nSequence = SequenceLength(pnBytes[i], &nValue);
        if (nSequence == 0 || nSequence > nLength - i) break;
        // Continuation bytes give their low six bits; their top bits are not checked, and
        // overlong forms are accepted.
        for (int32 k = 1; k < nSequence; k++) nValue = (nValue << 6) + (pnBytes[i + k] & 0x3F);
        uint16 nUnit = (uint16)nValue;
        if (pnOutput) pnOutput[nUnits] = isSwap ? Swap(nUnit) : nUnit;
        nUnits++;
        i += nSequence;
    }
    return nUnits;
}

int32 TextEnc_Utf8Encode(const uint16* pnUnits, uint8* pnOutput, int32 nUnits, int isSwap) {
    int32 nOut = 0;
    for (int32 i = 0; i < nUnits; i++) {
        CodePageEntry tForm = EncodeUnit(isSwap ? Swap(pnUnits[i]) : pnUnits[i]);
        if (pnOutput) memcpy(pnOutput + nOut, tForm.anBytes, tForm.nLength);
        nOut += tForm.nLength;
    }
    return nOut;
}
