// Bit streams: small unsigned fields of any width from 1 to 32 packed into 32-bit words, least
// significant bit first, and read back; with the two helpers that size such fields. The multiplayer
// code packs its compact position updates with them.
//
// Wire form: bit k of the stream is bit (k mod 32) of word k / 32, the words little-endian, so bit k
// is also bit (k mod 8) of byte k / 8. No header, length or alignment: writer and reader agree on
// the sequence of widths.
#pragma once

#include "base/qtypes.h"

struct BitStream {
    uint32* pnBuffer;    // owned by the caller
    int32 nWordCount;    // words the buffer holds; nothing outside them is loaded or stored
    int32 nWritePos;     // bits written so far
    int32 nReadPos;      // bits read so far
};

// Sets the buffer of nWordCount words and both positions to 0; returns the stream.
BitStream* BitStream_Init(BitStream* ptStream, uint32* pnBuffer, int32 nWordCount);
// Appends the low nWidth bits (1 to 32) of xValue at the write position. The word the field starts
// in is overwritten when the field starts on a word boundary, so the buffer need not be cleared.
// Bits that would fall outside the buffer are dropped; the position still advances.
void BitStream_Write(BitStream* ptStream, uint32 xValue, int32 nWidth);
// The next field of nWidth bits (1 to 32) from the read position. Nothing is reported when the
// field runs past the buffer: its missing bits read as 0 and the position still advances, so a
// caller that knows the size compares nReadPos with it.
uint32 BitStream_Read(BitStream* ptStream, int32 nWidth);
// Bytes that hold the written bits: (write position + 7) / 8.
int32 BitStream_GetByteSize(const BitStream* ptStream);

// Smallest n of at least 1 with 2^n - 1 >= xValue; defined for values up to 2^31 - 1.
int32 Math_BitsForValue(uint32 xValue);
// Index of the highest set bit (0 to 31); 0 for 0 and 1.
int32 Math_HighestBit(uint32 xValue);
