// What a guard does on his squad's orders. A squad steers its members with commands: each command
// reaches one member's brain through HumanAI_ExecuteSquadCommand, which turns it into an action on
// the member's action stack (or, for shared targets, into a firing step). The actions that exist
// only for squad orders live here: following the leader in formation, going to check a position,
// squad moves, holding, throwing a grenade and taking cover from a danger.
//
// Records. AISquadCommand below is what the squad fills on its own stack and hands over; the brain
// keeps nothing of it but the values copied into the action's parameter block. Every action pushed
// for a command carries the command type in its first record word (nWord), except look around
// (13), so the squad can tell which of its orders a member is carrying out.
#pragma once

#include "base/qtypes.h"
#include "base/vector3.h"
#include "gameplay/ai/brain/humanai.h"

// Command types.
enum {
    AISQUADCMD_LOOKATNODE = 1,
    AISQUADCMD_LOOKATEVENT = 2,
    AISQUADCMD_APPROXLOOK = 3,
    AISQUADCMD_MOVE = 4,
    AISQUADCMD_SHARETARGET = 5,
    AISQUADCMD_FORMATION = 6,
    AISQUADCMD_GOCHECK = 7,
    AISQUADCMD_HOLD = 8,
    AISQUADCMD_ACTIVATE = 9,
    AISQUADCMD_PATROL = 10,
    AISQUADCMD_GRENADE = 11,
    AISQUADCMD_TAKECOVER = 12,
    AISQUADCMD_LOOKAROUND = 13,
};

// One squad command. Which fields a type reads:
//   1 look at node, 7 go check, 8 hold: tPosition
//   2 look at event: tPosition, nPriority
//   3 approximate look: tPosition, nDuration (ticks, scaled by the member), nSectors, nPriority
//   4 move: nNode, isRun
//   5 share targets: pxTargets, nTargets (the squad's target records; the member only fires)
//   6 formation: ptLeader (the leader's body or brain), tOffset (world units), tFacing
//   9 activate: nLevelTaskID (the object to go to and use)
//  10 patrol: nLevelTaskID (the patrol path id)
//  11 grenade: nothing (the member throws at his own aim point)
//  12 take cover: tPosition (the danger), tDirection
//  13 look around: tDirection, isRandom
struct AISquadCommand {
    int32 eType;      // AISQUADCMD_*
    int32 nDelay;     // reaction delay, ticks
    Vector3d tPosition;
    Vector3 tDirection;
    int32 nPriority;
    int32 nDuration;
    int32 nSectors;
    int32 nNode;
    int32 isRun;
    const void* pxTargets;
    int32 nTargets;
    QTask* ptLeader;
    Vector3 tOffset;
    Vector3 tFacing;
    int32 nLevelTaskID;
    int32 isRandom;
};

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
