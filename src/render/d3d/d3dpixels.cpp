// Pixel converters and downsamplers of the Direct3D textures. Each converter is one rule per
// pixel run through the same walk, which keeps the source rectangle in place and zeroes what lies
// outside. The rules themselves (channel packing, the 2:1 means, the colour filter) are the base
// texture utility's: its 32-bit pixels are these B,G,R,A bytes read as one little-endian word.
#include "render/d3d/d3dpixels.h"

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/textureutility.h"

// Calls pfPixel(destination, source) for each pixel inside the rectangle and zeroes the others.
// nOutBytes and nInBytes are the pixel sizes; destination rows are packed.
template <typename F>
static void Pixels_Walk(uint8* pnOut, int32 nOutBytes, const uint8* pnIn, int32 nInBytes, int32 nWidth, int32 nHeight,
                        int32 nPitch, const PixelRect* ptRect, F pfPixel) {
    // Visits the full destination, so every output pixel is written once, either by the rule or as
    // zeros. Source rows step by nPitch bytes and may carry padding that the packed output drops.
    for (int32 y = 0; y < nHeight; y++) {
        for (int32 x = 0; x < nWidth; x++) {
            // With nWidth 4 and 4-byte output, pixel (1, 2) lands at byte (2 * 4 + 1) * 4 = 36.
            // The cast comes first so that the product is formed in size_t and not in int32.
            uint8* pnDest = pnOut + ((size_t)y * nWidth + x) * nOutBytes;
            // A null rectangle means the whole image. The right and bottom edges are exclusive: x
            // 2 with nWidth 3 keeps columns 2, 3 and 4. Parts of a rectangle beyond the image are
            // never visited, and the source is not read for pixels outside it.
            if (ptRect && (x < ptRect->x || y < ptRect->y || x >= ptRect->x + ptRect->nWidth ||
                           y >= ptRect->y + ptRect->nHeight)) {
                memset(pnDest, 0, (size_t)nOutBytes);
                continue;
            }
            // The rule also gets the pixel's coordinates, so that it can index a second plane
            // whose rows are not laid out with nPitch.
            pfPixel(pnDest, pnIn + (size_t)y * nPitch + (size_t)x * nInBytes, x, y);
        }
    }
}

void Direct3DTexture_Convert1555(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                 const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 4, pnIn, 2, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        Bytes_Put32(p, TextureUtility_UnpackARGB1555(Bytes_Get16(s)));
    });
}

void Direct3DTexture_Convert565(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 4, pnIn, 2, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        Bytes_Put32(p, TextureUtility_UnpackRGB565(Bytes_Get16(s)));
    });
}

void Direct3DTexture_Copy32(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                            const PixelRect* ptRect) {
    // Copied pixel by pixel rather than as one block, because the source pitch may differ from the
    // row size and the rectangle may blank some pixels.
    Pixels_Walk(pnOut, 4, pnIn, 4, nWidth, nHeight, nPitch, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { memcpy(p, s, 4); });
}

void Direct3DTexture_ConvertIndices(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                                    const uint8* pnPalette, const uint8* pnAlpha, const PixelRect* ptRect) {
    // Palette entries are four bytes apart and only the first three are used: index 5 takes bytes
    // 20 to 22. Without a palette the colour is black and only alpha carries the image.
    Pixels_Walk(pnOut, 4, pnIn, 1, nWidth, nHeight, nPitch, ptRect, [&](uint8* p, const uint8* s, int32 x, int32 y) {
        if (pnPalette)
            memcpy(p, pnPalette + *s * 4, 3);
        else
            p[0] = p[1] = p[2] = 0;
        // A given alpha plane wins over the index and is read with packed rows of nWidth, whatever
        // nPitch is. Without one, index 0 becomes fully transparent and any other index opaque.
        p[3] = pnAlpha ? pnAlpha[(size_t)y * nWidth + x] : *s ? 255 : 0;
    });
}

void Direct3DTexture_Pack1555(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                              const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        // The source bytes lie B, G, R, A, so they are handed over from last to first.
        Bytes_Put16(p, TextureUtility_PackARGB1555(s[3], s[2], s[1], s[0]));
    });
}

void Direct3DTexture_Pack565(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                             const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        Bytes_Put16(p, TextureUtility_PackRGB565(s[2], s[1], s[0]));
    });
}

void Direct3DTexture_Pack4444(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                              const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [](uint8* p, const uint8* s, int32, int32) {
        // Alpha rounds up, so that any alpha from 1 keeps some.
        uint32 nAlpha = s[3] < 240 ? s[3] + 15u : 255u;
        // Alpha 1 becomes 16, which still has a bit in the upper four, while 0 becomes 15 and has
        // none. From 240 on, adding 15 would reach 255 or pass it, so the value is held at 255.
        Bytes_Put16(p, TextureUtility_PackARGB4444(nAlpha, s[2], s[1], s[0]));
    });
}

void Direct3DTexture_Copy16(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                            const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 2, pnIn, 2, nWidth, nHeight, nPitch, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { memcpy(p, s, 2); });
}

