// Model files read back chunk by chunk, for the tests of the mesh converter.
#pragma once

#include <string>

#include "chunk_file.h"
#include "converter_fixture.h"

namespace {

// Model files are containers whose chunks may repeat (one set of collision chunks per class).
using ModelFile = RgxFile;

ModelFile ReadModel(const std::string& zPath) {
    ModelFile tFile = ReadRgx(zPath);
    EXPECT_TRUE(tFile.isRead) << zPath;
    EXPECT_EQ(tFile.zData.substr(16, 4), "OCEM");
    return tFile;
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
