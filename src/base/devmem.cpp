// "RAM:" device: a tree of folders and files in memory, so files can be written and read back
// without touching the disk. Names compare without regard to case. Every open handle is kept
// in a list so that closing an unknown handle is caught and the device can report leftovers.
#include "base/devmem.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/qvector.h"
#include "base/warninglog.h"

// tNode must stay the first member here and in DevMemFile: the lists hand back Node pointers,
// which the code casts straight to the folder or file.
struct DevMemFolder {
    Node tNode;  // in the parent's folder list
    List tFolders;
    List tFiles;
    char zName[FILE_MAXPATH];
};

struct DevMemFile {
    Node tNode;  // in the folder's file list
    uint8* pxData;  // null while the file is empty
    FileTime tFileTime;
    int32 nAllocated;
    int32 nSize;
    char zName[FILE_MAXPATH];
    DevMemFolder* ptFolder;
    int32 isOpen;  // number of handles open on it
};

// Several handles can share one DevMemFile, each with its own position, so a file's size can
// change under one handle through another.
struct DevMemHandle : File {
    DevMemFile* ptFile;
    int32 nPos;
    int32 isWritable;
};

// Writes stop short of this size, so growing a block can never overflow the 32-bit sizes.
static const int32 DEVMEM_MAXSIZE = INT32_MAX - 4096;

static DevMemFolder devmem_tRoot;
static Vector* devmem_ptHandles;  // open handles, in the order they were opened

// Counts 100-ns steps from 1601, so the start of 1970 gives 116444736000000000 and each second
// after it adds 10000000.
static FileTime devmem_Now(void) {
    using namespace std::chrono;
    // 100-ns steps between 1601-01-01 and 1970-01-01.
    const int64 nEpoch = 116444736000000000ll;
    int64 nTicks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return (FileTime)(nTicks + nEpoch);
}

// Takes the name by length because it can be a piece of a longer path; nLength must be below
// FILE_MAXPATH to leave room for the terminator.
static void devmem_InitFolder(DevMemFolder* ptFolder, const char* zName, size_t nLength) {
    ptFolder->tNode.ptNext = ptFolder->tNode.ptPrev = nullptr;
    List_Init(&ptFolder->tFolders);
    List_Init(&ptFolder->tFiles);
    memcpy(ptFolder->zName, zName, nLength);
    ptFolder->zName[nLength] = 0;
}

// The subfolder (isFolder) or file of that name, compared without regard to case.
static Node* devmem_FindNamed(List* ptList, const char* zName, size_t nLength, bool isFolder) {
    for (Node* ptNode = List_First(ptList); ptNode; ptNode = List_Next(ptNode)) {
        const char* zOther = isFolder ? ((DevMemFolder*)ptNode)->zName : ((DevMemFile*)ptNode)->zName;
        // The lengths are compared first because zName need not end after nLength characters;
        // without this "data" would also match a folder called "database".
        if (strlen(zOther) == nLength && strncasecmp(zOther, zName, nLength) == 0) return ptNode;
    }
    return nullptr;
}

static bool devmem_IsSeparator(char c) { return c == '/' || c == '\\'; }

// Finds the file of a path, creating it and its folders when isCreate. Null when it is missing
// (and not created) or a name is too long to store.
static DevMemFile* devmem_FindFile(const char* zPath, bool isCreate) {
    if (zPath[0] && zPath[1] == ':') zPath += 2;  // a drive part is ignored
    const char* zName = zPath;
    // zName ends up after the last separator: "a/b/c.txt" gives the file name "c.txt" and leaves
    // "a/b/" for the folder walk. A path ending in a separator has no file name and finds nothing.
    for (const char* p = zPath; *p; p++)
        if (devmem_IsSeparator(*p)) zName = p + 1;
    size_t nNameLength = strlen(zName);
    if (nNameLength == 0 || nNameLength >= FILE_MAXPATH) return nullptr;
    DevMemFolder* ptFolder = &devmem_tRoot;
    const char* p = zPath;
    while (p < zName) {
        while (p < zName && devmem_IsSeparator(*p)) p++;
        const char* zStart = p;
        while (p < zName && !devmem_IsSeparator(*p)) p++;
        size_t nLength = (size_t)(p - zStart);
        // The usual end of the walk: after the last folder name, skipping the separators brings p
        // to zName and leaves an empty piece.
        if (nLength == 0) break;
        if (nLength >= FILE_MAXPATH) return nullptr;
        DevMemFolder* ptSub = (DevMemFolder*)devmem_FindNamed(&ptFolder->tFolders, zStart, nLength, true);
        if (!ptSub) {
            if (!isCreate) return nullptr;
            ptSub = (DevMemFolder*)MEM_ALLOC(sizeof(DevMemFolder), 8);
            devmem_InitFolder(ptSub, zStart, nLength);
            List_AddTail(&ptFolder->tFolders, &ptSub->tNode);
        }
        ptFolder = ptSub;
    }
    DevMemFile* ptFile = (DevMemFile*)devmem_FindNamed(&ptFolder->tFiles, zName, nNameLength, false);
    if (!ptFile && isCreate) {
        ptFile = (DevMemFile*)MEM_ALLOC(sizeof(DevMemFile), 8);
        memset(ptFile, 0, sizeof(DevMemFile));
        memcpy(ptFile->zName, zName, nNameLength + 1);
        ptFile->ptFolder = ptFolder;
        List_AddTail(&ptFolder->tFiles, &ptFile->tNode);
    }
    return ptFile;
}

