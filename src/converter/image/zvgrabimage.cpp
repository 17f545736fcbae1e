// Image grabbing, tile comparison and the sprite file writer (animations, pictures). The
// writer's offsets are computed from the converted frames before anything is written, and
// the file goes through a temporary name, so a failed conversion never leaves a half file.
#include "converter/image/zvgrabimage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "converter/image/zvfindpalette.h"
#include "converter/texture/zvdreamcast.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter/zvwriter.h"
#include "script/script.h"

// These four sizes must match the bytes that GrabImage_CreateAnim really puts, since it computes
// every offset from them before writing. Here the fields after the common file header take 44 of
// the 52 bytes.
#define GRABIMAGE_HEADER_SIZE 52
// One frame record: two 32-bit values, four 16-bit values, 12 zero bytes and the 32-bit flags, 4 +
// 4 + 8 + 12 + 4 = 32.
#define GRABIMAGE_FRAME_SIZE 32
#define GRABIMAGE_TABLE_HEADER_SIZE 24
// One table entry: three 32-bit values and two 16-bit values, 12 + 4 = 16.
#define GRABIMAGE_ENTRY_SIZE 16

/*
==============================================================================
GRABBING
==============================================================================
*/

int GrabImage_Prepare(GrabImageRecord* ptRecord) {
    // The rectangle is taken over without clipping, so it may still reach past the image; the
    // later steps have to allow for that.
    ptRecord->tSourceRect = ptRecord->tDestRect;
    return 1;
}

// Fills a MakeTextureContext from the record, the image and the current settings, then lets the
// converter of the output platform fill tConvTexture. The settings are read at call time, so a
// caller that needs other values must set them first.
int GrabImage(GrabImageRecord* ptRecord) {
    QASSERT(ptRecord);
    QASSERT(ptRecord->ptImage);
    const GfxImage* ptImage = ptRecord->ptImage;
    ConvTexture* ptTexture = &ptRecord->tConvTexture;
    // The old texture is cleared, not freed: a record that still owns pixel data must release it
    // before it is grabbed again.
    memset(ptTexture, 0, sizeof(*ptTexture));
    const GrabRect& tRect = ptRecord->tSourceRect;
    int32 nWidth = tRect.nRight - tRect.nLeft, nHeight = tRect.nBottom - tRect.nTop;
    // The cleared texture is the whole result here: no data, all sizes 0, and a graphic type of 0
    // instead of the conversion mode.
    if (nWidth <= 0 || nHeight <= 0) return 1;
    MakeTextureContext tContext = {};
    tContext.ptConvTexture = ptTexture;
    tContext.pxBitmap = ptImage->pxBitmap;
    tContext.pxAlpha = ptImage->pxAlpha;
    tContext.pxPalette = ptImage->pxPalette;
    tContext.nX = tRect.nLeft;
    tContext.nY = tRect.nTop;
    tContext.nWidth = nWidth;
    tContext.nHeight = nHeight;
    tContext.nImageWidth = ptImage->nWidth;
    tContext.nImageHeight = ptImage->nHeight;
    tContext.nAutoMipMap = Zarvel_nAutoMipMap;
    tContext.nOne = 1;
    tContext.nDither = Zarvel_nDither;
    // An image that brings its own alpha forces transparency on, whatever the setting says.
    tContext.isTransparency = ptImage->isAlphaFromImage ? 1 : Zarvel_nTransparency;
    tContext.isSemiTransparency = Zarvel_nSemiTransparency;
    tContext.nTransparentColour = Zarvel_nTransparentColour;
    tContext.nImageType = ptImage->nType;
    tContext.eConversionMode = Zarvel_nConversionMode;

    // Transparent when the image marks transparency, else when a pixel inside the image is not
    // fully opaque.
    int32 isTransparent = tContext.isTransparency;
    if (!isTransparent) {
        // The top left corner must lie inside the image; only the right and bottom edges may reach
        // past it.
        QASSERT(tRect.nLeft < ptImage->nWidth);
        QASSERT(tRect.nTop < ptImage->nHeight);
        // The scan stops at the image's edge, because pxAlpha has no values beyond it. With an
        // image 100 pixels wide and a rectangle from 64 to 128, columns 64 to 99 are looked at,
        // and the missing 28 do not count as transparent.
        for (int32 nY = tRect.nTop; nY < tRect.nBottom && nY < ptImage->nHeight && !isTransparent; nY++)
            for (int32 nX = tRect.nLeft; nX < tRect.nRight && nX < ptImage->nWidth; nX++)
                if (nX >= 0 && nY >= 0 && ptImage->pxAlpha[(size_t)nY * ptImage->nWidth + nX] != 255) {
                    isTransparent = 1;
                    // This leaves the row only; the test of isTransparent in the outer loop ends
                    // the scan.
                    break;
                }
    }
    ptTexture->nGraphicType = Zarvel_nConversionMode;
    ptTexture->isTransparent = isTransparent;
    ptTexture->nWidth = nWidth;
    ptTexture->nHeight = nHeight;
    switch (Zarvel_nOutputMode) {
        case ZARVEL_PLATFORM_PC_GLIDE:
        case ZARVEL_PLATFORM_PC_SOFTWARE: return PC_MakeTexture(&tContext);
        case ZARVEL_PLATFORM_DREAMCAST: return Dreamcast_MakeTexture(&tContext);
        case ZARVEL_PLATFORM_PSX: zvError("GrabImage(): PSX output not implemented."); return 0;
        case ZARVEL_PLATFORM_N64: zvError("GrabImage(): N64 output not implemented."); return 0;
        default:
            zvError("GrabImage(): Unknown or unsupported output mode: %d.", (int)Zarvel_nOutputMode);
            return 0;
    }
}

