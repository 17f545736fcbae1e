// The vector quantiser of console textures, our own in place of the VqCalc of the console kit's
// library. It takes a square texture as colour and alpha planes and returns it in the console's
// compressed form: a codebook of 2-by-2 blocks of 16-bit texels and one codebook index a block.
//
// Output (all counts little-endian): a 12-byte header that the converter drops ("VQ16", u16 side,
// u16 codebook entries, u32 bytes after the header), the codebook (entries x 4 texels x 2 bytes;
// each entry's texels in twiddled order: (0,0), (0,1), (1,0), (1,1)), then the indices: without
// mipmaps (S/2)^2 bytes in twiddled order; with mipmaps one byte of 0 for the 1-by-1 level, then
// every level from 2 by 2 up to S by S, smallest first, each (n/2)^2 bytes in twiddled order.
// The same input always gives the same output.
#pragma once

#include <cstdint>

// Codebook entries the console reads.
#define VQ_CODEBOOK_ENTRIES 256
#define VQ_HEADER_SIZE 12

// pxRGB: nSize * nSize texels of blue, green, red; pxAlpha: nSize * nSize bytes. nSize a power of
// two from 8 to 1024. With a null pxOutput only the output size is returned. isMipMap adds the
// mipmap levels (each a 2-by-2 mean of the one above, truncated); isARGB1555 picks ARGB1555 texels
// (bit 15 for any alpha above 0), else ARGB4444; nCodebookEntries of at most 256 are trained in
// nIterations rounds. The other arguments are accepted as the kit's callers pass them and are not
// used (dither, the channel weights, the tolerance, the 1 and 0 flags). Returns the bytes of the
// output, 0 for arguments it cannot compress; *pnInfo, when given, gets the entries used.
int VqCalc(const uint8_t* pxRGB, const uint8_t* pxAlpha, uint8_t* pxOutput, int nSize, int isMipMap, int nOne,
           int isDither, int nCodebookEntries, int isARGB1555, int nIterations, int nZero, const float* pvColourWeights,
           const float* pvChannelWeights, int nOne2, int nZero2, float vTolerance, int* pnInfo);
