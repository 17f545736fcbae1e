/*
 * Pins down the text helpers by inputs and expected results: splitting a line, reading one token,
 * converting numbers, changing text in place and comparing. String_Tokenize needs writable text
 * and remembers its place between calls, so a text is handed over once and continued with null.
 * String_ParseToken leaves its input alone, copies the token into a buffer of given size and hands
 * back the position to go on from.
 */
#include "base/qstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Collects the tokens up to the first null. The text is copied because the tokenizer needs it
// writable, and the copy must outlive the loop, as the null calls go on reading it.
static std::vector<std::string> Tokenize(std::string zText, const char* zSeparators) {
    std::vector<std::string> azTokens;
    std::vector<char> acText(zText.begin(), zText.end());
    acText.push_back(0);
    for (char* zToken = String_Tokenize(acText.data(), zSeparators); zToken; zToken = String_Tokenize(nullptr, zSeparators)) {
        azTokens.push_back(zToken);
    }
    return azTokens;
}

TEST(String, TokenizeKeepsQuotedSeparatorsAndSkipsOneRunPerList) {
    struct Case {
        const char* zText;
        const char* zSeparators;
        std::vector<std::string> azTokens;
    };
    // A separator ends the token, then one pass skips more. In "a   b" the first space ends "a",
    // the pass skips the second and the third ends an empty token. In "a \n\tb" the pass looks for
    // a tab before it gets to the newline, so the tab is left to end an empty token.
    const Case atCases[] = {
        {"a b c", " ", {"a", "b", "c"}},
        {"say \"hello world\" now", " ", {"say", "\"hello world\"", "now"}},
        {"a\"b c\"d e", " ", {"a\"b c\"d", "e"}},
        // One pass over the list skips at most one of each listed separator, in list order.
        {"a  b", " ", {"a", "b"}},
        {"a   b", " ", {"a", "", "b"}},
        {"a \r\t\nb", " \r\t\n", {"a", "b"}},
        {"a \n\tb", " \r\t\n", {"a", "", "b"}},
        {"a b ", " ", {"a", "b"}},
        {" a", " ", {"", "a"}},
        {"", " ", {}},
        {"\"open quote never closes", " ", {"\"open quote never closes"}},
        {"x,y;z", ",;", {"x", "y", "z"}},
    };
    for (const Case& tCase : atCases) {
        EXPECT_EQ(Tokenize(tCase.zText, tCase.zSeparators), tCase.azTokens) << "'" << tCase.zText << "'";
    }
    // Used up, null goes on giving null.
    char zText[] = "x";
    EXPECT_STREQ(String_Tokenize(zText, " "), "x");
    EXPECT_EQ(String_Tokenize(nullptr, " "), nullptr);
    EXPECT_EQ(String_Tokenize(nullptr, " "), nullptr);
}

// One String_ParseToken call and its outcome. On failure the token is empty and nNext is where the
// refused token starts, behind leading white space: "  (a)" gives 2.
struct TokenCase {
    const char* zInput;
    int isStripQuotes;
    int nResult;
    const char* zToken;
    size_t nNext;  // offset of *pzNext in zInput
};

static void CheckTokens(const TokenCase* atCases, size_t nCases, size_t nBufferSize) {
    for (size_t i = 0; i < nCases; i++) {
        const TokenCase& tCase = atCases[i];
        std::vector<char> acToken(nBufferSize + 1, '#');  // one guard byte behind the buffer
        const char* pcNext = nullptr;
        int nResult = String_ParseToken(tCase.zInput, &pcNext, acToken.data(), nBufferSize, tCase.isStripQuotes);
        EXPECT_EQ(nResult, tCase.nResult) << "'" << tCase.zInput << "'";
        // A buffer of size 0 has no room even for the end zero, so there is no token to compare;
        // the guard is then the first byte.
        if (nBufferSize) {
            EXPECT_STREQ(acToken.data(), tCase.zToken) << "'" << tCase.zInput << "'";
        }
        EXPECT_EQ((size_t)(pcNext - tCase.zInput), tCase.nNext) << "'" << tCase.zInput << "'";
        EXPECT_EQ(acToken[nBufferSize], '#') << "'" << tCase.zInput << "' wrote past its buffer";
    }
}

TEST(String, ParseTokenReadsStringsNumbersAndNames) {
    // Escapes are decoded when the quotes are stripped and left as written otherwise. \x41 gives
    // A, while \x4 before the closing quote just loses its backslash. An exponent needs digits:
    // "12e" gives 12 and leaves the e.
    const TokenCase atCases[] = {
        {"  \"a\\tb\"", 1, 1, "a\tb", 8},
        {"\"a\\tb\" rest", 0, 1, "\"a\\tb\"", 6},
        {"\"x\\x41\\X4a\\b\\n\\r\\q\\\\\\\"\"", 1, 1, "xAJ\b\n\rq\\\"", 23},
        {"\"\\x4\"", 1, 1, "x4", 5},
        {"\"say \\\"hi\\\"\" x", 0, 1, "\"say \\\"hi\\\"\"", 12},
        {"\"unterminated", 1, 0, "", 0},
        {"\"ends in escape\\", 0, 0, "", 0},
        {"12.5e+3x", 1, 1, "12.5e+3", 7},
        {"12e", 1, 1, "12", 2},
        {"1.2.3e-", 1, 1, "1.2.3", 5},
        {"7E5.5", 1, 1, "7E5", 3},
        {"0x1Fg", 1, 1, "0x1F", 4},
        {"$ff;", 1, 1, "$ff", 3},
        {"$", 1, 1, "$", 1},
        {"\t\r\nfoo.bar_2(", 1, 1, "foo.bar_2", 12},
        {"_x9 y", 1, 1, "_x9", 3},
        {".5", 1, 1, ".5", 2},
        {"  (a)", 1, 0, "", 2},
        {"#", 1, 0, "", 0},
        {"   ", 1, 0, "", 3},
        {"\xE4t", 1, 0, "", 0},
    };
    CheckTokens(atCases, sizeof(atCases) / sizeof(atCases[0]), 64);
}

