// Starting programs: Windows command lines split by the Windows quoting rules, started without a
// shell and waited for.
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(ProcessTest, CommandLinesSplitByTheWindowsRules) {
    struct Case {
        const char* zLine;
        std::vector<std::string> tWords;
    } atCase[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog  a   b ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"\"", {"p", ""}},
        {"p ab\"c d\"e\tf", {"p", "abc de", "f"}},
        {"p \"unterminated arg", {"p", "unterminated arg"}},
    };
    for (const Case& tCase : atCase) EXPECT_EQ(Process_SplitCommandLine(tCase.zLine), tCase.tWords) << tCase.zLine;
}

class ProcessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        zOld = std::filesystem::current_path();
        char zTemplate[] = "/tmp/zulproc.XXXXXX";
        ASSERT_NE(mkdtemp(zTemplate), nullptr);
        zDir = zTemplate;
        std::filesystem::current_path(zDir);
    }
    void TearDown() override {
        std::filesystem::current_path(zOld);
        std::filesystem::remove_all(zDir);
    }
    std::filesystem::path zOld;
    std::string zDir;
};

TEST_F(ProcessRunTest, ProgramIsStartedWithoutAShellAndWaitedFor) {
    int nExitCode = -1;
    EXPECT_TRUE(Process_Run("true", &nExitCode));
    EXPECT_EQ(nExitCode, 0);
    EXPECT_TRUE(Process_Run("sh -c \"exit 3\"", &nExitCode));
    EXPECT_EQ(nExitCode, 3);
    // The program has ended and written its file by the time Run returns; its arguments arrive
    // as the Windows rules split them.
    EXPECT_TRUE(Process_Run("sh -c \"printf '%s|' \\\"$@\\\" > args.txt\" sh \"a b\" x\\\"y", &nExitCode));
    std::ifstream tIn("args.txt");
    std::stringstream tText;
    tText << tIn.rdbuf();
    EXPECT_EQ(tText.str(), "a b|x\"y|");
    // Shell syntax means nothing here: ";" and ">" are plain arguments of echo.
    EXPECT_TRUE(Process_Run("echo hi; touch pwned > redirected", &nExitCode));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("redirected"));
}

TEST_F(ProcessRunTest, MissingProgramOrEmptyLineIsNotStarted) {
    EXPECT_FALSE(Process_Run("no-such-program-here --flag", nullptr));
    EXPECT_FALSE(Process_Run("./missing/prog", nullptr));
    EXPECT_FALSE(Process_Run("", nullptr));
    EXPECT_FALSE(Process_Run(nullptr, nullptr));
}

TEST_F(ProcessRunTest, StartedProgramIsFoundInTheWorkingFolderAndWaitedForInSteps) {
    {
        std::ofstream tScript("ZUL.bin");
        tScript << "#!/bin/sh\nwhile [ ! -f go ]; do sleep 0.01; done\nexit 5\n";
    }
    std::filesystem::permissions("ZUL.bin", std::filesystem::perms::owner_all);
    ProcessHandle hProcess = Process_Start("ZUL.bin");
    ASSERT_NE(hProcess, 0);
    int nExitCode = -1;
    EXPECT_EQ(Process_Wait(hProcess, 0, &nExitCode), 0);  // still running
    std::ofstream("go").close();
    EXPECT_EQ(Process_Wait(hProcess, -1, &nExitCode), 1);
    EXPECT_EQ(nExitCode, 5);
    EXPECT_EQ(Process_Wait(hProcess, 0, &nExitCode), -1);  // spent
    EXPECT_EQ(Process_Start("no-such-program-here"), 0);
    EXPECT_EQ(Process_Start(""), 0);
}

TEST_F(ProcessRunTest, TerminatedProgramEndsWithTheSignal) {
    ProcessHandle hProcess = Process_Start("sleep 30");
    ASSERT_NE(hProcess, 0);
    Process_Terminate(hProcess);
    int nExitCode = -1;
    EXPECT_EQ(Process_Wait(hProcess, -1, &nExitCode), 1);
    EXPECT_EQ(nExitCode, 128 + 15);
}

TEST(ProcessLibraryTest, PathOfCodeNamesTheProgramThatHoldsIt) {
    std::string zPath = Process_GetLibraryPathOf((const void*)&Process_GetLibraryPathOf);
    EXPECT_NE(zPath.find("platform_process_tests"), std::string::npos) << zPath;
    EXPECT_EQ(Process_GetLibraryPathOf(nullptr), "");
}

}  // namespace
