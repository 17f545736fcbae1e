// The multiplayer mission: one `Network_Mission` task and, as its children, up to three
// `Network_Objective` tasks with order numbers 1, 2 and 3 whose children are the spawn areas of
// that stage (spawnarea.h).
//
// Idea. Each objective belongs to the attacking team of its stage; the team of objective 1 attacks
// the map and the other team defends. Objectives are played in order: the current objective's
// number is the stage, which also decides which spawn areas are open. The mission carries the
// start camera a player sees before he spawns.
//
// Life cycle. Made by the level's object file; the mission becomes the session's mission at its
// creation and stops being it at its deletion. The stage starts at objective 1.
#pragma once

#include "app/levelexpression.h"
#include "base/matrix3.h"
#include "base/qtypes.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define NETMISSION_OBJECTIVES 3

struct NetObjective {
    QTask tQTask;
    LevelExpression tExpression;        // "Objective Expression"
    LevelExpression tFailedExpression;  // "Objective Failed Expression"
    int32 nOrder;                       // "Order number for objective"
    int32 nTeam;                        // "Team this objective is for": the attacking team of the stage
    int32 nTime;                        // "Time for objective"
    int32 nWhoDidIt;                    // network id, -1
    uint8 isBombRequired;               // "Is the c4 bomb required for this objective"
    int32 isBombHandedOut;
    int32 isObjectiveComplete, isObjectiveFailed;
};

struct NetMission {
    QTask tQTask;
    int32 nRoundDeadline;  // net ms; 0 not yet known
    int32 nWarmupEnd;      // net ms
    int32 nOverCountdown;  // ticks
    int32 isStarted;
    int32 isMissionComplete, isMissionFailed;
    int32 isBombRequired;
    Vector3d tStartCameraPosition;     // "Start Camera Position"
    Matrix3 tStartCameraOrientation;   // "Start Camera Orientation"
    LevelExpression tViolated;         // "Mission Violated Expression"
};

void NetMission_RegisterTaskType(void);
void NetMission_UnregisterTaskType(void);
uint16 NetMission_GetTaskType(void);
uint16 NetObjective_GetTaskType(void);
NetObjective* NetObjective_From(QTask* ptQTask);

// The session's mission, or null.
NetMission* NetMission_Get(void);
// The first objective of the mission with that order number, or null.
NetObjective* NetMission_FindObjective(int32 nOrder);
// The stage: the current objective's number (0 when the round is over).
int32 NetMission_GetCurrentObjective(void);
void NetMission_SetCurrentObjective(int32 nOrder);
// The team every stage counts for (-1 none).
int32 NetMission_GetAllStagesTeam(void);
void NetMission_SetAllStagesTeam(int32 nTeam);
int32 NetMission_GetAttackingTeam(void);
int32 NetMission_GetDefendingTeam(void);
