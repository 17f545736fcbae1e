// Patrol paths: a level object listing what a guard does on its round. A `PatrolPath` is placed
// with its `PatrolPathCommand` children in execution order; each command walks or runs to a graph
// node, waits, looks, crouches, plays an animation or waits for a person or an expression. Paths
// register by their level task id in one registry; a cursor walks a path command by command, and
// an END command splits a path into a lead-in (run once) and a part that ends the round.
//
// Life cycle. A path joins the registry when its internal data are updated in a level with a
// level task id, counts its children after loading and leaves the registry when deleted. A cursor
// holds plain task pointers, valid while the path exists.
#pragma once

#include "app/levelexpression.h"
#include "base/qtypes.h"
#include "task/qtask.h"
#include "world/qobj.h"

enum {
    PATROLPATHCOMMAND_NONE = -1,
    PATROLPATHCOMMAND_ANIMATION = 0,
    PATROLPATHCOMMAND_DELAY = 1,
    PATROLPATHCOMMAND_WALKTO = 2,
    PATROLPATHCOMMAND_RUNTO = 3,
    PATROLPATHCOMMAND_CROUCH = 4,
    PATROLPATHCOMMAND_LOOKATNODE = 5,
    PATROLPATHCOMMAND_END = 6,
    PATROLPATHCOMMAND_QUIT = 7,
    PATROLPATHCOMMAND_SETSPEED = 8,
    PATROLPATHCOMMAND_WAIT_FOR_PERSON = 9,
    PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION = 10,
    PATROLPATHCOMMAND_SET_UPPERBODY_ANIM = 11,
};

#define PATROLPATHCOMMAND_TEXT_SIZE 32

struct PatrolPathCommand {
    QTask tQTask;
    int32 eNodeId;             // "eNodeId", -1
    int32 eCommand;            // "Command", -1..11
    int32 nCommandParameter;   // "Command Parameter", -1
    LevelExpression tExpression;  // "Command Expression"
    char zCommandText[PATROLPATHCOMMAND_TEXT_SIZE];  // "Command Text"
};

struct PatrolPath {
    DynCubeObj tDynCubeObj;
    PatrolPath* ptNextPath;    // registry link
    int32 nPathID;             // the level task id once registered, -1 before
    int32 nCommandCount;       // children, counted after loading
    uint8 isRegistered;
};

// What the user of a path keeps (a brain's patrol-path stack entry, a car driver).
struct PatrolPathCursor {
    PatrolPath* ptPath;                  // null when the id was not found
    PatrolPathCommand* ptCurrentCommand;
    PatrolPathCommand* ptEndAnchor;      // the last END command passed, or null
    uint8 isFirst;                       // 1 when placed
    uint8 isCrouched;                    // 0 when placed
    int32 anWord[4];                     // -1 when placed: the executing action's timers
};

void PatrolPathCommand_RegisterTaskType(void);
void PatrolPathCommand_UnregisterTaskType(void);
uint16 PatrolPathCommand_GetTaskType(void);
void PatrolPath_RegisterTaskType(void);
void PatrolPath_UnregisterTaskType(void);
uint16 PatrolPath_GetTaskType(void);

PatrolPathCommand* PatrolPathCommand_From(QTask* ptQTask);
PatrolPath* PatrolPath_From(QTask* ptQTask);
// The registered path with the id and at least one command, or null.
PatrolPath* PatrolPath_Find(int32 nPathID);
// The command's compiled expression rounded and cut to a signed byte; 0 without one.
int32 PatrolPathCommand_EvaluateExpression(PatrolPathCommand* ptCommand);
// Places the cursor start-index commands into the path (ptPath null when not found).
void PatrolPath_InitCursor(PatrolPathCursor* ptCursor, int32 nPathID, int32 nStartIndex);
// Moves to and returns the next command; null when the round is over (or there is none). An END
// command right after an END command is fatal "END command following END command".
PatrolPathCommand* PatrolPath_NextCommand(PatrolPathCursor* ptCursor);
// The command after the current one without moving the cursor (null at the end of the round).
PatrolPathCommand* PatrolPath_PeekNextCommand(const PatrolPathCursor* ptCursor);
// Whether the command is one of the path's children.
int PatrolPath_HasCommand(PatrolPath* ptPath, QTask* ptCommand);
