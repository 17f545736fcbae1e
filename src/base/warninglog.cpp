// Warning log: collects each distinct warning text once, in order of first occurrence, shows new
// ones through the error module and writes them all to "warninglog.txt" at shutdown. Invariant:
// while the log is open, the hash table and the vector hold the same heap copies of the texts.
#include "base/warninglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/appcontext.h"
#include "base/appmain.h"
#include "base/file.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/qvector.h"
#include "base/tempfile.h"
#include "platform/hostfs/hostfs.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32.h"  // DebugBreak only: boxes are shown by what the host installs

#define WARNINGLOG_BUCKETS 1023
#define WARNINGLOG_TEXT_SIZE 1024
#define WARNINGLOG_FILE "warninglog.txt"

static QHashTable* warninglog_ptHashTable;  // text -> the same text; null while closed
static Vector* warninglog_ptVector;         // the texts in order of first occurrence
static int warninglog_isShowRepeated;
static int warninglog_isQuiet;
static FILE* warninglog_ptLogFile;  // the application's log file for debug text; null: none
static int warninglog_isFlushDeferred;  // WarningLog_DeferLogFileFlush until WarningLog_Exit
static ErrorMessageBoxHandler warninglog_pfMessageBox;  // the host's box; null: stderr

void WarningLog_Open(void) {
    if (warninglog_ptHashTable) return;
    warninglog_ptHashTable = QHashTable_NewStringTable(WARNINGLOG_BUCKETS, 0, 1);
    warninglog_ptVector = Vector_New(0, 32, 1);
}

// Shows a text as a warning. The text may be the error module's own buffer (a soft assertion
// hands it over), which Error_Warning formats into, so such a text is copied out first.
static void WarningLog_Show(const char* zText) {
    char zCopy[ERROR_BUFFER_SIZE];
    if (zText == Error_GetBuffer()) {
        snprintf(zCopy, sizeof(zCopy), "%s", zText);
        zText = zCopy;
    }
    Error_Warning("%s", zText);
}

void WarningLog_Add(const char* zText, int isShow) {
    if (!warninglog_ptHashTable) {
        if (isShow) WarningLog_Show(zText);
        return;
    }
    if (QHashTable_GetElement(warninglog_ptHashTable, zText)) {
        // A repeat costs this one look-up, so modules may warn from code that runs every tick.
        if (warninglog_isShowRepeated) WarningLog_Show(zText);
        return;
    }
    Mem_PushAllocationEnabled(1);
    size_t nLength = strlen(zText);
    char* zCopy = static_cast<char*>(MEM_ALLOC((int32)(nLength + 1), 4));
    memcpy(zCopy, zText, nLength + 1);
    Vector_Add(warninglog_ptVector, zCopy);
    QHashTable_AddElement(warninglog_ptHashTable, zCopy, zCopy);
    Mem_PopAllocationEnabled();
    if (isShow) Error_Warning("%s", zCopy);
}

void WarningLog_Printf(const char* zFormat, ...) {
    char zText[WARNINGLOG_TEXT_SIZE];
    va_list tArgs;
    va_start(tArgs, zFormat);
    vsnprintf(zText, sizeof(zText), zFormat, tArgs);  // a longer text is cut
    va_end(tArgs);
    WarningLog_Add(zText, 1);
}

void WarningLog_SetShowRepeated(int isShowRepeated) { warninglog_isShowRepeated = isShowRepeated; }

void WarningLog_SetQuiet(const char* zValue) {
    (void)zValue;
    warninglog_isQuiet = 1;
}

int WarningLog_IsQuiet(void) { return warninglog_isQuiet; }

// Opens the file the log is written to: a temporary name beside "warninglog.txt" when it lies on
// the host's file system, so that the old log is replaced only by a complete new one; else the
// log itself. zTemporary is emptied when the log is written in place.
static File* WarningLog_OpenFile(char* zTemporary, size_t nSize) {
    zTemporary[0] = 0;
    // The name has no device part: it goes to the default device. Without a present device the
    // file cannot be opened.
    if (!File_IsDevicePresent(WARNINGLOG_FILE)) return nullptr;
    const char* zDevice = File_GetDeviceName(File_GetDeviceID(WARNINGLOG_FILE));
    if (zDevice && strcmp(zDevice, "LOCAL:") == 0)
        return TempFile_Open(zTemporary, (int32)nSize, WARNINGLOG_FILE, ".tmp");
    return File_New(WARNINGLOG_FILE, "w");
}

