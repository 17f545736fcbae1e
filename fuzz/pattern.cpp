// Feeds outside text to the pattern compiler and matcher: the input is a pattern or wildcard and
// a text, split at the first line feed. Compile, match, search, wildcard conversion, captures and
// substitution must neither crash nor read outside a buffer; the lengths are bounded so that a
// matcher that takes more than linear steps shows as a timeout, not as a slow large input.
#include <cstdint>
#include <string>

#include "base/pattern.h"
#include "fuzz_support.h"

// Longest pattern and text looked at: a name or a line, as the engine matches them.
#define FUZZ_PATTERN_MAX 256
#define FUZZ_TEXT_MAX 512

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::string zInput((const char*)pnData, nSize);
    size_t nBreak = zInput.find('\n');
    std::string zPattern = zInput.substr(0, nBreak).c_str();  // a C text stops at its first zero
    std::string zText = nBreak == std::string::npos ? std::string() : zInput.substr(nBreak + 1).c_str();
    if (zPattern.size() > FUZZ_PATTERN_MAX || zText.size() > FUZZ_TEXT_MAX) return 0;
    char zOut[64];
    for (int isIgnoreCase = 0; isIgnoreCase < 2; isIgnoreCase++) {
        int32 nStart = 0, nEnd = 0, nGroups = 0;
        if (Pattern_CompileAndMatch(&nEnd, &nGroups, zPattern.c_str(), zText.c_str(), isIgnoreCase)) {
            Pattern_GetGroup(zOut, sizeof(zOut), zText.c_str(), nGroups - 1);
            Pattern_Substitute(zOut, sizeof(zOut), "</0/1/9>", zText.c_str());
        }
        if (Pattern_CompileAndSearch(&nStart, &nEnd, &nGroups, zPattern.c_str(), zText.c_str(), isIgnoreCase))
            Pattern_Substitute(zOut, 8, "/0/0/0", zText.c_str() + nStart);
        Pattern_MatchWildcard(&nEnd, &nGroups, zPattern.c_str(), zText.c_str(), isIgnoreCase);
        Pattern_SearchWildcard(&nStart, &nEnd, &nGroups, zPattern.c_str(), zText.c_str(), isIgnoreCase);
    }
    Pattern_FromWildcard(zOut, sizeof(zOut), zPattern.c_str());
    // The template side of a substitution is outside text too.
    Pattern_Substitute(zOut, sizeof(zOut), zPattern.c_str(), zText.c_str());
    return 0;
}
