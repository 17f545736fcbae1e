// Feeds outside names to the converter's name rules: the attributes a texture's file name carries
// ("scale" and a number, "argb8888", "add", "sub", "mul", anywhere in the name), the input, output
// and temporary paths put in front of a name, and a name made short for messages. The input is the
// name; its first bytes up to a line feed, when there is one, are the input and output path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "converter/zarvelapi.h"
#include "converter/zvfile.h"
#include "converter/zvmain.h"
#include "converter/zvreport.h"
#include "fuzz_support.h"

static void Setup(void) {
    Zarvel_Init();
    zvSetMessageCallback(FuzzQuiet);
    zvSetErrorCallback(FuzzQuiet);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzzname.XXXXXX", Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 4 * ZVFILE_PATH_SIZE) return 0;
    std::string zInput((const char*)pnData, nSize);
    size_t nBreak = zInput.find('\n');
    std::string zPath = nBreak == std::string::npos ? std::string() : zInput.substr(0, nBreak).c_str();
    std::string zName = (nBreak == std::string::npos ? zInput : zInput.substr(nBreak + 1)).c_str();
    zvSetInputPath(zPath.c_str());
    zvSetOutputPath(zPath.c_str());
    zvSetTempPath(zPath.c_str());
    try {
        ZvTextureAttribute tAttribute;
        ZvFile_SetTextureAttribute(&tAttribute, zName.c_str());
    } catch (const FuzzErrorExit&) {
        // A name longer than the rules' buffers is refused by a fatal error.
    }
    char zBuffer[ZVFILE_PATH_SIZE];
    // The path builders refuse what would not fit (an error, the name emptied).
    int (*apfBuild[])(char*) = {ZvFile_MakeInputPath, ZvFile_MakeOutputPath, ZvFile_MakeTempPath};
    for (int (*pfBuild)(char*) : apfBuild) {
        snprintf(zBuffer, sizeof(zBuffer), "%s", zName.c_str());
        (void)pfBuild(zBuffer);
        (void)Zarvel_ShortName(zBuffer);
    }
    snprintf(zBuffer, sizeof(zBuffer), "%s", zName.c_str());
    ZvFile_NormalizePath(zBuffer);
    (void)Zarvel_ShortName(zBuffer);
    return 0;
}
