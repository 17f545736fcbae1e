// Interpreted against compiled: a corpus of scripts run both ways through the front end gives the
// same variables, output and native calls; the differences the language lists are checked as
// differences, each way's value stated.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/appcontext.h"
#include "base/file.h"
#include "base/resource.h"
#include "scripttest.h"
#include "support/scratch_folder.h"

namespace {

// What a run leaves behind.
struct Outcome {
    bool isCompiled = false;
    int32 n = 0, m = 0, nCount = 0;
    int32 s16 = 0, c8 = 0;
    double d = 0.0;
    std::string zStr, zOutput;
    bool isError = false;
    bool operator==(const Outcome& o) const {
        return n == o.n && m == o.m && nCount == o.nCount && s16 == o.s16 && c8 == o.c8 && d == o.d &&
               zStr == o.zStr && zOutput == o.zOutput && isError == o.isError;
    }
};

std::ostream& operator<<(std::ostream& tOut, const Outcome& o) {
    return tOut << (o.isCompiled ? "compiled" : "interpreted") << " n=" << o.n << " m=" << o.m << " count=" << o.nCount
                << " s16=" << o.s16 << " c8=" << o.c8 << " d=" << o.d << " str=\"" << o.zStr << "\" output=\""
                << o.zOutput << "\" error=" << o.isError;
}

class QVMDifferentialTest : public ScriptTest {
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
        Resource_Exit();
        File_Exit();
    }
    // Runs zText from a file of its own, compiled or interpreted, from a clean state.
    Outcome RunOnce(const std::string& zText, bool isCompiled) {
        n = m = nCount = 0;
        s16 = 0;
        c8 = 0;
        d = 0.0;
        str[0] = 0;
        zOutput.clear();
        aErrors.clear();
        std::string zName = "scripts/t" + std::to_string(nFile++) + ".qsc";
        ScratchFolder::Put(zName, zText);
        AppContext_SetUseCompiledScripts(isCompiled);
        Outcome tOutcome;
        Script* ptScript = Script_Load(("LOCAL:" + zName).c_str());
        EXPECT_NE(ptScript, nullptr) << zText;
        if (!ptScript) return tOutcome;
        tOutcome.isCompiled = ptScript->isCompiled;
        // Compiling may report (a fallback to the source); only the run's own errors count here.
        aErrors.clear();
        Script_Run(ptScript);
        Script_Free(ptScript);
        tOutcome.n = n;
        tOutcome.m = m;
        tOutcome.nCount = nCount;
        tOutcome.s16 = s16;
        tOutcome.c8 = c8;
        tOutcome.d = d;
        tOutcome.zStr = str;
        tOutcome.zOutput = zOutput;
        tOutcome.isError = !aErrors.empty();
        return tOutcome;
    }
    ScratchFolder tFolder;
    int nFile = 0;
};

}  // namespace

TEST_F(QVMDifferentialTest, CorpusRunsAlikeInterpretedAndCompiled) {
    const char* const azCorpus[] = {
        "n = 1 + 2 * 3; m = 10 - 4 - 3;",
        "n = -7 / 2; m = 7 / 2; s16 = -2 * 3;",
        "n = m = 5;",
        "n = (1 << 3) | 5 ^ 2 & 7; m = -16 >> 2; c8 = ~5;",
        "n = (3 < 4) + (4 <= 3) * 2 + (2 == 2) * 4 + (2 != 2) * 8 + (5 > 1) * 16 + (5 >= 6) * 32;",
        "n = !0 == 1; m = !7; s16 = -(3 - 10);",
        "m = 10; n = 0; while (m > 0) { n = n + m; m = m - 1; }",
        "if (n) m = 1; else if (c8) m = 2; else m = 3;",
        "n = 1; if (n) m = 1; else if (c8) m = 2; else m = 3; c8 = 9;",
        "if (n == 0) { m = 1; if (m) { c8 = 2; } else c8 = 3; }",
        "n = 5 > 3 ? 10 : 20; m = 0 ? 1 : 2;",
        "PrintInt(Add3(1, 2, 3) * 2); PrintInt(Args(1, 2, 3, 4, 5, 6, 7)); PrintInt(Args());",
        "d = 2.5 * 2; PrintFloat(d); PrintFloat(Half(3)); PrintFloat(7 / 2.5);",
        "d = 1.5 + 2; PrintInt(7 / 2 * 2);",
        "str = \"ab\"; Print(str, \"-\", str + \"cd\");",
        "Print(Str(), \"x\", \"y\" \"z\"); str = Str();",
        "c8 = 100; s16 = -300; n = c8 + s16;",
        "n = ON + TRUE + OFF + FALSE + K;",
        "n = 0x1F + $10; m = 2147483647 + 1;",
        "n = 1, m = 2;",
        "while (n < 3) { Count(); n = n + 1; }",
        "n = 0; while (n < 100) n = n + 7;",
        "d = Half(5); m = Add3(n, 2, K);",
        "n = 1; m = missing; c8 = 3;",
        "s16 = 40000; c8 = 127 + 1;",
    };
    for (const char* zText : azCorpus) {
        Outcome tInterpreted = RunOnce(zText, false);
        Outcome tCompiled = RunOnce(zText, true);
        EXPECT_FALSE(tInterpreted.isCompiled);
        EXPECT_TRUE(tCompiled.isCompiled) << zText;
        EXPECT_EQ(tInterpreted, tCompiled) << zText;
    }
}

