// Feeds outside text to the resolution of device paths: the first line names an alias, the second
// its ";"-separated device paths, every further line a path to resolve through every alternative,
// into a short buffer as well, and to look up on the host whatever the letter case of its
// components (in a scratch folder holding a few files in mixed case). No input may crash, loop or
// read or write outside a buffer; a bad alias is refused by a fatal error, which the target catches.
// The network device is left out.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/file.h"
#include "fuzz_support.h"
#include "platform/hostfs/hostfs.h"

// A scratch folder as the working folder, with files and folders whose case differs from the
// paths the corpus names.
static void Setup(void) {
    std::filesystem::create_directories("Data/Sub");
    std::filesystem::create_directories("Missions/M1");
    for (const char* zName : {"Data/Sub/File.TXT", "Missions/M1/Map.Bin", "readme"}) std::ofstream(zName) << "x";
    File_Init();
    // No path of an input may reach the network: without its device, "REMOTE:" is a plain name.
    File_DeleteDevice(File_GetDeviceID("REMOTE:"));
}

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzzpath.XXXXXX", Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 4096) return 0;
    std::istringstream tLines(std::string((const char*)pnData, nSize));
    std::string zAlias, zPaths, zPath;
    std::getline(tLines, zAlias);
    std::getline(tLines, zPaths);
    try {
        File_RegisterAlias(zAlias.c_str(), zPaths.c_str());
    } catch (const FuzzErrorExit&) {
    }
    for (int nLine = 0; nLine < 8 && std::getline(tLines, zPath); nLine++) {
        const char* z = zPath.c_str();
        char zOut[FILE_MAXPATH], zShort[16];
        int32 nAlternative = 0;
        try {
            for (int nGuard = 0; nGuard < 64; nGuard++) {
                nAlternative = File_ResolveAlias(zOut, z, nAlternative, nGuard & 1);
                int isTooLong = 0;
                File_ResolveAliasInto(zShort, sizeof(zShort), z, 0, 1, &isTooLong);
                if (nAlternative == 0) break;
            }
            (void)File_Exists(z);
            FileTime tTime;
            (void)File_GetFileTime(&tTime, z);
            (void)File_GetDeviceID(z);
            File_GetDirectory(zShort, sizeof(zShort), z);
            File_GetFilename(zShort, sizeof(zShort), z);
            File_GetExtension(zShort, sizeof(zShort), z);
            File_RemoveExtension(zShort, sizeof(zShort), z);
            File_StripDevice(zShort, sizeof(zShort), z);
        } catch (const FuzzErrorExit&) {
        }
        char zHost[64];
        HostFs_FindPath(zHost, sizeof(zHost), z);
        HostFsInfo tInfo;
        HostFs_GetInfo(z, &tInfo);
    }
    File_ClearAliases();
    HostFs_ClearCache();
    return 0;
}
