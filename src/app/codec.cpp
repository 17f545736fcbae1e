// The compression service and its LZSS codec. The compressor keeps a binary search tree over the
// strings of its window (one node per window position, position 0 reserved as the end code), so
// the longest match is found in about log2(2048) string comparisons. Window and tree are module
// state: the codec runs on the main thread only.
#include "app/codec.h"

#include <cstring>

#include "base/error.h"

/*
==============================================================================
BITS
==============================================================================
*/
void CodecBits_Write(CodecBitWriter* ptWriter, uint32 xValue, int32 nCount) {
    for (uint32 nBit = (uint32)1 << (nCount - 1); nBit != 0; nBit >>= 1) {
        if (xValue & nBit) ptWriter->xPending |= ptWriter->nMask;
        ptWriter->nMask >>= 1;
        if (ptWriter->nMask == 0) {
            if (ptWriter->pxOut < ptWriter->pxEnd) *ptWriter->pxOut++ = (uint8)ptWriter->xPending;
            else ptWriter->isOverflow = 1;
            ptWriter->xPending = 0;
            ptWriter->nMask = 0x80;
        }
    }
}

uint32 CodecBits_Read(CodecBitReader* ptReader, int32 nCount) {
    uint32 xValue = 0;
    for (int32 i = 0; i < nCount; i++) {
        if (ptReader->nMask == 0x80) {
            if (ptReader->pxIn < ptReader->pxEnd) {
                ptReader->xCurrent = *ptReader->pxIn++;
            } else {
                ptReader->isOverrun = 1;
                ptReader->xCurrent = 0;
            }
        }
        xValue = (xValue << 1) | ((ptReader->xCurrent & ptReader->nMask) ? 1 : 0);
        ptReader->nMask >>= 1;
        if (ptReader->nMask == 0) ptReader->nMask = 0x80;
    }
    return xValue;
}

/*
==============================================================================
LZSS
==============================================================================
*/
enum {
    LZSS_INDEX_BITS = 11,
    LZSS_LENGTH_BITS = 7,
    LZSS_WINDOW = 1 << LZSS_INDEX_BITS,
    LZSS_BREAK_EVEN = 2,  // a match is coded only when longer than this
    LZSS_LOOK_AHEAD = (1 << LZSS_LENGTH_BITS) + LZSS_BREAK_EVEN,
    LZSS_ROOT = LZSS_WINDOW,
    LZSS_UNUSED = 0,       // no node; also the end code, so position 0 never holds a string
    LZSS_END_OF_STREAM = 0,
};

#define LZSS_MOD(a) ((a) & (LZSS_WINDOW - 1))

struct LZSSNode {
    uint16 nParent;
    uint16 nSmaller;
    uint16 nLarger;
};

static struct {
    uint8 anWindow[LZSS_WINDOW];
    LZSSNode atTree[LZSS_WINDOW + 1];
} lzss;

static void LZSS_InitTree(int32 r) {
    std::memset(lzss.atTree, 0, sizeof(lzss.atTree));
    lzss.atTree[LZSS_ROOT].nLarger = (uint16)r;
    lzss.atTree[r].nParent = LZSS_ROOT;
}

// Puts pNew in pOld's place in the tree; pOld leaves it.
static void LZSS_ReplaceNode(int32 pOld, int32 pNew) {
    int32 nParent = lzss.atTree[pOld].nParent;
    if (lzss.atTree[nParent].nSmaller == pOld) lzss.atTree[nParent].nSmaller = (uint16)pNew;
    else lzss.atTree[nParent].nLarger = (uint16)pNew;
    lzss.atTree[pNew] = lzss.atTree[pOld];
    lzss.atTree[lzss.atTree[pNew].nSmaller].nParent = (uint16)pNew;
    lzss.atTree[lzss.atTree[pNew].nLarger].nParent = (uint16)pNew;
    lzss.atTree[pOld].nParent = LZSS_UNUSED;
}

// Links a node with at most one child straight to its parent.
static void LZSS_ContractNode(int32 pOld, int32 pNew) {
    lzss.atTree[pNew].nParent = lzss.atTree[pOld].nParent;
    int32 nParent = lzss.atTree[pOld].nParent;
    if (lzss.atTree[nParent].nLarger == pOld) lzss.atTree[nParent].nLarger = (uint16)pNew;
    else lzss.atTree[nParent].nSmaller = (uint16)pNew;
    lzss.atTree[pOld].nParent = LZSS_UNUSED;
}

