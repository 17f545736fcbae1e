// Splits and runs arbitrary console lines: quotes, separators, empty words and long names. The
// words must come back whole in one block, and running a line must only ever print bounded text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/console.h"
#include "app/debugconsole.h"
#include "base/error.h"
#include "base/mem.h"
#include "../tests/support/startup_prefix.h"

static void FuzzCommand(int32 nArgs, char** azArgs, void*) {
    for (int32 i = 0; i < nArgs; i++) DebugConsole_Printf("%s\n", azArgs[i]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static int isReady = 0;
    if (!isReady) {
        // The game's start-up of the systems, the channels and the console among them.
        if (!StartupPrefix::Start("Engine_Startup", "quiet")) abort();
        Error_ClearHandlers();  // the program's error boxes out again
        Console_AddCommand("echo", "", "", FuzzCommand, nullptr);
        isReady = 1;
    }
    std::string zLine((const char*)pData, nSize);
    int32 nArgs = 0;
    char** azArgs = Console_SplitCommandLine(zLine.c_str(), &nArgs);
    for (int32 i = 0; i < nArgs; i++) {
        if (strlen(azArgs[i]) > zLine.size()) __builtin_trap();
    }
    if (azArgs) Mem_Free(azArgs);
    Console_Execute(zLine.c_str());
    Console_Execute(("echo " + zLine).c_str());
    return 0;
}
