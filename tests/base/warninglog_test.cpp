// The warning log (each text once, shown once, written to "warninglog.txt") and the default error
// handlers. Each test runs in its own empty working folder.
#include "base/warninglog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/resource.h"
#include "support/error_capture.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

// The host's box, as the game program installs one.
struct Box {
    std::string zText, zCaption;
};
// At file level because the handler is a plain function and can't capture a fixture; SetUp empties
// it for each test.
static std::vector<Box> atBox;
static int RecordBox(const char* zText, const char* zCaption) {
    // The texts are copied, since the pointers need not outlive the call, and null becomes empty
    // because a std::string can't be built from null.
    atBox.push_back({zText ? zText : "", zCaption ? zCaption : ""});
    return 1;
}

class WarningLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the change of folder so that TearDown can return to it. The tests use
        // relative names, which then land in the temporary folder.
        zOld = fs::current_path();
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char zTemplate[] = "/tmp/zulwarn.XXXXXX";
        ASSERT_NE(mkdtemp(zTemplate), nullptr);
        zDir = zTemplate;
        fs::current_path(zDir);
        File_Init();
        atBox.clear();
        Error_SetMessageBoxHandler(RecordBox);
    }
    void TearDown() override {
        // Has to run before File_Exit, because a log written without the file system loses its
        // texts.
        WarningLog_Write();  // closes a log a failed test left open
        // The flag outlives a single log, so it is reset here for the next test.
        WarningLog_SetShowRepeated(0);
        Error_SetMessageBoxHandler(nullptr);
        File_Exit();
        // The process leaves the folder before it is deleted.
        fs::current_path(zOld);
        fs::remove_all(zDir);
    }
    // Reads raw bytes, so CR LF stays visible. A missing file also gives an empty string, which is
    // why tests that care about existence ask fs::exists.
    static std::string Disk(const char* zPath) {
        std::ifstream tIn(zPath, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(tIn)), std::istreambuf_iterator<char>());
    }
    // As a member it exists from before SetUp until after TearDown; the tests read its reports
    // through static calls.
    ErrorCapture tCapture;
    fs::path zOld, zDir;
};

TEST_F(WarningLogTest, EachTextIsShownOnceAndWrittenOnceInOrderWithCrLf) {
    WarningLog_Open();
    // Repeats are judged by the formatted text, and case counts: the upper-case variant below is a
    // new entry.
    for (int i = 0; i < 3; i++) WarningLog_Printf("Texture %s missing", "rock");
    WarningLog_Printf("texture ROCK missing");
    // A second argument of 0 records the text without showing it.
    WarningLog_Add("not shown", 0);
    WarningLog_Printf("Texture %s missing", "rock");
    ASSERT_EQ(ErrorCapture::Warnings().size(), 2u);
    EXPECT_EQ(ErrorCapture::Warnings()[0], "Warning:\n\nTexture rock missing");
    EXPECT_EQ(ErrorCapture::Warnings()[1], "Warning:\n\ntexture ROCK missing");
    WarningLog_Write();
    // The file keeps the order of first appearance and leaves out the "Warning:" heading that is
    // shown.
    EXPECT_EQ(Disk("warninglog.txt"), "Texture rock missing\r\ntexture ROCK missing\r\nnot shown\r\n");

    // After the write the log is closed: warnings are shown every time and never written.
    WarningLog_Printf("late");
    WarningLog_Printf("late");
    // Two from the open log and two from the closed one, where repeats are no longer held back.
    EXPECT_EQ(ErrorCapture::Warnings().size(), 4u);
    WarningLog_Write();
    EXPECT_EQ(Disk("warninglog.txt"), "Texture rock missing\r\ntexture ROCK missing\r\nnot shown\r\n");
}

TEST_F(WarningLogTest, EmptyLogGivesAnEmptyFileAndRepeatsAreShownWhenAskedFor) {
    WarningLog_Open();
    WarningLog_Write();
    EXPECT_TRUE(fs::exists("warninglog.txt"));
    EXPECT_EQ(Disk("warninglog.txt"), "");

    WarningLog_Open();
    WarningLog_SetShowRepeated(1);
    WarningLog_Add("again", 0);
    WarningLog_Add("again", 0);  // a repeat is shown regardless of isShow
    WarningLog_Printf("again");
    // The first Add stays hidden because its flag is 0; the two repeats after it are shown, yet
    // the file gets the text once.
    EXPECT_EQ(ErrorCapture::Warnings().size(), 2u);
    WarningLog_Write();
    EXPECT_EQ(Disk("warninglog.txt"), "again\r\n");
}

TEST_F(WarningLogTest, WithoutAFileSystemTheTextsAreFreedAndNothingIsWritten) {
    WarningLog_Open();
    WarningLog_Printf("lost");
    File_Exit();
    WarningLog_Write();
    // Started again because TearDown calls File_Exit itself.
    File_Init();
    EXPECT_FALSE(fs::exists("warninglog.txt"));
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    WarningLog_Printf("lost");  // the log is closed: shown again
    EXPECT_EQ(ErrorCapture::Warnings().size(), 2u);
}

