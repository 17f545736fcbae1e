// Model files read back chunk by chunk, for the tests of the mesh converter.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/rgx.h"
#include "converter_fixture.h"

namespace {

// The chunks of a model file by their four characters as named (the file holds them reversed),
// each occurrence in order.
struct ModelFile {
    std::string zData;
    std::vector<std::pair<std::string, std::string>> atChunk;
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

ModelFile ReadModel(const std::string& zPath) {
    ModelFile tFile;
    tFile.zData = ConverterTest::Get(zPath);
    const void* pxImage = tFile.zData.data();
    EXPECT_TRUE(RGX_CheckImage(pxImage, (int32)tFile.zData.size())) << zPath;
    EXPECT_EQ(tFile.zData.substr(16, 4), "OCEM");
    for (const void* pxChunk = RGX_GetFirstChunk(pxImage); pxChunk; pxChunk = RGX_GetNextChunk(pxChunk)) {
        uint32 nId = RGX_GetChunkId(pxChunk), nSize = 0;
        RGX_GetChunkSize(&nSize, nullptr, pxChunk);
        std::string zId;
        for (int i = 3; i >= 0; i--) zId += (char)(nId >> (8 * i));
        const char* pxData = (const char*)RGX_GetChunkData(pxChunk, pxImage);
        tFile.atChunk.emplace_back(zId, pxData ? std::string(pxData, nSize) : std::string());
    }
    return tFile;
}

uint32 U32(const std::string& z, size_t n) {
    uint32 v = 0;
    for (int b = 3; b >= 0; b--) v = (v << 8) | (uint8)z.at(n + (size_t)b);
    return v;
}
uint32 U16(const std::string& z, size_t n) { return (uint32)(uint8)z.at(n) | ((uint32)(uint8)z.at(n + 1) << 8); }
float F32(const std::string& z, size_t n) {
    uint32 v = U32(z, n);
    float f;
    memcpy(&f, &v, 4);
    return f;
}

class MeshConvTest : public ConverterTest {
protected:
    // Converts the description zText as the model zName of the kind ("Rigid", "Bone").
    static ModelFile Convert(const std::string& zName, const std::string& zText, const std::string& zKind = "Rigid") {
        Put(zName + ".mef", zText);
        RunScript("SetTargetPlatform(\"PC\");\nCreateModel" + zKind + "NotVirtual(\"" + zName + "\");\n");
        return ReadModel("temp/" + zName + ".mex");
    }
};

// The file with its conversion date and time zeroed, compared with its golden file (rewritten
// instead when ZUL_WRITE_GOLDEN is set, after a deliberate change of the format).
std::string WithoutDate(const ModelFile& tFile);
void ExpectGolden(const ModelFile& tFile, const std::string& zName) {
    std::string zPath = std::string(ZUL_FIXTURES) + "/converter/mesh/" + zName;
    if (getenv("ZUL_WRITE_GOLDEN")) ConverterTest::Put(zPath, WithoutDate(tFile));
    EXPECT_EQ(WithoutDate(tFile), ConverterTest::Get(zPath));
}
std::string WithoutDate(const ModelFile& tFile) {
    std::string zData = tFile.zData;
    size_t nHeader = zData.find("HSEM");
    EXPECT_NE(nHeader, std::string::npos);
    for (size_t i = nHeader + 16 + 4; i < nHeader + 16 + 32; i++) zData[i] = 0;
    return zData;
}

}  // namespace
