// File layer: device table, aliases, open files, whole-file loads and path functions.
// Every operation picks its device from the path (or the open file) and calls the device's
// slot; operations by path try the alternatives of an alias in order. Resolved paths never
// exceed FILE_MAXPATH - 1 characters: a longer one opens nothing rather than another file.
#include "base/file.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/devmem.h"
#include "base/devnet.h"
#include "base/devstd.h"
#include "base/error.h"
#include "base/mem.h"
#include "base/warninglog.h"

// An alias stands for the start of a path. With the name "DATA:" and the paths "LOCAL:a/;RAM:b/",
// the path "DATA:x.txt" means first "LOCAL:a/x.txt" and then "RAM:b/x.txt".
struct FileAlias {
    char zName[FILE_MAXALIASNAME];
    // Alternatives separated by ';', in the order they are tried. The rest of a path is joined on
    // directly, so an alternative that names a folder must end in its own separator.
    char zPaths[FILE_MAXPATH];
    int32 eDeviceID;  // device of the first alternative; 0 marks a free record
};

// Indexed by device id. Entry 0 stays unused, because id 0 means "no device" throughout the
// module.
FileDevice File_atDevice[FILE_MAXDEVICES];
// The next id to hand out. It only grows until File_Init sets it back to 1.
static int32 File_eFreeDeviceID = 1;
// Takes the paths that name no present device; 0 while nothing has been registered.
static int32 file_eDefaultDevice;
// The used records are packed in [0, File_nAliases), and the searches rely on that.
static FileAlias file_atAlias[FILE_MAXALIASES];
int32 File_nAliases;
static List File_tLoadInfoList;
// Stands for a load that was finished at once inside File_LoadAsync. Its isAsync flag doubles as
// the "in use" mark, which File_Delete clears.
static File File_tDummyAsyncFile;
// Overwritten by each resolution, and empty when the result was too long.
static char file_zLastResolved[FILE_MAXPATH];
static FileTime file_tLastLoadedTime;

// Modes are compared as whole strings, so "rb" matches no entry and File_GetOpenMode returns 0 for
// it.
static const struct {
    const char* zMode;
    int32 nMode;
} file_atOpenMode[] = {
    {"r", FILE_CREATIONMODE_READ},
    {"r+", FILE_CREATIONMODE_UPDATE},
    {"w", FILE_CREATIONMODE_WRITE},
    {"w+", FILE_CREATIONMODE_READWRITE},
};

/*
==============================================================================
DEVICES
==============================================================================
*/

static int file_IsValidID(int32 eDeviceID) { return eDeviceID >= 1 && eDeviceID < FILE_MAXDEVICES; }

// Checks the range of the id in both flavours, since a bad one would index outside the table. It
// does not check that the device is initialised: the setters run before that flag is set.
static FileDevice* file_Device(int32 eDeviceID) {
    QCHECK(file_IsValidID(eDeviceID), "Illegal device id %d", (int)eDeviceID);
    return &File_atDevice[eDeviceID];
}

// Copies at most nOutSize - 1 characters of zIn and always terminates (nOutSize > 0).
static void file_Copy(char* zOut, int32 nOutSize, const char* zIn, size_t nLength) {
    // Without this test a size of 0 would wrap in the size_t subtraction below and the copy would
    // have no limit.
    if (nOutSize <= 0) return;
    if (nLength > (size_t)nOutSize - 1) nLength = (size_t)nOutSize - 1;
    memcpy(zOut, zIn, nLength);
    zOut[nLength] = 0;
}

// The registration function returns the id of the new device, or 0 when there is none. The device
// becomes visible to path lookups only after that function has returned, when isInitialised is set
// here. The first device to succeed also becomes the default.
int32 File_NewDevice(const char* zDevicename, FileNewDeviceFunc pfNewDevice) {
    QASSERT(zDevicename && zDevicename[0]);
    QASSERT(zDevicename[strlen(zDevicename) - 1] == ':');
    QASSERT(pfNewDevice);
    int32 eDeviceID = pfNewDevice(zDevicename);
    if (eDeviceID != 0) {
        file_Device(eDeviceID)->isInitialised = 1;
        if (file_eDefaultDevice == 0) file_eDefaultDevice = eDeviceID;
    }
    return eDeviceID;
}

// Leaves file_eDefaultDevice alone: after the default device is deleted, its id is still handed
// out for paths without a known prefix, so callers must test isInitialised as well.
void File_DeleteDevice(int32 eDeviceID) {
    FileDevice* ptDevice = file_Device(eDeviceID);
    QASSERT(ptDevice->isInitialised);
    QASSERT(ptDevice->pfDeleteDevice);
    // The conditions are tested again because the assertions vanish in the game flavour; there a
    // second deletion does not call the slot.
    if (ptDevice->isInitialised && ptDevice->pfDeleteDevice) ptDevice->pfDeleteDevice(eDeviceID);
    // A device exists until it is deleted: paths of it no longer open anything.
    ptDevice->isInitialised = 0;
}

