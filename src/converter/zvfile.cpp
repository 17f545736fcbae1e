// Paths, up-to-date check, file header and targets of the converter. Names in scripts are
// relative to the path variables; every path the converter opens is on the "LOCAL:" device.
// A target is written under a temporary name and renamed over the old one only when complete,
// so a failed conversion never leaves a half-written file that a later run takes as up to date.
#include "converter/zvfile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/bytes.h"
#include "base/error.h"
#include "base/file.h"
#include "base/qstring.h"
#include "base/tempfile.h"
#include "converter/zarvelapi.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "platform/hostfs/hostfs.h"
#include "script/script.h"

#define ZVFILE_DEVICE "LOCAL:"
#define ZVFILE_WAIT_TRIES 6
#define ZVFILE_WAIT_MS 500
// Ends the name a target is written under, after the target's name, the process id and a count
// (base/tempfile.h): converters running side by side may write the same target.
#define ZVFILE_TEMP_SUFFIX ".zvtmp"

static char ZvFile_zInputPath[ZVFILE_PATH_SIZE];
static char ZvFile_zOutputPath[ZVFILE_PATH_SIZE];
static char ZvFile_zTempPath[ZVFILE_PATH_SIZE] = "temp";

int32 ZvFile_nUpToDateCheck = 1;
static int ZvFile_isOverride;
static int ZvFile_isBuildNoFiles;

/*
==============================================================================
HEADER
==============================================================================
*/

void ZvFile_PutHeader(uint8* pnOut, int32 nVersion) {
    memcpy(pnOut, "VARK", 4);
    Bytes_Put32(pnOut + 4, (uint32)nVersion);
}

int32 ZvFile_GetHeaderVersion(const void* pxData, int32 nSize) {
    if (!pxData || nSize < ZVFILE_HEADER_SIZE) return 0;
    const uint8* pnData = static_cast<const uint8*>(pxData);
    if (pnData[0] != 'V' || pnData[1] != 'A' || pnData[2] != 'R' || pnData[3] != 'K') return 0;
    return (int32)Bytes_Get32(pnData + 4);
}

/*
==============================================================================
PATH RULES
==============================================================================
*/

char* ZvFile_GetInputPathBuffer(void) { return ZvFile_zInputPath; }
char* ZvFile_GetOutputPathBuffer(void) { return ZvFile_zOutputPath; }
char* ZvFile_GetTempPathBuffer(void) { return ZvFile_zTempPath; }

void ZvFile_NormalizePath(char* zPath) {
    String_ReplaceChar(zPath, '\\', '/');
    size_t nLength = strlen(zPath);
    if (nLength == 0 || zPath[nLength - 1] == '/' || zPath[nLength - 1] == ':') return;
    // A path of 511 characters has no room left for the separator: it stays as it is.
    if (nLength + 1 >= ZVFILE_PATH_SIZE) return;
    zPath[nLength] = '/';
    zPath[nLength + 1] = 0;
}

static bool ZvFile_BeginsWith(const char* zName, const char* zPrefix) {
    return zPrefix[0] && strncmp(zName, zPrefix, strlen(zPrefix)) == 0;
}

// zName becomes "LOCAL:" + zPath + zName, the path left out when isWithPath is false. A result
// that does not fit the buffer is refused, and the name emptied: a path cut short could name
// another file, and an empty one opens nothing.
static int ZvFile_Prefix(char* zName, const char* zPath, bool isWithPath) {
    char zResult[ZVFILE_PATH_SIZE];
    const char* zWith = isWithPath ? zPath : "";
    int nLength = snprintf(zResult, sizeof(zResult), "%s%s%s", ZVFILE_DEVICE, zWith, zName);
    if (nLength < 0 || nLength >= (int)sizeof(zResult)) {
        zvError("Path too long (more than %d characters): '%s%s'.", ZVFILE_PATH_SIZE - 1, zWith, zName);
        zName[0] = 0;
        return 0;
    }
    memcpy(zName, zResult, (size_t)nLength + 1);
    return 1;
}

int ZvFile_MakeInputPath(char* zName) {
    ZvFile_NormalizePath(ZvFile_zInputPath);
    ZvFile_NormalizePath(ZvFile_zOutputPath);
    bool isWithPath = ZvFile_zInputPath[0] && !ZvFile_BeginsWith(zName, ZvFile_zInputPath) &&
                      !ZvFile_BeginsWith(zName, ZvFile_zOutputPath);
    return ZvFile_Prefix(zName, ZvFile_zInputPath, isWithPath);
}

