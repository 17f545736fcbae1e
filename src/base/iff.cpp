// IFF chunk trees: building, sizing, writing, parsing and searching. The parser trusts no size
// in the image: every chunk must lie inside its FORM, every FORM inside the image.
#include "base/iff.h"

#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"

// Turns FORM trees into big-endian bytes and back, and searches them. Builders link zeroed chunks
// under a FORM and recompute its size; the writer then emits the stored sizes as they stand, so
// they must be up to date before it runs. The parser makes the same kind of nodes, but their data
// points into the caller's image. Siblings hang on ptNext and children on ptFirstChild, and
// deleting, parsing and searching loop over the first and recurse into the second.
uint32 IFF_ReadLong(const void* pxData) { return Bytes_GetBE32((const uint8*)pxData); }

uint32 IFF_ReadWord(const void* pxData) { return Bytes_GetBE16((const uint8*)pxData); }

// Writes a block and flushes, as every part of an IFF file is written.
static int iff_Write(File* ptFile, const void* pxData, uint32 nSize) {
    if (nSize == 0) return 1;
    // Reduced to 0 or 1 because callers join results with &=; a raw 2 joined with 1 would read as
    // failure.
    int isOk = File_Write(ptFile, pxData, (int32)nSize) != 0;
    File_Sync(ptFile);
    return isOk;
}

int IFF_WriteLong(File* ptFile, uint32 nValue) {
    uint8 an[4];
    Bytes_PutBE32(an, nValue);
    return iff_Write(ptFile, an, 4);
}

int IFF_WriteWord(File* ptFile, uint32 nValue) {
    uint8 an[2];
    Bytes_PutBE16(an, nValue);
    return iff_Write(ptFile, an, 2);
}

IffChunk* IFF_NewChunk(uint32 nId, uint32 nType) {
    IffChunk* pThis = (IffChunk*)MEM_ALLOC(sizeof(IffChunk), 8);
    QASSERT(pThis);
    memset(pThis, 0, sizeof(IffChunk));
    pThis->nId = nId;
    // Only a FORM keeps nType, and its size starts at 4 because the type itself counts as data.
    if (nId == IFF_ID_FORM) {
        pThis->nType = nType;
        pThis->nSize = 4;
    }
    return pThis;
}

void IFF_AddChild(IffChunk* pChunk, IffChunk* pForm) {
    QASSERT(pChunk);
    QASSERT(pForm);
    pChunk->ptNext = nullptr;
    IffChunk** pptLink = &pForm->ptFirstChild;
    while (*pptLink) pptLink = &(*pptLink)->ptNext;
    *pptLink = pChunk;
    // Recomputes pForm and the FORMs inside it, not those around it: after adding to a nested
    // FORM, run IFF_UpdateSize on the outermost one before writing.
    IFF_UpdateSize(pForm);
}

void IFF_SetChunkData(IffChunk* pChunk, const void* pxData, uint32 nSize) {
    QASSERT(pChunk);
    // Frees the old block only if the chunk owned it. The new data stays the caller's and must
    // outlive its use here; enclosing FORM sizes are not touched.
    if (pChunk->isOwnsData) Mem_Free((void*)pChunk->pData);
    pChunk->isOwnsData = 0;
    pChunk->pData = (const uint8*)pxData;
    pChunk->nSize = nSize;
}

uint32 IFF_UpdateSize(IffChunk* pForm) {
    QASSERT(pForm);
    uint64 nSize = 4;
    for (IffChunk* ptChild = pForm->ptFirstChild; ptChild; ptChild = ptChild->ptNext) {
        if (ptChild->nId == IFF_ID_FORM) IFF_UpdateSize(ptChild);
        // The pad byte counts in the parent but not in the child's own nSize: a child of 5 bytes
        // adds 8 + 6 = 14, making a FORM with just that child 18. The sum is 64-bit so that the
        // check below can see an overflow.
        nSize += 8 + ((uint64)ptChild->nSize + 1) / 2 * 2;
    }
    QCHECK(nSize <= UINT32_MAX, "IFF FORM larger than 4 GiB");
    pForm->nSize = (uint32)nSize;
    return pForm->nSize;
}

void IFF_DeleteChunk(IffChunk* pFirstChunk) {
    while (pFirstChunk) {
        // Read before the node is freed. Siblings are handled by the loop, so recursion goes only
        // as deep as the nesting.
        IffChunk* ptNext = pFirstChunk->ptNext;
        IFF_DeleteChunk(pFirstChunk->ptFirstChild);
        if (pFirstChunk->isOwnsData) Mem_Free((void*)pFirstChunk->pData);
        Mem_Free(pFirstChunk);
        pFirstChunk = ptNext;
    }
}

