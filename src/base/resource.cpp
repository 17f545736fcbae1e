// Resource manager: named blocks in a list (load order) and a hash table keyed by the names
// inside the records. Packs are read in place; their entries point into the pack's block and
// live exactly as long as the pack. Every size, count and offset of a pack is checked against
// the bytes loaded before anything of it is registered.
#include "base/resource.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/hashtable.h"
#include "base/mem.h"
#include "base/mempool.h"
#include "base/rgx.h"
#include "base/warninglog.h"

// Loads files by name, registers their contents and hands out pointers to the data. Resource_Load
// and Resource_FinishAsyncLoad pass the bytes to resource_ParseFileAt, which recognises an "IRES"
// container, a "RESOURCE" pack or a plain file and registers records through Resource_Add. Each
// record sits in the load-order list and the name table, and a pack's entries also in the pack's
// own list, which Resource_Free follows to take them down with it. Resource_Init must come before
// any of this, and Resource_Exit ends it.
#define RESOURCE_ID_IRES RGX_ID('I', 'R', 'E', 'S')
#define RESOURCE_ID_DBUG RGX_ID('D', 'B', 'U', 'G')
#define RESOURCE_ID_NAME RGX_ID('N', 'A', 'M', 'E')
#define RESOURCE_ID_BODY RGX_ID('B', 'O', 'D', 'Y')
#define RESOURCE_ID_CSTR RGX_ID('C', 'S', 'T', 'R')
#define RESOURCE_ID_PATH RGX_ID('P', 'A', 'T', 'H')
// A "RESOURCE" pack: the tag, the entry count, 20 unread bytes, then entries on 32-byte steps.
#define RESOURCE_PACK_HEADER 32
// The data size is at offset 4, the name length at offset 8, and the name follows at offset 12.
// The first four bytes are not read.
#define RESOURCE_ENTRY_HEADER 12

static List Resource_tResourceList;
static QHashTable* resource_ptNames;
static MemPool resource_tPool;
// Lets Resource_Exit return at once when Resource_Init has not run or the manager was already shut
// down.
static bool resource_isStarted;
// Stands in as the handle when Resource_LoadAsync is asked for something already registered, so
// callers use the same calls either way. There is one, so one such load can be open at a time.
static File resource_tDummyAsync;
// Paths resolved when a file load was started by Resource_LoadAsync, by handle.
static std::vector<std::pair<File*, std::string>> resource_tAsyncPaths;

// Rounds up to a multiple of 32: 45 becomes 64, while 0 and 64 stay as they are.
static uint64 resource_RoundUp32(uint64 n) { return (n + 31) & ~(uint64)31; }

/*
==============================================================================
NAMES AND RECORDS
==============================================================================
*/

int Resource_Find(const char* zName, Resource** pptResource) {
    QASSERT(zName);
    // Longer names cannot have been stored through the file layer's path buffers.
    if (strlen(zName) >= FILE_MAXPATH - 1) return 0;
    char zResolved[RESOURCE_MAXPATH];
    int32 nAlternative = 0;
    do {
        int isTooLong;
        nAlternative = File_ResolveAliasInto(zResolved, sizeof(zResolved), zName, nAlternative, 1, &isTooLong);
        // In a do-while loop, continue goes on to the condition, so an alternative that is too
        // long is passed over and the search still ends when nAlternative is 0.
        if (isTooLong) continue;
        Resource* ptResource = (Resource*)QHashTable_GetElement(resource_ptNames, zResolved);
        if (ptResource) {
            if (pptResource) *pptResource = ptResource;
            return 1;
        }
    } while (nAlternative != 0);
    return 0;
}

int Resource_IsLoaded(const char* zName) { return Resource_Find(zName, nullptr); }

// Registered names count as existing even without a file behind them, such as ROM blocks and pack
// entries. Nothing is loaded by asking.
int Resource_Exists(const char* zName) { return Resource_Find(zName, nullptr) || File_Exists(zName); }

