// Targa images: colour-mapped, true-colour and grey, plain and run-length encoded, 8/15/16/24/32
// bits, with two- and four-way interleaved rows, read into 32-bit pixels (blue, green, red, alpha,
// top row first); and 32-bit images written back as uncompressed Targa files.
#pragma once

#include "base/qtypes.h"

struct TgaImage {
    int32 nWidth, nHeight;
    uint8* pnPixels;  // nWidth * nHeight * 4 bytes from Mem_Alloc; the caller frees them
};

// Decodes a Targa file in memory. 1 on success; 0 with the reason in zError (the messages the
// loader ends the program with) when the file is refused or ends before its pixels.
int TGA_Decode(TgaImage* ptImage, const uint8* pnData, int32 nSize, char* zError, int32 nErrorSize);
// Loads a Targa file through the resource manager; every failure is fatal. Returns 1.
int TGA_Load(const char* zName, uint8** ppnPixels, int32* pnWidth, int32* pnHeight);
// Writes an uncompressed 32-bit Targa file (rows bottom up); failing to open is fatal.
void TGA_Write(const char* zName, int32 nWidth, const uint8* pnPixels, int32 nHeight);
