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
