// The checked reader and the growing writer of little-endian bytes (bytes.h). The reader is what
// every format reader stands on: a size read from a file is compared with the bytes left before
// anything is read or stepped over, and the comparison is a subtraction that cannot wrap.
#include "base/bytes.h"

#include "base/error.h"

// The number reads all go through Bytes_Take, which checks the bytes left and moves the position;
// the text read does both itself, because its length is known only once the zero is found. A
// failed read sets isBad and leaves the position alone, and later reads fail too because the
// remaining-bytes tests look at that flag. On the writing side, appends grow the vector and the
// Set calls overwrite bytes already in it, with floats passing through the 32-bit integer calls.
BytesReader Bytes_Reader(const void* px, size_t nSize) {
    // A null pointer forces the size to 0 whatever nSize says, so reading a value fails instead of
    // touching memory.
    return BytesReader{static_cast<const uint8*>(px), px ? nSize : 0, 0, 0};
}

const uint8* Bytes_Take(BytesReader* ptReader, size_t n) {
    if (!Bytes_Has(ptReader, n)) {
        ptReader->isBad = 1;
        return nullptr;
    }
    const uint8* p = ptReader->pn + ptReader->nAt;
    ptReader->nAt += n;
    return p;
}

uint8 Bytes_Read8(BytesReader* ptReader) {
    const uint8* p = Bytes_Take(ptReader, 1);
    return p ? p[0] : 0;
}

uint16 Bytes_Read16(BytesReader* ptReader) {
    const uint8* p = Bytes_Take(ptReader, 2);
    return p ? Bytes_Get16(p) : 0;
}

uint32 Bytes_Read32(BytesReader* ptReader) {
    const uint8* p = Bytes_Take(ptReader, 4);
    return p ? Bytes_Get32(p) : 0;
}

float Bytes_ReadF32(BytesReader* ptReader) {
    const uint8* p = Bytes_Take(ptReader, 4);
    return p ? Bytes_GetF32(p) : 0.0f;
}

double Bytes_ReadF64(BytesReader* ptReader) {
    const uint8* p = Bytes_Take(ptReader, 8);
    return p ? Bytes_GetF64(p) : 0.0;
}

const char* Bytes_ReadText(BytesReader* ptReader, size_t* pnLength) {
    *pnLength = 0;
    size_t nLeft = Bytes_Left(ptReader);
    // The search is bounded by the bytes left, and is skipped when the reader is bad or at its
    // end.
    const void* pxEnd = nLeft ? memchr(ptReader->pn + ptReader->nAt, 0, nLeft) : nullptr;
    if (!pxEnd) {
        ptReader->isBad = 1;
        return nullptr;
    }
    const char* z = reinterpret_cast<const char*>(ptReader->pn + ptReader->nAt);
    *pnLength = (size_t)(static_cast<const uint8*>(pxEnd) - (ptReader->pn + ptReader->nAt));
    // The extra 1 steps over the zero: "ab" read at position 4 gives length 2 and position 7.
    ptReader->nAt += *pnLength + 1;
    return z;
}

void Bytes_Append8(std::vector<uint8>* ptOut, uint32 n) { ptOut->push_back((uint8)n); }

void Bytes_Append16(std::vector<uint8>* ptOut, uint32 n) {
    ptOut->push_back((uint8)n);
    ptOut->push_back((uint8)(n >> 8));
}

void Bytes_Append32(std::vector<uint8>* ptOut, uint32 n) {
    // Low byte first: 0x11223344 is appended as 44 33 22 11.
    for (int i = 0; i < 4; i++) ptOut->push_back((uint8)(n >> (8 * i)));
}

void Bytes_AppendF32(std::vector<uint8>* ptOut, float v) {
    uint32 n;
    // Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000.
    memcpy(&n, &v, sizeof(n));
    Bytes_Append32(ptOut, n);
}

void Bytes_Set16(std::vector<uint8>* ptOut, size_t nOffset, uint32 n) {
    // The first test keeps the subtraction from wrapping; in a block of 6 bytes, offset 4 passes
    // and 5 does not.
    QASSERT(nOffset <= ptOut->size() && ptOut->size() - nOffset >= 2);
    Bytes_Put16(ptOut->data() + nOffset, n);
}

void Bytes_Set32(std::vector<uint8>* ptOut, size_t nOffset, uint32 n) {
    QASSERT(nOffset <= ptOut->size() && ptOut->size() - nOffset >= 4);
    Bytes_Put32(ptOut->data() + nOffset, n);
}

void Bytes_SetF32(std::vector<uint8>* ptOut, size_t nOffset, float v) {
    uint32 n;
    memcpy(&n, &v, sizeof(n));
    Bytes_Set32(ptOut, nOffset, n);
}
