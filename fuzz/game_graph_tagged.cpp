// The tagged graph reader on arbitrary parameter records: the input follows the magic. Nothing is
// read past the image, no capacity above 2000 is allocated, and an accepted file round-trips.
#include "game_graph_file.h"

FUZZ_INITIALIZE_IN_SCRATCH_FOLDER("/tmp/zulfuzz.graphtagged.XXXXXX", Fuzz_Setup)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> anImage = {0xCC, 0xDD, 0xEE, 0xFF};
    anImage.insert(anImage.end(), pData, pData + nSize);
    Fuzz_ReadGraph(anImage);
    return 0;
}
