// The host file system as the engine's "LOCAL:" device needs it: paths written with "\\" or
// "/" in any letter case are matched to the names really on disk (lookups cached), folders are
// created on demand, and listings, file times and removal are offered by host path.
#pragma once

#include <cstdint>
#include <cstdio>

// How HostFs_Open opens a stream (binary in every case).
enum HostFsMode {
    HOSTFS_READ,        // existing file, read only
    HOSTFS_WRITE,       // created or emptied, write only
    HOSTFS_READWRITE,   // created or emptied, read and write
    HOSTFS_UPDATE,      // created when missing, contents kept, read and write
};

// Writes the host path of zPath to zOut: "\\" becomes "/", and each component that exists on
// disk in another letter case takes its name on disk (an exact match wins). Components that do
// not exist keep their given case. Returns true when the whole path exists, false when it does
// not or the result does not fit in nOutSize bytes (zOut is then empty).
bool HostFs_FindPath(char* zOut, size_t nOutSize, const char* zPath);

// Opens a host path; null when it cannot be opened or names a folder.
FILE* HostFs_Open(const char* zHostPath, HostFsMode eMode);

// Opens a host path for writing, as HOSTFS_WRITE, except that a plain file there (one name, no
// link) is removed and made anew rather than emptied: emptying a file that was just written
// makes the system first write out what it still held (a log rewritten at every start).
FILE* HostFs_OpenAnew(const char* zHostPath);

// Opens a host path for writing a file that one program at a time writes (a log): created when
// missing, and held by this stream (an advisory lock of the system) until it is closed. When
// another open stream holds it, null with *pisHeldElsewhere true, the file left as it is;
// otherwise it is emptied and written from the start. Null with *pisHeldElsewhere false when it
// cannot be opened at all.
FILE* HostFs_OpenHeld(const char* zHostPath, bool* pisHeldElsewhere);

// What one status call of a file tells.
struct HostFsInfo {
    uint64_t nSize;
    uint64_t nFileTime;  // last write, 100-ns steps since 1601-01-01 UTC
};
// Opens an existing file for reading by the path a caller wrote ("\\" or "/", any letter case),
// found as HostFs_FindPath finds it, and fills ptInfo from the status call that tells a file
// from a folder. Null when there is no such file, it names a folder or it does not open. A
// path that exists as written costs only the open and that status call.
FILE* HostFs_OpenRead(const char* zPath, HostFsInfo* ptInfo);
// The size and time of an existing regular file by the path a caller wrote, without opening
// it (HostFs_GetFileTime's answer in one call); false when there is none or it is a folder.
bool HostFs_GetInfo(const char* zPath, HostFsInfo* ptInfo);

// Creates the missing folders that lead to the file zHostPath names (the file itself is not
// made). True when the folder of the file exists afterwards.
bool HostFs_MakeFolders(const char* zHostPath);

// One entry of a folder listing.
struct HostFsEntry {
    const char* zName;  // the name within the folder
    uint64_t nSize;
    bool isDirectory;
};
typedef void (*HostFsListCallback)(const HostFsEntry* ptEntry, void* pxContext);
// Lists the folder's entries ("." and ".." excluded) in a stable order (by name, ignoring case).
// Returns the number of entries, 0 when the folder does not open.
int HostFs_List(const char* zHostDir, HostFsListCallback pfCallback, void* pxContext);

// The last-write time of a regular file in 100-ns steps since 1601-01-01 UTC; false when the
// path is not an existing regular file.
bool HostFs_GetFileTime(const char* zHostPath, uint64_t* pnFileTime);
// Deletes a regular file; false when there was none.
bool HostFs_Remove(const char* zHostPath);

// Renames a file, replacing the target in one step when it exists; false on failure.
bool HostFs_Rename(const char* zFromHostPath, const char* zToHostPath);

// Counts the files created, emptied, removed and renamed through this layer, so a caller that
// keeps facts of a file can tell that they may have changed.
uint32_t HostFs_GetChangeCount(void);

// Forgets every cached name lookup.
void HostFs_ClearCache(void);
