// Names and opens the temporary files that saves write before renaming them over their targets
// (task files, options, server configuration, converter targets). Invariant: no two calls in
// one process ever get the same name, and no two processes running at once do either.
#include "base/tempfile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/hostfs/hostfs.h"
#include "platform/win32/win32_system.h"

// Counts the names handed out by this process; writers on several threads each take their own.
static std::atomic<uint32> tempfile_nCount{0};

// The next name of this process for zTarget, whether taken or not. 0 when it does not fit.
static int TempFile_NextName(char* zOut, int32 nOutSize, const char* zTarget, const char* zSuffix) {
    uint32 nCount = ++tempfile_nCount;
    int nLength = snprintf(zOut, (size_t)nOutSize, "%s.%u.%u%s", zTarget, (unsigned)GetCurrentProcessId(),
                           (unsigned)nCount, zSuffix);
    // A name cut to the buffer would be some other file beside the target, written over and
    // then removed: such a name is never used.
    if (nLength < 0 || nLength >= nOutSize) {
        zOut[0] = 0;
        return 0;
    }
    return 1;
}

int TempFile_MakeName(char* zOut, int32 nOutSize, const char* zTarget, const char* zSuffix) {
    for (int32 nTry = 0; nTry < TEMPFILE_TRIES; nTry++) {
        if (!TempFile_NextName(zOut, nOutSize, zTarget, zSuffix)) return 0;
        if (!File_Exists(zOut)) return 1;
    }
    zOut[0] = 0;
    return 0;
}

File* TempFile_Open(char* zOut, int32 nOutSize, const char* zTarget, const char* zSuffix) {
    for (int32 nTry = 0; nTry < TEMPFILE_TRIES; nTry++) {
        if (!TempFile_NextName(zOut, nOutSize, zTarget, zSuffix)) return nullptr;
        if (File_Exists(zOut)) continue;
        // A folder of that name does not open for writing: the next name is tried.
        if (File* ptFile = File_New(zOut, "w")) return ptFile;
    }
    return nullptr;
}

// The host path of a path on the "LOCAL:" device (alias resolved), or false for another device.
static bool TempFile_LocalHostPath(char* zOut, size_t nOutSize, const char* zFile) {
    char zResolved[FILE_MAXPATH];
    File_ResolveAlias(zResolved, zFile, 0, 0);
    if (!zResolved[0]) return false;
    int32 eDevice = File_GetDeviceID(zResolved);
    if (eDevice <= 0 || strcasecmp(File_GetDeviceName(eDevice), "LOCAL:") != 0) return false;
    const char* zPath = strncasecmp(zResolved, "LOCAL:", 6) == 0 ? zResolved + 6 : zResolved;
    HostFs_FindPath(zOut, nOutSize, zPath);
    return zOut[0] != 0;
}

// TempFile_Commit, and with isKeep a complete file that could not take the target's place stays.
static int TempFile_Finish(File* ptFile, const char* zTemp, const char* zTarget, int isComplete, bool isKeep) {
    // Writes are buffered: a full disk may only show when the data is flushed.
    if (File_SyncWithFlags(ptFile, FILE_SYNC_FLUSH) != 0) isComplete = 0;
    if (File_Delete(ptFile) != 0) isComplete = 0;
    char zHostTemp[FILE_MAXPATH * 2], zHostTarget[FILE_MAXPATH * 2];
    if (isComplete && TempFile_LocalHostPath(zHostTemp, sizeof(zHostTemp), zTemp) &&
        TempFile_LocalHostPath(zHostTarget, sizeof(zHostTarget), zTarget)) {
        if (HostFs_Rename(zHostTemp, zHostTarget)) return TEMPFILE_REPLACED;
        if (isKeep) return TEMPFILE_KEPT;
        isComplete = 0;
    } else if (isComplete) {
        // A device without renaming (RAM:): the complete copy is written over the target.
        // Devices tell a write's success differently ("LOCAL:" counts records, not bytes).
        int32 nSize = 0;
        void* pxData = File_Load(zTemp, &nSize);
        File* ptCopy = pxData ? File_New(zTarget, "w") : nullptr;
        bool isLoaded = pxData != nullptr;
        isComplete = ptCopy && (nSize == 0 || File_Write(ptCopy, pxData, nSize) > 0);
        if (ptCopy) File_Delete(ptCopy);
        File_Free(pxData);
        if (!isComplete && isLoaded && isKeep) return TEMPFILE_KEPT;
    }
    File_Remove(zTemp);
    return isComplete ? TEMPFILE_REPLACED : TEMPFILE_FAILED;
}

int TempFile_Commit(File* ptFile, const char* zTemp, const char* zTarget, int isComplete) {
    return TempFile_Finish(ptFile, zTemp, zTarget, isComplete, false);
}

int TempFile_CommitOrKeep(File* ptFile, const char* zTemp, const char* zTarget, int isComplete) {
    return TempFile_Finish(ptFile, zTemp, zTarget, isComplete, true);
}
