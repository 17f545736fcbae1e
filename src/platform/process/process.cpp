// Program start and library loading over POSIX (posix_spawn, waitpid, dlopen). Command lines
// arrive in the Windows form that converter scripts were written for, so they are split here by
// the same rules the Windows C run-time uses, and never passed to a shell.
#include "platform/process/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <climits>
#include <cstdio>

extern char** environ;

static bool process_IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> Process_SplitCommandLine(const char* zCommandLine) {
    std::vector<std::string> tWords;
    if (!zCommandLine) return tWords;
    const char* p = zCommandLine;
    while (process_IsBlank(*p)) p++;
    if (*p == 0) return tWords;

    // The program name: quotes delimit it, backslashes are plain characters.
    std::string zWord;
    if (*p == '"') {
        p++;
        while (*p && *p != '"') zWord += *p++;
        if (*p == '"') p++;
    } else {
        while (*p && !process_IsBlank(*p)) zWord += *p++;
    }
    tWords.push_back(zWord);

    for (;;) {
        while (process_IsBlank(*p)) p++;
        if (*p == 0) break;
        zWord.clear();
        bool isQuoted = false;
        while (*p && (isQuoted || !process_IsBlank(*p))) {
            if (*p == '\\') {
                size_t nBackslashes = 0;
                while (*p == '\\') {
                    nBackslashes++;
                    p++;
                }
                if (*p == '"') {
                    zWord.append(nBackslashes / 2, '\\');
                    if (nBackslashes % 2) {
                        zWord += '"';
                        p++;
                    }
                    // An even count leaves the quote to the quoting rule below.
                } else {
                    zWord.append(nBackslashes, '\\');
                }
                continue;
            }
            if (*p == '"') {
                if (isQuoted && p[1] == '"') {
                    zWord += '"';
                    p += 2;
                } else {
                    isQuoted = !isQuoted;
                    p++;
                }
                continue;
            }
            zWord += *p++;
        }
        tWords.push_back(zWord);
    }
    return tWords;
}

// Starts the words as a program with only the standard streams inherited; 0 on failure.
static pid_t process_Spawn(std::vector<std::string>& tWords, bool isSearched) {
    std::vector<char*> tArgv;
    for (std::string& zWord : tWords) tArgv.push_back(&zWord[0]);
    tArgv.push_back(nullptr);

    // Only the standard streams reach the child: every other descriptor is closed in it.
    posix_spawn_file_actions_t tActions;
    posix_spawn_file_actions_init(&tActions);
    long nMaxFiles = sysconf(_SC_OPEN_MAX);
    if (nMaxFiles < 0 || nMaxFiles > 4096) nMaxFiles = 4096;
    for (int nFile = 3; nFile < (int)nMaxFiles; nFile++) {
        if (fcntl(nFile, F_GETFD) != -1) posix_spawn_file_actions_addclose(&tActions, nFile);
    }
    // The child writes to the same streams: what this process has printed so far must reach
    // them first, or a log in a file or pipe shows the child's lines before ours.
    fflush(nullptr);
    pid_t nPid = 0;
    int nResult = isSearched ? posix_spawnp(&nPid, tArgv[0], &tActions, nullptr, tArgv.data(), environ)
                             : posix_spawn(&nPid, tArgv[0], &tActions, nullptr, tArgv.data(), environ);
    posix_spawn_file_actions_destroy(&tActions);
    // glibc reports a program that cannot be found or executed here, not as a child's exit.
    return nResult == 0 ? nPid : 0;
}

static int process_ExitCode(int nStatus) { return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus); }

bool Process_Run(const char* zCommandLine, int* pnExitCode) {
    std::vector<std::string> tWords = Process_SplitCommandLine(zCommandLine);
    if (tWords.empty() || tWords[0].empty()) return false;
    pid_t nPid = process_Spawn(tWords, true);
    if (nPid == 0) return false;
    int nStatus = 0;
    while (waitpid(nPid, &nStatus, 0) < 0) {
        if (errno != EINTR) return false;
    }
    if (pnExitCode) *pnExitCode = process_ExitCode(nStatus);
    return true;
}

ProcessHandle Process_Start(const char* zCommandLine) {
    std::vector<std::string> tWords = Process_SplitCommandLine(zCommandLine);
    if (tWords.empty() || tWords[0].empty()) return 0;
    if (tWords[0].find('/') == std::string::npos) {
        // The program's own folder and the working folder come before PATH.
        for (const std::string& zFolder : {Process_GetProgramFolder(), std::string("./")}) {
            std::string zPath = zFolder + tWords[0];
            if (zFolder.empty() || access(zPath.c_str(), X_OK) != 0) continue;
            std::vector<std::string> tFound = tWords;
            tFound[0] = zPath;
            return process_Spawn(tFound, false);
        }
    }
    return process_Spawn(tWords, true);
}

int Process_Wait(ProcessHandle hProcess, int nMilliseconds, int* pnExitCode) {
    if (hProcess <= 0) return -1;
    // Short sleeps between looks: a bounded wait must come back to its caller in time.
    for (int nWaited = 0;; nWaited += 10) {
        int nStatus = 0;
        pid_t nDone = waitpid(hProcess, &nStatus, WNOHANG);
        if (nDone == hProcess) {
            if (pnExitCode) *pnExitCode = process_ExitCode(nStatus);
            return 1;
        }
        if (nDone < 0 && errno != EINTR) return -1;
        if (nMilliseconds >= 0 && nWaited >= nMilliseconds) return 0;
        usleep(10000);
    }
}

void Process_Terminate(ProcessHandle hProcess) {
    if (hProcess > 0) kill(hProcess, SIGTERM);
}

std::string Process_GetLibraryPathOf(const void* pxAddress) {
    Dl_info tInfo;
    if (!pxAddress || !dladdr(pxAddress, &tInfo) || !tInfo.dli_fname) return std::string();
    return tInfo.dli_fname;
}

ProcessLibrary Process_LoadLibrary(const char* zPath) { return dlopen(zPath, RTLD_NOW | RTLD_LOCAL); }

void* Process_GetProcAddress(ProcessLibrary hLibrary, const char* zName) { return dlsym(hLibrary, zName); }

void Process_FreeLibrary(ProcessLibrary hLibrary) {
    if (hLibrary) dlclose(hLibrary);
}

const char* Process_GetLibraryError(void) {
    const char* zError = dlerror();
    return zError ? zError : "";
}

std::string Process_GetProgramFolder(void) {
    char zPath[PATH_MAX];
    ssize_t nLength = readlink("/proc/self/exe", zPath, sizeof(zPath) - 1);
    if (nLength <= 0) return std::string();
    std::string zFolder(zPath, (size_t)nLength);
    size_t nSlash = zFolder.rfind('/');
    return nSlash == std::string::npos ? std::string() : zFolder.substr(0, nSlash + 1);
}

int Process_GetId(void) { return (int)getpid(); }