// Closes the written file and, when it was a temporary one, puts it in place of the log. A
// failure leaves the old log as it was and is told on stderr: the log is written at shutdown,
// when nothing else is left to tell it.
static void WarningLog_CloseFile(File* ptFile, const char* zTemporary, int isWritten) {
    if (zTemporary[0]) {
        isWritten = TempFile_Commit(ptFile, zTemporary, WARNINGLOG_FILE, isWritten);
    } else {
        if (File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) != 0) isWritten = 0;
        if (File_Delete(ptFile) != 0) isWritten = 0;
    }
    if (!isWritten) {
        fprintf(stderr, "Failed to write file '%s'.\n", WARNINGLOG_FILE);
        fflush(stderr);
    }
}

void WarningLog_Write(void) {
    if (!warninglog_ptHashTable) return;
    char zTemporary[TEMPFILE_NAME_SIZE];
    File* ptFile = WarningLog_OpenFile(zTemporary, sizeof(zTemporary));
    int isWritten = 1;
    for (uint32 i = 0; i < Vector_GetSize(warninglog_ptVector); i++) {
        char* zText = static_cast<char*>(Vector_GetElement(warninglog_ptVector, i));
        if (ptFile && isWritten) {
            int32 nLength = (int32)strlen(zText);
            if ((nLength && !File_Write(ptFile, zText, nLength)) || !File_Write(ptFile, "\r\n", 2)) isWritten = 0;
        }
        QHashTable_RemoveElement(warninglog_ptHashTable, zText);
        Mem_Free(zText);
    }
    // The texts are freed all the same when the file cannot be opened.
    if (ptFile) WarningLog_CloseFile(ptFile, zTemporary, isWritten);
    QHashTable_Delete(warninglog_ptHashTable);
    Vector_Delete(warninglog_ptVector);
    warninglog_ptHashTable = nullptr;
    warninglog_ptVector = nullptr;
}

/*
==============================================================================
DEFAULT ERROR HANDLERS
==============================================================================
*/

void Error_SetMessageBoxHandler(ErrorMessageBoxHandler pfHandler) { warninglog_pfMessageBox = pfHandler; }

// The engine base has no window: the program that owns one installs the box that shows there.
// Without one (the converter, a test) the text goes to stderr, as a box does without a display.
int Error_MessageBox(const char* zText) {
    const char* zCaption = AppContext_GetAppName();
    if (warninglog_pfMessageBox) return warninglog_pfMessageBox(zText, zCaption);
    fprintf(stderr, "%s: %s\n", zCaption ? zCaption : "", zText ? zText : "");
    fflush(stderr);
    return 1;
}

int Error_DebugToLogFile(const char* zText) {
    if (!warninglog_ptLogFile) return 0;
    fputs(zText, warninglog_ptLogFile);
    fputc('\n', warninglog_ptLogFile);
    // Flushed line by line, so that the text before a crash is in the file.
    if (!warninglog_isFlushDeferred) fflush(warninglog_ptLogFile);
    return 0;
}

void Error_DefaultExit(void) {
    if (AppContext_IsDebugBreak()) DebugBreak();
    exit(1);
}

void Error_InstallHandlers(void) {
    Error_SetExitHandler(Error_DefaultExit);
    Error_SetFatalHandler(Error_MessageBox);
#if Q_CHECKING
    // The game program has no log file: its debug text goes nowhere.
    Error_SetDebugHandler(Error_DebugToLogFile);
#endif
    // The option is the command line's of this start, not one left by an earlier start.
    warninglog_isQuiet = 0;
    AppMain_ParseOption("quiet", WarningLog_SetQuiet);
    // Quiet leaves warnings and messages unshown (they still reach the warning log); fatal
    // errors are always shown.
    if (!warninglog_isQuiet) {
        Error_SetWarningHandler(Error_MessageBox);
        Error_SetMessageHandler(Error_MessageBox);
    }
}

void WarningLog_Init(void) {
    Error_ClearHandlers();
    Error_InstallHandlers();
    const char* zLogFile = AppContext_GetLogFile();
    // A log file that cannot be opened only means that debug text is dropped.
    if (zLogFile && !warninglog_ptLogFile) {
        char zHostPath[FILE_MAXPATH];
        HostFs_FindPath(zHostPath, sizeof(zHostPath), zLogFile);
        if (zHostPath[0]) warninglog_ptLogFile = HostFs_OpenAnew(zHostPath);
    }
}

void WarningLog_DeferLogFileFlush(void) { warninglog_isFlushDeferred = 1; }

void WarningLog_Exit(void) {
    warninglog_isFlushDeferred = 0;
    if (warninglog_ptLogFile) {
        fclose(warninglog_ptLogFile);
        warninglog_ptLogFile = nullptr;
    }
    Error_Exit();
}
