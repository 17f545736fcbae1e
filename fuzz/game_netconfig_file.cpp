// Feeds arbitrary text to the reading of the network settings file ("networkconfig.cfg"): every
// line that is not a comment runs as a console command with the settings' commands registered
// (interpreted, under a bound on executed statements), the limits of the record are checked, and
// the file is written back. No input may crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_options_fuzz.h"
#include "game/options/netconfig.h"
#include "script/control.h"

// A folder of its own, named in full: the working folder stays, so libFuzzer finds its corpus.
static std::string fuzz_zFile;
static void FuzzStartNetConfig(void) {
    char zTemplate[] = "/tmp/zulfuzznet.XXXXXX";
    if (!mkdtemp(zTemplate)) abort();
    fuzz_zFile = std::string(zTemplate) + "/networkconfig.cfg";
    FuzzStartOptions();
    ServerConfig_RegisterNatives();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static const bool isInitialised = (FuzzStartNetConfig(), true);
    (void)isInitialised;
    if (nSize == 0 || nSize > (1u << 16)) return 0;
    FILE* ptFile = fopen(fuzz_zFile.c_str(), "wb");
    if (!ptFile) abort();
    fwrite(pData, 1, nSize, ptFile);
    fclose(ptFile);
    ScriptControl_SetStepLimit(20000);
    try {
        NetConfig_Load(fuzz_zFile.c_str());
        if (NetConfig_tSettings.nMaxPlayers > 32 || NetConfig_tSettings.nBandwidth < 0 || NetConfig_tSettings.nBandwidth > 1000) abort();
        NetConfig_Save(fuzz_zFile.c_str());
    } catch (const FuzzErrorExit&) {
    }
    ScriptControl_SetStepLimit(-1);
    return 0;
}
