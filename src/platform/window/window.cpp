// Win32 window services over SDL2. Window messages live in one queue on the main thread; SDL
// events and close signals are turned into messages only when the program looks at the queue,
// so every window procedure runs between frame passes, never from inside SDL or a signal.
#include "platform/window/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>

namespace {

struct Win32Window {
    WNDPROC pfProc;
    SDL_Window* ptSdl;  // null in the headless backend
    bool isShownOnce;
};

bool g_isHeadless;
bool g_isOpenGL;
bool g_isQuiet;
bool g_isVideoUp;
Win32MessageBoxHook g_pfMessageBoxHook;
int g_nCursor;  // the cursor shows while this display count is not negative
std::map<std::string, WNDCLASSA> g_tClasses;
std::set<Win32Window*> g_tWindows;
std::deque<MSG> g_tQueue;
Win32EventObserver g_pfObserver;

Win32Window* FindWindow(HWND hWnd) {
    Win32Window* ptWindow = static_cast<Win32Window*>(hWnd);
    return g_tWindows.count(ptWindow) ? ptWindow : nullptr;
}

// Starts SDL's video part on first use. SDL must leave SIGINT and SIGTERM to us: they close the
// program through the message queue whether or not a display exists.
bool EnsureVideo() {
    if (g_isVideoUp) return true;
    if (g_isHeadless) return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_DisableScreenSaver();
    SDL_ShowCursor(g_nCursor >= 0 ? SDL_ENABLE : SDL_DISABLE);
    g_isVideoUp = true;
    return true;
}

void StopVideoWhenUnused() {
    if (!g_isVideoUp || !g_tWindows.empty()) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_isVideoUp = false;
}

bool HasDisplayEnvironment() {
    const char* zX11 = getenv("DISPLAY");
    const char* zWayland = getenv("WAYLAND_DISPLAY");
    return (zX11 && zX11[0]) || (zWayland && zWayland[0]);
}

// A dialog where a person can see it; stderr when quiet, headless, without a display, or when
// the dialog cannot be shown.
int DialogMessageBox(HWND hWnd, const char* zText, const char* zCaption, unsigned int nType) {
    if (!g_isQuiet && !g_isHeadless && HasDisplayEnvironment()) {
        Win32Window* ptWindow = FindWindow(hWnd);
        Uint32 nFlags = (nType & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(nFlags, zCaption ? zCaption : "", zText ? zText : "",
                                     ptWindow ? ptWindow->ptSdl : nullptr) == 0)
            return IDOK;
    }
    fprintf(stderr, "%s: %s\n", zCaption ? zCaption : "", zText ? zText : "");
    fflush(stderr);
    return IDOK;
}

// SDL key codes to the virtual-key codes of the window messages (the keys the shell and the
// window-message keyboard input look at); 0 for keys without one.
int VirtualKey(SDL_Keycode nKey) {
    if (nKey >= SDLK_a && nKey <= SDLK_z) return 'A' + (nKey - SDLK_a);
    if (nKey >= SDLK_0 && nKey <= SDLK_9) return '0' + (nKey - SDLK_0);
    if (nKey >= SDLK_F1 && nKey <= SDLK_F12) return VK_F1 + (nKey - SDLK_F1);
    switch (nKey) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        default: return 0;
    }
}

Win32Window* WindowOfSdl(Uint32 nWindowId) {
    SDL_Window* ptSdl = SDL_GetWindowFromID(nWindowId);
    for (Win32Window* ptWindow : g_tWindows)
        if (ptWindow->ptSdl == ptSdl) return ptWindow;
    return nullptr;
}

void Post(Win32Window* ptWindow, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    g_tQueue.push_back(MSG{ptWindow, nMessage, wParam, lParam});
}

