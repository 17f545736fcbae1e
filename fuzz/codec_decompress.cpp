// Feeds arbitrary bytes to the codec's decompression: whatever the input, it writes nothing past
// the output bound it is given, reads nothing past the input, and what it accepts compresses and
// decompresses back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1) return 0;
    // The first byte chooses the output bound, so that short bounds are met as often as long ones.
    int32 nCapacity = pData[0] * 32;
    std::vector<uint8> anInput(pData + 1, pData + nSize);  // exact size: a read past it is caught
    std::vector<uint8> anOutput(nCapacity);
    int32 nOut = Codec_Decompress(anInput.data(), (int32)anInput.size(), anOutput.data(), nCapacity);
    if (nOut < -1 || nOut > nCapacity) abort();
    if (nOut < 0) return 0;
    std::vector<uint8> anPacked(Codec_GetBound(nOut));
    int32 nPacked = Codec_Compress(0, anOutput.data(), nOut, anPacked.data(), (int32)anPacked.size());
    if (nPacked < 1) abort();
    std::vector<uint8> anBack(nOut + 1);
    if (Codec_Decompress(anPacked.data(), nPacked, anBack.data(), nOut) != nOut) abort();
    if (nOut && std::memcmp(anBack.data(), anOutput.data(), (size_t)nOut) != 0) abort();
    return 0;
}
