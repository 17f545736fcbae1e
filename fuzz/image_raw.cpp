// Fuzzes the raw RGBA reader: the first four bytes give the raw size (two signed 16-bit
// numbers, as SetRawFileSize would), the rest is the file. Any size either matches the bytes
// and gives an image, or is refused with an error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/zarvelapi.h"
#include "converter/zvgfximage.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 5) return 0;
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    int32 nWidth = (int16_t)(pnData[0] | pnData[1] << 8), nHeight = (int16_t)(pnData[2] | pnData[3] << 8);
    GfxImage_SetRawFileSize(nWidth, nHeight);
    // Past the magic of the other kinds: a raw dump never begins with "FORM" or "mhwanh".
    std::vector<uint8> tFile(pnData + 4, pnData + nSize);
    GfxImage tImage;
    if (!GfxImage_ReadMemory(&tImage, tFile.data(), (int32)tFile.size(), "LOCAL:fuzz.raw")) return 0;
    volatile uint32 nLast = GfxImage_GetPixelARGB(&tImage, tImage.nWidth - 1, tImage.nHeight - 1);
    (void)nLast;
    GfxImage_Free(&tImage);
    return 0;
}