void TranslateSdlEvent(const SDL_Event& tEvent) {
    if (tEvent.type == SDL_WINDOWEVENT) {
        Win32Window* ptWindow = WindowOfSdl(tEvent.window.windowID);
        if (!ptWindow) return;
        switch (tEvent.window.event) {
            case SDL_WINDOWEVENT_CLOSE: Post(ptWindow, WM_DESTROY, 0, 0); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                Post(ptWindow, WM_ACTIVATEAPP, 1, 0);
                Post(ptWindow, WM_ACTIVATE, WA_ACTIVE, 0);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                Post(ptWindow, WM_ACTIVATE, WA_INACTIVE, 0);
                Post(ptWindow, WM_ACTIVATEAPP, 0, 0);
                break;
            // A window minimised while it keeps the focus (some window managers do that) is
            // inactive all the same: the minimised flag rides in the high word, as on Windows.
            case SDL_WINDOWEVENT_MINIMIZED: Post(ptWindow, WM_ACTIVATE, (WPARAM)WA_INACTIVE | (1u << 16), 0); break;
            default: break;
        }
        return;
    }
    if (tEvent.type == SDL_KEYDOWN || tEvent.type == SDL_KEYUP) {
        Win32Window* ptWindow = WindowOfSdl(tEvent.key.windowID);
        int nVirtualKey = VirtualKey(tEvent.key.keysym.sym);
        int nScanCode = Win32_ScanCodeOfSdl(tEvent.key.keysym.scancode);
        if (!ptWindow || (!nVirtualKey && !nScanCode)) return;
        bool isDown = tEvent.type == SDL_KEYDOWN;
        bool isSystem = nVirtualKey == VK_MENU || (tEvent.key.keysym.mod & KMOD_ALT);
        // lParam as the platform lays it out: repeat count, scan code, extended key, Alt context,
        // previous state, transition.
        LPARAM lParam = 1 | ((LPARAM)(nScanCode & 0x7F) << 16);
        if (nScanCode & 0x80) lParam |= (LPARAM)1 << 24;
        if (isSystem) lParam |= (LPARAM)1 << 29;
        if (!isDown || tEvent.key.repeat) lParam |= (LPARAM)1 << 30;
        if (!isDown) lParam |= (LPARAM)1 << 31;
        UINT nMessage = isDown ? (isSystem ? WM_SYSKEYDOWN : WM_KEYDOWN) : (isSystem ? WM_SYSKEYUP : WM_KEYUP);
        Post(ptWindow, nMessage, (WPARAM)nVirtualKey, lParam);
        return;
    }
    if (tEvent.type == SDL_TEXTINPUT) {
        Win32Window* ptWindow = WindowOfSdl(tEvent.text.windowID);
        if (!ptWindow) return;
        // UTF-8 to code points; only those below 256 have a character message.
        const unsigned char* zText = (const unsigned char*)tEvent.text.text;
        for (size_t i = 0; zText[i];) {
            unsigned nChar = zText[i];
            size_t nLength = nChar < 0x80 ? 1 : (nChar >> 5) == 6 ? 2 : (nChar >> 4) == 14 ? 3 : 4;
            if (nLength == 2 && zText[i + 1]) nChar = ((nChar & 0x1F) << 6) | (zText[i + 1] & 0x3F);
            if (nChar < 256 && (nLength == 1 || nLength == 2)) Post(ptWindow, WM_CHAR, (WPARAM)nChar, 1);
            for (size_t k = 0; k < nLength && zText[i]; k++) i++;
        }
        return;
    }
    if (tEvent.type == SDL_MOUSEBUTTONDOWN || tEvent.type == SDL_MOUSEBUTTONUP) {
        Win32Window* ptWindow = WindowOfSdl(tEvent.button.windowID);
        if (!ptWindow) return;
        bool isDown = tEvent.type == SDL_MOUSEBUTTONDOWN;
        switch (tEvent.button.button) {
            case SDL_BUTTON_LEFT: Post(ptWindow, isDown ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, 0); break;
            case SDL_BUTTON_RIGHT: Post(ptWindow, isDown ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, 0); break;
            case SDL_BUTTON_MIDDLE: Post(ptWindow, isDown ? WM_MBUTTONDOWN : WM_MBUTTONUP, 0, 0); break;
            default: break;
        }
        return;
    }
    if (tEvent.type == SDL_MOUSEMOTION) {
        Win32Window* ptWindow = WindowOfSdl(tEvent.motion.windowID);
        if (!ptWindow) return;
        // Client coordinates in the two words of lParam, as the menus' cursor reads them.
        LPARAM lParam = (LPARAM)(((uint32_t)(uint16_t)(int16_t)tEvent.motion.y << 16) |
                                 (uint32_t)(uint16_t)(int16_t)tEvent.motion.x);
        Post(ptWindow, WM_MOUSEMOVE, 0, lParam);
        return;
    }
    if (tEvent.type == SDL_MOUSEWHEEL) {
        Win32Window* ptWindow = WindowOfSdl(tEvent.wheel.windowID);
        if (!ptWindow || tEvent.wheel.y == 0) return;
        int nDelta = tEvent.wheel.y * WHEEL_DELTA;
        if (tEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) nDelta = -nDelta;
        Post(ptWindow, WM_MOUSEWHEEL, (WPARAM)((uint32_t)(uint16_t)(int16_t)nDelta << 16), 0);
    }
}

