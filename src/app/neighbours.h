// The services of the subsystems built on top of the shell (renderer, game flow, menus,
// multiplayer) that the shell itself calls: start-up, the Flow and its requests. Those modules
// live in folders that this one may not call, so each provides its own const table of these
// records, and the program that links them hands the shell one AppNeighbours over the tables
// (programs/zul2/startup.cpp; a subsystem not built yet has a stand-in in programs/zul2/standins.cpp
// or an empty table). An empty slot means the service is not there: the shell then does without it and says
// so once, instead of pretending that it ran.
#pragma once

#include "base/qtypes.h"

struct QTask;
struct Flow;

// Game flow, options and game data.
struct AppGameServices {
    // The two the shell cannot start or stop without: never empty.
    void (*pfRegisterAllTaskTypes)(void);    // calls Engine_RegisterAllTaskTypes first
    void (*pfUnregisterAllTaskTypes)(void);  // calls Engine_UnregisterAllTaskTypes last
    void (*pfNetConfigLoad)(const char* zPath);
    void (*pfNetConfigSave)(const char* zPath);
    // The options script, run by the Flow's creation before the profile of a save file is chosen:
    // it holds the profiles to choose from.
    void (*pfExecuteConfigScript)(const char* zPath);
    // The game's share of the Flow's creation after the profile is chosen: ammunition, weapons,
    // materials and the other configuration containers and scripts under the Flow.
    void (*pfFlowCreate)(QTask* ptFlow);
    void (*pfFlowDelete)(QTask* ptFlow);  // the options file and the physics object types
    void (*pfSelectProfile)(int32 nProfile);  // a profile given by a save file on the command line
    int (*pfIsPaused)(void);
    void (*pfBeginTick)(int isFirstTicks);  // per-tick flags: line tests, sound first ticks, cut scenes
    void (*pfSetTickRate)(int32 nRate);     // the sound module's copies of the tick rate
    void (*pfUnlockMissionsKey)(void);      // Ctrl+Shift+F9 test and unlock
    int (*pfIsUntimed)(int* pisVideoPlaying);  // screen recording or a video: untimed passes
    void (*pfInterpolateInput)(void);          // mouse and input port update of an extra frame
    QTask* (*pfGetGame)(void);
    void (*pfNewGame)(void* ptLoadingScreen, QTask* ptParent);  // creates the Game task and loads the level
    void (*pfRestartLevel)(void);
    void (*pfApplyDisplayMode)(void);
    void (*pfLoadFonts)(void);
    void (*pfUnloadFonts)(void);
    int32 (*pfGetMapId)(void);
    void (*pfSetMapId)(int32 nMapId);
    // The localised text of a key, with up to three texts put in (null when absent).
    void (*pfFormatText)(char* zOut, int32 nSize, const char* zKey, const char* zText1, const char* zText2,
                         const char* zText3);
    void (*pfDisplayUnsetMode)(void);  // the renderer's current display mode is unset
    // The active control profile's key bindings for input port 0 (count in *pnCount) and whether
    // the profile steers with the mouse.
    const struct InputMapping* (*pfGetInputBindings)(int32* pnCount, int* pisMouse);
};

// Menus, loading screen and status messages.
struct AppMenuServices {
    void (*pfLoadStatusMessages)(void);
    void (*pfFreeStatusMessages)(void);
    void* (*pfShowLoadingScreen)(int32 nSteps, int32 nMapId, int32 isMapText);
    void (*pfSetLoadingTextColour)(float vRed, float vGreen, float vBlue);
    void (*pfPrintLoading)(const char* zText);
    void (*pfFreeLoadingScreen)(void* ptLoadingScreen);
    int (*pfHasMenuManager)(void);
    int (*pfLoadMenuManager)(QTask* ptParent, const char* zScript);
    void (*pfGotoScreen)(int32 nScreen, int32 nState);
    void (*pfSetMenuManagerGameFlag)(void);
};

// Multiplayer: what the shell itself needs of the session, and one slot per flow request that the
// session carries out (its connect-and-load sequence lives with the session, src/net).
struct AppNetServices {
    int32 (*pfGetNetworkMode)(void);
    void (*pfLog)(const char* zText);
    void (*pfPushState)(int32 nState);  // the buffering state, pushed when the Flow is created
    void (*pfClearGameStarted)(void);
    void (*pfSetGameStarted)(int isStarted);
    void (*pfLeaveGame)(void);
    void (*pfRunNetworkInterrupt)(void);
    // Waits up to nTimeoutMs for a datagram: 1 one came, 0 none, -1 nothing to wait on.
    int (*pfWaitForDatagram)(int32 nTimeoutMs);
    void (*pfJoin)(Flow* ptFlow);  // request 10: find the server of the command line
    void (*pfGame)(Flow* ptFlow);  // request 4 in a multiplayer game: host or join, then load
};

struct AppNeighbours {
    const AppGameServices* ptGame;
    const AppMenuServices* ptMenu;
    const AppNetServices* ptNet;
};

// The program hands in its table before WinMain; tests hand in tables of fakes. The table and
// the services it points to must live while the shell runs.
void App_SetNeighbours(const AppNeighbours* ptNeighbours);
const AppNeighbours* App_GetNeighbours(void);

// Network mode (0 none, 1 in a multiplayer game): the multiplayer service's value, 0 without it.
int32 App_GetNetworkMode(void);

// The current map (mission) id: the game service's value, 0 without it.
int32 App_GetMissionId(void);

// Notes once, on stderr, that a subsystem the program reached is not built yet.
void App_NotBuilt(const char* zWhat);
