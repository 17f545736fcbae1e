// The mission list: DefineMission and DefineMissionListItem, run by the mission scripts under
// "LOCAL:missions" during registration, fill two lists that live until shutdown. The level load
// finds its mission here by id; the end of a single-player mission follows the ordered list.
// Invariant: every list item points at a mission of the mission list (unknown ids are dropped).
#include "game/missionlist.h"

#include <cstring>

#include "base/error.h"
#include "base/file.h"
#include "base/mem.h"
#include "base/pattern.h"
#include "script/script.h"

// Builds two linked lists from scripts and answers look-ups on them by id, position and code.
// Mission_RegisterNatives registers the two script functions, empties the lists and walks the
// script folder twice; the scripts call back into the natives, which allocate records and append
// them to the lists held here. The order matters: natives first, then definitions, then the list
// items that point at them. Look-ups hand out the stored records themselves, valid until
// Mission_FreeAll or another registration empties the lists. Before the first registration they
// find nothing.
static struct {
    List tMissions;
    List tItems;
    int32 nMissions;
    int isStarted;
} missionlist;

/*
==============================================================================
NATIVES
==============================================================================
*/
// Argument n as a text cut to the field (terminator included).
static void Mission_GetText(ScriptArgList* ptArgs, int32 n, char* zField, int32 nSize) {
    // Emptied first, so an argument that is not given leaves an empty text and not whatever the
    // caller's buffer held.
    zField[0] = 0;
    if (Script_IsArgumentValid(ptArgs, n)) Script_GetStringArg(ptArgs, n, zField, nSize);
}

static ScriptValue* Mission_NativeDefine(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    int32 nId = Script_GetIntArg(ptArgs, 0);
    // Checked before anything is allocated. Unique ids let Mission_Find stop at its first match.
    if (Mission_Find(nId)) Error_FatalExit("Mission ID %d not unique", nId);
    Mission* ptMission = (Mission*)MEM_ALLOC((int32)sizeof(Mission), 8);
    // The zeroed nCode is what the loop below ORs its four bytes into.
    memset(ptMission, 0, sizeof(*ptMission));
    ptMission->nMissionID = nId;
    List_AddTail(&missionlist.tMissions, &ptMission->tNode);
    for (int32 i = 1; i <= 4; i++) {
        char zCode[2];
        Mission_GetText(ptArgs, i, zCode, (int32)sizeof(zCode));
        // Each code argument gives one character, since zCode has room for that and the
        // terminator. "M", "U", "L", "T" shift by 24, 16, 8 and 0 to 0x4D554C54; a missing
        // argument leaves its byte 0. The uint8 cast keeps a character above 127 from spilling its
        // sign into the higher bytes.
        ptMission->nCode |= (uint32)(uint8)zCode[0] << (8 * (4 - i));
    }
    Mission_GetText(ptArgs, 5, ptMission->zName, MISSION_NAME_SIZE);
    Mission_GetText(ptArgs, 6, ptMission->zText, MISSION_TEXT_SIZE);
    Mission_GetText(ptArgs, 7, ptMission->zShortText, MISSION_NAME_SIZE);
    Mission_GetText(ptArgs, 8, ptMission->zMissionFolder, MISSION_FOLDER_SIZE);
    Mission_GetText(ptArgs, 9, ptMission->zLocationFolder, MISSION_FOLDER_SIZE);
    Mission_GetText(ptArgs, 10, ptMission->zLevelFolder, MISSION_FOLDER_SIZE);
    Mission_GetText(ptArgs, 11, ptMission->zLocationMTP, MISSION_NAME_SIZE);
    Mission_GetText(ptArgs, 12, ptMission->zLevelMTP, MISSION_NAME_SIZE);
    Mission_GetText(ptArgs, 13, ptMission->zExtraText, MISSION_NAME_SIZE);
    missionlist.nMissions++;
    return ScriptValue_SetInt(ptResult, 1);
}

// An id without a mission adds nothing and says nothing: list scripts may name missions that a
// smaller installation does not carry.
static ScriptValue* Mission_NativeDefineListItem(ScriptValue* ptResult, void* pxData, ScriptArgList* ptArgs) {
    (void)pxData;
    int32 nId = Script_GetIntArg(ptArgs, 0);
    Mission* ptMission = Mission_Find(nId);
    if (ptMission) {
        MissionListItem* ptItem = (MissionListItem*)MEM_ALLOC((int32)sizeof(MissionListItem), 8);
        memset(ptItem, 0, sizeof(*ptItem));
        ptItem->nMissionID = nId;
        // Items are not checked for repeats: a mission named twice gets two items that share one
        // Mission.
        ptItem->ptMission = ptMission;
        List_AddTail(&missionlist.tItems, &ptItem->tNode);
    }
    return ScriptValue_SetInt(ptResult, 1);
}

/*
==============================================================================
SCANNING
==============================================================================
*/
static void Mission_RunScript(const char* zFile) {
    Script* ptScript = Script_Load(zFile);
    if (!ptScript) Error_FatalExit("Mission_Open(): Couldn't load script: %s%s", zFile, Script_GetLoadFailure());
    Script_Run(ptScript);
    Script_Free(ptScript);
}

