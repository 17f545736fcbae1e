/*
 * Checks that calendar records turn into dash-separated text and back, and that two records
 * compare and subtract as expected. Most format checks go through one helper, which also confirms
 * the returned length, and the parse test compares records by formatting both. Parsing fills in
 * from the local clock what a text does not give, so those checks read the clock themselves first.
 * Differences use a rough day count and stop at a fixed limit.
 */
#include "base/calendar.h"

#include <gtest/gtest.h>

#include <string>

#include "support/error_capture.h"

// The single-digit month, day, minute and second show the padding to two digits, and 42
// milliseconds the padding to four.
static const Calendar calendar_tMay1 = {2003, 5, 1, 14, 3, 9, 42};

static std::string Format(const Calendar& tCalendar, int isDate, int isTime, int isMillis) {
    char zBuffer[CALENDAR_TEXT_SIZE];
    int32 nLength = Calendar_Format(&tCalendar, zBuffer, sizeof(zBuffer), isDate, isTime, isMillis);
    EXPECT_EQ((size_t)nLength, strlen(zBuffer));
    return zBuffer;
}

TEST(Calendar, FormatJoinsTheChosenPartsWithDashes) {
    struct Case {
        int isDate, isTime, isMillis;
        const char* zText;
    };
    // Asking for milliseconds brings the time along: 0, 0, 1 gives "14-03-09-0042", not "0042"
    // alone.
    const Case atCases[] = {
        {1, 1, 1, "2003-05-01-14-03-09-0042"},
        {1, 0, 0, "2003-05-01"},
        {0, 1, 0, "14-03-09"},
        {1, 1, 0, "2003-05-01-14-03-09"},
        {0, 0, 1, "14-03-09-0042"},
        {1, 0, 1, "2003-05-01-14-03-09-0042"},
        {0, 0, 0, ""},
    };
    for (const Case& tCase : atCases) {
        EXPECT_EQ(Format(calendar_tMay1, tCase.isDate, tCase.isTime, tCase.isMillis), tCase.zText);
    }
    char zBuffer[16];
    EXPECT_EQ(Calendar_FormatDate(&calendar_tMay1, zBuffer, sizeof(zBuffer)), 10);
    EXPECT_STREQ(zBuffer, "2003-05-01");
    EXPECT_EQ(Calendar_FormatTime(&calendar_tMay1, zBuffer, sizeof(zBuffer)), 8);
    EXPECT_STREQ(zBuffer, "14-03-09");
    EXPECT_EQ(Calendar_FormatMillis(&calendar_tMay1, zBuffer, sizeof(zBuffer)), 4);
    EXPECT_STREQ(zBuffer, "0042");
}

TEST(Calendar, FormatIsCutToTheBuffer) {
    // The full text has 24 characters, so size 25 is the first that holds it with its zero; size 1
    // leaves an empty text.
    for (size_t nSize = 1; nSize <= 26; nSize++) {
        char zBuffer[32];
        memset(zBuffer, '#', sizeof(zBuffer));
        int32 nLength = Calendar_Format(&calendar_tMay1, zBuffer, nSize, 1, 1, 1);
        std::string zExpected = std::string("2003-05-01-14-03-09-0042").substr(0, nSize - 1);
        EXPECT_EQ(std::string(zBuffer), zExpected) << nSize;
        EXPECT_EQ((size_t)nLength, zExpected.size());
        // The first byte behind the stated size must keep its fill. The array has 32 bytes, so
        // this index stays valid up to size 26.
        EXPECT_EQ(zBuffer[nSize], '#');
    }
    // Extreme field values still fit the comparison's buffers.
    const Calendar tExtreme = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    // INT32_MIN prints as 11 characters with its sign; seven such fields and six dashes make 83.
    EXPECT_EQ(Format(tExtreme, 1, 1, 1).size(), 7u * 11 + 6);
}

