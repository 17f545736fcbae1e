// Fuzzes image loading by file content (IFF ILBM and PBM, HSI raw, raw RGBA dumps): any bytes
// either decode into an image whose planes and palette serve every pixel, or are refused with
// an error. The first byte chooses the settings the loader reads (16-colour check, transparency
// and its source), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/zarvelapi.h"
#include "converter/zvgfximage.h"
#include "converter/zvsettings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    Zarvel_nConversionMode = (pnData[0] & 1) ? ZARVEL_FORMAT_PALETTE4 : ZARVEL_FORMAT_PALETTE8;
    Zarvel_nTransparency = (pnData[0] >> 1) & 1;
    GfxImage_nTransparencySource = (pnData[0] >> 2) & 1;
    GfxImage_SetRawFileSize(-1, -1);
    std::vector<uint8> tFile(pnData + 1, pnData + nSize);
    GfxImage tImage;
    if (!GfxImage_ReadMemory(&tImage, tFile.data(), (int32)tFile.size(), "LOCAL:fuzz.img")) return 0;
    volatile uint32 nLast = GfxImage_GetPixelARGB(&tImage, tImage.nWidth - 1, tImage.nHeight - 1);
    (void)nLast;
    GfxImage_Free(&tImage);
    return 0;
}
