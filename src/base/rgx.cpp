// RGX reader and builder. The reader only ever returns pointers into the caller's image and
// reports damage through one error flag; RGX_CheckImage vouches for a whole image from outside
// before it is walked. The builder's tree points at caller data and is laid out in one pass
// before it is written, so its offsets are always those of the file being written.
#include "base/rgx.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"

// Shared by the whole reader and sticky: a failed check sets it and a later success does not clear
// it. Null from RGX_GetFirstChunk or RGX_GetChunkData can also mean "empty", so this flag is what
// tells damage from absence.
static int rgx_isError;

// Both header kinds share their first four words: id at 0, size at 4, alignment at 8, distance to
// the next sibling at 12. A container adds its type at 16. Nothing is bounds-checked here, so the
// caller must know the word lies inside the image.
static uint32 rgx_Word(const void* pxBase, uint32 nOffset) { return Bytes_Get32((const uint8*)pxBase + nOffset); }

// Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, while 12 & 11 is
// 8. Zero would pass that test, so it is excluded first; rgx_RoundUp's mask needs a nonzero power
// of two.
static bool rgx_IsPowerOfTwo(uint64 n) { return n != 0 && (n & (n - 1)) == 0; }

// Round-up in 64 bits, so damaged words cannot wrap.
static uint64 rgx_RoundUp(uint64 x, uint64 nAlignment) { return (x + nAlignment - 1) & ~(nAlignment - 1); }

/*
==============================================================================
READER
==============================================================================
*/

int RGX_GetError(void) { return rgx_isError; }
void RGX_ClearError(void) { rgx_isError = 0; }

// The callers below go on as if this does not return, for instance RGX_CreateFromMemory, which
// would otherwise walk an image that failed its check.
void RGX_Error(void) { Error_FatalExit("Error in RGX file."); }

uint32 RGX_GetChunkId(const void* pxChunk) { return pxChunk ? rgx_Word(pxChunk, 0) : 0; }

uint32 RGX_GetContainerType(const void* pxContainer) { return pxContainer ? rgx_Word(pxContainer, 16) : 0; }

// Either output pointer may be null when the caller wants only the other value.
void RGX_GetChunkSize(uint32* pnSize, uint32* pnAlignment, const void* pxChunk) {
    QASSERT(pxChunk);
    if (pnSize) *pnSize = rgx_Word(pxChunk, 4);
    if (pnAlignment) *pnAlignment = rgx_Word(pxChunk, 8);
}

// Null without the error flag means the container has no children; only an unusable alignment
// raises the flag.
const void* RGX_GetFirstChunk(const void* pxContainer) {
    QASSERT(pxContainer);
    uint32 nSize = rgx_Word(pxContainer, 4);
    uint32 nAlignment = rgx_Word(pxContainer, 8);
    if (nSize == 0) return nullptr;
    if (!rgx_IsPowerOfTwo(nAlignment)) {
        rgx_isError = 1;
        return nullptr;
    }
    // The first child starts at the container's alignment after the header: a 20-byte header with
    // alignment 16 puts it at 32. A container that ends at or before that point is empty, the same
    // rule rgx_CheckContainer uses.
    uint64 nFirst = rgx_RoundUp(RGX_CONTAINER_HEADER_SIZE, nAlignment);
    if (nFirst >= nSize) return nullptr;
    return (const uint8*)pxContainer + nFirst;
}

// The stored distance counts from this chunk's own header, and zero marks the last sibling. With
// no container passed in, the range cannot be tested here; the walk relies on RGX_CheckImage
// having accepted the image.
const void* RGX_GetNextChunk(const void* pxChunk) {
    QASSERT(pxChunk);
    uint32 nNext = rgx_Word(pxChunk, 12);
    return nNext ? (const uint8*)pxChunk + nNext : nullptr;
}