// The listing names each script once (its source or its compiled program, as the program runs
// them), so a compiled mission beside its source is one mission, not a duplicate.
void Mission_Open(const FileDirEntry* ptEntry, void* pxContext) {
    if (ptEntry->isDirectory) {
        // Passing itself as the visitor takes the walk down through nested folders.
        Script_DirList(ptEntry->zFilename, Mission_Open, pxContext);
        return;
    }
    int32 nStart = 0, nEnd = 0;
    if (Pattern_SearchWildcard(&nStart, &nEnd, nullptr, "mission.*", ptEntry->zFilename, 1))
        Mission_RunScript(ptEntry->zFilename);
}

void Mission_OpenListScript(const FileDirEntry* ptEntry, void* pxContext) {
    (void)pxContext;
    // Subfolders are skipped here: their missions were defined in the first pass, and running them
    // again would end in the fatal error for a repeated id.
    if (!ptEntry->isDirectory) Mission_RunScript(ptEntry->zFilename);
}

// Items go before the missions they point at. Each record starts with its node, so the node's
// address is also the address of the block to free.
static void Mission_FreeLists(void) {
    while (Node* ptNode = List_RemoveHead(&missionlist.tItems)) Mem_Free(ptNode);
    while (Node* ptNode = List_RemoveHead(&missionlist.tMissions)) Mem_Free(ptNode);
    missionlist.nMissions = 0;
}

void Mission_RegisterNatives(void) {
    Script_RegisterIntFunction("DefineMission", Mission_NativeDefine, nullptr, -1);
    Script_RegisterIntFunction("DefineMissionListItem", Mission_NativeDefineListItem, nullptr, 1);
    // The list heads need one initialisation before anything walks or empties them. The flag stays
    // set after Mission_FreeAll, which leaves both lists empty but usable.
    if (!missionlist.isStarted) {
        List_Init(&missionlist.tMissions);
        List_Init(&missionlist.tItems);
        missionlist.isStarted = 1;
    }
    // A second registration has to start from empty lists, or the first script run again would
    // stop on its own earlier id.
    Mission_FreeLists();
    Script_DirList("LOCAL:missions", Mission_Open, nullptr);
    // Runs only after the whole first pass, because an item whose mission is not defined yet would
    // be dropped silently.
    Script_DirList("LOCAL:missions", Mission_OpenListScript, nullptr);
}

void Mission_FreeAll(void) {
    if (missionlist.isStarted) Mission_FreeLists();
    Script_UnregisterSymbol("DefineMissionListItem");
    Script_UnregisterSymbol("DefineMission");
}

/*
==============================================================================
LOOK-UPS
==============================================================================
*/
Mission* Mission_Find(int32 nMissionID) {
    if (!missionlist.isStarted) return nullptr;
    for (Node* ptNode = List_First(&missionlist.tMissions); ptNode; ptNode = List_Next(ptNode)) {
        Mission* ptMission = reinterpret_cast<Mission*>(ptNode);
        if (ptMission->nMissionID == nMissionID) return ptMission;
    }
    return nullptr;
}

int32 Mission_GetCount(void) { return missionlist.nMissions; }

// The next node is read after the callback returns, so pfFunction must not free the mission it is
// given.
void Mission_ForEachWithCode(uint32 nCode, void (*pfFunction)(Mission* ptMission, void* pxUser), void* pxUser) {
    if (!missionlist.isStarted) return;
    for (Node* ptNode = List_First(&missionlist.tMissions); ptNode; ptNode = List_Next(ptNode)) {
        Mission* ptMission = reinterpret_cast<Mission*>(ptNode);
        if (ptMission->nCode == nCode) pfFunction(ptMission, pxUser);
    }
}

int Mission_GetEntry(int32 nPosition, int32* pnId, const char** pzName, uint32* pnCode) {
    if (!missionlist.isStarted || nPosition < 0) return 0;
    for (Node* ptNode = List_First(&missionlist.tMissions); ptNode; ptNode = List_Next(ptNode)) {
        // The old value is tested and then lowered: position 2 passes as 2, 1, 0 and selects the
        // third mission. Past the end the outputs stay untouched.
        if (nPosition-- != 0) continue;
        const Mission* ptMission = reinterpret_cast<const Mission*>(ptNode);
        *pnId = ptMission->nMissionID;
        *pzName = ptMission->zName;
        *pnCode = ptMission->nCode;
        return 1;
    }
    return 0;
}

MissionListItem* Mission_GetListItem(int32 n) {
    if (!missionlist.isStarted || n < 0) return nullptr;
    for (Node* ptNode = List_First(&missionlist.tItems); ptNode; ptNode = List_Next(ptNode))
        if (n-- == 0) return reinterpret_cast<MissionListItem*>(ptNode);
    return nullptr;
}

MissionListItem* Mission_FindListItem(int32 nMissionID) {
    if (!missionlist.isStarted) return nullptr;
    for (Node* ptNode = List_First(&missionlist.tItems); ptNode; ptNode = List_Next(ptNode)) {
        MissionListItem* ptItem = reinterpret_cast<MissionListItem*>(ptNode);
        if (ptItem->nMissionID == nMissionID) return ptItem;
    }
    return nullptr;
}

// Compares node addresses and not ids, so a mission listed twice gives each of its items its own
// position. The result fits Mission_GetListItem, where the index plus one reaches the following
// item.
int32 Mission_GetListIndex(const MissionListItem* ptItem) {
    if (!missionlist.isStarted || !ptItem) return -1;
    int32 n = 0;
    for (Node* ptNode = List_First(&missionlist.tItems); ptNode; ptNode = List_Next(ptNode), n++)
        if (ptNode == &ptItem->tNode) return n;
    return -1;
}
