// Palettes and colour reduction. The histogram keeps one bucket per 20-bit packed colour; the
// palette picker takes the most frequent colour first and then, again and again, the colour
// that is both frequent and far from every colour picked so far. Remapping finds the nearest
// entry once per packed colour (a cache), not once per pixel.
#include "converter/image/zvfindpalette.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvtga.h"
#include "script/script.h"

// Builds 256-entry palettes from image pixels and redraws images as palette indices. Script
// commands drive it on one shared current palette: images are counted into a histogram, a pick
// turns the histogram into the palette, and remapping or the file and ROM writers read the result.
// A palette can also come straight from a file, which skips the counting. Counts add up over
// images until a reset, so a command that starts a new palette has to reset the histogram first.
// The palette itself outlives the command that made it, which lets a later RemapImage use it.
#define FINDPALETTE_BUCKETS (1 << (4 + 5 + 6 + 5))
// Colour of the palette entries that the picking leaves over.
#define FINDPALETTE_UNUSED_ENTRY 0x0000FF00u

// The current palette, entries as 0xAARRGGBB. Picking and loading overwrite it in place, so
// remapping after either one uses the new colours.
uint32 FindPalette_anPalette[FINDPALETTE_MAX_COLOURS];
// Entries in use, 0 while there is no palette; remapping refuses or does nothing then. It may
// exceed the number of real colours, as picking sets it to the count asked for.
int32 FindPalette_nPaletteColours;
// Number of buckets with a nonzero count, so colours that pack alike count once. Picking asserts
// that it matches the histogram.
int32 FindPalette_nTotalColours;

// The histogram: per bucket its pixel count and the last colour that fell into it.
static std::vector<uint32> FindPalette_anColourCount;
static std::vector<uint32> FindPalette_anColour;
// Sum of all bucket counts, the divisor that turns a count into a share of the pixels.
static int64 FindPalette_nPixelsCounted;

// The palette definition between BeginPalette and EndPalette.
static int FindPalette_isDefining;
static char FindPalette_zPaletteFile[ZVFILE_PATH_SIZE];
// Deliberately separate from the current palette's count: it is set by a valid count argument of
// BeginPalette and keeps its value until another one arrives.
static int32 FindPalette_nDefinitionColours;
// Resolved input paths in the order they were added. The images are loaded only in EndPalette, and
// the first path alone decides whether the palette file is up to date.
static std::vector<std::string> FindPalette_tImageList;

/*
==============================================================================
HISTOGRAM AND PALETTE PICKING
==============================================================================
*/

uint32 FindPalette_Pack(uint32 nARGB) {
    // Keeps the top 4 bits of alpha, 5 of red, 6 of green and 5 of blue. 0xFF8040C0 gives 15 <<
    // 16, 16 << 11, 16 << 5 and 24, together 0xF8218. Colours that differ only in the dropped low
    // bits share a bucket.
    uint32 nPackedRGB = (nARGB >> 28) << 16 | ((nARGB >> 19) & 31) << 11 | ((nARGB >> 10) & 63) << 5 | ((nARGB >> 3) & 31);
    QASSERT(nPackedRGB < (1 << (4 + 5 + 6 + 5)));
    return nPackedRGB;
}

// Allocates the buckets on first use and zeroes them later. Buckets and totals must be cleared
// together, or the assertion in the picking and the weights no longer fit the counts. The current
// palette is left alone.
void FindPalette_ResetHistogram(void) {
    FindPalette_anColourCount.assign(FINDPALETTE_BUCKETS, 0);
    FindPalette_anColour.assign(FINDPALETTE_BUCKETS, 0);
    FindPalette_nTotalColours = 0;
    FindPalette_nPixelsCounted = 0;
}

// Adds to what is already counted, which is how several images share one palette. Without a
// preceding reset, the pixels of earlier images weigh in too.
void FindPalette_AddImage(const GfxImage* ptImage) {
    if (FindPalette_anColourCount.empty()) FindPalette_ResetHistogram();
    for (int32 nY = 0; nY < ptImage->nHeight; nY++) {
        for (int32 nX = 0; nX < ptImage->nWidth; nX++) {
            uint32 nPixel = GfxImage_GetPixelARGB(ptImage, nX, nY);
            uint32 nBucket = FindPalette_Pack(nPixel);
            // The old count is tested before the increment takes effect, so a bucket raises the
            // colour total just once, on its first pixel.
            if (FindPalette_anColourCount[nBucket]++ == 0) FindPalette_nTotalColours++;
            // Stores the full 32-bit pixel, so a palette entry is a colour that really occurs in
            // an image rather than one rebuilt from the packed bits.
            FindPalette_anColour[nBucket] = nPixel;
            FindPalette_nPixelsCounted++;
        }
    }
}

