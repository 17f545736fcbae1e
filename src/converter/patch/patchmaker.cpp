// Patches from two folder trees. The comparison lists both trees by relative path and compares
// the files of the same path byte for byte; the pack itself is built by the resource commands,
// through a script this module writes with every name and text escaped, so no name can change
// what the script does.
#include "converter/patch/patchmaker.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/file.h"
#include "base/list.h"
#include "base/mem.h"
#include "base/qstring.h"
#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "converter/zvsettings.h"
#include "script/script.h"

#define PATCHMAKER_DEVICE "LOCAL:"

// A path: relative to its tree's root in the two file lists.
struct PatchMakerFile {
    Node tNode;
    char zPath[PATCHMAKER_PATH_SIZE];
};

static List PatchMaker_tIgnoreFileList;
static List PatchMaker_tOldFileList;
static List PatchMaker_tUpdatedFileList;
// Set once this run has written the patch script: only then is it ours to remove at the end.
static int PatchMaker_isScriptWritten;

/*
==============================================================================
FILE LISTS
==============================================================================
*/

static void PatchMaker_AddFile(List* ptList, const char* zPath) {
    PatchMakerFile* ptFile = (PatchMakerFile*)MEM_ALLOC(sizeof(PatchMakerFile), 4);
    memset(ptFile, 0, sizeof(*ptFile));
    snprintf(ptFile->zPath, sizeof(ptFile->zPath), "%s", zPath);
    List_AddTail(ptList, &ptFile->tNode);
}

static void PatchMaker_FreeList(List* ptList) {
    while (Node* ptNode = List_RemoveHead(ptList)) Mem_Free(ptNode);
}

static bool PatchMaker_IsListed(List* ptList, const char* zPath) {
    for (Node* ptNode = List_First(ptList); ptNode; ptNode = List_Next(ptNode))
        if (String_CompareNoCase(((PatchMakerFile*)ptNode)->zPath, zPath) == 0) return true;
    return false;
}

struct PatchMakerWalk {
    List* ptList;
    size_t nRootLength;  // of the root with device, as the listing names its entries
};

static void PatchMaker_WalkEntry(const FileDirEntry* ptEntry, void* pxContext) {
    PatchMakerWalk* ptWalk = (PatchMakerWalk*)pxContext;
    const char* zRelative = ptEntry->zFilename;
    if (strlen(zRelative) >= ptWalk->nRootLength) zRelative += ptWalk->nRootLength;
    while (*zRelative == '/' || *zRelative == '\\') zRelative++;
    if (!zRelative[0] || PatchMaker_IsListed(&PatchMaker_tIgnoreFileList, zRelative)) return;
    if (strlen(zRelative) >= PATCHMAKER_PATH_SIZE) {
        zvError("Path too long: '%s'", zRelative);
        return;
    }
    if (ptEntry->isDirectory) {
        File_DirList(ptEntry->zFilename, PatchMaker_WalkEntry, pxContext);
    } else {
        PatchMaker_AddFile(ptWalk->ptList, zRelative);
    }
}

static void PatchMaker_ListTree(List* ptList, const char* zRoot) {
    PatchMakerWalk tWalk = {ptList, strlen(zRoot)};
    File_DirList(zRoot, PatchMaker_WalkEntry, &tWalk);
}

// True when the two files differ. A file that cannot be loaded is reported and counts as changed,
// so the patch rather carries a file too many than misses one.
static bool PatchMaker_FilesDiffer(const char* zOldRoot, const char* zUpdatedRoot, const char* zRelative) {
    std::string zOld = std::string(zOldRoot) + "/" + zRelative;
    std::string zUpdated = std::string(zUpdatedRoot) + "/" + zRelative;
    int32 nOldSize = 0, nUpdatedSize = 0;
    void* pxOld = File_Load(zOld.c_str(), &nOldSize);
    void* pxUpdated = File_Load(zUpdated.c_str(), &nUpdatedSize);
    bool isDifferent = true;
    if (!pxOld || !pxUpdated) {
        const char* zMissing = pxOld ? zUpdated.c_str() : zOld.c_str();
        zvError("Failed to compare '%s': it could not be loaded.", Zarvel_ShortName(zMissing));
    } else {
        isDifferent = nOldSize != nUpdatedSize || memcmp(pxOld, pxUpdated, (size_t)nOldSize) != 0;
    }
    if (pxOld) File_Free(pxOld);
    if (pxUpdated) File_Free(pxUpdated);
    return isDifferent;
}