int32 File_AllocateDeviceID(void) {
    // Ids are never reused, so the fifth registration overruns the table.
    QCHECK(File_eFreeDeviceID < FILE_MAXDEVICES, "File_eFreeDeviceID < 5");
    // Only the id is recorded here. The entry stays hidden from File_FindDevice until
    // File_NewDevice marks it initialised.
    int32 eDeviceID = File_eFreeDeviceID++;
    File_atDevice[eDeviceID].eDeviceID = eDeviceID;
    return eDeviceID;
}

// Clears the id in the record but does not lower File_eFreeDeviceID, so the entry is not handed
// out again.
void File_FreeDeviceID(int32 eDeviceID) { file_Device(eDeviceID)->eDeviceID = 0; }

// Makes one setter per slot by pasting the name: Read gives File_SetDeviceRead, which stores into
// pfRead. The spelling matters, so isEOF gives File_SetDeviceisEOF and pfisEOF.
#define FILE_SLOT_SETTER(Name, Type)                                                \
    void File_SetDevice##Name(int32 eDeviceID, Type pf) { file_Device(eDeviceID)->pf##Name = pf; }
FILE_SLOT_SETTER(NewDevice, FileNewDeviceFunc)
FILE_SLOT_SETTER(DeleteDevice, FileDeleteDeviceFunc)
FILE_SLOT_SETTER(New, FileNewFunc)
FILE_SLOT_SETTER(Delete, FileDeleteFunc)
FILE_SLOT_SETTER(Read, FileReadFunc)
FILE_SLOT_SETTER(Write, FileWriteFunc)
FILE_SLOT_SETTER(Seek, FileSeekFunc)
FILE_SLOT_SETTER(GetPos, FileQueryFunc)
FILE_SLOT_SETTER(GetSize, FileQueryFunc)
FILE_SLOT_SETTER(isEOF, FileQueryFunc)
FILE_SLOT_SETTER(GetStatus, FileQueryFunc)
FILE_SLOT_SETTER(GetError, FileQueryFunc)
FILE_SLOT_SETTER(Sync, FileSyncFunc)
FILE_SLOT_SETTER(Load, FileLoadFunc)
FILE_SLOT_SETTER(DirList, FileDirListFunc)
FILE_SLOT_SETTER(GetFileTime, FileGetFileTimeFunc)
FILE_SLOT_SETTER(UpdateAsyncStatus, FileUpdateAsyncStatusFunc)
FILE_SLOT_SETTER(LoadAsync, FileLoadAsyncFunc)
FILE_SLOT_SETTER(Remove, FileRemoveFunc)
FILE_SLOT_SETTER(Free, FileFreeFunc)
FILE_SLOT_SETTER(Printf, FilePrintfFunc)
#undef FILE_SLOT_SETTER

void File_SetDeviceName(int32 eDeviceID, const char* zName) {
    FileDevice* ptDevice = file_Device(eDeviceID);
    // The stored name, colon included, is the prefix that File_FindDevice compares with paths; a
    // name longer than the field is cut.
    file_Copy(ptDevice->zName, sizeof(ptDevice->zName), zName, strlen(zName));
}

void File_SetDeviceDescription(int32 eDeviceID, const char* zDescription) {
    FileDevice* ptDevice = file_Device(eDeviceID);
    file_Copy(ptDevice->zDescription, sizeof(ptDevice->zDescription), zDescription, strlen(zDescription));
}

const char* File_GetDeviceName(int32 eDeviceID) { return file_Device(eDeviceID)->zName; }

void File_SetDefaultDevice(int32 eDeviceID) {
    QASSERT(file_IsValidID(eDeviceID));
    // In the game flavour an illegal id leaves the previous default in place.
    if (file_IsValidID(eDeviceID)) file_eDefaultDevice = eDeviceID;
}

int32 File_GetDefaultDevice(void) { return file_eDefaultDevice; }

// Compares device names as case-sensitive prefixes in id order and takes the first match.
// *peDeviceID is left untouched when nothing matches, so a caller that reads it anyway must preset
// it.
int File_FindDevice(int32* peDeviceID, const char* zPath) {
    for (int32 i = 1; i < FILE_MAXDEVICES; i++) {
        const FileDevice* ptDevice = &File_atDevice[i];
        size_t nLength = strlen(ptDevice->zName);
        // An empty name has to be skipped: a comparison over 0 characters would match every path.
        if (!ptDevice->isInitialised || nLength == 0) continue;
        if (strncmp(zPath, ptDevice->zName, nLength) == 0) {
            if (peDeviceID) *peDeviceID = i;
            return 1;
        }
    }
    return 0;
}

// A prefix of an unknown or deleted device is not an error here but leads to the default device.
// The result can be 0 when there is no default either.
int32 File_GetDeviceID(const char* zPath) {
    int32 eDeviceID;
    return File_FindDevice(&eDeviceID, zPath) ? eDeviceID : file_eDefaultDevice;
}

/*
==============================================================================
ALIASES
==============================================================================
*/

