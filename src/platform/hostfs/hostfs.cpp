// Host file system over POSIX for the "LOCAL:" device. Content names files in any letter case
// and with "\\"; the disk is case-sensitive, so each component that is not found as written is
// looked up in its folder without regard to case, and the answer is cached by folder and
// lower-cased name. An exact match always wins, and a cached answer is checked before use, so
// renamed or deleted files are looked up afresh.
#include "platform/hostfs/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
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
// Past this many cached names the cache starts over, so it cannot grow without bound.
static const size_t HOSTFS_MAXCACHE = 65536;

static std::unordered_map<std::string, std::string> hostfs_tCache;

static bool hostfs_Exists(const std::string& zPath) {
    struct stat tStat;
    return stat(zPath.empty() ? "." : zPath.c_str(), &tStat) == 0;
}

static std::string hostfs_Lower(const std::string& zText) {
    std::string zLower(zText);
    for (char& c : zLower)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return zLower;
}

// The name in folder zFolder ("" for the working folder) that equals zName ignoring case, or "".
static std::string hostfs_FindInFolder(const std::string& zFolder, const std::string& zName) {
    std::string zKey = zFolder + '\0' + hostfs_Lower(zName);
    auto tHit = hostfs_tCache.find(zKey);
    if (tHit != hostfs_tCache.end()) {
        if (hostfs_Exists(zFolder + tHit->second)) return tHit->second;
        hostfs_tCache.erase(tHit);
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
    if (!zFound.empty()) {
        if (hostfs_tCache.size() >= HOSTFS_MAXCACHE) hostfs_tCache.clear();
        hostfs_tCache.emplace(std::move(zKey), zFound);
    }
    return zFound;
}

bool HostFs_FindPath(char* zOut, size_t nOutSize, const char* zPath) {
    // Most names are written as they are on disk: one stat settles those.
    std::string zAsGiven(zPath);
    for (char& c : zAsGiven)
        if (c == '\\') c = '/';
    if (!zAsGiven.empty() && hostfs_Exists(zAsGiven)) {
        if (zAsGiven.size() + 1 > nOutSize) {
            if (nOutSize) zOut[0] = 0;
            return false;
        }
        memcpy(zOut, zAsGiven.c_str(), zAsGiven.size() + 1);
        return true;
    }
    std::string zResult;
    bool isExisting = true;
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
        if (isExisting && !hostfs_Exists(zFolder + zName) && zName != "." && zName != "..") {
            std::string zOnDisk = hostfs_FindInFolder(zFolder, zName);
            if (zOnDisk.empty())
                isExisting = false;
            else
                zName = zOnDisk;
        }
        zResult = zFolder + zName;
        // A trailing separator is kept, so "folder/" stays a folder path.
        if (!isLast) zResult += '/';
    }
    if (zResult.size() + 1 > nOutSize) {
        if (nOutSize) zOut[0] = 0;
        return false;
    }
    memcpy(zOut, zResult.c_str(), zResult.size() + 1);
    return isExisting;
}

FILE* HostFs_Open(const char* zHostPath, HostFsMode eMode) {
    switch (eMode) {
        case HOSTFS_READ: {
            // A folder opens for reading here but is no file: refuse it, so it neither "exists"
            // as a file nor loads as one.
            FILE* ptStream = fopen(zHostPath, "rb");
            struct stat tStat;
            if (ptStream && (fstat(fileno(ptStream), &tStat) != 0 || S_ISDIR(tStat.st_mode))) {
                fclose(ptStream);
                ptStream = nullptr;
            }
            return ptStream;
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
    *pnFileTime = ((uint64_t)tStat.st_mtim.tv_sec + HOSTFS_EPOCH_DIFFERENCE) * 10000000ull +
                  (uint64_t)tStat.st_mtim.tv_nsec / 100;
    return true;
}

bool HostFs_Remove(const char* zHostPath) {
    struct stat tStat;
    if (stat(zHostPath, &tStat) != 0 || !S_ISREG(tStat.st_mode)) return false;
    return unlink(zHostPath) == 0;
}

bool HostFs_Rename(const char* zFromHostPath, const char* zToHostPath) {
    return rename(zFromHostPath, zToHostPath) == 0;
}

void HostFs_ClearCache(void) { hostfs_tCache.clear(); }