// Returns null when the name is too long, is already registered, or comes with a size but no data.
// The block then still belongs to the caller, who must free or keep it. On success the record
// stores the pointers pxData and zSourceName without copying what they point to, so both must
// outlive it.
Resource* Resource_Add(const char* zName, const char* zSourceName, void* pxData, int32 nSize, int32 nType,
                       const FileTime* ptFileTime) {
    QASSERT(zName);
    char zResolved[RESOURCE_MAXPATH];
    int isTooLong = strlen(zName) >= RESOURCE_MAXPATH;
    if (!isTooLong) File_ResolveAliasInto(zResolved, sizeof(zResolved), zName, 0, 1, &isTooLong);
    if (isTooLong) {
        WarningLog_Printf("Resource path too long: %s", zName);
        return nullptr;
    }
    // The resolved name is compared, so two aliases of one path cannot be registered twice.
    if (QHashTable_GetElement(resource_ptNames, zResolved)) {
        WarningLog_Printf("Resource: '%s' already loaded.", zName);
        return nullptr;
    }
    QASSERT_AS(pxData || nSize == 0, "pxData", nullptr);
    if (!pxData && nSize != 0) return nullptr;
    Resource* ptResource = (Resource*)MemPool_Alloc(&resource_tPool);
    // Clearing also leaves tRefNode unlinked; resource_Release reads its null ptNext as "in no
    // pack's list".
    memset(ptResource, 0, sizeof(Resource));
    memcpy(ptResource->zName, zResolved, strlen(zResolved) + 1);
    // A resource of size 0 may come without data. Its own record then serves as the address, which
    // is not null and differs from that of other live records, so a successful load can be told
    // from a failed one.
    ptResource->pxData = pxData ? pxData : ptResource;
    ptResource->nSize = nSize;
    ptResource->nType = nType;
    ptResource->zSourceName = zSourceName;
    // The list of a pack holds these small nodes rather than the records, so each needs a way back
    // to its record.
    ptResource->tRefNode.ptResource = ptResource;
    List_Init(&ptResource->sResourceList);
    ptResource->tFileTime = ptFileTime ? *ptFileTime : 0;
    List_AddTail(&Resource_tResourceList, &ptResource->tNode);
    QHashTable_AddElement(resource_ptNames, ptResource->zName, ptResource);
    return ptResource;
}

void Resource_AddROM(const char* zName, int32 nSize, void* pxData) {
    Resource_Add(zName, nullptr, pxData, nSize, RESOURCE_ROM, nullptr);
}

// Unlinks a record from everything and returns it to the pool.
static void resource_Release(Resource* ptResource) {
    // The table key lies inside the record, so the name is taken out before the pool gets the
    // memory back.
    QHashTable_RemoveElement(resource_ptNames, ptResource->zName);
    // Only records that were added to a pack's list are linked here.
    if (ptResource->tRefNode.tNode.ptNext) List_Remove(&ptResource->tRefNode.tNode);
    List_Remove(&ptResource->tNode);
    MemPool_Free(&resource_tPool, ptResource);
}

void Resource_Free(Resource* ptResource) {
    QASSERT(ptResource);
    switch (ptResource->nType) {
        case RESOURCE_PACK: {
            // Releasing an entry unlinks it from this list, so the loop always takes the first one
            // and ends when the list is empty. The entries go before the block because their data
            // points into it.
            while (Node* ptNode = List_First(&ptResource->sResourceList))
                Resource_Free(((ResourceRefNode*)ptNode)->ptResource);
            // Read out before the release, since the record is back in the pool afterwards.
            void* pxData = ptResource->pxData;
            resource_Release(ptResource);
            File_Free(pxData);
            break;
        }
        case RESOURCE_FILE: {
            void* pxData = ptResource->pxData;
            resource_Release(ptResource);
            File_Free(pxData);
            break;
        }
        // ROM blocks, pack entries and directories lose only their record; the memory behind them
        // belongs to the caller or to the pack.
        default: resource_Release(ptResource); break;
    }
}

// Frees a resource unless it is a ROM block or a pack entry (those go with their owner).
static void resource_Unload(Resource* ptResource) {
    if (ptResource->nType == RESOURCE_ROM || ptResource->nType == RESOURCE_ENTRY) return;
    Resource_Free(ptResource);
}

