// The translation table and its lookups. Texts are copied before they are lower-cased: a caller's
// text is the game's own, read-only to the hook library, and may be longer than any buffer of ours.
#include "texthook/texttable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/hostfs/hostfs.h"
#include "texthook/hooklog.h"

static std::vector<std::string> texttable_azKey;
static std::vector<std::string> texttable_azReplacement;

// A text up to this long that equals no key is drawn as the game gave it.
#define TEXTTABLE_SHORT_TEXT 80

/*
==============================================================================
THE FILE
==============================================================================
*/
// Lower-cases the letters A to Z only: a byte of a GBK character is never a letter here.
static std::string TextTable_Lower(const char* zText, size_t nLength) {
    std::string zLower(zText, nLength);
    for (char& c : zLower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return zLower;
}

// The text from nStart to the end of its line; *pnNext is set past the line's end.
static std::string TextTable_ReadLine(const char* pnBytes, size_t nSize, size_t nStart, size_t* pnNext) {
    size_t nEnd = nStart;
    while (nEnd < nSize && pnBytes[nEnd] != '\r' && pnBytes[nEnd] != '\n') nEnd++;
    size_t nNext = nEnd;
    if (nNext < nSize && pnBytes[nNext] == '\r') nNext++;
    if (nNext < nSize && pnBytes[nNext] == '\n') nNext++;
    *pnNext = nNext;
    return std::string(pnBytes + nStart, nEnd - nStart);
}

void TextTable_Clear(void) {
    texttable_azKey.clear();
    texttable_azReplacement.clear();
}

void TextTable_Parse(const char* pnBytes, size_t nSize) {
    TextTable_Clear();
    size_t i = 0;
    while (i < nSize) {
        unsigned char c = (unsigned char)pnBytes[i];
        bool isPair = i + 1 < nSize;
        if (isPair && c == '>' && pnBytes[i + 1] == '>') {
            std::string zKey = TextTable_ReadLine(pnBytes, nSize, i + 2, &i);
            texttable_azKey.push_back(TextTable_Lower(zKey.data(), zKey.size()));
        } else if (isPair && c == '=' && pnBytes[i + 1] == '>') {
            texttable_azReplacement.push_back(TextTable_ReadLine(pnBytes, nSize, i + 2, &i));
        } else if (c <= ' ') {
            i++;
        } else {
            HookLog_Write(HOOKLOG_FUNC, "error:%s", texttable_azKey.empty() ? "" : texttable_azKey.back().c_str());
            i++;
        }
    }
}

bool TextTable_Load(const char* zPath) {
    TextTable_Clear();
    HostFsInfo tInfo{};
    FILE* ptFile = HostFs_OpenRead(zPath, &tInfo);
    if (!ptFile) {
        HookLog_Write(HOOKLOG_FUNC, "fopen error1!");
        return false;
    }
    long nSize = -1;
    if (fseek(ptFile, 0, SEEK_END) != 0 || (nSize = ftell(ptFile)) < 0) {
        HookLog_Write(HOOKLOG_FUNC, "fseek error1!");
        fclose(ptFile);
        return false;
    }
    if (fseek(ptFile, 0, SEEK_SET) != 0) {
        HookLog_Write(HOOKLOG_FUNC, "fseek error2!");
        fclose(ptFile);
        return false;
    }
    std::vector<char> anBytes((size_t)nSize);
    size_t nRead = nSize > 0 ? fread(anBytes.data(), 1, anBytes.size(), ptFile) : 0;
    fclose(ptFile);
    TextTable_Parse(anBytes.data(), nRead);
    return true;
}

int TextTable_GetKeyCount(void) { return (int)texttable_azKey.size(); }
int TextTable_GetReplacementCount(void) { return (int)texttable_azReplacement.size(); }

/*
==============================================================================
LOOKUPS
==============================================================================
*/
// The replacement of key n; empty when the file gave the key none.
static const std::string& TextTable_ReplacementOf(size_t nKey) {
    static const std::string zNone;
    return nKey < texttable_azReplacement.size() ? texttable_azReplacement[nKey] : zNone;
}

static int TextTable_FindKey(const std::string& zLower) {
    for (size_t n = 0; n < texttable_azKey.size(); n++)
        if (texttable_azKey[n] == zLower) return (int)n;
    return -1;
}

bool TextTable_IsKnown(const char* zText) {
    return zText && TextTable_FindKey(TextTable_Lower(zText, strlen(zText))) >= 0;
}

std::string TextTable_GetReplacement(const char* zText) {
    if (!zText) return std::string();
    std::string zLower = TextTable_Lower(zText, strlen(zText));
    int nKey = TextTable_FindKey(zLower);
    if (nKey >= 0) {
        const std::string& zReplacement = TextTable_ReplacementOf((size_t)nKey);
        return zReplacement.empty() ? std::string(zText) : zReplacement;
    }
    if (zLower.size() <= TEXTTABLE_SHORT_TEXT) return zText;
    for (size_t n = 0; n < texttable_azKey.size(); n++) {
        const std::string& zKey = texttable_azKey[n];
        if (zKey.size() <= zLower.size()) continue;
        size_t nAt = zKey.find(zLower);
        if (nAt == std::string::npos) continue;
        return nAt == 0 ? TextTable_ReplacementOf(n) : std::string();
    }
    return zText;
}

std::vector<std::string> TextTable_SplitLines(const std::string& zText, size_t nLimit) {
    std::vector<std::string> azLines;
    if (nLimit == 0) return azLines;
    size_t nStart = 0;
    size_t nHigh = 0;  // bytes of 0xA1 and above since the last byte below it, up to the cut
    size_t nCounted = 0;
    while (nStart < zText.size()) {
        size_t nCut = std::min(nStart + nLimit, zText.size());
        for (; nCounted < nCut; nCounted++) nHigh = (unsigned char)zText[nCounted] >= 0xA1 ? nHigh + 1 : 0;
        // An odd count ends on the first half of a character: its second half comes along.
        if (nHigh % 2 == 1 && nCut < zText.size()) {
            nHigh = (unsigned char)zText[nCut] >= 0xA1 ? nHigh + 1 : 0;
            nCut++;
            nCounted = nCut;
        }
        azLines.push_back(zText.substr(nStart, nCut - nStart));
        nStart = nCut;
    }
    return azLines;
}
