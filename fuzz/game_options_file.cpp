// Feeds arbitrary text to the reading of the options file ("config.qsc"): the script runs with the
// options keywords (interpreted, under a bound on executed statements), the store is checked to
// hold its profiles in range, and the file is formatted back. No input may crash, hang, leak or
// leave an index outside its table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game_options_fuzz.h"
#include "game/options/configinternal.h"
#include "script/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static const bool isInitialised = (FuzzStartOptions(), true);
    (void)isInitialised;
    if (nSize == 0 || nSize > (1u << 16)) return 0;
    std::string zText((const char*)pData, nSize);
    Resource_AddROM("LOCAL:fuzz/config.qsc", (int32)zText.size(), &zText[0]);
    ScriptControl_SetStepLimit(20000);
    try {
        Config_ExecuteConfigScript("LOCAL:fuzz/config.qsc");
        if (Config_GetProfileCount() < 0 || Config_GetProfileCount() > CONFIG_MAX_PROFILES) abort();
        // A file without GOPlayer holds no profile, as the store does after its last one is deleted.
        if (Config_GetProfileCount() > 0 && Config_GetActiveProfileIndex() >= Config_GetProfileCount()) abort();
        for (int32 i = 0; i < Config_GetProfileCount(); i++) {
            const ConfigProfile* pt = Config_GetProfile(i);
            if (pt->nKeyBindings < 0 || pt->nKeyBindings > CONFIG_MAX_BINDINGS) abort();
            if ((uint32)pt->eLanguage >= CONFIG_LANGUAGES) abort();
        }
        (void)Config_FormatConfigScript();
    } catch (const FuzzErrorExit&) {
    }
    ScriptControl_SetStepLimit(-1);
    Resource_UnloadROM("LOCAL:fuzz/config.qsc");
    return 0;
}
