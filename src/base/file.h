// The file layer: every file the engine touches is named by a path that begins with a device
// prefix ("LOCAL:", "REMOTE:", "RAM:") or an alias ("MISSION:" ...). The layer owns the device
// table, the alias table, the open-file handle, whole-file loads and the path functions; each
// device fills a record of function slots and the layer calls them.
#pragma once

#include <cstdarg>

#include "base/list.h"
#include "base/qtypes.h"

// Longest path the layer copies, terminator included.
#define FILE_MAXPATH 260
#define FILE_MAXDEVICES 5  // records in the device table; ids run from 1 to 4
#define FILE_MAXALIASES 32
#define FILE_MAXALIASNAME 16
#define FILE_MAXDEVICENAME 16
#define FILE_MAXDEVICEDESCRIPTION 32

// Open modes: bit 0 read, bit 1 write. "r+" adds FILE_CREATIONMODE_KEEP: it opens for update and
// keeps the contents, where "w" and "w+" start the file empty.
#define FILE_CREATIONMODE_READ 1
#define FILE_CREATIONMODE_WRITE 2
#define FILE_CREATIONMODE_READWRITE 3
#define FILE_CREATIONMODE_KEEP 4
#define FILE_CREATIONMODE_UPDATE (FILE_CREATIONMODE_READWRITE | FILE_CREATIONMODE_KEEP)

// Seek origins.
#define FILE_SEEK_SET 0
#define FILE_SEEK_CUR 1
#define FILE_SEEK_END 2

// Flags of File_SyncWithFlags: 2 asks a device to flush its buffers.
#define FILE_SYNC_FLUSH 2

// A file time: the last write in 100-ns steps since 1601-01-01 UTC.
typedef uint64 FileTime;

// The common part of every open-file record; each device's records begin with it.
struct File {
    int32 eDeviceID;    // set by the layer once the device opened the file (-1 in the async dummy)
    int32 isAsyncDone;  // an asynchronous load has finished
    int32 isAsync;      // opened for an asynchronous load
    int32 nAsyncSize;   // bytes loaded so far by an asynchronous load
    void* pxAsyncData;  // the data block of an asynchronous load
    char zFilename[FILE_MAXPATH];  // the path as the caller gave it (aliases unresolved)
    // Last write of the file as its device learnt it on opening; 0 when the device did not.
    FileTime tOpenTime;
};
typedef File* File_pt;

// One record per block handed out by File_Load; the name is stored behind the record.
struct FileLoadInfo {
    Node tNode;
    const char* zFilename;
    int32 eDeviceID;
    int32 nSize;
    void* pxData;
};

// What a directory-list callback receives.
struct FileDirEntry {
    const char* zFilename;  // full path of the entry, device prefix included
    uint32 nSize;           // low 32 bits of the size
    int32 isDirectory;
};

typedef void (*FileDirCallback)(const FileDirEntry* ptEntry, void* pxContext);
typedef void (*FileLoadInfoCallback)(FileLoadInfo* ptInfo, void* pxContext);

// The device slots; every slot but pfNewDevice receives the device id first.
typedef int32 (*FileNewDeviceFunc)(const char* zDevicename);
typedef void (*FileDeleteDeviceFunc)(int32 eDeviceID);
typedef File* (*FileNewFunc)(int32 eDeviceID, const char* zPath, int32 nMode);
// Closes the file: 0 when everything written reached it, non-zero when closing failed.
typedef int32 (*FileDeleteFunc)(int32 eDeviceID, File* ptFile);
typedef int32 (*FileReadFunc)(int32 eDeviceID, File* ptFile, void* pxBuffer, int32 nSize);
typedef int32 (*FileWriteFunc)(int32 eDeviceID, File* ptFile, const void* pxBuffer, int32 nSize);
typedef int32 (*FileSeekFunc)(int32 eDeviceID, File* ptFile, int32 nOffset, int32 eOrigin);
typedef int32 (*FileQueryFunc)(int32 eDeviceID, File* ptFile);
typedef int32 (*FileSyncFunc)(int32 eDeviceID, File* ptFile, int32 nFlags);
typedef void* (*FileLoadFunc)(int32 eDeviceID, File* ptFile, int32* pnSize, FileLoadInfo* ptInfo);
typedef int32 (*FileDirListFunc)(int32 eDeviceID, const char* zPath, FileDirCallback pfCallback, void* pxContext);
typedef int32 (*FileGetFileTimeFunc)(int32 eDeviceID, FileTime* ptFileTime, const char* zPath);
typedef void (*FileUpdateAsyncStatusFunc)(int32 eDeviceID, File* ptFile);
typedef void (*FileLoadAsyncFunc)(int32 eDeviceID, File* ptFile, int32* pnSize, FileLoadInfo* ptInfo);
typedef void (*FileRemoveFunc)(int32 eDeviceID, const char* zPath);
typedef void (*FileFreeFunc)(int32 eDeviceID, FileLoadInfo* ptInfo);
typedef int32 (*FilePrintfFunc)(int32 eDeviceID, File* ptFile, const char* zFormat, va_list tArgs);

