// Our stand-in for the Win32 window services of the game program's shell: a window class with a
// window procedure, one window, the message queue and the window messages the shell handles, the
// title, the cursor and message boxes. Real backend: an SDL2 window whose events become window
// messages. Headless backend (dedicated server, or no display at all): a window without pixels
// whose only messages are posted ones and the close requests of SIGINT/SIGTERM, and message boxes
// on stderr. Only the programs that own a window link this layer; the engine base reaches it
// through what the program installs.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"
#include "platform/win32/win32_system.h"

typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef LRESULT (*WNDPROC)(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    void* hIcon;    // null: the system's default icon
    void* hCursor;  // null: the standard arrow
    void* hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u

#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u

#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_ACTIVATE 0x0006u
#define WM_QUIT 0x0012u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCOMMAND 0x0112u
#define WM_CHAR 0x0102u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MOUSEWHEEL 0x020Au
#define WHEEL_DELTA 120

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define SC_SCREENSAVE 0xF140u

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F9 0x78

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

#define SW_HIDE 0
#define SW_SHOWDEFAULT 10

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define COLOR_WINDOWFRAME 6

#define MB_OK 0x0u
#define MB_ICONERROR 0x10u
#define IDOK 1
#define MB_OKCANCEL 0x1u
#define IDCANCEL 2

// Chooses the headless backend for every window created afterwards (a dedicated server draws
// nothing and needs no display). Without it, a window falls back to headless only when asked.
void Win32_SetHeadless(int isHeadless);
// Windows created afterwards can hold an OpenGL context (for the programs that draw with it).
void Win32_SetOpenGLWindows(int isOn);
int Win32_IsHeadless(void);
// Message boxes go to stderr instead of a dialog (the option "quiet").
void Win32_SetQuietMessageBoxes(int isQuiet);

// Registers a class by name; 0 when the name is taken or the record is incomplete.
uint16_t RegisterClassA(const WNDCLASSA* ptClass);
BOOL UnregisterClassA(const char* zClassName, HINSTANCE hInstance);
// Creates the window of a registered class: sends WM_CREATE to its procedure and returns it, or
// null when the class is unknown or the display cannot make the window.
HWND CreateWindowExA(DWORD nExStyle, const char* zClassName, const char* zWindowName, DWORD nStyle, int x, int y,
                     int nWidth, int nHeight, HWND hParent, void* hMenu, HINSTANCE hInstance, void* pxParam);
// Sends WM_DESTROY to the window's procedure and frees the window. Null or a window already gone: 0.
BOOL DestroyWindow(HWND hWnd);
// Shows or hides the window. The first time it is shown the window is asked, as the platform
// would, whether the screen saver may start (WM_SYSCOMMAND SC_SCREENSAVE): only a procedure that
// passes the request to DefWindowProcA lets it start.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
LRESULT DefWindowProcA(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

// The message queue. PeekMessageA and GetMessageA first turn pending display events and close
// signals into window messages: a close becomes WM_DESTROY; focus changes WM_ACTIVATEAPP and
// WM_ACTIVATE; keys WM_KEYDOWN/WM_KEYUP, or WM_SYSKEYDOWN/WM_SYSKEYUP for Alt and keys pressed
// with Alt held, with virtual-key codes and the key's scan code in lParam (bits 16-23, bit 24 for
// an extended key; see Win32_ScanCodeOfSdl); typed text WM_CHAR (characters below 256); mouse
// buttons WM_xBUTTONDOWN/UP, the pointer's moves WM_MOUSEMOVE (client x in the low and y in the
// high word of lParam) and the wheel WM_MOUSEWHEEL (delta in the high word of wParam).
BOOL PeekMessageA(MSG* ptMsg, HWND hWnd, UINT nFilterMin, UINT nFilterMax, UINT nRemove);
// Takes the next message, waiting for one; returns 0 for WM_QUIT.
BOOL GetMessageA(MSG* ptMsg, HWND hWnd, UINT nFilterMin, UINT nFilterMax);
BOOL TranslateMessage(const MSG* ptMsg);
LRESULT DispatchMessageA(const MSG* ptMsg);
BOOL PostMessageA(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);

// Screen size in pixels (the desktop of the display; 640 by 480 without one).
int GetSystemMetrics(int nIndex);
HWND GetForegroundWindow(void);
BOOL SetForegroundWindow(HWND hWnd);

// Sets the window's gamma ramp (three tables of 256 entries); 0 when the display refuses it.
BOOL Win32_SetGammaRamp(HWND hWnd, const uint16_t* pnRed, const uint16_t* pnGreen, const uint16_t* pnBlue);
// Whether the window shows pixels (the real backend), for the code that only draws in one.
int Win32_HasDisplay(HWND hWnd);

// The SDL window behind a window of the real backend (an SDL_Window*), for the layers that draw
// into it; null for a headless window.
void* Win32_GetSdlWindow(HWND hWnd);
// Moves the pointer to a point of the window's client area; the mouse-move messages that follow
// go on from there. 0 for a window without a display.
BOOL Win32_MovePointer(HWND hWnd, int x, int y);
// Moves and sizes a window (left, top, width, height in pixels); 0 for an unknown window.
BOOL Win32_PlaceWindow(HWND hWnd, int x, int y, int nWidth, int nHeight);
// The rectangle of a window of the given style that has a client area of *ptRect: frame and
// caption added for a window with WS_CAPTION (SDL's decorations are drawn by the desktop, so
// their size is an estimate; a popup window has none).
BOOL AdjustWindowRect(RECT* ptRect, DWORD nStyle, BOOL hasMenu);
// Switches the window's border (WS_POPUP: none) as a style change does.
void Win32_SetWindowStyle(HWND hWnd, DWORD nStyle);
// The window is minimised.
BOOL IsIconic(HWND hWnd);
// The window's rectangle on the screen; 0 for an unknown window.
BOOL GetWindowRect(HWND hWnd, RECT* ptRect);

// Shows a modal message box; without a display (or when the host asked for quiet message
// boxes) the text goes to stderr as "caption: text".
int MessageBoxA(HWND hWnd, const char* zText, const char* zCaption, unsigned int nType);
// Where message boxes go instead of the dialog (tests record them); null: the dialog again.
typedef int (*Win32MessageBoxHook)(HWND hWnd, const char* zText, const char* zCaption, unsigned int nType);
void Win32_SetMessageBoxHook(Win32MessageBoxHook pfHook);
// Shows or hides the mouse cursor; returns the new display count.
int ShowCursor(int isShow);
// Sets a window's title.
int SetWindowTextA(HWND hWnd, const char* zText);

// The keyboard's scan code of an SDL scancode: the set-1 code, 0x80 added for an extended key
// (the numbering of the DirectInput key codes); 0 for a key without one. Win32_SdlOfScanCode is
// the way back (0 when no SDL key has the code).
int Win32_ScanCodeOfSdl(int nSdlScancode);
int Win32_SdlOfScanCode(int nCode);

// Sees every display event as the message queue takes it, before it becomes a message (the input
// layer reads its devices from them). Null: none.
union SDL_Event;
typedef void (*Win32EventObserver)(const SDL_Event* ptEvent);
void Win32_SetEventObserver(Win32EventObserver pfObserver);
