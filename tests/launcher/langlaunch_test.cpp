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
        SetUpTree();
        ScratchFolder::Put("COMMON/fonts/row0.dat", "the game's own font, to be replaced");
        fs::copy_file(ZUL_LANGLAUNCH, "langlaunch");
        // The tree's own lock folder; messages go to stderr, never to a dialog.
        setenv("XDG_RUNTIME_DIR", zTree.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    // The folders of the copy table, each language folder with one file, and the game.
    static void SetUpTree() {
        if (!fs::exists("ZUL.bin")) fs::copy_file(ZUL_STANDIN, "ZUL.bin");
        for (int nRow = 0; nRow < LANGLAUNCH_ROWS; nRow++) {
            fs::create_directories(kRows[nRow][0]);
            for (const char* zLanguage : {"en", "ch"}) {
                fs::create_directories(Source(nRow, zLanguage));
                ScratchFolder::Put(Source(nRow, zLanguage) + "/row" + std::to_string(nRow) + ".dat",
                                   std::string(zLanguage) + " file of row " + std::to_string(nRow));
            }
        }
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
    EXPECT_EQ(tSecond.nExitCode, 1);
    EXPECT_EQ(tSecond.zErrors, "Error: langlaunch is already running.\n");
    int nFirst = -1;
    EXPECT_EQ(Process_Wait(hFirst, 0, &nFirst), 0);  // undisturbed, still waiting for its game
    ScratchFolder::Put("standin-go", "");
    EXPECT_EQ(Process_Wait(hFirst, -1, &nFirst), 1);
    EXPECT_EQ(nFirst, 1);
}

// Whatever stops the launcher before the game, it says in English what is missing, with "/"
// paths below the game's folder, and exits with 1; earlier rows stay copied, later ones are not
// and the game is not started.
TEST_F(LaunchTree, EveryStopBeforeTheGameSaysWhatIsMissingAndExitsWithOne) {
    const struct {
        const char* zCase;
        void (*pfBreak)(void);
        const char* zMessage;
    } atCases[] = {
        {"empty language folder", [] { fs::remove("MISSIONSCHG/multiplayer/jadetemple/en/row2.dat"); },
         "The language folder \"MISSIONSCHG/multiplayer/jadetemple/en\" holds no files to copy into "
         "\"MISSIONS/multiplayer/jadetemple\"."},
        {"no language folder", [] { fs::remove_all("MISSIONSCHG/multiplayer/jadetemple/en"); },
         "The language folder \"MISSIONSCHG/multiplayer/jadetemple/en\" is missing: its files are copied into "
         "\"MISSIONS/multiplayer/jadetemple\"."},
        {"no destination", [] { fs::remove_all("MISSIONS/multiplayer/jadetemple"); },
         "The folder \"MISSIONS/multiplayer/jadetemple\" is missing: the files of "
         "\"MISSIONSCHG/multiplayer/jadetemple/en\" are copied into it."},
        {"sub-folder", [] { fs::create_directories("MISSIONSCHG/multiplayer/jadetemple/en/extra"); },
         "The language folder \"MISSIONSCHG/multiplayer/jadetemple/en\" holds the folder \"extra\": it may hold files "
         "only."},
        {"no game", [] { fs::remove("ZUL.bin"); },
         "The game program \"ZUL.bin\" is missing or cannot be started: it is looked for beside the launcher, in the "
         "game's folder and on PATH (link or copy zul2 there under that name)."},
    };
    for (const auto& t : atCases) {
        SCOPED_TRACE(t.zCase);
        fs::remove_all("MISSIONS");
        fs::remove_all("MISSIONSCHG");
        SetUpTree();
        fs::remove("LANGUAGE/english/row1.dat");
        t.pfBreak();
        LauncherRun tRun = RunLauncher();
        EXPECT_EQ(tRun.nExitCode, 1);
        EXPECT_EQ(tRun.zErrors, std::string("langlaunch: ") + t.zMessage + "\n");
        EXPECT_TRUE(fs::exists("LANGUAGE/english/row1.dat"));                 // earlier rows stay copied
        EXPECT_EQ(fs::exists("MISSIONS/multiplayer/pinecrest/row3.dat"), std::string(t.zCase) == "no game");
        EXPECT_FALSE(fs::exists("standin-ran.txt"));  // and the game is not started
    }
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

// The Chinese build keeps its row message's words and adds what is missing, in UTF-8, with the
// row's real folders in "/" form.
TEST(LangLaunchMessages, ChineseRowsNameTheirFoldersAndWhatIsMissing) {
    const struct {
        int nRow;
        LangLaunchCopyResult eResult;
        const char* zName;
        const char* zMessage;
    } atCases[] = {
        {0, LANGLAUNCH_NO_SOURCE, "", "COMMON/fonts/ch 文件copy出错: 文件夹不存在"},
        {1, LANGLAUNCH_EMPTY_SOURCE, "", "LANGUAGE/english/ch 文件copy出错: 文件夹是空的"},
        {5, LANGLAUNCH_SUBFOLDER, "extra", "MISSIONSCHG/multiplayer/sawmill/ch 文件copy出错: 含有子文件夹 extra"},
        {2, LANGLAUNCH_NO_DESTINATION, "",
         "MISSIONSCHG/multiplayer/jadetemple/ch 文件copy出错: 目标文件夹 MISSIONS/multiplayer/jadetemple 不存在"},
        {0, LANGLAUNCH_COPY_FAILED, "a.fnt", "COMMON/fonts/ch 文件copy出错: 无法复制 a.fnt 到 COMMON/fonts"},
        {6, LANGLAUNCH_NO_SOURCE, "", ""},
    };
    for (const auto& t : atCases) {
        LangLaunchCopyFailure tFailure;
        tFailure.eResult = t.eResult;
        tFailure.zName = t.zName;
        EXPECT_EQ(LangLaunch_GetRowMessage(t.nRow, "ch", tFailure), t.zMessage);
    }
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
