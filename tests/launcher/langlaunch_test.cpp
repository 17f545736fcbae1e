// The language launcher in a game tree of its own: the six folders of the copy table, the launcher
// beside a stand-in game (ZUL.bin), and a lock folder of the tree's own so that launchers of other
// tests never meet this one's.
#include "launcher/langlaunch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/win32/win32_system.h"
#include "platform/window/window.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const char* const kRows[LANGLAUNCH_ROWS][2] = {
    {"COMMON/fonts", "COMMON/fonts/%s"},
    {"LANGUAGE/english", "LANGUAGE/english/%s"},
    {"MISSIONS/multiplayer/jadetemple", "MISSIONSCHG/multiplayer/jadetemple/%s"},
    {"MISSIONS/multiplayer/pinecrest", "MISSIONSCHG/multiplayer/pinecrest/%s"},
    {"MISSIONS/multiplayer/dunefield", "MISSIONSCHG/multiplayer/dunefield/%s"},
    {"MISSIONS/multiplayer/sawmill", "MISSIONSCHG/multiplayer/sawmill/%s"},
};

std::string Source(int nRow, const std::string& zLanguage) {
    std::string z = kRows[nRow][1];
    return z.replace(z.find("%s"), 2, zLanguage);
}

// What one run of the launcher program gave.
struct LauncherRun {
    int nExitCode;
    std::string zErrors;
};

