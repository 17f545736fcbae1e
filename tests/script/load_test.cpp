// The front end's load rules (source or program, newer or older, the program-only switch), compiling
// and running through the machine, and the directory listing; in a scratch folder.
#include <filesystem>
#include <set>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/resource.h"
#include "scripttest.h"
#include "support/file_size_limit.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

class LoadTest : public ScriptTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory("scripts");
        File_Init();
        Resource_Init();
        ScriptTest::SetUp();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        Resource_Exit();
        File_Exit();
    }
    static void Put(const std::string& zPath, const std::string& zData) { ScratchFolder::Put(zPath, zData); }
    // Sets the file's time to now + nSeconds.
    static void Touch(const std::string& zPath, int nSeconds) {
        fs::last_write_time(zPath, fs::file_time_type::clock::now() + std::chrono::seconds(nSeconds));
    }
    // Resources still loaded.
    static int32 LoadedFiles() {
        int32 nCount = 0;
        Resource_Enumerate([](const ResourceInfo*, void* pxCount) { ++*static_cast<int32*>(pxCount); }, &nCount);
        return nCount;
    }
    // Loads, runs once and frees; returns whether it loaded, and whether it ran compiled.
    bool LoadAndRun(const char* zName, bool* pisCompiled = nullptr, std::string* pzName = nullptr) {
        Script* ptScript = Script_Load(zName);
        if (!ptScript) return false;
        if (pisCompiled) *pisCompiled = ptScript->isCompiled;
        if (pzName) *pzName = ptScript->zName;
        Script_Run(ptScript);
        Script_Free(ptScript);
        return true;
    }
    ScratchFolder tFolder;  // made before SetUp runs, removed after TearDown
};

}  // namespace

TEST_F(LoadTest, WithoutCompiledScriptsTheSourceIsInterpreted) {
    Put("scripts/a.qsc", "n = 5;");
    bool isCompiled = true;
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc", &isCompiled));
    EXPECT_FALSE(isCompiled);
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(fs::exists("scripts/a.qvm"));
    EXPECT_EQ(LoadedFiles(), 0);
    EXPECT_FALSE(LoadAndRun("LOCAL:scripts/missing.qsc"));
}

TEST_F(LoadTest, SameScriptLoadedTwiceKeepsItsTextUntilBothAreFreed) {
    Put("scripts/a.qsc", "n = n + 1;");
    Script* ptFirst = Script_Load("LOCAL:scripts/a.qsc");
    Script* ptSecond = Script_Load("LOCAL:scripts/a.qsc");
    ASSERT_TRUE(ptFirst && ptSecond);
    EXPECT_EQ(ptFirst->pxData, ptSecond->pxData);  // the resource manager serves one block
    Script_Free(ptFirst);
    Script_Run(ptSecond);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(LoadedFiles(), 1);
    Script_Free(ptSecond);
    EXPECT_EQ(LoadedFiles(), 0);
}

// What the converter does to see whether a program still loads, while a script runs that program.
TEST_F(LoadTest, ProgramLoadedBesideARunningScriptLeavesTheScriptItsCopy) {
    AppContext_SetUseCompiledScripts(1);
    Put("scripts/a.qsc", "n = n + 1;");
    Script* ptScript = Script_Load("LOCAL:scripts/a.qsc");
    ASSERT_TRUE(ptScript && ptScript->isCompiled);
    QVM* ptQVM = ScriptProgram_Load("LOCAL:scripts/a.qvm");
    ASSERT_NE(ptQVM, nullptr);
    ScriptProgram_Free(ptQVM);
    EXPECT_EQ(LoadedFiles(), 1);
    Script_Run(ptScript);
    EXPECT_EQ(n, 1);
    Script_Free(ptScript);
    EXPECT_EQ(LoadedFiles(), 0);
    EXPECT_EQ(ScriptProgram_Load("LOCAL:scripts/a.qsc"), nullptr);  // a source is no program
    EXPECT_EQ(LoadedFiles(), 0);
}

