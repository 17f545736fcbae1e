// The calendar: the local date and time as a seven-field record, written and read as text with
// dashes ("2003-05-01-14-03-09-0042"), and compared.
#pragma once

#include "base/qtypes.h"

typedef struct Calendar {
    int32 nYear;
    int32 nMonth;  // 1 to 12
    int32 nDay;    // 1 to 31
    int32 nHour;
    int32 nMinute;
    int32 nSecond;
    int32 nMilliseconds;
} Calendar;

// Room for the full form of any record, terminating zero included.
#define CALENDAR_TEXT_SIZE 256

// Fills the record from the local clock.
void Calendar_GetLocalTime(Calendar* ptCalendar);
// "%04d-%02d-%02d" (year, month, day), cut to the buffer; returns the characters written.
int32 Calendar_FormatDate(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize);
// "%02d-%02d-%02d" (hour, minute, second: dashes, not colons); returns the characters written.
int32 Calendar_FormatTime(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize);
// "%04d" (milliseconds); returns the characters written.
int32 Calendar_FormatMillis(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize);
// Clears the buffer and writes the date (isDate), the time (isTime or isMillis) and the
// milliseconds (isMillis), joined by dashes, cut to the buffer; returns the characters written.
int32 Calendar_Format(const Calendar* ptCalendar, char* zBuffer, size_t nBuffersize, int isDate, int isTime, int isMillis);
// Reads "H-M-S[-MS]" (first number below 2000: today at that time), "Y-M-D" (at midnight) or,
// with five dashes or more, "Y-M-D-H-M[-S[-MS]]". Returns 1 and sets the record, or 0 and leaves
// it at the current local time with milliseconds 0.
int Calendar_Parse(Calendar* ptCalendar, const char* zString);
// Orders two records in time by their full texts (negative, 0, positive).
int Calendar_Compare(const Calendar* ptCalendar1, const Calendar* ptCalendar2);
// A rough day count: years of 365 days and months of 31.
int32 Calendar_GetDayDifference(const Calendar* ptCalendar1, const Calendar* ptCalendar2);
// The difference in milliseconds; from 12 days apart on it is 0x40000000 (or its negative).
int32 Calendar_GetDifferenceMs(const Calendar* ptCalendar1, const Calendar* ptCalendar2);
