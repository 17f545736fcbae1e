// The resource file builder and the pack lister. Entries collect in a list between
// BeginResource and EndResource; only EndResource loads the files and writes the pack, through a
// temporary file that replaces the old pack when complete, so a failed build never leaves a
// pack that the game would load half. Packs read back (DumpResource, ExtractResource) come from
// outside and are checked whole before they are walked.
#include "converter/resource/makeresource.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/file.h"
#include "base/list.h"
#include "base/mem.h"
#include "base/rgx.h"
#include "converter/zarvelapi.h"
#include "converter/zvargs.h"
#include "converter/zvfile.h"
#include "converter/zvreport.h"
#include "script/script.h"

// Turns script commands into one RGX container of type IRES, and reads such containers back as a
// printed listing or as files with a rebuilding script. The Add commands and MakeResource_AddFile
// append to one static entry list, which MakeResource_Build turns into a chunk tree and writes.
// Each item in the tree is a NAME chunk followed by its content, and a file's content may be
// followed by a DBUG container. The lister depends on that order, so builder and lister must
// change together. MakeResource_RegisterCommands has to run first, since it initialises the lists
// everything else uses.
#define MAKERESOURCE_ID_IRES RGX_ID('I', 'R', 'E', 'S')
// IRES and DBUG are container types, found behind an RGXF chunk id, while the four ids below mark
// plain chunks.
#define MAKERESOURCE_ID_DBUG RGX_ID('D', 'B', 'U', 'G')
#define MAKERESOURCE_ID_NAME RGX_ID('N', 'A', 'M', 'E')
#define MAKERESOURCE_ID_BODY RGX_ID('B', 'O', 'D', 'Y')
// Used in two places: after a NAME it holds a string resource's text, inside a DBUG container it
// holds the source file's name.
#define MAKERESOURCE_ID_CSTR RGX_ID('C', 'S', 'T', 'R')
#define MAKERESOURCE_ID_PATH RGX_ID('P', 'A', 'T', 'H')

// The kind lives only in the entry list. In the pack it is the id of the chunk after the NAME that
// tells a file, string or directory apart.
enum {
    MAKERESOURCE_KIND_FILE = 0,
    MAKERESOURCE_KIND_STRING = 2,
    MAKERESOURCE_KIND_DIRECTORY = 3,
};

// One added item, in the order of adding.
struct MakeResourceEntry {
    // The node has to stay the first member, because list nodes are cast straight to the entry
    // type and are freed through the node pointer.
    Node tNode;
    uint32 nAlignment;  // a file's; 0 for strings and directories
    uint32 eKind;
    char zSource[MAKERESOURCE_SOURCE_SIZE];  // a file's path, a string's text
    char zName[MAKERESOURCE_NAME_SIZE];      // the name in the pack, a directory's prefix
    void* pxData;                            // during EndResource: a file's bytes, a directory's list
    int32 nSize;
};

// As with entries, the node comes first so that a Node* can be cast to the record. The context is
// only handed back to the callback; it is not freed here.
struct MakeResourceCallbackRecord {
    Node tNode;
    MakeResourceCallback pfCallback;
    void* pxContext;
};

int32 MakeResource_nDefaultAlignment = 4;
int32 MakeResource_nIncludeResourceDebug = 0;
// Applied to the finished tree, so with both debug options on, the containers that
// MakeResource_nIncludeResourceDebug added are removed again along with those in nested packs.
int32 MakeResource_nStripResourceDebug = 0;
int32 MakeResource_nReplaceApostrophes = 1;

// Nonzero from BeginResource until EndResource. Entries are accepted only while it is set, and a
// second BeginResource is refused.
static int MakeResource_isDefining;
// The pack's full output path, fixed by BeginResource and used by EndResource.
static char MakeResource_zResourceFile[ZVFILE_PATH_SIZE];
static List MakeResource_tResourceList;
static List MakeResource_tBeginResourceCallbackList;
static List MakeResource_tEndResourceCallbackList;

/*
==============================================================================
CALLBACKS
==============================================================================
*/

static MakeResourceCallbackRecord* MakeResource_FindCallback(List* ptList, MakeResourceCallback pfCallback) {
    for (Node* ptNode = List_First(ptList); ptNode; ptNode = List_Next(ptNode)) {
        MakeResourceCallbackRecord* ptRecord = (MakeResourceCallbackRecord*)ptNode;
        // Only the function is compared, not the context, so one function can stand in a list
        // once, whatever context it comes with.
        if (ptRecord->pfCallback == pfCallback) return ptRecord;
    }
    return nullptr;
}

static void MakeResource_AddCallback(List* ptList, MakeResourceCallback pfCallback, void* pxContext) {
    QASSERT(pfCallback);
    QASSERT(!MakeResource_FindCallback(ptList, pfCallback));
    MakeResourceCallbackRecord* ptRecord =
        (MakeResourceCallbackRecord*)MEM_ALLOC(sizeof(MakeResourceCallbackRecord), 4);
    memset(ptRecord, 0, sizeof(*ptRecord));
    ptRecord->pfCallback = pfCallback;
    ptRecord->pxContext = pxContext;
    List_AddTail(ptList, &ptRecord->tNode);
}

static void MakeResource_RemoveCallback(List* ptList, MakeResourceCallback pfCallback) {
    MakeResourceCallbackRecord* ptRecord = MakeResource_FindCallback(ptList, pfCallback);
    QASSERT(ptRecord);
    if (!ptRecord) return;
    List_Remove(&ptRecord->tNode);
    Mem_Free(ptRecord);
}

