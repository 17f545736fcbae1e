// String utilities shared by the tokenizer, the option reader, the console and the converters.
// Every write into a caller's buffer is bounded by the size the caller passes; texts coming in
// are trusted to be terminated (the functions do not check for null).
#include "base/qstring.h"

#include <climits>
#include <cstdlib>

static int String_IsDigit(char c) { return c >= '0' && c <= '9'; }
static int String_IsHexDigit(char c) { return String_IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static int String_IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Counts and lengths of texts longer than 2 GiB do not fit an int; keep the sign, which is
// what comparisons need.
static int String_ClampToInt(ptrdiff_t n) { return n > INT_MAX ? INT_MAX : n < -INT_MAX ? -INT_MAX : (int)n; }
static int String_HexValue(char c) { return String_IsDigit(c) ? c - '0' : String_UpperChar(c) - 'A' + 10; }

/*
==============================================================================

SPLITTING AND TOKENS

==============================================================================
*/

// Position behind the last token; null before the first text.
static char* qstring_pcTokenize;

char* String_Tokenize(char* zString, const char* zSeparators) {
    if (zString) qstring_pcTokenize = zString;
    char* pc = qstring_pcTokenize;
    if (!pc || !*pc) return nullptr;
    char* zToken = pc;
    int isQuoted = 0;
    for (; *pc; pc++) {
        if (*pc == '"') {
            isQuoted = !isQuoted;
        } else if (!isQuoted) {
            const char* pcSeparator = zSeparators;
            while (*pcSeparator && *pcSeparator != *pc) pcSeparator++;
            if (*pcSeparator) break;
        }
    }
    if (*pc) {
        *pc++ = 0;
        // One pass over the list, not a loop until no separator is left: a run longer than the
        // list leaves empty tokens, which callers count as words.
        for (const char* pcSeparator = zSeparators; *pcSeparator; pcSeparator++) {
            if (*pc == *pcSeparator) pc++;
        }
    }
    qstring_pcTokenize = pc;
    return zToken;
}

// Appends to the caller's token buffer, always leaving room for the terminating zero; a token
// that does not fit is remembered as such and refused as a whole.
struct TokenWriter {
    char* zToken;
    size_t nSize;
    size_t nLength;
    int isOverflow;

    void Put(char c) {
        if (nLength + 1 < nSize) zToken[nLength++] = c;
        else isOverflow = 1;
    }
};

// Reads a double-quoted string at pc (which holds the quote). Returns the position behind the
// closing quote, or null when the input ends first.
static const char* String_ReadQuoted(const char* pc, TokenWriter& tWriter, int isStripQuotes) {
    if (!isStripQuotes) tWriter.Put('"');
    for (pc++;;) {
        char c = *pc;
        if (!c) return nullptr;
        if (c == '"') {
            if (!isStripQuotes) tWriter.Put('"');
            return pc + 1;
        }
        if (c != '\\') {
            tWriter.Put(c);
            pc++;
            continue;
        }
        char cNext = pc[1];
        if (!cNext) return nullptr;
        if (!isStripQuotes) {
            tWriter.Put('\\');
            tWriter.Put(cNext);
            pc += 2;
        } else if ((cNext == 'x' || cNext == 'X') && String_IsHexDigit(pc[2]) && String_IsHexDigit(pc[3])) {
            tWriter.Put((char)(String_HexValue(pc[2]) * 16 + String_HexValue(pc[3])));
            pc += 4;
        } else {
            switch (cNext) {
            case 'b': tWriter.Put('\b'); break;
            case 'n': tWriter.Put('\n'); break;
            case 'r': tWriter.Put('\r'); break;
            case 't': tWriter.Put('\t'); break;
            default: tWriter.Put(cNext); break;
            }
            pc += 2;
        }
    }
}

// The end of the number that starts at pc (a digit or '$').
static const char* String_ScanNumber(const char* pc) {
    if (*pc == '$' || (pc[0] == '0' && (pc[1] == 'x' || pc[1] == 'X'))) {
        pc += *pc == '$' ? 1 : 2;
        while (String_IsHexDigit(*pc)) pc++;
        return pc;
    }
    while (String_IsDigit(*pc) || *pc == '.') pc++;
    if (*pc == 'e' || *pc == 'E') {
        // The exponent belongs to the number only when a digit follows its optional sign.
        const char* pcExponent = pc + 1;
        if (*pcExponent == '+' || *pcExponent == '-') pcExponent++;
        if (String_IsDigit(*pcExponent)) {
            pc = pcExponent;
            while (String_IsDigit(*pc)) pc++;
        }
    }
    return pc;
}

int String_ParseToken(const char* zInput, const char** pzNext, char* zToken, size_t nBufferSize, int isStripQuotes) {
    const char* pc = zInput;
    while (*pc == ' ' || *pc == '\t' || *pc == '\n' || *pc == '\r') pc++;
    if (pzNext) *pzNext = pc;
    if (nBufferSize == 0) return 0;
    TokenWriter tWriter = {zToken, nBufferSize, 0, 0};
    const char* pcEnd = nullptr;
    if (*pc == '"') {
        pcEnd = String_ReadQuoted(pc, tWriter, isStripQuotes);
    } else if (String_IsDigit(*pc) || *pc == '$') {
        pcEnd = String_ScanNumber(pc);
    } else if (String_IsLetter(*pc) || *pc == '_' || *pc == '.') {
        pcEnd = pc;
        while (String_IsLetter(*pcEnd) || String_IsDigit(*pcEnd) || *pcEnd == '_' || *pcEnd == '.') pcEnd++;
    }
    if (pcEnd && *pc != '"') {
        for (const char* pcCopy = pc; pcCopy < pcEnd; pcCopy++) tWriter.Put(*pcCopy);
    }
    if (!pcEnd || tWriter.isOverflow) {
        zToken[0] = 0;
        return 0;
    }
    zToken[tWriter.nLength] = 0;
    if (pzNext) *pzNext = pcEnd;
    return 1;
}

/*
==============================================================================

NUMBERS

==============================================================================
*/

int32 String_ToInt(const char* zString) {
    if (zString[0] == '$' || (zString[0] == '0' && (zString[1] == 'x' || zString[1] == 'X'))) {
        // Each character adds its low four bits, plus 9 from ':' upward: 'a'-'f' and 'A'-'F'
        // both work and no character stops the scan. Unsigned so the result wraps, defined.
        const char* pc = zString + (zString[0] == '$' ? 1 : 2);
        uint32 nValue = 0;
        for (; *pc; pc++) nValue = (nValue << 4) + (((uint32)(unsigned char)*pc & 15) + (*pc >= ':' ? 9 : 0));
        return (int32)nValue;
    }
    // Anything else is a signed decimal; no digits give 0.
    int32 nValue = 0;
    String_ReadDecimal(zString, nullptr, &nValue);
    return nValue;
}

int String_ReadDecimal(const char* zString, const char** pzEnd, int32* pnValue) {
    const char* pc = zString;
    while (*pc == ' ' || *pc == '\t' || *pc == '\n' || *pc == '\r' || *pc == '\f' || *pc == '\v') pc++;
    int isNegative = 0;
    if (*pc == '+' || *pc == '-') isNegative = *pc++ == '-';
    if (!String_IsDigit(*pc)) return 0;
    uint32 nValue = 0;  // unsigned, so that overflow wraps, defined
    for (; String_IsDigit(*pc); pc++) nValue = nValue * 10 + (uint32)(*pc - '0');
    *pnValue = (int32)(isNegative ? 0u - nValue : nValue);
    if (pzEnd) *pzEnd = pc;
    return 1;
}

// Numbers are written with '.' in every file the engine reads; nothing here sets a C locale
// that would change that.
double String_ToFloat(const char* zString) { return strtod(zString, nullptr); }

/*
==============================================================================

CASE, REPLACEMENT AND COMPARISON

==============================================================================
*/

void String_ToUpper(char* zString) {
    for (char* pc = zString; *pc; pc++) *pc = String_UpperChar(*pc);
}

int32 String_ReplaceChar(char* zString, char cFrom, char cTo) {
    int32 nCount = 0;
    for (char* pc = zString; *pc; pc++) {
        if (*pc == cFrom) {
            *pc = cTo;
            nCount++;
        }
    }
    return nCount;
}

int Str_CompareNumeric(const char* zString1, const char* zString2, int isNoCase) {
    const char* pc1 = zString1;
    const char* pc2 = zString2;
    int nTieBreak = 0;  // leading zeros decide between numbers of equal value
    for (;;) {
        if (!*pc1) return *pc2 ? -1 : nTieBreak;
        if (!*pc2) return 1;
        if (String_IsDigit(*pc1) && String_IsDigit(*pc2)) {
            ptrdiff_t nZeros = 0;
            while (*pc1 == '0') pc1++, nZeros++;
            while (*pc2 == '0') pc2++, nZeros--;
            if (!nTieBreak) nTieBreak = String_ClampToInt(nZeros);
            const char* pcEnd1 = pc1;
            const char* pcEnd2 = pc2;
            while (String_IsDigit(*pcEnd1)) pcEnd1++;
            while (String_IsDigit(*pcEnd2)) pcEnd2++;
            // Without leading zeros the longer run is the greater number.
            ptrdiff_t nLengthDiff = (pcEnd1 - pc1) - (pcEnd2 - pc2);
            if (nLengthDiff) return String_ClampToInt(nLengthDiff);
            for (; pc1 < pcEnd1; pc1++, pc2++) {
                if (*pc1 != *pc2) return *pc1 - *pc2;
            }
            continue;
        }
        unsigned char c1 = (unsigned char)(isNoCase ? String_UpperChar(*pc1) : *pc1);
        unsigned char c2 = (unsigned char)(isNoCase ? String_UpperChar(*pc2) : *pc2);
        if (c1 != c2) return c1 - c2;
        pc1++;
        pc2++;
    }
}

int String_CompareNoCase(const char* zString1, const char* zString2) {
    const unsigned char* pc1 = (const unsigned char*)zString1;
    const unsigned char* pc2 = (const unsigned char*)zString2;
    for (;; pc1++, pc2++) {
        int nDiff = (unsigned char)String_UpperChar((char)*pc1) - (unsigned char)String_UpperChar((char)*pc2);
        if (nDiff || !*pc1) return nDiff;
    }
}
