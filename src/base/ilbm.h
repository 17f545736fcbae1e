// ILBM and PBM pictures in IFF images: the "BMHD" header, the "CMAP" palette and the "BODY",
// optionally compressed with ByteRun1 (PackBits). Decoded pictures have one byte per pixel.
#pragma once

#include "base/qtypes.h"

struct IffChunk;

#define ILBM_BMHD_SIZE 20

// Decodes the picture of an image of nLength bytes: a new bitmap (Mem_Free it) in *ppxBitmap,
// and its size in bytes; 0 and no bitmap for anything malformed.
int32 ILBM_Load(const void* pxBuffer, int32 nLength, uint8** ppxBitmap);
// The "CMAP" chunk (3 bytes per colour) inside pxBuffer and its size; 0 when there is none.
int32 ILBM_LoadPalette(const void* pxBuffer, int32 nLength, const uint8** ppxPalette);
// Width and height from "BMHD"; 0 when there is none.
int32 ILBM_GetWidth(const void* pxBuffer, int32 nLength);
int32 ILBM_GetHeight(const void* pxBuffer, int32 nLength);
// The decoding step of ILBM_Load on a parsed tree.
int32 ILBM_GetBitmap(IffChunk* ptTree, uint8** ppxBitmap);
// The "BMHD" data of a parsed tree (at least ILBM_BMHD_SIZE bytes), or null.
const uint8* ILBM_GetHeader(IffChunk* ptTree);
// ByteRun1: decodes exactly nDestCount bytes reading at most nSourceBudget; both pointers move
// past what was used. 1 on success, 0 when a step would pass either limit.
int PackBits_Unpack(const uint8** ppSource, uint8** ppDest, int32 nSourceBudget, int32 nDestCount);