// Half the Euclidean ARGB distance, squared: each channel difference squared times 0.25.
static double FindPalette_HalfDistance2(uint32 nA, uint32 nB) {
    double vSum = 0;
    for (int nShift = 0; nShift < 32; nShift += 8) {
        double vDiff = (double)((nA >> nShift) & 255) - (double)((nB >> nShift) & 255);
        // With the factor 0.25 the largest sum is 4 * 255 * 255 * 0.25 = 65025, whose root is 255,
        // so half distances run from 0 to 255.
        vSum += vDiff * vDiff * 0.25;
    }
    return vSum;
}

// Works on compact copies of the used buckets, so the histogram stays intact and more images can
// be added afterwards. Replaces all 256 entries, not just the first nColours.
void FindPalette_PickPalette(int32 nColours) {
    QASSERT(nColours >= 1 && nColours <= FINDPALETTE_MAX_COLOURS);
    if (FindPalette_anColourCount.empty()) FindPalette_ResetHistogram();
    // The used buckets, in bucket order.
    std::vector<uint32> anCount, anColour;
    for (uint32 i = 0; i < FINDPALETTE_BUCKETS; i++) {
        if (!FindPalette_anColourCount[i]) continue;
        anCount.push_back(FindPalette_anColourCount[i]);
        anColour.push_back(FindPalette_anColour[i]);
    }
    QASSERT((int32)anCount.size() == FindPalette_nTotalColours);
    int32 nUsed = (int32)anCount.size();
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Total colours: %d\n", (int)nUsed);
    FindPalette_nPaletteColours = 0;
    // Also catches an empty histogram, which yields an all-zero palette. Past this point more
    // colours are left than picks to make, so the pixel total is above zero and the list cannot
    // run empty in the loop.
    if (nUsed <= nColours) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "No reduction neccessary.");
        // The colours are taken over in bucket order, not by frequency. With 3 colours used and 16
        // wanted, entries 0 to 2 are real, 3 to 255 are 0, and the palette still counts 16
        // entries.
        for (int32 i = 0; i < FINDPALETTE_MAX_COLOURS; i++) FindPalette_anPalette[i] = i < nUsed ? anColour[i] : 0;
        FindPalette_nPaletteColours = nColours;
        return;
    }
    // Per remaining bucket: its weight sqrt(count / pixels), its distance to the nearest pick
    // (and that squared, so that most updates need no square root).
    std::vector<double> avWeight(nUsed), avDistance(nUsed, 4294967296.0), avDistance2(nUsed, 4294967296.0 * 4294967296.0);
    // The square root softens the pull of frequent colours: a share of 25% weighs 0.5 and one of
    // 1% weighs 0.1. At half distance 100 the rare colour scores 10 and beats the frequent one at
    // half distance 18, which scores 9.
    for (int32 i = 0; i < nUsed; i++) avWeight[i] = std::sqrt((double)anCount[i] / (double)FindPalette_nPixelsCounted);
    // The start distances only stand for "no pick yet". The first pick ignores them, and its
    // update replaces every one, since a real half distance is at most 255.
    for (int32 nPick = 0; nPick < nColours; nPick++) {
        // The first pick is the most frequent bucket, every later one the highest score; the
        // first of equals wins.
        int32 nBest = 0;
        if (nPick == 0) {
            for (int32 i = 1; i < nUsed; i++)
                if (anCount[i] > anCount[nBest]) nBest = i;
        } else {
            double vBest = avWeight[0] * avDistance[0];
            for (int32 i = 1; i < nUsed; i++) {
                double vScore = avWeight[i] * avDistance[i];
                if (vScore > vBest) {
                    vBest = vScore;
                    nBest = i;
                }
            }
        }
        uint32 nEntry = anColour[nBest];
        FindPalette_anPalette[nPick] = nEntry;
        // The pick leaves the list (the others keep their order) and every other bucket learns
        // its distance to the new entry.
        int32 nOut = 0;
        // Compacts the five parallel facts of each bucket in place. nOut never passes i, so no
        // unread element is overwritten. All arrays have to move together, and the distance must
        // be updated at index i before it is copied down.
        for (int32 i = 0; i < nUsed; i++) {
            if (i == nBest) continue;
            double vDistance2 = FindPalette_HalfDistance2(anColour[i], nEntry);
            // A new entry can only bring the nearest pick closer, so comparing with the stored
            // minimum is enough; earlier picks need not be visited again.
            if (vDistance2 < avDistance2[i]) {
                avDistance2[i] = vDistance2;
                avDistance[i] = std::sqrt(vDistance2);
            }
            anCount[nOut] = anCount[i];
            anColour[nOut] = anColour[i];
            avWeight[nOut] = avWeight[i];
            avDistance[nOut] = avDistance[i];
            avDistance2[nOut] = avDistance2[i];
            nOut++;
        }
        // The arrays keep their size; only nUsed shrinks. Elements from nUsed on are stale and
        // must not be read.
        nUsed = nOut;
        zvMessage(ZARVEL_LEVEL_PROGRESS, "\rComputing palette ... (%d%%)", (int)((nPick + 1) * 100 / nColours));
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "\rComputing palette ... done.\n");
    for (int32 i = nColours; i < FINDPALETTE_MAX_COLOURS; i++) FindPalette_anPalette[i] = FINDPALETTE_UNUSED_ENTRY;
    for (int32 i = 0; i < nColours; i++)
        zvMessage(ZARVEL_LEVEL_DETAIL, "Palette colour %02X: %06X\n", (unsigned)i, (unsigned)FindPalette_anPalette[i]);
    // Set last, after all entries are filled. It was zeroed at the start, so the count does not
    // describe a half-built palette.
    FindPalette_nPaletteColours = nColours;
}

