// The error and message channels of the converter library, and the error count a front end
// reads when its scripts are done. Texts go to the front end's callbacks when it set them, else
// to the standard streams. The count only ever grows while the library is loaded.
#include "converter/zvreport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/file.h"
#include "base/warninglog.h"
#include "script/script.h"

int32 Zarvel_nVerbosity;
int32 Zarvel_nErrorLevel;

static int32 Zarvel_nErrors;
// While above 0, errors are neither counted nor shown (ZvReport_BeginSilentErrors).
static int32 Zarvel_nSilentErrors;
static ZvPrintCallback Zarvel_pfMessageCallback;
static ZvPrintCallback Zarvel_pfErrorCallback;

void zvError(const char* zFormat, ...) {
    if (Zarvel_nSilentErrors > 0) return;
    Zarvel_nErrors++;
    if (Zarvel_nErrorLevel == 0) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    if (Zarvel_pfErrorCallback) {
        // The callback decides what an error means: the level does nothing more.
        Zarvel_pfErrorCallback(zFormat, tArgs);
        va_end(tArgs);
        return;
    }
    char zText[ZARVEL_ERROR_TEXT_SIZE];
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);
    va_end(tArgs);
    fputs("\r", stdout);
    fflush(stdout);
    fprintf(stderr, "\n**ERROR** %s\n\n", zText);
    if (Zarvel_nErrorLevel > 1) WarningLog_Printf("%s", zText);
    if (Zarvel_nErrorLevel > 2) {
        fputs("Aborting.\n", stderr);
        // No clean-up: the process ends here, whatever it was doing.
        fflush(nullptr);
        _Exit(1);
    }
}

void zvMessage(int nLevel, const char* zFormat, ...) {
    if (nLevel >= Zarvel_nVerbosity) return;
    va_list tArgs;
    va_start(tArgs, zFormat);
    if (Zarvel_pfMessageCallback) {
        Zarvel_pfMessageCallback(zFormat, tArgs);
    } else {
        vprintf(zFormat, tArgs);
    }
    va_end(tArgs);
}

int zvGetNumberOfErrors(void) { return Zarvel_nErrors; }

void ZvReport_BeginSilentErrors(void) { Zarvel_nSilentErrors++; }
void ZvReport_EndSilentErrors(void) {
    if (Zarvel_nSilentErrors > 0) Zarvel_nSilentErrors--;
}

void zvSetMessageCallback(ZvPrintCallback pfCallback) { Zarvel_pfMessageCallback = pfCallback; }
void zvSetErrorCallback(ZvPrintCallback pfCallback) { Zarvel_pfErrorCallback = pfCallback; }
void zvSetVerbosity(int nLevel) { Zarvel_nVerbosity = nLevel; }
void zvSetErrorLevel(int nLevel) { Zarvel_nErrorLevel = nLevel; }

const char* Zarvel_ShortName(const char* zName) { return File_SkipDevice(zName); }

// The script system's channels: errors count, messages always show, debug output is a detail.
static void Zarvel_ScriptError(const char* zText, void*) { zvError("%s", zText); }
static void Zarvel_ScriptMessage(const char* zText, void*) { zvMessage(ZARVEL_LEVEL_ALWAYS, "%s", zText); }
static void Zarvel_ScriptDebug(const char* zText, void*) { zvMessage(ZARVEL_LEVEL_DETAIL, "%s", zText); }

void ZvReport_Init(void) {
    Zarvel_pfMessageCallback = nullptr;
    Zarvel_pfErrorCallback = nullptr;
    Zarvel_nSilentErrors = 0;
    Zarvel_nVerbosity = 2;
    Zarvel_nErrorLevel = 1;
}

void ZvReport_ConnectScript(void) {
    Script_SetErrorCallback(Zarvel_ScriptError, nullptr);
    Script_SetMessageCallback(Zarvel_ScriptMessage, nullptr);
    Script_SetDebugCallback(Zarvel_ScriptDebug, nullptr);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    Zarvel_nErrors = 0;
}
