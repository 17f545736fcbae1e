// Model packages through converter scripts: models, virtual models, textures and animations in,
// the package file, its resource script and its two resource files out. The package is read the
// way the game reads it: chunks padded to 4 bytes, model instances resolved in the MODS list.
#include <string>
#include <vector>

#include "chunk_file.h"
#include "converter_fixture.h"

namespace {

uint32 BeU32(const std::string& z, size_t n) {
    return ((uint32)(uint8)z.at(n) << 24) | ((uint32)(uint8)z.at(n + 1) << 16) | ((uint32)(uint8)z.at(n + 2) << 8) |
           (uint32)(uint8)z.at(n + 3);
}

// The chunks of a package file in order, walked as the game walks them (data padded to 4).
RgxFile ReadPackage(const std::string& zPath) {
    RgxFile tPackage;
    std::string zData = ConverterTest::Get(zPath);
    if (zData.size() < 12 || zData.substr(0, 4) != "FORM" || zData.substr(8, 4) != "MTP ") return tPackage;
    size_t nEnd = 8 + BeU32(zData, 4);
    EXPECT_EQ(nEnd, zData.size());
    for (size_t n = 12; n + 8 <= nEnd;) {
        uint32 nSize = BeU32(zData, n + 4);
        EXPECT_EQ(nSize % 4, 0u) << zData.substr(n, 4);
        tPackage.isRead = true;
        tPackage.atChunk.emplace_back(zData.substr(n, 4), zData.substr(n + 8, nSize));
        n += 8 + (nSize + 3) / 4 * 4;
    }
    return tPackage;
}

// A quad of two materials: wood and metal.
const char* const kCrate =
    "Material(0, \"m0\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0); DiffuseTMap(0, \"wood.tga\", 0);\n"
    "Material(1, \"m1\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0); DiffuseTMap(1, \"metal.tga\", 0);\n"
    "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 1,1,0); Vertex(3, 0,1,0);\n"
    "Normal(0, 0,0,1, 0,0,0,0);\n"
    "Face(0, 0,1,2, 0,0,0, 0); UV(0, 0,0, 1,0, 1,1);\n"
    "Face(1, 0,2,3, 0,0,0, 1); UV(1, 0,0, 1,1, 0,1);\n";
const char* const kPlain =
    "Material(0, \"m0\", 1,1,1, 1,1,1, 1,1,1, 0, 0, 0);\n"
    "Vertex(0, 0,0,0); Vertex(1, 1,0,0); Vertex(2, 1,1,0);\n"
    "Normal(0, 0,0,1, 0,0,0,0);\n"
    "Face(0, 0,1,2, 0,0,0, 0);\n";
const char* const kAnim =
    "AnimInit(\"x\", 0, 2, 0); Bone(0, \"root\", -1, 0,0,0); BuildHierarchy();\n"
    "TranslationKeyFrameData(0, 0, 0, 0,0,0); RotationKeyFrameData(0, 0, 0, 0,0,0,1, 0,0,0,1, 0,0,0,1);\n";

class PackageTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        for (const char* zName : {"crate.mef", "cratec.mef"}) Put(zName, kCrate);
        for (const char* zName : {"plain.mef", "plainc.mef", "other.mef"}) Put(zName, kPlain);
        for (const char* zName : {"ab.bef", "walk.bef"}) Put(zName, kAnim);
        for (const char* zName : {"wood.tga", "metal.tga"}) Put(zName, "x");
        // What the texture script would have converted.
        for (const char* zName : {"temp/wood.tex", "temp/metal.tex", "temp/redwood.tex", "temp/reds.pal"})
            Put(zName, "converted");
        RunScript("SetTargetPlatform(\"PC\"); StartTexScript(\"t\");\n"
                  "SetModelDirectory(\"models\"); SetTextureDirectory(\"textures\"); SetPaletteDirectory(\"palettes\");\n"
                  "SetAnimDirectory(\"anims\");\n");
    }
};

