// The script language as a script author sees it, interpreted: lexical rules, operator priorities,
// statements, natives and variables, and every error message with its line.
#include <string>

#include "base/mem.h"
#include "script/compiler.h"
#include "scripttest.h"

namespace {

// Runs short scripts through the interpreter and checks their output, variables and error
// messages. Run takes a text as the script test.qsc; its effects show up in zOutput, in the test
// fixture's variables and in aErrors, where a failing script normally ends with a closing report.
// Script_EvaluateInt, Script_EvaluateFloat and Script_EvaluateString take single expressions
// instead, each in its own type. Output, messages and variables carry over from one Run to the
// next within a test, so tests clear them where it matters.
struct OutputCase {
    const char* zScript;
    const char* zOutput;  // what Print / PrintInt / PrintFloat wrote
};

// Only the first message is compared, as one mistake can bring follow-up messages.
struct ErrorCase {
    const char* zScript;
    const char* zError;  // the first script error
};

// The expected value is that of integer evaluation; in a floating-point context the same text can
// give another result, as 7 / 2 does.
struct ValueCase {
    const char* zExpression;
    int32 nValue;
};

}  // namespace

TEST_F(ScriptTest, LexicalRules) {
    // The rows fix where tokens begin and end. An unknown escape gives the character itself, so \q
    // becomes q. Adjacent strings join, also across a line break, and // inside a string starts no
    // comment. A number may end in a bare point, 1. being 1.
    const OutputCase at[] = {
        {"PrintInt(0x1F); PrintInt($1f); PrintInt(0X1F); PrintInt(123);", "31;31;31;123;"},
        {"PrintFloat(1e3); PrintFloat(1.5); PrintFloat(1.); PrintFloat(2e-3); PrintFloat(2E+1);", "1000;1.5;1;0.002;20;"},
        {"PrintInt(1); // PrintInt(2);", "1;"},
        {"PrintInt(1);// PrintInt(2);\nPrintInt(3);", "1;3;"},
        {"Print(\"a//b\"); // comment", "a//b"},
        {"Print(\"\\x41\\t\\\"\\\\\\q\");", "A\t\"\\q"},
        {"Print(\"a\" \"b\"  \"c\");", "abc"},
        {"Print(\"a\"\n\"b\");", "ab"},
        {"PrintInt(1);\rPrintInt(2);\r\n\r\nPrintInt(3)", "1;2;3;"},
        {"PrintInt(1);\tPrintInt(2)", "1;2;"},
        {"PrintInt(2 - 1);", "1;"},
        {"PrintInt(-1);", "-1;"},
        {"n = 5; PrintInt(n<=5); PrintInt(n<5);", "1;0;"},
        {"PrintInt(ON == TRUE); PrintInt(OFF == FALSE); PrintInt(TRUE + ON);", "1;1;2;"},
    };
    for (const OutputCase& c : at) {
        SCOPED_TRACE(c.zScript);
        zOutput.clear();
        Run(c.zScript);
        EXPECT_EQ(zOutput, c.zOutput);
        EXPECT_EQ(FirstError(), "");
        aErrors.clear();
    }
    // A stray character ends the text, and says so.
    zOutput.clear();
    Run("PrintInt(1); # PrintInt(2);");
    // The statement before the stray character still runs; only the rest of the text is dropped.
    EXPECT_EQ(zOutput, "1;");
    EXPECT_EQ(FirstError(), "Script file test.qsc ends early in line 1 at the character '#': the rest is skipped.");
}

TEST_F(ScriptTest, ThreeEmptyLinesMakeTheStatementLineFour) {
    Run("\n\n\nunknown;");
    EXPECT_EQ(FirstError(), "Unknown identifier 'unknown' in expression, line 4");
    aErrors.clear();
    Run("\r\n\r\n// comment\r\nn = 1;\r\nunknown;");
    EXPECT_EQ(FirstError(), "Unknown identifier 'unknown' in expression, line 5");
}

