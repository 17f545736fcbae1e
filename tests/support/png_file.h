// Test support: reads and writes 8-bit RGB PNG files (reference images of the pixel tests) with
// libpng. Pixels are kept as R,G,B bytes, rows from the top.
#pragma once

#include <png.h>

#include <cstdio>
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