// Moves display events and close signals into the queue. A signal that arrives before any window
// exists stays pending until there is one to close.
void Pump() {
    if (!g_tWindows.empty() && Win32_TakeCloseSignal()) Post(*g_tWindows.begin(), WM_DESTROY, 0, 0);
    if (!g_isVideoUp) return;
    SDL_Event tEvent;
    while (SDL_PollEvent(&tEvent)) {
        if (g_pfObserver) g_pfObserver(&tEvent);
        TranslateSdlEvent(tEvent);
    }
}

void AskScreenSaver(Win32Window* ptWindow) {
    if (ptWindow->isShownOnce) return;
    ptWindow->isShownOnce = true;
    ptWindow->pfProc(ptWindow, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
}

}  // namespace

void Win32_SetEventObserver(Win32EventObserver pfObserver) { g_pfObserver = pfObserver; }

void Win32_SetHeadless(int isHeadless) { g_isHeadless = isHeadless != 0; }
void Win32_SetOpenGLWindows(int isOn) { g_isOpenGL = isOn != 0; }
int Win32_IsHeadless(void) { return g_isHeadless; }
void Win32_SetQuietMessageBoxes(int isQuiet) { g_isQuiet = isQuiet != 0; }

void Win32_SetMessageBoxHook(Win32MessageBoxHook pfHook) { g_pfMessageBoxHook = pfHook; }

int MessageBoxA(HWND hWnd, const char* zText, const char* zCaption, unsigned int nType) {
    if (g_pfMessageBoxHook) return g_pfMessageBoxHook(hWnd, zText, zCaption, nType);
    return DialogMessageBox(hWnd, zText, zCaption, nType);
}

uint16_t RegisterClassA(const WNDCLASSA* ptClass) {
    if (!ptClass || !ptClass->lpszClassName || !ptClass->lpfnWndProc) return 0;
    if (!g_tClasses.emplace(ptClass->lpszClassName, *ptClass).second) return 0;
    return (uint16_t)g_tClasses.size();
}

BOOL UnregisterClassA(const char* zClassName, HINSTANCE hInstance) {
    (void)hInstance;
    return zClassName && g_tClasses.erase(zClassName) ? 1 : 0;
}

