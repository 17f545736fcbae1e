// Shared by the options fuzz targets: the game's start-up of the systems and scripts run once,
// quiet, with the options keywords and natives registered.
#pragma once

#include <cstdlib>

#include "base/appcontext.h"
#include "base/mem.h"
#include "base/resource.h"
#include "fuzz_support.h"
#include "game/options/config.h"
#include "script/script.h"
#include "../tests/support/startup_prefix.h"

inline void FuzzQuiet(const char*, void*) {}

// The game's start-up of the systems, scripts and tasks; the options natives by hand after it (the
// game registers them after every engine type, none of which the options files need).
inline void FuzzStartOptions(void) {
    if (!StartupPrefix::Start("Engine_Startup", "quiet")) abort();
    AppContext_SetUseCompiledScripts(0);  // inputs read as source, never compiled to files beside them
    FuzzInstallErrorHandlers();
    Script_SetErrorCallback(FuzzQuiet, nullptr);
    Script_SetMessageCallback(FuzzQuiet, nullptr);
    Script_SetDebugCallback(FuzzQuiet, nullptr);
    Config_RegisterNatives();
}