// One record per device. A null slot means the device does not offer the operation.
struct FileDevice {
    FileNewDeviceFunc pfNewDevice;
    FileDeleteDeviceFunc pfDeleteDevice;
    FileNewFunc pfNew;
    FileDeleteFunc pfDelete;
    FileReadFunc pfRead;
    FileWriteFunc pfWrite;
    FileSeekFunc pfSeek;
    FileQueryFunc pfGetPos;
    FileQueryFunc pfGetSize;
    FileQueryFunc pfisEOF;
    FileQueryFunc pfGetStatus;
    FileQueryFunc pfGetError;
    FileSyncFunc pfSync;
    FileLoadFunc pfLoad;
    FileDirListFunc pfDirList;
    FileGetFileTimeFunc pfGetFileTime;
    FileUpdateAsyncStatusFunc pfUpdateAsyncStatus;
    FileLoadAsyncFunc pfLoadAsync;
    FileRemoveFunc pfRemove;
    FileFreeFunc pfFree;
    FilePrintfFunc pfPrintf;
    int32 eDeviceID;
    int32 isInitialised;
    char zDescription[FILE_MAXDEVICEDESCRIPTION];
    char zName[FILE_MAXDEVICENAME];
};

// ---- start and end
void File_Init(void);
void File_Exit(void);
// Registers "LOCAL:" (the default device), "REMOTE:" and "RAM:".
void File_InitPCDevices(void);
void File_ExitPCDevices(void);

// ---- devices
// Calls pfNewDevice(zDevicename); a nonzero id marks the device present. Returns the id.
int32 File_NewDevice(const char* zDevicename, FileNewDeviceFunc pfNewDevice);
void File_DeleteDevice(int32 eDeviceID);
int32 File_AllocateDeviceID(void);
void File_FreeDeviceID(int32 eDeviceID);
void File_SetDeviceNewDevice(int32 eDeviceID, FileNewDeviceFunc pf);
void File_SetDeviceDeleteDevice(int32 eDeviceID, FileDeleteDeviceFunc pf);
void File_SetDeviceNew(int32 eDeviceID, FileNewFunc pf);
void File_SetDeviceDelete(int32 eDeviceID, FileDeleteFunc pf);
void File_SetDeviceRead(int32 eDeviceID, FileReadFunc pf);
void File_SetDeviceWrite(int32 eDeviceID, FileWriteFunc pf);
void File_SetDeviceSeek(int32 eDeviceID, FileSeekFunc pf);
void File_SetDeviceGetPos(int32 eDeviceID, FileQueryFunc pf);
void File_SetDeviceGetSize(int32 eDeviceID, FileQueryFunc pf);
void File_SetDeviceisEOF(int32 eDeviceID, FileQueryFunc pf);
void File_SetDeviceGetStatus(int32 eDeviceID, FileQueryFunc pf);
void File_SetDeviceGetError(int32 eDeviceID, FileQueryFunc pf);
void File_SetDeviceSync(int32 eDeviceID, FileSyncFunc pf);
void File_SetDeviceLoad(int32 eDeviceID, FileLoadFunc pf);
void File_SetDeviceDirList(int32 eDeviceID, FileDirListFunc pf);
void File_SetDeviceGetFileTime(int32 eDeviceID, FileGetFileTimeFunc pf);
void File_SetDeviceUpdateAsyncStatus(int32 eDeviceID, FileUpdateAsyncStatusFunc pf);
void File_SetDeviceLoadAsync(int32 eDeviceID, FileLoadAsyncFunc pf);
void File_SetDeviceRemove(int32 eDeviceID, FileRemoveFunc pf);
void File_SetDeviceFree(int32 eDeviceID, FileFreeFunc pf);
void File_SetDevicePrintf(int32 eDeviceID, FilePrintfFunc pf);
void File_SetDeviceName(int32 eDeviceID, const char* zName);
void File_SetDeviceDescription(int32 eDeviceID, const char* zDescription);
const char* File_GetDeviceName(int32 eDeviceID);
void File_SetDefaultDevice(int32 eDeviceID);
int32 File_GetDefaultDevice(void);
// True when zPath begins with a present device's name (case-sensitive); stores its id.
int File_FindDevice(int32* peDeviceID, const char* zPath);
// The id of the path's device, or the default device when no prefix matches.
int32 File_GetDeviceID(const char* zPath);
// True when one of the path's alternatives names a present device.
int File_IsDevicePresent(const char* zPath);