/*
==============================================================================
THE PATCH SCRIPT
==============================================================================
*/

static void PatchMaker_Line(std::string* pzScript, const char* zCommand, const char* zFirst, const char* zSecond) {
    *pzScript += zCommand;
    *pzScript += '(';
    if (zFirst) Zarvel_AppendScriptString(pzScript, zFirst);
    if (zSecond) {
        *pzScript += ", ";
        Zarvel_AppendScriptString(pzScript, zSecond);
    }
    *pzScript += ");\n";
}

// The script that builds the patch's pack; the roots and the patch are given without device.
static std::string PatchMaker_MakeScript(const char* zPatch, const char* zOldRoot, const char* zUpdatedRoot,
                                         const char* const azString[3]) {
    static const char* const azName[3] = {"STRING:TITLE", "STRING:REGKEY", "STRING:SUBKEY"};
    std::string zScript = "// This file is machine generated\n// DO NOT EDIT!\n";
    PatchMaker_Line(&zScript, "BeginResource", zPatch, nullptr);
    for (int i = 0; i < 3; i++) PatchMaker_Line(&zScript, "AddStringResource", azName[i], azString[i]);
    for (Node* ptNode = List_First(&PatchMaker_tUpdatedFileList); ptNode; ptNode = List_Next(ptNode)) {
        const char* zRelative = ((PatchMakerFile*)ptNode)->zPath;
        if (PatchMaker_IsListed(&PatchMaker_tOldFileList, zRelative) &&
            !PatchMaker_FilesDiffer(zOldRoot, zUpdatedRoot, zRelative))
            continue;
        std::string zSource = std::string(Zarvel_ShortName(zUpdatedRoot)) + "/" + zRelative;
        std::string zName = std::string(PATCHMAKER_DEVICE) + zRelative;
        PatchMaker_Line(&zScript, "AddResource", zSource.c_str(), zName.c_str());
    }
    PatchMaker_Line(&zScript, "EndResource", nullptr, nullptr);
    PatchMaker_Line(&zScript, "DumpResource", zPatch, nullptr);
    return zScript;
}

static void PatchMaker_BuildPatch(const char* const azArg[6]) {
    std::string zPatch = std::string(PATCHMAKER_DEVICE) + azArg[0];
    std::string zOld = std::string(PATCHMAKER_DEVICE) + azArg[1];
    std::string zUpdated = std::string(PATCHMAKER_DEVICE) + azArg[2];
    PatchMaker_FreeList(&PatchMaker_tOldFileList);
    PatchMaker_FreeList(&PatchMaker_tUpdatedFileList);
    PatchMaker_ListTree(&PatchMaker_tOldFileList, zOld.c_str());
    PatchMaker_ListTree(&PatchMaker_tUpdatedFileList, zUpdated.c_str());
    std::string zScript = PatchMaker_MakeScript(azArg[0], zOld.c_str(), zUpdated.c_str(), azArg + 3);
    ZvTarget tTarget;
    int isOk = ZvFile_OpenTarget(&tTarget, PATCHMAKER_DEVICE PATCHMAKER_SCRIPT) != nullptr;
    isOk = isOk && File_Write(tTarget.ptFile, zScript.data(), (int32)zScript.size()) == 1;
    if (!ZvFile_CloseTarget(&tTarget, isOk)) {
        zvError("Failed to create temp file: '%s'", PATCHMAKER_SCRIPT);
    } else {
        PatchMaker_isScriptWritten = 1;
        zvExecuteScript(PATCHMAKER_DEVICE PATCHMAKER_SCRIPT);
    }
    // Ignored names hold for one comparison only.
    PatchMaker_FreeList(&PatchMaker_tUpdatedFileList);
    PatchMaker_FreeList(&PatchMaker_tOldFileList);
    PatchMaker_FreeList(&PatchMaker_tIgnoreFileList);
}