// Copies raw pixels, clipping each one on both sides. The size of the area comes from the source's
// rectangle alone; of the destination's rectangle only the left and top are used. Palettes are not
// touched, so copied palette indices take their colours from the destination image's palette.
void zvCopyGrabImage(GrabImageRecord* ptDestination, const GrabImageRecord* ptSource) {
    GfxImage* ptTo = ptDestination->ptImage;
    const GfxImage* ptFrom = ptSource->ptImage;
    QASSERT(ptTo && ptFrom);
    // Pixels are copied byte for byte with one pixel size for both images, so differing types
    // would misplace and misread them.
    QASSERT(ptDestination->ptImage->nType == ptSource->ptImage->nType);
    QASSERT(ptTo->pxBitmap && ptFrom->pxBitmap && ptTo->pxAlpha && ptFrom->pxAlpha);
    int32 nBytes;
    switch (ptFrom->nType) {
        case ZARVEL_IMGTYPE_RGB24: nBytes = 3; break;
        case ZARVEL_IMGTYPE_PALETTE8: nBytes = 1; break;
        case ZARVEL_IMGTYPE_RGB16: nBytes = 2; break;
        // This call must not return, since nBytes has no value on this path.
        default: Error_FatalExit("zvCopyGrabImage() : Unknown image type.");
    }
    const GrabRect& tFrom = ptSource->tSourceRect;
    int32 nToX = ptDestination->tSourceRect.nLeft, nToY = ptDestination->tSourceRect.nTop;
    for (int32 nY = tFrom.nTop; nY < tFrom.nBottom; nY++) {
        for (int32 nX = tFrom.nLeft; nX < tFrom.nRight; nX++) {
            // The offset within the source rectangle is kept: with a source left of 10 and a
            // destination left of 40, column 12 goes to column 42.
            int32 nDX = nToX + nX - tFrom.nLeft, nDY = nToY + nY - tFrom.nTop;
            // Pixels of either side outside its image are not copied.
            if (nX < 0 || nY < 0 || nX >= ptFrom->nWidth || nY >= ptFrom->nHeight) continue;
            if (nDX < 0 || nDY < 0 || nDX >= ptTo->nWidth || nDY >= ptTo->nHeight) continue;
            size_t nFrom = (size_t)nY * ptFrom->nWidth + nX, nTo = (size_t)nDY * ptTo->nWidth + nDX;
            memcpy(ptTo->pxBitmap + nTo * nBytes, ptFrom->pxBitmap + nFrom * nBytes, (size_t)nBytes);
            ptTo->pxAlpha[nTo] = ptFrom->pxAlpha[nFrom];
        }
    }
}