/*
==============================================================================
REMAPPING
==============================================================================
*/

// The entry of nFirst to nLast nearest to the colour (Euclidean ARGB; the lowest of equals).
static int32 FindPalette_Nearest(uint32 nColour, int32 nFirst, int32 nLast) {
    // With nLast below nFirst the loop does not run and nFirst comes back unchecked, so the caller
    // has to bring the range into 0 to 255 first.
    int32 nBest = nFirst;
    int64 nBestDistance = -1;
    for (int32 i = nFirst; i <= nLast; i++) {
        int64 nDistance = 0;
        for (int nShift = 0; nShift < 32; nShift += 8) {
            int64 nDiff = (int64)((nColour >> nShift) & 255) - (int64)((FindPalette_anPalette[i] >> nShift) & 255);
            nDistance += nDiff * nDiff;
        }
        // A negative best distance means that nothing has been compared yet. The strict comparison
        // afterwards keeps the lowest index among equals.
        if (nBestDistance < 0 || nDistance < nBestDistance) {
            nBestDistance = nDistance;
            nBest = i;
        }
    }
    return nBest;
}

// Creates ptNew as an 8-bit image with the whole current palette, then fills in one index per
// pixel. nFirst and nLast are both inclusive and limit only which entries pixels may use. The
// caller frees ptNew, also when there is no palette.
void FindPalette_RemapImage(GfxImage* ptNew, const GfxImage* ptImage, int32 nFirst, int32 nLast) {
    uint8 anPalette[GFXIMAGE_PALETTE_SIZE];
    for (int32 i = 0; i < FINDPALETTE_MAX_COLOURS; i++) {
        uint32 nEntry = FindPalette_anPalette[i];
        // The image palette is stored as bytes R, G, B, A, while an entry holds alpha in its top
        // byte. Entry 0x80FF4020 becomes FF, 40, 20, 80.
        anPalette[i * 4] = (uint8)(nEntry >> 16);
        anPalette[i * 4 + 1] = (uint8)(nEntry >> 8);
        anPalette[i * 4 + 2] = (uint8)nEntry;
        anPalette[i * 4 + 3] = (uint8)(nEntry >> 24);
    }
    GfxImage_CreateEmpty(ptNew, ptImage->nWidth, ptImage->nHeight, ZARVEL_IMGTYPE_PALETTE8, anPalette);
    // The full 8-bit alpha plane is carried over separately, since the chosen entry only
    // approximates a pixel's alpha.
    memcpy(ptNew->pxAlpha, ptImage->pxAlpha, (size_t)ptImage->nWidth * (size_t)ptImage->nHeight);
    ptNew->isAlphaFromImage = ptImage->isAlphaFromImage;
    // The new image already has its size, palette and alpha here, so the caller can free it like a
    // finished one.
    if (FindPalette_nPaletteColours == 0) return;
    // An empty range keeps its first entry alone.
    if (nFirst < 0) nFirst = 0;
    // Both ends are forced into the table before any lookup: -5 to 300 becomes 0 to 255, and 10 to
    // 3 becomes 10 to 10.
    if (nFirst > FINDPALETTE_MAX_COLOURS - 1) nFirst = FINDPALETTE_MAX_COLOURS - 1;
    if (nLast > FINDPALETTE_MAX_COLOURS - 1) nLast = FINDPALETTE_MAX_COLOURS - 1;
    if (nLast < nFirst) nLast = nFirst;
    // -1 marks a bucket not looked up yet, which is why the type is signed and wider than a byte:
    // entries reach 255. The cache belongs to this call, because its answers hold only for this
    // palette and range.
    std::vector<int16> anCache(FINDPALETTE_BUCKETS, -1);
    int32 anError[4] = {0, 0, 0, 0};  // B, G, R, A, carried along the rows and on to the next
    // Indices are written as one run, row after row, with no padding at the end of a row.
    uint8* pnOut = ptNew->pxBitmap;
    for (int32 nY = 0; nY < ptImage->nHeight; nY++) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "\rRemapping ... (%d%%)", (int)(nY * 100 / ptImage->nHeight));
        for (int32 nX = 0; nX < ptImage->nWidth; nX++) {
            uint32 nPixel = GfxImage_GetPixelARGB(ptImage, nX, nY);
            uint32 nColour = nPixel;
            if (Zarvel_nDither) {
                nColour = 0;
                for (int c = 0; c < 4; c++) {
                    int32 nValue = (int32)((nPixel >> (8 * c)) & 255) + anError[c];
                    // The channel must be back in 0 to 255 before it is shifted into nColour, or
                    // its extra bits would spill into the neighbouring channels. A pixel value of
                    // 250 with 20 carried gives 270: 255 is used and 15 stays in the carry.
                    int32 nClamped = nValue < 0 ? 0 : nValue > 255 ? 255 : nValue;
                    anError[c] = nValue - nClamped;
                    nColour |= (uint32)nClamped << (8 * c);
                }
            }
            uint32 nBucket = FindPalette_Pack(nColour);
            // The first colour met in a bucket settles the entry for all later ones that pack
            // alike, even if one of those lies slightly nearer to another entry.
            if (anCache[nBucket] < 0) anCache[nBucket] = (int16)FindPalette_Nearest(nColour, nFirst, nLast);
            int32 nEntry = anCache[nBucket];
            *pnOut++ = (uint8)nEntry;
            if (Zarvel_nDither) {
                for (int c = 0; c < 4; c++)
                    anError[c] += (int32)((nPixel >> (8 * c)) & 255) -
                                  (int32)((FindPalette_anPalette[nEntry] >> (8 * c)) & 255);
            }
        }
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "\rRemapping ... done.\n");
}

