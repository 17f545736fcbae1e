/*
 * Drives the window layer with no display and reads the results from a log. RecordingProc appends
 * each message it receives to g_zSeen as "number:wParam ", and the tests compare that string, so
 * both the kind and the order of messages are checked. The fixture switches headless mode on and
 * registers the class before a test creates its window, then undoes both. Close requests and
 * signals take another path: they surface as WM_DESTROY from PeekMessageA. The last tests cover
 * the named mutex, the performance counter and the version values, and need no window.
 */
#include "platform/win32/win32_window.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <sys/wait.h>

// Shared by the window procedure and the tests. SetUp empties it, and tests empty it again after
// creating a window to drop the creation messages.
static std::string g_zSeen;
static LRESULT g_nScreenSaveResult;

// Logs before it answers, so a message shows up whatever the reply. WM_SYSKEYDOWN (260) with
// VK_MENU (18) becomes "260:18 ".
static LRESULT RecordingProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    g_zSeen += std::to_string(nMessage) + ":" + std::to_string(wParam) + " ";
    // Answered here and not by DefWindowProcA, so the reply to the screen-saver question is under
    // the test's control.
    if (nMessage == WM_SYSCOMMAND) return g_nScreenSaveResult;
    return DefWindowProcA(hWnd, nMessage, wParam, lParam);
}

class HeadlessWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a window is created, and switched back in TearDown after the class is gone,
        // so later tests start from the normal mode.
        Win32_SetHeadless(1);
        WNDCLASSA tClass{};
        tClass.lpfnWndProc = RecordingProc;
        tClass.lpszClassName = "TestClass";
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
    // WS_VISIBLE makes creation show the window as well. That is why a second message, 274
    // (WM_SYSCOMMAND) with 61760 (SC_SCREENSAVE), follows WM_CREATE.
    HWND hWnd = CreateWindowExA(0, "TestClass", "title", WS_VISIBLE | WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    // WM_CREATE, then the screen-saver question of the first show.
    EXPECT_EQ(g_zSeen, "1:0 274:61760 ");
    // A headless window has a valid handle but nothing on a screen, so callers cannot take the
    // handle as proof of a display.
    EXPECT_FALSE(Win32_HasDisplay(hWnd));
    EXPECT_EQ(SetWindowTextA(hWnd, "ZUL2 - Tarnwake"), 1);
    g_zSeen.clear();
    EXPECT_EQ(DestroyWindow(hWnd), 1);
    EXPECT_EQ(g_zSeen, "2:0 ");
    // A stale handle gives 0 and does no harm.
    EXPECT_EQ(DestroyWindow(hWnd), 0);  // already gone
}

TEST_F(HeadlessWindowTest, PostedMessagesAreDispatchedInOrderAndQuitEndsGetMessage) {
    HWND hWnd = CreateWindowExA(0, "TestClass", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    g_zSeen.clear();
    PostMessageA(hWnd, WM_SYSKEYDOWN, VK_MENU, 0);
    PostMessageA(hWnd, WM_SYSKEYDOWN, VK_F4, 0);
    PostQuitMessage(3);
    MSG tMsg;
    // PM_NOREMOVE leaves the first key in the queue, so the loop below still dispatches both.
    ASSERT_TRUE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(tMsg.message, WM_SYSKEYDOWN);
    while (GetMessageA(&tMsg, nullptr, 0, 0)) DispatchMessageA(&tMsg);
    // GetMessageA returns 0 for WM_QUIT but still fills tMsg, which is how the exit code 3 can be
    // read from wParam after the loop.
    EXPECT_EQ(tMsg.message, WM_QUIT);
    EXPECT_EQ(tMsg.wParam, 3u);
    EXPECT_EQ(g_zSeen, "260:18 260:115 ");
    // The quit message was consumed by GetMessageA and does not come back.
    EXPECT_FALSE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));
    DestroyWindow(hWnd);
}

