// "LOCAL:" device: open files are buffered C streams in binary mode, held in a table of 16
// records; names are matched to the disk whatever their case through the host layer. Paths
// arrive without the prefix and are relative to the working folder. A file is loaded with its
// open, one status call and its read, nothing else: its size and time come from the status call
// that tells a file from a folder on opening, and each record brings its own stream buffer, so
// the C library does not ask the file system for a buffer size.
#include "base/devstd.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "platform/hostfs/hostfs.h"

// The stream buffer of each record: the size the C library picks on local file systems.
#define DEVSTD_BUFFERSIZE 4096

struct DevStdFile : File {
    FILE* ptStream;
    int32 nError;   // set to 0 on open; nothing changes it
    int32 nStatus;  // likewise
    int32 nMode;
    int32 isUsed;
    // Read only: what the open's status call told, true while devstd_Changes() is nChangesSeen.
    uint32 nChangesSeen;
    int32 nReadSize;  // -1 past 32 bits
};

static DevStdFile devstd_atFile[DEVSTD_MAXFILES];
static char devstd_aaBuffer[DEVSTD_MAXFILES][DEVSTD_BUFFERSIZE];
static uint32 devstd_nWrites;

// Changes through this device's open streams and through the host layer: a fact learnt of a
// file stays true while this does not move (others than us may still change files).
static uint32 devstd_Changes(void) { return devstd_nWrites + HostFs_GetChangeCount(); }

void DevStd_HostPath(char* zOut, int32 nOutSize, const char* zPath) {
    HostFs_FindPath(zOut, (size_t)nOutSize, zPath);
}

static DevStdFile* devstd_Record(File* ptFile) {
    DevStdFile* ptRecord = static_cast<DevStdFile*>(ptFile);
    QCHECK(ptRecord >= devstd_atFile && ptRecord < devstd_atFile + DEVSTD_MAXFILES && ptRecord->isUsed,
           "Illegal file handle");
    return ptRecord;
}

static File* devstd_New(int32 eDeviceID, const char* zPath, int32 nMode) {
    (void)eDeviceID;
    HostFsMode eMode;
    switch (nMode) {
        case FILE_CREATIONMODE_READ: eMode = HOSTFS_READ; break;
        case FILE_CREATIONMODE_WRITE: eMode = HOSTFS_WRITE; break;
        case FILE_CREATIONMODE_READWRITE: eMode = HOSTFS_READWRITE; break;
        case FILE_CREATIONMODE_UPDATE: eMode = HOSTFS_UPDATE; break;
        default: Error_FatalExit("Illegal openmode (%X) for file %s.", (unsigned)nMode, zPath);
    }
    DevStdFile* ptRecord = nullptr;
    for (DevStdFile& tRecord : devstd_atFile) {
        if (!tRecord.isUsed) {
            ptRecord = &tRecord;
            break;
        }
    }
    if (!ptRecord) return nullptr;
    FILE* ptStream;
    HostFsInfo tInfo = {0, 0};
    if (eMode == HOSTFS_READ) {
        ptStream = HostFs_OpenRead(zPath, &tInfo);
    } else {
        char zHost[FILE_MAXPATH * 2];
        HostFs_FindPath(zHost, sizeof(zHost), zPath);
        if (zHost[0] == 0) return nullptr;
        if (!HostFs_MakeFolders(zHost)) return nullptr;
        ptStream = HostFs_Open(zHost, eMode);
    }
    if (!ptStream) return nullptr;
    setvbuf(ptStream, devstd_aaBuffer[ptRecord - devstd_atFile], _IOFBF, DEVSTD_BUFFERSIZE);
    memset(static_cast<File*>(ptRecord), 0, sizeof(File));
    ptRecord->ptStream = ptStream;
    if (eMode == HOSTFS_READ) {
        ptRecord->nChangesSeen = devstd_Changes();
        ptRecord->nReadSize = tInfo.nSize <= INT32_MAX ? (int32)tInfo.nSize : -1;
        ptRecord->tOpenTime = tInfo.nFileTime;
    }
    ptRecord->nError = 0;
    ptRecord->nStatus = 0;
    ptRecord->nMode = nMode;
    ptRecord->isUsed = 1;
    return ptRecord;
}

