// Targa reader and writer. The reader holds the whole file in one buffer and checks every field
// against the bytes really there: a header, colour map or pixel run that would pass the end of
// the file is reported as a truncated file, and the image size is bounded by what the bytes can
// hold before anything is allocated.
#include "converter/zvtga.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/pattern.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "script/script.h"

#define TGA_HEADER_SIZE 18
#define TGA_MAX_COLOURS 16384
#define TGA_MAX_PATTERN 260

// The file being read; only one is read at a time.
static const uint8* TGA_pnFile;

struct TgaHeader {
    int32 nIDLength, nCoMapType, nImgType, nIndex, nLength, nCoSize, nXOrg, nYOrg, nWidth, nHeight, nPixelSize;
    int32 nAttBits, nRsrvd, nOrgBit, nIntrLve;
};

// A cursor over the file buffer; every read checks the bytes left.
struct TgaReader {
    const uint8* pnData;
    size_t nSize;
    size_t nPos;
    bool Has(size_t nBytes) const { return nSize - nPos >= nBytes; }
    uint32 Byte() { return pnData[nPos++]; }
    uint32 Word() {
        uint32 nValue = pnData[nPos] | (uint32)pnData[nPos + 1] << 8;
        nPos += 2;
        return nValue;
    }
};

/*
==============================================================================
READER
==============================================================================
*/

// One pixel value of nBits as R, G, B, A; 8 and 16 bits are grey and 5-5-5 (top bit ignored).
static void TGA_DecodeColour(uint32 nValue, int32 nBits, uint8* pnOut) {
    switch (nBits) {
        case 8: pnOut[0] = pnOut[1] = pnOut[2] = (uint8)nValue; pnOut[3] = 255; break;
        case 15:
        case 16:
            pnOut[0] = (uint8)(((nValue >> 10) & 31) << 3);
            pnOut[1] = (uint8)(((nValue >> 5) & 31) << 3);
            pnOut[2] = (uint8)((nValue & 31) << 3);
            pnOut[3] = 255;
            break;
        case 24:
            pnOut[0] = (uint8)(nValue >> 16);
            pnOut[1] = (uint8)(nValue >> 8);
            pnOut[2] = (uint8)nValue;
            pnOut[3] = 255;
            break;
        default:
            pnOut[0] = (uint8)(nValue >> 16);
            pnOut[1] = (uint8)(nValue >> 8);
            pnOut[2] = (uint8)nValue;
            pnOut[3] = (uint8)(nValue >> 24);
            break;
    }
}

// Bytes of a value of nBits (15 bits are stored in two).
static int32 TGA_BytesOf(int32 nBits) { return (nBits + 7) / 8; }

// A little-endian value of nBytes; the caller checked that they are there.
static uint32 TGA_ReadValue(TgaReader* ptReader, int32 nBytes) {
    uint32 nValue = 0;
    for (int32 i = 0; i < nBytes; i++) nValue |= ptReader->Byte() << (8 * i);
    return nValue;
}

