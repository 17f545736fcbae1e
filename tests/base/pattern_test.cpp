// Patterns and wildcards, mostly as one table of pattern, text and expected outcome.
#include "base/pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

struct MatchCase {
    const char* zPattern;
    const char* zText;
    int isIgnoreCase;
    int nExpected;  // 1 match, 0 no match, -1 does not compile
    int32 nEnd;     // characters matched when it matches
};

static const MatchCase atMatchCases[] = {
    {"a+", "a", 0, 1, 1},
    {"a+", "aa", 0, 1, 2},
    {"a+", "aaab", 0, 1, 3},
    {"a+", "b", 0, 0, 0},
    {"+a", "a", 0, -1, 0},
    {"a*+", "a", 0, -1, 0},
    {"(ab)*c", "ababc", 0, 1, 5},
    {"(ab)*c", "c", 0, 1, 1},
    {"(ab)+c", "c", 0, 0, 0},
    {"(a*)b", "b", 0, 0, 0},
    {"(a*)b", "aab", 0, 1, 3},
    {"(ab)?c", "abc", 0, 1, 3},
    {"(ab)?c", "c", 0, 1, 1},
    {"[a-a]", "a", 0, -1, 0},
    {"[b-a]", "a", 0, -1, 0},
    {"[a-c]x", "bx", 0, 1, 2},
    {"[~0-9]", "x", 0, 1, 1},
    {"[~0-9]", "5", 0, 0, 0},
    {"[~0-9]", "\xff", 0, 1, 1},
    {"[\\t/]]", "]", 0, 1, 1},
    {"[\\T]", "\t", 0, 1, 1},
    {"[ab", "a", 0, -1, 0},
    {"a)", "a", 0, -1, 0},
    {"(a", "a", 0, -1, 0},
    {"({a})", "a", 0, -1, 0},
    {"{{a}}", "a", 0, -1, 0},
    {"a}", "a", 0, -1, 0},
    {"^*", "a", 0, -1, 0},
    {"{*a}", "a", 0, -1, 0},
    {"x{.*}y", "xABCy", 0, 1, 5},
    {"a.c", "abc", 0, 1, 3},
    {"a/.c", "abc", 0, 0, 0},
    {"a/.c", "a.c", 0, 1, 3},
    {"abc$", "abcd", 0, 0, 0},
    {"abc$", "abc", 0, 1, 3},
    {"ABC", "abc", 0, 0, 0},
    {"ABC", "abc", 1, 1, 3},
    {"[A-C]+", "abc", 1, 0, 0},  // classes always compare exactly
    {"WEAPONCATEGORY_.*", "WEAPONCATEGORY_RIFLE", 0, 1, 20},
    {"WEAPONCATEGORY_.*", "WEAPONTYPE_RIFLE", 0, 0, 0},
    {"a?b", "b", 0, 1, 1},
    {"a?b", "ab", 0, 1, 2},
    {"((a)(b))*c", "ababc", 0, 1, 5},
    {"{a}{b}{c}{d}{e}{f}{g}{h}{i}", "abcdefghi", 0, 1, 9},
    {"{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}", "abcdefghij", 0, 0, 0},  // a tenth capture fails
};

TEST(Pattern, MatchTable) {
    PatternState atStates[PATTERN_MAXSTATES];
    PatternClass atClasses[PATTERN_MAXCLASSES];
    for (const MatchCase& tCase : atMatchCases) {
        SCOPED_TRACE(std::string(tCase.zPattern) + " on " + tCase.zText);
        int isCompiled = Pattern_Compile(atStates, atClasses, tCase.zPattern);
        EXPECT_EQ(isCompiled, tCase.nExpected >= 0);
        if (!isCompiled) continue;
        int32 nEnd = 99;
        EXPECT_EQ(Pattern_Match(&nEnd, nullptr, tCase.zText, atStates, atClasses, tCase.isIgnoreCase),
                  tCase.nExpected);
        EXPECT_EQ(nEnd, tCase.nExpected ? tCase.nEnd : -1);
    }
}

