// Our stand-in for the Win32 system services the game program's shell calls: the single-instance
// mutex, the last-error value, sleeping, the high-resolution counter, the program's version block,
// and the process signals that close the program. Written over POSIX; only what our code uses.
#pragma once

#include <cstdint>

typedef void* HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_ALREADY_EXISTS 183u

// A named mutex that only one process holds: a lock on a file in the user's runtime folder (or
// /tmp), which the system frees when the process dies, however it dies. When another process
// already holds it, the handle is still returned and GetLastError() gives ERROR_ALREADY_EXISTS,
// as the platform does; null with ERROR_INVALID_HANDLE when the lock file cannot be opened.
HANDLE CreateMutexA(void* pxAttributes, BOOL isInitialOwner, const char* zName);
BOOL ReleaseMutex(HANDLE hMutex);
BOOL CloseHandle(HANDLE hObject);
DWORD GetLastError(void);
void SetLastError(DWORD nError);

// Sleeps for nMilliseconds; 0 only yields the time slice.
void Sleep(DWORD nMilliseconds);

// The high-resolution counter: the monotonic clock in nanoseconds, frequency 10^9. Never fails.
BOOL QueryPerformanceCounter(int64_t* pnCount);
BOOL QueryPerformanceFrequency(int64_t* pnFrequency);
// Milliseconds of the monotonic clock, 64-bit so that it never wraps.
uint64_t GetTickCount64(void);
// The id of this process, unique among the processes running at the same time.
DWORD GetCurrentProcessId(void);

// The path of the running program (hModule must be null); returns its length, 0 on failure.
DWORD GetModuleFileNameA(void* hModule, char* zFileName, DWORD nSize);
// Changes the working folder; 0 on failure.
BOOL SetCurrentDirectoryA(const char* zPathName);
// Writes the working folder with its terminating zero into zBuffer (nSize bytes) and returns its
// length; returns the size needed (zero included) when it does not fit, 0 on failure.
DWORD GetCurrentDirectoryA(DWORD nSize, char* zBuffer);

// The process environment. GetEnvironmentVariableA writes the value as GetCurrentDirectoryA
// writes the folder, and returns 0 when the variable is not set. SetEnvironmentVariableA sets
// the value, or removes the variable when zValue is null; programs started afterwards inherit it.
DWORD GetEnvironmentVariableA(const char* zName, char* zBuffer, DWORD nSize);
BOOL SetEnvironmentVariableA(const char* zName, const char* zValue);

// The program's version block: the "FileVersion" text ("1, 0, 0, 0"), set by the program's main
// from its build; empty when the program has none.
void Win32_SetFileVersion(const char* zFileVersion);
const char* Win32_GetFileVersion(void);

// Installs handlers of SIGINT, SIGTERM and SIGHUP that ask the program's window to close (the message
// pump delivers WM_DESTROY to it, as for a window close). Safe to call more than once.
void Win32_InstallCloseSignals(void);
// Takes a pending close request from a signal: non-zero once per received signal burst.
int Win32_TakeCloseSignal(void);
// Raises a close request as a signal would (for tests).
void Win32_RequestClose(void);
// Non-zero while a close request from a signal waits to be taken (looking does not take it).
int Win32_IsCloseRequested(void);

// The DirectX version our own display layer provides: 8.1 (0x801).
int Win32_GetDirectXVersion(void);