TEST(Calendar, ParseReadsTimesDatesAndFullStamps) {
    Calendar tToday;
    Calendar_GetLocalTime(&tToday);
    struct Case {
        const char* zText;
        int nResult;
        bool isToday;  // the date is today's (else the one below)
        Calendar tExpected;
    };
    // A date followed by only hour and minute is accepted but loses its time: "2003-5-1-14-3"
    // gives midnight. With one more dash the same text keeps 14-03 and takes second 0.
    const Case atCases[] = {
        {"12-30-15", 1, true, {0, 0, 0, 12, 30, 15, 0}},
        {"12-30-15-250", 1, true, {0, 0, 0, 12, 30, 15, 250}},
        {"2003-5-1", 1, false, {2003, 5, 1, 0, 0, 0, 0}},
        {"2003-5-1-14-3", 1, false, {2003, 5, 1, 0, 0, 0, 0}},
        {"2003-5-1-14-3-7", 1, false, {2003, 5, 1, 14, 3, 7, 0}},
        {"2003-05-01-14-03-09-0042", 1, false, {2003, 5, 1, 14, 3, 9, 42}},
        {"2003-5-1-14-3-", 1, false, {2003, 5, 1, 14, 3, 0, 0}},
    };
    for (const Case& tCase : atCases) {
        Calendar tCalendar = {};
        EXPECT_EQ(Calendar_Parse(&tCalendar, tCase.zText), tCase.nResult) << tCase.zText;
        Calendar tExpected = tCase.tExpected;
        // A text with only a time gets the current date, so the expected record has to borrow it.
        if (tCase.isToday) {
            tExpected.nYear = tToday.nYear;
            tExpected.nMonth = tToday.nMonth;
            tExpected.nDay = tToday.nDay;
        }
        EXPECT_EQ(Format(tCalendar, 1, 1, 1), Format(tExpected, 1, 1, 1)) << tCase.zText;
    }
}

TEST(Calendar, ParseFailureLeavesTheLocalTime) {
    const char* const azBad[] = {"", "12-30", "noon", "2003-5", "2003", "5-", "2003-5-1-x-y-z", "1-2", "--------"};
    for (const char* zBad : azBad) {
        Calendar tBefore;
        Calendar_GetLocalTime(&tBefore);
        // Odd starting values, so a record that was left untouched could not pass for the local
        // time.
        Calendar tCalendar = {1, 2, 3, 4, 5, 6, 7};
        EXPECT_EQ(Calendar_Parse(&tCalendar, zBad), 0) << zBad;
        EXPECT_EQ(tCalendar.nMilliseconds, 0) << zBad;
        // The record holds the time of the call, to the second.
        int32 nMs = Calendar_GetDifferenceMs(&tCalendar, &tBefore);
        // The parsed record has 0 milliseconds while tBefore may have up to 999, so it can seem
        // earlier: in the same second, 0 against 700 gives -700. The upper bound leaves a slow
        // machine a minute.
        EXPECT_GT(nMs, -1000) << zBad;
        EXPECT_LT(nMs, 60 * 1000) << zBad;
    }
}

TEST(Calendar, CompareOrdersInTime) {
    Calendar tLater = calendar_tMay1;
    tLater.nMilliseconds++;
    EXPECT_LT(Calendar_Compare(&calendar_tMay1, &tLater), 0);
    EXPECT_GT(Calendar_Compare(&tLater, &calendar_tMay1), 0);
    EXPECT_EQ(Calendar_Compare(&calendar_tMay1, &calendar_tMay1), 0);
    // Month, day and time are all smaller here, yet the record is later: the year outweighs them.
    Calendar tNextYear = {2004, 1, 1, 0, 0, 0, 0};
    EXPECT_LT(Calendar_Compare(&calendar_tMay1, &tNextYear), 0);
}