TEST_F(LoadTest, WithCompiledScriptsTheSourceIsCompiledAndRunOnTheMachine) {
    AppContext_SetUseCompiledScripts(1);
    Put("scripts/a.qsc", "n = Add3(1, 2, 3); str = Str() + \"!\"; c8 = 300; m = c8 = 300;");
    bool isCompiled = false;
    std::string zName;
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc", &isCompiled, &zName)) << FirstError();
    EXPECT_EQ(FirstError(), "");
    EXPECT_TRUE(isCompiled);
    EXPECT_EQ(zName, "LOCAL:scripts/a.qvm");
    EXPECT_TRUE(fs::exists("scripts/a.qvm"));
    EXPECT_FALSE(fs::exists("scripts/a.qas"));
    EXPECT_EQ(n, 6);
    EXPECT_STREQ(str, "abc!");
    EXPECT_EQ(c8, 44);
    EXPECT_EQ(m, 44);  // compiled, an assignment's value is the value as stored
    EXPECT_TRUE(Script_Exists("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(LoadedFiles(), 0);
}

TEST_F(LoadTest, ProgramIsUsedUnlessOlderThanItsSource) {
    AppContext_SetUseCompiledScripts(1);
    Put("scripts/a.qsc", "n = 1;");
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    // A newer source would now say 2: an older one is ignored, so are equal times.
    Put("scripts/a.qsc", "n = 2;");
    Touch("scripts/a.qvm", 0);
    fs::last_write_time("scripts/a.qsc", fs::last_write_time("scripts/a.qvm") - std::chrono::seconds(10));
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(n, 1);
    fs::last_write_time("scripts/a.qsc", fs::last_write_time("scripts/a.qvm"));
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(n, 1);
    Touch("scripts/a.qsc", 10);
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(FirstError(), "");
}

TEST_F(LoadTest, ProgramWithoutSourceStillRunsAndNeitherGivesNull) {
    AppContext_SetUseCompiledScripts(1);
    Put("scripts/a.qsc", "n = 7;");
    Script_Compile("LOCAL:scripts/a.qsc");
    fs::remove("scripts/a.qsc");
    bool isCompiled = false;
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc", &isCompiled));
    EXPECT_TRUE(isCompiled);
    EXPECT_EQ(n, 7);
    fs::remove("scripts/a.qvm");
    EXPECT_FALSE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_FALSE(Script_Exists("LOCAL:scripts/a.qsc"));
}

// With compiled scripts off the source is read as text, which the program-only switch refuses;
// the refusal says so and names the file (a missing file is only missing).
TEST_F(LoadTest, ProgramOnlySwitchRefusesSourceAndLeavesNothingLoaded) {
    AppContext_SetQVMOnly(1);
    Put("scripts/a.qsc", "n = 1;");
    EXPECT_FALSE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LoadedFiles(), 0);
    const std::string zWhy = Script_GetLoadFailure();
    EXPECT_EQ(zWhy.rfind("\n", 0), 0u) << zWhy;
    EXPECT_NE(zWhy.find("\"LOCAL:scripts/a.qsc\" is source text and compiled scripts are switched off, but the game "
                        "runs compiled scripts only."),
              std::string::npos)
        << zWhy;
    EXPECT_EQ(zWhy.find("zarvel"), std::string::npos) << zWhy;  // no compile advice: nothing to compile
    EXPECT_FALSE(LoadAndRun("LOCAL:scripts/missing.qsc"));
    EXPECT_STREQ(Script_GetLoadFailure(), "");
}

// A copy that keeps no file times (cp -r) can leave a program a moment older than its source:
// while it was compiled from exactly that text it is used, also where only programs may run.
TEST_F(LoadTest, ProgramOlderThanTheVeryTextItWasCompiledFromIsUsed) {
    Put("scripts/a.qsc", "n = 4;");
    Script_Compile("LOCAL:scripts/a.qsc");
    AppContext_SetUseCompiledScripts(1);
    AppContext_SetQVMOnly(1);
    Touch("scripts/a.qsc", 0);
    Touch("scripts/a.qvm", -5);
    bool isCompiled = false;
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc", &isCompiled)) << Script_GetLoadFailure();
    EXPECT_TRUE(isCompiled);
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(Script_GetLoadFailure(), "");
    EXPECT_EQ(LoadedFiles(), 0);
    // Where sources may be compiled, such a program is not made again either.
    AppContext_SetQVMOnly(0);
    auto tBefore = fs::last_write_time("scripts/a.qvm");
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(fs::last_write_time("scripts/a.qvm"), tBefore);
}

// Where only programs run, a refused compiled form says why and how to make it again.
TEST_F(LoadTest, ProgramOnlySwitchSaysWhyACompiledFormIsRefused) {
    const std::string zAdvice = "put the line CompileScript(\"scripts/a.qsc\"); in a file such as compile.qsc and "
                                "run the converter there (zarvel compile.qsc).";
    const struct {
        const char* zCase;
        std::string zExpected;  // a part of the reason
    } atCase[] = {
        {"edited", "The compiled script \"LOCAL:scripts/a.qvm\" is older than its source and was compiled from "
                   "another text"},
        {"unstamped", "The compiled script \"LOCAL:scripts/a.qvm\" is older than its source"},
        {"none", "The script has no compiled form \"LOCAL:scripts/a.qvm\", and the game runs compiled scripts only."},
        {"damaged", "The compiled script \"LOCAL:scripts/a.qvm\" is damaged or is no program."},
        {"orphan", "is damaged or is no program, and there is no source beside it"},
        // A listing names the program itself: its source is still the one to compile.
        {"damaged by its name", "The compiled script \"LOCAL:scripts/a.qvm\" is damaged or is no program."},
        {"orphan by its name", "is damaged or is no program, and there is no source beside it"},
    };
    for (const auto& t : atCase) {
        SCOPED_TRACE(t.zCase);
        const std::string zCase = t.zCase;
        AppContext_SetUseCompiledScripts(0);
        AppContext_SetQVMOnly(0);
        fs::remove("scripts/a.qvm");
        Put("scripts/a.qsc", "n = 1;");
        Script_Compile("LOCAL:scripts/a.qsc");
        if (zCase == "edited") Put("scripts/a.qsc", "n = 2;");
        if (zCase == "unstamped") {
            // A program made before programs carried the stamp of their source.
            fs::resize_file("scripts/a.qvm", fs::file_size("scripts/a.qvm") - 16);
        }
        if (zCase == "none") fs::remove("scripts/a.qvm");
        const bool isByName = zCase.find("by its name") != std::string::npos;
        const bool isOrphan = zCase.rfind("orphan", 0) == 0;
        if (zCase.rfind("damaged", 0) == 0 || isOrphan) Put("scripts/a.qvm", "VARK, but no more");
        if (isOrphan) fs::remove("scripts/a.qsc");
        if (fs::exists("scripts/a.qsc") && fs::exists("scripts/a.qvm")) {
            Touch("scripts/a.qvm", zCase.rfind("damaged", 0) == 0 ? 5 : -5);
            Touch("scripts/a.qsc", 0);
        }
        AppContext_SetUseCompiledScripts(1);
        AppContext_SetQVMOnly(1);
        n = 0;
        EXPECT_FALSE(LoadAndRun(isByName ? "LOCAL:scripts/a.qvm" : "LOCAL:scripts/a.qsc"));
        EXPECT_EQ(n, 0);
        std::string zWhy = Script_GetLoadFailure();
        EXPECT_EQ(zWhy.rfind("\n", 0), 0u) << zWhy;
        EXPECT_NE(zWhy.find(t.zExpected), std::string::npos) << zWhy;
        EXPECT_EQ(zWhy.find(zAdvice) != std::string::npos, !isOrphan) << zWhy;
        EXPECT_EQ(LoadedFiles(), 0);
    }
    // A name that exists in no form is only missing: nothing more to say.
    EXPECT_FALSE(LoadAndRun("LOCAL:scripts/missing.qsc"));
    EXPECT_STREQ(Script_GetLoadFailure(), "");
}

TEST_F(LoadTest, FileHoldingAProgramLoadsAsAProgramUnderItsOwnName) {
    AppContext_SetUseCompiledScripts(1);
    Put("scripts/a.qsc", "n = 3;");
    Script_Compile("LOCAL:scripts/a.qsc");
    AppContext_SetUseCompiledScripts(0);
    fs::rename("scripts/a.qvm", "scripts/b.qsc");
    bool isCompiled = false;
    std::string zName;
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/b.qsc", &isCompiled, &zName));
    EXPECT_TRUE(isCompiled);
    EXPECT_EQ(zName, "LOCAL:scripts/b.qsc");
    EXPECT_EQ(n, 3);
}

TEST_F(LoadTest, AssemblyFailureInterpretsTheSourceAndCompileFailureGivesNull) {
    AppContext_SetUseCompiledScripts(1);
    // A name beginning with '_' is no identifier of the assembly text.
    Put("scripts/a.qsc", "_Script_SetWarningLevel(2); n = 4;");
    bool isCompiled = true;
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc", &isCompiled));
    EXPECT_FALSE(isCompiled);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(Script_GetWarningLevel(), 2);
    EXPECT_NE(std::find(aErrors.begin(), aErrors.end(), "An error occured when compiling file: LOCAL:scripts/a.qsc"),
              aErrors.end());
    EXPECT_FALSE(fs::exists("scripts/a.qvm"));
    aErrors.clear();
    Put("scripts/b.qsc", "n = 1 +;");
    EXPECT_FALSE(LoadAndRun("LOCAL:scripts/b.qsc"));
    EXPECT_EQ(aErrors.back(), "An error occured when compiling file: LOCAL:scripts/b.qsc");
    EXPECT_EQ(LoadedFiles(), 0);
}

TEST_F(LoadTest, CharacterNoTokenStartsWithEndsTheTextWithAWarningNamingIt) {
    const std::string zStart = "Script file LOCAL:scripts/a.qsc ends early in line ";
    struct {
        const char* zText;
        std::string zWarning;  // "" when the text ends silently
    } atCase[] = {
        {"n = 1;\n@ n = 2;", zStart + "2 at the character '@': the rest is skipped."},
        {"n = 1; \x01 n = 2;", zStart + "1 at the character 0x01: the rest is skipped."},
        // A code-page byte: the reader sees the character it stands for.
        {"n = 1;\n\n\x80 n = 2;", zStart + "3 at the character '\xE2\x82\xAC': the rest is skipped."},
        {"n = 1;\r\n\x1A n = 2;", zStart + "2 at the character 0x1A: the rest is skipped."},
        // A DOS end-of-file mark after the last line is no character of the text.
        {"n = 1;\x1A", ""},
        {"n = 1;\r\n\x1A\r\n\x1A", ""},
    };
    for (int isCompiled : {0, 1}) {
        AppContext_SetUseCompiledScripts(isCompiled);
        for (const auto& tCase : atCase) {
            SCOPED_TRACE(testing::PrintToString(tCase.zText) + (isCompiled ? " compiled" : " interpreted"));
            fs::remove("scripts/a.qvm");
            Put("scripts/a.qsc", tCase.zText);
            aErrors.clear();
            n = 0;
            bool isRunCompiled = !isCompiled;
            ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc", &isRunCompiled));
            EXPECT_EQ(isRunCompiled, isCompiled != 0);
            EXPECT_EQ(n, 1);
            std::vector<std::string> aExpected;
            if (!tCase.zWarning.empty()) aExpected.push_back(tCase.zWarning);
            EXPECT_EQ(aErrors, aExpected);
        }
    }
}

TEST_F(LoadTest, AssemblyTextCutByAFullDiskFailsTheCompileAndLeavesNothing) {
    // The text fits the write buffer, so the disk refuses it only when it is flushed.
    Put("scripts/a.qsc", "n = 1; n = n + 2;");
    const std::string zError = "Failed to write file 'LOCAL:scripts/a.qas'.";
    for (int isLoad : {0, 1}) {
        aErrors.clear();
        {
            FileSizeLimit tLimit(8);
            if (isLoad) {
                AppContext_SetUseCompiledScripts(1);
                EXPECT_FALSE(LoadAndRun("LOCAL:scripts/a.qsc"));
                AppContext_SetUseCompiledScripts(0);
            } else {
                Script_Compile("LOCAL:scripts/a.qsc");
            }
        }
        EXPECT_NE(std::find(aErrors.begin(), aErrors.end(), zError), aErrors.end()) << isLoad;
        EXPECT_EQ(aErrors.back(), "An error occured when compiling file: LOCAL:scripts/a.qsc") << isLoad;
        EXPECT_FALSE(fs::exists("scripts/a.qas")) << isLoad;
        EXPECT_FALSE(fs::exists("scripts/a.qvm")) << isLoad;
    }
}

TEST_F(LoadTest, CompileStoresItsCommentAndDeleteRemovesTheCompiledFiles) {
    Put("scripts/a.qsc", "n = 1;");
    Script_Compile("LOCAL:scripts/a.qsc");
    ASSERT_TRUE(fs::exists("scripts/a.qvm"));
    AppContext_SetUseCompiledScripts(1);
    Script* ptScript = Script_Load("LOCAL:scripts/a.qsc");
    ASSERT_NE(ptScript, nullptr);
    ASSERT_TRUE(ptScript->isCompiled);
    EXPECT_STREQ(Script_GetProgramComment(ptScript), "Hello, world!");
    Script_Free(ptScript);
    AppContext_SetUseCompiledScripts(0);
    ptScript = Script_Load("LOCAL:scripts/a.qsc");
    EXPECT_STREQ(Script_GetProgramComment(ptScript), "");
    Script_Free(ptScript);
    Put("scripts/a.qas", "x");
    Script_DeleteCompiledFiles("LOCAL:scripts/a.qsc");
    EXPECT_FALSE(fs::exists("scripts/a.qsc"));
    EXPECT_FALSE(fs::exists("scripts/a.qvm"));
    EXPECT_FALSE(fs::exists("scripts/a.qas"));
}

TEST_F(LoadTest, CompiledRunErrorIsReportedWithTheMachineText) {
    AppContext_SetUseCompiledScripts(1);
    Put("scripts/a.qsc", "n = 1; nothing = 2; n = 3;");
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(aErrors.back(), "Error in QVM program: LOCAL:scripts/a.qvm\r\nUnknown identifier: nothing");
}

TEST_F(LoadTest, CompiledAndInterpretedDifferWhereTheLanguageSaysSo) {
    const char* zScript = "n = 0 && Count(); m = Count();";
    Put("scripts/a.qsc", zScript);
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(nCount, 2);  // not called by &&, twice by the assignment
    AppContext_SetUseCompiledScripts(1);
    nCount = 0;
    ASSERT_TRUE(LoadAndRun("LOCAL:scripts/a.qsc"));
    EXPECT_EQ(nCount, 2);  // once by &&, once by the assignment
    EXPECT_EQ(m, 2);
}

TEST_F(LoadTest, DirListKeepsScriptsProgramsWithoutSourceAndDirectories) {
    for (const char* z : {"scripts/a.qsc", "scripts/a.qvm", "scripts/b.QVM", "scripts/c.txt"}) Put(z, "n = 1;");
    fs::create_directory("scripts/sub");
    std::set<std::string> aEntries;
    auto fCollect = [](const FileDirEntry* ptEntry, void* pxContext) {
        char zName[FILE_MAXPATH];
        File_GetFilename(zName, sizeof(zName), ptEntry->zFilename);
        static_cast<std::set<std::string>*>(pxContext)->insert(zName);
    };
    EXPECT_GE(Script_DirList("LOCAL:scripts", fCollect, &aEntries), 4);
    EXPECT_EQ(aEntries.count("a.qsc"), 1u);
    EXPECT_EQ(aEntries.count("a.qvm"), 0u);  // its source exists
    EXPECT_EQ(aEntries.count("b.QVM"), 1u);
    EXPECT_EQ(aEntries.count("c.txt"), 0u);
    EXPECT_EQ(aEntries.count("sub"), 1u);
    AppContext_SetQVMOnly(1);
    aEntries.clear();
    Script_DirList("LOCAL:scripts", fCollect, &aEntries);
    EXPECT_EQ(aEntries.count("a.qsc"), 0u);
    EXPECT_EQ(aEntries.count("a.qvm"), 1u);
}
