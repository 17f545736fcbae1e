// The services of the subsystems built on top of the shell (renderer, sound, game flow, menus,
// multiplayer) that the shell itself calls: start-up, the Flow and its requests. Those modules
// live in folders that this one may not call, so they hand their functions in here when the
// program links them. An empty slot means the subsystem is not built yet: the shell then does
// without it and says so once, instead of pretending that it ran.
#pragma once

#include "base/qtypes.h"

struct QTask;

struct AppNeighbours {
    // Game flow, options and game data.
    void (*pfGameRegisterAllTaskTypes)(void);    // calls Engine_RegisterAllTaskTypes first
    void (*pfGameUnregisterAllTaskTypes)(void);  // calls Engine_UnregisterAllTaskTypes last
    void (*pfNetConfigLoad)(const char* zPath);
    void (*pfNetConfigSave)(const char* zPath);
    void (*pfFlowCreate)(QTask* ptFlow);  // the game's share of the Flow's creation (scripts, containers)
    void (*pfFlowDelete)(QTask* ptFlow);  // the options file and the physics object types
    void (*pfSelectProfile)(int32 nProfile);  // a profile given by a save file on the command line
    int (*pfIsGamePaused)(void);
    void (*pfBeginTick)(int isFirstTicks);  // per-tick flags: line tests, sound first ticks, cut scenes
    void (*pfSetTickRate)(int32 nRate);     // the sound module's copies of the tick rate
    void (*pfUnlockMissionsKey)(void);      // Ctrl+Shift+F9 test and unlock
    int (*pfIsUntimed)(int* pisVideoPlaying);  // screen recording or a video: untimed passes
    void (*pfInterpolateInput)(void);           // mouse and input port update of an extra frame
    QTask* (*pfGetGame)(void);
    void (*pfStartGame)(void);                  // request 4 in single player: loading screen and Game_New
    void (*pfRestartLevel)(void);
    void (*pfMainMenu)(int32 eRequest);         // requests 3, 6, 7 after their common steps
    void (*pfIntro)(QTask* ptScreen, int32 nPictures, const char* const* pzPictures, int32 isKeepMode);
    // Multiplayer.
    int32 (*pfGetNetworkMode)(void);
    void (*pfLeaveGame)(void);
    void (*pfRunNetworkInterrupt)(void);
    void (*pfMultiplayerGame)(void);  // request 4 in network mode 1: the connect-and-load sequence
    void (*pfJoinFromCommandLine)(void);  // request 10
    void (*pfClearGameStarted)(void);     // requests 5, 6, 7 in network mode 1
    void (*pfSetGameStarted)(int isStarted);
    // Renderer.
    void (*pfDisplayUnsetMode)(void);
};

// The one table; the program fills the slots of the subsystems it links.
AppNeighbours* App_GetNeighbours(void);

// Network mode (0 none, 1 in a multiplayer game): the multiplayer module's value when it is
// linked, else the shell's own copy, which the stand-in game registration sets from the command line.
int32 App_GetNetworkMode(void);
void App_SetNetworkMode(int32 nMode);

// The mission named by the option "Level" (0 when none).
int32 App_GetMissionId(void);

// Notes once, on stderr, that a subsystem the program reached is not built yet.
void App_NotBuilt(const char* zWhat);
