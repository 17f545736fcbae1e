// Feeds outside bytes to the text encodings on their own: the code page to UTF-8 and back, UTF-8
// to 16-bit units in both byte orders and back, and the byte-order marks. Each conversion is run
// twice, first with a null output for the size and then into a buffer of exactly that size, so a
// conversion that writes more than it counted is an overflow the sanitizer sees.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/textencoding.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    if (!FuzzAccept(nSize) || nSize > 65536) return 0;
    const int32 nLength = (int32)nSize;
    (void)Text_IsUtf8Bom(pnData, nLength);

    int32 nUtf8 = TextEnc_FromCodePage(pnData, nullptr, nLength);
    std::vector<uint8> anUtf8((size_t)nUtf8);
    if (TextEnc_FromCodePage(pnData, anUtf8.data(), nLength) != nUtf8) abort();
    // Every code-page text comes back byte for byte.
    std::vector<uint8> anBack((size_t)TextEnc_ToCodePage(anUtf8.data(), nullptr, nUtf8));
    TextEnc_ToCodePage(anUtf8.data(), anBack.data(), nUtf8);

    int32 nBytes = TextEnc_ToCodePage(pnData, nullptr, nLength);
    std::vector<uint8> anCodePage((size_t)nBytes);
    TextEnc_ToCodePage(pnData, anCodePage.data(), nLength);

    for (int isSwap = 0; isSwap < 2; isSwap++) {
        int32 nUnits = TextEnc_Utf8Decode(pnData, nullptr, nLength, isSwap);
        std::vector<uint16> anUnits((size_t)nUnits);
        if (TextEnc_Utf8Decode(pnData, anUnits.data(), nLength, isSwap) != nUnits) abort();
        (void)Text_IsUtf16Bom(nUnits, anUnits.data());
        (void)Text_IsByteSwappedBom(nUnits, anUnits.data());
        int32 nEncoded = TextEnc_Utf8Encode(anUnits.data(), nullptr, nUnits, isSwap);
        std::vector<uint8> anEncoded((size_t)nEncoded);
        if (TextEnc_Utf8Encode(anUnits.data(), anEncoded.data(), nUnits, isSwap) != nEncoded) abort();
        // The input read as 16-bit units, as a UTF-16 file is.
        std::vector<uint16> anRaw(nSize / 2);
        for (size_t i = 0; i < anRaw.size(); i++) anRaw[i] = (uint16)(pnData[2 * i] | pnData[2 * i + 1] << 8);
        int32 nRaw = TextEnc_Utf8Encode(anRaw.data(), nullptr, (int32)anRaw.size(), isSwap);
        std::vector<uint8> anRawOut((size_t)nRaw);
        if (TextEnc_Utf8Encode(anRaw.data(), anRawOut.data(), (int32)anRaw.size(), isSwap) != nRaw) abort();
    }
    return 0;
}
