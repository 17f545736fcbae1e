// The game's registration hub: every registration function of the game program, in the one order
// that parents come before children and that later functions find the events, types and constants
// of earlier ones; row 1 is the engine's own hub. The rows themselves are the program's (they name
// functions of every subsystem, programs/zul2/startup.cpp); this module runs them in their blocks,
// adds the hub's own steps (the SaveGameInfo native, the permanent virtual models) and removes
// everything again at shutdown in the mirror order with its two exceptions: the AI block goes after
// the human types, and the network block after the game's own rows 16 to 25.
#pragma once

#include "app/enginehub.h"
#include "base/qtypes.h"

// The blocks of the registration order, by the registration rows they hold (the hub's own steps
// and the rows that install slot records are not counted).
enum GameHubBlock {
    GAMEHUB_ENGINE,   // row 1: the engine's hub
    GAMEHUB_SCREENS,  // rows 2-15: graph, missions, score and status screens
    GAMEHUB_GAME,     // rows 16-25: game data natives, level flow, Game, object events, Flow
    GAMEHUB_NETWORK,  // rows 26-45: network manager and its children, weapons, slots, sequences
    GAMEHUB_WEAPONS,  // rows 46-107: weapons, effects, computer
    GAMEHUB_HUMANS,   // rows 108-115
    GAMEHUB_AI,       // rows 116-120
    GAMEHUB_OBJECTS,  // rows 121-203: level objects, vehicles, menus
    GAMEHUB_BLOCKS
};

struct GameHub {
    const EngineHub* aptBlocks[GAMEHUB_BLOCKS];
};

// The program's table; must live while the program runs.
void Game_SetRegistrationHub(const GameHub* ptHub);
// Runs the blocks in order, then registers SaveGameInfo and remembers the permanent models.
void Game_RegisterAllTaskTypes(void);
// SaveGameInfo first, then the blocks in the mirror order with its exceptions, the engine last.
void Game_UnregisterAllTaskTypes(void);

// The header a save or carry-over script fills through SaveGameInfo (game/savegame.h) while it is read.
struct SaveGameHeader {
    int32 nVersion;
    int32 nMission;
    int32 nTime;
    int32 isValid;
};

// The hub's own step after the weapon types: the parent type of the weapon parameter types.
void GameHub_NewWeaponTypeParameters(void);
void GameHub_DeleteWeaponTypeParameters(void);
