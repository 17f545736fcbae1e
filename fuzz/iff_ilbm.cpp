// Fuzzes the IFF parser and the ILBM/PBM decoder over an image of exactly the input's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/iff.h"
#include "base/ilbm.h"
#include "base/mem.h"
#include "fuzz_support.h"

// Parses the input as an IFF tree and sums the bytes of its leaf chunks, then decodes the same
// image as a bitmap and as a palette, reading the results so that a wrong size or pointer becomes
// a bad read. Walk follows siblings and recurses only into FORM chunks. Input the parser refuses
// never reaches the decoder.
static uint32 Walk(const IffChunk* ptChunk) {
    uint32 nSum = 0;
    for (; ptChunk; ptChunk = ptChunk->ptNext) {
        if (ptChunk->nId == IFF_ID_FORM)
            nSum += Walk(ptChunk->ptFirstChild);
        else
            for (uint32 i = 0; i < ptChunk->nSize; i++) nSum += ptChunk->pData[i];
    }
    return nSum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize)) return 0;
    std::vector<uint8> tImage(pnData, pnData + nSize);
    IffChunk* ptTree = IFF_Parse(tImage.data(), (int32)nSize);
    if (!ptTree) return 0;
    volatile uint32 nSum = Walk(ptTree);
    (void)nSum;
    IFF_DeleteChunk(ptTree);
    uint8* pnBitmap = nullptr;
    int32 nBitmap = ILBM_Load(tImage.data(), (int32)nSize, &pnBitmap);
    if (pnBitmap) {
        // The last byte tests the returned count: one larger than the buffer reads outside it.
        volatile uint8 nLast = pnBitmap[nBitmap - 1];
        (void)nLast;
        Mem_Free(pnBitmap);
    }
    const uint8* pnPalette = nullptr;
    int32 nPalette = ILBM_LoadPalette(tImage.data(), (int32)nSize, &pnPalette);
    for (int32 i = 0; i < nPalette; i++) nSum += pnPalette[i];
    ILBM_GetWidth(tImage.data(), (int32)nSize);
    return 0;
}
