// IFF (EA IFF 85) chunk trees: big-endian chunks grouped by "FORM" chunks. The converter builds
// trees in memory and writes them, and parses IFF images it loaded whole; a parsed tree's data
// points into the image, which must outlive the tree.
#pragma once

#include "base/qtypes.h"

struct File;

// A four-character code read as a big-endian number ("FORM" is 0x464F524D).
#define IFF_ID(a, b, c, d) \
    (((uint32)(uint8)(a) << 24) | ((uint32)(uint8)(b) << 16) | ((uint32)(uint8)(c) << 8) | (uint32)(uint8)(d))
#define IFF_ID_FORM IFF_ID('F', 'O', 'R', 'M')
// FORMs nested deeper than this are treated as damage.
#define IFF_MAXDEPTH 1000

struct IffChunk {
    IffChunk* ptNext;        // the following sibling
    IffChunk* ptFirstChild;  // a FORM's first child
    int32 isOwnsData;        // the data is freed (Mem_Free) with the chunk
    uint32 nId;
    uint32 nType;  // a FORM's type, else 0
    uint32 nSize;  // data size as in the file; a FORM's counts its type and its children
    const uint8* pData;
};

// A new chunk with no links and no data; a FORM gets size 4.
IffChunk* IFF_NewChunk(uint32 nId, uint32 nType);
// Appends ptChunk as the last child of ptForm, then updates ptForm's size.
void IFF_AddChild(IffChunk* ptChunk, IffChunk* ptForm);
// The chunk's data (not owned) and size.
void IFF_SetChunkData(IffChunk* ptChunk, const void* pxData, uint32 nSize);
// Size = 4 + the children's (8 + size, rounded up to even), inner FORMs recomputed first.
uint32 IFF_UpdateSize(IffChunk* ptForm);
// Frees the chunk, every sibling after it and all their children (and owned data).
void IFF_DeleteChunk(IffChunk* ptChunk);
// Writes the chunk (a FORM with its children) big-endian through the file layer; 1 when all
// bytes were written.
int IFF_WriteChunk(IffChunk* ptChunk, File* ptFile);
// The tree of an IFF image of nLength bytes, or null when it does not begin with "FORM" or any
// chunk's size reaches past its FORM or the image.
IffChunk* IFF_Parse(const void* pxBuffer, int32 nLength);
// ptChunk and its following siblings, depth first: the first FORM of that type.
IffChunk* IFF_FindForm(IffChunk* ptChunk, uint32 nType);
// The children of ptForm in order, inner FORMs searched depth first: the first non-FORM chunk
// with that id.
IffChunk* IFF_FindChunk(IffChunk* ptForm, uint32 nId);

// Big-endian numbers.
uint32 IFF_ReadLong(const void* pxData);
uint32 IFF_ReadWord(const void* pxData);
int IFF_WriteLong(File* ptFile, uint32 nValue);
int IFF_WriteWord(File* ptFile, uint32 nValue);
