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
#include "base/slots.h"
#include "base/vector3.h"
#include "task/qtask.h"

#define NETMISSION_OBJECTIVES 3
#define NETMISSION_OVER_TICKS 600        // 20 s of scoreboard after a round
#define NETMISSION_RADIO_OBJECTIVE 1     // the radio's automatic events
#define NETMISSION_RADIO_MISSION 2

// What the mission asks of the session, which stands above the gameplay layer.
// SLOT(name, what an empty slot means, function type)
#define MISSIONNET_SLOTS(SLOT)                                                                                         \
    SLOT(pfIsServer, "no machine decides the objectives", int(void))                                                   \
    SLOT(pfGetNetTime, "the mission's clock stands at 0", int32(void))                                                 \
    /* The session's round time ("objtime", minutes) and warm-up ("warmup", seconds). */                             \
    SLOT(pfGetObjectiveMinutes, "a round has no time", int32(void))                                                    \
    SLOT(pfGetWarmupSeconds, "a map starts without warm-up", int32(void))                                              \
    SLOT(pfPayTeam, "no team is paid", void(int32 nTeam, int32 nAmount))                                                \
    SLOT(pfPayPlayer, "no player is paid", void(int32 nId, int32 nAmount))                                              \
    SLOT(pfAddTeamScore, "no team scores", void(int32 nTeam))                                                           \
    SLOT(pfRadio, "the radio announces nothing", void(int32 nEvent, int32 nTeam, int32 nPlayer))                        \
    /* OBJT from the server to itself, relayed to all. */                                                            \
    SLOT(pfSendObjective, "no objective result leaves the server", void(int32 nLevelId, int32 isComplete, int32 nWho))  \
    SLOT(pfCountObjective, "no player's objectives are counted", void(int32 nId))                                       \
    SLOT(pfNextRound, "the map control counts no round", void(void))                                                    \
    SLOT(pfRestartMap, "the map is not restarted", void(void))                                                          \
    SLOT(pfGotoNextMap, "the rotation does not move on", void(void))                                                    \
    SLOT(pfIsMapOver, "the map is never over", int(void))                                                               \
    SLOT(pfSetIntermission, "no intermission is counted", void(int32 nTicks))                                           \
    SLOT(pfShowScoreboard, "the scoreboard is not shown", void(int32 nTicks))                                           \
    SLOT(pfSuicide, "the local player does not kill himself", void(void))                                               \
    SLOT(pfLog, "the mission writes nothing to the multiplayer log", void(const char* zText))                          \
    /* The bomb's hand-out: the players of a team, and the C4 bomb (EQUI) to the team's player of that index */        \
    /* (counting only the team's players) when he may take it: 1 when it went out. */                                  \
    SLOT(pfCountTeamPlayers, "no team has players to hand the bomb to", int32(int32 nTeam))                             \
    SLOT(pfGiveBomb, "the bomb is handed to nobody", int(int32 nTeam, int32 nIndex))                                   \
    /* The local player's team into *pnTeam: 1 when there is a local player. */                                      \
    SLOT(pfGetLocalTeam, "no local player: the C4 charge has no marker", int(int32* pnTeam))

struct MissionNetSlots {
    MISSIONNET_SLOTS(SLOT_FIELD)
};
// MissionNet_GetSlots (never null), MissionNet_InstallSlots and MissionNet_RemoveSlots (the
// session's part), MissionNet_GetSlotTable (the report and the tests' fakes).
SLOTS_DECLARE(MissionNet, MissionNetSlots);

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
    uint8 isSymbolsRegistered;          // "<name>.isObjectiveComplete" and "<name>.isObjectiveFailed"
};

struct NetMission {
    QTask tQTask;
    int32 nRoundDeadline;  // net ms; 0 not yet known
    int32 nWarmupEnd;      // net ms
    int32 nOverCountdown;  // ticks
    int32 isStarted;
    int32 isMissionComplete, isMissionFailed;
    int32 isBombRequired;
    QTaskRef* ptBombMarker;            // the C4 charge's highlight for a local attacker, reads null once gone
    Vector3d tStartCameraPosition;     // "Start Camera Position"
    Matrix3 tStartCameraOrientation;   // "Start Camera Orientation"
    LevelExpression tViolated;         // "Mission Violated Expression"
    uint8 isSymbolsRegistered;         // "<name>.isMissionComplete" and "<name>.isMissionFailed"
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
// The warm-up runs (the first load of a map; the restart at its end plays the round).
int NetMission_IsWarmup(void);
// The objective's result on this machine: its flag, the player's count, the stage moves on (or the
// round ends); the server calls it from the objective, every client from OBJT.
void NetObjective_SetResult(NetObjective* ptObjective, int32 nWho, int isComplete);
// The result's text for a local player of the team (-1 none): "ZUL WON OBJECTIVE #%d: ...".
void NetMission_AnnounceObjective(int32 nTeam, int32 nOrder, int isComplete, int32 nLocalTeam, char* zOut, int32 nSize);
// A new map (start, restart or change): the stage and the order counter back to 1.
void NetMission_ResetForMap(void);
// The round's time for the HUD: "No mission set", "Mission not started", the localized
// "mp/WaitingforData" before the deadline is known, "mp/BOMB_PLACED" while a bomb ticks, the
// minutes and seconds left ("%02d : %02d") while an objective is current, else "mp/Mission Over".
void NetMission_GetTimeText(int32 nSize, char* zOut);
// The same for the server lists: "LOADING", "NOT STARTED", "NO DATA", "MISSION OVER" or "%02d:%02d".
void NetMission_GetStateText(int32 nSize, char* zOut);
// The C4 charge's marker (a ComputerHilight child of the mission, the map's bomb sprite), made for
// a local player of the attacking team while an objective needs the charge and removed for a
// defender; null without one. Its carrier and the charge lying about keep it 2 m above the charge.
QTask* NetMission_GetBombMarker(void);
void NetMission_PlaceBombMarker(const Vector3d* ptCharge);
// Whole seconds left of the round and of the warm-up, 0 when past (or without a mission).
int32 NetMission_GetRoundSecondsLeft(void);
int32 NetMission_GetWarmupSecondsLeft(void);
