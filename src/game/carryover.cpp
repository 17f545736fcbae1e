// Carry-over scripts, written at the end of a mission (single player: under the next mission's id)
// or of a map (multiplayer: under the current id) and read after the next load or a restart of the
// map. A file is a save script (save games' format and writer, without a tag) of a human's weapon
// handler, written and read with the serializer's carry-over mode on, so that it names the tasks
// below the human whatever level task ids they have and touches nothing outside the human it is
// read into. The humans and their weapon handlers lie above the game: they are reached through
// the game's slot table.
#include "game/carryover.h"

#include <cstdarg>
#include <cstdio>

#include "app/appslots.h"
#include "app/flow.h"
#include "app/serialize.h"
#include "base/file.h"
#include "base/warninglog.h"
#include "game/game.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/savegame.h"
#include "task/qtask.h"

void CarryOver_MakePlayerFile(char* zOut, int32 nSize, int32 nProfile, int32 nDifficulty, int32 nMission) {
    snprintf(zOut, (size_t)nSize, "savegames/missions/co%02d%02d%02d.qsc", nProfile, nDifficulty, nMission);
}

void CarryOver_MakeClientFile(char* zOut, int32 nSize, int32 nMission, int32 nPlayer) {
    snprintf(zOut, (size_t)nSize, "savegames/missions/comp%02d%02d.qsc", nMission, nPlayer);
}

static uint16 CarryOver_GetType(uint16 (*pfGetType)(void)) { return pfGetType ? pfGetType() : QTASK_TYPE_UNDEFINED; }

static void CarryOver_MakeActiveFile(char* zOut, int32 nSize, int32 nMission) {
    CarryOver_MakePlayerFile(zOut, nSize, Config_GetActiveProfileIndex(), Config_GetDifficulty(), nMission);
}

// Without a weapon handler to write there is nothing to carry: said once, and no file is made
// that would stand for weapons it does not hold.
static int CarryOver_IsBuilt(void) {
    if (Game_GetSlots()->pfGetCarryOverHandler) return 1;
    App_NotBuilt("carrying weapons over between missions");
    return 0;
}

/*
==============================================================================
WRITING AND READING ONE FILE
==============================================================================
*/

// Writes the weapon handler of ptHuman (header version 63, the mission, time 0; no tag); with
// isSettle its current weapon is activated again first. 1 when written; a file that was there
// stays as it was otherwise (the save games write through a temporary file).
static int CarryOver_Write(const char* zFile, QTask* ptHuman, int32 nMission, int isSettle) {
    QTask* ptHandler = Game_GetSlots()->pfGetCarryOverHandler(ptHuman, isSettle);
    if (!ptHandler) return 0;
    SaveGameHeader tHeader = {SAVEGAME_VERSION, nMission, 0, 1};
    Serialize_SetCarryOver(ptHuman);
    int isWritten = SaveGame_WriteFile(&tHeader, zFile, ptHandler, nullptr);
    Serialize_SetCarryOver(nullptr);
    if (!isWritten) {
        fprintf(stderr, "zul2: the weapons carried over could not be written to '%s'\n", zFile);
        WarningLog_Printf("Carry-over: '%s' could not be written; the weapons are not carried over.", zFile);
    }
    return isWritten;
}

// Runs zFile into ptHuman; 1 when it ran. A missing file is noted in the warning log and on
// stderr (a mission reached from the menu has none); a damaged one is a warning. Either way the
// human keeps what its level gave it: the save games refuse a damaged file as a whole.
static int CarryOver_Read(const char* zFile, QTask* ptHuman) {
    if (!File_Exists(zFile)) {
        char zText[FILE_MAXPATH + 128];
        snprintf(zText, sizeof(zText),
                 "Carry-over: no file '%s'; the player starts with the level's own weapons.", zFile);
        fprintf(stderr, "zul2: %s\n", zText);
        WarningLog_Add(zText, 0);
        return 0;
    }
    SaveGameHeader tHeader;
    Serialize_SetCarryOver(ptHuman);
    int isRead = SaveGame_ReadFile(&tHeader, zFile, 0, ptHuman);
    Serialize_SetCarryOver(nullptr);
    if (!isRead)
        WarningLog_Printf("Carry-over: '%s' is damaged or no carry-over file; the player starts with the level's own "
                          "weapons.",
                          zFile);
    return isRead;
}

