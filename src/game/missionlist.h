// The mission list: the missions the game knows are defined by scripts, not compiled in. At
// start-up the scripts named "mission.*" in the folders below "LOCAL:missions" define each mission
// (DefineMission: id, code, names and folders), then the scripts directly in "LOCAL:missions" put
// them in the order the single-player campaign plays them (DefineMissionListItem).
//
// Records: Mission (one per definition, in definition order), MissionListItem (one per list call,
// in call order). Life cycle: Mission_RegisterNatives builds both lists once, during registration;
// Mission_FreeAll frees them and the natives at shutdown. Nothing changes them in between.
#pragma once

#include "base/list.h"
#include "base/qtypes.h"

struct FileDirEntry;

enum {
    MISSION_NAME_SIZE = 32,
    MISSION_TEXT_SIZE = 256,
    MISSION_FOLDER_SIZE = 256,
};

struct Mission {
    Node tNode;
    int32 nMissionID;
    uint32 nCode;  // first characters of arguments 2 to 5, argument 2 in the highest byte
    char zName[MISSION_NAME_SIZE];
    char zText[MISSION_TEXT_SIZE];
    char zShortText[MISSION_NAME_SIZE];
    char zMissionFolder[MISSION_FOLDER_SIZE];   // below "LOCAL:"; becomes "MISSION:" when loaded
    char zLocationFolder[MISSION_FOLDER_SIZE];  // below "LOCAL:"; the location's sounds and MTP
    char zLevelFolder[MISSION_FOLDER_SIZE];     // below "LOCAL:"; the level's MTP
    char zLocationMTP[MISSION_NAME_SIZE];
    char zLevelMTP[MISSION_NAME_SIZE];
    char zExtraText[MISSION_NAME_SIZE];
};

struct MissionListItem {
    Node tNode;
    int32 nMissionID;
    Mission* ptMission;
};

// Registers DefineMission and DefineMissionListItem, empties both lists and runs the scripts of
// "LOCAL:missions" (definitions first, then the list scripts). Fatal "Mission ID %d not unique"
// and "Mission_Open(): Couldn't load script: %s".
void Mission_RegisterNatives(void);
// Frees every mission and list item and removes the two natives.
void Mission_FreeAll(void);

Mission* Mission_Find(int32 nMissionID);
// The mission at a position of the definition order (from 0): its id, name and code (the kind,
// "MULT" for a multiplayer map); 0 past the end or below 0. The multiplayer maps are read so.
int Mission_GetEntry(int32 nPosition, int32* pnId, const char** pzName, uint32* pnCode);
int32 Mission_GetCount(void);
// Calls pfFunction for every mission whose code is nCode, in definition order.
void Mission_ForEachWithCode(uint32 nCode, void (*pfFunction)(Mission* ptMission, void* pxUser), void* pxUser);
// The n-th item of the ordered list (from 0), null past the end or below 0.
MissionListItem* Mission_GetListItem(int32 n);
// The first list item with that mission id, or null.
MissionListItem* Mission_FindListItem(int32 nMissionID);
// Position of an item in the ordered list, -1 when it is not in it.
int32 Mission_GetListIndex(const MissionListItem* ptItem);

// Directory visitors of the two passes (exposed for the file system's listing callback type).
void Mission_Open(const FileDirEntry* ptEntry, void* pxContext);
void Mission_OpenListScript(const FileDirEntry* ptEntry, void* pxContext);