/*
==============================================================================
TILE COMPARISON
==============================================================================
*/

// Element nCol of row nRow: a byte, or a 16-bit value.
static uint32 TileCompare_Get(const ConvTexture* ptTexture, int32 nRow, int32 nCol, int32 nUnit) {
    // nPitch is the length of a row in bytes, while nCol counts elements, so only the column is
    // scaled by nUnit.
    const uint8* pn = ptTexture->pxData + (size_t)nRow * ptTexture->nPitch + (size_t)nCol * nUnit;
    return nUnit == 2 ? Bytes_Get16(pn) : pn[0];
}

// Tests four relations in one pass: each starts as true and is dropped at the first element that
// contradicts it. The sprite writer uses only bit 1 of the result.
int32 TileCompare_IsEqual(const ConvTexture* ptFirst, const ConvTexture* ptSecond, int32 nConversionMode) {
    // With the check off no two tiles are equal, so the sprite writer stores every record as its
    // own frame.
    if (!Zarvel_nEqualTileCheck) return 0;
    // Equal sizes and pitch let one set of row and column numbers index both textures without
    // leaving either one's data.
    if (ptFirst->nUsedWidth != ptSecond->nUsedWidth || ptFirst->nUsedHeight != ptSecond->nUsedHeight ||
        ptFirst->nPitch != ptSecond->nPitch || ptFirst->nDataSize != ptSecond->nDataSize)
        return 0;
    int32 nUnit;
    switch (nConversionMode) {
        case ZARVEL_FORMAT_PALETTE4:
        case ZARVEL_FORMAT_PALETTE8: nUnit = 1; break;
        case ZARVEL_FORMAT_ARGB1555: nUnit = 2; break;
        default: return 0;
    }
    int32 nRows = ptFirst->nUsedHeight;
    // Columns are counted from the pitch, not the width, so whatever fills the rest of a row is
    // compared too. A pitch of 128 bytes gives 64 columns in ARGB1555 and 128 in the paletted
    // modes.
    int32 nColumns = ptFirst->nPitch / nUnit;
    // Rows past the data (an odd-width Palette4 texture) are not compared.
    if (ptFirst->nPitch > 0 && (int64)nRows * ptFirst->nPitch > ptFirst->nDataSize) nRows = ptFirst->nDataSize / ptFirst->nPitch;
    // Missing data is a mismatch only when there is something to compare. Two empty textures skip
    // the loops and come out as identical.
    if (nColumns > 0 && nRows > 0 && (!ptFirst->pxData || !ptSecond->pxData)) return 0;
    bool isSame = true, isMirrored = true, isFlipped = true, isTurned = true;
    for (int32 nRow = 0; nRow < nRows; nRow++) {
        for (int32 nCol = 0; nCol < nColumns; nCol++) {
            uint32 nA = TileCompare_Get(ptFirst, nRow, nCol, nUnit);
            // With 4 rows of 8 columns, element (row 0, column 0) of the first texture is held
            // against (0, 7) for mirrored, (3, 0) for flipped and (3, 7) for turned.
            uint32 nMirror = TileCompare_Get(ptSecond, nRow, nColumns - 1 - nCol, nUnit);
            uint32 nTurn = TileCompare_Get(ptSecond, nRows - 1 - nRow, nColumns - 1 - nCol, nUnit);
            // Two 4-bit pixels a byte: a mirrored byte has its halves swapped.
            if (nConversionMode == ZARVEL_FORMAT_PALETTE4) {
                // For example 0x1A becomes 0xA1; the mask drops the bits that the left shift
                // pushes above the byte. The flipped comparison needs no swap, since it keeps the
                // order within a row.
                nMirror = (nMirror >> 4 | nMirror << 4) & 255;
                nTurn = (nTurn >> 4 | nTurn << 4) & 255;
            }
            isSame = isSame && nA == TileCompare_Get(ptSecond, nRow, nCol, nUnit);
            isMirrored = isMirrored && nA == nMirror;
            isFlipped = isFlipped && nA == TileCompare_Get(ptSecond, nRows - 1 - nRow, nCol, nUnit);
            isTurned = isTurned && nA == nTurn;
            // Once all four relations have failed no later element can restore one, so most
            // differing tiles are settled after a few elements.
            if (!isSame && !isMirrored && !isFlipped && !isTurned) return 0;
        }
    }
    int32 nResult = isSame ? 1 : 0;
    // Several bits can be set together: a tile of a single colour matches an equal one in all four
    // ways and gives 15.
    if (Zarvel_nFlipTileCheck) nResult |= (isMirrored ? 2 : 0) | (isFlipped ? 4 : 0) | (isTurned ? 8 : 0);
    return nResult;
}