TEST_F(WarningLogTest, ALogTheDiskCannotTakeKeepsTheOldOneAndSaysSoOnStderr) {
    // The new log goes to a temporary file first: on a full disk the old log stays whole, no
    // temporary file is left, and the failure is told.
    std::ofstream("warninglog.txt", std::ios::binary) << "the last run's log\r\n";
    WarningLog_Open();
    // With its line end this log takes 102 bytes, above the limit of 64 set below, while the
    // 39-byte failure message fits.
    WarningLog_Printf("%s", std::string(100, 'x').c_str());
    testing::internal::CaptureStderr();
    {
        FileSizeLimit tLimit(64);  // room for the message on the captured stderr, not for the log
        WarningLog_Write();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to write file 'warninglog.txt'.\n");
    EXPECT_EQ(Disk("warninglog.txt"), "the last run's log\r\n");
    // One directory entry means that only the log itself is there, with no temporary file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    // With room, the new log replaces the old one.
    WarningLog_Open();
    WarningLog_Printf("new");
    WarningLog_Write();
    EXPECT_EQ(Disk("warninglog.txt"), "new\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(WarningLogTest, LongTextsAreCutToTheBuffer) {
    WarningLog_Open();
    WarningLog_Printf("%s", std::string(2000, 'x').c_str());
    WarningLog_Write();
    // 1023 characters and the terminating zero make 1024 bytes; the line end is added after the
    // cut.
    EXPECT_EQ(Disk("warninglog.txt"), std::string(1023, 'x') + "\r\n");
}

TEST_F(WarningLogTest, SoftAssertionIsShownOnceAndRecorded) {
    WarningLog_Open();
    // The condition is false for both values of i. Both failures come from the same source line
    // with the same text, so the second counts as a repeat.
    for (int i = 0; i < 2; i++) QSOFT_ASSERT_TEXT(i < 0, "value %d", 5);
#if Q_CHECKING
    ASSERT_EQ(ErrorCapture::Warnings().size(), 1u);
    // rfind with position 0 tests for a prefix. The part in parentheses is left open, and the next
    // check picks up after it.
    EXPECT_EQ(ErrorCapture::Warnings()[0].rfind("Warning:\n\nAssertion failed:\n\nExpression 'i < 0' (", 0), 0u);
    EXPECT_NE(ErrorCapture::Warnings()[0].find(").\n\nvalue 5"), std::string::npos);
    WarningLog_Write();
    EXPECT_EQ(Disk("warninglog.txt").rfind("Assertion failed:\n\nExpression 'i < 0'", 0), 0u);
#else
    EXPECT_TRUE(ErrorCapture::Warnings().empty());
#endif
    // With the log closed, the error module's buffer itself can be handed over and shown.
    WarningLog_Write();
    snprintf(Error_GetBuffer(), ERROR_BUFFER_SIZE, "%s", "from the buffer");
    WarningLog_Add(Error_GetBuffer(), 1);
    EXPECT_EQ(ErrorCapture::Warnings().back(), "Warning:\n\nfrom the buffer");
}

TEST_F(WarningLogTest, QuietShowsNoWarningsButStillRecordsThemAndFatalStillShows) {
    AppContext_SetAppName("Zarvel");
    // The command line must be set before WarningLog_Init for the word Quiet to take effect.
    AppContext_SetCmdLine("zarvel.exe Quiet");
    WarningLog_Init();
    EXPECT_TRUE(WarningLog_IsQuiet());
    WarningLog_Open();
    WarningLog_Printf("hidden");
    Error_Message("hidden too");
    EXPECT_TRUE(atBox.empty());
    WarningLog_Write();
    // Error_Message leaves no entry; the log records the warning alone.
    EXPECT_EQ(Disk("warninglog.txt"), "hidden\r\n");

    Error_SetExitHandler(nullptr);  // the default exit would end the runner
    // With no exit handler the call returns, so the box can be examined. A fatal error gets its
    // box in spite of Quiet.
    Error_Fatal("broken %d", 1);
    ASSERT_EQ(atBox.size(), 1u);
    EXPECT_EQ(atBox[0].zText, "Fatal error:\n\nbroken 1");
    EXPECT_EQ(atBox[0].zCaption, "Zarvel");
    WarningLog_Exit();
}

TEST_F(WarningLogTest, DefaultHandlersShowBoxesAndWriteDebugTextToTheLogFile) {
    AppContext_SetAppName("Zarvel");
    AppContext_SetCmdLine("zarvel.exe");
    AppContext_SetLogFile("zarvel.log");
    // From here on reports reach the box handler, under the application name as caption.
    WarningLog_Init();
    Error_EnableDebug(1);
    Error_Warning("careful");
    Error_Message("hello");
    ASSERT_EQ(atBox.size(), 2u);
    EXPECT_EQ(atBox[0].zText, "Warning:\n\ncareful");
    EXPECT_EQ(atBox[0].zCaption, "Zarvel");
    EXPECT_EQ(atBox[1].zText, "Message:\n\nhello");
    Error_Debug("line %d", 1);
    Error_Debug("line %d", 2);
    WarningLog_Exit();
#if Q_CHECKING
    // Debug lines end in a bare LF, unlike those of the warning log.
    EXPECT_EQ(Disk("zarvel.log"), "line 1\nline 2\n");
#else
    EXPECT_EQ(Disk("zarvel.log"), "");  // the game program's build sends debug text nowhere
#endif
    Error_ClearHandlers();
}

TEST_F(WarningLogTest, DebugTextIsOnDiskLineByLineUntilTheEndReportsAreDeferred) {
#if Q_CHECKING
    AppContext_SetLogFile("zarvel.log");
    WarningLog_Init();
    Error_EnableDebug(1);
    Error_Debug("line %d", 1);
    // Read while the log file is still open, so the line must already have been flushed.
    EXPECT_EQ(Disk("zarvel.log"), "line 1\n");  // a crash now would keep it
    WarningLog_DeferLogFileFlush();
    for (int i = 2; i <= 100; i++) Error_Debug("line %d", i);
    // After the deferral, lines may wait in memory until this call, so the file is compared only
    // afterwards.
    WarningLog_Exit();
    std::string zExpected;
    for (int i = 1; i <= 100; i++) zExpected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(Disk("zarvel.log"), zExpected);
    // The next start flushes line by line again.
    WarningLog_Init();
    Error_EnableDebug(1);
    Error_Debug("again");
    // The hundred earlier lines are gone: a new start begins the file afresh.
    EXPECT_EQ(Disk("zarvel.log"), "again\n");
    WarningLog_Exit();
    Error_ClearHandlers();
#else
    GTEST_SKIP() << "the game flavour writes no debug text";
#endif
}

TEST_F(WarningLogTest, ReportsInTheLogFileHaveOneLineATextWithoutBlankLinesBetween) {
#if Q_CHECKING
    AppContext_SetLogFile("zarvel.log");
    WarningLog_Init();
    Error_EnableDebug(1);
    std::ofstream("a.txt", std::ios::binary) << "abc";
    int32 nSize = 0;
    void* pxData = File_Load("LOCAL:a.txt", &nSize);
    ASSERT_NE(pxData, nullptr);
    // Runs before File_Free, so that the block still counts as allocated and the report lists one
    // file.
    File_PrintLoadedFiles();
    File_Free(pxData);
    Resource_Init();
    Resource_PrintLog();
    Resource_Exit();
    WarningLog_Exit();
    const std::string zDashes(74, '-');
    const std::string zLog = Disk("zarvel.log");
    EXPECT_EQ(zLog.rfind("\n\nMemory allocated by File_Load that hasn't been deallocated:\n\nFilename ", 0), 0u) << zLog;
    EXPECT_NE(zLog.find("#Bytes  \n" + zDashes + "\nLOCAL:a.txt"), std::string::npos) << zLog;
    // This text spans the end of the file report and the start of the resource report, which
    // proves that no blank line falls between them.
    EXPECT_NE(zLog.find("\n1 files in total.\n" + zDashes + "\nResource Log.\n-------------\nTotal allocated by resources:"),
              std::string::npos)
        << zLog;
    EXPECT_EQ(zLog.substr(zLog.size() - 8), " bytes\n\n") << zLog;  // the report's closing empty line
#else
    GTEST_SKIP() << "the game flavour writes no debug text";
#endif
}

TEST_F(WarningLogTest, WithoutAHostBoxTheTextGoesToStderrUnderTheCaption) {
    Error_SetMessageBoxHandler(nullptr);  // the converter installs none
    AppContext_SetAppName("Zarvel");
    AppContext_SetCmdLine("zarvel.exe");
    WarningLog_Init();
    Error_SetExitHandler(nullptr);  // the default exit would end the runner
    testing::internal::CaptureStderr();
    Error_Fatal("broken %d", 2);
    // The caption goes in front of the text, and one line end is added after it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zarvel: Fatal error:\n\nbroken 2\n");
    WarningLog_Exit();
    Error_ClearHandlers();
}

TEST(WarningLogDeathTest, DefaultExitEndsWithCodeOneOrStopsInTheDebugger) {
    // In this style the child process starts the test program anew instead of continuing from a
    // fork, so it doesn't inherit the state of earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Error_DefaultExit(), ::testing::ExitedWithCode(1), "");
    // The break flag is set inside the child, so it doesn't reach the runner. Restoring the
    // default signal action lets the trap end the child, which is the result expected here.
    EXPECT_EXIT(
        {
            AppContext_SetDebugBreak(1);
            signal(SIGTRAP, SIG_DFL);
            Error_DefaultExit();
        },
        ::testing::KilledBySignal(SIGTRAP), "");
}
