// Targa images read from a file in memory: colour-mapped, true-colour and grey, plain and
// run-length encoded, 8/15/16/24/32-bit values, either row order, two- and four-way interleave.
// The game's textures and the converter both read through here; each keeps its own messages,
// its own record for the image and its own writer. Where the two readers part ways (which
// colour-map types bring a map, empty images, colour indices) the caller passes its rules.
#pragma once

#include "base/qtypes.h"

#define TARGA_HEADER_SIZE 18
// Entries of the colour table; a map must end below the last one.
#define TARGA_COLOURS 16384
// The most pixels an image may have: at four bytes each they stay within one int32-sized block.
#define TARGA_MOST_PIXELS (0x7FFFFFFF / 4)

// The header as stored, the descriptor split into its fields.
struct TargaHeader {
    int32 nIDLength, nCoMapType, nImgType, nIndex, nLength, nCoSize, nXOrg, nYOrg, nWidth, nHeight, nPixelSize;
    int32 nAttBits, nRsrvd, nOrgBit, nIntrLve;
};

// Why a file was refused, and what TargaImage::nDetail then holds.
enum TargaResult {
    TARGA_OK,
    TARGA_SHORT_HEADER,        // fewer bytes than a header: the file's size
    TARGA_UNKNOWN_TYPE,        // the image type
    TARGA_MAPPED_WITHOUT_MAP,  // the image type (colour-mapped, but its colour-map type is not 1)
    TARGA_TOO_MANY_COLOURS,    // first entry + length + 1
    TARGA_UNKNOWN_MAP_SIZE,    // the colour-map entry size
    TARGA_UNKNOWN_PIXEL_SIZE,  // the pixel size
    TARGA_EMPTY,               // width or height 0, where the rules refuse it: 0
    TARGA_TRUNCATED,           // the offset where the bytes ran out, or the file's size when the
                               // image's size alone is more than the bytes after the header can hold
    TARGA_INDEX_PAST_MAP,      // the colour index, where the rules refuse it
};

// Where the game's reader and the converter's differ.
struct TargaRules {
    // Any colour-map type but 0 brings a map (the game); else only type 1 does (the converter).
    bool isMapOfAnyType;
    // Width or height 0 is refused; else it is an image without pixels.
    bool isEmptyRefused;
    // The whole pixel value is the colour index, and one past the table refuses the file; else
    // 24- and 32-bit values index entry 0 and an index past the table reads as transparent black.
    bool isIndexStrict;
};

// A decoded image: its header, and 4 bytes a pixel (blue, green, red, alpha), rows top first.
struct TargaImage {
    TargaHeader tHeader;  // filled as far as the file has one
    uint8* pnPixels;      // nWidth * nHeight * 4 bytes from Mem_Alloc (the caller frees them); null on failure
    uint32 nDetail;       // on failure, the number that goes with the reason (TargaResult)
};

// Decodes the nSize bytes at pnData. Every size, count and index from the file is checked
// against the bytes there before anything is allocated or read; a damaged file is refused, never
// read past. Returns TARGA_OK, or the reason with its detail in ptImage->nDetail.
int32 Targa_Decode(TargaImage* ptImage, const uint8* pnData, int32 nSize, const TargaRules* ptRules);
