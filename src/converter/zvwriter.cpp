// The blocks and containers of the converter's file writers (models, animations, packages,
// textures, fonts, sprites, Targa pictures); their values are laid out by the engine's one byte
// writer (base/bytes.h), whatever the byte order of the machine the converter runs on.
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