HWND CreateWindowExA(DWORD nExStyle, const char* zClassName, const char* zWindowName, DWORD nStyle, int x, int y,
                     int nWidth, int nHeight, HWND hParent, void* hMenu, HINSTANCE hInstance, void* pxParam) {
    (void)nExStyle;
    (void)hParent;
    (void)hMenu;
    (void)hInstance;
    (void)pxParam;
    auto itClass = zClassName ? g_tClasses.find(zClassName) : g_tClasses.end();
    if (itClass == g_tClasses.end()) return nullptr;
    SDL_Window* ptSdl = nullptr;
    if (!g_isHeadless) {
        if (!EnsureVideo()) return nullptr;
        Uint32 nFlags = SDL_WINDOW_HIDDEN;
        if (nStyle & WS_POPUP) nFlags |= SDL_WINDOW_BORDERLESS;
        // A program that draws with OpenGL asks for windows able to hold a context (when the
        // display offers one); they are resizable, since the drawing layer stretches its picture.
        if (g_isOpenGL)
            ptSdl = SDL_CreateWindow(zWindowName ? zWindowName : "", x, y, nWidth, nHeight,
                                     nFlags | SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (!ptSdl) ptSdl = SDL_CreateWindow(zWindowName ? zWindowName : "", x, y, nWidth, nHeight, nFlags);
        if (!ptSdl) {
            StopVideoWhenUnused();
            return nullptr;
        }
    }
    Win32Window* ptWindow = new Win32Window{itClass->second.lpfnWndProc, ptSdl, false};
    g_tWindows.insert(ptWindow);
    ptWindow->pfProc(ptWindow, WM_CREATE, 0, 0);
    if (nStyle & WS_VISIBLE) ShowWindow(ptWindow, SW_SHOWDEFAULT);
    return ptWindow;
}

BOOL DestroyWindow(HWND hWnd) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow) return 0;
    ptWindow->pfProc(ptWindow, WM_DESTROY, 0, 0);
    g_tWindows.erase(ptWindow);
    // Messages still queued for the window have nobody to go to.
    for (auto it = g_tQueue.begin(); it != g_tQueue.end();)
        it = it->hwnd == ptWindow ? g_tQueue.erase(it) : it + 1;
    if (ptWindow->ptSdl) SDL_DestroyWindow(ptWindow->ptSdl);
    delete ptWindow;
    StopVideoWhenUnused();
    return 1;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow) return 0;
    if (nCmdShow == SW_HIDE) {
        if (ptWindow->ptSdl) SDL_HideWindow(ptWindow->ptSdl);
        return 1;
    }
    if (ptWindow->ptSdl) SDL_ShowWindow(ptWindow->ptSdl);
    AskScreenSaver(ptWindow);
    return 1;
}

LRESULT DefWindowProcA(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    (void)hWnd;
    (void)lParam;
    // The default of the screen-saver request is to let it start.
    if (nMessage == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_SCREENSAVE && g_isVideoUp) SDL_EnableScreenSaver();
    return 0;
}

BOOL PeekMessageA(MSG* ptMsg, HWND hWnd, UINT nFilterMin, UINT nFilterMax, UINT nRemove) {
    (void)hWnd;
    (void)nFilterMin;
    (void)nFilterMax;
    Pump();
    if (g_tQueue.empty()) return 0;
    if (ptMsg) *ptMsg = g_tQueue.front();
    if (nRemove & PM_REMOVE) g_tQueue.pop_front();
    return 1;
}

BOOL GetMessageA(MSG* ptMsg, HWND hWnd, UINT nFilterMin, UINT nFilterMax) {
    while (!PeekMessageA(ptMsg, hWnd, nFilterMin, nFilterMax, PM_REMOVE)) {
        if (g_isVideoUp)
            SDL_WaitEventTimeout(nullptr, 10);
        else
            Sleep(1);
    }
    return ptMsg->message != WM_QUIT;
}

// Characters come from the text-input events of the keyboard layer, not from key messages.
BOOL TranslateMessage(const MSG* ptMsg) {
    (void)ptMsg;
    return 0;
}

LRESULT DispatchMessageA(const MSG* ptMsg) {
    Win32Window* ptWindow = ptMsg ? FindWindow(ptMsg->hwnd) : nullptr;
    if (!ptWindow) return 0;
    return ptWindow->pfProc(ptWindow, ptMsg->message, ptMsg->wParam, ptMsg->lParam);
}

BOOL PostMessageA(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow) return 0;
    Post(ptWindow, nMessage, wParam, lParam);
    return 1;
}

void PostQuitMessage(int nExitCode) { g_tQueue.push_back(MSG{nullptr, WM_QUIT, (WPARAM)(intptr_t)nExitCode, 0}); }

int GetSystemMetrics(int nIndex) {
    SDL_DisplayMode tMode;
    bool isKnown = EnsureVideo() && SDL_GetDesktopDisplayMode(0, &tMode) == 0;
    if (nIndex == SM_CXSCREEN) return isKnown ? tMode.w : 640;
    if (nIndex == SM_CYSCREEN) return isKnown ? tMode.h : 480;
    return 0;
}

