// Targa decoding for the game's textures and the converter alike. The header's fields are judged
// first, then the bytes that the colour map and the pixels need are checked against the file
// before anything is allocated, then the pixels are decoded; every read inside the loop is
// checked again, since a run-length file's length is only known by reading it.
#include "base/targa.h"

#include <cstring>

#include "base/bytes.h"
#include "base/mem.h"

// Bytes of a value of nBits (15 bits are stored in two).
static int32 Targa_BytesOf(int32 nBits) { return (nBits + 7) / 8; }

static bool Targa_IsKnownSize(int32 nBits) {
    return nBits == 8 || nBits == 15 || nBits == 16 || nBits == 24 || nBits == 32;
}

// The little-endian value of nBytes at pn; the caller checked that they are there.
static uint32 Targa_Value(const uint8* pn, int32 nBytes) {
    uint32 nValue = 0;
    for (int32 i = 0; i < nBytes; i++) nValue |= (uint32)pn[i] << (8 * i);
    return nValue;
}

// One value of nBits as blue, green, red, alpha: 8 bits are grey, 15 and 16 bits 5-5-5 whose
// top bit is not an alpha bit; only 32-bit values carry their own alpha.
static void Targa_Colour(uint32 nValue, int32 nBits, uint8* pnOut) {
    switch (nBits) {
    case 8:
        pnOut[0] = pnOut[1] = pnOut[2] = (uint8)nValue;
        pnOut[3] = 255;
        break;
    case 15:
    case 16:
        pnOut[0] = (uint8)((nValue & 31) << 3);
        pnOut[1] = (uint8)(((nValue >> 5) & 31) << 3);
        pnOut[2] = (uint8)(((nValue >> 10) & 31) << 3);
        pnOut[3] = 255;
        break;
    default:  // 24 and 32, the only other sizes let through
        pnOut[0] = (uint8)nValue;
        pnOut[1] = (uint8)(nValue >> 8);
        pnOut[2] = (uint8)(nValue >> 16);
        pnOut[3] = nBits == 32 ? (uint8)(nValue >> 24) : 255;
        break;
    }
}

static void Targa_ReadHeader(TargaHeader* ptHeader, const uint8* pn) {
    ptHeader->nIDLength = pn[0];
    ptHeader->nCoMapType = pn[1];
    ptHeader->nImgType = pn[2];
    ptHeader->nIndex = Bytes_Get16(pn + 3);
    ptHeader->nLength = Bytes_Get16(pn + 5);
    ptHeader->nCoSize = pn[7];
    ptHeader->nXOrg = Bytes_Get16(pn + 8);
    ptHeader->nYOrg = Bytes_Get16(pn + 10);
    ptHeader->nWidth = Bytes_Get16(pn + 12);
    ptHeader->nHeight = Bytes_Get16(pn + 14);
    ptHeader->nPixelSize = pn[16];
    ptHeader->nAttBits = pn[17] & 15;
    ptHeader->nRsrvd = (pn[17] >> 4) & 1;
    ptHeader->nOrgBit = (pn[17] >> 5) & 1;
    ptHeader->nIntrLve = (pn[17] >> 6) & 3;
}

static int32 Targa_Fail(TargaImage* ptImage, int32 nResult, uint32 nDetail) {
    ptImage->nDetail = nDetail;
    return nResult;
}

// The header's fields alone, in the order the readers report them.
static int32 Targa_CheckFields(TargaImage* ptImage, bool hasMap, const TargaRules* ptRules) {
    const TargaHeader& tHeader = ptImage->tHeader;
    int32 nType = tHeader.nImgType;
    if (nType != 1 && nType != 2 && nType != 3 && nType != 9 && nType != 10 && nType != 11)
        return Targa_Fail(ptImage, TARGA_UNKNOWN_TYPE, (uint32)nType);
    if ((nType == 1 || nType == 9) && tHeader.nCoMapType != 1)
        return Targa_Fail(ptImage, TARGA_MAPPED_WITHOUT_MAP, (uint32)nType);
    if (hasMap) {
        int32 nSum = tHeader.nIndex + tHeader.nLength + 1;
        if (nSum >= TARGA_COLOURS) return Targa_Fail(ptImage, TARGA_TOO_MANY_COLOURS, (uint32)nSum);
        if (!Targa_IsKnownSize(tHeader.nCoSize))
            return Targa_Fail(ptImage, TARGA_UNKNOWN_MAP_SIZE, (uint32)tHeader.nCoSize);
    }
    if (!Targa_IsKnownSize(tHeader.nPixelSize))
        return Targa_Fail(ptImage, TARGA_UNKNOWN_PIXEL_SIZE, (uint32)tHeader.nPixelSize);
    if (ptRules->isEmptyRefused && (tHeader.nWidth == 0 || tHeader.nHeight == 0))
        return Targa_Fail(ptImage, TARGA_EMPTY, 0);
    return TARGA_OK;
}