TEST_F(ScriptTest, WordsMayHoldDotsAndBeginWithThem) {
    // A point is part of a word, not an operator, so x.y is looked up as one name. A decimal
    // number has to begin with a digit, which makes .5 a name as well.
    Run("x.y = 1;");
    EXPECT_EQ(FirstError(), "Unknown identifier 'x.y' in expression, line 1");
    aErrors.clear();
    Run("PrintFloat(.5);");
    EXPECT_EQ(FirstError(), "Unknown identifier '.5' in expression, line 1");
}

TEST_F(ScriptTest, LongLineIsCutAtItsLastBlank) {
    // 3000 characters of words: read as two lines, both run.
    std::string zScript;
    while (zScript.size() < 3000) zScript += "n = n + 1; ";
    // Each statement has 11 characters and the text stops at 3003, so 273 statements are due. A
    // token split at the cut would lose one of them or raise an error.
    int32 nStatements = (int32)(zScript.size() / 11);
    Run(zScript);
    EXPECT_EQ(FirstError(), "");
    EXPECT_EQ(n, nStatements);
}

TEST_F(ScriptTest, CommentOfALongLineRunsToItsEndPastTheCut) {
    std::string zComment = "n = 1; //";
    while (zComment.size() < 3000) zComment += " n = 99;";
    Run(zComment + "\nm = 2;\nunknown;");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(FirstError(), "Unknown identifier 'unknown' in expression, line 3");
}

TEST_F(ScriptTest, LineWithoutBlankOverTheLimitIsTokenTooBig) {
    std::string zLong(2100, 'a');
    Run("n = 1;\n" + zLong + ";\nn = 2;");
    ASSERT_GE(aErrors.size(), 1u);
    EXPECT_EQ(aErrors[0].rfind("Token too big in line 2 'aaaa", 0), 0u) << aErrors[0];
    EXPECT_EQ(aErrors.back(), "An error occured in script file: test.qsc");
    // The first line has run before the long one is reached, so its effect stays although the
    // script fails.
    EXPECT_EQ(n, 1);
    // A line that starts with its only blank cannot be cut either.
    aErrors.clear();
    Run(" " + zLong);
    ASSERT_GE(aErrors.size(), 1u);
    EXPECT_EQ(aErrors[0].rfind("Token too big in line 1", 0), 0u);
}

TEST_F(ScriptTest, OperatorPriorities) {
    // Many rows would give another value if grouped otherwise: 6 & 3 ^ 1 is 2 ^ 1 = 3, whereas 6 &
    // (3 ^ 1) would be 2, and 1 << 2 + 1 is 1 << 3 = 8, not 5. Shift counts use their low five
    // bits, so 1 << 33 is 1 << 1 = 2. Division truncates toward zero, -7 / 2 giving -3, and
    // overflow wraps to INT32_MIN. A string counts as 0, so "a" == "b" is 1.
    const ValueCase at[] = {
        {"1 + 2 * 3", 7},
        {"10 - 4 - 3", 3},
        {"-2 * 3", -6},
        {"!0 == 1", 1},
        {"7 / 2", 3},
        {"-7 / 2", -3},
        {"(1 + 2) * 3", 9},
        {"5 - -2", 7},
        {"~0", -1},
        {"+4", 4},
        {"- - 4", 4},
        {"!!7", 1},
        {"1 << 2 + 1", 8},
        {"-8 >> 1", -4},
        {"1 << 33", 2},
        {"1 < 2 == 1", 1},
        {"2 > 1 != 0", 1},
        {"3 <= 3", 1},
        {"3 >= 4", 0},
        {"6 & 3 ^ 1", 3},
        {"1 | 2 ^ 3", 1},
        {"4 | 1 & 3", 5},
        {"1 || 0 && 0", 1},
        {"0 && 1 || 1", 1},
        {"2 + 3 == 5 ? 10 : 20", 10},
        {"0 ? 1 : 2 + 3", 5},
        {"1 ? 2 : 0 ? 3 : 4", 2},
        {"0 ? 2 : 0 ? 3 : 4", 4},
        {"1 ? 0 ? 5 : 6 : 7", 6},
        {"1 + 2, 5", 5},
        {"3.5", 3},
        {"-3.5", -3},
        {"\"abc\"", 0},
        {"\"a\" == \"b\"", 1},
        {"2147483647 + 1", INT32_MIN},
        {"-2147483647 - 1", INT32_MIN},
        {"(-2147483647 - 1) / -1", INT32_MIN},
        {"K * 2", 84},
        {"Add3(1, 2, 3) * 2", 12},
        {"Half(7)", 3},
        {"Str()", 0},
    };
    for (const ValueCase& c : at) EXPECT_EQ(Script_EvaluateInt(c.zExpression), c.nValue) << c.zExpression;
}

