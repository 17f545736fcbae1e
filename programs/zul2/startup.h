// The game program's start-up table: the rows of every engine hub and of the game's registration
// hub, as this program links them (each module installs its own slots at its row); the stand-ins'
// part of the shell's slots, which main installs before the shell starts. The shell's tests start
// the system over the same table.
#pragma once

#include "app/enginehub.h"
#include "game/gamehub.h"

// Every hub of the program, for EngineHub_EnumerateNotBuilt.
#define STARTUP_HUBS 17
extern const EngineHub* const Startup_apHubs[STARTUP_HUBS];

// The game's registration hub over its rows (handed to the game by the game's registration,
// standins.cpp).
extern const GameHub Startup_tGameHub;
