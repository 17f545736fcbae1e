// Parses arbitrary call texts as a remote evaluation request carries them (the line of a LIST
// message or of a remote console): nothing may be read past the text, and a text that parses must
// give a name and at most eight arguments that parse again, rebuilt, to the same call.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "net/netcommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 4096) return 0;
    std::string zText((const char*)pData, nSize);
    zText = zText.c_str();  // a line ends at its first zero byte
    NetworkCommandCall t;
    if (!NetworkCommand_ParseCall(zText.c_str(), &t)) return 0;
    if (!t.zName[0] || t.nArgs < 0 || t.nArgs > NETWORKCOMMAND_MAX_ARGS) abort();
    std::string zAgain = std::string(t.zName) + "(";
    for (int32 i = 0; i < t.nArgs; i++) zAgain += std::string(i ? "," : "") + "\"" + t.azArgs[i] + "\"";
    zAgain += ")";
    NetworkCommandCall tAgain;
    if (!NetworkCommand_ParseCall(zAgain.c_str(), &tAgain) || tAgain.nArgs != t.nArgs || strcmp(tAgain.zName, t.zName) != 0)
        abort();
    for (int32 i = 0; i < t.nArgs; i++)
        if (strcmp(tAgain.azArgs[i], t.azArgs[i]) != 0) abort();
    return 0;
}