void File_RegisterAlias(const char* zAlias, const char* zPaths) {
    QASSERT(zAlias && zPaths);
    // Stays 0 when the list does not begin with a present device, which the test below refuses.
    // Only the first alternative is looked at; the others are judged when a path is resolved.
    int32 eDeviceID = 0;
    File_FindDevice(&eDeviceID, zPaths);
    // A name or list that does not fit would be cut into another alias or path: refuse it.
    if (eDeviceID == 0 || strlen(zAlias) >= FILE_MAXALIASNAME || strlen(zPaths) >= FILE_MAXPATH)
        Error_FatalExit("Failed to register alias: %s", zAlias);
    // Removing the old record first makes a second registration replace the first, and lets a
    // known name be registered again even when the table is full. The new record goes to the end,
    // which matters when one alias name is a prefix of another.
    File_UnregisterAlias(zAlias);
    if (File_nAliases >= FILE_MAXALIASES) Error_FatalExit("Failed to register alias: %s", zAlias);
    FileAlias* ptAlias = &file_atAlias[File_nAliases++];
    snprintf(ptAlias->zName, sizeof(ptAlias->zName), "%s", zAlias);
    snprintf(ptAlias->zPaths, sizeof(ptAlias->zPaths), "%s", zPaths);
    ptAlias->eDeviceID = eDeviceID;
}

void File_UnregisterAlias(const char* zAlias) {
    // An unknown name changes nothing. Filling the gap changes the order of the records, and with
    // it which of two overlapping alias names is found first.
    for (int32 i = 0; i < File_nAliases; i++) {
        if (strcmp(file_atAlias[i].zName, zAlias) != 0) continue;
        // Keep the used records packed at the front: the last one fills the gap.
        file_atAlias[i] = file_atAlias[File_nAliases - 1];
        memset(&file_atAlias[File_nAliases - 1], 0, sizeof(FileAlias));
        File_nAliases--;
        return;
    }
}

void File_ClearAliases(void) {
    memset(file_atAlias, 0, sizeof(file_atAlias));
    File_nAliases = 0;
}