void Resource_Unload(const char* zName) {
    Resource* ptResource;
    // A name that is not registered is ignored, so unloading twice does no harm to the tables.
    if (Resource_Find(zName, &ptResource)) resource_Unload(ptResource);
}

// The first resource in load order whose data is pxData.
static Resource* resource_FindByPointer(const void* pxData) {
    for (Node* ptNode = List_First(&Resource_tResourceList); ptNode; ptNode = List_Next(ptNode))
        if (((Resource*)ptNode)->pxData == pxData) return (Resource*)ptNode;
    return nullptr;
}

void Resource_UnloadByPointer(void* pxData) {
    if (Resource* ptResource = resource_FindByPointer(pxData)) resource_Unload(ptResource);
}

// The way to drop a ROM block by name, since Resource_Unload leaves those in place. The memory
// itself stays with whoever registered it.
void Resource_UnloadROM(const char* zName) {
    Resource* ptResource;
    if (!Resource_Find(zName, &ptResource)) return;
    QASSERT(ptResource->nType == RESOURCE_ROM);
    if (ptResource->nType == RESOURCE_ROM) Resource_Free(ptResource);
}

// The name returned lies in the record and is valid until the resource is freed. An unknown
// pointer ends the program.
const char* Resource_GetFilenameByPointer(void* pxData) {
    Resource* ptResource = resource_FindByPointer(pxData);
    if (!ptResource) Error_FatalExit("Resource_GetFilenameByPointer() : Couldn't locate resource at %p.", pxData);
    return ptResource->zName;
}

const char* Resource_GetOriginalFilename(const char* zName) {
    Resource* ptResource;
    if (!Resource_Find(zName, &ptResource))
        Error_FatalExit("Resource_GetOriginalFilename() : Resource %s is not loaded.", zName);
    // Null for resources registered without a source name, which includes plain files and packs.
    return ptResource->zSourceName;
}

// For a registered resource this is the time stored when it was registered, not the file's present
// time. Other names are looked up through the file layer, whose result code is returned.
int32 Resource_GetFileTime(FileTime* ptFileTime, const char* zName) {
    Resource* ptResource;
    if (Resource_Find(zName, &ptResource)) {
        *ptFileTime = ptResource->tFileTime;
        return 0;
    }
    return File_GetFileTime(ptFileTime, zName);
}

int32 Resource_CompareFileTime(const FileTime* ptA, const FileTime* ptB) { return File_CompareFileTime(ptA, ptB); }

/*
==============================================================================
RESOURCE FILES
==============================================================================
*/

[[noreturn]] static void resource_Damaged(const char* zPath) { Error_FatalExit("Error in resource file: '%s'", zPath); }

// A chunk's text: its data must hold a terminator within its size.
static const char* resource_Text(const void* pxChunk, const void* pxContainer, const char* zPath) {
    uint32 nSize;
    RGX_GetChunkSize(&nSize, nullptr, pxChunk);
    const char* zText = (const char*)RGX_GetChunkData(pxChunk, pxContainer);
    if (!zText || !memchr(zText, 0, nSize)) resource_Damaged(zPath);
    return zText;
}

static bool resource_IsContainerOf(const void* pxChunk, uint32 nType) {
    // The null test comes first, so the result of RGX_GetNextChunk can be passed in even at the
    // end of a container.
    return pxChunk && RGX_GetChunkId(pxChunk) == RGX_ID_RGXF && RGX_GetContainerType(pxChunk) == nType;
}