TEST(String, ParseTokenRefusesWhatDoesNotFit) {
    // The size includes the end zero: four bytes hold abc but not abcd, and the quoted abc fits
    // only without its quotes.
    const TokenCase atFour[] = {
        {"abc", 1, 1, "abc", 3},
        {"abcd", 1, 0, "", 0},
        {"\"abc\"", 1, 1, "abc", 5},
        {"\"abc\"", 0, 0, "", 0},
        {" 12345", 1, 0, "", 1},
    };
    CheckTokens(atFour, sizeof(atFour) / sizeof(atFour[0]), 4);
    const TokenCase atEmpty[] = {{"  abc", 1, 0, "", 2}};
    CheckTokens(atEmpty, 1, 0);
    // The next position is optional.
    char zToken[8];
    EXPECT_EQ(String_ParseToken("word", nullptr, zToken, sizeof(zToken), 1), 1);
    EXPECT_STREQ(zToken, "word");
}

TEST(String, ToIntReadsHexFormsAndWrapsTo32Bits) {
    struct Case {
        const char* zText;
        int32 nValue;
    };
    // A hexadecimal letter counts as its low four bits plus 9: G is 0x47, so $1G is 16 + 7 + 9 =
    // 32. A ninth digit pushes the first one out of the 32 bits, and 4294967297 is 2^32 + 1, which
    // leaves 1.
    const Case atCases[] = {
        {"$1F", 31},
        {"0x1f", 31},
        {"0X1F", 31},
        {"31", 31},
        {"$10", 16},
        {"0x10", 16},
        {"16", 16},
        {"-12", -12},
        {"+7", 7},
        {"  42abc", 42},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"$", 0},
        {"$FFFFFFFF", -1},
        {"$123456789", 0x23456789},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MIN},
        {"4294967297", 1},
        {"-2147483648", INT32_MIN},
        // Hexadecimal scanning never stops: every character adds its low bits.
        {"$1G", 0x10 + ('G' & 15) + 9},
        {"0x1 ", 0x10},
    };
    for (const Case& tCase : atCases) EXPECT_EQ(String_ToInt(tCase.zText), tCase.nValue) << "'" << tCase.zText << "'";
}

TEST(String, ToFloatIsTheStandardConversion) {
    EXPECT_DOUBLE_EQ(String_ToFloat("12.5e+3"), 12500.0);
    EXPECT_DOUBLE_EQ(String_ToFloat("-0.25xyz"), -0.25);
    EXPECT_DOUBLE_EQ(String_ToFloat("7"), 7.0);
    EXPECT_DOUBLE_EQ(String_ToFloat("abc"), 0.0);
    EXPECT_TRUE(std::isinf(String_ToFloat("1e999")));
}

TEST(String, ToUpperAndReplaceChangeInPlace) {
    char zText[] = "abc-XYZ_\xe4z09";
    String_ToUpper(zText);
    EXPECT_STREQ(zText, "ABC-XYZ_\xe4Z09");
    char zPath[] = "a\\b\\c/d";
    EXPECT_EQ(String_ReplaceChar(zPath, '\\', '/'), 2);
    EXPECT_STREQ(zPath, "a/b/c/d");
    EXPECT_EQ(String_ReplaceChar(zPath, 'q', 'r'), 0);
}

// Reduces a comparison result to -1, 0 or 1, so that the test does not depend on its size.
static int Sign(int n) { return (n > 0) - (n < 0); }

TEST(String, CompareNumericOrdersNumbersByValue) {
    struct Case {
        const char* zString1;
        const char* zString2;
        int isNoCase;
        int nSign;
    };
    // Runs of digits compare by value, so v1.10 comes after v1.9. The run of twenty nines exceeds
    // 64 bits, so converting it to an integer would not do. Bytes order as unsigned: 0xE4 sorts
    // after b.
    const Case atCases[] = {
        {"img2", "img10", 0, -1},
        {"img10", "img2", 0, 1},
        {"file9", "file10", 0, -1},
        {"abc", "abcd", 0, -1},
        {"abcd", "abc", 0, 1},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"ABC", "abc", 1, 0},
        {"ABC", "abc", 0, -1},
        {"a7", "a007", 0, -1},
        {"a007", "a7", 0, 1},
        {"a007b", "a7c", 0, -1},  // the characters behind the number decide before the zeros
        {"x12y3", "x12y3", 0, 0},
        {"x12y3", "x12y4", 0, -1},
        {"v1.10", "v1.9", 0, 1},
        {"0", "00", 0, -1},
        {"99999999999999999999", "100000000000000000000", 0, -1},
        {"a\xe4", "a", 0, 1},
        {"a\xe4", "ab", 0, 1},
    };
    for (const Case& tCase : atCases) {
        EXPECT_EQ(Sign(Str_CompareNumeric(tCase.zString1, tCase.zString2, tCase.isNoCase)), tCase.nSign)
            << "'" << tCase.zString1 << "' '" << tCase.zString2 << "'";
    }
}

TEST(String, CompareNoCaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(String_CompareNoCase("Germany", "GERMANY"), 0);
    EXPECT_LT(String_CompareNoCase("usa", "usb"), 0);
    EXPECT_GT(String_CompareNoCase("usa", "us"), 0);
    // These two differ just in the bit 0x20 that separates upper from lower case, so folding
    // without checking for a letter would make them equal.
    EXPECT_NE(String_CompareNoCase("[", "{"), 0);
}