/*
==============================================================================
PALETTE FILES AND THE ROM PALETTE BLOCK
==============================================================================
*/

static void FindPalette_PutHeader(std::vector<uint8>* ptOut, int32 nVersion) {
    uint8 anHeader[ZVFILE_HEADER_SIZE];
    ZvFile_PutHeader(anHeader, nVersion);
    ptOut->insert(ptOut->end(), anHeader, anHeader + ZVFILE_HEADER_SIZE);
}

// Writes all 256 entries whatever nColours is; the count is only checked. Returns the result of
// writing the target.
int WritePalette(const char* zFilename, int32 nColours) {
    QASSERT(nColours >= 1);
    QASSERT(nColours <= FINDPALETTE_MAX_COLOURS);
    std::vector<uint8> tOut;
    FindPalette_PutHeader(&tOut, ZVFILE_VERSION_PALETTE);
    // These two words follow the header, and the loader skips all of it as a fixed 16 bytes.
    // Changing what is written here moves the entries away from where they are read.
    Bytes_Append32(&tOut, 0);
    Bytes_Append32(&tOut, 3);
    for (uint32 nEntry : FindPalette_anPalette) Bytes_Append32(&tOut, nEntry);
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing palette '%s' ...", zFilename);
    int isWritten = ZvFile_WriteTarget(zFilename, tOut.data(), (int32)tOut.size(), "WritePalette");
    zvMessage(ZARVEL_LEVEL_PROGRESS, " done.\n");
    return isWritten;
}

// The 16-bit entry of a console palette.
static uint32 FindPalette_PSXEntry(const uint8* pnEntry, int32 nIndex, int32 isTransparency, int32 isSemiTransparency,
                                   int32 nTransparentColour) {
    // Cuts each channel to 5 bits with red lowest: 255, 128, 0 gives 31 + (16 << 5) = 0x21F.
    uint32 nEntry = (uint32)(pnEntry[0] >> 3) | (uint32)(pnEntry[1] >> 3) << 5 | (uint32)(pnEntry[2] >> 3) << 10;
    // Tested first, so with semi-transparency on, even the transparent index gets the top bit
    // instead of becoming 0.
    if (isSemiTransparency) return nEntry | 0x8000;
    if (isTransparency && nIndex == nTransparentColour) return 0;
    // The PlayStation treats a 16-bit value of 0 as fully transparent. A dark colour such as 7, 7,
    // 7 also shifts down to 0, so it is written as 0x8000 to stay visible.
    return nEntry == 0 ? 0x8000 : nEntry;
}