// Walks the entries of an "IRES" container (checked image). With isRegister false it only checks
// the layout, so a damaged file is refused before any of it is registered.
static void resource_WalkResourceFile(const char* zPath, Resource* ptPack, const void* pxContainer,
                                      const FileTime* ptFileTime, bool isRegister) {
    const void* pxChild = RGX_GetFirstChunk(pxContainer);
    while (pxChild) {
        uint32 nId = RGX_GetChunkId(pxChild);
        // A debug container with no entry in front of it is skipped. The one that follows a body
        // is consumed together with its entry further down.
        if (resource_IsContainerOf(pxChild, RESOURCE_ID_DBUG)) {
            pxChild = RGX_GetNextChunk(pxChild);
            continue;
        }
        if (nId != RESOURCE_ID_NAME) resource_Damaged(zPath);
        const char* zName = resource_Text(pxChild, pxContainer, zPath);
        // An entry is a "NAME" chunk, then its body, then optionally a debug container. A name
        // without a body makes the file damaged.
        const void* pxBody = RGX_GetNextChunk(pxChild);
        if (!pxBody) resource_Damaged(zPath);
        // pxAfter is where the next entry starts; it moves one chunk further when a debug
        // container belongs to this entry.
        const void* pxAfter = RGX_GetNextChunk(pxBody);
        const char* zSource = nullptr;
        if (resource_IsContainerOf(pxAfter, RESOURCE_ID_DBUG)) {
            // The last "CSTR" of the debug container names the source file.
            for (const void* p = RGX_GetFirstChunk(pxAfter); p; p = RGX_GetNextChunk(p))
                if (RGX_GetChunkId(p) == RESOURCE_ID_CSTR) zSource = resource_Text(p, pxAfter, zPath);
            pxAfter = RGX_GetNextChunk(pxAfter);
        }
        uint32 nBodyId = RGX_GetChunkId(pxBody);
        uint32 nSize = 0;
        RGX_GetChunkSize(&nSize, nullptr, pxBody);
        void* pxData = nullptr;
        int32 nType = RESOURCE_ENTRY;
        bool isNested = false;
        if (nBodyId == RESOURCE_ID_BODY || nBodyId == RESOURCE_ID_PATH) {
            pxData = (void*)RGX_GetChunkData(pxBody, pxContainer);
            if (nBodyId == RESOURCE_ID_PATH) nType = RESOURCE_DIRECTORY;
        } else if (nBodyId == RESOURCE_ID_CSTR) {
            pxData = (void*)resource_Text(pxBody, pxContainer, zPath);
            zSource = nullptr;  // a text entry never names a source
        } else if (resource_IsContainerOf(pxBody, RESOURCE_ID_IRES)) {
            // A nested container is registered as an entry of size 0 whose data is the container
            // itself. Its own entries are then walked and carry the sizes.
            pxData = (void*)pxBody;
            nSize = 0;
            isNested = true;
        } else {
            resource_Damaged(zPath);
        }
        // The callers clear the RGX error before the first walk, so an error found here arose
        // while walking. The size limit is there because records hold sizes as int32.
        if (RGX_GetError() || nSize > INT32_MAX) resource_Damaged(zPath);
        if (!isRegister) {
            // The checking pass goes into nested containers too, and does not touch ptPack, which
            // may be null here. In the registering pass a name that Resource_Add refuses is left
            // out together with everything nested under it, and the walk goes on with the next
            // entry.
            if (isNested) resource_WalkResourceFile(zPath, ptPack, pxBody, ptFileTime, false);
        } else if (Resource* ptEntry = Resource_Add(zName, zSource, pxData, (int32)nSize, nType, ptFileTime)) {
            // Without this link the entry would outlive the pack, with its data pointing into
            // freed memory.
            List_AddTail(&ptPack->sResourceList, &ptEntry->tRefNode.tNode);
            // The entries of a nested file belong to the outermost pack.
            if (isNested) resource_WalkResourceFile(zPath, ptPack, pxBody, ptFileTime, true);
        }
        pxChild = pxAfter;
    }
}

void Resource_ParseResourceFile(const char* zPath, Resource* ptResource, const void* pxContainer,
                                const FileTime* ptFileTime) {
    QASSERT(zPath && ptResource && pxContainer);
    RGX_ClearError();
    // The first pass only checks and ends the program on damage, so the second registers entries
    // from a layout already accepted.
    resource_WalkResourceFile(zPath, ptResource, pxContainer, ptFileTime, false);
    resource_WalkResourceFile(zPath, ptResource, pxContainer, ptFileTime, true);
}

// One row of a pack's table. Both pointers lead into the pack's block and own nothing.
struct ResourcePackEntry {
    const char* zName;  // not terminated in the file
    uint32 nNameLength;
    uint8* pnData;
    uint32 nSize;
};