TEST_F(QVMDifferentialTest, ListedDifferencesShowEachWay) {
    struct Case {
        const char* zText;
        void (*pfCheck)(const Outcome& tInterpreted, const Outcome& tCompiled);
    };
    const Case atCase[] = {
        // Compiled, both operands of && and || are evaluated.
        {"n = 0 && Count(); m = 1 || Count();",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_EQ(i.nCount, 0);
             EXPECT_EQ(c.nCount, 2);
             EXPECT_EQ(i.n, c.n);
             EXPECT_EQ(i.m, c.m);
         }},
        // Compiled, strings compare by their text; interpreted, every string is 0 as an integer.
        {"n = \"ab\" == \"cd\"; m = \"b\" > \"a\";",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_EQ(i.n, 1);
             EXPECT_EQ(c.n, 0);
             EXPECT_EQ(i.m, 0);
             EXPECT_EQ(c.m, 1);
         }},
        // Compiled, an assignment's value is the value as stored.
        {"m = (c8 = 300);",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_EQ(i.c8, 44);
             EXPECT_EQ(c.c8, 44);
             EXPECT_EQ(i.m, 300);
             EXPECT_EQ(c.m, 44);
         }},
        // Interpreted, the right side of an assignment runs twice.
        {"n = Count();",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_EQ(i.nCount, 2);
             EXPECT_EQ(c.nCount, 1);
             EXPECT_EQ(i.n, 1);
             EXPECT_EQ(c.n, 1);
         }},
        // Compiled, a float literal keeps six decimals and is single precision.
        {"d = 0.1234567;",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_EQ(i.d, 0.1234567);
             EXPECT_EQ(c.d, (double)0.123457f);
         }},
        // Compiled, 1.0 is pushed as the integer 1, so 1.0 / 4 divides integers.
        {"d = 1.0 / 4;",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_EQ(i.d, 0.25);
             EXPECT_EQ(c.d, 0.0);
         }},
        // A name beginning with '_' does not assemble: the script is interpreted from its source.
        {"_Script_SetWarningLevel(1); n = 5;",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_FALSE(c.isCompiled);
             EXPECT_EQ(i, c);
             EXPECT_EQ(c.n, 5);
         }},
        // Integer division by zero gives 0 both ways; interpreted it also ends the script after
        // the statement, compiled the program goes on.
        {"n = 7 / 0; m = 1;",
         [](const Outcome& i, const Outcome& c) {
             EXPECT_EQ(i.n, 0);
             EXPECT_EQ(c.n, 0);
             EXPECT_EQ(i.m, 0);
             EXPECT_EQ(c.m, 1);
         }},
    };
    for (const Case& c : atCase) {
        SCOPED_TRACE(c.zText);
        Outcome tInterpreted = RunOnce(c.zText, false);
        Outcome tCompiled = RunOnce(c.zText, true);
        c.pfCheck(tInterpreted, tCompiled);
    }
}