TEST_F(ScriptTest, FloatAndStringContexts) {
    EXPECT_EQ(Script_EvaluateFloat("7 / 2"), 3.5);
    // Shifts and bit operators yield 0 in a floating-point context, while comparisons and ! yield
    // 1 or 0. A fraction such as 0.5 counts as true.
    EXPECT_EQ(Script_EvaluateFloat("1 << 3"), 0.0);
    EXPECT_EQ(Script_EvaluateFloat("5 & 1"), 0.0);
    EXPECT_EQ(Script_EvaluateFloat("~1"), 0.0);
    EXPECT_EQ(Script_EvaluateFloat("1.5 < 2"), 1.0);
    EXPECT_EQ(Script_EvaluateFloat("!0.5"), 0.0);
    EXPECT_EQ(Script_EvaluateFloat("0.5 ? 1.25 : 2"), 1.25);
    EXPECT_EQ(Script_EvaluateFloat("Half(3)"), 1.5);
    EXPECT_EQ(Script_EvaluateFloat("\"x\""), 0.0);
    char zBuffer[16] = "unchanged";
    EXPECT_STREQ(Script_EvaluateString(zBuffer, sizeof(zBuffer), "\"ab\" + Str() + \"cd\""), "ababccd");
    // Twenty characters for a 16 byte buffer: 15 are kept, followed by the terminating zero.
    EXPECT_STREQ(Script_EvaluateString(zBuffer, sizeof(zBuffer), "\"0123456789\" + \"0123456789\""), "012345678901234");
    EXPECT_STREQ(Script_EvaluateString(zBuffer, sizeof(zBuffer), "(\"x\"), \"y\""), "y");
    strcpy(zBuffer, "unchanged");
    // A text that does not parse leaves the buffer as it was. One that parses but has no string
    // value, such as the 1 below, writes a single blank and reports an error.
    EXPECT_STREQ(Script_EvaluateString(zBuffer, sizeof(zBuffer), "+"), "unchanged");
    aErrors.clear();
    EXPECT_STREQ(Script_EvaluateString(zBuffer, sizeof(zBuffer), "1"), " ");
    EXPECT_EQ(FirstError(), "Numeric member in string expression. Line 1.");
    EXPECT_STREQ(Script_EvaluateString(zBuffer, sizeof(zBuffer), "\"a\" - \"b\""), " ");
    EXPECT_EQ(aErrors.back(), "Syntax error in string expression, line 1");
    EXPECT_STREQ(Script_EvaluateString(zBuffer, sizeof(zBuffer), "1 ? \"a\" : \"b\""), " ");
    EXPECT_EQ(aErrors.back(), "Syntax error in string expression, line 1");
    // The evaluators leave the error flag down even after the errors above, so it is not carried
    // into a later script.
    EXPECT_FALSE(Script_GetErrorFlag());
}

