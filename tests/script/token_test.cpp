// The input stream and the tokenizer: classes, codes, values and texts of tokens, push-back, line
// counting, and sources in UTF-16, UTF-8 and the code page.
#include <string>
#include <vector>

#include "script/token.h"
#include "scripttest.h"

namespace {

// A copy of one token that stays valid after the tokenizer has moved on and its buffer is gone.
// nValue and vValue are zero unless the class is integer or float respectively, so a test never
// compares a stale number.
struct ReadToken {
    int32 eClass;
    int32 eOperator;
    std::string zText;
    int32 nValue;
    double vValue;
};

class TokenTest : public ScriptTest {
protected:
    // Every token of a source, and the line of each.
    std::vector<ReadToken> Tokens(const std::string& zSource, std::vector<int32>* panLine = nullptr) {
        InputStream tStream;
        ParseContext tContext;
        char zToken[64];
        InputStream_New(&tStream, zSource.data(), (int32)zSource.size());
        Token_Init(&tContext, &tStream, zToken, sizeof(zToken));
        std::vector<ReadToken> a;
        // The loop ends both at the end of the text and at a token that cannot be formed, so the
        // number of tokens shows how far reading got.
        while (Token_Next(&tContext, &tContext.tToken)) {
            const Token& t = tContext.tToken;
            a.push_back({t.eClass, t.eOperator, t.zToken, t.eClass == QSCRIPT_TOKENCLASS_INTEGER ? t.nValue : 0,
                         t.eClass == QSCRIPT_TOKENCLASS_FLOAT ? t.vValue : 0.0});
            // Asked right after the token is read, before the next one can move the line on.
            if (panLine) panLine->push_back(Token_GetLine(&tContext));
        }
        Token_Exit(&tContext);
        InputStream_Free(&tStream);
        return a;
    }
};

}  // namespace

TEST_F(TokenTest, OperatorClassesAndCodes) {
    struct Case {
        const char* zText;
        int32 eClass;
        int32 eOperator;
    };
    // Text, expected class and expected operator code. The codes are written as numbers, so
    // renumbering the constants makes this test fail.
    const Case at[] = {
        {"+", 1, 1},   {"-", 1, 2},   {"*", 1, 5},   {"/", 1, 6},   {"|", 1, 8},   {"^", 1, 9},   {"&", 1, 10},
        {"<<", 1, 11}, {">>", 1, 12}, {"~", 2, 13},  {"==", 1, 14}, {"!=", 1, 15}, {"<", 1, 16},  {">", 1, 17},
        {"<=", 1, 18}, {">=", 1, 19}, {"!", 2, 20},  {"(", 1, 21},  {")", 0, 22},  {";", 0, 23},  {",", 1, 24},
        {"=", 1, 25},  {"||", 1, 27}, {"&&", 1, 28}, {"?", 3, 29},  {":", 3, 30},  {"{", 0, 31},  {"}", 0, 32},
    };
    for (const Case& c : at) {
        std::vector<ReadToken> a = Tokens(c.zText);
        // A two-character operator must come out whole: "<<" is one token, not two "<".
        ASSERT_EQ(a.size(), 1u) << c.zText;
        EXPECT_EQ(a[0].eClass, c.eClass) << c.zText;
        EXPECT_EQ(a[0].eOperator, c.eOperator) << c.zText;
        EXPECT_EQ(a[0].zText, c.zText);
    }
}

TEST_F(TokenTest, NumbersWordsAndLiterals) {
    // Eleven tokens from ten words, since "12abc" splits into 12 and abc. The three hexadecimal
    // spellings all give 1 * 16 + 15 = 31, and 1e3 is a float though it has no point.
    std::vector<ReadToken> a = Tokens("0x1F $1f 0X1F 1e3 1.5 1. .5 x.y_2 \"\\x41\" 12abc");
    ASSERT_EQ(a.size(), 11u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(a[i].eClass, QSCRIPT_TOKENCLASS_INTEGER);
        EXPECT_EQ(a[i].nValue, 31);
    }
    EXPECT_EQ(a[3].eClass, QSCRIPT_TOKENCLASS_FLOAT);
    EXPECT_EQ(a[3].vValue, 1000.0);
    EXPECT_EQ(a[4].vValue, 1.5);
    EXPECT_EQ(a[5].eClass, QSCRIPT_TOKENCLASS_FLOAT);
    EXPECT_EQ(a[5].vValue, 1.0);
    EXPECT_EQ(a[6].eClass, QSCRIPT_TOKENCLASS_WORD);
    // A leading point starts a word, not a number, whereas "1." above is a float.
    EXPECT_EQ(a[6].zText, ".5");
    EXPECT_EQ(a[7].zText, "x.y_2");
    EXPECT_EQ(a[8].eClass, QSCRIPT_TOKENCLASS_STRING);
    EXPECT_EQ(a[8].zText, "A");
    EXPECT_EQ(a[9].nValue, 12);
    EXPECT_EQ(a[10].zText, "abc");
}

