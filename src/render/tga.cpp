// Targa images for textures: one decoder over a file in memory, which checks every read against
// the bytes there (a file that ends early is refused, never read past), and the writer of the one
// fixed form the renderer saves. The loader wraps the decoder with the resource manager.
#include "render/tga.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/resource.h"

#define TGA_HEADER_SIZE 18
#define TGA_COLOURS 16384

struct TgaReader {
    const uint8* pnData;
    int32 nSize;
    int32 nPos;
    char* zError;
    int32 nErrorSize;
    uint8 anPixel[4];  // the last decoded colour (blue, green, red, alpha)
    uint32 nIndex;     // and its colour-map index
};

static int TGA_Fail(TgaReader* r, const char* zFormat, int32 nValue) {
    snprintf(r->zError, (size_t)r->nErrorSize, zFormat, (int)nValue);
    return 0;
}

// Reads one value of nBits into the reader's pixel and index; 0 when the file ends first.
static int TGA_ReadValue(TgaReader* r, int32 nBits) {
    int32 nBytes = (nBits + 7) / 8;
    if (r->nSize - r->nPos < nBytes) return TGA_Fail(r, "TGA_Load(): File ends before its pixels (%d)", r->nPos);
    const uint8* pn = r->pnData + r->nPos;
    r->nPos += nBytes;
    uint8* p = r->anPixel;
    switch (nBits) {
    case 8:
        p[0] = p[1] = p[2] = pn[0];
        p[3] = 255;
        r->nIndex = pn[0];
        break;
    case 15:
    case 16:
        // The top bit is not an alpha bit here.
        p[0] = (uint8)((pn[0] & 0x1F) * 8);
        p[1] = (uint8)((pn[0] >> 5) * 8 + (pn[1] & 3) * 64);
        p[2] = (uint8)((pn[1] & 0x7C) * 2);
        p[3] = 255;
        r->nIndex = (uint32)pn[1] * 256 + pn[0];
        break;
    case 24:
        p[0] = pn[0], p[1] = pn[1], p[2] = pn[2], p[3] = 255;
        r->nIndex = 0;
        break;
    default:  // 32, the only other size the callers let through
        memcpy(p, pn, 4);
        r->nIndex = 0;
        break;
    }
    return 1;
}

static int TGA_IsKnownSize(int32 nBits) {
    return nBits == 8 || nBits == 15 || nBits == 16 || nBits == 24 || nBits == 32;
}