TEST_F(ScriptTest, StatementForms) {
    // An else belongs to the nearest if: after if (1) if (0) the else branch prints 2, but with if
    // (0) in front neither branch runs. A trailing comma adds no argument, so Args(1,) is 1. An
    // assignment is an expression, which lets n = m = 5 set both.
    const OutputCase at[] = {
        {"if (1) PrintInt(1); PrintInt(2);", "1;2;"},
        {"if (0) PrintInt(1); PrintInt(2);", "2;"},
        {"if (0) PrintInt(1); else PrintInt(2);", "2;"},
        {"n = 2; if (n == 1) PrintInt(1); else if (n == 2) PrintInt(2); else PrintInt(3);", "2;"},
        {"n = 5; if (n == 1) PrintInt(1); else if (n == 2) PrintInt(2); else PrintInt(3);", "3;"},
        {"n = 3; if (n == 1) PrintInt(1); else if (n == 2) PrintInt(2); else if (n == 3) PrintInt(3);", "3;"},
        {"if (1) if (0) PrintInt(1); else PrintInt(2);", "2;"},
        {"if (0) if (1) PrintInt(1); else PrintInt(2);", ""},
        {"{ PrintInt(1); { PrintInt(2); } PrintInt(3); }", "1;2;3;"},
        {"n = 3; while (n > 0) n = n - 1; PrintInt(n);", "0;"},
        {"n = 0; while (n < 3) { PrintInt(n); n = n + 1; }", "0;1;2;"},
        {"n = 5, m = n + 1; PrintInt(m);", "6;"},
        {"n = m = 5; PrintInt(n); PrintInt(m);", "5;5;"},
        {"n = 0 ? 1 : 2; PrintInt(n);", "2;"},
        {"\"if\" (1) PrintInt(9);", "9;"},  // keywords are recognised by their text
        {"PrintInt(1)", "1;"},                // the last expression needs no terminator
        {"PrintInt(Args()); PrintInt(Args(1,)); PrintInt(Args(1, 2, 3));", "0;1;3;"},
        {"PrintInt(Line(\n1));", "2;"},
    };
    for (const OutputCase& c : at) {
        SCOPED_TRACE(c.zScript);
        zOutput.clear();
        aErrors.clear();
        // The rows share these variables, so each starts from 0 and cannot lean on what an earlier
        // one stored.
        n = m = 0;
        Run(c.zScript);
        EXPECT_EQ(zOutput, c.zOutput);
        EXPECT_EQ(FirstError(), "");
    }
}

TEST_F(ScriptTest, BlockWhoseLastStatementLacksSemicolonSwallowsTheBrace) {
    // The "}" ends the expression statement, so the block goes on to the end of the text.
    Run("{ PrintInt(1) } PrintInt(2);");
    // Even the complete PrintInt(1) prints nothing, because a block is parsed to its end before
    // its first statement runs.
    EXPECT_EQ(zOutput, "");
    EXPECT_EQ(FirstError(), "Unexpected end of file.");
}

