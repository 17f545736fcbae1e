// The older graph layout on arbitrary bytes (an input that happens to begin with the magic is
// read as the tagged form): counts that the bytes do not hold are refused before anything is
// made, and an accepted file round-trips through the tagged writer.
#include <cstring>

#include "game_graph_file.h"

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.graphold.XXXXXX", Fuzz_Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    // An exact-size copy, so that a read past the image is a read past the allocation.
    std::vector<uint8> anImage(pData, pData + nSize);
    Fuzz_ReadGraph(anImage);
    return 0;
}