HWND GetForegroundWindow(void) {
    for (Win32Window* ptWindow : g_tWindows)
        if (ptWindow->ptSdl && (SDL_GetWindowFlags(ptWindow->ptSdl) & SDL_WINDOW_INPUT_FOCUS)) return ptWindow;
    return nullptr;
}

BOOL SetForegroundWindow(HWND hWnd) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow || !ptWindow->ptSdl) return 0;
    SDL_RaiseWindow(ptWindow->ptSdl);
    return 1;
}

int ShowCursor(int isShow) {
    g_nCursor += isShow ? 1 : -1;
    if (g_isVideoUp) SDL_ShowCursor(g_nCursor >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_nCursor;
}

int SetWindowTextA(HWND hWnd, const char* zText) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow) return 0;
    if (ptWindow->ptSdl) SDL_SetWindowTitle(ptWindow->ptSdl, zText ? zText : "");
    return 1;
}

BOOL Win32_SetGammaRamp(HWND hWnd, const uint16_t* pnRed, const uint16_t* pnGreen, const uint16_t* pnBlue) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow || !ptWindow->ptSdl) return 0;
    return SDL_SetWindowGammaRamp(ptWindow->ptSdl, pnRed, pnGreen, pnBlue) == 0;
}

int Win32_HasDisplay(HWND hWnd) {
    Win32Window* ptWindow = FindWindow(hWnd);
    return ptWindow && ptWindow->ptSdl;
}

void* Win32_GetSdlWindow(HWND hWnd) {
    Win32Window* ptWindow = FindWindow(hWnd);
    return ptWindow ? ptWindow->ptSdl : nullptr;
}

// In SDL's relative mode (a mouse held exclusively) this only moves SDL's own idea of the pointer,
// from which the next motion's position is counted; otherwise the pointer itself moves.
BOOL Win32_MovePointer(HWND hWnd, int x, int y) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow || !ptWindow->ptSdl) return 0;
    SDL_WarpMouseInWindow(ptWindow->ptSdl, x, y);
    return 1;
}

BOOL Win32_PlaceWindow(HWND hWnd, int x, int y, int nWidth, int nHeight) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow) return 0;
    if (ptWindow->ptSdl && nWidth > 0 && nHeight > 0) {
        SDL_SetWindowSize(ptWindow->ptSdl, nWidth, nHeight);
        SDL_SetWindowPosition(ptWindow->ptSdl, x, y);
    }
    return 1;
}

// The decoration sizes a common desktop theme gives a captioned window.
BOOL AdjustWindowRect(RECT* ptRect, DWORD nStyle, BOOL hasMenu) {
    (void)hasMenu;
    if (!ptRect) return 0;
    if (nStyle & WS_POPUP) return 1;
    int nFrame = (nStyle & WS_THICKFRAME) ? 4 : (nStyle & WS_CAPTION) ? 3 : 0;
    ptRect->left -= nFrame;
    ptRect->right += nFrame;
    ptRect->bottom += nFrame;
    ptRect->top -= nFrame + ((nStyle & WS_CAPTION) == WS_CAPTION ? 19 : 0);
    return 1;
}

void Win32_SetWindowStyle(HWND hWnd, DWORD nStyle) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (ptWindow && ptWindow->ptSdl) SDL_SetWindowBordered(ptWindow->ptSdl, (nStyle & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
}

BOOL IsIconic(HWND hWnd) {
    Win32Window* ptWindow = FindWindow(hWnd);
    return ptWindow && ptWindow->ptSdl && (SDL_GetWindowFlags(ptWindow->ptSdl) & SDL_WINDOW_MINIMIZED) ? 1 : 0;
}

BOOL GetWindowRect(HWND hWnd, RECT* ptRect) {
    Win32Window* ptWindow = FindWindow(hWnd);
    if (!ptWindow || !ptRect) return 0;
    int x = 0, y = 0, nWidth = 0, nHeight = 0;
    if (ptWindow->ptSdl) {
        SDL_GetWindowPosition(ptWindow->ptSdl, &x, &y);
        SDL_GetWindowSize(ptWindow->ptSdl, &nWidth, &nHeight);
    }
    *ptRect = RECT{x, y, x + nWidth, y + nHeight};
    return 1;
}
