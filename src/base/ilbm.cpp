// ILBM and PBM pictures: header, palette and body decoding (ByteRun1 and planar-to-chunky).
// Sizes come from the picture, so every product is formed in 64 bits and every read of the body
// is bounded by the bytes the body really has.
#include "base/ilbm.h"

#include <cstring>

#include "base/error.h"
#include "base/iff.h"
#include "base/mem.h"

// Largest decoded picture accepted (bytes); more is treated as a damaged header.
static const uint64 ILBM_MAXBYTES = 256u << 20;

int PackBits_Unpack(const uint8** ppSource, uint8** ppDest, int32 nSourceBudget, int32 nDestCount) {
    QASSERT_AS(ppSource && *ppSource, "pSource", nullptr);
    QASSERT_AS(ppDest && *ppDest, "pDest", nullptr);
    const uint8* pSource = *ppSource;
    uint8* pDest = *ppDest;
    int32 nLeft = nDestCount;
    int isOk = 1;
    while (nLeft > 0) {
        if (nSourceBudget < 1) {
            isOk = 0;
            break;
        }
        int32 n = (int8)*pSource++;
        nSourceBudget--;
        if (n >= 0) {
            int32 nCount = n + 1;
            if (nCount > nSourceBudget || nCount > nLeft) {
                isOk = 0;
                break;
            }
            memcpy(pDest, pSource, (size_t)nCount);
            pSource += nCount;
            nSourceBudget -= nCount;
            pDest += nCount;
            nLeft -= nCount;
        } else {
            // -128 is not skipped as in the published scheme: it repeats 129 times.
            int32 nCount = 1 - n;
            if (nSourceBudget < 1 || nCount > nLeft) {
                isOk = 0;
                break;
            }
            memset(pDest, *pSource++, (size_t)nCount);
            nSourceBudget--;
            pDest += nCount;
            nLeft -= nCount;
        }
    }
    *ppSource = pSource;
    *ppDest = pDest;
    return isOk;
}

// The picture's FORM: "ILBM", else "PBM ".
static IffChunk* ilbm_FindPicture(IffChunk* ptTree, bool* pisPBM) {
    IffChunk* ptForm = IFF_FindForm(ptTree, IFF_ID('I', 'L', 'B', 'M'));
    *pisPBM = false;
    if (!ptForm) {
        ptForm = IFF_FindForm(ptTree, IFF_ID('P', 'B', 'M', ' '));
        *pisPBM = ptForm != nullptr;
    }
    return ptForm;
}

// The "BMHD" data of a picture FORM, when it is long enough.
static const uint8* ilbm_HeaderOf(IffChunk* ptForm) {
    IffChunk* ptHeader = IFF_FindChunk(ptForm, IFF_ID('B', 'M', 'H', 'D'));
    if (!ptHeader || ptHeader->nSize < ILBM_BMHD_SIZE) return nullptr;
    return ptHeader->pData;
}

const uint8* ILBM_GetHeader(IffChunk* ptTree) {
    bool isPBM;
    return ilbm_HeaderOf(ilbm_FindPicture(ptTree, &isPBM));
}

