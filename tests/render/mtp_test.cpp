// The model resource manager with packages the converter made: models, levels of detail, common
// references, the texture table, meshes shared between packages, a dedicated server without
// textures; damaged packages refused with their names. What the converter writes and what the
// game reads is pinned by loading the converter's own output.
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include "model_fixture.h"

namespace {

using MTPTest = ModelTest;

int IndexOf(const std::vector<std::string>& az, const char* zName) {
    for (size_t i = 0; i < az.size(); i++)
        if (az[i] == zName) return (int)i;
    return -1;
}

TEST_F(MTPTest, ConverterPackagesLoadWithLevelsOfDetailAndCommonReferences) {
    MTPFile* ptCommon = MTP_LoadFile("common");
    MTPFile* ptLevel = MTP_LoadFile("level");
    ASSERT_EQ(MTP_GetFileCount(), 2);
    EXPECT_EQ(ptCommon->tPackage.azModel, (std::vector<std::string>{"box1", "box2", "box4", "cyl", "lamp", "room"}));
    EXPECT_EQ(ptCommon->atShadowVolume.size(), 1u);
    // Seven mesh files and the level's barrel, each read once.
    EXPECT_EQ(MTP_GetMeshFileCount(), 8);

    // box1, box2 and no box3: two levels.
    LODVirModel* ptBox = MTP_GetVirModel("box1");
    ASSERT_NE(ptBox, nullptr);
    EXPECT_EQ(ptBox->nLod, 2);
    EXPECT_EQ(ptBox->aptLod[0], MTP_FindVirModelInstance("box1"));
    EXPECT_EQ(ptBox->aptLod[1], MTP_FindVirModelInstance("box2"));
    EXPECT_EQ(ptBox->aptLod[2], nullptr);
    EXPECT_EQ(std::vector<int16>(ptBox->anLodWeight, ptBox->anLodWeight + 3), (std::vector<int16>{100, 25, 11}));

    // The level's virtual model is the common mesh with the common cylinder's texture (8192 up).
    MTPVirModelInstance* ptMetal = MTP_FindVirModelInstance("box1_metal");
    ASSERT_NE(ptMetal, nullptr);
    EXPECT_EQ(ptMetal->ptMesh, ptCommon->atMesh[0]);
    ASSERT_EQ(ptMetal->nMaterial, 1);
    int iMetal = IndexOf(ptCommon->tPackage.azTexture, "metal");
    ASSERT_GE(iMetal, 0);
    EXPECT_EQ(ptMetal->aptTexture[0], &ptCommon->atTexture[iMetal]);
    EXPECT_NE(ptCommon->atTexture[iMetal].ptDeviceTexture, nullptr);
    MTPVirModelInstance* ptWood = MTP_FindVirModelInstance("box1");
    EXPECT_EQ(ptWood->aptTexture[0], &ptCommon->atTexture[IndexOf(ptCommon->tPackage.azTexture, "wood")]);
    EXPECT_EQ(ptLevel->atMesh.size(), 1u);
    EXPECT_EQ(MTP_FindModelResource("BARREL"), ptLevel->atMesh[0]);

    // The boned lamp: a bone model with a vertex list per bone covering each vertex once.
    LODVirModel* ptLamp = MTP_GetBoneVirModel("lamp");
    ASSERT_NE(ptLamp, nullptr);
    EXPECT_EQ(MTP_GetBoneVirModel("cyl"), nullptr);
    const ModelFileMesh& tLamp = ptLamp->aptLod[0]->ptMesh->ptHeader->tFile;
    ASSERT_EQ(ptLamp->atBoneVertexList.size(), 2u);
    EXPECT_EQ(ptLamp->atBoneVertexList[0].size() + ptLamp->atBoneVertexList[1].size(), tLamp.nVertices);
    EXPECT_EQ(MTP_FindShadowVolume("CRATE_SHADOW")->nSubMesh, 1);
}

// Every field both sides describe, as the converter wrote it for a box of 1 x 1 x 1 (six sides of
// two faces, a corner per side and face) and as the game reads it.
TEST_F(MTPTest, ConverterAndGameAgreeOnTheMeshFields) {
    MTP_LoadFile("common");
    const ModelFileMesh& t = MTP_FindModelResource("box2")->ptHeader->tFile;
    EXPECT_EQ(t.eType, MODELFILE_MESH_RIGID);
    EXPECT_EQ(t.nVertices, 24u);
    EXPECT_EQ(t.nHeaderVertices, 24u);
    EXPECT_EQ(t.nFaces, 12u);
    ASSERT_EQ(t.nRecords, 1u);
    EXPECT_EQ(t.atRecord[0].nPrimitives, 12);
    EXPECT_EQ(t.atRecord[0].nVertices, 24);
    EXPECT_EQ(t.atRecord[0].nMaterial, 0);
    EXPECT_NEAR(t.vModelRadius, sqrtf(0.25f + 1.0f + 0.25f), 1e-5f);
    EXPECT_NEAR(t.tSphereCentre[1], 0.5f, 1e-5f);
    EXPECT_TRUE(t.isCollision);
    const ModelFileMesh& tRoom = MTP_FindModelResource("room")->ptHeader->tFile;
    EXPECT_EQ(tRoom.eType, MODELFILE_MESH_LIGHTMAP);
    EXPECT_EQ(tRoom.avVertex.size(), 7u * tRoom.nVertices);
    EXPECT_FALSE(tRoom.anLightmapSize.empty());
    // Every box corner on the box (x and z at +-0.5, y at 0 or 1), every normal a unit axis.
    for (uint32 v = 0; v < t.nVertices; v++) {
        const float* p = &t.avVertex[8 * (size_t)v];
        EXPECT_EQ(std::fabs(p[0]), 0.5f);
        EXPECT_TRUE(p[1] == 0.0f || p[1] == 1.0f);
        EXPECT_EQ(std::fabs(p[2]), 0.5f);
        EXPECT_EQ(std::fabs(p[3]) + std::fabs(p[4]) + std::fabs(p[5]), 1.0f);
    }
    for (uint32 v = 0; v < tRoom.nVertices; v++)
        for (int k = 5; k < 7; k++) {
            EXPECT_GE(tRoom.avVertex[7 * (size_t)v + (size_t)k], 0.0f);
            EXPECT_LE(tRoom.avVertex[7 * (size_t)v + (size_t)k], 1.0f);
        }
    // The lamp: its pole's bone at the pole's centre, the shade's 1.15 above it; its vertices given
    // relative to their bones land back on the parts (the pole from 0 to 2, the shade 2 to 2.3 high).
    const MeshHeader* ptLamp = MTP_FindModelResource("lamp")->ptHeader;
    const ModelFileMesh& tLamp = ptLamp->tFile;
    EXPECT_EQ(tLamp.eType, MODELFILE_MESH_BONE);
    EXPECT_EQ(tLamp.nBones, 2);
    EXPECT_EQ(tLamp.anChildren, (std::vector<uint8>{1, 0}));
    std::vector<float> avBone;
    Direct3DRender_BuildBonePositions(ptLamp, &avBone);
    ASSERT_EQ(avBone.size(), 6u);
    EXPECT_NEAR(avBone[1], 1.0f, 1e-5f);
    EXPECT_NEAR(avBone[4], 2.15f, 1e-5f);
    const BoneMeshData* ptSkin = Direct3DRender_GetModelData(ptLamp)->ptBone;
    for (uint32 v = 0; v < tLamp.nVertices; v++) {
        float y = ptSkin->atSkinVertices[v].tPosition[1];
        if (tLamp.atBoneVertex[v].nBone == 0) {
            EXPECT_GE(y, -1e-5f);
            EXPECT_LE(y, 2.0f + 1e-5f);
        } else {
            EXPECT_GE(y, 2.0f - 1e-5f);
            EXPECT_LE(y, 2.3f + 1e-5f);
        }
        EXPECT_EQ(ptSkin->atSkinVertices[v].anWeight[0], 255);
    }
}

TEST_F(MTPTest, VirtualModelLookups) {
    int32 nStarted = MTP_GetVirModelCount();  // "missing" first, then the start-up's (the sky)
    MTP_DeclareVirModel("none");
    LODVirModel* ptEarly = MTP_DeclareVirModel("cyl");
    int32 nDeclared = MTP_GetVirModelCount();
    EXPECT_EQ(MTP_GetVirModel("none"), MTP_GetVirModelTable() + nStarted);
    EXPECT_EQ(MTP_GetVirModel("cyl"), nullptr);  // declared, no levels yet
    EXPECT_EQ(MTP_GetVirModel("nothing"), nullptr);
    EXPECT_EQ(MTP_GetVirModel("a_name_of_16_chr"), nullptr);
    EXPECT_EQ(MTP_GetVirModelCount(), nDeclared);
    MTPFile* ptCommon = MTP_LoadFile("common");
    EXPECT_EQ(ptEarly->nLod, 1);  // the package brought its level
    EXPECT_EQ(MTP_GetVirModel("cyl"), ptEarly);
    LODVirModel* ptRoom = MTP_GetVirModel("room");
    ASSERT_NE(ptRoom, nullptr);
    EXPECT_EQ(MTP_GetVirModelCount(), nDeclared + 1);
    MTP_FreeFile(ptCommon);
    EXPECT_EQ(ptEarly->nLod, 0);
    EXPECT_EQ(ptRoom->aptLod[0], nullptr);
    // Slots declared during a level go back at the boundary.
    MTP_MarkVirModels();
    MTP_DeclareVirModel("x");
    MTP_ReleaseLevelVirModels();
    EXPECT_EQ(MTP_GetVirModelCount(), nDeclared + 1);
    std::string zFatal = FatalOf([] {
        for (int i = 0; i < MTP_MAX_VIRMODELS + 1; i++) MTP_DeclareVirModel("many");
    });
    EXPECT_EQ(FatalText(zFatal), "MTP_nLODVirModel >= 600");
}

// A package loaded twice shares its meshes and shadow volume: built once, unloaded with the last
// package that holds them, whichever is freed first.
TEST_F(MTPTest, SharedMeshesAreBuiltOnceAndFreedWithTheLastHolder) {
    for (int isBuilderFirst : {1, 0}) {
        SCOPED_TRACE(isBuilderFirst);
        D3D8_ClearCalls();
        MTPFile* ptFirst = MTP_LoadFile("common");
        int nBuffers = (int)Calls(D3D8OP_CREATEIB).size();
        MTPFile* ptSecond = MTP_LoadFile("common");
        EXPECT_EQ((int)Calls(D3D8OP_CREATEIB).size(), nBuffers);
        EXPECT_EQ(MTP_GetMeshFileCount(), 7);
        EXPECT_EQ(ptFirst->atMesh[0]->ptHeader, ptSecond->atMesh[0]->ptHeader);
        EXPECT_TRUE(ptFirst->atMesh[0]->isBuilder);
        EXPECT_FALSE(ptSecond->atMesh[0]->isBuilder);
        // Offsets into the shadow volume's tables stay as written, however often it is shared.
        const ModelFileShadowMesh tShadow = ptFirst->atShadowVolume[0]->ptHeader->tFile.atShadowMesh[0];
        EXPECT_EQ(tShadow.iFace, 0u);
        EXPECT_EQ(tShadow.iVertex, 0u);
        MTP_FreeFile(isBuilderFirst ? ptFirst : ptSecond);
        EXPECT_EQ(MTP_GetMeshFileCount(), 7);
        EXPECT_NE(Direct3DRender_GetModelData(MTP_FindModelResource("box1")->ptHeader), nullptr);
        MTP_FreeFile(isBuilderFirst ? ptSecond : ptFirst);
        EXPECT_EQ(MTP_GetMeshFileCount(), 0);
        EXPECT_EQ(MTP_GetFileCount(), 0);
    }
}

TEST_F(MTPTest, DedicatedServerLoadsNoTextures) {
    AppContext_SetDedicatedServer(1);
    MTPFile* ptCommon = MTP_LoadFile("common");
    EXPECT_EQ(ptCommon->atTexture, nullptr);
    EXPECT_EQ(ptCommon->nTexture, 0);
    EXPECT_EQ(MTP_FindVirModelInstance("box1")->aptTexture[0], nullptr);
    EXPECT_EQ(D3D8_CountCalls(D3D8OP_CREATETEXTURE), 0);
    EXPECT_EQ(MTP_GetVirModel("box1")->nLod, 2);
}

uint32 Be32At(const std::string& z, size_t n) {
    return ((uint32)(uint8)z[n] << 24) | ((uint32)(uint8)z[n + 1] << 16) | ((uint32)(uint8)z[n + 2] << 8) |
           (uint32)(uint8)z[n + 3];
}

// The offset of a package chunk's data.
size_t ChunkData(const std::string& z, const char* zId) {
    for (size_t n = 12; n + 8 <= z.size(); n += 8 + ((Be32At(z, n + 4) + 3) & ~3u))
        if (!z.compare(n, 4, zId)) return n + 8;
    return std::string::npos;
}

TEST_F(MTPTest, DamagedPackagesAreRefusedWithTheirNames) {
    const std::string zGood = ScratchFolder::Get("common.mtp");
    struct Case {
        const char* zWhat;
        std::function<void(std::string*)> pfDamage;
        const char* zFatal;
    } atCases[] = {
        {"cut short", [](std::string* z) { z->resize(z->size() - 6); },
         "Damaged model package 'LOCAL:common.mtp': form size 336 past the file"},
        {"instance material past the table",
         [](std::string* z) { (*z)[ChunkData(*z, "INST") + 8] = 99; },
         "Damaged model package 'LOCAL:common.mtp': INST: instance \"box1\" names texture entry 99 of 4"},
        {"instance model past the list",
         [](std::string* z) { (*z)[ChunkData(*z, "INST")] = 77; },
         "Damaged model package 'LOCAL:common.mtp': INST: instance \"box1\" names model 77 of 6"},
        {"texture past the list",
         [](std::string* z) { (*z)[ChunkData(*z, "GTT ") + 4] = 50; },
         "Damaged model package 'LOCAL:common.mtp': texture entry 0 names a texture or palette beyond its lists"},
        {"no model list", [](std::string* z) { z->replace(ChunkData(*z, "MODS") - 8, 4, "XODS"); },
         "Damaged model package 'LOCAL:common.mtp': missing chunk MODS"},
    };
    for (const Case& c : atCases) {
        SCOPED_TRACE(c.zWhat);
        std::string zBad = zGood;
        c.pfDamage(&zBad);
        ScratchFolder::Put("common.mtp", zBad);
        Resource_Unload("LOCAL:common.mtp");
        EXPECT_EQ(FatalText(FatalOf([] { MTP_LoadFile("common"); })), c.zFatal);
        while (MTP_GetFileCount()) MTP_FreeFile(MTP_GetFile(MTP_GetFileCount() - 1));
        Resource_DeleteAll();
    }
}

TEST_F(MTPTest, MeshOfAnotherVersionIsRefused) {
    // The version is the first word of the header chunk's data ("HSEM" in the file).
    std::string zPack = ScratchFolder::Get("models/common.res");
    size_t n = zPack.find("HSEM");
    ASSERT_NE(n, std::string::npos);
    float v = 0.15f;
    memcpy(&zPack[n + 16], &v, 4);
    ScratchFolder::Put("models/common.res", zPack);
    EXPECT_EQ(FatalText(FatalOf([] { MTP_LoadFile("common"); })),
              "Mesh \"box1\" and source code are incompatible. (Mesh \"box1\" is version 0.15, source code is version "
              "0.16.)");
}

TEST_F(MTPTest, MissingPackageIsFatal) {
    EXPECT_EQ(FatalText(FatalOf([] { MTP_LoadFile("nowhere"); })), "Failed to load resource: 'LOCAL:nowhere.mtp'");
}

}  // namespace