TEST(Calendar, DifferencesAreRoughAndSaturate) {
    const Calendar tA = {2003, 5, 1, 14, 3, 9, 42};
    struct Case {
        Calendar tB;
        int32 nDays;
        int32 nMs;
    };
    // A year counts 365 days and a month 31, so April 30 to May 1 is 31 + 1 - 30 = 2 days. Up to
    // 11 days the milliseconds are exact; from 12 on the result is 0x40000000 with the sign of the
    // day count. In the INT32_MIN row the years wrap to -2147483648 and 2003 * 365 + 5 * 31 + 1 =
    // 731251 is added, giving -2146752397, so the limit is negative as well.
    const Case atCases[] = {
        {{2003, 5, 1, 14, 3, 9, 42}, 0, 0},
        {{2003, 5, 1, 14, 3, 8, 42}, 0, 1000},
        {{2003, 5, 1, 13, 2, 9, 40}, 0, 3600000 + 60000 + 2},
        {{2003, 4, 30, 14, 3, 9, 42}, 2, 2 * 86400000},  // months count 31 days
        {{2002, 5, 1, 14, 3, 9, 42}, 365, 0x40000000},
        {{2003, 4, 21, 0, 0, 0, 0}, 11, 11 * 86400000 + 14 * 3600000 + 3 * 60000 + 9 * 1000 + 42},
        {{2003, 4, 20, 0, 0, 0, 0}, 12, 0x40000000},
        {{2003, 5, 12, 14, 3, 9, 42}, -11, -11 * 86400000},
        {{2003, 5, 13, 0, 0, 0, 0}, -12, -0x40000000},
        // Far apart, the day count wraps to 32 bits (here to a negative value), defined.
        {{INT32_MIN, 0, 0, 0, 0, 0, 0}, -2146752397, -0x40000000},
    };
    for (const Case& tCase : atCases) {
        EXPECT_EQ(Calendar_GetDayDifference(&tA, &tCase.tB), tCase.nDays);
        EXPECT_EQ(Calendar_GetDifferenceMs(&tA, &tCase.tB), tCase.nMs);
    }
    // Twenty days apart either way.
    Calendar tLater = tA;
    tLater.nDay += 20;
    EXPECT_EQ(Calendar_GetDifferenceMs(&tLater, &tA), 0x40000000);
    // The same limit with a minus sign, seen as unsigned bits.
    EXPECT_EQ((uint32)Calendar_GetDifferenceMs(&tA, &tLater), 0xC0000000u);
}

#if Q_CHECKING
// As each call breaks one condition, the quoted name in the last fatal message identifies the
// argument that was refused.
TEST(CalendarChecking, NullArgumentsAreAssertions) {
    ErrorCapture tCapture;
    char zBuffer[8];
    Calendar tCalendar = calendar_tMay1;
    EXPECT_THROW(Calendar_FormatDate(&tCalendar, nullptr, 8), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("'zBuffer'"), std::string::npos);
    EXPECT_THROW(Calendar_FormatTime(&tCalendar, zBuffer, 0), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("'nBuffersize > 0'"), std::string::npos);
    EXPECT_THROW(Calendar_Format(nullptr, zBuffer, sizeof(zBuffer), 1, 1, 1), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("'ptCalendar'"), std::string::npos);
    EXPECT_THROW(Calendar_Parse(&tCalendar, nullptr), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("'zString'"), std::string::npos);
    EXPECT_THROW(Calendar_Compare(nullptr, &tCalendar), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("'ptCalendar1'"), std::string::npos);
    EXPECT_THROW(Calendar_GetDayDifference(&tCalendar, nullptr), ErrorExit);
    EXPECT_NE(ErrorCapture::Fatal().back().find("'ptCalendar2'"), std::string::npos);
}
#else
// With size 0 there is no room even for the terminating zero, so nothing may be written; a single
// guard character is enough to show it.
TEST(CalendarGame, EmptyBufferIsLeftAlone) {
    char cGuard = '#';
    EXPECT_EQ(Calendar_Format(&calendar_tMay1, &cGuard, 0, 1, 1, 1), 0);
    EXPECT_EQ(Calendar_FormatDate(&calendar_tMay1, &cGuard, 0), 0);
    EXPECT_EQ(cGuard, '#');
}
#endif