// Callbacks run in the order they were added. The next node is read from the current record after
// its callback returns, so a callback must leave its own record in the list.
static void MakeResource_RunCallbacks(List* ptList) {
    for (Node* ptNode = List_First(ptList); ptNode; ptNode = List_Next(ptNode)) {
        MakeResourceCallbackRecord* ptRecord = (MakeResourceCallbackRecord*)ptNode;
        ptRecord->pfCallback(ptRecord->pxContext);
    }
}

static void MakeResource_FreeCallbacks(List* ptList) {
    while (Node* ptNode = List_RemoveHead(ptList)) Mem_Free(ptNode);
}

void MakeResource_AddBeginResourceCallback(MakeResourceCallback pfCallback, void* pxContext) {
    MakeResource_AddCallback(&MakeResource_tBeginResourceCallbackList, pfCallback, pxContext);
}
void MakeResource_AddEndResourceCallback(MakeResourceCallback pfCallback, void* pxContext) {
    MakeResource_AddCallback(&MakeResource_tEndResourceCallbackList, pfCallback, pxContext);
}
void MakeResource_RemoveBeginResourceCallback(MakeResourceCallback pfCallback) {
    MakeResource_RemoveCallback(&MakeResource_tBeginResourceCallbackList, pfCallback);
}
void MakeResource_RemoveEndResourceCallback(MakeResourceCallback pfCallback) {
    MakeResource_RemoveCallback(&MakeResource_tEndResourceCallbackList, pfCallback);
}

/*
==============================================================================
COLLECTING ENTRIES
==============================================================================
*/

static int MakeResource_IsValidAlignment(int64 nAlignment) {
    // A power of two has a single bit set, and n & -n isolates the lowest set bit: 8 & -8 is 8 and
    // passes, 12 & -12 is 4 and fails. Zero passes as well, meaning no alignment was asked for.
    // The 64-bit parameter lets any int32 be negated without overflow.
    return nAlignment >= 0 && nAlignment <= MAKERESOURCE_MAX_ALIGNMENT && (nAlignment & -nAlignment) == nAlignment;
}

// The texts are checked before anything is stored, so an entry never holds a cut name.
static int MakeResource_CheckLengths(const char* zSource, const char* zName) {
    // The comparison is >= because the terminating zero needs a byte too: a text of exactly
    // MAKERESOURCE_SOURCE_SIZE characters is refused, one character less fits.
    if (strlen(zSource) >= MAKERESOURCE_SOURCE_SIZE) {
        zvError("Source is too long: \"%s\". Max is %d", zSource, MAKERESOURCE_SOURCE_SIZE - 1);
        return 0;
    }
    if (strlen(zName) >= MAKERESOURCE_NAME_SIZE) {
        zvError("Destination too long: \"%s\". Max is %d", zName, MAKERESOURCE_NAME_SIZE - 1);
        return 0;
    }
    return 1;
}

// The copies below have no bound of their own, so callers must have passed both texts through
// MakeResource_CheckLengths. Only the node is cleared, which is why each remaining field is set by
// hand; a new field needs its own line here.
static void MakeResource_AppendEntry(uint32 eKind, const char* zSource, const char* zName, uint32 nAlignment) {
    MakeResourceEntry* ptEntry = (MakeResourceEntry*)MEM_ALLOC(sizeof(MakeResourceEntry), 4);
    memset(&ptEntry->tNode, 0, sizeof(ptEntry->tNode));
    ptEntry->nAlignment = nAlignment;
    ptEntry->eKind = eKind;
    memcpy(ptEntry->zSource, zSource, strlen(zSource) + 1);
    memcpy(ptEntry->zName, zName, strlen(zName) + 1);
    ptEntry->pxData = nullptr;
    ptEntry->nSize = 0;
    List_AddTail(&MakeResource_tResourceList, &ptEntry->tNode);
}

// Callable from other modules as well as from the AddResource command, for example from a begin
// callback. The alignment is stored as given, so the caller has to pass 0 or a power of two.
void MakeResource_AddFile(const char* zSource, const char* zName, uint32 nAlignment) {
    QASSERT(zSource && zName);
    if (!MakeResource_isDefining) {
        zvError("No resource to add: '%s'", zName);
        return;
    }
    // Opened only to report a missing file at the line that adds it. The contents are read at
    // EndResource, so a file that changes in between goes into the pack in its later state.
    File* ptFile = File_New(zSource, "r");
    if (!ptFile) {
        zvError("Failed to open file '%s' for reading.", Zarvel_ShortName(zSource));
        return;
    }
    File_Delete(ptFile);
    if (!MakeResource_CheckLengths(zSource, zName)) return;
    MakeResource_AppendEntry(MAKERESOURCE_KIND_FILE, zSource, zName, nAlignment);
}

// The default alignment is an option nobody checks when it is set: a bad one is refused here,
// before it can reach a chunk.
static uint32 MakeResource_GetDefaultAlignment(void) {
    if (MakeResource_IsValidAlignment(MakeResource_nDefaultAlignment)) return (uint32)MakeResource_nDefaultAlignment;
    zvError("DefaultAlignment %d is not 0 or a power of two up to %d; 4 is used.", (int)MakeResource_nDefaultAlignment,
            MAKERESOURCE_MAX_ALIGNMENT);
    return 4;
}