// Decodes the pixels that start at *pnPos into pnPixels (the caller made room for all of them);
// pnTable is the colour table of a mapped image.
static int32 Targa_DecodePixels(TargaImage* ptImage, const uint8* pnData, int32 nSize, int32 nPos,
                                const uint8* pnTable, const TargaRules* ptRules) {
    const TargaHeader& tHeader = ptImage->tHeader;
    int32 nWidth = tHeader.nWidth, nHeight = tHeader.nHeight, nBits = tHeader.nPixelSize;
    int32 nBytes = Targa_BytesOf(nBits);
    bool isEncoded = tHeader.nImgType >= 9;
    bool isMapped = tHeader.nImgType == 1 || tHeader.nImgType == 9;
    // Interleave 3 is read as none.
    int32 nStep = tHeader.nIntrLve == 1 ? 2 : tHeader.nIntrLve == 2 ? 4 : 1;
    int32 nFileRow = 0, nPass = 0;  // the row counted from the starting end, and the interleave pass
    int32 nRun = 0;                 // pixels left in the open packet
    bool isRepeat = false;
    uint32 nValue = 0;
    for (int32 nRow = 0; nRow < nHeight; nRow++) {
        int32 nDestRow = tHeader.nOrgBit ? nFileRow : nHeight - 1 - nFileRow;
        uint8* pnOut = ptImage->pnPixels + (size_t)nDestRow * (size_t)nWidth * 4;
        for (int32 nX = 0; nX < nWidth; nX++, pnOut += 4) {
            // Packets run on across rows; the first value of a packet is always read.
            bool isRead = !isEncoded || !isRepeat;
            if (isEncoded && nRun == 0) {
                if (nSize - nPos < 1) return Targa_Fail(ptImage, TARGA_TRUNCATED, (uint32)nPos);
                nRun = (pnData[nPos] & 0x7F) + 1;
                isRepeat = (pnData[nPos] & 0x80) != 0;
                nPos++;
                isRead = true;
            }
            if (isRead) {
                if (nSize - nPos < nBytes) return Targa_Fail(ptImage, TARGA_TRUNCATED, (uint32)nPos);
                nValue = Targa_Value(pnData + nPos, nBytes);
                nPos += nBytes;
            }
            if (isEncoded) nRun--;
            if (!isMapped) {
                Targa_Colour(nValue, nBits, pnOut);
                continue;
            }
            uint32 nIndex = ptRules->isIndexStrict || nBytes <= 2 ? nValue : 0;
            if (nIndex < TARGA_COLOURS)
                memcpy(pnOut, pnTable + (size_t)nIndex * 4, 4);
            else if (ptRules->isIndexStrict)
                return Targa_Fail(ptImage, TARGA_INDEX_PAST_MAP, nIndex);
            else
                memset(pnOut, 0, 4);
        }
        nFileRow += nStep;
        if (nFileRow >= nHeight) nFileRow = ++nPass;
    }
    return TARGA_OK;
}

int32 Targa_Decode(TargaImage* ptImage, const uint8* pnData, int32 nSize, const TargaRules* ptRules) {
    memset(ptImage, 0, sizeof(*ptImage));
    if (!pnData || nSize < TARGA_HEADER_SIZE)
        return Targa_Fail(ptImage, TARGA_SHORT_HEADER, nSize > 0 ? (uint32)nSize : 0);
    TargaHeader& tHeader = ptImage->tHeader;
    Targa_ReadHeader(&tHeader, pnData);
    bool hasMap = tHeader.nCoMapType == 1 || (ptRules->isMapOfAnyType && tHeader.nCoMapType != 0);
    int32 nResult = Targa_CheckFields(ptImage, hasMap, ptRules);
    if (nResult != TARGA_OK) return nResult;

    // The id may claim bytes the file does not have; what follows it is then missing too.
    int64 nPos = TARGA_HEADER_SIZE + tHeader.nIDLength;
    int32 nMapAt = (int32)nPos;
    if (hasMap) {
        int32 nEntryBytes = Targa_BytesOf(tHeader.nCoSize);
        int64 nWhole = nPos <= nSize ? (nSize - nPos) / nEntryBytes : 0;  // entries the bytes hold
        if (nWhole < tHeader.nLength) return Targa_Fail(ptImage, TARGA_TRUNCATED, (uint32)(nPos + nWhole * nEntryBytes));
        nPos += (int64)tHeader.nLength * nEntryBytes;
    }
    // The pixels the size promises must fit in the bytes that follow: a raw value takes its
    // bytes, and a run-length packet of one value gives at most 128 pixels.
    int64 nLeft = nSize - nPos;
    int32 nBytes = Targa_BytesOf(tHeader.nPixelSize);
    int64 nPixels = (int64)tHeader.nWidth * tHeader.nHeight;
    int64 nMostPixels = tHeader.nImgType >= 9 ? nLeft / (1 + nBytes) * 128 + 128 : nLeft / nBytes;
    if (nLeft < 0 || nPixels > nMostPixels || nPixels > TARGA_MOST_PIXELS)
        return Targa_Fail(ptImage, TARGA_TRUNCATED, (uint32)nSize);

    uint8* pnTable = nullptr;
    if (hasMap) {
        // Entries the file does not give stay transparent black.
        pnTable = (uint8*)MEM_ALLOC(TARGA_COLOURS * 4, 4);
        memset(pnTable, 0, TARGA_COLOURS * 4);
        int32 nEntryBytes = Targa_BytesOf(tHeader.nCoSize);
        for (int32 i = 0; i < tHeader.nLength; i++)
            Targa_Colour(Targa_Value(pnData + nMapAt + i * nEntryBytes, nEntryBytes), tHeader.nCoSize,
                         pnTable + (size_t)(tHeader.nIndex + i) * 4);
    }
    ptImage->pnPixels = (uint8*)MEM_ALLOC((int32)nPixels * 4, 4);
    nResult = Targa_DecodePixels(ptImage, pnData, nSize, (int32)nPos, pnTable, ptRules);
    Mem_Free(pnTable);
    if (nResult != TARGA_OK) {
        Mem_Free(ptImage->pnPixels);
        ptImage->pnPixels = nullptr;
    }
    return nResult;
}