// Appends zIn[0..nLength) to zOut at *pnUsed with the alias conversions; false when it overflows.
static bool file_AppendResolved(char* zOut, size_t nOutSize, size_t* pnUsed, const char* zIn, size_t nLength,
                                int isUpperCase) {
    for (size_t i = 0; i < nLength; i++) {
        // Keeps one character for the terminator: a buffer of 8 takes 7 characters. On this return
        // the text may lack its terminator, so the caller must empty the buffer.
        if (*pnUsed + 1 >= nOutSize) return false;
        char c = zIn[i];
        if (c == '\\')
            c = '/';
        else if (isUpperCase && c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        zOut[(*pnUsed)++] = c;
    }
    zOut[*pnUsed] = 0;
    return true;
}

// The resolution itself; *pisTooLong tells an overlong result (zOut is then empty).
static int32 file_Resolve(char* zOut, size_t nOutSize, const char* zPath, int32 nAlternative, int isUpperCase,
                          bool* pisTooLong) {
    // The first record whose name starts the path wins, not the longest one. With "A" registered
    // before "AB", the path "ABx" is taken as alias "A" followed by "Bx".
    const FileAlias* ptMatch = nullptr;
    for (int32 i = 0; i < File_nAliases; i++) {
        size_t nLength = strlen(file_atAlias[i].zName);
        if (strncmp(zPath, file_atAlias[i].zName, nLength) == 0) {
            ptMatch = &file_atAlias[i];
            break;
        }
    }
    size_t nUsed = 0;
    zOut[0] = 0;
    // The return value is the number of the next alternative, and 0 means there is none. That is
    // unambiguous because alternative 0 is where a caller starts. For "LOCAL:a/;RAM:b/", asking
    // for 0 returns 1, and asking for 1 returns 0 and ends the caller's loop.
    int32 nNext = 0;
    bool isFit;
    if (!ptMatch) {
        isFit = file_AppendResolved(zOut, nOutSize, &nUsed, zPath, strlen(zPath), isUpperCase);
    } else {
        const char* zAlternative = ptMatch->zPaths;
        // Steps over one ';' per alternative. A number beyond the end of the list ends the
        // program; a path without an alias does not use the number at all.
        for (int32 i = 0; i < nAlternative; i++) {
            zAlternative = strchr(zAlternative, ';');
            if (!zAlternative) Error_FatalExit("Error in alias path: %s", ptMatch->zPaths);
            zAlternative++;
        }
        const char* zEnd = strchr(zAlternative, ';');
        if (zEnd)
            nNext = nAlternative + 1;
        else
            zEnd = zAlternative + strlen(zAlternative);
        // The part behind the alias name, appended as it stands without a separator in between.
        const char* zRest = zPath + strlen(ptMatch->zName);
        // Both parts share nUsed, so the second continues where the first stopped; it is not tried
        // once the first has overflowed.
        isFit = file_AppendResolved(zOut, nOutSize, &nUsed, zAlternative, (size_t)(zEnd - zAlternative), isUpperCase) &&
                file_AppendResolved(zOut, nOutSize, &nUsed, zRest, strlen(zRest), isUpperCase);
    }
    // A cut path could name another file, so nothing of it is kept. nNext is still returned, which
    // lets the caller go on to a shorter alternative.
    if (!isFit) zOut[0] = 0;
    *pisTooLong = !isFit;
    // This copy is cut to FILE_MAXPATH - 1 characters when the caller of File_ResolveAliasInto
    // brought a larger buffer.
    file_Copy(file_zLastResolved, sizeof(file_zLastResolved), zOut, strlen(zOut));
    return nNext;
}

// zOut must hold FILE_MAXPATH characters. An overlong result shows itself only as an empty string;
// File_ResolveAliasInto reports it separately.
int32 File_ResolveAlias(char* zOut, const char* zPath, int32 nAlternative, int isUpperCase) {
    QASSERT(zOut && zPath);
    bool isTooLong;
    return file_Resolve(zOut, FILE_MAXPATH, zPath, nAlternative, isUpperCase, &isTooLong);
}

int32 File_ResolveAliasInto(char* zOut, int32 nOutSize, const char* zPath, int32 nAlternative, int isUpperCase,
                            int* pisTooLong) {
    QASSERT(zOut && zPath && nOutSize > 0);
    bool isTooLong;
    int32 nNext = file_Resolve(zOut, (size_t)nOutSize, zPath, nAlternative, isUpperCase, &isTooLong);
    if (pisTooLong) *pisTooLong = isTooLong;
    return nNext;
}

const char* File_GetLastResolvedPath(void) { return file_zLastResolved; }
FileTime File_GetLastLoadedFileTime(void) { return file_tLastLoadedTime; }

/*
==============================================================================
OPERATIONS BY PATH
==============================================================================
*/

// How an operation by path treats an alternative whose device is not present.
enum FileAbsent { FILE_ABSENT_FATAL, FILE_ABSENT_SKIP };

// Resolves alternative nAlternative of zPath into zOut and finds its device. Returns the device
// or null when the alternative must be skipped; *pnNext receives the next alternative.
static FileDevice* file_ResolveDevice(char* zOut, const char* zPath, int32 nAlternative, int32* pnNext,
                                      const char* zIllegalName, FileAbsent eAbsent) {
    bool isTooLong;
    *pnNext = file_Resolve(zOut, FILE_MAXPATH, zPath, nAlternative, 0, &isTooLong);
    // *pnNext has been set by now, so the caller's loop moves on to the next alternative after
    // this null.
    if (isTooLong) {
        WarningLog_Printf("Path too long: %s", zPath);
        return nullptr;
    }
    int32 eDeviceID = File_GetDeviceID(zOut);
    // Reached with id 0, when the path names no present device and no default has been set.
    if (!file_IsValidID(eDeviceID))
        Error_FatalExit("Illegal device name in path: \"%s\".", zIllegalName ? zIllegalName : zOut);
    FileDevice* ptDevice = &File_atDevice[eDeviceID];
    // File_FindDevice skips devices that are not initialised, so an absent one can come only from
    // the default id, for example after the default device was deleted.
    if (!ptDevice->isInitialised) {
        if (eAbsent == FILE_ABSENT_FATAL) Error_FatalExit("Device not present: %s", ptDevice->zName);
        return nullptr;
    }
    return ptDevice;
}

int File_IsDevicePresent(const char* zPath) {
    char zResolved[FILE_MAXPATH];
    int32 nAlternative = 0;
    do {
        bool isTooLong;
        nAlternative = file_Resolve(zResolved, sizeof(zResolved), zPath, nAlternative, 0, &isTooLong);
        int32 eDeviceID = File_GetDeviceID(zResolved);
        // Without a legal id there is no default device either, and the search ends without
        // looking at further alternatives.
        if (!file_IsValidID(eDeviceID)) return 0;
        if (File_atDevice[eDeviceID].isInitialised) return 1;
    } while (nAlternative != 0);
    return 0;
}

int32 File_GetOpenMode(const char* zMode) {
    for (const auto& tMode : file_atOpenMode)
        if (strcmp(tMode.zMode, zMode) == 0) return tMode.nMode;
    return 0;
}

// Returns the first alternative that opens, or null when none does. An unknown mode is passed to
// the device as 0, not refused here.
File* File_New(const char* zPath, const char* zMode) {
    QASSERT(zPath && zMode);
    int32 nMode = File_GetOpenMode(zMode);
    char zResolved[FILE_MAXPATH];
    int32 nAlternative = 0;
    do {
        int32 nCurrent = nAlternative;
        FileDevice* ptDevice = file_ResolveDevice(zResolved, zPath, nCurrent, &nAlternative, zPath, FILE_ABSENT_FATAL);
        // In a do-while loop "continue" jumps to the condition, so this goes on with the next
        // alternative or leaves the loop when there is none.
        if (!ptDevice) continue;
        const char* zRest = File_SkipDevice(zResolved);
        // A path that names only a device, such as "RAM:", has no file to open.
        if (zRest[0] == 0) continue;
        QASSERT(ptDevice->pfNew);
        if (!ptDevice->pfNew) continue;
        File* ptFile = ptDevice->pfNew(ptDevice->eDeviceID, zRest, nMode);
        if (ptFile) {
            // Later calls find the device of the open file through this id, so it must be set
            // before the handle leaves this function.
            ptFile->eDeviceID = ptDevice->eDeviceID;
            // The caller's path is kept, not the resolved one, so messages show the alias that was
            // asked for.
            file_Copy(ptFile->zFilename, sizeof(ptFile->zFilename), zPath, strlen(zPath));
            return ptFile;
        }
    } while (nAlternative != 0);
    return nullptr;
}

int32 File_DirList(const char* zPath, FileDirCallback pfCallback, void* pxContext) {
    QASSERT(zPath);
    char zResolved[FILE_MAXPATH];
    int32 nTotal = 0;
    int32 nAlternative = 0;
    do {
        // nAlternative is passed by value and by address at once: the number to resolve is copied
        // before the call overwrites the variable with the next one.
        FileDevice* ptDevice =
            file_ResolveDevice(zResolved, zPath, nAlternative, &nAlternative, zPath, FILE_ABSENT_FATAL);
        // The counts of the alternatives are added up. Names present in more than one of them are
        // not merged here.
        if (ptDevice && ptDevice->pfDirList)
            nTotal += ptDevice->pfDirList(ptDevice->eDeviceID, File_SkipDevice(zResolved), pfCallback, pxContext);
    } while (nAlternative != 0);
    return nTotal;
}

int32 File_GetFileTime(FileTime* ptFileTime, const char* zPath) {
    QASSERT(ptFileTime && zPath);
    char zResolved[FILE_MAXPATH];
    int32 nAlternative = 0;
    do {
        // Stops at the first alternative whose device returns 0 for success. Absent devices are
        // skipped, so asking for a time does not end the program over them; -1 means no
        // alternative had an answer.
        FileDevice* ptDevice =
            file_ResolveDevice(zResolved, zPath, nAlternative, &nAlternative, nullptr, FILE_ABSENT_SKIP);
        if (ptDevice && ptDevice->pfGetFileTime &&
            ptDevice->pfGetFileTime(ptDevice->eDeviceID, ptFileTime, File_SkipDevice(zResolved)) == 0)
            return 0;
    } while (nAlternative != 0);
    return -1;
}

void File_Remove(const char* zPath) {
    QASSERT(zPath);
    char zResolved[FILE_MAXPATH];
    int32 nAlternative = 0;
    do {
        FileDevice* ptDevice =
            file_ResolveDevice(zResolved, zPath, nAlternative, &nAlternative, nullptr, FILE_ABSENT_FATAL);
        // Does not stop at the first hit: the removal is passed to the device of each alternative
        // in turn, so a file behind an alias goes from all of its places that can be resolved.
        if (ptDevice && ptDevice->pfRemove) ptDevice->pfRemove(ptDevice->eDeviceID, File_SkipDevice(zResolved));
    } while (nAlternative != 0);
}

int File_Exists(const char* zPath) {
    // The test really opens the file, so it follows the rules of File_New, including the fatal
    // error for an absent device.
    File* ptFile = File_New(zPath, "r");
    if (!ptFile) return 0;
    File_Delete(ptFile);
    return 1;
}

/*
==============================================================================
OPEN FILES
==============================================================================
*/

// The device of an open file other than the asynchronous dummy.
static FileDevice* file_DeviceOf(File* ptFile) {
    QASSERT(ptFile);
    // The dummy carries device id -1 once used and 0 before that. Both are illegal, so the check
    // below also stops it in the game flavour.
    QASSERT(ptFile != &File_tDummyAsyncFile);
    QCHECK(ptFile && file_IsValidID(ptFile->eDeviceID), "Illegal file handle");
    return &File_atDevice[ptFile->eDeviceID];
}

// Calls an optional device slot: the slot must be set (an assertion), else the result is 0.
#define FILE_CALL(ptFile, Slot, ...)                                                 \
    do {                                                                             \
        FileDevice* ptDevice = file_DeviceOf(ptFile);                                \
        QASSERT(ptDevice->Slot);                                                     \
        return ptDevice->Slot ? ptDevice->Slot(ptDevice->eDeviceID, __VA_ARGS__) : 0; \
    } while (0)

int32 File_Delete(File* ptFile) {
    QASSERT(ptFile);
    // Must come before file_DeviceOf, which refuses the dummy. Only the mark is cleared; the
    // loaded block stays with the caller, who releases it with File_Free.
    if (ptFile == &File_tDummyAsyncFile) {
        File_tDummyAsyncFile.isAsync = 0;
        return 0;
    }
    FileDevice* ptDevice = file_DeviceOf(ptFile);
    QASSERT(ptDevice->pfDelete);
    return ptDevice->pfDelete ? ptDevice->pfDelete(ptDevice->eDeviceID, ptFile) : 0;
}

// FILE_CALL contains the return statement, so these functions need none of their own.
int32 File_Read(File* ptFile, void* pxBuffer, int32 nSize) { FILE_CALL(ptFile, pfRead, ptFile, pxBuffer, nSize); }
int32 File_Write(File* ptFile, const void* pxBuffer, int32 nSize) {
    FILE_CALL(ptFile, pfWrite, ptFile, pxBuffer, nSize);
}
int32 File_Seek(File* ptFile, int32 nOffset, int32 eOrigin) { FILE_CALL(ptFile, pfSeek, ptFile, nOffset, eOrigin); }
int32 File_IsEOF(File* ptFile) { FILE_CALL(ptFile, pfisEOF, ptFile); }
int32 File_GetSize(File* ptFile) { FILE_CALL(ptFile, pfGetSize, ptFile); }
int32 File_GetPos(File* ptFile) { FILE_CALL(ptFile, pfGetPos, ptFile); }
int32 File_GetStatus(File* ptFile) { FILE_CALL(ptFile, pfGetStatus, ptFile); }
int32 File_GetError(File* ptFile) { FILE_CALL(ptFile, pfGetError, ptFile); }
int32 File_Sync(File* ptFile) { FILE_CALL(ptFile, pfSync, ptFile, 0); }
int32 File_SyncWithFlags(File* ptFile, int32 nFlags) { FILE_CALL(ptFile, pfSync, ptFile, nFlags); }

int32 File_Printf(File* ptFile, const char* zFormat, ...) {
    FileDevice* ptDevice = file_DeviceOf(ptFile);
    // This slot may be empty without an assertion, unlike those reached through FILE_CALL.
    if (!ptDevice->pfPrintf) return 0;
    va_list tArgs;
    va_start(tArgs, zFormat);
    int32 nResult = ptDevice->pfPrintf(ptDevice->eDeviceID, ptFile, zFormat, tArgs);
    va_end(tArgs);
    return nResult;
}

/*
==============================================================================
WHOLE-FILE LOADS
==============================================================================
*/

// A load record with the caller's path stored behind it, linked into the load list.
static FileLoadInfo* file_NewLoadInfo(const char* zPath, int32 eDeviceID) {
    size_t nLength = strlen(zPath);
    // One block for record and name: a single Mem_Free releases both, and the caller's string need
    // not outlive the call. The extra byte is for the terminator.
    FileLoadInfo* ptInfo = (FileLoadInfo*)MEM_ALLOC((int32)(sizeof(FileLoadInfo) + nLength + 1), 8);
    char* zName = (char*)(ptInfo + 1);
    memcpy(zName, zPath, nLength + 1);
    ptInfo->tNode.ptNext = ptInfo->tNode.ptPrev = nullptr;
    ptInfo->zFilename = zName;
    ptInfo->eDeviceID = eDeviceID;
    ptInfo->nSize = 0;
    ptInfo->pxData = nullptr;
    // List nodes are cast straight back to FileLoadInfo elsewhere in this module, so tNode must
    // remain the first member.
    List_AddTail(&File_tLoadInfoList, &ptInfo->tNode);
    return ptInfo;
}

// Unlinks before freeing, since the node lies inside the freed block. The loaded data is not
// touched.
static void file_DeleteLoadInfo(FileLoadInfo* ptInfo) {
    List_Remove(&ptInfo->tNode);
    Mem_Free(ptInfo);
}

// Loads through the device's own pfLoad when it has one, else allocates a block and reads the file
// into it. In both cases a load record ties the block to its device, and File_Free needs that
// record to release it.
void* File_Load(const char* zPath, int32* pnSize) {
    QASSERT(zPath);
    // Reset first, so that a failed open does not leave the time of an earlier file.
    file_tLastLoadedTime = 0;
    File* ptFile = File_New(zPath, "r");
    if (!ptFile) return nullptr;
    file_tLastLoadedTime = ptFile->tOpenTime;
    FileDevice* ptDevice = file_DeviceOf(ptFile);
    int32 nSize = 0;
    // This function does not fill in the data pointer of the record on this way, so the device
    // must: File_FindLoadInfo searches by it.
    if (ptDevice->pfLoad) {
        FileLoadInfo* ptInfo = file_NewLoadInfo(zPath, ptFile->eDeviceID);
        void* pxData = ptDevice->pfLoad(ptDevice->eDeviceID, ptFile, &nSize, ptInfo);
        File_Delete(ptFile);
        if (pnSize) *pnSize = nSize;
        return pxData;
    }
    nSize = File_GetSize(ptFile);
    if (nSize < 0) {
        // Larger than a block can hold, or the device could not tell.
        File_Delete(ptFile);
        if (pnSize) *pnSize = 0;
        return nullptr;
    }
    // Read over whole (or the program ends): not filled first.
    void* pxData = Mem_AllocLazy(nSize, 4, __FILE__, __LINE__);
    FileLoadInfo* ptInfo = file_NewLoadInfo(zPath, ptFile->eDeviceID);
    ptInfo->pxData = pxData;
    ptInfo->nSize = nSize;
    // An empty file has nothing to read; every device reports a read of 0 bytes as a failure.
    if (nSize > 0) {
        int32 nAttempt = 0;
        // A result of 0 counts as a failure. After a failed read the file is rewound, so that the
        // next attempt fills the block from its start; nine failures are tolerated and the tenth
        // ends the program.
        while (!File_Read(ptFile, pxData, nSize)) {
            if (++nAttempt >= 10) Error_FatalExit("Error while reading from file %s", ptFile->zFilename);
            File_Seek(ptFile, 0, FILE_SEEK_SET);
        }
    }
    File_SyncWithFlags(ptFile, 0);
    // Asked after the sync, so that it covers the completed read. On an error the record has to go
    // along with the block, or the list would keep the address of freed memory.
    if (File_GetError(ptFile)) {
        file_DeleteLoadInfo(ptInfo);
        Mem_Free(pxData);
        File_Delete(ptFile);
        if (pnSize) *pnSize = 0;
        return nullptr;
    }
    if (pnSize) *pnSize = nSize;
    File_Delete(ptFile);
    return pxData;
}

// Searches the whole list and does not return null: an address without a record ends the program.
FileLoadInfo* File_FindLoadInfo(void* pxData) {
    for (Node* ptNode = List_First(&File_tLoadInfoList); ptNode; ptNode = List_Next(ptNode)) {
        FileLoadInfo* ptInfo = (FileLoadInfo*)ptNode;
        if (ptInfo->pxData == pxData) return ptInfo;
    }
    Error_FatalExit("No files loaded at address: %p", pxData);
}

void File_Free(void* pxData) {
    FileLoadInfo* ptInfo = File_FindLoadInfo(pxData);
    const FileDevice* ptDevice = file_IsValidID(ptInfo->eDeviceID) ? &File_atDevice[ptInfo->eDeviceID] : nullptr;
    // The device's pfFree takes over releasing the data. It must leave the record itself alone,
    // because that is unlinked and freed right afterwards.
    if (ptDevice && ptDevice->pfFree)
        ptDevice->pfFree(ptInfo->eDeviceID, ptInfo);
    else
        Mem_Free(ptInfo->pxData);
    file_DeleteLoadInfo(ptInfo);
}

int32 File_EnumerateLoadInfo(FileLoadInfoCallback pfCallback, void* pxContext) {
    int32 nCount = 0;
    // The next node is read after the callback returns, so the callback must not free the entry it
    // was given. A null callback just counts.
    for (Node* ptNode = List_First(&File_tLoadInfoList); ptNode; ptNode = List_Next(ptNode)) {
        if (pfCallback) pfCallback((FileLoadInfo*)ptNode, pxContext);
        nCount++;
    }
    return nCount;
}

void File_PrintLoadedFiles(void) {
    static const char zDashes[] =
        "--------------------------------------------------------------------------";
    Error_Debug("\n\nMemory allocated by File_Load that hasn't been deallocated:\n");
    // The handler ends each text with its own line end.
    Error_Debug("%-48s  %-8s  %-8s", "Filename", "Address", "#Bytes");
    Error_Debug("%s", zDashes);
    int32 nCount = 0;
    for (Node* ptNode = List_First(&File_tLoadInfoList); ptNode; ptNode = List_Next(ptNode)) {
        const FileLoadInfo* ptInfo = (const FileLoadInfo*)ptNode;
        // The address is narrowed to its low 32 bits to fit the eight-digit column, so on a 64-bit
        // machine it may differ from the full pointer.
        Error_Debug("%-48s  %8x  %8d", ptInfo->zFilename, (unsigned)(uintptr_t)ptInfo->pxData, (int)ptInfo->nSize);
        nCount++;
    }
    Error_Debug("%d files in total.", (int)nCount);
    Error_Debug("%s", zDashes);
}

// The handle returned is to be polled with File_IsAsyncLoadDone and closed with File_Delete,
// whether it is a real file or the dummy.
File* File_LoadAsync(const char* zPath, int32* pnSize) {
    File* ptFile = File_New(zPath, "r");
    if (!ptFile) return nullptr;
    FileDevice* ptDevice = file_DeviceOf(ptFile);
    if (ptDevice->pfLoadAsync) {
        // Set before the device starts, since the status functions assert that a handle is
        // asynchronous.
        ptFile->isAsync = 1;
        FileLoadInfo* ptInfo = file_NewLoadInfo(zPath, ptFile->eDeviceID);
        ptDevice->pfLoadAsync(ptDevice->eDeviceID, ptFile, pnSize, ptInfo);
        return ptFile;
    }
    // No device loads in the background: the load happens now and the dummy stands for it.
    File_Delete(ptFile);
    // There is a single dummy, so it must be given back with File_Delete before the next load of
    // this kind.
    if (File_tDummyAsyncFile.isAsync) Error_FatalExit("Cannot load more than one file at a time asynchronously.");
    int32 nSize = 0;
    void* pxData = File_Load(zPath, &nSize);
    // The dummy has not been marked yet, so a failed load leaves it free for the next one.
    if (!pxData) return nullptr;
    File_tDummyAsyncFile.eDeviceID = -1;
    File_tDummyAsyncFile.isAsyncDone = 1;
    File_tDummyAsyncFile.isAsync = 1;
    File_tDummyAsyncFile.nAsyncSize = nSize;
    File_tDummyAsyncFile.pxAsyncData = pxData;
    file_Copy(File_tDummyAsyncFile.zFilename, FILE_MAXPATH, zPath, strlen(zPath));
    if (pnSize) *pnSize = nSize;
    return &File_tDummyAsyncFile;
}

// Lets the device of a real asynchronous handle update its fields.
static void file_UpdateAsync(File* ptFile) {
    QASSERT(ptFile);
    QASSERT(ptFile->isAsync);
    // The dummy's fields were final when it was handed out, and it has no device to ask.
    if (ptFile == &File_tDummyAsyncFile) return;
    FileDevice* ptDevice = file_DeviceOf(ptFile);
    QASSERT(ptDevice->pfUpdateAsyncStatus);
    if (ptDevice->pfUpdateAsyncStatus) ptDevice->pfUpdateAsyncStatus(ptDevice->eDeviceID, ptFile);
}

int32 File_IsAsyncLoadDone(File* ptFile) {
    file_UpdateAsync(ptFile);
    return ptFile->isAsyncDone;
}

// Refreshes the handle first, as File_IsAsyncLoadDone does. For the dummy this is the full size
// from the start.
int32 File_GetAsyncLoadedSize(File* ptFile) {
    file_UpdateAsync(ptFile);
    return ptFile->nAsyncSize;
}

/*
==============================================================================
PATH FUNCTIONS
==============================================================================
*/

const char* File_StripDevice(char* zOut, int32 nOutSize, const char* zPath) {
    const char* zRest = zPath;
    // The prefix is removed only when it belongs to a present device; otherwise the path comes
    // back whole. The search relies on device names ending in ':', which File_NewDevice asserts.
    if (File_FindDevice(nullptr, zPath)) zRest = strchr(zPath, ':') + 1;
    if (zOut) file_Copy(zOut, nOutSize, zRest, strlen(zRest));
    // Points into zPath, so it is not cut to nOutSize and lives only as long as the caller's
    // string.
    return zRest;
}

const char* File_SkipDevice(const char* zPath) { return File_StripDevice(nullptr, 0, zPath); }

const char* File_GetExtension(char* zOut, int32 nOutSize, const char* zName) {
    // Takes the last dot, and the result includes it: "a.tar.gz" gives ".gz". A name without a dot
    // comes back whole, not empty.
    const char* zDot = strrchr(zName, '.');
    const char* zResult = zDot ? zDot : zName;
    if (zOut) file_Copy(zOut, nOutSize, zResult, strlen(zResult));
    return zResult;
}

void File_RemoveExtension(char* zOut, int32 nOutSize, const char* zName) {
    // Cuts at the first dot, unlike File_GetExtension: "a.tar.gz" becomes "a", so the two results
    // need not add up to the full name.
    const char* zDot = strchr(zName, '.');
    size_t nLength = zDot ? (size_t)(zDot - zName) : strlen(zName);
    file_Copy(zOut, nOutSize, zName, nLength);
}

void File_GetDirectory(char* zOut, int32 nOutSize, const char* zPath) {
    // The last separator itself is left out: "LOCAL:a/b.txt" gives "LOCAL:a". Without a separator
    // the result is empty, even if the path names a device.
    const char* zLast = nullptr;
    for (const char* p = zPath; *p; p++)
        if (*p == '/' || *p == '\\') zLast = p;
    file_Copy(zOut, nOutSize, zPath, zLast ? (size_t)(zLast - zPath) : 0);
}

const char* File_GetFilename(char* zOut, int32 nOutSize, const char* zPath) {
    // A colon also ends the leading part, so "RAM:x.txt" gives "x.txt". A path that ends in a
    // separator gives an empty name.
    const char* zName = zPath;
    for (const char* p = zPath; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') zName = p + 1;
    if (zOut) file_Copy(zOut, nOutSize, zName, strlen(zName));
    return zName;
}

/*
==============================================================================
START AND END
==============================================================================
*/

void File_Init(void) {
    File_ClearAliases();
    // The table and the id counter must be reset before File_InitPCDevices, which fills them
    // again.
    memset(File_atDevice, 0, sizeof(File_atDevice));
    File_eFreeDeviceID = 1;
    file_eDefaultDevice = 0;
    file_zLastResolved[0] = 0;
    file_tLastLoadedTime = 0;
    File_InitPCDevices();
    memset(&File_tDummyAsyncFile, 0, sizeof(File_tDummyAsyncFile));
    // Comes after the devices are registered, so a registration function must not load files:
    // their records would drop out of the list.
    List_Init(&File_tLoadInfoList);
}

// Once the records are gone, File_Free can no longer find the surviving blocks and would end the
// program.
void File_Exit(void) {
    // The blocks themselves stay allocated: their owners free them (or the leak report names them).
    while (Node* ptNode = List_RemoveHead(&File_tLoadInfoList)) Mem_Free(ptNode);
    File_ExitPCDevices();
}

void File_InitPCDevices(void) {
    int32 eLocal = File_NewDevice("LOCAL:", DevStd_NewDevice);
    // If "LOCAL:" fails to register, the default falls to the next device that succeeds, through
    // File_NewDevice.
    if (eLocal) File_SetDefaultDevice(eLocal);
    File_NewDevice("REMOTE:", DevNet_NewDevice);
    File_NewDevice("RAM:", DevMem_NewDevice);
}

// Suppose "LOCAL:" is the default and was just deleted. If "REMOTE:" is absent, its name resolves
// to the id of "LOCAL:", which is legal but no longer initialised, so the test below keeps it from
// being deleted twice.
void File_ExitPCDevices(void) {
    for (const char* zName : {"RAM:", "LOCAL:", "REMOTE:"}) {
        // An absent device resolves to the default, which may have been deleted already.
        int32 eDeviceID = File_GetDeviceID(zName);
        if (file_IsValidID(eDeviceID) && File_atDevice[eDeviceID].isInitialised) File_DeleteDevice(eDeviceID);
    }
}

int32 File_CompareFileTime(const FileTime* ptA, const FileTime* ptB) {
    QASSERT(ptA && ptB);
    // Compares instead of subtracting, so a large distance between two times cannot be cut or wrap
    // in the int32 result.
    return *ptA < *ptB ? -1 : (*ptA > *ptB ? 1 : 0);
}