// The largest node below p's smaller side: the one that can take a deleted node's place.
static int32 LZSS_FindNextNode(int32 p) {
    int32 nNext = lzss.atTree[p].nSmaller;
    while (lzss.atTree[nNext].nLarger != LZSS_UNUSED) nNext = lzss.atTree[nNext].nLarger;
    return nNext;
}

static void LZSS_DeleteString(int32 p) {
    // Position 0 is never added, but the tree's updates write through the empty child 0 into its
    // record, so its parent field means nothing.
    if (p == LZSS_UNUSED || lzss.atTree[p].nParent == LZSS_UNUSED) return;
    if (lzss.atTree[p].nLarger == LZSS_UNUSED) {
        LZSS_ContractNode(p, lzss.atTree[p].nSmaller);
    } else if (lzss.atTree[p].nSmaller == LZSS_UNUSED) {
        LZSS_ContractNode(p, lzss.atTree[p].nLarger);
    } else {
        int32 nReplacement = LZSS_FindNextNode(p);
        LZSS_DeleteString(nReplacement);
        LZSS_ReplaceNode(p, nReplacement);
    }
}

// Adds the string at pNew and returns the length of the longest match met on the way down, with
// its position in *pnMatch. An equal string of full length gives its node to the new one.
static int32 LZSS_AddString(int32 pNew, int32* pnMatch) {
    if (pNew == LZSS_END_OF_STREAM) return 0;
    int32 pTest = lzss.atTree[LZSS_ROOT].nLarger;
    int32 nMatch = 0;
    for (;;) {
        int32 i;
        int32 nDelta = 0;
        for (i = 0; i < LZSS_LOOK_AHEAD; i++) {
            nDelta = lzss.anWindow[LZSS_MOD(pNew + i)] - lzss.anWindow[LZSS_MOD(pTest + i)];
            if (nDelta != 0) break;
        }
        if (i >= nMatch) {
            nMatch = i;
            *pnMatch = pTest;
            if (nMatch >= LZSS_LOOK_AHEAD) {
                LZSS_ReplaceNode(pTest, pNew);
                return nMatch;
            }
        }
        uint16* pnChild = nDelta >= 0 ? &lzss.atTree[pTest].nLarger : &lzss.atTree[pTest].nSmaller;
        if (*pnChild == LZSS_UNUSED) {
            *pnChild = (uint16)pNew;
            lzss.atTree[pNew].nParent = (uint16)pTest;
            lzss.atTree[pNew].nLarger = LZSS_UNUSED;
            lzss.atTree[pNew].nSmaller = LZSS_UNUSED;
            return nMatch;
        }
        pTest = *pnChild;
    }
}

void LZSS_Compress(void* pxContext, CodecBitWriter* ptOut, const uint8* pxSource, int32 nLength) {
    (void)pxContext;
    std::memset(lzss.anWindow, 0, sizeof(lzss.anWindow));
    int32 nRead = 0;
    int32 nPos = 1;
    int32 nAhead = 0;
    while (nAhead < LZSS_LOOK_AHEAD && nRead < nLength) lzss.anWindow[nPos + nAhead++] = pxSource[nRead++];
    LZSS_InitTree(nPos);
    int32 nMatch = 0;
    int32 nMatchPos = 0;
    while (nAhead > 0) {
        if (nMatch > nAhead) nMatch = nAhead;
        int32 nReplace;
        if (nMatch <= LZSS_BREAK_EVEN) {
            nReplace = 1;
            CodecBits_Write(ptOut, 1, 1);
            CodecBits_Write(ptOut, lzss.anWindow[nPos], 8);
        } else {
            nReplace = nMatch;
            CodecBits_Write(ptOut, 0, 1);
            CodecBits_Write(ptOut, (uint32)nMatchPos, LZSS_INDEX_BITS);
            CodecBits_Write(ptOut, (uint32)(nMatch - (LZSS_BREAK_EVEN + 1)), LZSS_LENGTH_BITS);
        }
        for (int32 i = 0; i < nReplace; i++) {
            int32 nLeaving = LZSS_MOD(nPos + LZSS_LOOK_AHEAD);
            LZSS_DeleteString(nLeaving);
            if (nRead < nLength) lzss.anWindow[nLeaving] = pxSource[nRead++];
            else nAhead--;
            nPos = LZSS_MOD(nPos + 1);
            if (nAhead > 0) nMatch = LZSS_AddString(nPos, &nMatchPos);
        }
    }
    CodecBits_Write(ptOut, 0, 1);
    CodecBits_Write(ptOut, LZSS_END_OF_STREAM, LZSS_INDEX_BITS);
}

