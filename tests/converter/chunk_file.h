// Reading back what the converter wrote: little-endian numbers at byte offsets of a string, and
// the top-level chunks of an RGX container named by their four characters (the file holds them
// reversed), in file order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/rgx.h"
#include "converter_fixture.h"

inline uint32 LeU32(const std::string& z, size_t n) {
    uint32 v = 0;
    for (int b = 3; b >= 0; b--) v = (v << 8) | (uint8)z.at(n + (size_t)b);
    return v;
}
inline int32 LeI32(const std::string& z, size_t n) { return (int32)LeU32(z, n); }
inline uint32 LeU16(const std::string& z, size_t n) { return (uint32)(uint8)z.at(n) | ((uint32)(uint8)z.at(n + 1) << 8); }
inline float LeF32(const std::string& z, size_t n) {
    uint32 v = LeU32(z, n);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

struct RgxFile {
    bool isRead = false;
    std::string zData;
    std::string zType;
    std::vector<std::pair<std::string, std::string>> atChunk;
    // The chunk zId, or its later occurrence nOccurrence (0 the first).
    std::string Chunk(const std::string& zId, int nOccurrence = 0) const {
        for (const auto& tChunk : atChunk)
            if (tChunk.first == zId && nOccurrence-- == 0) return tChunk.second;
        return "<absent>";
    }
    std::string Order() const {
        std::string z;
        for (const auto& tChunk : atChunk) z += tChunk.first + " ";
        return z;
    }
};

inline std::string RgxName(uint32 nId) {
    std::string zId;
    for (int i = 3; i >= 0; i--) zId += (char)(nId >> (8 * i));
    return zId;
}

// The container held in zData; isRead false when it is damaged.
inline RgxFile ReadRgxData(const std::string& zData) {
    RgxFile tFile;
    tFile.zData = zData;
    const void* pxImage = tFile.zData.data();
    if (zData.size() < 20 || !RGX_CheckImage(pxImage, (int32)zData.size())) return tFile;
    tFile.isRead = true;
    tFile.zType = RgxName(RGX_GetContainerType(pxImage));
    for (const void* pxChunk = RGX_GetFirstChunk(pxImage); pxChunk; pxChunk = RGX_GetNextChunk(pxChunk)) {
        uint32 nSize = 0;
        RGX_GetChunkSize(&nSize, nullptr, pxChunk);
        const char* pxData = (const char*)RGX_GetChunkData(pxChunk, pxImage);
        tFile.atChunk.emplace_back(RgxName(RGX_GetChunkId(pxChunk)), pxData ? std::string(pxData, nSize) : std::string());
    }
    return tFile;
}

// The container of the file at zPath; isRead false when it is missing or damaged.
inline RgxFile ReadRgx(const std::string& zPath) { return ReadRgxData(ConverterTest::Get(zPath)); }
