// The hook library's debug logs. A log is opened for each line and closed again: the game may end
// at any moment without closing the library, and a line that was written must be on disk.
// Invariant: the count of a log is the number of its last line.
#include "texthook/hooklog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/hostfs/hostfs.h"

static std::string hooklog_zFolder;
static int hooklog_anCount[HOOKLOG_FILES];
static const char* const hooklog_azName[HOOKLOG_FILES] = {"FuncDAZDebug.txt", "debug.txt"};

void HookLog_SetFolder(const char* zFolder) { hooklog_zFolder = zFolder ? zFolder : ""; }

void HookLog_Write(HookLogFile eFile, const char* zFormat, ...) {
    char zText[1024];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    int nLine = ++hooklog_anCount[eFile];
    std::string zPath = hooklog_zFolder + hooklog_azName[eFile];
    FILE* ptFile = HostFs_Open(zPath.c_str(), nLine == 1 ? HOSTFS_WRITE : HOSTFS_UPDATE);
    if (!ptFile) return;
    fseek(ptFile, 0, SEEK_END);
    fprintf(ptFile, "%d:%s\n", nLine, zText);
    fclose(ptFile);
}

int HookLog_GetCount(HookLogFile eFile) { return hooklog_anCount[eFile]; }