// Reads the entry table of a "RESOURCE" pack; false when any entry reaches past the bytes loaded.
static bool resource_ReadPack(uint8* pnPack, int32 nPackSize, std::vector<ResourcePackEntry>* ptEntries) {
    // The arithmetic is done in 64 bits, so adding 32-bit fields from the file cannot wrap past
    // the checks.
    uint64 nSize = (uint64)nPackSize;
    if (nSize < RESOURCE_PACK_HEADER) return false;
    uint32 nCount = Bytes_Get32(pnPack + 8);
    // Every entry takes at least 32 bytes, which bounds the count before anything is reserved.
    if (nCount > (nSize - RESOURCE_PACK_HEADER) / 32) return false;
    ptEntries->reserve(nCount);
    uint64 o = RESOURCE_PACK_HEADER;
    for (uint32 i = 0; i < nCount; i++) {
        // The fixed fields must lie within the bytes before the two reads below.
        if (o + RESOURCE_ENTRY_HEADER > nSize) return false;
        uint32 nDataSize = Bytes_Get32(pnPack + o + 4);
        uint32 nNameLength = Bytes_Get32(pnPack + o + 8);
        // A length below RESOURCE_MAXPATH also leaves room for the terminator that
        // resource_ParseFileAt appends to its copy.
        if (nNameLength >= RESOURCE_MAXPATH || o + RESOURCE_ENTRY_HEADER + nNameLength > nSize) return false;
        // Data starts on the next 32-byte step after the name, counted from the entry: a name of 5
        // bytes gives 17, rounded to 32, and one of 25 bytes gives 37, rounded to 64.
        uint64 d = o + resource_RoundUp32(RESOURCE_ENTRY_HEADER + (uint64)nNameLength);
        // d is compared first, because nSize - d would wrap if d were larger.
        if (d > nSize || nDataSize > nSize - d) return false;
        ptEntries->push_back({(const char*)pnPack + o + RESOURCE_ENTRY_HEADER, nNameLength, pnPack + d, nDataSize});
        // The padding after the data is not checked here but by the next entry's own test, so the
        // last entry may end the file without padding.
        o = d + resource_RoundUp32(nDataSize);
    }
    return true;
}

// Registers the bytes of file zPath, whose last write time is tFileTime (see Resource_ParseFile).
static void* resource_ParseFileAt(const char* zPath, void* pxData, int32 nSize, FileTime tFileTime) {
    QASSERT(zPath && (pxData || nSize == 0));
    uint8* pnData = (uint8*)pxData;
    // The size is tested first, so the header is not read from a block too short to hold one.
    if (nSize >= RGX_CONTAINER_HEADER_SIZE && RGX_GetChunkId(pnData) == RGX_ID_RGXF &&
        RGX_GetContainerType(pnData) == RESOURCE_ID_IRES) {
        if (!RGX_CheckImage(pnData, nSize)) resource_Damaged(zPath);
        RGX_ClearError();
        // Checks the layout before the pack itself is registered, so no pack record is needed yet.
        resource_WalkResourceFile(zPath, nullptr, pnData, &tFileTime, false);
        // The pack goes in ahead of its entries. If its name is taken, null is returned before any
        // entry is registered, and the block stays with the caller.
        Resource* ptPack = Resource_Add(zPath, nullptr, pxData, 0, RESOURCE_PACK, &tFileTime);
        if (!ptPack) return nullptr;
        resource_WalkResourceFile(zPath, ptPack, pnData, &tFileTime, true);
        // Marks the file as asked for. Entries that come in with a pack start with this at 0 until
        // they are loaded by name.
        ptPack->isRequested = 1;
        return pxData;
    }
    // Whatever carries neither signature is one plain file. The size test keeps memcmp within the
    // block.
    if (nSize < 8 || memcmp(pnData, "RESOURCE", 8) != 0) {
        Resource* ptFile = Resource_Add(zPath, nullptr, pxData, nSize, RESOURCE_FILE, &tFileTime);
        if (!ptFile) return nullptr;
        ptFile->isRequested = 1;
        return pxData;
    }
    std::vector<ResourcePackEntry> tEntries;
    if (!resource_ReadPack(pnData, nSize, &tEntries)) resource_Damaged(zPath);
    Resource* ptPack = Resource_Add(zPath, nullptr, pxData, 0, RESOURCE_PACK, &tFileTime);
    if (!ptPack) return nullptr;
    ptPack->isRequested = 1;
    for (const ResourcePackEntry& tEntry : tEntries) {
        char zName[RESOURCE_MAXPATH];
        // Names in the pack have no terminator, so each is copied and ended here.
        // resource_ReadPack has already limited the length.
        memcpy(zName, tEntry.zName, tEntry.nNameLength);
        zName[tEntry.nNameLength] = 0;
        Resource* ptEntry = Resource_Add(zName, nullptr, tEntry.pnData, (int32)tEntry.nSize, RESOURCE_ENTRY, &tFileTime);
        // An entry whose name is already registered is left out, and the earlier resource keeps
        // the name. Its bytes stay in the block unused.
        if (ptEntry) List_AddTail(&ptPack->sResourceList, &ptEntry->tRefNode.tNode);
    }
    return pxData;
}