// Valid only for pointers that devmem_New returned, since the cast from the File base does not
// check the type.
static DevMemHandle* devmem_Handle(File* ptFile) {
    QASSERT(ptFile);
    return static_cast<DevMemHandle*>(ptFile);
}

static File* devmem_New(int32 eDeviceID, const char* zPath, int32 nMode) {
    (void)eDeviceID;
    if (nMode != FILE_CREATIONMODE_READ && nMode != FILE_CREATIONMODE_WRITE && nMode != FILE_CREATIONMODE_READWRITE &&
        nMode != FILE_CREATIONMODE_UPDATE)
        Error_FatalExit("Illegal openmode (%X) for file %s.", (unsigned)nMode, zPath);
    if (!devmem_ptHandles) return nullptr;  // the device was deleted
    bool isWrite = (nMode & FILE_CREATIONMODE_WRITE) != 0;
    DevMemFile* ptFile = devmem_FindFile(zPath, isWrite);
    if (!ptFile) return nullptr;
    if (isWrite) {
        // "w" and "w+" start the file empty; only "r+" keeps what is there.
        if (!(nMode & FILE_CREATIONMODE_KEEP)) ptFile->nSize = 0;
        // The time is stamped at the open, not by later writes; devmem_GetFileTime reports this
        // value. An emptied file keeps its block for reuse.
        ptFile->tFileTime = devmem_Now();
    }
    DevMemHandle* ptHandle = (DevMemHandle*)MEM_ALLOC(sizeof(DevMemHandle), 8);
    memset(static_cast<File*>(ptHandle), 0, sizeof(File));
    ptHandle->ptFile = ptFile;
    ptHandle->nPos = 0;
    ptHandle->isWritable = isWrite;
    ptFile->isOpen++;
    Vector_Add(devmem_ptHandles, ptHandle);
    return ptHandle;
}

// Looks the pointer up in the list before using it as a handle, so an unknown or already closed
// one gets a warning and -1. The file and its data stay in the tree.
static int32 devmem_Delete(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    uint32 iHandle;
    if (!devmem_ptHandles || !Vector_Find(devmem_ptHandles, &iHandle, ptFile)) {
        WarningLog_Printf("Illegal file handle!");
        return -1;
    }
    Vector_Remove(devmem_ptHandles, iHandle);
    DevMemHandle* ptHandle = devmem_Handle(ptFile);
    ptHandle->ptFile->isOpen--;
    Mem_Free(ptHandle);
    return 0;
}

static int32 devmem_Read(int32 eDeviceID, File* ptFile, void* pxBuffer, int32 nSize) {
    (void)eDeviceID;
    DevMemHandle* ptHandle = devmem_Handle(ptFile);
    // Can be negative when another handle has emptied the file behind this position; the check
    // below then reads nothing.
    int32 nLeft = ptHandle->ptFile->nSize - ptHandle->nPos;
    int32 nCount = nSize < nLeft ? nSize : nLeft;
    if (nCount <= 0) return 0;
    memcpy(pxBuffer, ptHandle->ptFile->pxData + ptHandle->nPos, (size_t)nCount);
    ptHandle->nPos += nCount;
    return nCount;
}

