// The team manager: the task TeamManager, a child of the network manager, keeps the two team
// scores of a multiplayer game, chooses a team for a joining player so that the teams stay even,
// and on a server with auto balance asks players to change team when the sides differ by more
// than one. Teams are 0 and 1 (the log's GOOD and BAD); -1 is no team. A team value from the
// network outside -1..1 is reported and counted nowhere; it never stops the program.
#pragma once

#include "base/qtypes.h"
#include "task/qtask.h"

void TeamManager_RegisterTaskType(void);
void TeamManager_UnregisterTaskType(void);
QTask* TeamManager_New(QTask* ptParent);
QTask* TeamManager_Find(void);
uint16 TeamManager_TypeId(void);

void TeamManager_Reset(void);
// Adds to a team's score, never below 0; TSCR goes to every player when a score changed.
void TeamManager_AddScore(int32 nAmount, int32 eTeam);
// Team 1 reads the second score, any other value the first; -1 without the task.
int32 TeamManager_GetScore(int32 eTeam);
int32 TeamManager_GetMaxScore(void);
void TeamManager_SetScore(int32 eTeam, int32 nValue);
// Whether a team value is one a player may hold (-1, 0 or 1).
int TeamManager_IsValidTeam(int32 eTeam);
void TeamManager_CountPlayers(int32* pnTeam0, int32* pnTeam1);
int32 TeamManager_CountTeam(int32 eTeam);
// The fair choice: the smaller team; when even, the requested one, or a random one for -1.
int32 TeamManager_ChooseTeam(int32 eRequested);
// Server, with auto balance: asks half the difference of the bigger team to change.
void TeamManager_Rebalance(void);
void TeamManager_RequestTeamChange(int32 nId, int32 eTeam);
void TeamManager_List(void);
// The team the server asked this machine's player to change to, -1 none.
int32 TeamManager_GetForcedTeam(void);
void TeamManager_ClearForcedTeam(void);
// The native the server's rebalancing evaluates on a client.
void TeamManager_RegisterCommands(void);
void TeamManager_UnregisterCommands(void);
// The random team generator's next value (its a word).
uint32 TeamManager_NextRandom(void);
