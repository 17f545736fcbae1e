// D3DX image helpers: image files in memory decoded to B,G,R,A pixels (PNG through libpng, JPEG
// through libjpeg, BMP through the small reader here), texture requirements checked against the
// device, and surface loading with format conversion. Every size a file gives is checked against
// the bytes there before anything is allocated; a refusal leaves its reason for
// D3DX8_GetImageError. Main thread only (the reason is one static buffer).
#include <csetjmp>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

#include "platform/d3d8/d3d8_device.h"
#include "platform/d3d8/d3d8_pixels.h"
#include "platform/d3d8/d3dx8.h"

namespace {

// The one piece of state the helpers share. ReadImage, D3DXLoadSurfaceFromMemory and
// D3DXSaveSurfaceToFileInMemory empty it when they start work, and Refuse fills it, so a text
// found here belongs to the latest refusal since then. Callers of D3DX8_GetImageError get this
// very buffer, so the text changes under them at the next image call.
char g_zImageError[256];

// Formats the reason and hands back D3DXERR_INVALIDDATA, so a check can refuse with one return
// statement. A text longer than the buffer is cut to 255 characters and still ends in a zero.
HRESULT Refuse(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(g_zImageError, sizeof(g_zImageError), zFormat, tArgs);
    va_end(tArgs);
    return D3DXERR_INVALIDDATA;
}

// A decoded image: B,G,R,A rows from the top.
struct Image {
    // Filled by the Read functions even when only the info is wanted; anBgra then stays empty.
    // After a full decode anBgra holds Width * Height * 4 bytes with no padding between rows,
    // which the scaling and storing code relies on.
    D3DXIMAGE_INFO tInfo{};
    std::vector<BYTE> anBgra;
};

// The largest image taken: beyond any texture the devices make, and small enough that a file
// claiming it cannot exhaust memory.
constexpr UINT kMaxSide = 8192;
// 16,777,216 pixels, or 64 MiB once decoded to 4 bytes each. 4096 x 4096 and 8192 x 2048 just fit;
// 8192 x 8192 passes the side limit but not this one.
constexpr uint64_t kMaxPixels = 16u << 20;

// The image's sides against the limits and against what nBytes of compressed data can hold at
// most (nPerByte pixels a byte: deflate's best ratio times 8 pixels of 1 bit for PNG, one bit an
// 8 x 8 block for JPEG).
HRESULT CheckSize(const char* zKind, uint64_t nWidth, uint64_t nHeight, uint64_t nBytes, uint64_t nPerByte) {
    if (nWidth == 0 || nHeight == 0) return Refuse("%s image has no pixels (%llux%llu)", zKind,
                                                   (unsigned long long)nWidth, (unsigned long long)nHeight);
    // The sides are tested before the product is formed, and all of it is in 64 bits, so no pair
    // of sizes from a file can wrap round to a small pixel count.
    if (nWidth > kMaxSide || nHeight > kMaxSide || nWidth * nHeight > kMaxPixels)
        return Refuse("%s image of %llux%llu is larger than %ux%u or %llu pixels", zKind, (unsigned long long)nWidth,
                      (unsigned long long)nHeight, kMaxSide, kMaxSide, (unsigned long long)kMaxPixels);
    // The 4096 pixels on top leave room for tiny files. A JPEG of 1000 bytes may claim up to 1000
    // * 512 + 4096 = 516,096 pixels. An nPerByte of 0 skips the test, as ReadBmp does because it
    // compares the exact size itself.
    if (nPerByte && nWidth * nHeight > nBytes * nPerByte + 4096)
        return Refuse("%s image of %llux%llu cannot come from %llu bytes", zKind, (unsigned long long)nWidth,
                      (unsigned long long)nHeight, (unsigned long long)nBytes);
    return D3D_OK;
}

// Little-endian reads made byte by byte, so they work at any address; the BMP header fields lie at
// offsets that need not be aligned.
uint32_t Get16(const BYTE* pn) { return (uint32_t)(pn[0] | pn[1] << 8); }
uint32_t Get32(const BYTE* pn) {
    // Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return (uint32_t)pn[0] | (uint32_t)pn[1] << 8 | (uint32_t)pn[2] << 16 | (uint32_t)pn[3] << 24;
}

/*
==============================================================================
PNG
==============================================================================
*/
HRESULT ReadPng(const BYTE* pnData, UINT nSize, bool isInfoOnly, Image* ptImage) {
    png_image tPng;
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call; it refuses the image otherwise.
    memset(&tPng, 0, sizeof(tPng));
    tPng.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&tPng, pnData, nSize)) return Refuse("PNG: %s", tPng.message);
    // 1032 is deflate's best ratio and 8 the pixels in a byte at 1 bit each, so a file may claim
    // 8256 pixels for every byte it has. From here on each early exit must free what libpng
    // allocated for the header.
    HRESULT hResult = CheckSize("PNG", tPng.width, tPng.height, nSize, 8 * 1032);
    if (FAILED(hResult)) {
        png_image_free(&tPng);
        return hResult;
    }
    D3DXIMAGE_INFO& tInfo = ptImage->tInfo;
    // The alpha flag has to be read now: tPng.format still describes the file here, and is
    // overwritten below with the layout wanted for the output.
    tInfo = D3DXIMAGE_INFO{tPng.width, tPng.height, 1, 1,
                           (tPng.format & PNG_FORMAT_FLAG_ALPHA) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                           D3DRTYPE_TEXTURE, D3DXIFF_PNG};
    if (isInfoOnly) {
        png_image_free(&tPng);
        return D3D_OK;
    }
    // Setting the format between the two libpng calls asks for conversion: grey, palette and
    // 16-bit files all come out as 8-bit B,G,R,A, with alpha 255 where the file has none. The
    // buffer size on the next line depends on these 4 bytes a pixel.
    tPng.format = PNG_FORMAT_BGRA;
    ptImage->anBgra.assign((size_t)tPng.width * tPng.height * 4, 0);
    // The row stride of 0 means tightly packed rows from the top. No background is needed because
    // alpha is kept. On success libpng has already released its own data, so the normal return has
    // nothing to free.
    if (!png_image_finish_read(&tPng, nullptr, ptImage->anBgra.data(), 0, nullptr)) {
        png_image_free(&tPng);
        return Refuse("PNG: %s", tPng.message);
    }
    return D3D_OK;
}

