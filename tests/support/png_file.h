// Test support: reads and writes 8-bit RGB PNG files (reference images of the pixel tests) with
// libpng. Pixels are kept as R,G,B bytes, rows from the top.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct PngImage {
    int nWidth = 0, nHeight = 0;
    std::vector<unsigned char> anRgb;  // nWidth * nHeight * 3
};

// False when the file is missing or not a PNG; any colour type is turned into 8-bit RGB.
inline bool Png_Read(const std::string& zPath, PngImage* ptImage) {
    png_image tImage{};
    tImage.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&tImage, zPath.c_str())) return false;
    tImage.format = PNG_FORMAT_RGB;
    ptImage->nWidth = (int)tImage.width;
    ptImage->nHeight = (int)tImage.height;
    ptImage->anRgb.resize(PNG_IMAGE_SIZE(tImage));
    if (!png_image_finish_read(&tImage, nullptr, ptImage->anRgb.data(), 0, nullptr)) {
        png_image_free(&tImage);
        return false;
    }
    return true;
}

inline bool Png_Write(const std::string& zPath, const PngImage& tImage) {
    png_image tPng{};
    tPng.version = PNG_IMAGE_VERSION;
    tPng.width = (png_uint_32)tImage.nWidth;
    tPng.height = (png_uint_32)tImage.nHeight;
    tPng.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&tPng, zPath.c_str(), 0, tImage.anRgb.data(), 0, nullptr) != 0;
}

// The top-left nWidth x nHeight corner of a snapshot (B,G,R rows from the top, nShotWidth pixels
// a row) as an R,G,B picture.
inline PngImage Png_FromSnapshot(const std::vector<unsigned char>& anShot, int nShotWidth, int nWidth, int nHeight) {
    PngImage tImage;
    tImage.nWidth = nWidth;
    tImage.nHeight = nHeight;
    for (int y = 0; y < nHeight; y++)
        for (int x = 0; x < nWidth; x++) {
            const unsigned char* pn = &anShot[((size_t)y * nShotWidth + x) * 3];
            tImage.anRgb.insert(tImage.anRgb.end(), {pn[2], pn[1], pn[0]});
        }
    return tImage;
}

// The reference picture of a pixel test: written from the picture first when ZUL_WRITE_FIXTURES=1
// (new references are made that way, then checked by eye); false when it cannot be read.
inline bool Png_Reference(const std::string& zPath, const PngImage& tImage, PngImage* ptReference) {
    const char* zWrite = getenv("ZUL_WRITE_FIXTURES");
    if (zWrite && zWrite[0] == '1') Png_Write(zPath, tImage);
    return Png_Read(zPath, ptReference);
}

// Pixels whose worst channel differs by more than 8: rasterisers may differ on the odd edge pixel,
// so a pixel test allows a few such.
inline int Png_CountOff(const PngImage& tImage, const PngImage& tReference) {
    int nOff = 0;
    for (size_t i = 0; i + 2 < tImage.anRgb.size() && i + 2 < tReference.anRgb.size(); i += 3) {
        int nWorst = 0;
        for (int c = 0; c < 3; c++) {
            int nDiff = std::abs(tImage.anRgb[i + c] - tReference.anRgb[i + c]);
            nWorst = nDiff > nWorst ? nDiff : nWorst;
        }
        if (nWorst > 8) nOff++;
    }
    return nOff;
}