TEST_F(TokenTest, ComparisonsSplitIntoThreeTokens) {
    std::vector<ReadToken> a = Tokens("a<=b a<b");
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[1].eOperator, QSCRIPT_TOKEN_LE);
    EXPECT_EQ(a[4].eOperator, QSCRIPT_TOKEN_LT);
}

TEST_F(TokenTest, CommentsEndLinesOutsideLiterals) {
    // The slashes inside the quotes belong to the literals, and the escaped quote in the last line
    // does not close its literal, so the c after it is still read.
    std::vector<ReadToken> a = Tokens("a//b\n\"x//y\" // z\n\"q\\\"//\" c");
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].zText, "a");
    EXPECT_EQ(a[1].zText, "x//y");
    EXPECT_EQ(a[2].zText, "q\"//");
    EXPECT_EQ(a[3].zText, "c");
}

TEST_F(TokenTest, TokensThatCannotBeFormedEndTheText) {
    // Each source opens with a valid "a", so a count of 1 means that reading stopped right after
    // it; in the first, b is never reached.
    for (const char* z : {"a # b", "a \"open", "a [1]", "a %", "a \\"}) {
        EXPECT_EQ(Tokens(z).size(), 1u) << z;
    }
    // A word longer than the 64-byte token buffer of this test ends the text too.
    EXPECT_EQ(Tokens("a " + std::string(80, 'w')).size(), 1u);
}

TEST_F(TokenTest, LinesCountLineFeedsOnly) {
    std::vector<int32> anLine;
    // The length 11 takes in the literal's own terminator, so with the one added below two zero
    // bytes lie between d and e. They part the two tokens without ending the text, and neither
    // they nor the lone carriage return add a line.
    std::string z("a\n\n\nb\r\nc\rd", 11);
    z += '\0';
    z += "e\n";
    Tokens(z, &anLine);
    EXPECT_EQ(anLine, (std::vector<int32>{1, 4, 5, 5, 5}));
}

TEST_F(TokenTest, PushedBackTokenComesBackAlike) {
    std::string zSource = "12.5 \"t\" b";
    InputStream tStream;
    ParseContext tContext;
    char zToken[64];
    InputStream_New(&tStream, zSource.data(), (int32)zSource.size());
    Token_Init(&tContext, &tStream, zToken, sizeof(zToken));
    ASSERT_TRUE(Token_Next(&tContext, &tContext.tToken));
    Token_PushBack(&tContext);
    ASSERT_TRUE(Token_Next(&tContext, &tContext.tToken));
    // Pushed back a second time, to show that a token which has itself come back keeps its class,
    // value and text.
    Token_PushBack(&tContext);
    ASSERT_TRUE(Token_Next(&tContext, &tContext.tToken));
    EXPECT_EQ(tContext.tToken.eClass, QSCRIPT_TOKENCLASS_FLOAT);
    EXPECT_EQ(tContext.tToken.vValue, 12.5);
    EXPECT_STREQ(tContext.tToken.zToken, "12.5");
    ASSERT_TRUE(Token_Next(&tContext, &tContext.tToken));
    EXPECT_EQ(tContext.tToken.eClass, QSCRIPT_TOKENCLASS_STRING);
    EXPECT_STREQ(tContext.tToken.zToken, "t");
    Token_PushBack(&tContext);  // left over: freed by Token_Exit
    Token_Exit(&tContext);
    InputStream_Free(&tStream);
}

TEST_F(ScriptTest, SourcesInEveryEncodingRun) {
    // "str = "é";" in UTF-16 with either mark, UTF-8 with a mark, and the code page.
    const std::u16string zText = u"str = \"\u00e9\u20ac\";";
    std::string zLittle = "\xFF\xFE", zBig = "\xFE\xFF";
    for (char16_t c : zText) {
        // Low byte first here, high byte first below: U+20AC becomes AC 20 in zLittle and 20 AC in
        // zBig.
        zLittle += (char)(c & 0xFF), zLittle += (char)(c >> 8);
        zBig += (char)(c >> 8), zBig += (char)(c & 0xFF);
    }
    const std::string zUtf8 = "str = \"\xC3\xA9\xE2\x82\xAC\";";
    for (const std::string& zSource : {zLittle, zBig, "\xEF\xBB\xBF" + zUtf8, std::string("str = \"\xE9\x80\";")}) {
        // Cleared so that a run which assigns nothing cannot pass on the previous run's text.
        memset(str, 0, sizeof(str));
        Run(zSource);
        EXPECT_EQ(FirstError(), "");
        // The opening part, str = ", takes 7 bytes, and the two characters take 2 + 3 = 5 in
        // UTF-8. Whatever the source's encoding, the variable ends up holding those five bytes,
        // which fit its 8 with the terminator.
        EXPECT_STREQ(str, zUtf8.substr(7, 5).c_str());
    }
    // A UTF-16 source with an odd last byte loses only that byte.
    Run(zLittle + "x");
    EXPECT_EQ(FirstError(), "");
}