int TGA_Decode(TgaImage* ptImage, const uint8* pnData, int32 nSize, char* zError, int32 nErrorSize) {
    TgaReader tReader = {pnData, nSize, 0, zError, nErrorSize, {0, 0, 0, 0}, 0};
    TgaReader* r = &tReader;
    ptImage->pnPixels = nullptr;
    ptImage->nWidth = ptImage->nHeight = 0;
    if (!pnData || nSize < TGA_HEADER_SIZE) return TGA_Fail(r, "TGA_Load(): File too short (%d bytes)", nSize);
    int32 nIdLength = pnData[0], nMapType = pnData[1], nType = pnData[2];
    int32 nFirst = pnData[3] | pnData[4] << 8, nLength = pnData[5] | pnData[6] << 8, nEntryBits = pnData[7];
    int32 nWidth = pnData[12] | pnData[13] << 8, nHeight = pnData[14] | pnData[15] << 8;
    int32 nBits = pnData[16], nDescriptor = pnData[17];
    r->nPos = TGA_HEADER_SIZE + nIdLength;

    if (nType != 1 && nType != 2 && nType != 3 && nType != 9 && nType != 10 && nType != 11)
        return TGA_Fail(r, "TGA_Load(): Unknown Targa image type %d", nType);
    bool isMapped = nType == 1 || nType == 9;
    if (isMapped && nMapType != 1)
        return TGA_Fail(r, "TGA_Load(): Mapped image (type %d) with color map type != 1", nType);
    if (!TGA_IsKnownSize(nBits)) return TGA_Fail(r, "TGA_Load(): Unknown pixel size (#2) - %d", nBits);

    uint8* pnTable = nullptr;
    if (isMapped || nMapType != 0) {
        if (nFirst + nLength + 1 >= TGA_COLOURS) return TGA_Fail(r, "TGA_Load(): Too many colors - %d", nFirst + nLength + 1);
        if (!TGA_IsKnownSize(nEntryBits)) return TGA_Fail(r, "Unknown colormap pixel size (#2) - %d", nEntryBits);
        pnTable = (uint8*)MEM_ALLOC(TGA_COLOURS * 4, 4);
        memset(pnTable, 0, TGA_COLOURS * 4);
        for (int32 i = nFirst; i < nFirst + nLength; i++) {
            if (!TGA_ReadValue(r, nEntryBits)) {
                Mem_Free(pnTable);
                return 0;
            }
            memcpy(pnTable + i * 4, r->anPixel, 4);
        }
    }
    bool isRle = nType >= 9;
    // The pixels must be there before their block is made: a raw pixel takes its bytes, a run at
    // least one byte per 128 pixels.
    int64 nPixels = (int64)nWidth * nHeight, nLeft = (int64)nSize - r->nPos;
    if (nPixels > (isRle ? nLeft * 128 : nLeft / ((nBits + 7) / 8)) || nPixels > 0x1FFFFFFF) {
        if (pnTable) Mem_Free(pnTable);
        return TGA_Fail(r, "TGA_Load(): File ends before its pixels (%d)", nSize);
    }
    uint8* pnOut = (uint8*)MEM_ALLOC(nPixels > 0 ? (int32)(nPixels * 4) : 4, 4);
    int32 nInterleave = (nDescriptor >> 6) & 3;
    int32 nStep = nInterleave == 1 ? 2 : nInterleave == 2 ? 4 : 1;
    bool isTopDown = (nDescriptor & 0x20) != 0;
    int32 nPacketLeft = 0;
    bool isRun = false;
    int32 nPass = 0, nRowIndex = 0;  // the interleave pass and the row counted from the starting end
    for (int32 nRow = 0; nRow < nHeight; nRow++) {
        int32 nOutRow = isTopDown ? nRowIndex : nHeight - 1 - nRowIndex;
        uint8* pnRow = pnOut + (size_t)nOutRow * nWidth * 4;
        for (int32 x = 0; x < nWidth; x++) {
            bool isOk = true;
            if (isRle) {
                if (nPacketLeft == 0) {
                    if (r->nPos >= r->nSize) {
                        isOk = TGA_Fail(r, "TGA_Load(): File ends before its pixels (%d)", r->nPos);
                    } else {
                        uint8 nHead = r->pnData[r->nPos++];
                        isRun = (nHead & 0x80) != 0;
                        nPacketLeft = (nHead & 0x7F) + 1;
                        isOk = TGA_ReadValue(r, nBits);
                    }
                } else if (!isRun) {
                    isOk = TGA_ReadValue(r, nBits);
                }
                nPacketLeft--;
            } else {
                isOk = TGA_ReadValue(r, nBits);
            }
            if (!isOk) {
                if (pnTable) Mem_Free(pnTable);
                Mem_Free(pnOut);
                return 0;
            }
            // An index past the colour table reads as transparent black.
            if (isMapped)
                memcpy(pnRow + x * 4, r->nIndex < TGA_COLOURS ? pnTable + r->nIndex * 4 : (const uint8*)"\0\0\0\0", 4);
            else
                memcpy(pnRow + x * 4, r->anPixel, 4);
        }
        nRowIndex += nStep;
        if (nRowIndex >= nHeight) nRowIndex = ++nPass;
    }
    if (pnTable) Mem_Free(pnTable);
    ptImage->nWidth = nWidth;
    ptImage->nHeight = nHeight;
    ptImage->pnPixels = pnOut;
    return 1;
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
    uint8 anHeader[TGA_HEADER_SIZE] = {0};
    anHeader[2] = 2;
    anHeader[12] = (uint8)nWidth, anHeader[13] = (uint8)(nWidth >> 8);
    anHeader[14] = (uint8)nHeight, anHeader[15] = (uint8)(nHeight >> 8);
    anHeader[16] = 32;
    File_Write(ptFile, anHeader, TGA_HEADER_SIZE);
    for (int32 y = nHeight - 1; y >= 0; y--) File_Write(ptFile, pnPixels + (size_t)y * nWidth * 4, nWidth * 4);
    File_Delete(ptFile);
}