static ScriptValue* MakeResource_AddResourceCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zSource[ZARVEL_NAME_SIZE], zName[ZARVEL_NAME_SIZE];
    // The command is registered without a fixed argument count, so the two required arguments are
    // checked here.
    if (!Script_IsArgumentValid(ptArgList, 0) || !Script_IsArgumentValid(ptArgList, 1)) {
        zvError("Error in arguments to AddResource() function.");
        return ScriptValue_SetInt(ptResult, 0);
    }
    Script_GetStringArg(ptArgList, 0, zSource, sizeof(zSource));
    Script_GetStringArg(ptArgList, 1, zName, sizeof(zName));
    ZvFile_MakeInputPath(zSource);
    // Fetched even when a third argument follows, so a bad DefaultAlignment is reported either
    // way. An argument that fails the check leaves this default in force.
    uint32 nAlignment = MakeResource_GetDefaultAlignment();
    if (Script_IsArgumentValid(ptArgList, 2)) {
        int32 nAsked = Script_GetIntArg(ptArgList, 2);
        if (MakeResource_IsValidAlignment(nAsked)) nAlignment = (uint32)nAsked;
    }
    MakeResource_AddFile(zSource, zName, nAlignment);
    return ScriptValue_SetInt(ptResult, 0);
}

// The typographic apostrophe U+2019 (E2 80 99 in UTF-8) becomes "'" in place. Texts are UTF-8 by
// now (the script reader turned a code-page 0x92 into U+2019), so a byte 0x92 alone is part of
// another character (Cyrillic "\xD0\x92") and stays.
static void MakeResource_ReplaceApostrophes(char* zText) {
    // The write position can never pass the read position, since three bytes shrink to one and the
    // rest are copied one for one. The six bytes of "it", E2 80 99, "s" become the four of "it's".
    char* pcOut = zText;
    for (const char* pc = zText; *pc;) {
        // The tests run left to right and stop at the first mismatch, so a text that ends in the
        // middle of the sequence is not read past its terminating zero.
        if ((uint8)pc[0] == 0xE2 && (uint8)pc[1] == 0x80 && (uint8)pc[2] == 0x99) {
            *pcOut++ = '\'';
            pc += 3;
        } else {
            *pcOut++ = *pc++;
        }
    }
    *pcOut = 0;
}

static ScriptValue* MakeResource_AddStringResourceCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zName[ZARVEL_NAME_SIZE], zText[MAKERESOURCE_NAME_SIZE];
    Zarvel_GetNameArg(ptArgList, 0, zName, sizeof(zName));
    Zarvel_GetNameArg(ptArgList, 1, zText, sizeof(zText));
    if (!MakeResource_isDefining) {
        zvError("No resource to add: \"%s\"", zName);
    } else if (MakeResource_CheckLengths(zText, zName)) {
        // Done after the length check, which stays valid because the replacement can only shorten
        // the text.
        if (MakeResource_nReplaceApostrophes) MakeResource_ReplaceApostrophes(zText);
        MakeResource_AppendEntry(MAKERESOURCE_KIND_STRING, zText, zName, 0);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

// The argument is a name prefix, not a folder on disk. Only the prefix is stored now; the names it
// covers are gathered from the finished tree at EndResource.
static ScriptValue* MakeResource_AddDirectoryResourceCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zPrefix[ZARVEL_NAME_SIZE];
    if (!Script_IsArgumentValid(ptArgList, 0)) {
        zvError("Error in arguments to AddDirectory() function.");
        return ScriptValue_SetInt(ptResult, 0);
    }
    Script_GetStringArg(ptArgList, 0, zPrefix, sizeof(zPrefix));
    if (!MakeResource_isDefining) {
        zvError("No resource to add: '%s'", zPrefix);
    } else if (MakeResource_CheckLengths("", zPrefix)) {
        MakeResource_AppendEntry(MAKERESOURCE_KIND_DIRECTORY, "", zPrefix, 0);
    }
    return ScriptValue_SetInt(ptResult, 0);
}

static void MakeResource_BeginResource(const char* zFile) {
    // A nested BeginResource leaves the open definition untouched, so entries added afterwards
    // still go to the first pack.
    if (MakeResource_isDefining) {
        zvError("Cannot define resources recursively.");
        return;
    }
    snprintf(MakeResource_zResourceFile, sizeof(MakeResource_zResourceFile), "%s", zFile);
    ZvFile_MakeOutputPath(MakeResource_zResourceFile);
    while (Node* ptNode = List_RemoveHead(&MakeResource_tResourceList)) Mem_Free(ptNode);
    MakeResource_isDefining = 1;
    // Run last, with the list emptied and the flag set, so a callback can already add files of its
    // own to the new pack. Its entries then come before those of the script.
    MakeResource_RunCallbacks(&MakeResource_tBeginResourceCallbackList);
}

/*
==============================================================================
BUILDING THE PACK
==============================================================================
*/

static void MakeResource_AddDataChunk(RGXContainer* ptContainer, uint32 nId, const void* pxData, uint32 nSize,
                                      uint32 nAlignment) {
    RGXChunk* ptChunk = RGX_CreateChunk(nId);
    // The writer raises every alignment to 4; 0 asks for nothing and is no power of two.
    RGX_SetChunkData(ptChunk, pxData, nSize, nAlignment ? nAlignment : 1);
    RGX_AddChunk(ptContainer, ptChunk);
}

// The terminating zero is stored with the text, so "abc" takes 4 bytes. MakeResource_ChunkText
// refuses a text without it when the pack is read back.
static void MakeResource_AddText(RGXContainer* ptContainer, uint32 nId, const char* zText) {
    MakeResource_AddDataChunk(ptContainer, nId, zText, (uint32)strlen(zText) + 1, 1);
}

