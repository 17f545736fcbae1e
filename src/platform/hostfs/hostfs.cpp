// Host file system over POSIX for the "LOCAL:" device. Content names files in any letter case
// and with "\\"; the disk is case-sensitive. A path is tried as written first (an exact match
// always wins, and most names are written as they are on disk), so a file that exists as named
// costs only the call that uses it. Otherwise the path on disk is taken from a cache of whole
// paths, else found component by component (each component cached by folder and lower-cased
// name). Every cached answer is checked by the call that uses it, so a file renamed or deleted
// behind our back is looked up afresh; only names found are cached, so a file that appears after
// a failed lookup is found; our own creations, removals and renames drop the entries they touch.
#include "platform/hostfs/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// Seconds from 1601-01-01 to 1970-01-01.
static const uint64_t HOSTFS_EPOCH_DIFFERENCE = 11644473600ull;
// Past this many cached names a cache starts over, so it cannot grow without bound.
static const size_t HOSTFS_MAXCACHE = 65536;

struct HostFsCaches {
    // Folder, '\0', lower-cased name -> the name in that folder on disk.
    std::unordered_map<std::string, std::string> tNames;
    // Lower-cased path as written ("/" for "\\") -> the path on disk, for paths not on disk as written.
    std::unordered_map<std::string, std::string> tPaths;
};

// Made on first use, never as a static object of this file: a shared library that links this
// layer (the text hook) looks its files up in its start, which runs before the static objects of
// the layers linked behind it are made.
static HostFsCaches& hostfs_Caches(void) {
    static HostFsCaches tCaches;
    return tCaches;
}
static uint32_t hostfs_nChanges;

// What trying one candidate host path found.
enum HostFsProbe {
    HOSTFS_FOUND,
    HOSTFS_ABSENT,   // no such path: the name may exist in another letter case
    HOSTFS_REFUSED,  // the path exists but does not serve (a folder where a file is wanted)
};

static bool hostfs_Exists(const char* zPath) {
    struct stat tStat;
    return stat(zPath[0] ? zPath : ".", &tStat) == 0;
}

static bool hostfs_Exists(const std::string& zPath) { return hostfs_Exists(zPath.c_str()); }

