// The game program's start-up table: the rows of every engine hub and the services of the
// subsystems above the shell, as this program links them. main hands the services to the shell;
// the shell's tests start the system over the same table.
#pragma once

#include "app/enginehub.h"
#include "app/neighbours.h"
#include "game/gamehub.h"
#include "game/gameneighbours.h"
#include "net/netmaps.h"

// Every hub of the program, for EngineHub_EnumerateNotBuilt.
#define STARTUP_HUBS 17
extern const EngineHub* const Startup_apHubs[STARTUP_HUBS];

// The services of the game flow, menus and multiplayer (for App_SetNeighbours).
extern const AppNeighbours Startup_tNeighbours;

// The game's registration hub over its rows, and what the game task calls in the subsystems above
// it (handed to the game by the game's registration, standins.cpp).
extern const GameHub Startup_tGameHub;
extern const GameNeighbours Startup_tGameNeighbours;
// What the network manager's map rotation and map changes call in the game (handed over with the
// game's registration).
extern const NetMapServices Startup_tNetMapServices;
