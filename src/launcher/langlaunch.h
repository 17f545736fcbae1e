// The language launcher of the localised edition: one copy at a time, it copies the files of one
// language over the game's font, text and multiplayer-map files, starts the game program
// "ZUL.bin" from the game's folder (the working folder) and waits until the game has ended. Two
// builds differ in the language folder ("en", "ch") and in the text hook, which the Chinese build
// installs around the game (texthook/texthook.h). It shows nothing but message boxes.
//
// On a close request (SIGTERM, SIGINT) while the game runs, the game is asked to end as well, and
// the launcher ends after it.
#pragma once

#include <cstdint>
#include <string>

// One build of the launcher.
struct LangLaunchVariant {
    const char* zLanguage;                     // "en" or "ch": the language folder of the copy table
    int (*pfInstallHook)(uint32_t nThreadId);  // the text hook's, or null (English build)
    int (*pfUninstallHook)(void);
};

// The whole program: returns 1 after the game has run and ended, and 1 with a message that says
// what is missing where it stops before (another launcher runs, a row of the copy table failed,
// the game could not be started): no case ends as though it had worked. Messages are in the
// variant's language ("ch" Chinese, else English), with paths in "/" form below the game's folder.
int LangLaunch_Run(const LangLaunchVariant& tVariant);

// Why a copy failed.
enum LangLaunchCopyResult {
    LANGLAUNCH_COPIED,
    LANGLAUNCH_NO_SOURCE,       // the language folder is not there
    LANGLAUNCH_EMPTY_SOURCE,    // the pattern matches nothing in it
    LANGLAUNCH_SUBFOLDER,       // it holds a folder (zName), which cannot be copied like a file
    LANGLAUNCH_NO_DESTINATION,  // the folder the files go into is not there
    LANGLAUNCH_COPY_FAILED,     // the file zName could not be read or written
};
struct LangLaunchCopyFailure {
    LangLaunchCopyResult eResult = LANGLAUNCH_COPIED;
    std::string zName;  // the entry concerned, for a sub-folder or a failed file
};

// Copies every file that the source pattern ("folder\*.*", "\" or "/", any letter case) matches
// into the destination folder, replacing files there. False when the pattern matches nothing (an
// empty folder is a failure), or at the first entry that cannot be copied (a sub-folder among them);
// ptFailure (may be null) then says why.
bool LangLaunch_CopyFiles(const std::string& zSourcePattern, const std::string& zDestination,
                          LangLaunchCopyFailure* ptFailure = nullptr);

// The message of a failed row of the copy table (rows 0 to 5) in the language's words; "" for
// another row.
std::string LangLaunch_GetRowMessage(int nRow, const char* zLanguage, const LangLaunchCopyFailure& tFailure);
#define LANGLAUNCH_ROWS 6