// A file that is a pack itself, sound as a container, is nested as a copy of its tree.
static RGXContainer* MakeResource_AsNestedPack(const void* pxData, int32 nSize) {
    // The size is tested first because the id and the type are read from the header, which a
    // shorter file does not have.
    if (nSize < RGX_CONTAINER_HEADER_SIZE || RGX_GetChunkId(pxData) != RGX_ID_RGXF ||
        RGX_GetContainerType(pxData) != MAKERESOURCE_ID_IRES)
        return nullptr;
    int isSound = RGX_CheckImage(pxData, nSize);
    // The verdict is already saved, and a file that only resembles a pack is no failure: it is
    // stored as an ordinary BODY. Clearing the error keeps the check from leaving one behind.
    RGX_ClearError();
    return isSound ? RGX_CreateFromMemory(pxData, nSize) : nullptr;
}

static void MakeResource_AddFileChunks(RGXContainer* ptTop, MakeResourceEntry* ptEntry) {
    zvMessage(ZARVEL_LEVEL_UPTODATE, "Adding file: %s\n", ptEntry->zSource);
    int32 nSize = 0;
    void* pxData = File_Load(ptEntry->zSource, &nSize);
    if (!pxData) {
        zvError("Failed to load file '%s'.", Zarvel_ShortName(ptEntry->zSource));
        return;
    }
    // The entry keeps the bytes until MakeResource_FreeEntries, which runs after the pack has been
    // written, so the data given to the chunk stays valid for as long as the tree exists.
    ptEntry->pxData = pxData;
    ptEntry->nSize = nSize;
    if (RGXContainer* ptNested = MakeResource_AsNestedPack(pxData, nSize)) {
        RGX_AddContainer(ptTop, ptNested);
    } else {
        MakeResource_AddDataChunk(ptTop, MAKERESOURCE_ID_BODY, pxData, (uint32)nSize, ptEntry->nAlignment);
    }
    // The debug container must come directly after the file's content, because the lister looks
    // for the original filename in exactly that place.
    if (MakeResource_nIncludeResourceDebug) {
        RGXContainer* ptDebug = RGX_CreateContainer(RGX_ID_RGXF, MAKERESOURCE_ID_DBUG);
        MakeResource_AddText(ptDebug, MAKERESOURCE_ID_CSTR, Zarvel_ShortName(ptEntry->zSource));
        RGX_AddContainer(ptTop, ptDebug);
    }
}

// Walks the whole tree, so debug containers inside nested packs go too. A DBUG container is
// removed as a unit, without looking into it.
static void MakeResource_StripDebug(RGXContainer* ptContainer) {
    Node* ptNode = List_First(&ptContainer->tChunkNodeList);
    while (ptNode) {
        // Fetched before the current chunk is handled, since a deleted container can no longer
        // lead to its successor.
        Node* ptNext = List_Next(ptNode);
        RGXChunk* ptChunk = (RGXChunk*)ptNode;
        if (ptChunk->isContainer) {
            RGXContainer* ptChild = (RGXContainer*)ptChunk;
            if (ptChild->nType == MAKERESOURCE_ID_DBUG) {
                // Unlinked from its parent before it is deleted, so the parent's list does not
                // keep a node that is gone.
                RGX_RemoveContainer(ptChild);
                RGX_DeleteContainer(ptChild);
            } else {
                MakeResource_StripDebug(ptChild);
            }
        }
        ptNode = ptNext;
    }
}

// Appends to *pzList, ";"-separated, every "NAME" in the tree that begins with zPrefix. A name in
// a nested copy comes from a file and need not be terminated within its chunk.
static void MakeResource_CollectNames(RGXContainer* ptContainer, const char* zPrefix, std::string* pzList) {
    size_t nPrefix = strlen(zPrefix);
    for (Node* ptNode = List_First(&ptContainer->tChunkNodeList); ptNode; ptNode = List_Next(ptNode)) {
        RGXChunk* ptChunk = (RGXChunk*)ptNode;
        if (ptChunk->isContainer) {
            // Names inside nested packs are added to the same list just as they stand, without the
            // name of the pack that holds them.
            MakeResource_CollectNames((RGXContainer*)ptChunk, zPrefix, pzList);
            continue;
        }
        if (ptChunk->nId != MAKERESOURCE_ID_NAME || !ptChunk->pxData) continue;
        const char* zName = (const char*)ptChunk->pxData;
        // The length stops at the chunk's size, and the entry is copied by that length, so an
        // unterminated name is not read beyond its chunk.
        size_t nLength = strnlen(zName, ptChunk->nSize);
        // The match is case-sensitive and takes the prefix as plain text: "LOCAL:a/" accepts
        // "LOCAL:a/x.tex" but not "LOCAL:b/y.tex". An empty prefix accepts every name.
        if (nLength < nPrefix || strncmp(zName, zPrefix, nPrefix) != 0) continue;
        std::string zEntry(zName, nLength);
        zvMessage(ZARVEL_LEVEL_UPTODATE, "  Entry: %s\n", zEntry.c_str());
        if (!pzList->empty()) *pzList += ';';
        *pzList += zEntry;
    }
}

static void MakeResource_AddDirectoryChunks(RGXContainer* ptTop, MakeResourceEntry* ptEntry) {
    zvMessage(ZARVEL_LEVEL_UPTODATE, "Adding directory: %s\n", ptEntry->zName);
    std::string zList;
    // Collected before the directory's own NAME chunk is added below, so that chunk does not end
    // up in its own list.
    MakeResource_CollectNames(ptTop, ptEntry->zName, &zList);
    // One byte more than the list for its terminating zero. When nothing matches, the PATH chunk
    // is a single zero byte, which the lister reads as a directory without entries.
    char* zData = (char*)MEM_ALLOC((int32)zList.size() + 1, 4);
    memcpy(zData, zList.c_str(), zList.size() + 1);
    // Handed to the entry so that the list outlives the tree; MakeResource_FreeEntries releases it
    // with Mem_Free because it was allocated here and not by File_Load.
    ptEntry->pxData = zData;
    ptEntry->nSize = (int32)zList.size() + 1;
    MakeResource_AddText(ptTop, MAKERESOURCE_ID_NAME, ptEntry->zName);
    MakeResource_AddText(ptTop, MAKERESOURCE_ID_PATH, zData);
}