void Direct3DTexture_Copy8(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                           const PixelRect* ptRect) {
    Pixels_Walk(pnOut, 1, pnIn, 1, nWidth, nHeight, nPitch, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { *p = *s; });
}

void Direct3DTexture_Split(uint8* pnRgb, uint8* pnAlpha, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nPitch,
                           const PixelRect* ptRect) {
    Pixels_Walk(pnRgb, 3, pnIn, 4, nWidth, nHeight, nPitch, ptRect, [&](uint8* p, const uint8* s, int32 x, int32 y) {
        // The colour bytes change order here, from B, G, R in the source to R, G, B in the 3-byte
        // output.
        p[0] = s[2], p[1] = s[1], p[2] = s[0];
        // The walk zeroes only the plane it was given, so alpha outside the rectangle is left
        // untouched here and needs the second walk below, whose empty rule leaves the inside as it
        // is.
        pnAlpha[(size_t)y * nWidth + x] = s[3];
    });
    // The alpha plane's pixels outside the rectangle are 0 as well.
    if (ptRect)
        Pixels_Walk(pnAlpha, 1, pnAlpha, 1, nWidth, nHeight, nWidth, ptRect, [](uint8*, const uint8*, int32, int32) {});
}

void Direct3DTexture_Join(uint8* pnRgb, uint8* pnAlpha, const uint8* pnRgbIn, const uint8* pnAlphaIn, int32 nWidth,
                          int32 nHeight, const PixelRect* ptRect) {
    // The two planes stay separate and keep their byte order. Both sources must have packed rows:
    // three bytes per pixel for colour, one for alpha.
    Pixels_Walk(pnRgb, 3, pnRgbIn, 3, nWidth, nHeight, nWidth * 3, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { memcpy(p, s, 3); });
    Pixels_Walk(pnAlpha, 1, pnAlphaIn, 1, nWidth, nHeight, nWidth, ptRect,
                [](uint8* p, const uint8* s, int32, int32) { *p = *s; });
}

// The 32-bit halvings run on the utility's words: copied in and out so that byte buffers of any
// alignment can be given.
static void Pixels_Halve32(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight, int32 nOutPixels,
                           void (*pfHalve)(uint32*, const uint32*, int32, int32)) {
    // A side of 1 halves to 0, which gives no output pixels, and pnOut is then left unwritten.
    if (nOutPixels <= 0) return;
    // The input is read as packed rows of four bytes per pixel. It is copied whole before any
    // output is written, so pnOut may overlap pnIn.
    std::vector<uint32> anIn((size_t)nWidth * nHeight), anOut((size_t)nOutPixels);
    memcpy(anIn.data(), pnIn, anIn.size() * 4);
    pfHalve(anOut.data(), anIn.data(), nWidth, nHeight);
    memcpy(pnOut, anOut.data(), anOut.size() * 4);
}

void Direct3DTexture_Halve8(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    TextureUtility_Reduce8(pnOut, pnIn, nWidth, nHeight);
}
void Direct3DTexture_Halve32(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    // Each side rounds down: 8 x 4 gives 4 * 2 = 8 pixels, 5 x 3 gives 2 * 1 = 2. The count sizes
    // the buffer the utility writes into, so it must match the halving function passed with it.
    Pixels_Halve32(pnOut, pnIn, nWidth, nHeight, (nWidth / 2) * (nHeight / 2), TextureUtility_Reduce32);
}
void Direct3DTexture_HalveRows(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    // Works for images one pixel wide, where halving both sides would give nothing: 1 x 8 gives 1
    // * 4 = 4 pixels.
    Pixels_Halve32(pnOut, pnIn, nWidth, nHeight, nWidth * (nHeight / 2), TextureUtility_HalveHeight32);
}
void Direct3DTexture_HalveColumns(uint8* pnOut, const uint8* pnIn, int32 nWidth, int32 nHeight) {
    Pixels_Halve32(pnOut, pnIn, nWidth, nHeight, (nWidth / 2) * nHeight, TextureUtility_HalveWidth32);
}

void Direct3DTexture_ColourFilter(uint8* pnPixels, int32 nWidth, int32 nHeight, const ColourFilter* ptFilter) {
    // The values are matched to the context's fields by position, so their order here must follow
    // that type's declaration.
    const TextureFilterContext tContext = {ptFilter->vOffsetRed, ptFilter->vOffsetGreen, ptFilter->vOffsetBlue,
                                           ptFilter->vScaleRed,  ptFilter->vScaleGreen,  ptFilter->vScaleBlue,
                                           ptFilter->vGamma};
    if (nWidth <= 0 || nHeight <= 0) return;
    std::vector<uint32> an((size_t)nWidth * nHeight);
    memcpy(an.data(), pnPixels, an.size() * 4);
    // The table is not passed to the filter call, so this update must come first and use the same
    // context.
    TextureUtility_UpdateGammaTable(&tContext);
    // Source and destination are the same array; pnPixels itself changes only in the copy back.
    TextureUtility_ApplyFilter(an.data(), an.data(), nWidth, nHeight, &tContext);
    memcpy(pnPixels, an.data(), an.size() * 4);
}
