// The position log: started with one or more words "LogPosition:<level task id>", the game writes
// where each of those objects stands every 10 ticks (a third of a second of game time) to standard
// output, a line each:
// "position <id> tick <n>: <x> <y> <z>" (metres, the tick counted from the game's start). A way to
// follow a level's vehicles from outside the program; an id that names no placed object is left out
// of those lines.
#pragma once

#include "base/qtypes.h"

// Reads the option words (again at every start of the game module: the ids of an earlier start go).
void PositionLog_RegisterOption(void);
// One game tick: counts it, and on every tenth writes the lines.
void PositionLog_Tick(void);
