// Fuzzes the resource-file parser: the input is loaded as a file from RAM: and registered, so
// "RESOURCE" packs, RGX "IRES" files and plain files all go through their readers; then every
// registered resource is listed and the file is freed again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/file.h"
#include "base/resource.h"
#include "fuzz_support.h"

static void ListEntry(const FileDirEntry* ptEntry, void* pxContext) { *(uint32*)pxContext += ptEntry->nSize; }

static void Visit(const ResourceInfo* ptInfo, void* pxContext) {
    uint32* pnSum = (uint32*)pxContext;
    const uint8* pnData = (const uint8*)ptInfo->pxData;
    if (ptInfo->nType == RESOURCE_ENTRY)
        for (int32 i = 0; i < ptInfo->nSize; i++) *pnSum += pnData[i];
    if (ptInfo->zSourceName)
        for (const char* p = ptInfo->zSourceName; *p; p++) *pnSum += (uint8)*p;
    if (ptInfo->nType == RESOURCE_DIRECTORY) Resource_DirList(ptInfo->zName, ListEntry, pnSum);
}

static void FreeLoad(FileLoadInfo* ptInfo, void* pxContext) {
    ((std::vector<void*>*)pxContext)->push_back(ptInfo->pxData);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pnData, size_t nSize) {
    static bool isStarted = false;
    if (!isStarted) {
        FuzzAccept(0);
        File_Init();
        Resource_Init();
        isStarted = true;
    }
    // An empty file is a plain resource too, so it is run.
    if (nSize > FUZZ_MAXINPUT) return 0;
    File* ptFile = File_New("RAM:fuzz.res", "w");
    if (nSize) File_Write(ptFile, pnData, (int32)nSize);
    File_Delete(ptFile);
    try {
        Resource_Load("RAM:fuzz.res", nullptr);
        uint32 nSum = 0;
        Resource_Enumerate(Visit, &nSum);
        Resource_Unload("RAM:fuzz.res");
    } catch (const FuzzErrorExit&) {
        // A refused file registers nothing; only its loaded block is left to free.
        std::vector<void*> tLoads;
        File_EnumerateLoadInfo(FreeLoad, &tLoads);
        for (void* pxData : tLoads) File_Free(pxData);
    }
    Resource_DeleteAll();
    return 0;
}
