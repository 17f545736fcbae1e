// Carry-over scripts, written at the end of a mission (single player: under the next mission's id)
// or of a map (multiplayer: under the current id) and read after the next load or a restart of the
// map. The script format and its header belong to the save games; the weapon handler to the
// humans: both are reached through the game's slot table.
#include "game/carryover.h"

#include <cstdio>

#include "app/flow.h"
#include "app/levelqtaskid.h"
#include "game/gameslots.h"
#include "game/options/config.h"
#include "game/game.h"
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

void CarryOver_SavePlayer(int32 nMission) {
    const GameSlots* ptSlots = Game_GetSlots();
    QTask* ptPlayer = Game_GetLevelPlayer(CarryOver_GetType(ptSlots->pfGetHumanPlayerType));
    if (!ptPlayer || !ptSlots->pfWriteCarryOver) return;
    // A dead player carries nothing: the file of an earlier try stays.
    if (ptSlots->pfIsHumanDead && ptSlots->pfIsHumanDead(ptPlayer)) return;
    char zFile[64];
    CarryOver_MakeActiveFile(zFile, sizeof(zFile), nMission);
    ptSlots->pfWriteCarryOver(zFile, ptPlayer, nMission);
}

void CarryOver_LoadPlayer(int32 nMission) {
    const GameSlots* ptSlots = Game_GetSlots();
    QTask* ptPlayer = Game_GetLevelPlayer(CarryOver_GetType(ptSlots->pfGetHumanPlayerType));
    if (!ptPlayer || !ptSlots->pfReadCarryOver || !ptSlots->pfIsWeaponsCarryOver) return;
    if (!ptSlots->pfIsWeaponsCarryOver(ptPlayer)) return;
    char zFile[64];
    CarryOver_MakeActiveFile(zFile, sizeof(zFile), nMission);
    ptSlots->pfReadCarryOver(zFile, ptPlayer);
}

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
    if (!Game_GetSlots()->pfWriteCarryOver) return;
    CarryOver_ForEachClientHuman(
        [](QTask* ptHuman, int32 nPlayer, int32 nMission) {
            char zFile[64];
            CarryOver_MakeClientFile(zFile, sizeof(zFile), nMission, nPlayer);
            Game_GetSlots()->pfWriteCarryOver(zFile, ptHuman, nMission);
        },
        nMission);
}

void CarryOver_LoadAllPlayers(int32 nMission) {
    if (!Game_GetSlots()->pfReadCarryOver) return;
    CarryOver_ForEachClientHuman(
        [](QTask* ptHuman, int32 nPlayer, int32 nMission) {
            char zFile[64];
            CarryOver_MakeClientFile(zFile, sizeof(zFile), nMission, nPlayer);
            const GameSlots* ptSlots = Game_GetSlots();
            if (ptSlots->pfReadCarryOver(zFile, ptHuman) && ptSlots->pfAfterCarryOverLoad)
                ptSlots->pfAfterCarryOverLoad(ptHuman);
        },
        nMission);
}
