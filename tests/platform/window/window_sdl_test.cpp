// The real backend of the window layer on SDL's offscreen video driver: display events become
// the window messages the shell handles.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/window.h"

static std::vector<MSG> g_tSeen;
// Stores whole messages and answers 0 without calling DefWindowProcA, so default handling cannot
// add to the record.
static LRESULT Recorder(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    g_tSeen.push_back(MSG{hWnd, nMessage, wParam, lParam});
    return 0;
}

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is created, because SDL picks its driver when the video system
        // starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        WNDCLASSA tClass{};
        tClass.lpfnWndProc = Recorder;
        tClass.lpszClassName = "SdlTest";
        RegisterClassA(&tClass);
        hWnd = CreateWindowExA(0, "SdlTest", "ZUL2 - Tarnwake", WS_VISIBLE | WS_CAPTION, 10, 20, 640, 480, nullptr,
                               nullptr, nullptr, nullptr);
        // The test body is then skipped, but TearDown still runs, hence its check for a null
        // window.
        if (!hWnd) GTEST_SKIP() << "no offscreen video driver";
        ptSdl = SDL_GetWindowFromID(1);
        // SDL numbers windows upwards through the process, so a later test's window no longer has
        // ID 1. IDs up to 15 are tried.
        for (Uint32 nId = 1; !ptSdl && nId < 16; nId++) ptSdl = SDL_GetWindowFromID(nId);
        ASSERT_NE(ptSdl, nullptr);
        Drain();
        // Creation and first show send messages of their own; dropping them lets tests index the
        // record from 0.
        g_tSeen.clear();
    }
    void TearDown() override {
        if (hWnd) DestroyWindow(hWnd);
        UnregisterClassA("SdlTest", nullptr);
    }
    // Peeks until the queue is empty and so returns, where GetMessageA would wait for more.
    void Drain() {
        MSG tMsg;
        while (PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&tMsg);
    }
    // Pushing an event does not change SDL's keyboard state, so the modifiers have to travel in
    // the event itself.
    void PushKey(Uint32 nType, SDL_Keycode nKey, Uint16 nMod) {
        SDL_Event tEvent{};
        tEvent.type = nType;
        tEvent.key.windowID = SDL_GetWindowID(ptSdl);
        tEvent.key.keysym.sym = nKey;
        tEvent.key.keysym.mod = nMod;
        SDL_PushEvent(&tEvent);
    }
    void PushWindowEvent(Uint8 nEvent) {
        SDL_Event tEvent{};
        tEvent.type = SDL_WINDOWEVENT;
        tEvent.window.windowID = SDL_GetWindowID(ptSdl);
        tEvent.window.event = nEvent;
        SDL_PushEvent(&tEvent);
    }
    HWND hWnd = nullptr;
    SDL_Window* ptSdl = nullptr;
};

TEST_F(SdlWindowTest, WindowHasItsTitleAndSize) {
    EXPECT_TRUE(Win32_HasDisplay(hWnd));
    EXPECT_STREQ(SDL_GetWindowTitle(ptSdl), "ZUL2 - Tarnwake");
    int nWidth = 0, nHeight = 0;
    SDL_GetWindowSize(ptSdl, &nWidth, &nHeight);
    EXPECT_EQ(nWidth, 640);
    EXPECT_EQ(nHeight, 480);
    SetWindowTextA(hWnd, "Tervolm");
    EXPECT_STREQ(SDL_GetWindowTitle(ptSdl), "Tervolm");
}

TEST_F(SdlWindowTest, AltF4ArrivesAsSystemKeys) {
    PushKey(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
    PushKey(SDL_KEYUP, SDLK_F4, KMOD_LALT);
    // Alt's own release no longer carries the Alt modifier, yet must still arrive as WM_SYSKEYUP.
    PushKey(SDL_KEYUP, SDLK_LALT, KMOD_NONE);
    PushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
    Drain();
    ASSERT_EQ(g_tSeen.size(), 5u);
    EXPECT_EQ(g_tSeen[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(g_tSeen[0].wParam, (WPARAM)VK_MENU);
    EXPECT_EQ(g_tSeen[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(g_tSeen[1].wParam, (WPARAM)VK_F4);
    EXPECT_EQ(g_tSeen[2].message, WM_SYSKEYUP);
    EXPECT_EQ(g_tSeen[3].message, WM_SYSKEYUP);
    EXPECT_EQ(g_tSeen[3].wParam, (WPARAM)VK_MENU);
    EXPECT_EQ(g_tSeen[4].message, WM_KEYDOWN);
    // SDL names the key by its lower-case character (97), the window message by the virtual key
    // 'A' (65).
    EXPECT_EQ(g_tSeen[4].wParam, (WPARAM)'A');
}

TEST_F(SdlWindowTest, CloseAndFocusBecomeWindowMessages) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Drain();
    std::vector<std::pair<UINT, WPARAM>> tGot;
    // Only message and wParam are compared.
    for (const MSG& t : g_tSeen) tGot.push_back({t.message, t.wParam});
    // Four events make six messages. Losing focus reports the window first and then the
    // application, gaining it the other way round. Minimizing sends one WM_ACTIVATE whose high
    // word is 1, so wParam is 0 + 65536.
    std::vector<std::pair<UINT, WPARAM>> tExpected{{WM_ACTIVATE, WA_INACTIVE},
                                                   {WM_ACTIVATEAPP, 0},
                                                   {WM_ACTIVATEAPP, 1},
                                                   {WM_ACTIVATE, WA_ACTIVE},
                                                   {WM_ACTIVATE, (WPARAM)WA_INACTIVE | (1u << 16)},
                                                   {WM_DESTROY, 0}};
    EXPECT_EQ(tGot, tExpected);
}
