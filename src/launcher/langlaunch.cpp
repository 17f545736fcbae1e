// The language launcher: the single-instance check, the copy table and the game's start. Files
// it replaces are written under a name of their own first and renamed over the old file only when
// complete, so a copy that fails halfway leaves the game's file as it was.
#include "launcher/langlaunch.h"

#include <cstdio>
#include <vector>

#include "platform/hostfs/hostfs.h"
#include "platform/process/process.h"
#include "platform/win32/win32_system.h"
#include "platform/window/window.h"

// The text of a GUID: the same name in both builds.
static const char* const LANGLAUNCH_MUTEX = "0xbe8e2ce1, 0xdab6, 0x11d6, 0xad, 0xd0, 0x0, 0xe0, 0x4c, 0x53, 0xf6, 0xe6";
static const char* const LANGLAUNCH_GAME = "ZUL.bin";
static const char* const LANGLAUNCH_ALREADY_RUNNING = "应用程序已经运行";
static const char* const LANGLAUNCH_ERROR_CAPTION = "错误";
// The caption of a copy failure's box: the program's title.
static const char* const LANGLAUNCH_TITLE = "langlaunch";
// Milliseconds between looks at the game and at a close request.
#define LANGLAUNCH_POLL_MS 100

// The copy table: destination folder, source pattern and failure message; "%s" stands for the
// language folder. The first two messages write their paths in another case than the folders.
static const struct {
    const char* zDestination;
    const char* zSource;
    const char* zMessage;
} langlaunch_atRows[LANGLAUNCH_ROWS] = {
    {"\\COMMON\\fonts", "\\COMMON\\fonts\\%s\\*.*", "common\\fonts\\%s 文件copy出错"},
    {"\\LANGUAGE\\english", "\\LANGUAGE\\english\\%s\\*.*", "\\Language\\English\\%s 文件copy出错"},
    {"\\MISSIONS\\multiplayer\\jadetemple", "\\MISSIONSCHG\\multiplayer\\jadetemple\\%s\\*.*",
     "\\MISSIONS\\multiplayer\\jadetemple\\%s 文件copy出错"},
    {"\\MISSIONS\\multiplayer\\pinecrest", "\\MISSIONSCHG\\multiplayer\\pinecrest\\%s\\*.*",
     "\\MISSIONS\\multiplayer\\pinecrest\\%s 文件copy出错"},
    {"\\MISSIONS\\multiplayer\\dunefield", "\\MISSIONSCHG\\multiplayer\\dunefield\\%s\\*.*",
     "\\MISSIONS\\multiplayer\\dunefield\\%s 文件copy出错"},
    {"\\MISSIONS\\multiplayer\\sawmill", "\\MISSIONSCHG\\multiplayer\\sawmill\\%s\\*.*",
     "\\MISSIONS\\multiplayer\\sawmill\\%s 文件copy出错"},
};

// A table text with the language folder put in.
static std::string LangLaunch_Format(const char* zText, const char* zLanguage) {
    std::string zOut;
    for (const char* p = zText; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            zOut += zLanguage;
            p++;
        } else {
            zOut += *p;
        }
    }
    return zOut;
}

std::string LangLaunch_GetRowMessage(int nRow, const char* zLanguage) {
    if ((unsigned)nRow >= LANGLAUNCH_ROWS) return std::string();
    return LangLaunch_Format(langlaunch_atRows[nRow].zMessage, zLanguage);
}

/*
==============================================================================
COPYING
==============================================================================
*/
// The host path of a path written with "\" or "/": existing names in their case on disk. Paths
// are as long as the system takes; the buffer grows until the path fits.
static std::string LangLaunch_HostPath(const std::string& zPath) {
    std::vector<char> zOut(zPath.size() + 256);
    while (!HostFs_FindPath(zOut.data(), zOut.size(), zPath.c_str()) && zOut[0] == 0 && !zPath.empty()) {
        if (zOut.size() > (1u << 20)) return std::string();
        zOut.resize(zOut.size() * 2);
    }
    return zOut.data();
}

// Whether a name matches a file pattern: "*" any run, "?" one character, letters in any case;
// "*.*" matches every name, with or without a dot, as the platform's file search has it.
static bool LangLaunch_Matches(const char* zPattern, const char* zName) {
    if (zPattern[0] == '*' && zPattern[1] == '.' && zPattern[2] == '*' && zPattern[3] == 0) return true;
    if (*zPattern == 0) return *zName == 0;
    if (*zPattern == '*') return LangLaunch_Matches(zPattern + 1, zName) || (*zName && LangLaunch_Matches(zPattern, zName + 1));
    if (*zName == 0) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; };
    if (*zPattern != '?' && lower(*zPattern) != lower(*zName)) return false;
    return LangLaunch_Matches(zPattern + 1, zName + 1);
}