TEST_F(ScriptTest, ErrorMessages) {
    const ErrorCase at[] = {
        {"n = 1 2;", "Syntax error in line 1: 'n = 1 2;'."},
        {"Print(\"a\" 1);", "Syntax error in line 1: 'Print(\"a\" 1);'."},
        {"n = (1)(2);", "Syntax error in line 1: 'n = (1)(2);'."},
        {"n = 1 +;", "Syntax error in line 1, 'n = 1 +;'. Syntax error in expression."},
        {"n = * 2;", "Syntax error in line 1, 'n = * 2;'. Binary operator requires lvalue."},
        {"n = ? 1 : 2;", "Syntax error in line 1: 'n = ? 1 : 2;'. Expected operand."},
        {"n = 1 : 2;", "Syntax error in line 1: 'n = 1 : 2;'"},
        {"PrintInt(1 2);", "Syntax error in line 1: 'PrintInt(1 2);'."},
        {"PrintInt(1;", "Syntax error in line 1: 'PrintInt(1;'"},
        {"n = (1 + 2;", "Expected ')' in line 1: 'n = (1 + 2;'"},
        {"n = 1 ? 2;", "Expected ':' in line 1: 'n = 1 ? 2;'"},
        {"n = (1 + 2", "Unexpected end of file in line 1: 'n = (1 + 2'"},
        {"n = 1 ? 2", "Unexpected end of file in line 1: 'n = 1 ? 2'"},
        {"n = ((1)", "Unexpected end of file in line 1: 'n = ((1)'"},
        {"n = (2 + Add3(1, 2, 3)", "Unexpected end of file in line 1: 'n = (2 + Add3(1, 2, 3)'"},
        {"n = 1 ? (2)", "Unexpected end of file in line 1: 'n = 1 ? (2)'"},
        {"PrintInt(1,", "Parse error (missing \" ?) in line 1: 'PrintInt(1,'"},
        {"PrintInt(\"abc);", "Parse error (missing \" ?) in line 1: 'PrintInt(\"abc);'"},
        {"{ n = 1;", "Unexpected end of file."},
        {"if (1)", "Unexpected end of file."},
        {"n = 1; }", "Unexpected '}' in line 1"},
        {"n = 1;\nelse n = 2;", "'else' without matching 'if' in line 2"},
        {"do n = 1;", "Syntax error in line 1"},
        {"\n for (n);", "Syntax error in line 2"},
        {"n = 1 +\n;", "Syntax error in line 2, ';'. Syntax error in expression."},
        {"nothing = 1;", "Unknown identifier 'nothing' in expression, line 1"},
        {"Print(1);", "Numeric member in string expression. Line 1."},
        {"Print(\"a\" * \"b\");", "Syntax error in string expression, line 1"},
        {"K = 1;", "Expression: Cannot assign to constant, line 1"},
        {"Count = 1;", "Syntax error in assignment, line 1"},
        {"\n\n1 = 2;", "Internal script error. Invalid assignment, line 3"},
        {"n + m = 2;", "Internal script error. Invalid assignment, line 1"},
    };
    for (const ErrorCase& c : at) {
        SCOPED_TRACE(c.zScript);
        aErrors.clear();
        Run(c.zScript);
        EXPECT_EQ(FirstError(), c.zError);
        // Every error ends the script with the closing report.
        ASSERT_FALSE(aErrors.empty());
        EXPECT_EQ(aErrors.back(), "An error occured in script file: test.qsc");
        // The flag is down again once the script has ended, so the next row starts without a
        // pending error.
        EXPECT_FALSE(Script_GetErrorFlag());
    }
}

TEST_F(ScriptTest, FailedExpressionStatementAfterAnErrorSaysAborting) {
    Run("n = 1 +;");
    // In order these are the syntax error, the abort notice and the closing report.
    ASSERT_EQ(aErrors.size(), 3u);
    EXPECT_EQ(aErrors[1], "Script error: Aborting.\n");
}

TEST_F(ScriptTest, LoneSemicolonEndsTheScriptWithoutAMessageOfItsOwn) {
    Run("n = 1; ; n = 2;");
    EXPECT_EQ(n, 1);
    // A statement that fails without having reported an error brings no abort notice either, so
    // the closing report stands alone.
    EXPECT_EQ(aErrors, std::vector<std::string>{"An error occured in script file: test.qsc"});
}

TEST_F(ScriptTest, TooManyArgumentsToFunction) {
    std::string zScript = "Args(";
    for (int i = 0; i < 8191; i++) zScript += "1,\n";
    Run(zScript + ");");
    EXPECT_EQ(FirstError(), "");
    aErrors.clear();
    Run(zScript + "1);");
    EXPECT_EQ(FirstError().rfind("Too many arguments to function in line 8192", 0), 0u) << FirstError();
}

