// Text buffers with an explicit length, for the output channels' lines and staged text. Every
// operation keeps nLength within nCapacity: a growable buffer reallocates first, a fixed buffer
// over the caller's memory cuts what does not fit, and a buffer may be its own source.
#include "app/strbuf.h"

#include <cstring>

#include "base/error.h"
#include "base/mem.h"

// Edits text held as a byte block plus a count. Text from another buffer arrives through
// StrBuf_Insert: copying empties the target and inserts at 0, appending inserts at the end, and
// splitting and tokenizing use the range copy. StrBuf_Set brings in raw characters. Both writers
// call StrBuf_Reserve first, then clamp to the capacity it left. A buffer must be initialised
// before use, and growth replaces pzData, so a pointer into the text does not outlive it.
StrBuf* StrBuf_New(void) {
    StrBuf* ptStrBuf = static_cast<StrBuf*>(Mem_Alloc(sizeof(StrBuf), 8, __FILE__, __LINE__));
    StrBuf_Init(ptStrBuf);
    return ptStrBuf;
}

// Allocates nothing yet: capacity 0 leaves pzData null until the first StrBuf_Reserve. The 64 only
// marks the buffer growable; Reserve never uses it as a step.
void StrBuf_Init(StrBuf* ptStrBuf) { StrBuf_InitBuffer(ptStrBuf, nullptr, 0, 64); }

void StrBuf_InitBuffer(StrBuf* ptStrBuf, char* pzBuffer, uint32 nCapacity, int32 isGrowable) {
    ptStrBuf->isGrowable = isGrowable;
    ptStrBuf->nCapacity = nCapacity;
    ptStrBuf->pzData = pzBuffer;
    ptStrBuf->pxOwned = nullptr;
    ptStrBuf->nLength = 0;
    if (!pzBuffer && nCapacity > 0) {
        ptStrBuf->pzData = static_cast<char*>(Mem_Alloc((int32)nCapacity, 4, __FILE__, __LINE__));
        ptStrBuf->pxOwned = ptStrBuf->pzData;
    }
}

// isGrowable stays as it was, so a growable buffer can be filled again afterwards, while a fixed
// one now has capacity 0 and takes nothing.
void StrBuf_Free(StrBuf* ptStrBuf) {
    if (ptStrBuf->pxOwned) Mem_Free(ptStrBuf->pxOwned);
    ptStrBuf->nCapacity = 0;
    ptStrBuf->pzData = nullptr;
    ptStrBuf->pxOwned = nullptr;
    ptStrBuf->nLength = 0;
}

// Only for a buffer whose struct came from StrBuf_New; one on the stack takes StrBuf_Free.
void StrBuf_Delete(StrBuf* ptStrBuf) {
    StrBuf_Free(ptStrBuf);
    Mem_Free(ptStrBuf);
}

void StrBuf_Reserve(StrBuf* ptStrBuf, uint32 nSize) {
    if (ptStrBuf->nCapacity >= nSize || !ptStrBuf->isGrowable) return;
    uint64 nCapacity = ptStrBuf->nCapacity ? ptStrBuf->nCapacity : 256;
    // Adds whole 64-byte steps and ends above nSize: 256 asked for 300 gives 256 + (108 / 64) * 64
    // = 320. The test skips requests well below the starting 256, where the unsigned difference
    // would wrap.
    if (nCapacity < (uint64)nSize + 64) nCapacity += ((nSize - nCapacity + 64) / 64) * 64;
    if (nCapacity > 0x7fffffffu) Error_Fatal("StrBuf_Reserve: %u bytes is more than a text may hold.", nSize);
    char* pzData = static_cast<char*>(Mem_Alloc((int32)nCapacity, 4, __FILE__, __LINE__));
    // The old text and the byte behind it (a terminator a caller may have put there), as far as
    // the old block has it.
    if (ptStrBuf->pzData) {
        uint32 nKeep = ptStrBuf->nLength < ptStrBuf->nCapacity ? ptStrBuf->nLength + 1 : ptStrBuf->nLength;
        memcpy(pzData, ptStrBuf->pzData, nKeep);
    }
    // Released only after the copy above. A caller's block is not in pxOwned, so a growable buffer
    // that outgrows it moves to its own block and leaves the caller's unfreed.
    if (ptStrBuf->pxOwned) Mem_Free(ptStrBuf->pxOwned);
    ptStrBuf->pzData = pzData;
    ptStrBuf->pxOwned = pzData;
    ptStrBuf->nCapacity = (uint32)nCapacity;
}

