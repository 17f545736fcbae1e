// Program start and library loading over POSIX (posix_spawn, waitpid, dlopen). Command lines
// arrive in the Windows form that converter scripts were written for, so they are split here by
// the same rules the Windows C run-time uses, and never passed to a shell.
#include "platform/process/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool Process_Run(const char* zCommandLine, int* pnExitCode) {
    std::vector<std::string> tWords = Process_SplitCommandLine(zCommandLine);
    if (tWords.empty() || tWords[0].empty()) return false;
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
    int nResult = posix_spawnp(&nPid, tArgv[0], &tActions, nullptr, tArgv.data(), environ);
    posix_spawn_file_actions_destroy(&tActions);
    // glibc reports a program that cannot be found or executed here, not as a child's exit.
    if (nResult != 0) return false;

    int nStatus = 0;
    while (waitpid(nPid, &nStatus, 0) < 0) {
        if (errno != EINTR) return false;
    }
    if (pnExitCode) *pnExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    return true;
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
