// Terminals: explodable objects that the player hacks. Standing in front of a terminal for its
// hack time makes it hacked, which level scripts read through its symbols; an "Active" expression
// decides whether it can be used, and an exploded terminal can be used no more.
//
// Life cycle: active and not hacked -> (hack completed: the hack request, turned into isHacked by
// the next Run) hacked for the rest of the level; isHackedThisTick holds for exactly one tick.
#pragma once

#include "gameplay/objects/doors/explodeobject.h"
#include "gameplay/objects/frame/levelobject.h"

#define TERMINAL_SOUND_SIZE 32

struct Terminal {
    ExplodeObject tExplode;
    uint8 isSymbolsRegistered;
    float vHackTime;
    char zActivateSound[TERMINAL_SOUND_SIZE];
    LevelExpression tActiveExpression;
    LevelObjectInUse tInUse;
    int32 isHackRequest;
    uint8 isActive;
    uint8 isHacked;
    uint8 isHackedThisTick;
    int32 nHackedThisFrameTick;
    int32 nClientId;
};

void Terminal_RegisterTaskType(void);
void Terminal_UnregisterTaskType(void);
uint16 Terminal_GetTaskType(void);
// The terminal's save list (a derived type's list starts with a copy of it).
ParamList* Terminal_GetSerializeParameterList(void);
// The terminal of a task, null for any other task.
Terminal* Terminal_From(QTask* ptQTask);
// A completed hack from any machine (0 in single player): the next Run makes the terminal hacked.
void Terminal_SetHackRequest(Terminal* ptTerminal, int32 nClientId);
// The ticks a hack takes: "Hack Time (s)" times 30, truncated.
int32 Terminal_GetHackTicks(const Terminal* ptTerminal);