// The container must be the chunk's direct parent, because the data position is rounded relative
// to the container's start, not to the memory address. That equals the builder's file-relative
// rounding, since a container starts at a multiple of its own alignment: for one at 64 with
// alignment 32 and a chunk header at 96, both ways give 128.
const void* RGX_GetChunkData(const void* pxChunk, const void* pxContainer) {
    QASSERT(pxChunk && pxContainer);
    uint32 nContainerSize = rgx_Word(pxContainer, 4);
    uint32 nContainerAlignment = rgx_Word(pxContainer, 8);
    uint64 nOffset = (uint64)((const uint8*)pxChunk - (const uint8*)pxContainer);
    if (!rgx_IsPowerOfTwo(nContainerAlignment) || pxChunk < pxContainer || nOffset >= nContainerSize) {
        rgx_isError = 1;
        return nullptr;
    }
    uint32 nSize = rgx_Word(pxChunk, 4);
    uint32 nAlignment = rgx_Word(pxChunk, 8);
    // A chunk aligned more strictly than its container would break the match between
    // container-relative and file-relative offsets, so it counts as damage.
    if (!rgx_IsPowerOfTwo(nAlignment) || nAlignment > nContainerAlignment) {
        rgx_isError = 1;
        return nullptr;
    }
    // An empty chunk yields null without raising the error flag.
    if (nSize == 0) return nullptr;
    return (const uint8*)pxContainer + rgx_RoundUp(nOffset + RGX_CHUNK_HEADER_SIZE, nAlignment);
}

// Checks the container at nOffset of the image, which may use at most nLimit bytes from there.
static bool rgx_CheckContainer(const uint8* pnImage, uint64 nOffset, uint64 nLimit, int32 nDepth) {
    // The depth limit bounds the recursion on hostile nesting, and the size limit is tested before
    // any header word is read.
    if (nDepth > RGX_MAXDEPTH || nLimit < RGX_CONTAINER_HEADER_SIZE) return false;
    const uint8* pnContainer = pnImage + nOffset;
    uint32 nSize = rgx_Word(pnContainer, 4);
    uint32 nAlignment = rgx_Word(pnContainer, 8);
    // Once the container's size is known to fit the limit, everything inside is measured against
    // that size alone.
    if (rgx_Word(pnContainer, 0) != RGX_ID_RGXF || nSize < RGX_CONTAINER_HEADER_SIZE || nSize > nLimit ||
        !rgx_IsPowerOfTwo(nAlignment))
        return false;
    uint64 h = rgx_RoundUp(RGX_CONTAINER_HEADER_SIZE, nAlignment);
    if (h >= nSize) return true;
    for (;;) {
        if (h + RGX_CHUNK_HEADER_SIZE > nSize) return false;
        const uint8* pnChild = pnContainer + h;
        uint64 nEnd;
        if (rgx_Word(pnChild, 0) == RGX_ID_RGXF) {
            // A nested container may use only what is left of its parent. Its size word is trusted
            // for nEnd only after this call has accepted it.
            if (!rgx_CheckContainer(pnImage, nOffset + h, nSize - h, nDepth + 1)) return false;
            nEnd = h + rgx_Word(pnChild, 4);
        } else {
            uint32 nChunkSize = rgx_Word(pnChild, 4);
            uint32 nChunkAlignment = rgx_Word(pnChild, 8);
            if (!rgx_IsPowerOfTwo(nChunkAlignment) || nChunkAlignment > nAlignment) return false;
            nEnd = h + RGX_CHUNK_HEADER_SIZE;
            if (nChunkSize > 0) {
                // This is the same rounding RGX_GetChunkData does, so the range tested here is the
                // range a reader will be handed.
                nEnd = rgx_RoundUp(h + RGX_CHUNK_HEADER_SIZE, nChunkAlignment) + nChunkSize;
                if (nEnd > nSize) return false;
            }
        }
        uint32 nNext = rgx_Word(pnChild, 12);
        if (nNext == 0) return true;
        // Siblings never overlap and always move forward, so the walk ends.
        if (h + nNext < nEnd || h + nNext >= nSize) return false;
        h += nNext;
    }
}

// The root container may be shorter than the image, so trailing bytes are accepted. Success leaves
// an error flag raised earlier as it was.
int RGX_CheckImage(const void* pxImage, int32 nSize) {
    if (!pxImage || nSize < RGX_CONTAINER_HEADER_SIZE ||
        !rgx_CheckContainer((const uint8*)pxImage, 0, (uint64)nSize, 0)) {
        rgx_isError = 1;
        return 0;
    }
    return 1;
}

/*
==============================================================================
BUILDER
==============================================================================
*/

static void rgx_InitChunk(RGXChunk* ptChunk, uint32 nId) {
    memset(ptChunk, 0, sizeof(RGXChunk));
    ptChunk->nId = nId;
    ptChunk->nAlignment = 4;
}

