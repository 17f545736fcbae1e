// Fuzzes the converter's Targa reader: any bytes either decode into an image whose planes hold
// every pixel, or are refused with an error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/zarvelapi.h"
#include "converter/zvgfximage.h"
#include "converter/zvtga.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    std::vector<uint8> tFile(pnData, pnData + nSize);
    GfxImage tImage;
    if (!ZvTga_ReadMemory(&tImage, tFile.data(), (int32)nSize, "fuzz.tga")) return 0;
    int32 nPixels = tImage.nWidth * tImage.nHeight;
    volatile uint8 nLast = (uint8)(tImage.pxBitmap[nPixels * 3 - 1] + tImage.pxAlpha[nPixels - 1]);
    (void)nLast;
    GfxImage_Free(&tImage);
    return 0;
}