// Works in two passes: files and strings first, in the order they were added, then directories. A
// directory therefore covers matching files that the script added after it, and directories stand
// at the end of the pack.
static void MakeResource_Build(ZvTarget* ptTarget) {
    RGXContainer* ptTop = RGX_CreateContainer(RGX_ID_RGXF, MAKERESOURCE_ID_IRES);
    for (Node* ptNode = List_First(&MakeResource_tResourceList); ptNode; ptNode = List_Next(ptNode)) {
        MakeResourceEntry* ptEntry = (MakeResourceEntry*)ptNode;
        if (ptEntry->eKind == MAKERESOURCE_KIND_DIRECTORY) continue;
        MakeResource_AddText(ptTop, MAKERESOURCE_ID_NAME, ptEntry->zName);
        if (ptEntry->eKind == MAKERESOURCE_KIND_STRING) {
            zvMessage(ZARVEL_LEVEL_UPTODATE, "Adding string: %s\n", ptEntry->zName);
            MakeResource_AddText(ptTop, MAKERESOURCE_ID_CSTR, ptEntry->zSource);
        } else {
            MakeResource_AddFileChunks(ptTop, ptEntry);
        }
    }
    // Placed between the passes: nested packs are in the tree by now, and the directory lists are
    // made from what remains after stripping.
    if (MakeResource_nStripResourceDebug) MakeResource_StripDebug(ptTop);
    for (Node* ptNode = List_First(&MakeResource_tResourceList); ptNode; ptNode = List_Next(ptNode)) {
        MakeResourceEntry* ptEntry = (MakeResourceEntry*)ptNode;
        if (ptEntry->eKind == MAKERESOURCE_KIND_DIRECTORY) MakeResource_AddDirectoryChunks(ptTop, ptEntry);
    }
    int isWritten = RGX_WriteContainerToFile(ptTop, ptTarget->ptFile);
    RGX_DeleteContainer(ptTop);
    const char* zShort = Zarvel_ShortName(MakeResource_zResourceFile);
    // The result of the write is passed on to the close, and the close's own answer picks the
    // message, so a pack is not announced before its target file is closed.
    if (ZvFile_CloseTarget(ptTarget, isWritten)) {
        zvMessage(ZARVEL_LEVEL_PROGRESS, "Created resource file '%s'\n", zShort);
    } else {
        zvError("Couldn't write '%s'.", zShort);
    }
}

static void MakeResource_FreeEntries(void) {
    while (Node* ptNode = List_RemoveHead(&MakeResource_tResourceList)) {
        MakeResourceEntry* ptEntry = (MakeResourceEntry*)ptNode;
        // Null for strings, for files that could not be loaded, and for all entries when the
        // definition ends without a build. What is set must be released by the allocator it came
        // from, hence the split by kind.
        if (ptEntry->pxData) {
            if (ptEntry->eKind == MAKERESOURCE_KIND_DIRECTORY) {
                Mem_Free(ptEntry->pxData);
            } else {
                File_Free(ptEntry->pxData);
            }
        }
        Mem_Free(ptEntry);
    }
}

static ScriptValue* MakeResource_EndResourceCommand(ScriptValue* ptResult, void*, ScriptArgList*) {
    if (!MakeResource_isDefining) {
        zvError("No resource!");
    } else {
        // The pack is written under a temporary name: the old pack stays whole until the new
        // one is complete.
        ZvTarget tTarget;
        if (!ZvFile_OpenTarget(&tTarget, MakeResource_zResourceFile)) {
            zvError("Couldn't open '%s' for writing.", Zarvel_ShortName(MakeResource_zResourceFile));
        } else {
            MakeResource_Build(&tTarget);
        }
        // Done whether or not the target could be opened, so a failed build leaves nothing for the
        // next definition.
        MakeResource_FreeEntries();
    }
    // Cleared before the end callbacks run, so a callback that calls MakeResource_AddFile gets the
    // "No resource to add" error and cannot add to the finished pack.
    MakeResource_isDefining = 0;
    // Reached on every path, even after an error or without an open definition, so a callback
    // cannot take its call as proof that a pack was written.
    MakeResource_RunCallbacks(&MakeResource_tEndResourceCallbackList);
    return ScriptValue_SetInt(ptResult, 0);
}

/*
==============================================================================
LISTING AND EXTRACTING
==============================================================================
*/

struct MakeResourceDump {
    // One record serves the whole walk and is passed down into nested packs, so their entries
    // share the output folder, the script text and the count.
    int isExtract;
    const char* zOutputDir;  // with device, ending in "/" or ":"
    // Set only while extracting, and only when the script's target could be opened; otherwise
    // MakeResource_ScriptLine does nothing.
    int isScript;
    std::string zScript;
    // Counts entries of every kind at every depth: a nested pack counts as one, and so does each
    // entry inside it.
    int32 nCount;
};

// A chunk's text, terminated within the chunk; null when it is not.
static const char* MakeResource_ChunkText(const void* pxChunk, const void* pxContainer) {
    uint32 nSize = 0;
    RGX_GetChunkSize(&nSize, nullptr, pxChunk);
    const char* zText = (const char*)RGX_GetChunkData(pxChunk, pxContainer);
    RGX_ClearError();
    // The zero has to lie within the chunk's own size, otherwise printing the text would run on
    // into whatever follows the chunk.
    if (!zText || !memchr(zText, 0, nSize)) return nullptr;
    return zText;
}