TEST_F(ScriptTest, NestingTooDeepIsAScriptErrorNotACrash) {
    std::string zOpen, zClose;
    for (int i = 0; i < 5000; i++) zOpen += "(\n", zClose += ")\n";
    Run("n = " + zOpen + "1" + zClose + ";");
    EXPECT_EQ(FirstError().rfind("Expression nested too deeply in line 129", 0), 0u) << FirstError();
    aErrors.clear();
    std::string zBlocks;
    for (int i = 0; i < 5000; i++) zBlocks += "{\n";
    Run(zBlocks);
    EXPECT_EQ(FirstError().rfind("Statements nested too deeply in line", 0), 0u) << FirstError();
    aErrors.clear();
    std::string zChain = "n = 1";
    // A chain of additions opens no parenthesis, so the nesting limit above does not catch it; it
    // has a limit with a message of its own.
    for (int i = 0; i < 20000; i++) zChain += " +\n1";
    Run(zChain + ";");
    EXPECT_EQ(FirstError().rfind("Expression too complex in line", 0), 0u) << FirstError();
    // A statement is parsed whole before it runs, so the refused ones have stored nothing.
    EXPECT_EQ(n, 0);
}

TEST_F(ScriptTest, VariablesOfEachWidthAndType) {
    // Integers too big for their variable lose the high bits: 70000 - 65536 = 4464 and 300 - 256 =
    // 44. No error is raised, and a string too long is cut just as quietly.
    Run("n = -70000; s16 = 70000; c8 = 300; d = 2.75; str = \"0123456789\";");
    EXPECT_EQ(FirstError(), "");
    EXPECT_EQ(n, -70000);
    EXPECT_EQ(s16, 4464);  // the low 16 bits
    EXPECT_EQ(c8, 44);     // the low byte
    EXPECT_EQ(d, 2.75);
    EXPECT_STREQ(str, "0123456");  // buffer size minus one
    // 200 reads back as 200 - 256 = -56, as the stored byte is signed. The target decides the
    // arithmetic: -7 / 2 assigned to d is computed as -3.5, while the 2.75 in d becomes 2 when
    // assigned to n.
    Run("c8 = 200; PrintInt(c8); n = d; PrintInt(n); d = -7 / 2; PrintFloat(d); str = Str() + \"x\"; Print(str);");
    EXPECT_EQ(zOutput, "-56;2;-3.5;abcx");
    EXPECT_EQ(c8, -56);
    // Interpreted, the value of an assignment is the right side again, not the value as stored.
    zOutput.clear();
    Run("PrintInt(c8 = 300);");
    EXPECT_EQ(zOutput, "300;");
}

TEST_F(ScriptTest, NativeArgumentsInEachType) {
    // The native decides in which type an argument is read: Add3 gets 1, then 2 from 2.9 and 0
    // from the string, together 3.
    Run("PrintInt(Add3(1, 2.9, \"7\")); PrintFloat(2); PrintFloat(\"x\"); Print(Str(), \"-\", str);");
    EXPECT_EQ(zOutput, "3;2;0;abc-");
    EXPECT_EQ(FirstError(), "");
    zOutput.clear();
    Run("Print(1.5);");
    // A number where text is wanted prints as a single blank, besides raising the error.
    EXPECT_EQ(zOutput, " ");
    EXPECT_EQ(FirstError(), "Numeric member in string expression. Line 1.");
}

TEST_F(ScriptTest, MissingArgumentIsAScriptError) {
    Run("PrintInt(Add3(1, 2)); n = 5;");
    EXPECT_EQ(FirstError(), "Missing argument 3 in a call of a native function (2 given).");
    // The missing argument counts as 0, so 1 + 2 + 0 = 3 is still printed.
    EXPECT_EQ(zOutput, "3;");  // the statement ends, the script stops after it
    EXPECT_EQ(n, 0);
    aErrors.clear();
    Run("n = Half;");  // a native named without parentheses has no arguments
    EXPECT_EQ(FirstError(), "Missing argument 1 in a call of a native function (0 given).");
}