// Writes all nSize bytes at the handle's position or none, and returns the count. Growing replaces
// pxData, which other handles pick up because they reach the data through ptFile.
static int32 devmem_Write(int32 eDeviceID, File* ptFile, const void* pxBuffer, int32 nSize) {
    (void)eDeviceID;
    DevMemHandle* ptHandle = devmem_Handle(ptFile);
    DevMemFile* ptMemFile = ptHandle->ptFile;
    if (!ptHandle->isWritable || nSize <= 0) return 0;
    if (nSize > DEVMEM_MAXSIZE - ptHandle->nPos) return 0;
    // The block grows even when the write would just fit: with 1024 allocated, a 100-byte write
    // ending at 1024 takes it to 2048.
    if (ptMemFile->nAllocated <= ptHandle->nPos + nSize) {
        // The step is at least nSize, and the position never exceeds nAllocated, so the write fits
        // afterwards. Up to 1024 bytes add 1024; 3000 bytes add 5046 rounded down to a multiple of
        // 1024, that is 4096.
        int32 nGrow = nSize <= 1024 ? 1024 : ((nSize + 2046) & ~1023);
        int32 nAllocated = ptMemFile->nAllocated + nGrow;
        uint8* pxData = (uint8*)MEM_ALLOC(nAllocated, 4);
        if (ptMemFile->nSize > 0) memcpy(pxData, ptMemFile->pxData, (size_t)ptMemFile->nSize);
        Mem_Free(ptMemFile->pxData);
        ptMemFile->pxData = pxData;
        ptMemFile->nAllocated = nAllocated;
    }
    memcpy(ptMemFile->pxData + ptHandle->nPos, pxBuffer, (size_t)nSize);
    ptHandle->nPos += nSize;
    if (ptHandle->nPos > ptMemFile->nSize) ptMemFile->nSize = ptHandle->nPos;
    return nSize;
}

// Keeps the position within the file and treats negative offsets as 0. From the end the offset
// counts backwards: in a 100-byte file, 10 gives position 90, and one above 100 leaves the
// position alone.
static int32 devmem_Seek(int32 eDeviceID, File* ptFile, int32 nOffset, int32 eOrigin) {
    (void)eDeviceID;
    DevMemHandle* ptHandle = devmem_Handle(ptFile);
    int32 nSize = ptHandle->ptFile->nSize;
    if (nOffset < 0) nOffset = 0;
    switch (eOrigin) {
        case FILE_SEEK_SET: ptHandle->nPos = nOffset < nSize ? nOffset : nSize; break;
        case FILE_SEEK_CUR: {
            // Added in 64 bits because the position plus a large offset can exceed 32 bits.
            int64 nPos = (int64)ptHandle->nPos + nOffset;
            ptHandle->nPos = nPos < nSize ? (int32)nPos : nSize;
            break;
        }
        case FILE_SEEK_END:
            if (nOffset <= nSize) ptHandle->nPos = nSize - nOffset;
            break;
        default: break;
    }
    return 0;
}

static int32 devmem_GetSize(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return devmem_Handle(ptFile)->ptFile->nSize;
}

static int32 devmem_GetPos(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    return devmem_Handle(ptFile)->nPos;
}

// True as soon as the position reaches the size, without a failed read first; an empty file is at
// its end at once.
static int32 devmem_IsEOF(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    DevMemHandle* ptHandle = devmem_Handle(ptFile);
    return ptHandle->nPos >= ptHandle->ptFile->nSize;
}

static int32 devmem_Zero(int32 eDeviceID, File* ptFile) {
    (void)eDeviceID;
    (void)ptFile;
    return 0;
}

static int32 devmem_Sync(int32 eDeviceID, File* ptFile, int32 nFlags) {
    (void)eDeviceID;
    (void)ptFile;
    (void)nFlags;
    return 0;
}

static int32 devmem_Printf(int32 eDeviceID, File* ptFile, const char* zFormat, va_list tArgs) {
    char zSmall[1024];
    va_list tCopy;
    // The first vsnprintf uses up its argument list; the copy keeps tArgs intact for the second
    // pass over a long text.
    va_copy(tCopy, tArgs);
    int nLength = vsnprintf(zSmall, sizeof(zSmall), zFormat, tCopy);
    va_end(tCopy);
    if (nLength < 0) return 0;
    // The returned length leaves out the terminator, so 1023 characters still fit and 1024 do not.
    // The terminator is not written to the file.
    if ((size_t)nLength < sizeof(zSmall)) return devmem_Write(eDeviceID, ptFile, zSmall, nLength);
    // Too long for the buffer: double until it fits.
    int32 nBuffer = 2048;
    while (nBuffer <= nLength) nBuffer *= 2;
    // For 5000 characters nBuffer has gone from 2048 through 4096 to 8192.
    char* zLarge = (char*)MEM_ALLOC(nBuffer, 1);
    vsnprintf(zLarge, (size_t)nBuffer, zFormat, tArgs);
    int32 nResult = devmem_Write(eDeviceID, ptFile, zLarge, nLength);
    Mem_Free(zLarge);
    return nResult;
}