// A file loaded under a name that is registered already: the registered block is served and the
// second copy freed, since nothing could free it otherwise.
static void* resource_ServeRegistered(const char* zPath, void* pxCopy, const char* zName, int32* pnSize) {
    File_Free(pxCopy);
    Resource* ptResource;
    // Registration also fails when the path is too long. Then nothing is found under it and the
    // load ends the program.
    if (!Resource_Find(zPath, &ptResource)) Error_FatalExit("Failed to load resource: '%s'", zName);
    if (pnSize) *pnSize = ptResource->nSize;
    ptResource->isRequested = 1;
    return ptResource->pxData;
}

// On null the caller still owns pxData; otherwise the manager frees it along with the resource.
void* Resource_ParseFile(const char* zPath, void* pxData, int32 nSize) {
    FileTime tFileTime = 0;
    File_GetFileTime(&tFileTime, zPath);
    return resource_ParseFileAt(zPath, pxData, nSize, tFileTime);
}

void* Resource_Load(const char* zName, int32* pnSize) {
    Resource* ptResource;
    // A repeated load returns the same block without reading the file again. Loads are not
    // counted, so one unload takes the data away from all its users.
    if (Resource_Find(zName, &ptResource)) {
        if (pnSize) *pnSize = ptResource->nSize;
        ptResource->isRequested = 1;
        return ptResource->pxData;
    }
    int32 nSize = 0;
    void* pxData = File_Load(zName, &nSize);
    // A missing file ends the program, so callers get no null from here to test for.
    if (!pxData) Error_FatalExit("Failed to load resource: '%s'", zName);
    // A copy: registering resolves names again, which overwrites the layer's buffer.
    char zResolved[FILE_MAXPATH];
    snprintf(zResolved, sizeof(zResolved), "%s", File_GetLastResolvedPath());
    if (pnSize) *pnSize = nSize;
    // The time of the bytes just read, as the device told it on opening; a device that did not
    // tell is asked by name.
    FileTime tFileTime = File_GetLastLoadedFileTime();
    if (tFileTime == 0) File_GetFileTime(&tFileTime, zResolved);
    void* pxResult = resource_ParseFileAt(zResolved, pxData, nSize, tFileTime);
    // Registered under the resolved name after all: serve that.
    if (!pxResult) return resource_ServeRegistered(zResolved, pxData, zName, pnSize);
    return pxResult;
}

/*
==============================================================================
LISTINGS AND REPORTS
==============================================================================
*/

int32 Resource_DirList(const char* zPath, FileDirCallback pfCallback, void* pxContext) {
    Resource* ptFolder;
    // Names that are not a registered directory are listed by the file layer instead.
    if (!Resource_Find(zPath, &ptFolder) || ptFolder->nType != RESOURCE_DIRECTORY) {
        return File_DirList(zPath, pfCallback, pxContext);
    }
    // The names are separated by ";" and end at the chunk's end or a terminator.
    const char* zList = (const char*)ptFolder->pxData;
    const char* zEnd = zList + ptFolder->nSize;
    const char* p = zList;
    while (p < zEnd && *p) {
        const char* zStart = p;
        while (p < zEnd && *p && *p != ';') p++;
        size_t nLength = (size_t)(p - zStart);
        if (p < zEnd && *p == ';') p++;
        // Empty names, as between the separators of "a;;b", are skipped, and so are names that
        // would not fit the buffer.
        if (nLength == 0 || nLength >= RESOURCE_MAXPATH) continue;
        char zName[RESOURCE_MAXPATH];
        memcpy(zName, zStart, nLength);
        zName[nLength] = 0;
        Resource* ptMember;
        // Only members registered at the moment are reported, with the size from their record.
        if (!Resource_Find(zName, &ptMember)) continue;
        FileDirEntry tEntry = {zName, (uint32)ptMember->nSize, 0};
        if (pfCallback) pfCallback(&tEntry, pxContext);
    }
    return 0;
}