TEST_F(ScriptTest, InterpretedQuirks) {
    // The right side of an assignment is evaluated twice.
    Run("n = Count();");
    // This matters for natives with side effects: assigning their result makes them act twice.
    EXPECT_EQ(nCount, 2);
    EXPECT_EQ(n, 1);
    // Short circuit.
    nCount = 0;
    Run("n = 0 && Count(); m = 1 || Count();");
    // Even with the doubled evaluation the counter stays at 0, since the left side settles both
    // results.
    EXPECT_EQ(nCount, 0);
    EXPECT_EQ(m, 1);
    // Two strings compare equal as integers.
    Run("n = \"a\" == \"b\";");
    EXPECT_EQ(n, 1);
    // Division by zero gives 0 and sets the error flag without a message: the script ends.
    n = 9;
    aErrors.clear();
    Run("n = 7 / 0; n = 3;");
    // n went from 9 to 0, so the result of the failed division was still stored, and the script
    // ended before n = 3.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(aErrors, std::vector<std::string>{"An error occured in script file: test.qsc"});
}

namespace {

// At file scope because the native cannot reach a test's locals and the registered symbol keeps
// this address.
int32 g_nLate;

ScriptValue* RegisterLate(ScriptValue* ptResult, void*, ScriptArgList*) {
    Script_RegisterIntVariable("late", &g_nLate);
    return ScriptValue_SetInt(ptResult, 0);
}

// Removes only the name; the variable behind it keeps its value, which the test goes on reading
// directly.
ScriptValue* UnregisterN(ScriptValue* ptResult, void*, ScriptArgList*) {
    Script_UnregisterSymbol("n");
    return ScriptValue_SetInt(ptResult, 0);
}

}  // namespace

TEST_F(ScriptTest, NamesRegisteredAfterParsingAndRemovedSince) {
    Script_RegisterFunction("RegisterLate", RegisterLate, nullptr, 0);
    Script_RegisterFunction("UnregisterN", UnregisterN, nullptr, 0);
    // The whole block is parsed before it runs.
    Run("{ RegisterLate(); late = 7; n = 1; UnregisterN(); n = 2; }");
    // late is still unknown when the block is parsed, and n is gone when its second assignment
    // runs. Names are therefore resolved during the run: the first write succeeds, and the second
    // is an error that leaves n at 1.
    EXPECT_EQ(g_nLate, 7);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(FirstError(), "Unknown identifier 'n' in expression, line 1");
    // Registered again: found again.
    Script_RegisterIntVariable("n", &m);
    aErrors.clear();
    Run("n = 4;");
    EXPECT_EQ(m, 4);
    EXPECT_EQ(FirstError(), "");
    Script_UnregisterSymbol("late");
    Script_UnregisterSymbol("RegisterLate");
    Script_UnregisterSymbol("UnregisterN");
    // Parsed scripts hold references to symbols; 0 means that all were given back, also by the
    // script that failed.
    EXPECT_EQ(Symbol_GetReferenceCount(), 0);
}

namespace {

// The 5 returned here is the value that must not reach the removed variable.
ScriptValue* RemoveVictim(ScriptValue* ptResult, void*, ScriptArgList*) {
    Script_UnregisterSymbol("victim");
    return ScriptValue_SetInt(ptResult, 5);
}

}  // namespace

