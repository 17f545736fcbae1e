// Test support: a resource pack ("IRES") of named entries written as the converter's pack
// commands write one, each entry a NAME and a BODY chunk, and optionally one folder (a NAME and a
// PATH chunk) that lists every entry whose name begins with it, as the game's folder listings of
// a pack read them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/rgx.h"

struct ResourcePackEntry {
    std::string zName;  // as the game asks for it, "LOCAL:..."
    std::string zData;
};

inline bool ResourcePack_Write(const char* zPath, const std::vector<ResourcePackEntry>& atEntries,
                               const std::string& zFolder = "") {
    // The chunks point at their data until the container is written: it is kept here till then.
    std::vector<std::pair<uint32, std::string>> atChunks;
    std::string zList;
    for (const ResourcePackEntry& tEntry : atEntries) {
        atChunks.push_back({RGX_ID('N', 'A', 'M', 'E'), tEntry.zName + '\0'});
        atChunks.push_back({RGX_ID('B', 'O', 'D', 'Y'), tEntry.zData});
        if (!zFolder.empty() && tEntry.zName.compare(0, zFolder.size(), zFolder) == 0)
            zList += (zList.empty() ? "" : ";") + tEntry.zName;
    }
    if (!zFolder.empty()) {
        atChunks.push_back({RGX_ID('N', 'A', 'M', 'E'), zFolder + '\0'});
        atChunks.push_back({RGX_ID('P', 'A', 'T', 'H'), zList});
    }
    RGXContainer* ptFile = RGX_CreateContainer(0, RGX_ID('I', 'R', 'E', 'S'));
    for (const auto& tChunk : atChunks) {
        RGXChunk* ptChunk = RGX_CreateChunk(tChunk.first);
        RGX_SetChunkData(ptChunk, tChunk.second.data(), (uint32)tChunk.second.size(), 4);
        RGX_AddChunk(ptFile, ptChunk);
    }
    int isWritten = RGX_WriteContainer(ptFile, zPath);
    RGX_DeleteContainer(ptFile);
    return isWritten == 1;
}