/*
==============================================================================
SPRITE FILE WRITER
==============================================================================
*/

static void GrabImage_PutHeader(std::vector<uint8>* ptOut, int32 nVersion) {
    uint8 anHeader[ZVFILE_HEADER_SIZE];
    ZvFile_PutHeader(anHeader, nVersion);
    ptOut->insert(ptOut->end(), anHeader, anHeader + ZVFILE_HEADER_SIZE);
}

// Releases the converted pixels only; the images belong to the caller. Clearing the pointer keeps
// a record from pointing at freed memory.
static void GrabImage_FreeData(GrabImageRecord* ptRecords, int32 nCount) {
    for (int32 i = 0; i < nCount; i++) {
        Mem_Free(ptRecords[i].tConvTexture.pxData);
        ptRecords[i].tConvTexture.pxData = nullptr;
    }
}

// Works in passes: convert all records, find duplicates, number the stored frames, compute the
// offsets, then build the whole file in memory and write it. The records' images must stay loaded
// until it returns, because the palette block is read from one of them at the end.
int GrabImage_CreateAnim(GrabImageRecord* ptRecords, const GrabAnimProperties* ptProps, int32 nArraySize,
                         const char* zTarget) {
    // The table header stores width and height while the entries are written from nArraySize, so
    // the two must describe the same number of entries.
    QCHECK(ptProps->nWidth * ptProps->nHeight == nArraySize, "ptProps->nWidth * ptProps->nHeight == nArraySize");
    QCHECK(nArraySize >= 1 && nArraySize <= GRABIMAGE_MAX_FRAMES, "Sprite file record count out of range.");
    int32 nMaxWidth = 0, nMaxHeight = 0;
    for (int32 i = 0; i < nArraySize; i++) {
        GrabImage_Prepare(&ptRecords[i]);
        GrabImage(&ptRecords[i]);
        if (ptRecords[i].tConvTexture.nUsedWidth > nMaxWidth) nMaxWidth = ptRecords[i].tConvTexture.nUsedWidth;
        if (ptRecords[i].tConvTexture.nUsedHeight > nMaxHeight) nMaxHeight = ptRecords[i].tConvTexture.nUsedHeight;
    }
    // Each record that equals an earlier stored one shows that one; the others are stored in order.
    std::vector<int32> anDuplicateOf((size_t)nArraySize, -1);
    // Each record not yet marked claims all later equals. Marked records are skipped on both
    // sides, so an entry points straight at a stored record and never at another duplicate.
    // Records A B A A B give -1, -1, 0, 0, 1.
    for (int32 i = 0; i < nArraySize; i++) {
        if (anDuplicateOf[i] >= 0) continue;
        for (int32 j = i + 1; j < nArraySize; j++) {
            if (anDuplicateOf[j] >= 0) continue;
            // Only exact equality counts. A table entry is written without any mirror or flip
            // mark, so a mirrored tile has to be stored as a frame of its own.
            if (TileCompare_IsEqual(&ptRecords[i].tConvTexture, &ptRecords[j].tConvTexture, Zarvel_nConversionMode) & 1)
                anDuplicateOf[j] = i;
        }
    }
    std::vector<int32> anStored;
    for (int32 i = 0; i < nArraySize; i++) {
        if (anDuplicateOf[i] < 0) {
            ptRecords[i].nUniqueFrame = (int32)anStored.size();
            anStored.push_back(i);
        } else {
            // The record pointed at has a lower index, so its number is already set. A B A A B
            // gets the numbers 0, 1, 0, 0, 1, with records 0 and 1 stored.
            ptRecords[i].nUniqueFrame = ptRecords[anDuplicateOf[i]].nUniqueFrame;
        }
    }
    int32 nFrames = (int32)anStored.size();
    // A frame record keeps pitch and sizes in 16 bits: a larger frame cannot be stored.
    for (int32 i : anStored) {
        const ConvTexture& tTexture = ptRecords[i].tConvTexture;
        if (tTexture.nPitch <= 0xFFFF && tTexture.nUsedWidth <= 0xFFFF && tTexture.nUsedHeight <= 0xFFFF) continue;
        zvError("CreateAnim(): A frame of %dx%d pixels is too large for file '%s'.", (int)tTexture.nUsedWidth,
                (int)tTexture.nUsedHeight, zTarget);
        // This exit comes before anything is written, but every record has been converted by now,
        // so all of them are freed, duplicates included.
        GrabImage_FreeData(ptRecords, nArraySize);
        return 0;
    }
    // Record 0 can never be a duplicate, so its type is also that of the first stored frame.
    int32 nGraphicType = ptRecords[0].tConvTexture.nGraphicType;
    QCHECK(nGraphicType >= 0, "nGraphicType >= 0");

    // The layout is header, frame records, pixel data, animation table, palette. Two stored frames
    // of 2048 bytes shown by 5 entries give a data offset of 52 + 64 = 116, a table offset of
    // 4212, a table size of 24 + 80 = 104 and a palette offset of 4316.
    uint32 nDataOffset = GRABIMAGE_HEADER_SIZE + GRABIMAGE_FRAME_SIZE * (uint32)nFrames;
    uint32 nTableOffset = nDataOffset;
    for (int32 i : anStored) nTableOffset += (uint32)ptRecords[i].tConvTexture.nDataSize;
    uint32 nTableSize = GRABIMAGE_TABLE_HEADER_SIZE + GRABIMAGE_ENTRY_SIZE * (uint32)nArraySize;
    bool isPalette = Zarvel_nIncludePalette && (Zarvel_nConversionMode == ZARVEL_FORMAT_PALETTE4 ||
                                                Zarvel_nConversionMode == ZARVEL_FORMAT_PALETTE8);
    // An offset of 0 stands for a file without a palette block; a real block can never start
    // there.
    uint32 nPaletteOffset = isPalette ? nTableOffset + nTableSize : 0;

    std::vector<uint8> tOut;
    GrabImage_PutHeader(&tOut, ZVFILE_VERSION_PICTURE);
    ZvWriter_Put32(&tOut, 0);
    ZvWriter_Put32(&tOut, 0);
    ZvWriter_Put16(&tOut, 0);
    ZvWriter_Put16(&tOut, (uint32)ptProps->nScaleFactor);
    ZvWriter_Put32(&tOut, 0);
    ZvWriter_Put32(&tOut, nPaletteOffset);
    ZvWriter_Put32(&tOut, nTableOffset);
    ZvWriter_Put32(&tOut, (uint32)nFrames);
    ZvWriter_Put32(&tOut, 0);
    ZvWriter_Put32(&tOut, (uint32)nMaxWidth);
    ZvWriter_Put32(&tOut, (uint32)nMaxHeight);
    ZvWriter_Put32(&tOut, (uint32)nGraphicType);
    // Runs through the pixel data in the order of anStored. The loop that appends the data must
    // use the same order, or the frame records would point at the wrong pixels.
    uint32 nOffset = nDataOffset;
    for (int32 nFrame = 0; nFrame < nFrames; nFrame++) {
        const GrabImageRecord& tRecord = ptRecords[anStored[nFrame]];
        const ConvTexture& tTexture = tRecord.tConvTexture;
        ZvWriter_Put32(&tOut, nOffset);
        ZvWriter_Put32(&tOut, (uint32)tTexture.nGraphicType);
        ZvWriter_Put16(&tOut, (uint32)tTexture.nPitch);
        ZvWriter_Put16(&tOut, (uint32)tTexture.nUsedWidth);
        ZvWriter_Put16(&tOut, (uint32)tTexture.nUsedHeight);
        ZvWriter_Put16(&tOut, (uint32)tRecord.nFrameValue);
        // Fills the record up to byte 28, so that the flags end it at the 32 bytes the offsets
        // count on.
        tOut.insert(tOut.end(), 12, 0);
        uint32 nFlags = 0;
        // The flags go by stored frames, not by table entries. A single stored frame is both first
        // and last and gets 0x6000000.
        if (ptProps->isSwap && nFrame == 0) nFlags |= GRABIMAGE_FLAG_SWAP_FIRST;
        if (ptProps->isSwap && nFrame == nFrames - 1) nFlags |= GRABIMAGE_FLAG_SWAP_LAST;
        ZvWriter_Put32(&tOut, nFlags);
        nOffset += (uint32)tTexture.nDataSize;
    }
    for (int32 i : anStored) {
        const ConvTexture& tTexture = ptRecords[i].tConvTexture;
        // An empty frame has no data pointer; it keeps its record, which then shares its offset
        // with the next frame.
        if (tTexture.nDataSize > 0) tOut.insert(tOut.end(), tTexture.pxData, tTexture.pxData + tTexture.nDataSize);
    }
    // The output has to be exactly nTableOffset bytes long at this point, as the file header
    // already names that place.
    GrabImage_PutHeader(&tOut, ZVFILE_VERSION_ANIMTABLE);
    ZvWriter_Put32(&tOut, ptProps->isPositions ? (uint32)ptProps->nImageWidth : 0);
    ZvWriter_Put32(&tOut, ptProps->isPositions ? (uint32)ptProps->nImageHeight : 0);
    ZvWriter_Put32(&tOut, (uint32)ptProps->nWidth);
    ZvWriter_Put32(&tOut, (uint32)ptProps->nHeight);
    for (int32 i = 0; i < nArraySize; i++) {
        ZvWriter_Put32(&tOut, 0);
        ZvWriter_Put32(&tOut, ptProps->isPositions ? (uint32)ptRecords[i].tSourceRect.nLeft : 0);
        ZvWriter_Put32(&tOut, ptProps->isPositions ? (uint32)ptRecords[i].tSourceRect.nTop : 0);
        // Frame numbers in the table start at 1, so stored frame 0 is written as 1. The largest,
        // 1024, fits the 16 bits easily.
        ZvWriter_Put16(&tOut, (uint32)ptRecords[i].nUniqueFrame + 1);
        ZvWriter_Put16(&tOut, 0);
    }
    // The file gets one palette block, taken from the first record's image. It must come last,
    // where nPaletteOffset points.
    if (isPalette)
        WriteROMPalette(&tOut, ptRecords[0].ptImage, Zarvel_nConversionMode, Zarvel_nTransparency,
                        Zarvel_nSemiTransparency, Zarvel_nTransparentColour);
    // The pixels have been copied into tOut, so they can go before the file is written, and they
    // are freed whether or not the writing succeeds.
    GrabImage_FreeData(ptRecords, nArraySize);
    return ZvFile_WriteTarget(zTarget, tOut.data(), (int32)tOut.size(), "CreateAnim");
}

