// The error and message channels as a front end sees them: the error count, the error levels and
// the verbosity, with and without callbacks.
#include "converter/zvreport.h"

#include <gtest/gtest.h>

#include "converter_fixture.h"

namespace {

using ZvReportTest = ConverterTest;

// Level 0 is silent, level 1 prints to stderr and level 2 also reaches the warnings log. nCount
// runs through the cases, so the error count must climb 1, 2, 3 even where nothing is shown.
TEST_F(ZvReportTest, ErrorIsCountedAtEveryLevelAndPrintedWithoutCallback) {
    zvSetErrorCallback(nullptr);
    struct Case {
        int nLevel;
        bool isPrinted;
        bool isLogged;
    } atCase[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    int nCount = 0;
    for (const Case& tCase : atCase) {
        zvSetErrorLevel(tCase.nLevel);
        // The captured warnings outlive one call; without this clear, a line logged by an earlier
        // case would be taken for this one's.
        ErrorCapture::Warnings().clear();
        testing::internal::CaptureStderr();
        zvError("bad %s %d", "thing", tCase.nLevel);
        std::string zStderr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(zvGetNumberOfErrors(), ++nCount);
        std::string zExpected = "\n**ERROR** bad thing " + std::to_string(tCase.nLevel) + "\n\n";
        EXPECT_EQ(zStderr, tCase.isPrinted ? zExpected : std::string()) << tCase.nLevel;
        EXPECT_EQ(!ErrorCapture::Warnings().empty(), tCase.isLogged) << tCase.nLevel;
    }
}

// With a callback installed, level 3 hands the error over and returns instead of ending the
// process. The callback gets the formatted text without the **ERROR** frame that stderr gets.
TEST_F(ZvReportTest, ErrorCallbackTakesErrorsEvenAtAbortLevel) {
    zvSetErrorLevel(3);
    zvError("first %d", 1);
    zvError("second");
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "first 1");
    EXPECT_EQ(zvGetNumberOfErrors(), 2);
    // Level 0 stops before the callback, and still counts.
    zvSetErrorLevel(0);
    zvError("third");
    EXPECT_EQ(Errors().size(), 2u);
    EXPECT_EQ(zvGetNumberOfErrors(), 3);
}

TEST_F(ZvReportTest, AbortLevelWithoutCallbackEndsTheProcess) {
    // The threadsafe style runs the child as a fresh start of the test program, not as a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zvSetErrorCallback(nullptr);
    zvSetErrorLevel(3);
    EXPECT_EXIT(zvError("fatal %d", 7), testing::ExitedWithCode(1), "\\*\\*ERROR\\*\\* fatal 7\n\nAborting\\.");
}

// A message shows when its level is strictly less than the verbosity: verbosity 2 gives "01", 5
// gives "01234" and 0 gives nothing.
TEST_F(ZvReportTest, MessagesShowBelowTheVerbosity) {
    for (int nVerbosity : {0, 2, 5}) {
        zvSetVerbosity(nVerbosity);
        Messages().clear();
        for (int nLevel = 0; nLevel <= 4; nLevel++) zvMessage(nLevel, "%d", nLevel);
        std::string zExpected;
        for (int nLevel = 0; nLevel < nVerbosity && nLevel <= 4; nLevel++) zExpected += std::to_string(nLevel);
        EXPECT_EQ(Messages(), zExpected) << nVerbosity;
    }
    // With no callback the text goes to stdout unchanged. Level 0 is below verbosity 1, so it
    // passes.
    zvSetMessageCallback(nullptr);
    zvSetVerbosity(1);
    testing::internal::CaptureStdout();
    zvMessage(0, "plain %s\n", "text");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain text\n");
}

}  // namespace
