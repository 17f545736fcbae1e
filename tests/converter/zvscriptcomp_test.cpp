// Script compilation commands: which names are refused, which programs count as current, and the
// recursive walk.
#include "converter/zvscriptcomp.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/appcontext.h"
#include "converter/zvfile.h"
#include "converter_fixture.h"
#include "script/qvmasm.h"

namespace {

using ZvScriptCompTest = ConverterTest;
namespace fs = std::filesystem;

// A valid program image, as the assembler makes it.
std::string Program() {
    // EXPECT is used here because the ASSERT macros return without a value, which a function
    // returning a string cannot do.
    std::vector<uint8> anImage;
    const char* zText = "PUSH 1\nBRK\n";
    EXPECT_EQ(QVMAsm_AssembleText(zText, (int32)strlen(zText), nullptr, &anImage), 0);
    // Built from the iterator range, so zero bytes inside the image do not cut the string short.
    return std::string(anImage.begin(), anImage.end());
}

// Two refusals with separate reasons: a name without an extension, and a well-formed name with no
// file behind it. Both calls return, so the second one still runs.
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
    // Both files were written moments apart; moving the script an hour back makes the program
    // newer whatever the resolution of the file times.
    fs::last_write_time("s/a.qsc", tNow - std::chrono::hours(1));
    zvSetVerbosity(5);
    ZvScriptComp_CompileScript("s/a.qsc");
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
    EXPECT_EQ(Messages(), "Script file 's/a.qsc' is up-to-date\n");
    // The image on disk was assembled from its own text and not from the script, so unchanged
    // bytes show that it was left alone.
    EXPECT_EQ(Get("s/a.qvm"), Program());
}

TEST_F(ZvScriptCompTest, ProgramThatDoesNotLoadIsMadeAgainHoweverNew) {
    Put("s/b.qsc", "zvTest(1);\n");
    Put("s/b.qvm", "VARK but no program");
    // By time alone the program would count as current here, so its unloadable content must be
    // what triggers the compile.
    fs::last_write_time("s/b.qsc", fs::file_time_type::clock::now() - std::chrono::hours(1));
    zvSetVerbosity(2);
    ZvScriptComp_CompileScript("s/b.qsc");
    EXPECT_EQ(zvGetNumberOfErrors(), 0) << (Errors().empty() ? "" : Errors()[0]);
    // The assembler's own progress lines come first, as script messages.
    EXPECT_NE(Messages().find("Compiled script file 's/b.qvm'\n"), std::string::npos);
    EXPECT_NE(Get("s/b.qvm"), "VARK but no program");
    // Compiling must leave the application's compiled-scripts switch at 0.
    EXPECT_EQ(AppContext_UseCompiledScripts(), 0);
    // The new program is current now.
    Messages().clear();
    zvSetVerbosity(5);
    ZvScriptComp_CompileScript("s/b.qsc");
    EXPECT_EQ(Messages(), "Script file 's/b.qsc' is up-to-date\n");
}

// The walk goes into subfolders and matches the extension whatever its case: two.QSC becomes
// two.qvm beside its source, while notes.txt is passed over.
TEST_F(ZvScriptCompTest, RecursiveWalkVisitsEveryScriptOfTheTree) {
    Put("tree/one.qsc", "zvTest(1);\n");
    Put("tree/sub/two.QSC", "zvTest(2);\n");
    Put("tree/sub/notes.txt", "not a script");
    Put("tree/bad.qsc", "zvTest(;\n");
    zvSetVerbosity(2);
    ZvScriptComp_CompileScriptsRecursive("tree");
    // The broken script is reported and the walk goes on.
    EXPECT_GE(zvGetNumberOfErrors(), 1);
    // The compiler may report details of its own first, so the count is only bounded from below
    // and the summary line is looked for at the end.
    EXPECT_EQ(Errors().back(), "The script file 'tree/bad.qsc' could not be compiled.");
    EXPECT_NE(Messages().find("Compiled script file 'tree/one.qvm'\n"), std::string::npos);
    EXPECT_NE(Messages().find("Compiled script file 'tree/sub/two.qvm'\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("tree/sub/notes.qvm"));
    // With the check off every script is compiled again.
    ZvFile_nUpToDateCheck = 0;
    // The walk above already left this same "Compiled" line in the buffer; without the clear the
    // search below would find the old one.
    Messages().clear();
    ZvScriptComp_CompileScript("tree/one.qsc");
    EXPECT_NE(Messages().find("Compiled script file 'tree/one.qvm'\n"), std::string::npos);
}

// Both commands meet a broken script, yet run.qsc goes on after each: zvTest prints 5 after the
// single compile and 6 after the recursive one.
TEST_F(ZvScriptCompTest, ScriptThatFailsToCompileDoesNotStopTheCallingScript) {
    Put("bad.qsc", "zvTest(;\n");
    Put("tree/bad.qsc", "zvTest(;\n");
    Put("run.qsc", "CompileScript(\"bad.qsc\");\nzvTest(5);\nCompileScriptsRecursive(\"tree\");\nzvTest(6);\n");
    zvSetVerbosity(1);
    zvExecuteScript("LOCAL:run.qsc");
    EXPECT_EQ(Messages(), "5\r\n6\r\n");
    // An error naming run.qsc would mean that the nested failure had been charged to the calling
    // script.
    for (const std::string& zError : Errors()) EXPECT_EQ(zError.find("run.qsc"), std::string::npos) << zError;
}

}  // namespace
