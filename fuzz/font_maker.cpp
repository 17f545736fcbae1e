// Fuzzes the font maker's picture input: any picture (read by content: HSI raw with alpha, IFF,
// raw dumps) either becomes a font, plain or packed, whose glyph cells and grids stay inside the
// picture, or is refused with an error. The first byte chooses the settings (scan or grid, the
// grid step, proportional or fixed, packing, the conversion mode), the rest is the picture file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "converter/texture/zvmakefont.h"
#include "converter/zarvelapi.h"
#include "converter/zvgfximage.h"
#include "converter/zvmain.h"
#include "converter/zvsettings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    // Fonts are written into a folder of the fuzzer's own, entered for each run only: the fuzzer
    // reads its corpus by names relative to where it was started.
    static char zFolder[] = "/tmp/fuzzfont.XXXXXX";
    static int hOrigin = -1;
    if (hOrigin < 0) {
        hOrigin = open(".", O_RDONLY | O_DIRECTORY);
        if (hOrigin < 0 || !mkdtemp(zFolder) || chdir(zFolder) != 0) abort();
        Zarvel_Init();  // its log file goes into the folder too
        if (fchdir(hOrigin) != 0) abort();
    }
    if (!FuzzAccept(nSize) || nSize < 2) return 0;
    zvSetErrorLevel(0);
    zvSetVerbosity(0);
    uint8 nSettings = pnData[0];
    Font_nFontAutoScan = nSettings & 1;
    Font_nFontSpacing = (nSettings >> 1) & 15;  // 0 is refused for grids
    Font_nFontType = (nSettings >> 5) & 1;
    Font_nPackFonts = (nSettings >> 6) & 1;
    Zarvel_nConversionMode = (nSettings >> 7) ? ZARVEL_FORMAT_ARGB8888 : ZARVEL_FORMAT_ARGB1555;
    GfxImage_SetRawFileSize(-1, -1);
    std::vector<uint8> tFile(pnData + 1, pnData + nSize);
    GfxImage tImage;
    if (!GfxImage_ReadMemory(&tImage, tFile.data(), (int32)tFile.size(), "LOCAL:fuzz.img")) return 0;
    if (chdir(zFolder) != 0) abort();
    try {
        Font_MakeFont(&tImage, "LOCAL:fuzz.fnt");
    } catch (const FuzzErrorExit&) {
    }
    if (fchdir(hOrigin) != 0) abort();
    GfxImage_Free(&tImage);
    return 0;
}
