// The mesh-file reader over files the converter wrote: sound files read whole, damaged ones refused
// with the reason - counts past their chunks, indices past their tables, a missing chunk, a sphere
// tree with a cycle or a link past its end, an influence on a vertex that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "render/modelfile.h"

namespace {

std::string ReadFile(const std::string& zName) {
    std::ifstream tIn(std::string(ZUL_RENDER_MODELS) + "/out/" + zName, std::ios::binary);
    std::stringstream t;
    t << tIn.rdbuf();
    return t.str();
}

// The data offset of the first chunk of that id (stored reversed) after nFrom.
size_t ChunkData(const std::string& z, const char* zId, size_t nFrom = 0) {
    std::string zStored(zId, 4);
    std::reverse(zStored.begin(), zStored.end());
    size_t n = z.find(zStored, nFrom);
    return n == std::string::npos ? n : n + 16;
}

void Put16(std::string* z, size_t n, uint16 v) {
    (*z)[n] = (char)(v & 0xFF);
    (*z)[n + 1] = (char)(v >> 8);
}

std::string Read(const std::string& z, ModelFileMesh* ptMesh) {
    char zError[MODELFILE_ERROR_SIZE] = "";
    return ModelFile_ReadMesh(z.data(), (int32)z.size(), ptMesh, zError, sizeof(zError)) ? "" : zError;
}

TEST(ModelFile, ConverterFilesReadWhole) {
    for (const char* zName : {"box1.mex", "cyl.mex", "lamp.mex", "room.mex", "crate_shadow.mex", "barrel.mex"}) {
        SCOPED_TRACE(zName);
        ModelFileMesh tMesh;
        std::string z = ReadFile(zName);
        ASSERT_FALSE(z.empty());
        EXPECT_EQ(Read(z, &tMesh), "");
        EXPECT_EQ(tMesh.isShadow, !strcmp(zName, "crate_shadow.mex"));
    }
}

TEST(ModelFile, DamagedFilesAreRefusedWithTheReason) {
    struct Case {
        const char* zFile;
        std::function<void(std::string*)> pfDamage;
        const char* zError;
    } atCases[] = {
        {"box2.mex", [](std::string* z) { z->resize(z->size() / 2); }, "not a sound chunk container"},
        {"box2.mex", [](std::string* z) { Put16(z, ChunkData(*z, "FACE"), 24); }, "face 0 names vertex 24 of 24"},
        {"box2.mex", [](std::string* z) { Put16(z, ChunkData(*z, "REND") + 0x12, 13); },
         "render record 0 lies outside the mesh"},
        {"box2.mex", [](std::string* z) { (*z)[ChunkData(*z, "RD3D") + 0xc] = 25; }, "VRTX holds fewer than 25 vertices"},
        {"box2.mex", [](std::string* z) { z->replace(ChunkData(*z, "FACE") - 16, 4, "XXXX"); }, "render data incomplete"},
        {"box2.mex", [](std::string* z) { Put16(z, ChunkData(*z, "CSPH") + 24 + 20, 1); },
         "collision set 0: sphere 1 is reached twice"},
        {"box2.mex", [](std::string* z) { Put16(z, ChunkData(*z, "CSPH") + 22, 999); },
         "collision set 0: sphere 0 links past the 23 spheres"},
        {"box2.mex", [](std::string* z) { (*z)[ChunkData(*z, "CMSH") + 12] = 99; },
         "collision set 0: its counts do not fit its chunks"},
        {"lamp.mex", [](std::string* z) { Put16(z, ChunkData(*z, "VRTX") + 38, 7); }, "vertex 0 names bone 7 of 2"},
        {"room.mex", [](std::string* z) { Put16(z, ChunkData(*z, "REND") + 0x1a, 40); },
         "render record 0 names lightmap 40 of"},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zError);
        std::string z = ReadFile(c.zFile);
        c.pfDamage(&z);
        ModelFileMesh tMesh;
        std::string zError = Read(z, &tMesh);
        EXPECT_EQ(zError.compare(0, strlen(c.zError), c.zError), 0) << zError;
    }
}

