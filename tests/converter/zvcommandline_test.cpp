// The command-line front end: options and their values, the script name, the flags, the usage
// text and the totals.
#include "converter/zvcommandline.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "converter_fixture.h"

namespace {

using ZvCommandLineTest = ConverterTest;

// Runs zvParseCommandLine on the words (argv[0] added).
void ParseCommandLine(std::vector<std::string> tWords) {
    // The words are taken by value because the argument pointers point into these strings, so
    // tWords must not grow or go away before the parser returns. The pointer array has no closing
    // null entry, so the count alone marks its end.
    tWords.insert(tWords.begin(), "zarvel");
    std::vector<char*> tArgv;
    for (std::string& zWord : tWords) tArgv.push_back(&zWord[0]);
    zvParseCommandLine((int)tArgv.size(), tArgv.data());
}

TEST_F(ZvCommandLineTest, HelpOrNoArgumentPrintsUsageAndRunsNothing) {
    for (std::vector<std::string> tWords : {std::vector<std::string>{"-help"}, std::vector<std::string>{}}) {
        // Cleared on each pass so that the second run cannot pass on text left by the first.
        Messages().clear();
        ParseCommandLine(tWords);
        EXPECT_NE(Messages().find("\r\nZarvel 3.4 Usage:\r\nZARVEL [options] <filename>\r\n"), std::string::npos);
        EXPECT_NE(Messages().find("  -AutoMipMap=<[ON]|[OFF]>"), std::string::npos);
        EXPECT_NE(Messages().find("All options are case-sensitive.\r\n"), std::string::npos);
        EXPECT_EQ(Messages().find("Total errors"), std::string::npos);
        EXPECT_NE(Messages().find("Finished.\r\n"), std::string::npos);
    }
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvCommandLineTest, NoExecNeitherRunsTheScriptNorPrintsUsage) {
    // This test makes no missing.qsc, so running the script would count a load error; a count of 0
    // shows that it was not run.
    ParseCommandLine({"-noexec", "missing.qsc"});
    EXPECT_EQ(Messages().find("Usage"), std::string::npos);
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
    std::string zSeparator(79, '-');
    // The whole output is compared: the option echo between the two separators is empty, and no
    // totals come before "Finished.".
    EXPECT_EQ(Messages(), zSeparator + "\r\n" + zSeparator + "\r\nFinished.\r\n");
}

TEST_F(ZvCommandLineTest, UnknownOptionsAreSkippedWithAWarning) {
    // The last unknown option differs from a real one only in its small v, so it must be ignored
    // too and leave the verbosity at 2.
    ParseCommandLine({"-Foo=1", "-Foo", "-verbosity=5", "-noexec"});
    std::string zSeparator = std::string(79, '-') + "\r\n";
    EXPECT_EQ(Messages(), zSeparator +
                              "Option ignored: -Foo=1\r\n"
                              "Option ignored: -Foo\r\n"
                              "Option ignored: -verbosity=5\r\n" +
                              zSeparator + "Finished.\r\n");
    EXPECT_EQ(Zarvel_nVerbosity, 2);
}

TEST_F(ZvCommandLineTest, ValueThatIsNoExpressionIsReportedAndCountedOnce) {
    // The value is evaluated as a script expression, so a bare word is looked up as an identifier
    // and fails there.
    ParseCommandLine({"-Verbosity=abc", "-noexec"});
    EXPECT_EQ(JoinedErrors(), "Unknown identifier 'abc' in expression, line 1\n");
    EXPECT_EQ(zvGetNumberOfErrors(), 1);
}

TEST_F(ZvCommandLineTest, PlainArgumentsJoinIntoOneScriptNameAndMissingScriptIsCounted) {
    // Plain words are joined with nothing between them: "a" and "b.qsc" give "ab.qsc".
    ParseCommandLine({"a", "b.qsc"});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Zarvel: Failed to load script: 'ab.qsc'.");
    EXPECT_NE(Messages().find("Total errors: 1\nFinished.\r\n"), std::string::npos);
}

TEST_F(ZvCommandLineTest, SlashBeginsAnOptionUnlessItNamesAnExistingFile) {
    ParseCommandLine({"/Verbosity=5", "-noexec"});
    EXPECT_NE(Messages().find("Verbosity=5;\r\n"), std::string::npos);
    EXPECT_EQ(Zarvel_nVerbosity, 5);

    Put("script.qsc", "zvTest(17);\n");
    // The full path starts with a slash just as "/Verbosity=5" does; that the file exists is what
    // makes it a script name.
    std::string zScript = zDir + "/script.qsc";
    Messages().clear();
    ParseCommandLine({zScript});
    EXPECT_EQ(Messages().find("Option ignored"), std::string::npos);
    EXPECT_NE(Messages().find("17\r\n"), std::string::npos);
    EXPECT_EQ(zvGetNumberOfErrors(), 0);
}

TEST_F(ZvCommandLineTest, AnAbsolutePathThatIsNoScriptFileIsAMissingScript) {
    // Missing, a folder, a named pipe: each is the script the user meant, reported as missing
    // (and counted, so the front end exits with 1), never an ignored option, and never waited on.
    std::filesystem::create_directory("folder.qsc");
    // Opening a pipe for reading normally blocks until a writer comes, which is why the parse
    // below runs in its own thread.
    ASSERT_EQ(mkfifo("pipe.qsc", 0600), 0);
    for (const char* zName : {"/missing.qsc", "/no/such/folder/script", "/folder.qsc", "/pipe.qsc"}) {
        // Only "/no/such/folder/script" has an n after the slash and is used as it stands; the
        // other names are placed in the scratch folder.
        std::string zPath = (zName[1] == 'n' ? "" : zDir) + zName;
        // The error count runs on through the passes while the list of messages is cleared, so the
        // count is compared with its value before the parse.
        int nBefore = zvGetNumberOfErrors();
        Errors().clear();
        Messages().clear();
        std::atomic<bool> isDone{false};
        std::thread tParse([&] {
            ParseCommandLine({zPath});
            isDone = true;
        });
        // Waits at most 500 times 10 ms, about five seconds, and stops early once the parse is
        // done.
        for (int i = 0; i < 500 && !isDone; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // This must not be an ASSERT: returning here would destroy a thread not yet joined, which
        // ends the whole test program.
        EXPECT_TRUE(isDone) << zName;
        // O_NONBLOCK makes this open fail at once when nobody is reading the pipe, instead of
        // hanging the test as well.
        if (!isDone) close(open("pipe.qsc", O_WRONLY | O_NONBLOCK));  // lets a waiting reader go on
        // The join comes before the checks because the parser thread fills the same messages and
        // errors that they read.
        tParse.join();
        EXPECT_EQ(Messages().find("Option ignored"), std::string::npos) << zName;
        EXPECT_EQ(Messages().find("Usage"), std::string::npos) << zName;
        ASSERT_EQ(Errors().size(), 1u) << zName;
        EXPECT_EQ(Errors()[0].rfind("Zarvel: Failed to load script: '", 0), 0u) << Errors()[0];
        EXPECT_EQ(zvGetNumberOfErrors(), nBefore + 1) << zName;
    }
}

TEST_F(ZvCommandLineTest, StringOptionValueIsEscapedForTheScriptString) {
    // The value is c:\data"x. Its backslash and quote are escaped in the echoed script line, and
    // the script's own unescaping must give the same value back.
    ParseCommandLine({"-InputPath=c:\\data\"x", "-noexec"});
    EXPECT_NE(Messages().find("InputPath=\"c:\\\\data\\\"x\";\r\n"), std::string::npos) << Messages();
    EXPECT_STREQ(ZvFile_GetInputPathBuffer(), "c:\\data\"x");
}

TEST_F(ZvCommandLineTest, LongHelpIsWrappedWithIndentedContinuationLines) {
    ParseCommandLine({"-?"});
    // The widest option head is "ConversionMode=<[ARGB1555]|[...]>" (33), so W is 34.
    const size_t nWidth = 34;
    std::istringstream tLines(Messages());
    std::string zLine, zHelp;
    bool isInErrorLevel = false;
    while (std::getline(tLines, zLine)) {
        if (!zLine.empty() && zLine.back() == '\r') zLine.pop_back();
        if (zLine.rfind("  -ErrorLevel=[0..3]", 0) == 0) {
            isInErrorLevel = true;
            // Two spaces and a dash take 3 columns and the padded option head 34, so the colon
            // stands at column 37 and the help text starts at 39.
            ASSERT_EQ(zLine.substr(3 + nWidth, 2), ": ");
            zHelp = zLine.substr(3 + nWidth + 2);
            // With a limit of 74 less the 34 of the head, a piece of help text may have at most 40
            // characters.
            EXPECT_LE(zHelp.size() + nWidth, 74u);
            continue;
        }
        if (!isInErrorLevel) continue;
        // Continuation lines are indented by 38 spaces; the first line without that indent ends
        // the option's help.
        if (zLine.rfind(std::string(nWidth + 4, ' '), 0) != 0) break;
        std::string zPart = zLine.substr(nWidth + 4);
        ASSERT_NE(zPart[0], ' ');
        EXPECT_LE(zPart.size() + nWidth, 74u);
        // Wrapping drops the space it breaks at, so one is put back; the joined text then shows
        // whether a word was lost or split.
        zHelp += " " + zPart;
    }
    EXPECT_EQ(zHelp,
              "Set converter error level. 0 : Ignore all errors. 1 : Print all errors to (stderr). 2 : Display "
              "error message box. 3 : Abort");
}

TEST_F(ZvCommandLineTest, AllAndNoneDecideTheUpToDateCheck) {
    ParseCommandLine({"-none", "-noexec"});
    EXPECT_TRUE(ZvFile_IsUpToDate("LOCAL:nothing.tga", "LOCAL:nothing.tex"));
    // Ends the state in which even missing files count as up to date, so that the next answer
    // depends on -all.
    ZvFile_SetBuildNoFiles(0);
    // The source is written before the target, so its time is no later, and the file times alone
    // give no reason to convert again.
    Put("a.tga", "a");
    Put("a.tex", "b");
    ParseCommandLine({"-all", "-noexec"});
    EXPECT_FALSE(ZvFile_IsUpToDate("LOCAL:a.tga", "LOCAL:a.tex"));
}

TEST_F(ZvCommandLineTest, RepeatedCommandLinesKeepTheOptionTable) {
    ParseCommandLine({"-noexec"});
    // Counted after a first parse, so that options registered during parsing are already included;
    // a parser that added them again would raise the count below.
    int32 nOptions = Zarvel_GetOptionCount();
    for (int i = 0; i < 40; i++) ParseCommandLine({"-noexec"});
    EXPECT_EQ(Zarvel_GetOptionCount(), nOptions);
}

}  // namespace
