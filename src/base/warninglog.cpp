// Warning log: collects each distinct warning text once, in order of first occurrence, shows new
// ones through the error module and writes them all to "warninglog.txt" at shutdown. Invariant:
// while the log is open, the hash table and the vector hold the same heap copies of the texts.
#include "base/warninglog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/hashtable.h"
#include "base/mem.h"
#include "base/qvector.h"

#define WARNINGLOG_BUCKETS 1023
#define WARNINGLOG_TEXT_SIZE 1024

static QHashTable* warninglog_ptHashTable;  // text -> the same text; null while closed
static Vector* warninglog_ptVector;         // the texts in order of first occurrence
static int warninglog_isShowRepeated;
static int warninglog_isQuiet;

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

void WarningLog_Write(void) {
    if (!warninglog_ptHashTable) return;
    // INTERIM: plain stdio until the file layer lands; to be replaced by File_New(.., "w"),
    // File_Write and File_Close on the same name.
    FILE* ptFile = fopen("warninglog.txt", "wb");
    for (uint32 i = 0; i < Vector_GetSize(warninglog_ptVector); i++) {
        char* zText = static_cast<char*>(Vector_GetElement(warninglog_ptVector, i));
        if (ptFile) {
            fwrite(zText, 1, strlen(zText), ptFile);
            fwrite("\r\n", 1, 2, ptFile);
        }
        QHashTable_RemoveElement(warninglog_ptHashTable, zText);
        Mem_Free(zText);
    }
    if (ptFile) fclose(ptFile);
    QHashTable_Delete(warninglog_ptHashTable);
    Vector_Delete(warninglog_ptVector);
    warninglog_ptHashTable = nullptr;
    warninglog_ptVector = nullptr;
}