// The close writes what is still buffered: its failure is a lost write.
static int32 devstd_Delete(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    DevStdFile* ptRecord = devstd_Record(ptFile);
    ptRecord->isUsed = 0;
    int nResult = fclose(ptRecord->ptStream);
    ptRecord->ptStream = nullptr;
    return nResult == 0 ? 0 : -1;
}

static int32 devstd_Read(int32 eDeviceID, File* ptFile, void* pxBuffer, int32 nSize) {
    (void)eDeviceID;
    DevStdFile* ptRecord = devstd_Record(ptFile);
    if (nSize <= 0) return 0;
    for (int32 nAttempt = 0; nAttempt < 10; nAttempt++) {
        if (fread(pxBuffer, (size_t)nSize, 1, ptRecord->ptStream) == 1) return 1;
        if (feof(ptRecord->ptStream)) break;
    }
    return 0;
}

static int32 devstd_Write(int32 eDeviceID, File* ptFile, const void* pxBuffer, int32 nSize) {
    (void)eDeviceID;
    DevStdFile* ptRecord = devstd_Record(ptFile);
    if (nSize <= 0) return 0;
    devstd_nWrites++;
    return fwrite(pxBuffer, (size_t)nSize, 1, ptRecord->ptStream) == 1;
}

static int32 devstd_Seek(int32 eDeviceID, File* ptFile, int32 nOffset, int32 eOrigin) {
    (void)eDeviceID;
    DevStdFile* ptRecord = devstd_Record(ptFile);
    int nWhence;
    switch (eOrigin) {
        case FILE_SEEK_SET: nWhence = SEEK_SET; break;
        case FILE_SEEK_CUR: nWhence = SEEK_CUR; break;
        case FILE_SEEK_END: nWhence = SEEK_END; break;
        default: Error_FatalExit("Unkown seek origin");
    }
    int nError = fseek(ptRecord->ptStream, nOffset, nWhence);
    QASSERT_AS(!nError, "!error", nullptr);
    (void)nError;
    return 0;
}

static int32 devstd_GetPos(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    long nPos = ftell(devstd_Record(ptFile)->ptStream);
    return nPos > INT32_MAX ? -1 : (int32)nPos;
}

// Files of 2 GiB or more do not fit the layer's 32-bit sizes: -1 tells the caller.
static int32 devstd_GetSize(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    DevStdFile* ptRecord = devstd_Record(ptFile);
    if (ptRecord->nMode == FILE_CREATIONMODE_READ && ptRecord->nChangesSeen == devstd_Changes())
        return ptRecord->nReadSize;
    FILE* ptStream = ptRecord->ptStream;
    long nPos = ftell(ptStream);
    fseek(ptStream, 0, SEEK_END);
    long nSize = ftell(ptStream);
    fseek(ptStream, nPos, SEEK_SET);
    return (nSize < 0 || nSize > INT32_MAX) ? -1 : (int32)nSize;
}

static int32 devstd_IsEOF(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return feof(devstd_Record(ptFile)->ptStream) != 0;
}

static int32 devstd_GetStatus(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return devstd_Record(ptFile)->nStatus;
}

static int32 devstd_GetError(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return devstd_Record(ptFile)->nError;
}

// Only flags 2 flushes; File_Sync passes 0 and so leaves the data in the stream's buffer.
static int32 devstd_Sync(int32 eDeviceID, File* ptFile, int32 nFlags) {
    (void)eDeviceID;
    DevStdFile* ptRecord = devstd_Record(ptFile);
    if (nFlags == FILE_SYNC_FLUSH) return fflush(ptRecord->ptStream);
    return 0;
}

static int32 devstd_Printf(int32 eDeviceID, File* ptFile, const char* zFormat, va_list tArgs) {
    (void)eDeviceID;
    DevStdFile* ptRecord = devstd_Record(ptFile);
    devstd_nWrites++;
    return vfprintf(ptRecord->ptStream, zFormat, tArgs);
}

static int32 devstd_GetFileTime(int32 eDeviceID, FileTime* ptFileTime, const char* zPath) {
    (void)eDeviceID;
    *ptFileTime = 0;
    HostFsInfo tInfo;
    if (!HostFs_GetInfo(zPath, &tInfo)) return -1;
    *ptFileTime = tInfo.nFileTime;
    return 0;
}