/*
==============================================================================
JPEG
==============================================================================
*/
struct JpegError {
    // Must stay the first member: libjpeg only knows the address of tManager, and JpegExit casts
    // that pointer back to the whole JpegError to reach tJump.
    jpeg_error_mgr tManager;
    jmp_buf tJump;
};

// libjpeg's fatal errors come back here instead of ending the program.
void JpegExit(j_common_ptr ptInfo) {
    // libjpeg does not allow error_exit to return, hence the jump. The reason is stored before it,
    // while the message parameters are still at hand; the landing point in ReadJpeg then only
    // cleans up and returns the code.
    JpegError* ptError = (JpegError*)ptInfo->err;
    char zText[JMSG_LENGTH_MAX];
    ptError->tManager.format_message(ptInfo, zText);
    Refuse("JPEG: %s", zText);
    longjmp(ptError->tJump, 1);
}

// Warnings on damaged data are not printed: the picture is used as far as it decodes.
void JpegQuiet(j_common_ptr, int) {}

// Kept apart from the C++ objects: a longjmp out of libjpeg passes no destructor.
HRESULT ReadJpeg(const BYTE* pnData, UINT nSize, bool isInfoOnly, Image* ptImage) {
    jpeg_decompress_struct tJpeg;
    JpegError tError;
    // jpeg_std_error fills the whole table with defaults, so the two replacements have to come
    // after it.
    tJpeg.err = jpeg_std_error(&tError.tManager);
    tError.tManager.error_exit = JpegExit;
    tError.tManager.emit_message = JpegQuiet;
    jpeg_create_decompress(&tJpeg);
    // setjmp gives 0 on the first pass and 1 when JpegExit jumps back, so this block runs for a
    // fatal error in any libjpeg call below. The pixel vector belongs to the caller's Image and is
    // freed there, whichever way this function is left.
    if (setjmp(tError.tJump)) {
        jpeg_destroy_decompress(&tJpeg);
        return D3DXERR_INVALIDDATA;
    }
    jpeg_mem_src(&tJpeg, pnData, nSize);
    // TRUE makes a file that holds only tables and no picture a fatal error, so the sizes read
    // below are those of a real image.
    jpeg_read_header(&tJpeg, TRUE);
    // 512 pixels a byte: at one bit for an 8 x 8 block, a byte covers 8 blocks of 64 pixels.
    HRESULT hResult = CheckSize("JPEG", tJpeg.image_width, tJpeg.image_height, nSize, 512);
    if (SUCCEEDED(hResult) && tJpeg.num_components != 1 && tJpeg.num_components != 3)
        hResult = Refuse("JPEG with %d colour components (only grey and colour are read)", tJpeg.num_components);
    // A refused file and an info request leave by the same path. The info is filled in for both,
    // but callers use it only when the result is a success.
    if (FAILED(hResult) || isInfoOnly) {
        ptImage->tInfo = D3DXIMAGE_INFO{tJpeg.image_width, tJpeg.image_height, 1, 1, D3DFMT_X8R8G8B8,
                                        D3DRTYPE_TEXTURE, D3DXIFF_JPG};
        jpeg_destroy_decompress(&tJpeg);
        return hResult;
    }
    // Grey files are expanded to three equal samples as well, so the row code below can count on
    // exactly 3 bytes a pixel. It has to be set after the header is read, which picks a default,
    // and before decompression starts.
    tJpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&tJpeg);
    UINT nWidth = tJpeg.output_width, nHeight = tJpeg.output_height;
    ptImage->tInfo = D3DXIMAGE_INFO{nWidth, nHeight, 1, 1, D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_JPG};
    ptImage->anBgra.assign((size_t)nWidth * nHeight * 4, 255);
    BYTE* pnOut = ptImage->anBgra.data();
    BYTE* pnRow = pnOut;  // each row is read into the end of its 4-byte row, then spread out
    while (tJpeg.output_scanline < nHeight) {
        pnRow = pnOut + (size_t)tJpeg.output_scanline * nWidth * 4;
        // The 3 * nWidth samples go into the last three quarters of the row's 4 * nWidth bytes, so
        // no second buffer is needed. With a width of 4 they fill bytes 4 to 15.
        JSAMPROW pnSample = pnRow + nWidth;
        jpeg_read_scanlines(&tJpeg, &pnSample, 1);
        for (UINT x = 0; x < nWidth; x++) {
            // Going left to right, writing never overtakes reading: pixel x writes up to byte 4x +
            // 3, and the next unread sample is at nWidth + 3x + 3, which is further on for every x
            // below nWidth. All three samples are taken out first because the last pixel's output
            // covers its own input: at width 4, pixel 3 reads bytes 13 to 15 and writes 12 to 15.
            BYTE r = pnRow[nWidth + x * 3], g = pnRow[nWidth + x * 3 + 1], b = pnRow[nWidth + x * 3 + 2];
            pnRow[x * 4] = b, pnRow[x * 4 + 1] = g, pnRow[x * 4 + 2] = r, pnRow[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&tJpeg);
    jpeg_destroy_decompress(&tJpeg);
    return D3D_OK;
}

/*
==============================================================================
BMP
==============================================================================
*/
// One channel of a bit-field pixel: its mask's shift and largest value.
struct BmpField {
    uint32_t nMask, nShift, nMax;
};

// Splits a mask into shift and range: 0x7E0 gives a shift of 5 and a largest value of 63. A zero
// mask returns early, since the search for its lowest set bit would never end; its nMax of 0 marks
// the channel as absent.
BmpField FieldOf(uint32_t nMask) {
    BmpField tField{nMask, 0, 0};
    if (!nMask) return tField;
    while (!((nMask >> tField.nShift) & 1)) tField.nShift++;
    tField.nMax = nMask >> tField.nShift;
    return tField;
}

// Stretches a channel to 0..255 in proportion, so its largest value always becomes 255: in a 5-bit
// field 31 gives 255 and 16 gives 16 * 255 / 31 = 131. The product is in 64 bits because a mask
// may be up to 32 bits wide. An absent channel gives nAbsent.
BYTE FieldValue(const BmpField& tField, uint32_t nPixel, BYTE nAbsent) {
    if (!tField.nMax) return nAbsent;
    return (BYTE)((uint64_t)((nPixel & tField.nMask) >> tField.nShift) * 255 / tField.nMax);
}

// Uncompressed and bit-field BMPs of 1, 4, 8, 16, 24 and 32 bits, with the core (12-byte) or a
// later (40-byte and up) header; rows bottom-up unless the height is negative.
HRESULT ReadBmp(const BYTE* pnData, UINT nSize, bool isInfoOnly, Image* ptImage) {
    // 26 bytes are the 14-byte file header and the smallest (12-byte) image header, enough for
    // both reads on the next line and for all fields of the core header.
    if (nSize < 26) return Refuse("BMP: %u bytes are too short for its headers", nSize);
    uint32_t nPixelOffset = Get32(pnData + 10), nHeaderSize = Get32(pnData + 14);
    // The file header's 14 bytes are subtracted from nSize rather than added to nHeaderSize,
    // because a huge header size from the file would wrap in the addition. nSize is at least 26
    // here, so the subtraction cannot.
    if (nHeaderSize != 12 && (nHeaderSize < 40 || nHeaderSize > nSize - 14))
        return Refuse("BMP: header of %u bytes does not fit the file", nHeaderSize);
    const BYTE* pnHeader = pnData + 14;
    int64_t nWidth, nHeight;
    uint32_t nBits, nCompression = 0, nColours = 0;
    if (nHeaderSize == 12) {
        nWidth = Get16(pnHeader + 4), nHeight = Get16(pnHeader + 6), nBits = Get16(pnHeader + 10);
    } else {
        // The sizes are signed in the later headers and are kept in 64 bits, so that negating the
        // lowest 32-bit height below is well defined.
        nWidth = (int32_t)Get32(pnHeader + 4), nHeight = (int32_t)Get32(pnHeader + 8);
        nBits = Get16(pnHeader + 14), nCompression = Get32(pnHeader + 16), nColours = Get32(pnHeader + 32);
    }
    bool isTopDown = nHeight < 0;
    if (isTopDown) nHeight = -nHeight;
    if (nCompression == 1 || nCompression == 2) return Refuse("BMP: run-length compressed files are not read");
    if (nCompression != 0 && nCompression != 3) return Refuse("BMP: compression %u is not read", nCompression);
    if (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 16 && nBits != 24 && nBits != 32)
        return Refuse("BMP: %u bits a pixel are not read", nBits);
    if (nWidth <= 0 || nHeight <= 0) return Refuse("BMP: image of %lldx%lld has no pixels", (long long)nWidth,
                                                   (long long)nHeight);
    // No byte count is given because the exact need is known for uncompressed rows and is checked
    // just below. The limits must hold first: they keep the stride and the row products small.
    HRESULT hResult = CheckSize("BMP", (uint64_t)nWidth, (uint64_t)nHeight, 0, 0);
    if (FAILED(hResult)) return hResult;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    uint64_t nStride = ((uint64_t)nWidth * nBits + 31) / 32 * 4;
    // The offset is tested first so that the subtraction cannot wrap. Once this passes, every row
    // the decoding loop reads lies inside the file.
    if (nPixelOffset > nSize || nStride * (uint64_t)nHeight > nSize - nPixelOffset)
        return Refuse("BMP: %lldx%lld pixels of %u bits need more than the %u bytes there", (long long)nWidth,
                      (long long)nHeight, nBits, nSize);
    // Channel masks: the defaults of each depth, or the file's (after a 40-byte header, or in a
    // later header, which also has the alpha mask).
    BmpField atField[4];  // blue, green, red, alpha
    uint32_t anMask[4] = {0, 0, 0, 0};
    if (nBits == 16) anMask[0] = 0x1F, anMask[1] = 0x3E0, anMask[2] = 0x7C00;
    if (nBits >= 24) anMask[0] = 0xFF, anMask[1] = 0xFF00, anMask[2] = 0xFF0000;
    if (nCompression == 3) {
        if (nBits != 16 && nBits != 32) return Refuse("BMP: bit fields with %u bits a pixel", nBits);
        const BYTE* pnMasks = pnHeader + 40;
        // A header of 52 bytes or more contains the three colour masks and was already found to
        // fit. With a shorter one they end at byte 66 of the file, which has to be checked here
        // before they are read.
        if (nHeaderSize < 52 && (uint64_t)14 + 40 + 12 > nSize) return Refuse("BMP: bit fields past the file's end");
        anMask[2] = Get32(pnMasks), anMask[1] = Get32(pnMasks + 4), anMask[0] = Get32(pnMasks + 8);
        if (nHeaderSize >= 56) anMask[3] = Get32(pnMasks + 12);
    }
    for (int i = 0; i < 4; i++) atField[i] = FieldOf(anMask[i]);
    // The palette follows the header: 4-byte entries (3-byte after the core header).
    const BYTE* pnPalette = pnHeader + nHeaderSize;
    uint32_t nEntrySize = nHeaderSize == 12 ? 3 : 4, nEntries = 0;
    if (nBits <= 8) {
        // A colour count of 0, or one too large for the depth, means the full palette: 256 entries
        // for 8 bits.
        nEntries = nColours && nColours < (1u << nBits) ? nColours : 1u << nBits;
        uint64_t nPaletteEnd = 14 + (uint64_t)nHeaderSize + (uint64_t)nEntries * nEntrySize;
        // A palette cut off by the file's end is not refused as long as one entry is there: the
        // count shrinks to the whole entries present, and the pixel loop tests each index against
        // it.
        if (nPaletteEnd > nSize) {
            nEntries = (uint32_t)((nSize - 14 - nHeaderSize) / nEntrySize);
            if (nEntries == 0) return Refuse("BMP: palette past the file's end");
        }
    }
    D3DFORMAT eFormat = D3DFMT_X8R8G8B8;
    if (nBits == 24) eFormat = D3DFMT_R8G8B8;
    if (nBits == 32 && anMask[3]) eFormat = D3DFMT_A8R8G8B8;
    // Only the format reported is chosen here; the pixels are decoded through the masks whatever
    // it says. Masks that match none of the tests are reported as X1R5G5B5, which is also the
    // layout of a 16-bit file without masks.
    if (nBits == 16)
        eFormat = anMask[1] == 0x7E0 ? D3DFMT_R5G6B5
                  : anMask[3] == 0x8000 ? D3DFMT_A1R5G5B5
                  : anMask[3] == 0xF000 ? D3DFMT_A4R4G4B4
                                        : D3DFMT_X1R5G5B5;
    ptImage->tInfo = D3DXIMAGE_INFO{(UINT)nWidth, (UINT)nHeight, 1, 1, eFormat, D3DRTYPE_TEXTURE, D3DXIFF_BMP};
    if (isInfoOnly) return D3D_OK;
    ptImage->anBgra.resize((size_t)nWidth * nHeight * 4);
    for (int64_t y = 0; y < nHeight; y++) {
        // Output rows run from the top, so for a bottom-up file of 10 rows, output row 0 is taken
        // from stored row 9.
        const BYTE* pnRow = pnData + nPixelOffset + (size_t)(isTopDown ? y : nHeight - 1 - y) * nStride;
        BYTE* pnOut = ptImage->anBgra.data() + (size_t)y * nWidth * 4;
        for (int64_t x = 0; x < nWidth; x++, pnOut += 4) {
            if (nBits <= 8) {
                uint32_t nBit = (uint32_t)x * nBits;
                // The leftmost pixel sits in the highest bits of a byte. With 4 bits, pixel 0 is
                // shifted down by 4 and pixel 1 by 0; with 1 bit, pixel 10 is in byte 1, shifted
                // by 8 - 1 - 2 = 5.
                uint32_t nIndex = (pnRow[nBit / 8] >> (8 - nBits - nBit % 8)) & ((1u << nBits) - 1);
                // An index past the palette reads as black.
                const BYTE* pnEntry = nIndex < nEntries ? pnPalette + (size_t)nIndex * nEntrySize : nullptr;
                for (int c = 0; c < 3; c++) pnOut[c] = pnEntry ? pnEntry[c] : 0;
                pnOut[3] = 255;
                continue;
            }
            uint32_t nPixel = 0;
            for (uint32_t k = 0; k < nBits / 8; k++) nPixel |= (uint32_t)pnRow[x * (nBits / 8) + k] << (8 * k);
            // A missing alpha mask gives 255, so images without alpha come out opaque, while a
            // missing colour mask gives 0.
            for (int c = 0; c < 4; c++) pnOut[c] = FieldValue(atField[c], nPixel, c == 3 ? 255 : 0);
        }
    }
    return D3D_OK;
}

// Decodes (or only reads the info of) a PNG, JPEG or BMP file by its signature.
HRESULT ReadImage(const void* pxData, UINT nSize, bool isInfoOnly, Image* ptImage) {
    // Cleared before any check, so that after a success the error text is empty rather than left
    // from an earlier file.
    g_zImageError[0] = '\0';
    const BYTE* pn = (const BYTE*)pxData;
    if (!pn || nSize < 4) return Refuse("image file of %u bytes", pxData ? nSize : 0);
    // The length is tested before the comparison because the entry check only promises 4 bytes,
    // and the PNG signature has 8.
    if (nSize >= 8 && memcmp(pn, "\x89PNG\r\n\x1a\n", 8) == 0) return ReadPng(pn, nSize, isInfoOnly, ptImage);
    if (pn[0] == 0xFF && pn[1] == 0xD8) return ReadJpeg(pn, nSize, isInfoOnly, ptImage);
    if (pn[0] == 'B' && pn[1] == 'M') return ReadBmp(pn, nSize, isInfoOnly, ptImage);
    return Refuse("not a PNG, JPEG or BMP file");
}

/*
==============================================================================
SCALING
==============================================================================
*/
// Scales B,G,R,A pixels: each output pixel is the mean of the source pixels it covers (at least
// one), or with isPoint the source pixel at its top-left corner.
void Scale(const BYTE* pnSource, UINT nSourceWidth, UINT nSourceHeight, BYTE* pnOut, UINT nWidth, UINT nHeight,
           bool isPoint) {
    for (UINT y = 0; y < nHeight; y++) {
        // The covered range runs from y * source / output to the same for y + 1, so neighbouring
        // ranges meet without gap or overlap when shrinking: 3 rows into 2 give rows 0 and 1..2.
        // When enlarging, a range can be empty and is widened to one row: 2 rows into 4 give 0, 0,
        // 1, 1. The 64-bit product keeps large sizes from wrapping.
        UINT y0 = (UINT)((uint64_t)y * nSourceHeight / nHeight);
        UINT y1 = isPoint ? y0 + 1 : (UINT)(((uint64_t)y + 1) * nSourceHeight / nHeight);
        if (y1 <= y0) y1 = y0 + 1;
        for (UINT x = 0; x < nWidth; x++) {
            UINT x0 = (UINT)((uint64_t)x * nSourceWidth / nWidth);
            UINT x1 = isPoint ? x0 + 1 : (UINT)(((uint64_t)x + 1) * nSourceWidth / nWidth);
            if (x1 <= x0) x1 = x0 + 1;
            // 32 bits are enough even when an image of kMaxPixels shrinks to one pixel: 16,777,216
            // * 255 plus half the count is still below 2 to the 32nd.
            uint32_t anSum[4] = {0, 0, 0, 0}, nCount = (x1 - x0) * (y1 - y0);
            for (UINT sy = y0; sy < y1; sy++)
                for (UINT sx = x0; sx < x1; sx++)
                    for (int c = 0; c < 4; c++) anSum[c] += pnSource[((size_t)sy * nSourceWidth + sx) * 4 + c];
            // Adding half the count rounds to the nearest value instead of down, so repeated
            // halving does not darken the smaller levels.
            for (int c = 0; c < 4; c++)
                pnOut[((size_t)y * nWidth + x) * 4 + c] = (BYTE)((anSum[c] + nCount / 2) / nCount);
        }
    }
}

// Pixels of the colour key (compared as A8R8G8B8) become transparent black.
void ApplyColourKey(std::vector<BYTE>* panBgra, D3DCOLOR nColourKey) {
    // Zero means no key. Alpha takes part in the comparison, so a key for an opaque image needs
    // 0xFF in its top byte: 0xFF000000 matches opaque black.
    if (!nColourKey) return;
    for (size_t i = 0; i + 4 <= panBgra->size(); i += 4) {
        BYTE* pn = panBgra->data() + i;
        D3DCOLOR n = (D3DCOLOR)pn[0] | (D3DCOLOR)pn[1] << 8 | (D3DCOLOR)pn[2] << 16 | (D3DCOLOR)pn[3] << 24;
        if (n == nColourKey) memset(pn, 0, 4);
    }
}

// Writes a whole level of B,G,R,A pixels into the surface's format.
HRESULT StoreLevel(IDirect3DSurface8* ptSurface, const D3DSURFACE_DESC& tDesc, const BYTE* pnBgra) {
    // pnBgra must hold tDesc.Width * tDesc.Height tightly packed pixels. The lock covers the whole
    // surface, and it is released before the conversion's result is looked at, so a failed
    // conversion does not leave the surface locked.
    D3DLOCKED_RECT tLocked{};
    HRESULT hResult = ptSurface->LockRect(&tLocked, nullptr, 0);
    if (FAILED(hResult)) return hResult;
    bool isDone = d3d8::PixelsFromBgra(tDesc.Format, pnBgra, tDesc.Width, tDesc.Height, (BYTE*)tLocked.pBits,
                                       (UINT)tLocked.Pitch);
    ptSurface->UnlockRect();
    return isDone ? D3D_OK : Refuse("no conversion into format %u", (unsigned)tDesc.Format);
}

// Counts levels down to 1 x 1, the shorter side staying at 1 once it gets there: 256 x 64 has 9.
// The halving must match the one in D3DXCreateTextureFromFileInMemoryEx.
UINT FullChain(UINT nWidth, UINT nHeight) {
    UINT n = 1;
    for (; nWidth > 1 || nHeight > 1; n++) nWidth = nWidth > 1 ? nWidth / 2 : 1, nHeight = nHeight > 1 ? nHeight / 2 : 1;
    return n;
}

// 100 gives 128, and a power of two gives itself. The loop stops at 0x80000000, because one more
// shift would make p zero and the loop endless.
UINT PowerOfTwoAtLeast(UINT n) {
    UINT p = 1;
    while (p < n && p < 0x80000000u) p <<= 1;
    return p;
}

}  // namespace