RGXContainer* RGX_CreateContainer(uint32 nId, uint32 nType) {
    (void)nId;  // a container's id is always "RGXF"
    RGXContainer* ptContainer = (RGXContainer*)MEM_ALLOC(sizeof(RGXContainer), 8);
    rgx_InitChunk(&ptContainer->tChunk, RGX_ID_RGXF);
    // This flag decides whether a list node may be cast back to RGXContainer. The casts from Node
    // to RGXChunk to RGXContainer need tNode and tChunk to stay the first members of their
    // structs.
    ptContainer->tChunk.isContainer = 1;
    ptContainer->nType = nType;
    List_Init(&ptContainer->tChunkNodeList);
    return ptContainer;
}

RGXChunk* RGX_CreateChunk(uint32 nId) {
    RGXChunk* ptChunk = (RGXChunk*)MEM_ALLOC(sizeof(RGXChunk), 8);
    rgx_InitChunk(ptChunk, nId);
    return ptChunk;
}

// Only the pointer is kept, so the data must stay valid until the tree is written, and deleting
// the tree does not free it. An alignment of zero is allowed with null data; rgx_Align raises it
// to 4 later.
void RGX_SetChunkData(RGXChunk* ptChunk, const void* pxData, uint32 nSize, uint32 nAlignment) {
    QASSERT(ptChunk);
    QASSERT(!ptChunk->isContainer);
    QASSERT(!pxData || rgx_IsPowerOfTwo(nAlignment));
    ptChunk->pxData = pxData;
    ptChunk->nSize = nSize;
    ptChunk->nAlignment = nAlignment;
}

// Children are written in the order they were added. A chunk has a single list node, so it can
// belong to only one container at a time.
void RGX_AddChunk(RGXContainer* ptContainer, RGXChunk* ptChunk) {
    QASSERT(ptContainer && ptChunk);
    List_AddTail(&ptContainer->tChunkNodeList, &ptChunk->tNode);
}

void RGX_AddContainer(RGXContainer* ptContainer, RGXContainer* ptChild) {
    QASSERT(ptContainer && ptChild);
    List_AddTail(&ptContainer->tChunkNodeList, &ptChild->tChunk.tNode);
}

// Only unlinks: the chunk is not freed and becomes the caller's to free or add elsewhere.
void RGX_RemoveChunk(RGXChunk* ptChunk) { List_Remove(&ptChunk->tNode); }

void RGX_RemoveContainer(RGXContainer* ptContainer) { List_Remove(&ptContainer->tChunk.tNode); }

// Frees the container and everything still linked below it. A container that sits in a parent must
// first be taken out with RGX_RemoveContainer, or the parent's list would keep a freed node.
void RGX_DeleteContainer(RGXContainer* ptContainer) {
    if (!ptContainer) return;
    while (Node* ptNode = List_RemoveHead(&ptContainer->tChunkNodeList)) {
        RGXChunk* ptChunk = (RGXChunk*)ptNode;
        if (ptChunk->isContainer)
            RGX_DeleteContainer((RGXContainer*)ptChunk);
        else
            Mem_Free(ptChunk);
    }
    Mem_Free(ptContainer);
}

// Raises every alignment below 4 to 4; a container takes the largest alignment inside it.
static uint32 rgx_Align(RGXContainer* ptContainer) {
    // Works from the innermost containers outward, so a chunk aligned to 64 two levels down gives
    // 64 to its container and to the root as well.
    uint32 nAlignment = 4;
    for (Node* ptNode = List_First(&ptContainer->tChunkNodeList); ptNode; ptNode = List_Next(ptNode)) {
        RGXChunk* ptChunk = (RGXChunk*)ptNode;
        if (ptChunk->isContainer)
            ptChunk->nAlignment = rgx_Align((RGXContainer*)ptChunk);
        else if (ptChunk->nAlignment < 4)
            ptChunk->nAlignment = 4;
        if (ptChunk->nAlignment > nAlignment) nAlignment = ptChunk->nAlignment;
    }
    ptContainer->tChunk.nAlignment = nAlignment;
    return nAlignment;
}

