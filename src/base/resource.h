// The resource manager: every block of content the program has loaded, under a name, so the same
// name is never loaded twice and a whole pack is loaded in one read and served entry by entry.
// Names are stored resolved and in upper case ("\\" as "/", aliases replaced by their first
// path), so lookups ignore case and the kind of slash. Packs are "RESOURCE" files and RGX
// containers of type "IRES".
#pragma once

#include "base/file.h"
#include "base/list.h"
#include "base/qtypes.h"

#define RESOURCE_MAXPATH 512
#define RESOURCE_HASHSIZE 10000

enum ResourceType {
    RESOURCE_PACK = 0,       // a resource file
    RESOURCE_ENTRY = 1,      // a block inside a resource file
    RESOURCE_FILE = 2,       // a plain file loaded whole
    RESOURCE_ROM = 3,        // a block in the caller's memory
    RESOURCE_DIRECTORY = 4,  // a list of names inside a resource file
};

struct Resource;

// A resource's link in the member list of the resource file that contains it.
struct ResourceRefNode {
    Node tNode;
    Resource* ptResource;
};

struct Resource {
    Node tNode;  // in the list of all resources, in the order they were added
    ResourceRefNode tRefNode;
    List sResourceList;  // members, for a resource file
    int32 nType;
    int32 nSize;
    int32 isRequested;
    void* pxData;  // never null: a resource without data points at its own record
    char zName[RESOURCE_MAXPATH];
    const char* zSourceName;  // not copied
    FileTime tFileTime;
};

// What Resource_Enumerate reports per resource.
struct ResourceInfo {
    const char* zName;
    const char* zSourceName;
    int32 nType;
    int32 nSize;
    void* pxData;
    int32 isRequested;
};
typedef void (*ResourceEnumerateCallback)(const ResourceInfo* ptInfo, void* pxContext);

void Resource_Init(void);
void Resource_Exit(void);
void Resource_DeleteAll(void);

// The data of a known name (marked requested), or of the file of that name, loaded and registered
// now; a file that does not open is fatal ("Failed to load resource: '%s'").
void* Resource_Load(const char* zName, int32* pnSize);
// True when the name is registered (trying each alternative of an alias); stores the record.
int Resource_Find(const char* zName, Resource** pptResource);
int Resource_IsLoaded(const char* zName);
// Registered, or an existing file.
int Resource_Exists(const char* zName);
// A new record, or null when the name is registered already (warning) or too long.
Resource* Resource_Add(const char* zName, const char* zSourceName, void* pxData, int32 nSize, int32 nType,
                       const FileTime* ptFileTime);
void Resource_AddROM(const char* zName, int32 nSize, void* pxData);
void Resource_UnloadROM(const char* zName);
// Registers data loaded whole under zPath: an RGX "IRES" container or a "RESOURCE" pack makes
// its entries resources of their own, anything else is one plain file. Returns the data, or null
// when the path was registered already. A damaged pack is fatal ("Error in resource file: '%s'")
// before anything of it is registered.
void* Resource_ParseFile(const char* zPath, void* pxData, int32 nSize);
// Registers the entries of an RGX resource container as members of ptResource.
void Resource_ParseResourceFile(const char* zPath, Resource* ptResource, const void* pxContainer,
                                const FileTime* ptFileTime);
// Frees the named resource unless it is a ROM block or a pack entry.
void Resource_Unload(const char* zName);
void Resource_UnloadByPointer(void* pxData);
void Resource_Free(Resource* ptResource);
const char* Resource_GetFilenameByPointer(void* pxData);
const char* Resource_GetOriginalFilename(const char* zName);
int32 Resource_GetFileTime(FileTime* ptFileTime, const char* zName);
int32 Resource_CompareFileTime(const FileTime* ptA, const FileTime* ptB);
// Lists a registered folder entry's names that are resources themselves, else File_DirList.
int32 Resource_DirList(const char* zPath, FileDirCallback pfCallback, void* pxContext);
void Resource_Enumerate(ResourceEnumerateCallback pfCallback, void* pxContext);
void Resource_PrintLog(void);

File* Resource_LoadAsync(const char* zName, int32* pnSize);
int32 Resource_IsAsyncLoadDone(File* hResource);
int32 Resource_GetAsyncLoadedSize(File* hResource);
void* Resource_FinishAsyncLoad(File* hResource);
