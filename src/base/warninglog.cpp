// Warning log and the default error handlers.
#include "base/warninglog.h"

#include <cstdarg>
#include <cstdio>

#include "base/error.h"

static int warninglog_isQuiet;

void WarningLog_Printf(const char* zFormat, ...) {
    char zText[1024];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    Error_Warning("%s", zText);
}

void WarningLog_SetQuiet(const char* zValue) {
    (void)zValue;
    warninglog_isQuiet = 1;
}

int WarningLog_IsQuiet(void) { return warninglog_isQuiet; }