int IFF_WriteChunk(IffChunk* pMyChunk, File* stream) {
    QASSERT(pMyChunk);
    QASSERT(stream);
    int isOk = IFF_WriteLong(stream, pMyChunk->nId);
    // Writing goes on after a failure; &= keeps the result 0 from then on.
    isOk &= IFF_WriteLong(stream, pMyChunk->nSize);
    if (pMyChunk->nId == IFF_ID_FORM) {
        isOk &= IFF_WriteLong(stream, pMyChunk->nType);
        for (IffChunk* ptChild = pMyChunk->ptFirstChild; ptChild; ptChild = ptChild->ptNext)
            isOk &= IFF_WriteChunk(ptChild, stream);
        return isOk;
    }
    if (pMyChunk->nSize) {
        QCHECK(pMyChunk->pData, "IFF chunk of %u bytes without data", (unsigned)pMyChunk->nSize);
        isOk &= iff_Write(stream, pMyChunk->pData, pMyChunk->nSize);
        // Odd data gets one zero byte that nSize leaves out, matching the rounding in
        // IFF_UpdateSize.
        if (pMyChunk->nSize & 1) {
            static const uint8 nPad = 0;
            isOk &= iff_Write(stream, &nPad, 1);
        }
    }
    return isOk;
}

// Reads the chunks of the region [pnStart, pnStart + nLength); at most nMax chunks (the top
// level reads exactly one). Returns false on damage; *pptFirst receives what was read.
static bool iff_ReadRegion(const uint8* pnStart, uint64 nLength, int32 nMax, int32 nDepth, IffChunk** pptFirst) {
    *pptFirst = nullptr;
    // Also bounds the recursion of later searches and deletion on a parsed tree.
    if (nDepth > IFF_MAXDEPTH) return false;
    IffChunk** pptLink = pptFirst;
    uint64 o = 0;
    // With nMax -1 the count never matches, so reading runs to the end of the region. A missing
    // last pad byte leaves o at nLength + 1, which ends the loop as well.
    for (int32 n = 0; o < nLength && n != nMax; n++) {
        if (nLength - o < 8) return false;
        uint32 nId = IFF_ReadLong(pnStart + o);
        uint32 nSize = IFF_ReadLong(pnStart + o + 4);
        // Compared by subtraction, which cannot wrap after the check for 8 header bytes. With 20
        // bytes left, a chunk may claim at most 12.
        if (nSize > nLength - o - 8) return false;
        IffChunk* ptChunk = IFF_NewChunk(nId, 0);
        ptChunk->nSize = nSize;
        ptChunk->pData = pnStart + o + 8;
        *pptLink = ptChunk;
        // The chunk is linked before its FORM checks, so on a false return everything made so far
        // hangs on *pptFirst and IFF_Parse can free it.
        pptLink = &ptChunk->ptNext;
        if (nId == IFF_ID_FORM) {
            // Without room for the type, nSize - 4 below would wrap to a huge length.
            if (nSize < 4) return false;
            ptChunk->nType = IFF_ReadLong(pnStart + o + 8);
            if (!iff_ReadRegion(pnStart + o + 12, nSize - 4, -1, nDepth + 1, &ptChunk->ptFirstChild)) return false;
        }
        // The pad byte of the last chunk may be missing; nothing follows it then.
        o += (uint64)nSize + 8 + (nSize & 1);
    }
    return true;
}

IffChunk* IFF_Parse(const void* pxBuffer, int32 nLength) {
    QASSERT_AS(pxBuffer, "buffer", nullptr);
    // 12 bytes are the id, size and type of the smallest FORM. Bytes after the first FORM are
    // ignored.
    if (!pxBuffer || nLength < 12 || IFF_ReadLong(pxBuffer) != IFF_ID_FORM) return nullptr;
    IffChunk* ptTree = nullptr;
    if (!iff_ReadRegion((const uint8*)pxBuffer, (uint64)nLength, 1, 0, &ptTree)) {
        IFF_DeleteChunk(ptTree);
        return nullptr;
    }
    return ptTree;
}

IffChunk* IFF_FindForm(IffChunk* pChunk, uint32 nType) {
    for (; pChunk; pChunk = pChunk->ptNext) {
        if (pChunk->nId != IFF_ID_FORM) continue;
        // A FORM is tested before its children, so an outer match wins over a nested one.
        if (pChunk->nType == nType) return pChunk;
        if (IffChunk* ptFound = IFF_FindForm(pChunk->ptFirstChild, nType)) return ptFound;
    }
    return nullptr;
}

IffChunk* IFF_FindChunk(IffChunk* pForm, uint32 nId) {
    if (!pForm) return nullptr;
    for (IffChunk* ptChild = pForm->ptFirstChild; ptChild; ptChild = ptChild->ptNext) {
        if (ptChild->nId == IFF_ID_FORM) {
            // An inner FORM is searched when it is reached, so a match inside it wins over a
            // direct child that comes later.
            if (IffChunk* ptFound = IFF_FindChunk(ptChild, nId)) return ptFound;
        } else if (ptChild->nId == nId) {
            return ptChild;
        }
    }
    return nullptr;
}
