// Targa images for textures: the engine's Targa decoder (base/targa) under the game's rules and
// messages, the loader that wraps it with the resource manager, and the writer of the one fixed
// form the renderer saves.
#include "render/tga.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/resource.h"
#include "base/targa.h"

// What the game reads that the converter does not: a map behind any colour-map type but 0, images
// without pixels, and colour indices past the table as transparent black (24- and 32-bit values
// index entry 0).
static const TargaRules TGA_tRules = {true, false, false};

// The loader's messages, by TargaResult; each takes the reason's number. The game's rules never
// refuse an empty image or an index past the table, so those two have none.
static const char* const TGA_azMessage[TARGA_INDEX_PAST_MAP + 1] = {
    "",
    "TGA_Load(): File too short (%d bytes)",
    "TGA_Load(): Unknown Targa image type %d",
    "TGA_Load(): Mapped image (type %d) with color map type != 1",
    "TGA_Load(): Too many colors - %d",
    "Unknown colormap pixel size (#2) - %d",
    "TGA_Load(): Unknown pixel size (#2) - %d",
    "",
    "TGA_Load(): File ends before its pixels (%d)",
    "",
};

int TGA_Decode(TgaImage* ptImage, const uint8* pnData, int32 nSize, char* zError, int32 nErrorSize) {
    TargaImage tImage;
    int32 nResult = Targa_Decode(&tImage, pnData, nSize, &TGA_tRules);
    ptImage->nWidth = nResult == TARGA_OK ? tImage.tHeader.nWidth : 0;
    ptImage->nHeight = nResult == TARGA_OK ? tImage.tHeader.nHeight : 0;
    ptImage->pnPixels = tImage.pnPixels;
    if (nResult == TARGA_OK) return 1;
    snprintf(zError, (size_t)nErrorSize, TGA_azMessage[nResult], (int)tImage.nDetail);
    return 0;
}

int TGA_Load(const char* zName, uint8** ppnPixels, int32* pnWidth, int32* pnHeight) {
    int32 nSize = 0;
    const uint8* pnData = (const uint8*)Resource_Load(zName, &nSize);
    if (!pnData) Error_FatalExit("Failed to load resource: '%s'", zName);
    if (nSize <= 0) Error_FatalExit("Failed to read file \"%s\"", zName);
    TgaImage tImage;
    char zError[160];
    if (!TGA_Decode(&tImage, pnData, nSize, zError, sizeof(zError))) Error_FatalExit("%s", zError);
    *ppnPixels = tImage.pnPixels;
    *pnWidth = tImage.nWidth;
    *pnHeight = tImage.nHeight;
    Resource_Unload(zName);
    return 1;
}

void TGA_Write(const char* zName, int32 nWidth, const uint8* pnPixels, int32 nHeight) {
    File* ptFile = File_New(zName, "w");
    if (!ptFile) {
        const char* zPath = strchr(zName, ':');
        Error_FatalExit("TGA_Write(): Failed to open file '%s' for writing.", zPath ? zPath + 1 : zName);
    }
    uint8 anHeader[TARGA_HEADER_SIZE] = {0};
    anHeader[2] = 2;
    Bytes_Put16(anHeader + 12, (uint32)nWidth);
    Bytes_Put16(anHeader + 14, (uint32)nHeight);
    anHeader[16] = 32;
    File_Write(ptFile, anHeader, TARGA_HEADER_SIZE);
    for (int32 y = nHeight - 1; y >= 0; y--) File_Write(ptFile, pnPixels + (size_t)y * nWidth * 4, nWidth * 4);
    File_Delete(ptFile);
}