/*
==============================================================================
THE D3DX IMAGE HELPERS
==============================================================================
*/
const char* D3DX8_GetImageError(void) { return g_zImageError; }

HRESULT D3DXGetImageInfoFromFileInMemory(const void* pSrcData, UINT nSrcDataSize, D3DXIMAGE_INFO* ptSrcInfo) {
    if (!ptSrcInfo) return D3DERR_INVALIDCALL;
    Image tImage;
    HRESULT hResult = ReadImage(pSrcData, nSrcDataSize, true, &tImage);
    // Copied only on success, so a refused file leaves the caller's structure untouched.
    if (SUCCEEDED(hResult)) *ptSrcInfo = tImage.tInfo;
    return hResult;
}

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* ptDevice, UINT* pnWidth, UINT* pnHeight, UINT* pnMipLevels,
                                     DWORD nUsage, D3DFORMAT* peFormat, D3DPOOL ePool) {
    (void)ePool;
    if (!ptDevice) return D3DERR_INVALIDCALL;
    D3DCAPS8 tCaps;
    D3DDISPLAYMODE tMode;
    IDirect3D8* ptD3D = nullptr;
    // GetDirect3D comes last because it hands out a reference: if one of the others fails there is
    // nothing to release yet.
    if (FAILED(ptDevice->GetDeviceCaps(&tCaps)) || FAILED(ptDevice->GetDisplayMode(&tMode)) ||
        FAILED(ptDevice->GetDirect3D(&ptD3D)))
        return D3DERR_INVALIDCALL;
    // With no format asked for, A8R8G8B8 stands in, so the alpha list is the one searched if the
    // device refuses it.
    D3DFORMAT eAsked = peFormat && *peFormat != D3DFMT_UNKNOWN && (DWORD)*peFormat != D3DX_DEFAULT ? *peFormat
                                                                                                   : D3DFMT_A8R8G8B8;
    auto isAccepted = [&](D3DFORMAT e) {
        return SUCCEEDED(ptD3D->CheckDeviceFormat(0, tCaps.DeviceType, tMode.Format, nUsage, D3DRTYPE_TEXTURE, e));
    };
    D3DFORMAT eFormat = D3DFMT_UNKNOWN;
    if (isAccepted(eAsked)) {
        eFormat = eAsked;
    } else {
        static const D3DFORMAT aeAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
        // Tried in order, and the first accepted format wins. A8R8G8B8 is the last resort for an
        // opaque request, while a request with alpha is never answered with a format that lacks
        // it.
        static const D3DFORMAT aeOpaque[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8};
        if (d3d8::FormatHasAlpha(eAsked)) {
            for (D3DFORMAT e : aeAlpha)
                if (eFormat == D3DFMT_UNKNOWN && isAccepted(e)) eFormat = e;
        } else {
            for (D3DFORMAT e : aeOpaque)
                if (eFormat == D3DFMT_UNKNOWN && isAccepted(e)) eFormat = e;
        }
    }
    // isAccepted uses this interface, so the release has to follow the last format test, and it
    // precedes the return for a failed search so that both ways out give the reference back.
    ptD3D->Release();
    if (eFormat == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;
    if (peFormat) *peFormat = eFormat;
    // A side that is null, 0 or D3DX_DEFAULT counts as 256. The sizes are worked out in locals
    // even if the caller passed no pointer, since the level count below needs both.
    UINT nWidth = pnWidth && *pnWidth != D3DX_DEFAULT && *pnWidth ? *pnWidth : 256;
    UINT nHeight = pnHeight && *pnHeight != D3DX_DEFAULT && *pnHeight ? *pnHeight : 256;
    bool isPow2 = (tCaps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    if (isPow2) nWidth = PowerOfTwoAtLeast(nWidth), nHeight = PowerOfTwoAtLeast(nHeight);
    // The largest side: a power of two below the limit where powers of two are needed.
    auto cut = [&](UINT n, UINT nMax) {
        // A limit of 0 means none is applied. With powers of two and a limit of 3000, a side of
        // 4096 becomes 2048, not 3000, so cutting does not undo the rounding above.
        if (!nMax || n <= nMax) return n;
        if (!isPow2) return nMax;
        UINT p = 1;
        while (p * 2 <= nMax) p *= 2;
        return p;
    };
    nWidth = cut(nWidth, tCaps.MaxTextureWidth);
    nHeight = cut(nHeight, tCaps.MaxTextureHeight);
    if (pnWidth) *pnWidth = nWidth;
    if (pnHeight) *pnHeight = nHeight;
    if (pnMipLevels) {
        // Uses the adjusted sizes: a 300 x 100 request rounded up to 512 x 128 can have 10 levels.
        UINT nMax = FullChain(nWidth, nHeight);
        if (*pnMipLevels == 0 || *pnMipLevels == D3DX_DEFAULT || *pnMipLevels > nMax) *pnMipLevels = nMax;
    }
    return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* ptDevice, const void* pSrcData, UINT nSrcDataSize,
                                            UINT nWidth, UINT nHeight, UINT nMipLevels, DWORD nUsage,
                                            D3DFORMAT eFormat, D3DPOOL ePool, DWORD nFilter, DWORD nMipFilter,
                                            D3DCOLOR nColourKey, D3DXIMAGE_INFO* ptSrcInfo, PALETTEENTRY* ptPalette,
                                            IDirect3DTexture8** pptTexture) {
    (void)nMipFilter, (void)ptPalette;
    if (!ptDevice || !pptTexture) return D3DERR_INVALIDCALL;
    *pptTexture = nullptr;
    Image tImage;
    HRESULT hResult = ReadImage(pSrcData, nSrcDataSize, false, &tImage);
    if (FAILED(hResult)) return hResult;
    // Handed out as soon as the file is decoded, so the caller has it even if creating the texture
    // fails afterwards.
    if (ptSrcInfo) *ptSrcInfo = tImage.tInfo;
    if (nWidth == 0 || nWidth == D3DX_DEFAULT) nWidth = tImage.tInfo.Width;
    if (nHeight == 0 || nHeight == D3DX_DEFAULT) nHeight = tImage.tInfo.Height;
    if (eFormat == D3DFMT_UNKNOWN || (DWORD)eFormat == D3DX_DEFAULT) eFormat = tImage.tInfo.Format;
    // May change sizes, level count and format; everything below must use the adjusted values. A
    // 24-bit BMP asks for R8G8B8, for instance, and gets X8R8G8B8 where the device only takes
    // that.
    hResult = D3DXCheckTextureRequirements(ptDevice, &nWidth, &nHeight, &nMipLevels, nUsage, &eFormat, ePool);
    if (FAILED(hResult)) return hResult;
    IDirect3DTexture8* ptTexture = nullptr;
    hResult = ptDevice->CreateTexture(nWidth, nHeight, nMipLevels, nUsage, eFormat, ePool, &ptTexture);
    if (FAILED(hResult)) return hResult;
    // Has to come before scaling: averaging mixes key pixels with their neighbours, and the mixed
    // colours would no longer match the key.
    ApplyColourKey(&tImage.anBgra, nColourKey);
    std::vector<BYTE> anLevel((size_t)nWidth * nHeight * 4), anNext;
    // Without scaling the image lies in the top-left corner: what exceeds the texture is cut off,
    // and what the image does not reach stays transparent black. Any other filter value than this
    // and D3DX_FILTER_POINT averages.
    if (nFilter == D3DX_FILTER_NONE) {
        std::fill(anLevel.begin(), anLevel.end(), 0);
        for (UINT y = 0; y < nHeight && y < tImage.tInfo.Height; y++)
            memcpy(&anLevel[(size_t)y * nWidth * 4], &tImage.anBgra[(size_t)y * tImage.tInfo.Width * 4],
                   (size_t)(nWidth < tImage.tInfo.Width ? nWidth : tImage.tInfo.Width) * 4);
    } else {
        Scale(tImage.anBgra.data(), tImage.tInfo.Width, tImage.tInfo.Height, anLevel.data(), nWidth, nHeight,
              nFilter == D3DX_FILTER_POINT);
    }
    UINT nLevelWidth = nWidth, nLevelHeight = nHeight;
    // At the top of each pass anLevel holds the level before, and its sizes are in nLevelWidth and
    // nLevelHeight. The levels must therefore be made in order; the swap reuses the two buffers
    // instead of allocating for each level.
    for (UINT nLevel = 0; nLevel < ptTexture->GetLevelCount(); nLevel++) {
        if (nLevel > 0) {
            UINT nHalfWidth = nLevelWidth > 1 ? nLevelWidth / 2 : 1;
            UINT nHalfHeight = nLevelHeight > 1 ? nLevelHeight / 2 : 1;
            anNext.resize((size_t)nHalfWidth * nHalfHeight * 4);
            Scale(anLevel.data(), nLevelWidth, nLevelHeight, anNext.data(), nHalfWidth, nHalfHeight, false);
            anLevel.swap(anNext);
            nLevelWidth = nHalfWidth, nLevelHeight = nHalfHeight;
        }
        IDirect3DSurface8* ptSurface = nullptr;
        D3DSURFACE_DESC tDesc{};
        hResult = ptTexture->GetSurfaceLevel(nLevel, &ptSurface);
        if (SUCCEEDED(hResult)) hResult = ptSurface->GetDesc(&tDesc);
        if (SUCCEEDED(hResult)) hResult = StoreLevel(ptSurface, tDesc, anLevel.data());
        // GetSurfaceLevel gives a reference of its own, returned here on success and failure
        // alike. The texture itself is released only on failure, and *pptTexture is still null
        // then.
        if (ptSurface) ptSurface->Release();
        if (FAILED(hResult)) {
            ptTexture->Release();
            return hResult;
        }
    }
    *pptTexture = ptTexture;
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* ptDestSurface, const PALETTEENTRY* ptDestPalette,
                                  const RECT* ptDestRect, const void* pSrcMemory, D3DFORMAT eSrcFormat,
                                  UINT nSrcPitch, const PALETTEENTRY* ptSrcPalette, const RECT* ptSrcRect,
                                  DWORD nFilter, D3DCOLOR nColourKey) {
    (void)ptDestPalette, (void)ptSrcPalette;
    g_zImageError[0] = '\0';
    D3DSURFACE_DESC tDesc{};
    if (!ptDestSurface || !pSrcMemory || !ptSrcRect || FAILED(ptDestSurface->GetDesc(&tDesc)))
        return D3DERR_INVALIDCALL;
    const RECT& s = *ptSrcRect;
    RECT tWhole = {0, 0, (int)tDesc.Width, (int)tDesc.Height};
    const RECT& d = ptDestRect ? *ptDestRect : tWhole;
    bool isBlock = d3d8::IsBlockFormat(eSrcFormat);
    // Both rectangles must be non-empty, and the destination must lie inside the surface. The
    // source's right and bottom edges cannot be checked, so the caller must supply memory that
    // covers them. For block formats left and top must both be multiples of 4, because decoding
    // can only start at a block's corner; the OR tests both at once (4 and 6 give 6, which fails).
    if (s.left < 0 || s.top < 0 || s.right <= s.left || s.bottom <= s.top || d.left < 0 || d.top < 0 ||
        d.right <= d.left || d.bottom <= d.top || d.right > (int)tDesc.Width || d.bottom > (int)tDesc.Height ||
        (isBlock && ((s.left | s.top) & 3)))
        return D3DERR_INVALIDCALL;
    UINT nSourceWidth = (UINT)(s.right - s.left), nSourceHeight = (UINT)(s.bottom - s.top);
    // Moves to the rectangle's first pixel: whole stored rows down, then bytes across. From there
    // on the source is treated as an image of its own, of the rectangle's size.
    const BYTE* pnSource = (const BYTE*)pSrcMemory + (size_t)d3d8::FormatRows(eSrcFormat, (UINT)s.top) * nSrcPitch +
                           d3d8::FormatRowBytes(eSrcFormat, (UINT)s.left);
    std::vector<BYTE> anSource((size_t)nSourceWidth * nSourceHeight * 4);
    if (!d3d8::PixelsToBgra(eSrcFormat, pnSource, nSrcPitch, nSourceWidth, nSourceHeight, anSource.data()))
        return Refuse("no conversion from format %u", (unsigned)eSrcFormat);
    ApplyColourKey(&anSource, nColourKey);
    UINT nWidth = (UINT)(d.right - d.left), nHeight = (UINT)(d.bottom - d.top);
    // Starts as transparent black, which is what remains beyond the source when it is copied
    // unscaled: a source 4 wide in a destination 8 wide leaves the right half clear.
    std::vector<BYTE> anPart((size_t)nWidth * nHeight * 4, 0);
    if (nFilter == D3DX_FILTER_NONE) {
        for (UINT y = 0; y < nHeight && y < nSourceHeight; y++)
            memcpy(&anPart[(size_t)y * nWidth * 4], &anSource[(size_t)y * nSourceWidth * 4],
                   (size_t)(nWidth < nSourceWidth ? nWidth : nSourceWidth) * 4);
    } else {
        Scale(anSource.data(), nSourceWidth, nSourceHeight, anPart.data(), nWidth, nHeight,
              nFilter == D3DX_FILTER_POINT);
    }
    // The rectangle is known to lie inside the surface, so equal sizes mean it starts at 0, 0 and
    // covers everything. Nothing has to be read back then.
    if (nWidth == tDesc.Width && nHeight == tDesc.Height) return StoreLevel(ptDestSurface, tDesc, anPart.data());
    // A part of the surface: the rest is read back and written again with it.
    std::vector<BYTE> anLevel((size_t)tDesc.Width * tDesc.Height * 4);
    D3DLOCKED_RECT tLocked{};
    if (FAILED(ptDestSurface->LockRect(&tLocked, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    bool isRead = d3d8::PixelsToBgra(tDesc.Format, (const BYTE*)tLocked.pBits, (UINT)tLocked.Pitch, tDesc.Width,
                                     tDesc.Height, anLevel.data());
    // Must be unlocked before StoreLevel, which takes its own lock for writing.
    ptDestSurface->UnlockRect();
    if (!isRead) return Refuse("no conversion into format %u", (unsigned)tDesc.Format);
    for (UINT y = 0; y < nHeight; y++)
        memcpy(&anLevel[(((size_t)d.top + y) * tDesc.Width + (size_t)d.left) * 4], &anPart[(size_t)y * nWidth * 4],
               (size_t)nWidth * 4);
    return StoreLevel(ptDestSurface, tDesc, anLevel.data());
}

/*
==============================================================================
WRITING
==============================================================================
*/
static void Put16(BYTE* pn, uint32_t n) { pn[0] = (BYTE)n, pn[1] = (BYTE)(n >> 8); }
// Low half first, giving little-endian order: 54 is stored as the bytes 54, 0, 0, 0. Put16 keeps
// only the low 16 bits of what it is given, so n needs no masking.
static void Put32(BYTE* pn, uint32_t n) { Put16(pn, n), Put16(pn + 2, n >> 16); }

HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** ppDestBuf, D3DXIMAGE_FILEFORMAT eDestFormat,
                                      IDirect3DSurface8* ptSrcSurface, const PALETTEENTRY* ptSrcPalette,
                                      const RECT* ptSrcRect) {
    (void)ptSrcPalette;
    g_zImageError[0] = 0;
    if (!ppDestBuf || !ptSrcSurface) return D3DERR_INVALIDCALL;
    *ppDestBuf = nullptr;
    // The comma keeps the reason Refuse stores but replaces its result, so this function answers
    // D3DERR_INVALIDCALL and not D3DXERR_INVALIDDATA. The same form is used below for a format
    // that cannot be converted.
    if (eDestFormat != D3DXIFF_BMP) return Refuse("only bitmap files are written"), D3DERR_INVALIDCALL;
    D3DSURFACE_DESC tDesc{};
    if (ptSrcSurface->GetDesc(&tDesc) != D3D_OK) return D3DERR_INVALIDCALL;
    RECT r = ptSrcRect ? *ptSrcRect : RECT{0, 0, (int)tDesc.Width, (int)tDesc.Height};
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > (int)tDesc.Width ||
        r.bottom > (int)tDesc.Height)
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT tLocked{};
    if (ptSrcSurface->LockRect(&tLocked, nullptr, D3DLOCK_READONLY) != D3D_OK) return D3DERR_INVALIDCALL;
    // The whole surface is converted even for a small rectangle, so the rectangle's coordinates
    // can index the pixels directly whatever the surface's format.
    std::vector<BYTE> anBgra((size_t)tDesc.Width * tDesc.Height * 4);
    bool isConverted = d3d8::PixelsToBgra(tDesc.Format, static_cast<const BYTE*>(tLocked.pBits), (UINT)tLocked.Pitch,
                                          tDesc.Width, tDesc.Height, anBgra.data());
    ptSrcSurface->UnlockRect();
    if (!isConverted) return Refuse("no rule for the surface's format"), D3DERR_INVALIDCALL;
    // File rows are padded to 4 bytes: a width of 5 needs 15 bytes and takes (15 + 3) & ~3 = 16.
    // With 2 rows the file is 54 + 32 = 86 bytes.
    const uint32_t W = (uint32_t)(r.right - r.left), H = (uint32_t)(r.bottom - r.top), nRow = (W * 3 + 3) & ~3u;
    // 54 bytes are the 14-byte file header and the 40-byte image header. The zero fill matters:
    // header fields not set below, the compression among them, are meant to be 0, and so are the
    // padding bytes.
    std::vector<BYTE> anFile(54 + (size_t)nRow * H, 0);
    anFile[0] = 'B';
    anFile[1] = 'M';
    Put32(&anFile[2], (uint32_t)anFile.size());
    Put32(&anFile[10], 54);
    Put32(&anFile[14], 40);
    Put32(&anFile[18], W);
    // A positive height declares the rows bottom-up, which the loop below must match.
    Put32(&anFile[22], H);
    Put16(&anFile[26], 1);
    Put16(&anFile[28], 24);
    Put32(&anFile[34], nRow * H);
    // Bottom-up rows of B, G, R.
    for (uint32_t y = 0; y < H; y++) {
        // The rectangle's top row goes last in the file: with H = 2, row 0 is written at 54 + nRow
        // and row 1 at 54. Copying 3 of every 4 bytes drops alpha; the order B, G, R is already
        // the file's.
        BYTE* pnRow = &anFile[54 + (size_t)(H - 1 - y) * nRow];
        const BYTE* pnSource = &anBgra[(((size_t)r.top + y) * tDesc.Width + (size_t)r.left) * 4];
        for (uint32_t x = 0; x < W; x++) memcpy(pnRow + (size_t)x * 3, pnSource + (size_t)x * 4, 3);
    }
    *ppDestBuf = d3d8::NewD3DXBuffer(anFile.data(), anFile.size());
    return D3D_OK;
}
