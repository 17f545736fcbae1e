// String utilities shared by the tokenizer, the option reader and the console.
#include "base/qstring.h"

#include <cstdlib>

int32 String_ToInt(const char* zString) {
    if (zString[0] == '$' || (zString[0] == '0' && (zString[1] == 'x' || zString[1] == 'X'))) {
        // Each character adds its low four bits, plus 9 from ':' upward: 'a'-'f' and 'A'-'F'
        // both work and no character stops the scan. Unsigned so the result wraps, defined.
        const char* pc = zString + (zString[0] == '$' ? 1 : 2);
        uint32 nValue = 0;
        for (; *pc; pc++) nValue = (nValue << 4) + (((uint32)(unsigned char)*pc & 15) + (*pc >= ':' ? 9 : 0));
        return (int32)nValue;
    }
    // Decimal: optional sign, digits up to the first non-digit; wraps to 32 bits.
    const char* pc = zString;
    while (*pc == ' ' || *pc == '\t' || *pc == '\n' || *pc == '\r' || *pc == '\f' || *pc == '\v') pc++;
    int isNegative = 0;
    if (*pc == '+' || *pc == '-') isNegative = *pc++ == '-';
    uint32 nValue = 0;
    for (; *pc >= '0' && *pc <= '9'; pc++) nValue = nValue * 10 + (uint32)(*pc - '0');
    return (int32)(isNegative ? 0u - nValue : nValue);
}

int String_CompareNoCase(const char* zString1, const char* zString2) {
    const unsigned char* pc1 = (const unsigned char*)zString1;
    const unsigned char* pc2 = (const unsigned char*)zString2;
    for (;; pc1++, pc2++) {
        int nDiff = (unsigned char)String_UpperChar((char)*pc1) - (unsigned char)String_UpperChar((char)*pc2);
        if (nDiff || !*pc1) return nDiff;
    }
}
