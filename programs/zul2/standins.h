// Stand-ins for the subsystems above the shell that the game program does not have yet: the game
// flow's services (AppGameServices: its registration hub, the option "Level", the display mode,
// the configuration scripts, the options and settings files, localized text). Each stand-in goes
// when the module it stands in for arrives; the start-up table (startup.cpp) names these tables.
#pragma once

#include "app/neighbours.h"

// Constant-initialised: the program's start-up table points at them before any code runs.
extern const AppGameServices StandIns_tGame;