// A mesh file of a header of no render type and one collision set of a triangle whose sphere tree
// is a chain of nSpheres nodes, each the only child of the one before (links are node positions).
std::string ChainFile(uint16 nSpheres) {
    std::string zHeader(MODELFILE_HEADER_SIZE, '\0'), zSets(64, '\0'), zVertices(60, '\0'), zFaces(12, '\0');
    std::string zMaterials(16, '\0'), zSpheres(24 * (size_t)nSpheres, '\0');
    float v = MODELFILE_VERSION;
    memcpy(&zHeader[0], &v, 4);
    zHeader[0x20] = 2;  // a type without render data
    const uint32 anCounts[4] = {1, 3, 1, nSpheres};
    for (int k = 0; k < 4; k++) memcpy(&zSets[4 * k], &anCounts[k], 4);
    Put16(&zFaces, 2, 1), Put16(&zFaces, 4, 2);
    for (uint16 i = 0; i < nSpheres; i++) Put16(&zSpheres, 24 * (size_t)i + 20, i + 1 < nSpheres ? (uint16)(i + 1) : 0);
    // RGX by hand: container header, then chunks of {id, size, alignment 4, next}.
    const std::pair<const char*, const std::string*> atChunks[] = {{"HSEM", &zHeader},   {"HSMC", &zSets},
                                                                    {"XTVC", &zVertices}, {"ECFC", &zFaces},
                                                                    {"TAMC", &zMaterials}, {"HPSC", &zSpheres}};
    std::string zBody;
    for (size_t i = 0; i < 6; i++) {
        std::string zChunk(atChunks[i].first, 4);
        uint32 anWords[3] = {(uint32)atChunks[i].second->size(), 4,
                             i + 1 < 6 ? (uint32)(16 + atChunks[i].second->size()) : 0u};
        zChunk.append((const char*)anWords, 12);
        zBody += zChunk + *atChunks[i].second;
    }
    std::string zFile = "RGXF";
    uint32 anWords[4] = {(uint32)(20 + zBody.size()), 4, 0, 0x4d45434f};
    zFile.append((const char*)anWords, 16);
    return zFile + zBody;
}

TEST(ModelFile, SphereTreesDeeperThanTheWalkAreRefused) {
    ModelFileMesh tMesh;
    EXPECT_EQ(Read(ChainFile(MODELFILE_MAX_SPHERE_DEPTH), &tMesh), "");
    EXPECT_EQ(tMesh.atCollision[0].nSpheres, 99u);
    EXPECT_EQ(Read(ChainFile(MODELFILE_MAX_SPHERE_DEPTH + 1), &tMesh), "collision set 0: sphere tree deeper than 99");
}

TEST(ModelFile, PackagesOfTheConverterReadWhole) {
    std::ifstream tIn(std::string(ZUL_RENDER_MODELS) + "/level.mtp", std::ios::binary);
    std::stringstream t;
    t << tIn.rdbuf();
    std::string z = t.str();
    ModelFilePackage tPackage;
    char zError[MODELFILE_ERROR_SIZE] = "";
    ASSERT_TRUE(ModelFile_ReadPackage(z.data(), (int32)z.size(), &tPackage, zError, sizeof(zError))) << zError;
    ASSERT_EQ(tPackage.atInstance.size(), 2u);
    EXPECT_EQ(tPackage.atInstance[1].zName, "box1_metal");
    EXPECT_EQ(tPackage.atInstance[1].nMesh, (uint32)MODELFILE_COMMON_INDEX);
    ASSERT_EQ(tPackage.atTexRef.size(), 2u);
    EXPECT_EQ(tPackage.atTexRef[1].nTexture, MODELFILE_COMMON_INDEX + 1);  // "metal" of the common list
    EXPECT_EQ(tPackage.atTexRef[1].nPalette, -1);
}

}  // namespace
