// Script compilation commands: which names are refused, which programs count as current, and the
// recursive walk.
#include "converter/zvscriptcomp.h"

#include <cstring>

#include <gtest/gtest.h>

#include "converter/zvfile.h"
#include "converter_fixture.h"
#include "script/qvmasm.h"

namespace {

using ZvScriptCompTest = ConverterTest;
namespace fs = std::filesystem;

// A valid program image, as the assembler makes it.
std::string Program() {
    std::vector<uint8> anImage;
    const char* zText = "PUSH 1\nBRK\n";
    EXPECT_EQ(QVMAsm_AssembleText(zText, (int32)strlen(zText), nullptr, &anImage), 0);
    return std::string(anImage.begin(), anImage.end());
}

TEST_F(ZvScriptCompTest, BadNamesAreRefused) {
    ZvScriptComp_CompileScript("noext");
    ZvScriptComp_CompileScript("gone.qsc");
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "Illegal filename: 'noext'");
    EXPECT_EQ(Errors()[1], "The script file 'gone.qsc' doesn't exist.");
}

TEST_F(ZvScriptCompTest, CurrentLoadableProgramIsNotCompiledAgain) {
    Put("s/a.qsc", "zvTest(1);\n");
    Put("s/a.qvm", Program());
    auto tNow = fs::file_time_type::clock::now();
    fs::last_write_time("s/a.qsc", tNow - std::chrono::hours(1));
    zvSetVerbosity(5);
    ZvScriptComp_CompileScript("s/a.qsc");
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
    EXPECT_EQ(Messages(), "Script file 's/a.qsc' is up-to-date\n");
    EXPECT_EQ(Get("s/a.qvm"), Program());
}

TEST_F(ZvScriptCompTest, ProgramThatDoesNotLoadIsMadeAgainHoweverNew) {
    Put("s/b.qsc", "zvTest(1);\n");
    Put("s/b.qvm", "VARK but no program");
    fs::last_write_time("s/b.qsc", fs::file_time_type::clock::now() - std::chrono::hours(1));
    ZvScriptComp_CompileScript("s/b.qsc");
    if (HasScriptRunner()) {
        EXPECT_EQ(zvGetNumberOfErrors(), 0);
        EXPECT_NE(Get("s/b.qvm"), "VARK but no program");
    } else {
        // The old file is gone all the same, and the failure is counted.
        EXPECT_FALSE(fs::exists("s/b.qvm"));
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], "The script file 's/b.qsc' could not be compiled.");
    }
}

TEST_F(ZvScriptCompTest, RecursiveWalkVisitsEveryScriptOfTheTree) {
    Put("tree/one.qsc", "zvTest(1);\n");
    Put("tree/sub/two.QSC", "zvTest(2);\n");
    Put("tree/sub/notes.txt", "not a script");
    for (const char* zProgram : {"tree/one.qvm", "tree/sub/two.qvm"}) Put(zProgram, Program());
    ZvFile_SetBuildNoFiles(1);  // every program counts as current
    zvSetVerbosity(5);
    ZvScriptComp_CompileScriptsRecursive("tree");
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
    EXPECT_EQ(Messages(),
              "Script file 'tree/one.qsc' is up-to-date\n"
              "Script file 'tree/sub/two.QSC' is up-to-date\n");
}

}  // namespace