static void TGA_PrintHeader(const TgaHeader& tHeader) {
    static const char* const azType[] = {"ColourMap", "RGB", "Mono"};
    zvMessage(ZARVEL_LEVEL_DUMP, "IDLength = %d\n", (int)tHeader.nIDLength);
    zvMessage(ZARVEL_LEVEL_DUMP, "CoMapType = %d\n", (int)tHeader.nCoMapType);
    zvMessage(ZARVEL_LEVEL_DUMP, "ImgType = %d\n", (int)tHeader.nImgType);
    zvMessage(ZARVEL_LEVEL_DUMP, "Index = %d\n", (int)tHeader.nIndex);
    zvMessage(ZARVEL_LEVEL_DUMP, "Length = %d\n", (int)tHeader.nLength);
    zvMessage(ZARVEL_LEVEL_DUMP, "CoSize = %d\n", (int)tHeader.nCoSize);
    zvMessage(ZARVEL_LEVEL_DUMP, "X_Org = %d\n", (int)tHeader.nXOrg);
    zvMessage(ZARVEL_LEVEL_DUMP, "Y_Org = %d\n", (int)tHeader.nYOrg);
    zvMessage(ZARVEL_LEVEL_DUMP, "Width = %d\n", (int)tHeader.nWidth);
    zvMessage(ZARVEL_LEVEL_DUMP, "Height = %d\n", (int)tHeader.nHeight);
    zvMessage(ZARVEL_LEVEL_DUMP, "PixelSize = %d\n", (int)tHeader.nPixelSize);
    zvMessage(ZARVEL_LEVEL_DUMP, "AttBits = %d\n", (int)tHeader.nAttBits);
    zvMessage(ZARVEL_LEVEL_DUMP, "Rsrvd = %d\n", (int)tHeader.nRsrvd);
    zvMessage(ZARVEL_LEVEL_DUMP, "OrgBit = %d\n", (int)tHeader.nOrgBit);
    zvMessage(ZARVEL_LEVEL_DUMP, "IntrLve = %d\n", (int)tHeader.nIntrLve);
    int32 nKind = (tHeader.nImgType & 7) - 1;
    zvMessage(ZARVEL_LEVEL_DUMP, "ImageType: %s%s\n", tHeader.nImgType >= 9 ? "RLE " : "", azType[nKind]);
}