// Accepts null, so callers can pass the result of RGX_GetNextChunk at the end of a container
// without testing it.
static bool MakeResource_IsContainerOf(const void* pxChunk, uint32 nType) {
    return pxChunk && RGX_GetChunkId(pxChunk) == RGX_ID_RGXF && RGX_GetContainerType(pxChunk) == nType;
}

// True when zName, without its device, stays inside the folder it is written to: not empty, not
// absolute, no further device or drive, no ".." component.
static bool MakeResource_IsSafeName(const char* zName) {
    if (!zName[0] || zName[0] == '/' || zName[0] == '\\' || strchr(zName, ':')) return false;
    for (const char* p = zName; *p;) {
        size_t nLength = strcspn(p, "/\\");
        // Only a component that is exactly two dots is refused: "a/../b" splits into "a", ".." and
        // "b" and fails, while "..x" and "a..b" pass. Both slash styles separate components.
        if (nLength == 2 && p[0] == '.' && p[1] == '.') return false;
        p += nLength;
        if (*p) p++;
    }
    return true;
}

// An entry's name behind its device or alias ("GAME:deep/a.tex" gives "deep/a.tex"): entry names
// name aliases the converter does not know, so any leading word before a ":" counts.
static const char* MakeResource_SkipDevice(const char* zName) {
    const char* p = zName;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_') p++;
    // The colon counts only after at least one word character, so ":a" comes back whole. Only one
    // device is taken off: "GAME:C:x" gives "C:x", which MakeResource_IsSafeName then refuses for
    // its second colon.
    return *p == ':' && p > zName ? p + 1 : zName;
}

// Adds one command to the script held in memory. A null zSecond gives a command with one argument,
// as BeginResource and AddDirectoryResource need.
static void MakeResource_ScriptLine(MakeResourceDump* ptDump, const char* zCommand, const char* zFirst,
                                    const char* zSecond) {
    if (!ptDump->isScript) return;
    ptDump->zScript += zCommand;
    ptDump->zScript += '(';
    Zarvel_AppendScriptString(&ptDump->zScript, zFirst);
    if (zSecond) {
        ptDump->zScript += ", ";
        Zarvel_AppendScriptString(&ptDump->zScript, zSecond);
    }
    ptDump->zScript += ");\r\n";
}

static void MakeResource_ExtractBody(MakeResourceDump* ptDump, const char* zName, const void* pxData, uint32 nSize) {
    const char* zRelative = MakeResource_SkipDevice(zName);
    if (!MakeResource_IsSafeName(zRelative)) {
        zvError("Refused to extract '%s': the name leaves the output folder.", zName);
        return;
    }
    char zPath[ZVFILE_PATH_SIZE];
    // snprintf returns the length the full path would need, so a result that reaches the buffer
    // size means the path was cut. Such an entry is skipped, since a cut path would name a
    // different file.
    if ((size_t)snprintf(zPath, sizeof(zPath), "%s%s", ptDump->zOutputDir, zRelative) >= sizeof(zPath)) return;
    ZvTarget tTarget;
    File* ptFile = ZvFile_OpenTarget(&tTarget, zPath);
    if (!ptFile) return;
    // An empty body needs no write; opening and closing the target is enough for an empty file.
    int isOk = nSize == 0 || File_Write(ptFile, pxData, (int32)nSize) == 1;
    ZvFile_CloseTarget(&tTarget, isOk);
    // The relative path becomes the source and the full name the destination, as in
    // AddResource("deep/a.tex", "GAME:deep/a.tex"), so a rebuilt pack keeps its device names.
    MakeResource_ScriptLine(ptDump, "AddResource", zRelative, zName);
}