int ZvFile_MakeOutputPath(char* zName) {
    ZvFile_NormalizePath(ZvFile_zInputPath);
    ZvFile_NormalizePath(ZvFile_zOutputPath);
    bool isWithPath = ZvFile_zOutputPath[0] && !ZvFile_BeginsWith(zName, ZvFile_zOutputPath) &&
                      !ZvFile_BeginsWith(zName, ZvFile_zInputPath);
    return ZvFile_Prefix(zName, ZvFile_zOutputPath, isWithPath);
}

int ZvFile_MakeTempPath(char* zName) {
    ZvFile_NormalizePath(ZvFile_zTempPath);
    return ZvFile_Prefix(zName, ZvFile_zTempPath, true);
}

/*
==============================================================================
UP-TO-DATE CHECK
==============================================================================
*/

void ZvFile_SetOverride(int isOverride) { ZvFile_isOverride = isOverride; }
void ZvFile_SetBuildNoFiles(int isBuildNoFiles) { ZvFile_isBuildNoFiles = isBuildNoFiles; }

// The last-write time of a name, its device prefix skipped, read from the file system.
static bool ZvFile_GetHostTime(const char* zName, uint64* pnTime) {
    const char* zColon = strchr(zName, ':');
    const char* zPath = zColon ? zColon + 1 : zName;
    char zHost[ZVFILE_PATH_SIZE * 2];
    if (!HostFs_FindPath(zHost, sizeof(zHost), zPath)) return false;
    uint64_t nTime = 0;
    if (!HostFs_GetFileTime(zHost, &nTime)) return false;
    *pnTime = nTime;
    return true;
}

int ZvFile_IsUpToDate(const char* zSource, const char* zTarget) {
    if (ZvFile_isBuildNoFiles) return 1;
    if (ZvFile_isOverride) return 0;
    if (!ZvFile_nUpToDateCheck) return 0;
    // The times are read on every call: a host that lives long (an editor, a build server) may
    // see a source change between two checks of the same pair, and must rebuild it then.
    // A file that cannot be read counts as out of date, so that the converter tries and reports.
    uint64 nSourceTime = 0, nTargetTime = 0;
    if (!ZvFile_GetHostTime(zSource, &nSourceTime) || !ZvFile_GetHostTime(zTarget, &nTargetTime)) return 0;
    return nSourceTime <= nTargetTime;
}

/*
==============================================================================
WAITING FOR FILES
==============================================================================
*/

static void ZvFile_Wait(void) { std::this_thread::sleep_for(std::chrono::milliseconds(ZVFILE_WAIT_MS)); }

int ZvFile_WaitOpen(const char* zName) {
    for (int nTry = 0; nTry < ZVFILE_WAIT_TRIES; nTry++) {
        if (File* ptFile = File_New(zName, "r")) {
            File_Delete(ptFile);
            return 1;
        }
        ZvFile_Wait();
    }
    return 0;
}

void* ZvFile_WaitLoad(const char* zName, int32* pnSize) {
    for (int nTry = 0; nTry < ZVFILE_WAIT_TRIES; nTry++) {
        if (void* pxData = File_Load(zName, pnSize)) return pxData;
        ZvFile_Wait();
    }
    return nullptr;
}

/*
==============================================================================
TEXTURE ATTRIBUTES
==============================================================================
*/