// Appends the block to ptOut, which may already hold data, with a layout chosen by the output
// mode. The header and two words go in before the modes are checked, so they remain in ptOut even
// when the result is 0.
int WriteROMPalette(std::vector<uint8>* ptOut, const GfxImage* ptImage, int32 nConversionMode, int32 isTransparency,
                    int32 isSemiTransparency, int32 nTransparentColour) {
    FindPalette_PutHeader(ptOut, ZVFILE_VERSION_PALETTE);
    Bytes_Append32(ptOut, 0);
    Bytes_Append32(ptOut, (uint32)nConversionMode);
    // An image without a palette (a failed paletted conversion) gives black entries.
    static const uint8 anBlack[GFXIMAGE_PALETTE_SIZE] = {};
    const uint8* pnPalette = ptImage && ptImage->pxPalette ? ptImage->pxPalette : anBlack;
    bool isPaletteMode = nConversionMode == ZARVEL_FORMAT_PALETTE4 || nConversionMode == ZARVEL_FORMAT_PALETTE8;
    switch (Zarvel_nOutputMode) {
        case ZARVEL_PLATFORM_PC_GLIDE:
            // Leaving the switch by break leads to the conversion mode error below; the successful
            // cases return on their own.
            if (!isPaletteMode) break;
            for (int32 i = 0; i < 256; i++) {
                const uint8* pn = pnPalette + i * 4;
                // One 32-bit word per entry, made from the R, G and B bytes; the alpha byte is not
                // used. All 256 entries are written for 4-bit palettes too.
                Bytes_Append32(ptOut, Bytes_GetBE24(pn));
            }
            return 1;
        case ZARVEL_PLATFORM_DREAMCAST:
            // Takes the module's current palette, not the image's, so a preceding pick or load
            // decides the colours. A mode without a palette gets the header part alone and still
            // succeeds.
            if (isPaletteMode)
                for (uint32 nEntry : FindPalette_anPalette) Bytes_Append32(ptOut, nEntry);
            return 1;
        case ZARVEL_PLATFORM_PSX:
            if (!isPaletteMode) break;
            // A 4-bit palette takes 16 entries of 2 bytes, 32 bytes in all; an 8-bit one takes
            // 512.
            for (int32 i = 0; i < (nConversionMode == ZARVEL_FORMAT_PALETTE4 ? 16 : 256); i++) {
                uint32 nEntry =
                    FindPalette_PSXEntry(pnPalette + i * 4, i, isTransparency, isSemiTransparency, nTransparentColour);
                Bytes_Append16(ptOut, nEntry);
            }
            return 1;
        default: zvError("WriteROMPalette(): Unknown or unsupported output mode."); return 0;
    }
    zvError("WriteROMPalette(): Illegal conversion mode.");
    return 0;
}

