// The calendar record: local time in seven 32-bit fields, its dashed text form and its
// comparison. Texts are always cut to the caller's buffer; arithmetic on the fields wraps to
// 32 bits, so records filled from outside text give defined results.
#include "base/calendar.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/qstring.h"
#include "platform/win32/win32.h"

// 64-bit arithmetic reduced to the 32-bit result the record's users expect.
static int32 Calendar_Wrap(int64 nValue) { return (int32)(uint32)(uint64)nValue; }

void Calendar_GetLocalTime(Calendar* ptCalendar) {
    QASSERT(ptCalendar);
    SYSTEMTIME tTime;
    GetLocalTime(&tTime);
    ptCalendar->nYear = tTime.wYear;
    ptCalendar->nMonth = tTime.wMonth;
    ptCalendar->nDay = tTime.wDay;
    ptCalendar->nHour = tTime.wHour;
    ptCalendar->nMinute = tTime.wMinute;
    ptCalendar->nSecond = tTime.wSecond;
    ptCalendar->nMilliseconds = tTime.wMilliseconds;
}

/*
==============================================================================

TEXT FORM

==============================================================================
*/

// Appends formatted text at *pnLength, cut to the buffer; *pnLength stays the length of the
// text really in the buffer.
static void Calendar_Append(char* zBuffer, size_t nBuffersize, size_t* pnLength, const char* zFormat, ...)
    __attribute__((format(printf, 4, 5)));
static void Calendar_Append(char* zBuffer, size_t nBuffersize, size_t* pnLength, const char* zFormat, ...) {
    size_t nRoom = nBuffersize - *pnLength;
    va_list tArgs;
    va_start(tArgs, zFormat);
    int nWritten = vsnprintf(zBuffer + *pnLength, nRoom, zFormat, tArgs);
    va_end(tArgs);
    if (nWritten > 0) *pnLength += (size_t)nWritten < nRoom ? (size_t)nWritten : nRoom - 1;
}

enum CalendarPart { CALENDAR_DATE, CALENDAR_TIME, CALENDAR_MILLIS };

// Writes one part of the text form at the start of zBuffer; returns the characters written.
static int32 Calendar_FormatPart(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize, CalendarPart ePart) {
    QASSERT(zBuffer);
    QASSERT(nBuffersize > 0);
    QASSERT(ptCalendar);
    if (!nBuffersize) return 0;
    size_t nLength = 0;
    const Calendar& t = *ptCalendar;
    switch (ePart) {
    case CALENDAR_DATE: Calendar_Append(zBuffer, nBuffersize, &nLength, "%04d-%02d-%02d", t.nYear, t.nMonth, t.nDay); break;
    case CALENDAR_TIME: Calendar_Append(zBuffer, nBuffersize, &nLength, "%02d-%02d-%02d", t.nHour, t.nMinute, t.nSecond); break;
    case CALENDAR_MILLIS: Calendar_Append(zBuffer, nBuffersize, &nLength, "%04d", t.nMilliseconds); break;
    }
    return (int32)nLength;
}

int32 Calendar_FormatDate(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize) {
    return Calendar_FormatPart(ptCalendar, zBuffer, nBuffersize, CALENDAR_DATE);
}

int32 Calendar_FormatTime(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize) {
    return Calendar_FormatPart(ptCalendar, zBuffer, nBuffersize, CALENDAR_TIME);
}

int32 Calendar_FormatMillis(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize) {
    return Calendar_FormatPart(ptCalendar, zBuffer, nBuffersize, CALENDAR_MILLIS);
}

int32 Calendar_Format(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize, int isDate, int isTime, int isMillis) {
    QASSERT(zBuffer);
    QASSERT(nBuffersize > 0);
    QASSERT(ptCalendar);
    if (!nBuffersize) return 0;
    memset(zBuffer, 0, nBuffersize);
    size_t nLength = 0;
    if (isDate) nLength += (size_t)Calendar_FormatDate(ptCalendar, zBuffer, nBuffersize);
    if (isTime || isMillis) {
        if (nLength) Calendar_Append(zBuffer, nBuffersize, &nLength, "-");
        nLength += (size_t)Calendar_FormatTime(ptCalendar, zBuffer + nLength, nBuffersize - nLength);
    }
    if (isMillis) {
        Calendar_Append(zBuffer, nBuffersize, &nLength, "-");
        nLength += (size_t)Calendar_FormatMillis(ptCalendar, zBuffer + nLength, nBuffersize - nLength);
    }
    return (int32)nLength;
}

