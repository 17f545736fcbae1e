// The game flow's services for the shell (AppGameServices: the game module's registration hub and
// Game task, the game data the Flow loads, the options and settings files, localized text) with
// stand-ins for what the game program does not have yet: the display mode and the AI's
// soldier-type constants. Each stand-in goes when the module it stands in for arrives; the start-up
// table (startup.cpp) names these tables.
#pragma once

#include "app/neighbours.h"

// Constant-initialised: the program's start-up table points at them before any code runs.
extern const AppGameServices StandIns_tGame;
