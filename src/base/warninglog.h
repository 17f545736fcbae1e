// The warning log: every distinct warning text is collected once, shown once through the error
// module's warning handler, and written to "warninglog.txt" at shutdown. The same module holds
// the default error handlers and the application's log file.
#pragma once

#include "base/error.h"
#include "base/qtypes.h"

// Starts collecting warnings.
void WarningLog_Open(void);
// Records a text (once) and, when isShow and the text is new, shows it as a warning. A text
// already in the log is shown again only while repeats are on. A closed log only shows.
void WarningLog_Add(const char* zText, int isShow);
// Formats (cut to the 1024-byte buffer) and adds the text with isShow set.
void WarningLog_Printf(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// Whether a text already in the log is shown again.
void WarningLog_SetShowRepeated(int isShowRepeated);
// Handler of the option "quiet".
void WarningLog_SetQuiet(const char* zValue);
int WarningLog_IsQuiet(void);
// Writes every collected text to "warninglog.txt" (CR LF after each), frees them and closes the log.
void WarningLog_Write(void);

// Default error handlers and the log file.
// Shows the text in a modal error box captioned with the application name, through the host's
// box handler; without one, writes "caption: text" and a line end to stderr. Returns the
// handler's result (1 from stderr).
int Error_MessageBox(const char* zText);
// The host's modal error box: shows zText captioned zCaption with the error icon, the mouse
// cursor shown meanwhile (the game program: a window message box). Set once by the program that
// owns a window; the handler slots do not clear it. Null: boxes go to stderr.
typedef int (*ErrorMessageBoxHandler)(const char* zText, const char* zCaption);
void Error_SetMessageBoxHandler(ErrorMessageBoxHandler pfHandler);
// Writes the text and "\n" to the application's log file when it is open, and flushes it (unless
// WarningLog_DeferLogFileFlush was called).
int Error_DebugToLogFile(const char* zText);
// Stops in the debugger when the application context asks for it, then ends the process with code 1.
void Error_DefaultExit(void);
// Installs the default handlers: exit, fatal box and (checking flavour) the log-file writer;
// registers the option "quiet", and unless it is given, the warning and message boxes.
void Error_InstallHandlers(void);
// Clears and installs the handlers, then opens the application context's log file, when named.
void WarningLog_Init(void);
// Closes the log file and ends the error module.
void WarningLog_Exit(void);
// Debug text written to the log file from now on is no longer flushed line by line but reaches
// the file in large writes, the rest when WarningLog_Exit closes it: for the reports a program
// writes as it ends.
void WarningLog_DeferLogFileFlush(void);

// A soft assertion (checking flavour only): a failed expression is formatted like a hard
// assertion, goes to the warning log and is shown once, and the program goes on.
#if Q_CHECKING
#define QSOFT_ASSERT_TEXT(expr, ...)                                              \
    do {                                                                          \
        if (!(expr)) {                                                            \
            Error_SetAssertInfo(__FILE__, __LINE__, #expr, 1, 1);                 \
            Error_AssertFailed(__VA_ARGS__);                                      \
            WarningLog_Add(Error_GetBuffer(), 1);                                 \
        }                                                                         \
    } while (0)
#else
#define QSOFT_ASSERT_TEXT(expr, ...) ((void)0)
#endif
