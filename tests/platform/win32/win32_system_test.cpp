// The system services of the win32 layer, which need no window: the single-instance mutex across
// processes, the counter and the version block.
#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Success and "already exists" both hand back a usable handle, so the last error, read straight
// after the call, is what tells the first holder from the second.
TEST(Win32System, SecondHolderOfAMutexSeesAlreadyExists) {
    std::string zName = "ZulTestMutex" + std::to_string(getpid());
    HANDLE hFirst = CreateMutexA(nullptr, 1, zName.c_str());
    ASSERT_NE(hFirst, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Another process sees it taken while we hold it, and free once we closed it.
    auto ChildSees = [&]() {
        pid_t nPid = fork();
        // The child reports through its exit code, 1 for taken and 0 for free. _exit skips the
        // exit handlers and stdio buffers copied from the parent, so no test output appears twice.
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
    EXPECT_EQ(ChildSees(), 0);
    // A name that would climb out of a folder as a path is refused: no handle, and an error of its
    // own.
    EXPECT_EQ(CreateMutexA(nullptr, 1, "../escape"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Win32System, MutexWorksWhenTheRuntimeFolderIsGone) {
    const char* zSaved = getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards zSaved only
    // tells whether the variable existed.
    std::string zSavedValue = zSaved ? zSaved : "";
    setenv("XDG_RUNTIME_DIR", ("/nonexistent-zul-" + std::to_string(getpid())).c_str(), 1);
    std::string zName = "ZulTestGoneRuntime" + std::to_string(getpid());
    HANDLE hFirst = CreateMutexA(nullptr, 1, zName.c_str());
    EXPECT_NE(hFirst, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE hSecond = CreateMutexA(nullptr, 1, zName.c_str());
    EXPECT_NE(hSecond, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    if (hSecond) CloseHandle(hSecond);
    if (hFirst) {
        ReleaseMutex(hFirst);
        CloseHandle(hFirst);
    }
    // The lock then lies in /tmp under name and user id. For process 42 and user 1000 that is
    // /tmp/ZulTestGoneRuntime42-1000.lock.
    unlink(("/tmp/" + zName + "-" + std::to_string((unsigned long)getuid()) + ".lock").c_str());
    if (zSaved)
        setenv("XDG_RUNTIME_DIR", zSavedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(Win32System, CounterAndVersionBlock) {
    int64_t nFrequency = 0, nFirst = 0, nSecond = 0;
    EXPECT_TRUE(QueryPerformanceFrequency(&nFrequency));
    // A billion ticks per second makes one tick a nanosecond, so the 2 ms sleep below must span at
    // least 2000000 ticks.
    EXPECT_EQ(nFrequency, 1000000000);
    QueryPerformanceCounter(&nFirst);
    Sleep(2);
    QueryPerformanceCounter(&nSecond);
    EXPECT_GE(nSecond - nFirst, 2000000);
    Win32_SetFileVersion("1, 0, 0, 0");
    EXPECT_STREQ(Win32_GetFileVersion(), "1, 0, 0, 0");
    EXPECT_EQ(Win32_GetDirectXVersion(), 0x801);
}

TEST(Win32System, EnvironmentAndWorkingFolderFollowTheBufferRule) {
    ASSERT_TRUE(SetEnvironmentVariableA("ZUL_TEST_VARIABLE", "abc"));
    char zBuffer[8];
    EXPECT_EQ(GetEnvironmentVariableA("ZUL_TEST_VARIABLE", zBuffer, sizeof(zBuffer)), 3u);
    EXPECT_STREQ(zBuffer, "abc");
    // Success returns the length without the terminator (3), a short buffer returns the size with
    // it (4).
    EXPECT_EQ(GetEnvironmentVariableA("ZUL_TEST_VARIABLE", zBuffer, 3), 4u);  // the size needed
    // A null value removes the variable, and the next read returns 0.
    ASSERT_TRUE(SetEnvironmentVariableA("ZUL_TEST_VARIABLE", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA("ZUL_TEST_VARIABLE", zBuffer, sizeof(zBuffer)), 0u);
    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "c"));
    char zFolder[4096];
    DWORD nLength = GetCurrentDirectoryA(sizeof(zFolder), zFolder);
    ASSERT_GT(nLength, 0u);
    EXPECT_EQ(nLength, strlen(zFolder));
    // One byte cannot hold the path, so the answer again counts the terminator.
    EXPECT_EQ(GetCurrentDirectoryA(1, zFolder), nLength + 1);
}