std::string Words(std::initializer_list<uint32> anWords) {
    std::string z;
    for (uint32 n : anWords)
        for (int b = 0; b < 4; b++) z += (char)(n >> (8 * b));
    return z;
}

TEST_F(PackageTest, EmptyPackage) {
    RunScript("BuildStatic(\"empty\");\n");
    RgxFile tPackage = ReadPackage("empty.mtp");
    EXPECT_EQ(tPackage.Order(), "BANM SNDS SVOL MODS VNAM INST TEXF PALF GTT  ");
    for (const char* zId : {"BANM", "SNDS", "SVOL", "MODS", "VNAM", "TEXF", "PALF", "GTT "})
        EXPECT_EQ(tPackage.Chunk(zId), Words({0})) << zId;
    EXPECT_EQ(tPackage.Chunk("INST"), "");
    EXPECT_EQ(Get("empty.dat"), "*** This file is machine generated\n*** DO NOT EDIT!\n\n0\n0\n0\n");
}

TEST_F(PackageTest, PackageThatCannotBeWrittenIsReported) {
    Put("blocked", "a file where the output folder should be");
    RunScript("OutputPath = \"blocked\";\nBuildStatic(\"p\");\n");
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "Couldn't open 'blocked/p.mtp' for writing.");
    // The rest goes on: the resource script is written and run.
    EXPECT_NE(Get("temp/p.asc").find("BeginResource(\"models/p.res\");"), std::string::npos);
}

TEST_F(PackageTest, VirtualModelsShareTheTextureTable) {
    // A model without virtual models comes first: the instances must still find "crate" at MODS
    // position 0, not at its position 1 in the whole model list.
    RunScript("CreateModelRigidNotVirtual(\"plain\");\n"
              "CreateCompleteModelRigid(\"crate\");\n"
              "CreateVirtualModel(\"crate_b\", \"crate\");\n"
              "CreateVirtualModel(\"crate_red\", \"crate\"); DefineVirTex(\"wood\", \"redwood\", \"reds\");\n"
              "CreateAnim(\"ab\");\n"
              "BuildStatic(\"pack\");\n");
    RgxFile tPackage = ReadPackage("pack.mtp");
    ASSERT_EQ(tPackage.Order(), "BANM SNDS SVOL MODS VNAM INST TEXF PALF GTT  ");
    EXPECT_EQ(tPackage.Chunk("BANM"), Words({1}) + std::string("ab\0\0", 4));
    EXPECT_EQ(tPackage.Chunk("MODS"), Words({1}) + std::string("crate\0\0\0", 8));
    EXPECT_EQ(tPackage.Chunk("VNAM"), Words({3, 0, 12, 24}) + std::string("crate\0crate_b\0crate_red\0", 24));
    EXPECT_EQ(tPackage.Chunk("INST"), Words({0, 2, 0, 1, 0, 2, 0, 1, 0, 2, 2, 1}));
    EXPECT_EQ(tPackage.Chunk("TEXF"), Words({3}) + std::string("wood\0metal\0redwood\0\0", 20));
    EXPECT_EQ(tPackage.Chunk("PALF"), Words({1}) + std::string("reds\0\0\0\0", 8));
    EXPECT_EQ(tPackage.Chunk("GTT "), Words({3, 0, 0xFFFFFFFF, 1, 0xFFFFFFFF, 2, 0}));

    EXPECT_EQ(Get("temp/pack.asc"),
              "// This file is machine generated\n// DO NOT EDIT!\n\n// Create MTP resource\n\n"
              "BeginResource(\"textures/pack.res\");\n\n// Textures\n"
              "AddResource(\"temp/wood.tex\", \"LOCAL:textures/wood.tex\");\n"
              "AddResource(\"temp/metal.tex\", \"LOCAL:textures/metal.tex\");\n"
              "AddResource(\"temp/redwood.tex\", \"LOCAL:textures/redwood.tex\");\n"
              "\n// Palettes\nAddResource(\"temp/reds.pal\", \"LOCAL:palettes/reds.pal\");\n"
              "\nEndResource();\n\n\n// Models...\n\n"
              "BeginResource(\"models/pack.res\");\n\n"
              "AddResource(\"temp/plain.mex\", \"LOCAL:models/plain.mef\");\n"
              "AddResource(\"temp/crate.mex\", \"LOCAL:models/crate.mef\");\n"
              "\n\n// Animations...\n\n"
              "AddResource(\"temp/ab.iff\", \"LOCAL:anims/ab.iff\");\n"
              "\nEndResource();\n");
    // The script ran: both packs hold their files.
    RgxFile tTextures = ReadRgx("textures/pack.res"), tModels = ReadRgx("models/pack.res");
    EXPECT_TRUE(tTextures.isRead && tModels.isRead) << JoinedErrors();
    EXPECT_NE(Get("models/pack.res").find("LOCAL:anims/ab.iff"), std::string::npos);
    EXPECT_NE(Get("textures/pack.res").find("LOCAL:palettes/reds.pal"), std::string::npos);
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
}

