// Our stand-in for the Win32 services the engine calls: windows, message boxes, the cursor and
// the debugger break. Only what our code uses, under the names our code calls.
#pragma once

typedef void* HWND;
typedef void* HINSTANCE;

#define MB_OK 0x0u
#define MB_ICONERROR 0x10u
#define IDOK 1

// Shows a modal message box; without a display (or when the host asked for quiet message
// boxes) the text goes to stderr as "caption: text".
int MessageBoxA(HWND hWnd, const char* zText, const char* zCaption, unsigned int nType);
// Shows or hides the mouse cursor; returns the new display count.
int ShowCursor(int isShow);
// Sets a window's title.
int SetWindowTextA(HWND hWnd, const char* zText);
// Stops in an attached debugger (raises SIGTRAP); without one the process ends.
void DebugBreak(void);

// Where message boxes go: to stderr (the default, and always without a display) or to the
// window layer's dialog once it is set by the window layer.
typedef int (*Win32MessageBoxHook)(HWND hWnd, const char* zText, const char* zCaption, unsigned int nType);
void Win32_SetMessageBoxHook(Win32MessageBoxHook pfHook);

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
