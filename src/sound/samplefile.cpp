// Sample data comes from sound banks and files on disk: it is read field by field, little-endian,
// and nothing is believed before it is compared with the size really there.
#include "sound/samplefile.h"

#include <cstring>

#include "base/bytes.h"

uint32 SampleFile_GetDataBytes(const SoundSampleHeader* ptHeader) {
    return (uint32)((uint64)ptHeader->nLength * ptHeader->nChannels * ptHeader->nBits / 8);
}

bool SampleFile_ReadHeader(const void* pxData, int32 nSize, SoundSampleHeader* ptHeader) {
    const uint8* p = (const uint8*)pxData;
    if (!p || nSize < SAMPLEFILE_HEADER_SIZE) return false;
    memcpy(ptHeader->acMagic, p, 4);
    ptHeader->eKind = Bytes_Get16(p + 4);
    ptHeader->nBits = Bytes_Get16(p + 6);
    ptHeader->nChannels = Bytes_Get16(p + 8);
    ptHeader->nRate = Bytes_Get32(p + 12);
    ptHeader->nLength = Bytes_Get32(p + 16);
    if (memcmp(ptHeader->acMagic, "RGSF", 4) != 0 || ptHeader->eKind != SOUNDSAMPLE_KIND_PCM) return false;
    if (ptHeader->nBits != 8 && ptHeader->nBits != 16) return false;
    if (ptHeader->nChannels != 1 && ptHeader->nChannels != 2) return false;
    if (ptHeader->nRate == 0 || ptHeader->nRate > 192000) return false;
    uint64 nBytes = (uint64)ptHeader->nLength * ptHeader->nChannels * ptHeader->nBits / 8;
    return nBytes <= (uint64)(nSize - SAMPLEFILE_HEADER_SIZE);
}

// Bit rates in kbit/s by [MPEG-1 / MPEG-2][layer I, II, III][index].
static const uint16 samplefile_anBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

bool SampleFile_GetMp3LengthMs(const void* pxData, int32 nSize, int32* pnMs) {
    const uint8* p = (const uint8*)pxData;
    if (!p || nSize < 4) return false;
    uint32 nHeader = Bytes_GetBE32(p);
    if ((nHeader & 0xFFE00000u) != 0xFFE00000u) return false;
    uint32 eVersion = (nHeader >> 19) & 3;   // 0: MPEG 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    uint32 eLayer = (nHeader >> 17) & 3;     // 1: III, 2: II, 3: I, 0: reserved
    uint32 nIndex = (nHeader >> 12) & 15;
    uint32 nRateIndex = (nHeader >> 10) & 3;
    if (eVersion == 1 || eLayer == 0 || nIndex == 0 || nIndex == 15 || nRateIndex == 3) return false;
    uint32 iLayer = 3 - eLayer;  // 0: I, 1: II, 2: III
    uint32 nKbits;
    if (eVersion == 2) nKbits = samplefile_anBitRates[1][iLayer][nIndex];
    else if (eVersion == 0) nKbits = samplefile_anBitRates[0][iLayer][8];  // MPEG 2.5 reads index 8
    else nKbits = samplefile_anBitRates[0][iLayer][nIndex];
    *pnMs = (int32)((uint64)(uint32)nSize * 8000 / (nKbits * 1000u));
    return true;
}