/*
==============================================================================
ANIMATION COMMANDS
==============================================================================
*/

struct GrabAnimFrame {
    std::string zName;
    // Goes through nFrameValue into a 16-bit field of the frame record.
    int32 nTime;
};

// The one animation definition of the library.
static int GrabImage_isAnimOpen;
// The finished output path, already passed through ZvFile_MakeOutputPath by the command that set
// it.
static char GrabImage_zAnimFile[ZVFILE_PATH_SIZE];
static int GrabImage_isAnimSwap;
static std::vector<GrabAnimFrame> GrabImage_tFrames;

// Loads every frame and writes the sprite file of the definition.
static void GrabImage_CreateROMAnim(void) {
    const char* zTarget = GrabImage_zAnimFile;
    bool isUpToDate = true;
    // One frame newer than the target is enough to rebuild the whole file, so every frame is
    // checked against it.
    for (const GrabAnimFrame& tFrame : GrabImage_tFrames)
        if (!ZvFile_IsUpToDate(tFrame.zName.c_str(), zTarget)) isUpToDate = false;
    if (isUpToDate) {
        zvMessage(ZARVEL_LEVEL_UPTODATE, "File '%s' is up-to-date.\n", zTarget);
        return;
    }
    int32 nFrames = (int32)GrabImage_tFrames.size();
    // Sized once and not changed afterwards, because the records hold pointers to its elements.
    std::vector<GfxImage> atImage((size_t)nFrames);
    for (int32 i = 0; i < nFrames; i++) {
        if (GfxImage_LoadWithAlpha(&atImage[i], GrabImage_tFrames[i].zName.c_str())) continue;
        zvError("CreateROMAnim(): Failed to load animation frame: '%s'.", GrabImage_tFrames[i].zName.c_str());
        // Frees only the images before the one that failed to load.
        for (int32 j = 0; j < i; j++) GfxImage_Free(&atImage[j]);
        return;
    }
    std::vector<GrabImageRecord> atRecord((size_t)nFrames);
    memset(atRecord.data(), 0, sizeof(GrabImageRecord) * (size_t)nFrames);
    for (int32 i = 0; i < nFrames; i++) {
        atRecord[i].ptImage = &atImage[i];
        // The whole image: right and bottom are exclusive, so they equal its width and height.
        atRecord[i].tDestRect = {0, 0, atImage[i].nWidth, atImage[i].nHeight};
        atRecord[i].nFrameValue = GrabImage_tFrames[i].nTime;
    }
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing animation: '%s' ...", zTarget);
    // GrabImage reads the mipmap setting for each frame, so it is switched off around the writer
    // and must be restored by the matching pop below.
    Zarvel_PushAutoMipMap(0);
    // An animation is one row of nFrames entries without positions, which makes the product the
    // writer checks equal to nFrames.
    GrabAnimProperties tProps = {Zarvel_nTextureScaleFactor, 0, 0, 0, nFrames, 1, GrabImage_isAnimSwap};
    GrabImage_CreateAnim(atRecord.data(), &tProps, nFrames, zTarget);
    for (GfxImage& tImage : atImage) GfxImage_Free(&tImage);
    Zarvel_PopAutoMipMap();
    zvMessage(ZARVEL_LEVEL_PROGRESS, " done.\n");
}

