// Bit streams for the multiplayer messages. Invariant: every load and store stays inside the
// caller's nWordCount words, whatever the positions, so a short or hostile packet cannot make the
// reader touch memory past its buffer.
#include "app/bitstream.h"

#include "base/error.h"

// The words are the bytes of the wire form in this order only on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bit streams assume a little-endian host");

static inline uint32 BitStream_Mask(int32 nWidth) {
    return nWidth >= 32 ? 0xFFFFFFFFu : ((uint32)1 << nWidth) - 1;
}

BitStream* BitStream_Init(BitStream* ptStream, uint32* pnBuffer, int32 nWordCount) {
    QCHECK(nWordCount >= 0, "BitStream_Init: %d words", nWordCount);
    ptStream->pnBuffer = pnBuffer;
    ptStream->nWordCount = nWordCount;
    ptStream->nWritePos = 0;
    ptStream->nReadPos = 0;
    return ptStream;
}

void BitStream_Write(BitStream* ptStream, uint32 xValue, int32 nWidth) {
    QCHECK(nWidth >= 1 && nWidth <= 32, "BitStream_Write: width %d", nWidth);
    int32 nPos = ptStream->nWritePos;
    QCHECK(nPos <= INT32_MAX - nWidth, "BitStream_Write: stream full");
    ptStream->nWritePos = nPos + nWidth;
    // Masked, so that a value too wide for its field cannot spoil the fields after it.
    xValue &= BitStream_Mask(nWidth);
    int32 nWord = nPos >> 5;
    int32 nBit = nPos & 31;
    if (nWord >= ptStream->nWordCount) return;
    if (nBit == 0) {
        ptStream->pnBuffer[nWord] = xValue;
        return;
    }
    ptStream->pnBuffer[nWord] |= xValue << nBit;
    if (nWidth > 32 - nBit && nWord + 1 < ptStream->nWordCount)
        ptStream->pnBuffer[nWord + 1] = xValue >> (32 - nBit);
}

uint32 BitStream_Read(BitStream* ptStream, int32 nWidth) {
    QCHECK(nWidth >= 1 && nWidth <= 32, "BitStream_Read: width %d", nWidth);
    int32 nPos = ptStream->nReadPos;
    QCHECK(nPos <= INT32_MAX - nWidth, "BitStream_Read: stream exhausted");
    ptStream->nReadPos = nPos + nWidth;
    int32 nWord = nPos >> 5;
    int32 nBit = nPos & 31;
    uint32 xLow = nWord < ptStream->nWordCount ? ptStream->pnBuffer[nWord] : 0;
    if (nBit == 0) return xLow & BitStream_Mask(nWidth);
    if (nWidth <= 32 - nBit) return (xLow >> nBit) & BitStream_Mask(nWidth);
    uint32 xHigh = nWord + 1 < ptStream->nWordCount ? ptStream->pnBuffer[nWord + 1] : 0;
    return (xLow >> nBit) | ((xHigh & BitStream_Mask(nBit + nWidth - 32)) << (32 - nBit));
}

int32 BitStream_GetByteSize(const BitStream* ptStream) {
    return (ptStream->nWritePos + 7) / 8;
}

int32 Math_BitsForValue(uint32 xValue) {
    QASSERT(xValue <= 0x7FFFFFFFu);
    // Stops at 32, so that a value outside the range still ends the loop with a defined shift.
    int32 n = 1;
    while (n < 32 && ((uint32)1 << n) - 1 < xValue) n++;
    return n;
}

int32 Math_HighestBit(uint32 xValue) {
    // Halving: each test moves the window to the half that holds the highest set bit.
    int32 n = 0;
    if (xValue & 0xFFFF0000u) { n += 16; xValue >>= 16; }
    if (xValue & 0xFF00u) { n += 8; xValue >>= 8; }
    if (xValue & 0xF0u) { n += 4; xValue >>= 4; }
    if (xValue & 0xCu) { n += 2; xValue >>= 2; }
    if (xValue & 0x2u) n += 1;
    return n;
}