void ZvFile_SetTextureAttribute(ZvTextureAttribute* ptAttribute, const char* zFilename) {
    char zTemp[ZVFILE_PATH_SIZE];
    QCHECK(strlen(zFilename) < sizeof(zTemp), "strlen(zFilename) < sizeof(zTemp)");
    ptAttribute->nFlags = 0;
    ptAttribute->nScaleFactor = Zarvel_nTextureScaleFactor;
    ptAttribute->nConversionMode = Zarvel_nConversionMode;
    // Only the file's own name counts: a folder called "address" must not make every texture in
    // it additive. Within the name a word counts anywhere: "subway" counts as "sub".
    const char* zBase = zFilename;
    for (const char* p = zFilename; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') zBase = p + 1;
    memcpy(zTemp, zBase, strlen(zBase) + 1);
    for (char* p = zTemp; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    if (const char* zScale = strstr(zTemp, "scale")) {
        int32 nScale = 0;
        if (String_ReadDecimal(zScale + 5, nullptr, &nScale)) ptAttribute->nScaleFactor = nScale;
    }
    if (strstr(zTemp, "argb8888")) ptAttribute->nConversionMode = ZARVEL_FORMAT_ARGB8888;
    if (strstr(zTemp, "add")) ptAttribute->nFlags |= ZVFILE_ATTRIBUTE_ADD;
    if (strstr(zTemp, "sub")) ptAttribute->nFlags |= ZVFILE_ATTRIBUTE_SUB;
    if (strstr(zTemp, "mul")) ptAttribute->nFlags |= ZVFILE_ATTRIBUTE_MUL;
}

/*
==============================================================================
TARGETS
==============================================================================
*/

File* ZvFile_OpenTarget(ZvTarget* ptTarget, const char* zTarget) {
    snprintf(ptTarget->zTarget, sizeof(ptTarget->zTarget), "%s", zTarget);
    ptTarget->ptFile = TempFile_Open(ptTarget->zTemp, (int32)sizeof(ptTarget->zTemp), zTarget, ZVFILE_TEMP_SUFFIX);
    return ptTarget->ptFile;
}

int ZvFile_CloseTarget(ZvTarget* ptTarget, int isComplete) {
    if (!ptTarget->ptFile) return 0;
    File* ptFile = ptTarget->ptFile;
    ptTarget->ptFile = nullptr;
    return TempFile_Commit(ptFile, ptTarget->zTemp, ptTarget->zTarget, isComplete);
}

int ZvFile_WriteTarget(const char* zTarget, const void* pxData, int32 nSize, const char* zCommand) {
    ZvTarget tTarget;
    if (!ZvFile_OpenTarget(&tTarget, zTarget)) {
        zvError("%s(): Failed to open file '%s' for writing.", zCommand, zTarget);
        return 0;
    }
    int isWritten = File_Write(tTarget.ptFile, pxData, nSize) == 1;
    if (!ZvFile_CloseTarget(&tTarget, isWritten)) {
        zvError("%s(): Failed to write file '%s'.", zCommand, zTarget);
        return 0;
    }
    return 1;
}

/*
==============================================================================
MODULE START AND END
==============================================================================
*/

void ZvFile_Register(void) {
    ZvFile_zInputPath[0] = 0;
    ZvFile_zOutputPath[0] = 0;
    snprintf(ZvFile_zTempPath, sizeof(ZvFile_zTempPath), "temp");
    ZvFile_nUpToDateCheck = 1;
    ZvFile_isOverride = 0;
    ZvFile_isBuildNoFiles = 0;
    zvNewOption("OutputPath", "=[path]", "Set output path variable.", ZARVEL_OPTION_STRING, ZvFile_zOutputPath,
                ZVFILE_PATH_SIZE);
    zvNewOption("InputPath", "=[path]", "Set input path variable.", ZARVEL_OPTION_STRING, ZvFile_zInputPath,
                ZVFILE_PATH_SIZE);
    zvNewOption("TempPath", "=[path]", "Set temporary path variable.", ZARVEL_OPTION_STRING, ZvFile_zTempPath,
                ZVFILE_PATH_SIZE);
}

void ZvFile_Exit(void) {}

/*
==============================================================================
EXPORTS
==============================================================================
*/

void zvOverrideUpToDateCheck(int isOverride) { ZvFile_SetOverride(isOverride); }

// A null text changes nothing; a longer text is cut to 511 characters.
static void ZvFile_SetPath(char* zPath, const char* zText) {
    if (!zText) return;
    snprintf(zPath, ZVFILE_PATH_SIZE, "%s", zText);
}

void zvSetInputPath(const char* zPath) { ZvFile_SetPath(ZvFile_zInputPath, zPath); }
void zvSetOutputPath(const char* zPath) { ZvFile_SetPath(ZvFile_zOutputPath, zPath); }
void zvSetTempPath(const char* zPath) {
    ZvFile_SetPath(ZvFile_zTempPath, zPath);
    ZvFile_NormalizePath(ZvFile_zTempPath);
}

const char* zvGetInputPath(void) {
    ZvFile_NormalizePath(ZvFile_zInputPath);
    return ZvFile_zInputPath;
}
const char* zvGetOutputPath(void) {
    ZvFile_NormalizePath(ZvFile_zOutputPath);
    return ZvFile_zOutputPath;
}
const char* zvGetTempPath(void) {
    ZvFile_NormalizePath(ZvFile_zTempPath);
    return ZvFile_zTempPath;
}
