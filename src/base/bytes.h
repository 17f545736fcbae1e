// Little-endian bytes: the one reader and writer of the fields of files and packets, shared by
// every format of both flavours. A value is stored low byte first whatever the machine, a float as
// the bits of its IEEE single or double; the few big-endian fields (IFF chunk sizes, tree node
// links, stream headers) have their own BE calls here. Three ways in:
//   fixed places  Bytes_Get* / Bytes_Put* at a pointer whose bytes the caller has checked are there
//   a reader      BytesReader walks a span front to back; every read checks the bytes left, and a
//                 read past the end yields zeros and leaves the reader bad for good (isBad), so a
//                 caller may read a whole record and check once
//   a writer      Bytes_Append* grows a block; Bytes_Set* fills in a field laid out before (a count
//                 known only at the end)
#pragma once

#include <cstring>
#include <vector>

#include "base/qtypes.h"

// ---- fixed places -------------------------------------------------------------------------------
inline uint16 Bytes_Get16(const uint8* p) { return (uint16)(p[0] | (p[1] << 8)); }
inline uint32 Bytes_Get32(const uint8* p) {
    return (uint32)p[0] | ((uint32)p[1] << 8) | ((uint32)p[2] << 16) | ((uint32)p[3] << 24);
}
inline uint64 Bytes_Get64(const uint8* p) { return Bytes_Get32(p) | ((uint64)Bytes_Get32(p + 4) << 32); }
inline float Bytes_GetF32(const uint8* p) {
    uint32 n = Bytes_Get32(p);
    float v;
    memcpy(&v, &n, sizeof(v));
    return v;
}
inline double Bytes_GetF64(const uint8* p) {
    uint64 n = Bytes_Get64(p);
    double v;
    memcpy(&v, &n, sizeof(v));
    return v;
}
inline uint16 Bytes_GetBE16(const uint8* p) { return (uint16)((p[0] << 8) | p[1]); }
inline uint32 Bytes_GetBE24(const uint8* p) { return ((uint32)p[0] << 16) | ((uint32)p[1] << 8) | (uint32)p[2]; }
inline uint32 Bytes_GetBE32(const uint8* p) {
    return ((uint32)p[0] << 24) | ((uint32)p[1] << 16) | ((uint32)p[2] << 8) | (uint32)p[3];
}

// The low 16, 32 or 64 bits of n, or the bits of v, at p.
inline void Bytes_Put16(uint8* p, uint32 n) {
    p[0] = (uint8)n;
    p[1] = (uint8)(n >> 8);
}
inline void Bytes_Put32(uint8* p, uint32 n) {
    for (int i = 0; i < 4; i++) p[i] = (uint8)(n >> (8 * i));
}
inline void Bytes_Put64(uint8* p, uint64 n) {
    Bytes_Put32(p, (uint32)n);
    Bytes_Put32(p + 4, (uint32)(n >> 32));
}
inline void Bytes_PutF32(uint8* p, float v) {
    uint32 n;
    memcpy(&n, &v, sizeof(n));
    Bytes_Put32(p, n);
}
inline void Bytes_PutF64(uint8* p, double v) {
    uint64 n;
    memcpy(&n, &v, sizeof(n));
    Bytes_Put64(p, n);
}
inline void Bytes_PutBE16(uint8* p, uint32 n) {
    p[0] = (uint8)(n >> 8);
    p[1] = (uint8)n;
}
inline void Bytes_PutBE24(uint8* p, uint32 n) {
    p[0] = (uint8)(n >> 16);
    p[1] = (uint8)(n >> 8);
    p[2] = (uint8)n;
}
inline void Bytes_PutBE32(uint8* p, uint32 n) {
    for (int i = 0; i < 4; i++) p[i] = (uint8)(n >> (24 - 8 * i));
}

// ---- the reader ---------------------------------------------------------------------------------
// A span read front to back. nAt never passes nSize; isBad, once set, stays.
struct BytesReader {
    const uint8* pn;
    size_t nSize;
    size_t nAt;
    int isBad;
};

// A reader over nSize bytes at px (null with a size of 0 is an empty span).
BytesReader Bytes_Reader(const void* px, size_t nSize);
// 1 when the reader is good and n more bytes are left.
inline int Bytes_Has(const BytesReader* ptReader, size_t n) {
    return !ptReader->isBad && ptReader->nSize - ptReader->nAt >= n;
}
// The bytes left (0 for a bad reader).
inline size_t Bytes_Left(const BytesReader* ptReader) {
    return ptReader->isBad ? 0 : ptReader->nSize - ptReader->nAt;
}
// The next n bytes, stepped over; null, and the reader bad, when fewer are left.
const uint8* Bytes_Take(BytesReader* ptReader, size_t n);
// The next value, stepped over; 0 (the reader bad) when its bytes are not all there.
uint8 Bytes_Read8(BytesReader* ptReader);
uint16 Bytes_Read16(BytesReader* ptReader);
uint32 Bytes_Read32(BytesReader* ptReader);
float Bytes_ReadF32(BytesReader* ptReader);
double Bytes_ReadF64(BytesReader* ptReader);
// A zero-ended text: its first character, with its length (without the zero) in *pnLength, and
// the reader past the zero; null, and the reader bad, when no zero comes before the end.
const char* Bytes_ReadText(BytesReader* ptReader, size_t* pnLength);

// ---- the writer ---------------------------------------------------------------------------------
// Appends the low 8, 16 or 32 bits of n, or the bits of v.
void Bytes_Append8(std::vector<uint8>* ptOut, uint32 n);
void Bytes_Append16(std::vector<uint8>* ptOut, uint32 n);
void Bytes_Append32(std::vector<uint8>* ptOut, uint32 n);
void Bytes_AppendF32(std::vector<uint8>* ptOut, float v);
// Sets the value at nOffset of a block that already holds those bytes.
void Bytes_Set16(std::vector<uint8>* ptOut, size_t nOffset, uint32 n);
void Bytes_Set32(std::vector<uint8>* ptOut, size_t nOffset, uint32 n);
void Bytes_SetF32(std::vector<uint8>* ptOut, size_t nOffset, float v);
