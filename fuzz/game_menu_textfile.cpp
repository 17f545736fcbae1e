// Wraps arbitrary text files as the menus' text file box does: every line must start inside the
// text, end in a 0 byte within it, and hold no line end; widths of any kind change nothing of that.
#include <cstdint>
#include <cstring>
#include <vector>

#include "menus/textboxes.h"

static int32 FuzzWidth(const char* zText, void* pxUser) {
    return (int32)strlen(zText) * *static_cast<int32*>(pxUser);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 2) return 0;
    int32 nWidth = (int32)pData[0] * 4 - 8;  // negative widths too
    int32 nGlyph = (int32)(pData[1] % 16);
    std::vector<char> ac(pData + 2, pData + nSize);
    int32 nLength = (int32)ac.size();
    ac.push_back(0);
    std::vector<int32> anLines = AsciiBox_Wrap(ac.data(), nLength, nWidth, FuzzWidth, &nGlyph);
    int32 nLast = -1;
    for (int32 nStart : anLines) {
        if (nStart < 0 || nStart > nLength || nStart <= nLast) __builtin_trap();
        const char* z = &ac[(size_t)nStart];
        size_t n = strlen(z);
        if ((size_t)nStart + n > (size_t)nLength) __builtin_trap();
        if (memchr(z, '\n', n)) __builtin_trap();
        nLast = nStart;
    }
    return 0;
}
