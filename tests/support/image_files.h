// Test support: small PNG, JPEG and BMP files made in memory from B,G,R,A pixels (rows from the
// top), through libpng and libjpeg, and the BMP by hand, so that image tests need no fixture.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

// A PNG of 8-bit B,G,R,A (isAlpha) or B,G,R pixels.
inline std::string ImageFile_Png(int nWidth, int nHeight, const std::vector<unsigned char>& anBgra, bool isAlpha) {
    png_image tPng{};
    tPng.version = PNG_IMAGE_VERSION;
    tPng.width = (png_uint_32)nWidth;
    tPng.height = (png_uint_32)nHeight;
    tPng.format = isAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<unsigned char> anPixels;
    for (size_t i = 0; i < anBgra.size(); i += 4)
        anPixels.insert(anPixels.end(), anBgra.begin() + (long)i, anBgra.begin() + (long)i + (isAlpha ? 4 : 3));
    png_alloc_size_t nSize = 0;
    png_image_write_to_memory(&tPng, nullptr, &nSize, 0, anPixels.data(), 0, nullptr);
    std::string z(nSize, '\0');
    png_image_write_to_memory(&tPng, &z[0], &nSize, 0, anPixels.data(), 0, nullptr);
    z.resize(nSize);
    return z;
}

// A JPEG of the B,G,R pixels at the quality given: baseline, or progressive; colour, or grey (of
// the green channel).
inline std::string ImageFile_Jpeg(int nWidth, int nHeight, const std::vector<unsigned char>& anBgra, int nQuality,
                                  bool isProgressive = false, bool isGrey = false) {
    jpeg_compress_struct tJpeg;
    jpeg_error_mgr tError;
    tJpeg.err = jpeg_std_error(&tError);
    jpeg_create_compress(&tJpeg);
    unsigned char* pnOut = nullptr;
    unsigned long nSize = 0;
    jpeg_mem_dest(&tJpeg, &pnOut, &nSize);
    tJpeg.image_width = (JDIMENSION)nWidth;
    tJpeg.image_height = (JDIMENSION)nHeight;
    tJpeg.input_components = isGrey ? 1 : 3;
    tJpeg.in_color_space = isGrey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&tJpeg);
    jpeg_set_quality(&tJpeg, nQuality, TRUE);
    if (isProgressive) jpeg_simple_progression(&tJpeg);
    jpeg_start_compress(&tJpeg, TRUE);
    std::vector<unsigned char> anRow((size_t)nWidth * 3);
    while (tJpeg.next_scanline < tJpeg.image_height) {
        const unsigned char* pn = &anBgra[(size_t)tJpeg.next_scanline * nWidth * 4];
        for (int x = 0; x < nWidth; x++) {
            if (isGrey) anRow[x] = pn[x * 4 + 1];
            else anRow[x * 3] = pn[x * 4 + 2], anRow[x * 3 + 1] = pn[x * 4 + 1], anRow[x * 3 + 2] = pn[x * 4];
        }
        JSAMPROW pnRow = anRow.data();
        jpeg_write_scanlines(&tJpeg, &pnRow, 1);
    }
    jpeg_finish_compress(&tJpeg);
    jpeg_destroy_compress(&tJpeg);
    std::string z((const char*)pnOut, nSize);
    free(pnOut);
    return z;
}

inline void ImageFile_Put(std::string* z, unsigned n, int nBytes) {
    for (int i = 0; i < nBytes; i++) z->push_back((char)(n >> (8 * i) & 0xFF));
}

// A BMP with a 40-byte header, rows bottom-up, of 24 bits (B,G,R) or 32 bits (B,G,R,A with bit
// fields and an alpha mask, which needs the 56-byte header).
inline std::string ImageFile_Bmp(int nWidth, int nHeight, const std::vector<unsigned char>& anBgra, int nBits) {
    int nHeaderSize = nBits == 32 ? 56 : 40;
    int nStride = (nWidth * nBits + 31) / 32 * 4;
    std::string z = "BM";
    ImageFile_Put(&z, (unsigned)(14 + nHeaderSize + nStride * nHeight), 4);
    ImageFile_Put(&z, 0, 4);
    ImageFile_Put(&z, (unsigned)(14 + nHeaderSize), 4);
    ImageFile_Put(&z, (unsigned)nHeaderSize, 4);
    ImageFile_Put(&z, (unsigned)nWidth, 4);
    ImageFile_Put(&z, (unsigned)nHeight, 4);
    ImageFile_Put(&z, 1, 2);
    ImageFile_Put(&z, (unsigned)nBits, 2);
    ImageFile_Put(&z, nBits == 32 ? 3 : 0, 4);  // bit fields for 32 bits
    ImageFile_Put(&z, (unsigned)(nStride * nHeight), 4);
    ImageFile_Put(&z, 2835, 4);
    ImageFile_Put(&z, 2835, 4);
    ImageFile_Put(&z, 0, 4);
    ImageFile_Put(&z, 0, 4);
    if (nBits == 32) {
        ImageFile_Put(&z, 0x00FF0000u, 4);
        ImageFile_Put(&z, 0x0000FF00u, 4);
        ImageFile_Put(&z, 0x000000FFu, 4);
        ImageFile_Put(&z, 0xFF000000u, 4);
    }
    for (int y = nHeight - 1; y >= 0; y--) {
        std::string zRow;
        for (int x = 0; x < nWidth; x++)
            zRow.append((const char*)&anBgra[((size_t)y * nWidth + x) * 4], (size_t)nBits / 8);
        zRow.resize((size_t)nStride, '\0');
        z += zRow;
    }
    return z;
}

// A BMP of nBits (1 to 16) with the 40-byte header: rows top-down when isTopDown, the palette or
// bit-field masks as given (zBetween stands between the header and the pixels), pixel rows as
// given (each already padded to 4 bytes).
inline std::string ImageFile_BmpRaw(int nWidth, int nHeight, int nBits, bool isTopDown, unsigned nCompression,
                                    unsigned nColours, const std::string& zBetween, const std::string& zRows) {
    std::string z = "BM";
    ImageFile_Put(&z, (unsigned)(54 + zBetween.size() + zRows.size()), 4);
    ImageFile_Put(&z, 0, 4);
    ImageFile_Put(&z, (unsigned)(54 + zBetween.size()), 4);
    ImageFile_Put(&z, 40, 4);
    ImageFile_Put(&z, (unsigned)nWidth, 4);
    ImageFile_Put(&z, (unsigned)(isTopDown ? -nHeight : nHeight), 4);
    ImageFile_Put(&z, 1, 2);
    ImageFile_Put(&z, (unsigned)nBits, 2);
    ImageFile_Put(&z, nCompression, 4);
    ImageFile_Put(&z, (unsigned)zRows.size(), 4);
    ImageFile_Put(&z, 2835, 4);
    ImageFile_Put(&z, 2835, 4);
    ImageFile_Put(&z, nColours, 4);
    ImageFile_Put(&z, 0, 4);
    return z + zBetween + zRows;
}
