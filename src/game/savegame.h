// Save games: one of six slots per profile, difficulty and mission holds a script of the running
// level (a header statement, a stop statement and the level's task states), compiled next to it so
// that loading runs a program. A save replaces the slot only once it is complete and compiles; a
// load checks the whole save against the level before anything is cleared or overwritten.
#pragma once

#include "base/qtypes.h"
#include "game/gamehub.h"

struct QTask;
struct ScriptValue;
struct ScriptArgList;

#define SAVEGAME_VERSION 63
#define SAVEGAME_SLOTS 6
#define SAVEGAME_QUICKSAVE_SLOT 5
// The slot value of the list box's "Restart Mission" line: no slot.
#define SAVEGAME_NO_SLOT 12345678

// "savegames/<profile>-<difficulty>-<mission>-<slot>.zuv2avuv".
void SaveGame_MakeFileName(char* zOut, int32 nSize, int32 nProfile, int32 nDifficulty, int32 nMission, int32 nSlot);
// The same for the active profile, its difficulty and the given mission.
void SaveGame_MakeSlotFileName(char* zOut, int32 nSize, int32 nMission, int32 nSlot);

// The header statement's native, registered by the game's hub; while a save is read its context
// is the header being filled (null otherwise: the statement then fills nothing).
#define SAVEGAME_INFO_NATIVE "SaveGameInfo"
ScriptValue* SaveGame_NativeInfo(ScriptValue* ptResult, void* pxContext, ScriptArgList* ptArgs);

// Writes the save script of ptQTask's subtree and its program; 1 when both are complete, else 0
// and the file that was there stays as it was. A header that is not valid writes nothing.
int SaveGame_WriteFile(SaveGameHeader* ptHeader, const char* zFile, QTask* ptQTask, const char* zTag);
// Fills the header from the file (cleared first) and, unless isInfoOnly, restores the task states
// into ptQTask's subtree when every statement fits it. The header's validity (1/0); a save that
// does not fit changes no task and gives 0.
int SaveGame_ReadFile(SaveGameHeader* ptHeader, const char* zFile, int isInfoOnly, QTask* ptQTask);

// The running level into a slot of the current mission; shows "Saving complete" or "Saving failed".
void Game_SaveGame(int32 nSlot);
// A slot of the current mission into the running level: 1 when loaded. An invalid slot gives 0
// silently; a valid one shows "Loading complete" or "Loading failed".
int Game_LoadGame(int32 nSlot);

// 1 and the newest valid slot of the current mission (the lower slot on equal times), else 0.
int SaveGame_FindNewestSlot(int32* pnSlot);
// "(<date> <time>)" of a valid save's file time in local time, cut to nSize; else "" and 0.
int SaveGame_GetTimeStampText(char* zOut, const char* zFile, SaveGameHeader* ptHeader, int32 nSize);
// "%d:%02d:%02d" of 30 Hz ticks.
void Game_FormatTicks(int32 nTicks, char* zOut, int32 nSize);
// "<Mission Time>: <h:mm:ss>".
void SaveGame_FormatMissionTime(const SaveGameHeader* ptHeader, char* zOut, int32 nSize);
// Valid saves of the active profile and difficulty for the mission, quicksave not counted.
int32 SaveGame_CountValid(int32 nMission);

// The menus' natives.
void SaveGame_RegisterNatives(void);
void SaveGame_UnregisterNatives(void);