// Loads a palette file into entries nFirst to 255 of the current palette.
static bool FindPalette_LoadPaletteFile(const char* zFilename, int32 nFirst) {
    int32 nSize = 0;
    void* pxFile = ZvFile_WaitLoad(zFilename, &nSize);
    if (!pxFile) {
        zvError("LoadPalette(): File not found: '%s'.", zFilename);
        return false;
    }
    // The header of version 3, and the 256 entries it promises really there.
    bool isPalette = ZvFile_GetHeaderVersion(pxFile, nSize) == ZVFILE_VERSION_PALETTE && nSize >= FINDPALETTE_FILE_SIZE;
    if (isPalette) {
        const uint8* pnEntries = static_cast<const uint8*>(pxFile) + 16;
        // File entry i goes to palette entry i, without shifting. With nFirst 16 the entries 0 to
        // 15 keep their colours and 16 to 255 are replaced; with nFirst 256 none are read. A file
        // that fails the check leaves the palette untouched.
        for (int32 i = nFirst; i < FINDPALETTE_MAX_COLOURS; i++) {
            const uint8* pn = pnEntries + i * 4;
            FindPalette_anPalette[i] = Bytes_Get32(pn);
        }
        // The number of colours once picked is not read back, so a loaded palette counts as full
        // and later remaps may use all 256 entries by default.
        FindPalette_nPaletteColours = FINDPALETTE_MAX_COLOURS;
        zvMessage(ZARVEL_LEVEL_PROGRESS, "Palette '%s' loaded.\n", zFilename);
    } else {
        zvError("LoadPalette(): Unrecognized palette format in file '%s'.", zFilename);
    }
    File_Free(pxFile);
    return isPalette;
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

// A colour count the picking accepts: 1 to 256. Larger counts are refused like smaller ones.
static bool FindPalette_IsColourCount(int32 nColours) { return nColours >= 1 && nColours <= FINDPALETTE_MAX_COLOURS; }

// Loads, remaps onto nFirst..nLast and writes; zCommand names the command in the load error.
static void FindPalette_RemapAndWrite(const char* zSource, const char* zTarget, int32 nFirst, int32 nLast,
                                      const char* zCommand, bool isCountColours, int32 nColours) {
    GfxImage tImage;
    if (!GfxImage_LoadWithAlpha(&tImage, zSource)) {
        zvError("%s(): Failed to load image: '%s'", zCommand, zSource);
        return;
    }
    // Picking adds this image to the existing histogram, so the caller resets it beforehand.
    // Otherwise an existing palette is required, and the image loaded above must be freed before
    // leaving.
    if (isCountColours) {
        FindPalette_AddImage(&tImage);
        FindPalette_PickPalette(nColours);
    } else if (FindPalette_nPaletteColours == 0) {
        zvError("RemapImage(): No palette loaded.");
        GfxImage_Free(&tImage);
        return;
    }
    GfxImage tNew;
    FindPalette_RemapImage(&tNew, &tImage, nFirst, nLast);
    ZvTga_Write(zTarget, &tNew);
    GfxImage_Free(&tNew);
    GfxImage_Free(&tImage);
}

// Reads the source and target arguments and makes their paths; false (reported) when a path
// does not fit, or when the target is up to date (reported at its level).
static bool FindPalette_GetPaths(ScriptArgList* ptArgList, char* zSource, char* zTarget) {
    // On success both buffers, each ZVFILE_PATH_SIZE long, hold the finished paths. Callers treat
    // false as nothing left to do and add no message of their own.
    if (!Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) return false;
    if (ZvFile_IsUpToDate(zSource, zTarget)) {
        zvMessage(ZARVEL_LEVEL_UPTODATE, "File '%s' is up-to-date.\n", zTarget);
        return false;
    }
    return true;
}

static ScriptValue* FindPalette_ReduceColours(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    if (Script_GetNumberOfArguments(ptArgList) < 2) {
        zvError("ReduceColours(): Too few arguments.");
        return ptResult;
    }
    // The count is optional and defaults to a full palette of 256.
    int32 nColours = Script_IsArgumentValid(ptArgList, 2) ? Script_GetIntArg(ptArgList, 2) : 256;
    if (!FindPalette_IsColourCount(nColours)) {
        zvError("ReduceColours(): Unable to reduce an image to %d colours!", (int)nColours);
        return ptResult;
    }
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (!FindPalette_GetPaths(ptArgList, zSource, zTarget)) return ptResult;
    // Comes after the argument and date checks, so a refused call or an up-to-date target leaves
    // the histogram and the transparency setting as they were.
    FindPalette_ResetHistogram();
    // Transparency stays off for the rest of the run: later commands of the script see it off.
    Zarvel_nTransparency = 0;
    // The last entry is nColours - 1 because the range is inclusive. It keeps pixels off the
    // filler entries behind the picked ones.
    FindPalette_RemapAndWrite(zSource, zTarget, 0, nColours - 1, "ReduceColours", true, nColours);
    return ptResult;
}

static ScriptValue* FindPalette_RemapImageCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    int32 nCount = FindPalette_nPaletteColours;
    int32 nFirst = 0, nLast = nCount - 1;
    // The upper limit is nCount itself, not nCount - 1, because the third argument is an end that
    // is not included. With 16 colours, arguments 4 and 8 select entries 4 to 7, and an end of 16
    // reaches entry 15.
    auto Clamp = [nCount](int32 n) { return n < 0 ? 0 : n > nCount ? nCount : n; };
    if (Script_IsArgumentValid(ptArgList, 2)) nFirst = Clamp(Script_GetIntArg(ptArgList, 2));
    if (Script_IsArgumentValid(ptArgList, 3)) nLast = Clamp(Script_GetIntArg(ptArgList, 3)) - 1;
    // Only the end is reset: with 16 colours, arguments 8 and 4 give 8 to 15. With no palette
    // loaded this branch is taken as well, and the helper then reports the missing palette.
    if (nLast < nFirst) {
        zvMessage(ZARVEL_LEVEL_ALWAYS, "RemapImage(): Cannot remap to negative range. Using default.");
        nLast = nCount - 1;
    }
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (!FindPalette_GetPaths(ptArgList, zSource, zTarget)) return ptResult;
    FindPalette_RemapAndWrite(zSource, zTarget, nFirst, nLast, "RemapImage", false, 0);
    return ptResult;
}

