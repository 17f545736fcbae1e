// The little-endian writers of the converter's binary files. A file is assembled in memory as
// blocks of bytes: values are appended to a block, or set at an offset of a block laid out before
// (a header whose counts are known only at the end); blocks become the chunks of an RGX container,
// which is written whole through a temporary file.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "base/bytes.h"
#include "base/qtypes.h"

struct RGXContainer;

// Appends the low 8, 16 or 32 bits of nValue, or the bits of a float, little-endian: the engine's
// one byte writer (base/bytes.h) under the names the converter's file writers use.
inline void ZvWriter_Put8(std::vector<uint8>* ptOut, uint32 nValue) { Bytes_Append8(ptOut, nValue); }
inline void ZvWriter_Put16(std::vector<uint8>* ptOut, uint32 nValue) { Bytes_Append16(ptOut, nValue); }
inline void ZvWriter_Put32(std::vector<uint8>* ptOut, uint32 nValue) { Bytes_Append32(ptOut, nValue); }
inline void ZvWriter_PutF32(std::vector<uint8>* ptOut, float vValue) { Bytes_AppendF32(ptOut, vValue); }

// Sets the value at nOffset of a block that already holds those bytes.
inline void ZvWriter_Set16(std::vector<uint8>* ptOut, size_t nOffset, uint32 nValue) {
    Bytes_Set16(ptOut, nOffset, nValue);
}
inline void ZvWriter_Set32(std::vector<uint8>* ptOut, size_t nOffset, uint32 nValue) {
    Bytes_Set32(ptOut, nOffset, nValue);
}
inline void ZvWriter_SetF32(std::vector<uint8>* ptOut, size_t nOffset, float vValue) {
    Bytes_SetF32(ptOut, nOffset, vValue);
}

// A new empty block at the end of ptBlocks; a deque, so blocks made before keep their place.
std::vector<uint8>* ZvWriter_NewBlock(std::deque<std::vector<uint8>>* ptBlocks);
// Adds the chunk nId over ptData, padded to nAlignment bytes. The container points into the block,
// which must live, unchanged, until the container is written.
void ZvWriter_AddChunk(RGXContainer* ptContainer, uint32 nId, const std::vector<uint8>* ptData, uint32 nAlignment);
// Writes the container to zTarget through a temporary file and deletes it; 1 when written. A
// target that cannot be opened ends the conversion (Error_FatalExit); a failed write is reported.
int ZvWriter_WriteContainer(RGXContainer* ptContainer, const char* zTarget);