static void GrabImage_BeginAnim(const char* zName, int isSwap, const char* zCommand) {
    if (GrabImage_isAnimOpen) {
        zvError("%s(): Animations cannot be recursively defined.", zCommand);
        return;
    }
    // The path is built in a local buffer, so a name that is refused leaves the stored definition
    // as it was.
    char zTarget[ZVFILE_PATH_SIZE];
    snprintf(zTarget, sizeof(zTarget), "%s", zName);
    if (!ZvFile_MakeOutputPath(zTarget)) return;
    memcpy(GrabImage_zAnimFile, zTarget, sizeof(zTarget));
    zvMessage(ZARVEL_LEVEL_DETAIL, "Begin animation: '%s'.\n", zTarget);
    GrabImage_tFrames.clear();
    GrabImage_isAnimSwap = isSwap;
    // Set last, so the definition counts as open only when its path and an empty frame list are in
    // place.
    GrabImage_isAnimOpen = 1;
}

static void GrabImage_NewAnim(const char* zName) { GrabImage_BeginAnim(zName, 0, "BeginAnim"); }
static void GrabImage_BeginSwappedAnim(const char* zName) { GrabImage_BeginAnim(zName, 1, "BeginSwappedAnim"); }

static ScriptValue* GrabImage_AddAnimFrame(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    if (!GrabImage_isAnimOpen) {
        zvError("AddAnimFrame(): Animation not declared.");
        return ptResult;
    }
    char zName[ZVFILE_PATH_SIZE];
    Zarvel_GetNameArg(ptArgList, 0, zName, sizeof(zName));
    int32 nTime = Script_GetIntArg(ptArgList, 1);
    if (!ZvFile_MakeInputPath(zName)) return ptResult;
    // The writer's tables hold GRABIMAGE_MAX_FRAMES frames.
    if ((int32)GrabImage_tFrames.size() >= GRABIMAGE_MAX_FRAMES) {
        zvError("AddAnimFrame(): Animation '%s' has more than %d frames: '%s' not added.", GrabImage_zAnimFile,
                GRABIMAGE_MAX_FRAMES, zName);
        return ptResult;
    }
    zvMessage(ZARVEL_LEVEL_DETAIL, "Added animation frame: '%s'.\n", zName);
    // Only the path and time are kept; the image is loaded when the animation is written, so a bad
    // file shows up then.
    GrabImage_tFrames.push_back({zName, nTime});
    return ptResult;
}