// Decodes the header, colour map and pixels of the file into the work buffer (4 bytes a pixel,
// R, G, B, A, rows top to bottom). Returns false after reporting a failure.
static bool TGA_Decode(TgaReader* ptReader, const char* zShortName, TgaHeader* ptHeader, std::vector<uint8>* ptWork) {
    if (!ptReader->Has(TGA_HEADER_SIZE)) {
        zvError("TGA_Load(): Truncated file '%s'.", zShortName);
        return false;
    }
    TgaHeader& tHeader = *ptHeader;
    tHeader.nIDLength = (int32)ptReader->Byte();
    tHeader.nCoMapType = (int32)ptReader->Byte();
    tHeader.nImgType = (int32)ptReader->Byte();
    tHeader.nIndex = (int32)ptReader->Word();
    tHeader.nLength = (int32)ptReader->Word();
    tHeader.nCoSize = (int32)ptReader->Byte();
    tHeader.nXOrg = (int32)ptReader->Word();
    tHeader.nYOrg = (int32)ptReader->Word();
    tHeader.nWidth = (int32)ptReader->Word();
    tHeader.nHeight = (int32)ptReader->Word();
    tHeader.nPixelSize = (int32)ptReader->Byte();
    int32 nDescriptor = (int32)ptReader->Byte();
    tHeader.nAttBits = nDescriptor & 15;
    tHeader.nRsrvd = (nDescriptor >> 4) & 1;
    tHeader.nOrgBit = (nDescriptor >> 5) & 1;
    tHeader.nIntrLve = (nDescriptor >> 6) & 3;

    int32 nType = tHeader.nImgType;
    if (nType != 1 && nType != 2 && nType != 3 && nType != 9 && nType != 10 && nType != 11) {
        zvError("TGA_Load(): Unknown Targa image type %d", (int)nType);
        return false;
    }
    bool isMapped = nType == 1 || nType == 9;
    if (isMapped && tHeader.nCoMapType != 1) {
        zvError("TGA_Load(): Mapped image (type %d) with color map type != 1", (int)nType);
        return false;
    }
    if (!ptReader->Has((size_t)tHeader.nIDLength)) {
        zvError("TGA_Load(): Truncated file '%s'.", zShortName);
        return false;
    }
    ptReader->nPos += (size_t)tHeader.nIDLength;

    // The colour map, kept as R, G, B, A; entries the file does not give stay transparent black.
    std::vector<uint8> tMap;
    if (tHeader.nCoMapType == 1) {
        int32 nSum = tHeader.nIndex + tHeader.nLength + 1;
        if (nSum > TGA_MAX_COLOURS - 1) {
            zvError("TGA_Load(): Too many colors - %d", (int)nSum);
            return false;
        }
        int32 nCoSize = tHeader.nCoSize;
        if (nCoSize != 8 && nCoSize != 15 && nCoSize != 16 && nCoSize != 24 && nCoSize != 32) {
            zvError("TGA_Load(): Unknown colormap pixel size (#2) - %d", (int)nCoSize);
            return false;
        }
        int32 nBytes = TGA_BytesOf(nCoSize);
        if (!ptReader->Has((size_t)tHeader.nLength * (size_t)nBytes)) {
            zvError("TGA_Load(): Truncated file '%s'.", zShortName);
            return false;
        }
        tMap.assign((size_t)TGA_MAX_COLOURS * 4, 0);
        for (int32 i = 0; i < tHeader.nLength; i++)
            TGA_DecodeColour(TGA_ReadValue(ptReader, nBytes), nCoSize, &tMap[(size_t)(tHeader.nIndex + i) * 4]);
    }

    int32 nPixelSize = tHeader.nPixelSize;
    if (nPixelSize != 8 && nPixelSize != 15 && nPixelSize != 16 && nPixelSize != 24 && nPixelSize != 32) {
        zvError("TGA_Load(): Unknown pixel size (#2) - %d", (int)nPixelSize);
        return false;
    }
    int32 nWidth = tHeader.nWidth, nHeight = tHeader.nHeight;
    if (nWidth <= 0 || nHeight <= 0) {
        zvError("TGA_Load(): Empty image in file '%s'.", zShortName);
        return false;
    }
    // The sizes come from the file: the pixels they promise must fit in the bytes that follow
    // (a run-length packet of two bytes at least gives at most 128 pixels).
    bool isEncoded = nType >= 9;
    int32 nBytes = TGA_BytesOf(nPixelSize);
    uint64 nPixels = (uint64)nWidth * (uint64)nHeight;
    uint64 nLeft = ptReader->nSize - ptReader->nPos;
    uint64 nMostPixels = isEncoded ? nLeft / (uint64)(1 + nBytes) * 128 + 128 : nLeft / (uint64)nBytes;
    if (nPixels > nMostPixels || nPixels > GFXIMAGE_MAX_PIXELS) {
        zvError("TGA_Load(): Truncated file '%s'.", zShortName);
        return false;
    }

    ptWork->assign((size_t)nPixels * 4, 0);
    int32 nStep = tHeader.nIntrLve == 1 ? 2 : tHeader.nIntrLve == 2 ? 4 : 1;
    int32 nFileRow = 0, nFirstRow = 0;
    int32 nRun = 0;  // pixels left in the current run-length packet
    bool isRepeat = false;
    uint32 nRepeatValue = 0;
    for (int32 nRow = 0; nRow < nHeight; nRow++) {
        int32 nDestRow = tHeader.nOrgBit ? nFileRow : nHeight - 1 - nFileRow;
        uint8* pnOut = &(*ptWork)[(size_t)nDestRow * (size_t)nWidth * 4];
        int32 nX = 0;
        for (; nX < nWidth; nX++, pnOut += 4) {
            // Packets may run on across rows.
            if (isEncoded && nRun == 0) {
                if (!ptReader->Has(1)) break;
                uint32 nPacket = ptReader->Byte();
                nRun = (int32)(nPacket & 0x7F) + 1;
                isRepeat = (nPacket & 0x80) != 0;
                if (isRepeat) {
                    if (!ptReader->Has((size_t)nBytes)) break;
                    nRepeatValue = TGA_ReadValue(ptReader, nBytes);
                }
            }
            uint32 nValue = nRepeatValue;
            if (!isEncoded || !isRepeat) {
                if (!ptReader->Has((size_t)nBytes)) break;
                nValue = TGA_ReadValue(ptReader, nBytes);
            }
            if (isEncoded) nRun--;
            if (isMapped) {
                if (nValue >= TGA_MAX_COLOURS) {
                    zvError("TGA_Load(): Colour index %u out of range in '%s'.", (unsigned)nValue, zShortName);
                    return false;
                }
                memcpy(pnOut, &tMap[(size_t)nValue * 4], 4);
            } else {
                TGA_DecodeColour(nValue, nPixelSize, pnOut);
            }
        }
        if (nX < nWidth) {
            zvError("TGA_Load(): Truncated file '%s'.", zShortName);
            return false;
        }
        nFileRow += nStep;
        if (nFileRow >= nHeight) nFileRow = ++nFirstRow;
    }
    return true;
}

