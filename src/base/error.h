// Error reporting: every report of the engine becomes text in one shared buffer and goes to one
// of five replaceable handler slots (fatal, debug, warning, message, exit). The host installs the
// handlers; an empty slot makes its report silent.
#pragma once

#include "base/qtypes.h"

typedef int (*ErrorHandler)(const char* zText);
typedef void (*ErrorExitHandler)(void);

// Size of the shared text buffer: texts of up to 1024 characters fit; longer ones are cut.
#define ERROR_BUFFER_SIZE 1025

// "Fatal error:\n\n" + text to the fatal handler, then the exit handler. Returns only when the
// exit handler returns (or is empty); callers then end the program with Error_Abort.
void Error_Fatal(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// "Warning:\n\n" + text to the warning handler; returns its result (0 when none is set).
int Error_Warning(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// "Message:\n\n" + text to the message handler.
void Error_Message(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));
// The bare text to the debug handler, only while the debug switch is on.
int Error_Debug(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));

// Stores where an assertion failed and how it reports (soft assertions set both flags).
void Error_SetAssertInfo(const char* zFile, int32 nLine, const char* zExpression, int isNoExit, int isNoShow);
// Formats "Assertion failed:..." plus an optional text; shows it unless isNoShow; exits unless isNoExit.
void Error_AssertFailed(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));

void Error_SetFatalHandler(ErrorHandler pfHandler);
void Error_SetDebugHandler(ErrorHandler pfHandler);
void Error_SetWarningHandler(ErrorHandler pfHandler);
void Error_SetMessageHandler(ErrorHandler pfHandler);
void Error_SetExitHandler(ErrorExitHandler pfExit);
// Sets the four text slots to one handler, and the exit slot.
void Error_SetHandlers(ErrorHandler pfHandler, ErrorExitHandler pfExit);
// Empties all five slots and turns the debug switch off.
void Error_ClearHandlers(void);
void Error_EnableDebug(int isEnabled);
char* Error_GetBuffer(void);
ErrorExitHandler Error_GetExitHandler(void);
// End of the module; nothing to do.
void Error_Exit(void);

// The abnormal end that follows a fatal error or a failed hard assertion, once the exit handler
// has had its turn (tests install one that throws, so they never get here): aborts the process.
[[noreturn]] void Error_Abort(void);

// Error_Fatal followed by the abnormal end: the form every caller of a fatal error uses.
[[noreturn]] void Error_FatalExit(const char* zFormat, ...) __attribute__((format(printf, 1, 2)));

// Hard assertions exist only in the checking flavour. QASSERT_TEXT adds a formatted text;
// QASSERT_AS is for a check that the code tests in another form than the one its assertion is
// known by (a null test folded in, a cast that a 64-bit pointer does not take): the assertion
// shows zExpression, and its text may be null.
#if Q_CHECKING
#define QASSERT_AS(expr, zExpression, ...)                                        \
    do {                                                                          \
        if (!(expr)) {                                                            \
            Error_SetAssertInfo(__FILE__, __LINE__, zExpression, 0, 0);           \
            Error_AssertFailed(__VA_ARGS__);                                      \
            Error_Abort();                                                        \
        }                                                                         \
    } while (0)
#define QASSERT(expr) QASSERT_AS(expr, #expr, nullptr)
#define QASSERT_TEXT(expr, ...) QASSERT_AS(expr, #expr, __VA_ARGS__)
#else
#define QASSERT_AS(expr, zExpression, ...) ((void)0)
#define QASSERT(expr) ((void)0)
#define QASSERT_TEXT(expr, ...) ((void)0)
#endif

// A limit whose breach would corrupt memory: an assertion in the checking flavour, a fatal error
// with the same text in the game flavour, so it stays checked in both.
#if Q_CHECKING
#define QCHECK(expr, ...) QASSERT_TEXT(expr, __VA_ARGS__)
#else
#define QCHECK(expr, ...)                                                         \
    do {                                                                          \
        if (!(expr)) Error_FatalExit(__VA_ARGS__);                                \
    } while (0)
#endif

// QCHECK for a check that the code tests in another form than the one its assertion is known
// by (a value computed once, a stricter bound): the assertion shows zExpression.
#if Q_CHECKING
#define QCHECK_AS(expr, zExpression, ...) QASSERT_AS(expr, zExpression, __VA_ARGS__)
#else
#define QCHECK_AS(expr, zExpression, ...) QCHECK(expr, __VA_ARGS__)
#endif
