// Feeds outside text to the reading of a save game's name on the game's command line ("...\\
// 0-0-3-1.zuv2avuv", quoted or not, with further words behind): no input may crash or read
// outside the line, and a line that names no save game gives nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::string zLine((const char*)pnData, nSize);
    int32 nProfile = -1, nMission = -1, nSlot = -1;
    int isSaveGame = App_ReadSaveGameName(zLine.c_str(), &nProfile, &nMission, &nSlot);
    if (!isSaveGame && (nProfile != -1 || nMission != -1 || nSlot != -1)) abort();
    return 0;
}