// Reads up to nMax numbers of the form "%d-%d-..." into anValue (as the C library's scanner
// would, but wrapping to 32 bits): the dash between two numbers must follow at once. Returns
// how many numbers were read.
static int Calendar_ScanNumbers(const char* zString, int32* anValue, int nMax) {
    const char* pc = zString;
    int nRead = 0;
    while (nRead < nMax) {
        if (nRead > 0) {
            if (*pc != '-') break;
            pc++;
        }
        if (!String_ReadDecimal(pc, &pc, &anValue[nRead])) break;
        nRead++;
    }
    return nRead;
}

int Calendar_Parse(Calendar* ptCalendar, const char* zString) {
    QASSERT(ptCalendar);
    QASSERT(zString);
    Calendar_GetLocalTime(ptCalendar);
    ptCalendar->nMilliseconds = 0;
    if (!zString || !*zString) return 0;

    // Today at midnight, until the text says otherwise.
    int32 anField[7] = {ptCalendar->nYear, ptCalendar->nMonth, ptCalendar->nDay, 0, 0, 0, 0};
    int nDashes = 0;
    for (const char* pc = zString; *pc; pc++) nDashes += *pc == '-';

    int isParsed = 0;
    if (nDashes < 5) {
        int32 nFirst;
        if (Calendar_ScanNumbers(zString, &nFirst, 1) == 1) {
            // Below 2000 the text cannot be a year, so it is a time of today.
            if (nFirst < 2000) isParsed = Calendar_ScanNumbers(zString, anField + 3, 4) >= 3;
            else isParsed = Calendar_ScanNumbers(zString, anField, 3) == 3;
        }
    } else {
        isParsed = Calendar_ScanNumbers(zString, anField, 7) >= 5;
    }
    if (!isParsed) return 0;
    ptCalendar->nYear = anField[0];
    ptCalendar->nMonth = anField[1];
    ptCalendar->nDay = anField[2];
    ptCalendar->nHour = anField[3];
    ptCalendar->nMinute = anField[4];
    ptCalendar->nSecond = anField[5];
    ptCalendar->nMilliseconds = anField[6];
    return 1;
}

/*
==============================================================================

COMPARISON AND DIFFERENCES

==============================================================================
*/

int Calendar_Compare(const Calendar* ptCalendar1, const Calendar* ptCalendar2) {
    QASSERT(ptCalendar1);
    QASSERT(ptCalendar2);
    char zText1[CALENDAR_TEXT_SIZE];
    char zText2[CALENDAR_TEXT_SIZE];
    Calendar_Format(ptCalendar1, zText1, sizeof(zText1), 1, 1, 1);
    Calendar_Format(ptCalendar2, zText2, sizeof(zText2), 1, 1, 1);
    return strcmp(zText1, zText2);
}

int32 Calendar_GetDayDifference(const Calendar* ptCalendar1, const Calendar* ptCalendar2) {
    QASSERT(ptCalendar1);
    QASSERT(ptCalendar2);
    int64 nYears = (int64)ptCalendar1->nYear - ptCalendar2->nYear;
    int64 nMonths = (int64)ptCalendar1->nMonth - ptCalendar2->nMonth;
    int64 nDays = (int64)ptCalendar1->nDay - ptCalendar2->nDay;
    return Calendar_Wrap(nYears * 365 + nMonths * 31 + nDays);
}

int32 Calendar_GetDifferenceMs(const Calendar* ptCalendar1, const Calendar* ptCalendar2) {
    int32 nDays = Calendar_GetDayDifference(ptCalendar1, ptCalendar2);
    // Twelve days of milliseconds no longer fit the 31 bits callers work with: saturate.
    if (nDays >= 12) return 0x40000000;
    if (nDays < -11) return -0x40000000;
    int64 nHours = (int64)nDays * 24 + ((int64)ptCalendar1->nHour - ptCalendar2->nHour);
    int64 nSeconds = nHours * 3600 + ((int64)ptCalendar1->nMinute - ptCalendar2->nMinute) * 60 +
                     ((int64)ptCalendar1->nSecond - ptCalendar2->nSecond);
    return Calendar_Wrap(nSeconds * 1000 + ((int64)ptCalendar1->nMilliseconds - ptCalendar2->nMilliseconds));
}
