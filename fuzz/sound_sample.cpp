// Feeds arbitrary bytes to the readers of sample data from outside: the engine's RGSF sample
// header, WAVE files and MP3 frame headers. No input may crash or read outside the bytes; a
// header that is accepted must describe data that is really there.
#include <cstdint>
#include <cstdlib>

#include "platform/miles/wavefile.h"
#include "sound/samplefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize > (1u << 20)) return 0;
    SoundSampleHeader tHeader;
    if (SampleFile_ReadHeader(pData, (int32)nSize, &tHeader)) {
        uint32 nBytes = SampleFile_GetDataBytes(&tHeader);
        if ((size_t)nBytes + SAMPLEFILE_HEADER_SIZE > nSize) abort();
        volatile uint8_t nSum = 0;
        for (uint32 i = 0; i < nBytes; i++) nSum = (uint8_t)(nSum + pData[SAMPLEFILE_HEADER_SIZE + i]);
    }
    WaveInfo tWave;
    if (WaveFile_Parse(pData, nSize, &tWave)) {
        if (tWave.pnData < pData || tWave.pnData + tWave.nDataBytes > pData + nSize) abort();
        if (tWave.nDataBytes % (tWave.nChannels * tWave.nBits / 8u) != 0) abort();
    }
    int32 nMs = 0;
    (void)SampleFile_GetMp3LengthMs(pData, (int32)nSize, &nMs);
    return 0;
}