int ZvTga_ReadMemory(GfxImage* ptImage, const void* pxData, int32 nSize, const char* zShortName) {
    TgaReader tReader = {static_cast<const uint8*>(pxData), nSize > 0 ? (size_t)nSize : 0, 0};
    TgaHeader tHeader;
    std::vector<uint8> tWork;
    if (!TGA_Decode(&tReader, zShortName, &tHeader, &tWork)) return 0;
    zvMessage(ZARVEL_LEVEL_DETAIL, " done.\n");
    TGA_PrintHeader(tHeader);
    zvMessage(ZARVEL_LEVEL_DETAIL, "Converting ...");
    GfxImage_CreateEmpty(ptImage, tHeader.nWidth, tHeader.nHeight, ZARVEL_IMGTYPE_RGB24, nullptr);
    int32 nPixels = tHeader.nWidth * tHeader.nHeight;
    for (int32 i = 0; i < nPixels; i++) {
        memcpy(ptImage->pxBitmap + (size_t)i * 3, &tWork[(size_t)i * 4], 3);
        ptImage->pxAlpha[i] = tWork[(size_t)i * 4 + 3];
    }
    bool isMapped = tHeader.nImgType == 1 || tHeader.nImgType == 9;
    bool isOwnAlpha = tHeader.nPixelSize == 32 || (isMapped && tHeader.nCoSize == 32);
    if (isOwnAlpha) {
        ptImage->isAlphaFromImage = 1;
    } else {
        GfxImage_CreateAlphaChannel(ptImage);
    }
    return 1;
}

int zvReadTGA(GfxImage* ptImage, const char* zFilename) {
    auto tStart = std::chrono::steady_clock::now();
    const char* zShortName = Zarvel_ShortName(zFilename);
    int32 nSize = 0;
    void* pxFile = File_Load(zFilename, &nSize);
    if (!pxFile) {
        zvError("zvReadTGA() : Failed to read file \"%s\"", zShortName);
        return 0;
    }
    QASSERT(!TGA_pnFile);
    TGA_pnFile = static_cast<const uint8*>(pxFile);
    zvMessage(ZARVEL_LEVEL_DETAIL, "Loading TrueVision Targa file '%s' ...", zShortName);
    int isRead = ZvTga_ReadMemory(ptImage, TGA_pnFile, nSize, zShortName);
    TGA_pnFile = nullptr;
    File_Free(pxFile);
    if (!isRead) return 0;
    double vSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    zvMessage(ZARVEL_LEVEL_DETAIL, " done.\n");
    zvMessage(ZARVEL_LEVEL_DETAIL, "Completed in %.2f seconds.\n", vSeconds);
    return 1;
}

/*
==============================================================================
WRITER
==============================================================================
*/

static void TGA_PutWord(std::vector<uint8>* ptOut, uint32 nValue) {
    ptOut->push_back((uint8)nValue);
    ptOut->push_back((uint8)(nValue >> 8));
}

