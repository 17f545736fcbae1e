// Fuzzes the reader of engine sprite files (both versions): any bytes either give the first
// frame as an image whose planes hold every pixel, are passed on as no sprite file, or are
// refused with an error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/zarvelapi.h"
#include "converter/zvgfximage.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    std::vector<uint8> tFile(pnData, pnData + nSize);
    GfxImage tImage;
    if (GfxImage_ReadSprite(&tImage, tFile.data(), (int32)nSize, "fuzz.spr") <= 0) return 0;
    volatile uint32 nLast = GfxImage_GetPixelARGB(&tImage, tImage.nWidth - 1, tImage.nHeight - 1);
    (void)nLast;
    GfxImage_Free(&tImage);
    return 0;
}