int32 LZSS_Decompress(void* pxContext, CodecBitReader* ptIn, uint8* pxDest, int32 nCapacity) {
    (void)pxContext;
    std::memset(lzss.anWindow, 0, sizeof(lzss.anWindow));
    int32 nPos = 1;
    int32 nOut = 0;
    for (;;) {
        if (CodecBits_Read(ptIn, 1)) {
            uint8 c = (uint8)CodecBits_Read(ptIn, 8);
            if (ptIn->isOverrun || nOut >= nCapacity) return -1;
            pxDest[nOut++] = c;
            lzss.anWindow[nPos] = c;
            nPos = LZSS_MOD(nPos + 1);
            continue;
        }
        int32 nMatchPos = (int32)CodecBits_Read(ptIn, LZSS_INDEX_BITS);
        if (ptIn->isOverrun) return -1;  // the stream ended before its end code
        if (nMatchPos == LZSS_END_OF_STREAM) return nOut;
        int32 nCount = (int32)CodecBits_Read(ptIn, LZSS_LENGTH_BITS) + LZSS_BREAK_EVEN + 1;
        if (ptIn->isOverrun || nCount > nCapacity - nOut) return -1;
        // Byte by byte: a match may overlap the bytes it produces.
        for (int32 i = 0; i < nCount; i++) {
            uint8 c = lzss.anWindow[LZSS_MOD(nMatchPos + i)];
            pxDest[nOut++] = c;
            lzss.anWindow[nPos] = c;
            nPos = LZSS_MOD(nPos + 1);
        }
    }
}

/*
==============================================================================
CODEC TABLE
==============================================================================
*/
static Codec codec_atTable[CODEC_MAX] = {
    {nullptr, nullptr, LZSS_Compress, nullptr, nullptr, LZSS_Decompress},
};

void Codec_Register(int32 eCodec, const Codec* ptCodec) {
    QCHECK((uint32)eCodec < CODEC_MAX, "Codec_Register: no slot for codec %d", eCodec);
    codec_atTable[eCodec] = *ptCodec;
}

int32 Codec_GetBound(int32 nLength) {
    // The identifier, nine bits per literal (the worst case), the end code, and the last partial byte.
    return 1 + (int32)(((int64)nLength * 9 + 12 + 7) / 8);
}

int32 Codec_Compress(int32 eCodec, const void* pxSource, int32 nLength, void* pxDest, int32 nCapacity) {
    if ((uint32)eCodec >= CODEC_MAX || !codec_atTable[eCodec].pfCompress || nLength < 0) return -1;
    const Codec* ptCodec = &codec_atTable[eCodec];
    void* pxContext = ptCodec->pfCompressBegin ? ptCodec->pfCompressBegin() : pxDest;
    CodecBitWriter tOut = {(uint8*)pxDest, (uint8*)pxDest + nCapacity, 0x80, 0, 0};
    CodecBits_Write(&tOut, (uint32)eCodec, 8);
    ptCodec->pfCompress(pxContext, &tOut, (const uint8*)pxSource, nLength);
    if (ptCodec->pfCompressEnd) ptCodec->pfCompressEnd(pxContext);
    if (tOut.nMask != 0x80) {
        if (tOut.pxOut < tOut.pxEnd) *tOut.pxOut++ = (uint8)tOut.xPending;
        else tOut.isOverflow = 1;
    }
    if (tOut.isOverflow) return -1;
    return (int32)(tOut.pxOut - (uint8*)pxDest);
}

int32 Codec_Decompress(const void* pxSource, int32 nLength, void* pxDest, int32 nCapacity) {
    if (nLength < 1 || nCapacity < 0) return -1;
    CodecBitReader tIn = {(const uint8*)pxSource, (const uint8*)pxSource + nLength, 0x80, 0, 0};
    uint32 eCodec = CodecBits_Read(&tIn, 8);
    if (eCodec >= CODEC_MAX || !codec_atTable[eCodec].pfDecompress) return -1;
    const Codec* ptCodec = &codec_atTable[eCodec];
    void* pxContext = ptCodec->pfDecompressBegin ? ptCodec->pfDecompressBegin() : pxDest;
    int32 nOut = ptCodec->pfDecompress(pxContext, &tIn, (uint8*)pxDest, nCapacity);
    if (ptCodec->pfDecompressEnd) ptCodec->pfDecompressEnd(pxContext);
    return nOut;
}