void Resource_Enumerate(ResourceEnumerateCallback pfCallback, void* pxContext) {
    for (Node* ptNode = List_First(&Resource_tResourceList); ptNode; ptNode = List_Next(ptNode)) {
        const Resource* ptResource = (const Resource*)ptNode;
        ResourceInfo tInfo = {ptResource->zName, ptResource->zSourceName, ptResource->nType,
                              ptResource->nSize, ptResource->pxData,      ptResource->isRequested};
        // tInfo is a local, so the callback must copy what it wants to keep. The next node is read
        // after the call, so the callback must not free the resource it is given.
        pfCallback(&tInfo, pxContext);
    }
}

void Resource_PrintLog(void) {
#if Q_CHECKING
    Error_Debug("Resource Log.");
    Error_Debug("-------------");
    int64 nTotal = 0;
    for (Node* ptNode = List_First(&Resource_tResourceList); ptNode; ptNode = List_Next(ptNode)) {
        Resource* ptResource = (Resource*)ptNode;
        switch (ptResource->nType) {
            case RESOURCE_PACK: {
                Error_Debug("  Resource:   %s contains:", ptResource->zName);
                int64 nPack = 0;
                for (Node* ptRef = List_First(&ptResource->sResourceList); ptRef; ptRef = List_Next(ptRef)) {
                    const Resource* ptMember = ((ResourceRefNode*)ptRef)->ptResource;
                    Error_Debug("    %-40s %10d bytes", ptMember->zName, (int)ptMember->nSize);
                    // A pack's own size is recorded as 0, so its total is the sum of its members.
                    // Nested containers also have size 0 and their entries are in this same list,
                    // so no bytes are counted twice.
                    nPack += ptMember->nSize;
                }
                Error_Debug("  Total for   %-45s %10d bytes", ptResource->zName, (int)nPack);
                Error_Debug("%s", "");
                nTotal += nPack;
                break;
            }
            case RESOURCE_FILE:
                Error_Debug("  File:       %-45s %10d bytes", ptResource->zName, (int)ptResource->nSize);
                nTotal += ptResource->nSize;
                break;
            case RESOURCE_ROM:
                Error_Debug("  ROM:        %-45s %10d bytes", ptResource->zName, (int)ptResource->nSize);
                nTotal += ptResource->nSize;
                break;
            case RESOURCE_DIRECTORY: Error_Debug("  DIR:       %-45s", ptResource->zName); break;
            default: break;  // entries are listed under their file
        }
    }
    Error_Debug("Total allocated by resources:%30s %10d bytes", "", (int)nTotal);
    Error_Debug("%s", "");
#endif
}

/*
==============================================================================
ASYNCHRONOUS LOADS
==============================================================================
*/

File* Resource_LoadAsync(const char* zName, int32* pnSize) {
    Resource* ptResource;
    if (!Resource_Find(zName, &ptResource)) {
        // The path is kept at the start because a later file call may overwrite the layer's last
        // resolved path before this load is finished.
        File* ptFile = File_LoadAsync(zName, pnSize);
        if (!ptFile) return nullptr;
        // A handle is reused once its load was ended, finished or not: the newest path counts.
        for (auto& tEntry : resource_tAsyncPaths) {
            if (tEntry.first != ptFile) continue;
            tEntry.second = File_GetLastResolvedPath();
            return ptFile;
        }
        resource_tAsyncPaths.emplace_back(ptFile, File_GetLastResolvedPath());
        return ptFile;
    }
    if (resource_tDummyAsync.isAsync) Error_FatalExit("Too many simultaneous async resources.");
    resource_tDummyAsync.eDeviceID = -1;
    resource_tDummyAsync.isAsync = 1;
    // The data is in memory already, so the first query reports the load as done.
    resource_tDummyAsync.isAsyncDone = 1;
    resource_tDummyAsync.nAsyncSize = ptResource->nSize;
    resource_tDummyAsync.pxAsyncData = ptResource->pxData;
    snprintf(resource_tDummyAsync.zFilename, sizeof(resource_tDummyAsync.zFilename), "%s", zName);
    if (pnSize) *pnSize = ptResource->nSize;
    return &resource_tDummyAsync;
}

