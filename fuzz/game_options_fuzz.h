// Shared by the options fuzz targets: the engine's files, resources and scripts started once,
// quiet, with the options keywords and natives registered.
#pragma once

#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"
#include "fuzz_support.h"
#include "game/options/config.h"
#include "script/script.h"

inline void FuzzQuiet(const char*, void*) {}

inline void FuzzStartOptions(void) {
    FuzzInstallErrorHandlers();
    Mem_Init();
    File_Init();
    Resource_Init();
    Script_Init();
    Script_SetErrorCallback(FuzzQuiet, nullptr);
    Script_SetMessageCallback(FuzzQuiet, nullptr);
    Script_SetDebugCallback(FuzzQuiet, nullptr);
    Config_RegisterNatives();
}