static ScriptValue* GrabImage_MakeAnim(ScriptValue* ptResult, void*, ScriptArgList*) {
    ScriptValue_SetInt(ptResult, 0);
    if (!GrabImage_isAnimOpen) {
        zvError("EndAnim(): Animation not declared.");
        return ptResult;
    }
    if (GrabImage_tFrames.empty()) {
        zvError("EndAnim(): Animation has no frames.");
        // The definition stays open here, so frames can still be added and the command given
        // again.
        return ptResult;
    }
    GrabImage_CreateROMAnim();
    GrabImage_tFrames.clear();
    // Closed whatever became of the file; otherwise one failed animation would block each later
    // BeginAnim.
    GrabImage_isAnimOpen = 0;
    return ptResult;
}

static ScriptValue* GrabImage_MakeSprite(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    ScriptValue_SetInt(ptResult, 0);
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    if (!Zarvel_GetSourceAndTarget(ptArgList, zSource, zTarget)) return ptResult;
    // An open definition is not looked at: it is replaced by this one-frame animation.
    memcpy(GrabImage_zAnimFile, zTarget, sizeof(zTarget));
    GrabImage_isAnimSwap = 0;
    // One frame with time 0, so sprites take the same path as animations, including the up-to-date
    // check.
    GrabImage_tFrames.assign(1, {zSource, 0});
    GrabImage_CreateROMAnim();
    GrabImage_tFrames.clear();
    GrabImage_isAnimOpen = 0;
    return ptResult;
}

void GrabImage_Register(void) {
    // Puts the definition back to closed and empty, so registering again starts without leftovers.
    GrabImage_isAnimOpen = 0;
    GrabImage_isAnimSwap = 0;
    GrabImage_zAnimFile[0] = 0;
    GrabImage_tFrames.clear();
    Zarvel_RegisterNameCommand("NewAnim", GrabImage_NewAnim);
    Zarvel_RegisterNameCommand("BeginAnim", GrabImage_NewAnim);
    Zarvel_RegisterNameCommand("BeginSwappedAnim", GrabImage_BeginSwappedAnim);
    Script_RegisterFunction("AddAnimFrame", GrabImage_AddAnimFrame, nullptr, 2);
    Script_RegisterFunction("MakeAnim", GrabImage_MakeAnim, nullptr, 0);
    Script_RegisterFunction("EndAnim", GrabImage_MakeAnim, nullptr, 0);
    Script_RegisterFunction("MakeSprite", GrabImage_MakeSprite, nullptr, 2);
}

void GrabImage_Exit(void) { GrabImage_tFrames.clear(); }
