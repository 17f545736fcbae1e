// RGX: the engine's chunked container format. A tree of containers and chunks tagged with
// four-character ids, whose data blocks are aligned so a loader can use them in place. The reader
// walks an image in memory without copying; the builder assembles a tree of chunks that point
// to caller data, lays it out and writes the file.
//
// Layout (all words 32-bit little-endian): a container header is id "RGXF", size (header to the
// end of the last child), alignment, next (distance to the next sibling, 0 for the last), type;
// its first child starts at round-up(20, alignment). A chunk header is id, size, alignment,
// next; its data starts at round-up(header offset + 16, alignment) within its container.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

struct File;

// A four-character code as stored: the first character in the lowest byte.
#define RGX_ID(a, b, c, d) \
    ((uint32)(uint8)(a) | ((uint32)(uint8)(b) << 8) | ((uint32)(uint8)(c) << 16) | ((uint32)(uint8)(d) << 24))
#define RGX_ID_RGXF RGX_ID('R', 'G', 'X', 'F')
#define RGX_CONTAINER_HEADER_SIZE 20
#define RGX_CHUNK_HEADER_SIZE 16
// Nesting deeper than this is treated as damage, so a hostile image cannot exhaust the stack.
#define RGX_MAXDEPTH 64

// ---- reader: pointers into an image in memory

// Checks a whole image of nSize bytes before it is walked: the outer container fits, and every
// child header, data block, nested container and sibling distance lies inside its container.
// Returns 1 when sound; otherwise sets the error flag and returns 0. Readers of outside data call
// it once; afterwards the functions below never leave the image.
int RGX_CheckImage(const void* pxImage, int32 nSize);
// The id word of a chunk or container; 0 for null.
uint32 RGX_GetChunkId(const void* pxChunk);
// The type word of a container; 0 for null.
uint32 RGX_GetContainerType(const void* pxContainer);
// The size and alignment words (either pointer may be null).
void RGX_GetChunkSize(uint32* pnSize, uint32* pnAlignment, const void* pxChunk);
// The first child, or null (no children, or a damaged alignment: error flag).
const void* RGX_GetFirstChunk(const void* pxContainer);
// The next sibling, or null for the last child.
const void* RGX_GetNextChunk(const void* pxChunk);
// The chunk's data inside its immediately enclosing container; null for size 0 or damage
// (error flag set).
const void* RGX_GetChunkData(const void* pxChunk, const void* pxContainer);
int RGX_GetError(void);
void RGX_ClearError(void);
// Fatal "Error in RGX file." for callers that found a damaged image.
[[noreturn]] void RGX_Error(void);

// ---- builder

struct RGXChunk {
    Node tNode;
    uint32 nId;
    uint32 nDataOffset;    // from the start of the file
    uint32 nHeaderOffset;  // from the start of the file
    uint32 nAlignment;
    uint32 nNext;
    uint32 nSize;
    int32 isContainer;
    const void* pxData;  // the caller's; not copied, not owned
};

struct RGXContainer {
    RGXChunk tChunk;  // nId is always "RGXF"
    uint32 nType;
    List tChunkNodeList;  // children in file order
};

RGXContainer* RGX_CreateContainer(uint32 nId, uint32 nType);
RGXChunk* RGX_CreateChunk(uint32 nId);
// Data, size and alignment (a power of two when there is data) of a chunk that is no container.
void RGX_SetChunkData(RGXChunk* ptChunk, const void* pxData, uint32 nSize, uint32 nAlignment);
void RGX_AddChunk(RGXContainer* ptContainer, RGXChunk* ptChunk);
void RGX_AddContainer(RGXContainer* ptContainer, RGXContainer* ptChild);
void RGX_RemoveChunk(RGXChunk* ptChunk);
void RGX_RemoveContainer(RGXContainer* ptContainer);
// Frees the container and everything in it; chunk data stays the caller's.
void RGX_DeleteContainer(RGXContainer* ptContainer);
// Lays out and writes the tree through the file layer ("w"). 1 when written, 0 when the file
// could not be created or a write failed (the partly written file is then removed).
int RGX_WriteContainer(RGXContainer* ptContainer, const char* zFilename);
// The same into a file open for writing, which stays open and is the caller's to close or remove.
int RGX_WriteContainerToFile(RGXContainer* ptContainer, File* ptFile);
// Computes alignments and layout only (RGX_WriteContainer does it first); returns the file size.
uint32 RGX_Layout(RGXContainer* ptContainer);
// A builder tree over an image of nSize bytes (chunks point into it); null when it does not
// begin with "RGXF". A damaged image is the fatal RGX_Error.
RGXContainer* RGX_CreateFromMemory(const void* pxImage, int32 nSize);

// Starting with pxChunk, the first chunk of its sibling chain whose id is nId; null after the
// chunk whose next offset is 0, or for a null start. (The chain lies in an image checked by
// RGX_CheckImage.)
const void* RGX_FindSiblingChunk(const void* pxChunk, uint32 nId);
