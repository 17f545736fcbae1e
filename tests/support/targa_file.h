// Test support: Targa files made by hand, and decoded pixels as text to compare.
#pragma once

#include <cstdio>
#include <string>

#include "base/qtypes.h"

// An 18-byte Targa header: type, colour map (type, first entry, length, entry size), size, pixel
// size and descriptor; the id is empty and the origin 0, 0.
inline std::string TargaFileHeader(int nType, int nMapType, int nFirst, int nLength, int nEntryBits, int nWidth,
                                   int nHeight, int nBits, int nDescriptor) {
    std::string z(18, '\0');
    z[1] = (char)nMapType;
    z[2] = (char)nType;
    z[3] = (char)(nFirst & 0xFF), z[4] = (char)(nFirst >> 8);
    z[5] = (char)(nLength & 0xFF), z[6] = (char)(nLength >> 8);
    z[7] = (char)nEntryBits;
    z[12] = (char)(nWidth & 0xFF), z[13] = (char)(nWidth >> 8);
    z[14] = (char)(nHeight & 0xFF), z[15] = (char)(nHeight >> 8);
    z[16] = (char)nBits;
    z[17] = (char)nDescriptor;
    return z;
}

// nPixels pixels of 4 bytes as "bbggrraa" words separated by spaces.
inline std::string TargaPixelWords(const uint8* pnPixels, int32 nPixels) {
    std::string zOut;
    for (int32 i = 0; i < nPixels; i++) {
        char z[16];
        const uint8* p = pnPixels + i * 4;
        snprintf(z, sizeof(z), "%s%02x%02x%02x%02x", i ? " " : "", p[0], p[1], p[2], p[3]);
        zOut += z;
    }
    return zOut;
}
