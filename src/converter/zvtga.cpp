// Targa reader and writer. The reader holds the whole file in one buffer and decodes it with the
// engine's Targa decoder (base/targa) under the converter's rules, which checks every field
// against the bytes really there: a header, colour map or pixel run that would pass the end of
// the file is reported as a truncated file, before anything is allocated where it can be.
#include "converter/zvtga.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/pattern.h"
#include "base/targa.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvgfximage.h"
#include "converter/zvreport.h"
#include "converter/zvwriter.h"
#include "script/script.h"

#define TGA_MAX_PATTERN 260

// The file being read; only one is read at a time.
static const uint8* TGA_pnFile;

// What the converter reads that the game does not: only colour-map type 1 brings a map, an image
// without pixels is refused, and a colour index is the whole pixel value, one past the table
// refusing the file.
static const TargaRules TGA_tRules = {false, true, true};

/*
==============================================================================
READER
==============================================================================
*/

static void TGA_PrintHeader(const TargaHeader& tHeader) {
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

// Decodes the file (4 bytes a pixel, B, G, R, A, rows top to bottom). Returns false after
// reporting a failure.
static bool TGA_Decode(TargaImage* ptImage, const void* pxData, int32 nSize, const char* zShortName) {
    int32 nResult = Targa_Decode(ptImage, static_cast<const uint8*>(pxData), nSize, &TGA_tRules);
    int nDetail = (int)ptImage->nDetail;
    switch (nResult) {
    case TARGA_OK: return true;
    case TARGA_UNKNOWN_TYPE: zvError("TGA_Load(): Unknown Targa image type %d", nDetail); break;
    case TARGA_MAPPED_WITHOUT_MAP: zvError("TGA_Load(): Mapped image (type %d) with color map type != 1", nDetail); break;
    case TARGA_TOO_MANY_COLOURS: zvError("TGA_Load(): Too many colors - %d", nDetail); break;
    case TARGA_UNKNOWN_MAP_SIZE: zvError("TGA_Load(): Unknown colormap pixel size (#2) - %d", nDetail); break;
    case TARGA_UNKNOWN_PIXEL_SIZE: zvError("TGA_Load(): Unknown pixel size (#2) - %d", nDetail); break;
    case TARGA_EMPTY: zvError("TGA_Load(): Empty image in file '%s'.", zShortName); break;
    case TARGA_INDEX_PAST_MAP:
        zvError("TGA_Load(): Colour index %u out of range in '%s'.", (unsigned)ptImage->nDetail, zShortName);
        break;
    case TARGA_SHORT_HEADER:
    case TARGA_TRUNCATED:
    default: zvError("TGA_Load(): Truncated file '%s'.", zShortName); break;
    }
    return false;
}

int ZvTga_ReadMemory(GfxImage* ptImage, const void* pxData, int32 nSize, const char* zShortName) {
    TargaImage tTarga;
    if (!TGA_Decode(&tTarga, pxData, nSize, zShortName)) return 0;
    const TargaHeader& tHeader = tTarga.tHeader;
    zvMessage(ZARVEL_LEVEL_DETAIL, " done.\n");
    TGA_PrintHeader(tHeader);
    zvMessage(ZARVEL_LEVEL_DETAIL, "Converting ...");
    GfxImage_CreateEmpty(ptImage, tHeader.nWidth, tHeader.nHeight, ZARVEL_IMGTYPE_RGB24, nullptr);
    int32 nPixels = tHeader.nWidth * tHeader.nHeight;
    for (int32 i = 0; i < nPixels; i++) {
        const uint8* pnPixel = tTarga.pnPixels + (size_t)i * 4;
        uint8* pnOut = ptImage->pxBitmap + (size_t)i * 3;
        pnOut[0] = pnPixel[2];
        pnOut[1] = pnPixel[1];
        pnOut[2] = pnPixel[0];
        ptImage->pxAlpha[i] = pnPixel[3];
    }
    Mem_Free(tTarga.pnPixels);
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

static void TGA_PutHeader(std::vector<uint8>* ptOut, int32 nCoMapType, int32 nImgType, int32 nLength, int32 nCoSize,
                          int32 nWidth, int32 nHeight, int32 nPixelSize) {
    ptOut->push_back(0);  // no ID field
    ptOut->push_back((uint8)nCoMapType);
    ptOut->push_back((uint8)nImgType);
    ZvWriter_Put16(ptOut, 0);  // first colour map entry
    ZvWriter_Put16(ptOut, (uint32)nLength);
    ptOut->push_back((uint8)nCoSize);
    ZvWriter_Put16(ptOut, 0);  // x origin
    ZvWriter_Put16(ptOut, 0);  // y origin
    ZvWriter_Put16(ptOut, (uint32)nWidth);
    ZvWriter_Put16(ptOut, (uint32)nHeight);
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
        tOut.reserve(TARGA_HEADER_SIZE + (size_t)nWidth * (size_t)nHeight * 4);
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
        tOut.reserve(TARGA_HEADER_SIZE + 1024 + (size_t)nWidth * (size_t)nHeight);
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