static void TGA_PutHeader(std::vector<uint8>* ptOut, int32 nCoMapType, int32 nImgType, int32 nLength, int32 nCoSize,
                          int32 nWidth, int32 nHeight, int32 nPixelSize) {
    ptOut->push_back(0);  // no ID field
    ptOut->push_back((uint8)nCoMapType);
    ptOut->push_back((uint8)nImgType);
    TGA_PutWord(ptOut, 0);  // first colour map entry
    TGA_PutWord(ptOut, (uint32)nLength);
    ptOut->push_back((uint8)nCoSize);
    TGA_PutWord(ptOut, 0);  // x origin
    TGA_PutWord(ptOut, 0);  // y origin
    TGA_PutWord(ptOut, (uint32)nWidth);
    TGA_PutWord(ptOut, (uint32)nHeight);
    ptOut->push_back((uint8)nPixelSize);
    ptOut->push_back(0);  // descriptor: bottom-up rows, no interleave
}

int zvWriteTGA(const char* zFilename, const GfxImage* ptImage) {
    if (!ptImage) return 0;
    bool isRGB = ptImage->nType == ZARVEL_IMGTYPE_RGB24 && ptImage->pxBitmap && ptImage->pxAlpha;
    bool isPaletted = ptImage->nType == ZARVEL_IMGTYPE_PALETTE8 && ptImage->pxBitmap && ptImage->pxPalette;
    if (!isRGB && !isPaletted) return 0;
    // The format keeps sizes in 16 bits.
    if (ptImage->nWidth > 0xFFFF || ptImage->nHeight > 0xFFFF) {
        zvError("zvWriteTGA(): Image too large for file '%s'.", Zarvel_ShortName(zFilename));
        return 0;
    }
    int32 nWidth = ptImage->nWidth, nHeight = ptImage->nHeight;
    std::vector<uint8> tOut;
    if (isRGB) {
        tOut.reserve(TGA_HEADER_SIZE + (size_t)nWidth * (size_t)nHeight * 4);
        TGA_PutHeader(&tOut, 0, 2, 0, 0, nWidth, nHeight, 32);
        for (int32 nY = nHeight - 1; nY >= 0; nY--) {
            for (int32 nX = 0; nX < nWidth; nX++) {
                size_t nIndex = (size_t)nY * (size_t)nWidth + (size_t)nX;
                const uint8* pnPixel = ptImage->pxBitmap + nIndex * 3;
                tOut.push_back(pnPixel[2]);
                tOut.push_back(pnPixel[1]);
                tOut.push_back(pnPixel[0]);
                tOut.push_back(ptImage->pxAlpha[nIndex]);
            }
        }
    } else {
        tOut.reserve(TGA_HEADER_SIZE + 1024 + (size_t)nWidth * (size_t)nHeight);
        TGA_PutHeader(&tOut, 1, 1, 256, 32, nWidth, nHeight, 8);
        for (int32 i = 0; i < 256; i++) {
            const uint8* pnEntry = ptImage->pxPalette + i * 4;
            tOut.push_back(pnEntry[2]);
            tOut.push_back(pnEntry[1]);
            tOut.push_back(pnEntry[0]);
            tOut.push_back(pnEntry[3]);
        }
        for (int32 nY = nHeight - 1; nY >= 0; nY--) {
            const uint8* pnRow = ptImage->pxBitmap + (size_t)nY * (size_t)nWidth;
            tOut.insert(tOut.end(), pnRow, pnRow + nWidth);
        }
    }
    return ZvFile_WriteTarget(zFilename, tOut.data(), (int32)tOut.size(), "zvWriteTGA");
}

