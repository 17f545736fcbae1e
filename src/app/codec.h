// Memory-to-memory compression: a one-byte method identifier in front of the compressed bits, and
// the one codec, LZSS with a 2048-byte window (identifier 0). Nothing in the game calls it yet; it
// is here for whatever needs to pack a block of memory.
//
// Every call is bounded on both sides: compression is given its destination's size and
// decompression its source's and destination's, so damaged input is an error (-1), never a read or
// a write outside the caller's buffers.
#pragma once

#include "base/qtypes.h"

// Writes bits most significant first; a byte is stored when its eighth bit is written. Bits that
// would pass pxEnd are counted as overflow and dropped.
struct CodecBitWriter {
    uint8* pxOut;
    uint8* pxEnd;
    uint32 nMask;  // 0x80 at the start of each byte
    uint32 xPending;
    int isOverflow;
};

// Reads bits in the same order; a read past pxEnd sets isOverrun and gives zero bits.
struct CodecBitReader {
    const uint8* pxIn;
    const uint8* pxEnd;
    uint32 nMask;
    uint32 xCurrent;
    int isOverrun;
};

void CodecBits_Write(CodecBitWriter* ptWriter, uint32 xValue, int32 nCount);
uint32 CodecBits_Read(CodecBitReader* ptReader, int32 nCount);

// The six slots of a codec, any of which may be empty. A begin slot's result is the context of the
// other two slots of its side; without one, the context is the destination address.
struct Codec {
    void* (*pfCompressBegin)(void);
    void (*pfCompressEnd)(void* pxContext);
    void (*pfCompress)(void* pxContext, CodecBitWriter* ptOut, const uint8* pxSource, int32 nLength);
    void* (*pfDecompressBegin)(void);
    void (*pfDecompressEnd)(void* pxContext);
    // Bytes written to pxDest (at most nCapacity), or -1 for damaged input.
    int32 (*pfDecompress)(void* pxContext, CodecBitReader* ptIn, uint8* pxDest, int32 nCapacity);
};

enum { CODEC_MAX = 1 };  // identifiers 0 .. CODEC_MAX - 1; only 0 (LZSS) has a codec

// Puts a codec in the table under its identifier (LZSS is there from the start under 0).
void Codec_Register(int32 eCodec, const Codec* ptCodec);
// The destination size that any source of nLength bytes compresses into.
int32 Codec_GetBound(int32 nLength);
// Compresses into pxDest; bytes written, or -1 when the identifier has no codec or nCapacity is
// too small (Codec_GetBound is always enough).
int32 Codec_Compress(int32 eCodec, const void* pxSource, int32 nLength, void* pxDest, int32 nCapacity);
// Decompresses nLength bytes of pxSource into at most nCapacity bytes of pxDest; bytes written, or
// -1 when the identifier is unknown, the stream ends early or its output would pass nCapacity.
int32 Codec_Decompress(const void* pxSource, int32 nLength, void* pxDest, int32 nCapacity);

// The LZSS codec's slots.
void LZSS_Compress(void* pxContext, CodecBitWriter* ptOut, const uint8* pxSource, int32 nLength);
int32 LZSS_Decompress(void* pxContext, CodecBitReader* ptIn, uint8* pxDest, int32 nCapacity);