// Lists the entries of the container at pxContainer (checked image) at depth nDepth.
static void MakeResource_ListContainer(MakeResourceDump* ptDump, const void* pxContainer, int32 nDepth) {
    std::string zIndent((size_t)nDepth * 2, ' ');
    const char* zIn = zIndent.c_str();
    const void* pxChild = RGX_GetFirstChunk(pxContainer);
    while (pxChild) {
        // Each round ends on the chunk after the content, which can be the debug container already
        // read by the look-ahead below. It is stepped over here and not taken for a name.
        if (MakeResource_IsContainerOf(pxChild, MAKERESOURCE_ID_DBUG)) {
            pxChild = RGX_GetNextChunk(pxChild);
            continue;
        }
        const void* pxBody = RGX_GetNextChunk(pxChild);
        const char* zName = nullptr;
        if (RGX_GetChunkId(pxChild) == MAKERESOURCE_ID_NAME) zName = MakeResource_ChunkText(pxChild, pxContainer);
        // Without a readable name or the content after it, the pairing of chunks is lost. Listing
        // stops for this container only; a parent carries on with its next entry.
        if (!zName || !pxBody) {
            zvError("Error in resource file.");
            return;
        }
        const char* zOriginal = nullptr;
        const void* pxAfter = RGX_GetNextChunk(pxBody);
        // Looks one chunk past the content, because the original filename is stored behind it but
        // printed together with the entry.
        if (MakeResource_IsContainerOf(pxAfter, MAKERESOURCE_ID_DBUG)) {
            for (const void* p = RGX_GetFirstChunk(pxAfter); p; p = RGX_GetNextChunk(p))
                if (RGX_GetChunkId(p) == MAKERESOURCE_ID_CSTR) zOriginal = MakeResource_ChunkText(p, pxAfter);
        }
        uint32 nSize = 0, nAlignment = 0;
        RGX_GetChunkSize(&nSize, &nAlignment, pxBody);
        uint32 nId = RGX_GetChunkId(pxBody);
        if (nId == MAKERESOURCE_ID_BODY) {
            zvMessage(ZARVEL_LEVEL_ALWAYS, "%sFile: '%s', alignment: %u, size: %u\n", zIn, zName, nAlignment, nSize);
            if (zOriginal) zvMessage(ZARVEL_LEVEL_ALWAYS, "%s  Original filename: '%s'\n", zIn, zOriginal);
            const void* pxData = RGX_GetChunkData(pxBody, pxContainer);
            RGX_ClearError();
            // A null pointer is accepted for a body of size 0, so empty files are extracted too.
            if (ptDump->isExtract && (pxData || nSize == 0)) MakeResource_ExtractBody(ptDump, zName, pxData, nSize);
        } else if (MakeResource_IsContainerOf(pxBody, MAKERESOURCE_ID_IRES)) {
            zvMessage(ZARVEL_LEVEL_ALWAYS, "%sResource file '%s', alignment: %u, size: %u\n", zIn, zName, nAlignment,
                      nSize);
            if (zOriginal) zvMessage(ZARVEL_LEVEL_ALWAYS, "%s  Original filename: '%s'\n", zIn, zOriginal);
            zvMessage(ZARVEL_LEVEL_ALWAYS, "%s{\n", zIn);
            // Nested files are extracted into the same folder and added to the same script, so the
            // script lists them as entries of one flat pack.
            MakeResource_ListContainer(ptDump, pxBody, nDepth + 1);
            zvMessage(ZARVEL_LEVEL_ALWAYS, "%s}\n", zIn);
        } else if (nId == MAKERESOURCE_ID_CSTR) {
            const char* zText = MakeResource_ChunkText(pxBody, pxContainer);
            if (!zText) {
                zvError("Error in resource file.");
                return;
            }
            zvMessage(ZARVEL_LEVEL_ALWAYS, "%sString: %s = \"%s\"\n", zIn, zName, zText);
            MakeResource_ScriptLine(ptDump, "AddStringResource", zName, zText);
        } else if (nId == MAKERESOURCE_ID_PATH) {
            const char* zList = MakeResource_ChunkText(pxBody, pxContainer);
            if (!zList) {
                zvError("Error in resource file.");
                return;
            }
            zvMessage(ZARVEL_LEVEL_ALWAYS, "%sDirectory: %s\n", zIn, zName);
            // Splits the list at each ";", so "a;b" prints "a" and "b". An empty list skips the
            // loop and prints just the directory line.
            for (const char* p = zList; *p;) {
                size_t nLength = strcspn(p, ";");
                std::string zItem(p, nLength);
                zvMessage(ZARVEL_LEVEL_ALWAYS, "%s Entry: \"%s\"\n", zIn, zItem.c_str());
                p += nLength;
                if (*p) p++;
            }
            MakeResource_ScriptLine(ptDump, "AddDirectoryResource", zName, nullptr);
        } else {
            zvError("Error in resource file.");
            return;
        }
        ptDump->nCount++;
        // Moves on by a whole name and content pair, not by one chunk.
        pxChild = pxAfter;
    }
}

// The listing of a pack in memory; bytes that are no sound container are reported as damage.
static void MakeResource_ListImage(MakeResourceDump* ptDump, const char* zFile, const void* pxImage, int32 nSize) {
    // The whole image is checked before the walk, which follows the sizes stored in the chunks
    // without testing them again.
    int isSound = RGX_CheckImage(pxImage, nSize);
    RGX_ClearError();
    if (!isSound) {
        zvError("Error in resource file.");
    } else {
        uint32 nTopSize = 0, nAlignment = 0;
        RGX_GetChunkSize(&nTopSize, &nAlignment, pxImage);
        zvMessage(ZARVEL_LEVEL_ALWAYS, "Resource file '%s', alignment: %u, size: %u\n{\n", zFile, nAlignment, nTopSize);
        // Starts at depth 1, so top-level entries are indented by two spaces inside the braces,
        // and each nested pack adds two more.
        MakeResource_ListContainer(ptDump, pxImage, 1);
        zvMessage(ZARVEL_LEVEL_ALWAYS, "}\nTotal files: %d\n", (int)ptDump->nCount);
    }
    RGX_ClearError();
}

// A pack is worth a look when it is long enough for a container header that names a type.
static bool MakeResource_IsPack(const void* pxImage, int32 nSize) {
    // The order matters: pointer and size are tested before the header is read. Anything that
    // fails is passed over by the callers without an error message.
    return pxImage && nSize >= RGX_CONTAINER_HEADER_SIZE && RGX_GetChunkId(pxImage) == RGX_ID_RGXF &&
           RGX_GetContainerType(pxImage) != 0;
}

void MakeResource_DumpImage(const char* zFile, const void* pxImage, int32 nSize) {
    if (!MakeResource_IsPack(pxImage, nSize)) return;
    MakeResourceDump tDump{0, "", 0, std::string(), 0};
    MakeResource_ListImage(&tDump, zFile, pxImage, nSize);
}

// The rebuilding script's name: the pack's name with ".qsc" for its extension.
static void MakeResource_ScriptName(char* zOut, size_t nOutSize, const char* zFile) {
    std::string zName = Zarvel_ShortName(zFile);
    size_t nDot = zName.rfind('.');
    size_t nSlash = zName.find_last_of("/\\");
    // A dot counts as the start of an extension only behind the last slash: "packs/data.res"
    // becomes "packs/data", while "packs.v1/data" keeps its dot because that one belongs to the
    // folder.
    if (nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash)) zName.resize(nDot);
    snprintf(zOut, nOutSize, "%s.qsc", zName.c_str());
    ZvFile_MakeOutputPath(zOut);
}

