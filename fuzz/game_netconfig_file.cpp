// Feeds arbitrary text to the reading of the network settings file ("networkconfig.cfg"): every
// line that is not a comment runs as a console command with the settings' commands registered
// (interpreted, under a bound on executed statements), the limits of the record are checked, and
// the file is written back. No input may crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "fuzz_support.h"
#include "game/config.h"
#include "game/netconfig.h"
#include "script/control.h"
#include "script/script.h"

namespace {

void Quiet(const char*, void*) {}

// A folder of its own: the file is read and written where the game reads and writes it.
void Init(void) {
    FuzzInstallErrorHandlers();
    char zTemplate[] = "/tmp/zulfuzznet.XXXXXX";
    if (!mkdtemp(zTemplate) || chdir(zTemplate) != 0) abort();
    Mem_Init();
    File_Init();
    Resource_Init();
    Script_Init();
    Script_SetErrorCallback(Quiet, nullptr);
    Script_SetMessageCallback(Quiet, nullptr);
    Script_SetDebugCallback(Quiet, nullptr);
    Config_RegisterNatives();
    ServerConfig_RegisterNatives();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static const bool isInitialised = (Init(), true);
    (void)isInitialised;
    if (nSize == 0 || nSize > (1u << 16)) return 0;
    FILE* ptFile = fopen("networkconfig.cfg", "wb");
    if (!ptFile) abort();
    fwrite(pData, 1, nSize, ptFile);
    fclose(ptFile);
    ScriptControl_SetStepLimit(20000);
    try {
        NetConfig_Load("networkconfig.cfg");
        if (netconfig.nMaxPlayers > 32 || netconfig.nBandwidth < 0 || netconfig.nBandwidth > 1000) abort();
        NetConfig_Save("networkconfig.cfg");
    } catch (const FuzzErrorExit&) {
    }
    ScriptControl_SetStepLimit(-1);
    return 0;
}