int32 Resource_IsAsyncLoadDone(File* hResource) {
    QASSERT(hResource);
    QASSERT_AS(hResource->isAsync, "((File_pt)hResource)->isAsync", nullptr);
    if (hResource == &resource_tDummyAsync) return resource_tDummyAsync.isAsyncDone;
    return File_IsAsyncLoadDone(hResource);
}

int32 Resource_GetAsyncLoadedSize(File* hResource) {
    QASSERT(hResource);
    QASSERT_AS(hResource->isAsync, "((File_pt)hResource)->isAsync", nullptr);
    if (hResource == &resource_tDummyAsync) return resource_tDummyAsync.nAsyncSize;
    return File_GetAsyncLoadedSize(hResource);
}

void* Resource_FinishAsyncLoad(File* hResource) {
    QASSERT(hResource);
    if (hResource == &resource_tDummyAsync) {
        resource_tDummyAsync.isAsync = 0;
        return resource_tDummyAsync.pxAsyncData;
    }
    // Waits in a loop, so calling this before the load is done blocks the caller.
    while (!File_IsAsyncLoadDone(hResource)) {
    }
    // The handle's own name is used when no resolved path was recorded for it. The copy is needed
    // because the handle is deleted before the last use of the path.
    std::string zPath = hResource->zFilename;
    for (size_t i = 0; i < resource_tAsyncPaths.size(); i++) {
        if (resource_tAsyncPaths[i].first != hResource) continue;
        zPath = resource_tAsyncPaths[i].second;
        // The record is dropped so that a later load on a reused handle cannot pick up this path.
        // Leaving the loop at once keeps the shifted indices from mattering.
        resource_tAsyncPaths.erase(resource_tAsyncPaths.begin() + (std::ptrdiff_t)i);
        break;
    }
    void* pxData = hResource->pxAsyncData;
    void* pxResult = Resource_ParseFile(zPath.c_str(), pxData, hResource->nAsyncSize);
    // Only the handle goes here; the loaded block was taken over above, or is freed by
    // resource_ServeRegistered.
    File_Delete(hResource);
    // The name was registered while this load ran: serve that.
    if (!pxResult) return resource_ServeRegistered(zPath.c_str(), pxData, zPath.c_str(), nullptr);
    return pxResult;
}

/*
==============================================================================
START AND END
==============================================================================
*/

void Resource_Init(void) {
    List_Init(&Resource_tResourceList);
    MemPool_Init(&resource_tPool, (int32)sizeof(Resource), 1024, 1024, 8);
    resource_ptNames = QHashTable_NewStringTable(RESOURCE_HASHSIZE, 0, 1);
    memset(&resource_tDummyAsync, 0, sizeof(resource_tDummyAsync));
    resource_tAsyncPaths.clear();
    resource_isStarted = true;
}

// Starts from the head each time, because freeing a pack also removes its entries from this list
// and a remembered next node could be gone. ROM records are removed as well, unlike in
// resource_Unload.
void Resource_DeleteAll(void) {
    while (Node* ptNode = List_First(&Resource_tResourceList)) Resource_Free((Resource*)ptNode);
}

void Resource_Exit(void) {
    if (!resource_isStarted) return;
    // Must run while the name table and the pool still exist, since releasing a record uses both.
    Resource_DeleteAll();
    QHashTable_Delete(resource_ptNames);
    resource_ptNames = nullptr;
    MemPool_Exit(&resource_tPool);
    resource_isStarted = false;
}
