// Win32 stand-ins over POSIX. Message boxes print to stderr until the window layer installs a
// real dialog; the window title and the cursor belong to the window layer (win32_window.cpp).
#include "platform/win32/win32.h"

#include <csignal>
#include <cstdio>

static Win32MessageBoxHook win32_pfMessageBox;

void Win32_SetMessageBoxHook(Win32MessageBoxHook pfHook) { win32_pfMessageBox = pfHook; }

int MessageBoxA(HWND hWnd, const char* zText, const char* zCaption, unsigned int nType) {
    if (win32_pfMessageBox) return win32_pfMessageBox(hWnd, zText, zCaption, nType);
    fprintf(stderr, "%s: %s\n", zCaption ? zCaption : "", zText ? zText : "");
    fflush(stderr);
    return IDOK;
}

void DebugBreak(void) { raise(SIGTRAP); }
