// Carry-over scripts: the player's weapons and ammunition go from one mission to the next. At the
// end of a mission the player's weapon handler is written as a small save script; when the next
// level has its objects, the script is run into the new player. Single player keeps one file per
// profile, difficulty and mission ("savegames/missions/co%02d%02d%02d.qsc"); multiplayer one per
// client for the current mission ("savegames/missions/comp%02d%02d.qsc"). A file replaces the old
// one only once complete; a missing, damaged or unwritable one is noted in the warning log (the
// last two shown as a warning too) and the human keeps the weapons its level gave it. Until the
// weapon handler fills the game's carry-over slot nothing is written or read, and that is said once.
#pragma once

#include "base/qtypes.h"

// Writes the living local player's weapons under the given (next) mission.
void CarryOver_SavePlayer(int32 nMission);
// Runs the file of the given mission into the local player when it carries weapons over.
void CarryOver_LoadPlayer(int32 nMission);
// Writes each network client's human, numbered from 0 in child order; clients without a human
// take no number.
void CarryOver_SaveAllPlayers(int32 nMission);
// Runs the files back with the same numbering.
void CarryOver_LoadAllPlayers(int32 nMission);

// The file names.
void CarryOver_MakePlayerFile(char* zOut, int32 nSize, int32 nProfile, int32 nDifficulty, int32 nMission);
void CarryOver_MakeClientFile(char* zOut, int32 nSize, int32 nMission, int32 nPlayer);
