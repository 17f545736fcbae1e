// Win32 system services over POSIX: file-lock mutexes, the monotonic clock, the version block
// and the close signals. The signal handlers only set a flag; the window layer's message pump
// turns it into a window close on the main thread, so no handler runs engine code.
#include "platform/win32/win32_system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

thread_local DWORD g_nLastError;
volatile sig_atomic_t g_isCloseRequested;
std::string g_zFileVersion;

struct Win32Mutex {
    int nFd;
    bool isOwned;
};

void OnCloseSignal(int) { g_isCloseRequested = 1; }

// Where the lock files live: the per-user runtime folder when there is one that we may write
// into, else /tmp with the user id in the name so that two users do not share one instance. A
// runtime folder named by a session that is gone, or by another user's session (after su), would
// make the lock fail and the program say it is already running when it is not.
std::string LockPath(const char* zName) {
    const char* zRuntime = getenv("XDG_RUNTIME_DIR");
    if (zRuntime && zRuntime[0] == '/' && access(zRuntime, W_OK | X_OK) == 0)
        return std::string(zRuntime) + "/" + zName + ".lock";
    return "/tmp/" + std::string(zName) + "-" + std::to_string((unsigned long)getuid()) + ".lock";
}

}  // namespace

HANDLE CreateMutexA(void* pxAttributes, BOOL isInitialOwner, const char* zName) {
    (void)pxAttributes;
    (void)isInitialOwner;  // the lock is taken at once: the only use is a single-instance check
    // A name is one path component of our own choosing; refuse anything that could leave the folder.
    if (!zName || !zName[0] || strchr(zName, '/') || strcmp(zName, ".") == 0 || strcmp(zName, "..") == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    int nFd = open(LockPath(zName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (nFd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Win32Mutex* ptMutex = new Win32Mutex{nFd, false};
    if (flock(nFd, LOCK_EX | LOCK_NB) == 0) {
        ptMutex->isOwned = true;
        SetLastError(ERROR_SUCCESS);
    } else {
        SetLastError(ERROR_ALREADY_EXISTS);
    }
    return ptMutex;
}

BOOL ReleaseMutex(HANDLE hMutex) {
    Win32Mutex* ptMutex = static_cast<Win32Mutex*>(hMutex);
    if (!ptMutex || !ptMutex->isOwned) return 0;
    flock(ptMutex->nFd, LOCK_UN);
    ptMutex->isOwned = false;
    return 1;
}

// The only kernel objects this layer hands out are mutexes.
BOOL CloseHandle(HANDLE hObject) {
    Win32Mutex* ptMutex = static_cast<Win32Mutex*>(hObject);
    if (!ptMutex) return 0;
    close(ptMutex->nFd);  // closing the last descriptor also frees the lock
    delete ptMutex;
    return 1;
}

DWORD GetLastError(void) { return g_nLastError; }
void SetLastError(DWORD nError) { g_nLastError = nError; }

void Sleep(DWORD nMilliseconds) {
    if (nMilliseconds == 0) {
        sched_yield();
        return;
    }
    timespec tWait{(time_t)(nMilliseconds / 1000), (long)(nMilliseconds % 1000) * 1000000L};
    while (nanosleep(&tWait, &tWait) != 0 && errno == EINTR) {
    }
}

BOOL QueryPerformanceCounter(int64_t* pnCount) {
    timespec tNow;
    clock_gettime(CLOCK_MONOTONIC, &tNow);
    *pnCount = (int64_t)tNow.tv_sec * 1000000000LL + tNow.tv_nsec;
    return 1;
}

BOOL QueryPerformanceFrequency(int64_t* pnFrequency) {
    *pnFrequency = 1000000000LL;
    return 1;
}

uint64_t GetTickCount64(void) {
    timespec tNow;
    clock_gettime(CLOCK_MONOTONIC, &tNow);
    return (uint64_t)tNow.tv_sec * 1000u + (uint64_t)tNow.tv_nsec / 1000000u;
}

DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }

DWORD GetModuleFileNameA(void* hModule, char* zFileName, DWORD nSize) {
    if (hModule || !zFileName || nSize == 0) return 0;
    ssize_t nLength = readlink("/proc/self/exe", zFileName, nSize - 1);
    if (nLength <= 0) {
        zFileName[0] = 0;
        return 0;
    }
    zFileName[nLength] = 0;
    return (DWORD)nLength;
}

BOOL SetCurrentDirectoryA(const char* zPathName) { return zPathName && chdir(zPathName) == 0; }

// The platform's rule for a text handed out into a caller's buffer.
static DWORD Win32_CopyOut(const char* zText, char* zBuffer, DWORD nSize) {
    size_t nLength = strlen(zText);
    if (!zBuffer || nLength + 1 > nSize) return (DWORD)(nLength + 1);
    memcpy(zBuffer, zText, nLength + 1);
    return (DWORD)nLength;
}

DWORD GetCurrentDirectoryA(DWORD nSize, char* zBuffer) {
    std::string zFolder(256, '\0');
    while (!getcwd(&zFolder[0], zFolder.size())) {
        if (errno != ERANGE || zFolder.size() > (1u << 20)) return 0;
        zFolder.resize(zFolder.size() * 2);
    }
    return Win32_CopyOut(zFolder.c_str(), zBuffer, nSize);
}

DWORD GetEnvironmentVariableA(const char* zName, char* zBuffer, DWORD nSize) {
    const char* zValue = zName ? getenv(zName) : nullptr;
    return zValue ? Win32_CopyOut(zValue, zBuffer, nSize) : 0;
}

BOOL SetEnvironmentVariableA(const char* zName, const char* zValue) {
    if (!zName || !zName[0] || strchr(zName, '=')) return 0;
    return (zValue ? setenv(zName, zValue, 1) : unsetenv(zName)) == 0;
}

void Win32_SetFileVersion(const char* zFileVersion) { g_zFileVersion = zFileVersion ? zFileVersion : ""; }
const char* Win32_GetFileVersion(void) { return g_zFileVersion.c_str(); }

void Win32_InstallCloseSignals(void) {
    struct sigaction tAction;
    memset(&tAction, 0, sizeof(tAction));
    tAction.sa_handler = OnCloseSignal;
    sigemptyset(&tAction.sa_mask);
    sigaction(SIGINT, &tAction, nullptr);
    sigaction(SIGTERM, &tAction, nullptr);
    // A closed terminal or SSH session: a server started from it shuts down in order, as on SIGTERM,
    // instead of dying with its files half done.
    sigaction(SIGHUP, &tAction, nullptr);
}

int Win32_TakeCloseSignal(void) {
    if (!g_isCloseRequested) return 0;
    g_isCloseRequested = 0;
    return 1;
}

void Win32_RequestClose(void) { g_isCloseRequested = 1; }

int Win32_IsCloseRequested(void) { return g_isCloseRequested != 0; }

int Win32_GetDirectXVersion(void) { return 0x801; }
