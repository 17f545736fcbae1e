// The language launcher: the single-instance check, the copy table and the game's start. Files
// it replaces are written under a name of their own first and renamed over the old file only when
// complete, so a copy that fails halfway leaves the game's file as it was. Every stop before the
// game says what is missing, in the build's language.
#include "launcher/langlaunch.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/hostfs/hostfs.h"
#include "platform/process/process.h"
#include "platform/win32/win32_system.h"
#include "platform/window/window.h"

// The text of a GUID: the same name in both builds.
static const char* const LANGLAUNCH_MUTEX = "0xbe8e2ce1, 0xdab6, 0x11d6, 0xad, 0xd0, 0x0, 0xe0, 0x4c, 0x53, 0xf6, 0xe6";
static const char* const LANGLAUNCH_GAME = "ZUL.bin";
// The caption of a copy failure's box: the program's title.
static const char* const LANGLAUNCH_TITLE = "langlaunch";
// Milliseconds between looks at the game and at a close request.
#define LANGLAUNCH_POLL_MS 100

// The copy table: destination folder and source pattern; "%s" stands for the language folder.
static const struct {
    const char* zDestination;
    const char* zSource;
} langlaunch_atRows[LANGLAUNCH_ROWS] = {
    {"\\COMMON\\fonts", "\\COMMON\\fonts\\%s\\*.*"},
    {"\\LANGUAGE\\english", "\\LANGUAGE\\english\\%s\\*.*"},
    {"\\MISSIONS\\multiplayer\\jadetemple", "\\MISSIONSCHG\\multiplayer\\jadetemple\\%s\\*.*"},
    {"\\MISSIONS\\multiplayer\\pinecrest", "\\MISSIONSCHG\\multiplayer\\pinecrest\\%s\\*.*"},
    {"\\MISSIONS\\multiplayer\\dunefield", "\\MISSIONSCHG\\multiplayer\\dunefield\\%s\\*.*"},
    {"\\MISSIONS\\multiplayer\\sawmill", "\\MISSIONSCHG\\multiplayer\\sawmill\\%s\\*.*"},
};

// The words of one language. A copy failure names the language folder first, then (in its
// "%s" places, in this order) the folder it goes into and the entry concerned.
struct LangLaunchTexts {
    const char* zErrorCaption;
    const char* zAlreadyRunning;
    const char* zNoSource;
    const char* zEmptySource;
    const char* zSubfolder;
    const char* zNoDestination;
    const char* zCopyFailed;
    const char* zNoGame;
};
// The Chinese build keeps the row message's words (the folder, then "file copy went wrong") and
// adds what is missing.
static const LangLaunchTexts langlaunch_tChinese = {
    "错误",
    "应用程序已经运行",
    "%1$s 文件copy出错: 文件夹不存在",
    "%1$s 文件copy出错: 文件夹是空的",
    "%1$s 文件copy出错: 含有子文件夹 %3$s",
    "%1$s 文件copy出错: 目标文件夹 %2$s 不存在",
    "%1$s 文件copy出错: 无法复制 %3$s 到 %2$s",
    "找不到或无法启动游戏程序 ZUL.bin (启动器旁边、游戏文件夹或 PATH 中)",
};
static const LangLaunchTexts langlaunch_tEnglish = {
    "Error",
    "langlaunch is already running.",
    "The language folder \"%1$s\" is missing: its files are copied into \"%2$s\".",
    "The language folder \"%1$s\" holds no files to copy into \"%2$s\".",
    "The language folder \"%1$s\" holds the folder \"%3$s\": it may hold files only.",
    "The folder \"%2$s\" is missing: the files of \"%1$s\" are copied into it.",
    "Could not copy \"%1$s/%3$s\" into \"%2$s\".",
    "The game program \"ZUL.bin\" is missing or cannot be started: it is looked for beside the launcher, in the "
    "game's folder and on PATH (link or copy zul2 there under that name).",
};

static const LangLaunchTexts& LangLaunch_GetTexts(const char* zLanguage) {
    return strcmp(zLanguage, "ch") == 0 ? langlaunch_tChinese : langlaunch_tEnglish;
}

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

// A table path as the user sees it: below the game's folder, "/" between names, no pattern.
static std::string LangLaunch_ShownPath(const std::string& zTablePath) {
    std::string z = zTablePath;
    for (char& c : z)
        if (c == '\\') c = '/';
    if (z.size() >= 4 && z.compare(z.size() - 4, 4, "/*.*") == 0) z.resize(z.size() - 4);
    return z[0] == '/' ? z.substr(1) : z;
}

// The text with its "%1$s" .. "%3$s" places filled (the words of the two languages order them
// differently).
static std::string LangLaunch_Fill(const char* zText, const std::string azValue[3]) {
    std::string zOut;
    for (const char* p = zText; *p; p++) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '3' && p[2] == '$' && p[3] == 's') {
            zOut += azValue[p[1] - '1'];
            p += 3;
        } else {
            zOut += *p;
        }
    }
    return zOut;
}