uint32 StrBuf_GetLength(const StrBuf* ptStrBuf) { return ptStrBuf->nLength; }

void StrBuf_Truncate(StrBuf* ptStrBuf, uint32 nLength) {
    if (ptStrBuf->nLength > nLength) ptStrBuf->nLength = nLength;
}

uint32 StrBuf_Insert(StrBuf* ptDest, uint32 nPos, const StrBuf* ptSource, uint32 iSource, uint32 nCount) {
    uint32 nAvailable = iSource < ptSource->nLength ? ptSource->nLength - iSource : 0;
    if (nCount > nAvailable) nCount = nAvailable;
    // The source may be the destination: keep its characters apart before the block moves.
    const char* pzFrom = ptSource->pzData ? ptSource->pzData + iSource : nullptr;
    char* pzCopy = nullptr;
    if (ptSource == ptDest && nCount > 0) {
        pzCopy = static_cast<char*>(Mem_Alloc((int32)nCount, 4, __FILE__, __LINE__));
        memcpy(pzCopy, pzFrom, nCount);
        pzFrom = pzCopy;
    }
    // An insert behind the text needs room for the gap too: length 5, position 8 and 3 characters
    // reserve 11.
    uint32 nBase = nPos > ptDest->nLength ? nPos : ptDest->nLength;
    StrBuf_Reserve(ptDest, nBase + nCount);
    // The position is clamped before the count, or nCapacity - nPos could wrap below zero.
    if (nPos > ptDest->nCapacity) nPos = ptDest->nCapacity;
    if (nCount > ptDest->nCapacity - nPos) nCount = ptDest->nCapacity - nPos;
    if (nPos > ptDest->nLength) {
        memset(ptDest->pzData + ptDest->nLength, ' ', nPos - ptDest->nLength);
        ptDest->nLength = nPos;
    }
    // What moves up past the capacity of a fixed buffer is lost.
    uint32 nTail = ptDest->nLength - nPos;
    // In a fixed buffer of 10 holding "abcdefgh", inserting 4 characters at 5 leaves room for 10 -
    // 5 - 4 = 1 of the 3 tail characters: "f" stays, "gh" goes.
    if (nTail > ptDest->nCapacity - nPos - nCount) nTail = ptDest->nCapacity - nPos - nCount;
    if (nCount > 0) {
        // The tail moves before the new text is written over its old place, and with memmove
        // because the two ranges can overlap.
        memmove(ptDest->pzData + nPos + nCount, ptDest->pzData + nPos, nTail);
        memcpy(ptDest->pzData + nPos, pzFrom, nCount);
    }
    ptDest->nLength = nPos + nCount + nTail;
    if (pzCopy) Mem_Free(pzCopy);
    return ptDest->nLength;
}

void StrBuf_Copy(StrBuf* ptDest, const StrBuf* ptSource) {
    StrBuf_CopyRange(ptDest, ptSource, 0, ptSource->nLength);
}

void StrBuf_CopyRange(StrBuf* ptDest, const StrBuf* ptSource, uint32 iSource, uint32 nCount) {
    // Without this branch, setting nLength to 0 below would empty the source as well, and Insert
    // would find nothing to copy.
    if (ptDest == ptSource) {
        // Copying a buffer's own range onto itself: the range becomes the text.
        StrBuf tRange;
        StrBuf_Init(&tRange);
        StrBuf_CopyRange(&tRange, ptSource, iSource, nCount);
        StrBuf_CopyRange(ptDest, &tRange, 0, tRange.nLength);
        StrBuf_Free(&tRange);
        return;
    }
    ptDest->nLength = 0;
    StrBuf_Insert(ptDest, 0, ptSource, iSource, nCount);
}