static ScriptValue* FindPalette_BeginPalette(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    if (FindPalette_isDefining) {
        zvError("BeginPalette(): Palettes can not be recursively defined.");
        return ptResult;
    }
    // Runs before the file name is checked, so a call without a name also clears the histogram and
    // turns transparency off.
    FindPalette_ResetHistogram();
    Zarvel_nTransparency = 0;
    if (!Script_IsArgumentValid(ptArgList, 0)) {
        zvError("BeginPalette(): Must have a filename for the palette.");
        return ptResult;
    }
    char zName[ZVFILE_PATH_SIZE];
    Zarvel_GetNameArg(ptArgList, 0, zName, sizeof(zName));
    // An empty name is allowed and means that the palette is kept in memory only. A path that
    // cannot be made leaves no definition open.
    if (zName[0] && !ZvFile_MakeOutputPath(zName)) return ptResult;
    memcpy(FindPalette_zPaletteFile, zName, sizeof(zName));
    FindPalette_tImageList.clear();
    FindPalette_isDefining = 1;
    // The definition is already open here, so a refused count does not cancel it. Without a valid
    // count, the one from an earlier definition still applies.
    if (Script_IsArgumentValid(ptArgList, 1)) {
        int32 nColours = Script_GetIntArg(ptArgList, 1);
        if (!FindPalette_IsColourCount(nColours)) {
            zvError("BeginPalette(): Unable to reduce an image to %d colours!", (int)nColours);
        } else {
            FindPalette_nDefinitionColours = nColours;
        }
    }
    return ptResult;
}

// Only notes the path after checking that the file can be opened; decoding waits for EndPalette. A
// missing image is reported and left out, and the definition stays open.
static void FindPalette_AddPaletteImage(const char* zArgument) {
    if (!FindPalette_isDefining) {
        zvError("AddPaletteImage(): No palette declared.");
        return;
    }
    char zName[ZVFILE_PATH_SIZE];
    snprintf(zName, sizeof(zName), "%s", zArgument);
    if (!ZvFile_MakeInputPath(zName)) return;
    if (!ZvFile_WaitOpen(zName)) {
        zvError("AddPaletteImage(): File not found: %s", zName);
        return;
    }
    FindPalette_tImageList.push_back(zName);
}

static ScriptValue* FindPalette_EndPalette(ScriptValue* ptResult, void*, ScriptArgList*) {
    ScriptValue_SetInt(ptResult, 0);
    if (!FindPalette_isDefining) {
        zvError("EndPalette(): No palette declared.");
        return ptResult;
    }
    const char* zFile = FindPalette_zPaletteFile;
    // Without a file name the palette is always computed. With one, it is computed only if images
    // were listed and the file is out of date against the first of them; changes to later images
    // do not count. A named palette without images is thus read from its file.
    bool isMade = !zFile[0] ||
                  (!FindPalette_tImageList.empty() && !ZvFile_IsUpToDate(FindPalette_tImageList[0].c_str(), zFile));
    if (isMade) {
        for (const std::string& zImage : FindPalette_tImageList) {
            GfxImage tImage;
            if (!GfxImage_LoadWithAlpha(&tImage, zImage.c_str())) {
                zvError("EndPalette(): Failed to load image: '%s'.", zImage.c_str());
                // An image that fails to load is skipped, and the palette is picked from the
                // others.
                continue;
            }
            FindPalette_AddImage(&tImage);
            GfxImage_Free(&tImage);
        }
    }
    // The definition is closed before anything below can return early, so a failed load or a
    // missing count does not block the next BeginPalette.
    FindPalette_tImageList.clear();
    FindPalette_isDefining = 0;
    if (!isMade) {
        if (FindPalette_LoadPaletteFile(zFile, 0)) zvMessage(ZARVEL_LEVEL_UPTODATE, "File '%s' is up-to-date.\n", zFile);
        return ptResult;
    }
    // A definition that never got a colour count has nothing to pick.
    if (!FindPalette_IsColourCount(FindPalette_nDefinitionColours)) {
        zvError("EndPalette(): No colour count given for the palette.");
        return ptResult;
    }
    FindPalette_PickPalette(FindPalette_nDefinitionColours);
    if (zFile[0]) WritePalette(zFile, FindPalette_nDefinitionColours);
    return ptResult;
}