class LaunchTree : public ::testing::Test {
protected:
    void SetUp() override {
        zTree = fs::current_path().string();
        for (int nRow = 0; nRow < LANGLAUNCH_ROWS; nRow++) {
            fs::create_directories(kRows[nRow][0]);
            for (const char* zLanguage : {"en", "ch"}) {
                fs::create_directories(Source(nRow, zLanguage));
                ScratchFolder::Put(Source(nRow, zLanguage) + "/row" + std::to_string(nRow) + ".dat",
                                   std::string(zLanguage) + " file of row " + std::to_string(nRow));
            }
        }
        ScratchFolder::Put("COMMON/fonts/row0.dat", "the game's own font, to be replaced");
        fs::copy_file(ZUL_LANGLAUNCH, "langlaunch");
        fs::copy_file(ZUL_STANDIN, "ZUL.bin");
        // The tree's own lock folder; messages go to stderr, never to a dialog.
        setenv("XDG_RUNTIME_DIR", zTree.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    // Runs ./langlaunch and collects what it wrote to stderr.
    LauncherRun RunLauncher() {
        int nExitCode = -1;
        EXPECT_TRUE(Process_Run("sh -c \"./langlaunch 2>launcher-errors.txt\"", &nExitCode));
        return LauncherRun{nExitCode, ScratchFolder::Get("launcher-errors.txt")};
    }
    static void WaitFor(const char* zPath) {
        for (int i = 0; i < 6000 && !fs::exists(zPath); i++) usleep(10000);
        ASSERT_TRUE(fs::exists(zPath)) << zPath;
    }
    ScratchFolder tFolder;
    std::string zTree;
};

TEST_F(LaunchTree, EnglishBuildCopiesTheSixFoldersAndReturnsOneAfterTheGame) {
    ScratchFolder::Put("standin-exit.txt", "42");
    LauncherRun tRun = RunLauncher();
    EXPECT_EQ(tRun.nExitCode, 1);  // the launcher's code, not the game's
    EXPECT_EQ(tRun.zErrors, "");
    for (int nRow = 0; nRow < LANGLAUNCH_ROWS; nRow++)
        EXPECT_EQ(ScratchFolder::Get(std::string(kRows[nRow][0]) + "/row" + std::to_string(nRow) + ".dat"),
                  "en file of row " + std::to_string(nRow));
    EXPECT_EQ(ScratchFolder::Get("standin-ran.txt"), "-");  // no hook in the English build
    EXPECT_EQ(ScratchFolder::Names("COMMON/fonts", "row0.dat").size(), 1u);  // nothing left beside it
}

TEST_F(LaunchTree, SecondLauncherIsRefusedWhileTheFirstWaitsForTheGame) {
    ScratchFolder::Put("standin-wait", "");
    ProcessHandle hFirst = Process_Start("./langlaunch");
    ASSERT_NE(hFirst, 0);
    WaitFor("standin-started");
    LauncherRun tSecond = RunLauncher();
    EXPECT_EQ(tSecond.nExitCode, 0);
    EXPECT_EQ(tSecond.zErrors, "错误: 应用程序已经运行\n");
    int nFirst = -1;
    EXPECT_EQ(Process_Wait(hFirst, 0, &nFirst), 0);  // undisturbed, still waiting for its game
    ScratchFolder::Put("standin-go", "");
    EXPECT_EQ(Process_Wait(hFirst, -1, &nFirst), 1);
    EXPECT_EQ(nFirst, 1);
}

TEST_F(LaunchTree, EmptyLanguageFolderStopsAtItsRow) {
    fs::remove(Source(2, "en") + "/row2.dat");
    LauncherRun tRun = RunLauncher();
    EXPECT_EQ(tRun.nExitCode, 0);
    EXPECT_EQ(tRun.zErrors, "langlaunch: \\MISSIONS\\multiplayer\\jadetemple\\en 文件copy出错\n");
    EXPECT_TRUE(fs::exists("LANGUAGE/english/row1.dat"));  // earlier rows stay copied
    EXPECT_FALSE(fs::exists("MISSIONS/multiplayer/pinecrest/row3.dat"));  // later rows are not
    EXPECT_FALSE(fs::exists("standin-ran.txt"));  // and the game is not started
}

TEST_F(LaunchTree, SubFolderInALanguageFolderIsACopyFailure) {
    fs::create_directories(Source(0, "en") + "/extra");
    LauncherRun tRun = RunLauncher();
    EXPECT_EQ(tRun.nExitCode, 0);
    EXPECT_EQ(tRun.zErrors, "langlaunch: common\\fonts\\en 文件copy出错\n");
}

TEST_F(LaunchTree, GameThatCannotStartEndsTheLauncherWithoutAMessage) {
    fs::remove("ZUL.bin");
    LauncherRun tRun = RunLauncher();
    EXPECT_EQ(tRun.nExitCode, 0);
    EXPECT_EQ(tRun.zErrors, "");
}

TEST_F(LaunchTree, CloseRequestEndsTheGameAndThenTheLauncher) {
    ScratchFolder::Put("standin-wait", "");
    ProcessHandle hLauncher = Process_Start("./langlaunch");
    ASSERT_NE(hLauncher, 0);
    WaitFor("standin-started");
    Process_Terminate(hLauncher);
    int nExitCode = -1;
    EXPECT_EQ(Process_Wait(hLauncher, -1, &nExitCode), 1);
    EXPECT_EQ(nExitCode, 1);  // it ended after its game
}

TEST_F(LaunchTree, PathsOfMoreThan512BytesAreCopied) {
    // The tree moves into a folder deep enough that the longest path of the table, the working
    // folder and "\MISSIONSCHG\multiplayer\jadetemple\en\*.*", is well past 512 bytes.
    std::string zDeep = zTree;
    while (zDeep.size() < 560) zDeep += "/" + std::string(60, 'd');
    fs::create_directories(zDeep);
    for (const char* zName : {"COMMON", "LANGUAGE", "MISSIONS", "MISSIONSCHG", "langlaunch", "ZUL.bin"})
        fs::rename(zName, zDeep + "/" + zName);
    fs::current_path(zDeep);
    LauncherRun tRun = RunLauncher();
    EXPECT_EQ(tRun.nExitCode, 1);
    EXPECT_EQ(ScratchFolder::Get("MISSIONS/multiplayer/jadetemple/row2.dat"), "en file of row 2");
}

TEST(LangLaunchMessages, RowsNameTheirLanguageFolderInUtf8) {
    EXPECT_EQ(LangLaunch_GetRowMessage(0, "ch"), "common\\fonts\\ch 文件copy出错");
    EXPECT_EQ(LangLaunch_GetRowMessage(1, "en"), "\\Language\\English\\en 文件copy出错");
    EXPECT_EQ(LangLaunch_GetRowMessage(5, "ch"), "\\MISSIONS\\multiplayer\\sawmill\\ch 文件copy出错");
    EXPECT_EQ(LangLaunch_GetRowMessage(6, "ch"), "");
}

TEST_F(LaunchTree, CopyFindsFoldersInAnyLetterCaseAndReplacesFiles) {
    fs::rename("COMMON/fonts", "COMMON/Fonts");
    EXPECT_TRUE(LangLaunch_CopyFiles(zTree + "\\common\\FONTS\\ch\\*.*", zTree + "\\COMMON\\fonts"));
    EXPECT_EQ(ScratchFolder::Get("COMMON/Fonts/row0.dat"), "ch file of row 0");
    EXPECT_FALSE(LangLaunch_CopyFiles(zTree + "/COMMON/fonts/missing/*.*", zTree + "/COMMON/fonts"));
}

// The Chinese build in this process: the real hook library's InstallHook and UninstallHook around
// the stand-in game, which sees the library named in its environment.
TEST_F(LaunchTree, ChineseBuildInstallsTheHookAroundTheGame) {
    ProcessLibrary hLibrary = Process_LoadLibrary(ZUL_HOOK_LIBRARY);
    ASSERT_NE(hLibrary, nullptr) << Process_GetLibraryError();
    LangLaunchVariant tVariant = {"ch", (int (*)(uint32_t))Process_GetProcAddress(hLibrary, "InstallHook"),
                                  (int (*)(void))Process_GetProcAddress(hLibrary, "UninstallHook")};
    ASSERT_TRUE(tVariant.pfInstallHook && tVariant.pfUninstallHook);
    std::vector<std::string> azMessages;
    static std::vector<std::string>* s_pazMessages;
    s_pazMessages = &azMessages;
    Win32_SetMessageBoxHook([](HWND, const char* zText, const char*, unsigned) {
        s_pazMessages->push_back(zText);
        return IDOK;
    });
    EXPECT_EQ(LangLaunch_Run(tVariant), 1);
    Win32_SetMessageBoxHook(nullptr);
    EXPECT_TRUE(azMessages.empty());
    EXPECT_EQ(ScratchFolder::Get("LANGUAGE/english/row1.dat"), "ch file of row 1");
    EXPECT_EQ(fs::canonical(ScratchFolder::Get("standin-ran.txt")), fs::canonical(ZUL_HOOK_LIBRARY));
    EXPECT_EQ(getenv("ZUL_TEXTHOOK"), nullptr);  // taken away after the game
    Process_FreeLibrary(hLibrary);
}

}  // namespace