static void MakeResource_Dump(const char* zName, int isExtract) {
    char zFile[ZVFILE_PATH_SIZE];
    snprintf(zFile, sizeof(zFile), "%s", zName);
    ZvFile_MakeInputPath(zFile);
    int32 nSize = 0;
    void* pxImage = File_Load(zFile, &nSize);
    if (!pxImage) return;
    if (MakeResource_IsPack(pxImage, nSize)) {
        char zOutputDir[ZVFILE_PATH_SIZE] = "";
        ZvFile_MakeOutputPath(zOutputDir);
        MakeResourceDump tDump{isExtract, zOutputDir, 0, std::string(), 0};
        ZvTarget tScript;
        tScript.ptFile = nullptr;
        if (isExtract) {
            char zScriptName[ZVFILE_PATH_SIZE];
            MakeResource_ScriptName(zScriptName, sizeof(zScriptName), zFile);
            // If the script cannot be opened, the files are still extracted and only the script
            // lines are dropped.
            tDump.isScript = ZvFile_OpenTarget(&tScript, zScriptName) != nullptr;
            // Has to come before the listing, which appends the Add lines as it walks, so that the
            // script opens with BeginResource.
            MakeResource_ScriptLine(&tDump, "BeginResource", Zarvel_ShortName(zFile), nullptr);
        }
        MakeResource_ListImage(&tDump, Zarvel_ShortName(zFile), pxImage, nSize);
        if (tDump.isScript) {
            tDump.zScript += "EndResource();\r\n";
            int32 nLength = (int32)tDump.zScript.size();
            // The script is gathered in memory and written with a single call, whose result tells
            // the close whether the target is complete.
            ZvFile_CloseTarget(&tScript, File_Write(tScript.ptFile, tDump.zScript.data(), nLength) == 1);
        }
    }
    File_Free(pxImage);
}

static void MakeResource_DumpResource(const char* zFile) { MakeResource_Dump(zFile, 0); }
static void MakeResource_ExtractResource(const char* zFile) { MakeResource_Dump(zFile, 1); }

/*
==============================================================================
REGISTRATION
==============================================================================
*/

static ScriptValue* MakeResource_BeginResourceCommand(ScriptValue* ptResult, void*, ScriptArgList* ptArgList) {
    char zFile[ZARVEL_NAME_SIZE];
    Zarvel_GetNameArg(ptArgList, 0, zFile, sizeof(zFile));
    MakeResource_BeginResource(zFile);
    return ScriptValue_SetInt(ptResult, 0);
}

// One row for each option: its texts, and the variable that the option parser sets directly.
// Nothing checks a value when it is set, so the code that uses it has to.
struct MakeResourceOption {
    const char* zName;
    const char* zSyntax;
    const char* zHelp;
    int32* pnValue;
};

static const MakeResourceOption MakeResource_atOption[] = {
    {"DefaultAlignment", "=<value>", "Set resource default alignment.", &MakeResource_nDefaultAlignment},
    {"IncludeResourceDebug", "=<[ON]|[OFF]>", "Include resource debug information.",
     &MakeResource_nIncludeResourceDebug},
    {"StripResourceDebug", "=<[ON]|[OFF]>", "Strip resource debug information.", &MakeResource_nStripResourceDebug},
    {"ReplaceApostrophes", "=<[ON]|[OFF]>", "Replace the byte 0x92 with an apostrophe in string resources.",
     &MakeResource_nReplaceApostrophes},
};

// Resets all state and options to their defaults, so a second registration starts like the first.
// Callbacks may be added only after this, because the list initialisation would forget earlier
// ones.
void MakeResource_RegisterCommands(void) {
    MakeResource_isDefining = 0;
    MakeResource_zResourceFile[0] = 0;
    MakeResource_nDefaultAlignment = 4;
    MakeResource_nIncludeResourceDebug = 0;
    MakeResource_nStripResourceDebug = 0;
    MakeResource_nReplaceApostrophes = 1;
    List_Init(&MakeResource_tResourceList);
    List_Init(&MakeResource_tBeginResourceCallbackList);
    List_Init(&MakeResource_tEndResourceCallbackList);
    Script_RegisterFunction("BeginResource", MakeResource_BeginResourceCommand, nullptr, 1);
    // The count of -1 stands for a variable number of arguments, since the alignment is optional;
    // the command checks the first two itself.
    Script_RegisterFunction("AddResource", MakeResource_AddResourceCommand, nullptr, -1);
    Script_RegisterFunction("AddStringResource", MakeResource_AddStringResourceCommand, nullptr, 2);
    Script_RegisterFunction("AddDirectoryResource", MakeResource_AddDirectoryResourceCommand, nullptr, 1);
    Script_RegisterFunction("EndResource", MakeResource_EndResourceCommand, nullptr, 0);
    Zarvel_RegisterNameCommand("DumpResource", MakeResource_DumpResource);
    Zarvel_RegisterNameCommand("ExtractResource", MakeResource_ExtractResource);
    for (const MakeResourceOption& tOption : MakeResource_atOption)
        zvNewOption(tOption.zName, tOption.zSyntax, tOption.zHelp, ZARVEL_OPTION_INT, tOption.pnValue, 4);
}

void MakeResource_Exit(void) {
    // A definition the script left open is dropped with what it collected.
    MakeResource_FreeEntries();
    MakeResource_isDefining = 0;
    // The remaining records are freed without being run, so an end callback gets no call for a
    // definition that was left open.
    MakeResource_FreeCallbacks(&MakeResource_tBeginResourceCallbackList);
    MakeResource_FreeCallbacks(&MakeResource_tEndResourceCallbackList);
}