/*
==============================================================================
SINGLE PLAYER
==============================================================================
*/

void CarryOver_SavePlayer(int32 nMission) {
    const GameSlots* ptSlots = Game_GetSlots();
    QTask* ptPlayer = Game_GetLevelPlayer(CarryOver_GetType(ptSlots->pfGetHumanPlayerType));
    if (!ptPlayer) return;
    // A dead player carries nothing: the file of an earlier try stays.
    if (Slots_Call(ptSlots->pfIsHumanDead, ptPlayer)) return;
    if (!CarryOver_IsBuilt()) return;
    char zFile[64];
    CarryOver_MakeActiveFile(zFile, sizeof(zFile), nMission);
    CarryOver_Write(zFile, ptPlayer, nMission, 1);
}

void CarryOver_LoadPlayer(int32 nMission) {
    const GameSlots* ptSlots = Game_GetSlots();
    QTask* ptPlayer = Game_GetLevelPlayer(CarryOver_GetType(ptSlots->pfGetHumanPlayerType));
    if (!ptPlayer || !Slots_Call(ptSlots->pfIsWeaponsCarryOver, ptPlayer)) return;
    if (!CarryOver_IsBuilt()) return;
    char zFile[64];
    CarryOver_MakeActiveFile(zFile, sizeof(zFile), nMission);
    CarryOver_Read(zFile, ptPlayer);
}

/*
==============================================================================
MULTIPLAYER
==============================================================================
*/

// Calls pfVisit for each network client with a human, numbering them from 0 in child order. The
// writer and the reader both number this way, so a client without a human shifts no file.
static void CarryOver_ForEachClientHuman(void (*pfVisit)(QTask* ptHuman, int32 nPlayer, int32 nMission),
                                         int32 nMission) {
    const GameSlots* ptSlots = Game_GetSlots();
    QTask* ptManager = Flow_GetNetManager();
    uint16 eClient = QTaskType_Find("NetworkClient");
    uint16 eHuman = CarryOver_GetType(ptSlots->pfGetHumanType);
    if (!ptManager || eClient == QTASK_TYPE_UNDEFINED || eHuman == QTASK_TYPE_UNDEFINED || !ptSlots->pfGetClientHuman)
        return;
    int32 nPlayer = 0;
    for (QTask* ptClient = QTask_GetFirstChildOfType(ptManager, eClient); ptClient;
         ptClient = QTask_GetNextSiblingOfType(ptClient, eClient)) {
        QTask* ptHuman = ptSlots->pfGetClientHuman(ptClient);
        if (!ptHuman || !QTask_IsQTaskTypeDerived(QTask_GetType(ptHuman), eHuman)) continue;
        pfVisit(ptHuman, nPlayer++, nMission);
    }
}

void CarryOver_SaveAllPlayers(int32 nMission) {
    Game_PumpNetworkWhileLoading("Saving carry over...");
    if (!CarryOver_IsBuilt()) return;
    CarryOver_ForEachClientHuman(
        [](QTask* ptHuman, int32 nPlayer, int32 nMission) {
            char zFile[64];
            CarryOver_MakeClientFile(zFile, sizeof(zFile), nMission, nPlayer);
            CarryOver_Write(zFile, ptHuman, nMission, 0);
        },
        nMission);
}

void CarryOver_LoadAllPlayers(int32 nMission) {
    if (!CarryOver_IsBuilt()) return;
    CarryOver_ForEachClientHuman(
        [](QTask* ptHuman, int32 nPlayer, int32 nMission) {
            char zFile[64];
            CarryOver_MakeClientFile(zFile, sizeof(zFile), nMission, nPlayer);
            if (CarryOver_Read(zFile, ptHuman)) Slots_Call(Game_GetSlots()->pfAfterCarryOverLoad, ptHuman);
        },
        nMission);
}