// Lays the container out from file offset nStart; returns its end.
static uint64 rgx_LayoutFrom(RGXContainer* ptContainer, uint64 nStart) {
    RGXChunk* ptSelf = &ptContainer->tChunk;
    ptSelf->nHeaderOffset = (uint32)nStart;
    ptSelf->nDataOffset = 0;
    // Uses the alignment set by rgx_Align, which therefore has to run over the whole tree first.
    uint64 nPos = rgx_RoundUp(nStart + RGX_CONTAINER_HEADER_SIZE, ptSelf->nAlignment);
    RGXChunk* ptPrev = nullptr;
    for (Node* ptNode = List_First(&ptContainer->tChunkNodeList); ptNode; ptNode = List_Next(ptNode)) {
        RGXChunk* ptChunk = (RGXChunk*)ptNode;
        // Reset on every pass so that the last sibling ends the chain even if an earlier layout
        // had given it a successor.
        ptChunk->nNext = 0;
        uint64 h = rgx_RoundUp(nPos, 4);
        if (ptChunk->isContainer) {
            // Starting a nested container at its own alignment is what lets the reader find data
            // from container-relative offsets.
            h = rgx_RoundUp(h, ptChunk->nAlignment);
            nPos = rgx_LayoutFrom((RGXContainer*)ptChunk, h);
        } else {
            ptChunk->nHeaderOffset = (uint32)h;
            // With alignment 16, a header at 32 puts its data at 48; 10 bytes end at 58, the next
            // header goes to 60, and this chunk's nNext becomes 28.
            uint64 d = rgx_RoundUp(h + RGX_CHUNK_HEADER_SIZE, ptChunk->nAlignment);
            ptChunk->nDataOffset = (uint32)d;
            nPos = d + ptChunk->nSize;
        }
        // The header and data offsets are never beyond nPos, so this one test also covers their
        // narrowing to 32 bits above.
        QCHECK(nPos <= UINT32_MAX, "RGX container larger than 4 GiB");
        // A chunk's distance is known only once its successor has been placed, so it is filled in
        // one step late.
        if (ptPrev) ptPrev->nNext = (uint32)(h - ptPrev->nHeaderOffset);
        ptPrev = ptChunk;
    }
    // The size counts the header and the padding between children, but not the padding a following
    // sibling may need.
    ptSelf->nSize = (uint32)(nPos - nStart);
    return nPos;
}

uint32 RGX_Layout(RGXContainer* ptContainer) {
    QASSERT(ptContainer && ptContainer->tChunk.nId == RGX_ID_RGXF);
    rgx_Align(ptContainer);
    return (uint32)rgx_LayoutFrom(ptContainer, 0);
}

struct RGXWriter {
    File* ptFile;
    // Bytes written since the root's start, comparable with the layout's offsets.
    uint64 nWritten;
    bool isOk;
};

static void rgx_WriteBytes(RGXWriter* ptWriter, const void* pxData, uint64 nSize) {
    if (!ptWriter->isOk || nSize == 0) return;
    if (!File_Write(ptWriter->ptFile, pxData, (int32)nSize)) ptWriter->isOk = false;
    File_Sync(ptWriter->ptFile);
    ptWriter->nWritten += nSize;
}

static void rgx_PadTo(RGXWriter* ptWriter, uint64 nOffset) {
    static const uint8 anZero[256] = {};
    // The isOk test also ends the loop: after a failure rgx_WriteBytes returns without advancing
    // nWritten. A gap of 300 bytes is written as 256 and then 44.
    while (ptWriter->isOk && ptWriter->nWritten < nOffset) {
        uint64 nGap = nOffset - ptWriter->nWritten;
        rgx_WriteBytes(ptWriter, anZero, nGap < sizeof(anZero) ? nGap : sizeof(anZero));
    }
}

static void rgx_WriteWords(RGXWriter* ptWriter, const uint32* anWords, int32 nWords) {
    // Sized for the largest header, so nWords must not exceed a container's five.
    uint8 anBytes[RGX_CONTAINER_HEADER_SIZE];
    for (int32 i = 0; i < nWords; i++)
        Bytes_Put32(anBytes + i * 4, anWords[i]);
    rgx_WriteBytes(ptWriter, anBytes, (uint64)nWords * 4);
}

// Visits the tree in the order rgx_LayoutFrom did. Padding can only move forward, so the tree must
// not change between layout and writing.
static void rgx_WriteTree(RGXWriter* ptWriter, RGXContainer* ptContainer) {
    const RGXChunk* ptSelf = &ptContainer->tChunk;
    rgx_PadTo(ptWriter, ptSelf->nHeaderOffset);
    uint32 anHeader[5] = {RGX_ID_RGXF, ptSelf->nSize, ptSelf->nAlignment, ptSelf->nNext, ptContainer->nType};
    rgx_WriteWords(ptWriter, anHeader, 5);
    for (Node* ptNode = List_First(&ptContainer->tChunkNodeList); ptNode; ptNode = List_Next(ptNode)) {
        RGXChunk* ptChunk = (RGXChunk*)ptNode;
        if (ptChunk->isContainer) {
            rgx_WriteTree(ptWriter, (RGXContainer*)ptChunk);
            continue;
        }
        rgx_PadTo(ptWriter, ptChunk->nHeaderOffset);
        uint32 anChunk[4] = {ptChunk->nId, ptChunk->nSize, ptChunk->nAlignment, ptChunk->nNext};
        rgx_WriteWords(ptWriter, anChunk, 4);
        // An empty chunk is just its header and may have a null data pointer.
        if (ptChunk->nSize != 0) {
            QCHECK(ptChunk->pxData, "RGX chunk of %u bytes without data", (unsigned)ptChunk->nSize);
            rgx_PadTo(ptWriter, ptChunk->nDataOffset);
            rgx_WriteBytes(ptWriter, ptChunk->pxData, ptChunk->nSize);
        }
    }
}

