// Our stand-in for the Win32 services the engine base calls without a window: the handle types,
// the debugger break, the user's locale and the local clock. Only what our code uses, under the
// names our code calls. Windows, message boxes and the cursor are the window layer's
// (platform/window/window.h), which the engine base never calls.
#pragma once

typedef void* HWND;
typedef void* HINSTANCE;

// A rectangle in pixels; right and bottom lie just outside it.
struct RECT {
    int left, top, right, bottom;
};

// A point in pixels.
struct POINT {
    int x, y;
};

// Stops in an attached debugger (raises SIGTRAP); without one the process ends.
void DebugBreak(void);

// The user's locale and the local clock (locale.cpp).
typedef unsigned int LCID;
typedef unsigned int LCTYPE;
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SENGCOUNTRY 0x1002u
// Only LOCALE_USER_DEFAULT with LOCALE_SENGCOUNTRY is known: the English name of the country of
// the user's locale (the territory of LC_ALL, else LC_MESSAGES, else LANG). Writes it with its
// terminating zero into zData (nData bytes) and returns the bytes written; with nData 0 returns
// the size needed. Returns 0 for an unknown query, an unknown country or a short buffer, and
// then leaves an empty text when there is room for one.
int GetLocaleInfoA(LCID nLocale, LCTYPE nType, char* zData, int nData);
// The English country name of a locale name such as "de_DE.UTF-8@euro"; null when it names no
// territory we know.
const char* Win32_CountryOfLocale(const char* zLocale);

typedef struct {
    unsigned short wYear;
    unsigned short wMonth;
    unsigned short wDayOfWeek;
    unsigned short wDay;
    unsigned short wHour;
    unsigned short wMinute;
    unsigned short wSecond;
    unsigned short wMilliseconds;
} SYSTEMTIME;
// The local date and time, to the millisecond.
void GetLocalTime(SYSTEMTIME* ptTime);