void StrBuf_Append(StrBuf* ptDest, const StrBuf* ptSource) {
    StrBuf_Insert(ptDest, ptDest->nLength, ptSource, 0, ptSource->nLength);
}

void StrBuf_AppendRange(StrBuf* ptDest, const StrBuf* ptSource, uint32 iSource, uint32 nCount) {
    StrBuf_Insert(ptDest, ptDest->nLength, ptSource, iSource, nCount);
}

void StrBuf_SplitAt(StrBuf* ptDest, StrBuf* ptSource, uint32 iSource) {
    if (ptDest == ptSource) return;
    // Copied before the source is cut. With iSource at or behind the end, ptDest becomes empty and
    // the source keeps its text.
    StrBuf_CopyRange(ptDest, ptSource, iSource, ptSource->nLength > iSource ? ptSource->nLength - iSource : 0);
    StrBuf_Truncate(ptSource, iSource);
}

void StrBuf_Remove(StrBuf* ptStrBuf, uint32 nPos, uint32 nCount) {
    if (nPos >= ptStrBuf->nLength) return;
    // Compared by subtraction, so a huge nCount cannot overflow and simply removes the rest.
    // Removing 3 at 2 from "abcdef" moves one character and leaves "abf".
    if (nCount > ptStrBuf->nLength - nPos) nCount = ptStrBuf->nLength - nPos;
    memmove(ptStrBuf->pzData + nPos, ptStrBuf->pzData + nPos + nCount, ptStrBuf->nLength - nPos - nCount);
    ptStrBuf->nLength -= nCount;
}

void StrBuf_Set(StrBuf* ptStrBuf, uint32 nLength, const char* pzText) {
    StrBuf_Reserve(ptStrBuf, nLength);
    uint32 nCopy = nLength < ptStrBuf->nCapacity ? nLength : ptStrBuf->nCapacity;
    // memmove, since pzText may point into this buffer's own text; such a range fits the capacity,
    // so Reserve has not replaced the block.
    if (nCopy > 0) memmove(ptStrBuf->pzData, pzText, nCopy);
    ptStrBuf->nLength = nCopy;
}

uint32 StrBuf_Get(const StrBuf* ptStrBuf, uint32 nMax, char* pzOut) {
    uint32 nCopy = nMax < ptStrBuf->nLength ? nMax : ptStrBuf->nLength;
    if (nCopy > 0) memcpy(pzOut, ptStrBuf->pzData, nCopy);
    return nCopy;
}

int StrBuf_ContainsChar(const StrBuf* ptStrBuf, char cChar) {
    // The length is tested first because an empty buffer may have a null pzData.
    return ptStrBuf->nLength > 0 && memchr(ptStrBuf->pzData, cChar, ptStrBuf->nLength) != nullptr;
}

// Null and empty separators differ: null means the four blanks below, while an empty buffer
// separates nothing and makes the remaining text one token.
static int StrBuf_IsSeparator(char c, const StrBuf* ptSeparators) {
    if (!ptSeparators) return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    return StrBuf_ContainsChar(ptSeparators, c);
}

// On "  ab cd" from 0, the first call skips to 2, yields "ab" and leaves *pnPos at 4; the second
// yields "cd" and leaves 7; the third returns null with ptToken untouched.
StrBuf* StrBuf_Tokenize(StrBuf* ptToken, const StrBuf* ptSource, uint32* pnPos, const StrBuf* ptSeparators) {
    uint32 nPos = *pnPos;
    while (nPos < ptSource->nLength && StrBuf_IsSeparator(ptSource->pzData[nPos], ptSeparators)) nPos++;
    uint32 nStart = nPos;
    while (nPos < ptSource->nLength && !StrBuf_IsSeparator(ptSource->pzData[nPos], ptSeparators)) nPos++;
    *pnPos = nPos;
    if (nPos == nStart) return nullptr;
    StrBuf_CopyRange(ptToken, ptSource, nStart, nPos - nStart);
    return ptToken;
}
