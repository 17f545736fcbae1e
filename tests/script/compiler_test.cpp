// Compilation to assembly text, checked against golden files, and the compiler's error counting.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "script/compiler.h"
#include "script/qvmasm.h"
#include "scripttest.h"

namespace {

// Compiles script source to assembly text, compares it with stored .qas files or fragments given
// in the tests, and counts the errors of broken sources. ReadFixture supplies sources and expected
// texts, Compile runs the compiler, and messages arrive in aErrors. The golden texts also go
// through the assembler, which ties the two stages to one format. The error count and the list of
// messages are separate results and need not agree.
std::string ReadFixture(const std::string& zName) {
    std::ifstream tFile(std::string(ZUL_FIXTURES) + "/script/" + zName, std::ios::binary);
    std::stringstream tText;
    tText << tFile.rdbuf();
    return tText.str();
}

// Returns whatever text was produced, also after errors; the count is handed out only if the
// caller asks for it.
std::string Compile(const std::string& zSource, int32* pnErrors = nullptr) {
    std::string zText;
    int32 nErrors = ScriptCompiler_CompileText(zSource.data(), (int32)zSource.size(), &zText, "test.qsc");
    if (pnErrors) *pnErrors = nErrors;
    return zText;
}

}  // namespace

TEST_F(ScriptTest, CompilesToTheGoldenAssemblyText) {
    for (const char* zName : {"empty", "expressions", "control", "call"}) {
        SCOPED_TRACE(zName);
        // Starts at -1 so that a 0 can only come from the compiler.
        int32 nErrors = -1;
        std::string zText = Compile(ReadFixture(std::string(zName) + ".qsc"), &nErrors);
        EXPECT_EQ(nErrors, 0);
        // A fixture that cannot be opened reads as empty text, but empty source still compiles to
        // a BRK line, so two missing files do not pass as equal.
        EXPECT_EQ(zText, ReadFixture(std::string(zName) + ".qas"));
        // The assembler takes the text as it is.
        std::vector<uint8> anProgram;
        EXPECT_EQ(QVMAsm_AssembleText(zText.data(), (int32)zText.size(), nullptr, &anProgram), 0);
        EXPECT_FALSE(anProgram.empty());
        // Labels come from a counter that each compilation starts again: the same text each time.
        EXPECT_EQ(Compile(ReadFixture(std::string(zName) + ".qsc")), zText);
    }
    EXPECT_EQ(FirstError(), "");
}

TEST_F(ScriptTest, EmptySourceIsTheSingleBreakLine) {
    EXPECT_EQ(Compile(""), "           BRK     \n");
}

TEST_F(ScriptTest, CompileStopsAtTheFirstFailingStatement) {
    int32 nErrors = 0;
    // A lone ";" fails with one error and no message of its own.
    std::string zText = Compile("n = 1; ; n = 2;", &nErrors);
    EXPECT_EQ(nErrors, 1);
    EXPECT_TRUE(aErrors.empty());
    // The value 2 occurs only in the last statement, so its absence shows that compilation ended
    // at the lone semicolon.
    EXPECT_EQ(zText.find("PUSH    2"), std::string::npos);
    zText = Compile("n = 1;\nelse n = 2;", &nErrors);
    EXPECT_EQ(nErrors, 1);
    EXPECT_EQ(FirstError(), "'else' without matching 'if' in line 2");
    // Script errors reported while parsing do not count by themselves; a failing statement does.
    aErrors.clear();
    Compile("n = 1 +;", &nErrors);
    EXPECT_EQ(nErrors, 1);
    EXPECT_EQ(aErrors.size(), 2u);
}

TEST_F(ScriptTest, LineTooLongToReadFailsTheCompilation) {
    int32 nErrors = 0;
    std::string zLong(2100, 'a');
    for (const char* zAfter : {"", "{ ", "m = 2\n"}) {
        SCOPED_TRACE(zAfter);
        aErrors.clear();
        Compile(std::string("n = 1;\n") + zAfter + zLong + ";\nn = 2;", &nErrors);
        EXPECT_EQ(nErrors, 1);
        ASSERT_FALSE(aErrors.empty());
        EXPECT_EQ(aErrors[0].rfind(std::string("Token too big in line ") + (*zAfter == 'm' ? "3" : "2"), 0), 0u) << aErrors[0];
    }
}

TEST_F(ScriptTest, CallWithElevenArgumentsContinuesItsOperandTwice) {
    std::string zText = Compile("Args(1,2,3,4,5,6,7,8,9,10,11);");
    // Five labels go on an operand line, so eleven make lines of 5, 5 and 1. One hexadecimal
    // counter numbers them all: the eleventh argument is 0000000B and the branch target takes the
    // next number, 0000000C.
    const char* zExpected =
        "           CALL    (Arg00000001, Arg00000002, Arg00000003, Arg00000004, Arg00000005, \n"
        "                    Arg00000006, Arg00000007, Arg00000008, Arg00000009, Arg0000000A, \n"
        "                    Arg0000000B)\n"
        "           BRA     AC0000000C\n";
    EXPECT_NE(zText.find(zExpected), std::string::npos) << zText;
}

TEST_F(ScriptTest, CompiledCodeKeepsBothOperandsOfLogicalOperators) {
    // The interpreter skips Count() when the left side is 0; compiled code pushes the call all the
    // same and joins both results with LAND.
    std::string zText = Compile("n = 0 && Count();");
    EXPECT_NE(zText.find("PUSHI   Count"), std::string::npos);
    EXPECT_NE(zText.find("LAND"), std::string::npos);
}