/*
==============================================================================
COMMANDS
==============================================================================
*/

static void PatchMaker_PatchIgnoreFile(const char* zPath) {
    char zRelative[PATCHMAKER_PATH_SIZE];
    snprintf(zRelative, sizeof(zRelative), "%s", zPath);
    PatchMaker_AddFile(&PatchMaker_tIgnoreFileList, zRelative);
}

static ScriptValue* PatchMaker_BuildPatchCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char azBuffer[6][PATCHMAKER_PATH_SIZE];
    const char* azArg[6];
    for (int32 i = 0; i < 6; i++) {
        Zarvel_GetNameArg(ptArgList, i, azBuffer[i], PATCHMAKER_PATH_SIZE);
        azArg[i] = azBuffer[i];
    }
    PatchMaker_BuildPatch(azArg);
    return ScriptValue_SetInt(ptResult, 0);
}

static ScriptValue* PatchMaker_CompilePatchCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    std::string azPath[3];
    for (int32 i = 0; i < 3; i++) {
        char zBuffer[PATCHMAKER_COMPILE_PATH_SIZE];
        Zarvel_GetNameArg(ptArgList, i, zBuffer, sizeof(zBuffer));
        azPath[i] = std::string(PATCHMAKER_DEVICE) + zBuffer;
    }
    int32 nInstallerSize = 0, nResourceSize = 0;
    void* pxInstaller = File_Load(azPath[1].c_str(), &nInstallerSize);
    void* pxResource = File_Load(azPath[2].c_str(), &nResourceSize);
    ZvTarget tTarget;
    int isOk = pxInstaller && pxResource && ZvFile_OpenTarget(&tTarget, azPath[0].c_str());
    if (isOk) {
        uint8 anSize[4];
        Bytes_Put32(anSize, (uint32)nResourceSize);
        isOk = (nInstallerSize == 0 || File_Write(tTarget.ptFile, pxInstaller, nInstallerSize) == 1) &&
               (nResourceSize == 0 || File_Write(tTarget.ptFile, pxResource, nResourceSize) == 1) &&
               File_Write(tTarget.ptFile, anSize, 4) == 1;
        isOk = ZvFile_CloseTarget(&tTarget, isOk);
    }
    if (!isOk) zvError("Failed to create patch file '%s'", azPath[0].c_str());
    if (pxInstaller) File_Free(pxInstaller);
    if (pxResource) File_Free(pxResource);
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
REGISTRATION
==============================================================================
*/

void PatchMaker_RegisterCommands(void) {
    List_Init(&PatchMaker_tIgnoreFileList);
    List_Init(&PatchMaker_tOldFileList);
    List_Init(&PatchMaker_tUpdatedFileList);
    PatchMaker_isScriptWritten = 0;
    Zarvel_RegisterNameCommand("PatchIgnoreFile", PatchMaker_PatchIgnoreFile);
    Script_RegisterFunction("BuildPatch", PatchMaker_BuildPatchCommand, nullptr, 6);
    Script_RegisterFunction("CompilePatch", PatchMaker_CompilePatchCommand, nullptr, 3);
}

void PatchMaker_Exit(void) {
    PatchMaker_FreeList(&PatchMaker_tIgnoreFileList);
    PatchMaker_FreeList(&PatchMaker_tOldFileList);
    PatchMaker_FreeList(&PatchMaker_tUpdatedFileList);
    if (PatchMaker_isScriptWritten && !Zarvel_nDebug) File_Remove(PATCHMAKER_DEVICE PATCHMAKER_SCRIPT);
}
