// The application context: one global record through which the engine learns about its host
// (command line, file names, run-mode flags, multiplayer start values, the locale's country).
#pragma once

#include "base/qtypes.h"

// The command line; null until the host sets it.
const char* AppContext_GetCmdLine(void);
void AppContext_SetCmdLine(const char* zCmdLine);
