// Fuzzes the sound converter's WAVE reader and its ADPCM coder: any bytes are either refused or
// give samples that lie inside the file, which the coder then reads to the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/sound/soundconverter.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    // A copy of exactly the input's size, so a read past the file is caught.
    std::vector<uint8> tFile(pnData, pnData + nSize);
    SoundConverterHeader tHeader;
    uint32 nDataBytes = 0;
    const uint8* pnSamples = SoundConverter_ReadWave(&tHeader, tFile.data(), (int32)nSize, &nDataBytes);
    if (!pnSamples || tHeader.nBitsPerSample != 16 || tHeader.nChannels == 0 || tHeader.nChannels > 2) return 0;
    if (pnSamples < tFile.data() || nDataBytes > (size_t)(tFile.data() + nSize - pnSamples)) __builtin_trap();
    std::vector<uint8> tCoded((size_t)(tHeader.nFrames / 2) * tHeader.nChannels + 1);
    SoundConverterAdpcmState atState[2] = {{0, 0}, {0, 0}};
    SoundConverter_EncodeAdpcm(pnSamples, tCoded.data(), tHeader.nFrames, tHeader.nChannels, atState);
    return 0;
}
