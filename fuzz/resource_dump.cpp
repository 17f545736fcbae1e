// Fuzzes the listing of resource files (DumpResource's and ExtractResource's walk): any bytes are
// either listed or reported as damaged, never read past.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/resource/makeresource.h"
#include "converter/zarvelapi.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    // A copy of exactly the input's size, so a read past the file is caught.
    std::vector<uint8> tFile(pnData, pnData + nSize);
    MakeResource_DumpImage("fuzz.res", tFile.data(), (int32)nSize);
    return 0;
}