static ScriptValue* FindPalette_LoadPalette(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    char zName[ZVFILE_PATH_SIZE];
    Zarvel_GetNameArg(ptArgList, 0, zName, sizeof(zName));
    int32 nFirst = Script_IsArgumentValid(ptArgList, 1) ? Script_GetIntArg(ptArgList, 1) : 0;
    // 256 is accepted as well as 0 to 255: it replaces no entry, but a valid file still sets the
    // palette count to 256.
    if (nFirst < 0 || nFirst > FINDPALETTE_MAX_COLOURS) {
        zvError("LoadPalette(): First entry %d is outside 0 to 256.", (int)nFirst);
        return ptResult;
    }
    if (ZvFile_MakeInputPath(zName)) FindPalette_LoadPaletteFile(zName, nFirst);
    return ptResult;
}

// Writes the ROM palette block of a paletted image alone.
static void MakeCLUT(const char* zSource, const char* zTarget, int32 nConversionMode, int32 isTransparency,
                     int32 isSemiTransparency, int32 nTransparentColour) {
    if (ZvFile_IsUpToDate(zSource, zTarget)) {
        zvMessage(ZARVEL_LEVEL_UPTODATE, "File '%s' is up-to-date.\n", zTarget);
        return;
    }
    // The target is opened before the image is loaded, so every way out from here has to close it,
    // passing 0 when nothing was written.
    ZvTarget tTarget;
    if (!ZvFile_OpenTarget(&tTarget, zTarget)) {
        zvError("MakeCLUT(): Failed to open file '%s' for writing.", zTarget);
        return;
    }
    GfxImage tImage;
    if (!GfxImage_LoadWithAlpha(&tImage, zSource)) {
        zvError("MakeCLUT(): Failed to load image: '%s'.", zSource);
        ZvFile_CloseTarget(&tTarget, 0);
        return;
    }
    std::vector<uint8> tOut;
    bool isWritten = false;
    // Other image types are refused because the block is built from the image's own 8-bit palette
    // in most layouts.
    if (tImage.nType == ZARVEL_IMGTYPE_PALETTE8) {
        WriteROMPalette(&tOut, &tImage, nConversionMode, isTransparency, isSemiTransparency, nTransparentColour);
        isWritten = File_Write(tTarget.ptFile, tOut.data(), (int32)tOut.size()) == 1;
    } else {
        zvError("MakeCLUT(): Image '%s' is of unsupported type.", zSource);
    }
    GfxImage_Free(&tImage);
    // The close result matters only after a successful write; otherwise an image of the wrong type
    // would be reported a second time.
    if (!ZvFile_CloseTarget(&tTarget, isWritten) && isWritten) zvError("Failed to write file '%s'.", zTarget);
}

static ScriptValue* FindPalette_MakePalette(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (!Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) return ptResult;
    // Conversion mode and transparency are read from the global settings at the moment of the
    // call, so script commands that change them must come first.
    MakeCLUT(zSource, zTarget, Zarvel_nConversionMode, Zarvel_nTransparency, Zarvel_nSemiTransparency,
             Zarvel_nTransparentColour);
    return ptResult;
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void FindPalette_Register(void) {
    // Puts palette and definition back to their start values, so nothing from an earlier
    // registration carries over. The four functions registered with -1 test their optional
    // arguments themselves with Script_IsArgumentValid.
    memset(FindPalette_anPalette, 0, sizeof(FindPalette_anPalette));
    FindPalette_nPaletteColours = 0;
    FindPalette_nTotalColours = 0;
    FindPalette_nPixelsCounted = 0;
    FindPalette_isDefining = 0;
    FindPalette_zPaletteFile[0] = 0;
    FindPalette_nDefinitionColours = 0;
    FindPalette_tImageList.clear();
    Script_RegisterFunction("ReduceColours", FindPalette_ReduceColours, nullptr, -1);
    Script_RegisterFunction("BeginPalette", FindPalette_BeginPalette, nullptr, -1);
    Script_RegisterFunction("LoadPalette", FindPalette_LoadPalette, nullptr, -1);
    Script_RegisterFunction("RemapImage", FindPalette_RemapImageCommand, nullptr, -1);
    Zarvel_RegisterNameCommand("AddPaletteImage", FindPalette_AddPaletteImage);
    Script_RegisterFunction("EndPalette", FindPalette_EndPalette, nullptr, 0);
    Script_RegisterFunction("MakePalette", FindPalette_MakePalette, nullptr, 2);
}

// Swapping with an empty vector releases the memory, which clear() need not do. Empty buckets also
// make the next count or pick start with a fresh reset.
void FindPalette_Exit(void) {
    // The histogram's 8 MB go back at the library's end.
    std::vector<uint32>().swap(FindPalette_anColourCount);
    std::vector<uint32>().swap(FindPalette_anColour);
    FindPalette_tImageList.clear();
}