TEST_F(PackageTest, CommonPackageIsReferredTo) {
    RunScript("CreateModelRigidNotVirtual(\"plainc\");\n"
              "CreateCompleteModelRigid(\"cratec\");\n"
              "CreateAnim(\"walk\");\n"
              "BuildStatic(\"common\");\n");
    Messages().clear();
    RunScript("CreateCompleteModelRigid(\"other\");\n"
              "CreateVirtualModel(\"crate2\", \"cratec\"); DefineVirTex(\"metal\", \"metal\", \"reds\");\n"
              "CreateAnim(\"walk\");\n"
              "BuildStatic(\"level\");\n");
    // The animation was up to date: not converted again, and still listed.
    EXPECT_EQ(Messages().find("Converting animation"), std::string::npos);
    RgxFile tPackage = ReadPackage("level.mtp");
    EXPECT_EQ(tPackage.Chunk("BANM"), Words({1}) + std::string("walk\0\0\0\0", 8));
    EXPECT_EQ(tPackage.Chunk("MODS"), Words({1}) + std::string("other\0\0\0", 8));
    // "cratec" is the first model with virtual models of the common package.
    EXPECT_EQ(tPackage.Chunk("INST"), Words({0, 0, 8192, 2, 0, 1}));
    EXPECT_EQ(tPackage.Chunk("TEXF"), Words({0}));
    EXPECT_EQ(tPackage.Chunk("PALF"), Words({1}) + std::string("reds\0\0\0\0", 8));
    EXPECT_EQ(tPackage.Chunk("GTT "), Words({2, 8192, 0xFFFFFFFF, 8193, 0}));
    EXPECT_EQ(Get("common.dat"), "*** This file is machine generated\n*** DO NOT EDIT!\n\n2\nplainc\n0\ncratec\n2\nwood\nmetal\n"
                                 "2\nwood\nmetal\n0\n");
    EXPECT_TRUE(Errors().empty()) << JoinedErrors();
}

// Animations that are up to date only add their names; 81 names of 250 characters pass the 20000
// bytes of the BANM table, which is refused: no package is written.
TEST_F(PackageTest, TableBeyondItsLimitIsRefused) {
    std::string zScript;
    for (int i = 0; i < 81; i++) {
        std::string zName = std::string(247, 'a') + std::to_string(100 + i);
        Put(zName + ".bef", kAnim);
        Put("temp/" + zName + ".iff", "older than nothing");
        zScript += "CreateAnim(\"" + zName + "\");\n";
    }
    RunScript(zScript + "BuildStatic(\"big\");\n");
    EXPECT_EQ(Messages().find("Converting animation"), std::string::npos);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors()[0], "Package table \"BANM\" takes 20336 bytes, more than 20000.");
    EXPECT_EQ(Get("big.mtp"), "");
}

}  // namespace
