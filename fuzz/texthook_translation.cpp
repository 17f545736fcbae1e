// Fuzzes the hook library's translation file: any bytes parse into keys and replacements, and the
// lookups and the line splitter over what was read stay inside their texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "texthook/hooklog.h"
#include "texthook/texttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (nSize > (1u << 20)) return 0;
    // The stray bytes' log lines go nowhere: no file is written for every input.
    HookLog_SetFolder("/dev/null/");
    TextTable_Parse((const char*)pnData, nSize);
    // The input's first line, as a game text, through both lookups and the splitter.
    std::string zText((const char*)pnData, nSize);
    zText = zText.substr(0, zText.find_first_of(std::string("\r\n\0", 3)));
    TextTable_IsKnown(zText.c_str());
    std::string zReplacement = TextTable_GetReplacement(zText.c_str());
    size_t nJoined = 0;
    for (const std::string& zLine : TextTable_SplitLines(zReplacement, 70)) nJoined += zLine.size();
    if (nJoined != zReplacement.size()) __builtin_trap();
    return 0;
}
