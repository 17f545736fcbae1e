// Fuzzes the RGX reader: the whole-image check, a walk of every chunk's data through the
// pointer-only reader, and the builder tree made from the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/mem.h"
#include "base/rgx.h"
#include "fuzz_support.h"

// Touches every byte of every chunk's data, so a wrong bound shows up as an overflow.
static uint32 Walk(const uint8* pnContainer, int nDepth) {
    uint32 nSum = 0;
    for (const void* p = RGX_GetFirstChunk(pnContainer); p; p = RGX_GetNextChunk(p)) {
        if (RGX_GetChunkId(p) == RGX_ID_RGXF) {
            if (nDepth < RGX_MAXDEPTH) nSum += Walk((const uint8*)p, nDepth + 1);
            continue;
        }
        uint32 nSize = 0;
        RGX_GetChunkSize(&nSize, nullptr, p);
        const uint8* pnData = (const uint8*)RGX_GetChunkData(p, pnContainer);
        if (pnData)
            for (uint32 i = 0; i < nSize; i++) nSum += pnData[i];
    }
    return nSum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    // An exact-size copy, so reading one byte past the image is caught.
    std::vector<uint8> tImage(pnData, pnData + nSize);
    RGX_ClearError();
    if (!RGX_CheckImage(tImage.data(), (int32)nSize)) return 0;
    volatile uint32 nSum = Walk(tImage.data(), 0);
    (void)nSum;
    try {
        RGXContainer* ptContainer = RGX_CreateFromMemory(tImage.data(), (int32)nSize);
        if (ptContainer) {
            RGX_Layout(ptContainer);
            RGX_DeleteContainer(ptContainer);
        }
    } catch (const FuzzErrorExit&) {
    }
    return 0;
}
