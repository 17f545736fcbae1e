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

// The whole program: returns 1 after the game has run and ended, 0 in every other case (another
// launcher runs, a row of the copy table failed, the game could not be started).
int LangLaunch_Run(const LangLaunchVariant& tVariant);

// Copies every file that the source pattern ("folder\*.*", "\" or "/", any letter case) matches
// into the destination folder, replacing files there. False when the pattern matches nothing (an
// empty folder is a failure), or at the first entry that cannot be copied (a sub-folder among them).
bool LangLaunch_CopyFiles(const std::string& zSourcePattern, const std::string& zDestination);

// The message of a row of the copy table for a language (rows 0 to 5), for tests.
std::string LangLaunch_GetRowMessage(int nRow, const char* zLanguage);
#define LANGLAUNCH_ROWS 6
