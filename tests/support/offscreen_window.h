// A window of the window layer on SDL's offscreen video driver, for tests that push synthetic
// display events into it (keys, text, mouse, focus) as a player would. hWnd stays null when the
// driver cannot make a window; the test then skips.
#pragma once

#include <SDL.h>

#include <cstdlib>

#include "platform/window/window.h"

class OffscreenWindow {
public:
    OffscreenWindow(const char* zClassName, WNDPROC pfProc) : zClassName(zClassName) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        WNDCLASSA tClass{};
        tClass.lpfnWndProc = pfProc;
        tClass.lpszClassName = zClassName;
        RegisterClassA(&tClass);
        hWnd = CreateWindowExA(0, zClassName, zClassName, WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                               nullptr);
        for (Uint32 nId = 1; hWnd && !ptSdl && nId < 64; nId++) ptSdl = SDL_GetWindowFromID(nId);
    }
    ~OffscreenWindow() {
        if (hWnd) DestroyWindow(hWnd);
        UnregisterClassA(zClassName, nullptr);
    }
    // Every window event of SDL keeps its window's id at the same place.
    void Push(SDL_Event tEvent) const {
        tEvent.window.windowID = SDL_GetWindowID(ptSdl);
        SDL_PushEvent(&tEvent);
    }
    void Key(SDL_Scancode nScancode, bool isDown) const {
        SDL_Event tEvent{};
        tEvent.type = isDown ? SDL_KEYDOWN : SDL_KEYUP;
        tEvent.key.state = isDown ? SDL_PRESSED : SDL_RELEASED;
        tEvent.key.keysym.scancode = nScancode;
        tEvent.key.keysym.sym = SDL_GetKeyFromScancode(nScancode);
        Push(tEvent);
    }
    void Button(Uint8 nButton, bool isDown) const {
        SDL_Event tEvent{};
        tEvent.type = isDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        tEvent.button.button = nButton;
        tEvent.button.state = isDown ? SDL_PRESSED : SDL_RELEASED;
        Push(tEvent);
    }
    void Focus(bool isGained) const {
        SDL_Event tEvent{};
        tEvent.type = SDL_WINDOWEVENT;
        tEvent.window.event = isGained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        Push(tEvent);
    }
    // Takes every pending message to the window procedure.
    static void Pump() {
        MSG tMsg;
        while (PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&tMsg);
    }

    const char* zClassName;
    HWND hWnd = nullptr;
    SDL_Window* ptSdl = nullptr;
};
