// The warning log: every distinct warning text is collected once, shown once through the error
// module's warning handler, and written to "warninglog.txt" at shutdown. The same module holds
// the default error handlers and the application's log file.
#pragma once

#include "base/qtypes.h"

// Formats (cut to the 1024-byte buffer) and adds the text with isShow set.
void WarningLog_Printf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// Handler of the option "quiet".
void WarningLog_SetQuiet(const char* zValue);
int WarningLog_IsQuiet(void);
