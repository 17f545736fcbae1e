// Feeds outside words to the converter's command-line reader: the input is split into words at
// line feeds, "-noexec" is put in front so that no script is run, and the words are parsed as the
// front end passes them (options with and without values, "/" words that may be paths, a script
// name). Option values are script expressions: the commands that start programs, load scripts or
// write files are taken out first, so an input can only set options.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "converter/zarvelapi.h"
#include "converter/zvmain.h"
#include "fuzz_support.h"
#include "script/script.h"

static void Setup(void) {
    Zarvel_Init();
    for (const char* zName : {"Exec", "LoadScript", "MakeTGA", "MakeTGARecursive", "CompileScript", "CompileScriptsRecursive"})
        Script_UnregisterSymbol(zName);
    zvSetMessageCallback(FuzzQuiet);
    zvSetErrorCallback(FuzzQuiet);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzzargs.XXXXXX", Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 4096) return 0;
    std::istringstream tLines(std::string((const char*)pnData, nSize));
    std::vector<std::string> azWords{"zarvel", "-noexec"};
    std::string zWord;
    while (azWords.size() < 34 && std::getline(tLines, zWord)) azWords.push_back(zWord.c_str());
    std::vector<char*> azArgs;
    for (std::string& z : azWords) azArgs.push_back(&z[0]);
    try {
        zvParseCommandLine((int)azArgs.size(), azArgs.data());
    } catch (const FuzzErrorExit&) {
        // A fatal error of the script system (a value it cannot take) ends only this input.
    }
    return 0;
}
