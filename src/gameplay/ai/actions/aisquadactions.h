// What a guard does on his squad's orders. A squad steers its members with commands: each command
// reaches one member's brain through HumanAI_ExecuteSquadCommand, which turns it into an action on
// the member's action stack (or, for shared targets, into a firing step). The actions that exist
// only for squad orders live here: following the leader in formation, going to check a position,
// squad moves, holding, throwing a grenade and taking cover from a danger.
//
// Records. AISquadCommand is what the squad fills on its own stack and hands over; the brain keeps
// nothing of it but the values copied into the action's parameter block. Every action pushed
// for a command carries the command type in its first record word (nWord), except look around
// (13), so the squad can tell which of its orders a member is carrying out.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"

// The command record and its types belong to the squad (gameplay/ai/squad/aisquad.h). Until the
// squad is part of the tree, the copy below stands for them with the same names and layout.
#if __has_include("gameplay/ai/squad/aisquad.h")
#include "gameplay/ai/squad/aisquad.h"
#else
#define AISQUADCMD_LOOK_AT 1
#define AISQUADCMD_LOOK_AT_EVENT 2
#define AISQUADCMD_LOOK_APPROX 3
#define AISQUADCMD_MOVE 4
#define AISQUADCMD_SHARE_TARGETS 5
#define AISQUADCMD_FORMATION 6
#define AISQUADCMD_GO_CHECK 7
#define AISQUADCMD_HOLD 8
#define AISQUADCMD_ACTIVATE 9
#define AISQUADCMD_PATROL 10
#define AISQUADCMD_GRENADE 11
#define AISQUADCMD_TAKE_COVER 12
#define AISQUADCMD_LOOK_AROUND 13

struct AISquadTarget;

struct AISquadCommand {
    int32 eType;                  // AISQUADCMD_*
    int32 nDelay;                 // reaction delay, ticks
    Vector3d tPosition;           // 1, 2, 3, 7, 8, 12: the point
    int32 nPriority;              // 2, 3: an action priority position from the member's event order
    int32 nDuration;              // 3: ticks
    int32 nSectors;               // 3: sector count
    int32 nNode;                  // 4: graph node id
    int32 isRun;                  // 4: run flag
    const AISquadTarget* ptTargets;  // 5: the squad's targets
    int32 nTargets;               // 5
    QTask* ptLeader;              // 6: the leader's HumanAI task
    Vector3 tOffset;              // 6: formation offset (world units, leader space)
    Vector3 tFacing;              // 6
    int32 nLevelTaskID;           // 9: the level object to go to and use
    int32 nPatrolPathID;          // 10
    Vector3 tDirection;           // 12, 13: danger direction
    int32 isRandomFlag;           // 13
};
#endif

// What each type makes of its command on the member's side:
//   1 look at the point, 2 look at the event's point (unless a more important action runs),
//   3 look in the event's rough direction (likewise, and not over another such look), 4 walk or
//   run to the node, 5 fire at the shared targets (a firing step), 6 follow the leader in
//   formation, 7 go and check the point, 8 hold there, 9 go and use the object, 10 patrol the
//   path, 11 throw a grenade at the own aim point, 12 take cover from the danger, 13 look around.

// Turns the command into the member's action (or firing step); unknown types are ignored.
void HumanAI_ExecuteSquadCommand(const AISquadCommand* ptCommand, HumanAI* ptAI);

// The squad-only actions' starts (each installs its update and end callbacks). A squad finds which
// of its orders a member runs by the top action's nWord (the command type).
void AIAction_StartSquadMove(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartFormation(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartGoCheck(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartHold(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartSquadGrenade(HumanAI* ptAI, AIAction* ptAction);
void AIAction_StartTakeCover(HumanAI* ptAI, AIAction* ptAction);

// The command type of the member's top action (0 without one or for an action no command pushed).
int32 HumanAI_GetTopSquadCommand(HumanAI* ptAI);