int ZvTga_Write(const char* zFilename, const GfxImage* ptImage) {
    zvMessage(ZARVEL_LEVEL_PROGRESS, "Writing TrueVision Targa file '%s' ...", Zarvel_ShortName(zFilename));
    int isWritten = zvWriteTGA(zFilename, ptImage);
    // The line ends as the write did: a target that is not there is never "done".
    zvMessage(ZARVEL_LEVEL_PROGRESS, isWritten ? " done.\n" : " failed.\n");
    return isWritten;
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

// Loads zSource and writes it as the Targa file zTarget; both are full paths. False when the
// source does not load; with isSilentLoad its loading errors are neither shown nor counted.
static bool ZvTga_Convert(const char* zSource, const char* zTarget, bool isSilentLoad) {
    GfxImage tImage;
    if (isSilentLoad) ZvReport_BeginSilentErrors();
    int isLoaded = GfxImage_LoadWithAlpha(&tImage, zSource);
    if (isSilentLoad) ZvReport_EndSilentErrors();
    if (!isLoaded) return false;
    ZvTga_Write(zTarget, &tImage);
    GfxImage_Free(&tImage);
    return true;
}

void ZvTga_MakeTGA(const char* zSourceName, const char* zTargetName) {
    if (!zSourceName || !zSourceName[0] || !zTargetName || !zTargetName[0]) {
        zvError("MakeTGA(): Error in function arguments.");
        return;
    }
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    snprintf(zSource, sizeof(zSource), "%s", zSourceName);
    snprintf(zTarget, sizeof(zTarget), "%s", zTargetName);
    if (!ZvFile_MakeInputPath(zSource) || !ZvFile_MakeOutputPath(zTarget)) return;
    if (!ZvTga_Convert(zSource, zTarget, false)) zvError("MakeTGA(): Failed to load image: '%s'.", Zarvel_ShortName(zSource));
}

static ScriptValue* ZvTga_MakeTGACommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zSource[ZVFILE_PATH_SIZE], zTarget[ZVFILE_PATH_SIZE];
    Zarvel_GetNameArg(ptArgList, 0, zSource, sizeof(zSource));
    Zarvel_GetNameArg(ptArgList, 1, zTarget, sizeof(zTarget));
    ZvTga_MakeTGA(zSource, zTarget);
    return ScriptValue_SetInt(ptResult, 0);
}

struct ZvTgaWalk {
    const char* zPattern;
};

// Converts each listed file that matches the pattern, and walks into each folder.
static void ZvTga_WalkEntry(const FileDirEntry* ptEntry, void* pxContext) {
    ZvTgaWalk* ptWalk = static_cast<ZvTgaWalk*>(pxContext);
    if (ptEntry->isDirectory) {
        File_DirList(ptEntry->zFilename, ZvTga_WalkEntry, pxContext);
        return;
    }
    char zName[FILE_MAXPATH];
    File_GetFilename(zName, sizeof(zName), ptEntry->zFilename);
    if (!Pattern_MatchWildcard(nullptr, nullptr, ptWalk->zPattern, zName, 1)) return;
    // The target is the file's own name behind its device, with the extension ".tga".
    char zTarget[ZVFILE_PATH_SIZE];
    snprintf(zTarget, sizeof(zTarget), "%s", File_SkipDevice(ptEntry->zFilename));
    char* zDot = strrchr(zTarget, '.');
    char* zSlash = strrchr(zTarget, '/');
    if (zDot && (!zSlash || zDot > zSlash)) *zDot = 0;
    size_t nLength = strlen(zTarget);
    snprintf(zTarget + nLength, sizeof(zTarget) - nLength, ".tga");
    if (!ZvFile_MakeOutputPath(zTarget)) return;
    // A file that does not load is passed over without a word: the walk meets every kind of
    // file, and a stray one must not fail the run.
    ZvTga_Convert(ptEntry->zFilename, zTarget, true);
}

void ZvTga_MakeTGARecursive(const char* zWildcard) {
    if (!zWildcard || !zWildcard[0]) {
        zvError("MakeTGARecursive(): Error in function arguments.");
        return;
    }
    char zPattern[TGA_MAX_PATTERN];
    snprintf(zPattern, sizeof(zPattern), "%s", zWildcard);
    char zFolder[ZVFILE_PATH_SIZE] = ".";
    if (!ZvFile_MakeInputPath(zFolder)) return;
    ZvTgaWalk tWalk = {zPattern};
    File_DirList(zFolder, ZvTga_WalkEntry, &tWalk);
}

void ZvTga_Register(void) {
    Script_RegisterFunction("MakeTGA", ZvTga_MakeTGACommand, nullptr, 2);
    Zarvel_RegisterNameCommand("MakeTGARecursive", ZvTga_MakeTGARecursive);
}
