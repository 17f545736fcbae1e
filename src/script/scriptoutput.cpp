// The output channels shared by the script modules: formatting a text once for whoever listens.
#include "script/scriptoutput.h"

#include <cstdio>

#include "base/warninglog.h"

void ScriptOutput_Send(const ScriptOutputChannel* ptChannel, ScriptOutputFallback pfFallback, const char* zFormat,
                       va_list tArgs) {
    if (!ptChannel->pfCallback && !pfFallback) return;
    char zText[SCRIPT_MESSAGE_SIZE];
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    if (ptChannel->pfCallback) ptChannel->pfCallback(zText, ptChannel->pxContext);
    else pfFallback(zText);
}

// The text may hold '%' characters from a script line: never a format.
void ScriptOutput_ToWarningLog(const char* zText) { WarningLog_Printf("%s", zText); }
