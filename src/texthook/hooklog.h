// The hook library's two debug logs in the game's folder: "FuncDAZDebug.txt" (the translation
// file and the missing device) and "debug.txt" (the drawing). Each line is "%d:%s\n", numbered
// from 1 in this process; the first line of a process makes its file anew, later ones append.
#pragma once

enum HookLogFile {
    HOOKLOG_FUNC,   // "FuncDAZDebug.txt"
    HOOKLOG_DRAW,   // "debug.txt"
    HOOKLOG_FILES,
};

// The folder the logs are written in, ending in "/" (the game's folder, TextHook_Start sets it).
void HookLog_SetFolder(const char* zFolder);
// Writes one line formatted from the arguments.
void HookLog_Write(HookLogFile eFile, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));
// Lines written to the log in this process.
int HookLog_GetCount(HookLogFile eFile);
