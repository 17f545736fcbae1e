// Shared by the fuzz targets: fatal errors and failed assertions become an exception the target
// catches, so damaged input that the engine refuses with an error is not reported as a crash.
#pragma once

#include <cstddef>

#include "base/error.h"

struct FuzzErrorExit {};

inline void FuzzThrowOnExit(void) { throw FuzzErrorExit{}; }

// Silent reports, and an exit handler that throws.
inline void FuzzInstallErrorHandlers(void) {
    Error_ClearHandlers();
    Error_SetExitHandler(FuzzThrowOnExit);
}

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
