// zarvel: runs converter scripts from the shell. It loads libzarvelapi.so (from its own folder,
// else through the system's library path), passes its command line to zvParseCommandLine and
// exits with 1 when the library counted errors.
#include <cstdio>
#include <string>

#include "converter/zarvelapi.h"
#include "platform/process/process.h"

typedef void (*ParseCommandLineFunc)(int nArgs, char** azArgs);
typedef int (*GetNumberOfErrorsFunc)(void);

int main(int nArgs, char** azArgs) {
    std::string zPath = Process_GetProgramFolder() + "libzarvelapi.so";
    ProcessLibrary hLibrary = Process_LoadLibrary(zPath.c_str());
    if (!hLibrary) hLibrary = Process_LoadLibrary("libzarvelapi.so");
    if (!hLibrary) {
        fprintf(stderr, "zarvel: cannot load libzarvelapi.so: %s\n", Process_GetLibraryError());
        return 2;
    }
    auto pfParseCommandLine =
        reinterpret_cast<ParseCommandLineFunc>(Process_GetProcAddress(hLibrary, "zvParseCommandLine"));
    auto pfGetNumberOfErrors =
        reinterpret_cast<GetNumberOfErrorsFunc>(Process_GetProcAddress(hLibrary, "zvGetNumberOfErrors"));
    if (!pfParseCommandLine || !pfGetNumberOfErrors) {
        fprintf(stderr, "zarvel: libzarvelapi.so lacks its exports.\n");
        Process_FreeLibrary(hLibrary);
        return 2;
    }
    pfParseCommandLine(nArgs, azArgs);
    int nErrors = pfGetNumberOfErrors();
    fflush(stdout);
    Process_FreeLibrary(hLibrary);
    return nErrors ? 1 : 0;
}