static int32 devmem_GetFileTime(int32 eDeviceID, FileTime* ptFileTime, const char* zPath) {
    (void)eDeviceID;
    *ptFileTime = 0;
    DevMemFile* ptFile = devmem_FindFile(zPath, false);
    if (!ptFile) return -1;
    *ptFileTime = ptFile->tFileTime;
    return 0;
}

// No open handle may still need the file: devmem_Remove checks isOpen first, and
// devmem_DeleteDevice frees the handles before the tree.
static void devmem_FreeFile(DevMemFile* ptFile) {
    List_Remove(&ptFile->tNode);
    Mem_Free(ptFile->pxData);
    Mem_Free(ptFile);
}

static void devmem_Remove(int32 eDeviceID, const char* zPath) {
    (void)eDeviceID;
    DevMemFile* ptFile = devmem_FindFile(zPath, false);
    if (!ptFile) return;
    // Freeing it would leave the open handles pointing at freed memory.
    if (ptFile->isOpen) {
        WarningLog_Printf("RAM: file %s is open and was not removed.", zPath);
        return;
    }
    devmem_FreeFile(ptFile);
}

static int32 devmem_DirList(int32 eDeviceID, const char* zPath, FileDirCallback pfCallback, void* pxContext) {
    (void)eDeviceID;
    (void)zPath;
    (void)pfCallback;
    (void)pxContext;
    return 0;
}

// Frees the contents but not ptFolder itself, because the root is a static object; subfolders are
// freed by the loop that recurses into them. devmem_FreeFile unlinks each file, which moves the
// first loop on.
static void devmem_FreeFolder(DevMemFolder* ptFolder) {
    while (Node* ptNode = List_First(&ptFolder->tFiles)) devmem_FreeFile((DevMemFile*)ptNode);
    while (Node* ptNode = List_RemoveHead(&ptFolder->tFolders)) {
        devmem_FreeFolder((DevMemFolder*)ptNode);
        Mem_Free(ptNode);
    }
}

static void devmem_DeleteDevice(int32 eDeviceID) {
    (void)eDeviceID;
    if (!devmem_ptHandles) return;
    // The handles are freed directly rather than through devmem_Delete, which would shrink the
    // list during the loop. Their isOpen counts no longer matter, as the files go next.
    for (uint32 i = 0; i < Vector_GetSize(devmem_ptHandles); i++) {
        Error_Debug("DevMem filehandle not closed.");
        Mem_Free(Vector_GetElement(devmem_ptHandles, i));
    }
    Vector_Delete(devmem_ptHandles);
    // From here on devmem_New returns null and devmem_Delete rejects every handle.
    devmem_ptHandles = nullptr;
    // The tree goes with the device: nothing can reach it once "RAM:" is gone.
    devmem_FreeFolder(&devmem_tRoot);
}

int32 DevMem_NewDevice(const char* zDevicename) {
    devmem_InitFolder(&devmem_tRoot, "", 0);
    devmem_ptHandles = Vector_New(16, 16, 1);
    int32 eDeviceID = File_AllocateDeviceID();
    File_SetDeviceNewDevice(eDeviceID, DevMem_NewDevice);
    File_SetDeviceDeleteDevice(eDeviceID, devmem_DeleteDevice);
    File_SetDeviceNew(eDeviceID, devmem_New);
    File_SetDeviceDelete(eDeviceID, devmem_Delete);
    File_SetDeviceRead(eDeviceID, devmem_Read);
    File_SetDeviceWrite(eDeviceID, devmem_Write);
    File_SetDeviceSeek(eDeviceID, devmem_Seek);
    File_SetDeviceGetPos(eDeviceID, devmem_GetPos);
    File_SetDeviceGetSize(eDeviceID, devmem_GetSize);
    File_SetDeviceisEOF(eDeviceID, devmem_IsEOF);
    File_SetDeviceGetStatus(eDeviceID, devmem_Zero);
    File_SetDeviceGetError(eDeviceID, devmem_Zero);
    File_SetDeviceSync(eDeviceID, devmem_Sync);
    File_SetDeviceDirList(eDeviceID, devmem_DirList);
    File_SetDeviceGetFileTime(eDeviceID, devmem_GetFileTime);
    File_SetDeviceRemove(eDeviceID, devmem_Remove);
    File_SetDevicePrintf(eDeviceID, devmem_Printf);
    File_SetDeviceName(eDeviceID, zDevicename);
    File_SetDeviceDescription(eDeviceID, "Memory file system");
    return eDeviceID;
}