int32 ILBM_GetBitmap(IffChunk* ptTree, uint8** ppxBitmap) {
    QASSERT_AS(ppxBitmap, "ppData", nullptr);
    *ppxBitmap = nullptr;
    bool isPBM;
    IffChunk* ptForm = ilbm_FindPicture(ptTree, &isPBM);
    if (!ptForm) return 0;
    const uint8* pHeader = ilbm_HeaderOf(ptForm);
    IffChunk* pBODY = IFF_FindChunk(ptForm, IFF_ID('B', 'O', 'D', 'Y'));
    if (!pHeader || !pBODY) return 0;
    uint32 w = IFF_ReadWord(pHeader), h = IFF_ReadWord(pHeader + 2);
    uint32 nPlanes = pHeader[8], nCompression = pHeader[10];
    // One byte per pixel holds at most 8 planes.
    if (w == 0 || h == 0 || (!isPBM && (nPlanes == 0 || nPlanes > 8))) return 0;
    uint64 nRowBytes = isPBM ? w : (uint64)(w + 15) / 16 * 2;
    uint64 nRows = isPBM ? h : (uint64)h * nPlanes;
    uint64 nBytes = nRowBytes * nRows;
    if (nBytes > ILBM_MAXBYTES) return 0;
    // A body cannot hold more than that: a plain one its own size, a ByteRun1 one at most 129
    // bytes for every 2 it has. Checked before allocating, so a small file cannot ask for much.
    if (nCompression == 0 && pBODY->nSize < nBytes) return 0;
    if (nCompression == 1 && nBytes > ((uint64)pBODY->nSize / 2 + 1) * 129) return 0;
    uint8* pnPlanar = (uint8*)MEM_ALLOC((int32)nBytes, 4);
    if (nCompression == 1) {
        const uint8* pSource = pBODY->pData;
        const uint8* pEnd = pBODY->pData + pBODY->nSize;
        uint8* pDest = pnPlanar;
        uint64 nBudget = nRowBytes + (nRowBytes + 127) / 128;
        for (uint64 y = 0; y < nRows; y++) {
            uint64 nLeft = (uint64)(pEnd - pSource);
            int32 nRowBudget = (int32)(nBudget < nLeft ? nBudget : nLeft);
            if (!PackBits_Unpack(&pSource, &pDest, nRowBudget, (int32)nRowBytes)) {
                Mem_Free(pnPlanar);
                return 0;
            }
        }
    } else if (nCompression == 0) {
        memcpy(pnPlanar, pBODY->pData, (size_t)nBytes);
    } else {
        Mem_Free(pnPlanar);
        return 0;
    }
    if (isPBM) {
        *ppxBitmap = pnPlanar;
        return (int32)nBytes;
    }
    // Planar rows to one byte per pixel. A row's last byte column may reach up to 15 pixels
    // past the row's end: the next row overwrites them, and 16 spare bytes take the last row's.
    uint8* pnBitmap = (uint8*)MEM_ALLOC((int32)((uint64)w * h + 16), 4);
    for (uint32 y = 0; y < h; y++) {
        const uint8* pnRow = pnPlanar + (uint64)y * nPlanes * nRowBytes;
        for (uint32 c = 0; c < nRowBytes; c++) {
            uint8* pnPixels = pnBitmap + (uint64)y * w + (uint64)c * 8;
            for (int32 k = 0; k < 8; k++) {
                uint8 nPixel = 0;
                for (int32 p = (int32)nPlanes - 1; p >= 0; p--)
                    nPixel = (uint8)((nPixel << 1) | ((pnRow[(uint64)p * nRowBytes + c] >> (7 - k)) & 1));
                pnPixels[k] = nPixel;
            }
        }
    }
    Mem_Free(pnPlanar);
    *ppxBitmap = pnBitmap;
    return (int32)((uint64)w * h);
}

int32 ILBM_Load(const void* pxBuffer, int32 nLength, uint8** ppxBitmap) {
    QASSERT_AS(pxBuffer, "pBuffer", nullptr);
    QASSERT_AS(ppxBitmap, "ppData", nullptr);
    *ppxBitmap = nullptr;
    IffChunk* ptTree = IFF_Parse(pxBuffer, nLength);
    if (!ptTree) return 0;
    int32 nSize = ILBM_GetBitmap(ptTree, ppxBitmap);
    IFF_DeleteChunk(ptTree);
    return nSize;
}

int32 ILBM_LoadPalette(const void* pxBuffer, int32 nLength, const uint8** ppxPalette) {
    QASSERT_AS(pxBuffer, "pBuffer", nullptr);
    IffChunk* ptTree = IFF_Parse(pxBuffer, nLength);
    if (!ptTree) return 0;
    bool isPBM;
    IffChunk* ptPalette = IFF_FindChunk(ilbm_FindPicture(ptTree, &isPBM), IFF_ID('C', 'M', 'A', 'P'));
    int32 nSize = 0;
    if (ptPalette) {
        nSize = (int32)ptPalette->nSize;
        if (ppxPalette) *ppxPalette = ptPalette->pData;
    }
    IFF_DeleteChunk(ptTree);
    return nSize;
}

// A 16-bit header field, 0 when the image has no header.
static int32 ilbm_HeaderWord(const void* pxBuffer, int32 nLength, int32 nOffset) {
    IffChunk* ptTree = IFF_Parse(pxBuffer, nLength);
    if (!ptTree) return 0;
    const uint8* pHeader = ILBM_GetHeader(ptTree);
    int32 nValue = pHeader ? (int32)IFF_ReadWord(pHeader + nOffset) : 0;
    IFF_DeleteChunk(ptTree);
    return nValue;
}

int32 ILBM_GetWidth(const void* pxBuffer, int32 nLength) { return ilbm_HeaderWord(pxBuffer, nLength, 0); }
int32 ILBM_GetHeight(const void* pxBuffer, int32 nLength) { return ilbm_HeaderWord(pxBuffer, nLength, 2); }