TEST(Pattern, ClassesAreSharedAndLimitedToThirtyTwo) {
    PatternState atStates[PATTERN_MAXSTATES];
    PatternClass atClasses[PATTERN_MAXCLASSES];
    std::string zPattern;
    for (int i = 0; i < 31; i++) zPattern += std::string("[") + (char)('0' + i) + "]";
    EXPECT_TRUE(Pattern_Compile(atStates, atClasses, zPattern.c_str()));
    EXPECT_TRUE(Pattern_Compile(atStates, atClasses, (zPattern + "[0]").c_str()));
    EXPECT_FALSE(Pattern_Compile(atStates, atClasses, (zPattern + "[a]").c_str()));
    // More states than the table holds.
    EXPECT_FALSE(Pattern_Compile(atStates, atClasses, std::string(600, 'a').c_str()));
    // "+" doubling inside nested groups cannot overrun the pre-pass.
    EXPECT_FALSE(Pattern_Compile(atStates, atClasses, "((((((((((((((((((((a)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+"));
}

TEST(Pattern, CapturesAndSubstitution) {
    int32 nEnd = 0, nGroups = 0;
    ASSERT_TRUE(Pattern_CompileAndMatch(&nEnd, &nGroups, "x{.*}y", "xABCy", 0));
    EXPECT_EQ(nGroups, 1);
    char zOut[32];
    EXPECT_TRUE(Pattern_GetGroup(zOut, sizeof(zOut), "xABCy", 0));
    EXPECT_STREQ(zOut, "ABC");
    EXPECT_FALSE(Pattern_GetGroup(zOut, sizeof(zOut), "xABCy", 1));
    EXPECT_STREQ(zOut, "");
    Pattern_Substitute(zOut, sizeof(zOut), "</0>//", "xABCy");
    EXPECT_STREQ(zOut, "<ABC>/");
    Pattern_Substitute(zOut, 4, "</0>", "xABCy");
    EXPECT_STREQ(zOut, "<AB");
    ASSERT_TRUE(Pattern_CompileAndMatch(nullptr, &nGroups, "{[a-z]*} +{[0-9]+}", "mov   42", 0));
    EXPECT_EQ(nGroups, 2);
    Pattern_Substitute(zOut, sizeof(zOut), "/1:/0", "mov   42");
    EXPECT_STREQ(zOut, "42:mov");
}

TEST(Pattern, SearchFindsFirstOffset) {
    int32 nStart = -1, nEnd = -1;
    EXPECT_TRUE(Pattern_CompileAndSearch(&nStart, &nEnd, nullptr, "b", "abc", 0));
    EXPECT_EQ(nStart, 1);
    EXPECT_EQ(nEnd, 1);
    EXPECT_FALSE(Pattern_CompileAndSearch(&nStart, &nEnd, nullptr, "b", "", 0));
    EXPECT_FALSE(Pattern_CompileAndSearch(&nStart, &nEnd, nullptr, "d", "abc", 0));
    EXPECT_TRUE(Pattern_SearchWildcard(&nStart, &nEnd, nullptr, "?.TXT", "readme.txt", 1));
}

TEST(Pattern, Wildcards) {
    struct {
        const char* zWildcard;
        const char* zPattern;
    } atConversions[] = {
        {"*.MP3", "^.*/.MP3$"},
        {"a(b)c", "^a/(b/)c$"},
        {"x?y$^", "^x.y/$/^$"},
        {"/*a\\?", "^/*a\\?$"},
    };
    char zOut[64];
    for (const auto& tCase : atConversions) {
        EXPECT_TRUE(Pattern_FromWildcard(zOut, sizeof(zOut), tCase.zWildcard));
        EXPECT_STREQ(zOut, tCase.zPattern);
    }
    EXPECT_FALSE(Pattern_FromWildcard(zOut, 4, "*.MP3"));
    int32 nEnd = 0;
    EXPECT_TRUE(Pattern_MatchWildcard(&nEnd, nullptr, "*.MP3", "SONG.MP3", 0));
    EXPECT_EQ(nEnd, 8);
    EXPECT_FALSE(Pattern_MatchWildcard(&nEnd, nullptr, "*.MP3", "song.mp3", 0));
    EXPECT_TRUE(Pattern_MatchWildcard(&nEnd, nullptr, "*.MP3", "song.mp3", 1));
    EXPECT_FALSE(Pattern_MatchWildcard(&nEnd, nullptr, "*.MP3", "SONG.MP3X", 0));
    EXPECT_TRUE(Pattern_MatchWildcard(&nEnd, nullptr, "*.qsc", "levels/a.qsc", 0));
    // A greedy repeat over a long text costs one backtrack record.
    std::string zLong(5000, 'x');
    EXPECT_TRUE(Pattern_MatchWildcard(&nEnd, nullptr, "*y", (zLong + "y").c_str(), 0));
}

