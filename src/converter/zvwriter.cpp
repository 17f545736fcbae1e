// Little-endian writers shared by the converter's file writers (models, animations, packages,
// textures, fonts, sprites, Targa pictures), so that every file lays out its fields by the same
// rule, whatever the byte order of the machine the converter runs on.
#include "converter/zvwriter.h"

#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "base/rgx.h"
#include "converter/zarvelapi.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"

/*
==============================================================================
VALUES
==============================================================================
*/

void ZvWriter_Put8(std::vector<uint8>* ptOut, uint32 nValue) { ptOut->push_back((uint8)nValue); }

void ZvWriter_Put16(std::vector<uint8>* ptOut, uint32 nValue) {
    ptOut->push_back((uint8)nValue);
    ptOut->push_back((uint8)(nValue >> 8));
}

void ZvWriter_Put32(std::vector<uint8>* ptOut, uint32 nValue) {
    ZvWriter_Put16(ptOut, nValue & 0xFFFF);
    ZvWriter_Put16(ptOut, nValue >> 16);
}

void ZvWriter_PutF32(std::vector<uint8>* ptOut, float vValue) {
    uint32 nBits;
    memcpy(&nBits, &vValue, 4);
    ZvWriter_Put32(ptOut, nBits);
}

void ZvWriter_Set16(std::vector<uint8>* ptOut, size_t nOffset, uint32 nValue) {
    (*ptOut)[nOffset] = (uint8)nValue;
    (*ptOut)[nOffset + 1] = (uint8)(nValue >> 8);
}

void ZvWriter_Set32(std::vector<uint8>* ptOut, size_t nOffset, uint32 nValue) {
    for (int32 b = 0; b < 4; b++) (*ptOut)[nOffset + (size_t)b] = (uint8)(nValue >> (8 * b));
}

void ZvWriter_SetF32(std::vector<uint8>* ptOut, size_t nOffset, float vValue) {
    uint32 nBits;
    memcpy(&nBits, &vValue, 4);
    ZvWriter_Set32(ptOut, nOffset, nBits);
}

/*
==============================================================================
CONTAINERS
==============================================================================
*/

std::vector<uint8>* ZvWriter_NewBlock(std::deque<std::vector<uint8>>* ptBlocks) {
    ptBlocks->emplace_back();
    return &ptBlocks->back();
}

void ZvWriter_AddChunk(RGXContainer* ptContainer, uint32 nId, const std::vector<uint8>* ptData, uint32 nAlignment) {
    RGXChunk* ptChunk = RGX_CreateChunk(nId);
    RGX_SetChunkData(ptChunk, ptData->empty() ? nullptr : ptData->data(), (uint32)ptData->size(), nAlignment);
    RGX_AddChunk(ptContainer, ptChunk);
}

int ZvWriter_WriteContainer(RGXContainer* ptContainer, const char* zTarget) {
    ZvTarget tTarget;
    File* ptFile = ZvFile_OpenTarget(&tTarget, zTarget);
    if (!ptFile) {
        RGX_DeleteContainer(ptContainer);
        Error_FatalExit("Could not open %s for writing", zTarget);
    }
    int isWritten = ZvFile_CloseTarget(&tTarget, RGX_WriteContainerToFile(ptContainer, ptFile));
    if (!isWritten) zvError("Could not write model file '%s'.", Zarvel_ShortName(zTarget));
    RGX_DeleteContainer(ptContainer);
    return isWritten;
}