TEST_F(HeadlessWindowTest, CloseSignalBecomesDestroyOfTheWindow) {
    Win32_RequestClose();  // before any window: stays pending
    MSG tMsg;
    EXPECT_FALSE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));
    HWND hWnd = CreateWindowExA(0, "TestClass", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    // The pending request is turned into a message only now that there is a window to address it
    // to.
    ASSERT_TRUE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(tMsg.hwnd, hWnd);
    EXPECT_EQ(tMsg.message, WM_DESTROY);
    EXPECT_FALSE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_NOREMOVE));  // once per signal
    DestroyWindow(hWnd);
}

TEST_F(HeadlessWindowTest, SigtermIsDeliveredAsClose) {
    // Must come before raise: the default action of SIGTERM would end the test process.
    Win32_InstallCloseSignals();
    HWND hWnd = CreateWindowExA(0, "TestClass", "t", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    // raise returns only after the handler has run, so the peek below needs no waiting.
    raise(SIGTERM);
    MSG tMsg;
    ASSERT_TRUE(PeekMessageA(&tMsg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(tMsg.message, WM_DESTROY);
    DestroyWindow(hWnd);
    // Back to the default action, so a later SIGTERM ends the test program again.
    signal(SIGTERM, SIG_DFL);
}

TEST(Win32System, SecondHolderOfAMutexSeesAlreadyExists) {
    std::string zName = "ZulTestMutex" + std::to_string(getpid());
    HANDLE hFirst = CreateMutexA(nullptr, 1, zName.c_str());
    ASSERT_NE(hFirst, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Another process sees it taken while we hold it, and free once we closed it.
    auto ChildSees = [&]() {
        pid_t nPid = fork();
        if (nPid == 0) {
            HANDLE h = CreateMutexA(nullptr, 1, zName.c_str());
            _exit(h && GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0);
        }
        int nStatus = 0;
        waitpid(nPid, &nStatus, 0);
        return WEXITSTATUS(nStatus);
    };
    EXPECT_EQ(ChildSees(), 1);
    ReleaseMutex(hFirst);
    CloseHandle(hFirst);
    // The first child's own handle went away with its process, so nothing but hFirst could have
    // kept the name taken.
    EXPECT_EQ(ChildSees(), 0);
    EXPECT_EQ(CreateMutexA(nullptr, 1, "../escape"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32System, MutexWorksWhenTheRuntimeFolderIsGone) {
    const char* zSaved = getenv("XDG_RUNTIME_DIR");
    std::string zSavedValue = zSaved ? zSaved : "";
    // Points at a folder that does not exist; the process id keeps the name from meeting a real
    // one.
    setenv("XDG_RUNTIME_DIR", ("/nonexistent-zul-" + std::to_string(getpid())).c_str(), 1);
    std::string zName = "ZulTestGoneRuntime" + std::to_string(getpid());
    HANDLE hFirst = CreateMutexA(nullptr, 1, zName.c_str());
    EXPECT_NE(hFirst, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The second call runs in the same process, so the fallback must also detect a holder there.
    HANDLE hSecond = CreateMutexA(nullptr, 1, zName.c_str());
    EXPECT_NE(hSecond, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    if (hSecond) CloseHandle(hSecond);
    if (hFirst) {
        ReleaseMutex(hFirst);
        CloseHandle(hFirst);
    }
    unlink(("/tmp/" + zName + "-" + std::to_string((unsigned long)getuid()) + ".lock").c_str());
    // Unset and empty are different states, so a variable that was absent is removed again and not
    // set to "".
    if (zSaved)
        setenv("XDG_RUNTIME_DIR", zSavedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(Win32System, CounterAndVersionBlock) {
    int64_t nFrequency = 0, nFirst = 0, nSecond = 0;
    EXPECT_TRUE(QueryPerformanceFrequency(&nFrequency));
    EXPECT_EQ(nFrequency, 1000000000);
    QueryPerformanceCounter(&nFirst);
    Sleep(2);
    QueryPerformanceCounter(&nSecond);
    // Only a lower bound is checked, since Sleep may take longer than asked.
    EXPECT_GE(nSecond - nFirst, 2000000);
    Win32_SetFileVersion("1, 0, 0, 0");
    EXPECT_STREQ(Win32_GetFileVersion(), "1, 0, 0, 0");
    EXPECT_EQ(Win32_GetDirectXVersion(), 0x801);
}