static void devstd_Remove(int32 eDeviceID, const char* zPath) {
    (void)eDeviceID;
    char zHost[FILE_MAXPATH * 2];
    if (HostFs_FindPath(zHost, sizeof(zHost), zPath)) HostFs_Remove(zHost);
}

struct DevStdListing {
    const char* zPrefix;  // device name, path and separator
    FileDirCallback pfCallback;
    void* pxContext;
    int32 nCount;
};

static void devstd_ListEntry(const HostFsEntry* ptEntry, void* pxContext) {
    DevStdListing* ptListing = (DevStdListing*)pxContext;
    // Names beginning with "." are hidden: listings show what a user would see in the folder.
    if (ptEntry->zName[0] == '.') return;
    char zFull[FILE_MAXPATH * 2];
    snprintf(zFull, sizeof(zFull), "%s%s", ptListing->zPrefix, ptEntry->zName);
    FileDirEntry tEntry = {zFull, (uint32)ptEntry->nSize, ptEntry->isDirectory ? 1 : 0};
    if (ptListing->pfCallback) ptListing->pfCallback(&tEntry, ptListing->pxContext);
    ptListing->nCount++;
}

static int32 devstd_DirList(int32 eDeviceID, const char* zPath, FileDirCallback pfCallback, void* pxContext) {
    char zHost[FILE_MAXPATH * 2];
    if (!HostFs_FindPath(zHost, sizeof(zHost), zPath)) return 0;
    size_t nLength = strlen(zPath);
    // The working folder's own listing ("LOCAL:") gets no separator: "LOCAL:/name" would name a
    // file at the root of the file system.
    const char* zSeparator = (nLength == 0 || zPath[nLength - 1] == '/' || zPath[nLength - 1] == '\\') ? "" : "/";
    char zPrefix[FILE_MAXPATH * 2];
    snprintf(zPrefix, sizeof(zPrefix), "%s%s%s", File_GetDeviceName(eDeviceID), zPath, zSeparator);
    DevStdListing tListing = {zPrefix, pfCallback, pxContext, 0};
    HostFs_List(zHost, devstd_ListEntry, &tListing);
    return tListing.nCount;
}

static void devstd_DeleteDevice(int32 eDeviceID) { (void)eDeviceID; }

int32 DevStd_NewDevice(const char* zDevicename) {
    int32 eDeviceID = File_AllocateDeviceID();
    File_SetDeviceNewDevice(eDeviceID, DevStd_NewDevice);
    File_SetDeviceDeleteDevice(eDeviceID, devstd_DeleteDevice);
    File_SetDeviceNew(eDeviceID, devstd_New);
    File_SetDeviceDelete(eDeviceID, devstd_Delete);
    File_SetDeviceRead(eDeviceID, devstd_Read);
    File_SetDeviceWrite(eDeviceID, devstd_Write);
    File_SetDeviceSeek(eDeviceID, devstd_Seek);
    File_SetDeviceGetPos(eDeviceID, devstd_GetPos);
    File_SetDeviceGetSize(eDeviceID, devstd_GetSize);
    File_SetDeviceisEOF(eDeviceID, devstd_IsEOF);
    File_SetDeviceGetStatus(eDeviceID, devstd_GetStatus);
    File_SetDeviceGetError(eDeviceID, devstd_GetError);
    File_SetDeviceSync(eDeviceID, devstd_Sync);
    File_SetDeviceDirList(eDeviceID, devstd_DirList);
    File_SetDeviceGetFileTime(eDeviceID, devstd_GetFileTime);
    File_SetDeviceRemove(eDeviceID, devstd_Remove);
    File_SetDevicePrintf(eDeviceID, devstd_Printf);
    File_SetDeviceName(eDeviceID, zDevicename);
    File_SetDeviceDescription(eDeviceID, "Local file system");
    for (DevStdFile& tRecord : devstd_atFile) {
        if (tRecord.isUsed && tRecord.ptStream) fclose(tRecord.ptStream);
        tRecord.isUsed = 0;
        tRecord.ptStream = nullptr;
    }
    return eDeviceID;
}
