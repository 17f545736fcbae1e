// The headless backend of the window layer: window messages, close signals and message boxes
// without a display.
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

// Text log of the messages received, compared as a whole so that a missing, extra or swapped
// message fails the test.
static std::string g_zSeen;
static LRESULT g_nScreenSaveResult;

static LRESULT RecordingProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    g_zSeen += std::to_string(nMessage) + ":" + std::to_string(wParam) + " ";
    // A fixed reply of 1 from SetUp keeps the screen-saver question away from DefWindowProcA.
    if (nMessage == WM_SYSCOMMAND) return g_nScreenSaveResult;
    return DefWindowProcA(hWnd, nMessage, wParam, lParam);
}

class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Win32_SetHeadless(1);
        WNDCLASSA tClass{};
        tClass.lpfnWndProc = RecordingProc;
        tClass.lpszClassName = "TestClass";
        // An assertion failing in SetUp keeps the test body from running without its class.
        ASSERT_NE(RegisterClassA(&tClass), 0);
        g_zSeen.clear();
        g_nScreenSaveResult = 1;
    }
    void TearDown() override {
        UnregisterClassA("TestClass", nullptr);
        Win32_SetHeadless(0);
    }
};

TEST_F(HeadlessWindowTest, CreateShowAndDestroySendTheirMessages) {
    HWND hWnd = CreateWindowExA(0, "TestClass", "title", WS_VISIBLE | WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    // WM_CREATE, then the screen-saver question of the first show.
    EXPECT_EQ(g_zSeen, "1:0 274:61760 ");
    EXPECT_FALSE(Win32_HasDisplay(hWnd));
    EXPECT_EQ(SetWindowTextA(hWnd, "ZUL2 - Tarnwake"), 1);
    // Emptied so that the next comparison sees the destruction alone: 2 is WM_DESTROY.
    g_zSeen.clear();
    EXPECT_EQ(DestroyWindow(hWnd), 1);
    EXPECT_EQ(g_zSeen, "2:0 ");
    EXPECT_EQ(DestroyWindow(hWnd), 0);  // already gone
}

TEST_F(HeadlessWindowTest, PostedMessagesAreDispatchedInOrderAndQuitEndsGetMessage) {
    HWND hWnd = CreateWindowExA(0, "TestClass", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    g_zSeen.clear();
    // Posting only queues; RecordingProc is not run until DispatchMessageA, so the log stays empty
    // up to the loop.
    PostMessageA(hWnd, WM_SYSKEYDOWN, VK_MENU, 0);
    PostMessageA(hWnd, WM_SYSKEYDOWN, VK_F4, 0);
    PostQuitMessage(3);
    MSG tMsg;
    ASSERT_TRUE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(tMsg.message, WM_SYSKEYDOWN);
    while (GetMessageA(&tMsg, nullptr, 0, 0)) DispatchMessageA(&tMsg);
    EXPECT_EQ(tMsg.message, WM_QUIT);
    EXPECT_EQ(tMsg.wParam, 3u);
    // Alt (18) before F4 (115), the order of posting. WM_QUIT is absent because it ends the loop
    // before a dispatch.
    EXPECT_EQ(g_zSeen, "260:18 260:115 ");
    EXPECT_FALSE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));
    DestroyWindow(hWnd);
}

TEST_F(HeadlessWindowTest, CloseSignalBecomesDestroyOfTheWindow) {
    Win32_RequestClose();  // before any window: stays pending
    MSG tMsg;
    // With no window there is nobody to address, so the queue looks empty while the request is
    // kept.
    EXPECT_FALSE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));
    HWND hWnd = CreateWindowExA(0, "TestClass", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(tMsg.hwnd, hWnd);
    EXPECT_EQ(tMsg.message, WM_DESTROY);
    EXPECT_FALSE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));  // once per signal
    // The message above was taken but never dispatched, so the window is still there to be
    // destroyed.
    DestroyWindow(hWnd);
}

// SIGHUP too: a server started from an SSH session that closes ends in order.
TEST_F(HeadlessWindowTest, SigtermSigintAndSighupAreDeliveredAsClose) {
    Win32_InstallCloseSignals();
    // One window per signal: each pass must turn its own signal into its own WM_DESTROY, with
    // nothing left over from the pass before.
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        HWND hWnd = CreateWindowExA(0, "TestClass", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        raise(nSignal);
        MSG tMsg;
        ASSERT_TRUE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(tMsg.message, WM_DESTROY);
        DestroyWindow(hWnd);
    }
    // The handlers belong to the whole process and would otherwise outlast this test.
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) signal(nSignal, SIG_DFL);
}

TEST_F(HeadlessWindowTest, MessageBoxWithoutADisplayGoesToStderr) {
    // Redirects stderr until GetCapturedStderr, which ends the capture and returns the text.
    testing::internal::CaptureStderr();
    // Returns IDOK at once, as if the only button had been pressed, so a program without a display
    // does not hang on the box.
    EXPECT_EQ(MessageBoxA(nullptr, "Couldn't open window", "Tervolm", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tervolm: Couldn't open window\n");
}