// ---- aliases
// Registers (or replaces) an alias such as "MISSION:" for one or more ";"-separated device paths.
void File_RegisterAlias(const char* zAlias, const char* zPaths);
void File_UnregisterAlias(const char* zAlias);
void File_ClearAliases(void);
// Writes alternative nAlternative of zPath to zOut (FILE_MAXPATH bytes), "\\" turned into "/"
// and, with isUpperCase, upper case. Returns the index of the next alternative, 0 when none.
// A result that would not fit leaves zOut empty.
int32 File_ResolveAlias(char* zOut, const char* zPath, int32 nAlternative, int isUpperCase);
// The same into a buffer of nOutSize bytes; *pisTooLong (may be null) tells an overlong result.
int32 File_ResolveAliasInto(char* zOut, int32 nOutSize, const char* zPath, int32 nAlternative, int isUpperCase,
                            int* pisTooLong);
const char* File_GetLastResolvedPath(void);
// The last write time of the file File_Load read last, as its device told it on opening, so a
// caller that registers the bytes needs no second look at the file; 0 when the device did not
// tell (then ask File_GetFileTime).
FileTime File_GetLastLoadedFileTime(void);

// ---- open files
int32 File_GetOpenMode(const char* zMode);
// Opens through the first alternative that opens; null when none does.
File* File_New(const char* zPath, const char* zMode);
// Closes the file; 0, or non-zero when the device could not close it cleanly (written data may
// be lost, as on a full disk).
int32 File_Delete(File* ptFile);
int32 File_Read(File* ptFile, void* pxBuffer, int32 nSize);
int32 File_Write(File* ptFile, const void* pxBuffer, int32 nSize);
int32 File_Seek(File* ptFile, int32 nOffset, int32 eOrigin);
int32 File_IsEOF(File* ptFile);
int32 File_GetSize(File* ptFile);
int32 File_GetPos(File* ptFile);
int32 File_GetStatus(File* ptFile);
int32 File_GetError(File* ptFile);
int32 File_Sync(File* ptFile);
int32 File_SyncWithFlags(File* ptFile, int32 nFlags);
int32 File_Printf(File* ptFile, const char* zFormat, ...) __attribute__((format(printf, 2, 3)));

// ---- by path (every alternative of an alias)
int32 File_DirList(const char* zPath, FileDirCallback pfCallback, void* pxContext);
// 0 when a device reported the time, -1 when none did.
int32 File_GetFileTime(FileTime* ptFileTime, const char* zPath);
// -1, 0 or 1 as *ptA is earlier than, equal to or later than *ptB.
int32 File_CompareFileTime(const FileTime* ptA, const FileTime* ptB);
void File_Remove(const char* zPath);
int File_Exists(const char* zPath);

// ---- whole-file loads
// The file's bytes in one block from Mem_Alloc (alignment 4), or null; an empty file gives an
// empty block of size 0. Free with File_Free.
void* File_Load(const char* zPath, int32* pnSize);
void File_Free(void* pxData);
FileLoadInfo* File_FindLoadInfo(void* pxData);
int32 File_EnumerateLoadInfo(FileLoadInfoCallback pfCallback, void* pxContext);
void File_PrintLoadedFiles(void);
File* File_LoadAsync(const char* zPath, int32* pnSize);
int32 File_IsAsyncLoadDone(File* ptFile);
int32 File_GetAsyncLoadedSize(File* ptFile);

// ---- path functions
const char* File_StripDevice(char* zOut, int32 nOutSize, const char* zPath);
const char* File_SkipDevice(const char* zPath);
const char* File_GetExtension(char* zOut, int32 nOutSize, const char* zName);
void File_RemoveExtension(char* zOut, int32 nOutSize, const char* zName);
void File_GetDirectory(char* zOut, int32 nOutSize, const char* zPath);
const char* File_GetFilename(char* zOut, int32 nOutSize, const char* zPath);