int RGX_WriteContainerToFile(RGXContainer* ptContainer, File* ptFile) {
    QASSERT(ptContainer && ptContainer->tChunk.nId == RGX_ID_RGXF && ptFile);
    // Laid out anew on each write, so changes made since an earlier RGX_Layout are included.
    RGX_Layout(ptContainer);
    RGXWriter tWriter = {ptFile, 0, true};
    rgx_WriteTree(&tWriter, ptContainer);
    // A write the disk refused must not pass for a written file.
    if (File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) != 0) tWriter.isOk = false;
    return tWriter.isOk ? 1 : 0;
}

int RGX_WriteContainer(RGXContainer* ptContainer, const char* zFilename) {
    QASSERT(ptContainer && ptContainer->tChunk.nId == RGX_ID_RGXF);
    File* ptFile = File_New(zFilename, "w");
    if (!ptFile) return 0;
    // The alternative that opened, so a failed write removes only the file it began.
    char zWritten[FILE_MAXPATH];
    snprintf(zWritten, sizeof(zWritten), "%s", File_GetLastResolvedPath());
    int isOk = RGX_WriteContainerToFile(ptContainer, ptFile);
    File_Delete(ptFile);
    // A truncated container would only be refused as damaged when loaded: leave none behind.
    if (!isOk) File_Remove(zWritten);
    return isOk;
}

// Builds the container at pxContainer; the image has been checked.
static RGXContainer* rgx_FromImage(const void* pxContainer) {
    // The new chunks point into the image instead of copying it, so the image must outlive the
    // tree.
    RGXContainer* ptContainer = RGX_CreateContainer(RGX_ID_RGXF, RGX_GetContainerType(pxContainer));
    for (const void* pxChild = RGX_GetFirstChunk(pxContainer); pxChild; pxChild = RGX_GetNextChunk(pxChild)) {
        if (RGX_GetChunkId(pxChild) == RGX_ID_RGXF) {
            RGXContainer* ptChild = rgx_FromImage(pxChild);
            if (!ptChild) RGX_Error();
            RGX_AddContainer(ptContainer, ptChild);
            continue;
        }
        uint32 nSize, nAlignment;
        RGX_GetChunkSize(&nSize, &nAlignment, pxChild);
        RGXChunk* ptChunk = RGX_CreateChunk(RGX_GetChunkId(pxChild));
        RGX_SetChunkData(ptChunk, RGX_GetChunkData(pxChild, pxContainer), nSize, nAlignment);
        RGX_AddChunk(ptContainer, ptChunk);
    }
    return ptContainer;
}

// Input that is too short or has another id is simply not RGX and gives null; input that carries
// the id but fails the check is fatal.
RGXContainer* RGX_CreateFromMemory(const void* pxImage, int32 nSize) {
    if (!pxImage || nSize < RGX_CONTAINER_HEADER_SIZE || RGX_GetChunkId(pxImage) != RGX_ID_RGXF) return nullptr;
    if (!RGX_CheckImage(pxImage, nSize)) RGX_Error();
    // The flag is sticky, so an older error is set aside to see only those of this build, and
    // raised again afterwards.
    int isOldError = RGX_GetError();
    RGX_ClearError();
    RGXContainer* ptContainer = rgx_FromImage(pxImage);
    if (RGX_GetError()) {
        RGX_DeleteContainer(ptContainer);
        RGX_Error();
    }
    if (isOldError) rgx_isError = 1;
    return ptContainer;
}

// The search includes pxChunk itself, so to find a further match continue from RGX_GetNextChunk of
// the last one. It stays on one level and does not enter nested containers.
const void* RGX_FindSiblingChunk(const void* pxChunk, uint32 nId) {
    for (; pxChunk; pxChunk = RGX_GetNextChunk(pxChunk))
        if (RGX_GetChunkId(pxChunk) == nId) return pxChunk;
    return nullptr;
}