TEST_F(ScriptTest, NativeThatRemovesTheAssignedVariableLeavesItUntouched) {
    // The variable of an object that the right side deletes: nothing is written to it afterwards.
    Script_RegisterFunction("RemoveVictim", RemoveVictim, nullptr, 0);
    int32 nVictim = 1;
    double vVictim = 1.0;
    char zVictim[8] = "old";
    // One pass each for an integer, a double and a string target. The native itself unregisters
    // the name, so the next pass can register victim again.
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        if (i == 0) Script_RegisterDynamicIntVariable("victim", &nVictim);
        if (i == 1) Script_RegisterDynamicDoubleVariable("victim", &vVictim);
        if (i == 2) Script_RegisterDynamicStringVariable("victim", zVictim, sizeof(zVictim));
        aErrors.clear();
        n = 0;
        Run("\nvictim = RemoveVictim(); n = 1;");
        EXPECT_EQ(FirstError(), "Unknown identifier 'victim' in expression, line 2");
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(nVictim, 1);
    EXPECT_EQ(vVictim, 1.0);
    EXPECT_STREQ(zVictim, "old");
    Script_UnregisterSymbol("RemoveVictim");
    EXPECT_EQ(Symbol_GetReferenceCount(), 0);
}

TEST_F(ScriptTest, BreakScriptStopsBetweenTopLevelStatementsOnlyWhenEnabled) {
    // While breaking is not enabled the request has no effect, and n reaches 2.
    Run("n = 1; BreakScript(); n = 2;");
    EXPECT_EQ(n, 2);
    Script_EnableBreak(1);
    Run("n = 1; BreakScript(); n = 2;");
    EXPECT_EQ(n, 1);
    Run("{ n = 3; BreakScript(); n = 4; } n = 5;");
    EXPECT_EQ(n, 4);  // the block runs to its end
    // The request does not outlive the script that made it.
    EXPECT_FALSE(Script_IsBreakRequested());
    // The setting stays on from one Run to the next, as the two runs above rely on, so it is
    // switched off again here.
    Script_EnableBreak(0);
}

TEST_F(ScriptTest, WarningLevelNativeAndLevelZero) {
    Run("_Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS); n = 1; nothing; n = 2;");
    // A level set by a script remains in force after the script has ended.
    EXPECT_EQ(Script_GetWarningLevel(), 0);
    EXPECT_EQ(n, 1);  // the error still ends the script
    // Level 0 suppresses the closing report as well, so the value left in n is the only trace of
    // the error.
    EXPECT_TRUE(aErrors.empty());
    EXPECT_FALSE(Script_GetErrorFlag());
    Run("_Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_HIGH);");
    EXPECT_EQ(Script_GetWarningLevel(), 2);
}

TEST_F(ScriptTest, EveryPathFreesWhatItAllocated) {
    // The broken texts stop inside argument lists, conditionals, strings and blocks, where
    // half-built parts have to be released.
    const char* const azScript[] = {
        "n = 1 + 2 * 3; str = \"a\" \"b\" + Str(); if (n) m = 1; else if (m) n = 2; else { n = 3; }",
        "while (n < 3) { n = n + 1; PrintInt(Add3(n, 1, 2)); }",
        "n = (1 + ;", "{ n = 1;", "if (1) n = 2; else", "PrintInt(1,", "Print(\"abc", "n = 1 ? 2;",
        "n = 1 ? (2 : 3);", "do x;", "else x;", "}", "n = Add3(1,, 2);", "n = 1 2 3;", "a.b.c = 4;",
        "K = 1; Count = 2; 1 = 3;", "n = 7 / 0;", "Print(1);", "if (1) { if (0) n = 1; else { n = Add3(1 }",
    };
    Run("n = 0;");  // the first name reference allocates the reference pool's block for good
    int32 nBefore = Mem_GetLiveBlockCount();
    for (const char* z : azScript) {
        Run(z);
        std::string zAssembly;
        // The compiler gets the same text, since its path after an error has to free everything
        // too.
        ScriptCompiler_CompileText(z, (int32)strlen(z), &zAssembly, "test.qsc");
        // Checked after each script, so that a leak is reported with the text that caused it.
        EXPECT_EQ(Mem_GetLiveBlockCount(), nBefore) << z;
    }
    EXPECT_EQ(Mem_GetLiveBlockCount(), nBefore);
    EXPECT_EQ(Symbol_GetReferenceCount(), 0);
}
