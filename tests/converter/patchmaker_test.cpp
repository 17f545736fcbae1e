// Patches as converter scripts build them: only new and changed files with the installer's three
// strings, ignored files and folders left out for one build, names and texts that reach the
// generated script intact, and a patch file from which the pack is read back.
#include "converter/patch/patchmaker.h"

#include <gtest/gtest.h>

#include "base/resource.h"
#include "converter_fixture.h"

namespace {

using PatchMakerTest = ConverterTest;

static std::string Text(const char* zName) {
    int32 nSize = 0;
    const char* px = (const char*)Resource_Load(zName, &nSize);
    return std::string(px, (size_t)nSize);
}

// An old tree and its update: one file the same, one changed in a byte, one new, one removed,
// one with a quote in its name, and a folder and a file that the build may ignore.
static void PutTrees(void) {
    for (const char* zRoot : {"old/", "new/"}) {
        ConverterTest::Put(std::string(zRoot) + "same.txt", "unchanged");
        ConverterTest::Put(std::string(zRoot) + "data/changed.bin", std::string(zRoot) == "old/" ? "abcd" : "abXd");
        ConverterTest::Put(std::string(zRoot) + "skip/deep/x.txt", zRoot);
        ConverterTest::Put(std::string(zRoot) + "notes.txt", zRoot);
    }
    ConverterTest::Put("old/removed.txt", "gone");
    ConverterTest::Put("new/added/only_new.txt", "new file");
    ConverterTest::Put("new/we\"ird.txt", "quoted");
}

static const char* const zBuild =
    "BuildPatch(\"patch.res\", \"old\", \"new\", \"Tarnwake C:\\\\Games\\\\Tarn \\\"1.1\\\"\", "
    "\"Software\\\\Tervolm\\\\ZUL2\", \"Install\");\n";

TEST_F(PatchMakerTest, PatchHoldsTheNewAndChangedFilesAndTheThreeStrings) {
    PutTrees();
    RunScript(std::string("PatchIgnoreFile(\"skip\");\nPatchIgnoreFile(\"NOTES.txt\");\n") + zBuild);
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    EXPECT_NE(Messages().find("Total files: 6\n"), std::string::npos) << Messages();
    // The backslashes of the texts stand doubled in the generated script.
    EXPECT_NE(Get(PATCHMAKER_SCRIPT).find("\"Tarnwake C:\\\\Games\\\\Tarn \\\"1.1\\\"\""), std::string::npos);

    Resource_Load("LOCAL:patch.res", nullptr);
    EXPECT_EQ(Text("STRING:TITLE"), std::string("Tarnwake C:\\Games\\Tarn \"1.1\"") + '\0');
    EXPECT_EQ(Text("STRING:REGKEY"), std::string("Software\\Tervolm\\ZUL2") + '\0');
    EXPECT_EQ(Text("STRING:SUBKEY"), std::string("Install") + '\0');
    EXPECT_EQ(Text("LOCAL:data/changed.bin"), "abXd");
    EXPECT_EQ(Text("LOCAL:added/only_new.txt"), "new file");
    EXPECT_EQ(Text("LOCAL:we\"ird.txt"), "quoted");
    for (const char* zLeftOut : {"LOCAL:same.txt", "LOCAL:removed.txt", "LOCAL:skip/deep/x.txt", "LOCAL:notes.txt"})
        EXPECT_FALSE(Resource_IsLoaded(zLeftOut)) << zLeftOut;
}

TEST_F(PatchMakerTest, IgnoredNamesHoldForOneBuildAndEqualTreesGiveOnlyTheStrings) {
    PutTrees();
    RunScript(std::string("PatchIgnoreFile(\"skip\");\n") + zBuild + zBuild +
              "BuildPatch(\"equal.res\", \"old\", \"old\", \"t\", \"k\", \"s\");\n");
    ASSERT_EQ(zvGetNumberOfErrors(), 0) << JoinedErrors();
    size_t nFirst = Messages().find("Total files: 7\n");
    ASSERT_NE(nFirst, std::string::npos) << Messages();
    EXPECT_NE(Messages().find("Total files: 8\n", nFirst), std::string::npos) << Messages();
    EXPECT_NE(Messages().find("Resource file 'equal.res'"), std::string::npos);
    EXPECT_NE(Messages().rfind("Total files: 3\n"), std::string::npos);
}

TEST_F(PatchMakerTest, PatchFileCarriesThePackAndItsSizeAtTheEnd) {
    PutTrees();
    std::string zInstaller("\x7F" "ELF installer \0\1\2", 18);
    Put("installer.bin", zInstaller);
    RunScript(std::string(zBuild) + "CompilePatch(\"patch.bin\", \"installer.bin\", \"patch.res\");\n"
                                    "CompilePatch(\"bad.bin\", \"missing.bin\", \"patch.res\");\n");
    EXPECT_EQ(JoinedErrors(), "Failed to create patch file 'LOCAL:bad.bin'\n");
    std::string zPack = Get("patch.res"), zPatch = Get("patch.bin");
    ASSERT_EQ(zPatch.size(), zInstaller.size() + zPack.size() + 4);
    EXPECT_EQ(zPatch.substr(0, zInstaller.size()), zInstaller);
    // What an installer does: the size from the last four bytes, the pack in front of it.
    size_t nSize = (uint8)zPatch[zPatch.size() - 4] | (uint8)zPatch[zPatch.size() - 3] << 8 |
                   (uint8)zPatch[zPatch.size() - 2] << 16 | (size_t)(uint8)zPatch[zPatch.size() - 1] << 24;
    Put("from_patch.res", zPatch.substr(zPatch.size() - 4 - nSize, nSize));
    Resource_Load("LOCAL:from_patch.res", nullptr);
    EXPECT_EQ(Text("LOCAL:added/only_new.txt"), "new file");
    EXPECT_FALSE(std::filesystem::exists("bad.bin"));
}

}  // namespace