std::string LangLaunch_GetRowMessage(int nRow, const char* zLanguage, const LangLaunchCopyFailure& tFailure) {
    if ((unsigned)nRow >= LANGLAUNCH_ROWS) return std::string();
    const LangLaunchTexts& tTexts = LangLaunch_GetTexts(zLanguage);
    const char* zText = nullptr;
    switch (tFailure.eResult) {
        case LANGLAUNCH_COPIED: return std::string();
        case LANGLAUNCH_NO_SOURCE: zText = tTexts.zNoSource; break;
        case LANGLAUNCH_EMPTY_SOURCE: zText = tTexts.zEmptySource; break;
        case LANGLAUNCH_SUBFOLDER: zText = tTexts.zSubfolder; break;
        case LANGLAUNCH_NO_DESTINATION: zText = tTexts.zNoDestination; break;
        case LANGLAUNCH_COPY_FAILED: zText = tTexts.zCopyFailed; break;
    }
    const std::string azValue[3] = {
        LangLaunch_ShownPath(LangLaunch_Format(langlaunch_atRows[nRow].zSource, zLanguage)),
        LangLaunch_ShownPath(langlaunch_atRows[nRow].zDestination), tFailure.zName};
    return LangLaunch_Fill(zText, azValue);
}

/*
==============================================================================
COPYING
==============================================================================
*/
// The host path of a path written with "\\" or "/": existing names in their case on disk. Paths
// are as long as the system takes; the buffer grows until the path fits. *pisFound (may be null)
// tells whether the whole path exists.
static std::string LangLaunch_HostPath(const std::string& zPath, bool* pisFound = nullptr) {
    std::vector<char> zOut(zPath.size() + 256);
    bool isFound;
    while (!(isFound = HostFs_FindPath(zOut.data(), zOut.size(), zPath.c_str())) && zOut[0] == 0 && !zPath.empty()) {
        if (zOut.size() > (1u << 20)) return std::string();
        zOut.resize(zOut.size() * 2);
    }
    if (pisFound) *pisFound = isFound;
    return zOut.data();
}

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

bool LangLaunch_CopyFiles(const std::string& zSourcePattern, const std::string& zDestination,
                          LangLaunchCopyFailure* ptFailure) {
    LangLaunchCopyFailure tFailure;
    if (!ptFailure) ptFailure = &tFailure;
    auto Fail = [ptFailure](LangLaunchCopyResult eResult, const std::string& zName) {
        ptFailure->eResult = eResult;
        ptFailure->zName = zName;
        return false;
    };
    size_t nCut = zSourcePattern.find_last_of("\\/");
    if (nCut == std::string::npos) return Fail(LANGLAUNCH_NO_SOURCE, std::string());
    bool isFolder = false, isTarget = false;
    std::string zFolder = LangLaunch_HostPath(zSourcePattern.substr(0, nCut), &isFolder);
    std::string zPattern = zSourcePattern.substr(nCut + 1);
    if (!isFolder) return Fail(LANGLAUNCH_NO_SOURCE, std::string());
    std::vector<LangLaunchEntry> atEntries;
    HostFs_List(zFolder.c_str(), LangLaunch_Collect, &atEntries);
    std::string zTarget = LangLaunch_HostPath(zDestination, &isTarget);
    int nFound = 0;
    for (const LangLaunchEntry& tEntry : atEntries) {
        if (!LangLaunch_Matches(zPattern.c_str(), tEntry.zName.c_str())) continue;
        nFound++;
        // A sub-folder is found like a file and cannot be copied like one.
        if (tEntry.isDirectory) return Fail(LANGLAUNCH_SUBFOLDER, tEntry.zName);
        if (!isTarget) return Fail(LANGLAUNCH_NO_DESTINATION, std::string());
        if (!LangLaunch_CopyFile(zFolder + "/" + tEntry.zName, zTarget + "/" + tEntry.zName))
            return Fail(LANGLAUNCH_COPY_FAILED, tEntry.zName);
    }
    if (nFound == 0) return Fail(LANGLAUNCH_EMPTY_SOURCE, std::string());
    ptFailure->eResult = LANGLAUNCH_COPIED;
    return true;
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
    const LangLaunchTexts& tTexts = LangLaunch_GetTexts(tVariant.zLanguage);
    HANDLE hMutex = CreateMutexA(nullptr, 0, LANGLAUNCH_MUTEX);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, tTexts.zAlreadyRunning, tTexts.zErrorCaption, MB_OK);
        if (hMutex) CloseHandle(hMutex);
        return 1;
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
        LangLaunchCopyFailure tFailure;
        if (!LangLaunch_CopyFiles(zSource, zDestination, &tFailure)) {
            MessageBoxA(nullptr, LangLaunch_GetRowMessage(nRow, tVariant.zLanguage, tFailure).c_str(), LANGLAUNCH_TITLE,
                        MB_OK);
            if (hMutex) CloseHandle(hMutex);
            return 1;
        }
    }
    // The hook goes into the environment the game inherits, so it is installed before the start
    // (the game's thread is not known yet) and taken away again when the game does not start.
    if (tVariant.pfInstallHook) tVariant.pfInstallHook(0);
    ProcessHandle hGame = Process_Start(LANGLAUNCH_GAME);
    if (hGame)
        LangLaunch_WaitForGame(hGame);
    else
        MessageBoxA(nullptr, tTexts.zNoGame, LANGLAUNCH_TITLE, MB_OK);
    if (tVariant.pfUninstallHook) tVariant.pfUninstallHook();
    if (hMutex) CloseHandle(hMutex);
    return 1;
}
