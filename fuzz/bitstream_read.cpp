// Reads arbitrary field sequences from arbitrary bit streams: the reader stays inside its words
// whatever the widths, and writing the fields read back into a stream of the same words and
// reading them again gives the same values.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/bitstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1) return 0;
    // First byte: how many of the next bytes are field widths; the rest are the message's words.
    size_t nWidths = pData[0] < nSize - 1 ? pData[0] : nSize - 1;
    const uint8_t* pnWidths = pData + 1;
    const uint8_t* pnBytes = pnWidths + nWidths;
    size_t nBytes = nSize - 1 - nWidths;
    std::vector<uint32> anWords((nBytes + 3) / 4);
    for (size_t i = 0; i < nBytes; i++) anWords[i / 4] |= (uint32)pnBytes[i] << (8 * (i % 4));
    BitStream tIn;
    BitStream_Init(&tIn, anWords.data(), (int32)anWords.size());
    std::vector<uint32> anValues;
    for (size_t i = 0; i < nWidths; i++) {
        int32 nWidth = 1 + pnWidths[i] % 32;
        uint32 xValue = BitStream_Read(&tIn, nWidth);
        if (nWidth < 32 && (xValue >> nWidth) != 0) abort();
        anValues.push_back(xValue);
    }
    std::vector<uint32> anCopy(nWidths + 1);  // a field takes at most one word
    BitStream tOut;
    BitStream_Init(&tOut, anCopy.data(), (int32)anCopy.size());
    for (size_t i = 0; i < nWidths; i++) BitStream_Write(&tOut, anValues[i], 1 + pnWidths[i] % 32);
    if (BitStream_GetByteSize(&tOut) != (tIn.nReadPos + 7) / 8) abort();
    for (size_t i = 0; i < nWidths; i++)
        if (BitStream_Read(&tOut, 1 + pnWidths[i] % 32) != anValues[i]) abort();
    return 0;
}
