// Names and opens the temporary files that saves write before renaming them over their targets
// (task files, options, server configuration, converter targets). Invariant: no two calls in
// one process ever get the same name, and no two processes running at once do either.
#include "base/tempfile.h"

#include <atomic>
#include <cstdio>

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
