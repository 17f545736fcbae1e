// The game program's text buffer with an explicit length: a block of characters that grows in
// 64-byte steps (from 256), or a fixed block that the caller supplies. The output channels keep
// their lines and staged text in it. The characters are not zero-terminated; nLength counts them.
#pragma once

#include "base/qtypes.h"

struct StrBuf {
    int32 isGrowable;  // non-zero: the buffer may reallocate (the constructors store 64)
    uint32 nCapacity;  // bytes in pzData
    char* pzData;
    void* pxOwned;  // the block the buffer allocated (pzData then), null over the caller's memory
    uint32 nLength;
};

StrBuf* StrBuf_New(void);
void StrBuf_Init(StrBuf* ptStrBuf);
// An empty buffer over the caller's memory; with no memory but a capacity above 0, the buffer
// allocates and owns a block of that size.
void StrBuf_InitBuffer(StrBuf* ptStrBuf, char* pzBuffer, uint32 nCapacity, int32 isGrowable);
void StrBuf_Free(StrBuf* ptStrBuf);
void StrBuf_Delete(StrBuf* ptStrBuf);

// Makes room for nSize bytes; nothing for a fixed buffer.
void StrBuf_Reserve(StrBuf* ptStrBuf, uint32 nSize);
uint32 StrBuf_GetLength(const StrBuf* ptStrBuf);
void StrBuf_Truncate(StrBuf* ptStrBuf, uint32 nLength);

// Inserts nCount characters of ptSource from iSource at nPos of ptDest (a gap behind the text
// filled with blanks; cut to the room of a fixed buffer); returns the new length.
uint32 StrBuf_Insert(StrBuf* ptDest, uint32 nPos, const StrBuf* ptSource, uint32 iSource, uint32 nCount);
void StrBuf_Copy(StrBuf* ptDest, const StrBuf* ptSource);
void StrBuf_CopyRange(StrBuf* ptDest, const StrBuf* ptSource, uint32 iSource, uint32 nCount);
void StrBuf_Append(StrBuf* ptDest, const StrBuf* ptSource);
void StrBuf_AppendRange(StrBuf* ptDest, const StrBuf* ptSource, uint32 iSource, uint32 nCount);
// ptDest receives the characters of ptSource from iSource on, and ptSource is cut at iSource.
void StrBuf_SplitAt(StrBuf* ptDest, StrBuf* ptSource, uint32 iSource);
void StrBuf_Remove(StrBuf* ptStrBuf, uint32 nPos, uint32 nCount);

// Sets the text to nLength characters of pzText (at most the capacity).
void StrBuf_Set(StrBuf* ptStrBuf, uint32 nLength, const char* pzText);
// Copies at most nMax characters to pzOut, no terminating zero; returns the number copied.
uint32 StrBuf_Get(const StrBuf* ptStrBuf, uint32 nMax, char* pzOut);
int StrBuf_ContainsChar(const StrBuf* ptStrBuf, char cChar);

// The next token of ptSource from *pnPos into ptToken, skipping the characters of ptSeparators
// (blank, tab, CR and LF when null); *pnPos ends on the separator behind the token. Returns
// ptToken, or null when there is no further token.
StrBuf* StrBuf_Tokenize(StrBuf* ptToken, const StrBuf* ptSource, uint32* pnPos, const StrBuf* ptSeparators);
