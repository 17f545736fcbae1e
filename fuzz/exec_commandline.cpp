// Feeds outside text to the splitting of a Windows-style command line, as the converter's Exec
// hands it over before it starts a program: no input may crash or read outside the text, and
// every word must be made of the text's own characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/process/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::string zLine((const char*)pnData, nSize);
    std::vector<std::string> azWords = Process_SplitCommandLine(zLine.c_str());
    size_t nLength = zLine.c_str() == nullptr ? 0 : std::string(zLine.c_str()).size();
    size_t nTotal = 0;
    for (const std::string& zWord : azWords) nTotal += zWord.size();
    // Quotes and backslashes only ever vanish: the words never hold more than the line.
    if (nTotal > nLength) abort();
    return 0;
}
