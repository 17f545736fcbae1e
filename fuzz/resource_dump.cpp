// Fuzzes the reading of resource files (packs): any bytes are listed (DumpResource's walk) or
// reported as damaged, never read past; and extracted (ExtractResource, with its rebuilding
// script), which is where a pack's entry names meet the file system: everything extracted lands
// in the output folder, and nothing else is written in the scratch folder around it (whose root
// lies well above, so that a name climbing out by ".." lands where the check looks).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converter/resource/makeresource.h"
#include "converter/zarvelapi.h"
#include "converter/zvmain.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

// The scratch folder's root; the work folder (the current one) lies a few levels below it, so
// that a name climbing out of the output folder ("..", however deep) still lands inside the root,
// where the check sees it.
static fs::path g_tRoot;
#define RESOURCE_FUZZ_WORK "w1/w2/w3/w4/w5/w6"

static void Setup(void) {
    g_tRoot = fs::current_path();
    fs::create_directories(RESOURCE_FUZZ_WORK "/in");
    fs::current_path(RESOURCE_FUZZ_WORK);
    std::ofstream("extract.qsc") << "InputPath = \"in\";\nOutputPath = \"out\";\nExtractResource(\"fuzz.res\");\n";
    Zarvel_Init();
    zvSetMessageCallback(FuzzQuiet);
    zvSetErrorCallback(FuzzQuiet);
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzzpack.XXXXXX", Setup)

// Every file or folder under the root that extraction may not have made ends the run.
static void CheckNothingOutsideTheOutput(void) {
    const fs::path tWork = g_tRoot / RESOURCE_FUZZ_WORK;
    for (auto it = fs::recursive_directory_iterator(g_tRoot); it != fs::recursive_directory_iterator(); ++it) {
        fs::path tRelative = it->path().lexically_relative(tWork);
        std::string zName = tRelative.generic_string();
        // The script, the pack and the rebuilding script beside it (the output-path rule leaves a
        // name in the input folder there), the converter's log, and the output folder.
        bool isKnown = zName == "extract.qsc" || zName == "in" || zName == "in/fuzz.res" || zName == "in/fuzz.qsc" ||
                       zName == "zarvel.log" || zName == "out" || zName.rfind("out/", 0) == 0;
        // The folders on the way down to the work folder, and the work folder.
        bool isAbove = it->is_directory() && !it->is_symlink() &&
                       (tWork.generic_string() + "/").rfind(it->path().generic_string() + "/", 0) == 0;
        if (!isKnown && !isAbove) {
            fprintf(stderr, "Extraction wrote outside its output folder: %s\n", it->path().c_str());
            abort();
        }
        if (it->is_symlink()) {
            fprintf(stderr, "Extraction made a symbolic link: %s\n", it->path().c_str());
            abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    // A copy of exactly the input's size, so a read past the file is caught.
    std::vector<uint8> tFile(pnData, pnData + nSize);
    MakeResource_DumpImage("fuzz.res", tFile.data(), (int32)nSize);
    std::ofstream("in/fuzz.res", std::ios::binary).write((const char*)pnData, (std::streamsize)nSize);
    try {
        zvExecuteScript("extract.qsc");
    } catch (const FuzzErrorExit&) {
    }
    CheckNothingOutsideTheOutput();
    std::error_code tError;
    fs::remove_all("out", tError);
    return 0;
}
