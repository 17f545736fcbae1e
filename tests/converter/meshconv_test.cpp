// The mesh converter through converter scripts: model descriptions in, model files out, read
// back chunk by chunk.
#include <cstring>
#include <cmath>

#include "base/rgx.h"
#include "converter/mesh/bones.h"
#include "converter/mesh/convert.h"
#include "converter/mesh/meshconv.h"
#include "task/qtask.h"
#include "converter_fixture.h"
#include "model_reader.h"

namespace {

// A quad of two faces in the x-y plane, with a material and texture coordinates.
const char* const kQuad =
    "NewObject(\"quad\");\n"
    "Material(0, \"plain\", 1,1,1, 1,1,1, 1,1,1, 0.25, 0, 0.5);\n"
    "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 1,1,0); Vertex(3, 0,1,0);\n"
    "Normal(0, 0,0,1, 0,0,0,0);\n"
    "Face(0, 0,1,2, 0,0,0, 0); UV(0, 0,0, 1,0, 1,1);\n"
    "Face(1, 0,2,3, 0,0,0, 0); UV(1, 0,0, 1,1, 0,1);\n";

// A strip of two quads along x, bone 0 holding the left end and bone 1 the right, the middle
// shared 0.7 / 0.3.
const char* const kStrip =
    "Bone(0, \"root\", -1, 0,0,0); Bone(1, \"tip\", 0, 1,0,0); BuildHierarchy();\n"
    "Material(0, \"skin\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
    "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 1,1,0); Vertex(3, 0,1,0); Vertex(4, 2,0,0); Vertex(5, 2,1,0);\n"
    "Normal(0, 0,0,1, 0,0,0,0);\n"
    "VertexInfluenceRigid(0, 0, 0,0,0, 1); VertexInfluenceRigid(0, 3, 0,1,0, 1);\n"
    "VertexInfluenceRigid(0, 1, 1,0,0, 0.7); VertexInfluenceRigid(1, 1, 0,0,0, 0.3);\n"
    "VertexInfluenceRigid(0, 2, 1,1,0, 0.7); VertexInfluenceRigid(1, 2, 0,1,0, 0.3);\n"
    "VertexInfluenceRigid(1, 4, 1,0,0, 1); VertexInfluenceRigid(1, 5, 1,1,0, 1);\n"
    "Face(0, 0,1,2, 0,0,0, 0); Face(1, 0,2,3, 0,0,0, 0); Face(2, 1,4,5, 0,0,0, 0); Face(3, 1,5,2, 0,0,0, 0);\n";


/*
==============================================================================
BONE HIERARCHY AND SCALE
==============================================================================
*/

TEST_F(MeshConvTest, SiblingsAreStoredByNameLevelByLevel) {
    ModelFile tFile = Convert("sib",
                              "Bone(0, \"root\", -1, 0,0,0); Bone(1, \"S\", 0, 1,0,0); Bone(2, \"R\", 0, 2,0,0);\n"
                              "Bone(3, \"L\", 0, 3,0,0); Bone(4, \"b\", 1, 4,0,0); Bone(5, \"B\", 1, 5,0,0);\n"
                              "BuildHierarchy();\n" + std::string(kStrip).substr(std::string(kStrip).find("Material")),
                              "Bone");
    std::string zNames = tFile.Chunk("BNAM");
    ASSERT_EQ(zNames.size(), 6u * 16);
    std::vector<std::string> azOrder;
    for (size_t i = 0; i < 6; i++) azOrder.push_back(zNames.substr(i * 16, 16).c_str());
    EXPECT_EQ(azOrder, (std::vector<std::string>{"root", "L", "R", "S", "B", "b"}));
    std::string zHier = tFile.Chunk("HIER");
    ASSERT_EQ(zHier.size(), 8u + 6 * 12);
    EXPECT_EQ(zHier.substr(0, 8), std::string("\x03\x00\x00\x02\x00\x00\x00\x00", 8));
    EXPECT_EQ(LeF32(zHier, 8 + 12 * 1), 3.0f);  // L
    EXPECT_EQ(LeF32(zHier, 8 + 12 * 4), 5.0f);  // B
    EXPECT_EQ(LeU16(tFile.Chunk("MESH"), 134), 6u);
}

TEST_F(MeshConvTest, ThreeBoneChainAndScale) {
    ModelFile tFile = Convert("chain",
                              "SetScale(0.01);\n"
                              "Bone(0, \"a\", -1, 0,0,0); Bone(1, \"b\", 0, 100,0,0); Bone(2, \"c\", 1, 0,200,0);\n"
                              "BuildHierarchy(); SetScale(1);\n" +
                                  std::string(kStrip).substr(std::string(kStrip).find("Material")),
                              "Bone");
    std::string zHier = tFile.Chunk("HIER");
    ASSERT_EQ(zHier.size(), 40u);
    EXPECT_EQ(zHier.substr(0, 4), std::string("\x01\x01\x00\x00", 4));
    EXPECT_EQ(LeF32(zHier, 4 + 12), 1.0f);
    EXPECT_EQ(LeF32(zHier, 4 + 24 + 4), 2.0f);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
}

TEST_F(MeshConvTest, BadBonesAreRefused) {
    Convert("badbones",
            "Bone(0, \"a\", -1, 0,0,0); Bone(1, \"a\", 0, 0,0,0); Bone(1, \"b\", 7, 0,0,0); Bone(300, \"c\", 0, 0,0,0);\n"
            "Bone(1, \"b\", 0, 0,0,0); Bone(1, \"d\", 0, 0,0,0); Bone(2, \"e\", -2, 0,0,0); BuildHierarchy();\n" +
                std::string(kStrip).substr(std::string(kStrip).find("Material")),
            "Bone");
    std::string zErrors = JoinedErrors();
    EXPECT_NE(zErrors.find("Bone name \"a\" is used twice"), std::string::npos) << zErrors;
    EXPECT_NE(zErrors.find("The parent 7 of bone 1 is not declared"), std::string::npos) << zErrors;
    EXPECT_NE(zErrors.find("Invalid bone index 300"), std::string::npos) << zErrors;
    EXPECT_NE(zErrors.find("Bone 1 is declared twice"), std::string::npos) << zErrors;
    EXPECT_NE(zErrors.find("Invalid bone index -2"), std::string::npos) << zErrors;
}

TEST_F(MeshConvTest, BoneNameOfUnknownPositionIsWorld) {
    EXPECT_STREQ(Bones_GetBoneName(-1), "World");
}

/*
==============================================================================
LISTS AND TEXTURE REFERENCES
==============================================================================
*/

TEST_F(MeshConvTest, LevelsOfDetailAreConvertedWithVirtualModels) {
    Put("box.mef", kQuad);
    Put("box_2.mef", kQuad);
    Put("box_3.mef", kQuad);
    RunScript("SetTargetPlatform(\"PC\");\nCreateCompleteModelRigid(\"box\");\nCreateCompleteModelRigid(\"gone\");\n"
              "CreateCompleteModelRigid(\"box\");\n");
    EXPECT_NE(Messages().find("Converting model box...\n"), std::string::npos);
    EXPECT_NE(Messages().find("Converting model box_2...\n"), std::string::npos);
    EXPECT_NE(Messages().find("Converting model box_3...\n"), std::string::npos);
    EXPECT_EQ(Messages().find("box_4"), std::string::npos);
    EXPECT_NE(Messages().find("Warning: Model \"gone\" doesn't exist\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("temp/box_3.mex"));
    ASSERT_EQ(MeshConv_GetActiveVirModels()->size(), 3u);
    EXPECT_EQ((*MeshConv_GetActiveVirModels())[2].zName, "box_3");
    EXPECT_EQ((*MeshConv_GetActiveVirModels())[2].nModelID, 2u);
    EXPECT_NE(JoinedErrors().find("Model \"box\" converted several times"), std::string::npos);
}

TEST_F(MeshConvTest, TextureReferencesAndTheTextureScript) {
    Put("wall.tga", "x");
    Put("water000.tga", "x");
    ModelFile tFile = Convert("tex", std::string(kQuad) +
                                         "Material(1, \"m1\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
                                         "DiffuseTMap(0, \"Wall.TGA\", 0); DiffuseTMap(1, \"none\", 0);\n"
                                         "BumpTMap(1, \"wall.tga\", 0.5);\n");
    EXPECT_NE(JoinedErrors().find("No active texture script, cannot convert texture wall"), std::string::npos);
    Errors().clear();
    RunScript("SetTargetPlatform(\"PC\");\nStartTexScript(\"textures\");\nStartTexScript(\"again\");\n"
              "AddToTextureScript(\"maps/water000\");\n");
    EXPECT_EQ(JoinedErrors(), "Texture script already started\n");
    std::string zScript = "Transparency = OFF;\nAutoMipMap = ON;\nOutputMode = PC_Glide;\nConversionMode = RGB16;\n"
                          "MakeTexture(\"maps/water000.tga\",\"temp/water000.tex\");\n";
    MeshConvModel* ptModel = MeshConv_FindModel(MeshConv_GetActiveModels(), "tex");
    ASSERT_NE(ptModel, nullptr);
    ASSERT_EQ(ptModel->tListPersonalTex.size(), 1u);
    EXPECT_EQ(ptModel->tListPersonalTex[0].zName, "wall");
    EXPECT_EQ(LeU16(tFile.Chunk("REND"), 24), 0u);
    Errors().clear();
    RunScript("EndTexScript();\nEndTexScript();\n");
    EXPECT_EQ(Get("temp/textures.asc"), zScript);
    EXPECT_NE(JoinedErrors().find("Texture script already ended"), std::string::npos);
}

TEST_F(MeshConvTest, ListFileRoundTrip) {
    Put("a.tga", "x");
    Put("b.tga", "x");
    RunScript("SetTargetPlatform(\"PC\");\nStartTexScript(\"t\");\n");
    Convert("one", std::string(kQuad) + "DiffuseTMap(0, \"a.tga\", 0);\n");
    Convert("two", std::string(kQuad) + "DiffuseTMap(0, \"b.tga\", 0); BumpTMap(0, \"a.tga\", 1);\n");
    MeshConv_GetStaticTextures()->push_back("a");
    MeshConv_GetStaticPalettes()->push_back("pal");
    ASSERT_TRUE(MeshConv_WriteListFile("LOCAL:common.dat"));
    std::string zList = Get("common.dat");
    EXPECT_EQ(zList, "*** This file is machine generated\n*** DO NOT EDIT!\n\n2\none\n1\na\ntwo\n2\nb\na\n1\na\n1\npal\n");
    RunScript("LoadCommon(\"common\");\n");
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    ASSERT_EQ(MeshConv_GetStaticModels()->size(), 2u);
    EXPECT_EQ((*MeshConv_GetStaticModels())[1].tListPersonalTex[1].zName, "a");
    EXPECT_TRUE(MeshConv_WriteListFile("LOCAL:again.dat"));
    EXPECT_EQ(Get("again.dat"), zList);
    // A model of the common set cannot be converted again; its virtual model refers to it.
    EXPECT_THROW(MeshConv_NewModel("two"), ErrorExit);
    EXPECT_EQ(MeshConv_NewVirModel("v", "two")->nModelID, 8193u);
}

TEST_F(MeshConvTest, OverlongListLinesAreRefused) {
    Put("long.dat", "*** This file is machine generated\n*** DO NOT EDIT!\n\n1\n" + std::string(280, 'm') + "\n0\n0\n0\n");
    RunScript("LoadCommon(\"long\");\n");
    EXPECT_NE(JoinedErrors().find("Line 5 of list file 'long.dat' is longer than 255 characters."), std::string::npos)
        << JoinedErrors();
    EXPECT_TRUE(MeshConv_GetStaticModels()->empty());
    Errors().clear();
    Put("short.dat", "*** This file is machine generated\n*** DO NOT EDIT!\n\n2\nm\n0\n");
    RunScript("LoadCommon(\"short\");\nLoadCommon(\"missing\");\n");
    EXPECT_NE(JoinedErrors().find("List file 'short.dat' ends early (line 7)."), std::string::npos) << JoinedErrors();
    EXPECT_NE(JoinedErrors().find("Couldn't open 'missing.dat' for reading."), std::string::npos);
}

/*
==============================================================================
MODEL DESCRIPTION
==============================================================================
*/

const char* const kCube =
    "NewObject(\"cube\");\n"
    "Material(0, \"stone\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
    "Vertex(0, -1,-1,-1); Vertex(1, 1,-1,-1); Vertex(2, 1,1,-1); Vertex(3, -1,1,-1);\n"
    "Vertex(4, -1,-1,1); Vertex(5, 1,-1,1); Vertex(6, 1,1,1); Vertex(7, -1,1,1);\n"
    "Normal(0, -1,-1,-1, 0,0,0,0); Normal(1, 1,-1,-1, 0,0,0,0); Normal(2, 1,1,-1, 0,0,0,0);\n"
    "Normal(3, -1,1,-1, 0,0,0,0); Normal(4, -1,-1,1, 0,0,0,0); Normal(5, 1,-1,1, 0,0,0,0);\n"
    "Normal(6, 1,1,1, 0,0,0,0); Normal(7, -1,1,1, 0,0,0,0);\n"
    "Face(0, 0,2,1, 0,2,1, 0); Face(1, 0,3,2, 0,3,2, 0); Face(2, 4,5,6, 4,5,6, 0); Face(3, 4,6,7, 4,6,7, 0);\n"
    "Face(4, 0,1,5, 0,1,5, 0); Face(5, 0,5,4, 0,5,4, 0); Face(6, 3,7,6, 3,7,6, 0); Face(7, 3,6,2, 3,6,2, 0);\n"
    "Face(8, 0,4,7, 0,4,7, 0); Face(9, 0,7,3, 0,7,3, 0); Face(10, 1,2,6, 1,2,6, 0); Face(11, 1,6,5, 1,6,5, 0);\n";

TEST_F(MeshConvTest, CubeGivesEightVerticesAndTwelveFaces) {
    ModelFile tFile = Convert("cube", kCube);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_EQ(tFile.Order(), "MESH ATTA MVTX PORT PTVX PTFC RD3D FACE REND VRTX CMSH CVTX CFCE CMAT CSPH CVTX CFCE CMAT CSPH ");
    std::string zRender = tFile.Chunk("RD3D");
    EXPECT_EQ(LeU32(zRender, 4), 12u);
    EXPECT_EQ(LeU32(zRender, 8), 1u);
    EXPECT_EQ(LeU32(zRender, 12), 8u);
    EXPECT_EQ(tFile.Chunk("VRTX").size(), 8u * 32);
    std::string zHeader = tFile.Chunk("MESH");
    ASSERT_EQ(zHeader.size(), 176u);
    EXPECT_EQ(LeF32(zHeader, 0), 0.16f);
    EXPECT_EQ(LeU32(zHeader, 96), 8u);    // vertices, where the game reads them
    EXPECT_EQ(LeU32(zHeader, 100), 12u);  // faces
    EXPECT_EQ(LeU32(zHeader, 104), 32u * 8 + 36 + 32 + 6 * 12);
    EXPECT_FLOAT_EQ(LeF32(zHeader, 120), sqrtf(3.0f));
    EXPECT_NE(Messages().find("    Rendermesh facegroups:       1\n"), std::string::npos);
}

TEST_F(MeshConvTest, EveryBadLineIsReportedAndTheConversionGoesOn) {
    ModelFile tFile = Convert("bad", std::string(kCube) +
                                         "Vertex(20000, 0,0,0);\n"
                                         "Vertex(3, 5,5,5);\n"
                                         "Face(12, 0,1,99, 0,0,0, 0);\n"
                                         "UV(12, 0,0, 0,0, 0,0);\n"
                                         "Face(13, 0,1,2, 0,1,2, 5);\n"
                                         "NewObject(\"again\");\n"
                                         "MorphChannel(16, \"x\"); MorphChannel(3, \"a\"); MorphChannel(3, \"b\");\n"
                                         "Normal(-1, 0,0,1, 0,0,0,0);\n");
    EXPECT_EQ(JoinedErrors(),
              "Model \"bad\" contains an invalid vertex index 20000 (line 11 of 'bad.mef')\n"
              "Model \"bad\" has several occurrences of vertex 3 (line 12 of 'bad.mef')\n"
              "Model \"bad\" contains an invalid reference to vertex 99 (line 13 of 'bad.mef')\n"
              "Model \"bad\" contains an invalid reference to face 12 (line 14 of 'bad.mef')\n"
              "Model \"bad\" contains an invalid reference to material 5 (line 15 of 'bad.mef')\n"
              "File \"bad\" contains several objects (line 16 of 'bad.mef')\n"
              "Morph channel 16 is out of range, only 16 morph channels supported (line 17 of 'bad.mef')\n"
              "Morph channel 3 redefinition (line 17 of 'bad.mef')\n"
              "Model \"bad\" contains an invalid normal index -1 (line 18 of 'bad.mef')\n");
    EXPECT_EQ(LeU32(tFile.Chunk("RD3D"), 4), 12u);
    EXPECT_EQ(LeF32(tFile.Chunk("VRTX"), 3 * 32), -1.0f);  // vertex 3 kept its first position
}

TEST_F(MeshConvTest, MorphVertexIndexIsChecked) {
    ModelFile tFile = Convert("morph", std::string(kQuad) +
                                           "MorphChannel(2, \"smile\");\n"
                                           "MorphVertex(2, 123456, 1,2,3); MorphVertex(2, 7, 1,2,3); MorphVertex(2, 1, 0,0,0.5);\n");
    EXPECT_EQ(JoinedErrors(),
              "Model \"morph\" contains an invalid vertex index 123456 (line 8 of 'morph.mef')\n"
              "Model \"morph\" references invalid vertex 7 (line 8 of 'morph.mef')\n");
    std::string zMorph = tFile.Chunk("MRPH");
    ASSERT_EQ(zMorph.size(), 64u + 16);
    EXPECT_EQ(LeU32(zMorph, 8), 1u);
    EXPECT_EQ(LeU32(zMorph, 64), 1u);  // vertex 1 is output vertex 1
    EXPECT_EQ(LeF32(zMorph, 76), 0.5f);
}

TEST_F(MeshConvTest, OverlongNamesAreRefusedNotCut) {
    Convert("names", std::string(kQuad) + "Material(1, \"" + std::string(64, 'n') + "\", 1,1,1, 1,1,1, 1,1,1, 0,0,0);\n"
                     "AttachObject(\"" + std::string(16, 'a') + "\", 1, 1,0,0, 0,1,0, 0,0,1, 0,0,0);\n"
                     "DiffuseTMap(0, \"" + std::string(300, 't') + ".tga\", 0);\n");
    EXPECT_EQ(JoinedErrors(),
              "Model \"names\" has a material name longer than 63 characters (line 7 of 'names.mef')\n"
              "Model \"names\" has a attach object name longer than 15 characters (line 8 of 'names.mef')\n"
              "Model \"names\" has a texture file name longer than 255 characters (line 9 of 'names.mef')\n");
}

TEST_F(MeshConvTest, MaterialNamesGivePortalsSurfacesAndCollision) {
    ModelFile tFile = Convert("portal", std::string(kQuad) +
                                            "Material(1, \"glassportal007\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
                                            "Material(2, \"doorportal003\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
                                            "Face(2, 0,1,2, 0,0,0, 1); Face(3, 0,2,3, 0,0,0, 1); Face(4, 1,2,3, 0,0,0, 2);\n");
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    std::string zPort = tFile.Chunk("PORT");
    ASSERT_EQ(zPort.size(), 40u);
    EXPECT_EQ(LeU32(zPort, 16), 3u);
    EXPECT_EQ(LeU32(zPort, 20 + 0), 3u);  // portal 7 starts after portal 3's three vertices
    EXPECT_EQ(LeU32(zPort, 20 + 4), 4u);  // a shared corner is listed once
    EXPECT_EQ(LeU32(zPort, 20 + 16), 7u);
    EXPECT_EQ(tFile.Chunk("PTFC").size(), 3u * 12);
    EXPECT_EQ(LeU32(tFile.Chunk("RD3D"), 4), 2u);  // portal faces are not drawn
    EXPECT_EQ(LeU16(tFile.Chunk("MESH"), 132), 2u);
}

TEST_F(MeshConvTest, FaceGroupsFollowSharedEdgesOfOneMaterial) {
    // The quad (one group), a face of another material on its edge (a second group), and a face
    // pair of the first material that touches the quad in one corner only (a third group).
    Convert("groups", std::string(kQuad) +
                          "Material(1, \"other\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
                          "Vertex(4, 2,0,0); Vertex(5, 2,-1,0); Vertex(6, 3,1,0);\n"
                          "Face(2, 1,4,2, 0,0,0, 1); Face(3, 4,5,6, 0,0,0, 0); Face(4, 2,4,6, 0,0,0, 0);\n");
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_NE(Messages().find("    Rendermesh facegroups:       3\n"), std::string::npos) << Messages();
}

TEST_F(MeshConvTest, AttachObjectsMagicVerticesAndGlows) {
    ModelFile tFile = Convert("extras", std::string(kQuad) +
                                            "SetScale(2);\n"
                                            "AttachObject(\"gun\", 5, 1,0,0, 0,1,0, 0,0,1, 1,2,3);\n"
                                            "AttachObject(\"hat\", 2, 1,0,0, 0,1,0, 0,0,1, 0,0,0);\n"
                                            "AttachObject(\"again\", 2, 1,0,0, 0,1,0, 0,0,1, 0,0,0);\n"
                                            "AttachObjectBoneID(5, 3);\n"
                                            "MagicVertex(5, 0, 1,1,1, 42);\n"
                                            "Glow(1,0,0, 0.5, 0.1,0.2,0.3);\n"
                                            "SetScale(1);\n");
    EXPECT_EQ(JoinedErrors(), "AttachObject with id 2 is doubly defined in model extras (line 10 of 'extras.mef')\n\n");
    EXPECT_NE(Messages().find("Warning: Model is attached to bone, but no hierarchy information is available\n"),
              std::string::npos);
    std::string zAttach = tFile.Chunk("ATTA");
    ASSERT_EQ(zAttach.size(), 2u * 72);
    EXPECT_EQ(zAttach.substr(0, 4), std::string("hat\0", 4));
    EXPECT_EQ(zAttach.substr(72, 4), std::string("gun\0", 4));
    EXPECT_EQ(LeF32(zAttach, 72 + 16 + 8), 6.0f);
    EXPECT_EQ(LeU32(zAttach, 72 + 68), 0xFFFFFFFFu);
    std::string zMagic = tFile.Chunk("MVTX");
    ASSERT_EQ(zMagic.size(), 6u * 16);
    EXPECT_EQ(LeU32(zMagic, 5 * 16 + 12), 42u);
    EXPECT_EQ(LeF32(zMagic, 5 * 16), 2.0f);
    std::string zGlow = tFile.Chunk("GLOW");
    ASSERT_EQ(zGlow.size(), 32u);
    EXPECT_EQ(LeF32(zGlow, 12), 1.0f);
    EXPECT_FLOAT_EQ(LeF32(zGlow, 20), 0.2f);
    std::string zHeader = tFile.Chunk("MESH");
    EXPECT_EQ(LeU16(zHeader, 124), 6u);
    EXPECT_EQ(LeU16(zHeader, 126), 2u);
    EXPECT_EQ(LeU16(zHeader, 136), 1u);
}

TEST_F(MeshConvTest, InfluencesKeepTheHeaviestFirstAndWeightsAreChecked) {
    ModelFile tFile = Convert("weights",
                              "Bone(0, \"r\", -1, 0,0,0); Bone(1, \"s\", 0, 0,0,0); Bone(2, \"t\", 0, 0,0,0); BuildHierarchy();\n"
                              "Material(0, \"m\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
                              "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 0,1,0); Normal(0, 0,0,1, 0,0,0,0);\n"
                              "VertexInfluenceRigid(0, 0, 0,0,0, 0.2); VertexInfluenceRigid(1, 0, 0,0,0, 0.5);\n"
                              "VertexInfluenceRigid(2, 0, 0,0,0, 0.3);\n"
                              "VertexInfluenceRigid(0, 1, 0,0,0, 0.6); VertexInfluenceRigid(1, 1, 0,0,0, 0.42);\n"
                              "VertexInfluenceRigid(0, 2, 0,0,0, 1.01);\n"
                              "Face(0, 0,1,2, 0,0,0, 0);\n",
                              "Bone");
    EXPECT_EQ(JoinedErrors(),
              "Model \"weights\" has invalid weights in vertex 1 (line 6 of 'weights.mef')\n"
              "Model \"weights\": (ptInfluenceVertex->vWeight + ptVertex->vWeight) < 1.01f fails\n");
    std::string zVertices = tFile.Chunk("VRTX");
    EXPECT_FLOAT_EQ(LeF32(zVertices, 32), 0.5f);  // the heaviest influence is the primary vertex
    EXPECT_EQ(LeU16(zVertices, 38), 1u);
}

/*
==============================================================================
MODEL FILES
==============================================================================
*/

TEST_F(MeshConvTest, RigidQuadMatchesItsGoldenFile) {
    ModelFile tFile = Convert("quad", kQuad);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    ExpectGolden(tFile, "quad.mex");
    std::string zGroup = tFile.Chunk("REND");
    ASSERT_EQ(zGroup.size(), 32u);
    EXPECT_EQ((uint8)zGroup[0], 0x04);  // transparency makes it alpha
    EXPECT_EQ((uint8)zGroup[2], 63);    // 0.25 x 255 cut toward zero
    EXPECT_EQ((uint8)zGroup[3], 127);
    EXPECT_FLOAT_EQ(LeF32(zGroup, 4), 0.5f);
    EXPECT_EQ(LeU32(tFile.Chunk("RD3D"), 12), 4u);  // two faces sharing an edge: four vertices
    EXPECT_EQ(LeF32(tFile.Chunk("VRTX"), 7 * 4), 1.0f);  // v is turned over: 1 - 0
}

TEST_F(MeshConvTest, TwoBoneStripMatchesItsGoldenFile) {
    ModelFile tFile = Convert("strip", kStrip, "Bone");
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
    EXPECT_EQ(tFile.Order(), "MESH HIER BNAM ATTA MVTX PORT PTVX PTFC RD3D FACE REND VRTX CMSH CVTX CFCE CMAT CSPH CVTX CFCE CMAT CSPH ");
    ExpectGolden(tFile, "strip.mex");
    std::string zRender = tFile.Chunk("RD3D");
    EXPECT_EQ(LeU32(zRender, 12), 2u);  // the two shared corners' secondary influences
    EXPECT_EQ(LeU32(zRender, 16), 6u);
    EXPECT_EQ(LeU32(zRender, 20), 8u);
    std::string zVertices = tFile.Chunk("VRTX");
    // Secondary vertex 6 names its primary by index in the array; its bone is bone 1.
    EXPECT_FLOAT_EQ(LeF32(zVertices, 6 * 40 + 32), 0.3f);
    uint32 iPrimary = LeU16(zVertices, 6 * 40 + 36);
    EXPECT_FLOAT_EQ(LeF32(zVertices, iPrimary * 40 + 32), 0.7f);
    EXPECT_EQ(LeU16(zVertices, 6 * 40 + 38), 1u);
    EXPECT_EQ(LeU32(tFile.Chunk("MESH"), 32), 1u);
}

TEST_F(MeshConvTest, DegenerateFacesAreDroppedAndInvisibleMaterialsGetNoGroup) {
    ModelFile tFile = Convert("degen", std::string(kQuad) +
                                           "Vertex(4, 0,0,0);\n"
                                           "Material(1, \"glass\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 1.0);\n"
                                           "Material(2, \"last\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
                                           "Face(2, 0,4,1, 0,0,0, 0); Face(3, 0,1,2, 0,0,0, 1); Face(4, 1,2,3, 0,0,0, 2);\n");
    std::string zRender = tFile.Chunk("RD3D");
    EXPECT_EQ(LeU32(zRender, 4), 3u);
    EXPECT_EQ(LeU32(zRender, 8), 2u);
    EXPECT_EQ(LeU16(tFile.Chunk("REND"), 32 + 16), 6u);  // the second group starts at face 2
}

TEST_F(MeshConvTest, SixteenBitOverflowIsRefused) {
    EXPECT_EQ(MeshConv_CheckU16(-1), 0xFFFFu);
    EXPECT_EQ(MeshConv_CheckU16(65534), 65534u);
    EXPECT_THROW(MeshConv_CheckU16(65535), ErrorExit);
    EXPECT_THROW(MeshConv_CheckU16(-2), ErrorExit);
    EXPECT_THROW(MeshConv_CheckU8(256), ErrorExit);
}

TEST_F(MeshConvTest, ModelFilesAreWrittenThroughATemporaryFile) {
    Put("temp/keep.mex", "old");
    Put("keep.mef", kQuad);
    RunScript("CreateModelRigidNotVirtual(\"keep\");\n");
    EXPECT_EQ(JoinedErrors(), "Platform not supported\n");
    EXPECT_EQ(Get("temp/keep.mex"), "old");
    Convert("keep2", kQuad);
    // No temporary file of the converter's (".zvtmp") or of any other writer is left.
    for (const auto& tEntry : std::filesystem::directory_iterator("temp"))
        EXPECT_EQ(tEntry.path().filename().string().find("tmp"), std::string::npos) << tEntry.path();
}

}  // namespace

/*
==============================================================================
MODEL TASK TYPES
==============================================================================
*/

// What the task system sends a model task during a conversion: the event and the task's type name.
struct TaskTrace {
    std::vector<std::pair<uint16, std::string>> atSent;
    static void Record(QTask* ptQTask, uint16 eQTaskEvent, void* pxUser) {
        static_cast<TaskTrace*>(pxUser)->atSent.emplace_back(eQTaskEvent, QTaskType_GetName(QTask_GetType(ptQTask)));
    }
};

TEST_F(MeshConvTest, ModelTaskTypesDeriveFromConvertAndShareItsHandlers) {
    uint16 eConvert = QTaskType_Find("Convert");
    ASSERT_NE(eConvert, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(eConvert, Convert_GetQTaskTypeConvert());
    EXPECT_EQ(QTaskType_GetBase(eConvert), QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(std::string(QTask_GetEventNameNoContext(MeshConv_GetParseEvent())), "Parse");
    EXPECT_EQ(std::string(QTask_GetEventNameNoContext(MeshConv_GetOutputEvent())), "Output");
    EXPECT_EQ(std::string(QTask_GetEventName(Convert_GetEnumerateTasksEvent())), "EnumerateTasks");
    // The base reads and frees the record; only the derived types write a file.
    EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(eConvert, MeshConv_GetOutputEvent()), nullptr);
    const char* const azDerived[] = {"ConvertRigidDirect3D", "ConvertShadowDirect3D", "ConvertBoneDirect3D",
                                     "ConvertLightmapDirect3D"};
    for (int32 eKind : {CONVERT_TYPE_RIGID, CONVERT_TYPE_SHADOW, CONVERT_TYPE_BONE, CONVERT_TYPE_LIGHTMAP}) {
        uint16 eType = Convert_GetQTaskType(eKind);
        ASSERT_TRUE(QTaskType_IsUsed(eType)) << eKind;
        EXPECT_EQ(std::string(QTaskType_GetName(eType)), azDerived[eKind]);
        EXPECT_EQ(QTaskType_GetBase(eType), eConvert);
        EXPECT_EQ(QTaskType_GetSize(eType), QTaskType_GetSize(eConvert));
        EXPECT_EQ(QTask_GetQTaskEventHandler(eType, QTASK_EVENT_CREATE), QTask_GetQTaskEventHandler(eConvert, QTASK_EVENT_CREATE));
        EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(eType, MeshConv_GetParseEvent()),
                  QTask_GetQTaskEventHandlerNoContext(eConvert, MeshConv_GetParseEvent()));
        EXPECT_EQ(QTask_GetQTaskEventHandlerNoContext(eType, QTASK_EVENT_DELETE),
                  QTask_GetQTaskEventHandlerNoContext(eConvert, QTASK_EVENT_DELETE));
        EXPECT_NE(QTask_GetQTaskEventHandlerNoContext(eType, MeshConv_GetOutputEvent()), nullptr);
    }
    EXPECT_EQ(Convert_GetQTaskTypeLightmap(), QTaskType_Find("ConvertLightmapDirect3D"));
}

TEST_F(MeshConvTest, EachModelCommandRunsOneTaskOfItsTypeThroughParseAndOutput) {
    struct Case {
        const char* zKind;
        const char* zText;
        const char* zType;
    };
    const Case atCase[] = {{"Rigid", kQuad, "ConvertRigidDirect3D"}, {"Bone", kStrip, "ConvertBoneDirect3D"}};
    for (const Case& tCase : atCase) {
        TaskTrace tTrace;
        QTask_SetEventTraceCallback(TaskTrace::Record, &tTrace);
        std::string zName = std::string("task") + tCase.zKind;
        ModelFile tFile = Convert(zName, tCase.zText, tCase.zKind);
        QTask_ClearEventTraceCallback();
        EXPECT_TRUE(Errors().empty()) << JoinedErrors();
        EXPECT_EQ(tFile.Chunk("MESH").size(), 176u);
        const std::vector<std::pair<uint16, std::string>> atExpected = {{QTASK_EVENT_CREATE, tCase.zType},
                                                                         {MeshConv_GetParseEvent(), tCase.zType},
                                                                         {MeshConv_GetOutputEvent(), tCase.zType},
                                                                         {Convert_GetEnumerateTasksEvent(), tCase.zType},
                                                                         {QTASK_EVENT_DELETE, tCase.zType}};
        EXPECT_EQ(tTrace.atSent, atExpected) << tCase.zKind;
        EXPECT_EQ(QTask_GetNumberOfQTasks(), 0) << tCase.zKind;
        EXPECT_EQ(MeshConv_GetState()->eConvertQTaskType, QTaskType_Find(tCase.zType));
    }
}

TEST_F(MeshConvTest, ModelTaskHandsItselfToEnumerateTasks) {
    Put("enum.mef", kQuad);
    ::Convert* ptConvert = Convert_New(CONVERT_TYPE_RIGID, "enum", "LOCAL:enum.mef");
    ASSERT_NE(ptConvert, nullptr);
    EXPECT_EQ(QTask_GetType(&ptConvert->tQTask), QTaskType_Find("ConvertRigidDirect3D"));
    EXPECT_EQ(std::string(ptConvert->zName), "enum");
    EXPECT_EQ(ptConvert->atInternalFace.size(), (size_t)CONVERT_MAX_FACES);
    std::vector<QTask*> aptTasks;
    QTask_TriggerQTaskEvent(&ptConvert->tQTask, Convert_GetEnumerateTasksEvent(), &aptTasks);
    EXPECT_EQ(aptTasks, std::vector<QTask*>{&ptConvert->tQTask});
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 1);
    Convert_Delete(ptConvert);
    EXPECT_EQ(QTask_GetNumberOfQTasks(), 0);
}
