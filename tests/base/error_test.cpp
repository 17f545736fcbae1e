/*
 * Checks how fatal errors, warnings, messages and debug texts are formatted and handed to their
 * handlers. The handlers and the debug switch are shared by the whole program, so each test first
 * installs an ErrorCapture or sets or clears the slots itself. Under ErrorCapture a fatal report
 * throws ErrorExit instead of ending the program. An assertion takes two steps:
 * Error_SetAssertInfo() stores the expression and place, then Error_AssertFailed() builds the text
 * from them.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_capture.h"

TEST(Error, ReportsCarryTheirPrefixes) {
    ErrorCapture tCapture;
    EXPECT_THROW(Error_Fatal("disk %d gone", 3), ErrorExit);
    Error_Warning("low on %s", "ammo");
    Error_Message("hello");
    Error_Debug("raw %d", 7);
    ASSERT_EQ(ErrorCapture::Fatal().size(), 1u);
    EXPECT_EQ(ErrorCapture::Fatal()[0], "Fatal error:\n\ndisk 3 gone");
    EXPECT_EQ(ErrorCapture::Warnings().at(0), "Warning:\n\nlow on ammo");
    EXPECT_EQ(ErrorCapture::Messages().at(0), "Message:\n\nhello");
    EXPECT_EQ(ErrorCapture::Debug().at(0), "raw 7");
}

TEST(Error, DebugSwitchOffCallsNothing) {
    ErrorCapture tCapture;
    Error_EnableDebug(0);
    // The capture's handler is still installed, so the switch alone holds the report back.
    EXPECT_EQ(Error_Debug("x"), 0);
    EXPECT_TRUE(ErrorCapture::Debug().empty());
}

TEST(Error, EachSlotWorksAloneAndAnEmptyOneDropsItsReport) {
    Error_ClearHandlers();
    // Nobody listens: reports are dropped, and a fatal report returns to its caller.
    EXPECT_EQ(Error_Warning("nobody listens"), 0);
    Error_Message("nobody");
    Error_Fatal("returns to the caller");
    // An exit handler alone still ends a fatal report whose text goes nowhere.
    static int nExits;
    nExits = 0;
    // This exit handler returns, so Error_Fatal() comes back and the count can be checked.
    Error_SetExitHandler([] { nExits++; });
    Error_Fatal("no text handler");
    EXPECT_EQ(nExits, 1);
    // A warning handler set afterwards gets its own text and gives its answer back.
    static std::string zSeen;
    Error_SetWarningHandler([](const char* zText) {
        zSeen = zText;
        return 5;
    });
    EXPECT_EQ(Error_Warning("now %d", 2), 5);
    EXPECT_EQ(zSeen, "Warning:\n\nnow 2");
    Error_ClearHandlers();
}

TEST(Error, HardAssertionTextLayout) {
    ErrorCapture tCapture;
    Error_SetAssertInfo("src/x.cpp", 42, "n > 0", 0, 0);
    EXPECT_THROW(Error_AssertFailed("value %d", -1), ErrorExit);
    ASSERT_EQ(ErrorCapture::Fatal().size(), 1u);
    EXPECT_EQ(ErrorCapture::Fatal()[0], "Assertion failed:\n\nExpression 'n > 0' (src/x.cpp/42).\n\nvalue -1");
}

TEST(Error, SoftAssertionOnlyFormats) {
    ErrorCapture tCapture;
    // With the last two arguments 1 the failure is soft: the text is left in the buffer and
    // nothing is reported. A null text ends it after the expression line.
    Error_SetAssertInfo("a.cpp", 1, "p", 1, 1);
    Error_AssertFailed(nullptr);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    EXPECT_STREQ(Error_GetBuffer(), "Assertion failed:\n\nExpression 'p' (a.cpp/1).\n");
}

TEST(Error, LongTextIsCutToTheBuffer) {
    ErrorCapture tCapture;
    std::string zLong(3000, 'x');
    Error_Debug("%s", zLong.c_str());
    ASSERT_EQ(ErrorCapture::Debug().size(), 1u);
    EXPECT_EQ(ErrorCapture::Debug()[0].size(), (size_t)ERROR_BUFFER_SIZE - 1);
    Error_Warning("%s", zLong.c_str());
    // The prefix counts towards the limit: "Warning:\n\n" takes 10 characters, which leaves
    // ERROR_BUFFER_SIZE - 11 for the text after the closing zero.
    EXPECT_EQ(ErrorCapture::Warnings()[0].size(), (size_t)ERROR_BUFFER_SIZE - 1);
    EXPECT_EQ(ErrorCapture::Warnings()[0].substr(0, 10), "Warning:\n\n");
}

TEST(Error, SetHandlersFillsAllSlotsAndClearEmptiesThem) {
    static int nCalls;
    nCalls = 0;
    // One handler serves all four kinds. With no exit handler the fatal report returns, so the
    // count can reach 4.
    Error_SetHandlers([](const char*) { return ++nCalls; }, nullptr);
    // An earlier test may have left debug reports switched off.
    Error_EnableDebug(1);
    Error_Warning("a");
    Error_Message("b");
    Error_Debug("c");
    Error_Fatal("d");
    EXPECT_EQ(nCalls, 4);
    Error_ClearHandlers();
    Error_Warning("a");
    EXPECT_EQ(nCalls, 4);
    EXPECT_EQ(Error_GetExitHandler(), nullptr);
}

#if Q_CHECKING
TEST(Error, QAssertReportsExpressionAndEnds) {
    ErrorCapture tCapture;
    int n = 0;
    EXPECT_THROW(QASSERT_TEXT(n == 1, "n is %d", n), ErrorExit);
    ASSERT_EQ(ErrorCapture::Fatal().size(), 1u);
    // The file path and line stand between the two parts searched for, so the whole text is not
    // compared.
    EXPECT_NE(ErrorCapture::Fatal()[0].find("Expression 'n == 1' ("), std::string::npos);
    EXPECT_NE(ErrorCapture::Fatal()[0].find(").\n\nn is 0"), std::string::npos);
}
#else
TEST(Error, QAssertIsCompiledOutButQCheckStays) {
    ErrorCapture tCapture;
    int n = 0;
    QASSERT(n == 1);
    EXPECT_TRUE(ErrorCapture::Fatal().empty());
    // QCHECK reports an ordinary fatal error, without the "Assertion failed" heading or the
    // expression.
    EXPECT_THROW(QCHECK(n == 1, "limit %d", 5), ErrorExit);
    EXPECT_EQ(ErrorCapture::Fatal().at(0), "Fatal error:\n\nlimit 5");
}
#endif