// Copies one file, replacing the target only once the copy is whole.
static bool LangLaunch_CopyFile(const std::string& zFrom, const std::string& zTo) {
    FILE* ptIn = HostFs_Open(zFrom.c_str(), HOSTFS_READ);
    if (!ptIn) return false;
    std::string zTemp = zTo + "." + std::to_string(GetCurrentProcessId()) + ".langlaunch";
    FILE* ptOut = HostFs_Open(zTemp.c_str(), HOSTFS_WRITE);
    if (!ptOut) {
        fclose(ptIn);
        return false;
    }
    char anBuffer[65536];
    bool isOk = true;
    size_t nRead;
    while ((nRead = fread(anBuffer, 1, sizeof(anBuffer), ptIn)) > 0)
        if (fwrite(anBuffer, 1, nRead, ptOut) != nRead) isOk = false;
    isOk = isOk && !ferror(ptIn) && fflush(ptOut) == 0 && !ferror(ptOut);
    fclose(ptIn);
    isOk = fclose(ptOut) == 0 && isOk;
    isOk = isOk && HostFs_Rename(zTemp.c_str(), zTo.c_str());
    if (!isOk) HostFs_Remove(zTemp.c_str());
    return isOk;
}

struct LangLaunchEntry {
    std::string zName;
    bool isDirectory;
};

static void LangLaunch_Collect(const HostFsEntry* ptEntry, void* pxContext) {
    static_cast<std::vector<LangLaunchEntry>*>(pxContext)->push_back({ptEntry->zName, ptEntry->isDirectory});
}

bool LangLaunch_CopyFiles(const std::string& zSourcePattern, const std::string& zDestination) {
    std::string zSource = LangLaunch_HostPath(zSourcePattern);
    size_t nSlash = zSource.rfind('/');
    if (nSlash == std::string::npos) return false;
    std::string zFolder = zSource.substr(0, nSlash), zPattern = zSource.substr(nSlash + 1);
    std::vector<LangLaunchEntry> atEntries;
    HostFs_List(zFolder.c_str(), LangLaunch_Collect, &atEntries);
    std::string zTarget = LangLaunch_HostPath(zDestination);
    int nFound = 0;
    for (const LangLaunchEntry& tEntry : atEntries) {
        if (!LangLaunch_Matches(zPattern.c_str(), tEntry.zName.c_str())) continue;
        nFound++;
        // A sub-folder is found like a file and cannot be copied like one.
        if (tEntry.isDirectory) return false;
        if (!LangLaunch_CopyFile(zFolder + "/" + tEntry.zName, zTarget + "/" + tEntry.zName)) return false;
    }
    return nFound > 0;
}

/*
==============================================================================
THE PROGRAM
==============================================================================
*/
// Waits for the game; a close request of our own is passed on to it, and we end after it.
static void LangLaunch_WaitForGame(ProcessHandle hGame) {
    bool isAsked = false;
    while (Process_Wait(hGame, LANGLAUNCH_POLL_MS, nullptr) == 0) {
        if (!isAsked && Win32_TakeCloseSignal()) {
            Process_Terminate(hGame);
            isAsked = true;
        }
    }
}

int LangLaunch_Run(const LangLaunchVariant& tVariant) {
    HANDLE hMutex = CreateMutexA(nullptr, 0, LANGLAUNCH_MUTEX);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, LANGLAUNCH_ALREADY_RUNNING, LANGLAUNCH_ERROR_CAPTION, MB_OK);
        if (hMutex) CloseHandle(hMutex);
        return 0;
    }
    Win32_InstallCloseSignals();
    std::string zFolder;
    DWORD nSize = GetCurrentDirectoryA(0, nullptr);
    if (nSize > 0) {
        zFolder.resize(nSize);
        DWORD nLength = GetCurrentDirectoryA(nSize, &zFolder[0]);
        zFolder.resize(nLength < nSize ? nLength : 0);
    }
    for (int nRow = 0; nRow < LANGLAUNCH_ROWS; nRow++) {
        std::string zDestination = zFolder + langlaunch_atRows[nRow].zDestination;
        std::string zSource = zFolder + LangLaunch_Format(langlaunch_atRows[nRow].zSource, tVariant.zLanguage);
        if (!LangLaunch_CopyFiles(zSource, zDestination)) {
            MessageBoxA(nullptr, LangLaunch_GetRowMessage(nRow, tVariant.zLanguage).c_str(), LANGLAUNCH_TITLE, MB_OK);
            if (hMutex) CloseHandle(hMutex);
            return 0;
        }
    }
    // The hook goes into the environment the game inherits, so it is installed before the start
    // (the game's thread is not known yet) and taken away again when the game does not start.
    if (tVariant.pfInstallHook) tVariant.pfInstallHook(0);
    ProcessHandle hGame = Process_Start(LANGLAUNCH_GAME);
    if (hGame) LangLaunch_WaitForGame(hGame);
    if (tVariant.pfUninstallHook) tVariant.pfUninstallHook();
    if (hMutex) CloseHandle(hMutex);
    return hGame ? 1 : 0;
}
