// Shared by the fuzz targets: fatal errors and failed assertions become an exception the target
// catches, so damaged input that the engine refuses with an error is not reported as a crash.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/error.h"

struct FuzzErrorExit {};

inline void FuzzThrowOnExit(void) { throw FuzzErrorExit{}; }

// Silent reports, and an exit handler that throws.
inline void FuzzInstallErrorHandlers(void) {
    Error_ClearHandlers();
    Error_SetExitHandler(FuzzThrowOnExit);
}

// A print callback that prints nothing (the converter's messages and errors): a long run measures
// the readers, not the terminal.
inline void FuzzQuiet(const char*, va_list) {}

// Largest input a target looks at; bigger ones say nothing new and only slow the run.
#define FUZZ_MAXINPUT (1u << 20)

// Installs the handlers on the first call; true when an input of nSize bytes is worth a run.
inline bool FuzzAccept(size_t nSize) {
    static bool isStarted = false;
    if (!isStarted) {
        FuzzInstallErrorHandlers();
        isStarted = true;
    }
    return nSize > 0 && nSize <= FUZZ_MAXINPUT;
}

// For targets that work in a scratch folder of their own (from LLVMFuzzerInitialize): the
// arguments that name corpus folders or inputs are made absolute first, since libFuzzer reads
// them after the change of folder. Returns false when the folder cannot be made.
inline bool FuzzEnterScratchFolder(int* pnArgs, char*** pazArgs, const char* zTemplate) {
    static std::string azAbsolute[64];
    for (int i = 1; i < *pnArgs && i < 64; i++) {
        const char* zArg = (*pazArgs)[i];
        if (zArg[0] == '-' || zArg[0] == '/') continue;
        azAbsolute[i] = std::filesystem::absolute(zArg).string();
        (*pazArgs)[i] = &azAbsolute[i][0];
    }
    std::string zFolder = zTemplate;
    return mkdtemp(&zFolder[0]) && chdir(zFolder.c_str()) == 0;
}

// Defines the target's LLVMFuzzerInitialize: into a new scratch folder made from zTemplate, then
// pfSetup() there.
#define FUZZ_INITIALIZE_IN_SCRATCH_FOLDER(zTemplate, pfSetup)                    \
    extern "C" int LLVMFuzzerInitialize(int* pnArgs, char*** pazArgs) {          \
        if (!FuzzEnterScratchFolder(pnArgs, pazArgs, zTemplate)) abort();        \
        pfSetup();                                                               \
        return 0;                                                                \
    }