TEST(Pattern, FailedMatchClearsTheLastCaptures) {
    ASSERT_TRUE(Pattern_CompileAndMatch(nullptr, nullptr, "x{.*}y", "xABCDEFGHIJy", 0));
    // A failed match starts afresh: the captures of the earlier text must not be handed out
    // against the new one, which is shorter than their offsets.
    EXPECT_FALSE(Pattern_CompileAndMatch(nullptr, nullptr, "q{.*}", "ab", 0));
    char zOut[32] = "unchanged";
    EXPECT_FALSE(Pattern_GetGroup(zOut, sizeof(zOut), "ab", 0));
    EXPECT_STREQ(zOut, "");
    Pattern_Substitute(zOut, sizeof(zOut), "</0>", "ab");
    EXPECT_STREQ(zOut, "<>");
}

// The steps the matcher takes for pfMatch, and its result in *pnResult.
template <typename F>
static uint64 StepsOf(F pfMatch, int* pnResult) {
    uint64 nBefore = Pattern_GetStepCount();
    *pnResult = pfMatch();
    return Pattern_GetStepCount() - nBefore;
}

// The most steps a match of a pattern text of nPattern characters may take against nText: a few
// for each place (a state, of which there are no more than the text has characters and two, at a
// position of the text). Star after star multiplied the steps, not the places.
static uint64 MatchBound(size_t nPattern, size_t nText) { return 4 * (uint64)(nPattern + 2) * (nText + 1); }

TEST(Pattern, ManyStarsAgainstALongNameEndQuickly) {
    // Each further star multiplied the ways to try the name: five of them against a name of a
    // thousand characters took hours. The results are those of the plain search, and the work is
    // bounded by the places there are, counted in the matcher's steps (a bound that holds however
    // loaded the machine is).
    const std::string zName = std::string(1000, 'a');
    struct Case {
        const char* zWildcard;
        std::string zText;
        int nExpected;
    };
    const Case atCase[] = {
        {"*a*a*a*a*a*b", zName, 0},
        {"*a*a*a*a*a*b", zName + "b", 1},
        {"*?*?*?*?*?*.tga", zName + ".tgb", 0},
        {"*A*a*A*a*A*a*c", zName + "ac", 1},
    };
    for (const Case& c : atCase) {
        char zPattern[256];
        ASSERT_TRUE(Pattern_FromWildcard(zPattern, sizeof(zPattern), c.zWildcard));
        int nResult = -1;
        uint64 nSteps = StepsOf(
            [&c] { return Pattern_MatchWildcard(nullptr, nullptr, c.zWildcard, c.zText.c_str(), 1); }, &nResult);
        EXPECT_EQ(nResult, c.nExpected) << c.zWildcard;
        EXPECT_LE(nSteps, MatchBound(strlen(zPattern), c.zText.size())) << c.zWildcard;
    }
    // The same for patterns with a capture, with a group before the stars, and with stars in
    // repeated groups, searched for at every offset: one bounded match from each.
    for (const char* zPattern : {"^.*a.*a{.*}a.*a.*a.*b$", "^(ab)*a*a*a*a*a*a*c$", "((a*a*)*a*)*b"}) {
        int nResult = -1;
        uint64 nSteps = StepsOf(
            [&] { return Pattern_CompileAndSearch(nullptr, nullptr, nullptr, zPattern, zName.c_str(), 0); }, &nResult);
        EXPECT_EQ(nResult, 0) << zPattern;
        uint64 nBound = 0;
        for (size_t nStart = 0; nStart < zName.size(); nStart++) nBound += MatchBound(strlen(zPattern), zName.size() - nStart);
        EXPECT_LE(nSteps, nBound) << zPattern;
    }
}
