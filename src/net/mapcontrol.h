// Map control: the task MapControl, a child of the network manager, holds the limits of the map
// being played (rounds, time, team score), the round counter and the round's end time, the loading
// flag that tells clients the server is loading a map, and the interval of the server's team
// scores (TSCR). It answers whether the map is over and gives the texts of the map state.
#pragma once

#include "base/qtypes.h"
#include "net/gamemsg.h"
#include "task/qtask.h"

#define MAPCONTROL_SCORE_INTERVAL 10000

struct NetSession;

void MapControl_RegisterTaskType(void);
void MapControl_UnregisterTaskType(void);
QTask* MapControl_New(QTask* ptParent);
QTask* MapControl_Find(void);
uint16 MapControl_TypeId(void);

void MapControl_SetLoading(int isLoading);
int MapControl_GetLoading(void);
// Limits from "maprounds", "maptime" (minutes) and "mapteamscore".
void MapControl_SetLimitsFromConfig(void);
void MapControl_StartRound(void);
void MapControl_NextRound(void);
int MapControl_IsMapOver(void);
void MapControl_ResetState(void);
int32 MapControl_GetRoundLimit(void);
int32 MapControl_GetTimeLimit(void);
int32 MapControl_GetScoreLimit(void);
int32 MapControl_GetRounds(void);
int32 MapControl_GetRoundEnd(void);
void MapControl_ToSession(NetSession* ptSession);
void MapControl_FromSession(const NetSession* ptSession);
void MapControl_ToTeamScores(GMTeamScore* ptScores);
void MapControl_FromTeamScores(const GMTeamScore* ptScores);
// TSCR to every player now (NetManager_SendTeamScores), or when the interval has passed.
void NetManager_SendTeamScores(void);
void MapControl_SendScoresIfDue(void);
// "%s [%s...]" or "%s%s [%s %s %s %s %s %s]" with the localised words.
void MapControl_StateText(int32 nSize, char* zBuffer);
// "NO DATA" or "roundlimit_%d/%d  scorelimit_%d/%d  timeleft_%02d:%02d".
void MapControl_RulesText(int32 nSize, char* zBuffer);