static std::string hostfs_Lower(const std::string& zText) {
    std::string zLower(zText);
    for (char& c : zLower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return zLower;
}

static std::string hostfs_Slashes(const char* zPath) {
    std::string zOut(zPath);
    for (char& c : zOut)
        if (c == '\\') c = '/';
    return zOut;
}

static void hostfs_Remember(std::unordered_map<std::string, std::string>* ptCache, std::string&& zKey,
                            const std::string& zValue) {
    if (ptCache->size() >= HOSTFS_MAXCACHE) ptCache->clear();
    (*ptCache)[std::move(zKey)] = zValue;
}

// Drops what the caches say about a host path that we are about to create, remove or rename.
static void hostfs_Forget(const char* zHostPath) {
    hostfs_nChanges++;
    std::string zPath(zHostPath);
    hostfs_Caches().tPaths.erase(hostfs_Lower(zPath));
    // Keyed as hostfs_FindInFolder keys it: the folder as on disk, the name lower-cased.
    size_t nName = zPath.find_last_of('/') + 1;  // 0 when there is no folder
    hostfs_Caches().tNames.erase(zPath.substr(0, nName) + '\0' + hostfs_Lower(zPath.substr(nName)));
}

static uint64_t hostfs_FileTime(const struct stat& tStat) {
    return ((uint64_t)tStat.st_mtim.tv_sec + HOSTFS_EPOCH_DIFFERENCE) * 10000000ull +
           (uint64_t)tStat.st_mtim.tv_nsec / 100;
}

// The name in folder zFolder ("" for the working folder) that equals zName ignoring case, or "".
static std::string hostfs_FindInFolder(const std::string& zFolder, const std::string& zName) {
    std::unordered_map<std::string, std::string>& tNames = hostfs_Caches().tNames;
    std::string zKey = zFolder + '\0' + hostfs_Lower(zName);
    auto tHit = tNames.find(zKey);
    if (tHit != tNames.end()) {
        if (hostfs_Exists(zFolder + tHit->second)) return tHit->second;
        tNames.erase(tHit);
    }
    DIR* ptDir = opendir(zFolder.empty() ? "." : zFolder.c_str());
    if (!ptDir) return std::string();
    std::string zFound;
    while (const dirent* ptEntry = readdir(ptDir)) {
        if (strcasecmp(ptEntry->d_name, zName.c_str()) == 0) {
            zFound = ptEntry->d_name;
            break;
        }
    }
    closedir(ptDir);
    if (!zFound.empty()) hostfs_Remember(&tNames, std::move(zKey), zFound);
    return zFound;
}

// Matches zPath to the disk component by component into *pzOut: components that exist in
// another case take their name on disk, missing ones keep their given case. True when the whole
// path exists. Called once the path as written was found missing, so the last component needs
// no exact check when the folders before it kept their written names.
static bool hostfs_Walk(const char* zPath, std::string* pzOut) {
    std::string zResult;
    bool isExisting = true;
    bool isAsWritten = true;
    const char* p = zPath;
    if (*p == '/' || *p == '\\') zResult = "/";
    while (*p) {
        while (*p == '/' || *p == '\\') p++;
        const char* zStart = p;
        while (*p && *p != '/' && *p != '\\') p++;
        if (p == zStart) break;
        std::string zName(zStart, (size_t)(p - zStart));
        bool isLast = (*p == 0);
        std::string zFolder = zResult;
        bool isKnownAbsent = isLast && isAsWritten;
        if (isExisting && zName != "." && zName != ".." && (isKnownAbsent || !hostfs_Exists(zFolder + zName))) {
            std::string zOnDisk = hostfs_FindInFolder(zFolder, zName);
            if (zOnDisk.empty())
                isExisting = false;
            else
                zName = zOnDisk;
        }
        isAsWritten = isAsWritten && zName.compare(0, std::string::npos, zStart, (size_t)(p - zStart)) == 0;
        zResult = zFolder + zName;
        // A trailing separator is kept, so "folder/" stays a folder path.
        if (!isLast) zResult += '/';
    }
    *pzOut = std::move(zResult);
    return isExisting;
}

// zPath with "/" for "\\", in zBuffer when it fits, else in *pzLong.
static const char* hostfs_Slashed(const char* zPath, char* zBuffer, size_t nBufferSize, std::string* pzLong) {
    size_t nLength = strlen(zPath);
    if (nLength >= nBufferSize) {
        *pzLong = hostfs_Slashes(zPath);
        return pzLong->c_str();
    }
    for (size_t i = 0; i <= nLength; i++) zBuffer[i] = zPath[i] == '\\' ? '/' : zPath[i];
    return zBuffer;
}

// Finds the host path of zPath for a call that uses it (tProbe: stat, open ...): the path as
// written, then the cached path on disk, then a fresh walk. *pzHost (when wanted) receives the
// path the probe last tried (missing components in their given case). True when the probe
// found it.
template <typename Probe>
static bool hostfs_Locate(const char* zPath, std::string* pzHost, Probe&& tProbe) {
    char zBuffer[512];
    std::string zLong;
    const char* zAsWritten = hostfs_Slashed(zPath, zBuffer, sizeof(zBuffer), &zLong);
    HostFsProbe eProbe = tProbe(zAsWritten);
    if (eProbe != HOSTFS_ABSENT) {
        if (pzHost) *pzHost = zAsWritten;
        return eProbe == HOSTFS_FOUND;
    }
    std::unordered_map<std::string, std::string>& tPaths = hostfs_Caches().tPaths;
    std::string zKey = hostfs_Lower(zAsWritten);
    auto tHit = tPaths.find(zKey);
    if (tHit != tPaths.end()) {
        eProbe = tProbe(tHit->second.c_str());
        if (eProbe != HOSTFS_ABSENT) {
            if (pzHost) *pzHost = tHit->second;
            return eProbe == HOSTFS_FOUND;
        }
        tPaths.erase(tHit);
    }
    std::string zOnDisk;
    bool isExisting = hostfs_Walk(zPath, &zOnDisk);
    eProbe = isExisting ? tProbe(zOnDisk.c_str()) : HOSTFS_ABSENT;
    if (eProbe != HOSTFS_ABSENT) hostfs_Remember(&tPaths, std::move(zKey), zOnDisk);
    if (pzHost) *pzHost = std::move(zOnDisk);
    return eProbe == HOSTFS_FOUND;
}

// What a failed call says of its path: absent, or there and unusable (a folder, no access).
static HostFsProbe hostfs_ProbeFailure(void) {
    return (errno == ENOENT || errno == ENOTDIR) ? HOSTFS_ABSENT : HOSTFS_REFUSED;
}

bool HostFs_FindPath(char* zOut, size_t nOutSize, const char* zPath) {
    std::string zResult;
    bool isExisting = hostfs_Locate(zPath, &zResult, [](const char* zCandidate) {
        return hostfs_Exists(zCandidate) ? HOSTFS_FOUND : HOSTFS_ABSENT;
    });
    if (zResult.size() + 1 > nOutSize) {
        if (nOutSize) zOut[0] = 0;
        return false;
    }
    memcpy(zOut, zResult.c_str(), zResult.size() + 1);
    return isExisting;
}

static void hostfs_Describe(const struct stat& tStat, HostFsInfo* ptInfo) {
    ptInfo->nSize = (uint64_t)tStat.st_size;
    ptInfo->nFileTime = hostfs_FileTime(tStat);
}

// Opens a host path for reading and tells its status. Only a regular file is a file: a folder
// (errno EISDIR) or a named pipe, device or socket (errno EINVAL) is refused, so it neither
// "exists" as a file nor loads as one. The open does not wait: a named pipe without a writer
// would otherwise hold the caller for ever.
static FILE* hostfs_OpenReading(const char* zHostPath, struct stat* ptStat) {
    int nFd = open(zHostPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (nFd < 0) return nullptr;
    if (fstat(nFd, ptStat) != 0 || !S_ISREG(ptStat->st_mode)) {
        int nError = S_ISDIR(ptStat->st_mode) ? EISDIR : EINVAL;
        close(nFd);
        errno = nError;
        return nullptr;
    }
    fcntl(nFd, F_SETFL, fcntl(nFd, F_GETFL) & ~O_NONBLOCK);
    FILE* ptStream = fdopen(nFd, "rb");
    if (!ptStream) close(nFd);
    return ptStream;
}

FILE* HostFs_OpenRead(const char* zPath, HostFsInfo* ptInfo) {
    FILE* ptStream = nullptr;
    hostfs_Locate(zPath, nullptr, [&](const char* zCandidate) {
        struct stat tStat;
        ptStream = hostfs_OpenReading(zCandidate, &tStat);
        if (!ptStream) return hostfs_ProbeFailure();
        hostfs_Describe(tStat, ptInfo);
        return HOSTFS_FOUND;
    });
    return ptStream;
}

bool HostFs_GetInfo(const char* zPath, HostFsInfo* ptInfo) {
    return hostfs_Locate(zPath, nullptr, [&](const char* zCandidate) {
        struct stat tStat;
        if (stat(zCandidate[0] ? zCandidate : ".", &tStat) != 0) return hostfs_ProbeFailure();
        if (!S_ISREG(tStat.st_mode)) return HOSTFS_REFUSED;
        hostfs_Describe(tStat, ptInfo);
        return HOSTFS_FOUND;
    });
}

FILE* HostFs_Open(const char* zHostPath, HostFsMode eMode) {
    if (eMode != HOSTFS_READ) hostfs_Forget(zHostPath);
    switch (eMode) {
        case HOSTFS_READ: {
            struct stat tStat;
            return hostfs_OpenReading(zHostPath, &tStat);
        }
        case HOSTFS_WRITE: return fopen(zHostPath, "wb");
        case HOSTFS_READWRITE: return fopen(zHostPath, "w+b");
        case HOSTFS_UPDATE: {
            // "r+b" alone would refuse a missing file; create it first, never truncate.
            int nFd = open(zHostPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (nFd < 0) return nullptr;
            FILE* ptStream = fdopen(nFd, "r+b");
            if (!ptStream) close(nFd);
            return ptStream;
        }
    }
    return nullptr;
}

FILE* HostFs_OpenAnew(const char* zHostPath) {
    struct stat tStat;
    if (lstat(zHostPath, &tStat) == 0 && S_ISREG(tStat.st_mode) && tStat.st_nlink == 1) unlink(zHostPath);
    return HostFs_Open(zHostPath, HOSTFS_WRITE);
}

FILE* HostFs_OpenHeld(const char* zHostPath, bool* pisHeldElsewhere) {
    *pisHeldElsewhere = false;
    // Opened without emptying: the file is another program's until the lock says it is ours.
    int nFd = open(zHostPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (nFd < 0) return nullptr;
    if (flock(nFd, LOCK_EX | LOCK_NB) != 0) {
        *pisHeldElsewhere = errno == EWOULDBLOCK;
        close(nFd);
        return nullptr;
    }
    hostfs_Forget(zHostPath);
    FILE* ptStream = ftruncate(nFd, 0) == 0 ? fdopen(nFd, "wb") : nullptr;
    if (!ptStream) close(nFd);
    return ptStream;
}

bool HostFs_MakeFolders(const char* zHostPath) {
    std::string zPath(zHostPath);
    size_t nSlash = zPath.find_last_of('/');
    if (nSlash == std::string::npos) return true;  // the working folder exists
    std::string zFolder = zPath.substr(0, nSlash);
    for (size_t i = 1; i <= zFolder.size(); i++) {
        if (i < zFolder.size() && zFolder[i] != '/') continue;
        std::string zPart = zFolder.substr(0, i);
        if (mkdir(zPart.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat tStat;
    return zFolder.empty() || (stat(zFolder.c_str(), &tStat) == 0 && S_ISDIR(tStat.st_mode));
}

int HostFs_List(const char* zHostDir, HostFsListCallback pfCallback, void* pxContext) {
    std::string zFolder(zHostDir[0] ? zHostDir : ".");
    DIR* ptDir = opendir(zFolder.c_str());
    if (!ptDir) return 0;
    std::vector<std::string> tNames;
    while (const dirent* ptEntry = readdir(ptDir)) {
        if (strcmp(ptEntry->d_name, ".") == 0 || strcmp(ptEntry->d_name, "..") == 0) continue;
        tNames.emplace_back(ptEntry->d_name);
    }
    closedir(ptDir);
    std::sort(tNames.begin(), tNames.end(), [](const std::string& a, const std::string& b) {
        int n = strcasecmp(a.c_str(), b.c_str());
        return n != 0 ? n < 0 : a < b;
    });
    if (zFolder.back() != '/') zFolder += '/';
    for (const std::string& zName : tNames) {
        struct stat tStat;
        HostFsEntry tEntry = {zName.c_str(), 0, false};
        if (stat((zFolder + zName).c_str(), &tStat) == 0) {
            tEntry.nSize = (uint64_t)tStat.st_size;
            tEntry.isDirectory = S_ISDIR(tStat.st_mode);
        }
        if (pfCallback) pfCallback(&tEntry, pxContext);
    }
    return (int)tNames.size();
}

bool HostFs_GetFileTime(const char* zHostPath, uint64_t* pnFileTime) {
    struct stat tStat;
    if (stat(zHostPath, &tStat) != 0 || !S_ISREG(tStat.st_mode)) return false;
    *pnFileTime = hostfs_FileTime(tStat);
    return true;
}

bool HostFs_Remove(const char* zHostPath) {
    struct stat tStat;
    if (stat(zHostPath, &tStat) != 0 || !S_ISREG(tStat.st_mode)) return false;
    hostfs_Forget(zHostPath);
    return unlink(zHostPath) == 0;
}

bool HostFs_Rename(const char* zFromHostPath, const char* zToHostPath) {
    hostfs_Forget(zFromHostPath);
    hostfs_Forget(zToHostPath);
    return rename(zFromHostPath, zToHostPath) == 0;
}

uint32_t HostFs_GetChangeCount(void) { return hostfs_nChanges; }

void HostFs_ClearCache(void) {
    hostfs_Caches().tNames.clear();
    hostfs_Caches().tPaths.clear();
}
