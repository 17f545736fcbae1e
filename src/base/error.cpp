// Error module: formats reports into one shared buffer and hands them to the handler slots.
// Called from everywhere on the engine's thread; it keeps no state but the slots, the debug
// switch, the assertion information and the buffer.
#include "base/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static ErrorHandler error_pfFatal;
static ErrorHandler error_pfDebug;
static ErrorHandler error_pfWarning;
static ErrorHandler error_pfMessage;
static ErrorExitHandler error_pfExit;
static int error_isDebug;

static const char* error_zAssertFile = "";
static int32 error_nAssertLine;
static const char* error_zAssertExpression = "";
static int error_isAssertNoExit;
static int error_isAssertNoShow;

static char error_zBuffer[ERROR_BUFFER_SIZE];

// Appends formatted text to the buffer behind nUsed characters; longer texts are cut.
static void Error_AppendV(size_t nUsed, const char* zFormat, va_list tArgs) {
    if (nUsed >= sizeof(error_zBuffer) - 1) return;
    vsnprintf(error_zBuffer + nUsed, sizeof(error_zBuffer) - nUsed, zFormat, tArgs);
}

static void Error_FormatV(const char* zPrefix, const char* zFormat, va_list tArgs) {
    snprintf(error_zBuffer, sizeof(error_zBuffer), "%s", zPrefix);
    Error_AppendV(strlen(error_zBuffer), zFormat, tArgs);
}

// Shows the fatal text and gives the exit handler its turn.
static void Error_FatalV(const char* zFormat, va_list tArgs) {
    if (error_pfFatal) {
        Error_FormatV("Fatal error:\n\n", zFormat, tArgs);
        error_pfFatal(error_zBuffer);
    }
    if (error_pfExit) error_pfExit();
}

void Error_Fatal(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    Error_FatalV(zFormat, tArgs);
    va_end(tArgs);
}

void Error_FatalExit(const char* zFormat, ...) {
    va_list tArgs;
    va_start(tArgs, zFormat);
    Error_FatalV(zFormat, tArgs);
    va_end(tArgs);
    Error_Abort();
}

int Error_Warning(const char* zFormat, ...) {
    if (!error_pfWarning) return 0;
    va_list tArgs;
    va_start(tArgs, zFormat);
    Error_FormatV("Warning:\n\n", zFormat, tArgs);
    va_end(tArgs);
    return error_pfWarning(error_zBuffer);
}

void Error_Message(const char* zFormat, ...) {
    if (!error_pfMessage) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    Error_FormatV("Message:\n\n", zFormat, tArgs);
    va_end(tArgs);
    error_pfMessage(error_zBuffer);
}

int Error_Debug(const char* zFormat, ...) {
    if (!error_isDebug || !error_pfDebug) return 0;
    va_list tArgs;
    va_start(tArgs, zFormat);
    Error_FormatV("", zFormat, tArgs);
    va_end(tArgs);
    return error_pfDebug(error_zBuffer);
}

void Error_SetAssertInfo(const char* zFile, int32 nLine, const char* zExpression, int isNoExit, int isNoShow) {
    error_zAssertFile = zFile ? zFile : "";
    error_nAssertLine = nLine;
    error_zAssertExpression = zExpression ? zExpression : "";
    error_isAssertNoExit = isNoExit;
    error_isAssertNoShow = isNoShow;
}

void Error_AssertFailed(const char* zFormat, ...) {
    // Soft assertions (isNoShow) still format the text: the caller hands the buffer to the
    // warning log. Without a fatal handler nothing is formatted, as for Error_Fatal.
    if (error_pfFatal) {
        snprintf(error_zBuffer, sizeof(error_zBuffer), "Assertion failed:\n\nExpression '%s' (%s/%d).\n",
                 error_zAssertExpression, error_zAssertFile, error_nAssertLine);
        if (zFormat) {
            size_t nUsed = strlen(error_zBuffer);
            if (nUsed < sizeof(error_zBuffer) - 1) {
                error_zBuffer[nUsed++] = '\n';
                error_zBuffer[nUsed] = 0;
            }
            va_list tArgs;
            va_start(tArgs, zFormat);
            Error_AppendV(nUsed, zFormat, tArgs);
            va_end(tArgs);
        }
        if (!error_isAssertNoShow) error_pfFatal(error_zBuffer);
    }
    if (!error_isAssertNoExit && error_pfExit) error_pfExit();
}

void Error_SetFatalHandler(ErrorHandler pfHandler) { error_pfFatal = pfHandler; }
void Error_SetDebugHandler(ErrorHandler pfHandler) { error_pfDebug = pfHandler; }
void Error_SetWarningHandler(ErrorHandler pfHandler) { error_pfWarning = pfHandler; }
void Error_SetMessageHandler(ErrorHandler pfHandler) { error_pfMessage = pfHandler; }
void Error_SetExitHandler(ErrorExitHandler pfExit) { error_pfExit = pfExit; }

void Error_SetHandlers(ErrorHandler pfHandler, ErrorExitHandler pfExit) {
    error_pfFatal = error_pfDebug = error_pfWarning = error_pfMessage = pfHandler;
    error_pfExit = pfExit;
}

void Error_ClearHandlers(void) {
    error_pfFatal = error_pfDebug = error_pfWarning = error_pfMessage = nullptr;
    error_pfExit = nullptr;
    error_isDebug = 0;
}

void Error_EnableDebug(int isEnabled) { error_isDebug = isEnabled; }
char* Error_GetBuffer(void) { return error_zBuffer; }
ErrorExitHandler Error_GetExitHandler(void) { return error_pfExit; }
void Error_Exit(void) {}

void Error_Abort(void) {
    // Reached when the exit handler returned or there is none: the program cannot go on.
    abort();
}
